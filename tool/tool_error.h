#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace qm::tool {

// Exit statuses of the tool.
enum Exit_Status : int {
    exit_ok = 0,
    exit_render_failed = 1,  // the plug-in answered with an error code, or a strict report
    exit_bad_input = 2,      // a file, control or value the tool cannot use
};

// A problem with what the user gave: one line naming the file, control or value
// and what is allowed. Nothing is written when it is raised.
class Bad_Input : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The plug-in (or the strict host) rejected a render.
class Render_Failed : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A name or value as messages show it: in double quotes.
inline std::string in_quotes(std::string_view text) { return "\"" + std::string(text) + "\""; }

}  // namespace qm::tool
