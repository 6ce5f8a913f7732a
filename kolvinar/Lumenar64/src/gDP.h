// The RDP state: other mode, combine mode, tiles, colours, images, scissor and TMEM.
#pragma once

#include "CombinerKey.h"
#include "Types.h"

#define DPCHG_RENDER_MODE 0x0001
#define DPCHG_CYCLE_TYPE 0x0002
#define DPCHG_SCISSOR 0x0004
#define DPCHG_TMEM 0x0008
#define DPCHG_TILE 0x0010
#define DPCHG_CLIP_RECT 0x0020
#define DPCHG_COMBINE 0x0040
#define DPCHG_ALPHA_COMPARE 0x0080
#define DPCHG_FOG_COLOR 0x0100
#define DPCHG_BLEND_COLOR 0x0200
#define DPCHG_FB_TEXTURE 0x0400
#define DPCHG_DLIST_PROCESSED 0x1000
#define DPCHG_CPU_FB 0x2000

#define G_CYC_1CYCLE 0
#define G_CYC_2CYCLE 1
#define G_CYC_COPY 2
#define G_CYC_FILL 3

#define G_TT_NONE 0
#define G_TT_RGBA16 2
#define G_TT_IA16 3

#define G_TF_POINT 0
#define G_TF_BILERP 2
#define G_TF_AVERAGE 3

#define G_IM_FMT_RGBA 0
#define G_IM_FMT_YUV 1
#define G_IM_FMT_CI 2
#define G_IM_FMT_IA 3
#define G_IM_FMT_I 4

#define G_IM_SIZ_4b 0
#define G_IM_SIZ_8b 1
#define G_IM_SIZ_16b 2
#define G_IM_SIZ_32b 3

#define G_ZS_PIXEL 0
#define G_ZS_PRIM 1

#define ZMODE_OPA 0
#define ZMODE_INTER 1
#define ZMODE_XLU 2
#define ZMODE_DEC 3

#define G_TX_LOADTILE 7
#define G_TX_RENDERTILE 0

#define LOADTYPE_BLOCK 0
#define LOADTYPE_TILE 1

struct OtherMode
{
    union
    {
        struct
        {
            // l
            unsigned alphaCompare : 2;
            unsigned depthSource : 1;
            unsigned AAEnable : 1;
            unsigned depthCompare : 1;
            unsigned depthUpdate : 1;
            unsigned imageRead : 1;
            unsigned colorOnCvg : 1;
            unsigned cvgDest : 2;
            unsigned depthMode : 2;
            unsigned cvgXAlpha : 1;
            unsigned alphaCvgSel : 1;
            unsigned forceBlender : 1;
            unsigned textureEdge : 1;
            unsigned c2_m2b : 2;
            unsigned c1_m2b : 2;
            unsigned c2_m2a : 2;
            unsigned c1_m2a : 2;
            unsigned c2_m1b : 2;
            unsigned c1_m1b : 2;
            unsigned c2_m1a : 2;
            unsigned c1_m1a : 2;
            // h
            unsigned blendMask : 4;
            unsigned alphaDither : 2;
            unsigned colorDither : 2;
            unsigned combineKey : 1;
            unsigned convert_one : 1;
            unsigned bi_lerp1 : 1;
            unsigned bi_lerp0 : 1;
            unsigned textureFilter : 2;
            unsigned textureLUT : 2;
            unsigned textureLOD : 1;
            unsigned textureDetail : 2;
            unsigned texturePersp : 1;
            unsigned cycleType : 2;
            unsigned unusedColorDither : 1;
            unsigned pipelineMode : 1;
            unsigned pad : 8;
        };
        struct
        {
            u32 l;
            u32 h;
        };
        u64 _u64;
    };
};

struct gDPTile
{
    u32 format, size, line, tmem, palette;

    union
    {
        struct
        {
            unsigned mirrort : 1;
            unsigned clampt : 1;
            unsigned pad0 : 30;
        };
        u32 cmt;
    };

    union
    {
        struct
        {
            unsigned mirrors : 1;
            unsigned clamps : 1;
            unsigned pad1 : 30;
        };
        u32 cms;
    };

    u32 maskt, masks;
    u32 originalMaskT, originalMaskS;
    u32 shiftt, shifts;
    f32 fuls, fult, flrs, flrt;
    u32 uls, ult, lrs, lrt;
    u32 textureMode;
    u32 loadType;
    u16 loadWidth, loadHeight;
    u32 imageAddress;
    u32 frameBufferAddress;
};

struct gDPLoadTileInfo
{
    u8 size;
    u8 loadType;
    u16 uls;
    u16 ult;
    u16 lrs;
    u16 lrt;
    u16 width;
    u16 height;
    u16 texWidth;
    u32 texAddress;
    u32 dxt;
    u32 bytes;
};

struct gDPScissor
{
    u32 mode;
    f32 ulx, uly, lrx, lry;
    s16 xh, yh, xl, yl;
};

struct gDPInfo
{
    struct Color
    {
        f32 r, g, b, a;
    };

    struct FillColor
    {
        f32 z;
        f32 dz;
        u32 color;
    };

    struct PrimColor : Color
    {
        f32 l, m;
    };

    OtherMode otherMode;
    gDPCombine combine;
    gDPTile tiles[8];
    gDPTile *loadTile;
    u32 loadTileIdx;
    Color fogColor;
    Color blendColor;
    Color envColor;
    Color rectColor;
    FillColor fillColor;
    PrimColor primColor;

    struct
    {
        f32 z, deltaZ;
    } primDepth;

    struct
    {
        u32 format, size, width, bpl;
        u32 address;
    } textureImage;

    struct
    {
        u32 format, size, width, height, bpl;
        u32 address, changed;
    } colorImage;

    u32 depthImageAddress;

    gDPScissor scissor;

    struct
    {
        s32 k0, k1, k2, k3, k4, k5;
    } convert;

    struct
    {
        Color center, scale, width;
    } key;

    u32 changed;

    u16 TexFilterPalette[512];
    u64 paletteCRC16[16];
    u64 paletteCRC256;
    u32 half_1, half_2;

    gDPLoadTileInfo loadInfo[512];
};

extern gDPInfo gDP;
extern u64 TMEM[512];

// The fill colour with which the game clears its depth buffers; set per ROM at ROM open.
extern u32 DepthClearColor;

// With the legacy blending option, whether the current blender mode is left to the legacy table of
// fixed-function factors: a mode that mixes the pixel with the memory colour and reads neither the
// blend nor the fog colour (and copy and fill mode). Every other mode, and every mode without the
// option, is the blender emulated in the combiner program with the rule-based factors.
bool gDPLegacyBlenderTable();
// Whether the context's blending (as GraphicsDrawer sets it for the other mode) reads the colour
// buffer, so that the program's colour is not what the pixel is written with.
bool gDPBlendingReadsMemory();
// What a one- or two-cycle draw writes into the colour buffer's alpha, which holds the pixel's
// coverage as the RDP keeps it (the top three bits of a 32-bit pixel's alpha byte). The values are
// the triangle programs' uCoverageWrite.
enum CoverageWrite : u32
{
    // The program's alpha as it is (copy and fill mode, a draw without anti-aliasing, a draw whose
    // blend cannot keep the coverage, and wrap and save without a blend).
    CoverageWriteNone = 0,
    // Full coverage, or the pixel's counted coverage less one; a blending draw's is added to the
    // memory's coverage (clamp) or replaces it (zap) by the alpha's blend factors.
    CoverageWriteFull = 1,
    // The coverage the alpha gives, less one (cvg_x_alpha).
    CoverageWriteAlpha = 2,
    // The program's alpha where the alpha's blend factors keep the memory's coverage (save).
    CoverageWriteKept = 3
};
u32 gDPCoverageWrite();
// The blender's cycles as a one- or two-cycle draw's program computes them: whether each blends
// (else it passes P) and its selectors. One cycle blends as force_blend says; of two, the first
// always blends and the second as force_blend says, but for the two-cycle modes whose blend the
// context sets itself, where neither does.
struct gDPBlenderCycle
{
    u32 p, a, m, b;
    bool blends;
};
void gDPProgramBlender(gDPBlenderCycle cycles[2]);
// The dither mode of a one- or two-cycle draw's write to a 16-bit colour image with the
// quantization option (the pixel's colour the program's, not a blend with the memory's, and the
// image not the depth image); -1 where the program writes its colour as it is.
int gDPDither16();
// Whether a tile mirrors a coordinate (an axis that masks and mirrors), and whether it wraps a
// coordinate shifted past its 16 bits into the 2048 texels around 0 (an axis shifted left, 11 to
// 15), as the triangle programs' texture engine takes a tile of a texture from RDRAM.
bool gDPTileMirrors(const gDPTile &tile);
bool gDPTileRanges(const gDPTile &tile);
// Whether the blend mode last set blends with the colour buffer.
bool gDPDrawBlends();
// Whether the draw counts each pixel's coverage (anti-aliased one- and two-cycle draws): it draws
// every pixel of an RDP triangle that some of its 8 samples cover, and writes that coverage where
// gDPCoverageWrite says.
bool gDPCountsCoverage();
// Whether an anti-aliased draw of RDP triangles (with edge records) blends and writes the memory's
// coverage in its program, which reads the colour buffer's pixel (framebuffer fetch), with the
// context's blending off: the modes whose coverage the alpha's blend factors cannot keep, a blend
// by the pixel's alpha in clamp or zap, every wrap, cvg_x_alpha in clamp under a blend, and wrap
// and save without a blend. False where the context cannot read the pixel (the draws then keep
// what gDPCoverageWrite says).
bool gDPCoverageFetched();

void gDPSetOtherMode(u32 mode0, u32 mode1);
void gDPSetPrimDepth(u16 z, u16 dz);
void gDPSetTexturePersp(u32 enable);
void gDPSetTextureLUT(u32 mode);
void gDPSetCombine(u32 muxs0, u32 muxs1);
void gDPSetColorImage(u32 format, u32 size, u32 width, u32 address);
void gDPSetTextureImage(u32 format, u32 size, u32 width, u32 address);
void gDPSetDepthImage(u32 address);
void gDPSetEnvColor(u32 r, u32 g, u32 b, u32 a);
void gDPSetBlendColor(u32 r, u32 g, u32 b, u32 a);
void gDPSetFogColor(u32 r, u32 g, u32 b, u32 a);
void gDPSetFillColor(u32 c);
void gDPGetFillColor(f32 fillColor[4]);
void gDPSetPrimColor(u32 m, u32 l, u32 r, u32 g, u32 b, u32 a);
void gDPSetScissor(u32 mode, s16 xh, s16 yh, s16 xl, s16 yl);
void gDPSetConvert(s32 k0, s32 k1, s32 k2, s32 k3, s32 k4, s32 k5);
void gDPSetKeyR(u32 cR, u32 sR, u32 wR);
void gDPSetKeyGB(u32 cG, u32 sG, u32 wG, u32 cB, u32 sB, u32 wB);
void gDPTileSync();
void gDPPipeSync();
void gDPLoadSync();
void gDPNoOp();
void gDPFullSync();

void gDPSetTile(u32 format, u32 size, u32 line, u32 tmem, u32 tile, u32 palette, u32 cmt, u32 cms,
                u32 maskt, u32 masks, u32 shiftt, u32 shifts);
void gDPSetTileSize(u32 tile, u32 uls, u32 ult, u32 lrs, u32 lrt);
void gDPLoadTile(u32 tile, u32 uls, u32 ult, u32 lrs, u32 lrt);
void gDPLoadTile32b(u32 uls, u32 ult, u32 lrs, u32 lrt);
void gDPLoadBlock(u32 tile, u32 uls, u32 ult, u32 lrs, u32 dxt);
void gDPLoadBlock32(u32 uls, u32 lrs, u32 dxt);
void gDPLoadTLUT(u32 tile, u32 uls, u32 ult, u32 lrs, u32 lrt);
bool CheckForFrameBufferTexture(u32 address, u32 width, u32 bytes);

void gDPFillRectangle(s32 ulx, s32 uly, s32 lrx, s32 lry);
void gDPTextureRectangle(f32 ulx, f32 uly, f32 lrx, f32 lry, s32 tile, s16 s, s16 t, f32 dsdx,
                         f32 dtdy, bool flip);

void gDPTriFill(u32 w0, u32 w1);
void gDPTriFillZ(u32 w0, u32 w1);
void gDPTriTxtr(u32 w0, u32 w1);
void gDPTriTxtrZ(u32 w0, u32 w1);
void gDPTriShade(u32 w0, u32 w1);
void gDPTriShadeZ(u32 w0, u32 w1);
void gDPTriShadeTxtr(u32 w0, u32 w1);
void gDPTriShadeTxtrZ(u32 w0, u32 w1);

bool isCurrentColorImageDepthImage();
bool isDepthCompareEnabled();

// Runs of the RDP's own triangles, gathered into one screen-space draw.
class LLETriangle
{
public:
    static LLETriangle *get();
    void start(u32 tile);
    // Draws the triangles gathered so far before the RDP command cmd, unless it leaves the draw
    // open; drawPending draws them whatever comes.
    void flush(u32 cmd);
    void drawPending();
    void draw(bool shade, bool texture, bool zbuffer, const u32 *data);

private:
    LLETriangle();
    void _restore();

    struct gDPTile *m_textureTileOrg[2];
    f32 m_textureScaleOrg[2];
    bool m_flushed;
    // Every triangle drawn since the start carries its primitive colour in its edge records.
    bool m_primInRecords;
    u32 m_tile;
};
