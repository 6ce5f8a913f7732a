// Picture tasks of one game's movie player.
#include "hle.h"
#include "memory.h"
#include "ucodes.h"

// Three tasks rescale, convert or blend video pictures directly in RDRAM. Each task takes the
// address of its parameter record from TASK_UCODE_DATA in DMEM and reads the 32-bit fields through
// this helper, as signed values, so a zero or negative size can be recognised and the drawing
// skipped. Sizes are capped against dram_size before the loops start, because they come straight
// from emulated memory. Whatever the sizes, a task ends in rsp_break with SP_STATUS_TASKDONE, so
// completion is signalled even when nothing was drawn.
static int32_t param(const hle_t *hle, uint32_t record, uint32_t offset)
{
    return static_cast<int32_t>(dram_r32(hle, record + offset));
}

// Limits a rows × units area so that the work stays within what RDRAM can hold.
static int32_t bound_rows(const hle_t *hle, int32_t rows, int64_t bytes_per_row)
{
    // An empty row would divide by zero below, so the count is returned unchanged.
    if (bytes_per_row <= 0)
    {
        return rows;
    }
    // The extra one covers a partly filled last row: 8388608 bytes at 640 per row give 13107 + 1 =
    // 13108. The 64-bit result fits int32_t when it is returned, since it is then smaller than
    // rows.
    const int64_t most = static_cast<int64_t>(hle->dram_size) / bytes_per_row + 1;
    return rows > most ? static_cast<int32_t>(most) : rows;
}

// Scales a packed 3-byte-per-pixel picture, 320 pixels (960 bytes) to a row, into 16-bit pixels.
// Positions and ratios are 16.16 fixed point: the high half selects the source pixel and the low
// half is the blend fraction.
void resize_bilinear_task(hle_t *hle)
{
    const uint32_t record = dmem_r32(hle, TASK_UCODE_DATA);
    const int32_t src_addr = param(hle, record, 0);
    const int32_t dst_addr = param(hle, record, 4);
    int32_t dst_width = param(hle, record, 8);
    int32_t dst_height = param(hle, record, 12);
    const int32_t x_ratio = param(hle, record, 16);
    const int32_t y_ratio = param(hle, record, 20);
    const int32_t src_offset = param(hle, record, 36);

    // Only the whole part of the 16.16 offset counts, as a number of source rows to skip.
    const uint32_t base =
        static_cast<uint32_t>(src_addr) + static_cast<uint32_t>((src_offset >> 16) * 960);

    if (dst_width > 0 && dst_height > 0)
    {
        // An output pixel takes two bytes, so half of RDRAM is the widest row possible. Capping
        // the width first also keeps the row size given to bound_rows meaningful.
        if (dst_width > static_cast<int32_t>(hle->dram_size / 2))
        {
            dst_width = static_cast<int32_t>(hle->dram_size / 2);
        }
        dst_height = bound_rows(hle, dst_height, 2 * static_cast<int64_t>(dst_width));
        uint32_t y = 0;
        for (int32_t i = 0; i < dst_height; ++i)
        {
            uint32_t x = 0;
            for (int32_t j = 0; j < dst_width; ++j)
            {
                // With x = 0x18000 (1.5) and y = 0x20000 (2.0), index is 1 + 2 * 320 = 641 and fx
                // is 0x8000, halfway to the next pixel.
                const uint32_t index = (x >> 16) + (y >> 16) * 320;
                const uint32_t a = base + 3 * index;
                const uint64_t fx = x & 0xFFFF;
                const uint64_t fy = y & 0xFFFF;
                // The four weights always add up to 2^32, so they need 64 bits, as do the sums
                // built from them.
                const uint64_t wa = (65536 - fx) * (65536 - fy);
                const uint64_t wb = fx * (65536 - fy);
                const uint64_t wc = (65536 - fx) * fy;
                const uint64_t wd = fx * fy;
                uint32_t c[3];
                for (uint32_t k = 0; k < 3; ++k)
                {
                    const uint64_t s = wa * dram_r8(hle, a + k) + wb * dram_r8(hle, a + 3 + k) +
                                       wc * dram_r8(hle, a + 960 + k) +
                                       wd * dram_r8(hle, a + 963 + k);
                    // Dropping 32 bits removes the weight scale and three more reduce 8 bits to 5.
                    // Values 100 and 200 blended half and half give 150, stored as 18.
                    c[k] = static_cast<uint32_t>(s >> 35);
                }
                // Source byte 0 lands in bits 1-5 and byte 2 in bits 11-15, so the byte order is
                // reversed; bit 0 is set on every pixel.
                const uint16_t pixel =
                    static_cast<uint16_t>((c[2] << 11) | (c[1] << 6) | (c[0] << 1) | 1);
                dram_w16(hle,
                         static_cast<uint32_t>(dst_addr) +
                             2u * (static_cast<uint32_t>(i) * dst_width + j),
                         pixel);
                x += static_cast<uint32_t>(x_ratio);
            }
            y += static_cast<uint32_t>(y_ratio);
        }
    }
    rsp_break(hle, SP_STATUS_TASKDONE);
}

// Takes an int because the colour sums can leave the byte range on both sides; narrowing first
// would wrap them.
static uint8_t clamp_byte(int v)
{
    return v < 0 ? 0 : (v > 255 ? 255 : static_cast<uint8_t>(v));
}

// Chroma is centred on 128, so Cb = Cr = 128 yields grey: Y = 200 gives 116 in all three channels,
// packed as 0x74747400. Sums are truncated towards zero and then clamped, so Y = 255 with Cb = 255
// makes blue 260, stored as 255. The low byte stays zero.
static uint32_t YCbCr_to_RGBA(uint8_t Y, uint8_t Cb, uint8_t Cr)
{
    const double yy = Y * 0.582199097;
    const int r = static_cast<int>(0.701004028 * (Cr - 128) + yy);
    const int g = static_cast<int>(yy - (0.357070923 * (Cr - 128) + 0.172073364 * (Cb - 128)));
    const int b = static_cast<int>(0.886001587 * (Cb - 128) + yy);
    return static_cast<uint32_t>(clamp_byte(r)) << 24 | static_cast<uint32_t>(clamp_byte(g)) << 16 |
           static_cast<uint32_t>(clamp_byte(b)) << 8;
}

// Converts planar video in which one Cb and one Cr sample serve a 2×2 block of luminance, so both
// loops advance by two and write two output rows per pass.
void decode_video_frame_task(hle_t *hle)
{
    const uint32_t record = dmem_r32(hle, TASK_UCODE_DATA);
    uint32_t pLuminance = static_cast<uint32_t>(param(hle, record, 0));
    uint32_t pCb = static_cast<uint32_t>(param(hle, record, 4));
    uint32_t pCr = static_cast<uint32_t>(param(hle, record, 8));
    uint32_t pDestination = static_cast<uint32_t>(param(hle, record, 12));
    int32_t width = param(hle, record, 16);
    int32_t height = param(hle, record, 20);
    const int32_t increment = param(hle, record, 36);

    if (width > 0 && height > 0)
    {
        if (width > static_cast<int32_t>(hle->dram_size / 4))
        {
            width = static_cast<int32_t>(hle->dram_size / 4);
        }
        height = bound_rows(hle, height, 4 * static_cast<int64_t>(width));
        for (int32_t row = 0; row < height; row += 2)
        {
            uint32_t y1 = pLuminance;
            uint32_t y2 = pLuminance + static_cast<uint32_t>(width);
            uint32_t d1 = pDestination;
            // increment is the byte distance covering two output rows, so half of it reaches the
            // second row of the pair.
            uint32_t d2 = pDestination + static_cast<uint32_t>(increment >> 1);
            for (int32_t col = 0; col < width; col += 2)
            {
                // The chroma pointers are never reset: each row pair uses one sample per column
                // pair and the next pair carries on from there, which requires tightly packed
                // chroma planes.
                const uint8_t cb = dram_r8(hle, pCb++);
                const uint8_t cr = dram_r8(hle, pCr++);
                // With an odd width the last pair holds a single pixel: nothing goes past the row.
                const bool pair = col + 1 < width;
                dram_w32(hle, d1, YCbCr_to_RGBA(dram_r8(hle, y1), cb, cr));
                if (pair)
                {
                    dram_w32(hle, d1 + 4, YCbCr_to_RGBA(dram_r8(hle, y1 + 1), cb, cr));
                }
                dram_w32(hle, d2, YCbCr_to_RGBA(dram_r8(hle, y2), cb, cr));
                if (pair)
                {
                    dram_w32(hle, d2 + 4, YCbCr_to_RGBA(dram_r8(hle, y2 + 1), cb, cr));
                }
                y1 += 2;
                y2 += 2;
                d1 += 8;
                d2 += 8;
            }
            // Luminance rows are packed at width bytes each, while the output follows its own
            // increment.
            pLuminance += 2u * static_cast<uint32_t>(width);
            pDestination += static_cast<uint32_t>(increment);
        }
    }
    rsp_break(hle, SP_STATUS_TASKDONE);
}

// Averages a source picture into the destination, which is both input and output, so running it
// twice blends twice.
void fill_video_double_buffer_task(hle_t *hle)
{
    const uint32_t record = dmem_r32(hle, TASK_UCODE_DATA);
    uint32_t pSrc = static_cast<uint32_t>(param(hle, record, 0));
    uint32_t pDest = static_cast<uint32_t>(param(hle, record, 4));
    // After halving, width is a count of bytes per row, which is why the loop below steps by four
    // and the cap is the full dram_size.
    int32_t width = param(hle, record, 8) >> 1;
    // Doubling as unsigned avoids signed overflow; a product that turns negative is rejected by
    // the size test.
    int32_t height = static_cast<int32_t>(static_cast<uint32_t>(param(hle, record, 16)) * 2u);
    const uint32_t stride = static_cast<uint32_t>(param(hle, record, 28)) >> 1;

    if (width > 0 && height > 0)
    {
        if (width > static_cast<int32_t>(hle->dram_size))
        {
            width = static_cast<int32_t>(hle->dram_size);
        }
        height = bound_rows(hle, height, width);
        for (int32_t i = 0; i < height; ++i)
        {
            for (int32_t j = 0; j < width; j += 4)
            {
                const uint32_t pixel1 = dram_r32(hle, pSrc + j);
                const uint32_t pixel2 = dram_r32(hle, pDest + j);
                uint32_t out = 0;
                // Starts at bit 8, so the lowest byte of the result is zero. Each channel is
                // averaged separately, keeping carries out of its neighbour: 0x80 and 0x41 give
                // 0x60.
                for (int shift = 8; shift < 32; shift += 8)
                {
                    const uint32_t c =
                        (((pixel1 >> shift) & 0xFF) + ((pixel2 >> shift) & 0xFF)) >> 1;
                    out |= c << shift;
                }
                dram_w32(hle, pDest + j, out);
            }
            pSrc += stride;
            pDest += stride;
        }
    }
    rsp_break(hle, SP_STATUS_TASKDONE);
}
