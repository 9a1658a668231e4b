// The process-wide log: its file, its history and the crash report.

#include "util/log_system.h"

#include <ctime>

#include "util/mutex_lock.h"

namespace qm {

namespace {

// Keeps recent log entries in memory and copies them to a log file and a crash file when those are
// open. Each write retries opening the log, appends to the history, trims it, then flushes to
// disk. Once a crash file is open, entries drain into it and the history stays empty between
// writes. One mutex guards this shared state.
void write_and_flush(std::FILE* file, const std::string& text) {
    std::fwrite(text.data(), 1, text.size(), file);
    std::fflush(file);
}

}  // namespace

Log_System::Log_System() {
    // Must be recursive: open_crash_file holds the lock while crash_file_name takes it again.
    init_recursive_mutex(lock);
    open_log_file();
}

Log_System::~Log_System() {
    if (log_file) std::fclose(log_file);
    if (crash_file) std::fclose(crash_file);
    history.clear();
    pthread_mutex_destroy(&lock);
}

void Log_System::set_path(std::string new_path) {
    Mutex_Lock guard(lock);
    path = std::move(new_path);
}

void Log_System::set_enabled(bool value) {
    Mutex_Lock guard(lock);
    enabled = value;
}

bool Log_System::is_enabled() const {
    Mutex_Lock guard(lock);
    return enabled || log_file != nullptr;
}

void Log_System::open_log_file() {
    if (log_file) return;
    const std::string name = path + ".log";
    // Only an existing file switches logging on; the log never creates it.
    std::FILE* probe = std::fopen(name.c_str(), "r");
    if (!probe) return;
    // The probe opens for reading because "a+" would create a missing file.
    std::fclose(probe);
    log_file = std::fopen(name.c_str(), "a+");
}

void Log_System::write(std::ostringstream& message, Level) {
    Mutex_Lock guard(lock);
    open_log_file();
    // The entry joins the history first, since both files are written from there; trimming drops
    // the oldest, so back() is still this entry.
    history.push_back(message.str());
    while (static_cast<std::int64_t>(history.size()) > history_limit) history.pop_front();
    if (log_file) write_and_flush(log_file, history.back());
    if (crash_file) {
        while (!history.empty()) {
            std::fwrite(history.front().data(), 1, history.front().size(), crash_file);
            history.pop_front();
        }
        std::fflush(crash_file);
    }
}

std::string Log_System::crash_file_name() const {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    std::ostringstream name;
    {
        Mutex_Lock guard(lock);
        name << path;
    }
    // tm_year counts from 1900 and tm_mon from 0, so 124 and 0 print as 2024_1, without zero
    // padding.
    name << "(" << (local.tm_year + 1900) << "_" << (local.tm_mon + 1) << "_" << local.tm_mday << "-" << local.tm_hour
         << "_" << local.tm_min << "_" << local.tm_sec << ")"
         << ".crash";
    return name.str();
}

std::string Log_System::open_crash_file() {
    Mutex_Lock guard(lock);
    const std::string name = crash_file_name();
    if (!crash_file) crash_file = std::fopen(name.c_str(), "a+");
    // If opening failed, the history stays in memory.
    if (crash_file) {
        while (!history.empty()) {
            std::fwrite(history.front().data(), 1, history.front().size(), crash_file);
            history.pop_front();
        }
        std::fflush(crash_file);
    }
    return name;
}

std::deque<std::string> Log_System::history_snapshot() const {
    Mutex_Lock guard(lock);
    return history;
}

std::int64_t Log_System::history_size() const {
    Mutex_Lock guard(lock);
    return static_cast<std::int64_t>(history.size());
}

}  // namespace qm
