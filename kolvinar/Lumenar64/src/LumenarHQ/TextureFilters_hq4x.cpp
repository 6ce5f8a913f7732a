// The hq4x kernel. Each of the 256 difference patterns has its own block writer, generated from
// the three rule tables of the top-left quadrant (corner, edge and inner position) and the
// mirror symmetries that carry them to the other twelve positions. The neighbourhood slides
// along each row with its YUV words, and the mixes run on 16-bit channel lanes.
#include <array>
#include <cstring>
#include <utility>

#include <emmintrin.h>

#include "TextureFilters.h"

namespace
{

// Rule codes by pattern: row = high hexadecimal digit, column = low digit.
constexpr const char kCorner[16][17] = {
    "AABCAABCBDEFBDEF", "AABGAABGBDFFBDBF", "AABCAABCBDEFBDHJ", "AABGAABGBDHFBDBJ",
    "AABCAABCBKFFBKHF", "AABCAABCBDHFBDHF", "AABCAABCBKBFBKBJ", "AABCAABGBDHFBKBJ",
    "AABCAABCBDEFBDEF", "AABCAABCBDHFBDHF", "AABCAABCBDEFBDHJ", "AABCAABCBDHFBDBJ",
    "AABCAABCBDHFBDHF", "AABCAABCBDHFBDBF", "AABCAABCBDHFBDBJ", "AABCAABCBDBFBDBJ"};
constexpr const char kEdge[16][17] = {
    "AABCAABCDEGHDEJK", "AABLAABLDEHHDEBH", "AABCAABCDEMNDEPF", "AABLAABLDEPHDEBF",
    "AABCAABCDEHHDEPH", "AABCAABCDEPHDEPH", "AABCAABCDEBHDEBF", "AABCAABLDEPHDEBF",
    "AABCAABCDEGHDEJK", "AABCAABCDEPHDEPH", "AABCAABCDEMNDEPF", "AABCAABCDEPNDEBF",
    "AABCAABCDEPHDEPK", "AABCAABCDEPHDEBH", "AABCAABCDEPHDEBF", "AABCAABCDEBHDEBF"};
constexpr const char kInner[16][17] = {
    "AABCAABCBDFEBDGH", "AABCAABCBDEEBDBE", "AABCAABCBDGHBDFE", "AABCAABCBDFEBDBE",
    "AABCAABCBDEEBDFE", "AABCAABCBDFEBDFE", "AABCAABCBDBEBDBE", "AABCAABCBDFEBDBE",
    "AABCAABCBDFEBDGH", "AABCAABCBDFEBDFE", "AABCAABCBDGHBDFE", "AABCAABCBDFHBDBE",
    "AABCAABCBDFEBDFH", "AABCAABCBDFEBDBE", "AABCAABCBDFEBDBE", "AABCAABCBDBEBDBE"};

// A mix of up to three neighbours (index 1-9) with weights summing to 2, 4 or 8.
struct Mix
{
    int n[3] = {5, 5, 5};
    int w[3] = {0, 0, 0};
    int shift = 0;
};

// The rule at one block position: a mix, or an edge-pair test (index 0-3 into D(w4,w2),
// D(w2,w6), D(w8,w4), D(w6,w8)) choosing between two mixes.
struct Rule
{
    int test = -1;
    Mix yes;
    Mix no;
};

constexpr Mix mix(int n1, int w1, int n2 = 5, int w2 = 0, int n3 = 5, int w3 = 0)
{
    Mix m;
    m.n[0] = n1;
    m.w[0] = w1;
    m.n[1] = n2;
    m.w[1] = w2;
    m.n[2] = n3;
    m.w[2] = w3;
    const int total = w1 + w2 + w3;
    m.shift = total == 1 ? 0 : total == 2 ? 1 : total == 4 ? 2 : 3;
    return m;
}

constexpr Mix copy5()
{
    return mix(5, 1);
}

// Test ids in the canonical frame: D(4,2) = 0, D(2,6) = 1, D(8,4) = 2; the tables use no other.
constexpr Rule cond(int test, Mix yes, Mix no)
{
    Rule r;
    r.test = test;
    r.yes = yes;
    r.no = no;
    return r;
}

constexpr Rule plain(Mix m)
{
    Rule r;
    r.yes = m;
    r.no = m;
    return r;
}

constexpr Rule cornerRule(char code)
{
    switch (code)
    {
        case 'A':
            return plain(mix(5, 2, 2, 1, 4, 1));
        case 'B':
            return plain(mix(5, 5, 1, 3));
        case 'C':
            return plain(mix(5, 5, 4, 3));
        case 'D':
            return plain(mix(5, 5, 2, 3));
        case 'E':
            return cond(0, mix(5, 5, 1, 3), mix(2, 1, 4, 1));
        case 'F':
            return cond(0, copy5(), mix(2, 1, 4, 1));
        case 'G':
            return cond(1, mix(5, 5, 4, 3), mix(5, 3, 2, 1));
        case 'H':
            return cond(0, mix(5, 5, 1, 3), mix(5, 2, 2, 1, 4, 1));
        case 'J':
            return cond(0, copy5(), mix(5, 2, 2, 1, 4, 1));
        default:
            return cond(2, mix(5, 5, 2, 3), mix(5, 3, 4, 1)); // K
    }
}

constexpr Rule edgeRule(char code)
{
    switch (code)
    {
        case 'A':
            return plain(mix(5, 5, 2, 2, 4, 1));
        case 'B':
            return plain(mix(5, 3, 1, 1));
        case 'C':
            return plain(mix(5, 7, 4, 1));
        case 'D':
            return plain(mix(5, 5, 2, 2, 1, 1));
        case 'E':
            return plain(mix(5, 5, 2, 3));
        case 'F':
            return plain(copy5());
        case 'G':
            return cond(0, mix(5, 3, 1, 1), mix(2, 1, 5, 1));
        case 'H':
            return cond(0, copy5(), mix(2, 1, 5, 1));
        case 'J':
            return cond(0, mix(5, 3, 1, 1), mix(2, 5, 4, 3));
        case 'K':
            return cond(0, copy5(), mix(2, 5, 4, 3));
        case 'L':
            return cond(1, mix(5, 7, 4, 1), mix(2, 3, 5, 1));
        case 'M':
            return cond(0, mix(5, 3, 1, 1), mix(2, 2, 4, 1, 5, 1));
        case 'N':
            return cond(0, copy5(), mix(2, 2, 4, 1, 5, 1));
        default:
            return cond(0, mix(5, 3, 1, 1), mix(5, 3, 2, 1)); // P
    }
}

constexpr Rule innerRule(char code)
{
    switch (code)
    {
        case 'A':
            return plain(mix(5, 6, 2, 1, 4, 1));
        case 'B':
            return plain(mix(5, 7, 1, 1));
        case 'C':
            return plain(mix(5, 7, 4, 1));
        case 'D':
            return plain(mix(5, 7, 2, 1));
        case 'E':
            return plain(copy5());
        case 'F':
            return cond(0, mix(5, 7, 1, 1), copy5());
        case 'G':
            return cond(0, mix(5, 7, 1, 1), mix(5, 6, 2, 1, 4, 1));
        default:
            return cond(0, copy5(), mix(5, 6, 2, 1, 4, 1)); // H
    }
}

// The real neighbour for each neighbour of the changed frame of block position pos, and the
// canonical position (0 corner, 1 edge, 2 inner).
struct Frame
{
    int perm[10];
    int kind;
};

constexpr void swapPerm(int *perm, int a, int b)
{
    const int t = perm[a];
    perm[a] = perm[b];
    perm[b] = t;
}

constexpr Frame frameOf(int pos)
{
    Frame f{};
    for (int k = 0; k < 10; ++k)
        f.perm[k] = k;
    int r = pos / 4;
    int c = pos % 4;
    if (c >= 2)
    {
        swapPerm(f.perm, 1, 3);
        swapPerm(f.perm, 4, 6);
        swapPerm(f.perm, 7, 9);
        c = 3 - c;
    }
    if (r >= 2)
    {
        swapPerm(f.perm, 1, 7);
        swapPerm(f.perm, 2, 8);
        swapPerm(f.perm, 3, 9);
        r = 3 - r;
    }
    if (r == 1 && c == 0)
    {
        swapPerm(f.perm, 2, 4);
        swapPerm(f.perm, 3, 7);
        swapPerm(f.perm, 6, 8);
        r = 0;
        c = 1;
    }
    f.kind = r == 0 && c == 0 ? 0 : (r == 0 ? 1 : 2);
    return f;
}

constexpr int bitOf(int k)
{
    return k < 5 ? 1 << (k - 1) : 1 << (k - 2);
}

// The real edge-pair test (0 D(w4,w2), 1 D(w2,w6), 2 D(w8,w4), 3 D(w6,w8)) of two real
// neighbours; the test is symmetric in its two texels.
constexpr int realTest(int a, int b)
{
    auto is = [&](int x, int y) { return (a == x && b == y) || (a == y && b == x); };
    return is(4, 2) ? 0 : is(2, 6) ? 1 : is(8, 4) ? 2 : 3;
}

constexpr Mix mapMix(const Mix &m, const Frame &f)
{
    Mix out = m;
    for (int i = 0; i < 3; ++i)
        out.n[i] = f.perm[m.n[i]];
    return out;
}

// The rule that block position pos takes for a pattern, in real neighbours and real tests.
constexpr Rule ruleFor(int pattern, int pos)
{
    const Frame f = frameOf(pos);
    int changed = 0;
    for (int k = 1; k <= 9; ++k)
        if (k != 5 && (pattern & bitOf(f.perm[k])) != 0)
            changed |= bitOf(k);
    const char code = f.kind == 0   ? kCorner[changed >> 4][changed & 15]
                      : f.kind == 1 ? kEdge[changed >> 4][changed & 15]
                                    : kInner[changed >> 4][changed & 15];
    Rule r = f.kind == 0 ? cornerRule(code) : f.kind == 1 ? edgeRule(code) : innerRule(code);
    if (r.test >= 0)
    {
        constexpr int pairs[3][2] = {{4, 2}, {2, 6}, {8, 4}};
        r.test = realTest(f.perm[pairs[r.test][0]], f.perm[pairs[r.test][1]]);
    }
    r.yes = mapMix(r.yes, f);
    r.no = mapMix(r.no, f);
    return r;
}

inline int rgbToYuv(uint32 val)
{
    const int r = val & 0xFF;
    const int g = (val >> 8) & 0xFF;
    const int b = (val >> 16) & 0xFF;
    const int Y = (r + g + b) >> 2;
    const int u = (r - b + 512) >> 2;
    const int v = (2 * g - r - b + 1024) >> 3;
    return (Y << 16) | (u << 8) | v;
}

inline bool yuvDiffer(int yuv1, int yuv2)
{
    const int dy = (yuv1 & 0xFF0000) - (yuv2 & 0xFF0000);
    const int du = (yuv1 & 0xFF00) - (yuv2 & 0xFF00);
    const int dv = (yuv1 & 0xFF) - (yuv2 & 0xFF);
    return (dy < 0 ? -dy : dy) > 0x300000 || (du < 0 ? -du : du) > 0x700 || (dv < 0 ? -dv : dv) > 6;
}

inline int Diff_888(uint32 a, uint32 b)
{
    return yuvDiffer(rgbToYuv(a), rgbToYuv(b)) ? 1 : 0;
}

#define HQ_INLINE inline __attribute__((always_inline))

// The mixes are computed with 16-bit lanes, one per channel, two output texels to a register.
// Every mix is brought to a total weight of 8 (x/2 = 4x/8 and x/4 = 2x/8 round down alike), so
// one shift by 3 ends all of them; no lane sum exceeds 8 * 255.
HQ_INLINE __m128i lanesOf(uint32 a, uint32 b)
{
    const __m128i pair = _mm_unpacklo_epi32(_mm_cvtsi32_si128(static_cast<int>(a)),
                                            _mm_cvtsi32_si128(static_cast<int>(b)));
    return _mm_unpacklo_epi8(pair, _mm_setzero_si128());
}

// One term of a pair of mixes: neighbour na with weight wa for the first texel, nb with wb for
// the second, both scaled to a total of 8.
template <int Wa, int Wb>
HQ_INLINE __m128i term(const uint32 *w, int na, int nb)
{
    const __m128i lanes = lanesOf(w[na], w[nb]);
    if constexpr (Wa == 1 && Wb == 1)
        return lanes;
    else
        return _mm_mullo_epi16(lanes, _mm_set_epi16(Wb, Wb, Wb, Wb, Wa, Wa, Wa, Wa));
}

constexpr int scaled(const Mix &m, int k)
{
    return m.w[k] << (3 - m.shift);
}

// The two mixes ma (first texel) and mb (second texel), summed over their three terms and
// shifted; terms of weight 0 on both sides are left out.
template <int P, int PosA, bool YesA, int PosB, bool YesB>
HQ_INLINE __m128i pairMix(const uint32 *w)
{
    constexpr Rule ra = ruleFor(P, PosA);
    constexpr Rule rb = ruleFor(P, PosB);
    constexpr Mix ma = YesA ? ra.yes : ra.no;
    constexpr Mix mb = YesB ? rb.yes : rb.no;
    __m128i sum = term<scaled(ma, 0), scaled(mb, 0)>(w, ma.n[0], mb.n[0]);
    if constexpr (scaled(ma, 1) != 0 || scaled(mb, 1) != 0)
        sum = _mm_add_epi16(sum, term<scaled(ma, 1), scaled(mb, 1)>(w, ma.n[1], mb.n[1]));
    if constexpr (scaled(ma, 2) != 0 || scaled(mb, 2) != 0)
        sum = _mm_add_epi16(sum, term<scaled(ma, 2), scaled(mb, 2)>(w, ma.n[2], mb.n[2]));
    return _mm_srli_epi16(sum, 3);
}

struct Tests
{
    const uint32 *w;
    int cached[4] = {-1, -1, -1, -1};
    HQ_INLINE int get(int t)
    {
        if (cached[t] < 0)
        {
            static constexpr int pairs[4][2] = {{4, 2}, {2, 6}, {8, 4}, {6, 8}};
            cached[t] = Diff_888(w[pairs[t][0]], w[pairs[t][1]]);
        }
        return cached[t];
    }
};

// Block positions PosA and PosA + 1 (one row, two columns): each takes its rule's mix, or for a
// rule with an edge-pair test the mix that the test picks.
template <int P, int PosA>
HQ_INLINE __m128i pairTexels(const uint32 *w, Tests &tests)
{
    constexpr int PosB = PosA + 1;
    constexpr int ta = ruleFor(P, PosA).test;
    constexpr int tb = ruleFor(P, PosB).test;
    if constexpr (ta < 0 && tb < 0)
    {
        return pairMix<P, PosA, true, PosB, true>(w);
    }
    else if constexpr (tb < 0)
    {
        return tests.get(ta) ? pairMix<P, PosA, true, PosB, true>(w)
                             : pairMix<P, PosA, false, PosB, true>(w);
    }
    else if constexpr (ta < 0)
    {
        return tests.get(tb) ? pairMix<P, PosA, true, PosB, true>(w)
                             : pairMix<P, PosA, true, PosB, false>(w);
    }
    else
    {
        const bool ya = tests.get(ta) != 0, yb = tests.get(tb) != 0;
        if (ya)
            return yb ? pairMix<P, PosA, true, PosB, true>(w)
                      : pairMix<P, PosA, true, PosB, false>(w);
        return yb ? pairMix<P, PosA, false, PosB, true>(w)
                  : pairMix<P, PosA, false, PosB, false>(w);
    }
}

template <int P, int Row>
HQ_INLINE void writeRow(const uint32 *w, Tests &tests, unsigned char *block, int BpL)
{
    const __m128i left = pairTexels<P, Row * 4>(w, tests);
    const __m128i right = pairTexels<P, Row * 4 + 2>(w, tests);
    _mm_storeu_si128(reinterpret_cast<__m128i *>(block + Row * BpL), _mm_packus_epi16(left, right));
}

template <int P>
void blockWriter(const uint32 *w, unsigned char *block, int BpL)
{
    Tests tests{w};
    writeRow<P, 0>(w, tests, block, BpL);
    writeRow<P, 1>(w, tests, block, BpL);
    writeRow<P, 2>(w, tests, block, BpL);
    writeRow<P, 3>(w, tests, block, BpL);
}

typedef void (*BlockWriter)(const uint32 *, unsigned char *, int);

template <int... P>
constexpr std::array<BlockWriter, 256> makeWriters(std::integer_sequence<int, P...>)
{
    return {{&blockWriter<P>...}};
}

constexpr std::array<BlockWriter, 256> kWriters =
    makeWriters(std::make_integer_sequence<int, 256>());

inline uint32 load(const unsigned char *p)
{
    uint32 v;
    std::memcpy(&v, p, 4);
    return v;
}

// The YUV words of four texels at once, as rgbToYuv computes them one by one.
HQ_INLINE __m128i yuvOf(__m128i px)
{
    const __m128i mask = _mm_set1_epi32(0xFF);
    const __m128i r = _mm_and_si128(px, mask);
    const __m128i g = _mm_and_si128(_mm_srli_epi32(px, 8), mask);
    const __m128i b = _mm_and_si128(_mm_srli_epi32(px, 16), mask);
    const __m128i y = _mm_srli_epi32(_mm_add_epi32(_mm_add_epi32(r, g), b), 2);
    const __m128i u = _mm_srli_epi32(_mm_add_epi32(_mm_sub_epi32(r, b), _mm_set1_epi32(512)), 2);
    const __m128i v =
        _mm_srli_epi32(_mm_add_epi32(_mm_sub_epi32(_mm_sub_epi32(_mm_add_epi32(g, g), r), b),
                                     _mm_set1_epi32(1024)),
                       3);
    return _mm_or_si128(_mm_or_si128(_mm_slli_epi32(y, 16), _mm_slli_epi32(u, 8)), v);
}

// One bit for each of four YUV words that differs from the centre's by the difference test:
// Y more than 48 apart, u more than 7 or v more than 6 (each field is one byte of the word).
HQ_INLINE int differMask(__m128i yuv, __m128i centre)
{
    const __m128i apart = _mm_or_si128(_mm_subs_epu8(yuv, centre), _mm_subs_epu8(centre, yuv));
    const __m128i beyond = _mm_subs_epu8(apart, _mm_set1_epi32(0x00300706));
    const __m128i alike = _mm_cmpeq_epi32(beyond, _mm_setzero_si128());
    return ~_mm_movemask_ps(_mm_castsi128_ps(alike)) & 7;
}

} // namespace

void hq4x_8888(unsigned char *pIn, unsigned char *pOut, int Xres, int Yres, int SrcPPL, int BpL)
{
    if (Yres < 1 || Xres < 1)
        return;
    uint32 w[10];
    for (int j = 0; j < Yres; ++j)
    {
        const long prevline = j > 0 ? -4L * SrcPPL : 0;
        const long nextline = j < Yres - 1 ? 4L * SrcPPL : 0;
        const unsigned char *row = pIn + static_cast<long>(j) * SrcPPL * 4;
        unsigned char *outRow = pOut + static_cast<long>(j) * (16L * SrcPPL + 3L * BpL);
        // The neighbourhood slides along the row one column at a time: each column holds the
        // texels above, at and below, and their YUV words, which are computed once per column.
        auto column = [&](int i)
        {
            const unsigned char *p = row + 4L * i;
            return _mm_setr_epi32(static_cast<int>(load(p + prevline)), static_cast<int>(load(p)),
                                  static_cast<int>(load(p + nextline)), static_cast<int>(load(p)));
        };
        __m128i centre = column(0);
        __m128i right = Xres > 1 ? column(1) : centre;
        __m128i left = centre;
        __m128i yuvCentre = yuvOf(centre);
        __m128i yuvRight = Xres > 1 ? yuvOf(right) : yuvCentre;
        __m128i yuvLeft = yuvCentre;
        for (int i = 0; i < Xres; ++i)
        {
            alignas(16) uint32 l[4], c[4], r[4];
            _mm_store_si128(reinterpret_cast<__m128i *>(l), left);
            _mm_store_si128(reinterpret_cast<__m128i *>(c), centre);
            _mm_store_si128(reinterpret_cast<__m128i *>(r), right);
            w[1] = l[0], w[2] = c[0], w[3] = r[0];
            w[4] = l[1], w[5] = c[1], w[6] = r[1];
            w[7] = l[2], w[8] = c[2], w[9] = r[2];
            const __m128i yuv5 = _mm_shuffle_epi32(yuvCentre, _MM_SHUFFLE(1, 1, 1, 1));
            const int ml = differMask(yuvLeft, yuv5);   // w1, w4, w7
            const int mc = differMask(yuvCentre, yuv5); // w2, (w5), w8
            const int mr = differMask(yuvRight, yuv5);  // w3, w6, w9
            const int pattern = (ml & 1) | ((ml & 2) << 2) | ((ml & 4) << 3) | ((mc & 1) << 1) |
                                ((mc & 4) << 4) | ((mr & 1) << 2) | ((mr & 2) << 3) |
                                ((mr & 4) << 5);
            kWriters[pattern](w, outRow + 16L * i, BpL);
            left = centre, yuvLeft = yuvCentre;
            centre = right, yuvCentre = yuvRight;
            if (i + 2 < Xres)
            {
                right = column(i + 2);
                yuvRight = yuvOf(right);
            }
        }
    }
}
