// The environment block that opens a log or crash report.
#pragma once

#include <string>

#include "base/plugin_description.h"

namespace qm {

// Writes the block that tells which host, plug-in version, folder, CPU count and
// operating system a log or crash report came from.
void write_environment_information(const std::string& host, const Plugin_Description& description);

}  // namespace qm
