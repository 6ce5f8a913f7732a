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

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "support/app_process.h"
#include "support/ports.h"

namespace udp_app
{

using app_process::write_file;

inline std::string home()
{
    return app_process::test_home();
}

// One quorvane_app process with the command interface on a port of its own: the port given, or
// with 0 one of the system's choice, read back from the running app (port()), so that no other
// program can take it before the app binds it. It is asked to stop (SIGTERM) when the App goes,
// and killed only when it has not ended within the hang guard.
class App
{
public:
    App(const std::string &dir, int port, bool with_content, const std::string &extra_config = "",
        const std::vector<std::string> &extra_args = {})
        : port_(port)
    {
        std::string cfg = dir + "/cmd.cfg";
        // The first value of a key counts: the test's own settings come first. The commands need
        // no picture unless a test asks for a video driver.
        write_file(
            cfg,
            extra_config + "network_cmd_enable = \"true\"\nnetwork_cmd_port = \"" +
                std::to_string(port) +
                "\"\nconfig_save_on_exit = \"false\"\nload_dummy_on_core_shutdown = \"false\"\n"
                "video_driver = \"null\"\n");
        std::vector<std::string> args = {
            QUORVANE_APP, "-c", cfg, "--max-frames=20000", "--log-file=" + dir + "/log.txt", "-v"};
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
        stop();
    }
    // Asks the app to stop and waits until it has ended (its exit work, such as writing the
    // configuration, done); false when it hung.
    bool stop()
    {
        process_->signal(SIGTERM);
        return process_->wait_exit();
    }
    app_process::Process &process()
    {
        return *process_;
    }
    // The command interface's port once the app has bound it: the one given, or one of the
    // system's choice (0 when the app ended before it bound one).
    int port()
    {
        if (!bound_)
        {
            port_ = (int)command_port_of(*process_);
            bound_ = true;
        }
        return port_;
    }

private:
    std::unique_ptr<app_process::Process> process_;
    int port_;
    bool bound_ = false;
};

// Requests and their replies over UDP. The app answers the requests in the order they came, and
// a wait for a reply lasts until it comes (bounded only by the hang guard): a slow app never
// leaves a late reply behind to be taken for the answer to a later request. Given the app's
// process, a wait also ends when the app has ended.
class Client
{
public:
    explicit Client(int port, app_process::Process *app = nullptr) : port_(port), app_(app)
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
    // The next reply, or "" when none came within the limit (or the app ended without it).
    std::string recv(std::chrono::milliseconds limit = app_process::hang_guard)
    {
        app_process::clock::time_point end = app_process::clock::now() + limit;
        for (;;)
        {
            // A reply already sent is taken even when the app has ended since.
            bool ended = app_ && app_->ended();
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                end - app_process::clock::now());
            int slice =
                ended ? 0 : (int)std::max<long long>(0, std::min<long long>(left.count(), 50));
            pollfd p = {fd_, POLLIN, 0};
            int r = poll(&p, 1, slice);
            if (r > 0)
            {
                char buf[65536];
                ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
                return n > 0 ? std::string(buf, (size_t)n) : "";
            }
            if ((r < 0 && errno != EINTR) || ended || left.count() <= 0)
                return "";
        }
    }
    // Sends a request that has a reply and waits for that reply.
    std::string ask(const std::string &cmd)
    {
        send(cmd);
        return recv();
    }
    // Sends a request and then a marker request: true when the marker's reply is the first one
    // to come, i.e. the request got no reply of its own.
    bool unanswered(const std::string &cmd)
    {
        send(cmd);
        std::string tag = next_marker();
        send(tag);
        return recv().compare(0, tag.size() + 1, tag + " ") == 0;
    }
    // Waits until the app answers and makes a few more round trips. False when the app never
    // answered (it ended, or hung). The app may answer before its core has run a frame. The port
    // is one the app has bound (read back from the running app), so the request waits in its
    // socket until the run loop reads it: it is sent once.
    bool wait_ready()
    {
        if (ask("VERSION").empty())
            return false;
        sync();
        return true;
    }
    // The frame counter of the test core (system RAM offset 8, little-endian).
    long frame_counter()
    {
        std::string r = ask("READ_CORE_MEMORY 8 4");
        unsigned b[4];
        if (std::sscanf(r.c_str(), "READ_CORE_MEMORY 8 %x %x %x %x", &b[0], &b[1], &b[2], &b[3]) !=
            4)
            return -1;
        return (long)(b[0] | b[1] << 8 | b[2] << 16 | (unsigned long)b[3] << 24);
    }
    // Waits until the reply to cmd begins with want.
    bool wait_reply(const std::string &cmd, const std::string &want,
                    std::chrono::milliseconds limit = app_process::hang_guard)
    {
        return app_process::wait_until([&] { return ask(cmd).compare(0, want.size(), want) == 0; },
                                       limit);
    }
    bool wait_frame(long frame, std::chrono::milliseconds limit = app_process::hang_guard)
    {
        return app_process::wait_until([&] { return frame_counter() == frame; }, limit);
    }
    // Round trips to the app, each request sent after the previous reply. They do not prove that
    // a pass of the app's loop has ended: a pass reads every datagram waiting, a request sent
    // after one of its replies among them. A frame of the core, or the app's own status
    // (GET_STATUS), does.
    void sync(int round_trips = 3)
    {
        for (int i = 0; i < round_trips; i++)
            ask("VERSION");
    }
    // The frame counter when it stays the same over a few round trips, else -1. A paused app
    // gives its frame; whether the app is paused is for GET_STATUS to say (see sync).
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
    // A request whose reply names it: the app echoes the name of a setting it does not know.
    std::string next_marker()
    {
        return "GET_CONFIG_PARAM qv_test_marker_" + std::to_string(++markers_);
    }

    int fd_;
    int port_;
    app_process::Process *app_;
    unsigned markers_ = 0;
};

} // namespace udp_app

#endif
