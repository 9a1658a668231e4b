// Staged files: renamed into place on commit, swept away on a signal or crash.

#include "tool/files/staged_file.h"

#include "tool/cli/tool_error.h"
#include "tool/system/platform.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <set>

namespace qm::tool {

namespace {

namespace fs = std::filesystem;

const std::string marker = ".morvane-";

// Every temporary of this process, so an exit on a signal can remove them. The
// lock also keeps such an exit out of a commit.
struct Registry {
    std::mutex mutex;
    std::set<std::string> temporaries;
    std::set<std::string> swept_folders;
    bool exiting = false;
    bool committing = false;
};

Registry& registry() {
    static Registry shared;
    return shared;
}

std::string reason(int error) { return std::strerror(error); }

}  // namespace

std::string Staged_File::target_of(const std::string& path) {
    fs::path place(path);
    for (int hops = 0; hops < 40; ++hops) {
        std::error_code error;
        if (!fs::is_symlink(fs::symlink_status(place, error))) return place.string();
        fs::path link = fs::read_symlink(place, error);
        if (error) return place.string();
        place = link.is_absolute() ? link : place.parent_path() / link;
    }
    throw Bad_Input("output " + in_quotes(path) + ": too many levels of symbolic links");
}

namespace {

// The process id in a temporary's name ".<name>.morvane-<pid>-XXXXXX", or 0.
pid_t owner_of(const std::string& name) {
    const size_t at = name.rfind(marker);
    if (name.empty() || name[0] != '.' || at == std::string::npos) return 0;
    const size_t dash = name.find('-', at + marker.size());
    if (dash == std::string::npos || name.size() - dash != 7) return 0;
    const std::string digits = name.substr(at + marker.size(), dash - at - marker.size());
    if (digits.empty() || digits.size() > 9 || digits.find_first_not_of("0123456789") != std::string::npos) return 0;
    return static_cast<pid_t>(std::stol(digits));
}

// The folders of this process's temporaries, open, and the part of their names
// that marks them as this process's: what a crash handler needs, made beforehand.
struct Crash_Sweep {
    static constexpr int capacity = 64;
    int folders[capacity];
    std::atomic<int> count{0};
    char mark[32] = {};
};

Crash_Sweep& crash_sweep() {
    static Crash_Sweep sweep;
    return sweep;
}

void remember_folder_for_crash(const fs::path& folder) {
    Crash_Sweep& sweep = crash_sweep();
    if (sweep.mark[0] == '\0') std::snprintf(sweep.mark, sizeof sweep.mark, "%s%d-", marker.c_str(), getpid());
    const int index = sweep.count.load();
    if (index >= Crash_Sweep::capacity) return;
    const int descriptor = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0) return;
    sweep.folders[index] = descriptor;
    sweep.count.store(index + 1);
}

bool holds(const char* name, const char* part) {
    for (; *name; ++name) {
        const char *a = name, *b = part;
        while (*a && *b && *a == *b) ++a, ++b;
        if (*b == '\0') return true;
    }
    return false;
}

// A temporary younger than this may be a run's that has not locked it yet.
constexpr auto unlocked_age = std::chrono::minutes(1);

// True when `path` is a temporary that no living run holds: its lock is free and it
// is older than a run needs to lock it.
bool is_stale(const fs::path& path) {
    std::error_code error;
    const auto age = fs::file_time_type::clock::now() - fs::last_write_time(path, error);
    if (error || age < unlocked_age) return false;
    const int descriptor = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (descriptor < 0) return false;
    const bool free = flock(descriptor, LOCK_EX | LOCK_NB) == 0;
    close(descriptor);
    return free;
}

// Removes the temporaries in `folder` that no run holds; once per folder. A process
// id alone says nothing of a run in another PID namespace or on another host.
void sweep_stale(const fs::path& folder, Registry& shared) {
    if (!shared.swept_folders.insert(folder.string()).second) return;
    remember_folder_for_crash(folder);
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder, error)) {
        const pid_t owner = owner_of(entry.path().filename().string());
        if (owner <= 0 || owner == getpid()) continue;
        std::error_code ignored;
        if (entry.is_regular_file(ignored) && !entry.is_symlink(ignored) && is_stale(entry.path()))
            fs::remove(entry.path(), ignored);
    }
}

}  // namespace

Staged_File::Staged_File(std::string target_path) : target(target_of(target_path)) {
    fs::path place(target);
    const fs::path folder = place.parent_path().empty() ? fs::path(".") : place.parent_path();
    // A target name near the longest the folder allows leaves no room for the
    // additions: the temporary name then keeps only the start of it.
    const std::string ending = marker + std::to_string(getpid()) + "-XXXXXX";
    std::string name = "." + place.filename().string();
    const long name_max = pathconf(folder.c_str(), _PC_NAME_MAX);
    const size_t room = name_max > 0 ? static_cast<size_t>(name_max) : 255;
    if (name.size() + ending.size() > room) name.resize(room > ending.size() ? room - ending.size() : 0);
    std::string pattern = (place.parent_path() / (name + ending)).string();

    Registry& shared = registry();
    std::lock_guard<std::mutex> lock(shared.mutex);
    if (shared.exiting) throw Write_Failed("output " + in_quotes(target_path) + ": the tool is ending");
    sweep_stale(folder, shared);
    file = mkstemp(pattern.data());
    if (file < 0)
        throw Write_Failed("output " + in_quotes(target_path) + ": cannot create a file beside it: " + reason(errno));
    temporary = pattern;
    shared.temporaries.insert(temporary);
    // Held while the temporary lives, so no other run's sweep takes it.
    held = open(temporary.c_str(), O_RDONLY | O_CLOEXEC);
    if (held >= 0 && flock(held, LOCK_EX | LOCK_NB) != 0) {
    }
    // mkstemp makes the file private; it gets the existing file's permissions, or
    // those a new file gets, as it goes into place: writers that reopen it by name
    // need it writable until then.
    struct stat existing {};
    if (stat(target.c_str(), &existing) == 0) {
        // Only root may give the file to another owner, and a user only to a group of
        // theirs; what cannot be kept stays the user's.
        if (fchown(file, existing.st_uid, existing.st_gid) != 0 &&
            fchown(file, static_cast<uid_t>(-1), existing.st_gid) != 0) {
        }
        mode = existing.st_mode & 07777;
    } else {
        mode_t mask = umask(0);
        umask(mask);
        mode = 0666 & ~mask;
    }
}

Staged_File::~Staged_File() {
    if (file >= 0) close(file);
    if (held >= 0) close(held);
    if (committed) return;
    Registry& shared = registry();
    std::lock_guard<std::mutex> lock(shared.mutex);
    unlink(temporary.c_str());
    shared.temporaries.erase(temporary);
}

void Staged_File::close_written() {
    const int descriptor = file;
    file = -1;
    if (fsync(descriptor) != 0) {
        const int error = errno;
        close(descriptor);
        throw Write_Failed("output " + in_quotes(target) + ": cannot be written: " + reason(error));
    }
    if (close(descriptor) != 0)
        throw Write_Failed("output " + in_quotes(target) + ": cannot be written: " + reason(errno));
}

void Staged_File::commit() {
    if (chmod(temporary.c_str(), mode) != 0)
        throw Write_Failed("output " + in_quotes(target) + ": cannot set its permissions: " + reason(errno));
    if (std::rename(temporary.c_str(), target.c_str()) != 0)
        throw Write_Failed("output " + in_quotes(target) + ": cannot be put in place: " + reason(errno));
    committed = true;
    registry().temporaries.erase(temporary);
}

namespace {

// The renames themselves reach the disk with their folder.
void sync_folder(const std::string& folder) {
    const int descriptor = open(folder.c_str(), O_RDONLY | O_DIRECTORY);
    if (descriptor < 0) return;
    fsync(descriptor);
    close(descriptor);
}

std::string folder_of(const std::string& path) {
    const fs::path folder = fs::path(path).parent_path();
    return folder.empty() ? "." : folder.string();
}

}  // namespace

void Staged_File::commit_now(const std::function<void()>& check) {
    {
        std::lock_guard<std::mutex> lock(registry().mutex);
        check();
        commit();
    }
    sync_folder(folder_of(target));
}

void Staged_File::retarget(const std::string& path) { target = target_of(path); }

void Staged_File::hold_off_exit() {
    Registry& shared = registry();
    std::lock_guard<std::mutex> lock(shared.mutex);
    shared.committing = true;
}

void Staged_File::commit_all(const std::vector<Staged_File*>& files, const std::function<void()>& check) {
    Registry& shared = registry();
    std::set<std::string> folders;
    {
        std::lock_guard<std::mutex> lock(shared.mutex);
        check();
        shared.committing = true;
        for (Staged_File* staged : files) {
            staged->commit();
            folders.insert(folder_of(staged->target));
        }
    }
    for (const std::string& folder : folders) sync_folder(folder);
}

void remove_temporaries_after_crash() noexcept {
    Crash_Sweep& sweep = crash_sweep();
    struct Round {
        int folder;
        const char* mark;
        bool removed;
    };
    const auto remove_own = [](const char* name, void* context) {
        auto& round = *static_cast<Round*>(context);
        if (name[0] == '.' && holds(name, round.mark) && unlinkat(round.folder, name, 0) == 0) round.removed = true;
    };
    for (int i = 0; i < sweep.count.load(); ++i) {
        // Names are read again after every removal round, until none is left.
        for (Round round{sweep.folders[i], sweep.mark, true}; round.removed;) {
            round.removed = false;
            list_folder_in_signal_handler(round.folder, remove_own, &round);
        }
    }
}

bool remove_temporaries_for_exit() {
    Registry& shared = registry();
    shared.mutex.lock();  // held to the exit: nothing is made or renamed after this
    if (shared.committing) {
        shared.mutex.unlock();
        return false;
    }
    shared.exiting = true;
    for (const std::string& temporary : shared.temporaries) unlink(temporary.c_str());
    shared.temporaries.clear();
    return true;
}

}  // namespace qm::tool
