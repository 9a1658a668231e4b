// Frames in flight: decode, render and encode overlapped on worker threads.

#include "tool/pipeline/frame_pipeline.h"

#include "base/system.h"
#include "tool/system/platform.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace qm::tool {

namespace {

// The state the calling thread and the workers share. Frame i decodes into input
// slot i % in_flight and renders into output slot i % in_flight, so a frame's
// decode waits for the render of the frame that used its slot before, and its
// render for the encode of that frame.
class Pipeline {
public:
    Pipeline(std::size_t count, std::size_t in_flight, Frame_Reader& reader, Frame_Writer& writer)
        : count(count), in_flight(in_flight), reader(reader), writer(writer), inputs(in_flight), outputs(in_flight),
          decoded(count, false), written(count, false) {
        for (std::size_t i = 0; i < std::min(in_flight, count); ++i) workers.emplace_back([this] { work(); });
    }

    // Frames still in flight are dropped; running ones end first, as their buffers
    // are this object's.
    ~Pipeline() {
        {
            std::lock_guard<std::mutex> lock(mutex);
            stopping = true;
            tasks.clear();
        }
        changed.notify_all();
        for (std::thread& worker : workers) worker.join();
    }

    void run(const Frame_Render& render, const Frame_Check& check) {
        std::size_t next_decode = 0;
        for (std::size_t frame = 0; frame < count; ++frame) {
            for (; next_decode < count && next_decode < frame + in_flight; ++next_decode)
                post([this, index = next_decode] { decode(index); });
            wait_until(check, [&] { return decoded[frame]; });
            if (frame >= in_flight) wait_until(check, [&] { return written[frame - in_flight]; });
            check();
            standalone::World_Pixels& output = outputs[frame % in_flight];
            render(frame, inputs[frame % in_flight], output);
            post([this, frame] { encode(frame); });
        }
        for (std::size_t frame = 0; frame < count; ++frame) wait_until(check, [&] { return written[frame]; });
    }

private:
    void post(std::function<void()> task) {
        {
            std::lock_guard<std::mutex> lock(mutex);
            tasks.push_back(std::move(task));
        }
        changed.notify_all();
    }

    // Waits for `ready`, running `check` every few milliseconds; raises the first
    // failure of a worker.
    template <class Ready>
    void wait_until(const Frame_Check& check, Ready ready) {
        for (;;) {
            {
                std::unique_lock<std::mutex> lock(mutex);
                changed.wait_for(lock, std::chrono::milliseconds(20), [&] { return failure || ready(); });
                if (failure) std::rethrow_exception(failure);
                if (ready()) return;
            }
            check();
        }
    }

    void work() {
        for (;;) {
            std::function<void()> task;
            {
                std::unique_lock<std::mutex> lock(mutex);
                changed.wait(lock, [&] { return stopping || !tasks.empty(); });
                if (stopping) return;
                task = std::move(tasks.front());
                tasks.pop_front();
            }
            try {
                task();
            } catch (...) {
                std::lock_guard<std::mutex> lock(mutex);
                if (!failure) failure = std::current_exception();
                stopping = true;
            }
            changed.notify_all();
        }
    }

    // A stream reads and writes its frames in order: the task of a frame waits for
    // the one before it, which a worker already runs, since tasks start in order.
    void in_turn(bool ordered, std::size_t& next, std::size_t index) {
        if (!ordered) return;
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait(lock, [&] { return stopping || next == index; });
    }

    void done_turn(bool ordered, std::size_t& next, std::vector<bool>& finished, std::size_t index) {
        {
            std::lock_guard<std::mutex> lock(mutex);
            finished[index] = true;
            if (ordered) ++next;
        }
        changed.notify_all();
    }

    void decode(std::size_t index) {
        in_turn(reader.in_order(), next_read, index);
        if (is_stopping()) return;
        reader.read(index, inputs[index % in_flight]);
        done_turn(reader.in_order(), next_read, decoded, index);
    }

    void encode(std::size_t index) {
        in_turn(writer.in_order(), next_write, index);
        if (is_stopping()) return;
        writer.write(index, outputs[index % in_flight]);
        done_turn(writer.in_order(), next_write, written, index);
    }

    bool is_stopping() {
        std::lock_guard<std::mutex> lock(mutex);
        return stopping;
    }

    const std::size_t count, in_flight;
    Frame_Reader& reader;
    Frame_Writer& writer;
    std::vector<Frame_Layers> inputs;
    std::vector<standalone::World_Pixels> outputs;

    std::mutex mutex;
    std::condition_variable changed;
    std::deque<std::function<void()>> tasks;
    std::vector<bool> decoded, written;
    std::size_t next_read = 0, next_write = 0;
    std::exception_ptr failure;
    bool stopping = false;
    std::vector<std::thread> workers;
};

}  // namespace

void run_frames(std::size_t count, std::size_t in_flight, Frame_Reader& reader, const Frame_Render& render,
                Frame_Writer& writer, const Frame_Check& check) {
    Pipeline pipeline(count, std::max<std::size_t>(1, in_flight), reader, writer);
    pipeline.run(render, check);
}

std::size_t usable_processors() { return static_cast<std::size_t>(available_cpu_count()); }

std::size_t frames_in_flight_for_memory(std::size_t wanted, std::size_t frame_bytes) {
    const std::int64_t available = system_available_memory();
    if (available <= 0 || frame_bytes == 0) return std::max<std::size_t>(1, wanted);
    return std::clamp<std::size_t>(static_cast<std::size_t>(available) / 2 / frame_bytes, 1,
                                   std::max<std::size_t>(1, wanted));
}

}  // namespace qm::tool
