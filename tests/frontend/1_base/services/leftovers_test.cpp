// What killed runs leave behind: temporary files and copies of the core whose names carry the
// run's process id are removed when that run no longer runs, and kept while it (or a process of
// this program with its id) runs, or when they are no files of this user's.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "1_base/services/leftovers.h"
#include "support/app_process.h"

extern char **environ;

namespace
{

// A process that has ended (reaped): its id runs nothing now, until the system gives it again.
long ended_process()
{
    pid_t pid = fork();
    if (pid == 0)
        _exit(0);
    waitpid(pid, nullptr, 0);
    return pid;
}

// A process of this program that waits until the test ends it.
long waiting_copy_of_this_program()
{
    pid_t pid = fork();
    if (pid == 0)
    {
        for (;;)
            pause();
    }
    return pid;
}

// A process of another program ("sleep"), as a process id given again after a run ended gets.
long other_program()
{
    pid_t pid = -1;
    char sleep_path[] = "/bin/sleep", seconds[] = "600";
    char *argv[] = {sleep_path, seconds, nullptr};
    if (posix_spawn(&pid, sleep_path, nullptr, nullptr, argv, environ) != 0)
        return -1;
    return pid;
}

bool exists(const std::string &path)
{
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

} // namespace

TEST(Leftovers, WhatRunsThatEndedLeftIsRemovedAndNothingElse)
{
    const std::string dir = app_process::test_home() + "/leftovers";
    ASSERT_EQ(std::system(("rm -rf '" + dir + "' && mkdir -p '" + dir + "/saves/game/deeper' '" +
                           dir + "/outside'")
                              .c_str()),
              0);
    const long ended = ended_process();
    const long same = waiting_copy_of_this_program();
    const long other = other_program();
    ASSERT_GT(same, 0);
    ASSERT_GT(other, 0);
    const std::string me = std::to_string((long)getpid());
    const std::string e = std::to_string(ended), s = std::to_string(same),
                      o = std::to_string(other);
    app_process::write_file(dir + "/outside/mine.txt", "the user's");

    enum kind
    {
        FILE_,
        COPY,
        LINK,
        FOREIGN
    };
    const struct
    {
        std::string name;
        kind what;
        bool removed;
    } cases[] = {
        {"quorvane.cfg." + e + ".0.tmp", FILE_, true},
        {"saves/game/content.srm." + e + ".12.tmp", FILE_, true},
        {"saves/game/deeper/content.srm." + e + ".1.tmp", FILE_, false}, // below the depth
        {"quorvane.cfg." + o + ".1.tmp", FILE_, true},   // the id runs another program now
        {"quorvane.cfg." + s + ".2.tmp", FILE_, false},  // a process of this program runs
        {"quorvane.cfg." + me + ".3.tmp", FILE_, false}, // this run's own
        {"notes." + e + ".tmp", FILE_, false},           // no name of a temporary file
        {"quorvane.cfg.x" + e + ".0.tmp", FILE_, false},
        {"link." + e + ".0.tmp", LINK, false},          // a link is never taken
        {"foreign." + e + ".0.tmp", FOREIGN, false},    // another user's file
        {"quorvane_temp." + e + ".Ab12Cd", COPY, true}, // a copy of the core
        {"quorvane_temp." + o + ".Ef34Gh", COPY, true},
        {"quorvane_temp." + s + ".Ij56Kl", COPY, false},
        {"quorvane_temp.Mn78Op", COPY, false}, // the older name without a process id
    };
    bool foreign_made = true;
    for (const auto &c : cases)
    {
        const std::string path = dir + "/" + c.name;
        switch (c.what)
        {
            case FILE_:
            case FOREIGN:
                app_process::write_file(path, "half of a file");
                // Only a privileged test can give a file to another user.
                if (c.what == FOREIGN && chown(path.c_str(), 12345, 12345) != 0)
                {
                    ASSERT_EQ(unlink(path.c_str()), 0);
                    foreign_made = false;
                }
                break;
            case COPY:
                ASSERT_EQ(mkdir(path.c_str(), 0700), 0);
                app_process::write_file(path + "/testcore.so", "a copy of the core");
                break;
            case LINK:
                ASSERT_EQ(symlink((dir + "/outside/mine.txt").c_str(), path.c_str()), 0);
                break;
        }
    }

    EXPECT_EQ(leftovers_remove_in(dir.c_str(), 2, LEFTOVER_TEMP_FILES), 3u);
    EXPECT_EQ(leftovers_remove_in(dir.c_str(), 0, LEFTOVER_CORE_COPIES), 2u);
    for (const auto &c : cases)
    {
        if (c.what != FOREIGN || foreign_made)
        {
            EXPECT_EQ(exists(dir + "/" + c.name), !c.removed) << c.name;
        }
    }
    EXPECT_EQ(app_process::read_file(dir + "/outside/mine.txt"), "the user's");
    // Nothing of a core copy that stays is touched.
    EXPECT_TRUE(exists(dir + "/quorvane_temp." + s + ".Ij56Kl/testcore.so"));

    kill((pid_t)same, SIGKILL);
    kill((pid_t)other, SIGKILL);
    waitpid((pid_t)same, nullptr, 0);
    waitpid((pid_t)other, nullptr, 0);
}

// The clean-up at start looks beside the configuration file also when its path is a bare name
// (the current folder), and runs once a process. That folder is any the user names with -c, so
// only the temporary files of this program's own files there go (the configuration's, the
// global core options'): a user's file whose name only looks like one stays.
TEST(Leftovers, TheStartLooksBesideAConfigurationNamedWithoutAFolder)
{
    const std::string dir = app_process::test_home() + "/leftovers_start";
    ASSERT_EQ(std::system(("rm -rf '" + dir + "' && mkdir -p '" + dir + "'").c_str()), 0);
    const std::string ended = std::to_string(ended_process());
    const std::string left = "app.cfg." + ended + ".0.tmp";
    const std::string options = "quorvane-core-options.cfg." + ended + ".1.tmp";
    const std::string users = "notes." + ended + ".12.tmp";
    for (const std::string &name : {left, options, users})
        app_process::write_file(dir + "/" + name, "half of a file");
    char before[4096];
    ASSERT_NE(getcwd(before, sizeof(before)), nullptr);
    ASSERT_EQ(chdir(dir.c_str()), 0);
    leftovers_remove_stale("app.cfg");
    const bool removed = !exists(dir + "/" + left) && !exists(dir + "/" + options);
    app_process::write_file(dir + "/" + left, "half of a configuration");
    leftovers_remove_stale("app.cfg");
    ASSERT_EQ(chdir(before), 0);
    EXPECT_TRUE(removed);
    EXPECT_EQ(app_process::read_file(dir + "/" + users), "half of a file") << "not this program's";
    EXPECT_TRUE(exists(dir + "/" + left)) << "a second clean-up in the same run";
}
