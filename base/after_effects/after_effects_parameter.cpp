// The host bindings of the parameter kinds: registering, reading, changing.

#include "base/after_effects/after_effects_parameter.h"

#include <algorithm>

#include "AE_EffectCB.h"
#include "AE_EffectSuites.h"
#include "base/after_effects/after_effects_host.h"
#include "base/after_effects/helper/ae_helper.h"
#include "base/after_effects/helper/ae_suite.h"
#include "util/assert.h"
#include "util/log_system.h"
#include "util/singleton.h"

namespace qm {

namespace {

// Line numbers of the reports raised here. They are part of what the log shows
// and stay fixed whatever the layout of this file, so that log readers and
// support notes keep matching them.
namespace report_line {
constexpr int set_enabled = 23;
constexpr int add_to_host = 49;
constexpr int checkout = 82;
constexpr int commit_change = 96;
constexpr int float_color = 147;
constexpr int float_color_at = 174;
constexpr int int_slider_min = 250;
constexpr int int_slider_max = 257;
constexpr int int_set = 264;
constexpr int float_set_valid_range = 311;
constexpr int angle_slider_min = 354;
constexpr int angle_slider_max = 361;
constexpr int angle_set = 368;
constexpr int angle_set_slider_range = 374;
constexpr int checkbox_set = 402;
constexpr int point_set = 501;
}  // namespace report_line

// An operation this binding does not offer.
[[noreturn]] void incomplete(int line) {
    report_assert_failure("ASSERT_INCOMPLETE", "found something that needs implementation", QM_SOURCE_FILE, line);
}

void check(PF_Err err, const char* message, int line) {
    if (err != PF_Err_NONE) throw Exception_After_Effects(message, err, QM_SOURCE_FILE, line);
}

// 16.16 fixed point.
constexpr double fixed_one = 65536.0;

// A colour component in 0..1 as a byte, truncated; values outside the range
// (and NaN) are held to it, since the conversion of an out-of-range double to a
// byte is undefined.
A_u_char to_byte(double component) {
    const double scaled = component * 255.0;
    if (!(scaled > 0.0)) return 0;
    if (scaled >= 255.0) return 255;
    return static_cast<A_u_char>(scaled);
}

// A 64-bit number narrowed to the host's 32 bits, held to the range instead of wrapping.
A_long to_long(std::int64_t value) {
    return static_cast<A_long>(std::clamp<std::int64_t>(value, INT32_MIN, INT32_MAX));
}

}  // namespace

// ---------------------------------------------------------------------------
// Parameter_AE

PF_InData* Parameter_AE::in_data() const { return host->current_in_data(); }

PF_ParamDef* Parameter_AE::command_param(int index) const {
    // The smart-render commands carry no params array; a change there has nowhere to go.
    ASSERT_MSG(host->current_params() != nullptr, "this command carries no parameters: " << host->current_command());
    return host->current_params()[index];
}

void Parameter_AE::add_to_host() {
    const Parameter_Description& description = get_description();
    PF_ParamDef def{};
    if (!description.animatable || description.standard_control_only) def.flags |= PF_ParamFlag_CANNOT_TIME_VARY;
    if (description.supervised) def.flags |= PF_ParamFlag_SUPERVISE;
    if (description.start_collapsed) def.flags |= PF_ParamFlag_COLLAPSE_TWIRLY;
    if (description.standard_control_only) def.ui_flags |= PF_PUI_STD_CONTROL_ONLY;
    if (!description.enabled) def.ui_flags |= PF_PUI_DISABLED;
    if (!description.visible) def.ui_flags |= PF_PUI_INVISIBLE | PF_PUI_NO_ECW_UI;
    check(add_definition(def), pf_api_error_message, report_line::add_to_host);
}

void Parameter_AE::set_enabled(bool enabled) {
    // A binding without a host slot (a layer with id 0) has no control to enable,
    // and its index addresses no record of the command.
    if (host_index < 1) return;
    Suite<PF_ParamUtilsSuite1> suite(in_data()->pica_basicP, kPFParamUtilsSuite, kPFParamUtilsSuiteVersion1);
    PF_ParamDef* param = command_param(host_index);
    if (enabled) {
        param->ui_flags &= ~PF_PUI_DISABLED;
    } else {
        param->ui_flags |= PF_PUI_DISABLED;
    }
    // Premiere Pro only takes the flags from the params array, except for layers.
    if (host_is_premiere(in_data()) && param->param_type != PF_Param_LAYER) return;
    check(suite->PF_UpdateParamUI(in_data()->effect_ref, host_index, param), pf_api_error_message,
          report_line::set_enabled);
}

void Parameter_AE::commit_change(int index) {
    Suite<PF_ParamUtilsSuite1> suite(in_data()->pica_basicP, kPFParamUtilsSuite, kPFParamUtilsSuiteVersion1);
    PF_ParamDef* param = command_param(index);
    if (get_description().standard_control_only) {
        check(suite->PF_UpdateParamUI(in_data()->effect_ref, index, param), pf_api_error_message,
              report_line::commit_change);
    } else {
        param->uu.change_flags |= PF_ChangeFlag_CHANGED_VALUE;
    }
}

std::shared_ptr<PF_ParamDef> Parameter_AE::get_ae_param(int index, int time) const {
    PF_InData* data = in_data();
    // Standard controls cannot vary over time: the command's own record is the value.
    if (host->current_params() && time < 0 && get_description().standard_control_only) {
        return std::shared_ptr<PF_ParamDef>(host->current_params()[index], [](PF_ParamDef*) {});
    }

    return checkout_record(index, time < 0 ? data->current_time : time);
}

std::shared_ptr<PF_ParamDef> Parameter_AE::checkout_record(int index, A_long what_time) const {
    PF_InData* data = in_data();
    auto def = std::make_unique<PF_ParamDef>();
    const PF_Err err =
        data->inter.checkout_param(data->effect_ref, index, what_time, data->time_step, data->time_scale, def.get());
    check(err, "PF_CHECKOUT_PARAM() failed", report_line::checkout);

    // Should the control block fail to allocate, shared_ptr runs the release at once.
    return std::shared_ptr<PF_ParamDef>(def.release(), [data](PF_ParamDef* record) {
        const PF_Err checkin = data->inter.checkin_param(data->effect_ref, record);
        delete record;
        if (checkin == PF_Err_NONE) return;
        try {
            write_log_entry(Log_System::Warning, log_warning_banner,
                            "PF_CHECKIN_PARAM() failed in AE_Param destructor. Error code: ", checkin, "\n");
        } catch (...) {
            // A release runs while an owner is destroyed; nothing may leave it.
        }
    });
}

// A frame before the layer's start is a negative host time, which get_ae_param would
// read as the command's time; the record is checked out at that time instead.
std::shared_ptr<PF_ParamDef> Parameter_AE::record_at(int index, double time) const {
    return checkout_record(index, host_time(in_data(), time));
}

void Parameter_AE::copy_name(PF_ParamDef& def, const std::string& text) const {
    const std::string cut = text.substr(0, PF_MAX_EFFECT_PARAM_NAME_LEN);
    PF_InData* const in_data = this->in_data();  // the name PF_STRCPY uses
    PF_STRCPY(def.name, cut.c_str());
}

PF_Err Parameter_AE::add_param(PF_ParamDef& def) const { return PF_ADD_PARAM(in_data(), -1, &def); }

// ---------------------------------------------------------------------------
// Groups

PF_Err Group_Parameter_AE::add_definition(PF_ParamDef& def) {
    def.param_type = PF_Param_GROUP_START;
    copy_name(def, get_description().name);
    def.uu.id = to_long(get_description().id);
    return add_param(def);
}

PF_Err Group_End_Parameter_AE::add_definition(PF_ParamDef& def) {
    def.param_type = PF_Param_GROUP_END;
    def.uu.id = to_long(get_description().id);
    return add_param(def);
}

// ---------------------------------------------------------------------------
// Colour

PF_Err Rgba_Parameter_AE::add_definition(PF_ParamDef& def) {
    const Rgba_Parameter_Description& description = get_description();
    def.param_type = PF_Param_COLOR;
    copy_name(def, description.name);
    def.uu.id = to_long(description.id);
    def.u.cd.value.red = to_byte(description.default_color.r);
    def.u.cd.value.green = to_byte(description.default_color.g);
    def.u.cd.value.blue = to_byte(description.default_color.b);
    def.u.cd.value.alpha = 255;
    def.u.cd.dephault = def.u.cd.value;
    const PF_Err err = add_param(def);
    if (err != PF_Err_NONE || !description.has_alpha_control()) return err;

    // The opacity slider reuses the record, flags included. Its default is always
    // opaque, whatever the description's alpha.
    def.param_type = PF_Param_FLOAT_SLIDER;
    copy_name(def, description.name + " (alpha)");
    def.u = PF_ParamDefUnion{};
    def.u.fs_d.value = 1.0;
    def.u.fs_d.valid_min = 0.0f;
    def.u.fs_d.valid_max = 1.0f;
    def.u.fs_d.slider_min = 0.0f;
    def.u.fs_d.slider_max = 1.0f;
    def.u.fs_d.dephault = 1.0f;
    def.u.fs_d.precision = 3;
    def.u.fs_d.display_flags = 0;
    def.u.fs_d.curve_tolerance = 0.05f;
    def.uu.id = to_long(description.alpha_id);
    return add_param(def);
}

void Rgba_Parameter_AE::read_color(const PF_ParamDef& record, bool ask_float, int failure_line, double& r, double& g,
                                   double& b) const {
    r = record.u.cd.value.red / 255.0;
    g = record.u.cd.value.green / 255.0;
    b = record.u.cd.value.blue / 255.0;
    if (!ask_float) return;
    // The float colour is a refinement: without it the 8-bit colour stands, and
    // the failure has already left its warning in the log.
    try {
        Suite<PF_ColorParamSuite1> suite(in_data()->pica_basicP, kPFColorParamSuite, kPFColorParamSuiteVersion1);
        PF_PixelFloat color{};
        check(suite->PF_GetFloatingPointColorFromColorDef(in_data()->effect_ref, &record, &color), pf_api_error_message,
              failure_line);
        r = color.red;
        g = color.green;
        b = color.blue;
    } catch (const Exception_Runtime&) {
    }
}

void Rgba_Parameter_AE::get(double& r, double& g, double& b) const {
    const auto record = current_record();
    read_color(*record, !get_description().standard_control_only, report_line::float_color, r, g, b);
}

void Rgba_Parameter_AE::get_at(double time, double& r, double& g, double& b) const {
    const auto record = record_at(host_index, time);
    read_color(*record, true, report_line::float_color_at, r, g, b);
}

void Rgba_Parameter_AE::get(float& r, float& g, float& b) const {
    double dr, dg, db;
    get(dr, dg, db);
    r = static_cast<float>(dr);
    g = static_cast<float>(dg);
    b = static_cast<float>(db);
}

void Rgba_Parameter_AE::get_at(double time, float& r, float& g, float& b) const {
    double dr, dg, db;
    get_at(time, dr, dg, db);
    r = static_cast<float>(dr);
    g = static_cast<float>(dg);
    b = static_cast<float>(db);
}

double Rgba_Parameter_AE::read_alpha(const std::shared_ptr<PF_ParamDef>& record) const { return record->u.fs_d.value; }

// Without an opacity control the colour is opaque: the next slot belongs to
// another parameter and must not be read as this colour's opacity.
double Rgba_Parameter_AE::alpha() const {
    if (!get_description().has_alpha_control()) return 1.0;
    return read_alpha(get_ae_param(alpha_host_index, -1));
}

double Rgba_Parameter_AE::alpha_at(double time) const {
    if (!get_description().has_alpha_control()) return 1.0;
    return read_alpha(record_at(alpha_host_index, time));
}

void Rgba_Parameter_AE::set(double r, double g, double b, double a) {
    PF_ParamDef* param = command_param(host_index);
    param->u.cd.value.red = to_byte(r);
    param->u.cd.value.green = to_byte(g);
    param->u.cd.value.blue = to_byte(b);
    commit_change();
    // The opacity lives in a slot of its own, which the host only takes over when
    // that slot is committed too.
    if (get_description().has_alpha_control()) {
        command_param(alpha_host_index)->u.fs_d.value = a;
        commit_change(alpha_host_index);
    }
}

// ---------------------------------------------------------------------------
// Integer slider

PF_Err Int_Parameter_AE::add_definition(PF_ParamDef& def) {
    const Int_Parameter_Description& description = get_description();
    def.param_type = PF_Param_SLIDER;
    copy_name(def, description.name);
    def.uu.id = to_long(description.id);
    def.u.sd.value = to_long(description.default_value);
    def.u.sd.dephault = def.u.sd.value;
    def.u.sd.valid_min = to_long(description.valid_min);
    def.u.sd.valid_max = to_long(description.valid_max);
    def.u.sd.slider_min = to_long(description.slider_min);
    def.u.sd.slider_max = to_long(description.slider_max);
    return add_param(def);
}

std::int64_t Int_Parameter_AE::get() const { return current_record()->u.sd.value; }
std::int64_t Int_Parameter_AE::get_at(double time) const { return record_at(host_index, time)->u.sd.value; }
std::int64_t Int_Parameter_AE::slider_min() const { incomplete(report_line::int_slider_min); }
std::int64_t Int_Parameter_AE::slider_max() const { incomplete(report_line::int_slider_max); }
void Int_Parameter_AE::set(std::int64_t) { incomplete(report_line::int_set); }

// ---------------------------------------------------------------------------
// Float slider

PF_Err Float_Parameter_AE::add_definition(PF_ParamDef& def) {
    const Float_Parameter_Description& description = get_description();
    def.param_type = PF_Param_FLOAT_SLIDER;
    copy_name(def, description.name);
    def.uu.id = to_long(description.id);
    // The host keeps ranges and default in single precision; the unbounded
    // default range becomes minus and plus infinity there.
    def.u.fs_d.dephault = static_cast<PF_FpShort>(description.default_value);
    def.u.fs_d.value = def.u.fs_d.dephault;
    def.u.fs_d.valid_min = static_cast<PF_FpShort>(description.valid_min);
    def.u.fs_d.valid_max = static_cast<PF_FpShort>(description.valid_max);
    def.u.fs_d.slider_min = static_cast<PF_FpShort>(description.slider_min);
    def.u.fs_d.slider_max = static_cast<PF_FpShort>(description.slider_max);
    def.u.fs_d.precision = static_cast<A_short>(description.precision);
    def.u.fs_d.display_flags = 0;
    if (description.display_as_pixels) def.u.fs_d.display_flags |= PF_ValueDisplayFlag_PIXEL;
    if (description.display_as_percent) def.u.fs_d.display_flags |= PF_ValueDisplayFlag_PERCENT;
    def.u.fs_d.curve_tolerance = 0.05f;
    return add_param(def);
}

double Float_Parameter_AE::get() const { return current_record()->u.fs_d.value; }
double Float_Parameter_AE::get_at(double time) const { return record_at(host_index, time)->u.fs_d.value; }
double Float_Parameter_AE::slider_min() const { return command_param(host_index)->u.fs_d.slider_min; }
double Float_Parameter_AE::slider_max() const { return command_param(host_index)->u.fs_d.slider_max; }

void Float_Parameter_AE::set(double value) {
    command_param(host_index)->u.fs_d.value = value;
    commit_change();
}

void Float_Parameter_AE::set_valid_range(double, double) { incomplete(report_line::float_set_valid_range); }

void Float_Parameter_AE::set_slider_range(double min, double max) {
    PF_ParamDef* param = command_param(host_index);
    param->u.fs_d.slider_min = static_cast<PF_FpShort>(min);
    param->u.fs_d.slider_max = static_cast<PF_FpShort>(max);
    commit_change();
}

void Float_Parameter_AE::set_precision(int precision) {
    command_param(host_index)->u.fs_d.precision = static_cast<A_short>(precision);
    commit_change();
}

// ---------------------------------------------------------------------------
// Angle

PF_Err Angle_Parameter_AE::add_definition(PF_ParamDef& def) {
    const Angle_Parameter_Description& description = get_description();
    def.param_type = PF_Param_ANGLE;
    copy_name(def, description.name);
    def.uu.id = to_long(description.id);
    def.u.ad.value = static_cast<PF_Fixed>(description.default_value * fixed_one);
    def.u.ad.dephault = def.u.ad.value;
    return add_param(def);
}

double Angle_Parameter_AE::get() const { return current_record()->u.ad.value / fixed_one; }
double Angle_Parameter_AE::get_at(double time) const { return record_at(host_index, time)->u.ad.value / fixed_one; }
double Angle_Parameter_AE::slider_min() const { incomplete(report_line::angle_slider_min); }
double Angle_Parameter_AE::slider_max() const { incomplete(report_line::angle_slider_max); }
void Angle_Parameter_AE::set(double) { incomplete(report_line::angle_set); }
void Angle_Parameter_AE::set_slider_range(double, double) { incomplete(report_line::angle_set_slider_range); }

// ---------------------------------------------------------------------------
// Checkbox

PF_Err Checkbox_Parameter_AE::add_definition(PF_ParamDef& def) {
    const Checkbox_Parameter_Description& description = get_description();
    def.param_type = PF_Param_CHECKBOX;
    copy_name(def, description.name);
    def.uu.id = to_long(description.id);
    def.u.bd.value = description.default_value ? 1 : 0;
    def.u.bd.dephault = def.u.bd.value;
    def.u.bd.u.nameptr = "";
    return add_param(def);
}

bool Checkbox_Parameter_AE::get() const { return current_record()->u.bd.value != 0; }
bool Checkbox_Parameter_AE::get_at(double time) const { return record_at(host_index, time)->u.bd.value != 0; }
void Checkbox_Parameter_AE::set(bool) { incomplete(report_line::checkbox_set); }

// ---------------------------------------------------------------------------
// Button

PF_Err Button_Parameter_AE::add_definition(PF_ParamDef& def) {
    const Button_Parameter_Description& description = get_description();
    // A button is always a supervised standard control, whatever the description says.
    def = PF_ParamDef{};
    def.param_type = PF_Param_BUTTON;
    copy_name(def, description.identifier);
    def.uu.id = to_long(description.id);
    caption = description.name;
    def.u.button_d.u.namesptr = caption.c_str();
    def.flags = PF_ParamFlag_SUPERVISE | PF_ParamFlag_CANNOT_TIME_VARY;
    def.ui_flags = PF_PUI_STD_CONTROL_ONLY;
    return add_param(def);
}

// ---------------------------------------------------------------------------
// Popup

PF_Err Choice_Parameter_AE::add_definition(PF_ParamDef& def) {
    const Choice_Parameter_Description& description = get_description();
    def.param_type = PF_Param_POPUP;
    copy_name(def, description.name);
    def.uu.id = to_long(description.id);
    names.clear();
    for (std::size_t i = 0; i < description.choices.size(); ++i) {
        if (i > 0) names += "|";
        names += description.choices[i];
    }
    def.u.pd.u.namesptr = names.c_str();
    def.u.pd.num_choices = static_cast<A_short>(description.choices.size());
    def.u.pd.dephault = static_cast<A_short>(description.default_index + 1);
    def.u.pd.value = def.u.pd.dephault;
    return add_param(def);
}

std::int64_t Choice_Parameter_AE::get() const { return current_record()->u.pd.value - 1; }
std::int64_t Choice_Parameter_AE::get_at(double time) const { return record_at(host_index, time)->u.pd.value - 1; }

void Choice_Parameter_AE::set(std::int64_t index) {
    command_param(host_index)->u.pd.value = to_long(index + 1);
    commit_change();
}

// ---------------------------------------------------------------------------
// Point

PF_Err Point_2d_Parameter_AE::add_definition(PF_ParamDef& def) {
    const Point_2d_Parameter_Description& description = get_description();
    def.param_type = PF_Param_POINT;
    copy_name(def, description.name);
    def.uu.id = to_long(description.id);
    def.u.td.restrict_bounds = description.restrict_bounds ? 1 : 0;
    // Defaults are whole percentages of the layer size in 16.16 fixed point.
    const auto percent = [](double fraction) {
        return static_cast<PF_Fixed>(static_cast<std::uint32_t>(static_cast<A_long>(fraction * 100.0)) << 16);
    };
    def.u.td.x_dephault = percent(description.default_position.x);
    def.u.td.y_dephault = percent(description.default_position.y);
    def.u.td.x_value = def.u.td.x_dephault;
    def.u.td.y_value = def.u.td.y_dephault;
    return add_param(def);
}

namespace {
Vector_2<double> point_of(const PF_ParamDef& record) {
    return {record.u.td.x_value / fixed_one, record.u.td.y_value / fixed_one};
}
}  // namespace

Vector_2<double> Point_2d_Parameter_AE::get() const { return point_of(*current_record()); }
Vector_2<double> Point_2d_Parameter_AE::get_at(double time) const { return point_of(*record_at(host_index, time)); }
void Point_2d_Parameter_AE::set(Vector_2<double>) { incomplete(report_line::point_set); }

// ---------------------------------------------------------------------------
// Layer

PF_Err Layer_Parameter_AE::add_definition(PF_ParamDef& def) {
    const Layer_Parameter_Description& description = get_description();
    if (!registered()) return PF_Err_NONE;
    def.param_type = PF_Param_LAYER;
    copy_name(def, description.name);
    def.uu.id = to_long(description.id);
    def.u.ld.dephault = PF_LayerDefault_NONE;
    return add_param(def);
}

bool Layer_Parameter_AE::is_connected() const {
    if (!registered()) return false;
    PF_InData* data = in_data();
    // Newer After Effects marks the connection in the first pointer of the command's
    // layer record, which holds the host's reference of the layer; without a params
    // array (smart render) the check-out below answers the same question.
    if (host_is_after_effects(data) && api_version_at_least(data, 13, 9) && host->current_params()) {
        return host->current_params()[host_index]->u.ld.reserved0 != nullptr;
    }
    if (api_version_at_least(data, 12, 11)) return current_record()->u.ld.data != nullptr;
    return false;
}

}  // namespace qm
