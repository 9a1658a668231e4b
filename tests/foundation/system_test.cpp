// System functions: home and installation folders, stack trace, CPU count.

#include <gtest/gtest.h>

#include <pwd.h>
#include <sched.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "base/system.h"
#include "support/temp_folder.h"
#include "util/thread_pool.h"

namespace {

// Restores an environment variable when it goes out of scope.
class Saved_Variable {
public:
    explicit Saved_Variable(const char* name) : name(name) {
        if (const char* value = std::getenv(name)) previous = value;
    }
    ~Saved_Variable() {
        if (previous) setenv(name, previous->c_str(), 1);
        else unsetenv(name);
    }

private:
    const char* name;
    std::optional<std::string> previous;
};

TEST(System_Test, HomeFolderFromHomeThenHomepathThenPasswordDatabase) {
    qm::test::Temp_Home home;
    Saved_Variable home_path("HOMEPATH");

    setenv("HOMEPATH", "C:\\Users\\ignored", 1);
    EXPECT_EQ(qm::home_folder(), home.path() + "/");

    unsetenv("HOME");
    setenv("HOMEPATH", "C:\\Users\\quenmar", 1);
    EXPECT_EQ(qm::home_folder(), "C:\\Users\\quenmar/");

    unsetenv("HOMEPATH");
    const passwd* entry = getpwuid(getuid());
    EXPECT_EQ(qm::home_folder(), std::string(entry && entry->pw_dir ? entry->pw_dir : "") + "/");
}

TEST(System_Test, InstallFolderIsTheFolderOfTheLoadedFile) {
    const std::string folder = qm::install_folder();
    ASSERT_FALSE(folder.empty());
    EXPECT_EQ(folder.back(), '/');
    // Linked statically, the "plug-in file" is this test program.
    EXPECT_TRUE(std::filesystem::exists(folder + "foundation_log_test")) << folder;
}

TEST(System_Test, OsNameIsTheRunningSystemsWithItsVersion) {
#ifdef __APPLE__
    EXPECT_TRUE(std::regex_match(qm::os_name(), std::regex(R"(macOS [0-9]+(\.[0-9]+)+)"))) << qm::os_name();
#else
    utsname names{};
    ASSERT_EQ(uname(&names), 0);
    EXPECT_EQ(qm::os_name(), std::string("Linux ") + names.release);
#endif
}

// Each level must stay a frame of its own; clang knows no noclone and clones nothing.
#if defined(__clang__)
#define QM_DISTINCT_FRAME [[gnu::noinline]]
#else
#define QM_DISTINCT_FRAME [[gnu::noinline, gnu::noclone]]
#endif

QM_DISTINCT_FRAME int trace_at_depth(int depth, std::string& trace) {
    if (depth == 0) {
        trace = qm::stack_trace(0);
        return 0;
    }
    volatile int local = depth;  // read after the call, so every level keeps its frame
    return trace_at_depth(depth - 1, trace) + local;
}

TEST(System_Test, StackTraceNumbersFramesFromTheSkipAndMarksAFullCapture) {
    const std::string shallow = qm::stack_trace(2);
    EXPECT_EQ(shallow.substr(0, 4), "2   ");
    EXPECT_EQ(shallow.find("[truncated]"), std::string::npos);
    // "%-3d %*p ..." with width 18: the number left in 3, the address right in 18, then
    // either "<symbol> + <offset>" or the raw symbol line.
    std::istringstream shallow_lines(shallow);
    const std::regex address(R"( *0x[0-9a-f]+)");
    const std::regex resolved(R"(.+ \+ [0-9]+)");
    int with_offset = 0;
    for (std::string line; std::getline(shallow_lines, line);) {
        ASSERT_GT(line.size(), 23u) << line;
        EXPECT_TRUE(std::regex_match(line.substr(0, 3), std::regex(R"([0-9]+ *)"))) << line;
        EXPECT_EQ(line[3], ' ') << line;
        EXPECT_TRUE(std::regex_match(line.substr(4, 18), address)) << line;
        EXPECT_EQ(line[22], ' ') << line;
        if (std::regex_match(line.substr(23), resolved)) ++with_offset;
    }
    EXPECT_GT(with_offset, 0) << shallow;  // at least the C library's start resolves by name

    std::string deep;
    trace_at_depth(200, deep);
    std::istringstream lines(deep);
    int count = 0;
    std::string line, last;
    while (std::getline(lines, line)) {
        EXPECT_LE(line.size(), 4097u);
        if (count < 128) {
            EXPECT_EQ(line.rfind(std::to_string(count), 0), 0u) << line;
        }
        last = line;
        ++count;
    }
    EXPECT_EQ(count, 129);
    EXPECT_EQ(last, "[truncated]");
}

#ifdef __linux__
// The count follows the affinity that taskset or a container gives: a thread
// limited to one or two CPUs counts that many, whatever the machine has.
TEST(System_Test, CpuCountHonoursTheAffinity) {
    cpu_set_t allowed;
    ASSERT_EQ(sched_getaffinity(0, sizeof allowed, &allowed), 0);
    const long available = qm::available_cpu_count();
    EXPECT_LE(available, CPU_COUNT(&allowed));
    // A CPU quota below two would cap the count as well.
    const std::size_t most = available >= 2 ? 2 : 1;
    std::vector<int> cpus;
    for (int cpu = 0; cpu < CPU_SETSIZE && cpus.size() < most; ++cpu)
        if (CPU_ISSET(cpu, &allowed)) cpus.push_back(cpu);
    for (std::size_t wanted = 1; wanted <= cpus.size(); ++wanted) {
        long counted = 0, given = 0;
        std::thread([&] {
            cpu_set_t set;
            CPU_ZERO(&set);
            for (std::size_t i = 0; i < wanted; ++i) CPU_SET(cpus[i], &set);
            if (sched_setaffinity(0, sizeof set, &set) != 0) return;
            counted = qm::available_cpu_count();
            given = qm::get_cpu_count(-1);
        }).join();
        EXPECT_EQ(counted, static_cast<long>(wanted));
        EXPECT_EQ(given, static_cast<long>(wanted));
    }
}
#endif

TEST(System_Test, CpuCountTakesRequestsWithinTheLogicalCpus) {
    const long cpus = qm::available_cpu_count();
    const struct {
        long requested;
        long expected;
    } cases[] = {{-1, cpus}, {0, cpus}, {1, 1}, {cpus, cpus}, {cpus + 1, cpus}};
    for (const auto& c : cases) EXPECT_EQ(qm::get_cpu_count(c.requested), c.expected) << c.requested;
}

}  // namespace
