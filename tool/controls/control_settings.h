// Control settings as the user gives them (--set, presets), resolved per control.
#pragma once

#include "tool/controls/control.h"
#include "tool/controls/keyframes.h"

#include <map>
#include <string>
#include <vector>

namespace qm::tool {

// One control value as the user wrote it, with where it came from for messages.
struct Control_Setting {
    std::string name;
    std::string text;
    std::string source;  // "--set" or "preset \"FILE\""
};

// Splits each NAME=VALUE argument of --set at its first '='.
std::vector<Control_Setting> parse_set_arguments(const std::vector<std::string>& arguments);

// Reads a preset: a JSON object keyed by control name. Values are numbers, true or
// false, strings in the --set forms, arrays of numbers (points and colours), or
// arrays of {"frame": F, "value": V} keyframes.
std::vector<Control_Setting> read_preset(const std::string& path);

// Resolves the settings against the registered controls, later settings winning
// over earlier ones, into the animated value of each slot that was set; keyframe
// times go to frames at `rate`.
std::map<int, Animated_Value> resolve_settings(const std::vector<Control_Info>& controls,
                                               const std::vector<Control_Setting>& settings, Frame_Rate rate = {});

}  // namespace qm::tool
