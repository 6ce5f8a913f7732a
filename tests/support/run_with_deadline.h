// Runs a program as a child process and waits for it to end, at most until a deadline; a child
// still running then is killed. Output (stdout and stderr) goes to a file.
#ifndef QV_TEST_RUN_WITH_DEADLINE_H
#define QV_TEST_RUN_WITH_DEADLINE_H

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace deadline_child
{

struct Child
{
    pid_t pid = -1;
    int pidfd = -1;
    std::chrono::steady_clock::time_point started;
};

struct Result
{
    bool ended = false;   // false: still running at the deadline (and killed)
    bool exited = false;  // ended through exit (not a signal)
    int status = -1;      // exit status, or the signal number when !exited
    double seconds = 0;   // until it ended or was killed
};

// Starts argv[0] with the current environment plus `env` ("NAME=value" entries, which win).
inline Child start(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                   const std::string& output)
{
    std::vector<std::string> envs = env;
    for (char** e = environ; *e != nullptr; ++e)
    {
        const std::string entry = *e;
        const std::string name = entry.substr(0, entry.find('='));
        bool overridden = false;
        for (const std::string& mine : env)
        {
            overridden = overridden || mine.compare(0, name.size() + 1, name + "=") == 0;
        }
        if (!overridden)
        {
            envs.push_back(entry);
        }
    }
    std::vector<char*> args, envp;
    for (const std::string& a : argv)
    {
        args.push_back(const_cast<char*>(a.c_str()));
    }
    args.push_back(nullptr);
    for (const std::string& e : envs)
    {
        envp.push_back(const_cast<char*>(e.c_str()));
    }
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    Child c;
    c.started = std::chrono::steady_clock::now();
    if (posix_spawn(&c.pid, args[0], &actions, nullptr, args.data(), envp.data()) != 0)
    {
        c.pid = -1;
    }
    posix_spawn_file_actions_destroy(&actions);
#ifdef SYS_pidfd_open
    if (c.pid > 0)
    {
        c.pidfd = static_cast<int>(syscall(SYS_pidfd_open, c.pid, 0));
    }
#endif
    return c;
}

inline Result decode(int status, const Child& c)
{
    Result r;
    r.ended = true;
    r.exited = WIFEXITED(status);
    r.status = r.exited ? WEXITSTATUS(status) : (WIFSIGNALED(status) ? WTERMSIG(status) : -1);
    r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - c.started).count();
    return r;
}

// Waits for the child to end, at most `limit` from its start; kills it past that.
inline Result wait(Child& c, std::chrono::milliseconds limit)
{
    Result r;
    if (c.pid <= 0)
    {
        return r;
    }
    const auto deadline = c.started + limit;
    int status = 0;
    for (;;)
    {
        const pid_t done = waitpid(c.pid, &status, WNOHANG);
        if (done == c.pid)
        {
            r = decode(status, c);
            break;
        }
        const auto now = std::chrono::steady_clock::now();
        if (done < 0 || now >= deadline)
        {
            kill(c.pid, SIGKILL);
            waitpid(c.pid, &status, 0);
            r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - c.started).count();
            break;
        }
        const int left = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count());
        if (c.pidfd >= 0)
        {
            pollfd p = {c.pidfd, POLLIN, 0};
            poll(&p, 1, left + 1); // readable once the child has ended
        }
        else
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(left < 10 ? left + 1 : 10));
        }
    }
    if (c.pidfd >= 0)
    {
        close(c.pidfd);
        c.pidfd = -1;
    }
    c.pid = -1;
    return r;
}

inline Result run(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                  const std::string& output, std::chrono::milliseconds limit)
{
    Child c = start(argv, env, output);
    return wait(c, limit);
}

} // namespace deadline_child

#endif
