// The xBRZ scaler.
#include "TextureFilters_xbrz.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include <emmintrin.h>

namespace
{

// Counts bytes from the least significant end of the value, so the result does not depend on how
// memory is laid out: getByte<2>(0x11223344) is 0x22.
template <unsigned N>
inline unsigned char getByte(uint32_t val)
{
    return static_cast<unsigned char>((val >> (8 * N)) & 0xFF);
}

inline unsigned char getAlpha(uint32_t pix)
{
    return getByte<3>(pix);
}
inline unsigned char getBlue(uint32_t pix)
{
    return getByte<2>(pix);
}
inline unsigned char getGreen(uint32_t pix)
{
    return getByte<1>(pix);
}
inline unsigned char getRed(uint32_t pix)
{
    return getByte<0>(pix);
}

// Inverse of the four getters. The channels are widened to uint32_t before shifting; a plain
// unsigned char would promote to int, and a value of 128 or more shifted by 24 would run into the
// sign bit.
inline uint32_t makePixel(unsigned char a, unsigned char b, unsigned char g, unsigned char r)
{
    return (static_cast<uint32_t>(a) << 24) | (static_cast<uint32_t>(b) << 16) |
           (static_cast<uint32_t>(g) << 8) | r;
}

// ---- colour model ----

#define XBRZ_INLINE inline __attribute__((always_inline))

// Reduces a pair of colours to three halved channel differences of 8 bits each, which index one of
// 2^24 precomputed floats. A distance then costs one memory read instead of a square root, at the
// price of 64 MiB for the table. The table is only written in the constructor.
class DistYCbCrBuffer
{
public:
    static double dist(uint32_t pix1, uint32_t pix2)
    {
        return lookup(table(), pix1, pix2);
    }

    // The table itself, built on the first call; the scaler fetches it once per call and
    // looks distances up without going through the static's guard each time.
    static const float *table()
    {
        // A function-local static, so the language runs the constructor once even if several
        // threads arrive together, and the buffer stays allocated until the program ends. The
        // pointer handed out can therefore be kept for a whole scaling run.
        static const DistYCbCrBuffer inst;
        return inst.buffer.get();
    }

    // Channel bytes 200 and 100 give index byte (200 - 100 + 255) / 2 = 177, which the table reads
    // back as a difference of 2 * 177 - 255 = 99. Halving costs the lowest bit: equal bytes give
    // 127, read as -1, so equal colours come out about 1 apart, not 0. It also makes argument
    // order matter, since +2 reads as 1 but -2 as -3.
    static XBRZ_INLINE double lookup(const float *table, uint32_t pix1, uint32_t pix2)
    {
        // Byte by byte, (p1 - p2 + 255) / 2 is the rounded-down mean of p1 and 255 - p2, which
        // (x & y) + ((x ^ y) >> 1) forms for all bytes at once without carrying between them.
        const uint32_t x = pix1, y = ~pix2;
        // The 0x7F mask drops the bit that the shift pulls in from the byte above. The final mask
        // removes the alpha byte, which both ignores alpha and keeps the index below kSize.
        const uint32_t index = ((x & y) + (((x ^ y) >> 1) & 0x7F7F7F7Fu)) & 0x00FFFFFFu;
        return table[index];
    }

private:
    // Entry i holds sqrt(y^2 + cB^2 + cR^2) in float for d2 = 2 * byte2(i) - 255, d1 and d0 alike,
    // with y = kR * d2 + kG * d1 + kB * d0, cB = scaleB * (d0 - y) and cR = scaleR * (d2 - y), each
    // evaluated in double in that order. The row of 256 entries that shares byte 2 and byte 1 is
    // computed two entries at a time with the same operations in the same order. Entry
    // 0xFFFFFF - i negates every d, so every product and sum only changes sign and the entry is
    // the same: the second half of the table is the first half mirrored.
    DistYCbCrBuffer() : buffer(new float[kSize])
    {
        // The three weights add up to 1, so a pure grey difference such as 99, 99, 99 gives y = 99
        // with cB and cR about 0. The two scale factors bring cB and cR into the same range as y,
        // -255 to 255.
        const double kR = 0.2627;
        const double kB = 0.0593;
        const double kG = 1 - kB - kR;
        const double scaleB = 0.5 / (1 - kB);
        const double scaleR = 0.5 / (1 - kR);
        // _mm_load_pd faults on addresses that are not multiples of 16, hence the alignment;
        // stepping b by 2 doubles keeps every load on such an address.
        alignas(16) double d0s[256], kBd0s[256];
        for (int b = 0; b < 256; ++b)
        {
            d0s[b] = 2.0 * b - 255;
            kBd0s[b] = kB * d0s[b];
        }
        float *const table = buffer.get();
        const __m128d vScaleB = _mm_set1_pd(scaleB), vScaleR = _mm_set1_pd(scaleR);
        for (uint32_t hi = 0; hi < 128 * 256; ++hi)
        { // byte 2 from 0 to 127, byte 1 from 0 to 255
            const double d2 = 2.0 * (hi >> 8) - 255;
            const double d1 = 2.0 * (hi & 0xFF) - 255;
            // The part of y that stays constant along a row. Adding kBd0s last keeps the order of
            // operations that the table's values are defined by; regrouping the sum could change
            // the last bits of an entry.
            const __m128d vPart = _mm_set1_pd(kR * d2 + kG * d1);
            const __m128d vD2 = _mm_set1_pd(d2);
            float *const row = table + (static_cast<size_t>(hi) << 8);
            for (int b = 0; b < 256; b += 2)
            {
                const __m128d y = _mm_add_pd(vPart, _mm_load_pd(kBd0s + b));
                const __m128d cB = _mm_mul_pd(vScaleB, _mm_sub_pd(_mm_load_pd(d0s + b), y));
                const __m128d cR = _mm_mul_pd(vScaleR, _mm_sub_pd(vD2, y));
                const __m128d sum = _mm_add_pd(_mm_add_pd(_mm_mul_pd(y, y), _mm_mul_pd(cB, cB)),
                                               _mm_mul_pd(cR, cR));
                const __m128 pair = _mm_cvtpd_ps(_mm_sqrt_pd(sum));
                // Stores just the low two floats, the ones _mm_cvtpd_ps produced from the two
                // doubles, so each step fills entries b and b + 1 of the row.
                _mm_storel_pi(reinterpret_cast<__m64 *>(row + b), pair);
            }
        }
        // Has to run after the loop above, because it reads the finished lower half. Entry 0, with
        // every d at -255, is copied to entry 0xFFFFFF, with every d at +255.
        for (size_t i = 0; i < kSize / 2; ++i)
            table[kSize - 1 - i] = table[i];
    }

    static constexpr size_t kSize = 256 * 256 * 256;
    std::unique_ptr<float[]> buffer;
};

// The distance policies: dist() for callers outside the scaler, and the same distance from a
// table the caller already holds.
struct ColorDistanceBGR
{
    static double dist(uint32_t pix1, uint32_t pix2, double)
    {
        return DistYCbCrBuffer::dist(pix1, pix2);
    }
    static XBRZ_INLINE double dist(const float *table, uint32_t pix1, uint32_t pix2)
    {
        return DistYCbCrBuffer::lookup(table, pix1, pix2);
    }
};

// Colour distance that also takes opacity into account. The colour part is scaled by the smaller
// alpha, so colours hidden by transparency count for less, and the alpha difference is added on a
// 0 to 255 scale. Opaque against fully transparent gives 0 * d + 255 * 1 = 255 whatever the
// colours; two fully transparent pixels give 0.
struct ColorDistanceABGR
{
    static double dist(uint32_t pix1, uint32_t pix2, double)
    {
        return dist(DistYCbCrBuffer::table(), pix1, pix2);
    }
    static XBRZ_INLINE double dist(const float *table, uint32_t pix1, uint32_t pix2)
    {
        const unsigned alpha1 = getAlpha(pix1), alpha2 = getAlpha(pix2);
        const double d = DistYCbCrBuffer::lookup(table, pix1, pix2);
        // Opaque against opaque: the scale 255 * (1 / 255) is exactly 1 and no opacity differs.
        if ((alpha1 & alpha2) == 255)
            return d;
        const double a1 = alpha1 * (1.0 / 255);
        const double a2 = alpha2 * (1.0 / 255);
        if (a1 < a2)
            return a1 * d + 255 * (a2 - a1);
        return a2 * d + 255 * (a1 - a2);
    }
};

// Mixes M parts of the front pixel with N - M parts of the back, each colour weighted by its alpha
// so that a transparent pixel does not tint the result. With M = 1, N = 4, an opaque front over a
// fully transparent back gives weights 255 and 0: the colour is purely the front's and the alpha
// is 255 / 4 = 63.
template <unsigned M, unsigned N>
XBRZ_INLINE uint32_t gradientABGR(uint32_t pixFront, uint32_t pixBack)
{
    static_assert(0 < M && M < N && N <= 100, "ratio");
    const unsigned alpha = getAlpha(pixFront);
    // Alpha 0 is kept off the short path: two fully transparent pixels must come out as 0, whereas
    // the short path would leave mixed colour bytes under the zero alpha.
    if (alpha == getAlpha(pixBack) && alpha != 0)
    {
        // Equal weights on both sides: alpha * x / (alpha * N) rounds down as x / N does, and the
        // result keeps that alpha. The common case of two opaque pixels takes this path.
        auto calcColor = [](unsigned colFront, unsigned colBack)
        { return (colFront * M + colBack * (N - M)) / N; };
        return (alpha << 24) | (calcColor(getBlue(pixFront), getBlue(pixBack)) << 16) |
               (calcColor(getGreen(pixFront), getGreen(pixBack)) << 8) |
               calcColor(getRed(pixFront), getRed(pixBack));
    }
    const unsigned weightFront = getAlpha(pixFront) * M;
    const unsigned weightBack = getAlpha(pixBack) * (N - M);
    const unsigned weightSum = weightFront + weightBack;
    // Both alphas are 0 here, and the divisions below would be by zero.
    if (weightSum == 0)
        return 0;
    // With N at most 100, weightSum is at most 25500 and the dividend at most 255 * 25500 =
    // 6502500, which fits easily in unsigned.
    auto calcColor = [=](unsigned char colFront, unsigned char colBack) {
        return static_cast<unsigned char>((colFront * weightFront + colBack * weightBack) /
                                          weightSum);
    };
    return makePixel(static_cast<unsigned char>(weightSum / N),
                     calcColor(getBlue(pixFront), getBlue(pixBack)),
                     calcColor(getGreen(pixFront), getGreen(pixBack)),
                     calcColor(getRed(pixFront), getRed(pixBack)));
}

// Plain weighted mean per channel, rounded down: M = 1, N = 4 with front 200 and back 100 gives
// (200 + 300) / 4 = 125. The top byte of both inputs is ignored and written as 0.
template <unsigned M, unsigned N>
XBRZ_INLINE uint32_t gradientBGR(uint32_t pixFront, uint32_t pixBack)
{
    static_assert(0 < M && M < N && N <= 100, "ratio");
    auto calcColor = [](unsigned char colFront, unsigned char colBack)
    { return static_cast<unsigned char>((colFront * M + colBack * (N - M)) / N); };
    return makePixel(0, calcColor(getBlue(pixFront), getBlue(pixBack)),
                     calcColor(getGreen(pixFront), getGreen(pixBack)),
                     calcColor(getRed(pixFront), getRed(pixBack)));
}

// Mixing policy that the scalers inherit from. The first argument is both input and output, so
// repeated calls on one target pixel build on each other's result.
struct ColorGradientABGR
{
    template <unsigned M, unsigned N>
    static XBRZ_INLINE void alphaGrad(uint32_t &pixBack, uint32_t pixFront)
    {
        pixBack = gradientABGR<M, N>(pixFront, pixBack);
    }
};

struct ColorGradientBGR
{
    template <unsigned M, unsigned N>
    static XBRZ_INLINE void alphaGrad(uint32_t &pixBack, uint32_t pixFront)
    {
        pixBack = gradientBGR<M, N>(pixFront, pixBack);
    }
};

// ---- blend information ----

enum BlendType
{
    // Each value must fit in two bits, because four of them are packed into one byte, and the
    // order matters: blendPixel compares with < BLEND_NORMAL and >= BLEND_DOMINANT.
    BLEND_NONE = 0,
    BLEND_NORMAL = 1,
    BLEND_DOMINANT = 2
};

// Verdicts for the one point where the four centre pixels f, g, j and k of a 4x4 kernel meet. That
// point is the bottom-right corner of f, the bottom-left of g, the top-right of j and the top-left
// of k.
struct BlendResult
{
    BlendType blend_f, blend_g, blend_j, blend_k;
};

// Letters run row by row, a to d on top. The pixel being processed is f, so the kernel reaches one
// pixel left and up, and two pixels right and down.
struct Kernel_4x4
{
    uint32_t a, b, c, d, e, f, g, h, i, j, k, l, m, n, o, p;
};

// Direct neighbourhood of one pixel, again row by row, with the pixel itself at e. Its letters do
// not match those of Kernel_4x4: e here is f there.
struct Kernel_3x3
{
    uint32_t a, b, c, d, e, f, g, h, i;
};

// A blend byte holds two bits per corner, going clockwise from the lowest bits: top-left,
// top-right, bottom-right, bottom-left. That order is what lets rotateBlendInfo turn the pixel by
// rotating the byte.
inline BlendType getTopR(unsigned char b)
{
    return static_cast<BlendType>(0x3 & (b >> 2));
}
inline BlendType getBottomR(unsigned char b)
{
    return static_cast<BlendType>(0x3 & (b >> 4));
}
inline BlendType getBottomL(unsigned char b)
{
    return static_cast<BlendType>(0x3 & (b >> 6));
}
// The setters only OR bits in, so the corner's two bits must still be zero. Setting NORMAL and
// then DOMINANT would leave 3, which is neither. scaleImage sets each corner of a pixel at most
// once.
inline void setTopL(unsigned char &b, BlendType bt)
{
    b |= bt;
}
inline void setTopR(unsigned char &b, BlendType bt)
{
    b |= (bt << 2);
}
inline void setBottomR(unsigned char &b, BlendType bt)
{
    b |= (bt << 4);
}
inline void setBottomL(unsigned char &b, BlendType bt)
{
    b |= (bt << 6);
}
inline bool blendingNeeded(unsigned char b)
{
    return b != 0;
}

enum RotationDegree
{
    // The numeric value is the count of quarter turns and is used directly as a shift amount in
    // rotateBlendInfo.
    ROT_0 = 0,
    ROT_90 = 1,
    ROT_180 = 2,
    ROT_270 = 3
};

template <RotationDegree rotDeg>
inline unsigned char rotateBlendInfo(unsigned char b)
{
    // Moves the corner of interest into the bottom-right slot. A byte of 0x04, top-right set to
    // NORMAL, becomes 0x10 under ROT_90, which is bottom-right NORMAL. ROT_0 is split off because
    // it needs no shifting.
    if constexpr (rotDeg == ROT_0)
        return b;
    else
        return static_cast<unsigned char>(((b << (2 * rotDeg)) | (b >> (8 - 2 * rotDeg))) & 0xFF);
}

// Distances that neighbouring kernels of one row share. When the kernel moves one column right,
// its k-h and g-l pairs are the next kernel's j-g and f-k pairs, and its j-g and f-k pairs are
// the next kernel's i-f and e-j pairs. Slot 0 holds i-f / e-j, slot 1 j-g / f-k and slot 2
// k-h / g-l; a slot is filled when a kernel first needs it.
struct SharedDistances
{
    double antiDiagonal[3]; // i-f, j-g, k-h
    double diagonal[3];     // e-j, f-k, g-l
    unsigned valid = 0;     // bits 0-2 for antiDiagonal, 3-5 for diagonal

    // Must run once for every step of one column, including columns whose kernel returned early;
    // otherwise a slot would answer for the wrong pixel pair. A new row needs a fresh object.
    XBRZ_INLINE void advance()
    {
        antiDiagonal[0] = antiDiagonal[1];
        antiDiagonal[1] = antiDiagonal[2];
        diagonal[0] = diagonal[1];
        diagonal[1] = diagonal[2];
        // Octal 033 keeps bits 0, 1, 3 and 4. It clears slot 2 of both groups, which the next
        // kernel has to compute, and also the old bit 3 that the shift moved into bit 2. All six
        // bits set, 077, become 033.
        valid = (valid >> 1) & 033;
    }
};

template <class ColorDistance>
XBRZ_INLINE BlendResult preProcessCorners(const Kernel_4x4 &ker, const xbrz::ScalerCfg &cfg,
                                          const float *table, SharedDistances &shared)
{
    // Compares the two diagonals through the centre 2x2 block. If j-g is the smoother one, an edge
    // is taken to run along it, and f and k, lying on either side, are the candidates for
    // blending; if f-k is smoother, j and g are. When both sums are equal, all four stay
    // BLEND_NONE.
    BlendResult result = {BLEND_NONE, BLEND_NONE, BLEND_NONE, BLEND_NONE};
    // Two equal rows or two equal columns in the centre mean a straight edge or a flat area, with
    // no corner to redraw. Leaving before any distance is computed makes flat image regions cheap.
    if ((ker.f == ker.g && ker.j == ker.k) || (ker.f == ker.j && ker.g == ker.k))
        return result;
    auto dist = [table](uint32_t pix1, uint32_t pix2)
    { return ColorDistance::dist(table, pix1, pix2); };
    // Computes the distance on first use and marks its bit, so a kernel after an early return
    // simply finds the slot empty. The pixels must be passed in the same order for every slot of a
    // group, since the distance is not symmetric.
    auto sharedDist = [&](unsigned bit, double &slot, uint32_t pix1, uint32_t pix2)
    {
        if (!(shared.valid & (1u << bit)))
        {
            slot = dist(pix1, pix2);
            shared.valid |= 1u << bit;
        }
        return slot;
    };
    const double dist_jg = sharedDist(1, shared.antiDiagonal[1], ker.j, ker.g);
    const double dist_if = sharedDist(0, shared.antiDiagonal[0], ker.i, ker.f);
    const double dist_kh = sharedDist(2, shared.antiDiagonal[2], ker.k, ker.h);
    const double dist_fk = sharedDist(4, shared.diagonal[1], ker.f, ker.k);
    const double dist_ej = sharedDist(3, shared.diagonal[0], ker.e, ker.j);
    const double dist_gl = sharedDist(5, shared.diagonal[2], ker.g, ker.l);
    // The centre pair counts four times, and four parallel neighbour pairs count once each. If all
    // five distances along one diagonal are 10, the sum is 4 * 10 + 40 = 80.
    const double jg =
        4 * dist_jg + ((dist_if + dist(ker.f, ker.c)) + (dist(ker.n, ker.k) + dist_kh));
    const double fk =
        4 * dist_fk + ((dist_ej + dist(ker.j, ker.o)) + (dist(ker.b, ker.g) + dist_gl));
    if (jg < fk)
    {
        // Dominant means the smoother direction wins by the configured factor. With a factor of 4,
        // sums of 10 and 50 are dominant because 40 < 50, while 10 and 30 are only normal.
        const bool dominantGradient = cfg.dominantDirectionThreshold * jg < fk;
        // A pixel equal to one of its direct neighbours in the block is left alone, as it
        // continues into that neighbour and has no corner of its own at this point.
        if (ker.f != ker.g && ker.f != ker.j)
            result.blend_f = dominantGradient ? BLEND_DOMINANT : BLEND_NORMAL;
        if (ker.k != ker.j && ker.k != ker.g)
            result.blend_k = dominantGradient ? BLEND_DOMINANT : BLEND_NORMAL;
    }
    else if (fk < jg)
    {
        const bool dominantGradient = cfg.dominantDirectionThreshold * fk < jg;
        if (ker.j != ker.f && ker.j != ker.k)
            result.blend_j = dominantGradient ? BLEND_DOMINANT : BLEND_NORMAL;
        if (ker.g != ker.f && ker.g != ker.k)
            result.blend_g = dominantGradient ? BLEND_DOMINANT : BLEND_NORMAL;
    }
    return result;
}

// ---- rotation ----

template <RotationDegree rotDeg>
inline Kernel_3x3 rotate(const Kernel_3x3 &k)
{
    // Turns the neighbourhood so that the corner being handled ends up at i: c for ROT_90, a for
    // ROT_180 and g for ROT_270. This must agree with rotateBlendInfo and OutputMatrix, or
    // colours, decisions and target cells would refer to different corners.
    if constexpr (rotDeg == ROT_0)
        return k;
    else if constexpr (rotDeg == ROT_90)
        return {k.g, k.d, k.a, k.h, k.e, k.b, k.i, k.f, k.c};
    else if constexpr (rotDeg == ROT_180)
        return {k.i, k.h, k.g, k.f, k.e, k.d, k.c, k.b, k.a};
    else
        return {k.c, k.f, k.i, k.b, k.e, k.h, k.a, k.d, k.g};
}

// View of one N x N target block that maps coordinates of the rotated frame back to the real
// image, so that each pattern is written once, for the bottom-right corner. The mapping is
// resolved at compile time and leaves only the address calculation at run time.
template <size_t N, RotationDegree rotDeg>
class OutputMatrix
{
public:
    OutputMatrix(uint32_t *out, int outWidth) : out_(out), outWidth_(outWidth) {}

    template <size_t I, size_t J>
    uint32_t &ref() const
    {
        static_assert(I < N && J < N, "position");
        // For N = 3 and ROT_90, position (2, 2) maps to row 3 - 1 - 2 = 0 and column 2, the real
        // top-right cell.
        constexpr size_t I_old = rotDeg == ROT_0     ? I
                                 : rotDeg == ROT_90  ? N - 1 - J
                                 : rotDeg == ROT_180 ? N - 1 - I
                                                     : J;
        constexpr size_t J_old = rotDeg == ROT_0     ? J
                                 : rotDeg == ROT_90  ? I
                                 : rotDeg == ROT_180 ? N - 1 - J
                                                     : N - 1 - I;
        return *(out_ + J_old + I_old * outWidth_);
    }

private:
    uint32_t *out_;
    // Width of the whole target image in pixels, not of the block; it is the step from one target
    // row to the next.
    int outWidth_;
};

// ---- output patterns, in the rotated frame (the corner redrawn is the bottom-right one) ----

template <class G>
struct Scaler2x : public G
{
    // Patterns for a 2x2 block. In the patterns of all the scalers, M out of N is the share of a
    // cell that takes the new colour, and a plain assignment stands for a full share. Cells not
    // named keep what they hold, either the fill colour or the result of an earlier rotation.
    static const int scale = 2;
    // Needed although it merely forwards: the base class depends on a template parameter, so an
    // unqualified alphaGrad<1, 4> in the patterns below would not be looked up there.
    template <unsigned M, unsigned N>
    static XBRZ_INLINE void alphaGrad(uint32_t &back, uint32_t front)
    {
        G::template alphaGrad<M, N>(back, front);
    }

    // The new colour lies below a line rising one cell for every two across, starting at the
    // block's bottom-left corner. Such a triangle covers a quarter of the block: here 1/4 + 3/4 =
    // 1 of 4 cells. The shallow patterns at the other scales add up the same way, for example 2.25
    // of 9 at scale 3.
    template <class Out>
    static void blendLineShallow(uint32_t col, Out &out)
    {
        alphaGrad<1, 4>(out.template ref<1, 0>(), col);
        alphaGrad<3, 4>(out.template ref<1, 1>(), col);
    }
    // Mirror image of the shallow pattern with rows and columns exchanged. This holds at each
    // scale, so a change to one of the two needs the same change in the other.
    template <class Out>
    static void blendLineSteep(uint32_t col, Out &out)
    {
        alphaGrad<1, 4>(out.template ref<0, 1>(), col);
        alphaGrad<3, 4>(out.template ref<1, 1>(), col);
    }
    // Union of the shallow and the steep triangle, which together cover a third of the block: 1/4
    // + 1/4 + 5/6 = 4/3 of 4 cells. Adding both shares for the corner cell would count their
    // overlap twice.
    template <class Out>
    static void blendLineSteepAndShallow(uint32_t col, Out &out)
    {
        alphaGrad<1, 4>(out.template ref<1, 0>(), col);
        alphaGrad<1, 4>(out.template ref<0, 1>(), col);
        alphaGrad<5, 6>(out.template ref<1, 1>(), col);
    }
    // Cuts the corner at 45 degrees through the midpoints of the two sides, an eighth of the
    // block: 1/2 of 4 cells here, and 1/8 + 1/8 + 7/8 = 9/8 of 9 at scale 3.
    template <class Out>
    static void blendLineDiagonal(uint32_t col, Out &out)
    {
        alphaGrad<1, 2>(out.template ref<1, 1>(), col);
    }
    // Weakest pattern, which only rounds the corner. The 21/100 is close to what a quarter circle
    // of radius 1 leaves uncovered in a unit square, 1 - pi/4 = 0.2146.
    template <class Out>
    static void blendCorner(uint32_t col, Out &out)
    {
        alphaGrad<21, 100>(out.template ref<1, 1>(), col);
    }
};

template <class G>
struct Scaler3x : public G
{
    static const int scale = 3;
    template <unsigned M, unsigned N>
    static XBRZ_INLINE void alphaGrad(uint32_t &back, uint32_t front)
    {
        G::template alphaGrad<M, N>(back, front);
    }

    template <class Out>
    static void blendLineShallow(uint32_t col, Out &out)
    {
        alphaGrad<1, 4>(out.template ref<1, 2>(), col);
        alphaGrad<1, 4>(out.template ref<2, 0>(), col);
        alphaGrad<3, 4>(out.template ref<2, 1>(), col);
        // From scale 3 on, some cells lie entirely beyond the line and are overwritten. The
        // assignment copies all four bytes of col, alpha included, with no mixing.
        out.template ref<2, 2>() = col;
    }
    template <class Out>
    static void blendLineSteep(uint32_t col, Out &out)
    {
        alphaGrad<1, 4>(out.template ref<0, 2>(), col);
        alphaGrad<1, 4>(out.template ref<2, 1>(), col);
        alphaGrad<3, 4>(out.template ref<1, 2>(), col);
        out.template ref<2, 2>() = col;
    }
    // The two line patterns disagree on cells (1, 2) and (2, 1), giving 1/4 in one and 3/4 in the
    // other; the larger share is used. The sum is 3 of 9 cells, the expected third.
    template <class Out>
    static void blendLineSteepAndShallow(uint32_t col, Out &out)
    {
        alphaGrad<1, 4>(out.template ref<2, 0>(), col);
        alphaGrad<1, 4>(out.template ref<0, 2>(), col);
        alphaGrad<3, 4>(out.template ref<2, 1>(), col);
        alphaGrad<3, 4>(out.template ref<1, 2>(), col);
        out.template ref<2, 2>() = col;
    }
    template <class Out>
    static void blendLineDiagonal(uint32_t col, Out &out)
    {
        alphaGrad<1, 8>(out.template ref<1, 2>(), col);
        alphaGrad<1, 8>(out.template ref<2, 1>(), col);
        alphaGrad<7, 8>(out.template ref<2, 2>(), col);
    }
    template <class Out>
    static void blendCorner(uint32_t col, Out &out)
    {
        alphaGrad<45, 100>(out.template ref<2, 2>(), col);
    }
};

template <class G>
struct Scaler4x : public G
{
    static const int scale = 4;
    template <unsigned M, unsigned N>
    static XBRZ_INLINE void alphaGrad(uint32_t &back, uint32_t front)
    {
        G::template alphaGrad<M, N>(back, front);
    }

    // Covers 2 * 1/4 + 2 * 3/4 + 2 = 4 of 16 cells, the quarter that belongs to a shallow line.
    template <class Out>
    static void blendLineShallow(uint32_t col, Out &out)
    {
        alphaGrad<1, 4>(out.template ref<2, 2>(), col);
        alphaGrad<1, 4>(out.template ref<3, 0>(), col);
        alphaGrad<3, 4>(out.template ref<2, 3>(), col);
        alphaGrad<3, 4>(out.template ref<3, 1>(), col);
        out.template ref<3, 2>() = col;
        out.template ref<3, 3>() = col;
    }
    template <class Out>
    static void blendLineSteep(uint32_t col, Out &out)
    {
        alphaGrad<1, 4>(out.template ref<0, 3>(), col);
        alphaGrad<1, 4>(out.template ref<2, 2>(), col);
        alphaGrad<3, 4>(out.template ref<1, 3>(), col);
        alphaGrad<3, 4>(out.template ref<3, 2>(), col);
        out.template ref<2, 3>() = col;
        out.template ref<3, 3>() = col;
    }
    template <class Out>
    static void blendLineSteepAndShallow(uint32_t col, Out &out)
    {
        alphaGrad<1, 4>(out.template ref<0, 3>(), col);
        alphaGrad<1, 4>(out.template ref<3, 0>(), col);
        // Both lines cross this cell, each covering 1/4 of it on its own; together they cover 1/3
        // because the two pieces overlap.
        alphaGrad<1, 3>(out.template ref<2, 2>(), col);
        alphaGrad<3, 4>(out.template ref<1, 3>(), col);
        alphaGrad<3, 4>(out.template ref<3, 1>(), col);
        out.template ref<2, 3>() = col;
        out.template ref<3, 2>() = col;
        out.template ref<3, 3>() = col;
    }
    template <class Out>
    static void blendLineDiagonal(uint32_t col, Out &out)
    {
        alphaGrad<1, 2>(out.template ref<2, 3>(), col);
        alphaGrad<1, 2>(out.template ref<3, 2>(), col);
        out.template ref<3, 3>() = col;
    }
    // The shares add up to 0.86 of a cell, in line with a quarter circle of radius 2, for which (1
    // - pi/4) * 4 is about 0.858.
    template <class Out>
    static void blendCorner(uint32_t col, Out &out)
    {
        alphaGrad<9, 100>(out.template ref<2, 3>(), col);
        alphaGrad<9, 100>(out.template ref<3, 2>(), col);
        alphaGrad<68, 100>(out.template ref<3, 3>(), col);
    }
};

template <class G>
struct Scaler5x : public G
{
    static const int scale = 5;
    template <unsigned M, unsigned N>
    static XBRZ_INLINE void alphaGrad(uint32_t &back, uint32_t front)
    {
        G::template alphaGrad<M, N>(back, front);
    }

    template <class Out>
    static void blendLineShallow(uint32_t col, Out &out)
    {
        alphaGrad<1, 4>(out.template ref<2, 4>(), col);
        alphaGrad<1, 4>(out.template ref<3, 2>(), col);
        alphaGrad<1, 4>(out.template ref<4, 0>(), col);
        alphaGrad<3, 4>(out.template ref<3, 3>(), col);
        alphaGrad<3, 4>(out.template ref<4, 1>(), col);
        out.template ref<3, 4>() = col;
        out.template ref<4, 2>() = col;
        out.template ref<4, 3>() = col;
        out.template ref<4, 4>() = col;
    }
    template <class Out>
    static void blendLineSteep(uint32_t col, Out &out)
    {
        alphaGrad<1, 4>(out.template ref<0, 4>(), col);
        alphaGrad<1, 4>(out.template ref<2, 3>(), col);
        alphaGrad<1, 4>(out.template ref<4, 2>(), col);
        alphaGrad<3, 4>(out.template ref<1, 4>(), col);
        alphaGrad<3, 4>(out.template ref<3, 3>(), col);
        out.template ref<2, 4>() = col;
        out.template ref<3, 4>() = col;
        out.template ref<4, 3>() = col;
        out.template ref<4, 4>() = col;
    }
    // Cells touched by one line alone keep that line's share, and (2, 4) and (4, 2), partly
    // covered by one line but fully by the other, are overwritten. The exception is (3, 3), which
    // both lines cross and which gets 2/3.
    template <class Out>
    static void blendLineSteepAndShallow(uint32_t col, Out &out)
    {
        alphaGrad<1, 4>(out.template ref<0, 4>(), col);
        alphaGrad<1, 4>(out.template ref<2, 3>(), col);
        alphaGrad<1, 4>(out.template ref<3, 2>(), col);
        alphaGrad<1, 4>(out.template ref<4, 0>(), col);
        alphaGrad<2, 3>(out.template ref<3, 3>(), col);
        alphaGrad<3, 4>(out.template ref<1, 4>(), col);
        alphaGrad<3, 4>(out.template ref<4, 1>(), col);
        out.template ref<2, 4>() = col;
        out.template ref<3, 4>() = col;
        out.template ref<4, 2>() = col;
        out.template ref<4, 3>() = col;
        out.template ref<4, 4>() = col;
    }
    // With an odd scale the 45 degree cut passes through the middle of a side cell, hence the 1/8
    // and 7/8 shares. They add up to 3/8 + 14/8 + 1 = 3.125, an eighth of 25 cells.
    template <class Out>
    static void blendLineDiagonal(uint32_t col, Out &out)
    {
        alphaGrad<1, 8>(out.template ref<2, 4>(), col);
        alphaGrad<1, 8>(out.template ref<3, 3>(), col);
        alphaGrad<1, 8>(out.template ref<4, 2>(), col);
        alphaGrad<7, 8>(out.template ref<3, 4>(), col);
        alphaGrad<7, 8>(out.template ref<4, 3>(), col);
        out.template ref<4, 4>() = col;
    }
    template <class Out>
    static void blendCorner(uint32_t col, Out &out)
    {
        alphaGrad<23, 100>(out.template ref<3, 4>(), col);
        alphaGrad<23, 100>(out.template ref<4, 3>(), col);
        alphaGrad<86, 100>(out.template ref<4, 4>(), col);
    }
};

template <class G>
struct Scaler6x : public G
{
    static const int scale = 6;
    template <unsigned M, unsigned N>
    static XBRZ_INLINE void alphaGrad(uint32_t &back, uint32_t front)
    {
        G::template alphaGrad<M, N>(back, front);
    }

    // Covers 3 * 1/4 + 3 * 3/4 + 6 = 9 of 36 cells. The pattern is the one of scale 4 extended by
    // one more step of the line.
    template <class Out>
    static void blendLineShallow(uint32_t col, Out &out)
    {
        alphaGrad<1, 4>(out.template ref<3, 4>(), col);
        alphaGrad<1, 4>(out.template ref<4, 2>(), col);
        alphaGrad<1, 4>(out.template ref<5, 0>(), col);
        alphaGrad<3, 4>(out.template ref<3, 5>(), col);
        alphaGrad<3, 4>(out.template ref<4, 3>(), col);
        alphaGrad<3, 4>(out.template ref<5, 1>(), col);
        out.template ref<4, 4>() = col;
        out.template ref<4, 5>() = col;
        out.template ref<5, 2>() = col;
        out.template ref<5, 3>() = col;
        out.template ref<5, 4>() = col;
        out.template ref<5, 5>() = col;
    }
    template <class Out>
    static void blendLineSteep(uint32_t col, Out &out)
    {
        alphaGrad<1, 4>(out.template ref<0, 5>(), col);
        alphaGrad<1, 4>(out.template ref<2, 4>(), col);
        alphaGrad<1, 4>(out.template ref<4, 3>(), col);
        alphaGrad<3, 4>(out.template ref<1, 5>(), col);
        alphaGrad<3, 4>(out.template ref<3, 4>(), col);
        alphaGrad<3, 4>(out.template ref<5, 3>(), col);
        out.template ref<2, 5>() = col;
        out.template ref<3, 5>() = col;
        out.template ref<4, 4>() = col;
        out.template ref<4, 5>() = col;
        out.template ref<5, 4>() = col;
        out.template ref<5, 5>() = col;
    }
    template <class Out>
    static void blendLineSteepAndShallow(uint32_t col, Out &out)
    {
        alphaGrad<1, 4>(out.template ref<0, 5>(), col);
        alphaGrad<1, 4>(out.template ref<2, 4>(), col);
        alphaGrad<1, 4>(out.template ref<4, 2>(), col);
        alphaGrad<1, 4>(out.template ref<5, 0>(), col);
        alphaGrad<3, 4>(out.template ref<1, 5>(), col);
        alphaGrad<3, 4>(out.template ref<3, 4>(), col);
        alphaGrad<3, 4>(out.template ref<4, 3>(), col);
        alphaGrad<3, 4>(out.template ref<5, 1>(), col);
        out.template ref<2, 5>() = col;
        out.template ref<3, 5>() = col;
        out.template ref<4, 4>() = col;
        out.template ref<4, 5>() = col;
        out.template ref<5, 2>() = col;
        out.template ref<5, 3>() = col;
        out.template ref<5, 4>() = col;
        out.template ref<5, 5>() = col;
    }
    template <class Out>
    static void blendLineDiagonal(uint32_t col, Out &out)
    {
        alphaGrad<1, 2>(out.template ref<3, 5>(), col);
        alphaGrad<1, 2>(out.template ref<4, 4>(), col);
        alphaGrad<1, 2>(out.template ref<5, 3>(), col);
        out.template ref<4, 5>() = col;
        out.template ref<5, 4>() = col;
        out.template ref<5, 5>() = col;
    }
    // The two 1/16-like slivers at the ends matter at this size: 2 * 0.06 + 2 * 0.42 + 0.97 =
    // 1.93, matching (1 - pi/4) * 9 for a radius of 3.
    template <class Out>
    static void blendCorner(uint32_t col, Out &out)
    {
        alphaGrad<6, 100>(out.template ref<3, 5>(), col);
        alphaGrad<6, 100>(out.template ref<5, 3>(), col);
        alphaGrad<42, 100>(out.template ref<4, 5>(), col);
        alphaGrad<42, 100>(out.template ref<5, 4>(), col);
        alphaGrad<97, 100>(out.template ref<5, 5>(), col);
    }
};

// ---- corner rules and the image loop ----

template <class Scaler, class ColorDistance, RotationDegree rotDeg>
inline void blendPixel(const Kernel_3x3 &ker, uint32_t *target, int trgWidth,
                       unsigned char blendInfo, const xbrz::ScalerCfg &cfg, const float *table)
{
    // From here on everything is expressed in the rotated frame, where the corner to redraw is
    // bottom-right. Called once per rotation, the function handles one corner at a time and
    // returns at once if that corner has no verdict.
    const unsigned char blend = rotateBlendInfo<rotDeg>(blendInfo);
    if (getBottomR(blend) < BLEND_NORMAL)
        return;
    const Kernel_3x3 k = rotate<rotDeg>(ker);
    auto dist = [table](uint32_t pix1, uint32_t pix2)
    { return ColorDistance::dist(table, pix1, pix2); };
    // Strictly below the tolerance. It compares table distances, so two nearly equal colours count
    // as the same here, unlike the exact != tests further down.
    auto eq = [&](uint32_t pix1, uint32_t pix2)
    { return dist(pix1, pix2) < cfg.equalColorTolerance; };
    // Decides between a full line pattern and mere rounding of the corner. A dominant gradient
    // gets a line without further tests.
    auto doLineBlend = [&]() -> bool
    {
        if (getBottomR(blend) >= BLEND_DOMINANT)
            return true;
        // Line patterns reach along the sides of the block to cells next to the neighbouring
        // corners. If the top-right corner is to be redrawn too, a line is accepted only when the
        // pixel matches g; the next test does the same for the bottom-left corner and c.
        if (getTopR(blend) != BLEND_NONE && !eq(k.e, k.g))
            return false;
        if (getBottomL(blend) != BLEND_NONE && !eq(k.e, k.c))
            return false;
        // The five pixels g, h, i, f and c form an L of one colour around the corner while the
        // centre differs from i. That is the corner of a solid shape, so it is rounded and not cut
        // by a line.
        if (!eq(k.e, k.i) && eq(k.g, k.h) && eq(k.h, k.i) && eq(k.i, k.f) && eq(k.f, k.c))
            return false;
        return true;
    };
    // The corner takes the colour of the direct neighbour, right or below, that is closer to the
    // centre pixel; a tie goes to the right one.
    const uint32_t px = dist(k.e, k.f) <= dist(k.e, k.h) ? k.f : k.h;
    OutputMatrix<Scaler::scale, rotDeg> out(target, trgWidth);
    if (doLineBlend())
    {
        const double fg = dist(k.f, k.g);
        const double hc = dist(k.h, k.c);
        // A small f-g distance beside a large h-c distance means the edge continues towards g, so
        // it is shallow. With a threshold of 2, fg = 10 and hc = 25 pass because 20 <= 25, and the
        // steep test fails because 50 > 10. The two inequalities require that the line really
        // separates g from e and d.
        const bool haveShallowLine =
            cfg.steepDirectionThreshold * fg <= hc && k.e != k.g && k.d != k.g;
        const bool haveSteepLine =
            cfg.steepDirectionThreshold * hc <= fg && k.e != k.c && k.b != k.c;
        if (haveShallowLine)
        {
            if (haveSteepLine)
                Scaler::blendLineSteepAndShallow(px, out);
            else
                Scaler::blendLineShallow(px, out);
        }
        else
        {
            // Neither direction extends beyond the corner, so the edge is treated as running at 45
            // degrees.
            if (haveSteepLine)
                Scaler::blendLineSteep(px, out);
            else
                Scaler::blendLineDiagonal(px, out);
        }
    }
    else
    {
        Scaler::blendCorner(px, out);
    }
}

// Rows of the 4x4 neighbourhood of row y, clamped to the image.
struct Rows
{
    // Source rows y - 1, y, y + 1 and y + 2, in this order.
    const uint32_t *m1;
    const uint32_t *r0;
    const uint32_t *p1;
    const uint32_t *p2;
};

// Expects y inside the image. Past the border the nearest row is repeated: for the last row of a
// four-row image, r0, p1 and p2 all point to row 3. The cast to size_t keeps the offset from being
// multiplied in int.
inline Rows rowsOf(const uint32_t *src, int srcWidth, int srcHeight, int y)
{
    Rows r;
    r.m1 = src + static_cast<size_t>(std::max(y - 1, 0)) * srcWidth;
    r.r0 = src + static_cast<size_t>(y) * srcWidth;
    r.p1 = src + static_cast<size_t>(std::min(y + 1, srcHeight - 1)) * srcWidth;
    r.p2 = src + static_cast<size_t>(std::min(y + 2, srcHeight - 1)) * srcWidth;
    return r;
}

inline Kernel_4x4 kernelAt(const Rows &r, int srcWidth, int x)
{
    // Same clamping for columns. In the last column g equals f and k equals j, which
    // preProcessCorners leaves at once, so no corner is blended on the right border.
    const int x_m1 = std::max(x - 1, 0);
    const int x_p1 = std::min(x + 1, srcWidth - 1);
    const int x_p2 = std::min(x + 2, srcWidth - 1);
    Kernel_4x4 k;
    k.a = r.m1[x_m1];
    k.b = r.m1[x];
    k.c = r.m1[x_p1];
    k.d = r.m1[x_p2];
    k.e = r.r0[x_m1];
    k.f = r.r0[x];
    k.g = r.r0[x_p1];
    k.h = r.r0[x_p2];
    k.i = r.p1[x_m1];
    k.j = r.p1[x];
    k.k = r.p1[x_p1];
    k.l = r.p1[x_p2];
    k.m = r.p2[x_m1];
    k.n = r.p2[x];
    k.o = r.p2[x_p1];
    k.p = r.p2[x_p2];
    return k;
}

// Works on source rows yFirst up to but not including yLast and writes only the target rows
// belonging to them. Stripes of one image can thus be scaled separately and in any order, as each
// works out what it needs from the row above itself. src and trg must not overlap, since source
// rows are still read after target rows are written.
template <class Scaler, class ColorDistance>
void scaleImage(const uint32_t *src, uint32_t *trg, int srcWidth, int srcHeight,
                const xbrz::ScalerCfg &cfg, int yFirst, int yLast)
{
    // The range is clipped to the image first; an empty stripe must return here because the
    // scratch row below is placed relative to yLast.
    yFirst = std::max(yFirst, 0);
    yLast = std::min(yLast, srcHeight);
    if (yFirst >= yLast || srcWidth <= 0)
        return;
    const int N = Scaler::scale;
    const int trgWidth = srcWidth * N;
    // The row of corner decisions lives in the last bytes of this stripe's target rows; every
    // target pixel there is filled after its bytes were last read.
    unsigned char *const preProcBuffer =
        reinterpret_cast<unsigned char *>(trg + static_cast<size_t>(yLast) * N * trgWidth) -
        srcWidth;
    // The setters only add bits, so the row has to start from zero. It also gives row 0 of the
    // image its empty top corners.
    std::memset(preProcBuffer, 0, static_cast<size_t>(srcWidth));
    const float *const table = DistYCbCrBuffer::table();

    // The top corners of the stripe's first row depend on kernels centred one row higher. That row
    // is analysed again here, but only its j and k verdicts are kept, since f and g concern pixels
    // outside this stripe.
    if (yFirst > 0)
    {
        const Rows r = rowsOf(src, srcWidth, srcHeight, yFirst - 1);
        SharedDistances shared;
        for (int x = 0; x < srcWidth; ++x, shared.advance())
        {
            const BlendResult res =
                preProcessCorners<ColorDistance>(kernelAt(r, srcWidth, x), cfg, table, shared);
            setTopR(preProcBuffer[x], res.blend_j);
            if (x + 1 < srcWidth)
                setTopL(preProcBuffer[x + 1], res.blend_k);
        }
    }

    for (int y = yFirst; y < yLast; ++y)
    {
        uint32_t *out = trg + static_cast<size_t>(N) * y * trgWidth;
        const Rows r = rowsOf(src, srcWidth, srcHeight, y);
        // Collects the byte of the pixel below, (x, y + 1). Its top-left corner comes from the
        // kernel at x - 1 and its top-right from the kernel at x, so it is carried from one column
        // to the next before being stored.
        unsigned char blend_xy1 = 0;
        SharedDistances shared;
        for (int x = 0; x < srcWidth; ++x, out += N, shared.advance())
        {
            const Kernel_4x4 ker4 = kernelAt(r, srcWidth, x);
            const BlendResult res = preProcessCorners<ColorDistance>(ker4, cfg, table, shared);
            // At this point the byte holds the two top corners, found while processing the row
            // above, and the bottom-left one, set by the kernel at x - 1. The f verdict completes
            // it. It must be read before the slot is reused for the row below.
            unsigned char blend_xy = preProcBuffer[x];
            setBottomR(blend_xy, res.blend_f);
            setTopR(blend_xy1, res.blend_j);
            preProcBuffer[x] = blend_xy1;
            blend_xy1 = 0;
            setTopL(blend_xy1, res.blend_k);
            // Slot x + 1 still belongs to the current row; it is read in the next iteration. On
            // the last column there is no such pixel and the verdict is dropped.
            if (x + 1 < srcWidth)
                setBottomL(preProcBuffer[x + 1], res.blend_g);
            // Fills the block with the source colour first, because the patterns mix into what is
            // already there. In the stripe's last target row this may overwrite scratch bytes, so
            // it must come after the accesses to slot x above.
            for (int dy = 0; dy < N; ++dy)
            {
                uint32_t *row = out + static_cast<size_t>(dy) * trgWidth;
                for (int dx = 0; dx < N; ++dx)
                    row[dx] = ker4.f;
            }
            // Flat areas stop here, having cost just the fill. Otherwise the four corners are
            // drawn in turn on the same block, each blending over what the earlier ones left.
            if (blendingNeeded(blend_xy))
            {
                const Kernel_3x3 ker3 = {ker4.a, ker4.b, ker4.c, ker4.e, ker4.f,
                                         ker4.g, ker4.i, ker4.j, ker4.k};
                blendPixel<Scaler, ColorDistance, ROT_0>(ker3, out, trgWidth, blend_xy, cfg, table);
                blendPixel<Scaler, ColorDistance, ROT_90>(ker3, out, trgWidth, blend_xy, cfg,
                                                          table);
                blendPixel<Scaler, ColorDistance, ROT_180>(ker3, out, trgWidth, blend_xy, cfg,
                                                           table);
                blendPixel<Scaler, ColorDistance, ROT_270>(ker3, out, trgWidth, blend_xy, cfg,
                                                           table);
            }
        }
    }
}

} // namespace

namespace xbrz
{

// Turns the run-time format and factor into one of ten instantiations, so that the pixel loops
// contain no such branches. Rows are counted in source rows, and trg is a tightly packed image of
// srcWidth * factor by srcHeight * factor pixels. A factor outside 2 to 6, or an unknown format,
// returns with trg untouched.
void scale(size_t factor, const uint32_t *src, uint32_t *trg, int srcWidth, int srcHeight,
           ColorFormat colFmt, const ScalerCfg &cfg, int yFirst, int yLast)
{
    switch (colFmt)
    {
        case ColorFormat::ABGR:
            switch (factor)
            {
                case 2:
                    return scaleImage<Scaler2x<ColorGradientABGR>, ColorDistanceABGR>(
                        src, trg, srcWidth, srcHeight, cfg, yFirst, yLast);
                case 3:
                    return scaleImage<Scaler3x<ColorGradientABGR>, ColorDistanceABGR>(
                        src, trg, srcWidth, srcHeight, cfg, yFirst, yLast);
                case 4:
                    return scaleImage<Scaler4x<ColorGradientABGR>, ColorDistanceABGR>(
                        src, trg, srcWidth, srcHeight, cfg, yFirst, yLast);
                case 5:
                    return scaleImage<Scaler5x<ColorGradientABGR>, ColorDistanceABGR>(
                        src, trg, srcWidth, srcHeight, cfg, yFirst, yLast);
                case 6:
                    return scaleImage<Scaler6x<ColorGradientABGR>, ColorDistanceABGR>(
                        src, trg, srcWidth, srcHeight, cfg, yFirst, yLast);
                default:
                    return;
            }
        // Both policies have to switch together: here alpha plays no part in the distance or in
        // the mixing.
        case ColorFormat::BGR:
            switch (factor)
            {
                case 2:
                    return scaleImage<Scaler2x<ColorGradientBGR>, ColorDistanceBGR>(
                        src, trg, srcWidth, srcHeight, cfg, yFirst, yLast);
                case 3:
                    return scaleImage<Scaler3x<ColorGradientBGR>, ColorDistanceBGR>(
                        src, trg, srcWidth, srcHeight, cfg, yFirst, yLast);
                case 4:
                    return scaleImage<Scaler4x<ColorGradientBGR>, ColorDistanceBGR>(
                        src, trg, srcWidth, srcHeight, cfg, yFirst, yLast);
                case 5:
                    return scaleImage<Scaler5x<ColorGradientBGR>, ColorDistanceBGR>(
                        src, trg, srcWidth, srcHeight, cfg, yFirst, yLast);
                case 6:
                    return scaleImage<Scaler6x<ColorGradientBGR>, ColorDistanceBGR>(
                        src, trg, srcWidth, srcHeight, cfg, yFirst, yLast);
                default:
                    return;
            }
        default:
            return;
    }
}

// Builds the distance table ahead of time. Calling it is optional, as table() builds on demand,
// but then the first scale or equalColorTest call bears the cost of filling 2^24 entries.
void init()
{
    static bool inited = false;
    if (!inited)
    {
        (void)DistYCbCrBuffer::dist(0, 0);
        inited = true;
    }
}

// Applies the same distance as the scaler, with the same strict comparison, so a result of exactly
// the tolerance counts as different. An unknown format is never equal.
bool equalColorTest(uint32_t col1, uint32_t col2, ColorFormat colFmt, double luminanceWeight,
                    double equalColorTolerance)
{
    switch (colFmt)
    {
        case ColorFormat::ABGR:
            return ColorDistanceABGR::dist(col1, col2, luminanceWeight) < equalColorTolerance;
        case ColorFormat::BGR:
            return ColorDistanceBGR::dist(col1, col2, luminanceWeight) < equalColorTolerance;
        default:
            return false;
    }
}

// Repeats or drops pixels without any blending. Pitches are in bytes and may include padding after
// each row; a pitch too short for its width returns without writing. The meaning of yFirst and
// yLast depends on st: source rows for one slice type, target rows for the other.
void nearestNeighborScale(const uint32_t *src, int srcWidth, int srcHeight, int srcPitch,
                          uint32_t *trg, int trgWidth, int trgHeight, int trgPitch, SliceType st,
                          int yFirst, int yLast)
{
    if (srcPitch < srcWidth * static_cast<int>(sizeof(uint32_t)) ||
        trgPitch < trgWidth * static_cast<int>(sizeof(uint32_t)))
        return;
    // Steps through char pointers because the pitch counts bytes and need not equal the width
    // times four.
    auto srcRow = [&](int y)
    {
        return reinterpret_cast<const uint32_t *>(reinterpret_cast<const char *>(src) +
                                                  static_cast<size_t>(y) * srcPitch);
    };
    auto trgRow = [&](int y)
    {
        return reinterpret_cast<uint32_t *>(reinterpret_cast<char *>(trg) +
                                            static_cast<size_t>(y) * trgPitch);
    };
    switch (st)
    {
        case NN_SCALE_SLICE_SOURCE:
            yFirst = std::max(yFirst, 0);
            yLast = std::min(yLast, srcHeight);
            if (yFirst >= yLast || trgWidth <= 0 || trgHeight <= 0)
                return;
            for (int y = yFirst; y < yLast; ++y)
            {
                // Rounds y * trgHeight / srcHeight up to get the first target row that belongs to
                // source row y. From 2 rows to 3, row 0 covers target rows 0 and 1, and row 1
                // covers row 2. The end of one row is computed as the start of the next, so slices
                // join without gaps or overlap.
                const int yTrg_first = (y * trgHeight + srcHeight - 1) / srcHeight;
                const int yTrg_last = ((y + 1) * trgHeight + srcHeight - 1) / srcHeight;
                const int blockHeight = yTrg_last - yTrg_first;
                // When shrinking, some source rows own no target row: from 4 rows to 2, row 1
                // gives (2 + 3) / 4 = 1 and (4 + 3) / 4 = 1, so it is skipped.
                if (blockHeight > 0)
                {
                    const uint32_t *s = srcRow(y);
                    int xTrg_first = 0;
                    for (int x = 0; x < srcWidth; ++x)
                    {
                        const int xTrg_last = ((x + 1) * trgWidth + srcWidth - 1) / srcWidth;
                        const int blockWidth = xTrg_last - xTrg_first;
                        if (blockWidth > 0)
                        {
                            const uint32_t value = s[x];
                            for (int by = 0; by < blockHeight; ++by)
                            {
                                uint32_t *t = trgRow(yTrg_first + by) + xTrg_first;
                                for (int bx = 0; bx < blockWidth; ++bx)
                                    t[bx] = value;
                            }
                            xTrg_first = xTrg_last;
                        }
                    }
                }
            }
            break;
        case NN_SCALE_SLICE_TARGET:
            yFirst = std::max(yFirst, 0);
            yLast = std::min(yLast, trgHeight);
            if (yFirst >= yLast || srcHeight <= 0 || srcWidth <= 0)
                return;
            for (int y = yFirst; y < yLast; ++y)
            {
                uint32_t *t = trgRow(y);
                // Rounding down here selects the same source row as the rounded-up ranges of the
                // other slice type: from 2 rows to 3, target rows 0, 1 and 2 read source rows 0, 0
                // and 1.
                const int ySrc = srcHeight * y / trgHeight;
                const uint32_t *s = srcRow(ySrc);
                for (int x = 0; x < trgWidth; ++x)
                    t[x] = s[srcWidth * x / trgWidth];
            }
            break;
    }
}

} // namespace xbrz
