// The hq4x and xBRZ kernels against plain scalar models of the same rules.
//
// The hq4x model works texel by texel: for each of the 16 block positions it moves the
// neighbourhood into the top-left quadrant by mirroring, finds the differing neighbours of the
// moved neighbourhood, and reads the rule from the three rule tables as they are written below,
// with no folding of symmetric cases. Mixes are done one channel at a time.
//
// The xBRZ model computes every colour distance from the YCbCr formula (rounded to float, as
// the table keeps it), works out each corner of a pixel from the 2x2 groups around it without
// a row buffer, and rotates the kernel and the output block at run time. The five blend
// patterns of each factor are read from the printed position lists below.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "LumenarHQ/TextureFilters.h"
#include "LumenarHQ/TextureFilters_xbrz.h"

namespace
{

using Image = std::vector<uint32_t>;

uint32_t channel(uint32_t px, int n)
{
    return (px >> (8 * n)) & 0xFF;
}

// ---------------------------------------------------------------- hq4x model

// Rule codes by pattern; the row is the high hexadecimal digit (w6 w7 w8 w9), the column the
// low digit (w1 w2 w3 w4).
const char *const kCornerTable[16] = {
    "AABCAABCBDEFBDEF", // 0_
    "AABGAABGBDFFBDBF", // 1_
    "AABCAABCBDEFBDHJ", // 2_
    "AABGAABGBDHFBDBJ", // 3_
    "AABCAABCBKFFBKHF", // 4_
    "AABCAABCBDHFBDHF", // 5_
    "AABCAABCBKBFBKBJ", // 6_
    "AABCAABGBDHFBKBJ", // 7_
    "AABCAABCBDEFBDEF", // 8_
    "AABCAABCBDHFBDHF", // 9_
    "AABCAABCBDEFBDHJ", // A_
    "AABCAABCBDHFBDBJ", // B_
    "AABCAABCBDHFBDHF", // C_
    "AABCAABCBDHFBDBF", // D_
    "AABCAABCBDHFBDBJ", // E_
    "AABCAABCBDBFBDBJ", // F_
};
const char *const kEdgeTable[16] = {
    "AABCAABCDEGHDEJK", "AABLAABLDEHHDEBH", "AABCAABCDEMNDEPF", "AABLAABLDEPHDEBF",
    "AABCAABCDEHHDEPH", "AABCAABCDEPHDEPH", "AABCAABCDEBHDEBF", "AABCAABLDEPHDEBF",
    "AABCAABCDEGHDEJK", "AABCAABCDEPHDEPH", "AABCAABCDEMNDEPF", "AABCAABCDEPNDEBF",
    "AABCAABCDEPHDEPK", "AABCAABCDEPHDEBH", "AABCAABCDEPHDEBF", "AABCAABCDEBHDEBF",
};
const char *const kInnerTable[16] = {
    "AABCAABCBDFEBDGH", "AABCAABCBDEEBDBE", "AABCAABCBDGHBDFE", "AABCAABCBDFEBDBE",
    "AABCAABCBDEEBDFE", "AABCAABCBDFEBDFE", "AABCAABCBDBEBDBE", "AABCAABCBDFEBDBE",
    "AABCAABCBDFEBDGH", "AABCAABCBDFEBDFE", "AABCAABCBDGHBDFE", "AABCAABCBDFHBDBE",
    "AABCAABCBDFEBDFH", "AABCAABCBDFEBDBE", "AABCAABCBDFEBDBE", "AABCAABCBDBEBDBE",
};

// A rule: a mix, or an edge-pair test "D(wa,wb)" choosing between two mixes. Mixes are written
// as in the legend, "(5w5 + 3w1)/8"; a bare "w5" is the texel unchanged.
struct Legend
{
    char code;
    const char *test; // nullptr for a plain mix
    const char *yes;
    const char *no;
};

const Legend kCornerLegend[] = {
    {'A', nullptr, "(2w5 + w2 + w4)/4", nullptr},
    {'B', nullptr, "(5w5 + 3w1)/8", nullptr},
    {'C', nullptr, "(5w5 + 3w4)/8", nullptr},
    {'D', nullptr, "(5w5 + 3w2)/8", nullptr},
    {'E', "D(w4,w2)", "(5w5 + 3w1)/8", "(w2 + w4)/2"},
    {'F', "D(w4,w2)", "w5", "(w2 + w4)/2"},
    {'G', "D(w2,w6)", "(5w5 + 3w4)/8", "(3w5 + w2)/4"},
    {'H', "D(w4,w2)", "(5w5 + 3w1)/8", "(2w5 + w2 + w4)/4"},
    {'J', "D(w4,w2)", "w5", "(2w5 + w2 + w4)/4"},
    {'K', "D(w8,w4)", "(5w5 + 3w2)/8", "(3w5 + w4)/4"},
};
const Legend kEdgeLegend[] = {
    {'A', nullptr, "(5w5 + 2w2 + w4)/8", nullptr},
    {'B', nullptr, "(3w5 + w1)/4", nullptr},
    {'C', nullptr, "(7w5 + w4)/8", nullptr},
    {'D', nullptr, "(5w5 + 2w2 + w1)/8", nullptr},
    {'E', nullptr, "(5w5 + 3w2)/8", nullptr},
    {'F', nullptr, "w5", nullptr},
    {'G', "D(w4,w2)", "(3w5 + w1)/4", "(w2 + w5)/2"},
    {'H', "D(w4,w2)", "w5", "(w2 + w5)/2"},
    {'J', "D(w4,w2)", "(3w5 + w1)/4", "(5w2 + 3w4)/8"},
    {'K', "D(w4,w2)", "w5", "(5w2 + 3w4)/8"},
    {'L', "D(w2,w6)", "(7w5 + w4)/8", "(3w2 + w5)/4"},
    {'M', "D(w4,w2)", "(3w5 + w1)/4", "(2w2 + w4 + w5)/4"},
    {'N', "D(w4,w2)", "w5", "(2w2 + w4 + w5)/4"},
    {'P', "D(w4,w2)", "(3w5 + w1)/4", "(3w5 + w2)/4"},
};
const Legend kInnerLegend[] = {
    {'A', nullptr, "(6w5 + w2 + w4)/8", nullptr},
    {'B', nullptr, "(7w5 + w1)/8", nullptr},
    {'C', nullptr, "(7w5 + w4)/8", nullptr},
    {'D', nullptr, "(7w5 + w2)/8", nullptr},
    {'E', nullptr, "w5", nullptr},
    {'F', "D(w4,w2)", "(7w5 + w1)/8", "w5"},
    {'G', "D(w4,w2)", "(7w5 + w1)/8", "(6w5 + w2 + w4)/8"},
    {'H', "D(w4,w2)", "w5", "(6w5 + w2 + w4)/8"},
};

struct Yuv
{
    int y, u, v;
};

Yuv toYuv(uint32_t px)
{
    const int r = channel(px, 0), g = channel(px, 1), b = channel(px, 2);
    // Floor division of the signed differences, written out.
    auto floorDiv = [](int a, int d) { return a >= 0 ? a / d : -((-a + d - 1) / d); };
    return {(r + g + b) / 4, 128 + floorDiv(r - b, 4), 128 + floorDiv(2 * g - r - b, 8)};
}

bool differ(uint32_t a, uint32_t b)
{
    const Yuv p = toYuv(a), q = toYuv(b);
    return std::abs(p.y - q.y) > 48 || std::abs(p.u - q.u) > 7 || std::abs(p.v - q.v) > 6;
}

// Evaluates a mix such as "(5w5 + 3w1)/8" over neighbourhood w, one channel at a time.
uint32_t evalMix(const char *text, const uint32_t *w)
{
    struct Term
    {
        int weight, n;
    };
    std::vector<Term> terms;
    int divisor = 1;
    for (const char *p = text; *p;)
    {
        if (*p == '(' || *p == ' ' || *p == '+' || *p == ')')
        {
            ++p;
        }
        else if (*p == '/')
        {
            divisor = std::atoi(p + 1);
            break;
        }
        else
        {
            int weight = 1;
            if (*p >= '0' && *p <= '9')
                weight = *p++ - '0';
            EXPECT_EQ(*p, 'w') << text;
            terms.push_back({weight, p[1] - '0'});
            p += 2;
        }
    }
    int total = 0;
    for (const auto &t : terms)
        total += t.weight;
    EXPECT_EQ(total, divisor) << text;
    uint32_t out = 0;
    for (int c = 0; c < 4; ++c)
    {
        uint32_t sum = 0;
        for (const auto &t : terms)
            sum += t.weight * channel(w[t.n], c);
        out |= (sum / divisor) << (8 * c);
    }
    return out;
}

const Legend &findRule(const Legend *legend, size_t count, char code)
{
    for (size_t i = 0; i < count; ++i)
        if (legend[i].code == code)
            return legend[i];
    ADD_FAILURE() << "no rule " << code;
    return legend[0];
}

// The texel at block position (r, c) for neighbourhood w (w[1] to w[9]).
uint32_t hq4xTexel(const uint32_t *real, int r, int c)
{
    uint32_t w[10];
    std::memcpy(w, real, sizeof(w));
    auto swap = [&](int a, int b) { std::swap(w[a], w[b]); };
    if (c >= 2)
    {
        swap(1, 3), swap(4, 6), swap(7, 9);
        c = 3 - c;
    }
    if (r >= 2)
    {
        swap(1, 7), swap(2, 8), swap(3, 9);
        r = 3 - r;
    }
    if (r == 1 && c == 0)
    {
        swap(2, 4), swap(3, 7), swap(6, 8);
        r = 0, c = 1;
    }
    static const int kBit[10] = {0, 1, 2, 4, 8, 0, 16, 32, 64, 128};
    int pattern = 0;
    for (int k = 1; k <= 9; ++k)
        if (k != 5 && w[k] != w[5] && differ(w[5], w[k]))
            pattern |= kBit[k];
    const char *const *table = r == 0 && c == 0 ? kCornerTable : r == 0 ? kEdgeTable : kInnerTable;
    const char code = table[pattern >> 4][pattern & 15];
    const Legend &rule = r == 0 && c == 0 ? findRule(kCornerLegend, std::size(kCornerLegend), code)
                         : r == 0         ? findRule(kEdgeLegend, std::size(kEdgeLegend), code)
                                          : findRule(kInnerLegend, std::size(kInnerLegend), code);
    if (!rule.test)
        return evalMix(rule.yes, w);
    // "D(wa,wb)"
    const bool d = differ(w[rule.test[3] - '0'], w[rule.test[6] - '0']);
    return evalMix(d ? rule.yes : rule.no, w);
}

// The destination as hq4x_8888 addresses it, texel by texel.
void hq4xModel(const uint32_t *src, uint8_t *out, int xres, int yres, int srcPPL, int bpl)
{
    for (int j = 0; j < yres; ++j)
        for (int i = 0; i < xres; ++i)
        {
            auto at = [&](int x, int y)
            {
                x = std::max(0, std::min(x, xres - 1));
                y = std::max(0, std::min(y, yres - 1));
                return src[static_cast<size_t>(y) * srcPPL + x];
            };
            const uint32_t w[10] = {
                0,        at(i - 1, j - 1), at(i, j - 1),     at(i + 1, j - 1), at(i - 1, j),
                at(i, j), at(i + 1, j),     at(i - 1, j + 1), at(i, j + 1),     at(i + 1, j + 1)};
            uint8_t *block = out + static_cast<size_t>(j) * (16 * srcPPL + 3 * bpl) + 16 * i;
            for (int r = 0; r < 4; ++r)
                for (int c = 0; c < 4; ++c)
                {
                    const uint32_t texel = hq4xTexel(w, r, c);
                    std::memcpy(block + r * bpl + 4 * c, &texel, 4);
                }
        }
}

// ---------------------------------------------------------------- xBRZ model

double tableDistance(uint32_t pix1, uint32_t pix2)
{
    const double kR = 0.2627, kB = 0.0593;
    const double kG = 1 - kB - kR;
    const double scaleR = 0.5 / (1 - kR), scaleB = 0.5 / (1 - kB);
    double d[3];
    for (int n = 0; n < 3; ++n)
    {
        const int delta = static_cast<int>(channel(pix1, n)) - static_cast<int>(channel(pix2, n));
        d[n] = 2.0 * ((delta + 255) / 2) - 255;
    }
    const double y = kR * d[2] + kG * d[1] + kB * d[0];
    const double cB = scaleB * (d[0] - y);
    const double cR = scaleR * (d[2] - y);
    return static_cast<float>(std::sqrt(y * y + cB * cB + cR * cR));
}

double modelDistance(uint32_t pix1, uint32_t pix2, bool withAlpha)
{
    const double d = tableDistance(pix1, pix2);
    if (!withAlpha)
        return d;
    const double a1 = channel(pix1, 3) * (1.0 / 255), a2 = channel(pix2, 3) * (1.0 / 255);
    return a1 < a2 ? a1 * d + 255 * (a2 - a1) : a2 * d + 255 * (a1 - a2);
}

uint32_t modelGradient(uint32_t front, uint32_t back, unsigned m, unsigned n, bool withAlpha)
{
    uint32_t out = 0;
    if (withAlpha)
    {
        const unsigned wf = channel(front, 3) * m, wb = channel(back, 3) * (n - m), sum = wf + wb;
        if (sum == 0)
            return 0;
        for (int c = 0; c < 3; ++c)
            out |= ((channel(front, c) * wf + channel(back, c) * wb) / sum) << (8 * c);
        return out | (sum / n) << 24;
    }
    for (int c = 0; c < 3; ++c)
        out |= ((channel(front, c) * m + channel(back, c) * (n - m)) / n) << (8 * c);
    return out;
}

// The five blend patterns of each factor as printed: "M/N at (r, c), ...; copy at ...".
struct Patterns
{
    const char *shallow;
    const char *steep;
    const char *steepAndShallow;
    const char *diagonal;
    const char *corner;
};

const Patterns kPatterns[7] = {
    {},
    {},
    {"1/4 at (1, 0); 3/4 at (1, 1)", "1/4 at (0, 1); 3/4 at (1, 1)",
     "1/4 at (0, 1), (1, 0); 5/6 at (1, 1)", "1/2 at (1, 1)", "21/100 at (1, 1)"},
    {"1/4 at (1, 2), (2, 0); 3/4 at (2, 1); copy at (2, 2)",
     "1/4 at (0, 2), (2, 1); 3/4 at (1, 2); copy at (2, 2)",
     "1/4 at (0, 2), (2, 0); 3/4 at (1, 2), (2, 1); copy at (2, 2)",
     "1/8 at (1, 2), (2, 1); 7/8 at (2, 2)", "45/100 at (2, 2)"},
    {"1/4 at (2, 2), (3, 0); 3/4 at (2, 3), (3, 1); copy at (3, 2), (3, 3)",
     "1/4 at (0, 3), (2, 2); 3/4 at (1, 3), (3, 2); copy at (2, 3), (3, 3)",
     "1/4 at (0, 3), (3, 0); 1/3 at (2, 2); 3/4 at (1, 3), (3, 1); copy at (2, 3), (3, 2), (3, 3)",
     "1/2 at (2, 3), (3, 2); copy at (3, 3)", "9/100 at (2, 3), (3, 2); 68/100 at (3, 3)"},
    {"1/4 at (2, 4), (3, 2), (4, 0); 3/4 at (3, 3), (4, 1); copy at (3, 4), (4, 2), (4, 3), (4, 4)",
     "1/4 at (0, 4), (2, 3), (4, 2); 3/4 at (1, 4), (3, 3); copy at (2, 4), (3, 4), (4, 3), (4, 4)",
     "1/4 at (0, 4), (2, 3), (3, 2), (4, 0); 2/3 at (3, 3); 3/4 at (1, 4), (4, 1); copy at (2, 4), "
     "(3, 4), (4, 2), "
     "(4, 3), (4, 4)",
     "1/8 at (2, 4), (3, 3), (4, 2); 7/8 at (3, 4), (4, 3); copy at (4, 4)",
     "23/100 at (3, 4), (4, 3); 86/100 at (4, 4)"},
    {"1/4 at (3, 4), (4, 2), (5, 0); 3/4 at (3, 5), (4, 3), (5, 1); copy at (4, 4), (4, 5), (5, "
     "2), (5, 3), (5, 4), "
     "(5, 5)",
     "1/4 at (0, 5), (2, 4), (4, 3); 3/4 at (1, 5), (3, 4), (5, 3); copy at (2, 5), (3, 5), (4, "
     "4), (4, 5), (5, 4), "
     "(5, 5)",
     "1/4 at (0, 5), (2, 4), (4, 2), (5, 0); 3/4 at (1, 5), (3, 4), (4, 3), (5, 1); copy at (2, "
     "5), (3, 5), (4, 4), "
     "(4, 5), (5, 2), (5, 3), (5, 4), (5, 5)",
     "1/2 at (3, 5), (4, 4), (5, 3); copy at (4, 5), (5, 4), (5, 5)",
     "6/100 at (3, 5), (5, 3); 42/100 at (4, 5), (5, 4); 97/100 at (5, 5)"},
};

// Draws col into the block through pattern text; at(r, c) gives the real pixel of rotated
// position (r, c).
template <typename At>
void drawPattern(const char *text, uint32_t col, bool withAlpha, At at)
{
    unsigned m = 0, n = 0; // 0/0 = copy
    for (const char *p = text; *p;)
    {
        if (std::strncmp(p, "copy", 4) == 0)
        {
            m = n = 0;
            p += 4;
        }
        else if (*p == '(')
        {
            int r = 0, c = 0;
            ASSERT_EQ(std::sscanf(p, "(%d, %d)", &r, &c), 2) << p;
            uint32_t &px = at(r, c);
            px = n == 0 ? col : modelGradient(col, px, m, n, withAlpha);
            p = std::strchr(p, ')') + 1;
        }
        else if (*p >= '0' && *p <= '9')
        {
            ASSERT_EQ(std::sscanf(p, "%u/%u", &m, &n), 2) << p;
            p = std::strchr(p, ' ');
        }
        else
        {
            ++p;
        }
    }
}

struct Corners
{
    int f = 0, g = 0, j = 0, k = 0;
};

struct XbrzModel
{
    const Image &src;
    int w, h, factor;
    bool withAlpha;
    const xbrz::ScalerCfg cfg{};

    uint32_t px(int x, int y) const
    {
        x = std::max(0, std::min(x, w - 1));
        y = std::max(0, std::min(y, h - 1));
        return src[static_cast<size_t>(y) * w + x];
    }
    double dist(uint32_t a, uint32_t b) const
    {
        return modelDistance(a, b, withAlpha);
    }

    // The 2x2 group with top-left pixel (x, y).
    Corners analyse(int x, int y) const
    {
        Corners res;
        const uint32_t b = px(x, y - 1), c = px(x + 1, y - 1), e = px(x - 1, y), f = px(x, y),
                       g = px(x + 1, y), hh = px(x + 2, y), i = px(x - 1, y + 1), j = px(x, y + 1),
                       k = px(x + 1, y + 1), l = px(x + 2, y + 1), n = px(x, y + 2),
                       o = px(x + 1, y + 2);
        if ((f == g && j == k) || (f == j && g == k))
            return res;
        const double jg = 4 * dist(j, g) + ((dist(i, f) + dist(f, c)) + (dist(n, k) + dist(k, hh)));
        const double fk = 4 * dist(f, k) + ((dist(e, j) + dist(j, o)) + (dist(b, g) + dist(g, l)));
        if (jg < fk)
        {
            const int type = cfg.dominantDirectionThreshold * jg < fk ? 2 : 1;
            if (f != g && f != j)
                res.f = type;
            if (k != j && k != g)
                res.k = type;
        }
        else if (fk < jg)
        {
            const int type = cfg.dominantDirectionThreshold * fk < jg ? 2 : 1;
            if (j != f && j != k)
                res.j = type;
            if (g != f && g != k)
                res.g = type;
        }
        return res;
    }

    void run(Image &trg, int yFirst, int yLast) const
    {
        const int n = factor, trgWidth = w * n;
        const Patterns &pat = kPatterns[n];
        for (int y = std::max(yFirst, 0); y < std::min(yLast, h); ++y)
            for (int x = 0; x < w; ++x)
            {
                // Corners in the order top-left, top-right, bottom-right, bottom-left.
                int corner[4] = {x > 0 && y > 0 ? analyse(x - 1, y - 1).k : 0,
                                 y > 0 ? analyse(x, y - 1).j : 0, analyse(x, y).f,
                                 x > 0 ? analyse(x - 1, y).g : 0};
                uint32_t *block =
                    &trg[static_cast<size_t>(y) * n * trgWidth + static_cast<size_t>(x) * n];
                for (int r = 0; r < n; ++r)
                    for (int c = 0; c < n; ++c)
                        block[r * trgWidth + c] = px(x, y);
                if (!corner[0] && !corner[1] && !corner[2] && !corner[3])
                    continue;
                uint32_t real[3][3];
                for (int r = 0; r < 3; ++r)
                    for (int c = 0; c < 3; ++c)
                        real[r][c] = px(x - 1 + c, y - 1 + r);
                for (int rot = 0; rot < 4; ++rot)
                    blendCorner(rot, real, corner, block, trgWidth, pat);
            }
    }

    // One corner rule in rotation rot: the corner redrawn is the rotated frame's bottom-right.
    void blendCorner(int rot, const uint32_t (&real)[3][3], const int (&corner)[4], uint32_t *block,
                     int trgWidth, const Patterns &pat) const
    {
        // A quarter turn maps rotated (r, c) to real (size - 1 - c, r); apply it rot times.
        auto turn = [&](int size, int &r, int &c)
        {
            for (int t = 0; t < rot; ++t)
            {
                const int r2 = size - 1 - c;
                c = r;
                r = r2;
            }
        };
        auto ker = [&](int r, int c)
        {
            turn(3, r, c);
            return real[r][c];
        };
        const uint32_t a = ker(0, 0), b = ker(0, 1), c = ker(0, 2), d = ker(1, 0), e = ker(1, 1),
                       f = ker(1, 2), g = ker(2, 0), hh = ker(2, 1), i = ker(2, 2);
        (void)a;
        // Corner fields move with the frame: rotated field q holds real field q - rot.
        auto field = [&](int q) { return corner[(q - rot + 4) % 4]; };
        const int bottomR = field(2), topR = field(1), bottomL = field(3);
        if (bottomR < 1)
            return;
        auto eq = [&](uint32_t p, uint32_t q) { return dist(p, q) < cfg.equalColorTolerance; };
        bool lineBlend;
        if (bottomR >= 2)
            lineBlend = true;
        else if (topR != 0 && !eq(e, g))
            lineBlend = false;
        else if (bottomL != 0 && !eq(e, c))
            lineBlend = false;
        else if (!eq(e, i) && eq(g, hh) && eq(hh, i) && eq(i, f) && eq(f, c))
            lineBlend = false;
        else
            lineBlend = true;
        const uint32_t col = dist(e, f) <= dist(e, hh) ? f : hh;
        const char *text = pat.corner;
        if (lineBlend)
        {
            const double fg = dist(f, g), hc = dist(hh, c);
            const bool shallow = cfg.steepDirectionThreshold * fg <= hc && e != g && d != g;
            const bool steep = cfg.steepDirectionThreshold * hc <= fg && e != c && b != c;
            text = shallow && steep ? pat.steepAndShallow
                   : shallow        ? pat.shallow
                   : steep          ? pat.steep
                                    : pat.diagonal;
        }
        drawPattern(text, col, withAlpha,
                    [&](int r, int cc) -> uint32_t &
                    {
                        turn(factor, r, cc);
                        return block[r * trgWidth + cc];
                    });
    }
};

// ---------------------------------------------------------------- the images

struct Fixture
{
    std::string name;
    int w, h;
    Image px;
};

std::vector<Fixture> fixtures()
{
    const uint32_t W = 0xFFFFFFFF, K = 0xFF000000;
    std::vector<Fixture> out;
    auto add = [&](const std::string &name, int w, int h, auto fn)
    {
        Fixture f{name, w, h, Image(static_cast<size_t>(w) * h)};
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                f.px[static_cast<size_t>(y) * w + x] = fn(x, y);
        out.push_back(std::move(f));
    };
    add("single pixel", 1, 1, [](int, int) { return 0x80C08040u; });
    add("one pixel in a field", 5, 5,
        [&](int x, int y) { return x == 2 && y == 2 ? 0xFF2040C0u : W; });
    add("black in white", 3, 3, [&](int x, int y) { return x == 1 && y == 1 ? K : W; });
    add("different neighbours above and left", 5, 5,
        [&](int x, int y) { return x == 2 && y == 1   ? K
                                   : x == 1 && y == 2 ? W
                                                      : 0xFF2080C0u; });
    add("white in black", 4, 4, [&](int x, int y) { return x == 1 && y == 2 ? W : K; });
    // Lines of slope dy/dx through an 12x12 field.
    const int slopes[][2] = {{0, 1}, {1, 0}, {1, 1}, {-1, 1}, {1, 2},
                             {2, 1}, {1, 3}, {3, 1}, {-1, 3}, {2, 5}};
    for (const auto &s : slopes)
        add("line " + std::to_string(s[0]) + "/" + std::to_string(s[1]), 12, 12,
            [&](int x, int y)
            {
                // Pixels within half a step of the line dy*x - dx*y = c.
                const int v = s[0] * (x - 6) - s[1] * (y - 6);
                const int span = std::max(std::abs(s[0]), std::abs(s[1]));
                return v >= 0 && v < span ? 0xFF1830A0u : 0xFFE0E0D0u;
            });
    add("thick diagonal edge", 10, 10, [&](int x, int y) { return x + y < 9 ? K : W; });
    add("checkerboard 1", 6, 6, [&](int x, int y) { return (x + y) & 1 ? W : K; });
    add("checkerboard 2", 8, 8,
        [&](int x, int y) { return ((x >> 1) + (y >> 1)) & 1 ? 0xFF40A040u : 0xFFA04040u; });
    add("checkerboard 2x2", 2, 2, [&](int x, int y) { return (x + y) & 1 ? W : K; });
    // Soft edges: small steps that straddle the difference thresholds.
    add("soft horizontal ramp", 10, 6,
        [](int x, int)
        {
            const uint32_t v = 40 + 13 * x;
            return 0xFF000000u | v | v << 8 | v << 16;
        });
    add("soft diagonal ramp", 9, 9,
        [](int x, int y)
        {
            const uint32_t v = 20 + 9 * (x + y), g = 200 - 7 * x;
            return 0xFF000000u | v | g << 8 | (255 - v) << 16;
        });
    add("soft circle", 11, 11,
        [](int x, int y)
        {
            const int d = (x - 5) * (x - 5) + (y - 5) * (y - 5);
            const uint32_t v = d < 9 ? 230 : d < 16 ? 180 : d < 25 ? 120 : 60;
            return 0xFF000000u | v | (v / 2) << 8 | 30u << 16;
        });
    // Alpha edges: one colour with alpha changing, and cut-out shapes over transparent pixels.
    add("alpha only edge", 8, 8,
        [](int x, int y) { return (x > y ? 0xFF000000u : 0x20000000u) | 0x306090u; });
    add("alpha ramp", 8, 6,
        [](int x, int y) { return static_cast<uint32_t>(x * 36 + y * 4) << 24 | 0x80C040u; });
    add("cut-out over transparent", 9, 9,
        [](int x, int y)
        {
            const int d = std::abs(x - 4) + std::abs(y - 4);
            return d < 3         ? 0xFF2080F0u
                   : d == 3      ? 0x80FFFFFFu
                   : (x ^ y) & 1 ? 0x00000000u
                                 : 0x00FFFFFFu;
        });
    add("1xN", 1, 9,
        [](int, int y) {
            return y % 3 == 0 ? 0xFF000000u : y % 3 == 1 ? 0xFF8080FFu : 0x40FFFFFFu;
        });
    add("Nx1", 9, 1,
        [](int x, int) {
            return x < 3 ? 0xFF000000u : x < 5 ? 0xFFFFFFFFu : x * 0x1A2B3Cu | 0xFF000000u;
        });
    add("2xN", 2, 7, [](int x, int y) { return (x + y / 2) & 1 ? 0xFF204060u : 0xFFC0A080u; });
    // Random 8x8 images of a few colours, drawn from palettes near the decision boundaries.
    const struct
    {
        std::vector<uint32_t> colours;
        int rounds;
    } palettes[] = {
        {{W, K, 0xFF2040C0}, 6},
        {{0xFF808080, 0xFF404040, 0xFF3F3F3F, 0xFF72808E, 0xFF708090}, 6}, // hq4x Y and u steps
        {{0xFF808080, 0xFF809880, 0xFF809C80, 0xFF656464, 0xFF646480}, 6}, // hq4x v and u steps
        {{0xFF646464, 0xFF828282, 0xFF838383, 0xFF656464, 0xFF646465}, 6}, // xBRZ 30 and one step
        {{0xFFFFFFFF, 0x80FFFFFF, 0x00FFFFFF, 0x00000000, 0xFF000000}, 6}, // alpha levels
        {{0xFF0000FF, 0xFF00FF00, 0xFFFF0000, 0xFF00FFFF, 0xFF808080, 0xFFFFFFFF}, 6}, // hues
        {{0xFF102030, 0x00102030, 0xC0102030, 0xFF142434}, 6}, // alpha-only steps
        // One step apart in a byte, where the distance depends on the argument order, beside a
        // half-transparent copy whose distance to itself is about half of one step.
        {{W, 0x80646464, 0xFF646464, 0xFF656464}, 40},
    };
    std::mt19937 rng(2024);
    for (size_t p = 0; p < std::size(palettes); ++p)
    {
        const auto &pal = palettes[p].colours;
        for (int round = 0; round < palettes[p].rounds; ++round)
        {
            // Two colours up to all of them, from a shifting start in the palette.
            const size_t colours = 2 + round % (pal.size() - 1);
            const size_t first = (round / 3) % (pal.size() - colours + 1);
            add("random palette " + std::to_string(p) + " round " + std::to_string(round), 8, 8,
                [&](int, int) { return pal[first + rng() % colours]; });
        }
    }
    return out;
}

// ---------------------------------------------------------------- the checks

TEST(Hq4xReference, KernelEqualsTheRuleTablesOnEveryFixture)
{
    for (const Fixture &f : fixtures())
    {
        SCOPED_TRACE(f.name);
        // Packed rows and BpL = 16 * SrcPPL (the dispatcher's call), then padded source rows with
        // a destination row of another length, where the blocks land by the addressing rule.
        struct Layout
        {
            int srcPPL, bpl;
        } layouts[] = {{f.w, 16 * f.w}, {f.w + 3, 16 * f.w + 8}};
        for (const Layout &l : layouts)
        {
            SCOPED_TRACE(testing::Message() << "SrcPPL " << l.srcPPL << " BpL " << l.bpl);
            Image src(static_cast<size_t>(l.srcPPL) * f.h,
                      0xFF00FF00); // padding that must not be read
            for (int y = 0; y < f.h; ++y)
                for (int x = 0; x < f.w; ++x)
                    src[static_cast<size_t>(y) * l.srcPPL + x] =
                        f.px[static_cast<size_t>(y) * f.w + x];
            const size_t bytes =
                static_cast<size_t>(f.h - 1) * (16 * l.srcPPL + 3 * l.bpl) + 4 * l.bpl;
            std::vector<uint8_t> expected(bytes, 0xA5), actual(bytes, 0xA5);
            hq4xModel(src.data(), expected.data(), f.w, f.h, l.srcPPL, l.bpl);
            hq4x_8888(reinterpret_cast<unsigned char *>(src.data()), actual.data(), f.w, f.h,
                      l.srcPPL, l.bpl);
            for (size_t i = 0; i < bytes; i += 4)
                ASSERT_EQ(std::memcmp(&actual[i], &expected[i], 4), 0) << "byte " << i;
        }
    }
}

TEST(XbrzReference, KernelEqualsTheModelAtEveryFactorAndFormat)
{
    xbrz::init();
    for (const Fixture &f : fixtures())
        for (int factor = 2; factor <= 6; ++factor)
            for (bool withAlpha : {true, false})
            {
                SCOPED_TRACE(testing::Message()
                             << f.name << " factor " << factor << (withAlpha ? " ABGR" : " BGR"));
                const size_t size = static_cast<size_t>(f.w) * factor * f.h * factor;
                Image expected(size, 0x5A5A5A5A), actual(size, 0x5A5A5A5A);
                XbrzModel{f.px, f.w, f.h, factor, withAlpha}.run(expected, 0, f.h);
                xbrz::scale(factor, f.px.data(), actual.data(), f.w, f.h,
                            withAlpha ? xbrz::ColorFormat::ABGR : xbrz::ColorFormat::BGR);
                for (size_t i = 0; i < size; ++i)
                    ASSERT_EQ(actual[i], expected[i])
                        << "pixel " << i % (f.w * factor) << "," << i / (f.w * factor);
            }
}

// Every entry of the distance table, pinned through the strict comparison of the equal-colour
// test: the distance is below the next double above the formula's value and not below the value.
TEST(XbrzReference, EveryDistanceTableEntryIsTheFormulasValue)
{
    // Bytes x and y with (x - y + 255) / 2 = b.
    auto bytesFor = [](uint32_t b, int n, uint32_t &pix1, uint32_t &pix2)
    {
        if (b < 128)
            pix2 |= (255 - 2 * b) << (8 * n);
        else
            pix1 |= (2 * b - 255) << (8 * n);
    };
    size_t wrong = 0;
    for (uint32_t i = 0; i < 256 * 256 * 256; ++i)
    {
        uint32_t pix1 = 0, pix2 = 0;
        for (int n = 0; n < 3; ++n)
            bytesFor((i >> (8 * n)) & 0xFF, n, pix1, pix2);
        const double d = tableDistance(pix1, pix2);
        if (xbrz::equalColorTest(pix1, pix2, xbrz::ColorFormat::BGR, 1.0, d) ||
            !xbrz::equalColorTest(pix1, pix2, xbrz::ColorFormat::BGR, 1.0, std::nextafter(d, 1e9)))
            if (wrong++ < 5)
                ADD_FAILURE() << "entry " << std::hex << i << " is not " << d;
    }
    EXPECT_EQ(wrong, 0u);
}

// Stripes of a few rows each, run from the bottom up, give the image the whole call gives.
TEST(XbrzReference, StripesInAnyOrderEqualTheModel)
{
    xbrz::init();
    for (const Fixture &f : fixtures())
    {
        if (f.h < 4)
            continue;
        for (int factor : {3, 5})
        {
            SCOPED_TRACE(testing::Message() << f.name << " factor " << factor);
            const size_t size = static_cast<size_t>(f.w) * factor * f.h * factor;
            Image expected(size), actual(size);
            XbrzModel{f.px, f.w, f.h, factor, true}.run(expected, 0, f.h);
            for (int first = (f.h - 1) / 3 * 3; first >= 0; first -= 3)
                xbrz::scale(factor, f.px.data(), actual.data(), f.w, f.h, xbrz::ColorFormat::ABGR,
                            xbrz::ScalerCfg(), first, first + 3);
            ASSERT_EQ(actual, expected);
        }
    }
}

} // namespace
