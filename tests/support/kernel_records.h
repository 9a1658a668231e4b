// Kernel records and the layers they point into, for the kernel's tests and its
// benchmarks: the controls' defaults, the worked example, a typical halftone, and
// the pictures that fill the layers.
#pragma once

#include <cstdint>

#include "effect/morvane_kernel.h"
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

}  // namespace qm::test
