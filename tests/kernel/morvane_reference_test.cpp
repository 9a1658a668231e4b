// The kernel against the plain reference, on random images with random controls and
// on the sample photographs, for all six pixel types: equal to the bit.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <sstream>
#include <string>
#include <type_traits>
#include <vector>

#include "effect/morvane_kernel.h"
#include "support/kernel_paths.h"
#include "support/kernel_records.h"
#include "support/photograph.h"
#include "support/random.h"
#include "support/temp_folder.h"
#include "support/test_image.h"
#include "transcribed_reference.h"

namespace qm {
namespace {

template <class Core>
using Parameters = typename Kernel_Morvane<Layer<Core>, Implementation_Cpu>::Parameters_In;
template <class Core>
using Image = test::Test_Image<Core>;

using test::Random;

template <class Core>
std::string describe(const Parameters<Core>& p) {
    std::ostringstream s;
    s << "out " << p.image_out.description.width << "x" << p.image_out.description.height << " in "
      << p.image_in.description.width << "x" << p.image_in.description.height << " mask " << p.mask.description.width
      << "x" << p.mask.description.height << " max " << p.max_circle_size << " min " << p.min_circle_size << " t "
      << p.border_thickness << " distance " << p.distance << " direction " << p.direction << " k "
      << p.relative_circle_thickness << " no_warp " << p.no_warp_on_circles << " blend " << p.blend_with_original
      << " alpha " << p.use_alpha_channel << " invert " << p.invert_mask << " sources " << p.use_for_border << "/"
      << p.use_for_inside << "/" << p.use_for_outside << " premultiplied " << p.image_in.premultiplied
      << p.image_out.premultiplied;
    return s.str();
}

// Whether two components are the same to the bit. Not-a-number counts as itself
// whatever its sign and payload, which IEEE leaves open where an operation takes
// one of two: compilers may order the operands of a sum or product either way.
template <class C>
bool same_component(C expected, C actual) {
    if constexpr (std::is_same_v<C, float>)
        if (std::isnan(expected) && std::isnan(actual)) return true;
    return std::memcmp(&expected, &actual, sizeof(C)) == 0;
}

// Compares every output pixel with the reference, component by component and bit
// for bit (for float too: the same operations give the same bits). Returns the
// number of differing pixels and reports the first.
template <class Core>
long compare_with_reference(const Parameters<Core>& p, Image<Core>& out, const std::string& label) {
    const test::Transcribed_Reference<Core> reference(p);
    long differing = 0;
    for (long y = 0; y < out.height; ++y)
        for (long x = 0; x < out.width; ++x) {
            const auto expected = reference.pixel(x, y);
            const auto actual = out.rgba(x, y);
            bool same = true;
            for (int c = 0; c < 4; ++c) same = same && same_component(expected[c], actual[c]);
            if (!same) {
                if (differing++ == 0) {
                    ADD_FAILURE() << label << " first difference at " << x << ", " << y << ": kernel " << +actual[0]
                                  << " " << +actual[1] << " " << +actual[2] << " " << +actual[3] << ", reference "
                                  << +expected[0] << " " << +expected[1] << " " << +expected[2] << " " << +expected[3]
                                  << "\n  " << describe<Core>(p);
                }
            }
        }
    return differing;
}

template <class Core>
class Morvane_Reference : public ::testing::Test {
protected:
    test::Temp_Home home;
};

using All_Cores = ::testing::Types<Argb_8, Argb_16, Argb_32f, Bgra_8, Bgra_16, Bgra_32f>;
TYPED_TEST_SUITE(Morvane_Reference, All_Cores);

// Every size combination of input, output and mask, random origins, scales, pitches
// and controls.
TYPED_TEST(Morvane_Reference, RandomImagesAndControlsMatchBitForBit) {
    using Core = TypeParam;
    const Render_Context context = test::serial_context();
    const std::vector<Kernel_Morvane_Path> paths = test::kernel_paths();
    for (unsigned seed = 1; seed <= 1000; ++seed) {
        Random random(seed * 7919u + static_cast<unsigned>(sizeof(typename Core::Component)));
        // Now and then a row longer than the kernel's chunks of 64 pixels.
        const long out_width = random.chance(0.05)  ? 0
                               : random.chance(0.1) ? random.integer(60, 140)
                                                    : random.integer(1, 20);
        const long out_height = random.chance(0.05) ? 0 : random.integer(1, 14);
        const bool absent_input = random.chance(0.08);
        const long in_width = std::max(0L, out_width + random.integer(-2, 2));
        const long in_height = std::max(0L, out_height + random.integer(-2, 2));
        const bool with_mask = random.chance(0.7);
        const long mask_width = random.integer(0, 24), mask_height = random.integer(0, 16);

        Image<Core> in(in_width, in_height, random.integer(0, 2) * Core::pixel_size);
        Image<Core> out(out_width, out_height, random.integer(0, 2) * Core::pixel_size);
        Image<Core> mask(mask_width, mask_height, random.integer(0, 2) * Core::pixel_size);
        test::fill_random(in, random);
        test::fill_random(mask, random);

        Parameters<Core> p;
        p.image_in =
            in.layer(random.chance(0.5), {random.integer(-6, 6), random.integer(-6, 6)}, test::random_scale(random));
        if (absent_input) p.image_in = typed_layer<Core>(absent_layer());
        p.image_out = out.layer(random.chance(0.5), {random.integer(-6, 6), random.integer(-6, 6)});
        p.image_out.scale = p.image_in.scale;
        if (with_mask) p.mask = mask.layer(false, {random.integer(-6, 6), random.integer(-6, 6)});
        test::random_controls<Core>(random, p);

        // Every path the processor has, each over an output scribbled anew so that
        // none sees another's pixels.
        for (const Kernel_Morvane_Path path : paths) {
            const test::Kernel_Path_Scope scope(path);
            test::fill_random(out, random);
            Kernel_Morvane<Layer<Core>, Implementation_Cpu> kernel(p);
            kernel.launch(context);
            if (compare_with_reference(p, out, test::path_name(path) + " seed " + std::to_string(seed)) > 0) return;
        }
    }
}

// An anchor far away with tiny overlapping cells: the cell counts leave the 32-bit
// range, and the centres carry the rounding of large coordinates.
TYPED_TEST(Morvane_Reference, FarAnchorWithTinyCellsMatchesBitForBit) {
    using Core = TypeParam;
    for (unsigned seed = 1; seed <= 6; ++seed) {
        Random random(seed * 104729u);
        Image<Core> in(23, 9), out(23, 9), mask(23, 9);
        test::fill_random(in, random);
        test::fill_random(mask, random);
        Parameters<Core> p;
        p.image_in = in.layer(random.chance(0.5), {0, 0}, test::random_scale(random));
        p.image_out = out.layer(random.chance(0.5));
        if (random.chance(0.5)) p.mask = mask.layer();
        test::random_controls<Core>(random, p);
        const float far = random.pick({2.0e7f, -3.0e7f, 1.5e8f});
        p.origin = {far, random.chance(0.5) ? -far : 0.0f};
        p.max_circle_size = 10.0f;
        p.distance = random.pick({-19.99f, -19.9999f, -19.5f});  // cells of 0.01 .. 0.5

        for (const Kernel_Morvane_Path path : test::kernel_paths()) {
            const test::Kernel_Path_Scope scope(path);
            test::fill_random(out, random);
            Kernel_Morvane<Layer<Core>, Implementation_Cpu> kernel(p);
            kernel.launch(test::serial_context());
            EXPECT_EQ(compare_with_reference(p, out, test::path_name(path) + ", far seed " + std::to_string(seed)), 0);
        }
    }
}

// Settings that land the rows on the exact fallbacks of their shortcuts: candidates
// at exactly the same distance, grid coordinates exactly on a cell line, a pixel
// exactly on a rim (a border distance of 0), a float step inside or outside it or
// exactly one unit inside it (where the weights need the square root), pixels
// exactly on the edges of a ring's whole border colour, circles that overlap, an
// alpha that changes on every pixel beside one that repeats, a nearest circle beyond
// the acceptance limit, and blocks of pixels that cross one or two cell lines.
// Each on every path, with no mask, a mask per pixel and a mask per circle.
TYPED_TEST(Morvane_Reference, ShortcutFallbacksMatchBitForBit) {
    using Core = TypeParam;
    using C = typename Core::Component;
    const C max = Core::max_value;
    struct Case {
        const char* name;
        float max_size, min_size, distance, border, direction;
        Vector_2<float> origin;
    };
    const Case cases[] = {
        // Circles every 20 pixels on the axes: the pixels halfway between two centres
        // are as far from both, and u / c is an integer on every circle's column.
        {"ties and cell lines", 10.0f, 10.0f, 0.0f, 0.2f, 0.0f, {20.0f, 20.0f}},
        // Radius 5 around integer centres every 20 pixels: the pixel 3 across and 4
        // down from a centre lies exactly on its rim.
        {"exactly on a rim", 5.0f, 5.0f, 10.0f, 0.0f, 0.0f, {20.0f, 20.0f}},
        // The same pixels a float step inside and outside the rim, exactly one unit
        // inside it (radius 6, d = 5), and on a ring whose inner rim is exactly at 5.
        {"just inside a rim", 5.0000005f, 5.0000005f, 20.0f - 2.0f * 5.0000005f, 0.0f, 0.0f, {20.0f, 20.0f}},
        {"just outside a rim", 4.9999995f, 4.9999995f, 20.0f - 2.0f * 4.9999995f, 0.0f, 0.0f, {20.0f, 20.0f}},
        {"one unit inside a rim", 6.0f, 6.0f, 8.0f, 0.0f, 0.0f, {20.0f, 20.0f}},
        {"on an inner rim", 6.25f, 6.25f, 7.5f, 0.2f, 0.0f, {20.0f, 20.0f}},
        // A ring from 6 to 12: on the centre's row the pixels 6 and 11 across lie
        // exactly on the inner rim and exactly one unit inside the outer one, and the
        // groups of pixels between them lie on the ring whole.
        {"a wide ring", 12.0f, 12.0f, 16.0f, 0.5f, 0.0f, {20.0f, 20.0f}},
        // Circles that overlap their neighbours: pixels deep in one circle or on its
        // ring can lie on another one too, which may then be nearer.
        {"overlapping circles", 10.0f, 10.0f, -6.0f, 0.5f, 0.3f, {20.0f, 20.0f}},
        {"a quarter turn", 6.0f, 2.0f, 4.0f, 0.2f, 1.5707964f, {20.0f, 20.0f}},
        {"no candidate accepted", 12.0f, 2.0f, 1.0e7f, 0.0f, 0.0f, {-4.0e6f, 3.0f}},
        // Cells narrower than a block of eight pixels, turned: blocks cross one cell
        // line or two, and some cross the anchor's lines, where the signs change.
        {"cells narrower than a block", 2.0f, 2.0f, 1.5f, 0.2f, 0.5f, {20.0f, 20.0f}},
    };
    Image<Core> in(70, 23), out(70, 23), mask(70, 23);
    for (long y = 0; y < in.height; ++y)
        for (long x = 0; x < in.width; ++x) {
            // Left half: the alpha changes on every pixel; right half: opaque.
            const C alpha = x < in.width / 2 ? static_cast<C>(max * static_cast<double>((x * 7 + y) % 11) / 10.0) : max;
            in.set(x, y, static_cast<C>(max * 0.25), static_cast<C>(max * 0.5), static_cast<C>(max * 0.75), alpha);
            // The mask is uniform, so that circles sized per circle still come out equal.
            mask.set(x, y, static_cast<C>(max * 0.5), static_cast<C>(max * 0.5), static_cast<C>(max * 0.5), max);
        }
    for (const Case& c : cases)
        for (int mask_mode = 0; mask_mode < 3; ++mask_mode)
            for (const bool premultiplied_in : {false, true})
                for (const Kernel_Morvane_Path path : test::kernel_paths()) {
                    Parameters<Core> p;
                    p.image_in = in.layer(premultiplied_in);
                    p.image_out = out.layer(false);
                    if (mask_mode > 0) p.mask = mask.layer();
                    p.no_warp_on_circles = mask_mode == 2;
                    p.origin = c.origin;
                    p.max_circle_size = c.max_size;
                    p.min_circle_size = c.min_size;
                    p.distance = c.distance;
                    p.border_thickness = c.border;
                    p.direction = c.direction;
                    p.inside_color = {1.0f, 0.5f, 0.0f, 1.0f};
                    // The ring and the disc take the colour under the chosen centre, so
                    // that a wrong choice shows.
                    p.use_for_border = Kernel_Morvane<Layer<Core>, Implementation_Cpu>::middle_point_color;
                    p.use_for_inside = Kernel_Morvane<Layer<Core>, Implementation_Cpu>::middle_point_color;
                    p.use_for_outside = Kernel_Morvane<Layer<Core>, Implementation_Cpu>::input_image;
                    const test::Kernel_Path_Scope scope(path);
                    out.fill(1, 2, 3, 4);
                    Kernel_Morvane<Layer<Core>, Implementation_Cpu> kernel(p);
                    kernel.launch(test::serial_context());
                    EXPECT_EQ(compare_with_reference(p, out,
                                                     std::string(c.name) + ", mask mode " + std::to_string(mask_mode) +
                                                         ", " + test::path_name(path)),
                              0);
                }
}

// Colours that are not finite, where groups of pixels would otherwise take one colour
// whole: the mix's products of the other colours with 0 are then not zeros. A
// selected colour that is infinite or not a number, and for float pixels input
// pixels that are, read at the pixels themselves and under the centres; each with
// every mask mode on every path.
TYPED_TEST(Morvane_Reference, NonFiniteColoursMatchBitForBit) {
    using Core = TypeParam;
    using C = typename Core::Component;
    using Kernel = Kernel_Morvane<Layer<Core>, Implementation_Cpu>;
    const C max = Core::max_value;
    constexpr bool float_pixels = std::is_same_v<C, float>;
    const float infinity = std::numeric_limits<float>::infinity();
    const float not_a_number = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* name;
        std::array<float, 4> border_color;
        bool non_finite_pixels;
    };
    const Case cases[] = {
        {"an infinite selected colour", {infinity, 0.5f, 0.5f, 1.0f}, false},
        {"a selected colour not a number", {0.5f, not_a_number, 0.5f, 1.0f}, false},
        {"input pixels not finite", {0.2f, 0.4f, 0.6f, 1.0f}, true},
    };
    Image<Core> in(90, 36), out(90, 36), mask(90, 36);
    for (const Case& c : cases) {
        if (c.non_finite_pixels && !float_pixels) continue;
        for (long y = 0; y < in.height; ++y)
            for (long x = 0; x < in.width; ++x) {
                C red = static_cast<C>(max * 0.25);
                if constexpr (float_pixels) {
                    // Infinite under the centres, every 22 pixels from (10, 10); here and
                    // there not a number.
                    if (c.non_finite_pixels && x % 22 == 10 && y % 22 == 10) red = infinity;
                    if (c.non_finite_pixels && (2 * x + y) % 17 == 0) red = not_a_number;
                }
                in.set(x, y, red, static_cast<C>(max * 0.5), static_cast<C>(max * 0.75), max);
                mask.set(x, y, max, max, max, max);
            }
        for (int mask_mode = 0; mask_mode < 3; ++mask_mode)
            for (const Kernel_Morvane_Path path : test::kernel_paths()) {
                Parameters<Core> p;
                p.image_in = in.layer(false);
                p.image_out = out.layer(false);
                if (mask_mode > 0) p.mask = mask.layer();
                p.no_warp_on_circles = mask_mode == 2;
                p.origin = {10.0f, 10.0f};
                p.max_circle_size = 8.0f;
                p.min_circle_size = 8.0f;
                p.distance = 6.0f;
                p.border_thickness = 0.25f;
                p.border_color = c.border_color;
                p.use_for_inside = Kernel::middle_point_color;
                p.use_for_outside = Kernel::input_image;
                const test::Kernel_Path_Scope scope(path);
                out.fill(1, 2, 3, 4);
                Kernel kernel(p);
                kernel.launch(test::serial_context());
                EXPECT_EQ(compare_with_reference(p, out,
                                                 std::string(c.name) + ", mask mode " + std::to_string(mask_mode) +
                                                     ", " + test::path_name(path)),
                          0);
            }
    }
}

// Rows on a real pool give what the reference gives (and, under ThreadSanitizer, no race).
TYPED_TEST(Morvane_Reference, PoolLaunchMatchesTheReference) {
    using Core = TypeParam;
    ThreadPool pool;
    pool.set_thread_count(4);
    for (unsigned seed = 1; seed <= 3; ++seed) {
        Random random(seed);
        Image<Core> in(67, 45), out(67, 45, 16), mask(60, 50);
        test::fill_random(in, random);
        test::fill_random(mask, random);
        Parameters<Core> p;
        p.image_in = in.layer(random.chance(0.5));
        p.image_out = out.layer(random.chance(0.5));
        p.mask = mask.layer(false, {-3, 2});
        test::random_controls<Core>(random, p);
        p.max_circle_size = random.uniform_float(4.0f, 12.0f);

        Kernel_Morvane<Layer<Core>, Implementation_Cpu> kernel(p);
        kernel.launch(test::pool_context(pool));
        EXPECT_EQ(compare_with_reference(p, out, "pool seed " + std::to_string(seed)), 0);
    }
}

// A crop of the photograph in the pixel type, with an alpha that falls off to the
// right so that premultiplication matters.
template <class Core>
void copy_crop(const test::Photograph& photo, long left, long top, Image<Core>& image) {
    using C = typename Core::Component;
    const auto convert = [](double value8) {
        if constexpr (std::is_same_v<C, float>) return static_cast<float>(value8 / 255.0);
        else if constexpr (std::is_same_v<C, unsigned short>) return static_cast<C>(value8 * 32768.0 / 255.0 + 0.5);
        else return static_cast<C>(value8);
    };
    for (long y = 0; y < image.height; ++y)
        for (long x = 0; x < image.width; ++x) {
            const unsigned char* p = photo.at(left + x, top + y);
            const double alpha8 = 255.0 - 255.0 * static_cast<double>(x) / static_cast<double>(image.width);
            image.set(x, y, convert(p[0]), convert(p[1]), convert(p[2]), convert(std::floor(alpha8)));
        }
}

TYPED_TEST(Morvane_Reference, PhotographsMatchBitForBit) {
    using Core = TypeParam;
    const test::Photograph coffee = test::load_photograph("coffee.png");
    const test::Photograph astronaut = test::load_photograph("astronaut.png");
    ASSERT_GT(coffee.width, 0);
    ASSERT_GT(astronaut.width, 0);

    const long width = 150, height = 100;
    Image<Core> in(width, height), mask(width, height);
    copy_crop(coffee, 220, 140, in);
    copy_crop(astronaut, 180, 60, mask);

    ThreadPool pool;
    pool.set_thread_count(4);
    for (unsigned seed = 1; seed <= 4; ++seed) {
        Random random(seed * 31u);
        Image<Core> out(width, height);
        Parameters<Core> p;
        p.image_in = in.layer(seed % 2 == 0);
        p.image_out = out.layer(seed % 3 == 0);
        p.mask = mask.layer();
        test::random_controls<Core>(random, p);
        p.max_circle_size = random.uniform_float(4.0f, 16.0f);
        p.min_circle_size = random.uniform_float(0.0f, 3.0f);

        Kernel_Morvane<Layer<Core>, Implementation_Cpu> kernel(p);
        kernel.launch(test::pool_context(pool));
        EXPECT_EQ(compare_with_reference(p, out, "photograph seed " + std::to_string(seed)), 0);
    }
}

}  // namespace
}  // namespace qm
