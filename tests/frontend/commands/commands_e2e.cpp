// quorvane_app on the test core driven over its UDP command interface: state slots and rewind.
#include <gtest/gtest.h>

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
#include <thread>
#include <vector>

// The tests check the app from outside: they spawn it as a child process, send it text datagrams
// on loopback, and judge the result from core memory read back the same way, from files it writes
// and from its log. The fixture supplies an empty directory and a port, a test body starts the app
// with the settings it needs, and the client must see an answer before the test goes on. Commands
// sent without a reply are given a fixed wait to take effect. The hosting test instead runs the
// app to its end through a shell.
extern char **environ;

namespace
{

std::string home()
{
    const char *h = std::getenv("QV_TEST_HOME");
    return h ? h : "/tmp";
}

// The stream closes on return, so the text is on file before a process that reads it is started.
void write_file(const std::string &path, const std::string &text)
{
    std::ofstream f(path, std::ios::binary);
    f << text;
}

// One quorvane_app process with the command interface on a port of its own.
class App
{
  public:
    // Writes the config before spawning, since the child reads it at startup. The frame limit
    // bounds the child's life, and `-S` points at the directory where the tests look for
    // `content.state`.
    App(const std::string &dir, int port, bool with_content, const std::string &extra_config = "")
    {
        std::string cfg = dir + "/cmd.cfg";
        write_file(cfg, "network_cmd_enable = \"true\"\nnetwork_cmd_port = \"" + std::to_string(port) +
                            "\"\nconfig_save_on_exit = \"false\"\nload_dummy_on_core_shutdown = \"false\"\n" +
                            extra_config);
        std::vector<std::string> args = {QUORVANE_APP, "-c", cfg, "--max-frames=20000", "-S", dir,
                                         "--log-file=" + dir + "/log.txt", "-v"};
        if (with_content)
        {
            // Goes right after the program name, giving `-L core -c cfg ...` with the content path
            // last.
            args.insert(args.begin() + 1, {"-L", TESTCORE_PATH});
            args.push_back(dir + "/content.bin");
        }
        // The pointers refer into the strings of `args`, so `args` must be complete by now and
        // outlive the spawn call.
        std::vector<char *> argv;
        for (auto &a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_addopen(&fa, 1, (dir + "/stdout.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        // Runs after the open, so that stderr joins stdout in the file; the child performs these
        // actions in the order they were added.
        posix_spawn_file_actions_adddup2(&fa, 1, 2);
        // posix_spawn returns an error number and may leave the pid unspecified on failure, so it
        // is reset for the destructor to test.
        if (posix_spawn(&pid_, QUORVANE_APP, &fa, nullptr, argv.data(), environ) != 0)
            pid_ = -1;
        posix_spawn_file_actions_destroy(&fa);
    }
    ~App()
    {
        // The guard matters: kill with a pid of -1 would signal every process this user may
        // signal. Waiting reaps the child, so it has ended before the next test begins.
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
    // UDP reports no delivery: a datagram sent before the app listens is simply lost, which is why
    // tests call wait_ready first.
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
        // Larger than the biggest UDP payload over IPv4 (65507 bytes), so a reply is not cut
        // short.
        char buf[65536];
        ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
        return n > 0 ? std::string(buf, (size_t)n) : "";
    }
    std::string ask(const std::string &cmd, int timeout_ms = 3000)
    {
        send(cmd);
        return recv(timeout_ms);
    }
    // Asks repeatedly because early requests can be lost while the app starts; 100 tries of 100 ms
    // give it about ten seconds.
    bool wait_ready()
    {
        for (int i = 0; i < 100; i++)
            if (!ask("VERSION", 100).empty())
                return true;
        return false;
    }
    // The frame counter of the test core (system RAM offset 8, little-endian).
    long frame_counter()
    {
        // The address is in hexadecimal, as are the returned bytes: `2c 01 00 00` gives 0x2c +
        // (0x01 << 8) = 300. A timeout or a reply of another form gives -1.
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

// Binding to port 0 lets the kernel pick an unused port, getsockname reads which one, and closing
// the socket leaves it for the app to bind.
int free_udp_port()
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

bool exists(const std::string &path)
{
    struct stat sb;
    return stat(path.c_str(), &sb) == 0;
}

void settle()
{
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
}

// The directory is named after the test and wiped first, so a state file or log left by an earlier
// run cannot satisfy a check.
class CommandsE2E : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        dir = home() + "/cmds_" + ::testing::UnitTest::GetInstance()->current_test_info()->name();
        ASSERT_EQ(std::system(("rm -rf '" + dir + "' && mkdir -p '" + dir + "'").c_str()), 0);
        write_file(dir + "/content.bin", std::string(512, 'q'));
        port = free_udp_port();
    }
    // Pauses the running app and returns the frame counter it stopped at.
    long pause(Client &c)
    {
        // This is a toggle, so the app must be running when it is called. Two equal readings 300
        // ms apart show that frames have stopped.
        c.send("PAUSE_TOGGLE");
        settle();
        long at = c.frame_counter();
        settle();
        EXPECT_EQ(c.frame_counter(), at) << "still running";
        return at;
    }
    void advance(Client &c, int frames)
    {
        // One command per wait, so that each frame has run before the next is requested.
        for (int i = 0; i < frames; i++)
        {
            c.send("FRAMEADVANCE");
            settle();
        }
    }
    std::string dir;
    int port = 0;
};

// Successful loads of a state into the test core (system RAM offset 0x1C).
long unserialize_count(Client &c)
{
    // Reads only one byte, at hexadecimal address 1c; -1 tells a missing reply from a count of
    // zero.
    std::string r = c.ask("READ_CORE_MEMORY 1c 1");
    unsigned b = 0;
    return std::sscanf(r.c_str(), "READ_CORE_MEMORY 1c %x", &b) == 1 ? (long)b : -1;
}

// While paused the state keys act on a frame-advance frame, before the frame runs.
TEST_F(CommandsE2E, StateSavedAndLoadedBackWhilePaused)
{
    App app(dir, port, true);
    Client c(port);
    ASSERT_TRUE(c.wait_ready());
    long at = pause(c);
    ASSERT_GT(at, 0);

    // Both commands travel in one datagram so that they meet on the same frame. With `at` = 100,
    // the state holds 100 and the frame then makes it 101.
    c.send("FRAMEADVANCE\nSAVE_STATE");
    settle();
    EXPECT_TRUE(exists(dir + "/content.state"));
    advance(c, 2);
    ASSERT_EQ(c.frame_counter(), at + 3);
    c.send("FRAMEADVANCE\nLOAD_STATE");
    settle();
    // Two more frames gave 103; the load restores 100 and the frame run after it gives 101, not
    // 104.
    EXPECT_EQ(c.frame_counter(), at + 1);
    EXPECT_EQ(unserialize_count(c), 1);
}

TEST_F(CommandsE2E, HardcoreModeRefusesStateLoads)
{
    App app(dir, port, true, "cheevos_enable = \"true\"\ncheevos_hardcore_mode_enable = \"true\"\n");
    Client c(port);
    ASSERT_TRUE(c.wait_ready());
    c.send("SAVE_STATE");
    // The app is not paused here, so the file is polled for, up to 20 waits of 300 ms or six
    // seconds.
    for (int i = 0; i < 20 && !exists(dir + "/content.state"); i++)
        settle();
    ASSERT_TRUE(exists(dir + "/content.state"));
    c.send("LOAD_STATE");
    settle();
    settle();
    // Zero, not -1, means the core's memory was read and no load had reached it, although the
    // state file exists.
    EXPECT_EQ(unserialize_count(c), 0);
    EXPECT_GT(c.frame_counter(), 0);

    // A write to core memory through the command interface ends hardcore mode: the byte lands,
    // the log says why, and state loads work again.
    c.send("WRITE_CORE_RAM 10000 5A");
    // Reading the byte back also shows that the write was handled before the load is tried again.
    EXPECT_EQ(c.ask("READ_CORE_RAM 10000 1"), "READ_CORE_RAM 10000 5A\n");
    c.send("LOAD_STATE");
    for (int i = 0; i < 20 && unserialize_count(c) == 0; i++)
        settle();
    EXPECT_EQ(unserialize_count(c), 1);
    std::ifstream log(dir + "/log.txt");
    std::string text((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("Achievements hardcore mode disabled by WRITE_CORE_RAM"), std::string::npos);
}

TEST_F(CommandsE2E, RewindStepsBackOneFramePerPress)
{
    App app(dir, port, true,
            "rewind_enable = \"true\"\nrewind_granularity = \"1\"\nrewind_buffer_size = \"4000000\"\n");
    Client c(port);
    ASSERT_TRUE(c.wait_ready());
    long at = pause(c);
    advance(c, 5);
    ASSERT_EQ(c.frame_counter(), at + 5);
    // The first rewound frame loads the newest state and runs it again; every later press goes
    // one frame back.
    c.send("REWIND");
    settle();
    EXPECT_EQ(c.frame_counter(), at + 5);
    // With `at` = 100 the counter stood at 105 after the first press; these three must give 104,
    // 103 and 102.
    for (int i = 1; i <= 3; i++)
    {
        c.send("REWIND");
        settle();
        EXPECT_EQ(c.frame_counter(), at + 5 - i) << "press " << i;
    }
}

std::string read_file(const std::string &path)
{
    // A file that cannot be opened yields an empty string, so a search for a log line in it fails.
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

// Hosting from the command line: the content still runs, and the log says why no session started.
TEST_F(CommandsE2E, HostingFromTheCommandLineReportsThatSessionsAreUnavailable)
{
    write_file(dir + "/plain.cfg", "config_save_on_exit = \"false\"\nload_dummy_on_core_shutdown = \"false\"\n");
    // The `cd` lets the relative `content.bin` resolve. The shell returns only when the app has
    // ended after five frames, so the log is complete when it is read.
    std::string cmd = "cd '" + dir + "' && '" QUORVANE_APP "' -L '" TESTCORE_PATH "' -c '" + dir +
                      "/plain.cfg' --host content.bin --max-frames=5 -v --log-file='" + dir +
                      "/host.log' > /dev/null 2>&1";
    int rc = std::system(cmd.c_str());
    // The exit status has meaning only after a normal exit, so a death by signal stops the test
    // here.
    ASSERT_TRUE(WIFEXITED(rc));
    EXPECT_EQ(WEXITSTATUS(rc), 0);
    std::string log = read_file(dir + "/host.log");
    EXPECT_NE(log.find("[ERROR] [Netplay]: Netplay sessions are not available in this build."), std::string::npos);
    EXPECT_NE(log.find("[WARN] Failed to initialize netplay."), std::string::npos);
    EXPECT_NE(log.find("testcore: loaded"), std::string::npos);
}

} // namespace
