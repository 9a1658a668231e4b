// A control's value over frames, and the parsing of keyframe lists and their times.
#pragma once

#include "tool/controls/control.h"

#include <string_view>
#include <vector>

namespace qm::tool {

// Frame numbers run from 0 to this, so that host times (frame x frame duration)
// stay within the host's 32-bit time values.
constexpr long max_frame_number = 9'999'999;

// Frames per second as a fraction: `frames` every `seconds` (30000 every 1001).
struct Frame_Rate {
    long frames = 25;
    long seconds = 1;
};

struct Keyframe {
    long frame = 0;
    Control_Value value;
};

// A control's value over frames: a constant, or keyframes sorted by frame. The
// host interpolates between keyframes (numbers, points and colours linearly;
// checkboxes and popups hold) and holds the first and last outside them.
class Animated_Value {
public:
    explicit Animated_Value(Control_Value constant);
    // Keyframes in any order; raises Bad_Input on a frame given twice.
    Animated_Value(const Control_Info& control, std::vector<Keyframe> keyframes);

    bool is_constant() const { return constant; }
    // A constant is one keyframe at frame 0.
    const std::vector<Keyframe>& keyframes() const { return keys; }

private:
    bool constant;
    std::vector<Keyframe> keys;
};

// Parses a value of `control`: either one value, or a keyframe list
// VALUE@WHEN,VALUE@WHEN,... where a value holding commas is put in brackets
// ([1,0,0]@1). WHEN is a frame number (12), a time in seconds (2.5s) or a timecode
// HH:MM:SS:FF (00:00:02:12, frames counted at the rate rounded to whole frames);
// times go to the nearest frame at `rate`. Raises Bad_Input naming the control,
// the text and what is allowed.
Animated_Value parse_animated_value(const Control_Info& control, std::string_view text, Frame_Rate rate = {});

}  // namespace qm::tool
