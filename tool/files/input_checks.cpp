// Checks on the files a render reads: regular files only, sizes against the limit and the memory.
#include "tool/files/input_checks.h"

#include "tool/cli/tool_error.h"
#include "tool/system/platform.h"

#include <tiffio.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <limits>
#include <memory>
#include <vector>

namespace qm::tool {

namespace {

// Refuses an input file with Bad_Input when its type, its header or its size would make reading it
// fail or take too much memory. require_regular_file belongs before the format checks, since those
// open the path themselves and opening a FIFO can block. The GIF, DPX, SGI and TIFF checks return
// quietly when the file is not of their format or cannot be read that far, leaving the error to
// the real reader. check_image_size weighs the figure from render_bytes against available_memory,
// and the GIF check ends in it too.
std::string file_type_name(mode_t mode) {
    if (S_ISDIR(mode)) return "a folder";
    if (S_ISFIFO(mode)) return "a FIFO (named pipe)";
    if (S_ISCHR(mode)) return "a character device";
    if (S_ISBLK(mode)) return "a block device";
    if (S_ISSOCK(mode)) return "a socket";
    return "a special file";
}

// Bytes in the style "9.3 GB (9331200000 bytes)", so a large figure reads at a glance.
std::string byte_count(std::int64_t bytes) {
    const double value = static_cast<double>(bytes);
    // Units are decimal, and the exact count follows because one decimal place hides small sizes.
    const bool gigabytes = value >= 1e9;
    char text[64];
    std::snprintf(text, sizeof text, "%.1f %s (%lld bytes)", gigabytes ? value / 1e9 : value / 1e6,
                  gigabytes ? "GB" : "MB", static_cast<long long>(bytes));
    return text;
}

}  // namespace

// The empty name is caught first, since stat would report it as a missing file. stat follows
// symbolic links, so a link to a folder is refused as a folder. Type is tested before permission,
// so an unreadable device is reported as a device.
void require_regular_file(const std::string& path, const std::string& role) {
    const std::string named = role + " " + in_quotes(path);
    if (path.empty()) throw Bad_Input(role + " \"\": an empty file name; allowed: the name of a file");
    struct stat status {};
    if (stat(path.c_str(), &status) != 0) {
        if (errno == ENOENT) throw Bad_Input(named + ": no such file");
        throw Bad_Input(named + ": cannot be read: " + std::strerror(errno));
    }
    if (!S_ISREG(status.st_mode))
        throw Bad_Input(named + ": is " + file_type_name(status.st_mode) + ", not a regular file");
    if (access(path.c_str(), R_OK) != 0) throw Bad_Input(named + ": cannot be read: " + std::strerror(errno));
}

// For 1920 x 1080 with 4 channels at 8 bits, a pixel takes 12 + 4 = 16 bytes and the frame
// 33177600. At 16 bits both double.
std::int64_t render_bytes(std::int64_t width, std::int64_t height, int channels, int bits) {
    // Any depth other than 8 or 16 counts as four bytes a component.
    const std::int64_t component = bits == 8 ? 1 : bits == 16 ? 2 : 4;
    // Per pixel: the decoded input, the output and the output on its way to the file,
    // four components each in the render's type, and the file's own channels as its
    // reader holds them.
    const std::int64_t per_pixel = 3 * 4 * component + channels * component;
    const std::int64_t limit = std::numeric_limits<std::int64_t>::max();
    // Must come before the next line, which divides by height.
    if (width <= 0 || height <= 0) return 0;
    // Tests by division because the products themselves could overflow. A size too large to count
    // becomes the largest int64, which still compares as too much memory.
    if (width > limit / height || width * height > limit / per_pixel) return limit;
    return width * height * per_pixel;
}

std::int64_t available_memory() {
    // A negative answer is taken as no known bound, so only the address-space limit can then lower
    // the figure.
    std::int64_t available = system_available_memory();
    if (available < 0) available = std::numeric_limits<std::int64_t>::max();
    struct rlimit address_space {};
    if (getrlimit(RLIMIT_AS, &address_space) == 0 && address_space.rlim_cur != RLIM_INFINITY)
        available = std::min<std::int64_t>(available, static_cast<std::int64_t>(address_space.rlim_cur));
    return available;
}

void check_gif_canvas(const std::string& path, const std::string& role, std::int64_t max_pixels) {
    // "GIF87a" or "GIF89a", then the canvas width and height, 16 bits each, low byte first.
    unsigned char header[10] = {};
    std::ifstream file(path, std::ios::binary);
    // A file shorter than ten bytes fails the read and is passed over like one that is no GIF.
    if (!file.read(reinterpret_cast<char*>(header), sizeof header) || std::memcmp(header, "GIF8", 4) != 0) return;
    // Bytes 0x80 0x07 give 128 + 7 x 256 = 1920.
    const std::int64_t width = header[6] | header[7] << 8, height = header[8] | header[9] << 8;
    // The test for zero is needed because check_image_size divides by the height.
    if (width > 0 && height > 0) check_image_size(path, role, width, height, 4, 8, max_pixels);
}

void check_dpx_user_data(const std::string& path, const std::string& role) {
    // "SDPX" for big-endian fields, "XPDS" for little-endian; the user data's size is
    // the field at byte 32, all ones where it is undefined.
    unsigned char header[36] = {};
    std::ifstream file(path, std::ios::binary);
    if (!file.read(reinterpret_cast<char*>(header), sizeof header)) return;
    const bool big_endian = std::memcmp(header, "SDPX", 4) == 0;
    if (!big_endian && std::memcmp(header, "XPDS", 4) != 0) return;
    std::uint32_t user_bytes = 0;
    // Gathers the field from its most significant byte down: bytes 32 to 35 for big-endian files,
    // 35 to 32 for little-endian ones. Bytes 00 00 01 00 thus read as 256 or as 65536.
    for (int i = 0; i < 4; ++i) user_bytes = user_bytes << 8 | header[big_endian ? 32 + i : 35 - i];
    struct stat status {};
    if (user_bytes == 0xffffffffu || stat(path.c_str(), &status) != 0) return;
    if (user_bytes > static_cast<std::uint64_t>(status.st_size))
        throw Bad_Input(role + " " + in_quotes(path) + ": is corrupt or truncated: its header claims " +
                        std::to_string(user_bytes) + " bytes of user data in a file of " +
                        std::to_string(status.st_size) + " bytes");
}

void check_sgi_runs(const std::string& path, const std::string& role) {
    // Magic 474, storage (1: runs), bytes per channel, dimensions, then x, y and z
    // sizes, all big-endian; the runs' start and length tables, y times z entries
    // each, follow the 512-byte header.
    std::ifstream file(path, std::ios::binary);
    unsigned char header[12] = {};
    // 0x01 0xda is 474 in big-endian order. Storage other than 1 has no run tables to check.
    if (!file.read(reinterpret_cast<char*>(header), sizeof header) || header[0] != 0x01 || header[1] != 0xda ||
        header[2] != 1)
        return;
    struct stat status {};
    if (stat(path.c_str(), &status) != 0) return;
    const auto file_bytes = static_cast<std::uint64_t>(status.st_size);
    const std::uint64_t rows = std::uint64_t{header[8]} << 8 | header[9];
    // A channel count of zero is taken as one, so the rows are still checked.
    const std::uint64_t channels = std::max<std::uint64_t>(1, std::uint64_t{header[10]} << 8 | header[11]);
    const std::uint64_t runs = rows * channels;
    const std::string named = role + " " + in_quotes(path) + ": is corrupt or truncated: ";
    // Has to precede the allocation below: the header's 16-bit sizes can claim a table of over 30
    // GB, and this bounds it by the real file size. 1080 rows of 3 channels make 3240 runs, whose
    // table ends at byte 512 + 25920 = 26432.
    if (512 + 8 * runs > file_bytes)
        throw Bad_Input(named + "its table of " + std::to_string(runs) +
                        " scanline runs lies past the end of the file");
    std::vector<unsigned char> table(8 * runs);
    file.seekg(512);
    if (!file.read(reinterpret_cast<char*>(table.data()), static_cast<std::streamsize>(table.size()))) return;
    // Takes a byte offset into the table, not an entry number.
    auto entry = [&](std::uint64_t at) {
        return std::uint64_t{table[at]} << 24 | std::uint64_t{table[at + 1]} << 16 | std::uint64_t{table[at + 2]} << 8 |
               table[at + 3];
    };
    for (std::uint64_t i = 0; i < runs; ++i) {
        // All the starts come first, then all the lengths, so the length of run i lies `runs`
        // entries after its start. With 3240 runs, run 0 has its length at table byte 12960.
        const std::uint64_t start = entry(4 * i), length = entry(4 * (runs + i));
        // `start` is tested first so that the unsigned subtraction cannot wrap. A run ending
        // exactly at the end of the file passes.
        if (start > file_bytes || length > file_bytes - start)
            throw Bad_Input(named + "its scanline run " + std::to_string(i) + " of " + std::to_string(runs) +
                            " lies past the end of the file (bytes " + std::to_string(start) + " to " +
                            std::to_string(start + length) + " of " + std::to_string(file_bytes) + ")");
    }
}

void check_tiff_blocks(const std::string& path, const std::string& role) {
    struct stat status {};
    if (stat(path.c_str(), &status) != 0) return;
    const auto file_bytes = static_cast<std::uint64_t>(status.st_size);
    // Read, not mapped ("m"): a file cut while it is read would fault a mapping.
    std::unique_ptr<TIFF, void (*)(TIFF*)> tiff(TIFFOpen(path.c_str(), "rm"), TIFFClose);
    if (!tiff) return;  // not a TIFF libtiff opens: its reader says why
    const bool tiled = TIFFIsTiled(tiff.get());
    const std::uint32_t blocks = tiled ? TIFFNumberOfTiles(tiff.get()) : TIFFNumberOfStrips(tiff.get());
    // libtiff owns both arrays: they are not freed here and hold only while `tiff` is open.
    std::uint64_t* offsets = nullptr;
    std::uint64_t* byte_counts = nullptr;
    if (!TIFFGetField(tiff.get(), tiled ? TIFFTAG_TILEOFFSETS : TIFFTAG_STRIPOFFSETS, &offsets) ||
        !TIFFGetField(tiff.get(), tiled ? TIFFTAG_TILEBYTECOUNTS : TIFFTAG_STRIPBYTECOUNTS, &byte_counts) || !offsets ||
        !byte_counts)
        return;
    // Offsets and counts are 64 bits wide, so their sum could wrap to a small number and pass.
    // Subtracting from the file size, once the offset is known to lie within it, avoids that.
    for (std::uint32_t i = 0; i < blocks; ++i)
        if (offsets[i] > file_bytes || byte_counts[i] > file_bytes - offsets[i])
            throw Bad_Input(role + " " + in_quotes(path) + ": is corrupt or truncated: its " +
                            (tiled ? "tile " : "strip ") + std::to_string(i) + " of " + std::to_string(blocks) +
                            " lies past the end of the file (bytes " + std::to_string(offsets[i]) + " to " +
                            std::to_string(offsets[i] + byte_counts[i]) + " of " + std::to_string(file_bytes) + ")");
}

// Expects a height above zero, as it is a divisor. The pixel limit is tested before memory, so an
// image over both is reported against the limit that --max-pixels raises, and raising it does not
// skip the memory test.
void check_image_size(const std::string& path, const std::string& role, std::int64_t width, std::int64_t height,
                      int channels, int bits, std::int64_t max_pixels) {
    const std::int64_t bytes = render_bytes(width, height, channels, bits);
    const std::string size = role + " " + in_quotes(path) + ": " + std::to_string(width) + " x " +
                             std::to_string(height) + " pixels would need about " + byte_count(bytes) + " to render";
    // Same outcome as comparing width x height with the limit, without the product that could
    // overflow. At the default limit a height of 20000 allows a width of 13421.
    if (width > max_pixels / height)
        throw Bad_Input(size + "; allowed: at most " + std::to_string(max_pixels) +
                        " pixels (--max-pixels raises the limit)");
    // Asked once, so the figure in the message is the one that was compared.
    const std::int64_t available = available_memory();
    if (bytes > available) throw Bad_Input(size + "; available: " + byte_count(available));
}

}  // namespace qm::tool
