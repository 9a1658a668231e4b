// The effect's parameter set: its controls in host order.
#pragma once

#include <memory>

#include "base/parameter.h"
#include "base/plugin_parameter.h"

namespace qm {

// The effect's controls, in the order the host shows them. Each control's
// identifier is its name; the ids are what stored projects keep, so they never
// change. The members stay empty until join fills them.
class Morvane_Plugin_Parameter : public Plugin_Parameter {
public:
    // The layer control's name, and so its identifier: the key of the mask in the
    // layers a render receives.
    static constexpr const char* mask_layer_identifier = "mask layer";

    void join(std::shared_ptr<Parameter_Factory> factory) override;

    std::shared_ptr<Point_2d_Parameter> origin;
    std::shared_ptr<Angle_Parameter> direction;
    std::shared_ptr<Float_Parameter> max_circle_size;
    std::shared_ptr<Float_Parameter> min_circle_size;
    std::shared_ptr<Float_Parameter> border_thickness;
    std::shared_ptr<Float_Parameter> distance;
    std::shared_ptr<Rgba_Parameter> border_color;
    std::shared_ptr<Choice_Parameter> use_for_border;
    std::shared_ptr<Rgba_Parameter> inside_color;
    std::shared_ptr<Choice_Parameter> use_for_inside;
    std::shared_ptr<Rgba_Parameter> outside_color;
    std::shared_ptr<Choice_Parameter> use_for_outside;
    std::shared_ptr<Float_Parameter> relative_circle_thickness;
    std::shared_ptr<Checkbox_Parameter> no_warp_on_circles;
    std::shared_ptr<Checkbox_Parameter> blend_with_original;
    std::shared_ptr<Layer_Parameter> mask_layer;
    std::shared_ptr<Checkbox_Parameter> use_alpha_channel;
    std::shared_ptr<Checkbox_Parameter> invert_mask;
};

}  // namespace qm
