// The kernel framework: row launches on serial and pooled contexts, and their failures.

#include "image/kernel.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <stdexcept>
#include <thread>
#include <vector>

#include "support/test_image.h"

namespace qm {
namespace {

struct Record {
    int value = 0;
};

// Rows the launcher ran, by index, and what each saw of the record.
struct Calls {
    std::vector<long> indices;
    std::vector<int> values;
};

Calls* calls = nullptr;

void recording_row(const ThreadPool::Iteration& iteration, Render_Context, const Record& record) {
    calls->indices.push_back(iteration.index);
    calls->values.push_back(record.value);
}

class Kernel_Launch : public ::testing::Test {
protected:
    void SetUp() override { calls = &recorded; }
    void TearDown() override { calls = nullptr; }
    Calls recorded;
};

TEST_F(Kernel_Launch, RunsEveryItemOnceInOrderOnASerialContext) {
    for (long count : {0L, 1L, 5L}) {
        recorded = {};
        Record record;
        kernel_launch_cpu(count, &recording_row, test::serial_context(), record);
        std::vector<long> expected;
        for (long i = 0; i < count; ++i) expected.push_back(i);
        EXPECT_EQ(recorded.indices, expected) << "count " << count;
    }
}

TEST_F(Kernel_Launch, RowsUseTheLaunchersCopyOfTheRecord) {
    Record record{7};
    // The context's first item changes the caller's record; later rows must not see it.
    Render_Context context = test::serial_context();
    context.parallel_for = [&record](long count, std::function<void(const ThreadPool::Iteration&)> job) {
        for (long i = 0; i < count; ++i) {
            job(ThreadPool::Iteration{i, count, 0, 1});
            record.value = 99;
        }
    };
    kernel_launch_cpu(3, &recording_row, context, record);
    EXPECT_EQ(recorded.values, (std::vector<int>{7, 7, 7}));
}

TEST_F(Kernel_Launch, ContextWithoutParallelForFailsBeforeAnyRow) {
    Record record;
    Render_Context context = test::serial_context();
    context.parallel_for = nullptr;
    EXPECT_THROW(kernel_launch_cpu(4, &recording_row, context, record), std::bad_function_call);
    EXPECT_TRUE(recorded.indices.empty());
}

TEST(Kernel_Launch_Pool, RowFailureOnTheCallingThreadPassesOutAfterThePoolIsIdle) {
    ThreadPool pool;
    pool.set_thread_count(4);
    std::atomic<long> finished{0};
    const auto row = [&finished](const ThreadPool::Iteration& iteration, Render_Context, const Record&) {
        if (iteration.thread_index == 0) throw std::runtime_error("row failed");
        // The other workers are slow, so the calling thread surely takes an item.
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ++finished;
    };
    Record record;
    EXPECT_THROW(kernel_launch_cpu(64, row, test::pool_context(pool), record), std::runtime_error);
    EXPECT_GT(finished.load(), 0);
    // The pool is usable again: every item of a new launch runs.
    std::atomic<long> ran{0};
    const auto counting = [&ran](const ThreadPool::Iteration&, Render_Context, const Record&) { ++ran; };
    kernel_launch_cpu(100, counting, test::pool_context(pool), record);
    EXPECT_EQ(ran.load(), 100);
}

TEST(Kernel_Implementation_Cpu, ReportsTheCpuPipeline) {
    struct Empty_Kernel : Kernel_Implementation<Implementation_Cpu> {
        void launch(Render_Context) override {}
        std::string name() const override { return "empty"; }
        std::int64_t workload() const override { return 0; }
    };
    Empty_Kernel kernel;
    const Kernel& base = kernel;
    EXPECT_EQ(base.implementation(), QM_Render_Pipeline::Cpu);
    EXPECT_EQ(static_cast<int>(base.implementation()), 0);
}

}  // namespace
}  // namespace qm
