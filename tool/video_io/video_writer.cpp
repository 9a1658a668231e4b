// Encoding a render's frames into a clip with FFmpeg, with the source's audio copied in.

#include "tool/video_io/video_writer.h"

#include "tool/cli/tool_error.h"

extern "C" {
#include <libavutil/avstring.h>
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
}

#include <cstring>

namespace qm::tool {

namespace {

// The tags of the output: the source's where they fit it; a YUV output of an RGB
// source (or an untagged one) is tagged with the matrix and range it is made with.
Video_Colour output_colour_of(const Video_Stream_Format& format, AVPixelFormat output_format) {
    // Primaries and transfer pass through from the source in every case; the branches below settle
    // the matrix and range alone.
    Video_Colour colour = format.colour;
    if (pixel_format_is_rgb(output_format)) {
        colour.matrix = AVCOL_SPC_RGB;
        colour.range = AVCOL_RANGE_JPEG;
        return colour;
    }
    const bool yuv_source = !pixel_format_is_rgb(format.source_pixel_format);
    // A YUV source tagged with the RGB matrix counts as untagged. The guess goes by height: a
    // 1280x720 picture gets BT.709, a 720x576 one SMPTE 170M.
    if (!yuv_source || colour.matrix == AVCOL_SPC_UNSPECIFIED || colour.matrix == AVCOL_SPC_RGB)
        colour.matrix = format.height >= 720 ? AVCOL_SPC_BT709 : AVCOL_SPC_SMPTE170M;
    // A YUV source's own range stands. Otherwise the output format's name decides: yuvj420p is
    // full range, yuv420p limited, and a format without a name is limited too.
    if (!yuv_source || colour.range == AVCOL_RANGE_UNSPECIFIED) {
        const char* name = av_get_pix_fmt_name(output_format);
        colour.range = name && std::strncmp(name, "yuvj", 4) == 0 ? AVCOL_RANGE_JPEG : AVCOL_RANGE_MPEG;
    }
    return colour;
}

}  // namespace

Video_Writer::Video_Writer(const std::string& path, const std::string& format_path_, const Video_Encoding& encoding,
                           const Video_Stream_Format& format_, AVPixelFormat rows_format,
                           const std::string& audio_source)
    : format_path(format_path_), format(format_) {
    quiet_ffmpeg_log();
    // The container follows from `format_path`, which messages also name, while the bytes go to
    // `path`; the two may differ.
    const AVOutputFormat* muxer = av_guess_format(nullptr, format_path.c_str(), nullptr);
    AVFormatContext* allocated = nullptr;
    if (int code = avformat_alloc_output_context2(&allocated, muxer, nullptr, path.c_str()); code < 0)
        fail("no video container for this file name extension", code);
    // Owned at once: a refusal further down leaves nothing open.
    container.reset(allocated);

    const AVCodec* codec = encoding.codec;
    encoder.reset(avcodec_alloc_context3(codec));
    if (!encoder) throw std::bad_alloc();
    output_colour = output_colour_of(format, encoding.pixel_format);
    encoder->width = format.width;
    encoder->height = format.height;
    encoder->pix_fmt = encoding.pixel_format;
    // Encoders count in frames; the stream keeps the source's time base where the
    // container lets it.
    encoder->time_base = av_inv_q(format.frame_rate);
    encoder->framerate = format.frame_rate;
    encoder->sample_aspect_ratio = format.sample_aspect_ratio;
    encoder->color_primaries = output_colour.primaries;
    encoder->color_trc = output_colour.transfer;
    encoder->colorspace = output_colour.matrix;
    encoder->color_range = output_colour.range;
    // Zero lets FFmpeg choose the number of threads.
    encoder->thread_count = 0;
    // Such containers keep the codec's headers once in the file header instead of in the packets.
    // The flag has to be set before avcodec_open2, which is when the encoder makes them.
    if (container->oformat->flags & AVFMT_GLOBALHEADER) encoder->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    // Set before the encoder opens, as the rate is read then; an empty bitrate leaves the
    // encoder's default.
    if (!encoding.bitrate.empty() && av_opt_set(encoder.get(), "b", encoding.bitrate.c_str(), 0) < 0)
        throw Bad_Input("--bitrate " + in_quotes(encoding.bitrate) +
                        ": allowed: bits per second, a number with an optional k, M or G (2500k, 8M)");
    AVDictionary* options = nullptr;
    for (const auto& [key, value] : encoding.codec_options) av_dict_set(&options, key.c_str(), value.c_str(), 0);
    int code = avcodec_open2(encoder.get(), codec, &options);
    // avcodec_open2 leaves the entries it did not use in the dictionary, so it is freed before
    // `code` is looked at, and the throw below leaks nothing.
    av_dict_free(&options);
    if (code < 0)
        throw Bad_Input("output " + in_quotes(format_path) + ": codec " + in_quotes(codec->name) + " cannot encode " +
                        std::to_string(format.width) + "x" + std::to_string(format.height) + " " +
                        av_get_pix_fmt_name(encoding.pixel_format) + ": " + ffmpeg_error(code));

    video_stream = avformat_new_stream(container.get(), nullptr);
    if (!video_stream) throw std::bad_alloc();
    // Copied only after the encoder is open, since opening fills in what the muxer needs, such as
    // the global headers.
    avcodec_parameters_from_context(video_stream->codecpar, encoder.get());
    // QuickTime and the containers of variable rates keep any time base; the others
    // (AVI, MXF) count in frames.
    const bool any_time_base = (container->oformat->flags & AVFMT_VARIABLE_FPS) ||
                               av_match_name(container->oformat->name, "mov,mp4,ipod,ismv,3gp,3g2,psp,f4v");
    // This is only a request: avformat_write_header may put another time base in its place, so
    // write_packet reads the stream's value anew for each packet.
    video_stream->time_base = any_time_base ? format.time_base : encoder->time_base;
    video_stream->avg_frame_rate = format.frame_rate;
    video_stream->r_frame_rate = format.frame_rate;
    video_stream->sample_aspect_ratio = format.sample_aspect_ratio;
    // The rotation travels as side data and the pixels stay unturned. The stream owns the new
    // buffer, and it must be filled before the header is written.
    if (format.display_matrix) {
        std::uint8_t* matrix =
            av_stream_new_side_data(video_stream, AV_PKT_DATA_DISPLAYMATRIX, sizeof(*format.display_matrix));
        if (!matrix) throw std::bad_alloc();
        std::memcpy(matrix, format.display_matrix->data(), sizeof(*format.display_matrix));
    }
    // Streams can be added only before the header. The video stream was made first, so it has
    // index 0 and the audio streams follow it.
    if (!audio_source.empty()) open_audio(audio_source);

    // Muxers marked AVFMT_NOFILE do their own output and get no `pb`; finish() makes the same test
    // before closing it.
    if (!(container->oformat->flags & AVFMT_NOFILE))
        if (int error = avio_open(&container->pb, file_url(path).c_str(), AVIO_FLAG_WRITE); error < 0)
            fail_write("cannot be created", error);
    // Animated WebP and PNG play once unless told otherwise; an animation loops
    // (GIF's own default).
    AVDictionary* muxer_options = nullptr;
    if (av_match_name(container->oformat->name, "webp,gif")) av_dict_set(&muxer_options, "loop", "0", 0);
    if (av_match_name(container->oformat->name, "apng")) av_dict_set(&muxer_options, "plays", "0", 0);
    code = avformat_write_header(container.get(), &muxer_options);
    av_dict_free(&muxer_options);
    // A muxer that cannot say in advance what it holds refuses the input's audio only
    // here, in an error code of its own choosing ("Operation not permitted").
    if (code < 0 && container->nb_streams > 1)
        fail("the " + std::string(container->oformat->name) +
                 " container does not take the input's audio, which is copied unchanged; allowed: a container "
                 "that holds it, such as .mkv or .mov",
             code);
    if (code < 0) fail("cannot start the file", code);
    // From here on the muxer holds state that a trailer must release, which the destructor does if
    // finish() is not reached.
    header_written = true;
    // Built with the same colours the stream is tagged with, so that the pixels and their tags
    // agree.
    converter.emplace(format.width, format.height, rows_format, output_colour);
}

// A trailer is valid only after a header and only once, hence the flags. Its result is dropped, as
// a destructor must not throw.
Video_Writer::~Video_Writer() {
    // The trailer frees what a muxer keeps between packets (GIF's last one); the
    // unfinished file it ends is a temporary that goes. After a failed write some
    // muxers (QuickTime's) would fault in it.
    if (header_written && !finished && !write_failed) av_write_trailer(container.get());
}

void Video_Writer::fail(const std::string& what, int code) const {
    throw Bad_Input("output " + in_quotes(format_path) + ": " + what + ": " + ffmpeg_error(code));
}

// The flag is set before the throw so that the destructor, run while the exception unwinds, leaves
// the muxer alone.
void Video_Writer::fail_write(const std::string& what, int code) {
    write_failed = true;
    throw Write_Failed("output " + in_quotes(format_path) + ": " + what + ": " + ffmpeg_error(code));
}

void Video_Writer::open_audio(const std::string& audio_source) {
    AVFormatContext* opened = nullptr;
    if (int code = avformat_open_input(&opened, file_url(audio_source).c_str(), nullptr, nullptr); code < 0)
        throw Bad_Input("input " + in_quotes(audio_source) + ": cannot be read for its audio: " + ffmpeg_error(code));
    audio_input.reset(opened);
    if (int code = avformat_find_stream_info(audio_input.get(), nullptr); code < 0)
        throw Bad_Input("input " + in_quotes(audio_source) + ": cannot be read for its audio: " + ffmpeg_error(code));
    // Maps an input stream's index to its output index, -1 meaning not copied. An input of audio,
    // video, audio gives {1, -1, 2}, as the output's video has index 0.
    audio_output_index.assign(audio_input->nb_streams, -1);
    for (unsigned i = 0; i < audio_input->nb_streams; ++i) {
        AVStream* source = audio_input->streams[i];
        if (source->codecpar->codec_type != AVMEDIA_TYPE_AUDIO) {
            source->discard = AVDISCARD_ALL;
            continue;
        }
        // Only a definite 0 is refused here. A muxer that cannot tell answers with a negative
        // code, and its refusal then comes from avformat_write_header in the constructor.
        if (container->oformat->audio_codec == AV_CODEC_ID_NONE ||
            avformat_query_codec(container->oformat, source->codecpar->codec_id, FF_COMPLIANCE_NORMAL) == 0)
            throw Bad_Input(
                "output " + in_quotes(format_path) + ": the " + container->oformat->name +
                " container cannot hold the input's audio (stream " + std::to_string(i) + ", " +
                avcodec_get_name(source->codecpar->codec_id) +
                "), which is copied unchanged; allowed: a container that holds it, such as .mkv or .mov, or "
                "--no-audio to leave it out");
        AVStream* copy = avformat_new_stream(container.get(), nullptr);
        if (!copy) throw std::bad_alloc();
        avcodec_parameters_copy(copy->codecpar, source->codecpar);
        // The tag belongs to the source's container; zero lets the output's muxer pick its own,
        // where a foreign one could make it refuse the stream.
        copy->codecpar->codec_tag = 0;
        copy->time_base = source->time_base;
        av_dict_copy(&copy->metadata, source->metadata, 0);
        copy->disposition = source->disposition;
        audio_output_index[i] = copy->index;
    }
    audio_ended = false;
}

// Writes the audio that starts no later than `timestamp`, so that it interleaves with the video.
// The first later packet stays in `audio_packet`, marked by `audio_pending`, for the next call.
// AV_NOPTS_VALUE as the limit copies all that is left.
void Video_Writer::copy_audio_until(std::int64_t timestamp, AVRational time_base) {
    while (!audio_ended) {
        if (!audio_pending) {
            int code = av_read_frame(audio_input.get(), audio_packet.get());
            if (code == AVERROR_EOF) {
                audio_ended = true;
                return;
            }
            if (code < 0)
                throw Bad_Input("input " + in_quotes(audio_input->url) +
                                ": its audio is corrupt or truncated: " + ffmpeg_error(code));
            if (audio_output_index[audio_packet->stream_index] < 0) {
                av_packet_unref(audio_packet.get());
                continue;
            }
            audio_pending = true;
        }
        const AVStream* source = audio_input->streams[audio_packet->stream_index];
        const std::int64_t at = audio_packet->dts != AV_NOPTS_VALUE ? audio_packet->dts : audio_packet->pts;
        // The limit itself is included: for timestamp 2 at 1/25 (0.08 s), a packet at 3840 in
        // 1/48000 is written and one at 4096 waits. A packet with no time at all is written at
        // once.
        if (timestamp != AV_NOPTS_VALUE && at != AV_NOPTS_VALUE &&
            av_compare_ts(at, source->time_base, timestamp, time_base) > 0)
            return;
        // Both streams are looked up by the input's index, so this must come before `stream_index`
        // is overwritten with the output's.
        AVStream* copy = container->streams[audio_output_index[audio_packet->stream_index]];
        av_packet_rescale_ts(audio_packet.get(), source->time_base, copy->time_base);
        audio_packet->stream_index = copy->index;
        // The byte position refers to the input file and means nothing in the output; -1 marks it
        // unknown.
        audio_packet->pos = -1;
        // Cleared before the write, because av_interleaved_write_frame takes over the packet's
        // data even when it fails.
        audio_pending = false;
        if (int code = av_interleaved_write_frame(container.get(), audio_packet.get()); code < 0)
            fail_write("cannot be written", code);
    }
}

void Video_Writer::write_packet(AVPacket& packet) {
    // Every frame lasts one frame; without a duration QuickTime's edit list ends at
    // the last frame's start and players drop it.
    if (packet.duration == 0) packet.duration = 1;
    // The duration of 1 above counts encoder ticks, so it must be set before this. At 25 fps into
    // a 1/12800 stream, pts 3 and duration 1 become 1536 and 512.
    av_packet_rescale_ts(&packet, encoder->time_base, video_stream->time_base);
    packet.stream_index = video_stream->index;
    const std::int64_t at = packet.dts != AV_NOPTS_VALUE ? packet.dts : packet.pts;
    // Audio due by this packet's decoding time goes first, which keeps the muxer's interleaving
    // queue short.
    if (at != AV_NOPTS_VALUE) copy_audio_until(at, video_stream->time_base);
    if (int code = av_interleaved_write_frame(container.get(), &packet); code < 0)
        fail_write("cannot be written", code);
}

// One frame may yield no packet or several, as encoders hold frames back, so packets are taken
// until the encoder asks for more input. A null frame starts the flush, which ends in AVERROR_EOF.
void Video_Writer::encode(const AVFrame* frame) {
    int code = avcodec_send_frame(encoder.get(), frame);
    if (code < 0) fail_write("the encoder refused a frame", code);
    for (;;) {
        code = avcodec_receive_packet(encoder.get(), encoded.get());
        if (code == AVERROR(EAGAIN) || code == AVERROR_EOF) return;
        if (code < 0) fail_write("the encoder failed", code);
        write_packet(*encoded);
    }
}

AVFrame& Video_Writer::writable_frame() {
    // The encoder may still hold a reference to the last picture. Writing into that buffer would
    // alter a frame not yet encoded, so a new one is allocated unless ours is the only reference.
    if (picture->buf[0] && av_frame_is_writable(picture.get())) return *picture;
    av_frame_unref(picture.get());
    picture->format = encoder->pix_fmt;
    picture->width = format.width;
    picture->height = format.height;
    if (av_frame_get_buffer(picture.get(), 0) < 0) throw std::bad_alloc();
    return *picture;
}

void Video_Writer::write_rows(const std::uint8_t* rows, std::size_t rows_bytes) {
    AVFrame& frame = writable_frame();
    converter->from_rows(rows, rows_bytes, frame);
    send(frame);
}

void Video_Writer::send(AVFrame& frame) {
    // The clip keeps its source's start: start_pts 1024 in 1/12800 at 25 fps is tick 2, so the
    // frames get 2, 3, 4 and so on.
    frame.pts = av_rescale_q(format.start_pts, format.time_base, encoder->time_base) + frames_written;
    // Set anew for each frame, since av_frame_unref in writable_frame resets them.
    frame.color_primaries = output_colour.primaries;
    frame.color_trc = output_colour.transfer;
    frame.colorspace = output_colour.matrix;
    frame.color_range = output_colour.range;
    frame.sample_aspect_ratio = format.sample_aspect_ratio;
    encode(&frame);
    ++frames_written;
}

// The order matters: the encoder's delayed packets, then the remaining audio, then the trailer,
// then the close. A second call after success does nothing.
void Video_Writer::finish(bool all_audio) {
    if (finished) return;
    encode(nullptr);
    // Without `all_audio` the sound stops where the last frame ends: 50 frames at 25 fps from 0
    // give tick 50, or 2 s. Packets are kept whole, so the last may run a little past it.
    if (all_audio) copy_audio_until(AV_NOPTS_VALUE, AVRational{1, 1});
    else
        copy_audio_until(av_rescale_q(format.start_pts, format.time_base, encoder->time_base) + frames_written,
                         encoder->time_base);
    if (int code = av_write_trailer(container.get()); code < 0) fail_write("cannot be finished", code);
    // Closing flushes the buffered bytes, so a full disk may show only here; `finished` is
    // therefore set after it.
    if (container->pb && !(container->oformat->flags & AVFMT_NOFILE))
        if (int code = avio_closep(&container->pb); code < 0) fail_write("cannot be written", code);
    finished = true;
}

}  // namespace qm::tool
