// The thread pool's workers, the handing out of items and failures passed to the caller.

#include "util/thread_pool.h"

#include <sched.h>

#include <algorithm>
#include <utility>

#include "base/system.h"
#include "util/assert.h"
#include "util/log_system.h"
#include "util/mutex_lock.h"
#include "util/singleton.h"

namespace qm {

namespace {

// The pool the current thread works for, or null on every thread the pools did not
// create. Only the thread itself writes it, so asking needs no lock and cannot race
// with a pool being rebuilt on another thread.
thread_local const ThreadPool* worker_of = nullptr;

// The pool whose job the current thread is running as worker 0, if any.
thread_local const ThreadPool* caller_of = nullptr;

// Marks the calling thread as worker 0 of `pool` for the span of one job.
class Caller_Scope {
public:
    explicit Caller_Scope(const ThreadPool* pool) : previous(caller_of) { caller_of = pool; }
    ~Caller_Scope() { caller_of = previous; }
    Caller_Scope(const Caller_Scope&) = delete;
    Caller_Scope& operator=(const Caller_Scope&) = delete;

private:
    const ThreadPool* previous;
};

void log_thread_creation_failure(long number, long cpus, int error) {
    write_log_entry(Log_System::Warning, log_warning_banner, "failed to create pthread nr ", number, "of ", cpus,
                    "error code: ", error, "\n");
}

}  // namespace

Thread_Signal::Thread_Signal() {
    pthread_mutex_init(&mutex, nullptr);
    condition_valid = pthread_cond_init(&condition, nullptr) == 0;
}

Thread_Signal::~Thread_Signal() {
    if (condition_valid) pthread_cond_destroy(&condition);
    pthread_mutex_destroy(&mutex);
}

void Thread_Signal::set() {
    Mutex_Lock guard(mutex);
    if (flag) return;
    flag = true;
    if (waiters != 0 && condition_valid) pthread_cond_broadcast(&condition);
}

void Thread_Signal::reset() {
    Mutex_Lock guard(mutex);
    flag = false;
}

void Thread_Signal::wait() {
    Mutex_Lock guard(mutex);
    while (!flag) {
        if (!condition_valid) {
            // Without a condition variable the signal still works, by polling.
            pthread_mutex_unlock(&mutex);
            sched_yield();
            pthread_mutex_lock(&mutex);
            continue;
        }
        ++waiters;
        pthread_cond_wait(&condition, &mutex);
        --waiters;
    }
}

ThreadPool::ThreadData::ThreadData() = default;
ThreadPool::ThreadData::~ThreadData() = default;  // members go in reverse: exited, done, ready

ThreadPool::ThreadPool() {
    init_recursive_mutex(counter_lock);
    init_recursive_mutex(run_lock);
    std::fill(std::begin(threads), std::end(threads), pthread_t{});
}

ThreadPool::~ThreadPool() {
    stop();
    thread_data.clear();
    pthread_mutex_destroy(&counter_lock);
    pthread_mutex_destroy(&run_lock);
    job = nullptr;
}

void ThreadPool::set_thread_count(long cpus) {
    ASSERT(cpus > 0);
    // Inside one of its own jobs the pool cannot be rebuilt: its workers are busy and
    // the job's caller waits for them. Nested runs go inline anyway.
    if (is_worker_thread() || caller_of == this) return;
    cpus = std::min(cpus, max_threads);

    Mutex_Lock guard(run_lock);
    if (thread_count == cpus) return;
    stop();
    thread_count = 1;

    thread_data.resize(static_cast<std::size_t>(cpus));
    for (long i = 0; i < cpus; ++i) {
        auto data = std::make_shared<ThreadData>();
        data->index = i;
        data->ready.reset();
        data->done.reset();
        data->exited.reset();
        data->pool = this;
        thread_data[static_cast<std::size_t>(i)] = std::move(data);
    }
    for (long i = 1; i < cpus; ++i) {
        const int error = pthread_create(&threads[i], nullptr, &ThreadPool::worker_entry,
                                         thread_data[static_cast<std::size_t>(i)].get());
        if (error != 0) {
            threads[i] = pthread_t{};
            log_thread_creation_failure(i, cpus, error);
            break;
        }
        ++thread_count;
    }
}

void ThreadPool::run(long count, Job job) {
    count = std::max(count, 0L);

    // A job started from inside one of our jobs, on any of its threads, runs here in
    // order: starting it on the pool would overwrite the running job.
    if (is_worker_thread() || caller_of == this) {
        for (long i = 0; i < count; ++i) job(Iteration{i, count, 0, 1});
        return;
    }

    Mutex_Lock guard(run_lock);
    if (thread_count < 1) {
        // Never sized: there is no worker 0 record yet, so the calling thread works alone.
        for (long i = 0; i < count; ++i) job(Iteration{i, count, 0, 1});
        return;
    }

    const long active = std::min(thread_count, count);
    item_count = count;
    next_item = 0;
    this->job = std::move(job);
    stopping = false;

    // Sizing already numbered the records; a worker that is still starting reads them,
    // so they are only written when they differ.
    for (long i = 0; i < active; ++i) {
        ThreadData& data = *thread_data[static_cast<std::size_t>(i)];
        if (data.index != i) data.index = i;
        if (data.pool != this) data.pool = this;
    }
    // `done` is reset before `ready` is set, so a stale `done` is never taken for this job.
    for (long i = 1; i < active; ++i) {
        thread_data[static_cast<std::size_t>(i)]->done.reset();
        thread_data[static_cast<std::size_t>(i)]->ready.set();
    }

    try {
        Caller_Scope caller(this);
        take_items(*thread_data[0]);
    } catch (...) {
        keep_first_failure();
    }
    // The other workers finish the remaining items before a failure travels on.
    for (long i = 1; i < active; ++i) thread_data[static_cast<std::size_t>(i)]->done.wait();
    this->job = nullptr;
    if (first_failure) std::rethrow_exception(std::exchange(first_failure, nullptr));
}

void ThreadPool::keep_first_failure() {
    Mutex_Lock guard(counter_lock);
    if (!first_failure) first_failure = std::current_exception();
}

bool ThreadPool::is_worker_thread() const { return worker_of == this; }

void* ThreadPool::worker_entry(void* argument) {
    auto& data = *static_cast<ThreadData*>(argument);
    worker_of = data.pool;
    data.pool->worker_main(data);
    return nullptr;
}

void ThreadPool::worker_main(ThreadData& data) {
    data.ready.wait();
    while (!stopping) {
        try {
            take_items(data);
        } catch (...) {
            // A failing item ends this worker's share; the others take the rest and the
            // caller of run gets the failure.
            keep_first_failure();
        }
        data.ready.reset();
        data.done.set();
        data.ready.wait();
    }
    data.exited.set();
}

void ThreadPool::take_items(ThreadData& data) {
    for (;;) {
        long item;
        {
            Mutex_Lock guard(counter_lock);
            item = next_item++;
        }
        if (item >= item_count) return;
        job(Iteration{item, item_count, data.index, thread_count});
    }
}

void ThreadPool::stop() {
    stopping = true;
    if (thread_count >= 2) {
        for (long i = 1; i < thread_count; ++i) thread_data[static_cast<std::size_t>(i)]->ready.set();
        for (long i = 1; i < thread_count; ++i) thread_data[static_cast<std::size_t>(i)]->exited.wait();
        for (long i = 1; i < thread_count; ++i) {
            pthread_join(threads[i], nullptr);
            threads[i] = pthread_t{};
        }
    }
    thread_data.clear();
}

long get_cpu_count(long requested) {
    const long cpus = available_cpu_count();
    if (requested < 1 || requested > cpus) return cpus;
    return requested;
}

}  // namespace qm
