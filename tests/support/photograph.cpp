// Decodes the example photographs for the tests with OpenImageIO.

#include "support/photograph.h"

#include <OpenImageIO/imageio.h>

#include <algorithm>
#include <cstddef>

namespace qm::test {

// Opens the named file in the examples folder, decodes it whole to 8-bit samples, then copies
// every step-th pixel of every step-th row into a three-channel photograph; a failed open or read
// returns it empty.
Photograph load_photograph(const std::string& name, long step) {
    Photograph photo;
    auto file = OIIO::ImageInput::open(std::string(MORVANE_EXAMPLES_DIR) + "/" + name);
    if (!file) return photo;
    const OIIO::ImageSpec format = file->spec();
    const long channels = format.nchannels;
    std::vector<unsigned char> full(static_cast<std::size_t>(format.width) * static_cast<std::size_t>(format.height) *
                                    static_cast<std::size_t>(channels));
    const bool read = file->read_image(0, 0, 0, format.nchannels, OIIO::TypeDesc::UINT8, full.data());
    file->close();
    if (!read || step < 1) return photo;
    // Integer division drops the remainder, so x * step stays inside the row: a width of 10 with
    // step 3 gives 3 columns, read from 0, 3 and 6.
    photo.width = format.width / step;
    photo.height = format.height / step;
    photo.rgb.reserve(static_cast<std::size_t>(photo.width * photo.height * 3));
    for (long y = 0; y < photo.height; ++y)
        for (long x = 0; x < photo.width; ++x)
            for (long c = 0; c < 3; ++c)
                photo.rgb.push_back(full[static_cast<std::size_t>(((y * step) * format.width + x * step) * channels +
                                                                  std::min(c, channels - 1))]);
    return photo;
}

}  // namespace qm::test
