// Decoded display lists drawn by the real GL back end (Mesa's OpenGL ES, EGL surfaceless): an
// F3DEX2 scene reaches the screen and its depth reaches RDRAM.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "BufferCopy.h"
#include "Config.h"
#include "DepthBuffer.h"
#include "DisplayWindow.h"
#include "GBI.h"
#include "Graphics/Context.h"
#include "Graphics/OpenGLContext/ThreadedOpenGl/opengl_Wrapper.h"
#include "RSP.h"
#include "VI.h"
#include "gDP.h"
#include "gSP.h"
#include "glsm/glsm.h"
#include "kolvinar/gl/gl_fixture.h"
#include "ucode_fixture.h"
#include "vantric/options.h"
#include "vantric/vantric_glue.h"

using ucode::Command;
using ucode::Machine;

namespace
{

const u32 kColour = 0x100000;
const u32 kDepth = 0x200000;
const u32 kList = 0x1000;
// The combine mode of the shade colour in both cycles.
const u64 kShade = 0x00FFFFFFFFFE793Cull;

class DecodersOnGL : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!egl.create(320, 240))
        {
            GTEST_SKIP() << "no GL: " << egl.error();
        }
        gltest::currentEgl() = &egl;
        environ_cb = gltest::environment;
        glsm_ctx_params_t params{};
        params.environ_cb = gltest::environment;
        ASSERT_TRUE(glsm_ctl(GLSM_CTL_STATE_CONTEXT_INIT, &params));
        glsm_ctl(GLSM_CTL_STATE_CONTEXT_RESET, nullptr);
        glsm_ctl(GLSM_CTL_STATE_SETUP, nullptr);
        glsm_ctl(GLSM_CTL_STATE_BIND, nullptr);
        m_bound = true;
        vexa_screen_width = 320;
        vexa_screen_height = 240;
        EnableShadersStorage = 0;
        EnableDitheringPattern = 0;
        EnableDitheringQuantization = 0;
        EnableN64DepthCompare = 0;
        EnableFragmentDepthWrite = 1;
        m = std::make_unique<Machine>();
        config.generalEmulation.enableLOD = 0;
        m->vi320x240(kColour);
        VI_UpdateSize();
        DisplayWindow::get().updateScale();
    }

    void TearDown() override
    {
        m.reset();
        if (m_bound)
        {
            glsm_ctl(GLSM_CTL_STATE_UNBIND, nullptr);
        }
        gltest::currentEgl() = nullptr;
        environ_cb = nullptr;
    }

    std::vector<u8> screenPixel(s32 x, s32 y)
    {
        gfxContext.bindFramebuffer(graphics::bufferTarget::READ_FRAMEBUFFER, graphics::ObjectHandle::defaultFramebuffer);
        opengl::FunctionWrapper::wrPixelStorei(GL_PACK_ALIGNMENT, 1);
        std::vector<u8> p(4, 0);
        opengl::FunctionWrapper::wrReadPixels(x, 240 - 1 - y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p.data());
        return p;
    }

    u16 depthAt(u32 x, u32 y) const { return m->r16(kDepth + (y * 320 + x) * 2); }

    qvtest::EglHeadless egl;
    std::unique_ptr<Machine> m;

private:
    bool m_bound = false;
};

// The depth image cleared with a fill of the depth clear colour, then the colour image.
std::vector<Command> clearedFrame(u64 combine, u32 otherModeH, u32 otherModeL)
{
    return {ucode::setScissor(0, 0, 320, 240),
            ucode::setZImg(kDepth),
            ucode::setCImg(kDepth),
            ucode::setOtherMode(3u << 20, 0),
            {0xF7000000u, DepthClearColor},
            {0xF6000000u | ((319u * 4) << 12) | (239u * 4), 0},
            ucode::setCImg(kColour),
            ucode::setOtherMode(otherModeH, otherModeL),
            ucode::setCombine(combine)};
}

} // namespace

TEST_F(DecodersOnGL, F3DEX2SceneReachesTheScreenAndItsDepthRdram)
{
    // Model x and y are screen pixels: screen y = 120 - clip y / w * 160.
    const f32 identity[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
    const f32 projection[4][4] = {{1, 0, 0, 0}, {0, -1, 0, 0}, {0, 0, 1, 0}, {-160, 120, 0, 160}};
    m->matrix(0x10000, projection);
    m->matrix(0x10040, identity);
    m->viewport(0x10100, 160, 160, 160, 120);
    const s16 xy[4][2] = {{20, 20}, {100, 20}, {100, 100}, {20, 100}};
    for (u32 i = 0; i < 4; ++i)
    {
        m->vertex16(0x20000 + 16 * i, xy[i][0], xy[i][1], 0, 0x00FF00FF);
    }
    std::vector<Command> l = clearedFrame(kShade, 0, 0x30);
    l.insert(l.end(), {{0xDA380007u, 0x10000},
                       {0xDA380002u, 0x10040},
                       {0xDC080008u, 0x10100},
                       {0xD9000000u, 0x00200005u}, // shade, smooth, z buffer; no culling
                       {0x01004008u, 0x20000},
                       {0x06000204u, 0x00000406u},
                       {0xDF000000u, 0}});
    m->commands(kList, l);
    m->useVersionText(ucode::gfxText("F3DEX", "fo 2.06"));
    config.frameBufferEmulation.copyDepthToRDRAM = Config::cdCopyFromVRam;
    m->runTask(kList); // a first frame makes the buffers
    m->runTask(kList);
    const u16 gpu = DepthBufferToRDRAM::_FloatToUInt16(gSP.viewport.vtrans[2]);
    EXPECT_EQ(depthAt(60, 60), gpu);
    EXPECT_EQ(depthAt(30, 90), gpu);
    EXPECT_EQ(depthAt(150, 150), 0xFFFC) << "the cleared depth outside";
    m->updateScreen();
    EXPECT_EQ(screenPixel(60, 60), (std::vector<u8>{0, 255, 0, 255}));
    const std::vector<u8> outside = screenPixel(150, 150);
    EXPECT_EQ(outside[1], 0);
}
