// The tool's command line: its commands and the options of a render.
#pragma once

#include "tool/files/input_checks.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qm::tool {

enum class Command { render, controls, about, colorspaces, version, preset_save, done };  // done: help was printed

struct Render_Options {
    std::string input, output, mask;  // mask empty: none
    std::vector<std::string> sets;    // NAME=VALUE, in the order given
    std::string preset;               // empty: none
    std::string host = "ae";          // ae or premiere
    std::optional<std::string> path;  // smart or classic; unset: the host's own
    std::optional<int> depth;         // 8, 16 or 32; unset: the input's
    int downsample = 1;
    std::optional<std::string> frames;
    std::int64_t max_pixels = default_max_pixels;  // the largest input or mask
    std::optional<std::string> fps;                // of an image input into a clip; unset: 25
    std::optional<std::string> fps_mode;           // cfr: a clip's frames repeated or dropped to its nominal rate
    std::string codec, pix_fmt;                    // of a clip output; empty: the extension's default
    std::optional<double> crf;
    std::string bitrate;
    std::optional<int> jobs;     // frames in flight; unset: from the processors and the free memory
    std::string compression;     // empty: the output format's default
    std::string format;          // of a "-" input or output, by file name extension
    std::optional<int> quality;  // JPEG and WebP
    std::string chroma;          // JPEG: 444, 422 or 420
    bool quiet = false, verbose = false;
    std::string progress = "auto";  // auto (a bar on a terminal, else lines) or json
    bool force = false;             // replace read-only outputs
    bool skip_existing = false;     // leave out frames whose output exists whole
    bool no_clobber = false;        // refuse any output that exists
    // Colour spaces by OpenColorIO name; empty: the input's own (input, working)
    // and the output format's (output).
    std::string input_space, working_space, output_space;
    bool no_auto_orient = false;  // keep inputs in their stored pixel order, whatever their EXIF orientation
    bool no_audio = false;        // leave a clip input's audio out of a clip output
};

struct Options {
    Command command = Command::done;
    std::string plugin;  // empty: the library built beside the tool
    bool strict = false;
    bool json = false;        // controls
    std::string preset_file;  // preset save: the file written
    Render_Options render;
};

// Parses the command line. Prints help and answers Command::done for --help;
// raises Bad_Input with the parser's message for anything it cannot use.
Options parse_options(int argc, const char* const* argv);

}  // namespace qm::tool
