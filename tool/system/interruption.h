#pragma once

// SIGINT, SIGTERM, SIGHUP (a closed terminal), SIGPIPE (a closed standard error)
// and every other catchable signal that would end the process (SIGQUIT, SIGUSR1,
// SIGALRM, SIGXCPU, ...) all end a render the same way, however often they come:
// the first one is noted, the render stops at the next row (the host's progress
// callback answers cancel) or between frames, nothing is put in place, no temporary
// stays, and the status is 128 plus the first signal's number. Should the tool not
// get there in time (blocked in a read, say), a watcher removes the temporaries
// and ends the process with that status. SIGXFSZ is ignored, so a file past the
// size limit is a failed write. A crash (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT,
// SIGSYS) removes the temporaries and ends the process as the crash would.

namespace qm::tool {

// Installs the handlers and the watcher; later calls change nothing.
void catch_interruptions();

// The first signal caught, or 0.
int interruption_signal();

// Raises Interrupted once a signal was caught.
void check_interruption();

}  // namespace qm::tool
