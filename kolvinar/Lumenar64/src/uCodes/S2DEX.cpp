// The S2DEX and S2DEX2 decoders. Every object becomes one screen-space quadrangle whose corner and
// texel coordinates follow the microcode's fixed-point arithmetic, with its per-render-mode
// correction tables.
#include "S2DEX.h"

#include <algorithm>

#include "Config.h"
#include "DepthBuffer.h"
#include "DisplayWindow.h"
#include "F3DEX2.h"
#include "FrameBuffer.h"
#include "Graphics/Context.h"
#include "Graphics/Parameters.h"
#include "GuestMemory.h"
#include "N64Regs.h"
#include "RDP.h"
#include "RSP.h"
#include "gDP.h"
#include "gSP.h"

// Turns 2D object and background commands into textured four-corner strips for the drawer. A
// command handler resolves w1 to an RDRAM address, copies the big record there into host form,
// sets up tile 0, computes corners and texels and submits four vertices. Commands leave state for
// later ones: the object matrix, the object render mode, the status words that let a texture load
// or display list be skipped, and the half-stored select command. Backgrounds take one of two
// paths, a single quadrangle here or the strip routines. An init function must run first, since it
// binds the opcodes to the handlers and resets the matrix.
S2DEXObjMtx objMtx;
u32 gs_s2dexversion = 2;

u32 G_BG_1CYC, G_BG_COPY, G_OBJ_RECTANGLE, G_OBJ_SPRITE, G_OBJ_MOVEMEM, G_OBJ_RENDERMODE;
u32 G_OBJ_RECTANGLE_R, G_OBJ_LOADTXTR, G_OBJ_LDTX_SPRITE, G_OBJ_LDTX_RECT, G_OBJ_LDTX_RECT_R;
u32 G_RDPHALF_0;

namespace
{

// Eight pairs, picked by bits 4 to 6 of the render mode: the texel offset, then the amount taken
// off the image size, both in 1/32 texel.
const s16 CorrectorsA01[] = {0, 0, 16, 32, 32, 64, 48, 96, 0, -12, 16, 20, 32, 52, 48, 84};
// Four pairs, picked by bits 3 and 4 of the render mode: the position bias for rectangles, then
// the one for rotated sprites, in quarter pixels.
const s16 CorrectorsA23[] = {1, -2, -2, -2, 1, 0, 0, 0};
// Two rows of four for revisions other than 0, picked by bit 3 of the render mode. The first entry
// of a row is a bit mask: -4 becomes 0xFFFC and cuts quarter pixels to whole ones, -1 keeps all
// bits.
const s16 CorrectorsB03[] = {-4, 0, 0, 1, -1, 3, -16, 0};
// Eight rows of eight for revision 0, picked by bits 1 to 3 of the render mode. The line breaks do
// not follow the rows, so count entries from the start when changing one.
const s16 CorrectorsB03_v1_3[] = {
    -4, 0, 0,  0,  0,  1, 0, 0,   -4, 0, 0,  0, 0,  1,   -1, 1,   -4, 0,  3,  0, 0, 1,
    0,  0, -4, 0,  3,  0, 0, 1,   -1, 0, -1, 3, 0,  -16, 0,  1,   0,  -1, -1, 3, 0, -16,
    0,  1, -1, -1, -1, 3, 0, -16, 0,  0, 0,  0, -1, 3,   0,  -16, 0,  0,  -1, 0,
};

const u32 kBlockType = 0x00001033;
const u32 kTileType = 0x00FC1034;
const u32 kTlutType = 0x00000030;

// Positions are in quarter pixels and sizes in 1/32 texel. The scales have 10 fraction bits and
// count texels per pixel, so 0x0400 is 1.0 and 0x0800 draws at half size.
struct ObjSprite
{
    s16 objX;
    u16 scaleW, imageW;
    s16 objY;
    u16 scaleH, imageH;
    u16 imageStride, imageAdrs;
    u8 imageFmt, imageSiz, imagePal, imageFlags;
};

// Checks the whole 24-byte record before the first read and leaves s untouched on failure, so
// callers must not use s after a false. Bytes 6, 7, 14 and 15 are not read.
bool readSprite(u32 address, ObjSprite &s)
{
    if (!guest::rdramFits(address, 24))
    {
        return false;
    }
    s.objX = guest::rdramS16(address + 0);
    s.scaleW = guest::rdramHalf(address + 2);
    s.imageW = guest::rdramHalf(address + 4);
    s.objY = guest::rdramS16(address + 8);
    s.scaleH = guest::rdramHalf(address + 10);
    s.imageH = guest::rdramHalf(address + 12);
    s.imageStride = guest::rdramHalf(address + 16);
    s.imageAdrs = guest::rdramHalf(address + 18);
    // Format, size and palette are fields of 3, 2 and 4 bits wherever the RDP takes them.
    s.imageFmt = guest::rdramByte(address + 20) & 7;
    s.imageSiz = guest::rdramByte(address + 21) & 3;
    s.imagePal = guest::rdramByte(address + 22) & 0xF;
    s.imageFlags = guest::rdramByte(address + 23);
    return true;
}

// The values of the correction tables chosen by the object render mode and the revision.
struct Correctors
{
    // The first two are in 1/32 texel; the two biases are in quarter pixels, bias for rectangles
    // and biasS for sprite corners before they are rotated.
    s16 texOff, shrink, bias, biasS;
    u16 mask;
    // The last two are filled for revision 0 alone and stay 0 otherwise; objSprite reads them just
    // on that branch.
    s16 texAdd, b3, b5, b7;
};

Correctors correctors()
{
    const u32 r = gSP.objRendermode;
    // The two selectors share bit 4, so one mode bit changes both tables. Mode 0x10 gives k = 1
    // and j = 2: texOff 16, shrink 32, bias 1, biasS 0.
    const u32 k = (r >> 4) & 7;
    const u32 j = (r >> 3) & 3;
    Correctors c{};
    c.texOff = CorrectorsA01[2 * k];
    c.shrink = CorrectorsA01[2 * k + 1];
    c.bias = CorrectorsA23[2 * j];
    c.biasS = CorrectorsA23[2 * j + 1];
    if (gs_s2dexversion == 0)
    {
        // The 3-bit row number times 8 is at most 56, so the highest entry read is 63, the last of
        // the table.
        const u32 b = 8 * ((r >> 1) & 7);
        const s16 *row = CorrectorsB03_v1_3 + b;
        c.mask = static_cast<u16>(row[0]);
        c.texAdd = row[2];
        c.b3 = row[3];
        c.b5 = row[5];
        c.b7 = row[7];
    }
    else
    {
        const u32 b = (r & 8) != 0 ? 4 : 0;
        c.mask = static_cast<u16>(CorrectorsB03[b]);
        c.texAdd = CorrectorsB03[b + 2];
        c.b3 = CorrectorsB03[b + 3];
    }
    return c;
}

// Left shifts of signed values as the microcode's registers do them: bits beyond 64 fall off.
s64 shl64(s64 v, u32 n)
{
    // The shift is done unsigned because shifting a negative signed value left was undefined
    // before C++20.
    return static_cast<s64>(static_cast<u64>(v) << n);
}

// A signed value times an unsigned one, wrapping at 64 bits.
s64 mulWrap(s64 a, u64 b)
{
    return static_cast<s64>(static_cast<u64>(a) * b);
}

// Keeps the scale divisors from being 0: a record may hold a zero scale, and the divisions that
// use it would otherwise trap or be undefined.
u32 nonZero(u32 v)
{
    return v != 0 ? v : 1;
}

// One depth serves all four corners: the primitive depth when the other-mode selects it, otherwise
// the near plane of the current viewport.
f32 objectDepth()
{
    return gDP.otherMode.depthSource == G_ZS_PRIM ? gDP.primDepth.z : gSP.viewport.nearz;
}

// The corners of an axis-aligned object, in pixels and texels. The constructor works in wrapping
// 16-bit fixed point and converts to float at the very end; doing it in float would lose the
// microcode's truncation.
struct ObjCoordinates
{
    f32 ulx, uly, lrx, lry;
    f32 uls, ult, lrs, lrt;
    f32 z, w;

    ObjCoordinates(const ObjSprite &s, bool useMatrix)
    {
        const Correctors c = correctors();
        const u32 sx = nonZero(s.scaleW);
        const u32 sy = nonZero(s.scaleH);
        // The distance from first to last texel coordinate. With render mode 0 and an image 32
        // texels wide it is 1024 - 1 = 1023, so the right edge samples at 31.97 and not in texel
        // 32.
        const u16 spanS = static_cast<u16>(c.texOff + s.imageW - c.shrink - 1);
        const u16 spanT = static_cast<u16>(c.texOff + s.imageH - c.shrink - 1);
        const u64 widthS = static_cast<u16>(s.imageW - c.shrink);
        const u64 heightT = static_cast<u16>(s.imageH - c.shrink);
        u16 xh, yh, xl, yl, sh;
        u32 stepT;
        if (!useMatrix)
        {
            // The bias goes in before the mask, which makes it a rounding. With bias 1 and mask
            // 0xFFFC, a position of 42 (10.5 pixels) becomes 40, while 43 becomes 44.
            xh = static_cast<u16>((s.objX + c.bias) & c.mask);
            yh = static_cast<u16>((s.objY + c.bias) & c.mask);
            // The division yields a reciprocal of the scale, and the shifts bring the product back
            // to quarter pixels. For width 1024 and scale 0x0400 the quotient is about 2^21, and
            // 2^34 * 2^21 >> 48 is 128, or 32 pixels.
            xl = static_cast<u16>(xh + (((widthS << 24) * (0x80007FFFu / sx)) >> 48));
            yl = static_cast<u16>(yh + (((heightT << 24) * (0x80007FFFu / sy)) >> 48));
            sh = static_cast<u16>(c.texOff + c.texAdd);
            stepT = sy;
        }
        else
        {
            // A zero base scale counts as 1, and the combined scale is at least 1.
            const u32 baseX = nonZero(objMtx.BaseScaleX);
            const u32 baseY = nonZero(objMtx.BaseScaleY);
            const u64 qx = 0x80007FFFu / baseX;
            const u64 qy = 0x80007FFFu / baseY;
            // Multiplies two scales of 10 fraction bits and shifts back to 10: 0x0800 with a base
            // of 0x0400 stays 0x0800. The product can pass 32 bits, hence the 64-bit operand.
            const u32 hx = nonZero(static_cast<u32>((static_cast<u64>(sx) * baseX * 64) >> 16));
            const u32 hy = nonZero(static_cast<u32>((static_cast<u64>(sy) * baseY * 64) >> 16));
            // The revisions differ in where they truncate. Revision 0 cuts the position and the
            // size to quarter pixels separately and masks both; the others carry a 16-bit fraction
            // from the position into the far edge.
            if (gs_s2dexversion == 0)
            {
                // The object's offset is divided by the base scale and added before the mask, so
                // the sum is rounded as a whole. An offset of 40 with a base of 0x0800 adds 20.
                xh = static_cast<u16>((objMtx.X + c.bias + (mulWrap(shl64(s.objX, 27), qx) >> 48)) &
                                      c.mask);
                yh = static_cast<u16>((objMtx.Y + c.bias + (mulWrap(shl64(s.objY, 27), qy) >> 48)) &
                                      c.mask);
                // Here texAdd rounds the size and not the texels. Render mode 4 gives 3 with mask
                // 0xFFFC, so a width of 125 quarter pixels grows to 128.
                xl = static_cast<u16>(
                    xh +
                    ((static_cast<u16>(((widthS << 8) * (0x80007FFFu / hx)) >> 32) + c.texAdd) &
                     c.mask));
                yl = static_cast<u16>(
                    yh +
                    ((static_cast<u16>(((heightT << 8) * (0x80007FFFu / hy)) >> 32) + c.texAdd) &
                     c.mask));
                // As texAdd has gone into the size on this branch, the texel start takes its
                // correction from b3.
                sh = static_cast<u16>(c.texOff + c.b3);
            }
            else
            {
                // A 16.16 position: the matrix part is masked first and fills the upper half, then
                // the scaled object offset is added with its fraction. Masking after the sum would
                // drop offsets smaller than a pixel.
                const s32 fx = static_cast<s32>(
                    (static_cast<u32>(static_cast<u16>((objMtx.X + c.bias) & c.mask)) << 16) +
                    static_cast<u32>(shl64(mulWrap(shl64(s.objX, 16), qx), 11) >> 32));
                const s32 fy = static_cast<s32>(
                    (static_cast<u32>(static_cast<u16>((objMtx.Y + c.bias) & c.mask)) << 16) +
                    static_cast<u32>(shl64(mulWrap(shl64(s.objY, 16), qy), 11) >> 32));
                xh = static_cast<u16>(fx >> 16);
                yh = static_cast<u16>(fy >> 16);
                // Adds the size to the unrounded fx, not to xh, so that fractions carry. A
                // position of 20.5 and a width of 1.5 quarter pixels end at 22; cutting each first
                // would give 21.
                xl = static_cast<u16>(
                    static_cast<s32>(
                        static_cast<u32>(fx) +
                        static_cast<u32>((((0x80007FFFu / hx) * (widthS << 24))) >> 32)) >>
                    16);
                yl = static_cast<u16>(
                    static_cast<s32>(
                        static_cast<u32>(fy) +
                        static_cast<u32>((((0x80007FFFu / hy) * (heightT << 24))) >> 32)) >>
                    16);
                sh = static_cast<u16>(c.texOff + c.texAdd);
            }
            stepT = hy;
        }
        // Moves the top texel back by what the quarter-pixel part of the top edge covers. With a
        // step of 0x0400 and yh ending in 2, that is 1024 * 2 >> 7 = 16, half a texel. The bottom
        // follows, as it is derived from th.
        const u16 th = static_cast<u16>(sh - ((stepT * (yh & 3)) >> 7));
        const u16 sl = static_cast<u16>(sh + spanS);
        const u16 tl = static_cast<u16>(th + spanT);

        // The 16-bit values are read as signed here, so 0xFFFC becomes -1.0 pixel. Without the
        // casts, objects starting left of or above the screen would land far to the right or
        // below.
        ulx = static_cast<s16>(xh) * 0.25f;
        uly = static_cast<s16>(yh) * 0.25f;
        lrx = static_cast<s16>(xl) * 0.25f;
        lry = static_cast<s16>(yl) * 0.25f;
        uls = static_cast<s16>(sh) * 0.03125f;
        ult = static_cast<s16>(th) * 0.03125f;
        lrs = static_cast<s16>(sl) * 0.03125f;
        lrt = static_cast<s16>(tl) * 0.03125f;
        // Flips exchange texel coordinates after all rounding is done, so a mirrored object covers
        // the same pixels as an unmirrored one.
        if ((s.imageFlags & 0x01) != 0)
        {
            std::swap(uls, lrs);
        }
        if ((s.imageFlags & 0x10) != 0)
        {
            std::swap(ult, lrt);
        }
        z = objectDepth();
        w = 1.0f;
    }
};

// One screen-space corner in the drawer's DMA vertex list.
void addCorner(f32 x, f32 y, f32 z, f32 s, f32 t)
{
    SPVertex &v = drawer().getCurrentDMAVertex();
    // Slots are reused between draws, so the vertex is cleared first and fields not set below do
    // not keep old values.
    v = SPVertex{};
    v.x = x;
    v.y = y;
    v.z = z;
    v.w = 1.0f;
    v.s = s;
    v.t = t;
}

void drawObjRect(const ObjCoordinates &c)
{
    GraphicsDrawer &d = drawer();
    // The list must start empty, because the draw call takes four vertices and expects these ones.
    d.m_dmaVerticesNum = 0;
    // Corners go upper left, upper right, lower left, lower right. The strip then forms two
    // triangles sharing the diagonal; going round the outline instead would leave a gap.
    addCorner(c.ulx, c.uly, c.z, c.uls, c.ult);
    addCorner(c.lrx, c.uly, c.z, c.lrs, c.ult);
    addCorner(c.ulx, c.lry, c.z, c.uls, c.lrt);
    addCorner(c.lrx, c.lry, c.z, c.lrs, c.lrt);
    d.drawScreenSpaceTriangle(4, graphics::drawmode::TRIANGLE_STRIP);
}

void setSpriteTile(const ObjSprite &s)
{
    // Clamped in s and t, no masks or shifts; the size is the whole image (0 for one under a
    // texel).
    const u32 w = s.imageW >> 5;
    const u32 h = s.imageH >> 5;
    gDPSetTile(s.imageFmt, s.imageSiz, s.imageStride, s.imageAdrs, 0, s.imagePal, 2, 2, 0, 0, 0, 0);
    // The last texel in quarter-texel units: an image width of 1024 is 32 texels and gives (32 -
    // 1) * 4 = 124. The zero test keeps the unsigned subtraction from wrapping.
    gDPSetTileSize(0, 0, 0, w != 0 ? (w - 1) * 4 : 0, h != 0 ? (h - 1) * 4 : 0);
    gSPTexture(1.0f, 1.0f, 0, 0, 1);
}

// The software YUV conversion of the 16 by 16 block at the rectangle's corner into the colour
// image, for the one game that draws its movies so.
void convertYUV(const ObjCoordinates &c)
{
    const u32 ulx = static_cast<u32>(std::max(0.0f, c.ulx));
    const u32 uly = static_cast<u32>(std::max(0.0f, c.uly));
    const u32 width = gDP.colorImage.width;
    // Clipped to the colour image width on the right and to the scissor at the bottom. A block
    // wholly outside ends with lrx <= ulx or lry <= uly and is dropped below.
    const u32 lrx = std::min<u32>(ulx + 16, width);
    const u32 lry = std::min<u32>(uly + 16, static_cast<u32>(std::max(0.0f, gDP.scissor.lry)));
    if (width == 0 || lrx <= ulx || lry <= uly)
    {
        return;
    }
    const u32 texels = gDP.textureImage.address;
    const u32 image = gDP.colorImage.address;
    // Limits to 248 before dropping three bits, so an input of 255 gives 31 and a negative one
    // gives 0, and no channel spills into its neighbour when packed.
    auto clampTo5 = [](f32 v) -> u16
    {
        v = std::max(0.0f, std::min(v, 248.0f));
        return static_cast<u16>(static_cast<u32>(v) >> 3);
    };
    for (u32 y = uly; y < lry; ++y)
    {
        for (u32 x = ulx; x < lrx; x += 2)
        {
            // One word holds two pixels in the byte order U, Y0, V, Y1, which is why x advances by
            // 2. The source rows are 16 pixels long even when the block is clipped.
            const u32 t = guest::rdramWord(texels + ((y - uly) * 16 + (x - ulx)) * 2);
            const f32 u = static_cast<f32>(static_cast<s32>((t >> 24) & 0xFF) - 128);
            const f32 y0 = static_cast<f32>((t >> 16) & 0xFF);
            const f32 v = static_cast<f32>(static_cast<s32>((t >> 8) & 0xFF) - 128);
            const f32 y1 = static_cast<f32>(t & 0xFF);
            // When clipping leaves an odd width, the second pixel of the last word is skipped.
            for (u32 k = 0; k < 2 && x + k < lrx; ++k)
            {
                const f32 yy = k == 0 ? y0 : y1;
                const u16 r = clampTo5(yy + 1.370705f * v);
                const u16 g = clampTo5(yy - 0.337633f * u - 0.698001f * v);
                const u16 b = clampTo5(yy + 1.732446f * u);
                const u32 at = image + (y * width + x + k) * 2;
                if (guest::rdramFits(at, 2))
                {
                    // Packs five bits per channel with the lowest bit, alpha, set. The range check
                    // before it is made per pixel, so a block partly past the end of RDRAM is
                    // still written as far as it fits.
                    guest::rdramSetHalf(at, static_cast<u16>((r << 11) | (g << 6) | (b << 1) | 1));
                }
            }
        }
    }
    if (FrameBuffer *pBuffer = frameBufferList().getCurrent())
    {
        pBuffer->m_isOBScreen = true;
    }
}

void objRectangle(const ObjSprite &s)
{
    setSpriteTile(s);
    drawObjRect(ObjCoordinates(s, false));
}

void objRectangleR(const ObjSprite &s)
{
    setSpriteTile(s);
    const ObjCoordinates c(s, true);
    // The conversion writes to guest memory in addition to the normal draw; the quadrangle below
    // is still submitted.
    if (s.imageFmt == G_IM_FMT_YUV && (config.generalEmulation.hacks & HACK_OGREBATTLE64) != 0)
    {
        convertYUV(c);
    }
    drawObjRect(c);
}

// Rotated objects: the corners are built relative to the matrix origin, then each goes through the
// 2 by 2 matrix and is moved by the origin. The base scales of the matrix play no part here,
// unlike in objRectangleR.
void objSprite(const ObjSprite &s)
{
    setSpriteTile(s);
    const Correctors c = correctors();
    s32 ox, oy;
    if (gs_s2dexversion == 0)
    {
        // Revision 0 corrects the origin both before and after the mask; the second amount
        // therefore survives the cut to whole pixels.
        ox = static_cast<u16>((objMtx.X + c.b5) & c.mask) + c.b7;
        oy = static_cast<u16>((objMtx.Y + c.b5) & c.mask) + c.b7;
    }
    else
    {
        ox = static_cast<u16>((objMtx.X + c.b3) & c.mask);
        oy = static_cast<u16>((objMtx.Y + c.b3) & c.mask);
    }
    const u32 sx = nonZero(s.scaleW);
    const u32 sy = nonZero(s.scaleH);
    const s32 x0 = s.objX + c.biasS;
    const s32 y0 = s.objY + c.biasS;
    const u64 widthS = static_cast<u16>(s.imageW - c.shrink);
    const u64 heightT = static_cast<u16>(s.imageH - c.shrink);
    // The same reciprocal as for rectangles, with smaller shifts: width 1024 at scale 0x0400 gives
    // 2^18 * 2^21 >> 32 = 128 quarter pixels.
    const s32 x1 = x0 + static_cast<s32>(((widthS << 8) * (0x80007FFFu / sx)) >> 32);
    const s32 y1 = y0 + static_cast<s32>(((heightT << 8) * (0x80007FFFu / sy)) >> 32);

    // The index of the last texel: a width of 1024 gives 31. The texel correctors used for
    // rectangles do not enter here.
    const f32 s1 = s.imageW * 0.03125f - 1.0f;
    const f32 t1 = s.imageH * 0.03125f - 1.0f;
    f32 uls = 0.0f, lrs = s1, ult = 0.0f, lrt = t1;
    if ((s.imageFlags & 0x01) != 0)
    {
        std::swap(uls, lrs);
    }
    if ((s.imageFlags & 0x10) != 0)
    {
        std::swap(ult, lrt);
    }

    // The matrix entries are 16.16, so 0x10000 leaves a coordinate unchanged. Products are formed
    // in 64 bits because two 32-bit factors can overflow, and the shift rounds towards minus
    // infinity for negative sums.
    auto corner = [&](s32 x, s32 y, f32 &outX, f32 &outY)
    {
        const s64 px =
            ox + ((static_cast<s64>(x) * objMtx.A + static_cast<s64>(y) * objMtx.B) >> 16);
        const s64 py =
            oy + ((static_cast<s64>(x) * objMtx.C + static_cast<s64>(y) * objMtx.D) >> 16);
        outX = static_cast<s16>(px) * 0.25f;
        outY = static_cast<s16>(py) * 0.25f;
    };
    const f32 z = objectDepth();
    GraphicsDrawer &d = drawer();
    d.m_dmaVerticesNum = 0;
    f32 X, Y;
    corner(x0, y0, X, Y);
    addCorner(X, Y, z, uls, ult);
    corner(x1, y0, X, Y);
    addCorner(X, Y, z, lrs, ult);
    corner(x0, y1, X, Y);
    addCorner(X, Y, z, uls, lrt);
    corner(x1, y1, X, Y);
    addCorner(X, Y, z, lrs, lrt);
    d.drawScreenSpaceTriangle(4, graphics::drawmode::TRIANGLE_STRIP);
}

// A status word by index; an index beyond the four words names none (reads 0, writes dropped).
u32 statusWord(u32 index)
{
    return index < 4 ? gSP.status[index] : 0;
}

void setStatusWord(u32 index, u32 value)
{
    if (index < 4)
    {
        gSP.status[index] = value;
    }
}

// Runs a texture-load descriptor; true when it names a readable record.
bool loadTexture(u32 address)
{
    if (!guest::rdramFits(address, 24))
    {
        return false;
    }
    const u32 type = guest::rdramWord(address + 0);
    const u32 image = guest::rdramWord(address + 4);
    const u16 h8 = guest::rdramHalf(address + 8);
    const u16 h10 = guest::rdramHalf(address + 10);
    const u16 h12 = guest::rdramHalf(address + 12);
    const u16 sid = guest::rdramHalf(address + 14);
    const u32 flag = guest::rdramWord(address + 16);
    const u32 mask = guest::rdramWord(address + 20);
    // The descriptor gives a byte offset into the status words, so 8 names word 2.
    const u32 index = sid / 4u;
    const u32 status = statusWord(index);
    // The status word remembers what was loaded last; a match skips the load but still returns
    // true, so that the object after the descriptor is drawn. A flag with bits outside the mask
    // can never match and loads on each call.
    if ((status & mask) == flag)
    {
        return true;
    }
    switch (type)
    {
        case kBlockType:
            // h10 is a count less one: 255 makes an image 256 texels wide and a last coordinate of
            // 255 * 4 = 1020 in quarter texels. h12 is passed on unscaled.
            gDPSetTextureImage(G_IM_FMT_RGBA, G_IM_SIZ_16b, static_cast<u32>(h10) + 1, image);
            gDPSetTile(G_IM_FMT_RGBA, G_IM_SIZ_16b, 0, h8, 7, 0, 0, 0, 0, 0, 0, 0);
            gDPLoadBlock(7, 0, 0, static_cast<u32>(h10) * 4, h12);
            break;
        case kTileType:
            gDPSetTextureImage(G_IM_FMT_RGBA, G_IM_SIZ_16b, static_cast<u32>(h10) + 1, image);
            // The line length is in 64-bit words of four 16-bit texels, so h10 = 31 gives 32 / 4 =
            // 8.
            gDPSetTile(G_IM_FMT_RGBA, G_IM_SIZ_16b, (static_cast<u32>(h10) + 1) / 4, h8, 7, 0, 0, 0,
                       0, 0, 0, 0);
            gDPLoadTile(7, 0, 0, static_cast<u32>(h10) * 4, h12);
            break;
        case kTlutType:
            gDPSetTextureImage(G_IM_FMT_RGBA, G_IM_SIZ_16b, 1, image);
            gDPSetTile(G_IM_FMT_RGBA, G_IM_SIZ_4b, 0, h8, 7, 0, 0, 0, 0, 0, 0, 0);
            // Palette entries are counted like texels of one row: h10 = 255 loads 256 entries.
            gDPLoadTLUT(7, 0, 0, static_cast<u32>(h10) * 4, 0);
            break;
        default:
            break;
    }
    // Replaces just the masked bits. Status 0x1203 with mask 0xFF and flag 5 becomes 0x1205, and
    // the same descriptor is then skipped. An unknown type loads nothing but still updates the
    // word.
    setStatusWord(index, (flag & mask) | (status & ~mask));
    return true;
}

// The background rectangle in one piece.

void copyDepthBuffer()
{
    if (config.frameBufferEmulation.enable == 0 || !graphics::Context::BlitFramebuffer)
    {
        return;
    }
    FrameBufferList &fbList = frameBufferList();
    FrameBuffer *pCurrent = fbList.getCurrent();
    if (pCurrent == nullptr)
    {
        return;
    }
    DepthBufferList &dbList = depthBufferList();
    dbList.saveBuffer(gDP.colorImage.address);
    FrameBuffer *pTmp = fbList.findTmpBuffer(pCurrent->m_startAddress);
    DepthBuffer *pCopyDepth = dbList.findBuffer(gSP.bgImage.address);
    if (pTmp == nullptr || pCopyDepth == nullptr || pTmp->m_pDepthBuffer == nullptr)
    {
        return;
    }
    // The temporary buffer borrows the source depth as its attachment for the blit; its own depth
    // buffer is put back right afterwards. A return added between the two would leave the wrong
    // attachment in place.
    pCopyDepth->setDepthAttachment(pTmp->m_FBO, graphics::bufferTarget::READ_FRAMEBUFFER);
    DisplayWindow &wnd = DisplayWindow::get();
    graphics::Context::BlitFramebuffersParams blit;
    blit.readBuffer = pTmp->m_FBO;
    blit.drawBuffer = pCurrent->m_FBO;
    blit.srcX1 = blit.dstX1 = static_cast<s32>(wnd.getWidth());
    blit.srcY1 = blit.dstY1 = static_cast<s32>(wnd.getHeight());
    blit.mask = graphics::blitMask::DEPTH_BUFFER;
    // OpenGL accepts no other filter than nearest when depth is blitted.
    blit.filter = graphics::textureParameters::FILTER_NEAREST;
    gfxContext.blitFramebuffers(blit);
    pTmp->m_pDepthBuffer->setDepthAttachment(pTmp->m_FBO, graphics::bufferTarget::READ_FRAMEBUFFER);
    gfxContext.bindFramebuffer(graphics::bufferTarget::READ_FRAMEBUFFER, pCurrent->m_FBO);
    dbList.saveBuffer(gDP.depthImageAddress);
}

// The width of a 512-pixel background under the one game's rule, or 0 when the rule does not
// apply (no such hack, another width, or a VI width register of 0).
u32 wideBackgroundWidth(const S2DEXBg &bg)
{
    if ((config.generalEmulation.hacks & HACK_RESIDENT_EVIL2) == 0 || bg.imageW / 4 != 512 ||
        REG.VI_WIDTH == nullptr)
    {
        return 0;
    }
    return *REG.VI_WIDTH;
}

// Fills gSP.bgImage and the texture mode of tile 0 from the record. A non-null fbImage makes tile
// 0 sample that frame buffer instead of guest memory.
void loadBGImage(const S2DEXBg &bg, bool loadScale, FrameBuffer *fbImage)
{
    gSP.bgImage.address = GBI_Resolve(bg.imagePtr);
    const u32 viWidth = wideBackgroundWidth(bg);
    if (viWidth != 0)
    {
        gSP.bgImage.width = viWidth;
        // Keeps the number of pixels while the row length changes: 200 rows of 512 read as rows of
        // 320 become 200 * 512 / 320 = 320 rows.
        gSP.bgImage.height = (bg.imageH / 4u) * 512u / viWidth;
    }
    else
    {
        gSP.bgImage.width = (bg.imageW / 4u) & ~1u;
        gSP.bgImage.height = (bg.imageH / 4u) & ~1u;
    }
    gSP.bgImage.format = bg.imageFmt;
    gSP.bgImage.size = bg.imageSiz;
    gSP.bgImage.palette = bg.imagePal;
    gSP.bgImage.imageX = bg.imageX / 32.0f;
    gSP.bgImage.imageY = bg.imageY / 32.0f;
    if (loadScale)
    {
        // Scales have 10 fraction bits, and a stored 0 counts as 1/1024, which keeps the divisions
        // in bgRect finite.
        gSP.bgImage.scaleW = nonZero(bg.scaleW) / 1024.0f;
        gSP.bgImage.scaleH = nonZero(bg.scaleH) / 1024.0f;
    }
    else
    {
        // A copy background has other data in the bytes that a scalable one uses for its scale, so
        // they must not be read as a scale here.
        gSP.bgImage.scaleW = gSP.bgImage.scaleH = 1.0f;
    }
    gDP.tiles[0].textureMode = 2;
    if (fbImage != nullptr)
    {
        gDP.tiles[0].frameBufferAddress = fbImage->m_startAddress;
        gDP.tiles[0].textureMode = 4;
        gDP.tiles[0].loadType = LOADTYPE_TILE;
        gDP.changed |= DPCHG_TMEM;
        if ((config.generalEmulation.hacks & HACK_MASK) != 0 &&
            gDP.colorImage.address == gDP.depthImageAddress)
        {
            frameBufferList().setCopyBuffer(frameBufferList().getCurrent());
        }
    }
}

// Looks for a frame buffer already rendered at the image address, then either hands over to the
// strip routines or draws one quadrangle. An unreadable record draws nothing.
void bgRect(u32 w1, bool oneCycle)
{
    S2DEXBg bg;
    if (!S2DEX_ReadBg(GBI_Resolve(w1), bg))
    {
        return;
    }
    FrameBuffer *fbImage = nullptr;
    if (config.frameBufferEmulation.enable != 0)
    {
        const u32 address = GBI_Resolve(bg.imagePtr);
        FrameBuffer *pBuffer = frameBufferList().findBuffer(address);
        // The buffer must have the same texel size, must not be an unchanged depth buffer, and is
        // passed over for 8-bit colour-indexed images. One that fails these tests stays in the
        // list.
        if (pBuffer != nullptr && pBuffer->m_size == bg.imageSiz &&
            (!pBuffer->m_isDepthBuffer || pBuffer->m_changed) &&
            !(bg.imageFmt == G_IM_FMT_CI && bg.imageSiz == G_IM_SIZ_8b))
        {
            // A match that is marked m_cfb or no longer valid is removed from the list, and the
            // image is then read from guest memory.
            if (!pBuffer->m_cfb && pBuffer->isValid(false))
            {
                fbImage = pBuffer;
            }
            else
            {
                frameBufferList().removeBuffer(pBuffer->m_startAddress);
            }
        }
    }
    // Strips are used when the mode asks for them, no frame buffer supplies the image and the
    // wide-background hack is off, since that hack is handled in the code below.
    if (fbImage == nullptr && config.graphics2D.bgMode != 0 &&
        (config.generalEmulation.hacks & HACK_RESIDENT_EVIL2) == 0)
    {
        if (oneCycle)
        {
            S2DEX_BgRect1CycStripped(bg);
        }
        else
        {
            S2DEX_BgRectCopyStripped(bg);
        }
        return;
    }

    // Must come before the depth test and copy, which use the address it stores.
    loadBGImage(bg, oneCycle, fbImage);
    if ((config.generalEmulation.hacks & HACK_MASK) != 0 &&
        (gDP.depthImageAddress == gSP.bgImage.address ||
         depthBufferList().findBuffer(gSP.bgImage.address) != nullptr))
    {
        copyDepthBuffer();
    }

    gDP.otherMode.cycleType = oneCycle ? G_CYC_1CYCLE : G_CYC_COPY;
    gDP.changed |= DPCHG_CYCLE_TYPE;
    gSPTexture(1.0f, 1.0f, 0, 0, 1);

    f32 scaleW = oneCycle ? gSP.bgImage.scaleW : 1.0f;
    f32 scaleH = oneCycle ? gSP.bgImage.scaleH : 1.0f;
    f32 imageW = static_cast<f32>(bg.imageW / 4u);
    f32 imageH = static_cast<f32>(bg.imageH / 4u);
    const f32 frameW = static_cast<f32>(bg.frameW / 4u);
    f32 frameH = static_cast<f32>(bg.frameH / 4u);
    f32 w;
    const u32 viWidth = wideBackgroundWidth(bg);
    if (viWidth != 0)
    {
        // Follows the re-read image: with a VI width of 320 the factor is 1.6, so heights grow by
        // what the rows lose in length.
        const f32 r = 512.0f / static_cast<f32>(viWidth);
        frameH *= r;
        imageH *= r;
        scaleW = scaleH = 1.0f;
        imageW = static_cast<f32>(viWidth);
        w = std::min(frameW, imageW);
    }
    else
    {
        // The part of the image that the frame shows, in texels: a 320-pixel frame at scale 0.5
        // needs 160. It is limited to the image, so a frame larger than its image is drawn
        // smaller.
        w = std::min(frameW * scaleW, imageW);
        frameH *= scaleH;
    }
    const f32 imageX = gSP.bgImage.imageX;
    const f32 imageY = gSP.bgImage.imageY;
    const f32 h = std::min(frameH, imageH);
    f32 uls = imageX, ult = imageY;
    f32 lrs = imageX + w - 1.0f, lrt = imageY + h - 1.0f;
    // Set to 1 when the last texel shown lies inside the image, and to 0 when the rectangle starts
    // so far in that it runs past the edge.
    gSP.bgImage.clampS = lrs <= imageW - 1.0f ? 1 : 0;
    gSP.bgImage.clampT = lrt <= imageH - 1.0f ? 1 : 0;

    const bool bilinear = gDP.otherMode.textureFilter == G_TF_BILERP;
    const u32 rm = gSP.objRendermode;
    if (oneCycle)
    {
        if (bilinear)
        {
            // Bilinear sampling shifts the range by half a texel and makes it a full w long, where
            // the unfiltered one is w - 1. For 320 texels from 0 it is -0.5 to 319.5.
            uls -= 0.5f;
            ult -= 0.5f;
            lrs = imageX + w - 0.5f;
            lrt = imageY + h - 0.5f;
        }
        // Pulls both ends inwards, by half a texel for 0x10 or a whole one for 0x20; with both
        // bits set, 0x10 wins.
        if ((rm & 0x10) != 0)
        {
            uls += 0.5f;
            ult += 0.5f;
            lrs -= 0.5f;
            lrt -= 0.5f;
        }
        else if ((rm & 0x20) != 0)
        {
            uls += 1.0f;
            ult += 1.0f;
            lrs -= 1.0f;
            lrt -= 1.0f;
        }
    }

    f32 ulx = bg.frameX / 4.0f;
    const f32 uly = bg.frameY / 4.0f;
    // The screen size comes from the final texel range, so shrinking the range above also shrinks
    // the rectangle and the texels keep their scale.
    f32 lrx = ulx + (lrs - uls) / scaleW;
    f32 lry = uly + (lrt - ult) / scaleH;
    // Adds back the one texel missing from an unfiltered range: 0 to 319 at scale 1 ends at 319
    // and is widened to 320. With bit 3 of the mode set, this needs point sampling and bit 0 as
    // well.
    if (((rm & 0x08) == 0 && !bilinear) ||
        ((rm & 0x08) != 0 && gDP.otherMode.textureFilter == G_TF_POINT && (rm & 0x01) != 0))
    {
        lrx += 1.0f / scaleW;
        lry += 1.0f / scaleH;
    }
    // A flip exchanges the screen edges and leaves the texels alone; the covered area is the same.
    if ((bg.imageFlip & 1) != 0)
    {
        std::swap(ulx, lrx);
    }
    const f32 z = objectDepth();
    GraphicsDrawer &d = drawer();
    d.m_dmaVerticesNum = 0;
    addCorner(ulx, uly, z, uls, ult);
    addCorner(lrx, uly, z, lrs, ult);
    addCorner(ulx, lry, z, uls, lrt);
    addCorner(lrx, lry, z, lrs, lrt);
    d.drawScreenSpaceTriangle(4, graphics::drawmode::TRIANGLE_STRIP);
}

} // namespace

// Checks all 40 bytes before the first read, and leaves bg untouched on failure. The image pointer
// is stored as found, so users must still resolve it.
bool S2DEX_ReadBg(u32 address, S2DEXBg &bg)
{
    if (!guest::rdramFits(address, 40))
    {
        return false;
    }
    bg.imageX = guest::rdramHalf(address + 0);
    bg.imageW = guest::rdramHalf(address + 2);
    bg.frameX = guest::rdramS16(address + 4);
    bg.frameW = guest::rdramHalf(address + 6);
    bg.imageY = guest::rdramHalf(address + 8);
    bg.imageH = guest::rdramHalf(address + 10);
    bg.frameY = guest::rdramS16(address + 12);
    bg.frameH = guest::rdramHalf(address + 14);
    bg.imagePtr = guest::rdramWord(address + 16);
    bg.imageLoad = guest::rdramHalf(address + 20);
    // Format, size and palette are fields of 3, 2 and 4 bits wherever the RDP takes them.
    bg.imageFmt = guest::rdramByte(address + 22) & 7;
    bg.imageSiz = guest::rdramByte(address + 23) & 3;
    bg.imagePal = guest::rdramHalf(address + 24) & 0xF;
    bg.imageFlip = guest::rdramHalf(address + 26);
    bg.tmemW = guest::rdramHalf(address + 28);
    bg.tmemH = guest::rdramHalf(address + 30);
    bg.tmemLoadSH = guest::rdramHalf(address + 32);
    bg.tmemLoadTH = guest::rdramHalf(address + 34);
    bg.tmemSizeW = guest::rdramHalf(address + 36);
    bg.tmemSize = guest::rdramHalf(address + 38);
    // The two record kinds overlap from byte 28 on, so both views are filled and the command
    // decides which one has meaning: the scale for 1-cycle backgrounds, the TMEM values for copied
    // ones.
    bg.scaleW = bg.tmemW;
    bg.scaleH = bg.tmemH;
    bg.imageYorig = static_cast<s32>(guest::rdramWord(address + 32));
    return true;
}

// The identity: 0x10000 is 1.0 in 16.16 and 0x0400 is 1.0 for the base scales. Objects drawn
// before a matrix is loaded then appear unrotated and unscaled.
void resetObjMtx()
{
    objMtx.A = objMtx.D = 0x10000;
    objMtx.B = objMtx.C = 0;
    objMtx.X = objMtx.Y = 0;
    objMtx.BaseScaleX = objMtx.BaseScaleY = 0x0400;
}

void S2DEX_BG_1Cyc(u32, u32 w1)
{
    bgRect(w1, true);
}

void S2DEX_BG_Copy(u32, u32 w1)
{
    bgRect(w1, false);
}

void S2DEX_Obj_Rectangle(u32, u32 w1)
{
    ObjSprite s;
    if (readSprite(GBI_Resolve(w1), s))
    {
        objRectangle(s);
    }
}

void S2DEX_Obj_Sprite(u32, u32 w1)
{
    ObjSprite s;
    if (readSprite(GBI_Resolve(w1), s))
    {
        objSprite(s);
    }
}

void S2DEX_Obj_Rectangle_R(u32, u32 w1)
{
    ObjSprite s;
    if (readSprite(GBI_Resolve(w1), s))
    {
        objRectangleR(s);
    }
}

// The low half of w0 selects the target: 0 loads the whole matrix, 2 just position and base scale,
// leaving the rotation as it was, and 8 a viewport. Other values are ignored, and a record that
// does not fit changes nothing.
void S2DEX_Obj_MoveMem(u32 w0, u32 w1)
{
    const u32 address = GBI_Resolve(w1);
    switch (w0 & 0xFFFF)
    {
        case 0:
            if (guest::rdramFits(address, 24))
            {
                objMtx.A = static_cast<s32>(guest::rdramWord(address + 0));
                objMtx.B = static_cast<s32>(guest::rdramWord(address + 4));
                objMtx.C = static_cast<s32>(guest::rdramWord(address + 8));
                objMtx.D = static_cast<s32>(guest::rdramWord(address + 12));
                objMtx.X = guest::rdramS16(address + 16);
                objMtx.Y = guest::rdramS16(address + 18);
                objMtx.BaseScaleX = guest::rdramHalf(address + 20);
                objMtx.BaseScaleY = guest::rdramHalf(address + 22);
            }
            break;
        case 2:
            if (guest::rdramFits(address, 8))
            {
                objMtx.X = guest::rdramS16(address + 0);
                objMtx.Y = guest::rdramS16(address + 2);
                objMtx.BaseScaleX = guest::rdramHalf(address + 4);
                objMtx.BaseScaleY = guest::rdramHalf(address + 6);
            }
            break;
        case 8:
            // Takes the unresolved w1, unlike the matrix cases, which use the resolved address.
            gSPViewport(w1);
            break;
        default:
            break;
    }
}

// The second half of a two-part command. S2DEX_RDPHalf_0 must have stored the low address half,
// the status index and the flag just before; w1 is the mask.
void S2DEX_Select_DL(u32 w0, u32 w1)
{
    // Joins the address halves: a stored 0x5678 and a low half of 0x0012 in w0 give 0x00125678.
    // The OR relies on the upper half being clear, which the assignment in S2DEX_RDPHalf_0
    // ensures.
    gSP.selectDL.addr = ((w0 & 0xFFFF) << 16) | gSP.selectDL.addr;
    const u32 index = gSP.selectDL.sid;
    const u32 status = statusWord(index);
    if ((status & w1) == gSP.selectDL.flag)
    {
        return;
    }
    // Written before the list is entered, so a select command inside that list already sees the
    // new status.
    setStatusWord(index, (gSP.selectDL.flag & w1) | (status & ~w1));
    switch ((w0 >> 16) & 0xFF)
    {
        // Type 0 calls the list and comes back; type 1 jumps to it without returning.
        case 0:
            gSPDisplayList(gSP.selectDL.addr);
            break;
        case 1:
            gSPBranchList(gSP.selectDL.addr);
            break;
        default:
            break;
    }
}

// Stored raw; correctors and bgRect pick out the bits at draw time, so a change affects the next
// object without further work.
void S2DEX_Obj_RenderMode(u32, u32 w1)
{
    gSP.objRendermode = w1;
}

void S2DEX_MoveWord(u32 w0, u32 w1)
{
    // In this command layout the index is in the low byte and the offset in the 16 bits above it.
    // Index 8 sets a status word; the rest goes to the common handler.
    if ((w0 & 0xFF) == 8)
    {
        gSPSetStatus((w0 >> 8) & 0xFFFF, w1);
        return;
    }
    F3D_MoveWord(w0, w1);
}

void S2DEX2_MoveWord(u32 w0, u32 w1)
{
    // The newer layout has the index in bits 16 to 23 and the offset in the low half, so the two
    // handlers cannot be exchanged.
    if (((w0 >> 16) & 0xFF) == 8)
    {
        gSPSetStatus(w0 & 0xFFFF, w1);
        return;
    }
    F3DEX2_MoveWord(w0, w1);
}

void S2DEX_Obj_LoadTxtr(u32, u32 w1)
{
    loadTexture(GBI_Resolve(w1));
}

void S2DEX_Obj_LdTx_Sprite(u32, u32 w1)
{
    const u32 address = GBI_Resolve(w1);
    ObjSprite s;
    // The sprite record follows the 24-byte load descriptor directly. The load runs first, so its
    // texels are in place when the object is drawn, and an unreadable descriptor also stops the
    // drawing.
    if (loadTexture(address) && readSprite(address + 24, s))
    {
        objSprite(s);
    }
}

void S2DEX_Obj_LdTx_Rect(u32, u32 w1)
{
    const u32 address = GBI_Resolve(w1);
    ObjSprite s;
    if (loadTexture(address) && readSprite(address + 24, s))
    {
        objRectangle(s);
    }
}

void S2DEX_Obj_LdTx_Rect_R(u32, u32 w1)
{
    const u32 address = GBI_Resolve(w1);
    ObjSprite s;
    if (loadTexture(address) && readSprite(address + 24, s))
    {
        objRectangleR(s);
    }
}

// One opcode with two uses, told apart by the command that follows: the first half of a
// display-list select or the start of a texture rectangle. Before other commands it does nothing.
void S2DEX_RDPHalf_0(u32 w0, u32 w1)
{
    if (RSP.nextCmd == G_SELECT_DL)
    {
        gSP.selectDL.addr = w0 & 0xFFFF;
        // Shifting by 18 and not 16 divides the byte offset by 4, so the stored value is already a
        // word index and S2DEX_Select_DL uses it as it is.
        gSP.selectDL.sid = static_cast<u8>((w0 >> 18) & 0xFF);
        gSP.selectDL.flag = w1;
        return;
    }
    if (RSP.nextCmd == G_RDPHALF_1)
    {
        RDP_TexRect(w0, w1);
    }
}

// Binds the first-generation opcode numbers to the handlers and resets the matrix. It does not
// touch gs_s2dexversion; the three revision functions below set that after calling it.
void S2DEX_Init()
{
    GBI_BeginInit(false, 18);
    static const GBICommand rows[] = {
        {&G_SPNOOP, 0x00, F3D_SPNoOp},
        {&G_BG_1CYC, 0x01, S2DEX_BG_1Cyc},
        {&G_BG_COPY, 0x02, S2DEX_BG_Copy},
        {&G_OBJ_RECTANGLE, 0x03, S2DEX_Obj_Rectangle},
        {&G_OBJ_SPRITE, 0x04, S2DEX_Obj_Sprite},
        {&G_OBJ_MOVEMEM, 0x05, S2DEX_Obj_MoveMem},
        {&G_DL, 0x06, F3D_DList},
        {&G_LOAD_UCODE, 0xAF, F3DEX_Load_uCode},
        {&G_SELECT_DL, 0xB0, S2DEX_Select_DL},
        {&G_OBJ_RENDERMODE, 0xB1, S2DEX_Obj_RenderMode},
        {&G_OBJ_RECTANGLE_R, 0xB2, S2DEX_Obj_Rectangle_R},
        {&G_RDPHALF_2, 0xB3, F3D_RDPHalf_2},
        {&G_RDPHALF_1, 0xB4, F3D_RDPHalf_1},
        {&G_ENDDL, 0xB8, F3D_EndDL},
        {&G_SETOTHERMODE_L, 0xB9, F3D_SetOtherMode_L},
        {&G_SETOTHERMODE_H, 0xBA, F3D_SetOtherMode_H},
        {&G_MOVEWORD, 0xBC, S2DEX_MoveWord},
        {&G_OBJ_LOADTXTR, 0xC1, S2DEX_Obj_LoadTxtr},
        {&G_OBJ_LDTX_SPRITE, 0xC2, S2DEX_Obj_LdTx_Sprite},
        {&G_OBJ_LDTX_RECT, 0xC3, S2DEX_Obj_LdTx_Rect},
        {&G_OBJ_LDTX_RECT_R, 0xC4, S2DEX_Obj_LdTx_Rect_R},
        {&G_RDPHALF_0, 0xE4, S2DEX_RDPHalf_0},
    };
    GBI_Install(rows);
    resetObjMtx();
}

void S2DEX_1_03_Init()
{
    S2DEX_Init();
    gs_s2dexversion = 0;
}

void S2DEX_1_05_Init()
{
    S2DEX_Init();
    gs_s2dexversion = 1;
}

void S2DEX_1_07_Init()
{
    S2DEX_Init();
    gs_s2dexversion = 2;
}

// Installs the same object handlers under other opcode numbers. The move-word and other-mode
// commands get the F3DEX2 variants, because their bit layout differs.
void S2DEX2_Init()
{
    GBI_BeginInit(true, 18);
    static const GBICommand rows[] = {
        {&G_SPNOOP, 0xE0, F3D_SPNoOp},
        {&G_BG_1CYC, 0x09, S2DEX_BG_1Cyc},
        {&G_BG_COPY, 0x0A, S2DEX_BG_Copy},
        {&G_OBJ_RECTANGLE, 0x01, S2DEX_Obj_Rectangle},
        {&G_OBJ_SPRITE, 0x02, S2DEX_Obj_Sprite},
        {&G_OBJ_MOVEMEM, 0xDC, S2DEX_Obj_MoveMem},
        {&G_DL, 0xDE, F3D_DList},
        {&G_LOAD_UCODE, 0xDD, F3DEX_Load_uCode},
        {&G_SELECT_DL, 0x04, S2DEX_Select_DL},
        {&G_OBJ_RENDERMODE, 0x0B, S2DEX_Obj_RenderMode},
        {&G_OBJ_RECTANGLE_R, 0xDA, S2DEX_Obj_Rectangle_R},
        {&G_RDPHALF_2, 0xF1, F3D_RDPHalf_2},
        {&G_RDPHALF_1, 0xE1, F3D_RDPHalf_1},
        {&G_ENDDL, 0xDF, F3D_EndDL},
        {&G_SETOTHERMODE_L, 0xE2, F3DEX2_SetOtherMode_L},
        {&G_SETOTHERMODE_H, 0xE3, F3DEX2_SetOtherMode_H},
        {&G_MOVEWORD, 0xDB, S2DEX2_MoveWord},
        {&G_OBJ_LOADTXTR, 0x05, S2DEX_Obj_LoadTxtr},
        {&G_OBJ_LDTX_SPRITE, 0x06, S2DEX_Obj_LdTx_Sprite},
        {&G_OBJ_LDTX_RECT, 0x07, S2DEX_Obj_LdTx_Rect},
        {&G_OBJ_LDTX_RECT_R, 0x08, S2DEX_Obj_LdTx_Rect_R},
        {&G_RDPHALF_0, 0xE4, S2DEX_RDPHalf_0},
    };
    GBI_Install(rows);
    resetObjMtx();
}
