// Fuzz target: the tool's image-reading path, as a render reads its input and mask
// (the input's layout: fuzz_file.h). Every outcome but a crash, a sanitizer report
// or a leak is fine: an image or one Bad_Input.

#include "tests/fuzz/fuzz_file.h"
#include "tool/cli/tool_error.h"
#include "tool/files/input_checks.h"
#include "tool/image_io/image_io.h"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

// Every format the tool's OpenImageIO reads as a still, and no extension at all.
constexpr const char* extensions[] = {".png",  ".jpg", ".tif", ".exr", ".dpx",   ".bmp",  ".tga", ".sgi",
                                      ".webp", ".hdr", ".ppm", ".gif", ".ico",   ".iff",  ".jp2", ".rla",
                                      ".fits", ".psd", ".cin", ".dds", ".zfile", ".heic", ""};

// Headers may claim any size; the fuzzer's memory limit is far below the tool's own.
constexpr std::int64_t max_pixels = 1 << 20;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const qm::test::Fuzz_File input(data, size, "image", extensions);
    try {
        const qm::tool::Image_Header header = qm::tool::read_header(input.path, "input", max_pixels);
        qm::standalone::World_Pixels pixels;
        qm::tool::read_frame(input.path, "input", input.format, input.row_padding, pixels, max_pixels);
        if (pixels.width != header.width || pixels.height != header.height ||
            pixels.bytes.size() < pixels.rowbytes * static_cast<std::size_t>(pixels.height))
            std::abort();
    } catch (const qm::tool::Bad_Input&) {
    }
    return 0;
}
