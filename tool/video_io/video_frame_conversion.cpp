// Video frames converted to and from the host's pixel rows through swscale.

#include "tool/video_io/video_frame_conversion.h"

#include "tool/cli/tool_error.h"

extern "C" {
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
}

#include <algorithm>
#include <array>
#include <cmath>

namespace qm::tool {

namespace {

// Converts pictures between a video's pixel format and the caller's rows, at one size, with the
// colour matrix and range worked out from the stream's tags or from defaults. Both directions wrap
// the caller's memory in a frame without copying it, fetch a swscale context from scaler_for and
// run it. That context is kept between calls and rebuilt when the pair of formats changes, so a
// run of like frames pays for the setup once, while alternating directions would pay each time.
bool full_range(AVPixelFormat format, AVColorRange range) {
    if (pixel_format_is_rgb(format)) return true;
    // An explicit tag wins over the format's name; the full-range YUVJ formats below count only
    // where the stream says nothing.
    if (range != AVCOL_RANGE_UNSPECIFIED) return range == AVCOL_RANGE_JPEG;
    switch (format) {
        case AV_PIX_FMT_YUVJ420P:
        case AV_PIX_FMT_YUVJ422P:
        case AV_PIX_FMT_YUVJ444P:
        case AV_PIX_FMT_YUVJ440P:
        case AV_PIX_FMT_YUVJ411P: return true;
        default: return false;
    }
}

// RGB and reserved tags name no YUV matrix, so they fall back on the height as an untagged stream
// does: 1080 rows give BT.709, 576 give BT.601. Other tags pass unchanged, because swscale's
// coefficient table uses the same numbering.
int matrix_of(const Video_Colour& colour, int height) {
    if (colour.matrix == AVCOL_SPC_UNSPECIFIED || colour.matrix == AVCOL_SPC_RGB || colour.matrix == AVCOL_SPC_RESERVED)
        return height >= 720 ? SWS_CS_ITU709 : SWS_CS_ITU601;
    return colour.matrix;
}

// A frame over memory that the caller owns, for swscale's frame interface (which
// allocates where a frame has no buffer of its own).
Frame_Ptr frame_over(const std::uint8_t* rows, std::size_t rows_bytes, AVPixelFormat format, int width, int height) {
    Frame_Ptr frame = new_frame();
    frame->format = format;
    frame->width = width;
    frame->height = height;
    // The cast is there because AVFrame has no const data pointer; when the frame is a
    // conversion's source, its rows are only read.
    frame->data[0] = const_cast<std::uint8_t*>(rows);
    frame->linesize[0] = static_cast<int>(rows_bytes);
    // The empty callback leaves the memory to the caller when the frame goes, so the rows must
    // outlive the frame. The size counts the padding of the last row too: 1080 rows 7680 bytes
    // apart need 8,294,400 bytes.
    frame->buf[0] = av_buffer_create(
        frame->data[0], rows_bytes * height, [](void*, std::uint8_t*) {}, nullptr, 0);
    if (!frame->buf[0]) throw std::bad_alloc();
    return frame;
}

}  // namespace

Video_Frame_Converter::Video_Frame_Converter(int width, int height, AVPixelFormat rows_format,
                                             const Video_Colour& colour)
    : width(width), height(height), colour(colour), rows_format(rows_format) {}

// `video_format` is whichever of `from` and `to` belongs to the video, and `video_is_source` says
// which side that is; together they decide which side gets the stream's range.
SwsContext* Video_Frame_Converter::scaler_for(AVPixelFormat from, AVPixelFormat to, AVPixelFormat video_format,
                                              bool video_is_source) {
    // Size and colour are fixed at construction, so they are not part of this comparison.
    if (scaler && from == cached_from && to == cached_to) return scaler.get();
    scaler.reset(sws_alloc_context());
    if (!scaler) throw std::bad_alloc();
    SwsContext* s = scaler.get();
    // The options must be in place before sws_init_context, which builds the conversion from them.
    // Source and destination have the same size, so the bicubic filter serves to resample chroma
    // and not to resize the picture.
    av_opt_set_int(s, "srcw", width, 0);
    av_opt_set_int(s, "srch", height, 0);
    av_opt_set_int(s, "src_format", from, 0);
    av_opt_set_int(s, "dstw", width, 0);
    av_opt_set_int(s, "dsth", height, 0);
    av_opt_set_int(s, "dst_format", to, 0);
    // Exact rounding costs swscale its vector code, twenty times the time of 8-bit
    // rows for at most one step of 255; deeper rows keep it.
    const bool deep = pixel_format_bits(from) > 8 || pixel_format_bits(to) > 8;
    av_opt_set_int(s, "sws_flags",
                   SWS_BICUBIC | SWS_FULL_CHR_H_INT | SWS_FULL_CHR_H_INP | (deep ? SWS_ACCURATE_RND : 0), 0);
    av_opt_set_int(s, "threads", 0, 0);  // one slice per processor
    if (int error = sws_init_context(s, nullptr, nullptr); error < 0)
        throw Render_Failed("cannot convert " + std::string(av_get_pix_fmt_name(from)) + " to " +
                            av_get_pix_fmt_name(to) + ": " + ffmpeg_error(error));
    const int* coefficients = sws_getCoefficients(matrix_of(colour, height));
    const int video_range = full_range(video_format, colour.range) ? 1 : 0;
    // The side with the rows is marked full range, since they are RGB. With a limited-range video
    // as source, luma 16 thus becomes 0 and 235 becomes 255. The last three values are neutral
    // brightness, contrast and saturation, where 1 << 16 is 1.0 in 16.16 fixed point.
    sws_setColorspaceDetails(s, coefficients, video_is_source ? video_range : 1, coefficients,
                             video_is_source ? 1 : video_range, 0, 1 << 16, 1 << 16);
    cached_from = from;
    cached_to = to;
    return s;
}

void Video_Frame_Converter::to_rows(const AVFrame& frame, std::uint8_t* rows, std::size_t rows_bytes) {
    const auto format = static_cast<AVPixelFormat>(frame.format);
    // `target` is only a view, so the converted pixels land directly in `rows` and stay there when
    // it is released.
    Frame_Ptr target = frame_over(rows, rows_bytes, rows_format, width, height);
    if (int error = sws_scale_frame(scaler_for(format, rows_format, format, true), target.get(), &frame); error < 0)
        throw Render_Failed("cannot convert a decoded frame: " + ffmpeg_error(error));
}

void Video_Frame_Converter::from_rows(const std::uint8_t* rows, std::size_t rows_bytes, AVFrame& frame) {
    // The destination's format is read from the frame itself, so it must be set before the call.
    const auto format = static_cast<AVPixelFormat>(frame.format);
    Frame_Ptr source = frame_over(rows, rows_bytes, rows_format, width, height);
    if (int error = sws_scale_frame(scaler_for(rows_format, format, format, false), &frame, source.get()); error < 0)
        throw Render_Failed("cannot convert a rendered frame: " + ffmpeg_error(error));
}

}  // namespace qm::tool
