// The ICC profile, EXIF and XMP of a WebP still, which OpenImageIO's WebP reader
// does not read and its writer does not write: libwebp's own chunks, read and
// added beside the image.
#pragma once

#include <OpenImageIO/imageio.h>

#include <string>

namespace qm::tool {

// Adds to `image_format` the ICCP, EXIF and XMP chunks of the WebP file at `path` as
// OpenImageIO names them in other formats: "ICCProfile", its Exif:* and XMP tags.
// A file the demuxer cannot take adds nothing; its pixels' reader then says why.
void add_webp_metadata(const std::string& path, OIIO::ImageSpec& image_format);

// Remuxes the WebP file open as `descriptor` with the ICC profile, EXIF and XMP
// `image_format` holds. Answers why it could not, or nothing.
std::string put_webp_metadata(int descriptor, const OIIO::ImageSpec& image_format);

}  // namespace qm::tool
