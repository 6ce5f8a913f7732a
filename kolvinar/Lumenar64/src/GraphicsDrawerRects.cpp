// Fill and texture rectangles, and the textured copies between textures and frame buffers.
#include <algorithm>
#include <cmath>

#include "Combiner.h"
#include "Config.h"
#include "Debugger.h"
#include "DepthBuffer.h"
#include "DisplayWindow.h"
#include "FrameBuffer.h"
#include "GraphicsDrawer.h"
#include "RSP.h"
#include "Textures.h"
#include "VI.h"
#include "gDP.h"
#include "gSP.h"

using namespace graphics;

namespace
{

// With frame buffer emulation off, the rectangle methods carry on without a current buffer; with
// it on, a missing current buffer makes them return early.
bool fbEmulation()
{
    return config.frameBufferEmulation.enable != 0;
}

CombinerProgram *currentCombiner()
{
    return CombinerInfo::get().getCurrent();
}

// Holds gSP.clipRatio at 1 for the length of a scope and puts the former value back in the
// destructor, so the early returns of the rectangle methods restore it too. It has to be a named
// local: a temporary would restore the ratio at the end of its own statement.
struct ClipRatioOne
{
    u32 saved;
    ClipRatioOne() : saved(gSP.clipRatio)
    {
        gSP.clipRatio = 1;
    }
    ~ClipRatioOne()
    {
        gSP.clipRatio = saved;
    }
};

// One 16-bit RGBA5551 pixel as the colour a fill rectangle draws.
void fillPixelColour(u32 pixel, gDPInfo::Color &out)
{
    // The factor is 1/31, so a full five-bit channel becomes 1.0. The pixel 0xF801 gives red 1,
    // green 0, blue 0 and alpha 1, the alpha being the single low bit.
    out.r = ((pixel >> 11) & 0x1F) * 0.032258064f;
    out.g = ((pixel >> 6) & 0x1F) * 0.032258064f;
    out.b = ((pixel >> 1) & 0x1F) * 0.032258064f;
    out.a = static_cast<f32>(pixel & 1);
}

// Tells whether a rectangle's x is to be squeezed by the window's adjust scale. The colour image
// must be about as wide as the screen, and the rectangle clearly narrower: with VI.width 320 an
// image 320 wide qualifies and the rectangle must be under 288. One that spans nearly the whole
// line keeps its full width and goes on covering the window.
bool adjustRect(f32 ulx, f32 lrx)
{
    DisplayWindow &wnd = DisplayWindow::get();
    return wnd.isAdjustScreen() && (VI.width * 98) / 100 < gDP.colorImage.width &&
           (lrx - ulx) < VI.width * 9 / 10;
}

} // namespace

// Draws a solid rectangle in up to two stages: the whole area in one colour, as a clear where that
// gives the same pixels, then the columns whose part of the fill word differs, drawn over it.
// Coordinates are whole pixels, with lrx and lry exclusive.
void GraphicsDrawer::drawRect(s32 ulx, s32 uly, s32 lrx, s32 lry)
{
    depthBufferList().clearPending();
    ClipRatioOne clip;
    // Texture rectangles still queued came earlier in the display list, so they go out before this
    // one, and before the state below changes under them.
    m_texrectDrawer.draw();
    FrameBuffer *pCurrent = frameBufferList().getCurrent();
    if (fbEmulation() && pCurrent == nullptr)
    {
        return;
    }
    // The rectangle sets its own viewport and culling, so these two flags alone must not set off a
    // state update. They are raised again at the end, which makes the next triangle draw bring
    // back what is overwritten here.
    gSP.changed &= ~(CHANGED_VIEWPORT | CHANGED_GEOMETRYMODE);
    if (gSP.changed != 0 || gDP.changed != 0)
    {
        _updateStates(DrawingState::Rect);
    }
    m_drawingState = DrawingState::Rect;
    _updateScreenCoordsViewport();
    gfxContext.enable(enable::CULL_FACE, false);

    f32 scaleX, scaleY;
    calcCoordsScales(pCurrent, scaleX, scaleY);
    const f32 Z = gDP.otherMode.depthSource == G_ZS_PRIM ? gDP.primDepth.z : 0.0f;
    // Pixels become clip coordinates from -1 to 1. With a scaleX of 1/320, x 160 lands on 0 and x
    // 320 on 1.
    const f32 X0 = ulx * 2.0f * scaleX - 1.0f, X1 = lrx * 2.0f * scaleX - 1.0f;
    const f32 Y0 = uly * 2.0f * scaleY - 1.0f, Y1 = lry * 2.0f * scaleY - 1.0f;
    // Triangle strip order: upper left, upper right, lower left, lower right. Entries 0 and 3 are
    // therefore opposite corners, which the call to fillColorRect relies on.
    const f32 xs[4] = {X0, X1, X0, X1};
    const f32 ys[4] = {Y0, Y0, Y1, Y1};
    const bool adjust = adjustRect(static_cast<f32>(ulx), static_cast<f32>(lrx));
    for (u32 i = 0; i < 4; ++i)
    {
        m_rect[i] = RectVertex{xs[i], ys[i], Z, 1.0f, 0, 0, 0, 0};
        if (adjust)
        {
            // Clip x is 0 at the middle, so the multiplication narrows the rectangle towards the
            // centre of the screen rather than towards its left edge.
            m_rect[i].x *= DisplayWindow::get().getAdjustScale();
        }
    }

    // The fill word holds two 16-bit pixels, the even column's in its high half, or four 8-bit
    // ones, column x's in byte x & 3 from the top. When they differ the whole rectangle gets the
    // first column's pixel and the other columns are drawn over it in theirs.
    const u32 fill = gDP.fillColor.color;
    const bool fillMode = gDP.otherMode.cycleType == G_CYC_FILL;
    const u32 period = !fillMode                             ? 1
                       : gDP.colorImage.size == G_IM_SIZ_16b ? 2
                       : gDP.colorImage.size == G_IM_SIZ_8b  ? 4
                                                             : 1;
    // With 16-bit pixels and the fill word 0xF80107C1, phase 0 gives 0xF801 and phase 1 gives
    // 0x07C1. With 8-bit pixels phases 0 to 3 shift by 24, 16, 8 and 0. A period of 1 never gets
    // here, since the loops over the phases start at 1.
    const auto columnPixel = [&](u32 phase) {
        return period == 2 ? (fill >> (16 - 16 * phase)) & 0xFFFF
                           : (fill >> (24 - 8 * phase)) & 0xFF;
    };
    // Writes the shared gDP.rectColor, so updateParameters has to follow before the next draw. An
    // 8-bit pixel goes into all four channels alike: 0x80 becomes about 0.502 in each.
    const auto setColumnColour = [&](u32 phase)
    {
        if (period == 2)
        {
            fillPixelColour(columnPixel(phase), gDP.rectColor);
        }
        else
        {
            const f32 v = static_cast<f32>(columnPixel(phase)) / 255.0f;
            gDP.rectColor.r = gDP.rectColor.g = gDP.rectColor.b = gDP.rectColor.a = v;
        }
    };
    bool twoColours = false;
    // An empty rectangle skips the comparison and stays on the path of a single colour, where
    // there are no columns to overdraw.
    for (u32 phase = 1; phase < period && lrx > ulx; ++phase)
    {
        twoColours = twoColours || columnPixel(phase) != columnPixel(0);
    }
    if (twoColours)
    {
        setColumnColour(0);
    }
    CombinerInfo::get().updateParameters();

    Context::DrawRectParameters rectParams;
    rectParams.mode = drawmode::TRIANGLE_STRIP;
    rectParams.verticesCount = 4;
    rectParams.vertices = m_rect;
    rectParams.texrect = false;
    rectParams.combiner = currentCombiner();
    // A fill of one colour writes nothing but that colour (the fill program passes it through:
    // no fog, no depth, no coverage), so it is a clear of the pixels the rectangle covers, which
    // costs a software rasteriser far less than the draw.
    const bool fogged = !RSP.LLE && (gSP.geometryMode & kGeometryModeFog) != 0;
    // A multisampled colour buffer keeps to the ordinary draw, as do the other cases that asClear
    // rules out below.
    const bool multisampled =
        pCurrent != nullptr && pCurrent->m_pTexture != nullptr &&
        pCurrent->m_pTexture->frameBufferTexture == CachedTexture::fbTextureType::fbMultiSample;
    // A clear takes no depth and runs no program. Hence the limits: Z must lie in the clip range,
    // as a draw beyond it could be clipped away where a clear would still write; N64 depth compare
    // must be off; and the colour image must not be the depth image.
    const bool asClear = fillMode && !twoColours && !fogged && !multisampled && Z >= -1.0f &&
                         Z <= 1.0f &&
                         config.frameBufferEmulation.N64DepthCompare == Config::dcDisable &&
                         gDP.colorImage.address != gDP.depthImageAddress;
    const f32 colour[4] = {gDP.rectColor.r, gDP.rectColor.g, gDP.rectColor.b, gDP.rectColor.a};
    // fillColorRect may decline by returning false, and the rectangle is then drawn as usual. When
    // asClear is false the call is not made at all.
    if (!asClear ||
        !gfxContext.fillColorRect(m_rect[0].x, m_rect[0].y, m_rect[3].x, m_rect[3].y, colour))
    {
        gfxContext.drawRects(rectParams);
    }
    g_debugger.addRects(rectParams);

    if (twoColours)
    {
        // The columns are built from pixel positions again, not from m_rect, so they need the same
        // squeeze as the base rectangle to line up with it.
        const f32 adjustScale = adjust ? DisplayWindow::get().getAdjustScale() : 1.0f;
        for (u32 phase = 1; phase < period; ++phase)
        {
            // Columns that share the first column's pixel already have their colour from the base
            // rectangle.
            if (columnPixel(phase) == columnPixel(0))
            {
                continue;
            }
            m_fillColumns.clear();
            // The first x at or after ulx whose column has this phase. For period 4, ulx 5 and
            // phase 2 it is 5 + ((2 + 4 - 1) & 3) = 6, and 6 & 3 is 2. The mask needs a period
            // that is a power of two, and it also works for a negative ulx.
            const s32 first =
                ulx + static_cast<s32>((phase + period - (ulx & (period - 1))) & (period - 1));
            for (s32 x = first; x < lrx; x += static_cast<s32>(period))
            {
                const f32 L = (x * 2.0f * scaleX - 1.0f) * adjustScale;
                const f32 R = ((x + 1) * 2.0f * scaleX - 1.0f) * adjustScale;
                // Two triangles for a strip one pixel wide and as high as the rectangle. Separate
                // triangles let the columns of one colour go out in a single draw.
                for (const auto &[vx, vy] :
                     {std::pair{L, Y0}, {R, Y0}, {L, Y1}, {R, Y0}, {R, Y1}, {L, Y1}})
                {
                    m_fillColumns.push_back(RectVertex{vx, vy, Z, 1.0f, 0, 0, 0, 0});
                }
            }
            // A narrow rectangle may have no column of this phase: one pixel wide, it has just the
            // phase of ulx.
            if (m_fillColumns.empty())
            {
                continue;
            }
            setColumnColour(phase);
            CombinerInfo::get().updateParameters();
            rectParams.mode = drawmode::TRIANGLES;
            rectParams.verticesCount = static_cast<u32>(m_fillColumns.size());
            // The pointer is taken after the list is complete, because push_back can move the
            // vector's storage.
            rectParams.vertices = m_fillColumns.data();
            gfxContext.drawRects(rectParams);
            g_debugger.addRects(rectParams);
        }
    }
    gSP.changed |= CHANGED_GEOMETRYMODE | CHANGED_VIEWPORT;
}

// Works out the quad's corners, then the coordinates of up to two tiles at those corners, and
// leaves both in m_rect. From there the rectangle joins the batch of m_texrectDrawer, is split
// into one quad a word, or is drawn directly. Within the tile loop the order matters: shift, start
// and span, buffer offset, choice of wrap, half-pixel move, and the texture's size ratio last.
void GraphicsDrawer::drawTexturedRect(const TexturedRectParams &params)
{
    depthBufferList().clearPending();
    gSP.changed &= ~CHANGED_GEOMETRYMODE;
    m_drawingState = DrawingState::TexRect;
    ClipRatioOne clip;
    CombinerInfo &cmbInfo = CombinerInfo::get();
    FrameBuffer *pCurrentBuffer = frameBufferList().getCurrent();

    const bool ownWords = params.wordS != nullptr && params.words != 0;
    // While the open batch can take more, just the combiner and the textures are refreshed; the
    // rest of the state stays as the batch began with it. A rectangle with its own words never
    // joins, since it needs several quads instead of the one in m_rect.
    if (!ownWords && m_texrectDrawer.canContinue())
    {
        cmbInfo.setPolygonMode(DrawingState::TexRect);
        cmbInfo.update();
        _updateTextures();
        cmbInfo.updateParameters();
    }
    else
    {
        // The batch cannot go on, so its rectangles are drawn before the state updates below could
        // alter how they look.
        if (!m_texrectDrawer.isEmpty())
        {
            m_texrectDrawer.draw();
        }
        gSP.changed &= ~(CHANGED_GEOMETRYMODE | CHANGED_VIEWPORT);
        // A rectangle that does not come from a texrect command is drawn with the state as it
        // stands, and it bypasses the game's special handler as well.
        if (params.texrectCmd && (gSP.changed != 0 || gDP.changed != 0))
        {
            _updateStates(DrawingState::TexRect);
        }
        gfxContext.enable(enable::CULL_FACE, false);
        // A handler that returns true has taken over the rectangle, so nothing more is drawn here.
        // The two flags masked out above are raised again for the draws that follow.
        if (params.texrectCmd && texturedRectSpecial != nullptr && texturedRectSpecial(params))
        {
            gSP.changed |= CHANGED_GEOMETRYMODE | CHANGED_VIEWPORT;
            return;
        }
        if (fbEmulation() && pCurrentBuffer == nullptr)
        {
            return;
        }
    }

    CombinerProgram *pCombiner = currentCombiner();
    TextureCache &cache = textureCache();
    // A missing texture counts as plain, so a combiner that uses one tile still qualifies. For
    // tile 0 the condition below asks for a texture separately.
    auto plainTexture = [](const CachedTexture *t)
    {
        return t == nullptr ||
               (t->frameBufferTexture == CachedTexture::fbTextureType::fbNone && !t->bHDTexture);
    };
    // Background mode sends a rectangle to the batching drawer regardless of the settings.
    // Otherwise it takes a filtered rectangle with an ordinary texture, with the native-resolution
    // option on and a target that is not m_cfb; replacement and frame buffer textures are drawn
    // directly.
    const bool bUseTexrectDrawer =
        !ownWords &&
        (m_bBGMode ||
         (config.graphics2D.enableNativeResTexrects != Config::ntDisable &&
          gDP.otherMode.textureFilter != G_TF_POINT && pCombiner != nullptr &&
          pCombiner->usesTile(0) && (pCurrentBuffer == nullptr || !pCurrentBuffer->m_cfb) &&
          cache.current[0] != nullptr && plainTexture(cache.current[0]) &&
          plainTexture(cache.current[1])));

    f32 scaleX, scaleY;
    calcCoordsScales(pCurrentBuffer, scaleX, scaleY);
    const f32 Z = gDP.otherMode.depthSource == G_ZS_PRIM ? gDP.primDepth.z : 0.0f;
    const f32 W = 1.0f;
    // Outside copy mode the RDP takes a pixel's texture coordinates at its upper-left corner. The
    // GPU takes them at the centre of each screen pixel, which at a scale of n screen pixels to an
    // N64 pixel lies 1 / 2n of an N64 pixel past that screen pixel's corner.
    const bool cornerCoords = gDP.otherMode.cycleType != G_CYC_COPY;
    const FrameBuffer *pDrawBuffer = frameBufferList().getDrawBuffer();
    const f32 pixelScale = pDrawBuffer != nullptr ? std::max(1.0f, pDrawBuffer->m_scale) : 1.0f;

    // Outside copy mode the RDP draws the pixels whose upper-left corner lies within the rectangle
    // (ulx <= x < lrx, uly <= y < lry), and at a larger output each screen pixel by its own
    // corner: the quad runs from the first such corner to the first one past the rectangle. Along
    // a line the coordinates start at the rectangle's left edge; down it they start on the whole
    // line of uly, a fractional uly taking nothing off.
    f32 x0 = params.ulx, y0 = params.uly, x1 = params.lrx, y1 = params.lry;
    f32 fromLeft = 0.0f, fromTop = 0.0f;
    if (cornerCoords)
    {
        const auto firstCorner = [pixelScale](f32 v)
        { return std::ceil(v * pixelScale) / pixelScale; };
        x0 = firstCorner(params.ulx);
        y0 = firstCorner(params.uly);
        // Keeps the quad from turning inside out: a right edge left of the start gives zero width
        // instead of a mirrored rectangle.
        x1 = std::max(x0, firstCorner(params.lrx));
        y1 = std::max(y0, firstCorner(params.lry));
        fromLeft = x0 - params.ulx;
        fromTop = y0 - std::floor(params.uly);
    }
    const f32 ulx = x0 * 2.0f * scaleX - 1.0f;
    const f32 uly = y0 * 2.0f * scaleY - 1.0f;
    const f32 lrx = x1 * 2.0f * scaleX - 1.0f;
    const f32 lry = y1 * 2.0f * scaleY - 1.0f;
    m_rect[0] = RectVertex{ulx, uly, Z, W, 0, 0, 0, 0};
    m_rect[1] = RectVertex{lrx, uly, Z, W, 0, 0, 0, 0};
    m_rect[2] = RectVertex{ulx, lry, Z, W, 0, 0, 0, 0};
    m_rect[3] = RectVertex{lrx, lry, Z, W, 0, 0, 0, 0};

    struct
    {
        f32 s0, t0, s1, t1;
    } texST[2] = {{0, 0, 0, 0}, {0, 0, 0, 0}};

    for (u32 t = 0; t < 2; ++t)
    {
        CachedTexture *pTexture = cache.current[t];
        gDPTile *pTile = gSP.textureTile[t];
        // A tile that is skipped keeps zero coordinates, and for tile 0 it leaves m_wordShiftS
        // empty, which the word quads check for.
        if (pCombiner == nullptr || !pCombiner->usesTile(t) || pTexture == nullptr ||
            pTile == nullptr)
        {
            continue;
        }
        f32 shiftScaleS = 1.0f, shiftScaleT = 1.0f;
        s16 S = params.s, T = params.t;
        // Shifts 1 to 10 divide and 11 to 15 multiply, by 2 to the power of 16 - shift. Shift 1
        // turns 64 into 32 with a factor of 0.5; shift 15 doubles. The result is cut to 16 bits,
        // so 20000 doubled wraps to -25536. The factor must go with every step taken later in s or
        // t.
        auto applyShift = [](u32 shift, s16 &coord, f32 &factor)
        {
            if (shift > 10)
            {
                const u32 k = 16 - std::min<u32>(shift, 16);
                coord = static_cast<s16>(static_cast<s32>(coord) * (1 << k));
                factor = static_cast<f32>(1 << k);
            }
            else if (shift > 0)
            {
                coord = static_cast<s16>(coord >> shift);
                factor = 1.0f / static_cast<f32>(1 << shift);
            }
        };
        applyShift(pTile->shifts, S, shiftScaleS);
        applyShift(pTile->shiftt, T, shiftScaleT);

        // s steps along the lines and t down them, or (flipped) the other way round.
        const f32 alongS = params.flip ? fromTop : fromLeft,
                  alongT = params.flip ? fromLeft : fromTop;
        const f32 spanS = params.flip ? y1 - y0 : x1 - x0, spanT = params.flip ? x1 - x0 : y1 - y0;
        // The coordinate has five fraction bits. An s of 320 is 10 texels; less a fuls of 2 that
        // is 8, and a fromLeft of 0.25 at a step of 1 makes it 8.25. The end is the start plus the
        // span times the same step.
        texST[t].s0 = S / 32.0f - pTile->fuls + alongS * params.dsdx * shiftScaleS;
        texST[t].s1 = texST[t].s0 + spanS * params.dsdx * shiftScaleS;
        texST[t].t0 = T / 32.0f - pTile->fult + alongT * params.dtdy * shiftScaleT;
        texST[t].t1 = texST[t].t0 + spanT * params.dtdy * shiftScaleT;
        // Copy mode running backwards needs the ends moved one step. Sixteen pixels from texel 15
        // at a step of -1 run from 15 to -1; subtracting the step gives 16 to 0, and pixel centres
        // then read 15.5 down to 0.5, texels 15 to 0. The half-pixel move further down is skipped
        // for such an axis.
        const bool backwardsS = !cornerCoords && texST[t].s0 > texST[t].s1;
        const bool backwardsT = !cornerCoords && texST[t].t0 > texST[t].t1;
        if (backwardsS)
        {
            texST[t].s0 -= shiftScaleS * params.dsdx;
            texST[t].s1 -= shiftScaleS * params.dsdx;
        }
        if (backwardsT)
        {
            texST[t].t0 -= shiftScaleT * params.dtdy;
            texST[t].t1 -= shiftScaleT * params.dtdy;
        }

        // A texture taken from a frame buffer can begin part way into that buffer, so both ends
        // move by its offset.
        if (pTexture->frameBufferTexture != CachedTexture::fbTextureType::fbNone)
        {
            texST[t].s0 += pTexture->offsetS;
            texST[t].s1 += pTexture->offsetS;
            texST[t].t0 += pTexture->offsetT;
            texST[t].t1 += pTexture->offsetT;
        }

        // A copy-mode rectangle's words each start at the whole texel of their own s: how far
        // that lies from where s runs on along the line from the first word's s at the left edge.
        f32 sMin = std::min(texST[t].s0, texST[t].s1), sMax = std::max(texST[t].s0, texST[t].s1);
        if (ownWords && t == 0)
        {
            m_wordShiftS.resize(params.words);
            const f32 first = static_cast<f32>(S) / 32.0f - pTile->fuls;
            const f32 pixels = static_cast<f32>(params.wordPixels);
            sMin = sMax = texST[t].s0;
            for (u32 n = 0; n < params.words; ++n)
            {
                const f32 along = static_cast<f32>(n) * pixels;
                // With a step of 1, words of four pixels and a first s of 0, a word 1 whose s is
                // 320 begins at texel 10 where the line would have reached 4, so its shift is 6.
                // The stored shift is scaled by hdRatioS because it is added to coordinates
                // already scaled, while the range below stays in unscaled texels.
                const f32 shift =
                    std::floor(static_cast<f32>(params.wordS[n]) / 32.0f - pTile->fuls) - first -
                    along * params.dsdx;
                m_wordShiftS[n] = shift * pTexture->hdRatioS;
                const f32 from = texST[t].s0 + along * params.dsdx + shift;
                sMin = std::min(sMin, from);
                // The last word may be cut off by the right edge, so it adds just the pixels that
                // remain to the range.
                sMax = std::max(sMax, from + std::min(pixels, spanS - along) * params.dsdx);
            }
        }

        // Multisample textures are read by whole samples and have no wrap or filter settings to
        // change.
        if (pTexture->frameBufferTexture != CachedTexture::fbTextureType::fbMultiSample)
        {
            Context::TexParameters texParams;
            const f32 tMin = std::min(texST[t].t0, texST[t].t1),
                      tMax = std::max(texST[t].t0, texST[t].t1);
            // A range inside an unmasked, unmirrored texture is clamped, or filtering at an edge
            // would blend in texels from the opposite side. An unmasked texture is also clamped
            // when s leaves -1024 to 1023.99. The range is judged before the half-pixel move, so a
            // rectangle starting at texel 0 still counts as inside.
            if ((sMin >= 0.0f && sMax <= static_cast<f32>(pTexture->width) &&
                 pTexture->maskS == 0 && pTexture->mirrorS == 0) ||
                (pTexture->maskS == 0 && (sMin < -1024.0f || sMax > 1023.99f)))
            {
                texParams.wrapS = textureParameters::WRAP_CLAMP_TO_EDGE;
            }
            if (pTexture->mirrorT == 0 && tMin >= 0.0f &&
                tMax <= static_cast<f32>(pTexture->height))
            {
                texParams.wrapT = textureParameters::WRAP_CLAMP_TO_EDGE;
            }
            // Where neither axis calls for clamping, the texture keeps the wrap modes it already
            // has.
            if (texParams.wrapS.isValid() || texParams.wrapT.isValid())
            {
                texParams.handle = pTexture->name;
                texParams.target = textureTarget::TEXTURE_2D;
                texParams.textureUnitIndex = textureIndices::Tex[t];
                gfxContext.setTextureParameters(texParams);
            }
        }

        // Point-sampled or filtered, the coordinates start that much of a pixel's step earlier
        // (the step with its sign and the shift), so that each screen pixel samples at its own
        // upper-left corner and the first screen pixel of an N64 pixel where the RDP does. A 2048th
        // of a texel more keeps a coordinate on a texel's edge from falling into the texel before.
        // Copy mode takes them at the corner as well (a word's s at its first pixel, t at the
        // line), where they run forwards.
        constexpr f32 kPastTheEdge = 1.0f / 2048.0f;
        if (!backwardsS)
        {
            // At a scale of 2 and a step of 1 the move is 0.25 less 1/2048. The first screen
            // pixel's centre lies 0.25 past its corner, so it samples 1/2048 of a texel after the
            // starting coordinate.
            const f32 moveS = 0.5f * params.dsdx * shiftScaleS / pixelScale - kPastTheEdge;
            texST[t].s0 -= moveS;
            texST[t].s1 -= moveS;
        }
        if (!backwardsT)
        {
            const f32 moveT = 0.5f * params.dtdy * shiftScaleT / pixelScale - kPastTheEdge;
            texST[t].t0 -= moveT;
            texST[t].t1 -= moveT;
        }

        // Comes last because the steps above count in the tile's own texels, while a replacement
        // texture may have several for each of those.
        texST[t].s0 *= pTexture->hdRatioS;
        texST[t].t0 *= pTexture->hdRatioT;
        texST[t].s1 *= pTexture->hdRatioS;
        texST[t].t1 *= pTexture->hdRatioT;
    }

    // Copy mode passes texels through unblended, so tile 0 is set to nearest sampling here,
    // whatever filter it had.
    if (gDP.otherMode.cycleType == G_CYC_COPY && cache.current[0] != nullptr &&
        cache.current[0]->frameBufferTexture != CachedTexture::fbTextureType::fbMultiSample)
    {
        Context::TexParameters texParams;
        texParams.handle = cache.current[0]->name;
        texParams.target = textureTarget::TEXTURE_2D;
        texParams.textureUnitIndex = textureIndices::Tex[0];
        texParams.minFilter = textureParameters::FILTER_NEAREST;
        texParams.magFilter = textureParameters::FILTER_NEAREST;
        gfxContext.setTextureParameters(texParams);
    }

    // In a vertex s0 and t0 belong to tile 0, s1 and t1 to tile 1, whereas in texST the digit
    // marks the start or the end. Corners 0 and 3 are the same flipped or not; flipping exchanges
    // corners 1 and 2, so that t runs along the lines and s down them.
    m_rect[0].s0 = texST[0].s0;
    m_rect[0].t0 = texST[0].t0;
    m_rect[0].s1 = texST[1].s0;
    m_rect[0].t1 = texST[1].t0;
    m_rect[3].s0 = texST[0].s1;
    m_rect[3].t0 = texST[0].t1;
    m_rect[3].s1 = texST[1].s1;
    m_rect[3].t1 = texST[1].t1;
    if (params.flip)
    {
        m_rect[1].s0 = texST[0].s0;
        m_rect[1].t0 = texST[0].t1;
        m_rect[1].s1 = texST[1].s0;
        m_rect[1].t1 = texST[1].t1;
        m_rect[2].s0 = texST[0].s1;
        m_rect[2].t0 = texST[0].t0;
        m_rect[2].s1 = texST[1].s1;
        m_rect[2].t1 = texST[1].t0;
    }
    else
    {
        m_rect[1].s0 = texST[0].s1;
        m_rect[1].t0 = texST[0].t0;
        m_rect[1].s1 = texST[1].s1;
        m_rect[1].t1 = texST[1].t0;
        m_rect[2].s0 = texST[0].s0;
        m_rect[2].t0 = texST[0].t1;
        m_rect[2].s1 = texST[1].s0;
        m_rect[2].t1 = texST[1].t1;
    }

    // forceAjustScale skips the width tests but not the window's own setting: with the screen
    // adjustment off the factor is 1 and x stays as it is.
    if (params.forceAjustScale || adjustRect(params.ulx, params.lrx))
    {
        DisplayWindow &wnd = DisplayWindow::get();
        if (params.forceAjustScale || wnd.isAdjustScreen())
        {
            for (RectVertex &v : m_rect)
            {
                v.x *= wnd.isAdjustScreen() ? wnd.getAdjustScale() : 1.0f;
            }
        }
    }

    // Each word of four pixels a quad, its s moved to the word's own texel (tile 0's; copy mode
    // reads no other).
    if (ownWords)
    {
        m_copyWords.clear();
        const f32 span = x1 - x0;
        // Interpolates a vertex x pixels along the top or bottom edge between its left and right
        // corners. The division is never reached with a span of 0, since the loop below then ends
        // before its first word.
        const auto at = [span](f32 x, const RectVertex &l, const RectVertex &r, f32 shift)
        {
            const f32 f = x / span;
            return RectVertex{l.x + (r.x - l.x) * f,
                              l.y,
                              l.z,
                              l.w,
                              l.s0 + (r.s0 - l.s0) * f + shift,
                              l.t0 + (r.t0 - l.t0) * f,
                              l.s1 + (r.s1 - l.s1) * f,
                              l.t1 + (r.t1 - l.t1) * f};
        };
        const bool shifted = m_wordShiftS.size() == params.words;
        const f32 pixels = static_cast<f32>(params.wordPixels);
        // Words past the right edge are dropped and the last is cut to fit: a span of 10 with
        // four-pixel words gives 0-4, 4-8 and 8-10.
        for (u32 n = 0; n < params.words && static_cast<f32>(n) * pixels < span; ++n)
        {
            const f32 a = static_cast<f32>(n) * pixels, b = std::min(a + pixels, span);
            const f32 shift = shifted ? m_wordShiftS[n] : 0.0f;
            RectVertex tl = at(a, m_rect[0], m_rect[1], shift),
                       tr = at(b, m_rect[0], m_rect[1], shift),
                       bl = at(a, m_rect[2], m_rect[3], shift),
                       br = at(b, m_rect[2], m_rect[3], shift);
            if (params.entryBytes)
            {
                tl.s1 = bl.s1 = 0.0f;
                // The right edge gets the word's drawn width rather than a fixed 8, so a word cut
                // short still counts one per pixel.
                tr.s1 = br.s1 = b - a;
            }
            m_copyWords.insert(m_copyWords.end(), {tl, tr, bl, tr, br, bl});
        }
        // Emptied so that the size test above cannot take these shifts for those of a later
        // rectangle with as many words whose tile 0 was skipped.
        m_wordShiftS.clear();
    }

    // Neither call is handed any vertices, so m_rect has to be complete by now. When addRect
    // refuses, the rectangle falls through and is drawn at once.
    if (bUseTexrectDrawer)
    {
        if (m_bBGMode)
        {
            m_texrectDrawer.addBackgroundRect();
            return;
        }
        if (m_texrectDrawer.addRect())
        {
            return;
        }
    }

    _updateScreenCoordsViewport(params.pBuffer);
    Context::DrawRectParameters rectParams;
    // Word quads are stored as six vertices each and need separate triangles; the single quad in
    // m_rect is a strip of four.
    rectParams.mode = ownWords ? drawmode::TRIANGLES : drawmode::TRIANGLE_STRIP;
    rectParams.texrect = true;
    rectParams.verticesCount = ownWords ? static_cast<u32>(m_copyWords.size()) : 4;
    rectParams.vertices = ownWords ? m_copyWords.data() : m_rect;
    rectParams.combiner = currentCombiner();
    gfxContext.drawRects(rectParams);
    g_debugger.addRects(rectParams);
    gSP.changed |= CHANGED_GEOMETRYMODE | CHANGED_VIEWPORT;
}

// Closes hairline gaps between rectangles that tile a picture, by comparing each with the one
// before it. It changes the caller's params, so it has to run before they are drawn.
void GraphicsDrawer::correctTexturedRectParams(TexturedRectParams &params)
{
    if (config.graphics2D.correctTexrectCoords == Config::tcSmart)
    {
        // Two rectangles with exactly the same left and right edges are taken as stacked. If the
        // last one ended at y 20 and this one starts at 20.5, this one is moved to 20; the second
        // test covers a picture built from the bottom up. The branch after it does the same for
        // neighbours side by side.
        if (params.ulx == m_texrectParams.ulx && params.lrx == m_texrectParams.lrx)
        {
            if (std::fabs(params.uly - m_texrectParams.lry) < 0.51f)
            {
                params.uly = m_texrectParams.lry;
            }
            else if (std::fabs(params.lry - m_texrectParams.uly) < 0.51f)
            {
                params.lry = m_texrectParams.uly;
            }
        }
        else if (params.uly == m_texrectParams.uly && params.lry == m_texrectParams.lry)
        {
            if (std::fabs(params.ulx - m_texrectParams.lrx) < 0.51f)
            {
                params.ulx = m_texrectParams.lrx;
            }
            else if (std::fabs(params.lrx - m_texrectParams.ulx) < 0.51f)
            {
                params.lrx = m_texrectParams.ulx;
            }
        }
    }
    else if (config.graphics2D.correctTexrectCoords == Config::tcForce)
    {
        params.lrx += 0.25f;
        params.lry += 0.25f;
    }
    // The corrected values are kept, so that in a row of pieces each snaps to an edge that was
    // itself already snapped. This happens in every mode, even when nothing was changed.
    m_texrectParams = params;
}

// Draws one textured quad between textures and the bound draw buffer. It sets viewport, blending,
// depth, scissor and textures itself instead of going through _updateStates, then marks what it
// overwrote as changed.
void GraphicsDrawer::copyTexturedRect(const CopyRectParams &params)
{
    depthBufferList().clearPending();
    m_drawingState = DrawingState::TexRect;
    // The sizes are divisors below, so a zero in one of them ends the copy before any graphics
    // state is touched.
    if (params.dstWidth == 0 || params.dstHeight == 0 || params.srcWidth == 0 ||
        params.srcHeight == 0)
    {
        return;
    }
    // For a width of 320 an x of 80 becomes -0.5, or 0.5 when inverted. Inversion mirrors about
    // the middle of the whole destination, not of the rectangle.
    const f32 X0 = params.invertX ? 1.0f - params.dstX0 * 2.0f / params.dstWidth
                                  : params.dstX0 * 2.0f / params.dstWidth - 1.0f;
    const f32 X1 = params.invertX ? 1.0f - params.dstX1 * 2.0f / params.dstWidth
                                  : params.dstX1 * 2.0f / params.dstWidth - 1.0f;
    const f32 Y0 = params.invertY ? 1.0f - params.dstY0 * 2.0f / params.dstHeight
                                  : params.dstY0 * 2.0f / params.dstHeight - 1.0f;
    const f32 Y1 = params.invertY ? 1.0f - params.dstY1 * 2.0f / params.dstHeight
                                  : params.dstY1 * 2.0f / params.dstHeight - 1.0f;
    // Coordinates here are fractions of the source size, so a srcX1 equal to srcWidth gives 1.0.
    const f32 S0 = static_cast<f32>(params.srcX0) / params.srcWidth;
    const f32 S1 = static_cast<f32>(params.srcX1) / params.srcWidth;
    const f32 T0 = static_cast<f32>(params.srcY0) / params.srcHeight;
    const f32 T1 = static_cast<f32>(params.srcY1) / params.srcHeight;
    m_rect[0] = RectVertex{X0, Y0, 0.0f, 1.0f, S0, T0, 0, 0};
    m_rect[1] = RectVertex{X1, Y0, 0.0f, 1.0f, S1, T0, 0, 0};
    m_rect[2] = RectVertex{X0, Y1, 0.0f, 1.0f, S0, T1, 0, 0};
    m_rect[3] = RectVertex{X1, Y1, 0.0f, 1.0f, S1, T1, 0, 0};

    for (u32 t = 0; t < 2; ++t)
    {
        CachedTexture *tex = params.tex[t];
        if (tex == nullptr)
        {
            continue;
        }
        Context::TexParameters texParams;
        texParams.handle = tex->name;
        texParams.textureUnitIndex = textureIndices::Tex[t];
        // A multisample texture has its own target and texture unit, and takes no filter or wrap
        // mode.
        if (tex->frameBufferTexture == CachedTexture::fbTextureType::fbMultiSample)
        {
            texParams.target = textureTarget::TEXTURE_2D_MULTISAMPLE;
            texParams.textureUnitIndex = textureIndices::MSTex[t];
        }
        else
        {
            texParams.target = textureTarget::TEXTURE_2D;
            texParams.minFilter = params.filter;
            texParams.magFilter = params.filter;
            texParams.wrapS = textureParameters::WRAP_CLAMP_TO_EDGE;
            texParams.wrapT = textureParameters::WRAP_CLAMP_TO_EDGE;
        }
        gfxContext.setTextureParameters(texParams);
    }

    // The viewport must span the whole destination from its origin, since the clip coordinates
    // above were worked out against dstWidth and dstHeight.
    gfxContext.setViewport(0, 0, static_cast<s32>(params.dstWidth),
                           static_cast<s32>(params.dstHeight));
    gfxContext.enable(enable::CULL_FACE, false);
    gfxContext.enable(enable::BLEND, params.blendByAlpha);
    if (params.blendByAlpha)
    {
        gfxContext.setBlending(blend::SRC_ALPHA, blend::ONE_MINUS_SRC_ALPHA);
    }
    // With depth to be copied as well, the test is enabled yet passes everything: OpenGL writes no
    // depth while the depth test is disabled. Otherwise the depth buffer is left untouched.
    if (config.frameBufferEmulation.copyDepthToMainDepthBuffer != 0 && params.tex[1] != nullptr)
    {
        gfxContext.enable(enable::DEPTH_TEST, true);
        gfxContext.setDepthCompare(compare::ALWAYS);
        gfxContext.enableDepthWrite(true);
    }
    else
    {
        gfxContext.enable(enable::DEPTH_TEST, false);
        gfxContext.enableDepthWrite(false);
    }
    if (params.combiner != nullptr)
    {
        params.combiner->activate();
    }
    // The game's scissor would crop the copy, so it is off for this one draw and on again right
    // after.
    gfxContext.enable(enable::SCISSOR_TEST, false);
    Context::DrawRectParameters rectParams;
    rectParams.mode = drawmode::TRIANGLE_STRIP;
    rectParams.texrect = true;
    rectParams.verticesCount = 4;
    rectParams.vertices = m_rect;
    rectParams.combiner = params.combiner;
    gfxContext.drawRects(rectParams);
    g_debugger.addRects(rectParams);
    gfxContext.enable(enable::SCISSOR_TEST, true);
    // Tells the next state update to restore what the copy replaced: viewport and culling, then
    // blending and depth, the textures of both tiles, and the combiner program.
    gSP.changed |= CHANGED_GEOMETRYMODE | CHANGED_VIEWPORT;
    gDP.changed |= DPCHG_RENDER_MODE | DPCHG_TILE | DPCHG_COMBINE;
}

// Tries a direct blit between the two buffers and falls back to a textured draw. Callers must also
// fill in the textures and the combiner, which just the fallback uses.
void GraphicsDrawer::blitOrCopyTexturedRect(const BlitOrCopyRectParams &params)
{
    depthBufferList().clearPending();
    Context::BlitFramebuffersParams blitParams;
    blitParams.readBuffer = params.readBuffer;
    blitParams.drawBuffer = params.drawBuffer;
    blitParams.srcX0 = params.srcX0;
    blitParams.srcX1 = params.srcX1;
    blitParams.srcY0 = params.srcY0;
    blitParams.srcY1 = params.srcY1;
    // A blit mirrors the picture when the ends of its destination range are swapped, so inversion
    // needs no separate flag.
    blitParams.dstX0 = params.invertX ? params.dstX1 : params.dstX0;
    blitParams.dstX1 = params.invertX ? params.dstX0 : params.dstX1;
    blitParams.dstY0 = params.invertY ? params.dstY1 : params.dstY0;
    blitParams.dstY1 = params.invertY ? params.dstY0 : params.dstY1;
    blitParams.mask = params.mask;
    blitParams.filter = params.filter;
    if (gfxContext.blitFramebuffers(blitParams))
    {
        return;
    }
    // The blit was refused. copyTexturedRect binds no buffers of its own, so the target has to be
    // bound before the call.
    gfxContext.bindFramebuffer(bufferTarget::READ_FRAMEBUFFER, params.readBuffer);
    gfxContext.bindFramebuffer(bufferTarget::DRAW_FRAMEBUFFER, params.drawBuffer);
    copyTexturedRect(params);
}
