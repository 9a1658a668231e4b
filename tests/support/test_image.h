// Test images in memory that hand out layer records.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <vector>

#include "image/layer.h"
#include "image/render_context.h"
#include "util/thread_pool.h"

namespace qm::test {

// Which way the rows run through the storage: bottom up, the layer's data points at
// the last row of the storage and its pitch is negative.
enum class Row_Order { top_down, bottom_up };

// An image in memory for kernel tests: owns its pixels and hands out a layer record.
// Rows may be padded, so a kernel that ignores the pitch shows up. The storage has
// the exact byte count, so AddressSanitizer sees every read past the last row; an
// image without pixels still has a (one-byte) storage, so its layer's data pointer
// is set though no pixel may be read through it.
template <class Core>
class Test_Image {
public:
    using Component = typename Core::Component;

    Test_Image() : Test_Image(0, 0) {}
    Test_Image(long width, long height, long padding_bytes = 0, Row_Order order = Row_Order::top_down)
        : width(width), height(height), pitch(width * Core::pixel_size + padding_bytes),
          storage(std::max<std::size_t>(width > 0 && height > 0 ? static_cast<std::size_t>(pitch * height) : 0, 1)) {
        if (order == Row_Order::bottom_up && width > 0 && height > 0) {
            first_row = (height - 1) * pitch;
            pitch = -pitch;
        }
    }

    Layer<Core> layer(bool premultiplied = false, Vector_2<long> origin = {}, Vector_2<float> scale = {1.0f, 1.0f}) {
        Layer<Core> result;
        result.description = Array_2d_Description{width, height};
        result.origin = origin;
        result.scale = scale;
        result.premultiplied = premultiplied;
        result.data = reinterpret_cast<Component*>(storage.data() + first_row);
        result.pitch = pitch;
        return result;
    }

    Component* pixel(long x, long y) {
        return reinterpret_cast<Component*>(storage.data() + first_row + y * pitch + x * Core::pixel_size);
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

    // The whole storage, the padding of the rows included.
    unsigned char* bytes() { return storage.data(); }
    const unsigned char* bytes() const { return storage.data(); }
    std::size_t byte_count() const { return storage.size(); }

    long width;
    long height;
    std::int64_t pitch;  // of the layer: negative bottom up

private:
    std::vector<unsigned char> storage;  // operator new aligns it for every component type
    std::int64_t first_row = 0;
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
