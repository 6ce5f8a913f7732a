// An X server of a test's own, on the first free display from :91, stopped when the test ends (or
// earlier, by stop(), for a test of a program that loses its display).
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

namespace testsupport
{

class Xvfb
{
public:
    bool start()
    {
        for (int n = 91; n < 140 && pid_ <= 0; n++)
        {
            std::string sock = "/tmp/.X11-unix/X" + std::to_string(n);
            std::string lock = "/tmp/.X" + std::to_string(n) + "-lock";
            struct stat sb;
            if (::stat(sock.c_str(), &sb) == 0 || ::stat(lock.c_str(), &sb) == 0)
                continue;
            display_ = ":" + std::to_string(n);
            pid_t pid = fork();
            if (pid == 0)
            {
                int null = open("/dev/null", O_WRONLY);
                dup2(null, 1);
                dup2(null, 2);
                execlp("Xvfb", "Xvfb", display_.c_str(), "-screen", "0", "640x480x24", "-nolisten",
                       "tcp", (char *)nullptr);
                _exit(127);
            }
            pid_ = pid;
            auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
            while (std::chrono::steady_clock::now() < deadline)
            {
                if (::stat(sock.c_str(), &sb) == 0)
                    return true;
                int status = 0;
                if (waitpid(pid_, &status, WNOHANG) == pid_)
                {
                    pid_ = -1;
                    break;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
            stop();
        }
        return false;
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
