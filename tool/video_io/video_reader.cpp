// A clip's video stream opened, checked and decoded frame by frame with FFmpeg.

#include "tool/video_io/video_reader.h"

#include "tool/cli/tool_error.h"

extern "C" {
#include <libavutil/display.h>
#include <libavutil/parseutils.h>
#include <libavutil/pixdesc.h>
}

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>

namespace qm::tool {

namespace {

std::string seconds_text(double seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3f s", seconds);
    return text;
}

std::string rate_text(AVRational rate) {
    char text[32];
    std::snprintf(text, sizeof text, "%.6g fps", av_q2d(rate));
    return text;
}

// VP9 keeps alpha beside the picture, which only libvpx's decoder reads.
bool has_vp9_alpha(const AVStream& stream) {
    const AVDictionaryEntry* alpha = av_dict_get(stream.metadata, "alpha_mode", nullptr, 0);
    return stream.codecpar->codec_id == AV_CODEC_ID_VP9 && alpha && std::strcmp(alpha->value, "1") == 0;
}

const AVCodec* decoder_for(const AVStream& stream) {
    if (has_vp9_alpha(stream))
        if (const AVCodec* codec = avcodec_find_decoder_by_name("libvpx-vp9")) return codec;
    return avcodec_find_decoder(stream.codecpar->codec_id);
}

// The duration of a clip's video stream in seconds, from its own duration, else
// the one Matroska keeps in its tags, else the container's when it holds nothing
// else (whose audio may run longer); 0 when unknown.
double video_duration(const AVFormatContext& container, const AVStream& stream) {
    if (stream.duration != AV_NOPTS_VALUE && stream.duration > 0) return stream.duration * av_q2d(stream.time_base);
    std::int64_t microseconds = 0;
    if (const AVDictionaryEntry* tag = av_dict_get(stream.metadata, "DURATION", nullptr, 0);
        tag && av_parse_time(&microseconds, tag->value, 1) == 0 && microseconds > 0)
        return microseconds / double(AV_TIME_BASE);
    if (container.nb_streams == 1 && container.duration > 0) return container.duration / double(AV_TIME_BASE);
    return 0;
}

// The video packets of a stream, one per frame, counted by reading the file through
// once without decoding, and the time their last one ends; a count of -1 when the
// file cannot be read to its end. A Y4M file holds whole frames to its end: one
// whose last packet ends before `file_bytes` raises Bad_Input, naming it by `name`.
struct Packet_Count {
    long count = -1;
    double end_seconds = 0;
};

Packet_Count count_packets(const std::string& path, const std::string& name, int stream_index, AVRational rate,
                           double file_bytes) {
    AVFormatContext* opened = nullptr;
    if (avformat_open_input(&opened, file_url(path).c_str(), nullptr, nullptr) < 0) return {};
    Input_Context_Ptr container(opened);
    if (avformat_find_stream_info(container.get(), nullptr) < 0) return {};
    for (unsigned i = 0; i < container->nb_streams; ++i)
        if (static_cast<int>(i) != stream_index) container->streams[i]->discard = AVDISCARD_ALL;
    const AVRational time_base = container->streams[stream_index]->time_base;
    Packet_Ptr packet = new_packet();
    Packet_Count counted{0, 0};
    std::int64_t end = 0;
    int code = 0;
    while ((code = av_read_frame(container.get(), packet.get())) >= 0) {
        if (packet->stream_index == stream_index) {
            ++counted.count;
            const std::int64_t at = packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
            // Matroska's blocks mostly carry no duration: such a frame lasts one frame.
            const double lasts = packet->duration > 0 ? packet->duration * av_q2d(time_base) : 1 / av_q2d(rate);
            if (at != AV_NOPTS_VALUE)
                counted.end_seconds = std::max(counted.end_seconds, at * av_q2d(time_base) + lasts);
        }
        if (packet->pos >= 0) end = packet->pos + packet->size;
        av_packet_unref(packet.get());
    }
    if (code != AVERROR_EOF) return {};
    // Its reader drops a last frame cut short without a word.
    if (std::strcmp(container->iformat->name, "yuv4mpegpipe") == 0 && end != file_bytes)
        throw Bad_Input(name + ": is corrupt or truncated: it ends inside frame " + std::to_string(counted.count));
    return counted;
}

}  // namespace

Video_Reader::Video_Reader(const std::string& path, const std::string& role, std::int64_t max_pixels)
    : file(path), role(role) {
    quiet_ffmpeg_log();
    const std::string name = role + " " + in_quotes(path);
    // A FIFO or a device would be read for ever.
    require_regular_file(path, role);
    std::error_code error;
    if ((animation = Webp_Animation::open(path))) {
        video.width = animation->width();
        video.height = animation->height();
        check_image_size(path, role, video.width, video.height, 4, 8, max_pixels);
        video.frame_rate = animation->frame_rate();
        video.time_base = {1, 1000};
        video.frame_count = animation->frame_count();
        video.frame_count_exact = true;
        video.pixel_format = AV_PIX_FMT_RGBA;
        video.has_alpha = true;
        return;
    }
    const auto file_bytes = static_cast<double>(std::filesystem::file_size(path, error));

    AVFormatContext* opened = nullptr;
    if (int code = avformat_open_input(&opened, file_url(path).c_str(), nullptr, nullptr); code < 0)
        throw Bad_Input(name + ": is corrupt, truncated or not a video: " + ffmpeg_error(code));
    container.reset(opened);
    if (int code = avformat_find_stream_info(container.get(), nullptr); code < 0)
        throw Bad_Input(name + ": is corrupt, truncated or not a video: " + ffmpeg_error(code));
    stream_index = av_find_best_stream(container.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (stream_index < 0) throw Bad_Input(name + ": holds no video stream");
    const AVStream& stream = *container->streams[stream_index];
    // Streams other than the video are read by the writer's own copy of the input.
    for (unsigned i = 0; i < container->nb_streams; ++i) {
        if (static_cast<int>(i) != stream_index) container->streams[i]->discard = AVDISCARD_ALL;
        video.audio_streams += container->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO;
    }

    const AVCodec* codec = decoder_for(stream);
    if (!codec)
        throw Bad_Input(name + ": no decoder for its video codec " +
                        in_quotes(avcodec_get_name(stream.codecpar->codec_id)));
    decoder.reset(avcodec_alloc_context3(codec));
    if (!decoder) throw std::bad_alloc();
    avcodec_parameters_to_context(decoder.get(), stream.codecpar);
    decoder->thread_count = 0;
    decoder->thread_type = FF_THREAD_FRAME | FF_THREAD_SLICE;
    decoder->pkt_timebase = stream.time_base;
    // A damaged packet is a failed read, not a frame patched over.
    decoder->err_recognition |= AV_EF_EXPLODE | AV_EF_CRCCHECK;
    if (int code = avcodec_open2(decoder.get(), codec, nullptr); code < 0)
        throw Bad_Input(name + ": cannot open its video decoder: " + ffmpeg_error(code));

    video.width = stream.codecpar->width;
    video.height = stream.codecpar->height;
    video.pixel_format = static_cast<AVPixelFormat>(stream.codecpar->format);
    if (video.width <= 0 || video.height <= 0) throw Bad_Input(name + ": its video stream has no picture size");
    check_image_size(path, role, video.width, video.height, 4, pixel_format_bits(video.pixel_format) <= 8 ? 8 : 16,
                     max_pixels);
    // The rate FFmpeg itself takes for the stream: a short clip's average over its
    // duration can be off by a frame.
    video.frame_rate = av_guess_frame_rate(container.get(), container->streams[stream_index], nullptr);
    if (video.frame_rate.num <= 0 || video.frame_rate.den <= 0)
        throw Bad_Input(name + ": its video stream gives no frame rate");
    video.time_base = stream.time_base;
    video.start_pts = stream.start_time != AV_NOPTS_VALUE ? stream.start_time : 0;
    // The frames the header's duration of the video gives: what a cut file whose
    // packets all read (Matroska, WebM) no longer holds.
    const double duration = video_duration(*container, stream);
    const double frames_of_duration = duration * av_q2d(video.frame_rate);
    // A header is checked against the file's size before anything is sized by it:
    // every frame takes at least a byte.
    const double declared = stream.nb_frames > 0 ? static_cast<double>(stream.nb_frames) : frames_of_duration;
    if (declared > file_bytes)
        corrupt("its header declares " + std::to_string(std::llround(std::min(declared, 1e18))) +
                " frames in a file of " + std::to_string(std::llround(file_bytes)) + " bytes");
    if (stream.nb_frames > 0) {
        video.frame_count = static_cast<long>(stream.nb_frames);
        video.frame_count_exact = true;
    } else if (const Packet_Count packets = count_packets(path, name, stream_index, video.frame_rate, file_bytes);
               packets.count >= 0) {
        // Matroska and WebM give no count; their packets do.
        video.frame_count = packets.count;
        video.frame_count_exact = true;
        if (duration - packets.end_seconds >= 0.5 / av_q2d(video.frame_rate))
            corrupt("its frames end at " + seconds_text(packets.end_seconds) + ", before the " +
                    seconds_text(duration) + " its header gives");
    } else {
        video.frame_count = std::lround(frames_of_duration);
    }
    video.has_alpha = pixel_format_has_alpha(video.pixel_format) || has_vp9_alpha(stream);
    video.bits = pixel_format_bits(video.pixel_format);
    video.sample_aspect_ratio = stream.codecpar->sample_aspect_ratio;
    video.colour = {stream.codecpar->color_primaries, stream.codecpar->color_trc, stream.codecpar->color_space,
                    stream.codecpar->color_range};
    size_t size = 0;
    if (const std::uint8_t* matrix = av_stream_get_side_data(&stream, AV_PKT_DATA_DISPLAYMATRIX, &size);
        matrix && size >= 9 * sizeof(std::int32_t)) {
        std::array<std::int32_t, 9> values;
        std::memcpy(values.data(), matrix, sizeof values);
        video.display_matrix = values;
    }
}

void Video_Reader::corrupt(const std::string& what) const {
    throw Bad_Input(role + " " + in_quotes(file) + ": is corrupt or truncated: " + what);
}

bool Video_Reader::receive() {
    for (;;) {
        int code = avcodec_receive_frame(decoder.get(), decoded.get());
        if (code == 0) return true;
        if (code == AVERROR_EOF) {
            ended = true;
            return false;
        }
        if (code != AVERROR(EAGAIN)) corrupt("frame " + std::to_string(returned) + ": " + ffmpeg_error(code));
        if (draining) corrupt("the decoder stopped before its end");
        code = av_read_frame(container.get(), packet.get());
        if (code == AVERROR_EOF) {
            draining = true;
            avcodec_send_packet(decoder.get(), nullptr);
            continue;
        }
        if (code < 0) corrupt("after frame " + std::to_string(returned) + ": " + ffmpeg_error(code));
        if (packet->stream_index != stream_index) {
            av_packet_unref(packet.get());
            continue;
        }
        if (packet->flags & AV_PKT_FLAG_CORRUPT) corrupt("a damaged packet after frame " + std::to_string(returned));
        code = avcodec_send_packet(decoder.get(), packet.get());
        av_packet_unref(packet.get());
        if (code < 0 && code != AVERROR(EAGAIN))
            corrupt("a packet after frame " + std::to_string(returned) + ": " + ffmpeg_error(code));
    }
}

bool Video_Reader::next_frame() {
    av_frame_unref(decoded.get());
    if (ended || !(animation ? animation->next(*decoded) : receive())) {
        if (video.frame_count_exact && returned < video.frame_count)
            corrupt("it ends after " + std::to_string(returned) + " of its " + std::to_string(video.frame_count) +
                    " frames");
        return false;
    }
    const std::string frame_name = "frame " + std::to_string(returned);
    if ((decoded->flags & AV_FRAME_FLAG_CORRUPT) || decoded->decode_error_flags) corrupt(frame_name + " is damaged");
    if (decoded->width != video.width || decoded->height != video.height)
        corrupt(frame_name + " is " + std::to_string(decoded->width) + "x" + std::to_string(decoded->height) +
                " where the clip is " + std::to_string(video.width) + "x" + std::to_string(video.height));

    // A host gives each frame of footage one frame duration; a clip whose frames
    // stray from that by half a frame or more has no such duration to give.
    const std::int64_t pts = decoded->best_effort_timestamp;
    if (nominal_rate) return true;
    if (pts != AV_NOPTS_VALUE) {
        const AVRational frame_duration = av_inv_q(video.frame_rate);
        const double at = (pts - video.start_pts) * av_q2d(video.time_base);
        const double expected = returned * av_q2d(frame_duration);
        if (std::abs(at - expected) >= 0.5 * av_q2d(frame_duration) && decoded->pts == AV_NOPTS_VALUE)
            corrupt(frame_name + " has no presentation time, and its decoding time " + seconds_text(at) +
                    " is not its place at " + rate_text(video.frame_rate) + " (" + seconds_text(expected) +
                    "), as in a file cut before its index");
        if (std::abs(at - expected) >= 0.5 * av_q2d(frame_duration))
            throw Bad_Input(
                role + " " + in_quotes(file) + ": has a variable frame rate: " + frame_name + " is at " +
                seconds_text(at) + " where " + rate_text(video.frame_rate) + " puts it at " + seconds_text(expected) +
                "; allowed: --fps-mode cfr, which repeats or drops frames to keep " + rate_text(video.frame_rate));
    }
    ++returned;
    return true;
}

void Video_Reader::keep_nominal_rate() {
    nominal_rate = true;
    const AVStream& stream = *container->streams[stream_index];
    double seconds = 0;
    if (stream.duration != AV_NOPTS_VALUE && stream.duration > 0) seconds = stream.duration * av_q2d(stream.time_base);
    else if (container->duration > 0) seconds = container->duration / double(AV_TIME_BASE);
    if (seconds <= 0) return;
    video.frame_count = std::lround(seconds * av_q2d(video.frame_rate));
    video.frame_count_exact = false;
}

const AVFrame* Video_Reader::next_nominal_frame() {
    for (;;) {
        if (!pending) {
            if (!next_frame()) {
                if (returned == 0 || returned >= video.frame_count) return nullptr;
                ++returned;  // the last frame lasts to the clip's end
                return shown.get();
            }
            pending = true;
        }
        const std::int64_t pts = decoded->best_effort_timestamp;
        const long place =
            pts == AV_NOPTS_VALUE
                ? returned
                : std::lround((pts - video.start_pts) * av_q2d(video.time_base) * av_q2d(video.frame_rate));
        if (returned > 0 && place < returned) {
            pending = false;  // its place is taken
            continue;
        }
        if (returned == 0 || place == returned) {
            av_frame_unref(shown.get());
            av_frame_move_ref(shown.get(), decoded.get());
            pending = false;
        }
        ++returned;
        return shown.get();
    }
}

bool Video_Reader::next_rows(AVPixelFormat rows_format, std::uint8_t* rows, std::size_t rows_bytes) {
    const AVFrame* frame = nominal_rate ? next_nominal_frame() : next_frame() ? decoded.get() : nullptr;
    if (!frame) return false;
    if (!converter) converter.emplace(video.width, video.height, rows_format, video.colour);
    converter->to_rows(*frame, rows, rows_bytes);
    return true;
}

}  // namespace qm::tool
