// Frames in flight: the render sees every frame once, in order, on the calling
// thread; streams read and write in order; the first failure stops the run.

#include "tool/pipeline/frame_pipeline.h"
#include "tool/cli/tool_error.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <mutex>
#include <thread>
#include <vector>

namespace qm::tool {
namespace {

using ::testing::ElementsAreArray;

// Frames whose single pixel holds the frame's number; optionally a stream, and
// failing at one frame.
class Numbered_Frames : public Frame_Reader, public Frame_Writer {
public:
    // An index is never negative, so the default -1 means that reads or writes do not fail.
    Numbered_Frames(bool stream, long failing_read = -1, long failing_write = -1)
        : stream(stream), failing_read(failing_read), failing_write(failing_write) {}
    bool in_order() const override { return stream; }

    // The failure is thrown before the index is recorded, so `reads` holds just the frames that
    // were read in full. Runs here have at most 50 frames, so each number fits the pixel's one
    // byte.
    void read(std::size_t index, Frame_Layers& into) override {
        if (static_cast<long>(index) == failing_read) throw Bad_Input("frame " + std::to_string(index) + " is cut");
        into.input->reshape({}, 1, 1, 4);
        into.input->bytes[0] = static_cast<unsigned char>(index);
        std::lock_guard<std::mutex> lock(mutex);
        reads.push_back(static_cast<long>(index));
    }
    // Keeps the first byte next to the index, so a test can tell whether the writer got what the
    // render produced.
    void write(std::size_t index, standalone::World_Pixels& pixels) override {
        if (static_cast<long>(index) == failing_write) throw Bad_Input("disk full");
        std::lock_guard<std::mutex> lock(mutex);
        writes.push_back(static_cast<long>(index));
        written_values.push_back(pixels.bytes[0]);
    }
    void finish() override {}

    bool stream;
    long failing_read, failing_write;
    // Guards the three vectors below, since reads and writes may come from other threads than the
    // caller's. The tests look at them without the lock, after run_frames has returned.
    std::mutex mutex;
    std::vector<long> reads, writes;
    std::vector<int> written_values;
};

TEST(Frame_Pipeline, RendersEveryFrameInOrderOnTheCallingThread) {
    for (bool stream : {false, true}) {
        // One frame at a time, a few, and more than the 20 frames there are.
        for (std::size_t in_flight : {1u, 3u, 40u}) {
            Numbered_Frames frames(stream);
            std::vector<long> rendered;
            const auto caller = std::this_thread::get_id();
            run_frames(
                20, in_flight, frames,
                [&](std::size_t index, const Frame_Layers& layers, standalone::World_Pixels& output) {
                    EXPECT_EQ(std::this_thread::get_id(), caller);
                    EXPECT_EQ(layers.input->bytes[0], index);
                    output.reshape({}, 1, 1, 4);
                    // Output bytes run from 100 to 119 and input bytes from 0 to 19, so a writer
                    // handed the input pixels would show up below.
                    output.bytes[0] = static_cast<unsigned char>(100 + index);
                    rendered.push_back(static_cast<long>(index));
                },
                frames, [] {});
            std::vector<long> all(20);
            for (long i = 0; i < 20; ++i) all[i] = i;
            EXPECT_EQ(rendered, all);
            // Order is demanded of streams alone; other files may be read and written in any
            // order.
            if (stream) {
                EXPECT_EQ(frames.reads, all);
                EXPECT_EQ(frames.writes, all);
            }
            // Once sorted, the list equals 0 to 19 only if no frame was dropped or written twice.
            std::sort(frames.writes.begin(), frames.writes.end());
            EXPECT_EQ(frames.writes, all) << in_flight;
            std::vector<int> values = frames.written_values;
            std::sort(values.begin(), values.end());
            for (int i = 0; i < 20; ++i) EXPECT_EQ(values[i], 100 + i);
        }
    }
}

TEST(Frame_Pipeline, TheFirstFailureStopsTheRun) {
    struct Case {
        long failing_read, failing_write;
        const char* said;
    };
    // A read failing midway, a write failing while later frames may be under way, and a read
    // failing on the very first frame.
    for (const Case& c : {Case{7, -1, "frame 7 is cut"}, Case{-1, 4, "disk full"}, Case{0, -1, "frame 0 is cut"}}) {
        Numbered_Frames frames(false, c.failing_read, c.failing_write);
        long rendered = 0;
        try {
            run_frames(
                50, 4, frames,
                [&](std::size_t, const Frame_Layers&, standalone::World_Pixels& output) {
                    output.reshape({}, 1, 1, 4);
                    ++rendered;
                },
                frames, [] {});
            ADD_FAILURE() << "no failure";
        } catch (const Bad_Input& error) {
            EXPECT_STREQ(error.what(), c.said);
        }
        // Just an upper bound: with up to 4 frames in flight, some frames after a failing write
        // may already be rendered.
        EXPECT_LT(rendered, 50);
    }

    // A check that raises (Ctrl-C) stops it as well.
    Numbered_Frames frames(false);
    long rendered = 0;
    EXPECT_THROW(run_frames(
                     50, 4, frames,
                     [&](std::size_t, const Frame_Layers&, standalone::World_Pixels& output) {
                         output.reshape({}, 1, 1, 4);
                         ++rendered;
                     },
                     frames,
                     [&] {
                         // Raised from the check callback, not from the reader, the writer or the
                         // render.
                         if (rendered == 3) throw std::runtime_error("interrupted");
                     }),
                 std::runtime_error);
    // The count is exact here, so the check has to run between the third render and the fourth.
    EXPECT_EQ(rendered, 3);
}

}  // namespace
}  // namespace qm::tool
