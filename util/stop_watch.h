// Stop watches for the timing table.
#pragma once

#include <cstdint>

namespace qm {

class Stop_Watch {
public:
    virtual ~Stop_Watch() = default;
    virtual void start() = 0;
    virtual void stop() = 0;
    virtual double seconds_since_start() = 0;
    virtual double seconds() = 0;
};

// Wall-clock stop watch (gettimeofday); started when made.
class Stop_Watch_System : public Stop_Watch {
public:
    Stop_Watch_System();
    void start() override;
    void stop() override;
    double seconds_since_start() override;
    double seconds() override;

private:
    struct Time {
        std::int64_t seconds = 0;
        std::int32_t microseconds = 0;
    };
    static Time now();
    static double difference(const Time& from, const Time& to);

    Time started_at;
    Time stopped_at;
};

// Measures nothing; used while the log is disabled.
class Stop_Watch_Void : public Stop_Watch {
public:
    void start() override {}
    void stop() override {}
    double seconds_since_start() override { return 0.0; }
    double seconds() override { return 0.0; }
};

}  // namespace qm
