// Runs of adjacent texture rectangles drawn at native resolution into a texture of their own,
// then shown in one filtered draw.
#include "TexrectDrawer.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "Combiner.h"
#include "Config.h"
#include "DepthBuffer.h"
#include "DisplayWindow.h"
#include "FrameBuffer.h"
#include "GBI.h"
#include "GuestMemory.h"
#include "RDP.h"
#include "RSP.h"
#include "Textures.h"
#include "VI.h"
#include "gDP.h"
#include "gSP.h"

using namespace graphics;

namespace
{
// Rectangle commands carry coordinates in quarter pixels, so a difference of up to 4 is one whole
// pixel: 128 and 132 meet, 128 and 133 do not. The slack accepts neighbours that overlap or leave
// a gap of a pixel.
bool meets(s32 a, s32 b)
{
    return std::abs(a - b) <= 4;
}
} // namespace

TexrectDrawer::TexrectDrawer() = default;

// Creates the 640 by 580 colour texture, the framebuffer that renders into it and the two programs
// draw() uses. It needs a live graphics context and has to run before a rectangle is added.
void TexrectDrawer::init()
{
    const FramebufferTextureFormats &fbTexFormats = gfxContext.getFramebufferTextureFormats();
    m_FBO = gfxContext.createFramebuffer();
    m_pTexture = textureCache().addFrameBufferTexture(textureTarget::TEXTURE_2D);
    m_pTexture->format = G_IM_FMT_RGBA;
    m_pTexture->clampS = m_pTexture->clampT = 1;
    m_pTexture->maskS = m_pTexture->maskT = 0;
    m_pTexture->mirrorS = m_pTexture->mirrorT = 0;
    m_pTexture->frameBufferTexture = CachedTexture::fbTextureType::fbOneSample;
    m_pTexture->width = 640;
    m_pTexture->height = 580;
    m_pTexture->textureBytes = 640 * 580 * fbTexFormats.colorFormatBytes;
    // Clip space is 2 wide, so this is one texel when the whole texture is spanned (2 / 640 =
    // 0.003125). draw() widens the area it clears by this much.
    m_stepX = 2.0f / 640.0f;
    m_stepY = 2.0f / 580.0f;

    Context::InitTextureParams initParams;
    initParams.handle = m_pTexture->name;
    initParams.textureUnitIndex = textureIndices::Tex[0];
    initParams.target = textureTarget::TEXTURE_2D;
    initParams.width = 640;
    initParams.height = 580;
    initParams.internalFormat = fbTexFormats.colorInternalFormat;
    initParams.format = fbTexFormats.colorFormat;
    initParams.dataType = fbTexFormats.colorType;
    gfxContext.init2DTexture(initParams);
    Context::TexParameters texParams;
    texParams.handle = m_pTexture->name;
    texParams.target = textureTarget::TEXTURE_2D;
    texParams.textureUnitIndex = textureIndices::Tex[0];
    texParams.minFilter = textureParameters::FILTER_LINEAR;
    texParams.magFilter = textureParameters::FILTER_LINEAR;
    gfxContext.setTextureParameters(texParams);
    Context::FrameBufferRenderTarget bufTarget;
    bufTarget.bufferHandle = m_FBO;
    bufTarget.bufferTarget = bufferTarget::DRAW_FRAMEBUFFER;
    bufTarget.attachment = bufferAttachment::COLOR_ATTACHMENT0;
    bufTarget.textureTarget = textureTarget::TEXTURE_2D;
    bufTarget.textureHandle = m_pTexture->name;
    gfxContext.addFrameBufferRenderTarget(bufTarget);
    // The new framebuffer was bound to attach the texture. Without returning to the default one,
    // later draws that bind nothing themselves would land in this texture.
    gfxContext.bindFramebuffer(bufferTarget::DRAW_FRAMEBUFFER, ObjectHandle::defaultFramebuffer);

    m_programTex.reset(gfxContext.createTexrectDrawerDrawShader());
    m_programClear.reset(gfxContext.createTexrectDrawerClearShader());
    if (m_programTex)
    {
        m_programTex->setTextureSize(640, 580);
    }
    m_vecRectCoords.reserve(256);
    m_numRects = 0;
    m_vecRectCoords.clear();
}

// Drops an open batch without showing it; call draw() first if its rectangles still matter.
// Nulling the texture pointer keeps a second call from removing the same cache entry twice.
void TexrectDrawer::destroy()
{
    gfxContext.deleteFramebuffer(m_FBO);
    m_FBO = ObjectHandle::null;
    if (m_pTexture != nullptr)
    {
        textureCache().removeFrameBufferTexture(m_pTexture);
        m_pTexture = nullptr;
    }
    m_programTex.reset();
    m_programClear.reset();
    m_numRects = 0;
    m_vecRectCoords.clear();
}

// The upper-left corner is in w1 and the lower-right in w0, each as two 12-bit fields with x above
// y. For w0 = 0xE4140100 the masks drop the opcode and give lrx = 0x140 = 320 and lry = 0x100 =
// 256, which is pixel 80, 64.
TexrectDrawer::iRect TexrectDrawer::_getiRect(u32 w0, u32 w1) const
{
    iRect rect;
    rect.ulx = static_cast<s32>((w1 >> 12) & 0xFFF);
    rect.uly = static_cast<s32>(w1 & 0xFFF);
    rect.lrx = static_cast<s32>((w0 >> 12) & 0xFFF);
    rect.lry = static_cast<s32>(w0 & 0xFFF);
    return rect;
}

// Scans the display list from the current position for another texture rectangle. With
// checkCoordinates it must also touch m_curRect, so that has to be decoded first. True is also the
// answer where no scan is made (other config modes, LLE, the microcodes listed below), and the
// batch then stays open until a later call ends it.
bool TexrectDrawer::_lookAhead(bool checkCoordinates) const
{
    if (config.graphics2D.enableNativeResTexrects != Config::ntOptimized)
    {
        return true;
    }
    if (RSP.LLE)
    {
        return true;
    }
    const u32 type = GBI.getMicrocodeType();
    if (type == Turbo3D || type == T3DUX || type == F5Rogue || type == F5Indi_Naboo)
    {
        return true;
    }
    // Checked before PCi is used as an index into RSP.PC.
    if (RSP.PCi >= 18)
    {
        return false;
    }
    u32 pc = RSP.PC[RSP.PCi];
    // The step limit ends the scan even if the list is a long run of skippable commands; running
    // out counts as no rectangle found.
    for (u32 steps = 0; steps < guest::kMaxLookAhead; ++steps, pc += 8)
    {
        if (!guest::rdramFits(pc, 8))
        {
            return false;
        }
        const u32 w0 = guest::rdramWord(pc);
        const u32 opcode = w0 >> 24;
        switch (opcode)
        {
            // Syncs, tile setup and texture loads are what normally stands between the tiles of
            // one picture, so they are stepped over. Any other opcode falls to the default case
            // and ends the run.
            case 0xE6:
            case 0xE7:
            case 0xE8:
            case 0xF0:
            case 0xF2:
            case 0xF3:
            case 0xF4:
            case 0xF5:
            case 0xFD:
                continue;
            case 0xE4:
            case 0xE5:
            {
                if (!checkCoordinates)
                {
                    return true;
                }
                const iRect next = _getiRect(w0, guest::rdramWord(pc + 4));
                // With equal left edges only stacking counts, below or above. If the current
                // rectangle is 0,0 to 128,128, a next one at 0,128 passes here because lry 128
                // meets uly 128; one at 128,0 fails here and passes the side-by-side test further
                // down.
                if (meets(m_curRect.ulx, next.ulx))
                {
                    return meets(m_curRect.lry, next.uly) || meets(m_curRect.uly, next.lry);
                }
                if (!meets(m_curRect.uly, next.uly))
                {
                    return false;
                }
                return meets(m_curRect.lrx, next.ulx) || meets(m_curRect.ulx, next.lrx);
            }
            default:
                return false;
        }
    }
    return false;
}

// Uses the target buffer's own width, unscaled, which is what keeps the batch at native
// resolution. It reads m_pBuffer, so that must be set beforehand.
void TexrectDrawer::_setViewport() const
{
    const u32 width = m_pBuffer != nullptr ? m_pBuffer->m_width : VI.width;
    gfxContext.setViewport(0, 0, static_cast<s32>(width),
                           static_cast<s32>(VI_GetMaxBufferHeight(static_cast<u16>(width))));
}

void TexrectDrawer::_setDrawBuffer()
{
    if (m_pBuffer != nullptr)
    {
        gfxContext.bindFramebuffer(bufferTarget::DRAW_FRAMEBUFFER, m_pBuffer->m_FBO);
    }
    else
    {
        frameBufferList().setCurrentDrawBuffer();
    }
}

// Tells whether the open batch still matches the current other mode, combiner and frame buffer. It
// looks at no coordinates and changes nothing.
bool TexrectDrawer::canContinue() const
{
    return m_numRects != 0 && m_otherMode == gDP.otherMode._u64 && m_mux == gDP.combine.mux &&
           m_pBuffer == frameBufferList().getCurrent();
}

// Records the state the batch will be shown with, since the game may have changed it by the time
// draw() runs, then redirects rendering to m_FBO. That binding stays in place between calls, so
// the following rectangles go to the same texture.
void TexrectDrawer::_openBatch(bool background)
{
    GraphicsDrawer &d = drawer();
    const RectVertex *rect = d.getRect();
    m_numRects = 1;
    m_pBuffer = frameBufferList().getCurrent();
    m_otherMode = gDP.otherMode._u64;
    m_mux = gDP.combine.mux;
    if (gDP.otherMode.depthSource == G_ZS_PRIM)
    {
        m_Z = gDP.primDepth.z;
    }
    else
    {
        m_Z = background ? gSP.viewport.nearz : 0.0f;
    }
    m_scissor = gDP.scissor;
    m_ulx = rect[0].x;
    m_uly = rect[0].y;
    m_lrx = m_max_lrx = rect[3].x;
    m_lry = m_max_lry = rect[3].y;
    // A background has no decoded rectangle command behind it, so m_curRect does not describe it
    // and the integer edges are left alone.
    if (!background)
    {
        m_ulx_i = m_curRect.ulx;
        m_uly_i = m_curRect.uly;
        m_lry_i = m_curRect.lry;
    }

    CombinerInfo &cmb = CombinerInfo::get();
    cmb.update();
    cmb.updateParameters();
    // Rectangles are stored in the texture without depth or blending; both are applied once, to
    // the whole picture, in draw().
    gfxContext.enableDepthWrite(false);
    gfxContext.enable(enable::DEPTH_TEST, false);
    gfxContext.enable(enable::BLEND, false);
    _setViewport();
    gfxContext.setScissor(static_cast<s32>(gDP.scissor.ulx), static_cast<s32>(gDP.scissor.uly),
                          static_cast<s32>(gDP.scissor.lrx - gDP.scissor.ulx),
                          static_cast<s32>(gDP.scissor.lry - gDP.scissor.uly));
    gfxContext.bindFramebuffer(bufferTarget::DRAW_FRAMEBUFFER, m_FBO);
}

// Adds the drawer's current rectangle to the batch, first showing the old batch if this one does
// not continue it. False means the rectangle was not drawn at all and the caller still has to draw
// it.
bool TexrectDrawer::addRect()
{
    GraphicsDrawer &d = drawer();
    RectVertex *rect = d.getRect();
    m_curRect = _getiRect(RDP.w0, RDP.w1);
    bool continueBatch = false;
    bool upwards = false;
    if (m_numRects != 0)
    {
        if (m_otherMode == gDP.otherMode._u64 && m_mux == gDP.combine.mux)
        {
            // A rectangle in the batch's left column continues it by starting at the last bottom
            // edge or by ending at the top edge. Since m_lry_i follows the latest tile, a picture
            // sent row by row passes here at the start of each new row.
            if (meets(m_ulx_i, m_curRect.ulx))
            {
                upwards = meets(m_uly_i, m_curRect.lry);
                continueBatch = meets(m_lry_i, m_curRect.uly) || upwards;
            }
            else
            {
                // Otherwise its upper-left corner must meet a recorded right-hand corner. A tile
                // from 0,0 to 128,128 leaves 128,0 and 128,128, so a tile starting at 128,0 joins
                // on its right. The search runs from the newest corner back.
                for (auto it = m_vecRectCoords.rbegin(); it != m_vecRectCoords.rend(); ++it)
                {
                    if (meets(it->x, m_curRect.ulx) && meets(it->y, m_curRect.uly))
                    {
                        continueBatch = true;
                        break;
                    }
                }
            }
        }
        if (!continueBatch)
        {
            // draw() leaves m_numRects at 0, so the code below treats this rectangle as the first
            // of a new batch. It also alters blending, viewport and the active program, so the
            // states for this rectangle are set up again.
            draw();
            d._updateStates(DrawingState::TexRect);
            gfxContext.enable(enable::CULL_FACE, false);
        }
    }

    if (m_numRects == 0)
    {
        // A batch is opened only if a touching rectangle follows; a lone one is handed back to the
        // caller.
        if (!_lookAhead(true))
        {
            return false;
        }
        _openBatch(false);
    }
    else
    {
        ++m_numRects;
        // Growing upwards moves the upper-left corner and keeps the lower-right one. In the other
        // direction the maxima are kept apart from m_lrx and m_lry, which follow the latest tile.
        if (upwards)
        {
            m_ulx = rect[0].x;
            m_uly = rect[0].y;
            m_ulx_i = m_curRect.ulx;
            m_uly_i = m_curRect.uly;
        }
        else
        {
            m_lrx = rect[3].x;
            m_lry = rect[3].y;
            m_max_lrx = std::max(m_max_lrx, rect[3].x);
            m_max_lry = std::max(m_max_lry, rect[3].y);
            m_lry_i = m_curRect.lry;
        }
    }

    // Two corners are stored for each rectangle, so the list stops at 512 rectangles. Later ones
    // are still drawn, but nothing can join on their right through this list.
    if (m_vecRectCoords.size() < 1024)
    {
        m_vecRectCoords.push_back({m_curRect.lrx, m_curRect.uly});
        m_vecRectCoords.push_back({m_curRect.lrx, m_curRect.lry});
    }

    Context::DrawRectParameters rectParams;
    rectParams.mode = drawmode::TRIANGLE_STRIP;
    rectParams.verticesCount = 4;
    rectParams.vertices = rect;
    rectParams.combiner = CombinerInfo::get().getCurrent();
    rectParams.texrect = true;
    gfxContext.drawRects(rectParams);

    // Shows the batch at once when no further rectangle is coming. The first rectangle skips this
    // test because _lookAhead(true) has already found its successor.
    if (m_numRects > 1 && !_lookAhead(false))
    {
        draw();
    }
    return true;
}

// Joins whatever batch is open without comparing state or position; canContinue() is the test for
// the state. The upper-left corner stays that of the first rectangle, so later pieces are expected
// to the right of it or below. Nothing here ends the batch, which waits for draw().
void TexrectDrawer::addBackgroundRect()
{
    GraphicsDrawer &d = drawer();
    RectVertex *rect = d.getRect();
    if (m_numRects == 0)
    {
        _openBatch(true);
    }
    else
    {
        ++m_numRects;
    }
    m_lrx = rect[3].x;
    m_lry = rect[3].y;
    m_max_lrx = std::max(m_max_lrx, rect[3].x);
    m_max_lry = std::max(m_max_lry, rect[3].y);

    Context::DrawRectParameters rectParams;
    rectParams.mode = drawmode::TRIANGLE_STRIP;
    rectParams.verticesCount = 4;
    rectParams.vertices = rect;
    rectParams.combiner = CombinerInfo::get().getCurrent();
    rectParams.texrect = true;
    gfxContext.drawRects(rectParams);
}

// Shows the batch as one rectangle in the buffer it was opened for, clears the used part of the
// texture and resets to an empty batch. It answers false, touching nothing, when no batch is open.
bool TexrectDrawer::draw()
{
    if (m_numRects == 0)
    {
        return false;
    }
    depthBufferList().clearPending();
    // The batch may be ending precisely because the game changed mode, so the recorded other mode
    // and scissor are swapped in for this draw and the current ones put back at the end.
    const u64 otherMode = gDP.otherMode._u64;
    const gDPScissor scissor = gDP.scissor;
    gDP.otherMode._u64 = m_otherMode;
    gDP.scissor = m_scissor;

    GraphicsDrawer &d = drawer();
    d._setBlendMode();
    // _openBatch() switched depth testing off directly on the context, so the render mode is
    // flagged as changed before the depth compare is worked out again.
    gDP.changed |= DPCHG_RENDER_MODE;
    d._updateDepthCompare();

    int enableAlphaTest = 0;
    switch (gDP.otherMode.cycleType)
    {
        case G_CYC_COPY:
            enableAlphaTest = (gDP.otherMode.alphaCompare & 1) != 0 ? 1 : 0;
            break;
        case G_CYC_FILL:
            enableAlphaTest = 0;
            break;
        default:
            // The branches overlap for alphaCompare 3. With alphaCvgSel 0, forceBlender 1 and
            // blend alpha 0 this condition fails but the next one still turns the test on, while
            // alphaCompare 1 falls through to cvgXAlpha.
            if ((gDP.otherMode.alphaCompare & 1) != 0 && gDP.otherMode.alphaCvgSel == 0 &&
                !(gDP.otherMode.forceBlender != 0 && gDP.blendColor.a <= 0.0f))
            {
                enableAlphaTest = 1;
            }
            else if (gDP.otherMode.alphaCompare == 3 && gDP.otherMode.alphaCvgSel == 0)
            {
                enableAlphaTest = 1;
            }
            else
            {
                enableAlphaTest = gDP.otherMode.cvgXAlpha;
            }
            break;
    }

    // The last tile need not be the one furthest out: a final row may be shorter than those above
    // it. The maxima cover the whole picture.
    m_lrx = m_max_lrx;
    m_lry = m_max_lry;
    f32 scaleX, scaleY;
    calcCoordsScales(m_pBuffer, scaleX, scaleY);
    scaleX *= 2.0f;
    scaleY *= 2.0f;
    const f32 W = 640.0f, H = 580.0f;
    // Turns screen positions into texture coordinates for the part that was filled. If the doubled
    // scaleX is 2 / 320, the right edge x = 1 gives 2 / (0.00625 * 640) = 0.5, half the texture. A
    // zero scale gives 0 instead of dividing by it.
    const f32 s0 = scaleX != 0.0f ? (m_ulx + 1.0f) / (scaleX * W) + 0.5f / W : 0.0f;
    const f32 s1 = scaleX != 0.0f ? (m_lrx + 1.0f) / (scaleX * W) : 0.0f;
    const f32 t0 = scaleY != 0.0f ? (m_lry + 1.0f) / (scaleY * H) : 0.0f;
    const f32 t1 = scaleY != 0.0f ? (m_uly + 1.0f) / (scaleY * H) : 0.0f;

    d._updateScreenCoordsViewport(m_pBuffer);
    textureCache().activateTexture(0, m_pTexture);
    Context::TexParameters texParams;
    texParams.handle = m_pTexture->name;
    texParams.target = textureTarget::TEXTURE_2D;
    texParams.textureUnitIndex = textureIndices::Tex[0];
    texParams.minFilter = textureParameters::FILTER_NEAREST;
    texParams.magFilter = textureParameters::FILTER_NEAREST;
    gfxContext.setTextureParameters(texParams);
    if (m_programTex)
    {
        m_programTex->activate();
        m_programTex->setEnableAlphaTest(enableAlphaTest);
    }

    // A local array, because addRect() still draws the vertices from getRect() after it has called
    // this method.
    RectVertex rect[4];
    rect[0] = RectVertex{m_ulx, m_lry, m_Z, 1.0f, s0, t0, s0, t0};
    rect[1] = RectVertex{m_lrx, m_lry, m_Z, 1.0f, s1, t0, s1, t0};
    rect[2] = RectVertex{m_ulx, m_uly, m_Z, 1.0f, s0, t1, s0, t1};
    rect[3] = RectVertex{m_lrx, m_uly, m_Z, 1.0f, s1, t1, s1, t1};

    d.updateScissor(m_pBuffer);
    // The target must be bound before the draw, as m_FBO renders into the very texture being
    // sampled.
    _setDrawBuffer();
    Context::DrawRectParameters rectParams;
    rectParams.mode = drawmode::TRIANGLE_STRIP;
    rectParams.verticesCount = 4;
    rectParams.vertices = rect;
    rectParams.combiner = m_programTex.get();
    rectParams.texrect = true;
    gfxContext.drawRects(rectParams);

    gfxContext.bindFramebuffer(bufferTarget::DRAW_FRAMEBUFFER, m_FBO);
    if (m_programClear)
    {
        m_programClear->activate();
    }
    // The cleared area is a step wider than the picture on each side, held within clip space: a
    // left edge of -1 stays -1, a right edge of 0 becomes 0.003125. Leftovers would otherwise show
    // up in the next batch.
    const f32 cx0 = std::max(m_ulx - m_stepX, -1.0f), cy0 = std::max(m_uly - m_stepY, -1.0f);
    const f32 cx1 = std::min(m_lrx + m_stepX, 1.0f), cy1 = std::min(m_lry + m_stepY, 1.0f);
    rect[0] = RectVertex{cx0, cy0, m_Z, 1.0f, 0, 0, 0, 0};
    rect[1] = RectVertex{cx1, cy0, m_Z, 1.0f, 0, 0, 0, 0};
    rect[2] = RectVertex{cx0, cy1, m_Z, 1.0f, 0, 0, 0, 0};
    rect[3] = RectVertex{cx1, cy1, m_Z, 1.0f, 0, 0, 0, 0};
    // Back to the native viewport the batch was drawn with, so the same coordinates reach the same
    // texels. The scissor is off so that it cannot cut into the cleared area.
    _setViewport();
    gfxContext.enable(enable::BLEND, false);
    gfxContext.enable(enable::SCISSOR_TEST, false);
    rectParams.combiner = m_programClear.get();
    gfxContext.drawRects(rectParams);
    gfxContext.enable(enable::SCISSOR_TEST, true);

    // The game may have moved to another buffer since the batch was opened, so the current one is
    // bound, not the one just drawn to.
    m_pBuffer = frameBufferList().getCurrent();
    _setDrawBuffer();
    m_numRects = 0;
    m_vecRectCoords.clear();
    // These states were changed behind the usual update path; flagging them makes the next update
    // apply the game's own values again.
    gDP.changed |= DPCHG_RENDER_MODE | DPCHG_SCISSOR | DPCHG_COMBINE;
    gSP.changed |= CHANGED_VIEWPORT | CHANGED_TEXTURE | CHANGED_GEOMETRYMODE;
    gDP.otherMode._u64 = otherMode;
    gDP.scissor = scissor;
    return true;
}
