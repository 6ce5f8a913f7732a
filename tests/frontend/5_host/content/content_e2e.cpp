// quorvane_app on the test core: content from a zip member, through a soft patch and through a
// cache copy reaches the core byte for byte with the CRC that zlib gives; a state saved over the
// command interface loads back after a restart.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "support/app_process.h"
#include "support/udp_app.h"

using app_process::python;
using app_process::read_file;
using app_process::write_file;

namespace
{

uint32_t fnv1a(const std::string &bytes)
{
    uint32_t h = 0x811C9DC5u;
    for (unsigned char c : bytes)
        h = (h ^ c) * 0x01000193u;
    return h;
}

class ContentE2E : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const ::testing::TestInfo *info = ::testing::UnitTest::GetInstance()->current_test_info();
        dir = app_process::test_home() + "/content_e2e_" + info->name();
        ASSERT_EQ(std::system(("rm -rf '" + dir + "' && mkdir -p '" + dir + "/data'").c_str()), 0);
    }

    // Starts the app with the command interface on; extra_env as for app_process::Process.
    std::unique_ptr<app_process::Process> start(const std::string &content,
                                                const std::vector<std::string> &env,
                                                const std::string &extra_config = "")
    {
        std::string cfg = dir + "/cmd.cfg";
        write_file(cfg, "network_cmd_enable = \"true\"\nnetwork_cmd_port = \"0\"\n"
                        "config_save_on_exit = \"false\"\nload_dummy_on_core_shutdown = \"false\"\n"
                        "savestate_auto_save = \"false\"\nquit_press_twice = \"false\"\n" +
                            extra_config);
        std::vector<std::string> full_env = {"XDG_DATA_HOME=" + dir + "/data",
                                             "TESTCORE_TRACE=" + dir + "/trace.txt"};
        full_env.insert(full_env.end(), env.begin(), env.end());
        std::vector<std::string> args = {QUORVANE_APP, "-L",   TESTCORE_PATH,
                                         "-c",         cfg,    "--log-file=" + dir + "/log.txt",
                                         "-v",         content};
        auto app = std::make_unique<app_process::Process>(args, dir + "/stdout.txt", full_env);
        // The command interface binds a port of the system's choice, read back from the app.
        port = (int)command_port_of(*app);
        return app;
    }

    // Quits through the command interface: the run loop ends between two frames and the exit
    // work is done. (A stop signal instead gives a core frame a short grace before the program
    // ends without that work, which a busy machine can outlast.)
    void stop(udp_app::Client &c, app_process::Process &p)
    {
        c.send("QUIT");
        ASSERT_TRUE(p.wait_exit());
        EXPECT_EQ(p.exit_code(), 0) << "the app's output:\n" << read_file(dir + "/stdout.txt");
    }

    // The crc32 field of GET_STATUS.
    std::string status_crc(udp_app::Client &c)
    {
        std::string r = c.ask("GET_STATUS");
        size_t at = r.find("crc32=");
        if (at == std::string::npos)
            return "";
        std::string v = r.substr(at + 6);
        while (!v.empty() && (v.back() == '\n' || v.back() == '\r'))
            v.pop_back();
        return v;
    }

    // The frame counter, input checksum and the work area the core writes each frame.
    std::string memory(udp_app::Client &c)
    {
        return c.ask("READ_CORE_MEMORY 8 8") + c.ask("READ_CORE_MEMORY 100 256");
    }

    std::string dir;
    int port = 0;
};

struct content_case
{
    const char *what;
    // Files the case makes (python), the content argument and the bytes the core must get.
    std::string setup;
    std::string argument;
    std::vector<std::string> env;
    std::string extra_config;
    bool crc_logged_at_load;
};

// Each way content reaches the core; the bytes the core saw are compared through the core's
// trace, the CRC through the command interface and the log.
TEST_F(ContentE2E, ContentReachesTheCoreByteExactWithTheZlibCrc)
{
    std::vector<content_case> cases = {
        {"zip member",
         "rom = bytes((i * 31 + 7) & 255 for i in range(3000))\n"
         "z = zipfile.ZipFile(D + '/game.zip', 'w', zipfile.ZIP_DEFLATED)\n"
         "z.writestr('readme.txt', b'not content')\nz.writestr('rom.bin', rom)\nz.close()\n"
         "open(D + '/expected', 'wb').write(rom)\n",
         "/game.zip#rom.bin",
         {},
         "",
         true},
        // Named from the current folder, as a user types it.
        {"zip member, relative",
         "rom = bytes((i * 13 + 3) & 255 for i in range(2500))\n"
         "z = zipfile.ZipFile(D + '/game.zip', 'w', zipfile.ZIP_DEFLATED)\n"
         "z.writestr('rom.bin', rom)\nz.close()\n"
         "open(D + '/expected', 'wb').write(rom)\n",
         "game.zip#rom.bin",
         {},
         "",
         true},
        // The archive alone, from its folder: its first member loads.
        {"zip, relative",
         "rom = bytes((i * 11 + 7) & 255 for i in range(1800))\n"
         "z = zipfile.ZipFile(D + '/game.zip', 'w', zipfile.ZIP_DEFLATED)\n"
         "z.writestr('rom.bin', rom)\nz.close()\n"
         "open(D + '/expected', 'wb').write(rom)\n",
         "game.zip",
         {},
         "",
         true},
        {"soft patch",
         "base = bytes((i * 5) & 255 for i in range(2000))\n"
         "open(D + '/game.bin', 'wb').write(base)\n"
         "ips = b'PATCH' + bytes([0, 0, 16, 0, 3]) + b'XYZ' + b'EOF'\n"
         "open(D + '/game.ips', 'wb').write(ips)\n"
         "p = bytearray(base); p[16:19] = b'XYZ'\n"
         "open(D + '/expected', 'wb').write(bytes(p))\n",
         "/game.bin",
         {},
         "",
         true},
        // A core without file-system support reading content outside the home folder: it gets a
        // copy in the cache folder, which must not touch the user's file of the same name there.
        {"cache copy",
         "data = bytes((i * 11 + 1) & 255 for i in range(4000))\n"
         "os.makedirs(D + '/home/cache', exist_ok=True)\n"
         "open(D + '/game.bin', 'wb').write(data)\n"
         "open(D + '/home/cache/game.bin', 'wb').write(b'the user file')\n"
         "open(D + '/expected', 'wb').write(data)\n",
         "/game.bin",
         {"TESTCORE_NEED_FULLPATH=1", "TESTCORE_NO_VFS=1", "HOME=@/home"},
         "cache_directory = \"@/home/cache\"\n",
         false},
    };
    // Each case has a folder of its own, kept after the test with the app's output and log.
    const std::string base = dir;
    for (size_t i = 0; i < cases.size(); i++)
    {
        content_case &c = cases[i];
        SCOPED_TRACE(c.what);
        dir = base + "/case" + std::to_string(i);
        ASSERT_EQ(std::system(("mkdir -p '" + dir + "/data'").c_str()), 0);
        std::string script = "import os, zipfile, zlib\nD = '" + dir + "'\n" + c.setup +
                             "print('%x' % zlib.crc32(open(D + '/expected', 'rb').read()))\n";
        std::string want_crc = python(dir, script);
        ASSERT_FALSE(want_crc.empty());
        std::string expected = read_file(dir + "/expected");
        for (std::string &e : c.env)
            if (e.find('@') != std::string::npos)
                e.replace(e.find('@'), 1, dir);
        std::string cfg = c.extra_config;
        if (cfg.find('@') != std::string::npos)
            cfg.replace(cfg.find('@'), 1, dir);

        // A relative argument is given from inside the test folder.
        bool relative = c.argument[0] != '/';
        char cwd[4096];
        ASSERT_NE(getcwd(cwd, sizeof(cwd)), nullptr);
        if (relative)
            ASSERT_EQ(chdir(dir.c_str()), 0);
        auto app = start(relative ? c.argument : dir + c.argument, c.env, cfg);
        ASSERT_EQ(chdir(cwd), 0);
        udp_app::Client client(port, app.get());
        ASSERT_TRUE(client.wait_ready());
        std::string trace = read_file(dir + "/trace.txt");
        std::ostringstream want_load;
        want_load << "size=" << expected.size() << " fnv=" << std::hex;
        want_load.width(8);
        want_load.fill('0');
        want_load << fnv1a(expected);
        EXPECT_NE(trace.find(want_load.str()), std::string::npos) << trace;
        EXPECT_EQ(status_crc(client), want_crc);
        std::string log = read_file(dir + "/log.txt");
        bool logged = log.find("[CONTENT LOAD]: CRC32: 0x" + want_crc + "\n") != std::string::npos;
        EXPECT_EQ(logged, c.crc_logged_at_load);
        stop(client, *app);
        if (c.argument == "/game.bin" && !c.env.empty())
        {
            EXPECT_EQ(read_file(dir + "/home/cache/game.bin"), "the user file");
            EXPECT_NE(read_file(dir + "/log.txt").find("Removing temporary content file"),
                      std::string::npos);
            // Only the user's file is left in the cache folder.
            EXPECT_EQ(python(dir, "import os\nprint(sorted(os.listdir('" + dir + "/home/cache')))"),
                      "['game.bin']");
        }
    }
}

// The state container as a file, written over the command interface, read back by a new start.
TEST_F(ContentE2E, StateSavedOverTheCommandInterfaceLoadsAfterARestart)
{
    write_file(dir + "/content.bin", std::string(500, 'q'));
    std::string state = dir + "/data/quorvane/states/content.state";
    std::string saved_memory;
    long saved_frame = -1;
    {
        auto app = start(dir + "/content.bin", {});
        udp_app::Client c(port, app.get());
        ASSERT_TRUE(c.wait_ready());
        // The app answers before its core has run a frame: the pause waits for one. Once the app
        // says it is paused, no frame runs until a frame advance.
        ASSERT_TRUE(app_process::wait_until([&] { return c.frame_counter() > 0; }));
        c.send("PAUSE_TOGGLE");
        ASSERT_TRUE(c.wait_reply("GET_STATUS", "GET_STATUS PAUSED"));
        saved_frame = c.frame_counter();
        saved_memory = memory(c);
        ASSERT_EQ(saved_memory.compare(0, 19, "READ_CORE_MEMORY 8 "), 0) << saved_memory;
        // While paused the state keys act on a frame-advance frame, before that frame runs. Keys
        // of one datagram are pressed in the same pass.
        c.send("FRAMEADVANCE\nSAVE_STATE");
        ASSERT_TRUE(app_process::wait_until([&] { return read_file(state).size() == 3896u; }));
        stop(c, *app);
    }
    std::string file = read_file(state);
    ASSERT_EQ(file.size(), 3896u);
    EXPECT_EQ(file.substr(0, 12), std::string("QVSTATE\x01MEM ", 12));
    uint32_t core_size = (uint8_t)file[12] | (uint8_t)file[13] << 8 | (uint8_t)file[14] << 16 |
                         (uint32_t)(uint8_t)file[15] << 24;
    ASSERT_EQ(core_size, 3872u);
    EXPECT_EQ(file.substr(16, 8), "TCSTATE1");
    EXPECT_EQ(file.substr(16 + 3872), std::string("END \0\0\0\0", 8));

    // The new start pauses past the state's frame, so that the load has something to change.
    auto app = start(dir + "/content.bin", {});
    udp_app::Client c(port, app.get());
    ASSERT_TRUE(c.wait_ready());
    ASSERT_TRUE(app_process::wait_until([&] { return c.frame_counter() > saved_frame; }));
    c.send("PAUSE_TOGGLE");
    ASSERT_TRUE(c.wait_reply("GET_STATUS", "GET_STATUS PAUSED"));
    EXPECT_NE(memory(c), saved_memory);
    c.send("FRAMEADVANCE\nLOAD_STATE");
    EXPECT_TRUE(app_process::wait_until([&] { return memory(c) == saved_memory; }));
    stop(c, *app);
}

// Under a file-size limit that the state does not fit, a save fails and leaves the old state; the
// program goes on and ends normally, its exit work done.
TEST_F(ContentE2E, StateSaveBeyondTheFileSizeLimitFailsAndTheProgramGoesOn)
{
    write_file(dir + "/content.bin", std::string(500, 'q'));
    std::string states = dir + "/data/quorvane/states";
    ASSERT_EQ(std::system(("mkdir -p '" + states + "'").c_str()), 0);
    write_file(states + "/content.state", "the old state");
    std::string cfg = dir + "/cmd.cfg";
    write_file(cfg, "network_cmd_enable = \"true\"\nnetwork_cmd_port = \"0\"\n"
                    "config_save_on_exit = \"false\"\nsavestate_auto_save = \"false\"\n");
    // The state is 3896 bytes. The program writes no log here: a verbose log would pass the limit
    // before the save.
    struct rlimit old_limit, limit;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old_limit), 0);
    limit = old_limit;
    limit.rlim_cur = 3000;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
    auto app = std::make_unique<app_process::Process>(
        std::vector<std::string>{QUORVANE_APP, "-L", TESTCORE_PATH, "-c", cfg,
                                 dir + "/content.bin"},
        dir + "/stdout.txt", std::vector<std::string>{"XDG_DATA_HOME=" + dir + "/data"});
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &old_limit), 0);
    port = (int)command_port_of(*app);

    udp_app::Client c(port, app.get());
    ASSERT_TRUE(c.wait_ready());
    c.send("SAVE_STATE");
    // The program goes on after the save; queued work, the save included, ends before it exits.
    EXPECT_NE(c.ask("GET_STATUS").find("PLAYING"), std::string::npos)
        << "the program did not go on";
    app->signal(SIGTERM);
    ASSERT_TRUE(app->wait_exit());
    EXPECT_EQ(app->term_signal(), 0);
    EXPECT_EQ(app->exit_code(), 0);
    EXPECT_EQ(read_file(states + "/content.state"), "the old state");
}

// A start from the command line whose content cannot be loaded ends with status 1, and says why
// without -v (the log's errors are written only when it is verbose).
TEST_F(ContentE2E, AStartWhoseContentFailsSaysWhyWithoutVerbosity)
{
    std::string cfg = dir + "/plain.cfg";
    write_file(cfg, "config_save_on_exit = \"false\"\n");
    app_process::Process app({QUORVANE_APP, "-L", TESTCORE_PATH, "-c", cfg, dir + "/missing.bin"},
                             dir + "/stdout.txt", {"XDG_DATA_HOME=" + dir + "/data"});
    ASSERT_TRUE(app.started());
    ASSERT_TRUE(app.wait_exit());
    EXPECT_EQ(app.exit_code(), 1);
    const std::string out = read_file(dir + "/stdout.txt");
    const size_t at = out.find("Init failed: ");
    ASSERT_NE(at, std::string::npos) << out;
    const std::string why = out.substr(at + 13, out.find('\n', at) - at - 13);
    EXPECT_FALSE(why.empty()) << out;
}

} // namespace
