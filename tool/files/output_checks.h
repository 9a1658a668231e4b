#pragma once

// The checks of an output before anything renders.

#include <string>

namespace qm::tool {

// Raises Bad_Input when no image format is known for the file's extension, the
// extension names a writer that makes no file, the file cannot be created where
// it is to go (a missing or read-only folder, a name too long), it exists as a
// folder or other non-regular file, or it is read-only and `force` is not given.
// A symbolic link is checked as the file it points to.
void check_output_path(const std::string& path, bool force);
// The same for a video clip, whose container the encoder's choice checks.
void check_clip_output_path(const std::string& path, bool force);

}  // namespace qm::tool
