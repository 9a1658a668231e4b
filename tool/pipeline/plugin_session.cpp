// The plug-in loaded into the standalone host for one run, each command checked.

#include "tool/pipeline/plugin_session.h"

#include "tool/cli/tool_error.h"
#include "tool/controls/host_controls.h"
#include "tool/files/staged_file.h"
#include "tool/system/platform.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>

namespace qm::tool {

namespace {

// The entry point is called through this wrapper so the tool can tell the time
// spent inside the plug-in from the host's own work around it.
thread_local PF_FilterProc timed_target = nullptr;
thread_local double timed_seconds = 0;

// Calls into the plug-in under way. A plug-in that calls exit() inside one would
// have the process torn down under the threads still using it: the exit ends it at
// once instead, with the tool's own message and no temporary left.
std::atomic<int> calls_inside{0};

extern "C" void on_exit_inside_plugin() {
    if (calls_inside.load() == 0) return;
    remove_temporaries_after_crash();
    static const char message[] =
        "morvane: error: the plug-in ended the process (it called exit) inside a command; nothing was written\n";
    if (write(STDERR_FILENO, message, sizeof message - 1) < 0) {
    }
    _exit(exit_render_failed);
}

struct Call_Inside {
    Call_Inside() { ++calls_inside; }
    ~Call_Inside() { --calls_inside; }
};

PF_Err timed_entry(PF_Cmd cmd, PF_InData* in_data, PF_OutData* out_data, PF_ParamDef* params[], PF_LayerDef* output,
                   void* extra) {
    auto start = std::chrono::steady_clock::now();
    const Call_Inside inside;
    PF_Err err = timed_target(cmd, in_data, out_data, params, output, extra);
    timed_seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return err;
}

class Timed_Scope {
public:
    explicit Timed_Scope(PF_FilterProc target) {
        timed_target = target;
        timed_seconds = 0;
    }
    ~Timed_Scope() { timed_target = nullptr; }
    double seconds() const { return timed_seconds; }
};

}  // namespace

std::string find_plugin_library(const std::string& requested) {
    std::string named = requested;
    if (named.empty()) {
        if (const char* variable = std::getenv("MORVANE_PLUGIN")) named = variable;
    }
    // A name without a slash would make the loader search the system's library
    // folders; the user means a file.
    if (!named.empty()) return named.find('/') == std::string::npos ? "./" + named : named;

    const std::string executable = executable_path();
    if (executable.empty())
        throw Bad_Input(
            "plug-in: the tool cannot tell where its own file is; allowed: --plugin PATH, "
            "or MORVANE_PLUGIN=PATH");
    const std::filesystem::path folder = std::filesystem::path(executable).parent_path();
    std::vector<std::string> tried;
    for (const char* relative : {MORVANE_PLUGIN_INSTALLED_PATH, MORVANE_PLUGIN_FILE_NAME, MORVANE_PLUGIN_BUILT_PATH}) {
        const std::string candidate = (folder / relative).lexically_normal().string();
        if (std::find(tried.begin(), tried.end(), candidate) != tried.end()) continue;
        std::error_code error;
        if (std::filesystem::is_regular_file(candidate, error)) return candidate;
        tried.push_back(candidate);
    }
    std::string places;
    for (const std::string& place : tried) places += (places.empty() ? "" : ", ") + in_quotes(place);
    throw Bad_Input("plug-in: none found; tried " + places + "; allowed: --plugin PATH, or MORVANE_PLUGIN=PATH");
}

std::string error_code_text(PF_Err code) { return standalone::error_name(code) + " (" + std::to_string(code) + ")"; }

Plugin_Session::Plugin_Session(const std::string& path, const standalone::Settings& settings, bool strict, Warn warn)
    : library_path(path), strict(strict), warn(std::move(warn)) {
    try {
        library = std::make_unique<standalone::Plugin_Library>(library_path);
    } catch (const std::exception& error) {
        throw Bad_Input("plug-in \"" + library_path + "\": " + error.what() +
                        "; allowed: a loadable library exporting " MORVANE_ENTRY_POINT_NAME);
    }
    // Registered after the library is loaded, so it runs before the library's own
    // exit handlers.
    static const bool exit_watched = std::atexit(on_exit_inside_plugin) == 0;
    (void)exit_watched;
    standalone_host = std::make_unique<standalone::Standalone_Host>(settings);
    started = true;
    try {
        std::vector<standalone::Command_Result> results;
        {
            Timed_Scope timing(library->entry_point());
            results = standalone_host->start(timed_entry);
        }
        for (const standalone::Command_Result& result : results) check(result);
        registered = controls_from_records(standalone_host->parameters());
    } catch (...) {
        // A setup that fails part way still gets its setdown.
        stop_quietly();
        throw;
    }
}

Plugin_Session::~Plugin_Session() { stop_quietly(); }

void Plugin_Session::stop_quietly() noexcept {
    if (!started) return;
    started = false;
    try {
        Timed_Scope timing(library->entry_point());
        standalone_host->stop(timed_entry);
    } catch (...) {
        // Already failing: the first failure is the one reported.
    }
}

void Plugin_Session::stop() {
    if (!started) return;
    started = false;
    Timed_Scope timing(library->entry_point());
    for (const standalone::Command_Result& result : standalone_host->stop(timed_entry)) check(result);
}

void Plugin_Session::check(const standalone::Command_Result& result) {
    std::string command = standalone::command_name(result.cmd);
    for (std::string report : result.reports) {
        if (report.rfind(command + ":", 0) == 0) report = report.substr(command.size() + 1);
        while (!report.empty() && report.front() == ' ') report.erase(0, 1);
        if (strict) throw Render_Failed("host conformance (--strict): " + command + ": " + report);
        warn("host conformance: " + command + ": " + report);
    }
    if (result.err != PF_Err_NONE) {
        std::string message = "the plug-in answered " + command + " with " + error_code_text(result.err);
        std::string said(result.out_data.return_msg,
                         std::find(result.out_data.return_msg, std::end(result.out_data.return_msg), '\0'));
        if (!said.empty()) message += ": " + said;
        throw Render_Failed(message);
    }
}

std::string Plugin_Session::about() {
    Timed_Scope timing(library->entry_point());
    standalone::Command_Result result = standalone_host->about(timed_entry);
    std::string text(result.out_data.return_msg,
                     std::find(result.out_data.return_msg, std::end(result.out_data.return_msg), '\0'));
    check(result);
    std::replace(text.begin(), text.end(), '\r', '\n');
    return text;
}

Plugin_Session::Frame Plugin_Session::render(const standalone::Render_Job& job) {
    Timed_Scope timing(library->entry_point());
    standalone::Frame_Result result = standalone_host->render(timed_entry, job);
    for (const standalone::Command_Result& command : result.commands) check(command);
    if (result.err != PF_Err_NONE)
        throw Render_Failed("the plug-in answered the render with " + error_code_text(result.err));
    return {std::move(result.output), timing.seconds()};
}

}  // namespace qm::tool
