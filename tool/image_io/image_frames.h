#pragma once

// Frames that are image files: a still or a numbered sequence, read and written
// with OpenImageIO, the outputs staged beside their targets.

#include "tool/files/sequence.h"
#include "tool/image_io/image_io.h"
#include "tool/pipeline/frame_pipeline.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace qm::tool {

// Reads each frame's input and mask in the host's world layout; any frames at once.
// A mask that is one file for every frame is read once; a mask that is the frame's
// input is the input's pixels.
class Image_Files_Reader : public Frame_Reader {
public:
    Image_Files_Reader(const std::vector<Frame_Job>& frames, const standalone::World_Format& format, int row_padding,
                       std::int64_t max_pixels, Frame_Decoding decoding = {});
    bool in_order() const override { return false; }
    void read(std::size_t index, Frame_Layers& into) override;

private:
    const std::vector<Frame_Job>& frames;
    standalone::World_Format format;
    int row_padding;
    std::int64_t max_pixels;  // of an input or mask
    Frame_Decoding decoding;  // turned upright, into the working space
    bool one_mask;            // one file serves every frame
    std::mutex mask_once;
    std::shared_ptr<const standalone::World_Pixels> shared_mask;
};

// Writes each frame to a temporary file beside its output, any frames at once,
// and renames each into place as soon as it and every frame before it are written:
// the frames in place are always whole and the first ones of the render, so a run
// that stops part way keeps them. Dropped unfinished, it removes the rest.
class Image_Files_Writer : public Frame_Writer {
public:
    Image_Files_Writer(const std::vector<Frame_Job>& frames, std::string compression, Frame_Encoding encoding = {});
    bool in_order() const override { return false; }
    void write(std::size_t index, standalone::World_Pixels& pixels) override;
    void finish() override;
    std::string keep_after_failure(bool interrupted) override;

private:
    const std::vector<Frame_Job>& frames;
    std::string compression;
    Frame_Encoding encoding;
    std::mutex placing;
    std::vector<std::unique_ptr<Staged_File>> staged;  // one per frame written and not yet in place
    std::size_t in_place = 0;                          // the frames before this one are
};

}  // namespace qm::tool
