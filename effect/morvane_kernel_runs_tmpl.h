// Pixels along a row and the grid cells they lie in. The cell counts and the signs
// of the grid coordinates never go back along a row, so the pixels of one cell come
// in one run, and the four candidate circles of a cell are computed once for its
// run rather than once per pixel: blocks of pixels that lie in one cell, or cross
// from one into the next, take them from their runs (docs/kernel.md, "The exact
// shortcuts").

// trunc(u / c) from q = u * (1 / c), where that is certain: q lies within 2^-51 |q|
// of the correctly rounded quotient (two roundings of 2^-53 each), so when q keeps a
// margin of 2^-49 |q| from the integers that bound its truncation, the quotient has
// the same truncation. Truncation toward zero is symmetric, so the test looks at
// |q|, and only nonzero integers bound it (everything in (-1, 1) truncates to 0).
// Lanes where the test fails, not-a-number among them, need the division.
template <int n>
MORVANE_LANES Lane_Mask<n> truncation_certain(Lanes<n> q, Lanes<n> truncated) {
    using V = Lanes<n>;
    const V zero = splat<V>(0.0);
    const V magnitude = select(q < zero, zero - q, q);
    const V whole = select(truncated < zero, zero - truncated, truncated);
    const V margin = magnitude * splat<V>(0x1p-49);
    return ((whole == zero) | (magnitude - margin > whole)) & (magnitude + margin < whole + splat<V>(1.0));
}

// The position of pixels x .. x + n - 1 of the row in full-resolution units: a
// pixel is taken at its index, with no half-pixel offset. Multiplying by the
// reciprocal of a power of two is that division, exactly.
template <int n, class Layer>
MORVANE_LANES Lanes<n> pixel_positions(const Row_Setup<Layer>& setup, const Row_Grid& grid, Lanes<n> index) {
    using V = Lanes<n>;
    return grid.power_of_two_scale ? index * splat<V>(grid.inverse_scale_x) : index / splat<V>(setup.scale_x);
}

// The grid coordinates u and v of positions dx along the row from the anchor.
template <int n, class Layer>
MORVANE_LANES Lanes<n> grid_u(const Row_Setup<Layer>& setup, const Row_Grid& grid, Lanes<n> dx) {
    return dx * splat<Lanes<n>>(setup.cosine) + splat<Lanes<n>>(grid.dy_sine);
}

template <int n, class Layer>
MORVANE_LANES Lanes<n> grid_v(const Row_Setup<Layer>& setup, const Row_Grid& grid, Lanes<n> dx) {
    return dx * splat<Lanes<n>>(setup.sine) - splat<Lanes<n>>(grid.dy_cosine);
}

// Those positions and their grid coordinates.
template <int n, class Layer>
MORVANE_LANES void grid_coordinates(const Row_Setup<Layer>& setup, const Row_Grid& grid, Lanes<n> index, Lanes<n>& px,
                                    Lanes<n>& u, Lanes<n>& v) {
    px = pixel_positions(setup, grid, index);
    const Lanes<n> dx = px - splat<Lanes<n>>(setup.grid_x);
    u = grid_u(setup, grid, dx);
    v = grid_v(setup, grid, dx);
}

// trunc(q) for a grid coordinate over the cell size.
template <int n>
MORVANE_LANES Lanes<n> cell_count(const Row_Grid& grid, Lanes<n> quotient) {
    return grid.small_cell_counts ? truncate_small(quotient) : truncate_toward_zero(quotient);
}

// The same count for a row with small cell counts, by the reciprocal of the cell
// where that is certain, else by the division.
template <int n, class Layer>
MORVANE_LANES Lanes<n> small_cell_count(const Row_Setup<Layer>& setup, const Row_Grid& grid, Lanes<n> coordinate) {
    const Lanes<n> quotient = coordinate * splat<Lanes<n>>(grid.inverse_cell);
    const Lanes<n> cells = truncate_small(quotient);
    if (all_lanes(truncation_certain(quotient, cells))) return cells;
    return truncate_small(coordinate / splat<Lanes<n>>(setup.cell));
}

// The grid cell of a pixel, with the signs of its grid coordinates: its four
// candidate centres follow from these alone.
struct Cell_Key {
    double u_cells;
    double v_cells;
    bool u_positive;
    bool v_positive;

    // All four compared at once, without a branch for each.
    bool operator==(const Cell_Key& other) const {
        return (u_cells == other.u_cells) & (v_cells == other.v_cells) & (u_positive == other.u_positive) &
               (v_positive == other.v_positive);
    }
};

// The keys of the pixels first_x + block_size, first_x + 2 block_size, ...: the
// first pixel after each block of the chunk, computed as the pixels' own are.
template <int n, class Layer>
MORVANE_LANES void block_keys(Cell_Key (&keys)[blocks_per_chunk], const Row_Setup<Layer>& setup, const Row_Grid& grid,
                              double first_x) {
    using V = Lanes<n>;
    const V cell = splat<V>(setup.cell);
    for (int b = 0; b < blocks_per_chunk; b += n) {
        V px, u, v;
        const V index = splat<V>(first_x + static_cast<double>((b + 1) * block_size)) +
                        lane_indices<V>() * splat<V>(static_cast<double>(block_size));
        grid_coordinates(setup, grid, index, px, u, v);
        const V u_cells = cell_count(grid, u / cell);
        const V v_cells = cell_count(grid, v / cell);
        for (int lane = 0; lane < n && b + lane < blocks_per_chunk; ++lane)
            keys[b + lane] = Cell_Key{u_cells[lane], v_cells[lane], u[lane] > 0.0, v[lane] > 0.0};
    }
}

// Per circle, what whole_color tells a group's colour by: its radii, r^2 as the
// border distance takes it, r^2 again where the border distance's divisor is finite
// (-infinity elsewhere), the larger of r and ri, and the squared distances below
// which its border distance is surely accepted (-infinity where that is not known).
struct Whole_Color_Circles {
    alignas(32) double outer[4];
    alignas(32) double inner[4];
    alignas(32) double outer_squared[4];
    alignas(32) double inside_limit[4];
    alignas(32) double beyond_radius[4];
    alignas(32) double accepted_below[4];
};

// The four candidate circles shared by the pixels of one cell key: their centres,
// the row's part of their squared distances, their sizes (with a mask per circle)
// and the input pixels under their centres (where a colour comes from there).
struct Run_Circles {
    Cell_Key key;
    bool valid;
    alignas(32) double cx[4];
    alignas(32) double cy[4];
    alignas(32) double dy_squared[4];
    Circle_Size size[4];
    alignas(32) double centre_color[4][4];  // per component, the pixel under each centre
    bool centre_colors_finite;              // where they are read, for float pixels with a mask per circle
    Whole_Color_Circles whole_circles;      // with a mask per circle
};

// The input pixels under four centres, clamped into the input and premultiplied as
// centre_pixel reads them, per component. Clamping the scaled centre into
// 0 .. last before the truncation gives what truncating first and clamping then
// gives, not-a-number going to 0 either way.
template <class Layer>
void centre_pixels(double (&colors)[4][4], Lanes<4> cx, Lanes<4> cy, const Row_Setup<Layer>& setup) {
    using Core = typename Layer::Core;
    using V = Lanes<4>;
    using Int = typename Vector_Types<4>::Int;
    if (!setup.in_has_pixels) {
        for (auto& component : colors)
            for (double& value : component) value = 0.0;
        return;
    }
    if (setup.in_last_x > INT32_MAX || setup.in_last_y > INT32_MAX) {
        // Beyond the packed conversion's range: one centre at a time.
        for (int k = 0; k < 4; ++k) {
            const Rgba centre = setup.pixel_under_centre(cx[k], cy[k]);
            for (int c = 0; c < 4; ++c) colors[c][k] = centre.c[c];
        }
        return;
    }
    const V zero = splat<V>(0.0);
    const Int x = __builtin_convertvector(
        smaller(larger(cx * splat<V>(setup.scale_x), zero), splat<V>(static_cast<double>(setup.in_last_x))).v, Int);
    const Int y = __builtin_convertvector(
        smaller(larger(cy * splat<V>(setup.scale_y), zero), splat<V>(static_cast<double>(setup.in_last_y))).v, Int);
    const typename Core::Component* at[4];
    for (int k = 0; k < 4; ++k) at[k] = pixel_address<Core>(setup.in_data, setup.in_pitch, x[k], y[k]);
    V rgba[4];
    load_pixels_at<4, Core>(at, !setup.in_premultiplied, rgba);
    for (int c = 0; c < 4; ++c) store_lanes(colors[c], rgba[c]);
}

// Whether every lane is finite.
template <int n>
MORVANE_LANES bool all_finite(Lanes<n> x) {
    return all_lanes(magnitude(x) <= splat<Lanes<n>>(__DBL_MAX__));
}

// The circles of four radii as whole_color takes them. A border distance below
// 999999999999 is accepted: with the divisor D within 2^-500 .. 2^500 and r^2 below
// 2^1000, a squared distance below r^2 + 999999999999 D / 4 (rounded) lies less than
// 999999999999 D (3 / 4) above r^2 even after the sum's rounding, which the
// subtraction and the division cannot carry past the limit.
MORVANE_LANES void set_whole_color_circles(Whole_Color_Circles& circles, Lanes<4> outer, Lanes<4> inner) {
    using V = Lanes<4>;
    const Border_Distance<V> distance(Radii_Of<V>{outer, inner});
    const V divisor = distance.divisor;
    const V minus_infinity = splat<V>(-__builtin_inf());
    const Lane_Mask<4> finite = magnitude(divisor) <= splat<V>(__DBL_MAX__);
    const Lane_Mask<4> in_range = (divisor >= splat<V>(0x1p-500)) & (divisor <= splat<V>(0x1p500)) &
                                  (distance.outer_squared <= splat<V>(0x1p1000));
    store_lanes(circles.outer, outer);
    store_lanes(circles.inner, inner);
    store_lanes(circles.outer_squared, distance.outer_squared);
    store_lanes(circles.inside_limit, select(finite, distance.outer_squared, minus_infinity));
    store_lanes(circles.beyond_radius, select(inner > outer, inner, outer));
    store_lanes(circles.accepted_below,
                select(in_range, distance.outer_squared + divisor * splat<V>(999999999999.0 / 4.0), minus_infinity));
}

// The circles of `key`, computed as each pixel's candidates are, the four at once,
// with the pixels under their centres where a colour comes from there; with a mask
// per circle, sizes are taken from the previous run where a centre is the same, as
// neighbouring cells share two of their four circles.
template <bool shortcuts, Mask_Mode mode, class Layer>
void start_run(Run_Circles& run, const Run_Circles& previous, const Cell_Key& key, const Row_Setup<Layer>& setup,
               double py, bool needs_centre) {
    using V = Lanes<4>;
    run.key = key;
    run.valid = true;
    const double cell = setup.cell;
    const double u0 = key.u_cells * cell;
    const double v0 = key.v_cells * cell;
    const double u1 = key.u_positive ? u0 + cell : u0 - cell;
    const double v1 = key.v_positive ? v0 + cell : v0 - cell;
    const V us{{u0, u0, u1, u1}};
    const V vs{{v0, v1, v1, v0}};
    const V cx = splat<V>(setup.grid_x) + (us * splat<V>(setup.cosine) + vs * splat<V>(setup.sine));
    const V cy = splat<V>(setup.grid_y) + (us * splat<V>(setup.sine) - vs * splat<V>(setup.cosine));
    const V dy = cy - splat<V>(py);
    store_lanes(run.cx, cx);
    store_lanes(run.cy, cy);
    store_lanes(run.dy_squared, dy * dy);
    if constexpr (mode == Mask_Mode::per_circle) {
        const V previous_cx = load_lanes<V>(previous.cx);
        const V previous_cy = load_lanes<V>(previous.cy);
        V outer, inner;
        for (int k = 0; k < 4; ++k) {
            const unsigned same =
                previous.valid ? lane_bits((previous_cx == splat<V>(cx[k])) & (previous_cy == splat<V>(cy[k]))) : 0u;
            run.size[k] =
                same != 0 ? previous.size[__builtin_ctz(same)] : size_of_circle<shortcuts>(setup, cx[k], cy[k]);
            outer.v[k] = run.size[k].radii.outer;
            inner.v[k] = run.size[k].radii.inner;
        }
        set_whole_color_circles(run.whole_circles, outer, inner);
    }
    if (needs_centre) {
        centre_pixels(run.centre_color, cx, cy, setup);
        run.centre_colors_finite = true;
        if constexpr (mode == Mask_Mode::per_circle && std::is_same_v<typename Layer::Core::Component, float>)
            for (const auto& component : run.centre_color)
                run.centre_colors_finite = run.centre_colors_finite && all_finite(load_lanes<V>(component));
    }
}

// The colour that every pixel of a group takes whole, as its coverage weights are
// exactly 0 and 1, told from its run's circles alone; or none. The group's pixels
// lie at positions first .. last along the row, all finite.
// - A pixel's squared distance from a circle, (cx - px)^2 + dy^2 as it computes it,
//   does not grow with px up to cx and does not shrink from there on: every
//   operation rounds monotonically. Over the group it thus lies between the larger
//   of its values at the ends and the smaller one, or dy^2 where cx lies between
//   them; so do the distance d and everything else a pixel computes from it.
// - The border distance (d^2 - r^2) / D has the sign of d^2 - r^2. Where it is
//   negative for one circle at every pixel of the group and no smaller than 0 (or
//   not a number) for the others, each pixel chooses that circle, whatever the order
//   of the candidates. With the pixel at least one unit inside the circle and D
//   finite, the quotient stays clear of -0.
// - On the chosen circle, ri - d >= 1 and r - d >= 1 at every pixel give the inside
//   colour whole; ri <= d and r - d >= 1 the border colour.
// - Where every circle has r <= d and ri <= d at every pixel, and some circle's
//   border distance is accepted at every pixel, each pixel lies beyond whichever
//   circle it chooses: the outside colour.
// Not-a-number anywhere fails a comparison and gives none.
struct Whole_Color {
    int source;  // 0 border, 1 inside, 2 outside, -1 none
    int circle;  // the chosen circle, for the border and the inside colour
};

MORVANE_LANES Whole_Color whole_color(const Run_Circles& run, const Whole_Color_Circles& circles, double first,
                                      double last) {
    using V = Lanes<4>;
    const V cx = load_lanes<V>(run.cx);
    const V dy_squared = load_lanes<V>(run.dy_squared);
    const V to_first = cx - splat<V>(first);
    const V to_last = cx - splat<V>(last);
    const V at_first = to_first * to_first + dy_squared;
    const V at_last = to_last * to_last + dy_squared;
    const Lane_Mask<4> between = (cx >= splat<V>(first)) & (cx <= splat<V>(last));
    // Both ends are not a number where the centre or dy^2 is, so neither bound is
    // taken from the other end alone.
    const V high = larger(at_first, at_last);
    const V low = select(between, dy_squared, smaller(at_first, at_last));

    const unsigned inside = lane_bits(high < load_lanes<V>(circles.inside_limit));
    if (inside != 0) {
        const unsigned clear = lane_bits(low >= load_lanes<V>(circles.outer_squared));
        if ((inside & (inside - 1)) != 0 || (inside | clear) != 15u) return Whole_Color{-1, 0};
        const int circle = __builtin_ctz(inside);
        const double farthest = std::sqrt(high[circle]);
        if (!(circles.outer[circle] - farthest >= 1.0)) return Whole_Color{-1, 0};
        if (circles.inner[circle] - farthest >= 1.0) return Whole_Color{1, circle};
        if (circles.inner[circle] <= std::sqrt(low[circle])) return Whole_Color{0, circle};
        return Whole_Color{-1, 0};
    }
    if (all_lanes(load_lanes<V>(circles.beyond_radius) <= square_root(low)) &&
        lane_bits(high < load_lanes<V>(circles.accepted_below)) != 0)
        return Whole_Color{2, 0};
    return Whole_Color{-1, 0};
}

// The runs a block's pixels take their circles from: one for a block in one cell,
// two for a block that crosses from one cell into the next (each lane marked with
// the one its own key names), none where a block's pixels compute their own.
struct Block_Runs {
    const Run_Circles* start;
    const Run_Circles* end;  // null for a block in one cell
};

// A run's value in every lane, or each lane's run's value in a block that crosses.
template <bool crossing, int n>
MORVANE_LANES Lanes<n> run_lanes(Lane_Mask<n> at_end, double at_start_value, double at_end_value) {
    using V = Lanes<n>;
    if constexpr (crossing) return select(at_end, splat<V>(at_end_value), splat<V>(at_start_value));
    else return splat<V>(at_start_value);
}
