// Outputs that would replace what must stay: existing files and the inputs.

#include "tool/files/output_conflicts.h"

#include "tool/cli/tool_error.h"

#include <sys/stat.h>

#include <map>
#include <utility>

namespace qm::tool {

// lstat looks at the name itself, not at what a link leads to, so a link whose target is gone
// still counts as existing.
void refuse_existing_outputs(const std::vector<std::string>& outputs) {
    struct stat existing {};
    for (const std::string& output : outputs)
        if (lstat(output.c_str(), &existing) == 0)
            throw Bad_Input("output " + in_quotes(output) +
                            ": exists, and --no-clobber keeps it; allowed: another output, or no --no-clobber");
}

void refuse_outputs_that_are_inputs(const std::vector<std::string>& inputs, const std::vector<std::string>& outputs,
                                    bool force) {
    if (force) return;
    // Keyed by device and inode, so output "./a.png" is matched with input "a.png". The pointers
    // refer into `inputs`, which outlives the map.
    std::map<std::pair<dev_t, ino_t>, const std::string*> read;
    struct stat file {};
    // An input that cannot be found is skipped here, and of two names for one file emplace keeps
    // the first.
    for (const std::string& input : inputs)
        if (stat(input.c_str(), &file) == 0) read.emplace(std::make_pair(file.st_dev, file.st_ino), &input);
    for (const std::string& output : outputs) {
        if (stat(output.c_str(), &file) != 0) continue;
        const auto same = read.find({file.st_dev, file.st_ino});
        if (same == read.end()) continue;
        throw Bad_Input("output " + in_quotes(output) + ": is the file " + in_quotes(*same->second) +
                        " that the render reads; allowed: another output, or --force to replace it");
    }
}

}  // namespace qm::tool
