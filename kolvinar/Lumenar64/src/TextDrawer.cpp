// On-screen text (no glyph atlas is built, so nothing is drawn) and the load-progress screen.
#include "TextDrawer.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <sys/stat.h>

#include "Config.h"
#include "DisplayWindow.h"
#include "FrameBuffer.h"
#include "Graphics/Context.h"
#include "Textures.h"
#include "api/config.h"

using namespace graphics;

namespace
{
// True for whatever stat can reach, directories included.
bool fileExists(const char *path)
{
    struct stat st;
    return ::stat(path, &st) == 0;
}
} // namespace

void TextDrawer::init()
{
    const char *windir = std::getenv("WINDIR");
    if (windir != nullptr)
    {
        char fontPath[1024];
        std::snprintf(fontPath, sizeof(fontPath), "%s/Fonts/%s", windir, config.font.name.c_str());
        if (!fileExists(fontPath))
        {
            const char *shared = ConfigGetSharedDataFilepath("font.ttf");
            (void)fileExists(shared);
        }
    }
    // Made whether or not a font was found; reset also frees the program of an earlier init.
    m_program.reset(gfxContext.createTextDrawerShader());
}

void TextDrawer::destroy()
{
    // The cache has to release the texture first, because the only pointer to it used here goes
    // away with the atlas.
    if (m_atlas && m_atlas->m_pTexture != nullptr)
    {
        textureCache().removeFrameBufferTexture(m_atlas->m_pTexture);
    }
    m_atlas.reset();
    m_program.reset();
}

void TextDrawer::getTextSize(const char *text, float &w, float &h) const
{
    // Zeroed before the early return, so a null text or a missing atlas measures 0 by 0.
    w = h = 0.0f;
    if (!m_atlas || text == nullptr)
    {
        return;
    }
    DisplayWindow &wnd = DisplayWindow::get();
    // Sizes are in normalised device units, where the window spans 2: one pixel of a 640-pixel
    // width is 0.003125.
    const float sx = 2.0f / static_cast<float>(wnd.getWidth());
    const float sy = 2.0f / static_cast<float>(wnd.getHeight());
    float lastWidth = 0.0f;
    for (const char *p = text; *p != '\0'; ++p)
    {
        // Masking to seven bits keeps the index inside the 128 glyphs: byte 0xC1 uses the entry of
        // 0x41.
        const unsigned c = static_cast<unsigned char>(*p) & 0x7F;
        w += m_atlas->c[c].ax * sx;
        lastWidth = m_atlas->c[c].bw * sx;
        h = std::max(h, m_atlas->c[c].bh * sy);
    }
    w += lastWidth;
}

void TextDrawer::setTextColor(float *rgba)
{
    if (m_program)
    {
        m_program->setTextColor(rgba);
    }
}

void TextDrawer::drawText(const char *, float, float) const
{
    // Without an atlas there is no glyph to draw.
}

void displayLoadProgress(const wchar_t *format, ...)
{
    wchar_t wbuf[4096];
    va_list args;
    va_start(args, format);
    std::vswprintf(wbuf, 4096, format, args);
    va_end(args);
    char buf[4096];
    const size_t n = std::wcstombs(buf, wbuf, sizeof(buf) - 1);
    // wcstombs returns -1 for a character the locale cannot convert. The text is then empty, and
    // the screen is still cleared and swapped without a line on it.
    buf[n == static_cast<size_t>(-1) ? 0 : n] = '\0';

    // The texture cache reports its progress when the game closes too, after the frontend has
    // taken its GL context away: nothing is drawn then.
    if (!gfxContext.ready())
    {
        return;
    }
    // The progress screen belongs on the default framebuffer, so a current buffer is unbound for
    // the clear and swap and bound again at the end; otherwise the game's next draws would land on
    // the window.
    FrameBuffer *pBuffer = frameBufferList().getCurrent();
    if (pBuffer != nullptr)
    {
        gfxContext.bindFramebuffer(bufferTarget::DRAW_FRAMEBUFFER,
                                   ObjectHandle::defaultFramebuffer);
    }
    GraphicsDrawer &d = drawer();
    d.clearColorBuffer(nullptr);
    if (buf[0] != '\0')
    {
        d.drawText(buf, -0.9f, 0.0f);
    }
    DisplayWindow::get().swapBuffers();
    if (pBuffer != nullptr)
    {
        gfxContext.bindFramebuffer(bufferTarget::DRAW_FRAMEBUFFER, pBuffer->m_FBO);
    }
}
