// The host binding of the parameter model, against the strict standalone host:
// what the host receives when the effect registers its controls, what the
// bindings read back, and every host failure on the way.

#include <cmath>
#include <limits>

#include "base/after_effects/after_effects_parameter.h"
#include "base/after_effects/helper/ae_suite.h"
#include "effect/morvane_parameter.h"
#include "tests/ae_host/adapter_test.h"
#include "util/exception.h"

namespace qm::test {
namespace {

using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

// Stands in the float table for a bound the description leaves open. Infinity compares equal to
// itself, so plain EXPECT_EQ works on it.
constexpr float inf = std::numeric_limits<float>::infinity();

// Shared fixture for the binding tests. A test first registers controls, through register_effect()
// or an adapter of its own, then wraps reads and changes between open() and close(). The effect
// pointer stays null in tests that build their own controls, so they must not touch it.
class Parameter_Binding : public Adapter_Test {
protected:
    // The effect's own parameter set, registered with the host.
    void register_effect() {
        // The test keeps its own reference to the parameter set, so the objects it reads later are
        // the same ones that were bound to the host during setup.
        effect = std::make_shared<Morvane_Plugin_Parameter>();
        adapter = make_adapter(effect);
        setup_params(*adapter);
    }

    // Opens a command at the host's current time and points the adapter at it.
    void open(PF_Cmd cmd = PF_Cmd_UPDATE_PARAMS_UI) {
        // The command has to exist before the adapter can be attached to it. Host settings such as
        // current_time or api_version are therefore changed before open(), never between open()
        // and the reads they should affect.
        command = host.begin_command(cmd);
        attach(*adapter, command);
    }
    // Ends the command and hands back the strict host's complaints. An empty list is the normal
    // result; even the tests that provoke a host failure expect it, since an error must not leave
    // a record checked out.
    std::vector<std::string> close() { return host.end_command().reports; }

    // Members are destroyed in reverse order: the command goes first, then the adapter, then this
    // reference to the parameters.
    std::shared_ptr<Morvane_Plugin_Parameter> effect;
    std::unique_ptr<After_Effects_Host> adapter;
    standalone::Command command;
};

// ---------------------------------------------------------------------------
// Registration

struct Expected_Slot {
    // Position in the host's list, counted from 1. It follows the order of registration and is
    // independent of the id: slot 7 carries id 11, and id 7 sits in slot 16.
    int slot;
    A_long id;
    PF_ParamType type;
    const char* name;
};

// Checks the complete layout the host sees. A colour takes two neighbouring slots, the colour
// itself and a float slider for its opacity with an id of its own: "border color" is slot 7 with
// id 11, and its opacity is slot 8 with id 27. Inserting or moving a control shifts the slots
// after it, and the fixed slot numbers further down have to follow.
TEST_F(Parameter_Binding, TheHostReceivesTheEffectsTwentyOneSlotsInOrder) {
    register_effect();
    const std::vector<Expected_Slot> expected = {
        {1, 1, PF_Param_POINT, "origin"},
        {2, 2, PF_Param_ANGLE, "Direction"},
        {3, 3, PF_Param_FLOAT_SLIDER, "Maximum Circle Size"},
        {4, 4, PF_Param_FLOAT_SLIDER, "Minimum Circle Size"},
        {5, 5, PF_Param_FLOAT_SLIDER, "Border thickness"},
        {6, 6, PF_Param_FLOAT_SLIDER, "distance"},
        {7, 11, PF_Param_COLOR, "border color"},
        {8, 27, PF_Param_FLOAT_SLIDER, "border color (alpha)"},
        {9, 12, PF_Param_POPUP, "use for border"},
        {10, 15, PF_Param_COLOR, "inside color"},
        {11, 28, PF_Param_FLOAT_SLIDER, "inside color (alpha)"},
        {12, 16, PF_Param_POPUP, "use for inside"},
        {13, 19, PF_Param_COLOR, "outside color"},
        {14, 29, PF_Param_FLOAT_SLIDER, "outside color (alpha)"},
        {15, 20, PF_Param_POPUP, "use for outside"},
        {16, 7, PF_Param_FLOAT_SLIDER, "relative circle thickness"},
        {17, 8, PF_Param_CHECKBOX, "no warp on circles"},
        {18, 9, PF_Param_CHECKBOX, "blend with original"},
        {19, 23, PF_Param_LAYER, "mask layer"},
        {20, 24, PF_Param_CHECKBOX, "use alpha channel"},
        {21, 25, PF_Param_CHECKBOX, "invert_mask"},
    };
    const auto records = host.parameters();
    // This must be an ASSERT: the loop indexes records by the expected size and would run past the
    // end of a shorter list.
    ASSERT_EQ(records.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(expected[i].name);
        EXPECT_EQ(records[i].slot, expected[i].slot);
        EXPECT_EQ(records[i].def.uu.id, expected[i].id);
        EXPECT_EQ(records[i].def.param_type, expected[i].type);
        EXPECT_EQ(records[i].name, expected[i].name);
        // Every control keeps the default flags: animatable, folded, shown, enabled.
        EXPECT_EQ(records[i].def.flags, PF_ParamFlag_COLLAPSE_TWIRLY);
        EXPECT_EQ(records[i].def.ui_flags, 0);
    }

    // Turns a slot counted from 1 into an index counted from 0, so def(7) reads records[6].
    const auto def = [&](int slot) { return records[slot - 1].def; };
    // Point defaults are percentages of the layer in 16.16 fixed point: 50 << 16 is 3276800, the
    // middle of the layer.
    EXPECT_EQ(def(1).u.td.x_dephault, 50 << 16);
    EXPECT_EQ(def(1).u.td.y_dephault, 50 << 16);
    EXPECT_EQ(def(1).u.td.restrict_bounds, 0);
    EXPECT_EQ(def(2).u.ad.dephault, 0);

    // Floats: default, valid range (unbounded ones become infinities in single
    // precision), slider range, precision, curve tolerance.
    struct Float_Row {
        int slot;
        float dephault, valid_min, valid_max, slider_min, slider_max;
        int precision;
    };
    // Columns follow Float_Row: slot, default, valid range, slider range, precision. Slots 3, 4
    // and 6 accept values outside their 0 to 100 slider, while slots 5, 8 and 16 are limited to 0
    // to 1.
    for (const Float_Row& row : std::vector<Float_Row>{{3, 20, -inf, inf, 0, 100, 2},
                                                       {4, 0, -inf, inf, 0, 100, 2},
                                                       {5, 0.1f, 0, 1, 0, 1, 2},
                                                       {6, 0, -inf, inf, 0, 100, 2},
                                                       {8, 1, 0, 1, 0, 1, 3},
                                                       {16, 0, 0, 1, 0, 1, 2}}) {
        SCOPED_TRACE(row.slot);
        const PF_FloatSliderDef& fs = records[row.slot - 1].def.u.fs_d;
        EXPECT_EQ(fs.dephault, row.dephault);
        // The host's value field is a double while the default is a float. Border thickness thus
        // arrives as 0.1f widened, about 0.1000000015, and a comparison with the double 0.1 would
        // fail.
        EXPECT_EQ(fs.value, static_cast<double>(row.dephault));
        EXPECT_EQ(fs.valid_min, row.valid_min);
        EXPECT_EQ(fs.valid_max, row.valid_max);
        EXPECT_EQ(fs.slider_min, row.slider_min);
        EXPECT_EQ(fs.slider_max, row.slider_max);
        EXPECT_EQ(fs.precision, row.precision);
        EXPECT_EQ(fs.display_flags, 0);
        EXPECT_FLOAT_EQ(fs.curve_tolerance, 0.05f);
    }

    // Colours: 8-bit defaults truncated, opaque.
    EXPECT_EQ(def(7).u.cd.dephault.red, 255);
    EXPECT_EQ(def(7).u.cd.dephault.alpha, 255);
    EXPECT_EQ(def(10).u.cd.dephault.green, 0);
    EXPECT_EQ(def(10).u.cd.dephault.alpha, 255);
    // Half intensity is 127.5 in 8 bits. It is cut to 127; rounding would give 128.
    EXPECT_EQ(def(13).u.cd.dephault.blue, 127);
    EXPECT_EQ(def(13).u.cd.value.red, 127);

    // Popups count from 1.
    EXPECT_EQ(records[8].choices, (std::vector<std::string>{"selected color", "input image", "middle point color"}));
    EXPECT_EQ(def(9).u.pd.dephault, 1);
    EXPECT_EQ(def(15).u.pd.num_choices, 2);
    // The bindings count choices from 0 and the host from 1, so the effect's default index 1 for
    // "use for outside" is registered as 2.
    EXPECT_EQ(def(15).u.pd.dephault, 2);
    EXPECT_EQ(def(15).u.pd.value, 2);

    EXPECT_EQ(def(17).u.bd.dephault, 0);
    EXPECT_EQ(records[16].label, "");
    EXPECT_EQ(def(19).u.ld.dephault, PF_LayerDefault_NONE);
}

// Covers descriptions that depart from the defaults, and follows a few of the controls into a
// command. The pointers are filled inside the factory callback, which captures them by reference,
// so the bindings can still be used after registration.
TEST_F(Parameter_Binding, EdgeCasesOfRegistration) {
    std::shared_ptr<Rgba_Parameter> colour;
    std::shared_ptr<Choice_Parameter> popup;
    std::shared_ptr<Float_Parameter> pixels;
    std::shared_ptr<Layer_Parameter> hidden_layer;
    adapter = make_adapter([&](Parameter_Factory& factory) {
        // The last two arguments are the ids of the colour and of its opacity; 27 turns up again
        // on the second record.
        colour = factory.make_rgba(Rgba_Parameter_Description("colour", "", 40, 27));
        Choice_Parameter_Description choice("letters", "", 41);
        choice.choices = {"a", "b", "c"};
        // Counted from 0, so this selects "c"; the host is given 3.
        choice.default_index = 2;
        popup = factory.make_choice(choice);
        Point_2d_Parameter_Description point("third", "", 42);
        // Fractions of the layer. They become whole percentages by truncation: 0.333 gives 33 and
        // 0.999 gives 99, not 100.
        point.default_position = {0.333, 0.999};
        point.restrict_bounds = true;
        factory.make_point_2d(point);
        Angle_Parameter_Description angle("right angle", "", 43);
        angle.default_value = 90;
        factory.make_angle(angle);
        // Id 0 keeps the layer away from the host, yet the factory still returns a usable object,
        // so the effect can query it without a special case.
        hidden_layer = factory.make_layer(Layer_Parameter_Description("unseen", "", 0));
        Button_Parameter_Description button("Press", "label", 44);
        button.animatable = true;
        button.start_collapsed = true;
        button.visible = false;
        factory.make_button(button);
        Float_Parameter_Description shown("a name far too long for the host's field", "", 45);
        shown.display_as_pixels = true;
        shown.display_as_percent = true;
        shown.precision = 1;
        shown.supervised = true;
        shown.standard_control_only = true;
        shown.enabled = false;
        shown.visible = false;
        shown.start_collapsed = false;
        pixels = factory.make_float(shown);
    });
    // Setup goes through run() here because the output data and the reports are checked as well as
    // the error code.
    const auto result = run(*adapter, PF_Cmd_PARAMS_SETUP);
    ASSERT_EQ(result.err, PF_Err_NONE);
    EXPECT_THAT(result.reports, IsEmpty());
    // 2 (colour and opacity) + popup + point + angle + button + float; the layer
    // with id 0 takes no slot.
    EXPECT_EQ(result.out_data.num_params, 8);

    const auto records = host.parameters();
    ASSERT_EQ(records.size(), 7u);
    EXPECT_EQ(records[0].def.param_type, PF_Param_COLOR);
    EXPECT_EQ(records[1].def.uu.id, 27);
    EXPECT_EQ(records[1].name, "colour (alpha)");
    EXPECT_EQ(records[1].def.flags, PF_ParamFlag_COLLAPSE_TWIRLY);

    EXPECT_EQ(records[2].slot, 3);
    EXPECT_EQ(records[2].choices, (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(records[2].def.u.pd.num_choices, 3);
    EXPECT_EQ(records[2].def.u.pd.dephault, 3);

    EXPECT_EQ(records[3].def.u.td.x_dephault, 33 << 16);
    EXPECT_EQ(records[3].def.u.td.y_dephault, 99 << 16);
    EXPECT_EQ(records[3].def.u.td.restrict_bounds, 1);
    // Angles are degrees in 16.16 fixed point: 90 * 65536 = 5898240.
    EXPECT_EQ(records[4].def.u.ad.dephault, 5898240);
    EXPECT_EQ(records[4].def.u.ad.value, 5898240);

    // The button: identifier as label, name as caption, always a supervised
    // standard control whatever its description says.
    EXPECT_EQ(records[5].def.param_type, PF_Param_BUTTON);
    EXPECT_EQ(records[5].name, "label");
    EXPECT_EQ(records[5].label, "Press");
    // The description asked for an animatable, collapsed and invisible button. None of that
    // arrives: the flags say it cannot vary over time, and no collapse or invisible bit is set.
    EXPECT_EQ(records[5].def.flags, PF_ParamFlag_SUPERVISE | PF_ParamFlag_CANNOT_TIME_VARY);
    EXPECT_EQ(records[5].def.ui_flags, PF_PUI_STD_CONTROL_ONLY);

    // A name that does not fit is cut to the host's field.
    EXPECT_EQ(records[6].name, std::string("a name far too long for the host's field").substr(0, 31));
    EXPECT_EQ(records[6].def.u.fs_d.display_flags, PF_ValueDisplayFlag_PIXEL | PF_ValueDisplayFlag_PERCENT);
    EXPECT_EQ(records[6].def.u.fs_d.precision, 1);
    // The description leaves animatable at its default, yet the standard control is registered as
    // unable to vary over time. The collapse bit is missing because start_collapsed was set to
    // false.
    EXPECT_EQ(records[6].def.flags, PF_ParamFlag_CANNOT_TIME_VARY | PF_ParamFlag_SUPERVISE);
    EXPECT_EQ(records[6].def.ui_flags, PF_PUI_STD_CONTROL_ONLY | PF_PUI_DISABLED | PF_PUI_INVISIBLE | PF_PUI_NO_ECW_UI);

    open();
    // Reads the default back counted from 0, although the host holds 3.
    EXPECT_EQ(popup->get(), 2);
    popup->set(0);
    EXPECT_FALSE(hidden_layer->is_connected());
    EXPECT_EQ(adapter->parameter_index("unseen"), -1);
    // The hidden layer has no control to enable: nothing is touched.
    hidden_layer->set_enabled(false);
    EXPECT_THAT(close(), IsEmpty());
    // Also shows that popup->set(0) makes no immediate UI update, as the popup is not a
    // standard-only control.
    EXPECT_THAT(host.ui_updates(), IsEmpty());
    // The change is looked up after the command has ended. Index 0 was set, and the host stores it
    // as choice 1.
    EXPECT_EQ(host.value("letters").v[0], 1);
}

TEST_F(Parameter_Binding, MakeCustomIsNotImplemented) {
    adapter = make_adapter([](Parameter_Factory&) {});
    // The watch has to exist before the call whose log text it is meant to collect.
    const Log_Watch watch;
    EXPECT_THROW(parameter_factory->make_custom(Custom_Parameter_Description("custom", "", 1)), Exception_Assert);
    EXPECT_THAT(watch.text(),
                HasSubstr("(ASSERT_INCOMPLETE) in ./base/after_effects/after_effects_parameter_factory line 27."));
}

// ---------------------------------------------------------------------------
// Values

TEST_F(Parameter_Binding, ReadsEveryKindAtTheCurrentTimeAndAtAnotherTime) {
    register_effect();
    // Frames last 100 units: the command runs at frame 1, the other time is frame 3.
    host.settings().current_time = 100;
    host.set_point("origin", 12.5, -1.5, 100);
    host.set_point("origin", 40, 30, 300);
    host.set_angle("Direction", 90, 100);
    host.set_angle("Direction", 45.5, 300);
    host.set_float("Maximum Circle Size", 33.25, 100);
    host.set_float("Maximum Circle Size", 10, 300);
    host.set_color("border color", 0.25, 0.5, 0.75, 100);
    host.set_color("border color", 1.0, 0.0, 0.2, 300);
    host.set_float("border color (alpha)", 0.5, 100);
    host.set_float("border color (alpha)", 0.25, 300);
    // The host side counts from 1: choices 3 and 1 are read back below as 2 and 0.
    host.set_popup("use for border", 3, 100);
    host.set_popup("use for border", 1, 300);
    host.set_checkbox("invert_mask", true, 100);
    host.set_checkbox("invert_mask", false, 300);
    host.connect_layer("mask layer", layer_of(standalone::Image(4, 4)));

    open();
    // 12.5 and -1.5 have exact 16.16 representations, so the comparison needs no tolerance. The
    // same holds for the angle 45.5.
    EXPECT_EQ(effect->origin->get().x, 12.5);
    EXPECT_EQ(effect->origin->get().y, -1.5);
    EXPECT_EQ(effect->origin->get_at(3.0).x, 40);
    EXPECT_EQ(effect->origin->get_at(3.0).y, 30);
    EXPECT_EQ(effect->direction->get(), 90);
    EXPECT_EQ(effect->direction->get_at(3.0), 45.5);
    EXPECT_EQ(effect->max_circle_size->get(), 33.25);
    EXPECT_EQ(effect->max_circle_size->get_at(3.0), 10);

    double r, g, b;
    effect->border_color->get(r, g, b);
    EXPECT_EQ(r, 0.25);
    EXPECT_EQ(g, 0.5);
    EXPECT_EQ(b, 0.75);
    float rf, gf, bf;
    // The float overload is used here and the double overload above, so both are exercised. Only
    // 0.2 needs a tolerance, since it has no exact binary form.
    effect->border_color->get_at(3.0, rf, gf, bf);
    EXPECT_EQ(rf, 1.0f);
    EXPECT_EQ(gf, 0.0f);
    EXPECT_FLOAT_EQ(bf, 0.2f);
    // Opacity is not part of the colour's own value; it comes from the separate "border color
    // (alpha)" slider, at either time.
    EXPECT_EQ(effect->border_color->alpha(), 0.5);
    EXPECT_EQ(effect->border_color->alpha_at(3.0), 0.25);

    EXPECT_EQ(effect->use_for_border->get(), 2);
    EXPECT_EQ(effect->use_for_border->get_at(3.0), 0);
    EXPECT_TRUE(effect->invert_mask->get());
    EXPECT_FALSE(effect->invert_mask->get_at(3.0));
    EXPECT_TRUE(effect->mask_layer->is_connected());

    // Unset controls read their defaults.
    EXPECT_EQ(effect->border_thickness->get(), 0.1f);
    EXPECT_EQ(effect->use_for_outside->get(), 1);
    EXPECT_THAT(close(), IsEmpty());

    // The queries checked out at the host times of frames 1 and 3.
    host.disconnect_layer("mask layer");
    open();
    EXPECT_FALSE(effect->mask_layer->is_connected());
    EXPECT_THAT(close(), IsEmpty());
}

// Frame numbers may be negative, and the time must stay signed on its way to the host. At -100 the
// first key, set at 0, still applies, so 33.25 and 0.5 are expected; getting 10 or 0.25 would mean
// the read had fallen back to the command's own time.
TEST_F(Parameter_Binding, AFrameBeforeTheLayersStartIsReadAtThatTime) {
    register_effect();
    // Frames last 100 units; the command runs at frame 3, frame -1 is at -100.
    host.settings().current_time = 300;
    host.set_float("Maximum Circle Size", 33.25, 0);
    host.set_float("Maximum Circle Size", 10, 300);
    host.set_float("border color (alpha)", 0.5, 0);
    host.set_float("border color (alpha)", 0.25, 300);
    open();
    EXPECT_EQ(effect->max_circle_size->get(), 10);
    EXPECT_EQ(effect->max_circle_size->get_at(-1.0), 33.25);
    EXPECT_EQ(effect->border_color->alpha_at(-1.0), 0.5);
    EXPECT_THAT(close(), IsEmpty());
}

TEST_F(Parameter_Binding, LayerConnectionWithoutParamsArrayOrOnOlderHosts) {
    register_effect();
    host.connect_layer("mask layer", layer_of(standalone::Image(2, 2)));
    host.set_input(layer_of(standalone::Image(2, 2)));
    // The layer stays connected in all three passes; only the version changes. 13.28 and 12.11
    // report the connection, while 12.10 reports none even though a layer is there.
    for (const PF_SpecVersion version : {PF_SpecVersion{13, 28}, PF_SpecVersion{12, 11}, PF_SpecVersion{12, 10}}) {
        SCOPED_TRACE(version.minor);
        host.settings().api_version = version;
        // The smart render carries no params array: the binding checks the layer out.
        open(PF_Cmd_SMART_PRE_RENDER);
        EXPECT_EQ(effect->mask_layer->is_connected(), version.major > 12 || version.minor >= 11);
        EXPECT_THAT(close(), IsEmpty());
    }
}

// The floating-point colour can be unavailable in two ways: the suite is missing, or its callback
// fails. Either way the read must succeed with the 8-bit value and leave a warning, not throw.
TEST_F(Parameter_Binding, ColourFallsBackToEightBitsWithAWarning) {
    register_effect();
    host.set_color("inside color", 0.3, 0.6, 0.9);
    // Taken from the host's own record, so the test does not repeat the conversion. 0.3 and 0.9
    // lie between two 8-bit steps (76.5 and 229.5 of 255), which lets the exact comparisons below
    // tell the fallback from the floating-point value; 0.6 is exactly 153 and could not.
    const PF_Pixel eight_bit = host.record("inside color").u.cd.value;

    const auto expect_eight_bit = [&](bool at_time) {
        double r, g, b;
        if (at_time) {
            effect->inside_color->get_at(0.0, r, g, b);
        } else {
            effect->inside_color->get(r, g, b);
        }
        EXPECT_EQ(r, eight_bit.red / 255.0);
        EXPECT_EQ(g, eight_bit.green / 255.0);
        EXPECT_EQ(b, eight_bit.blue / 255.0);
    };

    host.faults().missing_suites = {"PF ColorParamSuite"};
    {
        // The block limits the watch to this one command, so its text cannot mix with that of the
        // next failure.
        const Log_Watch watch;
        open();
        expect_eight_bit(false);
        EXPECT_THAT(close(), IsEmpty());
        EXPECT_THAT(watch.text(), HasSubstr("Can't AcquireSuite (PF ColorParamSuite, 1)"));
    }
    // The suite has to be back before the callback can fail: without the suite the callback would
    // not be reached.
    host.faults().missing_suites.clear();
    host.faults().failing_callbacks["PF_GetFloatingPointColorFromColorDef"] = PF_Err_BAD_CALLBACK_PARAM;
    // get() and get_at() fetch the colour at separate places, told apart by the logged line: 147
    // for the first, 174 for the second.
    for (const bool at_time : {false, true}) {
        const Log_Watch watch;
        open();
        expect_eight_bit(at_time);
        EXPECT_THAT(close(), IsEmpty());
        EXPECT_THAT(watch.text(),
                    HasSubstr(warning_banner +
                              "After Effects Error: PF_Err_BAD_CALLBACK_PARAM (516). Thrown in file "
                              "base/after_effects/after_effects_parameter line " +
                              std::string(at_time ? "174" : "147") + ". After Effects api Error (PF_Err)\n"));
    }
}

// Compares a standard-only control with ordinary ones inside one command. The standard one reads
// from the record the command already carries and pushes each change with PF_UpdateParamUI; the
// ordinary ones have their new values stored without a UI update.
TEST_F(Parameter_Binding, StandardControlsReadTheCommandsRecordAndUpdateTheControlAtOnce) {
    std::shared_ptr<Float_Parameter> standard, ordinary;
    std::shared_ptr<Rgba_Parameter> colour;
    adapter = make_adapter([&](Parameter_Factory& factory) {
        Float_Parameter_Description description("standard", "", 1);
        description.standard_control_only = true;
        description.default_value = 2;
        standard = factory.make_float(description);
        ordinary = factory.make_float(Float_Parameter_Description("ordinary", "", 2));
        colour = factory.make_rgba(Rgba_Parameter_Description("colour", "", 3, 4));
    });
    setup_params(*adapter);

    open();
    EXPECT_EQ(standard->get(), 2);
    standard->set(5);
    standard->set_slider_range(-1, 9);
    standard->set_precision(4);
    // The new range can be read back within the same command, before the host has ended it.
    EXPECT_EQ(standard->slider_min(), -1);
    EXPECT_EQ(standard->slider_max(), 9);
    ordinary->set(7);
    // Components are limited to the 8-bit range: 2.0 becomes 255 and does not wrap, and 0.5
    // becomes 127. The fourth value goes to the opacity slider.
    colour->set(1.0, 0.5, 2.0, 0.25);
    // end_command() is called directly because close() would drop the list of calls needed below.
    const auto result = host.end_command();
    EXPECT_THAT(result.reports, IsEmpty());

    // No check-out for the standard control at the command's time.
    for (const auto& call : result.calls) {
        if (call.name == "checkout_param") {
            // Index 1 is "standard", the first control registered.
            EXPECT_NE(call.index, 1);
        }
    }
    // Its changes reach the host's control at once; the others are marked as changed.
    const auto updates = host.ui_updates();
    // One update each for set(), set_slider_range() and set_precision(). The changes to "ordinary"
    // and "colour" add none.
    ASSERT_EQ(updates.size(), 3u);
    EXPECT_EQ(updates.back().first, 1);
    // The last update comes from set_precision(), so it must carry the 4.
    EXPECT_EQ(updates.back().second.u.fs_d.precision, 4);
    EXPECT_EQ(host.value("ordinary").v[0], 7);
    EXPECT_EQ(host.record("colour").u.cd.value.green, 127);
    EXPECT_EQ(host.record("colour").u.cd.value.blue, 255);
    EXPECT_EQ(host.value("colour (alpha)").v[0], 0.25);
}

// On After Effects both controls are updated; on Premiere only the layer is.
TEST_F(Parameter_Binding, EnablingUpdatesTheControlExceptNonLayersOnPremiere) {
    for (const auto kind : {standalone::Host_Kind::After_Effects, standalone::Host_Kind::Premiere}) {
        host.settings().kind = kind;
        // Registers anew for each host kind, replacing the effect and adapter of the previous
        // pass. The kind is set first so that setup already runs under it.
        register_effect();
        open();
        effect->distance->set_enabled(false);
        effect->mask_layer->set_enabled(false);
        EXPECT_THAT(close(), IsEmpty());
        const auto updates = host.ui_updates();
        std::vector<PF_ParamIndex> updated;
        for (const auto& update : updates) {
            updated.push_back(update.first);
            EXPECT_TRUE(update.second.ui_flags & PF_PUI_DISABLED);
        }
        if (kind == standalone::Host_Kind::After_Effects) {
            EXPECT_EQ(updated, (std::vector<PF_ParamIndex>{6, 19}));
        } else {
            EXPECT_EQ(updated, (std::vector<PF_ParamIndex>{19}));
        }
        // Checked for both kinds: on Premiere the disabled bit still reaches the host's record,
        // although no update call was made for this control.
        EXPECT_TRUE(host.record("distance").ui_flags & PF_PUI_DISABLED);

        // Enabling again must clear the bit, not just leave it as it was.
        open();
        effect->distance->set_enabled(true);
        EXPECT_THAT(close(), IsEmpty());
        EXPECT_FALSE(host.record("distance").ui_flags & PF_PUI_DISABLED);
    }
}

// ---------------------------------------------------------------------------
// Host failures

TEST_F(Parameter_Binding, AFailedRegistrationReturnsTheHostsCode) {
    effect = std::make_shared<Morvane_Plugin_Parameter>();
    adapter = make_adapter(effect);
    // Set after the adapter is built and before setup runs, so the first add_param call fails.
    host.faults().failing_callbacks["add_param"] = PF_Err_INVALID_INDEX;
    const Log_Watch watch;
    const auto result = run(*adapter, PF_Cmd_PARAMS_SETUP);
    // The failure leaves the command as a return code and not as an exception, and the code is the
    // host's own.
    EXPECT_EQ(result.err, PF_Err_INVALID_INDEX);
    EXPECT_THAT(watch.text(), HasSubstr(warning_banner +
                                        "After Effects Error: PF_Err_INVALID_INDEX (513). Thrown in file "
                                        "base/after_effects/after_effects_parameter line 49. After Effects api Error "
                                        "(PF_Err)\n"));
}

// Each operation must throw an exception carrying the host's code, log where it was thrown, and
// leave the command without reports. Registration comes first, while the host still answers
// normally.
TEST_F(Parameter_Binding, HostFailuresOfQueriesAndChanges) {
    register_effect();
    struct Case {
        const char* callback;
        std::function<void()> operation;
        const char* message;
        int line;
    };
    const std::vector<Case> cases = {
        {"checkout_param", [&] { effect->distance->get(); }, "PF_CHECKOUT_PARAM() failed", 82},
        {"checkout_param", [&] { effect->direction->get_at(2.0); }, "PF_CHECKOUT_PARAM() failed", 82},
        {"PF_UpdateParamUI", [&] { effect->distance->set_enabled(false); }, "After Effects api Error (PF_Err)", 23},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        // Assigning the whole map, instead of adding to it, removes the fault of the previous
        // case.
        host.faults().failing_callbacks = {{c.callback, PF_Err_INVALID_CALLBACK}};
        const Log_Watch watch;
        open();
        // A try block is used in place of EXPECT_THROW because the code and the message of the
        // exception are inspected too.
        try {
            c.operation();
            ADD_FAILURE() << "no exception";
        } catch (const Exception_After_Effects& e) {
            EXPECT_EQ(e.code, PF_Err_INVALID_CALLBACK);
            EXPECT_STREQ(e.what(), c.message);
        }
        EXPECT_THAT(close(), IsEmpty());
        EXPECT_THAT(watch.text(), HasSubstr("(515). Thrown in file base/after_effects/after_effects_parameter line " +
                                            std::to_string(c.line) + ". " + c.message + "\n"));
    }

    // A failed check-in is only logged: it happens while the record is released.
    host.faults().failing_callbacks = {{"checkin_param", PF_Err_BAD_CALLBACK_PARAM}};
    const Log_Watch watch;
    open();
    // The value has been read before the check-in fails, so the caller still gets the default 0.
    EXPECT_EQ(effect->distance->get(), 0);
    EXPECT_THAT(close(), IsEmpty());
    EXPECT_THAT(
        watch.entries(),
        ::testing::Contains(warning_banner + "PF_CHECKIN_PARAM() failed in AE_Param destructor. Error code: 516\n"));
}

TEST_F(Parameter_Binding, AFailedUpdateOfAStandardControlThrows) {
    std::shared_ptr<Float_Parameter> standard;
    adapter = make_adapter([&](Parameter_Factory& factory) {
        Float_Parameter_Description description("standard", "", 1);
        description.standard_control_only = true;
        standard = factory.make_float(description);
    });
    setup_params(*adapter);
    // Injected after setup, so only the later update is affected.
    host.faults().failing_callbacks["PF_UpdateParamUI"] = PF_Err_OUT_OF_MEMORY;
    const Log_Watch watch;
    open();
    EXPECT_THROW(standard->set(1), Exception_After_Effects);
    EXPECT_THAT(close(), IsEmpty());
    EXPECT_THAT(watch.text(), HasSubstr("line 96. After Effects api Error (PF_Err)\n"));
}

// Groups and integers can be registered, and an integer can be read, but setting one asserts.
TEST_F(Parameter_Binding, OperationsTheHostBindingLacksAssert) {
    std::shared_ptr<Int_Parameter> integer;
    adapter = make_adapter([&](Parameter_Factory& factory) {
        factory.make_group(Group_Parameter_Description("group", "", 1));
        integer = factory.make_int(Int_Parameter_Description("integer", "", 2));
        factory.make_group_end(Group_End_Parameter_Description("group end", "", 3));
    });
    setup_params(*adapter);
    // The group and its end marker each take a slot, as the integer does, so the integer is at
    // index 1.
    EXPECT_EQ(host.parameters().size(), 3u);
    EXPECT_EQ(host.parameters()[1].def.u.sd.slider_max, 100);

    open();
    EXPECT_EQ(integer->get(), 0);
    const Log_Watch watch;
    EXPECT_THROW(integer->set(3), Exception_Assert);
    EXPECT_THAT(close(), IsEmpty());
    EXPECT_THAT(watch.text(), HasSubstr("(ASSERT_INCOMPLETE) in base/after_effects/after_effects_parameter line 264."));
}

// Counterpart to the many checks for an empty report list: it proves that the host does notice a
// record that is still checked out when the command ends.
TEST_F(Parameter_Binding, TheStrictHostReportsARecordKeptPastTheCommand) {
    register_effect();
    open();
    // The record is reachable only through the host binding, so the parameter is cast from its
    // general interface.
    auto* binding = dynamic_cast<Parameter_AE*>(effect->distance.get());
    ASSERT_NE(binding, nullptr);
    // The named variable keeps the record alive until the end of the test, beyond close(). As an
    // unnamed temporary it would be released at the end of this statement, and there would be
    // nothing to report.
    auto kept = binding->get_ae_param(binding->host_index, -1);
    EXPECT_THAT(close(), Not(IsEmpty()));
}

}  // namespace
}  // namespace qm::test
