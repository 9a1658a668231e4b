// What the dot kernel does differently for each component type: the maximum and
// how a mask pixel becomes a value. (How lanes of results become components is in
// morvane_kernel_pixels_tmpl.h.) Included by morvane_kernel.cpp only.
#pragma once

namespace qm::morvane_kernel_detail {

// What varies with the component type of the pixel type `Core`: the maximum M (the
// pixel type's own) and how a mask pixel becomes a value. The mask mean adds red, blue, then green, in that order: for
// floats another order can round to a different sum (the integer types keep it too, so that the three read alike).
template <class Core, class Component = typename Core::Component>
struct Component_Arithmetic;

template <class Core>
struct Component_Arithmetic<Core, unsigned char> {
    static constexpr double max = static_cast<double>(Core::max_value);
    static float alpha_value(unsigned char alpha) { return static_cast<float>(alpha) / static_cast<float>(max); }
    static float mean_value(unsigned char red, unsigned char green, unsigned char blue) {
        const int mean = (int{red} + int{blue} + int{green}) / 3;  // rounds down
        return static_cast<float>(mean) / static_cast<float>(max);
    }
};

template <class Core>
struct Component_Arithmetic<Core, unsigned short> {
    static constexpr double max = static_cast<double>(Core::max_value);
    // A multiplication by the exact reciprocal of 2^15, not a division.
    static constexpr float inverse_max = 1.0f / static_cast<float>(max);
    static float alpha_value(unsigned short alpha) { return static_cast<float>(alpha) * inverse_max; }
    static float mean_value(unsigned short red, unsigned short green, unsigned short blue) {
        const int mean = (int{red} + int{blue} + int{green}) / 3;  // rounds down
        return static_cast<float>(mean) * inverse_max;
    }
};

template <class Core>
struct Component_Arithmetic<Core, float> {
    static constexpr double max = static_cast<double>(Core::max_value);
    static float alpha_value(float alpha) { return alpha; }
    static float mean_value(float red, float green, float blue) { return (red + blue + green) / 3.0f; }
};

}  // namespace qm::morvane_kernel_detail
