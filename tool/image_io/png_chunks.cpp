// A PNG file's chunks up to its image data.

#include "tool/image_io/png_chunks.h"

#include <zlib.h>

#include <cstring>
#include <fstream>

namespace qm::tool {

namespace {

// The tags wanted are a few bytes each; longer chunks (text, ICC profiles) are
// passed over unread, so no length a file claims is ever allocated.
constexpr std::uint32_t largest_kept = 64;
// As many chunks as libpng keeps (PNG_USER_CHUNK_CACHE_MAX): a file of tiny
// chunks by the million is walked no further.
constexpr std::size_t most_chunks = 1000;

}  // namespace

std::uint32_t png_number(const unsigned char* bytes) {
    return (std::uint32_t{bytes[0]} << 24) | (std::uint32_t{bytes[1]} << 16) | (std::uint32_t{bytes[2]} << 8) |
           bytes[3];
}

std::vector<Png_Chunk> png_chunks_before_image(const std::string& path) {
    std::ifstream png(path, std::ios::binary);
    unsigned char head[8];
    if (!png.read(reinterpret_cast<char*>(head), 8) || std::memcmp(head, "\x89PNG\r\n\x1a\n", 8) != 0) return {};
    std::vector<Png_Chunk> chunks;
    while (chunks.size() < most_chunks && png.read(reinterpret_cast<char*>(head), 8)) {
        Png_Chunk chunk;
        chunk.type.assign(reinterpret_cast<const char*>(head + 4), 4);
        if (chunk.type == "IDAT") break;
        const std::uint32_t length = png_number(head);
        if (length <= largest_kept) {
            unsigned char bytes[largest_kept + 4];  // the data and its CRC
            if (!png.read(reinterpret_cast<char*>(bytes), length + 4)) {
                chunks.push_back(std::move(chunk));  // cut short: its type is still told
                break;
            }
            const uLong crc = crc32(crc32(0, head + 4, 4), bytes, length);
            chunk.intact = crc == png_number(bytes + length);
            if (chunk.intact) chunk.data.assign(bytes, bytes + length);
        } else {
            png.seekg(std::streamoff{length} + 4, std::ios::cur);
        }
        chunks.push_back(std::move(chunk));
    }
    return chunks;
}

}  // namespace qm::tool
