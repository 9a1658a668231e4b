// Image files read into and written from the host's world layout, every step checked.
#pragma once

#include "standalone_host/world_pixels.h"
#include "tool/files/input_checks.h"
#include "tool/files/staged_file.h"
#include "tool/image_io/image_quality.h"

#include <OpenImageIO/paramlist.h>

#include <cstdint>
#include <string>

namespace qm::tool {

// What a file's header says: its size (upright, when it is turned so on reading),
// the depth it renders in by default (its own, 32 when it holds floats) and
// whether it has alpha; whether its floats are half, its orientation tag as
// stored (1 without one), its colour space and the metadata a render carries.
struct Image_Header {
    int width = 0;
    int height = 0;
    int bits = 8;
    bool alpha = false;
    bool half = false;
    int orientation = 1;
    std::string colour_space;
    OIIO::ParamValueList metadata;
};

// How a file's pixels become the render's: turned upright by a valid orientation
// tag, and converted from their colour space into a working space.
struct Frame_Decoding {
    bool auto_orient = true;
    std::string input_space;    // empty: the file's own
    std::string working_space;  // empty: the file's own, values as stored
};

// Raises Bad_Input as read_frame does for a file it cannot open.
Image_Header read_header(const std::string& path, const std::string& role, std::int64_t max_pixels = default_max_pixels,
                         const Frame_Decoding& decoding = {});

// Decodes an image into `into`, reused, in the world layout of `format` (its rows
// padded by `row_padding` bytes, as the host's worlds are), in host component units:
// red, green, blue from its first three channels (a grey image spread to all
// three), alpha from its alpha channel, opaque without one. Formats that store
// alpha premultiplied (see alpha_convention.h) are made straight, and `decoding`
// turns and converts the pixels; else values pass as stored. `role` names the file in messages
// ("input", "mask"). Raises Bad_Input for a missing, unreadable, corrupt or
// truncated file, one that is not a regular file, and one whose size exceeds
// `max_pixels` or the memory available (checked before anything is allocated).
void read_frame(const std::string& path, const std::string& role, const standalone::World_Format& format,
                int row_padding, standalone::World_Pixels& into, std::int64_t max_pixels = default_max_pixels,
                const Frame_Decoding& decoding = {});

// The compression of an output format: a PNG level 0 to 9, an OpenEXR or TIFF
// method. Empty: the tool's default for the format.
// Raises Bad_Input for a value the format of `path` does not take.
void check_compression(const std::string& path, const std::string& compression);

// How a render's values become a file's: floats written as half where the format
// holds them; converted from the working space into the output's (one space for
// float files, one for integer ones; empty: no conversion), the space tagged; the
// input's metadata carried (its ICC profile only into its own space); JPEG's and
// WebP's quality, JPEG's chroma subsampling.
struct Frame_Encoding {
    bool half = false;
    std::string input_space, working_space, float_space, integer_space;
    OIIO::ParamValueList metadata;
    Image_Quality quality;
};

// True when the format that `path`'s extension names holds alpha.
bool holds_alpha(const std::string& path);

// Writes the pixels of a render (host world layout, in place turned into file
// order, so they are spent afterwards) into the staged `file`, in the format that
// `format_path`'s extension names, at the render's depth when that format holds
// it, else at the nearest depth it holds; alpha is dropped for formats without it.
// Every write is checked; a failure raises Write_Failed naming `format_path` with
// the system's reason (a full disk) or the codec's, and what the codec printed.
void write_frame(standalone::World_Pixels& pixels, const Staged_File& file, const std::string& format_path,
                 const std::string& compression, const Frame_Encoding& encoding = {});

}  // namespace qm::tool
