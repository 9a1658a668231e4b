#pragma once

// Traps: the entries of the host's callback tables and suites that the plug-in
// must never call. Each is a function of the entry's own type that reports the
// entry by name to the host of the calling thread and answers an error (a null
// pointer, zero), so that a faulty call is a conformance report, never a crash.

#include <type_traits>

#include "AE_Effect.h"

namespace qm::standalone {

// Reports that the entry `name` was called; defined with the callbacks.
void report_trap(const char* name);

template <class Result>
Result trap_answer() {
    if constexpr (std::is_void_v<Result>) {
        return;
    } else if constexpr (std::is_integral_v<Result> && sizeof(Result) == sizeof(PF_Err)) {
        return static_cast<Result>(PF_Err_INVALID_CALLBACK);
    } else {
        return Result{};
    }
}

template <class Entry>
struct Trap;

template <class Result, class... Arguments>
struct Trap<Result (*)(Arguments...)> {
    template <const char* name>
    static Result call(Arguments...) {
        report_trap(name);
        return trap_answer<Result>();
    }
};

template <class Result, class... Arguments>
struct Trap<Result (*)(Arguments..., ...)> {
    template <const char* name>
    static Result call(Arguments..., ...) {
        report_trap(name);
        return trap_answer<Result>();
    }
};

}  // namespace qm::standalone

// Points `table.entry` at a trap that reports itself as `place` followed by the
// entry's name.
#define MORVANE_TRAP(table, entry, place)                                                          \
    do {                                                                                           \
        static constexpr char morvane_trap_name[] = place #entry;                                  \
        (table).entry = &::qm::standalone::Trap<decltype((table).entry)>::call<morvane_trap_name>; \
    } while (0)
