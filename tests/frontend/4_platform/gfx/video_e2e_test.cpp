// quorvane_app on the test core through the "gl" driver: the screenshot after N frames equals the
// core's frame byte for byte, for the software pixel formats and the hardware-rendered mode,
// headless (surfaceless EGL), with threaded video, and in a real X11 window under Xvfb.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <signal.h>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include <formats/image.h>

#include "support/two_pass_preset.h"
#include "support/xvfb.h"

namespace
{

std::string test_home()
{
    const char *h = std::getenv("QV_TEST_HOME");
    return h ? h : "/tmp";
}

std::string read_text(const std::string &path)
{
    std::ifstream f(path, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

size_t count_of(const std::string &text, const std::string &what)
{
    size_t n = 0;
    for (size_t pos = text.find(what); pos != std::string::npos; pos = text.find(what, pos + 1))
        n++;
    return n;
}

unsigned expand5(unsigned c)
{
    return (c << 3) | (c >> 2);
}

unsigned expand6(unsigned c)
{
    return (c << 2) | (c >> 4);
}

// The test core's pixel (x, y) of frame n as an 8-bit RGB word, after the frontend shows it: 16-bit
// channels are widened as GL widens unsigned normalised values; 0RGB1555 reaches the driver as
// RGB565 with its green widened to 6 bits by repeating the top bit.
uint32_t expected_pixel(const std::string &format, unsigned x, unsigned y, unsigned n)
{
    unsigned r = x * 255u / 96, g = y * 255u / 64, b = n & 0xFF;
    if (format == "rgb565")
        return (expand5(r >> 3) << 16) | (expand6(g >> 2) << 8) | expand5(b >> 3);
    if (format == "0rgb1555")
    {
        unsigned g5 = g >> 3;
        return (expand5(r >> 3) << 16) | (expand6((g5 << 1) | (g5 >> 4)) << 8) | expand5(b >> 3);
    }
    return (r << 16) | (g << 8) | b;
}

// Counts the pixels of a PNG that differ from the pattern of frame n (all of them when it cannot
// be read or has another size).
unsigned mismatches(const std::string &png, const std::string &format, unsigned n)
{
    texture_image img{};
    if (!image_texture_load(&img, png.c_str()))
        return 96 * 64;
    unsigned bad = 0;
    if (img.width != 96 || img.height != 64)
        bad = 96 * 64;
    else
    {
        for (unsigned y = 0; y < 64; y++)
            for (unsigned x = 0; x < 96; x++)
            {
                if ((img.pixels[y * 96 + x] & 0xFFFFFFu) != expected_pixel(format, x, y, n))
                {
                    if (bad < 3)
                        ADD_FAILURE() << "pixel " << x << "," << y << " = " << std::hex
                                      << (img.pixels[y * 96 + x] & 0xFFFFFFu) << " expected "
                                      << expected_pixel(format, x, y, n);
                    bad++;
                }
            }
    }
    std::free(img.pixels);
    return bad;
}

class VideoE2E : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const ::testing::TestInfo *info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = info->name();
        for (char &c : name)
            if (c == '/')
                c = '_';
        dir = test_home() + "/video_" + name;
        ASSERT_EQ(std::system(("rm -rf '" + dir + "' && mkdir -p '" + dir + "/data'").c_str()), 0);
        std::ofstream(dir + "/content.bin") << std::string(100, 'c');
    }

    // Runs the app for a number of frames with a screenshot at the end; answers its exit status.
    int run(unsigned frames, const std::string &extra_config, const std::string &env,
            const std::string &extra_args = "")
    {
        // The first value of a key counts: the test's own settings come first.
        std::ofstream(dir + "/test.cfg")
            << extra_config
            << "config_save_on_exit = \"false\"\nvideo_scale = \"1.000000\"\n"
               "video_smooth = \"false\"\nvideo_font_enable = \"false\"\n";
        std::remove((dir + "/shot.png").c_str());
        std::string cmd = "cd '" + dir + "' && env XDG_DATA_HOME='" + dir + "/data' " + env +
                          " '" QUORVANE_APP "' -L '" TESTCORE_PATH "' -c '" + dir + "/test.cfg' " +
                          extra_args + " content.bin --max-frames=" + std::to_string(frames) +
                          " --max-frames-ss --max-frames-ss-path='" + dir +
                          "/shot.png' -v --log-file='" + dir + "/log.txt' > '" + dir +
                          "/stdout.txt' 2>&1";
        int rc = std::system(cmd.c_str());
        log = read_text(dir + "/log.txt");
        // A failed exit is shown with what the program wrote besides its log (a sanitizer's
        // report goes there).
        if (rc != 0)
            log += "\nthe app's output:\n" + read_text(dir + "/stdout.txt");
        return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    }

    std::string dir;
    std::string log;
};

struct FrameCase
{
    const char *format;
    const char *hw;
};

class FrameFormats : public VideoE2E, public ::testing::WithParamInterface<FrameCase>
{
};

TEST_P(FrameFormats, ScreenshotEqualsTheCoresFrame)
{
    const FrameCase &c = GetParam();
    std::string env = std::string("DISPLAY= WAYLAND_DISPLAY= TESTCORE_PIXEL_FORMAT=") + c.format +
                      " TESTCORE_HW_RENDER=" + c.hw;
    ASSERT_EQ(run(60, "", env), 0) << log;
    EXPECT_NE(log.find("[GL]: Found GL context: egl_uwp"), std::string::npos) << log;
    EXPECT_NE(log.find("an off-screen surface"), std::string::npos);
    if (std::strcmp(c.hw, "full") == 0)
    {
        EXPECT_NE(log.find("[GL]: Initializing HW render (256 x 256)."), std::string::npos) << log;
    }
    EXPECT_EQ(mismatches(dir + "/shot.png", c.format, 60), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Table, FrameFormats,
    ::testing::Values(FrameCase{"xrgb8888", "full"}, FrameCase{"xrgb8888", "disabled"},
                      FrameCase{"rgb565", "disabled"}, FrameCase{"0rgb1555", "disabled"}),
    [](const ::testing::TestParamInfo<FrameCase> &info)
    {
        return std::string(info.param.format) +
               (std::strcmp(info.param.hw, "full") == 0 ? "_hardware" : "_software");
    });

// Run-ahead of a core that renders through the hardware context shows the frame two ahead of
// the real one, on one instance or on a second one: the second draws in a context and frame
// buffer of its own, and the frame it shows reaches the screen (it used to stay on one).
TEST_F(VideoE2E, HardwareRenderedRunAheadShowsTheFrameAheadOnEitherInstanceMode)
{
    for (bool second : {false, true})
    {
        SCOPED_TRACE(second ? "second instance" : "one instance");
        const std::string config =
            std::string("run_ahead_enabled = \"true\"\nrun_ahead_frames = \"2\"\n"
                        "run_ahead_secondary_instance = \"") +
            (second ? "true" : "false") + "\"\n";
        ASSERT_EQ(run(60, config, "DISPLAY= WAYLAND_DISPLAY= TESTCORE_HW_RENDER=full"), 0) << log;
        EXPECT_EQ(count_of(log, "[GL]: A second instance renders through a context of its own "
                                "(96 x 64)."),
                  second ? 1u : 0u)
            << log;
        EXPECT_EQ(count_of(log, "Failed to create second instance"), 0u) << log;
        EXPECT_EQ(mismatches(dir + "/shot.png", "xrgb8888", 62), 0u);
    }
}

TEST_F(VideoE2E, ThreadedVideoGivesTheSamePictureAndLogsItsCountsOnce)
{
    ASSERT_EQ(run(60, "video_threaded = \"true\"\n", "DISPLAY= WAYLAND_DISPLAY="), 0) << log;
    EXPECT_NE(log.find("[Video]: Starting threaded video driver ..."), std::string::npos) << log;
    EXPECT_EQ(count_of(log, "Threaded video stats: Frames pushed: "), 1u) << log;
    EXPECT_EQ(mismatches(dir + "/shot.png", "xrgb8888", 60), 0u);
}

TEST_F(VideoE2E, TwoPassPresetFromTheCommandLineMatchesItsCpuModel)
{
    ASSERT_TRUE(twopass::write_files(dir));
    ASSERT_EQ(run(10, "video_scale = \"2.000000\"\nvideo_shader_enable = \"true\"\n",
                  "DISPLAY= WAYLAND_DISPLAY=", "--set-shader='" + dir + "/second.glslp'"),
              0)
        << log;
    texture_image img{};
    ASSERT_TRUE(image_texture_load(&img, (dir + "/shot.png").c_str()));
    ASSERT_EQ(img.width, 192u);
    ASSERT_EQ(img.height, 128u);
    // The screenshot presents frame 10 again before it reads: the feedback then holds frame 10 too.
    unsigned bad = 0;
    for (unsigned y = 0; y < 128; y++)
        for (unsigned x = 0; x < 192; x++)
        {
            uint8_t want[3];
            twopass::model_rgb(x, y, 10, 10, 0.75f, want);
            uint32_t px = img.pixels[y * 192 + x];
            if (std::abs((int)((px >> 16) & 0xFF) - want[0]) > 1 ||
                std::abs((int)((px >> 8) & 0xFF) - want[1]) > 1 ||
                std::abs((int)(px & 0xFF) - want[2]) > 1)
                bad++;
        }
    std::free(img.pixels);
    EXPECT_EQ(bad, 0u);
}

TEST_F(VideoE2E, RealWindowUnderXvfbTakesTheX11Path)
{
    testsupport::Xvfb x;
    if (!x.start())
        GTEST_SKIP() << "Xvfb could not be started";
    ASSERT_EQ(run(60, "", "DISPLAY=" + x.display() + " WAYLAND_DISPLAY= SDL_VIDEODRIVER=x11"), 0)
        << log;
    EXPECT_NE(log.find("[EGL]: Drawing into the X11 window."), std::string::npos) << log;
    EXPECT_EQ(mismatches(dir + "/shot.png", "xrgb8888", 60), 0u);
}

} // namespace

// X servers that tests start at the same moment each get a display of their own: a test that
// ends its server (as the lost-display tests do) must not take another test's window with it.
TEST(OwnXServers, StartedAtOnceEachTakeADisplayOfTheirOwn)
{
    constexpr int kServers = 4;
    testsupport::Xvfb servers[kServers];
    bool started[kServers] = {};
    std::vector<std::thread> starts;
    for (int i = 0; i < kServers; i++)
        starts.emplace_back([&, i] { started[i] = servers[i].start(); });
    for (std::thread &t : starts)
        t.join();
    if (!started[0])
        GTEST_SKIP() << "Xvfb could not be started";
    for (int i = 0; i < kServers; i++)
    {
        ASSERT_TRUE(started[i]) << "server " << i;
        for (int j = 0; j < i; j++)
            EXPECT_NE(servers[i].display(), servers[j].display()) << i << " and " << j;
    }
}
