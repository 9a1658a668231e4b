// Conversions between the standalone host's images and the worlds it hands the plug-in.

#include "standalone_host/world_pixels.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <string>

namespace qm::standalone {

namespace {

// Index into red, green, blue, alpha of each component in memory order.
const int* memory_order(Host_Kind kind) {
    // Position c in memory holds component order[c] of red, green, blue, alpha: in the After
    // Effects layout the first component is order[0] = 3, alpha, and in Premiere's it is 2, blue.
    static const int argb[4] = {3, 0, 1, 2};
    static const int bgra[4] = {2, 1, 0, 3};
    return kind == Host_Kind::After_Effects ? argb : bgra;
}

// The value clamped to 0 .. max and rounded half away from zero, as lround does,
// without its cost per component: below 2^24 the fraction x - trunc(x) is exact.
// Not-a-number gives 0.
unsigned round_component(float value, float max) {
    // The negated comparison is false for not-a-number as well as for zero and negatives, so none
    // of them reaches the cast below, where they would be undefined.
    if (!(value > 0.0f)) return 0;
    const float clamped = value < max ? value : max;
    const auto whole = static_cast<unsigned>(clamped);
    // 127.5 gives 127 + 1 = 128 and 127.4 gives 127. A clamped value has no fraction, so the
    // result never exceeds max.
    return whole + (clamped - static_cast<float>(whole) >= 0.5f ? 1u : 0u);
}

void store(unsigned char* p, float value, int bits) {
    if (bits == 8) {
        *p = static_cast<unsigned char>(round_component(value, 255.0f));
    } else if (bits == 16) {
        auto v = static_cast<std::uint16_t>(round_component(value, 32768.0f));
        std::memcpy(p, &v, 2);
    } else {
        // Floats go in unclamped and unrounded, so negatives and values above 1 survive; only the
        // integer depths lose them.
        std::memcpy(p, &value, 4);
    }
}

// Reverses store without rescaling: full stays 255 at 8 bits and 32768 at 16. A 16-bit value above
// 32768 comes back as it is. The memcpy calls make any alignment of p valid.
float load(const unsigned char* p, int bits) {
    if (bits == 8) return *p;
    if (bits == 16) {
        std::uint16_t v;
        std::memcpy(&v, p, 2);
        return v;
    }
    float v;
    std::memcpy(&v, p, 4);
    return v;
}

}  // namespace

Image::Image(int w, int h, float red, float green, float blue, float alpha) : width(w), height(h) {
    rgba.resize(static_cast<std::size_t>(w) * h * 4);
    for (std::size_t i = 0; i < rgba.size(); i += 4) {
        rgba[i] = red;
        rgba[i + 1] = green;
        rgba[i + 2] = blue;
        rgba[i + 3] = alpha;
    }
}

int Layer::width() const { return pixels ? pixels->width : image.width; }
int Layer::height() const { return pixels ? pixels->height : image.height; }

// Unreduced ratios pass as long as they divide evenly: 2/4 gives 2, while 2/3 throws. The
// numerator is tested first, so the remainder is never taken by zero and the cast to unsigned
// never sees a negative.
int downsample_factor(const PF_RationalScale& ratio) {
    if (ratio.num <= 0 || ratio.den == 0 || ratio.den % static_cast<A_u_long>(ratio.num) != 0)
        throw std::invalid_argument("downsampling must be 1/N, not " + std::to_string(ratio.num) + "/" +
                                    std::to_string(ratio.den));
    return static_cast<int>(ratio.den / static_cast<A_u_long>(ratio.num));
}

// Rounds up, so leftover pixels at the edge still get an output pixel: 5 by a factor of 2 gives 3.
int downsampled_length(int length, int factor) { return (length + factor - 1) / factor; }

// Averages each component on its own, without weighting colour by alpha. Both factors must be at
// least 1.
Image downsample(const Image& image, int fx, int fy) {
    if (fx == 1 && fy == 1) return image;
    Image out(downsampled_length(image.width, fx), downsampled_length(image.height, fy));
    for (int y = 0; y < out.height; ++y) {
        for (int x = 0; x < out.width; ++x) {
            double sum[4] = {0, 0, 0, 0};
            int count = 0;
            // Boxes are cut off at the image's edge and divided by the pixels really summed: at
            // width 5 and factor 2, the last box holds column 4 alone. As the output size is
            // rounded up, every box has at least one pixel, so count is never 0.
            for (int sy = y * fy; sy < std::min(image.height, (y + 1) * fy); ++sy) {
                for (int sx = x * fx; sx < std::min(image.width, (x + 1) * fx); ++sx) {
                    const float* p = image.at(sx, sy);
                    for (int c = 0; c < 4; ++c) sum[c] += p[c];
                    ++count;
                }
            }
            float* q = out.at(x, y);
            for (int c = 0; c < 4; ++c) q[c] = static_cast<float>(sum[c] / count);
        }
    }
    return out;
}

// rowbytes must cover at least the width times four components, or rows overlap and the last one
// runs past the buffer. Bytes beyond a row's pixels keep padding_byte: 3 pixels at 8 bits fill 12
// bytes of each row.
std::vector<unsigned char> world_bytes(const Image& image, const World_Format& format, int rowbytes,
                                       unsigned char padding_byte) {
    // Never empty, so that even a world without pixels has a data pointer.
    std::vector<unsigned char> bytes(std::max<std::size_t>(1, static_cast<std::size_t>(rowbytes) * image.height),
                                     padding_byte);
    const int* order = memory_order(format.kind);
    const int cb = format.component_bytes();
    for (int y = 0; y < image.height; ++y) {
        unsigned char* row = bytes.data() + static_cast<std::size_t>(y) * rowbytes;
        for (int x = 0; x < image.width; ++x) {
            const float* p = image.at(x, y);
            for (int c = 0; c < 4; ++c) store(row + (x * 4 + c) * cb, p[order[c]], format.bits);
        }
    }
    return bytes;
}

// The inverse of world_bytes: the order table now indexes the destination. Row padding is skipped,
// so its content has no effect on the image.
Image image_from_world(const unsigned char* data, int width, int height, int rowbytes, const World_Format& format) {
    Image image(width, height);
    const int* order = memory_order(format.kind);
    const int cb = format.component_bytes();
    for (int y = 0; y < height; ++y) {
        const unsigned char* row = data + static_cast<std::size_t>(y) * rowbytes;
        for (int x = 0; x < width; ++x) {
            float* p = image.at(x, y);
            for (int c = 0; c < 4; ++c) p[order[c]] = load(row + (x * 4 + c) * cb, format.bits);
        }
    }
    return image;
}

// Existing bytes are not cleared, so a reused buffer holds stale pixels until it is written.
// Shrinking keeps the vector's capacity, which spares an allocation when frames vary in size.
void World_Pixels::reshape(const World_Format& new_format, int new_width, int new_height, std::size_t new_rowbytes) {
    format = new_format;
    width = new_width;
    height = new_height;
    rowbytes = new_rowbytes;
    bytes.resize(std::max<std::size_t>(1, rowbytes * static_cast<std::size_t>(std::max(0, height))));
}

Image image_from_world(const World_Pixels& pixels) {
    return image_from_world(pixels.bytes.data(), pixels.width, pixels.height, static_cast<int>(pixels.rowbytes),
                            pixels.format);
}

// Covers pixel bytes only: row padding is left out, and so are the format and width themselves.
// Words are read in the machine's own byte order, so sums compare only between machines that share
// it.
std::uint64_t pixel_checksum(const World_Pixels& pixels) {
    // Four independent lanes of 64-bit words, so the loop runs at memory speed; the
    // tail of a row is folded in byte by byte.
    const std::size_t row_bytes = static_cast<std::size_t>(pixels.width) * pixels.format.pixel_bytes();
    std::uint64_t lanes[4] = {0x9E3779B97F4A7C15u, 0xC2B2AE3D27D4EB4Fu, 0x165667B19E3779F9u, 0x27D4EB2F165667C5u};
    for (int y = 0; y < pixels.height; ++y) {
        const unsigned char* row = pixels.row(y);
        std::size_t i = 0;
        // A row of 40 bytes takes one round of 32 and leaves 8 bytes for the tail loop.
        for (; i + 32 <= row_bytes; i += 32) {
            for (int lane = 0; lane < 4; ++lane) {
                std::uint64_t word;
                std::memcpy(&word, row + i + 8 * lane, 8);
                // Multiplying by an odd number modulo 2^64 is reversible, so a change confined to
                // one word always changes its lane, and through the final fold the sum.
                lanes[lane] = (lanes[lane] ^ word) * 0x100000001B3u;
            }
        }
        for (; i < row_bytes; ++i) lanes[0] = (lanes[0] ^ row[i]) * 0x100000001B3u;
        // Mixing in the row number makes the division into rows count, even for rows without
        // pixels.
        lanes[1] = (lanes[1] ^ static_cast<std::uint64_t>(y)) * 0x100000001B3u;
    }
    std::uint64_t sum = lanes[0];
    for (int lane = 1; lane < 4; ++lane) sum = (sum ^ lanes[lane]) * 0x100000001B3u;
    return sum;
}

A_long format_code(const World_Format& format) { return pixel_format_code(format.kind, format.bits); }

// Neither switch has a default, so any other depth drops through to the throw at the end, for
// format_code's callers too.
A_long pixel_format_code(Host_Kind kind, int bits) {
    if (kind == Host_Kind::After_Effects) {
        switch (bits) {
            case 8: return PF_PixelFormat_ARGB32;
            case 16: return PF_PixelFormat_ARGB64;
            case 32: return PF_PixelFormat_ARGB128;
        }
    } else {
        switch (bits) {
            case 8: return static_cast<A_long>(PrPixelFormat_BGRA_4444_8u);
            case 16: return static_cast<A_long>(PrPixelFormat_BGRA_4444_16u);
            case 32: return static_cast<A_long>(PrPixelFormat_BGRA_4444_32f);
        }
    }
    throw std::invalid_argument("bits per component must be 8, 16 or 32, not " + std::to_string(bits));
}

}  // namespace qm::standalone
