// The per-command profile of timings and sections.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "util/stop_watch.h"

namespace qm {

// Per-command profile: scoped timers with a workload, named sections and time
// stamps, printed as a text report. One process-wide recursive lock guards all tables.
class Timing_Table {
public:
    class Section;

    class Entry {
    public:
        explicit Entry(std::string name) : entry_name(std::move(name)) {}
        virtual ~Entry() = default;
        virtual std::string name() const { return entry_name; }

    private:
        std::string entry_name;
    };

    class Timing : public Entry {
    public:
        Timing(std::string name, long workload_bytes, double reference, double start_time)
            : Entry(std::move(name)), workload_bytes(workload_bytes), reference(reference), start_time(start_time) {}
        long workload_bytes;
        double reference;
        double duration = 0.0;
        double start_time;
    };

    class Time_Stamp : public Entry {
    public:
        Time_Stamp(std::string name, double time) : Entry(std::move(name)), time(time) {}
        double time;
    };

    class Section : public Entry {
    public:
        Section(std::string name, std::shared_ptr<Section> parent)
            : Entry(std::move(name)), parent(std::move(parent)) {}
        std::shared_ptr<Section> parent;
        std::vector<std::shared_ptr<Entry>> entries;
    };

    // Records its timing into the section that was current when it was made.
    class Scope_Timer {
    public:
        Scope_Timer(std::shared_ptr<Section> section, std::shared_ptr<Timing> timing,
                    std::shared_ptr<Stop_Watch> watch);
        ~Scope_Timer();
        Scope_Timer(const Scope_Timer&) = delete;
        Scope_Timer& operator=(const Scope_Timer&) = delete;

    private:
        std::shared_ptr<Section> section;
        std::shared_ptr<Timing> timing;
        std::shared_ptr<Stop_Watch> watch;
    };

    // Closes its section when destroyed.
    class Scope_Section {
    public:
        explicit Scope_Section(Timing_Table* table) : table(table) {}
        ~Scope_Section();
        Scope_Section(const Scope_Section&) = delete;
        Scope_Section& operator=(const Scope_Section&) = delete;

    private:
        Timing_Table* table;
    };

    Timing_Table();
    ~Timing_Table();
    Timing_Table(const Timing_Table&) = delete;
    Timing_Table& operator=(const Timing_Table&) = delete;

    std::shared_ptr<Scope_Timer> scope_timer(std::string name, long workload_bytes, std::shared_ptr<Stop_Watch> watch,
                                             double reference);
    std::shared_ptr<Scope_Section> scope_section(std::string name);
    void time_stamp(std::string name);
    std::string report();

protected:
    // Replaces the table's clock (start times, time stamps and the report's elapsed
    // time), so a test can print a report from known times.
    void set_clock(std::shared_ptr<Stop_Watch> replacement);

private:
    static void release_parents(Section& section);
    Stop_Watch& clock();

    int row_counter = 0;
    Stop_Watch_System stop_watch;
    std::shared_ptr<Section> root;
    std::shared_ptr<Section> current;
    std::shared_ptr<Stop_Watch> clock_override;
};

}  // namespace qm
