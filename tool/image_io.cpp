#include "tool/image_io.h"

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


// Some codecs under OIIO print their complaints straight to standard error. While a
// file is decoded those go to a scratch file instead, so the tool's own one-line
// message stays the only one; what they said joins that message.
class Stderr_Capture {
public:
    Stderr_Capture() {
        std::fflush(stderr);
        scratch = std::tmpfile();
        saved = dup(STDERR_FILENO);
        if (scratch && saved >= 0) dup2(fileno(scratch), STDERR_FILENO);
    }
    ~Stderr_Capture() { release(); }
    Stderr_Capture(const Stderr_Capture&) = delete;
    Stderr_Capture& operator=(const Stderr_Capture&) = delete;

    // Restores standard error and answers what was written to it, on one line.
    std::string release() {
        std::string text;
        if (saved >= 0) {
            std::fflush(stderr);
            dup2(saved, STDERR_FILENO);
            close(saved);
            saved = -1;
        }
        if (scratch) {
            std::rewind(scratch);
            char buffer[512];
            size_t count;
            while ((count = std::fread(buffer, 1, sizeof buffer, scratch)) > 0) text.append(buffer, count);
            std::fclose(scratch);
            scratch = nullptr;
        }
        std::replace(text.begin(), text.end(), '\n', ' ');
        while (!text.empty() && text.back() == ' ') text.pop_back();
        return text;
    }

private:
    std::FILE* scratch = nullptr;
    int saved = -1;
};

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

double opaque(int bits) { return bits == 8 ? 255.0 : bits == 16 ? 32768.0 : 1.0; }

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

// Converts the values of one channel as read (file units of `bits`) to host units.
float host_value(float file_value, int bits) {
    if (bits == 16) return host_from_file_16(static_cast<std::uint16_t>(file_value));
    return file_value;
}

}  // namespace

std::uint16_t host_from_file_16(std::uint16_t v) {
    return static_cast<std::uint16_t>((2u * 32768u * v + 65535u) / (2u * 65535u));
}

std::uint16_t file_from_host_16(std::uint16_t h) {
    return static_cast<std::uint16_t>((2u * 65535u * std::min<unsigned>(h, 32768u) + 32768u) / 65536u);
}

int file_depth(const std::string& path, const std::string& role) {
    Stderr_Capture codec_messages;  // a codec failing on the header would print its own line
    auto input = open_input(path, role);
    OIIO::TypeDesc format = input->spec().format;
    input->close();
    if (format.is_floating_point()) return 32;
    return format.size() <= 1 ? 8 : 16;
}

bool file_has_alpha(const std::string& path, const std::string& role) {
    Stderr_Capture codec_messages;
    auto input = open_input(path, role);
    const bool alpha = input->spec().alpha_channel >= 0;
    input->close();
    return alpha;
}

standalone::Image read_image(const std::string& path, int bits, const std::string& role) {
    Stderr_Capture codec_messages;
    auto input = open_input(path, role);
    const OIIO::ImageSpec image_format = input->spec();
    const int channels = image_format.nchannels;
    std::vector<float> values(static_cast<size_t>(image_format.width) * image_format.height * channels);
    bool ok = true;
    if (bits == 32) {
        ok = input->read_image(0, 0, 0, channels, OIIO::TypeDesc::FLOAT, values.data());
    } else {
        // Integer depths are read as integers so OIIO's own conversion decides the values.
        OIIO::TypeDesc type = file_type(bits);
        std::vector<unsigned char> raw(values.size() * type.size());
        ok = input->read_image(0, 0, 0, channels, type, raw.data());
        for (size_t i = 0; ok && i < values.size(); ++i)
            values[i] = bits == 8 ? raw[i] : reinterpret_cast<const std::uint16_t*>(raw.data())[i];
    }
    if (!ok) {
        std::string said = codec_messages.release();
        throw Bad_Input(role + " " + in_quotes(path) + ": is corrupt or truncated: " + oiio_error(input.get()) +
                        (said.empty() ? "" : " (" + said + ")"));
    }
    input->close();
    codec_messages.release();

    const int alpha = image_format.alpha_channel >= 0 && image_format.alpha_channel < channels ? image_format.alpha_channel : -1;
    // Grey images (one colour channel, maybe with alpha) spread their grey to red, green and blue.
    const bool grey = channels - (alpha >= 0 ? 1 : 0) < 3;
    const int grey_channel = alpha == 0 && channels > 1 ? 1 : 0;
    standalone::Image image(image_format.width, image_format.height, 0, 0, 0, 0);
    for (int y = 0; y < image_format.height; ++y) {
        for (int x = 0; x < image_format.width; ++x) {
            const float* source = values.data() + (static_cast<size_t>(y) * image_format.width + x) * channels;
            float* pixel = image.at(x, y);
            for (int c = 0; c < 3; ++c) pixel[c] = host_value(source[grey ? grey_channel : c], bits);
            pixel[3] = alpha >= 0 ? host_value(source[alpha], bits) : static_cast<float>(opaque(bits));
        }
    }
    return image;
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

void write_image(const standalone::Image& image, int bits, const std::string& path, const std::string& format_path) {
    auto output = OIIO::ImageOutput::create(format_path);
    if (!output)
        throw Bad_Input("output " + in_quotes(format_path) + ": no image format for this file name extension");
    const int channels = output->supports("alpha") ? 4 : 3;
    OIIO::ImageSpec image_format(image.width, image.height, channels, file_type(bits));
    if (channels == 4) image_format.alpha_channel = 3;
    image_format.attribute("oiio:UnassociatedAlpha", 1);

    // The values in file units of the render depth; OIIO converts them to the depth
    // the file is opened in.
    OIIO::TypeDesc type = file_type(bits);
    const size_t count = static_cast<size_t>(image.width) * image.height;
    std::vector<unsigned char> data(count * channels * type.size());
    for (size_t i = 0; i < count; ++i) {
        for (int c = 0; c < channels; ++c) {
            float h = image.rgba[i * 4 + c];
            size_t k = i * channels + c;
            if (bits == 8) {
                data[k] = static_cast<unsigned char>(std::clamp(std::lround(h), 0L, 255L));
            } else if (bits == 16) {
                auto host = static_cast<std::uint16_t>(std::clamp(std::lround(h), 0L, 32768L));
                reinterpret_cast<std::uint16_t*>(data.data())[k] = file_from_host_16(host);
            } else {
                reinterpret_cast<float*>(data.data())[k] = h;
            }
        }
    }
    // A probe opened at a depth the format does not hold is closed unwritten, which
    // some codecs complain about on standard error.
    Stderr_Capture codec_messages;
    bool ok = open_nearest(*output, path, image_format, bits) && output->write_image(type, data.data()) && output->close();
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
