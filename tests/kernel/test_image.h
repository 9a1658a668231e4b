#pragma once

#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "image/layer.h"
#include "image/render_context.h"
#include "util/thread_pool.h"

namespace qm::test {

// An image in memory for kernel tests: owns its pixels and hands out a layer
// record. Rows may be padded, so a kernel that ignores the pitch shows up. The
// buffer is allocated to the exact byte count, so AddressSanitizer sees every read
// past the last row.
template <class Core>
class Test_Image {
public:
    using Component = typename Core::Component;

    Test_Image(long width, long height, long padding_bytes = 0)
        : width(width), height(height), pitch(width * Core::pixel_size + padding_bytes) {
        const std::size_t bytes = width > 0 && height > 0 ? static_cast<std::size_t>(pitch * height) : 0;
        if (bytes > 0) storage.reset(new unsigned char[bytes]);
        if (bytes > 0) std::memset(storage.get(), 0, bytes);
    }

    Layer<Core> layer(bool premultiplied = false, Vector_2<long> origin = {}, Vector_2<float> scale = {1.0f, 1.0f}) {
        Layer<Core> result;
        result.description = Array_2d_Description{width, height};
        result.origin = origin;
        result.scale = scale;
        result.premultiplied = premultiplied;
        result.data = reinterpret_cast<Component*>(storage.get());
        result.pitch = pitch;
        return result;
    }

    Component* pixel(long x, long y) {
        return reinterpret_cast<Component*>(storage.get() + y * pitch + x * Core::pixel_size);
    }

    // Sets a pixel from red, green, blue, alpha in component units.
    void set(long x, long y, Component red, Component green, Component blue, Component alpha) {
        using Layout = typename Core::Layout;
        Component* p = pixel(x, y);
        p[Layout::red] = red;
        p[Layout::green] = green;
        p[Layout::blue] = blue;
        p[Layout::alpha] = alpha;
    }

    void fill(Component red, Component green, Component blue, Component alpha) {
        for (long y = 0; y < height; ++y)
            for (long x = 0; x < width; ++x) set(x, y, red, green, blue, alpha);
    }

    // Red, green, blue, alpha of a pixel.
    std::vector<Component> rgba(long x, long y) {
        using Layout = typename Core::Layout;
        const Component* p = pixel(x, y);
        return {p[Layout::red], p[Layout::green], p[Layout::blue], p[Layout::alpha]};
    }

    long width;
    long height;
    std::int64_t pitch;

private:
    std::unique_ptr<unsigned char[]> storage;
};

// A render context whose parallel_for runs every item in order on the calling thread.
inline Render_Context serial_context() {
    Render_Context context;
    context.parallel_for = [](long count, std::function<void(const ThreadPool::Iteration&)> job) {
        for (long i = 0; i < count; ++i) job(ThreadPool::Iteration{i, count, 0, 1});
    };
    context.check_abort = [] {};
    return context;
}

// A render context running on a real thread pool.
inline Render_Context pool_context(ThreadPool& pool) {
    Render_Context context;
    context.parallel_for = [&pool](long count, std::function<void(const ThreadPool::Iteration&)> job) {
        pool.run(count, std::move(job));
    };
    context.check_abort = [] {};
    return context;
}

}  // namespace qm::test
