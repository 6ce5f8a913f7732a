// BMP and TGA readers on small hand-built files, and loading by file type.
#include "support/allocation_probe.h"

#include <formats/image.h>
#include <formats/vbmp.h>
#include <formats/vtga.h>
#include <streams/file_stream.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace
{

using Bytes = std::vector<uint8_t>;

void le(Bytes &b, uint32_t v, int n)
{
    for (int i = 0; i < n; i++)
        b.push_back((uint8_t)(v >> (8 * i)));
}

// File and information header of a BMP with the given header size; masks for 108/124.
Bytes bmp_header(uint32_t hsz, int32_t w, int32_t h, unsigned bpp, uint32_t offset,
                 uint32_t compression = 0, std::vector<uint32_t> masks = {})
{
    Bytes b = {'B', 'M'};
    le(b, 0, 4);
    le(b, 0, 4);
    le(b, offset, 4);
    le(b, hsz, 4);
    if (hsz == 12)
    {
        le(b, (uint32_t)w, 2);
        le(b, (uint32_t)h, 2);
    }
    else
    {
        le(b, (uint32_t)w, 4);
        le(b, (uint32_t)h, 4);
    }
    le(b, 1, 2);
    le(b, bpp, 2);
    if (hsz != 12)
    {
        le(b, compression, 4);
        for (int i = 0; i < 5; i++)
            le(b, 0, 4);
        for (uint32_t m : masks)
            le(b, m, 4);
        b.resize(14 + hsz, 0);
    }
    return b;
}

struct Decoded
{
    int result;
    unsigned w = 0, h = 0;
    std::vector<uint32_t> px;
};

Decoded bmp(const Bytes &file)
{
    vbmp_t *d = vbmp_new();
    vbmp_set_buffer(d, file.data());
    void *pixels = nullptr;
    Decoded out;
    out.result = vbmp_process_image(d, &pixels, file.size(), &out.w, &out.h);
    if (pixels)
        out.px.assign((uint32_t *)pixels, (uint32_t *)pixels + out.w * out.h);
    free(pixels);
    vbmp_free(d);
    return out;
}

Decoded tga(const Bytes &file)
{
    vtga_t *d = vtga_new();
    vtga_set_buffer(d, file.data());
    void *pixels = nullptr;
    Decoded out;
    out.result = vtga_process_image(d, &pixels, file.size(), &out.w, &out.h);
    if (pixels)
        out.px.assign((uint32_t *)pixels, (uint32_t *)pixels + out.w * out.h);
    free(pixels);
    vtga_free(d);
    return out;
}

Bytes tga_header(uint8_t map_type, uint8_t type, uint16_t map_len, uint8_t map_bits, uint16_t w,
                 uint16_t h, uint8_t depth, uint8_t desc)
{
    Bytes b = {0, map_type, type};
    le(b, 0, 2);
    le(b, map_len, 2);
    b.push_back(map_bits);
    le(b, 0, 4);
    le(b, w, 2);
    le(b, h, 2);
    b.push_back(depth);
    b.push_back(desc);
    return b;
}

} // namespace

TEST(BmpReader, RowOrderDepthsAndMasks)
{
    // 24-bit 3x2 bottom-up: rows padded by 3 bytes.
    Bytes f = bmp_header(40, 3, 2, 24, 54);
    Bytes bottom = {1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 0, 0};
    Bytes top = {10, 20, 30, 40, 50, 60, 70, 80, 90, 0, 0, 0};
    f.insert(f.end(), bottom.begin(), bottom.end());
    f.insert(f.end(), top.begin(), top.end());
    Decoded d = bmp(f);
    ASSERT_EQ(d.result, IMAGE_STEP_END);
    EXPECT_EQ(d.px[0], 0xFF1E140Au); // the first file row is the bottom image row
    EXPECT_EQ(d.px[3], 0xFF030201u);
    // Negative height: file order.
    Bytes g = bmp_header(40, 3, -2, 24, 54);
    g.insert(g.end(), bottom.begin(), bottom.end());
    g.insert(g.end(), top.begin(), top.end());
    EXPECT_EQ(bmp(g).px[0], 0xFF030201u);

    // 16-bit 5-5-5 masks: 31 -> 255, 16 -> 132.
    Bytes h = bmp_header(108, 1, 1, 16, 14 + 108, 3, {0x7C00, 0x03E0, 0x001F, 0});
    le(h, (31u << 10) | (16u << 5) | 0, 2);
    le(h, 0, 2);
    EXPECT_EQ(bmp(h).px[0], 0xFFFF8400u);

    // 32-bit standard masks keep alpha; a 40-byte header refuses 32 bits.
    Bytes a =
        bmp_header(124, 1, 1, 32, 14 + 124, 3, {0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000});
    a.insert(a.end(), {0x11, 0x22, 0x33, 0x44});
    EXPECT_EQ(bmp(a).px[0], 0x44332211u);
    Bytes r = bmp_header(40, 1, 1, 32, 54, 3);
    r.insert(r.end(), {1, 2, 3, 4});
    EXPECT_EQ(bmp(r).result, IMAGE_STEP_ERROR);

    // OS/2 8-bit with 256 three-byte entries uses entry 255; 4-bit width 3 reads 2+2 bytes a row.
    Bytes o = bmp_header(12, 2, 1, 8, 26 + 768);
    for (int i = 0; i < 256; i++)
        o.insert(o.end(), {(uint8_t)i, 0, (uint8_t)(255 - i)});
    o.insert(o.end(), {255, 1, 0, 0});
    Decoded od = bmp(o);
    ASSERT_EQ(od.result, IMAGE_STEP_END);
    EXPECT_EQ(od.px[0], 0xFF0000FFu);
    EXPECT_EQ(od.px[1], 0xFFFE0001u);
    Bytes n = bmp_header(40, 3, 2, 4, 54 + 8);
    n.insert(n.end(), {0, 0, 255, 0, 255, 0, 0, 0});
    n.insert(n.end(), {0x01, 0x00, 0xAA, 0xAA, 0x10, 0x10, 0xBB, 0xBB});
    Decoded nd = bmp(n);
    ASSERT_EQ(nd.result, IMAGE_STEP_END);
    EXPECT_EQ(nd.px[0], 0xFF0000FFu); // top row = second file row, indices 1, 0, 1
    EXPECT_EQ(nd.px[3], 0xFFFF0000u); // bottom row = first file row, indices 0, 1, 0

    // Refusals: run-length, 1-bit, dimensions whose block cannot be allocated.
    EXPECT_EQ(bmp(bmp_header(40, 1, 1, 8, 58, 1)).result, IMAGE_STEP_ERROR);
    EXPECT_EQ(bmp(bmp_header(40, 1, 1, 1, 62)).result, IMAGE_STEP_ERROR);
    EXPECT_EQ(bmp(bmp_header(40, 0x40000000, 0x40000000, 24, 54)).result, IMAGE_STEP_ERROR);
    EXPECT_EQ(bmp(bmp_header(40, -5, 1, 24, 54)).result, IMAGE_STEP_ERROR);
}

// Declared sizes are checked against the bytes present before the pixel block is taken.
TEST(BmpReader, PixelRowsTheHeaderDeclaresMustBePresent)
{
    Bytes rows = {1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 0, 0, 10, 20, 30, 40, 50, 60, 70, 80, 90};
    auto with = [](Bytes header, const Bytes &pixels)
    {
        header.insert(header.end(), pixels.begin(), pixels.end());
        return header;
    };
    Bytes huge = bmp_header(40, 62978, 8450, 24, 54);
    huge.resize(43);
    Bytes pal8 = bmp_header(40, 4, 2, 8, 54 + 8);
    pal8.insert(pal8.end(), {0, 0, 255, 0, 255, 0, 0, 0});
    struct Case
    {
        const char *what;
        Bytes file;
        int result;
    } cases[] = {
        {"43 bytes declaring 62978 x 8450", huge, IMAGE_STEP_ERROR},
        {"last row without its padding", with(bmp_header(40, 3, 2, 24, 54), rows), IMAGE_STEP_END},
        {"last row one byte short",
         with(bmp_header(40, 3, 2, 24, 54), Bytes(rows.begin(), rows.end() - 1)), IMAGE_STEP_ERROR},
        {"pixel offset past the data", with(bmp_header(40, 3, 2, 24, 4000), rows),
         IMAGE_STEP_ERROR},
        {"pixel offset inside the header", with(bmp_header(40, 1, 1, 24, 20), {1, 2, 3, 0}),
         IMAGE_STEP_ERROR},
        {"8-bit rows short", with(pal8, {0, 1, 0, 1, 1, 0}), IMAGE_STEP_ERROR},
        {"8-bit rows present", with(pal8, {0, 1, 0, 1, 1, 0, 1, 0}), IMAGE_STEP_END},
    };
    for (const Case &c : cases)
    {
        Decoded d;
        size_t largest = allocation_probe::largest_during([&] { d = bmp(c.file); });
        EXPECT_EQ(d.result, c.result) << c.what;
        if (allocation_probe::available())
        {
            EXPECT_LT(largest, 1u << 20) << c.what;
        }
    }
}

TEST(TgaReader, TypesRowOrderRunsAndColourMaps)
{
    Bytes t = tga_header(0, 2, 0, 0, 2, 2, 24, 0);
    t.insert(t.end(), {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12});
    Decoded d = tga(t);
    ASSERT_EQ(d.result, IMAGE_STEP_END);
    EXPECT_EQ(d.px[0], 0xFF090807u);
    EXPECT_EQ(d.px[2], 0xFF030201u);
    t[17] = 0x20;
    EXPECT_EQ(tga(t).px[0], 0xFF030201u);

    // Run-length across row ends: one repeat packet of 128 and raw pixels.
    Bytes r = tga_header(0, 10, 0, 0, 16, 9, 24, 0x20);
    r.insert(r.end(), {0xFF, 1, 2, 3});
    r.insert(r.end(), {0x8F, 9, 9, 9});
    Decoded rd = tga(r);
    ASSERT_EQ(rd.result, IMAGE_STEP_END);
    EXPECT_EQ(rd.px[0], 0xFF030201u);
    EXPECT_EQ(rd.px[127], 0xFF030201u);
    EXPECT_EQ(rd.px[128], 0xFF090909u);
    EXPECT_EQ(rd.px[143], 0xFF090909u);

    // Colour-mapped: index 3 -> entry 3, index 200 (outside the map) -> entry 0.
    Bytes m = tga_header(1, 1, 16, 24, 2, 1, 8, 0x20);
    for (int i = 0; i < 16; i++)
        m.insert(m.end(), {(uint8_t)i, (uint8_t)(i * 2), (uint8_t)(i * 3)});
    m.insert(m.end(), {3, 200});
    Decoded md = tga(m);
    ASSERT_EQ(md.result, IMAGE_STEP_END);
    EXPECT_EQ(md.px[0], 0xFF090603u);
    EXPECT_EQ(md.px[1], 0xFF000000u);

    // 16-bit: grey and alpha.
    Bytes g = tga_header(0, 3, 0, 0, 1, 1, 16, 0);
    g.insert(g.end(), {0x40, 0x80});
    EXPECT_EQ(tga(g).px[0], 0x80404040u);

    // Refusals: bad types and depths, zero size, map entries that do not fit a pixel, a map
    // cut short.
    EXPECT_EQ(tga(tga_header(0, 0, 0, 0, 1, 1, 24, 0)).result, IMAGE_STEP_ERROR);
    EXPECT_EQ(tga(tga_header(0, 8, 0, 0, 1, 1, 24, 0)).result, IMAGE_STEP_ERROR);
    EXPECT_EQ(tga(tga_header(0, 2, 0, 0, 0, 1, 24, 0)).result, IMAGE_STEP_ERROR);
    EXPECT_EQ(tga(tga_header(0, 2, 0, 0, 1, 1, 15, 0)).result, IMAGE_STEP_ERROR);
    EXPECT_EQ(tga(tga_header(0, 2, 0, 0, 0xFFFF, 0xFFFF, 32, 0)).result, IMAGE_STEP_ERROR);
    Bytes wide = tga_header(1, 1, 1, 64, 1, 1, 8, 0);
    wide.insert(wide.end(), 9, 0x55);
    EXPECT_EQ(tga(wide).result, IMAGE_STEP_ERROR);
    Bytes zero = tga_header(1, 1, 1, 0, 1, 1, 8, 0);
    zero.push_back(0);
    EXPECT_EQ(tga(zero).result, IMAGE_STEP_ERROR);
    Bytes cut = tga_header(1, 1, 200, 24, 1, 1, 8, 0);
    cut.insert(cut.end(), 30, 1);
    EXPECT_EQ(tga(cut).result, IMAGE_STEP_ERROR);
}

TEST(TgaReader, PixelDataTheHeaderDeclaresMustBePresent)
{
    auto with = [](Bytes header, const Bytes &data)
    {
        header.insert(header.end(), data.begin(), data.end());
        return header;
    };
    Bytes map = {1, 2, 3, 4, 5, 6};
    struct Case
    {
        const char *what;
        Bytes file;
        int result;
    } cases[] = {
        {"uncompressed one byte short", with(tga_header(0, 2, 0, 0, 2, 2, 24, 0), Bytes(11, 7)),
         IMAGE_STEP_ERROR},
        {"run-length 16384 x 8192 from one packet",
         with(tga_header(0, 10, 0, 0, 16384, 8192, 24, 0), {0xFF, 1, 2, 3}), IMAGE_STEP_ERROR},
        {"run-length with a packet too few",
         with(tga_header(0, 10, 0, 0, 16, 16, 24, 0x20), {0xFF, 1, 2, 3}), IMAGE_STEP_ERROR},
        {"run-length with one packet per 128 pixels",
         with(tga_header(0, 10, 0, 0, 16, 16, 24, 0x20), {0xFF, 1, 2, 3, 0xFF, 4, 5, 6}),
         IMAGE_STEP_END},
        {"indexed, an index byte short",
         with(tga_header(1, 1, 2, 24, 4, 1, 8, 0x20), with(map, {0, 1, 0})), IMAGE_STEP_ERROR},
        {"indexed, every index present",
         with(tga_header(1, 1, 2, 24, 4, 1, 8, 0x20), with(map, {0, 1, 0, 1})), IMAGE_STEP_END},
    };
    for (const Case &c : cases)
    {
        Decoded d;
        size_t largest = allocation_probe::largest_during([&] { d = tga(c.file); });
        EXPECT_EQ(d.result, c.result) << c.what;
        if (allocation_probe::available())
        {
            EXPECT_LT(largest, 1u << 20) << c.what;
        }
    }
    // The two run-length packets fill the picture: the second one covers the last 128 pixels.
    Decoded runs = tga(cases[3].file);
    ASSERT_EQ(runs.px.size(), 256u);
    EXPECT_EQ(runs.px[127], 0xFF030201u);
    EXPECT_EQ(runs.px[255], 0xFF060504u);
}

TEST(ImageTexture, TypesChannelOrderAndFailures)
{
    EXPECT_EQ(image_texture_get_type("a/b.JPEG"), IMAGE_TYPE_JPEG);
    EXPECT_EQ(image_texture_get_type("x.PNG"), IMAGE_TYPE_PNG);
    EXPECT_EQ(image_texture_get_type("x.tga"), IMAGE_TYPE_TGA);
    EXPECT_EQ(image_texture_get_type("x.jpe"), IMAGE_TYPE_NONE);
    EXPECT_EQ(image_texture_get_type("x.png.gz"), IMAGE_TYPE_NONE);
    EXPECT_EQ(image_texture_get_type("x.png2"), IMAGE_TYPE_NONE);
    EXPECT_EQ(image_texture_get_type("a.b/c"), IMAGE_TYPE_NONE);
    EXPECT_EQ(image_texture_get_type("noext"), IMAGE_TYPE_NONE);

    std::string home = getenv("QV_TEST_HOME") ? getenv("QV_TEST_HOME") : "/tmp";
    Bytes t = tga_header(0, 2, 0, 0, 1, 1, 32, 0);
    t.insert(t.end(), {0x11, 0x22, 0x33, 0x44});
    std::string path = home + "/pixel.tga";
    ASSERT_TRUE(filestream_write_file(path.c_str(), t.data(), (int64_t)t.size()));
    texture_image a = {};
    ASSERT_TRUE(image_texture_load(&a, path.c_str()));
    EXPECT_EQ(a.pixels[0], 0x44332211u);
    texture_image b = {};
    b.supports_rgba = true;
    ASSERT_TRUE(image_texture_load(&b, path.c_str()));
    EXPECT_EQ(b.pixels[0], 0x44112233u);
    free(a.pixels);
    free(b.pixels);

    // The right bytes under the wrong name fail and leave the record cleared.
    std::string png_named = home + "/pixel.png";
    ASSERT_TRUE(filestream_write_file(png_named.c_str(), t.data(), (int64_t)t.size()));
    texture_image c = {};
    c.supports_rgba = true;
    EXPECT_FALSE(image_texture_load(&c, png_named.c_str()));
    EXPECT_EQ(c.pixels, nullptr);
    EXPECT_EQ(c.width, 0u);
    EXPECT_FALSE(c.supports_rgba);
    EXPECT_FALSE(image_texture_load(&c, (home + "/missing.bmp").c_str()));
}

// A picture wider than any texture is refused from its header, before it is decoded; one at the
// widest a texture takes still decodes.
TEST(ImageTexture, PicturesWiderThanATextureAreRefusedFromTheirHeader)
{
    auto tga = [](uint16_t w)
    {
        std::vector<uint8_t> f(18 + (size_t)w * 4, 0x80);
        std::fill(f.begin(), f.begin() + 18, 0);
        f[2] = 2;
        f[12] = (uint8_t)w;
        f[13] = (uint8_t)(w >> 8);
        f[14] = 1;
        f[16] = 32;
        f[17] = 0x28;
        return f;
    };
    auto bmp = [](int32_t w)
    {
        const uint32_t stride = ((uint32_t)w * 3 + 3) & ~3u;
        std::vector<uint8_t> f(54 + (size_t)stride, 0x80);
        std::fill(f.begin(), f.begin() + 54, 0);
        uint32_t size = (uint32_t)f.size(), offset = 54, info = 40, height = 1, image = stride;
        uint16_t planes = 1, bpp = 24;
        f[0] = 'B';
        f[1] = 'M';
        std::memcpy(&f[2], &size, 4);
        std::memcpy(&f[10], &offset, 4);
        std::memcpy(&f[14], &info, 4);
        std::memcpy(&f[18], &w, 4);
        std::memcpy(&f[22], &height, 4);
        std::memcpy(&f[26], &planes, 2);
        std::memcpy(&f[28], &bpp, 2);
        std::memcpy(&f[34], &image, 4);
        return f;
    };
    struct
    {
        image_type type;
        std::vector<uint8_t> widest, wider;
    } cases[] = {{IMAGE_TYPE_TGA, tga(16384), tga(16385)},
                 {IMAGE_TYPE_BMP, bmp(16384), bmp(16385)}};
    for (auto &c : cases)
    {
        SCOPED_TRACE(c.type);
        texture_image img{};
        ASSERT_TRUE(image_texture_load_buffer(c.type, c.widest.data(), c.widest.size(), &img, 24,
                                              16, 8, 0));
        EXPECT_EQ(img.width, 16384u);
        free(img.pixels);
        texture_image big{};
        EXPECT_FALSE(
            image_texture_load_buffer(c.type, c.wider.data(), c.wider.size(), &big, 24, 16, 8, 0));
        EXPECT_EQ(big.pixels, nullptr);
    }
}
