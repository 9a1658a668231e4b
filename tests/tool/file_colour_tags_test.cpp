// An input's colour space from what its file says, end to end through the real
// plug-in: a PNG's sRGB, gAMA and cHRM chunks, a DPX file's transfer.

#include "raw_image.h"
#include "tests/support/temp_folder.h"
#include "tool_run.h"

#include <gtest/gtest.h>
#include <OpenImageIO/imageio.h>
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

namespace qm::tool {
namespace {

using qm::test::Temp_Folder;
using test::Raw_Image;
using test::read_raw;
using test::write_image;

const std::vector<std::string> pass_through = {"--set", "Maximum Circle Size=0"};

// Stored values from black to white, each channel its own.
std::vector<float> ramp(int width, int channels) {
    std::vector<float> values;
    for (int x = 0; x < width; ++x)
        for (int c = 0; c < channels; ++c) values.push_back(static_cast<float>((x * 7 + c * 5) % width) / (width - 1));
    return values;
}

std::string big_endian(const std::vector<std::uint32_t>& words) {
    std::string bytes;
    for (std::uint32_t word : words)
        for (int i = 0; i < 4; ++i) bytes += static_cast<char>(word >> (24 - 8 * i));
    return bytes;
}

// A PNG chunk, its CRC off by one when `broken`.
std::string png_chunk(const std::string& type, const std::string& data, bool broken = false) {
    const std::string body = type + data;
    const auto crc = static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(body.data()), body.size()));
    return big_endian({static_cast<std::uint32_t>(data.size())}) + body + big_endian({crc + (broken ? 1 : 0)});
}

// Puts `chunks` into the PNG file at `path` right after its header chunk.
void add_chunks(const std::string& path, const std::string& chunks) {
    std::ifstream in(path, std::ios::binary);
    std::string png((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    in.close();
    const std::size_t after_header = 8 + 8 + 13 + 4;
    ASSERT_GT(png.size(), after_header);
    png.insert(after_header, chunks);
    std::ofstream(path, std::ios::binary) << png;
}

std::string gamma_chunk(std::uint32_t gamma, bool broken = false) {
    return png_chunk("gAMA", big_endian({gamma}), broken);
}

// cHRM holds white, red, green, blue.
std::string chromaticities_chunk(const std::vector<double>& red_green_blue_white) {
    const std::vector<double>& xy = red_green_blue_white;
    std::vector<std::uint32_t> words;
    for (int i : {6, 7, 0, 1, 2, 3, 4, 5}) words.push_back(static_cast<std::uint32_t>(std::lround(xy[i] * 100000)));
    return png_chunk("cHRM", big_endian(words));
}

const std::vector<double> srgb_xy = {0.64, 0.33, 0.30, 0.60, 0.15, 0.06, 0.3127, 0.3290};
const std::vector<double> adobe_xy = {0.64, 0.33, 0.21, 0.71, 0.15, 0.06, 0.3127, 0.3290};
const std::vector<double> prophoto_xy = {0.7347, 0.2653, 0.1596, 0.8404, 0.0366, 0.0001, 0.3457, 0.3585};

using Matrix = std::vector<double>;  // 3 x 3, row by row
const Matrix identity = {1, 0, 0, 0, 1, 0, 0, 0, 1};
// Adobe RGB (1998) into linear Rec.709, both D65 (as in the ICC test).
const Matrix adobe_to_rec709 = {1.39835574, -0.39835574, 0, 0, 1, 0, 0, -0.04292989, 1.04292989};
// ProPhoto (ROMM) RGB into XYZ D50, then XYZ D50 into linear Rec.709 with
// Bradford's adaptation to D65, both as Bruce Lindbloom publishes them.
Matrix prophoto_to_rec709() {
    const double romm[9] = {0.7976749, 0.1351917, 0.0313534, 0.2880402, 0.7118741, 0.0000857, 0, 0, 0.8252100};
    const double d50_to_rec709[9] = {3.1338561, -1.6168667, -0.4906146, -0.9787684, 1.9161415,
                                     0.0334540, 0.0719453,  -0.2289914, 1.4052427};
    Matrix m(9, 0.0);
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column)
            for (int k = 0; k < 3; ++k) m[row * 3 + column] += d50_to_rec709[row * 3 + k] * romm[k * 3 + column];
    return m;
}

double srgb_decoded(double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); }
std::function<double(double)> power(double exponent) {
    return [exponent](double v) { return std::pow(v, exponent); };
}
double unchanged(double v) { return v; }

class File_Colour_Tags : public ::testing::Test {
protected:
    test::Tool_Result run(const std::vector<std::string>& arguments, const test::Disturbance& disturbance = {}) {
        return test::run_tool(MORVANE_TOOL, arguments, scratch.path().string(), disturbance);
    }
    std::string in(const std::string& name) const { return inputs.file(name); }
    std::string out(const std::string& name) const { return outputs.file(name); }

    // Renders `input` into an OpenEXR and expects, for each pixel of the input's
    // stored values v (0..1), the matrix times the curve of v, within `tolerance`
    // (relative above 1).
    void expect_linear(const std::string& input, const std::function<double(double)>& curve, const Matrix& matrix,
                       double tolerance, bool from_standard_input = false) {
        const std::string exr = out(std::filesystem::path(input).stem().string() + ".exr");
        std::vector<std::string> arguments = {"render", from_standard_input ? "-" : input, exr, "-q"};
        test::Disturbance disturbance;
        if (from_standard_input) {
            arguments.insert(arguments.end(),
                             {"--format", std::filesystem::path(input).extension().string().substr(1)});
            disturbance.standard_input = input;
        }
        arguments.insert(arguments.end(), pass_through.begin(), pass_through.end());
        const test::Tool_Result result = run(arguments, disturbance);
        ASSERT_EQ(result.status, 0) << result.err;
        const Raw_Image stored = read_raw(input), linear = read_raw(exr);
        ASSERT_EQ(linear.values.size(), stored.values.size() / 3 * 4);
        const double unit = stored.format == OIIO::TypeDesc::UINT8 ? 255 : 65535;
        for (int p = 0; p < stored.width; ++p)
            for (int row = 0; row < 3; ++row) {
                double expected = 0;
                for (int k = 0; k < 3; ++k) expected += matrix[row * 3 + k] * curve(stored.values[p * 3 + k] / unit);
                EXPECT_NEAR(linear.values[p * 4 + row], expected, tolerance * std::max(1.0, std::abs(expected)))
                    << "pixel " << p << " channel " << row;
            }
    }

    qm::test::Temp_Home home;
    Temp_Folder inputs, outputs, scratch;
};

// Each PNG into OpenEXR: the linear values its chunks make of the stored ones.
TEST_F(File_Colour_Tags, PngGammaAndChromaticitiesDecideTheInputsSpace) {
    struct Case {
        const char* name;
        std::string chunks;
        std::function<double(double)> curve;
        Matrix matrix;
        bool from_standard_input = false;
    };
    const std::vector<Case> cases = {
        {"linear", gamma_chunk(100000), unchanged, identity},
        {"linear_srgb_primaries", gamma_chunk(100000) + chromaticities_chunk(srgb_xy), unchanged, identity},
        {"linear_from_standard_input", gamma_chunk(100000), unchanged, identity, true},
        // sRGB's gamma with other primaries is a pure power curve, not sRGB's.
        {"adobe", gamma_chunk(45455) + chromaticities_chunk(adobe_xy), power(1 / 0.45455), adobe_to_rec709},
        {"prophoto", gamma_chunk(55556) + chromaticities_chunk(prophoto_xy), power(1 / 0.55556), prophoto_to_rec709()},
        {"gamma_only", gamma_chunk(55556), power(1 / 0.55556), identity},
        {"primaries_only", chromaticities_chunk(adobe_xy), srgb_decoded, adobe_to_rec709},
        // The sRGB chunk wins over gAMA; what libpng ignores is ignored.
        {"srgb_chunk_first", png_chunk("sRGB", std::string(1, '\0')) + gamma_chunk(100000), srgb_decoded, identity},
        {"gamma_zero", gamma_chunk(0), srgb_decoded, identity},
        {"gamma_broken_crc", gamma_chunk(100000, true), srgb_decoded, identity},
        {"degenerate_primaries",
         gamma_chunk(100000) + chromaticities_chunk({0.3, 0.6, 0.3, 0.6, 0.15, 0.06, 0.3127, 0.329}), unchanged,
         identity},
        {"second_gamma_ignored", gamma_chunk(100000) + gamma_chunk(55556), unchanged, identity},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string png = in(std::string(c.name) + ".png");
        write_image(png, 64, 1, 3, OIIO::TypeDesc::UINT16, ramp(64, 3));
        add_chunks(png, c.chunks);
        expect_linear(png, c.curve, c.matrix, 5e-4, c.from_standard_input);
    }
}

// gAMA 1/2.2 with sRGB's primaries is sRGB: into a PNG and into an OpenEXR it
// renders exactly as the PNG without them does.
TEST_F(File_Colour_Tags, SrgbGammaAndPrimariesRenderAsAnUntaggedPng) {
    write_image(in("untagged.png"), 64, 1, 3, OIIO::TypeDesc::UINT8, ramp(64, 3));
    write_image(in("tagged.png"), 64, 1, 3, OIIO::TypeDesc::UINT8, ramp(64, 3));
    add_chunks(in("tagged.png"), gamma_chunk(45455) + chromaticities_chunk(srgb_xy));
    for (const char* extension : {".png", ".exr"}) {
        for (const char* name : {"untagged", "tagged"}) {
            const test::Tool_Result result =
                run({"render", in(std::string(name) + ".png"), out(name + std::string(extension)), "-q", "--set",
                     "Maximum Circle Size=30"});
            ASSERT_EQ(result.status, 0) << result.err;
        }
        const Raw_Image untagged = read_raw(out(std::string("untagged") + extension));
        EXPECT_FALSE(untagged.values.empty());
        EXPECT_TRUE(untagged == read_raw(out(std::string("tagged") + extension))) << extension;
    }
}

// Rec.709's camera curve, for BT.709 and BT.601.
double rec709_decoded(double v) { return v < 0.081 ? v / 4.5 : std::pow((v + 0.099) / 1.099, 1 / 0.45); }

// Kodak's Cineon log: 0.002 density a code value, a negative gamma of 0.6, black
// at code 95 and white at 685.
double cineon_decoded(double v) {
    auto exposure = [](double code) { return std::pow(10.0, (code - 685) * 0.002 / 0.6); };
    return (exposure(v * 1023) - exposure(95)) / (1 - exposure(95));
}

// Each 10-bit DPX into OpenEXR: the linear values its transfer makes of the
// stored ones; transfers the tool knows no curve for follow the convention, sRGB.
TEST_F(File_Colour_Tags, DpxTransferDecidesTheInputsSpace) {
    struct Case {
        const char* transfer;
        std::function<double(double)> curve;
    };
    const std::vector<Case> cases = {
        {"Linear", unchanged},
        {"ITU-R 709-4", rec709_decoded},
        {"SMPTE 274M", rec709_decoded},
        {"ITU-R 601-5 system M", rec709_decoded},
        {"Logarithmic", cineon_decoded},
        {"Printing density", cineon_decoded},
        {"Unspecified video", srgb_decoded},
        {"User defined", srgb_decoded},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].transfer);
        const std::string dpx = in("transfer" + std::to_string(i) + ".dpx");
        OIIO::ParamValueList attributes;
        attributes.attribute("oiio:BitsPerSample", 10);
        attributes.attribute("dpx:Transfer", cases[i].transfer);
        write_image(dpx, 64, 1, 3, OIIO::TypeDesc::UINT16, ramp(64, 3), attributes);
        expect_linear(dpx, cases[i].curve, identity, 1e-3);
    }
}

// A DPX render into DPX keeps the input's code values in its space, and names
// that space again.
TEST_F(File_Colour_Tags, DpxOutputsNameTheirTransfer) {
    const struct {
        const char* transfer;
        const char* written;
    } cases[] = {{"Logarithmic", "Logarithmic"}, {"Printing density", "Logarithmic"}, {"SMPTE 274M", "ITU-R 709-4"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.transfer);
        OIIO::ParamValueList attributes;
        attributes.attribute("oiio:BitsPerSample", 10);
        attributes.attribute("dpx:Transfer", c.transfer);
        write_image(in("in.dpx"), 64, 1, 3, OIIO::TypeDesc::UINT16, ramp(64, 3), attributes);
        std::vector<std::string> arguments = {"render", in("in.dpx"), out("out.dpx"), "-q"};
        arguments.insert(arguments.end(), pass_through.begin(), pass_through.end());
        const test::Tool_Result result = run(arguments);
        ASSERT_EQ(result.status, 0) << result.err;
        auto written = OIIO::ImageInput::open(out("out.dpx"));
        ASSERT_TRUE(written) << OIIO::geterror();
        EXPECT_EQ(written->spec().get_string_attribute("dpx:Transfer"), c.written);
        // The same 10-bit code values, whatever depth the output holds them in.
        const Raw_Image stored = read_raw(in("in.dpx")), kept = read_raw(out("out.dpx"));
        ASSERT_EQ(kept.values.size(), stored.values.size() / 3 * 4);  // with an opaque alpha
        for (std::size_t i = 0; i < stored.values.size(); ++i)
            ASSERT_EQ(std::lround(kept.values[i / 3 * 4 + i % 3] * 1023 / 65535),
                      std::lround(stored.values[i] * 1023 / 65535))
                << i;
    }
}

}  // namespace
}  // namespace qm::tool
