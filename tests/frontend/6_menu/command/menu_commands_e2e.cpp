// The menu of the real quorvane_app driven by network commands: the menu opens, moves to a bool
// setting and flips it, and the configuration written at exit differs from that of the same run
// without the flip in that setting's line only.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <set>
#include <unistd.h>

#include <formats/image.h>

#include "support/udp_app.h"

namespace
{
std::vector<std::string> lines_of(const std::string &path)
{
    std::ifstream in(path);
    std::vector<std::string> out;
    std::string line;
    while (std::getline(in, line))
        out.push_back(line);
    return out;
}

// Sends a press and waits until the core (which keeps running in the menu in these runs) has
// run two frames after the app read it; false when the core stopped running. The app reads every
// waiting datagram in one pass of its run loop, so two presses sent together land in one frame
// and merge: waited for so, every press has a frame of its own, with a frame without it before
// the next.
bool press(udp_app::Client &client, const std::string &cmd)
{
    client.send(cmd);
    long read_after = client.frame_counter();
    return read_after >= 0 &&
           app_process::wait_until([&] { return client.frame_counter() >= read_after + 2; });
}

// One run: opens the menu, goes Settings > Video > Scaling, flips "Integer Scale" when asked,
// backs out once and quits; returns the configuration written at exit.
std::vector<std::string> run(bool flip)
{
    std::string dir = udp_app::home() + "/menu_commands";
    EXPECT_EQ(std::system(("rm -rf '" + dir + "' && mkdir -p '" + dir + "'").c_str()), 0);
    udp_app::write_file(dir + "/content.bin", std::string(64, 'x'));
    {
        // Only the rows the walk passes through are shown in the main menu.
        udp_app::App app(dir, 0, true,
                         "config_save_on_exit = \"true\"\nmenu_driver = \"ziva\"\n"
                         "menu_swap_ok_cancel_buttons = \"false\"\nmenu_pause_vantric = \"false\"\n"
                         "menu_show_load_content = \"false\"\ncontent_show_history = \"false\"\n"
                         "content_show_playlists = \"false\"\ncontent_show_add_entry = \"0\"\n"
                         "content_show_netplay = \"false\"\nmenu_show_online_updater = \"false\"\n"
                         "quit_press_twice = \"false\"\n"
                         // Without the navigation bar the touch menu shows the plain main menu
                         // (with Settings) rather than its tab of actions.
                         "dudarozudi_show_nav_bar = \"false\"\n");
        udp_app::Client client(app.port(), &app.process());
        if (!client.wait_ready())
        {
            ADD_FAILURE() << "the app did not answer";
            return {};
        }
        bool stuck = false;
        auto walk = [&](const std::string &cmd, int times = 1)
        {
            for (int i = 0; i < times && !stuck; i++)
                if (!press(client, cmd))
                {
                    ADD_FAILURE() << "the core stopped running after " << cmd;
                    stuck = true;
                }
        };
        walk("MENU_TOGGLE");
        // The menu opens on the content's Quick Menu, above the main menu.
        walk("MENU_B");
        // Main menu: Quick Menu, Settings.
        walk("MENU_DOWN");
        walk("MENU_A");
        // Settings: Drivers, Video.
        walk("MENU_DOWN");
        walk("MENU_A");
        // Video: Output, Fullscreen Mode, Windowed Mode, Scaling.
        walk("MENU_DOWN", 3);
        walk("MENU_A");
        // Scaling: Integer Scale first.
        if (flip)
            walk("MENU_A");
        walk("MENU_B");
        // The run loop ends between two frames, its exit work (the configuration) done.
        client.send("QUIT");
        EXPECT_TRUE(app.process().wait_exit()) << "the app did not end";
    }
    return lines_of(dir + "/cmd.cfg");
}

TEST(MenuCommands, FlippingABoolSettingChangesOnlyItsLine)
{
    // Both runs use the same folder and settings, so that only the menu's work can tell them
    // apart.
    std::vector<std::string> plain = run(false);
    std::vector<std::string> flipped = run(true);
    ASSERT_FALSE(plain.empty());
    ASSERT_EQ(plain.size(), flipped.size());
    std::vector<std::string> changed;
    for (size_t i = 0; i < plain.size(); i++)
        if (plain[i] != flipped[i])
            changed.push_back(plain[i] + " -> " + flipped[i]);
    EXPECT_EQ(changed, (std::vector<std::string>{
                           "video_scale_integer = \"false\" -> video_scale_integer = \"true\""}));
}

// The touch menu of the real program on the GL driver, headless, taken by the Quick Menu's
// "Take Screenshot" (read from the GPU, so with the menu on it). The two runs list the same rows
// but for "Close Content" above it, so that the selection on "Take Screenshot" lies a row higher
// in the second: the pictures are not flat, differ, and differ only in the band of those rows.
// Each run waits for the file and then quits: nothing depends on how fast the app runs frames.
TEST(MenuCommands, TheTouchMenuIsOnTheScreenshotsAndFollowsTheSelection)
{
    std::string dir = udp_app::home() + "/menu_commands_ziva";
    ASSERT_EQ(std::system(("rm -rf '" + dir + "' && mkdir -p '" + dir + "'").c_str()), 0);
    udp_app::write_file(dir + "/content.bin", std::string(64, 'x'));
    std::vector<std::string> files;
    for (int run = 0; run < 2; run++)
    {
        bool close_row = run == 0;
        std::string shots = dir + "/shots" + std::to_string(run);
        ASSERT_EQ(std::system(("mkdir -p '" + shots + "'").c_str()), 0);
        // The Quick Menu: Resume, [Close Content,] Take Screenshot, and nothing below. Nothing on
        // the picture moves by itself: no clock, no messages (the missing assets' notice), and an
        // opaque background over the running core's changing picture.
        udp_app::App app(
            dir, 0, true,
            "menu_driver = \"ziva\"\nvideo_driver = \"gl\"\nvideo_gpu_screenshot = \"true\"\n"
            "video_scale = \"5\"\nmenu_pause_vantric = \"false\"\nmenu_enable_widgets = \"false\"\n"
            "menu_swap_ok_cancel_buttons = \"false\"\nquit_press_twice = \"false\"\n"
            "menu_timedate_enable = \"false\"\nvideo_font_enable = \"false\"\n"
            "menu_framebuffer_opacity = \"1.000000\"\nmenu_throttle_framerate = \"true\"\n"
            "screenshot_directory = \"" +
                shots +
                "\"\nauto_screenshot_filename = \"false\"\n"
                "quick_menu_show_resume_content = \"true\"\n"
                "quick_menu_show_restart_content = \"false\"\n"
                "quick_menu_show_close_content = \"" +
                (close_row ? "true" : "false") +
                "\"\nquick_menu_show_take_screenshot = \"true\"\n"
                "quick_menu_show_save_load_state = \"false\"\n"
                "quick_menu_show_undo_save_load_state = \"false\"\n"
                "quick_menu_show_add_to_favorites = \"false\"\n"
                "quick_menu_show_options = \"false\"\nquick_menu_show_controls = \"false\"\n"
                "quick_menu_show_cheats = \"false\"\nquick_menu_show_shaders = \"false\"\n"
                "quick_menu_show_save_core_overrides = \"false\"\n"
                "quick_menu_show_save_game_overrides = \"false\"\n"
                "quick_menu_show_information = \"false\"\nmenu_show_overlays = \"false\"\n"
                "menu_show_rewind = \"false\"\nmenu_show_latency = \"false\"\n"
                "cheevos_enable = \"false\"\n");
        udp_app::Client client(app.port(), &app.process());
        ASSERT_TRUE(client.wait_ready()) << "the app did not answer";
        // The menu opens on the Quick Menu, its first row selected.
        ASSERT_TRUE(press(client, "MENU_TOGGLE"));
        ASSERT_TRUE(press(client, "MENU_DOWN"));
        if (close_row)
            ASSERT_TRUE(press(client, "MENU_DOWN"));
        // The menu's opening and scrolling animations (200 ms at most) are over when the shot is
        // taken: the menu's frames are paced at most at the content's rate, so 60 frames of the
        // core running behind it last at least about a second, however fast the machine.
        long moved = client.frame_counter();
        ASSERT_GE(moved, 0);
        ASSERT_TRUE(app_process::wait_until([&] { return client.frame_counter() >= moved + 60; }));
        // The picture is read at the press; a task writes it under a temporary name and renames
        // it into place, so the file is whole once it is there.
        ASSERT_TRUE(press(client, "MENU_A"));
        std::string png = shots + "/content.png";
        EXPECT_TRUE(app_process::wait_until([&] { return access(png.c_str(), F_OK) == 0; }))
            << "no screenshot";
        client.send("QUIT");
        EXPECT_TRUE(app.process().wait_exit()) << "the app did not end";
        files.push_back(png);
    }
    ASSERT_EQ(files.size(), 2u);
    texture_image a{}, b{};
    ASSERT_TRUE(image_texture_load(&a, files[0].c_str())) << files[0];
    ASSERT_TRUE(image_texture_load(&b, files[1].c_str())) << files[1];
    ASSERT_EQ(a.width, b.width);
    ASSERT_EQ(a.height, b.height);
    std::set<uint32_t> colours;
    size_t changed = 0, first_row = a.height, last_row = 0;
    for (unsigned y = 0; y < a.height; y++)
        for (unsigned x = 0; x < a.width; x++)
        {
            uint32_t pa = a.pixels[(size_t)y * a.width + x] & 0xFFFFFFu,
                     pb = b.pixels[(size_t)y * a.width + x] & 0xFFFFFFu;
            colours.insert(pa);
            if (pa != pb)
            {
                changed++;
                first_row = std::min<size_t>(first_row, y);
                last_row = std::max<size_t>(last_row, y);
            }
        }
    EXPECT_GT(colours.size(), 8u) << "the menu screenshot is flat";
    EXPECT_GT(changed, 0u) << "the selection moved without a change on screen";
    // What changed is the highlight leaving one row for the one above: a band, not the whole
    // picture, below the title and the first row, which the two lists share.
    EXPECT_LT(last_row - first_row, (size_t)a.height * 3 / 4);
    EXPECT_GT(first_row, (size_t)a.height / 4) << "the title or the first row changed";
    std::free(a.pixels);
    std::free(b.pixels);
}
} // namespace

// The close-content key (here its network command) closes the content whether the menu is open or
// not: outside the menu it opens the menu on the way, over it the menu closes the content at once.
TEST(MenuCommands, CloseContentClosesTheContentWithTheMenuOpenOrNot)
{
    for (bool menu_open : {false, true})
    {
        SCOPED_TRACE(menu_open ? "menu open" : "menu closed");
        std::string dir = udp_app::home() + "/menu_commands_close";
        ASSERT_EQ(std::system(("rm -rf '" + dir + "' && mkdir -p '" + dir + "'").c_str()), 0);
        udp_app::write_file(dir + "/content.bin", std::string(64, 'x'));
        udp_app::App app(dir, 0, true, "menu_pause_vantric = \"false\"\n");
        udp_app::Client client(app.port(), &app.process());
        ASSERT_TRUE(client.wait_ready()) << "the app did not answer";
        if (menu_open)
            ASSERT_TRUE(press(client, "MENU_TOGGLE"));
        EXPECT_EQ(client.ask("GET_STATUS").compare(0, 19, "GET_STATUS PLAYING "), 0);
        client.send("CLOSE_CONTENT");
        // The frontend starts again without content (and its command interface on a new port).
        EXPECT_TRUE(
            app_process::wait_for_text(dir + "/log.txt", "No content, starting dummy core"));
        EXPECT_TRUE(app.stop()) << "the app did not end";
    }
}
