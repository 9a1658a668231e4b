#pragma once

// Inner state of Standalone_Host, shared by its source files.

#include <atomic>
#include <deque>
#include <map>
#include <mutex>
#include <thread>

#include "standalone_host/standalone_host.h"
#include "standalone_host/world_pixels.h"

// The host's side of effect_ref: which host the command belongs to.
struct PF_ProgressInfo {
    qm::standalone::Standalone_Host::Impl* host;
};

namespace qm::standalone {

// A block of host memory handed out by "PF Handle Suite". The handle is the
// address of `master`, which points to the memory, as a handle does.
struct Host_Handle {
    std::unique_ptr<char[]> memory;
    char* master = nullptr;
    A_HandleSize size = 0;
    int locks = 0;
};

// A world the host handed out during the current command.
struct World_Record {
    PF_EffectWorld world{};
    World_Format format;
    std::vector<unsigned char> memory;
    std::vector<unsigned char> pristine;  // input worlds: the bytes as handed out
    // An input world handed out in place from a layer's World_Pixels, and their
    // checksum then; `memory` stays empty.
    const World_Pixels* source = nullptr;
    std::uint64_t source_checksum = 0;
    bool is_output = false;
    std::string what;  // for reports: "the output", "parameter 3"
};

// A parameter slot: what was registered, its state now and its values over time.
struct Slot {
    Parameter_Record record;
    std::string names_text;  // popup entries joined with "|"
    PF_ParamDef current{};   // flags, ui flags and ranges as they are now
    std::optional<Param_Value> constant;
    std::map<A_long, Param_Value> keys;
    std::optional<Layer> layer;  // layer slots
    std::map<A_long, Layer> layer_keys;
};

// Which of a parameter record's two values to read.
enum class Record_Field { Value, Default };

// A record the host filled: checked out, or an entry of the params array. A
// plug-in may hand back a copy of the record it received, so the host knows it
// again by its pixels (a layer), by its bytes, or else by its address.
struct Issued_Record {
    const PF_ParamDef* address = nullptr;
    PF_ParamDef filled{};  // as handed out
    PF_ParamIndex slot = 0;
    A_long time = 0;
    bool in_array = false;
};

struct Channel_Checkout {
    PF_ParamIndex slot = 0;
    std::vector<unsigned char> memory;
};

struct Standalone_Host::Impl {
    Settings settings;
    Faults faults;
    std::recursive_mutex mutex;  // callbacks may come from any thread

    std::deque<Slot> slots;  // slot 0: the effect's input
    std::vector<PrPixelFormat> pixel_formats;
    bool follow_render_format = false;
    std::vector<std::pair<PF_ParamIndex, PF_ParamDef>> ui_updates;
    Pre_Render_Record pre_render;
    std::optional<PF_OutData> global_setup_answer;
    std::vector<std::string> reports_between_commands;
    std::map<PF_Handle, std::unique_ptr<Host_Handle>> handles;
    std::vector<std::unique_ptr<Host_Handle>> leaked_handles;  // reported, kept until the host goes

    // ---- The current command ----
    std::atomic<bool> active{false};  // read by callbacks looking for their host
    PF_Cmd cmd = 0;
    std::thread::id thread;
    PF_InData in_data{};
    PF_OutData out_data{};
    PF_UtilCallbacks utils{};
    PF_ProgressInfo progress_info{};
    SPBasicSuite basic{};
    std::vector<PF_ParamDef> param_storage;
    std::vector<PF_ParamDef*> param_pointers;
    PF_UserChangedParamExtra changed_extra{};
    PF_PreRenderInput pre_input{};
    PF_PreRenderOutput pre_output{};
    PF_PreRenderCallbacks pre_callbacks{};
    PF_PreRenderExtra pre_extra{};
    PF_SmartRenderInput smart_input{};
    PF_SmartRenderCallbacks smart_callbacks{};
    PF_SmartRenderExtra smart_extra{};
    PF_LRect frame_request{};
    std::deque<World_Record> worlds;
    std::map<const void*, World_Record*> world_by_data;
    World_Record* output_world = nullptr;
    std::map<A_long, World_Record*> smart_pixels;
    std::vector<Issued_Record> issued;
    std::map<const void*, Channel_Checkout> channels;
    std::map<std::pair<std::string, int>, int> acquired_suites;
    std::vector<std::string> reports;
    std::vector<Call> calls;
    long progress_count = 0;
    // Of a render job: where its output goes, and the checksums of its layers'
    // pixels, taken before the commands.
    World_Pixels* output_target = nullptr;
    std::map<const World_Pixels*, std::uint64_t> layer_checksums;

    Impl();

    void report(const std::string& text);
    // Records that the plug-in called an entry it must never call.
    void report_trap(const char* entry);
    std::optional<A_long> fault(const char* callback) const;

    // Parameters.
    Slot& slot(const Param_Key& key);
    const Slot& slot(const Param_Key& key) const;
    void reset_parameters();

    Param_Value value_at(const Slot& parameter, A_long time) const;
    void store_value(Slot& parameter, const Param_Value& value, std::optional<A_long> time);
    // A record's value or its default, as a value independent of the record.
    Param_Value record_value(const PF_ParamDef& record, Record_Field field) const;
    // Whether the record's 8-bit colour is what `precise` rounds to: the plug-in
    // left the colour as the host gave it.
    bool is_rounding_of(const PF_ParamDef& record, const Param_Value& precise) const;
    void write_value(PF_ParamDef& def, const Param_Value& value) const;
    PF_ParamDef fill_record(PF_ParamIndex index, A_long time) const;
    void issue(const PF_ParamDef* address, PF_ParamIndex index, A_long time, bool in_array);
    // The issued record that `record` is, or a copy of; null when there is none.
    std::vector<Issued_Record>::iterator find_issued(const PF_ParamDef* record, bool checked_out_only);
    void adopt(PF_ParamIndex index, const PF_ParamDef& def, bool value_too);
    const Layer* layer_at(const Slot& parameter, A_long time) const;

    // Worlds.
    World_Format render_format() const;
    World_Format checkout_format() const;
    double scale_x() const;
    double scale_y() const;
    World_Record& make_world(const Image& full_resolution, const World_Format& format, std::string what);
    World_Record& add_world(int width, int height, const World_Format& format, void* data, std::size_t rowbytes,
                            std::string what);
    std::uint64_t layer_checksum(const World_Pixels& pixels);
    World_Record& make_layer_world(const Layer& layer, const World_Format& format, std::string what);
    World_Record& make_output_world(int width, int height, A_long origin_x, A_long origin_y);
    World_Record* find_world(const PF_EffectWorld* world);
    PF_LRect frame_rect() const;
    // The extent of a full-resolution image at the command's downsampling.
    PF_LRect downsampled_extent(const Layer& layer) const;

    // Callbacks, after the host was found and locked.
    PF_Err checkout_param(PF_ParamIndex index, A_long time, A_u_long time_scale, PF_ParamDef* param);
    PF_Err checkin_param(PF_ParamDef* param);
    PF_Err add_param(PF_ParamIndex index, const PF_ParamDef* def);
    PF_Err checkout_layer(PF_ParamIndex index, A_long id, const PF_RenderRequest* request, A_long time,
                          PF_CheckoutResult* result);
    PF_Err checkout_layer_pixels(A_long id, PF_EffectWorld** pixels);
    PF_Err checkout_output(PF_EffectWorld** output);
    PF_Err update_param_ui(PF_ParamIndex index, const PF_ParamDef* def);
    PF_Err float_color(const PF_ParamDef* def, PF_PixelFloat* color);
    std::size_t text_capacity(const char* destination) const;

    // Commands.
    Command begin(PF_Cmd cmd, const Command_Options& options);
    Command_Result end(PF_Err returned);
    void check_worlds();
    // Hands what the last pre-render left for its render to the plug-in's function
    // that disposes of it.
    void dispose_pre_render_data();
};

// Installs the callback tables of in_data and the basic suite.
void install_callbacks(Standalone_Host::Impl& host);
// Host registry for callbacks that do not name their effect.
void register_host(Standalone_Host::Impl* host);
void unregister_host(Standalone_Host::Impl* host);
void set_thread_host(Standalone_Host::Impl* host);

}  // namespace qm::standalone
