// The parameter factory of the After Effects adapter.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "base/after_effects/after_effects_parameter.h"
#include "base/parameter.h"
#include "util/assert.h"

namespace qm {

class After_Effects_Host;

// Makes the After Effects binding of every parameter the effect declares and
// numbers the host slots they occupy, from 1 (slot 0 is the effect's own input).
// The host adapter registers the kept objects with the host in the order of making.
class Parameter_Factory_After_Effects : public Parameter_Factory {
public:
    std::shared_ptr<Group_Parameter> make_group(Group_Parameter_Description description) override;
    std::shared_ptr<Group_End_Parameter> make_group_end(Group_End_Parameter_Description description) override;
    std::shared_ptr<Rgba_Parameter> make_rgba(Rgba_Parameter_Description description) override;
    std::shared_ptr<Int_Parameter> make_int(Int_Parameter_Description description) override;
    std::shared_ptr<Float_Parameter> make_float(Float_Parameter_Description description) override;
    std::shared_ptr<Angle_Parameter> make_angle(Angle_Parameter_Description description) override;
    std::shared_ptr<Checkbox_Parameter> make_checkbox(Checkbox_Parameter_Description description) override;
    std::shared_ptr<Button_Parameter> make_button(Button_Parameter_Description description) override;
    std::shared_ptr<Choice_Parameter> make_choice(Choice_Parameter_Description description) override;
    std::shared_ptr<Point_2d_Parameter> make_point_2d(Point_2d_Parameter_Description description) override;
    std::shared_ptr<Layer_Parameter> make_layer(Layer_Parameter_Description description) override;
    // No custom control has a host side here; an effect that needs one derives its own factory.
    std::shared_ptr<Custom_Parameter> make_custom(Custom_Parameter_Description) override {
        // The report keeps the line it has always had.
        report_assert_failure("ASSERT_INCOMPLETE", "found something that needs implementation", QM_SOURCE_FILE, 27);
    }

    // The next free host slot.
    std::int64_t next_index = 1;
    // The bindings in the order of making, shared with the effect's parameter set.
    std::vector<std::shared_ptr<Parameter_AE>> parameters;
    // The adapter of the current command; set before the effect declares its parameters.
    After_Effects_Host* host = nullptr;

private:
    template <class Binding, class Description>
    std::shared_ptr<Binding> make(Description description);
};

}  // namespace qm
