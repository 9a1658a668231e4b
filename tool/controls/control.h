// The controls the tool can set: kinds, values, and their parsing and printing.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace qm::tool {

// The kinds of control the tool can set. Anything else the plug-in registers is
// listed by `controls` but cannot be given a value.
enum class Control_Kind { layer, float_slider, angle, checkbox, color, point, popup, other };

struct Point_Value {
    double x = 0, y = 0;
    bool of_layer = false;  // x and y are fractions of the layer's full-resolution size, not pixels
    bool operator==(const Point_Value& o) const { return x == o.x && y == o.y && of_layer == o.of_layer; }
};

struct Color_Value {
    double r = 0, g = 0, b = 0;  // 0 to 1
    bool operator==(const Color_Value& o) const { return r == o.r && g == o.g && b == o.b; }
};

// 0-based position of a popup entry.
struct Choice_Value {
    int index = 0;
    bool operator==(const Choice_Value& o) const { return index == o.index; }
};

// double: float sliders (also the opacity of a colour) and angles in degrees.
// Points are in pixels of the full-resolution layer, or fractions of its size.
using Control_Value = std::variant<double, bool, Choice_Value, Point_Value, Color_Value>;

// A control as the plug-in registered it with the host.
struct Control_Info {
    int slot = 0;
    int id = 0;
    Control_Kind kind = Control_Kind::other;
    std::string type;  // the host parameter type in words, for listings
    std::string name;

    // Registered defaults. A point's default is a fraction of the layer's width and
    // height (the host turns it into pixels); a colour's is its 8-bit value / 255.
    std::optional<Control_Value> default_value;
    // Float sliders only; unbounded ends are infinite.
    double valid_min = 0, valid_max = 0, slider_min = 0, slider_max = 0;
    std::vector<std::string> choices;  // popups only
};

// Case-insensitive lookup by name; null when no control has that name.
const Control_Info* find_control(const std::vector<Control_Info>& controls, std::string_view name);

// Parses one value of `control` in its text form (see the tool's README). Raises
// Bad_Input naming the control, the value and what is allowed.
Control_Value parse_control_value(const Control_Info& control, std::string_view text);

// What a value of this control looks like, for messages and `controls`.
std::string allowed_values(const Control_Info& control);

// Text of a value in the form parse_control_value reads back.
std::string format_control_value(const Control_Info& control, const Control_Value& value);

// Helpers shared by the other parsers.
std::string trim(std::string_view text);
std::string lower_case(std::string_view text);
// A finite decimal number covering the whole text, or nothing.
std::optional<double> parse_number(std::string_view text);
// Shortest text that reads back as the same double.
std::string format_number(double value);

}  // namespace qm::tool
