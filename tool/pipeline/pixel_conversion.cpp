// Pixel moves between file values and the host's world layout, with the depth mappings.

#include "tool/pipeline/pixel_conversion.h"

#include "image/layer.h"
#include "tool/pipeline/frame_pipeline.h"
#include "util/thread_pool.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <mutex>
#include <type_traits>
#include <vector>

namespace qm::tool {

namespace {

// The place in memory of red, green, blue and alpha in a pixel of each host.
struct Memory_Places {
    // Indices count components, not bytes, so one set of places serves every depth; `component`
    // and the row functions scale them by the component's size.
    int red, green, blue, alpha;
};

template <class Layout>
constexpr Memory_Places places_of() {
    return {Layout::red, Layout::green, Layout::blue, Layout::alpha};
}

// Any kind other than After_Effects gets the BGRA order.
Memory_Places places(standalone::Host_Kind kind) {
    return kind == standalone::Host_Kind::After_Effects ? places_of<Rgb_Layout_Argb>() : places_of<Rgb_Layout_Bgra>();
}

// Host units of 16 bits run to this; files to 65535.
constexpr unsigned host_max_16 = Argb_16::max_value;
constexpr unsigned file_max_16 = 65535;

// A table over every 16-bit value, built once: a look-up costs less than the
// division, and both give the same exact mapping.
template <std::uint16_t (*map)(std::uint16_t)>
const std::uint16_t* table_of() {
    // Each mapping has its own static table, filled by the first call that needs it. C++ makes
    // that initialisation thread-safe, so rows converted at the same time may share it.
    static const auto table = [] {
        std::array<std::uint16_t, 65536> values{};
        for (unsigned v = 0; v < values.size(); ++v) values[v] = map(static_cast<std::uint16_t>(v));
        return values;
    }();
    return table.data();
}

// The mapping for depths whose file and host values agree; it lets 8-bit and float rows share the
// row loops with 16-bit ones.
struct Same {
    template <class T>
    T operator()(T value) const {
        return value;
    }
};

// The index is a 16-bit value and the table has 65536 entries, so no look-up can run past its end.
struct Table_16 {
    const std::uint16_t* table;
    std::uint16_t operator()(std::uint16_t value) const { return table[value]; }
};

// Components are read and written with memcpy: the buffers are bytes, and the
// compiler turns fixed-size copies into plain loads and stores.
template <class T>
T component(const unsigned char* pixel, int index) {
    T value;
    std::memcpy(&value, pixel + index * sizeof(T), sizeof(T));
    return value;
}

// In place, every file value of a pixel is read before its host values are stored.
template <class T, class Map>
void to_host_row(const unsigned char* source, std::size_t source_pixel, unsigned char* row, int width,
                 const File_Channels& channels, const Memory_Places& place, T opaque, Map map) {
    for (int x = 0; x < width; ++x) {
        const unsigned char* file = source + x * source_pixel;
        T host[4];
        host[place.red] = map(component<T>(file, channels.red));
        host[place.green] = map(component<T>(file, channels.green));
        host[place.blue] = map(component<T>(file, channels.blue));
        // The -1 that stands for no alpha must not reach `component`, which would read before the
        // pixel. `opaque` is already in host units and so skips the map.
        host[place.alpha] = channels.alpha >= 0 ? map(component<T>(file, channels.alpha)) : opaque;
        std::memcpy(row + x * 4 * sizeof(T), host, sizeof host);
    }
}

// Pixels stay four components apart whatever `count` is. With `count` 3 the fourth component keeps
// its old host value, so a reader of the row has to step over it. `count` may not exceed 4, the
// size of the local pixel.
template <class T, class Map>
void to_file_row(unsigned char* row, int width, int count, const Memory_Places& place, Map map) {
    for (int x = 0; x < width; ++x) {
        T host[4];
        std::memcpy(host, row + x * 4 * sizeof(T), sizeof host);
        // The whole pixel is mapped from a copy before anything is stored, since the file values
        // land on the same bytes the host values came from.
        const T file[4] = {map(host[place.red]), map(host[place.green]), map(host[place.blue]), map(host[place.alpha])};
        std::memcpy(row + x * 4 * sizeof(T), file, sizeof(T) * count);
    }
}

}  // namespace

// Adding half the divisor before dividing rounds to nearest: 1 gives 131071 / 131070 = 1, and
// 65535 gives 32768. For 65535 the sum is 4294967295, exactly the largest 32-bit unsigned value,
// so a larger factor or input type would need wider arithmetic.
std::uint16_t host_from_file_16(std::uint16_t v) {
    return static_cast<std::uint16_t>((2u * host_max_16 * v + file_max_16) / (2u * file_max_16));
}

// Host values above 32768 are cut to it first; this also keeps the product within 32 bits. For
// example 1 becomes 163838 / 65536 = 2, 16384 becomes 32768 and 32768 becomes 65535.
std::uint16_t file_from_host_16(std::uint16_t h) {
    return static_cast<std::uint16_t>((2u * file_max_16 * std::min<unsigned>(h, host_max_16) + host_max_16) /
                                      (2u * host_max_16));
}

File_Channels File_Channels::of(int channel_count, int alpha_channel) {
    File_Channels channels;
    channels.count = channel_count;
    // An alpha index outside the pixel counts as no alpha, so the rows come out opaque.
    channels.alpha = alpha_channel >= 0 && alpha_channel < channel_count ? alpha_channel : -1;
    // Grey images (one colour channel, maybe with alpha) spread their grey to red, green and blue.
    if (channel_count - (channels.alpha >= 0 ? 1 : 0) < 3) {
        // Grey is channel 0 unless alpha sits there: two channels with alpha at 1 take grey from
        // 0, with alpha at 0 from 1.
        const int grey = channels.alpha == 0 && channel_count > 1 ? 1 : 0;
        channels.red = channels.green = channels.blue = grey;
    }
    return channels;
}

void host_rows_from_file(standalone::World_Pixels& pixels, const File_Channels& channels, int first_row, int end_row,
                         const unsigned char* source, std::size_t source_rowbytes) {
    const Memory_Places place = places(pixels.format.kind);
    const std::size_t component_bytes = static_cast<std::size_t>(pixels.format.component_bytes());
    // In place, pixels already lie four components apart even if fewer are filled, because each
    // one grows to four when stored; a tighter step would overwrite the next pixel before it is
    // read. A separate source is packed by its channel count.
    const std::size_t source_pixel = (source ? channels.count : 4) * component_bytes;
    for (int y = first_row; y < end_row; ++y) {
        unsigned char* row = pixels.row(y);
        // `source` points at row 0 of the image, not at `first_row`, so bands of one image can all
        // pass the same pointer.
        const unsigned char* from = source ? source + static_cast<std::size_t>(y) * source_rowbytes : row;
        switch (pixels.format.bits) {
            case 8:
                to_host_row<std::uint8_t>(from, source_pixel, row, pixels.width, channels, place, Argb_8::max_value,
                                          Same());
                break;
            case 16:
                to_host_row<std::uint16_t>(from, source_pixel, row, pixels.width, channels, place, Argb_16::max_value,
                                           Table_16{table_of<host_from_file_16>()});
                break;
            default:
                to_host_row<float>(from, source_pixel, row, pixels.width, channels, place, Argb_32f::max_value, Same());
                break;
        }
    }
}

// Undoes the component order and the 16-bit scale of `host_rows_from_file`, but neither the grey
// spread nor the packing of a separate source.
void file_rows_from_host(standalone::World_Pixels& pixels, int count, int first_row, int end_row) {
    const Memory_Places place = places(pixels.format.kind);
    for (int y = first_row; y < end_row; ++y) {
        unsigned char* row = pixels.row(y);
        switch (pixels.format.bits) {
            case 8: to_file_row<std::uint8_t>(row, pixels.width, count, place, Same()); break;
            case 16:
                to_file_row<std::uint16_t>(row, pixels.width, count, place, Table_16{table_of<file_from_host_16>()});
                break;
            default: to_file_row<float>(row, pixels.width, count, place, Same()); break;
        }
    }
}

namespace {

// Gathers a row into RGBA floats, divided by `top`, and scatters the result back through the same
// `order`. At 8 bits a mapped 0.5 becomes 127.5 and is stored as 128, and 1.2 is clamped to 255.
// Float rows are stored as the map leaves them, even outside 0..1.
template <class T>
void map_row(unsigned char* row, int width, const Memory_Places& place, float top, std::vector<float>& rgba,
             const Float_Row_Map& map) {
    rgba.resize(static_cast<std::size_t>(width) * 4);
    const int order[4] = {place.red, place.green, place.blue, place.alpha};
    for (int x = 0; x < width; ++x)
        for (int c = 0; c < 4; ++c)
            rgba[x * 4 + c] = static_cast<float>(component<T>(row + x * 4 * sizeof(T), order[c])) / top;
    map(rgba.data(), width);
    for (int x = 0; x < width; ++x)
        for (int c = 0; c < 4; ++c) {
            float value = rgba[x * 4 + c];
            if constexpr (std::is_integral_v<T>) value = std::round(std::clamp(value, 0.0f, 1.0f) * top);
            const T stored = static_cast<T>(value);
            std::memcpy(row + (x * 4 + order[c]) * sizeof(T), &stored, sizeof(T));
        }
}

}  // namespace

void map_host_rows(standalone::World_Pixels& pixels, int first_row, int end_row, const Float_Row_Map& map) {
    const Memory_Places place = places(pixels.format.kind);
    // One scratch row per call: it is reused from row to row, yet never shared between calls that
    // run on different threads.
    std::vector<float> rgba;
    for (int y = first_row; y < end_row; ++y) {
        unsigned char* row = pixels.row(y);
        switch (pixels.format.bits) {
            case 8: map_row<std::uint8_t>(row, pixels.width, place, Argb_8::max_value, rgba, map); break;
            case 16: map_row<std::uint16_t>(row, pixels.width, place, Argb_16::max_value, rgba, map); break;
            default: map_row<float>(row, pixels.width, place, 1.0f, rgba, map); break;
        }
    }
}

namespace {

// `full` is a lower bound, so a 16-bit alpha above 32768 or a float alpha above 1 also counts as
// opaque.
template <class T>
bool row_is_opaque(const unsigned char* row, int width, int alpha, T full) {
    for (int x = 0; x < width; ++x)
        if (component<T>(row + x * 4 * sizeof(T), alpha) < full) return false;
    return true;
}

}  // namespace

// Stops at the first row with a pixel below full alpha, so only an opaque image is read to its
// end. An image without rows counts as opaque.
bool is_opaque(const standalone::World_Pixels& pixels) {
    const int alpha = places(pixels.format.kind).alpha;
    for (int y = 0; y < pixels.height; ++y) {
        const unsigned char* row = pixels.row(y);
        const bool opaque =
            pixels.format.bits == 8    ? row_is_opaque<std::uint8_t>(row, pixels.width, alpha, Argb_8::max_value)
            : pixels.format.bits == 16 ? row_is_opaque<std::uint16_t>(row, pixels.width, alpha, Argb_16::max_value)
                                       : row_is_opaque<float>(row, pixels.width, alpha, 1.0f);
        if (!opaque) return false;
    }
    return true;
}

// `band` may run on several threads at once, so it should write only to its own rows. It must also
// accept the whole range in a single call, as happens when the pool is busy.
void for_row_bands(int rows, const std::function<void(int, int)>& band) {
    static std::mutex pool_in_use;
    static ThreadPool pool;
    constexpr int band_rows = 16;
    // Trying the lock instead of waiting lets a second caller do its rows itself rather than stand
    // idle. The lock is held to the end of the function, so the pool is never resized while
    // another caller runs on it.
    std::unique_lock<std::mutex> lock(pool_in_use, std::try_to_lock);
    if (!lock.owns_lock()) {
        band(0, rows);
        return;
    }
    pool.set_thread_count(static_cast<long>(usable_processors()));
    // Rounding up gives the leftover rows a band of their own: 40 rows make (40 + 15) / 16 = 3
    // bands, 0 to 16, 16 to 32 and 32 to 40, the last cut short by the `min`.
    pool.run((rows + band_rows - 1) / band_rows, [&](const ThreadPool::Iteration& item) {
        const int first = static_cast<int>(item.index) * band_rows;
        band(first, std::min(rows, first + band_rows));
    });
}

}  // namespace qm::tool
