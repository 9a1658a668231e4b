// The process-wide log and the helper that writes one entry.
#pragma once

#include <pthread.h>

#include <cstdint>
#include <cstdio>
#include <deque>
#include <sstream>
#include <string>

#include "util/singleton.h"

namespace qm {

// The process-wide log. It writes to "<path>.log" only while that file exists, so a
// user switches logging on by creating the file. Independently of the file, the last
// `history_limit` entries stay in memory so a crash report can show what happened.
// Entries are composed by the caller, banner and final line break included.
class Log_System {
public:
    enum Level { Info = 1, Warning = 2, Error = 3 };

    Log_System();
    ~Log_System();
    Log_System(const Log_System&) = delete;
    Log_System& operator=(const Log_System&) = delete;

    void set_path(std::string new_path);
    void set_enabled(bool value);
    bool is_enabled() const;

    void write(std::ostringstream& message, Level level);

    // Name of a crash report for the current local time, next to the log file.
    std::string crash_file_name() const;
    // Opens the crash report (once per process) and moves the history into it.
    std::string open_crash_file();

    // Copy of the remembered entries, oldest first.
    std::deque<std::string> history_snapshot() const;
    std::int64_t history_size() const;

private:
    void open_log_file();

    std::string path;
    std::FILE* log_file = nullptr;
    std::FILE* crash_file = nullptr;
    bool enabled = false;
    mutable pthread_mutex_t lock;
    std::int64_t history_limit = 2000;
    std::deque<std::string> history;
};

// Banners the caller puts in front of warning and error entries.
inline constexpr const char* log_warning_banner = "-**### WARNING ###**-: ";
inline constexpr const char* log_error_banner = "-**###  ERROR  ###**-: ";

// Writes one entry made of `pieces` streamed in order, as most entries are: a banner,
// a few words and values, the final line break.
template <class... Pieces>
void write_log_entry(Log_System::Level level, const Pieces&... pieces) {
    std::ostringstream entry;
    (entry << ... << pieces);
    Singleton<Log_System>::instance().write(entry, level);
}

}  // namespace qm
