// Full launches of the dot kernel through kernel_launch_cpu on a real thread pool,
// against a baseline that moves the same bytes (reads the input, writes the output)
// through the same launcher and pool.
//
//   morvane_kernel_bench [--benchmark_filter=...] [--benchmark_out=result.json]
//
// Arguments of each benchmark: width, height, mask mode (0 none, 1 per pixel,
// 2 per circle), workers (1, or 0 for every CPU).

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <vector>

#include "effect/kernel_morvane.h"
#include "image/kernel.h"
#include "util/thread_pool.h"

namespace qm {
namespace {

// One pool per worker count, kept for the whole program like the host adapter keeps
// its pool for a command.
ThreadPool& pool_for(long workers) {
    static std::map<long, std::unique_ptr<ThreadPool>> pools;
    auto& pool = pools[workers];
    if (!pool) {
        pool = std::make_unique<ThreadPool>();
        pool->set_thread_count(workers);
    }
    return *pool;
}

long worker_count(long argument) { return argument > 0 ? argument : get_cpu_count(-1); }

Render_Context pool_context(ThreadPool& pool) {
    Render_Context context;
    context.parallel_for = [&pool](long count, std::function<void(const ThreadPool::Iteration&)> job) {
        pool.run(count, std::move(job));
    };
    context.check_abort = [] {};
    return context;
}

// An owning image of one pixel type.
template <class Core>
struct Frame {
    Frame(long width, long height)
        : width(width), height(height), pitch(width * Core::pixel_size), bytes(static_cast<std::size_t>(pitch * height)) {
        std::memset(bytes.data(), 0, bytes.size());
    }

    Layer<Core> layer() {
        Layer<Core> result;
        result.description = Array_2d_Description{width, height};
        result.data = reinterpret_cast<typename Core::Component*>(bytes.data());
        result.pitch = pitch;
        return result;
    }

    // A deterministic, busy picture: every component differs from its neighbours.
    void fill_pattern(unsigned seed) {
        using C = typename Core::Component;
        const double max = static_cast<double>(Core::max_value);
        std::uint32_t state = seed * 2654435761u + 1u;
        for (long y = 0; y < height; ++y) {
            C* row = reinterpret_cast<C*>(bytes.data() + y * pitch);
            for (long i = 0; i < 4 * width; ++i) {
                state = state * 1664525u + 1013904223u;
                const double unit = static_cast<double>(state >> 8) / 16777216.0;
                row[i] = static_cast<C>(unit * max);
            }
        }
    }

    long width;
    long height;
    std::int64_t pitch;
    std::vector<unsigned char> bytes;
};

template <class Core>
using Parameters = typename Kernel_Morvane<Layer<Core>, Implementation_Cpu>::Parameters_In;

// Controls of a typical halftone: circles of up to 12 pixels, middle-point inside,
// input image outside.
template <class Core>
Parameters<Core> typical_parameters(Layer<Core> in, Layer<Core> out) {
    Parameters<Core> p;
    p.image_in = in;
    p.image_out = out;
    p.origin = {960.5f, 540.0f};
    p.max_circle_size = 12.0f;
    p.min_circle_size = 2.0f;
    p.border_thickness = 0.2f;
    p.distance = 2.0f;
    p.direction = 0.7853982f;
    p.border_color = {0.1f, 0.1f, 0.1f, 1.0f};
    p.inside_color = {1.0f, 0.9f, 0.2f, 1.0f};
    p.outside_color = {0.0f, 0.0f, 0.0f, 1.0f};
    p.relative_circle_thickness = 0.5f;
    p.use_for_border = 0;
    p.use_for_inside = 2;
    p.use_for_outside = 1;
    return p;
}

void set_counters(benchmark::State& state, double pixels, double workload, long workers) {
    state.counters["pixels/s"] = benchmark::Counter(pixels, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["bytes/s"] = benchmark::Counter(workload, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["workers"] = static_cast<double>(workers);
}

template <class Core>
void bm_morvane(benchmark::State& state) {
    const long width = state.range(0), height = state.range(1), mask_mode = state.range(2);
    const long workers = worker_count(state.range(3));
    Frame<Core> in(width, height), out(width, height), mask(width, height);
    in.fill_pattern(1);
    mask.fill_pattern(2);

    Kernel_Morvane<Layer<Core>, Implementation_Cpu> kernel(typical_parameters<Core>(in.layer(), out.layer()));
    if (mask_mode != 0) kernel.parameters.mask = mask.layer();
    kernel.parameters.no_warp_on_circles = mask_mode == 2;

    const Render_Context context = pool_context(pool_for(workers));
    for (auto _ : state) {
        kernel.launch(context);
        benchmark::DoNotOptimize(out.bytes.data());
        benchmark::ClobberMemory();
    }
    set_counters(state, static_cast<double>(width * height), static_cast<double>(kernel.workload()), workers);
}

// The baseline row: read the input row, write the output row.
template <class Core>
struct Copy_Parameters {
    Layer<Core> image_in;
    Layer<Core> image_out;
};

template <class Core>
void copy_row(const ThreadPool::Iteration& iteration, Render_Context context, const Copy_Parameters<Core>& p) {
    const auto* source = reinterpret_cast<const char*>(p.image_in.data) + iteration.index * p.image_in.pitch;
    auto* target = reinterpret_cast<char*>(p.image_out.data) + iteration.index * p.image_out.pitch;
    std::memcpy(target, source, static_cast<std::size_t>(p.image_out.description.width * Core::pixel_size));
    context.check_abort();
}

template <class Core>
void bm_baseline_copy(benchmark::State& state) {
    const long width = state.range(0), height = state.range(1);
    const long workers = worker_count(state.range(3));
    Frame<Core> in(width, height), out(width, height);
    in.fill_pattern(1);
    Copy_Parameters<Core> parameters{in.layer(), out.layer()};

    const Render_Context context = pool_context(pool_for(workers));
    for (auto _ : state) {
        kernel_launch_cpu(height, &copy_row<Core>, context, parameters);
        benchmark::DoNotOptimize(out.bytes.data());
        benchmark::ClobberMemory();
    }
    const double bytes = 2.0 * static_cast<double>(width * height) * Core::pixel_size;  // the kernel's workload without a mask
    set_counters(state, static_cast<double>(width * height), bytes, workers);
}

void kernel_arguments(benchmark::internal::Benchmark* b) {
    b->ArgNames({"width", "height", "mask", "workers"});
    for (long workers : {1L, 0L})
        for (auto size : {std::pair<long, long>{1920, 1080}, std::pair<long, long>{3840, 2160}})
            for (long mask : {0L, 1L, 2L}) b->Args({size.first, size.second, mask, workers});
    b->UseRealTime()->Unit(benchmark::kMillisecond);
}

void baseline_arguments(benchmark::internal::Benchmark* b) {
    b->ArgNames({"width", "height", "mask", "workers"});
    for (long workers : {1L, 0L})
        for (auto size : {std::pair<long, long>{1920, 1080}, std::pair<long, long>{3840, 2160}})
            b->Args({size.first, size.second, 0, workers});
    b->UseRealTime()->Unit(benchmark::kMillisecond);
}

BENCHMARK_TEMPLATE(bm_morvane, Argb_8)->Apply(kernel_arguments);
BENCHMARK_TEMPLATE(bm_morvane, Argb_16)->Apply(kernel_arguments);
BENCHMARK_TEMPLATE(bm_morvane, Argb_32f)->Apply(kernel_arguments);
BENCHMARK_TEMPLATE(bm_baseline_copy, Argb_8)->Apply(baseline_arguments);
BENCHMARK_TEMPLATE(bm_baseline_copy, Argb_16)->Apply(baseline_arguments);
BENCHMARK_TEMPLATE(bm_baseline_copy, Argb_32f)->Apply(baseline_arguments);

}  // namespace
}  // namespace qm

BENCHMARK_MAIN();
