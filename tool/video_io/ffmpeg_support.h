// Owners of FFmpeg's objects, its error texts and log, and telling video file names.
#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/frame.h>
#include <libswscale/swscale.h>
}

#include <cstdint>
#include <memory>
#include <string>

namespace qm::tool {

// Owners of FFmpeg's objects, each freed the way FFmpeg asks.
struct Codec_Context_Free {
    void operator()(AVCodecContext* context) const { avcodec_free_context(&context); }
};
struct Frame_Free {
    void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};
struct Packet_Free {
    void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};
struct Input_Context_Close {
    void operator()(AVFormatContext* context) const { avformat_close_input(&context); }
};
// An output's file is closed with it, unless its muxer writes none of its own.
struct Output_Context_Close {
    void operator()(AVFormatContext* context) const {
        if (context->pb && !(context->oformat->flags & AVFMT_NOFILE)) avio_closep(&context->pb);
        avformat_free_context(context);
    }
};
struct Scaler_Free {
    void operator()(SwsContext* scaler) const { sws_freeContext(scaler); }
};
using Codec_Context_Ptr = std::unique_ptr<AVCodecContext, Codec_Context_Free>;
using Frame_Ptr = std::unique_ptr<AVFrame, Frame_Free>;
using Packet_Ptr = std::unique_ptr<AVPacket, Packet_Free>;
using Input_Context_Ptr = std::unique_ptr<AVFormatContext, Input_Context_Close>;
using Output_Context_Ptr = std::unique_ptr<AVFormatContext, Output_Context_Close>;
using Scaler_Ptr = std::unique_ptr<SwsContext, Scaler_Free>;

Frame_Ptr new_frame();
Packet_Ptr new_packet();

// FFmpeg's text for an error code, with the last error FFmpeg logged, if any, after
// it. FFmpeg's own log lines are kept off standard error (the tool's one-line
// message is the only one); this is where what they said goes.
std::string ffmpeg_error(int code);
// The last error FFmpeg logged since the previous call, or empty.
std::string take_ffmpeg_log();
// Keeps FFmpeg's log for ffmpeg_error; idempotent.
void quiet_ffmpeg_log();

// The URL under which FFmpeg opens the file `path` and nothing else: a name such
// as "take1:final.mp4" or "pipe:/o.mkv" would otherwise name a protocol.
std::string file_url(const std::string& path);

// True for file names whose extension names a video container and no still image
// format (".mp4", ".mov", ".mkv", ".webm", ".avi", ".mxf", ...).
bool is_video_path(const std::string& path);
// True when FFmpeg has a muxer for the extension (any video container, and also
// ".gif" and ".webp", which hold animations as well as stills).
bool has_video_muxer(const std::string& path);

// True for an image file that FFmpeg reads as an animation of more than one frame:
// a GIF with several, an APNG.
bool is_animated_image(const std::string& path);
// True when the container of `path`'s extension holds audio (GIF, WebP and APNG do not).
bool container_holds_audio(const std::string& path);

// A frame rate as a fraction (frames per second = num / den).
AVRational parse_frame_rate(const std::string& text, const std::string& what);

// Bits per component of a pixel format (the deepest of its components).
int pixel_format_bits(AVPixelFormat format);
bool pixel_format_has_alpha(AVPixelFormat format);
bool pixel_format_is_rgb(AVPixelFormat format);

// The colour tags of a video stream.
struct Video_Colour {
    AVColorPrimaries primaries = AVCOL_PRI_UNSPECIFIED;
    AVColorTransferCharacteristic transfer = AVCOL_TRC_UNSPECIFIED;
    AVColorSpace matrix = AVCOL_SPC_UNSPECIFIED;
    AVColorRange range = AVCOL_RANGE_UNSPECIFIED;
};

}  // namespace qm::tool
