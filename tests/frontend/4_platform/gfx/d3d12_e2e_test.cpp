// quorvane_app on the test core through the "d3d12" driver, headless: the last presented image
// (written by the stand-in's capture hook when the device goes away) equals the core's pattern,
// a lost device restarts video, a device that cannot make its swap chain falls back to "gl", and
// no run reports a resource-state error.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <vector>

#include "support/app_process.h"

namespace
{

using app_process::count_of;
using app_process::read_file;
using app_process::test_home;

unsigned expand5(unsigned c)
{
    return (c << 3) | (c >> 2);
}

unsigned expand6(unsigned c)
{
    return (c << 2) | (c >> 4);
}

// The test core's pixel (x, y) of frame n as shown: 16-bit channels widen by bit replication;
// 0RGB1555 reaches the driver as RGB565 with its green's top bit repeated.
void expected_pixel(const std::string &format, unsigned x, unsigned y, unsigned n, unsigned out[3])
{
    unsigned r = x * 255u / 96, g = y * 255u / 64, b = n & 0xFF;
    if (format == "rgb565")
    {
        out[0] = expand5(r >> 3), out[1] = expand6(g >> 2), out[2] = expand5(b >> 3);
        return;
    }
    if (format == "0rgb1555")
    {
        unsigned g5 = g >> 3;
        out[0] = expand5(r >> 3), out[1] = expand6((g5 << 1) | (g5 >> 4)), out[2] = expand5(b >> 3);
        return;
    }
    out[0] = r, out[1] = g, out[2] = b;
}

struct shot
{
    unsigned width = 0, height = 0;
    std::vector<uint8_t> rgba;
};

// The capture file: "QVRGBA <w> <h>\n", then RGBA8 rows, top row first.
bool read_shot(const std::string &path, shot *out)
{
    std::string data = read_file(path);
    size_t nl = data.find('\n');
    if (nl == std::string::npos ||
        std::sscanf(data.c_str(), "QVRGBA %u %u", &out->width, &out->height) != 2)
        return false;
    out->rgba.assign(data.begin() + (long)nl + 1, data.end());
    return out->rgba.size() == (size_t)out->width * out->height * 4;
}

// Pixels off the pattern of frame n by more than 1 in a channel (all of them for a missing shot).
unsigned mismatches(const std::string &path, const std::string &format, unsigned n)
{
    shot s;
    if (!read_shot(path, &s) || s.width != 96 || s.height != 64)
    {
        ADD_FAILURE() << "no 96 x 64 image at " << path << " (" << s.width << " x " << s.height
                      << ")";
        return 96 * 64;
    }
    unsigned bad = 0;
    for (unsigned y = 0; y < 64; y++)
        for (unsigned x = 0; x < 96; x++)
        {
            unsigned want[3];
            expected_pixel(format, x, y, n, want);
            const uint8_t *p = &s.rgba[(y * 96 + x) * 4];
            bool off = false;
            for (int c = 0; c < 3; c++)
                off |= std::abs((int)p[c] - (int)want[c]) > 1;
            if (off && bad++ < 3)
                ADD_FAILURE() << "pixel " << x << "," << y << " = " << (int)p[0] << "," << (int)p[1]
                              << "," << (int)p[2] << " expected " << want[0] << "," << want[1]
                              << "," << want[2];
        }
    return bad;
}

class D3D12E2E : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const char *h = std::getenv("QV_TEST_HOME");
        std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        for (char &c : name)
            if (c == '/')
                c = '_';
        dir = std::string(h ? h : "/tmp") + "/d3d12_" + name;
        ASSERT_EQ(std::system(("rm -rf '" + dir + "' && mkdir -p '" + dir + "/data'").c_str()), 0);
        std::ofstream(dir + "/content.bin") << std::string(100, 'c');
    }

    int run(unsigned frames, const std::string &extra_config, const std::string &env,
            const std::string &args = "")
    {
        std::ofstream(dir + "/test.cfg")
            << extra_config
            << "video_driver = \"d3d12\"\nconfig_save_on_exit = \"false\"\n"
               "video_scale = \"1.000000\"\nvideo_smooth = \"false\"\n"
               "video_font_enable = \"false\"\n";
        std::remove((dir + "/shot.rgba").c_str());
        std::string cmd = "cd '" + dir + "' && env DISPLAY= WAYLAND_DISPLAY= XDG_DATA_HOME='" +
                          dir + "/data' QV_D3D_TEST_SHOT='" + dir + "/shot.rgba' " + env +
                          " timeout 120 '" QUORVANE_APP "' -L '" TESTCORE_PATH "' -c '" + dir +
                          "/test.cfg' " + args +
                          " content.bin --max-frames=" + std::to_string(frames) +
                          " -v --log-file='" + dir + "/log.txt' > '" + dir + "/stdout.txt' 2>&1";
        int rc = std::system(cmd.c_str());
        log = read_file(dir + "/log.txt");
        out = read_file(dir + "/stdout.txt");
        return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    }

    std::string dir, log, out;
};

#ifndef D3D12_TEST_WINDOW
class D3D12Formats : public D3D12E2E, public ::testing::WithParamInterface<const char *>
{
};

TEST_P(D3D12Formats, PresentedImageEqualsTheCoresFrame)
{
    const std::string format = GetParam();
    ASSERT_EQ(run(20, "", "TESTCORE_PIXEL_FORMAT=" + format), 0) << log;
    EXPECT_NE(log.find("[D3D12]: Found GPU at index 0: "), std::string::npos) << log;
    EXPECT_NE(log.find("[D3D12]: Using GPU index 0."), std::string::npos) << log;
    EXPECT_EQ(count_of(out, "[D3D state]"), 0u) << out;
    EXPECT_EQ(mismatches(dir + "/shot.rgba", format, 20), 0u);
}

INSTANTIATE_TEST_SUITE_P(Table, D3D12Formats, ::testing::Values("xrgb8888", "rgb565", "0rgb1555"));

// The video thread drops a frame that comes while it is still drawing the one before (more of
// them on a busy machine): the last picture is that of the last frame it took, no earlier than
// the dropped frames allow.
TEST_F(D3D12E2E, ThreadedVideoGivesTheSamePicture)
{
    ASSERT_EQ(run(20, "video_threaded = \"true\"\n", ""), 0) << log;
    EXPECT_NE(log.find("[Video]: Starting threaded video driver ..."), std::string::npos) << log;
    EXPECT_EQ(count_of(out, "[D3D state]"), 0u) << out;
    unsigned pushed = 0, dropped = 0;
    size_t stats = log.find("Threaded video stats: ");
    ASSERT_NE(stats, std::string::npos) << log;
    ASSERT_EQ(std::sscanf(log.c_str() + stats,
                          "Threaded video stats: Frames pushed: %u, Frames dropped: %u.", &pushed,
                          &dropped),
              2);
    EXPECT_EQ(pushed + dropped, 20u);
    shot s;
    ASSERT_TRUE(read_shot(dir + "/shot.rgba", &s));
    ASSERT_EQ(s.rgba.size(), 96u * 64 * 4);
    // Frame n's blue is n.
    unsigned n = s.rgba[2];
    EXPECT_LE(n, 20u);
    EXPECT_GE(n + dropped, 20u) << "a frame after the last one drawn was not dropped";
    EXPECT_EQ(mismatches(dir + "/shot.rgba", "xrgb8888", n), 0u);
}

TEST_F(D3D12E2E, AnInvalidGpuIndexFallsBackToTheFirstAdapter)
{
    ASSERT_EQ(run(3, "d3d12_gpu_index = \"1\"\n", ""), 0) << log;
    EXPECT_NE(log.find("[D3D12]: Invalid GPU index 1, using first device found."),
              std::string::npos)
        << log;
    EXPECT_EQ(mismatches(dir + "/shot.rgba", "xrgb8888", 3), 0u);
}

TEST_F(D3D12E2E, ALostDeviceIsLoggedOnceAndVideoRestarts)
{
    ASSERT_EQ(run(120, "", "QV_D3D_TEST_REMOVE_AT=30"), 0) << log;
    EXPECT_EQ(count_of(log, "[D3D12]: The device was lost (0x887A0005); restarting video."), 1u)
        << log;
    // The first start and the restart each make a device.
    EXPECT_EQ(count_of(log, "[D3D12]: Found GPU at index 0: "), 2u) << log;
    EXPECT_EQ(count_of(out, "[D3D state]"), 0u) << out;
    // The restart counts video frames from 0 again while the core's own count goes on: the last
    // picture is the core's frame 120 + (frames before the restart), whose number is its blue.
    shot s;
    ASSERT_TRUE(read_shot(dir + "/shot.rgba", &s));
    unsigned n = s.rgba[2];
    EXPECT_GT(n, 120u + 29u);
    EXPECT_EQ(mismatches(dir + "/shot.rgba", "xrgb8888", n), 0u);
}

TEST_F(D3D12E2E, AFailingSwapChainEndsWithTheGlDriverSaved)
{
    EXPECT_EQ(run(5, "", "QV_D3D_TEST_FAIL=CreateSwapChainForCoreWindow:always"), 1) << log;
    EXPECT_NE(log.find("[D3D12]: Failed to create the swap chain (0x80004005)"), std::string::npos)
        << log;
    EXPECT_NE(log.find("[D3D12]: Failed to init video driver."), std::string::npos) << log;
    std::string cfg = read_file(dir + "/test.cfg");
    EXPECT_NE(cfg.find("video_driver = \"gl\""), std::string::npos) << cfg;
    EXPECT_EQ(cfg.find("video_driver = \"d3d12\""), std::string::npos) << cfg;
}

// A one-pass slang preset that inverts the frame; `body` is the fragment stage's main.
void write_slang_preset(const std::string &dir, const std::string &scale_type,
                        const std::string &scale, const std::string &body)
{
    std::ofstream(dir + "/invert.slang")
        << "#version 450\n"
           "layout(std140, set = 0, binding = 0) uniform UBO { mat4 MVP; } global;\n"
           "#pragma stage vertex\n"
           "layout(location = 0) in vec4 Position;\n"
           "layout(location = 1) in vec2 TexCoord;\n"
           "layout(location = 0) out vec2 vTexCoord;\n"
           "void main() { gl_Position = global.MVP * Position; vTexCoord = TexCoord; }\n"
           "#pragma stage fragment\n"
           "layout(location = 0) in vec2 vTexCoord;\n"
           "layout(location = 0) out vec4 FragColor;\n"
           "layout(set = 0, binding = 2) uniform sampler2D Source;\n"
        << body << "\n";
    std::ofstream(dir + "/invert.slangp")
        << "shaders = \"1\"\nshader0 = \"invert.slang\"\nfilter_linear0 = \"false\"\n"
        << "scale_type0 = \"" << scale_type << "\"\nscale0 = \"" << scale << "\"\n";
}

const char invert_body[] =
    "void main() { FragColor = vec4(1.0 - texture(Source, vTexCoord).rgb, 1.0); }";

// Pixels off the inverted pattern of frame n by more than 1.
unsigned inverted_mismatches(const std::string &path, unsigned n)
{
    shot s;
    if (!read_shot(path, &s) || s.width != 96 || s.height != 64)
        return 96 * 64;
    unsigned bad = 0;
    for (unsigned y = 0; y < 64; y++)
        for (unsigned x = 0; x < 96; x++)
        {
            unsigned want[3];
            expected_pixel("xrgb8888", x, y, n, want);
            for (int c = 0; c < 3; c++)
                if (std::abs((int)s.rgba[(y * 96 + x) * 4 + c] - (int)(255 - want[c])) > 1)
                {
                    if (bad++ < 3)
                        ADD_FAILURE()
                            << "pixel " << x << "," << y << " channel " << c << " = "
                            << (int)s.rgba[(y * 96 + x) * 4 + c] << " expected " << 255 - want[c];
                    break;
                }
        }
    return bad;
}

struct preset_case
{
    const char *name;
    const char *scale_type;
    const char *scale;
};

class D3D12Presets : public D3D12E2E, public ::testing::WithParamInterface<preset_case>
{
};

// At viewport size the pass draws straight into the back buffer; at 2x source it draws into its
// own target, which the stock program scales to the viewport.
TEST_P(D3D12Presets, OnePassInverterMatchesTheInvertedFrame)
{
    const preset_case &c = GetParam();
    write_slang_preset(dir, c.scale_type, c.scale, invert_body);
    ASSERT_EQ(
        run(10, "video_shader_enable = \"true\"\n", "", "--set-shader='" + dir + "/invert.slangp'"),
        0)
        << log;
    EXPECT_NE(log.find("[D3D12]: Updating framebuffer size"), std::string::npos) << log;
    EXPECT_EQ(count_of(out, "[D3D state]"), 0u) << out;
    EXPECT_EQ(inverted_mismatches(dir + "/shot.rgba", 10), 0u);
}

INSTANTIATE_TEST_SUITE_P(Table, D3D12Presets,
                         ::testing::Values(preset_case{"Viewport", "viewport", "1.0"},
                                           preset_case{"TwiceTheSource", "source", "2.0"}),
                         [](const ::testing::TestParamInfo<preset_case> &info)
                         { return std::string(info.param.name); });

TEST_F(D3D12E2E, AGlslPresetIsRefusedAndTheStockProgramDraws)
{
    std::ofstream(dir + "/p.glslp") << "shaders = \"1\"\nshader0 = \"p.glsl\"\n";
    ASSERT_EQ(run(10, "video_shader_enable = \"true\"\n", "", "--set-shader='" + dir + "/p.glslp'"),
              0)
        << log;
    // Refused before or by the driver: no pass is ever sized.
    EXPECT_EQ(log.find("[D3D12]: Updating framebuffer size"), std::string::npos) << log;
    EXPECT_EQ(mismatches(dir + "/shot.rgba", "xrgb8888", 10), 0u);
}

#else

// Built a second time for a run under xvfb-run: the swap chain draws into the SDL2 window's X11
// surface, and the picture presented there is still the core's frame.
TEST_F(D3D12E2E, RealWindowUnderXvfbShowsTheCoresFrame)
{
    const char *display = std::getenv("DISPLAY");
    ASSERT_TRUE(display && *display) << "no X display";
    ASSERT_EQ(run(20, "", std::string("DISPLAY=") + display + " SDL_VIDEODRIVER=x11"), 0) << log;
    EXPECT_EQ(count_of(out, "[D3D state]"), 0u) << out;
    EXPECT_EQ(out.find("cannot make the window's surface"), std::string::npos) << out;
    EXPECT_EQ(mismatches(dir + "/shot.rgba", "xrgb8888", 20), 0u);
}
#endif

} // namespace
