// Exceptions that escape the adapter's dispatch: they leave an error line and a
// crash report and travel on to the entry point.
//
// A process opens one crash report and from then on the log's history goes into
// it, so these tests are linked last: a run of the whole binary in one process
// reaches them after every test that watches the log. Under CTest every test runs
// in a process of its own.

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

#include "tests/ae_host/adapter_test.h"
#include "util/exception.h"

namespace qm::test {
namespace {

using ::testing::HasSubstr;
using ::testing::IsEmpty;

// The text of the crash report in the home folder, when this process wrote it there.
std::optional<std::string> crash_report(const Temp_Home& home) {
    for (const auto& file : std::filesystem::directory_iterator(home.quenmar())) {
        if (file.path().extension() != ".crash") continue;
        std::ifstream crash(file.path());
        std::stringstream content;
        content << crash.rdbuf();
        return content.str();
    }
    return std::nullopt;
}

class Crash_Guard : public Adapter_Test {
protected:
    Crash_Guard() {
        host.set_input(layer_of(standalone::Image(4, 3)));
        adapter = make_adapter(
            [](Parameter_Factory& factory) { factory.make_layer(Layer_Parameter_Description("mask layer", "", 1)); });
        setup_params(*adapter);
    }
    std::unique_ptr<After_Effects_Host> adapter;
};

TEST_F(Crash_Guard, AnAssertionLeavesTheErrorLineAndACrashReportAndTravelsOn) {
    // A world in a pixel format the adapter does not know.
    host.faults().world_pixel_format = 0x12345678;
    const auto result = run(*make_adapter([](Parameter_Factory&) {}), PF_Cmd_RENDER);
    ASSERT_TRUE(escaped);
    EXPECT_THROW(std::rethrow_exception(escaped), Exception_Assert);
    EXPECT_THAT(result.reports, IsEmpty());

    const auto report = crash_report(home);
    if (!report) GTEST_SKIP() << "this process opened its crash report earlier";
    const auto assertion = report->find("ASSERTION FAILED");
    const auto escape = report->find("-**###  ERROR  ###**-: Exception escaped. Writing Error Log. Crashing now.\n");
    ASSERT_NE(assertion, std::string::npos);
    ASSERT_NE(escape, std::string::npos);
    EXPECT_LT(assertion, escape);
    // Only the report is written: the log file exists only when the user made it.
    EXPECT_FALSE(std::filesystem::exists(home.log_file()));
}

TEST_F(Crash_Guard, APendingTypeMismatchAtTheEndOfARenderIsAnAssertion) {
    // The render works in 8 bits; the host hands checked-out layers out in 16.
    host.settings().layer_bits = 16;
    host.connect_layer("mask layer", layer_of(standalone::Image(4, 3)));
    std::int64_t bits_seen = 0;
    behaviour->render = [&](const Render_Call& call) {
        bits_seen =
            call.plugin_context.checkout_layer("mask layer", call.plugin_context.current_time())->bits_per_component;
    };
    const auto result = run_once(std::move(adapter), PF_Cmd_RENDER);
    EXPECT_EQ(bits_seen, 16);
    EXPECT_THAT(result.reports, IsEmpty());
    ASSERT_TRUE(escaped);
    try {
        std::rethrow_exception(escaped);
    } catch (const Exception_Assert& e) {
        EXPECT_STREQ(e.what(), "there has been a plugin type mismatch that has not been dealt with");
    }

    const auto report = crash_report(home);
    if (!report) GTEST_SKIP() << "this process opened its crash report earlier";
    EXPECT_THAT(*report, HasSubstr("Plugin type mismatch detected. Plugin instantiated with: 8 bit. Mismatched type "
                                   "is 16 bits\n"));
    EXPECT_THAT(*report, HasSubstr("(get_mismatched_bits_per_channel() == 0) in base/after_effects/after_effects_host "
                                   "line 477."));
}

}  // namespace
}  // namespace qm::test
