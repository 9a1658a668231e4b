// The row paths of the dot kernel that this processor can run, for tests that try each.
#pragma once

#include <string>
#include <vector>

#include "effect/morvane_kernel.h"

namespace qm::test {

// Every way this processor computes the dot kernel's rows, each once: the widest
// lanes, the narrower ones and the four lanes without shortcuts.
inline std::vector<Kernel_Morvane_Path> kernel_paths() {
    std::vector<Kernel_Morvane_Path> paths;
    for (const Kernel_Morvane_Path path : {Kernel_Morvane_Path::eight_lanes, Kernel_Morvane_Path::four_lanes,
                                           Kernel_Morvane_Path::two_lanes, Kernel_Morvane_Path::no_shortcuts}) {
        set_kernel_morvane_path(path);
        bool known = false;
        for (const Kernel_Morvane_Path taken : paths) known = known || taken == kernel_morvane_path_in_use();
        if (!known) paths.push_back(kernel_morvane_path_in_use());
    }
    set_kernel_morvane_path(Kernel_Morvane_Path::widest);
    return paths;
}

inline std::string path_name(Kernel_Morvane_Path path) {
    switch (path) {
        case Kernel_Morvane_Path::widest: return "widest lanes";
        case Kernel_Morvane_Path::eight_lanes: return "eight lanes";
        case Kernel_Morvane_Path::four_lanes: return "four lanes";
        case Kernel_Morvane_Path::two_lanes: return "two lanes";
        case Kernel_Morvane_Path::no_shortcuts: return "no shortcuts";
    }
    return "unknown path";
}

// Keeps the rows on one path for its lifetime, then returns them to the widest.
class Kernel_Path_Scope {
public:
    explicit Kernel_Path_Scope(Kernel_Morvane_Path path) { set_kernel_morvane_path(path); }
    ~Kernel_Path_Scope() { set_kernel_morvane_path(Kernel_Morvane_Path::widest); }
    Kernel_Path_Scope(const Kernel_Path_Scope&) = delete;
    Kernel_Path_Scope& operator=(const Kernel_Path_Scope&) = delete;
};

}  // namespace qm::test
