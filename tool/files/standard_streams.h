// "-" as a render's input or output: a still read from standard input or written
// to standard output, passing through a file of a private folder, as image
// readers and writers need a file they can seek in.
#pragma once

#include "tool/cli/options.h"

#include <string>

namespace qm::tool {

class Standard_Streams {
public:
    // Checks the use of "-" and --format in `given` and reads standard input when
    // the input is "-". Raises Bad_Input for "-" with a sequence or a clip, "-"
    // without --format, a --format that is no still image format, and --format
    // without "-".
    explicit Standard_Streams(const Render_Options& given);
    ~Standard_Streams();
    Standard_Streams(const Standard_Streams&) = delete;
    Standard_Streams& operator=(const Standard_Streams&) = delete;

    // The options with the files in place of "-".
    const Render_Options& options() const { return substituted; }
    // The output as messages name it.
    std::string output_name() const;
    // Copies the rendered output to standard output, when it is "-". Raises
    // Write_Failed.
    void send_output() const;

private:
    Render_Options substituted;
    std::string folder;  // empty: no "-"
    bool to_output = false;
};

}  // namespace qm::tool
