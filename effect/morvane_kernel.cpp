// The dot kernel's row computation, its launch and its six instantiations.
//
// The arithmetic is fixed to the bit: double precision except where a float is
// named, sums in the order written, truncations toward zero. This unit is built
// with -ffp-contract=off and without fast-math so the compiler neither fuses nor
// reorders it. Hoisting a value out of the pixel loop is fine (it is the same
// operation on the same operands); rewriting a division as a multiplication by a
// reciprocal, or reassociating a sum, is not.

#include "effect/kernel_morvane.h"

#include <cmath>
#include <cstdint>
#include <sstream>

#include "util/log_system.h"
#include "util/singleton.h"

namespace qm {

namespace {

// What varies with the component type: the maximum M, how a mask pixel becomes a
// value, how a result becomes a component.
template <class T>
struct Component_Arithmetic;

// A result plus one half, clamped to 0 .. max; not-a-number becomes 0.
inline double clamp_rounded(double value, double max) {
    const double rounded = value + 0.5;
    if (!(rounded > 0.0)) return 0.0;
    return rounded > max ? max : rounded;
}

template <>
struct Component_Arithmetic<unsigned char> {
    static constexpr double max = 255.0;
    static float alpha_value(unsigned char alpha) { return static_cast<float>(alpha) / 255.0f; }
    static float mean_value(unsigned char red, unsigned char green, unsigned char blue) {
        const int mean = (int{red} + int{blue} + int{green}) / 3;  // rounds down
        return static_cast<float>(mean) / 255.0f;
    }
    static unsigned char output(double value) { return static_cast<unsigned char>(clamp_rounded(value, max)); }
};

template <>
struct Component_Arithmetic<unsigned short> {
    static constexpr double max = 32768.0;
    static float alpha_value(unsigned short alpha) { return static_cast<float>(alpha) * (1.0f / 32768.0f); }
    static float mean_value(unsigned short red, unsigned short green, unsigned short blue) {
        const int mean = (int{red} + int{blue} + int{green}) / 3;  // rounds down
        return static_cast<float>(mean) * (1.0f / 32768.0f);
    }
    static unsigned short output(double value) { return static_cast<unsigned short>(clamp_rounded(value, max)); }
};

template <>
struct Component_Arithmetic<float> {
    static constexpr double max = 1.0;
    static float alpha_value(float alpha) { return alpha; }
    static float mean_value(float red, float green, float blue) { return (red + blue + green) / 3.0f; }
    static float output(double value) { return static_cast<float>(value); }  // no clamping
};

// Truncation toward zero to a 64-bit integer. Values beyond its range (only from
// degenerate scales or angles) saturate instead of being undefined.
inline std::int64_t truncate_to_integer(double value) {
    if (value < 9.2e18 && value > -9.2e18) return static_cast<std::int64_t>(value);
    return value > 0.0 ? INT64_MAX : INT64_MIN;
}

// Four components in the order red, green, blue, alpha.
struct Rgba {
    double c[4];
};

inline void premultiply(Rgba& color, double max) {
    const double factor = color.c[3] / max;
    color.c[0] *= factor;
    color.c[1] *= factor;
    color.c[2] *= factor;
}

template <class Core>
const typename Core::Component* pixel_address(const typename Core::Component* data, std::int64_t pitch, long x,
                                              long y) {
    return reinterpret_cast<const typename Core::Component*>(reinterpret_cast<const char*>(data) + y * pitch +
                                                             static_cast<std::int64_t>(x) * Core::pixel_size);
}

template <class Core>
Rgba load_pixel(const typename Core::Component* pixel) {
    using Layout = typename Core::Layout;
    return Rgba{{static_cast<double>(pixel[Layout::red]), static_cast<double>(pixel[Layout::green]),
                 static_cast<double>(pixel[Layout::blue]), static_cast<double>(pixel[Layout::alpha])}};
}

// Reads mask values at output indices; one place for get_mask and the rows.
template <class Layer>
struct Mask_Reader {
    using Core = typename Layer::Core;
    using Component = typename Core::Component;
    using Arithmetic = Component_Arithmetic<Component>;

    explicit Mask_Reader(const typename Kernel_Morvane<Layer, Implementation_Cpu>::Parameters_In& parameters)
        : data(parameters.mask.data),
          pitch(parameters.mask.pitch),
          width(parameters.mask.description.width),
          height(parameters.mask.description.height),
          offset_x(parameters.image_out.origin.x - parameters.mask.origin.x),
          offset_y(parameters.image_out.origin.y - parameters.mask.origin.y),
          use_alpha(parameters.use_alpha_channel),
          invert(parameters.invert_mask) {}

    double value(long x, long y) const {
        const long mx = x + offset_x;
        const long my = y + offset_y;
        double value = 0.0;
        if (data != nullptr && mx >= 0 && my >= 0 && mx < width && my < height) {
            const Component* pixel = pixel_address<Core>(data, pitch, mx, my);
            using Layout = typename Core::Layout;
            value = use_alpha ? Arithmetic::alpha_value(pixel[Layout::alpha])
                              : Arithmetic::mean_value(pixel[Layout::red], pixel[Layout::green], pixel[Layout::blue]);
        }
        return invert ? 1.0 - value : value;
    }

    const Component* data;
    std::int64_t pitch;
    std::int64_t width;
    std::int64_t height;
    long offset_x;
    long offset_y;
    bool use_alpha;
    bool invert;
};

// The circle's outer and inner radius for a mask value.
struct Radii {
    double outer;
    double inner;
};

// The record's values that size circles, in the precisions the sizing uses.
struct Circle_Sizing {
    template <class Parameters>
    explicit Circle_Sizing(const Parameters& parameters)
        : has_mask(parameters.mask.data != nullptr),
          max_size(parameters.max_circle_size),
          min_size(parameters.min_circle_size),
          size_range(static_cast<double>(parameters.max_circle_size - parameters.min_circle_size)),
          thickness(parameters.border_thickness),
          relative(parameters.relative_circle_thickness),
          absolute(static_cast<double>(1.0f - parameters.relative_circle_thickness)),
          largest_ring(static_cast<double>(largest_size(parameters) * parameters.border_thickness)) {}

    template <class Parameters>
    static float largest_size(const Parameters& parameters) {
        return parameters.max_circle_size > parameters.min_circle_size ? parameters.max_circle_size
                                                                        : parameters.min_circle_size;
    }

    Radii radii(double mask_value, double default_inner_radius) const {
        if (!has_mask) return Radii{max_size, default_inner_radius};
        const double outer = mask_value * size_range + min_size;
        const double shrunk = outer - largest_ring;
        const double inner = absolute * (shrunk > 0.0 ? shrunk : 0.0) + relative * (outer - outer * thickness);
        return Radii{outer, inner};
    }

    bool has_mask;
    double max_size;
    double min_size;
    double size_range;    // max - min, taken in single precision
    double thickness;     // t
    double relative;      // k
    double absolute;      // 1 - k, taken in single precision
    double largest_ring;  // L * t, taken in single precision
};

// Squared distance between a point and a circle centre.
inline double squared_distance(double px, double py, double cx, double cy) {
    const double dx = cx - px;
    const double dy = cy - py;
    return dx * dx + dy * dy;
}

// (d^2 - r^2) / (r - ri)^2, undivided when the ring has no width.
inline double normalised_border_distance(double squared, const Radii& radii) {
    const double numerator = squared - radii.outer * radii.outer;
    const double ring = radii.outer - radii.inner;
    if (ring == 0.0) return numerator;
    return numerator / (ring * ring);
}

// Coverage weights of a pixel at distance d from the centre.
inline void coverage(double& inside, double& border, double& outside, const Radii& radii, double d) {
    double outer_coverage;
    if (radii.outer <= d) outer_coverage = 0.0;
    else if (radii.outer - d < 1.0) outer_coverage = radii.outer - d;
    else outer_coverage = 1.0;
    outside = 1.0 - outer_coverage;
    if (radii.inner > d) {
        const double q = radii.inner - d;
        if (q < 1.0) {
            inside = q;
            border = outer_coverage - q;
        } else {
            inside = 1.0;
            border = 0.0;
        }
    } else {
        inside = 0.0;
        border = outer_coverage;
    }
}

// How the rows read the mask: not at all (no mask layer), once per pixel, or once
// per candidate circle at its centre.
enum class Mask_Mode { none, per_pixel, per_circle };

// Everything a row needs that does not change along it.
template <class Layer>
struct Row_Setup {
    using Core = typename Layer::Core;
    using Component = typename Core::Component;
    using Arithmetic = Component_Arithmetic<Component>;
    using Parameters = typename Kernel_Morvane<Layer, Implementation_Cpu>::Parameters_In;

    Row_Setup(const Parameters& parameters, long y)
        : mask(parameters), sizing(parameters) {
        sine = static_cast<double>(std::sin(parameters.direction));
        cosine = static_cast<double>(std::cos(parameters.direction));

        border_color = scaled_color(parameters.border_color);
        inside_color = scaled_color(parameters.inside_color);
        outside_color = scaled_color(parameters.outside_color);

        scale_x = parameters.image_in.scale.x;
        scale_y = parameters.image_in.scale.y;
        grid_x = static_cast<float>(truncate_to_integer(parameters.origin.x) - parameters.image_in.origin.x) /
                 parameters.image_in.scale.x;
        grid_y = static_cast<float>(truncate_to_integer(parameters.origin.y) - parameters.image_in.origin.y) /
                 parameters.image_in.scale.y;

        const float largest = Circle_Sizing::largest_size(parameters);
        const double cell_sum = static_cast<double>(parameters.distance + 2.0f * largest);
        cell = cell_sum > 0.0001 ? cell_sum : 0.0001;
        default_inner_radius = static_cast<double>(largest - largest * parameters.border_thickness);
        empty_choice_radii = sizing.radii(0.0, default_inner_radius);

        // The input is read only inside its bounds: outside them a pixel is transparent black.
        const Layer& in = parameters.image_in;
        in_has_pixels = in.data != nullptr && in.description.width > 0 && in.description.height > 0;
        in_data = in.data;
        in_pitch = in.pitch;
        in_last_x = in.description.width - 1;
        in_last_y = in.description.height - 1;
        in_row = in_has_pixels && y < in.description.height ? pixel_address<Core>(in.data, in.pitch, 0, y) : nullptr;
        in_row_width = in_row != nullptr ? in.description.width : 0;
        in_premultiplied = in.premultiplied;

        const Layer& out = parameters.image_out;
        out_row = reinterpret_cast<Component*>(reinterpret_cast<char*>(out.data) + y * out.pitch);
        out_premultiplied = out.premultiplied;
    }

    // Scaled to component units and premultiplied. A premultiplied input has its
    // colours premultiplied once per row, a straight one has every source colour
    // premultiplied per pixel; for a fixed colour both are the same product, so it
    // is taken here for either case.
    static Rgba scaled_color(const std::array<float, 4>& color) {
        Rgba scaled{{static_cast<double>(color[0]) * Arithmetic::max, static_cast<double>(color[1]) * Arithmetic::max,
                     static_cast<double>(color[2]) * Arithmetic::max, static_cast<double>(color[3]) * Arithmetic::max}};
        premultiply(scaled, Arithmetic::max);
        return scaled;
    }

    // The input pixel at (x, y) of this row, transparent black outside the input.
    Rgba own_pixel(long x) const {
        if (x < in_row_width) return load_pixel<Core>(pixel_address<Core>(in_row, 0, x, 0));
        return Rgba{{0.0, 0.0, 0.0, 0.0}};
    }

    // The input pixel under a circle's centre, clamped into the input.
    Rgba centre_pixel(std::int64_t cx, std::int64_t cy) const {
        if (!in_has_pixels) return Rgba{{0.0, 0.0, 0.0, 0.0}};
        const long x = cx < 0 ? 0 : (cx > in_last_x ? in_last_x : static_cast<long>(cx));
        const long y = cy < 0 ? 0 : (cy > in_last_y ? in_last_y : static_cast<long>(cy));
        return load_pixel<Core>(pixel_address<Core>(in_data, in_pitch, x, y));
    }

    Mask_Reader<Layer> mask;
    Circle_Sizing sizing;
    double sine = 0.0;
    double cosine = 0.0;
    Rgba border_color{};
    Rgba inside_color{};
    Rgba outside_color{};
    double scale_x = 1.0;
    double scale_y = 1.0;
    double grid_x = 0.0;
    double grid_y = 0.0;
    double cell = 0.0;
    double default_inner_radius = 0.0;
    Radii empty_choice_radii{};

    bool in_has_pixels = false;
    const Component* in_data = nullptr;
    std::int64_t in_pitch = 0;
    std::int64_t in_last_x = 0;
    std::int64_t in_last_y = 0;
    const Component* in_row = nullptr;
    std::int64_t in_row_width = 0;
    bool in_premultiplied = false;

    Component* out_row = nullptr;
    bool out_premultiplied = false;
};

// The circle a pixel takes, among the four grid points around it.
struct Choice {
    double distance;
    double centre_x;
    double centre_y;
    double squared;  // squared distance from the pixel to the centre
    Radii radii;
};

// One output row. The mask mode is a template argument so that each pixel loop
// carries only the mask reads it needs.
template <class Layer, Mask_Mode mode>
void compute_row(const typename Kernel_Morvane<Layer, Implementation_Cpu>::Parameters_In& parameters,
                 const Row_Setup<Layer>& setup, long y) {
    using Core = typename Layer::Core;
    using Component = typename Core::Component;
    using Layout = typename Core::Layout;
    using Arithmetic = Component_Arithmetic<Component>;
    constexpr double max = Arithmetic::max;

    const long width = static_cast<long>(parameters.image_out.description.width);
    const double sine = setup.sine;
    const double cosine = setup.cosine;
    const double cell = setup.cell;
    const double scale_x = setup.scale_x;
    const double scale_y = setup.scale_y;
    const double default_inner = setup.default_inner_radius;

    const bool border_own = parameters.use_for_border == 1;
    const bool border_centre = parameters.use_for_border != 0 && !border_own;
    const bool inside_own = parameters.use_for_inside == 1;
    const bool inside_centre = parameters.use_for_inside != 0 && !inside_own;
    const bool outside_own = parameters.use_for_outside != 0;
    const bool needs_centre = border_centre || inside_centre;
    const bool blend = parameters.blend_with_original;
    const bool needs_own = border_own || inside_own || outside_own || blend;
    const bool straight_in = !setup.in_premultiplied;
    const bool straight_out = !setup.out_premultiplied;
    // Without a mask layer every mask value is 0 (1 when inverted).
    const double constant_mask = parameters.invert_mask ? 1.0 : 0.0;

    const double py = static_cast<double>(y) / scale_y;
    const double dy = py - setup.grid_y;
    const double dy_sine = dy * sine;
    const double dy_cosine = dy * cosine;

    Component* out = setup.out_row;
    for (long x = 0; x < width; ++x, out += 4) {
        const double px = static_cast<double>(x) / scale_x;
        const double dx = px - setup.grid_x;
        const double u = dx * cosine + dy_sine;
        const double v = dx * sine - dy_cosine;

        // The grid lines around (u, v); truncation toward zero brackets u and v on
        // both sides of the anchor.
        const double u0 = static_cast<double>(truncate_to_integer(u / cell)) * cell;
        const double v0 = static_cast<double>(truncate_to_integer(v / cell)) * cell;
        const double u1 = u > 0.0 ? u0 + cell : u0 - cell;
        const double v1 = v > 0.0 ? v0 + cell : v0 - cell;
        const double grid_u[4] = {u0, u0, u1, u1};
        const double grid_v[4] = {v0, v1, v1, v0};

        // Without a mask layer every circle has the same size.
        double pixel_mask = 0.0;
        Radii pixel_radii = setup.empty_choice_radii;
        if constexpr (mode == Mask_Mode::per_pixel) {
            pixel_mask = setup.mask.value(x, y);
            pixel_radii = setup.sizing.radii(pixel_mask, default_inner);
        }

        // Ties keep the earlier candidate; not-a-number never wins.
        Choice choice{999999999999.0, 0.0, 0.0, 0.0, setup.empty_choice_radii};
        for (int candidate = 0; candidate < 4; ++candidate) {
            const double cx = setup.grid_x + (grid_u[candidate] * cosine + grid_v[candidate] * sine);
            const double cy = setup.grid_y + (grid_u[candidate] * sine - grid_v[candidate] * cosine);
            Radii radii = pixel_radii;
            if constexpr (mode == Mask_Mode::per_circle) {
                const double circle_mask = setup.mask.value(static_cast<long>(truncate_to_integer(cx * scale_x)),
                                                            static_cast<long>(truncate_to_integer(cy * scale_y)));
                radii = setup.sizing.radii(circle_mask, default_inner);
            }
            const double squared = squared_distance(px, py, cx, cy);
            const double distance = normalised_border_distance(squared, radii);
            if (distance < choice.distance) choice = Choice{distance, cx, cy, squared, radii};
        }
        if (choice.distance == 999999999999.0) {
            // No candidate was accepted: the circle at (0, 0) with mask value 0.
            choice.squared = squared_distance(px, py, 0.0, 0.0);
        }

        double inside_weight = 0.0;
        double border_weight = 0.0;
        double outside_weight = 0.0;
        coverage(inside_weight, border_weight, outside_weight, choice.radii, std::sqrt(choice.squared));

        Rgba own{};
        if (needs_own) {
            own = setup.own_pixel(x);
            if (straight_in) premultiply(own, max);
        }
        Rgba centre{};
        if (needs_centre) {
            centre = setup.centre_pixel(truncate_to_integer(choice.centre_x * scale_x),
                                        truncate_to_integer(choice.centre_y * scale_y));
            if (straight_in) premultiply(centre, max);
        }
        const Rgba& border = border_centre ? centre : (border_own ? own : setup.border_color);
        const Rgba& inside = inside_centre ? centre : (inside_own ? own : setup.inside_color);
        const Rgba& outside = outside_own ? own : setup.outside_color;

        double result[4];
        for (int i = 0; i < 4; ++i) {
            result[i] = border_weight * border.c[i] +
                        (inside_weight * inside.c[i] + (outside_weight * outside.c[i] + 0.0));
        }

        if (blend) {
            double b;
            if constexpr (mode == Mask_Mode::per_pixel) b = pixel_mask;
            else if constexpr (mode == Mask_Mode::per_circle) b = setup.mask.value(x, y);
            else b = constant_mask;
            for (int i = 0; i < 4; ++i) result[i] = (result[i] - own.c[i]) * b + own.c[i];
        }

        if (straight_out) {
            const float alpha = static_cast<float>(result[3]);
            if (alpha > 0.001f) {
                const double factor = max / static_cast<double>(alpha);
                result[0] *= factor;
                result[1] *= factor;
                result[2] *= factor;
            }
        }

        out[Layout::red] = Arithmetic::output(result[0]);
        out[Layout::green] = Arithmetic::output(result[1]);
        out[Layout::blue] = Arithmetic::output(result[2]);
        out[Layout::alpha] = Arithmetic::output(result[3]);
    }
}

template <class Layer>
void compute_row(const typename Kernel_Morvane<Layer, Implementation_Cpu>::Parameters_In& parameters, long y) {
    // An output without pixels has nothing to write.
    if (parameters.image_out.description.width <= 0 || parameters.image_out.data == nullptr) return;
    const Row_Setup<Layer> setup(parameters, y);
    if (parameters.mask.data == nullptr) compute_row<Layer, Mask_Mode::none>(parameters, setup, y);
    else if (parameters.no_warp_on_circles) compute_row<Layer, Mask_Mode::per_circle>(parameters, setup, y);
    else compute_row<Layer, Mask_Mode::per_pixel>(parameters, setup, y);
}

void write_origin(const char* label, const Vector_2<long>& origin) {
    std::ostringstream message;
    message << label << "(" << origin.x << ", " << origin.y << ")" << "\n";
    Singleton<Log_System>::instance().write(message, Log_System::Info);
}

void write_description(const char* label, const Array_2d_Description& description) {
    std::ostringstream message;
    message << label << description << "\n";
    Singleton<Log_System>::instance().write(message, Log_System::Info);
}

}  // namespace

template <class Layer>
double Kernel_Morvane<Layer, Implementation_Cpu>::Parameters_In::get_mask(long x, long y) const {
    return Mask_Reader<Layer>(*this).value(x, y);
}

template <class Layer>
double Kernel_Morvane<Layer, Implementation_Cpu>::Parameters_In::GetBorderDistance(double default_inner_radius,
                                                                                   double px, double py, double cx,
                                                                                   double cy, double mask_value) const {
    const Radii radii = Circle_Sizing(*this).radii(mask_value, default_inner_radius);
    return normalised_border_distance(squared_distance(px, py, cx, cy), radii);
}

template <class Layer>
void Kernel_Morvane<Layer, Implementation_Cpu>::Parameters_In::GetParticialValues(
    double& inside, double& border, double& outside, double default_inner_radius, double px, double py, double cx,
    double cy, double mask_value) const {
    const Radii radii = Circle_Sizing(*this).radii(mask_value, default_inner_radius);
    coverage(inside, border, outside, radii, std::sqrt(squared_distance(px, py, cx, cy)));
}

template <class Layer, class Implementation>
void kernel_morvane_cpu(const ThreadPool::Iteration& iteration, Render_Context context,
                        const typename Kernel_Morvane<Layer, Implementation>::Parameters_In& parameters) {
    compute_row<Layer>(parameters, iteration.index);
    context.check_abort();
}

template <class Layer>
void Kernel_Morvane<Layer, Implementation_Cpu>::launch(Render_Context context) {
    {
        std::ostringstream message;
        message << "origin: " << "(" << parameters.origin.x << ", " << parameters.origin.y << ")" << "\n";
        Singleton<Log_System>::instance().write(message, Log_System::Info);
    }
    write_description("image in: ", parameters.image_in.description);
    write_origin("image in origin: ", parameters.image_in.origin);
    write_description("image out: ", parameters.image_out.description);
    write_origin("image out origin: ", parameters.image_out.origin);
    write_description("mask: ", parameters.mask.description);
    write_origin("mask origin: ", parameters.mask.origin);

    kernel_launch_cpu(static_cast<long>(parameters.image_out.description.height),
                      &kernel_morvane_cpu<Layer, Implementation_Cpu>, context, parameters);
}

template <class Layer>
std::string Kernel_Morvane<Layer, Implementation_Cpu>::name() const {
    return "Morvane";
}

template <class Layer>
std::int64_t Kernel_Morvane<Layer, Implementation_Cpu>::workload() const {
    constexpr std::int64_t pixel_size = Layer::Core::pixel_size;
    const auto area = [](const Layer& layer) { return layer.description.width * layer.description.height; };
    return (area(parameters.image_in) + area(parameters.image_out)) * pixel_size +
           area(parameters.mask) * 4 * pixel_size;
}

#define QM_INSTANTIATE_KERNEL_MORVANE(CORE)                                                              \
    template class Kernel_Morvane<Layer<CORE>, Implementation_Cpu>;                                      \
    template void kernel_morvane_cpu<Layer<CORE>, Implementation_Cpu>(                                   \
        const ThreadPool::Iteration&, Render_Context,                                                    \
        const Kernel_Morvane<Layer<CORE>, Implementation_Cpu>::Parameters_In&);

QM_INSTANTIATE_KERNEL_MORVANE(Argb_8)
QM_INSTANTIATE_KERNEL_MORVANE(Argb_16)
QM_INSTANTIATE_KERNEL_MORVANE(Argb_32f)
QM_INSTANTIATE_KERNEL_MORVANE(Bgra_8)
QM_INSTANTIATE_KERNEL_MORVANE(Bgra_16)
QM_INSTANTIATE_KERNEL_MORVANE(Bgra_32f)

#undef QM_INSTANTIATE_KERNEL_MORVANE

}  // namespace qm
