// Which files store their alpha premultiplied, and the moves between that and the
// straight alpha the plug-in works in.
#pragma once

#include <OpenImageIO/imageio.h>

#include <cstddef>
#include <string>

namespace qm::tool {

// OpenEXR stores colour premultiplied by alpha, and so does a TIFF whose alpha is
// tagged associated (or untagged); PNG, TGA, WebP and the rest store it straight.
// `image_format` is the file's header as OpenImageIO reads it when asked to leave
// unassociated alpha alone.
bool stores_premultiplied_alpha(const std::string& format_name, const OIIO::ImageSpec& image_format);

// True for the formats the tool writes premultiplied: OpenEXR. TIFF is written
// straight and tagged so.
bool writes_premultiplied_alpha(const std::string& format_name);

// Straight from premultiplied, in place, `count` pixels of `channels` floats with
// alpha at `alpha`: colour divided by alpha where alpha is above 0 (where it is 0
// the colour is kept, as it adds light with nothing to cover).
void straighten(float* values, std::size_t count, int channels, int alpha);
// Premultiplied from straight, in place.
void premultiply(float* values, std::size_t count, int channels, int alpha);

}  // namespace qm::tool
