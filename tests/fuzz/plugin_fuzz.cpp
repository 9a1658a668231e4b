// Fuzz target: the plug-in, linked in, driven through the strict standalone host by
// a random sequence of the commands a host sends: renders on both paths and both
// hosts at every depth, with random layer and mask sizes, origins, row padding
// (layers as images or already in the host's world layout, as the tool gives them),
// downsampling, output requests, times and interruptions, between random control
// values (keyframes too), parameter changes, interface updates, sequence data
// commands and about. A crash, a sanitizer report, an error code for a render a
// host could ask for, or any conformance report of the host is a finding.

#include "standalone_host/standalone_host.h"
#include "standalone_host/world_pixels.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

// Each input becomes one whole session with a simulated host: settings are drawn, the plug-in is
// started, up to eight random steps run, and it is stopped. A single FuzzedDataProvider supplies
// the choices, so the order of the draws defines what an input's bytes mean; adding or moving a
// draw gives saved inputs another meaning. The steps share one Standalone_Host, so a parameter
// value, the current time or a setting changed by one step is still there for the next. Command
// results go through expect_clean, which ends the process at the first problem.
extern "C" PF_Err EntryPointFunc(PF_Cmd cmd, PF_InData* in_data, PF_OutData* out_data, PF_ParamDef* params[],
                                 PF_LayerDef* output, void* extra);

namespace {

using namespace qm::standalone;

// Aborting, rather than returning a failure, is what makes libFuzzer count the input as a crash
// and keep it.
[[noreturn]] void finding(const std::string& what) {
    std::fprintf(stderr, "finding: %s\n", what.c_str());
    std::abort();
}

// Reports are checked before the error code and regardless of may_cancel, so a cancelled render
// must still be free of them. may_cancel excuses PF_Interrupt_CANCEL alone; other error codes stay
// findings.
void expect_clean(const std::string& step, PF_Err err, const std::vector<std::string>& reports, bool may_cancel) {
    for (const std::string& report : reports) finding(step + ": conformance report: " + report);
    if (err != PF_Err_NONE && !(may_cancel && err == PF_Interrupt_CANCEL))
        finding(step + ": error code " + std::to_string(err));
}

// For the commands of start and stop, where no interruption is requested, so a cancel code counts
// as an error too.
void expect_clean(const std::string& step, const std::vector<Command_Result>& results) {
    for (const Command_Result& result : results)
        expect_clean(step + " " + command_name(result.cmd), result.err, result.reports, false);
}

// The channel values are still whole numbers from 0 to 255 on return; the caller has to run
// to_depth on the image before handing it over.
Layer random_layer(FuzzedDataProvider& input) {
    Layer layer;
    const int width = input.ConsumeIntegralInRange(1, 40), height = input.ConsumeIntegralInRange(1, 40);
    layer.image = Image(width, height);
    layer.origin_x = input.ConsumeIntegralInRange(-64, 64);
    layer.origin_y = input.ConsumeIntegralInRange(-64, 64);
    // A few bytes drawn from the input, repeated over the image: cheap, and every
    // value the fuzzer finds interesting reaches the plug-in.
    std::vector<std::uint8_t> tile = input.ConsumeBytes<std::uint8_t>(input.ConsumeIntegralInRange(1, 16));
    // ConsumeBytes returns fewer bytes than asked for once the input runs out, possibly none, and
    // the modulo below needs a size above zero.
    if (tile.empty()) tile.push_back(0);
    for (std::size_t i = 0; i < layer.image.rgba.size(); ++i) layer.image.rgba[i] = tile[i % tile.size()];
    return layer;
}

// Scales the byte values of an image to the host's range at `bits`.
void to_depth(Image& image, int bits) {
    // A byte of 255 becomes 255 at 8 bits, 32768 at 16 bits and 1.0 at 32 bits.
    const float top = bits == 8 ? 1.f : bits == 16 ? 32768.f / 255 : 1.f / 255;
    for (float& value : image.rgba) value *= top;
}

// The layer handed over already in the layout of the host's worlds, as the tool does.
void as_world_pixels(Layer& layer, const Settings& settings) {
    // Expects an image already scaled by to_depth and the row padding of this render already in
    // settings, since both go into the bytes built here.
    auto pixels = std::make_shared<World_Pixels>();
    pixels->format = World_Format{settings.kind, settings.bits};
    pixels->width = layer.image.width;
    pixels->height = layer.image.height;
    pixels->rowbytes = world_rowbytes(pixels->format, pixels->width, settings.row_padding);
    pixels->bytes = world_bytes(layer.image, pixels->format, static_cast<int>(pixels->rowbytes), 0);
    layer.pixels = std::move(pixels);
    // Emptied last, because the size and the bytes above are read from it; from here on the layer
    // carries its content in pixels only.
    layer.image = Image();
}

void set_random_value(Standalone_Host& host, FuzzedDataProvider& input) {
    const std::vector<Parameter_Record> records = host.parameters();
    if (records.empty()) return;
    const Parameter_Record& record = records[input.ConsumeIntegralInRange<std::size_t>(0, records.size() - 1)];
    std::optional<A_long> time;
    // Keyframe times share the grid of render times, 0 to 2000 in steps of 100, so renders can
    // land exactly on a key as well as between two.
    if (input.ConsumeBool()) time = input.ConsumeIntegralInRange(0, 20) * 100;
    const auto unit = [&input] { return input.ConsumeProbability<double>(); };
    const PF_ParamDef& def = record.def;
    switch (def.param_type) {
        case PF_Param_FLOAT_SLIDER: {
            double low = def.u.fs_d.valid_min, high = def.u.fs_d.valid_max;
            // An infinite limit has to give way to the slider's, or the interpolation below would
            // not yield a finite value. With no valid limits, a slider from 0 to 100 and a unit of
            // 0.25, the value is 25. Finite limits are narrowed only on a coin toss, so values
            // outside the slider's range get tried too.
            if (!std::isfinite(low) || !std::isfinite(high) || input.ConsumeBool()) {
                low = std::max<double>(low, def.u.fs_d.slider_min);
                high = std::min<double>(high, def.u.fs_d.slider_max);
            }
            host.set_float(record.slot, low + (high - low) * unit(), time);
            break;
        }
        case PF_Param_ANGLE:
            host.set_angle(record.slot, input.ConsumeFloatingPointInRange(-3600.0, 3600.0), time);
            break;
        case PF_Param_CHECKBOX: host.set_checkbox(record.slot, input.ConsumeBool(), time); break;
        case PF_Param_POPUP:
            // Choices count from 1, and an empty list would ask the provider for the range 1 to 0,
            // on which it aborts.
            if (!record.choices.empty())
                host.set_popup(record.slot,
                               input.ConsumeIntegralInRange<int>(1, static_cast<int>(record.choices.size())), time);
            break;
        case PF_Param_POINT:
            host.set_point(record.slot, input.ConsumeFloatingPointInRange(-200.0, 200.0),
                           input.ConsumeFloatingPointInRange(-200.0, 200.0), time);
            break;
        case PF_Param_COLOR: host.set_color(record.slot, unit(), unit(), unit(), time); break;
        default: break;
    }
}

void render(Standalone_Host& host, FuzzedDataProvider& input) {
    Settings& settings = host.settings();
    settings.row_padding = input.ConsumeIntegralInRange(0, 16) * 4;
    Render_Job job;
    job.input = random_layer(input);
    // Scaling comes before the optional conversion, which leaves no image behind to scale.
    to_depth(job.input.image, settings.bits);
    if (input.ConsumeBool()) as_world_pixels(job.input, settings);
    if (input.ConsumeBool()) {
        job.mask = random_layer(input);
        to_depth(job.mask->image, settings.bits);
        if (input.ConsumeBool()) as_world_pixels(*job.mask, settings);
    }
    job.time = input.ConsumeIntegralInRange(0, 20) * 100;
    job.downsample_x = PF_RationalScale{1, input.ConsumeIntegralInRange<A_u_long>(1, 8)};
    job.downsample_y =
        input.ConsumeBool() ? job.downsample_x : PF_RationalScale{1, input.ConsumeIntegralInRange<A_u_long>(1, 8)};
    // Premiere always takes the classic path and After Effects at 32 bits always the smart one; at
    // 8 or 16 bits a draw decides, and only then is it consumed.
    const bool classic_only = settings.kind == Host_Kind::Premiere || (settings.bits != 32 && input.ConsumeBool());
    job.path = classic_only ? Render_Path::Classic : Render_Path::Smart;
    // Settings outlive the step, so a request from an earlier smart render would otherwise carry
    // over into this one.
    settings.output_request.reset();
    if (job.path == Render_Path::Smart && input.ConsumeBool()) {
        const A_long left = input.ConsumeIntegralInRange(-8, 40), top = input.ConsumeIntegralInRange(-8, 40);
        // Right and bottom are built from left and top plus 0 to 48, so the rectangle may be empty
        // but is never inverted.
        settings.output_request =
            PF_LRect{left, top, left + input.ConsumeIntegralInRange(0, 48), top + input.ConsumeIntegralInRange(0, 48)};
    }
    const bool cancel = input.ConsumeIntegralInRange(0, 7) == 0;
    if (cancel) host.faults().cancel_after_progress_calls = input.ConsumeIntegralInRange(0, 40);
    const Frame_Result frame = host.render(EntryPointFunc, job);
    // Cleared before the next step, whose commands may be checked without any allowance for a
    // cancel.
    host.faults().cancel_after_progress_calls.reset();
    for (const Command_Result& result : frame.commands)
        expect_clean("render " + command_name(result.cmd), result.err, result.reports, cancel);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    Settings settings;
    settings.kind = input.ConsumeBool() ? Host_Kind::Premiere : Host_Kind::After_Effects;
    settings.bits = std::vector<int>{8, 16, 32}[input.ConsumeIntegralInRange(0, 2)];
    settings.pixel_aspect_ratio =
        PF_RationalScale{input.ConsumeIntegralInRange<A_long>(1, 3), input.ConsumeIntegralInRange<A_u_long>(1, 3)};
    Standalone_Host host(settings);
    expect_clean("start", host.start(EntryPointFunc));
    // Stops when the bytes run out, since an exhausted provider returns the low end of each range
    // and the remaining steps would all be renders.
    for (int step = 0; step < 8 && input.remaining_bytes() > 0; ++step) {
        // Of the ten values three go to renders and two to parameter changes, the other steps
        // getting one each.
        switch (input.ConsumeIntegralInRange(0, 9)) {
            case 0:
            case 1:
            case 2: render(host, input); break;
            case 3:
            case 4: set_random_value(host, input); break;
            case 5: {
                Command_Options options;
                // Index 0 is the input layer in After Effects' numbering, so the draw starts at 1.
                options.changed_param = input.ConsumeIntegralInRange<PF_ParamIndex>(
                    1, static_cast<PF_ParamIndex>(host.parameters().size()));
                const Command_Result result = host.run(EntryPointFunc, PF_Cmd_USER_CHANGED_PARAM, options);
                expect_clean("user changed param", result.err, result.reports, false);
                break;
            }
            case 6: {
                const Command_Result result = host.run(EntryPointFunc, PF_Cmd_UPDATE_PARAMS_UI);
                expect_clean("update params ui", result.err, result.reports, false);
                break;
            }
            case 7: {
                const PF_Cmd sequence_commands[] = {PF_Cmd_SEQUENCE_RESETUP, PF_Cmd_SEQUENCE_FLATTEN,
                                                    PF_Cmd_GET_FLATTENED_SEQUENCE_DATA};
                const PF_Cmd cmd = sequence_commands[input.ConsumeIntegralInRange(0, 2)];
                const Command_Result result = host.run(EntryPointFunc, cmd);
                expect_clean(command_name(cmd), result.err, result.reports, false);
                break;
            }
            case 8: {
                const Command_Result result = host.about(EntryPointFunc);
                expect_clean("about", result.err, result.reports, false);
                break;
            }
            default: host.settings().current_time = input.ConsumeIntegralInRange(0, 20) * 100; break;
        }
    }
    expect_clean("stop", host.stop(EntryPointFunc));
    return 0;
}
