#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "rsp_fixture.h"
#include "ucodes.h"

namespace
{

int16_t rescale_y(int v)
{
    v = std::clamp(v, -2048, 2032);
    return static_cast<int16_t>((((v + 2048) * 0xDB0) >> 16) + 16);
}

} // namespace

TEST(JpegTask, DcOnlyBlocksGiveFlatTiles)
{
    RspMachine m;
    const uint32_t UCODE = 0x1000, RECORD = 0x3000, MB = 0x10000, Q = 0x4000;
    m.task(TASK_TYPE, 4);
    m.task(TASK_UCODE, UCODE);
    m.task(TASK_UCODE_SIZE, 0x800);
    m.task(TASK_DATA_PTR, RECORD);
    m.ucode_with_sum(UCODE, 0x400, 0x2C85A);
    m.w32(RECORD + 0, MB);
    m.w32(RECORD + 4, 1);
    m.w32(RECORD + 8, 0);
    for (uint32_t k = 0; k < 3; ++k)
    {
        m.w32(RECORD + 12 + 4 * k, Q);
    }
    m.w16(Q, 1);
    m.w16(MB + 0 * 128, 16); // Y0 DC
    m.w16(MB + 1 * 128, 32); // Y1 DC
    m.run();
    ASSERT_EQ(m.sp_status() & 0x200u, 0x200u);

    // DC d dequantised and scaled by 16, through the IDCT (d * 16 / 8 everywhere), then rescaled.
    const uint32_t y0 = static_cast<uint32_t>(rescale_y(16 * 16 / 8));
    const uint32_t y1 = static_cast<uint32_t>(rescale_y(32 * 16 / 8));
    for (uint32_t line = 0; line < 8; ++line)
    {
        for (uint32_t k = 0; k < 8; ++k)
        {
            const uint32_t y = k < 4 ? y0 : y1;
            EXPECT_EQ(m.r32(MB + 32 * line + 4 * k), 128u << 24 | y << 16 | 128u << 8 | y) << line << " " << k;
        }
    }
}

TEST(JpegTask, InvalidModeDecodesNothingButEndsTheTask)
{
    RspMachine m;
    const uint32_t UCODE = 0x1000, RECORD = 0x3000, MB = 0x10000;
    m.task(TASK_TYPE, 4);
    m.task(TASK_UCODE, UCODE);
    m.task(TASK_UCODE_SIZE, 0x800);
    m.task(TASK_DATA_PTR, RECORD);
    m.ucode_with_sum(UCODE, 0x400, 0x2CAA6);
    m.w32(RECORD + 0, MB);
    m.w32(RECORD + 4, 1);
    m.w32(RECORD + 8, 1);
    m.w32(MB, 0x12345678);
    m.run();
    EXPECT_EQ(m.r32(MB), 0x12345678u);
    EXPECT_EQ(m.sp_status() & 0x200u, 0x200u);
}

TEST(ReVideoTask, OddWidthStaysInsideEachRow)
{
    RspMachine m;
    const uint32_t RECORD = 0x3000, Y = 0x10000, CB = 0x11000, CR = 0x12000, DST = 0x20000;
    m.task(TASK_UCODE_DATA, RECORD);
    m.w32(RECORD + 0, Y);
    m.w32(RECORD + 4, CB);
    m.w32(RECORD + 8, CR);
    m.w32(RECORD + 12, DST);
    m.w32(RECORD + 16, 3);
    m.w32(RECORD + 20, 2);
    m.w32(RECORD + 36, 32); // rows 16 bytes apart
    for (uint32_t i = 0; i < 6; ++i)
    {
        m.w8(Y + i, 255);
    }
    for (uint32_t i = 0; i < 2; ++i)
    {
        m.w8(CB + i, 128);
        m.w8(CR + i, 128);
    }
    m.w32(DST + 12, 0xDEADBEEF);
    m.w32(DST + 16 + 12, 0xDEADBEEF);
    decode_video_frame_task(m.hle);
    for (uint32_t row = 0; row < 2; ++row)
    {
        for (uint32_t px = 0; px < 3; ++px)
        {
            EXPECT_EQ(m.r32(DST + 16 * row + 4 * px), 0x94949400u) << row << " " << px;
        }
        EXPECT_EQ(m.r32(DST + 16 * row + 12), 0xDEADBEEFu) << row;
    }
}

TEST(Hvqm2Task, McuRowsOfOneLumaLinePerChromaLineStackWithoutOverlap)
{
    RspMachine m;
    const uint32_t ARG = 0x4000, INFO = 0x8000, BUF = 0x9000;
    m.task(TASK_DATA_PTR, ARG);
    m.w32(ARG + 0, INFO);
    m.w32(ARG + 4, BUF);
    m.w16(ARG + 8, 8); // 8 pixels, 16 bytes per line
    m.w8(ARG + 11, 1);
    m.w16(ARG + 12, 1);
    m.w16(ARG + 14, 2);
    m.w8(ARG + 16, 1);
    const uint8_t luma[2] = {40, 200};
    for (uint32_t row = 0; row < 2; ++row)
    {
        for (uint32_t b = 0; b < 4; ++b)
        {
            const uint32_t h = INFO + 32 * row + 8 * b;
            for (uint32_t k = 1; k < 6; ++k)
            {
                m.w8(h + k, b < 2 ? luma[row] : 128);
            }
        }
    }
    hvqm2_decode_sp1_task(m.hle);
    for (uint32_t line = 0; line < 8; ++line)
    {
        const uint16_t want = YCbCr_to_BGRA5551(luma[line / 4], 128, 128, 1);
        for (uint32_t px = 0; px < 8; ++px)
        {
            EXPECT_EQ(m.r16(BUF + 16 * line + 2 * px), want) << line << " " << px;
        }
    }
    EXPECT_EQ(YCbCr_to_BGRA5551(0, 128, 128, 0), 0);
}

TEST(Mp3Task, SynthesisWindowIsTheStandardWindowLaidOutInPairs)
{
    const int16_t row0[16] = {0, -13, 93, -200, 890, -2250, 2871, -16370, 32767, 16370, 2871, 2250, 890, 200, 93, 13};
    for (int i = 0; i < 16; ++i)
    {
        EXPECT_EQ(DeWindowLUT[i], row0[i]);
    }
    // Rows come in pairs that agree except in their first value.
    for (int r = 0; r < 66; r += 2)
    {
        for (int i = 1; i < 15; ++i)
        {
            EXPECT_EQ(DeWindowLUT[16 * r + i], DeWindowLUT[16 * (r + 1) + i])
                << r << " " << i;
        }
    }
    // The 16 taps of every output phase carry the same energy (the filter bank's power
    // complementarity): a wrong or shuffled window breaks this.
    double lo = 1e30, hi = 0;
    for (int n = 0; n < 32; ++n)
    {
        if (n == 16)
        {
            continue;
        }
        const int base = n < 16 ? 32 * n + 16 : 32 * n + 15;
        double energy = 0;
        for (int a = 0; a < 16; ++a)
        {
            const double w = DeWindowLUT[base + a];
            energy += w * w;
        }
        lo = std::min(lo, energy);
        hi = std::max(hi, energy);
    }
    EXPECT_LT((hi - lo) / hi, 0.001);
}

TEST(Mp3Task, RewritesThePcmInPlaceAndKeepsTheTail)
{
    RspMachine m;
    const uint32_t A = 0x10000;
    m.w32(A, 0x7FFF0000);
    m.w32(A + 4, 0x80010000);
    for (uint32_t i = 0; i < 3 * 384; i += 2)
    {
        m.w16(A + 8 + i, static_cast<uint16_t>((i * 37) & 0x3FFF));
    }
    const uint32_t tail0 = m.r32(A + 1152);
    const uint32_t tail1 = m.r32(A + 1156);
    mp3_task(m.hle, 0, A);
    EXPECT_EQ(m.r32(A + 1152), tail0);
    EXPECT_EQ(m.r32(A + 1156), tail1);
    bool changed = false;
    for (uint32_t i = 0; i < 1152; i += 4)
    {
        changed = changed || m.r32(A + i) != (i == 0 ? 0x7FFF0000u : (i == 4 ? 0x80010000u : 0u));
    }
    EXPECT_TRUE(changed);
}

TEST(MusyxTask, SkippedVoicesLeaveTheDecayedBaseVolumes)
{
    RspMachine m;
    const uint32_t SFD = 0x10000, STATE = 0x20000, OUT = 0x30000;
    m.task(TASK_DATA_PTR, SFD);
    m.task(TASK_DATA_SIZE, 1);
    m.w32(SFD + 8, STATE);
    m.w32(SFD + 16 + 68, OUT); // first voice: no samples, output address
    m.w16(STATE + 256 + 8, 1000); // base volume 0 = 1000
    m.w16(STATE + 256 + 2, 0xFFFF);
    m.w16(STATE + 256 + 10, static_cast<uint16_t>(-500)); // base volume 1 = -500
    musyx_v1_task(m.hle);

    const int32_t left = (1000 * 0xF850) >> 16;
    const int32_t right = (-500 * 0xF850) >> 16;
    for (uint32_t i = 0; i < 192; ++i)
    {
        EXPECT_EQ(m.r32(OUT + 4 * i), static_cast<uint32_t>(left) << 16 | static_cast<uint16_t>(right)) << i;
    }
    EXPECT_EQ(static_cast<int16_t>(m.r16(STATE + 256 + 8)), left);
    EXPECT_EQ(m.sp_status() & 0x200u, 0x200u);
}
