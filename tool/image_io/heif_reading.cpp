// The primary image of a HEIF file decoded by libheif into 8-bit interleaved rows.
#include "tool/image_io/heif_reading.h"

#include <libheif/heif.h>

#include <cstring>
#include <memory>

namespace qm::tool {

namespace {

// These deleters let unique_ptr free libheif's C objects, so an early return releases what was
// made before it.
struct Context_Release {
    void operator()(heif_context* context) const { heif_context_free(context); }
};
struct Handle_Release {
    void operator()(heif_image_handle* handle) const { heif_image_handle_release(handle); }
};
struct Image_Release {
    void operator()(heif_image* image) const { heif_image_release(image); }
};

// Turns a libheif result into a bool and, on failure only, copies its message to error; a null
// message gets a fixed text.
bool failed(const heif_error& result, std::string& error) {
    if (result.code == heif_error_Ok) return false;
    error = result.message ? result.message : "libheif error";
    return true;
}

}  // namespace

// Goes from file to primary image handle to decoded image, and copies the rows out only once the
// decoded size matches width and height. A false return has set error and left pixels untouched.
bool read_heif_pixels(const std::string& path, int width, int height, int channels, std::vector<unsigned char>& pixels,
                      std::string& error) {
    if (channels != 3 && channels != 4) {
        error = "HEIF images have 3 or 4 channels, not " + std::to_string(channels);
        return false;
    }
    std::unique_ptr<heif_context, Context_Release> context(heif_context_alloc());
    if (!context) {
        error = "libheif has no memory for a context";
        return false;
    }
    if (failed(heif_context_read_from_file(context.get(), path.c_str(), nullptr), error)) return false;
    heif_image_handle* handle_pointer = nullptr;
    if (failed(heif_context_get_primary_image_handle(context.get(), &handle_pointer), error)) return false;
    std::unique_ptr<heif_image_handle, Handle_Release> handle(handle_pointer);
    heif_image* image_pointer = nullptr;
    // The chroma follows channels, so a decoded pixel takes 3 or 4 bytes, as row_bytes below
    // assumes; other counts were refused at the top.
    const heif_chroma chroma = channels == 4 ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB;
    if (failed(heif_decode_image(handle.get(), &image_pointer, heif_colorspace_RGB, chroma, nullptr), error))
        return false;
    std::unique_ptr<heif_image, Image_Release> image(image_pointer);

    const int decoded_width = heif_image_get_width(image.get(), heif_channel_interleaved);
    const int decoded_height = heif_image_get_height(image.get(), heif_channel_interleaved);
    int stride = 0;
    const std::uint8_t* plane = heif_image_get_plane_readonly(image.get(), heif_channel_interleaved, &stride);
    const size_t row_bytes = static_cast<size_t>(width) * channels;
    // The copy below takes row_bytes from each of height rows, so a smaller decoded image or a
    // short stride would make it read past the rows, and samples wider than 8 bits would be
    // misread.
    if (!plane || decoded_width != width || decoded_height != height || stride < 0 ||
        static_cast<size_t>(stride) < row_bytes ||
        heif_image_get_bits_per_pixel_range(image.get(), heif_channel_interleaved) != 8) {
        error = "the header claims " + std::to_string(width) + " x " + std::to_string(height) +
                " pixels but the image decodes to " + std::to_string(decoded_width) + " x " +
                std::to_string(decoded_height);
        return false;
    }
    pixels.resize(row_bytes * height);
    // Rows may be padded: at 101 pixels of 3 channels, 303 bytes are copied while the source may
    // advance by 304. The result has no gaps.
    for (int y = 0; y < height; ++y)
        std::memcpy(pixels.data() + row_bytes * y, plane + static_cast<size_t>(stride) * y, row_bytes);
    return true;
}

}  // namespace qm::tool
