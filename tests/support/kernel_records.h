// Kernel records and the layers they point into, for the kernel's tests and its
// benchmarks: the controls' defaults, the worked example, a typical halftone, the
// pictures that fill the layers, and random pixels and controls.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "effect/morvane_kernel.h"
#include "random.h"
#include "test_image.h"

namespace qm::test {

template <class Core>
using Kernel_Record = typename Kernel_Morvane<Layer<Core>, Implementation_Cpu>::Parameters_In;

// The record of the controls at their defaults: circles of up to 20 pixels anchored
// at the output's centre, a white border a tenth of the radius wide, a clear inside
// and grey outside taken from the input.
template <class Core>
Kernel_Record<Core> default_record(Layer<Core> in, Layer<Core> out) {
    Kernel_Record<Core> p;
    p.image_in = in;
    p.image_out = out;
    p.origin = {float(out.description.width) * 0.5f, float(out.description.height) * 0.5f};
    p.max_circle_size = 20.0f;
    p.min_circle_size = 0.0f;
    p.border_thickness = 0.1f;
    p.border_color = {1.0f, 1.0f, 1.0f, 1.0f};
    p.inside_color = {0.0f, 0.0f, 0.0f, 0.0f};
    p.outside_color = {0.5f, 0.5f, 0.5f, 0.5f};
    p.use_for_outside = Kernel_Morvane<Layer<Core>, Implementation_Cpu>::input_image;
    return p;
}

// The grid of the worked example: circles of radius 20 every 40 pixels along the
// axes, anchored at (0, 0), inner radius 18, no mask, every colour selected.
template <class Core>
Kernel_Record<Core> worked_example_record(Layer<Core> in, Layer<Core> out) {
    Kernel_Record<Core> p = default_record<Core>(in, out);
    p.origin = {0.0f, 0.0f};
    p.inside_color = {1.0f, 0.0f, 0.5f, 1.0f};
    p.border_color = {0.0f, 1.0f, 0.5f, 1.0f};
    p.outside_color = {0.5f, 0.5f, 0.0f, 1.0f};
    p.use_for_outside = Kernel_Morvane<Layer<Core>, Implementation_Cpu>::selected_color;
    return p;
}

// Controls of a typical halftone: turned circles of up to 12 pixels, middle-point
// inside, input image outside.
template <class Core>
Kernel_Record<Core> typical_halftone_record(Layer<Core> in, Layer<Core> out) {
    Kernel_Record<Core> p = default_record<Core>(in, out);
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
    p.use_for_border = Kernel_Morvane<Layer<Core>, Implementation_Cpu>::selected_color;
    p.use_for_inside = Kernel_Morvane<Layer<Core>, Implementation_Cpu>::middle_point_color;
    p.use_for_outside = Kernel_Morvane<Layer<Core>, Implementation_Cpu>::input_image;
    return p;
}

// A deterministic, busy picture: every component differs from its neighbours.
template <class Core>
void fill_pattern(Test_Image<Core>& image, unsigned seed) {
    using C = typename Core::Component;
    const double max = static_cast<double>(Core::max_value);
    std::uint32_t state = seed * 2654435761u + 1u;
    for (long y = 0; y < image.height; ++y) {
        C* row = image.pixel(0, y);
        for (long i = 0; i < 4 * image.width; ++i) {
            state = state * 1664525u + 1013904223u;
            const double unit = static_cast<double>(state >> 8) / 16777216.0;
            row[i] = static_cast<C>(unit * max);
        }
    }
}

// A random component value; alpha favours 0, tiny values and full opacity so the
// premultiplication and the 0.001 threshold are exercised.
template <class T>
T random_component(Random& random, bool alpha) {
    if constexpr (std::is_same_v<T, float>) {
        if (alpha) {
            const long kind = random.integer(0, 19);
            if (kind < 2) return 0.0f;
            if (kind < 4) return 1.0f;
            if (kind < 5) return random.chance(0.5) ? 0.001f : float(random.uniform(0.0005, 0.0015));
            if (kind < 6) return float(random.uniform(1.0, 1.5));
            return float(random.uniform(0.0, 1.0));
        }
        if (random.chance(0.1)) return random.pick({0.0f, 1.0f, -0.0f});
        return float(random.uniform(-0.25, 1.25));
    } else {
        const long max = std::is_same_v<T, unsigned char> ? 255 : 32768;
        if (alpha) {
            const long kind = random.integer(0, 19);
            if (kind < 2) return 0;
            if (kind < 3) return T(random.integer(1, 2));
            if (kind < 6) return T(max);
        }
        if (random.chance(0.05)) return T(random.pick({0L, max}));
        return T(random.integer(0, max));
    }
}

// Fills every byte of the storage, padding included, then gives the pixels values
// of the component range.
template <class Core>
void fill_random(Test_Image<Core>& image, Random& random) {
    for (std::size_t i = 0; i < image.byte_count(); ++i) image.bytes()[i] = (unsigned char)random.integer(0, 255);
    using T = typename Core::Component;
    using Pos = typename Core::Layout;
    for (long y = 0; y < image.height; ++y)
        for (long x = 0; x < image.width; ++x) {
            T* p = image.pixel(x, y);
            p[Pos::red] = random_component<T>(random, false);
            p[Pos::green] = random_component<T>(random, false);
            p[Pos::blue] = random_component<T>(random, false);
            p[Pos::alpha] = random_component<T>(random, true);
        }
}

// The plug-in's conversion of the direction control from degrees.
inline float radians(double degrees) { return float((degrees / 360.0 * 3.14159265358979323846) * 2.0); }

// Random controls, in their ranges and beyond: sizes and distances below 0, every
// turn and far beyond the first, colour sources that are not 0, 1 or 2, anchors far
// from the image and grids so coarse that no candidate is accepted.
template <class Core>
void random_controls(Random& random, Kernel_Record<Core>& p) {
    const auto coordinate = [&random]() -> float {
        const long kind = random.integer(0, 9);
        if (kind < 2) return float(random.integer(-40, 80));
        if (kind < 3) return float(random.uniform(-1.0, 1.0));  // fractions either side of 0
        return float(random.uniform(-60.0, 100.0));
    };
    p.origin = {coordinate(), coordinate()};
    const long direction_kind = random.integer(0, 19);
    p.direction = direction_kind < 6   ? radians(random.pick({0.0, 90.0, 180.0, 270.0, -90.0, 45.0, 360.0, 720.0}))
                  : direction_kind < 7 ? radians(random.uniform(-1.0e5, 1.0e5))  // far from the first turn
                                       : radians(random.uniform(-720.0, 720.0));
    const auto size = [&random]() -> float {
        const long kind = random.integer(0, 19);
        if (kind < 2) return 0.0f;
        if (kind < 4) return float(random.uniform(-5.0, 0.0));
        if (kind < 5) return float(random.uniform(40.0, 100.0));
        if (kind < 7) return float(random.integer(1, 20));
        return float(random.uniform(0.0, 25.0));
    };
    p.max_circle_size = size();
    p.min_circle_size = random.chance(0.3) ? 0.0f : size();
    const auto unit = [&random]() -> float {
        const long kind = random.integer(0, 19);
        if (kind < 3) return 0.0f;
        if (kind < 5) return 1.0f;
        return float(random.uniform(0.0, 1.0));
    };
    // Now and then a ring wider than the radius.
    p.border_thickness = random.chance(0.05) ? float(random.uniform(1.0, 1.2)) : unit();
    p.relative_circle_thickness = unit();
    const long distance_kind = random.integer(0, 19);
    p.distance = distance_kind < 4   ? 0.0f
                 : distance_kind < 5 ? float(random.uniform(-12.0, 0.0))
                                     : float(random.uniform(0.0, 15.0));
    for (auto* color : {&p.border_color, &p.inside_color, &p.outside_color})
        for (int i = 0; i < 4; ++i)
            (*color)[std::size_t(i)] = random.chance(0.15)  ? float(random.integer(0, 1))
                                       : random.chance(0.1) ? float(random.uniform(-0.1, 1.1))  // beyond the range
                                                            : float(random.uniform(0.0, 1.0));
    const auto choice = [&random]() -> std::int32_t {
        return random.chance(0.1) ? random.pick({-1, 3, 7}) : std::int32_t(random.integer(0, 2));
    };
    p.use_for_border = choice();
    p.use_for_inside = choice();
    p.use_for_outside = choice();
    p.no_warp_on_circles = random.chance(0.5);
    p.blend_with_original = random.chance(0.5);
    p.use_alpha_channel = random.chance(0.5);
    p.invert_mask = random.chance(0.5);

    // An anchor far from the image: large grid coordinates, cut toward zero.
    if (random.chance(0.04)) p.origin = {float(random.uniform(-1.0e6, 1.0e6)), float(random.uniform(-1.0e5, 1.0e5))};
    // A grid so coarse and so far away that no candidate is accepted.
    if (random.chance(0.04)) {
        p.distance = 1.0e7f;
        p.border_thickness = 0.0f;
        p.origin.x = float(random.pick({-1.0, 1.0}) * random.uniform(3.0e6, 6.0e6));
    }
}

// A scale of the current resolution, the same on both axes more often than not.
inline Vector_2<float> random_scale(Random& random) {
    const auto one = [&random] {
        return random.pick({1.0f, 0.5f, 0.25f, 1.0f / 3.0f, 2.0f / 3.0f, 0.2f, 0.75f, 0.1f, 1.0f / 7.0f});
    };
    const float x = one();
    return {x, random.chance(0.7) ? x : one()};
}

}  // namespace qm::test
