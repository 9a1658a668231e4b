// The parameter model: descriptions, their defaults, and the parameter objects.

#include <gtest/gtest.h>

#include <limits>
#include <memory>

#include "base/parameter.h"
#include "support/test_parameter_factory.h"

namespace qm {
namespace {

TEST(Parameter_Description, EmptyIdentifierFallsBackToTheName) {
    // The empty second argument is the identifier. With nothing there, both fields end up holding
    // the text of the first argument, and the id is unaffected.
    const Parameter_Description unnamed("Border thickness", "", 5);
    EXPECT_EQ(unnamed.identifier, "Border thickness");
    EXPECT_EQ(unnamed.name, "Border thickness");
    EXPECT_EQ(unnamed.id, 5);

    // The same check with a non-empty identifier goes through a derived kind, so it also shows
    // that the kind hands its three arguments on to the shared fields without swapping them.
    const Float_Parameter_Description named("Shown text", "key", 9);
    EXPECT_EQ(named.identifier, "key");
    EXPECT_EQ(named.name, "Shown text");
    EXPECT_EQ(named.id, 9);
}

// Takes the base by reference, so one helper serves the plain description and the derived kinds
// without slicing them. The EXPECT_ checks carry on after a failure, so one run reports all six
// flags.
void expect_default_flags(const Parameter_Description& description) {
    EXPECT_TRUE(description.animatable);
    EXPECT_FALSE(description.supervised);
    EXPECT_FALSE(description.standard_control_only);
    EXPECT_TRUE(description.start_collapsed);
    EXPECT_TRUE(description.enabled);
    EXPECT_TRUE(description.visible);
}

TEST(Parameter_Description, EveryKindStartsWithTheDefaultFlags) {
    expect_default_flags(Parameter_Description("a", "", 1));
    expect_default_flags(Float_Parameter_Description("a", "", 1));
    expect_default_flags(Angle_Parameter_Description("a", "", 1));
    // The colour kind needs a fourth argument, the id of its alpha control; 2 keeps it distinct
    // from the description's own id 1.
    expect_default_flags(Rgba_Parameter_Description("a", "", 1, 2));
    expect_default_flags(Checkbox_Parameter_Description("a", "", 1));
    expect_default_flags(Choice_Parameter_Description("a", "", 1));
    expect_default_flags(Point_2d_Parameter_Description("a", "", 1));
    expect_default_flags(Layer_Parameter_Description("a", "", 1));
    expect_default_flags(Button_Parameter_Description("a", "", 1));
}

TEST(Parameter_Description, KindDefaults) {
    const Float_Parameter_Description floating("f", "", 1);
    EXPECT_FALSE(floating.display_as_pixels);
    EXPECT_FALSE(floating.display_as_percent);
    EXPECT_EQ(floating.precision, 2);
    EXPECT_EQ(floating.default_value, 0.0);
    // lowest() is the most negative double. min() would be the smallest positive normal value and
    // would shut out zero and negative numbers.
    EXPECT_EQ(floating.valid_min, std::numeric_limits<double>::lowest());
    EXPECT_EQ(floating.valid_max, std::numeric_limits<double>::max());
    EXPECT_EQ(floating.slider_min, std::numeric_limits<double>::lowest());
    EXPECT_EQ(floating.slider_max, std::numeric_limits<double>::max());

    const Angle_Parameter_Description angle("a", "", 1);
    EXPECT_EQ(angle.precision, 2);
    EXPECT_EQ(angle.default_value, 0.0);
    EXPECT_EQ(angle.valid_min, std::numeric_limits<double>::lowest());
    EXPECT_EQ(angle.valid_max, std::numeric_limits<double>::max());
    // The angle's slider covers one turn, 0 to 360, while the valid range stays unbounded. A typed
    // value such as 720 is therefore inside the valid range though beyond the slider.
    EXPECT_EQ(angle.slider_min, 0.0);
    EXPECT_EQ(angle.slider_max, 360.0);

    const Rgba_Parameter_Description color("c", "", 1, 27);
    EXPECT_EQ(color.alpha_id, 27);
    EXPECT_EQ(color.default_color.r, 0.0);
    EXPECT_EQ(color.default_color.g, 0.0);
    EXPECT_EQ(color.default_color.b, 0.0);
    // Alpha defaults to 0 like the other components, so an untouched default colour is not opaque.
    EXPECT_EQ(color.default_color.a, 0.0);

    EXPECT_FALSE(Checkbox_Parameter_Description("b", "", 1).default_value);

    const Choice_Parameter_Description choice("p", "", 1);
    EXPECT_TRUE(choice.choices.empty());
    EXPECT_EQ(choice.default_index, 0);

    const Point_2d_Parameter_Description point("o", "", 1);
    EXPECT_EQ(point.default_position.x, 0.5);
    EXPECT_EQ(point.default_position.y, 0.5);
    EXPECT_FALSE(point.restrict_bounds);
}

TEST(Parameter_Description, OpacityControlFromAlphaIdOneOn) {
    struct Case {
        std::int64_t alpha_id;
        bool has_control;
        std::int64_t slots;
    };
    // The cases sit on both sides of the threshold: -3 and 0 mean no alpha control, while 1, the
    // smallest id that counts, already gives one.
    for (const Case& c : {Case{-3, false, 1}, Case{0, false, 1}, Case{1, true, 2}, Case{27, true, 2}}) {
        SCOPED_TRACE(c.alpha_id);
        const Rgba_Parameter_Description description("c", "", 11, c.alpha_id);
        EXPECT_EQ(description.has_alpha_control(), c.has_control);
        test::Test_Parameter_Factory factory;
        // The parameter object must agree with the description: it has one implementation for the
        // colour alone and a second one when there is an alpha control. For alpha id 0 that makes
        // 1, for 27 it makes 2.
        EXPECT_EQ(factory.make_rgba(description)->implementation_count(), c.slots);
    }
}

TEST(Parameter_Description, CopiesOwnTheirEntries) {
    Choice_Parameter_Description source("use for border", "", 12);
    source.choices = {"selected color", "input image"};

    Choice_Parameter_Description copy = source;
    // Changing an entry and then appending one covers both ways a shared list would show: altered
    // contents and altered length. The source must still hold its two original entries.
    copy.choices[0] = "changed";
    copy.choices.push_back("middle point color");
    // The extra parentheses are needed because the preprocessor does not treat braces as grouping;
    // without them the comma in the list would split the macro's arguments.
    EXPECT_EQ(source.choices, (std::vector<std::string>{"selected color", "input image"}));

    // The parameter object keeps a copy of its own, unaffected by later changes.
    test::Test_Parameter_Factory factory;
    const auto parameter = factory.make_choice(source);
    // Both a list and a plain string are changed after the parameter is made, so a parameter that
    // merely referred to the source would show an empty list or the new name.
    source.choices.clear();
    source.name = "renamed";
    EXPECT_EQ(parameter->get_description().choices, (std::vector<std::string>{"selected color", "input image"}));
    EXPECT_EQ(parameter->get_description().name, "use for border");
}

// A class derived from a generic kind and from a host-style base holds one
// Parameter, reachable through either side.
TEST(Parameter, KindAndHostBaseShareOneParameter) {
    test::Test_Parameter_Factory factory;
    const std::shared_ptr<Float_Parameter> value = factory.make_float(Float_Parameter_Description("distance", "", 6));
    // A cast from one base to the other, resolved at run time from the object's real type. It
    // yields null if the factory's object lacks the host base, and otherwise shares ownership with
    // value.
    const auto host_side = std::dynamic_pointer_cast<test::Test_Parameter_Base>(value);
    ASSERT_TRUE(host_side);

    // Both pointers are converted to Parameter before they are compared. If each side carried its
    // own Parameter subobject, the two addresses would differ, and a description set through one
    // side would be missing on the other.
    const Parameter* through_kind = value.get();
    const Parameter* through_host = host_side.get();
    EXPECT_EQ(through_kind, through_host);
    // Compares addresses, not contents, since two equal copies of the description would also pass
    // a comparison by value.
    EXPECT_EQ(&through_host->get_description(), &value->get_description());
    EXPECT_EQ(through_host->get_description().identifier, "distance");
    EXPECT_EQ(through_host->implementation_count(), 1);
}

}  // namespace
}  // namespace qm
