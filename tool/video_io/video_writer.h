// Encoding host images into a clip, muxed with the source's audio.
#pragma once

#include "tool/video_io/ffmpeg_support.h"
#include "tool/video_io/video_codec_choice.h"
#include "tool/video_io/video_frame_conversion.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qm::tool {

// The video stream a writer makes: the picture, the timing and the tags it keeps.
struct Video_Stream_Format {
    int width = 0, height = 0;
    AVRational frame_rate{25, 1};
    AVRational time_base{1, 25};
    std::int64_t start_pts = 0;  // of the first frame, in time_base
    AVRational sample_aspect_ratio{0, 1};
    AVPixelFormat source_pixel_format = AV_PIX_FMT_RGBA;  // what the frames were before the render
    Video_Colour colour;  // the source's tags; a YUV output of an RGB source gets its own
    std::optional<std::array<std::int32_t, 9>> display_matrix;
};

// Encodes host images into a clip on FFmpeg's threads and muxes them with the
// audio streams of `audio_source` (empty: none), copied packet for packet.
// `format_path` names the container by its extension; the file goes to `path`.
// Everything is checked and the header written on construction, before any frame:
// raises Bad_Input naming `format_path` for a container that cannot hold the video
// or audio or a bit rate the codec refuses, and Write_Failed (here and later) for a
// file that cannot be written.
class Video_Writer {
public:
    Video_Writer(const std::string& path, const std::string& format_path, const Video_Encoding& encoding,
                 const Video_Stream_Format& format, AVPixelFormat rows_format, const std::string& audio_source);
    ~Video_Writer();
    Video_Writer(const Video_Writer&) = delete;
    Video_Writer& operator=(const Video_Writer&) = delete;

    // Frame after frame, in order, each the next frame duration on: rows of the
    // `rows_format` the writer was made with, `rows_bytes` apart.
    void write_rows(const std::uint8_t* rows, std::size_t rows_bytes);
    // Drains the encoder, copies the rest of the audio (`all_audio`) or the audio up
    // to the end of the last frame written (a clip cut short), and closes the file.
    void finish(bool all_audio = true);

private:
    void open_audio(const std::string& audio_source);
    AVFrame& writable_frame();
    void send(AVFrame& frame);
    void encode(const AVFrame* frame);
    // Copies the audio packets up to `timestamp`; AV_NOPTS_VALUE: all that are left.
    void copy_audio_until(std::int64_t timestamp, AVRational time_base);
    void write_packet(AVPacket& packet);
    [[noreturn]] void fail(const std::string& what, int code) const;  // what the user asked cannot be
    [[noreturn]] void fail_write(const std::string& what, int code);  // the file could not be written

    std::string format_path;
    Video_Stream_Format format;
    Output_Context_Ptr container;
    Codec_Context_Ptr encoder;
    AVStream* video_stream = nullptr;
    Video_Colour output_colour;
    std::optional<Video_Frame_Converter> converter;
    Frame_Ptr picture = new_frame();  // reused while the encoder holds no reference to it
    long frames_written = 0;
    bool header_written = false, finished = false, write_failed = false;

    // The audio streams, read from a second opening of the source in file order.
    Input_Context_Ptr audio_input;
    std::vector<int> audio_output_index;  // by input stream; -1 for streams not copied
    Packet_Ptr audio_packet = new_packet();
    bool audio_pending = false, audio_ended = true;
    Packet_Ptr encoded = new_packet();
};

}  // namespace qm::tool
