// The quality of lossy still formats: JPEG's and WebP's quality, JPEG's chroma
// subsampling.
#pragma once

#include <optional>
#include <string>

namespace qm::tool {

struct Image_Quality {
    std::optional<int> quality;  // 1 to 100; unset: the format's default (JPEG 98, WebP 100)
    std::string chroma;          // 444, 422 or 420 (JPEG); empty: 420
};

// Raises Bad_Input for a quality given for an output `path` whose format takes none.
void check_image_quality(const std::string& path, const Image_Quality& quality);

// The OpenImageIO attributes that ask a writer of `format_name` for `quality`, as
// name and value: none for a format without a quality, or nothing asked.
struct Quality_Attribute {
    std::string name, value;
};
std::optional<Quality_Attribute> quality_attribute(const std::string& format_name, const Image_Quality& quality);
std::optional<Quality_Attribute> chroma_attribute(const std::string& format_name, const Image_Quality& quality);

}  // namespace qm::tool
