// What a render and its kernels may ask of the host: memory, abort checks, threads.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "image/geometry.h"
#include "util/memory.h"
#include "util/memory_2d.h"
#include "util/thread_pool.h"
#include "util/timing_table.h"

namespace qm {

enum class QM_Render_Pipeline { Cpu = 0 };

namespace Channel {
enum class Category { Depth = 0 };
enum class Type { Float = 0, Double = 1 };
}  // namespace Channel

// What a render and its kernels may ask of the outside world, as function objects
// the host adapter binds to its own state. Copies are valid for one host command.
struct Render_Context {
    std::function<std::shared_ptr<Mapped_Memory>(std::shared_ptr<Memory_Cpu>)> map_memory;
    std::function<std::shared_ptr<Mapped_Memory>(long size)> make_memory;
    std::function<std::shared_ptr<Mapped_Memory_2d>(std::shared_ptr<Memory_2d_Cpu>)> map_memory_2d;
    std::function<std::shared_ptr<Mapped_Memory_2d>(long width, long height)> make_memory_2d;
    std::function<Vector_2<long>()> source_size;
    std::function<void()> check_abort;
    std::function<long(long request)> cpu_count;
    std::function<void(long count, std::function<void(const ThreadPool::Iteration&)> job)> parallel_for;
    std::function<void(std::string name)> time_stamp;
    std::function<std::shared_ptr<Timing_Table::Scope_Timer>(QM_Render_Pipeline pipeline, std::string name, long count)>
        scope_timer;
    std::function<std::shared_ptr<Timing_Table::Scope_Section>(std::string name)> scope_section;
};

}  // namespace qm
