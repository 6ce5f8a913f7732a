// Fill and texture rectangles, and the RDP's own triangles drawn as the few screen-space primitives
// that bound them.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>
#include <vector>

#include "Config.h"
#include "DepthBuffer.h"
#include "DisplayWindow.h"
#include "FrameBuffer.h"
#include "RDP.h"
#include "RSP.h"
#include "Textures.h"
#include "gDP.h"
#include "gSP.h"

void gDPFillRectangle(s32 ulx, s32 uly, s32 lrx, s32 lry)
{
    const bool fill = gDP.otherMode.cycleType == G_CYC_FILL;
    if (fill)
    {
        ++lrx;
        ++lry;
    }
    else if (lry == uly)
    {
        ++lry;
    }

    GraphicsDrawer &d = drawer();
    const bool clear = gDP.fillColor.color == DepthClearColor;
    const bool colorIsDepth = gDP.colorImage.address == gDP.depthImageAddress;
    bool drawn = false;
    if (clear && (colorIsDepth || fill))
    {
        if (!colorIsDepth)
        {
            depthBufferList().saveBuffer(gDP.colorImage.address);
        }
        if (config.generalEmulation.enableFragmentDepthWrite == 0 ||
            (!colorIsDepth && (config.generalEmulation.hacks & HACK_POKEMON_SNAP) != 0))
        {
            d.clearDepthBuffer(true);
            drawn = true;
        }
        else
        {
            depthBufferList().setCleared(true);
        }
    }
    if (!drawn)
    {
        if (fill)
        {
            f32 color[4];
            gDPGetFillColor(color);
            gDP.rectColor.r = color[0];
            gDP.rectColor.g = color[1];
            gDP.rectColor.b = color[2];
            gDP.rectColor.a = color[3];
        }
        else
        {
            gDP.rectColor.r = gDP.rectColor.g = gDP.rectColor.b = gDP.rectColor.a = 0.0f;
        }
        d.drawRect(ulx, uly, lrx, lry);
    }
    if (fill)
    {
        frameBufferList().fillRDRAM(ulx, uly, lrx, lry);
        // A fill writes its pixels' coverage with the fill word; a fill of the whole buffer, every
        // pixel's.
        FrameBuffer *pFilled = frameBufferList().getCurrent();
        const bool partial = (gDP.fillColor.color & 0xE0) != 0xE0;
        if (pFilled != nullptr && ulx <= 0 && uly <= 0 &&
            lrx >= static_cast<s32>(pFilled->m_width) && lry >= static_cast<s32>(pFilled->m_height))
        {
            pFilled->m_coverageKept = true;
            pFilled->m_partialCoverage = partial;
        }
        else if (pFilled != nullptr && partial)
        {
            pFilled->m_partialCoverage = true;
        }
    }
    frameBufferList().setBufferChanged(static_cast<f32>(lry));
    gSP.tri_num += 2;
}

void gDPTextureRectangle(f32 ulx, f32 uly, f32 lrx, f32 lry, s32 tile, s16 s, s16 t, f32 dsdx,
                         f32 dtdy, bool flip)
{
    const bool copy = gDP.otherMode.cycleType == G_CYC_COPY;
    const f32 wordStep = dsdx;
    if (copy)
    {
        dsdx *= 0.25f;
        lrx += 1.0f;
        lry += 1.0f;
    }
    // An RDP list's rectangle in one or two cycles draws the lines whose first quarter it covers,
    // none where it is thinner than that; a display list's is drawn a line high at least.
    if (copy || !RSP.LLE)
    {
        lry = std::max(uly + 1.0f, lry);
    }

    tile &= 7;
    gDPTile *textureTileOrg[2] = {gSP.textureTile[0], gSP.textureTile[1]};
    gSP.textureTile[0] = &gDP.tiles[tile];
    gSP.textureTile[1] = needReplaceTex1ByTex0() ? &gDP.tiles[tile] : &gDP.tiles[(tile + 1) & 7];

    if (s == 0x4000 && gDP.colorImage.width + gSP.textureTile[0]->uls <= 511)
    {
        s = 0;
    }

    gDP.rectColor.r = gDP.rectColor.g = gDP.rectColor.b = gDP.rectColor.a = 0.0f;
    if (gDP.otherMode.cycleType < G_CYC_COPY &&
        (config.generalEmulation.hacks & HACK_POKEMON_STADIUM2) != 0 && gDP.combine.aA0 == 4 &&
        gDP.combine.mA0 == 4)
    {
        gDP.rectColor.a = 1.0f;
    }

    GraphicsDrawer &d = drawer();
    // Into an 8-bit colour image a copy-mode word is eight pixels; with the TLUT on it holds four
    // palette entries, a pair of pixels taking the high and the low byte of each.
    const bool entryBytes = copy && !flip && gDP.colorImage.size == G_IM_SIZ_8b &&
                            gDP.otherMode.textureLUT != G_TT_NONE;
    const u32 wordPixels = entryBytes ? 8 : 4;
    const auto draw = [&](f32 x1, s16 s0, f32 step, const s16 *wordS, u32 words)
    {
        GraphicsDrawer::TexturedRectParams params(ulx, uly, x1, lry, step, dtdy, s0, t, flip, false,
                                                  true, frameBufferList().getCurrent());
        params.wordS = wordS;
        params.words = words;
        params.wordPixels = wordPixels;
        params.entryBytes = entryBytes && words != 0;
        if (config.graphics2D.enableNativeResTexrects == 0 &&
            config.graphics2D.correctTexrectCoords != 0)
        {
            d.correctTexturedRectParams(params);
        }
        d.drawTexturedRect(params);
    };
    // Copy mode writes a word of four pixels a cycle: the four show the texels from the word's own
    // s on (shifted, then cut to whole texels), and s steps by DsDx from one word to the next. At
    // a DsDx of 4 without a shift that is one texel a pixel all along the line. Otherwise each word
    // starts at its own texel: where the tile shifts s, and (into a 16-bit image) at any other
    // DsDx, so that a DsDx of 2 shows texels 0 1 2 3, 2 3 4 5, ...; and so does each word of eight
    // pixels of palette entries' bytes. At most 1024 words are drawn (an RDP rectangle has at most
    // 256; a microcode's may be wider).
    constexpr s32 kMaxWords = 1024;
    gDPTile *pTile = gSP.textureTile[0];
    if (copy && !flip &&
        (entryBytes || pTile->shifts != 0 ||
         (wordStep != 4.0f && gDP.colorImage.size == G_IM_SIZ_16b)))
    {
        const u32 shift = pTile->shifts;
        pTile->shifts = 0;
        const s32 step = static_cast<s32>(std::lround(wordStep * 1024.0f));
        const f32 pixels = static_cast<f32>(wordPixels);
        const s32 words = static_cast<s32>(
            std::clamp(std::ceil((lrx - ulx) / pixels), 0.0f, static_cast<f32>(kMaxWords)));
        s16 wordS[kMaxWords];
        for (s32 n = 0; n < words; ++n)
        {
            s32 c = static_cast<s16>(static_cast<u16>((s * 32 + n * step) >> 5));
            c = shift >= 11 ? static_cast<s16>(static_cast<u16>(c << (16 - std::min(shift, 16u))))
                            : c >> shift;
            wordS[n] = static_cast<s16>(c);
        }
        if (words > 0)
        {
            draw(std::min(lrx, ulx + static_cast<f32>(words) * pixels), wordS[0], 4.0f / pixels,
                 wordS, static_cast<u32>(words));
        }
        pTile->shifts = shift;
    }
    else
    {
        draw(lrx, s, dsdx, nullptr, 0);
    }

    gSP.textureTile[0] = textureTileOrg[0];
    gSP.textureTile[1] = textureTileOrg[1];
    frameBufferList().setBufferChanged(lry);
    gSP.tri_num += 2;
}

// ---- The RDP's own triangles ----

LLETriangle *LLETriangle::get()
{
    static LLETriangle triangle;
    return &triangle;
}

LLETriangle::LLETriangle()
    : m_textureTileOrg{gSP.textureTile[0], gSP.textureTile[1]}, m_textureScaleOrg{1.0f, 1.0f},
      m_flushed(true), m_primInRecords(true), m_tile(0)
{
}

void LLETriangle::start(u32 tile)
{
    if (!m_flushed)
    {
        return;
    }
    m_textureTileOrg[0] = gSP.textureTile[0];
    m_textureTileOrg[1] = gSP.textureTile[1];
    m_textureScaleOrg[0] = gSP.texture.scales;
    m_textureScaleOrg[1] = gSP.texture.scalet;
    tile &= 7;
    gSP.texture.tile = tile;
    gSP.textureTile[0] = &gDP.tiles[tile];
    gSP.textureTile[1] = needReplaceTex1ByTex0() ? &gDP.tiles[tile] : &gDP.tiles[(tile + 1) & 7];
    gSP.texture.scales = 1.0f;
    gSP.texture.scalet = 1.0f;
    m_flushed = false;
    m_primInRecords = true;
}

void LLETriangle::_restore()
{
    gSP.textureTile[0] = m_textureTileOrg[0];
    gSP.textureTile[1] = m_textureTileOrg[1];
    gSP.texture.scales = m_textureScaleOrg[0];
    gSP.texture.scalet = m_textureScaleOrg[1];
}

void LLETriangle::flush(u32 cmd)
{
    // Triangles go on into the same draw across more triangles, the syncs that change nothing
    // (no-op, load, pipe and tile sync) and a new fill colour (the vertices carry theirs).
    cmd &= 0x3F;
    if ((cmd >= 0x08 && cmd <= 0x0F) || cmd == 0x00 || cmd == 0x26 || cmd == 0x27 || cmd == 0x28 ||
        cmd == 0x37)
    {
        return;
    }
    // And across a new primitive colour, where every triangle of the draw carries its own in its
    // records and the command keeps the LOD fraction and minimum level (uniforms of the draw).
    if (cmd == 0x3A && m_primInRecords && gDP.otherMode.cycleType < G_CYC_COPY &&
        gDP.primColor.m == ((RDP.w0 >> 8) & 0x1F) * 0.03125f &&
        gDP.primColor.l == (RDP.w0 & 0xFF) * 0.0039215689f)
    {
        return;
    }
    drawPending();
}

void LLETriangle::drawPending()
{
    if (m_flushed)
    {
        return;
    }
    GraphicsDrawer &d = drawer();
    if (d.getDMAVerticesCount() > 0)
    {
        d.drawScreenSpaceTriangle(d.getDMAVerticesCount(), graphics::drawmode::TRIANGLES);
    }
    _restore();
    m_flushed = true;
}

namespace
{

inline s32 signExtend(u32 v, u32 bits)
{
    const u32 shift = 32 - bits;
    return static_cast<s32>(v << shift) >> shift;
}

// The attribute planes of one RDP triangle, in the units the vertex builder uses.
struct Planes
{
    f32 color[4], dcde[4], dcdx[4];
    f32 S, T, W, dSde, dTde, dWde, dSdx, dTdx, dWdx;
    f32 Z, dZde, dZdx;
};

struct EdgeLine
{
    f32 x;     // pixels at row y0
    f32 y0;    // quarter lines
    f32 slope; // pixels per quarter line
    f32 at(f32 y) const
    {
        return x + slope * (y - y0);
    }
};

s32 fixed1616(const u32 *data, u32 intWord, u32 fracWord, bool high)
{
    const u32 i = high ? (data[intWord] >> 16) : (data[intWord] & 0xFFFF);
    const u32 f = high ? (data[fracWord] >> 16) : (data[fracWord] & 0xFFFF);
    return static_cast<s32>((i << 16) | f);
}

// The edges of an RDP triangle as the edge walk takes them, a quarter line at a time: y in quarter
// lines, x in 16.16 pixels and the slopes in 16.16 pixels a quarter line (bit 0 clear). H and M
// start on the whole line of yh, L starts at ym; the quarter lines drawn are top .. bottom - 1,
// within the scissor. Each quarter line covers x from the left edge to the right one, the major
// edge H on the side the command's flag gives.
struct Walk
{
    bool leftMajor;
    s64 yStart, ym, top, bottom;
    s64 xh, xm, xl, dh, dm, dl;

    // An edge's x in eighths of a pixel, the precision of the RDP's coverage: the eighth it lies
    // in, with the lowest bit set when it lies past a quarter by any fraction (the RDP's sticky
    // bit). A corner sample at column c then lies at or right of the edge only when the edge's x
    // is at most c, and left of it only when the edge's x is more than c.
    static s64 eighths(s64 x)
    {
        return (x >> 13) | ((x & 8191) != 0 ? 1 : 0);
    }

    // The left and right edges at quarter line k, in eighths of a pixel.
    void at(s64 k, s64 &left, s64 &right) const
    {
        const s64 h = xh + (k - yStart) * dh;
        const s64 minor = k < ym ? xm + (k - yStart) * dm : xl + (k - ym) * dl;
        left = eighths(leftMajor ? h : minor);
        right = eighths(leftMajor ? minor : h);
    }
};

// The pixels the walk draws as quads of whole spans: quad(x0, x1, y0, y1, phase) in pixels, phase
// the column's place in a fill word of several pixels (fillPeriod of them; the first is drawn over
// the whole span, the others over it column by column). In fill and copy mode (coverageFree) every
// pixel that a quarter line of the line reaches is drawn; otherwise a pixel is drawn when the
// sample at its upper-left corner is covered, and at n samples a pixel along each axis each sample
// by that rule at its own corner.
template <typename Quad>
void walkSpans(const Walk &w, bool coverageFree, u32 samples, u32 fillPeriod, Quad &&quad)
{
    const s64 top = w.top, bottom = w.bottom;
    const s64 xLimit = 8 * 4096;
    for (s64 y = top >> 2; top < bottom && y <= (bottom - 1) >> 2; ++y)
    {
        s64 x0 = 0, x1 = 0;
        if (coverageFree)
        {
            // Every pixel that a quarter line of the line reaches, the right edge's included.
            s64 lo = xLimit, hi = -xLimit;
            for (s64 k = y * 4; k < y * 4 + 4; ++k)
            {
                s64 left, right;
                w.at(k, left, right);
                if (k < top || k >= bottom || left > right)
                {
                    continue;
                }
                lo = std::min(lo, left);
                hi = std::max(hi, right);
            }
            if (lo > hi)
            {
                continue;
            }
            x0 = lo >> 3;
            x1 = (hi >> 3) + 1;
        }
        else if (samples > 1)
        {
            // Each row of samples at its own height on the edges, each sample at its corner.
            const f64 n = static_cast<f64>(samples);
            for (u32 j = 0; j < samples; ++j)
            {
                const f64 k = static_cast<f64>(y * 4) + 4.0 * j / n;
                if (k < static_cast<f64>(top) || k >= static_cast<f64>(bottom))
                {
                    continue;
                }
                const f64 h = static_cast<f64>(w.xh) +
                              (k - static_cast<f64>(w.yStart)) * static_cast<f64>(w.dh);
                const f64 minor = k < static_cast<f64>(w.ym)
                                      ? static_cast<f64>(w.xm) + (k - static_cast<f64>(w.yStart)) *
                                                                     static_cast<f64>(w.dm)
                                      : static_cast<f64>(w.xl) +
                                            (k - static_cast<f64>(w.ym)) * static_cast<f64>(w.dl);
                // The edges to an eighth of a pixel with the sticky bit, as on the line's own
                // quarter lines.
                const auto eighths = [](f64 x)
                {
                    const f64 e = std::floor(x / 8192.0);
                    return (e * 8192.0 != x ? static_cast<f64>(static_cast<s64>(e) | 1) : e) / 8.0;
                };
                const f64 left = eighths(w.leftMajor ? h : minor);
                const f64 right = eighths(w.leftMajor ? minor : h);
                const f64 u0 = std::clamp(std::ceil(left * n), -4096.0 * n, 4096.0 * n);
                const f64 u1 = std::clamp(std::ceil(right * n), -4096.0 * n, 4096.0 * n);
                if (u1 > u0)
                {
                    quad(static_cast<f32>(u0 / n), static_cast<f32>(u1 / n),
                         static_cast<f32>(y + j / n), static_cast<f32>(y + (j + 1) / n), 0u);
                }
            }
            continue;
        }
        else
        {
            // A pixel is drawn when the sample at its upper-left corner is covered: on the line's
            // first quarter, at or right of the left edge and left of the right edge.
            const s64 k = y * 4;
            if (k < top || k >= bottom)
            {
                continue;
            }
            s64 left, right;
            w.at(k, left, right);
            x0 = (left + 7) >> 3;
            x1 = (right + 7) >> 3;
        }
        x0 = std::clamp<s64>(x0, -4096, 4096);
        x1 = std::clamp<s64>(x1, -4096, 4096);
        if (x1 <= x0)
        {
            continue;
        }
        const f32 fy = static_cast<f32>(y);
        quad(static_cast<f32>(x0), static_cast<f32>(x1), fy, fy + 1.0f, 0u);
        const s64 period = static_cast<s64>(fillPeriod);
        for (s64 x = x0; period > 1 && x < x1; ++x)
        {
            const u32 phase = static_cast<u32>(x & (period - 1));
            if (phase != 0)
            {
                quad(static_cast<f32>(x), static_cast<f32>(x + 1), fy, fy + 1.0f, phase);
            }
        }
    }
}

// Whether the triangle programs' 32-bit arithmetic holds the walk exactly: it splits x and the
// slope at bit 13 and sums x * n + m * slope in parts, m the sample rows (quarter lines times n)
// from an edge's start; each part must stay within 30 bits.
bool fitsEdgeArithmetic(const Walk &w, s64 n)
{
    const s64 rows = n * std::max({std::abs(w.top - w.yStart), std::abs(w.bottom - w.yStart),
                                   std::abs(w.top - w.ym), std::abs(w.bottom - w.ym)}) +
                     4 * n;
    const s64 limit = s64(1) << 30;
    for (const auto &[x, d] : {std::pair{w.xh, w.dh}, {w.xm, w.dm}, {w.xl, w.dl}})
    {
        const s64 low = 8191 * n + rows * 8191;
        const s64 high =
            (std::abs(x) >> 13) * n + rows * ((std::abs(d) >> 13) + 1) + (low >> 13) + 1;
        if (low >= limit || high >= limit)
        {
            return false;
        }
    }
    return true;
}

// The attribute planes of the command: the shade, texture and depth words it carries.
Planes readPlanes(bool shade, bool texture, bool zbuffer, const u32 *data)
{
    Planes p{};
    if (shade)
    {
        for (u32 c = 0; c < 4; ++c)
        {
            const u32 iw = 8 + c / 2, fw = 12 + c / 2;
            const bool high = (c & 1) == 0;
            // 16.16 levels, the start value with its fraction (the RDP takes the integer part
            // at each pixel) and the step a pixel with its lowest bits cleared, as the RDP steps.
            constexpr f32 kLevels = 1.0f / (65536.0f * 255.0f);
            p.color[c] = static_cast<f32>(fixed1616(data, iw, fw, high)) * kLevels;
            p.dcdx[c] =
                static_cast<f32>(fixed1616(data, 10 + c / 2, 14 + c / 2, high) & ~0x1F) * kLevels;
            p.dcde[c] =
                static_cast<f32>((fixed1616(data, 16 + c / 2, 20 + c / 2, high) >> 2) & ~1) *
                kLevels;
        }
    }
    const u32 *tex = data + 24;
    if (texture)
    {
        const f32 k18 = 1.0f / 262144.0f, k16 = 1.0f / 65536.0f, kw = 65537.0f / 281474976710656.0f;
        p.S = fixed1616(tex, 0, 4, true) * k18;
        p.T = fixed1616(tex, 0, 4, false) * k18;
        p.W = fixed1616(tex, 1, 5, true) * kw;
        p.dSdx = ((fixed1616(tex, 2, 6, true) >> 2) & ~1) * k16;
        p.dTdx = ((fixed1616(tex, 2, 6, false) >> 2) & ~1) * k16;
        p.dWdx = (fixed1616(tex, 3, 7, true) >> 2) * kw;
        p.dSde = (fixed1616(tex, 8, 12, true) >> 2) * k18;
        p.dTde = (fixed1616(tex, 8, 12, false) >> 2) * k18;
        p.dWde = (fixed1616(tex, 9, 13, true) >> 2) * kw;
    }
    if (zbuffer)
    {
        const f32 kw = 65537.0f / 281474976710656.0f;
        p.Z = static_cast<s32>(data[40]) * kw;
        p.dZdx = (static_cast<s32>(data[41]) >> 2) * kw;
        p.dZde = (static_cast<s32>(data[42]) >> 2) * kw;
    }
    return p;
}

// The vertices of a triangle's primitives, their attributes taken from its planes.
struct PlaneVertices
{
    Planes p;
    f32 yh;
    EdgeLine H;
    bool shade, texture, zbuffer, persp;
    const gDPTile *tile0;
    f32 toCorner;

    // The depth and the perspective's w at dy quarter lines below yh and dx pixels right of H,
    // and the vertex's w of that perspective.
    f32 depthAt(f32 dy, f32 dx) const
    {
        return (p.Z + p.dZde * dy + p.dZdx * 4.0f * dx) * 2.0f;
    }
    f32 perspectiveAt(f32 dy, f32 dx) const
    {
        return p.W + p.dWde * dy + p.dWdx * 4.0f * dx;
    }
    static f32 inverseW(f32 w)
    {
        if (w > 0.0f)
        {
            return 1.0f / w;
        }
        const f32 div = w + 1.0f - std::ceil(w);
        return div != 0.0f ? 1.0f / div : 1.0f;
    }

    // The attributes at a pixel position (x in pixels, y in quarter lines); the shade clamped to
    // 0-1 or (where the program clamps it at each pixel) left on its plane.
    SPVertex at(f32 x, f32 y, bool clampShade) const
    {
        SPVertex v{};
        const f32 dy = y - yh;
        const f32 dx = x - H.at(y);
        v.x = x;
        v.y = y * 0.25f;
        if (shade)
        {
            f32 *rgba[4] = {&v.r, &v.g, &v.b, &v.a};
            for (u32 c = 0; c < 4; ++c)
            {
                const f32 value = p.color[c] + p.dcde[c] * dy + p.dcdx[c] * dx;
                *rgba[c] = clampShade ? std::clamp(value, 0.0f, 1.0f) : value;
            }
        }
        if (gDP.otherMode.depthSource == G_ZS_PRIM)
        {
            v.z = gDP.primDepth.z;
        }
        else if (zbuffer)
        {
            v.z = depthAt(dy, dx);
        }
        v.w = 1.0f;
        if (texture)
        {
            if (persp)
            {
                const f32 w = perspectiveAt(dy, dx);
                v.w = inverseW(w);
                if (w > 0.0f)
                {
                    v.s = (p.S + p.dSde * dy + p.dSdx * dx) * 0.0625f / w;
                    v.t = (p.T + p.dTde * dy + p.dTdx * dx) * 0.0625f / w;
                }
                else
                {
                    v.s = tile0 != nullptr ? static_cast<f32>(1u << std::min<u32>(tile0->masks, 15))
                                           : 1.0f;
                    v.t = tile0 != nullptr ? static_cast<f32>(1u << std::min<u32>(tile0->maskt, 15))
                                           : 1.0f;
                }
            }
            else
            {
                // The RDP steps s and t in fixed point, so a pixel whose coordinate lies on a
                // texel's edge shows that texel: a 2048th of a texel more keeps the interpolated
                // value from falling into the texel before.
                constexpr f32 kPastTheEdge = 1.0f / 2048.0f;
                v.s = (p.S + p.dSde * dy + p.dSdx * dx) * 0.125f + kPastTheEdge;
                v.t = (p.T + p.dTde * dy + p.dTdx * dx) * 0.125f + kPastTheEdge;
            }
        }
        return v;
    }

    // A primitive's corner at (x, y) in pixels, in the colour given (the fill colour) or the
    // planes' own.
    SPVertex corner(f32 x, f32 y, const f32 *colour, bool clampShade) const
    {
        SPVertex v = at(x - toCorner, (y - toCorner) * 4.0f, clampShade);
        v.x = x;
        v.y = y;
        if (colour != nullptr)
        {
            v.r = colour[0];
            v.g = colour[1];
            v.b = colour[2];
            v.a = colour[3];
        }
        v.flat_r = v.r;
        v.flat_g = v.g;
        v.flat_b = v.b;
        v.flat_a = v.a;
        return v;
    }

    // The corner as the software depth render reads it: x, y, z and w as corner() gives them
    // (the rest zero), without the shade and texture coordinates it does not use.
    SPVertex depthCorner(f32 x, f32 y) const
    {
        SPVertex v{};
        v.x = x;
        v.y = y;
        depthAndW(x, y, v.z, v.w);
        return v;
    }
    void depthAndW(f32 x, f32 y, f32 &z, f32 &w) const
    {
        const f32 yq = (y - toCorner) * 4.0f;
        const f32 dy = yq - yh;
        const f32 dx = x - toCorner - H.at(yq);
        z = 0.0f;
        if (gDP.otherMode.depthSource == G_ZS_PRIM)
        {
            z = gDP.primDepth.z;
        }
        else if (zbuffer)
        {
            z = depthAt(dy, dx);
        }
        w = texture && persp ? inverseW(perspectiveAt(dy, dx)) : 1.0f;
    }
    // A span's corners as the depth render takes them; false where a corner's w would need the
    // near-plane clip.
    bool depthSpan(f32 x0, f32 x1, f32 y0, f32 y1, DepthSpan &span) const
    {
        span = {x0, x1, y0, y1, {}};
        bool unclipped = true;
        const f32 xs[4] = {x0, x1, x0, x1}, ys[4] = {y0, y0, y1, y1};
        for (int k = 0; k < 4; ++k)
        {
            f32 w;
            depthAndW(xs[k], ys[k], span.z[k], w);
            unclipped = unclipped && w >= 0.01f;
        }
        return unclipped;
    }
};

PlaneVertices planeVertices(bool shade, bool texture, bool zbuffer, const u32 *data, u32 samples)
{
    PlaneVertices pv{};
    // The attribute planes start on the whole line of yh, at the major edge H.
    pv.yh = static_cast<f32>(signExtend(data[1] & 0x3FFF, 14) & ~3);
    auto xOf = [](u32 w)
    { return static_cast<f32>(signExtend(w & 0x0FFFFFFF, 28) & ~1) / 65536.0f; };
    auto slopeOf = [](u32 w)
    { return static_cast<f32>((signExtend(w & 0x3FFFFFFF, 30) >> 2) & ~1) / 65536.0f; };
    pv.H = EdgeLine{xOf(data[4]), pv.yh, slopeOf(data[5])};
    pv.p = readPlanes(shade, texture, zbuffer, data);
    pv.shade = shade;
    pv.texture = texture;
    pv.zbuffer = zbuffer;
    pv.persp = gDP.otherMode.texturePersp != 0;
    pv.tile0 = gSP.textureTile[0];
    // In a buffer drawn at a scale of n screen pixels to an N64 pixel, each N64 pixel is drawn as
    // n x n samples taken by the same rule at their own upper-left corners. The pixel centre the
    // GPU samples at lies half a screen pixel right of and below the corner where the RDP takes a
    // pixel's attributes: the planes are evaluated that much earlier.
    pv.toCorner = 0.5f / static_cast<f32>(samples);
    return pv;
}

// Fill mode draws the fill colour; a 16-bit fill word holds the even columns' pixel in its high
// half and the odd columns' in its low half, an 8-bit image takes byte x & 3 of it (from the top)
// at column x.
struct FillColours
{
    f32 columns[4][4] = {};
    u32 period = 1;
};

FillColours readFillColours()
{
    FillColours fill;
    const u32 word = gDP.fillColor.color;
    if (gDP.colorImage.size == G_IM_SIZ_16b)
    {
        const auto pixel = [](u32 px, f32 out[4])
        {
            out[0] = ((px >> 11) & 0x1F) / 31.0f;
            out[1] = ((px >> 6) & 0x1F) / 31.0f;
            out[2] = ((px >> 1) & 0x1F) / 31.0f;
            out[3] = static_cast<f32>(px & 1);
        };
        pixel(word >> 16, fill.columns[0]);
        pixel(word & 0xFFFF, fill.columns[1]);
        fill.period = (word >> 16) != (word & 0xFFFF) ? 2 : 1;
    }
    else if (gDP.colorImage.size == G_IM_SIZ_8b)
    {
        for (u32 phase = 0; phase < 4; ++phase)
        {
            const f32 v = static_cast<f32>((word >> (24 - 8 * phase)) & 0xFF) / 255.0f;
            std::fill(fill.columns[phase], fill.columns[phase] + 4, v);
        }
        fill.period = word != ((word >> 24) * 0x01010101u) ? 4 : 1;
    }
    else
    {
        gDPGetFillColor(fill.columns[0]);
    }
    return fill;
}

// The command's edges, within the scissor.
Walk readWalk(const u32 *data)
{
    const s64 yhQ = signExtend(data[1] & 0x3FFF, 14);
    const s64 ylQ = signExtend(data[0] & 0x3FFF, 14);
    Walk walk{};
    walk.leftMajor = ((data[0] >> 23) & 1) != 0;
    walk.yStart = yhQ & ~3;
    walk.ym = signExtend((data[1] >> 16) & 0x3FFF, 14);
    walk.top = std::max<s64>(yhQ, gDP.scissor.yh);
    walk.bottom = std::min<s64>(ylQ, gDP.scissor.yl);
    walk.xh = signExtend(data[4] & 0x0FFFFFFF, 28) & ~1;
    walk.xm = signExtend(data[6] & 0x0FFFFFFF, 28) & ~1;
    walk.xl = signExtend(data[2] & 0x0FFFFFFF, 28) & ~1;
    walk.dh = (signExtend(data[5] & 0x3FFFFFFF, 30) >> 2) & ~1;
    walk.dm = (signExtend(data[7] & 0x3FFFFFFF, 30) >> 2) & ~1;
    walk.dl = (signExtend(data[3] & 0x3FFFFFFF, 30) >> 2) & ~1;
    return walk;
}

// A draw that grew this large goes out before more is added.
void flushIfFull(GraphicsDrawer &d)
{
    if (d.getDMAVerticesCount() > (1u << 19))
    {
        d.drawScreenSpaceTriangle(d.getDMAVerticesCount(), graphics::drawmode::TRIANGLES);
    }
}

// The walk's own spans as quads, each in the fill colour of its column in fill mode (fill not
// null); with edge records (zero ones: the programs draw these vertices as they are) where the
// back end takes them.
void addSpanQuads(GraphicsDrawer &d, const Walk &walk, bool coverageFree, u32 samples,
                  const FillColours *fill, const PlaneVertices &pv, bool edges)
{
    const TriangleEdges none{};
    walkSpans(walk, coverageFree, samples, fill != nullptr ? fill->period : 1,
              [&](f32 x0, f32 x1, f32 y0, f32 y1, u32 phase)
              {
                  flushIfFull(d);
                  const f32 *colour = fill != nullptr ? fill->columns[phase] : nullptr;
                  const SPVertex a = pv.corner(x0, y0, colour, true);
                  const SPVertex b = pv.corner(x1, y0, colour, true);
                  const SPVertex c = pv.corner(x0, y1, colour, true);
                  const SPVertex e = pv.corner(x1, y1, colour, true);
                  for (const SPVertex *v : {&a, &b, &c, &b, &e, &c})
                  {
                      if (edges)
                      {
                          d.addEdgeVertex(*v, none);
                      }
                      else
                      {
                          d.getCurrentDMAVertex() = *v;
                      }
                  }
              });
}

// Copy mode takes a 64-bit word of texels at a time (four 16-bit texels, or eight bytes into an
// 8-bit image): each line starts at the major edge's pixel with the planes' s and t at its corner
// (the step DsDx of one word moves them from the edge to the pixel), and each further word adds
// DsDx and DtDx. The texels of a word lie one a pixel, so along the line s moves DsDx over a word's
// pixels; the texture's masks wrap them, and nothing is clamped. With the major edge on the right
// the line is written backwards, from its rightmost pixel leftwards, the texels in the same order.
void addCopySpans(GraphicsDrawer &d, const Walk &walk, const PlaneVertices &planes, bool edges)
{
    PlaneVertices pv = planes;
    pv.persp = false;
    const f32 pixelsPerWord = gDP.colorImage.size == G_IM_SIZ_8b ? 8.0f : 4.0f;
    const f32 dsdx = pv.p.dSdx * 0.125f / pixelsPerWord, dtdx = pv.p.dTdx * 0.125f / pixelsPerWord;
    const TriangleEdges none{};
    walkSpans(walk, true, 1, 1,
              [&](f32 x0, f32 x1, f32 y0, f32 y1, u32)
              {
                  flushIfFull(d);
                  const f32 start = walk.leftMajor ? x0 : x1 - 1.0f;
                  const f32 direction = walk.leftMajor ? 1.0f : -1.0f;
                  const SPVertex origin = pv.at(start, y0 * 4.0f, true);
                  const auto corner = [&](f32 x, f32 y)
                  {
                      SPVertex v = origin;
                      const f32 along = (x - pv.toCorner - start) * direction;
                      v.s += along * dsdx;
                      v.t += along * dtdx;
                      v.x = x;
                      v.y = y;
                      v.flat_r = v.r;
                      v.flat_g = v.g;
                      v.flat_b = v.b;
                      v.flat_a = v.a;
                      return v;
                  };
                  const SPVertex a = corner(x0, y0), b = corner(x1, y0), c = corner(x0, y1),
                                 e = corner(x1, y1);
                  for (const SPVertex *v : {&a, &b, &c, &b, &e, &c})
                  {
                      if (edges)
                      {
                          d.addEdgeVertex(*v, none);
                      }
                      else
                      {
                          d.getCurrentDMAVertex() = *v;
                      }
                  }
              });
}

// The primitive colour as its command gave it: red in the top byte.
u32 packedPrimColor()
{
    u32 packed = 0;
    for (const f32 c : {gDP.primColor.r, gDP.primColor.g, gDP.primColor.b, gDP.primColor.a})
    {
        packed = packed << 8 | static_cast<u32>(std::clamp(std::lround(c * 255.0f), 0l, 255l));
    }
    return packed;
}

// The record the triangle programs walk the edges by; in one and two cycles a shaded triangle's
// record carries its shade planes, which the programs step as the RDP does.
// planeFlags: the TexturePlanes, PerspectivePlanes and DepthPlanes flags of a triangle whose plane
// record the draw holds, with its index.
TriangleEdges edgeRecord(const Walk &walk, bool coverageFree, u32 samples, u32 fillPeriod,
                         const u32 *shadeData, s32 planeFlags)
{
    using namespace graphics::triangleEdges;
    TriangleEdges record{};
    record.x[0] = static_cast<s32>(walk.xh);
    record.x[1] = static_cast<s32>(walk.xm);
    record.x[2] = static_cast<s32>(walk.xl);
    record.x[3] = (coverageFree ? ReachRule : CornerRule) | (walk.leftMajor ? LeftMajor : 0) |
                  (fillPeriod == 2 ? TwoFillPixels : 0) | (fillPeriod == 4 ? FourFillBytes : 0) |
                  static_cast<s32>(samples << SamplesShift) | planeFlags;
    record.slope[0] = static_cast<s32>(walk.dh);
    record.slope[1] = static_cast<s32>(walk.dm);
    record.slope[2] = static_cast<s32>(walk.dl);
    record.slope[3] =
        static_cast<s32>(fillPeriod == 4 ? gDP.fillColor.color : gDP.fillColor.color & 0xFFFF);
    if (gDP.otherMode.cycleType < G_CYC_COPY)
    {
        record.x[3] |= PrimInRecord;
        record.slope[3] = static_cast<s32>(packedPrimColor());
    }
    record.y[0] = static_cast<s32>(walk.yStart);
    record.y[1] = static_cast<s32>(walk.ym);
    record.y[2] = static_cast<s32>(walk.top);
    record.y[3] = static_cast<s32>(walk.bottom);
    if (walk.leftMajor == (walk.dh >= 0))
    {
        record.x[3] |= MajorOnFirstQuarter;
    }
    if (shadeData != nullptr && !coverageFree)
    {
        record.x[3] |= ShadePlanes;
        for (u32 c = 0; c < 4; ++c)
        {
            const bool high = (c & 1) == 0;
            record.shade[c] = fixed1616(shadeData, 8 + c / 2, 12 + c / 2, high);
            record.shadeDx[c] = fixed1616(shadeData, 10 + c / 2, 14 + c / 2, high) & ~0x1F;
            record.shadeDe[c] = fixed1616(shadeData, 16 + c / 2, 20 + c / 2, high);
            record.shadeDy[c] = fixed1616(shadeData, 18 + c / 2, 22 + c / 2, high);
        }
    }
    return record;
}

// The texture planes (texture: the command's sixteen texture words) and the depth planes (zbuffer:
// its four depth words) of a triangle as the programs step them.
TrianglePlanes trianglePlanes(bool texture, bool zbuffer, const u32 *data)
{
    TrianglePlanes planes{};
    if (texture)
    {
        const u32 *tex = data + 24;
        for (u32 c = 0; c < 3; ++c)
        {
            const u32 word = c / 2;
            const bool high = c != 1;
            planes.start[c] = fixed1616(tex, word, 4 + word, high);
            planes.dx[c] = fixed1616(tex, 2 + word, 6 + word, high) & ~0x1F;
            planes.de[c] = fixed1616(tex, 8 + word, 12 + word, high);
            planes.dy[c] = fixed1616(tex, 10 + word, 14 + word, high);
        }
    }
    if (zbuffer)
    {
        planes.start[3] = static_cast<s32>(data[40]);
        planes.dx[3] = static_cast<s32>(data[41]);
        planes.de[3] = static_cast<s32>(data[42]);
        planes.dy[3] = static_cast<s32>(data[43]);
    }
    return planes;
}

// Below this many N64 pixels a band's inner part is not worth a draw of its own.
const f64 kInnerPixels = 1024.0;

// The inner part of a band (its corners in), drawn after what is pending as a draw of its own
// without records, whose program leaves out the edge walk; false (nothing drawn) where its shade
// leaves 0-1, as the records' programs clamp it at each pixel.
bool drawInnerPart(GraphicsDrawer &d, SPVertex (&in)[4])
{
    for (const SPVertex &v : in)
    {
        for (const f32 c : {v.r, v.g, v.b, v.a})
        {
            if (c < 0.0f || c > 1.0f)
            {
                return false;
            }
        }
    }
    // The records' programs take the shade's integer part at each pixel; the inner part's
    // shade is lowered by just under half a level, so that the output's rounding to the
    // nearest level gives the same where the shade is passed on.
    constexpr f32 kToIntegerPart = (0.5f - 1.0f / 512.0f) / 255.0f;
    for (SPVertex &v : in)
    {
        for (f32 *c : {&v.r, &v.g, &v.b, &v.a, &v.flat_r, &v.flat_g, &v.flat_b, &v.flat_a})
        {
            *c -= kToIntegerPart;
        }
    }
    if (d.getDMAVerticesCount() > 0)
    {
        d.drawScreenSpaceTriangle(d.getDMAVerticesCount(), graphics::drawmode::TRIANGLES);
    }
    for (const SPVertex *v : {&in[0], &in[1], &in[2], &in[1], &in[3], &in[2]})
    {
        d.getCurrentDMAVertex() = *v;
    }
    gDP.changed |= DPCHG_COMBINE;
    d.drawScreenSpaceTriangle(6, graphics::drawmode::TRIANGLES);
    return true;
}

// The lines drawn, in three bands: above the line where the minor edge turns from M to L, that
// line, and below it. In a band each edge is one straight line, so its pixels lie between the
// lines through the edges' x at the band's top and bottom, widened by what lies between a pixel's
// centre, where the rasteriser takes it, and the place its rule tests: a pixel and the x an edge
// moves in a line (pixels and samples are taken up to a line below the top of theirs). With tight
// set (the corner rule, and attributes that the program takes from the record or that are the
// same at every pixel, so that the primitives' shape cannot move their values), the bounds are
// the corner rule's own: at n samples a pixel the sample a screen pixel takes lies at most a
// sample left of and above its centre, so on the left
// the edge moves less than a line's move over n in that height, on the right a sample more; an
// edge taken to an eighth lies within an eighth of its exact x. A side reaching beyond the buffer
// stands upright at its far end.
// With inner set (a 1- or 2-cycle triangle whose pixels have no other rule: no texture, depth or
// fill colours), the part of a band whose coverage is certain is cut out of it and drawn first, as
// a draw of its own without records: its program leaves out the per-pixel edge walk. That part
// starts a row below the band's first row and ends a row above its last (rows a quarter line
// limits, or where the minor edge turns, stay in the band), and lies between the lines through
// the edges moved inwards by a pixel and a quarter and the x an edge moves in a line (a pixel
// centre there is at least a pixel right of the left edge and left of the right one, at every
// sample row of its line, with the walk's rounding to eighths). The band keeps the rest: a strip
// of its first row, one of its last, and the parts left and right of the inner part, which shares
// their corners (the rasteriser then neither draws a pixel twice nor leaves one out; the strips
// meet it on whole rows, where no pixel centre lies). Bands whose inner part would be small, or
// whose interpolated shade leaves 0-1 there (the records' programs clamp it at each pixel), stay
// whole. A triangle whose record carries its shade planes keeps its inner part in the band's draw
// instead, with a record of no coverage rule, so that its program steps the planes there too
// (still without the edge walk).
void addEdgeBands(GraphicsDrawer &d, const Walk &walk, const TriangleEdges &record,
                  const PlaneVertices &pv, const f32 *colour, const FrameBuffer *pBuffer,
                  bool inner, bool tight)
{
    const s64 rowTop = walk.top >> 2, rowEnd = ((walk.bottom - 1) >> 2) + 1, rowM = walk.ym >> 2;
    const f64 xMin = std::min<f64>(gDP.scissor.ulx, 0.0) - 2.0;
    const f64 xMax =
        std::max<f64>({gDP.scissor.lrx, static_cast<f64>(gDP.colorImage.width),
                       pBuffer != nullptr ? static_cast<f64>(pBuffer->m_width) : 0.0}) +
        2.0;
    struct Line
    {
        s64 x, d, y0;
        f64 at(f64 y) const
        {
            return (static_cast<f64>(x) + (4.0 * y - static_cast<f64>(y0)) * d) / 65536.0;
        }
        f64 perLine() const
        {
            return std::abs(static_cast<f64>(d)) * 4.0 / 65536.0;
        }
    };
    const Line lineH{walk.xh, walk.dh, walk.yStart}, lineM{walk.xm, walk.dm, walk.yStart},
        lineL{walk.xl, walk.dl, walk.ym};
    struct Band
    {
        s64 r0, r1;
        bool m, l;
    };
    const Band bands[3] = {{rowTop, std::min(rowM, rowEnd), true, false},
                           {std::max(rowM, rowTop), std::min(rowM + 1, rowEnd), true, true},
                           {std::max(rowM + 1, rowTop), rowEnd, false, true}};
    tight = tight && (record.x[3] & 3) == graphics::triangleEdges::CornerRule;
    const f64 n = static_cast<f64>(
        std::max<s32>((record.x[3] >> graphics::triangleEdges::SamplesShift) & 15, 1));
    for (const Band &band : bands)
    {
        if (band.r0 >= band.r1)
        {
            continue;
        }
        f64 perLine = lineH.perLine();
        perLine = std::max(perLine, band.m ? lineM.perLine() : 0.0);
        perLine = std::max(perLine, band.l ? lineL.perLine() : 0.0);
        // A sixteenth more than the corner rule's bounds, for the rasteriser's snapping.
        const f64 marginL = tight ? 0.1875 + perLine / n : 1.0 + perLine;
        const f64 marginR = tight ? 0.1875 + (1.0 + perLine) / n : 1.0 + perLine;
        f64 lo[2], hi[2];
        for (u32 i = 0; i < 2; ++i)
        {
            const f64 y = static_cast<f64>(i == 0 ? band.r0 : band.r1);
            f64 a = lineH.at(y), b = a;
            for (const Line *line : {band.m ? &lineM : nullptr, band.l ? &lineL : nullptr})
            {
                if (line != nullptr)
                {
                    a = std::min(a, line->at(y));
                    b = std::max(b, line->at(y));
                }
            }
            lo[i] = a - marginL;
            hi[i] = b + marginR;
        }
        auto outside = [&](const f64(&v)[2])
        { return v[0] < xMin || v[1] < xMin || v[0] > xMax || v[1] > xMax; };
        if (tight && (outside(lo) || outside(hi)))
        {
            // The band's rows take a line beyond the buffer (a nearly level edge, or the margin
            // of a steep one, taken past the quarter lines it is walked on: above the top, below
            // the bottom, M from YM on, L before it). Each line is then bounded on its own
            // quarter lines, and a side beyond stands upright at that bound: every sample the
            // walk covers in these rows lies within an eighth of those x, so a sixteenth more
            // for the snapping, and on the right the sample a screen pixel more, bound its
            // pixel's centre at any row of the band.
            const f64 kTop = static_cast<f64>(std::max<s64>(4 * band.r0, walk.top));
            const f64 kEnd = static_cast<f64>(std::min<s64>(4 * band.r1, walk.bottom));
            const f64 ym = static_cast<f64>(walk.ym);
            f64 least = lineH.at(kTop / 4.0), most = least;
            auto take = [&](const Line &line, f64 k0, f64 k1)
            {
                if (k0 > k1)
                {
                    return;
                }
                for (const f64 k : {k0, k1})
                {
                    least = std::min(least, line.at(k / 4.0));
                    most = std::max(most, line.at(k / 4.0));
                }
            };
            take(lineH, kTop, kEnd);
            if (band.m)
            {
                take(lineM, kTop, band.l ? std::min(kEnd, ym) : kEnd);
            }
            if (band.l)
            {
                take(lineL, band.m ? std::max(kTop, ym) : kTop, kEnd);
            }
            if (outside(lo))
            {
                lo[0] = lo[1] =
                    std::clamp(std::max(std::min(lo[0], lo[1]), least - 0.1875), xMin, xMax);
            }
            if (outside(hi))
            {
                hi[0] = hi[1] = std::clamp(
                    std::min(std::max(hi[0], hi[1]), most + 0.1875 + 1.0 / n), xMin, xMax);
            }
        }
        else
        {
            if (outside(lo))
            {
                lo[0] = lo[1] = std::clamp(std::min(lo[0], lo[1]), xMin, xMax);
            }
            if (outside(hi))
            {
                hi[0] = hi[1] = std::clamp(std::max(hi[0], hi[1]), xMin, xMax);
            }
        }
        flushIfFull(d);
        const f32 y0 = static_cast<f32>(band.r0), y1 = static_cast<f32>(band.r1);
        auto quad = [&](f32 xa, f32 xb, f32 ya, f32 xc, f32 xe, f32 yc)
        {
            const SPVertex a = pv.corner(xa, ya, colour, false);
            const SPVertex b = pv.corner(xb, ya, colour, false);
            const SPVertex c = pv.corner(xc, yc, colour, false);
            const SPVertex e = pv.corner(xe, yc, colour, false);
            for (const SPVertex *v : {&a, &b, &c, &b, &e, &c})
            {
                d.addEdgeVertex(*v, record);
            }
        };
        const f32 lo0 = static_cast<f32>(lo[0]), lo1 = static_cast<f32>(lo[1]),
                  hi0 = static_cast<f32>(hi[0]), hi1 = static_cast<f32>(hi[1]);
        if (!inner || outside(lo) || outside(hi) || band.r1 - band.r0 < 3 || band.m == band.l)
        {
            quad(lo0, hi0, y0, lo1, hi1, y1);
            continue;
        }
        // The band's two edges: H and the minor one, left and right as the walk has them.
        const Line &minor = band.m ? lineM : lineL;
        const Line &left = walk.leftMajor ? lineH : minor;
        const Line &right = walk.leftMajor ? minor : lineH;
        const f64 inL = 1.25 + left.perLine(), inR = 1.25 + right.perLine();
        // The rows where the inner part is at least a pixel wide (its width is linear in y).
        auto width = [&](f64 y) { return right.at(y) - inR - (left.at(y) + inL); };
        s64 ra = band.r0 + 1, rb = band.r1 - 1;
        const f64 w0 = width(static_cast<f64>(ra)), w1 = width(static_cast<f64>(rb));
        if (w0 < 2.0 && w1 > w0)
        {
            ra += static_cast<s64>(std::ceil((2.0 - w0) * static_cast<f64>(rb - ra) / (w1 - w0)));
        }
        else if (w1 < 2.0 && w0 > w1)
        {
            rb -= static_cast<s64>(std::ceil((2.0 - w1) * static_cast<f64>(rb - ra) / (w0 - w1)));
        }
        const f64 ya = static_cast<f64>(ra), yb = static_cast<f64>(rb);
        const f64 la = left.at(ya) + inL, lb = left.at(yb) + inL;
        const f64 rA = right.at(ya) - inR, rB = right.at(yb) - inR;
        if (rb <= ra || la + 1.0 >= rA || lb + 1.0 >= rB ||
            (rA - la + rB - lb) * 0.5 * (yb - ya) < kInnerPixels)
        {
            quad(lo0, hi0, y0, lo1, hi1, y1);
            continue;
        }
        // The sides of the band at the inner part's first and end rows.
        auto side = [&](f32 v0, f32 v1, f64 y)
        { return static_cast<f32>(v0 + (v1 - v0) * (y - band.r0) / (band.r1 - band.r0)); };
        const f32 fa = static_cast<f32>(ya), fb = static_cast<f32>(yb);
        const f32 La = static_cast<f32>(la), Lb = static_cast<f32>(lb), Ra = static_cast<f32>(rA),
                  Rb = static_cast<f32>(rB);
        SPVertex in[4] = {pv.corner(La, fa, nullptr, false), pv.corner(Ra, fa, nullptr, false),
                          pv.corner(Lb, fb, nullptr, false), pv.corner(Rb, fb, nullptr, false)};
        using namespace graphics::triangleEdges;
        if ((record.x[3] & (ShadePlanes | TexturePlanes | DepthPlanes)) != 0)
        {
            // The program takes the shade from the planes here too, without the edge walk: the
            // inner part goes with the band, its record without a coverage rule.
            TriangleEdges planes = record;
            planes.x[3] &= ~3;
            for (const SPVertex *v : {&in[0], &in[1], &in[2], &in[1], &in[3], &in[2]})
            {
                d.addEdgeVertex(*v, planes);
            }
        }
        else if (!drawInnerPart(d, in))
        {
            quad(lo0, hi0, y0, lo1, hi1, y1);
            continue;
        }
        const f32 loA = side(lo0, lo1, ya), loB = side(lo0, lo1, yb);
        const f32 hiA = side(hi0, hi1, ya), hiB = side(hi0, hi1, yb);
        quad(lo0, hi0, y0, loA, hiA, fa);
        quad(loA, La, fa, loB, Lb, fb);
        quad(Ra, hiA, fa, Rb, hiB, fb);
        quad(loB, hiB, fb, lo1, hi1, y1);
    }
}

// The software depth render draws the walk's own spans (where it runs and the triangle writes
// depth).
void addDepthSpans(GraphicsDrawer &d, const Walk &walk, bool coverageFree, u32 samples,
                   const PlaneVertices &pv)
{
    if (config.frameBufferEmulation.enable == 0 || depthBufferList().getCurrent() == nullptr ||
        config.frameBufferEmulation.copyDepthToRDRAM != Config::cdSoftwareRender ||
        gDP.otherMode.depthUpdate == 0)
    {
        return;
    }
    std::vector<DepthSpan> &spans = d.edgeDepthSpans();
    std::vector<SPVertex> &quads = d.edgeDepthQuads();
    walkSpans(walk, coverageFree, samples, 1,
              [&](f32 x0, f32 x1, f32 y0, f32 y1, u32)
              {
                  // At most 2^20 corners of quads, a span counted as its quad's six.
                  if (quads.size() + 6 * d.edgeDepthSpanCount() >= (1u << 20))
                  {
                      return;
                  }
                  // A span of a further sample row reaches no row's start: where its corners
                  // need no near-plane clip (without perspective every w is 1) it draws nothing.
                  const bool none = depthSpanRows(y0, y1) == 0;
                  if (none && !(pv.texture && pv.persp))
                  {
                      d.skipEdgeDepthSpan(std::max({0.0f, y0, y1}));
                      return;
                  }
                  DepthSpan span;
                  if (pv.depthSpan(x0, x1, y0, y1, span))
                  {
                      if (none)
                      {
                          d.skipEdgeDepthSpan(std::max({0.0f, y0, y1}));
                      }
                      else
                      {
                          spans.push_back(span);
                      }
                      return;
                  }
                  SPVertex q[4] = {pv.depthCorner(x0, y0), pv.depthCorner(x1, y0),
                                   pv.depthCorner(x0, y1), pv.depthCorner(x1, y1)};
                  for (SPVertex &v : q)
                  {
                      v.modify = MODIFY_ALL;
                      v.clip = 0;
                  }
                  for (u32 i : {0u, 1u, 2u, 1u, 3u, 2u})
                  {
                      quads.push_back(q[i]);
                  }
              });
}

} // namespace

void LLETriangle::draw(bool shade, bool texture, bool zbuffer, const u32 *data)
{
    gSP.texture.level = (data[0] >> 19) & 7;
    // A triangle of another tile starts a draw of its own.
    const u32 tile = (data[0] >> 16) & 7;
    if (tile != m_tile)
    {
        drawPending();
        m_tile = tile;
    }
    if (m_flushed)
    {
        start(tile);
    }

    const FrameBuffer *pBuffer = frameBufferList().getDrawBuffer();
    const u32 samples = GraphicsDrawer::edgeSamples(pBuffer);
    const PlaneVertices pv = planeVertices(shade, texture, zbuffer, data, samples);
    const bool fillMode = gDP.otherMode.cycleType == G_CYC_FILL;
    const bool coverageFree = gDP.otherMode.cycleType >= G_CYC_COPY;
    FillColours fill;
    if (fillMode)
    {
        fill = readFillColours();
    }
    const Walk walk = readWalk(data);

    // Where the back end takes edge records, the triangle is drawn as up to three trapezoids that
    // bound it, and the triangle programs keep the pixels the walk covers; the walk's own spans
    // remain for triangles beyond their arithmetic and for the software depth render.
    GraphicsDrawer &d = drawer();
    const bool edges = graphics::Context::EdgeCoverage;
    const bool bounded = edges && fitsEdgeArithmetic(walk, coverageFree ? 1 : samples);
    if (coverageFree && !fillMode && texture)
    {
        addCopySpans(d, walk, pv, edges);
    }
    else if (!bounded)
    {
        // Spans whose records (if any) are zero: the program takes the uniform's primitive colour.
        m_primInRecords = false;
        addSpanQuads(d, walk, coverageFree, samples, fillMode ? &fill : nullptr, pv, edges);
    }
    else if (walk.top < walk.bottom)
    {
        // In one and two cycles the program steps the texture and depth planes from the
        // triangle's plane record (the primitive depth is the same at every pixel).
        using namespace graphics::triangleEdges;
        const bool planes = !coverageFree && graphics::Context::EdgePlanes != 0;
        const bool texturePlanes = planes && texture;
        const bool depthPlanes = planes && zbuffer && gDP.otherMode.depthSource != G_ZS_PRIM;
        s32 planeFlags = 0;
        if (texturePlanes || depthPlanes)
        {
            // A draw holds a bounded number of plane records, and one triangle's vertices stay
            // in one draw (at most three bands of five quads).
            if (d.edgePlanesFull() || d.getDMAVerticesCount() > (1u << 19) - 128)
            {
                d.drawScreenSpaceTriangle(d.getDMAVerticesCount(), graphics::drawmode::TRIANGLES);
            }
            const u32 index = d.addEdgePlanes(trianglePlanes(texturePlanes, depthPlanes, data));
            planeFlags = (texturePlanes ? TexturePlanes : 0) | (depthPlanes ? DepthPlanes : 0) |
                         (texturePlanes && pv.persp ? PerspectivePlanes : 0) |
                         static_cast<s32>(index << PlanesShift);
        }
        // The program takes each pixel's values from the record (the shade, texture and depth
        // from their planes) or every vertex carries the same. (An anti-aliased draw's pixels
        // are drawn by any coverage, beyond the corner rule's bounds: its bands are not tight.)
        const bool exact = (!texture || texturePlanes) &&
                           (!zbuffer || depthPlanes || gDP.otherMode.depthSource == G_ZS_PRIM);
        // The inner part of a band goes into a draw of its own, or with the band where the
        // record holds planes.
        const bool inner =
            !coverageFree && exact &&
            (planeFlags != 0 || (!texture && !zbuffer && gDP.otherMode.depthUpdate == 0 &&
                                 gDP.otherMode.depthSource != G_ZS_PRIM));
        addEdgeBands(d, walk,
                     edgeRecord(walk, coverageFree, samples, fill.period, shade ? data : nullptr,
                                planeFlags),
                     pv, fillMode ? fill.columns[0] : nullptr, pBuffer, inner,
                     exact && !gDPCountsCoverage());
        addDepthSpans(d, walk, coverageFree, samples, pv);
    }

    if (zbuffer)
    {
        gSP.geometryMode |= G_ZBUFFER;
    }
    if (texture)
    {
        gDP.changed |= DPCHG_TILE;
    }
}

namespace
{

// Assembles the 44-word record of an RDP triangle from the command's words.
void triangle(bool shade, bool texture, bool zbuffer)
{
    u32 data[44] = {};
    const u32 *src = RDP.cmd_data + RDP.cmd_cur;
    u32 k = 0;
    for (u32 i = 0; i < 8; ++i)
    {
        data[i] = src[k++];
    }
    if (shade)
    {
        for (u32 i = 0; i < 16; ++i)
        {
            data[8 + i] = src[k++];
        }
    }
    if (texture)
    {
        for (u32 i = 0; i < 16; ++i)
        {
            data[24 + i] = src[k++];
        }
    }
    if (zbuffer)
    {
        for (u32 i = 0; i < 4; ++i)
        {
            data[40 + i] = src[k++];
        }
    }
    LLETriangle::get()->draw(shade, texture, zbuffer, data);
}

} // namespace

void gDPTriFill(u32, u32)
{
    triangle(false, false, false);
}
void gDPTriFillZ(u32, u32)
{
    triangle(false, false, true);
}
void gDPTriTxtr(u32, u32)
{
    triangle(false, true, false);
}
void gDPTriTxtrZ(u32, u32)
{
    triangle(false, true, true);
}
void gDPTriShade(u32, u32)
{
    triangle(true, false, false);
}
void gDPTriShadeZ(u32, u32)
{
    triangle(true, false, true);
}
void gDPTriShadeTxtr(u32, u32)
{
    triangle(true, true, false);
}
void gDPTriShadeTxtrZ(u32, u32)
{
    triangle(true, true, true);
}
