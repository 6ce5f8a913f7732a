// quorvane_app on the test core through the "d3d11" driver, headless: the presented image (written
// by the Direct3D layer's capture hook at exit) equals the "gl" screenshot and the core's frame in
// every pixel format; a device lost mid-run restarts video; a swap chain that cannot be made ends
// the program with a working driver saved.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <vector>

#include <formats/image.h>

#include "support/app_process.h"

namespace
{

using app_process::count_of;
using app_process::read_file;
using app_process::test_home;

unsigned widen(unsigned v, unsigned bits)
{
    return (v << (8 - bits)) | (v >> (2 * bits - 8));
}

// The test core's pixel (x, y) of frame n as R, G, B after the frontend shows it (16-bit formats
// widened by bit replication; 0RGB1555 reaches the driver as RGB565).
void expected_rgb(const std::string &format, unsigned x, unsigned y, unsigned n, int out[3])
{
    unsigned r = x * 255u / 96, g = y * 255u / 64, b = n & 0xFF;
    if (format == "rgb565")
    {
        r = widen(r >> 3, 5), g = widen(g >> 2, 6), b = widen(b >> 3, 5);
    }
    else if (format == "0rgb1555")
    {
        unsigned g5 = g >> 3;
        r = widen(r >> 3, 5), g = widen((g5 << 1) | (g5 >> 4), 6), b = widen(b >> 3, 5);
    }
    out[0] = (int)r, out[1] = (int)g, out[2] = (int)b;
}

struct image
{
    unsigned width = 0, height = 0;
    std::vector<uint8_t> rgb; // top row first
};

// The capture hook's file: "QVRGBA <w> <h>\n" and RGBA rows, top row first.
bool load_capture(const std::string &path, image *out)
{
    std::string data = read_file(path);
    unsigned w = 0, h = 0;
    size_t nl = data.find('\n');
    if (nl == std::string::npos || std::sscanf(data.c_str(), "QVRGBA %u %u", &w, &h) != 2 ||
        data.size() != nl + 1 + (size_t)w * h * 4)
        return false;
    out->width = w, out->height = h;
    out->rgb.resize((size_t)w * h * 3);
    for (size_t i = 0; i < (size_t)w * h; i++)
        std::memcpy(&out->rgb[i * 3], &data[nl + 1 + i * 4], 3);
    return true;
}

bool load_png(const std::string &path, image *out)
{
    texture_image img{};
    if (!image_texture_load(&img, path.c_str()))
        return false;
    out->width = img.width, out->height = img.height;
    out->rgb.resize((size_t)img.width * img.height * 3);
    for (size_t i = 0; i < (size_t)img.width * img.height; i++)
    {
        uint32_t p = img.pixels[i];
        out->rgb[i * 3 + 0] = (uint8_t)(p >> 16);
        out->rgb[i * 3 + 1] = (uint8_t)(p >> 8);
        out->rgb[i * 3 + 2] = (uint8_t)p;
    }
    std::free(img.pixels);
    return true;
}

// Pixels more than 1 off the pattern of frame n in a channel (all of them for a wrong size).
unsigned off_pattern(const image &img, const std::string &format, unsigned n)
{
    if (img.width != 96 || img.height != 64)
        return 96 * 64;
    unsigned bad = 0;
    for (unsigned y = 0; y < 64; y++)
        for (unsigned x = 0; x < 96; x++)
        {
            int want[3];
            expected_rgb(format, x, y, n, want);
            const uint8_t *px = &img.rgb[((size_t)y * 96 + x) * 3];
            for (int c = 0; c < 3; c++)
                if (std::abs(px[c] - want[c]) > 1)
                {
                    if (bad < 3)
                        ADD_FAILURE() << "pixel " << x << "," << y << " channel " << c << " = "
                                      << (int)px[c] << ", expected " << want[c];
                    bad++;
                    break;
                }
        }
    return bad;
}

unsigned differences(const image &a, const image &b)
{
    if (a.width != b.width || a.height != b.height)
        return ~0u;
    unsigned bad = 0;
    for (size_t i = 0; i < a.rgb.size(); i++)
        if (std::abs(a.rgb[i] - b.rgb[i]) > 1)
            bad++;
    return bad;
}

class D3d11E2E : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        for (char &c : name)
            if (c == '/')
                c = '_';
        dir = test_home() + "/d3d11_" + name;
        ASSERT_EQ(std::system(("rm -rf '" + dir + "' && mkdir -p '" + dir + "/data'").c_str()), 0);
        std::ofstream(dir + "/content.bin") << std::string(100, 'c');
    }

    // Runs the app for a number of frames; answers its exit status. The config file is kept
    // (the run may save into it).
    int run(unsigned frames, const std::string &driver, const std::string &env,
            const std::string &extra = "", bool save_on_exit = false)
    {
        std::ofstream(dir + "/test.cfg")
            << extra << "config_save_on_exit = \"" << (save_on_exit ? "true" : "false")
            << "\"\nvideo_driver = \"" << driver
            << "\"\nvideo_scale = \"1.000000\"\nvideo_smooth = \"false\"\n"
               "video_font_enable = \"false\"\nmenu_driver = \"bitgui\"\n";
        std::remove((dir + "/shot.png").c_str());
        std::remove((dir + "/shot.rgba").c_str());
        std::string cmd = "cd '" + dir + "' && env DISPLAY= WAYLAND_DISPLAY= XDG_DATA_HOME='" +
                          dir + "/data' QV_D3D_TEST_SHOT='" + dir + "/shot.rgba' " + env +
                          " '" QUORVANE_APP "' -L '" + TESTCORE_PATH + "' -c '" + dir +
                          "/test.cfg' content.bin --max-frames=" + std::to_string(frames) +
                          " --max-frames-ss --max-frames-ss-path='" + dir +
                          "/shot.png' -v --log-file='" + dir + "/log.txt' > '" + dir +
                          "/stdout.txt' 2>&1";
        int rc = std::system(cmd.c_str());
        log = read_file(dir + "/log.txt");
        stdout_text = read_file(dir + "/stdout.txt");
        return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    }

    std::string dir, log, stdout_text;
};

class FramesAcrossDrivers : public D3d11E2E, public ::testing::WithParamInterface<const char *>
{
};

TEST_P(FramesAcrossDrivers, PresentedImageEqualsTheGlScreenshotAndThePattern)
{
    std::string format = GetParam();
    std::string env = "TESTCORE_PIXEL_FORMAT=" + format;
    ASSERT_EQ(run(30, "gl", env), 0) << log;
    image gl;
    ASSERT_TRUE(load_png(dir + "/shot.png", &gl));
    EXPECT_EQ(off_pattern(gl, format, 30), 0u);

    ASSERT_EQ(run(30, "d3d11", env), 0) << log;
    EXPECT_NE(log.find("[D3D11]: Using GPU index 0."), std::string::npos) << log;
    image d3d;
    ASSERT_TRUE(load_capture(dir + "/shot.rgba", &d3d)) << stdout_text;
    EXPECT_EQ(off_pattern(d3d, format, 30), 0u);
    EXPECT_EQ(differences(d3d, gl), 0u);
    // Nothing sampled the texture it was drawing into.
    EXPECT_EQ(stdout_text.find("[D3D state]"), std::string::npos) << stdout_text;
}

INSTANTIATE_TEST_SUITE_P(Table, FramesAcrossDrivers,
                         ::testing::Values("xrgb8888", "rgb565", "0rgb1555"));

// With threaded video the device lives on the video thread: textures the main thread asks for are
// made there too. The video thread drops a frame that comes while it is still drawing the one
// before (more of them on a busy machine): the last picture is that of the last frame it took,
// no earlier than the dropped frames allow.
TEST_F(D3d11E2E, ThreadedVideoGivesTheSamePicture)
{
    ASSERT_EQ(run(30, "d3d11", "", "video_threaded = \"true\"\n"), 0) << log;
    EXPECT_NE(log.find("[Video]: Starting threaded video driver ..."), std::string::npos) << log;
    EXPECT_EQ(stdout_text.find("off the device's thread"), std::string::npos) << stdout_text;
    unsigned pushed = 0, dropped = 0;
    size_t stats = log.find("Threaded video stats: ");
    ASSERT_NE(stats, std::string::npos) << log;
    ASSERT_EQ(std::sscanf(log.c_str() + stats,
                          "Threaded video stats: Frames pushed: %u, Frames dropped: %u.", &pushed,
                          &dropped),
              2);
    EXPECT_EQ(pushed + dropped, 30u);
    image d3d;
    ASSERT_TRUE(load_capture(dir + "/shot.rgba", &d3d)) << stdout_text;
    ASSERT_EQ(d3d.rgb.size(), 96u * 64 * 3);
    // Frame n's blue is n.
    unsigned n = d3d.rgb[2];
    EXPECT_LE(n, 30u);
    EXPECT_GE(n + dropped, 30u) << "a frame after the last one drawn was not dropped";
    EXPECT_EQ(off_pattern(d3d, "xrgb8888", n), 0u);
}

TEST_F(D3d11E2E, DeviceLostAtFrame30IsLoggedOnceAndVideoRestarts)
{
    ASSERT_EQ(run(120, "d3d11", "QV_D3D_TEST_REMOVE_AT=30"), 0) << log;
    EXPECT_EQ(count_of(log, "[D3D11]: Device lost"), 1u) << log;
    // The second start enumerates the adapters again.
    EXPECT_EQ(count_of(log, "[D3D11]: Using GPU index 0."), 2u) << log;
    image d3d;
    ASSERT_TRUE(load_capture(dir + "/shot.rgba", &d3d)) << stdout_text;
    ASSERT_EQ(d3d.rgb.size(), 96u * 64 * 3);
    // The frame count starts again with the new driver, the core's own count goes on: the last
    // image is a frame after the 120th.
    unsigned n = d3d.rgb[2];
    EXPECT_GT(n, 120u);
    EXPECT_EQ(off_pattern(d3d, "xrgb8888", n), 0u);
}

TEST_F(D3d11E2E, SwapChainFailureEndsWithAWorkingDriverSaved)
{
    int rc = run(10, "d3d11", "QV_D3D_TEST_FAIL=CreateSwapChainForCoreWindow:always", "", true);
    EXPECT_NE(rc, 0);
    EXPECT_NE(log.find("[D3D11]: CreateSwapChainForCoreWindow failed."), std::string::npos) << log;
    std::string cfg = read_file(dir + "/test.cfg");
    EXPECT_NE(cfg.find("video_driver = \"gl\""), std::string::npos) << cfg;
    EXPECT_EQ(cfg.find("video_driver = \"d3d11\""), std::string::npos) << cfg;
    // The saved driver starts.
    ASSERT_EQ(run(5, "gl", ""), 0) << log;
}

// The test core's Direct3D 11 mode: it asks for a DIRECT3D 11 context, writes its pattern into a
// texture of its own through the interface's device and leaves it at pixel-shader slot 0.
TEST_F(D3d11E2E, HardwareRenderedCoreDrawsThroughTheInterface)
{
    ASSERT_EQ(run(20, "gl", "TESTCORE_HW_RENDER=d3d11"), 0) << log;
    EXPECT_NE(log.find("[Video]: Using HW render, d3d11 driver forced."), std::string::npos) << log;
    EXPECT_EQ(log.find("Direct3D 11 interface missing or refused"), std::string::npos) << log;
    image d3d;
    ASSERT_TRUE(load_capture(dir + "/shot.rgba", &d3d)) << stdout_text;
    EXPECT_EQ(off_pattern(d3d, "xrgb8888", 20), 0u);
}

// A hardware frame with no view at pixel-shader slot 0 keeps the last picture.
TEST_F(D3d11E2E, HardwareFrameWithoutAViewKeepsTheLastPicture)
{
    ASSERT_EQ(run(20, "gl", "TESTCORE_HW_RENDER=d3d11 TESTCORE_D3D11_UNBIND_FROM=12"), 0) << log;
    image d3d;
    ASSERT_TRUE(load_capture(dir + "/shot.rgba", &d3d)) << stdout_text;
    EXPECT_EQ(off_pattern(d3d, "xrgb8888", 11), 0u);
}

// A core that asks for GLES runs on "gl" whatever the setting says, and the setting comes back
// when the content closes.
TEST_F(D3d11E2E, GlesCoreRunsOnGlAndTheD3d11SettingIsKept)
{
    ASSERT_EQ(run(10, "d3d11", "TESTCORE_HW_RENDER=full", "", true), 0) << log;
    EXPECT_NE(log.find("[Video]: Using HW render, OpenGL driver forced."), std::string::npos)
        << log;
    EXPECT_EQ(log.find("[D3D11]:"), std::string::npos) << log;
    image gl;
    ASSERT_TRUE(load_png(dir + "/shot.png", &gl));
    EXPECT_EQ(off_pattern(gl, "xrgb8888", 10), 0u);
    std::string cfg = read_file(dir + "/test.cfg");
    EXPECT_NE(cfg.find("video_driver = \"d3d11\""), std::string::npos) << cfg;
}

} // namespace
