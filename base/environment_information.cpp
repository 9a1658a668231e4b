// The log's environment block: host, version, folder, CPUs, operating system.

#include "base/environment_information.h"

#include <sstream>

#include "base/system.h"
#include "util/log_system.h"
#include "util/singleton.h"
#include "util/thread_pool.h"

namespace qm {

namespace {

// Adds no newline of its own, so each caller ends its text with one.
void write_info(const std::string& text) { write_log_entry(Log_System::Info, text); }

}  // namespace

void write_environment_information(const std::string& host, const Plugin_Description& description) {
    write_info("*** Environment Information ***\n");
    write_info("    Plugin Host: " + host + "\n");
    std::ostringstream plugin;
    // A plug-in named Foo at version 1.4.2 gives "    Plugin: Foo 1.4.2".
    plugin << "    Plugin: " << description.name << " " << description.major << "." << description.minor << "."
           << description.patch << "\n";
    write_info(plugin.str());
    write_info("    Installation folder: " + install_folder() + "\n");
    write_info("    Cpu Count: " + std::to_string(get_cpu_count(-1)) + "\n");
    write_info("    Operating System: " + os_name() + "\n");
    // The parentheses matter: with braces, 34 and '-' would become a string of two characters
    // instead of 34 dashes.
    write_info(std::string(34, '-') + "\n");
}

}  // namespace qm
