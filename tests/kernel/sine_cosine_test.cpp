// The direction's sine and cosine: the float nearest to the exact value, checked
// against the C library's long double functions on every angle the direction
// control gives at a stride and around every multiple of pi/2 it can reach.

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
