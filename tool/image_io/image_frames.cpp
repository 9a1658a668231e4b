// Reading and writing the frames of a render that are image files.

#include "tool/image_io/image_frames.h"

#include "tool/cli/tool_error.h"
#include "tool/system/interruption.h"

namespace qm::tool {

// Holds `frames` by reference, so the caller's list must outlive the reader and keep its order.
// The mask choice is settled here once, before any concurrent `read`.
Image_Files_Reader::Image_Files_Reader(const std::vector<Frame_Job>& frames, const standalone::World_Format& format,
                                       int row_padding, std::int64_t max_pixels, Frame_Decoding decoding)
    : frames(frames), format(format), row_padding(row_padding), max_pixels(max_pixels), decoding(std::move(decoding)) {
    one_mask = !frames.empty() && !frames.front().mask.empty();
    // One frame whose mask is its own input turns sharing off for the whole run: with inputs a, b,
    // m and mask m throughout, the first two frames each read m for themselves.
    for (const Frame_Job& frame : frames)
        one_mask = one_mask && frame.mask == frames.front().mask && frame.mask != frame.input;
}

void Image_Files_Reader::read(std::size_t index, Frame_Layers& into) {
    const Frame_Job& frame = frames[index];
    read_frame(frame.input, "input", format, row_padding, *into.input, max_pixels, decoding);
    if (frame.mask.empty()) {
        into.mask.reset();
    } else if (frame.mask == frame.input) {
        into.mask = into.input;
    } else if (one_mask) {
        // The lock is held through the decode, so frames arriving together wait for one read. A
        // read that throws leaves `shared_mask` empty, and the next frame tries again.
        std::lock_guard<std::mutex> lock(mask_once);
        if (!shared_mask) {
            auto mask = std::make_shared<standalone::World_Pixels>();
            read_frame(frame.mask, "mask", format, row_padding, *mask, max_pixels, decoding);
            shared_mask = std::move(mask);
        }
        into.mask = shared_mask;
    } else {
        // Made once per `into` and refilled by later reads, which overwrite the previous frame's
        // mask.
        if (!into.mask_buffer) into.mask_buffer = std::make_shared<standalone::World_Pixels>();
        read_frame(frame.mask, "mask", format, row_padding, *into.mask_buffer, max_pixels, decoding);
        into.mask = into.mask_buffer;
    }
}

Image_Files_Writer::Image_Files_Writer(const std::vector<Frame_Job>& frames, std::string compression,
                                       Frame_Encoding encoding)
    : frames(frames), compression(std::move(compression)), encoding(std::move(encoding)), staged(frames.size()) {}

void Image_Files_Writer::write(std::size_t index, standalone::World_Pixels& pixels) {
    auto file = std::make_unique<Staged_File>(frames[index].output);
    write_frame(pixels, *file, frames[index].output, compression, encoding);
    check_interruption();  // a frame that cannot go in place is not worth syncing
    file->close_written();
    // Encoding runs outside the lock; only the placing is serial.
    std::lock_guard<std::mutex> lock(placing);
    staged[index] = std::move(file);
    // If frames 2, 0, 1 finish in that order, the calls place nothing, then 0, then 1 and 2. A
    // commit that throws leaves `in_place` at the failed frame.
    for (; in_place < staged.size() && staged[in_place]; ++in_place) {
        staged[in_place]->commit_now(check_interruption);
        staged[in_place].reset();
    }
}

void Image_Files_Writer::finish() {
    // Every frame is in place: an interruption from here on lets the run end as done.
    Staged_File::commit_all({}, check_interruption);
}

std::string Image_Files_Writer::keep_after_failure(bool) {
    std::lock_guard<std::mutex> lock(placing);
    // Also keeps `in_place - 1` below from wrapping around at zero.
    if (frames.size() < 2 || in_place == 0) return {};
    return std::to_string(in_place) + " of " + std::to_string(frames.size()) + " frames are done and in place, up to " +
           in_quotes(frames[in_place - 1].output) + " (--skip-existing renders the rest)";
}

}  // namespace qm::tool
