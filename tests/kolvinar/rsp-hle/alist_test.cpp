/*
 * Builds audio command lists in emulated RDRAM, runs them as whole RSP tasks and compares the
 * saved samples with values computed here. A test fills an AudioList, run_abi1 writes it and its
 * task header into the machine, and results are read back from RDRAM or the working buffer.
 * SETBUFF sets the offsets and byte count that later commands use, so the order of the cmd calls
 * matters. The ADPCM test makes its own input with encode_frame, which carries history from one
 * frame to the next.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "rsp_fixture.h"

namespace
{

const uint32_t UCODE_DATA = 0x2000;
const uint32_t LIST = 0x3000;

struct AudioList
{
    std::vector<uint32_t> words;
    void cmd(uint32_t w1, uint32_t w2)
    {
        words.push_back(w1);
        words.push_back(w2);
    }
};

// The three words written into the data segment are what identifies the list as ABI1, so they must
// be in place before m.run(). A failing ASSERT_EQ leaves only this helper; the calling test goes
// on to its own checks.
void run_abi1(RspMachine &m, const AudioList &list)
{
    m.task(TASK_TYPE, 2);
    m.task(TASK_UCODE_DATA, UCODE_DATA);
    m.task(TASK_DATA_PTR, LIST);
    m.task(TASK_DATA_SIZE, static_cast<uint32_t>(list.words.size() * 4));
    m.w32(UCODE_DATA, 1);
    m.w32(UCODE_DATA + 0x30, 0xF0000F00);
    m.w32(UCODE_DATA + 0x28, 0x1E24138C);
    for (size_t i = 0; i < list.words.size(); ++i)
    {
        m.w32(LIST + static_cast<uint32_t>(4 * i), list.words[i]);
    }
    m.run();
    ASSERT_EQ(m.sp_status() & 0x200u, 0x200u);
}

int16_t clamp16(int32_t v)
{
    return static_cast<int16_t>(v < -32768 ? -32768 : (v > 32767 ? 32767 : v));
}

} // namespace

// SETBUFF, LOADBUFF of a ramp, RESAMPLE at pitch 1.0, ENVMIXER at constant volume, INTERLEAVE and
// SAVEBUFF; the expected samples follow from the resampler's first filter phase and the gains.
TEST(AudioListAbi1, RampThroughResampleEnvelopeAndInterleave)
{
    RspMachine m;
    const uint32_t RAMP = 0x10000, STATE = 0x11000, ENV = 0x12000, DST = 0x13000;
    const int N = 32; // samples
    std::vector<int16_t> x(N);
    for (int i = 0; i < N; ++i)
    {
        x[i] = static_cast<int16_t>(1000 * i - 16000);
        m.w16(RAMP + 2 * i, static_cast<uint16_t>(x[i]));
    }
    const int16_t dry = 0x7FFF, vol_l = 0x6000, vol_r = 0x2000;

    AudioList l;
    l.cmd(0x08000000 | 0x000, (0x100u << 16) | (2 * N)); // in 0x000, out 0x100
    l.cmd(0x04000000, RAMP);
    l.cmd(0x05010000 | 0x8000, STATE);                   // init, pitch 0x8000 << 1
    l.cmd(0x08000000 | 0x100, (0x200u << 16) | (2 * N)); // in = resampled, out = dry left
    l.cmd(0x08080000 | 0x300, (0x500u << 16) | 0x500);   // dry right 0x300
    // Both dry outputs are cleared, 64 bytes each, because the expected values below allow for no
    // earlier buffer content.
    l.cmd(0x02000000 | 0x200, 2 * N);
    l.cmd(0x02000000 | 0x300, 2 * N);
    l.cmd(0x09080000 | static_cast<uint16_t>(dry), 0);
    // Each channel's volume is sent twice, vol_l in 0x0906 and 0x0902 and vol_r in 0x0904 and
    // 0x0900, so there is no ramp to follow.
    l.cmd(0x09060000 | vol_l, 0);
    l.cmd(0x09040000 | vol_r, 0);
    l.cmd(0x09020000 | vol_l, 0);
    l.cmd(0x09000000 | vol_r, 0);
    l.cmd(0x03010000, ENV);
    l.cmd(0x08000000, (0x400u << 16) | (2 * N));
    l.cmd(0x0D000000, (0x200u << 16) | 0x300);
    // The count doubles to 128 bytes for the save: 32 stereo pairs take 4 bytes each.
    l.cmd(0x08000000, (0x400u << 16) | (4 * N));
    l.cmd(0x06000000, DST);
    run_abi1(m, l);

    const int32_t taps[4] = {0x0C39, 0x66AD, 0x0D46, -0x21};
    // Adding 0x4000 rounds to nearest before the shift. This gives 24575 for the left gain and
    // 8192 for the right.
    const int16_t gain_l = clamp16((vol_l * dry + 0x4000) >> 15);
    const int16_t gain_r = clamp16((vol_r * dry + 0x4000) >> 15);
    for (int i = 0; i < N; ++i)
    {
        int32_t v = 0;
        for (int k = 0; k < 4; ++k)
        {
            // Output i uses inputs i-4 to i-1, with zeros before the start because of the init
            // flag. Output 0 is therefore 0, and output 4 weighs -16000, -15000, -14000 and -13000
            // into -14999, which the left gain turns into -11249.
            const int j = i - 4 + k;
            v += (j >= 0 ? x[j] : 0) * taps[k];
        }
        const int16_t r = clamp16(v >> 15);
        EXPECT_EQ(static_cast<int16_t>(m.r16(DST + 4 * i)), clamp16((r * gain_l) >> 15)) << i;
        EXPECT_EQ(static_cast<int16_t>(m.r16(DST + 4 * i + 2)), clamp16((r * gain_r) >> 15)) << i;
    }
    // Resampler state: the last four input samples and the phase.
    for (int k = 0; k < 4; ++k)
    {
        EXPECT_EQ(static_cast<int16_t>(m.r16(STATE + 2 * k)), x[N - 4 + k]);
    }
    // A pitch of exactly 1.0 advances by whole samples, so the fraction stays 0.
    EXPECT_EQ(m.r16(STATE + 8), 0);
    // Envelope state: dry level and the reached volumes.
    EXPECT_EQ(static_cast<int16_t>(m.r16(ENV + 6)), dry);
    EXPECT_EQ(m.r32(ENV + 32), static_cast<uint32_t>(vol_l) << 16);
}

namespace
{

// Encodes 16 samples as one 4-bit frame with the given codebook entry, the way the decoder
// predicts them; returns the frame bytes and the samples the decoder must rebuild.
struct EncodedFrame
{
    // A header byte with scale and codebook index, then two 4-bit residuals per byte.
    uint8_t bytes[9];
    int16_t decoded[16];
};

// Quantises against the decoder's own reconstruction, not the target, so rounding errors do not
// build up. With scale 9 the step is 512: a target of 1773 with prediction 0 gives q = 3 and
// decodes to 1536. Scale and index must each fit in 4 bits.
EncodedFrame encode_frame(const int16_t *target, const int16_t *entry, int16_t *history,
                          unsigned index, unsigned scale)
{
    EncodedFrame f{};
    f.bytes[0] = static_cast<uint8_t>((scale << 4) | index);
    const int16_t *book1 = entry;
    const int16_t *book2 = entry + 8;
    int16_t residual[16];
    for (int half = 0; half < 2; ++half)
    {
        // The two samples before the half feed the prediction, older one first. The second half
        // takes them from this frame's first half.
        const int16_t l1 = half == 0 ? history[14] : f.decoded[6];
        const int16_t l2 = half == 0 ? history[15] : f.decoded[7];
        for (int i = 0; i < 8; ++i)
        {
            int32_t pred = l1 * book1[i] + l2 * book2[i];
            for (int j = 0; j < i; ++j)
            {
                // Earlier residuals of the same half feed back through book2, newest with the
                // lowest index; for i = 2 that is book2[0] * residual[1] + book2[1] * residual[0].
                pred += book2[j] * residual[8 * half + i - 1 - j];
            }
            const double want = (target[8 * half + i] * 2048.0 - pred) / 2048.0 / (1 << scale);
            int q = static_cast<int>(std::lround(want));
            q = q < -8 ? -8 : (q > 7 ? 7 : q);
            const int n = 8 * half + i;
            residual[n] = static_cast<int16_t>(q * (1 << scale));
            f.decoded[n] = clamp16(((residual[n] << 11) + pred) >> 11);
            const uint8_t nib = static_cast<uint8_t>(q & 0xF);
            // The even sample goes in the high nibble. The OR relies on f having been zeroed.
            f.bytes[1 + n / 2] |= (n % 2 == 0) ? static_cast<uint8_t>(nib << 4) : nib;
        }
    }
    // The next frame must predict from the decoded samples, as the decoder will.
    std::memcpy(history, f.decoded, sizeof f.decoded);
    return f;
}

} // namespace

TEST(AudioListAbi1, AdpcmDecodesAFrameEncodedHere)
{
    RspMachine m;
    const uint32_t BOOK = 0x10000, SRC = 0x11000, LAST = 0x12000, DST = 0x13000;
    int16_t table[128] = {};
    const int16_t entry[16] = {200,  150,  100,  80,   60,  40,  20,  10,
                               1800, 1500, 1200, 1000, 800, 600, 400, 200};
    std::memcpy(table + 16, entry, sizeof entry); // codebook entry 1
    for (int i = 0; i < 128; ++i)
    {
        m.w16(BOOK + 2 * i, static_cast<uint16_t>(table[i]));
    }

    int16_t target[32];
    for (int i = 0; i < 32; ++i)
    {
        target[i] = static_cast<int16_t>(6000 * std::sin(i * 0.3));
    }
    int16_t history[16] = {};
    // The second frame names entry 9: the table holds 8 entries, so it means entry 1.
    const EncodedFrame f1 = encode_frame(target, entry, history, 1, 9);
    const EncodedFrame f2 = encode_frame(target + 16, entry, history, 9, 9);
    for (int i = 0; i < 9; ++i)
    {
        m.w8(SRC + i, f1.bytes[i]);
        m.w8(SRC + 9 + i, f2.bytes[i]);
    }

    AudioList l;
    l.cmd(0x0B000000 | 256, BOOK);
    l.cmd(0x08000000 | 0x000, (0x100u << 16) | 32);
    l.cmd(0x04000000, SRC);
    l.cmd(0x08000000 | 0x000, (0x100u << 16) | 64);
    l.cmd(0x01010000, LAST); // init: history 0
    // 96 bytes are 16 history samples followed by two decoded frames, which is why f1 is expected
    // at DST + 32 and f2 at DST + 64.
    l.cmd(0x08000000, (0x100u << 16) | 96);
    l.cmd(0x06000000, DST);
    run_abi1(m, l);

    for (int i = 0; i < 16; ++i)
    {
        EXPECT_EQ(m.r16(DST + 2 * i), 0) << i;
        EXPECT_EQ(static_cast<int16_t>(m.r16(DST + 32 + 2 * i)), f1.decoded[i]) << i;
        EXPECT_EQ(static_cast<int16_t>(m.r16(DST + 64 + 2 * i)), f2.decoded[i]) << i;
        EXPECT_EQ(static_cast<int16_t>(m.r16(LAST + 2 * i)), f2.decoded[i]) << i;
    }
    // The encoding is close to the waveform it came from.
    for (int i = 0; i < 16; ++i)
    {
        // Rounding alone costs about 256, half a step; the wider margin leaves room for residuals
        // clamped to the range -4096 to 3584.
        EXPECT_NEAR(f1.decoded[i], target[i], 1600);
    }
}

TEST(AudioListAbi1, SegmentsStartFromZeroInEveryTask)
{
    RspMachine m;
    // A decoy at segment 3's old target: if the base survived into the second task, the last check
    // would read 0x78 instead of 0xDD.
    m.w32(0x20000 + 0x40, 0x12345678);
    AudioList first;
    first.cmd(0x07000000, 0x03020000); // segment 3 = 0x20000
    run_abi1(m, first);

    // The next task loads through segment 3 without setting it: it resolves against 0.
    m.sp_status() = 0;
    m.w32(0x40, 0xAABBCCDD);
    AudioList second;
    second.cmd(0x08000000, (0x100u << 16) | 8);
    second.cmd(0x04000000, 0x03000040);
    run_abi1(m, second);
    EXPECT_EQ(m.hle->alist_buffer[0x5C0], 0xDD);
}
