// The menu of the real quorvane_app driven by network commands: the menu opens, moves to a bool
// setting and flips it, and the configuration written at exit differs from that of the same run
// without the flip in that setting's line only.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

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
std::vector<std::string> run(int port, bool flip)
{
    std::string dir = udp_app::home() + "/menu_commands";
    EXPECT_EQ(std::system(("rm -rf '" + dir + "' && mkdir -p '" + dir + "'").c_str()), 0);
    udp_app::write_file(dir + "/content.bin", std::string(64, 'x'));
    {
        // Only the rows the walk passes through are shown in the main menu.
        udp_app::App app(dir, port, true,
                         "config_save_on_exit = \"true\"\nmenu_driver = \"ziva\"\n"
                         "menu_swap_ok_cancel_buttons = \"false\"\nmenu_pause_vantric = \"false\"\n"
                         "menu_show_load_content = \"false\"\ncontent_show_history = \"false\"\n"
                         "content_show_playlists = \"false\"\ncontent_show_add_entry = \"0\"\n"
                         "content_show_netplay = \"false\"\nmenu_show_online_updater = \"false\"\n"
                         // Without the navigation bar the touch menu shows the plain main menu
                         // (with Settings) rather than its tab of actions.
                         "dudarozudi_show_nav_bar = \"false\"\n");
        udp_app::Client client(port);
        if (!client.wait_ready())
        {
            ADD_FAILURE() << "the app did not answer";
            return {};
        }
        bool stuck = false;
        auto press = [&](const std::string &cmd, int times = 1) {
            for (int i = 0; i < times && !stuck; i++)
            {
                client.send(cmd);
                long read_after = client.frame_counter();
                if (read_after < 0 || !app_process::wait_until([&] { return client.frame_counter() >= read_after + 2; },
                                                               std::chrono::seconds(10)))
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
        client.send("QUIT");
        client.recv(500);
    }
    return lines_of(dir + "/cmd.cfg");
}

TEST(MenuCommands, FlippingABoolSettingChangesOnlyItsLine)
{
    // Both runs use the same folder and port, so that only the menu's work can tell them apart.
    int port = udp_app::free_udp_port();
    std::vector<std::string> plain = run(port, false);
    std::vector<std::string> flipped = run(port, true);
    ASSERT_FALSE(plain.empty());
    ASSERT_EQ(plain.size(), flipped.size());
    std::vector<std::string> changed;
    for (size_t i = 0; i < plain.size(); i++)
        if (plain[i] != flipped[i])
            changed.push_back(plain[i] + " -> " + flipped[i]);
    EXPECT_EQ(changed, (std::vector<std::string>{"video_scale_integer = \"false\" -> video_scale_integer = \"true\""}));
}
} // namespace
