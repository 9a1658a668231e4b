// What the shared POSIX part of the system functions needs from each platform's form.
#pragma once

#include <string>

namespace qm {

// `path` cut after its last "/" (a path whose only "/" is its first character
// gives "/"); "./" when it is empty or holds no "/".
std::string folder_of(const std::string& path);

// The installation folder for the plug-in file the dynamic loader reports.
std::string install_folder_of(const std::string& loaded_file);

}  // namespace qm
