#pragma once

#include <memory>
#include <tuple>
#include <utility>

#include "base/plugin.h"
#include "base/plugin_factory.h"
#include "image/kernel.h"
#include "image/layer.h"
#include "image/render_context.h"
#include "util/assert.h"

namespace qm {

// Makes the effect's plug-in for the pixel type of a command. P is the effect's
// plug-in class template over (typed layer, implementation), Params its parameter
// set; Args are further constructor arguments, stored here and passed to every
// instance after the two contexts. Every instance shares `parameters`.
//
// Pixel types by bit depth and channel order (bgra is true under Premiere Pro):
//
//   bits   bgra false (After Effects)   bgra true (Premiere Pro)
//    32    Argb_32f                     Bgra_32f
//    16    Argb_16                      Bgra_16
//     8    Argb_8                       Bgra_8
//
// The pipeline does not take part in the choice: every instance runs on the CPU.
// The factory holds no host type; it only serves the After Effects adapter.
template <template <class, class> class P, class Params, class... Args>
class Plugin_Factory_After_Effects : public Plugin_Factory_After_Effects_Base {
public:
    explicit Plugin_Factory_After_Effects(std::shared_ptr<Params> parameters, Args... arguments)
        : parameters(std::move(parameters)), arguments(std::move(arguments)...) {}

    // A new instance for a command of `bits_per_channel` bits in the host's channel
    // order, sharing `parameters`. The depths are tested in the order 32, 16, 8.
    // Any other depth fails with ASSERT_INCOMPLETE and makes nothing, so a host
    // that announces a new format gets a report instead of an instance that
    // misreads its pixels.
    std::shared_ptr<Plugin> make(Plugin::Context context, Render_Context render_context, QM_Render_Pipeline pipeline,
                                 long bits_per_channel, bool bgra) const override;

    // The effect's parameter set, made once per host call.
    std::shared_ptr<Params> parameters;
    // Further constructor arguments of every instance; empty for most effects.
    std::tuple<Args...> arguments;

private:
    // The one place that names the implementation: every instance runs on the CPU,
    // whatever pipeline the command asked for.
    template <class Core>
    std::shared_ptr<Plugin> make_for(Plugin::Context context, Render_Context render_context) const {
        return make_plugin<P<Layer<Core>, Implementation_Cpu>, Params>(std::move(context), std::move(render_context),
                                                                       parameters, arguments);
    }
};
// clang-format off
template <template <class, class> class P, class Params, class... Args>
std::shared_ptr<Plugin> Plugin_Factory_After_Effects<P, Params, Args...>::make(Plugin::Context context,
                                                                               Render_Context render_context,
                                                                               QM_Render_Pipeline pipeline,
                                                                               long bits_per_channel,
                                                                               bool bgra) const {
    // Only the CPU implementation exists; a command that asks for another
    // pipeline still gets it.
    (void)pipeline;

    if (bits_per_channel == 32) {
        if (bgra) return make_for<Bgra_32f>(std::move(context), std::move(render_context));
        return make_for<Argb_32f>(std::move(context), std::move(render_context));
    }
    if (bits_per_channel == 16) {
        if (bgra) return make_for<Bgra_16>(std::move(context), std::move(render_context));
        return make_for<Argb_16>(std::move(context), std::move(render_context));
    }
    if (bits_per_channel == 8) {
        if (bgra) return make_for<Bgra_8>(std::move(context), std::move(render_context));
        return make_for<Argb_8>(std::move(context), std::move(render_context));
    }

    // No pixel type for this depth (for example 10 bits): nothing is made, the command fails instead of rendering
    // with a layout the host's pixels lack. Reports name this line, so the formatter is kept off up to it.
    ASSERT_INCOMPLETE;
}
// clang-format on

}  // namespace qm
