// The input layout of the fuzz targets that read a file as a render does: the first
// byte picks the file name's extension (which decides the format the reader tries
// first), the second the render depth, the host's channel order and the row padding
// of its worlds; the rest is the file, written into a folder of the process.
#pragma once

#include "standalone_host/world_pixels.h"
#include "tests/support/temp_folder.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace qm::test {

class Fuzz_File {
public:
    // `data` holds at least two bytes.
    template <std::size_t N>
    Fuzz_File(const std::uint8_t* data, std::size_t size, const std::string& stem, const char* const (&extensions)[N])
        : path(folder() + "/" + stem + extensions[data[0] % N]), format{data[1] & 4
                                                                            ? standalone::Host_Kind::Premiere
                                                                            : standalone::Host_Kind::After_Effects,
                                                                        depths[data[1] % 4 % 3]},
          row_padding((data[1] >> 3) * 4) {
        std::FILE* file = std::fopen(path.c_str(), "wb");
        if (!file) std::abort();
        std::fwrite(data + 2, 1, size - 2, file);
        std::fclose(file);
    }
    ~Fuzz_File() { std::remove(path.c_str()); }
    Fuzz_File(const Fuzz_File&) = delete;
    Fuzz_File& operator=(const Fuzz_File&) = delete;

    const std::string path;
    const standalone::World_Format format;
    const int row_padding;

private:
    static constexpr int depths[] = {8, 16, 32};

    // Removed when the process ends (scripts/fuzz also removes what a crash leaves).
    static const std::string& folder() {
        static const Temp_Folder scratch;
        return scratch.path().native();
    }
};

}  // namespace qm::test
