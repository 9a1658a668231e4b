// The direction's sine and cosine: the float nearest to the exact value, checked
// against the C library's long double functions on every angle the direction
// control gives at a stride, around every multiple of pi/2 it can reach, and on the
// inputs whose exact values lie nearest to a float midpoint.

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#include "effect/morvane_sine_cosine.h"

namespace qm {
namespace {

std::uint32_t bits_of(float value) {
    std::uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

float float_of(std::uint32_t bits) {
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// The plug-in's conversion of a control value of n / 65536 degrees.
float control_angle(std::int64_t n) {
    const double degrees = static_cast<double>(n) / 65536.0;
    return static_cast<float>((degrees / 360.0 * 3.14159265358979323846) * 2.0);
}

// Counts the angles whose sine or cosine is not the long double value rounded to
// float, printing the first few.
class Long_Double_Check {
public:
    void check(float angle) {
        const Sine_Cosine got = sine_cosine(angle);
        const long double wide = static_cast<long double>(angle);
        const float sine = static_cast<float>(sinl(wide));
        const float cosine = static_cast<float>(cosl(wide));
        ++checked;
        if (bits_of(got.sine) == bits_of(sine) && bits_of(got.cosine) == bits_of(cosine)) return;
        if (++wrong <= 10)
            ADD_FAILURE() << std::hexfloat << "angle " << angle << ": sine " << got.sine << " (expected " << sine
                          << "), cosine " << got.cosine << " (expected " << cosine << ")";
    }
    long checked = 0;
    long wrong = 0;
};

TEST(Sine_Cosine, MatchesTheExactValuesRoundedToFloat) {
    if (LDBL_MANT_DIG < 64) GTEST_SKIP() << "long double is no wider than double here";
    Long_Double_Check table;
    // The control's whole range, +-32768 degrees in steps of 1/65536, at a stride
    // that is no multiple of a turn's steps.
    for (std::int64_t n = -(std::int64_t(1) << 31); n < (std::int64_t(1) << 31); n += 40009)
        table.check(control_angle(n));
    // Whole and half degrees, where users mostly turn the grid.
    for (std::int64_t n = -(std::int64_t(32768) << 16); n < (std::int64_t(32768) << 16); n += 1 << 15)
        table.check(control_angle(n));
    // The floats nearest to every multiple of pi/2 the control reaches, where the
    // remainder after the reduction is smallest, and their neighbours.
    for (int k = -364; k <= 364; ++k) {
        const float centre = static_cast<float>(k * 1.57079632679489661923);
        float below = centre;
        float above = centre;
        for (int step = 0; step < 64; ++step) {
            table.check(below);
            table.check(above);
            below = std::nextafter(below, -INFINITY);
            above = std::nextafter(above, INFINITY);
        }
    }
    EXPECT_EQ(table.wrong, 0) << "of " << table.checked;
}

// The exact values of these lie nearest to a float midpoint of all floats up to
// 2^10 in magnitude, 1.7e-9 to 1.6e-8 of an ulp from it (found by
// bench/sine_cosine_exhaustive.cpp), so a routine a little less accurate rounds them wrong.
TEST(Sine_Cosine, RoundsTheHardestCasesRight) {
    struct Hard_Case {
        std::uint32_t angle;
        bool cosine;
        std::uint32_t expected;
    };
    const Hard_Case cases[] = {
        {0x3c107fe6, true, 0x3f7ffd74},  {0xbc107fe6, true, 0x3f7ffd74},  {0xc371ade3, false, 0xbe62da56},
        {0x4371ade3, false, 0x3e62da56}, {0xc24790ce, true, 0x3f6e4c01},  {0x424790ce, true, 0x3f6e4c01},
        {0xba544395, true, 0x3f7ffffb},  {0x3a544395, true, 0x3f7ffffb},  {0xbef3830f, false, 0xbeea6f45},
        {0x3ef3830f, false, 0x3eea6f45}, {0x3dcf5597, false, 0x3dcefaf9}, {0xbdcf5597, false, 0xbdcefaf9},
        {0x42378db8, true, 0xbea87a07},  {0xc2378db8, true, 0xbea87a07},  {0xc2d44528, false, 0x3f20c9a7},
        {0x42d44528, false, 0xbf20c9a7}, {0xba0f1bbd, true, 0x3f7ffffd},  {0x3a0f1bbd, true, 0x3f7ffffd},
        {0x3e5fa70e, true, 0x3f79eb10},  {0xbe5fa70e, true, 0x3f79eb10},  {0xbd0650ea, false, 0xbd064ac0},
        {0x3d0650ea, false, 0x3d064ac0}, {0x3a1285ff, false, 0x3a1285ff}, {0xba1285ff, false, 0xba1285ff},
    };
    for (const Hard_Case& c : cases) {
        const Sine_Cosine got = sine_cosine(float_of(c.angle));
        EXPECT_EQ(bits_of(c.cosine ? got.cosine : got.sine), c.expected)
            << std::hex << (c.cosine ? "cosine of 0x" : "sine of 0x") << c.angle;
    }
}

TEST(Sine_Cosine, SpecialAngles) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    for (const float angle : {nan, inf, -inf}) {
        EXPECT_TRUE(std::isnan(sine_cosine(angle).sine)) << angle;
        EXPECT_TRUE(std::isnan(sine_cosine(angle).cosine)) << angle;
    }
    EXPECT_EQ(bits_of(sine_cosine(-0.0f).sine), bits_of(-0.0f));
    EXPECT_EQ(sine_cosine(-0.0f).cosine, 1.0f);
    EXPECT_EQ(sine_cosine(1.0e-30f).sine, 1.0e-30f);
    // Far beyond any turn the control gives, the values stay sines and cosines.
    for (const float angle : {1.0e10f, -3.0e38f, 16777216.0f}) {
        const Sine_Cosine got = sine_cosine(angle);
        EXPECT_NEAR(got.sine, static_cast<float>(sinl(angle)), 1.0e-6f) << angle;
        EXPECT_NEAR(got.cosine, static_cast<float>(cosl(angle)), 1.0e-6f) << angle;
    }
}

}  // namespace
}  // namespace qm
