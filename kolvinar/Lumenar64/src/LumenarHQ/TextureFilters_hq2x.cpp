// hq2x, hq2xS, lq2x and lq2xS: every source texel becomes a 2x2 block chosen from its 3x3
// neighbourhood. A mask records which of the eight neighbours differ from the centre; the rule
// grid gives each mask the blend of the top-left output, and the other three outputs use the same
// grid on the mirrored neighbourhood.
#include "TextureFilters.h"

#include <cstdlib>

namespace
{

// Blends on two channels per 32-bit operation: bytes 0 and 2 in one word, bytes 1 and 3 in the
// other, each in a 16-bit lane that the weighted sums (at most 16 x 255) never overflow.
template <unsigned K>
inline uint32 blendResult(uint32 low, uint32 high)
{
    return ((low >> K) & 0x00FF00FF) | ((high << (8 - K)) & 0xFF00FF00);
}

inline uint32 lanesLow(uint32 p)
{
    return p & 0x00FF00FF;
}

inline uint32 lanesHigh(uint32 p)
{
    return (p >> 8) & 0x00FF00FF;
}

// The position codes of the rule grid, for the top-left output.
enum Code : uint8
{
    A,
    B,
    C,
    D,
    E,
    F,
    G,
    H,
    I,
    J,
    K,
    L
};

// Row: high four bits of the mask; column: low four bits.
constexpr uint8 kGrid[256] = {
    B, B, A, D, B, B, A, D, A, C, L, E, A, C, K, H, // 0x
    B, B, A, I, B, B, A, I, A, C, E, E, A, C, A, E, // 1x
    B, B, A, D, B, B, A, D, A, C, K, H, A, C, F, G, // 2x
    B, B, A, I, B, B, A, I, A, C, F, E, A, C, A, G, // 3x
    B, B, A, D, B, B, A, D, A, J, E, E, A, J, F, E, // 4x
    B, B, A, D, B, B, A, D, A, C, F, E, A, C, F, E, // 5x
    B, B, A, D, B, B, A, D, A, J, A, E, A, J, A, G, // 6x
    B, B, A, D, B, B, A, I, A, C, F, E, A, J, A, G, // 7x
    B, B, A, D, B, B, A, D, A, C, L, E, A, C, K, H, // 8x
    B, B, A, D, B, B, A, D, A, C, F, E, A, C, F, E, // 9x
    B, B, A, D, B, B, A, D, A, C, K, H, A, C, F, G, // Ax
    B, B, A, D, B, B, A, D, A, C, F, H, A, C, A, G, // Bx
    B, B, A, D, B, B, A, D, A, C, F, E, A, C, F, H, // Cx
    B, B, A, D, B, B, A, D, A, C, F, E, A, C, A, E, // Dx
    B, B, A, D, B, B, A, D, A, C, F, E, A, C, A, G, // Ex
    B, B, A, D, B, B, A, D, A, C, A, E, A, C, A, G, // Fx
};

// Mask bit k belongs to neighbourhood position kBitPos[k] (the centre, position 4, has none).
constexpr int kBitPos[8] = {0, 1, 2, 3, 5, 6, 7, 8};

// The three mirrors, as position permutations: kMirror[m][p] is the position whose texel stands
// at p in the mirrored neighbourhood. Row 0 is the identity.
constexpr int kMirror[4][9] = {
    {0, 1, 2, 3, 4, 5, 6, 7, 8}, // top-left
    {2, 1, 0, 5, 4, 3, 8, 7, 6}, // top-right: left-right mirror
    {6, 7, 8, 3, 4, 5, 0, 1, 2}, // bottom-left: top-bottom mirror
    {8, 7, 6, 5, 4, 3, 2, 1, 0}, // bottom-right: both
};

constexpr int bitOfPos(int pos)
{
    return pos < 4 ? pos : pos - 1;
}

constexpr uint8 mirrorMask(int m, unsigned mask)
{
    unsigned out = 0;
    for (int k = 0; k < 8; ++k)
    {
        const int from = kMirror[m][kBitPos[k]];
        if (mask & (1u << bitOfPos(from)))
            out |= 1u << k;
    }
    return static_cast<uint8>(out);
}

// The grid code of each output for each mask, worked out at compile time.
struct CodeTable
{
    uint8 code[4][256];
    constexpr CodeTable() : code{}
    {
        for (int m = 0; m < 4; ++m)
            for (unsigned mask = 0; mask < 256; ++mask)
                code[m][mask] = kGrid[mirrorMask(m, mask)];
    }
};
constexpr CodeTable kCodes{};

enum class Variant
{
    HQ,
    HQS,
    LQ,
    LQS
};

// The top-left output of code for the (mirrored) neighbourhood n; pairDiffers(x, y) is the
// variant's edge-pair test.
template <Variant V>
inline uint32 outputOf(uint8 code, const uint32 *n, uint32 centre)
{
    const bool lq = V == Variant::LQ || V == Variant::LQS;
    auto differs = [&](uint32 x, uint32 y) -> bool
    {
        if (V == Variant::HQ)
            return hq2x_interp_32_diff(x, y) != 0;
        if (V == Variant::LQ)
            return x != y;
        return false;
    };
    const uint32 c4 = centre;
    switch (code)
    {
        case A:
            return lq ? c4 : hq2x_interp_32_31(c4, n[0]);
        case B:
            return lq ? c4 : hq2x_interp_32_211(c4, n[1], n[3]);
        case C:
            return lq ? c4 : hq2x_interp_32_31(c4, n[1]);
        case D:
            return lq ? c4 : hq2x_interp_32_31(c4, n[3]);
        case E:
            return differs(n[1], n[3]) ? c4 : hq2x_interp_32_211(c4, n[1], n[3]);
        case F:
            if (differs(n[1], n[3]))
                return lq ? c4 : hq2x_interp_32_31(c4, n[0]);
            return hq2x_interp_32_611(c4, n[1], n[3]);
        case G:
            return differs(n[1], n[3]) ? c4 : hq2x_interp_32_1411(c4, n[1], n[3]);
        case H:
            return differs(n[1], n[3]) ? c4 : hq2x_interp_32_332(n[1], n[3], c4);
        case I:
            if (differs(n[1], n[5]))
                return lq ? c4 : hq2x_interp_32_31(c4, n[3]);
            return lq ? hq2x_interp_32_31(c4, n[1]) : hq2x_interp_32_521(c4, n[1], n[3]);
        case J:
            if (differs(n[3], n[7]))
                return lq ? c4 : hq2x_interp_32_31(c4, n[1]);
            return lq ? hq2x_interp_32_31(c4, n[3]) : hq2x_interp_32_521(c4, n[3], n[1]);
        case K:
            if (differs(n[1], n[3]))
                return lq ? c4 : hq2x_interp_32_31(c4, n[0]);
            return hq2x_interp_32_332(n[1], n[3], c4);
        case L:
        default:
            if (differs(n[1], n[3]))
                return lq ? c4 : hq2x_interp_32_31(c4, n[0]);
            return hq2x_interp_32_211(c4, n[1], n[3]);
    }
}

inline int brightness(uint32 p)
{
    const int b = static_cast<int>(p & 0xF8);
    const int g = static_cast<int>((p >> 8) & 0xF8);
    const int r = static_cast<int>((p >> 16) & 0xF8);
    return 3 * r + 3 * g + 2 * b;
}

template <Variant V>
inline unsigned maskOf(const uint32 *c)
{
    unsigned mask = 0;
    if (V == Variant::HQ)
    {
        for (int k = 0; k < 8; ++k)
            if (hq2x_interp_32_diff(c[kBitPos[k]], c[4]))
                mask |= 1u << k;
    }
    else if (V == Variant::LQ)
    {
        for (int k = 0; k < 8; ++k)
            if (c[kBitPos[k]] != c[4])
                mask |= 1u << k;
    }
    else
    {
        int bright[9];
        int maxBright = 0, minBright = 1 << 30;
        for (int p = 0; p < 9; ++p)
        {
            bright[p] = brightness(c[p]);
            maxBright = bright[p] > maxBright ? bright[p] : maxBright;
            minBright = bright[p] < minBright ? bright[p] : minBright;
        }
        const int diffBright = ((maxBright - minBright) * 7) >> 4;
        if (diffBright <= 7)
            return 0;
        const int centerBright = bright[4];
        for (int k = 0; k < 8; ++k)
            if (std::abs(bright[kBitPos[k]] - centerBright) > diffBright)
                mask |= 1u << k;
    }
    return mask;
}

template <Variant V>
void rowKernel(uint32 *dst0, uint32 *dst1, const uint32 *src0, const uint32 *src1,
               const uint32 *src2, unsigned count)
{
    for (unsigned i = 0; i < count; ++i)
    {
        const unsigned left = i == 0 ? i : i - 1;
        const unsigned right = i + 1 == count ? i : i + 1;
        const uint32 c[9] = {src0[left],  src0[i],    src0[right], src1[left], src1[i],
                             src1[right], src2[left], src2[i],     src2[right]};
        const unsigned mask = maskOf<V>(c);
        uint32 centre = c[4];
        if (V == Variant::LQS)
        {
            // The first unflagged position in raster order stands for the centre.
            for (int k = 0; k < 4; ++k)
                if ((mask & (1u << k)) == 0)
                {
                    centre = c[k];
                    break;
                }
        }
        uint32 out[4];
        for (int m = 0; m < 4; ++m)
        {
            uint32 n[9];
            for (int p = 0; p < 9; ++p)
                n[p] = c[kMirror[m][p]];
            out[m] = outputOf<V>(kCodes.code[m][mask], n, centre);
        }
        dst0[2 * i] = out[0];
        dst0[2 * i + 1] = out[1];
        dst1[2 * i] = out[2];
        dst1[2 * i + 1] = out[3];
    }
}

template <Variant V>
void scale2x(uint8 *srcPtr, uint32 srcPitch, uint8 *dstPtr, uint32 dstPitch, int width, int height)
{
    if (width <= 0 || height <= 0)
        return;
    for (int y = 0; y < height; ++y)
    {
        auto rowAt = [&](int r)
        { return reinterpret_cast<const uint32 *>(srcPtr + static_cast<size_t>(r) * srcPitch); };
        const uint32 *src0 = rowAt(y > 0 ? y - 1 : 0);
        const uint32 *src1 = rowAt(y);
        const uint32 *src2 = rowAt(y + 1 < height ? y + 1 : height - 1);
        uint32 *dst0 = reinterpret_cast<uint32 *>(dstPtr + static_cast<size_t>(2 * y) * dstPitch);
        uint32 *dst1 =
            reinterpret_cast<uint32 *>(dstPtr + static_cast<size_t>(2 * y + 1) * dstPitch);
        rowKernel<V>(dst0, dst1, src0, src1, src2, static_cast<unsigned>(width));
    }
}

} // namespace

uint32 hq2x_interp_32_diff(uint32 p1, uint32 p2)
{
    if ((p1 & 0xF8F8F8) == (p2 & 0xF8F8F8))
        return 0;
    const int b = static_cast<int>(p1 & 0xFF) - static_cast<int>(p2 & 0xFF);
    const int g = static_cast<int>((p1 >> 8) & 0xFF) - static_cast<int>((p2 >> 8) & 0xFF);
    const int r = static_cast<int>((p1 >> 16) & 0xFF) - static_cast<int>((p2 >> 16) & 0xFF);
    const int y = r + g + b;
    const int u = r - b;
    const int v = 2 * g - r - b;
    return (std::abs(y) > 192 || std::abs(u) > 28 || std::abs(v) > 48) ? 1 : 0;
}

uint32 hq2x_interp_32_31(uint32 p1, uint32 p2)
{
    return blendResult<2>(lanesLow(p1) * 3 + lanesLow(p2), lanesHigh(p1) * 3 + lanesHigh(p2));
}

uint32 hq2x_interp_32_211(uint32 p1, uint32 p2, uint32 p3)
{
    return blendResult<2>(lanesLow(p1) * 2 + lanesLow(p2) + lanesLow(p3),
                          lanesHigh(p1) * 2 + lanesHigh(p2) + lanesHigh(p3));
}

uint32 hq2x_interp_32_611(uint32 p1, uint32 p2, uint32 p3)
{
    return blendResult<3>(lanesLow(p1) * 6 + lanesLow(p2) + lanesLow(p3),
                          lanesHigh(p1) * 6 + lanesHigh(p2) + lanesHigh(p3));
}

uint32 hq2x_interp_32_1411(uint32 p1, uint32 p2, uint32 p3)
{
    return blendResult<4>(lanesLow(p1) * 14 + lanesLow(p2) + lanesLow(p3),
                          lanesHigh(p1) * 14 + lanesHigh(p2) + lanesHigh(p3));
}

uint32 hq2x_interp_32_332(uint32 p1, uint32 p2, uint32 p3)
{
    return blendResult<3>(lanesLow(p1) * 3 + lanesLow(p2) * 3 + lanesLow(p3) * 2,
                          lanesHigh(p1) * 3 + lanesHigh(p2) * 3 + lanesHigh(p3) * 2);
}

uint32 hq2x_interp_32_521(uint32 p1, uint32 p2, uint32 p3)
{
    return blendResult<3>(lanesLow(p1) * 5 + lanesLow(p2) * 2 + lanesLow(p3),
                          lanesHigh(p1) * 5 + lanesHigh(p2) * 2 + lanesHigh(p3));
}

void hq2x_32(uint8 *srcPtr, uint32 srcPitch, uint8 *dstPtr, uint32 dstPitch, int width, int height)
{
    scale2x<Variant::HQ>(srcPtr, srcPitch, dstPtr, dstPitch, width, height);
}

void hq2xS_32(uint8 *srcPtr, uint32 srcPitch, uint8 *dstPtr, uint32 dstPitch, int width, int height)
{
    scale2x<Variant::HQS>(srcPtr, srcPitch, dstPtr, dstPitch, width, height);
}

void lq2x_32(uint8 *srcPtr, uint32 srcPitch, uint8 *dstPtr, uint32 dstPitch, int width, int height)
{
    scale2x<Variant::LQ>(srcPtr, srcPitch, dstPtr, dstPitch, width, height);
}

void lq2xS_32(uint8 *srcPtr, uint32 srcPitch, uint8 *dstPtr, uint32 dstPitch, int width, int height)
{
    scale2x<Variant::LQS>(srcPtr, srcPitch, dstPtr, dstPitch, width, height);
}
