// Polyphase synthesis step of the MP3 audio microcode, in its fixed-point arithmetic. The
// working memory (mp3_buffer) keeps the synthesis history between calls.
#include <algorithm>
#include <cstring>

#include "hle.h"
#include "memory.h"
#include "ucodes.h"

// The synthesis window laid out for the windowing loops below: 66 rows of 16 values.
const int16_t DeWindowLUT[0x420] = {
#include "mp3_window.inc"
};

// Factors of the butterfly stages as fractions of 65536. They are unsigned so that entries from
// 0x8000 up stay positive when they widen to the uint32_t argument of mul16.
static const uint16_t LUT2[8] = {0xFEC4, 0xF4FA, 0xC5E4, 0xE1C4, 0x1916, 0x4A50, 0xA268, 0x78AE};
static const uint16_t LUT3[4] = {0xFB14, 0xD4DC, 0x31F2, 0x8E3A};
static const uint16_t LUT6[16] = {0xFFB2, 0xFD3A, 0xF10A, 0xF854, 0xBDAE, 0xCDA0, 0xE76C, 0xDB94,
                                  0x1920, 0x4B20, 0xAC7C, 0x7C68, 0xABEC, 0x9880, 0xDAE8, 0x839C};

enum
{
    // Byte offsets inside mp3_buffer. Each history area spans 0x220 bytes, 17 rows of 16
    // halfwords, so A ends where B begins. Both start on a multiple of 32, which leaves the low
    // five bits of t5 and t6 free for the column offset.
    MP3_AREA_A = 0x8A0,
    MP3_AREA_B = 0xAC0,
    MP3_HEADER = 0xCE8,
    MP3_INPUT = 0xCF0,
    MP3_OUTPUT = 0xE70,
    MP3_BLOCK = 0x180
};

// Multiplies by c / 65536 and rounds down; c above 0xFFFF gives a factor of 1 or more. The
// unsigned product wraps modulo 2^32 without signed overflow, and the cast back restores the sign.
// For v = 1000 and c = 0xB504 the result is 46340000 >> 16 = 707.
static inline int32_t mul16(int32_t v, uint32_t c)
{
    return static_cast<int32_t>(static_cast<uint32_t>(v) * c) >> 16;
}

// Drops 15 fraction bits, rounding to nearest: 0x3FFF gives 0 and 0x4000 gives 1.
static inline int32_t rnd(int32_t p)
{
    return static_cast<int32_t>(static_cast<uint32_t>(p) + 0x4000u) >> 15;
}

// Runs three rounds of sums and scaled differences over v[0..15]. The rounds write the upper half,
// the lower half, then the upper half again, so the result is in v[16..31] and the input is lost.
static void MP3AB0(int32_t *v)
{
    for (int i = 0; i < 8; ++i)
    {
        v[16 + i] = v[i] + v[8 + i];
        v[24 + i] = mul16(v[i] - v[8 + i], LUT2[i]);
    }
    for (int i = 0; i < 4; ++i)
    {
        v[i] = v[16 + i] + v[20 + i];
        v[4 + i] = mul16(v[16 + i] - v[20 + i], LUT3[i]);
        v[8 + i] = v[24 + i] + v[28 + i];
        v[12 + i] = mul16(v[24 + i] - v[28 + i], LUT3[i]);
    }
    for (int i = 0; i < 16; i += 4)
    {
        v[16 + i] = v[i] + v[2 + i];
        v[18 + i] = mul16(v[i] - v[2 + i], 0xEC84);
        v[17 + i] = v[1 + i] + v[3 + i];
        v[19 + i] = mul16(v[1 + i] - v[3 + i], 0x61F8);
    }
}

static inline void st(hle_t *hle, uint32_t address, int32_t value)
{
    mp3_w16(hle, address, static_cast<int16_t>(value));
}

static inline int32_t m(const hle_t *hle, uint32_t address)
{
    return mp3_s16(hle, address);
}

// A permutation of 0 to 15. Paired with 31 - ORDER[i] it uses each of the 32 inputs once per pass.
static const int ORDER[16] = {0, 1, 3, 2, 7, 6, 4, 5, 15, 14, 12, 13, 8, 9, 11, 10};

// Turns 32 input values into output samples. It first writes one new column, at byte offset t4,
// into the history areas behind t5 and t6, then windows the 16 columns of the t6 area. The caller
// must have put t4 into the low five bits of both pointers.
static void InnerLoop(hle_t *hle, uint32_t inPtr, uint32_t outPtr, uint32_t t4, uint32_t t5,
                      uint32_t t6, uint32_t mult6, uint32_t mult4)
{
    int32_t s[32];
    for (int n = 0; n < 32; ++n)
    {
        // Input words are in host order and mp3_s16 does not swap halves as mem_r16 does, so the ^
        // 2 is done here: value 0 is at offset 2, value 1 at offset 0.
        s[n] = m(hle, inPtr + ((2 * n) ^ 2));
    }

    int32_t w[32];
    for (int i = 0; i < 16; ++i)
    {
        w[i] = s[ORDER[i]] + s[31 - ORDER[i]];
    }
    MP3AB0(w);

    {
        const int32_t a = mul16(w[16] - w[17], 0xB504);
        st(hle, t6 + 0x000, a);
        st(hle, t5 + 0x000, -a);
        st(hle, t5 + 0x200, -w[16] - w[17]);

        const int32_t b = -(w[18] + w[19]);
        st(hle, t5 + 0x100, b);
        st(hle, t6 + 0x100, mul16(w[18] - w[19], 0x16A09) + b);

        const int32_t c4 = -w[20] - w[21];
        const int32_t c5 = mul16(w[20] - w[21], 0x16A09) - c4;
        const int32_t c7 = mul16(w[22] - w[23], 0x2D413) - c5;
        const int32_t c6 = 2 * (w[22] + w[23]);
        st(hle, t5 + 0x180, c4);
        st(hle, t6 + 0x180, c7);
        st(hle, t5 + 0x080, -c4 - c6);
        st(hle, t6 + 0x080, c5 - c6);

        const int32_t d8 = w[24] + w[25];
        const int32_t d9 = mul16(w[24] - w[25], 0x16A09);
        const int32_t d10 = 2 * (w[26] + w[27]);
        const int32_t d11 = mul16(w[26] - w[27], 0x2D413);
        const int32_t d12 = 2 * (w[28] + w[29]);
        const int32_t d13 = mul16(w[28] - w[29], 0x2D413) - (d8 + d9) + d12;
        const int32_t d14 = d8 + d10 - 4 * (w[30] + w[31]);
        const int32_t d15 = mul16(w[30] - w[31], 0x5A827) - (d11 + d8 + d9);
        st(hle, t6 + 0x040, d9 + d14);
        st(hle, t6 + 0x0C0, d13 - d10);
        st(hle, t6 + 0x140, d11 - d13);
        st(hle, t6 + 0x1C0, d15);
        st(hle, t5 + 0x140, d8 - d12);
        st(hle, t5 + 0x1C0, -d8);
        st(hle, t5 + 0x040, d14);
        st(hle, t5 + 0x0C0, d12 - d10 - d8);
    }

    for (int i = 0; i < 16; ++i)
    {
        w[i] = mul16(s[ORDER[i]] - s[31 - ORDER[i]], LUT6[i]);
    }
    // The doubled entries have factors above 0xFFFF, too big for LUT6. Doubling after the shift
    // leaves an even result, so one larger constant would round differently.
    for (int i = 0; i < 8; ++i)
    {
        w[i] *= 2;
    }
    w[12] *= 2;
    w[13] *= 2;
    w[15] *= 2;
    MP3AB0(w);

    {
        const int32_t e0 = (w[16] + w[17]) >> 1;
        const int32_t e1 = mul16(w[16] - w[17], 0xB504);
        const int32_t e2 = -w[18] - w[19];
        const int32_t e3 = mul16(w[18] - w[19], 0x16A09);
        const int32_t e4 = w[20] + w[21] + e0;
        const int32_t e5 = mul16(w[20] - w[21], 0x16A09) + e1;
        const int32_t e6 = 2 * (w[22] + w[23]) + e0 - e2;
        const int32_t e7 = mul16(w[22] - w[23], 0x2D413) + e0 + e1 + e3;
        const int32_t e8 = w[24] + w[25];
        const int32_t e9 = mul16(w[24] - w[25], 0x16A09);
        const int32_t e10 = 2 * (w[26] + w[27]) + e8;
        const int32_t e11 = mul16(w[26] - w[27], 0x2D413) + e8 + e9;
        const int32_t e12 = e4 - 2 * (w[28] + w[29]);
        const int32_t e13 = mul16(w[28] - w[29], 0x2D413) - e12 - e5;
        const int32_t e14 = e6 - 4 * (w[30] + w[31]);
        const int32_t e15 = mul16(w[30] - w[31], 0x5A827) - e7;

        // The sum pass filled the rows at multiples of 0x40; these stores fill the rows between
        // them.
        st(hle, t5 + 0x1E0, -e0);
        st(hle, t5 + 0x120, e12);
        st(hle, t5 + 0x020, e14);
        st(hle, t5 + 0x060, e10 - e6);
        st(hle, t5 + 0x0A0, e4 - e2 - e10);
        st(hle, t5 + 0x0E0, e2 - e12);
        st(hle, t5 + 0x160, e8 - e4);
        st(hle, t5 + 0x1A0, e0 - e8);

        st(hle, t6 + 0x020, e14 + e1);
        st(hle, t6 + 0x1E0, e15);
        st(hle, t6 + 0x060, (e9 + e10) - (e1 + e6));
        st(hle, t6 + 0x1A0, e7 - e11);
        st(hle, t6 + 0x160, e11 - e3 - e4 - e5);
        st(hle, t6 + 0x120, e3 - e13);
        st(hle, t6 + 0x0E0, e2 + e13);
        st(hle, t6 + 0x0A0, e4 + e5 - e2 - e9 - e10);
    }

    int32_t out[33];
    const uint32_t base = t6 & 0xFFE0;
    const int c = static_cast<int>(t4 / 2);
    const int16_t *const W = DeWindowLUT;

    for (int x = 0; x < 8; ++x)
    {
        const uint32_t A = base + 64 * x;
        // Shifting the window start by the column number makes the newest column meet W[16 + 64 *
        // x] whatever t4 is: with t4 = 6 and x = 0, c is 3, o is 13 and column 3 uses W[13 + 3].
        // As c is 0 to 15, o stays at 1 or more.
        const int o = 16 - c + 64 * x;
        int32_t S1 = 0, S2 = 0, S3 = 0, S4 = 0;
        for (int i = 0; i < 8; ++i)
        {
            S1 += rnd(m(hle, A + 2 * i) * W[o + i]);
            S2 += rnd(m(hle, A + 0x10 + 2 * i) * W[o + 8 + i]);
            S3 += rnd(m(hle, A + 0x20 + 2 * i) * W[o + 0x20 + i]);
            S4 += rnd(m(hle, A + 0x30 + 2 * i) * W[o + 0x28 + i]);
        }
        out[2 * x] = S1 + S2;
        out[2 * x + 1] = S3 + S4;
    }

    uint32_t second_gain;
    {
        const uint32_t A = base + 512;
        const int o = 528 - c;
        int32_t S1 = 0, S2 = 0;
        for (int i = 0; i < 4; ++i)
        {
            S1 += rnd(m(hle, A + 4 * i) * W[o + 2 * i]) +
                  rnd(m(hle, A + 0x10 + 4 * i) * W[o + 8 + 2 * i]);
            S2 += rnd(m(hle, A + 2 + 4 * i) * W[o + 1 + 2 * i]) +
                  rnd(m(hle, A + 2 + 0x10 + 4 * i) * W[o + 9 + 2 * i]);
        }
        // Row 0x200 is written only through t5, and the areas swap after each group while t4 moves
        // by one column. Within a task, this area therefore gets that row only in columns of the
        // opposite parity to the current one, and t4 & 2 picks the sum over those.
        if (t4 & 2)
        {
            out[16] = static_cast<int32_t>(
                (static_cast<int64_t>(S1) * static_cast<int32_t>(mult6)) >> 16);
            second_gain = mult4;
        }
        else
        {
            out[16] = static_cast<int32_t>(
                (static_cast<int64_t>(S2) * static_cast<int32_t>(mult6)) >> 16);
            second_gain = mult6;
        }
    }

    for (int x = 0; x < 8; ++x)
    {
        // Rows are walked backwards, from 0x1E0 for out[17] to 0 for out[32], with the odd columns
        // subtracted.
        const uint32_t A = base + 448 - 64 * x;
        const int o = 559 - c + 64 * x;
        int32_t S1 = 0, S2 = 0, S3 = 0, S4 = 0;
        for (int i = 0; i < 4; ++i)
        {
            S1 += rnd(m(hle, A + 0x20 + 4 * i) * W[o + 2 * i]) -
                  rnd(m(hle, A + 0x22 + 4 * i) * W[o + 2 * i + 1]);
            S2 += rnd(m(hle, A + 0x30 + 4 * i) * W[o + 8 + 2 * i]) -
                  rnd(m(hle, A + 0x32 + 4 * i) * W[o + 9 + 2 * i]);
            S3 += rnd(m(hle, A + 0x00 + 4 * i) * W[o + 0x20 + 2 * i]) -
                  rnd(m(hle, A + 0x02 + 4 * i) * W[o + 0x21 + 2 * i]);
            S4 += rnd(m(hle, A + 0x10 + 4 * i) * W[o + 0x28 + 2 * i]) -
                  rnd(m(hle, A + 0x12 + 4 * i) * W[o + 0x29 + 2 * i]);
        }
        out[17 + 2 * x] = S1 + S2;
        out[18 + 2 * x] = S3 + S4;
    }

    // out[16] already has its gain, from the full 32-bit mult6; the others take the upper 16 bits
    // of theirs as a signed integer. The product is clamped in 64 bits because it can exceed 32
    // bits before clamp_s16 sees it.
    const int32_t hi0 = static_cast<int32_t>(mult6) >> 16;
    const int32_t hi1 = static_cast<int32_t>(second_gain) >> 16;
    for (int i = 0; i < 16; ++i)
    {
        out[i] = clamp_s16(static_cast<int32_t>(
            std::clamp<int64_t>(static_cast<int64_t>(out[i]) * hi0, -32768, 32767)));
    }
    for (int i = 17; i < 33; ++i)
    {
        out[i] = clamp_s16(static_cast<int32_t>(
            std::clamp<int64_t>(static_cast<int64_t>(out[i]) * hi1, -32768, 32767)));
    }

    // Value n of a group lies at group + (2n ^ 2); out[32] is the next group's first value,
    // which the next group rewrites; after the sixth group it falls outside the output block.
    for (int n = 0; n < 33; ++n)
    {
        const uint32_t address = outPtr + ((2 * n) ^ 2);
        if (address < MP3_OUTPUT + MP3_BLOCK)
        {
            st(hle, address, out[n]);
        }
    }
}

// Works in place in RDRAM: 8 header bytes hold the two gains, three 0x180-byte blocks follow, and
// output starts over the header, so the gains must be read first. Output trails input by 8 bytes:
// writing block 0 up to address + 0x17F leaves block 1, which begins at address + 0x188,
// untouched.
void mp3_task(hle_t *hle, unsigned int index, uint32_t address)
{
    address &= 0xFFFFFF;
    for (uint32_t k = 0; k < 8; k += 4)
    {
        const uint32_t v = dram_r32(hle, address + k);
        std::memcpy(hle->mp3_buffer + MP3_HEADER + k, &v, 4);
    }
    uint32_t mult6;
    uint32_t mult4;
    std::memcpy(&mult6, hle->mp3_buffer + MP3_HEADER, 4);
    std::memcpy(&mult4, hle->mp3_buffer + MP3_HEADER + 4, 4);

    uint32_t readPtr = address + 8;
    uint32_t writePtr = address;
    uint32_t t6 = MP3_AREA_A;
    uint32_t t5 = MP3_AREA_B;
    uint32_t t4 = index & 0x1E;

    for (int block = 0; block < 3; ++block)
    {
        for (uint32_t k = 0; k < MP3_BLOCK; k += 4)
        {
            const uint32_t v = dram_r32(hle, readPtr + k);
            std::memcpy(hle->mp3_buffer + MP3_INPUT + k, &v, 4);
        }
        for (uint32_t g = 0; g < 6; ++g)
        {
            // t4 changed after the last group, so its new value replaces the old column bits in
            // both pointers.
            t6 = (t6 & 0xFFE0) | t4;
            t5 = (t5 & 0xFFE0) | t4;
            InnerLoop(hle, MP3_INPUT + 64 * g, MP3_OUTPUT + 64 * g, t4, t5, t6, mult6, mult4);
            // The ring runs downwards and wraps from 0 to 0x1E.
            t4 = (t4 - 2) & 0x1E;
            // The area just written through t5 is the one windowed next. A task has 18 groups, an
            // even number, so the swaps end with area A behind t6, matching the fixed start of the
            // next task.
            const uint32_t t = t6;
            t6 = t5;
            t5 = t;
        }
        for (uint32_t k = 0; k < MP3_BLOCK; k += 4)
        {
            uint32_t v;
            std::memcpy(&v, hle->mp3_buffer + MP3_OUTPUT + k, 4);
            dram_w32(hle, writePtr + k, v);
        }
        readPtr += MP3_BLOCK;
        writePtr += MP3_BLOCK;
    }
}
