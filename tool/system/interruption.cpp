// Signals: interruptions end a render cleanly, crashes remove the temporaries.

#include "tool/system/interruption.h"

#include "tool/cli/tool_error.h"
#include "tool/files/staged_file.h"
#include "tool/system/platform.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <thread>
#include <vector>

namespace qm::tool {

namespace {

// Long enough for a render to answer the progress callback and unwind, short
// enough that a blocked tool still ends promptly.
constexpr int grace_milliseconds = 300;

std::atomic<int> first_signal{0};
int wake_pipe[2] = {-1, -1};

extern "C" void on_signal(int number) {
    const int saved_errno = errno;
    int none = 0;
    if (first_signal.compare_exchange_strong(none, number)) {
        const char byte = 1;
        if (write(wake_pipe[1], &byte, 1) < 0) {
        }
    }
    errno = saved_errno;
}

// A crash (SIGSEGV in the plug-in, say) still takes its temporaries with it, then
// ends the process as the crash would have.
extern "C" void on_crash(int number) {
    remove_temporaries_after_crash();
    signal(number, SIG_DFL);
    raise(number);
}

// Every catchable signal whose default is to end the process, crashes aside.
std::vector<int> ending_signals() {
    std::vector<int> numbers = {SIGINT,  SIGTERM, SIGHUP,    SIGPIPE, SIGQUIT, SIGUSR1,
                                SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU};
#ifdef SIGRTMIN
    for (int number = SIGRTMIN; number <= SIGRTMAX; ++number) numbers.push_back(number);
#endif
    return numbers;
}

void watch() {
    char byte;
    while (read(wake_pipe[0], &byte, 1) < 0 && errno == EINTR) {
    }
    pollfd never{-1, 0, 0};
    poll(&never, 0, grace_milliseconds);
    if (remove_temporaries_for_exit()) _exit(128 + first_signal.load());
}

}  // namespace

void catch_interruptions() {
    static const bool installed = [] {
        if (!open_pipe_closed_on_exec(wake_pipe)) return false;
        std::thread(watch).detach();
        struct sigaction action {};
        action.sa_handler = on_signal;
        action.sa_flags = SA_RESTART;
        sigemptyset(&action.sa_mask);
        for (int number : ending_signals()) sigaction(number, &action, nullptr);
        // A file larger than the process may make is then a write that fails with
        // "File too large", reported as any other.
        signal(SIGXFSZ, SIG_IGN);
        // Its own stack, so a stack overflow can still be handled.
        static char crash_stack[64 * 1024];
        stack_t stack{};
        stack.ss_sp = crash_stack;
        stack.ss_size = sizeof crash_stack;
        sigaltstack(&stack, nullptr);
        struct sigaction crash {};
        crash.sa_handler = on_crash;
        crash.sa_flags = SA_ONSTACK | SA_NODEFER | SA_RESETHAND;
        sigemptyset(&crash.sa_mask);
        for (int number : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGSYS}) sigaction(number, &crash, nullptr);
        return true;
    }();
    (void)installed;
}

int interruption_signal() { return first_signal.load(); }

void check_interruption() {
    if (const int number = first_signal.load()) throw Interrupted(number);
}

}  // namespace qm::tool
