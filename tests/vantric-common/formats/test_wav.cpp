/*
 * Runs the WAV parser over files built in memory. wav lays out a 44-byte header and patterned
 * data, parse steps the parser until it returns something other than 0, and the tests check the
 * result, the step count and the samples. Sample data from a successful parse is released by the
 * test with free.
 */
#include <formats/vwav.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

namespace
{
using Bytes = std::vector<uint8_t>;

// Appends the low n bytes of v, lowest first: 22050 is 0x5622, so four bytes come out as 22 56 00
// 00.
void le(Bytes &b, uint32_t v, int n)
{
    for (int i = 0; i < n; i++)
        b.push_back((uint8_t)(v >> (8 * i)));
}

// data_size is what the header claims and present is how many bytes really follow, so the two can
// be made to disagree.
Bytes wav(unsigned bits, unsigned channels, uint32_t data_size, size_t present, unsigned format = 1)
{
    Bytes b = {'R', 'I', 'F', 'F'};
    le(b, 36 + data_size, 4);
    b.insert(b.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    le(b, 16, 4);
    le(b, format, 2);
    le(b, channels, 2);
    le(b, 22050, 4);
    le(b, 22050 * channels * bits / 8, 4);
    le(b, channels * bits / 8, 2);
    le(b, bits, 2);
    b.insert(b.end(), {'d', 'a', 't', 'a'});
    le(b, data_size, 4);
    for (size_t i = 0; i < present; i++)
        b.push_back((uint8_t)(i * 3 + 1));
    return b;
}

struct Parse
{
    int result = 0;
    // Counts only the steps that returned 0; the final one is left out.
    int calls = 0;
    wav_data data = {};
};

Parse parse(const Bytes &file)
{
    Parse out;
    wav_parser p = {&out.data, file.data(), file.size(), 0, 0, 0};
    while ((out.result = wav_parse_iterate(&p)) == 0)
        out.calls++;
    return out;
}
} // namespace

TEST(WavReader, CopiesSamplesInBoundedSteps)
{
    Parse s = parse(wav(16, 2, 10000, 10000));
    ASSERT_EQ(s.result, 1);
    EXPECT_EQ(s.calls, 3); // header, then 4096 and 4096; the last call copies 1808 and ends
    // A stereo 16-bit frame takes 4 bytes, so 10000 bytes make 2500 frames, or 5000 separate
    // values, the last at index 4999.
    EXPECT_EQ(s.data.sample_count, 2500u);
    EXPECT_EQ(s.data.sample_rate, 22050u);
    int16_t *samples = (int16_t *)s.data.sample_data;
    EXPECT_EQ(samples[0], (int16_t)(1 | (4 << 8)));
    EXPECT_EQ(samples[4999], (int16_t)((uint8_t)(9998 * 3 + 1) | ((uint8_t)(9999 * 3 + 1) << 8)));
    free(s.data.sample_data);

    Bytes silence = wav(8, 1, 4, 0);
    silence.insert(silence.end(), {128, 128, 0, 255});
    Parse e = parse(silence);
    ASSERT_EQ(e.result, 1);
    EXPECT_EQ(0, memcmp(e.data.sample_data, "\x80\x80\x00\xff", 4));
    free(e.data.sample_data);

    // Five bytes hold two whole 16-bit samples; the odd byte is not counted.
    Parse odd = parse(wav(16, 1, 5, 5));
    ASSERT_EQ(odd.result, 1);
    EXPECT_EQ(odd.data.sample_count, 2u);
    free(odd.data.sample_data);
}

TEST(WavReader, RefusesWhatIsNotCanonicalPcm)
{
    EXPECT_EQ(parse(wav(16, 2, 0, 0)).result, -1);
    EXPECT_EQ(parse(wav(16, 2, 11, 10)).result, -1);
    EXPECT_EQ(parse(wav(16, 2, 0x80000000u, 8)).result, -1);
    EXPECT_EQ(parse(wav(16, 2, 4, 4, 3)).result, -1);
    EXPECT_EQ(parse(wav(24, 2, 6, 6)).result, -1);
    EXPECT_EQ(parse(wav(16, 0, 4, 4)).result, -1);
    Bytes list = wav(16, 1, 4, 4);
    // Offset 36 is where the data tag stands; another chunk there is refused, not skipped.
    memcpy(&list[36], "LIST", 4);
    EXPECT_EQ(parse(list).result, -1);
    Bytes shorter(list.begin(), list.begin() + 43);
    EXPECT_EQ(parse(shorter).result, -1);
}
