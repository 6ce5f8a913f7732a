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

// One run: opens the menu, goes Settings > Video > Scaling, flips "Integer Scale" when asked,
// backs out once and quits; returns the configuration written at exit.
//
// The app reads every waiting datagram in one pass of its run loop, so two presses can land in
// one frame and merge. The core keeps running in the menu here, and each press waits until the
// core has run two frames after it was read: every press then has a frame of its own, with a
// frame without it before the next.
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
        auto press = [&](const std::string &cmd, int times = 1)
        {
            for (int i = 0; i < times && !stuck; i++)
            {
                client.send(cmd);
                long read_after = client.frame_counter();
                if (read_after < 0 || !app_process::wait_until(
                                          [&] { return client.frame_counter() >= read_after + 2; }))
                {
                    ADD_FAILURE() << "the core stopped running after " << cmd;
                    stuck = true;
                }
            }
        };
        press("MENU_TOGGLE");
        // The menu opens on the content's Quick Menu, above the main menu.
        press("MENU_B");
        // Main menu: Quick Menu, Settings.
        press("MENU_DOWN");
        press("MENU_A");
        // Settings: Drivers, Video.
        press("MENU_DOWN");
        press("MENU_A");
        // Video: Output, Fullscreen Mode, Windowed Mode, Scaling.
        press("MENU_DOWN", 3);
        press("MENU_A");
        // Scaling: Integer Scale first.
        if (flip)
            press("MENU_A");
        press("MENU_B");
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

// The touch menu of the real program on the GL driver, headless: the menu opened and moved over
// the command interface, and the screenshots (read from the GPU, so with the menu on them) are
// not flat, change when the selection moves, and change where the rows are.
TEST(MenuCommands, TheTouchMenuIsOnTheScreenshotsAndFollowsTheSelection)
{
    std::string dir = udp_app::home() + "/menu_commands_ziva";
    ASSERT_EQ(std::system(("rm -rf '" + dir + "' && mkdir -p '" + dir + "'").c_str()), 0);
    udp_app::write_file(dir + "/content.bin", std::string(64, 'x'));
    std::vector<std::string> files;
    // One run per picture: the menu opened (and moved down once for the second), then the
    // screenshot the program takes of its last frame (read from the GPU, menu included) at exit.
    for (int downs = 0; downs < 2; downs++)
    {
        std::string png = dir + "/shot" + std::to_string(downs) + ".png";
        udp_app::App app(
            dir, 0, true,
            "menu_driver = \"ziva\"\nvideo_driver = \"gl\"\nvideo_gpu_screenshot = \"true\"\n"
            "menu_pause_vantric = \"false\"\nmenu_enable_widgets = \"false\"\n",
            {"--max-frames=400", "--max-frames-ss", "--max-frames-ss-path=" + png});
        udp_app::Client client(app.port(), &app.process());
        ASSERT_TRUE(client.wait_ready()) << "the app did not answer";
        auto frames = [&](long n)
        {
            long now = client.frame_counter();
            return now >= 0 &&
                   app_process::wait_until([&] { return client.frame_counter() >= now + n; });
        };
        client.send("MENU_TOGGLE");
        EXPECT_TRUE(frames(2));
        for (int i = 0; i < downs; i++)
        {
            client.send("MENU_DOWN");
            EXPECT_TRUE(frames(2));
        }
        // The program ends at its last frame, after the screenshot.
        EXPECT_TRUE(app.process().wait_exit()) << "the app did not end";
        EXPECT_EQ(access(png.c_str(), F_OK), 0) << "no screenshot at exit";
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
    // What changed is the highlight leaving one row for the next: a band, not the whole picture.
    EXPECT_LT(last_row - first_row, (size_t)a.height * 3 / 4);
    std::free(a.pixels);
    std::free(b.pixels);
}
} // namespace
