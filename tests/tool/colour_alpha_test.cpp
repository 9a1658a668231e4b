// The tool's colour, alpha, metadata and orientation rules end to end, through the
// real plug-in, on small files the tests make.

#include "raw_image.h"
#include "temp_folder.h"
#include "tests/support/temp_home.h"
#include "tool_run.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <OpenImageIO/imageio.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace qm::tool {
namespace {

using test::Raw_Image;
using test::read_raw;
using test::Temp_Folder;
using ::testing::HasSubstr;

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
void write_image(const std::string& path, int width, int height, int channels, OIIO::TypeDesc type,
                 const std::vector<float>& values, const OIIO::ParamValueList& attributes = {}) {
    OIIO::ImageSpec image_format(width, height, channels, type);
    if (channels == 4) image_format.alpha_channel = 3;
    image_format.attribute("oiio:UnassociatedAlpha", 1);
    for (const OIIO::ParamValue& attribute : attributes)
        image_format.attribute(attribute.name(), attribute.type(), attribute.data());
    auto out = OIIO::ImageOutput::create(path);
    ASSERT_TRUE(out && out->open(path, image_format) && out->write_image(OIIO::TypeDesc::FLOAT, values.data()) &&
                out->close())
        << path << ": " << OIIO::geterror();
}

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

}  // namespace
}  // namespace qm::tool
