// What the dot kernel does differently for each component type: the maximum, how a
// mask pixel becomes a value, and how the lanes of results become the components
// of whole pixels. Included by morvane_kernel.cpp only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "effect/morvane_kernel_lanes.h"

namespace qm::morvane_kernel_detail {

// Stores the first `bytes` bytes of the vectors, one after the other: all of them
// as whole vectors, or (for lanes past a row's end, which stay unwritten) fewer.
// The first branch is not redundant: a copy of a constant size compiles to vector
// stores, while the copy of a variable size is a call; only a row's last group of
// lanes takes it.
template <class Part, int parts>
MORVANE_LANES void store_pixels(void* out, const Part (&part)[parts], std::size_t bytes) {
    if (bytes == sizeof part) {
        std::memcpy(out, part, sizeof part);
    } else {
        std::memcpy(out, part, bytes);
    }
}

// a0 b0 a1 b1 ...: the lanes of two vectors interleaved, as two vectors.
template <class Part>
MORVANE_LANES void interleave(Part a, Part b, Part (&both)[2]) {
    if constexpr (sizeof a / sizeof a[0] == 2) {
        both[0] = __builtin_shufflevector(a, b, 0, 2);
        both[1] = __builtin_shufflevector(a, b, 1, 3);
    } else {
        both[0] = __builtin_shufflevector(a, b, 0, 4, 1, 5);
        both[1] = __builtin_shufflevector(a, b, 2, 6, 3, 7);
    }
}

// Results as integer components: plus one half, clamped to 0 .. max (not-a-number
// becomes 0), truncated.
template <int n>
MORVANE_LANES typename Vector_Types<n>::Word integer_components(Lanes<n> values, double max) {
    const Lanes<n> rounded = values + splat<Lanes<n>>(0.5);
    const Lanes<n> low = larger(rounded, splat<Lanes<n>>(0.0));  // not-a-number becomes 0
    const Lanes<n> clamped = smaller(low, splat<Lanes<n>>(max));
    return __builtin_convertvector(__builtin_convertvector(clamped.v, typename Vector_Types<n>::Int),
                                   typename Vector_Types<n>::Word);
}

// What varies with the component type of the pixel type `Core`: the maximum M (the
// pixel type's own), how a mask pixel becomes a value, how a result becomes a
// component. The mask mean adds red, blue, then green, in that order: for floats
// another order can round to a different sum (the integer types keep it too, so
// that the three read alike).
template <class Core, class Component = typename Core::Component>
struct Component_Arithmetic;

// The four results of n pixels, red, green, blue, alpha, in the order of their
// layout positions.
template <class Layout, class T>
MORVANE_LANES void by_position(const T (&rgba)[4], T (&positions)[4]) {
    positions[Layout::red] = rgba[0];
    positions[Layout::green] = rgba[1];
    positions[Layout::blue] = rgba[2];
    positions[Layout::alpha] = rgba[3];
}

// Each writes the four results of `valid` pixels at once: the components of a pixel
// are put together in vectors (for 8 bits one pixel in each 32-bit lane, for 16 bits
// in two halves) and stored as whole vectors.
template <class Core>
struct Component_Arithmetic<Core, unsigned char> {
    static constexpr double max = static_cast<double>(Core::max_value);
    static float alpha_value(unsigned char alpha) { return static_cast<float>(alpha) / static_cast<float>(max); }
    static float mean_value(unsigned char red, unsigned char green, unsigned char blue) {
        const int mean = (int{red} + int{blue} + int{green}) / 3;  // rounds down
        return static_cast<float>(mean) / static_cast<float>(max);
    }
    template <class Layout, int n>
    static MORVANE_LANES void output(const Lanes<n> (&rgba)[4], unsigned char* out, int valid) {
        using Word = typename Vector_Types<n>::Word;
        const Word components[4] = {integer_components(rgba[0], max), integer_components(rgba[1], max),
                                    integer_components(rgba[2], max), integer_components(rgba[3], max)};
        Word at[4];
        by_position<Layout>(components, at);
        const Word pixels[1] = {at[0] | at[1] << 8 | at[2] << 16 | at[3] << 24};
        store_pixels(out, pixels, 4 * static_cast<std::size_t>(valid));
    }
};

template <class Core>
struct Component_Arithmetic<Core, unsigned short> {
    static constexpr double max = static_cast<double>(Core::max_value);
    // A multiplication by the exact reciprocal of 2^15, not a division.
    static constexpr float inverse_max = 1.0f / static_cast<float>(max);
    static float alpha_value(unsigned short alpha) { return static_cast<float>(alpha) * inverse_max; }
    static float mean_value(unsigned short red, unsigned short green, unsigned short blue) {
        const int mean = (int{red} + int{blue} + int{green}) / 3;  // rounds down
        return static_cast<float>(mean) * inverse_max;
    }
    template <class Layout, int n>
    static MORVANE_LANES void output(const Lanes<n> (&rgba)[4], unsigned short* out, int valid) {
        using Word = typename Vector_Types<n>::Word;
        const Word components[4] = {integer_components(rgba[0], max), integer_components(rgba[1], max),
                                    integer_components(rgba[2], max), integer_components(rgba[3], max)};
        Word at[4];
        by_position<Layout>(components, at);
        Word pixels[2];
        interleave(at[0] | at[1] << 16, at[2] | at[3] << 16, pixels);
        store_pixels(out, pixels, 8 * static_cast<std::size_t>(valid));
    }
};

template <class Core>
struct Component_Arithmetic<Core, float> {
    static constexpr double max = static_cast<double>(Core::max_value);
    static float alpha_value(float alpha) { return alpha; }
    static float mean_value(float red, float green, float blue) { return (red + blue + green) / 3.0f; }
    // Rounded to single precision, no clamping; the four components of n pixels
    // transposed into pixel order.
    template <class Layout, int n>
    static MORVANE_LANES void output(const Lanes<n> (&rgba)[4], float* out, int valid) {
        typedef float Pixel __attribute__((vector_size(16)));
        Lanes<n> at[4];
        by_position<Layout>(rgba, at);
        if constexpr (n == 2) {
            // Two components of both pixels rounded at once: a0 a1 b0 b1.
            typedef double Both __attribute__((vector_size(32)));
            const Both ab = __builtin_shufflevector(at[0].v, at[1].v, 0, 1, 2, 3);
            const Both cd = __builtin_shufflevector(at[2].v, at[3].v, 0, 1, 2, 3);
            const Pixel low = __builtin_convertvector(ab, Pixel);
            const Pixel high = __builtin_convertvector(cd, Pixel);
            const Pixel pixels[2] = {__builtin_shufflevector(low, high, 0, 2, 4, 6),
                                     __builtin_shufflevector(low, high, 1, 3, 5, 7)};
            store_pixels(out, pixels, 16 * static_cast<std::size_t>(valid));
        } else {
            using Float = typename Vector_Types<n>::Float;
            Float rounded[4];
            for (int p = 0; p < 4; ++p) rounded[p] = __builtin_convertvector(at[p].v, Float);
            const Pixel ab_low = __builtin_shufflevector(rounded[0], rounded[1], 0, 4, 1, 5);  // a0 b0 a1 b1
            const Pixel ab_high = __builtin_shufflevector(rounded[0], rounded[1], 2, 6, 3, 7);
            const Pixel cd_low = __builtin_shufflevector(rounded[2], rounded[3], 0, 4, 1, 5);
            const Pixel cd_high = __builtin_shufflevector(rounded[2], rounded[3], 2, 6, 3, 7);
            const Pixel pixels[4] = {
                __builtin_shufflevector(ab_low, cd_low, 0, 1, 4, 5),
                __builtin_shufflevector(ab_low, cd_low, 2, 3, 6, 7),
                __builtin_shufflevector(ab_high, cd_high, 0, 1, 4, 5),
                __builtin_shufflevector(ab_high, cd_high, 2, 3, 6, 7)};
            store_pixels(out, pixels, 16 * static_cast<std::size_t>(valid));
        }
    }
};

}  // namespace qm::morvane_kernel_detail
