// The assertion macros and their report.
#pragma once

#include <sstream>
#include <string>

#include "util/exception.h"

namespace qm {

// Writes the assertion report and throws Exception_Assert; never returns.
[[noreturn]] void report_assert_failure(const std::string& expression, const std::string& message,
                                        const std::string& file, int line);

// The source path as assertion reports print it: relative to the source root (the
// build maps the root away from __FILE__), without extension, headers with "./".
std::string source_path(const char* file);

}  // namespace qm

#define QM_SOURCE_FILE ::qm::source_path(__FILE__)

#define ASSERT(condition)                                                                                \
    do {                                                                                                 \
        if (!(condition)) ::qm::report_assert_failure(#condition, "ASSERT()", QM_SOURCE_FILE, __LINE__); \
    } while (0)

#define ASSERT_MSG(condition, text)                                                                     \
    do {                                                                                                \
        if (!(condition)) {                                                                             \
            std::ostringstream qm_assert_message;                                                       \
            qm_assert_message << text;                                                                  \
            ::qm::report_assert_failure(#condition, qm_assert_message.str(), QM_SOURCE_FILE, __LINE__); \
        }                                                                                               \
    } while (0)

#define ASSERT_FAIL(text)                                                                              \
    do {                                                                                               \
        std::ostringstream qm_assert_message;                                                          \
        qm_assert_message << text;                                                                     \
        ::qm::report_assert_failure("ASSERT_FAIL", qm_assert_message.str(), QM_SOURCE_FILE, __LINE__); \
    } while (0)

// Marks a branch that has no implementation.
#define ASSERT_INCOMPLETE                                                                                         \
    ::qm::report_assert_failure("ASSERT_INCOMPLETE", "found something that needs implementation", QM_SOURCE_FILE, \
                                __LINE__)
