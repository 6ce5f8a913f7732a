#include <gfx/scaler/scaler.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace
{

struct Ctx
{
    scaler_ctx ctx{};
    Ctx(int iw, int ih, int ow, int oh, scaler_pixel_format in, scaler_pixel_format out,
        scaler_filter_kind kind)
    {
        ctx.in_width = iw;
        ctx.in_height = ih;
        ctx.out_width = ow;
        ctx.out_height = oh;
        ctx.in_format = in;
        ctx.out_format = out;
        ctx.filter_kind = kind;
    }
    ~Ctx()
    {
        scaler_ctx_release(&ctx);
    }
};

TEST(Scaler, FilterPositionsAndWeights)
{
    /* The point scaler starts at the first column: 2 -> 4 gives 0, 0, 1, 1. */
    Ctx point(2, 1, 4, 1, SCALER_PIXEL_ARGB8888, SCALER_PIXEL_ARGB8888, SCALER_FILTER_POINT);
    ASSERT_TRUE(scaler_ctx_generate(&point.ctx));
    EXPECT_FALSE(point.ctx.unscaled);
    uint32_t row[2] = {10, 20}, scaled[4] = {};
    point.ctx.in_stride = 8;
    point.ctx.out_stride = 16;
    scaler_ctx_scale(&point.ctx, scaled, row);
    const uint32_t point_cols[] = {10, 10, 20, 20};
    EXPECT_EQ(memcmp(scaled, point_cols, sizeof scaled), 0);

    Ctx bl(4, 4, 8, 8, SCALER_PIXEL_ARGB8888, SCALER_PIXEL_ARGB8888, SCALER_FILTER_BILINEAR);
    ASSERT_TRUE(scaler_ctx_generate(&bl.ctx));
    const scaler_filter &f = bl.ctx.horizontal_filter;
    ASSERT_EQ(f.taps, 2);
    const int bl_pos[] = {0, 0, 0, 1, 1, 2, 2, 2};
    for (int i = 0; i < 8; i++)
    {
        EXPECT_EQ(f.positions[i], bl_pos[i]) << i;
        EXPECT_LE(f.coefficients[i * 2] + f.coefficients[i * 2 + 1], 16384);
    }
    EXPECT_EQ(f.coefficients[0], 12288);
    EXPECT_EQ(f.coefficients[1], 0);
    EXPECT_EQ(f.coefficients[14], 0);
    EXPECT_EQ(f.coefficients[15], 12288);
    /* Interior pixels keep full weight. */
    EXPECT_EQ(f.coefficients[6] + f.coefficients[7], 16384);
}

TEST(Scaler, GenerationOutcomes)
{
    struct
    {
        int iw, ih, ow, oh;
        scaler_pixel_format in, out;
        scaler_filter_kind kind;
        bool ok;
        bool unscaled;
        int taps;
    } cases[] = {
        {16, 16, 4, 4, SCALER_PIXEL_ARGB8888, SCALER_PIXEL_ARGB8888, SCALER_FILTER_SINC, false,
         false, 0},
        {64, 64, 32, 32, SCALER_PIXEL_ARGB8888, SCALER_PIXEL_ARGB8888, SCALER_FILTER_SINC, true,
         false, 16},
        {64, 8, 32, 8, SCALER_PIXEL_ARGB8888, SCALER_PIXEL_ARGB8888, SCALER_FILTER_SINC, false,
         false, 0},
        {96, 96, 32, 32, SCALER_PIXEL_ARGB8888, SCALER_PIXEL_ARGB8888, SCALER_FILTER_SINC, true,
         false, 32},
        {16, 16, 32, 32, SCALER_PIXEL_ARGB8888, SCALER_PIXEL_ARGB8888, SCALER_FILTER_SINC, true,
         false, 8},
        {8, 8, 8, 8, SCALER_PIXEL_YUYV, SCALER_PIXEL_ARGB8888, SCALER_FILTER_NONE, true, true, 0},
        {8, 8, 4, 4, SCALER_PIXEL_YUYV, SCALER_PIXEL_ARGB8888, SCALER_FILTER_POINT, false, false,
         0},
        {8, 8, 4, 4, SCALER_PIXEL_ABGR8888, SCALER_PIXEL_ARGB8888, SCALER_FILTER_POINT, false,
         false, 0},
        {8, 8, 4, 4, SCALER_PIXEL_ARGB8888, SCALER_PIXEL_RGB565, SCALER_FILTER_POINT, false, false,
         0},
        {8, 8, 4, 4, SCALER_PIXEL_ARGB8888, SCALER_PIXEL_ARGB8888, SCALER_FILTER_NONE, false, false,
         0},
        {8, 8, 8, 8, SCALER_PIXEL_YUYV, SCALER_PIXEL_RGB565, SCALER_FILTER_POINT, false, true, 0},
        {0, 0, 0, 0, SCALER_PIXEL_0RGB1555, SCALER_PIXEL_RGB565, SCALER_FILTER_POINT, true, true,
         0},
    };
    for (const auto &c : cases)
    {
        Ctx g(c.iw, c.ih, c.ow, c.oh, c.in, c.out, c.kind);
        SCOPED_TRACE(testing::Message() << c.iw << "x" << c.ih << "->" << c.ow << "x" << c.oh
                                        << " fmt " << c.in << "->" << c.out << " kind " << c.kind);
        EXPECT_EQ(scaler_ctx_generate(&g.ctx), c.ok);
        EXPECT_EQ(g.ctx.unscaled, c.unscaled);
        if (c.ok && !c.unscaled)
        {
            EXPECT_EQ(g.ctx.horizontal_filter.taps, c.taps);
            EXPECT_EQ(g.ctx.vertical_filter.taps, c.taps);
        }
    }
}

/* Two 2.14 weights that sum to one may lose one unit to the truncated products.
 * A flat colour keeps its value away from the edges (where weight falls outside the source),
 * and channels that are zero stay zero, through the input conversion. */
TEST(Scaler, FlatColourPassesEveryFilter)
{
    struct
    {
        int iw, ih, ow, oh;
        scaler_filter_kind kind;
        int margin;
        int tolerance;
    } sizes[] = {
        {4, 4, 8, 8, SCALER_FILTER_BILINEAR, 1, 1},   {64, 64, 32, 32, SCALER_FILTER_SINC, 8, 3},
        {16, 16, 24, 12, SCALER_FILTER_SINC, 6, 3},   {5, 3, 11, 7, SCALER_FILTER_POINT, 0, 0},
        {20, 10, 7, 3, SCALER_FILTER_BILINEAR, 1, 1},
    };
    for (const auto &s : sizes)
    {
        SCOPED_TRACE(testing::Message()
                     << s.iw << "x" << s.ih << "->" << s.ow << "x" << s.oh << " kind " << s.kind);
        Ctx g(s.iw, s.ih, s.ow, s.oh, SCALER_PIXEL_RGB565, SCALER_PIXEL_ARGB8888, s.kind);
        ASSERT_TRUE(scaler_ctx_generate(&g.ctx));
        std::vector<uint16_t> in((size_t)s.iw * s.ih, 0x07E0);
        std::vector<uint32_t> out((size_t)s.ow * s.oh, 0x12345678);
        g.ctx.in_stride = s.iw * 2;
        g.ctx.out_stride = s.ow * 4;
        scaler_ctx_scale(&g.ctx, out.data(), in.data());
        for (int y = 0; y < s.oh; y++)
        {
            for (int x = 0; x < s.ow; x++)
            {
                uint32_t px = out[(size_t)y * s.ow + x];
                EXPECT_EQ(px & 0x00FF00FFu, 0u) << std::hex << px;
                if (x >= s.margin && x < s.ow - s.margin && y >= s.margin && y < s.oh - s.margin)
                {
                    EXPECT_NEAR((double)((px >> 8) & 0xFF), 255.0, s.tolerance) << std::hex << px;
                    EXPECT_NEAR((double)(px >> 24), 255.0, s.tolerance) << std::hex << px;
                }
            }
        }
    }
}

TEST(Scaler, BilinearBlendsNeighboursAndConvertsOut)
{
    /* One row black then white; 2 -> 4 columns, output written as 0RGB1555. */
    Ctx g(2, 2, 4, 2, SCALER_PIXEL_ARGB8888, SCALER_PIXEL_0RGB1555, SCALER_FILTER_BILINEAR);
    ASSERT_TRUE(scaler_ctx_generate(&g.ctx));
    uint32_t in[2][2] = {{0xFF000000, 0xFFFFFFFF}, {0xFF000000, 0xFFFFFFFF}};
    uint16_t out[2][4] = {};
    g.ctx.in_stride = 8;
    g.ctx.out_stride = 8;
    scaler_ctx_scale(&g.ctx, out, in);
    /* Weights 0.75 of black, 0.25/0.75 blends in the middle, 0.75 of white at the end. */
    uint16_t expected[4] = {0x0000, (uint16_t)(7 << 10 | 7 << 5 | 7),
                            (uint16_t)(23 << 10 | 23 << 5 | 23),
                            (uint16_t)(23 << 10 | 23 << 5 | 23)};
    for (int y = 0; y < 2; y++)
    {
        for (int i = 0; i < 4; i++)
        {
            EXPECT_EQ(out[y][i], expected[i]) << i << " " << std::hex << out[y][i];
        }
    }
    /* A single source row is shorter than the two-tap filter. */
    Ctx short_src(2, 1, 4, 1, SCALER_PIXEL_ARGB8888, SCALER_PIXEL_ARGB8888, SCALER_FILTER_BILINEAR);
    EXPECT_FALSE(scaler_ctx_generate(&short_src.ctx));
}

TEST(Scaler, PointScalerPicksSourcePixels)
{
    Ctx g(3, 2, 6, 4, SCALER_PIXEL_ARGB8888, SCALER_PIXEL_ARGB8888, SCALER_FILTER_POINT);
    ASSERT_TRUE(scaler_ctx_generate(&g.ctx));
    ASSERT_NE(g.ctx.direct_scaler, nullptr);
    uint32_t in[2][4] = {{1, 2, 3, 99}, {4, 5, 6, 99}};
    uint32_t out[4][6];
    g.ctx.in_stride = 16;
    g.ctx.out_stride = 24;
    scaler_ctx_scale(&g.ctx, out, in);
    const uint32_t expected[4][6] = {
        {1, 1, 2, 2, 3, 3}, {1, 1, 2, 2, 3, 3}, {4, 4, 5, 5, 6, 6}, {4, 4, 5, 5, 6, 6}};
    EXPECT_EQ(memcmp(out, expected, sizeof out), 0);
}

TEST(Scaler, FrameWrappers)
{
    scaler_ctx ctx{};
    uint32_t in[2][2] = {{0x11223344, 0x55667788}, {0x99AABBCC, 0xDDEEFF00}};
    uint32_t out[2][2];
    video_frame_convert_argb8888_to_abgr8888(&ctx, out, in, 2, 2, 8);
    EXPECT_EQ(out[0][0], 0x11443322u);
    EXPECT_EQ(out[1][1], 0xDD00FFEEu);
    scaler_ctx_release(&ctx);

    /* Flip through the last row and a negated pitch. */
    scaler_ctx bgr{};
    bgr.in_format = SCALER_PIXEL_ARGB8888;
    uint8_t rows[2][6];
    video_frame_convert_to_bgr24(&bgr, rows, in[1], 2, 2, -8);
    const uint8_t expected[2][6] = {{0xCC, 0xBB, 0xAA, 0x00, 0xFF, 0xEE},
                                    {0x44, 0x33, 0x22, 0x88, 0x77, 0x66}};
    EXPECT_EQ(memcmp(rows, expected, sizeof rows), 0);
    scaler_ctx_release(&bgr);

    /* A YUYV frame to BGR24 has no converter: nothing is written. */
    scaler_ctx bad{};
    bad.in_format = SCALER_PIXEL_YUYV;
    uint8_t untouched[6] = {1, 2, 3, 4, 5, 6};
    video_frame_convert_to_bgr24(&bad, untouched, in, 2, 1, 4);
    EXPECT_EQ(untouched[0], 1);
    scaler_ctx_release(&bad);
}

} // namespace
