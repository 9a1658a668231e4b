// The PiPL of the macOS bundle (macos/Morvane.r.in, as macos/pipl.cmake writes it
// for the architectures built) against the plug-in itself: the host reads the PiPL
// before it loads the code, so its entry names, version word and flag words must be
// what the loaded plug-in exports and answers at global setup, and it names code
// only for the architectures the bundle holds.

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

const std::string pipl_dir = MORVANE_PIPL_DIR;

TEST(Pipl, NamesCodeForEachArchitectureBuiltAndNoOther) {
    const struct {
        const char* architectures;
        bool intel;
        bool arm;
    } cases[] = {{"x86_64", true, false}, {"arm64", false, true}, {"x86_64_arm64", true, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.architectures);
        const auto pipl = pipl_properties(pipl_dir + "/" + c.architectures + ".r");
        ASSERT_EQ(pipl.count("Kind"), 1u);
        EXPECT_EQ(pipl.count("CodeMacIntel64"), c.intel ? 1u : 0u);
        EXPECT_EQ(pipl.count("CodeMacARM64"), c.arm ? 1u : 0u);
        for (const char* entry : {"CodeMacIntel64", "CodeMacARM64"}) {
            const auto code = pipl.find(entry);
            if (code != pipl.end()) {
                EXPECT_EQ(code->second, quoted(MORVANE_ENTRY_POINT_NAME));
            }
        }
    }
}

TEST(Pipl, AgreesWithWhatTheLoadedPluginExportsAndAnswersAtGlobalSetup) {
    const std::string path = pipl_dir + "/x86_64_arm64.r";
    const auto pipl = pipl_properties(path);
    ASSERT_FALSE(pipl.empty()) << path;
    EXPECT_EQ(pipl.at("Kind"), "AEEffect");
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
