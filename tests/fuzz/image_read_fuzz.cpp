// Fuzz target: the tool's image-reading path, as a render reads its input and mask.
// The first byte picks the file name extension (which decides the format OpenImageIO
// tries first), the second the render depth, the host's channel order and the row
// padding of its worlds; the rest is the file. Every outcome
// but a crash, a sanitizer report or a leak is fine: an image or one Bad_Input.

#include "tests/support/temp_folder.h"
#include "tool/cli/tool_error.h"
#include "tool/files/input_checks.h"
#include "tool/image_io/image_io.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// Every format the tool's OpenImageIO reads as a still, and no extension at all.
constexpr const char* extensions[] = {".png",  ".jpg", ".tif", ".exr", ".dpx",   ".bmp",  ".tga", ".sgi",
                                      ".webp", ".hdr", ".ppm", ".gif", ".ico",   ".iff",  ".jp2", ".rla",
                                      ".fits", ".psd", ".cin", ".dds", ".zfile", ".heic", ""};
constexpr int depths[] = {8, 16, 32};

// Headers may claim any size; the fuzzer's memory limit is far below the tool's own.
constexpr std::int64_t max_pixels = 1 << 20;

// A folder of this process under the temporary folder (TMPDIR; scripts/fuzz removes it).
const std::string& scratch_folder() {
    static const qm::test::Temp_Folder folder;
    return folder.path().native();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const std::string path = scratch_folder() + "/image" + extensions[data[0] % std::size(extensions)];
    const qm::standalone::World_Format format{
        data[1] & 4 ? qm::standalone::Host_Kind::Premiere : qm::standalone::Host_Kind::After_Effects,
        depths[data[1] % 4 % std::size(depths)]};
    const int row_padding = (data[1] >> 3) * 4;
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) std::abort();
    std::fwrite(data + 2, 1, size - 2, file);
    std::fclose(file);
    try {
        const qm::tool::Image_Header header = qm::tool::read_header(path, "input", max_pixels);
        qm::standalone::World_Pixels pixels;
        qm::tool::read_frame(path, "input", format, row_padding, pixels, max_pixels);
        if (pixels.width != header.width || pixels.height != header.height ||
            pixels.bytes.size() < pixels.rowbytes * static_cast<std::size_t>(pixels.height))
            std::abort();
    } catch (const qm::tool::Bad_Input&) {
    }
    std::remove(path.c_str());
    return 0;
}
