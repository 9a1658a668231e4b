// Sample controls of each kind for the tool's tests.
#pragma once

#include "tool/controls/control.h"

#include <limits>
#include <vector>

namespace qm::tool::test {

// A few controls of each kind, shaped like the ones the plug-in registers.
inline Control_Info control(int slot, int id, Control_Kind kind, const char* name,
                            std::optional<Control_Value> default_value) {
    Control_Info info;
    info.slot = slot;
    info.id = id;
    info.kind = kind;
    info.name = name;
    info.default_value = default_value;
    return info;
}

inline Control_Info slider(int slot, int id, const char* name, double default_value, double valid_min, double valid_max,
                           double slider_max) {
    Control_Info info = control(slot, id, Control_Kind::float_slider, name, default_value);
    info.valid_min = valid_min;
    info.valid_max = valid_max;
    info.slider_max = slider_max;
    return info;
}

// A few controls of each kind, shaped like the ones the plug-in registers.
inline std::vector<Control_Info> sample_controls() {
    const double inf = std::numeric_limits<double>::infinity();
    std::vector<Control_Info> controls = {
        control(1, 1, Control_Kind::point, "origin", Point_Value{0.5, 0.5}),
        control(2, 2, Control_Kind::angle, "Direction", 0.0),
        slider(3, 3, "Maximum Circle Size", 20, -inf, inf, 100),
        slider(4, 5, "Border thickness", 0.1, 0, 1, 1),
        control(5, 11, Control_Kind::color, "border color", Color_Value{1, 1, 1}),
        control(6, 12, Control_Kind::popup, "use for border", Choice_Value{0}),
        control(7, 8, Control_Kind::checkbox, "no warp on circles", false),
        control(8, 23, Control_Kind::layer, "mask layer", std::nullopt),
    };
    controls[5].choices = {"selected color", "input image", "middle point color"};
    return controls;
}

inline const Control_Info& control_named(const std::vector<Control_Info>& controls, const char* name) {
    return *find_control(controls, name);
}

}  // namespace qm::tool::test
