/*
 * Turns the text given for a control into a value that is either constant or set by keyframes.
 * Text without an '@' is parsed as one value. Other text is split at its commas, each item is
 * parsed into a value and a frame, and the constructor then sorts the keyframes and refuses two on
 * one frame. Malformed lists raise Bad_Input, naming the control and what is allowed.
 */
#include "tool/keyframes.h"

#include "tool/tool_error.h"

#include <algorithm>
#include <charconv>

namespace qm::tool {

namespace {


// Takes the whole list, not just the bad item, so the message shows the text as it was given.
[[noreturn]] void reject_list(const Control_Info& control, std::string_view text, const std::string& why) {
    throw Bad_Input("control " + in_quotes(control.name) + ": keyframes " + in_quotes(text) + " " + why +
                    "; allowed: VALUE@FRAME,VALUE@FRAME,... with whole frame numbers, each VALUE " +
                    allowed_values(control) + " (in brackets when it holds commas)");
}

// Splits at the commas that are not inside brackets.
std::vector<std::string_view> split_items(const Control_Info& control, std::string_view text) {
    std::vector<std::string_view> items;
    int depth = 0;
    size_t start = 0;
    // Runs one step past the end, where a made-up comma closes the last item. "1@0,[2,3]@10" gives
    // "1@0" and "[2,3]@10". A trailing comma gives an empty item, which parse_keyframe rejects for
    // lacking an '@'. The items are views into `text`, which must outlive them.
    for (size_t i = 0; i <= text.size(); ++i) {
        char c = i < text.size() ? text[i] : ',';
        if (c == '[') ++depth;
        if (c == ']' && --depth < 0) reject_list(control, text, "has an unmatched ']'");
        if (c == ',' && depth == 0) {
            items.push_back(text.substr(start, i - start));
            start = i + 1;
        }
    }
    // An open bracket also hides the closing comma, so the last item would be missing from the
    // list.
    if (depth != 0) reject_list(control, text, "has an unmatched '['");
    return items;
}

Keyframe parse_keyframe(const Control_Info& control, std::string_view whole, std::string_view item) {
    // The last '@' is the one that counts, so an earlier one stays part of the value.
    size_t at = item.rfind('@');
    if (at == std::string_view::npos) reject_list(control, whole, "has an item without @FRAME");
    std::string value = trim(item.substr(0, at));
    std::string frame_text = trim(item.substr(at + 1));
    // Removes one outer pair of brackets, whose only use was to shield commas: "[2,3]" is parsed
    // as "2,3".
    if (value.size() >= 2 && value.front() == '[' && value.back() == ']') value = value.substr(1, value.size() - 2);
    long frame = 0;
    // Parsing must use up the whole text: "12.5" stops at the point and is refused.
    auto [end, error] = std::from_chars(frame_text.data(), frame_text.data() + frame_text.size(), frame);
    if (frame_text.empty() || error != std::errc() || end != frame_text.data() + frame_text.size())
        reject_list(control, whole, "has a frame " + in_quotes(frame_text) + " that is not a whole number");
    // A negative number parses as whole, so it gets this message about the range instead.
    if (frame < 0 || frame > max_frame_number)
        reject_list(control, whole, "has a frame " + in_quotes(frame_text) + " outside 0 to " +
                                        std::to_string(max_frame_number));
    return {frame, parse_control_value(control, value)};
}

}  // namespace

// The single key sits at frame 0 as a mere place to hold the value; `constant` tells it from a
// real keyframe.
Animated_Value::Animated_Value(Control_Value value) : constant(true), keys{{0, std::move(value)}} {}

Animated_Value::Animated_Value(const Control_Info& control, std::vector<Keyframe> keyframes)
    : constant(false), keys(std::move(keyframes)) {
    // Keyframes may be given in any order. Sorting also brings equal frames side by side, so
    // comparing neighbours finds every duplicate.
    std::stable_sort(keys.begin(), keys.end(), [](const Keyframe& a, const Keyframe& b) { return a.frame < b.frame; });
    for (size_t i = 1; i < keys.size(); ++i)
        if (keys[i].frame == keys[i - 1].frame)
            throw Bad_Input("control \"" + control.name + "\": frame " + std::to_string(keys[i].frame) +
                            " has two keyframes; allowed: one keyframe per frame");
}

Animated_Value parse_animated_value(const Control_Info& control, std::string_view text) {
    // Brackets are not removed on this path; the text reaches parse_control_value as given.
    if (text.find('@') == std::string_view::npos) return Animated_Value(parse_control_value(control, text));
    std::vector<Keyframe> keyframes;
    for (std::string_view item : split_items(control, text)) keyframes.push_back(parse_keyframe(control, text, item));
    return Animated_Value(control, std::move(keyframes));
}

}  // namespace qm::tool
