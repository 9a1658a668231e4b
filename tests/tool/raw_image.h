// Reads an image file back as the values it stores, for tests to compare with.
#pragma once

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
