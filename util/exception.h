// The exceptions the system throws.
#pragma once

#include <stdexcept>
#include <string>

namespace qm {

// Base of every exception the system throws.
class Exception_Runtime : public std::runtime_error {
public:
    explicit Exception_Runtime(const std::string& message) : std::runtime_error(message) {}
};

// Thrown by a failed assertion; its constructor writes the assertion report,
// stack trace included, to the log.
class Exception_Assert : public Exception_Runtime {
public:
    Exception_Assert(const std::string& message, const std::string& expression, const std::string& file, int line);
};

// An interruption by the user; the host entry point turns it into the cancel code.
class Exception_Abort : public Exception_Runtime {
public:
    Exception_Abort() : Exception_Runtime("abort computation exception") {}
};

}  // namespace qm
