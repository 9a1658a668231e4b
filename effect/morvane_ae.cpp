#include <memory>
#include <utility>

#include "base/after_effects/after_effects_plugin_factory.h"
#include "base/plugin_description.h"
#include "effect/morvane_plugin.h"
#include "effect/morvane_plugin_parameter.h"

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
