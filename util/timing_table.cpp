// The timing table: sections, timers, time stamps and the text report.

#include "util/timing_table.h"

#include <iomanip>
#include <mutex>
#include <sstream>

namespace qm {

namespace {

// One lock for every table of the process, made when the library is loaded.
std::recursive_mutex profiling_lock;

using Guard = std::lock_guard<std::recursive_mutex>;

// Decimal gigabytes: the division turns bytes into gb and bytes per second into gb/s alike.
constexpr double bytes_per_gb = 1e9;

// Sums over a whole tree. `reference` adds up the references of the timings, so it has to be
// divided by `timings` before it can stand beside a bandwidth.
struct Totals {
    long workload_bytes = 0;
    double duration = 0.0;
    double reference = 0.0;
    long timings = 0;
};

// Walks the tree depth first and adds to the caller's `totals`, which must start at zero. Time
// stamps match neither cast and add nothing. Timers that overlap are each counted in full, so the
// summed duration can exceed the elapsed time.
void add_totals(const Timing_Table::Section& section, Totals& totals) {
    for (const auto& entry : section.entries) {
        if (auto timing = std::dynamic_pointer_cast<Timing_Table::Timing>(entry)) {
            totals.workload_bytes += timing->workload_bytes;
            totals.duration += timing->duration;
            totals.reference += timing->reference;
            ++totals.timings;
        } else if (auto inner = std::dynamic_pointer_cast<Timing_Table::Section>(entry)) {
            add_totals(*inner, totals);
        }
    }
}

std::string blanks(std::size_t count) { return std::string(count, ' '); }

// The width is a minimum: longer text is not cut but pushes the rest of its row to the right.
void write_left(std::ostream& out, const std::string& text, int width) { out << std::left << std::setw(width) << text; }

// `decimals` counts digits after the point only because report() sets std::fixed on the stream.
// The precision stays in force for later numbers, while the width applies to this one value.
void write_left(std::ostream& out, double value, int width, int decimals) {
    out << std::left << std::setw(width) << std::setprecision(decimals) << value;
}

void write_right(std::ostream& out, const std::string& text, int width) {
    out << std::right << std::setw(width) << text;
}

void write_right(std::ostream& out, double value, int width, int decimals) {
    out << std::right << std::setw(width) << std::setprecision(decimals) << value;
}

// " (<share>% of <reference>)" comparing a bandwidth with a reference, both in bytes/s.
void write_reference_share(std::ostream& out, double bandwidth, double reference) {
    // A bandwidth of 4e9 against a reference of 8e9 prints " ( 50.00% of 8.00)". The reference is
    // a divisor, so callers check that it is above zero first.
    out << " (";
    write_right(out, bandwidth * 100.0 / reference, 6, 2);
    out << "% of " << std::setprecision(2) << reference / bytes_per_gb << ")";
}

// Writes the rows of a report; `running_duration` sums the timings printed so far.
class Timing_Table_Report {
public:
    // The counter is held by reference because it belongs to the table, which lets the spacing
    // carry on from one report to the next.
    Timing_Table_Report(int& row_counter, double total_duration)
        : row_counter(row_counter), total_duration(total_duration) {}

    // Recurses through write_section, so rows come out in the order in which entries were added. A
    // section's heading takes a count in `row_counter` just as a timing or a time stamp does.
    void write_entries(const Timing_Table::Section& section, std::size_t indent) {
        for (const auto& entry : section.entries) {
            // Every fourth row is set off by an empty line, counted across reports.
            if (row_counter++ % 4 == 3) out << "\n";
            if (auto timing = std::dynamic_pointer_cast<Timing_Table::Timing>(entry)) {
                write_timing(*timing, indent);
            } else if (auto stamp = std::dynamic_pointer_cast<Timing_Table::Time_Stamp>(entry)) {
                write_time_stamp(*stamp, indent);
            } else if (auto inner = std::dynamic_pointer_cast<Timing_Table::Section>(entry)) {
                write_section(*inner, indent);
            }
        }
    }

    std::ostringstream out;

private:
    // The time, followed by the part of it that the timings printed so far do not cover.
    void write_time(double time) {
        // After timings of 2 s and 3 s, a time of 6.5 prints as "6.5000 (1.5000)", the second
        // number taking its four decimals from the first.
        write_left(out, time, 7, 4);
        out << "(" << time - running_duration << ")";
    }

    void write_timing(const Timing_Table::Timing& timing, std::size_t indent) {
        write_time(timing.start_time);
        // Added only after the time is written, so a row's bracketed value leaves out its own
        // duration but later rows include it.
        running_duration += timing.duration;
        out << blanks(7);
        write_left(out, blanks(indent) + timing.name(), 40);
        write_right(out, timing.duration, 17, 4);
        out << " (";
        write_right(out, timing.duration * 100.0 / total_duration, 6, 2);
        out << "%)";
        const double bandwidth = static_cast<double>(timing.workload_bytes) / timing.duration;
        write_right(out, static_cast<double>(timing.workload_bytes) / bytes_per_gb, 17, 4);
        write_right(out, bandwidth / bytes_per_gb, 17, 2);
        // A reference of zero or less means there is nothing to compare with, and the share is
        // left out.
        if (timing.reference > 0.0) write_reference_share(out, bandwidth, timing.reference);
        out << "\n";
    }

    void write_time_stamp(const Timing_Table::Time_Stamp& stamp, std::size_t indent) {
        write_time(stamp.time);
        out << blanks(7);
        write_left(out, blanks(indent) + stamp.name(), 40);
        out << "\n";
    }

    void write_section(const Timing_Table::Section& section, std::size_t indent) {
        // The 22 blanks span the time columns of an ordinary row (7, then 8 for a bracketed value
        // like "(1.5000)", then 7), so the heading starts at the same column as the names of its
        // entries.
        out << "\n" << blanks(22) << blanks(indent + 4);
        write_left(out, "[" + section.name() + "]", 50);
        out << "\n";
        write_entries(section, indent + 4);
        out << "\n";
    }

    int& row_counter;
    double total_duration;
    double running_duration = 0.0;
};

}  // namespace

Timing_Table::Scope_Timer::Scope_Timer(std::shared_ptr<Section> section, std::shared_ptr<Timing> timing,
                                       std::shared_ptr<Stop_Watch> watch)
    : section(std::move(section)), timing(std::move(timing)), watch(std::move(watch)) {}

// The timing joins the tree only here, so a report made while the timer is running does not show
// it, and timings are listed in the order they end, not start. The watch is stopped before it is
// read.
Timing_Table::Scope_Timer::~Scope_Timer() {
    Guard guard(profiling_lock);
    try {
        watch->stop();
        timing->duration = watch->seconds();
        section->entries.push_back(timing);
    } catch (...) {
        // A timing that cannot be recorded is dropped; a destructor never throws.
    }
}

// Moves up one level from whatever section is current, not from a remembered one, so nested scopes
// must be destroyed in reverse order of opening, and while the table still exists.
Timing_Table::Scope_Section::~Scope_Section() {
    Guard guard(profiling_lock);
    table->current = table->current->parent;
}

Timing_Table::Timing_Table() {
    Guard guard(profiling_lock);
    // The root has no parent, and its name is not printed because report() starts with its
    // entries.
    root = std::make_shared<Section>("root", nullptr);
    current = root;
}

// Sections point up to their parent and own their entries; releasing the parents
// breaks those cycles so the tree is freed with the table (or with the last timer
// that still holds one of its sections).
Timing_Table::~Timing_Table() {
    Guard guard(profiling_lock);
    release_parents(*root);
    current.reset();
}

// Only the upward links are cut; the entries stay, so a section still held by a timer can take its
// timing.
void Timing_Table::release_parents(Section& section) {
    section.parent.reset();
    for (const auto& entry : section.entries) {
        if (auto inner = std::dynamic_pointer_cast<Section>(entry)) release_parents(*inner);
    }
}

// Callers hold the lock, since set_clock may replace the pointer. A null override selects the
// built-in watch.
Stop_Watch& Timing_Table::clock() { return clock_override ? *clock_override : stop_watch; }

void Timing_Table::set_clock(std::shared_ptr<Stop_Watch> replacement) {
    Guard guard(profiling_lock);
    clock_override = std::move(replacement);
}

std::shared_ptr<Timing_Table::Scope_Timer> Timing_Table::scope_timer(std::string name, long workload_bytes,
                                                                     std::shared_ptr<Stop_Watch> watch,
                                                                     double reference) {
    Guard guard(profiling_lock);
    // The start time comes from the table's clock, the duration later from `watch`, which is not
    // started here.
    auto timing = std::make_shared<Timing>(std::move(name), workload_bytes, reference, clock().seconds_since_start());
    return std::make_shared<Scope_Timer>(current, std::move(timing), std::move(watch));
}

std::shared_ptr<Timing_Table::Scope_Section> Timing_Table::scope_section(std::string name) {
    Guard guard(profiling_lock);
    auto section = std::make_shared<Section>(std::move(name), current);
    // The new section must be added before `current` moves; the other way round it would become an
    // entry of itself.
    current->entries.push_back(section);
    current = section;
    return std::make_shared<Scope_Section>(this);
}

void Timing_Table::time_stamp(std::string name) {
    Guard guard(profiling_lock);
    current->entries.push_back(std::make_shared<Time_Stamp>(std::move(name), clock().seconds_since_start()));
}

std::string Timing_Table::report() {
    Guard guard(profiling_lock);
    Totals totals;
    // The totals come first because each timing row prints its share of the total duration.
    add_totals(*root, totals);

    Timing_Table_Report report(row_counter, totals.duration);
    std::ostringstream& out = report.out;
    out << std::fixed;

    // 62 is the 22 columns of the time plus 40 for the name; the 27 after it covers a 17-wide
    // duration and the 10 characters of its percentage.
    out << "\n\n" << blanks(62);
    write_right(out, "duration (s)", 27);
    write_right(out, "workload (gb)", 17);
    write_right(out, "bandwidth (gb/s)", 17);
    write_right(out, "average (s)", 15);
    write_right(out, "min (s)", 10);
    write_right(out, "max (s)", 10);
    out << "\n";

    report.write_entries(*root, 0);

    const double elapsed = clock().seconds_since_start();
    // Total bytes over summed durations, so longer timings weigh more: 2 gb in 1 s and 2 gb in 3 s
    // give 1 gb/s, not the mean of the two rates.
    const double bandwidth = static_cast<double>(totals.workload_bytes) / totals.duration;
    out << std::string(152, '-') << "\n";
    write_left(out, elapsed, 7, 4);
    out << "(" << elapsed - totals.duration << ")" << blanks(47);
    write_right(out, totals.duration, 17, 4);
    out << " (100.00%)";
    write_right(out, static_cast<double>(totals.workload_bytes) / bytes_per_gb, 17, 4);
    write_right(out, bandwidth / bytes_per_gb, 17, 2);
    if (totals.reference > 0.0) {
        write_reference_share(out, bandwidth, totals.reference / static_cast<double>(totals.timings));
    }
    out << "\n\n";
    return out.str();
}

}  // namespace qm
