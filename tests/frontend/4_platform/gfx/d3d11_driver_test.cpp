// The "d3d11" driver with the frontend running in this process on the test core (headless): slang
// presets against a CPU model, the dumps of a pass that fails, the menu frame, on-screen text, a
// resized window and the GPU index. Built a second time with D3D11_TEST_WINDOW for the resize in
// an SDL2 window under Xvfb. Pictures are read through the Direct3D layer's capture hook.
#include <gtest/gtest.h>

#include "support/inprocess_host.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <d3dgles/d3dgles.h>
#include <formats/image.h>
#include <formats/vpng.h>
#include <lists/string_list.h>
#include <log/log.h>

#include "1_base/configuration/configuration.h"
#include "1_base/services/frontend_state.h"
#include "1_base/services/osd_msg.h"
#include "4_platform/app_host/uwp_window.h"
#include "4_platform/gfx/shaders/video_shader.h"
#include "4_platform/gfx/video/video_driver.h"
#include "4_platform/input/overlay_interface.h"
#include "5_host/runloop/runloop.h"
#include "d3d_inprocess.h"
#include "support/two_pass_preset.h"
#include <winrt/ui/core_application.h>

namespace
{

std::string logged;
void capture_log(const char *text)
{
    logged += text;
}

#ifndef D3D11_TEST_WINDOW
std::string read_text(const std::string &path)
{
    std::ifstream f(path, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

// The two-pass design in slang: pass 0 inverts (alias INV), pass 1 (source scale 2, nearest) mixes
// INV, its feedback and the lookup texture (see support/two_pass_preset.h for the formulas).
void write_slang_preset(const std::string &dir)
{
    ASSERT_TRUE(twopass::write_files(dir)); // the lookup texture
    const std::string vertex =
        "#pragma stage vertex\n"
        "layout(location = 0) in vec4 Position;\n"
        "layout(location = 1) in vec2 TexCoord;\n"
        "layout(location = 0) out vec2 vTexCoord;\n"
        "void main() { gl_Position = global.MVP * Position; vTexCoord = TexCoord; }\n"
        "#pragma stage fragment\n"
        "layout(location = 0) in vec2 vTexCoord;\n"
        "layout(location = 0) out vec4 FragColor;\n";
    const std::string ubo =
        "layout(std140, set = 0, binding = 0) uniform UBO { mat4 MVP; } global;\n";
    std::ofstream(dir + "/invert.slang")
        << "#version 450\n"
        << ubo << vertex
        << "layout(set = 0, binding = 2) uniform sampler2D Source;\n"
           "void main() { FragColor = vec4(1.0 - texture(Source, vTexCoord).rgb, "
           "1.0); }\n";
    std::ofstream(dir + "/mix.slang")
        << "#version 450\n#pragma parameter WEIGHT \"Weight of the new frame\" 0.5 0.0 1.0 0.05\n"
        << "layout(push_constant) uniform Push { float WEIGHT; } params;\n"
        << ubo << vertex
        << "layout(set = 0, binding = 2) uniform sampler2D INV;\n"
           "layout(set = 0, binding = 3) uniform sampler2D INVFeedback;\n"
           "layout(set = 0, binding = 4) uniform sampler2D LUT;\n"
           "void main() {\n"
           "  vec3 a = texture(INV, vTexCoord).rgb;\n"
           "  vec3 f = texture(INVFeedback, vTexCoord).rgb;\n"
           "  float i = mod(floor(gl_FragCoord.x), 4.0);\n"
           "  vec3 l = texture(LUT, vec2((i + 0.5) / 4.0, 0.5)).rgb;\n"
           "  FragColor = vec4(a.r * params.WEIGHT + f.r * (1.0 - params.WEIGHT), a.g * 0.5 + l.g "
           "* 0.5,\n"
           "                   l.b * 0.5 + f.b * 0.5, 1.0);\n"
           "}\n";
    std::ofstream(dir + "/two.slangp")
        << "shaders = \"2\"\n"
           "shader0 = \"invert.slang\"\nalias0 = \"INV\"\nfilter_linear0 = \"false\"\n"
           "scale_type0 = \"source\"\nscale0 = \"1.0\"\n"
           "shader1 = \"mix.slang\"\nfilter_linear1 = \"false\"\n"
           "scale_type1 = \"source\"\nscale1 = \"2.0\"\n"
           "textures = \"LUT\"\nLUT = \"lut.png\"\nLUT_linear = \"false\"\n";
}

#endif

struct picture
{
    std::vector<uint8_t> rgba;
    UINT width = 0, height = 0;
    const uint8_t *at(unsigned x, unsigned y) const
    {
        return &rgba[((size_t)y * width + x) * 4];
    }
};

class D3d11Driver : public D3dInProcess
{
protected:
    D3d11Driver() : D3dInProcess("d3d11") {}

    void SetUp() override
    {
        D3dInProcess::SetUp();
        logged.clear();
        verbosity_enable();
        log_set_debugger_output(capture_log);
    }

    picture shot()
    {
        picture p;
        EXPECT_TRUE(qv_d3d_test::last_image(&p.rgba, &p.width, &p.height));
        return p;
    }

    bool set_shader(unsigned type, const std::string &path)
    {
        frontend_state_t *st = frontend_state_get_ptr();
        return video_state_get_ptr()->current_video->set_shader(video_state_get_ptr()->video_data,
                                                                type, path.c_str());
    }

    // Pixels more than 1 off the test core's frame n, drawn with each pixel scale x scale times.
    unsigned off_pattern(const picture &p, unsigned n, unsigned scale = 1)
    {
        if (p.width != 96 * scale || p.height != 64 * scale)
            return ~0u;
        unsigned bad = 0;
        for (unsigned y = 0; y < p.height; y++)
            for (unsigned x = 0; x < p.width; x++)
            {
                const uint8_t *px = p.at(x, y);
                int want[3] = {(int)((x / scale) * 255u / 96), (int)((y / scale) * 255u / 64),
                               (int)(n & 0xFF)};
                for (int c = 0; c < 3; c++)
                    if (std::abs(px[c] - want[c]) > 1)
                    {
                        bad++;
                        break;
                    }
            }
        return bad;
    }

    // Pixels of a 192 x 128 picture of the two-pass preset, each drawn scale x scale times, more
    // than 1 off the CPU model of frame n after frame prev.
    unsigned off_model(const picture &p, unsigned n, unsigned prev, unsigned scale)
    {
        if (p.width != 192 * scale || p.height != 128 * scale)
            return ~0u;
        unsigned bad = 0;
        for (unsigned y = 0; y < p.height; y++)
            for (unsigned x = 0; x < p.width; x++)
            {
                uint8_t want[3];
                twopass::model_rgb(x / scale, y / scale, n, prev, 0.5f, want);
                const uint8_t *px = p.at(x, y);
                for (int c = 0; c < 3; c++)
                    if (std::abs((int)px[c] - (int)want[c]) > 1)
                    {
                        if (bad < 3)
                            ADD_FAILURE()
                                << "frame " << n << " pixel " << x << "," << y << " channel " << c
                                << " = " << (int)px[c] << ", model " << (int)want[c];
                        bad++;
                        break;
                    }
            }
        return bad;
    }

    void TearDown() override
    {
        D3dInProcess::TearDown();
        log_set_debugger_output(nullptr);
    }
};

#ifndef D3D11_TEST_WINDOW
struct PresetCase
{
    const char *name;
    const char *scale;
    unsigned picture_scale; // how often the stock quad repeats each pixel of the last pass
};

class SlangPreset : public D3d11Driver, public ::testing::WithParamInterface<PresetCase>
{
};

// At window scale 2 the last pass is at the viewport size and draws straight into the back buffer;
// at 4 it renders into its target and the stock quad doubles it.
TEST_P(SlangPreset, TenFramesEqualTheCpuModel)
{
    const PresetCase &c = GetParam();
    write_slang_preset(dir);
    start(std::string("video_scale = \"") + c.scale + "\"\n");
    ASSERT_TRUE(set_shader(SHADER_TYPE_SLANG, dir + "/two.slangp")) << logged;
    for (unsigned i = 1; i <= 10; i++)
    {
        frames(1);
        picture p = shot();
        // Core frame i; the feedback holds pass 0 of frame i - 1 (cleared before the first).
        ASSERT_EQ(off_model(p, i, i - 1, c.picture_scale), 0u) << "frame " << i;
    }
    EXPECT_NE(logged.find("[D3D11]: Updating framebuffer size 192 x 128."), std::string::npos)
        << logged;
}

INSTANTIATE_TEST_SUITE_P(Table, SlangPreset,
                         ::testing::Values(PresetCase{"straight_to_back_buffer", "2.000000", 1},
                                           PresetCase{"through_the_stock_quad", "4.000000", 2}),
                         [](const ::testing::TestParamInfo<PresetCase> &info)
                         { return info.param.name; });

// One pass at viewport size that shows a frame value: the frame before last (OriginalHistory2), or
// its frame count under a modulus of 4 (red = count / 255).
void write_single_pass(const std::string &dir, const std::string &decls, const std::string &colour,
                       const std::string &preset_extra)
{
    std::ofstream(dir + "/one.slang")
        << "#version 450\n"
           "layout(std140, set = 0, binding = 0) uniform UBO { mat4 MVP; } global;\n"
           "layout(push_constant) uniform Push { uint FrameCount; } params;\n"
           "#pragma stage vertex\n"
           "layout(location = 0) in vec4 Position;\n"
           "layout(location = 1) in vec2 TexCoord;\n"
           "layout(location = 0) out vec2 vTexCoord;\n"
           "void main() { gl_Position = global.MVP * Position; vTexCoord = TexCoord; }\n"
           "#pragma stage fragment\n"
           "layout(location = 0) in vec2 vTexCoord;\n"
           "layout(location = 0) out vec4 FragColor;\n"
        << decls << "void main() { FragColor = " << colour << "; }\n";
    std::ofstream(dir + "/one.slangp")
        << "shaders = \"1\"\nshader0 = \"one.slang\"\nfilter_linear0 = \"false\"\n"
        << preset_extra;
}

TEST_F(D3d11Driver, OriginalHistoryHoldsEarlierFrames)
{
    write_single_pass(dir, "layout(set = 0, binding = 2) uniform sampler2D OriginalHistory2;\n",
                      "texture(OriginalHistory2, vTexCoord)", "");
    start();
    ASSERT_TRUE(set_shader(SHADER_TYPE_SLANG, dir + "/one.slangp")) << logged;
    frames(3);
    for (unsigned i = 4; i <= 7; i++)
    {
        frames(1);
        picture p = shot();
        EXPECT_EQ(off_pattern(p, i - 2), 0u) << "frame " << i;
        // The blue channel is the frame number itself: exact, two frames back.
        ASSERT_FALSE(p.rgba.empty());
        EXPECT_EQ(p.at(40, 30)[2], i - 2) << "frame " << i;
    }
}

TEST_F(D3d11Driver, FrameCountModulusCyclesInThePass)
{
    write_single_pass(dir, "", "vec4(float(params.FrameCount) / 255.0, 0.0, 0.0, 1.0)",
                      "frame_count_mod0 = \"4\"\n");
    start();
    ASSERT_TRUE(set_shader(SHADER_TYPE_SLANG, dir + "/one.slangp")) << logged;
    std::vector<int> counts;
    for (unsigned i = 0; i < 8; i++)
    {
        frames(1);
        picture p = shot();
        ASSERT_FALSE(p.rgba.empty());
        counts.push_back(p.at(10, 10)[0]);
    }
    for (size_t i = 0; i < counts.size(); i++)
    {
        EXPECT_LT(counts[i], 4) << i;
        if (i)
        {
            EXPECT_EQ(counts[i], (counts[i - 1] + 1) % 4) << i;
        }
    }
}

TEST_F(D3d11Driver, APassThatFailsLeavesExactlyItsTwoDumpsAndTheStockProgramDraws)
{
    write_slang_preset(dir);
    start();
    // A pass whose text does not compile, and one whose compiled program the device refuses.
    unsigned ran = 0;
    for (const char *call : {"D3DCompile", "CreatePixelShader"})
    {
        SCOPED_TRACE(call);
        std::remove((dir + "/invert.slang.vs.hlsl").c_str());
        // Something already at a dump's path is replaced, not appended to.
        std::ofstream(dir + "/invert.slang.ps.hlsl") << "old text that must go";
        qv_d3d_test::fail_call(call, 1);
        EXPECT_FALSE(set_shader(SHADER_TYPE_SLANG, dir + "/two.slangp"));
        qv_d3d_test::fail_call(call, 0);
        std::string vs = read_text(dir + "/invert.slang.vs.hlsl"),
                    ps = read_text(dir + "/invert.slang.ps.hlsl");
        EXPECT_NE(vs.find("main"), std::string::npos) << vs;
        EXPECT_NE(ps.find("main"), std::string::npos) << ps;
        EXPECT_EQ(ps.find("old text"), std::string::npos);
        std::vector<std::string> dumps;
        if (DIR *d = opendir(dir.c_str()))
        {
            while (dirent *e = readdir(d))
            {
                std::string name = e->d_name;
                if (name.find(".hlsl") != std::string::npos ||
                    name.find(".tmp") != std::string::npos)
                    dumps.push_back(name);
            }
            closedir(d);
        }
        std::sort(dumps.begin(), dumps.end());
        EXPECT_EQ(dumps,
                  (std::vector<std::string>{"invert.slang.ps.hlsl", "invert.slang.vs.hlsl"}));
        frames(2);
        ran += 2;
        EXPECT_EQ(off_pattern(shot(), ran), 0u);
    }
}

TEST_F(D3d11Driver, GlslPresetIsRefusedAndTheStockProgramDraws)
{
    twopass::write_files(dir);
    start();
    EXPECT_FALSE(set_shader(SHADER_TYPE_GLSL, dir + "/first.glslp"));
    EXPECT_NE(logged.find("[D3D11]: Only Slang shaders are supported. Falling back to stock."),
              std::string::npos);
    frames(3);
    EXPECT_EQ(off_pattern(shot(), 3), 0u);
}

struct MenuCase
{
    const char *name;
    bool rgb32;
};

class MenuFrame : public D3d11Driver, public ::testing::WithParamInterface<MenuCase>
{
};

// A 2 x 2 menu frame over the whole window: each texel covers a 48 x 32 quarter (nearest).
TEST_P(MenuFrame, CoversTheWindowWithItsTexels)
{
    start();
    frames(1);
    const uint8_t want[4][3] = {
        {0x33, 0xAA, 0x55}, {0xFF, 0x00, 0x00}, {0x00, 0xFF, 0x00}, {0x11, 0x22, 0xEE}};
    uint32_t px32[4];
    uint16_t px16[4];
    for (int i = 0; i < 4; i++)
    {
        // 32-bit: B8G8R8A8 words; 16-bit: A bits 0-3, R 4-7, G 8-11, B 12-15.
        px32[i] =
            0xFF000000u | ((uint32_t)want[i][0] << 16) | ((uint32_t)want[i][1] << 8) | want[i][2];
        px16[i] = (uint16_t)(0xF | ((want[i][0] >> 4) << 4) | ((want[i][1] >> 4) << 8) |
                             ((want[i][2] >> 4) << 12));
    }
    video_driver_set_texture_enable(true, true);
    if (GetParam().rgb32)
        video_driver_set_texture_frame(px32, true, 2, 2, 1.0f);
    else
        video_driver_set_texture_frame(px16, false, 2, 2, 1.0f);
    frames(1);
    picture p = shot();
    ASSERT_EQ(p.width, 96u);
    for (int i = 0; i < 4; i++)
    {
        unsigned x = (i % 2) * 48 + 24, y = (i / 2) * 32 + 16;
        for (int c = 0; c < 3; c++)
            EXPECT_NEAR(p.at(x, y)[c], want[i][c], 1) << "texel " << i << " channel " << c;
    }
}

INSTANTIATE_TEST_SUITE_P(Table, MenuFrame,
                         ::testing::Values(MenuCase{"argb4444", false}, MenuCase{"bgra8888", true}),
                         [](const ::testing::TestParamInfo<MenuCase> &info)
                         { return info.param.name; });

// A texture that could not be made is neither written nor drawn; a failed Map writes nothing (the
// frame texture keeps the last upload).
TEST_F(D3d11Driver, FailedTexturesAndMapsLeaveTheLastGoodPicture)
{
    start();
    frames(1);
    const uint32_t red[4] = {0xFFFF0000u, 0xFFFF0000u, 0xFFFF0000u, 0xFFFF0000u};
    qv_d3d_test::fail_call("CreateTexture2D", -1);
    video_driver_set_texture_enable(true, true);
    video_driver_set_texture_frame(red, true, 2, 2, 1.0f);
    frames(1);
    EXPECT_EQ(off_pattern(shot(), 2), 0u);
    qv_d3d_test::fail_call("CreateTexture2D", 0);
    video_driver_set_texture_enable(false, false);

    qv_d3d_test::fail_call("Map", -1);
    frames(1);
    EXPECT_EQ(off_pattern(shot(), 2), 0u);
    qv_d3d_test::fail_call("Map", 0);
    frames(1);
    EXPECT_EQ(off_pattern(shot(), 4), 0u);
}

// One overlay image over the frame's viewport at alpha 0.5: half the image, half the frame.
TEST_F(D3d11Driver, OverlayImageBlendsWithItsAlpha)
{
    video_driver_state_t *vst = video_state_get_ptr();
    start();
    frames(1);
    const video_overlay_interface_t *overlay = nullptr;
    ASSERT_NE(vst->current_video->overlay_interface, nullptr);
    vst->current_video->overlay_interface(vst->video_data, &overlay);
    ASSERT_NE(overlay, nullptr);
    uint32_t white[4] = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
    texture_image image = {white, 2, 2, false};
    ASSERT_TRUE(overlay->load(vst->video_data, &image, 1));
    overlay->vertex_geom(vst->video_data, 0, 0.0f, 0.0f, 1.0f, 1.0f);
    overlay->tex_geom(vst->video_data, 0, 0.0f, 0.0f, 1.0f, 1.0f);
    overlay->set_alpha(vst->video_data, 0, 0.5f);
    overlay->enable(vst->video_data, true);
    frames(1);
    picture p = shot();
    ASSERT_EQ(p.width, 96u);
    for (unsigned y = 2; y < 64; y += 15)
        for (unsigned x = 2; x < 96; x += 23)
        {
            int frame_rgb[3] = {(int)(x * 255u / 96), (int)(y * 255u / 64), 2};
            for (int c = 0; c < 3; c++)
                EXPECT_NEAR(p.at(x, y)[c], (frame_rgb[c] * 128 + 255 * 127) / 255, 2)
                    << x << "," << y << " " << c;
        }
    overlay->enable(vst->video_data, false);
    ASSERT_TRUE(overlay->load(vst->video_data, nullptr, 0));
}

TEST_F(D3d11Driver, OnScreenMessageChangesPixelsOnlyInsideItsRectangle)
{
    start("video_font_enable = \"true\"\nvideo_font_size = \"20.000000\"\nvideo_scale = "
          "\"4.000000\"\n"
          "video_message_pos_x = \"0.100000\"\nvideo_message_pos_y = \"0.100000\"\nfps_show = "
          "\"false\"\n");
    frames(2);
    osd_msg_push("Hello", 1, 600, true, nullptr, 0, 0);
    frames(1);
    picture after = shot();
    ASSERT_EQ(after.width, 384u);
    // Every pixel the text touched differs from core frame 3 drawn 4 times over.
    unsigned changed = 0;
    int min_x = 1 << 30, max_x = -1, min_y = 1 << 30, max_y = -1;
    for (unsigned y = 0; y < after.height; y++)
        for (unsigned x = 0; x < after.width; x++)
            if (std::abs(after.at(x, y)[0] - (int)((x / 4) * 255u / 96)) > 1 ||
                std::abs(after.at(x, y)[1] - (int)((y / 4) * 255u / 64)) > 1 ||
                std::abs(after.at(x, y)[2] - 3) > 1)
            {
                changed++;
                int up = (int)after.height - 1 - (int)y; // from the bottom
                min_x = std::min(min_x, (int)x), max_x = std::max(max_x, (int)x);
                min_y = std::min(min_y, up), max_y = std::max(max_y, up);
            }
    ASSERT_GT(changed, 0u) << "the message drew nothing";
    // The bitmap font at size 20: cells of 10 x 20 pixels (advance 12) about the baseline at
    // (38, 26) from the bottom left; the shadow is 2 pixels left and down.
    EXPECT_GE(min_x, 38 - 2);
    EXPECT_LE(max_x, 38 + 5 * 12);
    EXPECT_GE(min_y, 26 - 4 - 2);
    EXPECT_LE(max_y, 26 + 16);
}

#endif

// Headless the window takes the size at once; under Xvfb (the window build of this file) the SDL2
// window is resized.
TEST_F(D3d11Driver, ResizedWindowResizesTheBuffersAndPlacesTheFrameByAspect)
{
    start();
#ifdef D3D11_TEST_WINDOW
    ASSERT_FALSE(uwp_get_core_window()->IsHeadless()) << "no X display";
#endif
    frames(2);
    uint64_t resizes = qv_d3d_test::resize_calls();
    // What the application view does on the window's size event.
    ASSERT_TRUE(uwp_get_core_window()->TryResizeView(200, 100));
    uwp_window_mark_resized();
    frames(2);
    EXPECT_EQ(qv_d3d_test::resize_calls(), resizes + 1);
    qv_d3d_test::resize_call call{};
    ASSERT_TRUE(qv_d3d_test::last_resize(&call));
    EXPECT_EQ(call.buffer_count, 0u);
    EXPECT_EQ(call.width, 0u);
    EXPECT_EQ(call.height, 0u);
    EXPECT_EQ(call.format, DXGI_FORMAT_UNKNOWN);
    EXPECT_EQ(call.flags, 0x800u);
    picture p = shot();
    ASSERT_EQ(p.width, 200u);
    ASSERT_EQ(p.height, 100u);
    video_viewport_t vp{};
    ASSERT_TRUE(video_driver_get_viewport_info(&vp));
    // 3:2 in 200 x 100: 150 x 100 in the middle.
    EXPECT_EQ(vp.x, 25);
    EXPECT_EQ(vp.width, 150u);
    EXPECT_EQ(vp.height, 100u);
    for (unsigned y = 0; y < 100; y += 9)
    {
        EXPECT_EQ(p.at(vp.x - 1, y)[2], 0) << y;        // black bar
        EXPECT_EQ(p.at(vp.x + vp.width, y)[2], 0) << y; // black bar
        EXPECT_NEAR(p.at(vp.x, y)[2], 4, 1) << y;       // frame 4's blue
        EXPECT_NEAR(p.at(vp.x + vp.width - 1, y)[2], 4, 1) << y;
    }
}

#ifndef D3D11_TEST_WINDOW
TEST_F(D3d11Driver, InvalidGpuIndexFallsBackToTheFirstAdapter)
{
    start("d3d11_gpu_index = \"5\"\n");
    EXPECT_NE(logged.find("[D3D11]: Invalid GPU index 5, using first device found."),
              std::string::npos)
        << logged;
    video_driver_state_t *vs = video_state_get_ptr();
    string_list *list = nullptr;
    for (auto &e : vs->gpu_list)
        if (e.api == 6)
            list = e.list;
    ASSERT_NE(list, nullptr);
    ASSERT_GE(list->size, 1u);
    EXPECT_STREQ(vs->current_gpu_name, list->elems[0].data);
    EXPECT_NE(std::string(vs->current_gpu_name), "");
    frames(2);
    EXPECT_EQ(off_pattern(shot(), 2), 0u);
}

#endif

} // namespace
