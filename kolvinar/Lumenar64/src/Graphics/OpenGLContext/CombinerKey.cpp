#include "CombinerKey.h"

#include "Combiner.h"
#include "Config.h"
#include "DisplayWindow.h"
#include "FrameBuffer.h"
#include "GraphicsDrawer.h"
#include "Textures.h"
#include "gDP.h"
#include "gSP.h"

namespace
{

bool g_sampleShifts = true;
bool g_fixedState = true;

// Whether a field of the combine word selects a texel (or its alpha): the fields' codes as
// Combiner_Decode expands them.
bool readsTexel(const gDPCombine &c)
{
    const auto texel = [](unsigned code) { return code == 1 || code == 2; };
    const auto texelOrAlpha = [](unsigned code)
    { return code == 1 || code == 2 || code == 8 || code == 9; };
    return texel(c.saRGB0) || texel(c.sbRGB0) || texelOrAlpha(c.mRGB0) || texel(c.aRGB0) ||
           texel(c.saA0) || texel(c.sbA0) || texel(c.mA0) || texel(c.aA0) || texel(c.saRGB1) ||
           texel(c.sbRGB1) || texelOrAlpha(c.mRGB1) || texel(c.aRGB1) || texel(c.saA1) ||
           texel(c.sbA1) || texel(c.mA1) || texel(c.aA1);
}

} // namespace

CombinerKey::CombinerKey(u64 mux, bool setModeBits, u64 options)
{
    m_key.mux = mux;
    if (!setModeBits)
    {
        m_options = options;
        return;
    }
    // Bits 56-63 of a stored combine word are zero; the mode bits go there.
    m_key.mux &= 0x00FFFFFFFFFFFFFFull;
    u64 mode = CombinerInfo::get().isRectMode() ? 1u : 0u;
    mode |= u64(gDP.otherMode.cycleType & 3) << 1;
    mode |= u64(gDP.otherMode.bi_lerp1 & 1) << 3;
    mode |= u64(gDP.otherMode.bi_lerp0 & 1) << 4;
    mode |= u64(gDPLegacyBlenderTable() ? 1 : 0) << 5;
    // Copy and fill dither and compare without noise; the other cycle types take it for the
    // noise dither (2) of colour or alpha and for the compare against noise (3).
    const bool noise = gDP.otherMode.cycleType < 2 &&
                       (gDP.otherMode.colorDither == 2 || gDP.otherMode.alphaDither == 2 ||
                        gDP.otherMode.alphaCompare == 3);
    mode |= u64(noise ? 0 : 1) << 6;
    const bool rect = (mode & 1) != 0;
    const bool edges = DisplayWindow::get().getDrawer().hasDrawEdges();
    mode |= u64(!rect && !edges ? 1 : 0) << 7;
    if (!rect && edges && g_sampleShifts)
    {
        // The count the program's uniform is given for the draw (UEdgeScreen).
        const u32 samples = GraphicsDrawer::edgeSamples(frameBufferList().getDrawBuffer());
        u32 k = 0;
        while ((1u << k) < samples)
            ++k;
        if ((1u << k) == samples)
            m_options |= (k + 1) << kSampleShiftShift;
    }
    if (!rect && edges && gDPCountsCoverage())
        mode |= gDPCoverageFetched() ? 0x85 : 0x81;
    m_key.mux |= mode << 56;
    // Programs of untextured combines serve every filter mode: only a combine that reads a texel
    // is told apart by its draw's filter.
    const bool textured = gDP.otherMode.cycleType < 2 && readsTexel(m_key);
    const u64 fixed = fixedState(m_key, gDP.otherMode.cycleType);
    m_options |= g_fixedState ? kFixedBit | fixed : fixed & PointSampled;
    // Tile 0's addressing as the tile alone decides it (a frame buffer's texture neither mirrors
    // nor wraps a shifted coordinate, whatever its tile says; a tile that is not there neither).
    const gDPTile *tile0 = gSP.textureTile[0];
    if (textured && (tile0 == nullptr || !gDPTileMirrors(*tile0)))
        m_options |= kTile0NoMirrorBit;
    if (textured && (tile0 == nullptr || !gDPTileRanges(*tile0)))
        m_options |= kTile0NoRangeBit;
    if (rect && gDP.otherMode.cycleType == G_CYC_COPY && gDP.otherMode.textureLUT != G_TT_NONE &&
        gDP.colorImage.size == G_IM_SIZ_8b)
        m_options |= kCopyEntryBytesBit;
    // Without anti-aliasing the coverage write is none, which the blend set after the program is
    // chosen does not change.
    if (gDP.otherMode.cycleType < 2 && !gDPCountsCoverage())
        m_options |= kNoCoverageWriteBit;
    // The blender, dither and alpha compare of the programs that emulate the blender themselves
    // (not the legacy table's, nor those that blend with the pixel they read).
    const bool legacy = (mode & 0x20) != 0, fetched = (mode & 0x85) == 0x85;
    if (gDP.otherMode.cycleType < 2 && !legacy && !fetched)
        m_options |= drawModes();
}

u64 CombinerKey::fixedState(const gDPCombine &key, u32 cycleType)
{
    u64 bits = gDP.otherMode.cvgXAlpha != 0 ? kCvgXAlphaBit : 0;
    if (cycleType >= 2 || !readsTexel(key))
        return bits;
    if (gDP.otherMode.textureFilter == G_TF_POINT)
        bits |= PointSampled;
    else if (gDP.otherMode.textureFilter == G_TF_AVERAGE)
        bits |= kFilterAverageBit;
    // Tile 0's texture as its uniforms take it (UFrameBufferInfo, UTextureFetchMode,
    // UTextureEngine): a frame buffer's texture or a background's is clamped to its size.
    const gDPTile *tile = gSP.textureTile[0];
    const CachedTexture *texture = TextureCache::get().current[0];
    if (tile == nullptr || texture == nullptr)
        return bits;
    const bool frameBuffer = texture->frameBufferTexture != CachedTexture::fbTextureType::fbNone;
    if (!frameBuffer && tile->format != G_IM_FMT_YUV)
        bits |= kTile0PlainBit;
    if (frameBuffer || tile->textureMode != 0 || (tile->masks == 0 && tile->maskt == 0))
        bits |= kTile0ClampsBit;
    else if (tile->masks != 0 && tile->maskt != 0 && tile->clamps == 0 && tile->clampt == 0 &&
             tile->mirrors == 0 && tile->mirrort == 0)
    {
        bits |= kTile0WrapsBit;
        if (texture->hdRatioS == 1.0f && texture->hdRatioT == 1.0f &&
            (1u << tile->masks) <= texture->width && (1u << tile->maskt) <= texture->height)
            bits |= kTile0InsideBit;
    }
    return bits;
}

bool CombinerKey::fixesTexture() const
{
    return hasFixedState() && getCycleType() < 2 && readsTexel(m_key);
}

CombinerKey CombinerKey::drawFixed() const
{
    CombinerKey key(*this);
    if (hasFixedState())
        key.m_options =
            (m_options & ~(kFixedMask | PointSampled)) | fixedState(m_key, getCycleType());
    return key;
}

u32 CombinerKey::drawModes()
{
    u32 options = DrawModes;
    gDPBlenderCycle cycles[2];
    gDPProgramBlender(cycles);
    const u32 count = gDP.otherMode.cycleType == 1 ? 2 : 1;
    for (u32 i = 0; i < count; ++i)
    {
        const gDPBlenderCycle &c = cycles[i];
        // A cycle that does not blend passes P: the other selectors are left out of the key.
        const u32 field = c.blends ? 1 | c.p << 1 | c.a << 3 | c.m << 5 | c.b << 7 : c.p << 1;
        options |= field << kBlendCycleShift[i];
    }
    // Under the hack that makes the blending's reading of memory follow the current program's
    // texture use, the dither depends on the program chosen: the program then reads its uniform.
    if ((config.generalEmulation.hacks & HACK_BLAST) == 0)
        options |= u32(gDPDither16() + 2) << kDither16Shift;
    if ((gDP.otherMode.alphaCompare & 1) != 0)
        options |= kAlphaCompareBit;
    return options;
}

void CombinerKey::setSampleShifts(bool on)
{
    g_sampleShifts = on;
}

void CombinerKey::setFixedState(bool on)
{
    g_fixedState = on;
}

bool CombinerKey::read(std::istream &in)
{
    unsigned char bytes[8];
    if (!in.read(reinterpret_cast<char *>(bytes), sizeof(bytes)))
        return false;
    u64 value = 0;
    for (int i = 7; i >= 0; --i)
        value = (value << 8) | bytes[i];
    m_key.mux = value;
    return true;
}

const CombinerKey &CombinerKey::getEmpty()
{
    static const CombinerKey empty;
    return empty;
}
