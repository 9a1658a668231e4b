// Fixtures of the helper tests: a log watch and a command of the strict host.
#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "standalone_host/standalone_host.h"
#include "support/temp_folder.h"
#include "util/log_system.h"
#include "util/singleton.h"

namespace qm::test {

// The log entries written since the watch was made.
class Log_Watch {
public:
    Log_Watch() : mark(log().history_size()) {}
    std::vector<std::string> entries() const {
        const auto history = log().history_snapshot();
        return {history.begin() + mark, history.end()};
    }

private:
    static Log_System& log() { return Singleton<Log_System>::instance(); }
    std::int64_t mark;
};

// A test whose log goes to a temporary home folder (which holds no log file).
class Log_Test : public ::testing::Test {
protected:
    Log_Test() { Singleton<Log_System>::instance().set_path((home.quenmar() / "morvane_ae").string()); }
    Temp_Home home{true};
};

// A test that runs host code inside one command of the strict standalone host. A
// command still open at the end is closed, and then the host must have nothing to
// report; tests that commit a violation on purpose close the command themselves.
class Host_Test : public Log_Test {
protected:
    void TearDown() override {
        if (open) {
            EXPECT_THAT(end().reports, ::testing::IsEmpty());
        }
    }

    PF_InData* begin(PF_Cmd cmd = PF_Cmd_SEQUENCE_SETUP) {
        command = host.begin_command(cmd);
        open = true;
        return command.in_data;
    }

    standalone::Command_Result end() {
        open = false;
        return host.end_command();
    }

    standalone::Standalone_Host host;
    standalone::Command command;
    bool open = false;
};

inline const std::string warning_banner = "-**### WARNING ###**-: ";

// A layer of the host holding `image`, at origin (0, 0) with square pixels.
inline standalone::Layer host_layer(standalone::Image image) {
    standalone::Layer layer;
    layer.image = std::move(image);
    return layer;
}

}  // namespace qm::test
