// Animated WebP read frame by frame with libwebp's animation decoder, which this
// FFmpeg (5.1) cannot decode.
#pragma once

#include "tool/video_io/ffmpeg_support.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct WebPAnimDecoder;

namespace qm::tool {

class Webp_Animation {
public:
    // Null when `path` is no WebP animation of more than one frame.
    static std::unique_ptr<Webp_Animation> open(const std::string& path);
    ~Webp_Animation();
    Webp_Animation(const Webp_Animation&) = delete;
    Webp_Animation& operator=(const Webp_Animation&) = delete;

    int width() const { return canvas_width; }
    int height() const { return canvas_height; }
    long frame_count() const { return frames; }
    // The rate its first frame's duration gives.
    AVRational frame_rate() const { return rate; }

    // The next frame, composited on the canvas, into `frame` as RGBA with its start
    // in milliseconds as the best-effort timestamp; false after the last.
    bool next(AVFrame& frame);

private:
    Webp_Animation() = default;

    std::vector<std::uint8_t> file;  // the decoder reads from it
    WebPAnimDecoder* decoder = nullptr;
    int canvas_width = 0, canvas_height = 0;
    long frames = 0;
    AVRational rate{10, 1};
    std::int64_t next_start_ms = 0;
};

}  // namespace qm::tool
