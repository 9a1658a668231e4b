// The macOS form of the system functions that differ between platforms.

#include <sys/sysctl.h>
#include <sys/utsname.h>

#include <algorithm>
#include <string>
#include <thread>

#include "base/system.h"
#include "base/system_platform.h"

namespace qm {

namespace {

bool ends_with(const std::string& text, const std::string& end) {
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

}  // namespace

// Hosts load ".../Morvane.plugin/Contents/MacOS/Morvane"; the plug-in is installed
// where its bundle is.
std::string install_folder_of(const std::string& loaded_file) {
    const std::string folder = folder_of(loaded_file);
    const std::string inside = "/Contents/MacOS/";
    if (!ends_with(folder, inside)) return folder;
    const std::string bundle = folder.substr(0, folder.size() - inside.size());
    return ends_with(bundle, ".plugin") ? folder_of(bundle) : folder;
}

std::string os_name() {
    char version[64] = {};
    std::size_t size = sizeof version - 1;
    if (sysctlbyname("kern.osproductversion", version, &size, nullptr, 0) == 0 && version[0] != '\0')
        return std::string("macOS ") + version;
    // Before macOS 10.13.4 only the kernel's version is known.
    utsname names{};
    if (uname(&names) != 0) return "macOS";
    return std::string("macOS (") + names.sysname + " " + names.release + ")";
}

// macOS has no hard affinity; the CPUs that are active are those it may use.
long available_cpu_count() {
    for (const char* name : {"hw.activecpu", "hw.logicalcpu"}) {
        int cpus = 0;
        std::size_t size = sizeof cpus;
        if (sysctlbyname(name, &cpus, &size, nullptr, 0) == 0 && cpus > 0) return cpus;
    }
    return std::max(1L, static_cast<long>(std::thread::hardware_concurrency()));
}

}  // namespace qm
