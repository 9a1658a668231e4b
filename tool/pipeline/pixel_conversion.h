#pragma once

// The one pass per direction that moves pixels between file values and the host's
// world layout: channel order, grey spread, opaque alpha and the depth mapping. Each
// runs in place on a World_Pixels, row by row, so a decoder can write straight
// into the buffer that the plug-in then sees.

#include "standalone_host/world_pixels.h"

#include <cstdint>
#include <functional>

namespace qm::tool {

// Render depths are 8, 16 or 32 bits per component. At 16 bits the host's
// components run from 0 to 32768 while files run from 0 to 65535; these are the
// exact maps between the two (round to nearest, halves up). 8 bits and floats pass
// unchanged.
std::uint16_t host_from_file_16(std::uint16_t file_value);
std::uint16_t file_from_host_16(std::uint16_t host_value);

// Where red, green, blue and alpha lie among the channels of a file's pixel: the
// first three colour channels, a grey channel spread to all three, alpha from the
// alpha channel or opaque without one.
struct File_Channels {
    int count = 4;  // channels per pixel as decoded
    int red = 0, green = 1, blue = 2;
    int alpha = -1;  // -1: none, opaque

    static File_Channels of(int channel_count, int alpha_channel);
};

// Rows [first_row, end_row) of `pixels`, whose pixels hold file values in their
// first `channels.count` components (units of the depth of `pixels.format`: 0 to
// 255, 0 to 65535, floats), become host components in the world's order. `source`
// null converts in place; otherwise the file values are read from `source`, rows
// `source_rowbytes` apart, a pixel every `channels.count` components.
void host_rows_from_file(standalone::World_Pixels& pixels, const File_Channels& channels, int first_row, int end_row,
                         const unsigned char* source = nullptr, std::size_t source_rowbytes = 0);

// Rows [first_row, end_row) of `pixels` in place from host components in the
// world's order to file values: red, green, blue and, for `count` 4, alpha, in the
// first `count` components of each pixel.
void file_rows_from_host(standalone::World_Pixels& pixels, int count, int first_row, int end_row);

// Rows [first_row, end_row) of `pixels` in place through `map`, which gets each
// row as red, green, blue, alpha floats (integer depths scaled to 0..1) and
// changes them; integers are rounded back and clamped.
using Float_Row_Map = std::function<void(float* rgba, int width)>;
void map_host_rows(standalone::World_Pixels& pixels, int first_row, int end_row, const Float_Row_Map& map);

// True when every pixel of `pixels` has full alpha.
bool is_opaque(const standalone::World_Pixels& pixels);

// Calls `band(first_row, end_row)` over bands of the rows 0 .. `rows`, on a pool
// of all processors; when another frame holds the pool, on the calling thread.
void for_row_bands(int rows, const std::function<void(int, int)>& band);

}  // namespace qm::tool
