// quorvane_app on the test core driven over its UDP command interface: state slots and rewind.
#include <gtest/gtest.h>

#include "support/ports.h"
#include "support/udp_app.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace
{

using namespace std::chrono_literals;
using udp_app::Client;
using udp_app::home;
using udp_app::write_file;

// States go to the test's own folder.
struct App : udp_app::App
{
    App(const std::string &dir, int port, bool with_content, const std::string &extra_config = "")
        : udp_app::App(dir, port, with_content, extra_config, {"-S", dir})
    {
    }
};

bool exists(const std::string &path)
{
    struct stat sb;
    return stat(path.c_str(), &sb) == 0;
}

class CommandsE2E : public ::testing::Test
{
protected:
    void SetUp() override
    {
        dir = home() + "/cmds_" + ::testing::UnitTest::GetInstance()->current_test_info()->name();
        ASSERT_EQ(std::system(("rm -rf '" + dir + "' && mkdir -p '" + dir + "'").c_str()), 0);
        write_file(dir + "/content.bin", std::string(512, 'q'));
    }
    // Pauses the running app and returns the frame counter it stopped at. The app answers the
    // command interface before its core ran a frame, so the pause waits for the first frame.
    long pause(Client &c)
    {
        EXPECT_TRUE(app_process::wait_until([&] { return c.frame_counter() > 0; }));
        c.send("PAUSE_TOGGLE");
        EXPECT_TRUE(c.wait_reply("GET_STATUS", "GET_STATUS PAUSED"));
        long at = c.steady_frame_counter();
        EXPECT_GE(at, 0) << "still running";
        return at;
    }
    // Frame advance acts on a press, and the command interface keeps each request a press of its
    // own: a hotkey asked for in two polls in a row is released in the second and pressed in a
    // later one. One request brings exactly one frame, however the app's passes fall.
    void advance(Client &c, int frames)
    {
        for (int i = 0; i < frames; i++)
        {
            long next = c.frame_counter() + 1;
            EXPECT_TRUE(press_until(c, "FRAMEADVANCE", next)) << "frame " << next;
        }
    }
    // Presses a key through the command interface once, waits until the frame counter reads
    // `frame`, and checks that it stays there.
    bool press_until(Client &c, const char *key, long frame)
    {
        c.send(key);
        return c.wait_frame(frame) && c.steady_frame_counter() == frame;
    }
    std::string dir;
};

// Successful loads of a state into the test core (system RAM offset 0x1C).
long unserialize_count(Client &c)
{
    std::string r = c.ask("READ_CORE_MEMORY 1c 1");
    unsigned b = 0;
    return std::sscanf(r.c_str(), "READ_CORE_MEMORY 1c %x", &b) == 1 ? (long)b : -1;
}

// While paused the state keys act on a frame-advance frame, before the frame runs; the load is
// read by a task and applied after that frame, so the paused core shows the saved frame.
TEST_F(CommandsE2E, StateSavedAndLoadedBackWhilePaused)
{
    App app(dir, 0, true);
    Client c(app.port());
    ASSERT_TRUE(c.wait_ready());
    long at = pause(c);
    ASSERT_GT(at, 0);

    c.send("FRAMEADVANCE\nSAVE_STATE");
    ASSERT_TRUE(c.wait_frame(at + 1));
    EXPECT_TRUE(app_process::wait_until([&] { return exists(dir + "/content.state"); }));
    advance(c, 2);
    ASSERT_EQ(c.frame_counter(), at + 3);
    c.send("FRAMEADVANCE\nLOAD_STATE");
    EXPECT_TRUE(app_process::wait_until([&] { return unserialize_count(c) == 1; }));
    EXPECT_EQ(c.steady_frame_counter(), at);
}

TEST_F(CommandsE2E, HardcoreModeRefusesStateLoads)
{
    App app(dir, 0, true, "cheevos_enable = \"true\"\ncheevos_hardcore_mode_enable = \"true\"\n");
    Client c(app.port());
    ASSERT_TRUE(c.wait_ready());
    c.send("SAVE_STATE");
    ASSERT_TRUE(app_process::wait_until([&] { return exists(dir + "/content.state"); }));
    c.send("LOAD_STATE");
    // Two frames later the command's pass of the run loop is over.
    long f = c.frame_counter();
    ASSERT_TRUE(app_process::wait_until([&] { return c.frame_counter() >= f + 2; }));
    EXPECT_EQ(unserialize_count(c), 0);

    // A write to core memory through the command interface ends hardcore mode: the byte lands,
    // the log says why, and state loads work again.
    c.send("WRITE_CORE_RAM 10000 5A");
    EXPECT_EQ(c.ask("READ_CORE_RAM 10000 1"), "READ_CORE_RAM 10000 5A\n");
    c.send("LOAD_STATE");
    EXPECT_TRUE(app_process::wait_until([&] { return unserialize_count(c) == 1; }));
    std::ifstream log(dir + "/log.txt");
    std::string text((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("Achievements hardcore mode disabled by WRITE_CORE_RAM"),
              std::string::npos);
}

TEST_F(CommandsE2E, RewindStepsBackOneFramePerPress)
{
    App app(
        dir, 0, true,
        "rewind_enable = \"true\"\nrewind_granularity = \"1\"\nrewind_buffer_size = \"4000000\"\n");
    Client c(app.port());
    ASSERT_TRUE(c.wait_ready());
    long at = pause(c);
    advance(c, 5);
    ASSERT_EQ(c.frame_counter(), at + 5);
    // The first rewound frame loads the newest state and runs it again; every later press goes
    // one frame back. Each press loads one state, which the core counts: the first press, which
    // leaves the frame counter as it was, is waited for by that count. A press read in the same
    // poll as the one before it once rewound no frame.
    long loads = unserialize_count(c);
    c.send("REWIND");
    ASSERT_TRUE(app_process::wait_until([&] { return unserialize_count(c) == loads + 1; }));
    EXPECT_EQ(c.steady_frame_counter(), at + 5);
    for (int i = 1; i <= 3; i++)
    {
        EXPECT_TRUE(press_until(c, "REWIND", at + 5 - i)) << "press " << i;
        EXPECT_EQ(unserialize_count(c), loads + 1 + i) << "press " << i;
    }
    EXPECT_EQ(c.steady_frame_counter(), at + 2);
}

std::string read_file(const std::string &path)
{
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

// Hosting from the command line: the content still runs, and the log says why no session started.
TEST_F(CommandsE2E, HostingFromTheCommandLineStartsASessionThatPlaysAlone)
{
    // A port held for the host until it listens, so that parallel runs do not meet on the
    // default one and nobody takes it meanwhile.
    port_reservation held;
    ASSERT_NE(held.port(), 0u);
    write_file(dir + "/plain.cfg",
               "config_save_on_exit = \"false\"\nload_dummy_on_core_shutdown = \"false\"\n"
               "netplay_public_announce = \"false\"\n");
    std::string cmd =
        "cd '" + dir + "' && timeout 60 '" QUORVANE_APP "' -L '" TESTCORE_PATH "' -c '" + dir +
        "/plain.cfg' --host --port=" + std::to_string(held.port()) +
        " content.bin --max-frames=5 -v --log-file='" + dir + "/host.log' > /dev/null 2>&1";
    int rc = std::system(cmd.c_str());
    ASSERT_TRUE(WIFEXITED(rc));
    EXPECT_EQ(WEXITSTATUS(rc), 0) << "the frames of a lone host reach the frame limit";
    std::string log = read_file(dir + "/host.log");
    EXPECT_NE(log.find("[Netplay]: Waiting for client ..."), std::string::npos) << log;
    EXPECT_NE(log.find("You have joined as player 1"), std::string::npos) << log;
    EXPECT_EQ(log.find("Failed to initialize netplay."), std::string::npos) << log;
}

} // namespace
