// Palette loads and 8-bit colour images on the GL back end against the RDP's own rules: the
// halves of TMEM's palette words, indices of RGBA loads, copy-mode texels, and colour-index images
// read back, shown and copied to RDRAM.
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

// A palette load writes entry k of the image (from its first column, uls) into all four 16-bit
// halves of TMEM word tmem + k; from the upper half, the words wrap at the end of TMEM to the
// upper half's first and the texels below stay; below the upper half it writes over texels. A
// 16-bit tile read without the TLUT shows TMEM as it is: each entry four times over, a bar of
// colours.
struct PaletteLoadCase
{
    const char *what;
    u32 textureTexels;        // a 16-bit texture row loaded first at TMEM word 0, or none
    u32 tlutTmem, uls, count; // the palette load
    u32 drawTmem, drawTexels; // the 16-bit tile drawn without the TLUT
};

const PaletteLoadCase kPaletteLoads[] = {
    {"each entry in four halves", 0, 256, 0, 8, 256, 32},
    {"from the first column", 0, 300, 5, 6, 300, 24},
    {"below the upper half over the texels", 48, 4, 0, 4, 0, 48},
    {"past the last word to the upper half's first", 0, 510, 16, 4, 256, 8},
    {"past the last word leaving the texels", 32, 510, 0, 4, 0, 32},
};

void PrintTo(const PaletteLoadCase &c, std::ostream *os)
{
    *os << c.what;
}

class PaletteLoads : public RdpRules, public ::testing::WithParamInterface<PaletteLoadCase>
{
};

TEST_P(PaletteLoads, FillEveryHalfOfTheirWords)
{
    const PaletteLoadCase &c = GetParam();
    constexpr u32 kTexture = 0x180000, kPalette = 0x1C0000;
    const auto entry = [](u32 k) { return static_cast<u16>((((k + 3) * 2246822519u) >> 16) | 1); };
    const auto texel = [](u32 k) { return static_cast<u16>((((k + 11) * 2654435761u) >> 16) | 1); };
    for (u32 k = 0; k < 64; ++k)
    {
        r->w16(kPalette + k * 2, entry(k));
        r->w16(kTexture + k * 2, texel(k));
    }
    // TMEM's 16-bit halves as the loads leave them (only those the draw reads are compared).
    std::vector<u16> halves(2048, 0);
    std::vector<Command> list = clearList();
    if (c.textureTexels != 0)
    {
        const u32 line = c.textureTexels / 4;
        append(list, {rdp::setTImg(G_IM_FMT_RGBA, G_IM_SIZ_16b, c.textureTexels, kTexture),
                      setTile(G_IM_FMT_RGBA, G_IM_SIZ_16b, line, 0, 7),
                      loadTile(7, 0, 0, c.textureTexels - 1, 0)});
        for (u32 k = 0; k < c.textureTexels; ++k)
        {
            halves[k] = texel(k);
        }
    }
    append(list,
           {rdp::setTImg(G_IM_FMT_RGBA, G_IM_SIZ_16b, 1, kPalette),
            setTile(0, 0, 0, c.tlutTmem, 7),
            {0xF0000000u | ((c.uls * 4) << 12), (7u << 24) | (((c.uls + c.count - 1) * 4) << 12)}});
    for (u32 i = 0; i < c.count; ++i)
    {
        for (u32 h = 0; h < 4; ++h)
        {
            const u32 word =
                c.tlutTmem >= 256 ? ((c.tlutTmem + i) & 255) | 256 : (c.tlutTmem + i) & 511;
            halves[word * 4 + h] = entry(c.uls + i);
        }
    }
    append(list, {setTile(G_IM_FMT_RGBA, G_IM_SIZ_16b, c.drawTexels / 4, c.drawTmem, 0),
                  setTileSize(0, 0, 0, c.drawTexels - 1, 0),
                  rdp::setOtherMode(harness::kOneCycle | kTextureFilterNoConvert, 0),
                  rdp::setCombine(kTexel0Both)});
    constexpr s32 x0 = 40, y0 = 40;
    const s32 w = static_cast<s32>(c.drawTexels);
    append(list, texRect(false, 0, x0, y0, x0 + w, y0 + 2, 0, 0, 1, 0));
    draw(list);
    expectPicture(
        Screen(320, 240), x0 - 2, y0 - 2, x0 + w + 2, y0 + 4,
        [&](s32 x, s32 y)
        {
            if (x < x0 || x >= x0 + w || y < y0 || y >= y0 + 2)
            {
                return 0u;
            }
            return rgb5551(halves[(c.drawTmem * 4 + static_cast<u32>(x - x0)) & 2047]);
        },
        3);
}

INSTANTIATE_TEST_SUITE_P(Rules, PaletteLoads, ::testing::ValuesIn(kPaletteLoads),
                         harness::caseName<PaletteLoadCase>);

// A palette load walks its one line of the image as a tile load would, a step of 8 bytes of an
// 8-bit image, 2 of a 16-bit one or 8 of a 32-bit one at a time, each step's first 16 bits the
// entry (as many entries as steps cover the line: SH - SL + 1 texels over 8, 1 or 2). The step
// moves the load tile's coordinate by 8, 4 or 2 texels, which the palette load takes in quarter
// texels, and the tile's size turns that into TMEM's 16-bit halves as for its texels (a 4-bit tile
// a quarter of them, an 8-bit one half, 16- and 32-bit ones all): each entry goes into four halves
// from there, from the upper half wrapping within it (through a 32-bit RGBA tile into two, each
// also at its place in the other half of TMEM, as that tile's texels are split). From a 16-bit
// image through a 4-bit tile (as programs load palettes) that is entry k in word tmem + k; through
// a 16-bit tile, word tmem + 4 k. Here a palette of 16 texels loaded through each pair of sizes
// into upper TMEM (filled first by a block load) is drawn back as 16-bit RGBA tiles of a line of 4
// words, 16 x 128 texels from TMEM 0x800 and 16 x 256 from 0x000, at DsDx 1/8 and DtDy 5/16.
// The image's and the load tile's pixel sizes.
class PaletteLoadSizes : public RdpRules, public ::testing::WithParamInterface<std::tuple<u32, u32>>
{
};

TEST_P(PaletteLoadSizes, PutEachEntryWhereTheLoadsStepsLandInTmem)
{
    const struct
    {
        u32 imageSize, tileSize;
    } c{std::get<0>(GetParam()), std::get<1>(GetParam())};
    constexpr u32 kFill = 0x1A0000, kPalette = 0x1C0000, kTexels = 16, kTmem = 256;
    const auto fillTexel = [](u32 k) { return static_cast<u16>(((k + 29) * 2654435761u) >> 16); };
    std::vector<u16> halves(2048);
    for (u32 k = 0; k < 2048; ++k)
    {
        r->w16(kFill + k * 2, fillTexel(k));
        halves[k] = fillTexel(k);
    }
    for (u32 k = 0; k < 1024; ++k)
    {
        r->w8(kPalette + k, imageByte(k * 3 + 1));
    }
    // The load's steps: bytes and texels a step, and the entries.
    const u32 stepBytes = c.imageSize == G_IM_SIZ_16b ? 2 : 8;
    const u32 stepTexels = c.imageSize == G_IM_SIZ_8b ? 8 : c.imageSize == G_IM_SIZ_16b ? 1 : 2;
    const u32 quarters = 64u >> c.imageSize;
    for (u32 k = 0; k * stepTexels < kTexels; ++k)
    {
        const u32 b = kPalette + k * stepBytes;
        const u16 entry = static_cast<u16>((imageByte((b - kPalette) * 3 + 1) << 8) |
                                           imageByte((b - kPalette + 1) * 3 + 1));
        const u32 q = k * quarters;
        const u32 shorts = c.tileSize == G_IM_SIZ_4b   ? q >> 2
                           : c.tileSize == G_IM_SIZ_8b ? q >> 1
                                                       : q;
        const u32 first = kTmem * 4 + shorts;
        const auto upper = [](u32 h) { return (h & 0x3FF) | 0x400; };
        if (c.tileSize == G_IM_SIZ_32b)
        {
            for (u32 i = 0; i < 2; ++i)
            {
                halves[upper(first + i)] = entry;
                halves[upper(first + i) & 0x3FF] = entry;
            }
        }
        else
        {
            for (u32 i = 0; i < 4; ++i)
            {
                halves[upper(first + i)] = entry;
            }
        }
    }
    std::vector<Command> list = clearList();
    append(list, {rdp::setTImg(G_IM_FMT_RGBA, G_IM_SIZ_16b, 1, kFill),
                  setTile(G_IM_FMT_RGBA, G_IM_SIZ_16b, 0, 0, 7),
                  loadBlock(7, 2047, 0),
                  rdp::setTImg(G_IM_FMT_RGBA, c.imageSize, kTexels, kPalette),
                  setTile(G_IM_FMT_RGBA, c.tileSize, 4, kTmem, 7),
                  {0xF0000000u, (7u << 24) | (((kTexels - 1) * 4) << 12)},
                  rdp::setOtherMode(harness::kOneCycle | kTextureFilterNoConvert, 0),
                  rdp::setCombine(kTexel0Both)});
    constexpr s32 kX[2] = {16, 176}, kY = 8, kWide = 128, kHigh = 224;
    const u32 kTileTmem[2] = {kTmem, 0}, kTileRows[2] = {128, 256};
    for (u32 i = 0; i < 2; ++i)
    {
        append(list, {setTile(G_IM_FMT_RGBA, G_IM_SIZ_16b, 4, kTileTmem[i], 0),
                      setTileSize(0, 0, 0, 15, kTileRows[i] - 1)});
        append(list,
               texRect(false, 0, kX[i], kY, kX[i] + kWide, kY + kHigh, 0, 0, 1.0 / 8, 5.0 / 16));
    }
    draw(list);
    for (u32 i = 0; i < 2; ++i)
    {
        SCOPED_TRACE(i == 0 ? "16 x 128 from 0x800" : "16 x 256 from 0x000");
        expectPicture(
            Screen(320, 240), kX[i], kY, kX[i] + kWide - 1, kY + kHigh - 1,
            [&](s32 x, s32 y)
            {
                const u32 s = static_cast<u32>(x - kX[i]) / 8;
                const u32 t = static_cast<u32>(y - kY) * 10 / 32;
                const u32 h = ((kTileTmem[i] + 4 * t) * 4 + s) ^ ((t & 1) * 2);
                return rgb5551(halves[h & 0x7FF]);
            },
            0);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Rules, PaletteLoadSizes,
    ::testing::Combine(::testing::Values(G_IM_SIZ_8b, G_IM_SIZ_16b, G_IM_SIZ_32b),
                       ::testing::Values(G_IM_SIZ_4b, G_IM_SIZ_8b, G_IM_SIZ_16b, G_IM_SIZ_32b)),
    [](const ::testing::TestParamInfo<std::tuple<u32, u32>> &info)
    {
        const auto bits = [](u32 size) { return std::to_string(4u << size); };
        return bits(std::get<0>(info.param)) + "_bit_image_" + bits(std::get<1>(info.param)) +
               "_bit_tile";
    });

// A palette drawn back from upper TMEM by a 16-bit tile of one word a line: row t of the tile is
// word tmem + t, entry t four times over, a strip four texels wide down the tile. The tile's own
// size and line say what it reads, whatever an earlier texture load left at that TMEM address.
TEST_F(RdpRules, APaletteLoadDrawnBackByATileOfOneWordALine)
{
    constexpr u32 kTexture = 0x180000, kPalette = 0x1C0000, kEntries = 48;
    const auto entry = [](u32 k) { return static_cast<u16>((((k + 9) * 2246822519u) >> 16) | 1); };
    for (u32 k = 0; k < 256; ++k)
    {
        r->w16(kPalette + k * 2, entry(k));
        r->w16(kTexture + k * 2, static_cast<u16>(0xF801 + k));
    }
    std::vector<Command> list = clearList();
    // A 64 x 2 texture loaded at the palette's place first.
    append(list, {rdp::setTImg(G_IM_FMT_RGBA, G_IM_SIZ_16b, 64, kTexture),
                  setTile(G_IM_FMT_RGBA, G_IM_SIZ_16b, 16, 256, 7), loadTile(7, 0, 0, 63, 1)});
    // Wrapped at 4 texels across and 64 rows down.
    Command drawTile = setTile(G_IM_FMT_RGBA, G_IM_SIZ_16b, 1, 256, 0);
    drawTile.second |= (6u << 14) | (2u << 4);
    for (const s32 x0 : {40, 60})
    {
        append(list, {rdp::setTImg(G_IM_FMT_RGBA, G_IM_SIZ_16b, 1, kPalette),
                      setTile(G_IM_FMT_RGBA, G_IM_SIZ_4b, 0, 256, 7),
                      {0xF0000000u, (7u << 24) | (((kEntries - 1) * 4) << 12)},
                      drawTile,
                      setTileSize(0, 0, 0, 3, kEntries - 1),
                      rdp::setOtherMode(harness::kOneCycle | kTextureFilterNoConvert, 0),
                      rdp::setCombine(kTexel0Both)});
        append(list, texRect(false, 0, x0, 40, x0 + 4, 40 + kEntries, 0, 0, 1, 1));
    }
    draw(list);
    expectPicture(
        Screen(320, 240), 38, 38, 66, 40 + kEntries + 2,
        [&](s32 x, s32 y)
        {
            const bool in = y >= 40 && y < 40 + static_cast<s32>(kEntries) &&
                            ((x >= 40 && x < 44) || (x >= 60 && x < 64));
            return in ? rgb5551(entry(static_cast<u32>(y - 40))) : 0u;
        },
        3);
}

// A texture loaded as 16-bit RGBA and read by a colour-index tile: TMEM holds the image's bytes as
// they are, so the tile reads four 4-bit or two 8-bit indices from each loaded texel, from the high
// bits down, and draws them through the palette (in one cycle with bi_lerp0 set: no conversion).
// The rows keep the load's line and its swap of odd rows' words, whether the load's tile is the
// one drawn or another, and whether the image came from the CPU or the RDP drew it; copy mode
// writes the entries so read.
struct IndicesOfRgbaLoadCase
{
    const char *what;
    u32 size;     // of the colour-index tile
    u32 palette;  // of a 4-bit tile
    u32 loadTile; // the tile of the load: 0 is the tile drawn
    bool drawn;   // the image drawn by the RDP first, a 16-bit colour image filled with kIndexFill
    bool copy;    // drawn in copy mode, else in one cycle
};

constexpr u32 kIndexFill = 0x1234ABCDu;

const IndicesOfRgbaLoadCase kIndicesOfRgbaLoads[] = {
    {"CI4 palette 0", G_IM_SIZ_4b, 0, 7, false, false},
    {"CI4 palette 7 loaded by the tile drawn", G_IM_SIZ_4b, 7, 0, false, false},
    {"CI8", G_IM_SIZ_8b, 0, 7, false, false},
    {"CI8 loaded by the tile drawn", G_IM_SIZ_8b, 0, 0, false, false},
    {"CI4 of an image the RDP drew", G_IM_SIZ_4b, 2, 0, true, false},
    {"CI8 of an image the RDP drew", G_IM_SIZ_8b, 0, 7, true, false},
    {"CI4 palette 5 in copy mode", G_IM_SIZ_4b, 5, 7, false, true},
    {"CI8 loaded by the tile drawn in copy mode", G_IM_SIZ_8b, 0, 0, false, true},
    {"CI4 of an image the RDP drew in copy mode", G_IM_SIZ_4b, 1, 7, true, true},
    {"CI8 of an image the RDP drew in copy mode", G_IM_SIZ_8b, 0, 0, true, true},
};

void PrintTo(const IndicesOfRgbaLoadCase &c, std::ostream *os)
{
    *os << c.what;
}

class IndicesOfRgbaLoads : public RdpRules,
                           public ::testing::WithParamInterface<IndicesOfRgbaLoadCase>
{
};

TEST_P(IndicesOfRgbaLoads, DrawThroughThePalette)
{
    const IndicesOfRgbaLoadCase &c = GetParam();
    constexpr u32 kTexture = 0x180000, kPalette = 0x1C0000;
    constexpr u32 kTexels16 = 8;
    constexpr s32 kRows = 4; // rows of the 16-bit image
    const u32 perTexel = c.size == G_IM_SIZ_4b ? 4 : 2;
    const u32 width = kTexels16 * perTexel;
    const auto byteOf = [&](u32 k)
    { return c.drawn ? static_cast<u8>(kIndexFill >> (24 - 8 * (k & 3))) : imageByte(k); };
    for (u32 k = 0; k < kTexels16 * kRows * 2; ++k)
    {
        r->w8(kTexture + k, imageByte(k));
    }
    for (u32 k = 0; k < 256; ++k)
    {
        r->w16(kPalette + k * 2, paletteEntry(k));
    }
    constexpr u32 kLine = kTexels16 * 2 / 8;
    std::vector<Command> list = clearList();
    if (c.drawn)
    {
        append(list, {rdp::setCImg(G_IM_FMT_RGBA, G_IM_SIZ_16b, kTexels16, kTexture),
                      rdp::setScissor(0, 0, kTexels16, kRows),
                      rdp::setFillColor(kIndexFill),
                      rdp::fillRect(0, 0, kTexels16 - 1, kRows - 1),
                      {0xE7000000u, 0u}, // pipe sync
                      rdp::setCImg(G_IM_FMT_RGBA, G_IM_SIZ_16b, 320, kColour),
                      rdp::setScissor(0, 0, 320, 240)});
    }
    append(list, {rdp::setTImg(G_IM_FMT_RGBA, G_IM_SIZ_16b, 1, kPalette),
                  setTile(0, 0, 0, 256, 7),
                  {0xF0000000u, (7u << 24) | ((255u * 4) << 12)},
                  rdp::setTImg(G_IM_FMT_RGBA, G_IM_SIZ_16b, kTexels16, kTexture),
                  setTile(G_IM_FMT_RGBA, G_IM_SIZ_16b, kLine, 0, c.loadTile),
                  loadTile(c.loadTile, 0, 0, kTexels16 - 1, kRows - 1),
                  setTile(G_IM_FMT_CI, c.size, kLine, 0, 0, c.palette),
                  setTileSize(0, 0, 0, width - 1, kRows - 1),
                  rdp::setOtherMode((c.copy ? harness::kCopy : harness::kOneCycle) |
                                        (G_TT_RGBA16 << 14) | (4u << 9),
                                    0),
                  rdp::setCombine(kTexel0Both)});
    constexpr s32 x0 = 40, y0 = 40;
    const s32 x1 = x0 + static_cast<s32>(width), y1 = y0 + kRows;
    append(list, c.copy ? texRect(false, 0, x0, y0, x1 - 1, y1 - 1, 0, 0, 4, 1)
                        : texRect(false, 0, x0, y0, x1, y1, 0, 0, 1, 1));
    draw(list);
    expectPicture(
        Screen(320, 240), x0 - 2, y0 - 2, x0 + static_cast<s32>(width) + 2, y0 + kRows + 2,
        [&](s32 x, s32 y)
        {
            if (x < x0 || x >= x0 + static_cast<s32>(width) || y < y0 || y >= y0 + kRows)
            {
                return 0u;
            }
            const u32 s = static_cast<u32>(x - x0), t = static_cast<u32>(y - y0);
            const u8 byte = byteOf(t * kTexels16 * 2 + (c.size == G_IM_SIZ_4b ? s / 2 : s));
            const u32 index = c.size == G_IM_SIZ_8b ? byte
                              : (s & 1) != 0        ? (c.palette << 4) | (byte & 0xFu)
                                                    : (c.palette << 4) | (byte >> 4);
            return rgb5551(paletteEntry(index));
        },
        3);
}

INSTANTIATE_TEST_SUITE_P(Rules, IndicesOfRgbaLoads, ::testing::ValuesIn(kIndicesOfRgbaLoads),
                         harness::caseName<IndicesOfRgbaLoadCase>);

// Copy mode writes each texel's 16 bits into the 16-bit colour image as they are: a colour-index
// texel through the palette writes its entry's word, an IA16 entry's intensity and alpha bytes
// read as red, green, blue and the alpha bit, whatever the filter the other mode names. Where the
// alpha compare is on, a texel whose word has its low bit clear leaves the pixel.
struct CopyTexelCase
{
    const char *what;
    u32 size;   // of the colour-index tile
    u32 tlut;   // G_TT_RGBA16 or G_TT_IA16
    u32 filter; // the other mode's texture filter
    bool alphaCompare;
    u32 palette; // of a 4-bit tile
};

const CopyTexelCase kCopyTexels[] = {
    {"CI4 IA16 entries", G_IM_SIZ_4b, G_TT_IA16, G_TF_POINT, false, 3},
    {"CI4 IA16 entries filtered", G_IM_SIZ_4b, G_TT_IA16, G_TF_BILERP, false, 0},
    {"CI4 RGBA16 entries filtered", G_IM_SIZ_4b, G_TT_RGBA16, G_TF_BILERP, false, 5},
    {"CI8 RGBA16 entries averaged", G_IM_SIZ_8b, G_TT_RGBA16, G_TF_AVERAGE, false, 0},
    {"CI8 IA16 entries", G_IM_SIZ_8b, G_TT_IA16, G_TF_POINT, false, 0},
    {"CI4 RGBA16 entries alpha compared", G_IM_SIZ_4b, G_TT_RGBA16, G_TF_POINT, true, 1},
    {"CI8 IA16 entries alpha compared", G_IM_SIZ_8b, G_TT_IA16, G_TF_BILERP, true, 0},
};

void PrintTo(const CopyTexelCase &c, std::ostream *os)
{
    *os << c.what;
}

class CopyModeTexels : public RdpRules, public ::testing::WithParamInterface<CopyTexelCase>
{
};

TEST_P(CopyModeTexels, WriteThePalettesWordsAsTheyAre)
{
    const CopyTexelCase &c = GetParam();
    constexpr u32 kTexture = 0x180000, kPalette = 0x1C0000;
    constexpr u32 kRowBytes = 16, kRows = 4;
    const u32 width = c.size == G_IM_SIZ_4b ? kRowBytes * 2 : kRowBytes;
    for (u32 k = 0; k < kRowBytes * kRows; ++k)
    {
        r->w8(kTexture + k, imageByte(k));
    }
    for (u32 k = 0; k < 256; ++k)
    {
        r->w16(kPalette + k * 2, paletteEntry(k));
    }
    constexpr u32 kLine = kRowBytes / 8;
    std::vector<Command> list = clearList();
    append(list, {rdp::setTImg(G_IM_FMT_RGBA, G_IM_SIZ_16b, 1, kPalette),
                  setTile(0, 0, 0, 256, 7),
                  {0xF0000000u, (7u << 24) | ((255u * 4) << 12)}});
    append(list, {rdp::setTImg(G_IM_FMT_CI, G_IM_SIZ_8b, kRowBytes, kTexture),
                  setTile(G_IM_FMT_CI, G_IM_SIZ_8b, kLine, 0, 7),
                  loadTile(7, 0, 0, kRowBytes - 1, kRows - 1),
                  setTile(G_IM_FMT_CI, c.size, kLine, 0, 0, c.palette),
                  setTileSize(0, 0, 0, width - 1, kRows - 1),
                  rdp::setOtherMode(harness::kCopy | (c.tlut << 14) | (c.filter << 12),
                                    c.alphaCompare ? 1u : 0u)});
    constexpr s32 x0 = 40, y0 = 40;
    const s32 w = static_cast<s32>(width);
    append(list, texRect(false, 0, x0, y0, x0 + w - 1, y0 + kRows - 1, 0, 0, 4, 1));
    draw(list);
    // The pixel's word in the colour image, 1 where the alpha compare left the cleared pixel.
    const auto word = [&](s32 x, s32 y) -> u16
    {
        if (x < x0 || x >= x0 + w || y < y0 || y >= y0 + static_cast<s32>(kRows))
        {
            return 1;
        }
        const u32 s = static_cast<u32>(x - x0), t = static_cast<u32>(y - y0);
        const u8 byte = imageByte(t * kRowBytes + (c.size == G_IM_SIZ_4b ? s / 2 : s));
        const u32 index = c.size == G_IM_SIZ_8b ? byte
                          : (s & 1) != 0        ? (c.palette << 4) | (byte & 0xFu)
                                                : (c.palette << 4) | (byte >> 4);
        const u16 e = paletteEntry(index);
        return c.alphaCompare && (e & 1) == 0 ? u16{1} : e;
    };
    expectPicture(
        Screen(320, 240), x0 - 2, y0 - 2, x0 + w + 2, y0 + kRows + 2,
        [&](s32 x, s32 y) { return rgb5551(word(x, y)); }, 0);
    expectColourWords(x0, y0, x0 + w, y0 + static_cast<s32>(kRows), word);
}

INSTANTIATE_TEST_SUITE_P(Rules, CopyModeTexels, ::testing::ValuesIn(kCopyTexels),
                         harness::caseName<CopyTexelCase>);

// One cycle reads a palette entry's 16 bits as copy mode writes them: an IA16 entry as an RGBA
// 5551 one (0x6B58 is 107, 107, 99), an RGBA16 entry as it is. The texture is CI4, drawn as the
// palette test programs draw it (the TLUT of the type given, bilinear filter with bi_lerp0 set,
// force blend of the pixel over itself with image read) at a step of a texel a pixel.
TEST_F(RdpRules, OneCycleReadsPaletteEntriesAsCopyModeWritesThem)
{
    constexpr u32 kTexture = 0x180000, kPalette = 0x1C0000, kW = 16, kH = 4;
    const u16 entries[4] = {0x6B58, 0xF07F, 0x07FD, 0x1234};
    for (u32 i = 0; i < 16; ++i)
    {
        r->w16(kPalette + i * 2, entries[i & 3]);
    }
    // Row t, column s holds index (s + t) & 3.
    for (u32 t = 0; t < kH; ++t)
    {
        for (u32 s = 0; s < kW; s += 2)
        {
            r->w8(kTexture + t * kW / 2 + s / 2,
                  static_cast<u8>((((s + t) & 3) << 4) | ((s + t + 1) & 3)));
        }
    }
    std::vector<Command> list = clearList();
    constexpr s32 x0 = 40, y0 = 40;
    const u32 tluts[2] = {G_TT_IA16, G_TT_RGBA16};
    for (u32 k = 0; k < 2; ++k)
    {
        const s32 y = y0 + s32(k * (kH + 2));
        append(list, {rdp::setTImg(G_IM_FMT_RGBA, G_IM_SIZ_16b, 1, kPalette),
                      setTile(0, 0, 0, 256, 7),
                      {0xF0000000u, (7u << 24) | ((15u * 4) << 12)},
                      rdp::setTImg(G_IM_FMT_CI, G_IM_SIZ_8b, kW / 2, kTexture),
                      setTile(G_IM_FMT_CI, G_IM_SIZ_8b, 1, 0, 7),
                      loadTile(7, 0, 0, kW / 2 - 1, kH - 1),
                      setTile(G_IM_FMT_CI, G_IM_SIZ_4b, 1, 0, 0),
                      setTileSize(0, 0, 0, kW - 1, kH - 1),
                      rdp::setOtherMode((tluts[k] << 14) | (G_TF_BILERP << 12) | (1u << 11),
                                        (1u << 14) | (1u << 6)),
                      rdp::setCombine(kTexel0Both)});
        append(list, texRect(false, 0, x0, y, x0 + kW, y + kH, 0, 0, 1, 1));
    }
    draw(list);
    expectPicture(
        Screen(320, 240), x0 - 2, y0 - 2, x0 + s32(kW) + 2, y0 + 2 * s32(kH) + 4,
        [&](s32 x, s32 y)
        {
            const s32 row = (y - y0) % s32(kH + 2);
            if (x < x0 || x >= x0 + s32(kW) || y < y0 || y >= y0 + 2 * s32(kH + 2) ||
                row >= s32(kH))
            {
                return 0u;
            }
            return rgb5551(entries[u32(x - x0 + row) & 3]);
        },
        3);
}

// An 8-bit colour image takes a byte a pixel: in fill mode column x gets byte x & 3 of the fill
// word, from the top; in one cycle the combiner's red. Loaded back as CI8 texels, its bytes are
// indices into the palette.
TEST_F(RdpRules, AnEightBitColourImageReadsBackAsColourIndices)
{
    constexpr u32 kIndices = 0x180000, kPalette = 0x1C0000;
    constexpr u32 kWidth = 32, kHeight = 8;
    const auto entry = [](u32 k) { return static_cast<u16>((((k + 5) * 2246822519u) >> 16) | 1); };
    for (u32 k = 0; k < 256; ++k)
    {
        r->w16(kPalette + k * 2, entry(k));
    }
    constexpr u32 kFillBytes = 0x05102040u, kPrimRed = 0x33;
    std::vector<Command> list = clearList();
    append(list, {rdp::setCImg(G_IM_FMT_CI, G_IM_SIZ_8b, kWidth, kIndices),
                  rdp::setScissor(0, 0, kWidth, kHeight),
                  rdp::setOtherMode(harness::kFill, 0),
                  rdp::setFillColor(kFillBytes),
                  rdp::fillRect(0, 0, kWidth - 1, 3),
                  rdp::setOtherMode(harness::kOneCycle, 0),
                  rdp::setCombine(kPrimBothCycles),
                  {0xFA000000u, (kPrimRed << 24) | 0x8040FFu},
                  rdp::fillRect(0, 4, kWidth, kHeight),
                  {0xE7000000u, 0u}, // pipe sync
                  rdp::setCImg(G_IM_FMT_RGBA, G_IM_SIZ_16b, 320, kColour),
                  rdp::setScissor(0, 0, 320, 240)});
    append(list, paletteAndCi8Tile(kPalette, kIndices, kWidth, kHeight));
    append(list, {rdp::setOtherMode(
                      harness::kOneCycle | (G_TT_RGBA16 << 14) | kTextureFilterNoConvert, 0),
                  rdp::setCombine(kTexel0Both)});
    constexpr s32 x0 = 40, y0 = 40, y1 = 60;
    append(list, texRect(false, 0, x0, y0, x0 + kWidth, y0 + kHeight, 0, 0, 1, 1));
    // Drawn on again after the load (in one cycle, on the GPU alone), the image is read again:
    // its first two rows hold another index now.
    constexpr u32 kSecondRed = 0x77;
    append(list, {{0xE7000000u, 0u},
                  rdp::setCImg(G_IM_FMT_CI, G_IM_SIZ_8b, kWidth, kIndices),
                  rdp::setScissor(0, 0, kWidth, kHeight),
                  rdp::setOtherMode(harness::kOneCycle, 0),
                  rdp::setCombine(kPrimBothCycles),
                  {0xFA000000u, (kSecondRed << 24) | 0x8040FFu},
                  rdp::fillRect(0, 0, kWidth, 2),
                  {0xE7000000u, 0u},
                  rdp::setCImg(G_IM_FMT_RGBA, G_IM_SIZ_16b, 320, kColour),
                  rdp::setScissor(0, 0, 320, 240),
                  rdp::setTImg(G_IM_FMT_CI, G_IM_SIZ_8b, kWidth, kIndices),
                  setTile(G_IM_FMT_CI, G_IM_SIZ_8b, kWidth / 8, 0, 7),
                  loadTile(7, 0, 0, kWidth - 1, kHeight - 1),
                  rdp::setOtherMode(
                      harness::kOneCycle | (G_TT_RGBA16 << 14) | kTextureFilterNoConvert, 0),
                  rdp::setCombine(kTexel0Both)});
    append(list, texRect(false, 0, x0, y1, x0 + kWidth, y1 + kHeight, 0, 0, 1, 1));
    draw(list);
    expectPicture(
        Screen(320, 240), x0 - 2, y0 - 2, x0 + kWidth + 2, y1 + kHeight + 2,
        [&](s32 x, s32 y)
        {
            const bool second = y >= y1;
            const s32 top = second ? y1 : y0;
            if (x < x0 || x >= x0 + static_cast<s32>(kWidth) || y < top ||
                y >= top + static_cast<s32>(kHeight))
            {
                return 0u;
            }
            const u32 column = static_cast<u32>(x - x0);
            const s32 row = y - top;
            const u32 index = second && row < 2 ? kSecondRed
                              : row < 4         ? (kFillBytes >> (24 - 8 * (column & 3))) & 0xFF
                                                : kPrimRed;
            return rgb5551(entry(index));
        },
        3);
}

// The 8-bit colour image of 320 bytes a line at kColour, the full scissor, filled with the fill
// word's bytes in turn; then a pipe sync.
std::vector<Command> eightBitImageFilled(u32 fill)
{
    return {rdp::setCImg(G_IM_FMT_CI, G_IM_SIZ_8b, 320, kColour),
            rdp::setScissor(0, 0, 320, 240),
            rdp::setOtherMode(harness::kFill, 0),
            rdp::setFillColor(fill),
            rdp::fillRect(0, 0, 319, 239),
            {0xE7000000u, 0u}};
}

// The VI showing the 8-bit image as 160 16-bit pixels a line, each on two screen pixels.
void showEightBitImage(harness::Renderer &renderer)
{
    renderer.reg(harness::Renderer::VI_WIDTH) = 160;
    renderer.reg(harness::Renderer::VI_X_SCALE) = 0x100;
    VI_UpdateSize();
    DisplayWindow::get().updateScale();
}

// The screen's lines y0 .. y1 against the 8-bit image's bytes (byteAt(x, line)) as the VI shows
// them, each pair of bytes a 16-bit pixel; the columns the VI hides at the edges are left out.
void expectEightBitPicture(s32 y0, s32 y1, const std::function<u32(u32, u32)> &byteAt)
{
    expectPicture(
        Screen(320, 240), 16, y0, 303, y1,
        [&](s32 x, s32 y)
        {
            const u32 p = static_cast<u32>(x) / 2, line = static_cast<u32>(y);
            return rgb5551(static_cast<u16>((byteAt(p * 2, line) << 8) | byteAt(p * 2 + 1, line)));
        },
        3);
}

// An 8-bit colour image of 320 bytes a line, shown by the VI as 160 16-bit pixels a line: a fill
// writes the bytes of its fill word in turn, a copy-mode rectangle of CI8 texels copies their
// bytes one a pixel, and each pair of bytes is the 16-bit pixel the VI shows.
TEST_F(RdpRules, AnEightBitColourImageIsShownAsTheVisSixteenBitPixels)
{
    constexpr u32 kTexture = 0x180000, kTexels = 32, kRows = 16;
    // Indices of 0 among them reach RDRAM as the others do.
    const auto texel = [](u32 k) { return k % 5 == 0 ? u8(0) : imageByte(k); };
    for (u32 k = 0; k < kTexels * kRows; ++k)
    {
        r->w8(kTexture + k, texel(k));
    }
    constexpr u32 kFill = 0xFF01FF01u;
    constexpr u32 x0 = 64, y0 = 100; // the rectangle, in bytes of the image
    std::vector<Command> list = eightBitImageFilled(kFill);
    append(list, loadedTile0(G_IM_FMT_CI, G_IM_SIZ_8b, kTexels, kRows, kTexture));
    list.push_back(rdp::setOtherMode(harness::kCopy, 0));
    append(list, texRect(false, 0, x0, y0, x0 + kTexels - 1, y0 + kRows - 1, 0, 0, 4, 1));
    showEightBitImage(*r);
    draw(list);
    expectEightBitPicture(80, 140,
                          [&](u32 x, u32 y) -> u32
                          {
                              if (x >= x0 && x < x0 + kTexels && y >= y0 && y < y0 + kRows)
                              {
                                  return texel((y - y0) * kTexels + x - x0);
                              }
                              return (kFill >> (24 - 8 * (x & 3))) & 0xFF;
                          });
}

// Copy mode into an 8-bit colour image writes a 64-bit word of eight pixels a cycle: with the TLUT
// on, the word holds four palette entries (of texels s .. s + 3 from the word's s), so pixels 2 k
// and 2 k + 1 of the word take the high and the low byte of entry k. The alpha compare keeps a pair
// of pixels where a byte of the word's second half reaches the blend colour's alpha: pair k
// compares byte 4 + k, the high and low bytes of entries 2 and 3. Here a CI8 image filled with
// FF01FF01 and 256 copy-mode 8 x 8 CI8 rectangles of a 16 x 16 texture, as programs draw a grid of
// palette squares, shown by the VI as 16-bit pixels (two bytes each).
struct CopyEntryBytesCase
{
    const char *what;
    bool highBytesOnly; // entries k << 8 (every alpha bit clear), else both bytes varied
    bool alphaCompare;
    u32 blendAlpha;
};

const CopyEntryBytesCase kCopyEntryBytes[] = {
    {"entries of clear alpha bits", true, false, 0},
    {"entries of clear alpha bits compared against 0", true, true, 0},
    {"entries compared against the blend alpha", false, true, 0x60},
};

void PrintTo(const CopyEntryBytesCase &c, std::ostream *os)
{
    *os << c.what;
}

class CopyModeEntryBytes : public RdpRules, public ::testing::WithParamInterface<CopyEntryBytesCase>
{
};

TEST_P(CopyModeEntryBytes, FillEachPairOfPixelsWithAnEntrysBytes)
{
    const CopyEntryBytesCase &c = GetParam();
    constexpr u32 kTexture = 0x180000, kPalette = 0x1C0000, kSide = 16;
    const auto entry = [&](u32 k)
    { return static_cast<u16>(c.highBytesOnly ? k << 8 : paletteEntry(k)); };
    for (u32 k = 0; k < 256; ++k)
    {
        r->w16(kPalette + k * 2, entry(k));
        r->w8(kTexture + k, static_cast<u8>(k)); // texel (s, t) is index 16 t + s
    }
    constexpr u32 kFill = 0xFF01FF01u;
    constexpr s32 kGridX = 32, kGridY = 40; // in bytes of the image
    std::vector<Command> list = eightBitImageFilled(kFill);
    append(list, {rdp::setTImg(G_IM_FMT_RGBA, G_IM_SIZ_16b, 1, kPalette),
                  setTile(0, 0, 0, 256, 7),
                  {0xF0000000u, (7u << 24) | ((255u * 4) << 12)},
                  rdp::setTImg(G_IM_FMT_CI, G_IM_SIZ_8b, kSide, kTexture),
                  setTile(G_IM_FMT_CI, G_IM_SIZ_8b, kSide / 8, 0, 7),
                  loadTile(7, 0, 0, kSide - 1, kSide - 1)});
    // The drawn tile wraps at 16 texels both ways.
    Command tile = setTile(G_IM_FMT_CI, G_IM_SIZ_8b, kSide / 8, 0, 0);
    tile.second |= (4u << 14) | (4u << 4);
    append(list, {tile,
                  setTileSize(0, 0, 0, kSide - 1, kSide - 1),
                  {0xF9000000u, 0xFFFFFF00u | c.blendAlpha},
                  rdp::setOtherMode(harness::kCopy | (G_TT_RGBA16 << 14), c.alphaCompare ? 1 : 0)});
    // Square (col, row) from texel (4 (col % 4), row), a line of texels a line.
    for (u32 row = 0; row < 16; ++row)
    {
        for (u32 col = 0; col < 16; ++col)
        {
            const double x = kGridX + 8 * col, y = kGridY + 8 * row;
            append(list, texRect(false, 0, x, y, x + 7, y + 7, 4 * (col % 4), row, 4, 1));
        }
    }
    showEightBitImage(*r);
    draw(list);
    const auto byteAt = [&](u32 column, u32 line) -> u32
    {
        const s32 x = static_cast<s32>(column), y = static_cast<s32>(line);
        const u32 fill = (kFill >> (24 - 8 * (x & 3))) & 0xFF;
        const s32 col = (x - kGridX) / 8, row = (y - kGridY) / 8;
        if (x < kGridX || y < kGridY || col >= 16 || row >= 16)
        {
            return fill;
        }
        const u32 j = static_cast<u32>(x - kGridX) % 8, k = j / 2;
        const u32 s = 4 * (static_cast<u32>(col) % 4),
                  t = static_cast<u32>(y - kGridY - 8 * row + row) % kSide;
        const auto entryByte = [&](u32 n, u32 low)
        {
            const u16 e = entry(t * kSide + (s + n) % kSide);
            return low != 0 ? e & 0xFFu : u32(e >> 8);
        };
        if (c.alphaCompare && entryByte(2 + k / 2, k & 1) < c.blendAlpha)
        {
            return fill;
        }
        return entryByte(k, j & 1);
    };
    expectEightBitPicture(kGridY - 4, kGridY + 16 * 8 + 4, byteAt);
}

INSTANTIATE_TEST_SUITE_P(Rules, CopyModeEntryBytes, ::testing::ValuesIn(kCopyEntryBytes),
                         harness::caseName<CopyEntryBytesCase>);

// Fill-mode triangles in an 8-bit colour image take byte x & 3 of the fill word at column x, as
// fill rectangles do, whether the GPU decides the coverage from the triangle's edges or the walk's
// own spans are drawn. The image is read back from RDRAM, where a colour-index load copies it.
TEST_F(RdpRules, FillTriangleInAnEightBitImageTakesAByteOfTheFillWordByColumn)
{
    constexpr u32 kImage = 0x180000, kWidth = 32, kHeight = 8;
    constexpr u32 kFillBytes = 0x05102040u, kBackground = 0x01010101u;
    // The reach rule of fill mode: every pixel a quarter line reaches, from x = 2 to 2y + 3.
    const Triangle t{true, 0, kHeight, kHeight, {2, 0}, {2, 2}, {2, 2}};
    const bool edgeCoverage = graphics::Context::EdgeCoverage;
    for (const bool edges : {true, false})
    {
        graphics::Context::EdgeCoverage = edges && edgeCoverage;
        std::vector<Command> list = {rdp::setCImg(G_IM_FMT_CI, G_IM_SIZ_8b, kWidth, kImage),
                                     rdp::setScissor(0, 0, kWidth, kHeight),
                                     rdp::setOtherMode(harness::kFill, 0),
                                     rdp::setFillColor(kBackground),
                                     rdp::fillRect(0, 0, kWidth - 1, kHeight - 1),
                                     rdp::setFillColor(kFillBytes)};
        append(list, fillTriangle(t));
        append(list, {{0xE7000000u, 0u}, // pipe sync
                      rdp::setCImg(G_IM_FMT_RGBA, G_IM_SIZ_16b, 320, kColour),
                      rdp::setScissor(0, 0, 320, 240),
                      rdp::setTImg(G_IM_FMT_CI, G_IM_SIZ_8b, kWidth, kImage),
                      setTile(G_IM_FMT_CI, G_IM_SIZ_8b, kWidth / 8, 0, 7),
                      loadTile(7, 0, 0, kWidth - 1, kHeight - 1)});
        draw(list);
        graphics::Context::EdgeCoverage = edgeCoverage;
        u32 misses = 0;
        for (u32 y = 0; y < kHeight; ++y)
        {
            for (u32 x = 0; x < kWidth; ++x)
            {
                const u32 a = kImage + y * kWidth + x;
                const u32 got = (r->r32(a & ~3u) >> (24 - 8 * (a & 3))) & 0xFF;
                const bool in = x >= 2 && x <= 2 * y + 3;
                const u32 want = ((in ? kFillBytes : kBackground) >> (24 - 8 * (x & 3))) & 0xFF;
                if (got != want && ++misses <= 6)
                {
                    ADD_FAILURE() << (edges ? "edges" : "spans") << ", pixel " << x << ", " << y
                                  << ": " << got << ", expected " << want;
                }
            }
        }
        EXPECT_EQ(misses, 0u) << (edges ? "edges" : "spans");
    }
}

// An 8-bit colour image copied to RDRAM (here by a colour-index load of it) writes the bytes the
// RDP drew, an index of 0 among them, in one cycle and in fill mode alike; the bytes it did not
// draw keep what RDRAM held, written by the CPU before, after and between the draws. Bytes the CPU
// wrote over a picture already copied are taken in before the RDP draws on it again, so that the
// same index drawn there again reaches RDRAM too.
TEST_F(RdpRules, AnEightBitImageCopiedToRdramTakesTheDrawnBytesAndKeepsTheRest)
{
    constexpr u32 kImage = 0x180000, kWidth = 32, kHeight = 8;
    constexpr u32 kFillBytes = 0x00330044u, kCpuByte = 0x11;
    std::vector<u8> bytes(kWidth * kHeight);
    for (u32 k = 0; k < kWidth * kHeight; ++k)
    {
        bytes[k] = static_cast<u8>(imageByte(k) | 0x80);
        r->w8(kImage + k, bytes[k]);
    }
    const auto write = [&](u32 y, u32 x0, u32 x1, const std::function<u8(u32)> &value, bool cpu)
    {
        for (u32 x = x0; x < x1; ++x)
        {
            bytes[y * kWidth + x] = value(x);
            if (cpu)
            {
                r->w8(kImage + y * kWidth + x, value(x));
            }
        }
    };
    const std::vector<Command> zeroRect = {rdp::setCImg(G_IM_FMT_CI, G_IM_SIZ_8b, kWidth, kImage),
                                           rdp::setScissor(0, 0, kWidth, kHeight),
                                           rdp::setOtherMode(harness::kOneCycle, 0),
                                           rdp::setCombine(kPrimBothCycles),
                                           {0xFA000000u, 0x000000FFu},
                                           rdp::fillRect(4, 0, 12, 2)};
    const std::vector<Command> copy = {{0xE7000000u, 0u}, // pipe sync
                                       rdp::setCImg(G_IM_FMT_RGBA, G_IM_SIZ_16b, 320, kColour),
                                       rdp::setScissor(0, 0, 320, 240),
                                       rdp::setTImg(G_IM_FMT_CI, G_IM_SIZ_8b, kWidth, kImage),
                                       setTile(G_IM_FMT_CI, G_IM_SIZ_8b, kWidth / 8, 0, 7),
                                       loadTile(7, 0, 0, kWidth - 1, kHeight - 1)};
    const auto expectBytes = [&](const char *round)
    {
        u32 misses = 0;
        for (u32 k = 0; k < kWidth * kHeight; ++k)
        {
            const u32 a = kImage + k;
            const u32 got = (r->r32(a & ~3u) >> (24 - 8 * (a & 3))) & 0xFF;
            if (got != bytes[k] && ++misses <= 6)
            {
                ADD_FAILURE() << round << ", byte " << k % kWidth << ", " << k / kWidth << ": "
                              << got << ", expected " << u32(bytes[k]);
            }
        }
        EXPECT_EQ(misses, 0u) << round;
    };
    // Rows 0-1 columns 4-11 in one cycle with a red of 0, rows 4-5 columns 8-23 filled.
    std::vector<Command> list = zeroRect;
    append(list, {rdp::setOtherMode(harness::kFill, 0),
                  rdp::setFillColor(kFillBytes),
                  rdp::fillRect(8, 4, 23, 5),
                  {0xE7000000u, 0u}});
    r->rdpList(0x300000, list);
    for (u32 y : {0u, 1u})
    {
        write(
            y, 4, 12, [](u32) { return u8(0); }, false);
    }
    for (u32 y : {4u, 5u})
    {
        write(
            y, 8, 24, [&](u32 x) { return static_cast<u8>(kFillBytes >> (24 - 8 * (x & 3))); },
            false);
    }
    // Written by the CPU after the draws and before the copy: row 7.
    write(
        7, 0, kWidth, [](u32 x) { return static_cast<u8>(0x40 + x); }, true);
    draw(copy);
    expectBytes("first copy");

    // The CPU writes rows 0-1 over; the RDP draws its zeros there again.
    for (u32 y : {0u, 1u})
    {
        write(
            y, 0, kWidth, [&](u32) { return static_cast<u8>(kCpuByte); }, true);
        write(
            y, 4, 12, [](u32) { return u8(0); }, false);
    }
    list = zeroRect;
    append(list, copy);
    draw(list);
    expectBytes("drawn again");
}

} // namespace
