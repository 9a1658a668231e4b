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
// writes straight into the world's rows where their pixels are as wide as its own
// (8 bits; 16 bits of a deeper clip), else into a scratch that is widened into
// them; at 16 and 32 bits one in-place pass then gives the host's order and units.
// swscale widens 8-bit frames inexactly (a step dark near white, alpha short of
// opaque), so they come as 8-bit rows, widened as an 8-bit image file is. False
// after the clip's last frame.
bool next_into(Video_Reader& clip, const standalone::World_Format& format, int row_padding,
               standalone::World_Pixels& into) {
    const Video_Info& info = clip.info();
    into.reshape(format, info.width, info.height, standalone::world_rowbytes(format, info.width, row_padding));
    if (format.bits == 8) return clip.next_rows(rows_format_of(format), into.bytes.data(), into.rowbytes);
    const bool narrow = info.bits <= 8;
    if (format.bits == 16 && !narrow) {
        if (!clip.next_rows(AV_PIX_FMT_RGBA64, into.bytes.data(), into.rowbytes)) return false;
    } else {
        const std::size_t values_per_row = static_cast<std::size_t>(info.width) * 4;
        const std::size_t scratch_rowbytes = values_per_row * (narrow ? 1 : 2);
        thread_local std::vector<std::uint8_t> scratch;
        scratch.resize(scratch_rowbytes * info.height);
        if (!clip.next_rows(narrow ? AV_PIX_FMT_RGBA : AV_PIX_FMT_RGBA64, scratch.data(), scratch_rowbytes))
            return false;
        const std::uint8_t* values = scratch.data();
        for_row_bands(info.height, [&](int first, int end) {
            for (int y = first; y < end; ++y) {
                const std::uint8_t* row = values + y * scratch_rowbytes;
                auto value = [&](std::size_t i) -> unsigned {
                    if (narrow) return row[i];
                    std::uint16_t wide;
                    std::memcpy(&wide, row + 2 * i, sizeof wide);
                    return wide;
                };
                for (std::size_t i = 0; i < values_per_row; ++i) {
                    if (format.bits == 16) {
                        const auto wide = static_cast<std::uint16_t>(value(i) * 257);
                        std::memcpy(into.row(y) + i * sizeof wide, &wide, sizeof wide);
                    } else {
                        const float unit = static_cast<float>(value(i)) / (narrow ? 255.0f : 65535.0f);
                        std::memcpy(into.row(y) + i * sizeof unit, &unit, sizeof unit);
                    }
                }
            }
        });
    }
    const File_Channels rgba = File_Channels::of(4, 3);
    for_row_bands(info.height, [&](int first, int end) { host_rows_from_file(into, rgba, first, end); });
    return true;
}

// Host rows of `pixels` through `conversion`, as straight RGBA floats.
void convert_host_rows(standalone::World_Pixels& pixels, const Colour_Conversion& conversion) {
    for_row_bands(pixels.height, [&](int first, int end) {
        map_host_rows(pixels, first, end,
                      [&](float* rgba, int width) { conversion.apply(rgba, static_cast<std::size_t>(width), 4); });
    });
}

// Decodes `clip` on to its frame `frame` into `into` (the frames before it dropped
// unconverted) and converts that one by `to_working`; false when the clip ends before.
bool decode_up_to(Video_Reader& clip, long frame, const standalone::World_Format& format, int row_padding,
                  const std::optional<Colour_Conversion>& to_working, standalone::World_Pixels& into) {
    bool decoded = false;
    for (; clip.frames_read() <= frame; decoded = true)
        if (!next_into(clip, format, row_padding, into)) return false;
    if (decoded && to_working) convert_host_rows(into, *to_working);
    return true;
}

}  // namespace

std::optional<Colour_Conversion> clip_to_working(const Video_Reader& clip, const Frame_Decoding& decoding) {
    if (decoding.working_space.empty()) return std::nullopt;
    const std::string own =
        decoding.input_space.empty() ? video_colour_space(clip.info().colour.transfer) : decoding.input_space;
    Colour_Conversion conversion(own, decoding.working_space);
    if (conversion.is_identity()) return std::nullopt;
    return conversion;
}

void refuse_short_mask_clip(const std::string& path, long frame, long frames) {
    throw Bad_Input("mask " + in_quotes(path) + ": has no frame " + std::to_string(frame) + ": it holds " +
                    std::to_string(frames) + " frames; allowed: a mask clip at least as long as the input");
}

Video_Frames_Reader::Video_Frames_Reader(Video_Reader& input, std::vector<long> frames, Mask mask,
                                         const standalone::World_Format& format, int row_padding,
                                         std::int64_t max_pixels, Frame_Decoding decoding)
    : input(input), frames(std::move(frames)), mask(std::move(mask)), format(format), row_padding(row_padding),
      max_pixels(max_pixels), decoding(std::move(decoding)), to_working(clip_to_working(input, this->decoding)) {
    if (this->mask.clip) mask_to_working = clip_to_working(*this->mask.clip, this->decoding);
}

void Video_Frames_Reader::read(std::size_t index, Frame_Layers& into) {
    const long frame = frames[index];
    if (!decode_up_to(input, frame, format, row_padding, to_working, *into.input))
        throw Bad_Input("input " + in_quotes(input.path()) + ": ends after frame " +
                        std::to_string(input.frames_read() - 1) + ", before frame " + std::to_string(frame));
    if (mask.input) {
        into.mask = into.input;
    } else if (!mask.still.empty()) {
        if (!still_mask) {
            auto still = std::make_shared<standalone::World_Pixels>();
            read_frame(mask.still, "mask", format, row_padding, *still, max_pixels, decoding);
            still_mask = std::move(still);
        }
        into.mask = still_mask;
    } else if (mask.clip) {
        if (!into.mask_buffer) into.mask_buffer = std::make_shared<standalone::World_Pixels>();
        if (!decode_up_to(*mask.clip, frame, format, row_padding, mask_to_working, *into.mask_buffer))
            refuse_short_mask_clip(mask.clip->path(), frame, mask.clip->frames_read());
        into.mask = into.mask_buffer;
    } else {
        into.mask.reset();
    }
}

Clip_Mask_Reader::Clip_Mask_Reader(Frame_Reader& images, std::unique_ptr<Video_Reader> mask,
                                   std::vector<long> mask_frames, const standalone::World_Format& format,
                                   int row_padding, const Frame_Decoding& decoding)
    : images(images), mask(std::move(mask)), mask_frames(std::move(mask_frames)), format(format),
      row_padding(row_padding), to_working(clip_to_working(*this->mask, decoding)) {}

void Clip_Mask_Reader::read(std::size_t index, Frame_Layers& into) {
    images.read(index, into);
    if (!into.mask_buffer) into.mask_buffer = std::make_shared<standalone::World_Pixels>();
    if (!decode_up_to(*mask, mask_frames[index], format, row_padding, to_working, *into.mask_buffer))
        refuse_short_mask_clip(mask->path(), mask_frames[index], mask->frames_read());
    into.mask = into.mask_buffer;
}

Video_Frames_Writer::Video_Frames_Writer(std::string output, Video_Encoding encoding, Video_Stream_Format format,
                                         std::string audio_source, std::function<std::string(std::size_t)> frame_name,
                                         Colour_Conversion to_clip)
    : output(std::move(output)), encoding(std::move(encoding)), format(std::move(format)),
      audio_source(std::move(audio_source)), frame_name(std::move(frame_name)), to_clip(std::move(to_clip)) {}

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
    if (!to_clip.is_identity()) convert_host_rows(pixels, to_clip);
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
