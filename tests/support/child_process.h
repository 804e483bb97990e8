// A program run as a child process that the test can set up before exec,
// signal while it runs, and wait for: standard input is empty, standard
// output and error go to files, read back by wait().
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "process.h"

namespace test_support {

struct ChildResult {
    int status = -1;  // exit status, or -1 when ended by a signal
    int signal = 0;   // the signal that ended it, if one did
    std::string out, err;
};

class ChildProcess {
public:
    // `environment` adds NAME=value entries; `in_child` runs after fork, before exec.
    ChildProcess(const std::vector<std::string>& argv, const std::vector<std::string>& environment = {},
                 const std::function<void()>& in_child = {}, const std::string& working_dir = "") {
        out_fd = mkstemp(out_name);
        err_fd = mkstemp(err_name);
        pid = fork();
        if (pid == 0) {
            const int null_fd = open("/dev/null", O_RDONLY);
            dup2(null_fd, 0);
            dup2(out_fd, 1);
            dup2(err_fd, 2);
            for (const std::string& entry : environment) putenv(const_cast<char*>(entry.c_str()));
            if (in_child) in_child();
            exec_program(argv, working_dir);
        }
    }
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    ~ChildProcess() {
        if (pid > 0 && !waited) {
            kill(pid, SIGKILL);
            wait();
        }
        for (int fd : {out_fd, err_fd}) close(fd);
        for (const char* name : {out_name, err_name}) unlink(name);
    }

    void send(int signal_number) { kill(pid, signal_number); }

    ChildResult wait() {
        int wait_status = 0;
        waitpid(pid, &wait_status, 0);
        waited = true;
        ChildResult result;
        if (WIFEXITED(wait_status)) result.status = WEXITSTATUS(wait_status);
        if (WIFSIGNALED(wait_status)) result.signal = WTERMSIG(wait_status);
        lseek(out_fd, 0, SEEK_SET);
        lseek(err_fd, 0, SEEK_SET);
        result.out = read_all(out_fd);
        result.err = read_all(err_fd);
        return result;
    }

private:
    char out_name[32] = "/tmp/segcorner_out_XXXXXX";
    char err_name[32] = "/tmp/segcorner_err_XXXXXX";
    int out_fd = -1, err_fd = -1;
    pid_t pid = -1;
    bool waited = false;
};

}  // namespace test_support
