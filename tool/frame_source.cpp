/*
 * Supplies the pictures of a render one at a time, from planned image files or a decoded clip, and
 * finds the mask that goes with each. The sources only move forward and answer nullopt at the end.
 * Mask_Source settles its kind on construction; for a mask clip, open must come before the first
 * mask_for, since it creates the reader.
 */
#include "tool/frame_source.h"

#include "tool/ffmpeg_support.h"
#include "tool/image_io.h"
#include "tool/tool_error.h"

namespace qm::tool {

std::optional<Source_Frame> Image_Files_Source::next(int bits) {
    if (at == frames.size()) return std::nullopt;
    const Frame_Job& job = frames[at++];
    return Source_Frame{job.frame, read_image(job.input, bits, "input")};
}

Video_Source::Video_Source(std::unique_ptr<Video_Reader> reader, std::optional<Frame_Range> range)
    : video(std::move(reader)), range(range) {
    const long count = video->info().frame_count;
    // Frames count from 0, so a clip of 100 ends at 99 and a range up to 100 is refused here. An
    // inexact count is let through, and next raises the error when the clip runs out.
    if (range && video->info().frame_count_exact && range->last >= count)
        throw Bad_Input("--frames " + std::to_string(range->first) + "-" + std::to_string(range->last) + ": input " +
                        in_quotes(video->path()) + " has frames 0 to " + std::to_string(count - 1));
}

long Video_Source::frame_count() const {
    if (range) return range->last - range->first + 1;
    return video->info().frame_count;
}

std::optional<Source_Frame> Video_Source::next(int bits) {
    for (;;) {
        // The count before decoding is the number of the frame about to come. For a range 10-12,
        // frames 0 to 9 are decoded and dropped, and at 13 the loop ends without decoding.
        const long frame = video->frames_read();
        if (range && frame > range->last) return std::nullopt;
        std::optional<standalone::Image> image = video->next(bits);
        if (!image) {
            if (range && frame <= range->last)
                throw Bad_Input("--frames " + std::to_string(range->first) + "-" + std::to_string(range->last) +
                                ": input " + in_quotes(video->path()) + " ends after frame " +
                                std::to_string(frame - 1));
            return std::nullopt;
        }
        if (!range || frame >= range->first) return Source_Frame{frame, std::move(*image)};
    }
}

Mask_Source::Mask_Source(const std::string& mask, const std::string& input, const std::vector<Frame_Job>& frames)
    : path(mask), frames(frames) {
    // The order matters: a mask equal to the input is caught before the clip test, so a clip
    // masking itself is not opened again. A planned mask name that differs from the given one
    // marks a pattern.
    if (mask.empty()) what = Kind::none;
    else if (mask == input) what = Kind::input;
    else if (is_video_path(mask)) what = Kind::video;
    else if (!frames.empty() && frames.front().mask != mask) what = Kind::files;
    else what = Kind::still;
}

void Mask_Source::open(long input_frames) {
    if (what != Kind::video) return;
    video = std::make_unique<Video_Reader>(path, "mask");
    const Video_Info& info = video->info();
    if (input_frames > 0 && info.frame_count_exact && info.frame_count < input_frames)
        throw Bad_Input("mask " + in_quotes(path) + ": has no frame " + std::to_string(info.frame_count) +
                        " for the input's frame " + std::to_string(info.frame_count) + ": it holds " +
                        std::to_string(info.frame_count) + " frames; allowed: a mask clip at least as long as the input");
}

std::optional<standalone::Image> Mask_Source::mask_for(const Source_Frame& frame, long clip_frame, int bits) {
    switch (what) {
    case Kind::none: return std::nullopt;
    case Kind::input: return frame.image;
    case Kind::still:
        if (!still) still = read_image(path, bits, "mask");
        return still;
    case Kind::files:
        // The input's frames come in the planned order.
        while (files_at < frames.size() && frames[files_at].frame != frame.frame) ++files_at;
        if (files_at == frames.size()) return std::nullopt;
        return read_image(frames[files_at].mask, bits, "mask");
    case Kind::video:
        // With clip_frame 3 and 3 frames read, one decode makes the count 4 and that image is
        // returned; frames skipped on the way are decoded and dropped.
        while (video->frames_read() <= clip_frame) {
            std::optional<standalone::Image> image = video->next(bits);
            if (!image)
                throw Bad_Input("mask " + in_quotes(path) + ": has no frame " + std::to_string(clip_frame) +
                                " for the input's frame " + std::to_string(frame.frame) + ": it holds " +
                                std::to_string(video->frames_read()) +
                                " frames; allowed: a mask clip at least as long as the input");
            if (video->frames_read() > clip_frame) return image;
        }
        // The clip is already past clip_frame and is not rewound, so asking for the same frame
        // twice gives no mask the second time.
        return std::nullopt;
    }
    return std::nullopt;
}

}  // namespace qm::tool
