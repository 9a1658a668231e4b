// The Linux form of the tool's system calls.

#include "tool/system/platform.h"

#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <limits>

namespace qm::tool {

bool open_pipe_closed_on_exec(int ends[2]) { return pipe2(ends, O_CLOEXEC) == 0; }

std::int64_t system_available_memory() {
    // MemAvailable counts the caches the kernel would give up; MemFree does not.
    std::ifstream meminfo("/proc/meminfo");
    for (std::string key; meminfo >> key;) {
        std::int64_t kilobytes = 0;
        meminfo >> kilobytes;
        if (key == "MemAvailable:") return kilobytes * 1024;
        meminfo.ignore(std::numeric_limits<std::streamsize>::max(), '\n');
    }
    const long pages = sysconf(_SC_AVPHYS_PAGES), page_size = sysconf(_SC_PAGESIZE);
    return pages > 0 && page_size > 0 ? static_cast<std::int64_t>(pages) * page_size : -1;
}

void list_folder_in_signal_handler(int folder, void (*visit)(const char* name, void* context), void* context) noexcept {
    // readdir allocates its buffer: the system call fills one of our own instead.
    struct Entry {
        std::uint64_t inode;
        std::int64_t offset;
        unsigned short length;
        unsigned char type;
        char name[1];
    };
    alignas(8) char buffer[8192];
    lseek(folder, 0, SEEK_SET);
    long bytes;
    while ((bytes = syscall(SYS_getdents64, folder, buffer, sizeof buffer)) > 0) {
        for (long at = 0; at < bytes;) {
            const auto* entry = reinterpret_cast<const Entry*>(buffer + at);
            visit(entry->name, context);
            at += entry->length;
        }
    }
}

std::string executable_path() {
    std::error_code error;
    const std::filesystem::path path = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::string() : path.string();
}

}  // namespace qm::tool
