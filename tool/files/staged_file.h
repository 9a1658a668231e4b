#pragma once

// A file written beside its target under a temporary name and renamed into place,
// so the target is never seen half written and only a complete file replaces it.

#include <functional>
#include <string>
#include <vector>

namespace qm::tool {

// The temporary's name is ".<target name>.morvane-<process id>-XXXXXX" beside the
// target, where a symbolic link as target means the file it points to. It gets the
// existing target's owner (where allowed) at once and its permissions, or those a
// new file gets, as it goes into place. It is locked while it lives: temporaries of
// this name whose lock is free (their run killed outright) and that are older than
// a run needs to lock one (a minute) are removed when a later run first stages a
// file in their folder. Dropped uncommitted, the temporary is removed.
class Staged_File {
public:
    // Raises Write_Failed when the temporary cannot be made.
    explicit Staged_File(std::string target);
    ~Staged_File();
    Staged_File(const Staged_File&) = delete;
    Staged_File& operator=(const Staged_File&) = delete;

    // The file a path names once symbolic links are followed; it need not exist.
    static std::string target_of(const std::string& path);

    const std::string& temporary_path() const { return temporary; }
    const std::string& target_path() const { return target; }
    // The open temporary, for a writer that writes through it.
    int descriptor() const { return file; }

    // Flushes the written temporary to the disk and closes it; raises Write_Failed
    // with the system's reason.
    void close_written();

    // Renames every file into place, their folders synced; `check` runs first, with
    // no interruption able to end the process between it and the renames. Raises
    // Write_Failed.
    static void commit_all(const std::vector<Staged_File*>& files, const std::function<void()>& check);

    // Renames this one file into place while the run goes on (a frame of a
    // sequence), its folder synced: `check` runs first, with no interruption able
    // to end the process between it and the rename; one after it still may, and
    // then leaves this file in place. Raises Write_Failed.
    void commit_now(const std::function<void()>& check);

    // Puts the file in place, when committed, as `path` instead (a partial result
    // beside the target).
    void retarget(const std::string& path);

    // From now on an exit on a signal removes nothing and lets the run end as it
    // would have, as once a commit began: for work that must end once started
    // (finishing a partial clip after an interruption).
    static void hold_off_exit();

private:
    void commit();

    std::string target;  // the file that gets replaced (a link's target)
    std::string temporary;
    int file = -1;
    int held = -1;         // holds the lock that tells other runs the temporary is live
    unsigned mode = 0600;  // the permissions it gets as it goes into place
    bool committed = false;
};

// For an exit that skips the destructors (a signal the render did not answer in
// time): removes every temporary of this process and keeps new ones from being
// made. Answers false, removing nothing, when the files are already going into
// place; the run then ends as it would have.
bool remove_temporaries_for_exit();

// For a crash (inside the plug-in, say): removes the temporaries of this process
// from every folder it staged files in, using only calls a signal handler may make.
void remove_temporaries_after_crash() noexcept;

}  // namespace qm::tool
