// Fuzz target: the tool's clip-reading path, as a render reads a clip input: the
// container opened and checked, then its first frames demuxed, decoded and turned
// into the host's worlds (the input's layout: fuzz_file.h). Every outcome but a
// crash, a sanitizer report or a leak is fine: frames or one Bad_Input.

#include "tests/fuzz/fuzz_file.h"
#include "tool/cli/tool_error.h"
#include "tool/video_io/video_frames.h"
#include "tool/video_io/video_reader.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// The containers the tool reads clips from.
constexpr const char* extensions[] = {".mp4", ".mov", ".mkv", ".webm", ".avi", ".mxf", ".y4m", ".ts", ".nut", ".mpg"};
constexpr std::size_t frames_read = 3;

// Headers may claim any size; the fuzzer's memory limit is far below the tool's own.
constexpr std::int64_t max_pixels = 1 << 20;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const qm::test::Fuzz_File input(data, size, "clip", extensions);
    try {
        qm::tool::Video_Reader clip(input.path, "input", max_pixels);
        std::vector<long> frames(std::min<long>(long{frames_read}, std::max(clip.info().frame_count, 0L)));
        for (std::size_t index = 0; index < frames.size(); ++index) frames[index] = static_cast<long>(index);
        qm::tool::Video_Frames_Reader reader(clip, frames, {}, input.format, input.row_padding, max_pixels, {});
        qm::tool::Frame_Layers layers;
        for (std::size_t index = 0; index < frames.size(); ++index) {
            reader.read(index, layers);
            const qm::standalone::World_Pixels& pixels = *layers.input;
            if (pixels.width != clip.info().width || pixels.height != clip.info().height ||
                pixels.bytes.size() < pixels.rowbytes * static_cast<std::size_t>(pixels.height))
                std::abort();
        }
    } catch (const qm::tool::Bad_Input&) {
    } catch (const qm::tool::Render_Failed&) {
        // swscale refusing a pixel format the decoder gave
    }
    return 0;
}
