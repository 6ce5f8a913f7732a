// Texture rectangles that a few games use for tricks a GPU cannot draw: depth lines copied into
// the colour image, backgrounds copied from RDRAM, palettes built from TMEM, shadow maps.
#include <cctype>
#include <cstring>
#include <string>

#include "Combiner.h"
#include "Config.h"
#include "DepthBuffer.h"
#include "DisplayWindow.h"
#include "FrameBuffer.h"
#include "GraphicsDrawer.h"
#include "GuestMemory.h"
#include "RDP.h"
#include "RSP.h"
#include "Textures.h"
#include "VI.h"
#include "gDP.h"
#include "gSP.h"

// Null for games without a handler, so it has to be tested before the call. A handler returns true
// when it has dealt with the rectangle itself, and false when the rectangle is not its case or
// when it has only changed state for a draw that still has to follow.
bool (*texturedRectSpecial)(const GraphicsDrawer::TexturedRectParams &params) = nullptr;

namespace
{

// The index wraps at the end of TMEM, so a copy may run past it: index 2049 becomes byte 4098,
// masked to 2, and reads bytes 2 and 3.
u16 tmemHalf(u32 index)
{
    // TMEM as 2048 halfwords, N64 (big-endian) byte order.
    const u8 *bytes = reinterpret_cast<const u8 *>(TMEM);
    const u32 b = (index * 2) & 0xFFF;
    return static_cast<u16>((bytes[b] << 8) | bytes[(b + 1) & 0xFFF]);
}

bool texturedRectDepthBufferCopy(const GraphicsDrawer::TexturedRectParams &params)
{
    const f32 lry = params.lry < gDP.scissor.lry ? params.lry : gDP.scissor.lry;
    const gDPTile *tile0 = gSP.textureTile[0];
    // The depth image is taken to be as wide as the colour image with two bytes a pixel: 320 by
    // 240 gives 153600 bytes. The 64-bit sum cannot wrap for an address near the top of the 32-bit
    // range.
    const u64 depthEnd = static_cast<u64>(gDP.depthImageAddress) +
                         static_cast<u64>(gDP.colorImage.width) * VI.height * 2;
    if (params.uly != 0.0f || lry != 1.0f || tile0 == nullptr ||
        tile0->loadType != LOADTYPE_BLOCK || gDP.textureImage.size != G_IM_SIZ_16b ||
        gDP.textureImage.address < gDP.depthImageAddress || gDP.textureImage.address >= depthEnd)
    {
        return false;
    }
    FrameBuffer *pCurrent = frameBufferList().getCurrent();
    // With copying disabled or no current buffer the rectangle still counts as handled, so it is
    // dropped and RDRAM stays as it was.
    if (config.frameBufferEmulation.copyDepthToRDRAM == Config::cdDisable || pCurrent == nullptr)
    {
        return true;
    }
    pCurrent->m_cleared = true;
    if (config.frameBufferEmulation.copyDepthToRDRAM == Config::cdCopyFromVRam)
    {
        DisplayWindow &wnd = DisplayWindow::get();
        // The depth buffer is fetched from video memory once per buffer swap; later strips of the
        // same frame use the RDRAM contents that the first one brought in.
        if (rectDepthBufferCopyFrame != wnd.getBuffersSwapCount())
        {
            rectDepthBufferCopyFrame = wnd.getBuffersSwapCount();
            if (!FrameBuffer_CopyDepthBuffer(gDP.depthImageAddress))
            {
                return true;
            }
        }
        // TMEM was filled before the depth values reached RDRAM, so the load is repeated before
        // tmemHalf reads from it.
        RDP_RepeatLastLoadBlock();
    }
    const u32 width = static_cast<u32>(params.lrx - params.ulx);
    const u32 ulx = static_cast<u32>(params.ulx);
    // The coordinate is in 1/32 texel, so 320 means halfword 10. Going through s32 keeps a
    // negative value defined: -32 becomes -1 and is masked to 2047.
    const u32 s = static_cast<u32>(static_cast<s32>(params.s) >> 5) & 0x7FF;
    for (u32 i = 0; i < width && i < 4096; ++i)
    {
        const u16 v = tmemHalf(s + i);
        // The entry byte-swapped, stored as a 16-bit pixel of the colour image.
        const u16 swapped = static_cast<u16>((v >> 8) | (v << 8));
        guest::rdramSetHalf(gDP.colorImage.address + (ulx + i) * 2, swapped);
    }
    return true;
}

bool texturedRectCopyToItself(const GraphicsDrawer::TexturedRectParams &params)
{
    FrameBuffer *pCurrent = frameBufferList().getCurrent();
    // An 8-bit buffer textured from its own start address already holds the result, so nothing is
    // copied. Any other rectangle gets the depth copy test.
    if (pCurrent != nullptr && pCurrent->m_size == G_IM_SIZ_8b && gSP.textureTile[0] != nullptr &&
        pCurrent->m_startAddress == gSP.textureTile[0]->frameBufferAddress)
    {
        return true;
    }
    return texturedRectDepthBufferCopy(params);
}

bool texturedRectBGCopy(const GraphicsDrawer::TexturedRectParams &params)
{
    if (gDP.colorImage.size > G_IM_SIZ_8b || gSP.textureTile[0] == nullptr)
    {
        return false;
    }
    const gDPTile *tile0 = gSP.textureTile[0];
    const f32 flry = params.lry < gDP.scissor.lry ? params.lry : gDP.scissor.lry;
    const u32 uly = static_cast<u32>(params.uly);
    const u32 lry = static_cast<u32>(flry);
    const u32 ulx = static_cast<u32>(params.ulx);
    const u32 width = static_cast<u32>(params.lrx - params.ulx);
    // The pixels are read from the RDRAM address recorded for the tile's TMEM word, not from TMEM,
    // so the copy is not limited to what TMEM can hold.
    const u32 texAddress = gDP.loadInfo[tile0->tmem & 0x1FF].texAddress;
    // A tile line counts 64-bit words: 40 of them are 320 bytes.
    const u32 line = tile0->line * 8;
    const u32 s = static_cast<u32>(static_cast<s32>(params.s)) / 32;
    const u32 t = static_cast<u32>(static_cast<s32>(params.t));
    for (u32 y = uly, row = 0; y < lry && row < 1024; ++y, ++row)
    {
        // Unlike s, t is still in 1/32 texel here, and the shift removes that scale after the
        // multiplication: t = 64 with 320-byte lines gives 20480 >> 5 = 640, two lines down.
        const u32 src = texAddress + s + ((t * line) >> 5) + row * line;
        const u32 dst = gDP.colorImage.address + ulx + y * gDP.colorImage.width;
        for (u32 x = 0; x < width && x < 4096; ++x)
        {
            guest::rdramSetByte(dst + x, guest::rdramByte(src + x));
        }
    }
    // The new pixels exist only in RDRAM, so the buffer kept for this address is removed instead
    // of staying behind with older contents.
    frameBufferList().removeBuffer(gDP.colorImage.address);
    return true;
}

// Channels are cut, not rounded: 0.5 gives 15 and 1.0 gives 31. Any alpha above zero sets the
// single alpha bit, so opaque red becomes 0xF801.
u16 toRGBA5551(const gDPInfo::Color &c)
{
    const u16 r = static_cast<u16>(c.r * 31.0f) & 0x1F;
    const u16 g = static_cast<u16>(c.g * 31.0f) & 0x1F;
    const u16 b = static_cast<u16>(c.b * 31.0f) & 0x1F;
    const u16 a = c.a > 0.0f ? 1 : 0;
    return static_cast<u16>((r << 11) | (g << 6) | (b << 1) | a);
}

bool texturedRectPaletteMod(const GraphicsDrawer::TexturedRectParams &params)
{
    if (gDP.textureImage.address == 0x400)
    {
        if (gDP.colorImage.address == 0x400 && gDP.colorImage.width == 64)
        {
            for (u32 i = 0; i < 4096; i += 4)
            {
                guest::rdramSetWord(0x400 + i, guest::rdramWord(0x14D500 + i));
            }
            return true;
        }
        // Clearing the frame buffer link and texture mode has to come before the cache update,
        // which then sees tile 0 as an ordinary texture. The false below leaves the rectangle to
        // be drawn with the refreshed combiner parameters.
        if (gDP.textureImage.width == 64 && gSP.textureTile[0] != nullptr)
        {
            gSP.textureTile[0]->frameBufferAddress = 0;
            gSP.textureTile[0]->textureMode = 0;
            textureCache().update(0);
            CombinerInfo::get().updateParameters();
        }
        return false;
    }
    // Only a rectangle and a scissor that both end at exactly 16 by 1 are taken as a palette being
    // built.
    if (params.lrx != 16.0f || params.lry != 1.0f || gDP.scissor.lrx != 16.0f ||
        gDP.scissor.lry != 1.0f)
    {
        return false;
    }
    const u16 prim16 = toRGBA5551(gDP.primColor);
    const u16 env16 = toRGBA5551(gDP.envColor);
    for (u32 k = 0; k < 16; ++k)
    {
        // On a little-endian host bit 8 of the 64-bit word is the lowest bit of its second byte,
        // which is bit 0 of the big-endian palette entry stored there. It chooses between the two
        // colours.
        const bool set = (TMEM[256 + k] & 0x100) != 0;
        guest::rdramSetHalf(gDP.colorImage.address + k * 2, set ? prim16 : env16);
    }
    return true;
}

bool texturedRectShadowMap(const GraphicsDrawer::TexturedRectParams &)
{
    FrameBuffer *pCurrent = frameBufferList().getCurrent();
    // The height is taken as three quarters of the width at two bytes a pixel: 320 * 320 * 6 / 4 =
    // 153600, the size of a 320 by 240 depth image.
    const u64 end = static_cast<u64>(gDP.depthImageAddress) +
                    static_cast<u64>(gDP.colorImage.width) * gDP.colorImage.width * 6 / 4;
    if (pCurrent == nullptr || gDP.textureImage.size != G_IM_SIZ_16b ||
        gDP.textureImage.address < gDP.depthImageAddress || gDP.textureImage.address >= end)
    {
        return false;
    }
    if (!graphics::Context::IntegerTextures)
    {
        return true;
    }
    if (pCurrent->m_pDepthBuffer != nullptr)
    {
        pCurrent->m_pDepthBuffer->activateDepthBufferTexture(pCurrent);
    }
    // The combiner and blend mode set here act on the draw that follows, which is why this path
    // ends in false.
    CombinerInfo::get().setDepthFogCombiner();
    drawer()._legacySetBlendMode();
    return false;
}

} // namespace

void GraphicsDrawer::_setSpecialTexrect() const
{
    std::string name = RSP.romname;
    for (char &c : name)
    {
        // toupper is undefined for negative values other than EOF, so a ROM name byte above 0x7F
        // has to pass through unsigned char.
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    auto has = [&](const char *s) { return name.find(s) != std::string::npos; };
    // Names match by substring in any letter case, and the first match wins.
    if (has("BEETLE") || has("HSV"))
    {
        texturedRectSpecial = texturedRectShadowMap;
    }
    else if (has("DUCK DODGERS") || has("DAFFY DUCK") || has("PERFECT DARK"))
    {
        texturedRectSpecial = texturedRectDepthBufferCopy;
    }
    else if (has("TUROK_DINOSAUR_HUNTE") || has("CONKER BFD"))
    {
        texturedRectSpecial = texturedRectCopyToItself;
    }
    else if (has("YOSHI STORY"))
    {
        texturedRectSpecial = texturedRectBGCopy;
    }
    else if (has("PAPER MARIO") || has("MARIO STORY"))
    {
        texturedRectSpecial = texturedRectPaletteMod;
    }
    else
    {
        // Clears the handler chosen for an earlier game, which would otherwise go on catching
        // rectangles.
        texturedRectSpecial = nullptr;
    }
}
