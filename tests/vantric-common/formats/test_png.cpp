// PNG reader and writer checked against libpng: images of every colour type, depth and
// interlace written by libpng must decode to what libpng itself decodes, and our files must
// decode in libpng to the pixels we wrote.
#include "support/allocation_probe.h"

#include <formats/image.h>
#include <formats/vpng.h>
#include <streams/interface_stream.h>

#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace
{

std::string home()
{
    const char *h = getenv("QV_TEST_HOME");
    return h ? h : "/tmp";
}

struct Mem
{
    std::vector<uint8_t> bytes;
    size_t pos = 0;
};

void mem_write(png_structp p, png_bytep data, png_size_t n)
{
    Mem *m = static_cast<Mem *>(png_get_io_ptr(p));
    m->bytes.insert(m->bytes.end(), data, data + n);
}

void mem_flush(png_structp) {}

void mem_read(png_structp p, png_bytep data, png_size_t n)
{
    Mem *m = static_cast<Mem *>(png_get_io_ptr(p));
    if (m->pos + n > m->bytes.size())
        png_error(p, "short");
    memcpy(data, m->bytes.data() + m->pos, n);
    m->pos += n;
}

// Writes a w x h image with libpng, sample values from a fixed pattern.
std::vector<uint8_t> libpng_write(unsigned w, unsigned h, int color_type, int depth, int interlace,
                                  bool palette_trns = false)
{
    png_structp p = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(p);
    Mem m;
    if (setjmp(png_jmpbuf(p)))
    {
        png_destroy_write_struct(&p, &info);
        ADD_FAILURE() << "libpng write failed";
        return {};
    }
    png_set_write_fn(p, &m, mem_write, mem_flush);
    png_set_IHDR(p, info, w, h, depth, color_type, interlace, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    if (color_type == PNG_COLOR_TYPE_PALETTE)
    {
        png_color pal[256];
        for (int i = 0; i < 256; i++)
            pal[i] = {(png_byte)(i * 7), (png_byte)(255 - i), (png_byte)(i * 13)};
        png_set_PLTE(p, info, pal, 1 << depth);
        if (palette_trns)
        {
            png_byte alpha[3] = {0x80, 0x10, 0xFF};
            png_set_tRNS(p, info, alpha, 3, nullptr);
        }
    }
    png_write_info(p, info);
    int channels = color_type == 0 || color_type == 3 ? 1
                   : color_type == 2                  ? 3
                   : color_type == 4                  ? 2
                                                      : 4;
    size_t row_bytes = ((size_t)w * channels * depth + 7) / 8;
    std::vector<std::vector<uint8_t>> rows(h, std::vector<uint8_t>(row_bytes));
    uint32_t x = 12345;
    for (auto &r : rows)
        for (size_t i = 0; i < row_bytes; i++)
        {
            x = x * 1103515245u + 12345u;
            // Smooth runs with some noise so every filter gets used.
            r[i] = (uint8_t)((i * 3) + ((x >> 28) & 3));
        }
    std::vector<png_bytep> ptrs;
    for (auto &r : rows)
        ptrs.push_back(r.data());
    png_write_image(p, ptrs.data());
    png_write_end(p, nullptr);
    png_destroy_write_struct(&p, &info);
    return m.bytes;
}

// Decodes with libpng into ARGB8888 words the way our reader defines them.
bool libpng_read(const std::vector<uint8_t> &file, std::vector<uint32_t> *out, unsigned *w,
                 unsigned *h)
{
    png_structp p = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(p);
    Mem m;
    m.bytes = file;
    std::vector<uint8_t> buf;
    std::vector<png_bytep> ptrs;
    if (setjmp(png_jmpbuf(p)))
    {
        png_destroy_read_struct(&p, &info, nullptr);
        return false;
    }
    png_set_read_fn(p, &m, mem_read);
    png_read_info(p, info);
    int ct = png_get_color_type(p, info);
    png_set_strip_16(p);
    png_set_packing(p);
    if (ct == PNG_COLOR_TYPE_PALETTE)
        png_set_palette_to_rgb(p);
    if (ct == PNG_COLOR_TYPE_GRAY && png_get_bit_depth(p, info) < 8)
        png_set_expand_gray_1_2_4_to_8(p);
    if (png_get_valid(p, info, PNG_INFO_tRNS))
        png_set_tRNS_to_alpha(p);
    if (ct == PNG_COLOR_TYPE_GRAY || ct == PNG_COLOR_TYPE_GRAY_ALPHA)
        png_set_gray_to_rgb(p);
    png_set_filler(p, 0xFF, PNG_FILLER_AFTER);
    png_set_interlace_handling(p);
    png_read_update_info(p, info);
    *w = png_get_image_width(p, info);
    *h = png_get_image_height(p, info);
    buf.resize((size_t)*w * *h * 4);
    for (unsigned y = 0; y < *h; y++)
        ptrs.push_back(buf.data() + (size_t)y * *w * 4);
    png_read_image(p, ptrs.data());
    png_destroy_read_struct(&p, &info, nullptr);
    out->resize((size_t)*w * *h);
    for (size_t i = 0; i < out->size(); i++)
    {
        const uint8_t *px = &buf[i * 4];
        (*out)[i] =
            ((uint32_t)px[3] << 24) | ((uint32_t)px[0] << 16) | ((uint32_t)px[1] << 8) | px[2];
    }
    return true;
}

bool ours(const std::vector<uint8_t> &file, texture_image *img)
{
    *img = {};
    return image_texture_load_buffer(IMAGE_TYPE_PNG, file.data(), file.size(), img, 24, 16, 8, 0);
}

std::vector<uint8_t> be(uint32_t v)
{
    return {(uint8_t)(v >> 24), (uint8_t)(v >> 16), (uint8_t)(v >> 8), (uint8_t)v};
}

// Builds a PNG by hand from chunks (CRCs left zero: the reader does not check them).
std::vector<uint8_t> chunked(const std::vector<std::pair<std::string, std::vector<uint8_t>>> &c)
{
    std::vector<uint8_t> f = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    for (auto &[type, data] : c)
    {
        auto l = be((uint32_t)data.size());
        f.insert(f.end(), l.begin(), l.end());
        f.insert(f.end(), type.begin(), type.end());
        f.insert(f.end(), data.begin(), data.end());
        f.insert(f.end(), 4, 0);
    }
    return f;
}

std::vector<uint8_t> ihdr(uint32_t w, uint32_t h, uint8_t depth, uint8_t ct, uint8_t il = 0)
{
    auto v = be(w);
    auto hh = be(h);
    v.insert(v.end(), hh.begin(), hh.end());
    v.insert(v.end(), {depth, ct, 0, 0, il});
    return v;
}

std::vector<uint8_t> zlib_of(const std::vector<uint8_t> &raw)
{
    uLongf n = compressBound(raw.size());
    std::vector<uint8_t> out(n);
    compress(out.data(), &n, raw.data(), raw.size());
    out.resize(n);
    return out;
}

} // namespace

TEST(PngReader, MatchesLibpngOnEveryColourTypeDepthAndInterlace)
{
    struct Case
    {
        int ct, depth;
    };
    const Case cases[] = {{0, 1}, {0, 2}, {0, 4}, {0, 8}, {0, 16}, {2, 8}, {2, 16}, {3, 1},
                          {3, 2}, {3, 4}, {3, 8}, {4, 8}, {4, 16}, {6, 8}, {6, 16}};
    const unsigned sizes[][2] = {{1, 1}, {13, 7}, {33, 17}};
    for (const Case &c : cases)
        for (auto &sz : sizes)
            for (int il = 0; il <= 1; il++)
            {
                SCOPED_TRACE(testing::Message() << "ct " << c.ct << " depth " << c.depth << " "
                                                << sz[0] << "x" << sz[1] << " il " << il);
                auto file = libpng_write(sz[0], sz[1], c.ct, c.depth, il, c.ct == 3);
                std::vector<uint32_t> want;
                unsigned w, h;
                ASSERT_TRUE(libpng_read(file, &want, &w, &h));
                texture_image img;
                ASSERT_TRUE(ours(file, &img));
                ASSERT_EQ(img.width, w);
                ASSERT_EQ(img.height, h);
                EXPECT_EQ(std::vector<uint32_t>(img.pixels, img.pixels + w * h), want);
                free(img.pixels);
            }
}

TEST(PngReader, ChunkRulesAndLimits)
{
    texture_image img;
    // Palette of 2 entries with an index 3 pixel: transparent black.
    std::vector<uint8_t> raw = {0, 0x0F}; // 2-bit: indices 0, 0, 3, 3
    auto pal = chunked({{"IHDR", ihdr(4, 1, 2, 3)},
                        {"PLTE", {10, 20, 30, 40, 50, 60}},
                        {"IDAT", zlib_of(raw)},
                        {"IEND", {}}});
    ASSERT_TRUE(ours(pal, &img));
    EXPECT_EQ(img.pixels[0], 0xFF0A141Eu);
    EXPECT_EQ(img.pixels[3], 0u);
    free(img.pixels);

    // tRNS before PLTE refuses the palette and so the image.
    auto early = chunked({{"IHDR", ihdr(4, 1, 2, 3)},
                          {"tRNS", {0x80}},
                          {"PLTE", {10, 20, 30}},
                          {"IDAT", zlib_of(raw)},
                          {"IEND", {}}});
    EXPECT_FALSE(ours(early, &img));
    EXPECT_EQ(img.pixels, nullptr);

    // A chunk type with a digit ends the iteration before IEND.
    auto digit = chunked({{"IHDR", ihdr(4, 1, 2, 3)},
                          {"PLTE", {10, 20, 30}},
                          {"IDAT", zlib_of(raw)},
                          {"sRG1", {0}},
                          {"IEND", {}}});
    EXPECT_FALSE(ours(digit, &img));

    // Filter type 5 fails while unfiltering.
    std::vector<uint8_t> bad_filter = {5, 1, 2, 3};
    auto f5 = chunked({{"IHDR", ihdr(1, 1, 8, 2)}, {"IDAT", zlib_of(bad_filter)}, {"IEND", {}}});
    EXPECT_FALSE(ours(f5, &img));

    // Too little image data for the rows the header promises.
    std::vector<uint8_t> one_row = {0, 1, 2, 3};
    auto short_data =
        chunked({{"IHDR", ihdr(1, 4, 8, 2)}, {"IDAT", zlib_of(one_row)}, {"IEND", {}}});
    EXPECT_FALSE(ours(short_data, &img));

    // Headers whose pixel block would reach 2 GiB, and interlace methods past 1, are refused.
    vpng_decoder_t *d = vpng_new();
    auto big = chunked({{"IHDR", ihdr(32768, 16384, 8, 6)}, {"IEND", {}}});
    ASSERT_TRUE(vpng_set_buffer(d, big.data(), big.size()));
    ASSERT_TRUE(vpng_skip_signature(d));
    vpng_iterate_image(d);
    EXPECT_FALSE(vpng_chunks_complete(d));
    vpng_free(d);
    d = vpng_new();
    auto ok_big = chunked({{"IHDR", ihdr(16384, 8192, 8, 6)}, {"IEND", {}}});
    ASSERT_TRUE(vpng_set_buffer(d, ok_big.data(), ok_big.size()));
    ASSERT_TRUE(vpng_skip_signature(d));
    EXPECT_TRUE(vpng_iterate_image(d));
    EXPECT_EQ(vpng_get_ihdr(d)->width, 16384u);
    vpng_free(d);
    auto il2 = chunked({{"IHDR", ihdr(1, 1, 8, 2, 2)}, {"IDAT", zlib_of(one_row)}, {"IEND", {}}});
    EXPECT_FALSE(ours(il2, &img));

    // A chunk length past the end of the data.
    auto cut = chunked({{"IHDR", ihdr(1, 1, 8, 2)}, {"IDAT", zlib_of(one_row)}, {"IEND", {}}});
    cut[8 + 25 + 3] = 0xFF;
    EXPECT_FALSE(ours(cut, &img));

    // The signature alone is not enough.
    std::vector<uint8_t> sig(cut.begin(), cut.begin() + 8);
    EXPECT_FALSE(ours(sig, &img));
}

namespace
{

} // namespace

TEST(PngWriter, FilesDecodeInLibpngToTheWrittenPixels)
{
    const unsigned w = 37, h = 23;
    std::vector<uint8_t> bgr(w * h * 3);
    for (unsigned y = 0; y < h; y++)
        for (unsigned x = 0; x < w; x++)
        {
            uint8_t *p = &bgr[(y * w + x) * 3];
            p[0] = (uint8_t)(x * 5);       // blue
            p[1] = (uint8_t)(y * 11 ^ x);  // green
            p[2] = (uint8_t)(200 - x * y); // red
        }
    std::string path = home() + "/written.png";
    ASSERT_TRUE(vpng_save_image_bgr24(path.c_str(), bgr.data(), w, h, (int)w * 3));
    FILE *f = fopen(path.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    std::vector<uint8_t> file;
    int c;
    while ((c = fgetc(f)) != EOF)
        file.push_back((uint8_t)c);
    fclose(f);

    std::vector<uint32_t> got;
    unsigned gw, gh;
    ASSERT_TRUE(libpng_read(file, &got, &gw, &gh));
    ASSERT_EQ(gw, w);
    ASSERT_EQ(gh, h);
    for (unsigned i = 0; i < w * h; i++)
    {
        uint32_t want = 0xFF000000u | ((uint32_t)bgr[i * 3 + 2] << 16) |
                        ((uint32_t)bgr[i * 3 + 1] << 8) | bgr[i * 3];
        ASSERT_EQ(got[i], want) << i;
    }
    // Our own reader agrees, and libpng found no CRC error above (it checks them).
    texture_image img;
    ASSERT_TRUE(ours(file, &img));
    EXPECT_EQ(std::vector<uint32_t>(img.pixels, img.pixels + w * h), got);
    free(img.pixels);
}

namespace
{
intf_stream_t *open_writable_memory(void *buf, uint64_t size)
{
    intf_stream_t *s = (intf_stream_t *)calloc(1, sizeof(intf_stream_t));
    s->type = INTF_STREAM_MEMORY;
    s->buf = (uint8_t *)buf;
    s->size = size;
    s->writable = true;
    if (!intf_stream_open(s, nullptr, 0))
    {
        free(s);
        return nullptr;
    }
    return s;
}
} // namespace

TEST(PngWriter, FilterChoiceAndFailedWrites)
{
    // A flat 2x2 image: row 0 takes Sub, row 1 takes Up; the filter bytes are in the IDAT data.
    uint8_t flat[12];
    for (int i = 0; i < 12; i += 3)
        flat[i] = 9, flat[i + 1] = 8, flat[i + 2] = 7;
    std::vector<uint8_t> buf(4096);
    intf_stream_t *s = open_writable_memory(buf.data(), buf.size());
    ASSERT_NE(s, nullptr);
    ASSERT_TRUE(vpng_save_image_stream(flat, s, 2, 2, 6));
    int64_t written = intf_stream_tell(s);
    intf_stream_close(s);
    free(s);
    size_t idat = 8 + 25 + 8;
    uLongf n = 64;
    std::vector<uint8_t> raw(n);
    uint32_t clen = ((uint32_t)buf[idat - 8] << 24) | ((uint32_t)buf[idat - 7] << 16) |
                    ((uint32_t)buf[idat - 6] << 8) | buf[idat - 5];
    ASSERT_LT(idat + clen, (size_t)written);
    ASSERT_EQ(Z_OK, uncompress(raw.data(), &n, &buf[idat], clen));
    ASSERT_EQ(n, 14u);
    EXPECT_EQ(raw[0], 1); // Sub
    EXPECT_EQ(raw[7], 2); // Up

    // A stream that takes the signature and nothing more: the writer reports failure.
    uint8_t small[8];
    s = open_writable_memory(small, sizeof(small));
    ASSERT_NE(s, nullptr);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(vpng_save_image_stream(flat, s, 2, 2, 6));
    EXPECT_NE(testing::internal::GetCapturedStderr().find("[VPNG]: Error in line 240."),
              std::string::npos);
    intf_stream_close(s);
    free(s);
}

TEST(PngReader, RefusesImageDataTooShortForTheHeader)
{
    // An interlaced 3 x 167772196 image with a dozen bytes of IDAT: refused without taking
    // gigabytes for the inflate buffer.
    std::vector<uint8_t> raw(40, 0);
    auto tall =
        chunked({{"IHDR", ihdr(3, 0x0A000024, 8, 2, 1)}, {"IDAT", zlib_of(raw)}, {"IEND", {}}});
    texture_image img;
    EXPECT_FALSE(ours(tall, &img));
    EXPECT_EQ(img.pixels, nullptr);
}

// Image data that inflates to fewer rows than the header declares is refused before the pixel
// block (4 bytes a pixel, 32 times the rows of a 1-bit image) is taken.
TEST(PngReader, RefusesShortImageDataBeforeTakingThePixelBlock)
{
    for (uint8_t interlace : {0, 1})
    {
        // 8192 x 8192 at 1 bit: 8.4 MB of rows, a 256 MiB pixel block. Stored (level 0)
        // deflate keeps the data long enough to pass the expansion bound.
        std::vector<uint8_t> raw(10000, 0);
        uLongf n = compressBound(raw.size());
        std::vector<uint8_t> stored(n);
        ASSERT_EQ(compress2(stored.data(), &n, raw.data(), raw.size(), 0), Z_OK);
        stored.resize(n);
        auto file =
            chunked({{"IHDR", ihdr(8192, 8192, 1, 0, interlace)}, {"IDAT", stored}, {"IEND", {}}});
        texture_image img;
        bool ok = true;
        size_t largest = allocation_probe::largest_during([&] { ok = ours(file, &img); });
        EXPECT_FALSE(ok) << (int)interlace;
        if (allocation_probe::available())
        {
            EXPECT_LT(largest, 32u << 20) << (int)interlace;
        }
    }
    // The same size of image with all its rows decodes.
    std::vector<uint8_t> rows((8192 / 8 + 1) * 64, 0);
    auto whole = chunked({{"IHDR", ihdr(8192, 64, 1, 0)}, {"IDAT", zlib_of(rows)}, {"IEND", {}}});
    texture_image img;
    ASSERT_TRUE(ours(whole, &img));
    EXPECT_EQ(img.pixels[8192 * 64 - 1], 0xFF000000u);
    free(img.pixels);
}

// A picture wider than any texture is refused from its header, before it is decoded; one at the
// widest a texture takes still decodes.
TEST(PngReader, PicturesWiderThanATextureAreRefusedFromTheirHeader)
{
    for (uint32_t width : {16384u, 16385u})
    {
        std::vector<uint8_t> rows(((width + 7) / 8 + 1) * 4, 0);
        auto file =
            chunked({{"IHDR", ihdr(width, 4, 1, 0)}, {"IDAT", zlib_of(rows)}, {"IEND", {}}});
        texture_image img{};
        bool ok =
            image_texture_load_buffer(IMAGE_TYPE_PNG, file.data(), file.size(), &img, 24, 16, 8, 0);
        EXPECT_EQ(ok, width == 16384u) << width;
        free(img.pixels);
    }
}
