// What an image file says about its pixels beyond their values: its ICC profile,
// EXIF, XMP and IPTC, its resolution, and the orientation it is shown in.
#pragma once

#include "standalone_host/world_pixels.h"

#include <OpenImageIO/imageio.h>

#include <string>

namespace qm::tool {

// The attributes of an input that stay true of a render of it: the ICC profile,
// EXIF (less its size, orientation and thumbnail), GPS, IPTC and XMP, the
// resolution and the description tags. Format-specific settings (compression,
// subsampling, bit depth) and OpenImageIO's own notes are left behind.
OIIO::ParamValueList carried_metadata(const OIIO::ImageSpec& input);

// Orientation as EXIF numbers it: 1 upright; 2 to 8 the mirrorings and quarter
// turns that make the stored pixels upright.
bool is_valid_orientation(int orientation);
// True when the upright picture is the stored one turned a quarter (5 to 8).
bool swaps_axes(int orientation);

// The pixels of `stored`, laid out as the picture of `orientation` is shown,
// into `upright` (rows padded by `row_padding` bytes).
void upright_pixels(const standalone::World_Pixels& stored, int orientation, int row_padding,
                    standalone::World_Pixels& upright);

}  // namespace qm::tool
