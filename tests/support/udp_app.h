// quorvane_app started on the test core with its network command interface on, and a UDP
// client that talks to it over loopback. Needs QUORVANE_APP and TESTCORE_PATH defined.
#ifndef QV_TEST_UDP_APP_H
#define QV_TEST_UDP_APP_H

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

extern char **environ;

namespace udp_app
{

inline std::string home()
{
    const char *h = std::getenv("QV_TEST_HOME");
    return h ? h : "/tmp";
}

inline void write_file(const std::string &path, const std::string &text)
{
    std::ofstream f(path, std::ios::binary);
    f << text;
}

// One quorvane_app process with the command interface on a port of its own.
class App
{
  public:
    App(const std::string &dir, int port, bool with_content, const std::string &extra_config = "",
        const std::vector<std::string> &extra_args = {})
    {
        std::string cfg = dir + "/cmd.cfg";
        write_file(cfg, "network_cmd_enable = \"true\"\nnetwork_cmd_port = \"" + std::to_string(port) +
                            "\"\nconfig_save_on_exit = \"false\"\nload_dummy_on_core_shutdown = \"false\"\n" +
                            extra_config);
        std::vector<std::string> args = {QUORVANE_APP, "-c", cfg, "--max-frames=20000",
                                         "--log-file=" + dir + "/log.txt", "-v"};
        args.insert(args.end(), extra_args.begin(), extra_args.end());
        if (with_content)
        {
            args.insert(args.begin() + 1, {"-L", TESTCORE_PATH});
            args.push_back(dir + "/content.bin");
        }
        std::vector<char *> argv;
        for (auto &a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_addopen(&fa, 1, (dir + "/stdout.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_adddup2(&fa, 1, 2);
        if (posix_spawn(&pid_, QUORVANE_APP, &fa, nullptr, argv.data(), environ) != 0)
            pid_ = -1;
        posix_spawn_file_actions_destroy(&fa);
    }
    ~App()
    {
        if (pid_ > 0)
        {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
    }

  private:
    pid_t pid_ = -1;
};

class Client
{
  public:
    explicit Client(int port) : port_(port)
    {
        fd_ = socket(AF_INET, SOCK_DGRAM, 0);
    }
    ~Client()
    {
        close(fd_);
    }
    void send(const std::string &cmd)
    {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons((uint16_t)port_);
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        sendto(fd_, cmd.data(), cmd.size(), 0, (sockaddr *)&a, sizeof a);
    }
    // The next reply, or "" after the timeout.
    std::string recv(int timeout_ms = 3000)
    {
        pollfd p = {fd_, POLLIN, 0};
        if (poll(&p, 1, timeout_ms) <= 0)
            return "";
        char buf[65536];
        ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
        return n > 0 ? std::string(buf, (size_t)n) : "";
    }
    std::string ask(const std::string &cmd, int timeout_ms = 3000)
    {
        send(cmd);
        return recv(timeout_ms);
    }
    bool wait_ready()
    {
        for (int i = 0; i < 100; i++)
            if (!ask("VERSION", 100).empty())
            {
                // Earlier tries may still be answered late: their replies would be taken for
                // the answers to the next questions.
                while (!recv(200).empty())
                {
                }
                return true;
            }
        return false;
    }
    // The frame counter of the test core (system RAM offset 8, little-endian).
    long frame_counter()
    {
        std::string r = ask("READ_CORE_MEMORY 8 4");
        unsigned b[4];
        if (std::sscanf(r.c_str(), "READ_CORE_MEMORY 8 %x %x %x %x", &b[0], &b[1], &b[2], &b[3]) != 4)
            return -1;
        return (long)(b[0] | b[1] << 8 | b[2] << 16 | (unsigned long)b[3] << 24);
    }

  private:
    int fd_;
    int port_;
};

inline int free_udp_port()
{
    int fd = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, (sockaddr *)&a, sizeof a);
    socklen_t len = sizeof a;
    getsockname(fd, (sockaddr *)&a, &len);
    close(fd);
    return ntohs(a.sin_port);
}

} // namespace udp_app

#endif
