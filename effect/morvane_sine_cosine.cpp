// Sine and cosine in double-double arithmetic: the angle less the nearest multiple
// of pi/2 (pi/2 held to 212 bits), a Taylor series of that remainder to about 2^-106,
// and one rounding to float. The rows need it once each, so its few hundred
// operations (and the rows of a frame all ask for the angle answered last) cost
// nothing next to a row's pixels. Every step is an IEEE basic
// operation in double precision, and the unit is built with -ffp-contract=off, so
// no fused multiply-add changes a bit from one processor to the next.

#include "effect/morvane_sine_cosine.h"

#include <cstdint>
#include <cstring>
#include <mutex>

namespace qm {

namespace {

// An unevaluated sum hi + lo with |lo| at most half an ulp of hi.
struct Double_Double {
    double hi;
    double lo;
};

Double_Double two_sum(double a, double b) {
    const double s = a + b;
    const double b_part = s - a;
    return {s, (a - (s - b_part)) + (b - b_part)};
}

// For |a| >= |b| (or a zero).
Double_Double fast_two_sum(double a, double b) {
    const double s = a + b;
    return {s, b - (s - a)};
}

// Veltkamp's split into two halves of 26 bits each, whose products are exact.
void split(double a, double& high, double& low) {
    const double scaled = 134217729.0 * a;  // 2^27 + 1
    high = scaled - (scaled - a);
    low = a - high;
}

// Dekker's exact product, without a fused multiply-add.
Double_Double two_product(double a, double b) {
    double a_high, a_low, b_high, b_low;
    split(a, a_high, a_low);
    split(b, b_high, b_low);
    const double p = a * b;
    return {p, ((a_high * b_high - p) + a_high * b_low + a_low * b_high) + a_low * b_low};
}

// The accurate double-double sum, with a relative error of at most 3 * 2^-106 of
// the result, however much the operands cancel.
Double_Double add(Double_Double a, Double_Double b) {
    Double_Double s = two_sum(a.hi, b.hi);
    const Double_Double t = two_sum(a.lo, b.lo);
    s = fast_two_sum(s.hi, s.lo + t.hi);
    return fast_two_sum(s.hi, s.lo + t.lo);
}

Double_Double negate(Double_Double a) { return {-a.hi, -a.lo}; }

Double_Double multiply(Double_Double a, Double_Double b) {
    const Double_Double p = two_product(a.hi, b.hi);
    return fast_two_sum(p.hi, p.lo + (a.hi * b.lo + a.lo * b.hi));
}

Double_Double divide(Double_Double a, double d) {
    const double q1 = a.hi / d;
    const Double_Double p = two_product(q1, d);
    const Double_Double r = two_sum(a.hi, -p.hi);
    const double q2 = (r.hi + ((r.lo + a.lo) - p.lo)) / d;
    return fast_two_sum(q1, q2);
}

// The integer nearest to `value` (ties to even); values of 2^52 and beyond are
// integers already.
double nearest_integer(double value) {
    constexpr double shift = 6755399441055744.0;  // 1.5 * 2^52
    if (!(value < 4503599627370496.0 && value > -4503599627370496.0)) return value;
    return value >= 0.0 ? (value + shift) - shift : (value - shift) + shift;
}

// k mod 4 for an integer k, as 0 .. 3.
int quadrant_of(double k) {
    const double quarter = k * 0.25;
    double whole = nearest_integer(quarter);
    if (whole > quarter) whole -= 1.0;
    return static_cast<int>(k - 4.0 * whole);
}

// pi/2 as the sum of four doubles, each the nearest to what the previous ones leave.
constexpr double half_pi[4] = {0x1.921fb54442d18p+0, 0x1.1a62633145c07p-54, -0x1.f1976b7ed8fbcp-110,
                               0x1.4cf98e804177dp-164};
constexpr double two_over_pi = 0x1.45f306dc9c883p-1;

// sin(r) = r (1 - r^2/(2 3) (1 - r^2/(4 5) (1 - ...))) and cos(r) = 1 - r^2/(1 2)
// (1 - r^2/(3 4) (1 - ...)); fourteen levels leave less than 2^-117 for |r| <= pi/4.
constexpr int series_levels = 14;

Double_Double sine_series(Double_Double r, Double_Double r_squared) {
    Double_Double s{1.0, 0.0};
    for (int n = series_levels; n >= 1; --n)
        s = add({1.0, 0.0}, negate(divide(multiply(s, r_squared), double(2 * n) * double(2 * n + 1))));
    return multiply(r, s);
}

Double_Double cosine_series(Double_Double r_squared) {
    Double_Double c{1.0, 0.0};
    for (int n = series_levels; n >= 1; --n)
        c = add({1.0, 0.0}, negate(divide(multiply(c, r_squared), double(2 * n - 1) * double(2 * n))));
    return c;
}

// hi + lo rounded to the nearest float. A double rounded to odd (its last bit set
// whenever lo says hi is inexact) has 29 bits more than a float, so rounding it to
// float then rounds hi + lo itself, ties included.
float to_float(Double_Double a) {
    std::uint64_t bits;
    std::memcpy(&bits, &a.hi, sizeof bits);
    if (a.lo != 0.0 && (bits & 1) == 0) {
        // One ulp away from zero when lo has hi's sign, else toward it.
        if ((a.lo > 0.0) == (a.hi > 0.0)) ++bits;
        else --bits;
    }
    double odd;
    std::memcpy(&odd, &bits, sizeof odd);
    return static_cast<float>(odd);
}

Sine_Cosine compute_sine_cosine(float angle) {
    // Keeps the sign of a zero, as the C library does.
    if (angle == 0.0f) return {angle, 1.0f};
    if (!(angle - angle == 0.0f)) return {angle - angle, angle - angle};
    // The remainder r = angle - k pi/2, taken again while a huge angle's first k was
    // rounded too coarsely; not-a-number and infinities leave the loop at once.
    Double_Double r{static_cast<double>(angle), 0.0};
    int quadrant = 0;
    for (;;) {
        const double k = nearest_integer(r.hi * two_over_pi);
        if (k == 0.0) break;
        for (const double part : half_pi) r = add(r, negate(two_product(k, part)));
        quadrant = (quadrant + quadrant_of(k)) & 3;
        if (!(r.hi > 0.79 || r.hi < -0.79)) break;
    }
    const Double_Double r_squared = multiply(r, r);
    const Double_Double s = sine_series(r, r_squared);
    const Double_Double c = cosine_series(r_squared);
    switch (quadrant) {
        case 0: return {to_float(s), to_float(c)};
        case 1: return {to_float(c), to_float(negate(s))};
        case 2: return {to_float(negate(s)), to_float(negate(c))};
        default: return {to_float(negate(c)), to_float(s)};
    }
}

}  // namespace

Sine_Cosine sine_cosine(float angle) {
    struct Last_Answer {
        std::uint32_t angle_bits;
        Sine_Cosine value;
        bool known;
    };
    // One answer for the process, not one per thread: a thread-local of a library
    // that is loaded and unloaded lives in dynamic TLS, which LeakSanitizer's scan
    // of the threads misreads once the library is closed, failing the process.
    static std::mutex guard;
    static Last_Answer last{0, {0.0f, 1.0f}, false};
    std::uint32_t bits;
    std::memcpy(&bits, &angle, sizeof bits);
    {
        const std::lock_guard<std::mutex> lock(guard);
        if (last.known && last.angle_bits == bits) return last.value;
    }
    const Sine_Cosine value = compute_sine_cosine(angle);
    const std::lock_guard<std::mutex> lock(guard);
    last = {bits, value, true};
    return value;
}

}  // namespace qm
