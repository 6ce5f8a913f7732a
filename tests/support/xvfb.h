// An X server of a test's own, on a display number the server itself takes as free (its
// -displayfd: two servers started at once never share one), stopped when the test ends (or
// earlier, by stop(), for a test of a program that loses its display).
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "support/app_process.h"

namespace testsupport
{

class Xvfb
{
public:
    // screen as Xvfb takes it ("640x480x24"); with noreset the server stays as it is when its
    // last client leaves.
    bool start(const char *screen = "640x480x24", bool noreset = false)
    {
        if (pid_ > 0)
            return true;
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0)
            return false;
        pid_t pid = fork();
        if (pid == 0)
        {
            int null = open("/dev/null", O_WRONLY);
            dup2(null, 1);
            dup2(null, 2);
            // dup() leaves the copy open across exec: the server writes its display number there.
            const std::string fd = std::to_string(dup(fds[1]));
            const char *reset = noreset ? "-noreset" : "-reset";
            execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen, reset,
                   "-nolisten", "tcp", (char *)nullptr);
            _exit(127);
        }
        close(fds[1]);
        if (pid < 0)
        {
            close(fds[0]);
            return false;
        }
        pid_ = pid;
        // The number comes as a line once the server listens; an end of the pipe without it is
        // a server that could not start. Only the hang guard bounds the wait (a slow start on a
        // loaded machine is no failure to start).
        std::string line;
        auto deadline = std::chrono::steady_clock::now() + app_process::hang_guard;
        while (line.find('\n') == std::string::npos)
        {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            pollfd p = {fds[0], POLLIN, 0};
            if (left.count() <= 0 || ::poll(&p, 1, (int)left.count()) <= 0)
                break;
            char buf[32];
            ssize_t n = ::read(fds[0], buf, sizeof buf);
            if (n <= 0)
                break;
            line.append(buf, (size_t)n);
        }
        close(fds[0]);
        const size_t digits = line.find_first_not_of("0123456789");
        if (digits == 0 || digits == std::string::npos || line[digits] != '\n')
        {
            stop();
            return false;
        }
        display_ = ":" + line.substr(0, digits);
        return true;
    }
    void stop()
    {
        if (pid_ > 0)
        {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
        pid_ = -1;
    }
    ~Xvfb()
    {
        stop();
    }
    const std::string &display() const
    {
        return display_;
    }

private:
    pid_t pid_ = -1;
    std::string display_;
};

} // namespace testsupport
