// Making small clips with FFmpeg's libraries for tests, and reading them back.

#include "test_clips.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/display.h>
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

#include <cmath>
#include <stdexcept>

namespace qm::tool::test {

namespace {

// FFmpeg reports errors as negative codes. Zero and positive results pass, since some calls return
// a useful value there.
void check(int code, const char* what) {
    if (code < 0) {
        char text[AV_ERROR_MAX_STRING_SIZE] = {};
        av_strerror(code, text, sizeof text);
        throw std::runtime_error(std::string(what) + ": " + text);
    }
}

// The pattern's RGBA64 values for frame f.
std::vector<std::uint16_t> pattern(int width, int height, long f, bool alpha) {
    std::vector<std::uint16_t> values;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // Red and green move with the frame number, so neighbouring frames differ, and "& 255"
            // wraps each ramp. For x = 1, y = 2, f = 3: r = 8 + 48 = 56, g = 20 + 15 = 35, b = 18.
            // Alpha runs from 0 at the left edge to 255 at the right, which needs a width of at
            // least 2.
            const int r = (x * 8 + static_cast<int>(f) * 16) & 255, g = (y * 10 + static_cast<int>(f) * 5) & 255;
            const int b = ((x + y) * 6) & 255, a = alpha ? x * 255 / (width - 1) : 255;
            // Multiplying by 257 spreads 8 bits over 16 exactly: 0 stays 0 and 255 becomes 65535.
            for (int v : {r, g, b, a}) values.push_back(static_cast<std::uint16_t>(v * 257));
        }
    return values;
}

// Sends one frame and writes every packet that is ready. A null frame ends the stream and brings
// out the packets the encoder still holds, so each encoder needs one such call after its last
// frame.
void encode_and_write(AVCodecContext* encoder, AVFrame* frame, AVFormatContext* container, AVStream* stream) {
    check(avcodec_send_frame(encoder, frame), "send frame");
    AVPacket* packet = av_packet_alloc();
    // An encoder may give no packet or several for one frame. "Needs more input" and "end of
    // stream" are both nonzero and end the loop.
    while (avcodec_receive_packet(encoder, packet) == 0) {
        // Set before the rescaling, while one unit is still one frame of the encoder's time base.
        if (packet->duration == 0 && encoder->codec_type == AVMEDIA_TYPE_VIDEO) packet->duration = 1;
        // The muxer may choose another time base for the stream when it writes the header, so
        // timestamps are converted from the encoder's.
        av_packet_rescale_ts(packet, encoder->time_base, stream->time_base);
        packet->stream_index = stream->index;
        // The call takes over the packet's data and leaves it blank, so the same packet can be
        // filled again.
        check(av_interleaved_write_frame(container, packet), "write");
    }
    av_packet_free(&packet);
}

}  // namespace

// Opens the encoders, adds their streams, writes the header, then all video, all audio and the
// trailer. Streams and their side data have to be complete before the header. Errors raised
// through check leave as exceptions.
void make_clip(const Clip_Recipe& recipe) {
    av_log_set_level(AV_LOG_ERROR);
    AVFormatContext* container = nullptr;
    // The container format follows from the extension of the path.
    check(avformat_alloc_output_context2(&container, nullptr, nullptr, recipe.path.c_str()), "container");
    const AVCodec* codec = avcodec_find_encoder_by_name(recipe.codec.c_str());
    if (!codec) throw std::runtime_error("no encoder " + recipe.codec);
    AVCodecContext* video = avcodec_alloc_context3(codec);
    video->width = recipe.width;
    video->height = recipe.height;
    video->pix_fmt = recipe.pixel_format;
    video->color_trc = recipe.transfer;
    // The inverse of the rate, so that timestamps count frames: 25/1 gives units of 1/25 s.
    video->time_base = av_inv_q(recipe.rate);
    // With explicit frame numbers the spacing may vary, so the encoder is told no constant rate.
    video->framerate = recipe.frame_numbers.empty() ? recipe.rate : AVRational{0, 1};
    // Such containers keep the codec's headers once for the whole file and not in the packets. The
    // flag works only if set before the encoder is opened.
    if (container->oformat->flags & AVFMT_GLOBALHEADER) video->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (recipe.codec == "prores_ks") av_opt_set(video->priv_data, "profile", "4444", 0);
    if (recipe.codec == "ffv1") {  // with checksums, so damage shows
        av_opt_set(video->priv_data, "slicecrc", "1", 0);
        video->level = 3;
    }
    check(avcodec_open2(video, codec, nullptr), "open video encoder");
    AVStream* video_stream = nullptr;
    // Without video the encoder is still opened, but video_stream stays null, and the frame loop
    // and the flush below are skipped.
    if (recipe.video) {
        video_stream = avformat_new_stream(container, nullptr);
        // Copied after opening, because that is when the encoder fills in its header data.
        avcodec_parameters_from_context(video_stream->codecpar, video);
        video_stream->time_base = video->time_base;
    }
    // The rotation is stored as a 3 by 3 matrix of 32-bit integers attached to the video stream,
    // so a recipe with a rotation must also have video.
    if (recipe.rotation) {
        auto* matrix = reinterpret_cast<std::int32_t*>(
            av_stream_new_side_data(video_stream, AV_PKT_DATA_DISPLAYMATRIX, 9 * sizeof(std::int32_t)));
        av_display_rotation_set(matrix, recipe.rotation);
    }

    AVCodecContext* audio = nullptr;
    AVStream* audio_stream = nullptr;
    if (recipe.audio) {
        const AVCodec* aac = avcodec_find_encoder(AV_CODEC_ID_AAC);
        audio = avcodec_alloc_context3(aac);
        // Mono sound in planar floats, the sample format FFmpeg's AAC encoder takes. The time base
        // of 1/44100 makes timestamps count samples.
        audio->sample_rate = 44100;
        audio->sample_fmt = AV_SAMPLE_FMT_FLTP;
        av_channel_layout_default(&audio->ch_layout, 1);
        audio->time_base = {1, 44100};
        if (container->oformat->flags & AVFMT_GLOBALHEADER) audio->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        check(avcodec_open2(audio, aac, nullptr), "open audio encoder");
        audio_stream = avformat_new_stream(container, nullptr);
        avcodec_parameters_from_context(audio_stream->codecpar, audio);
        audio_stream->time_base = audio->time_base;
    }
    // The header is written through pb, so the file is opened first.
    check(avio_open(&container->pb, recipe.path.c_str(), AVIO_FLAG_WRITE), "create");
    check(avformat_write_header(container, nullptr), "header");

    const bool alpha = av_pix_fmt_desc_get(recipe.pixel_format)->flags & AV_PIX_FMT_FLAG_ALPHA;
    // The size stays the same; the scaler only converts the pattern's RGBA64 to the recipe's pixel
    // format.
    SwsContext* scaler = sws_getContext(recipe.width, recipe.height, AV_PIX_FMT_RGBA64, recipe.width, recipe.height,
                                        recipe.pixel_format, SWS_BICUBIC | SWS_ACCURATE_RND, nullptr, nullptr, nullptr);
    for (int i = 0; video_stream && i < recipe.frames; ++i) {
        std::vector<std::uint16_t> values = pattern(recipe.width, recipe.height, i, alpha);
        AVFrame* frame = av_frame_alloc();
        frame->format = recipe.pixel_format;
        frame->width = recipe.width;
        frame->height = recipe.height;
        check(av_frame_get_buffer(frame, 0), "frame");
        const std::uint8_t* source[1] = {reinterpret_cast<const std::uint8_t*>(values.data())};
        // Four channels of two bytes each make 8 bytes a pixel.
        const int stride[1] = {recipe.width * 8};
        sws_scale(scaler, source, stride, 0, recipe.height, frame->data, frame->linesize);
        // Frame numbers, when given, need an entry for each of the recipe's frames: {0, 1, 5}
        // leaves a gap before the third one.
        frame->pts = recipe.frame_numbers.empty() ? i : recipe.frame_numbers[i];
        encode_and_write(video, frame, container, video_stream);
        av_frame_free(&frame);
    }
    if (video_stream) encode_and_write(video, nullptr, container, video_stream);
    if (audio) {
        // The sound lasts as long as the frames at the nominal rate: 25 frames at 25/1 make 44100
        // samples. Explicit frame numbers do not lengthen it.
        const long samples = std::lround(recipe.frames / av_q2d(recipe.rate) * 44100);
        // Steps by the encoder's own frame size, and the last frame is filled whole. With 1024
        // samples a frame, 44100 samples take 44 frames, 45056 samples in all.
        for (long start = 0; start < samples; start += audio->frame_size) {
            AVFrame* frame = av_frame_alloc();
            frame->format = audio->sample_fmt;
            frame->nb_samples = audio->frame_size;
            av_channel_layout_copy(&frame->ch_layout, &audio->ch_layout);
            check(av_frame_get_buffer(frame, 0), "audio frame");
            // One channel means one plane. The tone's phase is taken from start + s, so it runs on
            // without a jump between frames.
            auto* samples_out = reinterpret_cast<float*>(frame->data[0]);
            for (int s = 0; s < frame->nb_samples; ++s)
                samples_out[s] = static_cast<float>(0.3 * std::sin((start + s) * 2 * M_PI * 440 / 44100));
            frame->pts = start;
            encode_and_write(audio, frame, container, audio_stream);
            av_frame_free(&frame);
        }
        encode_and_write(audio, nullptr, container, audio_stream);
    }
    // Writes out the packets still queued for interleaving and completes the file, so it comes
    // after both encoders are flushed and before the file is closed.
    check(av_write_trailer(container), "trailer");
    sws_freeContext(scaler);
    avcodec_free_context(&video);
    avcodec_free_context(&audio);
    avio_closep(&container->pb);
    avformat_free_context(container);
}

// Decodes the best video stream and keeps the sound as compressed packets. A file that cannot be
// opened or has no video gives a Clip_Contents as constructed. Decoding errors are not raised;
// they show as missing or different frames.
Clip_Contents read_clip(const std::string& path) {
    Clip_Contents clip;
    AVFormatContext* container = nullptr;
    if (avformat_open_input(&container, path.c_str(), nullptr, nullptr) < 0) return clip;
    avformat_find_stream_info(container, nullptr);
    const int index = av_find_best_stream(container, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (index < 0) {
        avformat_close_input(&container);
        return clip;
    }
    AVStream* stream = container->streams[index];
    const AVCodecParameters* parameters = stream->codecpar;
    const AVDictionaryEntry* alpha_mode = av_dict_get(stream->metadata, "alpha_mode", nullptr, 0);
    // VP9 keeps alpha in a second stream beside the picture, which FFmpeg's own decoder leaves
    // out. The libvpx decoder is chosen when the metadata announces alpha.
    const AVCodec* codec = parameters->codec_id == AV_CODEC_ID_VP9 && alpha_mode
                               ? avcodec_find_decoder_by_name("libvpx-vp9")
                               : avcodec_find_decoder(parameters->codec_id);
    AVCodecContext* decoder = avcodec_alloc_context3(codec);
    avcodec_parameters_to_context(decoder, parameters);
    avcodec_open2(decoder, codec, nullptr);
    clip.opened = true;
    clip.codec = avcodec_get_name(parameters->codec_id);
    // The name is null for a profile FFmpeg does not know, and a string must not be assigned from
    // null.
    clip.profile = avcodec_profile_name(parameters->codec_id, parameters->profile)
                       ? avcodec_profile_name(parameters->codec_id, parameters->profile)
                       : "";
    clip.time_base = stream->time_base;
    clip.rate = av_guess_frame_rate(container, stream, nullptr);
    clip.width = parameters->width;
    clip.height = parameters->height;
    clip.matrix = parameters->color_space;
    clip.range = parameters->color_range;
    clip.primaries = parameters->color_primaries;
    clip.transfer = parameters->color_trc;
    if (const std::uint8_t* matrix = av_stream_get_side_data(stream, AV_PKT_DATA_DISPLAYMATRIX, nullptr))
        clip.rotation = av_display_rotation_get(reinterpret_cast<const std::int32_t*>(matrix));

    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    bool first = true;
    // Takes every frame the decoder has ready. It runs after each packet and once more after the
    // flush.
    auto receive = [&] {
        while (avcodec_receive_frame(decoder, frame) == 0) {
            const auto format = static_cast<AVPixelFormat>(frame->format);
            // Pixel format and start time come from the first decoded frame, not from the
            // container's header.
            if (first) {
                clip.pixel_format = av_get_pix_fmt_name(format);
                clip.start_seconds = frame->best_effort_timestamp * av_q2d(stream->time_base);
                first = false;
            }
            // Each frame is stored twice, with 8 bits a channel in frames and 16 bits in frames16,
            // so one index finds the same picture in both.
            for (AVPixelFormat target : {AV_PIX_FMT_RGBA, AV_PIX_FMT_RGBA64}) {
                SwsContext* scaler =
                    sws_getContext(frame->width, frame->height, format, frame->width, frame->height, target,
                                   SWS_BICUBIC | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT, nullptr, nullptr, nullptr);
                const int bytes = target == AV_PIX_FMT_RGBA ? 4 : 8;
                std::vector<std::uint8_t> rgba(static_cast<size_t>(frame->width) * frame->height * bytes);
                std::uint8_t* planes[1] = {rgba.data()};
                const int stride[1] = {frame->width * bytes};
                sws_scale(scaler, frame->data, frame->linesize, 0, frame->height, planes, stride);
                sws_freeContext(scaler);
                if (bytes == 4) {
                    clip.frames.push_back(std::move(rgba));
                } else {
                    const auto* values = reinterpret_cast<const std::uint16_t*>(rgba.data());
                    // The buffer is counted in bytes, so half its size is the number of 16-bit
                    // values: a 2 by 2 frame has 32 bytes and 16 values.
                    clip.frames16.emplace_back(values, values + rgba.size() / 2);
                }
            }
            ++clip.frame_count;
        }
    };
    while (av_read_frame(container, packet) >= 0) {
        const AVStream* from = container->streams[packet->stream_index];
        // Packets of the chosen stream are decoded and audio packets are copied as they are, with
        // their time in seconds. Packets of other streams are dropped.
        if (packet->stream_index == index) {
            avcodec_send_packet(decoder, packet);
            receive();
        } else if (from->codecpar->codec_type == AVMEDIA_TYPE_AUDIO) {
            clip.audio.push_back({packet->pts * av_q2d(from->time_base),
                                  std::string(reinterpret_cast<const char*>(packet->data), packet->size)});
        }
        // Each read hands over a new reference to the data, which has to be released whichever
        // branch was taken.
        av_packet_unref(packet);
    }
    // A null packet tells the decoder that the input has ended. Frames held back for reordering
    // come out only then, and without this step the last ones would be missing.
    avcodec_send_packet(decoder, nullptr);
    receive();
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&decoder);
    avformat_close_input(&container);
    return clip;
}

}  // namespace qm::tool::test
