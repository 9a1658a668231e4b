// The assertion exception, which writes the report, and the source path it prints.

#include "util/exception.h"

#include "base/system.h"
#include "util/assert.h"
#include "util/log_system.h"

namespace qm {

// The report leaves out the frames of stack_trace, this constructor and
// report_assert_failure, so neither may be inlined into its caller.
[[gnu::noinline]] Exception_Assert::Exception_Assert(const std::string& message, const std::string& expression,
                                                     const std::string& file, int line)
    : Exception_Runtime(message) {
    const std::string trace = stack_trace(3);
    write_log_entry(Log_System::Error, log_error_banner, "-**### ASSERTION FAILED ###** (", expression, ") in ", file,
                    " line ", line, ". ", message, "\n", trace, "\n");
}

[[gnu::noinline]] void report_assert_failure(const std::string& expression, const std::string& message,
                                             const std::string& file, int line) {
    throw Exception_Assert(message, expression, file, line);
}

std::string source_path(const char* file) {
    std::string path = file ? file : "";
    const auto slash = path.find_last_of('/');
    const auto dot = path.find_last_of('.');
    std::string extension;
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) {
        extension = path.substr(dot);
        path.erase(dot);
    }
    const bool header = extension == ".h" || extension == ".hpp";
    if (header && path.rfind("./", 0) != 0) path = "./" + path;
    return path;
}

}  // namespace qm
