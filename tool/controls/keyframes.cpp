// Parsing a control's value or keyframe list, with frame numbers, seconds and timecodes.

#include "tool/controls/keyframes.h"

#include "tool/cli/tool_error.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <optional>

namespace qm::tool {

namespace {

// Turns the text of a control's value into an Animated_Value, either one constant or keyframes
// sorted by frame. parse_animated_value splits a list into items, parse_keyframe cuts each into
// value and time, and keyframe_frame resolves the time to a frame number at the given rate. The
// Animated_Value constructor then sorts the keys and refuses a repeated frame. The whole list
// travels down through the helpers so that list and time errors can quote all of what the user
// typed.
[[noreturn]] void reject_list(const Control_Info& control, std::string_view text, const std::string& why) {
    throw Bad_Input("control " + in_quotes(control.name) + ": keyframes " + in_quotes(text) + " " + why +
                    "; allowed: VALUE@WHEN,VALUE@WHEN,... with WHEN a whole frame number, seconds (2.5s) or a "
                    "timecode HH:MM:SS:FF, each VALUE " +
                    allowed_values(control) + " (in brackets when it holds commas)");
}

// Splits at the commas that are not inside brackets.
std::vector<std::string_view> split_items(const Control_Info& control, std::string_view text) {
    // The items are views into `text`, so they must not outlive it.
    std::vector<std::string_view> items;
    int depth = 0;
    size_t start = 0;
    for (size_t i = 0; i <= text.size(); ++i) {
        // A comma is imagined one place past the end, so the last item is pushed by the same
        // branch as the others. "[1,0,0]@1,[0,1,0]@5" gives "[1,0,0]@1" and "[0,1,0]@5". A
        // trailing comma yields an empty item, which parse_keyframe refuses for want of an '@'.
        char c = i < text.size() ? text[i] : ',';
        if (c == '[') ++depth;
        if (c == ']' && --depth < 0) reject_list(control, text, "has an unmatched ']'");
        if (c == ',' && depth == 0) {
            items.push_back(text.substr(start, i - start));
            start = i + 1;
        }
    }
    if (depth != 0) reject_list(control, text, "has an unmatched '['");
    return items;
}

// A whole number of digits only: no sign, so "-00" is no 0.
std::optional<long> parse_digits(std::string_view text) {
    // The digit test comes first because from_chars itself would accept a leading minus. A number
    // too large for long also comes back as nullopt.
    if (text.empty() || text.find_first_not_of("0123456789") != std::string_view::npos) return std::nullopt;
    long value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// The end check makes the whole text count: "2.5x" stops at the x and gives nullopt, not 2.5.
template <typename Number>
std::optional<Number> parse_number(std::string_view text) {
    Number value{};
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// The frame of a keyframe's WHEN, or a reason it has none.
long keyframe_frame(const Control_Info& control, std::string_view whole, const std::string& when, Frame_Rate rate) {
    // The rate stays fractional here: 30000 every 1001 is about 29.97, which seconds are
    // multiplied by, while timecodes use it rounded.
    const double frames_per_second = static_cast<double>(rate.frames) / static_cast<double>(rate.seconds);
    // Held as a double so that a huge number of seconds can be compared with max_frame_number
    // before the cast to long, which would be undefined for a value out of range.
    double frame = 0;
    if (!when.empty() && when.back() == 's') {
        std::optional<double> seconds = parse_number<double>(std::string_view(when).substr(0, when.size() - 1));
        // The test for a leading '-' catches "-0s", which parses as negative zero and so is not
        // below 0.
        if (!seconds || !std::isfinite(*seconds) || *seconds < 0 || when.front() == '-')
            reject_list(control, whole, "has a time " + in_quotes(when) + " that is not a number of seconds from 0");
        // Rounds to the nearest frame, halves upward: 2.5s at 25 frames per second is 62.5 and
        // becomes frame 63.
        frame = std::floor(*seconds * frames_per_second + 0.5);
    } else if (when.find(':') != std::string::npos) {
        // 30000/1001 rounds to 30, so 00:01:00:00 is frame 1800 there. The floor of 1 leaves at
        // least frame field 00 valid at very low rates.
        const long nominal = std::max(1L, std::lround(frames_per_second));
        long fields[4];
        size_t start = 0;
        for (int i = 0; i < 4; ++i) {
            // The last field takes everything to the end, so a fifth field leaves a colon in it
            // and parse_digits refuses it. With too few colons the search gives npos and the field
            // counts as missing.
            size_t colon = i < 3 ? when.find(':', start) : when.size();
            std::optional<long> field = colon == std::string::npos
                                            ? std::nullopt
                                            : parse_digits(std::string_view(when).substr(start, colon - start));
            const long limit = i == 0 ? 100000 : i == 3 ? nominal : 60;
            if (!field || *field < 0 || *field >= limit || (i == 3 && colon != when.size()))
                reject_list(control, whole,
                            "has a timecode " + in_quotes(when) +
                                " that is not HH:MM:SS:FF with minutes and seconds "
                                "below 60 and frames below " +
                                std::to_string(nominal));
            fields[i] = *field;
            start = colon + 1;
        }
        // At 25 frames per second 00:00:02:12 is 2 x 25 + 12, frame 62.
        frame = static_cast<double>(((fields[0] * 60 + fields[1]) * 60 + fields[2]) * nominal + fields[3]);
    } else {
        std::optional<long> number = parse_digits(when);
        if (!number || *number < 0)
            reject_list(control, whole, "has a frame " + in_quotes(when) + " that is not a whole number");
        frame = static_cast<double>(*number);
    }
    // One limit for all three ways of writing a time, checked after conversion to frames.
    if (frame > max_frame_number)
        reject_list(control, whole,
                    "has a keyframe at " + in_quotes(when) + ", after frame " + std::to_string(max_frame_number));
    return static_cast<long>(frame);
}

// Splits at the last '@', so an earlier one stays in the value. One outer pair of brackets is
// removed: "[1,0,0]@1" hands "1,0,0" to parse_control_value. The time is resolved first, so when
// both halves are bad the error is about the time.
Keyframe parse_keyframe(const Control_Info& control, std::string_view whole, std::string_view item, Frame_Rate rate) {
    size_t at = item.rfind('@');
    if (at == std::string_view::npos) reject_list(control, whole, "has an item without @WHEN");
    std::string value = trim(item.substr(0, at));
    std::string when = trim(item.substr(at + 1));
    if (value.size() >= 2 && value.front() == '[' && value.back() == ']') value = value.substr(1, value.size() - 2);
    const long frame = keyframe_frame(control, whole, when, rate);
    return {frame, parse_control_value(control, value)};
}

}  // namespace

Animated_Value::Animated_Value(Control_Value value) : constant(true), keys{{0, std::move(value)}} {}

// Sorting puts equal frames side by side, so comparing neighbours finds every duplicate. Frames
// are compared after conversion: at 25 frames per second, 12 and 0.48s are the same frame and are
// refused together.
Animated_Value::Animated_Value(const Control_Info& control, std::vector<Keyframe> keyframes)
    : constant(false), keys(std::move(keyframes)) {
    std::stable_sort(keys.begin(), keys.end(), [](const Keyframe& a, const Keyframe& b) { return a.frame < b.frame; });
    for (size_t i = 1; i < keys.size(); ++i)
        if (keys[i].frame == keys[i - 1].frame)
            throw Bad_Input("control \"" + control.name + "\": frame " + std::to_string(keys[i].frame) +
                            " has two keyframes; allowed: one keyframe per frame");
}

// A single '@' anywhere makes the text a keyframe list, so "5@0" is not a constant even though it
// has one key.
Animated_Value parse_animated_value(const Control_Info& control, std::string_view text, Frame_Rate rate) {
    if (text.find('@') == std::string_view::npos) return Animated_Value(parse_control_value(control, text));
    std::vector<Keyframe> keyframes;
    for (std::string_view item : split_items(control, text))
        keyframes.push_back(parse_keyframe(control, text, item, rate));
    return Animated_Value(control, std::move(keyframes));
}

}  // namespace qm::tool
