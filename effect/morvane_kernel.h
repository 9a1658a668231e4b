// The dot kernel: its class, its input record and the paths its rows can take.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "image/geometry.h"
#include "image/kernel.h"
#include "image/layer.h"
#include "image/render_context.h"
#include "util/thread_pool.h"

namespace qm {

template <class Layer, class Implementation>
class Kernel_Morvane;

// The dot kernel: covers the plane with a rotated square grid of circles, sizes
// each circle from the mask and mixes an inside, a border and an outside colour by
// how much of each output pixel lies on the circle's disc, its ring and outside.
// Instantiated in morvane_kernel.cpp for the six typed layers.
template <class Layer>
class Kernel_Morvane<Layer, Implementation_Cpu> : public Kernel_Implementation<Implementation_Cpu> {
public:
    // Colours are red, green, blue, alpha in 0 .. 1 whatever the pixel layout.
    using Color = std::array<float, 4>;

    // Where a colour comes from; border and inside take every value other than 0
    // and 1 as the circle's middle point, outside takes it as the input image.
    enum Color_Source : std::int32_t { selected_color = 0, input_image = 1, middle_point_color = 2 };

    // The kernel's complete input, filled by the render and only read by the rows.
    struct Parameters_In {
        Layer image_in;
        Layer image_out;
        Layer mask;                     // absent: zero size, null data
        Vector_2<float> origin;         // grid anchor, host layer coordinates at the current resolution
        float max_circle_size = 0.0f;   // radius at mask value 1, full-resolution pixels
        float min_circle_size = 0.0f;   // radius at mask value 0
        float border_thickness = 0.0f;  // ring width as a fraction of a radius
        float distance = 0.0f;          // gap between the largest circles
        float direction = 0.0f;         // grid rotation in radians
        Color border_color{};
        Color inside_color{};
        Color outside_color{};
        float relative_circle_thickness = 0.0f;  // 0: equal ring widths, 1: proportional to the radius
        bool no_warp_on_circles = false;         // read the mask once per circle, at its centre
        bool blend_with_original = false;
        bool use_alpha_channel = false;  // mask value from alpha instead of the mean of red, green, blue
        bool invert_mask = false;
        std::int32_t use_for_border = 0;
        std::int32_t use_for_inside = 0;
        std::int32_t use_for_outside = 0;

        // Mask value for output pixel (x, y); 0 outside the mask or without one
        // (1 when inverted).
        double get_mask(long x, long y) const;

        // Normalised distance of point (px, py) from the rim of the circle centred at
        // (cx, cy) whose size follows `mask_value`: negative inside, 0 on the rim.
        double GetBorderDistance(double default_inner_radius, double px, double py, double cx, double cy,
                                 double mask_value) const;

        // Coverage of the point by the circle's inner disc, its border ring and the
        // outside. The caller zeroes the three weights; those that apply are overwritten.
        void GetParticialValues(double& inside, double& border, double& outside, double default_inner_radius, double px,
                                double py, double cx, double cy, double mask_value) const;
    };

    Kernel_Morvane() = default;
    explicit Kernel_Morvane(const Parameters_In& parameters) : parameters(parameters) {}
    ~Kernel_Morvane() override = default;

    // Logs a description of the inputs, then computes every output row on the
    // context's parallel_for, one item per row.
    void launch(Render_Context context) override;
    std::string name() const override;
    std::int64_t workload() const override;

    Parameters_In parameters;
};

// The row function: computes output row `iteration.index`, then calls the
// context's check_abort once.
template <class Layer, class Implementation>
void kernel_morvane_cpu(const ThreadPool::Iteration& iteration, Render_Context context,
                        const typename Kernel_Morvane<Layer, Implementation>::Parameters_In& parameters);

// The ways the rows can be computed; all of them give the same bits. `widest` takes
// the widest lanes the processor offers: eight with AVX-512, four with AVX2, else
// two, each with the exact shortcuts that pay on it (on aarch64, whose four lanes are
// two NEON registers, the two lanes, which execute fewer instructions there). The
// others ask for one path, taken where the processor has it (else the next narrower
// one); `no_shortcuts` is the four lanes without any shortcut, the benchmark's
// yardstick for the others.
enum class Kernel_Morvane_Path { widest, eight_lanes, four_lanes, two_lanes, no_shortcuts };

// For all launches from now on; for benchmarks and tests.
void set_kernel_morvane_path(Kernel_Morvane_Path path);

// The path the rows take now: the one asked for as the processor allows it.
Kernel_Morvane_Path kernel_morvane_path_in_use();

}  // namespace qm
