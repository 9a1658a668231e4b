// The host adapter's commands, results and contexts, in-process against the strict
// standalone host with a test plug-in whose behaviour each test sets.

#include <array>
#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <map>
#include <new>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "base/after_effects/after_effects_channel.h"
#include "base/after_effects/helper/ae_suite.h"
#include "tests/ae_host/adapter_test.h"
#include "util/exception.h"

namespace qm::test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// A few controls around one layer input, as an effect declares them.
void declare_controls(Parameter_Factory& factory) {
    // The last arguments are identifiers, which here are also the slots: 1 for the number, 2 and 3
    // for the colour, 4 for the layer, 5 for the checkbox, while 0 stays the effect's own input.
    // Tests lean on this numbering, for example checkout identifiers 4 and 10004 for the mask.
    factory.make_float(Float_Parameter_Description("distance", "", 1));
    factory.make_rgba(Rgba_Parameter_Description("colour", "", 2, 3));
    Layer_Parameter_Description mask("mask layer", "", 4);
    factory.make_layer(mask);
    factory.make_checkbox(Checkbox_Parameter_Description("invert", "", 5));
}

// Scale is the value of a full channel, so callers match it to the depth: 255 for 8 bits, 32768
// for 16, 1 for 32. Each colour channel steps through sixteenths with its own formula, and the
// last channel, alpha, is full everywhere. A scale of 0 gives an image of zeros.
standalone::Image pattern(int width, int height, float scale) {
    standalone::Image image(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            float* p = image.at(x, y);
            // At x = 1, y = 0 and scale 255 this is 7 / 15 * 255 = 119, the red value the
            // re-timing test looks for. At x = 0, y = 0 it is 0 whatever the scale, so that pixel
            // could not tell two patterns apart.
            p[0] = static_cast<float>((x * 7 + y * 3) % 16) / 15.0f * scale;
            p[1] = static_cast<float>((x + y * 5) % 16) / 15.0f * scale;
            p[2] = static_cast<float>((x * y) % 16) / 15.0f * scale;
            p[3] = scale;
        }
    return image;
}

// Two layer inputs, so the order of their checkouts and check-ins shows.
void declare_two_layers(Parameter_Factory& factory) {
    // The identifiers leave slot 2 to a number between the two layers, so layer order and slot
    // order differ: the second layer sits in slot 3.
    factory.make_layer(Layer_Parameter_Description("mask layer", "", 1));
    factory.make_float(Float_Parameter_Description("distance", "", 2));
    factory.make_layer(Layer_Parameter_Description("second", "", 3));
}

// A host rectangle as (left, top, right, bottom).
std::array<A_long, 4> corners(const PF_LRect& rect) { return {rect.left, rect.top, rect.right, rect.bottom}; }

// The host's check-in of parameters, wrapped to note the width of every layer given back.
PF_Err (*host_checkin)(PF_ProgPtr, PF_ParamDef*) = nullptr;
// Global because the callback is a plain function pointer and cannot capture anything. It keeps
// its content from one command to the next, so a test clears it before the command it wants to
// watch.
std::vector<A_long> checked_in_widths;
PF_Err noting_checkin(PF_ProgPtr effect_ref, PF_ParamDef* param) {
    // The width is read before the host's own check-in runs, so the note does not depend on what
    // that call leaves in the parameter. It serves as the layer's identity, which works only while
    // a test gives every layer a different width.
    checked_in_widths.push_back(param->u.ld.width);
    return host_checkin(effect_ref, param);
}

// Every test starts with a 6 by 4 input at 8-bit scale and an adapter that has the usual controls
// declared. The host and the plug-in's behaviour outlive the single adapters, so settings, faults
// and callbacks stay in force from one command to the next until a test changes them.
class Host_Dispatch : public Adapter_Test {
protected:
    Host_Dispatch() {
        host.set_input(layer_of(pattern(6, 4, 255)));
        adapter = make_adapter(declare_controls);
    }

    // A new adapter for every command, as the entry point does; parameters registered.
    After_Effects_Host& fresh() {
        // The assignment destroys the previous adapter once the new one exists, so a reference
        // from an earlier call is dead after this. A test with other controls has to call
        // make_adapter itself, because this one always declares the usual ones.
        adapter = make_adapter(declare_controls);
        return *adapter;
    }

    std::unique_ptr<After_Effects_Host> adapter;
};

// ---------------------------------------------------------------------------
// Setup commands

TEST_F(Host_Dispatch, GlobalSetupDeclaresVersionAndCapabilities) {
    const Log_Watch watch;
    const auto result = run(*adapter, PF_Cmd_GLOBAL_SETUP);
    EXPECT_EQ(result.err, PF_Err_NONE);
    // Reports are the strict host's own objections and are separate from the error code: a command
    // can return no error and still have broken the host's rules. That is why nearly all the tests
    // look at both.
    EXPECT_THAT(result.reports, IsEmpty());
    // The After Effects version layout puts the major number at bit 19, the minor at 15, the patch
    // at 11 and the stage at 9. Version 1.2.1 gives 0x80000 + 0x10000 + 0x800, and the release
    // stage, 3, adds 0x600: together 0x90E00.
    EXPECT_EQ(result.out_data.my_version, 0x90E00u);
    EXPECT_EQ(result.out_data.out_flags, 0x6000000);
    EXPECT_EQ(result.out_data.out_flags2, 0xC01480 | PF_OutFlag2_SUPPORTS_THREADED_RENDERING);
    EXPECT_THAT(host.supported_pixel_formats(), IsEmpty());
    const auto entries = watch.entries();
    EXPECT_THAT(entries, ::testing::Contains("*** Environment Information ***\n"));
    EXPECT_THAT(entries, ::testing::Contains("    Plugin Host: After Effects v13.28(app id: FXTC)\n"));
    EXPECT_THAT(entries, ::testing::Contains("    Plugin: Morvane 1.2.1\n"));

    // An effect API before 12.5 has no second set of flags.
    host.settings().api_version = {12, 4};
    EXPECT_EQ(run(fresh(), PF_Cmd_GLOBAL_SETUP).out_data.out_flags2, 0);
}

TEST_F(Host_Dispatch, GlobalSetupUnderPremiereRegistersTheThreeBgraFormats) {
    host.settings().kind = standalone::Host_Kind::Premiere;
    // Whether checkouts can follow the render format does not matter.
    host.faults().failing_callbacks["EffectWantsCheckedOutFramesToMatchRenderPixelFormat"] = PF_Err_INVALID_CALLBACK;
    const auto result = run(*adapter, PF_Cmd_GLOBAL_SETUP);
    EXPECT_EQ(result.err, PF_Err_NONE);
    EXPECT_THAT(result.reports, IsEmpty());
    // The order is checked as well as the set: float first, then 16 bits, then 8. Under After
    // Effects, in the test above, the same command registers no format at all.
    EXPECT_THAT(host.supported_pixel_formats(),
                ElementsAre(PrPixelFormat_BGRA_4444_32f, PrPixelFormat_BGRA_4444_16u, PrPixelFormat_BGRA_4444_8u));
}

TEST_F(Host_Dispatch, ParamsSetupCountsTheInputAndEverySlot) {
    const auto result = run(*adapter, PF_Cmd_PARAMS_SETUP);
    EXPECT_THAT(result.reports, IsEmpty());
    // Five slots from the declared controls, the colour counting for two identifiers, plus the
    // input in slot 0. With nothing declared the input alone remains, hence the 1 below.
    EXPECT_EQ(result.out_data.num_params, 6);
    adapter = make_adapter([](Parameter_Factory&) {});
    EXPECT_EQ(run(*adapter, PF_Cmd_PARAMS_SETUP).out_data.num_params, 1);
}

TEST_F(Host_Dispatch, AboutText) {
    auto result = run(*adapter, PF_Cmd_ABOUT);
    EXPECT_THAT(result.reports, IsEmpty());
    EXPECT_STREQ(result.out_data.return_msg, "Morvane  v1.2.1\r\n\nA test effect.");

    // A patch number of zero drops out of the text, giving v1.2 and not v1.2.0. The description is
    // changed before fresh() so that the new adapter is made with it.
    description.patch = 0;
    result = run(fresh(), PF_Cmd_ABOUT);
    EXPECT_STREQ(result.out_data.return_msg, "Morvane  v1.2\r\n\nA test effect.");

    // A description too long for the host's field is cut to fit it.
    description.patch = 1;
    description.description = "\n\n" + std::string(400, 'x');
    result = run(fresh(), PF_Cmd_ABOUT);
    EXPECT_THAT(result.reports, IsEmpty());
    const std::string text = result.out_data.return_msg;
    // The text fills the field to its last usable character, so the cut comes neither too early
    // nor too late. The next check shows that the start survives: 15 characters of name and
    // version, three of line breaks and the first x.
    EXPECT_EQ(text.size(), static_cast<std::size_t>(PF_MAX_EFFECT_MSG_LEN));
    EXPECT_EQ(text.substr(0, 19), "Morvane  v1.2.1\r\n\nx");
}

TEST_F(Host_Dispatch, CommandsOutsideTheTableAnswerZeroAndTouchNothing) {
    // Besides numbers within the range of the SDK's commands, 100 and -1 stand for values far
    // outside it. All must be answered with no error, so a host that sends a command the adapter
    // does not handle is not told of a failure.
    for (const PF_Cmd cmd : {2, 3, 9, 12, 16, 17, 18, 19, 20, 21, 25, 26, 27, 29, 30, 100, -1}) {
        SCOPED_TRACE(cmd);
        const auto command = host.begin_command(cmd);
        // A copy taken before the call, so that the comparison below covers the whole structure
        // byte for byte and catches a change to any field, not just the ones a test would think of
        // naming.
        const PF_OutData before = *command.out_data;
        const PF_Err err =
            fresh().main(command.cmd, command.in_data, command.out_data, command.params, command.output, command.extra);
        EXPECT_EQ(err, PF_Err_NONE);
        EXPECT_EQ(std::memcmp(&before, command.out_data, sizeof before), 0);
        const auto result = host.end_command(err);
        EXPECT_THAT(result.calls, IsEmpty());
        EXPECT_THAT(result.reports, IsEmpty());
    }
    // The list gets the depth of each plug-in that is made. Empty after all these commands, it
    // shows that the adapter did not even build the plug-in for them.
    EXPECT_THAT(behaviour->made_bits, IsEmpty());
}

TEST_F(Host_Dispatch, FrameSetupZeroesTheOutputOrigin) {
    const auto command = host.begin_command(PF_Cmd_FRAME_SETUP);
    // Values other than zero go in first; otherwise zeros after the command would prove nothing,
    // as they could have been there from the start.
    command.out_data->origin = {5, 7};
    EXPECT_EQ(
        adapter->main(command.cmd, command.in_data, command.out_data, command.params, command.output, command.extra),
        PF_Err_NONE);
    EXPECT_EQ(command.out_data->origin.h, 0);
    EXPECT_EQ(command.out_data->origin.v, 0);
    EXPECT_THAT(host.end_command().reports, IsEmpty());
}

// ---------------------------------------------------------------------------
// Renders

TEST_F(Host_Dispatch, ClassicRenderHandsTheLayersToThePlugin) {
    setup_params(*adapter);
    host.settings().bits = 16;
    host.settings().pixel_aspect_ratio = {3, 2};
    host.connect_layer("mask layer", layer_of(pattern(2, 3, 32768)));
    Layer_Typeless seen_input, seen_output, seen_mask;
    // The callback copies the layer descriptors out because the checks run after the command is
    // over. The variables must outlive every run that uses this callback, and the second render
    // below writes to them again.
    behaviour->render = [&](const Render_Call& call) {
        seen_input = call.input;
        seen_output = call.output;
        seen_mask = call.layers.at("mask layer");
    };
    const auto result = run(fresh(), PF_Cmd_RENDER);
    EXPECT_EQ(result.err, PF_Err_NONE);
    EXPECT_THAT(result.reports, IsEmpty());
    EXPECT_THAT(behaviour->made_bits, ElementsAre(16));
    EXPECT_EQ(seen_input.description.width, 6);
    EXPECT_EQ(seen_input.bits_per_component, 16);
    EXPECT_EQ(seen_output.description.height, 4);
    // The classic render centres a smaller layer on the output.
    EXPECT_EQ(seen_mask.description.width, 2);
    // The output is 6 by 4 and the mask 2 by 3: (6 - 2) / 2 = 2 across, and (4 - 3) / 2 = 0.5
    // down, which is cut to 0.
    EXPECT_EQ(seen_mask.origin.x, 2);
    EXPECT_EQ(seen_mask.origin.y, 0);
    // The 3:2 set for the host reaches the connected layer as 1.5. Smart pre-render differs: there
    // a layer brings its own pixel aspect.
    EXPECT_EQ(seen_mask.pixel_aspect, 1.5f);

    // Nothing connected: the absent layer.
    host.disconnect_layer("mask layer");
    run(fresh(), PF_Cmd_RENDER);
    // The first run left a real mask in the variable, so an absent one here can only come from the
    // second render. The name still has an entry in the layer map, since the callback's at() would
    // throw without one.
    EXPECT_TRUE(is_absent(seen_mask));
}

TEST_F(Host_Dispatch, ClassicRenderChecksTheInputOutAgainOnlyAtAnotherTime) {
    setup_params(*adapter);
    host.settings().current_time = 200;
    host.set_input(layer_of(pattern(6, 4, 255)), 0);
    // The input differs on either side of 300: the full pattern set from 0 still holds at the
    // current time of 200, and from 300 on every channel is 0. The red value therefore tells which
    // of the two was rendered.
    host.set_input(layer_of(pattern(6, 4, 0)), 300);
    float first_red = -1;
    behaviour->render = [&](const Render_Call& call) {
        // Pixels are four bytes with alpha first, so byte 5 is the red of the second pixel. It is
        // read inside the render, while the layer is still checked out, and only the number is
        // kept.
        first_red = reinterpret_cast<const unsigned char*>(call.input.data)[5];
    };
    // Index 0 is the effect's input, so this picks its checkouts out of all the recorded calls and
    // leaves out those of the mask layer, which happen either way.
    const auto input_checkouts = [](const standalone::Command_Result& result) {
        std::vector<A_long> times;
        for (const auto& call : result.calls)
            if (call.name == "checkout_param" && call.index == 0) times.push_back(call.time);
        return times;
    };

    // At the current time the command's own input is used.
    auto result = run(fresh(), PF_Cmd_RENDER);
    EXPECT_THAT(result.reports, IsEmpty());
    EXPECT_THAT(input_checkouts(result), IsEmpty());
    EXPECT_EQ(first_red, 119.0f);

    // Frame 3 is another time: that frame is checked out and rendered.
    behaviour->checkout_time = [](const Plugin::Context&, const std::string&) { return 3.0; };
    result = run(fresh(), PF_Cmd_RENDER);
    EXPECT_THAT(result.reports, IsEmpty());
    EXPECT_THAT(input_checkouts(result), ElementsAre(300));
    EXPECT_EQ(first_red, 0.0f);
}

TEST_F(Host_Dispatch, ClassicRenderKeepsTheCommandsInputWhenTheHostHasNoneAtTheOtherTime) {
    setup_params(*adapter);
    host.settings().current_time = 200;
    host.set_input(layer_of(pattern(6, 4, 255)), 200);
    // Half a frame is 50 units, earlier than the 200 at which the input is set. The failed search
    // for another input is not an error: the render still runs, once, with the input that came
    // with the command.
    behaviour->checkout_time = [](const Plugin::Context&, const std::string&) { return 0.5; };
    Layer_Typeless seen;
    behaviour->render = [&](const Render_Call& call) { seen = call.input; };
    const auto result = run(fresh(), PF_Cmd_RENDER);
    EXPECT_EQ(result.err, PF_Err_NONE);
    EXPECT_THAT(result.reports, IsEmpty());
    EXPECT_EQ(behaviour->renders, 1);
    EXPECT_NE(seen.data, nullptr);
    EXPECT_EQ(seen.description.width, 6);
}

TEST_F(Host_Dispatch, ClassicRenderGivesTheLayersBackLastFirstAndAReTimedInputAfterThem) {
    adapter = make_adapter(declare_two_layers);
    setup_params(*adapter);
    host.settings().current_time = 200;
    host.set_input(layer_of(pattern(6, 4, 255)));
    host.connect_layer("mask layer", layer_of(pattern(2, 2, 255)));
    host.connect_layer("second", layer_of(pattern(3, 2, 255)));
    // All layers, the input included, are asked for at frame 3 or 300 units, which is not the
    // command's 200. The input is thus checked out separately and has to be given back like the
    // others.
    behaviour->checkout_time = [](const Plugin::Context&, const std::string&) { return 3.0; };

    const auto command = host.begin_command(PF_Cmd_RENDER);
    // The real callback has to be saved before it is replaced, because the wrapper forwards to it.
    // Saved afterwards, the pointer would lead back to the wrapper and the call would never end.
    host_checkin = command.in_data->inter.checkin_param;
    command.in_data->inter.checkin_param = noting_checkin;
    checked_in_widths.clear();
    // The adapter is a temporary that dies at the end of this statement, while the wrapper is
    // still in place. A check-in made by its destructor is therefore noted too. Only then does the
    // next line restore the host's callback, before the command ends.
    const PF_Err err = call_main(*make_adapter(declare_two_layers), command);
    command.in_data->inter.checkin_param = host_checkin;
    const auto result = host.end_command(err);
    EXPECT_EQ(err, PF_Err_NONE);
    EXPECT_THAT(result.reports, IsEmpty());
    EXPECT_EQ(behaviour->renders, 1);
    // By width: 3 is the second layer, 2 the mask and 6 the input. The layers go back in the
    // reverse of their declared order, and the input follows them.
    EXPECT_THAT(checked_in_widths, ElementsAre(3, 2, 6));
}

TEST_F(Host_Dispatch, SmartPreRenderAndRender) {
    setup_params(*adapter);
    host.settings().bits = 32;
    // Left, top, right and bottom against an input of 6 by 4: left -2 becomes 0 and bottom 9
    // becomes 4, while top 1 and right 4 already lie inside and stay.
    host.settings().output_request = PF_LRect{-2, 1, 4, 9};
    host.connect_layer("mask layer", layer_of(pattern(6, 4, 1)));

    auto result = run(fresh(), PF_Cmd_SMART_PRE_RENDER);
    EXPECT_EQ(result.err, PF_Err_NONE);
    EXPECT_THAT(result.reports, IsEmpty());
    const auto& pre_render = host.last_pre_render();
    // The request limited to the input's extent, edge by edge.
    EXPECT_EQ(pre_render.output.max_result_rect.right, 6);
    EXPECT_EQ(pre_render.output.result_rect.left, 0);
    EXPECT_EQ(pre_render.output.result_rect.top, 1);
    EXPECT_EQ(pre_render.output.result_rect.right, 4);
    EXPECT_EQ(pre_render.output.result_rect.bottom, 4);
    EXPECT_EQ(pre_render.output.solid, 0);
    std::vector<std::pair<PF_ParamIndex, A_long>> checkouts;
    for (const auto& checkout : pre_render.checkouts) {
        checkouts.emplace_back(checkout.index, checkout.checkout_id);
        // All four channels are asked for, and the colour of fully transparent pixels must be
        // kept. Both hold for the checkouts that only ask for extents as well as for the real
        // ones.
        EXPECT_EQ(checkout.request.channel_mask, 0xF);
        EXPECT_EQ(checkout.request.preserve_rgb_of_zero_alpha, 1);
    }
    // Each layer is checked out twice. The first pass uses 10000 plus the slot as its identifier,
    // the second the bare slot, because After Effects needs identifiers that are unique within one
    // pre-render.
    EXPECT_THAT(checkouts, ElementsAre(std::make_pair(0, 10000), std::make_pair(4, 10004), std::make_pair(0, 0),
                                       std::make_pair(4, 4)));
    EXPECT_THAT(behaviour->made_bits, ElementsAre(32));

    Layer_Typeless seen_mask;
    behaviour->render = [&](const Render_Call& call) {
        EXPECT_EQ(call.input.bits_per_component, 32);
        // The output world covers the part of the request the pre-render answered.
        EXPECT_EQ(call.output.description.width, 4);
        seen_mask = call.layers.at("mask layer");
    };
    // This adapter is a new one and knows nothing of the pre-render, so what links the two
    // commands has to come through the host. The pre-render must have run first.
    result = run(fresh(), PF_Cmd_SMART_RENDER);
    EXPECT_EQ(result.err, PF_Err_NONE);
    EXPECT_THAT(result.reports, IsEmpty());
    EXPECT_EQ(behaviour->renders, 1);
    // The mask is as large as the input, so it starts at the same corner and its origin is 0.
    EXPECT_EQ(seen_mask.origin.x, 0);
    EXPECT_FALSE(is_absent(seen_mask));
}

TEST_F(Host_Dispatch, SmartPreRenderChecksEachLayerOutForWhatThePluginNeedsAtItsTime) {
    setup_params(*adapter);
    host.settings().current_time = 200;
    host.settings().downsample_x = {1, 2};
    host.settings().downsample_y = {1, 2};
    standalone::Layer mask = layer_of(pattern(4, 2, 255));
    mask.pixel_aspect = {2, 1};
    host.connect_layer("mask layer", mask);
    // Frames last 100 units: 2.5 frames are 250 units, 0.016 frames 1.6 units, cut to 1.
    behaviour->checkout_time = [](const Plugin::Context&, const std::string& layer) {
        return layer == "Source" ? 2.5 : 0.016;
    };
    behaviour->region_of_interest = [](const std::string& layer, const Rectangle<long>&) {
        // Rectangle takes left, right, top, bottom, while the host's rectangle is left, top,
        // right, bottom. {1, 3, 0, 2} therefore appears below as {1, 0, 3, 2}. The mask's region,
        // {0, 2, 1, 1}, has no height and is still passed on unchanged.
        return layer == "Source" ? Rectangle<long>{1, 3, 0, 2} : Rectangle<long>{0, 2, 1, 1};
    };
    std::map<std::string, Region_Of_Definition> seen;
    behaviour->region_of_definition = [&](const std::map<std::string, Region_Of_Definition>& regions) {
        // The regions are copied for the checks after the command. Returning the source's region
        // makes the output the same size as the input.
        seen = regions;
        return regions.at("Source");
    };

    const auto result = run(fresh(), PF_Cmd_SMART_PRE_RENDER);
    EXPECT_EQ(result.err, PF_Err_NONE);
    EXPECT_THAT(result.reports, IsEmpty());
    using Checkout = std::tuple<PF_ParamIndex, A_long, A_long, std::array<A_long, 4>>;
    std::vector<Checkout> checkouts;
    for (const auto& checkout : host.last_pre_render().checkouts)
        checkouts.emplace_back(checkout.index, checkout.checkout_id, checkout.time, corners(checkout.request.rect));
    // First the extents at the command's time with an empty request, then what the
    // plug-in asked for, at its times.
    EXPECT_THAT(checkouts, ElementsAre(Checkout{0, 10000, 200, {0, 0, 0, 0}}, Checkout{4, 10004, 200, {0, 0, 0, 0}},
                                       Checkout{0, 0, 250, {1, 0, 3, 2}}, Checkout{4, 4, 1, {0, 1, 2, 1}}));

    // The extents at half resolution, with each layer's own pixel aspect.
    ASSERT_EQ(seen.size(), 2u);
    const Region_Of_Definition& source = seen.at("Source");
    EXPECT_EQ(source.rect.right, 3);
    EXPECT_EQ(source.rect.bottom, 2);
    EXPECT_EQ(source.scale.x, 0.5f);
    EXPECT_EQ(source.scale.y, 0.5f);
    EXPECT_EQ(source.pixel_aspect, 1.0f);
    EXPECT_FALSE(source.empty);
    const Region_Of_Definition& layer = seen.at("mask layer");
    EXPECT_EQ(layer.rect.right, 2);
    EXPECT_EQ(layer.rect.bottom, 1);
    EXPECT_EQ(layer.pixel_aspect, 2.0f);
    EXPECT_FALSE(layer.empty);
}

TEST_F(Host_Dispatch, SmartPreRenderLimitsTheRequestToTheOutputEdgeByEdge) {
    setup_params(*adapter);
    // The plug-in's output covers columns 2 to 8 and rows 1 to 5.
    behaviour->region_of_definition = [](const std::map<std::string, Region_Of_Definition>&) {
        Region_Of_Definition definition;
        definition.rect = {2, 8, 1, 5};
        return definition;
    };
    // Each edge is clamped by itself to the output's range, 2 to 8 across and 1 to 5 down. A
    // request wholly outside collapses onto the nearest edge: {-5, 2, 0, 4} has both its left and
    // right moved to 2, which leaves an empty {2, 2, 2, 4} and not an inverted rectangle.
    struct Case {
        const char* what;
        PF_LRect request;
        PF_LRect result;
    };
    const Case cases[] = {
        {"inside", {3, 2, 6, 4}, {3, 2, 6, 4}},
        {"over the left and top edges", {0, 0, 5, 3}, {2, 1, 5, 3}},
        {"around it", {-1, -1, 20, 20}, {2, 1, 8, 5}},
        {"wholly to the left", {-5, 2, 0, 4}, {2, 2, 2, 4}},
        {"wholly to the right", {10, 2, 12, 4}, {8, 2, 8, 4}},
        {"wholly above", {3, -4, 6, -1}, {3, 1, 6, 1}},
        {"wholly below", {3, 7, 6, 9}, {3, 5, 6, 5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        host.settings().output_request = c.request;
        const auto result = run(fresh(), PF_Cmd_SMART_PRE_RENDER);
        // A failure ends the test here, because the output read next might otherwise belong to an
        // earlier case.
        ASSERT_EQ(result.err, PF_Err_NONE);
        EXPECT_THAT(result.reports, IsEmpty());
        const PF_PreRenderOutput& output = host.last_pre_render().output;
        EXPECT_EQ(corners(output.result_rect), corners(c.result));
        // The largest possible result is the plug-in's whole output and stays the same whatever
        // part was requested, even when that part is empty.
        EXPECT_EQ(corners(output.max_result_rect), corners(PF_LRect{2, 1, 8, 5}));
        EXPECT_EQ(output.solid, 0);
    }
}

TEST_F(Host_Dispatch, AnEmptyPreRenderRequestWorksInThirtyTwoBits) {
    setup_params(*adapter);
    // The host's depth is 8 on purpose, so that the 32 found below cannot come from it. The
    // request runs from 3 to 3 across and is empty, although it has a height of 2.
    host.settings().bits = 8;
    host.settings().output_request = PF_LRect{3, 3, 3, 5};
    EXPECT_EQ(run(fresh(), PF_Cmd_SMART_PRE_RENDER).err, PF_Err_NONE);
    EXPECT_THAT(behaviour->made_bits, ElementsAre(32));
}

TEST_F(Host_Dispatch, AHostErrorDuringARenderReturnsItsCodeAfterTheTimingReport) {
    setup_params(*adapter);
    run(fresh(), PF_Cmd_SMART_PRE_RENDER);
    // The fault is set only after the pre-render, so that command succeeds and the failure falls
    // in the render. There it strikes before the plug-in is called, which the render count of 0
    // confirms.
    host.faults().failing_callbacks["checkout_output"] = PF_Err_INVALID_CALLBACK;
    const Log_Watch watch;
    const auto result = run(fresh(), PF_Cmd_SMART_RENDER);
    EXPECT_EQ(result.err, PF_Err_INVALID_CALLBACK);
    EXPECT_THAT(result.reports, IsEmpty());
    EXPECT_EQ(behaviour->renders, 0);
    // The log text names the place of the failure, number included, so this check holds only as
    // long as the adapter logs that same number. The same goes for the other expected texts of
    // this kind.
    EXPECT_THAT(watch.text(), HasSubstr("base/after_effects/after_effects_host line 801."));
    EXPECT_THAT(watch.text(), HasSubstr("duration (s)"));
}

// ---------------------------------------------------------------------------
// Results of a command

TEST_F(Host_Dispatch, AnInterruptionReturnsCancelAndStillWritesTheTimingReport) {
    setup_params(*adapter);
    host.faults().cancel_after_progress_calls = 3;
    std::atomic<long> rows{0};
    behaviour->render = [&](const Render_Call& call) {
        // The timer belongs to the callback's scope, so the exception of the cancelled loop passes
        // through it. Its entry must still turn up in the log, which the check for "rows"
        // confirms.
        const auto timer = call.render_context.scope_timer(QM_Render_Pipeline::Cpu, "rows", 0);
        call.render_context.parallel_for(400, [&](const ThreadPool::Iteration&) {
            // A row lasts until the cancellation reaches it (or a second passes), so
            // however the threads are scheduled, the rows cannot all end before the
            // host's third progress call cancels them.
            const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(1);
            while (std::chrono::steady_clock::now() < give_up) {
                call.render_context.check_abort();
                std::this_thread::sleep_for(std::chrono::microseconds(50));
            }
            // Reached only by a row that waited its full second without being cancelled, since
            // check_abort leaves the loop by an exception. Fewer than 400 means that the
            // cancellation cut the work short.
            ++rows;
        });
    };
    run(fresh(), PF_Cmd_SMART_PRE_RENDER);
    const Log_Watch watch;
    const auto result = run(fresh(), PF_Cmd_SMART_RENDER);
    EXPECT_EQ(result.err, PF_Interrupt_CANCEL);
    EXPECT_THAT(result.reports, IsEmpty());
    EXPECT_LT(rows.load(), 400);
    EXPECT_THAT(watch.text(), HasSubstr("rows (Void)"));
    EXPECT_THAT(watch.text(), HasSubstr("duration (s)"));
}

TEST_F(Host_Dispatch, RefusedHostMemoryReturnsOutOfMemory) {
    setup_params(*adapter);
    host.faults().refuse_new_handle = true;
    // Asking for the data is what makes the adapter request a handle, as memory is taken lazily.
    // Without the cpu_data() call the refusal would not be met and the render would succeed.
    behaviour->render = [](const Render_Call& call) { call.render_context.make_memory(1000)->cpu_data(); };
    const auto result = run(fresh(), PF_Cmd_RENDER);
    EXPECT_EQ(result.err, PF_Err_OUT_OF_MEMORY);
    EXPECT_THAT(result.reports, IsEmpty());
}

// A row that fails on a pool thread fails the render with the host's code for the
// failure, as it would on the host's own thread; the render never reports success.
TEST_F(Host_Dispatch, ARowFailingOnAPoolThreadFailsTheRender) {
    // The failing row needs a thread other than the host's. With one CPU the flag would stay false
    // and the test would fail for want of a thread, not because of the adapter.
    if (get_cpu_count(-1) < 2) GTEST_SKIP() << "one CPU: the pool has no thread of its own";
    setup_params(*adapter);
    std::atomic<bool> failed{false};
    behaviour->render = [&](const Render_Call& call) {
        const std::thread::id host_thread = std::this_thread::get_id();
        call.render_context.parallel_for(64, [&](const ThreadPool::Iteration&) {
            if (std::this_thread::get_id() != host_thread) {
                // Set before the throw, as this is what releases the host's thread from its wait
                // below.
                failed = true;
                throw std::bad_alloc();
            }
            // The host's thread waits, so a pool thread surely gets a row.
            for (int wait = 0; !failed && wait < 10000; ++wait)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        });
    };
    const auto result = run(fresh(), PF_Cmd_RENDER);
    // Checked apart from the error code, so that a run in which no pool thread got a row is told
    // from one whose failure was lost.
    EXPECT_TRUE(failed);
    EXPECT_EQ(result.err, PF_Err_OUT_OF_MEMORY);
    EXPECT_THAT(result.reports, IsEmpty());
}

TEST_F(Host_Dispatch, HostMemoryIsTakenLazilyAlignedAndGivenBack) {
    setup_params(*adapter);
    behaviour->render = [](const Render_Call& call) {
        auto block = call.render_context.make_memory_2d(100, 3);
        // Rows are padded to a multiple of 64 bytes: 100 is rounded up to 128. The start of the
        // block is aligned to 64 too, so each row begins on such a boundary. On the CPU the device
        // pointer is the same memory.
        EXPECT_EQ(block->cpu_pitch(), 128);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block->cpu_data()) % 64, 0u);
        EXPECT_EQ(block->cpu_data(), block->device_data());
        // Made but never asked for its data, so it covers the block for which no host memory is
        // needed. Both blocks go out of scope when the callback returns, before the command ends.
        auto unused = call.render_context.make_memory(64);
    };
    const auto result = run(fresh(), PF_Cmd_RENDER);
    EXPECT_EQ(result.err, PF_Err_NONE);
    EXPECT_THAT(result.reports, IsEmpty());
}

TEST_F(Host_Dispatch, TheDepthOfEachCommand) {
    setup_params(*adapter);
    // The depth the adapter works in during a command, or the text of the assertion it fails.
    const auto depth_of = [&](PF_Cmd cmd, std::function<void(const standalone::Command&)> prepare = {}) {
        const auto command = host.begin_command(cmd);
        if (prepare) prepare(command);
        auto& adapter = fresh();
        attach(adapter, command);
        std::string depth;
        try {
            depth = std::to_string(adapter.project_bits_per_channel());
        } catch (const Exception_Assert&) {
            depth = "assertion";
        }
        EXPECT_THAT(host.end_command().reports, IsEmpty());
        return depth;
    };

    // The project's depth index for the commands that have no image of their own.
    struct Project_Case {
        PF_Cmd cmd;
        int index;
        const char* depth;
    };
    // Index 0 means 8 bits, 1 means 16 and 2 means 32; an index outside that range, such as 3 or
    // -1, also gives 32. For the commands without an image only index 1 is tried, as it matches
    // neither the 8-bit host setting nor the fallback.
    const Project_Case project_cases[] = {
        {PF_Cmd_FRAME_SETUP, 0, "8"},       {PF_Cmd_FRAME_SETUP, 1, "16"},  {PF_Cmd_FRAME_SETUP, 2, "32"},
        {PF_Cmd_FRAME_SETUP, 3, "32"},      {PF_Cmd_FRAME_SETUP, -1, "32"}, {PF_Cmd_USER_CHANGED_PARAM, 1, "16"},
        {PF_Cmd_UPDATE_PARAMS_UI, 1, "16"}, {PF_Cmd_EVENT, 1, "16"},
    };
    host.settings().bits = 8;
    for (const Project_Case& c : project_cases) {
        SCOPED_TRACE(std::to_string(c.cmd) + " with project index " + std::to_string(c.index));
        host.settings().project_bit_depth = c.index;
        EXPECT_EQ(depth_of(c.cmd), c.depth);
    }
    // A project that cannot tell its depth works in 32 bits; the host error is in the log.
    host.faults().failing_callbacks["AEGP_GetProjectBitDepth"] = PF_Err_INVALID_CALLBACK;
    {
        const Log_Watch watch;
        EXPECT_EQ(depth_of(PF_Cmd_FRAME_SETUP), "32");
        EXPECT_THAT(watch.text(), HasSubstr("After Effects Error: PF_Err_INVALID_CALLBACK (515)"));
    }
    // Faults stay set from one command to the next, so this one has to be removed before the other
    // cases.
    host.faults().failing_callbacks.clear();

    // The render commands work in the depth of their images.
    host.settings().project_bit_depth = 0;
    host.settings().bits = 16;
    EXPECT_EQ(depth_of(PF_Cmd_RENDER), "16");
    EXPECT_EQ(depth_of(PF_Cmd_SMART_PRE_RENDER), "16");
    EXPECT_EQ(depth_of(PF_Cmd_SMART_RENDER), "16");

    // Any other command has no depth.
    {
        const Log_Watch watch;
        EXPECT_EQ(depth_of(PF_Cmd_ABOUT), "assertion");
        const auto entries = watch.entries();
        ASSERT_FALSE(entries.empty());
        // The message has to be the first entry, ahead of the assertion's own text. The 0 at its
        // end is the number of PF_Cmd_ABOUT.
        EXPECT_EQ(entries.front(), "can't get current project depth out of this command selector: 0\n");
        EXPECT_THAT(watch.text(), HasSubstr("(ASSERT_FAIL) in base/after_effects/after_effects_host line 936."));
    }
    // Nor does a depth the host should not announce.
    {
        const Log_Watch watch;
        EXPECT_EQ(depth_of(PF_Cmd_SMART_RENDER,
                           [](const standalone::Command& command) {
                               // The cast is valid only because this command is a smart render,
                               // whose extra data has this type. The host's value is overwritten
                               // with 10, which is none of 8, 16 and 32.
                               static_cast<PF_SmartRenderExtra*>(command.extra)->input->bitdepth = 10;
                           }),
                  "assertion");
        const auto entries = watch.entries();
        ASSERT_FALSE(entries.empty());
        EXPECT_EQ(entries.front(),
                  "there was an unexpected error when trying to get current project depth out of this command "
                  "selector: PF_Cmd_SMART_RENDER(24). returned bits_per_channel: 10\n");
        EXPECT_THAT(watch.text(), HasSubstr("(ASSERT_FAIL) in base/after_effects/after_effects_host line 943."));
    }
}

TEST_F(Host_Dispatch, UpdateParamsUiRunsAgainAfterATypeMismatch) {
    setup_params(*adapter);
    // The project works in 8 bits, the host hands layers out in 16.
    host.settings().layer_bits = 16;
    host.settings().project_bit_depth = 0;
    host.connect_layer("mask layer", layer_of(pattern(2, 2, 32768)));
    std::vector<std::int64_t> bits_seen;
    behaviour->update_ui = [&](const Plugin::Context& context) {
        const auto layer = context.checkout_layer("mask layer", context.current_time());
        // A missing layer is noted as 0, so a failed checkout would show in the list and not bring
        // the test down.
        bits_seen.push_back(layer ? layer->bits_per_component : 0);
    };
    const Log_Watch watch;
    // The layer kept for the second run is checked in when the adapter goes.
    const auto result = run_once(make_adapter(declare_controls), PF_Cmd_UPDATE_PARAMS_UI);
    EXPECT_EQ(result.err, PF_Err_NONE);
    EXPECT_THAT(result.reports, IsEmpty());
    // The behaviour ran twice and got the 16-bit layer both times, while the line below shows a
    // single plug-in, made for the project's 8 bits. The second run thus uses the same plug-in
    // again.
    EXPECT_THAT(bits_seen, ElementsAre(16, 16));
    EXPECT_THAT(behaviour->made_bits, ElementsAre(8));
    EXPECT_THAT(watch.entries(), ::testing::Contains("Plugin type mismatch cleared.\n"));
}

TEST_F(Host_Dispatch, TheSecondRunAfterAMismatchGetsOnlyTheLayersOfTheFirst) {
    adapter = make_adapter(declare_two_layers);
    setup_params(*adapter);
    host.settings().layer_bits = 16;
    host.settings().project_bit_depth = 0;
    host.connect_layer("mask layer", layer_of(pattern(2, 2, 32768)));
    host.connect_layer("second", layer_of(pattern(3, 2, 32768)));
    int runs = 0;
    behaviour->update_ui = [&](const Plugin::Context& context) {
        // The counter makes the two runs ask for different layers: the first for the mask, the
        // second for one the first did not touch. A plug-in whose checkouts change between the
        // runs breaks the rule that the second is served only from what the first collected.
        context.checkout_layer(++runs == 1 ? "mask layer" : "second", context.current_time());
    };
    const Log_Watch watch;
    const auto command = host.begin_command(PF_Cmd_UPDATE_PARAMS_UI);
    auto second_try = make_adapter(declare_two_layers);
    try {
        // Called in place of main so that the exception itself reaches the test and its text can
        // be compared, where main would answer with an error code.
        second_try->dispatch(command.cmd, command.in_data, command.out_data, command.params, command.output,
                             command.extra);
        ADD_FAILURE() << "the second run got a layer the first did not ask for";
    } catch (const Exception_Assert& e) {
        EXPECT_STREQ(e.what(), "if no entry from the previous try is available something went wrong");
    }
    // The adapter has to go before the command ends, because it still holds the layer kept from
    // the first run and can give it back only while the command is open.
    second_try.reset();
    EXPECT_THAT(host.end_command().reports, IsEmpty());
    EXPECT_EQ(runs, 2);
    EXPECT_THAT(watch.text(), HasSubstr("(_layer_type_retry_set.find (name) != _layer_type_retry_set.end()) in "
                                        "base/after_effects/after_effects_host line 254."));
}

TEST_F(Host_Dispatch, UserChangedParamNamesTheParameterByItsIdentifier) {
    setup_params(*adapter);
    // Slot 0 is the input, which is no control of the effect, and 99 lies past the last slot.
    // Neither these nor a command without extra data may reach the plug-in or even cause one to be
    // made, and none of them is an error.
    for (const PF_ParamIndex index : {0, 99}) {
        standalone::Command_Options options;
        options.changed_param = index;
        EXPECT_EQ(run(fresh(), PF_Cmd_USER_CHANGED_PARAM, options).err, PF_Err_NONE);
    }
    standalone::Command_Options no_extra;
    no_extra.null_extra = true;
    run(fresh(), PF_Cmd_USER_CHANGED_PARAM, no_extra);
    EXPECT_THAT(behaviour->changed, IsEmpty());
    EXPECT_THAT(behaviour->made_bits, IsEmpty());

    standalone::Command_Options options;
    // Slot 2 is the first of the colour's two identifiers, and the plug-in is told the parameter's
    // name, not its number.
    options.changed_param = 2;
    const auto result = run(fresh(), PF_Cmd_USER_CHANGED_PARAM, options);
    EXPECT_THAT(result.reports, IsEmpty());
    EXPECT_THAT(behaviour->changed, ElementsAre("colour"));
    // Made for the project's depth.
    EXPECT_THAT(behaviour->made_bits, ElementsAre(8));
}

// ---------------------------------------------------------------------------
// Contexts

TEST_F(Host_Dispatch, PluginContext) {
    setup_params(*adapter);
    host.settings().current_time = 250;
    host.settings().kind = standalone::Host_Kind::Premiere;
    const auto command = host.begin_command(PF_Cmd_UPDATE_PARAMS_UI);
    // The context takes its time, names and flags from the current command, so the adapter must be
    // attached before the context is asked for.
    attach(*adapter, command);
    const Plugin::Context context = adapter->plugin_context();
    EXPECT_EQ(context.current_time(), 2.5);
    // The host was set to Premiere above, and the name still reads like this: it does not follow
    // the kind of host.
    EXPECT_EQ(context.host_name(), "After Effects Host Name");
    EXPECT_EQ(context.source_name(), "Source");
    EXPECT_EQ(context.output_name(), "Output");
    context.force_rerender();
    EXPECT_EQ(command.out_data->out_flags, PF_OutFlag_FORCE_RERENDER);
    EXPECT_EQ(adapter->render_context_ae_cpu().source_size().x, 6);
    // Nothing connected: no layer.
    EXPECT_EQ(context.checkout_layer("mask layer", 2.5), nullptr);
    EXPECT_THAT(host.end_command().reports, IsEmpty());
}

TEST_F(Host_Dispatch, LayerInputsByName) {
    adapter = make_adapter([](Parameter_Factory& factory) {
        factory.make_float(Float_Parameter_Description("Source", "", 1));
        factory.make_layer(Layer_Parameter_Description("Source", "", 2));
        factory.make_layer(Layer_Parameter_Description("second", "", 3));
    });
    // The name "Source" leads to the effect's input, slot 0, even though two declared parameters
    // bear it too. Those two cannot be found by name in this way.
    EXPECT_EQ(adapter->parameter_index("Source"), 0);
    EXPECT_EQ(adapter->parameter_index("second"), 3);
    EXPECT_EQ(adapter->parameter_index("unknown"), -1);
    std::string name;
    // The first argument counts layer inputs only, from 0, and the result is the slot. The number
    // in slot 1 is passed over although it shares the layer's name. Past the last layer the answer
    // is -1, which ends a loop over them.
    EXPECT_EQ(adapter->layer_parameter(0, name), 2);
    EXPECT_EQ(name, "Source");
    EXPECT_EQ(adapter->layer_parameter(1, name), 3);
    EXPECT_EQ(name, "second");
    EXPECT_EQ(adapter->layer_parameter(2, name), -1);
}

TEST_F(Host_Dispatch, ALayerTheHostDoesNotShowHidesNoLayerAfterIt) {
    const auto declare = [](Parameter_Factory& factory) {
        // Identifier 0 marks the layer that the host does not show. It takes no slot, so the layer
        // after it is found at position 0 and in slot 1.
        factory.make_layer(Layer_Parameter_Description("unseen", "", 0));
        factory.make_layer(Layer_Parameter_Description("mask layer", "", 1));
    };
    adapter = make_adapter(declare);
    setup_params(*adapter);
    std::string name;
    EXPECT_EQ(adapter->layer_parameter(0, name), 1);
    EXPECT_EQ(name, "mask layer");
    EXPECT_EQ(adapter->layer_parameter(1, name), -1);

    host.connect_layer("mask layer", layer_of(pattern(2, 2, 255)));
    EXPECT_EQ(run(*make_adapter(declare), PF_Cmd_SMART_PRE_RENDER).err, PF_Err_NONE);
    std::vector<std::pair<PF_ParamIndex, A_long>> checkouts;
    for (const auto& checkout : host.last_pre_render().checkouts)
        checkouts.emplace_back(checkout.index, checkout.checkout_id);
    // Only the input and the visible layer are checked out, each with its extents first. Stopping
    // at the unseen layer would have lost the mask, and counting it would have moved the mask's
    // slot.
    EXPECT_THAT(checkouts, ElementsAre(std::make_pair(0, 10000), std::make_pair(1, 10001), std::make_pair(0, 0),
                                       std::make_pair(1, 1)));
    bool mask_seen = false;
    behaviour->render = [&](const Render_Call& call) {
        // The count is tested before at(), which throws for a name that is not in the map, so a
        // lost layer gives a failed check below and not an exception inside the render.
        mask_seen = call.layers.count("mask layer") == 1 && !is_absent(call.layers.at("mask layer"));
    };
    const auto result = run(*make_adapter(declare), PF_Cmd_RENDER);
    EXPECT_EQ(result.err, PF_Err_NONE);
    EXPECT_THAT(result.reports, IsEmpty());
    EXPECT_TRUE(mask_seen);
}

TEST_F(Host_Dispatch, ChecksAbortOnlyFromTheCallingThread) {
    setup_params(*adapter);
    const auto command = host.begin_command(PF_Cmd_SMART_RENDER);
    attach(*adapter, command);
    const Render_Context context = adapter->render_context_ae_cpu();
    std::atomic<long> pool_rows{0};
    const std::thread::id caller = std::this_thread::get_id();
    context.parallel_for(64, [&](const ThreadPool::Iteration& iteration) {
        // Counted because the split between threads changes from run to run and the expected
        // number of host calls depends on it. The counter is atomic, as several pool threads may
        // add to it at once.
        if (std::this_thread::get_id() != caller) ++pool_rows;
        context.check_abort();
        (void)iteration;
    });
    EXPECT_THAT(host.end_command().reports, IsEmpty());
    // Only the calling thread's rows asked the host.
    EXPECT_EQ(host.progress_calls(), 64 - pool_rows.load());
}

TEST_F(Host_Dispatch, DepthChannelCheckout) {
    setup_params(*adapter);
    standalone::Layer mask = layer_of(pattern(3, 2, 255));
    mask.depth = standalone::Depth_Channel{3, 2, false, {1, 2, 3, 4, 5, 6}};
    host.connect_layer("mask layer", mask);
    const auto command = host.begin_command(PF_Cmd_RENDER);
    attach(*adapter, command);
    const Plugin::Context context = adapter->plugin_context();
    {
        const auto depth = context.checkout_channel("mask layer", Channel::Category::Depth, Channel::Type::Float);
        ASSERT_NE(depth, nullptr);
        EXPECT_EQ(depth->components, 1);
        EXPECT_EQ(depth->bits_per_component, 32);
        EXPECT_EQ(depth->description.width, 3);
        // The pitch is in bytes, so the step to the next row is made on a char pointer before the
        // cast to float. The second row holds 4, 5 and 6, and its third value is the 6 expected
        // below.
        const auto* second_row = reinterpret_cast<const float*>(static_cast<const char*>(depth->data) + depth->pitch);
        EXPECT_EQ(second_row[2], 6.0f);
        // A channel that exists but not in the requested type gives a null pointer. A category
        // other than depth is a misuse by the caller and fails an assertion instead.
        EXPECT_EQ(context.checkout_channel("mask layer", Channel::Category::Depth, Channel::Type::Double), nullptr);
    }
    EXPECT_THROW(context.checkout_channel("mask layer", static_cast<Channel::Category>(1), Channel::Type::Float),
                 Exception_Assert);
    EXPECT_THAT(host.end_command().reports, IsEmpty());

    // A failed check-in is logged with its code and goes no further.
    host.faults().failing_callbacks["PF_CheckinLayerChannel"] = PF_Err_BAD_CALLBACK_PARAM;
    const auto again = host.begin_command(PF_Cmd_RENDER);
    attach(*adapter, again);
    const Log_Watch watch;
    {
        // The inner scope decides when the check-in happens: the channel is given back as this
        // pointer goes, after the log watch was made and before the command ends. The failure
        // arises during that release, so it can only be logged, and the test goes on normally
        // after the scope.
        const auto depth = context.checkout_channel("mask layer", Channel::Category::Depth, Channel::Type::Float);
        EXPECT_NE(depth, nullptr);
    }
    EXPECT_THAT(watch.text(), HasSubstr("(516). Thrown in file base/after_effects/helper/ae_helper line 470."));
    host.end_command();
}

}  // namespace
}  // namespace qm::test
