// A pool of POSIX threads sharing out the items of one job at a time; a thread signal.
#pragma once

#include <pthread.h>

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <vector>

namespace qm {

// A flag with a condition variable: set wakes every waiter, waiting does not clear it.
class Thread_Signal {
public:
    Thread_Signal();
    ~Thread_Signal();
    Thread_Signal(const Thread_Signal&) = delete;
    Thread_Signal& operator=(const Thread_Signal&) = delete;

    void set();
    void reset();
    void wait();

private:
    pthread_mutex_t mutex;
    pthread_cond_t condition;
    bool flag = false;
    std::uint32_t waiters = 0;
    bool condition_valid = false;
};

// Runs one job at a time on a fixed set of POSIX threads plus the calling thread,
// which always works as worker 0. Items are handed out one at a time from a shared
// counter, so fast and slow items balance themselves.
class ThreadPool {
public:
    struct Iteration {
        long index;
        long count;
        long thread_index;
        long thread_count;
    };
    using Job = std::function<void(const Iteration&)>;

    // The table of thread handles bounds the number of workers.
    static constexpr long max_threads = 1024;

    ThreadPool();
    ~ThreadPool();
    ThreadPool(const ThreadPool&) = delete;
    ThreadPool& operator=(const ThreadPool&) = delete;

    // Builds the pool with `cpus` workers, the calling thread included (at most
    // max_threads); returns at once when the number is unchanged. Asserts cpus > 0.
    // Called from inside one of the pool's jobs it changes nothing.
    void set_thread_count(long cpus);
    // Calls `job` once for every item 0 .. count-1 (a negative count is 0) and
    // returns when all are done. Called from inside one of the pool's jobs, the items
    // run inline, in order, as worker 0 of 1. An exception ends the share of the
    // worker that raised it, the others take the remaining items, and the first one
    // raised on any worker (the calling thread included) reaches the caller once
    // every worker is idle.
    void run(long count, Job job);
    // True on the threads this pool created.
    bool is_worker_thread() const;

    long get_thread_count() const { return thread_count; }

    struct ThreadData {
        ThreadData();
        ~ThreadData();
        long index = 0;
        Thread_Signal ready;
        Thread_Signal done;
        Thread_Signal exited;
        ThreadPool* pool = nullptr;
    };

private:
    static void* worker_entry(void* argument);
    void worker_main(ThreadData& data);
    void take_items(ThreadData& data);
    // Keeps the exception in hand unless an earlier one of this job is kept already.
    void keep_first_failure();
    void stop();

    long thread_count = 0;
    long item_count = 0;
    long next_item = 0;
    bool stopping = false;
    Job job;
    std::exception_ptr first_failure;  // guarded by counter_lock
    pthread_mutex_t counter_lock;
    pthread_mutex_t run_lock;
    pthread_t threads[max_threads];
    std::vector<std::shared_ptr<ThreadData>> thread_data;
};

// Number of logical CPUs to use for a request: the request when it lies in
// 1 .. CPU count, otherwise the CPU count (so -1 asks for all of them). The CPU
// count is the process's: available_cpu_count().
long get_cpu_count(long requested);

}  // namespace qm
