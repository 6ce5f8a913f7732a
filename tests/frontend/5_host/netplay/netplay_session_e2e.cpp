// Netplay sessions between real quorvane_app processes on the test core over loopback: the
// frontends run the same frames, and their per-frame state hashes agree.
#include <gtest/gtest.h>

#include "support/app_process.h"
#include "support/loopback.h"
#include "support/ports.h"
#include "support/udp_app.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace
{

using app_process::Process;
using app_process::read_file;
using app_process::test_home;
using app_process::wait_for_text;
using app_process::wait_until;
using app_process::write_file;
using namespace std::chrono_literals;

// The network command interface on a port of the system's choice, which command_port_of reads back
// from the running frontend.
const std::string kCommandsOnPortZero = "network_cmd_enable = \"true\"\nnetwork_cmd_port = \"0\"\n";

// What one frontend's core ran: per frame the hash of the state after it (the last run of a frame
// counts, as replays run frames again), and how many runs there were.
struct trace
{
    std::map<unsigned, std::string> crc;
    std::map<unsigned, unsigned> port0, port1; // the buttons of ports 0 and 1 in that last run
    std::set<unsigned> replayed;               // frames run more than once
    unsigned unserialized = 0;
    unsigned runs = 0;
    // Frame of the first state loaded from the peer, 0 when none. The client runs the frames after
    // it: a run of that frame itself in its trace is its own from before it joined.
    unsigned first_loaded = 0;
    unsigned desync_at = 0;
    // Every state loaded, in order: its frame and the hash of what it holds; and how many of them
    // came before the core's flip.
    std::vector<std::pair<unsigned, std::string>> loads;
    size_t loads_before_desync = 0;
};

trace read_trace(const std::string &path)
{
    trace t;
    std::string text = read_file(path);
    // A line the core is still writing is left for the next reading: its numbers may be cut.
    size_t end = text.rfind('\n');
    text.resize(end == std::string::npos ? 0 : end + 1);
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line))
    {
        unsigned frame = 0;
        char hash[16] = {0};
        size_t at = line.find(' ');
        if (at == std::string::npos)
            continue;
        const char *ev = line.c_str() + at + 1;
        unsigned bits = 0;
        if (std::sscanf(ev, "run frame=%u input=%x", &frame, &bits) == 2)
        {
            size_t c = line.find(" crc=");
            if (c != std::string::npos && std::sscanf(line.c_str() + c, " crc=%8s", hash) == 1)
            {
                if (!t.crc.emplace(frame, hash).second)
                    t.replayed.insert(frame);
                t.crc[frame] = hash;
            }
            t.port0[frame] = bits;
            size_t p1 = line.find(" p1=");
            if (p1 != std::string::npos && std::sscanf(line.c_str() + p1, " p1=%x", &bits) == 1)
                t.port1[frame] = bits;
            t.runs++;
        }
        else if (std::sscanf(ev, "unserialize frame=%u crc=%8s", &frame, hash) >= 1)
        {
            t.unserialized++;
            if (!t.first_loaded)
                t.first_loaded = frame;
            t.loads.emplace_back(frame, hash);
        }
        else if (std::sscanf(ev, "desync frame=%u", &frame) == 1)
        {
            t.desync_at = frame;
            t.loads_before_desync = t.loads.size();
        }
    }
    return t;
}

class NetplaySession : public ::testing::Test
{
protected:
    void SetUp() override
    {
        dir = test_home() + "/netplay_" +
              ::testing::UnitTest::GetInstance()->current_test_info()->name() + dir_suffix;
        ASSERT_EQ(std::system(("rm -rf '" + dir + "' && mkdir -p '" + dir + "'").c_str()), 0);
        std::string content;
        for (int i = 0; i < 700; i++)
            content += (char)(i * 13 + 7);
        write_file(dir + "/content.bin", content);
        host_port_held.reset(new port_reservation);
        port = host_port_held->port();
        ASSERT_NE(port, 0u);
    }
    // One frontend in its own data folder ("host", "client", ...) with the session's settings.
    Process *start(const std::string &name, const std::vector<std::string> &netplay_args,
                   const std::vector<std::string> &env = {}, const std::string &extra_config = "")
    {
        std::string home = dir + "/" + name;
        std::system(("mkdir -p '" + home + "'").c_str());
        bool own_nat = extra_config.find("netplay_nat_traversal") != std::string::npos;
        write_file(
            home + "/app.cfg",
            std::string("video_driver = \"null\"\naudio_driver = \"null\"\n"
                        "config_save_on_exit = \"false\"\nload_dummy_on_core_shutdown = \"false\"\n"
                        "netplay_public_announce = \"false\"\n") +
                (own_nat ? "" : "netplay_nat_traversal = \"false\"\n") + extra_config);
        std::vector<std::string> args = {QUORVANE_APP,
                                         "-L",
                                         TESTCORE_PATH,
                                         "-c",
                                         home + "/app.cfg",
                                         dir + "/content.bin",
                                         "-v",
                                         "--log-file=" + home + "/log.txt",
                                         "--nick=" + name};
        args.insert(args.end(), netplay_args.begin(), netplay_args.end());
        std::vector<std::string> e = {"XDG_DATA_HOME=" + home + "/data",
                                      "TESTCORE_TRACE=" + home + "/trace.txt"};
        e.insert(e.end(), env.begin(), env.end());
        procs.emplace_back(new Process(args, home + "/stdout.txt", e));
        return procs.back().get();
    }
    std::string trace_path(const std::string &name) const
    {
        return dir + "/" + name + "/trace.txt";
    }
    std::string log_of(const std::string &name) const
    {
        return read_file(dir + "/" + name + "/log.txt");
    }
    // Waits until that frontend's core has run `runs` frames.
    bool wait_runs(const std::string &name, unsigned runs,
                   std::chrono::milliseconds limit = app_process::hang_guard)
    {
        return wait_until([&] { return read_trace(trace_path(name)).runs >= runs; }, limit);
    }
    // Waits until that frontend's log tells of a catch-up that ended past the `slow` frames that
    // follow the first state it loaded.
    bool wait_caught_up_after_slow_frames(const std::string &name, unsigned slow)
    {
        return wait_until(
            [&]
            {
                unsigned loaded = read_trace(trace_path(name)).first_loaded;
                const std::string log = log_of(name), tag = "[netplay] Caught up at frame ";
                unsigned last = 0;
                for (size_t at = log.find(tag); at != std::string::npos; at = log.find(tag, at + 1))
                    last = (unsigned)std::strtoul(log.c_str() + at + tag.size(), nullptr, 10);
                return loaded && last >= loaded + slow;
            });
    }
    void stop_all()
    {
        for (auto &p : procs)
            p->signal(SIGTERM);
        for (auto &p : procs)
            EXPECT_TRUE(p->wait_exit());
    }
    std::string host_port() const
    {
        return "--port=" + std::to_string(port);
    }

    std::string dir;
    std::string dir_suffix; // a test that starts over in a new folder (SetUp again) names it
    std::unique_ptr<port_reservation> host_port_held;
    unsigned port = 0; // the host's
    std::vector<std::unique_ptr<Process>> procs;
};

// Frames both traces hold from `from` on, and how many of them differ.
struct agreement
{
    unsigned common = 0;
    unsigned differ = 0;
    unsigned first_differ = 0;
};

agreement compare(const trace &a, const trace &b, unsigned from, unsigned to = ~0u)
{
    agreement r;
    for (const auto &[frame, hash] : b.crc)
    {
        auto it = a.crc.find(frame);
        if (frame < from || frame > to || it == a.crc.end())
            continue;
        r.common++;
        if (it->second != hash && r.differ++ == 0)
            r.first_differ = frame;
    }
    return r;
}

// Waits until the host's and the client's traces hold `frames` of the same frames after the
// client's first load of the host's state. Each side writes a frame when it runs it, and a loaded
// machine may hold either back: a count of the client's runs says nothing of the host's.
bool wait_common_frames(const std::string &host_trace, const std::string &client_trace,
                        unsigned frames)
{
    return app_process::wait_until(
        [&]
        {
            trace c = read_trace(client_trace);
            return c.first_loaded &&
                   compare(read_trace(host_trace), c, c.first_loaded + 1).common >= frames;
        });
}

// A command to a frontend's command interface on loopback.
void send_command(unsigned port, const std::string &text)
{
    int udp = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons((uint16_t)port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    sendto(udp, text.data(), text.size(), 0, (sockaddr *)&a, sizeof(a));
    close(udp);
}

// The client loaded the host's state and ran at least `frames` frames in step with it from there
// on.
void expect_in_step(const std::string &host_trace, const std::string &client_trace, unsigned frames)
{
    trace h = read_trace(host_trace);
    trace c = read_trace(client_trace);
    ASSERT_GT(c.first_loaded, 0u) << "the client never loaded the host's state";
    agreement a = compare(h, c, c.first_loaded + 1);
    EXPECT_GE(a.common, frames);
    EXPECT_EQ(a.differ, 0u) << "first differing frame " << a.first_differ;
}

TEST_F(NetplaySession, ASpectatingClientTakesTheHostsStateAndRunsItsFramesInStep)
{
    Process *host = start("host", {"-H", host_port()});
    ASSERT_TRUE(host->started());
    ASSERT_TRUE(wait_for_text(dir + "/host/log.txt", "Waiting for client")) << log_of("host");
    Process *client = start("client", {"-C", "127.0.0.1", host_port()}, {},
                            "netplay_start_as_spectator = \"true\"\n");
    ASSERT_TRUE(client->started());
    ASSERT_TRUE(wait_runs("client", 600)) << log_of("client");
    stop_all();

    expect_in_step(trace_path("host"), trace_path("client"), 500);
    EXPECT_NE(log_of("host").find("Got connection from: \"client"), std::string::npos)
        << log_of("host");
    EXPECT_EQ(log_of("host").find("has joined as player 2"), std::string::npos)
        << "the spectator played";
}

// The frame of the first state the client loaded after its core's flip that holds what the
// host's state of that frame holds (the client runs in step from there on), 0 when there is none.
unsigned repair_frame(const trace &host, const trace &client)
{
    if (!client.desync_at)
        return 0;
    for (size_t i = client.loads_before_desync; i < client.loads.size(); i++)
    {
        auto it = host.crc.find(client.loads[i].first);
        if (it != host.crc.end() && it->second == client.loads[i].second)
            return client.loads[i].first;
    }
    return 0;
}

// The client asks to play as soon as it is seated and gets the second device. A byte its core
// flips on its own is found by the CRC check and mended by the host's state: the traces differ
// only from the flip until the next check.
TEST_F(NetplaySession, APlayingClientsDesyncIsRepairedByTheHostsState)
{
    const unsigned check_frames = 30;
    const std::string cfg = "netplay_check_frames = \"" + std::to_string(check_frames) + "\"\n";
    Process *host = start("host", {"-H", host_port()}, {}, cfg);
    ASSERT_TRUE(host->started());
    ASSERT_TRUE(wait_for_text(dir + "/host/log.txt", "Waiting for client")) << log_of("host");
    // The flip comes a fixed number of frames after the client took the host's state, whatever
    // frame the host had reached when the client joined.
    const unsigned flip_after = 200;
    Process *client = start("client", {"-C", "127.0.0.1", host_port()},
                            {"TESTCORE_DESYNC_AFTER_LOAD=" + std::to_string(flip_after)}, cfg);
    ASSERT_TRUE(client->started());
    // Both run on until each has run 150 frames past the state that mended the client.
    ASSERT_TRUE(wait_until(
        [&]
        {
            trace h = read_trace(trace_path("host"));
            trace c = read_trace(trace_path("client"));
            unsigned mended = repair_frame(h, c);
            return mended && c.crc.rbegin()->first >= mended + 150 &&
                   h.crc.rbegin()->first >= mended + 150;
        },
        app_process::hang_guard))
        << log_of("client");
    stop_all();

    EXPECT_NE(log_of("host").find("client has joined as player 2"), std::string::npos)
        << log_of("host");
    EXPECT_NE(log_of("client").find("You have joined as player 2"), std::string::npos)
        << log_of("client");
    trace h = read_trace(trace_path("host"));
    trace c = read_trace(trace_path("client"));
    ASSERT_GT(c.first_loaded, 0u);
    ASSERT_GE(c.desync_at, c.first_loaded + flip_after)
        << "the client's core never flipped its byte";

    // Before the flip the two agree; after it they differ until a state from the host is loaded.
    trace c_before = c;
    c_before.crc.erase(c_before.crc.lower_bound(c.desync_at), c_before.crc.end());
    agreement before = compare(h, c_before, c.first_loaded + 1);
    EXPECT_GE(before.common, 100u);
    EXPECT_EQ(before.differ, 0u) << "first differing frame " << before.first_differ;

    agreement right_after = compare(h, c, c.desync_at);
    EXPECT_GT(right_after.differ, 0u) << "the flip did not change the client's state";
    // The state that mends the client is the host's answer to the first check after the flip:
    // a state of that frame or a later one, however long the answer took.
    unsigned mended = repair_frame(h, c);
    ASSERT_GT(mended, 0u) << "the client never loaded the host's state after the flip";
    unsigned first_check = (c.desync_at + check_frames - 1) / check_frames * check_frames;
    EXPECT_GE(mended, first_check);
    agreement after = compare(h, c, mended + 1);
    EXPECT_GE(after.common, 100u);
    EXPECT_EQ(after.differ, 0u) << "still differing at frame " << after.first_differ;
}

// A third frontend that joins a running two-player session as spectator gets the host's state and
// runs the same frames from there on; asked through its command interface, it then plays too,
// and all three go on agreeing.
TEST_F(NetplaySession, ALateSpectatorJoinsARunningTwoPlayerSessionAndThenPlays)
{
    Process *host = start("host", {"-H", host_port()});
    ASSERT_TRUE(host->started());
    ASSERT_TRUE(wait_for_text(dir + "/host/log.txt", "Waiting for client")) << log_of("host");
    Process *player = start("player", {"-C", "127.0.0.1", host_port()});
    ASSERT_TRUE(player->started());
    ASSERT_TRUE(wait_for_text(dir + "/host/log.txt", "player has joined as player 2"))
        << log_of("host");
    ASSERT_TRUE(wait_runs("player", 300)) << log_of("player");
    Process *late = start("late", {"-C", "127.0.0.1", host_port()}, {},
                          "netplay_start_as_spectator = \"true\"\n" + kCommandsOnPortZero);
    ASSERT_TRUE(late->started());
    const unsigned command_port = command_port_of(*late);
    ASSERT_NE(command_port, 0u) << log_of("late");
    ASSERT_TRUE(wait_runs("late", 300)) << log_of("late");
    EXPECT_EQ(log_of("late").find("You have joined"), std::string::npos)
        << "the spectator played at once";

    send_command(command_port, "NETPLAY_GAME_WATCH");
    EXPECT_TRUE(wait_for_text(dir + "/late/log.txt", "You have joined as player 3"))
        << log_of("late");
    const unsigned runs_when_playing = read_trace(trace_path("late")).runs;
    ASSERT_TRUE(wait_runs("late", runs_when_playing + 300)) << log_of("late");
    stop_all();

    EXPECT_NE(log_of("host").find("late has joined as player 3"), std::string::npos)
        << log_of("host");
    trace h = read_trace(trace_path("host"));
    trace p = read_trace(trace_path("player"));
    trace l = read_trace(trace_path("late"));
    ASSERT_GT(l.first_loaded, p.first_loaded) << "the spectator should have joined later";
    // Frames the sides ran ahead on predicted input when they stopped are not compared.
    unsigned settled =
        std::min({h.crc.rbegin()->first, p.crc.rbegin()->first, l.crc.rbegin()->first}) - 120;
    agreement players = compare(h, p, p.first_loaded + 1, settled);
    EXPECT_GE(players.common, 600u);
    EXPECT_EQ(players.differ, 0u) << "first differing frame " << players.first_differ;
    agreement spectator = compare(h, l, l.first_loaded + 1, settled);
    EXPECT_GE(spectator.common, 400u);
    EXPECT_EQ(spectator.differ, 0u) << "first differing frame " << spectator.first_differ;
}

// A client that joins while the host is paused (its window in the background, or its menu open)
// is taken in and told of the pause, waits past its stall timeout without giving up, and runs in
// step once the host goes on.
TEST_F(NetplaySession, AClientJoiningAPausedHostWaitsForItAndThenRunsInStep)
{
    Process *host = start("host", {"-H", host_port()}, {}, kCommandsOnPortZero);
    ASSERT_TRUE(host->started());
    const unsigned command_port = command_port_of(*host);
    ASSERT_NE(command_port, 0u) << log_of("host");
    ASSERT_TRUE(wait_for_text(dir + "/host/log.txt", "Waiting for client")) << log_of("host");
    ASSERT_TRUE(wait_runs("host", 30)) << log_of("host");
    // Paused once the host says so: the frame of the pass that took the key is not run, nor any
    // after it.
    udp_app::Client host_cmd(command_port, host);
    ASSERT_TRUE(host_cmd.wait_ready());
    ASSERT_EQ(log_of("host").find("is already in use"), std::string::npos)
        << "the commands would go to the program that took the port first";
    host_cmd.send("PAUSE_TOGGLE");
    ASSERT_TRUE(host_cmd.wait_reply("GET_STATUS", "GET_STATUS PAUSED")) << "the host did not pause";
    const unsigned paused_at = read_trace(trace_path("host")).runs;

    Process *client = start("client", {"-C", "127.0.0.1", host_port()}, {},
                            "netplay_start_as_spectator = \"true\"\n");
    ASSERT_TRUE(client->started());
    ASSERT_TRUE(wait_for_text(dir + "/host/log.txt", "Got connection from: \"client"))
        << log_of("host");
    // Longer than a client waits for a silent host.
    std::this_thread::sleep_for(11s);
    EXPECT_EQ(read_trace(trace_path("host")).runs, paused_at) << "the host ran while paused";
    ASSERT_EQ(log_of("client").find("Netplay disconnected"), std::string::npos) << log_of("client");

    host_cmd.send("PAUSE_TOGGLE");
    ASSERT_TRUE(wait_runs("client", 300)) << log_of("client");
    stop_all();
    expect_in_step(trace_path("host"), trace_path("client"), 200);
}

// A socket that listens on that loopback port (with SO_REUSEADDR), or -1.
int listen_on_loopback(unsigned port)
{
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    int one = 1;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons((uint16_t)port);
    if (fd >= 0 && (setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof(one)) != 0 ||
                    bind(fd, (sockaddr *)&a, sizeof(a)) != 0 || listen(fd, 1) != 0))
    {
        close(fd);
        fd = -1;
    }
    return fd;
}

// A TCP relay between one client and the host that holds every byte back for a few milliseconds
// and passes it on in pieces cut at random byte boundaries, each written on its own.
class DelayingProxy
{
public:
    // Listens on a loopback port of the system's choice (port()).
    explicit DelayingProxy(unsigned target_port) : target(target_port)
    {
        listen_fd = loopback_listener(1, &listen_port);
        ok = listen_fd >= 0;
        if (ok)
            worker = std::thread([this] { run(); });
    }
    ~DelayingProxy()
    {
        stop = true;
        if (worker.joinable())
            worker.join();
        for (int fd : {listen_fd, fds[0], fds[1]})
            if (fd >= 0)
                close(fd);
    }
    bool listening() const
    {
        return ok;
    }
    unsigned port() const
    {
        return (unsigned)listen_port;
    }
    // How many pieces went through, and the longest a piece waited.
    unsigned pieces() const
    {
        return piece_count;
    }

private:
    struct chunk
    {
        std::chrono::steady_clock::time_point due;
        std::string bytes;
    };

    void run()
    {
        pollfd lp = {listen_fd, POLLIN, 0};
        while (!stop && fds[0] < 0)
            if (poll(&lp, 1, 50) > 0)
                fds[0] = accept(listen_fd, nullptr, nullptr);
        if (stop || fds[0] < 0)
            return;
        fds[1] = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons((uint16_t)target);
        if (connect(fds[1], (sockaddr *)&a, sizeof(a)) != 0)
            return;
        int one = 1;
        for (int fd : fds)
            setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
        std::mt19937 rng(1234);
        std::deque<chunk> queued[2]; // queued[i]: read from fds[i], to be written to fds[1 - i]
        char buf[8192];
        bool open[2] = {true, true};
        while (!stop && (open[0] || open[1] || !queued[0].empty() || !queued[1].empty()))
        {
            pollfd p[2] = {{fds[0], (short)(open[0] ? POLLIN : 0), 0},
                           {fds[1], (short)(open[1] ? POLLIN : 0), 0}};
            poll(p, 2, 2);
            auto now = std::chrono::steady_clock::now();
            for (int i = 0; i < 2; i++)
                if (p[i].revents & (POLLIN | POLLHUP | POLLERR))
                {
                    ssize_t n = read(fds[i], buf, sizeof(buf));
                    if (n <= 0)
                    {
                        open[i] = false;
                        continue;
                    }
                    // Cut what arrived into pieces of 1 to 97 bytes, each due 2 to 12 ms later
                    // (never before the piece ahead of it).
                    for (ssize_t at = 0; at < n;)
                    {
                        size_t len = std::min<size_t>((size_t)(n - at), 1 + rng() % 97);
                        auto due = now + std::chrono::milliseconds(2 + rng() % 11);
                        if (!queued[i].empty() && due < queued[i].back().due)
                            due = queued[i].back().due;
                        queued[i].push_back({due, std::string(buf + at, len)});
                        at += (ssize_t)len;
                    }
                }
            for (int i = 0; i < 2; i++)
                while (!queued[i].empty() && queued[i].front().due <= now)
                {
                    const std::string &b = queued[i].front().bytes;
                    if (send(fds[1 - i], b.data(), b.size(), MSG_NOSIGNAL) != (ssize_t)b.size())
                        return;
                    piece_count++;
                    queued[i].pop_front();
                }
            if ((!open[0] && queued[0].empty()) || (!open[1] && queued[1].empty()))
                return; // one side is gone and everything it sent is delivered
        }
    }

    unsigned target;
    int listen_port = 0;
    int listen_fd = -1;
    int fds[2] = {-1, -1};
    bool ok = false;
    std::atomic<bool> stop{false};
    std::atomic<unsigned> piece_count{0};
    std::thread worker;
};

// The highest frame number in a trace file, read from its last lines only.
unsigned last_frame(const std::string &path)
{
    std::string text = read_file(path);
    size_t at = text.rfind("run frame=");
    return at == std::string::npos ? 0
                                   : (unsigned)std::strtoul(text.c_str() + at + 10, nullptr, 10);
}

// The host presses only buttons 0 and 1, the client only buttons 8 and 9, each from its own
// script, and neither side limits its frame rate. Both run the same 3,000 frames; the host's
// port 1 (and so its state) follows the client's pad; prediction went wrong and was replayed.
// The second run goes through a relay that delays the traffic and cuts it into pieces.
TEST_F(NetplaySession, DifferentScriptedPadsOnEachSideAgreeForThreeThousandFrames)
{
    const unsigned frames = 3000;
    struct
    {
        const char *what;
        bool proxied;
        const char *host_config;
        std::vector<std::string> host_env;
    } runs[] = {
        {"direct", false, "", {}},
        {"through the delaying relay", true, "", {}},
        // A slave's input is taken as it arrives: the host never waits for it.
        {"the client seated as a slave", false, "netplay_require_slaves = \"true\"\n", {}},
        // The host's first frames are slow: the client joins it there, and while it waits for
        // the host's answers it runs frames of its own past the one whose state it then takes.
        {"a client joining the host in its first frames",
         false,
         "",
         {"TESTCORE_FRAME_MS=100", "TESTCORE_FRAME_MS_UNTIL=40"}},
    };
    for (const auto &run : runs)
    {
        SCOPED_TRACE(run.what);
        const bool proxied = run.proxied;
        if (&run != &runs[0])
        {
            // Each run in a folder of its own: a failed run's traces stay.
            procs.clear();
            dir_suffix = "_" + std::to_string(&run - runs);
            SetUp();
        }
        write_file(dir + "/host.pad", "7 1\n5 0\n11 2\n3 3\n9 0\n");
        write_file(dir + "/client.pad", "4 100\n9 200\n6 0\n13 300\n2 0\n");
        std::vector<std::string> host_env = {"TESTCORE_FPS=0",
                                             "QUORVANE_PAD_SCRIPT=" + dir + "/host.pad"};
        host_env.insert(host_env.end(), run.host_env.begin(), run.host_env.end());
        Process *host = start("host", {"-H", host_port()}, host_env, run.host_config);
        ASSERT_TRUE(host->started());
        ASSERT_TRUE(wait_for_text(dir + "/host/log.txt", "Waiting for client")) << log_of("host");
        std::unique_ptr<DelayingProxy> proxy;
        unsigned client_port = port;
        if (proxied)
        {
            proxy.reset(new DelayingProxy(port));
            ASSERT_TRUE(proxy->listening());
            client_port = proxy->port();
        }
        Process *client =
            start("client", {"-C", "127.0.0.1", "--port=" + std::to_string(client_port)},
                  {"TESTCORE_FPS=0", "QUORVANE_PAD_SCRIPT=" + dir + "/client.pad"});
        ASSERT_TRUE(client->started());
        // The host runs alone until the client is seated; from the state the client loads, the
        // two play `frames` frames together.
        unsigned joined = 0;
        ASSERT_TRUE(
            wait_until([&] { return (joined = read_trace(trace_path("client")).first_loaded); }))
            << log_of("client");
        const unsigned last = joined + frames;
        bool reached = false;
        for (auto end = std::chrono::steady_clock::now() + 240s;
             !reached && std::chrono::steady_clock::now() < end;)
        {
            std::this_thread::sleep_for(200ms);
            // Both go on well past the last frame compared: the frames a side ran ahead on
            // predicted input when it stopped are never confirmed.
            reached = last_frame(trace_path("client")) >= last + 200 &&
                      last_frame(trace_path("host")) >= last + 200;
        }
        stop_all();
        ASSERT_TRUE(reached) << log_of("client");
        if (proxied)
        {
            EXPECT_GT(proxy->pieces(), frames);
        }

        trace h = read_trace(trace_path("host"));
        trace c = read_trace(trace_path("client"));
        ASSERT_EQ(c.first_loaded, joined);
        EXPECT_NE(log_of("client").find("You have joined as player 2"), std::string::npos);
        agreement a = compare(h, c, joined + 1, last);
        EXPECT_GE(a.common, frames);
        EXPECT_EQ(a.differ, 0u) << "first differing frame " << a.first_differ;

        // Port 0 is the host's pad, port 1 the client's, on both sides, frame for frame.
        std::set<unsigned> host_port0, host_port1;
        unsigned port1_mismatch = 0;
        for (unsigned f = joined + 1; f <= last; f++)
        {
            host_port0.insert(h.port0[f]);
            host_port1.insert(h.port1[f]);
            if (c.port1[f] != h.port1[f] || c.port0[f] != h.port0[f])
                port1_mismatch++;
        }
        EXPECT_EQ(port1_mismatch, 0u);
        EXPECT_EQ(host_port0, (std::set<unsigned>{0x0, 0x1, 0x2, 0x3}));
        EXPECT_EQ(host_port1, (std::set<unsigned>{0x000, 0x100, 0x200, 0x300}));

        // The host ran ahead on a player's predicted input and went back when the real input
        // arrived. A slave's input it takes for the frame at hand and never goes back (and the
        // slave waits for the host's frames instead of predicting them).
        if (run.host_config[0])
            EXPECT_EQ(h.replayed.size(), 0u);
        else
        {
            EXPECT_GT(h.unserialized, 0u);
            EXPECT_GT(h.replayed.size(), 10u);
        }
    }
}

// A host whose port another program listens on cannot take clients: it says that netplay failed
// and never that it waits for a client, which one would then try to reach.
TEST_F(NetplaySession, AHostWhosePortIsTakenNeverSaysItWaitsForClients)
{
    int taken = listen_on_loopback(port);
    ASSERT_GE(taken, 0);
    Process *host = start("host", {"-H", host_port()});
    ASSERT_TRUE(host->started());
    EXPECT_TRUE(wait_for_text(dir + "/host/log.txt", "Failed to initialize netplay."))
        << log_of("host");
    EXPECT_TRUE(wait_runs("host", 30)) << "the host did not run on alone";
    stop_all();
    close(taken);
    EXPECT_EQ(log_of("host").find("Waiting for client"), std::string::npos) << log_of("host");
}

// A host that asks for its port to be opened hears back on screen and in its log; the port
// routine of this build maps nothing, so the answer is a failure, and hosting goes on.
TEST_F(NetplaySession, AHostWithNatTraversalAnnouncesThePortMappingResult)
{
    Process *host = start("host", {"-H", host_port()}, {}, "netplay_nat_traversal = \"true\"\n");
    ASSERT_TRUE(host->started());
    EXPECT_TRUE(wait_for_text(dir + "/host/log.txt", "[netplay] Port Mapping Failed"))
        << log_of("host");
    EXPECT_TRUE(wait_runs("host", 30));
    stop_all();
}

// A spectator whose core runs slowly for a while falls behind the host; once its frames are fast
// again it runs unthrottled until it is level with the host, and its frames stay the host's.
TEST_F(NetplaySession, ASpectatorThatFellBehindCatchesUp)
{
    Process *host = start("host", {"-H", host_port()});
    ASSERT_TRUE(host->started());
    ASSERT_TRUE(wait_runs("host", 120)) << log_of("host");
    // The client's first 250 frames from the host's state take 25 ms more each: it runs at 40
    // frames a second against the host's 60 for that long, however late it joins.
    const unsigned slow_frames = 250;
    Process *client =
        start("client", {"-C", "127.0.0.1", host_port()},
              {"TESTCORE_FRAME_MS=25", "TESTCORE_FRAME_MS_LOADED=" + std::to_string(slow_frames)},
              "netplay_start_as_spectator = \"true\"\n");
    ASSERT_TRUE(client->started());
    // A loaded machine may hold either side back for a while, and the client may fall behind and
    // catch up before its slow stretch ends too: the catch-up that counts ends after it.
    ASSERT_TRUE(wait_caught_up_after_slow_frames("client", slow_frames)) << log_of("client");
    EXPECT_NE(log_of("client").find("[netplay] Catching up: "), std::string::npos);
    // Every frame from the join through the slow stretch and 60 after it, on both sides.
    ASSERT_TRUE(wait_common_frames(trace_path("host"), trace_path("client"), slow_frames + 60));
    stop_all();

    trace h = read_trace(trace_path("host"));
    trace c = read_trace(trace_path("client"));
    agreement a = compare(h, c, c.first_loaded + 1);
    EXPECT_EQ(a.differ, 0u) << "first differing frame " << a.first_differ;
}

// Host and playing client both at 25 frames a second, the most their machines run: the client's
// first frames from the host's state are slow, so it falls behind, and running fast gains it
// nothing. The host waits for it, the client comes level, and their frames agree throughout. Each
// wait ends the test at once when it fails: the next ones would only run out the hang guard too.
TEST_F(NetplaySession, APlayerNoFasterThanTheHostCatchesUpAsTheHostWaits)
{
    Process *host = start("host", {"-H", host_port()}, {"TESTCORE_FRAME_MS=40"});
    ASSERT_TRUE(host->started());
    ASSERT_TRUE(wait_runs("host", 60)) << log_of("host");
    const unsigned slow_frames = 40;
    Process *client =
        start("client", {"-C", "127.0.0.1", host_port()},
              {"TESTCORE_FRAME_MS=150", "TESTCORE_FRAME_MS_LOADED=" + std::to_string(slow_frames),
               "TESTCORE_FRAME_MS_REST=40"});
    ASSERT_TRUE(client->started());
    ASSERT_TRUE(wait_for_text(dir + "/host/log.txt", "[netplay] Waiting for client to catch up"))
        << log_of("host");
    ASSERT_TRUE(wait_caught_up_after_slow_frames("client", slow_frames)) << log_of("client");
    EXPECT_NE(log_of("client").find("[netplay] Catching up: "), std::string::npos);
    ASSERT_TRUE(wait_common_frames(trace_path("host"), trace_path("client"), slow_frames + 30));
    stop_all();
    expect_in_step(trace_path("host"), trace_path("client"), slow_frames + 30);
}

// Per reset of the core, the state hash of each frame run after it (the last run counts).
std::vector<std::map<unsigned, std::string>> runs_after_resets(const std::string &path)
{
    std::vector<std::map<unsigned, std::string>> segments;
    std::istringstream in(read_file(path));
    std::string line;
    while (std::getline(in, line))
    {
        if (line.size() > 6 && line.compare(line.size() - 6, 6, " reset") == 0)
            segments.emplace_back();
        unsigned frame = 0;
        char hash[16] = {0};
        size_t at = line.find(" run frame=");
        if (segments.empty() || at == std::string::npos ||
            std::sscanf(line.c_str() + at, " run frame=%u", &frame) != 1)
            continue;
        size_t crc = line.find(" crc=");
        if (crc != std::string::npos && std::sscanf(line.c_str() + crc, " crc=%15s", hash) == 1)
            segments.back()[frame] = hash;
    }
    return segments;
}

// A reset on either side: the machine keeps part of its memory through it, so both sides must
// reset from the same frame's state. They run the same frames after each reset.
TEST_F(NetplaySession, AResetOnEitherSideKeepsBothInStep)
{
    Process *host = start("host", {"-H", host_port()}, {}, kCommandsOnPortZero);
    ASSERT_TRUE(host->started());
    const unsigned host_cmd = command_port_of(*host);
    ASSERT_NE(host_cmd, 0u) << log_of("host");
    ASSERT_TRUE(wait_for_text(dir + "/host/log.txt", "Waiting for client")) << log_of("host");
    Process *client = start("client", {"-C", "127.0.0.1", host_port()}, {}, kCommandsOnPortZero);
    ASSERT_TRUE(client->started());
    const unsigned client_cmd = command_port_of(*client);
    ASSERT_NE(client_cmd, 0u) << log_of("client");
    ASSERT_TRUE(wait_for_text(dir + "/host/log.txt", "client has joined as player 2"))
        << log_of("host");
    ASSERT_TRUE(wait_runs("client", 300)) << log_of("client");
    for (unsigned side : {client_cmd, host_cmd})
    {
        unsigned resets = (unsigned)runs_after_resets(trace_path("client")).size();
        send_command(side, "RESET");
        ASSERT_TRUE(wait_until(
            [&]
            {
                return runs_after_resets(trace_path("host")).size() > resets &&
                       runs_after_resets(trace_path("client")).size() > resets;
            }))
            << log_of("host") << log_of("client");
        ASSERT_TRUE(wait_runs("client", read_trace(trace_path("client")).runs + 400))
            << log_of("client");
    }
    stop_all();

    auto h = runs_after_resets(trace_path("host"));
    auto c = runs_after_resets(trace_path("client"));
    ASSERT_EQ(h.size(), 2u);
    ASSERT_EQ(c.size(), 2u);
    for (size_t r = 0; r < 2; r++)
    {
        SCOPED_TRACE(r == 0 ? "after the client's reset" : "after the host's reset");
        // Frames the sides ran ahead on predicted input at the end are not compared.
        unsigned settled = std::min(h[r].rbegin()->first, c[r].rbegin()->first) - 120;
        unsigned common = 0, differ = 0, first_differ = 0;
        for (const auto &[frame, hash] : c[r])
        {
            auto it = h[r].find(frame);
            if (frame > settled || it == h[r].end())
                continue;
            common++;
            if (it->second != hash && differ++ == 0)
                first_differ = frame;
        }
        EXPECT_GE(common, 200u);
        EXPECT_EQ(differ, 0u) << "first differing frame " << first_differ;
    }
}

} // namespace
