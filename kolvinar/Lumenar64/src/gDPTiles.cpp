// Tile descriptors and the loads into TMEM: tile, block and palette loads, with their 32-bit
// variants, and the check for loads that read an emulated frame buffer.
#include <algorithm>
#include <cstring>

#include "BufferCopy.h"
#include "CRC.h"
#include "Config.h"
#include "FrameBuffer.h"
#include "GuestMemory.h"
#include "RDP.h"
#include "TextureFilterHandler.h"
#include "gDP.h"
#include "gSP.h"

namespace
{

u16 *tmemHalves()
{
    return reinterpret_cast<u16 *>(TMEM);
}

void setTileBounds(gDPTile &tile, u32 uls, u32 ult, u32 lrs, u32 lrt)
{
    tile.uls = (uls >> 2) & 0x3FF;
    tile.ult = (ult >> 2) & 0x3FF;
    tile.lrs = (lrs >> 2) & 0x3FF;
    tile.lrt = (lrt >> 2) & 0x3FF;
    tile.fuls = uls * 0.25f;
    tile.fult = ult * 0.25f;
    tile.flrs = lrs * 0.25f;
    tile.flrt = lrt * 0.25f;
    gDP.changed |= DPCHG_TILE;
}

// The N64 word at RDRAM word index i (32-bit textures are copied as whole words).
u32 rdramWordAt(u32 wordIndex)
{
    return guest::rdramWords()[wordIndex & (RDRAMSize >> 2)];
}

} // namespace

void gDPSetTile(u32 format, u32 size, u32 line, u32 tmem, u32 tile, u32 palette, u32 cmt, u32 cms,
                u32 maskt, u32 masks, u32 shiftt, u32 shifts)
{
    gDPTile &t = gDP.tiles[tile & 7];
    t.format = format;
    t.size = size;
    t.line = line;
    t.tmem = tmem & 0x1FF;
    t.palette = palette;
    t.cmt = cmt;
    t.cms = cms;
    t.maskt = maskt;
    t.masks = masks;
    t.originalMaskT = maskt;
    t.originalMaskS = masks;
    t.shiftt = shiftt;
    t.shifts = shifts;
    if (masks == 0)
    {
        t.clamps = 1;
    }
    if (maskt == 0)
    {
        t.clampt = 1;
    }

    const u32 textureTile = gSP.texture.tile;
    if ((tile & 7) == textureTile || (tile & 7) == ((textureTile + 1) & 7))
    {
        u32 n = gDP.loadTileIdx & 7;
        while (n > textureTile + 1 && gDP.tiles[n].tmem != t.tmem)
        {
            --n;
        }
        if (n > textureTile + 1)
        {
            t.textureMode = gDP.tiles[n].textureMode;
            t.loadType = gDP.tiles[n].loadType;
            t.imageAddress = gDP.tiles[n].imageAddress;
            t.frameBufferAddress = gDP.tiles[n].frameBufferAddress;
        }
    }
    gDP.changed |= DPCHG_TILE;
}

void gDPSetTileSize(u32 tile, u32 uls, u32 ult, u32 lrs, u32 lrt)
{
    setTileBounds(gDP.tiles[tile & 7], uls, ult, lrs, lrt);
}

bool CheckForFrameBufferTexture(u32 address, u32 width, u32 bytes)
{
    FrameBufferList &fbList = frameBufferList();
    FrameBuffer *pBuffer = fbList.findBuffer(address);
    if (pBuffer == nullptr || !pBuffer->m_readable)
    {
        return false;
    }
    const u32 hacks = config.generalEmulation.hacks;
    if ((hacks & HACK_MICKEY_USA) != 0)
    {
        if (gDP.colorImage.address == gDP.depthImageAddress && pBuffer->m_copiedToRdram)
        {
            const u32 bufferBytes = (pBuffer->m_width * pBuffer->m_height << pBuffer->m_size) >> 1;
            const u32 n = std::min(guest::rdramClip(pBuffer->m_startAddress, bufferBytes),
                                   guest::rdramClip(gDP.depthImageAddress, bufferBytes));
            std::memmove(RDRAM + gDP.depthImageAddress, RDRAM + pBuffer->m_startAddress, n & ~3u);
            pBuffer->m_copiedToRdram = false;
            if (FrameBuffer *pCurrent = fbList.getCurrent())
            {
                pCurrent->m_isPauseScreen = true;
            }
        }
        if (pBuffer->m_isPauseScreen)
        {
            return false;
        }
    }
    if (gDP.otherMode.textureLUT == G_TT_RGBA16 && (hacks & HACK_STARCRAFT) != 0)
    {
        return false;
    }
    if (pBuffer->m_cfb)
    {
        fbList.removeBuffer(pBuffer->m_startAddress);
        return false;
    }
    // The bytes of an 8-bit image read as colour indices go through the palette like any CI8
    // texels: the load takes them from RDRAM, where the picture drawn since the last copy is
    // copied first.
    if (pBuffer->m_size == G_IM_SIZ_8b &&
        (gDP.otherMode.textureLUT != G_TT_NONE || gDP.textureImage.format == G_IM_FMT_CI))
    {
        if (!pBuffer->m_copiedToRdram)
        {
            ColorBufferToRDRAM::get().copyToRDRAM(pBuffer->m_startAddress, true);
        }
        return false;
    }
    if ((hacks & HACK_F1_POLE_POSITION) != 0 && pBuffer->m_isDepthBuffer)
    {
        fbList.removeBuffer(pBuffer->m_startAddress);
        return false;
    }
    const s64 widthDiff = static_cast<s64>(pBuffer->m_width) - width;
    if (address > pBuffer->m_startAddress && (widthDiff > 1 || widthDiff < -1) &&
        static_cast<u64>(address) + bytes - 1 >
            static_cast<u64>(pBuffer->m_endAddress) + ((pBuffer->m_width << pBuffer->m_size) >> 1))
    {
        return false;
    }
    if (gDP.loadTile->loadType == LOADTYPE_TILE && pBuffer->m_width != gDP.textureImage.width &&
        pBuffer->m_size != gDP.textureImage.size)
    {
        return false;
    }
    const bool valid = pBuffer->isValid(false);
    if (valid || pBuffer == fbList.getCurrent())
    {
        pBuffer->m_loadType = gDP.loadTile->loadType;
        pBuffer->m_loadTileOrigin.uls = gDP.loadTile->uls;
        pBuffer->m_loadTileOrigin.ult = gDP.loadTile->ult;
        gDP.loadTile->frameBufferAddress = pBuffer->m_startAddress;
        gDP.loadTile->textureMode = 3;
    }
    else
    {
        fbList.removeBuffer(pBuffer->m_startAddress);
    }
    for (u32 nTile = gSP.texture.tile; nTile < 6; ++nTile)
    {
        if (gDP.tiles[nTile].tmem == gDP.loadTile->tmem)
        {
            gDPTile &curTile = gDP.tiles[nTile];
            curTile.textureMode = gDP.loadTile->textureMode;
            curTile.loadType = gDP.loadTile->loadType;
            curTile.imageAddress = gDP.loadTile->imageAddress;
            curTile.frameBufferAddress = gDP.loadTile->frameBufferAddress;
        }
    }
    return valid;
}

void gDPLoadTile32b(u32 uls, u32 ult, u32 lrs, u32 lrt)
{
    if (lrt < ult || lrs < uls)
    {
        return;
    }
    const u32 width = lrs - uls + 1;
    const u32 height = lrt - ult + 1;
    const u32 line = gDP.loadTile->line;
    const u32 tbase = gDP.loadTile->tmem << 2;
    const u32 addr = gDP.textureImage.address >> 2;
    u16 *tmem16 = tmemHalves();
    for (u32 j = 0; j < height && j < 1024; ++j)
    {
        const u32 tline = tbase + line * 4 * j;
        const u32 s = (j + ult) * gDP.textureImage.width + uls;
        const u32 xorval = (j & 1) != 0 ? 3 : 1;
        for (u32 i = 0; i < width && i < 1024; ++i)
        {
            const u32 c = rdramWordAt(addr + s + i);
            const u32 ptr = ((tline + i) ^ xorval) & 0x3FF;
            tmem16[ptr] = static_cast<u16>(c >> 16);
            tmem16[ptr | 0x400] = static_cast<u16>(c & 0xFFFF);
        }
    }
}

void gDPLoadTile(u32 tile, u32 uls, u32 ult, u32 lrs, u32 lrt)
{
    gDPTile &t = gDP.tiles[tile & 7];
    setTileBounds(t, uls, ult, lrs, lrt);
    gDP.loadTileIdx = tile & 7;
    gDP.loadTile = &t;
    t.loadType = LOADTYPE_TILE;
    t.imageAddress = gDP.textureImage.address;

    if (t.lrs < t.uls || t.lrt < t.ult)
    {
        return;
    }
    const u32 width = (t.lrs - t.uls + 1) & 0x3FF;
    const u32 height = (t.lrt - t.ult + 1) & 0x3FF;
    const u32 bpl = t.line << 3;
    u32 alignedWidth = width;
    static const u32 wmask[4] = {0, 7, 3, 1};
    const u32 mask = wmask[gDP.textureImage.size & 3];
    if ((width & mask) != 0)
    {
        alignedWidth = (width & ~mask) + mask + 1;
    }

    gDPLoadTileInfo &info = gDP.loadInfo[t.tmem];
    info.texAddress = t.imageAddress;
    info.uls = static_cast<u16>(t.uls);
    info.ult = static_cast<u16>(t.ult);
    info.lrs = static_cast<u16>(t.lrs);
    info.lrt = static_cast<u16>(t.lrt);
    info.width =
        static_cast<u16>(t.masks != 0 ? std::min(width, 1u << std::min<u32>(t.masks, 15)) : width);
    info.height = static_cast<u16>(t.maskt != 0 ? std::min(height, 1u << std::min<u32>(t.maskt, 15))
                                                : height);
    info.texWidth = static_cast<u16>(gDP.textureImage.width);
    info.size = static_cast<u8>(gDP.textureImage.size);
    info.loadType = LOADTYPE_TILE;
    info.bytes = bpl * height;
    if (t.size == G_IM_SIZ_32b)
    {
        info.bytes <<= 1;
    }

    if (t.line == 0)
    {
        return;
    }
    if (t.masks == 0)
    {
        t.loadWidth = std::max(t.loadWidth, info.width);
    }
    if (t.maskt == 0)
    {
        if (gDP.otherMode.cycleType == G_CYC_2CYCLE || (t.tmem % t.line) != 0)
        {
            t.loadHeight = std::max(t.loadHeight, info.height);
        }
        else
        {
            t.loadHeight =
                std::max<u16>(t.loadHeight, static_cast<u16>(t.tmem / t.line + info.height));
        }
    }

    t.textureMode = 0;
    t.frameBufferAddress = 0;
    gDP.changed |= DPCHG_TMEM;

    u32 address = gDP.textureImage.address + t.ult * gDP.textureImage.bpl +
                  ((t.uls << gDP.textureImage.size) >> 1);
    if (config.frameBufferEmulation.enable != 0)
    {
        const u32 texWidth = gDP.textureImage.width;
        const u32 rowBytes = t.lrs > texWidth ? (texWidth > t.uls ? texWidth - t.uls : 0) : bpl;
        const s32 scissorLry = static_cast<s32>(gDP.scissor.lry);
        const u32 rows =
            static_cast<s32>(t.lrt) > scissorLry
                ? static_cast<u32>(std::max<s32>(0, scissorLry - static_cast<s32>(t.ult)))
                : height;
        if (CheckForFrameBufferTexture(address, info.width, rowBytes * rows))
        {
            return;
        }
    }

    if (t.size == G_IM_SIZ_32b)
    {
        gDPLoadTile32b(t.uls, t.ult, t.lrs, t.lrt);
        return;
    }

    // YUV rows are kept as the RDRAM words they are (U, Y0, V, Y1 from the high byte down), as a
    // block load keeps them, each row taking the line twice (the line counts the words of one of
    // its two halves, the colour pairs or the lumas), where the texel walk reads them.
    if (t.format == G_IM_FMT_YUV)
    {
        const u32 rowBytes = width * 2;
        u8 *tmem8 = reinterpret_cast<u8 *>(TMEM);
        for (u32 y = 0; y < height && address < RDRAMSize; ++y)
        {
            const u32 n = std::min<u64>(rowBytes, static_cast<u64>(RDRAMSize) - address);
            const u32 rowStart = (t.tmem + y * t.line * 2) << 3;
            for (u32 i = 0; i < n; ++i)
            {
                tmem8[(rowStart + i) & 0xFFF] = RDRAM[address + i];
            }
            address += gDP.textureImage.bpl;
            if (gDP.textureImage.bpl == 0)
            {
                break;
            }
        }
        return;
    }

    // Each row copies its aligned width, cut where RDRAM ends; a row that starts at or beyond
    // the end is not copied and ends the load.
    const u32 rowCopy = (alignedWidth << t.size) >> 1;
    const u32 qwords = (alignedWidth << t.size) >> 4;
    u8 *tmem8 = reinterpret_cast<u8 *>(TMEM);
    for (u32 y = 0; y < height; ++y)
    {
        if (address >= RDRAMSize)
        {
            break;
        }
        const u32 n = std::min<u64>(rowCopy, static_cast<u64>(RDRAMSize) - address);
        const u32 tmemAddr = (t.tmem + y * t.line) << 3;
        UnswapCopyWrap(RDRAM, address, tmem8, tmemAddr, 0xFFF, n);
        if ((y & 1) != 0)
        {
            DWordInterleaveWrap(reinterpret_cast<u32 *>(TMEM), tmemAddr >> 2, 0x3FF, qwords);
        }
        address += gDP.textureImage.bpl;
        if (gDP.textureImage.bpl == 0)
        {
            break;
        }
    }
}

void gDPLoadBlock32(u32 uls, u32 lrs, u32 dxt)
{
    const u32 line = gDP.loadTile->line;
    const u32 tbase = gDP.loadTile->tmem << 2;
    const u32 addr = gDP.loadTile->imageAddress >> 2;
    u16 *tmem16 = tmemHalves();
    u32 n = lrs >= uls ? (lrs - uls + 1) * 4 : 0;
    if (lrs == uls)
    {
        n = 1;
    }
    else if ((n & 7) != 0)
    {
        n = (n & ~7u) + 8;
    }
    // TMEM holds 1024 texels of 32 bits.
    n = std::min<u32>(n, 1024);
    if (dxt == 0)
    {
        for (u32 i = 0; i < n; ++i)
        {
            const u32 c = rdramWordAt(addr + i);
            const u32 ptr = ((tbase + i) ^ 1) & 0x3FF;
            tmem16[ptr] = static_cast<u16>(c >> 16);
            tmem16[ptr | 0x400] = static_cast<u16>(c & 0xFFFF);
        }
        return;
    }
    // Texels go in pairs; the index runs over source and TMEM alike and jumps a line whenever
    // the odd-line swap changes.
    u32 i = 0;
    u32 oldxorval = 0;
    for (u32 pair = 0; pair < 1024; ++pair)
    {
        const u32 xorval = ((pair * dxt) & 0x800) != 0 ? 3 : 1;
        if (xorval != oldxorval)
        {
            i += line * 4;
        }
        oldxorval = xorval;
        if (i >= 2048)
        {
            break;
        }
        for (u32 k = 0; k < 2; ++k)
        {
            const u32 c = rdramWordAt(addr + i + k);
            const u32 ptr = ((tbase + i + k) ^ xorval) & 0x3FF;
            tmem16[ptr] = static_cast<u16>(c >> 16);
            tmem16[ptr | 0x400] = static_cast<u16>(c & 0xFFFF);
        }
        if (i + 2 >= n)
        {
            break;
        }
        i += 2;
    }
}

void gDPLoadBlock(u32 tile, u32 uls, u32 ult, u32 lrs, u32 dxt)
{
    gDPTile &t = gDP.tiles[tile & 7];
    setTileBounds(t, uls, ult, lrs, dxt);
    gDP.loadTileIdx = tile & 7;
    gDP.loadTile = &t;
    t.loadType = LOADTYPE_BLOCK;

    if (gSP.DMAOffsets.tex_offset != 0)
    {
        const u32 step = (lrs >> 2) * 8 + 8;
        if (step != 0 && (gSP.DMAOffsets.tex_shift % step) != 0)
        {
            gDP.textureImage.address -= gSP.DMAOffsets.tex_shift;
            gSP.DMAOffsets.tex_offset = 0;
            gSP.DMAOffsets.tex_shift = 0;
            gSP.DMAOffsets.tex_count = 0;
        }
        else
        {
            ++gSP.DMAOffsets.tex_count;
        }
    }

    t.imageAddress = gDP.textureImage.address;
    gDPLoadTileInfo &info = gDP.loadInfo[t.tmem];
    info.texAddress = t.imageAddress;
    info.uls = static_cast<u16>(t.uls);
    info.ult = static_cast<u16>(t.ult);
    info.lrs = static_cast<u16>(t.lrs);
    info.lrt = static_cast<u16>(t.lrt);
    info.dxt = dxt;
    info.width = static_cast<u16>(t.lrs);
    info.size = static_cast<u8>(gDP.textureImage.size);
    info.loadType = LOADTYPE_BLOCK;

    const u32 w = ((lrs - uls + 1) & 0xFFF) << t.size;
    u32 bytes = w >> 1;
    if ((w & 0xE) != 0)
    {
        bytes = (bytes & ~7u) + 8;
    }
    info.bytes = bytes;
    if (bytes == 0)
    {
        return;
    }
    const u32 address = gDP.textureImage.address + t.ult * gDP.textureImage.bpl +
                        ((t.uls << gDP.textureImage.size) >> 1);
    if (!guest::rdramFits(address, bytes))
    {
        return;
    }

    t.frameBufferAddress = 0;
    t.textureMode = 0;
    gDP.changed |= DPCHG_TMEM;
    if (config.frameBufferEmulation.enable != 0)
    {
        CheckForFrameBufferTexture(address, info.width, bytes);
    }

    for (u32 i = 0; i < (tile & 7); ++i)
    {
        if (gDP.tiles[i].tmem >= t.tmem && gDP.tiles[i].tmem < t.tmem + bytes / 8)
        {
            gDP.loadInfo[gDP.tiles[i].tmem].loadType = LOADTYPE_BLOCK;
        }
    }

    if (t.size == G_IM_SIZ_32b)
    {
        gDPLoadBlock32(t.uls, t.lrs, dxt);
        return;
    }
    if (t.format == G_IM_FMT_YUV)
    {
        std::memcpy(TMEM, RDRAM + address, std::min<u32>(bytes, 4096));
        return;
    }
    const u32 tmemAddr = t.tmem << 3;
    UnswapCopyWrap(RDRAM, address, reinterpret_cast<u8 *>(TMEM), tmemAddr, 0xFFF,
                   std::min<u32>(bytes, 4096));
    if (dxt == 0)
    {
        return;
    }
    const u32 qwords = std::min<u32>(bytes >> 3, 512);
    u32 *tmem32 = reinterpret_cast<u32 *>(TMEM);
    for (u32 k = 0; k < qwords; ++k)
    {
        if (((k * dxt) & 0x800) != 0)
        {
            const u32 q = (t.tmem + k) & 0x1FF;
            std::swap(tmem32[q * 2], tmem32[q * 2 + 1]);
        }
    }
}

// A palette load walks one line of the image as a tile load does, a step of 8 bytes of an 8-bit
// image, 2 bytes of a 16-bit one or 8 of a 32-bit one at a time (as many steps as cover SH - SL + 1
// texels at 8, 1 or 2 a step), and each step's first 16 bits are an entry, written into four
// halfwords of TMEM. The step moves the load tile's s by 8, 4 or 2 texels, which a palette load
// takes in quarter texels; the tile's size turns that into halfwords as for its texels (a 4-bit
// tile a quarter of them, an 8-bit or YUV one half, the others all), from the tile's TMEM word.
// From a 16-bit image through a 4-bit tile, as programs load palettes, entry k lands in all four
// halfwords of word tmem + k, where the four texels a filtered lookup reads each find it in their
// own bank. A 32-bit RGBA tile splits its halfwords between TMEM's halves as it does texels. A step
// from an odd byte (of an 8-bit image) writes its eight bytes as they are. A load into the upper
// half wraps within it, leaving the texels below; a load below the upper half lands among the
// texels, its words wrapping within TMEM. A 4-bit image, or a load of several lines (both of which
// stop the RDP), keeps to entry k of the lines' halfwords in word tmem + k.
void gDPLoadTLUT(u32 tile, u32 uls, u32 ult, u32 lrs, u32 lrt)
{
    gDPTile &t = gDP.tiles[tile & 7];
    setTileBounds(t, uls, ult, lrs, lrt);
    const u32 address = gDP.textureImage.address + t.ult * gDP.textureImage.bpl +
                        ((t.uls << gDP.textureImage.size) >> 1);
    const bool upper = (t.tmem & 0x1FF) >= 256;
    u16 *tmem16 = tmemHalves();
    u32 banks = 0;    // the 16-entry palette banks of the upper half that were written
    u32 lastHalf = 0; // past the last halfword written, from the tile's TMEM word
    const auto put = [&](u32 i, u16 v)
    {
        // Stored big-endian, as TMEM keeps its bytes.
        tmem16[i] = static_cast<u16>((v >> 8) | (v << 8));
        if (i >= 0x400)
        {
            banks |= 1u << ((i - 0x400) >> 6);
        }
    };
    // Halfword rel from the tile's TMEM word.
    const auto store = [&](u32 rel, u16 v)
    {
        const u32 h = t.tmem * 4 + rel;
        put(upper ? (h & 0x3FF) | 0x400 : h & 0x7FF, v);
        lastHalf = std::max(lastHalf, rel + 1);
    };
    const u32 size = gDP.textureImage.size;
    if (size != G_IM_SIZ_4b && t.lrt == t.ult)
    {
        const u32 stepBytes = size == G_IM_SIZ_16b ? 2 : 8;
        const u32 stepTexels = size == G_IM_SIZ_8b ? 8 : size == G_IM_SIZ_16b ? 1 : 2;
        const u32 quarters = 64u >> size;
        const u32 shift = t.size == G_IM_SIZ_4b                                 ? 2
                          : (t.size == G_IM_SIZ_8b || t.format == G_IM_FMT_YUV) ? 1
                                                                                : 0;
        const bool split = t.format == G_IM_FMT_RGBA && t.size == G_IM_SIZ_32b;
        const u32 length = ((t.lrs - t.uls) & 0x3FF) + 1;
        for (u32 k = 0; k * stepTexels < length; ++k)
        {
            const u32 src = address + k * stepBytes;
            u16 h[4];
            for (u32 i = 0; i < 4; ++i)
            {
                h[i] = (src & 1) == 0 ? guest::rdramHalf(src)
                                      : static_cast<u16>((guest::rdramByte(src + 2 * i) << 8) |
                                                         guest::rdramByte(src + 2 * i + 1));
            }
            const u32 first = (k * quarters) >> shift;
            if (split)
            {
                // The high halfwords of the word's two 32-bit texels in the lower half of TMEM,
                // the low ones at the same place in the upper half.
                for (u32 i = 0; i < 2; ++i)
                {
                    const u32 lower = (t.tmem * 4 + first + i) & 0x3FF;
                    put(lower, h[2 * i]);
                    put(lower | 0x400, h[2 * i + 1]);
                    lastHalf = std::max(lastHalf, first + i + 1);
                }
            }
            else
            {
                for (u32 i = 0; i < 4; ++i)
                {
                    store(first + i, h[i]);
                }
            }
        }
    }
    else
    {
        const u32 count = static_cast<u16>((t.lrs - t.uls + 1) * (t.lrt - t.ult + 1));
        // Only the last entries that fit can remain: earlier ones are written over.
        const u32 words = upper ? 256 : 512;
        const u32 first = count > words ? count - words : 0u;
        for (u32 k = first; k < count; ++k)
        {
            const u16 v = guest::rdramHalf(address + 2 * k);
            for (u32 i = 0; i < 4; ++i)
            {
                store(k * 4 + i, v);
            }
        }
    }
    // What lies at its TMEM start is the palette now: a tile that reads it back takes its size
    // from its own bounds and masks, as after a block load, not from a texture loaded there before.
    gDPLoadTileInfo &info = gDP.loadInfo[t.tmem & 0x1FF];
    info = gDPLoadTileInfo{};
    info.size = static_cast<u8>(gDP.textureImage.size);
    info.loadType = LOADTYPE_BLOCK;
    info.uls = static_cast<u16>(t.uls);
    info.ult = static_cast<u16>(t.ult);
    info.lrs = static_cast<u16>(t.lrs);
    info.lrt = static_cast<u16>(t.lrt);
    info.texWidth = static_cast<u16>(gDP.textureImage.width);
    info.texAddress = address;
    info.bytes = std::min<u32>((lastHalf + 3) / 4, upper ? 256 : 512) * 8;
    const u32 count = static_cast<u16>((t.lrs - t.uls + 1) * (t.lrt - t.ult + 1));
    for (u32 pal = 0; pal < 16; ++pal)
    {
        if ((banks & (1u << pal)) != 0)
        {
            gDP.paletteCRC16[pal] =
                CRC_CalculatePalette(0xFFFFFFFFFFFFFFFFull, &TMEM[256 + (pal << 4)], 16);
        }
    }
    if (banks != 0)
    {
        gDP.paletteCRC256 = CRC_Calculate(0xFFFFFFFFFFFFFFFFull, gDP.paletteCRC16, 128);
    }

    if (TFH.m_inited != 0)
    {
        // The palette for the enhancer: at most what the table holds from its starting entry.
        const u32 start = static_cast<u16>(t.tmem - 256);
        const u32 room = start < 512 ? 512 - start : 0;
        const u32 entries = std::min<u32>(count, room);
        const u32 bytes = guest::rdramClip(gDP.textureImage.address, entries * 2);
        if (bytes != 0)
        {
            std::memcpy(reinterpret_cast<u8 *>(gDP.TexFilterPalette) + start * 2,
                        RDRAM + gDP.textureImage.address, bytes);
        }
    }
    gDP.changed |= DPCHG_TMEM;
}
