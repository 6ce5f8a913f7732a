// quorvane_app started on the test core with its network command interface on, and a UDP
// client that talks to it over loopback. Needs QUORVANE_APP and TESTCORE_PATH defined.
#ifndef QV_TEST_UDP_APP_H
#define QV_TEST_UDP_APP_H

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "support/app_process.h"

namespace udp_app
{

using app_process::write_file;

inline std::string home()
{
    return app_process::test_home();
}

// One quorvane_app process with the command interface on a port of its own. It is asked to stop
// (SIGTERM) when the App goes, and killed when it has not ended within ten seconds.
class App
{
  public:
    App(const std::string &dir, int port, bool with_content, const std::string &extra_config = "",
        const std::vector<std::string> &extra_args = {})
    {
        std::string cfg = dir + "/cmd.cfg";
        // The first value of a key counts: the test's own settings come first. The commands need
        // no picture unless a test asks for a video driver.
        write_file(cfg, extra_config + "network_cmd_enable = \"true\"\nnetwork_cmd_port = \"" + std::to_string(port) +
                            "\"\nconfig_save_on_exit = \"false\"\nload_dummy_on_core_shutdown = \"false\"\n"
                            "video_driver = \"null\"\n");
        std::vector<std::string> args = {QUORVANE_APP, "-c", cfg, "--max-frames=20000",
                                         "--log-file=" + dir + "/log.txt", "-v"};
        args.insert(args.end(), extra_args.begin(), extra_args.end());
        if (with_content)
        {
            args.insert(args.begin() + 1, {"-L", TESTCORE_PATH});
            args.push_back(dir + "/content.bin");
        }
        process_ = std::make_unique<app_process::Process>(args, dir + "/stdout.txt");
    }
    ~App()
    {
        process_->signal(SIGTERM);
        process_->wait_exit(std::chrono::seconds(10));
    }

  private:
    std::unique_ptr<app_process::Process> process_;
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
    // Waits until the app answers, then reads the late answers to the earlier tries and makes a few
    // more round trips: keys sent after this are not in the first pass of the run loop, whose
    // input flush (after leaving the menu at start) drops what is pressed in it.
    bool wait_ready()
    {
        for (int i = 0; i < 100; i++)
        {
            if (ask("VERSION", 100).empty())
                continue;
            while (!recv(50).empty())
                ;
            sync();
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
    // Waits until the reply to cmd begins with want.
    bool wait_reply(const std::string &cmd, const std::string &want,
                    std::chrono::milliseconds limit = std::chrono::seconds(10))
    {
        return app_process::wait_until([&] { return ask(cmd).compare(0, want.size(), want) == 0; }, limit);
    }
    bool wait_frame(long frame, std::chrono::milliseconds limit = std::chrono::seconds(10))
    {
        return app_process::wait_until([&] { return frame_counter() == frame; }, limit);
    }
    // Round trips through the app's run loop. The app reads every waiting datagram in one pass of
    // its loop and each request here goes out only after the previous reply, so the last of them
    // is answered by a later pass than the one that read any command sent before.
    void sync(int round_trips = 3)
    {
        for (int i = 0; i < round_trips; i++)
            ask("VERSION");
    }
    // The frame counter when it stays the same over several passes of the run loop (a paused
    // app), else -1.
    long steady_frame_counter()
    {
        long first = frame_counter();
        for (int i = 0; i < 4; i++)
        {
            sync(1);
            if (frame_counter() != first)
                return -1;
        }
        return first;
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
