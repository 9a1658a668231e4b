// Clips through the working and output colour spaces, end to end through the real
// plug-in, on small lossless clips the tests make.

#include "raw_image.h"
#include "test_clips.h"
#include "tests/support/temp_folder.h"
#include "tool_run.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <lcms2.h>
#include <OpenImageIO/imageio.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace qm::tool {
namespace {

using qm::test::Temp_Folder;
using ::testing::HasSubstr;

const char* const linear = "Linear Rec.709 (sRGB)";
// Settings under which the effect passes its input through: no circles, the
// outside taken from the input.
const std::vector<std::string> pass_through = {"--set", "Maximum Circle Size=0"};
const int frame_count = 6;

std::vector<std::string> joined(std::vector<std::string> arguments, const std::vector<std::string>& more) {
    arguments.insert(arguments.end(), more.begin(), more.end());
    return arguments;
}

// The published curves, not the tool's: sRGB's decoding and Rec.709's camera encoding.
double srgb_to_light(double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); }
double light_to_rec709(double l) { return l < 0.018 ? 4.5 * l : 1.099 * std::pow(l, 0.45) - 0.099; }

class Clip_Colour : public ::testing::Test {
protected:
    void SetUp() override {
        test::Clip_Recipe recipe{in("clip.mkv")};
        recipe.transfer = AVCOL_TRC_IEC61966_2_1;
        test::make_clip(recipe);
        recipe.path = in("mask.mkv");
        test::make_clip(recipe);
        // The clip's frames as a PNG sequence, value for value.
        const test::Tool_Result stills = run(joined({"render", in("clip.mkv"), in("seq_#.png"), "-q"}, pass_through));
        ASSERT_EQ(stills.status, 0) << stills.err;
    }

    test::Tool_Result run(const std::vector<std::string>& arguments) {
        return test::run_tool(MORVANE_TOOL, arguments, scratch.path().string());
    }
    std::string in(const std::string& name) const { return inputs.file(name); }
    std::string out(const std::string& name) const { return outputs.file(name); }

    // The RGBA values of every frame of a clip, or of a sequence "name_#.png", in
    // 8-bit units.
    std::vector<std::vector<int>> frames_of(const std::string& path) const {
        std::vector<std::vector<int>> frames;
        const std::size_t mark = path.find('#');
        if (mark == std::string::npos) {
            for (const std::vector<std::uint8_t>& frame : test::read_clip(path).frames)
                frames.emplace_back(frame.begin(), frame.end());
            return frames;
        }
        for (int f = 0; f < frame_count; ++f) {
            std::string name = path;
            const test::Raw_Image image = test::read_raw(name.replace(mark, 1, std::to_string(f)));
            if (image.channels != 4) break;
            const float scale = image.format == OIIO::TypeDesc::UINT16 ? 257 : 1;
            std::vector<int>& frame = frames.emplace_back();
            for (float value : image.values) frame.push_back(static_cast<int>(std::lround(value / scale)));
        }
        return frames;
    }

    qm::test::Temp_Home home;
    Temp_Folder inputs, outputs, scratch;
};

// Every value of `found` within `tolerance` of `expected`'s through `map` (colour
// channels; alpha unchanged), frame for frame.
template <typename Map>
void expect_frames_near(const std::vector<std::vector<int>>& found, const std::vector<std::vector<int>>& expected,
                        Map map, int tolerance) {
    ASSERT_EQ(found.size(), expected.size());
    for (std::size_t f = 0; f < found.size(); ++f) {
        ASSERT_EQ(found[f].size(), expected[f].size()) << "frame " << f;
        for (std::size_t i = 0; i < found[f].size(); ++i) {
            const int wanted = i % 4 == 3 ? expected[f][i] : map(expected[f][i]);
            ASSERT_NEAR(found[f][i], wanted, tolerance) << "frame " << f << " value " << i;
        }
    }
}

// A linear working space converts each frame in and out again: within a step of the
// render without one, from a clip or a sequence, into a clip or a sequence.
TEST_F(Clip_Colour, LinearWorkingSpaceRoundTripsClipsAndSequences) {
    struct Case {
        const char* input;
        const char* output;
    };
    for (const Case& c : {Case{"clip.mkv", "out.mkv"}, Case{"clip.mkv", "out_#.png"}, Case{"seq_#.png", "out.mkv"}}) {
        SCOPED_TRACE(std::string(c.input) + " into " + c.output);
        const std::string plain = out(std::string("plain_") + c.output),
                          worked = out(std::string("linear_") + c.output);
        test::Tool_Result result = run(joined({"render", in(c.input), plain, "-q"}, pass_through));
        ASSERT_EQ(result.status, 0) << result.err;
        result = run(joined({"render", in(c.input), worked, "--working-space", linear, "-q"}, pass_through));
        ASSERT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(result.err, "");
        const std::vector<std::vector<int>> before = frames_of(plain);
        ASSERT_EQ(before.size(), static_cast<std::size_t>(frame_count));
        expect_frames_near(
            frames_of(worked), before, [](int v) { return v; }, 1);
    }
    // The clip stays in its own space, with its own tags.
    EXPECT_EQ(test::read_clip(out("linear_out.mkv")).transfer, AVCOL_TRC_IEC61966_2_1);
}

// A clip's output space: by default the input's, tagged so; --output-space converts
// into another (after a working space too) and tags the clip with it.
TEST_F(Clip_Colour, OutputSpaceConvertsTheFramesAndTagsTheClip) {
    struct Case {
        const char* input;
        const char* output;
        std::vector<std::string> options;
        bool into_rec709;
        AVColorTransferCharacteristic transfer;  // of a clip output
        AVColorPrimaries primaries;
    };
    // The input clip is tagged with sRGB's transfer only: its own tags are kept.
    const std::vector<Case> cases = {
        {"clip.mkv", "same.mkv", {}, false, AVCOL_TRC_IEC61966_2_1, AVCOL_PRI_UNSPECIFIED},
        {"seq_#.png", "same_from_seq.mkv", {}, false, AVCOL_TRC_IEC61966_2_1, AVCOL_PRI_BT709},
        {"clip.mkv", "709.mkv", {"--output-space", "Rec.709"}, true, AVCOL_TRC_BT709, AVCOL_PRI_BT709},
        {"seq_#.png", "709_from_seq.mkv", {"--output-space", "Rec.709"}, true, AVCOL_TRC_BT709, AVCOL_PRI_BT709},
        {"clip.mkv", "709_#.png", {"--output-space", "Rec.709"}, true, AVCOL_TRC_UNSPECIFIED, AVCOL_PRI_UNSPECIFIED},
        {"clip.mkv",
         "709_worked.mkv",
         {"--working-space", linear, "--output-space", "Rec.709"},
         true,
         AVCOL_TRC_BT709,
         AVCOL_PRI_BT709},
    };
    const std::vector<std::vector<int>> source = frames_of(in("seq_#.png"));
    ASSERT_EQ(source.size(), static_cast<std::size_t>(frame_count));
    auto into_rec709 = [](int v) {
        return static_cast<int>(std::lround(255 * light_to_rec709(srgb_to_light(v / 255.0))));
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.output);
        const test::Tool_Result result =
            run(joined(joined({"render", in(c.input), out(c.output), "-q"}, c.options), pass_through));
        ASSERT_EQ(result.status, 0) << result.err;
        if (c.into_rec709) expect_frames_near(frames_of(out(c.output)), source, into_rec709, 1);
        else
            expect_frames_near(
                frames_of(out(c.output)), source, [](int v) { return v; }, 0);
        if (c.transfer == AVCOL_TRC_UNSPECIFIED) continue;
        const test::Clip_Contents clip = test::read_clip(out(c.output));
        EXPECT_EQ(clip.transfer, c.transfer);
        EXPECT_EQ(clip.primaries, c.primaries);
    }
}

// Linear light in a clip's integer codes is refused before anything is written.
TEST_F(Clip_Colour, LinearOutputSpaceIntoAClipIsRefused) {
    for (const auto& [input, output] : {std::pair{"clip.mkv", "linear.mkv"}, std::pair{"seq_#.png", "linear.mp4"}}) {
        SCOPED_TRACE(output);
        const test::Tool_Result refused = run({"render", in(input), out(output), "--output-space", linear});
        EXPECT_EQ(refused.status, 2);
        EXPECT_THAT(refused.err, HasSubstr("is a video clip, whose integer codes band in linear light; allowed: "));
        EXPECT_TRUE(std::filesystem::is_empty(outputs.path()));
    }
}

// A space that no video tag names is written, untagged, and said so once.
TEST_F(Clip_Colour, ASpaceWithoutAVideoTagIsWrittenUntaggedWithAWarning) {
    const std::string config = in("gamma.ocio");
    std::ofstream(config) << "ocio_profile_version: 2\n"
                             "roles: {default: lin, scene_linear: lin}\n"
                             "file_rules: [!<Rule> {name: Default, colorspace: lin}]\n"
                             "displays: {Screen: [!<View> {name: Raw, colorspace: lin}]}\n"
                             "colorspaces:\n"
                             "  - !<ColorSpace> {name: lin, encoding: scene-linear}\n"
                             "  - !<ColorSpace> {name: sRGB, encoding: sdr-video, to_scene_reference: "
                             "!<ExponentWithLinearTransform> {gamma: 2.4, offset: 0.055}}\n"
                             "  - !<ColorSpace> {name: Gamma 2.2, encoding: sdr-video, to_scene_reference: "
                             "!<ExponentTransform> {value: 2.2}}\n";
    setenv("OCIO", config.c_str(), 1);
    const test::Tool_Result result =
        run(joined({"render", in("clip.mkv"), out("gamma.mkv"), "--output-space", "Gamma 2.2", "-q"}, pass_through));
    unsetenv("OCIO");
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, "morvane: warning: output \"" + out("gamma.mkv") +
                              "\": colour space \"Gamma 2.2\" has no video tag, so the clip is written in it "
                              "untagged\n");
    const test::Clip_Contents clip = test::read_clip(out("gamma.mkv"));
    EXPECT_EQ(clip.transfer, AVCOL_TRC_UNSPECIFIED);
    EXPECT_EQ(clip.primaries, AVCOL_PRI_UNSPECIFIED);
    const std::vector<std::vector<int>> source = frames_of(in("seq_#.png"));
    expect_frames_near(
        frames_of(out("gamma.mkv")), source,
        [](int v) { return static_cast<int>(std::lround(255 * std::pow(srgb_to_light(v / 255.0), 1 / 2.2))); }, 1);
}

// A mask is converted into the working space as the input is: a mask clip, a still
// mask of one of the frames and a clip mask of a sequence give what the input as its
// own mask gives.
TEST_F(Clip_Colour, MasksFollowTheWorkingSpace) {
    struct Case {
        const char* input;
        const char* mask;
        const char* output;
        const char* self;         // the render with the input as its own mask, or none
        std::vector<int> frames;  // the frames equal to it
    };
    const std::vector<Case> cases = {
        {"clip.mkv", "clip.mkv", "self.mkv", nullptr, {}},
        {"clip.mkv", "mask.mkv", "stepped.mkv", "self.mkv", {0, 1, 2, 3, 4, 5}},
        {"clip.mkv", "seq_2.png", "still.mkv", "self.mkv", {2}},
        {"seq_#.png", "seq_#.png", "seq_self.mkv", nullptr, {}},
        {"seq_#.png", "mask.mkv", "seq_stepped.mkv", "seq_self.mkv", {0, 1, 2, 3, 4, 5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.output);
        const test::Tool_Result result =
            run({"render", in(c.input), out(c.output), "--mask", in(c.mask), "--working-space", linear, "-q"});
        ASSERT_EQ(result.status, 0) << result.err;
        if (!c.self) continue;
        const std::vector<std::vector<int>> self = frames_of(out(c.self)), found = frames_of(out(c.output));
        ASSERT_EQ(found.size(), self.size());
        for (int f : c.frames) EXPECT_TRUE(found[f] == self[f]) << "frame " << f;
    }
    // The mask shapes the render: another frame as the still mask gives another one.
    EXPECT_FALSE(frames_of(out("still.mkv"))[4] == frames_of(out("self.mkv"))[4]);
}

// Images whose ICC profile is sRGB's, under whatever name, make a clip tagged sRGB;
// those of another profile a clip in their space, untagged, with the warning.
TEST_F(Clip_Colour, AnSrgbProfileTagsTheClipAsSrgb) {
    const cmsCIExyY d65 = {0.3127, 0.3290, 1};
    const cmsCIExyYTRIPLE p3 = {{0.680, 0.320, 1}, {0.265, 0.690, 1}, {0.150, 0.060, 1}};
    cmsToneCurve* curve = cmsBuildGamma(nullptr, 2.2);
    cmsToneCurve* curves[3] = {curve, curve, curve};
    struct Case {
        const char* name;
        cmsHPROFILE profile;
        AVColorTransferCharacteristic transfer;
    };
    const Case cases[] = {{"srgb", cmsCreate_sRGBProfile(), AVCOL_TRC_IEC61966_2_1},
                          {"p3", cmsCreateRGBProfile(&d65, &p3, curves), AVCOL_TRC_UNSPECIFIED}};
    cmsFreeToneCurve(curve);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        cmsUInt32Number size = 0;
        cmsSaveProfileToMem(c.profile, nullptr, &size);
        std::string profile(size, '\0');
        cmsSaveProfileToMem(c.profile, profile.data(), &size);
        cmsCloseProfile(c.profile);
        const std::string frames = in(std::string(c.name) + "_#.png");
        for (int f = 0; f < 2; ++f) {
            OIIO::ImageSpec image_format(16, 12, 3, OIIO::TypeDesc::UINT8);
            image_format.attribute("ICCProfile", OIIO::TypeDesc(OIIO::TypeDesc::UINT8, profile.size()), profile.data());
            const std::vector<std::uint8_t> values(16 * 12 * 3, static_cast<std::uint8_t>(40 + 100 * f));
            std::string name = frames;
            name.replace(name.find('#'), 1, std::to_string(f));
            auto image = OIIO::ImageOutput::create(name);
            ASSERT_TRUE(image && image->open(name, image_format) &&
                        image->write_image(OIIO::TypeDesc::UINT8, values.data()) && image->close());
        }
        const std::string clip = out(std::string(c.name) + ".mkv");
        const test::Tool_Result result = run(joined({"render", frames, clip, "-q"}, pass_through));
        ASSERT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(test::read_clip(clip).transfer, c.transfer);
        if (c.transfer == AVCOL_TRC_UNSPECIFIED) EXPECT_THAT(result.err, HasSubstr("has no video tag"));
        else EXPECT_EQ(result.err, "");
    }
}

}  // namespace
}  // namespace qm::tool
