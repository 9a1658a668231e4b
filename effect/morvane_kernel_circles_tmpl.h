// One circle of the dot kernel and a pixel: the squared distance between them, the
// normalised border distance, the coverage weights, and a circle's size read from
// the mask at its centre. Written once for a double and for lanes.

// Squared distance between a point and a circle centre.
template <class T>
MORVANE_LANES T squared_distance(T px, T py, T cx, T cy) {
    const T dx = cx - px;
    const T dy = cy - py;
    return dx * dx + dy * dy;
}

// (d^2 - r^2) / (r - ri)^2 for one circle size, undivided when the ring has no
// width (dividing by 1 is exact, so that case needs no branch either).
template <class T>
struct Border_Distance {
    MORVANE_LANES explicit Border_Distance(const Radii_Of<T>& radii)
        : outer_squared(radii.outer * radii.outer),
          divisor(select((radii.outer - radii.inner) == constant<T>(0.0), constant<T>(1.0),
                         (radii.outer - radii.inner) * (radii.outer - radii.inner))) {}

    MORVANE_LANES T of(T squared) const { return (squared - outer_squared) / divisor; }

    T outer_squared;
    T divisor;
};

// Coverage weights of a pixel at distance d from the centre: how much of it lies on
// the inner disc, on the ring and outside.
template <class T>
MORVANE_LANES void coverage(T& inside, T& border, T& outside, const Radii_Of<T>& radii, T d) {
    const T zero = constant<T>(0.0);
    const T one = constant<T>(1.0);
    const T rim = radii.outer - d;
    const T outer_coverage = select(radii.outer <= d, zero, smaller(rim, one));
    outside = one - outer_coverage;
    const T q = radii.inner - d;
    const auto on_disc = radii.inner > d;
    const auto partly = q < one;
    inside = select(on_disc, smaller(q, one), zero);
    border = select(on_disc, select(partly, outer_coverage - q, zero), outer_coverage);
}

// A candidate circle's size, with the reciprocal of its border-distance divisor for
// the shortcuts, and the centre it is for.
struct Circle_Size {
    double cx;
    double cy;
    Radii radii;
    double inverse_divisor;
};

// The size of the circle centred at (cx, cy), from the mask at its centre pixel.
template <bool shortcuts, class Layer>
Circle_Size size_of_circle(const Row_Setup<Layer>& setup, double cx, double cy) {
    const double circle_mask = setup.mask.value(static_cast<long>(truncate_to_integer(cx * setup.scale_x)),
                                                static_cast<long>(truncate_to_integer(cy * setup.scale_y)));
    Circle_Size size{cx, cy, setup.sizing.radii(circle_mask, setup.default_inner_radius), 0.0};
    if constexpr (shortcuts) size.inverse_divisor = 1.0 / Border_Distance<double>(size.radii).divisor;
    return size;
}
