// The log: enabled by its file, its history, the crash report, concurrent writers.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/temp_folder.h"
#include "util/assert.h"
#include "util/log_system.h"
#include "util/singleton.h"

namespace {

namespace fs = std::filesystem;

std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

void write(qm::Log_System& log, const std::string& text, qm::Log_System::Level level = qm::Log_System::Info) {
    std::ostringstream entry;
    entry << text;
    log.write(entry, level);
}

std::string log_base(const qm::test::Temp_Home& home) { return (home.quenmar() / "morvane_ae").string(); }

class Log_Test : public ::testing::Test {
protected:
    Log_Test() { log.set_path(log_base(home)); }

    qm::test::Temp_Home home{true};
    qm::Log_System log;
};

TEST_F(Log_Test, StaysSilentUntilItsFileExistsThenAppendsLaterEntriesUnchanged) {
    write(log, "before the file\n");
    EXPECT_FALSE(fs::exists(home.log_file()));
    EXPECT_FALSE(log.is_enabled());

    std::ofstream(home.log_file()).close();
    write(log, "no line break");
    write(log, " runs into the next\n", qm::Log_System::Warning);

    EXPECT_EQ(read_file(home.log_file()), "no line break runs into the next\n");
    EXPECT_TRUE(log.is_enabled());
    EXPECT_EQ(log.history_snapshot(),
              (std::deque<std::string>{"before the file\n", "no line break", " runs into the next\n"}));
}

TEST_F(Log_Test, EnabledFlagCountsWithoutAFile) {
    log.set_enabled(true);
    EXPECT_TRUE(log.is_enabled());
    log.set_enabled(false);
    EXPECT_FALSE(log.is_enabled());
}

TEST_F(Log_Test, HistoryKeepsExactlyTheLast2000Entries) {
    for (int i = 1; i <= 2001; ++i) write(log, "entry " + std::to_string(i) + "\n");
    const auto history = log.history_snapshot();
    ASSERT_EQ(history.size(), 2000u);
    EXPECT_EQ(history.front(), "entry 2\n");
    EXPECT_EQ(history.back(), "entry 2001\n");
    EXPECT_FALSE(fs::exists(home.log_file()));
}

TEST_F(Log_Test, CrashFileNameIsTheLocalTimeNextToTheLog) {
    const std::string name = log.crash_file_name();
    const std::string base = log_base(home);
    ASSERT_EQ(name.rfind(base, 0), 0u) << name;
    // Year, month, day - hour, minute, second, in decimal without leading zeros.
    const std::regex stamp(R"(\(\d{4}_[1-9]\d?_[1-9]\d?-(0|[1-9]\d?)_(0|[1-9]\d?)_(0|[1-9]\d?)\)\.crash)");
    EXPECT_TRUE(std::regex_match(name.substr(base.size()), stamp)) << name;
}

TEST_F(Log_Test, CrashFileTakesTheHistoryAndEveryLaterEntry) {
    write(log, "one\n");
    write(log, "two\n");
    const std::string name = log.open_crash_file();
    write(log, "three\n");
    // A second report keeps writing into the file that is already open.
    log.open_crash_file();
    write(log, "four\n");

    EXPECT_EQ(read_file(name), "one\ntwo\nthree\nfour\n");
    EXPECT_EQ(log.history_size(), 0);
    EXPECT_FALSE(fs::exists(home.log_file()));
}

TEST(Log_Crash_Test, WithoutTheFolderNothingReachesTheDiskAndTheHistoryStays) {
    qm::test::Temp_Home home;
    qm::Log_System log;
    log.set_path(log_base(home));
    write(log, "kept\n");
    const std::string name = log.open_crash_file();
    write(log, "also kept\n");

    EXPECT_FALSE(fs::exists(name));
    EXPECT_TRUE(fs::is_empty(home.path()));
    EXPECT_EQ(log.history_snapshot(), (std::deque<std::string>{"kept\n", "also kept\n"}));
}

// The steps of the crash guard around an assertion in a render: the report holds
// what was remembered, the assertion report and the guard's error line, in order.
// The process-wide log keeps its crash report open for good, so this runs in a
// process of its own and leaves the log of the other tests as it was.
void crash_report_holds_history_assertion_and_error_line_in_order() {
    qm::test::Temp_Home home{true};
    auto& log = qm::Singleton<qm::Log_System>::instance();
    log.set_path(log_base(home));

    write(log, "render started\n");
    EXPECT_THROW(ASSERT_FAIL("pixel format " << 7), qm::Exception_Assert);
    const std::string error_line = "-**###  ERROR  ###**-: Exception escaped. Writing Error Log. Crashing now.\n";
    write(log, error_line, qm::Log_System::Error);
    const std::string name = log.open_crash_file();

    const std::string report = read_file(name);
    const auto started = report.find("render started\n");
    const auto assertion =
        report.find("-**### ASSERTION FAILED ###** (ASSERT_FAIL) in tests/foundation/log_test line ");
    const auto error = report.find(error_line);
    ASSERT_NE(started, std::string::npos);
    ASSERT_NE(assertion, std::string::npos);
    ASSERT_NE(error, std::string::npos);
    EXPECT_LT(started, assertion);
    EXPECT_LT(assertion, error);
    EXPECT_NE(report.find(". pixel format 7\n", assertion), std::string::npos);
    EXPECT_EQ(error + error_line.size(), report.size());
    EXPECT_FALSE(fs::exists(home.log_file()));
}

TEST(Log_Crash_Test, CrashReportHoldsHistoryAssertionAndErrorLineInOrder) {
    EXPECT_EXIT(
        {
            crash_report_holds_history_assertion_and_error_line_in_order();
            std::exit(::testing::Test::HasFailure() ? 1 : 0);
        },
        ::testing::ExitedWithCode(0), "");
}

// Many writers while another thread opens the crash report: every entry lands in
// the report exactly once and nothing is left behind in the history.
TEST_F(Log_Test, ConcurrentWritersAndCrashReport) {
    constexpr int writers = 8;
    constexpr int entries = 150;
    std::vector<std::thread> threads;
    std::string name;
    for (int t = 0; t < writers; ++t) {
        threads.emplace_back([this, t] {
            for (int i = 0; i < entries; ++i) {
                write(log, "t" + std::to_string(t) + " e" + std::to_string(i) + "\n");
                if (i % 50 == 0) (void)log.is_enabled();
            }
        });
    }
    threads.emplace_back([this, &name] {
        log.set_path(log_base(home));
        name = log.open_crash_file();
    });
    for (auto& thread : threads) thread.join();

    std::istringstream report(read_file(name));
    std::set<std::string> seen;
    for (std::string line; std::getline(report, line);) EXPECT_TRUE(seen.insert(line).second) << line;
    EXPECT_EQ(seen.size(), static_cast<std::size_t>(writers * entries));
    EXPECT_EQ(log.history_size(), 0);
}

}  // namespace
