// Outputs a render must not write: ones that exist under --no-clobber, and the
// files it reads.
#pragma once

#include <string>
#include <vector>

namespace qm::tool {

// Raises Bad_Input naming the first of `outputs` that exists (a broken symbolic
// link too), for --no-clobber.
void refuse_existing_outputs(const std::vector<std::string>& outputs);

// Raises Bad_Input when one of `outputs` is one of `inputs` (the input or mask
// files), unless `force`: the same file however it is named (a link, "./", a
// hard link), told by its device and inode.
void refuse_outputs_that_are_inputs(const std::vector<std::string>& inputs, const std::vector<std::string>& outputs,
                                    bool force);

}  // namespace qm::tool
