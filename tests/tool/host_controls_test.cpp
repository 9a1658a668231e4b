// The controls listed from the host's records, and user values given to the host.

#include "tool/controls/host_controls.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstring>
#include <limits>

namespace qm::tool {
namespace {

using standalone::Parameter_Record;

// The name goes both into the fixed-size array of the definition, where it has to fit with its
// terminator, and into the record itself. Fields not set here keep the record's initial values,
// and the listing relies on that: it expects a slider_min of 0, which no record sets.
Parameter_Record record(int slot, int id, PF_ParamType type, const char* name) {
    Parameter_Record r;
    r.slot = slot;
    r.def.uu.id = id;
    r.def.param_type = type;
    std::strcpy(r.def.name, name);
    r.name = name;
    return r;
}

// Records as the host keeps them after registration.
std::vector<Parameter_Record> registered() {
    std::vector<Parameter_Record> records;
    Parameter_Record point = record(1, 1, PF_Param_POINT, "origin");
    // A point's default is a percentage of the layer in 16.16 fixed point: 50 << 16 is 50%, listed
    // as the fraction 0.5.
    point.def.u.td.x_dephault = point.def.u.td.y_dephault = 50 << 16;
    records.push_back(point);
    Parameter_Record angle = record(2, 2, PF_Param_ANGLE, "Direction");
    // Degrees in 16.16 fixed point, so 90 * 65536 is listed as 90.0.
    angle.def.u.ad.dephault = 90 * 65536;
    records.push_back(angle);
    Parameter_Record size = record(3, 3, PF_Param_FLOAT_SLIDER, "Maximum Circle Size");
    size.def.u.fs_d.dephault = 20;
    // JSON has no infinity, so both open limits are listed as null, while the text table prints
    // them as -inf and inf.
    size.def.u.fs_d.valid_min = -std::numeric_limits<float>::infinity();
    size.def.u.fs_d.valid_max = std::numeric_limits<float>::infinity();
    size.def.u.fs_d.slider_max = 100;
    records.push_back(size);
    Parameter_Record thickness = record(4, 5, PF_Param_FLOAT_SLIDER, "Border thickness");
    // Widened to double, 0.1f is about 0.100000001, yet the listing is compared with exactly 0.1,
    // so the conversion has to get back to the short decimal.
    thickness.def.u.fs_d.dephault = 0.1f;
    thickness.def.u.fs_d.valid_max = thickness.def.u.fs_d.slider_max = 1;
    records.push_back(thickness);
    Parameter_Record colour = record(5, 19, PF_Param_COLOR, "outside color");
    // Alpha comes first in PF_Pixel and is not listed. Each colour channel becomes 127 / 255 =
    // 0.498..., or 7f in the table.
    colour.def.u.cd.dephault = PF_Pixel{255, 127, 127, 127};
    records.push_back(colour);
    Parameter_Record popup = record(6, 20, PF_Param_POPUP, "use for outside");
    // The host counts entries from 1, so 2 means "input image", which the listing gives as index
    // 1.
    popup.def.u.pd.dephault = 2;
    popup.choices = {"selected color", "input image"};
    records.push_back(popup);
    Parameter_Record checkbox = record(7, 8, PF_Param_CHECKBOX, "no warp on circles");
    records.push_back(checkbox);
    records.push_back(record(8, 23, PF_Param_LAYER, "mask layer"));
    return records;
}

TEST(HostControls, RegisteredRecordsBecomeTheJsonListing) {
    const std::vector<Control_Info> controls = controls_from_records(registered());
    const nlohmann::json listing = controls_json(controls);
    const nlohmann::json expected = nlohmann::json::parse(R"([
      {"slot": 1, "id": 1, "type": "point", "name": "origin", "default": {"fraction": [0.5, 0.5]}},
      {"slot": 2, "id": 2, "type": "angle", "name": "Direction", "default": 90.0},
      {"slot": 3, "id": 3, "type": "float slider", "name": "Maximum Circle Size", "default": 20.0,
       "valid_min": null, "valid_max": null, "slider_min": 0.0, "slider_max": 100.0},
      {"slot": 4, "id": 5, "type": "float slider", "name": "Border thickness", "default": 0.1,
       "valid_min": 0.0, "valid_max": 1.0, "slider_min": 0.0, "slider_max": 1.0},
      {"slot": 5, "id": 19, "type": "color", "name": "outside color",
       "default": [0.4980392156862745, 0.4980392156862745, 0.4980392156862745]},
      {"slot": 6, "id": 20, "type": "popup", "name": "use for outside", "default": 1,
       "choices": ["selected color", "input image"]},
      {"slot": 7, "id": 8, "type": "checkbox", "name": "no warp on circles", "default": false},
      {"slot": 8, "id": 23, "type": "layer", "name": "mask layer", "default": null}
    ])");
    EXPECT_EQ(listing, expected) << listing.dump(2);

    const std::string table = controls_table(controls);
    EXPECT_THAT(table, ::testing::HasSubstr("\"origin\""));
    EXPECT_THAT(table, ::testing::HasSubstr("50%,50% of the layer"));
    EXPECT_THAT(table, ::testing::HasSubstr("valid -inf to inf, slider 0 to 100"));
    EXPECT_THAT(table, ::testing::HasSubstr("#7f7f7f"));
}

TEST(HostControls, UserValuesReachTheHostAsConstantsAndKeyframes) {
    standalone::Standalone_Host host;
    // Registers the records through the low-level command interface, as a plug-in would.
    standalone::Command command = host.begin_command(PF_Cmd_PARAMS_SETUP);
    // The same records as in the listing test, but here they pass through the host's own
    // registration.
    std::vector<Parameter_Record> records = registered();
    for (Parameter_Record& r : records) {
        // add_param is handed only the definition, not the record's `choices`, so the entries have
        // to be in the definition as one string split by '|', along with their count.
        if (r.def.param_type == PF_Param_POPUP) {
            r.def.u.pd.u.namesptr = "selected color|input image";
            r.def.u.pd.num_choices = 2;
        }
        if (r.def.param_type == PF_Param_CHECKBOX) r.def.u.bd.u.nameptr = "";
        ASSERT_EQ(command.in_data->inter.add_param(command.in_data->effect_ref, -1, &r.def), PF_Err_NONE);
    }
    // The count includes the input layer at index 0, which is not registered: 8 controls make 9.
    command.out_data->num_params = static_cast<A_long>(records.size()) + 1;
    const std::vector<std::string> reports = host.end_command().reports;
    // The message is built only when the assertion fails, so front() is not called on an empty
    // list.
    ASSERT_TRUE(reports.empty()) << reports.front();

    // Read back from the host, so the values below are applied to what it registered.
    const std::vector<Control_Info> controls = controls_from_records(host.parameters());
    // Keyed by slot, not by id: 5 is the colour in slot 5 (id 19), not the slider whose id is 5.
    std::map<int, Animated_Value> values;
    // controls[1] is the angle in slot 2, as the list starts at slot 1. Its keys are given in
    // frames: 0 degrees at frame 0, 45 at frame 10.
    values.emplace(2, Animated_Value(controls[1], {{0, 0.0}, {10, 45.0}}));
    values.emplace(4, Animated_Value(Control_Value(0.25)));
    values.emplace(5, Animated_Value(Control_Value(Color_Value{1, 0, 0.5})));
    values.emplace(6, Animated_Value(Control_Value(Choice_Value{0})));
    values.emplace(7, Animated_Value(Control_Value(true)));
    values.emplace(1, Animated_Value(Control_Value(Point_Value{12, 34})));
    // Host time units per frame; the keys at frames 0 and 10 land at host times 0 and 1000.
    const A_long frame_duration = 100;
    apply_control_values(host, controls, values, frame_duration);

    // Frame 5 is halfway between the keys, at host time 500: 45 * 5 / 10 = 22.5.
    EXPECT_DOUBLE_EQ(host.value(2, 5 * frame_duration).v[0], 22.5);
    // Past the last key its value holds.
    EXPECT_DOUBLE_EQ(host.value(2, 20 * frame_duration).v[0], 45);
    // A constant reads the same at any time, here at 0 and at 1000.
    EXPECT_DOUBLE_EQ(host.value(4, 0).v[0], 0.25);
    EXPECT_DOUBLE_EQ(host.value(4, 1000).v[0], 0.25);
    EXPECT_EQ(host.value(5).v[2], 0.5);
    EXPECT_EQ(host.value(6).v[0], 1);  // the host counts popup entries from 1
    EXPECT_EQ(host.value(7).v[0], 1);
    EXPECT_EQ(host.value(1).v[0], 12);
    EXPECT_EQ(host.value(1).v[1], 34);
}

}  // namespace
}  // namespace qm::tool
