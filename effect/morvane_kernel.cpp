// The dot kernel: the row computation of morvane_kernel_rows_tmpl.h compiled once
// per instruction set and chosen at run time, the launch and the six
// instantiations. The rows' types are in morvane_kernel_row_types.h, their design
// in docs/kernel.md.
//
// The arithmetic is fixed to the bit: double precision except where a float is
// named, sums in the order written, truncations toward zero. This unit is built
// with -ffp-contract=off and without fast-math so the compiler neither fuses nor
// reorders it. Hoisting a value out of the pixel loop is fine (it is the same
// operation on the same operands); rewriting a division as a multiplication by a
// reciprocal, or reassociating a sum, is not.

#include "effect/morvane_kernel.h"

#include <atomic>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <utility>

#if defined(__aarch64__)
#include <arm_neon.h>
#endif
#if defined(__x86_64__)
#include <immintrin.h>
#if defined(__APPLE__)
#include <sys/sysctl.h>

#include <cstdio>
#endif
#endif

#include "effect/morvane_kernel_components.h"
#include "effect/morvane_kernel_row_types.h"
#include "effect/morvane_sine_cosine.h"
#include "util/log_system.h"
#include "util/singleton.h"

namespace qm {

namespace {

using namespace morvane_kernel_detail;

// The row computation once per instruction set, each in a namespace of its own and
// under its target: the baseline (SSE2 on x86-64, NEON on aarch64), AVX2 and AVX-512.
// The headers named *_tmpl.h are these copies' source, written once: each is included
// here only, inside each namespace, in this order (which the formatter must not
// sort), each using what the ones before it and morvane_kernel_row_types.h define;
// so they have no include guards, and take the standard headers and the x86 or NEON
// intrinsics from this file.
namespace baseline {
// clang-format off
#include "effect/morvane_kernel_lanes_tmpl.h"
#include "effect/morvane_kernel_pixels_tmpl.h"
#include "effect/morvane_kernel_circles_tmpl.h"
#include "effect/morvane_kernel_runs_tmpl.h"
#include "effect/morvane_kernel_rows_tmpl.h"
// clang-format on
}  // namespace baseline

#if defined(__x86_64__)
#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2")
#endif
namespace avx2 {
// clang-format off
#include "effect/morvane_kernel_lanes_tmpl.h"
#include "effect/morvane_kernel_pixels_tmpl.h"
#include "effect/morvane_kernel_circles_tmpl.h"
#include "effect/morvane_kernel_runs_tmpl.h"
#include "effect/morvane_kernel_rows_tmpl.h"
// clang-format on
}  // namespace avx2
#if defined(__clang__)
#pragma clang attribute pop
#pragma clang attribute push(__attribute__((target("avx512f,avx512dq,avx512vl,avx512bw"))), apply_to = function)
#else
#pragma GCC pop_options
#pragma GCC push_options
#pragma GCC target("avx512f,avx512dq,avx512vl,avx512bw")
#endif
namespace avx512 {
// clang-format off
#include "effect/morvane_kernel_lanes_tmpl.h"
#include "effect/morvane_kernel_pixels_tmpl.h"
#include "effect/morvane_kernel_circles_tmpl.h"
#include "effect/morvane_kernel_runs_tmpl.h"
#include "effect/morvane_kernel_rows_tmpl.h"
// clang-format on
}  // namespace avx512
#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif
#endif

template <class Layer, Mask_Mode mode>
void compute_row_two_lanes(const typename Kernel_Morvane<Layer, Implementation_Cpu>::Parameters_In& parameters,
                           const Row_Setup<Layer>& setup, long y) {
    baseline::compute_row_lanes<2, Shortcuts::none, Layer, mode>(parameters, setup, y);
}

#if defined(__x86_64__)
constexpr bool widest_takes_two_lanes = false;

// The same row in four lanes built for AVX2, and in eight built for AVX-512 (neither
// with FMA, whose fused products would round differently); each is only called
// where the processor has its instructions.
template <class Layer, Mask_Mode mode, Shortcuts shortcuts = Shortcuts::all>
__attribute__((target("avx2"))) void compute_row_four_lanes(
    const typename Kernel_Morvane<Layer, Implementation_Cpu>::Parameters_In& parameters, const Row_Setup<Layer>& setup,
    long y) {
    avx2::compute_row_lanes<4, shortcuts, Layer, mode>(parameters, setup, y);
}

template <class Layer, Mask_Mode mode>
__attribute__((target("avx512f,avx512dq,avx512vl,avx512bw"))) void compute_row_eight_lanes(
    const typename Kernel_Morvane<Layer, Implementation_Cpu>::Parameters_In& parameters, const Row_Setup<Layer>& setup,
    long y) {
    avx512::compute_row_lanes<8, Shortcuts::all, Layer, mode>(parameters, setup, y);
}

#if defined(__APPLE__)
bool system_flag(const char* name) {
    int value = 0;
    std::size_t size = sizeof value;
    return sysctlbyname(name, &value, &size, nullptr, 0) == 0 && value != 0;
}

// macOS turns a thread's AVX-512 state on only at its first AVX-512 instruction, so
// XCR0, which __builtin_cpu_supports reads, never shows it; the system says so
// instead. Before macOS 12.2 a context switch could lose the mask registers, which
// the eight lanes use throughout.
bool avx512_usable() {
    if (!system_flag("hw.optional.avx512f") || !system_flag("hw.optional.avx512dq") ||
        !system_flag("hw.optional.avx512vl") || !system_flag("hw.optional.avx512bw"))
        return false;
    char version[32] = {};
    std::size_t size = sizeof version - 1;
    if (sysctlbyname("kern.osproductversion", version, &size, nullptr, 0) != 0) return false;
    int major = 0;
    int minor = 0;
    if (std::sscanf(version, "%d.%d", &major, &minor) < 1) return false;
    return major > 12 || (major == 12 && minor >= 2);
}
#else
bool avx512_usable() {
    return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512dq") &&
           __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx512bw");
}
#endif

int widest_lanes() { return avx512_usable() ? 8 : __builtin_cpu_supports("avx2") ? 4 : 2; }
#elif defined(__aarch64__)
// Four lanes in two NEON registers, with the shortcuts; there are no eight.
template <class Layer, Mask_Mode mode, Shortcuts shortcuts = Shortcuts::all>
void compute_row_four_lanes(const typename Kernel_Morvane<Layer, Implementation_Cpu>::Parameters_In& parameters,
                            const Row_Setup<Layer>& setup, long y) {
    baseline::compute_row_lanes<4, shortcuts, Layer, mode>(parameters, setup, y);
}

template <class Layer, Mask_Mode mode>
void compute_row_eight_lanes(const typename Kernel_Morvane<Layer, Implementation_Cpu>::Parameters_In& parameters,
                             const Row_Setup<Layer>& setup, long y) {
    compute_row_four_lanes<Layer, mode>(parameters, setup, y);
}

int widest_lanes() { return 4; }

// The two lanes execute the fewest instructions here (docs/kernel.md, "Paths"), so
// `widest` takes them until a native measurement says otherwise.
constexpr bool widest_takes_two_lanes = true;
#else
template <class Layer, Mask_Mode mode, Shortcuts = Shortcuts::all>
void compute_row_four_lanes(const typename Kernel_Morvane<Layer, Implementation_Cpu>::Parameters_In& parameters,
                            const Row_Setup<Layer>& setup, long y) {
    baseline::compute_row_lanes<2, Shortcuts::none, Layer, mode>(parameters, setup, y);
}

template <class Layer, Mask_Mode mode>
void compute_row_eight_lanes(const typename Kernel_Morvane<Layer, Implementation_Cpu>::Parameters_In& parameters,
                             const Row_Setup<Layer>& setup, long y) {
    baseline::compute_row_lanes<2, Shortcuts::none, Layer, mode>(parameters, setup, y);
}

int widest_lanes() { return 2; }
constexpr bool widest_takes_two_lanes = true;
#endif

// The path asked for where the processor has it, else the next narrower one.
Kernel_Morvane_Path available_path(Kernel_Morvane_Path requested) {
    static const int lanes = widest_lanes();
    switch (requested) {
        case Kernel_Morvane_Path::widest:
            if (widest_takes_two_lanes) return Kernel_Morvane_Path::two_lanes;
            [[fallthrough]];
        case Kernel_Morvane_Path::eight_lanes:
            return lanes >= 8   ? Kernel_Morvane_Path::eight_lanes
                   : lanes >= 4 ? Kernel_Morvane_Path::four_lanes
                                : Kernel_Morvane_Path::two_lanes;
        case Kernel_Morvane_Path::four_lanes:
            return lanes >= 4 ? Kernel_Morvane_Path::four_lanes : Kernel_Morvane_Path::two_lanes;
        case Kernel_Morvane_Path::no_shortcuts:
            return lanes >= 4 ? Kernel_Morvane_Path::no_shortcuts : Kernel_Morvane_Path::two_lanes;
        case Kernel_Morvane_Path::two_lanes: break;
    }
    return Kernel_Morvane_Path::two_lanes;
}

// The path the rows take: the one asked for, as the processor allows it, resolved
// once when asked for rather than for every row.
std::atomic<Kernel_Morvane_Path>& path_taken() {
    static std::atomic<Kernel_Morvane_Path> path{available_path(Kernel_Morvane_Path::widest)};
    return path;
}

template <class Layer>
using Row_Function = void (*)(const typename Kernel_Morvane<Layer, Implementation_Cpu>::Parameters_In&,
                              const Row_Setup<Layer>&, long);

// A path's row functions for one pixel type, by mask mode.
template <class Layer>
struct Row_Functions {
    Row_Function<Layer> by_mode[3];
};

// The row functions of every path but `widest`, which is always taken as one of
// them, in the order of Kernel_Morvane_Path.
template <class Layer>
constexpr Row_Functions<Layer> row_table[] = {
    {{&compute_row_eight_lanes<Layer, Mask_Mode::none>, &compute_row_eight_lanes<Layer, Mask_Mode::per_pixel>,
      &compute_row_eight_lanes<Layer, Mask_Mode::per_circle>}},
    {{&compute_row_four_lanes<Layer, Mask_Mode::none>, &compute_row_four_lanes<Layer, Mask_Mode::per_pixel>,
      &compute_row_four_lanes<Layer, Mask_Mode::per_circle>}},
    {{&compute_row_two_lanes<Layer, Mask_Mode::none>, &compute_row_two_lanes<Layer, Mask_Mode::per_pixel>,
      &compute_row_two_lanes<Layer, Mask_Mode::per_circle>}},
    {{&compute_row_four_lanes<Layer, Mask_Mode::none, Shortcuts::none>,
      &compute_row_four_lanes<Layer, Mask_Mode::per_pixel, Shortcuts::none>,
      &compute_row_four_lanes<Layer, Mask_Mode::per_circle, Shortcuts::none>}}};
static_assert(static_cast<int>(Kernel_Morvane_Path::eight_lanes) == 1 &&
                  static_cast<int>(Kernel_Morvane_Path::no_shortcuts) == 4,
              "row_table follows the order of the paths");

template <class Layer>
void compute_row(const typename Kernel_Morvane<Layer, Implementation_Cpu>::Parameters_In& parameters, long y) {
    // An output without pixels has nothing to write.
    if (parameters.image_out.description.width <= 0 || parameters.image_out.data == nullptr) return;
    const Row_Setup<Layer> setup(parameters, y);
    const Mask_Mode mode = parameters.mask.data == nullptr ? Mask_Mode::none
                           : parameters.no_warp_on_circles ? Mask_Mode::per_circle
                                                           : Mask_Mode::per_pixel;
    const int path = static_cast<int>(path_taken().load(std::memory_order_relaxed)) - 1;
    row_table<Layer>[path].by_mode[static_cast<int>(mode)](parameters, setup, y);
}

template <class Coordinate>
void write_origin(const char* label, const Vector_2<Coordinate>& origin) {
    write_log_entry(Log_System::Info, label, "(", origin.x, ", ", origin.y, ")", "\n");
}

void write_description(const char* label, const Array_2d_Description& description) {
    write_log_entry(Log_System::Info, label, description, "\n");
}

}  // namespace

void set_kernel_morvane_path(Kernel_Morvane_Path path) {
    path_taken().store(available_path(path), std::memory_order_relaxed);
}

Kernel_Morvane_Path kernel_morvane_path_in_use() { return path_taken().load(std::memory_order_relaxed); }

template <class Layer>
double Kernel_Morvane<Layer, Implementation_Cpu>::Parameters_In::get_mask(long x, long y) const {
    return Mask_Reader<Layer>(*this).value(x, y);
}

template <class Layer>
double Kernel_Morvane<Layer, Implementation_Cpu>::Parameters_In::GetBorderDistance(double default_inner_radius,
                                                                                   double px, double py, double cx,
                                                                                   double cy, double mask_value) const {
    const Radii radii = Circle_Sizing(*this).radii(mask_value, default_inner_radius);
    return baseline::Border_Distance<double>(radii).of(baseline::squared_distance(px, py, cx, cy));
}

template <class Layer>
void Kernel_Morvane<Layer, Implementation_Cpu>::Parameters_In::GetParticialValues(double& inside, double& border,
                                                                                  double& outside,
                                                                                  double default_inner_radius,
                                                                                  double px, double py, double cx,
                                                                                  double cy, double mask_value) const {
    const Radii radii = Circle_Sizing(*this).radii(mask_value, default_inner_radius);
    baseline::coverage(inside, border, outside, radii, std::sqrt(baseline::squared_distance(px, py, cx, cy)));
}

template <class Layer, class Implementation>
void kernel_morvane_cpu(const ThreadPool::Iteration& iteration, Render_Context context,
                        const typename Kernel_Morvane<Layer, Implementation>::Parameters_In& parameters) {
    compute_row<Layer>(parameters, iteration.index);
    context.check_abort();
}

template <class Layer>
void Kernel_Morvane<Layer, Implementation_Cpu>::launch(Render_Context context) {
    write_origin("origin: ", parameters.origin);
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

#define MORVANE_INSTANTIATE_KERNEL(CORE)                               \
    template class Kernel_Morvane<Layer<CORE>, Implementation_Cpu>;    \
    template void kernel_morvane_cpu<Layer<CORE>, Implementation_Cpu>( \
        const ThreadPool::Iteration&, Render_Context,                  \
        const Kernel_Morvane<Layer<CORE>, Implementation_Cpu>::Parameters_In&);

MORVANE_INSTANTIATE_KERNEL(Argb_8)
MORVANE_INSTANTIATE_KERNEL(Argb_16)
MORVANE_INSTANTIATE_KERNEL(Argb_32f)
MORVANE_INSTANTIATE_KERNEL(Bgra_8)
MORVANE_INSTANTIATE_KERNEL(Bgra_16)
MORVANE_INSTANTIATE_KERNEL(Bgra_32f)

#undef MORVANE_INSTANTIATE_KERNEL

}  // namespace qm
