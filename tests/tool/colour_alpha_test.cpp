// The tool's colour, alpha, metadata and orientation rules end to end, through the
// real plug-in, on small files the tests make.

#include "raw_image.h"
#include "test_clips.h"
#include "tests/support/temp_folder.h"
#include "tool_run.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <OpenColorIO/OpenColorIO.h>
#include <OpenImageIO/imagebuf.h>
#include <OpenImageIO/imagebufalgo.h>
#include <OpenImageIO/imageio.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace qm::tool {
namespace {

using qm::test::Temp_Folder;
using test::Raw_Image;
using test::read_raw;
using test::write_image;
using ::testing::HasSubstr;
using ::testing::Not;
namespace OCIO = OCIO_NAMESPACE;

// Settings under which the effect passes its input through: no circles, the
// outside taken from the input.
const std::vector<std::string> pass_through = {"--set", "Maximum Circle Size=0"};
// Settings under which the outside is a fully transparent colour.
const std::vector<std::string> transparent_outside = {"--set", "use for outside=selected color", "--set",
                                                      "outside color (alpha)=0"};

std::vector<std::string> joined(std::vector<std::string> arguments, const std::vector<std::string>& more) {
    arguments.insert(arguments.end(), more.begin(), more.end());
    return arguments;
}

OIIO::ImageSpec header_of(const std::string& path) {
    auto input = OIIO::ImageInput::open(path);
    OIIO::ImageSpec header = input ? input->spec() : OIIO::ImageSpec();
    if (input) input->close();
    OIIO::geterror();
    return header;
}

// A picture with smooth areas, edges and, with four channels, an alpha that runs
// from clear to opaque; values in 0..1.
std::vector<float> picture_values(int width, int height, int channels) {
    std::vector<float> values;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < channels; ++c) {
                double v = 0.5 + 0.5 * std::sin(0.21 * x + 0.13 * y * (c + 1) + c);
                if ((x / 9 + y / 7) % 3 == 0) v = 1 - v;
                if (c == 3) v = std::min(1.0, (x + 2.0 * y) / (width + height));
                values.push_back(static_cast<float>(v));
            }
    return values;
}

// Writes `values` (0..1, or scene values for floats) as `type`; `attributes` go into
// the file's header.
// FNV-1a over a file's size, channels and stored values.
std::uint64_t digest(const Raw_Image& image) {
    std::uint64_t hash = 1469598103934665603ull;
    auto add = [&](const void* data, std::size_t size) {
        for (std::size_t i = 0; i < size; ++i)
            hash = (hash ^ static_cast<const unsigned char*>(data)[i]) * 1099511628211ull;
    };
    const int header[3] = {image.width, image.height, image.channels};
    add(header, sizeof header);
    add(image.values.data(), image.values.size() * sizeof(float));
    return hash;
}

// An ICC profile of Adobe RGB (1998) as Adobe's own is made: gamma 563/256 and
// the primaries' XYZ adapted to D50.
std::string adobe_rgb_profile() {
    std::string icc(128, '\0');
    auto u32 = [](std::string& to, std::size_t at, std::uint32_t value) {
        for (int i = 0; i < 4; ++i) to[at + i] = static_cast<char>(value >> (24 - 8 * i));
    };
    icc.replace(8, 4, std::string("\x02\x10\0\0", 4));
    icc.replace(12, 12, "mntrRGB XYZ ");
    icc.replace(36, 4, "acsp");
    const char* tags[] = {"rXYZ", "gXYZ", "bXYZ", "wtpt", "rTRC", "gTRC", "bTRC"};
    const double xyz[4][3] = {
        {0.60974, 0.31111, 0.01947}, {0.20528, 0.62567, 0.06087}, {0.14919, 0.06322, 0.74457}, {0.9642, 1, 0.82491}};
    icc.resize(132 + 12 * 7);
    u32(icc, 128, 7);
    for (int t = 0; t < 7; ++t) {
        const std::size_t at = icc.size();
        if (t < 4) {
            icc += "XYZ " + std::string(16, '\0');
            for (int k = 0; k < 3; ++k)
                u32(icc, at + 8 + 4 * k, static_cast<std::uint32_t>(std::lround(xyz[t][k] * 65536)));
        } else {
            icc += "curv" + std::string(12, '\0');
            u32(icc, at + 8, 1);
            icc[at + 12] = 2, icc[at + 13] = 51;  // 563 / 256
        }
        icc.replace(132 + 12 * t, 4, tags[t]);
        u32(icc, 132 + 12 * t + 4, static_cast<std::uint32_t>(at));
        u32(icc, 132 + 12 * t + 8, static_cast<std::uint32_t>(icc.size() - at));
    }
    u32(icc, 0, static_cast<std::uint32_t>(icc.size()));
    return icc;
}

OIIO::ParamValue icc_attribute(const std::string& profile) {
    return OIIO::ParamValue("ICCProfile", OIIO::TypeDesc(OIIO::TypeDesc::UINT8, profile.size()), 1, profile.data());
}

class Colour_Alpha : public ::testing::Test {
protected:
    test::Tool_Result run(const std::vector<std::string>& arguments) {
        return test::run_tool(MORVANE_TOOL, arguments, scratch.path().string());
    }
    std::string in(const std::string& name) const { return inputs.file(name); }
    std::string out(const std::string& name) const { return outputs.file(name); }

    qm::test::Temp_Home home;
    Temp_Folder inputs, outputs, scratch;
};

// Renders between display-encoded files, and of opaque floats into floats, keep
// the values the tool wrote before colour management and alpha conventions came
// in: digests of those renders.
TEST_F(Colour_Alpha, DisplayEncodedAndOpaqueFloatRendersKeepTheirValues) {
    struct Case {
        const char* input;
        int channels;
        OIIO::TypeDesc type;
        const char* output;
        std::vector<std::string> options;
        std::uint64_t expected;
    };
    const std::vector<Case> cases = {
        {"rgb.png", 3, OIIO::TypeDesc::UINT8, "out.png", {}, 0x5028acca64c098c8ull},
        {"rgba.png", 4, OIIO::TypeDesc::UINT8, "out.png", {}, 0x8d281d836871ab72ull},
        {"rgba16.png", 4, OIIO::TypeDesc::UINT16, "out.tif", {}, 0x414f6fd5c7332c69ull},
        {"rgb.jpg", 3, OIIO::TypeDesc::UINT8, "out.jpg", {}, 0x1b93a1e0c58be7a6ull},
        {"rgb.tif",
         3,
         OIIO::TypeDesc::UINT8,
         "out.png",
         {"--set", "use for outside=selected color", "--set", "outside color (alpha)=0"},
         0x78dd5fe612eb7b94ull},
        {"rgb16.tif", 3, OIIO::TypeDesc::UINT16, "out16.tif", {}, 0x8b6288bf3c1fbc95ull},
        {"rgb.exr", 3, OIIO::TypeDesc::FLOAT, "out.exr", {}, 0x218c91e1e8f01397ull},
        {"rgba_opaque.exr", 4, OIIO::TypeDesc::FLOAT, "out_opaque.exr", {}, 0x218c91e1e8f01397ull},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        std::vector<float> values = picture_values(45, 30, c.channels);
        if (std::string(c.input) == "rgba_opaque.exr")
            for (std::size_t i = 3; i < values.size(); i += 4) values[i] = 1;
        write_image(in(c.input), 45, 30, c.channels, c.type, values);
        std::vector<std::string> arguments = {"render", in(c.input), out(c.output), "-q"};
        arguments.insert(arguments.end(), c.options.begin(), c.options.end());
        const test::Tool_Result result = run(arguments);
        ASSERT_EQ(result.status, 0) << result.err;
        const std::uint64_t found = digest(read_raw(out(c.output)));
        EXPECT_EQ(found, c.expected) << std::hex << found;
    }
}

// An sRGB PNG into OpenEXR: linear values, as OpenColorIO's own sRGB and Rec.709
// transforms give them, premultiplied; read back, the EXR gives the PNG again.
TEST_F(Colour_Alpha, DisplayEncodedIntoFloatIsLinearAndPremultiplied) {
    const int width = 40, height = 30;
    const std::vector<float> values = picture_values(width, height, 4);
    write_image(in("in.png"), width, height, 4, OIIO::TypeDesc::UINT16, values);
    test::Tool_Result result = run(joined({"render", in("in.png"), out("linear.exr"), "-q"}, pass_through));
    ASSERT_EQ(result.status, 0) << result.err;
    const Raw_Image exr = read_raw(out("linear.exr"));
    ASSERT_EQ(exr.channels, 4);

    // sRGB to CIE XYZ to ACES AP1 to linear Rec.709, all by OpenColorIO's built-in transforms.
    OCIO::GroupTransformRcPtr chain = OCIO::GroupTransform::Create();
    auto step = [&](const char* style, OCIO::TransformDirection direction) {
        OCIO::BuiltinTransformRcPtr builtin = OCIO::BuiltinTransform::Create();
        builtin->setStyle(style);
        builtin->setDirection(direction);
        chain->appendTransform(builtin);
    };
    step("DISPLAY - CIE-XYZ-D65_to_sRGB", OCIO::TRANSFORM_DIR_INVERSE);
    step("UTILITY - ACES-AP1_to_CIE-XYZ-D65_BFD", OCIO::TRANSFORM_DIR_INVERSE);
    step("UTILITY - ACES-AP1_to_LINEAR-REC709_BFD", OCIO::TRANSFORM_DIR_FORWARD);
    OCIO::ConstCPUProcessorRcPtr to_linear = OCIO::Config::CreateRaw()->getProcessor(chain)->getDefaultCPUProcessor();
    int covered_edges = 0;
    for (std::size_t i = 0; i < values.size(); i += 4) {
        float expected[3];
        for (int c = 0; c < 3; ++c) expected[c] = std::round(values[i + c] * 65535) / 65535;
        to_linear->applyRGB(expected);
        const float alpha = std::round(values[i + 3] * 65535) / 65535;
        for (int c = 0; c < 3; ++c) {
            ASSERT_NEAR(exr.values[i + c], expected[c] * alpha, 2e-3) << "pixel " << i / 4 << " channel " << c;
            covered_edges += exr.values[i + c] > exr.values[i + 3] + 1e-3f;  // impossible when premultiplied
        }
    }
    EXPECT_EQ(covered_edges, 0);

    // Back into PNG: straight and display-encoded again.
    result = run(joined({"render", out("linear.exr"), out("back.png"), "-q"}, pass_through));
    ASSERT_EQ(result.status, 0) << result.err;
    const Raw_Image back = read_raw(out("back.png"));
    ASSERT_EQ(back.values.size(), values.size());
    for (std::size_t i = 0; i < values.size(); ++i)
        if (values[i - i % 4 + 3] > 0.05f) {
            ASSERT_NEAR(back.values[i], std::round(values[i] * 65535), 200) << i;
        }
}

// An Adobe RGB (1998) input, by its ICC profile, into OpenEXR: linear Rec.709
// values as Adobe RGB's published matrix to sRGB's primaries gives them.
TEST_F(Colour_Alpha, AnIccProfileNamesTheInputsSpace) {
    const std::vector<float> values = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0.5f, 0.5f, 0.5f, 1, 1, 1};
    OIIO::ParamValueList attributes;
    attributes.push_back(icc_attribute(adobe_rgb_profile()));
    write_image(in("adobe.tif"), 5, 1, 3, OIIO::TypeDesc::UINT16, values, attributes);
    const test::Tool_Result result = run(joined({"render", in("adobe.tif"), out("adobe.exr"), "-q"}, pass_through));
    ASSERT_EQ(result.status, 0) << result.err;
    const Raw_Image exr = read_raw(out("adobe.exr"));
    ASSERT_EQ(exr.values.size(), 20u);
    const double to_rec709[3][3] = {{1.39835574, -0.39835574, 0}, {0, 1, 0}, {0, -0.04292989, 1.04292989}};
    for (int p = 0; p < 5; ++p)
        for (int row = 0; row < 3; ++row) {
            double expected = 0;
            for (int k = 0; k < 3; ++k) expected += to_rec709[row][k] * std::pow(values[p * 3 + k], 563.0 / 256);
            EXPECT_NEAR(exr.values[p * 4 + row], expected, 3e-3) << "pixel " << p << " channel " << row;
        }
}

// Premultiplied floats (OpenEXR, a TIFF with associated alpha) read straight and
// written premultiplied again give back what the file held, within the precision
// of its type; half stays half.
TEST_F(Colour_Alpha, PremultipliedAlphaRoundTripsAndKeepsItsType) {
    struct Case {
        const char* input;
        OIIO::TypeDesc type;
        float tolerance;
    };
    const Case cases[] = {{"premultiplied.exr", OIIO::TypeDesc::FLOAT, 1e-6f},
                          {"premultiplied_half.exr", OIIO::TypeDesc::HALF, 1e-3f},
                          {"associated.tif", OIIO::TypeDesc::FLOAT, 1e-6f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        std::vector<float> values = picture_values(24, 16, 4);
        for (std::size_t i = 0; i < values.size(); i += 4)
            for (int k = 0; k < 3; ++k) values[i + k] *= 2 * values[i + 3];  // premultiplied, brighter than white
        OIIO::ParamValueList associated;
        associated.emplace_back("oiio:UnassociatedAlpha", 0);
        write_image(in(c.input), 24, 16, 4, c.type, values, associated);
        const test::Tool_Result result = run(joined({"render", in(c.input), out("again.exr"), "-q"}, pass_through));
        ASSERT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(header_of(out("again.exr")).format, c.type);
        const Raw_Image again = read_raw(out("again.exr"));
        const Raw_Image stored = read_raw(in(c.input));
        ASSERT_EQ(again.values.size(), stored.values.size());
        for (std::size_t i = 0; i < stored.values.size(); ++i)
            ASSERT_NEAR(again.values[i], stored.values[i], c.tolerance * std::max(1.f, std::abs(stored.values[i])))
                << i;
    }
}

// The ICC profile, EXIF, IPTC and the resolution of an input reach its output;
// the orientation that was turned and the input's size do not.
TEST_F(Colour_Alpha, MetadataGoesIntoTheOutput) {
    const std::string profile = adobe_rgb_profile();
    OIIO::ParamValueList attributes;
    attributes.push_back(icc_attribute(profile));
    attributes.emplace_back("XResolution", 300.f);
    attributes.emplace_back("YResolution", 300.f);
    attributes.emplace_back("ResolutionUnit", "in");
    attributes.emplace_back("Exif:DateTimeOriginal", "2024:05:01 10:20:30");
    attributes.emplace_back("IPTC:Caption", "a sky over the bay");
    attributes.emplace_back("Orientation", 6);
    write_image(in("photo.jpg"), 20, 10, 3, OIIO::TypeDesc::UINT8, picture_values(20, 10, 3), attributes);
    const test::Tool_Result result = run({"render", in("photo.jpg"), out("photo.tif"), "--depth", "16", "-q"});
    ASSERT_EQ(result.status, 0) << result.err;
    const OIIO::ImageSpec kept = header_of(out("photo.tif"));
    const OIIO::ParamValue* icc = kept.find_attribute("ICCProfile");
    ASSERT_TRUE(icc);
    EXPECT_EQ(std::string(static_cast<const char*>(icc->data()), icc->type().size()), profile);
    EXPECT_EQ(kept.get_float_attribute("XResolution"), 300.f);
    EXPECT_EQ(kept.get_string_attribute("ResolutionUnit"), "in");
    EXPECT_EQ(kept.get_string_attribute("Exif:DateTimeOriginal"), "2024:05:01 10:20:30");
    EXPECT_EQ(kept.get_string_attribute("ImageDescription"), "a sky over the bay");
    EXPECT_EQ(kept.get_int_attribute("Orientation", 1), 1);
    EXPECT_EQ(kept.format, OIIO::TypeDesc::UINT16);
    EXPECT_EQ(kept.width, 10);  // turned upright

    // A profile that is no ICC profile is refused before anything is written.
    OIIO::ParamValueList broken;
    const std::string junk = "not a profile";
    broken.emplace_back("ICCProfile", OIIO::TypeDesc(OIIO::TypeDesc::UINT8, junk.size()), 1, junk.data());
    write_image(in("broken.jpg"), 8, 6, 3, OIIO::TypeDesc::UINT8, picture_values(8, 6, 3), broken);
    const test::Tool_Result refused = run({"render", in("broken.jpg"), out("broken.tif"), "-q"});
    EXPECT_EQ(refused.status, 2);
    EXPECT_THAT(refused.err, HasSubstr("broken.jpg\": its ICC profile is broken: LittleCMS cannot open it ("));
    EXPECT_THAT(refused.err, HasSubstr("Got 13 bytes"));  // LittleCMS's own words
    EXPECT_FALSE(std::filesystem::exists(out("broken.tif")));
}

// Inputs with an orientation come out upright, as OpenImageIO turns them, masks
// too; --no-auto-orient keeps the stored order; a tag outside 1 to 8 is ignored
// with a warning.
TEST_F(Colour_Alpha, OrientationIsTurnedUpright) {
    struct Case {
        int orientation;
        std::vector<std::string> options;
        bool turned;
        bool warned;
    };
    const std::vector<Case> cases = {
        {6, {}, true, false}, {8, {}, true, false}, {6, {"--no-auto-orient"}, false, false}, {9, {}, false, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.orientation);
        // Names of their own: OpenImageIO's cache keeps what it read under a name.
        const std::string phone = in("phone" + std::to_string(&c - cases.data()) + ".jpg");
        const std::string upright = out("upright" + std::to_string(&c - cases.data()) + ".png");
        OIIO::ParamValueList attributes;
        attributes.emplace_back("Orientation", c.orientation);
        write_image(phone, 9, 5, 3, OIIO::TypeDesc::UINT8, picture_values(9, 5, 3), attributes);
        test::Tool_Result result =
            run(joined(joined({"render", phone, upright, "-q", "--mask", phone}, pass_through), c.options));
        ASSERT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(result.err.find("orientation") != std::string::npos, c.warned) << result.err;
        OIIO::ImageBuf stored(phone);
        const OIIO::ImageBuf expected = c.turned ? OIIO::ImageBufAlgo::reorient(stored) : stored;
        const OIIO::ImageBuf written(upright);
        ASSERT_EQ(written.spec().width, expected.spec().width);
        const OIIO::ROI colour(0, expected.spec().width, 0, expected.spec().height, 0, 1, 0, 3);
        EXPECT_EQ(OIIO::ImageBufAlgo::compare(written, expected, 0, 0, colour).nfail, 0u);
        EXPECT_EQ(header_of(upright).get_int_attribute("Orientation", 1), 1);
    }
}

// Where the render is not opaque, .mov and .webm outputs take their codecs'
// alpha; JPEG and H.264 drop it with one warning that says how to keep it.
TEST_F(Colour_Alpha, TransparencyIsKeptOrItsLossTold) {
    test::make_clip({in("clip.mkv")});
    struct Case {
        std::string input, output;
        bool kept;  // the output holds alpha
    };
    write_image(in("rgba.png"), 16, 12, 4, OIIO::TypeDesc::UINT8, picture_values(16, 12, 4));
    const std::vector<Case> cases = {{"clip.mkv", "overlay.mov", true},
                                     {"clip.mkv", "overlay.webm", true},
                                     {"clip.mkv", "overlay.mp4", false},
                                     {"rgba.png", "flat.jpg", false},
                                     {"clip.mkv", "frame_##.jpg", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.output);
        const test::Tool_Result result = run(joined({"render", in(c.input), out(c.output), "-q"}, transparent_outside));
        ASSERT_EQ(result.status, 0) << result.err;
        if (c.kept) {
            EXPECT_THAT(result.err, Not(HasSubstr("alpha")));
            const test::Clip_Contents clip = test::read_clip(out(c.output));
            ASSERT_FALSE(clip.frames.empty());
            EXPECT_EQ(clip.frames[0][3], 0) << "the outside's alpha";
            if (c.output == "overlay.mov") {
                EXPECT_EQ(clip.profile, "4444");
            }
        } else {
            EXPECT_THAT(result.err, HasSubstr("holds no alpha, so the render's transparency is dropped; to keep it"));
        }
    }
    // An opaque render into JPEG loses nothing.
    write_image(in("rgb.png"), 16, 12, 3, OIIO::TypeDesc::UINT8, picture_values(16, 12, 3));
    const test::Tool_Result opaque = run({"render", in("rgb.png"), out("opaque.jpg"), "-q"});
    ASSERT_EQ(opaque.status, 0) << opaque.err;
    EXPECT_EQ(opaque.err, "");
}

// The number of times an animated GIF, WebP or PNG says it plays (0: for ever),
// from the one field each keeps it in; -1 when it has none.
long plays_of(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    auto byte = [&](std::size_t at) { return static_cast<unsigned char>(bytes.at(at)); };
    if (const std::size_t at = bytes.find("NETSCAPE2.0"); at != std::string::npos)
        return byte(at + 13) | byte(at + 14) << 8;
    if (const std::size_t at = bytes.find("ANIM"); bytes.rfind("RIFF", 0) == 0 && at != std::string::npos)
        return byte(at + 12) | byte(at + 13) << 8;
    if (const std::size_t at = bytes.find("acTL"); at != std::string::npos)
        return long{byte(at + 8)} << 24 | byte(at + 9) << 16 | byte(at + 10) << 8 | byte(at + 11);
    return -1;
}

// Previews from a clip with audio: formats without audio leave it out with a
// note, and loop as animations do; --no-audio leaves it out anywhere.
TEST_F(Colour_Alpha, PreviewsLeaveOutAudioTheyCannotHold) {
    test::make_clip({in("talk.mkv"), "ffv1", AV_PIX_FMT_BGR0, {25, 1}, 32, 24, 6, true, true});
    for (const char* preview : {"preview.gif", "preview.webp", "preview.apng"}) {
        SCOPED_TRACE(preview);
        const test::Tool_Result result = run({"render", in("talk.mkv"), out(preview), "-q"});
        ASSERT_EQ(result.status, 0) << result.err;
        EXPECT_THAT(result.err, HasSubstr("note: output"));
        EXPECT_THAT(result.err, HasSubstr("holds no audio, so the audio of input"));
        EXPECT_EQ(plays_of(out(preview)), 0);
    }
    const test::Tool_Result silent = run({"render", in("talk.mkv"), out("silent.mkv"), "--no-audio", "-q"});
    ASSERT_EQ(silent.status, 0) << silent.err;
    EXPECT_TRUE(test::read_clip(out("silent.mkv")).audio.empty());
    EXPECT_EQ(silent.err, "");
}

// An animated GIF or WebP is a clip: every frame is rendered, at its rate.
TEST_F(Colour_Alpha, AnimatedInputsGiveEveryFrame) {
    auto gif = OIIO::ImageOutput::create(in("moving.gif"));
    ASSERT_TRUE(gif && gif->supports("multiimage"));
    std::vector<OIIO::ImageSpec> frames(4, OIIO::ImageSpec(16, 12, 3, OIIO::TypeDesc::UINT8));
    for (OIIO::ImageSpec& frame : frames)
        frame.attribute("FramesPerSecond", OIIO::TypeRational, std::vector<int>{10, 1}.data());
    ASSERT_TRUE(gif->open(in("moving.gif"), static_cast<int>(frames.size()), frames.data()));
    for (std::size_t i = 0; i < frames.size(); ++i) {
        std::vector<float> values = picture_values(16 + static_cast<int>(i), 12, 3);
        values.resize(16 * 12 * 3);
        if (i > 0) {
            ASSERT_TRUE(gif->open(in("moving.gif"), frames[i], OIIO::ImageOutput::AppendSubimage));
        }
        ASSERT_TRUE(gif->write_image(OIIO::TypeDesc::FLOAT, values.data()));
    }
    ASSERT_TRUE(gif->close());
    // The tool's own animated WebP and PNG of a six-frame clip at 25 fps.
    test::make_clip({in("clip.mkv")});
    ASSERT_EQ(run({"render", in("clip.mkv"), in("moving.webp"), "-q"}).status, 0);
    ASSERT_EQ(run({"render", in("clip.mkv"), in("moving.apng"), "-q"}).status, 0);

    struct Case {
        const char* input;
        std::size_t frames;
        double rate;
    };
    for (const Case& c : {Case{"moving.gif", 4, 10}, Case{"moving.webp", 6, 25}, Case{"moving.apng", 6, 25}}) {
        SCOPED_TRACE(c.input);
        const test::Tool_Result result = run({"render", in(c.input), out("moving.mkv"), "-q"});
        ASSERT_EQ(result.status, 0) << result.err;
        const test::Clip_Contents clip = test::read_clip(out("moving.mkv"));
        EXPECT_EQ(clip.frames.size(), c.frames);
        EXPECT_EQ(av_q2d(clip.rate), c.rate);
    }
}

// Colour spaces by name: the list, and an unknown name refused with the names that exist.
TEST_F(Colour_Alpha, ColourSpacesAreNamed) {
    const test::Tool_Result listing = run({"colorspaces"});
    ASSERT_EQ(listing.status, 0) << listing.err;
    for (const char* name : {"sRGB", "Linear Rec.709 (sRGB)", "Rec.709", "Linear Rec.2020", "ACEScg"})
        EXPECT_THAT(listing.out, HasSubstr(std::string(name) + "\n"));
    write_image(in("rgb.png"), 8, 6, 3, OIIO::TypeDesc::UINT8, picture_values(8, 6, 3));
    const test::Tool_Result unknown = run({"render", in("rgb.png"), out("x.png"), "--working-space", "Lab"});
    EXPECT_EQ(unknown.status, 2);
    EXPECT_THAT(unknown.err, HasSubstr("--working-space \"Lab\": no such colour space"));
    EXPECT_THAT(unknown.err, HasSubstr("\"ACEScg\""));

    // A clip's integer codes cannot hold a linear output space.
    const test::Tool_Result refused = run({"render", in("rgb.png"), out("x.mkv"), "--output-space", "ACEScg"});
    EXPECT_EQ(refused.status, 2);
    EXPECT_THAT(refused.err, HasSubstr("is a video clip, whose integer codes band in linear light"));

    // A config that $OCIO names but cannot be read is refused, naming it.
    const std::string config = in("broken.ocio");
    std::ofstream(config) << "ocio_profile_version: 2\ncolorspaces: [\n";
    setenv("OCIO", config.c_str(), 1);
    const test::Tool_Result broken = run({"render", in("rgb.png"), out("y.png"), "-q"});
    unsetenv("OCIO");
    EXPECT_EQ(broken.status, 2);
    EXPECT_THAT(broken.err, HasSubstr("broken.ocio\" (from $OCIO): cannot be used"));

    // A linear working space converts in and out again: the same picture within rounding.
    const test::Tool_Result linear =
        run(joined({"render", in("rgb.png"), out("linear.png"), "--working-space", "ACEScg", "--depth", "32", "-q"},
                   pass_through));
    ASSERT_EQ(linear.status, 0) << linear.err;
    const Raw_Image before = read_raw(in("rgb.png")), after = read_raw(out("linear.png"));
    ASSERT_EQ(after.values.size(), before.values.size() / 3 * 4);
    for (std::size_t p = 0; p < before.values.size() / 3; ++p)
        for (int c = 0; c < 3; ++c) ASSERT_NEAR(after.values[p * 4 + c] / 257, before.values[p * 3 + c], 1) << p;
}

}  // namespace
}  // namespace qm::tool
