// The vector lanes of the dot kernel's row stages: a few doubles computed together,
// each lane by exactly the IEEE operation a single double would see, plus the
// selections, minimum, maximum, truncation and square root written for both a
// double and lanes.

// Two lanes on the baseline x86-64 instruction set (SSE2), four for AVX2 and eight
// for AVX-512 (neither with FMA); on aarch64 NEON only, whose four lanes are two
// vector registers. Every lane function is defined under its instruction set's
// target, since the compiler splits or scalarises wide vector operations in a
// function built without it before any inlining could help; it is inlined into the
// row function, hence always_inline; and the wide vectors travel wrapped in structs
// so that no function signature carries a bare AVX vector.
#ifndef MORVANE_LANES
#define MORVANE_LANES inline __attribute__((always_inline))
#endif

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
template <>
struct Vector_Types<8> {
    typedef double Real __attribute__((vector_size(64)));
    typedef std::int64_t Mask __attribute__((vector_size(64)));
    typedef float Float __attribute__((vector_size(32)));
    typedef std::int32_t Int __attribute__((vector_size(32)));
    typedef std::uint32_t Word __attribute__((vector_size(32)));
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
MORVANE_LANES Lanes<n> operator+(Lanes<n> a, Lanes<n> b) {
    return {a.v + b.v};
}
template <int n>
MORVANE_LANES Lanes<n> operator-(Lanes<n> a, Lanes<n> b) {
    return {a.v - b.v};
}
template <int n>
MORVANE_LANES Lanes<n> operator*(Lanes<n> a, Lanes<n> b) {
    return {a.v * b.v};
}
template <int n>
MORVANE_LANES Lanes<n> operator/(Lanes<n> a, Lanes<n> b) {
    return {a.v / b.v};
}
template <int n>
MORVANE_LANES Lane_Mask<n> operator<(Lanes<n> a, Lanes<n> b) {
    return {a.v < b.v};
}
template <int n>
MORVANE_LANES Lane_Mask<n> operator>(Lanes<n> a, Lanes<n> b) {
    return {a.v > b.v};
}
template <int n>
MORVANE_LANES Lane_Mask<n> operator<=(Lanes<n> a, Lanes<n> b) {
    return {a.v <= b.v};
}
template <int n>
MORVANE_LANES Lane_Mask<n> operator>=(Lanes<n> a, Lanes<n> b) {
    return {a.v >= b.v};
}
template <int n>
MORVANE_LANES Lane_Mask<n> operator==(Lanes<n> a, Lanes<n> b) {
    return {a.v == b.v};
}
template <int n>
MORVANE_LANES Lane_Mask<n> operator&(Lane_Mask<n> a, Lane_Mask<n> b) {
    return {a.v & b.v};
}
template <int n>
MORVANE_LANES Lane_Mask<n> operator|(Lane_Mask<n> a, Lane_Mask<n> b) {
    return {a.v | b.v};
}

// The 512-bit forms below are the masked ones with every lane on: GCC's unmasked
// ones start from an undefined vector, which it then warns about.

// Bit `lane` set where the comparison holds in that lane: on x86 one move of the
// lanes' sign bits into a general register, rather than one test per lane.
template <int n>
MORVANE_LANES unsigned lane_bits(Lane_Mask<n> mask) {
#if defined(__x86_64__)
    if constexpr (n == 8) return _mm512_movepi64_mask(reinterpret_cast<__m512i>(mask.v));
    else if constexpr (n == 4) return static_cast<unsigned>(_mm256_movemask_pd(reinterpret_cast<__m256d>(mask.v)));
    else return static_cast<unsigned>(_mm_movemask_pd(reinterpret_cast<__m128d>(mask.v)));
#elif defined(__aarch64__)
    // Each pair of lanes' sign bits shifted into bits 0 and 1 and added across.
    const auto pair_bits = [](int64x2_t pair) {
        const uint64x2_t signs = vshrq_n_u64(vreinterpretq_u64_s64(pair), 63);
        return static_cast<unsigned>(vaddvq_u64(vshlq_u64(signs, int64x2_t{0, 1})));
    };
    unsigned bits = 0;
    for (int pair = 0; pair < n / 2; ++pair) {
        int64x2_t lanes;
        std::memcpy(&lanes, reinterpret_cast<const char*>(&mask.v) + 16 * pair, sizeof lanes);
        bits |= pair_bits(lanes) << (2 * pair);
    }
    return bits;
#else
    unsigned bits = 0;
    for (int lane = 0; lane < n; ++lane) bits |= (mask.v[lane] != 0 ? 1u : 0u) << lane;
    return bits;
#endif
}

// Whether the comparison holds in every lane.
template <int n>
MORVANE_LANES bool all_lanes(Lane_Mask<n> mask) {
    return lane_bits(mask) == (1u << n) - 1;
}
inline bool all_lanes(bool condition) { return condition; }

template <class V>
MORVANE_LANES V load_lanes(const double* values) {
    V lanes;
    std::memcpy(&lanes.v, values, sizeof lanes.v);
    return lanes;
}

template <class V>
MORVANE_LANES void store_lanes(double* values, V lanes) {
    std::memcpy(values, &lanes.v, sizeof lanes.v);
}

template <int n>
MORVANE_LANES Lane_Mask<n> load_mask(const std::int64_t* values) {
    Lane_Mask<n> mask;
    std::memcpy(&mask.v, values, sizeof mask.v);
    return mask;
}

template <int n>
MORVANE_LANES void store_mask(std::int64_t* values, Lane_Mask<n> mask) {
    std::memcpy(values, &mask.v, sizeof mask.v);
}

// The lanes where a condition is as wanted.
template <int n>
MORVANE_LANES Lane_Mask<n> where_is(Lane_Mask<n> condition, bool wanted) {
    return wanted ? condition : Lane_Mask<n>{~condition.v};
}

// The same value in every lane, as one initialiser of all lanes: filled lane by
// lane, GCC builds a value it loads through a pointer with one masked broadcast per
// lane.
template <class V, int... lane>
MORVANE_LANES V splat(double value, std::integer_sequence<int, lane...>) {
    return V{{((void)lane, value)...}};
}

template <class V>
MORVANE_LANES V splat(double value) {
    return splat<V>(value, std::make_integer_sequence<int, V::count>{});
}

// 0, 1, 2, ... in the lanes.
template <class V>
MORVANE_LANES V lane_indices() {
    V lanes;
    for (int lane = 0; lane < V::count; ++lane) lanes.v[lane] = lane;
    return lanes;
}

// 32-bit integers or floats widened to doubles, exactly, one instruction for all
// lanes: GCC 12 builds the widening __builtin_convertvector from two halves and a
// merge.
template <int n, class Narrow>
MORVANE_LANES Lanes<n> widened(Narrow x) {
    using Real = typename Vector_Types<n>::Real;
#if defined(__x86_64__)
    constexpr bool integers = std::is_integral_v<std::remove_reference_t<decltype(x[0])>>;
    if constexpr (n == 8 && integers)
        return {
            reinterpret_cast<Real>(_mm512_mask_cvtepi32_pd(_mm512_setzero_pd(), 0xff, reinterpret_cast<__m256i>(x)))};
    else if constexpr (n == 8)
        return {reinterpret_cast<Real>(_mm512_mask_cvtps_pd(_mm512_setzero_pd(), 0xff, reinterpret_cast<__m256>(x)))};
    else if constexpr (n == 4 && integers)
        return {reinterpret_cast<Real>(_mm256_cvtepi32_pd(reinterpret_cast<__m128i>(x)))};
    else if constexpr (n == 4) return {reinterpret_cast<Real>(_mm256_cvtps_pd(reinterpret_cast<__m128>(x)))};
#endif
    return {__builtin_convertvector(x, Real)};
}

// Each lane rounded to single precision and widened back, as static_cast<float>.
template <int n>
MORVANE_LANES Lanes<n> round_to_float(Lanes<n> lanes) {
    using Float = typename Vector_Types<n>::Float;
    return widened<n>(__builtin_convertvector(lanes.v, Float));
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
#if defined(__x86_64__)
    using Real = typename Vector_Types<n>::Real;
    if constexpr (n == 8)
        return {reinterpret_cast<Real>(_mm512_mask_min_pd(
            reinterpret_cast<__m512d>(a.v), 0xff, reinterpret_cast<__m512d>(a.v), reinterpret_cast<__m512d>(b.v)))};
    else if constexpr (n == 4)
        return {reinterpret_cast<Real>(_mm256_min_pd(reinterpret_cast<__m256d>(a.v), reinterpret_cast<__m256d>(b.v)))};
    else return {reinterpret_cast<Real>(_mm_min_pd(reinterpret_cast<__m128d>(a.v), reinterpret_cast<__m128d>(b.v)))};
#else
    return select(a < b, a, b);
#endif
}

template <int n>
MORVANE_LANES Lanes<n> larger(Lanes<n> a, Lanes<n> b) {
#if defined(__x86_64__)
    using Real = typename Vector_Types<n>::Real;
    if constexpr (n == 8)
        return {reinterpret_cast<Real>(_mm512_mask_max_pd(
            reinterpret_cast<__m512d>(a.v), 0xff, reinterpret_cast<__m512d>(a.v), reinterpret_cast<__m512d>(b.v)))};
    else if constexpr (n == 4)
        return {reinterpret_cast<Real>(_mm256_max_pd(reinterpret_cast<__m256d>(a.v), reinterpret_cast<__m256d>(b.v)))};
    else return {reinterpret_cast<Real>(_mm_max_pd(reinterpret_cast<__m128d>(a.v), reinterpret_cast<__m128d>(b.v)))};
#else
    return select(a > b, a, b);
#endif
}

// The magnitude of each lane: its sign bit cleared.
template <int n>
MORVANE_LANES Lanes<n> magnitude(Lanes<n> x) {
    using Mask = typename Vector_Types<n>::Mask;
    using Real = typename Vector_Types<n>::Real;
    return {reinterpret_cast<Real>(reinterpret_cast<Mask>(x.v) & INT64_MAX)};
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
    return widened<n>(__builtin_convertvector(x.v, Int));
}

// table[index] for each lane, the indices whole numbers within the table.
template <int n>
MORVANE_LANES Lanes<n> gather(const double* table, Lanes<n> index) {
    using Int = typename Vector_Types<n>::Int;
    const Int at = __builtin_convertvector(index.v, Int);
#if defined(__x86_64__)
    using Real = typename Vector_Types<n>::Real;
    if constexpr (n == 8)
        return {reinterpret_cast<Real>(
            _mm512_mask_i32gather_pd(_mm512_setzero_pd(), 0xff, reinterpret_cast<__m256i>(at), table, 8))};
#endif
    Lanes<n> values;
    for (int lane = 0; lane < n; ++lane) values.v[lane] = table[at[lane]];
    return values;
}

// table[bytes[stride * lane]] in each lane: table entries by indices that are bytes
// in memory, loaded one by one.
template <class V, int... lane>
MORVANE_LANES V looked_up(const double* table, const unsigned char* bytes, int stride,
                          std::integer_sequence<int, lane...>) {
    return V{{table[bytes[stride * lane]]...}};
}

// Each lane's index into a table of four doubles, in the form the lanes' permute
// takes: for four lanes the two 32-bit halves of each entry, for eight one 64-bit
// index per lane.
template <int n>
struct Pick_Index {
    typedef std::conditional_t<n == 8, std::int64_t, std::int32_t> Element;
    typedef Element Vector __attribute__((vector_size(n == 2 ? 8 : n == 4 ? 32 : 64)));
    Vector v;
};

// The index of each lane, a whole number 0 .. 3 (any other whole number picks some
// entry, which the caller then replaces).
template <int n>
MORVANE_LANES Pick_Index<n> pick_index(Lanes<n> index) {
    using Int = typename Vector_Types<n>::Int;
    const Int at = __builtin_convertvector(index.v, Int) & 3;
    if constexpr (n == 4) {
        using Vector = typename Pick_Index<4>::Vector;
        const Vector pairs = __builtin_shufflevector(at, at, 0, 0, 1, 1, 2, 2, 3, 3);
        return {pairs + pairs + Vector{0, 1, 0, 1, 0, 1, 0, 1}};
    } else if constexpr (n == 8) {
        return {__builtin_convertvector(at, typename Pick_Index<8>::Vector)};
    } else {
        return {at};
    }
}

// table[index] for each lane: one permute of the table's lanes where the lanes
// span the table.
template <int n>
MORVANE_LANES Lanes<n> pick(const double (&table)[4], Pick_Index<n> index) {
#if defined(__x86_64__)
    using Real = typename Vector_Types<n>::Real;
    if constexpr (n == 4) {
        __m256 entries;
        std::memcpy(&entries, table, sizeof entries);
        return {reinterpret_cast<Real>(_mm256_permutevar8x32_ps(entries, reinterpret_cast<__m256i>(index.v)))};
    } else if constexpr (n == 8) {
        __m256d entries;
        std::memcpy(&entries, table, sizeof entries);
        const __m512d both = _mm512_mask_broadcast_f64x4(_mm512_setzero_pd(), 0xff, entries);
        return {reinterpret_cast<Real>(
            _mm512_mask_permutexvar_pd(_mm512_setzero_pd(), 0xff, reinterpret_cast<__m512i>(index.v), both))};
    }
#endif
    Lanes<n> values;
    for (int lane = 0; lane < n; ++lane) values.v[lane] = table[n == 4 ? index.v[2 * lane] / 2 : index.v[lane]];
    return values;
}

// Square roots of the lanes, correctly rounded like std::sqrt.
template <int n>
MORVANE_LANES Lanes<n> square_root(Lanes<n> x) {
#if defined(__x86_64__)
    using Real = typename Vector_Types<n>::Real;
    if constexpr (n == 8)
        return {reinterpret_cast<Real>(
            _mm512_mask_sqrt_pd(reinterpret_cast<__m512d>(x.v), 0xff, reinterpret_cast<__m512d>(x.v)))};
    else if constexpr (n == 4) return {reinterpret_cast<Real>(_mm256_sqrt_pd(reinterpret_cast<__m256d>(x.v)))};
    else return {reinterpret_cast<Real>(_mm_sqrt_pd(reinterpret_cast<__m128d>(x.v)))};
#elif defined(__aarch64__)
    // One vector square root per pair of lanes; std::sqrt would keep each lane
    // apart for the sake of errno.
    Lanes<n> root;
    for (int pair = 0; pair < n / 2; ++pair) {
        float64x2_t lanes;
        std::memcpy(&lanes, reinterpret_cast<const char*>(&x.v) + 16 * pair, sizeof lanes);
        lanes = vsqrtq_f64(lanes);
        std::memcpy(reinterpret_cast<char*>(&root.v) + 16 * pair, &lanes, sizeof lanes);
    }
    return root;
#else
    Lanes<n> root;
    for (int lane = 0; lane < n; ++lane) root.v[lane] = std::sqrt(x.v[lane]);
    return root;
#endif
}
