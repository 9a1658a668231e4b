// The plug-in loaded into the standalone host for one run of the tool.
#pragma once

#include "standalone_host/standalone_host.h"
#include "tool/controls/control.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace qm::tool {

// The plug-in library to load: `requested` (--plugin) when given, else the
// environment's MORVANE_PLUGIN, else the first file found relative to the tool's
// own file, symbolic links resolved: where the installed layout puts it
// (bin/../lib/morvane/), beside the tool, where the build puts it. A name without
// a slash means a file in the working folder. Raises Bad_Input naming every
// place tried when none is there.
std::string find_plugin_library(const std::string& requested);

// The plug-in loaded into a standalone host and started (global, parameter and
// sequence setup); stopped again on destruction. Every command's answer is
// checked: an error code raises Render_Failed with its name and number; the
// host's conformance reports go to `warn`, or raise Render_Failed when strict.
class Plugin_Session {
public:
    using Warn = std::function<void(const std::string&)>;

    // Raises Bad_Input when the library cannot be loaded or lacks its entry point.
    Plugin_Session(const std::string& library_path, const standalone::Settings& settings, bool strict, Warn warn);
    ~Plugin_Session();
    Plugin_Session(const Plugin_Session&) = delete;
    Plugin_Session& operator=(const Plugin_Session&) = delete;

    standalone::Standalone_Host& host() { return *standalone_host; }
    const std::vector<Control_Info>& controls() const { return registered; }

    // The about text, its carriage returns turned into line breaks.
    std::string about();

    struct Frame {
        standalone::Image output;
        double plugin_seconds = 0;  // wall time inside the entry point
    };
    Frame render(const standalone::Render_Job& job);

    // Runs SEQUENCE_SETDOWN and GLOBAL_SETDOWN now, checking them.
    void stop();

private:
    void check(const standalone::Command_Result& result);
    void stop_quietly() noexcept;

    std::string library_path;
    bool strict;
    Warn warn;
    std::unique_ptr<standalone::Plugin_Library> library;
    std::unique_ptr<standalone::Standalone_Host> standalone_host;
    std::vector<Control_Info> registered;
    bool started = false;
};

// "PF_Err_OUT_OF_MEMORY (4)", or "unknown error (N)".
std::string error_code_text(PF_Err code);

}  // namespace qm::tool
