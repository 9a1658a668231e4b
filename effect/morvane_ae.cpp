// The effect's host unit: the six plug-in classes, their factory and description,
// and the entry point the host calls.

#include <memory>
#include <new>
#include <utility>

#include "AE_Effect.h"
#include "base/after_effects/after_effects_host.h"
#include "base/after_effects/after_effects_parameter_factory.h"
#include "base/after_effects/after_effects_plugin_factory.h"
#include "base/plugin_description.h"
#include "effect/morvane_parameter.h"
#include "effect/morvane_plugin.h"

namespace qm {

// The six pixel types the factory chooses among.
template class Morvane_Plugin<Layer<Argb_8>, Implementation_Cpu>;
template class Morvane_Plugin<Layer<Argb_16>, Implementation_Cpu>;
template class Morvane_Plugin<Layer<Argb_32f>, Implementation_Cpu>;
template class Morvane_Plugin<Layer<Bgra_8>, Implementation_Cpu>;
template class Morvane_Plugin<Layer<Bgra_16>, Implementation_Cpu>;
template class Morvane_Plugin<Layer<Bgra_32f>, Implementation_Cpu>;

std::shared_ptr<Plugin_Factory_After_Effects_Base> make_morvane_plugin_factory(
    std::shared_ptr<Morvane_Plugin_Parameter> parameters) {
    return std::make_shared<Plugin_Factory_After_Effects<Morvane_Plugin, Morvane_Plugin_Parameter>>(
        std::move(parameters));
}

Plugin_Description morvane_plugin_description() {
    return Plugin_Description("Morvane", "Quenmar", 1, 2, 1, "\n\nTurns a layer into a halftone of circles.");
}

}  // namespace qm

// ---------------------------------------------------------------------------
// Host entry point: the exported function the host calls with each command
// builds the parameter set, the factory above and the host adapter here.

namespace qm {

namespace {

// Where the log and crash reports live, relative to the user's home folder.
constexpr const char* morvane_log_path = "quenmar/morvane_ae";

}  // namespace

// One host command: the whole object graph is made for it and gone when it returns.
// No exception crosses into the host: one that escaped the adapter's dispatch has
// left its error line and crash report and ends as PF_Err_INTERNAL_STRUCT_DAMAGED.
PF_Err ae_main(PF_Cmd cmd, PF_InData* in_data, PF_OutData* out_data, PF_ParamDef* params[], PF_LayerDef* output,
               void* extra) {
    bool guarded = false;
    try {
        auto parameters = std::make_shared<Morvane_Plugin_Parameter>();
        auto factory = make_morvane_plugin_factory(parameters);
        After_Effects_Host host(morvane_log_path, morvane_plugin_description(), parameters, factory,
                                std::make_shared<Parameter_Factory_After_Effects>());
        // From here the adapter's crash guard reports what escapes.
        guarded = true;
        return host.main(cmd, in_data, out_data, params, output, extra);
    } catch (const std::bad_alloc&) {
        if (guarded) return PF_Err_INTERNAL_STRUCT_DAMAGED;
        return PF_Err_OUT_OF_MEMORY;
    } catch (...) {
        if (!guarded) report_escaped_exception();
        return PF_Err_INTERNAL_STRUCT_DAMAGED;
    }
}

}  // namespace qm

// Exported by name; the PiPL names this symbol as the code entry of the plug-in.
extern "C" __attribute__((visibility("default"))) PF_Err EntryPointFunc(PF_Cmd cmd, PF_InData* in_data,
                                                                        PF_OutData* out_data, PF_ParamDef* params[],
                                                                        PF_LayerDef* output, void* extra) {
    return qm::ae_main(cmd, in_data, out_data, params, output, extra);
}
