// Fixed frames of every pixel type and mask mode, rendered on every row path and
// compared with digests kept in this file. The frames use nothing of the machine
// but its arithmetic, so any platform (processor, compiler, C library) that renders
// a different pixel fails here, not in a mixed render farm.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <type_traits>

#include "effect/morvane_kernel.h"
#include "image/layer.h"
#include "support/kernel_paths.h"
#include "support/temp_folder.h"
#include "support/test_image.h"

namespace qm::test {
namespace {

// Renders three fixed configurations of the dot kernel for six pixel types and compares a 64-bit
// digest of each output with a table. A hashed pattern fills an input and a mask, render runs the
// kernel over them on a serial context, and digest reduces the output's bytes to one number.
// check_frames looks that number up by pixel type and mask kind, and the test repeats this for
// each path from kernel_paths. The table key leaves the path out, so the paths must agree bit for
// bit. A change to the pattern, the sizes or the parameters calls for new digests.
enum class Mask_Kind { none, per_pixel, per_circle };

// A reproducible pattern: an integer hash of the position and the channel.
std::uint32_t pattern(long x, long y, int channel, std::uint32_t seed) {
    std::uint32_t h = seed ^ static_cast<std::uint32_t>(x * 73856093L) ^ static_cast<std::uint32_t>(y * 19349663L) ^
                      static_cast<std::uint32_t>(channel * 83492791);
    // The shifts and odd multipliers spread the input bits over the whole word, so neighbouring
    // pixels look unrelated even after the remainders taken in component. These products wrap
    // modulo 2^32, which unsigned arithmetic defines.
    h ^= h >> 16;
    h *= 0x7feb352dU;
    h ^= h >> 15;
    h *= 0x846ca68bU;
    return h ^ (h >> 16);
}

// Turns a hash into one component. The integer types take the remainder by max_value + 1, so
// max_value itself can occur: with 255, a hash of 255 stays 255 and 256 becomes 0.
template <class Core>
typename Core::Component component(std::uint32_t h, bool alpha) {
    using Component = typename Core::Component;
    // Alphas of 0 and full opacity come often, to reach both ends of the mix.
    if (alpha && h % 5 == 0) return 0;
    if (alpha && h % 5 == 1) return static_cast<Component>(Core::max_value);
    // Float runs from -0.1 (remainder 0) to 1.1 (remainder 12000, 1.2 - 0.1), so the kernel also
    // meets values below 0 and above 1, which the integer types cannot hold.
    if constexpr (std::is_same_v<Component, float>) return static_cast<float>(h % 12001) / 10000.0f - 0.1f;
    else return static_cast<Component>(h % (Core::max_value + 1));
}

// The channel number enters the hash, so the four components of a pixel differ, and the seed keeps
// the input's pattern apart from the mask's.
template <class Core>
void fill_pattern(Test_Image<Core>& image, std::uint32_t seed) {
    for (long y = 0; y < image.height; ++y)
        for (long x = 0; x < image.width; ++x)
            image.set(x, y, component<Core>(pattern(x, y, 0, seed), false),
                      component<Core>(pattern(x, y, 1, seed), false), component<Core>(pattern(x, y, 2, seed), false),
                      component<Core>(pattern(x, y, 3, seed), true));
}

// FNV-1a over the output's pixels, row by row, without the rows' padding.
template <class Core>
std::uint64_t digest(Test_Image<Core>& image) {
    std::uint64_t h = 14695981039346656037ULL;
    for (long y = 0; y < image.height; ++y) {
        const auto* bytes = reinterpret_cast<const unsigned char*>(image.pixel(0, y));
        // The bytes are hashed as they lie in memory, so channel order and byte order count.
        // Floats are compared by their bits: 0 and -0 give different digests although they compare
        // equal.
        for (long i = 0; i < image.width * Core::pixel_size; ++i) h = (h ^ bytes[i]) * 1099511628211ULL;
    }
    return h;
}

// The plug-in's conversion of the direction control from degrees.
float radians(double degrees) { return static_cast<float>((degrees / 360.0 * 3.14159265358979323846) * 2.0); }

template <class Core>
std::uint64_t render(Mask_Kind kind) {
    // 157 is odd, so a row never divides evenly into groups of 2, 4, 8 or 16 pixels: 19 groups of
    // 8 leave 5 over.
    constexpr long width = 157;
    constexpr long height = 41;
    Test_Image<Core> in(width, height, 12);
    Test_Image<Core> out(width, height, 4);
    // The mask is 20 columns narrower than the output, so wherever its origin puts it, some output
    // columns lie beyond it.
    Test_Image<Core> mask(width - 20, height + 6);
    fill_pattern(in, 1);
    fill_pattern(mask, 2);

    using Kernel = Kernel_Morvane<Layer<Core>, Implementation_Cpu>;
    typename Kernel::Parameters_In p;
    // The argument says whether the colours are premultiplied by alpha: both layers without a
    // mask, neither with a mask per pixel, the input alone with a mask per circle.
    p.image_in = in.layer(kind != Mask_Kind::per_pixel);
    p.image_out = out.layer(kind == Mask_Kind::none);
    p.border_color = {0.9f, 0.2f, 0.1f, 1.0f};
    p.inside_color = {0.1f, 0.3f, 0.8f, 0.75f};
    p.outside_color = {1.0f, 1.0f, 0.9f, 0.5f};
    // Over the three cases the border, the inside and the outside each take the source codes 0, 1
    // and 2 once.
    switch (kind) {
        case Mask_Kind::none:
            p.origin = {30.7f, -4.2f};
            p.max_circle_size = 7.5f;
            p.min_circle_size = 1.0f;
            p.border_thickness = 0.3f;
            p.distance = 2.0f;
            p.direction = radians(31.25);
            p.use_for_border = 0;
            p.use_for_inside = 1;
            p.use_for_outside = 0;
            break;
        case Mask_Kind::per_pixel:
            p.mask = mask.layer(false, {7, -3});
            p.origin = {-12.0f, 60.5f};
            p.max_circle_size = 11.0f;
            p.min_circle_size = 2.5f;
            p.border_thickness = 0.2f;
            p.distance = 1.5f;
            p.direction = radians(-117.5);
            p.relative_circle_thickness = 0.5f;
            p.blend_with_original = true;
            p.invert_mask = true;
            p.use_for_border = 2;
            p.use_for_inside = 0;
            p.use_for_outside = 1;
            break;
        case Mask_Kind::per_circle:
            // Replaces the input layer set above to give it a scale of 0.5; the first argument
            // keeps it premultiplied.
            p.image_in = in.layer(true, {0, 0}, {0.5f, 0.5f});
            p.mask = mask.layer(false, {-5, 4});
            p.origin = {80.0f, 20.0f};
            p.max_circle_size = 14.0f;
            p.min_circle_size = 3.0f;
            p.border_thickness = 0.15f;
            p.distance = 4.0f;
            // More than two full turns (720 + 280.1 degrees), passed on without being reduced.
            p.direction = radians(1000.1);
            p.relative_circle_thickness = 1.0f;
            p.no_warp_on_circles = true;
            p.use_alpha_channel = true;
            p.blend_with_original = true;
            p.use_for_border = 1;
            p.use_for_inside = 2;
            p.use_for_outside = 2;
            break;
    }
    Kernel kernel(p);
    kernel.launch(serial_context());
    return digest(out);
}

// The digests, as every path on every platform renders them.
const std::map<std::string, std::uint64_t> golden_digests = {
    {"After Effects 8 bits, no mask", 0x613df179c14a3850ULL},
    {"After Effects 8 bits, mask per pixel", 0x400269f9dd6a33ffULL},
    {"After Effects 8 bits, mask per circle", 0x8008abbe1f2f8c44ULL},
    {"After Effects 16 bits, no mask", 0x2ec4d987ea14d216ULL},
    {"After Effects 16 bits, mask per pixel", 0x8f9019babe69fb0fULL},
    {"After Effects 16 bits, mask per circle", 0xcadb352bafd35d59ULL},
    {"After Effects 32 bits, no mask", 0x2a898291495f9688ULL},
    {"After Effects 32 bits, mask per pixel", 0x3a87f15c7d2cb242ULL},
    {"After Effects 32 bits, mask per circle", 0xff8dfbcdc067690fULL},
    {"Premiere 8 bits, no mask", 0x3b3fd73a63a3d8d6ULL},
    {"Premiere 8 bits, mask per pixel", 0xb820348e6efa691fULL},
    {"Premiere 8 bits, mask per circle", 0x7a85bd284a3620e2ULL},
    {"Premiere 16 bits, no mask", 0x2e118888f3b07c56ULL},
    {"Premiere 16 bits, mask per pixel", 0x67773c7a3766da7bULL},
    {"Premiere 16 bits, mask per circle", 0x9e9e5464d8a9ffddULL},
    {"Premiere 32 bits, no mask", 0xd746c98e9f7f1ee4ULL},
    {"Premiere 32 bits, mask per pixel", 0x7396a0df1638176aULL},
    {"Premiere 32 bits, mask per circle", 0x35336a84bd55a74fULL},
};

template <class Core>
void check_frames(const char* type, Kernel_Morvane_Path path) {
    const std::pair<Mask_Kind, const char*> kinds[] = {{Mask_Kind::none, "no mask"},
                                                       {Mask_Kind::per_pixel, "mask per pixel"},
                                                       {Mask_Kind::per_circle, "mask per circle"}};
    for (const auto& [kind, kind_name] : kinds) {
        // The key must match the table's spelling exactly, for instance "Premiere 8 bits, no
        // mask".
        const std::string name = std::string(type) + ", " + kind_name;
        const std::uint64_t got = render<Core>(kind);
        const auto expected = golden_digests.find(name);
        char line[96];
        // Written in the table's own syntax, so a failure message holds the line to keep if the
        // change of pixels is intended. The longest line has 66 characters, which fits the buffer
        // with its terminating null.
        std::snprintf(line, sizeof line, "{\"%s\", 0x%016llxULL},", name.c_str(), static_cast<unsigned long long>(got));
        // A missing key counts as a failure, so a new pixel type cannot pass without a digest.
        // Neither branch stops the test, so one run reports every differing frame.
        if (expected == golden_digests.end()) ADD_FAILURE() << "no digest for " << line;
        else EXPECT_EQ(got, expected->second) << path_name(path) << ": " << line;
    }
}

TEST(Golden_Frames, EveryPathRendersTheKeptDigests) {
    Temp_Home home;  // the launch logs
    for (const Kernel_Morvane_Path path : kernel_paths()) {
        // render is not told the path; check_frames gets it only for its message. The choice rests
        // on this object, which has to outlive the six checks below.
        Kernel_Path_Scope scope(path);
        check_frames<Argb_8>("After Effects 8 bits", path);
        check_frames<Argb_16>("After Effects 16 bits", path);
        check_frames<Argb_32f>("After Effects 32 bits", path);
        check_frames<Bgra_8>("Premiere 8 bits", path);
        check_frames<Bgra_16>("Premiere 16 bits", path);
        check_frames<Bgra_32f>("Premiere 32 bits", path);
    }
}

}  // namespace
}  // namespace qm::test
