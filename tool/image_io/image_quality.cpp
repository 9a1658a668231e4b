// JPEG and WebP quality, JPEG chroma subsampling, as OpenImageIO's writers take them.

#include "tool/image_io/image_quality.h"

#include "tool/cli/tool_error.h"

#include <OpenImageIO/imageio.h>

namespace qm::tool {

namespace {

std::string format_of(const std::string& path) {
    // Lets OpenImageIO choose the writer from the extension; no file is opened. An extension it
    // has no writer for gives an empty name, which fails both format tests below.
    auto output = OIIO::ImageOutput::create(path);
    return output ? output->format_name() : std::string();
}

}  // namespace

void check_image_quality(const std::string& path, const Image_Quality& quality) {
    const std::string format = format_of(path);
    // An unset quality passes for every format; only one that was asked for can be refused.
    if (quality.quality && format != "jpeg" && format != "webp")
        throw Bad_Input("--quality " + std::to_string(*quality.quality) + ": output " + in_quotes(path) +
                        " is written as \"" + format +
                        "\", which has no quality; allowed: JPEG and WebP (PNG, "
                        "OpenEXR, TIFF: --compression)");
    if (!quality.chroma.empty() && format != "jpeg")
        throw Bad_Input("--chroma " + quality.chroma + ": output " + in_quotes(path) + " is written as \"" + format +
                        "\"; allowed: JPEG only");
}

std::optional<Quality_Attribute> quality_attribute(const std::string& format_name, const Image_Quality& quality) {
    // Answers nothing instead of raising, so a writer of another format can ask without testing
    // first.
    if (!quality.quality || (format_name != "jpeg" && format_name != "webp")) return std::nullopt;
    // Quality 90 for a JPEG becomes "compression" = "jpeg:90".
    return Quality_Attribute{"compression", format_name + ":" + std::to_string(*quality.quality)};
}

std::optional<Quality_Attribute> chroma_attribute(const std::string& format_name, const Image_Quality& quality) {
    if (quality.chroma.empty() || format_name != "jpeg") return std::nullopt;
    const std::string& c = quality.chroma;
    // Turns "422" into "4:2:2", and relies on chroma holding three characters. The first one is
    // made a string so that + joins text instead of adding character codes.
    return Quality_Attribute{"jpeg:subsampling", std::string(1, c[0]) + ":" + c[1] + ":" + c[2]};
}

}  // namespace qm::tool
