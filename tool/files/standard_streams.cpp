// Standard input and output as a still's file.

#include "tool/files/standard_streams.h"

#include "tool/cli/tool_error.h"
#include "tool/files/sequence.h"
#include "tool/video_io/ffmpeg_support.h"

#include <OpenImageIO/imageio.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace qm::tool {

namespace {

namespace fs = std::filesystem;

const std::string stream_name = "-";

// What refuses "-" beside `other` (the other end of the render): a sequence or a
// clip, which are many frames.
void refuse_many_frames(const std::string& role, const std::string& other_role, const std::string& other) {
    if (Frame_Pattern::parse(other) || is_video_path(other))
        throw Bad_Input(role + " \"-\": standard " + (role == "input" ? "input" : "output") +
                        " takes one still image, and " + other_role + " " + in_quotes(other) +
                        " is a sequence or a clip; allowed: a file name for a sequence or clip");
}

}  // namespace

// Stands files in a private folder in for "-": standard input is copied there at once, and the
// output goes there until send_output passes it on. `substituted` carries those file names; the
// other options stay as given.
Standard_Streams::Standard_Streams(const Render_Options& given) : substituted(given) {
    const bool from_input = given.input == stream_name;
    to_output = given.output == stream_name;
    if (!from_input && !to_output) {
        if (!given.format.empty())
            throw Bad_Input("--format " + in_quotes(given.format) +
                            ": names the format of \"-\" only; the file names tell the others");
        // `folder` stays empty, so the destructor has nothing to remove, and send_output returns
        // at once.
        return;
    }
    if (given.format.empty())
        throw Bad_Input(std::string(from_input ? "input" : "output") +
                        " \"-\": standard input and output have no file name to tell the format; allowed: "
                        "--format png (or tif, exr, jpg, ...)");
    // The made-up name lets OpenImageIO pick a writer by its extension; an unknown one gives no
    // writer and so an empty format name. The "term" and "null" writers leave no image file to
    // send on.
    const std::string file_name = "stream." + given.format;
    auto writer = OIIO::ImageOutput::create(file_name);
    const std::string format = writer ? writer->format_name() : std::string();
    if (is_video_path(file_name) || format.empty() || format == "term" || format == "null")
        throw Bad_Input("--format " + in_quotes(given.format) +
                        ": standard input and output take one still image; allowed: an image format such as png, "
                        "tif, exr, jpg");
    // These refusals come before the folder is made and before standard input is read.
    if (from_input) refuse_many_frames("input", "output", given.output);
    if (to_output) refuse_many_frames("output", "input", given.input);

    std::string pattern = (fs::temp_directory_path() / "morvane-stream-XXXXXX").string();
    if (!mkdtemp(pattern.data()))
        throw Write_Failed("a private folder for \"-\" cannot be made: " + std::string(std::strerror(errno)));
    folder = pattern;
    if (from_input) {
        substituted.input = (fs::path(folder) / ("input." + given.format)).string();
        std::FILE* file = std::fopen(substituted.input.c_str(), "wb");
        if (!file) throw Write_Failed("standard input cannot be kept: " + std::string(std::strerror(errno)));
        char buffer[1 << 16];
        std::size_t bytes;
        bool written = true;
        // After a failed write the loop still reads standard input to its end but writes no more;
        // the failure is raised below.
        while ((bytes = std::fread(buffer, 1, sizeof buffer, stdin)) > 0)
            written = written && std::fwrite(buffer, 1, bytes, file) == bytes;
        // fread returns 0 both at the end and on an error; ferror tells them apart.
        const bool read = !std::ferror(stdin);
        // fclose writes out what is still buffered, so a full disk may show up just here. It
        // stands first so that the file is closed whatever `written` says.
        if (std::fclose(file) != 0 || !written)
            throw Write_Failed("standard input cannot be kept in " + in_quotes(folder));
        if (!read) throw Bad_Input("input \"-\": standard input cannot be read: " + std::string(std::strerror(errno)));
    }
    if (to_output) substituted.output = (fs::path(folder) / ("output." + given.format)).string();
}

// The error_code form of remove_all keeps a failed removal from throwing out of the destructor.
Standard_Streams::~Standard_Streams() {
    std::error_code ignored;
    if (!folder.empty()) fs::remove_all(folder, ignored);
}

std::string Standard_Streams::output_name() const { return to_output ? "standard output" : substituted.output; }

// Call this once the render has finished its output file, which is read back here.
void Standard_Streams::send_output() const {
    if (!to_output) return;
    std::FILE* file = std::fopen(substituted.output.c_str(), "rb");
    if (!file)
        throw Write_Failed("standard output: the render cannot be read back: " + std::string(std::strerror(errno)));
    char buffer[1 << 16];
    std::size_t bytes;
    bool written = true;
    while (written && (bytes = std::fread(buffer, 1, sizeof buffer, file)) > 0)
        written = std::fwrite(buffer, 1, bytes, stdout) == bytes;
    const int error = errno;
    std::fclose(file);
    // A write into stdout's buffer can succeed and the data still fail on its way out, so the
    // flush is part of the check.
    if (!written || std::fflush(stdout) != 0)
        throw Write_Failed("standard output: cannot be written: " + std::string(std::strerror(error)));
}

}  // namespace qm::tool
