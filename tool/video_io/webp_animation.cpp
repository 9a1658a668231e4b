// Animated WebP frames through libwebp's demuxer and animation decoder.

#include "tool/video_io/webp_animation.h"

#include <webp/demux.h>

extern "C" {
#include <libavutil/rational.h>
}

#include <cstring>
#include <fstream>
#include <iterator>

namespace qm::tool {

// Reads an animated WebP file whole into memory and hands out its composited frames one at a time.
// Opening checks the RIFF/WEBP signature, builds a libwebp decoder over the stored bytes and takes
// canvas size, frame count and rate from it; any failure, or fewer than two frames, gives null.
// Each later call to next advances that decoder by one frame and copies the canvas into a newly
// allocated buffer.
std::unique_ptr<Webp_Animation> Webp_Animation::open(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    char riff[12] = {};
    if (!in.read(riff, sizeof riff) || std::memcmp(riff, "RIFF", 4) != 0 || std::memcmp(riff + 8, "WEBP", 4) != 0)
        return nullptr;
    std::unique_ptr<Webp_Animation> animation(new Webp_Animation);
    // The signature check consumed these twelve bytes, so they go back in front of the rest. The
    // decoder keeps pointing into this vector, which must not change afterwards.
    animation->file.assign(riff, riff + sizeof riff);
    animation->file.insert(animation->file.end(), std::istreambuf_iterator<char>(in), {});
    const WebPData data{animation->file.data(), animation->file.size()};
    WebPAnimDecoderOptions options;
    if (!WebPAnimDecoderOptionsInit(&options)) return nullptr;
    options.color_mode = MODE_RGBA;
    options.use_threads = 1;
    animation->decoder = WebPAnimDecoderNew(&data, &options);
    WebPAnimInfo info;
    if (!animation->decoder || !WebPAnimDecoderGetInfo(animation->decoder, &info) || info.frame_count < 2)
        return nullptr;
    animation->canvas_width = static_cast<int>(info.canvas_width);
    animation->canvas_height = static_cast<int>(info.canvas_height);
    animation->frames = static_cast<long>(info.frame_count);
    // The first frame's duration sets the rate; the frames' starts are checked against it.
    const WebPDemuxer* demuxer = WebPAnimDecoderGetDemuxer(animation->decoder);
    WebPIterator first;
    if (WebPDemuxGetFrame(demuxer, 1, &first)) {
        // A duration of 40 ms reduces 1000/40 to 25/1; a zero duration keeps the default rate.
        if (first.duration > 0) av_reduce(&animation->rate.num, &animation->rate.den, 1000, first.duration, 1 << 30);
        WebPDemuxReleaseIterator(&first);
    }
    return animation;
}

Webp_Animation::~Webp_Animation() { WebPAnimDecoderDelete(decoder); }

bool Webp_Animation::next(AVFrame& frame) {
    std::uint8_t* canvas = nullptr;
    int end_ms = 0;
    if (!WebPAnimDecoderHasMoreFrames(decoder) || !WebPAnimDecoderGetNext(decoder, &canvas, &end_ms)) return false;
    frame.format = AV_PIX_FMT_RGBA;
    frame.width = canvas_width;
    frame.height = canvas_height;
    if (av_frame_get_buffer(&frame, 0) < 0) throw std::bad_alloc();
    const std::size_t row_bytes = static_cast<std::size_t>(canvas_width) * 4;
    for (int y = 0; y < canvas_height; ++y)
        std::memcpy(frame.data[0] + static_cast<std::ptrdiff_t>(y) * frame.linesize[0], canvas + y * row_bytes,
                    row_bytes);
    // libwebp reports when a frame ends, so its start is the previous end: ends of 40 and 100 give
    // starts of 0 and 40.
    frame.best_effort_timestamp = next_start_ms;
    next_start_ms = end_ms;
    return true;
}

}  // namespace qm::tool
