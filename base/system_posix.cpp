// The system functions that POSIX systems share: stack trace, home folder, and the
// loaded file behind the installation folder.

#include "base/system.h"

#include "base/system_platform.h"

#include <cxxabi.h>
#include <dlfcn.h>
#include <execinfo.h>
#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

namespace qm {

namespace {

constexpr int max_frames = 128;
// Longest line kept, in characters; the buffer in stack_trace adds one byte for the terminating
// null.
constexpr int max_line = 4097;

// Only the sign of `written` matters: a negative result is a formatting error and gives an empty
// string.
std::string bounded_line(int written, const char* buffer) {
    if (written < 0) return {};
    return std::string(buffer);  // snprintf already cut the line to the buffer
}

}  // namespace

std::string stack_trace(int skip) {
    void* frames[max_frames];
    const int count = backtrace(frames, max_frames);
    // backtrace_symbols returns one malloc block holding both the pointers and their strings, so a
    // single free releases it all; it is null when allocation fails.
    std::unique_ptr<char*, void (*)(void*)> symbols(backtrace_symbols(frames, count), std::free);

    std::string trace;
    char line[max_line + 1];
    // A negative skip counts as 0. Frames keep their original index, so with skip 2 the first line
    // is numbered 2.
    for (int i = skip < 0 ? 0 : skip; i < count; ++i) {
        const char* raw = symbols ? symbols.get()[i] : "";
        std::puts(raw);
        Dl_info info{};
        int written;
        if (dladdr(frames[i], &info) != 0 && info.dli_sname) {
            const char* name = info.dli_sname;
            // Declared outside the `if` because `name` may point into this buffer until the line
            // is formatted.
            std::unique_ptr<char, void (*)(void*)> demangled(nullptr, std::free);
            if (name[0] == '_') {
                int status = 0;
                demangled.reset(abi::__cxa_demangle(name, nullptr, nullptr, &status));
                // A plain C name such as _start does not demangle and stays as it is.
                if (status == 0 && demangled) name = demangled.get();
            }
            const std::ptrdiff_t offset =
                static_cast<const char*>(frames[i]) - static_cast<const char*>(info.dli_saddr);
            written = std::snprintf(line, sizeof line, "%-3d %*p %s + %zd\n", i, 18, frames[i], name,
                                    static_cast<ssize_t>(offset));
        } else {
            written = std::snprintf(line, sizeof line, "%-3d %*p %s\n", i, 18, frames[i], raw);
        }
        trace += bounded_line(written, line);
    }
    // A full array cannot show whether deeper frames were left out, so exactly 128 frames are
    // marked too.
    if (count == max_frames) trace += "[truncated]\n";
    return trace;
}

std::string home_folder() {
    if (const char* home = std::getenv("HOME")) return std::string(home) + "/";
    if (const char* home_path = std::getenv("HOMEPATH")) return std::string(home_path) + "/";
    // Several host calls may ask at once: the reentrant lookup fills a buffer of
    // our own instead of the library's shared record.
    const long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(static_cast<std::size_t>(size > 0 ? size : 16384));
    passwd record{};
    passwd* entry = nullptr;
    int error;
    // ERANGE means the record did not fit. From 16384 bytes the buffer doubles six times to 1 MiB,
    // where the last try is made.
    while ((error = getpwuid_r(getuid(), &record, buffer.data(), buffer.size(), &entry)) == ERANGE &&
           buffer.size() < (std::size_t{1} << 20)) {
        buffer.resize(buffer.size() * 2);
    }
    // A lookup can succeed with a null entry when the user has no record. The folder name points
    // into `buffer`, so it is copied out here.
    if (error == 0 && entry && entry->pw_dir) return std::string(entry->pw_dir) + "/";
    return "/";
}

std::string folder_of(const std::string& path) {
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos) return "./";
    // "/opt/x.so" has its last slash at 4, so five characters remain: "/opt/".
    return path.substr(0, slash + 1);
}

std::string install_folder() {
    Dl_info info{};
    // The function's own address makes dladdr report the file holding this code, not the host's
    // executable.
    if (dladdr(reinterpret_cast<void*>(&install_folder), &info) == 0 || !info.dli_fname) return "./";
    return install_folder_of(info.dli_fname);
}

}  // namespace qm
