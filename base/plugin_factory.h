// The factory that makes an effect's plug-in instances, in one allocation each.
#pragma once

#include <memory>
#include <tuple>
#include <utility>

#include "base/plugin.h"
#include "image/render_context.h"

namespace qm {

class Plugin_Factory {
public:
    virtual ~Plugin_Factory() = default;

    // Makes a P in one shared allocation from (parameters, context, render context)
    // followed by the elements of the tuple `arguments`.
    template <class P, class Params, class Args>
    std::shared_ptr<Plugin> make_plugin(Plugin::Context context, Render_Context render_context,
                                        std::shared_ptr<Params> parameters, Args&& arguments) const {
        return std::apply(
            [&](auto&&... further) -> std::shared_ptr<Plugin> {
                return std::make_shared<P>(std::move(parameters), std::move(context), std::move(render_context),
                                           std::forward<decltype(further)>(further)...);
            },
            std::forward<Args>(arguments));
    }
};

// The factory as the host adapter holds it: one instance per command, for the
// command's bit depth and the host's channel order.
class Plugin_Factory_After_Effects_Base : public Plugin_Factory {
public:
    ~Plugin_Factory_After_Effects_Base() override = default;
    virtual std::shared_ptr<Plugin> make(Plugin::Context context, Render_Context render_context,
                                         QM_Render_Pipeline pipeline, long bits_per_channel, bool bgra) const = 0;
};

}  // namespace qm
