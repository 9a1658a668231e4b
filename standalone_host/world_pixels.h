#pragma once

// Conversions between the host-independent images of the standalone host and the
// worlds it hands to the plug-in: downsampling, pixel formats, channel orders.

#include <cstdint>
#include <vector>

#include "AE_EffectPixelFormat.h"
#include "standalone_host/standalone_host.h"

namespace qm::standalone {

// A world format as the host lays it out.
struct World_Format {
    Host_Kind kind = Host_Kind::After_Effects;  // ARGB or BGRA order
    int bits = 8;
    int component_bytes() const { return bits / 8; }
    int pixel_bytes() const { return 4 * component_bytes(); }
    bool operator==(const World_Format& other) const { return kind == other.kind && bits == other.bits; }
};

// Pixels laid out as the host's worlds are: `format`'s channel order and depth, in
// host component units, rows `rowbytes` apart. A layer given this way reaches the
// plug-in without a conversion, as a host hands out frames it holds in its own
// layout, and a render can lay its output into one. `reshape` keeps the memory it
// already has, so a buffer reused from frame to frame is neither allocated nor
// cleared again.
struct World_Pixels {
    World_Format format;
    int width = 0;
    int height = 0;
    std::size_t rowbytes = 0;
    std::vector<unsigned char> bytes;

    void reshape(const World_Format& new_format, int new_width, int new_height, std::size_t new_rowbytes);
    unsigned char* row(int y) { return bytes.data() + static_cast<std::size_t>(y) * rowbytes; }
    const unsigned char* row(int y) const { return bytes.data() + static_cast<std::size_t>(y) * rowbytes; }
};

// The bytes a world of `width` pixels needs per row when the host pads each row
// with `row_padding` bytes.
inline std::size_t world_rowbytes(const World_Format& format, int width, int row_padding) {
    return static_cast<std::size_t>(width) * format.pixel_bytes() + static_cast<std::size_t>(row_padding);
}

// A checksum of the pixel bytes of every row (not the padding), to tell whether
// anything wrote into them.
std::uint64_t pixel_checksum(const World_Pixels& pixels);

// Integer factor of a downsampling ratio 1/N; throws std::invalid_argument for a
// ratio that is not of that form.
int downsample_factor(const PF_RationalScale& ratio);

// Pixels along an axis of `length` full-resolution pixels at 1/factor: a partial
// box at the end still makes a pixel.
int downsampled_length(int length, int factor);

// The image averaged over boxes of fx by fy pixels (partial boxes at the right and
// bottom edges average what they cover).
Image downsample(const Image& image, int fx, int fy);

// Bytes of a world of `width` x `height` pixels laid out in `format`, rows
// `rowbytes` apart; the row padding is filled with `padding_byte`.
std::vector<unsigned char> world_bytes(const Image& image, const World_Format& format, int rowbytes,
                                       unsigned char padding_byte);

// The pixels of a world back in red, green, blue, alpha order.
Image image_from_world(const unsigned char* data, int width, int height, int rowbytes, const World_Format& format);

// The pixels of a World_Pixels back in red, green, blue, alpha order.
Image image_from_world(const World_Pixels& pixels);

// The After Effects or Premiere Pro code of a format.
A_long format_code(const World_Format& format);

}  // namespace qm::standalone
