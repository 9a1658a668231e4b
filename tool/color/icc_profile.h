// An input's ICC profile, read by LittleCMS, in the forms OpenColorIO's spaces
// are built from.
#pragma once

#include <array>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace qm::tool {

// How an RGB or grey profile's encoded values become linear Rec.709 (D65), in
// up to three steps taken in this order: tone curves, a matrix to CIE XYZ (D50,
// the ICC connection space, adapted to D65 by Bradford after it), a table.
struct Icc_Colour {
    // Of each tone curve, encoded 0..1 to linear: red, green, blue (a grey
    // profile's curve three times, its linear grey being neutral linear Rec.709).
    static constexpr int curve_samples = 4096;
    std::array<std::vector<float>, 3> curves;         // empty for a table-based profile
    std::optional<std::array<double, 9>> to_xyz_d50;  // rows, from linear RGB; matrix profiles only
    // A table-based profile's conversion sampled on a cube of `table_points` a
    // side: linear Rec.709 red, green, blue at each encoded point, blue fastest.
    // The cube's straight pieces follow a display curve into linear light: 33
    // points leave errors near 3e-4, 65 under 2e-4, for a cube built once per
    // profile (3 MB).
    static constexpr int table_points = 65;
    std::vector<float> table;
};

// The colour of an RGB profile (matrix and tone curves, or tables, which win
// where a profile holds both, as a colour management module takes them) or a
// grey one of a tone curve; nothing for a sound profile of another kind (CMYK,
// Lab, grey by tables, ...).
// Raises Bad_Input "`owner`: its ICC profile is broken: ..." for a broken one.
std::optional<Icc_Colour> read_icc_colour(const void* bytes, std::size_t size, const std::string& owner);

// The 'desc' text (empty when it has none) of a profile that read_icc_colour
// takes, nothing for others: cheap, where read_icc_colour may sample a table.
std::optional<std::string> icc_colour_description(const void* bytes, std::size_t size, const std::string& owner);

// The profile that an RGB file of an input's pixels, as the tool reads them,
// carries for the input's profile: the same for an RGB one; for a grey one an RGB
// one of its curve whose greys are its greys (an RGB file cannot hold a grey
// profile); nothing for others, whose pixels it does not describe. Raises
// Bad_Input as read_icc_colour does for a broken profile.
std::optional<std::string> icc_profile_of_rgb(const void* bytes, std::size_t size, const std::string& owner);

// The matrix (rows) from linear RGB of primaries and white `xy` (CIE xy of red,
// green, blue, white) into XYZ (D50), the white adapted by Bradford, as an ICC
// matrix profile holds it; nothing for chromaticities that make none (one outside
// 0..1, primaries on a line, a white that no positive mix of them makes).
std::optional<std::array<double, 9>> rgb_to_xyz_d50(const std::array<double, 8>& xy);

// A CMYK profile's conversion of inks into sRGB, relative colorimetric with black
// point compensation, as print work is shown on a display: colours a display
// holds (nearly all that ink makes) stay as measured, and the ink's deepest black
// becomes the display's black rather than a dark grey.
class Cmyk_To_Srgb {
public:
    // Nothing for a sound profile of another kind; raises Bad_Input as
    // read_icc_colour does for a broken one or one LittleCMS cannot convert from.
    static std::optional<Cmyk_To_Srgb> of(const void* bytes, std::size_t size, const std::string& owner);
    // `count` pixels of `channels` floats, cyan, magenta, yellow, black first (0
    // to 1 of ink), into red, green, blue of sRGB, the first three of every
    // `rgb_channels` floats of `rgb`. Callable from several threads at once.
    void apply(const float* inks, int channels, float* rgb, int rgb_channels, std::size_t count) const;

private:
    struct State;
    std::shared_ptr<const State> state;
};

}  // namespace qm::tool
