// OpenColorIO's config, the spaces of files and the conversions between them.

#include "tool/color/color_management.h"

#include "tool/cli/tool_error.h"
#include "tool/color/icc_profile.h"

#include <OpenColorIO/OpenColorIO.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <mutex>
#include <optional>

namespace OCIO = OCIO_NAMESPACE;

namespace qm::tool {

namespace {

// Linear Rec.2020 into linear Rec.709, both D65 (ITU-R BT.2087's matrix, inverted).
const double rec2020_to_rec709[16] = {1.660491,  -0.587641, -0.072850, 0,  //
                                      -0.124550, 1.132900,  -0.008349, 0,  //
                                      -0.018151, -0.100579, 1.118730,  0,  //
                                      0,         0,         0,         1};

struct Primaries {
    const char* space;
    float xy[8];  // red, green, blue, white
};
const Primaries linear_primaries[] = {
    {colour_space::linear_rec709, {0.64f, 0.33f, 0.30f, 0.60f, 0.15f, 0.06f, 0.3127f, 0.3290f}},
    {colour_space::linear_rec2020, {0.708f, 0.292f, 0.170f, 0.797f, 0.131f, 0.046f, 0.3127f, 0.3290f}},
    {colour_space::acescg, {0.713f, 0.293f, 0.165f, 0.830f, 0.128f, 0.044f, 0.32168f, 0.33767f}},
};

OCIO::TransformRcPtr exponent_with_linear(double gamma, double offset) {
    auto curve = OCIO::ExponentWithLinearTransform::Create();
    const double gammas[4] = {gamma, gamma, gamma, 1}, offsets[4] = {offset, offset, offset, 0};
    curve->setGamma(gammas);
    curve->setOffset(offsets);
    return curve;
}

OCIO::ColorSpaceRcPtr space(const char* name, const char* family, const char* encoding, const char* description,
                            OCIO::ConstTransformRcPtr to_reference) {
    auto made = OCIO::ColorSpace::Create();
    made->setName(name);
    made->setFamily(family);
    made->setEncoding(encoding);
    made->setDescription(description);
    if (to_reference) made->setTransform(to_reference, OCIO::COLORSPACE_DIR_TO_REFERENCE);
    return made;
}

// The tool's own config: linear Rec.709 is the reference; OpenColorIO 2.1 has no
// built-in configs, only built-in transforms.
OCIO::ConstConfigRcPtr built_in_config() {
    OCIO::ConfigRcPtr config = OCIO::Config::Create();
    config->addColorSpace(space(colour_space::linear_rec709, "Scene-linear", "scene-linear",
                                "Linear light, Rec.709 (sRGB) primaries, D65", nullptr));
    config->addColorSpace(space(colour_space::srgb, "Display", "sdr-video", "sRGB IEC 61966-2-1 encoded",
                                exponent_with_linear(2.4, 0.055)));
    config->addColorSpace(space(colour_space::rec709, "Display", "sdr-video", "Rec.709 (BT.709) camera encoding",
                                exponent_with_linear(1 / 0.45, 0.099)));
    auto matrix = OCIO::MatrixTransform::Create();
    matrix->setMatrix(rec2020_to_rec709);
    config->addColorSpace(space(colour_space::linear_rec2020, "Scene-linear", "scene-linear",
                                "Linear light, Rec.2020 primaries, D65", matrix));
    auto ap1 = OCIO::BuiltinTransform::Create();
    ap1->setStyle("UTILITY - ACES-AP1_to_LINEAR-REC709_BFD");
    config->addColorSpace(
        space(colour_space::acescg, "ACES", "scene-linear", "ACEScg: linear light, ACES AP1 primaries", ap1));
    config->setRole(OCIO::ROLE_SCENE_LINEAR, colour_space::linear_rec709);
    config->setRole(OCIO::ROLE_REFERENCE, colour_space::linear_rec709);
    config->setRole(OCIO::ROLE_DEFAULT, colour_space::srgb);
    config->setRole("color_picking", colour_space::srgb);
    config->setRole(OCIO::ROLE_DATA, colour_space::linear_rec709);
    config->addDisplayView(colour_space::srgb, "Standard", colour_space::srgb, "");
    return config;
}

std::string ocio_file() {
    const char* path = std::getenv("OCIO");
    return path && *path ? path : "";
}

// The config in use; spaces of ICC profiles are added to a copy that then takes
// its place, so a processor being made from the one before is not disturbed.
std::mutex config_change;
OCIO::ConstConfigRcPtr current_config;

OCIO::ConstConfigRcPtr config() {
    static std::once_flag once;
    static std::string failure;
    std::call_once(once, [] {
        const std::string file = ocio_file();
        try {
            OCIO::ConstConfigRcPtr loaded =
                file.empty() ? built_in_config() : OCIO::Config::CreateFromFile(file.c_str());
            loaded->validate();
            std::lock_guard<std::mutex> lock(config_change);
            current_config = loaded;
        } catch (const OCIO::Exception& error) {
            failure = "colour config " + in_quotes(file.empty() ? std::string("(built in)") : file) +
                      " (from $OCIO): cannot be used: " + excerpt(error.what());
        }
    });
    std::lock_guard<std::mutex> lock(config_change);
    if (!current_config) throw Bad_Input(failure);
    return current_config;
}

// XYZ (D50, the ICC connection space) into linear Rec.709 (D65), with Bradford's
// adaptation of the white, as LittleCMS converts: from the ICC's own D50 (0.9642,
// 1, 0.8249), so that a profile's white is white.
const double xyz_d50_to_rec709[9] = {3.134186268,  -1.617208958, -0.490694076,  //
                                     -0.978748500, 1.916130066,  0.033433400,   //
                                     0.071963929,  -0.228993878, 1.405753732};

// Linear RGB into linear Rec.709 through XYZ (D50): `to_xyz_d50` (rows) and then
// the matrix above.
OCIO::MatrixTransformRcPtr rec709_from_xyz_d50(const std::array<double, 9>& to_xyz_d50) {
    double to_rec709[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column)
            for (int k = 0; k < 3; ++k)
                to_rec709[row * 4 + column] += xyz_d50_to_rec709[row * 3 + k] * to_xyz_d50[k * 3 + column];
    auto matrix = OCIO::MatrixTransform::Create();
    matrix->setMatrix(to_rec709);
    return matrix;
}

// The space `name`, added to the config on first sight, whose values become
// linear Rec.709 through `to_linear_rec709`. The config's reference may be another
// space: linear Rec.709 is then its scene-linear role.
std::string added_colour_space(const std::string& name, const char* family, const char* description,
                               OCIO::GroupTransformRcPtr to_linear_rec709) {
    const OCIO::ConstConfigRcPtr spaces = config();
    if (spaces->getColorSpace(name.c_str())) return name;
    const OCIO::ConstColorSpaceRcPtr linear = spaces->getColorSpace(OCIO::ROLE_SCENE_LINEAR);
    if (linear && linear->getTransform(OCIO::COLORSPACE_DIR_TO_REFERENCE) &&
        std::string(linear->getName()) != colour_space::linear_rec709)
        to_linear_rec709->appendTransform(
            linear->getTransform(OCIO::COLORSPACE_DIR_TO_REFERENCE)->createEditableCopy());
    OCIO::ConfigRcPtr changed = spaces->createEditableCopy();
    changed->addColorSpace(space(name.c_str(), family, "sdr-video", description, to_linear_rec709));
    std::lock_guard<std::mutex> lock(config_change);
    if (!current_config->getColorSpace(name.c_str())) current_config = changed;
    return name;
}

// The space `role_or_name` names in the config, as the config spells it.
std::string config_space(const char* role_or_name) {
    OCIO::ConstColorSpaceRcPtr found = config()->getColorSpace(role_or_name);
    return found ? std::string(found->getName()) : std::string(role_or_name);
}

// True for a matrix profile of sRGB, as editors and cameras embed it under many
// names: its primaries Rec.709's and its curves sRGB's, within what their 16-bit
// encodings and tables leave. It is then the config's sRGB, which a clip can be
// tagged with (where the config has it).
bool is_srgb(const Icc_Colour& profile) {
    if (!profile.to_xyz_d50 || !profile.table.empty()) return false;
    const OCIO::ConstMatrixTransformRcPtr to_rec709 = rec709_from_xyz_d50(*profile.to_xyz_d50);
    double matrix[16];
    to_rec709->getMatrix(matrix);
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column)
            if (std::abs(matrix[row * 4 + column] - (row == column ? 1 : 0)) > 2e-3) return false;
    for (const std::vector<float>& curve : profile.curves)
        for (int i = 0; i < Icc_Colour::curve_samples; ++i) {
            const double v = i / double(Icc_Colour::curve_samples - 1);
            const double linear = v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
            if (std::abs(curve[i] - linear) > 1e-3) return false;
        }
    return true;
}

// The space of an ICC profile, added on first sight; empty for a profile of
// another kind than RGB and grey.
std::string icc_colour_space(const OIIO::ParamValue& icc, const std::string& owner) {
    const auto* bytes = static_cast<const unsigned char*>(icc.data());
    const std::optional<std::string> description = icc_colour_description(bytes, icc.type().size(), owner);
    if (!description) return "";
    std::uint32_t hash = 2166136261u;
    for (std::size_t i = 0; i < icc.type().size(); ++i) hash = (hash ^ bytes[i]) * 16777619u;
    char digits[16];
    std::snprintf(digits, sizeof digits, "%08x", hash);
    const std::string name =
        "ICC: " + (description->empty() ? std::string(digits) : *description + " (" + digits + ")");
    if (config()->getColorSpace(name.c_str())) return name;
    const std::optional<Icc_Colour> profile = read_icc_colour(bytes, icc.type().size(), owner);
    if (is_srgb(*profile))
        if (const OCIO::ConstColorSpaceRcPtr srgb = config()->getColorSpace(colour_space::srgb)) return srgb->getName();

    auto to_reference = OCIO::GroupTransform::Create();
    if (!profile->curves[0].empty()) {
        auto curves = OCIO::Lut1DTransform::Create(Icc_Colour::curve_samples, false);
        for (int i = 0; i < Icc_Colour::curve_samples; ++i)
            curves->setValue(i, profile->curves[0][i], profile->curves[1][i], profile->curves[2][i]);
        to_reference->appendTransform(curves);
    }
    if (profile->to_xyz_d50) to_reference->appendTransform(rec709_from_xyz_d50(*profile->to_xyz_d50));
    if (!profile->table.empty()) {
        constexpr unsigned long n = Icc_Colour::table_points;
        auto table = OCIO::Lut3DTransform::Create(n);
        table->setInterpolation(OCIO::INTERP_TETRAHEDRAL);
        for (unsigned long r = 0, at = 0; r < n; ++r)
            for (unsigned long g = 0; g < n; ++g)
                for (unsigned long b = 0; b < n; ++b, at += 3)
                    table->setValue(r, g, b, profile->table[at], profile->table[at + 1], profile->table[at + 2]);
        to_reference->appendTransform(table);
    }
    return added_colour_space(name, "ICC", "From an input's ICC profile", to_reference);
}

// A PNG's colour chunks as libpng takes them: the first of each kind ahead of the
// palette, of its length and intact; a gamma out of libpng's range is no gamma.
struct Png_Colour_Tags {
    bool srgb = false;
    std::uint32_t gamma = 0;                              // gAMA: the encoding exponent x 100000; 0: none
    std::optional<std::array<double, 8>> chromaticities;  // cHRM: red, green, blue, white
};

Png_Colour_Tags png_colour_tags(const std::vector<Png_Chunk>& chunks) {
    Png_Colour_Tags tags;
    bool gamma_seen = false, chromaticities_seen = false;
    for (const Png_Chunk& chunk : chunks) {
        if (chunk.type == "PLTE") break;
        if (!chunk.intact) continue;
        const unsigned char* data = chunk.data.data();
        if (chunk.type == "sRGB" && chunk.data.size() == 1 && data[0] < 4) {
            tags.srgb = true;
        } else if (chunk.type == "gAMA" && chunk.data.size() == 4 && !gamma_seen) {
            gamma_seen = true;
            const std::uint32_t gamma = png_number(data);
            if (gamma >= 16 && gamma <= 625000000) tags.gamma = gamma;
        } else if (chunk.type == "cHRM" && chunk.data.size() == 32 && !chromaticities_seen) {
            chromaticities_seen = true;
            // The file holds white first, then red, green and blue.
            std::array<double, 8> xy;
            for (int i = 0; i < 8; ++i) xy[(i + 6) % 8] = png_number(data + 4 * i) / 100000.0;
            tags.chromaticities = xy;
        }
    }
    return tags;
}

// libpng calls a gamma the same as another within 5% (PNG_GAMMA_THRESHOLD).
bool same_png_gamma(std::uint32_t gamma, std::uint32_t reference) {
    const double ratio = static_cast<double>(reference) / gamma;
    return ratio >= 0.95 && ratio <= 1.05;
}

// A PNG's space by its sRGB, gAMA and cHRM chunks, in that order; empty when they
// say nothing. sRGB's gamma (1/2.2) with sRGB's primaries or none is sRGB, as
// libpng and browsers take it, and gamma 1 is scene-linear; other values become a
// space "PNG: ..." of a pure power curve (without gAMA the sRGB curve, by the
// format's convention) and the primaries of cHRM, white adapted into D65.
std::string png_colour_space(const std::vector<Png_Chunk>& chunks) {
    const Png_Colour_Tags tags = png_colour_tags(chunks);
    if (tags.srgb) return config_space(colour_space::srgb);
    std::optional<std::array<double, 9>> to_xyz_d50;
    if (tags.chromaticities) {
        const float* srgb = linear_primaries[0].xy;
        bool same = true;  // within libpng's 0.001 for sRGB's end points
        for (int i = 0; i < 8; ++i) same = same && std::abs((*tags.chromaticities)[i] - srgb[i]) <= 0.001 + 1e-9;
        if (!same) to_xyz_d50 = rgb_to_xyz_d50(*tags.chromaticities);
    }
    if (!to_xyz_d50) {
        if (!tags.gamma) return "";
        if (same_png_gamma(tags.gamma, 45455)) return config_space(colour_space::srgb);
        if (same_png_gamma(tags.gamma, 100000)) return config_space(OCIO::ROLE_SCENE_LINEAR);
    }

    char text[160];
    std::string name = "PNG: ";
    auto to_reference = OCIO::GroupTransform::Create();
    if (tags.gamma) {
        std::snprintf(text, sizeof text, "gamma %.3g (gAMA %g)", 100000.0 / tags.gamma, tags.gamma / 100000.0);
        name += text;
        // Mirrored below 0, so values out of the file's range come back whole.
        auto curve = OCIO::ExponentTransform::Create();
        const double exponent = 100000.0 / tags.gamma;
        curve->setValue({exponent, exponent, exponent, 1});
        curve->setNegativeStyle(OCIO::NEGATIVE_MIRROR);
        to_reference->appendTransform(curve);
    } else {
        name += "sRGB curve";
        to_reference->appendTransform(exponent_with_linear(2.4, 0.055));
    }
    if (to_xyz_d50) {
        const std::array<double, 8>& xy = *tags.chromaticities;
        std::snprintf(text, sizeof text, ", primaries %g %g, %g %g, %g %g, white %g %g", xy[0], xy[1], xy[2], xy[3],
                      xy[4], xy[5], xy[6], xy[7]);
        name += text;
        to_reference->appendTransform(rec709_from_xyz_d50(*to_xyz_d50));
    } else {
        name += ", sRGB primaries";
    }
    return added_colour_space(name, "PNG", "From an input's PNG gAMA and cHRM chunks", to_reference);
}

// Kodak's Cineon log of 10-bit code values cv, as DPX's "logarithmic" and
// "printing density" transfers hold it: linear = (10^((cv - 685) / 300) - b) / (1 - b),
// b = 10^((95 - 685) / 300), code 95 black and 685 white, 0.002 density per code
// value over the negative's gamma of 0.6, so 300 codes a decade of exposure.
const char* const cineon_log_name = "DPX: Cineon log";

std::string cineon_log_space() {
    const double black = std::pow(10.0, (95.0 - 685.0) / 300.0);
    auto log = OCIO::LogAffineTransform::Create();
    log->setBase(10);
    log->setLogSideSlopeValue({300.0 / 1023, 300.0 / 1023, 300.0 / 1023});
    log->setLogSideOffsetValue({685.0 / 1023, 685.0 / 1023, 685.0 / 1023});
    log->setLinSideSlopeValue({1 - black, 1 - black, 1 - black});
    log->setLinSideOffsetValue({black, black, black});
    log->setDirection(OCIO::TRANSFORM_DIR_INVERSE);
    auto to_reference = OCIO::GroupTransform::Create();
    to_reference->appendTransform(log);
    return added_colour_space(cineon_log_name, "DPX", "Kodak Cineon log, code 95 black and 685 white", to_reference);
}

// A DPX file's space by its transfer characteristic (OpenImageIO's "dpx:Transfer");
// empty for those that name no curve, or one the tool does not know.
std::string dpx_colour_space(const std::string& transfer) {
    if (transfer == "Linear") return config_space(OCIO::ROLE_SCENE_LINEAR);
    if (transfer == "ITU-R 709-4" || transfer == "SMPTE 274M" || transfer == "ITU-R 601-5 system B or G" ||
        transfer == "ITU-R 601-5 system M") {
        if (config()->getColorSpace(colour_space::rec709)) return config_space(colour_space::rec709);
        auto to_reference = OCIO::GroupTransform::Create();
        to_reference->appendTransform(exponent_with_linear(1 / 0.45, 0.099));
        return added_colour_space(colour_space::rec709, "Display", "Rec.709 (BT.709) camera encoding", to_reference);
    }
    if (transfer == "Logarithmic" || transfer == "Printing density") return cineon_log_space();
    return "";
}

std::string joined_names() {
    std::string text;
    for (const std::string& name : colour_space_names()) text += (text.empty() ? "" : ", ") + in_quotes(name);
    return text;
}

}  // namespace

std::string colour_config_source() {
    const std::string file = ocio_file();
    return file.empty() ? "the tool's own config (set $OCIO to use another)"
                        : "the OpenColorIO config " + in_quotes(file);
}

std::vector<std::string> colour_space_names() {
    const OCIO::ConstConfigRcPtr spaces = config();
    std::vector<std::string> names;
    for (int i = 0; i < spaces->getNumColorSpaces(); ++i) names.push_back(spaces->getColorSpaceNameByIndex(i));
    return names;
}

std::string checked_colour_space(const std::string& name, const std::string& option) {
    const OCIO::ConstConfigRcPtr spaces = config();
    if (OCIO::ConstColorSpaceRcPtr found = spaces->getColorSpace(name.c_str())) return found->getName();
    throw Bad_Input(option + " " + in_quotes(name) + ": no such colour space in " + colour_config_source() +
                    "; allowed: " + joined_names());
}

bool is_scene_linear(const std::string& name) {
    OCIO::ConstColorSpaceRcPtr found = config()->getColorSpace(name.c_str());
    if (!found) return false;
    const std::string encoding = found->getEncoding();
    if (!encoding.empty()) return encoding == "scene-linear";
    return found->isData() || std::string(found->getName()).find("inear") != std::string::npos;
}

std::string scene_linear_of(const std::string& name) {
    if (is_scene_linear(name)) return name;
    OCIO::ConstColorSpaceRcPtr linear = config()->getColorSpace(OCIO::ROLE_SCENE_LINEAR);
    return linear ? linear->getName() : name;
}

std::vector<float> chromaticities_of(const std::string& space) {
    for (const Primaries& primaries : linear_primaries)
        if (space == primaries.space) return {std::begin(primaries.xy), std::end(primaries.xy)};
    return {};
}

std::string file_colour_space(const OIIO::ImageSpec& image_format, const std::string& owner,
                              const std::vector<Png_Chunk>& png_chunks) {
    if (const OIIO::ParamValue* icc = image_format.find_attribute("ICCProfile"))
        if (std::string space = icc_colour_space(*icc, owner); !space.empty()) return space;
    // OpenImageIO's tag of a PNG is its own text chunk (the space the tool wrote
    // it in), else a rounded reading of the chunks read here.
    if (std::string space = png_colour_space(png_chunks); !space.empty()) return space;
    if (std::string space = dpx_colour_space(image_format.get_string_attribute("dpx:Transfer")); !space.empty())
        return space;
    const std::string tagged = image_format.get_string_attribute("oiio:ColorSpace");
    const OCIO::ConstConfigRcPtr spaces = config();
    const OIIO::ParamValue* chromaticities =
        image_format.find_attribute("chromaticities", OIIO::TypeDesc(OIIO::TypeDesc::FLOAT, 8));
    if (chromaticities) {
        const auto* xy = static_cast<const float*>(chromaticities->data());
        for (const Primaries& primaries : linear_primaries) {
            bool same = true;
            for (int i = 0; i < 8; ++i) same = same && std::abs(xy[i] - primaries.xy[i]) < 0.002f;
            if (same) return config_space(primaries.space);
        }
    }
    if (!tagged.empty()) {
        if (OCIO::ConstColorSpaceRcPtr found = spaces->getColorSpace(tagged.c_str())) return found->getName();
        if (OIIO::Strutil::iequals(tagged, "linear")) return config_space(OCIO::ROLE_SCENE_LINEAR);
        if (OIIO::Strutil::iequals(tagged, "rec709")) return config_space(colour_space::rec709);
        if (OIIO::Strutil::iequals(tagged, "srgb")) return config_space(colour_space::srgb);
    }
    if (image_format.format.is_floating_point()) return config_space(OCIO::ROLE_SCENE_LINEAR);
    return config_space(colour_space::srgb);
}

std::string dpx_transfer_of(const std::string& space) {
    if (space == config_space(OCIO::ROLE_SCENE_LINEAR)) return "Linear";
    if (space == config_space(colour_space::rec709)) return "ITU-R 709-4";
    if (space == cineon_log_name) return "Logarithmic";
    return "";
}

std::string video_colour_space(int transfer) {
    // AVCOL_TRC_BT709, AVCOL_TRC_SMPTE170M, AVCOL_TRC_BT2020_10 and _12: the camera curve of Rec.709.
    const bool video_curve = transfer == 1 || transfer == 6 || transfer == 14 || transfer == 15;
    const OCIO::ConstColorSpaceRcPtr found =
        config()->getColorSpace(video_curve ? colour_space::rec709 : colour_space::srgb);
    return found ? found->getName() : std::string(colour_space::srgb);
}

Colour_Conversion::Colour_Conversion(const std::string& from, const std::string& to) {
    if (from == to) return;
    try {
        OCIO::ConstProcessorRcPtr made = config()->getProcessor(from.c_str(), to.c_str());
        if (made->isNoOp()) return;
        // A lut's inverse exact, not resampled: the fast one's grid spans linear
        // light evenly, leaving a table-based ICC space's shadows to a few points.
        processor = made->getOptimizedCPUProcessor(
            OCIO::BIT_DEPTH_F32, OCIO::BIT_DEPTH_F32,
            OCIO::OptimizationFlags(OCIO::OPTIMIZATION_DEFAULT & ~OCIO::OPTIMIZATION_LUT_INV_FAST));
    } catch (const OCIO::Exception& error) {
        throw Bad_Input("colour spaces " + in_quotes(from) + " to " + in_quotes(to) +
                        ": no conversion: " + excerpt(error.what()));
    }
}

void Colour_Conversion::apply(float* values, std::size_t count, int channels) const {
    if (!processor) return;
    const auto* cpu = static_cast<const OCIO::CPUProcessor*>(processor.get());
    OCIO::PackedImageDesc image(values, static_cast<long>(count), 1, channels);
    cpu->apply(image);
}

int video_transfer_of(const std::string& space) {
    // AVCOL_TRC_IEC61966_2_1 and AVCOL_TRC_BT709, the tags video_colour_space reads back;
    // AVCOL_TRC_UNSPECIFIED.
    for (const auto& [name, transfer] : {std::pair{colour_space::srgb, 13}, std::pair{colour_space::rec709, 1}})
        if (const OCIO::ConstColorSpaceRcPtr found = config()->getColorSpace(name); found && space == found->getName())
            return transfer;
    return 2;
}

}  // namespace qm::tool
