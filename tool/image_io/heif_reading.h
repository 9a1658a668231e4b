// HEIF decoding through libheif, with the decoded size checked against the header.
#pragma once

#include <string>
#include <vector>

namespace qm::tool {

// Decodes the primary image of a HEIF file (.heic, .heif, .avif) with libheif into
// 8-bit interleaved red, green, blue (and alpha when `channels` is 4), top row first.
// OpenImageIO 2.4's own HEIF reader copies rows of the size the file's header claims
// from a decoded image that may be smaller, reading past its end on a damaged file;
// here a decoded image of another size than `width` x `height` is an error. Answers
// false with the reason in `error`.
bool read_heif_pixels(const std::string& path, int width, int height, int channels, std::vector<unsigned char>& pixels,
                      std::string& error);

}  // namespace qm::tool
