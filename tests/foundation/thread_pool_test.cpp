// Tests of the thread pool: items shared out, failures reaching the caller, nesting.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>
#include <tuple>
#include <vector>

#include "support/temp_folder.h"
#include "util/exception.h"
#include "util/log_system.h"
#include "util/singleton.h"
#include "util/thread_pool.h"

namespace {

using Iteration = qm::ThreadPool::Iteration;
using Record = std::tuple<long, long, long, long>;  // index, count, thread_index, thread_count

Record record(const Iteration& it) { return {it.index, it.count, it.thread_index, it.thread_count}; }

// Blocks until `expected` threads have arrived (or a generous time has passed, so a
// broken pool fails the test instead of hanging it).
class Rendezvous {
public:
    explicit Rendezvous(int expected) : expected(expected) {}
    bool arrive_and_wait() {
        std::unique_lock<std::mutex> guard(mutex);
        if (++arrived == expected) condition.notify_all();
        return condition.wait_for(guard, std::chrono::seconds(10), [this] { return arrived >= expected; });
    }

private:
    std::mutex mutex;
    std::condition_variable condition;
    int expected;
    int arrived = 0;
};

// Waits for a flag with the same time bound.
bool wait_for(const std::atomic<bool>& flag) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!flag && std::chrono::steady_clock::now() < until) std::this_thread::yield();
    return flag;
}

// Runs the items on the calling thread and returns what each call saw, in call order.
std::vector<Record> run_collecting(qm::ThreadPool& pool, long count) {
    std::vector<Record> seen;
    std::mutex guard;
    pool.run(count, [&](const Iteration& it) {
        std::lock_guard<std::mutex> lock(guard);
        seen.push_back(record(it));
    });
    return seen;
}

TEST(Thread_Pool_Test, SmallJobsRunOnTheCallingThreadOnly) {
    qm::ThreadPool one;
    one.set_thread_count(1);
    EXPECT_EQ(run_collecting(one, 3), (std::vector<Record>{{0, 3, 0, 1}, {1, 3, 0, 1}, {2, 3, 0, 1}}));

    qm::ThreadPool eight;
    eight.set_thread_count(8);
    EXPECT_TRUE(run_collecting(eight, 0).empty());
    EXPECT_TRUE(run_collecting(eight, -4).empty());
    EXPECT_EQ(run_collecting(eight, 1), (std::vector<Record>{{0, 1, 0, 8}}));
    EXPECT_FALSE(eight.is_worker_thread());

    qm::ThreadPool unsized;  // never sized: the caller works alone rather than failing
    EXPECT_EQ(run_collecting(unsized, 2), (std::vector<Record>{{0, 2, 0, 1}, {1, 2, 0, 1}}));
}

thread_local bool visited_before = false;

// With as many items as workers, each item blocks until all are in flight, so every
// worker takes exactly one: every thread index appears once, 0 on the calling thread.
TEST(Thread_Pool_Test, EveryWorkerTakesPartAndThreadsAreReusedWhileTheSizeIsUnchanged) {
    constexpr long workers = 4;
    qm::ThreadPool pool;
    const auto caller = std::this_thread::get_id();

    const auto run_once = [&] {
        Rendezvous all(workers);
        std::mutex guard;
        std::map<long, bool> reused;  // thread_index -> this thread ran an earlier job
        pool.run(workers, [&](const Iteration& it) {
            EXPECT_TRUE(all.arrive_and_wait());
            EXPECT_EQ(it.thread_count, workers);
            EXPECT_EQ(it.thread_index == 0, std::this_thread::get_id() == caller);
            EXPECT_EQ(pool.is_worker_thread(), it.thread_index != 0);
            std::lock_guard<std::mutex> lock(guard);
            reused[it.thread_index] = visited_before;
            visited_before = true;
        });
        EXPECT_EQ(reused.size(), static_cast<std::size_t>(workers));
        reused.erase(0);
        return reused;
    };

    pool.set_thread_count(workers);
    for (const auto& [index, reused] : run_once()) EXPECT_FALSE(reused) << index;
    pool.set_thread_count(workers);
    for (const auto& [index, reused] : run_once()) EXPECT_TRUE(reused) << index;
    pool.set_thread_count(workers - 1);
    pool.set_thread_count(workers);
    for (const auto& [index, reused] : run_once()) EXPECT_FALSE(reused) << index;
}

TEST(Thread_Pool_Test, ManyItemsAreEachProcessedOnce) {
    qm::ThreadPool pool;
    pool.set_thread_count(8);
    for (int round = 0; round < 50; ++round) {
        std::vector<std::atomic<int>> hits(997);
        pool.run(static_cast<long>(hits.size()), [&](const Iteration& it) {
            EXPECT_EQ(it.count, 997);
            EXPECT_LT(it.thread_index, 8);
            ++hits[static_cast<std::size_t>(it.index)];
        });
        for (const auto& hit : hits) ASSERT_EQ(hit, 1);
        if (round == 25) pool.set_thread_count(3);
    }
}

// Exceptions end the share of the worker that raised them; the others finish the job,
// and the exception reaches the caller only after every other item is done, whether
// it was raised on a created thread or on the calling thread.
TEST(Thread_Pool_Test, AnExceptionEndsOneWorkersShareAndReachesTheCaller) {
    constexpr long items = 64;
    for (const long failing_worker : {1L, 0L}) {
        SCOPED_TRACE(failing_worker);
        qm::ThreadPool pool;
        pool.set_thread_count(4);
        std::atomic<bool> thrown{false};
        std::atomic<long> failed_item{-1};
        std::vector<std::atomic<int>> hits(items);

        const auto job = [&](const Iteration& it) {
            if (it.thread_index == failing_worker) {
                failed_item = it.index;
                thrown = true;
                throw std::runtime_error("item failed");
            }
            EXPECT_TRUE(wait_for(thrown));  // keep items for the failing worker
            ++hits[static_cast<std::size_t>(it.index)];
        };
        EXPECT_THROW(pool.run(items, job), std::runtime_error);

        ASSERT_GE(failed_item, 0);
        for (long i = 0; i < items; ++i) EXPECT_EQ(hits[static_cast<std::size_t>(i)], i == failed_item ? 0 : 1) << i;

        // The pool stays usable, and a failure is not carried into the next job.
        std::atomic<long> later{0};
        EXPECT_NO_THROW(pool.run(10, [&](const Iteration&) { ++later; }));
        EXPECT_EQ(later, 10);
    }
}

// When several workers fail, the caller gets the first failure, wherever it was
// raised; an interruption raised later on the calling thread does not replace it.
TEST(Thread_Pool_Test, TheFirstOfSeveralFailuresReachesTheCaller) {
    qm::ThreadPool pool;
    pool.set_thread_count(4);
    std::atomic<bool> worker_failed{false};
    const auto job = [&](const Iteration& it) {
        if (it.thread_index == 1) {
            worker_failed = true;
            throw std::invalid_argument("first");
        }
        EXPECT_TRUE(wait_for(worker_failed));
        if (it.thread_index != 0) return;
        // Long enough for the pool to have caught the worker's exception.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        throw qm::Exception_Abort();
    };
    EXPECT_THROW(pool.run(32, job), std::invalid_argument);
}

TEST(Thread_Pool_Test, AnEmptyJobFailsOnTheCallingThread) {
    qm::ThreadPool pool;
    pool.set_thread_count(3);
    EXPECT_THROW(pool.run(5, qm::ThreadPool::Job{}), std::bad_function_call);
}

// A job started from inside a job, on a pool thread or on the calling thread, runs
// inline, in order, as worker 0 of 1; resizing from there changes nothing.
TEST(Thread_Pool_Test, NestedRunOnAPoolThreadRunsInline) {
    constexpr long workers = 4;
    qm::ThreadPool pool;
    pool.set_thread_count(workers);
    Rendezvous all(workers);
    std::mutex guard;
    std::map<long, std::vector<Record>> nested;

    pool.run(workers, [&](const Iteration& outer) {
        EXPECT_TRUE(all.arrive_and_wait());
        pool.set_thread_count(qm::get_cpu_count(-1) + 1);
        const auto thread = std::this_thread::get_id();
        std::vector<Record> seen;
        pool.run(3, [&](const Iteration& inner) {
            EXPECT_EQ(std::this_thread::get_id(), thread);
            seen.push_back(record(inner));
        });
        std::lock_guard<std::mutex> lock(guard);
        nested[outer.thread_index] = seen;
    });

    ASSERT_EQ(nested.size(), static_cast<std::size_t>(workers));
    for (const auto& [index, seen] : nested)
        EXPECT_EQ(seen, (std::vector<Record>{{0, 3, 0, 1}, {1, 3, 0, 1}, {2, 3, 0, 1}})) << index;
    EXPECT_EQ(pool.get_thread_count(), workers);
}

TEST(Thread_Pool_Test, NonPositiveSizeAsserts) {
    qm::test::Temp_Home home;
    qm::ThreadPool pool;
    for (const long cpus : {0L, -3L}) {
        EXPECT_THROW(pool.set_thread_count(cpus), qm::Exception_Assert);
        const std::string entry = qm::Singleton<qm::Log_System>::instance().history_snapshot().back();
        EXPECT_EQ(
            entry.find("-**###  ERROR  ###**-: -**### ASSERTION FAILED ###** (cpus > 0) in util/thread_pool line "), 0u)
            << entry;
        EXPECT_NE(entry.find(". ASSERT()\n"), std::string::npos);
    }
    EXPECT_EQ(pool.get_thread_count(), 0);
}

// The handle table has room for 1024 workers; larger requests are clamped.
TEST(Thread_Pool_Test, SizeIsClampedTo1024Workers) {
    qm::test::Temp_Home home;
    auto& log = qm::Singleton<qm::Log_System>::instance();
    const auto pool = std::make_unique<qm::ThreadPool>();
    pool->set_thread_count(5000);

    const std::string last = log.history_size() ? log.history_snapshot().back() : "";
    if (last.find("failed to create pthread nr ") != std::string::npos) {
        EXPECT_NE(last.find("of 1024error code: "), std::string::npos) << last;  // the machine ran out of threads
        EXPECT_LT(pool->get_thread_count(), 1024);
    } else {
        EXPECT_EQ(pool->get_thread_count(), 1024);
    }
    std::atomic<long> done{0};
    pool->run(2048, [&](const Iteration& it) {
        EXPECT_LT(it.thread_index, 1024);
        EXPECT_EQ(it.thread_count, pool->get_thread_count());
        ++done;
    });
    EXPECT_EQ(done, 2048);
}

}  // namespace
