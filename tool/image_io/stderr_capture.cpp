// Keeps codec chatter off standard error while files are decoded or encoded.

#include "tool/image_io/stderr_capture.h"

#include <unistd.h>

#include <algorithm>
#include <mutex>

namespace qm::tool {

namespace {

// State shared by the captures in progress; the mutex guards the other fields. `captures` counts
// those not yet released, and `saved` holds the real standard error while descriptor 2 points
// elsewhere.
struct Redirection {
    std::mutex mutex;
    int captures = 0;
    std::FILE* scratch = nullptr;
    int saved = -1;
};

Redirection& redirection() {
    static Redirection shared;
    return shared;
}

}  // namespace

std::FILE* tool_stderr() {
    // Duplicated once, on the first call, so later redirections of descriptor 2 do not touch it.
    // Falls back to stderr when no copy can be made.
    static std::FILE* const stream = [] {
        const int copy = dup(STDERR_FILENO);
        std::FILE* own = copy >= 0 ? fdopen(copy, "w") : nullptr;
        if (!own) return stderr;
        std::setvbuf(own, nullptr, _IOLBF, 0);
        return own;
    }();
    return stream;
}

Stderr_Capture::Stderr_Capture() {
    tool_stderr();  // taken before the first redirection
    Redirection& shared = redirection();
    std::lock_guard<std::mutex> lock(shared.mutex);
    // Only the first of overlapping captures redirects; the others join its scratch file.
    if (shared.captures++ == 0) {
        // Text buffered earlier must reach the real standard error before the switch.
        std::fflush(stderr);
        shared.scratch = std::tmpfile();
        shared.saved = dup(STDERR_FILENO);
        // Without a saved copy there would be no way back, so descriptor 2 is then left alone.
        if (shared.scratch && shared.saved >= 0) dup2(fileno(shared.scratch), STDERR_FILENO);
    }
    // Earlier captures' text lies before this offset. It is 0 without a scratch file, not -1, so
    // that release still lowers the count.
    start = shared.scratch ? static_cast<long>(lseek(fileno(shared.scratch), 0, SEEK_END)) : 0;
}

std::string Stderr_Capture::release() {
    // A second call, such as the destructor's after an explicit release, does nothing.
    if (start < 0) return {};
    Redirection& shared = redirection();
    std::lock_guard<std::mutex> lock(shared.mutex);
    std::fflush(stderr);
    std::string text;
    if (shared.scratch) {
        char buffer[512];
        long offset = start;
        ssize_t count;
        // pread leaves the file offset alone; descriptor 2 shares it, and other threads may still
        // be writing there.
        while ((count = pread(fileno(shared.scratch), buffer, sizeof buffer, offset)) > 0) {
            text.append(buffer, static_cast<std::size_t>(count));
            offset += count;
        }
    }
    start = -1;
    // The last capture to end puts the real standard error back and drops the scratch file.
    if (--shared.captures == 0) {
        if (shared.saved >= 0) {
            dup2(shared.saved, STDERR_FILENO);
            close(shared.saved);
            shared.saved = -1;
        }
        if (shared.scratch) std::fclose(shared.scratch);
        shared.scratch = nullptr;
    }
    std::replace(text.begin(), text.end(), '\n', ' ');
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}

}  // namespace qm::tool
