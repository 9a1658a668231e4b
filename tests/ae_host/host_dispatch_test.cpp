// The host adapter's commands, results and contexts, in-process against the strict
// standalone host with a test plug-in whose behaviour each test sets.

#include <cstring>
#include <thread>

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
    factory.make_float(Float_Parameter_Description("distance", "", 1));
    factory.make_rgba(Rgba_Parameter_Description("colour", "", 2, 3));
    Layer_Parameter_Description mask("mask layer", "", 4);
    factory.make_layer(mask);
    factory.make_checkbox(Checkbox_Parameter_Description("invert", "", 5));
}

standalone::Image pattern(int width, int height, float scale) {
    standalone::Image image(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            float* p = image.at(x, y);
            p[0] = static_cast<float>((x * 7 + y * 3) % 16) / 15.0f * scale;
            p[1] = static_cast<float>((x + y * 5) % 16) / 15.0f * scale;
            p[2] = static_cast<float>((x * y) % 16) / 15.0f * scale;
            p[3] = scale;
        }
    return image;
}

class Host_Dispatch : public Adapter_Test {
protected:
    Host_Dispatch() {
        host.set_input(layer_of(pattern(6, 4, 255)));
        adapter = make_adapter(declare_controls);
    }

    // A new adapter for every command, as the entry point does; parameters registered.
    After_Effects_Host& fresh() {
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
    EXPECT_THAT(result.reports, IsEmpty());
    EXPECT_EQ(result.out_data.my_version, 0x90E00u);
    EXPECT_EQ(result.out_data.out_flags, 0x6000000);
    EXPECT_EQ(result.out_data.out_flags2, 0xC01480);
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
    host.faults().failing_callbacks["CheckoutsFollowRenderPixelFormat"] = PF_Err_INVALID_CALLBACK;
    const auto result = run(*adapter, PF_Cmd_GLOBAL_SETUP);
    EXPECT_EQ(result.err, PF_Err_NONE);
    EXPECT_THAT(result.reports, IsEmpty());
    EXPECT_THAT(host.supported_pixel_formats(),
                ElementsAre(PrPixelFormat_BGRA_4444_32f, PrPixelFormat_BGRA_4444_16u, PrPixelFormat_BGRA_4444_8u));
}

TEST_F(Host_Dispatch, ParamsSetupCountsTheInputAndEverySlot) {
    const auto result = run(*adapter, PF_Cmd_PARAMS_SETUP);
    EXPECT_THAT(result.reports, IsEmpty());
    EXPECT_EQ(result.out_data.num_params, 6);
    adapter = make_adapter([](Parameter_Factory&) {});
    EXPECT_EQ(run(*adapter, PF_Cmd_PARAMS_SETUP).out_data.num_params, 1);
}

TEST_F(Host_Dispatch, AboutText) {
    auto result = run(*adapter, PF_Cmd_ABOUT);
    EXPECT_THAT(result.reports, IsEmpty());
    EXPECT_STREQ(result.out_data.return_msg, "Morvane  v1.2.1\r\n\nA test effect.");

    description.patch = 0;
    result = run(fresh(), PF_Cmd_ABOUT);
    EXPECT_STREQ(result.out_data.return_msg, "Morvane  v1.2\r\n\nA test effect.");

    // A description too long for the host's field is cut to fit it.
    description.patch = 1;
    description.description = "\n\n" + std::string(400, 'x');
    result = run(fresh(), PF_Cmd_ABOUT);
    EXPECT_THAT(result.reports, IsEmpty());
    const std::string text = result.out_data.return_msg;
    EXPECT_EQ(text.size(), static_cast<std::size_t>(PF_MAX_EFFECT_MSG_LEN));
    EXPECT_EQ(text.substr(0, 19), "Morvane  v1.2.1\r\n\nx");
}

TEST_F(Host_Dispatch, CommandsOutsideTheTableAnswerZeroAndTouchNothing) {
    for (const PF_Cmd cmd : {2, 3, 9, 12, 16, 17, 18, 19, 20, 21, 25, 26, 27, 29, 30, 100, -1}) {
        SCOPED_TRACE(cmd);
        const auto command = host.begin_command(cmd);
        const PF_OutData before = *command.out_data;
        const PF_Err err =
            fresh().main(command.cmd, command.in_data, command.out_data, command.params, command.output, command.extra);
        EXPECT_EQ(err, PF_Err_NONE);
        EXPECT_EQ(std::memcmp(&before, command.out_data, sizeof before), 0);
        const auto result = host.end_command(err);
        EXPECT_THAT(result.calls, IsEmpty());
        EXPECT_THAT(result.reports, IsEmpty());
    }
    EXPECT_THAT(behaviour->made_bits, IsEmpty());
}

TEST_F(Host_Dispatch, FrameSetupZeroesTheOutputOrigin) {
    const auto command = host.begin_command(PF_Cmd_FRAME_SETUP);
    command.out_data->origin = {5, 7};
    EXPECT_EQ(adapter->main(command.cmd, command.in_data, command.out_data, command.params, command.output, command.extra),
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
    behaviour->render = [&](const Plugin::Context&, const Render_Context&, const Layer_Typeless& input,
                            const Layer_Typeless& output, const std::map<std::string, Layer_Typeless>& layers) {
        seen_input = input;
        seen_output = output;
        seen_mask = layers.at("mask layer");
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
    EXPECT_EQ(seen_mask.origin.x, 2);
    EXPECT_EQ(seen_mask.origin.y, 0);
    EXPECT_EQ(seen_mask.pixel_aspect, 1.5f);

    // Nothing connected: the absent layer.
    host.disconnect_layer("mask layer");
    run(fresh(), PF_Cmd_RENDER);
    EXPECT_TRUE(is_absent(seen_mask));
}

TEST_F(Host_Dispatch, ClassicRenderChecksTheInputOutAgainOnlyAtAnotherTime) {
    setup_params(*adapter);
    host.settings().current_time = 200;
    host.set_input(layer_of(pattern(6, 4, 255)), 0);
    host.set_input(layer_of(pattern(6, 4, 0)), 300);
    float first_red = -1;
    behaviour->render = [&](const Plugin::Context&, const Render_Context&, const Layer_Typeless& input,
                            const Layer_Typeless&, const std::map<std::string, Layer_Typeless>&) {
        first_red = static_cast<const unsigned char*>(input.data)[5];
    };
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
    behaviour->checkout_time = [](const Plugin::Context&, const std::string&) { return 0.5; };
    Layer_Typeless seen;
    behaviour->render = [&](const Plugin::Context&, const Render_Context&, const Layer_Typeless& input,
                            const Layer_Typeless&, const std::map<std::string, Layer_Typeless>&) { seen = input; };
    const auto result = run(fresh(), PF_Cmd_RENDER);
    EXPECT_EQ(result.err, PF_Err_NONE);
    EXPECT_THAT(result.reports, IsEmpty());
    EXPECT_EQ(behaviour->renders, 1);
    EXPECT_NE(seen.data, nullptr);
    EXPECT_EQ(seen.description.width, 6);
}

TEST_F(Host_Dispatch, SmartPreRenderAndRender) {
    setup_params(*adapter);
    host.settings().bits = 32;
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
        EXPECT_EQ(checkout.request.channel_mask, 0xF);
        EXPECT_EQ(checkout.request.preserve_rgb_of_zero_alpha, 1);
    }
    EXPECT_THAT(checkouts, ElementsAre(std::make_pair(0, 10000), std::make_pair(4, 10004), std::make_pair(0, 0),
                                       std::make_pair(4, 4)));
    EXPECT_THAT(behaviour->made_bits, ElementsAre(32));

    Layer_Typeless seen_mask;
    behaviour->render = [&](const Plugin::Context&, const Render_Context&, const Layer_Typeless& input,
                            const Layer_Typeless& output, const std::map<std::string, Layer_Typeless>& layers) {
        EXPECT_EQ(input.bits_per_component, 32);
        // The output world covers the part of the request the pre-render answered.
        EXPECT_EQ(output.description.width, 4);
        seen_mask = layers.at("mask layer");
    };
    result = run(fresh(), PF_Cmd_SMART_RENDER);
    EXPECT_EQ(result.err, PF_Err_NONE);
    EXPECT_THAT(result.reports, IsEmpty());
    EXPECT_EQ(behaviour->renders, 1);
    EXPECT_EQ(seen_mask.origin.x, 0);
    EXPECT_FALSE(is_absent(seen_mask));
}

TEST_F(Host_Dispatch, AnEmptyPreRenderRequestWorksInThirtyTwoBits) {
    setup_params(*adapter);
    host.settings().bits = 8;
    host.settings().output_request = PF_LRect{3, 3, 3, 5};
    EXPECT_EQ(run(fresh(), PF_Cmd_SMART_PRE_RENDER).err, PF_Err_NONE);
    EXPECT_THAT(behaviour->made_bits, ElementsAre(32));
}

TEST_F(Host_Dispatch, AHostErrorDuringARenderReturnsItsCodeAfterTheTimingReport) {
    setup_params(*adapter);
    run(fresh(), PF_Cmd_SMART_PRE_RENDER);
    host.faults().failing_callbacks["checkout_output"] = PF_Err_INVALID_CALLBACK;
    const Log_Watch watch;
    const auto result = run(fresh(), PF_Cmd_SMART_RENDER);
    EXPECT_EQ(result.err, PF_Err_INVALID_CALLBACK);
    EXPECT_THAT(result.reports, IsEmpty());
    EXPECT_EQ(behaviour->renders, 0);
    EXPECT_THAT(watch.text(), HasSubstr("base/after_effects/after_effects_host line 801."));
    EXPECT_THAT(watch.text(), HasSubstr("duration (s)"));
}

// ---------------------------------------------------------------------------
// Results of a command

TEST_F(Host_Dispatch, AnInterruptionReturnsCancelAndStillWritesTheTimingReport) {
    setup_params(*adapter);
    host.faults().cancel_after_progress_calls = 3;
    std::atomic<long> rows{0};
    behaviour->render = [&](const Plugin::Context&, const Render_Context& render_context, const Layer_Typeless&,
                            const Layer_Typeless&, const std::map<std::string, Layer_Typeless>&) {
        const auto timer = render_context.scope_timer(QM_Render_Pipeline::Cpu, "rows", 0);
        render_context.parallel_for(400, [&](const ThreadPool::Iteration&) {
            std::this_thread::sleep_for(std::chrono::microseconds(50));
            ++rows;
            render_context.check_abort();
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
    behaviour->render = [](const Plugin::Context&, const Render_Context& render_context, const Layer_Typeless&,
                           const Layer_Typeless&, const std::map<std::string, Layer_Typeless>&) {
        render_context.make_memory(1000)->cpu_data();
    };
    const auto result = run(fresh(), PF_Cmd_RENDER);
    EXPECT_EQ(result.err, PF_Err_OUT_OF_MEMORY);
    EXPECT_THAT(result.reports, IsEmpty());
}

TEST_F(Host_Dispatch, HostMemoryIsTakenLazilyAlignedAndGivenBack) {
    setup_params(*adapter);
    behaviour->render = [](const Plugin::Context&, const Render_Context& render_context, const Layer_Typeless&,
                           const Layer_Typeless&, const std::map<std::string, Layer_Typeless>&) {
        auto block = render_context.make_memory_2d(100, 3);
        EXPECT_EQ(block->cpu_pitch(), 128);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block->cpu_data()) % 64, 0u);
        EXPECT_EQ(block->cpu_data(), block->device_data());
        auto unused = render_context.make_memory(64);
    };
    const auto result = run(fresh(), PF_Cmd_RENDER);
    EXPECT_EQ(result.err, PF_Err_NONE);
    EXPECT_THAT(result.reports, IsEmpty());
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
        bits_seen.push_back(layer ? layer->bits_per_component : 0);
    };
    const Log_Watch watch;
    // The layer kept for the second run is checked in when the adapter goes.
    const auto result = run_once(make_adapter(declare_controls), PF_Cmd_UPDATE_PARAMS_UI);
    EXPECT_EQ(result.err, PF_Err_NONE);
    EXPECT_THAT(result.reports, IsEmpty());
    EXPECT_THAT(bits_seen, ElementsAre(16, 16));
    EXPECT_THAT(behaviour->made_bits, ElementsAre(8));
    EXPECT_THAT(watch.entries(), ::testing::Contains("Plugin type mismatch cleared.\n"));
}

TEST_F(Host_Dispatch, UserChangedParamNamesTheParameterByItsIdentifier) {
    setup_params(*adapter);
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
    attach(*adapter, command);
    const Plugin::Context context = adapter->plugin_context();
    EXPECT_EQ(context.current_time(), 2.5);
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
    EXPECT_EQ(adapter->parameter_index("Source"), 0);
    EXPECT_EQ(adapter->parameter_index("second"), 3);
    EXPECT_EQ(adapter->parameter_index("unknown"), -1);
    std::string name;
    EXPECT_EQ(adapter->layer_parameter(0, name), 2);
    EXPECT_EQ(name, "Source");
    EXPECT_EQ(adapter->layer_parameter(1, name), 3);
    EXPECT_EQ(name, "second");
    EXPECT_EQ(adapter->layer_parameter(2, name), -1);
}

TEST_F(Host_Dispatch, ChecksAbortOnlyFromTheCallingThread) {
    setup_params(*adapter);
    const auto command = host.begin_command(PF_Cmd_SMART_RENDER);
    attach(*adapter, command);
    const Render_Context context = adapter->render_context_ae_cpu();
    std::atomic<long> pool_rows{0};
    context.parallel_for(64, [&](const ThreadPool::Iteration& iteration) {
        if (adapter->thread_pool.is_worker_thread()) ++pool_rows;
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
        const auto* second_row = reinterpret_cast<const float*>(static_cast<const char*>(depth->data) + depth->pitch);
        EXPECT_EQ(second_row[2], 6.0f);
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
        const auto depth = context.checkout_channel("mask layer", Channel::Category::Depth, Channel::Type::Float);
        EXPECT_NE(depth, nullptr);
    }
    EXPECT_THAT(watch.text(), HasSubstr("(516). Thrown in file base/after_effects/helper/ae_helper line 470."));
    host.end_command();
}

}  // namespace
}  // namespace qm::test
