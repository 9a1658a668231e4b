#pragma once

// Frames in flight: while the plug-in renders one frame, the next ones decode and
// the earlier ones encode, several at once on worker threads. The plug-in still
// sees the frames one at a time and in order, on the calling thread, as a host's
// render queue hands them out. Buffers go round: a frame's pixels are decoded into
// a buffer that an earlier frame gave back, never a new one.

#include "standalone_host/world_pixels.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <string>

namespace qm::tool {

// A frame's layers as decoded: its input and, when the render has one, its mask
// (which may be the input itself, or one image shared by every frame).
struct Frame_Layers {
    std::shared_ptr<standalone::World_Pixels> input = std::make_shared<standalone::World_Pixels>();
    std::shared_ptr<const standalone::World_Pixels> mask;
    std::shared_ptr<standalone::World_Pixels> mask_buffer;  // for a mask of the frame's own, reused
};

// Where frames come from: image files, or a video stream.
class Frame_Reader {
public:
    virtual ~Frame_Reader() = default;
    // True when frames must be read one after another in order (a stream); false
    // when several may be read at once, in any order (files).
    virtual bool in_order() const = 0;
    // Decodes frame `index` into `into`, whose buffers it reuses. Raises Bad_Input.
    virtual void read(std::size_t index, Frame_Layers& into) = 0;
};

// Where rendered frames go. What a writer puts in place before `finish` is whole
// (image files, one by one); dropped unfinished, it leaves no temporary behind.
class Frame_Writer {
public:
    virtual ~Frame_Writer() = default;
    virtual bool in_order() const = 0;
    // Encodes frame `index`; `pixels` (the render's world layout) may be changed in
    // place. Raises Bad_Input.
    virtual void write(std::size_t index, standalone::World_Pixels& pixels) = 0;
    // Puts every frame in place, after the last one was written.
    virtual void finish() = 0;
    // After a run that failed or was `interrupted`, with no write under way: keeps
    // what can be kept of the frames written and says what, to end the failure's
    // message (empty: nothing was kept).
    virtual std::string keep_after_failure(bool /*interrupted*/) { return {}; }
};

// Renders one frame on the calling thread, its output into `output`.
using Frame_Render =
    std::function<void(std::size_t index, const Frame_Layers& layers, standalone::World_Pixels& output)>;
// Asked between frames; raising from it stops the run.
using Frame_Check = std::function<void()>;

// Runs `count` frames through reader, render and writer with at most `in_flight`
// frames decoded or rendered but not yet written, and returns when every frame is
// written; the caller finishes the writer. The first failure of any frame stops
// the run: frames still in flight are dropped and the failure is raised. `check`
// runs between frames and while waiting.
void run_frames(std::size_t count, std::size_t in_flight, Frame_Reader& reader, const Frame_Render& render,
                Frame_Writer& writer, const Frame_Check& check);

// The processors this process may run on (its affinity, as taskset or a
// container's CPU set limit it, and its CPU quota): available_cpu_count().
std::size_t usable_processors();

// Frames in flight that fit in memory: each needs `frame_bytes`; at most
// `wanted`, at least 1, and no more than half the memory the system has available.
std::size_t frames_in_flight_for_memory(std::size_t wanted, std::size_t frame_bytes);

}  // namespace qm::tool
