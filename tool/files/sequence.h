// Numbered file sequences: name patterns, frame ranges and the files of each frame.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace qm::tool {

// A file name pattern with a frame number in it: "%04d" (or "%d") or a run of '#',
// whose length is the number of digits (at most 16); larger numbers take more
// digits. In the file name (the last part of the path) "%%" stands for a literal
// '%' and "%#" for a literal '#'.
class Frame_Pattern {
public:
    // Nothing when the file name holds no pattern. Raises Bad_Input, naming the path
    // by `role`, for a pattern of more than 16 digits.
    static std::optional<Frame_Pattern> parse(const std::string& path, const std::string& role = "file");

    std::string path_of(long frame) const;
    // The frames whose files exist, in order.
    std::vector<long> existing_frames() const;
    const std::string& text() const { return whole; }

private:
    std::string whole, folder, prefix, suffix;  // folder ends in '/' unless empty
    int digits = 1;
};

// The file a name without a pattern means: its escapes resolved.
std::string literal_path(const std::string& path);

struct Frame_Range {
    long first = 0, last = 0;
};

// "A-B" with 0 <= A <= B, or a single frame "N". Raises Bad_Input.
Frame_Range parse_frame_range(const std::string& text);

// The files of one render: every frame with its input, mask and output file.
struct Frame_Job {
    long frame = 0;
    std::string input, mask, output;  // mask empty without --mask
};

// Pairs input, output and mask: for a still, the one frame 0; for a sequence, the
// frames of `range`, or else every input frame that exists. An empty `output`
// means the frames go into one clip: they get no output names. Raises Bad_Input for a
// pattern in one name but not the other, a range given for a still, a sequence
// without frames, or a frame of the range whose input is missing.
std::vector<Frame_Job> plan_frames(const std::string& input, const std::string& output, const std::string& mask,
                                   const std::optional<std::string>& range);

}  // namespace qm::tool
