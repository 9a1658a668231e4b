// Colour spaces through OpenColorIO: the config (the one $OCIO names, else the
// tool's own), what space a file is in, and conversions between spaces.
#pragma once

#include "tool/image_io/png_chunks.h"

#include <OpenImageIO/imageio.h>

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace qm::tool {

// The names of the tool's own config, built when $OCIO is unset.
namespace colour_space {
inline constexpr const char* srgb = "sRGB";
inline constexpr const char* linear_rec709 = "Linear Rec.709 (sRGB)";
inline constexpr const char* rec709 = "Rec.709";
inline constexpr const char* linear_rec2020 = "Linear Rec.2020";
inline constexpr const char* acescg = "ACEScg";
}  // namespace colour_space

// Where the names come from, for --help and the listing.
std::string colour_config_source();

// Every colour space's name in the config, in its order. Raises Bad_Input naming
// $OCIO's file and the problem when that config cannot be read.
std::vector<std::string> colour_space_names();

// `name` as the config spells it; raises Bad_Input naming `option` and the names
// that exist when there is no such space.
std::string checked_colour_space(const std::string& name, const std::string& option);

// True for a scene-linear space (by its encoding, else by its name).
bool is_scene_linear(const std::string& space);

// The space values are in when a float format keeps `space`'s light: `space` itself
// when scene-linear, else the config's scene-linear role.
std::string scene_linear_of(const std::string& space);

// The space of an image file as its header says: its ICC profile (RGB or grey,
// added to the config under "ICC: " and its description);
// for a PNG (`png_chunks` its chunks before the image data) its sRGB, gAMA and
// cHRM chunks, other values than sRGB's and linear's added as a space "PNG: ...";
// a DPX file's transfer (linear, Rec.709 and BT.601's curve, Cineon log); else
// OpenImageIO's reading of its tags (EXR linear in the space its chromaticities
// name; the colour-space tags of others), else the format's convention: floats
// linear, integers sRGB. Raises Bad_Input naming `owner` (the file) for a broken
// profile.
std::string file_colour_space(const OIIO::ImageSpec& image_format, const std::string& owner,
                              const std::vector<Png_Chunk>& png_chunks = {});

// The DPX transfer characteristic of `space`, as OpenImageIO's "dpx:Transfer"
// spells it, for the spaces a DPX file's transfer names; else empty.
std::string dpx_transfer_of(const std::string& space);

// The CIE xy of red, green, blue and white of the tool's linear spaces, as
// OpenEXR's chromaticities hold them; empty for other spaces.
std::vector<float> chromaticities_of(const std::string& space);

// The space of a clip by its transfer tag (FFmpeg's AVColorTransferCharacteristic):
// Rec.709 video for the BT.709 and BT.601 curves, else sRGB.
std::string video_colour_space(int transfer);

// A conversion between two spaces of straight RGB(A) floats; alpha passes.
class Colour_Conversion {
public:
    Colour_Conversion(const std::string& from, const std::string& to);
    bool is_identity() const { return !processor; }
    // `count` pixels of `channels` floats (3 or 4, red, green, blue first), in place.
    void apply(float* values, std::size_t count, int channels) const;

private:
    std::shared_ptr<const void> processor;  // OpenColorIO's CPU processor; null: nothing to do
};

// The transfer tag (FFmpeg's AVColorTransferCharacteristic) a clip written in
// `space` carries: IEC 61966-2-1 for sRGB, BT.709 for Rec.709 (both on BT.709
// primaries); unspecified (2) for a space no tag names.
int video_transfer_of(const std::string& space);

}  // namespace qm::tool
