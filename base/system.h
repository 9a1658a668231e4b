// System functions of the diagnostics: stack trace, home and installation folder.
#pragma once

#include <string>

namespace qm {

// Stack trace of the calling thread, one line per frame, leaving out the first
// `skip` frames; the raw symbol lines are also printed on standard output.
std::string stack_trace(int skip);

// The user's home folder with a final "/": HOME, else HOMEPATH, else the password
// database; "/" when none is known.
std::string home_folder();

// Folder of the loaded plug-in file with a final "/", or "./" when unknown.
std::string install_folder();

std::string os_name();

}  // namespace qm
