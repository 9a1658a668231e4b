// Runs the tool as a process for the tests, optionally disturbed.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace qm::tool::test {

struct Tool_Result {
    int status = -1;  // exit status, or -1 when the tool did not exit normally
    std::string out, err;
};

inline std::string file_text(const std::string& path) {
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// How a run is disturbed: files it may write are limited in size (a full disk:
// the tool's writes past the limit fail with "File too large", or the signal
// SIGXFSZ ends it), standard output goes to a
// file such as /dev/full, or signals come after a delay.
struct Disturbance {
    long file_size_limit = 0;       // bytes; 0: none
    std::string standard_output;    // empty: a scratch file
    std::string standard_input;     // empty: the test's own
    std::vector<int> signals;       // sent one after another, once the tool printed its first line
    int first_signal_after_ms = 0;  // after that line
    int between_signals_ms = 20;
};

// Runs the tool with `arguments`, standard output and error caught in files of
// `scratch`; standard error is not a terminal, so progress comes as plain lines.
inline Tool_Result run_tool(const std::string& tool, const std::vector<std::string>& arguments,
                            const std::string& scratch, const Disturbance& disturbance = {}) {
    const std::string out_path =
        disturbance.standard_output.empty() ? scratch + "/stdout.txt" : disturbance.standard_output;
    const std::string err_path = scratch + "/stderr.txt";
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(tool.c_str()));
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    unlink(err_path.c_str());  // so the wait for the first line sees this run's
    pid_t child = fork();
    if (child == 0) {
        int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(out, STDOUT_FILENO);
        dup2(err, STDERR_FILENO);
        if (!disturbance.standard_input.empty()) dup2(open(disturbance.standard_input.c_str(), O_RDONLY), STDIN_FILENO);
        if (disturbance.file_size_limit > 0) {
            const rlimit limit{static_cast<rlim_t>(disturbance.file_size_limit),
                               static_cast<rlim_t>(disturbance.file_size_limit)};
            setrlimit(RLIMIT_FSIZE, &limit);
        }
        execv(tool.c_str(), argv.data());
        _exit(127);
    }
    if (!disturbance.signals.empty()) {
        // Before main a signal ends a process without it having done anything; the
        // tool's own handling starts with its first line.
        for (int waited = 0; waited < 20000 && file_text(err_path).empty(); waited += 2)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        std::this_thread::sleep_for(std::chrono::milliseconds(disturbance.first_signal_after_ms));
        for (int number : disturbance.signals) {
            kill(child, number);
            std::this_thread::sleep_for(std::chrono::milliseconds(disturbance.between_signals_ms));
        }
    }
    int wait_status = 0;
    waitpid(child, &wait_status, 0);
    Tool_Result result;
    result.status = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : -1;
    if (disturbance.standard_output.empty()) result.out = file_text(out_path);
    result.err = file_text(err_path);
    return result;
}

}  // namespace qm::tool::test
