#include "tool/image_io.h"

#include "tool/pixel_conversion.h"
#include "tool/stderr_capture.h"
#include "tool/tool_error.h"

#include <OpenImageIO/imageio.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <vector>

namespace qm::tool {

namespace {

namespace fs = std::filesystem;


// OIIO keeps errors per thread until they are fetched; fetch them all so none is
// printed at exit.
std::string oiio_error(const OIIO::ImageInput* input = nullptr) {
    std::string error = input ? input->geterror() : std::string();
    std::string global = OIIO::geterror();
    if (error.empty()) error = global;
    std::replace(error.begin(), error.end(), '\n', ' ');
    return error.empty() ? "unknown error" : error;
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

std::unique_ptr<OIIO::ImageInput> open_input(const std::string& path, const std::string& role) {
    std::error_code error;
    if (!fs::exists(path, error)) throw Bad_Input(role + " " + in_quotes(path) + ": no such file");
    if (fs::is_directory(path, error)) throw Bad_Input(role + " " + in_quotes(path) + ": is a folder, not an image");
    if (access(path.c_str(), R_OK) != 0)
        throw Bad_Input(role + " " + in_quotes(path) + ": cannot be read: " + std::strerror(errno));
    OIIO::ImageSpec config = raw_alpha_config();
    auto input = OIIO::ImageInput::open(path, &config);
    if (!input) throw Bad_Input(role + " " + in_quotes(path) + ": cannot be read as an image: " + oiio_error());
    const OIIO::ImageSpec& image_format = input->spec();
    if (image_format.deep || image_format.width <= 0 || image_format.height <= 0 || image_format.nchannels <= 0)
        throw Bad_Input(role + " " + in_quotes(path) + ": holds no flat image with pixels");
    return input;
}

}  // namespace

Image_Header read_header(const std::string& path, const std::string& role) {
    Stderr_Capture codec_messages;  // a codec failing on the header would print its own line
    auto input = open_input(path, role);
    const OIIO::ImageSpec& image_format = input->spec();
    Image_Header header{image_format.width, image_format.height, 8};
    if (image_format.format.is_floating_point()) header.bits = 32;
    else if (image_format.format.size() > 1) header.bits = 16;
    input->close();
    return header;
}

void read_frame(const std::string& path, const std::string& role, const standalone::World_Format& format,
                int row_padding, standalone::World_Pixels& into) {
    Stderr_Capture codec_messages;
    auto input = open_input(path, role);
    const OIIO::ImageSpec image_format = input->spec();
    const int channels = image_format.nchannels;
    into.reshape(format, image_format.width, image_format.height,
                 standalone::world_rowbytes(format, image_format.width, row_padding));
    const File_Channels places = File_Channels::of(channels, image_format.alpha_channel);
    // Integer depths are read as integers so OIIO's own conversion decides the values.
    const OIIO::TypeDesc type = file_type(format.bits);
    const auto pixel_bytes = static_cast<OIIO::stride_t>(format.pixel_bytes());
    const auto rowbytes = static_cast<OIIO::stride_t>(into.rowbytes);
    std::vector<unsigned char> wider;  // more than four channels: decoded beside, then picked
    bool ok;
    if (channels <= 4) {
        ok = input->read_image(0, 0, 0, channels, type, into.bytes.data(), pixel_bytes, rowbytes);
    } else {
        wider.resize(image_format.image_pixels() * channels * type.size());
        ok = input->read_image(0, 0, 0, channels, type, wider.data());
    }
    if (!ok) {
        std::string said = codec_messages.release();
        throw Bad_Input(role + " " + in_quotes(path) + ": is corrupt or truncated: " + oiio_error(input.get()) +
                        (said.empty() ? "" : " (" + said + ")"));
    }
    input->close();
    codec_messages.release();
    const std::size_t wider_rowbytes = static_cast<std::size_t>(image_format.width) * channels * type.size();
    for_row_bands(into.height, [&](int first, int end) {
        host_rows_from_file(into, places, first, end, wider.empty() ? nullptr : wider.data(), wider_rowbytes);
    });
}

void check_output_path(const std::string& path) {
    std::error_code error;
    if (fs::is_directory(path, error)) throw Bad_Input("output " + in_quotes(path) + ": is a folder");
    auto output = OIIO::ImageOutput::create(path);
    if (!output)
        throw Bad_Input("output " + in_quotes(path) + ": no image format for this file name extension: " + oiio_error());
    // OIIO's "term" writer draws on the terminal and "null" discards: neither makes a file.
    const std::string format = output->format_name();
    if (format == "term" || format == "null")
        throw Bad_Input("output " + in_quotes(path) + ": the extension names OpenImageIO's \"" + format +
                        "\" writer, which writes no file; allowed: an image file format such as .png, .tif, .exr");
    fs::path folder = fs::path(path).parent_path();
    if (folder.empty()) folder = ".";
    if (!fs::is_directory(folder, error))
        throw Bad_Input("output " + in_quotes(path) + ": folder " + in_quotes(folder.string()) + " does not exist");
    if (access(folder.c_str(), W_OK | X_OK) != 0)
        throw Bad_Input("output " + in_quotes(path) + ": folder " + in_quotes(folder.string()) + " is not writable");
    const long name_max = pathconf(folder.c_str(), _PC_NAME_MAX);
    const size_t name_length = fs::path(path).filename().string().size();
    if (name_max > 0 && name_length > static_cast<size_t>(name_max))
        throw Bad_Input("output " + in_quotes(path) + ": the file name has " + std::to_string(name_length) +
                        " bytes; allowed: at most " + std::to_string(name_max) + " in folder " +
                        in_quotes(folder.string()));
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

// Opens `output` at the nearest depth its format holds to `bits`.
bool open_nearest(OIIO::ImageOutput& output, const std::string& path, OIIO::ImageSpec& image_format, int bits) {
    for (int candidate : depths_nearest_to(bits)) {
        image_format.set_format(file_type(candidate));
        if (!output.open(path, image_format)) return false;
        if (output.spec().format == image_format.format || candidate == 8) return true;
        output.close();
    }
    return true;
}

}  // namespace

namespace {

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
        {"openexr", "compression", {"none", "rle", "zips", "zip", "piz", "pxr24", "b44", "b44a", "dwaa", "dwab"}, "zip"},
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
                        " is written as \"" + format + "\", which has no compression choice; allowed: PNG, OpenEXR, TIFF");
    if (std::find(choice->values.begin(), choice->values.end(), compression) == choice->values.end())
        throw Bad_Input("--compression " + in_quotes(compression) + ": not a compression of " + format +
                        "; allowed: " + joined(choice->values));
}

void write_frame(standalone::World_Pixels& pixels, const std::string& path, const std::string& format_path,
                 const std::string& compression) {
    auto output = OIIO::ImageOutput::create(format_path);
    if (!output)
        throw Bad_Input("output " + in_quotes(format_path) + ": no image format for this file name extension");
    const int bits = pixels.format.bits;
    const int channels = output->supports("alpha") ? 4 : 3;
    OIIO::ImageSpec image_format(pixels.width, pixels.height, channels, file_type(bits));
    if (channels == 4) image_format.alpha_channel = 3;
    image_format.attribute("oiio:UnassociatedAlpha", 1);
    if (const Compression_Choice* choice = compression_of(output->format_name())) {
        const std::string value = compression.empty() ? choice->fallback : compression;
        if (std::string(choice->attribute) == "compression") image_format.attribute("compression", value);
        else image_format.attribute(choice->attribute, std::stoi(value));
    }

    // The values in file units of the render depth; OIIO converts them to the depth
    // the file is opened in.
    for_row_bands(pixels.height, [&](int first, int end) { file_rows_from_host(pixels, channels, first, end); });
    // A probe opened at a depth the format does not hold is closed unwritten, which
    // some codecs complain about on standard error.
    Stderr_Capture codec_messages;
    bool ok = open_nearest(*output, path, image_format, bits) &&
              output->write_image(file_type(bits), pixels.bytes.data(), pixels.format.pixel_bytes(),
                                  static_cast<OIIO::stride_t>(pixels.rowbytes)) &&
              output->close();
    std::string said = codec_messages.release();
    if (!ok) {
        std::string error = output->geterror();
        std::replace(error.begin(), error.end(), '\n', ' ');
        OIIO::geterror();
        throw Bad_Input("output " + in_quotes(format_path) + ": cannot be written: " + error +
                        (said.empty() ? "" : " (" + said + ")"));
    }
    std::error_code size_error;
    if (fs::file_size(path, size_error) == 0 || size_error)
        throw Bad_Input("output " + in_quotes(format_path) + ": the " + output->format_name() +
                        " writer left no data in the file");
}

Staged_File::Staged_File(std::string target_path) : target(std::move(target_path)) {
    fs::path place(target);
    const fs::path folder = place.parent_path().empty() ? fs::path(".") : place.parent_path();
    // A target name near the longest the folder allows leaves no room for the
    // additions: the temporary name then keeps only the start of it.
    const std::string ending = ".morvane-XXXXXX";
    std::string name = "." + place.filename().string();
    const long name_max = pathconf(folder.c_str(), _PC_NAME_MAX);
    const size_t room = name_max > 0 ? static_cast<size_t>(name_max) : 255;
    if (name.size() + ending.size() > room) name.resize(room > ending.size() ? room - ending.size() : 0);
    std::string pattern = (place.parent_path() / (name + ending)).string();
    int descriptor = mkstemp(pattern.data());
    if (descriptor < 0)
        throw Bad_Input("output " + in_quotes(target) + ": cannot create a file beside it: " + std::strerror(errno));
    // mkstemp makes the file private; give it the permissions a new file gets.
    mode_t mask = umask(0);
    umask(mask);
    fchmod(descriptor, 0666 & ~mask);
    close(descriptor);
    temporary = pattern;
}

Staged_File::~Staged_File() {
    if (!committed) unlink(temporary.c_str());
}

void Staged_File::commit() {
    if (std::rename(temporary.c_str(), target.c_str()) != 0)
        throw Bad_Input("output " + in_quotes(target) + ": cannot be put in place: " + std::strerror(errno));
    committed = true;
}

}  // namespace qm::tool
