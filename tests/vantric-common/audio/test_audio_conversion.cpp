/*
 * Checks the conversions between 16-bit integer and float samples in both directions, with exact
 * expected values. Each test fills a whole buffer, so the same input is converted at many
 * positions. To float, the position must not matter; to 16 bits, full blocks of eight round while
 * the samples left over are truncated, and guard values show where writing stops.
 */
#include <audio/audio_conversion.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace
{

TEST(AudioConversion, S16ToFloatIsPositionIndependent)
{
    std::vector<int16_t> in;
    for (int i = 0; i < 21; i++)
    {
        // Runs from -32768 to 20 * 3121 - 32768 = 29652, so the cast loses nothing.
        in.push_back((int16_t)(i * 3121 - 32768));
    }
    in[3] = 32767;
    in[17] = 32767;
    std::vector<float> out(in.size());
    convert_s16_to_float(out.data(), in.data(), in.size(), 1.0f);
    for (size_t i = 0; i < in.size(); i++)
    {
        EXPECT_EQ(out[i], (float)in[i] / 32768.0f) << i;
    }
    EXPECT_EQ(out[3], 0.999969482421875f);
    EXPECT_EQ(out[17], 0.999969482421875f);
    EXPECT_EQ(out[0], -1.0f);

    convert_s16_to_float(out.data(), in.data(), in.size(), 0.0f);
    for (float v : out)
    {
        EXPECT_EQ(v, 0.0f);
    }
}

TEST(AudioConversion, FloatToS16BlocksRoundTailTruncates)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct
    {
        float in;
        int16_t block;
        int16_t tail;
    } cases[] = {
        {1.0f, 32767, 32767},
        {-1.0f, -32768, -32768},
        {1.5f, 32767, 32767},
        {-1.5f, -32768, -32768},
        {0.00003f, 1, 0},
        {0.5f / 32768, 0, 0},
        {1.5f / 32768, 2, 1},
        {-1.5f / 32768, -2, -1},
        {nan, -32768, -32768},
        {65536.0f, -32768, -32768},
        {-70000.0f, -32768, -32768},
        {0.25f, 8192, 8192},
    };
    // For 0.00003, times 32768 is about 0.98: a block rounds to 1, the tail cuts to 0.
    for (const auto &c : cases)
    {
        // Fifteen samples make one block of eight and a tail of seven; the sixteenth output is the
        // guard.
        std::vector<float> in(15, c.in);
        std::vector<int16_t> out(16, 0x1234);
        convert_float_to_s16(out.data(), in.data(), 15);
        for (int i = 0; i < 8; i++)
        {
            EXPECT_EQ(out[i], c.block) << c.in << " block " << i;
        }
        for (int i = 8; i < 15; i++)
        {
            EXPECT_EQ(out[i], c.tail) << c.in << " tail " << i;
        }
        EXPECT_EQ(out[15], 0x1234);

        /* Seven samples use the tail only; zero samples write nothing. */
        std::vector<int16_t> seven(8, 0x1234);
        convert_float_to_s16(seven.data(), in.data(), 7);
        EXPECT_EQ(seven[0], c.tail);
        EXPECT_EQ(seven[7], 0x1234);
        convert_float_to_s16(seven.data() + 7, in.data(), 0);
        EXPECT_EQ(seven[7], 0x1234);
    }
}

} // namespace
