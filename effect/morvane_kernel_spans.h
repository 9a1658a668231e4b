// The dot kernel's row computation span by span, for rows whose grid cells come in
// runs along the row. The row is walked run by run; within a run, whose pixels
// share their four candidate circles, each pixel's colour is told from those
// circles where it takes one of the three colours whole, and spans of one whole
// colour are written at once. Only the other pixels, those on a rim's anti-aliased
// band, are gathered, run after run, into chunks that the stages of
// morvane_kernel_rows.h compute lane by lane; so they are computed as every pixel of
// a row without runs is.
//
// Compiled once per instruction set: morvane_kernel.cpp includes it inside the
// namespace of each, after morvane_kernel_rows.h, with the row setup of
// morvane_kernel.cpp in scope; so it has no include guard.

// Finds where runs end. A run's end is foretold from the steps of the grid
// coordinates along the row, then found by the keys themselves, which never go back
// along a row: a window of n keys from the guess, then steps that double until a key
// differs, then halving.
template <int n, class Layer>
struct Run_Finder {
    Run_Finder(const Row_Setup<Layer>& setup, const Row_Grid& grid, long width)
        : setup(setup), grid(grid), width(width), pixels_per_u(setup.scale_x / setup.cosine),
          pixels_per_v(setup.scale_x / setup.sine) {}

    Cell_Key key_at(long x) const {
        Cell_Key keys[n];
        cell_keys<n>(keys, setup, grid, splat<Lanes<n>>(static_cast<double>(x)));
        return keys[0];
    }

    // The first pixel after `begin` whose key is not `key`, or the row's width; its
    // key in `next` where it lies in the row.
    long end(long begin, const Cell_Key& key, Cell_Key& next) const {
        long same = begin;   // the last pixel known to have the key
        long other = width;  // the first pixel known not to
        long probe = foretold_end(begin) - 1;
        long step = n;
        bool found = false;
        for (;;) {
            probe = probe <= same ? same + 1 : probe >= other ? other - 1 : probe;
            // The window lies after `begin`: its pixels with the key come first.
            Cell_Key other_key;
            const int leading = leading_with_key(probe, key, other_key);
            if (leading >= other - probe) {
                // Every pixel up to `other` has the key (the row's width has none).
                same = other - 1;
            } else if (leading == n) {
                same = probe + n - 1;
            } else {
                if (leading > 0) same = probe + leading - 1;
                other = probe + leading;
                next = other_key;
                found = true;
            }
            if (other == same + 1) return other;
            if (found) {
                probe = same + (other - same) / 2;
            } else {
                probe = same + step;
                step *= 2;
            }
        }
    }

    // How many of the pixels first .. first + n - 1 have the key before one has
    // another, whose key comes out in `other`.
    MORVANE_LANES int leading_with_key(long first, const Cell_Key& key, Cell_Key& other) const {
        using V = Lanes<n>;
        const V cell = splat<V>(setup.cell);
        const V zero = splat<V>(0.0);
        V px, u, v;
        grid_coordinates(setup, grid, splat<V>(static_cast<double>(first)) + lane_indices<V>(), px, u, v);
        const V u_cells = cell_count(grid, u / cell);
        const V v_cells = cell_count(grid, v / cell);
        const Lane_Mask<n> same = (u_cells == splat<V>(key.u_cells)) & (v_cells == splat<V>(key.v_cells)) &
                                  where_is(u > zero, key.u_positive) & where_is(v > zero, key.v_positive);
        const unsigned others = ~lane_bits(same) & ((1u << n) - 1u);
        if (others == 0) return n;
        const int lane = __builtin_ctz(others);
        other = Cell_Key{u_cells[lane], v_cells[lane], u[lane] > 0.0, v[lane] > 0.0};
        return lane;
    }

    // Where u or v, stepping along the row, next reaches a grid line, within
    // begin + 1 .. width: a guess, which need not be exact.
    long foretold_end(long begin) const {
        const double px = static_cast<double>(begin) / setup.scale_x;
        const double dx = px - setup.grid_x;
        const double u = dx * setup.cosine + grid.dy_sine;
        const double v = dx * setup.sine - grid.dy_cosine;
        const double to_u = pixels_to_line(u, pixels_per_u);
        const double to_v = pixels_to_line(v, pixels_per_v);
        const double ahead = to_v < to_u ? to_v : to_u;
        if (!(ahead < static_cast<double>(width - begin))) return width;
        return ahead < 1.0 ? begin + 1 : begin + static_cast<long>(std::ceil(ahead));
    }

    double pixels_to_line(double coordinate, double pixels_per_unit) const {
        const double cells = coordinate * grid.inverse_cell;
        if (pixels_per_unit > 0.0) return ((std::floor(cells) + 1.0) * setup.cell - coordinate) * pixels_per_unit;
        if (pixels_per_unit < 0.0) return ((std::ceil(cells) - 1.0) * setup.cell - coordinate) * pixels_per_unit;
        return __builtin_inf();
    }

    const Row_Setup<Layer>& setup;
    const Row_Grid& grid;
    long width;
    double pixels_per_u;
    double pixels_per_v;
};

// Per lane, the colour the pixel at position px takes whole from its run's circles
// (0 border, 1 inside, 2 outside, -1 none), and for the border and the inside colour
// the circle. It is whole_color's test for a group of one pixel, whose bounds are
// its own squared distances, computed as its candidates' are:
// - one circle with s < r^2 (and a finite divisor) and every other with s >= r^2 is
//   the one the pixel chooses;
// - on it, r - d >= 1 with ri - d >= 1 gives the inside colour, with ri <= d the
//   border colour;
// - every circle with s from beyond_from (so d reaches the larger of r and ri) and
//   one surely accepted give the outside colour.
// With `one_size`, every circle has the first one's size.
template <int n, bool one_size>
MORVANE_LANES void whole_colors_of_pixels(Lanes<n>& source, Lanes<n>& circle, const Run_Circles& run,
                                          const Whole_Color_Circles& circles, Lanes<n> px) {
    using V = Lanes<n>;
    const auto size_of = [](int k) { return one_size ? 0 : k; };
    const V zero = splat<V>(0.0);
    V squared[4];
    Lane_Mask<n> negative[4], clear[4];
    Lane_Mask<n> beyond = zero == zero;
    Lane_Mask<n> accepted = zero < zero;
    for (int k = 0; k < 4; ++k) {
        const V dx = splat<V>(run.cx[k]) - px;
        squared[k] = dx * dx + splat<V>(run.dy_squared[k]);
        negative[k] = squared[k] < splat<V>(circles.inside_limit[size_of(k)]);
        clear[k] = squared[k] >= splat<V>(circles.outer_squared[size_of(k)]);
        beyond = beyond & (squared[k] >= splat<V>(circles.beyond_from[size_of(k)]));
        accepted = accepted | (squared[k] < splat<V>(circles.accepted_below[size_of(k)]));
    }
    V chosen_squared = splat<V>(__builtin_nan(""));
    V outer = splat<V>(circles.outer[0]), inner = splat<V>(circles.inner[0]);
    circle = splat<V>(-1.0);
    Lane_Mask<n> chosen = zero < zero;
    for (int k = 0; k < 4; ++k) {
        Lane_Mask<n> only = negative[k];
        for (int j = 0; j < 4; ++j)
            if (j != k) only = only & clear[j];
        chosen_squared = select(only, squared[k], chosen_squared);
        if constexpr (!one_size) {
            outer = select(only, splat<V>(circles.outer[k]), outer);
            inner = select(only, splat<V>(circles.inner[k]), inner);
        }
        circle = select(only, splat<V>(static_cast<double>(k)), circle);
        chosen = chosen | only;
    }
    const V d = square_root(chosen_squared);
    const V one = splat<V>(1.0);
    const Lane_Mask<n> deep = chosen & (outer - d >= one);
    source = select(deep & (inner - d >= one), one,
                    select(deep & (inner <= d), zero, select(beyond & accepted, splat<V>(2.0), splat<V>(-1.0))));
}

// How far along the row, from position px, a colour that a group of pixels takes
// whole is foretold to reach: the inside colour of a circle until the distance from
// it passes the smaller radius less one, the outside colour until the next circle
// ahead comes within its larger radius. A guess, which need not be exact:
// whole_color tells whether the span to there takes the colour.
MORVANE_LANES double foretold_reach(const Run_Circles& run, const Whole_Color_Circles& circles, int source,
                                    int circle, double px) {
    if (source == 1) {
        const double smaller = circles.outer[circle] < circles.inner[circle] ? circles.outer[circle]
                                                                              : circles.inner[circle];
        const double half_squared = (smaller - 1.0) * (smaller - 1.0) - run.dy_squared[circle];
        return smaller > 1.0 && half_squared > 0.0 ? run.cx[circle] + std::sqrt(half_squared) : px;
    }
    double reach = __builtin_inf();
    for (int k = 0; k < 4; ++k) {
        const double half_squared = circles.beyond_radius[k] * circles.beyond_radius[k] - run.dy_squared[k];
        if (!(half_squared > 0.0)) continue;
        const double entry = run.cx[k] - std::sqrt(half_squared);
        if (entry > px && entry < reach) reach = entry;
    }
    return reach;
}

// The input pixels x .. x + n - 1 of the row, transparent black beyond the input.
template <int n, class Layer>
MORVANE_LANES void own_lanes(const Row_Setup<Layer>& setup, long x, Lanes<n> (&own)[4]) {
    if (x + n <= setup.in_row_width) {
        load_own_pixels<n, typename Layer::Core>(setup.in_row, x, !setup.in_premultiplied, own);
        return;
    }
    alignas(64) double components[4][n];
    for (int lane = 0; lane < n; ++lane) {
        const Rgba pixel = setup.own_pixel(x + lane);
        for (int c = 0; c < 4; ++c) components[c][lane] = pixel.c[c];
    }
    for (int c = 0; c < 4; ++c) own[c] = load_lanes<Lanes<n>>(components[c]);
}

// Pixels that take no colour whole, gathered run after run into a chunk's lanes,
// each lane with its own candidate circles and its index along the row.
template <class Layer, Mask_Mode mode>
struct Pixel_Queue {
    void push(long pixel, double px, const Run_Circles& run) {
        copy(count, px, run.cx, run.cy, run.size);
        x[count] = pixel;
        ++count;
    }

    // Lanes count .. end - 1 repeat the last pixel, so that a group of lanes holds
    // only pixels that exist; they are never written.
    void pad(int end) {
        for (int lane = count; lane < end; ++lane) {
            const int last = count - 1;
            double cx[4], cy[4];
            Circle_Size size[4];
            for (int k = 0; k < 4; ++k) {
                cx[k] = chunk.cx[k][last];
                cy[k] = chunk.cy[k][last];
                if constexpr (mode == Mask_Mode::per_circle)
                    size[k] = Circle_Size{cx[k], cy[k], Radii{chunk.outer[k][last], chunk.inner[k][last]},
                                          chunk.inverse_divisor[k][last]};
            }
            copy(lane, chunk.px[last], cx, cy, size);
            x[lane] = x[last];
        }
    }

    void copy(int lane, double px, const double (&cx)[4], const double (&cy)[4], const Circle_Size (&size)[4]) {
        chunk.px[lane] = px;
        for (int k = 0; k < 4; ++k) {
            chunk.cx[k][lane] = cx[k];
            chunk.cy[k][lane] = cy[k];
            if constexpr (mode == Mask_Mode::per_circle) {
                chunk.outer[k][lane] = size[k].radii.outer;
                chunk.inner[k][lane] = size[k].radii.inner;
                chunk.inverse_divisor[k][lane] = size[k].inverse_divisor;
            } else {
                (void)size;
            }
        }
    }

    Chunk<Layer, mode> chunk;
    long x[chunk_size];
    int count = 0;
};

// A span of pixels [begin, end) of one run that take one colour whole.
struct Whole_Span {
    long begin;
    long end;
    int source;
    int circle;
    const Run_Circles* run;
};

// One output row, span by span where its cells come in runs and its selected
// colours are finite (so that a colour taken whole is the mix's result), else chunk
// by chunk. (A mask per pixel sizes each pixel's circles apart: its rows go chunk
// by chunk.)
template <int n, class Layer, Mask_Mode mode>
MORVANE_LANES void compute_row_spans(const typename Kernel_Morvane<Layer, Implementation_Cpu>::Parameters_In& parameters,
                                     const Row_Setup<Layer>& setup, long y) {
    using Core = typename Layer::Core;
    using Component = typename Core::Component;
    using Layout = typename Core::Layout;
    constexpr double max = Component_Arithmetic<Core>::max;
    using V = Lanes<n>;
    static_assert(mode != Mask_Mode::per_pixel, "a mask per pixel sizes each pixel's circles apart");

    const long width = static_cast<long>(parameters.image_out.description.width);
    const Row_Grid grid(setup, width, y);
    Chunk_Colors colors;
    const Row_Mix<n> mix(parameters, setup, colors, true);
    if (!grid.cells_follow_row || !mix.sources.whole) {
        compute_row_lanes<n, Shortcuts::all, Layer, mode>(parameters, setup, y);
        return;
    }
    const bool needs_centre = mix.needs_centre;
    Unpremultiplier<n, true> unpremultiplier;
    Component* const out = setup.out_row;

    // For float pixels, a colour is the mix's result only where the colours it does
    // not take are finite: per colour taken, whether the others read the pixel's own
    // input pixel or the run's centres.
    bool own_must_be_finite[3] = {}, centres_must_be_finite[3] = {};
    bool checks_own = false;
    for (int s = 0; s < 3; ++s) {
        for (int other = 0; other < 3; ++other) {
            if (other == s) continue;
            own_must_be_finite[s] = own_must_be_finite[s] || mix.sources.from_own[other];
            centres_must_be_finite[s] = centres_must_be_finite[s] || mix.sources.from_centre[other];
        }
        checks_own = checks_own || own_must_be_finite[s];
    }

    // The output pixel of a colour taken whole with nothing of the input pixel in
    // it: the same along a span.
    const auto constant_pixel = [&](const double (&color)[4], Component (&pixel)[4]) {
        V result[4];
        for (int c = 0; c < 4; ++c) result[c] = splat<V>(color[c]);
        whole_color_lanes<Component>(result);
        if (mix.straight_out) Unpremultiplier<n, false>{}.apply(result, max);
        Component lanes[4 * n];
        Pixel_Output<Core>::template output<Layout>(result, lanes, 1);
        std::memcpy(pixel, lanes, sizeof pixel);
    };
    const Rgba* fields[3] = {&setup.border_color, &setup.inside_color, &setup.outside_color};
    Component field_pixels[3][4];
    for (int s = 0; s < 3; ++s) {
        double color[4];
        for (int c = 0; c < 4; ++c) color[c] = fields[s]->c[c];
        constant_pixel(color, field_pixels[s]);
    }
    double last_centre[4] = {__builtin_nan(""), 0.0, 0.0, 0.0};
    Component centre_pixel[4] = {};

    const auto write_span = [&](const Whole_Span& span) {
        if (span.begin == span.end) return;
        const int s = span.source;
        const bool from_own = mix.sources.from_own[s];
        const bool from_centre = mix.sources.from_centre[s];
        double color[4];
        for (int c = 0; c < 4; ++c) color[c] = from_centre ? span.run->centre_color[c][span.circle] : fields[s]->c[c];
        if (!from_own && !mix.blend) {
            const Component* pixel = field_pixels[s];
            if (from_centre) {
                if (!(color[0] == last_centre[0] && color[1] == last_centre[1] && color[2] == last_centre[2] &&
                      color[3] == last_centre[3])) {
                    constant_pixel(color, centre_pixel);
                    std::memcpy(last_centre, color, sizeof color);
                }
                pixel = centre_pixel;
            }
            for (long x = span.begin; x < span.end; ++x) std::memcpy(out + 4 * x, pixel, Core::pixel_size);
            return;
        }
        for (long x = span.begin; x < span.end; x += n) {
            V result[4], own[4];
            if (from_own || mix.blend) own_lanes<n>(setup, x, own);
            for (int c = 0; c < 4; ++c) result[c] = from_own ? own[c] : splat<V>(color[c]);
            whole_color_lanes<Component>(result);
            if (mix.blend) {
                V b = splat<V>(mix.constant_mask);
                if constexpr (mode == Mask_Mode::per_circle) {
                    alignas(64) double values[n];
                    mask_values<n>(values, setup.mask, x, 0, n, y);
                    b = load_lanes<V>(values);
                }
                blend_with_original(result, own, b);
            }
            if (mix.straight_out) unpremultiplier.apply(result, max);
            const long valid = span.end - x;
            Pixel_Output<Core>::template output<Layout>(result, out + 4 * x, valid < n ? static_cast<int>(valid) : n);
        }
    };

    Pixel_Queue<Layer, mode> queue;
    const Block_Runs no_runs[blocks_per_chunk] = {};
    // The queued pixels through the stages of a chunk without runs, each written at
    // its own place.
    const auto compute_queue = [&] {
        if (queue.count == 0) return;
        const int count = queue.count;
        const int lanes_end = (count + n - 1) / n * n;
        queue.pad(lanes_end);
        Chunk<Layer, mode>& chunk = queue.chunk;
        chunk_choice<n, true>(chunk, setup, grid, mix.sources, 0.0, no_runs, lanes_end);
        if (mix.needs_own) {
            for (int i = 0; i < lanes_end; i += n) {
                bool in_row = true;
                for (int lane = 0; lane < n; ++lane) in_row = in_row && queue.x[i + lane] < setup.in_row_width;
                if (in_row) {
                    const Component* at[n];
                    for (int lane = 0; lane < n; ++lane) at[lane] = setup.in_row + 4 * queue.x[i + lane];
                    V own[4];
                    load_pixels_at<n, Core>(at, !setup.in_premultiplied, own);
                    for (int c = 0; c < 4; ++c) store_lanes(colors.own[c] + i, own[c]);
                } else {
                    for (int lane = 0; lane < n; ++lane) {
                        const Rgba pixel = setup.own_pixel(queue.x[i + lane]);
                        for (int c = 0; c < 4; ++c) colors.own[c][i + lane] = pixel.c[c];
                    }
                }
            }
        }
        chunk_gather<n, true>(colors, chunk, setup, no_runs, 0, lanes_end, false, needs_centre);
        for (int i = 0; i < lanes_end; i += n) {
            V result[4];
            mix.template weighted<Component, false>(result, chunk, i);
            if (mix.blend) {
                V original[4];
                for (int c = 0; c < 4; ++c) original[c] = load_lanes<V>(colors.own[c] + i);
                V b = splat<V>(mix.constant_mask);
                if constexpr (mode == Mask_Mode::per_circle)
                    for (int lane = 0; lane < n; ++lane) b.v[lane] = setup.mask.value(queue.x[i + lane], y);
                blend_with_original(result, original, b);
            }
            if (mix.straight_out) unpremultiplier.apply(result, max);
            Component pixels[4 * n];
            Pixel_Output<Core>::template output<Layout>(result, pixels, n);
            for (int lane = 0; lane < n && i + lane < count; ++lane)
                std::memcpy(out + 4 * queue.x[i + lane], pixels + 4 * lane, Core::pixel_size);
        }
        queue.count = 0;
    };

    const auto position_of = [&](long x) {
        return pixel_positions(setup, grid, splat<V>(static_cast<double>(x)))[0];
    };
    // For float pixels: whether the input pixels x .. x + n - 1 are finite, per lane,
    // and whether those of first .. last all are.
    const auto own_finite_lanes = [&](long x) {
        V own[4];
        own_lanes<n>(setup, x, own);
        const V largest = splat<V>(__DBL_MAX__);
        return (magnitude(own[0]) <= largest) & (magnitude(own[1]) <= largest) & (magnitude(own[2]) <= largest) &
               (magnitude(own[3]) <= largest);
    };
    const auto own_finite_between = [&](long first, long last) {
        for (long x = first; x <= last; x += n) {
            const unsigned wanted = last - x + 1 >= n ? (1u << n) - 1u : (1u << (last - x + 1)) - 1u;
            if ((lane_bits(own_finite_lanes(x)) & wanted) != wanted) return false;
        }
        return true;
    };

    // Without a mask every circle has the largest size.
    Whole_Color_Circles row_circles{};
    if constexpr (mode == Mask_Mode::none) {
        using V4 = Lanes<4>;
        set_whole_color_circles(row_circles, splat<V4>(setup.empty_choice_radii.outer),
                                splat<V4>(setup.empty_choice_radii.inner));
    }
    const Run_Finder<n, Layer> finder(setup, grid, width);
    // The run and the one before it, whose sizes a run takes where a centre is the
    // same.
    Run_Circles runs[2];
    runs[0].valid = runs[1].valid = false;
    int current = 0;
    Cell_Key key = finder.key_at(0);
    for (long begin = 0; begin < width;) {
        Cell_Key next{};
        const long end = finder.end(begin, key, next);
        Run_Circles& run = runs[current];
        start_run<true, mode>(run, runs[1 - current], key, setup, grid.py, needs_centre);
        const Whole_Color_Circles& circles = mode == Mask_Mode::per_circle ? run.whole_circles : row_circles;
        Whole_Span span{begin, begin, -1, 0, &run};
        const auto take = [&](long from, long to, int source, int circle) {
            if (span.source == source && span.circle == circle && span.end == from) {
                span.end = to;
                return;
            }
            write_span(span);
            span = Whole_Span{from, to, source, circle, &run};
        };
        for (long x = begin; x < end;) {
            const V px = pixel_positions(setup, grid, splat<V>(static_cast<double>(x)) + lane_indices<V>());
            V source, circle;
            whole_colors_of_pixels<n, mode == Mask_Mode::none>(source, circle, run, circles, px);
            if constexpr (std::is_same_v<Component, float>) {
                const Lane_Mask<n> own_finite = checks_own ? own_finite_lanes(x) : px == px;
                Lane_Mask<n> kept = px < px;
                for (int s = 0; s < 3; ++s) {
                    if (centres_must_be_finite[s] && !run.centre_colors_finite) continue;
                    Lane_Mask<n> this_source = source == splat<V>(static_cast<double>(s));
                    if (own_must_be_finite[s]) this_source = this_source & own_finite;
                    kept = kept | this_source;
                }
                source = select(kept, source, splat<V>(-1.0));
            }
            const long valid = end - x;
            if (valid >= n && source[0] >= 0.0 &&
                all_lanes((source == splat<V>(source[0])) & (circle == splat<V>(circle[0])))) {
                take(x, x + n, static_cast<int>(source[0]), static_cast<int>(circle[0]));
            } else {
                for (int lane = 0; lane < n && lane < valid; ++lane) {
                    if (source[lane] >= 0.0) {
                        take(x + lane, x + lane + 1, static_cast<int>(source[lane]), static_cast<int>(circle[lane]));
                    } else {
                        queue.push(x + lane, px[lane], run);
                        if (queue.count == chunk_size) compute_queue();
                    }
                }
            }
            x += n;
            // A group whose last pixel takes a colour whole foretells how far that
            // colour reaches (a ring is too narrow to pay for the test): where
            // whole_color finds the span to there whole, it is taken at once.
            const int last_source = static_cast<int>(source[n - 1]);
            const int last_circle = static_cast<int>(circle[n - 1]);
            if (valid <= n || last_source <= 0) continue;
            const double last_index =
                std::floor(foretold_reach(run, circles, last_source, last_circle, px[n - 1]) * setup.scale_x) - 1.0;
            if (!(last_index >= static_cast<double>(x + n))) continue;
            const long last = last_index < static_cast<double>(end - 1) ? static_cast<long>(last_index) : end - 1;
            const Whole_Color whole = whole_color(run, circles, position_of(x), position_of(last));
            if (whole.source != last_source || (last_source == 1 && whole.circle != last_circle)) continue;
            if constexpr (std::is_same_v<Component, float>)
                if (own_must_be_finite[last_source] && !own_finite_between(x, last)) continue;
            take(x, last + 1, last_source, last_circle);
            x = last + 1;
        }
        write_span(span);
        current = 1 - current;
        key = next;
        begin = end;
    }
    compute_queue();
}
