// The frames and controls shared by the kernel benchmark and the instruction
// counting driver, so that both measure the same work.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "effect/morvane_kernel.h"

namespace qm {
namespace bench {

// An owning image of one pixel type.
template <class Core>
struct Frame {
    Frame(long width, long height)
        : width(width), height(height), pitch(width * Core::pixel_size),
          bytes(static_cast<std::size_t>(pitch * height)) {
        std::memset(bytes.data(), 0, bytes.size());
    }

    Layer<Core> layer() {
        Layer<Core> result;
        result.description = Array_2d_Description{width, height};
        result.data = reinterpret_cast<typename Core::Component*>(bytes.data());
        result.pitch = pitch;
        return result;
    }

    // A deterministic, busy picture: every component differs from its neighbours.
    void fill_pattern(unsigned seed) {
        using C = typename Core::Component;
        const double max = static_cast<double>(Core::max_value);
        std::uint32_t state = seed * 2654435761u + 1u;
        for (long y = 0; y < height; ++y) {
            C* row = reinterpret_cast<C*>(bytes.data() + y * pitch);
            for (long i = 0; i < 4 * width; ++i) {
                state = state * 1664525u + 1013904223u;
                const double unit = static_cast<double>(state >> 8) / 16777216.0;
                row[i] = static_cast<C>(unit * max);
            }
        }
    }

    long width;
    long height;
    std::int64_t pitch;
    std::vector<unsigned char> bytes;
};

template <class Core>
using Parameters = typename Kernel_Morvane<Layer<Core>, Implementation_Cpu>::Parameters_In;

// Controls of a typical halftone: circles of up to 12 pixels, middle-point inside,
// input image outside.
template <class Core>
Parameters<Core> typical_parameters(Layer<Core> in, Layer<Core> out) {
    Parameters<Core> p;
    p.image_in = in;
    p.image_out = out;
    p.origin = {960.5f, 540.0f};
    p.max_circle_size = 12.0f;
    p.min_circle_size = 2.0f;
    p.border_thickness = 0.2f;
    p.distance = 2.0f;
    p.direction = 0.7853982f;
    p.border_color = {0.1f, 0.1f, 0.1f, 1.0f};
    p.inside_color = {1.0f, 0.9f, 0.2f, 1.0f};
    p.outside_color = {0.0f, 0.0f, 0.0f, 1.0f};
    p.relative_circle_thickness = 0.5f;
    p.use_for_border = 0;
    p.use_for_inside = 2;
    p.use_for_outside = 1;
    return p;
}

// The row path of a command-line word: eight, four, two or no-shortcuts; anything
// else is the widest.
inline Kernel_Morvane_Path path_named(const std::string& name) {
    if (name == "eight") return Kernel_Morvane_Path::eight_lanes;
    if (name == "four") return Kernel_Morvane_Path::four_lanes;
    if (name == "two") return Kernel_Morvane_Path::two_lanes;
    if (name == "no-shortcuts") return Kernel_Morvane_Path::no_shortcuts;
    return Kernel_Morvane_Path::widest;
}

}  // namespace bench
}  // namespace qm
