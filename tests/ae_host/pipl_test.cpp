// The PiPL of the macOS bundle (macos/Morvane.r) against the plug-in itself: the
// host reads the PiPL before it loads the code, so its entry name, version word and
// flag words must be what the loaded plug-in exports and answers at global setup.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>

#include "standalone_host/standalone_host.h"

namespace qm::test {
namespace {

// The properties of the .r file's PiPL by name, each with the text between its braces.
std::map<std::string, std::string> pipl_properties(const std::string& path) {
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    const std::string source = std::regex_replace(text.str(), std::regex(R"(/\*[\s\S]*?\*/)"), "");
    std::map<std::string, std::string> properties;
    const std::regex property(R"((\w+)\s*\{\s*([^{}]*?)\s*\})");
    for (auto it = std::sregex_iterator(source.begin(), source.end(), property); it != std::sregex_iterator(); ++it)
        properties[(*it)[1]] = (*it)[2];
    return properties;
}

std::uint32_t number(const std::string& text) { return static_cast<std::uint32_t>(std::stoul(text, nullptr, 0)); }

std::string quoted(const std::string& text) { return '"' + text + '"'; }

TEST(Pipl, AgreesWithWhatTheLoadedPluginExportsAndAnswersAtGlobalSetup) {
    const auto pipl = pipl_properties(MORVANE_PIPL_PATH);
    ASSERT_FALSE(pipl.empty()) << MORVANE_PIPL_PATH;
    EXPECT_EQ(pipl.at("Kind"), "AEEffect");
    EXPECT_EQ(pipl.at("CodeMacIntel64"), quoted(MORVANE_ENTRY_POINT_NAME));
    EXPECT_EQ(pipl.at("CodeMacARM64"), quoted(MORVANE_ENTRY_POINT_NAME));
    EXPECT_EQ(pipl.at("AE_Effect_Spec_Version"), "13, 28");

    // The library exports the entry the PiPL names (it is looked up by that name).
    standalone::Plugin_Library library(MORVANE_PLUGIN_PATH);
    for (const auto kind : {standalone::Host_Kind::After_Effects, standalone::Host_Kind::Premiere}) {
        standalone::Settings settings;
        settings.kind = kind;
        standalone::Standalone_Host host(settings);
        const standalone::Command_Result setup = host.run(library.entry_point(), PF_Cmd_GLOBAL_SETUP);
        ASSERT_EQ(setup.err, PF_Err_NONE);
        EXPECT_EQ(number(pipl.at("AE_Effect_Version")), setup.out_data.my_version);
        EXPECT_EQ(number(pipl.at("AE_Effect_Global_OutFlags")), static_cast<std::uint32_t>(setup.out_data.out_flags));
        EXPECT_EQ(number(pipl.at("AE_Effect_Global_OutFlags_2")),
                  static_cast<std::uint32_t>(setup.out_data.out_flags2));
        // Without this flag the host takes the flags of global setup, which must then match.
        EXPECT_EQ(setup.out_data.out_flags & PF_OutFlag_PiPL_OVERRIDES_OUTDATA_OUTFLAGS, 0);
    }
}

}  // namespace
}  // namespace qm::test
