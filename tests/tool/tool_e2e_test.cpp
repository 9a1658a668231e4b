// The morvane executable end to end, through the real plug-in (and, for the plug-in
// error paths, through a small fake plug-in).

#include "tool/pipeline/pixel_conversion.h"

#include "raw_image.h"
#include "tests/support/temp_folder.h"
#include "tool_run.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <OpenImageIO/imageio.h>
#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <thread>

namespace qm::tool {
namespace {

using qm::test::Temp_Folder;
using test::Raw_Image;
using test::read_raw;
using ::testing::AllOf;
using ::testing::HasSubstr;
using ::testing::Not;

// A small picture with smooth areas, edges and every level of brightness.
void write_picture(const std::string& path, int width, int height, int channels, OIIO::TypeDesc type) {
    const double top = type == OIIO::TypeDesc::UINT8 ? 255 : type == OIIO::TypeDesc::UINT16 ? 65535 : 1;
    std::vector<float> values;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < channels; ++c) {
                // The sine is shifted and scaled into 0 to 1. The channel number changes both the
                // phase and the slope down the rows, so channels differ: at x = y = 0, channel 0
                // gives 0.5 and channel 1 gives 0.5 + 0.5 * sin(1), about 0.92, before the flip
                // below.
                double v = 0.5 + 0.5 * std::sin(0.21 * x + 0.13 * y * (c + 1) + c);
                // Blocks of 9 x 7 pixels are flipped along every third diagonal, which puts hard
                // edges into the smooth waves. The block at the origin has sum 0 and is flipped;
                // the one that starts at x = 9 has sum 1 and is not.
                if ((x / 9 + y / 7) % 3 == 0) v = 1 - v;
                values.push_back(static_cast<float>(type == OIIO::TypeDesc::FLOAT ? v : std::round(v * top)));
            }
    OIIO::ImageSpec image_format(width, height, channels, type);
    auto out = OIIO::ImageOutput::create(path);
    // close() is part of the condition because a writer may report a failed write only when it
    // finishes the file. A fatal assertion in a helper returns from the helper alone, so the
    // calling test still runs on after a failure here.
    ASSERT_TRUE(out && out->open(path, image_format) && out->write_image(OIIO::TypeDesc::FLOAT, values.data()) &&
                out->close())
        << path;
}

// GoogleTest builds a new fixture for each test, so no test sees another's files. Inputs and
// outputs are separate folders, which lets a test count the entries of `outputs` to show that the
// tool left nothing there but its results.
class Tool : public ::testing::Test {
protected:
    // Runs of one test share the `scratch` folder, so this is for one run at a time. A test that
    // starts runs in parallel calls run_tool itself with a scratch folder for each.
    test::Tool_Result run(const std::vector<std::string>& arguments, const test::Disturbance& disturbance = {}) {
        return test::run_tool(MORVANE_TOOL, arguments, scratch.path().string(), disturbance);
    }
    // Gives a path and makes no file, so tests can also use it, like out() below, for files that
    // must not exist.
    std::string in(const std::string& name) const { return inputs.file(name); }
    std::string out(const std::string& name) const { return outputs.file(name); }

    // Members are destroyed in reverse order of declaration, so `home` is set up before the
    // folders and outlasts them.
    qm::test::Temp_Home home;
    Temp_Folder inputs, outputs, scratch;
};

TEST_F(Tool, ControlsAndAboutComeFromThePlugin) {
    test::Tool_Result listing = run({"controls", "--json"});
    ASSERT_EQ(listing.status, 0) << listing.err;
    const nlohmann::json controls = nlohmann::json::parse(listing.out);
    // This check is fatal because the lines below index up to entry 18, and indexing a const JSON
    // array past its end is undefined.
    ASSERT_EQ(controls.size(), 21u);
    std::vector<int> ids;
    for (const nlohmann::json& control : controls) ids.push_back(control["id"]);
    // The ids come in the order of the list, not in numeric order: the eighth entry has id 27. The
    // test pins them one by one, so a control that is added, removed or moved fails here.
    EXPECT_THAT(ids, ::testing::ElementsAre(1, 2, 3, 4, 5, 6, 11, 27, 12, 15, 28, 16, 19, 29, 20, 7, 8, 9, 23, 24, 25));
    // Slots count from 1 in list order without gaps, whatever the ids are: the entry with id 27 is
    // in slot 8.
    for (size_t i = 0; i < controls.size(); ++i) EXPECT_EQ(controls[i]["slot"], i + 1);
    // A point's default is a fraction of the layer, not pixels, so it means the same for an image
    // of any size. A preset takes the same form, which PresetsRoundTripFromTheToolsOwnOutput
    // relies on.
    EXPECT_EQ(controls[0]["default"], nlohmann::json::parse(R"({"fraction": [0.5, 0.5]})"));
    EXPECT_EQ(controls[4]["name"], "Border thickness");
    EXPECT_EQ(controls[4]["default"], 0.1);
    EXPECT_EQ(controls[4]["valid_max"], 1.0);
    EXPECT_EQ(controls[2]["valid_max"], nullptr);  // unbounded
    EXPECT_EQ(controls[7]["name"], "border color (alpha)");
    EXPECT_EQ(controls[14]["choices"], nlohmann::json::parse(R"(["selected color", "input image"])"));
    // Choices count from 0, so 1 is the second entry, "input image".
    EXPECT_EQ(controls[14]["default"], 1);
    EXPECT_EQ(controls[18]["type"], "layer");

    test::Tool_Result about = run({"about"});
    ASSERT_EQ(about.status, 0) << about.err;
    // The text has to end its lines with plain newlines; a carriage return anywhere in it fails
    // the test.
    EXPECT_THAT(about.out, AllOf(HasSubstr("Morvane"), HasSubstr("v1.2.1\n"), Not(HasSubstr("\r"))));
}

struct Depth_Case {
    int bits;
    OIIO::TypeDesc type;
    const char* extension;
    // Each entry must be a flag followed by its value: the test appends both to the command line
    // and also names the output after the value, so {"--host", "premiere"} at 8 bits writes
    // premiere.png.
    std::vector<std::vector<std::string>> other_ways;  // besides After Effects smart
};

class Tool_Depth : public Tool, public ::testing::WithParamInterface<Depth_Case> {};

// The first render, with the default host and path, is the reference. Each other way then renders
// the same arguments to a file of its own, and its pixels must be equal, with no tolerance.
TEST_P(Tool_Depth, BothHostsAndBothPathsGiveTheSamePixels) {
    const Depth_Case& depth = GetParam();
    // The extension picks the file format of the input and of the outputs, and with it the depth
    // that is tested.
    const std::string input = in(std::string("picture") + depth.extension);
    write_picture(input, 37, 29, 3, depth.type);
    // The output path must stay at index 2, because the loop below replaces it there. The input
    // also serves as its own mask, so the mask path is part of the comparison.
    const std::vector<std::string> arguments = {"render",
                                                input,
                                                out(std::string("smart") + depth.extension),
                                                "--mask",
                                                input,
                                                "--set",
                                                "use for inside=middle point color",
                                                "--set",
                                                "Direction=30",
                                                "--set",
                                                "distance=2",
                                                "--set",
                                                "Maximum Circle Size=6",
                                                "--set",
                                                "border color=#20c040",
                                                "--quiet"};
    test::Tool_Result smart = run(arguments);
    ASSERT_EQ(smart.status, 0) << smart.err;
    const Raw_Image expected = read_raw(arguments[2]);
    EXPECT_EQ(expected.format, depth.type);
    // The output has an alpha channel although the input has three channels.
    EXPECT_EQ(expected.channels, 4);
    for (const auto& way : depth.other_ways) {
        // Starting from a copy keeps the look the same in every run; the output name and the
        // appended pair are the differences.
        std::vector<std::string> other = arguments;
        other[2] = out(way[1] + depth.extension);
        other.insert(other.end(), way.begin(), way.end());
        test::Tool_Result result = run(other);
        ASSERT_EQ(result.status, 0) << result.err;
        EXPECT_TRUE(read_raw(other[2]) == expected) << way[0] << " " << way[1];
    }
}

// The 32-bit case has no classic entry because the classic path takes 8 or 16 bits, which the case
// float_on_the_classic_path below checks. The generator names the tests "8_bits" and so on;
// GoogleTest allows letters, digits and underscores in such names.
INSTANTIATE_TEST_SUITE_P(
    Depths, Tool_Depth,
    ::testing::Values(Depth_Case{8, OIIO::TypeDesc::UINT8, ".png", {{"--host", "premiere"}, {"--path", "classic"}}},
                      Depth_Case{16, OIIO::TypeDesc::UINT16, ".tif", {{"--host", "premiere"}, {"--path", "classic"}}},
                      Depth_Case{32, OIIO::TypeDesc::FLOAT, ".exr", {{"--host", "premiere"}}}),
    [](const auto& info) { return std::to_string(info.param.bits) + "_bits"; });

TEST_F(Tool, APreviewAtHalfResolutionIsTheSameOnBothHosts) {
    write_picture(in("picture.png"), 37, 29, 3, OIIO::TypeDesc::UINT8);
    // Index 2 holds the output path, which is replaced below for the second host.
    std::vector<std::string> half = {"render", in("picture.png"), out("half_ae.png"), "--downsample", "2", "-q"};
    ASSERT_EQ(run(half).status, 0);
    Raw_Image ae = read_raw(half[2]);
    // Odd sides round up: 37 / 2 = 18.5 becomes 19, and 29 / 2 = 14.5 becomes 15. Rounding down
    // would lose the last column and row.
    EXPECT_EQ(ae.width, 19);
    EXPECT_EQ(ae.height, 15);
    half[2] = out("half_premiere.png");
    // The vector still holds the downsampling option, so the second run differs from the first in
    // its host and output name.
    half.insert(half.end(), {"--host", "premiere"});
    ASSERT_EQ(run(half).status, 0);
    EXPECT_TRUE(read_raw(half[2]) == ae);
}

// With circles of size 0 every pixel is outside, and outside shows the input: the
// output is the input as the host saw it, which makes the depth mapping visible.
TEST_F(Tool, EmptyCirclesGiveBackTheInputThroughTheDepthMapping) {
    struct Case {
        const char* name;
        int channels;
        OIIO::TypeDesc type;
    };
    // The cases cover one, three and four channels and all three sample types, since each takes
    // its own way into the expected values below.
    for (const Case& c : {Case{"rgb8.png", 3, OIIO::TypeDesc::UINT8}, Case{"grey16.png", 1, OIIO::TypeDesc::UINT16},
                          Case{"rgba16.png", 4, OIIO::TypeDesc::UINT16}, Case{"rgb32.exr", 3, OIIO::TypeDesc::FLOAT}}) {
        // The same name serves for input and output, as the two lie in different folders.
        write_picture(in(c.name), 23, 17, c.channels, c.type);
        test::Tool_Result result = run({"render", in(c.name), out(c.name), "--set", "Maximum Circle Size=0", "-q"});
        ASSERT_EQ(result.status, 0) << result.err;
        const Raw_Image source = read_raw(in(c.name)), rendered = read_raw(out(c.name));
        ASSERT_EQ(rendered.channels, 4) << c.name;
        const bool has_alpha = c.channels == 4;
        // Full alpha in the scale of the file's own samples, which is also the scale read_raw
        // gives: the red picture below reads back as 255, 0, 0, 255.
        const float opaque = c.type == OIIO::TypeDesc::UINT8 ? 255 : c.type == OIIO::TypeDesc::UINT16 ? 65535 : 1;
        size_t mismatches = 0;
        for (int i = 0; i < source.width * source.height; ++i) {
            for (int k = 0; k < 4; ++k) {
                // The expected sample: alpha is the source's, or opaque where the source has none;
                // colour is the source channel k, or the one grey channel repeated. For grey16.png
                // pixel i therefore expects source.values[i] in red, green and blue.
                float v = k == 3 ? (has_alpha ? source.values[i * 4 + 3] : opaque)
                                 : source.values[i * c.channels + (c.channels == 1 ? 0 : k)];
                // After Effects holds 16-bit channels as 0 to 32768, fewer levels than the 65536
                // of a file, so not every value can survive the way there and back. The expected
                // value takes the same round trip, alpha included, or correct output would count
                // as wrong.
                if (c.type == OIIO::TypeDesc::UINT16)
                    v = file_from_host_16(host_from_file_16(static_cast<std::uint16_t>(v)));
                // A partly transparent pixel comes back as the host holds it, premultiplied or not.
                if (has_alpha && k < 3) continue;
                // The comparison is exact, also for floats. Counting the mismatches gives one
                // failure for each file instead of one for each sample.
                mismatches += rendered.values[i * 4 + k] != v;
            }
        }
        EXPECT_EQ(mismatches, 0u) << c.name;
    }

    // A selected outside colour replaces every pixel.
    test::Tool_Result red =
        run({"render", in("rgb8.png"), out("red.png"), "--set", "Maximum Circle Size=0", "--set", "use for outside=0",
             "--set", "outside color=1,0,0", "--set", "outside color (alpha)=1", "-q"});
    // Choice 0 is the selected colour, the opposite of the default used in the loop above. Its
    // alpha is a control of its own and has to be set beside the colour.
    ASSERT_EQ(red.status, 0) << red.err;
    const Raw_Image all_red = read_raw(out("red.png"));
    // All four samples of a pixel are compared at once, and the fatal check stops at the first
    // wrong pixel instead of listing them all.
    for (int i = 0; i < all_red.width * all_red.height; ++i)
        ASSERT_EQ(std::vector<float>(all_red.values.begin() + i * 4, all_red.values.begin() + i * 4 + 4),
                  (std::vector<float>{255, 0, 0, 255}))
            << i;
}

// "%#" and "%%" name a still whose file name holds '#' or '%', which would otherwise
// start a frame number pattern.
TEST_F(Tool, AStillNamedWithHashOrPercentIsReachedThroughEscapes) {
    write_picture(in("poster #1 100%d.png"), 8, 8, 3, OIIO::TypeDesc::UINT8);
    // Traced through: "%#1" names "#1" and "%%d" names "%d", so the input is the file written
    // above and the output lands in "dots #1 %d.png". Escapes must work on both sides, since a
    // pattern on one side alone is refused.
    test::Tool_Result result = run({"render", in("poster %#1 100%%d.png"), out("dots %#1 %%d.png"), "-q"});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_TRUE(std::filesystem::exists(out("dots #1 %d.png")));
    // One entry in the folder shows that nothing was also written under the name with the escapes
    // still in it.
    EXPECT_EQ(outputs.entry_count(), 1u);
}

TEST_F(Tool, KeyframedSequenceRendersEachFrameAtItsOwnAngle) {
    write_picture(in("picture.png"), 31, 23, 3, OIIO::TypeDesc::UINT8);
    for (int frame = 1; frame <= 5; ++frame)
        std::filesystem::copy_file(in("picture.png"), in("seq_" + std::to_string(frame) + ".png"));
    // This look is shared by the sequence, the still and the partial render, so that they can
    // differ in Direction alone.
    const std::vector<std::string> look = {"--set", "Maximum Circle Size=5", "--set", "distance=1"};
    // The two pattern styles are mixed: "#" for the input and "%03d" for the output, so frame 3 is
    // read from seq_3.png and written to frame_003.png. Index 2 is replaced for the later runs.
    std::vector<std::string> arguments = {"render", in("seq_#.png"),      out("frame_%03d.png"),
                                          "--set",  "Direction=0@1,40@5", "--verbose"};
    arguments.insert(arguments.end(), look.begin(), look.end());
    test::Tool_Result sequence = run(arguments);
    ASSERT_EQ(sequence.status, 0) << sequence.err;
    // Standard error goes into a string here, not to a terminal, so the progress must come as
    // plain lines, without carriage returns or escape sequences that redraw a line.
    EXPECT_THAT(sequence.err, AllOf(HasSubstr("5/5 frames"), HasSubstr("pixels/s"), HasSubstr("frame 3:"),
                                    Not(HasSubstr("\r")), Not(HasSubstr("\033"))));

    // Any number of frames in flight gives the same frames.
    for (const char* jobs : {"1", "3"}) {
        std::vector<std::string> again = arguments;
        again[2] = out(std::string("jobs") + jobs + "_%03d.png");
        again.insert(again.end(), {"--jobs", jobs, "-q"});
        // The flag has to be in the list: if find() returned the end, erase() on it would be
        // undefined.
        again.erase(std::find(again.begin(), again.end(), "--verbose"));
        const test::Tool_Result rendered = run(again);
        ASSERT_EQ(rendered.status, 0) << rendered.err;
        // The first, middle and last frames stand for the sequence. The middle one lies between
        // the keyframes, so it also depends on the interpolation.
        for (const char* frame : {"001", "003", "005"})
            EXPECT_TRUE(read_raw(out(std::string("jobs") + jobs + "_" + frame + ".png")) ==
                        read_raw(out(std::string("frame_") + frame + ".png")))
                << jobs << " " << frame;
    }

    // Frame 3 is halfway between the keyframes: a still at 20 degrees.
    std::vector<std::string> still = {"render", in("picture.png"), out("still20.png"), "--set", "Direction=20", "-q"};
    // The angle follows from the keyframes 0 at frame 1 and 40 at frame 5: 40 * (3 - 1) / (5 - 1)
    // = 20.
    still.insert(still.end(), look.begin(), look.end());
    ASSERT_EQ(run(still).status, 0);
    EXPECT_TRUE(read_raw(out("frame_003.png")) == read_raw(out("still20.png")));
    // All input frames are copies of one picture, so a difference between outputs can only come
    // from the angle. Without this check, the equalities above would also pass if Direction had no
    // effect.
    EXPECT_FALSE(read_raw(out("frame_001.png")) == read_raw(out("frame_005.png")));

    // --frames picks a part; frames outside the keyframes hold the nearest one.
    std::vector<std::string> part = {"render", in("seq_#.png"), out("part_#.png"),    "--frames",
                                     "4-5",    "--set",         "Direction=0@1,40@2", "-q"};
    part.insert(part.end(), look.begin(), look.end());
    // The keyframes end at frame 2 with 40 degrees, and the range starts at frame 4, so both
    // rendered frames get 40 and must be equal.
    ASSERT_EQ(run(part).status, 0);
    // Frame 3 exists in the input but lies outside the range, so it must not be written.
    EXPECT_FALSE(std::filesystem::exists(out("part_3.png")));
    EXPECT_TRUE(read_raw(out("part_4.png")) == read_raw(out("part_5.png")));
}

// Two renders to one output at once: each writes a whole file of its own and puts it
// in place in one step, so the output is always one of the two, never a mix.
TEST_F(Tool, TwoRendersToOneOutputAtOnceLeaveOneWholeFile) {
    write_picture(in("picture.png"), 256, 256, 3, OIIO::TypeDesc::UINT8);
    const std::vector<std::string> looks[] = {{"--set", "Direction=0"}, {"--set", "Direction=45"}};
    std::vector<Raw_Image> expected;
    // Each look is first rendered with nothing beside it. The second run replaces alone.png, so
    // the pixels are read into `expected` within the loop.
    for (const std::vector<std::string>& look : looks) {
        std::vector<std::string> arguments = {"render", in("picture.png"), out("alone.png"), "-q"};
        arguments.insert(arguments.end(), look.begin(), look.end());
        ASSERT_EQ(run(arguments).status, 0);
        expected.push_back(read_raw(out("alone.png")));
    }
    // If both looks gave the same pixels, the check below could not tell whose file was written.
    ASSERT_FALSE(expected[0] == expected[1]);
    // Removed so that shared.png is the one entry of the folder when the rounds count it.
    std::filesystem::remove(out("alone.png"));
    // How the two runs overlap is up to timing, so the race is run four times. From the second
    // round on, shared.png is already there, which also covers replacing an existing file.
    for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE(round);
        // run() would give both processes the fixture's one scratch folder, so each render gets
        // its own.
        Temp_Folder scratches[2];
        test::Tool_Result results[2];
        std::vector<std::thread> renders;
        // `r` is captured by value because the loop changes it while the threads start. The rest
        // is captured by reference, which holds because the threads are joined before these locals
        // go away. Each thread writes its own element of `results`, so no lock is needed.
        for (int r = 0; r < 2; ++r)
            renders.emplace_back([&, r] {
                std::vector<std::string> arguments = {"render", in("picture.png"), out("shared.png"), "-q"};
                arguments.insert(arguments.end(), looks[r].begin(), looks[r].end());
                results[r] = test::run_tool(MORVANE_TOOL, arguments, scratches[r].path().string());
            });
        // The results and the output may be read only after both threads are joined.
        for (std::thread& render : renders) render.join();
        EXPECT_EQ(results[0].status, 0) << results[0].err;
        EXPECT_EQ(results[1].status, 0) << results[1].err;
        const Raw_Image written = read_raw(out("shared.png"));
        // Either render may finish last, so both results are right; a file with parts of each
        // equals neither.
        EXPECT_TRUE(written == expected[0] || written == expected[1]);
        EXPECT_EQ(outputs.entry_count(), 1u);  // no temporary left
    }
}

// Each frame of a sequence gets its own mask from a pattern, or all share one file;
// either way frame n is the still rendered with that frame's mask.
TEST_F(Tool, SequenceMasksComeFromAPatternOrOneFile) {
    write_picture(in("picture.png"), 31, 23, 3, OIIO::TypeDesc::UINT8);
    for (int frame = 1; frame <= 3; ++frame) {
        std::filesystem::copy_file(in("picture.png"), in("seq_" + std::to_string(frame) + ".png"));
        // The masks are 21, 25 and 29 pixels wide and 13 high, so they differ from each other and
        // from the 31 x 23 picture. A frame that took its neighbour's mask would get one of
        // another size.
        write_picture(in("mask_" + std::to_string(frame) + ".png"), 17 + 4 * frame, 13, 1, OIIO::TypeDesc::UINT8);
    }
    const std::vector<std::string> look = {"--set", "Maximum Circle Size=6", "--set", "distance=1", "-q"};
    // Takes its arguments by value because it puts the command in front of them and the common
    // look behind them. It returns the status alone; the pixels are compared from the files.
    auto render = [&](std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), "render");
        arguments.insert(arguments.end(), look.begin(), look.end());
        return run(arguments).status;
    };
    ASSERT_EQ(render({in("seq_#.png"), out("own_#.png"), "--mask", in("mask_#.png")}), 0);
    // A mask name without a pattern is one file for the whole sequence, so all three shared frames
    // must match the still made with mask 2.
    ASSERT_EQ(render({in("seq_#.png"), out("shared_#.png"), "--mask", in("mask_2.png")}), 0);
    // The stills are the reference: one for each mask, rendered from the same picture that the
    // sequence frames are copies of.
    for (const char* frame : {"1", "2", "3"})
        ASSERT_EQ(render({in("picture.png"), out(std::string("still_") + frame + ".png"), "--mask",
                          in(std::string("mask_") + frame + ".png")}),
                  0);
    for (const char* frame : {"1", "2", "3"}) {
        EXPECT_TRUE(read_raw(out(std::string("own_") + frame + ".png")) ==
                    read_raw(out(std::string("still_") + frame + ".png")))
            << frame;
        EXPECT_TRUE(read_raw(out(std::string("shared_") + frame + ".png")) == read_raw(out("still_2.png"))) << frame;
    }
    // Shows that the mask does affect the result; otherwise the equalities above would prove
    // nothing about which one was used.
    EXPECT_FALSE(read_raw(out("own_1.png")) == read_raw(out("own_3.png")));
}

// A bad input: the arguments after "render" (with IN/ and OUT/ standing for the two
// folders), pieces of the message and the outputs finished before it came up.
struct Bad_Case {
    // Becomes part of the GoogleTest name, so it must be unique and made of letters, digits and
    // underscores.
    const char* name;
    std::vector<std::string> arguments;
    // Each piece must occur in the last line of standard error, in any order. The folder prefixes
    // are replaced in these too, but only at the start of a piece.
    std::vector<std::string> said;
    // Empty for most cases, which then require an empty output folder. A file named here must be a
    // render of the 16-pixel-wide picture.
    std::vector<std::string> kept = {};
};

// SetUp makes all the files for each case, whether the case uses them or not. Everything goes into
// `inputs`, so `outputs` starts empty and the test can count exactly what the tool wrote there.
class Tool_Bad_Input : public Tool, public ::testing::WithParamInterface<Bad_Case> {
protected:
    void SetUp() override {
        write_picture(in("picture.png"), 16, 12, 3, OIIO::TypeDesc::UINT8);
        // The stream is a temporary, so the file is flushed and closed at the end of the
        // statement, before anything reads it.
        std::ofstream(in("garbage.png")) << "not a picture";
        std::ofstream(in("preset.json")) << R"({"distance": "far"})";
        // Two numbers between 0 and 1 could be pixels or fractions of the layer. The tool must
        // refuse to choose; the form with a "fraction" key says which is meant.
        std::ofstream(in("doubtful.json")) << R"({"origin": [0.5, 0.25]})";
        std::ofstream(in("not_a_library.so")) << "text";
        for (int frame : {1, 2, 3})
            std::filesystem::copy_file(in("picture.png"), in("s" + std::to_string(frame) + ".png"));
        // The first 40 bytes of a PNG hold the 8-byte signature and the 25-byte IHDR chunk, 33 in
        // all, and 7 bytes of what follows. The header with the size is thus whole, and the
        // failure comes when the pixels are read.
        std::filesystem::resize_file(in("s2.png"), 40);  // a corrupt frame in the middle
        std::filesystem::copy_file(in("picture.png"), in("cut.png"));
        std::filesystem::resize_file(in("cut.png"), 40);  // libpng complains on standard error
        // libjpeg fills in a cut JPEG and calls the read a success; zip-compressed
        // TIFF strips cut off faulted OpenImageIO's threaded decoder.
        write_picture(in("cut.jpg"), 64, 64, 3, OIIO::TypeDesc::UINT8);
        // Half the file keeps the header and part of the image data, so opening it can succeed and
        // the loss shows only later.
        std::filesystem::resize_file(in("cut.jpg"), std::filesystem::file_size(in("cut.jpg")) / 2);
        write_picture(in("cut.tif"), 128, 256, 4, OIIO::TypeDesc::UINT16);
        std::filesystem::resize_file(in("cut.tif"), std::filesystem::file_size(in("cut.tif")) / 2);
        std::ofstream(in("bomb.png"), std::ios::binary).write(reinterpret_cast<const char*>(bomb_png), sizeof bomb_png);
        // A GIF whose canvas claims 20000 x 20000 pixels, which OpenImageIO's reader
        // would allocate as it opens the file.
        write_picture(in("bomb.gif"), 8, 8, 3, OIIO::TypeDesc::UINT8);
        std::fstream gif(in("bomb.gif"), std::ios::binary | std::ios::in | std::ios::out);
        // The canvas width and height follow the 6-byte signature of a GIF, as 16-bit numbers with
        // the low byte first: 20000 is 0x4e20 and is stored as 20 4e.
        gif.seekp(6);
        gif.write("\x20\x4e\x20\x4e", 4);
        // A DPX whose header claims 3.5 GB of user data, which OpenImageIO's reader
        // would allocate as it opens the file.
        write_picture(in("user_data.dpx"), 8, 8, 3, OIIO::TypeDesc::UINT16);
        std::fstream dpx(in("user_data.dpx"), std::ios::binary | std::ios::in | std::ios::out);
        char magic[4] = {};
        // The magic number tells the byte order of the header: a file that starts with "SDPX" is
        // big-endian, one with the letters reversed is little-endian. The size must be written in
        // the same order to be read back as intended.
        dpx.read(magic, 4);
        // Offset 32 is the header's field for the size of the user data. The seek is also needed
        // because a file stream may not go from reading to writing without one.
        dpx.seekp(32);
        // Both spellings are 0xd0000000, or 3489660928, the number that the case
        // dpx_user_data_beyond_the_file looks for. The length 4 is given because the bytes include
        // zeros, which would end a C string.
        dpx.write(std::string(magic, 4) == "SDPX" ? "\xd0\x00\x00\x00" : "\x00\x00\x00\xd0", 4);
        dpx.close();
        // The name ends like an image but leads to a device that never reaches an end, so reading
        // it whole would not finish. The type has to be checked behind the link, not on the link
        // itself.
        std::filesystem::create_symlink("/dev/zero", in("zero.png"));
        std::filesystem::create_symlink("/dev/zero", in("zero.json"));
        // A plain open of a FIFO for reading waits for a writer, and none comes here, so a tool
        // that simply opened it would hang.
        mkfifo(in("fifo.png").c_str(), 0600);
        // Files the image fuzz target found, without the two bytes that lead its inputs.
        for (const auto& [name, found] : {std::pair{"damaged.heic", "heic_decoding_smaller_than_its_header"},
                                          std::pair{"huge_canvas.gif", "gif_canvas_beyond_any_buffer"},
                                          std::pair{"runs.sgi", "sgi_runs_beyond_the_file"}}) {
            std::ifstream source(std::string(FUZZ_REGRESSIONS) + "/image_read/" + found, std::ios::binary);
            source.ignore(2);
            std::ofstream(in(name), std::ios::binary) << source.rdbuf();
        }
        std::filesystem::create_directory(in("folder.json"));
        // Both sides are odd, which yuv420p cannot hold because its chroma planes have half the
        // width and height. The case that uses this file expects advice to take yuv444p.
        write_picture(in("odd.png"), 15, 11, 3, OIIO::TypeDesc::UINT8);
        // This link and the hard link below give picture.png two more names. Comparing path
        // strings would miss that an output of that name overwrites the input, and a hard link
        // does not even resolve to another path.
        std::filesystem::create_symlink(in("picture.png"), in("link.png"));
        std::filesystem::create_hard_link(in("picture.png"), in("hard.png"));
    }
    // A 69-byte PNG whose header claims 18000 x 18000 pixels.
    static constexpr unsigned char bomb_png[] = {
        0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48, 0x44, 0x52, 0x00, 0x00,
        0x46, 0x50, 0x00, 0x00, 0x46, 0x50, 0x08, 0x02, 0x00, 0x00, 0x00, 0x18, 0x55, 0xf6, 0x15, 0x00, 0x00, 0x00,
        0x0c, 0x49, 0x44, 0x41, 0x54, 0x78, 0x9c, 0x63, 0x60, 0xa0, 0x0c, 0x00, 0x00, 0x00, 0x40, 0x00, 0x01, 0xb7,
        0x34, 0x7c, 0xef, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82};
    // A prefix is replaced only at the very start of the text: "IN/s#.png" becomes a path in the
    // input folder, while "no such file" comes back as it is. rfind with position 0 tests the
    // start alone and does not search further.
    std::string expand(const std::string& argument) const {
        if (argument.rfind("IN/", 0) == 0) return in(argument.substr(3));
        if (argument.rfind("OUT/", 0) == 0) return out(argument.substr(4));
        return argument;
    }
};

TEST_P(Tool_Bad_Input, SaysWhatIsWrongOnOneLineAndWritesNothing) {
    std::vector<std::string> arguments = {"render"};
    for (const std::string& argument : GetParam().arguments) arguments.push_back(expand(argument));
    test::Tool_Result result = run(arguments);
    // Status 2 is for a request or an input that is refused; failed writes and plug-in errors,
    // tested further down, give 1.
    EXPECT_EQ(result.status, 2) << result.err;
    // The message is the last line and the only one that is not progress (a sequence
    // may have shown some before it); no codec speaks for itself.
    const size_t start = result.err.rfind('\n', result.err.size() - 2);
    // The search for `start` begins two characters from the end, to step over the message's own
    // newline. In "a\nb\n" it starts at index 2 and finds the newline at 1, so the last line is
    // "b\n". With a single line nothing is found and the whole text is taken.
    const std::string last = result.err.substr(start == std::string::npos ? 0 : start + 1);
    EXPECT_EQ(last.rfind("morvane: error: ", 0), 0u) << result.err;
    std::istringstream before(result.err.substr(0, start == std::string::npos ? 0 : start + 1));
    // MatchesRegex must match the whole line, so a line that a codec library printed by itself
    // fails here. With no earlier line the loop does not run.
    for (std::string line; std::getline(before, line);)
        EXPECT_THAT(line, ::testing::MatchesRegex("[0-9]+/[0-9]+ frames.*")) << result.err;
    // Pieces go through expand() as the arguments did, so a message has to name a file by the full
    // path it was given.
    for (const std::string& piece : GetParam().said) EXPECT_THAT(last, HasSubstr(expand(piece)));
    for (const std::string& kept : GetParam().kept) EXPECT_EQ(read_raw(expand(kept)).width, 16) << kept;
    // The count is exact, so a leftover temporary or a partly written output fails even though its
    // name is not known here.
    EXPECT_EQ(outputs.entry_count(), GetParam().kept.size());
}

// Some cases depend on exact numbers. The long name is 252 letters and ".png", 256 bytes, one more
// than allowed. The corrupt frame of a sequence runs with one job, so frame 1 is finished before
// frame 2 fails and "1 of 3" is certain. Cases that write into IN/ leave the output folder empty,
// which the count then confirms.
INSTANTIATE_TEST_SUITE_P(
    Cases, Tool_Bad_Input,
    ::testing::Values(
        Bad_Case{
            "unknown_control", {"IN/picture.png", "OUT/r.png", "--set", "radius=3"}, {"unknown control \"radius\""}},
        Bad_Case{"outside_valid_range",
                 {"IN/picture.png", "OUT/r.png", "--set", "Border thickness=1.5"},
                 {"\"Border thickness\"", "\"1.5\"", "0 to 1"}},
        Bad_Case{"not_finite", {"IN/picture.png", "OUT/r.png", "--set", "distance=inf"}, {"\"distance\"", "finite"}},
        Bad_Case{"point_form", {"IN/picture.png", "OUT/r.png", "--set", "origin=3"}, {"\"origin\"", "x,y"}},
        Bad_Case{"choice_not_an_entry",
                 {"IN/picture.png", "OUT/r.png", "--set", "use for outside=2"},
                 {"\"use for outside\"", "\"input image\" (1)"}},
        Bad_Case{"colour_form", {"IN/picture.png", "OUT/r.png", "--set", "border color=#ff00"}, {"#rrggbb"}},
        Bad_Case{"checkbox_form", {"IN/picture.png", "OUT/r.png", "--set", "invert_mask=perhaps"}, {"on/off"}},
        Bad_Case{"keyframe_value", {"IN/picture.png", "OUT/r.png", "--set", "Direction=0@1,x@3"}, {"\"x\""}},
        Bad_Case{"preset_value",
                 {"IN/picture.png", "OUT/r.png", "--preset", "IN/preset.json"},
                 {"IN/preset.json", "\"distance\"", "\"far\""}},
        Bad_Case{"preset_point_of_two_readings",
                 {"IN/picture.png", "OUT/r.png", "--preset", "IN/doubtful.json"},
                 {"IN/doubtful.json", "\"origin\"", "0.5,0.25 pixels", "50%,25% of the layer", "\"fraction\""}},
        Bad_Case{"missing_input", {"IN/missing.png", "OUT/r.png"}, {"IN/missing.png", "no such file"}},
        Bad_Case{"corrupt_input", {"IN/garbage.png", "OUT/r.png"}, {"IN/garbage.png", "cannot be read"}},
        Bad_Case{"corrupt_mask", {"IN/picture.png", "OUT/r.png", "--mask", "IN/garbage.png"}, {"mask", "garbage.png"}},
        Bad_Case{"truncated_input", {"IN/cut.png", "OUT/r.png"}, {"IN/cut.png", "cannot be read"}},
        Bad_Case{"writer_that_makes_no_file", {"IN/picture.png", "OUT/r.term"}, {"OUT/r.term", "writes no file"}},
        Bad_Case{"discarding_writer", {"IN/picture.png", "OUT/r.null"}, {"OUT/r.null", "writes no file"}},
        Bad_Case{"file_name_too_long",
                 {"IN/picture.png", "OUT/" + std::string(252, 'n') + ".png"},
                 {"256 bytes", "at most 255"}},
        Bad_Case{"pattern_only_in_output", {"IN/picture.png", "OUT/r_#.png"}, {"pattern", "IN/picture.png"}},
        Bad_Case{"pattern_only_in_input", {"IN/s#.png", "OUT/r.png"}, {"pattern", "OUT/r.png"}},
        Bad_Case{"corrupt_frame_of_a_sequence",
                 {"IN/s#.png", "OUT/r#.png", "--jobs", "1"},
                 {"IN/s2.png", "cannot be read", "1 of 3 frames are done", "OUT/r1.png", "--skip-existing"},
                 {"OUT/r1.png"}},
        Bad_Case{"skip_existing_into_a_clip",
                 {"IN/s#.png", "OUT/r.mp4", "--skip-existing"},
                 {"--skip-existing", "OUT/r.mp4", "video clip"}},
        Bad_Case{"truncated_jpeg", {"IN/cut.jpg", "OUT/r.png"}, {"IN/cut.jpg", "truncated", "Premature end"}},
        Bad_Case{"truncated_zip_tiff", {"IN/cut.tif", "OUT/r.png"}, {"IN/cut.tif", "truncated"}},
        Bad_Case{"heic_decoding_smaller_than_its_header",
                 {"IN/damaged.heic", "OUT/r.png"},
                 {"IN/damaged.heic", "16 x 2064", "16 x 16"}},
        Bad_Case{"gif_canvas_beyond_any_buffer",
                 {"IN/huge_canvas.gif", "OUT/r.png"},
                 {"IN/huge_canvas.gif", "63522 x 63736", "--max-pixels"}},
        Bad_Case{"sgi_runs_beyond_the_file",
                 {"IN/runs.sgi", "OUT/r.png"},
                 {"IN/runs.sgi", "scanline run 1 of 48 lies past the end of the file"}},
        Bad_Case{"decompression_bomb",
                 {"IN/bomb.png", "OUT/r.png"},
                 {"IN/bomb.png", "18000 x 18000", "bytes", "--max-pixels"}},
        Bad_Case{"gif_canvas_bomb", {"IN/bomb.gif", "OUT/r.png"}, {"IN/bomb.gif", "20000 x 20000", "--max-pixels"}},
        Bad_Case{"dpx_user_data_beyond_the_file",
                 {"IN/user_data.dpx", "OUT/r.png"},
                 {"IN/user_data.dpx", "3489660928 bytes of user data"}},
        Bad_Case{"bomb_as_mask", {"IN/picture.png", "OUT/r.png", "--mask", "IN/bomb.png"}, {"mask", "18000 x 18000"}},
        Bad_Case{"input_links_to_a_device", {"IN/zero.png", "OUT/r.png"}, {"IN/zero.png", "character device"}},
        Bad_Case{"mask_is_a_fifo", {"IN/picture.png", "OUT/r.png", "--mask", "IN/fifo.png"}, {"mask", "FIFO"}},
        Bad_Case{"preset_links_to_a_device",
                 {"IN/picture.png", "OUT/r.png", "--preset", "IN/zero.json"},
                 {"preset", "character device"}},
        Bad_Case{"preset_is_a_folder",
                 {"IN/picture.png", "OUT/r.png", "--preset", "IN/folder.json"},
                 {"IN/folder.json", "a folder"}},
        Bad_Case{"empty_mask_name", {"IN/picture.png", "OUT/r.png", "--mask", ""}, {"--mask", "empty file name"}},
        Bad_Case{
            "pattern_of_too_many_digits", {"IN/s%099999999999d.png", "OUT/r%d.png"}, {"%099999999999d", "at most 16"}},
        Bad_Case{"plugin_not_a_library",
                 {"IN/picture.png", "OUT/r.png", "--plugin", "IN/not_a_library.so"},
                 {"IN/not_a_library.so"}},
        Bad_Case{"plugin_without_entry_point",
                 {"IN/picture.png", "OUT/r.png", "--plugin", NO_ENTRY_PLUGIN},
                 {NO_ENTRY_PLUGIN, "EntryPointFunc"}},
        Bad_Case{"no_frames_in_flight", {"IN/picture.png", "OUT/r.png", "--jobs", "0"}, {"--jobs"}},
        Bad_Case{"compression_of_another_format",
                 {"IN/picture.png", "OUT/r.png", "--compression", "piz"},
                 {"--compression", "allowed: 0, 1"}},
        Bad_Case{"unknown_depth", {"IN/picture.png", "OUT/r.png", "--depth", "24"}, {"--depth"}},
        Bad_Case{"no_clobber", {"IN/picture.png", "IN/s1.png", "-n"}, {"IN/s1.png", "exists", "--no-clobber"}},
        Bad_Case{"no_clobber_of_a_sequence_frame",
                 {"IN/s#.png", "IN/s#.png", "--no-clobber", "--frames", "3"},
                 {"IN/s3.png", "--no-clobber"}},
        Bad_Case{"onto_the_input", {"IN/picture.png", "IN/picture.png"}, {"IN/picture.png", "reads", "--force"}},
        Bad_Case{"onto_the_input_through_a_link", {"IN/picture.png", "IN/link.png"}, {"IN/link.png", "--force"}},
        Bad_Case{"onto_the_input_by_a_hard_link", {"IN/picture.png", "IN/hard.png"}, {"IN/hard.png", "--force"}},
        Bad_Case{
            "onto_the_mask", {"IN/picture.png", "IN/s1.png", "--mask", "IN/s1.png"}, {"IN/s1.png", "reads", "--force"}},
        Bad_Case{"onto_a_frame_of_the_input_sequence", {"IN/s#.png", "IN/s#.png"}, {"IN/s1.png", "reads"}},
        Bad_Case{"quality_of_a_lossless_format",
                 {"IN/picture.png", "OUT/r.png", "--quality", "80"},
                 {"--quality 80", "OUT/r.png", "--compression"}},
        Bad_Case{"chroma_of_webp", {"IN/picture.png", "OUT/r.webp", "--chroma", "444"}, {"--chroma", "JPEG only"}},
        Bad_Case{"quality_of_a_clip", {"IN/s#.png", "OUT/r.mp4", "--quality", "80"}, {"--quality", "--crf"}},
        Bad_Case{"compression_of_jpeg",
                 {"IN/picture.png", "OUT/r.jpg", "--compression", "95"},
                 {"--compression", "--quality"}},
        Bad_Case{"odd_size_into_the_default_codec",
                 {"IN/odd.png", "OUT/r.mp4"},
                 {"OUT/r.mp4", "15x11", "yuv420p", "multiple of 2", "--pix-fmt yuv444p"}},
        Bad_Case{"fps_mode_of_images",
                 {"IN/s#.png", "OUT/r.mp4", "--fps-mode", "cfr"},
                 {"--fps-mode cfr", "IN/s#.png", "not a video clip"}},
        Bad_Case{"standard_input_into_a_clip",
                 {"-", "OUT/r.mp4", "--format", "png"},
                 {"input \"-\"", "one still image", "OUT/r.mp4"}},
        Bad_Case{"sequence_to_standard_output",
                 {"IN/s#.png", "-", "--format", "png"},
                 {"output \"-\"", "one still image", "IN/s#.png"}},
        Bad_Case{"standard_input_without_a_format", {"-", "OUT/r.png"}, {"input \"-\"", "--format"}},
        Bad_Case{"standard_output_as_a_clip",
                 {"IN/picture.png", "-", "--format", "mp4"},
                 {"--format \"mp4\"", "one still image"}},
        Bad_Case{"format_without_a_stream",
                 {"IN/picture.png", "OUT/r.png", "--format", "png"},
                 {"--format \"png\"", "\"-\" only"}},
        Bad_Case{
            "misspelt_option", {"IN/picture.png", "OUT/r.png", "--forse"}, {"--forse", "did you mean \"--force\"?"}},
        Bad_Case{
            "option_cut_short", {"IN/picture.png", "OUT/r.png", "--skip-exist"}, {"did you mean \"--skip-existing\"?"}},
        Bad_Case{"misspelt_control",
                 {"IN/picture.png", "OUT/r.png", "--set", "Maximum Cirle Size=3"},
                 {"unknown control \"Maximum Cirle Size\"; did you mean \"Maximum Circle Size\"?"}},
        Bad_Case{"float_on_the_classic_path",
                 {"IN/picture.png", "OUT/r.png", "--path", "classic", "--depth", "32"},
                 {"classic", "8 or 16"}}),
    [](const auto& info) { return std::string(info.param.name); });

// A zip-compressed TIFF of noise (32 rows a strip) cut anywhere: no strip past the
// end of the file reaches the decoder, on whatever thread it runs.
TEST_F(Tool, ACutZipTiffIsRefusedAtEveryCutPoint) {
    const int width = 320, height = 240;
    std::vector<unsigned char> noise(static_cast<size_t>(width) * height * 4);
    unsigned state = 12345;
    // A linear congruential generator with a fixed seed, so each run tests the same bytes.
    // Unsigned overflow wraps by definition. The byte comes from bits 16 to 23, as the lowest bits
    // of such a generator repeat after short periods.
    for (unsigned char& value : noise) value = static_cast<unsigned char>((state = state * 1103515245 + 12345) >> 16);
    OIIO::ImageSpec image_format(width, height, 4, OIIO::TypeDesc::UINT8);
    image_format.attribute("compression", "zip");
    // 240 rows at 32 a strip make 8 strips, the last one of 16 rows. Noise hardly compresses, so
    // the strips keep nearly their full size and fill almost the whole file.
    image_format.attribute("tiff:RowsPerStrip", 32);
    auto output = OIIO::ImageOutput::create(in("noise.tif"));
    ASSERT_TRUE(output && output->open(in("noise.tif"), image_format) &&
                output->write_image(OIIO::TypeDesc::UINT8, noise.data()) && output->close());
    // Has the size of the TIFF and is intact, so in the run with a mask the cut file is the one
    // thing wrong.
    write_picture(in("picture.png"), width, height, 3, OIIO::TypeDesc::UINT8);
    const std::string whole = test::file_text(in("noise.tif"));
    for (int percent = 10; percent <= 90; percent += 10) {
        // Written anew from the whole file for each cut, and closed at the end of the statement,
        // before the tool reads it.
        std::ofstream(in("cut.tif"), std::ios::binary) << whole.substr(0, whole.size() * percent / 100);
        // The cut file is tried as the input and as the mask, since both must be checked before
        // they are decoded.
        for (const std::vector<std::string>& arguments :
             {std::vector<std::string>{"render", in("cut.tif"), out("o.png")},
              std::vector<std::string>{"render", in("picture.png"), out("o.png"), "--mask", in("cut.tif")}}) {
            test::Tool_Result result = run(arguments);
            // Status 2 means the tool refused the file itself; a crash in a decoder thread would
            // give another status.
            EXPECT_EQ(result.status, 2) << percent << "%: " << result.err;
            EXPECT_THAT(result.err, AllOf(HasSubstr(in("cut.tif")), HasSubstr("truncated"))) << percent << "%";
            EXPECT_EQ(outputs.entry_count(), 0u);
        }
    }
}

// A write that fails (here: files limited to a few kilobytes, as on a full disk)
// is status 1 with the system's reason in any format, leaves the file that was
// there as it was, and leaves no temporary.
TEST_F(Tool, AFailedWriteOfAnyFormatKeepsTheOldFileAndLeavesNothing) {
    write_picture(in("picture.png"), 400, 300, 3, OIIO::TypeDesc::UINT8);
    const std::string old_text = "the file that was there";
    // At 16 and 32 bits most formats are opened at a depth they do not hold first.
    for (const char* depth : {"8", "16", "32"})
        for (const char* extension :
             {".png", ".jpg", ".bmp", ".tga", ".sgi", ".tif", ".exr", ".dpx", ".webp", ".ppm", ".hdr"}) {
            const std::string target = out(std::string("old") + extension);
            // Tells in a failure which of the 33 combinations of depth and format it was.
            const std::string named = std::string(extension) + " at " + depth + " bits";
            std::ofstream(target) << old_text;
            test::Disturbance full_disk;
            // The old text of 23 bytes fits within this limit, while the 400 x 300 render is meant
            // to run into it part of the way through.
            full_disk.file_size_limit = 4096;
            test::Tool_Result result = run({"render", in("picture.png"), target, "-q", "--depth", depth}, full_disk);
            EXPECT_EQ(result.status, 1) << named << ": " << result.err;
            EXPECT_THAT(result.err, AllOf(HasSubstr(target), HasSubstr("cannot be written"))) << named;
            // A write beyond the file size limit fails with EFBIG, so the message must carry the
            // system's reason and not just the codec's. It must also name the output the user
            // gave, not the temporary beside it.
            EXPECT_THAT(result.err, AllOf(HasSubstr(std::strerror(EFBIG)), Not(HasSubstr(".morvane-")))) << named;
            // Compared with == inside EXPECT_TRUE, so that a failure does not print a whole binary
            // file.
            EXPECT_TRUE(test::file_text(target) == old_text) << named;
            // The one entry is the old file; a temporary left behind would be a second.
            EXPECT_EQ(outputs.entry_count(), 1u) << named;
            // Removed so that the next format starts from an empty folder and its count of 1
            // holds.
            std::filesystem::remove(target);
        }

    // A codec's complaint names the output, not the temporary it was given.
    write_picture(in("wide.png"), 17000, 2, 3, OIIO::TypeDesc::UINT8);
    // WebP allows at most 16383 pixels a side, so a width of 17000 is turned down by the encoder.
    // That comes up on writing, hence status 1 and not 2.
    test::Tool_Result too_wide = run({"render", in("wide.png"), out("wide.webp"), "-q"});
    EXPECT_EQ(too_wide.status, 1) << too_wide.err;
    EXPECT_THAT(too_wide.err, AllOf(HasSubstr("output \"" + out("wide.webp") + "\""), Not(HasSubstr(".morvane-"))));
    EXPECT_EQ(outputs.entry_count(), 0u);

    // Standard output that cannot be written is a failure too.
    test::Disturbance full_output;
    // Each write to /dev/full fails with ENOSPC, the error of a full disk. Output is usually
    // buffered, so the failure may show only when it is flushed, and the tool must still notice it
    // before it ends.
    full_output.standard_output = "/dev/full";
    for (const char* command : {"controls", "--help"}) {
        test::Tool_Result full = run({command}, full_output);
        EXPECT_EQ(full.status, 1) << command;
        EXPECT_THAT(full.err, AllOf(HasSubstr("standard output"), HasSubstr(std::strerror(ENOSPC)))) << command;
    }
}

// A read-only output is refused unless --force; the output keeps the permissions
// of the file it replaces; a symbolic link is written through to its target.
TEST_F(Tool, OutputsKeepTheirProtectionAndLinks) {
    write_picture(in("picture.png"), 16, 12, 3, OIIO::TypeDesc::UINT8);
    namespace fs = std::filesystem;
    const std::string locked = out("locked.png");
    std::ofstream(locked) << "keep";
    // Mode 0444 takes away the owner's right to write. Renaming a new file over this one would
    // still work, as that needs rights to the folder alone, so the tool has to look at the
    // permissions itself.
    fs::permissions(locked, fs::perms(0444));
    test::Tool_Result refused = run({"render", in("picture.png"), locked, "-q"});
    EXPECT_EQ(refused.status, 2);
    EXPECT_THAT(refused.err, AllOf(HasSubstr(locked), HasSubstr("read-only"), HasSubstr("--force")));
    // The refusal must come before the file is touched.
    EXPECT_EQ(test::file_text(locked), "keep");
    // Writers that reopen their file by name (TIFF, SGI, JPEG from a deeper render,
    // FFmpeg's) still can: the permissions come as the file goes into place.
    for (const char* name : {"locked.png", "locked.tif", "locked.sgi", "locked.jpg", "locked.mp4", "locked.mkv"}) {
        const std::string target = out(name);
        // locked.png is already in place with its permissions; the other names are made here in
        // the same state.
        if (target != locked) {
            std::ofstream(target) << "keep";
            fs::permissions(target, fs::perms(0444));
        }
        // The picture is 16 x 12, with even sides, so it also fits the default pixel format of the
        // clips. At 16 bits the JPEG writer gets a deeper render than it can store.
        test::Tool_Result forced = run({"render", in("picture.png"), target, "-q", "--force", "--depth", "16"});
        ASSERT_EQ(forced.status, 0) << name << ": " << forced.err;
        EXPECT_NE(test::file_text(target), "keep") << name;
        // The mask keeps the nine read, write and execute bits, which are what is compared.
        EXPECT_EQ(fs::status(target).permissions() & fs::perms::all, fs::perms(0444)) << name;
        // locked.png stays because it is read after the loop.
        if (target != locked) fs::remove(target);
    }
    EXPECT_EQ(read_raw(locked).width, 16);

    const std::string private_file = out("private.png");
    std::ofstream(private_file) << "old";
    fs::permissions(private_file, fs::perms(0600));
    // Needs no --force, as the owner may write the file. A newly made file would take its mode
    // from the umask, often readable by others, so the old 0600 has to be carried over.
    ASSERT_EQ(run({"render", in("picture.png"), private_file, "-q"}).status, 0);
    EXPECT_EQ(fs::status(private_file).permissions() & fs::perms::all, fs::perms(0600));

    const std::string target = in("target.png"), link = out("link.png");
    std::ofstream(target) << "old";
    fs::create_symlink(target, link);
    ASSERT_EQ(run({"render", in("picture.png"), link, "-q"}).status, 0);
    // symlink_status looks at the link and not at what it points to. A tool that renamed its
    // result onto the link would leave a plain file here and "old" in the target, which the next
    // check would find.
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(link)));
    EXPECT_EQ(read_raw(target).width, 16);
}

// --version names both versions, first the tool's as help2man reads it; --force
// renders onto the input; --progress=json gives one object a frame; "-" is
// standard input and output.
TEST_F(Tool, VersionForceJsonProgressAndStandardStreams) {
    test::Tool_Result version = run({"--version"});
    ASSERT_EQ(version.status, 0) << version.err;
    // The expression must match the whole output, so there are exactly these two lines: the tool's
    // version in three parts, then the plug-in's version and a text after it.
    EXPECT_THAT(version.out, ::testing::MatchesRegex("morvane [0-9]+\\.[0-9]+\\.[0-9]+\nplug-in [0-9.]+: .+\n"));

    write_picture(in("picture.png"), 16, 12, 3, OIIO::TypeDesc::UINT8);
    // Read first, because the next run replaces the file.
    const Raw_Image before = read_raw(in("picture.png"));
    ASSERT_EQ(run({"render", in("picture.png"), in("picture.png"), "--force", "-q"}).status, 0);
    // The default look changes this picture, so a file that still equals `before` was not
    // replaced.
    EXPECT_FALSE(read_raw(in("picture.png")) == before);

    for (int frame = 1; frame <= 3; ++frame)
        std::filesystem::copy_file(in("picture.png"), in("s" + std::to_string(frame) + ".png"));
    test::Tool_Result json = run({"render", in("s#.png"), out("r#.png"), "--progress", "json"});
    ASSERT_EQ(json.status, 0) << json.err;
    std::istringstream lines(json.err);
    std::vector<long> frames;
    // Stops at the first line that is not an object, so text after the progress is not parsed. An
    // empty line stops it too: line[0] of an empty string is the null character.
    for (std::string line; std::getline(lines, line) && line[0] == '{';) {
        const nlohmann::json progress = nlohmann::json::parse(line);
        EXPECT_EQ(progress["total"], 3);
        EXPECT_TRUE(progress["fps"].is_number());
        frames.push_back(progress["frame"]);
    }
    // One object for each frame, in the order of the sequence, with the numbers from the file
    // names.
    EXPECT_THAT(frames, ::testing::ElementsAre(1, 2, 3));

    // "-" reads a still from standard input and writes one to standard output.
    ASSERT_EQ(run({"render", in("s1.png"), out("file.png"), "-q"}).status, 0);
    test::Disturbance piped;
    // The same file that the run above read by name, so file.png is the expected result.
    piped.standard_input = in("s1.png");
    // "-" has no extension to tell the type, so --format is required. Standard output is then the
    // image itself, and a message printed there would damage it.
    test::Tool_Result streamed = run({"render", "-", "-", "--format", "png", "-q"}, piped);
    ASSERT_EQ(streamed.status, 0) << streamed.err;
    std::ofstream(out("streamed.png"), std::ios::binary) << streamed.out;
    // The decoded pixels are compared, not the bytes of the two files.
    EXPECT_TRUE(read_raw(out("streamed.png")) == read_raw(out("file.png")));
}

// --quality sets JPEG's and WebP's quality, --chroma JPEG's subsampling: lower
// quality or more subsampling gives a smaller file, and the file says which.
TEST_F(Tool, JpegAndWebpTakeQualityAndChroma) {
    write_picture(in("picture.png"), 96, 64, 3, OIIO::TypeDesc::UINT8);
    struct Case {
        const char* output;
        std::vector<std::string> options;
        const char* subsampling;  // as the JPEG says; empty: not a JPEG
    };
    // The files with quality 60 differ in chroma alone, so their sizes can be compared with each
    // other. The first of them gives no --chroma and shows that the default is 4:2:0.
    const Case cases[] = {
        {"default.jpg", {}, "4:2:0"},
        {"q60.jpg", {"--quality", "60"}, "4:2:0"},
        {"q60_444.jpg", {"--quality", "60", "--chroma", "444"}, "4:4:4"},
        {"q60_422.jpg", {"--quality", "60", "--chroma", "422"}, "4:2:2"},
        {"default.webp", {}, ""},
        {"q40.webp", {"--quality", "40"}, ""},
    };
    std::map<std::string, std::uintmax_t> sizes;
    for (const Case& c : cases) {
        std::vector<std::string> arguments = {"render", in("picture.png"), out(c.output), "-q"};
        arguments.insert(arguments.end(), c.options.begin(), c.options.end());
        test::Tool_Result result = run(arguments);
        ASSERT_EQ(result.status, 0) << c.output << ": " << result.err;
        sizes[c.output] = std::filesystem::file_size(out(c.output));
        // The subsampling is read back from the file, which shows that the option reached the
        // encoder.
        if (*c.subsampling) {
            auto file = OIIO::ImageInput::open(out(c.output));
            ASSERT_TRUE(file);
            EXPECT_EQ(file->spec().get_string_attribute("jpeg:subsampling"), c.subsampling) << c.output;
        }
    }
    // The comparisons are strict, so an option that is accepted but ignored fails, as the sizes
    // would be equal.
    EXPECT_LT(sizes["q60.jpg"], sizes["default.jpg"]);
    // For 96 x 64 pixels a chroma channel has 48 x 32 = 1536 samples at 4:2:0, 48 x 64 = 3072 at
    // 4:2:2 and 6144 at 4:4:4. At equal quality the file sizes have to follow that order.
    EXPECT_LT(sizes["q60.jpg"], sizes["q60_422.jpg"]);
    EXPECT_LT(sizes["q60_422.jpg"], sizes["q60_444.jpg"]);
    EXPECT_LT(sizes["q40.webp"], sizes["default.webp"]);
}

// The defaults `controls --json` prints, written as a preset, render the very
// pixels of no preset; `preset save` writes the values in effect, which render as
// the options that gave them.
TEST_F(Tool, PresetsRoundTripFromTheToolsOwnOutput) {
    write_picture(in("picture.png"), 61, 47, 3, OIIO::TypeDesc::UINT8);
    const test::Tool_Result listing = run({"controls", "--json"});
    ASSERT_EQ(listing.status, 0) << listing.err;
    nlohmann::json defaults = nlohmann::json::object();
    // Controls whose default is null are left out, as there is no value to write for them. The
    // others are copied as they were printed, so the listing and the preset reader must agree on
    // the form of each type.
    for (const nlohmann::json& control : nlohmann::json::parse(listing.out))
        if (!control["default"].is_null()) defaults[control["name"].get<std::string>()] = control["default"];
    std::ofstream(in("defaults.json")) << defaults.dump(2);
    ASSERT_EQ(run({"render", in("picture.png"), out("plain.png"), "-q"}).status, 0);
    test::Tool_Result with_defaults =
        run({"render", in("picture.png"), out("defaults.png"), "--preset", in("defaults.json"), "-q"});
    ASSERT_EQ(with_defaults.status, 0) << with_defaults.err;
    EXPECT_TRUE(read_raw(out("defaults.png")) == read_raw(out("plain.png")));

    // The distance has two keyframes, 1 at frame 0 and 3 at frame 4, so saving has to keep
    // keyframes as well as single values.
    const std::vector<std::string> look = {"--set",          "Direction=30", "--set",
                                           "origin=20%,70%", "--set",        "distance=1@0,3@4"};
    // The preset already holds a value for every control set here, so the saved file also shows
    // that --set wins over --preset.
    std::vector<std::string> save = {"preset", "save", in("saved.json"), "--preset", in("defaults.json")};
    save.insert(save.end(), look.begin(), look.end());
    test::Tool_Result saved = run(save);
    ASSERT_EQ(saved.status, 0) << saved.err;
    const nlohmann::json preset = nlohmann::json::parse(test::file_text(in("saved.json")));
    // "20%,70%" is saved as a fraction of the layer and not as pixels, for there is no image here
    // to take a size from.
    EXPECT_EQ(preset["origin"], nlohmann::json::parse(R"({"fraction": [0.2, 0.7]})"));
    // Index 1 is the second keyframe, "3@4".
    EXPECT_EQ(preset["distance"][1], nlohmann::json::parse(R"({"frame": 4, "value": 3.0})"));
    // The saved preset holds each control that has a default, not only the three that were
    // changed.
    EXPECT_EQ(preset.size(), defaults.size());
    // This render takes its look from the options alone, without a preset, as the reference for
    // saved.png.
    std::vector<std::string> by_options = {"render", in("picture.png"), out("options.png"), "-q"};
    by_options.insert(by_options.end(), look.begin(), look.end());
    ASSERT_EQ(run(by_options).status, 0);
    ASSERT_EQ(run({"render", in("picture.png"), out("saved.png"), "--preset", in("saved.json"), "-q"}).status, 0);
    EXPECT_TRUE(read_raw(out("saved.png")) == read_raw(out("options.png")));
    // The look does change the picture; otherwise the equality above would also hold for a preset
    // that was ignored.
    EXPECT_FALSE(read_raw(out("saved.png")) == read_raw(out("plain.png")));
}

// A run holds a lock on its temporaries; those whose lock is free (their run was
// killed outright) are removed by the next run to the same folder once they are
// older than a run needs to take the lock. A process id in the name decides nothing:
// a run in another PID namespace may have one that is gone here.
TEST_F(Tool, TemporariesOfAGoneRunAreRemovedAndLiveOnesKept) {
    write_picture(in("picture.png"), 16, 12, 3, OIIO::TypeDesc::UINT8);
    // A child that ends at once and is then waited for leaves an id that no longer belongs to a
    // process. It must leave through _exit, which runs no destructors or exit handlers, so the
    // child does not clean up the folders of the test.
    pid_t gone = fork();
    if (gone == 0) _exit(0);
    waitpid(gone, nullptr, 0);
    // The form of a temporary of r.png: a dot, the output name, the process id and six more
    // characters, which the names below add.
    const std::string name = ".r.png.morvane-" + std::to_string(gone) + "-";
    const std::string stale = out(name + "abcdef"), live = out(name + "ghijkl"), fresh = out(name + "mnopqr");
    // Starts like a temporary but has no process id or suffix. It is old and unlocked as well, so
    // the form of its name is all that keeps it from being removed.
    const std::string users = out(".r.png.morvane-notes");
    for (const std::string& file : {stale, live, fresh, users}) std::ofstream(file) << "x";
    const auto hour_ago = std::filesystem::file_time_type::clock::now() - std::chrono::hours(1);
    // `fresh` keeps its current time. So `stale` is old and unlocked, `live` is old and locked,
    // and `fresh` is unlocked but new; the first alone may go.
    for (const std::string& file : {stale, live, users}) std::filesystem::last_write_time(file, hour_ago);
    // flock works on a descriptor opened for reading. The lock belongs to this opening of the
    // file, so the tool, which opens it by itself, finds it taken.
    const int held = open(live.c_str(), O_RDONLY);
    ASSERT_EQ(flock(held, LOCK_EX), 0);
    ASSERT_EQ(run({"render", in("picture.png"), out("r.png"), "-q"}).status, 0);
    // Closing releases the lock, so this must come after the run.
    close(held);
    EXPECT_FALSE(std::filesystem::exists(stale));
    EXPECT_TRUE(std::filesystem::exists(live));
    // A free lock is not enough to remove a file: another run may have just made it and not have
    // locked it yet.
    EXPECT_TRUE(std::filesystem::exists(fresh));
    EXPECT_TRUE(std::filesystem::exists(users));
}

// Every catchable signal that ends a run, once or repeatedly, ends it as Ctrl-C
// does: status 128 + the signal, no temporary, and the frames finished before it
// in place, whole, the first ones of the sequence, as many as the message says.
// --skip-existing then renders the rest.
TEST_F(Tool, SignalsEndARunKeepingTheFramesDone) {
    write_picture(in("picture.png"), 640, 480, 3, OIIO::TypeDesc::UINT8);
    const int frames = 200;
    // Links instead of copies, so 200 input frames take the space of one picture.
    for (int frame = 1; frame <= frames; ++frame)
        std::filesystem::create_symlink(in("picture.png"), in("seq_" + std::to_string(frame) + ".png"));
    struct Case {
        std::vector<int> signals;
        int status;
    };
    // The first signal decides the status, and later ones must not change it: SIGTERM is 15, so
    // SIGTERM, SIGINT, SIGHUP ends as 128 + 15 = 143. The same holds for a signal that is repeated
    // while the tool is cleaning up.
    for (const Case& c :
         {Case{{SIGINT}, 130}, Case{{SIGINT, SIGINT, SIGINT}, 130}, Case{{SIGTERM, SIGTERM}, 143}, Case{{SIGHUP}, 129},
          Case{{SIGPIPE}, 141}, Case{{SIGTERM, SIGINT, SIGHUP}, 143}, Case{{SIGQUIT}, 131}, Case{{SIGXCPU}, 152},
          Case{{SIGUSR1}, 138}, Case{{SIGUSR2}, 140}, Case{{SIGALRM}, 142}}) {
        // At 0 ms the signal can arrive before any frame is done, at 100 ms most likely during the
        // work. The checks below allow for any number of finished frames.
        for (int after_ms : {0, 100}) {
            SCOPED_TRACE(std::to_string(c.signals[0]) + " after " + std::to_string(after_ms) + " ms");
            // The folder is emptied before each case, so its entries are the frames of this run.
            // After the last case it is left as it is, for the resumed run below.
            std::filesystem::remove_all(outputs.path());
            std::filesystem::create_directory(outputs.path());
            test::Disturbance disturbance;
            disturbance.signals = c.signals;
            disturbance.first_signal_after_ms = after_ms;
            test::Tool_Result result =
                run({"render", in("seq_#.png"), out("o_#.png"), "--compression", "9"}, disturbance);
            EXPECT_EQ(result.status, c.status) << result.err;
            // Counts every entry. If a temporary were left beside 7 frames, this would be 8 and
            // the loop below would look for an o_8.png that is not there. The same loop finds a
            // gap in the sequence.
            const std::size_t done = outputs.entry_count();
            for (std::size_t frame = 1; frame <= done; ++frame)
                EXPECT_EQ(read_raw(out("o_" + std::to_string(frame) + ".png")).width, 640) << frame;
            // A tool that does not end in time is ended by its watcher, which says nothing.
            if (result.err.find("morvane: error:") == std::string::npos) continue;
            // The message must agree with the folder: the number of frames, and the path of the
            // last one, from which a user can tell where to go on.
            if (done > 0)
                EXPECT_THAT(result.err, AllOf(HasSubstr(std::to_string(done) + " of 200 frames are done"),
                                              HasSubstr(out("o_" + std::to_string(done) + ".png"))));
            else EXPECT_THAT(result.err, HasSubstr("nothing was written"));
        }
    }
    // Goes on from what the last interrupted case left, with the same input and output patterns.
    test::Tool_Result resumed = run({"render", in("seq_#.png"), out("o_#.png"), "--skip-existing"});
    ASSERT_EQ(resumed.status, 0) << resumed.err;
    EXPECT_EQ(outputs.entry_count(), static_cast<std::size_t>(frames));
    // Frame 1 may come from the interrupted run and frame 200 from this one. Their compression
    // levels can differ, but the pixels must not.
    EXPECT_TRUE(read_raw(out("o_1.png")) == read_raw(out("o_200.png")));
}

// --skip-existing renders a frame again unless its output reads whole, with or
// without --frames; with nothing left to do it does nothing and says so.
TEST_F(Tool, SkipExistingRendersOnlyWhatIsMissingOrBroken) {
    write_picture(in("picture.png"), 24, 18, 3, OIIO::TypeDesc::UINT8);
    for (int frame = 1; frame <= 6; ++frame)
        std::filesystem::copy_file(in("picture.png"), in("s" + std::to_string(frame) + ".png"));
    // The default look for each frame is what a frame rendered again must show.
    ASSERT_EQ(run({"render", in("s#.png"), out("fresh_#.png"), "-q"}).status, 0);
    // A frame that is left alone is told apart by its other look.
    ASSERT_EQ(run({"render", in("picture.png"), out("other.png"), "--set", "Maximum Circle Size=0", "-q"}).status, 0);
    const Raw_Image fresh = read_raw(out("fresh_1.png")), other = read_raw(out("other.png"));
    // The two looks have to differ, or a kept frame could not be told from one rendered again.
    ASSERT_FALSE(fresh == other);

    struct Case {
        const char* state;
        // Puts the output file for one frame into the state under test; the path is that of the
        // frame.
        std::function<void(const std::string&)> make;  // empty: no file
        // Whether the file must still show the other look after the run.
        bool kept;
    };
    // The position in the list is the frame number: entry 0 becomes r_1.png, entry 5 becomes
    // r_6.png. A new case therefore changes the frame range and the counts below, and needs an
    // input frame.
    const std::vector<Case> cases = {
        {"whole", [&](const std::string& path) { std::filesystem::copy_file(out("other.png"), path); }, true},
        {"missing", {}, false},
        {"truncated",
         [&](const std::string& path) {
             std::filesystem::copy_file(out("other.png"), path);
             // A PNG ends with the IEND chunk of 12 bytes, so cutting 20 removes it and the last 8
             // bytes of the chunk before it. The header remains whole, so the file has to be read
             // to its end to find the damage.
             std::filesystem::resize_file(path, std::filesystem::file_size(path) - 20);
         },
         false},
        {"empty", [](const std::string& path) { std::ofstream{path}; }, false},
        {"not an image", [](const std::string& path) { std::ofstream(path) << "not a picture"; }, false},
        {"whole, outside --frames",
         [&](const std::string& path) { std::filesystem::copy_file(out("other.png"), path); }, true},
    };
    for (std::size_t i = 0; i < cases.size(); ++i)
        if (cases[i].make) cases[i].make(out("r_" + std::to_string(i + 1) + ".png"));
    // The range leaves out frame 6, whose file must then stay as it is without being counted as
    // skipped.
    test::Tool_Result result = run({"render", in("s#.png"), out("r_#.png"), "--skip-existing", "--frames", "1-5"});
    ASSERT_EQ(result.status, 0) << result.err;
    // Of frames 1 to 5, the first is whole and skipped; the missing, truncated, empty and
    // non-image ones make the four that are written.
    EXPECT_THAT(result.err, HasSubstr("wrote 4 frames, skipped 1 that exist whole"));
    for (std::size_t i = 0; i < cases.size(); ++i)
        EXPECT_TRUE(read_raw(out("r_" + std::to_string(i + 1) + ".png")) == (cases[i].kept ? other : fresh))
            << cases[i].state;

    // Without --frames, all six outputs are now whole: the kept frame 1, the four written above
    // and frame 6, which the test itself made.
    test::Tool_Result nothing = run({"render", in("s#.png"), out("r_#.png"), "--skip-existing"});
    ASSERT_EQ(nothing.status, 0) << nothing.err;
    EXPECT_THAT(nothing.err, HasSubstr("nothing to render: the 6 frames"));
}

TEST_F(Tool, PluginErrorsAndConformanceReports) {
    write_picture(in("picture.png"), 16, 12, 4, OIIO::TypeDesc::UINT8);
    // The fake plug-in declares no smart rendering, so After Effects renders it classic.
    const std::vector<std::string> fake = {"--plugin", FAKE_PLUGIN, "-q"};
    // Options of a single call come after the common ones, which pick the plug-in. Whether an
    // output was written is checked by name and by the count below.
    auto render = [&](const std::string& output, std::vector<std::string> extra) {
        std::vector<std::string> arguments = {"render", in("picture.png"), out(output)};
        arguments.insert(arguments.end(), fake.begin(), fake.end());
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        return run(arguments);
    };

    test::Tool_Result copied = render("copy.png", {"--set", "mode=0"});
    ASSERT_EQ(copied.status, 0) << copied.err;
    EXPECT_EQ(copied.err.find("warning"), std::string::npos) << copied.err;
    // In mode 0 the plug-in hands its input on, so the picture must come back unchanged, alpha
    // included.
    EXPECT_TRUE(read_raw(out("copy.png")) == read_raw(in("picture.png")));
    // Asking for the smart path by name must fail with status 2 and not fall back to the classic
    // one.
    test::Tool_Result smart = render("smart.png", {"--path", "smart"});
    EXPECT_EQ(smart.status, 2);
    EXPECT_THAT(smart.err, HasSubstr("does not declare smart rendering"));

    // In mode 1 the plug-in returns an error from its render call. That is status 1, not a bad
    // request, and the message names the command as well as the error and its number.
    test::Tool_Result refused = render("refused.png", {"--set", "mode=1"});
    EXPECT_EQ(refused.status, 1);
    EXPECT_THAT(refused.err, AllOf(HasSubstr("PF_Cmd_RENDER"), HasSubstr("PF_Err_OUT_OF_MEMORY (4)")));
    EXPECT_FALSE(std::filesystem::exists(out("refused.png")));

    // In mode 2 the plug-in leaves something checked out. The render itself succeeds, so the
    // output is kept and the fault is a warning.
    test::Tool_Result warned = render("warned.png", {"--set", "mode=2"});
    EXPECT_EQ(warned.status, 0) << warned.err;
    EXPECT_THAT(warned.err, AllOf(HasSubstr("warning"), HasSubstr("checked out")));
    EXPECT_TRUE(std::filesystem::exists(out("warned.png")));

    // The same fault under --strict is an error, and then the output must not appear at all.
    test::Tool_Result strict = render("strict.png", {"--set", "mode=2", "--strict"});
    EXPECT_EQ(strict.status, 1);
    EXPECT_THAT(strict.err, AllOf(HasSubstr("error"), HasSubstr("checked out")));
    EXPECT_FALSE(std::filesystem::exists(out("strict.png")));
    EXPECT_EQ(outputs.entry_count(), 2u);  // copy.png and warned.png, no temporary files

    // A crash of the plug-in in frame 3 ends the tool as a crash, and leaves the two
    // frames before it and no temporary.
    for (int frame = 1; frame <= 5; ++frame)
        std::filesystem::copy_file(in("picture.png"), in("seq_" + std::to_string(frame) + ".png"));
    // One job at a time makes frames 1 and 2 finish before frame 3 starts, so the number of files
    // left is certain. The mode must stay at index 4, where it is replaced for the second run.
    std::vector<std::string> crash = {"render", in("seq_#.png"), out("crash_#.png"), "--set", "mode=3", "--jobs", "1"};
    crash.insert(crash.end(), fake.begin(), fake.end());
    // Differs from the 1 and 2 that the tool returns when it reports an error itself.
    EXPECT_EQ(run(crash).status, -1);
    // Until frame 3, this mode passes the picture on, so the last finished frame must be whole and
    // equal to its input.
    EXPECT_TRUE(read_raw(out("crash_2.png")) == read_raw(in("picture.png")));
    // These are copy.png and warned.png from above with crash_1.png and crash_2.png.
    EXPECT_EQ(outputs.entry_count(), 4u);
    // So does a plug-in that calls exit(), at status 1 with a message of the tool's.
    crash[4] = "mode=4";
    // The tool must notice an exit that it did not start; otherwise the process would simply end,
    // with a status that the plug-in chose.
    test::Tool_Result exited = run(crash);
    EXPECT_EQ(exited.status, 1);
    EXPECT_THAT(exited.err, HasSubstr("the plug-in ended the process"));
    // The second run writes frames 1 and 2 over those of the first, so the count stays the same
    // unless a temporary or a third frame is left.
    EXPECT_EQ(outputs.entry_count(), 4u);
}

}  // namespace
}  // namespace qm::tool
