// Image files read into and written from the host's world layout through OpenImageIO.

#include "tool/image_io/image_io.h"

#include "tool/cli/tool_error.h"
#include "tool/color/color_management.h"
#include "tool/color/icc_profile.h"
#include "tool/files/input_checks.h"
#include "tool/image_io/alpha_convention.h"
#include "tool/image_io/heif_reading.h"
#include "tool/image_io/image_metadata.h"
#include "tool/image_io/png_chunks.h"
#include "tool/image_io/stderr_capture.h"
#include "tool/image_io/webp_metadata.h"
#include "tool/pipeline/pixel_conversion.h"
#include "tool/system/interruption.h"

#include <OpenImageIO/filesystem.h>
#include <OpenImageIO/imageio.h>
#include <OpenImageIO/strutil.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

namespace qm::tool {

namespace {

// OIIO's progress callback: answering true ends a read or write part way, so
// Ctrl-C does not wait for a large file.
bool stop_on_interruption(void*, float) { return interruption_signal() != 0; }

// OIIO keeps errors per thread until they are fetched; fetch them all so none is
// printed at exit.
std::string oiio_error(const OIIO::ImageInput* input = nullptr) {
    std::string error = input ? input->geterror() : std::string();
    std::string global = OIIO::geterror();
    if (error.empty()) error = global;
    std::replace(error.begin(), error.end(), '\n', ' ');
    return error.empty() ? "unknown error" : excerpt(error);
}

OIIO::TypeDesc file_type(int bits) {
    switch (bits) {
        case 8: return OIIO::TypeDesc::UINT8;
        case 16: return OIIO::TypeDesc::UINT16;
        default: return OIIO::TypeDesc::FLOAT;
    }
}

// Values are read and written exactly as stored: no (un)premultiplying by OIIO.
OIIO::ImageSpec raw_alpha_config() {
    OIIO::ImageSpec config;
    config.attribute("oiio:UnassociatedAlpha", 1);
    return config;
}

std::unique_ptr<OIIO::ImageInput> open_input(const std::string& path, const std::string& role,
                                             std::int64_t max_pixels) {
    require_regular_file(path, role);
    check_gif_canvas(path, role, max_pixels);
    check_dpx_user_data(path, role);
    check_sgi_runs(path, role);
    OIIO::ImageSpec config = raw_alpha_config();
    std::unique_ptr<OIIO::ImageInput> input;
    try {
        input = OIIO::ImageInput::open(path, &config);
    } catch (const std::exception& error) {
        // Some readers size their buffers from the header while opening (GIF's canvas)
        // and fail by an exception on a size no buffer can have.
        throw Bad_Input(role + " " + in_quotes(path) + ": cannot be read as an image: its reader gave up (" +
                        excerpt(error.what()) + ")");
    }
    if (!input) throw Bad_Input(role + " " + in_quotes(path) + ": cannot be read as an image: " + oiio_error());
    const OIIO::ImageSpec& image_format = input->spec();
    if (image_format.deep || image_format.width <= 0 || image_format.height <= 0 || image_format.nchannels <= 0)
        throw Bad_Input(role + " " + in_quotes(path) + ": holds no flat image with pixels");
    if (input->format_name() == std::string("tiff")) check_tiff_blocks(path, role);
    return input;
}

// The header `input` read, with what its format's OpenImageIO reader leaves out.
OIIO::ImageSpec header_of(const OIIO::ImageInput& input, const std::string& path) {
    OIIO::ImageSpec image_format = input.spec();
    if (input.format_name() == std::string("webp")) add_webp_metadata(path, image_format);
    return image_format;
}

// Reads every channel of the image `input` opened into `destination` as `type`,
// with the strides of OIIO's read_image. Answers false, with the reason in `error`
// or else in the input's error queue, when the reader fails, raises, or reports an
// error after a read it calls successful.
bool read_pixels(OIIO::ImageInput& input, const std::string& path, OIIO::TypeDesc type, void* destination,
                 OIIO::stride_t pixel_stride, OIIO::stride_t row_stride, std::string& error) {
    const OIIO::ImageSpec& image_format = input.spec();
    try {
        if (input.format_name() == std::string("heif")) {
            std::vector<unsigned char> pixels;
            return read_heif_pixels(path, image_format.width, image_format.height, image_format.nchannels, pixels,
                                    error) &&
                   OIIO::convert_image(image_format.nchannels, image_format.width, image_format.height, 1,
                                       pixels.data(), OIIO::TypeDesc::UINT8, OIIO::AutoStride, OIIO::AutoStride,
                                       OIIO::AutoStride, destination, type, pixel_stride, row_stride, OIIO::AutoStride);
        }
        // Some codecs (libjpeg on a cut or damaged file) fill in what is missing,
        // answer success and only leave their complaint in the error queue.
        return input.read_image(0, 0, 0, image_format.nchannels, type, destination, pixel_stride, row_stride,
                                OIIO::AutoStride, stop_on_interruption) &&
               !input.has_error();
    } catch (const std::exception& exception) {
        error = "its reader gave up (" + excerpt(exception.what()) + ")";
        return false;
    }
}

// The space of the file `input` opened, by its own word, unless `decoding` names one.
std::string input_colour_space(const OIIO::ImageInput& input, const OIIO::ImageSpec& image_format,
                               const std::string& path, const std::string& role, const Frame_Decoding& decoding) {
    if (!decoding.input_space.empty()) return decoding.input_space;
    // A PNG's cHRM OpenImageIO does not read, and its gAMA only rounded.
    const std::vector<Png_Chunk> chunks =
        input.format_name() == std::string("png") ? png_chunks_before_image(path) : std::vector<Png_Chunk>{};
    return file_colour_space(image_format, role + " " + in_quotes(path), chunks);
}

// The conversion of a CMYK TIFF's inks through its CMYK profile; nothing for
// other files. A separated TIFF's inks are CMYK unless its InkSet says otherwise;
// OpenImageIO converts them to RGB (naively) only where it says so, and else
// hands them over raw, calling the fourth alpha.
std::optional<Cmyk_To_Srgb> cmyk_conversion(const OIIO::ImageInput& input, const std::string& owner) {
    const OIIO::ImageSpec& image_format = input.spec();
    const OIIO::ParamValue* icc = image_format.find_attribute("ICCProfile");
    if (!icc || input.format_name() != std::string("tiff") ||
        image_format.get_int_attribute("tiff:PhotometricInterpretation") != 5)
        return std::nullopt;
    return Cmyk_To_Srgb::of(icc->data(), icc->type().size(), owner);
}

// Whether a CMYK TIFF holds alpha beside its four inks, by the header OpenImageIO
// reads when not asked for raw colour.
bool inks_with_alpha(const OIIO::ImageSpec& image_format) {
    const bool converted = OIIO::Strutil::iequals(image_format.get_string_attribute("tiff:ColorSpace"), "CMYK");
    return image_format.nchannels + (converted ? 1 : 0) > 4;
}

// A CMYK TIFF with a CMYK profile as sRGB: OpenImageIO's own conversion of CMYK
// knows no profile, so the inks are read raw and converted through it. Into
// `rgb`, red, green, blue and the file's alpha, if any, as `places` then says.
bool read_cmyk_as_srgb(const std::string& path, const Cmyk_To_Srgb& to_srgb, std::vector<float>& rgb,
                       File_Channels& places, std::string& error) {
    OIIO::ImageSpec config = raw_alpha_config();
    config.attribute("oiio:RawColor", 1);
    auto input = OIIO::ImageInput::open(path, &config);
    if (!input || input->spec().nchannels < 4) {
        error = "its inks cannot be read (" + (input ? std::string("too few channels") : oiio_error()) + ")";
        return false;
    }
    const OIIO::ImageSpec& image_format = input->spec();
    const int channels = image_format.nchannels, alpha = channels > 4 ? 4 : -1;
    std::vector<float> inks(image_format.image_pixels() * channels);
    if (!read_pixels(*input, path, OIIO::TypeDesc::FLOAT, inks.data(), OIIO::AutoStride, OIIO::AutoStride, error)) {
        if (error.empty()) error = oiio_error(input.get());
        return false;
    }
    places = File_Channels::of(alpha < 0 ? 3 : 4, alpha < 0 ? -1 : 3);
    rgb.resize(image_format.image_pixels() * places.count);
    const std::size_t row = static_cast<std::size_t>(image_format.width);
    for_row_bands(image_format.height, [&](int first, int end) {
        const std::size_t at = first * row, count = (end - first) * row;
        to_srgb.apply(inks.data() + at * channels, channels, rgb.data() + at * places.count, places.count, count);
        if (alpha >= 0)
            for (std::size_t i = at; i < at + count; ++i) rgb[i * 4 + 3] = inks[i * channels + alpha];
    });
    return true;
}

}  // namespace

Image_Header read_header(const std::string& path, const std::string& role, std::int64_t max_pixels,
                         const Frame_Decoding& decoding) {
    Stderr_Capture codec_messages;  // a codec failing on the header would print its own line
    auto input = open_input(path, role, max_pixels);
    const OIIO::ImageSpec image_format = header_of(*input, path);
    Image_Header header;
    header.width = image_format.width;
    header.height = image_format.height;
    header.alpha = image_format.alpha_channel >= 0;
    if (cmyk_conversion(*input, role + " " + in_quotes(path))) header.alpha = inks_with_alpha(image_format);
    if (image_format.format.is_floating_point()) header.bits = 32;
    else if (image_format.format.size() > 1) header.bits = 16;
    header.half = image_format.format == OIIO::TypeDesc::HALF;
    header.orientation = image_format.get_int_attribute("Orientation", 1);
    if (decoding.auto_orient && swaps_axes(header.orientation)) std::swap(header.width, header.height);
    header.metadata = carried_metadata(image_format);
    if (const OIIO::ParamValue* icc = image_format.find_attribute("ICCProfile")) {
        const std::optional<std::string> rgb =
            icc_profile_of_rgb(icc->data(), icc->type().size(), role + " " + in_quotes(path));
        header.metadata.remove("ICCProfile");
        if (rgb)
            header.metadata.emplace_back("ICCProfile", OIIO::TypeDesc(OIIO::TypeDesc::UINT8, rgb->size()), 1,
                                         rgb->data());
    }
    header.colour_space = input_colour_space(*input, image_format, path, role, decoding);
    input->close();
    return header;
}

void read_frame(const std::string& path, const std::string& role, const standalone::World_Format& format,
                int row_padding, standalone::World_Pixels& into, std::int64_t max_pixels,
                const Frame_Decoding& decoding) {
    Stderr_Capture codec_messages;
    auto input = open_input(path, role, max_pixels);
    const OIIO::ImageSpec image_format = header_of(*input, path);
    const int channels = image_format.nchannels;
    check_image_size(path, role, image_format.width, image_format.height, channels, format.bits, max_pixels);
    into.reshape(format, image_format.width, image_format.height,
                 standalone::world_rowbytes(format, image_format.width, row_padding));
    File_Channels places = File_Channels::of(channels, image_format.alpha_channel);
    // Integer depths are read as integers so OIIO's own conversion decides the values.
    const OIIO::TypeDesc type = file_type(format.bits);
    const auto pixel_bytes = static_cast<OIIO::stride_t>(format.pixel_bytes());
    const auto rowbytes = static_cast<OIIO::stride_t>(into.rowbytes);
    std::vector<unsigned char> wider;  // more than four channels: decoded beside, then picked
    bool ok;
    std::string error;
    if (const std::optional<Cmyk_To_Srgb> to_srgb = cmyk_conversion(*input, role + " " + in_quotes(path))) {
        std::vector<float> rgb;
        ok = read_cmyk_as_srgb(path, *to_srgb, rgb, places, error) &&
             OIIO::convert_image(places.count, image_format.width, image_format.height, 1, rgb.data(),
                                 OIIO::TypeDesc::FLOAT, OIIO::AutoStride, OIIO::AutoStride, OIIO::AutoStride,
                                 into.bytes.data(), type, pixel_bytes, rowbytes, OIIO::AutoStride);
    } else if (channels <= 4) {
        ok = read_pixels(*input, path, type, into.bytes.data(), pixel_bytes, rowbytes, error);
    } else {
        wider.resize(image_format.image_pixels() * channels * type.size());
        ok = read_pixels(*input, path, type, wider.data(), OIIO::AutoStride, OIIO::AutoStride, error);
    }
    check_interruption();  // a read cut short by Ctrl-C is no corrupt file
    if (!ok) {
        std::string said = codec_messages.release();
        const std::string queued = oiio_error(input.get());
        throw Bad_Input(role + " " + in_quotes(path) + ": is corrupt or truncated: " +
                        (error.empty() ? queued : excerpt(error)) + (said.empty() ? "" : " (" + excerpt(said) + ")"));
    }
    const bool premultiplied = stores_premultiplied_alpha(input->format_name(), image_format);
    input->close();
    codec_messages.release();
    std::optional<Colour_Conversion> to_working;
    if (!decoding.working_space.empty())
        to_working.emplace(input_colour_space(*input, image_format, path, role, decoding), decoding.working_space);
    const bool mapped = premultiplied || (to_working && !to_working->is_identity());
    const std::size_t wider_rowbytes = static_cast<std::size_t>(image_format.width) * channels * type.size();
    for_row_bands(into.height, [&](int first, int end) {
        host_rows_from_file(into, places, first, end, wider.empty() ? nullptr : wider.data(), wider_rowbytes);
        if (!mapped) return;
        map_host_rows(into, first, end, [&](float* rgba, int width) {
            if (premultiplied) straighten(rgba, static_cast<std::size_t>(width), 4, 3);
            if (to_working) to_working->apply(rgba, static_cast<std::size_t>(width), 4);
        });
    });
    const int orientation = image_format.get_int_attribute("Orientation", 1);
    if (decoding.auto_orient && orientation != 1 && is_valid_orientation(orientation)) {
        standalone::World_Pixels upright;
        upright_pixels(into, orientation, row_padding, upright);
        std::swap(into, upright);
    }
}

namespace {

// Depths to try for a render depth, nearest first: formats that cannot hold a depth
// quietly pick one of their own on open, which is not always the nearest.
std::vector<int> depths_nearest_to(int bits) {
    switch (bits) {
        case 8: return {8, 16, 32};
        case 16: return {16, 32, 8};
        default: return {32, 16, 8};
    }
}

// Compression per format: the OpenImageIO attribute that sets it, the values it
// takes and the tool's default, chosen for speed as a render tool's user expects
// (see the README's table of times and sizes).
struct Compression_Choice {
    const char* format;
    const char* attribute;
    std::vector<std::string> values;
    const char* fallback;
};

const std::vector<Compression_Choice>& compression_choices() {
    static const std::vector<Compression_Choice> choices = {
        {"png", "png:compressionLevel", {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9"}, "3"},
        {"openexr",
         "compression",
         {"none", "rle", "zips", "zip", "piz", "pxr24", "b44", "b44a", "dwaa", "dwab"},
         "zip"},
        {"tiff", "compression", {"none", "lzw", "zip"}, "zip"},
    };
    return choices;
}

const Compression_Choice* compression_of(const std::string& format_name) {
    for (const Compression_Choice& choice : compression_choices())
        if (format_name == choice.format) return &choice;
    return nullptr;
}

std::string joined(const std::vector<std::string>& values) {
    std::string text;
    for (const std::string& value : values) text += (text.empty() ? "" : ", ") + value;
    return text;
}

}  // namespace

void check_compression(const std::string& path, const std::string& compression) {
    if (compression.empty()) return;
    auto output = OIIO::ImageOutput::create(path);
    const std::string format = output ? output->format_name() : std::string();
    const Compression_Choice* choice = compression_of(format);
    if (!choice)
        throw Bad_Input("--compression " + in_quotes(compression) + ": output " + in_quotes(path) +
                        " is written as \"" + format +
                        "\", which has no compression choice; allowed: PNG, OpenEXR, TIFF (JPEG, WebP: --quality)");
    if (std::find(choice->values.begin(), choice->values.end(), compression) == choice->values.end())
        throw Bad_Input("--compression " + in_quotes(compression) + ": not a compression of " + format +
                        "; allowed: " + joined(choice->values));
}

namespace {

// The temporary as OIIO's writers see it. A failed write is noted and answered as
// a success, so no codec gives up in its own way (libjpeg's is to end the
// process); the first failure's reason is the write's.
class Checked_Output_File : public OIIO::Filesystem::IOProxy {
public:
    Checked_Output_File(const std::string& path, int descriptor) : IOProxy(path, Write), descriptor(descriptor) {}
    const char* proxytype() const override { return "morvane_checked_file"; }
    int failure() const { return first_error; }

    // Starts the file again, for another try at opening it.
    void restart() {
        if (ftruncate(descriptor, 0) != 0) note(errno);
        m_pos = 0;
    }

    size_t read(void* data, size_t size) override {
        const size_t count = pread(data, size, m_pos);
        m_pos += static_cast<int64_t>(count);
        return count;
    }
    size_t write(const void* data, size_t size) override {
        pwrite(data, size, m_pos);
        m_pos += static_cast<int64_t>(size);
        return size;
    }
    size_t pread(void* data, size_t size, int64_t offset) override {
        size_t done = 0;
        while (done < size) {
            const ssize_t count = ::pread(descriptor, static_cast<char*>(data) + done, size - done, offset + done);
            if (count < 0 && errno == EINTR) continue;
            if (count <= 0) break;
            done += static_cast<size_t>(count);
        }
        return done;
    }
    size_t pwrite(const void* data, size_t size, int64_t offset) override {
        size_t done = 0;
        while (done < size) {
            const ssize_t count =
                ::pwrite(descriptor, static_cast<const char*>(data) + done, size - done, offset + done);
            if (count < 0 && errno == EINTR) continue;
            if (count <= 0) {
                note(count < 0 ? errno : ENOSPC);
                break;
            }
            done += static_cast<size_t>(count);
        }
        return size;
    }
    size_t size() const override {
        struct stat status {};
        return fstat(descriptor, &status) == 0 ? static_cast<size_t>(status.st_size) : 0;
    }

private:
    void note(int error) {
        if (first_error == 0) first_error = error;
    }

    int descriptor;
    int first_error = 0;
};

// Writers that take no proxy write by name and do not all check their writes:
// their file must hold every byte it claims (a failed write past a seek leaves a
// hole) and read back whole. Answers what is wrong, or nothing.
std::string unwritten_part(const std::string& path, int descriptor) {
    struct stat status {};
    if (fstat(descriptor, &status) == 0 && status.st_blocks * 512 < status.st_size)
        return "the writer left parts of the file unwritten";
    auto input = OIIO::ImageInput::open(path);
    bool whole = static_cast<bool>(input);
    if (input) {
        const OIIO::ImageSpec& image_format = input->spec();
        std::vector<unsigned char> values(image_format.image_bytes());
        whole = input->read_image(0, 0, 0, image_format.nchannels, image_format.format, values.data()) &&
                !input->has_error();
        input->close();
    }
    OIIO::geterror();
    return whole ? std::string() : "the file does not read back whole";
}

// The file values of a render (after file_rows_from_host: `channels` components at
// the start of each pixel, in units of its depth) as packed floats of 0..1.
std::vector<float> file_values_as_floats(const standalone::World_Pixels& pixels, int channels) {
    std::vector<float> values(static_cast<std::size_t>(pixels.width) * pixels.height * channels);
    const OIIO::TypeDesc type = file_type(pixels.format.bits);
    const OIIO::stride_t pixel_bytes = pixels.format.pixel_bytes();
    const OIIO::stride_t rowbytes = static_cast<OIIO::stride_t>(pixels.rowbytes);
    OIIO::convert_image(channels, pixels.width, pixels.height, 1, pixels.bytes.data(), type, pixel_bytes, rowbytes,
                        OIIO::AutoStride, values.data(), OIIO::TypeDesc::FLOAT, OIIO::AutoStride, OIIO::AutoStride,
                        OIIO::AutoStride);
    return values;
}

// The system's reason when a writer that does not say why failed: the answer to
// one more block written at the end of the file (a full disk, a file as large as
// the process may make), which is then taken back.
std::string system_reason(int descriptor) {
    struct stat status {};
    if (fstat(descriptor, &status) != 0) return std::strerror(errno);
    const std::vector<char> block(64 * 1024);
    std::string reason;
    for (std::size_t done = 0; done < block.size();) {
        // A write that stops short is asked again for the rest: that one says why.
        const ssize_t count = pwrite(descriptor, block.data() + done, block.size() - done, status.st_size + done);
        if (count < 0 && errno == EINTR) continue;
        if (count <= 0) {
            reason = std::strerror(count < 0 ? errno : ENOSPC);
            break;
        }
        done += static_cast<std::size_t>(count);
    }
    if (ftruncate(descriptor, status.st_size) != 0 && reason.empty()) reason = std::strerror(errno);
    return reason;
}

}  // namespace

bool holds_alpha(const std::string& path) {
    auto output = OIIO::ImageOutput::create(path);
    OIIO::geterror();
    return output && output->supports("alpha");
}

void write_frame(standalone::World_Pixels& pixels, const Staged_File& file, const std::string& format_path,
                 const std::string& compression, const Frame_Encoding& encoding) {
    auto output = OIIO::ImageOutput::create(format_path);
    if (!output) throw Bad_Input("output " + in_quotes(format_path) + ": no image format for this file name extension");
    const std::string format_name = output->format_name();
    const int bits = pixels.format.bits;
    const int channels = output->supports("alpha") ? 4 : 3;
    OIIO::ImageSpec image_format(pixels.width, pixels.height, channels, file_type(bits));
    if (channels == 4) image_format.alpha_channel = 3;
    image_format.attribute("oiio:UnassociatedAlpha", 1);
    if (const Compression_Choice* choice = compression_of(format_name)) {
        const std::string value = compression.empty() ? choice->fallback : compression;
        if (std::string(choice->attribute) == "compression") image_format.attribute("compression", value);
        else image_format.attribute(choice->attribute, std::stoi(value));
    }
    for (const auto& attribute : {quality_attribute(output->format_name(), encoding.quality),
                                  chroma_attribute(output->format_name(), encoding.quality)})
        if (attribute) image_format.attribute(attribute->name, attribute->value);
    const bool premultiplies = channels == 4 && writes_premultiplied_alpha(format_name);

    // The values in file units of the render depth; OIIO converts them to the depth
    // the file is opened in.
    for_row_bands(pixels.height, [&](int first, int end) { file_rows_from_host(pixels, channels, first, end); });
    Checked_Output_File checked(file.temporary_path(), file.descriptor());
    // OpenImageIO 2.4's TIFF writer fails on any proxy and, writing by name, leaves
    // an error about its Exif directory after every good write; libtiff checks its
    // own writes, so TIFF writes by name and only its result counts.
    const bool own_checks = format_name == "tiff";
    const bool through_proxy = !own_checks && output->supports("ioproxy") && output->set_ioproxy(&checked);
    // A probe opened at a depth the format does not hold is closed unwritten, which
    // some codecs complain about on standard error.
    Stderr_Capture codec_messages;
    bool ok = false;
    OIIO::ImageSpec written;  // the header of the try that was written
    for (int candidate : depths_nearest_to(bits)) {
        // A probe's close drops the proxy: each try is given it again.
        if (through_proxy) {
            checked.restart();
            output->set_ioproxy(&checked);
        }
        image_format.set_format(candidate == 32 && encoding.half ? OIIO::TypeDesc::HALF : file_type(candidate));
        // OpenEXR and Radiance hold floats only, whatever depth they are opened at.
        const bool float_file = candidate == 32 || format_name == "openexr" || format_name == "hdr";
        const std::string& space = float_file ? encoding.float_space : encoding.integer_space;
        const bool converts = !space.empty() && !encoding.working_space.empty();
        const Colour_Conversion conversion(converts ? encoding.working_space : space, space);
        OIIO::ImageSpec tagged = image_format;
        for (const OIIO::ParamValue& attribute : encoding.metadata)
            if (attribute.name() != "ICCProfile" || space.empty() || space == encoding.input_space)
                tagged.attribute(attribute.name(), attribute.type(), attribute.data());
        if (!space.empty() && !tagged.find_attribute("ICCProfile")) tagged.attribute("oiio:ColorSpace", space);
        if (format_name == "dpx")
            if (const std::string transfer = dpx_transfer_of(space); !transfer.empty())
                tagged.attribute("dpx:Transfer", transfer);
        if (const std::vector<float> xy = chromaticities_of(space); !xy.empty() && format_name == "openexr")
            tagged.attribute("chromaticities", OIIO::TypeDesc(OIIO::TypeDesc::FLOAT, 8), xy.data());
        if (!output->open(file.temporary_path(), tagged)) break;
        if (output->spec().format != image_format.format && candidate != 8) {
            output->close();
            output->geterror();  // the probe's complaint about a file closed unwritten
            continue;
        }
        written = tagged;
        if (premultiplies || !conversion.is_identity()) {
            std::vector<float> values = file_values_as_floats(pixels, channels);
            const std::size_t row_pixels = static_cast<std::size_t>(pixels.width);
            for_row_bands(pixels.height, [&](int first, int end) {
                float* rows = values.data() + first * row_pixels * channels;
                const std::size_t count = (end - first) * row_pixels;
                conversion.apply(rows, count, channels);
                if (premultiplies) premultiply(rows, count, channels, 3);
            });
            ok = output->write_image(OIIO::TypeDesc::FLOAT, values.data(), OIIO::AutoStride, OIIO::AutoStride,
                                     OIIO::AutoStride, stop_on_interruption);
        } else {
            ok = output->write_image(file_type(bits), pixels.bytes.data(), pixels.format.pixel_bytes(),
                                     static_cast<OIIO::stride_t>(pixels.rowbytes), OIIO::AutoStride,
                                     stop_on_interruption);
        }
        ok = output->close() && ok;
        break;
    }
    check_interruption();
    // Codecs name the file they were given, the temporary: the user knows the output.
    const auto as_output = [&](std::string text) {
        const std::string temporary_name = std::filesystem::path(file.temporary_path()).filename().string();
        for (const std::string& name : {file.temporary_path(), temporary_name})
            for (size_t at; !name.empty() && (at = text.find(name)) != std::string::npos;)
                text.replace(at, name.size(), format_path);
        return text;
    };
    std::string codec_error = as_output(output->geterror());
    std::replace(codec_error.begin(), codec_error.end(), '\n', ' ');
    OIIO::geterror();
    const std::string said = as_output(codec_messages.release());
    std::string why;
    if (checked.failure() != 0) why = std::strerror(checked.failure());
    else if (!ok || (!codec_error.empty() && !own_checks))
        why = codec_error.empty() ? "the " + std::string(output->format_name()) + " writer failed" : codec_error;
    else if (!through_proxy && !own_checks) why = unwritten_part(file.temporary_path(), file.descriptor());
    if (!why.empty() && !through_proxy) {
        const std::string reason = system_reason(file.descriptor());
        if (!reason.empty() && why.find(reason) == std::string::npos) why = reason + "; " + why;
    }
    if (!why.empty()) {
        if (!codec_error.empty() && why.find(codec_error) == std::string::npos) why += "; " + codec_error;
        throw Write_Failed("output " + in_quotes(format_path) + ": cannot be written: " + why +
                           (said.empty() ? "" : " (" + said + ")"));
    }
    if (format_name == "webp")
        if (const std::string unmuxed = put_webp_metadata(file.descriptor(), written); !unmuxed.empty())
            throw Write_Failed("output " + in_quotes(format_path) + ": cannot be written: " + unmuxed);
}

}  // namespace qm::tool
