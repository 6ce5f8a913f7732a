// The identity of a combiner program: the RDP combine word with the drawing-mode bits on top.
#pragma once

#include <istream>

#include "Types.h"

// The RDP's 64-bit combine word. Fields ending in 0 configure the first cycle, in 1 the second;
// colour and alpha each compute (A - B) * C + D per cycle.
union gDPCombine
{
    u64 mux;
    struct
    {
        u32 muxs1; // bits 0-31
        u32 muxs0; // bits 32-63
    };
    struct
    {
        // bits 0-31
        unsigned aA1 : 3;
        unsigned sbA1 : 3;
        unsigned aRGB1 : 3;
        unsigned aA0 : 3;
        unsigned sbA0 : 3;
        unsigned aRGB0 : 3;
        unsigned mA1 : 3;
        unsigned saA1 : 3;
        unsigned sbRGB1 : 4;
        unsigned sbRGB0 : 4;
        // bits 32-63
        unsigned mRGB1 : 5;
        unsigned saRGB1 : 4;
        unsigned mA0 : 3;
        unsigned saA0 : 3;
        unsigned mRGB0 : 5;
        unsigned saRGB0 : 4;
        unsigned modeBits : 8;
    };
};
static_assert(sizeof(gDPCombine) == 8, "the combine word is 64 bits");

class CombinerKey
{
public:
    // Choices a program is built for beyond the combine word (getOptions).
    enum Option : u32
    {
        // A one- or two-cycle draw whose combine reads a texel and whose tiles are sampled at the
        // nearest texel (texture filter mode 0): its program leaves the filter out.
        PointSampled = 1,
        // A one- or two-cycle draw's blender cycles, 16-bit dither and alpha compare are compiled
        // into its program (the fields below), which then reads none of their uniforms: a
        // software rasteriser would compute every selection of theirs at each pixel.
        DrawModes = 2,
    };
    // The fields of DrawModes: each blender cycle (from bit 2, then from bit 11) whether it
    // blends (bit 0) and its selectors P, A, M and B (two bits each from bit 1; A, M and B zero
    // where the cycle does not blend, as it passes P then); the 16-bit write's dither mode plus
    // one (bits 20-22, 0 where the program reads it from its uniform); the alpha compare (bit 23).
    static constexpr u32 kBlendCycleShift[2] = {2, 11};
    static constexpr u32 kDither16Shift = 20;
    static constexpr u32 kAlphaCompareBit = 1u << 23;
    // A one- or two-cycle draw whose combine reads a texel: tile 0 neither mirrors (bit 24) nor
    // wraps a coordinate shifted past its 16 bits (bit 25), and its program leaves those steps out.
    static constexpr u32 kTile0NoMirrorBit = 1u << 24;
    static constexpr u32 kTile0NoRangeBit = 1u << 25;
    // A one- or two-cycle draw without anti-aliasing writes the program's alpha as it is
    // (gDPCoverageWrite, whatever the blend): its program leaves the coverage write out.
    static constexpr u32 kNoCoverageWriteBit = 1u << 26;
    // A triangle with edge records drawn at 1, 2, 4 or 8 samples a pixel (the draw buffer's
    // scale, 1 << k): k + 1 in bits 27-29, and its program steps the samples by shifts and masks
    // of k; 0 at other counts, whose programs divide by the count their uniform holds.
    static constexpr u32 kSampleShiftShift = 27;
    static constexpr u32 kSampleShiftMask = 7u << kSampleShiftShift;
    // A copy-mode rectangle into an 8-bit colour image with the TLUT on: a pair of pixels takes
    // the high and the low byte of a palette entry, and the alpha compare a byte of the word's
    // second half (the program picks them by the pixel's place in its word).
    static constexpr u32 kCopyEntryBytesBit = 1u << 30;
    // The draw's state that a program takes as constants in place of its uniforms (a software
    // rasteriser computes each uniform's every case at each pixel), for keys made from the current
    // state (kFixedBit; without it the program reads the uniforms): cvg_x_alpha (bit 33); in a
    // one- or two-cycle draw whose combine reads a texel, the average filter (bit 34), and tile 0's
    // texture as the draw takes it: one of the tile's own texels, neither a frame buffer's nor YUV
    // (bit 35), whose coordinates wrap on both axes without clamp or mirror (bit 36) or are clamped
    // on both without wrap or mirror (bit 37), and where it wraps, whether the wrap of 2^mask
    // texels lies within the texture on both axes (one without a high-resolution scale: bit 38).
    // Tile 0's texture is known only once the program is
    // chosen: the renderer checks these bits when it sets the program's uniforms (drawFixed) and
    // takes the program of the key that holds the draw's.
    static constexpr u64 kFixedBit = u64(1) << 32;
    static constexpr u64 kCvgXAlphaBit = u64(1) << 33;
    static constexpr u64 kFilterAverageBit = u64(1) << 34;
    static constexpr u64 kTile0PlainBit = u64(1) << 35;
    static constexpr u64 kTile0WrapsBit = u64(1) << 36;
    static constexpr u64 kTile0ClampsBit = u64(1) << 37;
    static constexpr u64 kTile0InsideBit = u64(1) << 38;
    static constexpr u64 kFixedMask = kCvgXAlphaBit | kFilterAverageBit | kTile0PlainBit |
                                      kTile0WrapsBit | kTile0ClampsBit | kTile0InsideBit;

    CombinerKey()
    {
        m_key.mux = 0;
    }
    // With setModeBits the rectangle flag, cycle type and bilinear flags of the current state
    // go into bits 56-60, into bit 61 whether the legacy blender table serves its mode, into
    // bit 62 whether the mode leaves noise out of its dither and alpha compare, and into bit 63
    // whether a triangle comes without edge records. Bits 56 and 63 both set (no rectangle has
    // bit 63) mark a triangle with edge records in an anti-aliased draw, whose program counts
    // each pixel's coverage; with bit 58 as well (such a draw is of one or two cycles), one that
    // also reads the colour buffer's pixel. The options of the current state go beside the word.
    // Without setModeBits the key is the word and the options given (a stored key).
    CombinerKey(u64 mux, bool setModeBits = true, u64 options = 0);
    CombinerKey(const CombinerKey &other) = default;
    CombinerKey &operator=(const CombinerKey &other) = default;

    bool operator==(const CombinerKey &other) const
    {
        return m_key.mux == other.m_key.mux && m_options == other.m_options;
    }
    bool operator!=(const CombinerKey &other) const
    {
        return !(*this == other);
    }
    bool operator<(const CombinerKey &other) const
    {
        return m_key.mux != other.m_key.mux ? m_key.mux < other.m_key.mux
                                            : m_options < other.m_options;
    }

    bool isRectKey() const
    {
        return ((m_key.mux >> 56) & 0x81) == 1;
    }
    u32 getCycleType() const
    {
        const u32 cycleType = static_cast<u32>((m_key.mux >> 57) & 3);
        return isCoverageCountedKey() ? cycleType & 1 : cycleType;
    }
    // Bit 0: tile 1 filtered; bit 1: tile 0 filtered.
    u32 getBilerp() const
    {
        return static_cast<u32>((m_key.mux >> 59) & 3);
    }
    // A program for a blender mode of the legacy table: the blender is left to the fixed-function
    // factors, the program adds the fog of the geometry mode.
    bool isLegacyBlenderKey() const
    {
        return ((m_key.mux >> 61) & 1) != 0;
    }
    // Programs of these keys leave out what their draws cannot use: a software rasteriser runs
    // every branch of a program whatever its uniforms, so code for another mode costs each pixel.
    bool isNoiseFreeKey() const
    {
        return ((m_key.mux >> 62) & 1) != 0;
    }
    bool isEdgeFreeKey() const
    {
        return ((m_key.mux >> 56) & 0x81) == 0x80;
    }
    bool isCoverageCountedKey() const
    {
        return ((m_key.mux >> 56) & 0x81) == 0x81;
    }
    // A coverage-counted key (of one or two cycles) with bit 58, the cycle type's high bit, set:
    // the program blends with the colour buffer's pixel it reads and writes the memory's coverage
    // (gDPCoverageFetched).
    bool isCoverageFetchedKey() const
    {
        return ((m_key.mux >> 56) & 0x85) == 0x85;
    }
    bool isPointSampledKey() const
    {
        return (m_options & PointSampled) != 0;
    }
    bool hasDrawModes() const
    {
        return (m_options & DrawModes) != 0;
    }
    // With DrawModes: whether blender cycle 0 or 1 blends, and its selector 0-3 (P, A, M, B).
    bool blendCycleBlends(u32 cycle) const
    {
        return ((m_options >> kBlendCycleShift[cycle]) & 1) != 0;
    }
    u32 blendCycleSelector(u32 cycle, u32 which) const
    {
        return u32(m_options >> (kBlendCycleShift[cycle] + 1 + 2 * which)) & 3;
    }
    // With DrawModes: the 16-bit write's dither mode (-1 for none, as gDPDither16), or -2 where the
    // program reads it from its uniform.
    int dither16() const
    {
        return int((m_options >> kDither16Shift) & 7) - 2;
    }
    bool alphaCompares() const
    {
        return (m_options & kAlphaCompareBit) != 0;
    }
    bool tile0Mirrors() const
    {
        return (m_options & kTile0NoMirrorBit) == 0;
    }
    bool tile0Ranges() const
    {
        return (m_options & kTile0NoRangeBit) == 0;
    }
    bool writesCoverage() const
    {
        return (m_options & kNoCoverageWriteBit) == 0;
    }
    bool copiesEntryBytes() const
    {
        return (m_options & kCopyEntryBytesBit) != 0;
    }
    bool hasFixedState() const
    {
        return (m_options & kFixedBit) != 0;
    }
    // With kFixedBit: whether the option's state holds for the draw (one of the bits above).
    bool fixes(u64 bit) const
    {
        return hasFixedState() && (m_options & bit) != 0;
    }
    // With kFixedBit, a one- or two-cycle key whose combine reads a texel: it fixes the filter
    // (with PointSampled) and tile 0's bits.
    bool fixesTexture() const;
    // The key with the fixed state of the current draw in place of its own (the key itself
    // without kFixedBit).
    CombinerKey drawFixed() const;
    // The k of a key whose program takes its samples a pixel as 1 << k, or -1.
    int sampleShift() const
    {
        return int((m_options & kSampleShiftMask) >> kSampleShiftShift) - 1;
    }
    // Whether keys made from the current state carry a power-of-two sample count (on unless a
    // test turns it off to draw through the programs that divide by the uniform).
    static void setSampleShifts(bool on);
    // Whether keys made from the current state fix the draw's state (on unless a test turns it off
    // to draw through the programs that read their uniforms).
    static void setFixedState(bool on);
    u64 getMux() const
    {
        return m_key.mux;
    }
    u64 getOptions() const
    {
        return m_options;
    }
    const gDPCombine &getCombine() const
    {
        return m_key;
    }

    // Reads exactly 8 little-endian bytes; false (value unchanged) when fewer are available.
    bool read(std::istream &in);

    static const CombinerKey &getEmpty();

private:
    // The DrawModes option and its fields for the current state.
    static u32 drawModes();
    // The fixed-state bits (kFixedMask) of the current draw for a key's word with its mode bits.
    static u64 fixedState(const gDPCombine &key, u32 cycleType);

    gDPCombine m_key;
    u64 m_options = 0;
};
