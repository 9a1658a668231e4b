// The chunks of a PNG file ahead of its image data, walked without decoding it:
// what tells an animation (acTL) and the colour tags OpenImageIO keeps no part of
// (cHRM) or rounds (gAMA).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qm::tool {

struct Png_Chunk {
    std::string type;                 // four letters, as "gAMA"
    std::vector<unsigned char> data;  // only of chunks of up to 64 bytes, with a CRC that matches
    bool intact = false;              // the data was read and its CRC matches
};

// The chunks of the PNG file at `path` before the first IDAT, in file order, the
// first 1000 at most; empty for a file that is no PNG or cannot be read.
std::vector<Png_Chunk> png_chunks_before_image(const std::string& path);

// A four-byte number of a chunk, as PNG stores it: big-endian.
std::uint32_t png_number(const unsigned char* bytes);

}  // namespace qm::tool
