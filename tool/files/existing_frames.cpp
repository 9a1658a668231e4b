// Outputs that exist whole, so a resumed render skips their frames.

#include "tool/files/existing_frames.h"

#include "tool/cli/tool_error.h"
#include "tool/image_io/image_io.h"

namespace qm::tool {

bool holds_whole_image(const std::string& path) {
    // Decoding every pixel is what finds a file cut short: its header alone reads.
    standalone::World_Pixels pixels;
    try {
        read_frame(path, "output", standalone::World_Format{standalone::Host_Kind::After_Effects, 8}, 0, pixels);
    } catch (const Bad_Input&) {
        return false;
    }
    return true;
}

std::vector<long> drop_frames_that_exist(std::vector<Frame_Job>& frames) {
    std::vector<Frame_Job> missing;
    std::vector<long> places;
    for (std::size_t i = 0; i < frames.size(); ++i) {
        if (holds_whole_image(frames[i].output)) continue;
        missing.push_back(std::move(frames[i]));
        places.push_back(static_cast<long>(i));
    }
    frames = std::move(missing);
    return places;
}

}  // namespace qm::tool
