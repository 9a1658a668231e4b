// The assertion macros: report and exception of each form, the source path.

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "support/temp_folder.h"
#include "util/assert.h"
#include "util/log_system.h"
#include "util/singleton.h"

namespace {

int macro_line = 0;

struct Assert_Case {
    const char* title;
    std::function<void()> fail;
    std::string expression;
    std::string message;
};

// Each macro reports its expression, message, source path and line, then a stack
// trace that starts at frame 3 (the caller of the assertion), and throws with the message.
TEST(Assert_Test, ReportAndExceptionOfEveryForm) {
    qm::test::Temp_Home home;
    const int value = 5;
    // Each macro must stay on the line that records __LINE__, so these lambdas keep one line.
    // clang-format off
    const std::vector<Assert_Case> cases = {
        {"ASSERT", [] { macro_line = __LINE__; ASSERT(2 + 2 == 5); }, "2 + 2 == 5", "ASSERT()"},
        {"message form", [&] { macro_line = __LINE__; ASSERT_MSG(value == 2, "value was " << value << ", not 2"); },
         "value == 2", "value was 5, not 2"},
        {"ASSERT_FAIL", [&] { macro_line = __LINE__; ASSERT_FAIL("unknown format: " << value); }, "ASSERT_FAIL",
         "unknown format: 5"},
        {"ASSERT_INCOMPLETE", [] { macro_line = __LINE__; ASSERT_INCOMPLETE; }, "ASSERT_INCOMPLETE",
         "found something that needs implementation"},
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        std::string what;
        try {
            c.fail();
        } catch (const qm::Exception_Assert& e) {
            what = e.what();
        }
        EXPECT_EQ(what, c.message);

        const auto history = qm::Singleton<qm::Log_System>::instance().history_snapshot();
        ASSERT_FALSE(history.empty());
        const std::string entry = history.back();
        const std::string first_line = "-**###  ERROR  ###**-: -**### ASSERTION FAILED ###** (" + c.expression +
                                       ") in tests/foundation/assert_test line " + std::to_string(macro_line) + ". " +
                                       c.message + "\n";
        ASSERT_EQ(entry.substr(0, first_line.size()), first_line);
        EXPECT_EQ(entry.substr(first_line.size(), 4), "3   ");
        EXPECT_EQ(entry.substr(entry.size() - 2), "\n\n");
    }
}

TEST(Assert_Test, HoldingConditionReportsNothing) {
    qm::test::Temp_Home home;
    const auto before = qm::Singleton<qm::Log_System>::instance().history_size();
    ASSERT(1 < 2);
    ASSERT_MSG(true, "never composed");
    EXPECT_EQ(qm::Singleton<qm::Log_System>::instance().history_size(), before);
}

TEST(Assert_Test, SourcePathIsRelativeWithoutExtensionAndHeadersMarked) {
    EXPECT_EQ(qm::source_path("util/thread_pool.cpp"), "util/thread_pool");
    EXPECT_EQ(qm::source_path("base/after_effects/after_effects_parameter_factory.h"),
              "./base/after_effects/after_effects_parameter_factory");
    EXPECT_EQ(qm::source_path("./util/memory.h"), "./util/memory");
}

}  // namespace
