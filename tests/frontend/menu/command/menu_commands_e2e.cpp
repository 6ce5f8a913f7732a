// The menu of the real quorvane_app driven by network commands: the menu opens, moves to a bool
// setting and flips it, and the configuration written at exit differs from that of the same run
// without the flip in that setting's line only.
#include <gtest/gtest.h>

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
std::vector<std::string> run(int port, bool flip)
{
    std::string dir = udp_app::home() + "/menu_commands";
    EXPECT_EQ(std::system(("rm -rf '" + dir + "' && mkdir -p '" + dir + "'").c_str()), 0);
    udp_app::write_file(dir + "/content.bin", std::string(64, 'x'));
    {
        udp_app::App app(dir, port, true, "config_save_on_exit = \"true\"\nmenu_driver = \"ziva\"\nmenu_swap_ok_cancel_buttons = \"false\"\n");
        udp_app::Client client(port);
        if (!client.wait_ready())
        {
            ADD_FAILURE() << "the app did not answer";
            return {};
        }
        auto press = [&](const std::string &cmd, int times = 1) {
            for (int i = 0; i < times; i++)
            {
                client.send(cmd);
                client.sync();
            }
        };
        long running = client.frame_counter();
        press("MENU_TOGGLE");
        // The open menu pauses the core.
        EXPECT_NE(client.steady_frame_counter(), -1) << "the menu did not open (frame " << running << ")";
        // Main menu: Quick Menu, Load Content, History, Playlists, Netplay, Online Updater, Settings.
        press("MENU_DOWN", 6);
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
