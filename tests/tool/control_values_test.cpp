// Tests of control values as the tool reads them: --set forms, keyframe lists, presets.

#include "tool/cli/tool_error.h"
#include "tool/controls/control.h"
#include "tool/controls/control_settings.h"
#include "tool/controls/keyframes.h"

#include "controls_fixture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

namespace qm::tool {
namespace {

using test::control_named;
using test::sample_controls;
using ::testing::AllOf;
using ::testing::HasSubstr;

// Checks how text becomes control values, from a single --set string through keyframe lists to
// whole preset files. The tests look up a control in a shared sample list, hand text to the
// parsers, and compare either the typed result or the words of the Bad_Input that is thrown. Table
// rows hold the cases, so a new accepted or refused form is usually one more row. Preset tests
// write JSON to a temporary file, read it into settings, and in most cases resolve those against
// the controls into a map of animated values.
struct Good_Value {
    const char* control;
    const char* text;
    Control_Value expected;
};

TEST(ControlValue, EachKindReadsItsForms) {
    const auto controls = sample_controls();
    // The rows also pin the edges: 0 and 1 are both inside the thickness range, a sign, an
    // exponent and outer spaces are accepted, and case does not matter in an entry's name. For
    // points, 50%,25% is stored as 0.5,0.25 with the third member true, which tells fractions from
    // pixels. Hex colour bytes are divided by 255, so #FF8000 gives 1, 128/255, 0. A choice can be
    // given by name or by its position counted from 0.
    const Good_Value cases[] = {
        {"maximum circle size", "12.5", 12.5},
        {"Maximum Circle Size", " +3e2 ", 300.0},
        {"Border thickness", "1", 1.0},
        {"Border thickness", "0", 0.0},
        {"Direction", "-405.5", -405.5},
        {"origin", "10.5, -3", Point_Value{10.5, -3}},
        {"origin", "50%,25%", Point_Value{0.5, 0.25, true}},
        {"origin", "50%,50% of the layer", Point_Value{0.5, 0.5, true}},
        {"border color", "1,0,0.25", Color_Value{1, 0, 0.25}},
        {"border color", "#FF8000", Color_Value{1, 128 / 255.0, 0}},
        {"use for border", "input image", Choice_Value{1}},
        {"use for border", "Middle Point Color", Choice_Value{2}},
        {"use for border", "0", Choice_Value{0}},
    };
    for (const Good_Value& c : cases)
        EXPECT_EQ(parse_control_value(control_named(controls, c.control), c.text), c.expected)
            << c.control << " = " << c.text;

    const Control_Info& checkbox = control_named(controls, "no warp on circles");
    for (const char* on : {"on", "TRUE", "yes", "1"}) EXPECT_EQ(parse_control_value(checkbox, on), Control_Value(true));
    for (const char* off : {"off", "false", "No", "0"})
        EXPECT_EQ(parse_control_value(checkbox, off), Control_Value(false));
}

// Here why is a fragment of the expected message, not the whole of it, so the wording around it
// can change without breaking a row.
struct Bad_Value {
    const char* control;
    const char* text;
    const char* why;
};

TEST(ControlValue, WrongFormsNameControlValueAndWhatIsAllowed) {
    const auto controls = sample_controls();
    // Several rows tell similar failures apart. 1e999 is too large for a double and is refused as
    // not finite, just like nan and inf, while 40000 is an ordinary number that the Direction
    // control reports as out of range. 12px shows that trailing characters are not ignored, and
    // 50%,3 that both halves of a point must use the same unit.
    const Bad_Value cases[] = {
        {"Border thickness", "1.5", "outside the valid range"},
        {"Border thickness", "-0.01", "outside the valid range"},
        {"Maximum Circle Size", "nan", "not a finite"},
        {"Maximum Circle Size", "inf", "not a finite"},
        {"Maximum Circle Size", "1e999", "not a finite"},
        {"Maximum Circle Size", "12px", "not a finite"},
        {"Maximum Circle Size", "", "not a finite"},
        {"Direction", "40000", "out of range"},
        {"origin", "10", "x,y"},
        {"origin", "1,2,3", "x,y"},
        {"origin", "50%,3", "mixes a percentage and pixels"},
        {"origin", "50%,x%", "not a finite"},
        {"border color", "1,0", "three components"},
        {"border color", "1,0,2", "outside 0 to 1"},
        {"border color", "#12345", "#rrggbb"},
        {"border color", "#12345g", "#rrggbb"},
        {"use for border", "sometimes", "not among the entries"},
        {"use for border", "3", "not a position"},
        {"no warp on circles", "maybe", "not a checkbox state"},
    };
    for (const Bad_Value& c : cases) {
        const Control_Info& control = control_named(controls, c.control);
        try {
            parse_control_value(control, c.text);
            // Reached only when nothing was thrown. ADD_FAILURE records the failure without
            // leaving the loop, so the remaining rows still run.
            ADD_FAILURE() << c.control << " accepted " << c.text;
        } catch (const Bad_Input& error) {
            // The message must quote the control's own name, which may differ in case from the
            // row's spelling. The value is matched with its opening quote only.
            EXPECT_THAT(error.what(),
                        AllOf(HasSubstr("\"" + control.name + "\""), HasSubstr(std::string("\"") + c.text),
                              HasSubstr(c.why), HasSubstr("allowed: ")))
                << c.control << " = " << c.text;
        }
    }
    // The listing shows each entry with its position, the two forms in which parse_control_value
    // accepts a choice.
    EXPECT_THAT(allowed_values(control_named(controls, "use for border")),
                HasSubstr("\"selected color\" (0), \"input image\" (1), \"middle point color\" (2)"));
    EXPECT_THROW(parse_control_value(control_named(controls, "mask layer"), "x.png"), Bad_Input);
}

TEST(Keyframes, ListsAreSortedAndBracketsHoldCommas) {
    const auto controls = sample_controls();
    // The frames are given as 10, 1, 20 and must come back as 1, 10, 20. Commas separate both
    // keyframes and colour components, so a component list needs brackets here, while the hex form
    // has no commas and goes without.
    Animated_Value colour =
        parse_animated_value(control_named(controls, "border color"), "[0,1,0]@10, [1,0,0]@1,#0000ff@20");
    // These two are ASSERTs because the lines below index the keyframes, which would be out of
    // bounds on a shorter list.
    ASSERT_FALSE(colour.is_constant());
    ASSERT_EQ(colour.keyframes().size(), 3u);
    EXPECT_EQ(colour.keyframes()[0].frame, 1);
    EXPECT_EQ(colour.keyframes()[0].value, Control_Value(Color_Value{1, 0, 0}));
    EXPECT_EQ(colour.keyframes()[1].frame, 10);
    EXPECT_EQ(colour.keyframes()[2].value, Control_Value(Color_Value{0, 0, 1}));

    Animated_Value angle = parse_animated_value(control_named(controls, "Direction"), "0@0,90@47");
    EXPECT_EQ(angle.keyframes()[1].value, Control_Value(90.0));

    // Without an @ the whole text is one value, so the comma in 3,4 separates x and y rather than
    // two keyframes. A constant still stores its value as keyframe 0.
    Animated_Value constant = parse_animated_value(control_named(controls, "origin"), "3,4");
    EXPECT_TRUE(constant.is_constant());
    EXPECT_EQ(constant.keyframes()[0].value, Control_Value(Point_Value{3, 4}));
}

TEST(Keyframes, SecondsAndTimecodesGoToTheNearestFrameOfTheRate) {
    const auto controls = sample_controls();
    const Control_Info& angle = control_named(controls, "Direction");
    struct Case {
        const char* when;
        Frame_Rate rate;
        long frame;
    };
    // Seconds are multiplied by the exact rate and rounded: 2.5 * 30000/1001 is about 74.93, so
    // frame 75. A timecode uses the rounded-up whole rate instead: 00:00:02:12 is 2 * 25 + 12 = 62
    // at 25, but 2 * 30 + 12 = 72 at 30000/1001. A bare number is already a frame and ignores the
    // rate.
    const Case cases[] = {
        {"2.5s", {25, 1}, 63},        // 62.5 frames: halves go up
        {"2.5s", {30000, 1001}, 75},  // 74.93
        {"0s", {24, 1}, 0},
        {"00:00:02:12", {25, 1}, 62},
        {"00:00:02:12", {30000, 1001}, 72},  // timecode frames count at 30
        {"01:00:00:00", {24, 1}, 86400},
        {"17", {30000, 1001}, 17},
    };
    for (const Case& c : cases) {
        // The second keyframe makes the text a real list, and its frame 99999 lies above every
        // expected one (the largest is 86400), so after sorting front() is the keyframe under
        // test.
        Animated_Value value = parse_animated_value(angle, std::string("0@") + c.when + ",5@99999", c.rate);
        EXPECT_EQ(value.keyframes().front().frame, c.frame) << c.when;
    }
    // At 25 frames a second the last field runs from 0 to 24, so 00:00:01:25 is refused rather
    // than carried into the next second, and 60 seconds likewise. A timecode needs exactly four
    // fields, and a sign is refused in any of them, even on a zero.
    for (const char* when : {"-1s", "xs", "s", "00:00:60:00", "00:00:01:25", "00:01:00", "00:00:00:00:00", "1e9s",
                             "-00:00:01:00", "00:-0:01:00", "00:00:+1:00", "-0", "-0s"})
        EXPECT_THROW(parse_animated_value(angle, std::string("0@") + when, {25, 1}), Bad_Input) << when;
}

TEST(Keyframes, MalformedListsAreRejected) {
    const auto controls = sample_controls();
    const Control_Info& colour = control_named(controls, "border color");
    const Control_Info& thickness = control_named(controls, "Border thickness");
    // The cases cover an unclosed and an unopened bracket, a frame that is not a number, is empty
    // or is negative, a list in which one item lacks its @frame, and two keyframes on the same
    // frame.
    for (const char* text :
         {"[1,0,0@1", "1,0,0]@1", "[1,0,0]@x", "[1,0,0]@", "[1,0,0]@1,[0,0,0]", "[1,0,0]@-1", "[1,0,0]@1,[0,1,0]@1"})
        EXPECT_THROW(parse_animated_value(colour, text), Bad_Input) << text;
    // Every keyframe is held to the control's range.
    EXPECT_THROW(parse_animated_value(thickness, "0@0,2@10"), Bad_Input);
}

class Preset_File : public ::testing::Test {
protected:
    // The stream is a temporary, destroyed at the end of its statement, so the text is flushed and
    // closed before a test reads the file. Opening it truncates, so repeated writes in one test
    // replace each other.
    std::filesystem::path write(const std::string& text) {
        std::ofstream(path) << text;
        return path;
    }
    // Removing a file that is already gone is not an error, so a test may delete it itself.
    void TearDown() override { std::filesystem::remove(path); }
    // The process id keeps test processes that run at the same time from overwriting each other's
    // file.
    std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("morvane_preset_" + std::to_string(::getpid()) + ".json");
};

TEST_F(Preset_File, ValuesOfEveryJsonFormAndSetWins) {
    const auto controls = sample_controls();
    write(R"({"Border thickness": 0.5, "no warp on circles": true, "border color": [0, 0.5, 1],
              "use for border": "input image", "origin": "1,2",
              "Direction": [{"frame": 0, "value": 0}, {"frame": 10, "value": 45}],
              "maximum circle size": 7})");
    std::vector<Control_Setting> settings = read_preset(path.string());
    // Appending after the preset's settings is what gives --set its precedence, since for a
    // control set twice this way the later setting is kept. The spaces around = in "origin = 5,6"
    // are dropped.
    for (Control_Setting& set : parse_set_arguments({"Maximum Circle Size=9", "origin = 5,6"})) settings.push_back(set);
    std::map<int, Animated_Value> values = resolve_settings(controls, settings);

    // The map is keyed by the control's number in the sample list, not by the order of the JSON,
    // so a change to the fixture's order changes these keys.
    EXPECT_EQ(values.at(4).keyframes()[0].value, Control_Value(0.5));
    EXPECT_EQ(values.at(7).keyframes()[0].value, Control_Value(true));
    EXPECT_EQ(values.at(5).keyframes()[0].value, Control_Value(Color_Value{0, 0.5, 1}));
    EXPECT_EQ(values.at(6).keyframes()[0].value, Control_Value(Choice_Value{1}));
    const Animated_Value& direction = values.at(2);
    ASSERT_EQ(direction.keyframes().size(), 2u);
    EXPECT_EQ(direction.keyframes()[1].frame, 10);
    EXPECT_EQ(direction.keyframes()[1].value, Control_Value(45.0));
    // --set comes after the preset and wins.
    EXPECT_EQ(values.at(3).keyframes()[0].value, Control_Value(9.0));
    EXPECT_EQ(values.at(1).keyframes()[0].value, Control_Value(Point_Value{5, 6}));
}

// A point in a preset: each JSON form and the point it means, or the words that
// refuse it (a bare pair inside the first pixel reads two ways).
TEST_F(Preset_File, PointsAreToldApartAsPixelsOrFractionsOfTheLayer) {
    const auto controls = sample_controls();
    struct Case {
        const char* json;
        Point_Value expected;
        // Empty means the row must be accepted, and then expected is compared. Otherwise each
        // piece must appear in the error and expected is not meant to be looked at.
        std::vector<std::string> refused = {};  // pieces of the message
    };
    // [0, 0] is accepted because it is the same corner under both readings, and [120, 80.5] is
    // plainly pixels. [1, 0.25] is still refused, so the doubtful range includes 1. Naming the
    // unit, as in {"pixels": [0.5, 0.25]}, settles the matter, and the check also reaches values
    // inside a keyframe list.
    const Case cases[] = {
        {R"({"fraction": [0.5, 0.25]})", {0.5, 0.25, true}},
        {R"({"pixels": [0.5, 0.25]})", {0.5, 0.25}},
        {R"({"pixels": [120, 80.5]})", {120, 80.5}},
        {R"([120, 80.5])", {120, 80.5}},
        {R"([0, 0])", {0, 0}},
        {R"("50%,25%")", {0.5, 0.25, true}},
        {R"("3,4")", {3, 4}},
        {R"([0.5, 0.5])", {}, {"reads as 0.5,0.5 pixels or as 50%,50% of the layer", R"({"fraction": [0.5, 0.5]})"}},
        {R"([{"frame": 0, "value": [1, 0.25]}])", {}, {"1,0.25 pixels or as 100%,25% of the layer"}},
        {R"({"fraction": [0.5]})", {}, {"has no meaning"}},
        {R"({"inches": [1, 2]})", {}, {"has no meaning"}},
    };
    for (const Case& c : cases) {
        write(std::string(R"({"origin": )") + c.json + "}");
        try {
            const std::map<int, Animated_Value> values = resolve_settings(controls, read_preset(path.string()));
            EXPECT_TRUE(c.refused.empty()) << c.json;
            EXPECT_EQ(values.at(1).keyframes()[0].value, Control_Value(c.expected)) << c.json;
        } catch (const Bad_Input& error) {
            EXPECT_FALSE(c.refused.empty()) << c.json << ": " << error.what();
            for (const std::string& piece : c.refused) EXPECT_THAT(error.what(), HasSubstr(piece)) << c.json;
        }
    }
}

TEST_F(Preset_File, BadPresetsNameTheFileAndTheControl) {
    const auto controls = sample_controls();
    const std::string file = path.string();
    // Returns the error text, or "accepted" if nothing was thrown, so that a preset wrongly let
    // through shows up as a plain mismatch in the matcher's output.
    auto message_of = [&](const std::string& text) -> std::string {
        write(text);
        try {
            resolve_settings(controls, read_preset(file));
        } catch (const Bad_Input& error) {
            return error.what();
        }
        return "accepted";
    };
    EXPECT_THAT(message_of("{\"origin\": "),
                AllOf(HasSubstr("preset \"" + file + "\""), HasSubstr("not valid JSON"), HasSubstr("line 1")));
    // Names are compared without regard to case, so these two keys are one control. Inside a
    // single preset that is an error, unlike a --set that repeats a preset's control.
    EXPECT_THAT(message_of(R"({"Direction": 1, "direction": 2})"),
                AllOf(HasSubstr(file), HasSubstr("\"direction\""), HasSubstr("given twice")));
    EXPECT_THAT(message_of(R"({"origin": "far"})"), HasSubstr("preset \"" + file + "\": control \"origin\""));
    EXPECT_THAT(message_of("[1, 2]"), HasSubstr("not a JSON object"));
    EXPECT_THAT(message_of(R"({"size": 3})"), AllOf(HasSubstr(file), HasSubstr("unknown control \"size\"")));
    EXPECT_THAT(message_of(R"({"origin": {"x": 1}})"), AllOf(HasSubstr(file), HasSubstr("\"origin\"")));
    EXPECT_THAT(message_of(R"({"Border thickness": 3})"),
                AllOf(HasSubstr(file), HasSubstr("\"Border thickness\""), HasSubstr("valid range")));
    std::filesystem::remove(path);
    try {
        read_preset(file);
        ADD_FAILURE() << "a missing preset was read";
    } catch (const Bad_Input& error) {
        EXPECT_THAT(error.what(), AllOf(HasSubstr(file), HasSubstr("no such file")));
    }
}

// Nesting deeper than any preset needs is refused while the file is read, before
// anything walks it (100000 levels overflowed the stack); long values and the JSON
// parser's excerpt are cut, so the message stays one readable line.
TEST_F(Preset_File, DeepNestingIsRefusedAndLongTextsAreCut) {
    // Only reads the preset and never resolves it, so each error expected in this test must come
    // from read_preset itself.
    const auto message_of = [this](const std::string& text) -> std::string {
        write(text);
        try {
            read_preset(path.string());
        } catch (const Bad_Input& error) {
            return error.what();
        }
        return "accepted";
    };
    // Builds objects nested to the given depth: two levels give {"a":{"a":1}}.
    const auto nested = [](int levels) {
        std::string text;
        for (int i = 0; i < levels; ++i) text += "{\"a\":";
        return text + "1" + std::string(static_cast<std::size_t>(levels), '}');
    };
    for (int levels : {66, 100000}) {
        SCOPED_TRACE(levels);
        EXPECT_THAT(message_of(nested(levels)), HasSubstr("deeper than 64 levels"));
        // Each opener is five characters long, so this keeps the openers and drops the value and
        // all closing braces. The depth must be reported even though the text is also incomplete
        // JSON.
        EXPECT_THAT(message_of(nested(levels).substr(0, static_cast<std::size_t>(levels) * 5)),
                    HasSubstr("deeper than 64 levels"));
    }
    // Brackets inside strings are no nesting.
    EXPECT_EQ(message_of("{\"origin\": \"" + std::string(100, '[') + "\\\"{\"}"), "accepted");
    // Within the limit the value is merely meaningless, and shown cut.
    const std::string meaningless = message_of("{\"origin\":" + nested(60) + "}");
    EXPECT_THAT(meaningless, HasSubstr("has no meaning"));
    EXPECT_LT(meaningless.size(), 700u);
    const std::string broken = message_of("{\"origin\": \"" + std::string(100000, 'x'));
    EXPECT_THAT(broken, HasSubstr("not valid JSON"));
    EXPECT_LT(broken.size(), 700u);
}

}  // namespace
}  // namespace qm::tool
