// A menu wallpaper on a Direct3D driver (MENU_TEST_DRIVER, "d3d11" or "d3d12"), with the frontend
// in this process and no content (headless). The wallpaper is a texture with generated mipmaps, as
// the menus load their images: the picture must come out of it. A program of its own for each
// driver, as the menu's animations outlive a frontend stopped with the menu open.
#include <gtest/gtest.h>

#include "support/inprocess_host.h"

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include <d3dgles/d3dgles.h>
#include <formats/vpng.h>
#include <queues/task_queue.h>

#include "1_base/services/frontend_state.h"
#include "4_platform/gfx/video/video_driver.h"
#include "5_host/runloop/runloop.h"

namespace
{

TEST(D3dWallpaper, AMipmappedWallpaperFillsTheMenuBackground)
{
    video_driver_state_t *vst = video_state_get_ptr();
    const char *h = std::getenv("QV_TEST_HOME");
    std::string dir = std::string(h ? h : "/tmp") + "/" MENU_TEST_DRIVER "_wallpaper";
    ASSERT_EQ(std::system(("rm -rf '" + dir + "' && mkdir -p '" + dir + "'").c_str()), 0);
    // Pure red, 64 x 64: a size with several mipmap levels.
    std::vector<uint8_t> bgr(64 * 64 * 3);
    for (size_t i = 0; i < bgr.size(); i += 3)
        bgr[i + 2] = 255;
    ASSERT_TRUE(vpng_save_image_bgr24((dir + "/red.png").c_str(), bgr.data(), 64, 64, 64 * 3));
    std::ofstream(dir + "/test.cfg")
        << "config_save_on_exit = \"false\"\nvrr_runloop_enable = \"false\"\n"
           "video_font_enable = \"false\"\nmenu_enable_widgets = \"false\"\n"
           "video_driver = \"" MENU_TEST_DRIVER "\"\nmenu_driver = \"vev\"\n"
           "menu_shader_pipeline = \"0\"\nmenu_timedate_enable = \"false\"\n"
           "menu_battery_level_enable = \"false\"\nmenu_wallpaper_opacity = \"1.000000\"\n"
           "menu_wallpaper = \""
        << dir << "/red.png\"\n";
    qv_d3d_test::reset();
    qv_d3d_test::set_capture(true);
    std::vector<std::string> args = {"quorvane_app", "-c", dir + "/test.cfg", "-s", dir, "-S", dir};
    std::vector<char *> argv;
    ASSERT_EQ(inproc::start_frontend(args, argv), 0);
    ASSERT_NE(vst->current_video, nullptr);
    ASSERT_STREQ(vst->current_video->ident, MENU_TEST_DRIVER);

    // The wallpaper loads in the background: frames (bounded) until most of the picture is red.
    size_t red = 0, pixels = 0;
    for (int i = 0; i < 600 && (pixels == 0 || red * 2 < pixels); i++)
    {
        frontend_state_get_ptr()->frame_limit_min_time = 0;
        ASSERT_NE(frontend_iterate(), -1);
        task_queue_check();
        std::vector<uint8_t> rgba;
        UINT w = 0, hgt = 0;
        if (!qv_d3d_test::last_image(&rgba, &w, &hgt))
            continue;
        pixels = rgba.size() / 4;
        red = 0;
        for (size_t p = 0; p + 3 < rgba.size(); p += 4)
            if (rgba[p] > 200 && rgba[p + 1] < 60 && rgba[p + 2] < 60)
                red++;
    }
    ASSERT_GT(pixels, 0u) << "nothing was presented";
    EXPECT_GE(red * 2, pixels) << red << " of " << pixels << " pixels show the wallpaper";
    EXPECT_EQ(qv_d3d_test::state_error_count(), 0u) << qv_d3d_test::state_error_last();
    frontend_exit();
    qv_d3d_test::reset();
}

} // namespace
