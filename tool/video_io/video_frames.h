#pragma once

// Frames that are a clip's: decoded in order from a video stream into the host's
// world layout, and encoded in order into one clip, staged beside its target.

#include "tool/color/color_management.h"
#include "tool/files/staged_file.h"
#include "tool/image_io/image_io.h"
#include "tool/pipeline/frame_pipeline.h"
#include "tool/video_io/video_reader.h"
#include "tool/video_io/video_writer.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace qm::tool {

// Raises Bad_Input for a mask clip of `frames` frames, which has no frame `frame`.
[[noreturn]] void refuse_short_mask_clip(const std::string& path, long frame, long frames);

// The conversion of `clip`'s frames into the working space of `decoding`: from
// its input space, else the space its transfer tag names. None without a working
// space, or when the two are one.
std::optional<Colour_Conversion> clip_to_working(const Video_Reader& clip, const Frame_Decoding& decoding);

// A clip's frames one after another: `frames` are the clip's frames the pipeline's
// indexes stand for, rising (frames between them are decoded and dropped). The
// mask is a clip read in step, one still for every frame, or the input itself.
// `decoding` converts the frames, and a mask clip or still, as image files are.
class Video_Frames_Reader : public Frame_Reader {
public:
    struct Mask {
        std::unique_ptr<Video_Reader> clip;  // read in step
        std::string still;                   // read once
        bool input = false;                  // the frame itself
    };
    Video_Frames_Reader(Video_Reader& input, std::vector<long> frames, Mask mask,
                        const standalone::World_Format& format, int row_padding, std::int64_t max_pixels,
                        Frame_Decoding decoding);
    bool in_order() const override { return true; }
    void read(std::size_t index, Frame_Layers& into) override;

private:
    Video_Reader& input;
    std::vector<long> frames;
    Mask mask;
    standalone::World_Format format;
    int row_padding;
    std::int64_t max_pixels;  // of the still mask
    Frame_Decoding decoding;  // of the still mask
    std::optional<Colour_Conversion> to_working, mask_to_working;
    std::shared_ptr<const standalone::World_Pixels> still_mask;
};

// Image frames with a mask clip read in step: the input (and nothing else) from
// the image reader, the mask from the clip, frame i of the render getting the
// clip's frame `mask_frames[i]` (rising), converted by `decoding` as the images are.
class Clip_Mask_Reader : public Frame_Reader {
public:
    Clip_Mask_Reader(Frame_Reader& images, std::unique_ptr<Video_Reader> mask, std::vector<long> mask_frames,
                     const standalone::World_Format& format, int row_padding, const Frame_Decoding& decoding);
    bool in_order() const override { return true; }
    void read(std::size_t index, Frame_Layers& into) override;

private:
    Frame_Reader& images;
    std::unique_ptr<Video_Reader> mask;
    std::vector<long> mask_frames;
    standalone::World_Format format;
    int row_padding;
    std::optional<Colour_Conversion> to_working;
};

// Encodes every frame into one clip; the writer opens with the first frame, whose
// size the clip takes: a later frame of another size raises Bad_Input, naming it by
// `frame_name` (of its index). `finish` drains the encoder and puts the clip in place.
// An interrupted clip leaves the output as it was: the frames encoded so far become
// a whole clip of their own beside it, "<name>.partial.<extension>". `to_clip`
// converts each frame from the working space into the clip's before encoding.
class Video_Frames_Writer : public Frame_Writer {
public:
    Video_Frames_Writer(std::string output, Video_Encoding encoding, Video_Stream_Format format,
                        std::string audio_source, std::function<std::string(std::size_t)> frame_name,
                        Colour_Conversion to_clip);
    bool in_order() const override { return true; }
    // Another encoding, before the first frame is written.
    void set_encoding(Video_Encoding chosen) { encoding = std::move(chosen); }
    void write(std::size_t index, standalone::World_Pixels& pixels) override;
    void finish() override;
    std::string keep_after_failure(bool interrupted) override;

    // Where an interrupted clip `output` keeps its frames.
    static std::string partial_path(const std::string& output);

private:
    std::string output;
    Video_Encoding encoding;
    Video_Stream_Format format;
    std::string audio_source;
    std::function<std::string(std::size_t)> frame_name;
    Colour_Conversion to_clip;
    std::unique_ptr<Staged_File> staged;
    std::unique_ptr<Video_Writer> writer;
    long frames_written = 0;
};

}  // namespace qm::tool
