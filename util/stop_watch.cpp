// The wall-clock stop watch.

#include "util/stop_watch.h"

#include <sys/time.h>

namespace qm {

// Takes wall-clock readings and returns the seconds between them; seconds() needs a stop() after
// the latest start(), while seconds_since_start() reads the clock afresh.
Stop_Watch_System::Stop_Watch_System() { start(); }

void Stop_Watch_System::start() { started_at = now(); }

void Stop_Watch_System::stop() { stopped_at = now(); }

double Stop_Watch_System::seconds_since_start() { return difference(started_at, now()); }

double Stop_Watch_System::seconds() { return difference(started_at, stopped_at); }

Stop_Watch_System::Time Stop_Watch_System::now() {
    timeval value{};
    gettimeofday(&value, nullptr);
    return Time{static_cast<std::int64_t>(value.tv_sec), static_cast<std::int32_t>(value.tv_usec)};
}

// The microsecond part may be negative: from 1 s 900000 to 3 s 100000 gives 2 - 0.8 = 1.2.
double Stop_Watch_System::difference(const Time& from, const Time& to) {
    return static_cast<double>(to.seconds - from.seconds) +
           static_cast<double>(to.microseconds - from.microseconds) / 1000000.0;
}

}  // namespace qm
