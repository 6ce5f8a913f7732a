// Netplay sessions between real quorvane_app processes on the test core over loopback: the
// frontends run the same frames, and their per-frame state hashes agree.
#include <gtest/gtest.h>

#include "support/app_process.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <sstream>
#include <string>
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

// A loopback port nobody listens on right now.
unsigned free_port()
{
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof(a);
    unsigned port = 0;
    if (fd >= 0 && bind(fd, (sockaddr *)&a, sizeof(a)) == 0 && getsockname(fd, (sockaddr *)&a, &len) == 0)
        port = ntohs(a.sin_port);
    if (fd >= 0)
        close(fd);
    return port;
}

// What one frontend's core ran: per frame the hash of the state after it (the last run of a frame
// counts, as replays run frames again), and how many runs there were.
struct trace
{
    std::map<unsigned, std::string> crc;
    unsigned runs = 0;
    unsigned first_loaded = 0; // frame of the first state loaded from the peer, 0 when none
    unsigned desync_at = 0;
};

trace read_trace(const std::string &path)
{
    trace t;
    std::istringstream in(read_file(path));
    std::string line;
    while (std::getline(in, line))
    {
        unsigned frame = 0;
        char hash[16] = {0};
        size_t at = line.find(' ');
        if (at == std::string::npos)
            continue;
        const char *ev = line.c_str() + at + 1;
        if (std::sscanf(ev, "run frame=%u", &frame) == 1)
        {
            size_t c = line.find(" crc=");
            if (c != std::string::npos && std::sscanf(line.c_str() + c, " crc=%8s", hash) == 1)
                t.crc[frame] = hash;
            t.runs++;
        }
        else if (std::sscanf(ev, "unserialize frame=%u", &frame) == 1 && !t.first_loaded)
            t.first_loaded = frame;
        else if (std::sscanf(ev, "desync frame=%u", &frame) == 1)
            t.desync_at = frame;
    }
    return t;
}

class NetplaySession : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        dir = test_home() + "/netplay_" + ::testing::UnitTest::GetInstance()->current_test_info()->name();
        ASSERT_EQ(std::system(("rm -rf '" + dir + "' && mkdir -p '" + dir + "'").c_str()), 0);
        std::string content;
        for (int i = 0; i < 700; i++)
            content += (char)(i * 13 + 7);
        write_file(dir + "/content.bin", content);
        port = free_port();
        ASSERT_NE(port, 0u);
    }
    // One frontend in its own data folder ("host", "client", ...) with the session's settings.
    Process *start(const std::string &name, const std::vector<std::string> &netplay_args,
                   const std::vector<std::string> &env = {}, const std::string &extra_config = "")
    {
        std::string home = dir + "/" + name;
        std::system(("mkdir -p '" + home + "'").c_str());
        write_file(home + "/app.cfg", "video_driver = \"null\"\naudio_driver = \"null\"\n"
                                      "config_save_on_exit = \"false\"\nload_dummy_on_core_shutdown = \"false\"\n"
                                      "netplay_public_announce = \"false\"\nnetplay_nat_traversal = \"false\"\n" +
                                          extra_config);
        std::vector<std::string> args = {QUORVANE_APP, "-L", TESTCORE_PATH, "-c", home + "/app.cfg",
                                         dir + "/content.bin", "-v", "--log-file=" + home + "/log.txt",
                                         "--nick=" + name};
        args.insert(args.end(), netplay_args.begin(), netplay_args.end());
        std::vector<std::string> e = {"XDG_DATA_HOME=" + home + "/data", "TESTCORE_TRACE=" + home + "/trace.txt"};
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
    bool wait_runs(const std::string &name, unsigned runs, std::chrono::milliseconds limit)
    {
        return wait_until([&] { return read_trace(trace_path(name)).runs >= runs; }, limit);
    }
    void stop_all()
    {
        for (auto &p : procs)
            p->signal(SIGTERM);
        for (auto &p : procs)
            EXPECT_TRUE(p->wait_exit(10s));
    }
    std::string host_port() const
    {
        return "--port=" + std::to_string(port);
    }

    std::string dir;
    unsigned port = 0;
    std::vector<std::unique_ptr<Process>> procs;
};

// Frames both traces hold from `from` on, and how many of them differ.
struct agreement
{
    unsigned common = 0;
    unsigned differ = 0;
    unsigned first_differ = 0;
};

agreement compare(const trace &a, const trace &b, unsigned from)
{
    agreement r;
    for (const auto &[frame, hash] : b.crc)
    {
        auto it = a.crc.find(frame);
        if (frame < from || it == a.crc.end())
            continue;
        r.common++;
        if (it->second != hash && r.differ++ == 0)
            r.first_differ = frame;
    }
    return r;
}

TEST_F(NetplaySession, ASpectatingClientTakesTheHostsStateAndRunsItsFramesInStep)
{
    Process *host = start("host", {"-H", host_port()});
    ASSERT_TRUE(host->started());
    ASSERT_TRUE(wait_for_text(dir + "/host/log.txt", "Waiting for client", 30s)) << log_of("host");
    Process *client = start("client", {"-C", "127.0.0.1", host_port()}, {}, "netplay_start_as_spectator = \"true\"\n");
    ASSERT_TRUE(client->started());
    ASSERT_TRUE(wait_runs("client", 600, 90s)) << log_of("client");
    stop_all();

    trace h = read_trace(trace_path("host"));
    trace c = read_trace(trace_path("client"));
    ASSERT_GT(c.first_loaded, 0u) << "the client never loaded the host's state";
    agreement a = compare(h, c, c.first_loaded);
    EXPECT_GE(a.common, 500u);
    EXPECT_EQ(a.differ, 0u) << "first differing frame " << a.first_differ;
    EXPECT_NE(log_of("host").find("Got connection from: \"client"), std::string::npos) << log_of("host");
    EXPECT_EQ(log_of("host").find("has joined as player 2"), std::string::npos) << "the spectator played";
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
    ASSERT_TRUE(wait_for_text(dir + "/host/log.txt", "Waiting for client", 30s)) << log_of("host");
    Process *client = start("client", {"-C", "127.0.0.1", host_port()}, {"TESTCORE_DESYNC_AT=400"}, cfg);
    ASSERT_TRUE(client->started());
    ASSERT_TRUE(wait_runs("client", 700, 90s)) << log_of("client");
    stop_all();

    EXPECT_NE(log_of("host").find("client has joined as player 2"), std::string::npos) << log_of("host");
    EXPECT_NE(log_of("client").find("You have joined as player 2"), std::string::npos) << log_of("client");
    trace h = read_trace(trace_path("host"));
    trace c = read_trace(trace_path("client"));
    ASSERT_GT(c.first_loaded, 0u);
    ASSERT_GE(c.desync_at, 400u) << "the client's core never flipped its byte";

    // Before the flip the two agree; after it they differ until a state from the host is loaded.
    trace c_before = c;
    c_before.crc.erase(c_before.crc.lower_bound(c.desync_at), c_before.crc.end());
    agreement before = compare(h, c_before, c.first_loaded);
    EXPECT_GE(before.common, 100u);
    EXPECT_EQ(before.differ, 0u) << "first differing frame " << before.first_differ;

    agreement right_after = compare(h, c, c.desync_at);
    EXPECT_GT(right_after.differ, 0u) << "the flip did not change the client's state";
    unsigned repaired_by = c.desync_at + 2 * check_frames + 1;
    agreement after = compare(h, c, repaired_by);
    EXPECT_GE(after.common, 100u);
    EXPECT_EQ(after.differ, 0u) << "still differing at frame " << after.first_differ;
}

// A third frontend that joins a running two-player session as spectator gets the host's state and
// runs the same frames from there on, and the two players go on agreeing.
TEST_F(NetplaySession, ALateSpectatorJoinsARunningTwoPlayerSession)
{
    Process *host = start("host", {"-H", host_port()});
    ASSERT_TRUE(host->started());
    ASSERT_TRUE(wait_for_text(dir + "/host/log.txt", "Waiting for client", 30s)) << log_of("host");
    Process *player = start("player", {"-C", "127.0.0.1", host_port()});
    ASSERT_TRUE(player->started());
    ASSERT_TRUE(wait_for_text(dir + "/host/log.txt", "player has joined as player 2", 60s)) << log_of("host");
    ASSERT_TRUE(wait_runs("player", 300, 60s)) << log_of("player");
    Process *late = start("late", {"-C", "127.0.0.1", host_port()}, {}, "netplay_start_as_spectator = \"true\"\n");
    ASSERT_TRUE(late->started());
    ASSERT_TRUE(wait_runs("late", 400, 90s)) << log_of("late");
    stop_all();

    trace h = read_trace(trace_path("host"));
    trace p = read_trace(trace_path("player"));
    trace l = read_trace(trace_path("late"));
    ASSERT_GT(l.first_loaded, p.first_loaded) << "the spectator should have joined later";
    agreement players = compare(h, p, p.first_loaded);
    EXPECT_GE(players.common, 600u);
    EXPECT_EQ(players.differ, 0u) << "first differing frame " << players.first_differ;
    agreement spectator = compare(h, l, l.first_loaded);
    EXPECT_GE(spectator.common, 300u);
    EXPECT_EQ(spectator.differ, 0u) << "first differing frame " << spectator.first_differ;
}

} // namespace
