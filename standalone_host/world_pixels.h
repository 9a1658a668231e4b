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
};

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

// The After Effects or Premiere Pro code of a format.
A_long format_code(const World_Format& format);

}  // namespace qm::standalone
