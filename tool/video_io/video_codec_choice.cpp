// The encoder of a clip output chosen by its extension and what the user asked.

#include "tool/video_io/video_codec_choice.h"

#include "tool/cli/tool_error.h"

extern "C" {
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
}

#include <cstdio>
#include <filesystem>

namespace qm::tool {

namespace {

// Settles how a clip output is encoded, each step building on the one before. The container comes
// from the file name, then the encoder from the request or the extension, then a pixel format that
// this encoder and swscale can both handle, then the encoder's options. The helpers here look only
// at FFmpeg's static descriptions of encoders and formats, so no encoder is opened and no file is
// touched. A request that cannot be met raises Bad_Input, with the ways out in the message.
struct Extension_Default {
    const char* extension;
    const char* codec;
};

const Extension_Default extension_defaults[] = {
    {".mp4", "libx264"}, {".m4v", "libx264"},     {".mov", "prores_ks"},
    {".mkv", "ffv1"},    {".webm", "libvpx-vp9"}, {".webp", "libwebp_anim"},
};

// The extension keeps its dot, as the table's entries do: "Clip.MP4" gives ".mp4", and "clip"
// gives an empty string, which matches no entry. The cast to unsigned char is needed because
// std::tolower is undefined for negative values, which the bytes of a non-ASCII name can be.
std::string extension_of(const std::string& path) {
    std::string extension = std::filesystem::path(path).extension().string();
    for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return extension;
}

bool takes(const AVCodec& codec, AVPixelFormat format) {
    // A codec without a list does not say what it takes, so nothing can be ruled out here and the
    // format passes.
    if (!codec.pix_fmts) return true;
    for (const AVPixelFormat* f = codec.pix_fmts; *f != AV_PIX_FMT_NONE; ++f)
        if (*f == format) return true;
    return false;
}

// Names for the error text about --pix-fmt, filtered by swscale's support so that the message
// offers only formats that pass both of that check's conditions. A codec without a list gives an
// empty string.
std::string pixel_formats_of(const AVCodec& codec) {
    std::string names;
    for (const AVPixelFormat* f = codec.pix_fmts; f && *f != AV_PIX_FMT_NONE; ++f)
        if (sws_isSupportedOutput(*f)) names += std::string(names.empty() ? "" : ", ") + av_get_pix_fmt_name(*f);
    return names;
}

// The codec's pixel format nearest the source's, among those swscale can make.
AVPixelFormat nearest_format(const AVCodec& codec, AVPixelFormat source, bool alpha) {
    if (!codec.pix_fmts) return source;
    std::vector<AVPixelFormat> usable;
    for (const AVPixelFormat* f = codec.pix_fmts; *f != AV_PIX_FMT_NONE; ++f)
        if (sws_isSupportedOutput(*f)) usable.push_back(*f);
    // The search below has no length argument and stops at AV_PIX_FMT_NONE, so the filtered copy
    // needs its own terminator.
    usable.push_back(AV_PIX_FMT_NONE);
    // `alpha` tells the search whether losing the source's alpha channel counts as a loss; for
    // opaque frames a format without alpha is no worse.
    return avcodec_find_best_pix_fmt_of_list(usable.data(), source, alpha, nullptr);
}

// The named encoders get a set format whatever the depth of the source: a 10-bit source still
// becomes 8-bit yuv420p for libx264. `alpha` picks between two formats for prores_ks and
// libvpx-vp9, and libx264 ignores it. Other encoders, ffv1 among them, follow the source through
// nearest_format.
AVPixelFormat default_format(const AVCodec& codec, AVPixelFormat source, bool alpha) {
    const std::string name = codec.name;
    if (name == "libx264") return AV_PIX_FMT_YUV420P;
    if (name == "prores_ks") return alpha ? AV_PIX_FMT_YUVA444P10 : AV_PIX_FMT_YUV422P10;
    if (name == "libvpx-vp9") return alpha ? AV_PIX_FMT_YUVA420P : AV_PIX_FMT_YUV420P;
    // Y4M's frames go to the muxer as they are, which takes these 8-bit ones only.
    if (name == "wrapped_avframe") {
        const AVPixelFormat y4m[] = {AV_PIX_FMT_YUV444P, AV_PIX_FMT_YUV422P, AV_PIX_FMT_YUV420P, AV_PIX_FMT_GRAY8,
                                     AV_PIX_FMT_NONE};
        // None of the listed formats has alpha, so its loss is left out of the comparison.
        return avcodec_find_best_pix_fmt_of_list(y4m, source, false, nullptr);
    }
    return nearest_format(codec, source, alpha);
}

// Looks an option up in the encoder's private class without allocating a context: with
// AV_OPT_SEARCH_FAKE_OBJ, FFmpeg takes a pointer to the class pointer in place of a real object.
// An encoder without a private class has no such options, and the null test keeps it from the
// lookup.
bool has_option(const AVCodec& codec, const char* option) {
    return codec.priv_class &&
           av_opt_find(const_cast<AVClass**>(&codec.priv_class), option, nullptr, 0, AV_OPT_SEARCH_FAKE_OBJ);
}

std::string number_text(double value) {
    char text[32];
    // %g drops trailing zeros, so 18.0 becomes "18" and 23.5 stays "23.5", where std::to_string
    // would give "18.000000".
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

}  // namespace

Video_Encoding choose_video_encoding(const std::string& output, const Video_Codec_Request& request,
                                     AVPixelFormat source_format, bool alpha) {
    const std::string name = "output " + in_quotes(output);
    const AVOutputFormat* container = av_guess_format(nullptr, output.c_str(), nullptr);
    if (!container) throw Bad_Input(name + ": no video container for this file name extension");

    Video_Encoding encoding;
    if (!request.codec.empty()) {
        encoding.codec = avcodec_find_encoder_by_name(request.codec.c_str());
        // The lookup by name also finds audio and subtitle encoders, so a name such as "aac" is
        // found and has to be refused by its type.
        if (!encoding.codec || encoding.codec->type != AVMEDIA_TYPE_VIDEO)
            throw Bad_Input("--codec " + in_quotes(request.codec) +
                            ": no such video encoder in this FFmpeg; allowed: a name from ffmpeg -encoders, such "
                            "as libx264, prores_ks, ffv1, libvpx-vp9");
    } else {
        const std::string extension = extension_of(output);
        for (const Extension_Default& entry : extension_defaults)
            if (extension == entry.extension) encoding.codec = avcodec_find_encoder_by_name(entry.codec);
        // Reached with no codec both for an extension outside the table and for one whose
        // preferred encoder this FFmpeg was built without; either way the container's default
        // codec is tried next.
        if (!encoding.codec) encoding.codec = avcodec_find_encoder(container->video_codec);
        if (!encoding.codec)
            throw Bad_Input(name + ": this FFmpeg has no encoder for the container's video codec " +
                            in_quotes(avcodec_get_name(container->video_codec)) + "; allowed: --codec NAME");
    }
    const AVCodec& codec = *encoding.codec;
    // Only a definite 0 is refused. FFmpeg answers with a negative value when it cannot tell, and
    // such a pairing goes on.
    if (avformat_query_codec(container, codec.id, FF_COMPLIANCE_NORMAL) == 0)
        throw Bad_Input(name + ": the " + container->name + " container cannot hold codec " + in_quotes(codec.name) +
                        "; allowed: another --codec, or another extension");

    if (!request.pix_fmt.empty()) {
        encoding.pixel_format = av_get_pix_fmt(request.pix_fmt.c_str());
        if (encoding.pixel_format == AV_PIX_FMT_NONE)
            throw Bad_Input("--pix-fmt " + in_quotes(request.pix_fmt) +
                            ": no such pixel format; allowed: a name from ffmpeg -pix_fmts, such as yuv420p");
        // Both conditions are needed: the encoder must accept the format, and swscale must be able
        // to write it from the rendered rows.
        if (!takes(codec, encoding.pixel_format) || !sws_isSupportedOutput(encoding.pixel_format))
            throw Bad_Input("--pix-fmt " + in_quotes(request.pix_fmt) + ": codec " + in_quotes(codec.name) +
                            " does not take it; allowed: " + pixel_formats_of(codec));
    } else {
        encoding.pixel_format = default_format(codec, source_format, alpha);
    }

    const std::string codec_name = codec.name;
    if (codec_name == "prores_ks") {
        // The profile follows the final pixel format and not `alpha`, so a requested yuv422p10
        // gets "hq" even when the frames have transparency.
        encoding.codec_options.emplace_back("profile", pixel_format_has_alpha(encoding.pixel_format) ? "4444" : "hq");
        encoding.codec_options.emplace_back("vendor", "apl0");
    }
    // x265 prints its own report on standard error unless told not to.
    if (codec_name == "libx265") encoding.codec_options.emplace_back("x265-params", "log-level=error");
    if (codec_name == "ffv1") {
        encoding.codec_options.emplace_back("level", "3");
        // Stores a checksum with each FFV1 slice, so that a decoder can detect damage; slices need
        // version 3 of the format, set just above.
        encoding.codec_options.emplace_back("slicecrc", "1");
    }
    std::optional<double> crf = request.crf;
    // The test is for presence and not for value, so a requested CRF of 0 is kept and not replaced
    // by 18.
    if (!crf && codec_name == "libx264") crf = 18;
    if (!crf && codec_name == "libvpx-vp9") crf = 31;
    if (crf) {
        // Without a request, a codec such as ffv1 has no value here and skips this block, so the
        // refusal does not hit a codec merely for lacking the setting.
        if (!has_option(codec, "crf"))
            throw Bad_Input("--crf " + number_text(*crf) + ": codec " + in_quotes(codec.name) +
                            " has no constant quality setting; allowed: --bitrate, or a codec with one such as "
                            "libx264 or libvpx-vp9");
        encoding.codec_options.emplace_back("crf", number_text(*crf));
    }
    encoding.bitrate = request.bitrate;
    // Without a bit rate libvpx's CRF is a cap on a default rate, not constant quality.
    if (codec_name == "libvpx-vp9" && encoding.bitrate.empty()) encoding.bitrate = "0";
    return encoding;
}

}  // namespace qm::tool
