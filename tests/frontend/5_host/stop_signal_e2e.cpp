// Interrupt, terminate and hang-up signals end quorvane_app with its exit work done, also while the
// core's frames are slow or never return; so does the loss of the X server its window is on. How
// quickly it ends is a figure for a benchmark, not a deadline here: the waits below only guard
// against a hang, and the slow frame is far longer than they are, so that only the take-over can
// end it.
#include <gtest/gtest.h>

#include "support/app_process.h"
#include "support/xvfb.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace
{

using app_process::Process;
using app_process::read_file;
using app_process::test_home;
using app_process::wait_for_text;
using app_process::write_file;
using namespace std::chrono_literals;

// The frame number the test core keeps in the last four bytes of its save RAM.
long save_ram_frame(const std::string &srm)
{
    std::string bytes = read_file(srm);
    if (bytes.size() != 2048)
        return -1;
    const unsigned char *p = (const unsigned char *)bytes.data() + 2044;
    return (long)((uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 |
                  (uint32_t)p[3] << 24);
}

class StopSignal : public ::testing::Test
{
protected:
    void SetUp() override
    {
        fresh();
    }
    // An empty folder with the content and a configuration of two keys.
    void fresh()
    {
        dir = test_home() + "/stop_" +
              ::testing::UnitTest::GetInstance()->current_test_info()->name();
        ASSERT_EQ(std::system(("rm -rf '" + dir + "' && mkdir -p '" + dir + "/data'").c_str()), 0);
        write_file(dir + "/content.bin", std::string(700, 'c'));
        config = dir + "/stop.cfg";
        // Only what the test needs: an exit that writes the configuration adds every other key. The
        // null video driver keeps the exit work to the run loop's own (no graphics teardown).
        write_file(config,
                   "config_save_on_exit = \"true\"\nload_dummy_on_core_shutdown = \"false\"\n"
                   "video_driver = \"null\"\n");
    }
    Process *start(const std::vector<std::string> &env, const std::string &output = "")
    {
        std::vector<std::string> e = {"XDG_DATA_HOME=" + dir + "/data",
                                      "TESTCORE_TRACE=" + dir + "/trace.txt"};
        e.insert(e.end(), env.begin(), env.end());
        app.reset(new Process({QUORVANE_APP, "-L", TESTCORE_PATH, "-c", config,
                               dir + "/content.bin", "-v", "--log-file=" + dir + "/log.txt"},
                              output.empty() ? dir + "/stdout.txt" : output, e));
        return app.get();
    }
    std::string srm() const
    {
        return dir + "/data/quorvane/saves/content.srm";
    }
    std::string dir, config;
    std::unique_ptr<Process> app;
};

TEST_F(StopSignal, EndsWithConfigAndSaveRamWritten)
{
    struct Case
    {
        const char *what;
        std::vector<std::string> env;
        int sig;
        const char *running; // trace text that shows the core is where the case wants it
        long min_frame;      // the save RAM written holds at least this frame number
        bool hung;           // ... and exactly that one, as the core never finishes it
    } cases[] = {
        {"responsive core, terminate", {}, SIGTERM, "run frame=3", 3, false},
        {"responsive core, interrupt", {}, SIGINT, "run frame=3", 3, false},
        {"responsive core, hang-up", {}, SIGHUP, "run frame=3", 3, false},
        {"slow frames", {"TESTCORE_FRAME_MS=600000"}, SIGTERM, "run frame=1", 1, false},
        {"frame that never returns", {"TESTCORE_HANG_AT=4"}, SIGTERM, "hang frame=4", 4, true},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.what);
        ASSERT_NO_FATAL_FAILURE(fresh());
        Process *p = start(c.env);
        ASSERT_TRUE(p->started());
        ASSERT_TRUE(wait_for_text(dir + "/trace.txt", c.running));
        p->signal(c.sig);
        // A hang guard only: the slow frame lasts ten minutes, which only the take-over cuts short.
        ASSERT_TRUE(p->wait_exit()) << "still running after the signal";
        EXPECT_EQ(p->exit_code(), 0);

        std::string cfg = read_file(config);
        EXPECT_NE(cfg.find("video_fullscreen = "), std::string::npos)
            << "configuration not written";
        long frame = save_ram_frame(srm());
        if (c.hung)
            EXPECT_EQ(frame, c.min_frame) << "save RAM as the core held it in the hung frame";
        else
            EXPECT_GE(frame, c.min_frame);
        app.reset();
    }
}

// The log on a pipe whose reader went away: the next log line fails to be written, which ends that
// log, not the program; a terminate signal still ends it with its exit work done.
TEST_F(StopSignal, ALogPipeWithoutAReaderEndsTheLogNotTheProgram)
{
    std::string fifo = dir + "/log.fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // Not inherited by the child: it must not hold a read end itself.
    int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    // The log goes to the standard error stream, which is the pipe.
    write_file(config, read_file(config) + "log_to_file = \"false\"\n");
    std::vector<std::string> e = {"XDG_DATA_HOME=" + dir + "/data",
                                  "TESTCORE_TRACE=" + dir + "/trace.txt"};
    app.reset(new Process(
        {QUORVANE_APP, "-L", TESTCORE_PATH, "-c", config, dir + "/content.bin", "-v"}, fifo, e));
    ASSERT_TRUE(app->started());
    ASSERT_TRUE(wait_for_text(dir + "/trace.txt", "run frame=3"));
    close(reader);
    // Every line of the exit is written after the reader left.
    app->signal(SIGTERM);
    ASSERT_TRUE(app->wait_exit());
    EXPECT_EQ(app->term_signal(), 0) << "ended by signal " << app->term_signal();
    EXPECT_EQ(app->exit_code(), 0);
    EXPECT_NE(read_file(config).find("video_fullscreen = "), std::string::npos)
        << "configuration not written";
    EXPECT_GE(save_ram_frame(srm()), 3);
}

// A second signal does not wait for the exit work: the process ends at once by the signal handled
// second (the two may be handled in either order).
TEST_F(StopSignal, SecondSignalEndsAtOnce)
{
    Process *p = start({"TESTCORE_HANG_AT=2"});
    ASSERT_TRUE(wait_for_text(dir + "/trace.txt", "hang frame=2"));
    p->signal(SIGINT);
    p->signal(SIGTERM);
    ASSERT_TRUE(p->wait_exit());
    EXPECT_TRUE(p->term_signal() == SIGTERM || p->term_signal() == SIGINT)
        << "status " << p->status();
    EXPECT_EQ(read_file(config).find("video_fullscreen"), std::string::npos)
        << "no exit work after the second";
}

// The X server of the window goes away (ended, or its machine lost): the program does not end
// inside Xlib, but closes the window and ends as after a close, with the save RAM and the
// configuration written.
TEST_F(StopSignal, LossOfTheXServerEndsWithConfigAndSaveRamWritten)
{
    testsupport::Xvfb x;
    if (!x.start())
        GTEST_SKIP() << "Xvfb could not be started";
    Process *p = start({"DISPLAY=" + x.display(), "WAYLAND_DISPLAY=", "SDL_VIDEODRIVER=x11"});
    ASSERT_TRUE(p->started());
    ASSERT_TRUE(wait_for_text(dir + "/trace.txt", "run frame=3"));
    x.stop();
    ASSERT_TRUE(p->wait_exit()) << "still running after the X server ended";
    EXPECT_EQ(p->term_signal(), 0) << "ended by signal " << p->term_signal();
    EXPECT_EQ(p->exit_code(), 0) << read_file(dir + "/stdout.txt");
    EXPECT_NE(read_file(dir + "/stdout.txt").find("connection to the X server was lost"),
              std::string::npos);
    EXPECT_NE(read_file(config).find("video_fullscreen = "), std::string::npos)
        << "configuration not written";
    EXPECT_GE(save_ram_frame(srm()), 3);
}

// What a run killed outright (SIGKILL, no exit work) was holding: the files it was writing under
// temporary names (the configuration's, a save's) and, had it been killed between writing its copy
// of the core for run-ahead's second instance and loading it, that copy's folder, in
// $XDG_RUNTIME_DIR or, without one, in the data folder (a copy is deleted once it is loaded, so a
// run that lives holds none). The next start removes them, since the run that made them no longer
// runs.
TEST_F(StopSignal, TheNextStartRemovesWhatAKilledRunLeft)
{
    const std::string rundir = dir + "/run";
    ASSERT_EQ(mkdir(rundir.c_str(), 0700), 0);
    write_file(config, read_file(config) +
                           "run_ahead_enabled = \"true\"\nrun_ahead_frames = \"1\"\n"
                           "run_ahead_secondary_instance = \"true\"\n");
    const struct
    {
        const char *where;
        std::string runtime_dir; // "" leaves XDG_RUNTIME_DIR empty
        std::string copies;      // where the copies of the core go
    } cases[] = {{"in XDG_RUNTIME_DIR", rundir, rundir},
                 {"in the data folder", "", dir + "/data/quorvane"}};
    for (const auto &c : cases)
    {
        SCOPED_TRACE(c.where);
        const std::vector<std::string> env = {"XDG_RUNTIME_DIR=" + c.runtime_dir};
        // A start before, so that the folders exist and the killed run writes into them.
        Process *p = start(env);
        ASSERT_TRUE(wait_for_text(dir + "/trace.txt", "run frame=3"));
        const std::string pid = std::to_string((long)p->pid());
        const std::string copy = c.copies + "/quorvane_temp." + pid + ".a1B2c3";
        ASSERT_EQ(mkdir(copy.c_str(), 0700), 0);
        write_file(copy + "/testcore.so", "the copy a kill before its load left");
        const std::string temps[] = {config + "." + pid + ".0.tmp", srm() + "." + pid + ".7.tmp"};
        for (const std::string &t : temps)
        {
            write_file(t, "cut short by the kill");
            ASSERT_EQ(read_file(t), "cut short by the kill") << t;
        }
        p->signal(SIGKILL);
        ASSERT_TRUE(p->wait_exit());
        ASSERT_EQ(p->term_signal(), SIGKILL);
        struct stat st;

        std::remove((dir + "/trace.txt").c_str());
        std::remove((dir + "/log.txt").c_str());
        p = start(env);
        ASSERT_TRUE(wait_for_text(dir + "/trace.txt", "run frame=3"));
        EXPECT_NE(stat(copy.c_str(), &st), 0) << copy;
        for (const std::string &t : temps)
            EXPECT_NE(stat(t.c_str(), &st), 0) << t;
        EXPECT_NE(read_file(dir + "/log.txt").find("left by a run (process " + pid + ")"),
                  std::string::npos);
        p->signal(SIGTERM);
        ASSERT_TRUE(p->wait_exit());
        app.reset();
    }
}

} // namespace
