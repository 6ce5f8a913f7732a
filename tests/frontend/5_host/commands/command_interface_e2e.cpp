// quorvane_app with the network command interface on, driven over UDP on loopback.
#include <gtest/gtest.h>

#include "support/udp_app.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace
{

using udp_app::App;
using udp_app::Client;
using udp_app::home;
using udp_app::write_file;

std::string python_crc32(const std::string &path)
{
    std::string cmd = "python3 -c \"import zlib,sys; print('%x' % "
                      "zlib.crc32(open(sys.argv[1],'rb').read()))\" '" +
                      path + "'";
    FILE *p = popen(cmd.c_str(), "r");
    char buf[64] = {0};
    if (p)
    {
        if (!std::fgets(buf, sizeof buf, p))
            buf[0] = 0;
        pclose(p);
    }
    std::string s = buf;
    while (!s.empty() && s.back() == '\n')
        s.pop_back();
    return s;
}

// The socket of the port is bound to the loopback address only (/proc/net/udp lists it).
bool bound_to_loopback_only(int port)
{
    std::ifstream f("/proc/net/udp");
    std::string line;
    char want[32];
    std::snprintf(want, sizeof want, "0100007F:%04X", port);
    bool loopback = false;
    char any[32];
    std::snprintf(any, sizeof any, "00000000:%04X", port);
    while (std::getline(f, line))
    {
        if (line.find(any) != std::string::npos)
            return false;
        loopback |= line.find(want) != std::string::npos;
    }
    return loopback;
}

class CommandInterface : public ::testing::Test
{
protected:
    void SetUp() override
    {
        dir = home() + "/cmd_" + ::testing::UnitTest::GetInstance()->current_test_info()->name();
        ASSERT_EQ(std::system(("rm -rf '" + dir + "' && mkdir -p '" + dir + "'").c_str()), 0);
        std::string content(1000, '\0');
        for (size_t i = 0; i < content.size(); i++)
            content[i] = (char)(i * 13 + 5);
        write_file(dir + "/content.bin", content);
    }
    // Runs the app on the test core for at most `frames` frames with the stdin interface on (and
    // the extra configuration lines), standard input read from `input`; its exit status. Its
    // standard output lands in out.txt, its verbose log in err.txt.
    int run_on_stdin(const std::string &extra_config, const std::string &input, unsigned frames)
    {
        write_file(dir + "/stdin.cfg",
                   "stdin_cmd_enable = \"true\"\nconfig_save_on_exit = \"false\"\n"
                   "video_driver = \"null\"\n" +
                       extra_config);
        write_file(dir + "/input.txt", input);
        std::string cmd = "'" + std::string(QUORVANE_APP) + "' -c '" + dir + "/stdin.cfg' -L '" +
                          TESTCORE_PATH + "' '" + dir +
                          "/content.bin' -v --max-frames=" + std::to_string(frames) + " < '" + dir +
                          "/input.txt' > '" + dir + "/out.txt' 2> '" + dir + "/err.txt'";
        return std::system(cmd.c_str());
    }

    std::string dir;
};

TEST_F(CommandInterface, StatusMemoryAndFrameAdvanceOnTheTestCore)
{
    App app(dir, 0, true);
    const int port = app.port();
    ASSERT_NE(port, 0);
    Client c(port);
    ASSERT_TRUE(c.wait_ready());
    EXPECT_TRUE(bound_to_loopback_only(port));

    std::string crc = python_crc32(dir + "/content.bin");
    ASSERT_FALSE(crc.empty());
    EXPECT_EQ(c.ask("GET_STATUS"), "GET_STATUS PLAYING Test Core,content,crc32=" + crc + "\n");
    EXPECT_EQ(c.ask("GET_CONFIG_PARAM video_fullscreen"),
              "GET_CONFIG_PARAM video_fullscreen false\n");
    EXPECT_EQ(c.ask("GET_CONFIG_PARAM nonsense"), "GET_CONFIG_PARAM nonsense unsupported\n");

    // Memory round trips, bounded by the descriptor that holds the address.
    EXPECT_EQ(c.ask("READ_CORE_MEMORY 0 8"), "READ_CORE_MEMORY 0 54 53 54 43 4F 52 45 31\n");
    EXPECT_EQ(c.ask("WRITE_CORE_MEMORY 10010 de ad BE"), "WRITE_CORE_MEMORY 10010 3\n");
    EXPECT_EQ(c.ask("READ_CORE_MEMORY 10010 3"), "READ_CORE_MEMORY 10010 DE AD BE\n");
    // Six bytes remain in save RAM from 0x107fa (its last four hold the core's frame counter).
    EXPECT_EQ(c.ask("WRITE_CORE_MEMORY 107fa 1 2 3 4 5 6 7 8"), "WRITE_CORE_MEMORY 107fa 6\n");
    std::string tail = c.ask("READ_CORE_MEMORY 107fa 100");
    EXPECT_EQ(tail.substr(0, 29), "READ_CORE_MEMORY 107fa 01 02 ");
    EXPECT_EQ(tail.size(), std::string("READ_CORE_MEMORY 107fa").size() + 3 * 6 + 1);
    EXPECT_EQ(c.ask("READ_CORE_MEMORY 80000000 4"),
              "READ_CORE_MEMORY 80000000 -1 no descriptor for address\n");
    std::string huge = c.ask("READ_CORE_MEMORY 0 4000000000");
    EXPECT_EQ(huge.size(), std::string("READ_CORE_MEMORY 0").size() + 3 * 4096 + 1);
    EXPECT_EQ(c.ask("READ_CORE_RAM 10010 2"), "READ_CORE_RAM 10010 DE AD\n");
    EXPECT_EQ(c.ask("READ_CORE_RAM fff 5"),
              "READ_CORE_RAM fff " + c.ask("READ_CORE_MEMORY fff 1").substr(21));
    EXPECT_EQ(c.ask("READ_CORE_RAM 90000 2"), "READ_CORE_RAM 90000 -1\n");

    // Unknown commands, a hotkey name with a trailing space, and a failed action get no reply.
    EXPECT_TRUE(c.unanswered("VERSIONX"));
    EXPECT_TRUE(c.unanswered("QUIT "));
    EXPECT_TRUE(c.unanswered("READ_CORE_MEMORY 0"));

    // Pause, then each FRAMEADVANCE runs exactly one frame.
    c.send("PAUSE_TOGGLE");
    ASSERT_TRUE(c.wait_reply("GET_STATUS", "GET_STATUS PAUSED"));
    long before = c.steady_frame_counter();
    ASSERT_GE(before, 0) << "frames run while paused";
    for (int i = 1; i <= 2; i++)
    {
        c.send("FRAMEADVANCE");
        EXPECT_TRUE(c.wait_frame(before + i)) << "advance " << i;
    }
    EXPECT_EQ(c.steady_frame_counter(), before + 2);
    // Two commands in one datagram run in order.
    c.send("VERSION\nGET_CONFIG_PARAM video_fullscreen\n");
    EXPECT_FALSE(c.recv().empty());
    EXPECT_EQ(c.recv(), "GET_CONFIG_PARAM video_fullscreen false\n");
}

// A setting can name another address to bind to; the socket is then bound there and nowhere else.
TEST_F(CommandInterface, BindAddressComesFromTheSetting)
{
    App app(dir, 0, false, "network_cmd_address = \"127.0.0.2\"\n");
    const pid_t pid = app.process().pid();
    unsigned bound = 0;
    app_process::wait_until([&] { return (bound = loopback_udp_port_of(pid, 0x7F000002)) != 0; });
    EXPECT_NE(bound, 0u);
    EXPECT_EQ(loopback_udp_port_of(pid), 0u);
}

TEST_F(CommandInterface, NoContentRunsTheDummyCore)
{
    App app(dir, 0, false);
    Client c(app.port());
    ASSERT_TRUE(c.wait_ready());
    EXPECT_EQ(c.ask("GET_STATUS"), "GET_STATUS CONTENTLESS");
    EXPECT_EQ(c.ask("READ_CORE_MEMORY 80000000 4"),
              "READ_CORE_MEMORY 80000000 -1 no memory map defined\n");
}

// Commands read from standard input run line by line, answers on standard output; a line too long
// for the buffer is dropped whole and the lines after it still run.
TEST_F(CommandInterface, StandardInputCommandsRunLineByLine)
{
    ASSERT_EQ(
        run_on_stdin(
            "", "VERSION\n" + std::string(6000, 'A') + "\nGET_CONFIG_PARAM video_fullscreen\n", 60),
        0);
    std::string out = app_process::read_file(dir + "/out.txt");
    size_t first = out.find('\n');
    ASSERT_NE(first, std::string::npos) << out;
    EXPECT_GT(first, 0u);
    EXPECT_EQ(out.find("AAAA"), std::string::npos) << out;
    EXPECT_EQ(out.substr(first + 1), "GET_CONFIG_PARAM video_fullscreen false\n");
}

// A hotkey command waiting on standard input at start runs, although the start-up input flush
// drops the keys held in the first frames.
TEST_F(CommandInterface, AHotkeyCommandReadAtStartIsNotFlushed)
{
    ASSERT_EQ(run_on_stdin("quit_press_twice = \"false\"\n", "QUIT\n", 600), 0);
    std::string err = app_process::read_file(dir + "/err.txt");
    size_t at = err.find("deinit after ");
    ASSERT_NE(at, std::string::npos) << err;
    unsigned runs =
        (unsigned)std::strtoul(err.c_str() + at + std::strlen("deinit after "), nullptr, 10);
    EXPECT_LT(runs, 600u) << "the QUIT command was dropped";
}

TEST_F(CommandInterface, CommandSender)
{
    // The receiver's own port, of the system's choice.
    int fd = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    ASSERT_EQ(bind(fd, (sockaddr *)&a, sizeof a), 0);
    ASSERT_EQ(getsockname(fd, (sockaddr *)&a, &len), 0);
    const int port = ntohs(a.sin_port);
    std::string base = std::string("'") + QUORVANE_APP + "' --command ";
    EXPECT_EQ(
        std::system((base + "'PAUSE_TOGGLE;127.0.0.1;" + std::to_string(port) + "' >/dev/null 2>&1")
                        .c_str()),
        0);
    char buf[64] = {0};
    pollfd p = {fd, POLLIN, 0};
    ASSERT_GT(poll(&p, 1, (int)app_process::hang_guard.count()), 0);
    ssize_t n = recv(fd, buf, sizeof buf, 0);
    EXPECT_EQ(std::string(buf, (size_t)std::max<ssize_t>(n, 0)), "PAUSE_TOGGLE");
    EXPECT_NE(std::system(
                  (base + "'NOT_A_COMMAND;127.0.0.1;" + std::to_string(port) + "' >/dev/null 2>&1")
                      .c_str()),
              0);
    close(fd);
}

} // namespace
