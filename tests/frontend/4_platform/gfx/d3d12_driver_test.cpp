// The d3d12 driver's groundwork on a real device (headless): the descriptor slot allocator at a
// full heap, textures whose creation fails, and the mip chain asked for by count 0xFFFF.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <dirent.h>
#include <iterator>
#include <vector>

#include "4_platform/gfx/backends/d3d12_common.h"
#include "d3dgles/d3dgles.h"

#include <cstdlib>
#include <fstream>
#include <string>

#include <formats/image.h>
#include <log/log.h>
#include <winrt/ui/core_application.h>

#include "1_base/services/frontend_state.h"
#include "4_platform/app_host/uwp_window.h"
#include "4_platform/gfx/shaders/video_shader.h"
#include "4_platform/gfx/video/video_driver.h"
#include "4_platform/gfx/widgets/gfx_widgets.h"
#include "5_host/runloop/runloop.h"
#include "core_message_box.h"
#include "d3d_inprocess.h"
#include "support/frame_clock.h"
#include "support/inprocess_host.h"
#include "support/two_pass_preset.h"

namespace
{

class D3d12Driver : public ::testing::Test
{
protected:
    void SetUp() override
    {
        qv_d3d_test::reset();
        ASSERT_TRUE(SUCCEEDED(D3D12CreateDevice(nullptr, D3D_FEATURE_LEVEL_11_0,
                                                qv_uuidof<ID3D12Device>(), (void **)&device)));
        heap.desc = {D3D12_DESCRIPTOR_HEAP_TYPE_CBV_SRV_UAV, 4,
                     D3D12_DESCRIPTOR_HEAP_FLAG_SHADER_VISIBLE, 0};
        ASSERT_TRUE(d3d12_init_descriptor_heap(device, &heap));
    }
    void TearDown() override
    {
        d3d12_free_descriptor_heap(&heap);
        if (device)
            device->Release();
        qv_d3d_test::reset();
    }

    unsigned used() const
    {
        unsigned n = 0;
        for (unsigned i = 0; i < heap.desc.NumDescriptors; i++)
            n += heap.map[i];
        return n;
    }

    ID3D12Device *device = nullptr;
    d3d12_descriptor_heap heap{};
};

TEST_F(D3d12Driver, AFullHeapRefusesTheNextSlotAndAFreedSlotIsTakenFirst)
{
    D3D12_CPU_DESCRIPTOR_HANDLE cpu[5];
    D3D12_GPU_DESCRIPTOR_HANDLE gpu[5];
    for (int i = 0; i < 4; i++)
    {
        ASSERT_TRUE(d3d12_descriptor_alloc(&heap, &cpu[i], &gpu[i])) << i;
        EXPECT_EQ(cpu[i].ptr, heap.cpu.ptr + (SIZE_T)i * heap.stride);
        EXPECT_EQ(gpu[i].ptr, heap.gpu.ptr + (UINT64)i * heap.stride);
    }
    cpu[4].ptr = 0x1234;
    EXPECT_FALSE(d3d12_descriptor_alloc(&heap, &cpu[4], &gpu[4]));
    EXPECT_EQ(cpu[4].ptr, 0x1234u);
    EXPECT_EQ(used(), 4u);

    d3d12_descriptor_free(&heap, cpu[1]);
    // A handle that is no slot of the heap changes nothing.
    d3d12_descriptor_free(&heap, {cpu[3].ptr + heap.stride});
    d3d12_descriptor_free(&heap, {cpu[2].ptr + 1});
    EXPECT_EQ(used(), 3u);
    D3D12_CPU_DESCRIPTOR_HANDLE again;
    ASSERT_TRUE(d3d12_descriptor_alloc(&heap, &again, nullptr));
    EXPECT_EQ(again.ptr, cpu[1].ptr);
}

TEST_F(D3d12Driver, ATextureThatCannotBeMadeHoldsNoSlotAndTakesNoUpload)
{
    struct
    {
        const char *call;
    } cases[] = {{"CreateCommittedResource"}, {"Map"}};
    for (const auto &c : cases)
    {
        d3d12_texture_rec t{};
        t.desc.Width = 4;
        t.desc.Height = 4;
        t.desc.Format = DXGI_FORMAT_B8G8R8A8_UNORM;
        t.srv_heap = &heap;
        bool made;
        if (std::strcmp(c.call, "Map") == 0)
        {
            made = d3d12_texture_init(device, &t);
            ASSERT_TRUE(made);
            qv_d3d_test::fail_call("Map", 1);
            const uint32_t pixels[16] = {};
            d3d12_texture_update(4, 4, 0, DXGI_FORMAT_B8G8R8A8_UNORM, pixels, &t);
            // A failed map writes nothing and leaves nothing to upload.
            EXPECT_FALSE(t.dirty) << c.call;
        }
        else
        {
            qv_d3d_test::fail_call(c.call, 1);
            made = d3d12_texture_init(device, &t);
            EXPECT_FALSE(made) << c.call;
            EXPECT_EQ(t.handle, nullptr);
            EXPECT_EQ(used(), 0u) << c.call;
            const uint32_t pixels[16] = {};
            d3d12_texture_update(4, 4, 0, DXGI_FORMAT_B8G8R8A8_UNORM, pixels, &t);
            EXPECT_FALSE(t.dirty) << c.call;
        }
        d3d12_texture_free(&t);
        EXPECT_EQ(used(), 0u) << c.call;
    }
}

TEST_F(D3d12Driver, MipCountsFollowTheSize)
{
    struct
    {
        unsigned width, height, asked, levels;
    } cases[] = {{256, 64, 0xFFFF, 3}, {256, 64, 0, 1}, {16, 16, 0xFFFF, 1}, {64, 64, 2, 2}};
    for (const auto &c : cases)
    {
        d3d12_texture_rec t{};
        t.desc.Width = c.width;
        t.desc.Height = c.height;
        t.desc.MipLevels = (UINT16)c.asked;
        t.desc.Format = DXGI_FORMAT_R8G8B8A8_UNORM;
        t.srv_heap = &heap;
        ASSERT_TRUE(d3d12_texture_init(device, &t)) << c.width << "x" << c.height;
        EXPECT_EQ(t.desc.MipLevels, c.levels) << c.width << "x" << c.height << " asked " << c.asked;
        // One shader-resource view plus an unordered-access view per extra level.
        EXPECT_EQ(used(), c.levels) << c.width << "x" << c.height;
        d3d12_texture_free(&t);
    }
}

// The frontend in this process on the test core, through "d3d12".
class D3d12InProcess : public D3dInProcess
{
protected:
    D3d12InProcess() : D3dInProcess("d3d12") {}
};

TEST_F(D3d12InProcess, AResizedWindowResizesTheBuffersAndPlacesTheFrameByAspect)
{
    ASSERT_NO_FATAL_FAILURE(start());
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
    std::vector<uint8_t> image;
    UINT w = 0, h = 0;
    ASSERT_TRUE(qv_d3d_test::last_image(&image, &w, &h));
    ASSERT_EQ(w, 200u);
    ASSERT_EQ(h, 100u);
    video_viewport_t vp{};
    ASSERT_TRUE(video_driver_get_viewport_info(&vp));
    // 3:2 in 200 x 100: 150 x 100 in the middle, black bars beside it.
    EXPECT_EQ(vp.x, 25);
    EXPECT_EQ(vp.width, 150u);
    EXPECT_EQ(vp.height, 100u);
    for (unsigned y = 0; y < 100; y += 9)
    {
        const uint8_t *left_bar = &image[(y * 200 + vp.x - 1) * 4],
                      *right_bar = &image[(y * 200 + vp.x + vp.width) * 4];
        const uint8_t *first = &image[(y * 200 + vp.x) * 4],
                      *last = &image[(y * 200 + vp.x + vp.width - 1) * 4];
        EXPECT_EQ(left_bar[2], 0) << y;
        EXPECT_EQ(right_bar[2], 0) << y;
        EXPECT_NEAR(first[2], 4, 1) << y; // frame 4's blue
        EXPECT_NEAR(last[2], 4, 1) << y;
    }
}

// The menu frame over the game: 32-bit B8G8R8A8 and the menu's own 16-bit A4R4G4B4 layout give the
// same picture, at full screen and with the quad's alpha.
TEST_F(D3d12InProcess, MenuFramesOfBothDepthsShowTheSameColours)
{
    ASSERT_NO_FATAL_FAILURE(start());
    struct
    {
        bool rgb32;
    } cases[] = {{true}, {false}};
    std::vector<uint8_t> seen[2];
    for (int k = 0; k < 2; k++)
    {
        // Left half opaque red, right half opaque blue, 8 x 4.
        uint32_t px32[32];
        uint16_t px16[32];
        for (unsigned i = 0; i < 32; i++)
        {
            bool left = (i % 8) < 4;
            px32[i] = left ? 0xFFFF0000u : 0xFF0000FFu; // A R G B from the top byte
            px16[i] =
                left ? (uint16_t)0x00FFu : (uint16_t)0xF00Fu; // A bits 0-3, R 4-7, G 8-11, B 12-15
        }
        video_driver_set_texture_frame(cases[k].rgb32 ? (const void *)px32 : (const void *)px16,
                                       cases[k].rgb32, 8, 4, 1.0f);
        video_driver_set_texture_enable(true, true);
        frames(2);
        UINT w = 0, h = 0;
        ASSERT_TRUE(qv_d3d_test::last_image(&seen[k], &w, &h));
        ASSERT_EQ(w, 96u);
        ASSERT_EQ(h, 64u);
        const uint8_t *left = &seen[k][(32 * 96 + 10) * 4], *right = &seen[k][(32 * 96 + 85) * 4];
        EXPECT_EQ(left[0], 255) << k;
        EXPECT_EQ(left[2], 0) << k;
        EXPECT_EQ(right[0], 0) << k;
        EXPECT_EQ(right[2], 255) << k;
    }
    size_t differ = 0;
    for (size_t i = 0; i < seen[0].size(); i++)
        differ += std::abs((int)seen[0][i] - (int)seen[1][i]) > 1;
    EXPECT_EQ(differ, 0u);
    video_driver_set_texture_enable(false, false);
}

// A texture asked for with mipmaps (filter 2) gets its chain from the compute program at its first
// upload, with every barrier in order.
TEST_F(D3d12InProcess, AMipmappedTextureLoadsAndUploadsCleanly)
{
    ASSERT_NO_FATAL_FAILURE(start());
    std::vector<uint32_t> pixels(64 * 32, 0xFF20A040u);
    texture_image image{pixels.data(), 64, 32, true};
    uintptr_t id = 0;
    ASSERT_TRUE(video_driver_texture_load(&image, 2, &id));
    ASSERT_NE(id, 0u);
    d3d12_texture_rec *t = (d3d12_texture_rec *)id;
    EXPECT_GT(t->desc.MipLevels, 1u);
    EXPECT_TRUE(t->dirty);
    d3d12_driver_state *d3d = (d3d12_driver_state *)video_state_get_ptr()->video_data;
    d3d12_wait_gpu(d3d);
    d3d->allocator->Reset();
    d3d->cmd->Reset(d3d->allocator, d3d->stock_pipe);
    d3d12_texture_upload(d3d->cmd, t, d3d);
    ASSERT_TRUE(SUCCEEDED(d3d->cmd->Close()));
    ID3D12CommandList *lists[1] = {d3d->cmd};
    d3d->queue->ExecuteCommandLists(1, lists);
    EXPECT_FALSE(t->dirty);
    EXPECT_EQ(qv_d3d_test::state_error_count(), 0u) << qv_d3d_test::state_error_last();
    frames(1);
    ASSERT_TRUE(video_driver_texture_unload(&id));
}

// The two-pass design in slang: pass 0 inverts (alias INV, source scale 1), pass 1 (source scale
// 2, nearest) mixes INV, INV's previous output and the lookup texture; see two_pass_preset.h.
void write_two_pass(const std::string &dir)
{
    ASSERT_TRUE(twopass::write_files(dir)); // lut.png
    const std::string head =
        "#version 450\n"
        "layout(std140, set = 0, binding = 0) uniform UBO { mat4 MVP; } global;\n";
    const std::string stages =
        "#pragma stage vertex\n"
        "layout(location = 0) in vec4 Position;\n"
        "layout(location = 1) in vec2 TexCoord;\n"
        "layout(location = 0) out vec2 vTexCoord;\n"
        "void main() { gl_Position = global.MVP * Position; vTexCoord = TexCoord; }\n"
        "#pragma stage fragment\n"
        "layout(location = 0) in vec2 vTexCoord;\n"
        "layout(location = 0) out vec4 FragColor;\n";
    std::ofstream(dir + "/inv.slang")
        << head << stages
        << "layout(set = 0, binding = 2) uniform sampler2D Source;\n"
           "void main() { FragColor = vec4(1.0 - texture(Source, vTexCoord).rgb, 1.0); }\n";
    std::ofstream(dir + "/mix.slang")
        << "#version 450\n#pragma parameter WEIGHT \"Weight\" 0.5 0.0 1.0 0.05\n"
           "layout(push_constant) uniform Push { float WEIGHT; } params;\n"
           "layout(std140, set = 0, binding = 0) uniform UBO { mat4 MVP; } global;\n"
        << stages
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
           "shader0 = \"inv.slang\"\nalias0 = \"INV\"\nfilter_linear0 = \"false\"\n"
           "scale_type0 = \"source\"\nscale0 = \"1.0\"\n"
           "shader1 = \"mix.slang\"\nfilter_linear1 = \"false\"\n"
           "scale_type1 = \"source\"\nscale1 = \"2.0\"\n"
           "textures = \"LUT\"\nLUT = \"lut.png\"\nLUT_linear = \"false\"\n";
}

// The names of the shader dumps and leftover temporaries in dir.
std::vector<std::string> dump_files(const std::string &dir)
{
    std::vector<std::string> found;
    if (DIR *d = opendir(dir.c_str()))
    {
        while (dirent *e = readdir(d))
        {
            std::string name = e->d_name;
            if (name.find(".hlsl") != std::string::npos || name.find(".tmp") != std::string::npos)
                found.push_back(name);
        }
        closedir(d);
    }
    std::sort(found.begin(), found.end());
    return found;
}

std::string read_file(const std::string &path)
{
    std::ifstream f(path);
    return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

// The first pass's vertex text does not compile: its two texts are dumped beside it (a file
// already there is replaced), no other pass is dumped, the preset is refused and the frame is
// drawn with the stock program.
TEST_F(D3d12InProcess, APassThatDoesNotCompileLeavesExactlyItsTwoDumpFiles)
{
    video_driver_state_t *vst = video_state_get_ptr();
    ASSERT_NO_FATAL_FAILURE(write_two_pass(dir));
    std::ofstream(dir + "/inv.slang.ps.hlsl") << "old text that must go";
    ASSERT_NO_FATAL_FAILURE(start());
    qv_d3d_test::fail_call("D3DCompile", 1);
    EXPECT_FALSE(vst->current_video->set_shader(vst->video_data, SHADER_TYPE_SLANG,
                                                (dir + "/two.slangp").c_str()));
    qv_d3d_test::fail_call("D3DCompile", 0);
    EXPECT_EQ(dump_files(dir),
              (std::vector<std::string>{"inv.slang.ps.hlsl", "inv.slang.vs.hlsl"}));
    std::string vs = read_file(dir + "/inv.slang.vs.hlsl"),
                ps = read_file(dir + "/inv.slang.ps.hlsl");
    EXPECT_NE(vs.find("main"), std::string::npos) << vs;
    EXPECT_NE(ps.find("main"), std::string::npos) << ps;
    EXPECT_EQ(ps.find("old text"), std::string::npos) << ps;
    ASSERT_NO_FATAL_FAILURE(frames(2));
    std::vector<uint8_t> image;
    UINT w = 0, h = 0;
    ASSERT_TRUE(qv_d3d_test::last_image(&image, &w, &h));
    // The stock program shows the core's frame itself, not inverted (red and green follow x and y).
    ASSERT_EQ(w, 96u);
    ASSERT_EQ(h, 64u);
    unsigned bad = 0;
    for (unsigned y = 0; y < h; y++)
        for (unsigned x = 0; x < w; x++)
        {
            float want[3];
            twopass::frame_rgb(x, y, 0, want);
            const uint8_t *px = &image[(y * w + x) * 4];
            if (std::abs(px[0] - (int)want[0]) > 1 || std::abs(px[1] - (int)want[1]) > 1)
                bad++;
        }
    EXPECT_EQ(bad, 0u);
}

struct two_pass_case
{
    const char *name;
    const char *video_scale;
    unsigned repeat; // how often the stock quad repeats each pixel of the last pass
};

class D3d12TwoPass : public D3d12InProcess, public ::testing::WithParamInterface<two_pass_case>
{
};

// At window scale 2 the last pass is at viewport size and draws into the back buffer itself; at 4
// it renders into its target, which the stock quad doubles.
TEST_P(D3d12TwoPass, TenFramesEqualTheCpuModel)
{
    video_driver_state_t *vst = video_state_get_ptr();
    const two_pass_case &c = GetParam();
    ASSERT_NO_FATAL_FAILURE(write_two_pass(dir));
    ASSERT_NO_FATAL_FAILURE(start(std::string("video_scale = \"") + c.video_scale + "\"\n"));
    ASSERT_TRUE(vst->current_video->set_shader(vst->video_data, SHADER_TYPE_SLANG,
                                               (dir + "/two.slangp").c_str()));
    for (unsigned n = 1; n <= 10; n++)
    {
        ASSERT_NO_FATAL_FAILURE(frames(1));
        std::vector<uint8_t> image;
        UINT w = 0, h = 0;
        ASSERT_TRUE(qv_d3d_test::last_image(&image, &w, &h));
        ASSERT_EQ(w, 192u * c.repeat);
        ASSERT_EQ(h, 128u * c.repeat);
        unsigned bad = 0;
        for (unsigned y = 0; y < h; y++)
            for (unsigned x = 0; x < w; x++)
            {
                uint8_t want[3];
                // Core frame n; the feedback holds pass 0 of frame n - 1 (cleared before the
                // first).
                twopass::model_rgb(x / c.repeat, y / c.repeat, n, n - 1, 0.5f, want);
                for (int k = 0; k < 3; k++)
                    if (std::abs((int)image[(y * w + x) * 4 + k] - (int)want[k]) > 1)
                    {
                        if (bad++ < 3)
                            ADD_FAILURE()
                                << "frame " << n << " pixel " << x << "," << y << " channel " << k
                                << " = " << (int)image[(y * w + x) * 4 + k] << ", model "
                                << (int)want[k];
                        break;
                    }
            }
        ASSERT_EQ(bad, 0u) << "frame " << n;
    }
}

INSTANTIATE_TEST_SUITE_P(Table, D3d12TwoPass,
                         ::testing::Values(two_pass_case{"StraightToTheBackBuffer", "2.000000", 1},
                                           two_pass_case{"ThroughTheStockQuad", "4.000000", 2}),
                         [](const ::testing::TestParamInfo<two_pass_case> &info)
                         { return std::string(info.param.name); });

// The core's message through the widgets, with the frontend's clock stepped a 60 Hz frame at a
// time: once the box has risen (330 ms of frames), it and its text are where the widget lays them
// out, over the core's frame and nowhere else.
class D3d12Widgets : public D3d12InProcess
{
protected:
    void SetUp() override
    {
        D3d12InProcess::SetUp();
        setenv("TESTCORE_MESSAGE", "HELLO", 1);
        frame_clock::install();
    }
    void TearDown() override
    {
        D3d12InProcess::TearDown();
        frame_clock::remove();
        unsetenv("TESTCORE_MESSAGE");
    }
};

TEST_F(D3d12Widgets, TheCoresMessageRisesIntoItsBoxAtTheBottomLeft)
{
    ASSERT_NO_FATAL_FAILURE(start(
        "video_font_enable = \"true\"\nmenu_enable_widgets = \"true\"\nfps_show = \"false\"\n"));
    ASSERT_TRUE(frontend_state_get_ptr()->widgets_active);
    const note_message_state_t *note = widgets_core_message_get();
    unsigned n = 0;
    for (; n < 120 && note->status != NOTE_SHOWN; n++)
    {
        frame_clock::step();
        frames(1);
    }
    ASSERT_EQ(note->status, NOTE_SHOWN) << "still not risen after " << n << " frames";
    std::vector<uint8_t> image;
    UINT w = 0, h = 0;
    ASSERT_TRUE(qv_d3d_test::last_image(&image, &w, &h));
    ASSERT_EQ(w, 96u);
    ASSERT_EQ(h, 64u);
    const unsigned frame = inproc::sysram_u32(0x08);
    core_message_box::expect_drawn(
        "HELLO",
        [&](int x, int y)
        {
            const uint8_t *p = &image[((size_t)y * 96 + x) * 4];
            return core_message_box::rgb{p[0], p[1], p[2]};
        },
        [&](int x, int y) {
            return core_message_box::rgb{x * 255 / 96, y * 255 / 64, (int)(frame & 0xFF)};
        });
}

} // namespace
