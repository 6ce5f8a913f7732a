// The display window: output size and scale, buffer swaps, resizes, and the frontend's
// hardware framebuffer as this core's output.
#include "DisplayWindow.h"

#include "BufferCopy.h"

#include <GLES3/gl3.h>

#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <vector>

#include "BufferCopy.h"
#include "Config.h"
#include "DepthBuffer.h"
#include "FrameBuffer.h"
#include "Graphics/Window.h"
#include "N64Regs.h"
#include "PluginAPI.h"
#include "RSP.h"
#include "RendererHost.h"
#include "VI.h"
#include "gDP.h"

using namespace graphics;

DisplayWindow &DisplayWindow::get()
{
    static DisplayWindowKolvinar window;
    return window;
}

bool DisplayWindow::start()
{
    if (!_start())
    {
        return false;
    }
    ObjectHandle::defaultFramebuffer = _getDefaultFramebuffer();
    gfxContext.init();
    m_drawer._initData();
    m_buffersSwapCount = 0;
    return true;
}

void DisplayWindow::stop()
{
    if (!m_bContextReleased)
    {
        m_drawer._destroyData();
        gfxContext.destroy();
    }
    m_bContextReleased = false;
    _stop();
}

void DisplayWindow::releaseContext()
{
    if (m_bContextReleased)
    {
        return;
    }
    // What the VI shows may exist only in the renderer's colour buffer (textured rectangles and
    // triangles are drawn on the GPU alone), and that buffer goes with the old context. It is
    // copied to RDRAM while the old context is still current, so that the buffers made in the
    // new context load it from there and a picture the game does not draw again comes back. The
    // copy draws nothing: the frontend ends the context before it unloads a game as well, and a
    // program compiled for the copy there held the screen for a copy nobody reads.
    if (m_drawer.m_dataInited && config.frameBufferEmulation.enable != 0 &&
        REG.VI_ORIGIN != nullptr)
    {
        ColorBufferToRDRAM::get().copyToRDRAMWithoutDrawing(*REG.VI_ORIGIN & 0xFFFFFF);
    }
    if (m_drawer.m_dataInited)
    {
        frameBufferList().keepScreenPicture();
    }
    m_drawer._destroyData();
    gfxContext.destroy();
    m_bContextReleased = true;
}

bool DisplayWindow::restoreContext()
{
    if (!m_bContextReleased)
    {
        return true;
    }
    m_bContextReleased = false;
    if (!start())
    {
        return false;
    }
    frameBufferList().restoreScreenPicture();
    return true;
}

bool DisplayWindow::swapsEveryFrame() const
{
    return graphics::window::threaded();
}

void DisplayWindow::swapBuffers()
{
    depthBufferList().clearPending();
    m_drawer.drawOSD();
    _swapBuffers();
    gfxContext.fenceLeftDrawData();
    if (!RSP.LLE)
    {
        if ((config.generalEmulation.hacks & HACK_QUAKE) == 0)
        {
            gDP.otherMode.l = 0;
        }
        if ((config.generalEmulation.hacks & HACK_QUAKE2) == 0)
        {
            gDP.otherMode.h = 0x00000CFF;
        }
    }
    ++m_buffersSwapCount;
}

void DisplayWindow::setCaptureScreen(const char *strDirectory)
{
    size_t n = 0;
    for (; strDirectory != nullptr && strDirectory[n] != '\0' && n < 259; ++n)
    {
        m_strScreenDirectory[n] = static_cast<unsigned char>(strDirectory[n]);
    }
    m_strScreenDirectory[n] = L'\0';
    m_bCaptureScreen = true;
}

void DisplayWindow::saveScreenshot()
{
    if (!m_bCaptureScreen)
    {
        return;
    }
    _saveScreenshot();
    m_bCaptureScreen = false;
}

void DisplayWindow::saveBufferContent(ObjectHandle fbo, CachedTexture *pTexture)
{
    if (m_strScreenDirectory[0] == L'\0')
    {
        std::swprintf(m_strScreenDirectory, 260, L"%ls/", RSP.pluginpath);
    }
    _saveBufferContent(fbo, pTexture);
}

void DisplayWindow::setWindowSize(u32 width, u32 height)
{
    if (m_width != width || m_height != height)
    {
        m_resizeWidth = width;
        m_resizeHeight = height;
        m_bResizeWindow = true;
    }
}

bool DisplayWindow::resizeWindow()
{
    if (!m_bResizeWindow)
    {
        return false;
    }
    m_drawer._destroyData();
    if (!_resizeWindow())
    {
        if (!_start())
        {
            return false;
        }
    }
    updateScale();
    m_drawer._initData();
    m_bResizeWindow = false;
    return true;
}

bool DisplayWindow::changeWindow()
{
    if (!m_bToggleFullscreen)
    {
        return false;
    }
    m_drawer._destroyData();
    _changeWindow();
    updateScale();
    m_drawer._initData();
    m_bToggleFullscreen = false;
    return true;
}

void DisplayWindow::closeWindow()
{
    if (!m_bToggleFullscreen || !m_bFullscreen)
    {
        return;
    }
    if (m_drawer.m_dataInited)
    {
        m_drawer._destroyData();
    }
    _changeWindow();
    m_bToggleFullscreen = false;
}

void DisplayWindow::updateScale()
{
    if (VI.width == 0 || VI.height == 0)
    {
        return;
    }
    m_scaleX = static_cast<f32>(m_width) / static_cast<f32>(VI.width);
    m_scaleY = static_cast<f32>(m_height) / static_cast<f32>(VI.height);
}

void DisplayWindow::readScreen(void **dest, long *width, long *height)
{
    _readScreen(dest, width, height);
}

void DisplayWindow::readScreen2(void *dest, int *width, int *height, int front)
{
    _readScreen2(dest, width, height, front);
}

void DisplayWindow::_setBufferSize()
{
    m_bAdjustScreen = false;
    switch (config.frameBufferEmulation.aspect)
    {
        case Config::a43:
        case Config::a169:
        {
            const bool wide = config.frameBufferEmulation.aspect == Config::a169;
            const u32 h = wide ? (m_screenWidth * 9) >> 4 : (m_screenWidth * 3) >> 2;
            const u32 w = wide ? m_screenHeight * 16 / 9 : m_screenHeight * 4 / 3;
            if (m_screenHeight < h)
            {
                m_height = m_screenHeight;
                m_width = w;
            }
            else
            {
                m_width = m_screenWidth;
                m_height = m_screenWidth < w ? h : m_screenHeight;
            }
            break;
        }
        case Config::aAdjust:
            m_width = m_screenWidth;
            m_height = m_screenHeight;
            if (m_screenHeight < ((m_screenWidth * 3) >> 2))
            {
                m_bAdjustScreen = true;
                m_adjustScale =
                    static_cast<f32>(m_screenHeight) * 1.3333334f / static_cast<f32>(m_screenWidth);
            }
            break;
        default:
            m_width = m_screenWidth;
            m_height = m_screenHeight;
            break;
    }
}

bool DisplayWindowKolvinar::_start()
{
    const renderer_host &host = renderer_host_get();
    graphics::window::setThreadedMode(host.threaded_renderer());
    m_bFullscreen = false;
    m_screenWidth = host.screen_width();
    m_screenHeight = host.screen_height();
    _setBufferSize();
    return true;
}

void DisplayWindowKolvinar::_stop()
{
    graphics::window::quit();
}

void DisplayWindowKolvinar::_swapBuffers()
{
    graphics::window::swapBuffers();
}

bool DisplayWindowKolvinar::_resizeWindow()
{
    m_screenWidth = m_width = m_resizeWidth;
    m_screenHeight = m_height = m_resizeHeight;
    m_bFullscreen = true;
    graphics::window::checkError();
    return true;
}

namespace
{

// RGBA rows read from the frontend's framebuffer into three-byte pixels in GL's row order, bottom
// row first, whichever order that framebuffer holds them in: red first, or blue first with bgr.
void toThreeBytesBottomFirst(const std::vector<u8> &rgba, u32 width, u32 height, bool bgr, u8 *out)
{
    const bool topFirst = renderer_output_top_first();
    for (u32 y = 0; y < height; ++y)
    {
        const u8 *src =
            rgba.data() + static_cast<size_t>(topFirst ? height - 1 - y : y) * width * 4;
        u8 *dst = out + static_cast<size_t>(y) * width * 3;
        for (u32 x = 0; x < width; ++x, src += 4, dst += 3)
        {
            dst[0] = src[bgr ? 2 : 0];
            dst[1] = src[1];
            dst[2] = src[bgr ? 0 : 2];
        }
    }
}

} // namespace

void DisplayWindowKolvinar::_readScreen(void **dest, long *width, long *height)
{
    if (dest == nullptr || width == nullptr || height == nullptr)
    {
        return;
    }
    *width = m_width;
    *height = m_height;
    *dest = std::malloc(static_cast<size_t>(m_width) * m_height * 3);
    if (*dest == nullptr || m_width == 0 || m_height == 0)
    {
        return;
    }
    // GLES reads RGBA from the back buffer only: the pixels are read as RGBA with byte rows and
    // turned into the BGR bytes the caller expects.
    std::vector<u8> rgba(static_cast<size_t>(m_width) * m_height * 4);
    const s32 oldMode = graphics::window::readBuffer();
    gfxContext.bindFramebuffer(bufferTarget::READ_FRAMEBUFFER, ObjectHandle::defaultFramebuffer);
    graphics::window::setReadBuffer(GL_BACK);
    graphics::window::readPixels(0, static_cast<s32>(m_heightOffset), static_cast<s32>(m_width),
                                 static_cast<s32>(m_height), rgba.data());
    toThreeBytesBottomFirst(rgba, m_width, m_height, true, static_cast<u8 *>(*dest));
    if (oldMode == GL_COLOR_ATTACHMENT0)
    {
        FrameBuffer *pBuffer = frameBufferList().getCurrent();
        if (pBuffer != nullptr)
        {
            gfxContext.bindFramebuffer(bufferTarget::READ_FRAMEBUFFER, pBuffer->m_FBO);
        }
    }
    graphics::window::setReadBuffer(oldMode);
}

void DisplayWindowKolvinar::_readScreen2(void *dest, int *width, int *height, int)
{
    if (width == nullptr || height == nullptr)
    {
        return;
    }
    *width = static_cast<int>(m_screenWidth);
    *height = static_cast<int>(m_screenHeight);
    if (dest == nullptr || m_screenWidth == 0 || m_screenHeight == 0)
    {
        return;
    }
    std::vector<u8> rgba(static_cast<size_t>(m_screenWidth) * m_screenHeight * 4);
    const s32 oldMode = graphics::window::readBuffer();
    // GLES has no front read buffer: the back buffer holds the last frame drawn.
    graphics::window::setReadBuffer(GL_BACK);
    graphics::window::readPixels(0, static_cast<s32>(m_heightOffset),
                                 static_cast<s32>(m_screenWidth), static_cast<s32>(m_screenHeight),
                                 rgba.data());
    graphics::window::setReadBuffer(oldMode);
    toThreeBytesBottomFirst(rgba, m_screenWidth, m_screenHeight, false, static_cast<u8 *>(dest));
}
