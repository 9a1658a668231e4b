// Video frames converted to and from rows of four components, with matrix and range.
#pragma once

#include "tool/video_io/ffmpeg_support.h"

#include <cstddef>
#include <cstdint>

namespace qm::tool {

// Converts video frames of one size to and from packed rows of four components
// through swscale, on its threads, with the stream's matrix and range: an untagged
// matrix is BT.709 from 720 rows up and BT.601 below, an untagged YUV range limited
// ("tv"). The rows are in `rows_format`: 8-bit ARGB or BGRA (the hosts' own orders),
// or 16-bit RGBA64 (0 to 65535); alpha is straight, opaque for formats without it.
class Video_Frame_Converter {
public:
    Video_Frame_Converter(int width, int height, AVPixelFormat rows_format, const Video_Colour& colour);

    // `frame` into rows of `rows_bytes` apart at `rows`.
    void to_rows(const AVFrame& frame, std::uint8_t* rows, std::size_t rows_bytes);
    // Rows into `frame`, whose format, width and height are set and buffers allocated.
    void from_rows(const std::uint8_t* rows, std::size_t rows_bytes, AVFrame& frame);

private:
    SwsContext* scaler_for(AVPixelFormat from, AVPixelFormat to, AVPixelFormat video_format, bool video_is_source);

    int width, height;
    Video_Colour colour;
    AVPixelFormat rows_format;
    Scaler_Ptr scaler;
    AVPixelFormat cached_from = AV_PIX_FMT_NONE, cached_to = AV_PIX_FMT_NONE;
};

}  // namespace qm::tool
