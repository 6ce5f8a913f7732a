// JPEG decoding tasks: quantised DCT coefficients in RDRAM become pixels in place.
#include <cstring>

#include "hle.h"
#include "hle_external.h"
#include "memory.h"
#include "ucodes.h"

enum
{
    SUBBLOCK_SIZE = 64
};

// Called with dst equal to src, so an implementation must work element by element or read its
// input before writing.
typedef void (*subblock_transform_t)(int16_t *dst, const int16_t *src);
// y and u point at one row of a block. An emitter finds the right-hand luma block 64 values after
// y, and V 64 values after u.
typedef void (*tile_line_emitter_t)(hle_t *hle, const int16_t *y, const int16_t *u,
                                    uint32_t address);

// Luminance table of the JPEG standard (Annex K, Table K.1), row-major.
static const int16_t QTABLE_K1[SUBBLOCK_SIZE] = {
    16, 11, 10, 16, 24,  40,  51,  61,  12, 12, 14, 19, 26,  58,  60,  55,
    14, 13, 16, 24, 40,  57,  69,  56,  14, 17, 22, 29, 51,  87,  80,  62,
    18, 22, 37, 56, 68,  109, 103, 77,  24, 35, 55, 64, 81,  104, 113, 92,
    49, 64, 78, 87, 103, 121, 120, 101, 72, 92, 95, 98, 112, 100, 103, 99,
};

// The factors include √2, so each one-dimensional pass comes out √8 times too large. The two
// passes make that 8, which the final shift by 3 in InverseDCTSubBlock removes.
static const float IDCT_C3 = 1.175875602f;
static const float IDCT_C6 = 0.541196100f;
static const float IDCT_K[10] = {0.765366865f,  -1.847759065f, -0.390180644f, -1.961570561f,
                                 1.501321110f,  2.053119869f,  3.072711027f,  0.298631336f,
                                 -0.899976223f, -2.562915448f};

struct jpeg_tables
{
    // Holds, for each row-major position, the index of its coefficient in the zig-zag stream, as
    // ReorderSubBlock expects.
    uint32_t zigzag[SUBBLOCK_SIZE];
    uint32_t transpose[SUBBLOCK_SIZE];
    int16_t default_qtable[SUBBLOCK_SIZE];
};

static jpeg_tables make_tables()
{
    jpeg_tables t{};
    // Walk the anti-diagonals in zig-zag order; record each natural position's rank.
    uint32_t rank = 0;
    for (int s = 0; s < 15; ++s)
    {
        for (int k = 0; k <= s; ++k)
        {
            // Even diagonals run upwards and odd ones downwards: s = 1 visits (0,1) and (1,0), s =
            // 2 visits (2,0), (1,1) and (0,2), which get ranks 1 to 5.
            const int row = (s % 2 == 0) ? s - k : k;
            const int col = s - row;
            // Positions outside the 8×8 block use up no rank, so the ranks run from 0 to 63
            // without gaps.
            if (row < 8 && col < 8)
            {
                t.zigzag[row * 8 + col] = rank++;
            }
        }
    }
    for (uint32_t i = 0; i < SUBBLOCK_SIZE; ++i)
    {
        t.transpose[i] = (i % 8) * 8 + i / 8;
        // The table is kept transposed: entry 1 is QTABLE_K1[8], which is 12. jpeg_decode_OB
        // relies on this when it multiplies before it transposes.
        t.default_qtable[i] = QTABLE_K1[t.transpose[i]];
    }
    return t;
}

static const jpeg_tables TABLES = make_tables();

static int16_t clamp_s12(int16_t x)
{
    if (x < -0x800)
    {
        return -0x800;
    }
    if (x > 0x7F0)
    {
        return 0x7F0;
    }
    return x;
}

static uint8_t clamp_u8(int16_t x)
{
    return x < 0 ? 0 : (x > 255 ? 255 : static_cast<uint8_t>(x));
}

static int16_t clamp_RGBA_component(int16_t x)
{
    if (x > 0xFF0)
    {
        x = 0xFF0;
    }
    else if (x < 0)
    {
        x = 0;
    }
    // Keeps the top five of 12 bits, so the shifts in GetRGBA can place them without further
    // masking of low bits.
    return static_cast<int16_t>(x & 0xF80);
}

static uint32_t GetUYVY(int16_t y1, int16_t y2, int16_t u, int16_t v)
{
    return static_cast<uint32_t>(clamp_u8(u)) << 24 | static_cast<uint32_t>(clamp_u8(y1)) << 16 |
           static_cast<uint32_t>(clamp_u8(v)) << 8 | clamp_u8(y2);
}

static uint16_t GetRGBA(int16_t y, int16_t u, int16_t v)
{
    // Samples are signed and centred on 0; adding 2048 moves them to the 12-bit range from 0 that
    // clamp_RGBA_component expects.
    const float fY = static_cast<float>(y) + 2048.0f;
    const float fU = u;
    const float fV = v;
    const int16_t r =
        clamp_RGBA_component(static_cast<int16_t>(static_cast<int32_t>(fY + 1.4025 * fV)));
    const int16_t g = clamp_RGBA_component(
        static_cast<int16_t>(static_cast<int32_t>(fY - 0.3443 * fU - 0.7144 * fV)));
    const int16_t b =
        clamp_RGBA_component(static_cast<int16_t>(static_cast<int32_t>(fY + 1.7729 * fU)));
    // Moves bits 7 to 11 of each component into its 5-bit field and sets the alpha bit. With y, u
    // and v all 0 each component is 0x800, and the pixel is 0x8421.
    return static_cast<uint16_t>(((r << 4) & 0xF800) | ((g >> 1) & 0x7C0) | ((b >> 6) & 0x3E) | 1);
}

static void EmitYUVTileLine(hle_t *hle, const int16_t *y, const int16_t *u, uint32_t address)
{
    const int16_t *const v = u + 64;
    const int16_t *const y2 = y + 64;
    // Each word holds two pixels that share one U and one V. The left block fills bytes 0 to 15 of
    // the line and the right block bytes 16 to 31.
    for (int k = 0; k < 4; ++k)
    {
        dram_w32(hle, address + 4 * k, GetUYVY(y[2 * k], y[2 * k + 1], u[k], v[k]));
        dram_w32(hle, address + 16 + 4 * k, GetUYVY(y2[2 * k], y2[2 * k + 1], u[4 + k], v[4 + k]));
    }
}

static void EmitRGBATileLine(hle_t *hle, const int16_t *y, const int16_t *u, uint32_t address)
{
    const int16_t *const v = u + 64;
    const int16_t *const y2 = y + 64;
    for (int k = 0; k < 4; ++k)
    {
        dram_w16(hle, address + 4 * k, GetRGBA(y[2 * k], u[k], v[k]));
        dram_w16(hle, address + 4 * k + 2, GetRGBA(y[2 * k + 1], u[k], v[k]));
        dram_w16(hle, address + 16 + 4 * k, GetRGBA(y2[2 * k], u[4 + k], v[4 + k]));
        dram_w16(hle, address + 16 + 4 * k + 2, GetRGBA(y2[2 * k + 1], u[4 + k], v[4 + k]));
    }
}

static void EmitTilesMode0(hle_t *hle, tile_line_emitter_t emit_line, const int16_t *macroblock,
                           uint32_t address)
{
    for (unsigned int i = 0; i < 8; ++i)
    {
        // Two luma blocks take up the first 128 values, so U starts at 128 and V at 192.
        emit_line(hle, macroblock + 8 * i, macroblock + 128 + 8 * i, address);
        address += 32;
    }
}

static void EmitTilesMode2(hle_t *hle, tile_line_emitter_t emit_line, const int16_t *macroblock,
                           uint32_t address)
{
    unsigned int y_offset = 0;
    unsigned int u_offset = 256;
    for (unsigned int i = 0; i < 8; ++i)
    {
        emit_line(hle, macroblock + y_offset, macroblock + u_offset, address);
        emit_line(hle, macroblock + y_offset + 8, macroblock + u_offset, address + 32);
        // After row 3 the offset goes from 48 to 128, the start of the third block. The second
        // block is skipped because the emitter already reads it 64 values after the first.
        y_offset += (i == 3) ? 80 : 16;
        // The chroma row moves on once per two output lines, as one chroma block covers 16×16
        // pixels.
        u_offset += 8;
        address += 64;
    }
}

static void InverseDCT1D(const float *x, float *dst, unsigned int stride)
{
    const float x15 = IDCT_K[2] * (x[1] + x[5]);
    const float x37 = IDCT_K[3] * (x[3] + x[7]);
    const float x17 = IDCT_K[8] * (x[1] + x[7]);
    const float x35 = IDCT_K[9] * (x[3] + x[5]);
    const float x1357 = IDCT_C3 * (x[1] + x[3] + x[5] + x[7]);
    const float x26 = IDCT_C6 * (x[2] + x[6]);

    // f holds the even half of the transform and e the odd half; an output and its mirror image
    // are the sum and the difference of the same pair.
    const float f0 = x[0] + x[4];
    const float f1 = x[0] - x[4];
    const float f2 = x26 + IDCT_K[0] * x[2];
    const float f3 = x26 + IDCT_K[1] * x[6];

    const float e0 = x1357 + x15 + IDCT_K[4] * x[1] + x17;
    const float e1 = x1357 + x37 + IDCT_K[6] * x[3] + x35;
    const float e2 = x1357 + x15 + IDCT_K[5] * x[5] + x35;
    const float e3 = x1357 + x37 + IDCT_K[7] * x[7] + x17;

    dst[0] = f0 + f2 + e0;
    dst[stride] = f1 + f3 + e1;
    dst[2 * stride] = f1 - f3 + e2;
    dst[3 * stride] = f0 - f2 + e3;
    dst[4 * stride] = f0 - f2 - e3;
    dst[5 * stride] = f1 - f3 - e2;
    dst[6 * stride] = f1 + f3 - e1;
    dst[7 * stride] = f0 + f2 - e0;
}

static void InverseDCTSubBlock(int16_t *dst, const int16_t *src)
{
    float block[SUBBLOCK_SIZE];
    for (unsigned int i = 0; i < 8; ++i)
    {
        float x[8];
        for (unsigned int j = 0; j < 8; ++j)
        {
            x[j] = src[8 * i + j];
        }
        // Row i of the input becomes column i of the buffer. The second pass turns the result
        // again, so the block ends up in its original orientation. All of src is read before dst
        // is written, which lets jpeg_decode_OB pass the same block for both.
        InverseDCT1D(x, block + i, 8);
    }
    for (unsigned int i = 0; i < 8; ++i)
    {
        float x[8];
        InverseDCT1D(block + 8 * i, x, 1);
        for (unsigned int j = 0; j < 8; ++j)
        {
            // The shift removes the factor 8 of the two passes: a block whose only coefficient is
            // a DC of 800 becomes 100 everywhere.
            dst[i + 8 * j] =
                static_cast<int16_t>(static_cast<int16_t>(static_cast<int32_t>(x[j])) >> 3);
        }
    }
}

static void MultSubBlocks(int16_t *dst, const int16_t *src1, const int16_t *src2,
                          unsigned int shift)
{
    for (unsigned int i = 0; i < SUBBLOCK_SIZE; ++i)
    {
        // The product is limited to 16 bits before the shift. Elements are independent, so dst may
        // be the same block as src1.
        const int32_t v = clamp_s16(static_cast<int32_t>(src1[i]) * src2[i]);
        dst[i] = static_cast<int16_t>(static_cast<uint16_t>(v << shift));
    }
}

// dst and src must be different blocks, since an element written early may still be needed as a
// source; the callers use tmp for this.
static void ReorderSubBlock(int16_t *dst, const int16_t *src, const uint32_t *table)
{
    for (unsigned int i = 0; i < SUBBLOCK_SIZE; ++i)
    {
        dst[i] = src[table[i]];
    }
}

static void RescaleYSubBlock(int16_t *dst, const int16_t *src)
{
    for (unsigned int i = 0; i < SUBBLOCK_SIZE; ++i)
    {
        // Maps the clamped range to video levels: -0x800 gives 16 and 0x7F0 gives 218 + 16 = 234.
        dst[i] = static_cast<int16_t>((((clamp_s12(src[i]) + 0x800) * 0xDB0) >> 16) + 0x10);
    }
}

static void RescaleUVSubBlock(int16_t *dst, const int16_t *src)
{
    for (unsigned int i = 0; i < SUBBLOCK_SIZE; ++i)
    {
        // Chroma is centred on 128: -0x800 gives 16, 0 gives 128 and 0x7F0 gives 239.
        dst[i] = static_cast<int16_t>(((clamp_s12(src[i]) * 0xE00) >> 16) + 0x80);
    }
}

// A macroblock cannot extend over more than the whole of RDRAM.
static uint32_t bound_macroblocks(const hle_t *hle, uint32_t count, uint32_t macroblock_bytes)
{
    // With 4 MiB and 768 bytes per macroblock at most 5461 are decoded, so a wild count cannot
    // keep the loop running for long.
    const uint32_t most = hle->dram_size / macroblock_bytes;
    return count > most ? most : count;
}

// A null transform leaves the samples at their 12-bit scale. The function does not end the task
// itself; its callers do so after it returns.
static void jpeg_decode_std(hle_t *hle, const char *version, subblock_transform_t transform_luma,
                            subblock_transform_t transform_chroma, tile_line_emitter_t emit_line)
{
    if (dmem_r32(hle, TASK_FLAGS) & 0x1)
    {
        HleWarnMessage(hle->user_defined, "jpeg_decode_%s: task yielding not implemented", version);
        return;
    }
    const uint32_t data_ptr = dmem_r32(hle, TASK_DATA_PTR);
    uint32_t address = dram_r32(hle, data_ptr);
    const uint32_t macroblock_count = dram_r32(hle, data_ptr + 4);
    const uint32_t mode = dram_r32(hle, data_ptr + 8);
    const uint32_t qtableY_ptr = dram_r32(hle, data_ptr + 12);
    const uint32_t qtableU_ptr = dram_r32(hle, data_ptr + 16);
    const uint32_t qtableV_ptr = dram_r32(hle, data_ptr + 20);

    HleVerboseMessage(
        hle->user_defined, "jpeg_decode_%s: *buffer=%x, #MB=%d, mode=%d, *Qy=%x, *Qu=%x, *Qv=%x",
        version, address, macroblock_count, mode, qtableY_ptr, qtableU_ptr, qtableV_ptr);

    // The mode also sets the block count below, so other values must stop here: a larger one would
    // overrun the macroblock array, which has room for six blocks.
    if (mode != 0 && mode != 2)
    {
        HleWarnMessage(hle->user_defined, "jpeg_decode_%s: invalid mode %d", version, mode);
        return;
    }

    // Mode 0 has two luma blocks and mode 2 has four, each followed by one U and one V block.
    const unsigned int subblock_count = mode + 4;
    const unsigned int macroblock_size = subblock_count * SUBBLOCK_SIZE;

    int16_t qtables[3][SUBBLOCK_SIZE];
    dram_load_u16(hle, reinterpret_cast<uint16_t *>(qtables[0]), qtableY_ptr, SUBBLOCK_SIZE);
    dram_load_u16(hle, reinterpret_cast<uint16_t *>(qtables[1]), qtableU_ptr, SUBBLOCK_SIZE);
    dram_load_u16(hle, reinterpret_cast<uint16_t *>(qtables[2]), qtableV_ptr, SUBBLOCK_SIZE);

    const uint32_t count = bound_macroblocks(hle, macroblock_count, 2 * macroblock_size);
    int16_t macroblock[6 * SUBBLOCK_SIZE];
    for (uint32_t mb = 0; mb < count; ++mb)
    {
        dram_load_u16(hle, reinterpret_cast<uint16_t *>(macroblock), address, macroblock_size);

        unsigned int q = 0;
        for (unsigned int sb = 0; sb < subblock_count; ++sb)
        {
            int16_t *const block = macroblock + sb * SUBBLOCK_SIZE;
            // The last two blocks are chroma, so q is 0 for luma, 1 for U and 2 for V.
            const bool is_chroma = (subblock_count - sb) <= 2;
            if (is_chroma)
            {
                ++q;
            }
            int16_t tmp[SUBBLOCK_SIZE];
            // The tables are in the same order as the stored coefficients, so the multiplication
            // comes before the reordering. The shift by 4 brings the samples to the 12-bit scale
            // that the rescalers and GetRGBA work with.
            MultSubBlocks(block, block, qtables[q], 4);
            ReorderSubBlock(tmp, block, TABLES.zigzag);
            InverseDCTSubBlock(block, tmp);
            const subblock_transform_t transform = is_chroma ? transform_chroma : transform_luma;
            if (transform != nullptr)
            {
                transform(block, block);
            }
        }

        if (mode == 0)
        {
            EmitTilesMode0(hle, emit_line, macroblock, address);
        }
        else
        {
            EmitTilesMode2(hle, emit_line, macroblock, address);
        }
        // The step is the size of the coefficients, not of the pixels. In mode 2 the pixels fill
        // 512 of the 768 bytes, and the rest keeps its old contents.
        address += 2 * macroblock_size;
    }
}

void jpeg_decode_PS0(hle_t *hle)
{
    jpeg_decode_std(hle, "PS0", RescaleYSubBlock, RescaleUVSubBlock, EmitYUVTileLine);
    rsp_break(hle, SP_STATUS_TASKDONE);
}

void jpeg_decode_PS(hle_t *hle)
{
    // No rescaling is passed because GetRGBA takes centred 12-bit samples and adds the offset
    // itself.
    jpeg_decode_std(hle, "PS", nullptr, nullptr, EmitRGBATileLine);
    rsp_break(hle, SP_STATUS_TASKDONE);
}

void jpeg_decode_OB(hle_t *hle)
{
    int16_t qtable[SUBBLOCK_SIZE];
    int32_t y_dc = 0;
    int32_t u_dc = 0;
    int32_t v_dc = 0;

    uint32_t address = dmem_r32(hle, TASK_DATA_PTR);
    const uint32_t macroblock_count = dmem_r32(hle, TASK_DATA_SIZE);
    // This microcode has no parameter block: buffer, count and scale come straight from the task
    // header, the scale from the yield size field.
    const int32_t qscale = static_cast<int32_t>(dmem_r32(hle, TASK_YIELD_DATA_SIZE));

    HleVerboseMessage(hle->user_defined, "jpeg_decode_OB: *buffer=%x, #MB=%d, qscale=%d", address,
                      macroblock_count, qscale);

    // A positive scale multiplies the built-in table and a negative one shifts it right: -3 turns
    // 16 into 2. For 0 the table stays unset, and the loop below skips the multiplication that
    // would read it.
    if (qscale > 0)
    {
        for (unsigned int i = 0; i < SUBBLOCK_SIZE; ++i)
        {
            qtable[i] = clamp_s16(static_cast<int32_t>(TABLES.default_qtable[i]) *
                                  static_cast<int16_t>(qscale));
        }
    }
    else if (qscale < 0)
    {
        // The limit keeps the shift count within the width of the type and avoids negating the
        // smallest integer.
        const int shift = qscale < -15 ? 15 : -qscale;
        for (unsigned int i = 0; i < SUBBLOCK_SIZE; ++i)
        {
            qtable[i] = static_cast<int16_t>(TABLES.default_qtable[i] >> shift);
        }
    }

    const uint32_t count = bound_macroblocks(hle, macroblock_count, 768);
    for (uint32_t mb = 0; mb < count; ++mb)
    {
        int16_t macroblock[6 * SUBBLOCK_SIZE];
        dram_load_u16(hle, reinterpret_cast<uint16_t *>(macroblock), address, 6 * SUBBLOCK_SIZE);

        for (unsigned int sb = 0; sb < 6; ++sb)
        {
            int16_t *const block = macroblock + sb * SUBBLOCK_SIZE;
            // DC values are stored as differences and the sums carry over from one macroblock to
            // the next. The four luma blocks share one sum, so differences 5 and -2 give 5 and 3;
            // skipping a block would shift all later ones.
            int32_t *const dc = sb < 4 ? &y_dc : (sb == 4 ? &u_dc : &v_dc);
            *dc += block[0];
            block[0] = static_cast<int16_t>(*dc);

            int16_t tmp[SUBBLOCK_SIZE];
            ReorderSubBlock(tmp, block, TABLES.zigzag);
            if (qscale != 0)
            {
                // At this stage tmp and qtable are both transposed relative to the final block, so
                // the multiplication has to happen before the next reordering.
                MultSubBlocks(tmp, tmp, qtable, 0);
            }
            ReorderSubBlock(block, tmp, TABLES.transpose);
            InverseDCTSubBlock(block, block);
        }

        EmitTilesMode2(hle, EmitYUVTileLine, macroblock, address);
        address += 768;
    }
    rsp_break(hle, SP_STATUS_TASKDONE);
}
