// The dot effect's plug-in: reads the controls and launches the kernel.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>

#include "base/plugin.h"
#include "base/plugin_description.h"
#include "base/plugin_factory.h"
#include "effect/morvane_kernel.h"
#include "effect/morvane_parameter.h"
#include "image/kernel.h"
#include "image/layer.h"
#include "image/render_context.h"
#include "util/assert.h"

namespace qm {

// The dot effect as a plug-in for one typed layer L: a render reads the controls,
// fills the kernel's record and launches the kernel once. Time and region queries
// keep the defaults of Plugin. Instances keep no state between renders.
template <class L, class Implementation>
class Morvane_Plugin : public Plugin {
public:
    using Kernel = Kernel_Morvane<L, Implementation>;

    Morvane_Plugin(std::shared_ptr<Morvane_Plugin_Parameter> parameters, Plugin::Context context,
                   Render_Context render_context)
        : Plugin(std::move(context), std::move(render_context)), parameters(std::move(parameters)) {}
    ~Morvane_Plugin() override = default;

    // The mask is the entry "mask layer" of `layers`, absent when there is none.
    void render(Layer_Typeless input, Layer_Typeless output,
                std::map<std::string, Layer_Typeless> layers) const override;

private:
    // Fills every value field of the record from the controls at the current time.
    void read_controls(typename Kernel::Parameters_In& record) const;

    std::shared_ptr<Morvane_Plugin_Parameter> parameters;
};

// The effect's factory over the six instantiations; shares `parameters` with
// every instance it makes.
std::shared_ptr<Plugin_Factory_After_Effects_Base> make_morvane_plugin_factory(
    std::shared_ptr<Morvane_Plugin_Parameter> parameters);

// The effect's identity for the about text and the environment information.
Plugin_Description morvane_plugin_description();

namespace morvane_detail {

constexpr double pi = 3.14159265358979323846;

// The direction control counts degrees; the kernel turns its grid by radians.
inline float direction_radians(double degrees) { return static_cast<float>((degrees / 360.0 * pi) * 2.0); }

// Colour components as the control gives them (0..1), the opacity queried after them.
template <class Color>
Color read_color(const Rgba_Parameter& parameter) {
    float r = 0.0f;
    float g = 0.0f;
    float b = 0.0f;
    parameter.get(r, g, b);
    return Color{r, g, b, static_cast<float>(parameter.alpha())};
}

// The typed form of a layer for a plug-in of pixel type Core. The factory picks
// Core for the host's pixel format; a layer that states another format (a depth
// channel as mask, another bit depth) would be read past its end, so it fails
// here. A layer that states no format (zero components and bits) is taken as is.
template <class Core>
Layer<Core> checked_layer(const Layer_Typeless& layer) {
    constexpr std::int64_t bits = 8 * static_cast<std::int64_t>(sizeof(typename Core::Component));
    const bool states_format = layer.components != 0 || layer.bits_per_component != 0;
    ASSERT_MSG(layer.data == nullptr || !states_format || (layer.components == 4 && layer.bits_per_component == bits),
               "layer of " << layer.components << " components of " << layer.bits_per_component << " bits where 4 of "
                           << bits << " are rendered");
    return typed_layer<Core>(layer);
}

}  // namespace morvane_detail

template <class L, class Implementation>
void Morvane_Plugin<L, Implementation>::read_controls(typename Kernel::Parameters_In& record) const {
    using Color = typename Kernel::Color;
    const Morvane_Plugin_Parameter& controls = *parameters;

    // Every query is made here, on the host's thread, in this order; the rows only
    // ever see the copies in the record.
    const Vector_2<double> origin = controls.origin->get();
    record.origin = Vector_2<float>{static_cast<float>(origin.x), static_cast<float>(origin.y)};
    record.max_circle_size = static_cast<float>(controls.max_circle_size->get());
    record.min_circle_size = static_cast<float>(controls.min_circle_size->get());
    record.border_thickness = static_cast<float>(controls.border_thickness->get());
    record.distance = static_cast<float>(controls.distance->get());
    record.direction = morvane_detail::direction_radians(controls.direction->get());
    record.border_color = morvane_detail::read_color<Color>(*controls.border_color);
    record.inside_color = morvane_detail::read_color<Color>(*controls.inside_color);
    record.outside_color = morvane_detail::read_color<Color>(*controls.outside_color);
    record.relative_circle_thickness = static_cast<float>(controls.relative_circle_thickness->get());
    record.no_warp_on_circles = controls.no_warp_on_circles->get();
    record.blend_with_original = controls.blend_with_original->get();
    record.use_alpha_channel = controls.use_alpha_channel->get();
    record.invert_mask = controls.invert_mask->get();
    // Choices count from 0, which is how the kernel numbers its colour sources.
    record.use_for_border = static_cast<std::int32_t>(controls.use_for_border->get());
    record.use_for_inside = static_cast<std::int32_t>(controls.use_for_inside->get());
    record.use_for_outside = static_cast<std::int32_t>(controls.use_for_outside->get());
}

template <class L, class Implementation>
void Morvane_Plugin<L, Implementation>::render(Layer_Typeless input, Layer_Typeless output,
                                               std::map<std::string, Layer_Typeless> layers) const {
    using Core = typename L::Core;

    const Layer_Typeless& mask =
        layers.try_emplace(Morvane_Plugin_Parameter::mask_layer_identifier, absent_layer()).first->second;

    Kernel kernel;
    read_controls(kernel.parameters);
    kernel.parameters.image_in = morvane_detail::checked_layer<Core>(input);
    kernel.parameters.image_out = morvane_detail::checked_layer<Core>(output);
    kernel.parameters.mask = morvane_detail::checked_layer<Core>(mask);

    // The handle closes the timing scope when it goes, which is right after the
    // launch, whether the launch returns or throws (an interruption included).
    const std::shared_ptr<Timing_Table::Scope_Timer> timer =
        render_context.scope_timer(QM_Render_Pipeline::Cpu, kernel.name(), static_cast<long>(kernel.workload()));
    kernel.launch(render_context);
}

// Made once, in morvane_ae.cpp.
extern template class Morvane_Plugin<Layer<Argb_8>, Implementation_Cpu>;
extern template class Morvane_Plugin<Layer<Argb_16>, Implementation_Cpu>;
extern template class Morvane_Plugin<Layer<Argb_32f>, Implementation_Cpu>;
extern template class Morvane_Plugin<Layer<Bgra_8>, Implementation_Cpu>;
extern template class Morvane_Plugin<Layer<Bgra_16>, Implementation_Cpu>;
extern template class Morvane_Plugin<Layer<Bgra_32f>, Implementation_Cpu>;

}  // namespace qm
