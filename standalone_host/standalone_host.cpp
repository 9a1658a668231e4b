// The public face of the standalone host and the command sequences of each host.

#include "standalone_host/standalone_host.h"

#include <stdexcept>

#include "standalone_host/code_names.h"
#include "standalone_host/host_state.h"

namespace qm::standalone {

namespace {

// Holds a plug-in's parameter values and layers, sends it commands through its entry point and
// strings those commands into start, render and stop sequences. The state lives in Impl, guarded
// by a recursive mutex that is let go while the plug-in runs. A render job flows from render,
// which puts layers, values and output buffer in place, through render_frame, which picks the
// command sequence, to run, which wraps one entry call between begin_command and end_command. Keys
// name a parameter by slot or by name, and slot 0 is the effect's input.
std::string type_name(PF_ParamType type) {
    switch (type) {
        case PF_Param_LAYER: return "layer";
        case PF_Param_SLIDER: return "slider";
        case PF_Param_FIX_SLIDER: return "fixed slider";
        case PF_Param_ANGLE: return "angle";
        case PF_Param_CHECKBOX: return "checkbox";
        case PF_Param_COLOR: return "colour";
        case PF_Param_POINT: return "point";
        case PF_Param_POPUP: return "popup";
        case PF_Param_FLOAT_SLIDER: return "float slider";
        case PF_Param_GROUP_START: return "group start";
        case PF_Param_GROUP_END: return "group end";
        case PF_Param_BUTTON: return "button";
    }
    return "type " + std::to_string(type);
}

// For error texts: a key made from slot 3 reads as slot 3, and a key made from a name reads as
// that name in quotes.
std::string describe(const Param_Key& key) {
    return key.slot() ? "slot " + std::to_string(*key.slot()) : "\"" + key.name() + "\"";
}

}  // namespace

std::string command_name(PF_Cmd cmd) { return name_of_command(cmd); }

std::string error_name(PF_Err err) { return name_of_error(err); }

// Joins the reports of the frame's commands in the order the commands ran.
std::vector<std::string> Frame_Result::reports() const {
    std::vector<std::string> all;
    for (const auto& c : commands) all.insert(all.end(), c.reports.begin(), c.reports.end());
    return all;
}

Standalone_Host::Standalone_Host() : Standalone_Host(Settings{}) {}

// Registration comes last, when Impl exists and has its settings, because from then on callbacks
// that do not name their effect can find this host.
Standalone_Host::Standalone_Host(const Settings& settings) : impl(std::make_unique<Impl>()) {
    impl->settings = settings;
    register_host(impl.get());
}

// The body runs before the members are destroyed, so the registry lets go of Impl while it still
// exists.
Standalone_Host::~Standalone_Host() { unregister_host(impl.get()); }

Settings& Standalone_Host::settings() { return impl->settings; }
Faults& Standalone_Host::faults() { return impl->faults; }

// ---- Parameters ----------------------------------------------------------------

std::vector<Parameter_Record> Standalone_Host::parameters() const {
    std::lock_guard<std::recursive_mutex> lock(impl->mutex);
    std::vector<Parameter_Record> all;
    // Starts at 1 because slot 0 is the effect's input; entry i of the result therefore describes
    // slot i + 1.
    for (std::size_t i = 1; i < impl->slots.size(); ++i) all.push_back(impl->slots[i].record);
    return all;
}

// Returns the first slot with this name, so a later duplicate can be reached by slot number but
// not by name. The search skips slot 0, so a found slot is at least 1 and -1 means there is none.
int Standalone_Host::slot_of(const std::string& name) const {
    std::lock_guard<std::recursive_mutex> lock(impl->mutex);
    for (std::size_t i = 1; i < impl->slots.size(); ++i)
        if (impl->slots[i].record.name == name) return static_cast<int>(i);
    return -1;
}

const Parameter_Record& Standalone_Host::parameter(const Param_Key& key) const { return impl->slot(key).record; }

void Standalone_Host::set_value(const Param_Key& key, const Param_Value& value, std::optional<A_long> time) {
    std::lock_guard<std::recursive_mutex> lock(impl->mutex);
    Slot& s = impl->slot(key);
    PF_ParamType type = s.record.def.param_type;
    // Layers are set through connect_layer, and groups and buttons have nothing to store. Other
    // types pass without a check that the value suits them; the typed setters below add that
    // check.
    if (type == PF_Param_LAYER || type == PF_Param_GROUP_START || type == PF_Param_GROUP_END || type == PF_Param_BUTTON)
        throw std::invalid_argument("parameter " + describe(key) + " is a " + type_name(type) + " and holds no value");
    impl->store_value(s, value, time);
}

namespace {

// Throws before anything is stored, so a setter used on the wrong type leaves the parameter as it
// was.
void expect_type(const Parameter_Record& record, const Param_Key& key, PF_ParamType type) {
    if (record.def.param_type != type)
        throw std::invalid_argument("parameter " + describe(key) + " is a " + type_name(record.def.param_type) +
                                    ", not a " + type_name(type));
}

}  // namespace

void Standalone_Host::set_float(const Param_Key& key, double value, std::optional<A_long> time) {
    expect_type(parameter(key), key, PF_Param_FLOAT_SLIDER);
    set_value(key, Param_Value{{value, 0, 0, 0}}, time);
}

void Standalone_Host::set_slider(const Param_Key& key, A_long value, std::optional<A_long> time) {
    // Exact match on the type: a fixed slider or a float slider is refused here, although
    // set_value itself would accept it.
    expect_type(parameter(key), key, PF_Param_SLIDER);
    set_value(key, Param_Value{{double(value), 0, 0, 0}}, time);
}

void Standalone_Host::set_angle(const Param_Key& key, double degrees, std::optional<A_long> time) {
    expect_type(parameter(key), key, PF_Param_ANGLE);
    set_value(key, Param_Value{{degrees, 0, 0, 0}}, time);
}

void Standalone_Host::set_checkbox(const Param_Key& key, bool value, std::optional<A_long> time) {
    expect_type(parameter(key), key, PF_Param_CHECKBOX);
    set_value(key, Param_Value{{value ? 1.0 : 0.0, 0, 0, 0}}, time);
}

void Standalone_Host::set_popup(const Param_Key& key, int host_value, std::optional<A_long> time) {
    const Parameter_Record& record = parameter(key);
    expect_type(record, key, PF_Param_POPUP);
    // Popup values count from 1. With three choices, 1, 2 and 3 pass, while 0 and 4 throw.
    if (host_value < 1 || host_value > record.def.u.pd.num_choices)
        throw std::invalid_argument("popup " + describe(key) + " has the values 1 to " +
                                    std::to_string(record.def.u.pd.num_choices) + ", not " +
                                    std::to_string(host_value));
    set_value(key, Param_Value{{double(host_value), 0, 0, 0}}, time);
}

void Standalone_Host::set_point(const Param_Key& key, double x, double y, std::optional<A_long> time) {
    expect_type(parameter(key), key, PF_Param_POINT);
    set_value(key, Param_Value{{x, y, 0, 0}}, time);
}

void Standalone_Host::set_color(const Param_Key& key, double red, double green, double blue,
                                std::optional<A_long> time) {
    expect_type(parameter(key), key, PF_Param_COLOR);
    set_value(key, Param_Value{{red, green, blue, 1.0}}, time);
}

Param_Value Standalone_Host::value(const Param_Key& key, std::optional<A_long> time) const {
    std::lock_guard<std::recursive_mutex> lock(impl->mutex);
    // Without a time the value is read at the settings' current time, which render sets to the
    // time of its job.
    return impl->value_at(impl->slot(key), time.value_or(impl->settings.current_time));
}

PF_ParamDef Standalone_Host::record(const Param_Key& key, std::optional<A_long> time) const {
    std::lock_guard<std::recursive_mutex> lock(impl->mutex);
    const Slot& s = impl->slot(key);
    // The key may be a name, so the slot is looked up first and its number passed on to build the
    // record.
    return impl->fill_record(s.record.slot, time.value_or(impl->settings.current_time));
}

void Standalone_Host::set_input(const Layer& layer, std::optional<A_long> time) { connect_layer(0, layer, time); }

void Standalone_Host::connect_layer(const Param_Key& key, const Layer& layer, std::optional<A_long> time) {
    std::lock_guard<std::recursive_mutex> lock(impl->mutex);
    Slot& s = impl->slot(key);
    if (s.record.def.param_type != PF_Param_LAYER)
        throw std::invalid_argument("parameter " + describe(key) + " is a " + type_name(s.record.def.param_type) +
                                    ", not a layer");
    // With a time, the layer is added as a key, replacing one at the same time and keeping the
    // others. Without a time, it becomes the constant layer and the keys go: after keys at 0 and
    // 10, one call without a time leaves just the new layer.
    if (time) {
        s.layer_keys[*time] = layer;
    } else {
        s.layer_keys.clear();
        s.layer = layer;
    }
}

void Standalone_Host::disconnect_layer(const Param_Key& key) {
    std::lock_guard<std::recursive_mutex> lock(impl->mutex);
    Slot& s = impl->slot(key);
    // Both the keys and the constant layer are cleared, so no time is left at which the slot has a
    // layer.
    s.layer_keys.clear();
    s.layer.reset();
}

// ---- What the plug-in told the host -----------------------------------------------

std::vector<PrPixelFormat> Standalone_Host::supported_pixel_formats() const {
    std::lock_guard<std::recursive_mutex> lock(impl->mutex);
    // Copied under the lock, so the caller's list stays as it is when later commands change the
    // host's.
    return impl->pixel_formats;
}

bool Standalone_Host::checkouts_follow_render_format() const {
    std::lock_guard<std::recursive_mutex> lock(impl->mutex);
    return impl->follow_render_format;
}

std::vector<std::pair<PF_ParamIndex, PF_ParamDef>> Standalone_Host::ui_updates() const {
    std::lock_guard<std::recursive_mutex> lock(impl->mutex);
    return impl->ui_updates;
}

long Standalone_Host::progress_calls() const {
    std::lock_guard<std::recursive_mutex> lock(impl->mutex);
    return impl->progress_count;
}

std::optional<PF_OutData> Standalone_Host::global_setup_answer() const {
    std::lock_guard<std::recursive_mutex> lock(impl->mutex);
    return impl->global_setup_answer;
}

// Unlike the getters above, this hands out the host's own record, so copy it if it must outlast
// further commands.
const Pre_Render_Record& Standalone_Host::last_pre_render() const { return impl->pre_render; }

// ---- Commands ----------------------------------------------------------------------

Command Standalone_Host::begin_command(PF_Cmd cmd, const Command_Options& options) {
    // The lock covers the preparation and is released on return, before the plug-in is entered, so
    // callbacks from other threads can take the mutex during the command.
    std::lock_guard<std::recursive_mutex> lock(impl->mutex);
    return impl->begin(cmd, options);
}

Command_Result Standalone_Host::end_command(PF_Err returned) {
    std::lock_guard<std::recursive_mutex> lock(impl->mutex);
    return impl->end(returned);
}

Command_Result Standalone_Host::run(PF_FilterProc entry, PF_Cmd cmd, const Command_Options& options) {
    Command c = begin_command(cmd, options);
    // Stays in place when the entry point throws, so such a command counts as failed.
    PF_Err err = PF_Err_INTERNAL_STRUCT_DAMAGED;
    std::string escaped;
    try {
        err = entry(c.cmd, c.in_data, c.out_data, c.params, c.output, c.extra);
    } catch (const std::exception& e) {
        escaped = e.what();
    } catch (...) {
        escaped = "an exception of unknown type";
    }
    // Reported before end_command, while the command is still open. The exception goes no further,
    // so the command is ended as after a normal return.
    if (!escaped.empty()) {
        std::lock_guard<std::recursive_mutex> lock(impl->mutex);
        impl->report("an exception left the entry point: " + escaped);
    }
    return end_command(err);
}

std::vector<Command_Result> Standalone_Host::start(PF_FilterProc entry) {
    std::vector<Command_Result> results;
    for (PF_Cmd cmd : {PF_Cmd_GLOBAL_SETUP, PF_Cmd_PARAMS_SETUP, PF_Cmd_SEQUENCE_SETUP}) {
        results.push_back(run(entry, cmd));
        // The failed command is the last result: if parameter setup fails, two results come back
        // and sequence setup is not run. Callers can tell success by the last entry's error.
        if (results.back().err != PF_Err_NONE) break;
    }
    return results;
}

std::vector<Command_Result> Standalone_Host::stop(PF_FilterProc entry) {
    // A braced list is evaluated left to right, so the sequence is set down before the global
    // state. The second command runs even when the first fails.
    return {run(entry, PF_Cmd_SEQUENCE_SETDOWN), run(entry, PF_Cmd_GLOBAL_SETDOWN)};
}

Command_Result Standalone_Host::about(PF_FilterProc entry) { return run(entry, PF_Cmd_ABOUT); }

Frame_Result Standalone_Host::render_frame(PF_FilterProc entry, Render_Path path) {
    const Settings& s = impl->settings;
    // Premiere takes the classic sequence whatever path was asked for.
    bool classic = s.kind == Host_Kind::Premiere || path == Render_Path::Classic;
    if (classic && s.kind == Host_Kind::After_Effects && s.bits == 32)
        throw std::invalid_argument("After Effects renders 32 bits per component only through smart rendering");

    // What the host would not ask of a plug-in that did not declare it.
    std::vector<std::string> capability;
    // Before a global setup answer exists there is nothing to compare with, so no such reports are
    // made. A mismatch is reported but does not stop the render.
    if (const auto& answer = impl->global_setup_answer) {
        if (s.kind == Host_Kind::After_Effects) {
            if (!classic && !(answer->out_flags2 & PF_OutFlag2_SUPPORTS_SMART_RENDER))
                capability.push_back("smart rendering, which the plug-in did not declare at global setup");
            if (s.bits == 16 && !(answer->out_flags & PF_OutFlag_DEEP_COLOR_AWARE))
                capability.push_back("16 bits, which the plug-in did not declare at global setup");
            if (s.bits == 32 && !(answer->out_flags2 & PF_OutFlag2_FLOAT_COLOR_AWARE))
                capability.push_back("32 bits, which the plug-in did not declare at global setup");
        } else {
            A_long code = pixel_format_code(Host_Kind::Premiere, s.bits);
            bool registered = false;
            // One registered format equal to the code for the current depth is enough.
            for (PrPixelFormat f : impl->pixel_formats) registered |= static_cast<A_long>(f) == code;
            if (!registered) capability.push_back("a pixel format the plug-in did not register at global setup");
        }
    }

    Frame_Result frame;
    // Runs one command, adds its result to the frame and tells whether the sequence may go on.
    auto step = [&](PF_Cmd cmd) {
        frame.commands.push_back(run(entry, cmd));
        Command_Result& r = frame.commands.back();
        // The mismatches are known before any command runs, so they are attached to the first one,
        // ahead of its own reports.
        if (frame.commands.size() == 1)
            for (const auto& c : capability)
                r.reports.insert(r.reports.begin(), command_name(cmd) + ": a render in " + c);
        // The first error is kept: if render fails and the setdown succeeds, the frame still
        // carries the render's error.
        if (frame.err == PF_Err_NONE) frame.err = r.err;
        // The pixels are moved, not copied, so read them from the frame and not from the command's
        // result.
        if (r.output) frame.output = std::move(*r.output);
        return r.err == PF_Err_NONE;
    };
    if (classic) {
        // A failed setup skips both render and setdown. After a successful setup the setdown runs
        // even if the render failed, so the pair stays balanced.
        if (step(PF_Cmd_FRAME_SETUP)) {
            step(PF_Cmd_RENDER);
            step(PF_Cmd_FRAME_SETDOWN);
        }
    } else if (step(PF_Cmd_SMART_PRE_RENDER)) {
        step(PF_Cmd_SMART_RENDER);
    }
    return frame;
}

// Time, downsampling, layers and values set for the job stay in the host afterwards; just the
// output target and the layer checksums are dropped.
Frame_Result Standalone_Host::render(PF_FilterProc entry, const Render_Job& job) {
    // The job's buffers belong to this render only.
    struct Job_Buffers {
        // Being a destructor, the cleanup also runs when a later step throws, such as a control
        // that set_value refuses. The host then keeps no pointer to the caller's output buffer.
        Impl& host;
        ~Job_Buffers() {
            std::lock_guard<std::recursive_mutex> lock(host.mutex);
            host.output_target = nullptr;
            host.layer_checksums.clear();
        }
    } job_buffers{*impl};
    {
        std::lock_guard<std::recursive_mutex> lock(impl->mutex);
        impl->settings.current_time = job.time;
        impl->settings.downsample_x = job.downsample_x;
        impl->settings.downsample_y = job.downsample_y;
        impl->output_target = job.output_into;
        // Taken before the commands, so the time in the plug-in holds none of it.
        for (const Layer* layer : {&job.input, job.mask ? &*job.mask : nullptr})
            if (layer != nullptr && layer->pixels) impl->layer_checksum(*layer->pixels);
    }
    // Connected without a time, so input keys from earlier calls are dropped and this layer stands
    // alone.
    set_input(job.input);
    if (job.mask) connect_layer("mask layer", *job.mask);
    else if (slot_of("mask layer") > 0) disconnect_layer("mask layer");
    // Uses set_value directly, so the typed setters' checks, such as the popup range, do not apply
    // here.
    for (const Control_Setting& c : job.controls) set_value(c.key, c.value, c.time);
    if (job.output_into != nullptr) {
        // Sized for the whole frame before the commands, so the time in the plug-in
        // holds no first touch of new memory.
        std::lock_guard<std::recursive_mutex> lock(impl->mutex);
        // Computed after the job's downsampling and input are in place. Right and bottom are used
        // as width and height, which relies on the frame starting at 0, 0.
        const PF_LRect frame = impl->frame_rect();
        const World_Format format = impl->render_format();
        job.output_into->reshape(format, frame.right, frame.bottom,
                                 world_rowbytes(format, frame.right, impl->settings.row_padding));
    }
    return render_frame(entry, job.path);
}

}  // namespace qm::standalone
