/*
 * Works out a single output pixel of the dot pattern from a kernel parameter record. The output
 * position is moved onto a rotated grid, the nearest of four neighbouring dot centres is picked
 * with border_distance(), and the winner's radii() give the weights of outside, border and inside.
 * The three colours are mixed premultiplied, in component units held as double, then optionally
 * blended with the input through mask() and converted back to the component type. An object keeps
 * no results between calls, so pixels may be asked for in any order.
 */
#pragma once

// A plain, unoptimised transcription of the dot algorithm, one output pixel at a
// time, written apart from the kernel so that the two can be compared bit for bit.
// Everything is recomputed for every pixel and every candidate; nothing is hoisted.
// Beside it, crosscheck/independent_reference.h is written from the description
// alone; tests/README.md says what each of the two catches.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <type_traits>

#include "effect/morvane_kernel.h"
#include "effect/morvane_sine_cosine.h"

namespace qm::test {

template <class Core>
class Transcribed_Reference {
public:
    using T = typename Core::Component;
    using Parameters = typename Kernel_Morvane<Layer<Core>, Implementation_Cpu>::Parameters_In;
    using Pixel = std::array<T, 4>;       // red, green, blue, alpha
    using Color = std::array<double, 4>;  // red, green, blue, alpha

    static constexpr double M = static_cast<double>(Core::max_value);

    // Only a reference to the record is kept, so the caller's record must outlive this object; a
    // temporary would dangle.
    explicit Transcribed_Reference(const Parameters& p) : p(p) {}

    // The output pixel (x, y) as red, green, blue, alpha.
    Pixel pixel(long x, long y) const {
        // Row constants, recomputed here for every pixel.
        const float sin_f = sine_cosine(p.direction).sine;
        const float cos_f = sine_cosine(p.direction).cosine;
        // Sine and cosine are rounded to float first and only then widened. Computing them in
        // double would change the last bits and break an exact comparison.
        const double sn = sin_f;
        const double cs = cos_f;
        // The cast drops the fraction of the origin, toward zero: 10.7 becomes 10 and -3.2 becomes
        // -3. The layer origin is subtracted as an integer before the division by the scale.
        const float gx =
            static_cast<float>(static_cast<long long>(p.origin.x) - p.image_in.origin.x) / p.image_in.scale.x;
        const float gy =
            static_cast<float>(static_cast<long long>(p.origin.y) - p.image_in.origin.y) / p.image_in.scale.y;
        // Taking the larger size keeps the cell wide enough when the minimum exceeds the maximum.
        // Sizes 6.5 and 1.25 with distance 1.5 give a cell of 1.5 + 2 * 6.5 = 14.5.
        const float L = std::max(p.max_circle_size, p.min_circle_size);
        const float cell_f = p.distance + 2.0f * L;
        // The lower bound keeps u / cell and v / cell from dividing by zero when sizes and
        // distance are all zero.
        const double cell = std::max(0.0001, static_cast<double>(cell_f));
        const float dir_f = L - L * p.border_thickness;
        const double dir = dir_f;

        Color border_field = field(p.border_color);
        Color inside_field = field(p.inside_color);
        Color outside_field = field(p.outside_color);
        // Each colour must be premultiplied exactly once. A premultiplied input already is, so
        // only the selected colours are converted here; otherwise all three chosen colours are
        // converted after the choice below.
        if (p.image_in.premultiplied) {
            premul(border_field);
            premul(inside_field);
            premul(outside_field);
        }

        const double px = x / static_cast<double>(p.image_in.scale.x);
        const double py = y / static_cast<double>(p.image_in.scale.y);
        const double dx = px - gx;
        const double dy = py - gy;
        // This matrix is its own inverse, which is why the way back to Cx and Cy uses the same
        // signs.
        const double u = dx * cs + dy * sn;
        const double v = dx * sn - dy * cs;
        // The cast truncates toward zero, so U0 lies on the origin's side of u and U1 one cell
        // further out. With a cell of 14.5, u = 20 gives 14.5 and 29, and u = -20 gives -14.5 and
        // -29.
        const double U0 = static_cast<double>(static_cast<long long>(u / cell)) * cell;
        const double V0 = static_cast<double>(static_cast<long long>(v / cell)) * cell;
        const double U1 = u > 0 ? U0 + cell : U0 - cell;
        const double V1 = v > 0 ? V0 + cell : V0 - cell;
        const double Us[4] = {U0, U0, U1, U1};
        const double Vs[4] = {V0, V1, V1, V0};

        double best = 999999999999.0;
        double best_cx = 0, best_cy = 0;
        long long best_pix_x = 0, best_pix_y = 0;
        double best_m = 0;
        for (int i = 0; i < 4; ++i) {
            const double Cx = gx + (Us[i] * cs + Vs[i] * sn);
            const double Cy = gy + (Us[i] * sn - Vs[i] * cs);
            const long long cpx = static_cast<long long>(Cx * p.image_in.scale.x);
            const long long cpy = static_cast<long long>(Cy * p.image_in.scale.y);
            // Sampling at the centre gives the whole dot one size. Sampling at the pixel lets the
            // radius vary inside a dot, which bends its outline.
            const double m = p.no_warp_on_circles ? mask(static_cast<long>(cpx), static_cast<long>(cpy)) : mask(x, y);
            const double dist = border_distance(dir, px, py, Cx, Cy, m);
            // On a tie the earlier corner stays, so the order of Us and Vs is part of the result.
            if (dist < best) {
                best = dist;
                best_cx = Cx;
                best_cy = Cy;
                best_pix_x = cpx;
                best_pix_y = cpy;
                best_m = m;
            }
        }

        double r, ri;
        radii(best_m, dir, r, ri);
        const double d = std::sqrt((px - best_cx) * (px - best_cx) + (py - best_cy) * (py - best_cy));
        double o;
        // The edge fades over one unit: with r = 6.5, d = 7 gives 0, d = 6 gives 0.5 and d = 5
        // gives 1.
        if (r <= d) o = 0;
        else if (r - d < 1) o = r - d;
        else o = 1;
        const double w_out = 1 - o;
        double w_in, w_border;
        if (ri > d) {
            const double q = ri - d;
            if (q < 1) {
                w_in = q;
                w_border = o - q;
            } else {
                w_in = 1;
                w_border = 0;
            }
        } else {
            w_in = 0;
            w_border = o;
        }

        const Color own = input_at(x, y);
        const Color centre = input_clamped(best_pix_x, best_pix_y);
        Color border = p.use_for_border == 0 ? border_field : (p.use_for_border == 1 ? own : centre);
        Color inside = p.use_for_inside == 0 ? inside_field : (p.use_for_inside == 1 ? own : centre);
        Color outside = p.use_for_outside == 0 ? outside_field : own;
        if (!p.image_in.premultiplied) {
            premul(border);
            premul(inside);
            premul(outside);
        }

        Color result;
        // Floating-point addition is not associative; regrouping these terms can change the last
        // bit.
        for (int i = 0; i < 4; ++i) result[i] = w_border * border[i] + (w_in * inside[i] + (w_out * outside[i] + 0));

        if (p.blend_with_original) {
            // The blend reads the mask at the pixel itself, even with no_warp_on_circles. Without
            // mask data the value is 0, which returns the original, or 1 when inverted.
            const double b = mask(x, y);
            Color original = own;
            if (!p.image_in.premultiplied) premul(original);
            for (int i = 0; i < 4; ++i) result[i] = (result[i] - original[i]) * b + original[i];
        }

        if (!p.image_out.premultiplied) {
            const float a = static_cast<float>(result[3]);
            // Near-zero alpha skips the division, and the colours then stay premultiplied.
            if (a > 0.001f)
                for (int i = 0; i < 3; ++i) result[i] = result[i] * (M / a);
        }

        Pixel out;
        for (int i = 0; i < 4; ++i) out[i] = to_component(result[i]);
        return out;
    }

    double mask(long x, long y) const {
        const long mx = x + p.image_out.origin.x - p.mask.origin.x;
        const long my = y + p.image_out.origin.y - p.mask.origin.y;
        double value = 0;
        if (!(mx < 0 || my < 0 || mx >= p.mask.description.width || my >= p.mask.description.height ||
              p.mask.data == nullptr)) {
            const Pixel px = read(p.mask, mx, my);
            if (p.use_alpha_channel) {
                value = fraction(px[3]);
            } else if constexpr (std::is_same_v<T, float>) {
                value = (px[0] + px[2] + px[1]) / 3.0f;
            } else {
                const long sum = static_cast<long>(px[0]) + static_cast<long>(px[2]) + static_cast<long>(px[1]);
                value = fraction(static_cast<T>(sum / 3));
            }
        }
        // Inversion also covers pixels outside the mask, which then count as 1.
        if (p.invert_mask) value = 1 - value;
        return value;
    }

    void radii(double m, double dir, double& r, double& ri) const {
        if (p.mask.data == nullptr) {
            r = p.max_circle_size;
            ri = dir;
            return;
        }
        const float L = std::max(p.max_circle_size, p.min_circle_size);
        const float size_difference = p.max_circle_size - p.min_circle_size;
        r = m * size_difference + p.min_circle_size;
        const float one_minus_k = 1.0f - p.relative_circle_thickness;
        const float Lt = L * p.border_thickness;
        // With sizes 6.5 and 1.25, border 0.2, relative thickness 0.3 and m = 0.5: r = 3.875, Lt =
        // 1.3, and ri = 0.7 * 2.575 + 0.3 * 3.1 = 2.7325.
        ri = one_minus_k * std::max(0.0, r - Lt) + p.relative_circle_thickness * (r - r * p.border_thickness);
    }

    double border_distance(double dir, double px, double py, double cx, double cy, double m) const {
        double r, ri;
        radii(m, dir, r, ri);
        const double value = (cx - px) * (cx - px) + (cy - py) * (cy - py) - r * r;
        // A border of zero width would divide by zero, so the plain value is returned.
        if (r - ri == 0) return value;
        return value / ((r - ri) * (r - ri));
    }

private:
    // A mask or alpha component as a fraction of full scale, in single precision.
    static float fraction(T value) {
        if constexpr (std::is_same_v<T, unsigned char>) return static_cast<float>(value) / 255.0f;
        else if constexpr (std::is_same_v<T, unsigned short>) return static_cast<float>(value) * (1.0f / 32768.0f);
        else return value;
    }

    static T to_component(double value) {
        if constexpr (std::is_same_v<T, float>) {
            return static_cast<float>(value);
        } else {
            // Adding 0.5 before truncation rounds to nearest, and clamping first keeps the cast in
            // range. Float components skip both.
            const double clamped = std::min(std::max(value + 0.5, 0.0), M);
            return static_cast<T>(static_cast<long>(clamped));
        }
    }

    static Color field(const std::array<float, 4>& color) {
        return Color{color[0] * M, color[1] * M, color[2] * M, color[3] * M};
    }

    static void premul(Color& color) {
        for (int i = 0; i < 3; ++i) color[i] = color[i] * (color[3] / M);
    }

    static Pixel read(const Layer<Core>& layer, long x, long y) {
        using Layout = typename Core::Layout;
        const T* px = reinterpret_cast<const T*>(reinterpret_cast<const char*>(layer.data) + y * layer.pitch +
                                                 x * 4 * static_cast<long>(sizeof(T)));
        return Pixel{px[Layout::red], px[Layout::green], px[Layout::blue], px[Layout::alpha]};
    }

    static Color widen(const Pixel& px) { return Color{double(px[0]), double(px[1]), double(px[2]), double(px[3])}; }

    bool input_has_pixels() const {
        return p.image_in.data != nullptr && p.image_in.description.width > 0 && p.image_in.description.height > 0;
    }

    // The input at the output pixel's own indices; transparent black where it has none.
    Color input_at(long x, long y) const {
        // Only the upper bounds are tested, so x and y must not be negative.
        if (!input_has_pixels() || x >= p.image_in.description.width || y >= p.image_in.description.height)
            return Color{0, 0, 0, 0};
        return widen(read(p.image_in, x, y));
    }

    Color input_clamped(long long x, long long y) const {
        if (!input_has_pixels()) return Color{0, 0, 0, 0};
        // std::clamp needs its low bound at or below its high one; the check above rules out an
        // empty layer, where the high bound would be -1.
        const long long cx = std::clamp<long long>(x, 0, p.image_in.description.width - 1);
        const long long cy = std::clamp<long long>(y, 0, p.image_in.description.height - 1);
        return widen(read(p.image_in, static_cast<long>(cx), static_cast<long>(cy)));
    }

    const Parameters& p;
};

}  // namespace qm::test
