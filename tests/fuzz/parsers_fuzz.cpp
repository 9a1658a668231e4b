// Fuzz target: the tool's text parsers. The first byte picks the parser, the rest is
// its text: a control value of every kind (keyframe lists included), a preset, a
// sequence pattern, a frame range, or a whole command line (arguments on lines).
// Besides crashes, a value that parses must read back the same from the text the
// tool prints for it.

#include "tool/cli/options.h"
#include "tool/cli/tool_error.h"
#include "tool/controls/control.h"
#include "tool/controls/control_settings.h"
#include "tool/controls/keyframes.h"
#include "tool/files/sequence.h"

#include "tests/tool/controls_fixture.h"

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace qm::tool;

const std::vector<Control_Info>& controls() {
    static const std::vector<Control_Info> sample = test::sample_controls();
    return sample;
}

[[noreturn]] void finding(const std::string& what) {
    std::fprintf(stderr, "finding: %s\n", what.c_str());
    std::abort();
}

void control_value(const Control_Info& control, const std::string& text) {
    try {
        const Animated_Value value = parse_animated_value(control, text);
        for (const Keyframe& key : value.keyframes()) {
            const std::string printed = format_control_value(control, key.value);
            if (!(parse_control_value(control, printed) == key.value))
                finding("control " + control.name + ": " + printed + " reads back differently");
        }
    } catch (const Bad_Input&) {
    }
}

// Presets are read from a file of this process under the temporary folder (TMPDIR;
// scripts/fuzz removes it).
const std::string& preset_path() {
    static const std::string path = [] {
        std::string pattern = (std::filesystem::temp_directory_path() / "morvane_fuzz_preset_XXXXXX").string();
        const int descriptor = mkstemp(pattern.data());
        if (descriptor < 0) finding("no scratch file for presets");
        close(descriptor);
        return pattern;
    }();
    return path;
}

void preset(const std::string& text) {
    std::ofstream(preset_path(), std::ios::binary | std::ios::trunc) << text;
    try {
        resolve_settings(controls(), read_preset(preset_path()));
    } catch (const Bad_Input&) {
    }
}

void pattern(const std::string& text) {
    try {
        std::optional<Frame_Pattern> parsed = Frame_Pattern::parse(text, "input");
        if (!parsed) {
            literal_path(text);
            return;
        }
        for (long frame : {0L, 7L, max_frame_number}) {
            const std::string path = parsed->path_of(frame);
            // A frame's name is taken literally: the pattern's own text never comes back.
            if (path.compare(0, path.rfind('/') + 1, text, 0, text.rfind('/') + 1) != 0)
                finding("pattern " + text + " changed its folder: " + path);
        }
    } catch (const Bad_Input&) {
    }
}

void frame_range(const std::string& text) {
    try {
        const Frame_Range range = parse_frame_range(text);
        if (range.first < 0 || range.last < range.first || range.last > max_frame_number)
            finding("range " + text + " accepted outside the frames");
    } catch (const Bad_Input&) {
    }
}

void command_line(const std::string& text) {
    std::vector<std::string> arguments = {"morvane"};
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) arguments.push_back(line);
    std::vector<const char*> argv;
    for (const std::string& argument : arguments) argv.push_back(argument.c_str());
    // Help goes to standard output; keep it out of the fuzzer's log.
    std::ostringstream discarded;
    std::streambuf* saved = std::cout.rdbuf(discarded.rdbuf());
    try {
        const Options options = parse_options(static_cast<int>(argv.size()), argv.data());
        if (options.command == Command::render) parse_set_arguments(options.render.sets);
    } catch (const Bad_Input&) {
    }
    std::cout.rdbuf(saved);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
    const std::size_t parsers = controls().size() + 4;
    const std::size_t choice = data[0] % parsers;
    if (choice < controls().size()) control_value(controls()[choice], text);
    else if (choice == controls().size()) preset(text);
    else if (choice == controls().size() + 1) pattern(text);
    else if (choice == controls().size() + 2) frame_range(text);
    else command_line(text);
    return 0;
}
