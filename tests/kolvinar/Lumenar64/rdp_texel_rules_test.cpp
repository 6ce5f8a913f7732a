// Texels on the GL back end against the RDP's own rules: the texel formats, palette entries,
// copy-mode rectangles and triangles, point-sampled and perspective textured triangles.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <functional>
#include <map>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "rdp_rules_fixture.h"

namespace
{

using namespace rdprules;

// Texels of the 4- and 8-bit formats as the RDP loads and reads them. A block load copies the
// image's 64-bit words to TMEM one after the other and swaps the two 32-bit halves of each word
// that it counts on an odd line (the line counter steps by dxt a word, a line is 2048); a tile
// load puts row y at y lines of the tile into TMEM and swaps the halves of its words on odd rows.
// The texel walk reads row t at t lines, a 4-bit texel from the high nibble when its column is
// even, and undoes the swap on odd rows. I4 is the intensity in all four channels (alpha too);
// IA4 a 3-bit intensity i, as (i << 5) | (i << 2) | (i >> 1), and a 1-bit alpha; I8 and IA8 alike.
// With the TLUT on, every 4- and 8-bit texel is an index into the palette in the high half of
// TMEM, whatever its tile's format (IA4 and RGBA4 as CI4 alike), an entry a 64-bit word read as
// RGBA 5551 whether the other mode's TLUT type is RGBA16 or IA16 (in one cycle, as copy mode
// writes it), a 4-bit texel the 16 entries of its tile's palette, an 8-bit texel the whole table
// whatever the tile's palette is.
struct TexelFormatCase
{
    const char *what;
    u32 format, size; // the render tile's
    u32 tlut;         // G_TT_NONE, G_TT_RGBA16 or G_TT_IA16
    bool block;       // a block load of 16-bit texels, else a tile load of 8-bit ones
    u32 width, height;
    u32 palette; // of the first drawing; the second takes palette + 3
};

const TexelFormatCase kTexelFormats[] = {
    {"I4 block load", G_IM_FMT_I, G_IM_SIZ_4b, G_TT_NONE, true, 16, 4, 0},
    {"I4 tile load of 24", G_IM_FMT_I, G_IM_SIZ_4b, G_TT_NONE, false, 24, 4, 0},
    {"IA4 block load", G_IM_FMT_IA, G_IM_SIZ_4b, G_TT_NONE, true, 16, 4, 0},
    {"IA4 block load of three words a line", G_IM_FMT_IA, G_IM_SIZ_4b, G_TT_NONE, true, 48, 4, 0},
    {"IA4 tile load of 24", G_IM_FMT_IA, G_IM_SIZ_4b, G_TT_NONE, false, 24, 4, 0},
    {"IA8 block load", G_IM_FMT_IA, G_IM_SIZ_8b, G_TT_NONE, true, 16, 4, 0},
    {"CI4 RGBA16 palette 0", G_IM_FMT_CI, G_IM_SIZ_4b, G_TT_RGBA16, true, 16, 4, 0},
    {"CI4 RGBA16 palette 5", G_IM_FMT_CI, G_IM_SIZ_4b, G_TT_RGBA16, true, 16, 4, 5},
    {"CI4 IA16 palette 2", G_IM_FMT_CI, G_IM_SIZ_4b, G_TT_IA16, true, 16, 4, 2},
    {"CI4 IA16 tile load of 24 palette 9", G_IM_FMT_CI, G_IM_SIZ_4b, G_TT_IA16, false, 24, 4, 9},
    {"CI8 RGBA16 block load", G_IM_FMT_CI, G_IM_SIZ_8b, G_TT_RGBA16, true, 16, 4, 0},
    {"CI8 IA16 block load of three words a line", G_IM_FMT_CI, G_IM_SIZ_8b, G_TT_IA16, true, 24, 4,
     1},
    {"IA4 IA16 palette 4", G_IM_FMT_IA, G_IM_SIZ_4b, G_TT_IA16, true, 16, 4, 4},
    {"IA4 RGBA16 palette 1", G_IM_FMT_IA, G_IM_SIZ_4b, G_TT_RGBA16, true, 16, 4, 1},
    {"RGBA4 RGBA16 palette 6", G_IM_FMT_RGBA, G_IM_SIZ_4b, G_TT_RGBA16, true, 16, 4, 6},
    {"I4 IA16 tile load of 24 palette 3", G_IM_FMT_I, G_IM_SIZ_4b, G_TT_IA16, false, 24, 4, 3},
    {"IA8 IA16 block load", G_IM_FMT_IA, G_IM_SIZ_8b, G_TT_IA16, true, 16, 4, 0},
    {"I8 RGBA16 block load", G_IM_FMT_I, G_IM_SIZ_8b, G_TT_RGBA16, true, 16, 4, 0},
};

void PrintTo(const TexelFormatCase &c, std::ostream *os)
{
    *os << c.what;
}

class TexelFormats : public RdpRules, public ::testing::WithParamInterface<TexelFormatCase>
{
};

// Each case draws its texture one texel a pixel with point sampling, its colour and under it its
// alpha as grey, twice: with the tile's palette, then with the palette 3 further.
TEST_P(TexelFormats, ShowTheTexelsTheRdpReads)
{
    const TexelFormatCase &c = GetParam();
    constexpr u32 kTexture = 0x180000, kPalette = 0x1C0000;
    const u32 bits = c.size == G_IM_SIZ_4b ? 4 : 8;
    const u32 rowBytes = c.width * bits / 8, bytes = rowBytes * c.height;
    const u32 line = (rowBytes + 7) / 8;
    for (u32 k = 0; k < bytes + 16; ++k)
    {
        r->w8(kTexture + k, imageByte(k));
    }
    for (u32 k = 0; k < 256; ++k)
    {
        r->w16(kPalette + k * 2, paletteEntry(k));
    }

    // TMEM as the load leaves it.
    std::vector<u8> tmem(4096, 0);
    const u32 words = line; // 64-bit words a line, as a block load counts them
    const u32 dxt = (2048 + words - 1) / words;
    const u32 lastTexel = (bytes + 1) / 2 - 1;
    if (c.block)
    {
        for (u32 k = 0; k < ((lastTexel + 1) * 2 + 7) / 8; ++k)
        {
            const u32 swap = ((k * dxt) & 0x800) != 0 ? 4 : 0;
            for (u32 b = 0; b < 8; ++b)
            {
                tmem[(k * 8 + b) ^ swap] = k * 8 + b < bytes + 16 ? imageByte(k * 8 + b) : 0;
            }
        }
    }
    else
    {
        for (u32 y = 0; y < c.height; ++y)
        {
            for (u32 b = 0; b < rowBytes; ++b)
            {
                tmem[(y * line * 8 + b) ^ ((y & 1) != 0 ? 4 : 0)] = imageByte(y * rowBytes + b);
            }
        }
    }
    // The texel at (s, t) as 0xAARRGGBB.
    const auto texel = [&](u32 s, u32 t, u32 palette)
    {
        const u32 a = (t * line * 8 + s * bits / 8) ^ ((t & 1) != 0 ? 4 : 0);
        u32 v = tmem[a];
        if (bits == 4)
        {
            v = (s & 1) != 0 ? v & 0xF : v >> 4;
        }
        const auto grey = [](u32 i, u32 alpha) { return (alpha << 24) | (i << 16) | (i << 8) | i; };
        if (c.tlut != G_TT_NONE)
        {
            // One cycle reads an IA16 entry as an RGBA 5551 one, as copy mode writes it.
            const u16 e = paletteEntry(bits == 4 ? (palette << 4) | v : v);
            return ((e & 1u) != 0 ? 0xFF000000u : 0u) | (expand5(e >> 11) << 16) |
                   (expand5((e >> 6) & 31) << 8) | expand5((e >> 1) & 31);
        }
        if (c.format == G_IM_FMT_IA && bits == 4)
        {
            const u32 i = v >> 1;
            return grey((i << 5) | (i << 2) | (i >> 1), (v & 1) != 0 ? 255u : 0u);
        }
        if (c.format == G_IM_FMT_IA)
        {
            return grey((v >> 4) * 17, (v & 0xF) * 17);
        }
        const u32 i = bits == 4 ? v * 17 : v;
        return grey(i, i);
    };

    std::vector<Command> list = clearList();
    if (c.tlut != G_TT_NONE)
    {
        append(list, {rdp::setTImg(G_IM_FMT_RGBA, G_IM_SIZ_16b, 1, kPalette),
                      setTile(0, 0, 0, 256, 7),
                      {0xF0000000u, (7u << 24) | ((255u * 4) << 12)}});
    }
    if (c.block)
    {
        append(list, {rdp::setTImg(c.format, G_IM_SIZ_16b, 1, kTexture),
                      setTile(c.format, G_IM_SIZ_16b, 0, 0, 7), loadBlock(7, lastTexel, dxt)});
    }
    else
    {
        append(list, {rdp::setTImg(c.format, G_IM_SIZ_8b, rowBytes, kTexture),
                      setTile(c.format, G_IM_SIZ_8b, line, 0, 7),
                      loadTile(7, 0, 0, rowBytes - 1, c.height - 1)});
    }
    const u64 colour = kTexel0Both;
    const u64 alphaAsGrey =
        combine(kOne, kZero, 8 /* texel 0 alpha */, 7 /* 0 */, kZeroA, kZeroA, kZeroA, kOneA);
    constexpr s32 x0 = 40, y0 = 40;
    const s32 w = static_cast<s32>(c.width), h = static_cast<s32>(c.height);
    const u32 palettes[2] = {c.palette, (c.palette + 3) & 15};
    for (u32 p = 0; p < 2; ++p)
    {
        append(list, {setTile(c.format, c.size, line, 0, 0, palettes[p]),
                      setTileSize(0, 0, 0, c.width - 1, c.height - 1),
                      rdp::setOtherMode(
                          harness::kOneCycle | (c.tlut << 14) | kTextureFilterNoConvert, 0)});
        for (u32 a = 0; a < 2; ++a)
        {
            const s32 y = y0 + static_cast<s32>(p * 2 + a) * (h + 2);
            append(list, {rdp::setCombine(a == 0 ? colour : alphaAsGrey)});
            append(list, texRect(false, 0, x0, y, x0 + w, y + h, 0, 0, 1, 1));
        }
    }
    draw(list);
    // Exact texels: the GPU's 8-bit channels keep them within a step.
    expectPicture(
        Screen(320, 240), x0 - 2, y0 - 2, x0 + w + 2, y0 + 4 * (h + 2),
        [&](s32 x, s32 y)
        {
            const s32 band = (y - y0) / (h + 2), row = (y - y0) % (h + 2);
            if (x < x0 || x >= x0 + w || y < y0 || band > 3 || row >= h)
            {
                return 0u;
            }
            const u32 v =
                texel(static_cast<u32>(x - x0), static_cast<u32>(row), palettes[band / 2]);
            return (band & 1) == 0 ? v & 0xFFFFFFu : (v >> 24) * 0x010101u;
        },
        3);
}

INSTANTIATE_TEST_SUITE_P(Rules, TexelFormats, ::testing::ValuesIn(kTexelFormats),
                         harness::caseName<TexelFormatCase>);

// Palette entries as the RDP expands them in one cycle, exact to the 8-bit value: an entry's 5-bit
// channels as (c << 3) | (c >> 2) and its alpha bit as 0 or 255, an IA16 entry's word read as an
// RGBA16 one. A 4-bit texel, IA4 and RGBA4 alike, picks entry palette * 16 + texel of its tile's
// palette number.
struct PaletteEntryCase
{
    const char *what;
    u32 format, tlut, palette;
};

const PaletteEntryCase kPaletteEntries[] = {
    {"IA4 through IA16 entries of palette 3", G_IM_FMT_IA, G_TT_IA16, 3},
    {"IA4 through IA16 entries of palette 15", G_IM_FMT_IA, G_TT_IA16, 15},
    {"RGBA4 through RGBA16 entries of palette 0", G_IM_FMT_RGBA, G_TT_RGBA16, 0},
    {"RGBA4 through RGBA16 entries of palette 6", G_IM_FMT_RGBA, G_TT_RGBA16, 6},
};

void PrintTo(const PaletteEntryCase &c, std::ostream *os)
{
    *os << c.what;
}

class PaletteEntries : public RdpRules, public ::testing::WithParamInterface<PaletteEntryCase>
{
};

// Entry k holds each 5-bit value in some channel across its bank; the IA16 entries' bytes likewise.
u16 rgbaEntry(u32 k)
{
    return static_cast<u16>((((k * 5 + 3) & 31) << 11) | (((k * 3 + 7) & 31) << 6) |
                            (((k * 7 + 2) & 31) << 1) | (k & 1));
}

u16 iaEntry(u32 k)
{
    return static_cast<u16>((((k * 37 + 11) & 0xFF) << 8) | ((k * 73 + 5) & 0xFF));
}

// Two rows of 16 texels, 0 to 15 and 15 to 0, drawn one texel a pixel with point sampling: the
// colour, then the alpha as grey.
TEST_P(PaletteEntries, ExpandAsTheRdpDoes)
{
    const PaletteEntryCase &c = GetParam();
    constexpr u32 kTexture = 0x180000, kPalette = 0x1C0000;
    const auto texelOf = [](u32 s, u32 t) { return t == 0 ? s : 15 - s; };
    for (u32 t = 0; t < 2; ++t)
    {
        for (u32 s = 0; s < 16; s += 2)
        {
            r->w8(kTexture + t * 8 + s / 2,
                  static_cast<u8>((texelOf(s, t) << 4) | texelOf(s + 1, t)));
        }
    }
    for (u32 k = 0; k < 256; ++k)
    {
        r->w16(kPalette + k * 2, c.tlut == G_TT_IA16 ? iaEntry(k) : rgbaEntry(k));
    }
    const u64 alphaAsGrey =
        combine(kOne, kZero, 8 /* texel 0 alpha */, 7 /* 0 */, kZeroA, kZeroA, kZeroA, kOneA);
    std::vector<Command> list = clearList();
    append(list,
           {rdp::setTImg(G_IM_FMT_RGBA, G_IM_SIZ_16b, 1, kPalette),
            setTile(0, 0, 0, 256, 7),
            {0xF0000000u, (7u << 24) | ((255u * 4) << 12)},
            rdp::setTImg(c.format, G_IM_SIZ_8b, 8, kTexture),
            setTile(c.format, G_IM_SIZ_8b, 1, 0, 7),
            loadTile(7, 0, 0, 7, 1),
            setTile(c.format, G_IM_SIZ_4b, 1, 0, 0, c.palette),
            setTileSize(0, 0, 0, 15, 1),
            rdp::setOtherMode(harness::kOneCycle | (c.tlut << 14) | kTextureFilterNoConvert, 0)});
    constexpr s32 x0 = 40, y0 = 40;
    append(list, {rdp::setCombine(kTexel0Both)});
    append(list, texRect(false, 0, x0, y0, x0 + 16, y0 + 2, 0, 0, 1, 1));
    append(list, {rdp::setCombine(alphaAsGrey)});
    append(list, texRect(false, 0, x0, y0 + 3, x0 + 16, y0 + 5, 0, 0, 1, 1));
    draw(list);
    expectPicture(
        Screen(320, 240), x0 - 2, y0 - 2, x0 + 18, y0 + 7,
        [&](s32 x, s32 y)
        {
            const bool alpha = y >= y0 + 3;
            const s32 t = y - (alpha ? y0 + 3 : y0);
            if (x < x0 || x >= x0 + 16 || t < 0 || t > 1)
            {
                return 0u;
            }
            const u32 k = c.palette * 16 + texelOf(static_cast<u32>(x - x0), static_cast<u32>(t));
            const u32 e = c.tlut == G_TT_IA16 ? iaEntry(k) : rgbaEntry(k);
            return alpha ? ((e & 1) != 0 ? 0xFFFFFFu : 0u) : rgb5551(static_cast<u16>(e));
        },
        0);
}

INSTANTIATE_TEST_SUITE_P(Rules, PaletteEntries, ::testing::ValuesIn(kPaletteEntries),
                         harness::caseName<PaletteEntryCase>);

// Copy mode writes texels one for one: a texture rectangle from (x0, y0) to (x1, y1), both
// included, with DsDx 4 (four texels a cycle) shows texel (s + x - x0, t + y - y0) at each pixel.
TEST_F(RdpRules, CopyModeTextureRectangleShowsEachTexelOnItsPixel)
{
    constexpr u32 kTexture = 0x180000, kTexels = 24, kRows = 4;
    for (u32 t = 0; t < kRows; ++t)
    {
        for (u32 s = 0; s < kTexels; ++s)
        {
            r->w16(kTexture + (t * kTexels + s) * 2, filterTexel16(s % 4, (t + s / 4) % 4));
        }
    }
    std::vector<Command> list = clearList();
    append(list, loadedTile0(G_IM_FMT_RGBA, G_IM_SIZ_16b, kTexels, kRows, kTexture));
    list.push_back(rdp::setOtherMode(harness::kCopy, 0));
    constexpr s32 x0 = 41, y0 = 40, s0 = 2, t0 = 1, w = 16, h = 3;
    append(list, texRect(false, 0, x0, y0, x0 + w - 1, y0 + h - 1, s0, t0, 4, 1));
    draw(list);
    expectPicture(
        Screen(320, 240), x0 - 2, y0 - 2, x0 + w + 2, y0 + h + 2,
        [&](s32 x, s32 y)
        {
            if (x < x0 || x >= x0 + w || y < y0 || y >= y0 + h)
            {
                return 0u;
            }
            const u32 s = static_cast<u32>(s0 + x - x0), t = static_cast<u32>(t0 + y - y0);
            return rgb5551(filterTexel16(s % 4, (t + s / 4) % 4));
        },
        0);
}

// A triangle over the 16 x 16 grid texture, its s and t planes in texels.
struct TexturedTriangleCase
{
    const char *what;
    Triangle t;
    Plane s, tt;
};

void PrintTo(const TexturedTriangleCase &c, std::ostream *os)
{
    *os << c.what;
}

class GridTriangles : public RdpRules, public ::testing::WithParamInterface<TexturedTriangleCase>
{
protected:
    // The grid texture as tile 0, then the case's triangle in the modes given.
    void drawOnGrid(const std::vector<Command> &modes)
    {
        const TexturedTriangleCase &c = GetParam();
        std::vector<Command> list = gridTile(*r);
        append(list, modes);
        std::vector<u32> words = edgeWords(0xCA, c.t);
        const std::vector<u32> tex = textureWords(c.s, c.tt, c.t.h.slope);
        words.insert(words.end(), tex.begin(), tex.end());
        append(list, pairs(words));
        draw(list);
    }
};

// Copy mode takes four 16-bit texels at a time: on each line it starts at the major edge's pixel
// with the planes' s and t at that pixel's corner (DsDx, the step of one such word, moving s from
// the edge to the pixel), shows texels s .. s + 3 on four pixels one for one, then adds DsDx and
// DtDx for the next four. A left edge upright gives the texture upright whatever the other edge
// does; a slanted one starts each line's texels at the s of its first pixel. With the major edge
// on the right the line starts at its rightmost pixel and its texels are written backwards, the
// first word's four from there leftwards, then the next word's.
const TexturedTriangleCase kCopyTriangles[] = {
    {"upright major edge", {true, 40, 72, 72, {40, 0}, {40, 1}, {40, 1}}, {3, 4, 0}, {2, 0, 1}},
    {"major edge moving left",
     {true, 40, 72, 72, {80, -0.5}, {96, 0}, {96, 0}},
     {40, 4, -2},
     {0, 0, 1}},
    {"major edge moving right",
     {true, 40, 72, 72, {40, 0.75}, {90, 0}, {90, 0}},
     {1, 4, 3},
     {5, 0, 1}},
    {"upright major edge on the right",
     {false, 40, 72, 72, {100, 0}, {100, -1}, {100, -1}},
     {3, 4, 0},
     {2, 0, 1}},
    {"major edge on the right moving left",
     {false, 40, 72, 72, {120, -0.75}, {60, 0}, {60, 0}},
     {6, 4, 1},
     {1, 0, 1}},
};

class CopyModeTriangles : public GridTriangles
{
};

TEST_P(CopyModeTriangles, CopyFourTexelsAtATimeFromTheMajorEdge)
{
    const TexturedTriangleCase &c = GetParam();
    drawOnGrid({rdp::setOtherMode(harness::kCopy, 0)});
    // The planes in 16.16 texels as the RDP holds them; the edges in 16.16 pixels.
    const auto fx = [](double v) { return static_cast<s64>(fixed16(v)); };
    const Triangle &g = c.t;
    expectPicture(
        Screen(320, 240), 20, 36, 140, 76,
        [&](s32 x, s32 y) -> u32
        {
            if (y < 40 || y >= 72)
            {
                return 0;
            }
            // The edges at the line's four quarter lines, in 16.16 pixels (slopes a quarter line).
            // The line starts at the pixel farthest out that the major edge reaches.
            const s64 out = g.leftMajor ? -1 : 1;
            s64 first = -out * (s64(1) << 30), last = out * (s64(1) << 30);
            for (s32 q = 0; q < 4; ++q)
            {
                const s64 k = (y - 40) * 4 + q;
                const s64 h = (fx(g.h.x) & ~1) + k * ((fx(g.h.slope) >> 2) & ~1);
                const s64 m = (fx(g.m.x) & ~1) + k * ((fx(g.m.slope) >> 2) & ~1);
                first = out * std::max(out * first, out * (h >> 16));
                last = out * std::min(out * last, out * (m >> 16));
            }
            if (x < std::min(first, last) || x > std::max(first, last))
            {
                return 0;
            }
            const double line = y - 40, edge = g.h.x + g.h.slope * line;
            const double s0 =
                c.s.value + c.s.de * line + c.s.dx * (static_cast<double>(first) - edge);
            const double t0 =
                c.tt.value + c.tt.de * line + c.tt.dx * (static_cast<double>(first) - edge);
            const s32 along = static_cast<s32>(-out * (x - first));
            const s32 word = along / 4, i = along % 4;
            const s32 s = static_cast<s32>(std::floor(s0 + c.s.dx * word + 1e-9)) + i;
            const s32 t = static_cast<s32>(std::floor(t0 + c.tt.dx * word + 1e-9));
            return rgb5551(gridTexel(static_cast<u32>(s) & 15, static_cast<u32>(t) & 15));
        },
        0);
}

INSTANTIATE_TEST_SUITE_P(Rules, CopyModeTriangles, ::testing::ValuesIn(kCopyTriangles),
                         harness::caseName<TexturedTriangleCase>);

// Point-sampled one-cycle triangles with fractional vertices whose planes put the pixels' corners
// on texels' edges, or step them by fractions of a texel: each pixel shows the texel of the RDP's
// fixed-point s and t, so the texture stands on the pixels without steps of a texel more or less.
const TexturedTriangleCase kTexturedTriangles[] = {
    {"left major, fractional steps",
     {true, 40.25, 58.5, 74.75, {50.3, -0.45}, {50.3, 2.7}, {100.9, -1.6}},
     {0.37, 0.61, 0.29},
     {2.13, 0.17, 0.83}},
    {"right major, fractional steps",
     {false, 38.75, 50.25, 73.5, {130.6, -0.3}, {130.6, -3.1}, {95.4, 0.9}},
     {5.11, -1.2499, 0.5001},
     {0.9, 0.2501, -1.7499}},
    {"left major, H running right",
     {true, 40, 60, 72, {40.25, 0.5}, {40.25, 1.5}, {70.25, -0.5}},
     {0.25, 1, 0.5},
     {0, 0, 1}},
    {"left major, H running left",
     {true, 40.5, 60, 72, {80.75, -0.25}, {80.75, 0.75}, {95.75, 0}},
     {3.75, 1, -0.25},
     {1, 0.5, 0.875}},
    {"right major, H running left",
     {false, 41, 55.25, 70.75, {120.5, -0.75}, {120.5, -2}, {92.5, 0.25}},
     {0.5, -1, 0.75},
     {0, 0, 1}},
};

class TexturedTriangles : public GridTriangles
{
};

// The triangle's pixels (by the corner rule) show the grid texture's texel at the coordinates
// texel(plane, x, y) gives for s and t, the area around them black.
void expectGridTexels(const Triangle &t, const Plane &s, const Plane &tt,
                      const std::function<u32(const Plane &, s32, s32)> &texel)
{
    expectPicture(
        Screen(320, 240), 20, 36, 140, 76,
        [&](s32 x, s32 y) -> u32
        {
            const Span span = cornerSpan(t, y);
            if (x < span.x0 || x >= span.x1)
            {
                return 0;
            }
            return rgb5551(gridTexel(texel(s, x, y), texel(tt, x, y)));
        },
        0);
}

TEST_P(TexturedTriangles, ShowTheTexelOfTheRdpsFixedPointCoordinates)
{
    const TexturedTriangleCase &c = GetParam();
    drawOnGrid({rdp::setOtherMode(harness::kOneCycle | kTextureFilterNoConvert, 0),
                rdp::setCombine(kTexel0Both)});
    expectGridTexels(c.t, c.s, c.tt,
                     [&](const Plane &p, s32 x, s32 y)
                     { return static_cast<u32>(rdpPlaneValue(c.t, p, 32.0, x, y) >> 21) & 15; });
}

INSTANTIATE_TEST_SUITE_P(Rules, TexturedTriangles, ::testing::ValuesIn(kTexturedTriangles),
                         harness::caseName<TexturedTriangleCase>);

// With perspective on, the RDP divides the pixel's fixed-point s and t (10.5, the integer parts
// of their 16.16 planes) by w's integer part (a fraction of 0x8000), stepped the same way: the
// 10.5 result is s times 0x8000 over w, taken down. Point-sampled, each pixel shows the texel of
// that quotient.
struct PerspectiveCase
{
    const char *what;
    Triangle t;
    Plane s, tt, w;
};

void PrintTo(const PerspectiveCase &c, std::ostream *os)
{
    *os << c.what;
}

const PerspectiveCase kPerspectiveTriangles[] = {
    {"left major, w falling to the right",
     {true, 40.25, 58.5, 74.75, {50.3, -0.45}, {50.3, 2.7}, {100.9, -1.6}},
     {0.37, 0.11, 0.09},
     {1.13, 0.07, 0.12},
     {16384.7, -60.3, 31.9}},
    {"right major, w growing downwards",
     {false, 38.75, 50.25, 73.5, {130.6, -0.3}, {130.6, -3.1}, {95.4, 0.9}},
     {2.11, -0.13, 0.17},
     {0.9, 0.05, -0.11},
     {9000.3, 17.7, 210.45}},
};

class PerspectiveTriangles : public RdpRules, public ::testing::WithParamInterface<PerspectiveCase>
{
};

TEST_P(PerspectiveTriangles, ShowTheTexelOfTheRdpsQuotient)
{
    const PerspectiveCase &c = GetParam();
    std::vector<Command> list = gridTile(*r);
    append(list, {rdp::setOtherMode(harness::kOneCycle | kTextureFilterNoConvert | (1u << 19), 0),
                  rdp::setCombine(kTexel0Both)});
    std::vector<u32> words = edgeWords(0xCA, c.t);
    const std::vector<u32> tex = textureWords(c.s, c.tt, c.t.h.slope, c.w);
    words.insert(words.end(), tex.begin(), tex.end());
    append(list, pairs(words));
    draw(list);
    expectGridTexels(
        c.t, c.s, c.tt,
        [&](const Plane &p, s32 x, s32 y)
        {
            const s64 w = std::max<s64>(rdpPlaneValue(c.t, c.w, 1.0, x, y) >> 16, 1);
            const s64 q = static_cast<s64>(
                std::floor(static_cast<double>((rdpPlaneValue(c.t, p, 32.0, x, y) >> 16) * 32768) /
                           static_cast<double>(w)));
            return static_cast<u32>(std::clamp<s64>(q, -32768, 32767) >> 5) & 15;
        });
}

INSTANTIATE_TEST_SUITE_P(Rules, PerspectiveTriangles, ::testing::ValuesIn(kPerspectiveTriangles),
                         harness::caseName<PerspectiveCase>);

} // namespace
