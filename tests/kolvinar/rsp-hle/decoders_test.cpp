/*
 * Checks the non-audio-list decoders by giving each a small input whose output can be worked out
 * by hand or in floating point. The JPEG tests go through the normal dispatch, so they also plant
 * a microcode checksum, while the video, MP3 and MusyX tests call their decoder directly on the
 * machine's hle state. Inputs and results live in emulated RDRAM, and several tests place marker
 * words beside the output to catch writes that go too far.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "rsp_fixture.h"
#include "ucodes.h"

namespace
{

// Maps the clamped range -2048 to 2032 onto 16 to 234. An input of 32 gives 127 and an input of 64
// gives 128, the two luma levels the first JPEG test expects.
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
    // The sum covers 0x400 bytes, half of the microcode size given above.
    m.ucode_with_sum(UCODE, 0x400, 0x2C85A);
    m.w32(RECORD + 0, MB);
    m.w32(RECORD + 4, 1);
    m.w32(RECORD + 8, 0);
    for (uint32_t k = 0; k < 3; ++k)
    {
        m.w32(RECORD + 12 + 4 * k, Q);
    }
    // Only the DC factor is set, since the blocks below hold only DC coefficients. All three table
    // pointers share it.
    m.w16(Q, 1);
    // Each block is 64 halfwords, so the next one starts 128 bytes on. The decoded tile later
    // replaces the coefficients at the same address.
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
            // One word holds two pixels that share their chroma, and 128 is neutral. The first
            // four words of a line come from Y0 as 0x807F807F, the last four from Y1 as
            // 0x80808080.
            EXPECT_EQ(m.r32(MB + 32 * line + 4 * k), 128u << 24 | y << 16 | 128u << 8 | y)
                << line << " " << k;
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
    // This marker stands where decoded pixels would go, so it shows that the mode value 1 wrote
    // nothing there.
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
    // Three 4-byte pixels fill 12 bytes of each 16-byte row. The fourth word is a marker that a
    // decoder working in pairs of pixels would overwrite.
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
            // Each MCU takes four 8-byte blocks, the first two luma and the last two chroma, so
            // the second MCU row starts 32 bytes on.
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
    const int16_t row0[16] = {0,     -13,   93,   -200, 890, -2250, 2871, -16370,
                              32767, 16370, 2871, 2250, 890, 200,   93,   13};
    for (int i = 0; i < 16; ++i)
    {
        EXPECT_EQ(DeWindowLUT[i], row0[i]);
    }
    // Rows come in pairs that agree except in their first value.
    for (int r = 0; r < 66; r += 2)
    {
        for (int i = 1; i < 15; ++i)
        {
            EXPECT_EQ(DeWindowLUT[16 * r + i], DeWindowLUT[16 * (r + 1) + i]) << r << " " << i;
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
        // Phases below 16 start at the first column of the odd row of their pair, later ones at
        // the last column of the even row and run on into the odd row. Phase 17, for example,
        // starts at index 559, which is row 34, column 15.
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

// One call of 18 groups against the filter bank written out in floating point: V = the
// matrixing of the 32 sub-band values, each output j = sum over the 16 last V vectors of the
// window taps (V[j] for even ages, V[j + 32] for odd ones). The window is read from the table
// by its layout, so this checks the fixed-point butterflies, the history areas and the layout.
TEST(Mp3Task, SynthesisMatchesTheFilterBank)
{
    RspMachine m;
    // The filter remembers earlier groups, so its buffer must start at zero to match the empty
    // history vector below.
    std::memset(m.hle->mp3_buffer, 0, sizeof m.hle->mp3_buffer);
    const uint32_t A = 0x10000;
    m.w32(A, 0x00010000);     // mult6: gain 1
    m.w32(A + 4, 0xFFFF0000); // mult4 = -mult6
    std::vector<std::vector<double>> groups(18, std::vector<double>(32));
    uint32_t seed = 12345;
    for (int g = 0; g < 18; ++g)
    {
        for (int k = 0; k < 32; ++k)
        {
            // A fixed seed keeps the input the same on every run, with values from -300 to 300.
            seed = seed * 1103515245u + 12345u;
            const int16_t v = static_cast<int16_t>(static_cast<int>((seed >> 16) % 601) - 300);
            groups[g][k] = v;
            m.w16(A + 8 + 64 * g + 2 * k, static_cast<uint16_t>(v));
        }
    }
    // Output starts at A, 8 bytes below the input, and fills 18 * 64 = 1152 bytes. This word still
    // holds samples 28 and 29 of the last input group, so it must survive.
    const uint32_t tail = m.r32(A + 1152);
    mp3_task(m.hle, 0, A);
    EXPECT_EQ(m.r32(A + 1152), tail);

    // Taps for output n at age a. The table stores the second half with the opposite sign, hence
    // the negation above 16.
    auto coef = [](int n, int a) -> double
    {
        if (n <= 16)
        {
            return DeWindowLUT[32 * n + 16 + a];
        }
        return -DeWindowLUT[32 * n + 15 + a];
    };
    std::vector<std::vector<double>> history; // newest first
    double worst = 0;
    double peak = 0;
    for (int g = 0; g < 18; ++g)
    {
        std::vector<double> V(64);
        for (int i = 0; i < 64; ++i)
        {
            for (int k = 0; k < 32; ++k)
            {
                V[i] += std::cos((16 + i) * (2 * k + 1) * M_PI / 64) * groups[g][k];
            }
        }
        history.insert(history.begin(), V);
        for (int j = 0; j < 32; ++j)
        {
            double want = 0;
            // Early groups have fewer than 16 vectors behind them; the absent ones count as zero.
            for (int a = 0; a < 16 && a < static_cast<int>(history.size()); ++a)
            {
                want += coef(j, a) * history[a][a % 2 == 0 ? j : j + 32];
            }
            want /= 32768;
            const double got = static_cast<int16_t>(m.r16(A + 64 * g + 2 * j));
            worst = std::max(worst, std::fabs(got - want));
            peak = std::max(peak, std::fabs(want));
        }
    }
    // Guards the error bound below: a nearly silent reference would let almost any output pass.
    EXPECT_GT(peak, 500);
    EXPECT_LT(worst, 24) << "peak " << peak;
}

TEST(MusyxTask, SkippedVoicesLeaveTheDecayedBaseVolumes)
{
    RspMachine m;
    const uint32_t SFD = 0x10000, STATE = 0x20000, OUT = 0x30000;
    m.task(TASK_DATA_PTR, SFD);
    m.task(TASK_DATA_SIZE, 1);
    m.w32(SFD + 8, STATE);
    m.w32(SFD + 16 + 68, OUT);    // first voice: no samples, output address
    m.w16(STATE + 256 + 8, 1000); // base volume 0 = 1000
    // The upper half of the 32-bit base volume 1, whose lower half is written next.
    m.w16(STATE + 256 + 2, 0xFFFF);
    m.w16(STATE + 256 + 10, static_cast<uint16_t>(-500)); // base volume 1 = -500
    musyx_v1_task(m.hle);

    // The decay factor is 0xF850 / 65536, about 0.97. The shift rounds down, giving 969 and -485,
    // so each output word is 0x03C9FE1B.
    const int32_t left = (1000 * 0xF850) >> 16;
    const int32_t right = (-500 * 0xF850) >> 16;
    for (uint32_t i = 0; i < 192; ++i)
    {
        EXPECT_EQ(m.r32(OUT + 4 * i),
                  static_cast<uint32_t>(left) << 16 | static_cast<uint16_t>(right))
            << i;
    }
    EXPECT_EQ(static_cast<int16_t>(m.r16(STATE + 256 + 8)), left);
    EXPECT_EQ(m.sp_status() & 0x200u, 0x200u);
}
