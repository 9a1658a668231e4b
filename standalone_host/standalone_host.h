#pragma once

// A host for running an effect plug-in outside After Effects and Premiere Pro: it
// plays either host towards the plug-in, as far as this plug-in talks to a host,
// for tests (in-process, with a fake or the real entry point) and for the
// command-line tool (with the plug-in library loaded by path).
//
// It hands out complete records, as the hosts lay them out, with every field a
// plausible value; the entries of its callback tables and suites that the plug-in
// must never call are traps, each of which reports itself by name.
//
// It keeps what a host keeps: its identity and the records of each command, the
// parameters the plug-in registered and their values over time, the layers, the
// suites and host memory. It is strict, as a host's conformance test would be:
// after every command it reports what the plug-in left wrong (a parameter, suite,
// handle or channel not given back, a callback from a foreign thread, a name too
// long for its field, a persistent id used twice, a wrong parameter count, writes
// into input worlds or past the rows of the output). It injects faults on request.
//
// Use: configure `settings()`, `start` the plug-in (global, parameter and sequence
// setup), set control values and layers, `render_frame` as often as needed, `stop`.
// Or, for a test of the plug-in's host code itself, `begin_command` hands out the
// records of one command, the test calls its code, and `end_command` collects the
// reports. One command at a time; a host object belongs to one thread at a time,
// several hosts may run at once on different threads.

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "AE_ChannelSuites.h"
#include "AE_Effect.h"
#include "AE_EffectCB.h"
#include "AE_EffectCBSuites.h"
#include "AE_EffectSuites.h"
#include "AE_GeneralPlug.h"
#include "PrSDKMALErrors.h"
#include "SPBasic.h"
#include "SPErrorCodes.h"

// Premiere's types (through its app-info suite) before the After Effects SDK's
// PrSDKAESupport.h, which would otherwise declare a string of its own that
// conflicts with Premiere's. A block of its own keeps the order.
#include "PrSDKAppInfoSuite.h"

#include "PrSDKAESupport.h"

// The name under which a plug-in exports its entry point, and its PiPL names it.
#define MORVANE_ENTRY_POINT_NAME "EntryPointFunc"

namespace qm::standalone {

enum class Host_Kind { After_Effects, Premiere };

// Application ids the hosts give in in_data->appl_id.
inline constexpr A_long appl_id_after_effects = 0x46585443;  // 'FXTC'
inline constexpr A_long appl_id_premiere = 0x50724D72;       // 'PrMr'

// Smart: SMART_PRE_RENDER and SMART_RENDER. Classic: FRAME_SETUP, RENDER, FRAME_SETDOWN
// (Premiere Pro always renders classic).
enum class Render_Path { Smart, Classic };

// An image in host component units, four values per pixel in the order red, green,
// blue, alpha, top row first: 0 to 255 at 8 bits, 0 to 32768 at 16 bits, floats
// (1 is full) at 32 bits. The host lays it out in the pixel format of each command.
struct Image {
    int width = 0;
    int height = 0;
    std::vector<float> rgba;

    Image() = default;
    Image(int width, int height, float red = 0, float green = 0, float blue = 0, float alpha = 0);
    float* at(int x, int y) { return rgba.data() + (static_cast<std::size_t>(y) * width + x) * 4; }
    const float* at(int x, int y) const { return rgba.data() + (static_cast<std::size_t>(y) * width + x) * 4; }
};

// Depth values of a layer, offered through "PF AE Channel Suite", one per pixel,
// stored in single or double precision.
struct Depth_Channel {
    int width = 0;
    int height = 0;
    bool double_precision = false;
    std::vector<double> values;
};

struct World_Pixels;

// A layer as the host hands it out: a full-resolution image (the host shrinks it by
// the downsampling of the command, averaging boxes of pixels), the place of its
// first pixel, its pixel aspect ratio and optional auxiliary channels. The image is
// `pixels` when they are given, already in the layout of the host's worlds, and
// `image` otherwise.
struct Layer {
    Image image;
    std::shared_ptr<const World_Pixels> pixels;
    A_long origin_x = 0;
    A_long origin_y = 0;
    PF_RationalScale pixel_aspect{1, 1};
    std::optional<Depth_Channel> depth;

    int width() const;
    int height() const;
};

// A control's value, independent of its record: float slider and slider: v[0];
// angle: degrees; checkbox: 0 or 1; popup: the host's value, counted from 1; point:
// x, y in pixels of the full-resolution layer (the host scales them to the
// resolution of each command); colour: red, green, blue from 0 to 1 (the 8-bit
// value of the record is rounded from these; the colour suite answers them as
// they are).
struct Param_Value {
    std::array<double, 4> v{};
};

// A parameter as the plug-in registered it. `def` is the record as received, with
// its text pointers cleared; their texts are kept in `choices` (popup entries) and
// `label` (text beside a checkbox, caption of a button).
struct Parameter_Record {
    PF_ParamIndex slot = 0;
    PF_ParamDef def{};
    std::string name;
    std::vector<std::string> choices;
    std::string label;
};

// Names a parameter by slot or by registered name.
class Param_Key {
public:
    Param_Key(int slot) : slot_(slot) {}
    Param_Key(const char* name) : name_(name) {}
    Param_Key(std::string name) : name_(std::move(name)) {}
    const std::optional<int>& slot() const { return slot_; }
    const std::string& name() const { return name_; }

private:
    std::optional<int> slot_;
    std::string name_;
};

struct Settings {
    Host_Kind kind = Host_Kind::After_Effects;
    PF_SpecVersion api_version{13, 28};
    A_long appl_id = 0;                                  // 0: the kind's own id ('FXTC' or 'PrMr')
    std::array<A_u_long, 3> premiere_version{24, 1, 0};  // answered by the app-info suite

    // Host time: current_time is where commands happen; a layer frame lasts
    // local_time_step units of time_scale per second.
    A_long current_time = 0;
    A_long time_step = 100;
    A_long local_time_step = 100;
    A_long total_time = 100 * 250;
    A_u_long time_scale = 2500;

    // Downsampling 1/N per axis (numerator 1); the pixel aspect of the command.
    PF_RationalScale downsample_x{1, 1};
    PF_RationalScale downsample_y{1, 1};
    PF_RationalScale pixel_aspect_ratio{1, 1};

    int bits = 8;  // bits per component of the render: 8, 16 or 32
    // Project bit depth index that "AEGP Proj Suite" answers; unset: that of `bits`.
    std::optional<int> project_bit_depth;
    int row_padding = 32;  // bytes after every row of every world the host hands out
    // The output part a smart pre-render asks for; unset: the whole frame.
    std::optional<PF_LRect> output_request;
    // Bits per component of layers checked out with checkout_param; unset: those of
    // the render (Premiere Pro: 8 until the effect asks checkouts to follow the render).
    std::optional<int> layer_bits;
    // Asked by the progress callback, as a host asks whether its user cancelled:
    // true answers PF_Interrupt_CANCEL. Unset: never.
    std::function<bool()> user_cancelled;
};

// Faults the host injects until they are cleared.
struct Faults {
    std::set<std::string> missing_suites;  // by name: AcquireSuite fails with kSPSuiteNotFoundError
    std::set<std::string> null_suites;     // by name: AcquireSuite succeeds without a table
    // By entry name as the host headers declare it ("checkout_param", "PF_UpdateParamUI", ...):
    // the callback does nothing and returns the code. A failing check-in still
    // takes the record back.
    std::map<std::string, A_long> failing_callbacks;
    bool refuse_new_handle = false;
    bool refuse_lock_handle = false;
    // The progress callback answers PF_Interrupt_CANCEL once it has been called this often.
    std::optional<long> cancel_after_progress_calls;
    // Pixel format that both pixel format entries answer for every world.
    std::optional<A_long> world_pixel_format;
};

struct Command_Options {
    PF_ParamIndex changed_param = 0;  // PF_Cmd_USER_CHANGED_PARAM
    bool null_extra = false;          // pass no extra record
};

// The records of one command, owned by the host until `end_command`.
struct Command {
    PF_Cmd cmd = 0;
    PF_InData* in_data = nullptr;
    PF_OutData* out_data = nullptr;
    PF_ParamDef** params = nullptr;  // null for commands that carry none
    PF_LayerDef* output = nullptr;   // PF_Cmd_RENDER only
    void* extra = nullptr;
};

// One host callback as the host received it.
struct Call {
    std::string name;
    PF_ParamIndex index = -1;  // parameter slot, where the callback names one
    A_long time = 0;           // host time, where the callback names one
};

struct Command_Result {
    PF_Cmd cmd = 0;
    PF_Err err = PF_Err_NONE;
    PF_OutData out_data{};
    std::vector<std::string> reports;  // conformance violations; empty when all is well
    std::vector<Call> calls;
    std::optional<Image> output;  // renders: the output, in red, green, blue, alpha order
};

struct Frame_Result {
    PF_Err err = PF_Err_NONE;  // the first non-zero answer, or 0
    Image output;
    std::vector<Command_Result> commands;
    std::vector<std::string> reports() const;  // of all commands
};

// One layer checkout of the last smart pre-render.
struct Layer_Checkout {
    PF_ParamIndex index = 0;
    A_long checkout_id = 0;
    PF_RenderRequest request{};
    A_long time = 0;
    PF_CheckoutResult result{};
    bool connected = false;
};

struct Pre_Render_Record {
    PF_PreRenderOutput output{};
    std::vector<Layer_Checkout> checkouts;
};

// A control value to set for one render, optionally at a time (a keyframe).
struct Control_Setting {
    Param_Key key;
    Param_Value value;
    std::optional<A_long> time;
};

// One frame: the effect's input, an optional image connected to the layer control
// "mask layer", control values, the time and the downsampling.
struct Render_Job {
    Layer input;
    std::optional<Layer> mask;
    std::vector<Control_Setting> controls;
    A_long time = 0;
    PF_RationalScale downsample_x{1, 1};
    PF_RationalScale downsample_y{1, 1};
    Render_Path path = Render_Path::Smart;
    // Where the output goes, laid out as the render's world, instead of the result's
    // Image; its memory is reused.
    World_Pixels* output_into = nullptr;
};

class Standalone_Host {
public:
    Standalone_Host();
    explicit Standalone_Host(const Settings& settings);
    ~Standalone_Host();
    Standalone_Host(const Standalone_Host&) = delete;
    Standalone_Host& operator=(const Standalone_Host&) = delete;

    Settings& settings();
    Faults& faults();

    // ---- Parameters -----------------------------------------------------------
    // Registered parameters, in slot order (slot 0, the input, is not among them).
    std::vector<Parameter_Record> parameters() const;
    int slot_of(const std::string& name) const;  // -1 when no parameter has that name
    const Parameter_Record& parameter(const Param_Key& key) const;

    // Values. Without a time the value holds at every time and replaces keyframes;
    // with a time it is a keyframe: numbers, points and colours are interpolated
    // linearly between keyframes, checkboxes and popups hold; values before the
    // first and after the last keyframe hold. Unset controls have their default.
    // A key that names no parameter, or a value of the wrong kind, throws
    // std::invalid_argument.
    void set_value(const Param_Key& key, const Param_Value& value, std::optional<A_long> time = {});
    void set_float(const Param_Key& key, double value, std::optional<A_long> time = {});
    void set_slider(const Param_Key& key, A_long value, std::optional<A_long> time = {});
    void set_angle(const Param_Key& key, double degrees, std::optional<A_long> time = {});
    void set_checkbox(const Param_Key& key, bool value, std::optional<A_long> time = {});
    void set_popup(const Param_Key& key, int host_value, std::optional<A_long> time = {});
    void set_point(const Param_Key& key, double x, double y, std::optional<A_long> time = {});
    void set_color(const Param_Key& key, double red, double green, double blue, std::optional<A_long> time = {});
    // The value at a time (the current time when none is given).
    Param_Value value(const Param_Key& key, std::optional<A_long> time = {}) const;
    // The record the host would hand out for the parameter at a time.
    PF_ParamDef record(const Param_Key& key, std::optional<A_long> time = {}) const;

    // Layers: slot 0 is the effect's input; other slots are layer parameters. With
    // a time the layer is that frame from then on (until the next one).
    void set_input(const Layer& layer, std::optional<A_long> time = {});
    void connect_layer(const Param_Key& key, const Layer& layer, std::optional<A_long> time = {});
    void disconnect_layer(const Param_Key& key);

    // ---- What the plug-in told the host ----------------------------------------
    std::vector<PrPixelFormat> supported_pixel_formats() const;  // Premiere, in order added
    bool checkouts_follow_render_format() const;
    std::vector<std::pair<PF_ParamIndex, PF_ParamDef>> ui_updates() const;  // PF_UpdateParamUI
    long progress_calls() const;                                            // during the last command
    std::optional<PF_OutData> global_setup_answer() const;                  // of the last successful global setup
    const Pre_Render_Record& last_pre_render() const;

    // ---- Low level: one command at a time ----------------------------------------
    // The records of a command: in_data for the host's state now, the params array
    // for the commands that carry one, the extra record of the selector, the output
    // world of a classic render. The calling thread is the command's thread.
    Command begin_command(PF_Cmd cmd, const Command_Options& options = {});
    // Takes the plug-in's answers over (values it changed, ui flags), checks the
    // command's conformance and releases its records.
    Command_Result end_command(PF_Err returned = PF_Err_NONE);

    // ---- Whole commands through an entry point -----------------------------------
    // One command: begin, call, end. An exception that leaves the entry point is
    // reported and answered as PF_Err_INTERNAL_STRUCT_DAMAGED.
    Command_Result run(PF_FilterProc entry, PF_Cmd cmd, const Command_Options& options = {});
    // GLOBAL_SETUP, PARAMS_SETUP, SEQUENCE_SETUP; stops after the first failure.
    std::vector<Command_Result> start(PF_FilterProc entry);
    // One frame at the current time, the way the host of `settings().kind` renders.
    Frame_Result render_frame(PF_FilterProc entry, Render_Path path);
    // Sets up the job's layers, controls, time and downsampling, then renders.
    Frame_Result render(PF_FilterProc entry, const Render_Job& job);
    // SEQUENCE_SETDOWN, GLOBAL_SETDOWN.
    std::vector<Command_Result> stop(PF_FilterProc entry);
    // PF_Cmd_ABOUT; the text is the result's out_data.return_msg.
    Command_Result about(PF_FilterProc entry);

    struct Impl;

private:
    std::unique_ptr<Impl> impl;
};

// A plug-in library loaded by path, as a host loads it.
class Plugin_Library {
public:
    // Throws std::runtime_error naming the file when it cannot be loaded or does not
    // export MORVANE_ENTRY_POINT_NAME.
    explicit Plugin_Library(const std::string& path);
    ~Plugin_Library();
    Plugin_Library(const Plugin_Library&) = delete;
    Plugin_Library& operator=(const Plugin_Library&) = delete;

    PF_FilterProc entry_point() const { return entry; }

private:
    void* handle = nullptr;
    PF_FilterProc entry = nullptr;
};

// Name of a command selector, "PF_Cmd_RENDER"; "unknown command" for others.
std::string command_name(PF_Cmd cmd);
// Name of an error code, "PF_Err_OUT_OF_MEMORY"; "unknown error" for others.
std::string error_name(PF_Err err);
// Host pixel format of `bits` for `kind`: After Effects ARGB or Premiere BGRA codes.
A_long pixel_format_code(Host_Kind kind, int bits);

}  // namespace qm::standalone
