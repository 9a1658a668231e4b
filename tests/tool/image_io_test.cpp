// Tests of reading and writing image files: depth mapping, values as stored, bad files.

#include "tool/image_io/image_io.h"
#include "tool/cli/tool_error.h"
#include "tool/files/output_checks.h"
#include "tool/pipeline/pixel_conversion.h"

#include "tests/support/temp_folder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <OpenImageIO/imageio.h>

#include <fstream>
#include <vector>

namespace qm::tool {
namespace {

using qm::test::Temp_Folder;
using ::testing::AllOf;
using ::testing::ElementsAreArray;
using ::testing::FloatEq;
using ::testing::HasSubstr;
using ::testing::Pointwise;

// Writes values exactly as given (no premultiplication) in `type`.
template <typename T>
void write_raw(const std::string& path, int width, int height, int channels, OIIO::TypeDesc type,
               const std::vector<T>& values, int alpha_channel = -1) {
    // An alpha_channel of -1 is OpenImageIO's way of saying the image has no alpha. Any other
    // value is the zero-based index of the channel that holds it, so RGBA passes 3 and grey with
    // alpha passes 1.
    OIIO::ImageSpec image_format(width, height, channels, type);
    image_format.alpha_channel = alpha_channel;
    // Declares the colours as not multiplied by alpha. Without it OpenImageIO takes them as
    // premultiplied and would divide them by alpha on the way into a format such as PNG that
    // stores straight colour.
    image_format.attribute("oiio:UnassociatedAlpha", 1);
    auto out = OIIO::ImageOutput::create(path);
    // The && chain stops at the first step that fails. ASSERT_TRUE returns from this helper alone,
    // so the calling test records the failure but runs on.
    ASSERT_TRUE(out && out->open(path, image_format) && out->write_image(type, values.data()) && out->close()) << path;
}

// Reads a file's values through OpenImageIO directly, without the tool's own reader, so that the
// tests have something independent to compare with. `type` must describe T, because read_image
// fills the vector's memory as that type. OpenImageIO converts when the file stores another depth.
template <typename T>
std::vector<T> read_raw(const std::string& path, OIIO::TypeDesc type, OIIO::ImageSpec* spec_out = nullptr) {
    OIIO::ImageSpec config;
    // The reading counterpart of the hint in write_raw: colour comes back straight, not multiplied
    // by alpha.
    config.attribute("oiio:UnassociatedAlpha", 1);
    auto in = OIIO::ImageInput::open(path, &config);
    EXPECT_TRUE(in) << path;
    // A function that returns a value cannot use ASSERT_TRUE, so a failed open is recorded by
    // EXPECT_TRUE and an empty vector is returned.
    if (!in) return {};
    const OIIO::ImageSpec& image_format = in->spec();
    // This has to be a copy: image_format refers to the spec inside `in`, which is destroyed on
    // return.
    if (spec_out) *spec_out = image_format;
    // The cast comes first so that the whole product is computed in size_t rather than int.
    std::vector<T> values(static_cast<size_t>(image_format.width) * image_format.height * image_format.nchannels);
    EXPECT_TRUE(in->read_image(0, 0, 0, image_format.nchannels, type, values.data()));
    return values;
}

// Runs `action` and returns the message of the Bad_Input it throws. If nothing is thrown, the
// fixed text returned matches none of the expected substrings, so the caller's check fails and
// shows why. Other exception types are not caught here and reach GoogleTest.
std::string bad_input_message(const std::function<void()>& action) {
    try {
        action();
    } catch (const Bad_Input& error) {
        return error.what();
    }
    return "no Bad_Input";
}

// The tool's read in the world layout of both hosts, back as an Image: the two
// channel orders must give the same pixels.
standalone::Image read_image(const std::string& path, int bits, const std::string& role) {
    standalone::Image images[2];
    for (auto kind : {standalone::Host_Kind::After_Effects, standalone::Host_Kind::Premiere}) {
        standalone::World_Pixels pixels;
        read_frame(path, role, standalone::World_Format{kind, bits}, 8, pixels);
        // The comparison serves as an index: After Effects' image goes to 0 and Premiere's to 1.
        images[kind == standalone::Host_Kind::Premiere] = standalone::image_from_world(pixels);
    }
    EXPECT_EQ(images[0].rgba, images[1].rgba) << path;
    return images[0];
}

// Takes an Image through the tool's own write path: pixels in world layout, then a staged file,
// then the commit. Image values must already be in host units for `bits`: up to 255 for 8, up to
// 32768 for 16, and floats for 32.
void write_image(const standalone::Image& image, int bits, const std::string& path,
                 const std::string& compression = "") {
    const standalone::World_Format format{standalone::Host_Kind::Premiere, bits};
    standalone::World_Pixels pixels;
    // Must come before the bytes are made, since the next statement takes its row stride from
    // pixels.rowbytes.
    pixels.reshape(format, image.width, image.height, standalone::world_rowbytes(format, image.width, 4));
    pixels.bytes = standalone::world_bytes(image, format, static_cast<int>(pixels.rowbytes), 0);
    Staged_File staged(path);
    write_frame(pixels, staged, path, compression);
    // Order matters: the frame is written, the staged file closed, and only then committed. The
    // tests read `path` after that.
    staged.close_written();
    Staged_File::commit_all({&staged}, [] {});
}

TEST(DepthMapping, SixteenBitsRoundHalvesUpAndEveryHostValueSurvivesAFile) {
    EXPECT_EQ(host_from_file_16(0), 0);
    EXPECT_EQ(host_from_file_16(1), 1);          // 0.500007...
    EXPECT_EQ(host_from_file_16(32768), 16384);  // 16384.25
    EXPECT_EQ(host_from_file_16(65535), 32768);
    EXPECT_EQ(file_from_host_16(16384), 32768);  // 32767.5 rounds up
    EXPECT_EQ(file_from_host_16(1), 2);          // 1.99997
    EXPECT_EQ(file_from_host_16(32768), 65535);
    // The file scale has nearly two steps for each host step, so no two host values share a file
    // value. Host 1 becomes 2 in the file, and 2 maps to 1.00002, which rounds back to 1. The
    // other direction is not lossless: file 1 becomes host 1, which is written as 2.
    for (int h = 0; h <= 32768; ++h)
        ASSERT_EQ(host_from_file_16(file_from_host_16(static_cast<std::uint16_t>(h))), h) << h;
}

TEST(ImageRead, ValuesPassAsStoredWithGreySpreadAndMissingAlphaOpaque) {
    Temp_Folder folder;
    // 8-bit RGBA with partial alpha: the colour is not premultiplied on the way in.
    const std::string rgba = folder.file("rgba.png");
    // The second pixel has alpha 0 but a colour of 10, 20, 30. Premultiplying at any point would
    // turn that colour to zero, and no later division could restore it.
    write_raw<unsigned char>(rgba, 2, 1, 4, OIIO::TypeDesc::UINT8, {200, 100, 50, 128, 10, 20, 30, 0}, 3);
    standalone::Image image = read_image(rgba, 8, "input");
    EXPECT_THAT(image.rgba, ElementsAreArray({200.f, 100.f, 50.f, 128.f, 10.f, 20.f, 30.f, 0.f}));

    // 16-bit grey with alpha: grey to red, green and blue, every value mapped to host units.
    const std::string grey_alpha = folder.file("grey_alpha.png");
    write_raw<std::uint16_t>(grey_alpha, 1, 1, 2, OIIO::TypeDesc::UINT16, {32768, 65535}, 1);
    EXPECT_THAT(read_image(grey_alpha, 16, "input").rgba, ElementsAreArray({16384.f, 16384.f, 16384.f, 32768.f}));

    // Grey without alpha is opaque at every depth.
    const std::string grey = folder.file("grey.png");
    // 51 is a fifth of 255, so the same file must give 51 at 8 bits and 0.2 at 32, with opaque
    // alpha as 255 and 1.
    write_raw<unsigned char>(grey, 1, 1, 1, OIIO::TypeDesc::UINT8, {51});
    EXPECT_THAT(read_image(grey, 8, "input").rgba, ElementsAreArray({51.f, 51.f, 51.f, 255.f}));
    EXPECT_THAT(read_image(grey, 32, "input").rgba, Pointwise(FloatEq(), {0.2f, 0.2f, 0.2f, 1.f}));

    // Floats pass unchanged, outside 0 to 1 too; OpenEXR's premultiplied colour
    // comes out straight.
    const std::string exr = folder.file("float.exr");
    // The two pixels store the same colour and differ in alpha. With alpha 1 it stays as it is;
    // with alpha 0.5 it is divided, so 1.5 becomes 3, -0.25 becomes -0.5 and 0.125 becomes 0.25.
    write_raw<float>(exr, 2, 1, 4, OIIO::TypeDesc::FLOAT, {1.5f, -0.25f, 0.125f, 1.f, 1.5f, -0.25f, 0.125f, 0.5f}, 3);
    EXPECT_THAT(read_image(exr, 32, "input").rgba,
                Pointwise(FloatEq(), {1.5f, -0.25f, 0.125f, 1.f, 3.f, -0.5f, 0.25f, 0.5f}));

    // More than four channels: alpha where the file says, the rest ignored.
    const std::string wide = folder.file("wide.tif");
    // Alpha is the fifth channel here, holding 5. A reader that simply took the fourth channel
    // would return 6.
    write_raw<unsigned char>(wide, 1, 1, 5, OIIO::TypeDesc::UINT8, {9, 8, 7, 6, 5}, 4);
    EXPECT_THAT(read_image(wide, 8, "input").rgba, ElementsAreArray({9.f, 8.f, 7.f, 5.f}));

    EXPECT_EQ(read_header(rgba, "input").bits, 8);
    EXPECT_EQ(read_header(rgba, "input").width, 2);
    EXPECT_EQ(read_header(grey_alpha, "input").bits, 16);
    EXPECT_EQ(read_header(exr, "input").bits, 32);
}

// HEIF files are decoded by libheif, not OpenImageIO's reader (which reads past a
// damaged file's decoded image); an intact file gives the values OpenImageIO gives,
// at every depth.
TEST(ImageRead, HeifGivesTheValuesOpenImageIOReads) {
    Temp_Folder folder;
    for (const int channels : {3, 4}) {
        SCOPED_TRACE(channels);
        const std::string path = folder.file("photo" + std::to_string(channels) + ".heic");
        std::vector<unsigned char> values;
        for (int i = 0; i < 24 * 16 * channels; ++i) values.push_back(static_cast<unsigned char>(i * 37 % 256));
        write_raw<unsigned char>(path, 24, 16, channels, OIIO::TypeDesc::UINT8, values, channels == 4 ? 3 : -1);
        // HEIC compression may change the pixels, so expectations come from what OpenImageIO
        // decodes from the file, not from `values`.
        const std::vector<unsigned char> stored = read_raw<unsigned char>(path, OIIO::TypeDesc::UINT8);
        const std::vector<float> as_floats = read_raw<float>(path, OIIO::TypeDesc::FLOAT);
        for (const int bits : {8, 16, 32}) {
            SCOPED_TRACE(bits);
            const standalone::Image image = read_image(path, bits, "input");
            ASSERT_EQ(image.width, 24);
            ASSERT_EQ(image.height, 16);
            for (size_t pixel = 0; pixel < 24 * 16; ++pixel)
                for (int c = 0; c < 4; ++c) {
                    // With three channels and c at 3 this index belongs to the next pixel, and for
                    // the last pixel it is 1152, one past the end. It is not used then, because
                    // the expression below picks `opaque` first.
                    const size_t at = pixel * channels + c;
                    const float opaque = bits == 8 ? 255.f : bits == 16 ? 32768.f : 1.f;
                    // Multiplying by 257 widens 8 bits to 16 exactly, 255 becoming 65535. The
                    // usual mapping to host units follows: a stored 1 becomes 257, then 128.502,
                    // then 129.
                    const float expected = c >= channels ? opaque
                                           : bits == 8   ? stored[at]
                                           : bits == 16
                                               ? host_from_file_16(static_cast<std::uint16_t>(stored[at] * 257))
                                               : as_floats[at];
                    ASSERT_EQ(image.rgba[pixel * 4 + c], expected) << pixel << " " << c;
                }
        }
    }
}

TEST(ImageWrite, EachDepthIsStoredAsTheHostHadIt) {
    Temp_Folder folder;
    standalone::Image image(2, 1);
    image.rgba = {255, 128, 0, 64, 1, 2, 3, 4};
    const std::string png8 = folder.file("out8.png");
    write_image(image, 8, png8);
    EXPECT_THAT(read_raw<unsigned char>(png8, OIIO::TypeDesc::UINT8), ElementsAreArray({255, 128, 0, 64, 1, 2, 3, 4}));

    image.rgba = {32768, 16384, 0, 1, 0, 0, 0, 32768};
    const std::string png16 = folder.file("out16.png");
    write_image(image, 16, png16);
    EXPECT_THAT(read_raw<std::uint16_t>(png16, OIIO::TypeDesc::UINT16),
                ElementsAreArray({65535, 32768, 0, 2, 0, 0, 0, 65535}));

    image.rgba = {1.5f, -0.25f, 0.5f, 1, 0, 0, 0, 0.5f};
    const std::string tif = folder.file("out32.tif");
    write_image(image, 32, tif);
    OIIO::ImageSpec image_format;
    EXPECT_THAT(read_raw<float>(tif, OIIO::TypeDesc::FLOAT, &image_format),
                ElementsAreArray({1.5f, -0.25f, 0.5f, 1.f, 0.f, 0.f, 0.f, 0.5f}));
    EXPECT_EQ(image_format.format, OIIO::TypeDesc::FLOAT);

    // PNG holds no floats: the nearest it holds is 16 bits. JPEG holds neither alpha nor 16 bits.
    const std::string png32 = folder.file("out32.png");
    write_image(image, 32, png32);
    // Called for the spec alone; the pixel values are dropped.
    read_raw<std::uint16_t>(png32, OIIO::TypeDesc::UINT16, &image_format);
    EXPECT_EQ(image_format.format, OIIO::TypeDesc::UINT16);
    const std::string jpg = folder.file("out16.jpg");
    write_image(image, 16, jpg);
    read_raw<unsigned char>(jpg, OIIO::TypeDesc::UINT8, &image_format);
    EXPECT_EQ(image_format.nchannels, 3);
    EXPECT_EQ(image_format.format, OIIO::TypeDesc::UINT8);

    // Every compression choice gives the same pixels; one the format lacks is refused.
    image.rgba = {255, 128, 0, 64, 1, 2, 3, 4};
    for (const char* level : {"0", "9"}) {
        // png8 already exists from the first write above, so each pass also replaces an existing
        // file.
        write_image(image, 8, png8, level);
        EXPECT_THAT(read_raw<unsigned char>(png8, OIIO::TypeDesc::UINT8),
                    ElementsAreArray({255, 128, 0, 64, 1, 2, 3, 4}));
    }
    const std::string exr = folder.file("out.exr");
    // Alpha is 1 in both pixels, so OpenEXR's premultiplied storage leaves the colours unchanged
    // and they can be compared directly.
    image.rgba = {255, 128, 0, 1, 1, 2, 3, 1};
    for (const char* method : {"none", "piz", "zip"}) {
        write_image(image, 32, exr, method);
        EXPECT_THAT(read_raw<float>(exr, OIIO::TypeDesc::FLOAT),
                    ElementsAreArray({255.f, 128.f, 0.f, 1.f, 1.f, 2.f, 3.f, 1.f}));
    }
    EXPECT_THAT(bad_input_message([&] { check_compression(png8, "piz"); }), HasSubstr("allowed: 0, 1, 2"));
    EXPECT_THAT(bad_input_message([&] { check_compression(tif, "dwaa"); }), HasSubstr("allowed: none, lzw, zip"));
    EXPECT_THAT(bad_input_message([&] { check_compression(jpg, "1"); }), HasSubstr("no compression choice"));
    // The same method was refused for TIFF just above: the choice is judged by the output's
    // format.
    EXPECT_NO_THROW(check_compression(exr, "dwaa"));
}

TEST(ImageRead, MissingCorruptAndTruncatedFilesAreBadInput) {
    Temp_Folder folder;
    EXPECT_THAT(bad_input_message([&] { read_image(folder.file("none.png"), 8, "mask"); }),
                AllOf(HasSubstr("mask \"" + folder.file("none.png") + "\""), HasSubstr("no such file")));

    const std::string garbage = folder.file("garbage.png");
    std::ofstream(garbage) << "this is not an image";
    EXPECT_THAT(bad_input_message([&] { read_image(garbage, 8, "input"); }),
                AllOf(HasSubstr(garbage), HasSubstr("cannot be read as an image")));

    const std::string whole = folder.file("whole.png");
    std::vector<unsigned char> noise(64 * 64 * 3);
    for (size_t i = 0; i < noise.size(); ++i) noise[i] = static_cast<unsigned char>(i * 7919 % 251);
    write_raw<unsigned char>(whole, 64, 64, 3, OIIO::TypeDesc::UINT8, noise);
    const std::string cut = folder.file("cut.png");
    std::filesystem::copy_file(whole, cut);
    // Half the file still holds the PNG header, so the damage lies in the pixel data, which ends
    // early. The check asks only that the message names the file.
    std::filesystem::resize_file(cut, std::filesystem::file_size(whole) / 2);
    EXPECT_THAT(bad_input_message([&] { read_image(cut, 8, "input"); }), HasSubstr(cut));

    EXPECT_THAT(bad_input_message([&] { check_output_path(folder.file("out.unknownext"), false); }),
                HasSubstr("no image format"));
    EXPECT_THAT(bad_input_message([&] { check_output_path(folder.file("missing/out.png"), false); }),
                HasSubstr("does not exist"));
    // The name ends in .png, so the extension is acceptable and the refusal has to come from the
    // path being a folder.
    std::filesystem::create_directory(folder.file("folder.png"));
    EXPECT_THAT(bad_input_message([&] { check_output_path(folder.file("folder.png"), false); }),
                HasSubstr("is a folder"));
}

}  // namespace
}  // namespace qm::tool
