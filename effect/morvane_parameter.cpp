// The effect's controls as descriptions: names, ids, ranges and defaults.

#include <string>
#include <utility>
#include <vector>

#include "effect/morvane_parameter.h"

namespace qm {

namespace {

// The ids are the numbers stored projects keep; they follow neither the order
// below nor the kinds and must never be changed or reused. Ids 10, 13, 14, 17,
// 18, 21, 22 and 26 are free; 27 to 29 are the colours' opacity controls.

Float_Parameter_Description float_description(std::string name, std::int64_t id, double default_value,
                                              double slider_min, double slider_max) {
    Float_Parameter_Description description(std::move(name), "", id);
    description.default_value = default_value;
    description.slider_min = slider_min;
    description.slider_max = slider_max;
    return description;
}

// A float that only takes values between 0 and 1.
Float_Parameter_Description unit_float_description(std::string name, std::int64_t id, double default_value) {
    Float_Parameter_Description description = float_description(std::move(name), id, default_value, 0.0, 1.0);
    description.valid_min = 0.0;
    description.valid_max = 1.0;
    return description;
}

Rgba_Parameter_Description color_description(std::string name, std::int64_t id, std::int64_t alpha_id,
                                             Color_Rgba default_color) {
    Rgba_Parameter_Description description(std::move(name), "", id, alpha_id);
    description.default_color = default_color;
    return description;
}

// The positions select the kernel's colour sources: 0 the colour control, 1 the
// input image at the pixel, 2 the input at the circle's middle point.
Choice_Parameter_Description source_description(std::string name, std::int64_t id, bool with_middle_point,
                                                std::int64_t default_index) {
    Choice_Parameter_Description description(std::move(name), "", id);
    description.choices.push_back("selected color");
    description.choices.push_back("input image");
    if (with_middle_point) description.choices.push_back("middle point color");
    description.default_index = default_index;
    return description;
}

Checkbox_Parameter_Description checkbox_description(std::string name, std::int64_t id) {
    return Checkbox_Parameter_Description(std::move(name), "", id);
}

}  // namespace

void Morvane_Plugin_Parameter::join(std::shared_ptr<Parameter_Factory> factory) {
    origin = factory->make_point_2d(Point_2d_Parameter_Description("origin", "", 1));

    direction = factory->make_angle(Angle_Parameter_Description("Direction", "", 2));

    max_circle_size = factory->make_float(float_description("Maximum Circle Size", 3, 20.0, 0.0, 100.0));
    min_circle_size = factory->make_float(float_description("Minimum Circle Size", 4, 0.0, 0.0, 100.0));
    border_thickness = factory->make_float(unit_float_description("Border thickness", 5, 0.1));
    distance = factory->make_float(float_description("distance", 6, 0.0, 0.0, 100.0));

    border_color = factory->make_rgba(color_description("border color", 11, 27, {1.0, 1.0, 1.0, 1.0}));
    use_for_border = factory->make_choice(source_description("use for border", 12, true, 0));
    inside_color = factory->make_rgba(color_description("inside color", 15, 28, {0.0, 0.0, 0.0, 0.0}));
    use_for_inside = factory->make_choice(source_description("use for inside", 16, true, 0));
    outside_color = factory->make_rgba(color_description("outside color", 19, 29, {0.5, 0.5, 0.5, 0.5}));
    use_for_outside = factory->make_choice(source_description("use for outside", 20, false, 1));

    relative_circle_thickness = factory->make_float(unit_float_description("relative circle thickness", 7, 0.0));
    no_warp_on_circles = factory->make_checkbox(checkbox_description("no warp on circles", 8));
    blend_with_original = factory->make_checkbox(checkbox_description("blend with original", 9));
    mask_layer = factory->make_layer(Layer_Parameter_Description(mask_layer_identifier, "", 23));
    use_alpha_channel = factory->make_checkbox(checkbox_description("use alpha channel", 24));
    invert_mask = factory->make_checkbox(checkbox_description("invert_mask", 25));
}

}  // namespace qm
