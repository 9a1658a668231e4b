/*
 * Renders the dot effect from one parameter record into a layer, carrying no state from one pixel
 * to the next. Each pixel's position is turned into a rotated square grid, the four grid points
 * around it are scored as circles, and the lowest score wins. The winner's radii and its distance
 * from the pixel give the weights that mix an inside, a border and an outside source. Mixing and
 * the optional blend with the input work on premultiplied doubles, and dividing by alpha and
 * rounding to the component type come last. Two small trait templates hold what depends on
 * component order and type.
 */
#pragma once

// A plain, one-pixel-at-a-time computation of the dot effect, written from the
// algorithm's description only and kept free of the kernel's code, so that the two
// can be compared bit for bit; only the sine and cosine come from the routine both
// share, which has its own test. It favours being obviously right over being fast:
// every rounding to single precision is spelled out where it happens.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

#include "effect/morvane_kernel.h"
#include "effect/morvane_sine_cosine.h"
#include "image/layer.h"

namespace qm::test {

// Component positions inside a pixel, restated here rather than taken from the
// layout types so that a wrong layout constant shows as a mismatch.
template <class Layout>
struct Reference_Positions;
// The general template has no body, so a layout without its own specialisation fails to compile
// instead of being read in the wrong order.
template <>
struct Reference_Positions<Rgb_Layout<1, 2, 3, 0>> {  // alpha, red, green, blue
    static constexpr int red = 1, green = 2, blue = 3, alpha = 0;
};
template <>
struct Reference_Positions<Rgb_Layout<2, 1, 0, 3>> {  // blue, green, red, alpha
    static constexpr int red = 2, green = 1, blue = 0, alpha = 3;
};

// What differs between the component types: the maximum, how a mask pixel becomes
// a value, and how a result is stored.
template <class T>
struct Reference_Component;

template <>
struct Reference_Component<unsigned char> {
    static constexpr double max = 255.0;
    static float mask_alpha(unsigned char a) { return static_cast<float>(a) / 255.0f; }
    static float mask_mean(unsigned char r, unsigned char g, unsigned char b) {
        // A pixel of 200, 101 and 100 sums to 401 and gives 133, so the fraction is lost before
        // the division by 255.
        const int mean = (int(r) + int(b) + int(g)) / 3;  // rounds down
        return static_cast<float>(mean) / 255.0f;
    }
    // Adding 0.5 makes the cast, which cuts off the fraction, round to nearest: 99.6 is stored as
    // 100. The clamp has to come before the cast, because converting a double outside the target's
    // range is undefined.
    static unsigned char store(double value) { return static_cast<unsigned char>(std::clamp(value + 0.5, 0.0, 255.0)); }
};

template <>
struct Reference_Component<unsigned short> {
    static constexpr double max = 32768.0;
    // The factor is a power of two, so the product is exact: 16384 gives 0.5 and 32768 gives 1.
    static float mask_alpha(unsigned short a) { return static_cast<float>(a) * (1.0f / 32768.0f); }
    static float mask_mean(unsigned short r, unsigned short g, unsigned short b) {
        const int mean = (int(r) + int(b) + int(g)) / 3;
        return static_cast<float>(mean) * (1.0f / 32768.0f);
    }
    static unsigned short store(double value) {
        return static_cast<unsigned short>(std::clamp(value + 0.5, 0.0, 32768.0));
    }
};

template <>
struct Reference_Component<float> {
    static constexpr double max = 1.0;
    static float mask_alpha(float a) { return a; }
    // Float addition depends on its order, so red plus blue plus green is part of the expected
    // result. Neither this nor store limits values to the range 0 to 1.
    static float mask_mean(float r, float g, float b) { return (r + b + g) / 3.0f; }
    static float store(double value) { return static_cast<float>(value); }
};

// Red, green, blue, alpha in component units.
using Reference_Rgba = std::array<double, 4>;

template <class Core>
class Independent_Reference {
public:
    using T = typename Core::Component;
    using Parameters = typename Kernel_Morvane<Layer<Core>, Implementation_Cpu>::Parameters_In;
    using Pos = Reference_Positions<typename Core::Layout>;
    using Comp = Reference_Component<T>;
    static constexpr double M = Comp::max;

    explicit Independent_Reference(const Parameters& parameters) : p(parameters) {}

    // Writes every pixel of `out`, which has the size of p.image_out; only the
    // pixels are written, never the padding at the end of a row.
    void render(Layer<Core> out) const {
        if (p.image_out.description.width <= 0) return;
        for (long y = 0; y < p.image_out.description.height; ++y) render_row(out, y);
    }

private:
    struct Radii {
        double r;
        double ri;
    };

    // As long as the inner radius is no larger than the outer one, the three add up to 1, apart
    // from rounding.
    struct Weights {
        double inside = 0.0;
        double border = 0.0;
        double outside = 0.0;
    };

    struct Candidate {
        double cx = 0.0;
        double cy = 0.0;
        long pixel_x = 0;
        long pixel_y = 0;
        double mask = 0.0;
        // A circle must score below this to be chosen. If none does, the centre and its pixel stay
        // at (0, 0) with a mask value of 0.
        double distance = 999999999999.0;
    };

    template <class L>
    static const T* pixel(const L& layer, long x, long y) {
        // The pitch counts bytes, so rows are stepped through a byte pointer before casting back
        // to components.
        const auto* row = reinterpret_cast<const unsigned char*>(layer.data) + y * layer.pitch;
        return reinterpret_cast<const T*>(row + x * long(4 * sizeof(T)));
    }

    template <class L>
    static bool has_pixels(const L& layer) {
        return layer.data != nullptr && layer.description.width > 0 && layer.description.height > 0;
    }

    static Reference_Rgba read(const T* px) {
        return {double(px[Pos::red]), double(px[Pos::green]), double(px[Pos::blue]), double(px[Pos::alpha])};
    }

    static void premultiply(Reference_Rgba& c) {
        const double f = c[3] / M;
        for (int i = 0; i < 3; ++i) c[i] = c[i] * f;
    }

    double mask_value(long x, long y) const {
        // Output indices become mask indices by way of both origins. With the output at 5 and the
        // mask at 8, x = 2 gives -1, which lies outside the mask.
        const long mx = x + p.image_out.origin.x - p.mask.origin.x;
        const long my = y + p.image_out.origin.y - p.mask.origin.y;
        double value = 0.0;
        if (p.mask.data != nullptr && mx >= 0 && my >= 0 && mx < p.mask.description.width &&
            my < p.mask.description.height) {
            const T* m = pixel(p.mask, mx, my);
            value = p.use_alpha_channel ? Comp::mask_alpha(m[Pos::alpha])
                                        : Comp::mask_mean(m[Pos::red], m[Pos::green], m[Pos::blue]);
        }
        // Inversion also applies where the mask doesn't reach or is absent, so such pixels give 1
        // instead of 0.
        if (p.invert_mask) value = 1.0 - value;
        return value;
    }

    Radii radii(double m, float default_inner) const {
        // Without mask data the mask value is ignored, even an inverted one, and every circle has
        // the same size.
        if (p.mask.data == nullptr) return {double(p.max_circle_size), double(default_inner)};
        const float L = std::max(p.max_circle_size, p.min_circle_size);
        const float span = p.max_circle_size - p.min_circle_size;
        const double r = m * double(span) + double(p.min_circle_size);
        // This and the next product are rounded to single precision before being widened. Working
        // them out in double would change the last bits of the result.
        const float one_minus_k = 1.0f - p.relative_circle_thickness;
        const float lt = L * p.border_thickness;
        const double k = p.relative_circle_thickness;
        const double t = p.border_thickness;
        // The first term takes off a ring of fixed thickness, the second one in proportion to this
        // circle. For max 20, min 0, border 0.1, relative 0.5 and a mask value of 0.5, r is 10 and
        // ri is 0.5 * 8 + 0.5 * 9 = 8.5.
        const double ri = double(one_minus_k) * std::max(0.0, r - double(lt)) + k * (r - r * t);
        return {r, ri};
    }

    double border_distance(float default_inner, double px, double py, double cx, double cy, double m) const {
        const Radii c = radii(m, default_inner);
        // The score is negative inside the circle, zero on its edge and positive outside. With
        // radii 10 and 8 and a pixel 6 from the centre it is (36 - 100) / 4 = -16. A ring of zero
        // thickness skips the division.
        double value = (cx - px) * (cx - px) + (cy - py) * (cy - py) - c.r * c.r;
        const double ring = c.r - c.ri;
        if (ring != 0.0) value = value / (ring * ring);
        return value;
    }

    // Both edges fade over one unit of distance. With radii 10 and 8, d = 9.4 gives border 0.6 and
    // outside 0.4, while d = 7.7 gives inside 0.3 and border 0.7.
    static Weights coverage(double r, double ri, double d) {
        Weights w;
        double outer;
        if (r <= d) outer = 0.0;
        else if (r - d < 1.0) outer = r - d;
        else outer = 1.0;
        w.outside = 1.0 - outer;
        if (ri > d) {
            const double q = ri - d;
            if (q < 1.0) {
                w.inside = q;
                w.border = outer - q;
            } else {
                w.inside = 1.0;
                w.border = 0.0;
            }
        } else {
            w.inside = 0.0;
            w.border = outer;
        }
        return w;
    }

    // The input pixel at an output pixel's own indices; transparent black where the
    // input does not reach.
    Reference_Rgba input_at(long x, long y) const {
        // Only the upper bounds are tested, since x and y come from the output loops and are never
        // negative. The layers' origins play no part here.
        if (!has_pixels(p.image_in) || x >= p.image_in.description.width || y >= p.image_in.description.height)
            return {0.0, 0.0, 0.0, 0.0};
        return read(pixel(p.image_in, x, y));
    }

    // The input under a circle's centre pixel, clamped into the input.
    Reference_Rgba input_at_centre(long x, long y) const {
        // This test has to come before the clamps, whose upper bound would be -1 for an empty
        // input; std::clamp is undefined when its bounds are reversed.
        if (!has_pixels(p.image_in)) return {0.0, 0.0, 0.0, 0.0};
        x = std::clamp(x, 0L, long(p.image_in.description.width - 1));
        y = std::clamp(y, 0L, long(p.image_in.description.height - 1));
        return read(pixel(p.image_in, x, y));
    }

    Reference_Rgba scaled_color(const std::array<float, 4>& color) const {
        Reference_Rgba c{double(color[0]) * M, double(color[1]) * M, double(color[2]) * M, double(color[3]) * M};
        // Control colours are multiplied here only for a premultiplied input. Otherwise render_row
        // multiplies every source, so each colour is multiplied exactly once.
        if (p.image_in.premultiplied) premultiply(c);
        return c;
    }

    void render_row(Layer<Core> out, long y) const {
        const double sn = double(sine_cosine(p.direction).sine);
        const double cs = double(sine_cosine(p.direction).cosine);
        const Reference_Rgba border_color = scaled_color(p.border_color);
        const Reference_Rgba inside_color = scaled_color(p.inside_color);
        const Reference_Rgba outside_color = scaled_color(p.outside_color);
        const float sx = p.image_in.scale.x;
        const float sy = p.image_in.scale.y;
        // The origin is cut to whole pixels towards zero, and the quotient is rounded to single
        // precision before it is widened.
        const double gx = double(float(long(p.origin.x) - p.image_in.origin.x) / sx);
        const double gy = double(float(long(p.origin.y) - p.image_in.origin.y) / sy);
        const float L = std::max(p.max_circle_size, p.min_circle_size);
        // The lower limit keeps the divisions by c below from dividing by zero when all sizes are
        // zero or the distance is strongly negative.
        const double c = std::max(0.0001, double(float(p.distance + 2.0f * L)));
        const float default_inner = L - L * p.border_thickness;

        T* row = reinterpret_cast<T*>(reinterpret_cast<unsigned char*>(out.data) + y * out.pitch);
        for (long x = 0; x < p.image_out.description.width; ++x) {
            const double px = double(x) / double(sx);
            const double py = double(y) / double(sy);
            const double dx = px - gx;
            const double dy = py - gy;
            const double u = dx * cs + dy * sn;
            const double v = dx * sn - dy * cs;
            // The cast cuts towards zero, so U0 is the grid line on the zero side and U1 the next
            // one away from it. For u = -50 and c = 40 they are -40 and -80. A u of exactly 0
            // takes the negative neighbour.
            const double U0 = double(std::int64_t(u / c)) * c;
            const double V0 = double(std::int64_t(v / c)) * c;
            const double U1 = u > 0 ? U0 + c : U0 - c;
            const double V1 = v > 0 ? V0 + c : V0 - c;
            const double grid[4][2] = {{U0, V0}, {U0, V1}, {U1, V1}, {U1, V0}};

            Candidate best;
            best.mask = 0.0;
            const double pixel_mask = mask_value(x, y);
            for (const auto& uv : grid) {
                Candidate k;
                // The turn used for u and v mirrors one axis and is its own inverse, so the same
                // sines and cosines lead back to pixel space.
                k.cx = gx + (uv[0] * cs + uv[1] * sn);
                k.cy = gy + (uv[0] * sn - uv[1] * cs);
                k.pixel_x = long(std::int64_t(k.cx * double(sx)));
                k.pixel_y = long(std::int64_t(k.cy * double(sy)));
                k.mask = p.no_warp_on_circles ? mask_value(k.pixel_x, k.pixel_y) : pixel_mask;
                k.distance = border_distance(default_inner, px, py, k.cx, k.cy, k.mask);
                // The comparison is strict, so in a tie the earlier entry of grid wins. Reordering
                // that list would change which circle such pixels belong to.
                if (k.distance < best.distance) best = k;
            }

            const Radii rr = radii(best.mask, default_inner);
            // The score can't be used for the weights, since it is squared and may be divided by
            // the ring, so the plain distance is computed here.
            const double d = std::sqrt((best.cx - px) * (best.cx - px) + (best.cy - py) * (best.cy - py));
            const Weights w = coverage(rr.r, rr.ri, d);

            Reference_Rgba b = source(p.use_for_border, border_color, x, y, best, true);
            Reference_Rgba i = source(p.use_for_inside, inside_color, x, y, best, true);
            Reference_Rgba o = source(p.use_for_outside, outside_color, x, y, best, false);
            if (!p.image_in.premultiplied) {
                premultiply(b);
                premultiply(i);
                premultiply(o);
            }
            Reference_Rgba result;
            // The brackets fix the order of the additions and so the rounding. Adding 0.0 turns a
            // negative zero from the outside term into a positive one.
            for (int n = 0; n < 4; ++n) result[n] = w.border * b[n] + (w.inside * i[n] + (w.outside * o[n] + 0.0));

            if (p.blend_with_original) {
                const double f = mask_value(x, y);
                Reference_Rgba original = input_at(x, y);
                if (!p.image_in.premultiplied) premultiply(original);
                // A mask value of 0 keeps the input and 1 keeps the effect: 200 over 100 at 0.25
                // gives 125. Both sides must be premultiplied by now.
                for (int n = 0; n < 4; ++n) result[n] = (result[n] - original[n]) * f + original[n];
            }

            if (!p.image_out.premultiplied) {
                const float a = static_cast<float>(result[3]);
                // The limit is in component units and prevents a division by zero; colours at or
                // below it stay as they are. In 8 bits, red 64 at alpha 128 becomes 127.5 and is
                // stored as 128.
                if (a > 0.001f) {
                    const double f = M / double(a);
                    for (int n = 0; n < 3; ++n) result[n] = result[n] * f;
                }
            }

            T* dst = row + 4 * x;
            dst[Pos::red] = Comp::store(result[0]);
            dst[Pos::green] = Comp::store(result[1]);
            dst[Pos::blue] = Comp::store(result[2]);
            dst[Pos::alpha] = Comp::store(result[3]);
        }
    }

    // Border and inside take any value other than 0 and 1 as the circle's middle
    // point; outside takes every value other than 0 as the input image.
    Reference_Rgba source(std::int32_t choice, const Reference_Rgba& color, long x, long y, const Candidate& circle,
                          bool may_use_centre) const {
        if (choice == 0) return color;
        if (choice == 1 || !may_use_centre) return input_at(x, y);
        return input_at_centre(circle.pixel_x, circle.pixel_y);
    }

    // Held by reference, so the record must outlive this object.
    const Parameters& p;
};

}  // namespace qm::test
