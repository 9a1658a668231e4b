// The dot kernel: mask values, circle sizes, colours, blending, alpha, aborts.

#include "effect/morvane_kernel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

#include "support/kernel_records.h"
#include "support/temp_folder.h"
#include "support/test_image.h"
#include "transcribed_reference.h"
#include "util/exception.h"
#include "util/log_system.h"
#include "util/singleton.h"

namespace qm {
namespace {

// Checks the dot kernel by rendering small images and comparing single pixels with values worked
// out by hand. Most tests start from worked_example_record, whose circles of radius 20 stand 40
// apart along the row, change a few parameters, launch on a serial context through render and read
// the output back. The mask tests call get_mask on the parameters directly, and one test compares
// whole images with a transcribed reference. The last tests cover the launch itself: its log
// entries, its abort check and its workload figure.
template <class Core>
using Kernel = Kernel_Morvane<Layer<Core>, Implementation_Cpu>;
template <class Core>
using Parameters = typename Kernel<Core>::Parameters_In;
template <class Core>
using Image = test::Test_Image<Core>;

// The colour sources by their names; every pixel type numbers them alike.
constexpr int selected = Kernel<Argb_8>::selected_color;
constexpr int own_pixel = Kernel<Argb_8>::input_image;
constexpr int middle_point = Kernel<Argb_8>::middle_point_color;

// The value that stands for 1.0: 255 for 8 bits, 32768 for 16 bits and 1 for float. It is a double
// so that halves such as 127.5 stay exact before rounding.
template <class Core>
constexpr double max_of() {
    return static_cast<double>(Core::max_value);
}

// A unit value in component units as the output conversion writes it: rounded half
// up for the integer types, unchanged for float.
template <class Core>
typename Core::Component units(double unit) {
    // Nothing is clamped here, so for the integer types the unit must lie between 0 and 1. With 8
    // bits, 0.25 gives floor(63.75 + 0.5) = 64.
    if constexpr (std::is_same_v<typename Core::Component, float>) return static_cast<float>(unit);
    else return static_cast<typename Core::Component>(std::floor(unit * max_of<Core>() + 0.5));
}

// Red, green, blue, alpha, the order in which the tests compare pixels with rgba(), whatever order
// the pixel type stores them in.
template <class Core>
std::vector<typename Core::Component> units(double r, double g, double b, double a) {
    return {units<Core>(r), units<Core>(g), units<Core>(b), units<Core>(a)};
}

// An exception from a row passes out to the caller. Tests that need their own abort check build
// the kernel themselves instead.
template <class Core>
void render(const Parameters<Core>& p) {
    Kernel<Core> kernel(p);
    kernel.launch(test::serial_context());
}

// Every kernel launch writes to the log: keep it away from the real home folder.
class Morvane_Test : public ::testing::Test {
protected:
    // GoogleTest builds a new fixture object for each test, so this member is in place before the
    // test body can launch a kernel.
    test::Temp_Home home;
};

template <class Core>
class Morvane_Typed : public Morvane_Test {};

using All_Cores = ::testing::Types<Argb_8, Argb_16, Argb_32f, Bgra_8, Bgra_16, Bgra_32f>;
// Each TYPED_TEST below runs once for each of the six pixel types, so its expected values have to
// be written in units of Core.
TYPED_TEST_SUITE(Morvane_Typed, All_Cores);

// The circles at 0 and 40 touch at x = 20, which is the one outside pixel. The ring covers
// distances 18 and 19 from a centre, so it shows at 18 and 19 for the left circle and, mirrored,
// at 22 and 21 for the right one.
TYPED_TEST(Morvane_Typed, WorkedRowTakesInsideBorderAndOutsideColours) {
    using Core = TypeParam;
    Image<Core> in(64, 1), out(64, 1, 12);
    render<Core>(test::worked_example_record<Core>(in.layer(), out.layer()));

    const auto inside = units<Core>(1, 0, 0.5, 1);
    const auto border = units<Core>(0, 1, 0.5, 1);
    const auto outside = units<Core>(0.5, 0.5, 0, 1);
    // Stops at 57, which is 17 from the centre at 40 and so the last inside pixel; 58 would begin
    // the right-hand ring.
    for (long x = 0; x <= 57; ++x) {
        const auto& expected = x <= 17 ? inside : x <= 19 ? border : x == 20 ? outside : x <= 22 ? border : inside;
        EXPECT_EQ(out.rgba(x, 0), expected) << "x " << x;
    }
}

// One row of the source table. The pixel x lies wholly in one region of the worked row, so only
// that region's source can affect it and the other two are left at 0.
struct Source_Case {
    const char* name;
    // The three sources go into the kernel's parameters as plain integers, which lets the table
    // also try values that have no name, such as 9 and -1.
    int border_source;
    int inside_source;
    int outside_source;
    long x;
    // Where the expected colour comes from: one of the record's three colour fields, the input
    // pixel at x itself, the input pixel at input_x, or transparent black.
    enum { Border_Field, Inside_Field, Outside_Field, Own, Input_At, Transparent } expected;
    long input_x;  // for Input_At
};

// Input 30 x 1 under an output 64 x 1: the circle at x = 40 lies beyond the input,
// so its middle point is clamped to column 29, and own pixels from x = 30 on are
// outside the input.
const Source_Case source_cases[] = {
    {"inside selected", 0, selected, 0, 5, Source_Case::Inside_Field, 0},
    {"inside own", 0, own_pixel, 0, 5, Source_Case::Own, 0},
    {"inside middle point", 0, middle_point, 0, 5, Source_Case::Input_At, 0},
    {"inside middle point clamped", 0, middle_point, 0, 25, Source_Case::Input_At, 29},
    {"inside other value is middle point", 0, 9, 0, 25, Source_Case::Input_At, 29},
    {"border selected", selected, 0, 0, 18, Source_Case::Border_Field, 0},
    {"border own", own_pixel, 0, 0, 18, Source_Case::Own, 0},
    {"border middle point", middle_point, 0, 0, 19, Source_Case::Input_At, 0},
    {"border negative is middle point clamped", -1, 0, 0, 21, Source_Case::Input_At, 29},
    {"outside selected", 0, 0, selected, 20, Source_Case::Outside_Field, 0},
    {"outside own", 0, 0, own_pixel, 20, Source_Case::Own, 0},
    {"outside middle point is own", 0, 0, middle_point, 20, Source_Case::Own, 0},
    {"outside own beyond the input", 0, 0, own_pixel, 60, Source_Case::Transparent, 0},
    {"border own beyond the input", own_pixel, 0, 0, 61, Source_Case::Transparent, 0},
};

// Pixels 5, 18 and 19 belong to the circle at 0, whose middle point is column 0. Pixels 21 and 25
// belong to the circle at 40, whose middle point has to be clamped to column 29 of the 30 columns.
TYPED_TEST(Morvane_Typed, ColourSourcesTakeFieldOwnPixelOrClampedMiddlePoint) {
    using Core = TypeParam;
    using C = typename Core::Component;
    Image<Core> in(30, 1, 4);
    // Distinct opaque pixels, exact in every component type.
    const auto value = [](long x, int channel) {
        // At column 5 red is 22 / 256 and at column 6 it is 25 / 256, so a colour taken from a
        // neighbouring column shows up even with 8 bits.
        const double unit = static_cast<double>((x * 3 + channel * 50 + 7) % 256) / 256.0;
        return units<Core>(unit);
    };
    for (long x = 0; x < 30; ++x) in.set(x, 0, value(x, 0), value(x, 1), value(x, 2), units<Core>(1.0));

    for (const Source_Case& c : source_cases) {
        // A fresh output for each case, so that no pixel of an earlier case can satisfy the
        // comparison.
        Image<Core> out(64, 1);
        Parameters<Core> p = test::worked_example_record<Core>(in.layer(), out.layer());
        p.use_for_border = c.border_source;
        p.use_for_inside = c.inside_source;
        p.use_for_outside = c.outside_source;
        render<Core>(p);

        std::vector<C> expected;
        switch (c.expected) {
            case Source_Case::Border_Field: expected = units<Core>(0, 1, 0.5, 1); break;
            case Source_Case::Inside_Field: expected = units<Core>(1, 0, 0.5, 1); break;
            case Source_Case::Outside_Field: expected = units<Core>(0.5, 0.5, 0, 1); break;
            case Source_Case::Own: expected = in.rgba(c.x, 0); break;
            case Source_Case::Input_At: expected = in.rgba(c.input_x, 0); break;
            case Source_Case::Transparent: expected = {C{}, C{}, C{}, C{}}; break;
        }
        EXPECT_EQ(out.rgba(c.x, 0), expected) << c.name;
    }
}

TYPED_TEST(Morvane_Typed, OutputRoundsHalfUpAndClampsIntegerTypesOnly) {
    using Core = TypeParam;
    using C = typename Core::Component;
    constexpr bool is_float = std::is_same_v<C, float>;
    const double M = max_of<Core>();
    struct Case {
        float red;
        double expected;  // component units
    };
    // Float keeps 1.2 and -0.1 as they are, while the integer types write the maximum and 0. The
    // last value is half a step for 16 bits (32768 / 65536 = 0.5), which rounds up to 1, but far
    // less than half a step for 8 bits, which gives 0.
    const Case cases[] = {
        {0.5f, is_float ? 0.5 : std::floor(M / 2 + 0.5)},  // 127.5 is written 128
        {0.25f, is_float ? 0.25 : std::floor(M / 4 + 0.5)},
        {1.2f, is_float ? static_cast<double>(1.2f) : M},
        {-0.1f, is_float ? static_cast<double>(-0.1f) : 0.0},
        {1.0f / 65536.0f, is_float ? 1.0 / 65536.0 : std::floor(M / 65536.0 + 0.5)},  // 16-bit: 0.5 -> 1
    };
    for (const Case& c : cases) {
        Image<Core> in(8, 1), out(8, 1);
        Parameters<Core> p = test::worked_example_record<Core>(in.layer(true), out.layer(true));
        // With an alpha of 1, premultiplying changes nothing, so the red read back shows the
        // conversion alone.
        p.inside_color = {c.red, 0.0f, 0.0f, 1.0f};
        render<Core>(p);
        EXPECT_EQ(out.rgba(5, 0)[0], static_cast<C>(c.expected)) << "red " << c.red;
    }

    // Half a pixel on a rim mixes two input pixels: (M + (M - 1)) / 2 is written as M
    // (as 0.5 for float). Radius 20.5 puts pixel 20 half on the circle at 0.
    Image<Core> in(24, 1), out(24, 1);
    in.fill(static_cast<C>(M - 1), C{}, C{}, static_cast<C>(M));
    in.set(0, 0, static_cast<C>(M), C{}, C{}, static_cast<C>(M));
    Parameters<Core> p = test::worked_example_record<Core>(in.layer(true), out.layer(true));
    p.max_circle_size = 20.5f;
    p.border_thickness = 0.5f;
    // The border takes input pixel 0 (M) and the outside takes pixel 20 (M - 1), each with weight
    // one half. For 8 bits that is (255 + 254) / 2 = 254.5, written as 255; for float it is (1 +
    // 0) / 2.
    p.use_for_border = middle_point;
    p.use_for_outside = own_pixel;
    render<Core>(p);
    EXPECT_EQ(out.rgba(20, 0)[0], static_cast<C>(is_float ? 0.5 : M));
}

// One mask reading: the components of a single mask pixel, the two switches that decide how it is
// read, and the value get_mask must return.
template <class Core>
struct Mask_Case {
    const char* name;
    bool use_alpha;
    bool invert;
    std::vector<typename Core::Component> pixel;  // red, green, blue, alpha of mask pixel (3, 4)
    long x;                                       // output index; maps to mask column x + 3
    // Compared exactly, not within a tolerance, so the tables spell out the float and double steps
    // in the order that gives the same bits.
    double expected;
};

// Calls get_mask on a bare parameter record, with no kernel launched. The mask column is x + 5 - 2
// and the row is 0 + 3 + 1, from the origins of output and mask. The mask has 5 columns, so x = -4
// gives column -1 and x = 2 gives column 5, the first positions beyond either side.
template <class Core>
void check_mask_cases(const std::vector<Mask_Case<Core>>& cases) {
    for (const auto& c : cases) {
        Image<Core> mask(5, 6, 8);
        mask.set(3, 4, c.pixel[0], c.pixel[1], c.pixel[2], c.pixel[3]);
        Parameters<Core> p;
        p.image_out.origin = {5, 3};
        p.mask = mask.layer(false, {2, -1});  // output (x, 0) reads mask (x + 3, 4)
        p.use_alpha_channel = c.use_alpha;
        p.invert_mask = c.invert;
        EXPECT_EQ(p.get_mask(c.x, 0), c.expected) << c.name;
    }
}

// The mean is an integer division: (1 + 1 + 0) / 3 gives 0 and 7 / 3 gives 2, before the step to a
// unit value. A position beyond the mask reads as 0 and is inverted like any other value, so the
// inverted case expects 1.
TEST_F(Morvane_Test, MaskValue8BitAlphaMeanRoundingDownInvertedOutside) {
    using P = std::vector<unsigned char>;
    check_mask_cases<Bgra_8>({
        {"mean rounds down", false, false, P{1, 1, 0, 255}, 0, 0.0},
        {"mean 7 / 3 is 2", false, false, P{2, 2, 3, 0}, 0, static_cast<double>(2.0f / 255.0f)},
        {"mean full", false, false, P{255, 255, 255, 0}, 0, 1.0},
        {"alpha", true, false, P{0, 0, 0, 51}, 0, static_cast<double>(51.0f / 255.0f)},
        {"alpha inverted", true, true, P{0, 0, 0, 51}, 0, 1.0 - static_cast<double>(51.0f / 255.0f)},
        {"left of the mask", false, false, P{255, 255, 255, 255}, -4, 0.0},
        {"right of the mask", true, true, P{255, 255, 255, 255}, 2, 1.0},
    });
}

TEST_F(Morvane_Test, MaskValue16BitAndFloat) {
    using P16 = std::vector<unsigned short>;
    // The sum 98303 divided by 3 is cut to 32767, just short of full. An alpha of 8192 is 0.25 and
    // becomes 0.75 when inverted.
    check_mask_cases<Argb_16>({
        {"mean rounds down", false, false, P16{32768, 32767, 32768, 0}, 0,
         static_cast<double>(32767.0f * (1.0f / 32768.0f))},
        {"alpha half", true, false, P16{0, 0, 0, 16384}, 0, 0.5},
        {"alpha inverted", true, true, P16{0, 0, 0, 8192}, 0, 0.75},
    });
    // Red, green, blue chosen so that only the sum red + blue + green, in that order
    // and in single precision, gives the expected value.
    const float r = 100.0f / 255.0f, g = 111.0f / 255.0f, b = 156.0f / 255.0f;
    using PF = std::vector<float>;
    check_mask_cases<Bgra_32f>({
        {"mean in single precision", false, false, PF{r, g, b, 0.0f}, 0, static_cast<double>((r + b + g) / 3.0f)},
        {"alpha", true, false, PF{0, 0, 0, 0.3f}, 0, static_cast<double>(0.3f)},
    });
}

// A default record has no mask. get_mask then answers 0 for the pixel, and inversion applies to
// that 0 too. The blending test relies on this: without a mask it expects the original, and
// inverted the effect.
TEST_F(Morvane_Test, AbsentMaskGivesZeroOrOneWhenInverted) {
    Parameters<Argb_8> p;
    EXPECT_EQ(p.get_mask(0, 0), 0.0);
    p.invert_mask = true;
    EXPECT_EQ(p.get_mask(3, 7), 1.0);
}

// A mask that is full in columns 0 .. 9 and empty beyond, on the worked example's
// grid with ring width 0: the circle at 0 has radius 20 when sized at its centre.
TEST_F(Morvane_Test, MaskSizesCirclesPerPixelOrPerCircle) {
    struct Case {
        const char* name;
        bool no_warp;
        bool invert;
        bool use_alpha;
        bool with_mask;
        long x;
        bool inside;
    };
    // Pixel 15 lies within 20 of the centre at 0 but in the empty part of the mask. Sized per
    // pixel, its circle is too small to reach it; sized per circle, the mask is read at column 0,
    // where it is full. Without a mask the circle has its largest size, although get_mask would
    // answer 0 when not inverted.
    const Case cases[] = {
        {"per pixel: small where the mask is empty", false, false, false, true, 15, false},
        {"per circle: sized at the centre", true, false, false, true, 15, true},
        {"per pixel: full part", false, false, true, true, 5, true},
        {"per pixel inverted", false, true, false, true, 15, true},
        {"per circle inverted: tie of two empty circles keeps C1", true, true, true, true, 15, false},
        {"no mask: largest circle even inverted", false, true, false, false, 15, true},
    };
    for (const Case& c : cases) {
        Image<Argb_8> in(64, 1), out(64, 1), mask(64, 1);
        for (long x = 0; x < 10; ++x) mask.set(x, 0, 255, 255, 255, 255);
        Parameters<Argb_8> p = test::worked_example_record<Argb_8>(in.layer(), out.layer());
        p.border_thickness = 0.0f;
        if (c.with_mask) p.mask = mask.layer();
        p.no_warp_on_circles = c.no_warp;
        p.invert_mask = c.invert;
        p.use_alpha_channel = c.use_alpha;
        render<Argb_8>(p);
        EXPECT_EQ(out.rgba(c.x, 0), c.inside ? units<Argb_8>(1, 0, 0.5, 1) : units<Argb_8>(0.5, 0.5, 0, 1)) << c.name;
    }
}

// The mask runs from the minimum to the maximum size even when the minimum is the larger one, so a
// full mask gives radius 10: pixel 9 is inside and 15 is not. Pixels 20 and 40 show the cell:
// derived from the size 10 it would be 20 wide and put a centre on pixel 20, which must be
// outside.
TEST_F(Morvane_Test, MinimumAboveMaximumRunsFromMinimumAtZeroToMaximumAtOne) {
    struct Case {
        unsigned char mask_level;
        long x;
        bool inside;
    };
    // Radius 20 at mask 0, 10 at mask 1; the cell stays 40 (from the larger size).
    const Case cases[] = {{0, 15, true}, {255, 15, false}, {255, 20, false}, {255, 40, true}, {255, 9, true}};
    for (const Case& c : cases) {
        Image<Argb_8> in(64, 1), out(64, 1), mask(64, 1);
        mask.fill(c.mask_level, c.mask_level, c.mask_level, 255);
        Parameters<Argb_8> p = test::worked_example_record<Argb_8>(in.layer(), out.layer());
        p.mask = mask.layer();
        p.min_circle_size = 20.0f;
        p.max_circle_size = 10.0f;
        p.border_thickness = 0.0f;
        render<Argb_8>(p);
        EXPECT_EQ(out.rgba(c.x, 0), c.inside ? units<Argb_8>(1, 0, 0.5, 1) : units<Argb_8>(0.5, 0.5, 0, 1))
            << "mask " << int(c.mask_level) << " x " << c.x;
    }
}

TEST_F(Morvane_Test, AllSizesZeroGiveTheOutsideColourEverywhere) {
    Image<Bgra_16> in(17, 9), out(17, 9, 16);
    Parameters<Bgra_16> p = test::worked_example_record<Bgra_16>(in.layer(), out.layer());
    // Twice the radius plus the distance, the sum behind the other tests' cells, comes out as 0
    // here, so the grid has no extent. The ring thickness and the rotation stay set to show that
    // they bring no circle back.
    p.max_circle_size = 0.0f;
    p.border_thickness = 0.3f;
    p.direction = 0.7f;
    render<Bgra_16>(p);
    for (long y = 0; y < 9; ++y)
        for (long x = 0; x < 17; ++x) ASSERT_EQ(out.rgba(x, y), units<Bgra_16>(0.5, 0.5, 0, 1)) << x << ", " << y;
}

// A ring of almost no width makes every normalised distance huge away from the
// rims. With cells of 120 anchored at (60, 60), pixel (5, 5) accepts no candidate
// and falls back to the circle at (0, 0) with its middle point (0, 0).
TEST_F(Morvane_Test, NoAcceptedCandidateFallsBackToTheCircleAtTheOrigin) {
    Image<Argb_8> in(64, 64), out(64, 64);
    // Red holds the column and green the row, so an output pixel coloured by a middle point tells
    // which point that was.
    for (long y = 0; y < 64; ++y)
        for (long x = 0; x < 64; ++x)
            in.set(x, y, static_cast<unsigned char>(x), static_cast<unsigned char>(y), 9, 255);
    Parameters<Argb_8> p = test::worked_example_record<Argb_8>(in.layer(), out.layer());
    p.max_circle_size = 10.0f;
    p.min_circle_size = 10.0f;
    p.border_thickness = 1e-6f;
    // Twice the radius of 10 plus this distance makes the cell of 120. Pixel (5, 5) is then about
    // 78 away from the grid point (60, 60).
    p.distance = 100.0f;
    p.origin = {60.0f, 60.0f};
    p.use_for_inside = middle_point;
    render<Argb_8>(p);
    EXPECT_EQ(out.rgba(5, 5), in.rgba(0, 0));
    EXPECT_EQ(out.rgba(60, 60), in.rgba(60, 60));  // the grid point itself is accepted
    EXPECT_EQ(out.rgba(30, 30), units<Argb_8>(0.5, 0.5, 0, 1));
}

// Overlapping circles (negative gap) make grid midpoints tie exactly; the earlier
// candidate in the order C1, C2, C3, C4 wins, seen through its middle point.
TEST_F(Morvane_Test, TiesKeepTheEarlierCandidate) {
    // As above, red and green are the pixel's own column and row, which makes the winning circle
    // readable from the output.
    Image<Argb_8> in(24, 24), out(24, 24);
    for (long y = 0; y < 24; ++y)
        for (long x = 0; x < 24; ++x)
            in.set(x, y, static_cast<unsigned char>(x), static_cast<unsigned char>(y), 0, 255);
    Parameters<Argb_8> p = test::worked_example_record<Argb_8>(in.layer(), out.layer());
    p.distance = -20.0f;  // cell 20, radius 20
    p.use_for_inside = middle_point;
    render<Argb_8>(p);
    struct Case {
        long x, y;
    };
    // (10, 0) and (0, 10) lie halfway between two centres and (10, 10) is equally far from four.
    // In each case the centre (0, 0) has to win, so a change in the order of the candidates or in
    // the strictness of their comparison would show here.
    for (const Case c : {Case{10, 0}, Case{0, 10}, Case{10, 10}})
        EXPECT_EQ(out.rgba(c.x, c.y), in.rgba(0, 0)) << c.x << ", " << c.y;
    // The squared distance to (20, 0) is 81 + 81 = 162, against 121 + 81 = 202 to (0, 0).
    EXPECT_EQ(out.rgba(11, 9), in.rgba(20, 0));  // past the midpoint the next circle is nearer
}

// Renders once with a fractional origin and once with the whole numbers expected of it. 10.7 must
// act as 10, which rules out rounding, and -10.7 as -10, which rules out rounding down to -11.
TEST_F(Morvane_Test, OriginFractionsAreCutTowardZero) {
    struct Case {
        Vector_2<float> origin, truncated;
    };
    for (const Case& c : {Case{{10.7f, 3.2f}, {10.0f, 3.0f}}, Case{{-10.7f, -3.2f}, {-10.0f, -3.0f}}}) {
        Image<Argb_8> in(48, 32), a(48, 32), b(48, 32);
        Parameters<Argb_8> p = test::worked_example_record<Argb_8>(in.layer(), a.layer());
        p.direction = 0.3f;
        p.origin = c.origin;
        render<Argb_8>(p);
        p.image_out = b.layer();
        p.origin = c.truncated;
        render<Argb_8>(p);
        // Both images have the same size and so the same pitch; whole rows are compared, padding
        // included.
        EXPECT_EQ(std::memcmp(a.pixel(0, 0), b.pixel(0, 0), static_cast<std::size_t>(a.pitch * 32)), 0);
    }
}

TEST_F(Morvane_Test, BlendWithOriginalMixesByTheMaskOfThePixel) {
    struct Case {
        const char* name;
        bool with_mask;
        bool invert;
        std::vector<unsigned short> input;
        std::vector<unsigned short> expected;
    };
    const std::vector<unsigned short> opaque{1000, 2000, 3000, 32768};
    // The mask value is the weight of the effect, whose inside colour is {32768, 0, 16384, 32768}.
    // At one half, red is (32768 + 1000) / 2 = 16884, green (0 + 2000) / 2 = 1000 and blue (16384
    // + 3000) / 2 = 9692. A transparent original has no colour left once premultiplied, so the
    // result is all zeros.
    const Case cases[] = {
        {"no mask: the original", false, false, opaque, opaque},
        {"no mask inverted: the effect", false, true, opaque, {32768, 0, 16384, 32768}},
        {"half mask: halfway", true, false, opaque, {16884, 1000, 9692, 32768}},
        {"transparent original keeps its premultiplied colour", false, false, {5000, 6000, 7000, 0}, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        Image<Argb_16> in(8, 1), out(8, 1), mask(8, 1);
        in.fill(c.input[0], c.input[1], c.input[2], c.input[3]);
        // Only alpha is set, to one half. Read through the colour mean instead, this mask would
        // give 0 and the halfway case would return the original.
        mask.fill(0, 0, 0, 16384);
        Parameters<Argb_16> p = test::worked_example_record<Argb_16>(in.layer(), out.layer());
        if (c.with_mask) p.mask = mask.layer();
        p.use_alpha_channel = true;
        p.invert_mask = c.invert;
        p.blend_with_original = true;
        render<Argb_16>(p);
        EXPECT_EQ(out.rgba(5, 0), c.expected) << c.name;
    }
}

TEST_F(Morvane_Test, PremultipliedInputAndOutput) {
    struct Case {
        bool in_premultiplied, out_premultiplied;
        std::vector<unsigned char> expected;
    };
    // Input pixel (100, 50, 200, 128) taken as the inside colour.
    const Case cases[] = {
        {false, false, {100, 50, 200, 128}},
        {false, true, {50, 25, 100, 128}},
        {true, false, {199, 100, 255, 128}},
        {true, true, {100, 50, 200, 128}},
    };
    for (const Case& c : cases) {
        Image<Bgra_8> in(8, 1), out(8, 1);
        in.fill(100, 50, 200, 128);
        Parameters<Bgra_8> p =
            test::worked_example_record<Bgra_8>(in.layer(c.in_premultiplied), out.layer(c.out_premultiplied));
        p.use_for_inside = own_pixel;
        render<Bgra_8>(p);
        EXPECT_EQ(out.rgba(5, 0), c.expected) << c.in_premultiplied << c.out_premultiplied;
    }
}

TEST_F(Morvane_Test, OutputAlphaAtOrBelowThresholdIsNotUnpremultiplied) {
    struct Case {
        float alpha;
        bool unpremultiplied;
    };
    // 0.001 itself still counts as too small, and 0.0011 is the nearest case above it. Below the
    // limit the colour stays multiplied by alpha, so red 0.5 at alpha 0.001 is written as 0.0005.
    for (const Case c : {Case{0.001f, false}, Case{0.0f, false}, Case{0.0011f, true}, Case{0.5f, true}}) {
        Image<Argb_32f> in(8, 1), out(8, 1);
        Parameters<Argb_32f> p = test::worked_example_record<Argb_32f>(in.layer(), out.layer());
        p.inside_color = {0.5f, 0.25f, 1.0f, c.alpha};
        render<Argb_32f>(p);
        const auto pixel = out.rgba(5, 0);
        if (c.unpremultiplied) {
            // Multiplying by alpha and dividing again may round, hence the comparison within a few
            // units in the last place. The branch below has only the product and expects it
            // exactly.
            EXPECT_FLOAT_EQ(pixel[0], 0.5f) << c.alpha;
            EXPECT_FLOAT_EQ(pixel[1], 0.25f) << c.alpha;
        } else {
            EXPECT_EQ(pixel[0], static_cast<float>(0.5 * static_cast<double>(c.alpha))) << c.alpha;
            EXPECT_EQ(pixel[1], static_cast<float>(0.25 * static_cast<double>(c.alpha))) << c.alpha;
        }
        EXPECT_EQ(pixel[3], c.alpha);
    }
}

// The input may be smaller than the output: pixels beyond it read as transparent
// black and middle points are clamped into it, never read outside (the buffers are
// exactly as large as their rows, so AddressSanitizer sees any stray read).
TYPED_TEST(Morvane_Typed, InputSmallerThanOutputOrAbsentIsNeverReadOutside) {
    using Core = TypeParam;
    using C = typename Core::Component;
    const long width = 37, height = 23;
    // One column and one row short of the output, so the output's last column and row have no
    // input pixel under them.
    Image<Core> small(width - 1, height - 1);
    // The alphas are 0, 0.25, 0.5 and 0.75 in turn, so transparent and partly transparent pixels
    // both go through the mix.
    for (long y = 0; y < height - 1; ++y)
        for (long x = 0; x < width - 1; ++x)
            small.set(x, y, units<Core>((x % 16) / 16.0), units<Core>((y % 8) / 8.0), units<Core>(0.5),
                      units<Core>(((x + y) % 4) / 4.0));
    Image<Core> mask(width + 3, height + 2);
    mask.fill(units<Core>(0.5), units<Core>(0.25), units<Core>(1.0), units<Core>(0.75));

    struct Case {
        const char* name;
        bool absent_input;
        bool no_warp;
    };
    for (const Case& c : {Case{"smaller input", false, false}, Case{"smaller input, per circle", false, true},
                          Case{"absent input", true, false}, Case{"absent input, per circle", true, true}}) {
        Image<Core> out(width, height, 8);
        Parameters<Core> p = test::worked_example_record<Core>(small.layer(), out.layer());
        if (c.absent_input) p.image_in = typed_layer<Core>(absent_layer());
        p.mask = mask.layer(false, {-2, -1});
        p.max_circle_size = 6.0f;
        p.min_circle_size = 2.0f;
        p.direction = 0.4f;
        p.origin = {3.0f, 5.0f};
        // None of the three regions takes a selected colour field, so the whole picture depends on
        // reads of the input.
        p.use_for_border = middle_point;
        p.use_for_inside = own_pixel;
        p.use_for_outside = own_pixel;
        p.blend_with_original = true;
        p.no_warp_on_circles = c.no_warp;
        render<Core>(p);

        // Built from the very record that was rendered, so both see the same layers and settings.
        // The components must be equal exactly, float included.
        const test::Transcribed_Reference<Core> reference(p);
        for (long y = 0; y < height; ++y)
            for (long x = 0; x < width; ++x) {
                const auto expected = reference.pixel(x, y);
                ASSERT_EQ(out.rgba(x, y), std::vector<C>(expected.begin(), expected.end()))
                    << c.name << " at " << x << ", " << y;
            }
        // Every colour comes from the input: without one, everything is transparent black.
        if (c.absent_input) {
            for (long x = 0; x < width; ++x) EXPECT_EQ(out.rgba(x, 3), (std::vector<C>{0, 0, 0, 0})) << c.name;
        }
    }
}

// Controls no host sends (not-a-number, infinities, a zero scale, a far anchor)
// give meaningless pixels but must neither crash nor read outside any layer; the
// sanitizer builds watch for undefined behaviour on the way.
TEST_F(Morvane_Test, DegenerateControlsStayInsideTheLayers) {
    const float nan = std::nanf("");
    const float inf = INFINITY;
    struct Case {
        const char* name;
        float direction, max_size, distance, scale;
        Vector_2<float> origin;
    };
    const Case cases[] = {
        {"direction not a number", nan, 10.0f, 2.0f, 1.0f, {0.0f, 0.0f}},
        {"infinite direction", inf, 10.0f, 2.0f, 1.0f, {0.0f, 0.0f}},
        {"zero scale", 0.3f, 10.0f, 2.0f, 0.0f, {0.0f, 0.0f}},
        {"infinite circles", 0.3f, inf, 2.0f, 1.0f, {0.0f, 0.0f}},
        {"distance not a number", 0.3f, 10.0f, nan, 1.0f, {0.0f, 0.0f}},
        {"anchor at the float limit", 0.3f, 10.0f, 2.0f, 0.5f, {3.0e38f, -3.0e38f}},
    };
    // Input and mask are smaller than the output, so a position worked out from a bad control has
    // room to miss them. Each set runs with both sizing modes, since one reads the mask at the
    // pixel and the other at a circle's centre.
    for (const Case& c : cases) {
        for (bool no_warp : {false, true}) {
            Image<Argb_8> in(9, 5), out(11, 6), mask(7, 7);
            in.fill(10, 20, 30, 200);
            mask.fill(100, 100, 100, 100);
            Parameters<Argb_8> p =
                test::worked_example_record<Argb_8>(in.layer(false, {0, 0}, {c.scale, c.scale}), out.layer());
            p.mask = mask.layer(false, {-1, 2});
            p.direction = c.direction;
            p.max_circle_size = c.max_size;
            p.distance = c.distance;
            p.origin = c.origin;
            p.no_warp_on_circles = no_warp;
            // Middle point sources turn the computed centre into a position to read, which is how
            // a value that is not a number or is infinite gets as far as the clamping.
            p.use_for_border = middle_point;
            p.use_for_inside = middle_point;
            p.use_for_outside = own_pixel;
            p.blend_with_original = true;
            // No pixel is compared; the check is that the launch returns without an exception.
            EXPECT_NO_THROW(render<Argb_8>(p)) << c.name;
        }
    }
}

TEST_F(Morvane_Test, LaunchLogsItsInputsBeforeAnyRow) {
    Image<Argb_8> in(3, 2), out(4, 0);
    // The mask is left at its default, which the log must still list with size 0 and origin (0,
    // 0).
    Parameters<Argb_8> p;
    p.image_in = in.layer(false, {-4, 7});
    p.image_out = out.layer(false, {12, -3});
    p.image_out.description = {4, 0};
    p.origin = {960.5f, 540.0f};
    Kernel<Argb_8> kernel(p);
    long rows = 0;
    Render_Context context = test::serial_context();
    // The kernel calls this once for each row, so the count is the number of rows that ran.
    context.check_abort = [&rows] { ++rows; };
    kernel.launch(context);

    // The history is bounded, so only its newest entries are compared.
    const auto history = Singleton<Log_System>::instance().history_snapshot();
    // This has to stop the test, because the iterator history.end() - 7 below is valid only with
    // at least seven entries. The log is one object for the whole process and may hold entries of
    // earlier tests.
    ASSERT_GE(history.size(), 7u);
    const std::vector<std::string> expected{
        "origin: (960.5, 540)\n",
        "image in:   width                   -   3\n  height                  -   2\n\n",
        "image in origin: (-4, 7)\n",
        "image out:   width                   -   4\n  height                  -   0\n\n",
        "image out origin: (12, -3)\n",
        "mask:   width                   -   0\n  height                  -   0\n\n",
        "mask origin: (0, 0)\n",
    };
    EXPECT_EQ(std::vector<std::string>(history.end() - 7, history.end()), expected);
    EXPECT_EQ(rows, 0);  // an output of height 0 has no rows
}

TEST_F(Morvane_Test, EveryRowChecksForAbortAndAnAbortEndsTheLaunch) {
    Image<Argb_8> in(8, 6), out(8, 6);
    Kernel<Argb_8> kernel(test::worked_example_record<Argb_8>(in.layer(), out.layer()));
    long checks = 0;
    Render_Context context = test::serial_context();
    context.check_abort = [&checks] {
        // The third check throws, which is in row 2 counted from 0. The check comes after the
        // row's pixels are written, so row 2 is complete and row 3 keeps the zero alpha it started
        // with. This relies on the serial context running the rows in order.
        if (++checks == 3) throw Exception_Abort();
    };
    EXPECT_THROW(kernel.launch(context), Exception_Abort);
    EXPECT_EQ(checks, 3);
    EXPECT_EQ(out.rgba(0, 2)[3], 255);  // the aborting row was complete
    EXPECT_EQ(out.rgba(0, 3)[3], 0);    // later rows never ran

    // The same kernel object can be launched again after an abort. A context must bring a callable
    // check: calling an empty std::function throws bad_function_call.
    context.check_abort = nullptr;
    EXPECT_THROW(kernel.launch(context), std::bad_function_call);
}

// The workload is a byte count: the pixels of input and output times the pixel size, plus a term
// for the mask. The first case is (12 + 12) * 4 = 96. In the second a mask of 3 pixels adds 12
// pixel sizes to the 5 of the images, which makes 17 * 4 = 68 for 8 bits.
TEST_F(Morvane_Test, NameImplementationAndWorkload) {
    struct Case {
        Array_2d_Description in, out, mask;
        std::int64_t argb_8, argb_16, argb_32f;
    };
    const Case cases[] = {
        {{4, 3}, {4, 3}, {0, 0}, 96, 192, 384},  // twice the pixel count times the pixel size
        {{1, 1}, {2, 2}, {3, 1}, (1 + 4) * 4 + 12 * 4, (1 + 4) * 8 + 12 * 8, (1 + 4) * 16 + 12 * 16},
    };
    for (const Case& c : cases) {
        Kernel<Argb_8> k8;
        Kernel<Argb_16> k16;
        Kernel<Bgra_32f> k32;
        // Only the sizes are filled in and no layer gets pixels, so workload has to work from the
        // descriptions alone.
        k8.parameters.image_in.description = k16.parameters.image_in.description = k32.parameters.image_in.description =
            c.in;
        k8.parameters.image_out.description = k16.parameters.image_out.description =
            k32.parameters.image_out.description = c.out;
        k8.parameters.mask.description = k16.parameters.mask.description = k32.parameters.mask.description = c.mask;
        EXPECT_EQ(k8.workload(), c.argb_8);
        EXPECT_EQ(k16.workload(), c.argb_16);
        // The 32-bit figures are checked on the Premiere type; its pixel takes 16 bytes, four
        // floats.
        EXPECT_EQ(k32.workload(), c.argb_32f);
    }
    Kernel<Bgra_16> kernel;
    // Asked through the base class, so the test also shows that the kernel overrides the virtual
    // name.
    const Kernel_Implementation<Implementation_Cpu>& base = kernel;
    EXPECT_EQ(base.name(), "Morvane");
    EXPECT_EQ(base.implementation(), QM_Render_Pipeline::Cpu);
}

}  // namespace
}  // namespace qm
