// The completion scripts the tool writes from a command line, asked as bash asks
// them, and parsed by zsh.

#include "tool/cli/shell_completion.h"

#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>
#include <CLI/CLI.hpp>

#include <array>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace qm::tool {
namespace {

using qm::test::Temp_Folder;

// A command line of the tool's shapes: choices, a flag, a short and long name, a
// repeatable option, a positional, a hidden option and a nested subcommand.
struct Demo_Command_Line {
    // The options added in the constructor keep references to the members below, so the object has
    // to stay in place for as long as app is used.
    CLI::App app{"demo", "demo"};
    std::string host, set, input, file;
    bool force = false;
    int jobs = 0;
    Demo_Command_Line() {
        CLI::App* render = app.add_subcommand("render", "Render it");
        render->add_option("INPUT", input, "Input");
        // The colon here, the brackets of --force and the apostrophe of --set all have a meaning
        // in a zsh completion script or its quoting. They are in the descriptions so that the zsh
        // test can see them escaped.
        render->add_option("--host", host, "Host: ae or premiere")->check(CLI::IsMember({"ae", "premiere"}));
        render->add_flag("--force", force, "Replace [read-only] outputs");
        render->add_option("--jobs,-j", jobs, "Frames in flight");
        // TakeAll makes the option repeatable, which the zsh script has to show with a leading
        // '*'.
        render->add_option("--set", set, "Control's value")->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
        render->add_option("--secret", set, "Hidden")->group("");
        CLI::App* preset = app.add_subcommand("preset", "Presets");
        preset->add_subcommand("save", "Save one")->add_option("FILE", file, "Preset file");
    }
};

// Runs a shell command and returns its standard output without the final newline. A failure comes
// back as text, with the raw wait status from pclose in front, so a comparison with the expected
// output fails and shows why.
std::string run(const std::string& command) {
    std::string output;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return "popen failed";
    std::array<char, 256> buffer;
    while (std::fgets(buffer.data(), buffer.size(), pipe)) output += buffer.data();
    const int status = pclose(pipe);
    if (!output.empty() && output.back() == '\n') output.pop_back();
    return status == 0 ? output : "status " + std::to_string(status) + ": " + output;
}

// The unnamed stream is closed at the end of its statement, so the file is complete before a shell
// is given its path.
std::string written(const Temp_Folder& folder, const std::string& name, const std::string& text) {
    const std::string path = folder.file(name);
    std::ofstream(path) << text;
    return path;
}

TEST(Shell_Completion_Test, bash_completes_subcommands_options_and_choices) {
    Demo_Command_Line line;
    Temp_Folder folder;
    const std::string script = written(folder, "demo.bash", shell_completion(line.app, "bash"));
    struct Case {
        // The last word is the one being completed; an empty one stands for a cursor after a
        // space.
        std::vector<std::string> words;
        std::string expected;
    };
    const Case cases[] = {
        {{"demo", "re"}, "render"},
        {{"demo", ""}, "-h --help render preset"},
        {{"demo", "render", "--ho"}, "--host"},
        {{"demo", "render", "--host", ""}, "ae premiere"},
        {{"demo", "render", "--host", "p"}, "premiere"},
        {{"demo", "render", "-"}, "-h --help --host --force -j --jobs --set"},
        {{"demo", "render", "--jobs", ""}, ""},  // bash's own file names
        {{"demo", "render", "pho"}, ""},
        {{"demo", "preset", ""}, "save"},
    };
    for (const Case& c : cases) {
        std::string words;
        // The quotes keep an empty word as an argument of its own. The words must not contain a
        // single quote themselves.
        for (const std::string& word : c.words) words += " '" + word + "'";
        // Plays the part of bash: $0 is the script and the remaining arguments become COMP_WORDS.
        // For "demo" and "re" $# is 2, so COMP_CWORD is 1, the last word. The candidates left in
        // COMPREPLY are joined by spaces.
        const std::string command =
            "bash -c 'source \"$0\"; COMP_WORDS=(\"$@\"); COMP_CWORD=$(($# - 1)); _demo; "
            "echo \"${COMPREPLY[*]}\"' '" +
            script + "'" + words;
        EXPECT_EQ(run(command), c.expected) << words;
    }
}

TEST(Shell_Completion_Test, zsh_script_parses_and_names_every_visible_option) {
    Demo_Command_Line line;
    Temp_Folder folder;
    const std::string text = shell_completion(line.app, "zsh");
    const std::string script = written(folder, "_demo", text);
    // With -n zsh reads the script without running it, so empty output and status 0 mean that it
    // parses.
    EXPECT_EQ(run("zsh -n '" + script + "'"), "");
    // The tag has to be at the very start, as zsh's completion system looks for it on the first
    // line. rfind from position 0 can match only there.
    EXPECT_EQ(text.rfind("#compdef demo\n", 0), 0u);
    // The fragments cover names that exclude each other, escaped colons and brackets, an
    // apostrophe written as '\'' inside single quotes, a fixed choice list, and file names where
    // no choices are known.
    for (const char* argument :
         {"'(-j --jobs)'{-j,--jobs}'[Frames in flight]:value:_files'",
          "--host'[Host\\: ae or premiere]:value:(ae premiere)'", "--force'[Replace \\[read-only\\] outputs]'",
          "'*'--set'[Control'\\''s value]:value:_files'", "'1:command:(save)'", "'1:INPUT:_files'"})
        EXPECT_NE(text.find(argument), std::string::npos) << argument;
    EXPECT_EQ(text.find("secret"), std::string::npos);
}

}  // namespace
}  // namespace qm::tool
