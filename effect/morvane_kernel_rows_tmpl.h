// The dot kernel's row computation in lanes: a row is computed in chunks of pixels,
// stage by stage (the grid and the four candidates, the circle sizes, the choice of
// the circle and the coverage weights, the colour sources, the mix and the output).
// Each stage keeps every operation the single pixel would take; the shortcuts
// around the divider take another route only where it is certain to give the same
// bits, and otherwise the division. docs/kernel.md describes the stages, the runs,
// the whole colours and the shortcuts with their fallbacks.

// One chunk's pixels through the row's stages: written by the stages below, read
// by the ones after them.
template <class Layer, Mask_Mode mode>
struct Chunk {
    alignas(64) double px[chunk_size];
    // The four candidate centres C1 .. C4.
    alignas(64) double cx[4][chunk_size];
    alignas(64) double cy[4][chunk_size];
    // Circle radii: one set per pixel, or per candidate when sized at the centre.
    alignas(64) double outer[mode == Mask_Mode::per_circle ? 4 : 1][chunk_size];
    alignas(64) double inner[mode == Mask_Mode::per_circle ? 4 : 1][chunk_size];
    // 1 / (r - ri)^2 of each candidate's circle (per-circle mode, with the shortcuts).
    alignas(64) double inverse_divisor[mode == Mask_Mode::per_circle ? 4 : 1][chunk_size];
    alignas(64) double mask[chunk_size];  // the pixel's own mask value (per-pixel mode)
    // The chosen candidate, 0 .. 3, or -1 when none was accepted.
    alignas(64) double chosen[chunk_size];
    // Per lane of a block that crosses cells: all bits set where the pixel lies in
    // the cell the block ends in.
    alignas(64) std::int64_t at_end_run[chunk_size];
    // The pixel's coverage weights.
    alignas(64) double inside[chunk_size];
    alignas(64) double border[chunk_size];
    alignas(64) double outside[chunk_size];
    // At a group of lanes' first lane, in the rows that take whole colours: the
    // colour all its pixels take whole (0 border, 1 inside, 2 outside, -1 none), for
    // the border and the inside colour their circle in their run, and whether that is
    // the second run of a block that crosses. Such groups have no weights.
    signed char whole_source[chunk_size];
    signed char whole_circle[chunk_size];
    bool whole_in_end_run[chunk_size];
};

// For a block that crosses cells: each lane's key, computed as for the pixel,
// matched against the runs of the keys it starts and ends with. False where a lane
// has neither, which leaves the block to compute its own circles. A grid coordinate
// whose part of the key is the same at both ends is that in every lane between
// them, as the parts never go back along a row; only the other one is computed.
template <int n, class Layer, Mask_Mode mode>
MORVANE_LANES bool mark_run_lanes(Chunk<Layer, mode>& chunk, const Row_Setup<Layer>& setup, const Row_Grid& grid,
                                  double first_x, int begin, int end, const Cell_Key& start, const Cell_Key& finish) {
    using V = Lanes<n>;
    const bool u_changes = start.u_cells != finish.u_cells || start.u_positive != finish.u_positive;
    const bool v_changes = start.v_cells != finish.v_cells || start.v_positive != finish.v_positive;
    // Where one part of the key is each lane's: the lanes at the start's and at the
    // finish's value of that part.
    struct Part_Match {
        Lane_Mask<n> at_start;
        Lane_Mask<n> at_end;
    };
    const auto match = [&](V coordinate, double start_cells, bool start_positive, double finish_cells,
                           bool finish_positive) {
        const V cells = small_cell_count(setup, grid, coordinate);
        const Lane_Mask<n> positive = coordinate > splat<V>(0.0);
        return Part_Match{(cells == splat<V>(start_cells)) & where_is(positive, start_positive),
                          (cells == splat<V>(finish_cells)) & where_is(positive, finish_positive)};
    };
    const Lane_Mask<n> every{~typename Vector_Types<n>::Mask{}};
    for (int i = begin; i < end; i += n) {
        const V dx = pixel_positions(setup, grid, splat<V>(first_x + static_cast<double>(i)) + lane_indices<V>()) -
                     splat<V>(setup.grid_x);
        Part_Match u_match{every, every}, v_match{every, every};
        if (u_changes)
            u_match =
                match(grid_u(setup, grid, dx), start.u_cells, start.u_positive, finish.u_cells, finish.u_positive);
        if (v_changes)
            v_match =
                match(grid_v(setup, grid, dx), start.v_cells, start.v_positive, finish.v_cells, finish.v_positive);
        const Lane_Mask<n> at_start = u_match.at_start & v_match.at_start;
        const Lane_Mask<n> at_end = u_match.at_end & v_match.at_end;
        if (!all_lanes(at_start | at_end)) return false;
        store_mask(chunk.at_end_run + i, at_end);
    }
    return true;
}

// Grid coordinates of each pixel of lanes begin .. end - 1 and its four candidate
// centres.
template <int n, bool shortcuts, class Layer, Mask_Mode mode>
MORVANE_LANES void chunk_candidates(Chunk<Layer, mode>& chunk, const Row_Setup<Layer>& setup, const Row_Grid& grid,
                                    double first_x, int begin, int end) {
    using V = Lanes<n>;
    const V sine = splat<V>(setup.sine);
    const V cosine = splat<V>(setup.cosine);
    const V grid_x = splat<V>(setup.grid_x);
    const V grid_y = splat<V>(setup.grid_y);
    const V cell = splat<V>(setup.cell);
    const V zero = splat<V>(0.0);
    for (int i = begin; i < end; i += n) {
        V px, u, v;
        grid_coordinates(setup, grid, splat<V>(first_x + static_cast<double>(i)) + lane_indices<V>(), px, u, v);
        store_lanes(chunk.px + i, px);
        // The grid lines around (u, v); truncation toward zero brackets u and v on
        // both sides of the anchor.
        V u_cells, v_cells;
        if (shortcuts && grid.small_cell_counts) {
            u_cells = small_cell_count(setup, grid, u);
            v_cells = small_cell_count(setup, grid, v);
        } else {
            u_cells = cell_count(grid, u / cell);
            v_cells = cell_count(grid, v / cell);
        }
        const V u0 = u_cells * cell;
        const V v0 = v_cells * cell;
        const V u1 = select(u > zero, u0 + cell, u0 - cell);
        const V v1 = select(v > zero, v0 + cell, v0 - cell);
        store_lanes(chunk.cx[0] + i, grid_x + (u0 * cosine + v0 * sine));
        store_lanes(chunk.cy[0] + i, grid_y + (u0 * sine - v0 * cosine));
        store_lanes(chunk.cx[1] + i, grid_x + (u0 * cosine + v1 * sine));
        store_lanes(chunk.cy[1] + i, grid_y + (u0 * sine - v1 * cosine));
        store_lanes(chunk.cx[2] + i, grid_x + (u1 * cosine + v1 * sine));
        store_lanes(chunk.cy[2] + i, grid_y + (u1 * sine - v1 * cosine));
        store_lanes(chunk.cx[3] + i, grid_x + (u1 * cosine + v0 * sine));
        store_lanes(chunk.cy[3] + i, grid_y + (u1 * sine - v0 * cosine));
    }
}

// The mask values of output pixels x .. x + n - 1 of row y, a row that lies inside
// the mask, where all of them lie inside it, false elsewhere: Mask_Reader::value
// for n pixels at once, with the same arithmetic (the integer mean rounding down,
// then the single-precision division or product, widened, then inverted in double).
template <int n, class Layer>
MORVANE_LANES bool mask_lanes(const Mask_Reader<Layer>& mask, long x, long y, Lanes<n>& values) {
    using Core = typename Layer::Core;
    using Component = typename Core::Component;
    using Layout = typename Core::Layout;
    using Float = typename Vector_Types<n>::Float;
    using Int = typename Vector_Types<n>::Int;
    using Real = typename Vector_Types<n>::Real;
    const long mx = x + mask.offset_x;
    const long my = y + mask.offset_y;
    if (mx < 0 || mx + n > mask.width) return false;
    typename Whole_Pixels<n, Component>::Vector pixels;
    std::memcpy(&pixels, pixel_address<Core>(mask.data, mask.pitch, mx, my), sizeof pixels);
    Float value;
    if (mask.use_alpha) {
        const Float alpha = __builtin_convertvector(component_lanes<n, Component, Layout::alpha>(pixels).v, Float);
        if constexpr (std::is_same_v<Component, unsigned char>) value = alpha / 255.0f;
        else if constexpr (std::is_same_v<Component, unsigned short>)
            value = alpha * Component_Arithmetic<Core>::inverse_max;
        else value = alpha;
    } else {
        const Real red = component_lanes<n, Component, Layout::red>(pixels).v;
        const Real green = component_lanes<n, Component, Layout::green>(pixels).v;
        const Real blue = component_lanes<n, Component, Layout::blue>(pixels).v;
        if constexpr (std::is_same_v<Component, float>) {
            value = (__builtin_convertvector(red, Float) + __builtin_convertvector(blue, Float) +
                     __builtin_convertvector(green, Float)) /
                    3.0f;
        } else {
            const Int sum = __builtin_convertvector(red, Int) + __builtin_convertvector(blue, Int) +
                            __builtin_convertvector(green, Int);
            const Float mean = __builtin_convertvector(sum / 3, Float);
            if constexpr (std::is_same_v<Component, unsigned char>) value = mean / 255.0f;
            else value = mean * Component_Arithmetic<Core>::inverse_max;
        }
    }
    const Lanes<n> fraction = widened<n>(value);
    values = mask.invert ? splat<Lanes<n>>(1.0) - fraction : fraction;
    return true;
}

// The mask values of the pixels first_x + begin .. first_x + end - 1 of row y: a
// group of lanes at a time inside the mask, one by one at its edges. Whether the
// row lies inside the mask is asked once.
template <int n, class Layer>
MORVANE_LANES void mask_values(double* values, const Mask_Reader<Layer>& mask, long first_x, int begin, int end,
                               long y) {
    const long my = y + mask.offset_y;
    const bool row_inside = mask.data != nullptr && my >= 0 && my < mask.height;
    for (int i = begin; i < end; i += n) {
        Lanes<n> group;
        if (row_inside && mask_lanes<n>(mask, first_x + i, y, group)) store_lanes(values + i, group);
        else
            for (int lane = i; lane < i + n; ++lane) values[lane] = mask.value(first_x + lane, y);
    }
}

// The mask values the circle sizes follow, and the sizes, for lanes begin .. end - 1.
// With the shortcuts, each circle's size also comes with the reciprocal of its
// border-distance divisor.
template <int n, bool shortcuts, class Layer, Mask_Mode mode>
MORVANE_LANES void chunk_radii(Chunk<Layer, mode>& chunk, [[maybe_unused]] Circle_Size (&circles)[4],
                               const Row_Setup<Layer>& setup, [[maybe_unused]] long first_x, int begin, int end,
                               [[maybe_unused]] long y) {
    if constexpr (mode == Mask_Mode::per_pixel && shortcuts) {
        // The mask values one by one, the sizes in lanes: Circle_Sizing::radii with a
        // mask, operation for operation.
        mask_values<n>(chunk.mask, setup.mask, first_x, begin, end, y);
        using V = Lanes<n>;
        const Circle_Sizing& sizing = setup.sizing;
        for (int i = begin; i < end; i += n) {
            const V outer = load_lanes<V>(chunk.mask + i) * splat<V>(sizing.size_range) + splat<V>(sizing.min_size);
            const V shrunk = outer - splat<V>(sizing.largest_ring);
            const V zero = splat<V>(0.0);
            const V inner = splat<V>(sizing.absolute) * select(shrunk > zero, shrunk, zero) +
                            splat<V>(sizing.relative) * (outer - outer * splat<V>(sizing.thickness));
            store_lanes(chunk.outer[0] + i, outer);
            store_lanes(chunk.inner[0] + i, inner);
        }
    } else if constexpr (mode == Mask_Mode::per_pixel) {
        for (int i = begin; i < end; ++i) {
            chunk.mask[i] = setup.mask.value(first_x + i, y);
            const Radii radii = setup.sizing.radii(chunk.mask[i], setup.default_inner_radius);
            chunk.outer[0][i] = radii.outer;
            chunk.inner[0][i] = radii.inner;
        }
    } else if constexpr (mode == Mask_Mode::per_circle) {
        // A circle is sized once for a run of pixels that have it as the same
        // candidate: a group of lanes mostly lies on one candidate circle or crosses
        // into the next, so every lane takes the first lane's size or the last one's,
        // and the first lane's is mostly the previous group's last. (On two lanes the
        // test costs more than the lane-by-lane copy it saves.)
        using V = Lanes<n>;
        for (int k = 0; k < 4; ++k) {
            Circle_Size& last_size = circles[k];
            for (int i = begin; i < end; i += n) {
                if constexpr (n > 2) {
                    const V cx = load_lanes<V>(chunk.cx[k] + i);
                    const V cy = load_lanes<V>(chunk.cy[k] + i);
                    const Lane_Mask<n> first = (cx == splat<V>(cx[0])) & (cy == splat<V>(cy[0]));
                    const Lane_Mask<n> last = (cx == splat<V>(cx[n - 1])) & (cy == splat<V>(cy[n - 1]));
                    if (all_lanes(first | last)) {
                        if (!(last_size.cx == cx[0] && last_size.cy == cy[0]))
                            last_size = size_of_circle<shortcuts>(setup, cx[0], cy[0]);
                        const Circle_Size a = last_size;
                        if (!(last_size.cx == cx[n - 1] && last_size.cy == cy[n - 1]))
                            last_size = size_of_circle<shortcuts>(setup, cx[n - 1], cy[n - 1]);
                        store_lanes(chunk.outer[k] + i,
                                    select(first, splat<V>(a.radii.outer), splat<V>(last_size.radii.outer)));
                        store_lanes(chunk.inner[k] + i,
                                    select(first, splat<V>(a.radii.inner), splat<V>(last_size.radii.inner)));
                        if constexpr (shortcuts)
                            store_lanes(chunk.inverse_divisor[k] + i, select(first, splat<V>(a.inverse_divisor),
                                                                             splat<V>(last_size.inverse_divisor)));
                        continue;
                    }
                }
                for (int lane = i; lane < i + n; ++lane) {
                    if (!(last_size.cx == chunk.cx[k][lane] && last_size.cy == chunk.cy[k][lane]))
                        last_size = size_of_circle<shortcuts>(setup, chunk.cx[k][lane], chunk.cy[k][lane]);
                    chunk.outer[k][lane] = last_size.radii.outer;
                    chunk.inner[k][lane] = last_size.radii.inner;
                    if constexpr (shortcuts) chunk.inverse_divisor[k][lane] = last_size.inverse_divisor;
                }
            }
        }
    }
}

// One group of lanes' candidates: their squared distances from the pixel and their
// circles.
template <int n>
struct Candidates {
    Lanes<n> squared[4];
    Radii_Of<Lanes<n>> radii[4];
    Lanes<n> inverse_divisor[4];  // per circle, with the shortcuts only
};

// The choice the rows make for a group of lanes: the candidate (-1 for none), its
// squared distance and its circle.
template <int n>
struct Choice {
    Lanes<n> chosen;
    Lanes<n> squared;
    Radii_Of<Lanes<n>> radii;
};

// The nearest candidate by its border distance (d^2 - r^2) / (r - ri)^2, each taken
// with its division: ties keep the earlier candidate, not-a-number never wins, and
// a distance of 999999999999 or more is never accepted.
template <int n>
MORVANE_LANES void choose_by_division(Choice<n>& choice, const Candidates<n>& candidates) {
    using V = Lanes<n>;
    V best = splat<V>(999999999999.0);
    for (int k = 0; k < 4; ++k) {
        const V distance = Border_Distance<V>(candidates.radii[k]).of(candidates.squared[k]);
        const Lane_Mask<n> take = distance < best;
        best = select(take, distance, best);
        choice.squared = select(take, candidates.squared[k], choice.squared);
        choice.chosen = select(take, splat<V>(static_cast<double>(k)), choice.chosen);
        choice.radii.outer = select(take, candidates.radii[k].outer, choice.radii.outer);
        choice.radii.inner = select(take, candidates.radii[k].inner, choice.radii.inner);
    }
}

// The choice without the four divisions for candidates of one circle size, where it
// is certain; false where a lane needs them. The distances are then the numerators
// d^2 - r^2 over one positive divisor D, and a rounded division keeps their order
// but may make two quotients equal. So the earliest smallest numerator m wins: a
// later candidate's quotient is no smaller than m / D, and where it is equal the
// earlier one wins; each earlier candidate's numerator lies above m, and where it
// lies above by more than 2^-47 |m| + 2^-500 its quotient stays above m / D after
// rounding. The smallest numerator before the winner is the one the winner took
// over from. Also m / D has to lie clearly below or above the acceptance limit.
// With D and m within ranges where no quotient leaves the normal numbers, those
// bounds hold. A candidate whose numerator is not a number never wins, with the
// division or without.
template <int n>
MORVANE_LANES bool choose_nearest_without_division(Choice<n>& choice, const Candidates<n>& candidates) {
    using V = Lanes<n>;
    const V zero = splat<V>(0.0);
    const Border_Distance<V> distance(candidates.radii[0]);
    V keys[4];
    for (int k = 0; k < 4; ++k) keys[k] = candidates.squared[k] - distance.outer_squared;
    V first = keys[0];
    V before = splat<V>(__builtin_inf());  // the smallest numerator before the winner
    V chosen = zero;
    V squared = candidates.squared[0];
    for (int k = 1; k < 4; ++k) {
        const Lane_Mask<n> take = keys[k] < first;
        before = select(take, first, before);
        first = select(take, keys[k], first);
        chosen = select(take, splat<V>(static_cast<double>(k)), chosen);
        squared = select(take, candidates.squared[k], squared);
    }
    const Lane_Mask<n> apart = before > first + (magnitude(first) * splat<V>(0x1p-47) + splat<V>(0x1p-500));
    const V divisor = distance.divisor;
    const Lane_Mask<n> in_range = (divisor >= splat<V>(0x1p-400)) & (divisor <= splat<V>(0x1p400)) &
                                  ((first == zero) | (magnitude(first) >= splat<V>(0x1p-500)));
    const Lane_Mask<n> accepted = first < splat<V>(999999999999.0 * (1.0 - 0x1p-48)) * divisor;
    const Lane_Mask<n> rejected = first > splat<V>(999999999999.0 * (1.0 + 0x1p-48)) * divisor;
    if (!all_lanes(in_range & ((accepted & apart) | rejected))) return false;
    // No candidate where even the nearest lies beyond the limit.
    choice.chosen = select(rejected, choice.chosen, chosen);
    choice.squared = select(rejected, choice.squared, squared);
    return true;
}

// The choice without the four divisions for candidates sized each by its own
// circle, where it is certain; false where a lane needs them. `choice` comes in as
// the empty choice. The quotients are approximated as the numerator times the
// circle's reciprocal divisor, within 2^-51 relatively: where the smallest
// approximation is apart from the next by a relative 2^-48, the rounded quotients
// keep that order, and where it clearly lies below or above the acceptance limit,
// so do they. Equal approximations decide nothing. The reciprocals and the keys are
// kept within ranges where no rounding leaves the normal numbers, so the relative
// bounds hold.
template <int n>
MORVANE_LANES bool choose_sized_without_division(Choice<n>& choice, const Candidates<n>& candidates) {
    using V = Lanes<n>;
    const V zero = splat<V>(0.0);
    const V low_range = splat<V>(0x1p-400);
    const V high_range = splat<V>(0x1p400);
    const V apart = splat<V>(1.0 - 0x1p-48);
    const Choice<n> empty = choice;

    V keys[4];
    Lane_Mask<n> in_range = zero == zero;
    for (int k = 0; k < 4; ++k) {
        const V inverse = candidates.inverse_divisor[k];
        keys[k] = (candidates.squared[k] - candidates.radii[k].outer * candidates.radii[k].outer) * inverse;
        in_range = in_range & (inverse >= low_range) & (inverse <= high_range);
    }

    const V infinity = splat<V>(__builtin_inf());
    V first = infinity, second = infinity;
    for (int k = 0; k < 4; ++k) {
        const Lane_Mask<n> take = keys[k] < first;
        const Lane_Mask<n> next = keys[k] < second;
        second = select(take, first, select(next, keys[k], second));
        first = select(take, keys[k], first);
        choice.squared = select(take, candidates.squared[k], choice.squared);
        choice.chosen = select(take, splat<V>(static_cast<double>(k)), choice.chosen);
        choice.radii.outer = select(take, candidates.radii[k].outer, choice.radii.outer);
        choice.radii.inner = select(take, candidates.radii[k].inner, choice.radii.inner);
    }

    const Lane_Mask<n> negative = first < zero;
    const Lane_Mask<n> separated = (negative & (first * apart < second)) | ((first >= zero) & (first < second * apart));
    in_range = in_range & (magnitude(first) >= splat<V>(0x1p-900));
    const Lane_Mask<n> accepted = first < splat<V>(999999999999.0 * (1.0 - 0x1p-48));
    const Lane_Mask<n> rejected = first > splat<V>(999999999999.0 * (1.0 + 0x1p-48));
    if (!all_lanes(in_range & ((accepted & separated) | rejected))) return false;
    // No candidate where even the nearest lies beyond the limit.
    choice.chosen = select(rejected, empty.chosen, choice.chosen);
    choice.squared = select(rejected, empty.squared, choice.squared);
    choice.radii.outer = select(rejected, empty.radii.outer, choice.radii.outer);
    choice.radii.inner = select(rejected, empty.radii.inner, choice.radii.inner);
    return true;
}

// The candidates of lanes that take their circles from runs.
template <bool crossing, Mask_Mode mode, int n>
MORVANE_LANES void candidates_from_runs(Candidates<n>& candidates, const Run_Circles& start, const Run_Circles& end,
                                        Lane_Mask<n> at_end, Lanes<n> px) {
    for (int k = 0; k < 4; ++k) {
        const Lanes<n> dx = run_lanes<crossing>(at_end, start.cx[k], end.cx[k]) - px;
        candidates.squared[k] = dx * dx + run_lanes<crossing>(at_end, start.dy_squared[k], end.dy_squared[k]);
        if constexpr (mode == Mask_Mode::per_circle) {
            candidates.radii[k] =
                Radii_Of<Lanes<n>>{run_lanes<crossing>(at_end, start.size[k].radii.outer, end.size[k].radii.outer),
                                   run_lanes<crossing>(at_end, start.size[k].radii.inner, end.size[k].radii.inner)};
            candidates.inverse_divisor[k] =
                run_lanes<crossing>(at_end, start.size[k].inverse_divisor, end.size[k].inverse_divisor);
        }
    }
}

// Groups of pixels take a colour whole (take_whole_color) in the rows with the
// shortcuts and a mask per circle, where skipping a group's choice pays for the
// test; without a mask, the cheaper choice does not repay it (docs/kernel.md,
// "Tried and left out"), and a mask per pixel sizes each pixel's circles apart.
template <bool shortcuts, Mask_Mode mode>
constexpr bool takes_whole_colors = shortcuts&& mode == Mask_Mode::per_circle;

// Whether the input pixels x .. x + n - 1 of the row are finite in every component.
template <int n, class Layer>
MORVANE_LANES bool own_pixels_finite(const Row_Setup<Layer>& setup, long x) {
    if (x + n <= setup.in_row_width) {
        Lanes<n> own[4];
        load_own_pixels<n, typename Layer::Core>(setup.in_row, x, !setup.in_premultiplied, own);
        return all_finite(own[0]) && all_finite(own[1]) && all_finite(own[2]) && all_finite(own[3]);
    }
    for (long lane = x; lane < x + n; ++lane) {
        const Rgba own = setup.own_pixel(lane);
        for (double component : own.c)
            if (!std::isfinite(component)) return false;
    }
    return true;
}

// Marks the group of lanes at i, pixels x .. x + n - 1 at positions px in one run
// (its block's second where end_run is set), where its pixels take one colour
// whole, and says whether they do. The mix then gives that colour itself wherever
// the other colours' products with 0 are zeros: always for integer pixels and
// finite selected colours, and for float pixels where the other colours read from
// the input are finite too.
template <int n, class Layer, Mask_Mode mode>
MORVANE_LANES bool take_whole_color(Chunk<Layer, mode>& chunk, const Row_Setup<Layer>& setup,
                                    const Color_Sources& sources, const Run_Circles& run, bool end_run, Lanes<n> px,
                                    long x, int i) {
    const Whole_Color whole = whole_color(run, run.whole_circles, px[0], px[n - 1]);
    if (whole.source < 0) return false;
    if constexpr (std::is_same_v<typename Layer::Core::Component, float>) {
        for (int s = 0; s < 3; ++s) {
            if (s == whole.source) continue;
            if (sources.from_centre[s] && !run.centre_colors_finite) return false;
            if (sources.from_own[s] && !own_pixels_finite<n>(setup, x)) return false;
        }
    }
    chunk.whole_source[i] = static_cast<signed char>(whole.source);
    chunk.whole_circle[i] = static_cast<signed char>(whole.circle);
    chunk.whole_in_end_run[i] = end_run;
    return true;
}

// The nearest circle in the normalised sense and the coverage weights. Ties keep
// the earlier candidate and not-a-number never wins; with no candidate accepted the
// pixel takes the circle at (0, 0) with mask value 0.
template <int n, bool shortcuts, class Layer, Mask_Mode mode>
MORVANE_LANES void chunk_choice(Chunk<Layer, mode>& chunk, const Row_Setup<Layer>& setup, const Row_Grid& grid,
                                const Color_Sources& sources, double first_x,
                                const Block_Runs (&block_runs)[blocks_per_chunk], int lanes_end) {
    using V = Lanes<n>;
    const V fallback_outer = splat<V>(setup.empty_choice_radii.outer);
    const V fallback_inner = splat<V>(setup.empty_choice_radii.inner);
    const V py = splat<V>(grid.py);
    const V zero = splat<V>(0.0);
    for (int i = 0; i < lanes_end; i += n) {
        const Block_Runs& runs = block_runs[i / block_size];
        Candidates<n> candidates;
        V px;
        if constexpr (takes_whole_colors<shortcuts, mode>) chunk.whole_source[i] = -1;
        if (runs.start != nullptr) {
            // The lanes take their circles from the block's runs: their centres, sizes
            // and the row's parts of the squared distances.
            px = pixel_positions(setup, grid, splat<V>(first_x + static_cast<double>(i)) + lane_indices<V>());
            // In a block that crosses, a group of lanes mostly lies in one of its runs
            // whole: it takes that run's circles like a block in one cell.
            const Run_Circles* group_run = runs.start;
            bool end_run = false;
            if (runs.end != nullptr) {
                const Lane_Mask<n> at_end = load_mask<n>(chunk.at_end_run + i);
                const unsigned ends = lane_bits(at_end);
                end_run = ends == (1u << n) - 1;
                group_run = ends == 0 ? runs.start : end_run ? runs.end : nullptr;
                if (group_run == nullptr)
                    candidates_from_runs<true, mode>(candidates, *runs.start, *runs.end, at_end, px);
            }
            if (group_run != nullptr) {
                if constexpr (takes_whole_colors<shortcuts, mode>) {
                    if (sources.whole && take_whole_color(chunk, setup, sources, *group_run, end_run, px,
                                                          static_cast<long>(first_x) + i, i))
                        continue;
                }
                candidates_from_runs<false, mode>(candidates, *group_run, *group_run, Lane_Mask<n>{}, px);
            }
        } else {
            px = load_lanes<V>(chunk.px + i);
            for (int k = 0; k < 4; ++k) {
                if constexpr (mode == Mask_Mode::per_circle) {
                    candidates.radii[k] =
                        Radii_Of<V>{load_lanes<V>(chunk.outer[k] + i), load_lanes<V>(chunk.inner[k] + i)};
                    if constexpr (shortcuts)
                        candidates.inverse_divisor[k] = load_lanes<V>(chunk.inverse_divisor[k] + i);
                }
                candidates.squared[k] =
                    squared_distance(px, py, load_lanes<V>(chunk.cx[k] + i), load_lanes<V>(chunk.cy[k] + i));
            }
        }
        if constexpr (mode != Mask_Mode::per_circle) {
            const Radii_Of<V> pixel_radii = mode == Mask_Mode::none ? Radii_Of<V>{fallback_outer, fallback_inner}
                                                                    : Radii_Of<V>{load_lanes<V>(chunk.outer[0] + i),
                                                                                  load_lanes<V>(chunk.inner[0] + i)};
            for (int k = 0; k < 4; ++k) candidates.radii[k] = pixel_radii;
        }
        // Without an accepted candidate: the circle at (0, 0), sized for mask value 0.
        const Choice<n> empty{splat<V>(-1.0), squared_distance(px, py, zero, zero),
                              Radii_Of<V>{fallback_outer, fallback_inner}};
        Choice<n> choice = empty;
        bool chosen = false;
        if constexpr (shortcuts) {
            if constexpr (mode == Mask_Mode::per_circle) chosen = choose_sized_without_division(choice, candidates);
            else chosen = choose_nearest_without_division(choice, candidates);
            if (!chosen) choice = empty;
        }
        if (!chosen) choose_by_division(choice, candidates);
        if constexpr (mode != Mask_Mode::per_circle) {
            // Every candidate has the pixel's own size; the empty choice has mask value 0.
            const Lane_Mask<n> accepted = choice.chosen >= zero;
            choice.radii.outer = select(accepted, candidates.radii[0].outer, fallback_outer);
            choice.radii.inner = select(accepted, candidates.radii[0].inner, fallback_inner);
        }
        store_lanes(chunk.chosen + i, choice.chosen);
        V inside, border, outside;
        coverage(inside, border, outside, choice.radii, square_root(choice.squared));
        store_lanes(chunk.inside + i, inside);
        store_lanes(chunk.border + i, border);
        store_lanes(chunk.outside + i, outside);
    }
}

// The centre colours of lanes that take their circles from runs: each lane's
// chosen circle's, or the pixel at (0, 0) where none was accepted.
template <bool crossing, int n, class Layer, Mask_Mode mode>
MORVANE_LANES void centre_colors_from_runs(Chunk_Colors& colors, const Chunk<Layer, mode>& chunk,
                                           const Run_Circles& start, const Run_Circles& end, const Rgba& origin_centre,
                                           int i) {
    using V = Lanes<n>;
    const V chosen = load_lanes<V>(chunk.chosen + i);
    const Lane_Mask<n> none = chosen < splat<V>(0.0);
    const Pick_Index<n> index = pick_index(chosen);
    for (int c = 0; c < 4; ++c) {
        V color = pick(start.centre_color[c], index);
        if constexpr (crossing)
            color = select(load_mask<n>(chunk.at_end_run + i), pick(end.centre_color[c], index), color);
        store_lanes(colors.centre[c] + i, select(none, splat<V>(origin_centre.c[c]), color));
    }
}

// Reads the input pixels a chunk needs, premultiplied when the input is straight.
template <int n, bool shortcuts, class Layer, Mask_Mode mode>
MORVANE_LANES void chunk_gather(Chunk_Colors& colors, const Chunk<Layer, mode>& chunk, const Row_Setup<Layer>& setup,
                                const Block_Runs (&block_runs)[blocks_per_chunk], long first_x, int lanes_end,
                                bool needs_own, bool needs_centre) {
    using Core = typename Layer::Core;
    if (needs_own) {
        // Whole groups of lanes inside the input row at once, the rest pixel by pixel.
        // (Groups that take a colour whole read theirs too: leaving them out costs more
        // than the reads, docs/kernel.md, "Tried and left out".)
        int i = 0;
        for (; shortcuts && i < lanes_end && first_x + i + n <= setup.in_row_width; i += n) {
            Lanes<n> own[4];
            load_own_pixels<n, Core>(setup.in_row, first_x + i, !setup.in_premultiplied, own);
            for (int c = 0; c < 4; ++c) store_lanes(colors.own[c] + i, own[c]);
        }
        for (; i < lanes_end; ++i) {
            const Rgba own = setup.own_pixel(first_x + i);
            for (int c = 0; c < 4; ++c) colors.own[c][i] = own.c[c];
        }
    }
    if (needs_centre) {
        // Neighbouring pixels mostly take the same circle: the same centre reads the
        // same pixel.
        double last_x = 0.0, last_y = 0.0;
        bool read = false;
        Rgba centre{};
        const auto centre_of = [&](double cx, double cy) {
            if (!read || cx != last_x || cy != last_y) {
                centre = setup.pixel_under_centre(cx, cy);
                last_x = cx;
                last_y = cy;
                read = true;
            }
        };
        // Without an accepted candidate the circle is the one at (0, 0).
        const Rgba origin_centre = setup.pixel_under_centre(0.0, 0.0);
        for (int i = 0; i < lanes_end; i += n) {
            // The mix takes a whole colour from the run.
            if constexpr (takes_whole_colors<shortcuts, mode>)
                if (chunk.whole_source[i] >= 0) continue;
            const Block_Runs& runs = block_runs[i / block_size];
            if (runs.start != nullptr) {
                if (runs.end != nullptr)
                    centre_colors_from_runs<true, n>(colors, chunk, *runs.start, *runs.end, origin_centre, i);
                else centre_colors_from_runs<false, n>(colors, chunk, *runs.start, *runs.start, origin_centre, i);
                continue;
            }
            bool two_circles = false;
            if constexpr (shortcuts) {
                // The chosen centre of each lane; without an accepted candidate the
                // circle is the one at (0, 0).
                using V = Lanes<n>;
                const V chosen = load_lanes<V>(chunk.chosen + i);
                V cx = splat<V>(0.0), cy = splat<V>(0.0);
                for (int k = 0; k < 4; ++k) {
                    const Lane_Mask<n> this_one = chosen == splat<V>(static_cast<double>(k));
                    cx = select(this_one, load_lanes<V>(chunk.cx[k] + i), cx);
                    cy = select(this_one, load_lanes<V>(chunk.cy[k] + i), cy);
                }
                // A group of lanes mostly lies on one circle or crosses into the next:
                // every lane takes the first lane's circle or the last one's.
                const Lane_Mask<n> first = (cx == splat<V>(cx[0])) & (cy == splat<V>(cy[0]));
                const Lane_Mask<n> last = (cx == splat<V>(cx[n - 1])) & (cy == splat<V>(cy[n - 1]));
                two_circles = all_lanes(first | last);
                if (two_circles) {
                    centre_of(cx[0], cy[0]);
                    const Rgba first_centre = centre;
                    centre_of(cx[n - 1], cy[n - 1]);
                    for (int c = 0; c < 4; ++c)
                        store_lanes(colors.centre[c] + i,
                                    select(first, splat<V>(first_centre.c[c]), splat<V>(centre.c[c])));
                }
            }
            if (two_circles) continue;
            for (int lane = i; lane < i + n; ++lane) {
                const int k = static_cast<int>(chunk.chosen[lane]);
                centre_of(k < 0 ? 0.0 : chunk.cx[k][lane], k < 0 ? 0.0 : chunk.cy[k][lane]);
                for (int c = 0; c < 4; ++c) colors.centre[c][lane] = centre.c[c];
            }
        }
    }
}

// One output row. The mask mode is a template argument so that each row carries
// only the mask reads it needs; `taken` says whether it takes the exact shortcuts.
template <int n, Shortcuts taken, class Layer, Mask_Mode mode>
MORVANE_LANES void compute_row_lanes(
    const typename Kernel_Morvane<Layer, Implementation_Cpu>::Parameters_In& parameters, const Row_Setup<Layer>& setup,
    long y) {
    using Core = typename Layer::Core;
    using Component = typename Core::Component;
    using Layout = typename Core::Layout;
    using Arithmetic = Component_Arithmetic<Core>;
    constexpr double max = Arithmetic::max;
    using V = Lanes<n>;
    constexpr bool shortcuts = taken == Shortcuts::all;

    const long width = static_cast<long>(parameters.image_out.description.width);
    using Kernel = Kernel_Morvane<Layer, Implementation_Cpu>;
    const bool border_own = parameters.use_for_border == Kernel::input_image;
    const bool border_centre = parameters.use_for_border != Kernel::selected_color && !border_own;
    const bool inside_own = parameters.use_for_inside == Kernel::input_image;
    const bool inside_centre = parameters.use_for_inside != Kernel::selected_color && !inside_own;
    const bool outside_own = parameters.use_for_outside != Kernel::selected_color;
    const bool needs_centre = border_centre || inside_centre;
    const bool blend = parameters.blend_with_original;
    const bool needs_own = border_own || inside_own || outside_own || blend;
    const bool straight_out = !setup.out_premultiplied;
    // Without a mask layer every mask value is 0 (1 when inverted).
    const double constant_mask = parameters.invert_mask ? 1.0 : 0.0;

    const Row_Grid grid(setup, width, y);
    Chunk<Layer, mode> chunk;
    // Each candidate's last circle, carried from chunk to chunk; a centre that is
    // not a number matches none and is sized anew.
    Circle_Size circles[4];
    for (Circle_Size& size : circles) size = Circle_Size{__builtin_nan(""), __builtin_nan(""), Radii{}, 0.0};
    // The runs in a ring, the newest carried from chunk to chunk, and the key of the
    // next block's first pixel. A chunk starts at most two runs per block and its
    // blocks refer to those and the one carried, so the ring never reuses a slot
    // that a block of the chunk still refers to.
    const bool takes_runs = shortcuts && grid.cells_follow_row;
    constexpr int run_ring = 32;
    static_assert(run_ring > 2 * blocks_per_chunk + 1, "the ring holds a chunk's runs and the one carried");
    Run_Circles run_slots[run_ring];
    int newest_run = 0;
    run_slots[0].valid = false;
    Cell_Key block_start{};
    if (takes_runs) {
        Cell_Key firsts[blocks_per_chunk];
        block_keys<n>(firsts, setup, grid, -static_cast<double>(block_size));
        block_start = firsts[0];
    }
    Chunk_Colors colors;
    // Where each of the border, inside and outside colours is read, per component: a
    // selected colour is the same in every lane, read with step 0.
    const Rgba* fields[3] = {&setup.border_color, &setup.inside_color, &setup.outside_color};
    Color_Sources color_sources{
        {border_centre, inside_centre, false}, {border_own, inside_own, outside_own}, takes_runs};
    alignas(64) double field_lanes[3][4][n];
    const double* sources[3][4];
    int steps[3];
    for (int s = 0; s < 3; ++s) {
        const bool from_centre = color_sources.from_centre[s];
        const bool from_own = color_sources.from_own[s];
        steps[s] = from_centre || from_own ? 1 : 0;
        for (int c = 0; c < 4; ++c) {
            for (int lane = 0; lane < n; ++lane) field_lanes[s][c][lane] = fields[s]->c[c];
            sources[s][c] = from_centre ? colors.centre[c] : from_own ? colors.own[c] : field_lanes[s][c];
            color_sources.whole = color_sources.whole && std::isfinite(fields[s]->c[c]);
        }
    }

    // The un-premultiplying factor of the last alpha divided: equal alphas give equal
    // factors, and opaque areas repeat one alpha along whole rows.
    double last_alpha = __builtin_nan("");
    double last_factor = 0.0;

    Component* out = setup.out_row;
    for (long first = 0; first < width; first += chunk_size) {
        const int count = static_cast<int>(width - first < chunk_size ? width - first : chunk_size);
        // The stages run over whole groups of lanes; the lanes past the row's end
        // compute pixels that are never written.
        const int lanes_end = (count + n - 1) / n * n;
        // A block whose first pixel has the key of the pixel after it lies in one cell
        // whole, since the cell counts and the signs never go back along a row: it
        // takes the circles of that cell's run. The other blocks compute theirs pixel
        // by pixel.
        Block_Runs block_runs[blocks_per_chunk] = {};
        // Only rows with the shortcuts take runs (a run's circles are computed in four
        // lanes, which the baseline instruction set does not have).
        if constexpr (shortcuts) {
            if (takes_runs) {
                const auto run_of = [&](const Cell_Key& key) -> const Run_Circles* {
                    const Run_Circles& newest = run_slots[newest_run];
                    if (newest.valid && newest.key == key) return &newest;
                    const int next = (newest_run + 1) % run_ring;
                    start_run<shortcuts, mode>(run_slots[next], newest, key, setup, grid.py, needs_centre);
                    newest_run = next;
                    return &run_slots[next];
                };
                Cell_Key ends[blocks_per_chunk];
                block_keys<n>(ends, setup, grid, static_cast<double>(first));
                for (int b = 0; b * block_size < lanes_end; ++b) {
                    const int begin = b * block_size;
                    const int end = begin + block_size < lanes_end ? begin + block_size : lanes_end;
                    if (block_start == ends[b]) {
                        block_runs[b].start = run_of(block_start);
                    } else if (mark_run_lanes<n>(chunk, setup, grid, static_cast<double>(first), begin, end,
                                                 block_start, ends[b])) {
                        block_runs[b].start = run_of(block_start);
                        block_runs[b].end = run_of(ends[b]);
                    }
                    block_start = ends[b];
                }
            }
        }
        // The pixels without a run compute their own circles: a whole chunk at once
        // where the row takes no runs.
        const auto own_circles = [&](int begin, int end) {
            chunk_candidates<n, shortcuts>(chunk, setup, grid, static_cast<double>(first), begin, end);
            if constexpr (mode == Mask_Mode::per_circle)
                chunk_radii<n, shortcuts>(chunk, circles, setup, first, begin, end, y);
        };
        if (!takes_runs) own_circles(0, lanes_end);
        for (int b = 0; takes_runs && b * block_size < lanes_end; ++b) {
            const int begin = b * block_size;
            if (block_runs[b].start == nullptr)
                own_circles(begin, begin + block_size < lanes_end ? begin + block_size : lanes_end);
        }
        if constexpr (mode == Mask_Mode::per_pixel)
            chunk_radii<n, shortcuts>(chunk, circles, setup, first, 0, lanes_end, y);
        chunk_choice<n, shortcuts>(chunk, setup, grid, color_sources, static_cast<double>(first), block_runs,
                                   lanes_end);
        chunk_gather<n, shortcuts>(colors, chunk, setup, block_runs, first, lanes_end, needs_own, needs_centre);
        if (blend) {
            if constexpr (mode == Mask_Mode::per_circle && shortcuts) {
                mask_values<n>(colors.blend, setup.mask, first, 0, lanes_end, y);
            } else {
                for (int i = 0; i < lanes_end; ++i) {
                    if constexpr (mode == Mask_Mode::per_pixel) colors.blend[i] = chunk.mask[i];
                    else if constexpr (mode == Mask_Mode::per_circle) colors.blend[i] = setup.mask.value(first + i, y);
                    else colors.blend[i] = constant_mask;
                }
            }
        }

        for (int i = 0; i < lanes_end; i += n) {
            V result[4];
            const int whole = takes_whole_colors<shortcuts, mode> ? chunk.whole_source[i] : -1;
            if (whole >= 0) {
                // One weight 1 and two products with 0 that are zeros: the colour itself,
                // with the sum's + 0 for floats.
                const Block_Runs& runs = block_runs[i / block_size];
                const Run_Circles* run = chunk.whole_in_end_run[i] ? runs.end : runs.start;
                for (int c = 0; c < 4; ++c) {
                    result[c] = color_sources.from_centre[whole] ? splat<V>(run->centre_color[c][chunk.whole_circle[i]])
                                                                 : load_lanes<V>(sources[whole][c] + i * steps[whole]);
                    if constexpr (std::is_same_v<Component, float>) result[c] = result[c] + splat<V>(0.0);
                }
            } else {
                const V weights[3] = {load_lanes<V>(chunk.border + i), load_lanes<V>(chunk.inside + i),
                                      load_lanes<V>(chunk.outside + i)};
                for (int c = 0; c < 4; ++c) {
                    V source[3];
                    for (int s = 0; s < 3; ++s) source[s] = load_lanes<V>(sources[s][c] + i * steps[s]);
                    // The sum's last term, + 0, only turns a -0 into +0, which the integer
                    // components do not tell apart.
                    if constexpr (std::is_same_v<Component, float> || !shortcuts)
                        result[c] = weights[0] * source[0] +
                                    (weights[1] * source[1] + (weights[2] * source[2] + splat<V>(0.0)));
                    else result[c] = weights[0] * source[0] + (weights[1] * source[1] + weights[2] * source[2]);
                }
            }

            if (blend) {
                const V b = load_lanes<V>(colors.blend + i);
                for (int c = 0; c < 4; ++c) {
                    const V original = load_lanes<V>(colors.own[c] + i);
                    result[c] = (result[c] - original) * b + original;
                }
            }

            if (straight_out) {
                // Un-premultiply by the alpha rounded to single precision, above 0.001.
                const V alpha = round_to_float(result[3]);
                const Lane_Mask<n> visible = alpha > splat<V>(static_cast<double>(0.001f));
                V factor;
                if (shortcuts && all_lanes(alpha == splat<V>(last_alpha))) {
                    factor = splat<V>(last_factor);
                } else {
                    factor = splat<V>(max) / alpha;
                    last_alpha = alpha[n - 1];
                    last_factor = factor[n - 1];
                }
                for (int c = 0; c < 3; ++c) result[c] = select(visible, result[c] * factor, result[c]);
            }

            // A lane past the row's end is not written.
            const int valid = count - i;
            Component* pixel = out + 4 * i;
            Pixel_Output<Core>::template output<Layout>(result, pixel, valid < n ? valid : n);
        }
        out += 4 * count;
    }
}
