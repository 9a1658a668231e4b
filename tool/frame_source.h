#pragma once

#include "standalone_host/standalone_host.h"
#include "tool/sequence.h"
#include "tool/video_reader.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace qm::tool {

// One input frame of a render: its number (what keyframes and output patterns
// count) and its picture.
struct Source_Frame {
    long frame = 0;
    standalone::Image image;
};

// The input frames of a render in order, at the render depth: from image files or
// decoded from a clip. Raises Bad_Input for a frame that cannot be read.
class Frame_Source {
public:
    virtual ~Frame_Source() = default;
    // The frames to come in all, as far as known beforehand; 0: unknown.
    virtual long frame_count() const = 0;
    virtual std::optional<Source_Frame> next(int bits) = 0;
};

// The files of planned frames, read one after the other.
class Image_Files_Source : public Frame_Source {
public:
    explicit Image_Files_Source(std::vector<Frame_Job> frames) : frames(std::move(frames)) {}
    long frame_count() const override { return static_cast<long>(frames.size()); }
    std::optional<Source_Frame> next(int bits) override;

private:
    std::vector<Frame_Job> frames;
    size_t at = 0;
};

// A clip's frames, numbered from 0; with a range, only those frames of it.
class Video_Source : public Frame_Source {
public:
    Video_Source(std::unique_ptr<Video_Reader> reader, std::optional<Frame_Range> range);
    long frame_count() const override;
    std::optional<Source_Frame> next(int bits) override;
    const Video_Reader& reader() const { return *video; }

private:
    std::unique_ptr<Video_Reader> video;
    std::optional<Frame_Range> range;
};

// The mask of each frame: none, the input itself, one still for all frames, the
// files of a mask sequence, or a clip read in step with the input.
class Mask_Source {
public:
    enum class Kind { none, input, still, files, video };
    // `mask` as the user gave it; `frames` the planned frames of an image input (for
    // a mask pattern), empty for a clip.
    Mask_Source(const std::string& mask, const std::string& input, const std::vector<Frame_Job>& frames);

    Kind kind() const { return what; }
    // Opens what the mask reads (the clip, so its length is checked before the
    // render); `input_frames` is the input's count when known exactly, else 0.
    void open(long input_frames);
    // The mask of input frame `frame`; a mask clip gives its frame `clip_frame` (the
    // input clip's own frame number, or the place in the render of an image input).
    // Raises Bad_Input when the mask clip ends before it.
    std::optional<standalone::Image> mask_for(const Source_Frame& frame, long clip_frame, int bits);

private:
    Kind what = Kind::none;
    std::string path;
    std::vector<Frame_Job> frames;
    size_t files_at = 0;
    std::optional<standalone::Image> still;
    std::unique_ptr<Video_Reader> video;
};

}  // namespace qm::tool
