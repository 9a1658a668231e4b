// The listings of the registered controls, and the user's values set in the host.

#include "tool/controls/host_controls.h"

#include <nlohmann/json.hpp>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <sstream>

namespace qm::tool {

namespace {

using standalone::Parameter_Record;

// The shortest decimal of a single-precision value: 0.1f lists as 0.1.
double widen(float value) {
    // Converting 0.1f straight to double gives 0.10000000149011612. Writing the float in its
    // shortest form, "0.1", and reading that back as a double gives 0.1. The buffer is ample for
    // any shortest float.
    char buffer[32];
    auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
    // Starts from the plain conversion, which remains the answer if from_chars cannot read the
    // text.
    double result = value;
    std::from_chars(buffer, end, result);
    return result;
}

// The low 16 bits of a 16.16 number are the fraction, so 98304 / 65536.0 is 1.5. The divisor is a
// double to keep that fraction; an integer one would drop it.
double fixed_to_double(PF_Fixed value) { return value / 65536.0; }

Control_Info control_from_record(const Parameter_Record& record) {
    const PF_ParamDef& def = record.def;
    Control_Info control;
    control.slot = record.slot;
    control.id = def.uu.id;
    control.name = record.name;
    // Each settable kind fills in kind, type and whatever defaults or limits it has. Fields a case
    // does not touch keep their initial values, so a layer has no default_value.
    switch (def.param_type) {
        case PF_Param_LAYER:
            control.kind = Control_Kind::layer;
            control.type = "layer";
            break;
        case PF_Param_FLOAT_SLIDER:
            control.kind = Control_Kind::float_slider;
            control.type = "float slider";
            control.default_value = widen(def.u.fs_d.dephault);
            control.valid_min = widen(def.u.fs_d.valid_min);
            control.valid_max = widen(def.u.fs_d.valid_max);
            control.slider_min = widen(def.u.fs_d.slider_min);
            control.slider_max = widen(def.u.fs_d.slider_max);
            break;
        case PF_Param_ANGLE:
            control.kind = Control_Kind::angle;
            control.type = "angle";
            control.default_value = fixed_to_double(def.u.ad.dephault);
            break;
        case PF_Param_CHECKBOX:
            control.kind = Control_Kind::checkbox;
            control.type = "checkbox";
            // The comparison yields a bool, so the variant holds its bool alternative, which the
            // visitors treat as a checkbox.
            control.default_value = def.u.bd.dephault != 0;
            break;
        case PF_Param_COLOR:
            control.kind = Control_Kind::color;
            control.type = "color";
            control.default_value = Color_Value{def.u.cd.dephault.red / 255.0, def.u.cd.dephault.green / 255.0,
                                                def.u.cd.dephault.blue / 255.0};
            break;
        case PF_Param_POINT:
            control.kind = Control_Kind::point;
            control.type = "point";
            // Registered as 16.16 percentages of the layer.
            control.default_value = Point_Value{fixed_to_double(def.u.td.x_dephault) / 100,
                                                fixed_to_double(def.u.td.y_dephault) / 100, true};
            break;
        case PF_Param_POPUP:
            control.kind = Control_Kind::popup;
            control.type = "popup";
            control.choices = record.choices;
            // The host counts popup entries from 1 and Choice_Value from 0, so a registered
            // default of 1 becomes index 0. set_value adds the 1 back.
            control.default_value = Choice_Value{def.u.pd.dephault - 1};
            break;
        // From here on kind stays Control_Kind::other. These controls appear in the listings under
        // their type text, but parse_control_value refuses them and preset_json leaves them out.
        case PF_Param_SLIDER: control.type = "slider"; break;
        case PF_Param_FIX_SLIDER: control.type = "fixed slider"; break;
        case PF_Param_GROUP_START: control.type = "group start"; break;
        case PF_Param_GROUP_END: control.type = "group end"; break;
        case PF_Param_BUTTON: control.type = "button"; break;
        default: control.type = "type " + std::to_string(def.param_type); break;
    }
    return control;
}

// JSON has no infinity, so an unbounded end is written as null.
nlohmann::json bound(double value) { return std::isfinite(value) ? nlohmann::json(value) : nlohmann::json(nullptr); }

nlohmann::json default_json(const Control_Info& control) {
    // Controls without a registered default, such as layers, list null here.
    if (!control.default_value) return nullptr;
    return value_json(*control.default_value);
}

std::string default_text(const Control_Info& control) {
    if (!control.default_value) return control.kind == Control_Kind::layer ? "none" : "";
    // Points and colours are printed differently from format_control_value: a point gets the words
    // "of the layer" and a colour becomes hex. parse_control_value accepts both forms, so a listed
    // default can be given back as a value.
    if (auto point = std::get_if<Point_Value>(&*control.default_value))
        return format_number(point->x * 100) + "%," + format_number(point->y * 100) + "% of the layer";
    if (auto color = std::get_if<Color_Value>(&*control.default_value)) {
        // Exactly enough for '#', six digits and the terminating zero, given components from 0 to
        // 1.
        char hex[8];
        // The components were made by dividing a byte by 255. Rounding recovers the byte even if
        // the product falls just below it, where a plain cast would give one less.
        std::snprintf(hex, sizeof hex, "#%02x%02x%02x", static_cast<int>(std::lround(color->r * 255)),
                      static_cast<int>(std::lround(color->g * 255)), static_cast<int>(std::lround(color->b * 255)));
        return hex;
    }
    return format_control_value(control, *control.default_value);
}

std::string range_text(double low, double high) {
    auto end = [](double v) { return std::isinf(v) ? std::string(v < 0 ? "-inf" : "inf") : format_number(v); };
    return end(low) + " to " + end(high);
}

void set_value(standalone::Standalone_Host& host, const Control_Info& control, const Control_Value& value,
               std::optional<A_long> time, Layer_Size layer) {
    // std::visit picks the overload by the type held in the value, and each overload makes one
    // host call for the control's slot. An empty time is passed on as it is and marks a value that
    // is not animated.
    struct Setter {
        standalone::Standalone_Host& host;
        const Control_Info& control;
        std::optional<A_long> time;
        Layer_Size layer;
        void operator()(double v) const {
            // Float sliders and angles both arrive as double, so only the control's kind tells
            // which host call is right.
            if (control.kind == Control_Kind::angle) host.set_angle(control.slot, v, time);
            else host.set_float(control.slot, v, time);
        }
        void operator()(bool v) const { host.set_checkbox(control.slot, v, time); }
        // Back to the host's counting from 1: index 0 is sent as 1.
        void operator()(Choice_Value v) const { host.set_popup(control.slot, v.index + 1, time); }
        // A fraction is scaled by the layer size, so x = 0.5 on a layer 1920 wide is sent as 960.
        // Pixel values go through unchanged, and layer plays no part in them.
        void operator()(Point_Value v) const {
            // As the host turns a default of the layer into pixels, so the two agree.
            if (v.of_layer) host.set_point(control.slot, v.x * layer.width, v.y * layer.height, time);
            else host.set_point(control.slot, v.x, v.y, time);
        }
        void operator()(Color_Value v) const { host.set_color(control.slot, v.r, v.g, v.b, time); }
    };
    std::visit(Setter{host, control, time, layer}, value);
}

}  // namespace

std::vector<Control_Info> controls_from_records(const std::vector<Parameter_Record>& records) {
    std::vector<Control_Info> controls;
    // Every record yields one entry in the same order, including the kinds that cannot be set.
    for (const Parameter_Record& record : records) controls.push_back(control_from_record(record));
    return controls;
}

nlohmann::json controls_json(const std::vector<Control_Info>& controls) {
    nlohmann::json list = nlohmann::json::array();
    for (const Control_Info& control : controls) {
        // A braced list of pairs that each start with a string becomes a JSON object, not an array
        // of arrays.
        nlohmann::json entry = {{"slot", control.slot},
                                {"id", control.id},
                                {"type", control.type},
                                {"name", control.name},
                                {"default", default_json(control)}};
        // Limits are added for float sliders only; for the other kinds these fields are just their
        // initial zeros and would look like a real range.
        if (control.kind == Control_Kind::float_slider) {
            entry["valid_min"] = bound(control.valid_min);
            entry["valid_max"] = bound(control.valid_max);
            entry["slider_min"] = bound(control.slider_min);
            entry["slider_max"] = bound(control.slider_max);
        }
        if (control.kind == Control_Kind::popup) entry["choices"] = control.choices;
        list.push_back(std::move(entry));
    }
    return list;
}

std::string controls_table(const std::vector<Control_Info>& controls) {
    std::ostringstream table;
    char line[512];
    std::snprintf(line, sizeof line, "%-4s %-4s %-12s %-28s %s\n", "slot", "id", "type", "name", "default");
    table << line;
    for (const Control_Info& control : controls) {
        // The row has no line break yet, because a slider's ranges or a popup's entries may follow
        // on the same line. Those go straight to the stream and are not bound by the size of the
        // buffer.
        std::snprintf(line, sizeof line, "%-4d %-4d %-12s %-28s %s", control.slot, control.id, control.type.c_str(),
                      ("\"" + control.name + "\"").c_str(), default_text(control).c_str());
        table << line;
        if (control.kind == Control_Kind::float_slider)
            table << "; valid " << range_text(control.valid_min, control.valid_max) << ", slider "
                  << range_text(control.slider_min, control.slider_max);
        if (control.kind == Control_Kind::popup) table << "; " << allowed_values(control);
        table << "\n";
    }
    return table.str();
}

nlohmann::json value_json(const Control_Value& value) {
    struct To_Json {
        nlohmann::json operator()(double v) const { return v; }
        nlohmann::json operator()(bool v) const { return v; }
        // A popup value is written as its 0-based position, not as the entry's name.
        nlohmann::json operator()(Choice_Value v) const { return v.index; }
        nlohmann::json operator()(Point_Value v) const { return point_json(v); }
        // Three plain numbers in braces make a JSON array, which read_preset turns back into the
        // "r,g,b" text form.
        nlohmann::json operator()(Color_Value v) const { return {v.r, v.g, v.b}; }
    };
    return std::visit(To_Json{}, value);
}

nlohmann::json preset_json(const std::vector<Control_Info>& controls, const std::map<int, Animated_Value>& values) {
    nlohmann::json preset = nlohmann::json::object();
    for (const Control_Info& control : controls) {
        // Layers have no value that a preset could hold, and parse_control_value would refuse
        // either of these kinds when the preset is read.
        if (control.kind == Control_Kind::other || control.kind == Control_Kind::layer) continue;
        const auto set = values.find(control.slot);
        if (set == values.end()) {
            // Controls the user did not set are written with their registered default, so the
            // preset states a value for them too. Without a default the control is left out.
            if (control.default_value) preset[control.name] = value_json(*control.default_value);
        } else if (set->second.is_constant()) {
            // A constant is written as a bare value with no frame. Taking front() requires it to
            // hold at least one keyframe.
            preset[control.name] = value_json(set->second.keyframes().front().value);
        } else {
            nlohmann::json keys = nlohmann::json::array();
            // Each key becomes an object with "frame" and "value", the form value_text expects
            // when it reads an animated control from a preset.
            for (const Keyframe& key : set->second.keyframes())
                keys.push_back({{"frame", key.frame}, {"value", value_json(key.value)}});
            preset[control.name] = std::move(keys);
        }
    }
    return preset;
}

nlohmann::json point_json(const Point_Value& point) {
    // Naming the unit keeps small values clear: a bare [0.5, 0.5] could be pixels or fractions,
    // and read_preset refuses it for that reason. The result is an object with one key, such as
    // {"fraction": [0.5, 0.5]}, as point_text requires.
    return {{point.of_layer ? "fraction" : "pixels", {point.x, point.y}}};
}

void apply_control_values(standalone::Standalone_Host& host, const std::vector<Control_Info>& controls,
                          const std::map<int, Animated_Value>& values, A_long frame_duration, Layer_Size layer) {
    for (const Control_Info& control : controls) {
        auto found = values.find(control.slot);
        // A control with no setting is skipped, so no host call is made for it.
        if (found == values.end()) continue;
        const Animated_Value& animated = found->second;
        for (const Keyframe& key : animated.keyframes()) {
            std::optional<A_long> time;
            // Keyframes are stored by frame number and the host takes times, so frame 12 with a
            // frame_duration of 1001 is set at 12012. A constant value keeps the time empty.
            if (!animated.is_constant()) time = static_cast<A_long>(key.frame) * frame_duration;
            set_value(host, control, key.value, time, layer);
        }
    }
}

}  // namespace qm::tool
