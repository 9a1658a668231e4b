// The dot kernel: what a row needs before its pixels, the row computation of
// morvane_kernel_rows.h compiled once per instruction set and chosen at run time,
// the launch and the six instantiations.
//
// The arithmetic is fixed to the bit: double precision except where a float is
// named, sums in the order written, truncations toward zero. This unit is built
// with -ffp-contract=off and without fast-math so the compiler neither fuses nor
// reorders it. Hoisting a value out of the pixel loop is fine (it is the same
// operation on the same operands); rewriting a division as a multiplication by a
// reciprocal, or reassociating a sum, is not.

#include "effect/morvane_kernel.h"

#include <atomic>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <utility>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "effect/morvane_kernel_components.h"
#include "util/log_system.h"
#include "util/singleton.h"

namespace qm {

namespace {

using namespace morvane_kernel_detail;

// Truncation toward zero to a 64-bit integer, for pixel indices. Values beyond
// +-2^62 (only from degenerate scales or angles, or not-a-number) saturate there
// instead of being undefined, so that adding a layer offset cannot overflow either;
// such an index lies outside every image and is clamped or rejected as usual.
inline std::int64_t truncate_to_integer(double value) {
    constexpr double limit = 4611686018427387904.0;  // 2^62
    if (value < limit && value > -limit) return static_cast<std::int64_t>(value);
    return value > 0.0 ? INT64_C(4611686018427387904) : -INT64_C(4611686018427387904);
}

// Four components in the order red, green, blue, alpha.
struct Rgba {
    double c[4];
};

inline void premultiply(Rgba& color, double max) {
    const double factor = color.c[3] / max;
    color.c[0] *= factor;
    color.c[1] *= factor;
    color.c[2] *= factor;
}

// alpha / 255 for every 8-bit alpha, so that premultiplying an input pixel costs
// no division.
struct Alpha_Fractions_8 {
    Alpha_Fractions_8() {
        for (int alpha = 0; alpha < 256; ++alpha) fraction[alpha] = static_cast<double>(alpha) / 255.0;
    }
    double fraction[256];
};
const Alpha_Fractions_8 alpha_fractions_8;

template <class Core>
const typename Core::Component* pixel_address(const typename Core::Component* data, std::int64_t pitch, long x,
                                              long y) {
    return reinterpret_cast<const typename Core::Component*>(reinterpret_cast<const char*>(data) + y * pitch +
                                                             static_cast<std::int64_t>(x) * Core::pixel_size);
}

// A pixel at its component values, premultiplied when read from a straight image
// (the same product as premultiply(); 8-bit alphas take their fraction from the table).
template <class Core>
Rgba load_pixel(const typename Core::Component* pixel, bool straight) {
    using Layout = typename Core::Layout;
    using Component = typename Core::Component;
    Rgba color{{static_cast<double>(pixel[Layout::red]), static_cast<double>(pixel[Layout::green]),
                static_cast<double>(pixel[Layout::blue]), static_cast<double>(pixel[Layout::alpha])}};
    if (straight) {
        double factor;
        if constexpr (std::is_same_v<Component, unsigned char>)
            factor = alpha_fractions_8.fraction[pixel[Layout::alpha]];
        else factor = color.c[3] / Component_Arithmetic<Core>::max;
        color.c[0] *= factor;
        color.c[1] *= factor;
        color.c[2] *= factor;
    }
    return color;
}

// Reads mask values at output indices; one place for get_mask and the rows.
template <class Layer>
struct Mask_Reader {
    using Core = typename Layer::Core;
    using Component = typename Core::Component;
    using Arithmetic = Component_Arithmetic<Core>;

    explicit Mask_Reader(const typename Kernel_Morvane<Layer, Implementation_Cpu>::Parameters_In& parameters)
        : data(parameters.mask.data), pitch(parameters.mask.pitch), width(parameters.mask.description.width),
          height(parameters.mask.description.height),
          offset_x(parameters.image_out.origin.x - parameters.mask.origin.x),
          offset_y(parameters.image_out.origin.y - parameters.mask.origin.y), use_alpha(parameters.use_alpha_channel),
          invert(parameters.invert_mask) {}

    double value(long x, long y) const {
        const long mx = x + offset_x;
        const long my = y + offset_y;
        double value = 0.0;
        if (data != nullptr && mx >= 0 && my >= 0 && mx < width && my < height) {
            const Component* pixel = pixel_address<Core>(data, pitch, mx, my);
            using Layout = typename Core::Layout;
            value = use_alpha ? Arithmetic::alpha_value(pixel[Layout::alpha])
                              : Arithmetic::mean_value(pixel[Layout::red], pixel[Layout::green], pixel[Layout::blue]);
        }
        return invert ? 1.0 - value : value;
    }

    const Component* data;
    std::int64_t pitch;
    std::int64_t width;
    std::int64_t height;
    long offset_x;
    long offset_y;
    bool use_alpha;
    bool invert;
};

// The circle's outer and inner radius for a mask value.
template <class T>
struct Radii_Of {
    T outer;
    T inner;
};
using Radii = Radii_Of<double>;

// The record's values that size circles, in the precisions the sizing uses.
struct Circle_Sizing {
    template <class Parameters>
    explicit Circle_Sizing(const Parameters& parameters)
        : has_mask(parameters.mask.data != nullptr), max_size(parameters.max_circle_size),
          min_size(parameters.min_circle_size),
          size_range(static_cast<double>(parameters.max_circle_size - parameters.min_circle_size)),
          thickness(parameters.border_thickness), relative(parameters.relative_circle_thickness),
          absolute(static_cast<double>(1.0f - parameters.relative_circle_thickness)),
          largest_ring(static_cast<double>(largest_size(parameters) * parameters.border_thickness)) {}

    template <class Parameters>
    static float largest_size(const Parameters& parameters) {
        return parameters.max_circle_size > parameters.min_circle_size ? parameters.max_circle_size
                                                                       : parameters.min_circle_size;
    }

    Radii radii(double mask_value, double default_inner_radius) const {
        if (!has_mask) return Radii{max_size, default_inner_radius};
        const double outer = mask_value * size_range + min_size;
        const double shrunk = outer - largest_ring;
        const double inner = absolute * (shrunk > 0.0 ? shrunk : 0.0) + relative * (outer - outer * thickness);
        return Radii{outer, inner};
    }

    bool has_mask;
    double max_size;
    double min_size;
    double size_range;    // max - min, taken in single precision
    double thickness;     // t
    double relative;      // k
    double absolute;      // 1 - k, taken in single precision
    double largest_ring;  // L * t, taken in single precision
};

// How the rows read the mask: not at all (no mask layer), once per pixel, or once
// per candidate circle at its centre.
enum class Mask_Mode { none, per_pixel, per_circle };

// The exact shortcuts a row takes; both give the same bits. `all` takes the
// candidate circles of blocks of pixels that lie in one grid cell (or cross into
// the next) from that cell's run, reads the input pixels and the circles' colours a
// group of lanes at a time, reuses the un-premultiplying factor of a repeated alpha,
// and finds the cell index and the chosen circle without their divisions where that
// is certain. The eight lanes gain from them in every mask mode (measured on an
// AVX-512 Xeon), and so do the four lanes on an AVX2-only Zen 2 EPYC; on two lanes,
// without SSE4's blends, every selection they make costs three instructions and
// they lose.
enum class Shortcuts { none, all };

// Everything a row needs that does not change along it.
template <class Layer>
struct Row_Setup {
    using Core = typename Layer::Core;
    using Component = typename Core::Component;
    using Arithmetic = Component_Arithmetic<Core>;
    using Parameters = typename Kernel_Morvane<Layer, Implementation_Cpu>::Parameters_In;

    Row_Setup(const Parameters& parameters, long y) : mask(parameters), sizing(parameters) {
        sine = static_cast<double>(std::sin(parameters.direction));
        cosine = static_cast<double>(std::cos(parameters.direction));

        border_color = scaled_color(parameters.border_color);
        inside_color = scaled_color(parameters.inside_color);
        outside_color = scaled_color(parameters.outside_color);

        scale_x = parameters.image_in.scale.x;
        scale_y = parameters.image_in.scale.y;
        grid_x = static_cast<float>(truncate_to_integer(parameters.origin.x) - parameters.image_in.origin.x) /
                 parameters.image_in.scale.x;
        grid_y = static_cast<float>(truncate_to_integer(parameters.origin.y) - parameters.image_in.origin.y) /
                 parameters.image_in.scale.y;

        const float largest = Circle_Sizing::largest_size(parameters);
        const double cell_sum = static_cast<double>(parameters.distance + 2.0f * largest);
        cell = cell_sum > 0.0001 ? cell_sum : 0.0001;
        default_inner_radius = static_cast<double>(largest - largest * parameters.border_thickness);
        empty_choice_radii = sizing.radii(0.0, default_inner_radius);

        // The input is read only inside its bounds: outside them a pixel is transparent black.
        const Layer& in = parameters.image_in;
        in_has_pixels = in.data != nullptr && in.description.width > 0 && in.description.height > 0;
        in_data = in.data;
        in_pitch = in.pitch;
        in_last_x = in.description.width - 1;
        in_last_y = in.description.height - 1;
        in_row = in_has_pixels && y < in.description.height ? pixel_address<Core>(in.data, in.pitch, 0, y) : nullptr;
        in_row_width = in_row != nullptr ? in.description.width : 0;
        in_premultiplied = in.premultiplied;

        const Layer& out = parameters.image_out;
        out_row = reinterpret_cast<Component*>(reinterpret_cast<char*>(out.data) + y * out.pitch);
        out_premultiplied = out.premultiplied;
    }

    // Scaled to component units and premultiplied. A premultiplied input has its
    // colours premultiplied once per row, a straight one has every source colour
    // premultiplied per pixel; for a fixed colour both are the same product, so it
    // is taken here for either case.
    static Rgba scaled_color(const std::array<float, 4>& color) {
        Rgba scaled{{static_cast<double>(color[0]) * Arithmetic::max, static_cast<double>(color[1]) * Arithmetic::max,
                     static_cast<double>(color[2]) * Arithmetic::max, static_cast<double>(color[3]) * Arithmetic::max}};
        premultiply(scaled, Arithmetic::max);
        return scaled;
    }

    // The input pixel at (x, y) of this row, transparent black outside the input.
    // Premultiplied when the input is straight, as every input colour is mixed.
    Rgba own_pixel(long x) const {
        if (x < in_row_width) return load_pixel<Core>(pixel_address<Core>(in_row, 0, x, 0), !in_premultiplied);
        return Rgba{{0.0, 0.0, 0.0, 0.0}};
    }

    // The input pixel under a circle's centre, clamped into the input; premultiplied
    // like own_pixel.
    Rgba centre_pixel(std::int64_t cx, std::int64_t cy) const {
        if (!in_has_pixels) return Rgba{{0.0, 0.0, 0.0, 0.0}};
        const long x = cx < 0 ? 0 : (cx > in_last_x ? in_last_x : static_cast<long>(cx));
        const long y = cy < 0 ? 0 : (cy > in_last_y ? in_last_y : static_cast<long>(cy));
        return load_pixel<Core>(pixel_address<Core>(in_data, in_pitch, x, y), !in_premultiplied);
    }

    // The input pixel under the centre of the circle at (cx, cy), in full-resolution
    // units.
    Rgba pixel_under_centre(double cx, double cy) const {
        return centre_pixel(truncate_to_integer(cx * scale_x), truncate_to_integer(cy * scale_y));
    }

    Mask_Reader<Layer> mask;
    Circle_Sizing sizing;
    double sine = 0.0;
    double cosine = 0.0;
    Rgba border_color{};
    Rgba inside_color{};
    Rgba outside_color{};
    double scale_x = 1.0;
    double scale_y = 1.0;
    double grid_x = 0.0;
    double grid_y = 0.0;
    double cell = 0.0;
    double default_inner_radius = 0.0;
    Radii empty_choice_radii{};

    bool in_has_pixels = false;
    const Component* in_data = nullptr;
    std::int64_t in_pitch = 0;
    std::int64_t in_last_x = 0;
    std::int64_t in_last_y = 0;
    const Component* in_row = nullptr;
    std::int64_t in_row_width = 0;
    bool in_premultiplied = false;

    Component* out_row = nullptr;
    bool out_premultiplied = false;
};

// A row is computed in chunks of pixels, stage by stage: the stages of pure
// arithmetic run several pixels at a time in lanes, with every operation of the
// single pixel kept; the mask is read one pixel at a time, and so are the input
// pixels except where the row takes the shortcuts. The chunk's arrays live on the stack: nothing is
// allocated along a row.
constexpr int chunk_size = 64;  // a multiple of every lane count
// A chunk's pixels are also taken in blocks, a multiple of every lane count too:
// the pixels of a block that lies in one grid cell share their candidate circles.
constexpr int block_size = 8;
constexpr int blocks_per_chunk = chunk_size / block_size;

// What a row's grid computation may take as given.
struct Row_Grid {
    template <class Layer>
    Row_Grid(const Row_Setup<Layer>& setup, long width, long y) {
        py = static_cast<double>(y) / setup.scale_y;
        const double dy = py - setup.grid_y;
        dy_sine = dy * setup.sine;
        dy_cosine = dy * setup.cosine;
        int exponent = 0;
        power_of_two_scale = std::frexp(setup.scale_x, &exponent) == 0.5;
        inverse_scale_x = 1.0 / setup.scale_x;
        inverse_cell = 1.0 / setup.cell;
        // |u| and |v| are at most (|dx| + |dy|) (|sin| + |cos|); with a generous margin
        // the cell counts stay within 32 bits (not-a-number anywhere fails the test),
        // also for the pixels a row's last chunk computes past its end.
        const double last_x = static_cast<double>(width + chunk_size) / setup.scale_x;
        const double dx_bound = std::fabs(setup.grid_x) + std::fabs(last_x) + 1.0;
        const double spread = std::fabs(setup.sine) + std::fabs(setup.cosine);
        const double bound = (dx_bound + std::fabs(dy) + 1.0) * spread / setup.cell;
        small_cell_counts = bound < 1.0e9;
        // Along the row, the position grows with the pixel index, the grid coordinates
        // follow it monotonically, and so do the cell counts and the signs; with a
        // positive scale and everything finite, a cell's pixels come in one run.
        cells_follow_row = small_cell_counts && setup.scale_x > 0.0 && std::isfinite(setup.scale_x) &&
                           std::isfinite(setup.grid_x) && std::isfinite(setup.grid_y) && std::isfinite(setup.sine) &&
                           std::isfinite(setup.cosine) && std::isfinite(dy_sine) && std::isfinite(dy_cosine) &&
                           std::isfinite(setup.cell);
    }

    double py;
    double dy_sine;
    double dy_cosine;
    bool power_of_two_scale;
    double inverse_scale_x;  // exact where the scale is a power of two
    double inverse_cell;
    bool small_cell_counts;
    bool cells_follow_row;
};

template <class Layer, Mask_Mode mode>
struct Chunk {
    alignas(64) double px[chunk_size];
    // The four candidate centres C1 .. C4.
    alignas(64) double cx[4][chunk_size];
    alignas(64) double cy[4][chunk_size];
    // Circle radii: one set per pixel, or per candidate when sized at the centre.
    alignas(64) double outer[mode == Mask_Mode::per_circle ? 4 : 1][chunk_size];
    alignas(64) double inner[mode == Mask_Mode::per_circle ? 4 : 1][chunk_size];
    // 1 / (r - ri)^2 of each candidate's circle (per-circle mode, with the shortcuts).
    alignas(64) double inverse_divisor[mode == Mask_Mode::per_circle ? 4 : 1][chunk_size];
    alignas(64) double mask[chunk_size];  // the pixel's own mask value (per-pixel mode)
    // The chosen candidate, 0 .. 3, or -1 when none was accepted.
    alignas(64) double chosen[chunk_size];
    // Per lane of a block that crosses cells: all bits set where the pixel lies in
    // the cell the block ends in.
    alignas(64) std::int64_t at_end_run[chunk_size];
    // The pixel's coverage weights.
    alignas(64) double inside[chunk_size];
    alignas(64) double border[chunk_size];
    alignas(64) double outside[chunk_size];
    // At a group of lanes' first lane, in the rows that take whole colours: the
    // colour all its pixels take whole (0 border, 1 inside, 2 outside, -1 none), for
    // the border and the inside colour their circle in their run, and whether that is
    // the second run of a block that crosses. Such groups have no weights.
    signed char whole_source[chunk_size];
    signed char whole_circle[chunk_size];
    bool whole_in_end_run[chunk_size];
};

// Where a row's border, inside and outside colours come from, in that order: the
// input pixel under the chosen circle's centre, the input pixel at the pixel's own
// indices, or else the selected colour.
struct Color_Sources {
    bool from_centre[3];
    bool from_own[3];
    // Whether groups of pixels may take one colour whole: only in rows with runs, and
    // the mix's products of the other colours with 0 must be zeros, so the selected
    // colours must be finite.
    bool whole;
};

// Where the chunk's border, inside and outside colours come from.
struct Chunk_Colors {
    alignas(64) double own[4][chunk_size];     // input pixel at the pixel's indices
    alignas(64) double centre[4][chunk_size];  // input pixel under the chosen circle's middle point
    alignas(64) double blend[chunk_size];      // blend factor per pixel
};

// The row computation once per instruction set, each in a namespace of its own and
// under its target: the baseline (SSE2 on x86-64), AVX2 and AVX-512.
namespace baseline {
// Each header uses the ones before it, so their order must not be sorted.
// clang-format off
#include "effect/morvane_kernel_lanes.h"
#include "effect/morvane_kernel_pixels.h"
#include "effect/morvane_kernel_circles.h"
#include "effect/morvane_kernel_runs.h"
#include "effect/morvane_kernel_rows.h"
}  // namespace baseline

#if defined(__x86_64__)
#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2")
#endif
namespace avx2 {
#include "effect/morvane_kernel_lanes.h"
#include "effect/morvane_kernel_pixels.h"
#include "effect/morvane_kernel_circles.h"
#include "effect/morvane_kernel_runs.h"
#include "effect/morvane_kernel_rows.h"
}  // namespace avx2
#if defined(__clang__)
#pragma clang attribute pop
#pragma clang attribute push(__attribute__((target("avx512f,avx512dq,avx512vl,avx512bw"))), apply_to = function)
#else
#pragma GCC pop_options
#pragma GCC push_options
#pragma GCC target("avx512f,avx512dq,avx512vl,avx512bw")
#endif
namespace avx512 {
#include "effect/morvane_kernel_lanes.h"
#include "effect/morvane_kernel_pixels.h"
#include "effect/morvane_kernel_circles.h"
#include "effect/morvane_kernel_runs.h"
#include "effect/morvane_kernel_rows.h"
}  // namespace avx512
#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif
#endif
// clang-format on

template <class Layer, Mask_Mode mode>
void compute_row_two_lanes(const typename Kernel_Morvane<Layer, Implementation_Cpu>::Parameters_In& parameters,
                           const Row_Setup<Layer>& setup, long y) {
    baseline::compute_row_lanes<2, Shortcuts::none, Layer, mode>(parameters, setup, y);
}

#if defined(__x86_64__)
// The same row in four lanes built for AVX2, and in eight built for AVX-512 (neither
// with FMA, whose fused products would round differently); each is only called
// where the processor has its instructions.
template <class Layer, Mask_Mode mode, Shortcuts shortcuts = Shortcuts::all>
__attribute__((target("avx2"))) void compute_row_four_lanes(
    const typename Kernel_Morvane<Layer, Implementation_Cpu>::Parameters_In& parameters, const Row_Setup<Layer>& setup,
    long y) {
    avx2::compute_row_lanes<4, shortcuts, Layer, mode>(parameters, setup, y);
}

template <class Layer, Mask_Mode mode>
__attribute__((target("avx512f,avx512dq,avx512vl,avx512bw"))) void compute_row_eight_lanes(
    const typename Kernel_Morvane<Layer, Implementation_Cpu>::Parameters_In& parameters, const Row_Setup<Layer>& setup,
    long y) {
    avx512::compute_row_lanes<8, Shortcuts::all, Layer, mode>(parameters, setup, y);
}

int widest_lanes() {
    static const bool avx512 = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512dq") &&
                               __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx512bw");
    static const int lanes = avx512 ? 8 : __builtin_cpu_supports("avx2") ? 4 : 2;
    return lanes;
}
#else
template <class Layer, Mask_Mode mode, Shortcuts = Shortcuts::all>
void compute_row_four_lanes(const typename Kernel_Morvane<Layer, Implementation_Cpu>::Parameters_In& parameters,
                            const Row_Setup<Layer>& setup, long y) {
    baseline::compute_row_lanes<2, Shortcuts::none, Layer, mode>(parameters, setup, y);
}

template <class Layer, Mask_Mode mode>
void compute_row_eight_lanes(const typename Kernel_Morvane<Layer, Implementation_Cpu>::Parameters_In& parameters,
                             const Row_Setup<Layer>& setup, long y) {
    baseline::compute_row_lanes<2, Shortcuts::none, Layer, mode>(parameters, setup, y);
}

int widest_lanes() { return 2; }
#endif

std::atomic<Kernel_Morvane_Path> requested_path{Kernel_Morvane_Path::widest};

// The path asked for where the processor has it, else the next narrower one.
Kernel_Morvane_Path path_in_use() {
    const Kernel_Morvane_Path requested = requested_path.load(std::memory_order_relaxed);
    const int lanes = widest_lanes();
    switch (requested) {
        case Kernel_Morvane_Path::widest:
        case Kernel_Morvane_Path::eight_lanes:
            return lanes >= 8   ? Kernel_Morvane_Path::eight_lanes
                   : lanes >= 4 ? Kernel_Morvane_Path::four_lanes
                                : Kernel_Morvane_Path::two_lanes;
        case Kernel_Morvane_Path::four_lanes:
            return lanes >= 4 ? Kernel_Morvane_Path::four_lanes : Kernel_Morvane_Path::two_lanes;
        case Kernel_Morvane_Path::reference:
            return lanes >= 4 ? Kernel_Morvane_Path::reference : Kernel_Morvane_Path::two_lanes;
        case Kernel_Morvane_Path::two_lanes: break;
    }
    return Kernel_Morvane_Path::two_lanes;
}

template <class Layer, Mask_Mode mode>
void compute_row(const typename Kernel_Morvane<Layer, Implementation_Cpu>::Parameters_In& parameters,
                 const Row_Setup<Layer>& setup, long y) {
    switch (path_in_use()) {
        case Kernel_Morvane_Path::widest:
        case Kernel_Morvane_Path::eight_lanes: compute_row_eight_lanes<Layer, mode>(parameters, setup, y); return;
        case Kernel_Morvane_Path::four_lanes: compute_row_four_lanes<Layer, mode>(parameters, setup, y); return;
        case Kernel_Morvane_Path::reference:
            compute_row_four_lanes<Layer, mode, Shortcuts::none>(parameters, setup, y);
            return;
        case Kernel_Morvane_Path::two_lanes: compute_row_two_lanes<Layer, mode>(parameters, setup, y); return;
    }
}

template <class Layer>
void compute_row(const typename Kernel_Morvane<Layer, Implementation_Cpu>::Parameters_In& parameters, long y) {
    // An output without pixels has nothing to write.
    if (parameters.image_out.description.width <= 0 || parameters.image_out.data == nullptr) return;
    const Row_Setup<Layer> setup(parameters, y);
    if (parameters.mask.data == nullptr) compute_row<Layer, Mask_Mode::none>(parameters, setup, y);
    else if (parameters.no_warp_on_circles) compute_row<Layer, Mask_Mode::per_circle>(parameters, setup, y);
    else compute_row<Layer, Mask_Mode::per_pixel>(parameters, setup, y);
}

template <class Coordinate>
void write_origin(const char* label, const Vector_2<Coordinate>& origin) {
    write_log_entry(Log_System::Info, label, "(", origin.x, ", ", origin.y, ")", "\n");
}

void write_description(const char* label, const Array_2d_Description& description) {
    write_log_entry(Log_System::Info, label, description, "\n");
}

}  // namespace

void set_kernel_morvane_path(Kernel_Morvane_Path path) { requested_path.store(path, std::memory_order_relaxed); }

Kernel_Morvane_Path kernel_morvane_path_in_use() { return path_in_use(); }

template <class Layer>
double Kernel_Morvane<Layer, Implementation_Cpu>::Parameters_In::get_mask(long x, long y) const {
    return Mask_Reader<Layer>(*this).value(x, y);
}

template <class Layer>
double Kernel_Morvane<Layer, Implementation_Cpu>::Parameters_In::GetBorderDistance(double default_inner_radius,
                                                                                   double px, double py, double cx,
                                                                                   double cy, double mask_value) const {
    const Radii radii = Circle_Sizing(*this).radii(mask_value, default_inner_radius);
    return baseline::Border_Distance<double>(radii).of(baseline::squared_distance(px, py, cx, cy));
}

template <class Layer>
void Kernel_Morvane<Layer, Implementation_Cpu>::Parameters_In::GetParticialValues(double& inside, double& border,
                                                                                  double& outside,
                                                                                  double default_inner_radius,
                                                                                  double px, double py, double cx,
                                                                                  double cy, double mask_value) const {
    const Radii radii = Circle_Sizing(*this).radii(mask_value, default_inner_radius);
    baseline::coverage(inside, border, outside, radii, std::sqrt(baseline::squared_distance(px, py, cx, cy)));
}

template <class Layer, class Implementation>
void kernel_morvane_cpu(const ThreadPool::Iteration& iteration, Render_Context context,
                        const typename Kernel_Morvane<Layer, Implementation>::Parameters_In& parameters) {
    compute_row<Layer>(parameters, iteration.index);
    context.check_abort();
}

template <class Layer>
void Kernel_Morvane<Layer, Implementation_Cpu>::launch(Render_Context context) {
    write_origin("origin: ", parameters.origin);
    write_description("image in: ", parameters.image_in.description);
    write_origin("image in origin: ", parameters.image_in.origin);
    write_description("image out: ", parameters.image_out.description);
    write_origin("image out origin: ", parameters.image_out.origin);
    write_description("mask: ", parameters.mask.description);
    write_origin("mask origin: ", parameters.mask.origin);

    kernel_launch_cpu(static_cast<long>(parameters.image_out.description.height),
                      &kernel_morvane_cpu<Layer, Implementation_Cpu>, context, parameters);
}

template <class Layer>
std::string Kernel_Morvane<Layer, Implementation_Cpu>::name() const {
    return "Morvane";
}

template <class Layer>
std::int64_t Kernel_Morvane<Layer, Implementation_Cpu>::workload() const {
    constexpr std::int64_t pixel_size = Layer::Core::pixel_size;
    const auto area = [](const Layer& layer) { return layer.description.width * layer.description.height; };
    return (area(parameters.image_in) + area(parameters.image_out)) * pixel_size +
           area(parameters.mask) * 4 * pixel_size;
}

#define MORVANE_INSTANTIATE_KERNEL(CORE)                               \
    template class Kernel_Morvane<Layer<CORE>, Implementation_Cpu>;    \
    template void kernel_morvane_cpu<Layer<CORE>, Implementation_Cpu>( \
        const ThreadPool::Iteration&, Render_Context,                  \
        const Kernel_Morvane<Layer<CORE>, Implementation_Cpu>::Parameters_In&);

MORVANE_INSTANTIATE_KERNEL(Argb_8)
MORVANE_INSTANTIATE_KERNEL(Argb_16)
MORVANE_INSTANTIATE_KERNEL(Argb_32f)
MORVANE_INSTANTIATE_KERNEL(Bgra_8)
MORVANE_INSTANTIATE_KERNEL(Bgra_16)
MORVANE_INSTANTIATE_KERNEL(Bgra_32f)

#undef MORVANE_INSTANTIATE_KERNEL

}  // namespace qm
