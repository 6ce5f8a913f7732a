// Screenshots of the test core's frames, with the frontend running in this process on the null
// video driver: each pixel format the core announces is written exactly from the raw frame, and a
// hardware-rendered core gets the GL driver in place of the configured null driver.
#include <gtest/gtest.h>

#include "support/inprocess_host.h"

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <vector>

#include <formats/image.h>

#include "1_base/configuration/configuration.h"
#include "1_base/services/frontend_state.h"
#include "1_base/services/host_config.h"
#include "4_platform/gfx/video/video_driver.h"
#include "5_host/content/screenshot.h"
#include "5_host/runloop/lifecycle.h"
#include "5_host/runloop/runloop.h"
#include "7_app/app_view.h"

namespace
{

// Runs the real frontend inside the test process and compares its screenshots with values worked
// out from the test core's drawing formula. Each case puts a core option in the environment, calls
// start, runs some frames, takes a shot to a full path, then shuts the frontend down and loads the
// PNG back. The started flag records whether an exit is still owed, so TearDown can clean up after
// a case that stopped early.
std::string home()
{
    const char *h = std::getenv("QV_TEST_HOME");
    return h ? h : "/tmp";
}

// Widens 5 bits to 8 by repeating the top bits at the bottom, so 0 stays 0, 16 becomes 132 and 31
// becomes 255 rather than 248.
unsigned x5(unsigned c)
{
    return (c << 3) | (c >> 2);
}

// The same for 6 bits: 32 becomes 130 and 63 becomes 255.
unsigned x6(unsigned c)
{
    return (c << 2) | (c >> 4);
}

// The test core's picture at (x, y) for frame n, as the PNG holds it.
uint32_t expected_pixel(const std::string &format, unsigned x, unsigned y, unsigned n)
{
    // Integer division keeps the ramps below 255: x = 95 gives red 252 and y = 63 gives green 251.
    // Blue is the frame number, so with n = 5 it is 5 in xrgb8888 but 0 in both 16-bit formats,
    // where the low three bits are dropped.
    unsigned r = x * 255u / 96, g = y * 255u / 64, b = n & 0xFF;
    if (format == "rgb565")
        return (x5(r >> 3) << 16) | (x6(g >> 2) << 8) | x5(b >> 3);
    if (format == "0rgb1555")
        return (x5(r >> 3) << 16) | (x5(g >> 3) << 8) | x5(b >> 3);
    return (r << 16) | (g << 8) | b;
}

class ScreenshotInProcess : public ::testing::Test
{
protected:
    void SetUp() override
    {
        dir = home() + "/shots_inproc";
        std::string cmd = "rm -rf '" + dir + "' && mkdir -p '" + dir + "'";
        ASSERT_EQ(std::system(cmd.c_str()), 0);
        std::ofstream(dir + "/game.bin") << std::string(64, 'x');
        std::ofstream(dir + "/test.cfg")
            << "config_save_on_exit = \"false\"\nvrr_runloop_enable = \"false\"\n"
               "video_driver = \"null\"\n";
    }

    void start()
    {
        args = {"quorvane_app", "-L", TESTCORE_PATH, "-c", dir + "/test.cfg",
                "-s",           dir,  "-S",          dir,  dir + "/game.bin"};
        ASSERT_EQ(inproc::start_frontend(args, argv), 0);
        // Not reached when the assertion above fails, so TearDown does not exit a frontend that
        // never started.
        started = true;
    }

    void frames(unsigned n)
    {
        for (unsigned i = 0; i < n; i++)
        {
            // Cleared on each pass, so a value set during the previous iteration does not carry
            // over into this one.
            frontend_state_get_ptr()->frame_limit_min_time = 0;
            ASSERT_NE(frontend_iterate(), -1);
        }
    }

    void TearDown() override
    {
        if (started)
            frontend_exit();
        // The environment belongs to the whole process, so a value left here would reach the next
        // test's core.
        unsetenv("TESTCORE_PIXEL_FORMAT");
        unsetenv("TESTCORE_HW_RENDER");
    }

    std::string dir;
    std::vector<std::string> args;
    std::vector<char *> argv;
    bool started = false;
};

TEST_F(ScreenshotInProcess, EachPixelFormatIsWrittenExactly)
{
    for (const char *format : {"xrgb8888", "rgb565", "0rgb1555"})
    {
        SCOPED_TRACE(format);
        // Set before the core is loaded; the last argument lets it replace the previous pass's
        // format.
        setenv("TESTCORE_PIXEL_FORMAT", format, 1);
        start();
        frames(5);
        std::string path = dir + "/" + format + ".png";
        ASSERT_TRUE(screenshot_take(nullptr, path.c_str(), false, false, true, false));
        frontend_exit();
        // The next pass starts a new frontend, and the cleared flag keeps TearDown from exiting
        // this one twice.
        started = false;

        texture_image img{};
        ASSERT_TRUE(image_texture_load(&img, path.c_str()));
        ASSERT_EQ(img.width, 96u);
        ASSERT_EQ(img.height, 64u);
        // Counts every differing pixel but prints the first three, so a wholly wrong picture does
        // not flood the log.
        unsigned mismatches = 0;
        // Rows 0 to 3 are left out of the comparison. The 5 passed to expected_pixel must match
        // the frames(5) call above, since blue depends on it.
        for (unsigned y = 4; y < 64; y++)
            for (unsigned x = 0; x < 96; x++)
                if ((img.pixels[y * 96 + x] & 0xFFFFFFu) != expected_pixel(format, x, y, 5) &&
                    mismatches++ < 3)
                    ADD_FAILURE() << "pixel " << x << "," << y << " = " << std::hex
                                  << img.pixels[y * 96 + x];
        std::free(img.pixels);
        EXPECT_EQ(mismatches, 0u);
    }
}

TEST_F(ScreenshotInProcess, HardwareCoreGetsTheGlDriverAndItsPicture)
{
    video_driver_state_t *vst = video_state_get_ptr();
    setenv("TESTCORE_HW_RENDER", "full", 1);
    start();
    frames(3);
    // The cached frame is a marker here, not a pointer to pixels, so the shot cannot come from
    // memory and needs the driver.
    ASSERT_EQ(vst->frame_cache_data, VEXA_HW_FRAME_BUFFER_VALID);
    ASSERT_NE(vst->current_video, nullptr);
    EXPECT_STREQ(vst->current_video->ident, "gl");
    std::string path = dir + "/hw.png";
    ASSERT_TRUE(screenshot_take(nullptr, path.c_str(), false, true, true, false));
    frontend_exit();
    started = false;
    // The configured driver comes back once the content is closed.
    EXPECT_STREQ(host_settings()->arrays.video_driver, "null");
    texture_image img{};
    ASSERT_TRUE(image_texture_load(&img, path.c_str()));
    // The size comes from the running driver's output, so the test requires a non-empty picture
    // without fixing its dimensions.
    EXPECT_GT(img.width, 0u);
    EXPECT_GT(img.height, 0u);
    std::free(img.pixels);
}

} // namespace
