// A clip's video stream decoded frame by frame into rows for the host.
#pragma once

#include "tool/files/input_checks.h"
#include "tool/video_io/ffmpeg_support.h"
#include "tool/video_io/video_frame_conversion.h"
#include "tool/video_io/webp_animation.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace qm::tool {

// What the tool keeps of a clip's video stream.
struct Video_Info {
    int width = 0, height = 0;
    AVRational frame_rate{25, 1};  // the nominal rate
    AVRational time_base{1, 25};
    std::int64_t start_pts = 0;      // of the first frame, in time_base
    long frame_count = 0;            // from the container or its packets, else from the duration; 0: unknown
    bool frame_count_exact = false;  // counted, not estimated
    AVPixelFormat pixel_format = AV_PIX_FMT_NONE;
    int bits = 8;  // bits per component of the decoded frames
    AVRational sample_aspect_ratio{0, 1};
    bool has_alpha = false;
    int audio_streams = 0;
    Video_Colour colour;
    std::optional<std::array<std::int32_t, 9>> display_matrix;  // rotation
};

// A clip's video decoded frame by frame on FFmpeg's threads (an animated WebP's
// by libwebp), each frame converted to a host image. `role` names the file in
// messages ("input", "mask"). Raises Bad_Input for a file that is missing or not a
// regular file, holds no video stream, is corrupt or truncated, declares more frames
// than its bytes could hold, has frames larger than `max_pixels` or the memory
// available (all checked before any frame is decoded), or whose frames do not keep
// to one frame rate.
class Video_Reader {
public:
    Video_Reader(const std::string& path, const std::string& role, std::int64_t max_pixels = default_max_pixels);

    const Video_Info& info() const { return video; }
    const std::string& path() const { return file; }

    // The next frame as rows of `rows_format` (see Video_Frame_Converter),
    // `rows_bytes` apart; false after the last.
    bool next_rows(AVPixelFormat rows_format, std::uint8_t* rows, std::size_t rows_bytes);
    // Frames returned so far.
    long frames_read() const { return returned; }

    // Gives a clip with dropped or doubled frames at its nominal rate, as ffmpeg's
    // -fps_mode cfr does: frame n is the one nearest n frame durations on, the one
    // before repeated where none is, one of two in the same place dropped, the last
    // held to the clip's duration, which now gives the frame count. Call before
    // the first frame.
    void keep_nominal_rate();

private:
    bool receive();
    bool next_frame();                    // decodes and checks the next frame into `decoded`
    const AVFrame* next_nominal_frame();  // the next frame at the nominal rate, or null
    [[noreturn]] void corrupt(const std::string& what) const;

    std::string file, role;
    std::unique_ptr<Webp_Animation> animation;  // set for an animated WebP, which FFmpeg does not decode
    Input_Context_Ptr container;
    Codec_Context_Ptr decoder;
    int stream_index = -1;
    Video_Info video;
    Packet_Ptr packet = new_packet();
    Frame_Ptr decoded = new_frame();
    bool draining = false, ended = false;
    long returned = 0;
    bool nominal_rate = false;
    bool pending = false;           // `decoded` holds a frame not yet shown
    Frame_Ptr shown = new_frame();  // at the nominal rate, the frame shown last
    std::optional<Video_Frame_Converter> converter;
};

}  // namespace qm::tool
