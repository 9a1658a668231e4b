#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace qm::tool {

// Exit statuses of the tool.
enum Exit_Status : int {
    exit_ok = 0,
    exit_render_failed = 1,  // the plug-in answered with an error code, or a strict report
    exit_write_failed = 1,   // an output could not be written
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

// An output could not be written (full disk, I/O error, a codec's failure): the
// message names the file and gives the system's or the codec's reason.
class Write_Failed : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The render was interrupted by a signal; the status is 128 plus its number.
class Interrupted : public std::runtime_error {
public:
    explicit Interrupted(int signal_number)
        : std::runtime_error("interrupted; nothing was written"), signal_number(signal_number) {}
    int status() const { return 128 + signal_number; }

private:
    int signal_number;
};

// A name or value as messages show it: in double quotes.
inline std::string in_quotes(std::string_view text) { return "\"" + std::string(text) + "\""; }

}  // namespace qm::tool
