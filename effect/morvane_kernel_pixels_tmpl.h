// How the components of whole pixels become the dot kernel's lanes (premultiplied
// where the input is straight), and its lanes of results whole pixels again, for
// each component type.

// Stores the first `bytes` bytes of the vectors, one after the other: all of them
// as whole vectors, or (for lanes past a row's end, which stay unwritten) fewer.
// The first branch is not redundant: a copy of a constant size compiles to vector
// stores, while the copy of a variable size is a call; only a row's last group of
// lanes takes it.
template <class Part, int parts>
MORVANE_LANES void store_pixels(void* out, const Part (&part)[parts], std::size_t bytes) {
    if (bytes == sizeof part) {
        std::memcpy(out, part, sizeof part);
    } else {
        std::memcpy(out, part, bytes);
    }
}

// a0 b0 a1 b1 ...: the lanes of two vectors interleaved, as two vectors.
template <class Part>
MORVANE_LANES void interleave(Part a, Part b, Part (&both)[2]) {
    if constexpr (sizeof a / sizeof a[0] == 2) {
        both[0] = __builtin_shufflevector(a, b, 0, 2);
        both[1] = __builtin_shufflevector(a, b, 1, 3);
    } else if constexpr (sizeof a / sizeof a[0] == 4) {
        both[0] = __builtin_shufflevector(a, b, 0, 4, 1, 5);
        both[1] = __builtin_shufflevector(a, b, 2, 6, 3, 7);
    } else {
        both[0] = __builtin_shufflevector(a, b, 0, 8, 1, 9, 2, 10, 3, 11);
        both[1] = __builtin_shufflevector(a, b, 4, 12, 5, 13, 6, 14, 7, 15);
    }
}

// Results as integer components: plus one half, clamped to 0 .. max (not-a-number
// becomes 0), truncated.
template <int n>
MORVANE_LANES void integer_components(Lanes<n> values, double max, typename Vector_Types<n>::Word& components) {
    const Lanes<n> rounded = values + splat<Lanes<n>>(0.5);
    const Lanes<n> low = larger(rounded, splat<Lanes<n>>(0.0));  // not-a-number becomes 0
    const Lanes<n> clamped = smaller(low, splat<Lanes<n>>(max));
    components = __builtin_convertvector(__builtin_convertvector(clamped.v, typename Vector_Types<n>::Int),
                                         typename Vector_Types<n>::Word);
}

// The four results of n pixels, red, green, blue, alpha, in the order of their
// layout positions.
template <class Layout, class T>
MORVANE_LANES void by_position(const T (&rgba)[4], T (&positions)[4]) {
    positions[Layout::red] = rgba[0];
    positions[Layout::green] = rgba[1];
    positions[Layout::blue] = rgba[2];
    positions[Layout::alpha] = rgba[3];
}

// What varies with the component type of `Core` in the output: each writes the four
// results of `valid` pixels at once, the components of a pixel put together in
// vectors (for 8 bits one pixel in each 32-bit lane, for 16 bits in two halves) and
// stored as whole vectors. This one is for the integer types.
template <class Core, class Component = typename Core::Component>
struct Pixel_Output {
    static constexpr double max = static_cast<double>(Core::max_value);
    template <class Layout, int n>
    static MORVANE_LANES void output(const Lanes<n> (&rgba)[4], Component* out, int valid) {
        using Word = typename Vector_Types<n>::Word;
        Word components[4];
        for (int c = 0; c < 4; ++c) integer_components(rgba[c], max, components[c]);
        Word at[4];
        by_position<Layout>(components, at);
        if constexpr (sizeof(Component) == 1) {
            const Word pixels[1] = {at[0] | at[1] << 8 | at[2] << 16 | at[3] << 24};
            store_pixels(out, pixels, 4 * static_cast<std::size_t>(valid));
        } else {
            Word pixels[2];
            interleave(at[0] | at[1] << 16, at[2] | at[3] << 16, pixels);
            store_pixels(out, pixels, 8 * static_cast<std::size_t>(valid));
        }
    }
};

template <class Core>
struct Pixel_Output<Core, float> {
    // Rounded to single precision, no clamping; the four components of n pixels
    // transposed into pixel order.
    template <class Layout, int n>
    static MORVANE_LANES void output(const Lanes<n> (&rgba)[4], float* out, int valid) {
        if constexpr (n == 8) {
            // As two groups of four lanes.
            Lanes<4> low[4], high[4];
            for (int c = 0; c < 4; ++c) {
                low[c].v = __builtin_shufflevector(rgba[c].v, rgba[c].v, 0, 1, 2, 3);
                high[c].v = __builtin_shufflevector(rgba[c].v, rgba[c].v, 4, 5, 6, 7);
            }
            output_pixels<Layout>(low, out, valid < 4 ? valid : 4);
            if (valid > 4) output_pixels<Layout>(high, out + 16, valid - 4);
        } else {
            output_pixels<Layout>(rgba, out, valid);
        }
    }

    template <class Layout, int n>
    static MORVANE_LANES void output_pixels(const Lanes<n> (&rgba)[4], float* out, int valid) {
        typedef float Pixel __attribute__((vector_size(16)));
        Lanes<n> at[4];
        by_position<Layout>(rgba, at);
        if constexpr (n == 2) {
            // Two components of both pixels rounded at once: a0 a1 b0 b1.
            typedef double Both __attribute__((vector_size(32)));
            const Both ab = __builtin_shufflevector(at[0].v, at[1].v, 0, 1, 2, 3);
            const Both cd = __builtin_shufflevector(at[2].v, at[3].v, 0, 1, 2, 3);
            const Pixel low = __builtin_convertvector(ab, Pixel);
            const Pixel high = __builtin_convertvector(cd, Pixel);
            const Pixel pixels[2] = {__builtin_shufflevector(low, high, 0, 2, 4, 6),
                                     __builtin_shufflevector(low, high, 1, 3, 5, 7)};
            store_pixels(out, pixels, 16 * static_cast<std::size_t>(valid));
        } else {
            using Float = typename Vector_Types<n>::Float;
            Float rounded[4];
            for (int p = 0; p < 4; ++p) rounded[p] = __builtin_convertvector(at[p].v, Float);
            const Pixel ab_low = __builtin_shufflevector(rounded[0], rounded[1], 0, 4, 1, 5);  // a0 b0 a1 b1
            const Pixel ab_high = __builtin_shufflevector(rounded[0], rounded[1], 2, 6, 3, 7);
            const Pixel cd_low = __builtin_shufflevector(rounded[2], rounded[3], 0, 4, 1, 5);
            const Pixel cd_high = __builtin_shufflevector(rounded[2], rounded[3], 2, 6, 3, 7);
            const Pixel pixels[4] = {__builtin_shufflevector(ab_low, cd_low, 0, 1, 4, 5),
                                     __builtin_shufflevector(ab_low, cd_low, 2, 3, 6, 7),
                                     __builtin_shufflevector(ab_high, cd_high, 0, 1, 4, 5),
                                     __builtin_shufflevector(ab_high, cd_high, 2, 3, 6, 7)};
            store_pixels(out, pixels, 16 * static_cast<std::size_t>(valid));
        }
    }
};

// first, first + stride, first + 2 stride, ...: n indices for a shuffle.
template <int first, int stride, int... lane>
constexpr std::integer_sequence<int, (first + stride * lane)...> spaced(std::integer_sequence<int, lane...>) {
    return {};
}

template <class Vector, int... index>
MORVANE_LANES auto shuffled(Vector vector, std::integer_sequence<int, index...>) {
    return __builtin_shufflevector(vector, vector, index...);
}

// n whole pixels as one vector: 8-bit pixels as one 32-bit word each, 16-bit ones
// as two words each, floats as they are.
template <int n, class Component>
struct Whole_Pixels {
    using Element = std::conditional_t<std::is_same_v<Component, float>, float, std::uint32_t>;
    typedef Element Vector __attribute__((vector_size(4 * n * sizeof(Component))));
};

// One component of n consecutive pixels at its layout position, as doubles, from
// the pixels loaded whole: 8-bit pixels as one 32-bit word each, 16-bit ones as two
// words each, floats as they are.
template <int n, class Component, int position, class Pixels>
MORVANE_LANES Lanes<n> component_lanes(Pixels pixels) {
    using Word = typename Vector_Types<n>::Word;
    using Int = typename Vector_Types<n>::Int;
    const auto lanes = std::make_integer_sequence<int, n>{};
    if constexpr (sizeof(Component) == 1) {
        const Word value = pixels >> (8 * position) & 0xff;
        return widened<n>(__builtin_convertvector(value, Int));
    } else if constexpr (sizeof(Component) == 2) {
        const Word words = shuffled(pixels, spaced<position / 2, 2>(lanes));
        const Word value = words >> (16 * (position % 2)) & 0xffff;
        return widened<n>(__builtin_convertvector(value, Int));
    } else {
        return widened<n>(shuffled(pixels, spaced<position, 4>(lanes)));
    }
}

// alpha / M for alphas at their component values, without the division: 8-bit
// alphas take their fraction from the table, dividing by 2^15 is multiplying by
// 2^-15 exactly, and a float alpha is its own fraction.
template <class Core, int n>
MORVANE_LANES Lanes<n> alpha_fraction(Lanes<n> alpha) {
    using Component = typename Core::Component;
    if constexpr (std::is_same_v<Component, unsigned char>) {
        return gather(alpha_fractions_8.fraction, alpha);
    } else if constexpr (std::is_same_v<Component, unsigned short>) {
        static_assert(Component_Arithmetic<Core>::max == 32768.0, "the 16-bit maximum is 2^15");
        return alpha * splat<Lanes<n>>(0x1p-15);
    } else {
        static_assert(Component_Arithmetic<Core>::max == 1.0, "the float maximum is 1");
        return alpha;
    }
}

// n whole pixels at their component values, premultiplied when the input is
// straight: own_pixel's and centre_pixel's products for n pixels at once (alpha / M
// is what the 8-bit table holds).
template <int n, class Core>
MORVANE_LANES void pixel_lanes(const typename Whole_Pixels<n, typename Core::Component>::Vector& pixels, bool straight,
                               Lanes<n> (&rgba)[4]) {
    using Component = typename Core::Component;
    using Layout = typename Core::Layout;
#if defined(__x86_64__)
    if constexpr (std::is_same_v<Component, float> && n == 4) {
        // Four float pixels transposed at once into their four components.
        __m128 at[4];
        std::memcpy(at, &pixels, sizeof at);
        _MM_TRANSPOSE4_PS(at[0], at[1], at[2], at[3]);
        using Float = typename Vector_Types<4>::Float;
        rgba[0] = widened<4>(reinterpret_cast<Float>(at[Layout::red]));
        rgba[1] = widened<4>(reinterpret_cast<Float>(at[Layout::green]));
        rgba[2] = widened<4>(reinterpret_cast<Float>(at[Layout::blue]));
        rgba[3] = widened<4>(reinterpret_cast<Float>(at[Layout::alpha]));
    } else
#elif defined(__aarch64__)
    if constexpr (std::is_same_v<Component, float> && n == 4) {
        // Four float pixels split into their four components by one load.
        const float32x4x4_t at = vld4q_f32(reinterpret_cast<const float*>(&pixels));
        const auto component = [](float32x4_t values) {
            Lanes<4> lanes;
            const float64x2_t low = vcvt_f64_f32(vget_low_f32(values));
            const float64x2_t high = vcvt_high_f64_f32(values);
            std::memcpy(reinterpret_cast<char*>(&lanes.v), &low, sizeof low);
            std::memcpy(reinterpret_cast<char*>(&lanes.v) + sizeof low, &high, sizeof high);
            return lanes;
        };
        rgba[0] = component(at.val[Layout::red]);
        rgba[1] = component(at.val[Layout::green]);
        rgba[2] = component(at.val[Layout::blue]);
        rgba[3] = component(at.val[Layout::alpha]);
    } else
#endif
    {
        rgba[0] = component_lanes<n, Component, Layout::red>(pixels);
        rgba[1] = component_lanes<n, Component, Layout::green>(pixels);
        rgba[2] = component_lanes<n, Component, Layout::blue>(pixels);
        rgba[3] = component_lanes<n, Component, Layout::alpha>(pixels);
    }
    if (straight) {
        // Fewer than eight lanes load the 8-bit fractions one by one rather than
        // gather them, which is faster (docs/kernel.md).
        Lanes<n> factor;
        if constexpr (std::is_same_v<Component, unsigned char> && n < 8)
            factor = looked_up<Lanes<n>>(alpha_fractions_8.fraction,
                                         reinterpret_cast<const unsigned char*>(&pixels) + Layout::alpha, 4,
                                         std::make_integer_sequence<int, n>{});
        else factor = alpha_fraction<Core>(rgba[3]);
        for (int c = 0; c < 3; ++c) rgba[c] = rgba[c] * factor;
    }
}

// The input pixels x .. x + n - 1 of a row that holds them all.
template <int n, class Core>
MORVANE_LANES void load_own_pixels(const typename Core::Component* row, long x, bool straight, Lanes<n> (&rgba)[4]) {
    typename Whole_Pixels<n, typename Core::Component>::Vector pixels;
    std::memcpy(&pixels, row + 4 * x, sizeof pixels);
    pixel_lanes<n, Core>(pixels, straight, rgba);
}

// The pixels at n addresses.
template <int n, class Core>
MORVANE_LANES void load_pixels_at(const typename Core::Component* const (&at)[n], bool straight, Lanes<n> (&rgba)[4]) {
    typename Whole_Pixels<n, typename Core::Component>::Vector pixels;
    for (int lane = 0; lane < n; ++lane)
        std::memcpy(reinterpret_cast<char*>(&pixels) + lane * Core::pixel_size, at[lane], Core::pixel_size);
    pixel_lanes<n, Core>(pixels, straight, rgba);
}
