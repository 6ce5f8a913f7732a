// The N64 blender mapped onto the context's fixed-function blending.
#include "Combiner.h"
#include "Config.h"
#include "GraphicsDrawer.h"
#include "gDP.h"
#include "gSP.h"

using namespace graphics;

namespace
{

// Blender selectors: P and M (0 pixel, 1 memory, 2 blend colour, 3 fog colour), A (0 pixel alpha,
// 1 fog alpha, 2 shade alpha, 3 zero), B (0 one minus A, 1 memory alpha, 2 one, 3 zero).
enum
{
    SelPixel = 0,
    SelMemory = 1
};
enum
{
    AFog = 1,
    AZero = 3
};
enum
{
    BOneMinusA = 0,
    BMemoryAlpha = 1,
    BOne = 2,
    BZero = 3
};

// Whether the blend mode last set for the combiner's draws blends with the colour buffer.
bool drawBlends = false;

enum
{
    CvgClamp = 0,
    CvgWrap = 1,
    CvgZap = 2,
    CvgSave = 3
};

// What a blending draw leaves in the colour buffer's alpha, the memory's coverage
// (gDPCoverageWrite's values): the alpha blends by factors of its own where the mode keeps the
// coverage.
u32 blendedCoverage = CoverageWriteNone;

// An anti-aliased draw that blends keeps the memory's coverage as its mode says where the alpha's
// own factors can: save keeps the memory's (0, 1), whatever the colour's factors; where those do
// not read the pixel's alpha, so that the program's alpha is free, clamp adds the pixel's coverage
// to the memory's (1, 1; GL saturates the sum at full, with the low five bits of the alpha byte
// set) and zap writes full coverage (1, 0). A sum modulo 8 (wrap) has no such factors, nor a
// coverage times the alpha (cvg_x_alpha) added in clamp mode.
u32 blendedCoverageOf(BlendParam s, BlendParam d)
{
    const OtherMode &om = gDP.otherMode;
    if (!gDPCountsCoverage())
    {
        return CoverageWriteNone;
    }
    if (om.cvgDest == CvgSave)
    {
        return CoverageWriteKept;
    }
    const auto readsAlpha = [](BlendParam p)
    { return p == blend::SRC_ALPHA || p == blend::ONE_MINUS_SRC_ALPHA; };
    if (readsAlpha(s) || readsAlpha(d))
    {
        return CoverageWriteNone;
    }
    return om.cvgDest == CvgZap || (om.cvgDest == CvgClamp && om.cvgXAlpha == 0)
               ? CoverageWriteFull
               : CoverageWriteNone;
}

void setBlending(BlendParam s, BlendParam d)
{
    drawBlends = true;
    gfxContext.enable(enable::BLEND, true);
    blendedCoverage = blendedCoverageOf(s, d);
    if (blendedCoverage == CoverageWriteKept)
    {
        gfxContext.setBlending(s, d, blend::ZERO, blend::ONE);
    }
    else if (blendedCoverage == CoverageWriteFull)
    {
        const bool zap = gDP.otherMode.cvgDest == CvgZap;
        gfxContext.setBlending(s, d, blend::ONE, zap ? blend::ZERO : blend::ONE);
    }
    else
    {
        gfxContext.setBlending(s, d);
    }
}

void disableBlending()
{
    drawBlends = false;
    gfxContext.enable(enable::BLEND, false);
}

void setFogBlendColor()
{
    gfxContext.setBlendColor(gDP.fogColor.r, gDP.fogColor.g, gDP.fogColor.b, gDP.fogColor.a);
}

// The two-cycle modes whose blend _setUnsupportedBlendMode sets itself (the mode's selectors, one
// of them under a game's hack).
bool twoCycleBlendOfItsOwn(const OtherMode &om)
{
    if (om.cycleType != G_CYC_2CYCLE)
    {
        return false;
    }
    const u32 selectors = om.l >> 16;
    return selectors == 0x0040 || selectors == 0x0050 ||
           (selectors == 0x0150 && (config.generalEmulation.hacks & HACK_KZVQ) != 0);
}

// The legacy table's memory factor for a mode it does not list, by the last cycle's selectors:
// the pixel by its alpha plus the memory times 1 or 0 takes that factor, any other mode the one
// given (1 - A).
BlendParam legacyMemoryFactor(const OtherMode &om, BlendParam otherwise)
{
    const bool twoCycle = om.cycleType == G_CYC_2CYCLE;
    const u32 P = twoCycle ? om.c2_m1a : om.c1_m1a;
    const u32 A = twoCycle ? om.c2_m1b : om.c1_m1b;
    const u32 M = twoCycle ? om.c2_m2a : om.c1_m2a;
    const u32 B = twoCycle ? om.c2_m2b : om.c1_m2b;
    if (P != SelPixel || A != 0 || M != SelMemory)
    {
        return otherwise;
    }
    return B == BOne ? blend::ONE : B == BZero ? blend::ZERO : otherwise;
}

bool combinerUsesTexture()
{
    CombinerProgram *p = CombinerInfo::get().getCurrent();
    return p != nullptr && p->usesTexture();
}

// What one cycle's result takes: P alone where the colour passes through, P and M where the cycle
// blends, and M too with colour on coverage, which writes M where the coverage does not wrap.
struct CycleInputs
{
    bool mixesMemory = false; // the memory colour or alpha blended in, or written by coverage
    bool constant = false;    // the blend or fog colour
};

void addCycleInputs(u32 p, u32 m, u32 b, bool blends, bool colorOnCvg, CycleInputs &in)
{
    in.constant = in.constant || p >= 2 || ((blends || colorOnCvg) && m >= 2);
    in.mixesMemory = in.mixesMemory ||
                     (blends && (p == SelMemory || m == SelMemory || b == BMemoryAlpha)) ||
                     (colorOnCvg && m == SelMemory);
}

} // namespace

bool gDPLegacyBlenderTable()
{
    if (config.generalEmulation.enableLegacyBlending == 0)
    {
        return false;
    }
    const OtherMode &om = gDP.otherMode;
    if (om.cycleType >= G_CYC_COPY)
    {
        return true;
    }
    const bool force = om.forceBlender != 0, colorOnCvg = om.colorOnCvg != 0;
    CycleInputs in;
    if (om.cycleType == G_CYC_2CYCLE)
    {
        // The first of two cycles always blends.
        addCycleInputs(om.c1_m1a, om.c1_m2a, om.c1_m2b, true, false, in);
        addCycleInputs(om.c2_m1a, om.c2_m2a, om.c2_m2b, force, colorOnCvg, in);
    }
    else
    {
        addCycleInputs(om.c1_m1a, om.c1_m2a, om.c1_m2b, force, colorOnCvg, in);
    }
    return in.mixesMemory && !in.constant;
}

bool gDPBlendingReadsMemory()
{
    const OtherMode &om = gDP.otherMode;
    if (om.cycleType >= G_CYC_COPY)
    {
        return false;
    }
    if (gDPLegacyBlenderTable())
    {
        return true;
    }
    if (twoCycleBlendOfItsOwn(om))
    {
        return true;
    }
    // As _setBlendMode: the last cycle's memory colour as P or M, or its memory alpha as B.
    const bool twoCycle = om.cycleType == G_CYC_2CYCLE;
    const u32 P = twoCycle ? om.c2_m1a : om.c1_m1a;
    const u32 M = twoCycle ? om.c2_m2a : om.c1_m2a;
    const u32 B = twoCycle ? om.c2_m2b : om.c1_m2b;
    if (om.forceBlender == 0)
    {
        return P == SelMemory || ((config.generalEmulation.hacks & HACK_BLAST) != 0 &&
                                  gSP.texture.on == 0 && combinerUsesTexture());
    }
    return P == SelMemory || M == SelMemory || B == BMemoryAlpha;
}

// The coverage a pixel that the draw covers whole leaves in memory: the RDP adds its coverage to
// the memory's and keeps the sum within 7 (clamp), where the pixel is not blended its own coverage
// less one, wraps the sum (wrap: the memory's again), writes 7 (zap) or keeps the memory's (save).
// With cvg_x_alpha the pixel's coverage is its alpha's eighths. The anti-aliased draws that do not
// blend write it here, and those that blend where the alpha's own blend factors keep it
// (blendedCoverageOf); a draw without anti-aliasing leaves the program's alpha.
u32 gDPCoverageWrite()
{
    const OtherMode &om = gDP.otherMode;
    if (!gDPCountsCoverage())
    {
        return CoverageWriteNone;
    }
    if (drawBlends)
    {
        return blendedCoverage;
    }
    if (om.cvgDest == CvgClamp)
    {
        return om.cvgXAlpha != 0 ? CoverageWriteAlpha : CoverageWriteFull;
    }
    return om.cvgDest == CvgZap ? CoverageWriteFull : CoverageWriteNone;
}

void gDPProgramBlender(gDPBlenderCycle cycles[2])
{
    const OtherMode &om = gDP.otherMode;
    const bool twoCycle = om.cycleType == G_CYC_2CYCLE;
    cycles[0] = {om.c1_m1a, om.c1_m1b, om.c1_m2a, om.c1_m2b, twoCycle || om.forceBlender != 0};
    cycles[1] = {om.c2_m1a, om.c2_m1b, om.c2_m2a, om.c2_m2b, om.forceBlender != 0};
    if (twoCycleBlendOfItsOwn(om))
    {
        cycles[0].blends = cycles[1].blends = false;
    }
}

int gDPDither16()
{
    const bool write16 = config.generalEmulation.enableDitheringQuantization != 0 &&
                         gDP.otherMode.cycleType < G_CYC_COPY &&
                         gDP.colorImage.size == G_IM_SIZ_16b && !gDPBlendingReadsMemory() &&
                         !isCurrentColorImageDepthImage();
    return write16 ? int(gDP.otherMode.colorDither) : -1;
}

bool gDPDrawBlends()
{
    return drawBlends;
}

bool gDPCountsCoverage()
{
    return gDP.otherMode.cycleType < G_CYC_COPY && gDP.otherMode.AAEnable != 0;
}

bool GraphicsDrawer::_setUnsupportedBlendMode() const
{
    if (twoCycleBlendOfItsOwn(gDP.otherMode))
    {
        setBlending(blend::SRC_ALPHA, blend::ONE_MINUS_SRC_ALPHA);
        return true;
    }
    return false;
}

namespace
{

// The context's factors for the last cycle's blender selectors, the memory colour's term taken by
// the fixed-function blend (the HACK_BLAST exception aside, which _setBlendMode decides itself).
struct BlendFactors
{
    bool blends = false;
    BlendParam src = blend::ONE, dst = blend::ZERO;
    bool fog = false; // dst is the fog colour's alpha, set as the blend colour
};

BlendFactors blendFactorsOf(const OtherMode &om)
{
    const bool twoCycle = om.cycleType == G_CYC_2CYCLE;
    const u32 P = twoCycle ? om.c2_m1a : om.c1_m1a;
    const u32 A = twoCycle ? om.c2_m1b : om.c1_m1b;
    const u32 M = twoCycle ? om.c2_m2a : om.c1_m2a;
    const u32 B = twoCycle ? om.c2_m2b : om.c1_m2b;
    BlendFactors f;
    if (om.forceBlender == 0)
    {
        if (P == SelMemory)
        {
            f = {true, blend::ZERO, blend::ONE};
        }
        return f;
    }
    f.blends = true;
    if (P == SelMemory && M == SelMemory)
    {
        f.src = blend::ZERO;
        f.dst = blend::ONE;
        return f;
    }
    if (M != SelMemory)
    {
        f.src = (M == SelPixel && B == BMemoryAlpha) ? blend::DST_ALPHA : blend::ONE;
        if (P != SelMemory)
        {
            f.dst = blend::ZERO;
        }
        else if (A == AFog)
        {
            f.dst = blend::CONSTANT_ALPHA;
            f.fog = true;
        }
        else
        {
            f.dst = A == AZero ? blend::ZERO : blend::SRC_ALPHA;
        }
        return f;
    }
    // M is memory, P is not.
    f.src = blend::ONE;
    switch (B)
    {
        case BOne:
            f.dst = blend::ONE;
            break;
        case BZero:
            f.dst = blend::ZERO;
            break;
        case BMemoryAlpha:
            f.dst = blend::DST_ALPHA;
            break;
        default:
            if (A == AFog)
            {
                f.dst = blend::ONE_MINUS_CONSTANT_ALPHA;
                f.fog = true;
            }
            else
            {
                f.dst = A == AZero ? blend::ONE : blend::ONE_MINUS_SRC_ALPHA;
            }
            break;
    }
    return f;
}

} // namespace

bool gDPCoverageFetched()
{
    const OtherMode &om = gDP.otherMode;
    if (!Context::FramebufferFetch || config.video.multisampling != 0 || !gDPCountsCoverage() ||
        gDPLegacyBlenderTable())
    {
        return false;
    }
    if (twoCycleBlendOfItsOwn(om))
    {
        return false;
    }
    if (om.forceBlender == 0 && (config.generalEmulation.hacks & HACK_BLAST) != 0)
    {
        return false;
    }
    const BlendFactors f = blendFactorsOf(om);
    if (!f.blends)
    {
        return om.cvgDest == CvgWrap || om.cvgDest == CvgSave;
    }
    const auto readsAlpha = [](BlendParam p)
    { return p == blend::SRC_ALPHA || p == blend::ONE_MINUS_SRC_ALPHA; };
    const bool byAlpha = readsAlpha(f.src) || readsAlpha(f.dst);
    return om.cvgDest == CvgWrap || (byAlpha && om.cvgDest != CvgSave) ||
           (om.cvgDest == CvgClamp && om.cvgXAlpha != 0);
}

void GraphicsDrawer::_setBlendMode() const
{
    const OtherMode &om = gDP.otherMode;
    if (om.cycleType == G_CYC_COPY || om.cycleType == G_CYC_FILL)
    {
        disableBlending();
        return;
    }
    if (om.forceBlender == 0 && (config.generalEmulation.hacks & HACK_BLAST) != 0 &&
        gSP.texture.on == 0 && combinerUsesTexture())
    {
        setBlending(blend::ZERO, blend::ONE);
        return;
    }
    const BlendFactors f = blendFactorsOf(om);
    if (!f.blends)
    {
        disableBlending();
        return;
    }
    if (f.fog)
    {
        setFogBlendColor();
    }
    setBlending(f.src, f.dst);
}

void GraphicsDrawer::_legacySetBlendMode() const
{
    const OtherMode &om = gDP.otherMode;
    const u32 blender = om.l >> 16;
    const bool copyOrFill = om.cycleType == G_CYC_COPY || om.cycleType == G_CYC_FILL;
    if (om.alphaCvgSel == 0 || (om.forceBlender != 0 && om.alphaCvgSel != 0 && om.cvgXAlpha != 0))
    {
        if (om.forceBlender != 0 && !copyOrFill)
        {
            BlendParam s = blend::SRC_ALPHA, d = blend::ONE_MINUS_SRC_ALPHA;
            switch (blender)
            {
                case 0x0091:
                case 0x00C0:
                case 0x0302:
                case 0x0382:
                case 0x07C2:
                case 0x0C08:
                case 0x0F0A:
                case 0xA500:
                case 0xC302:
                case 0xC702:
                case 0xC800:
                case 0xCB02:
                case 0xFA00:
                    s = blend::ONE;
                    d = blend::ZERO;
                    break;
                case 0x0F1A:
                    if (om.cycleType == G_CYC_1CYCLE)
                    {
                        s = blend::ONE;
                        d = blend::ZERO;
                    }
                    else
                    {
                        s = blend::ZERO;
                        d = blend::ONE;
                    }
                    break;
                case 0x0F5A:
                case 0x0FA5:
                case 0x5055:
                case 0xAF50:
                case 0xC712:
                    s = blend::ZERO;
                    d = blend::ONE;
                    break;
                case 0x0448:
                case 0x055A:
                    s = blend::ONE;
                    d = blend::ONE;
                    break;
                case 0x0C19:
                case 0xC811:
                    s = blend::SRC_ALPHA;
                    d = blend::DST_ALPHA;
                    break;
                case 0x5000:
                    s = blend::ONE_MINUS_SRC_ALPHA;
                    d = blend::SRC_ALPHA;
                    break;
                case 0x55F0:
                    s = blend::ONE;
                    d = blend::SRC_ALPHA;
                    break;
                case 0x5F50:
                    s = blend::ZERO;
                    d = blend::ONE_MINUS_SRC_ALPHA;
                    break;
                case 0xC912:
                    s = blend::SRC_ALPHA;
                    d = blend::ONE;
                    break;
                default:
                    d = legacyMemoryFactor(om, d);
                    break;
            }
            setBlending(s, d);
        }
        else if (om.colorOnCvg != 0)
        {
            if ((om.cycleType == G_CYC_1CYCLE && om.c1_m2a == 1) ||
                (om.cycleType == G_CYC_2CYCLE && om.c2_m2a == 1))
            {
                setBlending(blend::ZERO, blend::ONE);
            }
            else
            {
                disableBlending();
            }
        }
        else if ((config.generalEmulation.hacks & HACK_BLAST) != 0 && !copyOrFill &&
                 gSP.texture.on == 0 && combinerUsesTexture())
        {
            setBlending(blend::ZERO, blend::ONE);
        }
        else
        {
            disableBlending();
        }
        return;
    }
    if (((om.l >> 24) & ~0x10u) == 0x40 && (blender & 0xFF) == 0x55)
    {
        setBlending(blend::ZERO, blend::ONE);
    }
    else
    {
        disableBlending();
    }
}
