#include <gfx/scaler/pixconv.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace
{

int bytes_per_pixel(scaler_pixel_format f)
{
    switch (f)
    {
        case SCALER_PIXEL_ARGB8888:
        case SCALER_PIXEL_ABGR8888:
            return 4;
        case SCALER_PIXEL_BGR24:
            return 3;
        default:
            return 2;
    }
}

/* Reads one pixel as a number (BGR24 as 0xRRGGBB, 16-bit as the word). */
uint32_t read_px(const uint8_t *p, scaler_pixel_format f)
{
    switch (bytes_per_pixel(f))
    {
        case 4:
        {
            uint32_t v;
            memcpy(&v, p, 4);
            return v;
        }
        case 3:
            return (uint32_t)p[0] | ((uint32_t)p[1] << 8) | ((uint32_t)p[2] << 16);
        default:
        {
            uint16_t v;
            memcpy(&v, p, 2);
            return v;
        }
    }
}

void write_px(uint8_t *p, scaler_pixel_format f, uint32_t v)
{
    switch (bytes_per_pixel(f))
    {
        case 4:
            memcpy(p, &v, 4);
            break;
        case 3:
            p[0] = (uint8_t)v;
            p[1] = (uint8_t)(v >> 8);
            p[2] = (uint8_t)(v >> 16);
            break;
        default:
        {
            uint16_t s = (uint16_t)v;
            memcpy(p, &s, 2);
        }
    }
}

struct PixelCase
{
    scaler_pixel_format in;
    scaler_pixel_format out;
    uint32_t src;
    uint32_t expected;
};

const PixelCase kPixels[] = {
    {SCALER_PIXEL_0RGB1555, SCALER_PIXEL_ARGB8888, 0x7FFF, 0xFFFFFFFF},
    {SCALER_PIXEL_0RGB1555, SCALER_PIXEL_ARGB8888, 0x8000, 0xFF000000},
    {SCALER_PIXEL_0RGB1555, SCALER_PIXEL_ARGB8888, 0x4210, 0xFF848484},
    {SCALER_PIXEL_RGB565, SCALER_PIXEL_ARGB8888, 0xF800, 0xFFFF0000},
    {SCALER_PIXEL_RGB565, SCALER_PIXEL_ARGB8888, 0x07E0, 0xFF00FF00},
    {SCALER_PIXEL_RGB565, SCALER_PIXEL_ARGB8888, 0x0841, 0xFF080808},
    {SCALER_PIXEL_RGB565, SCALER_PIXEL_ABGR8888, 0xF800, 0xFF0000FF},
    {SCALER_PIXEL_RGB565, SCALER_PIXEL_ABGR8888, 0x001F, 0xFFFF0000},
    {SCALER_PIXEL_RGB565, SCALER_PIXEL_0RGB1555, 0x07E0, 0x03E0},
    {SCALER_PIXEL_RGB565, SCALER_PIXEL_0RGB1555, 0x0020, 0x0000},
    {SCALER_PIXEL_RGB565, SCALER_PIXEL_0RGB1555, 0xF81F, 0x7C1F},
    {SCALER_PIXEL_0RGB1555, SCALER_PIXEL_RGB565, 0x03E0, 0x07E0},
    {SCALER_PIXEL_0RGB1555, SCALER_PIXEL_RGB565, 0x8200, 0x0420},
    {SCALER_PIXEL_BGR24, SCALER_PIXEL_ARGB8888, 0x123456, 0xFF123456},
    {SCALER_PIXEL_BGR24, SCALER_PIXEL_RGB565, 0xFF8008, 0xFC01},
    {SCALER_PIXEL_0RGB1555, SCALER_PIXEL_BGR24, 0x7C00, 0xFF0000},
    {SCALER_PIXEL_RGB565, SCALER_PIXEL_BGR24, 0x07E0, 0x00FF00},
    {SCALER_PIXEL_ARGB8888, SCALER_PIXEL_BGR24, 0x80123456, 0x123456},
    {SCALER_PIXEL_ABGR8888, SCALER_PIXEL_BGR24, 0x80123456, 0x563412},
    {SCALER_PIXEL_ARGB8888, SCALER_PIXEL_ABGR8888, 0x80123456, 0x80563412},
    {SCALER_PIXEL_ARGB8888, SCALER_PIXEL_0RGB1555, 0xFFFF8808, 0x7E21},
    {SCALER_PIXEL_ARGB8888, SCALER_PIXEL_RGBA4444, 0x12345678, 0x3571},
    {SCALER_PIXEL_RGBA4444, SCALER_PIXEL_ARGB8888, 0x3571, 0x11335577},
    {SCALER_PIXEL_RGBA4444, SCALER_PIXEL_RGB565, 0xF8F0, 0xF41E},
};

TEST(PixelConverters, EveryPixelOfOddWidthRowsFollowsTheRule)
{
    for (const PixelCase &c : kPixels)
    {
        scaler_convert_fn fn = scaler_pixconv_find(c.in, c.out);
        ASSERT_NE(fn, nullptr) << c.in << "->" << c.out;
        for (int width : {1, 7, 13, 33})
        {
            const int in_bpp = bytes_per_pixel(c.in), out_bpp = bytes_per_pixel(c.out);
            const int in_stride = width * in_bpp + 8, out_stride = width * out_bpp + 12;
            std::vector<uint8_t> in((size_t)in_stride * 3, 0), out((size_t)out_stride * 3, 0xEE);
            for (int y = 0; y < 3; y++)
            {
                for (int x = 0; x < width; x++)
                {
                    write_px(&in[(size_t)y * in_stride + (size_t)x * in_bpp], c.in, c.src);
                }
            }
            fn(out.data(), in.data(), width, 3, out_stride, in_stride);
            for (int y = 0; y < 3; y++)
            {
                for (int x = 0; x < width; x++)
                {
                    const uint8_t *p = &out[(size_t)y * out_stride + (size_t)x * out_bpp];
                    ASSERT_EQ(read_px(p, c.out), c.expected)
                        << std::hex << c.src << " " << c.in << "->" << c.out << " w" << width
                        << " at " << x << "," << y;
                }
                /* Nothing is written past the row's pixels. */
                EXPECT_EQ(out[(size_t)y * out_stride + (size_t)width * out_bpp], 0xEE);
            }
        }
    }
}

TEST(PixelConverters, YuyvPairs)
{
    struct
    {
        uint8_t group[4];
        uint32_t px0;
        uint32_t px1;
    } cases[] = {
        {{128, 128, 255, 128}, 0xFF808080, 0xFFFFFFFF},
        {{0, 128, 0, 255}, 0xFFB30000, 0xFFB30000},
        {{255, 0, 16, 0}, 0xFF4BFF1D, 0xFF009800},
    };
    for (const auto &c : cases)
    {
        uint32_t out[2] = {0, 0};
        conv_yuyv_argb8888(out, c.group, 2, 1, 8, 4);
        EXPECT_EQ(out[0], c.px0) << std::hex << out[0];
        EXPECT_EQ(out[1], c.px1) << std::hex << out[1];
    }
}

TEST(PixelConverters, NegativeStrideAndCopy)
{
    /* Two rows of 16-bit pixels read bottom-up through a negative stride. */
    uint16_t in[2][3] = {{0xF800, 0xF800, 0xF800}, {0x001F, 0x001F, 0x001F}};
    uint32_t out[2][3];
    conv_rgb565_argb8888(out, in[1], 3, 2, 12, -6);
    EXPECT_EQ(out[0][0], 0xFF0000FFu);
    EXPECT_EQ(out[1][2], 0xFFFF0000u);

    /* Equal formats copy the smaller stride magnitude per row. */
    uint8_t src[2][8] = {{1, 2, 3, 4, 5, 6, 7, 8}, {9, 10, 11, 12, 13, 14, 15, 16}};
    uint8_t dst[2][6];
    memset(dst, 0xEE, sizeof dst);
    conv_copy(dst[1], src, 1, 2, -6, 8);
    EXPECT_EQ(dst[1][0], 1);
    EXPECT_EQ(dst[1][5], 6);
    EXPECT_EQ(dst[0][0], 9);
    EXPECT_EQ(dst[0][5], 14);

    EXPECT_EQ(scaler_pixconv_find(SCALER_PIXEL_YUYV, SCALER_PIXEL_RGB565), nullptr);
    EXPECT_EQ(scaler_pixconv_find(SCALER_PIXEL_ABGR8888, SCALER_PIXEL_ARGB8888), nullptr);
    EXPECT_EQ(scaler_pixconv_find(SCALER_PIXEL_BGR24, SCALER_PIXEL_BGR24), conv_copy);
}

} // namespace
