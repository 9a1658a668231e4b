// The example photographs, decoded for the tests.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace qm::test {

// A photograph of the examples folder as 8-bit red, green, blue, row after row.
struct Photograph {
    long width = 0;
    long height = 0;
    std::vector<unsigned char> rgb;

    const unsigned char* at(long x, long y) const { return &rgb[static_cast<std::size_t>((y * width + x) * 3)]; }
};

// The examples folder's photograph `name`, reduced to every `step`-th pixel of every
// `step`-th row; a grey image's one channel stands for all three. Empty (width 0)
// when the file cannot be read.
Photograph load_photograph(const std::string& name, long step = 1);

}  // namespace qm::test
