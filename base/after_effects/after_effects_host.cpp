// The host adapter: the answer to each host command, and the contexts it binds.

#include "base/after_effects/after_effects_host.h"

#include <algorithm>
#include <cstdio>
#include <new>
#include <utility>
#include <vector>

#include "AE_EffectCB.h"
#include "AE_GeneralPlug.h"
#include "base/after_effects/after_effects_channel.h"
#include "base/after_effects/after_effects_memory.h"
#include "base/after_effects/after_effects_parameter_factory.h"
#include "base/after_effects/helper/ae_helper.h"
#include "base/after_effects/helper/ae_suite.h"
#include "base/environment_information.h"
#include "base/system.h"
#include "util/assert.h"
#include "util/exception.h"
#include "util/log_system.h"
#include "util/singleton.h"
#include "util/stop_watch.h"

// Premiere's types before the After Effects SDK's PrSDKAESupport.h, which would
// otherwise declare a string of its own that conflicts with Premiere's. A block of
// its own keeps the order.
#include "PrSDKTypes.h"

#include "PrSDKAESupport.h"

namespace qm {

namespace {

// The input layer goes by this name throughout: it is the key of its region in the pre-render, the
// name whose checkout time the renders ask the plug-in for, and the one name parameter_index maps
// to slot 0.
const char* const source_layer_name = "Source";
const char* const output_layer_name = "Output";

// Line numbers of the reports raised here. They are part of what the log shows
// and stay fixed whatever the layout of this file, so that log readers and
// support notes keep matching them.
namespace report_line {
constexpr int scope_timer_pipeline = 126;
constexpr int retry_set_entry = 254;
constexpr int pending_mismatch = 477;
constexpr int pre_render_input_region = 728;
constexpr int pre_render_layer_region = 736;
constexpr int pre_render_input = 749;
constexpr int pre_render_layer = 759;
constexpr int smart_render_input = 782;
constexpr int smart_render_output = 801;
constexpr int smart_render_layer = 812;
constexpr int depth_of_command = 936;
constexpr int unexpected_depth = 943;
}  // namespace report_line

Log_System& log_system() { return Singleton<Log_System>::instance(); }

void write_info(const std::string& text) { write_log_entry(Log_System::Info, text); }

// Turns a host error code into an exception, so that the commands need no error paths of their
// own. Dispatch catches it and hands the code it carries back to the host.
void check(PF_Err err, int line) {
    if (err != PF_Err_NONE) throw Exception_After_Effects(pf_api_error_message, err, QM_SOURCE_FILE, line);
}

// The two rectangle types order their edges differently: the host's runs left, top, right, bottom,
// while Rectangle takes left, right, top, bottom. Going through this pair of functions keeps the
// edges from being swapped.
Rectangle<long> rectangle_of(const PF_LRect& rect) { return {rect.left, rect.right, rect.top, rect.bottom}; }

PF_LRect host_rect_of(const Rectangle<long>& rect) {
    return {static_cast<A_long>(rect.left), static_cast<A_long>(rect.top), static_cast<A_long>(rect.right),
            static_cast<A_long>(rect.bottom)};
}

// The host gives a scale as a fraction, so 10/11 becomes about 0.909. A zero denominator counts as
// square pixels instead of dividing by zero. The division is done in double because a float cannot
// hold every 32-bit numerator exactly.
float ratio_of(const PF_RationalScale& scale) {
    return scale.den == 0 ? 1.0f : static_cast<float>(static_cast<double>(scale.num) / scale.den);
}

// The request limited to the extent `d`, one edge after the other.
PF_LRect limit_to(Rectangle<long> r, const Rectangle<long>& d) {
    // Each edge that is moved drags the opposite one along when it would pass it, so the result
    // never turns inside out. With an extent of 0 to 100, a request of -10 to 50 becomes 0 to 50,
    // one of 120 to 150 becomes the empty span 100 to 100, and one of -30 to -10 becomes 0 to 0.
    if (r.left < d.left) {
        r.left = d.left;
        if (r.right < d.left) r.right = d.left;
    }
    if (r.right > d.right) {
        r.right = d.right;
        if (r.left > d.right) r.left = d.right;
    }
    if (r.top < d.top) {
        r.top = d.top;
        if (r.bottom < d.top) r.bottom = d.top;
    }
    if (r.bottom > d.bottom) {
        r.bottom = d.bottom;
        if (r.top > d.bottom) r.top = d.bottom;
    }
    return host_rect_of(r);
}

// Layers checked out for one classic render. They go back to the host after the
// render, the last one first, and a re-timed input after them, also when the
// render throws.
struct Held_Layers {
    std::shared_ptr<Layer_Typeless> retimed_source;
    std::vector<std::shared_ptr<Layer_Typeless>> layers;

    // The layers are popped one by one because the standard does not fix the order in which a
    // vector destroys its own elements.
    ~Held_Layers() {
        while (!layers.empty()) layers.pop_back();
        retimed_source.reset();
    }
};

}  // namespace

// Nothing may leave it: the exception it reports must still reach the caller.
void report_escaped_exception() noexcept {
    // A failure while logging ends here. Thrown out of a noexcept function, it would terminate the
    // process before main could pass the first exception on.
    try {
        write_log_entry(Log_System::Error, log_error_banner, "Exception escaped. Writing Error Log. Crashing now.\n");
        log_system().open_crash_file();
    } catch (...) {
    }
}

// ---------------------------------------------------------------------------
// Construction and the commands of no concern to this effect

After_Effects_Host::After_Effects_Host(std::string log_path, Plugin_Description description,
                                       std::shared_ptr<Plugin_Parameter> parameters,
                                       std::shared_ptr<Plugin_Factory_After_Effects_Base> factory,
                                       std::shared_ptr<Parameter_Factory_After_Effects> parameter_factory)
    : description(std::move(description)), factory(std::move(factory)),
      parameter_factory(std::move(parameter_factory)) {
    Log_System& log = log_system();
    // The path counts from the user's home folder, and the log starts switched off. While it is
    // off, the scope timers made below measure nothing.
    log.set_path(home_folder() + log_path);
    log.set_enabled(false);
    // The member has to be named through this: the argument of the same name was moved from in the
    // initialiser list and is empty by now. The factory learns its host before the parameters join
    // it.
    this->parameter_factory->host = this;
    parameters->join(this->parameter_factory);
}

After_Effects_Host::~After_Effects_Host() = default;

// Dispatch calls these seven for their commands. Their empty bodies leave out_data as the host
// passed it, so no sequence data is ever made that would need flattening or freeing.
void After_Effects_Host::sequence_setup(PF_InData*, PF_OutData*) {}
void After_Effects_Host::sequence_resetup(PF_InData*, PF_OutData*) {}
void After_Effects_Host::sequence_setdown(PF_InData*, PF_OutData*) {}
void After_Effects_Host::sequence_flatten(PF_InData*, PF_OutData*) {}
void After_Effects_Host::get_flattened_sequence_data(PF_InData*, PF_OutData*) {}
void After_Effects_Host::event(PF_InData*, PF_OutData*) {}
void After_Effects_Host::arbitrary_callback(PF_InData*, PF_OutData*) {}

// ---------------------------------------------------------------------------
// Entry and dispatch

PF_Err After_Effects_Host::main(PF_Cmd cmd, PF_InData* in_data, PF_OutData* out_data, PF_ParamDef* params[],
                                PF_LayerDef* output, void* extra) {
    // Dispatch turns running out of memory, an abort and a failed host call into error codes. Any
    // other exception arrives here, is logged and goes on to the caller.
    try {
        return dispatch(cmd, in_data, out_data, params, output, extra);
    } catch (...) {
        report_escaped_exception();
        // This rethrows the original exception even if the report failed inside, since that inner
        // exception was caught and finished within the report.
        throw;
    }
}

// Keeps the arguments of the running command. The contexts given to the plug-in capture the host
// object and read these members when they are called, so a plug-in kept from an earlier command
// sees the data of the present one. The pointers belong to the caller and are good only until the
// command returns.
void After_Effects_Host::set_command(PF_Cmd cmd, PF_InData* in_data, PF_OutData* out_data, PF_ParamDef* params[],
                                     PF_LayerDef* output, void* extra) {
    command = cmd;
    this->in_data = in_data;
    this->out_data = out_data;
    this->params = params;
    this->output = output;
    this->extra = extra;
}

PF_Err After_Effects_Host::dispatch(PF_Cmd cmd, PF_InData* in_data, PF_OutData* out_data, PF_ParamDef* params[],
                                    PF_LayerDef* output, void* extra) {
    // This must come before any handler: those without arguments, and the plug-in's callbacks,
    // work from the stored members alone.
    set_command(cmd, in_data, out_data, params, output, extra);

    // The timing report is written after a render whether or not it succeeded.
    const auto reported = [this](void (After_Effects_Host::*render_command)()) {
        // The exception is passed on after the report so that the outer handlers can still turn it
        // into an error code. The report swallows its own failures, which leaves the render's
        // exception the one rethrown.
        try {
            (this->*render_command)();
        } catch (...) {
            write_timing_report();
            throw;
        }
        write_timing_report();
    };

    PF_Err err = PF_Err_NONE;
    try {
        switch (cmd) {
            case PF_Cmd_ABOUT: about(); break;
            case PF_Cmd_GLOBAL_SETUP: global_setup(in_data, out_data); break;
            case PF_Cmd_PARAMS_SETUP: params_setup(); break;
            case PF_Cmd_SEQUENCE_SETUP: sequence_setup(in_data, out_data); break;
            case PF_Cmd_SEQUENCE_RESETUP: sequence_resetup(in_data, out_data); break;
            case PF_Cmd_SEQUENCE_FLATTEN: sequence_flatten(in_data, out_data); break;
            case PF_Cmd_SEQUENCE_SETDOWN: sequence_setdown(in_data, out_data); break;
            case PF_Cmd_FRAME_SETUP:
                // A zero origin says the output buffer is not shifted against the input: the
                // effect does not grow the frame to the left or the top.
                out_data->origin.h = 0;
                out_data->origin.v = 0;
                break;
            case PF_Cmd_RENDER: reported(&After_Effects_Host::render); break;
            case PF_Cmd_USER_CHANGED_PARAM: user_changed_param(); break;
            case PF_Cmd_UPDATE_PARAMS_UI: update_params_ui(); break;
            case PF_Cmd_EVENT: event(in_data, out_data); break;
            case PF_Cmd_ARBITRARY_CALLBACK: arbitrary_callback(in_data, out_data); break;
            case PF_Cmd_SMART_PRE_RENDER: smart_pre_render(); break;
            case PF_Cmd_SMART_RENDER: reported(&After_Effects_Host::smart_render); break;
            case PF_Cmd_GET_FLATTENED_SEQUENCE_DATA: get_flattened_sequence_data(in_data, out_data); break;
            // A command not listed is no error; it is answered with PF_Err_NONE.
            default: break;
        }
    } catch (const std::bad_alloc&) {
        err = PF_Err_OUT_OF_MEMORY;
    } catch (const Exception_Abort&) {
        // Thrown by check_abort when the user interrupts a render. The host is told of a
        // cancellation, not of a failure.
        err = PF_Interrupt_CANCEL;
    } catch (const Exception_After_Effects& e) {
        err = e.code;
    }

    // Only the user-change and interface-update commands run a plug-in operation
    // again after a mismatch; anywhere else it is a fault.
    if (get_mismatched_bits_per_channel() != 0) {
        // This stands after the try block, so an exception raised by the report is not turned into
        // an error code but reaches the handler in main.
        report_assert_failure("get_mismatched_bits_per_channel() == 0",
                              "there has been a plugin type mismatch that has not been dealt with", QM_SOURCE_FILE,
                              report_line::pending_mismatch);
    }
    return err;
}

// ---------------------------------------------------------------------------
// The commands

void After_Effects_Host::about() {
    // The text must fit the host's message field: the head line stays whole where
    // it can, and the description's line is cut to what is left.
    constexpr std::size_t capacity = PF_MAX_EFFECT_MSG_LEN;
    std::string name = description.name + " " + description.name_suffix;
    const bool with_patch = description.patch != 0;
    const char* const head_format = with_patch ? "%s v%d.%d.%d\r" : "%s v%d.%d\r";
    // With a null buffer and size 0, snprintf writes nothing and returns the length the text would
    // have, without the terminating zero. The patch number is passed for both formats; the shorter
    // one ignores the extra argument. A negative result, an encoding error, counts as length 0.
    const auto head_length = [&] {
        const int length = std::snprintf(nullptr, 0, head_format, name.c_str(), description.major, description.minor,
                                         description.patch);
        return length < 0 ? std::size_t{0} : static_cast<std::size_t>(length);
    };
    // Only the name gives way, so the version stays readable. If the capacity were 255 and the
    // head 260 characters long, the name would lose its last 5. The minimum keeps the unsigned
    // subtraction from wrapping when the excess is longer than the name.
    if (head_length() > capacity) name.resize(name.size() - std::min(name.size(), head_length() - capacity));
    // Measured again, because the name may just have been shortened.
    const std::size_t used = head_length();
    // With a capacity of 255 and a head of 20 characters, 235 remain for the description. A head
    // that fills the field leaves 0, and the comparison keeps the unsigned difference from
    // wrapping to a huge count.
    const std::string text = description.description.substr(0, used < capacity ? capacity - used : 0);

    if (with_patch) {
        // The host's sprintf knows no buffer size, so the cuts made above are what keeps the text
        // within return_msg. A change to this format must be made in head_format as well, or the
        // measured length no longer fits.
        in_data->utils->ansi.sprintf(out_data->return_msg, "%s v%d.%d.%d\r%s", name.c_str(), description.major,
                                     description.minor, description.patch, text.c_str());
    } else {
        in_data->utils->ansi.sprintf(out_data->return_msg, "%s v%d.%d\r%s", name.c_str(), description.major,
                                     description.minor, text.c_str());
    }
}

void After_Effects_Host::global_setup(PF_InData* in_data, PF_OutData* out_data) {
    write_environment_information(host_version_string(in_data), Plugin_Description(description));

    out_data->my_version = PF_VERSION(description.major, description.minor, description.patch, PF_Stage_RELEASE, 0);
    // The second flag makes the host send PF_Cmd_UPDATE_PARAMS_UI, without which update_params_ui
    // would never run. After Effects compares the flags set here with those in the effect's PiPL
    // resource, so a change has to be made in both places.
    out_data->out_flags = PF_OutFlag_DEEP_COLOR_AWARE | PF_OutFlag_SEND_UPDATE_PARAMS_UI;
    // A host below this version is not told of smart rendering and therefore renders through the
    // classic PF_Cmd_RENDER. Both render paths have to be kept working.
    if (api_version_at_least(in_data, 12, 5)) {
        // Bit 22 is the older thread-safety flag, which hosts no longer read; bit 27
        // is the one that lets them call the effect from their render threads.
        out_data->out_flags2 = PF_OutFlag2_REVEALS_ZERO_ALPHA | PF_OutFlag2_SUPPORTS_SMART_RENDER |
                               PF_OutFlag2_FLOAT_COLOR_AWARE | PF_OutFlag2_AE13_5_THREADSAFE |
                               PF_OutFlag2_SUPPORTS_GET_FLATTENED_SEQUENCE_DATA |
                               PF_OutFlag2_SUPPORTS_THREADED_RENDERING;
    }

    if (!host_is_premiere(in_data)) return;
    {
        Suite<PF_PixelFormatSuite1> formats(in_data->pica_basicP, kPFPixelFormatSuite, kPFPixelFormatSuiteVersion1);
        // The list is cleared first so that it holds exactly the three formats added next: BGRA in
        // 32-bit float, 16 and 8 bits, the same depths project_bits_per_channel accepts.
        formats->ClearSupportedPixelFormats(in_data->effect_ref);
        formats->AddSupportedPixelFormat(in_data->effect_ref, PrPixelFormat_BGRA_4444_32f);
        formats->AddSupportedPixelFormat(in_data->effect_ref, PrPixelFormat_BGRA_4444_16u);
        formats->AddSupportedPixelFormat(in_data->effect_ref, PrPixelFormat_BGRA_4444_8u);
    }
    // Checked-out frames then come in the render's pixel format; a host that
    // cannot do that still renders, so the answer does not matter.
    Suite<PF_UtilitySuite4> utility(in_data->pica_basicP, kPFUtilitySuite, kPFUtilitySuiteVersion4);
    utility->EffectWantsCheckedOutFramesToMatchRenderPixelFormat(in_data->effect_ref);
}

void After_Effects_Host::params_setup() {
    // Counts host slots, not parameters, since one parameter may take several. Three parameters
    // taking 1, 1 and 2 slots give 4, and num_params becomes 5 with the input. The host expects
    // this number to match what was really added.
    std::int64_t slots = 0;
    for (const auto& parameter : parameter_factory->parameters) {
        parameter->add_to_host();
        slots += parameter->implementation_count();
    }
    // Slot 0 is the effect's own input.
    out_data->num_params = static_cast<A_long>(1 + slots);
}

// Both render paths end here, once each has gathered its layers in its own way. The 0 lets the
// depth follow from the running command if the plug-in has yet to be made.
void After_Effects_Host::render_plugin(const Layer_Typeless& source, const Layer_Typeless& output_layer,
                                       const std::map<std::string, Layer_Typeless>& layers) {
    get_plugin(0)->render(source, output_layer, layers);
}

void After_Effects_Host::render() {
    // The output's pixel format is applied to the input world too, so source and output reach the
    // plug-in with the same layout.
    const Pixel_Format format = world_pixel_format(output, in_data);
    const Vector_2<float> scale = downsample_scale(in_data);
    Layer_Typeless source = layer_from_world(params[0]->u.ld, format, scale);

    // Declared before the render so that it is destroyed after it. The layers handed to the
    // plug-in are copies whose pixels still belong to the checkouts held here.
    Held_Layers held;
    const std::shared_ptr<Plugin> p = get_plugin(0);
    const A_long time = host_time(in_data, p->get_checkout_time(source_layer_name));
    // The plug-in may want its input from another time than the frame being rendered. Times are
    // compared in the host's units, and when they agree the input that came with the command
    // serves without a checkout.
    if (time != in_data->current_time) {
        // When the host has no input at that time the render keeps the input the
        // command carries.
        held.retimed_source = ae::checkout_layer(in_data, 0, time);
        if (held.retimed_source) source = *held.retimed_source;
    }

    const Layer_Typeless output_layer = layer_from_world(*output, format, scale);
    std::map<std::string, Layer_Typeless> layers;
    for (const Layer_Slot& slot : layer_slots()) {
        std::shared_ptr<Layer_Typeless> layer = ae::checkout_layer(in_data, slot.index, in_data->current_time);
        // An empty pointer is stored too, which does no harm: there is nothing to give back when
        // it is popped.
        held.layers.push_back(layer);
        if (!layer) {
            // A slot without a layer still gets an entry, so the plug-in finds every layer
            // parameter's name in the map.
            layers[slot.name] = absent_layer();
            continue;
        }
        // The classic render centres a layer of another size on the output.
        Layer_Typeless centred = *layer;
        // On an output of 1920 by 1080, a layer of 1000 by 500 gets the origin (460, 290). A layer
        // larger than the output gets a negative one: a width of 2000 gives -40. An odd difference
        // is rounded towards zero.
        centred.origin = {(output_layer.description.width - layer->description.width) / 2,
                          (output_layer.description.height - layer->description.height) / 2};
        centred.pixel_aspect = pixel_aspect_ratio(in_data);
        layers[slot.name] = centred;
    }

    render_plugin(source, output_layer, layers);
}

void After_Effects_Host::smart_pre_render() {
    auto* pre_render = static_cast<PF_PreRenderExtra*>(extra);
    // The rectangle stays empty during the first round of checkouts, which asks only how large the
    // layers are. It is filled in separately for each checkout of the second round.
    PF_RenderRequest request{};
    request.field = 0;
    // All four channels are wanted, and the colour of fully transparent pixels is to be kept,
    // matching the PF_OutFlag2_REVEALS_ZERO_ALPHA flag set in global_setup.
    request.channel_mask = 0xF;
    request.preserve_rgb_of_zero_alpha = 1;

    // The request is captured by reference, so each call sends the rectangle that was set last.
    // The caller's line number tells the four kinds of checkout apart in a report.
    const auto checkout = [&](PF_ParamIndex index, A_long id, A_long time, int line) {
        PF_CheckoutResult result{};
        check(pre_render->cb->checkout_layer(in_data->effect_ref, index, id, &request, time, in_data->time_step,
                                             in_data->time_scale, &result),
              line);
        return result;
    };
    const auto region_of = [&](const PF_CheckoutResult& result) {
        Region_Of_Definition region;
        // max_result_rect is the layer's whole extent and does not depend on the area requested,
        // which is why an empty request is enough here.
        region.rect = rectangle_of(result.max_result_rect);
        region.scale = downsample_scale(in_data);
        region.pixel_aspect = ratio_of(result.par);
        region.empty = false;
        return region;
    };

    // First the extent of every layer input, then what the plug-in needs of each.
    std::map<std::string, Region_Of_Definition> regions;
    // Checkout ids must be unique within one pre-render. The size queries use 10000 plus the slot
    // and so stay clear of the real checkouts, which use the slot itself: slot 3 is checked out as
    // 10003 here and as 3 below.
    regions[source_layer_name] =
        region_of(checkout(0, 10000, in_data->current_time, report_line::pre_render_input_region));
    const std::vector<Layer_Slot> slots = layer_slots();
    for (const Layer_Slot& slot : slots) {
        regions[slot.name] = region_of(
            checkout(slot.index, 10000 + slot.index, in_data->current_time, report_line::pre_render_layer_region));
    }

    const std::shared_ptr<Plugin> p = get_plugin(0);
    const Rectangle<long> requested = rectangle_of(pre_render->input->output_request.rect);
    // The plug-in translates the requested output area into the area it needs of this input,
    // knowing the extents of all of them. A blur, for instance, would ask for more than it was
    // asked for.
    request.rect = host_rect_of(p->region_of_interest(source_layer_name, requested, regions));
    // The result is not needed; the call registers the input under id 0, by which smart_render
    // fetches the pixels. The time may differ from the current one if the plug-in asks for it.
    checkout(0, 0, host_time(in_data, p->get_checkout_time(source_layer_name)), report_line::pre_render_input);
    for (const Layer_Slot& slot : slots) {
        request.rect = host_rect_of(p->region_of_interest(slot.name, requested, regions));
        checkout(slot.index, slot.index, host_time(in_data, p->get_checkout_time(slot.name)),
                 report_line::pre_render_layer);
    }

    const Region_Of_Definition definition = p->region_of_definition(regions);
    pre_render->output->max_result_rect = host_rect_of(definition.rect);
    // The host requires the result to lie within max_result_rect. A request of 0 to 1920 against a
    // definition of 100 to 500 yields 100 to 500.
    pre_render->output->result_rect = limit_to(requested, definition.rect);
    // Makes no promise that the result is opaque.
    pre_render->output->solid = 0;
}

void After_Effects_Host::smart_render() {
    auto* smart = static_cast<PF_SmartRenderExtra*>(extra);
    const Pixel_Format format = pixel_format_for_bits(smart->input->bitdepth);
    const Vector_2<float> scale = downsample_scale(in_data);

    // The checkout ids are those the pre-render used: 0 for the input, the host
    // index for a layer parameter. These worlds are not checked in by the effect.
    PF_EffectWorld* world = nullptr;
    check(smart->cb->checkout_layer_pixels(in_data->effect_ref, 0, &world), report_line::smart_render_input);
    // The host may succeed and still give no world, for example where the input has no pixels in
    // the requested area. The plug-in then gets an absent layer, not a null pointer.
    Layer_Typeless source = world ? layer_from_world(*world, format, scale) : absent_layer();
    source.pixel_aspect = pixel_aspect_ratio(in_data);

    world = nullptr;
    check(smart->cb->checkout_output(in_data->effect_ref, &world), report_line::smart_render_output);
    // An input can be absent, but without an output there is nowhere to render to.
    ASSERT_MSG(world != nullptr, "the host gave no output world");
    const Layer_Typeless output_layer = layer_from_world(*world, format, scale);

    std::map<std::string, Layer_Typeless> layers;
    for (const Layer_Slot& slot : layer_slots()) {
        // Reset for each slot: if a call left the pointer alone, the world of the previous layer
        // would otherwise pass for this one.
        world = nullptr;
        check(smart->cb->checkout_layer_pixels(in_data->effect_ref, slot.index, &world),
              report_line::smart_render_layer);
        if (!world) {
            layers[slot.name] = absent_layer();
            continue;
        }
        Layer_Typeless layer = layer_from_world(*world, format, scale);
        // Unlike the classic render, this path does not centre a layer on the output.
        layer.origin = {0, 0};
        layers[slot.name] = layer;
    }

    render_plugin(source, output_layer, layers);
}

void After_Effects_Host::user_changed_param() {
    const auto* changed = static_cast<const PF_UserChangedParamExtra*>(extra);
    // Slot 0 is the input; below it only bindings without a host slot would match.
    if (!changed || !in_data->pica_basicP || changed->param_index < 1) return;
    std::string identifier;
    bool found = false;
    for (const auto& parameter : parameter_factory->parameters) {
        // The host names the changed control by its slot, while the plug-in knows its parameters
        // by identifier; this search translates between the two.
        if (parameter->host_index == changed->param_index) {
            identifier = parameter->get_description().identifier;
            found = true;
            break;
        }
    }
    if (!found) return;

    get_plugin(0)->user_changed_param(identifier);
    if (mismatched_bits != 0) {
        get_plugin(mismatched_bits)->user_changed_param(identifier);
        // Must happen before the command ends, because dispatch reports a mismatch that is still
        // pending.
        clear_type_mismatch();
    }
}

void After_Effects_Host::update_params_ui() {
    get_plugin(0)->update_ui();
    if (mismatched_bits != 0) {
        get_plugin(project_bits_per_channel())->update_ui();
        clear_type_mismatch();
    }
}

// ---------------------------------------------------------------------------
// Plug-in, depth and profiling

std::shared_ptr<Plugin> After_Effects_Host::get_plugin(std::int64_t bits) {
    // An instance already held is returned as it is, so the depth matters only when one is made.
    // Passing 0 takes the depth from the running command.
    if (!plugin) {
        const std::int64_t depth = bits != 0 ? bits : project_bits_per_channel();
        plugin = factory->make(plugin_context(), render_context_ae_cpu(), QM_Render_Pipeline::Cpu,
                               static_cast<long>(depth), host_is_premiere(in_data));
    }
    return plugin;
}

namespace {

// The project's depth: 0 when the project interface cannot tell, or tells an
// index it has no depth for.
std::int64_t project_depth(PF_InData* in_data) {
    // Acquired outside the try block: an exception from acquiring the suite leaves the function,
    // while a failed call on it is answered with 0.
    Suite<AEGP_ProjSuite5> projects(in_data->pica_basicP, kAEGPProjSuite, kAEGPProjSuiteVersion5);
    try {
        AEGP_ProjectH project = nullptr;
        // After Effects has one project open at a time, so index 0 is the current one.
        check(projects->AEGP_GetProjectByIndex(0, &project), __LINE__);
        AEGP_ProjBitDepth depth = 0;
        check(projects->AEGP_GetProjectBitDepth(project, &depth), __LINE__);
        switch (depth) {
            case AEGP_ProjBitDepth_8: return 8;
            case AEGP_ProjBitDepth_16: return 16;
            case AEGP_ProjBitDepth_32: return 32;
            default: return 0;
        }
    } catch (const Exception_After_Effects&) {
        return 0;
    }
}

}  // namespace

std::int64_t After_Effects_Host::project_bits_per_channel() {
    std::int64_t bits = 0;
    // Each kind of command keeps its depth elsewhere. Those without pixels ask the project, the
    // classic render looks at its output world, and the smart commands carry the depth in their
    // extra data. The cast of extra is right only for the command of that case.
    switch (command) {
        case PF_Cmd_FRAME_SETUP:
        case PF_Cmd_USER_CHANGED_PARAM:
        case PF_Cmd_UPDATE_PARAMS_UI:
        case PF_Cmd_EVENT:
            bits = project_depth(in_data);
            // Without an answer from the project the widest depth is taken.
            if (bits < 1) bits = 32;
            break;
        case PF_Cmd_RENDER: bits = world_pixel_format(output, in_data).bits_per_component; break;
        case PF_Cmd_SMART_PRE_RENDER: {
            const auto* pre_render = static_cast<const PF_PreRenderExtra*>(extra);
            const PF_LRect& rect = pre_render->input->output_request.rect;
            // An empty request has no depth of its own; the widest is safe.
            const bool empty = rect.right <= rect.left || rect.bottom <= rect.top;
            bits = empty ? 32 : pre_render->input->bitdepth;
            break;
        }
        case PF_Cmd_SMART_RENDER: bits = static_cast<const PF_SmartRenderExtra*>(extra)->input->bitdepth; break;
        default: {
            write_log_entry(Log_System::Info, "can't get current project depth out of this command selector: ", command,
                            "\n");
            report_assert_failure("ASSERT_FAIL", "", QM_SOURCE_FILE, report_line::depth_of_command);
        }
    }
    if (bits != 8 && bits != 16 && bits != 32) {
        write_log_entry(Log_System::Info,
                        "there was an unexpected error when trying to get current project depth out of this command "
                        "selector: ",
                        pf_command_name(command), "(", command, "). returned bits_per_channel: ", bits, "\n");
        report_assert_failure("ASSERT_FAIL", "", QM_SOURCE_FILE, report_line::unexpected_depth);
    }
    return bits;
}

void After_Effects_Host::write_timing_report() {
    try {
        write_log_entry(Log_System::Info, timing_table.report(), "\n");
    } catch (...) {
        // The report runs after a render that may itself have failed; its own
        // failure must not replace that outcome.
    }
}

// ---------------------------------------------------------------------------
// Layer inputs

int After_Effects_Host::parameter_index(const std::string& name) const {
    // Checked before the parameters, so a layer parameter that has the same identifier as the
    // input cannot hide it.
    if (name == source_layer_name) return 0;
    for (const auto& parameter : parameter_factory->parameters) {
        // Only layer parameters count; a slider or checkbox with this identifier is passed over.
        if (dynamic_cast<const Layer_Parameter_AE*>(parameter.get()) && parameter->get_description().identifier == name)
            return parameter->host_index;
    }
    return -1;
}

std::vector<After_Effects_Host::Layer_Slot> After_Effects_Host::layer_slots() const {
    std::vector<Layer_Slot> slots;
    for (const auto& parameter : parameter_factory->parameters) {
        // A layer parameter without a host slot is left out, as is slot 0, the effect's own input.
        // Pre-render and smart render both walk this list, which is how their checkout ids come to
        // agree.
        if (dynamic_cast<const Layer_Parameter_AE*>(parameter.get()) && parameter->host_index >= 1)
            slots.push_back({parameter->host_index, parameter->get_description().identifier});
    }
    return slots;
}

int After_Effects_Host::layer_parameter(std::int64_t i, std::string& name) const {
    const std::vector<Layer_Slot> slots = layer_slots();
    // Here i counts layer parameters and is not a host slot. With layers in slots 2 and 5, i = 1
    // gives 5 and that layer's name; i = 2 gives -1 and leaves the name untouched.
    if (i < 0 || i >= static_cast<std::int64_t>(slots.size())) return -1;
    name = slots[static_cast<std::size_t>(i)].name;
    return slots[static_cast<std::size_t>(i)].index;
}

// ---------------------------------------------------------------------------
// Contexts

Render_Context After_Effects_Host::render_context_ae_cpu() {
    // The callbacks capture this host, not the present in_data, so they read whichever command is
    // running when they are called. The host must outlive every copy of the context.
    Render_Context context;
    context.map_memory = [](std::shared_ptr<Memory_Cpu> memory) {
        return std::make_shared<Mapped_Memory>(memory, memory);
    };
    context.make_memory = [this](long size) {
        auto memory = std::make_shared<Memory_Cpu_AE_Lazy>(size, in_data->pica_basicP);
        return std::make_shared<Mapped_Memory>(memory, memory);
    };
    context.map_memory_2d = [](std::shared_ptr<Memory_2d_Cpu> memory) {
        return std::make_shared<Mapped_Memory_2d>(memory, memory);
    };
    context.make_memory_2d = [this](long width, long height) {
        auto memory = std::make_shared<Memory_2d_Cpu_AE_Lazy>(width, height, in_data->pica_basicP);
        return std::make_shared<Mapped_Memory_2d>(memory, memory);
    };
    context.source_size = [this] { return Vector_2<long>{in_data->width, in_data->height}; };
    context.check_abort = [this] { check_abort(); };
    context.cpu_count = [](long request) { return get_cpu_count(request); };
    context.parallel_for = [this](long count, std::function<void(const ThreadPool::Iteration&)> job) {
        parallel_for(count, std::move(job));
    };
    context.time_stamp = [this](std::string name) { timing_table.time_stamp(std::move(name)); };
    context.scope_timer = [this](QM_Render_Pipeline pipeline, std::string name, long count) {
        // Real times only while the log is on; otherwise the timer measures nothing.
        if (log_system().is_enabled()) {
            if (pipeline != QM_Render_Pipeline::Cpu)
                report_assert_failure("pipeline == QM_Render_Pipeline::Cpu", "ASSERT()", QM_SOURCE_FILE,
                                      report_line::scope_timer_pipeline);
            return timing_table.scope_timer(name + " (Cpu)", count, std::make_shared<Stop_Watch_System>(), 0.0);
        }
        // The suffix sets these entries apart from measured ones in the timing report.
        return timing_table.scope_timer(name + " (Void)", count, std::make_shared<Stop_Watch_Void>(), 0.0);
    };
    context.scope_section = [this](std::string name) { return timing_table.scope_section(std::move(name)); };
    return context;
}

Plugin::Context After_Effects_Host::plugin_context() {
    Plugin::Context context;
    context.current_time = [this] { return frame_time(in_data); };
    // Adds to the flags so that others already set during this command survive.
    context.force_rerender = [this] { out_data->out_flags |= PF_OutFlag_FORCE_RERENDER; };
    context.host_name = [] { return std::string("After Effects Host Name"); };
    context.source_name = [] { return std::string(source_layer_name); };
    context.output_name = [] { return std::string(output_layer_name); };
    context.checkout_channel = [this](std::string name, Channel::Category category, Channel::Type type) {
        return ae::checkout_channel(in_data, parameter_index(name), category, type);
    };
    context.checkout_layer = [this](std::string name, double time) -> std::shared_ptr<Layer_Typeless> {
        // While the set is empty, layers come from the host; as soon as it holds an entry,
        // requests are answered from it alone.
        if (_layer_type_retry_set.empty()) {
            std::shared_ptr<Layer_Typeless> layer =
                ae::checkout_layer(in_data, parameter_index(name), host_time(in_data, time));
            // A missing layer or one of the expected depth is returned without further ado. A
            // 32-bit layer where 16 bits are expected is recorded as a mismatch of 32, and is
            // still returned so that the running operation can finish.
            if (!layer || layer->bits_per_component == project_bits_per_channel()) return layer;
            record_type_mismatch(layer->bits_per_component);
            _layer_type_retry_set[name] = layer;
            return layer;
        }
        // A second run after a mismatch sees exactly the layers of the first.
        const auto entry = _layer_type_retry_set.find(name);
        if (entry == _layer_type_retry_set.end())
            report_assert_failure("_layer_type_retry_set.find (name) != _layer_type_retry_set.end()",
                                  "if no entry from the previous try is available something went wrong", QM_SOURCE_FILE,
                                  report_line::retry_set_entry);
        return entry->second;
    };
    return context;
}

void After_Effects_Host::check_abort() {
    // Pool threads never call the host: they learn of an interruption through the flag.
    if (thread_pool.is_worker_thread()) {
        if (abort_seen) throw Exception_Abort();
        return;
    }
    // The call is made for its return value: a progress of 0 out of 1 reports nothing useful, but
    // any code other than PF_Err_NONE means the render is to stop.
    if (in_data->inter.progress(in_data->effect_ref, 0, 1) != PF_Err_NONE) {
        // Raised before the throw, so that pool threads stop at their next check while this thread
        // unwinds.
        abort_seen = true;
        throw Exception_Abort();
    }
}

void After_Effects_Host::parallel_for(long count, std::function<void(const ThreadPool::Iteration&)> job) {
    // A run that ended in an exception never reached the reset at the end, so the flag may still
    // be up. Left so, it would stop the new job's pool threads at their first check.
    abort_seen = false;
    thread_pool.set_thread_count(get_cpu_count(-1));
    thread_pool.run(count, std::move(job));
    abort_seen = false;
}

void After_Effects_Host::record_type_mismatch(std::int64_t bits) {
    write_log_entry(Log_System::Info,
                    "Plugin type mismatch detected. Plugin instantiated with: ", project_bits_per_channel(),
                    " bit. Mismatched type is ", bits, " bits\n");
    // Any value but 0 marks a mismatch as pending, so the depth found serves as the flag too.
    mismatched_bits = bits;
}

void After_Effects_Host::clear_type_mismatch() {
    mismatched_bits = 0;
    write_info("Plugin type mismatch cleared.\n");
}

}  // namespace qm
