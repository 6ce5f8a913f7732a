// The content features tried in one go as a new user tries them, on real quorvane_app processes
// and the test core: a zipped game starts, a state saved to a slot survives a restart, a folder
// is scanned into a playlist from the menu, and the playlist's thumbnails and a core come from a
// server on loopback. Keys reach the app through the command interface.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "frontend/1_base/tasks/loopback_http.h"
#include "support/app_process.h"
#include "support/udp_app.h"

using app_process::python;
using app_process::read_file;
using app_process::write_file;

namespace
{

bool exists(const std::string &path)
{
    return access(path.c_str(), F_OK) == 0;
}

class NewUserWalk : public ::testing::Test
{
protected:
    void SetUp() override
    {
        dir = app_process::test_home() + "/new_user_walk";
        ASSERT_EQ(std::system(("rm -rf '" + dir + "' && mkdir -p '" + dir + "/data' '" + dir +
                               "/home' '" + dir + "/roms' '" + dir + "/www' '" + dir + "/cores' '" +
                               dir + "/playlists'")
                                  .c_str()),
                  0);
    }

    // One start of the app on the zipped game. The menu is the touch menu with only the rows
    // this walk uses in its main menu: Quick Menu, Add Content, Online Updater, Settings.
    std::unique_ptr<app_process::Process> start(const std::string &server_url)
    {
        std::string cfg = dir + "/walk.cfg";
        write_file(cfg,
                   "network_cmd_enable = \"true\"\nnetwork_cmd_port = \"0\"\n"
                   "config_save_on_exit = \"false\"\nload_dummy_on_core_shutdown = \"false\"\n"
                   "savestate_auto_save = \"false\"\nsavestate_auto_load = \"false\"\n"
                   "video_driver = \"null\"\nmenu_driver = \"ziva\"\ndudarozudi_show_nav_bar = "
                   "\"false\"\n"
                   "menu_swap_ok_cancel_buttons = \"false\"\nmenu_pause_vantric = \"false\"\n"
                   "menu_show_load_content = \"false\"\ncontent_show_history = \"false\"\n"
                   "content_show_playlists = \"false\"\ncontent_show_add_entry = \"1\"\n"
                   "content_show_netplay = \"false\"\nmenu_show_online_updater = \"true\"\n"
                   "menu_show_core_updater = \"true\"\nmenu_show_legacy_thumbnail_updater = "
                   "\"false\"\n"
                   "bitgui_browser_directory = \"" +
                       dir + "/roms\"\nplaylist_directory = \"" + dir +
                       "/playlists\"\nthumbnails_directory = \"" + dir +
                       "/thumbs\"\nvantric_directory = \"" + dir +
                       "/cores\"\nthumbnails_server_url = \"" + server_url +
                       "\"\ncore_updater_buildbot_cores_url = \"" + server_url + "\"\n" +
                       "core_updater_auto_extract_archive = \"true\"\nvantric_info_path = \"" +
                       dir + "/info\"\n");
        std::vector<std::string> env = {"XDG_DATA_HOME=" + dir + "/data", "HOME=" + dir + "/home",
                                        "TESTCORE_TRACE=" + dir + "/trace.txt"};
        std::vector<std::string> args = {QUORVANE_APP,  "-L",
                                         TESTCORE_PATH, "-c",
                                         cfg,           "--log-file=" + dir + "/log.txt",
                                         "-v",          dir + "/game.zip#rom.bin"};
        auto app = std::make_unique<app_process::Process>(args, dir + "/stdout.txt", env);
        // The command interface binds a port of the system's choice, read back from the app.
        port = (int)command_port_of(*app);
        return app;
    }

    void stop(app_process::Process &p)
    {
        p.signal(SIGTERM);
        EXPECT_TRUE(p.wait_exit());
    }

    // The frame counter, input checksum and the work area: what a state holds.
    std::string memory(udp_app::Client &c)
    {
        return c.ask("READ_CORE_MEMORY 8 8") + c.ask("READ_CORE_MEMORY 100 256");
    }

    // A key of the menu or a hotkey. The app reads every waiting datagram in one pass of its loop,
    // so each key waits until the core (running in the menu) has run two frames after it: every
    // key then has a frame of its own.
    bool press(udp_app::Client &c, const std::string &cmd, int times = 1)
    {
        for (int i = 0; i < times; i++)
        {
            c.send(cmd);
            long after = c.frame_counter();
            if (after < 0 ||
                !app_process::wait_until([&] { return c.frame_counter() >= after + 2; }))
            {
                ADD_FAILURE() << "the core stopped running after " << cmd;
                return false;
            }
        }
        return true;
    }

    std::string dir;
    int port = 0;
};

TEST_F(NewUserWalk, ZippedGameStateAcrossARestartScanThumbnailsAndACore)
{
    // The game in a zip, a folder of content, and the server's thumbnails and core.
    setenv("D", dir.c_str(), 1);
    setenv("TESTCORE", TESTCORE_PATH, 1);
    std::string script = R"(
import os, zipfile, zlib
D = os.environ['D']
rom = bytes((i * 29 + 5) & 255 for i in range(3000))
z = zipfile.ZipFile(D + '/game.zip', 'w', zipfile.ZIP_DEFLATED)
z.writestr('rom.bin', rom)
z.close()
open(D + '/roms/Alpha.bin', 'wb').write(b'alpha content')
open(D + '/roms/Beta.bin', 'wb').write(b'beta content')
png = b'\x89PNG\r\n\x1a\n'
os.makedirs(D + '/www/roms/Named_Snaps')
open(D + '/www/roms/Named_Snaps/Alpha.png', 'wb').write(png + b'alpha snap' + b'\0\0\0\0IEND\xae\x42\x60\x82')
core = open(os.environ['TESTCORE'], 'rb').read()
z = zipfile.ZipFile(D + '/www/walk_vantric.so.zip', 'w', zipfile.ZIP_DEFLATED)
z.writestr('walk_vantric.so', core)
z.close()
os.makedirs(D + '/info')
open(D + '/info/walk_vantric.info', 'w').write('display_name = "Walk Core"\n')
open(D + '/www/.index-extended', 'w').write('2024-01-01 %08x walk_vantric.so.zip\n' % zlib.crc32(core))
print('%08x' % zlib.crc32(rom))
)";
    std::string rom_crc = python(dir, script);
    ASSERT_FALSE(rom_crc.empty());
    loopback_http::Server server(dir + "/www", dir + "/server.log");
    ASSERT_TRUE(server.started());

    // First start: the zip member reaches the core, and a state goes to slot 1.
    std::string saved;
    long saved_frame = -1;
    std::string state_dir = dir + "/data/quorvane/states";
    {
        auto app = start(server.url());
        udp_app::Client c(port, app.get());
        ASSERT_TRUE(c.wait_ready());
        EXPECT_NE(read_file(dir + "/trace.txt").find("size=3000 "), std::string::npos);
        std::string status = c.ask("GET_STATUS");
        EXPECT_NE(status.find("crc32=" + rom_crc), std::string::npos) << status;
        // Slot 1, chosen while the game runs (a paused game takes hotkeys only on frame advance).
        ASSERT_TRUE(press(c, "STATE_SLOT_PLUS"));
        // Once the app says it is paused, no frame runs until a frame advance.
        c.send("PAUSE_TOGGLE");
        ASSERT_TRUE(c.wait_reply("GET_STATUS", "GET_STATUS PAUSED"));
        saved_frame = c.frame_counter();
        saved = memory(c);
        ASSERT_EQ(saved.compare(0, 19, "READ_CORE_MEMORY 8 "), 0) << saved;
        c.send("FRAMEADVANCE\nSAVE_STATE");
        ASSERT_TRUE(app_process::wait_until(
            [&] { return read_file(state_dir + "/rom.state1").size() > 3872u; }))
            << read_file(dir + "/log.txt");
        stop(*app);
    }
    EXPECT_FALSE(exists(state_dir + "/rom.state")); // slot 0 was never written

    // Second start: slot 1 loads the state saved before the restart.
    auto app = start(server.url());
    udp_app::Client c(port, app.get());
    ASSERT_TRUE(c.wait_ready());
    ASSERT_TRUE(press(c, "STATE_SLOT_PLUS"));
    // Paused past the state's frame, so that the load has something to change.
    ASSERT_TRUE(app_process::wait_until([&] { return c.frame_counter() > saved_frame; }));
    c.send("PAUSE_TOGGLE");
    ASSERT_TRUE(c.wait_reply("GET_STATUS", "GET_STATUS PAUSED"));
    ASSERT_NE(memory(c), saved);
    c.send("FRAMEADVANCE\nLOAD_STATE");
    EXPECT_TRUE(app_process::wait_until([&] { return memory(c) == saved; }));
    // Running again before the menu keys, which wait for the core's frames.
    c.send("PAUSE_TOGGLE");
    ASSERT_TRUE(c.wait_reply("GET_STATUS", "GET_STATUS PLAYING"));

    // Add Content > Manual Scan > Content Directory > <Use This Directory>, then Start Scan (the
    // last row: up from the first row wraps to it).
    ASSERT_TRUE(press(c, "MENU_TOGGLE"));
    ASSERT_TRUE(press(c, "MENU_B")); // from the Quick Menu to the main menu
    ASSERT_TRUE(press(c, "MENU_DOWN"));
    ASSERT_TRUE(press(c, "MENU_A"));
    ASSERT_TRUE(press(c, "MENU_DOWN", 2));
    ASSERT_TRUE(press(c, "MENU_A"));
    ASSERT_TRUE(press(c, "MENU_A"));    // Content Directory opens the browser in the roms folder
    ASSERT_TRUE(press(c, "MENU_DOWN")); // Parent Directory, <Scan This Directory>
    ASSERT_TRUE(press(c, "MENU_A"));
    ASSERT_TRUE(press(c, "MENU_UP"));
    ASSERT_TRUE(press(c, "MENU_A"));
    std::string playlist = dir + "/playlists/roms.vpl";
    ASSERT_TRUE(app_process::wait_until(
        [&] { return read_file(playlist).find("Beta.bin") != std::string::npos; }))
        << read_file(dir + "/log.txt");
    std::string pl = read_file(playlist);
    EXPECT_NE(pl.find("\"path\": \"" + dir + "/roms/Alpha.bin\""), std::string::npos) << pl;
    EXPECT_NE(pl.find("\"label\": \"Alpha\""), std::string::npos) << pl;
    EXPECT_NE(pl.find("\"db_name\": \"roms.vpl\""), std::string::npos) << pl;

    // Back to the main menu, Online Updater > Playlist Thumbnails Updater > the roms playlist.
    ASSERT_TRUE(press(c, "MENU_B", 2));
    ASSERT_TRUE(press(c, "MENU_DOWN"));
    ASSERT_TRUE(press(c, "MENU_A"));
    ASSERT_TRUE(press(c, "MENU_DOWN")); // Core Downloader, Playlist Thumbnails Updater
    ASSERT_TRUE(press(c, "MENU_A"));
    ASSERT_TRUE(press(c, "MENU_A"));
    std::string thumb = dir + "/thumbs/roms/Named_Snaps/Alpha.png";
    EXPECT_TRUE(app_process::wait_until([&] { return exists(thumb); }))
        << read_file(dir + "/log.txt");
    EXPECT_EQ(read_file(thumb), std::string("\x89PNG\r\n\x1a\n", 8) + "alpha snap" +
                                    std::string("\0\0\0\0IEND\xae\x42\x60\x82", 12));
    // The server has no picture for Beta: nothing is written for it.
    EXPECT_FALSE(exists(dir + "/thumbs/roms/Named_Snaps/Beta.png"));

    // Back to the Online Updater, Core Downloader > the server's one core.
    ASSERT_TRUE(press(c, "MENU_B"));
    ASSERT_TRUE(press(c, "MENU_UP"));
    ASSERT_TRUE(press(c, "MENU_A"));
    std::string core = dir + "/cores/walk_vantric.so";
    // The list arrives from the server after the list opened: until its row is there, OK on
    // "No Entries to Display" does nothing. The app says when the fetched list is in place; the
    // menu builds its rows again in its next frame, so OK is pressed once two of the core's frames
    // (each behind a menu frame) have run since.
    ASSERT_TRUE(app_process::wait_for_text(dir + "/log.txt", "Core list in place: 1 cores."))
        << read_file(dir + "/log.txt");
    const long listed = c.frame_counter();
    ASSERT_GE(listed, 0);
    ASSERT_TRUE(app_process::wait_until([&] { return c.frame_counter() >= listed + 2; }));
    ASSERT_TRUE(press(c, "MENU_A"));
    EXPECT_TRUE(app_process::wait_until(
        [&] {
            return read_file(dir + "/server.log").find("GET /walk_vantric.so.zip") !=
                   std::string::npos;
        }))
        << read_file(dir + "/server.log");
    EXPECT_TRUE(app_process::wait_until([&] { return exists(core) && read_file(core).size() > 0; }))
        << read_file(dir + "/log.txt");
    EXPECT_EQ(read_file(core), read_file(TESTCORE_PATH));
    stop(*app);
}

} // namespace
