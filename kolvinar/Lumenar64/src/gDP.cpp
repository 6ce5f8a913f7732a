// The RDP state setters and the synchronisation commands.
#include "gDP.h"

#include <cstring>

#include "Config.h"
#include "DepthBuffer.h"
#include "DisplayWindow.h"
#include "FBInfo.h"
#include "FrameBuffer.h"
#include "N64Regs.h"
#include "RSP.h"
#include "gSP.h"

// Turns RDP commands into state in the global gDP, mostly by scaling integer arguments to floats,
// and raises bits in gDP.changed for part of that state. The colour and depth image setters also
// translate their address and register a buffer with the matching list. gDPFullSync ends a batch:
// it flushes held rectangles, starts the copies to RDRAM that the settings ask for, and then
// signals the interrupt. The small predicates at the end answer questions about the state as it
// stands at the call.
gDPInfo gDP;
u64 TMEM[512];

void gDPSetOtherMode(u32 mode0, u32 mode1)
{
    gDP.otherMode.h = mode0;
    gDP.otherMode.l = mode1;
    // All three bits are raised at each call, without comparing the new words with the old ones.
    gDP.changed |= DPCHG_RENDER_MODE | DPCHG_CYCLE_TYPE | DPCHG_ALPHA_COMPARE;
}

void gDPSetPrimDepth(u16 z, u16 dz)
{
    // The top bit is dropped before scaling, so the result stays below 1: 0x4000 gives 0.5, and
    // 0xC000 gives 0.5 as well.
    gDP.primDepth.z = (z & 0x7FFF) / 32768.0f;
    gDP.primDepth.deltaZ = (dz & 0x7FFF) / 32768.0f;
}

void gDPSetTexturePersp(u32 enable)
{
    gDP.otherMode.texturePersp = enable & 1;
}

void gDPSetTextureLUT(u32 mode)
{
    gDP.otherMode.textureLUT = mode & 3;
}

void gDPSetCombine(u32 muxs0, u32 muxs1)
{
    gDP.combine.muxs0 = muxs0;
    gDP.combine.muxs1 = muxs1;
    gDP.changed |= DPCHG_COMBINE;
}

void gDPSetColorImage(u32 format, u32 size, u32 width, u32 address)
{
    // Translated before it is stored, because isCurrentColorImageDepthImage compares it with a
    // depth address that went through the same translation.
    address = RSP_SegmentToPhysical(address);
    gDP.colorImage.height = 0;
    gDP.colorImage.format = format;
    gDP.colorImage.size = size;
    gDP.colorImage.width = width;
    gDP.colorImage.address = address;
    frameBufferList().saveBuffer(address, static_cast<u16>(format), static_cast<u16>(size),
                                 static_cast<u16>(width), false);
}

void gDPSetTextureImage(u32 format, u32 size, u32 width, u32 address)
{
    gDP.textureImage.format = format;
    gDP.textureImage.size = size;
    gDP.textureImage.width = width;
    // Bytes in a line, with the shift by size done first so that 4-bit images work too: width 64
    // at size 0 gives 32, and width 320 at size 2 gives 640.
    gDP.textureImage.bpl = (width << size) >> 1;
    gDP.textureImage.address = RSP_SegmentToPhysical(address);
    if (gSP.DMAOffsets.tex_offset != 0)
    {
        if (format == G_IM_FMT_RGBA)
        {
            // The offset points to a table of half-words indexed by tex_count: with offset 0x1000
            // and count 3 the shift is read at 0x1006. The count is not advanced here.
            const u32 at = gSP.DMAOffsets.tex_offset + 2 * gSP.DMAOffsets.tex_count;
            gSP.DMAOffsets.tex_shift = guest::rdramHalf(at);
            gDP.textureImage.address += gSP.DMAOffsets.tex_shift;
        }
        else
        {
            // An image in another format ends the use of the table: with tex_offset at 0, later
            // calls skip this block until it is set again.
            gSP.DMAOffsets.tex_offset = 0;
            gSP.DMAOffsets.tex_shift = 0;
            gSP.DMAOffsets.tex_count = 0;
        }
    }
}

void gDPSetDepthImage(u32 address)
{
    address = RSP_SegmentToPhysical(address);
    gDP.depthImageAddress = address;
    depthBufferList().saveBuffer(address);
}

// The factor is 1/255, so 255 becomes 1.0 and 51 becomes 0.2. Nothing is clamped, so arguments
// above 255 give results above 1.
static void setColor(gDPInfo::Color &c, u32 r, u32 g, u32 b, u32 a)
{
    c.r = r * 0.0039215689f;
    c.g = g * 0.0039215689f;
    c.b = b * 0.0039215689f;
    c.a = a * 0.0039215689f;
}

void gDPSetEnvColor(u32 r, u32 g, u32 b, u32 a)
{
    setColor(gDP.envColor, r, g, b, a);
}

void gDPSetBlendColor(u32 r, u32 g, u32 b, u32 a)
{
    setColor(gDP.blendColor, r, g, b, a);
    gDP.changed |= DPCHG_BLEND_COLOR;
}

void gDPSetFogColor(u32 r, u32 g, u32 b, u32 a)
{
    setColor(gDP.fogColor, r, g, b, a);
    gDP.changed |= DPCHG_FOG_COLOR;
}

void gDPSetFillColor(u32 c)
{
    gDP.fillColor.color = c;
    // The same word is also kept as a depth fill, with z in bits 2 to 15 and dz in the lowest two.
    // Both stay unscaled: 0xFFFC gives z 16383 and dz 0.
    gDP.fillColor.z = static_cast<f32>((c >> 2) & 0x3FFF);
    gDP.fillColor.dz = static_cast<f32>(c & 0x3);
}

void gDPGetFillColor(f32 fillColor[4])
{
    // The word is decoded at the time of asking and not when it is set, since its layout depends
    // on the pixel size of the current colour image.
    const u32 c = gDP.fillColor.color;
    if (gDP.colorImage.size > G_IM_SIZ_16b)
    {
        fillColor[0] = (c >> 24) * 0.0039215689f;
        fillColor[1] = ((c >> 16) & 0xFF) * 0.0039215689f;
        fillColor[2] = ((c >> 8) & 0xFF) * 0.0039215689f;
        fillColor[3] = (c & 0xFF) * 0.0039215689f;
    }
    else if (gDP.colorImage.size == G_IM_SIZ_8b)
    {
        // An 8-bit image takes a byte of the word a pixel: the first column's is the top byte.
        fillColor[0] = fillColor[1] = fillColor[2] = fillColor[3] = (c >> 24) * 0.0039215689f;
    }
    else
    {
        // Only the low half-word is read, as 5-5-5-1: 0xF801 gives red 1, green 0, blue 0 and
        // alpha 1.
        fillColor[0] = ((c >> 11) & 0x1F) * 0.032258064f;
        fillColor[1] = ((c >> 6) & 0x1F) * 0.032258064f;
        fillColor[2] = ((c >> 1) & 0x1F) * 0.032258064f;
        fillColor[3] = static_cast<f32>(c & 1);
    }
}

void gDPSetPrimColor(u32 m, u32 l, u32 r, u32 g, u32 b, u32 a)
{
    setColor(gDP.primColor, r, g, b, a);
    gDP.primColor.l = l * 0.0039215689f;
    // Unlike the other parts, m is divided by 32, so 16 gives 0.5.
    gDP.primColor.m = m * 0.03125f;
}

void gDPSetScissor(u32 mode, s16 xh, s16 yh, s16 xl, s16 yl)
{
    gDP.scissor.mode = mode;
    gDP.scissor.xh = xh;
    gDP.scissor.yh = yh;
    gDP.scissor.xl = xl;
    gDP.scissor.yl = yl;
    // The corners arrive in quarter pixels: an xl of 1280 gives an lrx of 320. The raw values are
    // kept beside the scaled ones.
    gDP.scissor.ulx = xh * 0.25f;
    gDP.scissor.uly = yh * 0.25f;
    gDP.scissor.lrx = xl * 0.25f;
    gDP.scissor.lry = yl * 0.25f;
    gDP.changed |= DPCHG_SCISSOR | DPCHG_CLIP_RECT;
}

// A 9-bit two's complement value, sign-extended, times 2 plus 1.
static s32 convertK(s32 k)
{
    // Bit 8 is the sign: 0x1FF becomes -1 and the result is -1, while 0x0AF becomes 175 and the
    // result is 351.
    const s32 v = (k & 0x100) != 0 ? (k & 0x1FF) - 0x200 : (k & 0x1FF);
    return v * 2 + 1;
}

void gDPSetConvert(s32 k0, s32 k1, s32 k2, s32 k3, s32 k4, s32 k5)
{
    gDP.convert.k0 = convertK(k0);
    gDP.convert.k1 = convertK(k1);
    gDP.convert.k2 = convertK(k2);
    gDP.convert.k3 = convertK(k3);
    // The last two are stored as received, without the sign extension and doubling of the first
    // four.
    gDP.convert.k4 = k4;
    gDP.convert.k5 = k5;
}

void gDPSetKeyR(u32 cR, u32 sR, u32 wR)
{
    gDP.key.center.r = cR * 0.0039215689f;
    gDP.key.scale.r = sR * 0.0039215689f;
    gDP.key.width.r = wR * 0.0039215689f;
}

void gDPSetKeyGB(u32 cG, u32 sG, u32 wG, u32 cB, u32 sB, u32 wB)
{
    gDP.key.center.g = cG * 0.0039215689f;
    gDP.key.scale.g = sG * 0.0039215689f;
    gDP.key.width.g = wG * 0.0039215689f;
    gDP.key.center.b = cB * 0.0039215689f;
    gDP.key.scale.b = sB * 0.0039215689f;
    gDP.key.width.b = wB * 0.0039215689f;
}

// The empty commands here leave held texture rectangles alone; gDPFullSync is the one that flushes
// them.
void gDPTileSync() {}

void gDPPipeSync() {}

void gDPLoadSync() {}

void gDPNoOp() {}

void gDPFullSync()
{
    if (config.frameBufferEmulation.copyAuxToRDRAM != 0)
    {
        // The copy has to come before the removal, which takes away the buffers it reads.
        frameBufferList().copyAux();
        frameBufferList().removeAux();
    }

    // Held rectangles must be drawn before the copies below, or they would be missing from the
    // copied picture.
    drawer().flushTexrects();

    FrameBufferList &fbList = frameBufferList();
    fbList.updateCurrentBufferEndAddress();
    // Fetched after the auxiliary buffers are removed, and it may be null, so each use below tests
    // it.
    FrameBuffer *pCurrentBuffer = fbList.getCurrent();
    if (pCurrentBuffer != nullptr)
    {
        pCurrentBuffer->copyDepthTexture();
    }

    const bool sync = config.frameBufferEmulation.copyToRDRAM == Config::ctSync;
    // The hack bit requests the colour copy even when the setting disables it; sync is then false.
    // Auxiliary buffers are left out.
    if (((config.generalEmulation.hacks & HACK_ANIMAL_FOREST) != 0 ||
         config.frameBufferEmulation.copyToRDRAM != Config::ctDisable) &&
        !FBInfo::fbInfo.isSupported() && pCurrentBuffer != nullptr &&
        !pCurrentBuffer->isAuxiliary())
    {
        FrameBuffer_CopyToRDRAM(gDP.colorImage.address, sync);
    }

    if (RSP.LLE && config.frameBufferEmulation.copyDepthToRDRAM != Config::cdDisable &&
        !FBInfo::fbInfo.isSupported())
    {
        FrameBuffer_CopyDepthBuffer(gDP.colorImage.address);
    }

    *REG.MI_INTR |= 0x20;
    // The handler is optional. The interrupt bit is set after the copies are requested, and it
    // stays set when there is no handler to call.
    if (CheckInterrupts != nullptr)
    {
        CheckInterrupts();
    }
}

bool gDPTileMirrors(const gDPTile &tile)
{
    // A mirror flag counts only with a non-zero mask on the same axis: masks 0 with mirrors 1 does
    // not make the tile a mirrored one.
    return (tile.masks != 0 && tile.mirrors != 0) || (tile.maskt != 0 && tile.mirrort != 0);
}

bool gDPTileRanges(const gDPTile &tile)
{
    // One axis is enough: shifts of 10 and 11 give true, 10 and 10 give false.
    return tile.shifts > 10 || tile.shiftt > 10;
}

bool isCurrentColorImageDepthImage()
{
    // A fill with the depth clear value counts as drawing to depth even when the two addresses
    // differ.
    return gDP.colorImage.address == gDP.depthImageAddress ||
           (gDP.otherMode.cycleType == G_CYC_FILL && gDP.fillColor.color == DepthClearColor);
}

bool isDepthCompareEnabled()
{
    // This bit is set in the copy and fill cycle types, which do no depth compare whatever the
    // other flags say.
    if ((gDP.otherMode.cycleType & 2) != 0)
    {
        return false;
    }
    // The compare flag alone is not enough: a depth must also come from somewhere, either from the
    // geometry's Z or from the primitive depth.
    return gDP.otherMode.depthCompare != 0 &&
           ((gSP.geometryMode & G_ZBUFFER) != 0 || gDP.otherMode.depthSource == G_ZS_PRIM);
}
