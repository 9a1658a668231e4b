// The host adapter of one entry call, and the report of an escaped exception.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "AE_Effect.h"
#include "base/plugin.h"
#include "base/plugin_description.h"
#include "base/plugin_factory.h"
#include "base/plugin_parameter.h"
#include "image/layer.h"
#include "image/render_context.h"
#include "util/thread_pool.h"
#include "util/timing_table.h"

namespace qm {

class Parameter_Factory_After_Effects;

// Writes the error line of an exception that escaped a host command and opens the
// crash report, which receives the log's history. Never throws.
void report_escaped_exception() noexcept;

// The host adapter of one entry call: it answers exactly one host command and is
// destroyed before the entry point returns. It owns the host bindings of the
// effect's parameters, the plug-in instance of the command, its thread pool and
// its timing table; the contexts it hands to the plug-in point back to it.
class After_Effects_Host {
public:
    After_Effects_Host(std::string log_path, Plugin_Description description,
                       std::shared_ptr<Plugin_Parameter> parameters,
                       std::shared_ptr<Plugin_Factory_After_Effects_Base> factory,
                       std::shared_ptr<Parameter_Factory_After_Effects> parameter_factory);
    virtual ~After_Effects_Host();
    After_Effects_Host(const After_Effects_Host&) = delete;
    After_Effects_Host& operator=(const After_Effects_Host&) = delete;

    // Hooks for an adapter of another effect; only global_setup does something here.
    virtual void global_setup(PF_InData* in_data, PF_OutData* out_data);
    virtual void sequence_setup(PF_InData* in_data, PF_OutData* out_data);
    virtual void sequence_resetup(PF_InData* in_data, PF_OutData* out_data);
    virtual void sequence_setdown(PF_InData* in_data, PF_OutData* out_data);
    virtual void sequence_flatten(PF_InData* in_data, PF_OutData* out_data);
    virtual void get_flattened_sequence_data(PF_InData* in_data, PF_OutData* out_data);
    virtual void event(PF_InData* in_data, PF_OutData* out_data);
    virtual void arbitrary_callback(PF_InData* in_data, PF_OutData* out_data);

    // Runs the command inside the crash guard. Exceptions the dispatch lets through
    // leave an error line and a crash report and then travel on to the caller.
    PF_Err main(PF_Cmd cmd, PF_InData* in_data, PF_OutData* out_data, PF_ParamDef* params[], PF_LayerDef* output,
                void* extra);
    // Acts on one command and turns memory exhaustion, interruptions and host API
    // errors into host codes.
    PF_Err dispatch(PF_Cmd cmd, PF_InData* in_data, PF_OutData* out_data, PF_ParamDef* params[], PF_LayerDef* output,
                    void* extra);
    // Makes the records of a command the current ones, as dispatch does first.
    void set_command(PF_Cmd cmd, PF_InData* in_data, PF_OutData* out_data, PF_ParamDef* params[], PF_LayerDef* output,
                     void* extra);

    // The records of the current command, which the parameter bindings read.
    PF_Cmd current_command() const { return command; }
    PF_InData* current_in_data() const { return in_data; }
    PF_ParamDef** current_params() const { return params; }

    // Bits per component the current command works in.
    std::int64_t project_bits_per_channel();

    // Host index of the layer called `name`: 0 for "Source", -1 when unknown.
    int parameter_index(const std::string& name) const;
    // Host index of the i-th layer parameter that has a host slot, its identifier in
    // `name`; -1 past the last.
    int layer_parameter(std::int64_t i, std::string& name) const;

    // The contexts the plug-in instance of this command is given.
    Render_Context render_context_ae_cpu();
    Plugin::Context plugin_context();

protected:
    // The plug-in instance of this command, made on first need for `bits` per
    // component (0: the command's own depth); later calls return the same instance.
    std::shared_ptr<Plugin> get_plugin(std::int64_t bits);
    // Writes the timing table's report to the log; never throws.
    void write_timing_report();

    // A layer parameter with a host slot: its host index and its identifier.
    struct Layer_Slot {
        int index = 0;
        std::string name;
    };
    // The layer parameters with a host slot, in declaration order. A layer the host
    // does not show has no slot and is left out, so the layers after it still count.
    std::vector<Layer_Slot> layer_slots() const;

    // Throws Exception_Abort once the user interrupted; only the calling thread asks the host.
    void check_abort();
    void parallel_for(long count, std::function<void(const ThreadPool::Iteration&)> job);

    void record_type_mismatch(std::int64_t bits);
    void clear_type_mismatch();
    std::int64_t get_mismatched_bits_per_channel() const { return mismatched_bits; }

    // The host has reported an interruption during this command.
    std::atomic<bool> abort_seen{false};
    Plugin_Description description;
    std::shared_ptr<Plugin_Factory_After_Effects_Base> factory;
    std::shared_ptr<Parameter_Factory_After_Effects> parameter_factory;
    Timing_Table timing_table;
    ThreadPool thread_pool;
    PF_Cmd command = 0;
    PF_InData* in_data = nullptr;
    PF_OutData* out_data = nullptr;
    PF_ParamDef** params = nullptr;
    PF_LayerDef* output = nullptr;
    void* extra = nullptr;
    std::shared_ptr<Plugin> plugin;
    // Layers met at a type mismatch, by input name; a second run of the plug-in
    // operation is answered from here without asking the host.
    std::map<std::string, std::shared_ptr<Layer_Typeless>> _layer_type_retry_set;
    // 0, or the bits per component of a layer that did not match the command's depth.
    std::int64_t mismatched_bits = 0;

private:
    void about();
    void params_setup();
    void render();
    void smart_pre_render();
    void smart_render();
    void user_changed_param();
    void update_params_ui();
    void render_plugin(const Layer_Typeless& source, const Layer_Typeless& output_layer,
                       const std::map<std::string, Layer_Typeless>& layers);
};

}  // namespace qm
