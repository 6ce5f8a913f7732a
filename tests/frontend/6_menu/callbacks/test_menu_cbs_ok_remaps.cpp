// Remap files of the quick menu with the frontend running the test core in this process: save
// and remove for the core, the content folder and the game, and the device types a remap file
// hands to the core.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <vector>

#include <file/config_file.h>

#include "1_base/configuration/configuration.h"
#include "1_base/services/frontend_state.h"
#include "1_base/services/host_config.h"
#include "1_base/services/osd_msg.h"
#include "3_core/core_impl.h"
#include "5_host/runloop/lifecycle.h"
#include "5_host/runloop/runloop.h"
#include "6_menu/callbacks/menu_cbs_ok_more.h"
#include "support/app_process.h"
#include "support/inprocess_host.h"

using app_process::read_file;
using app_process::write_file;

namespace
{
// Drives the remap file actions against a frontend started in this process on the test core. The
// fixture builds a directory tree, a config file and a piece of content, starts the frontend and
// only then routes messages into the shared list `shown`. The tests pass a number to
// menu_cbs_remap_file, 0 to 2 to save and 3 to 5 to remove, and judge the outcome by files on
// disk, the active flags, the remap table and the collected messages. The device test feeds a
// config to the core instead and reads the core's trace log.
std::vector<std::string> shown;
void keep(const void *, const char *msg, unsigned, bool)
{
    shown.push_back(msg ? msg : "");
}

// A failing stat counts as absent whatever its cause, so a missing parent folder also reads as
// false.
bool exists(const std::string &path)
{
    struct stat sb;
    return stat(path.c_str(), &sb) == 0;
}

class Remaps : public ::testing::Test
{
protected:
    void SetUp() override
    {
        dir = app_process::test_home() + "/remaps";
        // The tree is wiped first, since a remap file left by an earlier test could be loaded with
        // the content and set a flag before the test begins. Only the remaps folder itself is
        // created, not the core's folder below it.
        ASSERT_EQ(std::system(
                      ("rm -rf '" + dir + "' && mkdir -p '" + dir + "/games' '" + dir + "/remaps'")
                          .c_str()),
                  0);
        // The file and its folder give the names the tests expect: game.bin leads to game.rmp and
        // games to games.rmp.
        write_file(dir + "/games/game.bin", std::string(64, 'g'));
        std::string lib = TESTCORE_PATH;
        std::string cfg = dir + "/test.cfg";
        write_file(cfg, "load_dummy_on_core_shutdown = \"false\"\nconfig_save_on_exit = \"false\"\n"
                        "video_driver = \"null\"\ncore_info_cache_enable = \"false\"\n"
                        "vantric_directory = \"" +
                            lib.substr(0, lib.rfind('/')) +
                            "\"\n"
                            "input_remapping_directory = \"" +
                            dir + "/remaps\"\n");
        trace = dir + "/trace.log";
        // Set before the start, so that the core finds the trace path in its environment when it
        // runs.
        setenv("TESTCORE_TRACE", trace.c_str(), 1);
        args = {"quorvane_app", "-L", TESTCORE_PATH, "-c", cfg,
                "-s",           dir,  "-S",          dir,  dir + "/games/game.bin"};
        ASSERT_EQ(inproc::start_frontend(args, argv), 0);
        // Messages from the start are dropped and the hook goes in afterwards, so `shown` holds
        // what the test itself caused.
        shown.clear();
        frontend_state_get_ptr()->widgets_active = true;
        osd_msg_set_widgets_push(keep);
    }
    void TearDown() override
    {
        // The hook goes before the shutdown, so that messages from frontend_exit do not land in
        // `shown`.
        osd_msg_set_widgets_push(nullptr);
        frontend_state_get_ptr()->widgets_active = false;
        frontend_exit();
        unsetenv("TESTCORE_TRACE");
    }
    // Compares whole texts against everything collected since the last clear, so a test that
    // repeats an action has to clear `shown` first.
    bool was_shown(const std::string &text) const
    {
        for (const std::string &m : shown)
            if (m == text)
                return true;
        return false;
    }
    std::string core_dir() const
    {
        return dir + "/remaps/Test Core";
    }
    std::string dir, trace;
    std::vector<std::string> args;
    std::vector<char *> argv;
};

TEST_F(Remaps, SaveAndRemoveForEachScope)
{
    frontend_state_t *st = frontend_state_get_ptr();
    const struct
    {
        // The remove action is the save action plus 3, for example 1 saves and 4 removes
        // games.rmp.
        unsigned save, remove;
        const char *file;
        bool *flag;
    } scopes[] = {{0, 3, "Test Core.rmp", &st->remaps_core_active},
                  {1, 4, "games.rmp", &st->remaps_content_dir_active},
                  {2, 5, "game.rmp", &st->remaps_game_active}};
    for (const auto &sc : scopes)
    {
        SCOPED_TRACE(sc.file);
        std::string file = core_dir() + "/" + sc.file;
        // The three saves report the same text; without this clear the first message would satisfy
        // the later checks.
        shown.clear();
        EXPECT_EQ(menu_cbs_remap_file(sc.save), 0);
        EXPECT_TRUE(exists(file));
        EXPECT_TRUE(*sc.flag);
        EXPECT_TRUE(was_shown("Remap file saved successfully."));
    }
    // Each save sets its own flag only: the three files and flags stand side by side.
    EXPECT_TRUE(st->remaps_core_active && st->remaps_content_dir_active && st->remaps_game_active);

    // Slot 0 maps to itself by default, so a 5 here shows whether the removal resets the table.
    host_settings()->uints.input_remap_ids[0][0] = 5;
    // Removing the core file while the others are active: its flag was set, so all reset.
    EXPECT_EQ(menu_cbs_remap_file(3), 0);
    EXPECT_FALSE(exists(core_dir() + "/Test Core.rmp"));
    EXPECT_FALSE(st->remaps_core_active || st->remaps_content_dir_active || st->remaps_game_active);
    EXPECT_EQ(host_settings()->uints.input_remap_ids[0][0], 0u);
    EXPECT_TRUE(was_shown("Remap file removed successfully."));

    // The game file goes while its flag is clear: the remaps stay as they are.
    host_settings()->uints.input_remap_ids[0][0] = 5;
    EXPECT_EQ(menu_cbs_remap_file(5), 0);
    EXPECT_FALSE(exists(core_dir() + "/game.rmp"));
    EXPECT_EQ(host_settings()->uints.input_remap_ids[0][0], 5u);
    EXPECT_TRUE(exists(core_dir() + "/games.rmp"));

    shown.clear();
    // The file went in the step before. The action returns 0 even when it fails, so only the
    // message tells the two outcomes apart.
    EXPECT_EQ(menu_cbs_remap_file(5), 0);
    EXPECT_TRUE(was_shown("Error removing remap file."));
}

// A game file found by the automatic load goes with its name: the menu no longer shows it.
TEST_F(Remaps, RemovingTheLoadedFileForgetsItsName)
{
    // SetUp leaves the core's folder out and no save runs here to make it, so it must exist before
    // the file is written.
    ASSERT_EQ(mkdir(core_dir().c_str(), 0755), 0);
    write_file(core_dir() + "/game.rmp", "input_player1_btn_b = \"3\"\n");
    ASSERT_TRUE(host_config_load_remap());
    frontend_state_t *st = frontend_state_get_ptr();
    ASSERT_TRUE(st->remaps_game_active);
    // The value 3 for player 1's B button lands in row 0, slot 0: users count from 0 in the table
    // and from 1 in the file.
    ASSERT_EQ(host_settings()->uints.input_remap_ids[0][0], 3u);
    EXPECT_EQ(std::string(config_frontend_get()->remap_file), core_dir() + "/game.rmp");

    EXPECT_EQ(menu_cbs_remap_file(5), 0);
    EXPECT_TRUE(was_shown("Remap file removed successfully."));
    EXPECT_FALSE(st->remaps_game_active);
    EXPECT_EQ(host_settings()->uints.input_remap_ids[0][0], 0u);
    EXPECT_STREQ(config_frontend_get()->remap_file, "");
}

TEST_F(Remaps, EmptyCoreNameIsRefused)
{
    core_system_t *sys = core_system_get();
    // Only the pointer is swapped, and it is put back at the end because the frontend keeps
    // running until TearDown.
    const char *name = sys->info.library_name;
    sys->info.library_name = "";
    EXPECT_EQ(menu_cbs_remap_file(0), 0);
    EXPECT_TRUE(was_shown("Error saving remap file."));
    // This is the path an empty core name would give. With the file present, the error must come
    // from the refused name and not from a missing file.
    write_file(dir + "/remaps/.rmp", "x");
    EXPECT_EQ(menu_cbs_remap_file(3), 0);
    EXPECT_TRUE(was_shown("Error removing remap file."));
    EXPECT_TRUE(exists(dir + "/remaps/.rmp"));
    EXPECT_FALSE(frontend_state_get_ptr()->remaps_core_active);
    sys->info.library_name = name;
}

TEST_F(Remaps, OnlyDevicesTheCoreAnnouncedReachIt)
{
    // The test core offers Joypad (1) and None (0) on ports 1 and 2, nothing on port 3.
    config_file_t *conf = config_file_new_from_string("input_vantric_device_p1 = \"5\"\n"
                                                      "input_vantric_device_p2 = \"0\"\n"
                                                      "input_vantric_device_p3 = \"1\"\n"
                                                      "input_vantric_device_p4 = \"x\"\n",
                                                      nullptr);
    ASSERT_NE(conf, nullptr);
    unsigned before_p1 = host_settings()->uints.input_vantric_device[0];
    // The result counts the accepted devices: 5 is not offered, 0 on the second port is, the third
    // port offers nothing and "x" is no number, which leaves 1.
    EXPECT_EQ(menu_remap_apply_devices(conf), 1u);
    config_file_free(conf);
    EXPECT_EQ(host_settings()->uints.input_vantric_device[0], before_p1);
    EXPECT_EQ(host_settings()->uints.input_vantric_device[1], 0u);
    std::string log = read_file(trace);
    // The trace counts ports from 0, so "port 1" is the p2 line of the config and "port 2" below
    // is p3.
    EXPECT_NE(log.find("port 1 device 0"), std::string::npos) << log;
    EXPECT_EQ(log.find("device 5"), std::string::npos) << log;
    EXPECT_EQ(log.find("port 2 device 1"), std::string::npos) << log;
}
} // namespace
