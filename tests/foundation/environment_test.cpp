// The environment block written to the log.

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "base/environment_information.h"
#include "base/system.h"
#include "support/temp_folder.h"
#include "util/log_system.h"
#include "util/singleton.h"
#include "util/thread_pool.h"

namespace {

// Writes the block into the process-wide log and compares the newest seven history entries with
// the expected text, one entry per line of the block. Host, plugin name and version come from the
// arguments, while folder, CPU count and system name are queried at run time instead of being
// fixed here.
TEST(Environment_Test, SevenInfoEntriesDescribeHostPluginAndMachine) {
    qm::test::Temp_Home home;
    const qm::Plugin_Description description("Morvane", "Quenmar", 1, 2, 1, "\n\nA halftone of circles.");
    EXPECT_TRUE(description.name_suffix.empty());

    qm::write_environment_information("After Effects 24.1", description);

    const auto history = qm::Singleton<qm::Log_System>::instance().history_snapshot();
    // Must stop the test here: with fewer than seven entries, end() - 7 below would reach before
    // the beginning.
    ASSERT_GE(history.size(), 7u);
    const std::vector<std::string> written(history.end() - 7, history.end());
    const std::vector<std::string> expected = {
        "*** Environment Information ***\n",
        "    Plugin Host: After Effects 24.1\n",
        "    Plugin: Morvane 1.2.1\n",
        "    Installation folder: " + qm::install_folder() + "\n",
        "    Cpu Count: " + std::to_string(qm::get_cpu_count(-1)) + "\n",
        "    Operating System: " + qm::os_name() + "\n",
        "----------------------------------\n",
    };
    EXPECT_EQ(written, expected);
}

}  // namespace
