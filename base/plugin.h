// The host-independent base class of every effect.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>

#include "image/geometry.h"
#include "image/layer.h"
#include "image/render_context.h"

namespace qm {

// Base of every effect: renders a frame from its layers and answers the host
// adapter's questions about time and regions. An instance exists for one pixel
// type and one implementation; the defaults below suit an effect that reads each
// layer at the current time and keeps its input's extent.
class Plugin {
public:
    // What a plug-in may ask of the host about time, names and layers, as function
    // objects the host adapter binds to its own state. Copies are valid for one
    // host command.
    struct Context {
        // The current time in frames of the layer.
        std::function<double()> current_time;
        std::function<void()> force_rerender;
        std::function<std::string()> host_name;
        // The name under which the effect's own input is known.
        std::function<std::string()> source_name;
        std::function<std::string()> output_name;
        // Empty when the layer has no such channel.
        std::function<std::shared_ptr<Layer_Typeless>(std::string layer, Channel::Category category,
                                                      Channel::Type type)>
            checkout_channel;
        // Empty when no layer is connected; releasing the last copy hands the pixels back.
        std::function<std::shared_ptr<Layer_Typeless>(std::string layer, double time)> checkout_layer;
    };

    Plugin(Context context, Render_Context render_context)
        : context(std::move(context)), render_context(std::move(render_context)) {}
    virtual ~Plugin() = default;

    // The host asks the effect to update its controls.
    virtual void update_ui() const {}
    // The user changed the supervised parameter of this identifier.
    virtual void user_changed_param(std::string /*identifier*/) const {}
    // Writes `output` from `input` and the further layer inputs, keyed by the
    // identifier of their layer parameter.
    virtual void render(Layer_Typeless /*input*/, Layer_Typeless /*output*/,
                        std::map<std::string, Layer_Typeless> /*layers*/) const {}
    // Frames at which the named layer is checked out: every layer at the current time.
    virtual double get_checkout_time(std::string /*layer*/) const { return context.current_time(); }
    // The output's extent: that of the effect's input.
    virtual Region_Of_Definition region_of_definition(std::map<std::string, Region_Of_Definition> regions) const {
        return regions.at(context.source_name());
    }
    // The part of the named layer needed for `request` of the output: the request
    // itself from the input, a further layer's whole region otherwise.
    virtual Rectangle<long> region_of_interest(std::string layer, Rectangle<long> request,
                                               std::map<std::string, Region_Of_Definition> regions) const {
        if (layer == context.source_name()) return request;
        const Region_Of_Definition& region = regions.at(layer);
        return region.empty ? Rectangle<long>{} : region.rect;
    }
    virtual bool is_identity() const { return false; }
    virtual bool needs_temporal_layer_access() const { return false; }

protected:
    Context context;
    Render_Context render_context;
};

}  // namespace qm
