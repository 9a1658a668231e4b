// What the kernel benchmark and the instruction counting driver share, so that
// both measure the same work: the frames and controls of the kernel's tests
// (tests/support/kernel_records.h), and the row path named on the command line.
#pragma once

#include <string>

#include "effect/morvane_kernel.h"
#include "tests/support/kernel_records.h"

namespace qm {
namespace bench {

// The row path of a command-line word: eight, four, two or no-shortcuts; anything
// else is the widest.
inline Kernel_Morvane_Path path_named(const std::string& name) {
    if (name == "eight") return Kernel_Morvane_Path::eight_lanes;
    if (name == "four") return Kernel_Morvane_Path::four_lanes;
    if (name == "two") return Kernel_Morvane_Path::two_lanes;
    if (name == "no-shortcuts") return Kernel_Morvane_Path::no_shortcuts;
    return Kernel_Morvane_Path::widest;
}

}  // namespace bench
}  // namespace qm
