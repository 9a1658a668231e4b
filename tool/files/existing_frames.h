// The frames a render that resumes need not render again.
#pragma once

#include "tool/files/sequence.h"

#include <vector>

namespace qm::tool {

// True when `path` holds an image the tool reads whole: a missing, truncated,
// corrupt or unreadable file is none.
bool holds_whole_image(const std::string& path);

// Removes from `frames` those whose output holds a whole image and answers the
// place each remaining frame had in `frames`; `frames` keeps its order.
std::vector<long> drop_frames_that_exist(std::vector<Frame_Job>& frames);

}  // namespace qm::tool
