// Reading and writing the frames of a render that are a clip's, and a clip as a mask.

#include "tool/video_io/video_frames.h"

#include "tool/cli/tool_error.h"
#include "tool/image_io/image_io.h"
#include "tool/pipeline/pixel_conversion.h"
#include "tool/system/interruption.h"

extern "C" {
#include <libavutil/pixdesc.h>
}

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <vector>

namespace qm::tool {

namespace {

// The rows swscale makes and takes for a world format: at 8 bits the host's own
// order (ARGB for After Effects, BGRA for Premiere Pro), whose values are the
// file's; deeper, 16-bit RGBA file values, which a pass turns into host units.
AVPixelFormat rows_format_of(const standalone::World_Format& format) {
    if (format.bits != 8) return AV_PIX_FMT_RGBA64;
    return format.kind == standalone::Host_Kind::After_Effects ? AV_PIX_FMT_ARGB : AV_PIX_FMT_BGRA;
}

// The next frame of `clip` into `into` in the world layout of `format`: swscale
// writes straight into the world's rows (8 and 16 bits, whose pixels are as wide as
// its rows' pixels), or into a scratch for floats; at 16 and 32 bits one in-place
// pass then gives the host's order and units. False after the clip's last frame.
bool next_into(Video_Reader& clip, const standalone::World_Format& format, int row_padding,
               standalone::World_Pixels& into) {
    const Video_Info& info = clip.info();
    into.reshape(format, info.width, info.height, standalone::world_rowbytes(format, info.width, row_padding));
    const AVPixelFormat rows = rows_format_of(format);
    if (format.bits != 32) {
        if (!clip.next_rows(rows, into.bytes.data(), into.rowbytes)) return false;
        if (format.bits == 8) return true;
    } else {
        const std::size_t scratch_rowbytes = static_cast<std::size_t>(info.width) * 8;
        thread_local std::vector<std::uint8_t> scratch;
        scratch.resize(scratch_rowbytes * info.height);
        if (!clip.next_rows(rows, scratch.data(), scratch_rowbytes)) return false;
        for (int y = 0; y < info.height; ++y) {
            const auto* values = reinterpret_cast<const std::uint16_t*>(scratch.data() + y * scratch_rowbytes);
            float units[4];
            for (int x = 0; x < info.width; ++x) {
                for (int c = 0; c < 4; ++c) units[c] = values[x * 4 + c] / 65535.0f;
                std::memcpy(into.row(y) + x * sizeof units, units, sizeof units);
            }
        }
    }
    const File_Channels rgba = File_Channels::of(4, 3);
    for_row_bands(info.height, [&](int first, int end) { host_rows_from_file(into, rgba, first, end); });
    return true;
}

}  // namespace

void refuse_short_mask_clip(const std::string& path, long frame, long frames) {
    throw Bad_Input("mask " + in_quotes(path) + ": has no frame " + std::to_string(frame) + ": it holds " +
                    std::to_string(frames) + " frames; allowed: a mask clip at least as long as the input");
}

Video_Frames_Reader::Video_Frames_Reader(Video_Reader& input, std::vector<long> frames, Mask mask,
                                         const standalone::World_Format& format, int row_padding,
                                         std::int64_t max_pixels)
    : input(input), frames(std::move(frames)), mask(std::move(mask)), format(format), row_padding(row_padding),
      max_pixels(max_pixels) {}

void Video_Frames_Reader::read(std::size_t index, Frame_Layers& into) {
    const long frame = frames[index];
    while (input.frames_read() <= frame)
        if (!next_into(input, format, row_padding, *into.input))
            throw Bad_Input("input " + in_quotes(input.path()) + ": ends after frame " +
                            std::to_string(input.frames_read() - 1) + ", before frame " + std::to_string(frame));
    if (mask.input) {
        into.mask = into.input;
    } else if (!mask.still.empty()) {
        if (!still_mask) {
            auto still = std::make_shared<standalone::World_Pixels>();
            read_frame(mask.still, "mask", format, row_padding, *still, max_pixels, {mask.auto_orient, "", ""});
            still_mask = std::move(still);
        }
        into.mask = still_mask;
    } else if (mask.clip) {
        if (!into.mask_buffer) into.mask_buffer = std::make_shared<standalone::World_Pixels>();
        while (mask.clip->frames_read() <= frame)
            if (!next_into(*mask.clip, format, row_padding, *into.mask_buffer))
                refuse_short_mask_clip(mask.clip->path(), frame, mask.clip->frames_read());
        into.mask = into.mask_buffer;
    } else {
        into.mask.reset();
    }
}

Clip_Mask_Reader::Clip_Mask_Reader(Frame_Reader& images, std::unique_ptr<Video_Reader> mask,
                                   std::vector<long> mask_frames, const standalone::World_Format& format,
                                   int row_padding)
    : images(images), mask(std::move(mask)), mask_frames(std::move(mask_frames)), format(format),
      row_padding(row_padding) {}

void Clip_Mask_Reader::read(std::size_t index, Frame_Layers& into) {
    images.read(index, into);
    if (!into.mask_buffer) into.mask_buffer = std::make_shared<standalone::World_Pixels>();
    while (mask->frames_read() <= mask_frames[index])
        if (!next_into(*mask, format, row_padding, *into.mask_buffer))
            refuse_short_mask_clip(mask->path(), mask_frames[index], mask->frames_read());
    into.mask = into.mask_buffer;
}

Video_Frames_Writer::Video_Frames_Writer(std::string output, Video_Encoding encoding, Video_Stream_Format format,
                                         std::string audio_source, std::function<std::string(std::size_t)> frame_name)
    : output(std::move(output)), encoding(std::move(encoding)), format(std::move(format)),
      audio_source(std::move(audio_source)), frame_name(std::move(frame_name)) {}

namespace {

// Chroma kept at half width or height needs whole pairs of pixels: said in our
// words, with the ways out, before an encoder says it in its own.
void refuse_odd_size(const std::string& output, const Video_Encoding& encoding, int width, int height) {
    const AVPixFmtDescriptor* layout = av_pix_fmt_desc_get(encoding.pixel_format);
    if (!layout) return;
    const int across = 1 << layout->log2_chroma_w, down = 1 << layout->log2_chroma_h;
    if (width % across == 0 && height % down == 0) return;
    throw Bad_Input("output " + in_quotes(output) + ": the frames are " + std::to_string(width) + "x" +
                    std::to_string(height) + ", but pixel format " + av_get_pix_fmt_name(encoding.pixel_format) +
                    " of codec " + in_quotes(encoding.codec->name) + " takes only sizes whose " +
                    (width % across ? "width" : "height") + " is a multiple of " +
                    std::to_string(width % across ? across : down) +
                    "; allowed: --pix-fmt yuv444p, a .mkv or .mov output, or an input of even size");
}

}  // namespace

void Video_Frames_Writer::write(std::size_t index, standalone::World_Pixels& pixels) {
    const int bits = pixels.format.bits;
    if (!writer) {
        refuse_odd_size(output, encoding, pixels.width, pixels.height);
        format.width = pixels.width;
        format.height = pixels.height;
        staged = std::make_unique<Staged_File>(output);
        writer = std::make_unique<Video_Writer>(staged->temporary_path(), output, encoding, format,
                                                rows_format_of(pixels.format), audio_source);
    }
    // A clip has one picture size; the encoder would read a smaller frame past its end.
    if (pixels.width != format.width || pixels.height != format.height)
        throw Bad_Input(frame_name(index) + ": renders " + std::to_string(pixels.width) + "x" +
                        std::to_string(pixels.height) + " where the frames before it in clip " + in_quotes(output) +
                        " are " + std::to_string(format.width) + "x" + std::to_string(format.height) +
                        "; allowed: frames of one size in a clip (an image sequence output keeps each frame's size)");
    auto encode = [&](const std::uint8_t* rows, std::size_t rows_bytes) {
        writer->write_rows(rows, rows_bytes);
        ++frames_written;
    };
    if (bits == 8) {
        encode(pixels.bytes.data(), pixels.rowbytes);
        return;
    }
    for_row_bands(pixels.height, [&](int first, int end) { file_rows_from_host(pixels, 4, first, end); });
    if (bits == 16) {
        encode(pixels.bytes.data(), pixels.rowbytes);
        return;
    }
    const std::size_t scratch_rowbytes = static_cast<std::size_t>(pixels.width) * 8;
    std::vector<std::uint8_t> scratch(scratch_rowbytes * pixels.height);
    for (int y = 0; y < pixels.height; ++y) {
        auto* values = reinterpret_cast<std::uint16_t*>(scratch.data() + y * scratch_rowbytes);
        for (int i = 0; i < pixels.width * 4; ++i) {
            float unit;
            std::memcpy(&unit, pixels.row(y) + i * sizeof unit, sizeof unit);
            unit = unit > 0 ? std::min(unit, 1.0f) : 0.0f;  // NaN too goes to 0
            values[i] = static_cast<std::uint16_t>(unit * 65535.0f + 0.5f);
        }
    }
    encode(scratch.data(), scratch_rowbytes);
}

void Video_Frames_Writer::finish() {
    if (!writer) return;
    writer->finish();
    staged->close_written();
    Staged_File::commit_all({staged.get()}, check_interruption);
}

std::string Video_Frames_Writer::partial_path(const std::string& output) {
    const std::filesystem::path path(output);
    std::filesystem::path partial = path;
    partial.replace_filename(path.stem().string() + ".partial" + path.extension().string());
    return partial.string();
}

std::string Video_Frames_Writer::keep_after_failure(bool interrupted) {
    if (!interrupted || !writer || frames_written == 0) return {};
    const std::string partial = partial_path(output);
    try {
        Staged_File::hold_off_exit();
        writer->finish(false);
        staged->close_written();
        staged->retarget(partial);
        staged->commit_now([] {});
    } catch (const std::exception&) {
        return {};  // the interruption is the news; the temporary goes with the writer
    }
    return "output " + in_quotes(output) + " is as it was; the " +
           (frames_written == 1 ? std::string("1 frame encoded so far is")
                                : std::to_string(frames_written) + " frames encoded so far are") +
           " in " + in_quotes(partial);
}

}  // namespace qm::tool
