// The timing table's report: rows, references, sections, timers, and the stop watches.

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>

#include "util/stop_watch.h"
#include "util/timing_table.h"

namespace {

// A stop watch that reports the times a test gives it.
class Fake_Watch : public qm::Stop_Watch {
public:
    explicit Fake_Watch(double length = 0.0) : length(length) {}
    void start() override {}
    void stop() override {}
    double seconds_since_start() override { return now; }
    double seconds() override { return length; }
    double now = 0.0;
    double length;
};

// A table whose own clock (start times, time stamps, elapsed time) is a fake watch.
class Clocked_Table : public qm::Timing_Table {
public:
    Clocked_Table() { set_clock(clock); }
    std::shared_ptr<Fake_Watch> clock = std::make_shared<Fake_Watch>();

    void timed(const std::string& name, long workload, double start, double length, double reference = 0.0) {
        clock->now = start;
        scope_timer(name, workload, std::make_shared<Fake_Watch>(length), reference);
    }
};

std::string sp(std::size_t count) { return std::string(count, ' '); }

const std::string header = sp(62) + sp(15) + "duration (s)" + sp(4) + "workload (gb)" + sp(1) + "bandwidth (gb/s)" +
                           sp(4) + "average (s)" + sp(3) + "min (s)" + sp(3) + "max (s)" + "\n";
const std::string dashes = std::string(152, '-') + "\n";

std::string not_a_number() {
    volatile double zero = 0.0;
    std::ostringstream text;
    text << std::fixed;
    text.precision(2);
    text << zero / zero;
    return text.str();
}

TEST(Timing_Table_Test, EmptyTable) {
    Clocked_Table table;
    const std::string nan = not_a_number();
    EXPECT_EQ(table.report(), "\n\n" + header + dashes + "0.0000 (0.0000)" + sp(47) + sp(11) + "0.0000 (100.00%)" +
                                  sp(11) + "0.0000" + sp(17 - nan.size()) + nan + "\n\n");
}

// 2 GB in 2 s: workload 2.0000, bandwidth 1.00; a reference adds the share of it.
TEST(Timing_Table_Test, TimingRowWithAndWithoutReference) {
    const struct {
        double reference;
        std::string tail;
    } cases[] = {{2000000000.0, " ( 50.00% of 2.00)"}, {0.0, ""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reference);
        Clocked_Table table;
        table.timed("copy", 2000000000, 0.5, 2.0, c.reference);
        table.clock->now = 3.0;
        const std::string row = "0.5000 (0.5000)" + sp(7) + "copy" + sp(36) + sp(11) + "2.0000 (100.00%)" + sp(11) +
                                "2.0000" + sp(13) + "1.00" + c.tail + "\n";
        const std::string summary = "3.0000 (1.0000)" + sp(47) + sp(11) + "2.0000 (100.00%)" + sp(11) + "2.0000" +
                                    sp(13) + "1.00" + c.tail + "\n\n";
        EXPECT_EQ(table.report(), "\n\n" + header + row + dashes + summary);
    }
}

// The summary compares the total bandwidth with the mean reference of all timings,
// those without a reference included.
TEST(Timing_Table_Test, SummaryComparesWithTheMeanReferenceOfAllTimings) {
    Clocked_Table table;
    table.timed("a", 2000000000, 0.0, 2.0, 2000000000.0);
    table.timed("b", 2000000000, 2.0, 2.0);
    table.clock->now = 4.0;

    const std::string a = "0.0000 (0.0000)" + sp(7) + "a" + sp(39) + sp(11) + "2.0000 ( 50.00%)" + sp(11) + "2.0000" +
                          sp(13) + "1.00 ( 50.00% of 2.00)\n";
    const std::string b =
        "2.0000 (0.0000)" + sp(7) + "b" + sp(39) + sp(11) + "2.0000 ( 50.00%)" + sp(11) + "2.0000" + sp(13) + "1.00\n";
    const std::string summary = "4.0000 (0.0000)" + sp(47) + sp(11) + "4.0000 (100.00%)" + sp(11) + "4.0000" + sp(13) +
                                "1.00 (100.00% of 1.00)\n\n";
    EXPECT_EQ(table.report(), "\n\n" + header + a + b + dashes + summary);
}

// A section with three timers and a time stamp after it: the bracketed name and its
// rows are indented by 4 and framed by empty lines, every fourth entry is preceded by
// an empty line, and the count goes on across reports of the same table.
TEST(Timing_Table_Test, SectionsIndentationAndBlankLineRule) {
    Clocked_Table table;
    table.timed("load", 1000000000, 0.1, 1.0);
    {
        auto section = table.scope_section("kernel");
        table.timed("a", 500000000, 1.2, 0.5);
        table.timed("b", 1000000000, 1.8, 0.25);
        table.timed("c", 0, 2.1, 0.25);
    }
    table.clock->now = 2.5;
    table.time_stamp("done");
    table.clock->now = 3.0;

    const std::string load = "0.1000 (0.1000)" + sp(7) + "load" + sp(36) + sp(11) + "1.0000 ( 50.00%)" + sp(11) +
                             "1.0000" + sp(13) + "1.00\n";
    const std::string kernel = "\n" + sp(22) + sp(4) + "[kernel]" + sp(42) + "\n";
    const std::string a = "1.2000 (0.2000)" + sp(7) + sp(4) + "a" + sp(35) + sp(11) + "0.5000 ( 25.00%)" + sp(11) +
                          "0.5000" + sp(13) + "1.00\n";
    const std::string b = "1.8000 (0.3000)" + sp(7) + sp(4) + "b" + sp(35) + sp(11) + "0.2500 ( 12.50%)" + sp(11) +
                          "1.0000" + sp(13) + "4.00\n";
    const std::string c = "2.1000 (0.3500)" + sp(7) + sp(4) + "c" + sp(35) + sp(11) + "0.2500 ( 12.50%)" + sp(11) +
                          "0.0000" + sp(13) + "0.00\n";
    const std::string done = "2.5000 (0.5000)" + sp(7) + "done" + sp(36) + "\n";
    const std::string summary =
        dashes + "3.0000 (1.0000)" + sp(47) + sp(11) + "2.0000 (100.00%)" + sp(11) + "2.5000" + sp(13) + "1.25\n\n";

    // Entries 1 to 6: the fourth (b) gets the empty line.
    EXPECT_EQ(table.report(), "\n\n" + header + load + kernel + a + "\n" + b + c + "\n" + done + summary);
    // Entries 7 to 12: now the section (8th) and the time stamp (12th) get it.
    EXPECT_EQ(table.report(), "\n\n" + header + load + "\n" + kernel + a + b + c + "\n" + "\n" + done + summary);
}

// Rows are added when timers end, into the section that was current when they began.
TEST(Timing_Table_Test, TimersRecordWhenTheyEndIntoTheirOwnSection) {
    Clocked_Table table;
    auto outer = table.scope_timer("outer", 0, std::make_shared<Fake_Watch>(2.0), 0.0);
    auto section = table.scope_section("inner section");
    table.timed("inner", 0, 0.0, 1.0);
    section.reset();
    table.time_stamp("after section");
    outer.reset();

    const std::string report = table.report();
    const auto section_at = report.find("    [inner section]");
    const auto inner_at = report.find("    inner ");
    const auto stamp_at = report.find("       after section ");
    const auto outer_at = report.find("       outer ");
    ASSERT_NE(outer_at, std::string::npos);
    EXPECT_LT(section_at, inner_at);
    EXPECT_LT(inner_at, stamp_at);
    EXPECT_LT(stamp_at, outer_at);
    EXPECT_NE(report.find("3.0000 (100.00%)"), std::string::npos);
}

TEST(Timing_Table_Test, StopWatches) {
    qm::Stop_Watch_System watch;
    watch.stop();
    EXPECT_GE(watch.seconds(), 0.0);
    EXPECT_GE(watch.seconds_since_start(), watch.seconds());
    qm::Stop_Watch_Void idle;
    idle.start();
    idle.stop();
    EXPECT_EQ(idle.seconds(), 0.0);
    EXPECT_EQ(idle.seconds_since_start(), 0.0);
}

}  // namespace
