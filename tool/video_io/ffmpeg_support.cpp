// FFmpeg's log kept for messages, its error texts, video file names told by extension.

#include "tool/video_io/ffmpeg_support.h"

#include "tool/cli/tool_error.h"
#include "tool/image_io/png_chunks.h"

#include <OpenImageIO/imageio.h>

extern "C" {
#include <libavutil/log.h>
#include <libavutil/parseutils.h>
#include <libavutil/pixdesc.h>
}

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <mutex>

namespace qm::tool {

namespace {

std::mutex log_mutex;
// Holds just the latest error, for the whole process; read or change it only with log_mutex held.
std::string last_logged_error;

// Decoder and encoder threads log too, hence the lock.
extern "C" void keep_ffmpeg_log(void* object, int level, const char* format, va_list arguments) {
    // Lower levels are more severe, so errors, fatal errors and panics pass, and warnings are
    // dropped.
    if (level > AV_LOG_ERROR) return;
    char line[1024];
    // Set to 1 on each call, so the line starts with the name of the FFmpeg part that logged it.
    // Text beyond the buffer is cut off.
    int prefix = 1;
    av_log_format_line2(object, level, format, arguments, line, sizeof line, &prefix);
    std::string text(line);
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
    std::lock_guard<std::mutex> lock(log_mutex);
    // A blank line must not wipe out an error kept earlier.
    if (!text.empty()) last_logged_error = text;
}

}  // namespace

// The frame comes without pixel buffers; the caller sets its format and size and has them
// allocated.
Frame_Ptr new_frame() {
    Frame_Ptr frame(av_frame_alloc());
    if (!frame) throw std::bad_alloc();
    return frame;
}

Packet_Ptr new_packet() {
    Packet_Ptr packet(av_packet_alloc());
    if (!packet) throw std::bad_alloc();
    return packet;
}

void quiet_ffmpeg_log() { av_log_set_callback(keep_ffmpeg_log); }

std::string take_ffmpeg_log() {
    std::lock_guard<std::mutex> lock(log_mutex);
    std::string text;
    // Reads and clears in one step under the lock, so an error is handed out once.
    text.swap(last_logged_error);
    return text;
}

// Empties the kept log, so a second call for the same failure gives only the code's own text.
std::string ffmpeg_error(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    std::string logged = take_ffmpeg_log();
    return std::string(text) + (logged.empty() ? "" : " (" + logged + ")");
}

std::string file_url(const std::string& path) { return "file:" + path; }

// Goes by the name alone and opens no file. "image2" is the muxer for numbered stills and claims
// names such as ".png"; a muxer without a default video codec, as for ".wav", holds sound only.
bool has_video_muxer(const std::string& path) {
    const AVOutputFormat* format = av_guess_format(nullptr, path.c_str(), nullptr);
    return format && std::string(format->name) != "image2" && format->video_codec != AV_CODEC_ID_NONE;
}

bool is_video_path(const std::string& path) {
    if (!has_video_muxer(path)) return false;
    const bool image_format = OIIO::ImageOutput::create(path) != nullptr;
    // For a video name the failed create is the expected case; fetching its error text clears it
    // from OpenImageIO's pending errors.
    OIIO::geterror();
    return !image_format;
}

bool is_animated_image(const std::string& path) {
    std::string extension = std::filesystem::path(path).extension().string();
    for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    std::error_code error;
    if ((extension != ".gif" && extension != ".png" && extension != ".apng") ||
        !std::filesystem::is_regular_file(path, error))
        return false;
    if (extension != ".gif") {
        // An APNG has its animation chunk before the first image data; the chunks
        // are walked rather than the file probed, as stills are far more common.
        for (const Png_Chunk& chunk : png_chunks_before_image(path))
            if (chunk.type == "acTL") return true;
        return false;
    }
    // Must come before the open, or FFmpeg would print its complaints to standard error.
    quiet_ffmpeg_log();
    AVFormatContext* opened = nullptr;
    // On failure avformat_open_input frees the context itself, so an owner is needed only after
    // success.
    if (avformat_open_input(&opened, path.c_str(), nullptr, nullptr) < 0) return false;
    Input_Context_Ptr container(opened);
    // The content decides here, as another format may carry a ".gif" name.
    if (std::string(container->iformat->name) != "gif") return false;
    Packet_Ptr packet = new_packet();
    int frames = 0;
    // The second packet settles the answer, so a long animation is not read to its end. Each
    // packet must be released before the next read.
    while (frames < 2 && av_read_frame(container.get(), packet.get()) >= 0) {
        ++frames;
        av_packet_unref(packet.get());
    }
    // Drops what was logged during the reading, so a later ffmpeg_error does not quote it.
    take_ffmpeg_log();
    return frames > 1;
}

bool container_holds_audio(const std::string& path) {
    const AVOutputFormat* format = av_guess_format(nullptr, path.c_str(), nullptr);
    return format && format->audio_codec != AV_CODEC_ID_NONE;
}

AVRational parse_frame_rate(const std::string& text, const std::string& what) {
    AVRational rate{0, 1};
    // The denominator is checked before av_q2d divides by it.
    if (av_parse_video_rate(&rate, text.c_str()) < 0 || rate.num <= 0 || rate.den <= 0 || av_q2d(rate) > 1000)
        throw Bad_Input(what + " " + in_quotes(text) +
                        ": allowed: frames per second from 0 to 1000, as a number (25, 29.97) or a fraction "
                        "(30000/1001)");
    // 23.976, 29.97 and 59.94 are the NTSC rates, 24000/1001 and so on.
    const double ntsc = av_q2d(rate) * 1001 / 1000;
    // 29.97 * 1.001 is 29.99997, within 0.0005 of 30, so it becomes 30000/1001; 25 gives 25.025
    // and stays as it is. A rate already over 1001 is exact and left alone.
    if (rate.den != 1001 && std::abs(ntsc - std::round(ntsc)) < 0.0005 && std::round(ntsc) != av_q2d(rate))
        rate = AVRational{static_cast<int>(std::round(ntsc)) * 1000, 1001};
    return rate;
}

int pixel_format_bits(AVPixelFormat format) {
    const AVPixFmtDescriptor* description = av_pix_fmt_desc_get(format);
    // An unknown format, AV_PIX_FMT_NONE included, counts as 8 bits.
    if (!description) return 8;
    int bits = 0;
    for (int c = 0; c < description->nb_components; ++c) bits = std::max(bits, description->comp[c].depth);
    return bits;
}

bool pixel_format_has_alpha(AVPixelFormat format) {
    const AVPixFmtDescriptor* description = av_pix_fmt_desc_get(format);
    return description && (description->flags & AV_PIX_FMT_FLAG_ALPHA);
}

// Palette formats count as RGB because their palette entries are RGB colours; an unknown format
// gives false.
bool pixel_format_is_rgb(AVPixelFormat format) {
    const AVPixFmtDescriptor* description = av_pix_fmt_desc_get(format);
    return description && (description->flags & (AV_PIX_FMT_FLAG_RGB | AV_PIX_FMT_FLAG_PAL));
}

}  // namespace qm::tool
