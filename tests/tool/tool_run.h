#pragma once

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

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

// Runs the tool with `arguments`, standard output and error caught in files of
// `scratch`; standard error is not a terminal, so progress comes as plain lines.
inline Tool_Result run_tool(const std::string& tool, const std::vector<std::string>& arguments,
                            const std::string& scratch) {
    const std::string out_path = scratch + "/stdout.txt", err_path = scratch + "/stderr.txt";
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(tool.c_str()));
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    pid_t child = fork();
    if (child == 0) {
        int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(out, STDOUT_FILENO);
        dup2(err, STDERR_FILENO);
        execv(tool.c_str(), argv.data());
        _exit(127);
    }
    int wait_status = 0;
    waitpid(child, &wait_status, 0);
    Tool_Result result;
    result.status = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : -1;
    result.out = file_text(out_path);
    result.err = file_text(err_path);
    return result;
}

}  // namespace qm::tool::test
