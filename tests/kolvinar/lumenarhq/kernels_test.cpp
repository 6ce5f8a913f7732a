// The hq4x and xBRZ kernels: known blocks, symmetry, row stripes and row padding.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "LumenarHQ/TextureFilters.h"
#include "LumenarHQ/TextureFilters_xbrz.h"

namespace
{

using Image = std::vector<uint32_t>;

Image randomImage(int w, int h, unsigned seed)
{
    static const uint32_t palette[] = {0xFFFFFFFF, 0xFF000000, 0xFF2040C0, 0x80FF8000, 0x00000000};
    std::mt19937 rng(seed);
    Image img(static_cast<size_t>(w) * h);
    for (auto &p : img)
        p = palette[rng() % 5];
    return img;
}

// hq4x into a packed 4w x 4h image. With padded source rows (srcPPL > w) the output rows of one
// source row lie 16 * srcPPL + 3 * BpL bytes after those of the row before.
Image hq4x(const Image &src, int w, int h, int srcPPL)
{
    const int bpl = w * 16;
    const size_t stride = (16 * static_cast<size_t>(srcPPL) + 3 * bpl) / 4;
    Image raw((h - 1) * stride + 4 * static_cast<size_t>(bpl) / 4, 0xDEADBEEF);
    hq4x_8888(reinterpret_cast<unsigned char *>(const_cast<uint32_t *>(src.data())),
              reinterpret_cast<unsigned char *>(raw.data()), w, h, srcPPL, bpl);
    Image out(static_cast<size_t>(w) * 4 * h * 4);
    for (int j = 0; j < h; ++j)
        for (int k = 0; k < 4; ++k)
            for (int x = 0; x < 4 * w; ++x)
                out[(j * 4 + k) * 4 * w + x] = raw[j * stride + k * bpl / 4 + x];
    return out;
}

Image mirror(const Image &img, int w, int h)
{
    Image out(img.size());
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            out[y * w + (w - 1 - x)] = img[y * w + x];
    return out;
}

Image transpose(const Image &img, int n)
{
    Image out(img.size());
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x)
            out[x * n + y] = img[y * n + x];
    return out;
}

TEST(Xbrz, BlackPixelInWhiteGivesTheBlendedBlock)
{
    xbrz::init();
    const uint32_t W = 0xFFFFFFFF, K = 0xFF000000;
    const Image src = {W, W, W, W, K, W, W, W, W};
    struct Case
    {
        xbrz::ColorFormat format;
        uint32_t block;
    } cases[] = {{xbrz::ColorFormat::ABGR, 0xFF353535}, {xbrz::ColorFormat::BGR, 0x00353535}};
    for (const auto &c : cases)
    {
        Image out(36, 0);
        xbrz::scale(2, src.data(), out.data(), 3, 3, c.format);
        for (int y = 0; y < 6; ++y)
            for (int x = 0; x < 6; ++x)
            {
                const bool inBlock = (x == 2 || x == 3) && (y == 2 || y == 3);
                EXPECT_EQ(out[y * 6 + x], inBlock ? c.block : W) << x << "," << y;
            }
    }
}

TEST(Xbrz, RowStripeEqualsTheSameRowsOfTheWholeImage)
{
    xbrz::init();
    for (int factor = 2; factor <= 6; ++factor)
    {
        SCOPED_TRACE(factor);
        const Image src = randomImage(8, 8, 11u + factor);
        const size_t row = 8 * factor;
        Image whole(row * 8 * factor, 0), stripe(whole.size(), 0);
        xbrz::scale(factor, src.data(), whole.data(), 8, 8, xbrz::ColorFormat::ABGR);
        xbrz::scale(factor, src.data(), stripe.data(), 8, 8, xbrz::ColorFormat::ABGR,
                    xbrz::ScalerCfg(), 1, 2);
        for (size_t i = 0; i < stripe.size(); ++i)
        {
            const size_t y = i / row;
            if (y >= static_cast<size_t>(factor) && y < static_cast<size_t>(2 * factor))
                ASSERT_EQ(stripe[i], whole[i]) << i;
            else
                ASSERT_EQ(stripe[i], 0u) << "written outside the stripe at " << i;
        }
    }
}

TEST(Hq4x, MirroredAndTransposedInputGivesMirroredAndTransposedOutput)
{
    for (unsigned seed = 1; seed <= 6; ++seed)
    {
        SCOPED_TRACE(seed);
        const Image src = randomImage(8, 8, seed);
        const Image out = hq4x(src, 8, 8, 8);
        EXPECT_EQ(hq4x(mirror(src, 8, 8), 8, 8, 8), mirror(out, 32, 32));
        EXPECT_EQ(hq4x(transpose(src, 8), 8, 8, 8), transpose(out, 32));
    }
}

// A 2x1 image: the texel at the top-right of the left block is the left texel unchanged when
// its right neighbour differs, and a mix of the two when they are alike.
TEST(Hq4x, DifferenceThresholds)
{
    auto rgb = [](uint32_t r, uint32_t g, uint32_t b)
    { return 0xFF000000u | r | g << 8 | b << 16; };
    const uint32_t grey = rgb(128, 128, 128);
    struct Case
    {
        const char *what;
        uint32_t centre, neighbour;
        bool differs;
    } cases[] = {
        {"Y 48 apart", grey, rgb(64, 64, 64), false},
        {"Y 49 apart", grey, rgb(63, 63, 63), true},
        {"u 7 apart", grey, rgb(142, 128, 114), false},
        {"u 8 apart", grey, rgb(144, 128, 112), true},
        {"v 6 apart", grey, rgb(128, 152, 128), false},
        {"v 7 apart", grey, rgb(128, 156, 128), true},
        // r - b = -1 rounds down to u 127, so u 135 is 8 away.
        {"negative difference rounds down", rgb(100, 100, 101), rgb(128, 100, 100), true},
        {"fourth channel only", grey, grey & 0x00FFFFFF, false},
    };
    for (const auto &c : cases)
    {
        SCOPED_TRACE(c.what);
        const Image out = hq4x({c.centre, c.neighbour}, 2, 1, 2);
        EXPECT_EQ(out[3] == c.centre, c.differs) << std::hex << out[3];
    }
}

// Neighbours that differ from the centre only in the fourth channel leave the pattern at 0,
// yet that channel is mixed like the others.
TEST(Hq4x, FourthChannelIsMixedButNotCompared)
{
    const uint32_t centre = 0xFF102030, around = 0x00102030;
    Image src(9, around);
    src[4] = centre;
    const Image out = hq4x(src, 3, 3, 3);
    auto blockTexel = [&](int r, int c) { return out[(4 + r) * 12 + 4 + c]; };
    EXPECT_EQ(blockTexel(0, 0), 0x7F102030u);
    EXPECT_EQ(blockTexel(1, 1), 0xBF102030u);
    EXPECT_EQ(blockTexel(3, 3), 0x7F102030u);
    EXPECT_EQ(blockTexel(2, 1), 0xBF102030u);
}

TEST(Hq4x, FlatImagesAndPaddedRows)
{
    struct Case
    {
        int w, h;
    } shapes[] = {{1, 1}, {1, 5}, {5, 1}, {3, 4}};
    for (const auto &s : shapes)
    {
        SCOPED_TRACE(testing::Message() << s.w << "x" << s.h);
        const Image flat(static_cast<size_t>(s.w) * s.h, 0x80402010);
        EXPECT_EQ(hq4x(flat, s.w, s.h, s.w), Image(flat.size() * 16, 0x80402010));
        // Rows with three texels of padding give the texels packed rows give.
        const Image packed = randomImage(s.w, s.h, 7);
        Image padded(static_cast<size_t>(s.w + 3) * s.h, 0xFF00FF00);
        for (int y = 0; y < s.h; ++y)
            for (int x = 0; x < s.w; ++x)
                padded[y * (s.w + 3) + x] = packed[y * s.w + x];
        EXPECT_EQ(hq4x(padded, s.w, s.h, s.w + 3), hq4x(packed, s.w, s.h, s.w));
    }
}

} // namespace
