// JPEG reader against libjpeg: baseline, progressive, subsampled, grey and restart-interval
// files written by libjpeg must decode within 1 of what libjpeg decodes from them.
#include "support/allocation_probe.h"

#include <formats/image.h>
#include <formats/vjpeg.h>
#include <formats/vjpeg_kernels.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <jpeglib.h>
#include <vector>

namespace
{
struct Settings
{
    int components;
    int h0, v0; // luma sampling factors (chroma 1x1)
    bool progressive;
    int restart_rows;
    int quality;
};

std::vector<uint8_t> libjpeg_write(unsigned w, unsigned h, const Settings &s)
{
    jpeg_compress_struct c;
    jpeg_error_mgr err;
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    unsigned char *out = nullptr;
    unsigned long out_len = 0;
    jpeg_mem_dest(&c, &out, &out_len);
    c.image_width = w;
    c.image_height = h;
    c.input_components = s.components;
    c.in_color_space = s.components == 1 ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, s.quality, TRUE);
    if (s.components == 3)
    {
        c.comp_info[0].h_samp_factor = s.h0;
        c.comp_info[0].v_samp_factor = s.v0;
    }
    if (s.progressive)
        jpeg_simple_progression(&c);
    c.restart_in_rows = s.restart_rows;
    jpeg_start_compress(&c, TRUE);
    std::vector<uint8_t> row(w * s.components);
    while (c.next_scanline < h)
    {
        unsigned y = c.next_scanline;
        for (unsigned x = 0; x < w; x++)
            for (int k = 0; k < s.components; k++)
                row[x * s.components + k] =
                    (uint8_t)((x * 7 + y * 3) * (k + 1) + ((x ^ y) & 16) * 4 + k * 50);
        JSAMPROW rp = row.data();
        jpeg_write_scanlines(&c, &rp, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    std::vector<uint8_t> file(out, out + out_len);
    free(out);
    return file;
}

std::vector<uint32_t> libjpeg_read(const std::vector<uint8_t> &file, unsigned *w, unsigned *h)
{
    jpeg_decompress_struct d;
    jpeg_error_mgr err;
    d.err = jpeg_std_error(&err);
    jpeg_create_decompress(&d);
    jpeg_mem_src(&d, file.data(), file.size());
    jpeg_read_header(&d, TRUE);
    d.out_color_space = JCS_RGB;
    jpeg_start_decompress(&d);
    *w = d.output_width;
    *h = d.output_height;
    std::vector<uint8_t> row(*w * 3);
    std::vector<uint32_t> px;
    while (d.output_scanline < d.output_height)
    {
        JSAMPROW rp = row.data();
        jpeg_read_scanlines(&d, &rp, 1);
        for (unsigned x = 0; x < *w; x++)
            px.push_back(0xFF000000u | ((uint32_t)row[x * 3] << 16) |
                         ((uint32_t)row[x * 3 + 1] << 8) | row[x * 3 + 2]);
    }
    jpeg_finish_decompress(&d);
    jpeg_destroy_decompress(&d);
    return px;
}

int max_channel_diff(uint32_t a, uint32_t b)
{
    int m = 0;
    for (int s = 0; s < 32; s += 8)
    {
        int d = abs((int)((a >> s) & 0xFF) - (int)((b >> s) & 0xFF));
        m = d > m ? d : m;
    }
    return m;
}
} // namespace

TEST(JpegReader, WithinOneOfLibjpeg)
{
    const Settings cases[] = {
        {3, 1, 1, false, 0, 90}, {3, 2, 2, false, 0, 75}, {3, 2, 1, false, 0, 85},
        {1, 1, 1, false, 0, 80}, {3, 2, 2, true, 0, 75},  {3, 1, 1, true, 0, 95},
        {1, 1, 1, true, 0, 70},  {3, 2, 2, false, 1, 80}, {3, 2, 2, true, 2, 60},
    };
    const unsigned sizes[][2] = {{1, 1}, {17, 9}, {64, 48}, {33, 70}};
    for (const Settings &s : cases)
        for (auto &sz : sizes)
        {
            SCOPED_TRACE(testing::Message() << "comps " << s.components << " " << s.h0 << "x"
                                            << s.v0 << " prog " << s.progressive << " rst "
                                            << s.restart_rows << " " << sz[0] << "x" << sz[1]);
            auto file = libjpeg_write(sz[0], sz[1], s);
            unsigned w, h;
            auto want = libjpeg_read(file, &w, &h);
            texture_image img = {};
            ASSERT_TRUE(image_texture_load_buffer(IMAGE_TYPE_JPEG, file.data(), file.size(), &img,
                                                  24, 16, 8, 0));
            ASSERT_EQ(img.width, w);
            ASSERT_EQ(img.height, h);
            int worst = 0;
            for (size_t i = 0; i < want.size(); i++)
            {
                int d = max_channel_diff(img.pixels[i], want[i]);
                worst = d > worst ? d : worst;
            }
            EXPECT_LE(worst, 1);
            free(img.pixels);
        }
}

TEST(JpegReader, RefusesTruncatedAndForeignData)
{
    auto file = libjpeg_write(16, 16, {3, 2, 2, false, 0, 80});
    texture_image img = {};
    // Cut inside the headers.
    EXPECT_FALSE(image_texture_load_buffer(IMAGE_TYPE_JPEG, file.data(), 100, &img, 24, 16, 8, 0));
    EXPECT_EQ(img.pixels, nullptr);
    // Not a JPEG at all.
    const uint8_t png[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    EXPECT_FALSE(image_texture_load_buffer(IMAGE_TYPE_JPEG, png, 8, &img, 24, 16, 8, 0));
    // A frame header claiming a 2 GiB image.
    for (size_t i = 0; i + 9 < file.size(); i++)
        if (file[i] == 0xFF && file[i + 1] == 0xC0)
        {
            file[i + 5] = 0xFF;
            file[i + 6] = 0xFF;
            file[i + 7] = 0xFF;
            file[i + 8] = 0xFF;
            break;
        }
    EXPECT_FALSE(
        image_texture_load_buffer(IMAGE_TYPE_JPEG, file.data(), file.size(), &img, 24, 16, 8, 0));
}

namespace
{
// A grey image whose every block is coded with the fewest bits there are: one-bit codes for
// "DC difference 0" and for "end of block", the data all zero bits. A sequential scan takes two
// bits a block, the first (DC) scan of a progressive image one. Tables come before the frame
// header, so that after it there is little more than the entropy-coded data.
std::vector<uint8_t> fewest_bits_jpeg(unsigned w, unsigned h, bool progressive)
{
    std::vector<uint8_t> f = {0xFF, 0xD8, 0xFF, 0xDB, 0, 67, 0};
    f.insert(f.end(), 64, 1);
    for (int table : {0x00, 0x10}) // DC 0 and AC 0: one code of length 1, symbol 0
    {
        f.insert(f.end(), {0xFF, 0xC4, 0, 20, (uint8_t)table, 1});
        f.insert(f.end(), 15, 0);
        f.push_back(0);
    }
    f.insert(f.end(), {0xFF, (uint8_t)(progressive ? 0xC2 : 0xC0), 0, 11, 8, (uint8_t)(h >> 8),
                       (uint8_t)h, (uint8_t)(w >> 8), (uint8_t)w, 1, 1, 0x11, 0});
    f.insert(f.end(), {0xFF, 0xDA, 0, 8, 1, 1, 0x00, 0, (uint8_t)(progressive ? 0 : 63), 0});
    size_t blocks = (size_t)((w + 7) / 8) * ((h + 7) / 8);
    f.insert(f.end(), (blocks * (progressive ? 1 : 2) + 7) / 8, 0);
    f.insert(f.end(), {0xFF, 0xD9});
    return f;
}
} // namespace

// The frame header's size is checked against the data after it before the coefficient planes
// are taken: the least a block can be coded in decides.
TEST(JpegReader, FrameSizeMustFitTheDataThatFollows)
{
    for (bool progressive : {false, true})
    {
        auto least = fewest_bits_jpeg(256, 256, progressive);
        texture_image img = {};
        ASSERT_TRUE(image_texture_load_buffer(IMAGE_TYPE_JPEG, least.data(), least.size(), &img, 24,
                                              16, 8, 0))
            << progressive;
        EXPECT_EQ(img.width, 256u);
        EXPECT_EQ(img.pixels[0], 0xFF808080u);
        EXPECT_EQ(img.pixels[256 * 256 - 1], 0xFF808080u);
        free(img.pixels);

        // The same data under a frame header of 16000 x 16000.
        auto forged = least;
        for (size_t i = 0; i + 9 < forged.size(); i++)
            if (forged[i] == 0xFF && (forged[i + 1] == 0xC0 || forged[i + 1] == 0xC2))
            {
                forged[i + 5] = forged[i + 7] = 16000 >> 8;
                forged[i + 6] = forged[i + 8] = 16000 & 0xFF;
                break;
            }
        bool ok = true;
        size_t largest = allocation_probe::largest_during(
            [&]
            {
                ok = image_texture_load_buffer(IMAGE_TYPE_JPEG, forged.data(), forged.size(), &img,
                                               24, 16, 8, 0);
            });
        EXPECT_FALSE(ok) << progressive;
        if (allocation_probe::available())
        {
            EXPECT_LT(largest, 1u << 20) << progressive;
        }
    }
}

namespace
{
std::vector<uint32_t> decode_with(const std::vector<uint8_t> &file, bool vector_forms, unsigned *w,
                                  unsigned *h)
{
    vjpeg_t *dec = vjpeg_new();
    vjpeg_set_vector_forms(dec, vector_forms);
    vjpeg_set_buffer(dec, file.data());
    void *px = nullptr;
    std::vector<uint32_t> out;
    if (vjpeg_process_image(dec, &px, file.size(), w, h) == IMAGE_STEP_END)
    {
        out.assign((uint32_t *)px, (uint32_t *)px + (size_t)*w * *h);
        free(px);
    }
    vjpeg_free(dec);
    return out;
}
} // namespace

TEST(JpegReader, VectorFormsDecodeTheSameBytesAsScalar)
{
    if (!vjpeg_kernels::have_sse2_forms())
        GTEST_SKIP() << "no SSE2 forms in this build";
    const Settings cases[] = {
        {3, 2, 2, false, 0, 75}, {3, 2, 1, false, 0, 85}, {3, 1, 1, false, 0, 100},
        {1, 1, 1, false, 0, 80}, {3, 2, 2, true, 0, 75},  {3, 1, 1, true, 2, 95},
    };
    const unsigned sizes[][2] = {{1, 1}, {33, 70}, {61, 17}};
    for (const Settings &s : cases)
        for (auto &sz : sizes)
        {
            SCOPED_TRACE(testing::Message()
                         << "comps " << s.components << " " << s.h0 << "x" << s.v0 << " prog "
                         << s.progressive << " q " << s.quality << " " << sz[0] << "x" << sz[1]);
            auto file = libjpeg_write(sz[0], sz[1], s);
            unsigned w1 = 0, h1 = 0, w2 = 0, h2 = 0;
            auto vec = decode_with(file, true, &w1, &h1);
            auto sca = decode_with(file, false, &w2, &h2);
            ASSERT_EQ(vec.size(), (size_t)sz[0] * sz[1]);
            ASSERT_EQ(w1, w2);
            ASSERT_EQ(h1, h2);
            EXPECT_TRUE(vec == sca);
        }
}

TEST(JpegKernels, EachVectorFormMatchesScalarOnRandomInput)
{
    using namespace vjpeg_kernels;
    if (!have_sse2_forms())
        GTEST_SKIP() << "no SSE2 forms in this build";
    uint32_t seed = 12345;
    auto rnd = [&]()
    {
        seed = seed * 1103515245u + 12345u;
        return seed >> 8;
    };
    // Inverse DCT: blocks from DC-only to dense, small and huge coefficients (the vector form
    // must hand those it cannot do exactly in 32 bits to the scalar form), any quantiser.
    for (int iter = 0; iter < 4000; iter++)
    {
        alignas(16) int16_t coef[64];
        alignas(16) uint16_t q[64];
        static const int ranges[] = {4, 64, 1024, 32768}, qmaxes[] = {1, 16, 255, 65535};
        int range = ranges[iter % 4];
        int qmax = qmaxes[(iter / 4) % 4];
        int density = iter % 3; /* 0: DC only, 1: sparse, 2: dense */
        for (int i = 0; i < 64; i++)
        {
            bool on = i == 0 || density == 2 || (density == 1 && rnd() % 8 == 0);
            coef[i] = on ? (int16_t)((int)(rnd() % (2 * range)) - range) : 0;
            q[i] = (uint16_t)(1 + rnd() % qmax);
        }
        uint8_t a[8 * 11], b[8 * 11];
        memset(a, 0xAA, sizeof a);
        memset(b, 0xAA, sizeof b);
        idct_scalar(coef, q, a, 11);
        idct_sse2(coef, q, b, 11);
        ASSERT_EQ(0, memcmp(a, b, sizeof a)) << "idct block " << iter;
    }
    // 2x2 upsampling rows of every short width and some long ones, both output widths.
    for (int w = 1; w < 80; w++)
        for (int odd = 0; odd < 2; odd++)
        {
            std::vector<uint8_t> nr(w), fr(w);
            for (int i = 0; i < w; i++)
            {
                nr[i] = (uint8_t)(w % 5 == 0 ? (i & 1) * 255 : rnd());
                fr[i] = (uint8_t)(w % 5 == 0 ? 255 - (i & 1) * 255 : rnd());
            }
            int out_w = 2 * w - odd;
            std::vector<uint8_t> a(out_w + 16, 0x55), b(out_w + 16, 0x55);
            up2x2_scalar(nr.data(), fr.data(), w, a.data(), out_w);
            up2x2_sse2(nr.data(), fr.data(), w, b.data(), out_w);
            ASSERT_TRUE(a == b) << "upsample width " << w << " out " << out_w;
        }
    // Colour conversion: every Y/Cb/Cr corner and random rows of lengths around the group size.
    for (int n = 0; n < 40; n++)
    {
        std::vector<uint8_t> y(n), cb(n), cr(n);
        for (int i = 0; i < n; i++)
        {
            unsigned r = rnd();
            y[i] = (uint8_t)(n % 4 == 0 ? ((r & 1) ? 255 : 0) : r);
            cb[i] = (uint8_t)(n % 4 == 0 ? ((r & 2) ? 255 : 0) : r >> 8);
            cr[i] = (uint8_t)(n % 4 == 0 ? ((r & 4) ? 255 : 0) : r >> 16);
        }
        std::vector<uint32_t> a(n + 1, 7), b(n + 1, 7);
        ycc_scalar(y.data(), cb.data(), cr.data(), a.data(), n);
        ycc_sse2(y.data(), cb.data(), cr.data(), b.data(), n);
        ASSERT_TRUE(a == b) << "colour row of " << n;
    }
    for (int v = 0; v < 1 << 24; v += 61)
    {
        uint8_t y[8], cb[8], cr[8];
        for (int i = 0; i < 8; i++)
        {
            int c = v + i * 7;
            y[i] = (uint8_t)c, cb[i] = (uint8_t)(c >> 8), cr[i] = (uint8_t)(c >> 16);
        }
        uint32_t a[8], b[8];
        ycc_scalar(y, cb, cr, a, 8);
        ycc_sse2(y, cb, cr, b, 8);
        ASSERT_EQ(0, memcmp(a, b, sizeof a)) << "colour triple " << v;
    }
}
