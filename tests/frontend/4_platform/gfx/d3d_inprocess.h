// The frontend in this test process on the test core, through one of the Direct3D drivers: a
// folder of its own per test, a configuration naming the driver, frames run without limit, and
// the stand-in's capture on; at the end no resource-state error may have been reported.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include <d3dgles/d3dgles.h>

#include "1_base/services/frontend_state.h"
#include "4_platform/gfx/video/video_driver.h"
#include "5_host/runloop/runloop.h"
#include "support/inprocess_host.h"

class D3dInProcess : public ::testing::Test
{
protected:
    explicit D3dInProcess(const char *driver) : driver_(driver) {}

    void SetUp() override
    {
        const char *h = std::getenv("QV_TEST_HOME");
        dir = std::string(h ? h : "/tmp") + "/" + driver_ + "_" +
              ::testing::UnitTest::GetInstance()->current_test_info()->name();
        ASSERT_EQ(std::system(("rm -rf '" + dir + "' && mkdir -p '" + dir + "'").c_str()), 0);
        std::ofstream(dir + "/game.bin") << std::string(64, 'x');
        qv_d3d_test::reset();
        qv_d3d_test::set_capture(true);
    }

    void start(const std::string &extra = "")
    {
        std::ofstream(dir + "/test.cfg")
            << extra
            << "config_save_on_exit = \"false\"\nvrr_runloop_enable = \"false\"\n"
               "video_scale = \"1.000000\"\nvideo_smooth = \"false\"\n"
               "video_font_enable = \"false\"\nvideo_driver = \""
            << driver_ << "\"\nmenu_driver = \"bitgui\"\nmenu_enable_widgets = \"false\"\n";
        args = {"quorvane_app", "-L", TESTCORE_PATH, "-c", dir + "/test.cfg",
                "-s",           dir,  "-S",          dir,  dir + "/game.bin"};
        ASSERT_EQ(inproc::start_frontend(args, argv), 0);
        started = true;
        ASSERT_NE(video_state_get_ptr()->current_video, nullptr);
        ASSERT_STREQ(video_state_get_ptr()->current_video->ident, driver_);
    }

    void TearDown() override
    {
        if (started)
            frontend_exit();
        EXPECT_EQ(qv_d3d_test::state_error_count(), 0u) << qv_d3d_test::state_error_last();
        qv_d3d_test::reset();
    }

    void frames(unsigned n)
    {
        for (unsigned i = 0; i < n; i++)
        {
            frontend_state_get_ptr()->frame_limit_min_time = 0;
            ASSERT_NE(frontend_iterate(), -1);
        }
    }

    std::string dir;
    std::vector<std::string> args;
    std::vector<char *> argv;
    bool started = false;

private:
    const char *driver_;
};
