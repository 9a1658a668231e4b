// The tool's calls into the operating system where systems differ. One interface;
// each platform has its own form (platform_linux.cpp, platform_apple.cpp). The
// CPU count is the plug-in base's (base/system.h).
#pragma once

#include <cstdint>
#include <string>

namespace qm::tool {

// A pipe whose ends are closed on exec; false, with errno set, when none is made.
bool open_pipe_closed_on_exec(int ends[2]);

// The bytes of memory the system can give this process without swapping, as the
// system estimates them; -1 when it tells nothing.
std::int64_t system_available_memory();

// Calls `visit` with every name in the open folder `folder`, from its start. No
// allocation and no lock, so a signal handler may call it; names removed or added
// meanwhile may be seen or missed.
void list_folder_in_signal_handler(int folder, void (*visit)(const char* name, void* context), void* context) noexcept;

// This program's file, every symbolic link resolved; empty when unknown.
std::string executable_path();

}  // namespace qm::tool
