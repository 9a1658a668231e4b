#pragma once

#include "standalone_host/standalone_host.h"

#include <cstdint>
#include <string>

namespace qm::tool {

// Render depths are 8, 16 or 32 bits per component. At 16 bits the host's
// components run from 0 to 32768 while files run from 0 to 65535; these are the
// exact maps between the two (round to nearest, halves up). 8 bits and floats pass
// unchanged.
std::uint16_t host_from_file_16(std::uint16_t file_value);
std::uint16_t file_from_host_16(std::uint16_t host_value);

// The depth a file renders in by default: its own, 32 when it holds floats.
int file_depth(const std::string& path, const std::string& role);
// Whether the image file has an alpha channel.
bool file_has_alpha(const std::string& path, const std::string& role);

// Reads an image for a render in `bits`, in host component units: red, green, blue
// from its first three channels (a grey image spread to all three), alpha from its
// alpha channel, opaque without one. Values pass as stored (no premultiplication
// or colour conversion). `role` names the file in messages ("input", "mask").
// Raises Bad_Input for a missing, unreadable or corrupt file.
standalone::Image read_image(const std::string& path, int bits, const std::string& role);

// Raises Bad_Input when no image format is known for the file's extension, or the
// file cannot be created where it is to go.
void check_output_path(const std::string& path);

// Writes a host image of a render in `bits` to `path`, in the format that
// `format_path`'s extension names, at `bits` when that format holds it, else at the
// nearest depth it holds; alpha is dropped for formats without it. Raises
// Bad_Input naming `format_path` on failure.
void write_image(const standalone::Image& image, int bits, const std::string& path, const std::string& format_path);

// A file written beside its target under a temporary name and renamed into place
// by `commit`, so the target is never seen half written. Dropped uncommitted, the
// temporary file is removed.
class Staged_File {
public:
    explicit Staged_File(std::string target);
    ~Staged_File();
    Staged_File(const Staged_File&) = delete;
    Staged_File& operator=(const Staged_File&) = delete;

    const std::string& temporary_path() const { return temporary; }
    const std::string& target_path() const { return target; }
    void commit();

private:
    std::string target;
    std::string temporary;
    bool committed = false;
};

}  // namespace qm::tool
