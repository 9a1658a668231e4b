#pragma once

// Codec chatter kept off standard error. Some codecs under OpenImageIO print their
// complaints straight to descriptor 2; while any file is decoded or encoded, that
// descriptor goes to a scratch file instead, so the tool's own one-line message
// stays the only one, and what they said joins that message. Files are decoded on
// several threads at once, so the redirection is shared by every capture in
// progress, and the tool's own lines go to `tool_stderr`, the standard error it
// was started with.

#include <cstdio>
#include <string>

namespace qm::tool {

// The standard error the tool was started with, for its own messages and progress.
std::FILE* tool_stderr();

class Stderr_Capture {
public:
    Stderr_Capture();
    ~Stderr_Capture() { release(); }
    Stderr_Capture(const Stderr_Capture&) = delete;
    Stderr_Capture& operator=(const Stderr_Capture&) = delete;

    // Ends this capture and answers, on one line, what was written to standard
    // error since it began (by any thread).
    std::string release();

private:
    long start = -1;  // offset in the scratch file; -1 once released
};

}  // namespace qm::tool
