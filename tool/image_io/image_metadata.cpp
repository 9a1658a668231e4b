// Metadata carried from input to output, and pixels turned upright.

#include "tool/image_io/image_metadata.h"

#include <OpenImageIO/strutil.h>

#include <cstring>

namespace qm::tool {

namespace {

// Ignores case, so "EXIF:" and "Exif:" count as one family.
bool starts_with(const std::string& text, const char* prefix) { return OIIO::Strutil::istarts_with(text, prefix); }

// Tags that describe the file rather than the picture, untrue of a new file.
bool describes_the_file(const std::string& name) {
    // These names would pass the family test in carried_metadata through their "Exif:" prefix, so
    // they are listed one by one to be held back.
    static const char* const stale[] = {"Exif:PixelXDimension", "Exif:PixelYDimension", "Exif:ExifVersion",
                                        "Exif:FlashPixVersion", "Exif:ColorSpace",      "Exif:CompressedBitsPerPixel",
                                        "Exif:SubjectArea"};
    for (const char* tag : stale)
        if (OIIO::Strutil::iequals(name, tag)) return true;
    // Matched anywhere in the name, whatever prefix stands before it.
    return OIIO::Strutil::icontains(name, "thumbnail");
}

}  // namespace

OIIO::ParamValueList carried_metadata(const OIIO::ImageSpec& input) {
    // Compared as whole names, unlike the families below. "Orientation" is in neither list, so it
    // is dropped and a picture already turned upright is not turned a second time by its viewer.
    static const char* const plain[] = {
        "ICCProfile", "XResolution", "YResolution", "ResolutionUnit", "ImageDescription", "Artist",
        "Copyright",  "DateTime",    "Make",        "Model",          "Keywords",         "DocumentName"};
    static const char* const families[] = {"Exif:", "GPS:", "IPTC:", "XMP:", "photoshop:", "dc:", "xmp:", "xmpRights:"};
    OIIO::ParamValueList carried;
    for (const OIIO::ParamValue& attribute : input.extra_attribs) {
        const std::string name = attribute.name().string();
        bool kept = false;
        for (const char* tag : plain) kept = kept || OIIO::Strutil::iequals(name, tag);
        for (const char* family : families) kept = kept || starts_with(name, family);
        if (kept && !describes_the_file(name)) carried.push_back(attribute);
    }
    return carried;
}

bool is_valid_orientation(int orientation) { return orientation >= 1 && orientation <= 8; }

bool swaps_axes(int orientation) { return orientation >= 5 && orientation <= 8; }

// Works backwards from each output pixel to the stored one it shows, so every output pixel is
// written exactly once. `upright` is reshaped before `stored` is read, so the two must be
// different objects.
void upright_pixels(const standalone::World_Pixels& stored, int orientation, int row_padding,
                    standalone::World_Pixels& upright) {
    const int w = stored.width, h = stored.height;
    const int out_w = swaps_axes(orientation) ? h : w, out_h = swaps_axes(orientation) ? w : h;
    upright.reshape(stored.format, out_w, out_h, standalone::world_rowbytes(stored.format, out_w, row_padding));
    const std::size_t pixel = static_cast<std::size_t>(stored.format.pixel_bytes());
    for (int y = 0; y < out_h; ++y) {
        unsigned char* row = upright.row(y);
        for (int x = 0; x < out_w; ++x) {
            // The stored pixel shown at (x, y), by EXIF's eight layouts.
            int sx = x, sy = y;
            // With w = 4 and h = 3, orientation 6 gives a picture 3 wide and 4 high: its (0, 0)
            // reads stored (0, 2), the bottom left corner, and its (2, 3) reads stored (3, 0). The
            // default covers 1 and numbers outside 1 to 8, which copy straight across.
            switch (orientation) {
                case 2: sx = w - 1 - x; break;
                case 3: sx = w - 1 - x, sy = h - 1 - y; break;
                case 4: sy = h - 1 - y; break;
                case 5: sx = y, sy = x; break;
                case 6: sx = y, sy = h - 1 - x; break;
                case 7: sx = w - 1 - y, sy = h - 1 - x; break;
                case 8: sx = w - 1 - y, sy = x; break;
                default: break;
            }
            // Moves a pixel as plain bytes, so the depth and the channel order do not matter here.
            std::memcpy(row + x * pixel, stored.row(sy) + sx * pixel, pixel);
        }
    }
}

}  // namespace qm::tool
