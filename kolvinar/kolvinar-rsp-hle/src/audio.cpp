/*
 * Supplies the resampling coefficients and the fixed-point prediction step used in ADPCM decoding.
 * Half of the coefficient rows are written out, and the rest are mirrored from them at compile
 * time into the table that other code reads. The prediction step calls a reversed dot product for
 * the part that depends on earlier residuals. Neither function keeps state, so the caller passes
 * in the previous samples.
 */
#include "audio.h"

#include "memory.h"

static constexpr int16_t RESAMPLE_LUT_HALF[32 * 4] = {
    0x0C39,  0x66AD,  0x0D46,  -0x0021, 0x0B39,  0x6696,  0x0E5F,  -0x0028, 0x0A44,  0x6669,
    0x0F83,  -0x0030, 0x095A,  0x6626,  0x10B4,  -0x0038, 0x087D,  0x65CD,  0x11F0,  -0x0041,
    0x07AB,  0x655E,  0x1338,  -0x004A, 0x06E4,  0x64D9,  0x148C,  -0x0054, 0x0628,  0x643F,
    0x15EB,  -0x005F, 0x0577,  0x638F,  0x1756,  -0x006A, 0x04D1,  0x62CB,  0x18CB,  -0x0076,
    0x0435,  0x61F3,  0x1A4C,  -0x0082, 0x03A4,  0x6106,  0x1BD7,  -0x008F, 0x031C,  0x6007,
    0x1D6C,  -0x009C, 0x029F,  0x5EF5,  0x1F0B,  -0x00AA, 0x022A,  0x5DD0,  0x20B3,  -0x00B8,
    0x01BE,  0x5C9A,  0x2264,  -0x00C6, 0x015B,  0x5B53,  0x241E,  -0x00D4, 0x0101,  0x59FC,
    0x25E0,  -0x00E2, 0x00AE,  0x5896,  0x27A9,  -0x00F0, 0x0063,  0x5720,  0x297A,  -0x00FE,
    0x001F,  0x559D,  0x2B50,  -0x010C, -0x001E, 0x540D,  0x2D2C,  -0x0118, -0x0054, 0x5270,
    0x2F0D,  -0x0125, -0x0084, 0x50C7,  0x30F3,  -0x0130, -0x00AD, 0x4F14,  0x32DC,  -0x013A,
    -0x00D2, 0x4D57,  0x34C8,  -0x0143, -0x00F1, 0x4B91,  0x36B6,  -0x014A, -0x010B, 0x49C2,
    0x38A5,  -0x0150, -0x0121, 0x47ED,  0x3A95,  -0x0154, -0x0132, 0x4611,  0x3C85,  -0x0155,
    -0x0140, 0x4430,  0x3E74,  -0x0154, -0x014A, 0x424A,  0x4060,  -0x0151,
};

struct resample_lut_builder
{
    int16_t v[64 * 4];
    constexpr resample_lut_builder() : v{}
    {
        for (int r = 0; r < 32; ++r)
        {
            for (int k = 0; k < 4; ++k)
            {
                v[4 * r + k] = RESAMPLE_LUT_HALF[4 * r + k];
                // Row 63 - r is row r read backwards: the first entry of row 0 also lands in the
                // last place of row 63, index 255. A change to one stored row therefore changes
                // two rows.
                v[4 * (63 - r) + k] = RESAMPLE_LUT_HALF[4 * r + (3 - k)];
            }
        }
    }
};

static constexpr resample_lut_builder RESAMPLE_LUT_BUILT{};

// An array cannot be initialised from another array, so the macros spell out all 256 elements as
// constant expressions.
const int16_t RESAMPLE_LUT[64 * 4] = {
#define R(i) RESAMPLE_LUT_BUILT.v[i]
#define R4(i) R(i), R(i + 1), R(i + 2), R(i + 3)
#define R16(i) R4(i), R4(i + 4), R4(i + 8), R4(i + 12)
#define R64(i) R16(i), R16(i + 16), R16(i + 32), R16(i + 48)
    R64(0), R64(64), R64(128), R64(192)
#undef R64
#undef R16
#undef R4
#undef R
};

// Walks x forwards and y backwards: n of 2 gives x[0]*y[1] + x[1]*y[0], and n of 0 gives 0 without
// reading. The unsigned sum wraps, where a signed one would be undefined on overflow.
int32_t rdot(size_t n, const int16_t *x, const int16_t *y)
{
    uint32_t accu = 0;
    y += n;
    while (n != 0)
    {
        accu += static_cast<uint32_t>(static_cast<int32_t>(*x++) * static_cast<int32_t>(*--y));
        --n;
    }
    return static_cast<int32_t>(accu);
}

void adpcm_compute_residuals(int16_t *dst, const int16_t *src, const int16_t *cb_entry,
                             const int16_t *last_samples, size_t count)
{
    const int16_t *const book1 = cb_entry;
    const int16_t *const book2 = cb_entry + 8;
    // Both samples are copied before the loop, because writing dst may overwrite them.
    const int16_t l1 = last_samples[0];
    const int16_t l2 = last_samples[1];
    for (size_t i = 0; i < count; ++i)
    {
        // Sums wrap in 32 bits, as the microcode's do.
        uint32_t accu = static_cast<uint32_t>(static_cast<int32_t>(src[i]) * 2048);
        // For i of 2, rdot adds book2[0]*src[1] + book2[1]*src[0]. Earlier src values are read
        // again on each pass, so dst must not overlap src.
        accu += static_cast<uint32_t>(book1[i] * l1) + static_cast<uint32_t>(book2[i] * l2) +
                static_cast<uint32_t>(rdot(i, book2, src));
        dst[i] = clamp_s16(static_cast<int32_t>(accu) >> 11);
    }
}
