// The colour of an ICC profile of the matrix and tone-curve kind, the kind that
// cameras, phones and image editors embed (sRGB, Adobe RGB, Display P3, ...).
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace qm::tool {

struct Icc_Rgb_Profile {
    std::string description;                    // its 'desc' text; empty when it has none we read
    static constexpr int curve_samples = 4096;  // of each tone curve, encoded 0..1 to linear
    std::array<std::vector<float>, 3> curves;   // red, green, blue
    std::array<double, 9> to_xyz_d50{};         // rows of the matrix from linear RGB to CIE XYZ (D50)
};

// Reads an RGB matrix/TRC profile. Nothing for a sound profile of another kind
// (CMYK, grey, table-based); raises Bad_Input with `owner` (the file it came
// from) and what is wrong for a broken one.
std::optional<Icc_Rgb_Profile> read_icc_rgb_profile(const unsigned char* bytes, std::size_t size,
                                                    const std::string& owner);

}  // namespace qm::tool
