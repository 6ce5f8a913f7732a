// A two-pass GLSL preset on the GL driver against a model of its formulas computed on the CPU:
// pass 0 inverts the frame (alias "INV"); pass 1 scales it 2x with nearest filtering and mixes the
// alias, a 4 x 1 lookup texture and pass 0's output of the previous frame (feedback), weighted by
// a preset parameter that a second preset, referencing the first, overrides.
#include <gtest/gtest.h>

#include "support/inprocess_host.h"
#include "support/two_pass_preset.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "1_base/services/frontend_state.h"
#include "4_platform/gfx/shaders/video_shader.h"
#include "4_platform/gfx/video/video_driver.h"
#include "5_host/runloop/runloop.h"
#include "6_menu/menu_shader.h"

namespace
{

std::string home()
{
    const char *h = std::getenv("QV_TEST_HOME");
    return h ? h : "/tmp";
}

struct PresetCase
{
    const char *preset;
    float weight;
};

// The frontend on the test core at scale 2 through the GL driver, with one preset given on the
// command line, in a fresh folder of the test's own.
struct PresetRun
{
    void prepare(const std::string &folder)
    {
        dir = folder;
        ASSERT_EQ(std::system(("rm -rf '" + dir + "' && mkdir -p '" + dir + "'").c_str()), 0);
        std::ofstream(dir + "/game.bin") << std::string(64, 'x');
        std::ofstream(dir + "/test.cfg")
            << "config_save_on_exit = \"false\"\nvrr_runloop_enable = \"false\"\n"
               "video_scale = \"2.000000\"\nvideo_smooth = \"false\"\n"
               "video_font_enable = \"false\"\nvideo_driver = \"gl\"\n"
               "video_shader_enable = \"true\"\n";
    }
    void start(const std::string &preset)
    {
        args = {
            "quorvane_app", "-L", TESTCORE_PATH, "-c", dir + "/test.cfg", "--set-shader", preset,
            "-s",           dir,  "-S",          dir,  dir + "/game.bin"};
        ASSERT_EQ(inproc::start_frontend(args, argv), 0);
        started = true;
    }
    // One more frame, and the 192 x 128 picture it showed (B, G, R, bottom row first), read
    // without presenting it again.
    static void next_frame(std::vector<uint8_t> &buf)
    {
        frontend_state_get_ptr()->frame_limit_min_time = 0;
        ASSERT_NE(frontend_iterate(), -1);
        video_viewport_t vp{};
        ASSERT_TRUE(video_driver_get_viewport_info(&vp));
        ASSERT_EQ(vp.width, 192u);
        ASSERT_EQ(vp.height, 128u);
        buf.assign(192 * 128 * 3, 0);
        ASSERT_TRUE(video_driver_read_viewport(buf.data(), true));
    }
    ~PresetRun()
    {
        if (started)
            frontend_exit();
    }
    std::string dir;
    std::vector<std::string> args;
    std::vector<char *> argv;
    bool started = false;
};

class TwoPassPreset : public ::testing::TestWithParam<PresetCase>
{
protected:
    void SetUp() override
    {
        std::string name = GetParam().preset;
        ASSERT_NO_FATAL_FAILURE(run.prepare(home() + "/preset_" + name.substr(0, name.find('.'))));
        ASSERT_TRUE(twopass::write_files(run.dir));
    }
    // The frontend with the case's preset.
    void start()
    {
        run.start(run.dir + "/" + GetParam().preset);
    }
    PresetRun run;
};

TEST_P(TwoPassPreset, EachFrameEqualsTheCpuModelOfItsFormulas)
{
    const PresetCase &c = GetParam();
    ASSERT_NO_FATAL_FAILURE(start());
    for (unsigned n = 1; n <= 10; n++)
    {
        SCOPED_TRACE("frame " + std::to_string(n));
        std::vector<uint8_t> buf;
        ASSERT_NO_FATAL_FAILURE(PresetRun::next_frame(buf));
        EXPECT_EQ(twopass::mismatches(buf, n, n - 1, c.weight), 0u) << "frame " << n;
    }
}

TEST_P(TwoPassPreset, ShaderScreensShowThePresetGivenAtStartUp)
{
    // The menu's preset is the running one: its passes and the parameter value the preset sets,
    // not an empty record that would show no passes and no parameters.
    const PresetCase &c = GetParam();
    ASSERT_NO_FATAL_FAILURE(start());
    frontend_state_get_ptr()->frame_limit_min_time = 0;
    ASSERT_NE(frontend_iterate(), -1);
    const video_shader_t *shader = menu_shader_get();
    ASSERT_NE(shader, nullptr);
    EXPECT_EQ(shader->passes, 2u);
    ASSERT_EQ(shader->num_parameters, 1u);
    EXPECT_STREQ(shader->parameters[0].id, "WEIGHT");
    EXPECT_FLOAT_EQ(shader->parameters[0].current, c.weight);
}

INSTANTIATE_TEST_SUITE_P(Presets, TwoPassPreset,
                         ::testing::Values(PresetCase{"first.glslp", 0.5f},
                                           PresetCase{"second.glslp", 0.75f},
                                           // On GLES mipmaps are generated without the desktop
                                           // extension string: the texture is complete.
                                           PresetCase{"mipmap.glslp", 0.5f}),
                         [](const ::testing::TestParamInfo<PresetCase> &info)
                         {
                             std::string name = info.param.preset;
                             return name.substr(0, name.find('.'));
                         });

// The presets that ship (tools/quorvane-assets/shaders) on the test core's 96 x 64 frames shown at
// 192 x 128, against a model of each: sharp bilinear at a whole scale is the nearest picture, the
// scan lines darken the lower of the two rows of each source line by half, and the mask keeps one
// channel of each output column in three and halves the other two. A single ".glsl" file given in
// place of a preset runs as a preset of one pass.
struct ShippedCase
{
    const char *file;
    unsigned parameters;
    // The expected colour of output pixel (X, Y), Y from the top, over source colour src.
    void (*model)(unsigned X, unsigned Y, const float src[3], float out[3]);
};

void sharp_model(unsigned, unsigned, const float src[3], float out[3])
{
    for (int c = 0; c < 3; c++)
        out[c] = src[c];
}

void scanline_model(unsigned, unsigned Y, const float src[3], float out[3])
{
    for (int c = 0; c < 3; c++)
        out[c] = Y % 2 ? src[c] * 0.5f : src[c];
}

void mask_model(unsigned X, unsigned, const float src[3], float out[3])
{
    for (int c = 0; c < 3; c++)
        out[c] = (unsigned)c == X % 3 ? src[c] : src[c] * 0.5f;
}

std::string case_name(const char *file)
{
    std::string name;
    for (const char *p = file; *p; p++)
        name += std::isalnum((unsigned char)*p) ? *p : '_';
    return name;
}

class ShippedPreset : public ::testing::TestWithParam<ShippedCase>
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(run.prepare(home() + "/shipped_" + case_name(GetParam().file)));
        ASSERT_NO_FATAL_FAILURE(run.start(std::string(QV_SOURCE_DIR) +
                                          "/tools/quorvane-assets/shaders/" + GetParam().file));
    }
    PresetRun run;
};

TEST_P(ShippedPreset, EachFrameEqualsTheModelOfItsLook)
{
    const ShippedCase &c = GetParam();
    for (unsigned n = 1; n <= 3; n++)
    {
        SCOPED_TRACE("frame " + std::to_string(n));
        std::vector<uint8_t> buf;
        ASSERT_NO_FATAL_FAILURE(PresetRun::next_frame(buf));
        unsigned bad = 0;
        std::string first;
        for (unsigned row = 0; row < 128; row++)
            for (unsigned X = 0; X < 192; X++)
            {
                const unsigned Y = 127 - row;
                float src[3], want[3];
                twopass::frame_rgb(X / 2, Y / 2, n, src);
                c.model(X, Y, src, want);
                const uint8_t *px = &buf[((size_t)row * 192 + X) * 3];
                const int got[3] = {px[2], px[1], px[0]};
                bool off = false;
                for (int k = 0; k < 3; k++)
                    off = off || std::abs(got[k] - (int)std::lround(want[k])) > 1;
                if (off && bad++ == 0)
                    first = "(" + std::to_string(X) + ", " + std::to_string(Y) + ") is " +
                            std::to_string(got[0]) + " " + std::to_string(got[1]) + " " +
                            std::to_string(got[2]) + ", the model " +
                            std::to_string(std::lround(want[0])) + " " +
                            std::to_string(std::lround(want[1])) + " " +
                            std::to_string(std::lround(want[2]));
            }
        EXPECT_EQ(bad, 0u) << "first: " << first;
    }
    // The shader screens show the running preset and its parameters.
    const video_shader_t *shader = menu_shader_get();
    ASSERT_NE(shader, nullptr);
    EXPECT_EQ(shader->passes, 1u);
    EXPECT_EQ(shader->num_parameters, c.parameters);
}

INSTANTIATE_TEST_SUITE_P(Shipped, ShippedPreset,
                         ::testing::Values(ShippedCase{"sharp-bilinear.glslp", 0, sharp_model},
                                           ShippedCase{"scanlines.glslp", 1, scanline_model},
                                           ShippedCase{"scanlines.glsl", 1, scanline_model},
                                           ShippedCase{"crt-mask.glslp", 2, mask_model}),
                         [](const ::testing::TestParamInfo<ShippedCase> &info)
                         { return case_name(info.param.file); });

} // namespace
