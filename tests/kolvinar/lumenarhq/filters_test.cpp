// The small texture filters: the dispatcher's filter word, the deposterize pass, sharpening and
// smoothing against a plain reference, and the 2x scalers (interpolating, Super 2xSaI, hq2x,
// hq2xS, lq2x, lq2xS) on worked values, flat images and mirrored neighbourhoods.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "LumenarHQ/TextureFilters.h"
#include "LumenarHQ/TxUtil.h"

namespace
{

using Image = std::vector<uint32_t>;
using Scaler = void (*)(uint8 *, uint32, uint8 *, uint32, int, int);

Image scale2x(Scaler s, Image src, int w, int h)
{
    Image out(static_cast<size_t>(4 * w * h), 0xDEADBEEF);
    s(reinterpret_cast<uint8 *>(src.data()), static_cast<uint32>(w * 4),
      reinterpret_cast<uint8 *>(out.data()), static_cast<uint32>(w * 8), w, h);
    return out;
}

void sai(uint8 *src, uint32, uint8 *dst, uint32, int w, int h)
{
    Super2xSaI_8888(reinterpret_cast<uint32 *>(src), reinterpret_cast<uint32 *>(dst),
                    static_cast<uint32>(w), static_cast<uint32>(h), static_cast<uint32>(w));
}

const struct
{
    const char *name;
    Scaler fn;
} kScalers[] = {
    {"2x", Texture2x_32}, {"2xSaI", sai},    {"hq2x", hq2x_32},
    {"hq2xS", hq2xS_32},  {"lq2x", lq2x_32}, {"lq2xS", lq2xS_32},
};

uint32_t channel(uint32_t p, int c)
{
    return (p >> (8 * c)) & 0xFF;
}

// ---- The reference forms, written from the filters' rules -------------------------------------

Image sharp_reference(const Image &src, int w, int h, uint32_t level)
{
    Image out = src;
    const int mul3 = level == 0x20 ? 12 : 16, shift = level == 0x20 ? 2 : 3;
    for (int y = 1; y + 1 < h; ++y)
        for (int x = 1; x + 1 < w; ++x)
        {
            uint32_t v = 0;
            for (int c = 0; c < 4; ++c)
            {
                int s = 0;
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx)
                        if (dx || dy)
                            s += static_cast<int>(channel(src[(y + dy) * w + x + dx], c));
                const int centre = static_cast<int>(channel(src[y * w + x], c));
                int r = centre;
                if (s < 8 * centre)
                    r = std::min((mul3 * centre - s) >> shift, 255);
                v |= static_cast<uint32_t>(r) << (8 * c);
            }
            out[y * w + x] = v;
        }
    return out;
}

Image smooth_reference(const Image &src, int w, int h, uint32_t level)
{
    Image out = src;
    int mul2 = 1, mul3 = 6, shift = 3;
    if (level == 2)
        mul3 = 2, shift = 2;
    if (level == 3)
        mul3 = 8, shift = 4;
    if (level == 4)
        mul2 = 2, mul3 = 4, shift = 4;
    for (int y = 1; y + 1 < h; ++y)
        for (int x = 0; x < w; ++x)
        {
            const bool full = level >= 3;
            if (full && (x == 0 || x == w - 1))
                continue;
            if (!full && y % 2 == 0)
                continue;
            uint32_t v = 0;
            for (int c = 0; c < 4; ++c)
            {
                auto at = [&](int yy, int xx)
                { return static_cast<int>(channel(src[yy * w + xx], c)); };
                int r;
                if (full)
                    r = (at(y - 1, x - 1) + at(y - 1, x + 1) + at(y + 1, x - 1) + at(y + 1, x + 1) +
                         mul2 * (at(y - 1, x) + at(y, x - 1) + at(y, x + 1) + at(y + 1, x)) +
                         mul3 * at(y, x)) >>
                        shift;
                else
                    r = (mul2 * (at(y - 1, x) + at(y + 1, x)) + mul3 * at(y, x)) >> shift;
                v |= static_cast<uint32_t>(std::min(r, 255)) << (8 * c);
            }
            out[y * w + x] = v;
        }
    return out;
}

Image random_image(std::mt19937 &rng, int w, int h, const std::vector<uint32_t> &palette = {})
{
    Image img(static_cast<size_t>(w * h));
    for (auto &p : img)
        p = palette.empty() ? rng() : palette[rng() % palette.size()];
    return img;
}

} // namespace

// ---- The dispatcher -----------------------------------------------------------------------------

TEST(FilterDispatch, TheFilterWordPicksOneStep)
{
    std::mt19937 rng(7);
    const int w = 6, h = 5;
    const Image src = random_image(rng, w, h);
    auto run = [&](uint32_t word, size_t scale)
    {
        Image in = src;
        Image out(src.size() * scale * scale, 0x12345678);
        filter_8888(in.data(), w, h, out.data(), word, 0);
        EXPECT_EQ(in, src) << "the source is left as it is";
        return out;
    };
    // A scaler runs alone, even when a filter is named too.
    EXPECT_EQ(run(0x100 | 0x02, 2), scale2x(Texture2x_32, src, w, h));
    EXPECT_EQ(run(0x300 | 0x10, 2), scale2x(hq2x_32, src, w, h));
    // Unknown filter bytes write nothing.
    for (uint32_t word : {0x30u, 0x11u, 0x05u, 0x00u})
        EXPECT_EQ(run(word, 1), Image(src.size(), 0x12345678)) << std::hex << word;
    // No scaler in 0xD00 to 0xF00: the filter runs.
    for (uint32_t word : {0xD02u, 0xE02u, 0xF02u})
    {
        Image want(src.size());
        Image in = src;
        SmoothFilter_8888(in.data(), w, h, want.data(), 2);
        EXPECT_EQ(run(word, 1), want) << std::hex << word;
    }
    EXPECT_EQ(run(0x20, 1), sharp_reference(src, w, h, 0x20));
    EXPECT_TRUE(filter_8888_builds(0x1700 & 0x1FFF));
    EXPECT_FALSE(filter_8888_builds(0xD00));
    EXPECT_FALSE(filter_8888_builds(0x07));
}

TEST(FilterDispatch, DeposterizeRunsBeforeTheStepOnACopy)
{
    // A channel run 10, 10, 18 across: the middle texel becomes 14 in the pre-pass, which the
    // 2x scaler then doubles; the source keeps its values.
    const int w = 3, h = 3;
    Image src(9);
    for (int y = 0; y < h; ++y)
    {
        src[y * w + 0] = 10;
        src[y * w + 1] = 10;
        src[y * w + 2] = 18;
    }
    Image in = src;
    Image out(36);
    // Without the enhancer's scratch buffers the pre-pass is skipped.
    filter_8888(in.data(), w, h, out.data(), 0x1000 | 0x100, 0);
    EXPECT_EQ(out, scale2x(Texture2x_32, src, w, h));
    ASSERT_TRUE(TxMemBuf::getInstance()->init(16, 16));
    filter_8888(in.data(), w, h, out.data(), 0x1000 | 0x100, 0);
    TxMemBuf::getInstance()->shutdown();
    EXPECT_EQ(in, src);
    EXPECT_EQ(out[2], 14u) << "the scaler reads the deposterized texel";
    EXPECT_EQ(out[0], 10u);
}

// ---- Deposterize, sharpen, smooth ---------------------------------------------------------------

TEST(SameSizeFilters, DeposterizeWorkedValues)
{
    struct Case
    {
        uint32_t a, c, b, want;
    } cases[] = {
        {10, 10, 18, 14}, // C equals A, B is 8 away
        {10, 10, 19, 10}, // 9 away
        {10, 12, 14, 12}, // C equals neither
        {18, 10, 10, 14}, // C equals B, A is 8 away
        {10, 10, 10, 10}, // A equals B
    };
    for (const auto &c : cases)
    {
        // Every channel alike, alpha included.
        const uint32_t k = 0x01010101;
        const uint32_t row[3] = {c.a * k, c.c * k, c.b * k};
        uint32_t out[3] = {};
        deposterizeH(row, out, 3, 1);
        EXPECT_EQ(out[0], row[0]);
        EXPECT_EQ(out[2], row[2]);
        EXPECT_EQ(out[1], c.want * k) << c.a << " " << c.c << " " << c.b;
        // The vertical pass treats a column the same way.
        uint32_t col_out[3] = {};
        deposterizeV(row, col_out, 1, 3, 3);
        EXPECT_EQ(col_out[1], c.want * k);
    }
}

TEST(SameSizeFilters, SharpenAndSmoothEqualTheReferenceAtEveryWidth)
{
    std::mt19937 rng(11);
    for (int w = 1; w <= 40; ++w)
        for (int h : {1, 2, 3, 6})
        {
            const Image src = random_image(rng, w, h);
            for (uint32_t level : {0x10u, 0x20u})
            {
                Image in = src, out(src.size());
                SharpFilter_8888(in.data(), w, h, out.data(), level);
                ASSERT_EQ(out, sharp_reference(src, w, h, level))
                    << "sharp " << level << " at " << w << "x" << h;
            }
            for (uint32_t level = 1; level <= 4; ++level)
            {
                Image in = src, out(src.size());
                SmoothFilter_8888(in.data(), w, h, out.data(), level);
                ASSERT_EQ(out, smooth_reference(src, w, h, level))
                    << "smooth " << level << " at " << w << "x" << h;
            }
        }
}

TEST(SameSizeFilters, WorkedValues)
{
    // Smooth level 1 on 4x4: row 1 is (above + 6 x centre + below) >> 3 in every column; rows 0,
    // 2 and 3 are copies.
    Image src(16);
    for (int i = 0; i < 16; ++i)
        src[i] = static_cast<uint32_t>(i * 16) * 0x01010101u;
    Image out(16);
    Image in = src;
    SmoothFilter_8888(in.data(), 4, 4, out.data(), 1);
    for (int x = 0; x < 4; ++x)
    {
        const uint32_t want =
            (channel(src[x], 0) + 6 * channel(src[4 + x], 0) + channel(src[8 + x], 0)) >> 3;
        EXPECT_EQ(out[4 + x], want * 0x01010101u);
        EXPECT_EQ(out[x], src[x]);
        EXPECT_EQ(out[8 + x], src[8 + x]);
        EXPECT_EQ(out[12 + x], src[12 + x]);
    }
    // Sharp level 1: a flat image is unchanged; a texel brighter than its equal neighbours by d
    // becomes c + d (clamped), a darker one stays.
    struct Case
    {
        uint32_t around, centre, want;
    } cases[] = {{100, 100, 100}, {100, 130, 160}, {100, 200, 255}, {100, 60, 60}};
    for (const auto &c : cases)
    {
        Image img(9, c.around * 0x01010101u);
        img[4] = c.centre * 0x01010101u;
        Image o(9);
        SharpFilter_8888(img.data(), 3, 3, o.data(), 0x10);
        EXPECT_EQ(o[4], c.want * 0x01010101u) << c.centre;
    }
}

// ---- The 2x scalers -----------------------------------------------------------------------------

TEST(Scalers2x, FlatImagesStayFlat)
{
    const uint32_t colour = 0x80C04020;
    for (const auto &s : kScalers)
        for (auto [w, h] : {std::pair{1, 1}, {1, 5}, {5, 1}, {4, 4}, {7, 3}})
        {
            const Image out = scale2x(s.fn, Image(static_cast<size_t>(w * h), colour), w, h);
            EXPECT_EQ(out, Image(out.size(), colour)) << s.name << " " << w << "x" << h;
        }
}

TEST(Scalers2x, InterpolatingWorkedRow)
{
    // Lowest bytes 0 and 200: each output row reads 0, 100, 200, 200.
    const Image out = scale2x(Texture2x_32, {0, 200}, 2, 1);
    EXPECT_EQ(out, (Image{0, 100, 200, 200, 0, 100, 200, 200}));
    // Averages truncate per byte: 0x01 and 0x02 give 0x01, and no carry crosses bytes.
    EXPECT_EQ(scale2x(Texture2x_32, {0x01FF0001, 0x02FF0002}, 2, 1)[1], 0x01FF0001u);
}

TEST(Scalers2x, BlendsAndTheColourTest)
{
    EXPECT_EQ(hq2x_interp_32_31(0xFFFFFFFF, 0), 0xBFBFBFBFu)
        << "(3 x 255 + 0) / 4 truncates to 191";
    EXPECT_EQ(hq2x_interp_32_1411(0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF), 0xFFFFFFFFu);
    EXPECT_EQ(hq2x_interp_32_332(0x00000010, 0x00000020, 0x00000040),
              (3u * 0x10 + 3 * 0x20 + 2 * 0x40) / 8);
    EXPECT_EQ(hq2x_interp_32_521(0x40000000, 0x80000000, 0), 0x48000000u)
        << "alpha blends like colour";
    struct Case
    {
        uint32_t a, b, different;
    } cases[] = {
        {0x00101010, 0x00171717, 0}, // low three bits only
        {0xFF101010, 0x00101010, 0}, // alpha only
        {0x00000000, 0x00404040, 0}, // y = 192
        {0x00000000, 0x00414141, 1}, // y = 195
        {0x00000000, 0x00200000, 1}, // red alone by 32: u = 32
        {0x00000000, 0x00002000, 1}, // green alone by 32: v = 64
        {0x00000000, 0x00001800, 0}, // green alone by 24: v = 48
    };
    for (const auto &c : cases)
    {
        EXPECT_EQ(hq2x_interp_32_diff(c.a, c.b), c.different) << std::hex << c.a << " " << c.b;
        EXPECT_EQ(hq2x_interp_32_diff(c.b, c.a), c.different) << "symmetric";
    }
}

TEST(Scalers2x, OneTexelSourcesGiveFourCopies)
{
    for (const auto &s : kScalers)
        EXPECT_EQ(scale2x(s.fn, {0x11223344}, 1, 1), Image(4, 0x11223344)) << s.name;
}

namespace
{

// The 3x3 image of one mask: unflagged neighbours are the centre's colour, flagged ones one of
// two colours far from it and from each other, so that every edge-pair outcome occurs.
Image neighbourhood(unsigned mask, std::mt19937 &rng)
{
    static const int pos[8] = {0, 1, 2, 3, 5, 6, 7, 8};
    const uint32_t centre = 0xFF808080, far[2] = {0xFF000000, 0xFFFFFFFF};
    Image img(9, centre);
    for (int k = 0; k < 8; ++k)
        if (mask & (1u << k))
            img[pos[k]] = far[rng() % 2];
    return img;
}

Image mirror_lr(const Image &i)
{
    return {i[2], i[1], i[0], i[5], i[4], i[3], i[8], i[7], i[6]};
}

Image transpose(const Image &i)
{
    return {i[0], i[3], i[6], i[1], i[4], i[7], i[2], i[5], i[8]};
}

// The centre texel's 2x2 block of a 3x3 image scaled: P0, P1, P2, P3.
std::vector<uint32_t> centre_block(Scaler s, const Image &img)
{
    const Image out = scale2x(s, img, 3, 3);
    return {out[2 * 6 + 2], out[2 * 6 + 3], out[3 * 6 + 2], out[3 * 6 + 3]};
}

} // namespace

// The rule grid is the same under the three mirrors and the diagonal exchange, so a mirrored or
// transposed neighbourhood gives the mirrored or transposed block; a transcription error in one
// cell of the grid breaks this for the masks that reach it.
TEST(Scalers2x, RuleGridsAreSymmetricOverAllMasks)
{
    std::mt19937 rng(3);
    for (const auto &s : {kScalers[2], kScalers[4]})
        for (unsigned mask = 0; mask < 256; ++mask)
            for (int draw = 0; draw < 4; ++draw)
            {
                const Image img = neighbourhood(mask, rng);
                const auto b = centre_block(s.fn, img);
                const auto lr = centre_block(s.fn, mirror_lr(img));
                const auto tr = centre_block(s.fn, transpose(img));
                ASSERT_EQ(lr, (std::vector<uint32_t>{b[1], b[0], b[3], b[2]}))
                    << s.name << " mask " << mask;
                ASSERT_EQ(tr, (std::vector<uint32_t>{b[0], b[2], b[1], b[3]}))
                    << s.name << " mask " << mask;
            }
}

// Telling rows of the rule grid, with the neighbourhood c0..c8 of the centre texel.
TEST(Scalers2x, TellingRows)
{
    // mask 0 in hq2x: blends of the centre with its two edge neighbours per corner.
    // Texels that differ in the low three bits of each channel only.
    const Image soft = {0xFF808080, 0xFF818181, 0xFF828282, 0xFF838383, 0xFF848484,
                        0xFF858585, 0xFF868686, 0xFF878787, 0xFF878787};
    const auto hq = centre_block(hq2x_32, soft);
    EXPECT_EQ(hq[0], hq2x_interp_32_211(soft[4], soft[1], soft[3]));
    EXPECT_EQ(hq[1], hq2x_interp_32_211(soft[4], soft[1], soft[5]));
    EXPECT_EQ(hq[2], hq2x_interp_32_211(soft[4], soft[3], soft[7]));
    EXPECT_EQ(hq[3], hq2x_interp_32_211(soft[4], soft[5], soft[7]));
    // The same block is flat for the brightness test: lq2xS gives the upper-left neighbour
    // everywhere.
    EXPECT_EQ(centre_block(lq2xS_32, soft), std::vector<uint32_t>(4, soft[0]));

    // mask 0x0B (c0, c1, c3 flagged) for hq2xS and lq2xS: code E at P0, A at P1 and P2, B at P3.
    Image m0b(9, 0xFF202020);
    m0b[0] = m0b[1] = m0b[3] = 0xFFF0F0F0;
    m0b[2] = 0xFF272727; // as bright as the centre, so not flagged, but another word
    const auto hqs = centre_block(hq2xS_32, m0b);
    EXPECT_EQ(hqs[0], hq2x_interp_32_211(m0b[4], m0b[1], m0b[3]));
    EXPECT_EQ(hqs[1], hq2x_interp_32_31(m0b[4], m0b[2]));
    EXPECT_EQ(hqs[2], hq2x_interp_32_31(m0b[4], m0b[6]));
    EXPECT_EQ(hqs[3], hq2x_interp_32_211(m0b[4], m0b[5], m0b[7]));
    const auto lqs = centre_block(lq2xS_32, m0b);
    EXPECT_EQ(lqs[0], hq2x_interp_32_211(m0b[2], m0b[1], m0b[3]));
    EXPECT_EQ(lqs[1], m0b[2]);
    EXPECT_EQ(lqs[2], m0b[2]);
    EXPECT_EQ(lqs[3], m0b[2]);

    // mask 0x5A (the four edge neighbours, no corner): code F everywhere.
    for (bool pair_equal : {true, false})
    {
        Image f(9, 0xFF404040);
        f[1] = 0xFFE0E0E0;
        f[3] = pair_equal ? 0xFFE0E0E0 : 0xFFE000E0;
        f[5] = f[7] = 0xFFE0E0E0;
        const auto b = centre_block(hq2x_32, f);
        const uint32_t want = hq2x_interp_32_diff(f[1], f[3])
                                  ? hq2x_interp_32_31(f[4], f[0])
                                  : hq2x_interp_32_611(f[4], f[1], f[3]);
        EXPECT_EQ(b[0], want) << pair_equal;
        const auto l = centre_block(lq2x_32, f);
        EXPECT_EQ(l[0], f[1] != f[3] ? f[4] : hq2x_interp_32_611(f[4], f[1], f[3])) << pair_equal;
    }

    // mask 0xFF: code G everywhere; P0's pair is c1, c3, P3's is c5, c7.
    Image g(9, 0xFF000000);
    g[4] = 0xFFFFFFFF;
    const auto gb = centre_block(hq2x_32, g);
    EXPECT_EQ(gb[0], hq2x_interp_32_1411(g[4], g[1], g[3]));
    EXPECT_EQ(gb[3], hq2x_interp_32_1411(g[4], g[5], g[7]));
}
