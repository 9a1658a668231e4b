// Inputs whose ICC profile names their colour, through the real tool: every value
// as LittleCMS itself converts it. Profiles and files are made here.

#include "raw_image.h"
#include "tests/support/temp_folder.h"
#include "tool_run.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <lcms2.h>
#include <OpenImageIO/imageio.h>
#include <webp/mux.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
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
using ::testing::HasSubstr;

// Settings under which the effect passes its input through.
const std::vector<std::string> pass_through = {"--set", "Maximum Circle Size=0"};

std::string saved(cmsHPROFILE profile) {
    cmsUInt32Number size = 0;
    cmsSaveProfileToMem(profile, nullptr, &size);
    std::string bytes(size, '\0');
    cmsSaveProfileToMem(profile, bytes.data(), &size);
    cmsCloseProfile(profile);
    return bytes;
}

void describe(cmsHPROFILE profile, const char* description) {
    cmsMLU* text = cmsMLUalloc(nullptr, 1);
    cmsMLUsetASCII(text, "en", "US", description);
    cmsWriteTag(profile, cmsSigProfileDescriptionTag, text);
    cmsMLUfree(text);
}

// Display P3's primaries and white with sRGB's curve: a matrix/TRC profile.
std::string matrix_profile() {
    const cmsCIExyY d65 = {0.3127, 0.3290, 1};
    const cmsCIExyYTRIPLE p3 = {{0.680, 0.320, 1}, {0.265, 0.690, 1}, {0.150, 0.060, 1}};
    const double srgb_curve[5] = {2.4, 1 / 1.055, 0.055 / 1.055, 1 / 12.92, 0.04045};
    cmsToneCurve* curve = cmsBuildParametricToneCurve(nullptr, 4, srgb_curve);
    cmsToneCurve* curves[3] = {curve, curve, curve};
    cmsHPROFILE profile = cmsCreateRGBProfile(&d65, &p3, curves);
    cmsFreeToneCurve(curve);
    describe(profile, "Test P3");
    return saved(profile);
}

// A table-based RGB profile: tone curves of gamma 2.2 and a 17-point cube into
// CIE XYZ that mixes the channels unevenly, as a camera's or printer's does.
int sample_xyz(const cmsUInt16Number in[], cmsUInt16Number out[], void*) {
    const double r = in[0] / 65535.0, g = in[1] / 65535.0, b = in[2] / 65535.0;
    const double x = 0.45 * r + 0.35 * g + 0.15 * b + 0.05 * r * g;
    const double y = 0.25 * r + 0.65 * g + 0.08 * b + 0.02 * g * b;
    const double z = 0.02 * r + 0.12 * g + 0.68 * b;
    // ICC's 16-bit encoding of XYZ: 1 is 0x8000.
    out[0] = static_cast<cmsUInt16Number>(std::lround(x * 0x8000));
    out[1] = static_cast<cmsUInt16Number>(std::lround(y * 0x8000));
    out[2] = static_cast<cmsUInt16Number>(std::lround(z * 0x8000));
    return 1;
}

std::string table_profile() {
    cmsHPROFILE profile = cmsCreateProfilePlaceholder(nullptr);
    cmsSetProfileVersion(profile, 4.3);
    cmsSetDeviceClass(profile, cmsSigInputClass);
    cmsSetColorSpace(profile, cmsSigRgbData);
    cmsSetPCS(profile, cmsSigXYZData);
    cmsPipeline* table = cmsPipelineAlloc(nullptr, 3, 3);
    cmsToneCurve* curve = cmsBuildGamma(nullptr, 2.2);
    cmsToneCurve* curves[3] = {curve, curve, curve};
    cmsPipelineInsertStage(table, cmsAT_END, cmsStageAllocToneCurves(nullptr, 3, curves));
    cmsStage* cube = cmsStageAllocCLut16bit(nullptr, 17, 3, 3, nullptr);
    cmsStageSampleCLut16bit(cube, sample_xyz, nullptr, 0);
    cmsPipelineInsertStage(table, cmsAT_END, cube);
    cmsPipelineInsertStage(table, cmsAT_END, cmsStageAllocToneCurves(nullptr, 3, nullptr));  // after the cube
    cmsWriteTag(profile, cmsSigAToB0Tag, table);
    cmsWriteTag(profile, cmsSigMediaWhitePointTag, cmsD50_XYZ());
    describe(profile, "Test table");
    cmsPipelineFree(table);
    cmsFreeToneCurve(curve);
    return saved(profile);
}

// A CMYK profile: a 9-point cube of four inks into CIE XYZ, each ink taking
// away its share of the paper's light, black of all three.
int sample_inks(const cmsUInt16Number in[], cmsUInt16Number out[], void*) {
    double left[3] = {1, 1, 1};  // red, green and blue light the inks leave
    const double absorbs[4][3] = {{0.9, 0.2, 0.05}, {0.15, 0.85, 0.1}, {0.02, 0.1, 0.9}, {0.92, 0.92, 0.92}};
    for (int ink = 0; ink < 4; ++ink)
        for (int c = 0; c < 3; ++c) left[c] *= 1 - absorbs[ink][c] * in[ink] / 65535.0;
    const double to_xyz[3][3] = {{0.4361, 0.3851, 0.1431}, {0.2225, 0.7169, 0.0606}, {0.0139, 0.0971, 0.7141}};
    for (int row = 0; row < 3; ++row) {
        const double v = to_xyz[row][0] * left[0] + to_xyz[row][1] * left[1] + to_xyz[row][2] * left[2];
        out[row] = static_cast<cmsUInt16Number>(std::lround(0.9 * v * 0x8000));  // paper reflects 90%
    }
    return 1;
}

std::string cmyk_profile() {
    cmsHPROFILE profile = cmsCreateProfilePlaceholder(nullptr);
    cmsSetProfileVersion(profile, 4.3);
    cmsSetDeviceClass(profile, cmsSigOutputClass);
    cmsSetColorSpace(profile, cmsSigCmykData);
    cmsSetPCS(profile, cmsSigXYZData);
    cmsPipeline* table = cmsPipelineAlloc(nullptr, 4, 3);
    cmsPipelineInsertStage(table, cmsAT_END, cmsStageAllocToneCurves(nullptr, 4, nullptr));
    cmsStage* cube = cmsStageAllocCLut16bit(nullptr, 9, 4, 3, nullptr);
    cmsStageSampleCLut16bit(cube, sample_inks, nullptr, 0);
    cmsPipelineInsertStage(table, cmsAT_END, cube);
    cmsPipelineInsertStage(table, cmsAT_END, cmsStageAllocToneCurves(nullptr, 3, nullptr));
    cmsWriteTag(profile, cmsSigAToB0Tag, table);
    cmsWriteTag(profile, cmsSigMediaWhitePointTag, cmsD50_XYZ());
    describe(profile, "Test CMYK");
    cmsPipelineFree(table);
    return saved(profile);
}

std::string grey_profile() {
    cmsToneCurve* curve = cmsBuildGamma(nullptr, 1.8);
    cmsHPROFILE profile = cmsCreateGrayProfile(cmsD50_xyY(), curve);
    cmsFreeToneCurve(curve);
    describe(profile, "Test grey");
    return saved(profile);
}

// What LittleCMS makes of encoded `values` (0..1, three or one a pixel) by
// `profile`: linear Rec.709 RGB, relative colorimetric.
std::vector<float> lcms_linear_rec709(const std::string& profile, const std::vector<float>& values, bool grey) {
    const cmsCIExyY d65 = {0.3127, 0.3290, 1};
    const cmsCIExyYTRIPLE rec709 = {{0.64, 0.33, 1}, {0.30, 0.60, 1}, {0.15, 0.06, 1}};
    cmsToneCurve* linear = cmsBuildGamma(nullptr, 1);
    cmsToneCurve* curves[3] = {linear, linear, linear};
    cmsHPROFILE to = cmsCreateRGBProfile(&d65, &rec709, curves);
    cmsHPROFILE from = cmsOpenProfileFromMem(profile.data(), static_cast<cmsUInt32Number>(profile.size()));
    cmsHTRANSFORM transform = cmsCreateTransform(from, grey ? TYPE_GRAY_FLT : TYPE_RGB_FLT, to, TYPE_RGB_FLT,
                                                 INTENT_RELATIVE_COLORIMETRIC, 0);
    const std::size_t pixels = values.size() / (grey ? 1 : 3);
    std::vector<float> converted(pixels * 3);
    if (transform) cmsDoTransform(transform, values.data(), converted.data(), static_cast<cmsUInt32Number>(pixels));
    cmsDeleteTransform(transform);
    cmsCloseProfile(from);
    cmsCloseProfile(to);
    cmsFreeToneCurve(linear);
    return converted;
}

// Colours across the cube, saturated ones and greys among them.
std::vector<float> picture_values(int pixels, int channels) {
    std::vector<float> values;
    for (int p = 0; p < pixels; ++p)
        for (int c = 0; c < channels; ++c)
            values.push_back(static_cast<float>(0.5 + 0.5 * std::sin(0.7 * p * (c + 1) + 2.1 * c)));
    return values;
}

// A one-row image of `values` carrying the ICC profile `profile` (none when empty).
void write_profiled(const std::string& path, int width, int channels, OIIO::TypeDesc type,
                    const std::vector<float>& values, const std::string& profile) {
    OIIO::ParamValueList attributes;
    if (!profile.empty())
        attributes.emplace_back("ICCProfile", OIIO::TypeDesc(OIIO::TypeDesc::UINT8, profile.size()), 1, profile.data());
    test::write_image(path, width, 1, channels, type, values, attributes);
}

std::string file_bytes(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// The ICCP chunk of the WebP file at `path`, or nothing.
std::string webp_profile(const std::string& path) {
    const std::string bytes = file_bytes(path);
    const WebPData data = {reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()};
    WebPMux* mux = WebPMuxCreate(&data, 0);
    WebPData chunk = {nullptr, 0};
    std::string profile;
    if (mux && WebPMuxGetChunk(mux, "ICCP", &chunk) == WEBP_MUX_OK)
        profile.assign(reinterpret_cast<const char*>(chunk.bytes), chunk.size);
    WebPMuxDelete(mux);
    return profile;
}

// Adds `profile` as the ICCP chunk of the WebP file at `path`, which OpenImageIO
// wrote without one.
void add_webp_profile(const std::string& path, const std::string& profile) {
    const std::string bytes = file_bytes(path);
    const WebPData data = {reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()};
    const WebPData icc = {reinterpret_cast<const uint8_t*>(profile.data()), profile.size()};
    WebPMux* mux = WebPMuxCreate(&data, 0);
    WebPData assembled = {nullptr, 0};
    ASSERT_TRUE(mux && WebPMuxSetChunk(mux, "ICCP", &icc, 1) == WEBP_MUX_OK &&
                WebPMuxAssemble(mux, &assembled) == WEBP_MUX_OK);
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(assembled.bytes), assembled.size);
    WebPDataClear(&assembled);
    WebPMuxDelete(mux);
}

class Icc_Profiles : public ::testing::Test {
protected:
    test::Tool_Result run(std::vector<std::string> arguments) {
        arguments.insert(arguments.end(), pass_through.begin(), pass_through.end());
        return test::run_tool(MORVANE_TOOL, arguments, scratch.path().string());
    }
    std::string in(const std::string& name) const { return inputs.file(name); }
    std::string out(const std::string& name) const { return outputs.file(name); }

    qm::test::Temp_Home home;
    Temp_Folder inputs, outputs, scratch;
};

// Display-encoded inputs whose profiles are of each kind LittleCMS reads, into
// OpenEXR: linear Rec.709 as LittleCMS converts what the file stores.
TEST_F(Icc_Profiles, InputsBecomeLinearAsLittleCmsConvertsThem) {
    struct Case {
        const char* input;
        std::string profile;
        int channels;
        OIIO::TypeDesc type;
    };
    const std::string table = table_profile(), matrix = matrix_profile(), grey = grey_profile();
    const Case cases[] = {
        {"table.png", table, 3, OIIO::TypeDesc::UINT16},  {"table.jpg", table, 3, OIIO::TypeDesc::UINT8},
        {"table.tif", table, 3, OIIO::TypeDesc::UINT8},   {"matrix.png", matrix, 3, OIIO::TypeDesc::UINT16},
        {"matrix.jpg", matrix, 3, OIIO::TypeDesc::UINT8}, {"grey.png", grey, 1, OIIO::TypeDesc::UINT16},
        {"grey.tif", grey, 1, OIIO::TypeDesc::UINT8},
    };
    // What sampling the tone curves and a table's cube leaves.
    const float tolerance = 2e-4f;
    const int width = 200;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        write_profiled(in(c.input), width, c.channels, c.type, picture_values(width, c.channels), c.profile);
        const test::Tool_Result result = run({"render", in(c.input), out("linear.exr"), "--depth", "32", "-q"});
        ASSERT_EQ(result.status, 0) << result.err;
        const Raw_Image stored = read_raw(in(c.input)), exr = read_raw(out("linear.exr"));
        ASSERT_EQ(exr.values.size(), std::size_t{width} * 4);
        std::vector<float> encoded = stored.values;
        for (float& value : encoded) value /= c.type == OIIO::TypeDesc::UINT8 ? 255 : 65535;
        const std::vector<float> expected = lcms_linear_rec709(c.profile, encoded, c.channels == 1);
        for (int p = 0; p < width; ++p)
            for (int k = 0; k < 3; ++k)
                ASSERT_NEAR(exr.values[p * 4 + k], expected[p * 3 + k], tolerance) << "pixel " << p << " channel " << k;
    }
}

// A WebP still's profile, which OpenImageIO's WebP reader and writer leave out,
// names its colour and is carried into a WebP output byte for byte.
TEST_F(Icc_Profiles, WebpStillsCarryTheirProfile) {
    const std::string profile = matrix_profile();
    const int width = 200;
    const std::vector<float> values = picture_values(width, 3);
    write_profiled(in("matrix.webp"), width, 3, OIIO::TypeDesc::UINT8, values, "");
    add_webp_profile(in("matrix.webp"), profile);
    ASSERT_EQ(webp_profile(in("matrix.webp")), profile);
    const test::Tool_Result result = run({"render", in("matrix.webp"), out("linear.exr"), "--depth", "32", "-q"});
    ASSERT_EQ(result.status, 0) << result.err;
    const Raw_Image stored = read_raw(in("matrix.webp")), exr = read_raw(out("linear.exr"));
    ASSERT_EQ(exr.values.size(), std::size_t{width} * 4);
    std::vector<float> encoded(std::size_t{width} * 3);
    for (int p = 0; p < width; ++p)
        for (int k = 0; k < 3; ++k) encoded[p * 3 + k] = stored.values[p * stored.channels + k] / 255;
    const std::vector<float> expected = lcms_linear_rec709(profile, encoded, false);
    for (int p = 0; p < width; ++p)
        for (int k = 0; k < 3; ++k)
            ASSERT_NEAR(exr.values[p * 4 + k], expected[p * 3 + k], 2e-4f) << "pixel " << p << " channel " << k;

    for (const char* input : {"matrix.png", "matrix.jpg"}) {
        SCOPED_TRACE(input);
        write_profiled(in(input), width, 3, OIIO::TypeDesc::UINT8, values, profile);
        const test::Tool_Result written = run({"render", in(input), out("kept.webp"), "-q"});
        ASSERT_EQ(written.status, 0) << written.err;
        EXPECT_EQ(webp_profile(out("kept.webp")), profile);
        EXPECT_EQ(read_raw(out("kept.webp")).width, width);
    }

    // Its EXIF goes through a WebP file too, read back from it into the next output.
    OIIO::ImageSpec tagged(width, 1, 3, OIIO::TypeDesc::UINT8);
    tagged.attribute("Artist", "Someone");
    tagged.attribute("Exif:LensModel", "Test lens");
    auto jpeg = OIIO::ImageOutput::create(in("tagged.jpg"));
    ASSERT_TRUE(jpeg->open(in("tagged.jpg"), tagged) && jpeg->write_image(OIIO::TypeDesc::FLOAT, values.data()) &&
                jpeg->close());
    ASSERT_EQ(run({"render", in("tagged.jpg"), out("tagged.webp"), "-q"}).status, 0);
    ASSERT_EQ(run({"render", out("tagged.webp"), out("back.jpg"), "-q"}).status, 0);
    auto back = OIIO::ImageInput::open(out("back.jpg"));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->spec().get_string_attribute("Artist"), "Someone");
    EXPECT_EQ(back->spec().get_string_attribute("Exif:LensModel"), "Test lens");
}

// A linear working space converts a table-based input in and back out through
// the table's inverse: the integer output (16-bit PNG, as deep as it goes) holds
// the input's values again, and its profile.
TEST_F(Icc_Profiles, TableBasedSpacesInvert) {
    const std::string profile = table_profile();
    // Above the deepest shadows, which the profile's 16-bit cube of XYZ does not
    // tell apart (nor, then, any inverse).
    std::vector<float> values = picture_values(200, 3);
    for (float& value : values) value = 0.05f + 0.95f * value;
    write_profiled(in("table.png"), 200, 3, OIIO::TypeDesc::UINT8, values, profile);
    const test::Tool_Result result = run({"render", in("table.png"), out("back.png"), "--working-space",
                                          "Linear Rec.709 (sRGB)", "--depth", "32", "-q"});
    ASSERT_EQ(result.status, 0) << result.err;
    const Raw_Image before = read_raw(in("table.png")), after = read_raw(out("back.png"));
    ASSERT_EQ(after.values.size(), before.values.size() / 3 * 4);
    for (std::size_t p = 0; p < before.values.size() / 3; ++p)
        for (int c = 0; c < 3; ++c) ASSERT_NEAR(after.values[p * 4 + c] / 257, before.values[p * 3 + c], 0.5) << p;
    auto back = OIIO::ImageInput::open(out("back.png"));
    ASSERT_TRUE(back);
    const OIIO::ParamValue* kept = back->spec().find_attribute("ICCProfile");
    ASSERT_TRUE(kept);
    EXPECT_EQ(std::string(static_cast<const char*>(kept->data()), kept->type().size()), profile);
}

// An output's profile describes its RGB pixels: a grey input's RGB render carries
// an RGB profile of the grey one's curve, which reads as the grey one did.
TEST_F(Icc_Profiles, OutputsCarryAProfileOfTheirPixels) {
    write_profiled(in("grey.png"), 64, 1, OIIO::TypeDesc::UINT8, picture_values(64, 1), grey_profile());
    for (const char* output : {"rgb.png", "rgb.tif", "rgb.jpg"}) {
        SCOPED_TRACE(output);
        const test::Tool_Result result = run({"render", in("grey.png"), out(output), "-q"});
        ASSERT_EQ(result.status, 0) << result.err;
        auto written = OIIO::ImageInput::open(out(output));
        ASSERT_TRUE(written);
        const OIIO::ParamValue* kept = written->spec().find_attribute("ICCProfile");
        ASSERT_TRUE(kept);
        cmsHPROFILE profile = cmsOpenProfileFromMem(kept->data(), static_cast<cmsUInt32Number>(kept->type().size()));
        ASSERT_TRUE(profile);
        EXPECT_EQ(cmsGetColorSpace(profile), cmsSigRgbData);
        cmsCloseProfile(profile);
    }
    ASSERT_EQ(run({"render", in("grey.png"), out("grey.exr"), "--depth", "32", "-q"}).status, 0);
    ASSERT_EQ(run({"render", out("rgb.png"), out("rgb.exr"), "--depth", "32", "-q"}).status, 0);
    const Raw_Image grey = read_raw(out("grey.exr")), rgb = read_raw(out("rgb.exr"));
    ASSERT_EQ(rgb.values.size(), grey.values.size());
    for (std::size_t i = 0; i < grey.values.size(); ++i) ASSERT_NEAR(rgb.values[i], grey.values[i], 1e-4) << i;
}

// CMYK TIFFs with a CMYK profile render as LittleCMS converts their inks into
// sRGB; their output is sRGB, tagged so, without the CMYK profile. OpenImageIO
// names the inks CMYK where the file's InkSet says so, else hands them over raw
// (the TIFF default is CMYK all the same).
TEST_F(Icc_Profiles, CmykInputsBecomeSrgbThroughTheirProfile) {
    struct Case {
        const char* input;
        std::vector<std::string> channel_names;
        const char* read_as;
    };
    const Case cases[] = {{"cmyk.tif", {"C", "M", "Y", "K"}, "CMYK"}, {"separated.tif", {}, "color separated"}};
    const std::string profile = cmyk_profile();
    const int width = 120;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        // OpenImageIO writes CMYK in 8 bits.
        OIIO::ImageSpec image_format(width, 1, 4, OIIO::TypeDesc::UINT8);
        if (!c.channel_names.empty()) image_format.channelnames = c.channel_names;
        image_format.attribute("tiff:ColorSpace", "CMYK");
        image_format.attribute("ICCProfile", OIIO::TypeDesc(OIIO::TypeDesc::UINT8, profile.size()), profile.data());
        std::vector<unsigned char> inks(std::size_t{width} * 4);
        for (std::size_t i = 0; i < inks.size(); ++i) inks[i] = static_cast<unsigned char>(i * 37 % 256);
        auto tiff = OIIO::ImageOutput::create(in(c.input));
        ASSERT_TRUE(tiff->open(in(c.input), image_format) && tiff->write_image(OIIO::TypeDesc::UINT8, inks.data()) &&
                    tiff->close());
        auto stored = OIIO::ImageInput::open(in(c.input));
        ASSERT_TRUE(stored);
        ASSERT_EQ(stored->spec().get_int_attribute("tiff:PhotometricInterpretation"), 5);
        ASSERT_EQ(stored->spec().get_string_attribute("tiff:ColorSpace"), c.read_as);
        stored.reset();

        const test::Tool_Result result = run({"render", in(c.input), out("rgb.png"), "-q"});
        ASSERT_EQ(result.status, 0) << result.err;
        const Raw_Image png = read_raw(out("rgb.png"));
        ASSERT_EQ(png.values.size(), std::size_t{width} * 4);
        std::vector<float> percent(inks.size()), expected(std::size_t{width} * 3);
        for (std::size_t i = 0; i < percent.size(); ++i) percent[i] = inks[i] / 255.f * 100;
        cmsHPROFILE from = cmsOpenProfileFromMem(profile.data(), static_cast<cmsUInt32Number>(profile.size()));
        cmsHPROFILE srgb = cmsCreate_sRGBProfile();
        cmsHTRANSFORM transform = cmsCreateTransform(from, TYPE_CMYK_FLT, srgb, TYPE_RGB_FLT,
                                                     INTENT_RELATIVE_COLORIMETRIC, cmsFLAGS_BLACKPOINTCOMPENSATION);
        ASSERT_TRUE(transform);
        cmsDoTransform(transform, percent.data(), expected.data(), width);
        cmsDeleteTransform(transform);
        cmsCloseProfile(srgb);
        cmsCloseProfile(from);
        for (int p = 0; p < width; ++p) {
            for (int k = 0; k < 3; ++k)
                ASSERT_NEAR(png.values[p * 4 + k], std::clamp(expected[p * 3 + k], 0.f, 1.f) * 255, 1)
                    << "pixel " << p << " channel " << k;
            ASSERT_EQ(png.values[p * 4 + 3], 255) << "pixel " << p << ": no ink is alpha";
        }
        auto written = OIIO::ImageInput::open(out("rgb.png"));
        ASSERT_TRUE(written);
        EXPECT_FALSE(written->spec().find_attribute("ICCProfile"));
        EXPECT_EQ(written->spec().get_string_attribute("oiio:ColorSpace"), "sRGB");
    }
}

// Broken profiles stop the render with status 2 before anything is written, naming
// the file and what is wrong.
TEST_F(Icc_Profiles, BrokenProfilesAreRefused) {
    std::string no_curve = matrix_profile();
    // The rTRC entry of the tag table pointed past the end, which LittleCMS skips.
    for (std::size_t entry = 132; entry < 132 + 12 * std::size_t(no_curve[131]); entry += 12)
        if (no_curve.compare(entry, 4, "rTRC") == 0) no_curve[entry + 4] = '\x7f';
    std::string unsigned_header = matrix_profile();
    unsigned_header.replace(36, 4, "xxxx");
    struct Case {
        const char* input;
        std::string profile;
        const char* problem;
    };
    const Case cases[] = {
        {"unsigned.tif", unsigned_header, "LittleCMS cannot open it"},
        {"padded.jpg", matrix_profile() + std::string(20, '\0'), "its header says"},
        {"no_curve.tif", no_curve, "its rTRC tag is missing or unreadable"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        write_profiled(in(c.input), 8, 3, OIIO::TypeDesc::UINT8, picture_values(8, 3), c.profile);
        const test::Tool_Result refused = run({"render", in(c.input), out("refused.exr"), "-q"});
        EXPECT_EQ(refused.status, 2);
        EXPECT_THAT(refused.err, HasSubstr(std::string(c.input) + "\": its ICC profile is broken: " + c.problem));
        EXPECT_FALSE(std::filesystem::exists(out("refused.exr")));
    }
}

}  // namespace
}  // namespace qm::tool
