#pragma once

#include "standalone_host/world_pixels.h"

#include <cstdint>
#include <string>

namespace qm::tool {

// What a file's header says: its size and the depth it renders in by default (its
// own, 32 when it holds floats).
struct Image_Header {
    int width = 0;
    int height = 0;
    int bits = 8;
};
Image_Header read_header(const std::string& path, const std::string& role);

// Decodes an image into `into`, reused, in the world layout of `format` (its rows
// padded by `row_padding` bytes, as the host's worlds are), in host component units:
// red, green, blue from its first three channels (a grey image spread to all
// three), alpha from its alpha channel, opaque without one. Values pass as stored
// (no premultiplication or colour conversion). `role` names the file in messages
// ("input", "mask"). Raises Bad_Input for a missing, unreadable or corrupt file.
void read_frame(const std::string& path, const std::string& role, const standalone::World_Format& format,
                int row_padding, standalone::World_Pixels& into);

// Raises Bad_Input when no image format is known for the file's extension, or the
// file cannot be created where it is to go.
void check_output_path(const std::string& path);

// The compression of an output format: a PNG level 0 to 9, an OpenEXR or TIFF
// method. Empty: the tool's default for the format.
// Raises Bad_Input for a value the format of `path` does not take.
void check_compression(const std::string& path, const std::string& compression);

// Writes the pixels of a render (host world layout, in place turned into file
// order, so they are spent afterwards) to `path`, in the format that
// `format_path`'s extension names, at the render's depth when that format holds
// it, else at the nearest depth it holds; alpha is dropped for formats without it.
// Raises Bad_Input naming `format_path` on failure.
void write_frame(standalone::World_Pixels& pixels, const std::string& path, const std::string& format_path,
                 const std::string& compression);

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
