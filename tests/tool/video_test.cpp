// Clips through the morvane executable: the clips are made by the tests with
// FFmpeg's libraries, a few frames of a tiny test pattern each.

#include "raw_image.h"
#include "test_clips.h"
#include "tests/support/temp_folder.h"
#include "tool_run.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <OpenImageIO/imageio.h>

#include <sys/stat.h>

#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <regex>

namespace qm::tool {
namespace {

using qm::test::Temp_Folder;
using test::Clip_Contents;
using test::Clip_Recipe;
using test::read_clip;
using ::testing::HasSubstr;

// Writes 8-bit RGBA values as a PNG with or without its alpha.
void write_png(const std::string& path, int width, int height, const std::vector<std::uint8_t>& rgba, bool alpha) {
    // Expects four values a pixel, in rows of width. Without alpha just the first three of each
    // four are kept, so the PNG itself has three channels rather than an opaque fourth.
    const int channels = alpha ? 4 : 3;
    std::vector<std::uint8_t> values;
    // Both ends of the copied range are pointers into one pixel: with three channels, i = 4 copies
    // values 4, 5 and 6 and leaves out 7.
    for (size_t i = 0; i < rgba.size(); i += 4) values.insert(values.end(), &rgba[i], &rgba[i] + channels);
    OIIO::ImageSpec image_format(width, height, channels, OIIO::TypeDesc::UINT8);
    if (alpha) image_format.alpha_channel = 3;
    // Tells OpenImageIO that the colours are not multiplied by alpha, so it stores them as given.
    // Without it the PNG writer would divide the colours by alpha and the file would differ from
    // the values passed in.
    image_format.attribute("oiio:UnassociatedAlpha", 1);
    auto out = OIIO::ImageOutput::create(path);
    // The chain stops at the first failure, so nothing is written to a file that did not open. A
    // failed ASSERT returns from this helper alone; the calling test goes on with its next
    // statement.
    ASSERT_TRUE(out && out->open(path, image_format) && out->write_image(OIIO::TypeDesc::UINT8, values.data()) &&
                out->close());
}

// The 8-bit RGBA of a rendered PNG (which always has alpha).
std::vector<std::uint8_t> png_rgba(const std::string& path) {
    // Each value is narrowed to a byte without scaling, so this suits 8-bit pictures only;
    // sixteen-bit results are checked through read_raw itself.
    const test::Raw_Image picture = test::read_raw(path);
    return std::vector<std::uint8_t>(picture.values.begin(), picture.values.end());
}

// Mean absolute difference per value: {10, 20} against {13, 19} gives (3 + 1) / 2 = 2. Unequal
// sizes or empty pictures give 1e9, so they fail a "less than" check instead of passing as equal.
double mean_difference(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
    if (a.size() != b.size() || a.empty()) return 1e9;
    double sum = 0;
    // The bytes are promoted to int before the subtraction, so a smaller a[i] gives a negative
    // number for abs and does not wrap around.
    for (size_t i = 0; i < a.size(); ++i) sum += std::abs(a[i] - b[i]);
    return sum / a.size();
}

// Settings that run() appends by default. Tests that compare a clip with a still depend on both
// runs getting the same ones.
const std::vector<std::string> circles = {
    "--set", "Maximum Circle Size=5", "--set", "distance=3", "--set", "use for inside=middle point color"};

// GoogleTest builds a new fixture for each test, so no files are carried from one test to the
// next. Inputs, outputs and the caught streams have folders of their own, which lets a test count
// the entries of the output folder and find exactly what the tool left there.
class Video : public ::testing::Test {
protected:
    // Takes the arguments by value because it may append to them. The circle settings go last,
    // after the test's own options; pass false where a test sets the circle size itself or needs
    // no effect settings.
    test::Tool_Result run(std::vector<std::string> arguments, bool with_circles = true) {
        if (with_circles) arguments.insert(arguments.end(), circles.begin(), circles.end());
        return test::run_tool(MORVANE_TOOL, arguments, scratch.path().string());
    }
    std::string in(const std::string& name) const { return inputs.file(name); }
    std::string out(const std::string& name) const { return outputs.file(name); }
    // The recipe is a copy, so setting its path does not reach the caller, and a test can change a
    // field or two of one recipe and make the next clip from it.
    std::string clip(Clip_Recipe recipe, const std::string& name) {
        recipe.path = in(name);
        test::make_clip(recipe);
        return recipe.path;
    }

    // Declared before the folders, so it is constructed before them and destroyed after them, and
    // is in place during each run.
    qm::test::Temp_Home home;
    Temp_Folder inputs, outputs, scratch;
};

TEST_F(Video, AClipKeepsItsTimingAudioAndRotationInEveryContainer) {
    Clip_Recipe recipe;
    recipe.codec = "libx264";
    recipe.pixel_format = AV_PIX_FMT_YUV420P;
    // About 29.97 frames a second. A rate that is no whole number shows up any rounding on the way
    // through the tool.
    recipe.rate = {30000, 1001};
    recipe.audio = true;
    recipe.rotation = 90;
    const std::string source = clip(recipe, "pattern.mp4");
    const Clip_Contents original = read_clip(source);
    ASSERT_EQ(original.frame_count, 6);
    ASSERT_FALSE(original.audio.empty());

    struct Case {
        const char* name;
        const char* codec;
        const char* pixel_format;
        bool keeps_time_base;  // Matroska counts in milliseconds, starts at 0 and holds no rotation
    };
    for (const Case& c : {Case{"out.mp4", "h264", "yuv420p", true}, Case{"out.mov", "prores", "yuv422p10le", true},
                          Case{"out.mkv", "ffv1", "yuv420p", false}}) {
        test::Tool_Result result = run({"render", source, out(c.name)});
        ASSERT_EQ(result.status, 0) << result.err;
        // This run goes without -q, since the progress lines on standard error are what is checked
        // here.
        EXPECT_THAT(result.err, HasSubstr("6/6 frames"));
        const Clip_Contents rendered = read_clip(out(c.name));
        EXPECT_EQ(rendered.codec, c.codec) << c.name;
        EXPECT_EQ(rendered.pixel_format, c.pixel_format) << c.name;
        EXPECT_EQ(rendered.frame_count, original.frame_count) << c.name;
        // av_cmp_q compares the fractions by value and returns 0 when they are equal, so
        // 60000/2002 would also pass for 30000/1001.
        EXPECT_EQ(av_cmp_q(rendered.rate, original.rate), 0) << c.name;
        if (c.keeps_time_base) {
            EXPECT_EQ(av_cmp_q(rendered.time_base, original.time_base), 0) << c.name;
        }
        if (c.keeps_time_base) {
            EXPECT_NEAR(rendered.start_seconds, original.start_seconds, 1e-3) << c.name;
            EXPECT_DOUBLE_EQ(rendered.rotation, original.rotation) << c.name;
        }
        EXPECT_EQ(rendered.matrix, AVCOL_SPC_SMPTE170M) << c.name;  // untagged SD is read as BT.601 and said so
        EXPECT_EQ(rendered.range, AVCOL_RANGE_MPEG) << c.name;
        // Has to stop the test on a mismatch, because the loop below indexes both lists with one
        // counter.
        ASSERT_EQ(rendered.audio.size(), original.audio.size()) << c.name;
        for (size_t i = 0; i < original.audio.size(); ++i)
            EXPECT_EQ(rendered.audio[i].data, original.audio[i].data) << c.name << " audio packet " << i;
        // Comparing whole packets includes their times. Matroska is left out because its
        // millisecond steps would move a packet at 21.333 ms to 21 ms; there the bytes alone must
        // match.
        if (c.keeps_time_base) {
            EXPECT_TRUE(rendered.audio == original.audio) << c.name;  // at the same times too
        }
    }
    // The outputs of the loop are still in place, so the ProRes file can be read once more for its
    // profile.
    EXPECT_EQ(read_clip(out("out.mov")).profile, "HQ");
}

// FFV1 in RGB is lossless both ways, so a clip's frames must be exactly what the
// still path makes of the same pictures, in a sequence out and in a clip out.
TEST_F(Video, LosslessFramesEqualTheStillPathAndLossyOnesComeClose) {
    // The untouched recipe makes the lossless clip; the codec and pixel format are changed only
    // after that, so both clips come from otherwise equal recipes.
    Clip_Recipe recipe;
    const std::string lossless = clip(recipe, "pattern.mkv");
    recipe.codec = "libx264";
    recipe.pixel_format = AV_PIX_FMT_YUV420P;
    const std::string lossy = clip(recipe, "pattern.mp4");

    // Two # signs pad the frame number to two digits, which the "%02d" below has to match when it
    // builds the same names.
    ASSERT_EQ(run({"render", lossless, out("frame_##.png"), "-q"}).status, 0);
    ASSERT_EQ(run({"render", lossless, out("copy.mkv"), "-q"}).status, 0);
    ASSERT_EQ(run({"render", lossy, out("copy.mp4"), "-q"}).status, 0);
    const Clip_Contents source = read_clip(lossless), lossy_source = read_clip(lossy);
    const Clip_Contents copy = read_clip(out("copy.mkv")), lossy_copy = read_clip(out("copy.mp4"));
    // In bgr0 the fourth byte is padding, not alpha: a source without alpha must not gain one in
    // the copy.
    EXPECT_EQ(copy.pixel_format, "bgr0");
    ASSERT_EQ(copy.frame_count, 6);
    ASSERT_EQ(lossy_copy.frame_count, 6);
    for (int frame : {0, 4}) {
        const std::string still = in("still_" + std::to_string(frame) + ".png");
        // The decoded frames are RGBA; dropping the alpha gives the still path an input with three
        // channels, like the clip.
        write_png(still, recipe.width, recipe.height, source.frames[frame], false);
        ASSERT_EQ(run({"render", still, out("still.png"), "-q"}).status, 0);
        // Read into memory at once, as the next round of the loop renders to the same still.png
        // again.
        const std::vector<std::uint8_t> expected = png_rgba(out("still.png"));
        char name[32];
        std::snprintf(name, sizeof name, "frame_%02d.png", frame);
        EXPECT_TRUE(png_rgba(out(name)) == expected) << frame;
        EXPECT_TRUE(copy.frames[frame] == expected) << frame;

        // Overwrites the same input still, which is fine here because the lossless comparison has
        // already been made.
        write_png(still, recipe.width, recipe.height, lossy_source.frames[frame], false);
        ASSERT_EQ(run({"render", still, out("lossy_still.png"), "-q"}).status, 0);
        // The limit is on a scale of 0 to 255 and alpha counts in the mean. With opaque alpha on
        // both sides, a mean colour error of 10 comes out as 10 * 3 / 4 = 7.5 and still passes.
        EXPECT_LT(mean_difference(lossy_copy.frames[frame], png_rgba(out("lossy_still.png"))), 8) << frame;
    }
}

TEST_F(Video, AlphaIsStraightAndKeptWhereTheCodecHoldsIt) {
    Clip_Recipe recipe;
    recipe.pixel_format = AV_PIX_FMT_BGRA;
    const std::string source = clip(recipe, "alpha.mkv");
    ASSERT_EQ(run({"render", source, out("alpha.mkv"), "-q"}).status, 0);
    ASSERT_EQ(run({"render", source, out("alpha.mov"), "-q"}).status, 0);
    ASSERT_EQ(run({"render", source, out("alpha.webm"), "-q"}).status, 0);
    const Clip_Contents original = read_clip(source), lossless = read_clip(out("alpha.mkv"));
    const Clip_Contents prores = read_clip(out("alpha.mov")), vp9 = read_clip(out("alpha.webm"));
    EXPECT_EQ(lossless.pixel_format, "bgra");
    EXPECT_EQ(prores.profile, "4444");
    // Guards the access to frames[2] below, which would run past the end of a clip that came out
    // short.
    ASSERT_EQ(prores.frame_count, 6);

    write_png(in("still.png"), recipe.width, recipe.height, original.frames[2], true);
    ASSERT_EQ(run({"render", in("still.png"), out("still.png"), "-q"}).status, 0);
    const std::vector<std::uint8_t> expected = png_rgba(out("still.png"));
    EXPECT_TRUE(lossless.frames[2] == expected);
    // Looks at every fourth value from index 3, the alphas alone, and keeps the largest error: a
    // single pixel that is off by more than one step fails, where a mean would hide it.
    int worst_alpha = 0;
    for (size_t i = 3; i < expected.size(); i += 4)
        worst_alpha = std::max(worst_alpha, std::abs(prores.frames[2][i] - expected[i]));
    EXPECT_LE(worst_alpha, 1);
    // VP9 keeps alpha beside the picture, lossy like the picture.
    ASSERT_EQ(vp9.frame_count, 6);
    // For VP9 the sum is divided by the number of pixels, a quarter of the number of values, so
    // the limit of 8 is a mean error per alpha.
    double alpha_difference = 0;
    for (size_t i = 3; i < expected.size(); i += 4) alpha_difference += std::abs(vp9.frames[2][i] - expected[i]);
    EXPECT_LT(alpha_difference / (expected.size() / 4), 8);
    // Proves that the expected picture really has pixels less than half opaque. If it were opaque
    // throughout, an output that lost its alpha and read back as 255 would pass the checks above.
    bool some_transparent = false;
    for (size_t i = 3; i < expected.size(); i += 4) some_transparent = some_transparent || expected[i] < 128;
    EXPECT_TRUE(some_transparent);
}

TEST_F(Video, TenBitClipsRenderAtSixteenBits) {
    Clip_Recipe recipe;
    recipe.pixel_format = AV_PIX_FMT_YUV422P10;
    const std::string source = clip(recipe, "ten.mkv");
    // No --depth is given, so the sixteen bits must follow from the ten-bit source. The names
    // carry the clip's own frame numbers: ten_2 and ten_3, not a count from the start of the
    // range.
    ASSERT_EQ(run({"render", source, out("ten_#.png"), "--frames", "2-3", "-q"}).status, 0);
    EXPECT_EQ(test::read_raw(out("ten_2.png")).format, OIIO::TypeDesc::UINT16);
    EXPECT_EQ(test::read_raw(out("ten_3.png")).format, OIIO::TypeDesc::UINT16);
    EXPECT_FALSE(std::filesystem::exists(out("ten_1.png")));
    // An explicit --depth wins over the depth that follows from the source.
    ASSERT_EQ(run({"render", source, out("eight_#.png"), "--frames", "2", "--depth", "8", "-q"}).status, 0);
    EXPECT_EQ(test::read_raw(out("eight_2.png")).format, OIIO::TypeDesc::UINT8);
    ASSERT_EQ(run({"render", source, out("ten.mkv"), "-q"}).status, 0);
    // A clip written without --pix-fmt keeps the ten-bit format of its source.
    EXPECT_EQ(read_clip(out("ten.mkv")).pixel_format, "yuv422p10le");
}

// At 30000/1001 frames a second, 0.2 s is 0.2 * 29.97 = 5.994 frames. Rounding gives frame 6,
// while cutting off the fraction would give 5 and a different picture.
TEST_F(Video, KeyframesAtSecondsAndTimecodesLandOnTheNearestFrame) {
    Clip_Recipe recipe;
    recipe.rate = {30000, 1001};
    recipe.frames = 8;
    const std::string source = clip(recipe, "ntsc.mkv");
    // Three spellings of the same two keyframes, at frames 0 and 6. The first counts in frames and
    // serves as the reference for the others.
    const std::vector<std::string> ways = {"Direction=0@0,90@6", "Direction=0@0,90@0.2s",
                                           "Direction=0@0s,90@00:00:00:06"};
    for (size_t w = 0; w < ways.size(); ++w) {
        // The index of the spelling starts each file name, so 1_3.png is frame 3 of the second
        // one.
        test::Tool_Result result = run({"render", source, out(std::to_string(w) + "_#.png"), "--set", ways[w], "-q"});
        ASSERT_EQ(result.status, 0) << result.err;
    }
    // Frame 3 lies between the keyframes, 6 on the second and 7 after it. A keyframe that landed
    // one frame off would show at frame 3 even if the later frames agreed.
    for (int frame : {3, 6, 7})
        for (size_t w = 1; w < ways.size(); ++w)
            EXPECT_TRUE(png_rgba(out(std::to_string(w) + "_" + std::to_string(frame) + ".png")) ==
                        png_rgba(out("0_" + std::to_string(frame) + ".png")))
                << ways[w] << " frame " << frame;
    // Checks that the direction changes the picture at all; otherwise the equalities above would
    // hold whatever frame a keyframe landed on.
    EXPECT_FALSE(png_rgba(out("0_3.png")) == png_rgba(out("0_6.png")));
}

TEST_F(Video, SequencesBecomeClipsAndMasksComeAsStillsOrClipsInStep) {
    Clip_Recipe recipe;
    const std::string source = clip(recipe, "pattern.mkv");
    // Same recipe, so the same pictures in another file: the mask has to be opened and advanced as
    // a clip of its own beside the input.
    const std::string mask_copy = clip(recipe, "mask.mkv");
    // Circles of size 0 give back the input: these are the clip's frames as stills.
    ASSERT_EQ(run({"render", source, out("frame_#.png"), "--set", "Maximum Circle Size=0", "-q"}, false).status, 0);

    // Reads the stills just rendered, frame_0 to frame_5, back as a sequence. Stills carry no
    // rate, so --fps gives it.
    test::Tool_Result into_clip = run({"render", out("frame_#.png"), out("from_frames.mp4"), "--fps", "29.97", "-q"});
    ASSERT_EQ(into_clip.status, 0) << into_clip.err;
    const Clip_Contents made = read_clip(out("from_frames.mp4"));
    EXPECT_EQ(made.frame_count, 6);
    // The decimal 29.97 must become the exact 30000/1001 and not 2997/100, which av_cmp_q would
    // report as different.
    EXPECT_EQ(av_cmp_q(made.rate, AVRational{30000, 1001}), 0);

    // A mask clip read in step gives what the input as its own mask gives.
    ASSERT_EQ(run({"render", source, out("self.mkv"), "--mask", source, "-q"}).status, 0);
    ASSERT_EQ(run({"render", source, out("stepped.mkv"), "--mask", mask_copy, "-q"}).status, 0);
    const Clip_Contents self = read_clip(out("self.mkv")), stepped = read_clip(out("stepped.mkv"));
    ASSERT_EQ(stepped.frame_count, 6);
    EXPECT_TRUE(stepped.frames == self.frames);

    // Frame 2 as a still mask serves every frame. It must agree with the self-masked clip at frame
    // 2 and differ at frame 4, which also shows that the mask matters and that the stepped clip
    // really moved on.
    ASSERT_EQ(run({"render", source, out("still_mask.mkv"), "--mask", out("frame_2.png"), "-q"}).status, 0);
    const Clip_Contents still_mask = read_clip(out("still_mask.mkv"));
    EXPECT_TRUE(still_mask.frames[2] == self.frames[2]);
    EXPECT_FALSE(still_mask.frames[4] == self.frames[4]);
}

// Each refusal: status 2, one line, nothing left in the output folder, and an
// output that was there before untouched.
TEST_F(Video, BadClipsAndVideoOptionsAreRefusedWithoutTouchingTheOutput) {
    Clip_Recipe recipe;
    recipe.audio = true;
    recipe.codec = "libx264";
    recipe.pixel_format = AV_PIX_FMT_YUV420P;
    recipe.frames = 12;
    const std::string good = clip(recipe, "good.mp4");
    recipe.frames = 3;
    const std::string short_mask = clip(recipe, "short.mp4");
    // Keeps the default codec, so these clips can go into Matroska; the recipe above is for the
    // mp4 files.
    Clip_Recipe ffv1;
    ffv1.frames = 12;
    const std::string corrupt = clip(ffv1, "corrupt.mkv");
    ffv1.frames = 3;
    const std::string short_mkv_mask = clip(ffv1, "short.mkv");  // Matroska gives no count: its packets do
    {
        // Opening for both reading and writing keeps the contents, so the 64 bytes replace part of
        // the middle and the length stays the same. The braces close the stream, and so write it
        // out, before the tool reads the file.
        std::fstream file(corrupt, std::ios::in | std::ios::out | std::ios::binary);
        file.seekg(0, std::ios::end);
        const auto size = static_cast<long>(file.tellg());
        file.seekp(size / 2);
        file << std::string(64, '\x5a');
    }
    {
        // Keeps the first two thirds of the bytes, 6000 of 9000 for instance, so the file starts
        // as a proper mp4 and then just ends.
        std::ifstream whole(good, std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(whole)), std::istreambuf_iterator<char>());
        std::ofstream(in("truncated.mp4"), std::ios::binary) << bytes.substr(0, bytes.size() * 2 / 3);
    }
    Clip_Recipe variable;
    // The fourth picture sits at place 5 instead of 3. At 25 frames a second that is 5 / 25 = 0.2
    // s, the time the refusal below must name for frame 3.
    variable.frame_numbers = {0, 1, 2, 5, 6, 7};
    const std::string vfr = clip(variable, "variable.mkv");
    Clip_Recipe sound;
    sound.video = false;
    sound.audio = true;
    clip(sound, "sound.m4a");

    // The loop takes the third argument as the output path, so each case must put it there. The
    // message needs to be only a part of what the tool prints.
    struct Case {
        std::vector<std::string> arguments;
        std::string message;
    };
    const std::string target = out("kept.mp4");
    const Case cases[] = {
        {{"render", in("sound.m4a"), target}, "holds no video stream"},
        {{"render", corrupt, out("kept.mkv")}, "is corrupt or truncated"},
        {{"render", in("truncated.mp4"), target}, "is corrupt, truncated or not a video"},
        {{"render", good, target, "--codec", "nosuch"}, "--codec \"nosuch\": no such video encoder"},
        {{"render", good, target, "--pix-fmt", "nosuch"}, "--pix-fmt \"nosuch\": no such pixel format"},
        {{"render", good, target, "--pix-fmt", "gbrp"}, "codec \"libx264\" does not take it"},
        {{"render", good, target, "--codec", "prores_ks"}, "container cannot hold codec \"prores_ks\""},
        {{"render", good, out("kept.webm")}, "cannot hold the input's audio"},
        {{"render", good, out("kept.mxf")}, "the mxf container does not take the input's audio"},
        {{"render", good, out("kept.mkv"), "--crf", "10"}, "codec \"ffv1\" has no constant quality"},
        {{"render", good, target, "--mask", short_mask}, "\": has no frame 3: it holds 3 frames"},
        {{"render", good, target, "--mask", short_mkv_mask}, "\": has no frame 3: it holds 3 frames"},
        {{"render", vfr, out("kept.mkv")}, "has a variable frame rate: frame 3 is at 0.200 s"},
        {{"render", good, out("kept.png")}, "is a video clip; allowed"},
        {{"render", good, target, "--fps", "30"}, "whose own frame rate is kept"},
        {{"render", good, target, "--bitrate", "fast"}, "--bitrate \"fast\""},
    };
    for (const Case& c : cases) {
        const std::string output = c.arguments[2];
        // The temporary stream is closed at the end of the statement, so "keep" is on disk before
        // the tool starts.
        std::ofstream(output) << "keep";
        std::vector<std::string> arguments = c.arguments;
        // With -q no progress lines mix with the refusal, which the count of exactly one newline
        // below relies on.
        arguments.push_back("-q");
        test::Tool_Result result = run(arguments, false);
        EXPECT_EQ(result.status, 2) << c.message << ": " << result.err;
        EXPECT_THAT(result.err, HasSubstr(c.message));
        EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
        EXPECT_TRUE(test::file_text(output) == "keep") << c.message;
        // The one entry is the file written above; a temporary file left behind by the tool would
        // make it two.
        EXPECT_EQ(outputs.entry_count(), 1u) << c.message;
        // The cases use different extensions, so an output left here would add to the count of a
        // later case.
        std::filesystem::remove(output);
    }
}

std::string file_bytes(const std::string& path) {
    std::ifstream whole(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(whole)), std::istreambuf_iterator<char>());
}

// The first `percent` of a file's bytes, as a file of its own.
std::string cut_copy(const std::string& path, int percent) {
    // The extension is put on again at the end, so long.mkv cut to 10 percent becomes
    // long.mkv.cut10.mkv and still looks like a Matroska file. The percentage in the name keeps
    // the cuts of one clip apart.
    const std::string bytes = file_bytes(path);
    const std::string cut = path + ".cut" + std::to_string(percent) + path.substr(path.rfind('.'));
    std::ofstream(cut, std::ios::binary) << bytes.substr(0, bytes.size() * percent / 100);
    return cut;
}

// Hostile clips and names: each run ends with its status and message, leaves nothing
// in the output folder but what it was asked to write, and never hangs.
TEST_F(Video, HostileClipsEndCleanly) {
    // One recipe makes all four long clips; each step changes the codec and, once, the pixel
    // format, and the rest carries over.
    Clip_Recipe ffv1;
    ffv1.frames = 50;
    const std::string mkv = clip(ffv1, "long.mkv");
    ffv1.codec = "libvpx-vp9";
    ffv1.pixel_format = AV_PIX_FMT_YUV420P;
    const std::string webm = clip(ffv1, "long.webm");
    // A y4m file holds uncompressed frames, and this FFmpeg encoder hands them to the muxer as
    // they are.
    ffv1.codec = "wrapped_avframe";
    const std::string y4m = clip(ffv1, "long.y4m");
    ffv1.codec = "mpeg2video";
    const std::string mxf = clip(ffv1, "long.mxf");
    Clip_Recipe small;
    small.codec = "libx264";
    small.pixel_format = AV_PIX_FMT_YUV420P;
    const std::string mp4 = clip(small, "small.mp4");
    // An mp4 whose time-to-sample table claims 2^31 - 1 frames.
    {
        std::string bytes = file_bytes(mp4);
        // The box type is followed by four bytes of version and flags and four of entry count, so
        // the first entry's frame count starts 12 bytes after the "s". It is stored with the high
        // byte first. Only this count changes; the file keeps its size.
        const size_t stts = bytes.find("stts");
        ASSERT_NE(stts, std::string::npos);
        std::memcpy(&bytes[stts + 12], "\x7f\xff\xff\xff", 4);
        std::ofstream(in("claims.mp4"), std::ios::binary) << bytes;
    }
    // Nothing ever writes to this FIFO, so a plain open for reading would block. run_tool waits
    // for the tool without a time limit, so a hang there would hang the test too.
    mkfifo(in("fifo.mp4").c_str(), 0600);
    // Reading /dev/zero never comes to an end, so the tool has to refuse by the kind of file and
    // not by what it reads.
    std::filesystem::create_symlink("/dev/zero", in("zero.h264"));
    // A link to itself: following it never reaches a file, and the system gives up with an error
    // about too many symbolic links.
    std::filesystem::create_symlink(in("loop.mp4"), in("loop.mp4"));
    // FFmpeg can take text before a colon as the name of a protocol, as in "pipe:". These names
    // must still be treated as plain files.
    std::filesystem::copy_file(mp4, in("take1:final.mp4"));
    std::filesystem::create_directory(out("pipe:"));
    Clip_Recipe large = small;
    // 64 * 48 = 3072 pixels, just above the limit of 3000 used for the input and well above the
    // 1000 used for the masks.
    large.width = 64;
    large.height = 48;
    const std::string big = clip(large, "big.mp4");
    write_png(in("big.png"), 64, 48, std::vector<std::uint8_t>(64 * 48 * 4, 100), false);

    // An empty message matches any output, so for the runs that succeed the status and the written
    // files decide.
    struct Case {
        std::vector<std::string> arguments;
        int status;
        std::string message;
        std::vector<std::string> written;  // besides nothing
    };
    std::vector<Case> cases = {
        {{"render", in("fifo.mp4"), out("o.mp4")}, 2, "FIFO", {}},
        {{"render", mp4, out("o.mp4"), "--mask", in("fifo.mp4")}, 2, "mask", {}},
        {{"render", in("zero.h264"), out("o.mp4")}, 2, "character device", {}},
        {{"render", in("loop.mp4"), out("o.mp4")}, 2, "symbolic links", {}},
        {{"render", in("claims.mp4"), out("o.mp4")}, 2, "declares 2147483647 frames", {}},
        {{"render", big, out("o.mp4"), "--max-pixels", "3000"}, 2, "--max-pixels", {}},
        {{"render", mp4, out("o.mp4"), "--mask", big, "--max-pixels", "1000"}, 2, "--max-pixels", {}},
        {{"render", mp4, out("o.mp4"), "--mask", in("big.png"), "--max-pixels", "1000"}, 2, "--max-pixels", {}},
        {{"render", mxf, out("o.mp4")}, 0, "", {"o.mp4"}},
        {{"render", in("take1:final.mp4"), out("o.mp4")}, 0, "", {"o.mp4"}},
        {{"render", mp4, out("out:2.mp4")}, 0, "", {"out:2.mp4"}},
        {{"render", mp4, out("pipe:/o.mkv")}, 0, "", {"pipe:/o.mkv"}},
        {{"render", mp4, out("o.y4m")}, 0, "", {"o.y4m"}},
        {{"render", mkv, out("o.y4m")}, 0, "", {"o.y4m"}},  // from RGB frames
    };
    // Adds sixteen cases, four containers at four cuts each. At 98 percent only the tail is
    // missing, so most of the clip is there and the loss must still be noticed.
    for (const std::string& source : {mkv, webm, y4m, mxf})
        for (int percent : {10, 50, 90, 98})
            cases.push_back({{"render", cut_copy(source, percent), out("o.mkv")}, 2, "truncated", {}});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments[1] + " -> " + c.arguments[2]);
        std::vector<std::string> arguments = c.arguments;
        arguments.push_back("-q");
        test::Tool_Result result = run(arguments, false);
        EXPECT_EQ(result.status, c.status) << result.err;
        EXPECT_THAT(result.err, HasSubstr(c.message));
        size_t expected = 1;  // the folder "pipe:"
        for (const std::string& name : c.written) {
            EXPECT_TRUE(read_clip(out(name)).frame_count > 0) << name;
            // A file inside "pipe:" adds no entry to the output folder itself: o.mp4 makes the
            // expected count 2, while pipe:/o.mkv leaves it at 1.
            if (name.find('/') == std::string::npos) ++expected;
        }
        EXPECT_EQ(outputs.entry_count(), expected) << result.err;
        EXPECT_EQ(result.out, "");
        for (const std::string& name : c.written) std::filesystem::remove(out(name));
        // Also clears an output that a case was not meant to write, so one failure does not upset
        // the counts of the cases after it. Removing a path that is already gone is no error.
        std::filesystem::remove(c.arguments[2]);
    }
}

// A clip has one picture size: a frame of another is refused, naming both sizes and
// the frame, large then small (the encoder would read past the small frame) and
// small then large (it would be cropped); a sequence out keeps each frame's size.
TEST_F(Video, FramesThatChangeSizeAreRefusedForAClip) {
    // One list covers both orders: starting at frame 1 the size drops at frame 2, and starting at
    // frame 2 it grows at frame 3.
    const std::pair<int, int> sizes[] = {{640, 480}, {64, 48}, {640, 480}};
    for (int frame = 0; frame < 3; ++frame) {
        const auto [width, height] = sizes[frame];
        write_png(in("a_" + std::to_string(frame + 1) + ".png"), width, height,
                  std::vector<std::uint8_t>(static_cast<size_t>(width) * height * 4, 200), false);
    }
    for (const char* first : {"1", "2"})
        for (const char* name : {"o.mkv", "o.mp4", "o.gif", "o.webp"}) {
            SCOPED_TRACE(std::string(first) + " " + name);
            test::Tool_Result result =
                run({"render", in("a_#.png"), out(name), "--frames", std::string(first) + "-3", "-q"}, false);
            EXPECT_EQ(result.status, 2) << result.err;
            // The comparison goes through std::string because first is a char pointer, and
            // comparing two pointers would not compare the text.
            EXPECT_THAT(result.err, HasSubstr(first == std::string("1") ? "frame 2 (input \"" + in("a_2.png") +
                                                                              "\"): renders 64x48 where the frames "
                                                                              "before it in clip"
                                                                        : "renders 640x480"));
            // The frame before the odd one had the right size, yet no clip holding just that frame
            // may be left behind.
            EXPECT_EQ(outputs.entry_count(), 0u);
        }
    ASSERT_EQ(run({"render", in("a_#.png"), out("o_#.png"), "-q"}, false).status, 0);
    EXPECT_EQ(test::read_raw(out("o_2.png")).width, 64);
    EXPECT_EQ(test::read_raw(out("o_3.png")).width, 640);
}

// --fps-mode cfr renders a clip with dropped frames at its nominal rate: a missing
// frame's place shows the frame before it again, and the rest keep their places.
TEST_F(Video, FpsModeCfrRepeatsFramesToTheNominalRate) {
    Clip_Recipe variable;
    variable.frame_numbers = {0, 1, 2, 5, 6, 7};
    const std::string vfr = clip(variable, "variable.mkv");
    Clip_Recipe constant;
    constant.frames = 8;
    const std::string cfr = clip(constant, "constant.mkv");  // frame i: the picture of the variable clip's frame i
    test::Tool_Result result = run({"render", vfr, out("v_#.png"), "--fps-mode", "cfr", "-q"});
    ASSERT_EQ(result.status, 0) << result.err;
    ASSERT_EQ(run({"render", cfr, out("c_#.png"), "-q"}).status, 0);
    // Frames 0, 1 and 2 keep their places; places 3 and 4 are empty in the source and repeat frame
    // 2; the source's frames 3, 4 and 5 then stand at 5, 6 and 7.
    const int shows[] = {0, 1, 2, 2, 2, 3, 4, 5};  // the frame of the variable clip each place shows
    for (int place = 0; place < 8; ++place)
        EXPECT_EQ(png_rgba(out("v_" + std::to_string(place) + ".png")),
                  png_rgba(out("c_" + std::to_string(shows[place]) + ".png")))
            << place;
    // The last source frame is at place 7, so there are eight places, 0 to 7, and no ninth picture
    // may follow.
    EXPECT_FALSE(std::filesystem::exists(out("v_8.png")));

    test::Tool_Result into_clip = run({"render", vfr, out("v.mkv"), "--fps-mode", "cfr", "-q"});
    ASSERT_EQ(into_clip.status, 0) << into_clip.err;
    EXPECT_EQ(read_clip(out("v.mkv")).frame_count, 8);
}

// A clip into a sequence resumed with --skip-existing renders the frames that are
// missing or cut short, each from its own place in the clip.
TEST_F(Video, SkipExistingResumesAClipIntoASequence) {
    Clip_Recipe recipe;
    recipe.frames = 8;
    const std::string source = clip(recipe, "source.mkv");
    // A full render in one go is the reference for each picture of the resumed one.
    ASSERT_EQ(run({"render", source, out("whole_#.png"), "-q"}).status, 0);
    ASSERT_EQ(run({"render", source, out("part_#.png"), "--frames", "1-6", "-q"}).status, 0);
    std::filesystem::remove(out("part_2.png"));
    // A PNG's signature and header chunk take 33 bytes, so at 60 the file exists and still states
    // its size. Looking only for the file or reading its header would take it for finished.
    std::filesystem::resize_file(out("part_5.png"), 60);
    test::Tool_Result resumed = run({"render", source, out("part_#.png"), "--frames", "1-6", "--skip-existing"});
    ASSERT_EQ(resumed.status, 0) << resumed.err;
    // The range 1-6 has six frames: 2 is missing and 5 is cut short, so two are written and four
    // skipped. The summary is why this run goes without -q.
    EXPECT_THAT(resumed.err, HasSubstr("wrote 2 frames, skipped 4"));
    // Frame 5 is the second one rendered on resuming but must show the clip's frame 5; counting
    // rendered frames instead of places would give the wrong picture here.
    for (int frame = 1; frame <= 6; ++frame)
        EXPECT_EQ(png_rgba(out("part_" + std::to_string(frame) + ".png")),
                  png_rgba(out("whole_" + std::to_string(frame) + ".png")))
            << frame;
}

// A failed clip leaves the old output as it was and nothing else; an interrupted
// one too, and the frames encoded before the interruption become a clip of their
// own beside it, with the audio of their time, named in the last line.
TEST_F(Video, AFailedOrInterruptedClipKeepsTheOldFileAndFinishesWhatItEncoded) {
    Clip_Recipe recipe;
    recipe.frames = 100;
    recipe.audio = true;
    recipe.codec = "libx264";
    recipe.pixel_format = AV_PIX_FMT_YUV420P;
    const std::string source = clip(recipe, "long.mp4");
    const std::string target = out("kept.mov"), partial = out("kept.partial.mov");
    test::Disturbance full_disk;
    // The limit holds for each file the tool writes, the one that catches its standard error
    // included, so the messages must fit in it as well.
    full_disk.file_size_limit = 4096;
    test::Disturbance interrupt;
    interrupt.signals = {SIGINT};
    // The delay counts from the first line on standard error, which is why these runs are made
    // without -q. It is meant to fall while the 100 frames are being encoded.
    interrupt.first_signal_after_ms = 100;
    struct Case {
        const char* name;
        test::Disturbance disturbance;
        int status;
        const char* message;
    };
    // 130 is 128 plus 2, the number of SIGINT, by the usual shell convention. The tool must exit
    // with it by itself, since run_tool reports -1 for a process ended by a signal.
    for (const Case& c :
         {Case{"full disk", full_disk, 1, "File too large"}, Case{"Ctrl-C", interrupt, 130, "interrupted"}}) {
        std::ofstream(target) << "keep";
        test::Tool_Result result =
            test::run_tool(MORVANE_TOOL, {"render", source, target}, scratch.path().string(), c.disturbance);
        EXPECT_EQ(result.status, c.status) << c.name << ": " << result.err;
        EXPECT_THAT(result.err, HasSubstr(c.message)) << c.name;
        EXPECT_TRUE(test::file_text(target) == "keep") << c.name;
        // "the 1 frame encoded so far is in" or "the N frames encoded so far are in".
        std::smatch said;
        // The pattern ends with the newline and the end of the text, so the sentence has to be the
        // very last line. Its first group is the number of frames.
        if (!std::regex_search(result.err, said,
                               std::regex("the ([0-9]+) frames? encoded so far (is|are) in \"" + partial + "\"\n$"))) {
            // Without that sentence there must be no partial clip either, so the old output is the
            // only entry.
            EXPECT_EQ(outputs.entry_count(), 1u) << c.name << ": " << result.err;
            continue;
        }
        const long encoded = std::stol(said[1].str());
        const Clip_Contents kept = read_clip(partial);
        ASSERT_TRUE(kept.opened) << c.name;
        EXPECT_EQ(kept.frame_count, encoded);
        // All 100 frames would mean that the run was not cut short.
        EXPECT_LT(encoded, 100);
        ASSERT_FALSE(kept.audio.empty());
        // Audio may run at most one frame and a tenth of a second past the pictures: with 50
        // frames encoded, the last packet must start before 51 / 25 + 0.1 = 2.14 s.
        EXPECT_LT(kept.audio.back().seconds, (encoded + 1) / 25.0 + 0.1);
        EXPECT_EQ(outputs.entry_count(), 2u);
        // Removed so that the next case finds only the old output, which it writes anew at its
        // start.
        std::filesystem::remove(partial);
    }
}

}  // namespace
}  // namespace qm::tool
