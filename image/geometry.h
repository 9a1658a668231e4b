// Vectors, rectangles and array descriptions shared by images and kernels.
#pragma once

#include <cstdint>
#include <ostream>

namespace qm {

template <class T>
struct Vector_2 {
    T x{};
    T y{};
};

// Field order is x range first, then y range; the host's rectangle record orders
// them left, top, right, bottom, so every conversion reorders the fields.
template <class T>
struct Rectangle {
    T left{};
    T right{};
    T top{};
    T bottom{};
};

struct Array_2d_Description {
    std::int64_t width = 0;
    std::int64_t height = 0;
};

// Two lines, as the kernel's log messages show a size.
inline std::ostream& operator<<(std::ostream& stream, const Array_2d_Description& description) {
    stream << "  width                   -   " << description.width << std::endl;
    stream << "  height                  -   " << description.height << std::endl;
    return stream;
}

}  // namespace qm
