// The tool's exit statuses and the errors that lead to them.
#pragma once

#include <cstddef>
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
// `kept` says what of the render stays.
class Interrupted : public std::runtime_error {
public:
    explicit Interrupted(int signal_number, const std::string& kept = "nothing was written")
        : std::runtime_error("interrupted; " + kept), signal_number(signal_number) {}
    int status() const { return 128 + signal_number; }

private:
    int signal_number;
};

// A text as messages show it: whole up to `limit` bytes, else its start and its end
// around "...", so one line stays readable whatever the user or a file gave.
inline std::string excerpt(std::string_view text, std::size_t limit = 256) {
    if (text.size() <= limit) return std::string(text);
    const std::size_t tail = limit / 4;
    return std::string(text.substr(0, limit - tail - 3)) + "..." + std::string(text.substr(text.size() - tail));
}

// A name or value as messages show it: in double quotes, cut to a readable length.
inline std::string in_quotes(std::string_view text) { return "\"" + excerpt(text) + "\""; }

}  // namespace qm::tool
