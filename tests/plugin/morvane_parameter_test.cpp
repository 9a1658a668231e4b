// The effect's parameter set: its controls, order, ranges, defaults and colour sources.

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "effect/morvane_parameter.h"
#include "support/test_parameter_factory.h"

namespace qm {
namespace {

// GoogleTest builds a new fixture for each test, so each one starts with an empty factory that
// SetUp fills by joining the set to it. Tests then read the controls back from the factory, by
// position or by name.
class Morvane_Parameter_Set : public ::testing::Test {
protected:
    void SetUp() override { set.join(factory); }

    template <class Kind>
    const Kind& kind(const std::string& name) const {
        // The result is dereferenced at once, so the name must belong to a registered control of
        // this Kind.
        return *factory->find<Kind>(name);
    }

    std::shared_ptr<test::Test_Parameter_Factory> factory = std::make_shared<test::Test_Parameter_Factory>();
    Morvane_Plugin_Parameter set;
};

// Order is checked by position in the factory's list, not by id. The two differ: ids 7, 8 and 9
// come after 20.
TEST_F(Morvane_Parameter_Set, MakesTheEighteenControlsInOrder) {
    struct Row {
        const char* name;
        std::int64_t id;
        const std::shared_ptr<Parameter> member;
    };
    const std::vector<Row> rows = {
        {"origin", 1, set.origin},
        {"Direction", 2, set.direction},
        {"Maximum Circle Size", 3, set.max_circle_size},
        {"Minimum Circle Size", 4, set.min_circle_size},
        {"Border thickness", 5, set.border_thickness},
        {"distance", 6, set.distance},
        {"border color", 11, set.border_color},
        {"use for border", 12, set.use_for_border},
        {"inside color", 15, set.inside_color},
        {"use for inside", 16, set.use_for_inside},
        {"outside color", 19, set.outside_color},
        {"use for outside", 20, set.use_for_outside},
        {"relative circle thickness", 7, set.relative_circle_thickness},
        {"no warp on circles", 8, set.no_warp_on_circles},
        {"blend with original", 9, set.blend_with_original},
        {"mask layer", 23, set.mask_layer},
        {"use alpha channel", 24, set.use_alpha_channel},
        {"invert_mask", 25, set.invert_mask},
    };
    // This has to stop the test on a mismatch, because the loop below indexes both lists with the
    // same i.
    ASSERT_EQ(factory->parameters.size(), rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        // Adds the control's name to any failure message inside the loop.
        SCOPED_TRACE(rows[i].name);
        const Parameter_Description& description = factory->parameters[i]->get_description();
        EXPECT_EQ(description.name, rows[i].name);
        EXPECT_EQ(description.identifier, rows[i].name);
        EXPECT_EQ(description.id, rows[i].id);
        // Compares pointers, not contents: the set's member must be the very object the factory
        // holds.
        EXPECT_EQ(rows[i].member, factory->parameters[i]);
        // No control changes a flag.
        EXPECT_TRUE(description.animatable);
        EXPECT_FALSE(description.supervised);
        EXPECT_FALSE(description.standard_control_only);
        EXPECT_TRUE(description.start_collapsed);
        EXPECT_TRUE(description.enabled);
        EXPECT_TRUE(description.visible);
    }
    EXPECT_EQ(std::string(Morvane_Plugin_Parameter::mask_layer_identifier), "mask layer");
    // Each colour takes a second slot for its opacity control.
    EXPECT_EQ(factory->slot_count(), 21);
}

TEST_F(Morvane_Parameter_Set, FloatRangesAndDefaults) {
    // For double, min() is the smallest positive normal value, so lowest() is needed for the most
    // negative one. Sizes and distance accept the full range, while their sliders stop at 0 and
    // 100.
    constexpr double lowest = std::numeric_limits<double>::lowest();
    constexpr double largest = std::numeric_limits<double>::max();
    struct Row {
        const char* name;
        double default_value, valid_min, valid_max, slider_min, slider_max;
    };
    for (const Row& row :
         {Row{"Maximum Circle Size", 20.0, lowest, largest, 0.0, 100.0},
          Row{"Minimum Circle Size", 0.0, lowest, largest, 0.0, 100.0},
          Row{"Border thickness", 0.1, 0.0, 1.0, 0.0, 1.0}, Row{"distance", 0.0, lowest, largest, 0.0, 100.0},
          Row{"relative circle thickness", 0.0, 0.0, 1.0, 0.0, 1.0}}) {
        SCOPED_TRACE(row.name);
        const Float_Parameter_Description& description = kind<Float_Parameter>(row.name).get_description();
        // The comparison is exact. A default of 0.1 that had passed through float on its way would
        // differ from this double and fail.
        EXPECT_EQ(description.default_value, row.default_value);
        EXPECT_EQ(description.valid_min, row.valid_min);
        EXPECT_EQ(description.valid_max, row.valid_max);
        EXPECT_EQ(description.slider_min, row.slider_min);
        EXPECT_EQ(description.slider_max, row.slider_max);
        EXPECT_EQ(description.precision, 2);
        EXPECT_FALSE(description.display_as_pixels);
        EXPECT_FALSE(description.display_as_percent);
    }
}

TEST_F(Morvane_Parameter_Set, ColoursAndTheirSources) {
    struct Color_Row {
        const char* name;
        Color_Rgba default_color;
        // The opacity control has an id of its own, 27 to 29, outside the ids of the eighteen
        // controls listed above.
        std::int64_t alpha_id;
    };
    for (const Color_Row& row :
         {Color_Row{"border color", {1.0, 1.0, 1.0, 1.0}, 27}, Color_Row{"inside color", {0.0, 0.0, 0.0, 0.0}, 28},
          Color_Row{"outside color", {0.5, 0.5, 0.5, 0.5}, 29}}) {
        SCOPED_TRACE(row.name);
        const Rgba_Parameter_Description& description = kind<Rgba_Parameter>(row.name).get_description();
        EXPECT_EQ(description.default_color.r, row.default_color.r);
        EXPECT_EQ(description.default_color.g, row.default_color.g);
        EXPECT_EQ(description.default_color.b, row.default_color.b);
        EXPECT_EQ(description.default_color.a, row.default_color.a);
        EXPECT_EQ(description.alpha_id, row.alpha_id);
    }

    // The position in this list is the number the kernel receives: 0 for the selected colour, 1
    // for the input image, 2 for the middle point. Reordering the entries would change what a
    // stored index means.
    const std::vector<std::string> with_middle{"selected color", "input image", "middle point color"};
    struct Choice_Row {
        const char* name;
        std::vector<std::string> choices;
        std::int64_t default_index;
    };
    // The outside colour has no middle point entry, so its highest index is 1, which is also its
    // default: the area around the dots shows the input image.
    for (const Choice_Row& row :
         {Choice_Row{"use for border", with_middle, 0}, Choice_Row{"use for inside", with_middle, 0},
          Choice_Row{"use for outside", {"selected color", "input image"}, 1}}) {
        SCOPED_TRACE(row.name);
        const Choice_Parameter_Description& description = kind<Choice_Parameter>(row.name).get_description();
        EXPECT_EQ(description.choices, row.choices);
        EXPECT_EQ(description.default_index, row.default_index);
    }
}

TEST_F(Morvane_Parameter_Set, PointAngleAndCheckboxes) {
    const Point_2d_Parameter_Description& origin = kind<Point_2d_Parameter>("origin").get_description();
    EXPECT_EQ(origin.default_position.x, 0.5);
    EXPECT_EQ(origin.default_position.y, 0.5);
    // The origin may be placed outside the frame, so code that uses it has to cope with positions
    // beyond the image.
    EXPECT_FALSE(origin.restrict_bounds);

    EXPECT_EQ(kind<Angle_Parameter>("Direction").get_description().default_value, 0.0);

    // All four start switched off, so with default controls the result is not blended with the
    // original and the mask is neither inverted nor read from alpha.
    for (const char* name : {"no warp on circles", "blend with original", "use alpha channel", "invert_mask"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(kind<Checkbox_Parameter>(name).get_description().default_value);
    }
}

}  // namespace
}  // namespace qm
