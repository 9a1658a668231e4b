// The tool finds its plug-in relative to its own file, symbolic links resolved,
// wherever it is installed; --plugin and MORVANE_PLUGIN name another one.

#include "tests/support/temp_folder.h"
#include "tool_run.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

namespace qm::tool {
namespace {

namespace fs = std::filesystem;
using qm::test::Temp_Folder;
using ::testing::AllOf;
using ::testing::HasSubstr;

// MORVANE_PLUGIN as a test sets it, restored afterwards.
class Plugin_Variable {
public:
    Plugin_Variable() {
        if (const char* value = std::getenv("MORVANE_PLUGIN")) previous = value;
        unsetenv("MORVANE_PLUGIN");
    }
    ~Plugin_Variable() {
        if (previous) setenv("MORVANE_PLUGIN", previous->c_str(), 1);
        else unsetenv("MORVANE_PLUGIN");
    }
    void set(const std::string& value) { setenv("MORVANE_PLUGIN", value.c_str(), 1); }

private:
    std::optional<std::string> previous;
};

// A copy of the tool in PREFIX/bin, as an install makes it, with or without the
// plug-in in its installed place.
class Installed_Tool : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(bin());
        fs::copy_file(MORVANE_TOOL, tool());
    }
    fs::path bin() const { return prefix.path() / "bin"; }
    std::string tool() const { return (bin() / "morvane").string(); }
    std::string installed_plugin() const { return (bin() / MORVANE_PLUGIN_INSTALLED_PATH).lexically_normal().string(); }
    void install_plugin() const {
        fs::create_directories(fs::path(installed_plugin()).parent_path());
        fs::copy_file(MORVANE_PLUGIN_PATH, installed_plugin());
    }
    test::Tool_Result run(const std::string& program, const std::vector<std::string>& arguments) {
        return test::run_tool(program, arguments, scratch.path().string());
    }

    qm::test::Temp_Home home;
    Plugin_Variable variable;
    Temp_Folder prefix, scratch;
};

TEST_F(Installed_Tool, FindsThePluginFromACopyAndThroughASymlinkElsewhere) {
    install_plugin();
    const test::Tool_Result copied = run(tool(), {"about"});
    EXPECT_EQ(copied.status, 0) << copied.err;

    // A link in a folder without a plug-in: only the resolved path leads to it.
    const fs::path elsewhere = scratch.path() / "links";
    fs::create_directories(elsewhere);
    fs::create_symlink(tool(), elsewhere / "morvane");
    const test::Tool_Result linked = run((elsewhere / "morvane").string(), {"about"});
    EXPECT_EQ(linked.status, 0) << linked.err;
}

TEST_F(Installed_Tool, WithoutAPluginNamesEveryPlaceTried) {
    const test::Tool_Result result = run(tool(), {"about"});
    EXPECT_EQ(result.status, 2);
    EXPECT_THAT(result.err, AllOf(HasSubstr("\"" + installed_plugin() + "\""),
                                  HasSubstr("\"" + (bin() / MORVANE_PLUGIN_FILE_NAME).string() + "\""),
                                  HasSubstr("--plugin"), HasSubstr("MORVANE_PLUGIN")));
}

TEST_F(Installed_Tool, PluginOptionThenVariableOverrideTheLookup) {
    variable.set(MORVANE_PLUGIN_PATH);
    const test::Tool_Result from_variable = run(tool(), {"about"});
    EXPECT_EQ(from_variable.status, 0) << from_variable.err;

    // Both name a library, and --plugin wins; the installed one is never looked at.
    install_plugin();
    const std::string missing = (prefix.path() / "missing.so").string();
    variable.set(missing);
    const test::Tool_Result missing_variable = run(tool(), {"about"});
    EXPECT_EQ(missing_variable.status, 2);
    EXPECT_THAT(missing_variable.err, HasSubstr(missing));
    const test::Tool_Result option = run(tool(), {"about", "--plugin", MORVANE_PLUGIN_PATH});
    EXPECT_EQ(option.status, 0) << option.err;
}

}  // namespace
}  // namespace qm::tool
