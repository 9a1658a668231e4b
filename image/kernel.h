// The kernel framework: a kernel as an object, and its launch over rows on the CPU.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>

#include "image/render_context.h"
#include "util/thread_pool.h"

namespace qm {

// Names the CPU implementation in template arguments.
struct Implementation_Cpu {};

// An image computation packaged as an object: it carries its parameter record,
// describes itself and runs on one implementation.
class Kernel {
public:
    virtual void launch(Render_Context context) = 0;
    virtual QM_Render_Pipeline implementation() const = 0;
    virtual std::string name() const = 0;
    // Estimate of the bytes the kernel touches.
    virtual std::int64_t workload() const = 0;
    virtual ~Kernel() = default;
};

template <class Implementation>
class Kernel_Implementation;

// Base of every CPU kernel.
template <>
class Kernel_Implementation<Implementation_Cpu> : public Kernel {
public:
    QM_Render_Pipeline implementation() const override { return QM_Render_Pipeline::Cpu; }
};

// Binds a row function to its own copies of the render context and of the
// parameter record, leaving the iteration open. The rows therefore never see the
// caller's objects, and a change to the caller's record after the launch has
// started does not reach them.
template <class F, class P>
class Cpu_Kernel_Launch_Helper {
public:
    Cpu_Kernel_Launch_Helper(Render_Context context, F kernel, P& parameters)
        : function([kernel = std::move(kernel), context = std::move(context),
                    parameters = P(parameters)](ThreadPool::Iteration iteration) {
              // Each call gets its own copy of the context; the record is shared read-only.
              kernel(iteration, context, parameters);
          }) {}

    void pass_through(ThreadPool::Iteration iteration) { function(iteration); }

private:
    std::function<void(ThreadPool::Iteration)> function;
};

// Runs `kernel` for items 0 .. count - 1 as one parallel_for job of the context and
// returns when all have run. One item is one row; nothing is chunked here.
template <class F, class P>
void kernel_launch_cpu(long count, F kernel, Render_Context context, P& parameters) {
    Cpu_Kernel_Launch_Helper<F, P> helper(context, std::move(kernel), parameters);
    std::function<void(const ThreadPool::Iteration&)> job = [&helper](const ThreadPool::Iteration& iteration) {
        helper.pass_through(iteration);
    };
    context.parallel_for(count, job);
}

}  // namespace qm
