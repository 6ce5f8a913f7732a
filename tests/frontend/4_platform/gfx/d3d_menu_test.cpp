// vev's background pipelines on a Direct3D driver (MENU_TEST_DRIVER, "d3d11" or "d3d12"), with the
// frontend in this process on the test core (headless). A program of its own for each driver: the
// menu's animations outlive a frontend stopped with the menu open, so no other test may start the
// frontend after this one in the same process.
#include <gtest/gtest.h>

#include "support/inprocess_host.h"

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include <d3dgles/d3dgles.h>

#include "1_base/configuration/configuration.h"
#include "1_base/services/frontend_state.h"
#include "1_base/services/host_config.h"
#include "4_platform/gfx/drawing/menu_animation.h"
#include "4_platform/gfx/video/video_driver.h"
#include "5_host/commands/command.h"
#include "5_host/runloop/runloop.h"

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

// Pixels where some colour channel of b is more than `by` away from a.
size_t pixels_changed(const std::vector<uint8_t> &a, const std::vector<uint8_t> &b, int by)
{
    size_t n = 0;
    for (size_t i = 0; i + 3 < a.size() && i + 3 < b.size(); i += 4)
        for (int k = 0; k < 3; k++)
            if (std::abs((int)a[i + k] - (int)b[i + k]) > by)
            {
                n++;
                break;
            }
    return n;
}

// Every "menu_shader_pipeline" value (1 simple ribbon, 2 ribbon, 3 simple snow, 4 snow, 5 bokeh,
// 6 snowflake) draws over the open menu. Any value other than 0 makes vev draw its plain gradient
// under the effect; 7, which names no effect, draws that gradient alone, and is the reference.
// With the menu at rest, each effect is measured against the frame just before it was chosen
// (the setting is read every frame).
TEST(D3dMenu, BackgroundPipelinesDrawOverTheMenu)
{
    video_driver_state_t *vst = video_state_get_ptr();
    const char *h = std::getenv("QV_TEST_HOME");
    std::string dir = std::string(h ? h : "/tmp") + "/" MENU_TEST_DRIVER "_menu";
    ASSERT_EQ(std::system(("rm -rf '" + dir + "' && mkdir -p '" + dir + "'").c_str()), 0);
    std::ofstream(dir + "/game.bin") << std::string(64, 'x');
    std::ofstream(dir + "/test.cfg")
        << "config_save_on_exit = \"false\"\nvrr_runloop_enable = \"false\"\n"
           "video_scale = \"3.000000\"\nvideo_font_enable = \"false\"\n"
           "video_driver = \"" MENU_TEST_DRIVER "\"\nmenu_driver = \"vev\"\n"
           "menu_shader_pipeline = \"0\"\nmenu_timedate_enable = \"false\"\n"
           "menu_battery_level_enable = \"false\"\n";
    qv_d3d_test::reset();
    qv_d3d_test::set_capture(true);
    std::vector<std::string> args = {"quorvane_app", "-L", TESTCORE_PATH, "-c", dir + "/test.cfg",
                                     "-s",           dir,  "-S",          dir,  dir + "/game.bin"};
    std::vector<char *> argv;
    ASSERT_EQ(inproc::start_frontend(args, argv), 0);
    ASSERT_NE(vst->current_video, nullptr);
    ASSERT_STREQ(vst->current_video->ident, MENU_TEST_DRIVER);
    frames(2);
    ASSERT_TRUE(command_dispatch(COMMAND_MENU_TOGGLE, nullptr));
    host_settings()->uints.menu_shader_pipeline = 7;
    // The menu's opening animations run on the clock: wait (bounded) until none is left running
    // and a frame repeats the one before.
    std::vector<uint8_t> prev = shot(), cur;
    bool still = false;
    for (int i = 0; i < 3000 && !still; i++)
    {
        frames(1);
        cur = shot();
        still = anim_get_ptr()->list.count == 0 && anim_get_ptr()->pending.count == 0 &&
                !cur.empty() && pixels_changed(prev, cur, 0) == 0;
        prev.swap(cur);
    }
    ASSERT_TRUE(still) << "the menu never came to rest";
    const int by = 2;
    struct
    {
        unsigned pipeline;
        size_t at_least_per_mille;
    } cases[] = {{7, 0}, {1, 50}, {2, 50}, {3, 1}, {4, 1}, {5, 500}, {6, 1}};
    for (const auto &c : cases)
    {
        host_settings()->uints.menu_shader_pipeline = 7;
        frames(1);
        std::vector<uint8_t> before = shot();
        ASSERT_FALSE(before.empty());
        host_settings()->uints.menu_shader_pipeline = c.pipeline;
        frames(1);
        std::vector<uint8_t> after = shot();
        ASSERT_EQ(before.size(), after.size());
        size_t pixels = before.size() / 4, n = pixels_changed(before, after, by);
        if (c.pipeline == 7)
            EXPECT_EQ(n, 0u) << "the menu at rest changed";
        else
            EXPECT_GE(n * 1000, pixels * c.at_least_per_mille) << "pipeline " << c.pipeline;
    }
    EXPECT_EQ(qv_d3d_test::state_error_count(), 0u) << qv_d3d_test::state_error_last();
    frontend_exit();
    qv_d3d_test::reset();
}

} // namespace
