// Runs a program as a real process with given standard input and captures
// its standard output, standard error and exit status.
#pragma once

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace test_support {

struct ProcessResult {
    int status = -1;  // exit status, or -1 when the process did not exit normally
    std::string out;
    std::string err;
};

inline std::string read_all(int fd) {
    std::string data;
    char buffer[65536];
    for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;) data.append(buffer, static_cast<size_t>(n));
    return data;
}

// In a child process: changes to `working_dir` (if any) and runs argv[0].
[[noreturn]] inline void exec_program(const std::vector<std::string>& argv, const std::string& working_dir) {
    if (!working_dir.empty() && chdir(working_dir.c_str()) != 0) _exit(127);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execv(args[0], args.data());
    _exit(127);
}

// The last line of a program's messages, with its newline: the error line,
// after any warnings a decoder printed.
inline std::string last_line(const std::string& text) {
    const std::size_t end = text.size() && text.back() == '\n' ? text.size() - 1 : text.size();
    const std::size_t start = text.rfind('\n', end ? end - 1 : 0);
    return text.substr(start == std::string::npos || start >= end ? 0 : start + 1);
}

// Standard output and error go to temporary files, so neither can block the other.
inline ProcessResult run_process(const std::vector<std::string>& argv, const std::string& input = "",
                                 const std::string& working_dir = "") {
    char in_name[] = "/tmp/segcorner_in_XXXXXX";
    char out_name[] = "/tmp/segcorner_out_XXXXXX";
    char err_name[] = "/tmp/segcorner_err_XXXXXX";
    const int in_fd = mkstemp(in_name), out_fd = mkstemp(out_name), err_fd = mkstemp(err_name);
    if (write(in_fd, input.data(), input.size()) != static_cast<ssize_t>(input.size())) return {};
    lseek(in_fd, 0, SEEK_SET);

    const pid_t pid = fork();
    if (pid == 0) {
        dup2(in_fd, 0);
        dup2(out_fd, 1);
        dup2(err_fd, 2);
        exec_program(argv, working_dir);
    }
    int wait_status = 0;
    waitpid(pid, &wait_status, 0);

    ProcessResult result;
    result.status = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : -1;
    lseek(out_fd, 0, SEEK_SET);
    lseek(err_fd, 0, SEEK_SET);
    result.out = read_all(out_fd);
    result.err = read_all(err_fd);
    for (int fd : {in_fd, out_fd, err_fd}) close(fd);
    for (const char* name : {in_name, out_name, err_name}) unlink(name);
    return result;
}

}  // namespace test_support
