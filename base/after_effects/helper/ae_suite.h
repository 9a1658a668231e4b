// Host errors as exceptions, readable names of host codes, and a suite held for a scope.
#pragma once

#include <cstdint>
#include <string>

#include "AE_Effect.h"
#include "SPBasic.h"
#include "util/exception.h"

namespace qm {

// Host errors. Each constructor writes one warning with the readable name of the
// code before the exception travels anywhere, so the log shows every host error
// even when a caller absorbs the exception later.

// The message of an Exception_After_Effects raised for a host callback that failed.
inline constexpr const char* pf_api_error_message = "After Effects api Error (PF_Err)";

// A host callback or suite entry returned a PF_Err; the entry point hands the code
// back to the host.
class Exception_After_Effects : public Exception_Runtime {
public:
    Exception_After_Effects(const std::string& message, std::int32_t code, const std::string& file, int line);
    std::int32_t code;
};

// A Premiere Pro suite returned a prSuiteError.
class Exception_Premiere : public Exception_Runtime {
public:
    Exception_Premiere(const std::string& message, std::int32_t code, const std::string& file, int line);
    std::int32_t code;
};

// The basic suite could not hand out a suite; code is its SPErr.
class Exception_Ae_Suite : public Exception_Runtime {
public:
    Exception_Ae_Suite(const std::string& message, std::int32_t code, const std::string& file, int line);
    std::int32_t code;
};

// Readable names of host codes; codes without a name give "unknown error"
// ("unknown command" for commands).
std::string pf_error_name(std::int32_t code);
std::string pf_command_name(PF_Cmd command);
std::string sp_error_name(std::int32_t code);
std::string suite_error_name(std::int32_t code);

namespace ae {

// Acquires suite `name` in `version` through `basic_suite` and returns its table;
// throws Exception_Ae_Suite when the host gives no table (then nothing is held).
const void* acquire_suite(SPBasicSuite* basic_suite, const std::string& name, std::int32_t version);

}  // namespace ae

// One host suite held for the span of one operation: acquired by the constructor,
// released by the destructor, used through ->. Never kept across host commands.
template <class T>
class Suite {
public:
    Suite(SPBasicSuite* basic_suite, std::string name, std::int32_t version)
        : basic_suite(basic_suite), name(std::move(name)), version(version),
          suite(static_cast<const T*>(ae::acquire_suite(basic_suite, this->name, version))) {}

    // The release's result is of no use here, and nothing may leave a destructor.
    ~Suite() { basic_suite->ReleaseSuite(name.c_str(), version); }

    Suite(const Suite&) = delete;
    Suite& operator=(const Suite&) = delete;

    const T* operator->() const { return suite; }
    const T* get() const { return suite; }

private:
    SPBasicSuite* basic_suite;
    std::string name;
    std::int32_t version;
    const T* suite;
};

}  // namespace qm
