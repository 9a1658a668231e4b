// Full launches of the dot kernel through kernel_launch_cpu on a real thread pool,
// against a baseline that moves the same bytes (reads the input, writes the output)
// through the same launcher and pool.
//
//   morvane_kernel_bench [--path=eight|four|two|no-shortcuts] [--benchmark_filter=...]
//                        [--benchmark_out=result.json]
//
// --path keeps the rows to one path where the processor has it: eight lanes
// (AVX-512), four (AVX2) or two (SSE2), each with the exact shortcuts that pay on
// it, or no-shortcuts: four lanes without any shortcut. Without it the rows take
// the widest lanes.
// Arguments of each benchmark: width, height, mask mode (0 none, 1 per pixel,
// 2 per circle), workers (1, or 0 for every CPU).

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <vector>

#include "bench/morvane_bench_frames.h"
#include "effect/morvane_kernel.h"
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

void set_counters(benchmark::State& state, double pixels, double workload, long workers) {
    state.counters["pixels/s"] = benchmark::Counter(pixels, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["bytes/s"] = benchmark::Counter(workload, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["workers"] = static_cast<double>(workers);
}

template <class Core>
void bm_morvane(benchmark::State& state) {
    const long width = state.range(0), height = state.range(1), mask_mode = state.range(2);
    const long workers = worker_count(state.range(3));
    test::Test_Image<Core> in(width, height), out(width, height), mask(width, height);
    test::fill_pattern(in, 1);
    test::fill_pattern(mask, 2);

    Kernel_Morvane<Layer<Core>, Implementation_Cpu> kernel(
        test::typical_halftone_record<Core>(in.layer(), out.layer()));
    if (mask_mode != 0) kernel.parameters.mask = mask.layer();
    kernel.parameters.no_warp_on_circles = mask_mode == 2;

    const Render_Context context = test::pool_context(pool_for(workers));
    for (auto _ : state) {
        kernel.launch(context);
        benchmark::DoNotOptimize(out.bytes());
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
    test::Test_Image<Core> in(width, height), out(width, height);
    test::fill_pattern(in, 1);
    Copy_Parameters<Core> parameters{in.layer(), out.layer()};

    const Render_Context context = test::pool_context(pool_for(workers));
    for (auto _ : state) {
        kernel_launch_cpu(height, &copy_row<Core>, context, parameters);
        benchmark::DoNotOptimize(out.bytes());
        benchmark::ClobberMemory();
    }
    const double bytes =
        2.0 * static_cast<double>(width * height) * Core::pixel_size;  // the kernel's workload without a mask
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

int main(int argc, char** argv) {
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--path=", 7) == 0) qm::set_kernel_morvane_path(qm::bench::path_named(argv[i] + 7));
        else argv[kept++] = argv[i];
    }
    argc = kept;
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
