// The picture of the VI's output: register sets built here, over frame buffers whose every pixel
// names its own position, against the rows and columns that a television shows.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "custom/video/vi_framebuffer.h"
#include "device/rcp/vi/vi_controller.h"

namespace
{

constexpr uint32_t kBase = 0x100000;
constexpr size_t kDram = 0x800000;

// The colour stored for frame buffer pixel (x, y): the position in the colour bits.
uint32_t word32(unsigned x, unsigned y)
{
    return ((x & 0xFF) << 24) | ((((x >> 8) & 0xF) | ((y >> 8) << 4)) << 16) | ((y & 0xFF) << 8) |
           0xFF;
}

uint16_t word16(unsigned x, unsigned y)
{
    return uint16_t(((x & 31) << 11) | (((x >> 5) & 31) << 6) | ((y & 31) << 1) | 1);
}

unsigned expand5(unsigned v)
{
    return (v << 3) | (v >> 2);
}

// The 0x00RRGGBB that pixel (x, y) must show as.
uint32_t shown(unsigned bpp, unsigned x, unsigned y)
{
    if (bpp == 32)
    {
        return word32(x, y) >> 8;
    }
    const uint16_t p = word16(x, y);
    return (expand5((p >> 11) & 31) << 16) | (expand5((p >> 6) & 31) << 8) | expand5((p >> 1) & 31);
}

// RDRAM as the machine keeps it (host-order 32-bit words) with a frame buffer at `origin`.
std::vector<uint8_t> dram_with_frame_buffer(uint32_t origin, unsigned stride, unsigned bpp,
                                            unsigned lines)
{
    std::vector<uint8_t> dram(kDram, 0);
    for (unsigned y = 0; y < lines; ++y)
    {
        for (unsigned x = 0; x < stride; ++x)
        {
            const size_t a = origin + (size_t(y) * stride + x) * (bpp / 8);
            if (a + bpp / 8 > dram.size())
            {
                return dram;
            }
            if (bpp == 32)
            {
                const uint32_t w = word32(x, y);
                std::memcpy(&dram[a], &w, 4);
            }
            else
            {
                const uint16_t h = word16(x, y);
                std::memcpy(&dram[a ^ 2], &h, 2);
            }
        }
    }
    return dram;
}

struct Probe
{
    unsigned col, row;
    int fb_x, fb_y; // -1: black
};

struct Case
{
    const char *name;
    unsigned refresh;
    uint32_t status, origin, width, h_start, v_start, x_scale, y_scale;
    vi_field_record fields[2];
    unsigned want_width, want_height;
    std::vector<Probe> probes;
};

const vi_field_record kUnseen = {false, 0, 0};

} // namespace

TEST(ViPicture, WhatTheTelevisionShows)
{
    const std::vector<Case> cases = {
        {"320x240 16-bit progressive: line 0 on row 0, one line per row, the 3 rows below black",
         60,
         0x2,
         kBase,
         320,
         0x006C02EC,
         0x002501FF,
         0x200,
         0x400,
         {kUnseen, kUnseen},
         320,
         240,
         {{0, 0, 0, 0}, {319, 0, 319, 0}, {0, 16, 0, 16}, {100, 236, 100, 236}, {5, 237, -1, -1}}},
        {"640x240 32-bit progressive: each line on two rows from the top, 640x480 in all",
         60,
         0x3,
         kBase,
         640,
         0x006C02EC,
         0x002501FF,
         0x400,
         0x400,
         {kUnseen, kUnseen},
         640,
         480,
         {{0, 0, 0, 0},
          {0, 1, 0, 0},
          {639, 2, 639, 1},
          {0, 3, 0, 1},
          {10, 473, 10, 236},
          {10, 474, -1, -1}}},
        {"400x240 progressive: every column its own pixel, none left out or doubled",
         60,
         0x2,
         kBase,
         400,
         0x006C02EC,
         0x002501FF,
         0x280,
         0x400,
         {kUnseen, kUnseen},
         400,
         240,
         {{0, 0, 0, 0},
          {1, 0, 1, 0},
          {2, 0, 2, 0},
          {3, 0, 3, 0},
          {4, 0, 4, 0},
          {5, 0, 5, 0},
          {9, 10, 9, 10},
          {398, 0, 398, 0},
          {399, 0, 399, 0}}},
        {"320x240 with the active area 8 clocks right: the picture 4 columns right",
         60,
         0x2,
         kBase,
         320,
         0x007402F4,
         0x002501FF,
         0x200,
         0x400,
         {kUnseen, kUnseen},
         320,
         240,
         {{3, 0, -1, -1}, {4, 0, 0, 0}, {319, 0, 315, 0}}},
        {"320x240 with the active area 2 lines down: the picture a row down",
         60,
         0x2,
         kBase,
         320,
         0x006C02EC,
         0x00270201,
         0x200,
         0x400,
         {kUnseen, kUnseen},
         320,
         240,
         {{0, 0, -1, -1}, {0, 1, 0, 0}, {0, 237, 0, 236}, {0, 238, -1, -1}}},
        {"640x480 32-bit interlaced, both fields alike: woven from the first active line",
         60,
         0x243,
         kBase,
         640,
         0x006C02EC,
         0x002501FF,
         0x400,
         0x800,
         {kUnseen, kUnseen},
         640,
         480,
         {{0, 0, 0, 0}, {7, 1, 7, 1}, {639, 479, 639, 479}}},
        {"640x480 interlaced, the fields half a line apart by their Y offsets",
         60,
         0x243,
         kBase,
         640,
         0x006C02EC,
         0x002501FF,
         0x400,
         0x02000800,
         {{true, kBase, 0x02000800}, {true, kBase, 0x00000800}},
         640,
         480,
         {{3, 0, 3, 0}, {3, 1, 3, 1}, {3, 300, 3, 300}, {3, 301, 3, 301}}},
        {"640x480 interlaced, each field at its own origin, the lower one current",
         60,
         0x243,
         kBase + 640 * 4,
         640,
         0x006C02EC,
         0x002501FF,
         0x400,
         0x800,
         {{true, kBase, 0x800}, {true, kBase + 640 * 4, 0x800}},
         640,
         480,
         {{0, 0, 0, 0}, {0, 1, 0, 1}, {9, 101, 9, 101}, {9, 478, 9, 478}}},
        {"640x480 interlaced, each field at its own origin, the upper one current",
         60,
         0x243,
         kBase,
         640,
         0x006C02EC,
         0x002501FF,
         0x400,
         0x800,
         {{true, kBase + 640 * 4, 0x800}, {true, kBase, 0x800}},
         640,
         480,
         {{0, 0, 0, 0}, {0, 1, 0, 1}, {9, 101, 9, 101}}},
        {"an active area narrower than the window leaves black columns",
         60,
         0x2,
         kBase,
         320,
         0x008002D8,
         0x002501FF,
         0x200,
         0x400,
         {kUnseen, kUnseen},
         320,
         240,
         {{9, 0, -1, -1}, {10, 0, 0, 0}, {309, 0, 299, 0}, {310, 0, -1, -1}}},
        {"PAL 320x288 progressive: the 237 active lines of a 240-line mode in the middle",
         50,
         0x2,
         kBase,
         320,
         0x00800300,
         0x005F0239,
         0x200,
         0x400,
         {kUnseen, kUnseen},
         320,
         288,
         {{0, 23, -1, -1}, {0, 24, 0, 0}, {0, 260, 0, 236}, {0, 261, -1, -1}}},
        {"a frame buffer that runs past the end of RDRAM shows black there",
         60,
         0x243,
         uint32_t(kDram - 640 * 4 * 10),
         640,
         0x006C02EC,
         0x002501FF,
         0x400,
         0x800,
         {kUnseen, kUnseen},
         640,
         480,
         {{5, 9, 5, 9}, {5, 10, -1, -1}, {5, 479, -1, -1}}},
        {"a line that leaves RDRAM part of the way across shows its pixels up to the end",
         60,
         0x243,
         uint32_t(kDram - 640 * 4 * 10 - 100 * 4),
         640,
         0x006C02EC,
         0x002501FF,
         0x400,
         0x800,
         {kUnseen, kUnseen},
         640,
         480,
         {{639, 9, 639, 9}, {0, 10, 0, 10}, {99, 10, 99, 10}, {100, 10, -1, -1}}},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.name);
        const unsigned bpp = (c.status & 3) == 2 ? 16 : 32;
        // The frame buffer starts at the upper field's origin when the fields have their own.
        const uint32_t fb_origin =
            c.fields[0].seen ? std::min(c.fields[0].origin, c.fields[1].origin) : c.origin;
        const std::vector<uint8_t> dram = dram_with_frame_buffer(fb_origin, c.width, bpp, 600);
        vi_controller vi{};
        vi.expected_refresh_rate = c.refresh;
        vi.regs[VI_STATUS_REG] = c.status;
        vi.regs[VI_ORIGIN_REG] = c.origin;
        vi.regs[VI_WIDTH_REG] = c.width;
        vi.regs[VI_H_START_REG] = c.h_start;
        vi.regs[VI_V_START_REG] = c.v_start;
        vi.regs[VI_X_SCALE_REG] = c.x_scale;
        vi.regs[VI_Y_SCALE_REG] = c.y_scale;
        vi.fields[0] = c.fields[0];
        vi.fields[1] = c.fields[1];

        vi_frame frame;
        ASSERT_TRUE(vi_read_frame(&vi, dram.data(), dram.size(), &frame));
        EXPECT_EQ(frame.bpp, bpp);
        ASSERT_EQ(frame.width, c.want_width);
        ASSERT_EQ(frame.height, c.want_height);
        ASSERT_EQ(frame.pixels.size(), size_t(frame.width) * frame.height);
        for (const Probe &p : c.probes)
        {
            const uint32_t want = p.fb_x < 0 ? 0 : shown(bpp, unsigned(p.fb_x), unsigned(p.fb_y));
            EXPECT_EQ(frame.pixels[size_t(p.row) * frame.width + p.col], want)
                << "column " << p.col << " row " << p.row << " should show "
                << (p.fb_x < 0 ? std::string("black")
                               : "frame buffer (" + std::to_string(p.fb_x) + ", " +
                                     std::to_string(p.fb_y) + ")");
        }
    }
}

TEST(ViPicture, NothingShownWithoutAPicture)
{
    const std::vector<uint8_t> dram(kDram, 0);
    struct Blank
    {
        const char *name;
        uint32_t status, width, v_start, x_scale;
    };
    for (const Blank &b : {Blank{"blank mode", 0x0, 320, 0x002501FF, 0x200},
                           Blank{"no line width", 0x2, 0, 0x002501FF, 0x200},
                           Blank{"no active lines", 0x2, 320, 0x01FF0025, 0x200},
                           Blank{"no horizontal scale", 0x2, 320, 0x002501FF, 0}})
    {
        vi_controller vi{};
        vi.expected_refresh_rate = 60;
        vi.regs[VI_STATUS_REG] = b.status;
        vi.regs[VI_ORIGIN_REG] = kBase;
        vi.regs[VI_WIDTH_REG] = b.width;
        vi.regs[VI_H_START_REG] = 0x006C02EC;
        vi.regs[VI_V_START_REG] = b.v_start;
        vi.regs[VI_X_SCALE_REG] = b.x_scale;
        vi.regs[VI_Y_SCALE_REG] = 0x400;
        vi_frame frame;
        EXPECT_FALSE(vi_read_frame(&vi, dram.data(), dram.size(), &frame)) << b.name;
    }
}

// The anti-alias pass on a 32-bit picture: black all round, a red square covered whole from (10,
// 10) to (19, 19), and a ring of pixels around it of colour (31, 0, 0) with a partial coverage.
// The ring takes the colour behind it from the fully covered pixels around it (the second largest
// and second smallest of each channel, the pixel's own among them, less the pixel's) and moves
// 7 - coverage eighths of the way there. A side of the ring, between black and red: red 0 + 255 -
// 31 behind it, 31 + (193 * 7 + 4) / 8 = 200 at coverage 0, 31 + (193 * 3 + 4) / 8 = 103 at 4. A
// corner sees one red pixel among black ones: 31 behind it, 31 + (-31 * 7 + 4) / 8 rounded down,
// 4 (19 at coverage 4).
TEST(ViPicture, AntiAliasPassBlendsThePixelsOfPartialCoverage)
{
    struct AaCase
    {
        const char *name;
        uint32_t status;    // 32-bit, the anti-alias mode in bits 8-9
        uint32_t ringAlpha; // the ring's alpha byte: its coverage in the top three bits
        uint32_t side, corner, inside;
    };
    const AaCase cases[] = {
        {"mode 0, coverage 0", 0x3, 0x00, 200, 4, 255},
        {"mode 1, coverage 0", 0x103, 0x1F, 200, 4, 255},
        {"mode 0, coverage 4", 0x3, 0x80, 103, 19, 255},
        {"mode 0, coverage whole", 0x3, 0xE0, 31, 31, 255},
        {"mode 2: resampling only", 0x203, 0x00, 31, 31, 255},
        {"mode 3: replication", 0x303, 0x00, 31, 31, 255},
    };
    for (const AaCase &c : cases)
    {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> dram(kDram, 0);
        for (unsigned y = 0; y < 240; ++y)
        {
            for (unsigned x = 0; x < 320; ++x)
            {
                const bool square = x >= 10 && x < 20 && y >= 10 && y < 20;
                const bool ring = !square && x >= 9 && x <= 20 && y >= 9 && y <= 20;
                const uint32_t w = square ? 0xFF0000E0u
                                   : ring ? (31u << 24) | c.ringAlpha
                                          : 0x000000E0u;
                std::memcpy(&dram[kBase + (size_t(y) * 320 + x) * 4], &w, 4);
            }
        }
        vi_controller vi{};
        vi.expected_refresh_rate = 60;
        vi.regs[VI_STATUS_REG] = c.status;
        vi.regs[VI_ORIGIN_REG] = kBase;
        vi.regs[VI_WIDTH_REG] = 320;
        vi.regs[VI_H_START_REG] = 0x006C02EC;
        vi.regs[VI_V_START_REG] = 0x002501FF;
        vi.regs[VI_X_SCALE_REG] = 0x200;
        vi.regs[VI_Y_SCALE_REG] = 0x400;
        vi_frame frame;
        ASSERT_TRUE(vi_read_frame(&vi, dram.data(), dram.size(), &frame));
        ASSERT_EQ(frame.width, 320u);
        const auto at = [&](unsigned x, unsigned y) { return frame.pixels[size_t(y) * 320 + x]; };
        for (const auto &[x, y] :
             {std::pair{9u, 14u}, std::pair{20u, 14u}, std::pair{14u, 9u}, std::pair{14u, 20u}})
        {
            EXPECT_EQ(at(x, y), c.side << 16) << "ring side at " << x << ", " << y;
        }
        for (const auto &[x, y] : {std::pair{9u, 9u}, std::pair{20u, 20u}})
        {
            EXPECT_EQ(at(x, y), c.corner << 16) << "ring corner at " << x << ", " << y;
        }
        EXPECT_EQ(at(14, 14), c.inside << 16);
        EXPECT_EQ(at(5, 5), 0u);
    }
}

// A black picture of coverage 0 but for one red pixel covered whole: each pixel that has it among
// its six neighbours (a column either side on the lines above and below, two columns either side
// on its own line; by address, so that a neighbour past a line's end is the next line's start)
// blends towards it, 0 + (255 * 7 + 4) / 8 = 223, and every other pixel, with nothing covered
// around it, shows its own colour. The covered pixel sits at the picture's edges, where lines
// meet and where the lines above and below lie outside it, also in a picture that starts two
// bytes into RDRAM, where the lines above lie outside RDRAM.
TEST(ViPicture, AntiAliasPassFindsTheOneCoveredNeighbour)
{
    struct Placement
    {
        uint32_t origin;
        unsigned x, y;
    };
    const Placement placements[] = {{kBase, 0, 5},   {kBase, 1, 5},     {kBase, 319, 5},
                                    {kBase, 318, 5}, {kBase, 100, 0},   {kBase, 100, 239},
                                    {kBase, 0, 0},   {kBase, 319, 239}, {2, 0, 0},
                                    {2, 1, 0},       {2, 3, 1}};
    for (const auto &[origin, cx, cy] : placements)
    {
        SCOPED_TRACE("covered pixel at " + std::to_string(cx) + ", " + std::to_string(cy) +
                     ", picture at " + std::to_string(origin));
        std::vector<uint8_t> dram(kDram, 0);
        const int covered = int(cy) * 320 + int(cx);
        const uint32_t red = 0xFF0000E0u;
        std::memcpy(&dram[origin + size_t(covered) * 4], &red, 4);
        vi_controller vi{};
        vi.expected_refresh_rate = 60;
        vi.regs[VI_STATUS_REG] = 0x3;
        vi.regs[VI_ORIGIN_REG] = origin;
        vi.regs[VI_WIDTH_REG] = 320;
        vi.regs[VI_H_START_REG] = 0x006C02EC;
        vi.regs[VI_V_START_REG] = 0x00250205; // all 240 lines
        vi.regs[VI_X_SCALE_REG] = 0x200;
        vi.regs[VI_Y_SCALE_REG] = 0x400;
        vi_frame frame;
        ASSERT_TRUE(vi_read_frame(&vi, dram.data(), dram.size(), &frame));
        ASSERT_EQ(frame.width, 320u);
        ASSERT_EQ(frame.height, 240u);
        std::vector<uint32_t> expected(320 * 240, 0);
        expected[size_t(covered)] = 0xFF0000u;
        for (int offset : {-321, -319, -2, 2, 319, 321})
        {
            const int pixel = covered - offset;
            if (pixel >= 0 && pixel < 320 * 240)
                expected[size_t(pixel)] = 223u << 16;
        }
        size_t wrong = 0;
        for (size_t i = 0; i < expected.size(); ++i)
            if (frame.pixels[i] != expected[i] && ++wrong <= 4)
                ADD_FAILURE() << "pixel " << i % 320 << ", " << i / 320 << ": " << std::hex
                              << frame.pixels[i] << " where " << expected[i];
        EXPECT_EQ(wrong, 0u);
    }
}
