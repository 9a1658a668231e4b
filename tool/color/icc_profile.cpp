// ICC matrix/TRC profiles read by their tags (ICC.1:2010, sections 9 and 10).

#include "tool/color/icc_profile.h"

#include "tool/cli/tool_error.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace qm::tool {

namespace {

class Reader {
public:
    Reader(const unsigned char* bytes, std::size_t size, const std::string& owner)
        : bytes(bytes), size(size), owner(owner) {}

    [[noreturn]] void broken(const std::string& what) const {
        throw Bad_Input(owner + ": its ICC profile is broken: " + what);
    }
    void need(std::size_t at, std::size_t count) const {
        if (at > size || count > size - at) broken("a tag runs past its end");
    }
    std::uint32_t u32(std::size_t at) const {
        need(at, 4);
        return (std::uint32_t{bytes[at]} << 24) | (std::uint32_t{bytes[at + 1]} << 16) |
               (std::uint32_t{bytes[at + 2]} << 8) | bytes[at + 3];
    }
    std::uint16_t u16(std::size_t at) const {
        need(at, 2);
        return static_cast<std::uint16_t>((bytes[at] << 8) | bytes[at + 1]);
    }
    double s15_16(std::size_t at) const { return static_cast<std::int32_t>(u32(at)) / 65536.0; }
    bool is(std::size_t at, const char* signature) const {
        need(at, 4);
        return std::memcmp(bytes + at, signature, 4) == 0;
    }

    // Offset and size of the tag `signature`, or nothing.
    std::optional<std::pair<std::size_t, std::size_t>> tag(const char* signature) const {
        const std::uint32_t count = u32(128);
        if (count > (size - 132) / 12) broken("its tag table runs past its end");
        for (std::uint32_t i = 0; i < count; ++i) {
            const std::size_t entry = 132 + 12 * std::size_t{i};
            if (!is(entry, signature)) continue;
            const std::size_t at = u32(entry + 4), length = u32(entry + 8);
            need(at, length);
            return std::make_pair(at, length);
        }
        return std::nullopt;
    }

    const unsigned char* bytes;
    std::size_t size;
    const std::string& owner;
};

// A tone curve sampled from encoded 0..1 to linear: 'curv' (a gamma or a table)
// or 'para' (the five parametric functions).
std::vector<float> read_curve(const Reader& icc, const char* signature) {
    const auto tag = icc.tag(signature);
    if (!tag) icc.broken(std::string("it has no ") + signature + " tag");
    const std::size_t at = tag->first;
    constexpr int samples = Icc_Rgb_Profile::curve_samples;
    std::vector<float> curve(samples);
    if (icc.is(at, "curv")) {
        const std::uint32_t count = icc.u32(at + 8);
        icc.need(at + 12, std::size_t{count} * 2);
        for (int i = 0; i < samples; ++i) {
            const double x = i / double(samples - 1);
            if (count == 0) curve[i] = static_cast<float>(x);
            else if (count == 1) curve[i] = static_cast<float>(std::pow(x, icc.u16(at + 12) / 256.0));
            else {
                const double place = x * (count - 1);
                const std::size_t low = static_cast<std::size_t>(place);
                const std::size_t high = std::min<std::size_t>(low + 1, count - 1);
                const double t = place - low;
                curve[i] = static_cast<float>(((1 - t) * icc.u16(at + 12 + 2 * low) + t * icc.u16(at + 12 + 2 * high)) /
                                              65535.0);
            }
        }
        return curve;
    }
    if (!icc.is(at, "para")) icc.broken(std::string("its ") + signature + " tag is no curve");
    const int type = icc.u16(at + 8);
    static const int parameter_counts[] = {1, 3, 4, 5, 7};
    if (type > 4) icc.broken("its " + std::string(signature) + " curve is of unknown type " + std::to_string(type));
    double p[7] = {1, 1, 0, 0, 0, 0, 0};  // g, a, b, c, d, e, f
    for (int k = 0; k < parameter_counts[type]; ++k) p[k] = icc.s15_16(at + 12 + 4 * k);
    const double g = p[0], a = p[1], b = p[2], c = p[3], d = p[4], e = p[5], f = p[6];
    for (int i = 0; i < samples; ++i) {
        const double x = i / double(samples - 1);
        double y = 0;
        switch (type) {
            case 0: y = std::pow(x, g); break;
            case 1: y = x >= -b / a ? std::pow(a * x + b, g) : 0; break;
            case 2: y = x >= -b / a ? std::pow(a * x + b, g) + c : c; break;
            case 3: y = x >= d ? std::pow(a * x + b, g) : c * x; break;
            default: y = x >= d ? std::pow(a * x + b, g) + e : c * x + f; break;
        }
        curve[i] = static_cast<float>(y);
    }
    return curve;
}

std::string read_description(const Reader& icc) {
    const auto tag = icc.tag("desc");
    if (!tag || tag->second < 12 || !icc.is(tag->first, "desc")) return "";
    const std::uint32_t length = icc.u32(tag->first + 8);
    if (length == 0 || length > tag->second - 12) return "";
    std::string text(reinterpret_cast<const char*>(icc.bytes + tag->first + 12), length);
    text.erase(std::find(text.begin(), text.end(), '\0'), text.end());
    return text;
}

}  // namespace

std::optional<Icc_Rgb_Profile> read_icc_rgb_profile(const unsigned char* bytes, std::size_t size,
                                                    const std::string& owner) {
    const Reader icc(bytes, size, owner);
    if (size < 132) icc.broken("it holds " + std::to_string(size) + " bytes, fewer than an ICC header");
    if (!icc.is(16, "RGB ") || !icc.is(20, "XYZ ") || !icc.tag("rXYZ")) return std::nullopt;
    Icc_Rgb_Profile profile;
    profile.description = read_description(icc);
    const char* columns[] = {"rXYZ", "gXYZ", "bXYZ"};
    for (int column = 0; column < 3; ++column) {
        const auto tag = icc.tag(columns[column]);
        if (!tag || tag->second < 20 || !icc.is(tag->first, "XYZ "))
            icc.broken(std::string("its ") + columns[column] + " tag is missing or no XYZ");
        for (int row = 0; row < 3; ++row) profile.to_xyz_d50[row * 3 + column] = icc.s15_16(tag->first + 8 + 4 * row);
    }
    const char* curves[] = {"rTRC", "gTRC", "bTRC"};
    for (int channel = 0; channel < 3; ++channel) profile.curves[channel] = read_curve(icc, curves[channel]);
    return profile;
}

}  // namespace qm::tool
