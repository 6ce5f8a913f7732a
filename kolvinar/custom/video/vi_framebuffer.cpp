#include "custom/video/vi_framebuffer.h"

#include <cstring>

#include "device/device.h"

namespace
{

unsigned int expand5(unsigned int v)
{
    return (v << 3) | (v >> 2);
}

struct tv_window
{
    unsigned int h_start; // pixel clocks
    unsigned int width;   // pixel clocks
    unsigned int v_start; // half-lines
    unsigned int lines;   // lines per field
};

// The television's picture: the active video of a field, which starts on the half-line where the
// system's standard full-screen modes start theirs (0x25 for NTSC and MPAL; PAL's 288 lines from
// 0x2F, where its 240-line modes at 0x5F sit 24 lines down, in the middle), and the 640 pixel
// clocks from the standard horizontal start.
tv_window window_of(const vi_controller *vi)
{
    if (vi->expected_refresh_rate == 50)
    {
        return {0x80, 640, 0x2F, 288};
    }
    return {0x6C, 640, 0x25, 240};
}

// One field's source: the frame buffer origin and the Y scale register (offset and step).
struct field_source
{
    uint32_t origin;
    uint32_t y_scale;
};

// The pixel at `address`, which lies inside RDRAM (16-bit pixels sit in host-order words).
inline uint32_t pixel_at(const uint8_t *dram, uint64_t address, unsigned int bytes)
{
    const size_t a = static_cast<size_t>(address);
    if (bytes == 2)
    {
        uint16_t p;
        std::memcpy(&p, dram + (a ^ 2), 2);
        return (expand5((p >> 11) & 31) << 16) | (expand5((p >> 6) & 31) << 8) |
               expand5((p >> 1) & 31);
    }
    uint32_t p;
    std::memcpy(&p, dram + a, 4);
    return p >> 8;
}

// The coverage of a 32-bit pixel: the top three bits of its alpha byte, 7 for a pixel covered
// whole.
inline unsigned int coverage32(uint32_t word)
{
    return (word >> 5) & 7;
}

// The second largest and second smallest of n values (n from 1 to 7; with one value, that one).
void penultimates(const unsigned int *v, unsigned int n, unsigned int *low, unsigned int *high)
{
    unsigned int min1 = 255, min2 = 255, max1 = 0, max2 = 0;
    for (unsigned int i = 0; i < n; ++i)
    {
        if (v[i] < min1)
        {
            min2 = min1;
            min1 = v[i];
        }
        else if (v[i] < min2)
        {
            min2 = v[i];
        }
        if (v[i] > max1)
        {
            max2 = max1;
            max1 = v[i];
        }
        else if (v[i] > max2)
        {
            max2 = v[i];
        }
    }
    *low = n > 1 ? min2 : min1;
    *high = n > 1 ? max2 : max1;
}

// Whether a 32-bit pixel of the bytes [from, to) that lie inside RDRAM is covered whole.
bool any_covered32(const uint8_t *dram, size_t dram_size, int64_t from, int64_t to)
{
    if (from < 0)
    {
        from += (3 - from) / 4 * 4; // the first word inside, in the pixels' own step
    }
    to = to > int64_t(dram_size) ? int64_t(dram_size) : to;
    uint32_t any = 0;
    for (int64_t at = from; at + 4 <= to; at += 4)
    {
        uint32_t w;
        std::memcpy(&w, dram + at, 4);
        any |= (w & 0xE0) + 0x20; // bit 8 set for coverage 7 alone
    }
    return (any & 0x100) != 0;
}

// The VI's anti-alias pass on a 32-bit pixel of partial coverage (`word` at `address`, lines
// `line_bytes` apart): the pixel is taken to hold the colour of the surface in front, and the
// colour behind it is estimated from the fully covered pixels around it, one column either side
// on the lines above and below and two columns either side on its own line. With the pixel's
// colour among them, the second largest plus the second smallest of each channel, less the
// pixel's, is the background; the pixel then shows its colour moved towards the background by
// 7 - coverage eighths, (d * (7 - coverage) + 4) / 8 of their difference d. Neighbours outside
// RDRAM count as not covered.
uint32_t anti_alias32(const uint8_t *dram, size_t dram_size, uint64_t address, uint64_t line_bytes,
                      uint32_t word)
{
    const unsigned int cvg = coverage32(word);
    unsigned int ch[3][7];
    for (unsigned int c = 0; c < 3; ++c)
    {
        ch[c][0] = (word >> (24 - 8 * c)) & 0xFF;
    }
    unsigned int n = 1;
    const int64_t line = int64_t(line_bytes);
    const int64_t around[6] = {-line - 4, -line + 4, -8, 8, line - 4, line + 4};
    for (int64_t offset : around)
    {
        const int64_t at = int64_t(address) + offset;
        if (at < 0 || uint64_t(at) + 4 > dram_size)
        {
            continue;
        }
        uint32_t w;
        std::memcpy(&w, dram + at, 4);
        if (coverage32(w) != 7)
        {
            continue;
        }
        for (unsigned int c = 0; c < 3; ++c)
        {
            ch[c][n] = (w >> (24 - 8 * c)) & 0xFF;
        }
        ++n;
    }
    if (n == 1)
    {
        // Nothing covered around it: the background is the pixel's own colour.
        return word >> 8;
    }
    uint32_t out = 0;
    for (unsigned int c = 0; c < 3; ++c)
    {
        unsigned int low, high;
        penultimates(ch[c], n, &low, &high);
        const int centre = int(ch[c][0]);
        const int towards = int(low) + int(high) - 2 * centre;
        int v = centre + ((towards * int(7 - cvg) + 4) >> 3);
        v = v < 0 ? 0 : v > 255 ? 255 : v;
        out |= uint32_t(v) << (16 - 8 * c);
    }
    return out;
}

// The pixel the VI shows at `address` (inside RDRAM): with the anti-alias pass on (`aa`), a
// 32-bit pixel of partial coverage is filtered.
inline uint32_t shown_pixel(const uint8_t *dram, size_t dram_size, uint64_t address,
                            unsigned int bytes, bool aa, uint64_t line_bytes)
{
    if (aa && bytes == 4)
    {
        uint32_t w;
        std::memcpy(&w, dram + address, 4);
        if (coverage32(w) != 7)
        {
            return anti_alias32(dram, dram_size, address, line_bytes, w);
        }
        return w >> 8;
    }
    return pixel_at(dram, address, bytes);
}

} // namespace

bool vi_read_frame(const vi_controller *vi, const uint8_t *dram, size_t dram_size, vi_frame *frame)
{
    const uint32_t *regs = vi->regs;
    const unsigned int type = regs[VI_STATUS_REG] & 3;
    const unsigned int stride = regs[VI_WIDTH_REG] & 0xFFF;
    const unsigned int h_start = (regs[VI_H_START_REG] >> 16) & 0x3FF;
    const unsigned int h_end = regs[VI_H_START_REG] & 0x3FF;
    const unsigned int v_start = (regs[VI_V_START_REG] >> 16) & 0x3FF;
    const unsigned int v_end = regs[VI_V_START_REG] & 0x3FF;
    const unsigned int x_scale = regs[VI_X_SCALE_REG] & 0xFFF;
    const unsigned int x_offset = (regs[VI_X_SCALE_REG] >> 16) & 0xFFF;
    if (type < 2 || stride == 0 || dram == nullptr || h_end <= h_start || v_end <= v_start ||
        x_scale == 0)
    {
        return false;
    }
    const unsigned int bytes = type == 2 ? 2 : 4;
    const bool interlaced = (regs[VI_STATUS_REG] & 0x40) != 0;
    // Anti-alias modes 0 and 1 (STATUS bits 8-9) filter the pixels of partial coverage; 2
    // (resampling only) and 3 (replication) show every pixel as it is.
    const bool aa = ((regs[VI_STATUS_REG] >> 8) & 3) < 2;
    const uint64_t line_bytes = uint64_t(stride) * bytes;
    const tv_window tv = window_of(vi);

    unsigned int width = (tv.width * x_scale + 512) / 1024;
    if (width > tv.width)
    {
        width = tv.width;
    }
    if (width == 0)
    {
        width = 1;
    }
    const unsigned int rows_per_line = (interlaced || width > 400) ? 2 : 1;
    const unsigned int height = tv.lines * rows_per_line;

    // A woven picture starts at the upper of the two fields (games give the fields their own
    // origins or Y offsets, and the registers now hold only the current field's) and steps half
    // a field line per row, the other field's lines falling in between. Until both fields have
    // been shown, the current registers stand for both.
    field_source src = {regs[VI_ORIGIN_REG], regs[VI_Y_SCALE_REG]};
    const vi_field_record *f = vi->fields;
    if (interlaced && f[0].seen && f[1].seen)
    {
        auto position = [&](const vi_field_record &r) {
            return uint64_t(r.origin & 0xFFFFFF) * 1024 +
                   uint64_t((r.y_scale >> 16) & 0xFFF) * line_bytes;
        };
        const vi_field_record &upper = position(f[1]) < position(f[0]) ? f[1] : f[0];
        src = {upper.origin, upper.y_scale};
    }
    const uint32_t y_offset = (src.y_scale >> 16) & 0xFFF;
    const uint32_t y_step = src.y_scale & 0xFFF;

    frame->width = width;
    frame->height = height;
    frame->bpp = bytes * 8;
    frame->pixels.assign(size_t(width) * height, 0);

    // Where each column reads in its frame buffer line (bytes), or -1 for a black column; the same
    // for every row.
    int32_t column_offset[640];
    int32_t first = -1, last = -1, max_offset = 0;
    bool contiguous = true;
    for (unsigned int col = 0; col < width; ++col)
    {
        // The column shows the pixel under its middle, at clock tv.h_start + (col + 1/2) tv.width /
        // width: `from` is that clock times 2 width.
        const uint64_t half_clocks = (2 * uint64_t(col) + 1) * tv.width;
        const uint64_t scale = 2 * uint64_t(width);
        const uint64_t from = uint64_t(tv.h_start) * scale + half_clocks;
        if (from < uint64_t(h_start) * scale || from >= uint64_t(h_end) * scale)
        {
            column_offset[col] = -1;
            continue;
        }
        const uint64_t fb_x =
            (uint64_t(x_offset) * scale + (from - uint64_t(h_start) * scale) * x_scale) / scale >>
            10;
        column_offset[col] = int32_t(fb_x * bytes);
        max_offset = column_offset[col] > max_offset ? column_offset[col] : max_offset;
        if (first < 0)
        {
            first = int32_t(col);
        }
        else if (column_offset[col] != column_offset[last] + int32_t(bytes) ||
                 uint32_t(last) != col - 1)
        {
            contiguous = false;
        }
        last = int32_t(col);
    }
    if (first < 0)
    {
        return true;
    }
    // Whether the bytes the anti-alias pass reads around a line's columns hold a covered pixel, by
    // the line's start; kept for the last few lines, as the rows walk down the lines in order.
    struct
    {
        const uint8_t *dram;
        size_t dram_size;
        int64_t from, to; // around the columns, from a line's start
        int64_t base[4];
        bool full[4];
        unsigned known = 0, next = 0;
        bool any(int64_t line_start)
        {
            for (unsigned int i = 0; i < known; ++i)
            {
                if (base[i] == line_start)
                {
                    return full[i];
                }
            }
            const bool f = any_covered32(dram, dram_size, line_start + from, line_start + to);
            base[next] = line_start;
            full[next] = f;
            next = (next + 1) % 4;
            known = known < 4 ? known + 1 : 4;
            return f;
        }
    } line_covered{
        dram, dram_size, int64_t(column_offset[first]) - 8, int64_t(column_offset[last]) + 12,
        {},   {}};
    for (unsigned int row = 0; row < height; ++row)
    {
        // The frame buffer line of this row, or none (black).
        uint64_t fb_line = 0;
        if (interlaced)
        {
            // Woven rows count from the first active line.
            fb_line = (y_offset + uint64_t(row) * y_step / 2) >> 10;
        }
        else
        {
            const unsigned int half_line = tv.v_start + row * 2 / rows_per_line;
            if (half_line < v_start || half_line >= v_end)
            {
                continue;
            }
            fb_line = (y_offset + uint64_t((half_line - v_start) / 2) * y_step) >> 10;
        }
        const uint64_t line_base = uint64_t(src.origin & 0xFFFFFF) + fb_line * stride * bytes;
        uint32_t *out = &frame->pixels[size_t(row) * width];
        // A 16-bit pixel is read from the other half of its host-order word (address ^ 2): up
        // to four bytes from the last pixel's address.
        if (line_base + uint64_t(max_offset) + 4 > dram_size)
        {
            // Part of the line lies outside RDRAM: each pixel checked.
            for (int32_t col = first; col <= last; ++col)
            {
                const uint64_t a = line_base + uint64_t(column_offset[col]);
                if (column_offset[col] >= 0 && (bytes == 2 ? a ^ 2 : a) + bytes <= dram_size)
                {
                    out[col] = shown_pixel(dram, dram_size, a, bytes, aa, line_bytes);
                }
            }
            continue;
        }
        if (bytes == 4 && contiguous)
        {
            const uint8_t *p = dram + line_base + column_offset[first];
            uint32_t covered = 0xE0; // the coverage bits that every pixel of the line has
            for (int32_t col = first; col <= last; ++col, p += 4)
            {
                uint32_t w;
                std::memcpy(&w, p, 4);
                out[col] = w >> 8;
                covered &= w;
            }
            // A pixel with nothing covered around it shows its own colour: a line whose
            // neighbours hold no covered pixel is done.
            const int64_t line = int64_t(line_bytes);
            if (aa && covered != 0xE0 &&
                (line_covered.any(int64_t(line_base)) ||
                 line_covered.any(int64_t(line_base) - line) ||
                 line_covered.any(int64_t(line_base) + line)))
            {
                p = dram + line_base + column_offset[first];
                for (int32_t col = first; col <= last; ++col, p += 4)
                {
                    uint32_t w;
                    std::memcpy(&w, p, 4);
                    if (coverage32(w) != 7)
                    {
                        out[col] = anti_alias32(dram, dram_size, uint64_t(p - dram), line_bytes, w);
                    }
                }
            }
            continue;
        }
        for (int32_t col = first; col <= last; ++col)
        {
            if (column_offset[col] >= 0)
            {
                out[col] = shown_pixel(dram, dram_size, line_base + uint64_t(column_offset[col]),
                                       bytes, aa, line_bytes);
            }
        }
    }
    return true;
}

bool vi_read_frame(const device *dev, vi_frame *frame)
{
    const rdram *r = &dev->rdram;
    return vi_read_frame(&dev->vi, reinterpret_cast<const uint8_t *>(r->dram), r->dram_size, frame);
}
