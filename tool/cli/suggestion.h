// "did you mean ...": the known name nearest to a misspelt one.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace qm::tool {

// The name of `names` that `given` most likely misspells, ignoring case, spaces
// and '-' or '_': the one the fewest letters away (inserted, removed, replaced or
// two swapped), if that is few enough for a slip, else the one name it is the
// start of; none when two are as likely.
std::optional<std::string> nearest_name(const std::string& given, const std::vector<std::string>& names);

// "; did you mean \"NAME\"?" for the nearest name, or empty.
std::string did_you_mean(const std::string& given, const std::vector<std::string>& names);

}  // namespace qm::tool
