// One launch of the dot kernel on the calling thread, for counting instructions:
//
//   valgrind --tool=callgrind --toggle-collect='*compute_row*'
//            morvane_kernel_count BITS MASK [WIDTH HEIGHT [PATH]]
//
// BITS is 8, 16 or 32; MASK 0 none, 1 per pixel, 2 per circle; PATH one of eight,
// four, two or no-shortcuts, else the widest. The frames and controls are the
// benchmark's.

#include <cstdlib>
#include <cstring>
#include <iostream>

#include "bench/morvane_bench_frames.h"
#include "effect/morvane_kernel.h"
#include "image/kernel.h"

namespace qm {
namespace {

template <class Core>
void run(long width, long height, long mask_mode) {
    test::Test_Image<Core> in(width, height), out(width, height), mask(width, height);
    test::fill_pattern(in, 1);
    test::fill_pattern(mask, 2);
    Kernel_Morvane<Layer<Core>, Implementation_Cpu> kernel(
        test::typical_halftone_record<Core>(in.layer(), out.layer()));
    if (mask_mode != 0) kernel.parameters.mask = mask.layer();
    kernel.parameters.no_warp_on_circles = mask_mode == 2;

    kernel.launch(test::serial_context());
    // A checksum keeps the output alive and tells runs apart.
    std::uint64_t sum = 0;
    for (std::size_t i = 0; i < out.byte_count(); ++i) sum = sum * 31 + out.bytes()[i];
    std::cout << "checksum " << sum << "\n";
}

}  // namespace
}  // namespace qm

int main(int argc, char** argv) {
    if (argc < 3) {
        std::cerr << "usage: morvane_kernel_count BITS MASK [WIDTH HEIGHT [two]]\n";
        return 2;
    }
    const long bits = std::atol(argv[1]), mask_mode = std::atol(argv[2]);
    const long width = argc > 4 ? std::atol(argv[3]) : 1920, height = argc > 4 ? std::atol(argv[4]) : 1080;
    if (argc > 5) qm::set_kernel_morvane_path(qm::bench::path_named(argv[5]));
    if (bits == 8) qm::run<qm::Argb_8>(width, height, mask_mode);
    else if (bits == 16) qm::run<qm::Argb_16>(width, height, mask_mode);
    else if (bits == 32) qm::run<qm::Argb_32f>(width, height, mask_mode);
    else return 2;
    return 0;
}
