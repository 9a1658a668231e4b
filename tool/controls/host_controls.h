// The registered controls listed, and the user's values handed to the host.
#pragma once

#include "standalone_host/standalone_host.h"
#include "tool/controls/control.h"
#include "tool/controls/keyframes.h"

#include <nlohmann/json_fwd.hpp>

#include <map>
#include <string>
#include <vector>

namespace qm::tool {

// The controls as the plug-in registered them, in slot order.
std::vector<Control_Info> controls_from_records(const std::vector<standalone::Parameter_Record>& records);

// The listing of `morvane controls --json`: one object per slot with slot, id,
// type, name, default and, where they apply, valid_min, valid_max, slider_min,
// slider_max (null for an unbounded end) and choices.
nlohmann::json controls_json(const std::vector<Control_Info>& controls);
// The same as a table for people.
std::string controls_table(const std::vector<Control_Info>& controls);

// The full-resolution size of the input layer, which points given as fractions of
// the layer are of.
struct Layer_Size {
    int width = 0, height = 0;
};
// Gives the host the values set by the user: constants hold at every time,
// keyframe k lands at host time k.frame x frame_duration.
void apply_control_values(standalone::Standalone_Host& host, const std::vector<Control_Info>& controls,
                          const std::map<int, Animated_Value>& values, A_long frame_duration, Layer_Size layer = {});

// A value as JSON, in a form a preset reads back as the same value.
nlohmann::json value_json(const Control_Value& value);

// The preset of the values in effect: every control that takes a value, by name,
// with its value from `values` (constant, or keyframes by frame) or its default.
nlohmann::json preset_json(const std::vector<Control_Info>& controls, const std::map<int, Animated_Value>& values);

// A point as JSON says it without doubt: {"fraction": [x, y]} of the layer, or
// {"pixels": [x, y]}.
nlohmann::json point_json(const Point_Value& point);

}  // namespace qm::tool
