// Control settings from --set and presets, resolved against the plug-in's controls.

#include "tool/controls/control_settings.h"

#include "tool/cli/suggestion.h"
#include "tool/cli/tool_error.h"
#include "tool/files/input_checks.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <map>

namespace qm::tool {

namespace {

// Far more than a preset needs (keyframes of a colour nest four levels).
constexpr int max_preset_depth = 64;

[[noreturn]] void reject_preset(const std::string& path, const std::string& why) {
    throw Bad_Input("preset " + in_quotes(path) + ": " + why);
}

std::string number_text(const nlohmann::json& value) {
    if (value.is_number_integer()) return value.dump();
    return format_number(value.get<double>());
}

bool is_number_pair(const nlohmann::json& value) {
    return value.is_array() && value.size() == 2 && value[0].is_number() && value[1].is_number();
}

// A point as {"fraction": [x, y]} or {"pixels": [x, y]} in the text form of --set.
std::optional<std::string> point_text(const nlohmann::json& value) {
    if (!value.is_object() || value.size() != 1) return std::nullopt;
    const std::string unit = value.begin().key();
    const nlohmann::json& pair = value.begin().value();
    if (!is_number_pair(pair)) return std::nullopt;
    if (unit == "pixels") return number_text(pair[0]) + "," + number_text(pair[1]);
    if (unit == "fraction")
        return format_number(pair[0].get<double>() * 100) + "%," + format_number(pair[1].get<double>() * 100) + "%";
    return std::nullopt;
}

// A JSON value in the text form that --set takes; null when it has none.
std::optional<std::string> value_text(const nlohmann::json& value, bool allow_keyframes) {
    if (value.is_number()) return number_text(value);
    if (value.is_object()) return point_text(value);
    if (value.is_boolean()) return value.get<bool>() ? "true" : "false";
    if (value.is_string()) return value.get<std::string>();
    if (!value.is_array() || value.empty()) return std::nullopt;
    std::string text;
    if (value.front().is_object()) {
        if (!allow_keyframes) return std::nullopt;
        for (const nlohmann::json& key : value) {
            if (!key.is_object() || !key.contains("frame") || !key.contains("value") ||
                !key["frame"].is_number_integer())
                return std::nullopt;
            std::optional<std::string> inner = value_text(key["value"], false);
            if (!inner) return std::nullopt;
            text += (text.empty() ? "[" : ",[") + *inner + "]@" + key["frame"].dump();
        }
        return text;
    }
    for (const nlohmann::json& component : value) {
        if (!component.is_number()) return std::nullopt;
        text += (text.empty() ? "" : ",") + number_text(component);
    }
    return text;
}

// The deepest nesting of arrays and objects in a JSON text, outside its strings.
int nesting_depth(const std::string& text) {
    int depth = 0, deepest = 0;
    bool in_string = false, escaped = false;
    for (char c : text) {
        if (in_string) {
            if (escaped) escaped = false;
            else if (c == '\\') escaped = true;
            else if (c == '"') in_string = false;
        } else if (c == '"') {
            in_string = true;
        } else if (c == '[' || c == '{') {
            deepest = std::max(deepest, ++depth);
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return deepest;
}

// A bare [x, y] inside the layer's first pixel reads as pixels or as fractions of
// the layer (the form `controls --json` printed defaults in); [0, 0] is the same
// either way. Answers a value of `value` in that doubt, or null.
const nlohmann::json* doubtful_point(const nlohmann::json& value) {
    auto doubtful = [](const nlohmann::json& v) {
        if (!is_number_pair(v)) return false;
        const double x = v[0].get<double>(), y = v[1].get<double>();
        return x >= 0 && x <= 1 && y >= 0 && y <= 1 && (x != 0 || y != 0);
    };
    if (doubtful(value)) return &value;
    if (value.is_array())
        for (const nlohmann::json& key : value)
            if (key.is_object() && key.contains("value") && doubtful(key["value"])) return &key["value"];
    return nullptr;
}

std::string control_names(const std::vector<Control_Info>& controls) {
    std::string names;
    for (const Control_Info& control : controls)
        if (control.kind != Control_Kind::other) names += (names.empty() ? "" : ", ") + in_quotes(control.name);
    return names;
}

}  // namespace

std::vector<Control_Setting> parse_set_arguments(const std::vector<std::string>& arguments) {
    std::vector<Control_Setting> settings;
    for (const std::string& argument : arguments) {
        size_t equals = argument.find('=');
        if (equals == std::string::npos || trim(argument.substr(0, equals)).empty())
            throw Bad_Input("--set " + in_quotes(argument) + ": allowed: NAME=VALUE");
        settings.push_back({trim(argument.substr(0, equals)), argument.substr(equals + 1), "--set"});
    }
    return settings;
}

std::vector<Control_Setting> read_preset(const std::string& path) {
    require_regular_file(path, "preset");
    std::ifstream file(path, std::ios::binary);
    if (!file) reject_preset(path, "cannot be read");
    const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // Nesting is refused before parsing: a deep value would exhaust the stack of
    // everything that walks it afterwards. (The library's own parse callback could
    // refuse it as it reads, but costs time in the square of a long array's length.)
    if (nesting_depth(text) > max_preset_depth)
        reject_preset(path, "nests values deeper than " + std::to_string(max_preset_depth) +
                                " levels; allowed: an object of control values");
    nlohmann::json preset;
    try {
        preset = nlohmann::json::parse(text);
    } catch (const nlohmann::json::exception& error) {
        // The library's text says where: "[json.exception.parse_error.101] parse error at line 1, column 5: ...".
        std::string where = error.what();
        const size_t start = where.find("] ");
        reject_preset(path,
                      "is not valid JSON: " + excerpt(start == std::string::npos ? where : where.substr(start + 2)));
    }
    if (!preset.is_object()) reject_preset(path, "is not a JSON object keyed by control name");
    std::vector<Control_Setting> settings;
    std::map<std::string, std::string> seen;  // lower-case name -> name as written
    for (const auto& [name, value] : preset.items()) {
        auto [earlier, fresh] = seen.emplace(lower_case(name), name);
        if (!fresh)
            reject_preset(path, "control " + in_quotes(name) + " is given twice (also as " +
                                    in_quotes(earlier->second) + "); allowed: each control once");
        if (const nlohmann::json* point = doubtful_point(value)) {
            const std::string x = number_text((*point)[0]), y = number_text((*point)[1]);
            reject_preset(path, "control " + in_quotes(name) + ": point " + point->dump() + " reads as " + x + "," + y +
                                    " pixels or as " + format_number((*point)[0].get<double>() * 100) + "%," +
                                    format_number((*point)[1].get<double>() * 100) +
                                    "% of the layer; allowed: {\"pixels\": [" + x + ", " + y +
                                    "]} or {\"fraction\": [" + x + ", " + y + "]}");
        }
        std::optional<std::string> text = value_text(value, true);
        if (!text)
            reject_preset(path, "control " + in_quotes(name) + ": value " + excerpt(value.dump()) +
                                    " has no meaning; allowed: a number, true/false, a string, an array of numbers, "
                                    "{\"pixels\": [x, y]}, {\"fraction\": [x, y]} or an array of {\"frame\": F, "
                                    "\"value\": V}");
        settings.push_back({name, *text, "preset " + in_quotes(path)});
    }
    return settings;
}

std::map<int, Animated_Value> resolve_settings(const std::vector<Control_Info>& controls,
                                               const std::vector<Control_Setting>& settings, Frame_Rate rate) {
    std::map<int, Animated_Value> values;
    for (const Control_Setting& setting : settings) {
        const Control_Info* control = find_control(controls, setting.name);
        if (!control) {
            std::vector<std::string> names;
            for (const Control_Info& known : controls)
                if (known.kind != Control_Kind::other) names.push_back(known.name);
            const std::string suggestion = did_you_mean(setting.name, names);
            throw Bad_Input(setting.source + ": unknown control " + in_quotes(setting.name) +
                            (suggestion.empty() ? "; controls: " + control_names(controls) : suggestion));
        }
        try {
            values.insert_or_assign(control->slot, parse_animated_value(*control, setting.text, rate));
        } catch (const Bad_Input& error) {
            throw Bad_Input(setting.source + ": " + error.what());
        }
    }
    return values;
}

}  // namespace qm::tool
