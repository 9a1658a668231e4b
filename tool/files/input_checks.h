// Checks on the files a render reads, made before any reader opens them: type, size, memory.
#pragma once

#include <cstdint>
#include <string>

namespace qm::tool {

// The largest image a render takes unless --max-pixels allows more: 16384 x 16384.
constexpr std::int64_t default_max_pixels = std::int64_t{16384} * 16384;

// Raises Bad_Input, naming the file by `role` ("input", "mask", "preset"), unless
// `path` names a regular file (through any symbolic links) that may be read. Folders,
// FIFOs, devices and sockets are refused by their type before anything opens them:
// reading one may never end.
void require_regular_file(const std::string& path, const std::string& role);

// The bytes a render of a `width` x `height` image with `channels` channels in
// `bits` holds at once for one frame: the decoded input, the output, the output on
// its way to the file and the reader's own buffer.
std::int64_t render_bytes(std::int64_t width, std::int64_t height, int channels, int bits);

// The memory this process may still take: the system's available memory, or less
// under an address-space limit.
std::int64_t available_memory();

// Raises Bad_Input, before any reader opens the file, when it is a GIF whose
// canvas is larger than check_image_size allows at 8 bits: OpenImageIO 2.4's GIF
// reader allocates the canvas the header claims as it opens the file.
void check_gif_canvas(const std::string& path, const std::string& role, std::int64_t max_pixels);

// Raises Bad_Input, before any reader opens the file, when it is a DPX whose header
// claims more user data than the file holds: OpenImageIO 2.4's DPX reader allocates
// the claimed size as it opens the file.
void check_dpx_user_data(const std::string& path, const std::string& role);

// Raises Bad_Input when the file is a run-length encoded SGI image whose table of
// scanline runs points past the end of the file: OpenImageIO 2.4's SGI reader
// allocates each run's claimed length, up to gigabytes, before it reads it.
void check_sgi_runs(const std::string& path, const std::string& role);

// Raises Bad_Input, before any image reader opens the file, when it is a TIFF whose
// first image has a strip or tile that lies past the end of the file (a cut file):
// OpenImageIO 2.4 decodes strips on threads of its own, where zlib reads past its
// buffer on such a strip.
void check_tiff_blocks(const std::string& path, const std::string& role);

// Raises Bad_Input, before anything is allocated, when an image's header claims
// more pixels than `max_pixels` or more memory than is available, with its size and
// the bytes it would need.
void check_image_size(const std::string& path, const std::string& role, std::int64_t width, std::int64_t height,
                      int channels, int bits, std::int64_t max_pixels);

}  // namespace qm::tool
