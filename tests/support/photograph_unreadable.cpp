// The photographs in a build without OpenImageIO: none can be read.

#include "support/photograph.h"

namespace qm::test {

Photograph load_photograph(const std::string&, long) { return {}; }

}  // namespace qm::test
