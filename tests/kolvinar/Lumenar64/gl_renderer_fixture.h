// The renderer on the real GL back end (Mesa's OpenGL ES, EGL surfaceless), for the tests that
// look at its pixels: a renderer opened for a 320 x 240 16-bit frame buffer at kColour that the VI
// shows, with the dithering and shader storage options off.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "Config.h"
#include "DisplayWindow.h"
#include "Graphics/Context.h"
#include "Graphics/OpenGLContext/ThreadedOpenGl/opengl_Wrapper.h"
#include "RendererHost.h"
#include "VI.h"
#include "glsm/glsm.h"
#include "kolvinar/gl/gl_fixture.h"
#include "renderer_harness.h"
#include "vantric/options.h"
#include "vantric/vantric_glue.h"

namespace glrender
{

constexpr u32 kColour = 0x100000;
constexpr u32 kDepth = 0x200000;

class RendererOnGL : public ::testing::Test
{
protected:
    // The size of the surface the renderer shows its frames on.
    explicit RendererOnGL(unsigned surfaceWidth = 320, unsigned surfaceHeight = 240)
        : m_surfaceWidth(surfaceWidth), m_surfaceHeight(surfaceHeight)
    {
    }

    void SetUp() override
    {
        if (!egl.create(static_cast<int>(m_surfaceWidth), static_cast<int>(m_surfaceHeight)))
        {
            GTEST_SKIP() << "no GL: " << egl.error();
        }
        ASSERT_TRUE(gltest::bindCoreState(egl));
        m_bound = true;
        EnableShadersStorage = 0;
        EnableDitheringPattern = 0;
        EnableDitheringQuantization = 0;
        EnableN64DepthCompare = 0;
        EnableFragmentDepthWrite = 1; // the option's default
        startRenderer(m_surfaceWidth, m_surfaceHeight);
    }

    // A renderer for a screen of width x height showing a 320 x 240 frame buffer, with the VI
    // registers set up (or left for the test to set).
    void startRenderer(unsigned width, unsigned height, bool fbEmulation = true,
                       bool setUpVi = true)
    {
        r.reset();
        vexa_screen_width = width;
        vexa_screen_height = height;
        r = openRenderer(fbEmulation);
        config.generalEmulation.enableLOD = 0;
        config.frameBufferEmulation.copyToRDRAM = Config::ctSync;
        if (setUpVi)
        {
            r->vi320x240(kColour);
        }
        VI_UpdateSize(); // with no VI set up, a width and height of 0
        DisplayWindow::get().updateScale();
    }

    // The renderer a test runs on: the harness's, or a fixture's own kind of machine.
    virtual std::unique_ptr<harness::Renderer> openRenderer(bool fbEmulation)
    {
        return std::make_unique<harness::Renderer>("RENDERER TEST", fbEmulation);
    }

    void TearDown() override
    {
        r.reset();
        if (m_bound)
        {
            glsm_ctl(GLSM_CTL_STATE_UNBIND, nullptr);
        }
        gltest::currentEgl() = nullptr;
        environ_cb = nullptr;
    }

    std::vector<u8> screenPixel(s32 x, s32 y)
    {
        return gltest::screenPixel(x, y, 240);
    }

    u16 colourAt(u32 x, u32 y) const
    {
        return r->r16(kColour + (y * 320 + x) * 2);
    }
    u16 depthAt(u32 x, u32 y) const
    {
        return r->r16(kDepth + (y * 320 + x) * 2);
    }

    qvtest::EglHeadless egl;
    std::unique_ptr<harness::Renderer> r;

private:
    unsigned m_surfaceWidth, m_surfaceHeight;
    bool m_bound = false;
};

// The whole default framebuffer as 0xRRGGBB words, rows from the top (its rows held bottom row
// first, GL's order, or top row first where the renderer's host says so).
class Screen
{
public:
    Screen(u32 width, u32 height)
        : m_width(width), m_height(height), m_rgba(size_t(width) * height * 4),
          m_topFirst(renderer_output_top_first())
    {
        gfxContext.bindFramebuffer(graphics::bufferTarget::READ_FRAMEBUFFER,
                                   graphics::ObjectHandle::defaultFramebuffer);
        opengl::FunctionWrapper::wrPixelStorei(GL_PACK_ALIGNMENT, 1);
        opengl::FunctionWrapper::wrReadPixels(0, 0, static_cast<s32>(width),
                                              static_cast<s32>(height), GL_RGBA, GL_UNSIGNED_BYTE,
                                              m_rgba.data());
    }
    u32 at(u32 x, u32 y) const
    {
        const u8 *p = &m_rgba[(size_t(m_topFirst ? y : m_height - 1 - y) * m_width + x) * 4];
        return (u32(p[0]) << 16) | (u32(p[1]) << 8) | p[2];
    }
    u32 width() const
    {
        return m_width;
    }
    u32 height() const
    {
        return m_height;
    }

private:
    u32 m_width, m_height;
    std::vector<u8> m_rgba;
    bool m_topFirst;
};

// Largest difference of one channel between two 0xRRGGBB words.
inline int channelDistance(u32 a, u32 b)
{
    int worst = 0;
    for (int shift : {16, 8, 0})
    {
        const int d = int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF);
        worst = std::max(worst, d < 0 ? -d : d);
    }
    return worst;
}

// The pixels of the area x0 .. x1 - 1, y0 .. y1 - 1 that are more than tolerance of 255 from
// want(x, y) in a channel, the first few reported as failures.
template <class Want>
u32 screenMisses(const Screen &screen, u32 x0, u32 y0, u32 x1, u32 y1, const Want &want,
                 int tolerance)
{
    u32 misses = 0;
    for (u32 y = y0; y < y1; ++y)
    {
        for (u32 x = x0; x < x1; ++x)
        {
            const u32 got = screen.at(x, y), w = want(x, y);
            if (channelDistance(got, w) > tolerance && ++misses <= 6)
            {
                ADD_FAILURE() << "screen pixel " << x << ", " << y << ": " << std::hex << got
                              << ", expected " << w;
            }
        }
    }
    return misses;
}

} // namespace glrender
