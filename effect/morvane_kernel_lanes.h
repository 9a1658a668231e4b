// The vector lanes of the dot kernel's row stages: a few doubles computed together,
// each lane by exactly the IEEE operation a single double would see, plus the
// selections, minimum, maximum, truncation and square root written for both a
// double and lanes. Included by morvane_kernel.cpp only.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace qm::morvane_kernel_detail {

// Lane code is written once and compiled twice: two lanes on the baseline x86-64
// instruction set (SSE2), and four lanes inside functions built for AVX2 (without
// FMA), chosen at run time. It must be inlined into those functions to take their
// instruction set, hence always_inline; and 32-byte vectors travel wrapped in
// structs so that no function signature carries a bare AVX vector.
#define MORVANE_LANES inline __attribute__((always_inline))

template <int count>
struct Vector_Types;
template <>
struct Vector_Types<2> {
    typedef double Real __attribute__((vector_size(16)));
    typedef std::int64_t Mask __attribute__((vector_size(16)));
    typedef float Float __attribute__((vector_size(8)));
    typedef std::int32_t Int __attribute__((vector_size(8)));
    typedef std::uint32_t Word __attribute__((vector_size(8)));
};
template <>
struct Vector_Types<4> {
    typedef double Real __attribute__((vector_size(32)));
    typedef std::int64_t Mask __attribute__((vector_size(32)));
    typedef float Float __attribute__((vector_size(16)));
    typedef std::int32_t Int __attribute__((vector_size(16)));
    typedef std::uint32_t Word __attribute__((vector_size(16)));
};

// `count` doubles computed together by the chunk stages: every operation on them is
// the IEEE operation of each lane, exactly as on a double, one vector instruction
// for all lanes.
template <int lane_count>
struct Lanes {
    static constexpr int count = lane_count;
    typename Vector_Types<count>::Real v;
    double operator[](int lane) const { return v[lane]; }
};

// All bits set in a lane where a comparison holds.
template <int count>
struct Lane_Mask {
    typename Vector_Types<count>::Mask v;
};

template <int n>
MORVANE_LANES Lanes<n> operator+(Lanes<n> a, Lanes<n> b) { return {a.v + b.v}; }
template <int n>
MORVANE_LANES Lanes<n> operator-(Lanes<n> a, Lanes<n> b) { return {a.v - b.v}; }
template <int n>
MORVANE_LANES Lanes<n> operator*(Lanes<n> a, Lanes<n> b) { return {a.v * b.v}; }
template <int n>
MORVANE_LANES Lanes<n> operator/(Lanes<n> a, Lanes<n> b) { return {a.v / b.v}; }
template <int n>
MORVANE_LANES Lane_Mask<n> operator<(Lanes<n> a, Lanes<n> b) { return {a.v < b.v}; }
template <int n>
MORVANE_LANES Lane_Mask<n> operator>(Lanes<n> a, Lanes<n> b) { return {a.v > b.v}; }
template <int n>
MORVANE_LANES Lane_Mask<n> operator<=(Lanes<n> a, Lanes<n> b) { return {a.v <= b.v}; }
template <int n>
MORVANE_LANES Lane_Mask<n> operator>=(Lanes<n> a, Lanes<n> b) { return {a.v >= b.v}; }
template <int n>
MORVANE_LANES Lane_Mask<n> operator==(Lanes<n> a, Lanes<n> b) { return {a.v == b.v}; }

template <class V>
MORVANE_LANES V load_lanes(const double* values) {
    V lanes;
    std::memcpy(&lanes.v, values, sizeof lanes.v);
    return lanes;
}

template <class V>
MORVANE_LANES void store_lanes(double* values, V lanes) { std::memcpy(values, &lanes.v, sizeof lanes.v); }

template <class V>
MORVANE_LANES V splat(double value) {
    V lanes;
    for (int lane = 0; lane < V::count; ++lane) lanes.v[lane] = value;
    return lanes;
}

// 0, 1, 2, ... in the lanes.
template <class V>
MORVANE_LANES V lane_indices() {
    V lanes;
    for (int lane = 0; lane < V::count; ++lane) lanes.v[lane] = lane;
    return lanes;
}

// Each lane rounded to single precision and widened back, as static_cast<float>.
template <int n>
MORVANE_LANES Lanes<n> round_to_float(Lanes<n> lanes) {
    using Float = typename Vector_Types<n>::Float;
    using Real = typename Vector_Types<n>::Real;
    return {__builtin_convertvector(__builtin_convertvector(lanes.v, Float), Real)};
}

// The arithmetic below is written once for a double and for lanes: a condition
// picks between two values that are both computed, so no operation depends on a
// branch and the lane form needs no control flow.
inline double select(bool condition, double if_true, double if_false) { return condition ? if_true : if_false; }

template <int n>
MORVANE_LANES Lanes<n> select(Lane_Mask<n> condition, Lanes<n> if_true, Lanes<n> if_false) {
    return {condition.v != 0 ? if_true.v : if_false.v};
}

// a < b ? a : b and a > b ? a : b: the second operand wherever the comparison
// fails, not-a-number included, which is what the SSE2 minimum and maximum do.
inline double smaller(double a, double b) { return a < b ? a : b; }

template <int n>
MORVANE_LANES Lanes<n> smaller(Lanes<n> a, Lanes<n> b) {
#if defined(__SSE2__)
    if constexpr (n == 2)
        return {reinterpret_cast<typename Vector_Types<2>::Real>(
            _mm_min_pd(reinterpret_cast<__m128d>(a.v), reinterpret_cast<__m128d>(b.v)))};
#endif
    return select(a < b, a, b);
}

template <int n>
MORVANE_LANES Lanes<n> larger(Lanes<n> a, Lanes<n> b) {
#if defined(__SSE2__)
    if constexpr (n == 2)
        return {reinterpret_cast<typename Vector_Types<2>::Real>(
            _mm_max_pd(reinterpret_cast<__m128d>(a.v), reinterpret_cast<__m128d>(b.v)))};
#endif
    return select(a > b, a, b);
}

template <class T>
struct Constant {
    static MORVANE_LANES T of(double value) { return splat<T>(value); }
};
template <>
struct Constant<double> {
    static double of(double value) { return value; }
};
template <class T>
MORVANE_LANES T constant(double value) {
    return Constant<T>::of(value);
}

// Truncation toward zero, kept in floating point: (a + 2^52) - 2^52 rounds |x| to an
// integer and one is taken off where that rounded up; from 2^52 on every double is
// integral. Equal to converting to a 64-bit integer and back wherever that
// conversion is defined (and +0 where the conversion gives 0).
template <class T>
MORVANE_LANES T truncate_toward_zero(T x) {
    const T two_52 = constant<T>(4503599627370496.0);
    const T zero = constant<T>(0.0);
    const T a = select(x < zero, zero - x, x);  // |x|, with +0 for -0
    const T rounded = (a + two_52) - two_52;
    const T down = select(rounded > a, rounded - constant<T>(1.0), rounded);
    const T t = select(a < two_52, down, a);
    return select(x < zero, zero - t, t);
}

// The same truncation for lanes known to lie within the 32-bit integer range: the
// packed conversion to 32-bit integers truncates toward zero, and back is exact.
template <int n>
MORVANE_LANES Lanes<n> truncate_small(Lanes<n> x) {
    using Int = typename Vector_Types<n>::Int;
    using Real = typename Vector_Types<n>::Real;
    return {__builtin_convertvector(__builtin_convertvector(x.v, Int), Real)};
}

// Square roots of the lanes, correctly rounded like std::sqrt, two at a time.
template <int n>
MORVANE_LANES Lanes<n> square_root(Lanes<n> x) {
    Lanes<n> root;
    for (int pair = 0; pair < n; pair += 2) {
#if defined(__SSE2__)
        __m128d half;
        std::memcpy(&half, reinterpret_cast<const double*>(&x.v) + pair, sizeof half);
        half = _mm_sqrt_pd(half);
        std::memcpy(reinterpret_cast<double*>(&root.v) + pair, &half, sizeof half);
#else
        root.v[pair] = std::sqrt(x.v[pair]);
        root.v[pair + 1] = std::sqrt(x.v[pair + 1]);
#endif
    }
    return root;
}

}  // namespace qm::morvane_kernel_detail
