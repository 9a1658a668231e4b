#pragma once

#include "standalone_host/standalone_host.h"
#include "tool/ffmpeg_support.h"

#include <cstdint>
#include <vector>

namespace qm::tool {

// Converts video frames of one size to and from host images of a render depth,
// through swscale with the stream's matrix and range: an untagged matrix is BT.709
// from 720 rows up and BT.601 below, an untagged YUV range limited ("tv"). Values
// go through 8-bit RGBA for 8-bit renders and 16-bit RGBA for deeper ones; alpha is
// straight, opaque for formats without it.
class Video_Frame_Converter {
public:
    Video_Frame_Converter(int width, int height, int bits, const Video_Colour& colour);

    standalone::Image to_image(const AVFrame& frame);
    // Fills `frame`, whose format, width and height are set and buffers allocated.
    void to_frame(const standalone::Image& image, AVFrame& frame);

private:
    SwsContext* scaler_for(AVPixelFormat from, AVPixelFormat to, AVPixelFormat video_format, bool video_is_source);

    int width, height, bits;
    Video_Colour colour;
    AVPixelFormat rgba_format;
    std::vector<std::uint8_t> rgba;  // one frame of packed RGBA rows
    Scaler_Ptr scaler;
    AVPixelFormat cached_from = AV_PIX_FMT_NONE, cached_to = AV_PIX_FMT_NONE;
};

}  // namespace qm::tool
