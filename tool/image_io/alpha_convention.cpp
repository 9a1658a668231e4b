// Premultiplied and straight alpha, and the formats that store each.

#include "tool/image_io/alpha_convention.h"

namespace qm::tool {

bool stores_premultiplied_alpha(const std::string& format_name, const OIIO::ImageSpec& image_format) {
    // No alpha channel means no factor to divide out, whatever the format.
    if (image_format.alpha_channel < 0) return false;
    if (format_name == "openexr") return true;
    return format_name == "tiff" && image_format.get_int_attribute("oiio:UnassociatedAlpha", 0) == 0;
}

bool writes_premultiplied_alpha(const std::string& format_name) { return format_name == "openexr"; }

void straighten(float* values, std::size_t count, int channels, int alpha) {
    for (std::size_t i = 0; i < count; ++i) {
        float* pixel = values + i * channels;
        const float a = pixel[alpha];
        // The negated test skips a NaN alpha along with zero and negative ones. With alpha 0.5, a
        // stored 0.25 becomes 0.5.
        if (!(a > 0)) continue;
        for (int c = 0; c < channels; ++c)
            if (c != alpha) pixel[c] /= a;
    }
}

// Where alpha is 0 the colour becomes 0 too, so straighten cannot bring it back afterwards.
void premultiply(float* values, std::size_t count, int channels, int alpha) {
    for (std::size_t i = 0; i < count; ++i) {
        float* pixel = values + i * channels;
        for (int c = 0; c < channels; ++c)
            if (c != alpha) pixel[c] *= pixel[alpha];
    }
}

}  // namespace qm::tool
