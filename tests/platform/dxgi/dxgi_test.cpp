// DXGI over the GLES device core: the adapter, the swap chain the drivers make, present and its
// orientation, back-buffer rotation, resize, device removal and forced failures. Runs headless
// and, a second time, in a real window under Xvfb.
#include "gles_host.h"
#include "winrt/ui/core_application.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <memory>

// What the X server shows of the window at (x, y), y from the top, as RGB; empty when headless.
std::vector<uint8_t> window_pixel(winrt_ui::CoreWindow &window, int x, int y);

namespace
{

// The fixture gives each test a new 96 by 64 window, a GLES device core and a DXGI factory.
// make_chain wraps the core in a test_host and asks the factory for a swap chain on the window;
// paint then clears a back buffer through one of the core's framebuffers, Present shows it, and
// the tests read the captured frame back with last_image and pixel. The capture, the forced
// failures and the removal are switched through qv_d3d_test, outside the fixture, so both SetUp
// and TearDown reset them to keep one test from affecting the next.
class Dxgi : public ::testing::Test
{
protected:
    // A failed ASSERT returns early from here. gtest then skips the test body but still runs
    // TearDown, so that must work with members that are still null.
    void SetUp() override
    {
        qv_d3d_test::reset();
        qv_d3d_test::set_capture(true);
        window = std::make_unique<winrt_ui::CoreWindow>();
        ASSERT_TRUE(window->TryResizeView(96, 64));
        core = qv_gles::device_core::create();
        ASSERT_TRUE(core);
        ASSERT_EQ(CreateDXGIFactory1(qv_uuidof<IDXGIFactory2>(), (void **)factory.put()), S_OK);
    }
    void TearDown() override
    {
        factory.reset();
        core.reset();
        window.reset();
        qv_d3d_test::reset();
    }

    // The host is stored before the factory is called, so hosts.back() belongs to the latest
    // attempt even when creation fails. The window travels as a bare IUnknown pointer by cast and
    // stays owned by the fixture.
    HRESULT make_chain(bool indexed, qv_com::ptr<IDXGISwapChain1> *out,
                       DXGI_SWAP_CHAIN_DESC1 desc = driver_swap_chain_desc(96, 64))
    {
        qv_com::ptr<test_host> host(new test_host(core, indexed));
        hosts.push_back(host);
        return factory->CreateSwapChainForCoreWindow(
            host.get(), reinterpret_cast<IUnknown *>(window.get()), &desc, nullptr, out->put());
    }

    // Fills back buffer `index` with `rgba`, and its top `top_rows` rows with `top`.
    void paint(IDXGISwapChain1 *chain, UINT index, const float rgba[4], int top_rows = 0,
               const float top[4] = nullptr)
    {
        // This reference ends with the function. That matters because ResizeBuffers refuses to run
        // while a back buffer is held.
        qv_com::ptr<ITestBackBuffer> buffer;
        ASSERT_EQ(chain->GetBuffer(index, qv_uuidof<ITestBackBuffer>(), (void **)buffer.put()),
                  S_OK);
        glBindFramebuffer(GL_FRAMEBUFFER, core->framebuffer_for(buffer->texture()));
        glClearColor(rgba[0], rgba[1], rgba[2], rgba[3]);
        glClear(GL_COLOR_BUFFER_BIT);
        if (top_rows)
        {
            glEnable(GL_SCISSOR_TEST);
            // The width of 4096 only has to exceed the widest buffer painted here, so the band
            // always spans the full row.
            glScissor(0, 0, 4096, top_rows); // row 0 of a texture is Direct3D's top row
            glClearColor(top[0], top[1], top[2], top[3]);
            glClear(GL_COLOR_BUFFER_BIT);
            // glClear obeys the scissor, so leaving it on would clip the full clear of the next
            // paint.
            glDisable(GL_SCISSOR_TEST);
        }
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
    }

    static std::vector<uint8_t> pixel(const std::vector<uint8_t> &img, UINT w, UINT x, UINT y)
    {
        // Rows are tightly packed at four bytes a pixel: in a 96 wide image, (5, 16) starts at
        // byte (16 * 96 + 5) * 4 = 6164. Nothing checks the range, so callers must keep x and y
        // inside the image.
        size_t o = ((size_t)y * w + x) * 4;
        return {img[o], img[o + 1], img[o + 2], img[o + 3]};
    }

    std::unique_ptr<winrt_ui::CoreWindow> window;
    std::shared_ptr<qv_gles::device_core> core;
    qv_com::ptr<IDXGIFactory2> factory;
    std::vector<qv_com::ptr<test_host>> hosts;
};

// Channels are only 0 or 1, which an 8-bit UNORM buffer stores as exactly 0 or 255, so the tests
// can compare bytes without a tolerance.
const float red[4] = {1, 0, 0, 1}, green[4] = {0, 1, 0, 1}, blue[4] = {0, 0, 1, 1};

TEST_F(Dxgi, OneAdapterNamedByTheRenderer)
{
    qv_com::ptr<IDXGIAdapter1> adapter;
    ASSERT_EQ(factory->EnumAdapters1(0, adapter.put()), S_OK);
    DXGI_ADAPTER_DESC1 desc;
    ASSERT_EQ(adapter->GetDesc1(&desc), S_OK);
    std::string name;
    for (int i = 0; desc.Description[i]; i++)
        name.push_back((char)desc.Description[i]);
    // Description holds 128 characters including the terminator, so a longer renderer name is
    // expected to be cut to 127.
    EXPECT_EQ(name, core->renderer().substr(0, 127));
    EXPECT_TRUE(qv_dxgi_is_adapter(adapter.get()));
    EXPECT_FALSE(qv_dxgi_is_adapter(factory.get()));

    // A non-null start value proves that the failing call itself clears the out pointer. Index 1
    // is the first one past the single adapter.
    IDXGIAdapter1 *past = reinterpret_cast<IDXGIAdapter1 *>(1);
    EXPECT_EQ(factory->EnumAdapters1(1, &past), DXGI_ERROR_NOT_FOUND);
    EXPECT_EQ(past, nullptr);

    qv_com::ptr<IDXGIFactory2> parent;
    EXPECT_EQ(adapter->GetParent(qv_uuidof<IDXGIFactory2>(), (void **)parent.put()), S_OK);
    EXPECT_TRUE(parent);
    void *nothing = nullptr;
    EXPECT_EQ(CreateDXGIFactory1(qv_uuidof<IDXGIAdapter1>(), &nothing), E_NOINTERFACE);
    EXPECT_EQ(nothing, nullptr);
}

TEST_F(Dxgi, OnlyTheDriversSwapChainIsOffered)
{
    // Each entry spoils one field of the description that is otherwise accepted, so a refusal can
    // be put down to that field. The lambdas capture nothing, which lets them convert to plain
    // function pointers.
    struct variant
    {
        const char *what;
        void (*change)(DXGI_SWAP_CHAIN_DESC1 &);
    } refused[] = {
        {"format", [](DXGI_SWAP_CHAIN_DESC1 &d) { d.Format = DXGI_FORMAT_B8G8R8A8_UNORM; }},
        {"stereo", [](DXGI_SWAP_CHAIN_DESC1 &d) { d.Stereo = TRUE; }},
        {"samples", [](DXGI_SWAP_CHAIN_DESC1 &d) { d.SampleDesc.Count = 4; }},
        {"usage", [](DXGI_SWAP_CHAIN_DESC1 &d) { d.BufferUsage |= DXGI_USAGE_SHADER_INPUT; }},
        {"three buffers", [](DXGI_SWAP_CHAIN_DESC1 &d) { d.BufferCount = 3; }},
        {"scaling", [](DXGI_SWAP_CHAIN_DESC1 &d) { d.Scaling = DXGI_SCALING_NONE; }},
        {"swap effect",
         [](DXGI_SWAP_CHAIN_DESC1 &d) { d.SwapEffect = DXGI_SWAP_EFFECT_FLIP_SEQUENTIAL; }},
        {"alpha", [](DXGI_SWAP_CHAIN_DESC1 &d) { d.AlphaMode = DXGI_ALPHA_MODE_PREMULTIPLIED; }},
        {"no tearing flag", [](DXGI_SWAP_CHAIN_DESC1 &d) { d.Flags = 0; }},
    };
    for (const variant &v : refused)
    {
        // A new copy for every round keeps the previous entry's change from causing this refusal.
        DXGI_SWAP_CHAIN_DESC1 d = driver_swap_chain_desc(96, 64);
        v.change(d);
        qv_com::ptr<IDXGISwapChain1> chain;
        EXPECT_EQ(make_chain(false, &chain, d), E_INVALIDARG) << v.what;
        EXPECT_FALSE(chain) << v.what;
    }
    // Something that is not one of this layer's devices.
    DXGI_SWAP_CHAIN_DESC1 d = driver_swap_chain_desc(96, 64);
    qv_com::ptr<IDXGISwapChain1> chain;
    // The factory is a genuine COM object but no swap-chain host, so this checks that the device
    // argument is examined and not just tested for null.
    EXPECT_EQ(factory->CreateSwapChainForCoreWindow(factory.get(),
                                                    reinterpret_cast<IUnknown *>(window.get()), &d,
                                                    nullptr, chain.put()),
              E_INVALIDARG);

    // The unchanged description must succeed, otherwise the refusals above would prove nothing.
    ASSERT_EQ(make_chain(false, &chain), S_OK);
    DXGI_SWAP_CHAIN_DESC1 got;
    ASSERT_EQ(chain->GetDesc1(&got), S_OK);
    EXPECT_EQ(got.Width, 96u);
    EXPECT_EQ(got.Height, 64u);
}

TEST_F(Dxgi, PresentShowsTheBackBufferTopRowFirst)
{
    qv_com::ptr<IDXGISwapChain1> chain;
    ASSERT_EQ(make_chain(false, &chain), S_OK);
    // Rows 0 to 15 become green and rows 16 to 63 stay red. Unequal bands make a vertically
    // flipped picture show up as wrong colours.
    paint(chain.get(), 0, red, 16, green);
    ASSERT_EQ(chain->Present(1, 0), S_OK);
    // Present must call the host's FlushForPresent exactly once, so that pending drawing is in the
    // buffer before it is shown.
    EXPECT_EQ(hosts.back()->flushes, 1);
    EXPECT_EQ(qv_d3d_test::presented_frames(), 1u);

    std::vector<uint8_t> img;
    UINT w = 0, h = 0;
    ASSERT_TRUE(qv_d3d_test::last_image(&img, &w, &h));
    ASSERT_EQ(w, 96u);
    ASSERT_EQ(h, 64u);
    EXPECT_EQ(pixel(img, w, 5, 0), (std::vector<uint8_t>{0, 255, 0, 255}));
    // Rows 15 and 16 sit on either side of the colour boundary, so even a shift by a single row is
    // caught.
    EXPECT_EQ(pixel(img, w, 5, 15), (std::vector<uint8_t>{0, 255, 0, 255}));
    EXPECT_EQ(pixel(img, w, 5, 16), (std::vector<uint8_t>{255, 0, 0, 255}));
    EXPECT_EQ(pixel(img, w, 95, 63), (std::vector<uint8_t>{255, 0, 0, 255}));
    // In a real window the picture is shown once flipped, so the window's top rows are green too.
    // The swap's image goes to the X server on the window's own connection, ahead of the read.
    if (!window->IsHeadless())
    {
        EXPECT_EQ(window_pixel(*window, 5, 2), (std::vector<uint8_t>{0, 255, 0}));
        EXPECT_EQ(window_pixel(*window, 5, 60), (std::vector<uint8_t>{255, 0, 0}));
    }

    // The presentation modes the drivers use, and the ones DXGI refuses.
    EXPECT_EQ(chain->Present(0, DXGI_PRESENT_ALLOW_TEARING), S_OK);
    // Tearing is only valid with a sync interval of 0, so the same flag that passed above fails
    // with interval 1.
    EXPECT_EQ(chain->Present(1, DXGI_PRESENT_ALLOW_TEARING), DXGI_ERROR_INVALID_CALL);
    EXPECT_EQ(chain->Present(0, 0x1), E_INVALIDARG);
}

TEST_F(Dxgi, BackBuffersRotateOnlyWhenIndexed)
{
    // Indexed hosts get two textures and an index that runs 0, 1, 0. Otherwise both buffer numbers
    // lead to the same texture and the index stays 0.
    for (bool indexed : {true, false})
    {
        SCOPED_TRACE(indexed ? "indexed" : "one buffer");
        qv_d3d_test::reset();
        qv_d3d_test::set_capture(true);
        qv_com::ptr<IDXGISwapChain1> chain;
        ASSERT_EQ(make_chain(indexed, &chain), S_OK);
        qv_com::ptr<IDXGISwapChain3> chain3;
        ASSERT_EQ(chain->QueryInterface(qv_uuidof<IDXGISwapChain3>(), (void **)chain3.put()), S_OK);
        qv_com::ptr<ITestBackBuffer> b0, b1;
        ASSERT_EQ(chain->GetBuffer(0, qv_uuidof<ITestBackBuffer>(), (void **)b0.put()), S_OK);
        ASSERT_EQ(chain->GetBuffer(1, qv_uuidof<ITestBackBuffer>(), (void **)b1.put()), S_OK);
        EXPECT_EQ(b0->texture() != b1->texture(), indexed);
        void *none = nullptr;
        // The chain has two buffers, so 2 is the first index out of range.
        EXPECT_EQ(chain->GetBuffer(2, qv_uuidof<ITestBackBuffer>(), &none),
                  DXGI_ERROR_INVALID_CALL);
        b0.reset();
        b1.reset();

        std::vector<uint8_t> img;
        UINT w = 0, h = 0;
        // Neighbouring frames differ in colour, so presenting the wrong buffer of an indexed chain
        // shows the previous frame's colour from the second frame on.
        const float *colours[2] = {blue, green};
        for (int frame = 0; frame < 3; frame++)
        {
            UINT index = chain3->GetCurrentBackBufferIndex();
            EXPECT_EQ(index, indexed ? (UINT)(frame % 2) : 0u);
            paint(chain.get(), index, colours[frame % 2]);
            ASSERT_EQ(chain->Present(1, 0), S_OK);
            ASSERT_TRUE(qv_d3d_test::last_image(&img, &w, &h));
            EXPECT_EQ(pixel(img, w, 0, 0), frame % 2 ? (std::vector<uint8_t>{0, 255, 0, 255})
                                                     : (std::vector<uint8_t>{0, 0, 255, 255}));
        }
    }
}

TEST_F(Dxgi, ResizeBuffersFollowsTheWindow)
{
    qv_com::ptr<IDXGISwapChain1> chain;
    // The chain is made at 96 by 64 before the window grows, so its buffers are out of date until
    // ResizeBuffers succeeds.
    ASSERT_EQ(make_chain(true, &chain), S_OK);
    ASSERT_TRUE(window->TryResizeView(120, 80));

    // A back buffer still held keeps the buffers from being resized.
    qv_com::ptr<ITestBackBuffer> held;
    ASSERT_EQ(chain->GetBuffer(0, qv_uuidof<ITestBackBuffer>(), (void **)held.put()), S_OK);
    EXPECT_EQ(
        chain->ResizeBuffers(0, 0, 0, DXGI_FORMAT_UNKNOWN, DXGI_SWAP_CHAIN_FLAG_ALLOW_TEARING),
        DXGI_ERROR_INVALID_CALL);
    held.reset();
    // The flags must still carry the tearing permission the chain was created with; dropping it is
    // refused even though no buffer is held any more.
    EXPECT_EQ(chain->ResizeBuffers(0, 0, 0, DXGI_FORMAT_UNKNOWN, 0), E_INVALIDARG);
    ASSERT_EQ(
        chain->ResizeBuffers(0, 0, 0, DXGI_FORMAT_UNKNOWN, DXGI_SWAP_CHAIN_FLAG_ALLOW_TEARING),
        S_OK);

    qv_d3d_test::resize_call call;
    // The hook records the arguments as passed, so the zeros remain zeros here instead of the size
    // they resolve to.
    ASSERT_TRUE(qv_d3d_test::last_resize(&call));
    EXPECT_EQ(call.buffer_count, 0u);
    EXPECT_EQ(call.width, 0u);
    EXPECT_EQ(call.height, 0u);
    EXPECT_EQ(call.format, DXGI_FORMAT_UNKNOWN);
    EXPECT_EQ(call.flags, DXGI_SWAP_CHAIN_FLAG_ALLOW_TEARING);
    // The two refused calls count as well as the successful one.
    EXPECT_EQ(qv_d3d_test::resize_calls(), 3u);

    DXGI_SWAP_CHAIN_DESC1 desc;
    ASSERT_EQ(chain->GetDesc1(&desc), S_OK);
    EXPECT_EQ(desc.Width, (UINT)window->Width());
    EXPECT_EQ(desc.Height, (UINT)window->Height());
    // Nothing has been presented on this chain yet, so buffer 0 is the current one even though the
    // chain is indexed.
    paint(chain.get(), 0, green);
    ASSERT_EQ(chain->Present(1, 0), S_OK);
    std::vector<uint8_t> img;
    UINT w = 0, h = 0;
    ASSERT_TRUE(qv_d3d_test::last_image(&img, &w, &h));
    EXPECT_EQ(w, (UINT)window->Width());
    EXPECT_EQ(h, (UINT)window->Height());
    // The bottom right pixel lies outside the old 96 by 64 area, so it is green only if the new
    // buffer really has the window's size.
    EXPECT_EQ(pixel(img, w, w - 1, h - 1), (std::vector<uint8_t>{0, 255, 0, 255}));
}

TEST_F(Dxgi, DeviceRemovedFromAGivenFrameOn)
{
    qv_com::ptr<IDXGISwapChain1> chain;
    ASSERT_EQ(make_chain(true, &chain), S_OK);
    // Frames count from 1: the first two presents succeed and the third reports the removal.
    qv_d3d_test::remove_device_at(3);
    EXPECT_EQ(chain->Present(1, 0), S_OK);
    EXPECT_EQ(chain->Present(1, 0), S_OK);
    EXPECT_EQ(chain->Present(1, 0), DXGI_ERROR_DEVICE_REMOVED);
    EXPECT_TRUE(core->removed());
    // Removal is lasting. Later presents, resizes and new chains on the same core all report it.
    EXPECT_EQ(chain->Present(1, 0), DXGI_ERROR_DEVICE_REMOVED);
    EXPECT_EQ(
        chain->ResizeBuffers(0, 0, 0, DXGI_FORMAT_UNKNOWN, DXGI_SWAP_CHAIN_FLAG_ALLOW_TEARING),
        DXGI_ERROR_DEVICE_REMOVED);
    qv_com::ptr<IDXGISwapChain1> again;
    EXPECT_EQ(make_chain(true, &again), DXGI_ERROR_DEVICE_REMOVED);

    // A device made afterwards is sound: the removal was spent on the frame it named.
    chain.reset();
    // Each host shares ownership of the old core, so the list is emptied before a new core is
    // made. make_chain reads the core member on every call and so picks up the replacement.
    hosts.clear();
    core = qv_gles::device_core::create();
    ASSERT_TRUE(core);
    ASSERT_EQ(make_chain(true, &again), S_OK);
    EXPECT_EQ(again->Present(1, 0), S_OK);
}

TEST_F(Dxgi, ChosenCallsFailOnRequest)
{
    // A positive count fails that many calls and then lets them through; without a result code the
    // failure is E_FAIL.
    qv_d3d_test::fail_call("CreateSwapChainForCoreWindow", 1);
    qv_com::ptr<IDXGISwapChain1> chain;
    EXPECT_EQ(make_chain(false, &chain), E_FAIL);
    ASSERT_EQ(make_chain(false, &chain), S_OK);

    // A count of -1 fails every call until a count of 0 lifts it.
    qv_d3d_test::fail_call("Present", -1, DXGI_ERROR_DEVICE_RESET);
    for (int i = 0; i < 3; i++)
        EXPECT_EQ(chain->Present(1, 0), DXGI_ERROR_DEVICE_RESET);
    qv_d3d_test::fail_call("Present", 0);
    EXPECT_EQ(chain->Present(1, 0), S_OK);

    qv_d3d_test::fail_call("CreateTexture2D", 2);
    EXPECT_EQ(qv_d3d_test::should_fail("CreateTexture2D"), E_FAIL);
    // Counts are kept by name: asking about Map uses up none of the two CreateTexture2D failures,
    // so the next one still fails and only the third passes.
    EXPECT_EQ(qv_d3d_test::should_fail("Map"), S_OK);
    EXPECT_EQ(qv_d3d_test::should_fail("CreateTexture2D"), E_FAIL);
    EXPECT_EQ(qv_d3d_test::should_fail("CreateTexture2D"), S_OK);
}

// A real window is never made larger than its display's work area (the virtual display here is
// 800 x 600): the request fails and the window keeps its size. A headless window takes any size.
TEST_F(Dxgi, AWindowLargerThanTheDisplayIsRefused)
{
    const int w = window->Width(), h = window->Height();
    if (window->IsHeadless())
    {
        EXPECT_TRUE(window->TryResizeView(4000, 3000));
        EXPECT_EQ(window->Width(), 4000);
        return;
    }
    EXPECT_FALSE(window->TryResizeView(4000, 3000));
    // Only the height is too large here, yet the width must not change either: a refused request
    // is not applied in part.
    EXPECT_FALSE(window->TryResizeView(200, 3000));
    EXPECT_EQ(window->Width(), w);
    EXPECT_EQ(window->Height(), h);
    EXPECT_TRUE(window->TryResizeView(320, 240));
    EXPECT_EQ(window->Width(), 320);
    EXPECT_EQ(window->Height(), 240);
}

} // namespace
