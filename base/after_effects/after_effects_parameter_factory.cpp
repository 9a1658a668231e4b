// Makes the After Effects binding of each declared parameter in its host slot.

#include "base/after_effects/after_effects_parameter_factory.h"

#include <utility>

namespace qm {

// Turns each parameter declaration into a host binding and gives it its slot number. Every public
// method only picks the binding type and passes its description to this template, which builds the
// object, moves the slot counter on and keeps a shared reference. Slots therefore follow the order
// of the calls, and `host` must be set before the first one.
template <class Binding, class Description>
std::shared_ptr<Binding> Parameter_Factory_After_Effects::make(Description description) {
    // The binding copies `host` and the slot as they are now; later changes to either member don't
    // reach it.
    auto binding = std::make_shared<Binding>(std::move(description), host, static_cast<int>(next_index));
    // Asked of the finished binding, since the description has been moved into it.
    next_index += binding->implementation_count();
    // Bindings without a slot are kept too, so a position in this list does not give a host index.
    parameters.push_back(binding);
    return binding;
}

std::shared_ptr<Group_Parameter> Parameter_Factory_After_Effects::make_group(Group_Parameter_Description description) {
    return make<Group_Parameter_AE>(std::move(description));
}

std::shared_ptr<Group_End_Parameter> Parameter_Factory_After_Effects::make_group_end(
    Group_End_Parameter_Description description) {
    return make<Group_End_Parameter_AE>(std::move(description));
}

std::shared_ptr<Rgba_Parameter> Parameter_Factory_After_Effects::make_rgba(Rgba_Parameter_Description description) {
    // With an opacity slider made at slot 3, the colour takes 3 and the slider 4, so the next
    // parameter gets 5.
    return make<Rgba_Parameter_AE>(std::move(description));
}

std::shared_ptr<Int_Parameter> Parameter_Factory_After_Effects::make_int(Int_Parameter_Description description) {
    return make<Int_Parameter_AE>(std::move(description));
}

std::shared_ptr<Float_Parameter> Parameter_Factory_After_Effects::make_float(Float_Parameter_Description description) {
    return make<Float_Parameter_AE>(std::move(description));
}

std::shared_ptr<Angle_Parameter> Parameter_Factory_After_Effects::make_angle(Angle_Parameter_Description description) {
    return make<Angle_Parameter_AE>(std::move(description));
}

std::shared_ptr<Checkbox_Parameter> Parameter_Factory_After_Effects::make_checkbox(
    Checkbox_Parameter_Description description) {
    return make<Checkbox_Parameter_AE>(std::move(description));
}

std::shared_ptr<Button_Parameter> Parameter_Factory_After_Effects::make_button(
    Button_Parameter_Description description) {
    return make<Button_Parameter_AE>(std::move(description));
}

std::shared_ptr<Choice_Parameter> Parameter_Factory_After_Effects::make_choice(
    Choice_Parameter_Description description) {
    return make<Choice_Parameter_AE>(std::move(description));
}

std::shared_ptr<Point_2d_Parameter> Parameter_Factory_After_Effects::make_point_2d(
    Point_2d_Parameter_Description description) {
    return make<Point_2d_Parameter_AE>(std::move(description));
}

std::shared_ptr<Layer_Parameter> Parameter_Factory_After_Effects::make_layer(Layer_Parameter_Description description) {
    // A layer with id 0 adds 0 to the counter, so the next parameter gets the number it was
    // offered.
    return make<Layer_Parameter_AE>(std::move(description));
}

}  // namespace qm
