// System functions of the diagnostics and the thread pool: stack trace, home and
// installation folder, operating system, CPUs. One interface; each platform has
// its form of the parts that differ (system_posix.cpp holds what POSIX shares).
#pragma once

#include <string>

namespace qm {

// Stack trace of the calling thread, one line per frame, leaving out the first
// `skip` frames; the raw symbol lines are also printed on standard output.
std::string stack_trace(int skip);

// The user's home folder with a final "/": HOME, else HOMEPATH, else the password
// database; "/" when none is known.
std::string home_folder();

// Folder the plug-in is installed in, with a final "/", or "./" when unknown: the
// folder of the loaded plug-in file, or on macOS the folder holding its bundle
// (".../MediaCore/" for ".../MediaCore/Morvane.plugin/Contents/MacOS/Morvane").
std::string install_folder();

// The operating system's name and version, such as "Linux 6.1.0-18-amd64" or
// "macOS 14.4.1".
std::string os_name();

// Logical CPUs this process may run on, at least 1: those its affinity allows,
// and no more than its CPU quota where the system sets one.
long available_cpu_count();

}  // namespace qm
