// HVQM2 picture decoding.
#include <cstdlib>

#include "hle.h"
#include "memory.h"
#include "ucodes.h"

// Decodes a picture from RDRAM into 16-bit pixels, one MCU at a time. hvqm2_decode_sp1_task copies
// the parameter block into the static arg, then calls process_info for each 4×4 block, luma before
// chroma. Each call reads its record at arg.info and moves that position on, so the calls must
// keep the order of the stream. YCbCr_to_BGRA5551 then turns the blocks into pixels at arg.buf. As
// arg is shared, two tasks cannot be decoded at once.
enum
{
    HVQM2_NEST_SIZE = 2660,
    // Upper bound on the MCUs decoded by one task (a full-screen picture has a few thousand).
    HVQM2_MAX_MCUS = 0x4000
};

// Working copy of the task's parameters. Two fields move during decoding: info past each record
// read, and buf down by one MCU row at a time.
struct HVQM2Arg
{
    uint32_t info;
    uint32_t buf;
    uint16_t buf_width;
    uint8_t chroma_step_h;
    uint8_t chroma_step_v;
    uint16_t hmcus;
    uint16_t vmcus;
    uint8_t alpha;
    // Sample pool from which process_info cuts the 4×4 patterns that it adds to a block.
    uint8_t nest[HVQM2_NEST_SIZE];
};

static HVQM2Arg arg;

// Weights for the block's own mean and for its left, right, upper and lower neighbours. For each
// pixel the five add up to 8, matching the shift by 3 in process_info: the first has 6 + 2 - 1 + 2
// - 1. Equal means therefore give a flat block of that value.
static const int16_t constant[5][16] = {
    {6, 8, 8, 6, 8, 10, 10, 8, 8, 10, 10, 8, 6, 8, 8, 6},
    {2, 0, -1, -1, 2, 0, -1, -1, 2, 0, -1, -1, 2, 0, -1, -1},
    {-1, -1, 0, 2, -1, -1, 0, 2, -1, -1, 0, 2, -1, -1, 0, 2},
    {2, 2, 2, 2, 0, 0, 0, 0, -1, -1, -1, -1, -1, -1, -1, -1},
    {-1, -1, -1, -1, -1, -1, -1, -1, 0, 0, 0, 0, 2, 2, 2, 2},
};

static int process_info(hle_t *hle, uint8_t *base, int16_t *out)
{
    const uint8_t nbase = dram_r8(hle, arg.info);
    const int16_t dc = dram_r8(hle, arg.info + 1);
    const int16_t dc_l = dram_r8(hle, arg.info + 2);
    const int16_t dc_r = dram_r8(hle, arg.info + 3);
    const int16_t dc_u = dram_r8(hle, arg.info + 4);
    const int16_t dc_d = dram_r8(hle, arg.info + 5);
    // The header takes 8 bytes, of which six are used, and is consumed even if the block is then
    // skipped.
    arg.info += 8;

    const uint8_t old_base = *base;
    *base = nbase & 7;
    // Paths that return 1 leave *base at 0, so only the first record of an MCU, tested against
    // 0x80, can return 0. Its bit 7 thus skips the whole MCU at a cost of 8 bytes.
    if ((old_base & nbase) != 0)
    {
        return 0;
    }

    if (nbase == 0)
    {
        for (int i = 0; i < 16; ++i)
        {
            out[i] = static_cast<int16_t>((constant[0][i] * dc + constant[1][i] * dc_l +
                                           constant[2][i] * dc_r + constant[3][i] * dc_u +
                                           constant[4][i] * dc_d + 4) >>
                                          3);
        }
    }
    else if ((nbase & 0x0F) == 0)
    {
        // The low four bits are clear but a higher one is set: 16 plain samples follow.
        for (int i = 0; i < 16; ++i)
        {
            out[i] = dram_r8(hle, arg.info + i);
        }
        arg.info += 16;
    }
    else if ((nbase & 7) != 0)
    {
        for (int i = 0; i < 16; ++i)
        {
            out[i] = dc;
        }
        // The low three bits count the patterns, at most 7, which are added on top of the flat dc
        // block.
        for (int b = 0; b < (nbase & 7); ++b)
        {
            const uint8_t sx = dram_r8(hle, arg.info);
            const int16_t scale = dram_s16(hle, arg.info + 2);
            const uint16_t offset = dram_r16(hle, arg.info + 4);
            const uint16_t lineskip = dram_r16(hle, arg.info + 6);
            arg.info += 8;

            // Rows and columns that reach past the nest wrap around inside it.
            int16_t sample[16];
            int sum = 0;
            for (uint32_t r = 0; r < 4; ++r)
            {
                for (uint32_t c = 0; c < 4; ++c)
                {
                    // A nonzero sx takes every second sample: offset 10, lineskip 70, r = 1 and c
                    // = 2 give index 10 + 70 + 4 = 84.
                    const uint32_t index = offset + r * lineskip + c * (sx != 0 ? 2u : 1u);
                    sample[4 * r + c] = arg.nest[index % HVQM2_NEST_SIZE];
                    sum += sample[4 * r + c];
                }
            }
            const int mean = (sum + 8) >> 4;
            int16_t dev[16];
            int max = 0;
            for (int i = 0; i < 16; ++i)
            {
                dev[i] = static_cast<int16_t>(sample[i] - mean);
                if (std::abs(dev[i]) > max)
                {
                    max = std::abs(dev[i]);
                }
            }
            // A flat pattern has nothing to add, and max = 0 would be a division by zero below.
            if (max != 0)
            {
                // Scales the pattern so that its largest deviation becomes 4 * scale: with scale 5
                // and max 10, f is 2 and a deviation of 10 adds 20.
                const double f = static_cast<double>(4 * scale) / max;
                for (int i = 0; i < 16; ++i)
                {
                    // Half a unit away from zero before the truncating cast rounds to the nearest
                    // integer: -2.6 becomes -3.1 and then -3.
                    const double p = dev[i] * f;
                    out[i] = static_cast<int16_t>(out[i] +
                                                  static_cast<int>(dev[i] < 0 ? p - 0.5 : p + 0.5));
                }
            }
        }
        *base = 0;
    }
    else
    {
        // Here bit 3 is set and the low three are clear: 16 signed differences from dc follow.
        for (int i = 0; i < 16; ++i)
        {
            out[i] = static_cast<int16_t>(dc + static_cast<int8_t>(dram_r8(hle, arg.info + i)));
        }
        arg.info += 16;
    }
    return 1;
}

static int clamp_5bits(double v)
{
    const int x = static_cast<int>(v);
    return x < 0 ? 0 : (x > 31 ? 31 : x);
}

uint16_t YCbCr_to_BGRA5551(int16_t Y, int16_t Cb, int16_t Cr, uint8_t alpha)
{
    // The factor 1/8 brings 8-bit luma to 5 bits: Y = 255 gives 31.9375, cut to 31. With both
    // chroma values at 128 the three fields are equal, so with alpha 1 the pixel is 0xFFFF.
    const double y = 0.125 * Y + 0.0625;
    const double u = Cb - 128;
    const double v = Cr - 128;
    const int low = clamp_5bits(0.220703125 * v + y);
    const int mid = clamp_5bits(y - 0.08984375 * u - 0.04296875 * v);
    const int high = clamp_5bits(0.17578125 * u + 0.125 * Y + 0.0625);
    return static_cast<uint16_t>(high << 11 | mid << 6 | low << 1 | (alpha & 1));
}

void hvqm2_decode_sp1_task(hle_t *hle)
{
    const uint32_t data = dmem_r32(hle, TASK_DATA_PTR);
    arg.info = dram_r32(hle, data);
    arg.buf = dram_r32(hle, data + 4);
    arg.buf_width = dram_r16(hle, data + 8);
    arg.chroma_step_h = dram_r8(hle, data + 10);
    arg.chroma_step_v = dram_r8(hle, data + 11);
    arg.hmcus = dram_r16(hle, data + 12);
    arg.vmcus = dram_r16(hle, data + 14);
    arg.alpha = dram_r8(hle, data + 16);
    dram_load_u8(hle, arg.nest, data + 17, HVQM2_NEST_SIZE);

    // The block layout knows one or two luma lines per chroma line; anything but 1 is 2.
    const uint32_t step_v = arg.chroma_step_v == 1 ? 1 : 2;
    const uint32_t pitch = 2u * arg.buf_width;
    // An MCU row is 4 × step_v lines high.
    const uint32_t row_advance = 4u * step_v * pitch;

    // Skipped MCUs count towards the limit too, so the loops end even with extreme hmcus and vmcus
    // values.
    uint32_t mcus = 0;
    for (uint32_t row = 0; row < arg.vmcus && mcus < HVQM2_MAX_MCUS; ++row)
    {
        for (uint32_t col = 0; col < arg.hmcus && mcus < HVQM2_MAX_MCUS; ++col, ++mcus)
        {
            uint8_t base = 0x80;
            int16_t y1[32];
            int16_t y2[32];
            int16_t c1[16];
            int16_t c2[16];
            bool ok;
            // With two luma lines per chroma line the stream holds upper left, upper right, lower
            // left and lower right luma, then chroma. The && chain stops at a skipped record, so
            // no later block is read for that MCU.
            if (step_v == 2)
            {
                ok = process_info(hle, &base, y1) && process_info(hle, &base, y2) &&
                     process_info(hle, &base, y1 + 16) && process_info(hle, &base, y2 + 16) &&
                     process_info(hle, &base, c1) && process_info(hle, &base, c2);
            }
            else
            {
                ok = process_info(hle, &base, y1) && process_info(hle, &base, y2) &&
                     process_info(hle, &base, c1) && process_info(hle, &base, c2);
            }
            if (!ok)
            {
                // The pixels already in RDRAM stay as they are, so a skipped MCU keeps the
                // previous contents of the buffer.
                continue;
            }

            // An MCU is 8 pixels of 2 bytes wide, hence 16 bytes per column.
            uint32_t x = arg.buf + 16u * col;
            uint32_t line = 0;
            for (uint32_t c = 0; c < 4; ++c)
            {
                for (uint32_t s = 0; s < step_v; ++s, ++line)
                {
                    for (uint32_t k = 0; k < 4; ++k)
                    {
                        // Two neighbouring pixels share a chroma sample through k / 2. The second
                        // chroma block, c2, goes in as Cb and the first, c1, as Cr; exchanging
                        // them would swap the colours.
                        dram_w16(hle, x + 2 * k,
                                 YCbCr_to_BGRA5551(y1[4 * line + k], c2[4 * c + k / 2],
                                                   c1[4 * c + k / 2], arg.alpha));
                        dram_w16(hle, x + 8 + 2 * k,
                                 YCbCr_to_BGRA5551(y2[4 * line + k], c2[4 * c + 2 + k / 2],
                                                   c1[4 * c + 2 + k / 2], arg.alpha));
                    }
                    x += pitch;
                }
            }
        }
        // With a width of 320 and step_v 2 this is 8 lines of 640 bytes, or 5120.
        arg.buf += row_advance;
    }
    rsp_break(hle, SP_STATUS_TASKDONE);
}
