// The dot kernel's row computation, its launch and its six instantiations.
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
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "effect/morvane_kernel_components.h"
#include "effect/morvane_kernel_lanes.h"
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
        if constexpr (std::is_same_v<Component, unsigned char>) factor = alpha_fractions_8.fraction[pixel[Layout::alpha]];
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
        : data(parameters.mask.data),
          pitch(parameters.mask.pitch),
          width(parameters.mask.description.width),
          height(parameters.mask.description.height),
          offset_x(parameters.image_out.origin.x - parameters.mask.origin.x),
          offset_y(parameters.image_out.origin.y - parameters.mask.origin.y),
          use_alpha(parameters.use_alpha_channel),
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
        : has_mask(parameters.mask.data != nullptr),
          max_size(parameters.max_circle_size),
          min_size(parameters.min_circle_size),
          size_range(static_cast<double>(parameters.max_circle_size - parameters.min_circle_size)),
          thickness(parameters.border_thickness),
          relative(parameters.relative_circle_thickness),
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

// Squared distance between a point and a circle centre.
template <class T>
MORVANE_LANES T squared_distance(T px, T py, T cx, T cy) {
    const T dx = cx - px;
    const T dy = cy - py;
    return dx * dx + dy * dy;
}

// (d^2 - r^2) / (r - ri)^2 for one circle size, undivided when the ring has no
// width (dividing by 1 is exact, so that case needs no branch either).
template <class T>
struct Border_Distance {
    MORVANE_LANES explicit Border_Distance(const Radii_Of<T>& radii)
        : outer_squared(radii.outer * radii.outer),
          divisor(select((radii.outer - radii.inner) == constant<T>(0.0), constant<T>(1.0),
                         (radii.outer - radii.inner) * (radii.outer - radii.inner))) {}

    MORVANE_LANES T of(T squared) const { return (squared - outer_squared) / divisor; }

    T outer_squared;
    T divisor;
};

// Coverage weights of a pixel at distance d from the centre: how much of it lies on
// the inner disc, on the ring and outside.
template <class T>
MORVANE_LANES void coverage(T& inside, T& border, T& outside, const Radii_Of<T>& radii, T d) {
    const T zero = constant<T>(0.0);
    const T one = constant<T>(1.0);
    const T rim = radii.outer - d;
    const T outer_coverage = select(radii.outer <= d, zero, smaller(rim, one));
    outside = one - outer_coverage;
    const T q = radii.inner - d;
    const auto on_disc = radii.inner > d;
    const auto partly = q < one;
    inside = select(on_disc, smaller(q, one), zero);
    border = select(on_disc, select(partly, outer_coverage - q, zero), outer_coverage);
}

// How the rows read the mask: not at all (no mask layer), once per pixel, or once
// per candidate circle at its centre.
enum class Mask_Mode { none, per_pixel, per_circle };

// Everything a row needs that does not change along it.
template <class Layer>
struct Row_Setup {
    using Core = typename Layer::Core;
    using Component = typename Core::Component;
    using Arithmetic = Component_Arithmetic<Core>;
    using Parameters = typename Kernel_Morvane<Layer, Implementation_Cpu>::Parameters_In;

    Row_Setup(const Parameters& parameters, long y)
        : mask(parameters), sizing(parameters) {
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
// arithmetic run two pixels at a time in lanes, with every operation of the single
// pixel kept; reading pixels and the mask stays one pixel at a time. The chunk's
// arrays live on the stack: nothing is allocated along a row.
constexpr int chunk_size = 64;  // a multiple of every lane count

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
        // |u| and |v| are at most (|dx| + |dy|) (|sin| + |cos|); with a generous margin
        // the cell counts stay within 32 bits (not-a-number anywhere fails the test).
        const double last_x = static_cast<double>(width) / setup.scale_x;
        const double dx_bound = std::fabs(setup.grid_x) + std::fabs(last_x) + 1.0;
        const double spread = std::fabs(setup.sine) + std::fabs(setup.cosine);
        const double bound = (dx_bound + std::fabs(dy) + 1.0) * spread / setup.cell;
        small_cell_counts = bound < 1.0e9;
    }

    double py;
    double dy_sine;
    double dy_cosine;
    bool power_of_two_scale;
    bool small_cell_counts;
};

template <class Layer, Mask_Mode mode>
struct Chunk {
    alignas(32) double px[chunk_size];
    // The four candidate centres C1 .. C4.
    alignas(32) double cx[4][chunk_size];
    alignas(32) double cy[4][chunk_size];
    // Circle radii: one set per pixel, or per candidate when sized at the centre.
    alignas(32) double outer[mode == Mask_Mode::per_circle ? 4 : 1][chunk_size];
    alignas(32) double inner[mode == Mask_Mode::per_circle ? 4 : 1][chunk_size];
    alignas(32) double mask[chunk_size];  // the pixel's own mask value (per-pixel mode)
    // The chosen candidate, 0 .. 3, or -1 when none was accepted.
    alignas(32) double chosen[chunk_size];
    // The pixel's coverage weights.
    alignas(32) double inside[chunk_size];
    alignas(32) double border[chunk_size];
    alignas(32) double outside[chunk_size];
};

// Grid coordinates of each pixel and its four candidate centres.
template <int n, class Layer, Mask_Mode mode>
MORVANE_LANES void chunk_candidates(Chunk<Layer, mode>& chunk, const Row_Setup<Layer>& setup, const Row_Grid& grid,
                      double first_x, int lanes_end) {
    using V = Lanes<n>;
    const V scale_x = splat<V>(setup.scale_x);
    const V inverse_scale_x = splat<V>(1.0 / setup.scale_x);
    const V dy_sine = splat<V>(grid.dy_sine);
    const V dy_cosine = splat<V>(grid.dy_cosine);
    const V grid_x = splat<V>(setup.grid_x);
    const V grid_y = splat<V>(setup.grid_y);
    const V sine = splat<V>(setup.sine);
    const V cosine = splat<V>(setup.cosine);
    const V cell = splat<V>(setup.cell);
    const V zero = splat<V>(0.0);
    for (int i = 0; i < lanes_end; i += n) {
        const double x = first_x + static_cast<double>(i);
        // A pixel is taken at its index, with no half-pixel offset. Multiplying by the
        // reciprocal of a power of two is that division, exactly.
        const V index = splat<V>(x) + lane_indices<V>();
        const V px = grid.power_of_two_scale ? index * inverse_scale_x : index / scale_x;
        store_lanes(chunk.px + i, px);
        const V dx = px - grid_x;
        const V u = dx * cosine + dy_sine;
        const V v = dx * sine - dy_cosine;
        // The grid lines around (u, v); truncation toward zero brackets u and v on
        // both sides of the anchor.
        const V u_cells = u / cell;
        const V v_cells = v / cell;
        const V u0 = (grid.small_cell_counts ? truncate_small(u_cells) : truncate_toward_zero(u_cells)) * cell;
        const V v0 = (grid.small_cell_counts ? truncate_small(v_cells) : truncate_toward_zero(v_cells)) * cell;
        const V u1 = select(u > zero, u0 + cell, u0 - cell);
        const V v1 = select(v > zero, v0 + cell, v0 - cell);
        store_lanes(chunk.cx[0] + i, grid_x + (u0 * cosine + v0 * sine));
        store_lanes(chunk.cy[0] + i, grid_y + (u0 * sine - v0 * cosine));
        store_lanes(chunk.cx[1] + i, grid_x + (u0 * cosine + v1 * sine));
        store_lanes(chunk.cy[1] + i, grid_y + (u0 * sine - v1 * cosine));
        store_lanes(chunk.cx[2] + i, grid_x + (u1 * cosine + v1 * sine));
        store_lanes(chunk.cy[2] + i, grid_y + (u1 * sine - v1 * cosine));
        store_lanes(chunk.cx[3] + i, grid_x + (u1 * cosine + v0 * sine));
        store_lanes(chunk.cy[3] + i, grid_y + (u1 * sine - v0 * cosine));
    }
}

// The mask values the circle sizes follow, and the sizes.
template <class Layer, Mask_Mode mode>
MORVANE_LANES void chunk_radii(Chunk<Layer, mode>& chunk, const Row_Setup<Layer>& setup, long first_x, int lanes_end, long y) {
    const double default_inner = setup.default_inner_radius;
    if constexpr (mode == Mask_Mode::per_pixel) {
        for (int i = 0; i < lanes_end; ++i) {
            chunk.mask[i] = setup.mask.value(first_x + i, y);
            const Radii radii = setup.sizing.radii(chunk.mask[i], default_inner);
            chunk.outer[0][i] = radii.outer;
            chunk.inner[0][i] = radii.inner;
        }
    } else if constexpr (mode == Mask_Mode::per_circle) {
        // Neighbouring pixels mostly share their candidates: a centre equal to the
        // previous pixel's has the same size.
        for (int k = 0; k < 4; ++k) {
            double last_x = 0.0, last_y = 0.0;
            Radii radii{};
            for (int i = 0; i < lanes_end; ++i) {
                const double cx = chunk.cx[k][i];
                const double cy = chunk.cy[k][i];
                if (i == 0 || cx != last_x || cy != last_y) {
                    const double circle_mask =
                        setup.mask.value(static_cast<long>(truncate_to_integer(cx * setup.scale_x)),
                                         static_cast<long>(truncate_to_integer(cy * setup.scale_y)));
                    radii = setup.sizing.radii(circle_mask, default_inner);
                    last_x = cx;
                    last_y = cy;
                }
                chunk.outer[k][i] = radii.outer;
                chunk.inner[k][i] = radii.inner;
            }
        }
    } else {
        (void)chunk, (void)setup, (void)first_x, (void)lanes_end, (void)y, (void)default_inner;
    }
}

// The nearest circle in the normalised sense and the coverage weights. Ties keep
// the earlier candidate and not-a-number never wins; with no candidate accepted the
// pixel takes the circle at (0, 0) with mask value 0.
template <int n, class Layer, Mask_Mode mode>
MORVANE_LANES void chunk_choice(Chunk<Layer, mode>& chunk, const Row_Setup<Layer>& setup, double row_py, int lanes_end) {
    using V = Lanes<n>;
    const V fallback_outer = splat<V>(setup.empty_choice_radii.outer);
    const V fallback_inner = splat<V>(setup.empty_choice_radii.inner);
    const V py = splat<V>(row_py);
    const V zero = splat<V>(0.0);
    for (int i = 0; i < lanes_end; i += n) {
        const V px = load_lanes<V>(chunk.px + i);
        V best = splat<V>(999999999999.0);
        V squared = squared_distance(px, py, zero, zero);
        V chosen = splat<V>(-1.0);  // index of the chosen candidate, -1 for none
        V outer = fallback_outer, inner = fallback_inner;
        for (int k = 0; k < 4; ++k) {
            const int set = mode == Mask_Mode::per_circle ? k : 0;
            const Radii_Of<V> radii = mode == Mask_Mode::none
                                              ? Radii_Of<V>{fallback_outer, fallback_inner}
                                              : Radii_Of<V>{load_lanes<V>(chunk.outer[set] + i),
                                                                load_lanes<V>(chunk.inner[set] + i)};
            const V candidate_squared =
                squared_distance(px, py, load_lanes<V>(chunk.cx[k] + i), load_lanes<V>(chunk.cy[k] + i));
            const V distance = Border_Distance<V>(radii).of(candidate_squared);
            const Lane_Mask<n> take = distance < best;
            best = select(take, distance, best);
            squared = select(take, candidate_squared, squared);
            chosen = select(take, splat<V>(static_cast<double>(k)), chosen);
            if constexpr (mode == Mask_Mode::per_circle) {
                outer = select(take, radii.outer, outer);
                inner = select(take, radii.inner, inner);
            }
        }
        if constexpr (mode == Mask_Mode::per_pixel) {
            // Every candidate has the pixel's own size; the fallback has mask value 0.
            const Lane_Mask<n> accepted = chosen >= zero;
            outer = select(accepted, load_lanes<V>(chunk.outer[0] + i), fallback_outer);
            inner = select(accepted, load_lanes<V>(chunk.inner[0] + i), fallback_inner);
        }
        store_lanes(chunk.chosen + i, chosen);
        V inside, border, outside;
        coverage(inside, border, outside, Radii_Of<V>{outer, inner}, square_root(squared));
        store_lanes(chunk.inside + i, inside);
        store_lanes(chunk.border + i, border);
        store_lanes(chunk.outside + i, outside);
    }
}

// Where the chunk's border, inside and outside colours come from.
struct Chunk_Colors {
    alignas(32) double own[4][chunk_size];     // input pixel at the pixel's indices
    alignas(32) double centre[4][chunk_size];  // input pixel under the chosen circle's middle point
    alignas(32) double blend[chunk_size];      // blend factor per pixel
};

// Reads the input pixels a chunk needs, premultiplied when the input is straight.
template <class Layer, Mask_Mode mode>
MORVANE_LANES void chunk_gather(Chunk_Colors& colors, const Chunk<Layer, mode>& chunk, const Row_Setup<Layer>& setup, long first_x,
                  int lanes_end, bool needs_own, bool needs_centre) {
    if (needs_own) {
        for (int i = 0; i < lanes_end; ++i) {
            const Rgba own = setup.own_pixel(first_x + i);
            for (int c = 0; c < 4; ++c) colors.own[c][i] = own.c[c];
        }
    }
    if (needs_centre) {
        // Neighbouring pixels mostly take the same circle: the same centre reads the
        // same pixel.
        double last_x = 0.0, last_y = 0.0;
        Rgba centre{};
        for (int i = 0; i < lanes_end; ++i) {
            // Without an accepted candidate the circle is the one at (0, 0).
            const int k = static_cast<int>(chunk.chosen[i]);
            const double cx = k < 0 ? 0.0 : chunk.cx[k][i];
            const double cy = k < 0 ? 0.0 : chunk.cy[k][i];
            if (i == 0 || cx != last_x || cy != last_y) {
                centre = setup.centre_pixel(truncate_to_integer(cx * setup.scale_x),
                                            truncate_to_integer(cy * setup.scale_y));
                last_x = cx;
                last_y = cy;
            }
            for (int c = 0; c < 4; ++c) colors.centre[c][i] = centre.c[c];
        }
    }
}

// One output row. The mask mode is a template argument so that each row carries
// only the mask reads it needs.
template <int n, class Layer, Mask_Mode mode>
MORVANE_LANES void compute_row_lanes(const typename Kernel_Morvane<Layer, Implementation_Cpu>::Parameters_In& parameters,
                 const Row_Setup<Layer>& setup, long y) {
    using Core = typename Layer::Core;
    using Component = typename Core::Component;
    using Layout = typename Core::Layout;
    using Arithmetic = Component_Arithmetic<Core>;
    constexpr double max = Arithmetic::max;
    using V = Lanes<n>;

    const long width = static_cast<long>(parameters.image_out.description.width);
    using Kernel = Kernel_Morvane<Layer, Implementation_Cpu>;
    const bool border_own = parameters.use_for_border == Kernel::input_image;
    const bool border_centre = parameters.use_for_border != Kernel::selected_color && !border_own;
    const bool inside_own = parameters.use_for_inside == Kernel::input_image;
    const bool inside_centre = parameters.use_for_inside != Kernel::selected_color && !inside_own;
    const bool outside_own = parameters.use_for_outside != Kernel::selected_color;
    const bool needs_centre = border_centre || inside_centre;
    const bool blend = parameters.blend_with_original;
    const bool needs_own = border_own || inside_own || outside_own || blend;
    const bool straight_out = !setup.out_premultiplied;
    // Without a mask layer every mask value is 0 (1 when inverted).
    const double constant_mask = parameters.invert_mask ? 1.0 : 0.0;

    const Row_Grid grid(setup, width, y);
    Chunk<Layer, mode> chunk;
    Chunk_Colors colors;
    // Where each of the border, inside and outside colours is read, per component: a
    // selected colour is the same in every lane, read with step 0.
    const Rgba* fields[3] = {&setup.border_color, &setup.inside_color, &setup.outside_color};
    const bool from_centre[3] = {border_centre, inside_centre, false};
    const bool from_own[3] = {border_own, inside_own, outside_own};
    alignas(16) double field_lanes[3][4][n];
    const double* sources[3][4];
    int steps[3];
    for (int s = 0; s < 3; ++s) {
        steps[s] = from_centre[s] || from_own[s] ? 1 : 0;
        for (int c = 0; c < 4; ++c) {
            for (int lane = 0; lane < n; ++lane) field_lanes[s][c][lane] = fields[s]->c[c];
            sources[s][c] = from_centre[s] ? colors.centre[c] : from_own[s] ? colors.own[c] : field_lanes[s][c];
        }
    }

    Component* out = setup.out_row;
    for (long first = 0; first < width; first += chunk_size) {
        const int count = static_cast<int>(width - first < chunk_size ? width - first : chunk_size);
        // The stages run over whole groups of lanes; the lanes past the row's end
        // compute pixels that are never written.
        const int lanes_end = (count + n - 1) / n * n;
        chunk_candidates<n>(chunk, setup, grid, static_cast<double>(first), lanes_end);
        chunk_radii(chunk, setup, first, lanes_end, y);
        chunk_choice<n>(chunk, setup, grid.py, lanes_end);
        chunk_gather(colors, chunk, setup, first, lanes_end, needs_own, needs_centre);
        if (blend) {
            for (int i = 0; i < lanes_end; ++i) {
                if constexpr (mode == Mask_Mode::per_pixel) colors.blend[i] = chunk.mask[i];
                else if constexpr (mode == Mask_Mode::per_circle) colors.blend[i] = setup.mask.value(first + i, y);
                else colors.blend[i] = constant_mask;
            }
        }

        for (int i = 0; i < lanes_end; i += n) {
            const V weights[3] = {load_lanes<V>(chunk.border + i), load_lanes<V>(chunk.inside + i),
                                      load_lanes<V>(chunk.outside + i)};
            V result[4];
            for (int c = 0; c < 4; ++c) {
                V source[3];
                for (int s = 0; s < 3; ++s) source[s] = load_lanes<V>(sources[s][c] + i * steps[s]);
                result[c] = weights[0] * source[0] + (weights[1] * source[1] + (weights[2] * source[2] + splat<V>(0.0)));
            }

            if (blend) {
                const V b = load_lanes<V>(colors.blend + i);
                for (int c = 0; c < 4; ++c) {
                    const V original = load_lanes<V>(colors.own[c] + i);
                    result[c] = (result[c] - original) * b + original;
                }
            }

            if (straight_out) {
                // Un-premultiply by the alpha rounded to single precision, above 0.001.
                const V alpha = round_to_float(result[3]);
                const Lane_Mask<n> visible = alpha > splat<V>(static_cast<double>(0.001f));
                const V factor = splat<V>(max) / alpha;
                for (int c = 0; c < 3; ++c) result[c] = select(visible, result[c] * factor, result[c]);
            }

            // A lane past the row's end is not written.
            const int valid = count - i;
            Component* pixel = out + 4 * i;
            Arithmetic::template output<Layout>(result, pixel, valid < n ? valid : n);
        }
        out += 4 * count;
    }
}

template <class Layer, Mask_Mode mode>
void compute_row_two_lanes(const typename Kernel_Morvane<Layer, Implementation_Cpu>::Parameters_In& parameters,
                           const Row_Setup<Layer>& setup, long y) {
    compute_row_lanes<2, Layer, mode>(parameters, setup, y);
}

#if defined(__x86_64__) || defined(__i386__)
// The same row in four lanes, built for AVX2 (and not FMA, whose fused products
// would round differently); only called where the processor has AVX2.
template <class Layer, Mask_Mode mode>
__attribute__((target("avx2"))) void compute_row_four_lanes(
    const typename Kernel_Morvane<Layer, Implementation_Cpu>::Parameters_In& parameters, const Row_Setup<Layer>& setup,
    long y) {
    compute_row_lanes<4, Layer, mode>(parameters, setup, y);
}

bool four_lanes_available() {
    static const bool available = __builtin_cpu_supports("avx2");
    return available;
}
#else
template <class Layer, Mask_Mode mode>
void compute_row_four_lanes(const typename Kernel_Morvane<Layer, Implementation_Cpu>::Parameters_In& parameters,
                            const Row_Setup<Layer>& setup, long y) {
    compute_row_lanes<2, Layer, mode>(parameters, setup, y);
}

bool four_lanes_available() { return false; }
#endif

std::atomic<bool> baseline_lanes_only{false};

template <class Layer, Mask_Mode mode>
void compute_row(const typename Kernel_Morvane<Layer, Implementation_Cpu>::Parameters_In& parameters,
                 const Row_Setup<Layer>& setup, long y) {
    if (four_lanes_available() && !baseline_lanes_only.load(std::memory_order_relaxed))
        compute_row_four_lanes<Layer, mode>(parameters, setup, y);
    else
        compute_row_two_lanes<Layer, mode>(parameters, setup, y);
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

void set_kernel_morvane_baseline_lanes(bool baseline) {
    baseline_lanes_only.store(baseline, std::memory_order_relaxed);
}

template <class Layer>
double Kernel_Morvane<Layer, Implementation_Cpu>::Parameters_In::get_mask(long x, long y) const {
    return Mask_Reader<Layer>(*this).value(x, y);
}

template <class Layer>
double Kernel_Morvane<Layer, Implementation_Cpu>::Parameters_In::GetBorderDistance(double default_inner_radius,
                                                                                   double px, double py, double cx,
                                                                                   double cy, double mask_value) const {
    const Radii radii = Circle_Sizing(*this).radii(mask_value, default_inner_radius);
    return Border_Distance<double>(radii).of(squared_distance(px, py, cx, cy));
}

template <class Layer>
void Kernel_Morvane<Layer, Implementation_Cpu>::Parameters_In::GetParticialValues(
    double& inside, double& border, double& outside, double default_inner_radius, double px, double py, double cx,
    double cy, double mask_value) const {
    const Radii radii = Circle_Sizing(*this).radii(mask_value, default_inner_radius);
    coverage(inside, border, outside, radii, std::sqrt(squared_distance(px, py, cx, cy)));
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

#define MORVANE_INSTANTIATE_KERNEL(CORE)                                                              \
    template class Kernel_Morvane<Layer<CORE>, Implementation_Cpu>;                                      \
    template void kernel_morvane_cpu<Layer<CORE>, Implementation_Cpu>(                                   \
        const ThreadPool::Iteration&, Render_Context,                                                    \
        const Kernel_Morvane<Layer<CORE>, Implementation_Cpu>::Parameters_In&);

MORVANE_INSTANTIATE_KERNEL(Argb_8)
MORVANE_INSTANTIATE_KERNEL(Argb_16)
MORVANE_INSTANTIATE_KERNEL(Argb_32f)
MORVANE_INSTANTIATE_KERNEL(Bgra_8)
MORVANE_INSTANTIATE_KERNEL(Bgra_16)
MORVANE_INSTANTIATE_KERNEL(Bgra_32f)

#undef MORVANE_INSTANTIATE_KERNEL

}  // namespace qm
