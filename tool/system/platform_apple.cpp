// The macOS form of the tool's system calls.

#include "tool/system/platform.h"

#include <fcntl.h>
#include <mach-o/dyld.h>
#include <mach/mach.h>
#include <sys/attr.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace qm::tool {

// No pipe2 here: another thread's fork and exec could come between the two calls,
// but the tool starts no programs.
bool open_pipe_closed_on_exec(int ends[2]) {
    if (pipe(ends) != 0) return false;
    for (int i = 0; i < 2; ++i) {
        if (fcntl(ends[i], F_SETFD, FD_CLOEXEC) != 0) {
            close(ends[0]);
            close(ends[1]);
            return false;
        }
    }
    return true;
}

// Free and inactive pages: inactive ones are given up before the system compresses
// or swaps, though a dirty one must first be written out. An estimate, as Linux's
// MemAvailable is.
std::int64_t system_available_memory() {
    vm_statistics64_data_t statistics{};
    mach_msg_type_number_t count = HOST_VM_INFO64_COUNT;
    vm_size_t page_size = 0;
    static const mach_port_t host = mach_host_self();
    if (host_page_size(host, &page_size) != KERN_SUCCESS ||
        host_statistics64(host, HOST_VM_INFO64, reinterpret_cast<host_info64_t>(&statistics), &count) != KERN_SUCCESS)
        return -1;
    return (static_cast<std::int64_t>(statistics.free_count) + statistics.inactive_count) *
           static_cast<std::int64_t>(page_size);
}

void list_folder_in_signal_handler(int folder, void (*visit)(const char* name, void* context), void* context) noexcept {
    // readdir allocates its buffer: the system call fills one of our own instead.
    attrlist request{};
    request.bitmapcount = ATTR_BIT_MAP_COUNT;
    request.commonattr = ATTR_CMN_RETURNED_ATTRS | ATTR_CMN_NAME;
    alignas(8) char buffer[8192];
    lseek(folder, 0, SEEK_SET);
    int count;
    while ((count = getattrlistbulk(folder, &request, buffer, sizeof buffer, 0)) > 0) {
        const char* entry = buffer;
        for (int i = 0; i < count; ++i) {
            // Each entry: its length, the attributes returned, then the name's reference,
            // whose offset counts from the reference itself.
            std::uint32_t length = 0;
            std::memcpy(&length, entry, sizeof length);
            const char* field = entry + sizeof length;
            attribute_set_t returned{};
            std::memcpy(&returned, field, sizeof returned);
            field += sizeof returned;
            if (returned.commonattr & ATTR_CMN_NAME) {
                attrreference_t name{};
                std::memcpy(&name, field, sizeof name);
                visit(field + name.attr_dataoffset, context);
            }
            entry += length;
        }
    }
}

std::string executable_path() {
    std::uint32_t size = 0;
    _NSGetExecutablePath(nullptr, &size);
    std::vector<char> path(size + 1, '\0');
    if (_NSGetExecutablePath(path.data(), &size) != 0) return {};
    char resolved[PATH_MAX];
    return realpath(path.data(), resolved) ? std::string(resolved) : std::string();
}

}  // namespace qm::tool
