// Fuzz target: the tool's clip-reading path, as a render reads a clip input: the
// container opened and checked, then its first frames demuxed, decoded and turned
// into the host's worlds. The first byte picks the file name extension (which
// decides the container FFmpeg tries first), the second the render depth, the
// host's channel order and the row padding of its worlds; the rest is the file.
// Every outcome but a crash, a sanitizer report or a leak is fine: frames or one
// Bad_Input.

#include "tool/cli/tool_error.h"
#include "tool/video_io/video_frames.h"
#include "tool/video_io/video_reader.h"

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// The containers the tool reads clips from.
constexpr const char* extensions[] = {".mp4", ".mov", ".mkv", ".webm", ".avi", ".mxf", ".y4m", ".ts", ".nut", ".mpg"};
constexpr int depths[] = {8, 16, 32};
constexpr std::size_t frames_read = 3;

// Headers may claim any size; the fuzzer's memory limit is far below the tool's own.
constexpr std::int64_t max_pixels = 1 << 20;

// A folder of this process under the temporary folder (TMPDIR; scripts/fuzz removes it).
std::string scratch_folder() {
    static const std::string folder = [] {
        std::string pattern = (std::filesystem::temp_directory_path() / "morvane_fuzz_clip_XXXXXX").string();
        if (!mkdtemp(pattern.data())) std::abort();
        return pattern;
    }();
    return folder;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const std::string path = scratch_folder() + "/clip" + extensions[data[0] % std::size(extensions)];
    const qm::standalone::World_Format format{
        data[1] & 4 ? qm::standalone::Host_Kind::Premiere : qm::standalone::Host_Kind::After_Effects,
        depths[data[1] % 4 % std::size(depths)]};
    const int row_padding = (data[1] >> 3) * 4;
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) std::abort();
    std::fwrite(data + 2, 1, size - 2, file);
    std::fclose(file);
    try {
        qm::tool::Video_Reader clip(path, "input", max_pixels);
        std::vector<long> frames(std::min<long>(long{frames_read}, std::max(clip.info().frame_count, 0L)));
        for (std::size_t index = 0; index < frames.size(); ++index) frames[index] = static_cast<long>(index);
        qm::tool::Video_Frames_Reader reader(clip, frames, {}, format, row_padding, max_pixels);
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
    std::remove(path.c_str());
    return 0;
}
