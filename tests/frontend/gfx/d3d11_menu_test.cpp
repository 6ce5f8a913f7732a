// vev's background pipelines on the "d3d11" driver, with the frontend in this process on the test
// core (headless). A program of its own: the menu's animations outlive a frontend stopped with the
// menu open, so no other test may start the frontend after this one in the same process.
#include <gtest/gtest.h>

#include "support/inprocess_host.h"

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include <d3dgles/d3dgles.h>

#include "configuration/configuration.h"
#include "quorvane/command.h"
#include "quorvane/frontend_state.h"
#include "quorvane/host_config.h"
#include "quorvane/runloop.h"

namespace
{

void frames(unsigned n)
{
    for (unsigned i = 0; i < n; i++)
    {
        frontend_state_get_ptr()->frame_limit_min_time = 0;
        ASSERT_NE(frontend_iterate(), -1);
    }
}

std::vector<uint8_t> shot()
{
    std::vector<uint8_t> rgba;
    UINT w = 0, h = 0;
    EXPECT_TRUE(qv_d3d_test::last_image(&rgba, &w, &h));
    return rgba;
}

// 1 simple ribbon, 2 ribbon, 5 bokeh: with one chosen the open menu differs from the menu without
// one over a large part of the window (the setting is read every frame).
TEST(D3d11Menu, BackgroundPipelinesDrawOverTheMenu)
{
    const char *h = std::getenv("QV_TEST_HOME");
    std::string dir = std::string(h ? h : "/tmp") + "/d3d11_menu";
    ASSERT_EQ(std::system(("rm -rf '" + dir + "' && mkdir -p '" + dir + "'").c_str()), 0);
    std::ofstream(dir + "/game.bin") << std::string(64, 'x');
    std::ofstream(dir + "/test.cfg") << "config_save_on_exit = \"false\"\nvrr_runloop_enable = \"false\"\n"
                                        "video_scale = \"3.000000\"\nvideo_font_enable = \"false\"\n"
                                        "video_driver = \"d3d11\"\nmenu_driver = \"vev\"\n"
                                        "menu_shader_pipeline = \"0\"\n";
    qv_d3d_test::reset();
    qv_d3d_test::set_capture(true);
    std::vector<std::string> args = {"quorvane_app", "-L", TESTCORE_PATH, "-c", dir + "/test.cfg", "-s", dir,
                                     "-S",           dir,  dir + "/game.bin"};
    std::vector<char *> argv;
    ASSERT_EQ(inproc::start_frontend(args, argv), 0);
    frames(2);
    ASSERT_TRUE(command_dispatch(COMMAND_MENU_TOGGLE, nullptr));
    frames(4);
    std::vector<uint8_t> plain = shot();
    ASSERT_FALSE(plain.empty());
    for (unsigned pipeline : {1u, 2u, 5u})
    {
        host_settings()->uints.menu_shader_pipeline = pipeline;
        frames(2);
        std::vector<uint8_t> drawn = shot();
        ASSERT_EQ(plain.size(), drawn.size());
        size_t differing = 0;
        for (size_t i = 0; i < plain.size(); i += 4)
            if (std::memcmp(&plain[i], &drawn[i], 3) != 0)
                differing++;
        EXPECT_GT(differing, plain.size() / 4 / 20) << "pipeline " << pipeline;
    }
    EXPECT_EQ(qv_d3d_test::state_error_count(), 0u) << qv_d3d_test::state_error_last();
    frontend_exit();
    qv_d3d_test::reset();
}

} // namespace
