// Writes test images, and reads an image file back as the values it stores, for
// tests to compare with.
#pragma once

#include <gtest/gtest.h>
#include <OpenImageIO/imageio.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace qm::tool::test {

// Values exactly as a file stores them, as floats of its own units.
struct Raw_Image {
    int width = 0, height = 0, channels = 0;
    OIIO::TypeDesc format;
    std::vector<float> values;
    bool operator==(const Raw_Image& o) const {
        return width == o.width && height == o.height && channels == o.channels && values == o.values;
    }
};

// Writes `values` (floats, `channels` a pixel, a fourth one straight alpha) into
// `path` as `type`, with `attributes`.
inline void write_image(const std::string& path, int width, int height, int channels, OIIO::TypeDesc type,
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

inline Raw_Image read_raw(const std::string& path) {
    OIIO::ImageSpec config;
    config.attribute("oiio:UnassociatedAlpha", 1);
    auto in = OIIO::ImageInput::open(path, &config);
    Raw_Image image;
    if (!in) {
        OIIO::geterror();
        return image;
    }
    const OIIO::ImageSpec& image_format = in->spec();
    image = {image_format.width, image_format.height, image_format.nchannels, image_format.format, {}};
    image.values.resize(static_cast<size_t>(image_format.width) * image_format.height * image_format.nchannels);
    const bool integer = !image_format.format.is_floating_point();
    if (integer && image_format.format.size() == 2) {
        std::vector<std::uint16_t> raw(image.values.size());
        in->read_image(0, 0, 0, image_format.nchannels, OIIO::TypeDesc::UINT16, raw.data());
        std::copy(raw.begin(), raw.end(), image.values.begin());
    } else if (integer) {
        std::vector<unsigned char> raw(image.values.size());
        in->read_image(0, 0, 0, image_format.nchannels, OIIO::TypeDesc::UINT8, raw.data());
        std::copy(raw.begin(), raw.end(), image.values.begin());
    } else {
        in->read_image(0, 0, 0, image_format.nchannels, OIIO::TypeDesc::FLOAT, image.values.data());
    }
    return image;
}

}  // namespace qm::tool::test
