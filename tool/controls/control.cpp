// Parsing of control values given on the command line, by the kind of each control.

#include "tool/controls/control.h"

#include "tool/cli/tool_error.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>

namespace qm::tool {

namespace {

// Angles and point coordinates travel as signed 16.16 fixed point.
constexpr double fixed_limit = 32768.0;

// Puts the control's name, the rejected text and allowed_values into one Bad_Input message. Being
// [[noreturn]], it lets parse_checkbox and parse_choice end in a call to it without a return
// value.
[[noreturn]] void reject(const Control_Info& control, std::string_view text, const std::string& why) {
    throw Bad_Input("control " + in_quotes(control.name) + ": value " + in_quotes(text) + " " + why +
                    "; allowed: " + allowed_values(control));
}

// Keeps empty parts, so "1,,2" gives "1", "" and "2", and an empty text gives one empty part.
// Callers can therefore check the number of parts first and leave an empty one to fail as a
// number. Each part is trimmed, so "1, 2" works too.
std::vector<std::string> split_commas(std::string_view text) {
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        size_t comma = text.find(',', start);
        parts.push_back(trim(text.substr(start, comma == std::string_view::npos ? text.npos : comma - start)));
        if (comma == std::string_view::npos) return parts;
        start = comma + 1;
    }
}

// Takes both the whole value and the part to convert, so that the message quotes what the user
// typed and not just the failing component.
double number_or_reject(const Control_Info& control, std::string_view whole, std::string_view part) {
    std::optional<double> value = parse_number(part);
    if (!value) reject(control, whole, "is not a finite decimal number");
    return *value;
}

// Gives 0 to 15, or -1 for any other character. The caller has to test for -1 before combining
// digits.
int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

Color_Value parse_color(const Control_Info& control, std::string_view text) {
    if (!text.empty() && text[0] == '#') {
        // Fixing the length at 7 here is what keeps the indexing below in bounds: for i = 2 it
        // reads positions 5 and 6, the last two characters.
        if (text.size() != 7) reject(control, text, "is not of the form #rrggbb");
        double component[3];
        for (int i = 0; i < 3; ++i) {
            int high = hex_digit(text[1 + 2 * i]), low = hex_digit(text[2 + 2 * i]);
            if (high < 0 || low < 0) reject(control, text, "is not of the form #rrggbb");
            // Two digits make a byte, which is scaled to 0 to 1: "80" is 8 * 16 + 0 = 128, and 128
            // / 255 is about 0.502.
            component[i] = (high * 16 + low) / 255.0;
        }
        return {component[0], component[1], component[2]};
    }
    std::vector<std::string> parts = split_commas(text);
    if (parts.size() != 3) reject(control, text, "does not have three components");
    double component[3];
    for (int i = 0; i < 3; ++i) {
        component[i] = number_or_reject(control, text, parts[i]);
        // Both ends are allowed, so 0 and 1 pass. Nothing is clamped: 1.01 is an error.
        if (component[i] < 0 || component[i] > 1) reject(control, text, "has a component outside 0 to 1");
    }
    return {component[0], component[1], component[2]};
}

// "x,y" in pixels, or "x%,y%" (as `controls` prints a default, " of the layer"
// after it allowed) in percent of the layer's size.
Point_Value parse_point(const Control_Info& control, std::string_view text) {
    std::string_view numbers = text;
    // The suffix is matched exactly, including case and the leading space. It is cut from a
    // separate view, so messages still quote the full text.
    const std::string_view of_layer = " of the layer";
    if (numbers.size() > of_layer.size() && numbers.substr(numbers.size() - of_layer.size()) == of_layer)
        numbers.remove_suffix(of_layer.size());
    std::vector<std::string> parts = split_commas(numbers);
    if (parts.size() != 2) reject(control, text, "is not of the form x,y");
    // Counts the parts that end in '%', removing the sign so that the rest parses as a plain
    // number. A space before the sign does no harm, as parse_number trims again.
    int percentages = 0;
    for (std::string& part : parts)
        if (!part.empty() && part.back() == '%') {
            part.pop_back();
            ++percentages;
        }
    // One sign out of two, as in "50%,20", would leave the point with two different units, and
    // Point_Value has a single flag for both coordinates.
    if (percentages == 1) reject(control, text, "mixes a percentage and pixels");
    Point_Value point{number_or_reject(control, text, parts[0]), number_or_reject(control, text, parts[1])};
    // Percentages are stored as fractions: "50%,25%" becomes 0.5 and 0.25 with of_layer set. The
    // fixed-point limit below is for pixel coordinates only.
    if (percentages == 2) return {point.x / 100, point.y / 100, true};
    if (std::fabs(point.x) >= fixed_limit || std::fabs(point.y) >= fixed_limit)
        reject(control, text, "is out of range");
    return point;
}

bool parse_checkbox(const Control_Info& control, std::string_view text) {
    // lower_case also trims, so " ON " matches "on".
    std::string word = lower_case(text);
    if (word == "on" || word == "true" || word == "yes" || word == "1") return true;
    if (word == "off" || word == "false" || word == "no" || word == "0") return false;
    reject(control, text, "is not a checkbox state");
}

Choice_Value parse_choice(const Control_Info& control, std::string_view text) {
    std::string wanted = lower_case(text);
    // Entry names are compared before the text is tried as a number. If an entry is itself called
    // "2", the text "2" selects that entry and not position 2. When two names match, the first
    // wins.
    for (size_t i = 0; i < control.choices.size(); ++i)
        if (lower_case(control.choices[i]) == wanted) return {static_cast<int>(i)};
    int index = -1;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), index);
    // The number has to cover the whole text, so "1x" is no position and falls through to the last
    // message. A whole number outside the list, such as 3 with three entries, gets the more exact
    // message about positions.
    if (error == std::errc() && end == text.data() + text.size() && !text.empty()) {
        if (index >= 0 && static_cast<size_t>(index) < control.choices.size()) return {index};
        reject(control, text, "is not a position among the entries");
    }
    reject(control, text, "is not among the entries");
}

double parse_float(const Control_Info& control, std::string_view text) {
    double value = number_or_reject(control, text, text);
    // Checks the valid range, not the narrower or wider slider range, and accepts both ends. An
    // infinite bound lets every finite value through on its side.
    if (value < control.valid_min || value > control.valid_max) reject(control, text, "is outside the valid range");
    return value;
}

double parse_angle(const Control_Info& control, std::string_view text) {
    double value = number_or_reject(control, text, text);
    // The limit itself is excluded on both sides, so -32768 is refused as well as 32768, which
    // matches the wording in allowed_values.
    if (std::fabs(value) >= fixed_limit) reject(control, text, "is out of range");
    return value;
}

std::string range_text(double low, double high) {
    // Unbounded ends are written as words, so a slider with no upper limit reads "0 to inf".
    auto end = [](double v) { return std::isinf(v) ? std::string(v < 0 ? "-inf" : "inf") : format_number(v); };
    return end(low) + " to " + end(high);
}

}  // namespace

std::string trim(std::string_view text) {
    // std::isspace is undefined for negative values other than EOF, which a plain char can hold
    // for non-ASCII bytes, hence the cast.
    auto space = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
    while (!text.empty() && space(text.front())) text.remove_prefix(1);
    while (!text.empty() && space(text.back())) text.remove_suffix(1);
    return std::string(text);
}

std::string lower_case(std::string_view text) {
    // Trimming is part of the result, so comparisons made through this function ignore outer
    // spaces as well as case.
    std::string result(trim(text));
    std::transform(result.begin(), result.end(), result.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return result;
}

std::optional<double> parse_number(std::string_view text) {
    std::string number = trim(text);
    std::string_view digits = number;
    // std::from_chars accepts a leading minus but not a plus, so the plus is dropped by hand.
    if (!digits.empty() && digits[0] == '+') digits.remove_prefix(1);
    double value = 0;
    auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // Comparing end with the end of the text refuses trailing characters, as in "5px". The
    // isfinite test is needed because from_chars also reads "inf" and "nan"; a number too large
    // for a double comes back as an error.
    if (digits.empty() || error != std::errc() || end != digits.data() + digits.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

std::string format_number(double value) {
    char buffer[64];
    // Without a precision argument, std::to_chars writes the shortest text that round-trips and
    // ignores the locale. That needs far fewer than 64 characters, so the error code can be
    // ignored.
    auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
    (void)error;
    return std::string(buffer, end);
}

const Control_Info* find_control(const std::vector<Control_Info>& controls, std::string_view name) {
    std::string wanted = lower_case(name);
    // The first match is returned when names differ only in case or outer spaces. The pointer is
    // into the caller's vector and is valid only while that vector is unchanged.
    for (const Control_Info& control : controls)
        if (lower_case(control.name) == wanted) return &control;
    return nullptr;
}

Control_Value parse_control_value(const Control_Info& control, std::string_view raw) {
    std::string text = trim(raw);
    // The return type of each helper picks the alternative held by the Control_Value: double for
    // sliders and angles, bool for checkboxes and so on. The later visitors depend on that
    // pairing.
    switch (control.kind) {
        case Control_Kind::float_slider: return parse_float(control, text);
        case Control_Kind::angle: return parse_angle(control, text);
        case Control_Kind::checkbox: return parse_checkbox(control, text);
        case Control_Kind::color: return parse_color(control, text);
        case Control_Kind::point: return parse_point(control, text);
        case Control_Kind::popup: return parse_choice(control, text);
        case Control_Kind::layer:
            throw Bad_Input("control " + in_quotes(control.name) + " is a layer: connect it with --mask");
        case Control_Kind::other: break;
    }
    throw Bad_Input("control " + in_quotes(control.name) + " (" + control.type +
                    ") cannot be set from the command line");
}

std::string allowed_values(const Control_Info& control) {
    switch (control.kind) {
        case Control_Kind::float_slider:
            return "a decimal number from " + range_text(control.valid_min, control.valid_max);
        case Control_Kind::angle: return "an angle in degrees, a decimal number between -32768 and 32768";
        case Control_Kind::checkbox: return "on/off, true/false, yes/no or 1/0";
        case Control_Kind::color: return "r,g,b with components from 0 to 1, or #rrggbb";
        case Control_Kind::point:
            return "x,y in pixels of the full-resolution layer, each between -32768 and 32768, or x%,y% of its size";
        case Control_Kind::popup: {
            std::string entries;
            // Lists each entry with its 0-based position, "(0)", "(1)" and so on, the same numbers
            // that parse_choice accepts in place of a name.
            for (size_t i = 0; i < control.choices.size(); ++i)
                entries += (i ? ", " : "") + in_quotes(control.choices[i]) + " (" + std::to_string(i) + ")";
            return "one of " + entries;
        }
        case Control_Kind::layer: return "an image given with --mask";
        case Control_Kind::other: break;
    }
    return "nothing (the tool cannot set this control)";
}

std::string format_control_value(const Control_Info& control, const Control_Value& value) {
    struct Formatter {
        const Control_Info& control;
        std::string operator()(double v) const { return format_number(v); }
        std::string operator()(bool v) const { return v ? "on" : "off"; }
        std::string operator()(Choice_Value v) const {
            // An index outside the entries is printed as a number, which avoids reading past the
            // end of choices.
            return v.index >= 0 && static_cast<size_t>(v.index) < control.choices.size() ? control.choices[v.index]
                                                                                         : std::to_string(v.index);
        }
        std::string operator()(Point_Value v) const {
            // Undoes the division in parse_point: a stored 0.5 is printed as "50%".
            if (v.of_layer) return format_number(v.x * 100) + "%," + format_number(v.y * 100) + "%";
            return format_number(v.x) + "," + format_number(v.y);
        }
        std::string operator()(Color_Value v) const {
            return format_number(v.r) + "," + format_number(v.g) + "," + format_number(v.b);
        }
    };
    return std::visit(Formatter{control}, value);
}

}  // namespace qm::tool
