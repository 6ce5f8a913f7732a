// The test hooks as a whole program run sets them, from the environment: forced failures, the
// scheduled removal and the shot file written when the device core goes.
#include "gles_host.h"
#include "winrt/ui/core_application.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace
{

// The hook settings are put into the environment before the device core is created, then observed
// through should_fail, a swap chain and the shot file. One blue frame is presented, the second
// present reports the removal, and dropping the last reference to the core writes the picture. The
// file can therefore be read only after the chain, the host and the core are gone.
TEST(D3DEnvironmentHooks, FailuresRemovalAndShotFileComeFromTheEnvironment)
{
    const char *home = std::getenv("QV_TEST_HOME");
    std::string shot = std::string(home ? home : "/tmp") + "/shot.rgba";
    // A file left by an earlier run would otherwise satisfy the checks at the end.
    std::remove(shot.c_str());
    // Entries are name:count pairs: Map fails twice, CreateTexture2D on every call, and a count of
    // 0 never fails.
    setenv("QV_D3D_TEST_FAIL", "Map:2,CreateTexture2D:always,Bogus:0", 1);
    setenv("QV_D3D_TEST_REMOVE_AT", "2", 1);
    setenv("QV_D3D_TEST_SHOT", shot.c_str(), 1);

    winrt_ui::CoreWindow window;
    ASSERT_TRUE(window.TryResizeView(8, 4));
    std::shared_ptr<qv_gles::device_core> core = qv_gles::device_core::create();
    ASSERT_TRUE(core);

    EXPECT_EQ(qv_d3d_test::should_fail("Map"), E_FAIL);
    EXPECT_EQ(qv_d3d_test::should_fail("Map"), E_FAIL);
    EXPECT_EQ(qv_d3d_test::should_fail("Map"), S_OK);
    for (int i = 0; i < 4; i++)
        EXPECT_EQ(qv_d3d_test::should_fail("CreateTexture2D"), E_FAIL);
    EXPECT_EQ(qv_d3d_test::should_fail("Bogus"), S_OK);

    {
        // The inner block releases the host, which shares ownership of the core, so that the reset
        // below it drops the last reference.
        qv_com::ptr<IDXGIFactory2> factory;
        ASSERT_EQ(CreateDXGIFactory1(qv_uuidof<IDXGIFactory2>(), (void **)factory.put()), S_OK);
        qv_com::ptr<test_host> host(new test_host(core, true));
        // With a size of 0 by 0 the chain takes the window's, which is why the header reads 8 4.
        DXGI_SWAP_CHAIN_DESC1 desc = driver_swap_chain_desc(0, 0);
        qv_com::ptr<IDXGISwapChain1> chain;
        ASSERT_EQ(factory->CreateSwapChainForCoreWindow(host.get(),
                                                        reinterpret_cast<IUnknown *>(&window),
                                                        &desc, nullptr, chain.put()),
                  S_OK);
        qv_com::ptr<ITestBackBuffer> buffer;
        ASSERT_EQ(chain->GetBuffer(0, qv_uuidof<ITestBackBuffer>(), (void **)buffer.put()), S_OK);
        glBindFramebuffer(GL_FRAMEBUFFER, core->framebuffer_for(buffer->texture()));
        glClearColor(0.0f, 0.0f, 1.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        buffer.reset();
        EXPECT_EQ(chain->Present(1, 0), S_OK);
        EXPECT_EQ(chain->Present(1, 0), DXGI_ERROR_DEVICE_REMOVED);
    }
    core.reset();

    std::ifstream in(shot, std::ios::binary);
    ASSERT_TRUE(in) << shot;
    std::string header;
    std::getline(in, header);
    EXPECT_EQ(header, "QVRGBA 8 4");
    std::vector<char> rgba((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_EQ(rgba.size(), 8u * 4u * 4u);
    // The first pixel is blue, bytes 0, 0, 255, 255. The cast is needed because a signed char
    // would hold 255 as -1.
    EXPECT_EQ((uint8_t)rgba[2], 255);
    EXPECT_EQ((uint8_t)rgba[3], 255);
    EXPECT_EQ((uint8_t)rgba[0], 0);
}

} // namespace
