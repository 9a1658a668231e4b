// The choice of a clip output's encoder, pixel format and settings.
#pragma once

#include "tool/video_io/ffmpeg_support.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace qm::tool {

// What the user asked of the output's video codec; empty: the default.
struct Video_Codec_Request {
    std::string codec;    // FFmpeg's encoder name, such as "libx264"
    std::string pix_fmt;  // FFmpeg's pixel format name, such as "yuv420p"
    std::optional<double> crf;
    std::string bitrate;  // bits per second, with FFmpeg's suffixes: "8M", "2500k"
};

// The encoder of an output and how it is set up.
struct Video_Encoding {
    const AVCodec* codec = nullptr;
    AVPixelFormat pixel_format = AV_PIX_FMT_NONE;
    std::vector<std::pair<std::string, std::string>> codec_options;  // the encoder's own options
    std::string bitrate;
};

// The encoding of `output`: by its extension .mp4 libx264 yuv420p CRF 18, .mov
// ProRes 422 HQ (4444 with alpha), .mkv FFV1 in the source's own pixel format,
// .webm VP9 (with alpha where the frames have it), anything else the container's
// own default codec; the request overrides. `source_format` says what the frames
// come from, `alpha` that the rendered frames are not all opaque. Raises
// Bad_Input for an unknown codec or pixel format, one the codec does not take, or
// a codec the container cannot hold.
Video_Encoding choose_video_encoding(const std::string& output, const Video_Codec_Request& request,
                                     AVPixelFormat source_format, bool alpha);

}  // namespace qm::tool
