#pragma once

#include "tool/control.h"

#include <string_view>
#include <vector>

namespace qm::tool {

// Frame numbers run from 0 to this, so that host times (frame x frame duration)
// stay within the host's 32-bit time values.
constexpr long max_frame_number = 9'999'999;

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
// VALUE@FRAME,VALUE@FRAME,... where a value holding commas is put in brackets
// ([1,0,0]@1). Raises Bad_Input naming the control, the text and what is allowed.
Animated_Value parse_animated_value(const Control_Info& control, std::string_view text);

}  // namespace qm::tool
