// OpenColorIO's config, the spaces of files and the conversions between them.

#include "tool/color/color_management.h"

#include "tool/cli/tool_error.h"
#include "tool/color/icc_profile.h"

#include <OpenColorIO/OpenColorIO.h>

#include <cmath>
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
// adaptation of the white.
const double xyz_d50_to_rec709[9] = {3.1338561,  -1.6168667, -0.4906146,  //
                                     -0.9787684, 1.9161415,  0.0334540,   //
                                     0.0719453,  -0.2289914, 1.4052427};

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

// The space of an ICC profile, added on first sight; empty for a profile of
// another kind than matrix and tone curves.
std::string icc_colour_space(const OIIO::ParamValue& icc, const std::string& owner) {
    const auto* bytes = static_cast<const unsigned char*>(icc.data());
    const std::optional<Icc_Rgb_Profile> profile = read_icc_rgb_profile(bytes, icc.type().size(), owner);
    if (!profile) return "";
    std::uint32_t hash = 2166136261u;
    for (std::size_t i = 0; i < icc.type().size(); ++i) hash = (hash ^ bytes[i]) * 16777619u;
    char digits[16];
    std::snprintf(digits, sizeof digits, "%08x", hash);
    const std::string name =
        "ICC: " + (profile->description.empty() ? std::string(digits) : profile->description + " (" + digits + ")");
    if (config()->getColorSpace(name.c_str())) return name;

    auto curves = OCIO::Lut1DTransform::Create(Icc_Rgb_Profile::curve_samples, false);
    for (int i = 0; i < Icc_Rgb_Profile::curve_samples; ++i)
        curves->setValue(i, profile->curves[0][i], profile->curves[1][i], profile->curves[2][i]);
    double to_rec709[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column)
            for (int k = 0; k < 3; ++k)
                to_rec709[row * 4 + column] += xyz_d50_to_rec709[row * 3 + k] * profile->to_xyz_d50[k * 3 + column];
    auto matrix = OCIO::MatrixTransform::Create();
    matrix->setMatrix(to_rec709);
    auto to_reference = OCIO::GroupTransform::Create();
    to_reference->appendTransform(curves);
    to_reference->appendTransform(matrix);
    return added_colour_space(name, "ICC", "From an input's ICC profile", to_reference);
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

std::string file_colour_space(const OIIO::ImageSpec& image_format, const std::string& owner) {
    if (const OIIO::ParamValue* icc = image_format.find_attribute("ICCProfile"))
        if (std::string space = icc_colour_space(*icc, owner); !space.empty()) return space;
    const std::string tagged = image_format.get_string_attribute("oiio:ColorSpace");
    const OCIO::ConstConfigRcPtr spaces = config();
    auto named = [&](const char* role_or_name) {
        OCIO::ConstColorSpaceRcPtr found = spaces->getColorSpace(role_or_name);
        return found ? std::string(found->getName()) : std::string(role_or_name);
    };
    const OIIO::ParamValue* chromaticities =
        image_format.find_attribute("chromaticities", OIIO::TypeDesc(OIIO::TypeDesc::FLOAT, 8));
    if (chromaticities) {
        const auto* xy = static_cast<const float*>(chromaticities->data());
        for (const Primaries& primaries : linear_primaries) {
            bool same = true;
            for (int i = 0; i < 8; ++i) same = same && std::abs(xy[i] - primaries.xy[i]) < 0.002f;
            if (same) return named(primaries.space);
        }
    }
    if (!tagged.empty()) {
        if (OCIO::ConstColorSpaceRcPtr found = spaces->getColorSpace(tagged.c_str())) return found->getName();
        if (OIIO::Strutil::iequals(tagged, "linear")) return named(OCIO::ROLE_SCENE_LINEAR);
        if (OIIO::Strutil::iequals(tagged, "rec709")) return named(colour_space::rec709);
        if (OIIO::Strutil::iequals(tagged, "srgb")) return named(colour_space::srgb);
    }
    if (image_format.format.is_floating_point()) return named(OCIO::ROLE_SCENE_LINEAR);
    return named(colour_space::srgb);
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
        processor =
            made->getOptimizedCPUProcessor(OCIO::BIT_DEPTH_F32, OCIO::BIT_DEPTH_F32, OCIO::OPTIMIZATION_DEFAULT);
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
