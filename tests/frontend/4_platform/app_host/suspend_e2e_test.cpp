// quorvane_app on the test core, ended by a terminate signal: the suspension saves the
// configuration file when "config_save_on_exit" is on, says so in the log, and the process ends
// cleanly; with the setting off the file stays as it was.
#include <gtest/gtest.h>

#include "support/app_process.h"

#include <csignal>
#include <cstdlib>
#include <memory>
#include <string>

namespace
{

using app_process::Process;
using app_process::read_file;
using app_process::test_home;
using app_process::wait_for_text;
using app_process::write_file;
using namespace std::chrono_literals;

// Runs the application twice as a child process, once with saving on exit and once without, and
// ends each run with SIGTERM. Each run has its own folder for configuration, data, log and trace,
// so neither sees the other's files. The trace tells when to send the signal, and the log and
// configuration are read only after the process has ended.
TEST(Suspend, TerminateSignalSavesTheConfiguration)
{
    for (bool save : {true, false})
    {
        SCOPED_TRACE(save ? "save on exit" : "no save on exit");
        std::string dir = test_home() + (save ? "/suspend_on" : "/suspend_off");
        ASSERT_EQ(std::system(("rm -rf '" + dir + "' && mkdir -p '" + dir + "/data'").c_str()), 0);
        write_file(dir + "/content.bin", std::string(700, 'c'));
        std::string config = dir + "/suspend.cfg";
        // The text leaves out "video_fullscreen", so finding that key afterwards proves the file
        // was written anew.
        std::string original =
            std::string("config_save_on_exit = \"") + (save ? "true" : "false") +
            "\"\nload_dummy_on_core_shutdown = \"false\"\nvideo_driver = \"null\"\n";
        write_file(config, original);
        Process app({QUORVANE_APP, "-L", TESTCORE_PATH, "-c", config, dir + "/content.bin", "-v",
                     "--log-file=" + dir + "/log.txt"},
                    dir + "/stdout.txt",
                    {"XDG_DATA_HOME=" + dir + "/data", "TESTCORE_TRACE=" + dir + "/trace.txt"});
        ASSERT_TRUE(app.started());
        // The signal waits for the third frame, so it reaches a running core and not a program
        // still starting up.
        ASSERT_TRUE(wait_for_text(dir + "/trace.txt", "run frame=3"));
        app.signal(SIGTERM);
        ASSERT_TRUE(app.wait_exit()) << "still running after the signal";
        EXPECT_EQ(app.exit_code(), 0);

        std::string log = read_file(dir + "/log.txt");
        std::string line = "[config] Saved new config to \"" + config + "\".";
        if (save)
        {
            EXPECT_NE(log.find(line), std::string::npos) << log;
            EXPECT_NE(read_file(config).find("video_fullscreen = "), std::string::npos)
                << "configuration not written";
        }
        else
        {
            EXPECT_EQ(log.find(line), std::string::npos) << log;
            // Comparing the whole text catches a rewrite of any kind, even one that keeps the same
            // settings.
            EXPECT_EQ(read_file(config), original);
        }
    }
}

} // namespace
