// Pixel layouts and types, typed and typeless layers, and regions of definition.
#pragma once

#include <cstdint>

#include "image/geometry.h"

namespace qm {

// Compile-time channel order: each argument is the position (0..3) of red, green,
// blue and alpha inside a pixel.
template <int R, int G, int B, int A>
struct Rgb_Layout {
    static constexpr int red = R;
    static constexpr int green = G;
    static constexpr int blue = B;
    static constexpr int alpha = A;
};

using Rgb_Layout_Argb = Rgb_Layout<1, 2, 3, 0>;  // After Effects pixel records
using Rgb_Layout_Bgra = Rgb_Layout<2, 1, 0, 3>;  // Premiere Pro pixel formats

// Compile-time pixel type: four components of T placed as the layout says; Max
// means full intensity and full opacity. The boolean is true in every pixel type
// and marks the component range as a closed [Min, Max] range.
template <class Layout_, class T, bool Closed_Range, int Min, int Max>
struct Rgb_Core {
    using Layout = Layout_;
    using Component = T;
    static constexpr bool closed_range = Closed_Range;
    static constexpr T min_value = static_cast<T>(Min);
    static constexpr T max_value = static_cast<T>(Max);
    static constexpr int pixel_size = 4 * static_cast<int>(sizeof(T));
};

using Argb_8 = Rgb_Core<Rgb_Layout_Argb, unsigned char, true, 0, 255>;
using Argb_16 = Rgb_Core<Rgb_Layout_Argb, unsigned short, true, 0, 32768>;
using Argb_32f = Rgb_Core<Rgb_Layout_Argb, float, true, 0, 1>;
using Bgra_8 = Rgb_Core<Rgb_Layout_Bgra, unsigned char, true, 0, 255>;
using Bgra_16 = Rgb_Core<Rgb_Layout_Bgra, unsigned short, true, 0, 32768>;
using Bgra_32f = Rgb_Core<Rgb_Layout_Bgra, float, true, 0, 1>;

// A typed image. The record owns nothing: the pixels belong to the host or to a
// memory block. Pixel (x, y) starts at data + y * pitch + x * pixel size.
template <class Core_>
struct Layer {
    using Core = Core_;
    using Component = typename Core::Component;

    Array_2d_Description description;
    Vector_2<long> origin;
    Vector_2<float> scale{1.0f, 1.0f};
    float pixel_aspect = 1.0f;
    bool premultiplied = false;
    Component* data = nullptr;
    std::int64_t pitch = 0;
};

// The run-time typed form that crosses from the host adapter into the plug-in.
struct Layer_Typeless {
    Array_2d_Description description;
    Vector_2<long> origin;
    Vector_2<float> scale{1.0f, 1.0f};
    float pixel_aspect = 1.0f;
    bool premultiplied = false;
    void* data = nullptr;
    std::int64_t pitch = 0;
    std::int64_t components = 0;
    std::int64_t bits_per_component = 0;
};

// An optional layer input left empty: zero size, null data, scale 1, aspect 1.
inline Layer_Typeless absent_layer() { return Layer_Typeless{}; }

inline bool is_absent(const Layer_Typeless& layer) {
    return layer.data == nullptr || layer.description.width <= 0 || layer.description.height <= 0;
}

// Copies the seven fields a typed layer shares with the typeless form; the caller
// picks the core that matches the host's pixel format.
template <class Core>
Layer<Core> typed_layer(const Layer_Typeless& layer) {
    Layer<Core> typed;
    typed.description = layer.description;
    typed.origin = layer.origin;
    typed.scale = layer.scale;
    typed.pixel_aspect = layer.pixel_aspect;
    typed.premultiplied = layer.premultiplied;
    typed.data = static_cast<typename Core::Component*>(layer.data);
    typed.pitch = layer.pitch;
    return typed;
}

// The extent of a layer as the host announces it before a render.
struct Region_Of_Definition {
    Rectangle<long> rect;
    Vector_2<float> scale{1.0f, 1.0f};
    float pixel_aspect = 1.0f;
    bool empty = false;
};

}  // namespace qm
