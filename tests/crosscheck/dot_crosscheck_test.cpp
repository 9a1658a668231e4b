// Compares the dot kernel, launched as the plug-in launches it on each of its row
// paths, with the reference written apart from it (independent_reference.h): every
// component of every pixel, bit for bit, on random layers and controls (in and
// beyond their ranges) and on photographs.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <sstream>
#include <string>
#include <type_traits>
#include <vector>

#include "effect/morvane_kernel.h"
#include "image/kernel.h"
#include "image/layer.h"
#include "image/render_context.h"
#include "independent_reference.h"
#include "support/kernel_paths.h"
#include "support/kernel_records.h"
#include "support/photograph.h"
#include "support/random.h"
#include "support/temp_folder.h"
#include "support/test_image.h"

namespace qm::test {
namespace {

template <class Core>
using Parameters = Kernel_Record<Core>;

// One comparison: the layers it owns and the record that points into them.
template <class Core>
struct Case {
    // The record holds raw pointers into these three images, so they have to live as long as it
    // does. A copied case would keep pointing at the first one's pixels, which is why cases are
    // passed by reference.
    Test_Image<Core> input, output, mask;
    Parameters<Core> parameters;
    std::string description;
};

std::string describe_layer(const char* name, long w, long h, Vector_2<long> origin, bool present) {
    std::ostringstream s;
    s << name << " ";
    if (!present) return s.str() + "absent; ";
    s << w << "x" << h << " at (" << origin.x << ", " << origin.y << "); ";
    return s.str();
}

template <class Core>
std::string describe_controls(const Parameters<Core>& p) {
    std::ostringstream s;
    // Nine significant digits are enough to give back any single-precision value exactly, so a
    // failing case can be rebuilt from the printed controls.
    s.precision(9);
    s << "in scale (" << p.image_in.scale.x << ", " << p.image_in.scale.y << ") premult in " << p.image_in.premultiplied
      << " out " << p.image_out.premultiplied << "; origin (" << p.origin.x << ", " << p.origin.y << ") max "
      << p.max_circle_size << " min " << p.min_circle_size << " border " << p.border_thickness << " distance "
      << p.distance << " direction " << p.direction << " relative " << p.relative_circle_thickness << "; colours b("
      << p.border_color[0] << " " << p.border_color[1] << " " << p.border_color[2] << " " << p.border_color[3] << ") i("
      << p.inside_color[0] << " " << p.inside_color[1] << " " << p.inside_color[2] << " " << p.inside_color[3] << ") o("
      << p.outside_color[0] << " " << p.outside_color[1] << " " << p.outside_color[2] << " " << p.outside_color[3]
      << "); no warp " << p.no_warp_on_circles << " blend " << p.blend_with_original << " alpha " << p.use_alpha_channel
      << " invert " << p.invert_mask << "; use " << p.use_for_border << "/" << p.use_for_inside << "/"
      << p.use_for_outside;
    return s.str();
}

template <class Core>
Test_Image<Core> random_image(Random& random, long width, long height) {
    // The padding is drawn in components and turned into bytes below, so that the end of a row
    // stays a whole number of components. Three components of padding are 3 bytes for 8-bit pixels
    // and 12 for float.
    const long padding_components = random.chance(0.5) ? random.integer(1, 9) : 0;
    const Row_Order order = random.chance(0.15) ? Row_Order::bottom_up : Row_Order::top_down;
    Test_Image<Core> image(width, height, padding_components * long(sizeof(typename Core::Component)), order);
    // The output gets noise as well as the input and the mask. A pixel that a path fails to write
    // then keeps its noise and shows up as a difference.
    fill_random(image, random);
    return image;
}

Vector_2<long> random_origin(Random& random) { return {random.integer(-30, 30), random.integer(-30, 30)}; }

// Random layers: an output of up to 37 x 23 pixels, an input of the same size, a
// larger, a smaller or no input, and a mask anywhere around the output or none.
template <class Core>
void random_layers(Random& random, Case<Core>& c) {
    // Everything is drawn from one generator in a fixed order. Adding, removing or moving a draw
    // changes every later value, and with it the case that a given seed stands for.
    auto& p = c.parameters;
    std::ostringstream s;
    // Now and then the output has no columns or no rows, so that launches with nothing to render
    // are compared too.
    const long w = random.chance(0.04) ? 0 : random.integer(1, 37);
    const long h = random.chance(0.04) ? 0 : random.integer(1, 23);
    const Vector_2<float> scale = random_scale(random);
    const Vector_2<long> out_origin = random.chance(0.3) ? Vector_2<long>{} : random_origin(random);
    // Only the input's scale places the grid; the others may differ without effect.
    const auto other_scale = [&random, scale] { return random.chance(0.7) ? scale : random_scale(random); };
    c.output = random_image<Core>(random, w, h);
    const Vector_2<float> out_scale = other_scale();
    p.image_out = c.output.layer(random.chance(0.5), out_origin, out_scale);
    p.image_out.pixel_aspect = random.pick({1.0f, 0.9f, 2.0f});
    s << describe_layer("out", w, h, out_origin, true);

    // Out of the values 0 to 19, 0 to 2 make the input larger, 3 and 4 one pixel smaller each way,
    // and 5 and 6 any size up to the output's. 7 leaves it without columns, 8 and 9 leave it out,
    // and the remaining ten keep the output's size.
    const long input_kind = random.integer(0, 19);
    long iw = w, ih = h;
    if (input_kind < 3) {
        iw = w + random.integer(0, 5);
        ih = h + random.integer(1, 5);
    } else if (input_kind < 5) {
        // The floor at zero matters for an output one pixel wide, whose input then has no columns,
        // and for an empty output, where the size would become negative.
        iw = std::max(0L, w - 1);
        ih = std::max(0L, h - 1);
    } else if (input_kind < 7) {
        // The output may be empty here, so the upper bound is raised to 1 to keep the range from
        // running backwards.
        iw = random.integer(1, std::max(1L, w));
        ih = random.integer(1, std::max(1L, h));
    } else if (input_kind < 8) {
        iw = 0;  // no pixels, but a data pointer
    }
    const bool absent_input = input_kind == 8 || input_kind == 9;
    const Vector_2<long> in_origin = random.chance(0.4) ? out_origin : random_origin(random);
    const bool premultiplied_in = random.chance(0.5);
    if (!absent_input) {
        c.input = random_image<Core>(random, iw, ih);
        p.image_in = c.input.layer(premultiplied_in, in_origin, scale);
        p.image_in.pixel_aspect = random.pick({1.0f, 0.9f, 2.0f});
        s << describe_layer("in", iw, ih, in_origin, true);
    } else {
        p.image_in = Layer<Core>{};  // absent
        // An absent input still needs these fields. The reference divides by the scale and
        // subtracts the origin to place the grid, and the premultiplied flag decides when the
        // control colours are multiplied by their alpha.
        p.image_in.scale = scale;
        p.image_in.origin = in_origin;
        p.image_in.premultiplied = premultiplied_in;
        s << describe_layer("in", 0, 0, in_origin, false);
    }

    if (random.chance(0.3)) {
        p.mask = Layer<Core>{};
        s << describe_layer("mask", 0, 0, {}, false);
    } else {
        const long mw = random.integer(1, w + 10);
        const long mh = random.integer(1, h + 10);
        // The mask starts at most 8 pixels from the output's origin and can be up to 10 larger
        // each way, so pixels inside, at the edge of and outside the mask all come up.
        const Vector_2<long> mask_origin{out_origin.x + random.integer(-8, 8), out_origin.y + random.integer(-8, 8)};
        c.mask = random_image<Core>(random, mw, mh);
        const Vector_2<float> mask_scale = other_scale();
        p.mask = c.mask.layer(random.chance(0.5), mask_origin, mask_scale);
        s << describe_layer("mask", mw, mh, mask_origin, true);
    }
    c.description = s.str();
}

// Launches the kernel as the plug-in does, with rows run in order on this thread.
template <class Core>
void launch_kernel(const Parameters<Core>& p) {
    Render_Context context;
    context.parallel_for = [](long count, std::function<void(const ThreadPool::Iteration&)> job) {
        // The jobs run inside this call, one after another, so no row can still be pending when
        // compare reads the output.
        for (long i = 0; i < count; ++i) job(ThreadPool::Iteration{i, count, 0, 1});
    };
    context.check_abort = [] {};
    Kernel_Morvane<Layer<Core>, Implementation_Cpu> kernel(p);
    kernel.launch(context);
}

// Floats are compared by their bits, so +0.0 and -0.0 count as different although == would call
// them equal. Two NaNs count as the same whatever their bits are. Integer components need no more
// than ==.
template <class T>
bool same_component(T a, T b) {
    if constexpr (std::is_same_v<T, float>) {
        if (std::isnan(a) && std::isnan(b)) return true;
        std::uint32_t x, y;
        std::memcpy(&x, &a, 4);
        std::memcpy(&y, &b, 4);
        return x == y;
    } else {
        return a == b;
    }
}

template <class T>
std::string show(T v) {
    std::ostringstream s;
    s.precision(9);
    // The unary plus promotes an 8-bit component to int. Without it the stream would print 65 as
    // the letter A.
    s << +v;
    if constexpr (std::is_same_v<T, float>) {
        std::uint32_t bits;
        std::memcpy(&bits, &v, 4);
        s << " (0x" << std::hex << bits << ")";
    }
    return s.str();
}

// The reference and the kernel on every path, each on its own copy of the same
// output storage: every component is compared, then every byte of the storage
// (the padding must come back as it was). Returns a description of the first
// differences, or nothing.
template <class Core>
std::string compare(Case<Core>& c, const std::vector<Kernel_Morvane_Path>& paths) {
    using T = typename Core::Component;
    using Pos = Reference_Positions<typename Core::Layout>;
    // The first pixel need not sit at the start of the storage, so its byte offset is measured
    // once and applied to each copy. The record is passed to the lambda by value, which leaves the
    // case's own pointer alone, and the input and mask are shared by all runs.
    const std::ptrdiff_t data_offset = reinterpret_cast<unsigned char*>(c.parameters.image_out.data) - c.output.bytes();
    const auto into = [data_offset](Parameters<Core> p, Test_Image<Core>& storage) {
        p.image_out.data = reinterpret_cast<T*>(storage.bytes() + data_offset);
        return p;
    };
    // The copy takes over the noise and the padding of the case's output, so bytes that neither
    // side writes are equal from the start.
    Test_Image<Core> expected = c.output;
    const Parameters<Core> for_reference = into(c.parameters, expected);
    Independent_Reference<Core>(for_reference).render(for_reference.image_out);

    std::ostringstream s;
    for (const Kernel_Morvane_Path path : paths) {
        // Each path starts from the untouched output. Were the storage reused, pixels written by
        // one path could hide that the next one skipped them.
        Test_Image<Core> got = c.output;
        {
            const Kernel_Path_Scope scope(path);
            launch_kernel<Core>(into(c.parameters, got));
        }
        long differences = 0;
        const char* names = "rgba";
        // The order follows the letters in names, so entry n of both arrays means the same
        // component whatever the pixel's layout.
        const int positions[4] = {Pos::red, Pos::green, Pos::blue, Pos::alpha};
        for (long y = 0; y < got.height; ++y)
            for (long x = 0; x < got.width; ++x)
                for (int n = 0; n < 4; ++n) {
                    const T kernel = got.pixel(x, y)[positions[n]];
                    const T want = expected.pixel(x, y)[positions[n]];
                    if (same_component(kernel, want)) continue;
                    // Only the first six differences of a path are spelled out, but the count goes
                    // on so that the summary gives the full number.
                    if (differences++ < 6)
                        s << "  " << path_name(path) << " (" << x << ", " << y << ") " << names[n] << ": kernel "
                          << show(kernel) << ", reference " << show(want) << "\n";
                }
        // The whole storage is compared only when no component differed. After a difference the
        // bytes are bound to differ as well and would say nothing new.
        if (differences == 0 && std::memcmp(got.bytes(), expected.bytes(), got.byte_count()) != 0)
            s << "  " << path_name(path) << ": bytes outside the pixels were written\n";
        else if (differences > 0) s << "  " << path_name(path) << ": " << differences << " components differ\n";
    }
    return s.str();
}

template <class Core>
class Dot_Crosscheck : public ::testing::Test {
protected:
    Temp_Home home;  // the launch logs; keep it away from the real home folder

    // Reports a failing case with everything needed to rebuild it.
    void check(Case<Core>& c, const std::string& name) {
        const std::string difference = compare(c, paths);
        if (difference.empty()) return;
        // The test framework builds a new fixture object for each test, so the limit of twelve
        // reports holds per test and pixel type. ADD_FAILURE doesn't end the test, and the
        // remaining seeds still run.
        if (++failures <= 12)
            ADD_FAILURE() << name << ": " << c.description << describe_controls<Core>(c.parameters) << "\n"
                          << difference;
    }

    const std::vector<Kernel_Morvane_Path> paths = kernel_paths();
    int failures = 0;
};

using Pixel_Types = ::testing::Types<Argb_8, Argb_16, Argb_32f, Bgra_8, Bgra_16, Bgra_32f>;
// Each TYPED_TEST below runs once for each of the six types, with TypeParam standing for the
// current one. The suite has to be declared before the tests that use it.
TYPED_TEST_SUITE(Dot_Crosscheck, Pixel_Types);

TYPED_TEST(Dot_Crosscheck, RandomLayersAndControls) {
    for (std::uint64_t seed = 1; seed <= 600; ++seed) {
        // The component size is 1, 2 or 4, so seed 1 gives 7920, 7921 or 7923 and the three
        // component types see different cases. The two layouts of one component type start from
        // the same number.
        Random random(seed * 7919 + sizeof(typename TypeParam::Component));
        Case<TypeParam> c;
        random_layers(random, c);
        random_controls<TypeParam>(random, c.parameters);
        // The fixture is a template, so its members are reached through this; the bare name would
        // not be looked up in the dependent base class.
        this->check(c, "seed " + std::to_string(seed));
    }
}

// Hand-picked settings at the edges the random draw reaches only rarely, each on a
// random layer set.
TYPED_TEST(Dot_Crosscheck, EdgeSettings) {
    using P = Parameters<TypeParam>;
    const std::vector<std::pair<const char*, std::function<void(P&)>>> settings = {
        {"worked row",
         [](P& p) {
             // With both origins at zero the grid starts at pixel (0, 0). The spacing is 0 + 2 *
             // 20 = 40, and a mask value of 0.5 gives an outer radius of 10 and an inner one of 10
             // - 20 * 0.1 = 8.
             p.origin = {0, 0};
             p.image_in.origin = {0, 0};
             p.direction = 0;
             p.max_circle_size = 20;
             p.min_circle_size = 0;
             p.border_thickness = 0.1f;
             p.distance = 0;
             p.relative_circle_thickness = 0;
         }},
        {"all sizes zero", [](P& p) { p.max_circle_size = p.min_circle_size = p.distance = 0; }},
        {"min above max",
         [](P& p) {
             // The span from min to max is -6 here, so a mask value of 0 gives a radius of 9 and a
             // value of 1 gives 3. The spacing follows the larger of the two sizes.
             p.max_circle_size = 3;
             p.min_circle_size = 9;
         }},
        {"no ring", [](P& p) { p.border_thickness = 0; }},
        {"whole ring",
         [](P& p) {
             // Both ways of computing the ring now leave an inner radius of zero, so no pixel gets
             // any inside weight.
             p.border_thickness = 1;
             p.relative_circle_thickness = 1;
         }},
        {"far coarse grid",
         [](P& p) {
             // At this size neighbouring single-precision values are 1 apart, so adding the circle
             // sizes to the distance rounds to a whole number. The origin's 25.5 is cut to 25
             // before it is used.
             p.distance = 1.0e7f;
             p.border_thickness = 0;
             p.origin = {-4.0e6f, 25.5f};
         }},
        {"overlapping circles tie",
         [](P& p) {
             // The spacing is -10 + 2 * 10 = 10, less than two full radii, so neighbouring circles
             // can overlap. Whole origins and a scale of 1 let a pixel lie exactly midway between
             // centres, and the middle point as source makes it visible which circle won.
             p.direction = 0;
             p.origin = {float(std::lround(p.origin.x)), float(std::lround(p.origin.y))};
             p.image_in.scale = {1, 1};
             p.max_circle_size = 10;
             p.min_circle_size = 4;
             p.distance = -10;
             p.use_for_border = p.use_for_inside = 2;
         }},
        {"tiny cells", [](P& p) { p.max_circle_size = p.min_circle_size = 0.00002f; }},
        {"middle point everywhere", [](P& p) { p.use_for_border = p.use_for_inside = 2; }},
        {"mask per circle, blended",
         [](P& p) {
             // The mask is read at each circle's centre for its size, while the blend reads it at
             // the pixel itself, so one pixel can depend on two mask values.
             p.no_warp_on_circles = true;
             p.blend_with_original = true;
         }},
    };
    for (const auto& [name, apply] : settings)
        for (std::uint64_t seed = 1; seed <= 25; ++seed) {
            Random random(seed * 104729 + sizeof(typename TypeParam::Component));
            Case<TypeParam> c;
            random_layers(random, c);
            random_controls<TypeParam>(random, c.parameters);
            // The setting comes after the random draw, which would otherwise overwrite it.
            // Controls it doesn't name keep their random values.
            apply(c.parameters);
            this->check(c, std::string(name) + " seed " + std::to_string(seed));
        }
}

// A mask whose data pointer is set though it holds no pixels: every mask read lies
// outside it, but the circles are sized from the mask value, not as without a mask.
TYPED_TEST(Dot_Crosscheck, MaskWithoutPixels) {
    for (std::uint64_t seed = 1; seed <= 40; ++seed) {
        Random random(seed * 15485863 + sizeof(typename TypeParam::Component));
        Case<TypeParam> c;
        random_layers(random, c);
        random_controls<TypeParam>(random, c.parameters);
        c.mask = Test_Image<TypeParam>(random.chance(0.5) ? 0 : 4, 0, 2 * long(sizeof(typename TypeParam::Component)));
        // The record has to be pointed at the new image, since it still refers to the mask that
        // was just replaced. Reads now give 0, or 1 when inverted, so circles take the min or the
        // max size.
        c.parameters.mask = c.mask.layer();
        this->check(c, "seed " + std::to_string(seed));
    }
}

template <class T>
T from_8_bit(long value) {
    // The 16-bit range ends at 32768, and adding 127 before the division rounds to the nearest
    // step: 1 becomes 32895 / 255 = 129, and 255 becomes exactly 32768.
    if constexpr (std::is_same_v<T, float>) return float(value) / 255.0f;
    else if constexpr (std::is_same_v<T, unsigned short>) return T((value * 32768 + 127) / 255);
    else return T(value);
}

// The photograph in the pixel type; alpha is opaque or falls off across the image
// so that the straight and premultiplied paths differ.
template <class Core>
Test_Image<Core> photograph_image(const Photograph& photo, long padding, bool fading_alpha) {
    using T = typename Core::Component;
    using Pos = Reference_Positions<typename Core::Layout>;
    Test_Image<Core> image(photo.width, photo.height, padding * long(sizeof(T)));
    for (long y = 0; y < photo.height; ++y)
        for (long x = 0; x < photo.width; ++x) {
            const unsigned char* rgb = photo.at(x, y);
            T* px = image.pixel(x, y);
            px[Pos::red] = from_8_bit<T>(rgb[0]);
            px[Pos::green] = from_8_bit<T>(rgb[1]);
            px[Pos::blue] = from_8_bit<T>(rgb[2]);
            // Alpha falls from 255 at the first pixel towards the opposite corner but never
            // reaches 0, as x + y stays below width + height. In a 100 x 50 image the last pixel
            // has 255 - 251 = 4. The colours are not multiplied by it.
            px[Pos::alpha] = from_8_bit<T>(fading_alpha ? 255 - (255 * (x + y)) / (photo.width + photo.height) : 255);
        }
    return image;
}

// Each photograph as input, the other as mask, under the controls' defaults and
// under random controls.
TYPED_TEST(Dot_Crosscheck, Photographs) {
    const Photograph coffee = load_photograph("coffee.png", 8);
    const Photograph astronaut = load_photograph("astronaut.png", 8);
    // A failed ASSERT leaves the test at once. Comparing images without pixels would find no
    // differences and so pass without testing anything.
    ASSERT_GT(coffee.width, 0);
    ASSERT_GT(astronaut.width, 0);
    const std::pair<const Photograph*, const Photograph*> pairs[] = {{&coffee, &astronaut}, {&astronaut, &coffee}};
    std::uint64_t seed = 0;
    for (const auto& [photo, mask_photo] : pairs)
        for (int round = 0; round < 16; ++round) {
            Random random(++seed * 32452843 + sizeof(typename TypeParam::Component));
            Case<TypeParam> c;
            auto& p = c.parameters;
            const Vector_2<float> scale = round == 0 ? Vector_2<float>{1, 1} : random_scale(random);
            // The remainders vary row padding, fading alpha and the premultiplied flags at
            // different periods, so that they combine in many ways. Input and output are both
            // premultiplied in round 7 alone.
            c.input = photograph_image<TypeParam>(*photo, round % 3, round % 2 == 1);
            const long component_size = long(sizeof(typename TypeParam::Component));
            c.output = Test_Image<TypeParam>(photo->width, photo->height, (round % 4) * component_size);
            c.mask = photograph_image<TypeParam>(*mask_photo, 0, round % 4 >= 2);
            p.image_in = c.input.layer(round % 5 == 2, {0, 0}, scale);
            p.image_out = c.output.layer(round % 3 == 1, {0, 0}, scale);
            const Vector_2<long> mask_origin{random.integer(-5, 5), random.integer(-5, 5)};
            p.mask = c.mask.layer(false, mask_origin, scale);
            if (round == 0) {
                // The controls' defaults on the photograph's layers.
                const Layer<TypeParam> mask = p.mask;
                // This replaces the whole record, mask included, so the mask layer is set aside
                // first and put back afterwards.
                p = default_record<TypeParam>(p.image_in, p.image_out);
                p.mask = mask;
            } else {
                random_controls<TypeParam>(random, p);
                // This keeps the max size at 1 or more whatever was drawn: -20 becomes 20 * 0.3 +
                // 1 = 7.
                p.max_circle_size = std::abs(p.max_circle_size) * 0.3f + 1.0f;
            }
            c.description =
                std::string(photo == &coffee ? "coffee" : "astronaut") + " round " + std::to_string(round) + "; ";
            this->check(c, "photograph");
        }
}

}  // namespace
}  // namespace qm::test
