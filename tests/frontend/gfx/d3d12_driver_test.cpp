// The d3d12 driver's groundwork on a real device (headless): the descriptor slot allocator at a
// full heap, textures whose creation fails, and the mip chain asked for by count 0xFFFF.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "d3dgles/d3dgles.h"
#include "gfx/backends/d3d12_common.h"

#include <cstdlib>
#include <fstream>
#include <string>

#include <formats/image.h>
#include <log/log.h>
#include <winrt/ui/core_application.h>

#include "app_host/uwp_window.h"
#include "gfx/video_driver.h"
#include "quorvane/frontend_state.h"
#include "quorvane/runloop.h"
#include "support/inprocess_host.h"

namespace
{

// Gives each test its own device and a shader-visible heap of only four slots, small enough to
// fill by hand and to count after every step.
class D3d12Driver : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        qv_d3d_test::reset();
        // A failed assertion here skips the test body but not TearDown, which is why TearDown
        // checks the device for null.
        ASSERT_TRUE(SUCCEEDED(D3D12CreateDevice(nullptr, D3D_FEATURE_LEVEL_11_0, qv_uuidof<ID3D12Device>(),
                                                (void **)&device)));
        heap.desc = {D3D12_DESCRIPTOR_HEAP_TYPE_CBV_SRV_UAV, 4, D3D12_DESCRIPTOR_HEAP_FLAG_SHADER_VISIBLE, 0};
        ASSERT_TRUE(d3d12_init_descriptor_heap(device, &heap));
    }
    void TearDown() override
    {
        // The heap was made from the device, so it goes before the device reference is released.
        d3d12_free_descriptor_heap(&heap);
        if (device)
            device->Release();
        qv_d3d_test::reset();
    }

    // Adds up the heap's slot map, in which a taken slot counts 1, so the result is the number of
    // slots in use.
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
        // Slot i lies i strides past the start of the heap, for the CPU and the GPU handle alike:
        // the fourth slot is at base + 3 * stride.
        EXPECT_EQ(cpu[i].ptr, heap.cpu.ptr + (SIZE_T)i * heap.stride);
        EXPECT_EQ(gpu[i].ptr, heap.gpu.ptr + (UINT64)i * heap.stride);
    }
    // A marker value: the refused allocation must leave the caller's handle as it was.
    cpu[4].ptr = 0x1234;
    EXPECT_FALSE(d3d12_descriptor_alloc(&heap, &cpu[4], &gpu[4]));
    EXPECT_EQ(cpu[4].ptr, 0x1234u);
    EXPECT_EQ(used(), 4u);

    d3d12_descriptor_free(&heap, cpu[1]);
    // A handle that is no slot of the heap changes nothing.
    d3d12_descriptor_free(&heap, {cpu[3].ptr + heap.stride});
    // The handle before this one is a whole stride past the last slot, and this one lies a byte
    // inside slot 2. Only the free of slot 1 counts, so four used slots become three.
    d3d12_descriptor_free(&heap, {cpu[2].ptr + 1});
    EXPECT_EQ(used(), 3u);
    D3D12_CPU_DESCRIPTOR_HANDLE again;
    // The GPU handle is optional. Slot 1 is the only free one, so its address must come back.
    ASSERT_TRUE(d3d12_descriptor_alloc(&heap, &again, nullptr));
    EXPECT_EQ(again.ptr, cpu[1].ptr);
}

TEST_F(D3d12Driver, ATextureThatCannotBeMadeHoldsNoSlotAndTakesNoUpload)
{
    // Each case names the device call that is made to fail; the name also picks the branch below.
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
            // The failure is armed only after the texture exists, so that it hits the update and
            // not the creation.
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
            // A failed creation must leave no resource and no slot behind, and an update of such a
            // record must do nothing.
            EXPECT_EQ(t.handle, nullptr);
            EXPECT_EQ(used(), 0u) << c.call;
            const uint32_t pixels[16] = {};
            d3d12_texture_update(4, 4, 0, DXGI_FORMAT_B8G8R8A8_UNORM, pixels, &t);
            EXPECT_FALSE(t.dirty) << c.call;
        }
        // Freeing has to work for both cases, the finished texture and the one that was never
        // made, and must give back every slot.
        d3d12_texture_free(&t);
        EXPECT_EQ(used(), 0u) << c.call;
    }
}

TEST_F(D3d12Driver, MipCountsFollowTheSize)
{
    // The expected counts fit a chain that ends when the smaller side is 16: for 256 x 64 that
    // side goes 64, 32, 16, which is three levels, and 16 x 16 has just one. A request for 0 gives
    // one level, and a smaller request such as 2 is kept.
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
        // The init replaces the requested count in the description with the real one, which the
        // next check reads. The largest case takes three of the four slots, so each texture must
        // be freed before the next is made.
        ASSERT_TRUE(d3d12_texture_init(device, &t)) << c.width << "x" << c.height;
        EXPECT_EQ(t.desc.MipLevels, c.levels) << c.width << "x" << c.height << " asked " << c.asked;
        // One shader-resource view plus an unordered-access view per extra level.
        EXPECT_EQ(used(), c.levels) << c.width << "x" << c.height;
        d3d12_texture_free(&t);
    }
}

// The frontend in this process on the test core, through "d3d12".
class D3d12InProcess : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        const char *h = std::getenv("QV_TEST_HOME");
        dir = std::string(h ? h : "/tmp") + "/d3d12_" + ::testing::UnitTest::GetInstance()->current_test_info()->name();
        ASSERT_EQ(std::system(("rm -rf '" + dir + "' && mkdir -p '" + dir + "'").c_str()), 0);
        std::ofstream(dir + "/game.bin") << std::string(64, 'x');
        qv_d3d_test::reset();
        // Capture is switched on before the frontend starts, so the frames the tests look at are
        // recorded from the beginning.
        qv_d3d_test::set_capture(true);
        std::ofstream(dir + "/test.cfg") << "config_save_on_exit = \"false\"\nvrr_runloop_enable = \"false\"\n"
                                            "video_scale = \"1.000000\"\nvideo_smooth = \"false\"\n"
                                            "video_font_enable = \"false\"\nvideo_driver = \"d3d12\"\n"
                                            "menu_driver = \"bitgui\"\nmenu_enable_widgets = \"false\"\n";
        // The arguments are members of the fixture, so they outlive the running frontend.
        args = {"quorvane_app", "-L", TESTCORE_PATH, "-c", dir + "/test.cfg", "-s", dir, "-S", dir, dir + "/game.bin"};
        ASSERT_EQ(inproc::start_frontend(args, argv), 0);
        // Set only once the start has succeeded; TearDown must not shut down a frontend that never
        // ran.
        started = true;
        ASSERT_NE(frontend_state_get_ptr()->current_video, nullptr);
        ASSERT_STREQ(frontend_state_get_ptr()->current_video->ident, "d3d12");
    }
    void TearDown() override
    {
        if (started)
            frontend_exit();
        // Checked after the exit, so that state errors made during the driver's shutdown count as
        // well.
        EXPECT_EQ(qv_d3d_test::state_error_count(), 0u) << qv_d3d_test::state_error_last();
        qv_d3d_test::reset();
    }
    // Runs n passes of the main loop with the minimum frame time cleared before each one. A failed
    // assertion returns from this helper only, not from the test that called it.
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
};

TEST_F(D3d12InProcess, AResizedWindowResizesTheBuffersAndPlacesTheFrameByAspect)
{
    frames(2);
    // Taken after the first frames, so resizes done while starting up are not counted.
    uint64_t resizes = qv_d3d_test::resize_calls();
    // What the application view does on the window's size event.
    ASSERT_TRUE(uwp_get_core_window()->TryResizeView(200, 100));
    uwp_window_mark_resized();
    frames(2);
    EXPECT_EQ(qv_d3d_test::resize_calls(), resizes + 1);
    qv_d3d_test::resize_call call{};
    ASSERT_TRUE(qv_d3d_test::last_resize(&call));
    // In DXGI, a zero count, zero size and unknown format mean: keep the buffer count and format,
    // and take the size from the window.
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
    // The width is 100 * 3 / 2 = 150, which leaves 50 columns, 25 on each side.
    EXPECT_EQ(vp.width, 150u);
    EXPECT_EQ(vp.height, 100u);
    for (unsigned y = 0; y < 100; y += 9)
    {
        // Four bytes per pixel, 200 pixels per row. With the viewport at 25 the four samples are
        // columns 24, 175, 25 and 174, the pixels on either side of both edges; byte 2 is blue.
        const uint8_t *left_bar = &image[(y * 200 + vp.x - 1) * 4], *right_bar = &image[(y * 200 + vp.x + vp.width) * 4];
        const uint8_t *first = &image[(y * 200 + vp.x) * 4], *last = &image[(y * 200 + vp.x + vp.width - 1) * 4];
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
            px32[i] = left ? 0xFFFF0000u : 0xFF0000FFu;  // A R G B from the top byte
            // 0x00FF sets A and R to 15 and the rest to 0, opaque red; 0xF00F sets A and B, opaque
            // blue. Both match the 32-bit pixels above.
            px16[i] = left ? (uint16_t)0x00FFu : (uint16_t)0xF00Fu; // A bits 0-3, R 4-7, G 8-11, B 12-15
        }
        // The pixel arrays live for one pass of the loop, and the frames that show them run within
        // that same pass.
        video_driver_set_texture_frame(cases[k].rgb32 ? (const void *)px32 : (const void *)px16, cases[k].rgb32, 8, 4,
                                       1.0f);
        video_driver_set_texture_enable(true, true);
        frames(2);
        UINT w = 0, h = 0;
        ASSERT_TRUE(qv_d3d_test::last_image(&seen[k], &w, &h));
        ASSERT_EQ(w, 96u);
        ASSERT_EQ(h, 64u);
        // Row 32 is halfway down; columns 10 and 85 lie well inside the two halves, which meet at
        // column 48, so filtering at the seam does not matter.
        const uint8_t *left = &seen[k][(32 * 96 + 10) * 4], *right = &seen[k][(32 * 96 + 85) * 4];
        EXPECT_EQ(left[0], 255) << k;
        EXPECT_EQ(left[2], 0) << k;
        EXPECT_EQ(right[0], 0) << k;
        EXPECT_EQ(right[2], 255) << k;
    }
    // Counts bytes that are more than 1 apart, which allows for rounding when 4-bit channels are
    // widened.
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
    std::vector<uint32_t> pixels(64 * 32, 0xFF20A040u);
    texture_image image{pixels.data(), 64, 32, true};
    uintptr_t id = 0;
    ASSERT_TRUE(video_driver_texture_load(&image, 2, &id));
    ASSERT_NE(id, 0u);
    // The id handed out by the driver is the address of its texture record.
    d3d12_texture_rec *t = (d3d12_texture_rec *)id;
    EXPECT_GT(t->desc.MipLevels, 1u);
    // Loading only prepares the data; the texture stays dirty until a command list has taken up
    // the upload.
    EXPECT_TRUE(t->dirty);
    d3d12_driver_state *d3d = (d3d12_driver_state *)frontend_state_get_ptr()->video_data;
    // A command allocator may be reset only when the GPU has finished with the commands recorded
    // from it, so the wait comes first. The list is then reset on that allocator to record the
    // upload outside a normal frame.
    d3d12_wait_gpu(d3d);
    d3d->allocator->Reset();
    d3d->cmd->Reset(d3d->allocator, d3d->stock_pipe);
    d3d12_texture_upload(d3d->cmd, t, d3d);
    // A list must be closed before the queue can execute it, and Close also reports errors made
    // while recording.
    ASSERT_TRUE(SUCCEEDED(d3d->cmd->Close()));
    ID3D12CommandList *lists[1] = {d3d->cmd};
    d3d->queue->ExecuteCommandLists(1, lists);
    EXPECT_FALSE(t->dirty);
    EXPECT_EQ(qv_d3d_test::state_error_count(), 0u) << qv_d3d_test::state_error_last();
    // An ordinary frame must still run after the test has used the driver's own list.
    frames(1);
    ASSERT_TRUE(video_driver_texture_unload(&id));
}

} // namespace
