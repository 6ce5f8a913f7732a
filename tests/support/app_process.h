// A program started by a test as a child process (quorvane_app, kolvinar-run, ...), and waiting on
// the event a test needs (a file, a log line, the child's end) instead of sleeping a fixed time.
#ifndef QV_TEST_APP_PROCESS_H
#define QV_TEST_APP_PROCESS_H

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char **environ;

namespace app_process
{

using clock = std::chrono::steady_clock;

// How long a wait for an event may last before the test counts the program as hung. A loaded
// machine only makes the event come later: the wait ends with the event, and this limit is reached
// only by a program that never brings it.
constexpr std::chrono::milliseconds hang_guard = std::chrono::minutes(2);

// Polls pred every few milliseconds until it holds or the time is up; the last answer of pred.
inline bool wait_until(const std::function<bool()> &pred,
                       std::chrono::milliseconds limit = hang_guard)
{
    clock::time_point end = clock::now() + limit;
    for (;;)
    {
        if (pred())
            return true;
        if (clock::now() >= end)
            return pred();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

// The test's private folder (ctest points QV_TEST_HOME at it).
inline std::string test_home()
{
    const char *h = std::getenv("QV_TEST_HOME");
    return h ? h : "/tmp";
}

inline void write_file(const std::string &path, const std::string &text)
{
    std::ofstream f(path, std::ios::binary);
    f << text;
}

inline std::string read_file(const std::string &path)
{
    std::ifstream f(path, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

// How many times what occurs in text (overlapping occurrences count).
inline size_t count_of(const std::string &text, const std::string &what)
{
    size_t n = 0;
    for (size_t pos = text.find(what); pos != std::string::npos; pos = text.find(what, pos + 1))
        n++;
    return n;
}

// Runs python3 on a script written into dir; its standard output without the closing line
// breaks, or "" when the script failed.
inline std::string python(const std::string &dir, const std::string &script)
{
    write_file(dir + "/script.py", script);
    std::string out = dir + "/python.out";
    if (std::system(("python3 '" + dir + "/script.py' > '" + out + "'").c_str()) != 0)
        return "";
    std::string text = read_file(out);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
    return text;
}

// Waits until the file holds the text (a log line, a trace event).
inline bool wait_for_text(const std::string &path, const std::string &text,
                          std::chrono::milliseconds limit = hang_guard)
{
    return wait_until([&] { return read_file(path).find(text) != std::string::npos; }, limit);
}

// One child process. Its standard output and error go to one file; extra_env entries
// ("NAME=value") are added to the test's own environment, replacing a variable of that name.
// The destructor ends a child that is still running (SIGKILL) and reaps it.
class Process
{
public:
    Process(const std::vector<std::string> &args, const std::string &output_path,
            const std::vector<std::string> &extra_env = {})
    {
        // The test's environment, with the extra entries in place of those of the same name.
        std::vector<std::string> env_strings;
        for (char **e = environ; *e; e++)
        {
            std::string entry = *e;
            std::string name = entry.substr(0, entry.find('='));
            bool replaced = false;
            for (const std::string &x : extra_env)
                replaced |= x.compare(0, name.size() + 1, name + "=") == 0;
            if (!replaced)
                env_strings.push_back(entry);
        }
        env_strings.insert(env_strings.end(), extra_env.begin(), extra_env.end());
        std::vector<char *> envp;
        for (auto &e : env_strings)
            envp.push_back(e.data());
        envp.push_back(nullptr);
        std::vector<std::string> argv_strings = args;
        std::vector<char *> argv;
        for (auto &a : argv_strings)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_addopen(&fa, 1, output_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0644);
        posix_spawn_file_actions_adddup2(&fa, 1, 2);
        if (args.empty() ||
            posix_spawn(&pid_, argv[0], &fa, nullptr, argv.data(), envp.data()) != 0)
            pid_ = -1;
        posix_spawn_file_actions_destroy(&fa);
    }
    ~Process()
    {
        if (running())
        {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    Process(const Process &) = delete;
    Process &operator=(const Process &) = delete;

    bool started() const
    {
        return pid_ > 0;
    }
    pid_t pid() const
    {
        return pid_;
    }
    bool running() const
    {
        return pid_ > 0 && !reaped_;
    }
    // True once the child has ended (or never started); an ended child is reaped, and status()
    // then holds its wait status.
    bool ended()
    {
        if (!running())
            return true;
        int st = 0;
        if (waitpid(pid_, &st, WNOHANG) != pid_)
            return false;
        status_ = st;
        reaped_ = true;
        return true;
    }
    void signal(int sig)
    {
        if (running())
            kill(pid_, sig);
    }
    // Waits up to the limit for the child to end; true when it did. status() then holds its
    // wait status.
    bool wait_exit(std::chrono::milliseconds limit = hang_guard)
    {
        if (!running())
            return reaped_;
        return wait_until([&] { return ended(); }, limit);
    }
    int status() const
    {
        return status_;
    }
    // The exit code when the child returned normally, else -1.
    int exit_code() const
    {
        return reaped_ && WIFEXITED(status_) ? WEXITSTATUS(status_) : -1;
    }
    // The signal that ended the child, else 0.
    int term_signal() const
    {
        return reaped_ && WIFSIGNALED(status_) ? WTERMSIG(status_) : 0;
    }

private:
    pid_t pid_ = -1;
    bool reaped_ = false;
    int status_ = 0;
};

} // namespace app_process

#endif
