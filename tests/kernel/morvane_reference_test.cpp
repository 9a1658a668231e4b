// The kernel against the plain reference, on random images with random controls and
// on the sample photographs, for all six pixel types: equal to the bit.

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <sstream>
#include <string>
#include <type_traits>
#include <vector>

#include "effect/morvane_kernel.h"
#include "reference_morvane.h"
#include "support/temp_home.h"
#include "test_image.h"

#ifdef MORVANE_HAVE_OIIO
#include <OpenImageIO/imageio.h>
#endif

namespace qm {
namespace {

template <class Core>
using Parameters = typename Kernel_Morvane<Layer<Core>, Implementation_Cpu>::Parameters_In;
template <class Core>
using Image = test::Test_Image<Core>;

// Random numbers for one case; the seed goes into every failure message.
class Dice {
public:
    explicit Dice(unsigned seed) : engine(seed) {}
    double real(double low, double high) { return std::uniform_real_distribution<double>(low, high)(engine); }
    float value(float low, float high) { return static_cast<float>(real(low, high)); }
    long integer(long low, long high) { return std::uniform_int_distribution<long>(low, high)(engine); }
    bool chance(double p) { return real(0.0, 1.0) < p; }
    template <class T>
    T pick(std::initializer_list<T> values) {
        return *(values.begin() + integer(0, static_cast<long>(values.size()) - 1));
    }

private:
    std::mt19937 engine;
};

template <class Core>
typename Core::Component random_component(Dice& dice, bool alpha) {
    using C = typename Core::Component;
    const double M = static_cast<double>(Core::max_value);
    if (alpha && dice.chance(0.15)) return dice.chance(0.5) ? C{} : static_cast<C>(M);
    if constexpr (std::is_same_v<C, float>) {
        if (alpha && dice.chance(0.1)) return dice.value(0.0f, 0.002f);  // around the threshold
        return dice.value(-0.1f, 1.2f);
    } else {
        return static_cast<C>(dice.integer(0, static_cast<long>(M)));
    }
}

template <class Core>
void fill_random(Image<Core>& image, Dice& dice) {
    for (long y = 0; y < image.height; ++y)
        for (long x = 0; x < image.width; ++x)
            image.set(x, y, random_component<Core>(dice, false), random_component<Core>(dice, false),
                      random_component<Core>(dice, false), random_component<Core>(dice, true));
}

std::array<float, 4> random_color(Dice& dice) {
    return {dice.value(-0.1f, 1.1f), dice.value(-0.1f, 1.1f), dice.value(-0.1f, 1.1f),
            dice.chance(0.2) ? dice.pick({0.0f, 1.0f, 0.001f}) : dice.value(0.0f, 1.0f)};
}

// Random controls over the ranges the kernel meets and somewhat beyond.
template <class P>
void randomise_controls(P& p, Dice& dice) {
    p.origin = {dice.value(-30.0f, 30.0f), dice.value(-30.0f, 30.0f)};
    p.max_circle_size = dice.chance(0.1) ? 0.0f : dice.value(0.0f, 14.0f);
    p.min_circle_size = dice.chance(0.3) ? 0.0f : dice.value(0.0f, 14.0f);
    // Thin rings give pixels that mix all three colours at once.
    p.border_thickness = dice.chance(0.1) ? 0.0f : dice.chance(0.3) ? dice.value(0.0f, 0.1f) : dice.value(0.0f, 1.2f);
    p.distance = dice.chance(0.2) ? 0.0f : dice.value(-3.0f, 9.0f);
    p.direction = dice.chance(0.2) ? dice.pick({0.0f, 1.5707964f, 3.1415927f}) : dice.value(-7.0f, 7.0f);
    p.border_color = random_color(dice);
    p.inside_color = random_color(dice);
    p.outside_color = random_color(dice);
    p.relative_circle_thickness = dice.chance(0.4) ? dice.pick({0.0f, 1.0f}) : dice.value(0.0f, 1.0f);
    p.no_warp_on_circles = dice.chance(0.5);
    p.blend_with_original = dice.chance(0.4);
    p.use_alpha_channel = dice.chance(0.5);
    p.invert_mask = dice.chance(0.3);
    p.use_for_border = dice.pick({0, 1, 2, 3, -1});
    p.use_for_inside = dice.pick({0, 1, 2, 7});
    p.use_for_outside = dice.pick({0, 1, 2});
}

Vector_2<float> random_scale(Dice& dice) {
    const auto axis = [&dice] { return dice.chance(0.5) ? dice.pick({1.0f, 0.5f, 0.25f}) : dice.value(0.3f, 1.0f); };
    return {axis(), axis()};
}

template <class Core>
std::string describe(const Parameters<Core>& p) {
    std::ostringstream s;
    s << "out " << p.image_out.description.width << "x" << p.image_out.description.height << " in "
      << p.image_in.description.width << "x" << p.image_in.description.height << " mask "
      << p.mask.description.width << "x" << p.mask.description.height << " max " << p.max_circle_size << " min "
      << p.min_circle_size << " t " << p.border_thickness << " distance " << p.distance << " direction "
      << p.direction << " k " << p.relative_circle_thickness << " no_warp " << p.no_warp_on_circles << " blend "
      << p.blend_with_original << " alpha " << p.use_alpha_channel << " invert " << p.invert_mask << " sources "
      << p.use_for_border << "/" << p.use_for_inside << "/" << p.use_for_outside << " premultiplied "
      << p.image_in.premultiplied << p.image_out.premultiplied;
    return s.str();
}

// Compares every output pixel with the reference, component by component and bit
// for bit (for float too: the same operations give the same bits). Returns the
// number of differing pixels and reports the first.
template <class Core>
long compare_with_reference(const Parameters<Core>& p, Image<Core>& out, const std::string& label) {
    using C = typename Core::Component;
    const test::Reference_Morvane<Core> reference(p);
    long differing = 0;
    for (long y = 0; y < out.height; ++y)
        for (long x = 0; x < out.width; ++x) {
            const auto expected = reference.pixel(x, y);
            const auto actual = out.rgba(x, y);
            if (std::memcmp(expected.data(), actual.data(), 4 * sizeof(C)) != 0) {
                if (differing++ == 0) {
                    ADD_FAILURE() << label << " first difference at " << x << ", " << y << ": kernel "
                                  << +actual[0] << " " << +actual[1] << " " << +actual[2] << " " << +actual[3]
                                  << ", reference " << +expected[0] << " " << +expected[1] << " " << +expected[2]
                                  << " " << +expected[3] << "\n  " << describe<Core>(p);
                }
            }
        }
    return differing;
}

// Holds the rows to the baseline two lanes, or not, for its lifetime.
class Baseline_Lanes {
public:
    explicit Baseline_Lanes(bool baseline) { set_kernel_morvane_baseline_lanes(baseline); }
    ~Baseline_Lanes() { set_kernel_morvane_baseline_lanes(false); }
    Baseline_Lanes(const Baseline_Lanes&) = delete;
    Baseline_Lanes& operator=(const Baseline_Lanes&) = delete;
};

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
    for (unsigned seed = 1; seed <= 1000; ++seed) {
        Dice dice(seed * 7919u + static_cast<unsigned>(sizeof(typename Core::Component)));
        // Now and then a row longer than the kernel's chunks of 64 pixels.
        const long out_width = dice.chance(0.05) ? 0 : dice.chance(0.1) ? dice.integer(60, 140) : dice.integer(1, 20);
        const long out_height = dice.chance(0.05) ? 0 : dice.integer(1, 14);
        const bool absent_input = dice.chance(0.08);
        const long in_width = std::max(0L, out_width + dice.integer(-2, 2));
        const long in_height = std::max(0L, out_height + dice.integer(-2, 2));
        const bool with_mask = dice.chance(0.7);
        const long mask_width = dice.integer(0, 24), mask_height = dice.integer(0, 16);

        Image<Core> in(in_width, in_height, dice.integer(0, 2) * Core::pixel_size);
        Image<Core> out(out_width, out_height, dice.integer(0, 2) * Core::pixel_size);
        Image<Core> mask(mask_width, mask_height, dice.integer(0, 2) * Core::pixel_size);
        fill_random(in, dice);
        fill_random(mask, dice);

        Parameters<Core> p;
        p.image_in = in.layer(dice.chance(0.5), {dice.integer(-6, 6), dice.integer(-6, 6)}, random_scale(dice));
        if (absent_input) p.image_in = typed_layer<Core>(absent_layer());
        p.image_out = out.layer(dice.chance(0.5), {dice.integer(-6, 6), dice.integer(-6, 6)});
        p.image_out.scale = p.image_in.scale;
        if (with_mask) p.mask = mask.layer(false, {dice.integer(-6, 6), dice.integer(-6, 6)});
        randomise_controls(p, dice);

        // The widest lanes the processor offers, then the baseline two lanes, each
        // over an output scribbled anew so that neither sees the other's pixels.
        for (const bool baseline : {false, true}) {
            const Baseline_Lanes lanes(baseline);
            fill_random(out, dice);
            Kernel_Morvane<Layer<Core>, Implementation_Cpu> kernel(p);
            kernel.launch(context);
            const std::string label = std::string(baseline ? "baseline lanes" : "widest lanes") + " seed " +
                                      std::to_string(seed);
            if (compare_with_reference(p, out, label) > 0) return;
        }
    }
}

// An anchor far away with tiny overlapping cells: the cell counts leave the 32-bit
// range, and the centres carry the rounding of large coordinates.
TYPED_TEST(Morvane_Reference, FarAnchorWithTinyCellsMatchesBitForBit) {
    using Core = TypeParam;
    for (unsigned seed = 1; seed <= 6; ++seed) {
        Dice dice(seed * 104729u);
        Image<Core> in(23, 9), out(23, 9), mask(23, 9);
        fill_random(in, dice);
        fill_random(mask, dice);
        Parameters<Core> p;
        p.image_in = in.layer(dice.chance(0.5), {0, 0}, random_scale(dice));
        p.image_out = out.layer(dice.chance(0.5));
        if (dice.chance(0.5)) p.mask = mask.layer();
        randomise_controls(p, dice);
        const float far = dice.pick({2.0e7f, -3.0e7f, 1.5e8f});
        p.origin = {far, dice.chance(0.5) ? -far : 0.0f};
        p.max_circle_size = 10.0f;
        p.distance = dice.pick({-19.99f, -19.9999f, -19.5f});  // cells of 0.01 .. 0.5

        for (const bool baseline : {false, true}) {
            const Baseline_Lanes lanes(baseline);
            fill_random(out, dice);
            Kernel_Morvane<Layer<Core>, Implementation_Cpu> kernel(p);
            kernel.launch(test::serial_context());
            EXPECT_EQ(compare_with_reference(p, out, std::string(baseline ? "baseline" : "widest") +
                                                         " lanes, far seed " + std::to_string(seed)),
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
        Dice dice(seed);
        Image<Core> in(67, 45), out(67, 45, 16), mask(60, 50);
        fill_random(in, dice);
        fill_random(mask, dice);
        Parameters<Core> p;
        p.image_in = in.layer(dice.chance(0.5));
        p.image_out = out.layer(dice.chance(0.5));
        p.mask = mask.layer(false, {-3, 2});
        randomise_controls(p, dice);
        p.max_circle_size = dice.value(4.0f, 12.0f);

        Kernel_Morvane<Layer<Core>, Implementation_Cpu> kernel(p);
        kernel.launch(test::pool_context(pool));
        EXPECT_EQ(compare_with_reference(p, out, "pool seed " + std::to_string(seed)), 0);
    }
}

#ifdef MORVANE_HAVE_OIIO

// A photograph's pixels as 8-bit red, green, blue.
struct Photograph {
    long width = 0, height = 0;
    std::vector<unsigned char> rgb;
};

Photograph load_photograph(const std::string& name) {
    Photograph photo;
    auto input = OIIO::ImageInput::open(std::string(MORVANE_EXAMPLES_DIR) + "/" + name);
    if (!input) return photo;
    const OIIO::ImageSpec format = input->spec();
    std::vector<unsigned char> pixels(static_cast<std::size_t>(format.width) * format.height * format.nchannels);
    if (!input->read_image(0, 0, 0, format.nchannels, OIIO::TypeDesc::UINT8, pixels.data())) return photo;
    input->close();
    photo.width = format.width;
    photo.height = format.height;
    photo.rgb.resize(static_cast<std::size_t>(photo.width * photo.height * 3));
    for (long i = 0; i < photo.width * photo.height; ++i)
        for (int c = 0; c < 3; ++c)
            photo.rgb[static_cast<std::size_t>(i * 3 + c)] =
                pixels[static_cast<std::size_t>(i * format.nchannels + std::min(c, format.nchannels - 1))];
    return photo;
}

// A crop of the photograph in the pixel type, with an alpha that falls off to the
// right so that premultiplication matters.
template <class Core>
void copy_crop(const Photograph& photo, long left, long top, Image<Core>& image) {
    using C = typename Core::Component;
    const auto convert = [](double value8) {
        if constexpr (std::is_same_v<C, float>) return static_cast<float>(value8 / 255.0);
        else if constexpr (std::is_same_v<C, unsigned short>) return static_cast<C>(value8 * 32768.0 / 255.0 + 0.5);
        else return static_cast<C>(value8);
    };
    for (long y = 0; y < image.height; ++y)
        for (long x = 0; x < image.width; ++x) {
            const unsigned char* p = &photo.rgb[static_cast<std::size_t>(((top + y) * photo.width + left + x) * 3)];
            const double alpha8 = 255.0 - 255.0 * static_cast<double>(x) / static_cast<double>(image.width);
            image.set(x, y, convert(p[0]), convert(p[1]), convert(p[2]), convert(std::floor(alpha8)));
        }
}

TYPED_TEST(Morvane_Reference, PhotographsMatchBitForBit) {
    using Core = TypeParam;
    const Photograph coffee = load_photograph("coffee.png");
    const Photograph astronaut = load_photograph("astronaut.png");
    ASSERT_GT(coffee.width, 0);
    ASSERT_GT(astronaut.width, 0);

    const long width = 150, height = 100;
    Image<Core> in(width, height), mask(width, height);
    copy_crop(coffee, 220, 140, in);
    copy_crop(astronaut, 180, 60, mask);

    ThreadPool pool;
    pool.set_thread_count(4);
    for (unsigned seed = 1; seed <= 4; ++seed) {
        Dice dice(seed * 31u);
        Image<Core> out(width, height);
        Parameters<Core> p;
        p.image_in = in.layer(seed % 2 == 0);
        p.image_out = out.layer(seed % 3 == 0);
        p.mask = mask.layer();
        randomise_controls(p, dice);
        p.max_circle_size = dice.value(4.0f, 16.0f);
        p.min_circle_size = dice.value(0.0f, 3.0f);

        Kernel_Morvane<Layer<Core>, Implementation_Cpu> kernel(p);
        kernel.launch(test::pool_context(pool));
        EXPECT_EQ(compare_with_reference(p, out, "photograph seed " + std::to_string(seed)), 0);
    }
}

#endif

}  // namespace
}  // namespace qm
