// The DXGI format helpers: one table of conversions (one pixel each, bytes in memory order), the
// cases that must leave the destination alone, the fallback lists and the pass-format mapping.
#include "4_platform/gfx/backends/dxgi_common.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{

// Runs the pixel converter, the fallback lookup and the pass-format lookup on fixed inputs and
// compares the results with literal values. The conversion tests go from single pixels in a table,
// through a rectangle with padded rows and a wide one, to arguments that must be refused. Where
// skipped or padding bytes matter, the destination is first filled with a marker byte, so that
// what the converter left alone can be told from what it wrote. The tests share no state and can
// run in any order.
struct convert_case
{
    const char *what;
    DXGI_FORMAT src;
    std::vector<uint8_t> in;
    DXGI_FORMAT dst;
    // Its length also sizes the destination, so it must hold exactly one pixel of dst: four bytes
    // for the 32-bit formats, two for the 16-bit ones, one for R8 and A8.
    std::vector<uint8_t> out;
};

TEST(DxgiConvert, OnePixelTable)
{
    // In the private layout alpha sits in the lowest nibble, followed by red, green and blue: the
    // word 0x4321 reads as A 1, R 2, G 3, B 4.
    const DXGI_FORMAT rgba8 = DXGI_FORMAT_R8G8B8A8_UNORM, bgra8 = DXGI_FORMAT_B8G8R8A8_UNORM,
                      bgrx8 = DXGI_FORMAT_B8G8R8X8_UNORM, b565 = DXGI_FORMAT_B5G6R5_UNORM,
                      b5551 = DXGI_FORMAT_B5G5R5A1_UNORM, b4444 = DXGI_FORMAT_B4G4R4A4_UNORM,
                      a4444 = DXGI_FORMAT_PRIVATE_A4R4G4B4, r8 = DXGI_FORMAT_R8_UNORM,
                      a8 = DXGI_FORMAT_A8_UNORM;
    // Widening repeats the top bits, so a full channel stays full: in 0x8410 the 5-bit red 16
    // becomes 16 * 8 + 16 / 4 = 132 (0x84) and the 6-bit green 32 becomes 32 * 4 + 32 / 16 = 130
    // (0x82). Narrowing drops the low bits: 0x44, 0x33, 0x22 become 8, 12, 4, packed as 0x4184 and
    // stored low byte first.
    const convert_case cases[] = {
        {"565 magenta widens to full bytes", b565, {0x1F, 0xF8}, bgra8, {0xFF, 0x00, 0xFF, 0xFF}},
        {"565 mid values replicate their top bits",
         b565,
         {0x10, 0x84},
         rgba8,
         {0x84, 0x82, 0x84, 0xFF}},
        {"rgba8 to 565 truncates", rgba8, {0x44, 0x33, 0x22, 0x99}, b565, {0x84, 0x41}},
        {"4-bit 0xF widens to 0xFF", b4444, {0xFF, 0xFF}, rgba8, {0xFF, 0xFF, 0xFF, 0xFF}},
        {"4-bit 0x1 widens to 0x11", b4444, {0x11, 0x11}, rgba8, {0x11, 0x11, 0x11, 0x11}},
        {"4-bit 8 widens to 5-bit 17", b4444, {0x88, 0x88}, b5551, {0x31, 0xC6}},
        {"1-bit alpha set widens to 0xFF", b5551, {0x00, 0x80}, rgba8, {0x00, 0x00, 0x00, 0xFF}},
        {"1-bit alpha clear stays 0", b5551, {0xFF, 0x7F}, rgba8, {0xFF, 0xFF, 0xFF, 0x00}},
        {"1-bit alpha set to 4-bit is 0xF", b5551, {0x00, 0x80}, b4444, {0x00, 0xF0}},
        {"private A4R4G4B4 reorders nibbles", a4444, {0x21, 0x43}, rgba8, {0x22, 0x33, 0x44, 0x11}},
        {"bgra8 to private A4R4G4B4", bgra8, {0x40, 0x30, 0x20, 0x10}, a4444, {0x21, 0x43}},
        {"R8 fills G and B with 0, alpha opaque", r8, {0x7A}, rgba8, {0x7A, 0x00, 0x00, 0xFF}},
        {"A8 to a colour-only format is zero", a8, {0xC3}, bgrx8, {0x00, 0x00, 0x00, 0x00}},
        {"A8 keeps its alpha in rgba8", a8, {0xC3}, rgba8, {0x00, 0x00, 0x00, 0xC3}},
        {"no alpha to A8 is 0xFF", b565, {0x00, 0x00}, a8, {0xFF}},
        {"X8 source: alpha opaque whatever the top byte",
         bgrx8,
         {0x01, 0x02, 0x03, 0x00},
         bgra8,
         {0x01, 0x02, 0x03, 0xFF}},
        {"X8 destination: unused byte written 0",
         rgba8,
         {0x01, 0x02, 0x03, 0x80},
         bgrx8,
         {0x03, 0x02, 0x01, 0x00}},
        {"bgra8 to bgrx8 is a plain copy (alpha kept)",
         bgra8,
         {0x01, 0x02, 0x03, 0x80},
         bgrx8,
         {0x01, 0x02, 0x03, 0x80}},
        {"rgba8 to bgra8 swaps R and B",
         rgba8,
         {0x01, 0x02, 0x03, 0x04},
         bgra8,
         {0x03, 0x02, 0x01, 0x04}},
        {"rgba8 to R8 keeps R", rgba8, {0x5A, 0x02, 0x03, 0x04}, r8, {0x5A}},
    };
    for (const convert_case &c : cases)
    {
        // 0xEE occurs in no expected result, so a byte the conversion fails to write shows up in
        // the comparison.
        std::vector<uint8_t> got(c.out.size(), 0xEE);
        dxgi_convert_pixels(1, 1, c.src, 0, c.in.data(), c.dst, 0, got.data());
        EXPECT_EQ(got, c.out) << c.what;
    }
}

TEST(DxgiConvert, RowsFollowTheirPitches)
{
    // 2x2 of 565 with a padded source pitch, into a padded bgra8 destination.
    const uint16_t src[2][3] = {{0xF800, 0x07E0, 0xDEAD}, {0x001F, 0xFFFF, 0xBEEF}};
    // A row is two 4-byte pixels and 4 bytes of padding, which must still be 0xEE afterwards. The
    // source pitch of 6 bytes steps over the third value of each row.
    std::vector<uint8_t> dst(2 * 12, 0xEE);
    dxgi_convert_pixels(2, 2, DXGI_FORMAT_B5G6R5_UNORM, 6, src, DXGI_FORMAT_B8G8R8A8_UNORM, 12,
                        dst.data());
    const std::vector<uint8_t> want = {
        0x00, 0x00, 0xFF, 0xFF, 0x00, 0xFF, 0x00, 0xFF, 0xEE, 0xEE, 0xEE, 0xEE,
        0xFF, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xEE, 0xEE, 0xEE, 0xEE,
    };
    EXPECT_EQ(dst, want);

    // A wider rectangle goes through the many-pixels path and must agree with pixel-by-pixel.
    std::vector<uint32_t> wide(37 * 3);
    // The multiplier, cut to 32 bits, varies all four channels from pixel to pixel. A width of 37
    // leaves a remainder after blocks of 2, 4, 8 or 16 pixels.
    for (size_t i = 0; i < wide.size(); i++)
        wide[i] = (uint32_t)(i * 0x9E3779B9u);
    std::vector<uint16_t> packed(37 * 3), single(37 * 3);
    // Pitch 0 means rows without gaps: 148 bytes in the source and 74 in the destination.
    dxgi_convert_pixels(37, 3, DXGI_FORMAT_R8G8B8A8_UNORM, 0, wide.data(),
                        DXGI_FORMAT_B4G4R4A4_UNORM, 0, packed.data());
    for (size_t i = 0; i < wide.size(); i++)
        dxgi_convert_pixels(1, 1, DXGI_FORMAT_R8G8B8A8_UNORM, 0, &wide[i],
                            DXGI_FORMAT_B4G4R4A4_UNORM, 0, &single[i]);
    EXPECT_EQ(packed, single);
}

TEST(DxgiConvert, BadArgumentsLeaveTheDestinationUntouched)
{
    const uint32_t src[4] = {0x11223344, 0x55667788, 0x99AABBCC, 0xDDEEFF00};
    struct bad
    {
        const char *what;
        int w, h;
        DXGI_FORMAT sf, df;
    } cases[] = {
        {"width 0", 0, 1, DXGI_FORMAT_R8G8B8A8_UNORM, DXGI_FORMAT_B8G8R8A8_UNORM},
        {"negative height", 2, -1, DXGI_FORMAT_R8G8B8A8_UNORM, DXGI_FORMAT_B8G8R8A8_UNORM},
        {"unknown source", 2, 2, DXGI_FORMAT_R16G16B16A16_FLOAT, DXGI_FORMAT_B8G8R8A8_UNORM},
        {"unknown destination", 2, 2, DXGI_FORMAT_R8G8B8A8_UNORM, DXGI_FORMAT_R32_FLOAT},
        {"same unknown format both sides", 2, 2, DXGI_FORMAT_R8G8_UNORM, DXGI_FORMAT_R8G8_UNORM},
    };
    for (const bad &c : cases)
    {
        // 16 bytes are 2 x 2 pixels of four bytes, and 0xA5 is not among the source bytes, so even
        // a plain copy would be noticed. That matters for the last case, where equal formats must
        // not bypass the format check.
        std::vector<uint8_t> dst(16, 0xA5);
        dxgi_convert_pixels(c.w, c.h, c.sf, 0, src, c.df, 0, dst.data());
        EXPECT_EQ(dst, std::vector<uint8_t>(16, 0xA5)) << c.what;
    }
}

TEST(DxgiFormats, FallbackLists)
{
    // Collects a zero-terminated list; a null list gives an empty vector, and the bound of 16 ends
    // the walk if the terminator is absent.
    auto list = [](DXGI_FORMAT f)
    {
        std::vector<uint32_t> v;
        const DXGI_FORMAT *l = dxgi_format_fallbacks(f);
        for (int i = 0; l && l[i] && i < 16; i++)
            v.push_back(l[i]);
        return v;
    };
    // The order is part of the check, and these lists begin with the requested format itself.
    EXPECT_EQ(list(DXGI_FORMAT_R32G32B32A32_FLOAT), (std::vector<uint32_t>{2, 10, 6, 26}));
    EXPECT_EQ(list(DXGI_FORMAT_R16G16B16A16_FLOAT), (std::vector<uint32_t>{10, 2, 6, 26}));
    EXPECT_EQ(list(DXGI_FORMAT_R8G8B8A8_UNORM_SRGB), (std::vector<uint32_t>{29, 28, 87, 88}));
    EXPECT_EQ(list(DXGI_FORMAT_A8_UNORM), (std::vector<uint32_t>{65, 61, 49, 28, 87}));
    EXPECT_EQ(list(DXGI_FORMAT_B5G6R5_UNORM), (std::vector<uint32_t>{85, 88, 87, 28}));
    // The menu's private layout falls back to real formats only.
    EXPECT_EQ(list(DXGI_FORMAT_PRIVATE_A4R4G4B4), (std::vector<uint32_t>{115, 87, 28}));
    // A format without a list gives null, not an empty list, so a caller has to test the pointer
    // before reading it.
    EXPECT_EQ(dxgi_format_fallbacks(DXGI_FORMAT_R32_FLOAT), nullptr);
    EXPECT_EQ(dxgi_format_fallbacks(DXGI_FORMAT_UNKNOWN), nullptr);
}

TEST(DxgiFormats, PassFormats)
{
    // Values outside 1 to 30 must give 0 (DXGI_FORMAT_UNKNOWN), negative ones included: 30 still
    // maps to 2, while 31 maps to 0.
    const struct
    {
        int pass;
        uint32_t dxgi;
    } cases[] = {{0, 0},   {31, 0},  {-1, 0},  {1000, 0}, {1, 61},  {7, 28},
                 {10, 29}, {11, 24}, {15, 54}, {21, 10},  {24, 41}, {30, 2}};
    for (const auto &c : cases)
        EXPECT_EQ((uint32_t)pass_format_to_dxgi(c.pass), c.dxgi) << "pass format " << c.pass;
}

} // namespace
