// JPEG reader: marker segments, Huffman decoding of sequential and progressive scans into
// coefficient planes, then the integer inverse DCT, smooth chroma upsampling and YCbCr to RGB.
#include <formats/vjpeg.h>
#include <formats/vjpeg_kernels.h>

#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

// Decodes a whole JPEG held in memory into a malloc'd array of 0xAARRGGBB pixels. Each
// vjpeg_process_image call builds a fresh decoder, in which decode_all walks the marker segments,
// loads tables and frame layout, and lets the scans fill the coefficient planes. Pixels are made
// once, by reconstruct after the last scan, because progressive scans keep refining the same
// coefficients. The frame header and the Huffman tables a scan uses must come before that scan;
// quantisation tables are looked up only at reconstruction. The handle keeps just a buffer pointer
// and a flag, so no decoding state passes from call to call.
struct vjpeg
{
    // Borrowed, not copied: the caller must keep the buffer alive and unchanged until
    // vjpeg_process_image returns.
    const uint8_t *data;
    bool scalar_only; /* the vector forms are not used even when the processor has them */
};

namespace
{

// Maps a position in the coded zigzag order to its row-major index in the 8x8 block; position 2,
// for instance, is index 8, the first sample of the second row. Coefficients and quantisation
// factors both go through it when stored, so the inverse DCT can multiply them index by index.
const uint8_t zigzag[64] = {0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,
                            12, 19, 26, 33, 40, 48, 41, 34, 27, 20, 13, 6,  7,  14, 21, 28,
                            35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23, 30, 37, 44, 51,
                            58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};

// Canonical Huffman table: codes of one length are consecutive numbers, so a largest code and an
// offset per length are enough to find a symbol without storing the codes.
struct huffman
{
    bool present = false;
    uint8_t symbols[256];
    int32_t max_code[18]; /* largest code of length k, -1 when none */
    int32_t val_ptr[17];  /* index of the first symbol of length k minus its first code */
};

// One colour component. The coefficients persist across scans; the sample plane is filled only in
// reconstruct.
struct component
{
    int id, h, v, tq;
    int td, ta;
    // Running DC value: each block codes only its difference from the previous block of the same
    // component. It returns to 0 at the start of a scan and at each restart marker.
    int dc_pred;
    // Counts whole MCUs, so it can exceed what the image needs; bw * 8 is also the row stride of
    // the plane.
    int bw, bh;        /* blocks in the padded plane */
    int width, height; /* samples */
    std::vector<int16_t> coef;
    std::vector<uint8_t> plane;
};

// Everything one decode needs: input position, tables, frame layout and bit reader. Segment
// parsing and the bit reader share p, so a scan must leave p at a marker before segment parsing
// goes on.
struct decoder
{
    const uint8_t *p, *end;
    uint16_t quant[4][64];
    bool quant_set[4] = {};
    huffman dc[4], ac[4];
    std::vector<component> comps;
    int width = 0, height = 0, hmax = 1, vmax = 1, mcux = 0, mcuy = 0;
    bool progressive = false, frame = false;
    // MCUs between restart markers; 0 means that the scan has none.
    int restart = 0;
    /* bit reader */
    uint32_t bits = 0;
    // Number of valid bits, held at the top of the 32-bit word so that the next bit to read is the
    // highest one.
    int nbits = 0;
    bool marker_hit = false;
    // Blocks still covered by an end-of-band run in a progressive AC scan; those blocks carry no
    // new coefficients.
    int eobrun = 0;
    vjpeg_kernels::routines fn;

    // Past the end this yields 0 instead of failing, so callers that must notice truncation
    // compare lengths themselves.
    int byte()
    {
        return p < end ? *p++ : 0;
    }
    int word()
    {
        int a = byte();
        return (a << 8) | byte();
    }
    // Tops the buffer up to at least 25 bits, enough for the 16-bit maximum of one read. At a
    // marker or the end of the data it supplies zero bytes and leaves p where it is, so a damaged
    // scan still ends and the marker can be found afterwards.
    void fill()
    {
        while (nbits <= 24)
        {
            int b = 0;
            if (!marker_hit && p < end)
            {
                b = *p;
                if (b == 0xFF)
                {
                    // In entropy-coded data a real 0xFF byte is followed by a stuffed 0x00. The
                    // pair is consumed as one data byte; any other second byte means a marker.
                    int nxt = p + 1 < end ? p[1] : 0;
                    if (nxt == 0)
                        p += 2;
                    else
                    {
                        marker_hit = true;
                        b = 0;
                    }
                }
                else
                    p++;
            }
            bits |= (uint32_t)b << (24 - nbits);
            nbits += 8;
        }
    }
    int get_bits(int n)
    {
        // Without this exit the shift below would be by 32, which is undefined for a 32-bit value.
        if (n == 0)
            return 0;
        fill();
        int v = (int)(bits >> (32 - n));
        bits <<= n;
        nbits -= n;
        return v;
    }
    int get_bit()
    {
        return get_bits(1);
    }
    // Turns n magnitude bits into a signed value: a leading 0 bit marks a negative one. With n =
    // 3, v = 5 stays 5, while v = 2 is below 4 and becomes 2 - 8 + 1 = -5.
    int extend(int v, int n)
    {
        return v < (1 << (n - 1)) ? v - (1 << n) + 1 : v;
    }
    int receive_extend(int n)
    {
        if (n == 0)
            return 0;
        if (n > 16)
            return 0;
        return extend(get_bits(n), n);
    }
    // Grows the code one bit at a time until it is no larger than the last code of that length.
    // Returns the symbol, or -1 when 16 bits match nothing. The table must be present, which
    // read_sos checks before any block is decoded.
    int decode(const huffman &h)
    {
        fill();
        int code = 0;
        for (int len = 1; len <= 16; len++)
        {
            code = (code << 1) | get_bit();
            if (h.max_code[len] >= 0 && code <= h.max_code[len])
            {
                int idx = h.val_ptr[len] + code;
                return idx >= 0 && idx < 256 ? h.symbols[idx] : -1;
            }
        }
        return -1;
    }
    void reset_bits()
    {
        bits = 0;
        nbits = 0;
        marker_hit = false;
    }
};

// Loads one or more Huffman tables from a segment, replacing earlier ones in the same slot. Fails
// unless the tables end exactly at the segment's end.
bool read_dht(decoder &d, int len)
{
    const uint8_t *stop = d.p + len;
    while (d.p < stop && d.p < d.end)
    {
        int tc_th = d.byte();
        int tc = tc_th >> 4, th = tc_th & 15;
        if (tc > 1 || th > 3)
            return false;
        int counts[17] = {};
        int total = 0;
        for (int i = 1; i <= 16; i++)
            total += counts[i] = d.byte();
        if (total > 256)
            return false;
        huffman &h = tc ? d.ac[th] : d.dc[th];
        for (int i = 0; i < total; i++)
            h.symbols[i] = (uint8_t)d.byte();
        int code = 0, k = 0;
        for (int len = 1; len <= 16; len++)
        {
            // Offset from code to symbol index. With two codes of length 2 (00 and 01) and none of
            // length 1, length 3 starts at code 4 with k = 2, so the offset is -2 and code 100
            // selects symbol 2.
            h.val_ptr[len] = k - code;
            if (counts[len])
            {
                code += counts[len];
                k += counts[len];
                h.max_code[len] = code - 1;
                // More codes than the length can hold means the counts describe no valid prefix
                // code.
                if (code > (1 << len))
                    return false;
            }
            else
                h.max_code[len] = -1;
            code <<= 1;
        }
        h.present = true;
    }
    return d.p == stop;
}

// Reads the frame header, sizes each component and allocates zeroed coefficient planes. A second
// frame header is refused, since the planes and scan geometry depend on the first.
bool read_sof(decoder &d, int len, bool progressive)
{
    if (d.frame || len < 6)
        return false;
    if (d.byte() != 8)
        return false;
    d.height = d.word();
    d.width = d.word();
    int nc = d.byte();
    if (!d.width || !d.height || (nc != 1 && nc != 3) || len != 6 + nc * 3)
        return false;
    // Limits the output size before anything is allocated from the declared dimensions.
    if ((uint64_t)d.width * d.height * 4 >= IMAGE_MAX_BYTES)
        return false;
    d.comps.resize((size_t)nc);
    for (component &c : d.comps)
    {
        c.id = d.byte();
        int hv = d.byte();
        c.h = hv >> 4;
        c.v = hv & 15;
        c.tq = d.byte();
        if (c.h < 1 || c.h > 4 || c.v < 1 || c.v > 4 || c.tq > 3)
            return false;
        if (c.h > d.hmax)
            d.hmax = c.h;
        if (c.v > d.vmax)
            d.vmax = c.v;
    }
    // Rounded up to whole MCUs. A 17-pixel-wide image with hmax = 2 has 16-pixel MCUs, so mcux =
    // (17 + 15) / 16 = 2, and a component with h = 2 gets bw = 4 although its 17 samples need only
    // 3 blocks.
    d.mcux = (d.width + 8 * d.hmax - 1) / (8 * d.hmax);
    d.mcuy = (d.height + 8 * d.vmax - 1) / (8 * d.vmax);
    /* Every block of every component takes at least two bits of entropy-coded data in a
     * sequential scan (a DC code and an AC code) and one bit in the DC scan a progressive image
     * starts with: the rest of the file must be able to hold that many before the coefficient
     * planes of the declared size are taken. */
    uint64_t bits = 0;
    for (component &c : d.comps)
    {
        c.bw = d.mcux * c.h;
        c.bh = d.mcuy * c.v;
        c.width = (d.width * c.h + d.hmax - 1) / d.hmax;
        c.height = (d.height * c.v + d.vmax - 1) / d.vmax;
        // Counts blocks without MCU padding, because a scan of a single component leaves the
        // padding out; the sum is thus a lower bound for either scan layout.
        bits += (uint64_t)((c.width + 7) / 8) * ((c.height + 7) / 8) * (progressive ? 1 : 2);
    }
    if (bits > (uint64_t)(d.end - d.p) * 8)
        return false;
    // The zero fill matters: blocks store only nonzero coefficients, and refinement scans tell new
    // coefficients from known ones by testing for zero.
    for (component &c : d.comps)
        c.coef.assign((size_t)c.bw * c.bh * 64, 0);
    d.progressive = progressive;
    d.frame = true;
    return true;
}

// Decodes one sequential block: a DC difference, then run/size pairs for the AC coefficients.
// Values are stored still quantised; false means an invalid code or a run that leaves the block.
bool decode_block_baseline(decoder &d, component &c, int16_t *blk)
{
    int t = d.decode(d.dc[c.td]);
    if (t < 0 || t > 11)
        return false;
    int diff = d.receive_extend(t);
    c.dc_pred += diff;
    blk[0] = (int16_t)c.dc_pred;
    for (int k = 1; k < 64;)
    {
        int rs = d.decode(d.ac[c.ta]);
        if (rs < 0)
            return false;
        int r = rs >> 4, s = rs & 15;
        if (s == 0)
        {
            // Size 0 with run 15 stands for sixteen zeros; with another run it ends the block, and
            // the rest stays zero.
            if (r != 15)
                break;
            k += 16;
            continue;
        }
        k += r;
        if (k > 63)
            return false;
        blk[zigzag[k++]] = (int16_t)d.receive_extend(s);
    }
    return true;
}

// Adds one scan's share to a block. The four cases are DC or AC (ss zero or not) and first pass or
// refinement (ah zero or not); al is the bit position the scan supplies.
bool decode_block_progressive(decoder &d, component &c, int16_t *blk, int ss, int se, int ah,
                              int al)
{
    if (ss == 0)
    {
        if (ah == 0)
        {
            int t = d.decode(d.dc[c.td]);
            if (t < 0 || t > 11)
                return false;
            c.dc_pred += d.receive_extend(t);
            // Multiplied rather than shifted because the prediction may be negative. The
            // prediction itself stays unscaled for the next block.
            blk[0] = (int16_t)(c.dc_pred * (1 << al));
        }
        else if (d.get_bit())
            blk[0] = (int16_t)(blk[0] | (1 << al));
        return true;
    }
    if (ah == 0)
    {
        if (d.eobrun)
        {
            d.eobrun--;
            return true;
        }
        for (int k = ss; k <= se;)
        {
            int rs = d.decode(d.ac[c.ta]);
            if (rs < 0)
                return false;
            int r = rs >> 4, s = rs & 15;
            if (s == 0)
            {
                if (r < 15)
                {
                    // The run counts this block, which ends here, so one is taken off. With r = 3
                    // and extra bits 5 the run covers 8 + 5 = 13 blocks and 12 remain.
                    d.eobrun = (1 << r) - 1;
                    if (r)
                        d.eobrun += d.get_bits(r);
                    break;
                }
                k += 16;
                continue;
            }
            k += r;
            if (k > 63)
                return false;
            blk[zigzag[k++]] = (int16_t)(d.receive_extend(s) * (1 << al));
        }
        return true;
    }
    /* AC refinement */
    int p1 = 1 << al, m1 = -1 * (1 << al);
    int k = ss;
    if (d.eobrun == 0)
    {
        for (; k <= se;)
        {
            int rs = d.decode(d.ac[c.ta]);
            if (rs < 0)
                return false;
            int r = rs >> 4, s = rs & 15;
            int value = 0;
            if (s == 0)
            {
                if (r < 15)
                {
                    // Unlike in the first pass, the current block stays in the count: its known
                    // coefficients still need correction bits, read in the loop below, and the
                    // count drops only after that.
                    d.eobrun = (1 << r);
                    if (r)
                        d.eobrun += d.get_bits(r);
                    break;
                }
            }
            else
            {
                // A refinement pass adds one bit of precision, so a new coefficient can only be
                // plus or minus 1 << al.
                if (s != 1)
                    return false;
                value = d.get_bit() ? p1 : m1;
            }
            // Moves over r zero coefficients to the place of the new one. Nonzero coefficients on
            // the way do not count towards r, but each takes a correction bit. A run of 15 without
            // a value passes sixteen zeros: fifteen lower r and the last leaves the loop with
            // nothing stored.
            while (k <= se)
            {
                int16_t *coef = &blk[zigzag[k]];
                if (*coef != 0)
                {
                    // The bit must be read first, whatever the coefficient holds, or the reader
                    // would lose its place. The correction moves the value away from zero, and
                    // only if that bit is not set yet.
                    if (d.get_bit() && (*coef & p1) == 0)
                        *coef = (int16_t)(*coef >= 0 ? *coef + p1 : *coef + m1);
                }
                else
                {
                    if (r == 0)
                    {
                        if (value)
                            *coef = (int16_t)value;
                        k++;
                        break;
                    }
                    r--;
                }
                k++;
            }
        }
    }
    if (d.eobrun > 0)
    {
        for (; k <= se; k++)
        {
            int16_t *coef = &blk[zigzag[k]];
            // Here the zero test comes first, because zero coefficients have no correction bit in
            // the stream.
            if (*coef != 0 && d.get_bit() && (*coef & p1) == 0)
                *coef = (int16_t)(*coef >= 0 ? *coef + p1 : *coef + m1);
        }
        d.eobrun--;
    }
    return true;
}

// Moves past the next restart marker and clears all that carries over between blocks: buffered
// bits, end-of-band run and DC predictions. The bit reader stops in front of markers, so the
// search from p cannot start beyond the one wanted.
bool skip_to_restart(decoder &d)
{
    /* Find the RSTn marker that ends this interval. */
    while (d.p + 1 < d.end && !(d.p[0] == 0xFF && d.p[1] >= 0xD0 && d.p[1] <= 0xD7))
        d.p++;
    if (d.p + 1 >= d.end)
        return false;
    d.p += 2;
    d.reset_bits();
    d.eobrun = 0;
    for (component &c : d.comps)
        c.dc_pred = 0;
    return true;
}

// Checks a scan header, decodes all blocks of the scan into the coefficient planes and leaves p at
// the following marker. May run many times for one image.
bool read_sos(decoder &d, int len)
{
    if (!d.frame)
        return false;
    int ns = d.byte();
    if (ns < 1 || ns > (int)d.comps.size() || len != 4 + ns * 2)
        return false;
    std::vector<component *> sc;
    for (int i = 0; i < ns; i++)
    {
        int id = d.byte(), tables = d.byte();
        component *found = nullptr;
        for (component &c : d.comps)
            if (c.id == id)
                found = &c;
        if (!found)
            return false;
        found->td = tables >> 4;
        found->ta = tables & 15;
        if (found->td > 3 || found->ta > 3)
            return false;
        sc.push_back(found);
    }
    int ss = d.byte(), se = d.byte(), a = d.byte();
    int ah = a >> 4, al = a & 15;
    if (d.progressive)
    {
        // A progressive scan holds either DC alone or an AC band, and an AC band belongs to a
        // single component.
        if (ss > se || se > 63 || al > 13 || (ss == 0 && se != 0) || (ss > 0 && ns != 1))
            return false;
    }
    else
    {
        // Sequential scans cover the full block at full precision, whatever these header bytes
        // say.
        ss = 0;
        se = 63;
        ah = al = 0;
    }
    for (component *c : sc)
    {
        // DC refinement reads raw bits and needs no Huffman table, so only the tables this scan
        // will use are demanded.
        bool need_dc = ss == 0 && ah == 0;
        bool need_ac = se > 0 || !d.progressive;
        if ((need_dc && !d.dc[c->td].present) || (need_ac && !d.ac[c->ta].present))
            return false;
        c->dc_pred = 0;
    }
    d.reset_bits();
    d.eobrun = 0;
    int done = 0;
    auto block_step = [&](component &c, int bx, int by)
    {
        int16_t *blk = &c.coef[((size_t)by * c.bw + bx) * 64];
        return d.progressive ? decode_block_progressive(d, c, blk, ss, se, ah, al)
                             : decode_block_baseline(d, c, blk);
    };
    int total = 0;
    auto restart_check = [&]()
    {
        done++;
        // No marker is looked for after the last unit, where the search could run on into later
        // data. total is captured by reference and gets its value below, before the first call.
        if (d.restart && done % d.restart == 0 && done < total)
            skip_to_restart(d);
    };
    if (ns == 1)
    {
        component &c = *sc[0];
        // A scan of one component covers just the blocks its samples need, and a restart unit is
        // one block. With several components it is one MCU of h x v blocks each, padding included.
        int w = (c.width + 7) / 8, h = (c.height + 7) / 8;
        total = w * h;
        for (int by = 0; by < h; by++)
            for (int bx = 0; bx < w; bx++)
            {
                if (!block_step(c, bx, by))
                    return false;
                restart_check();
            }
    }
    else
    {
        total = d.mcux * d.mcuy;
        for (int my = 0; my < d.mcuy; my++)
            for (int mx = 0; mx < d.mcux; mx++)
            {
                for (component *c : sc)
                    for (int y = 0; y < c->v; y++)
                        for (int x = 0; x < c->h; x++)
                            if (!block_step(*c, mx * c->h + x, my * c->v + y))
                                return false;
                restart_check();
            }
    }
    /* Leave the position at the next marker. */
    while (d.p + 1 < d.end &&
           !(d.p[0] == 0xFF && d.p[1] != 0 && !(d.p[1] >= 0xD0 && d.p[1] <= 0xD7)))
        d.p++;
    return true;
}

/* One full-size channel from a component plane: smooth (triangle) interpolation for 2:1
 * factors, replication for the others. */
void upsample(const decoder &d, const component &c, std::vector<uint8_t> &out)
{
    int W = d.width, H = d.height;
    int pw = c.bw * 8;
    out.resize((size_t)W * H);
    int fx = d.hmax / c.h, fy = d.vmax / c.v;
    bool exact = d.hmax % c.h == 0 && d.vmax % c.v == 0;
    auto at = [&](int x, int y)
    {
        if (x < 0)
            x = 0;
        if (x >= c.width)
            x = c.width - 1;
        if (y < 0)
            y = 0;
        if (y >= c.height)
            y = c.height - 1;
        return (int)c.plane[(size_t)y * pw + x];
    };
    if (exact && fx == 2 && fy == 2)
    {
        auto row = [&](int y)
        {
            y = y < 0 ? 0 : y >= c.height ? c.height - 1 : y;
            return &c.plane[(size_t)y * pw];
        };
        for (int y = 0; y < H; y++)
        {
            // Each plane row feeds two output rows: the even one blends with the row above, the
            // odd one with the row below. At the edges row() clamps, so near and far are the same
            // row.
            int sy = y >> 1, ny = (y & 1) ? sy + 1 : sy - 1;
            d.fn.up2x2(row(sy), row(ny), c.width, &out[(size_t)y * W], W);
        }
        return;
    }
    for (int y = 0; y < H; y++)
        for (int x = 0; x < W; x++)
        {
            int v;
            if (exact && fx == 1 && fy == 1)
                v = at(x, y);
            else if (exact && fx == 2 && fy == 1)
            {
                // The nearer sample weighs 3, the other 1, and the rounding term alternates
                // between 1 and 2 to avoid a drift. Samples 10 and 20 give (30 + 20 + 2) >> 2 = 13
                // at x = 1 and (60 + 10 + 1) >> 2 = 17 at x = 2.
                int sx = x >> 1;
                int s = at(sx, y) * 3;
                if (c.width == 1)
                    v = at(0, y);
                else if (x & 1)
                    v = sx == c.width - 1 ? at(sx, y) : (s + at(sx + 1, y) + 2) >> 2;
                else
                    v = sx == 0 ? at(0, y) : (s + at(sx - 1, y) + 1) >> 2;
            }
            else
                v = at(x * c.h / d.hmax, y * c.v / d.vmax);
            out[(size_t)y * W + x] = (uint8_t)v;
        }
}

// Turns finished coefficients into pixels. Returns null if a component's quantisation table was
// never loaded or the pixel buffer cannot be allocated; otherwise the caller owns the buffer.
uint32_t *reconstruct(decoder &d)
{
    for (component &c : d.comps)
    {
        if (!d.quant_set[c.tq])
            return nullptr;
        c.plane.assign((size_t)c.bw * 8 * c.bh * 8, 0);
        for (int by = 0; by < c.bh; by++)
            for (int bx = 0; bx < c.bw; bx++)
                d.fn.idct(&c.coef[((size_t)by * c.bw + bx) * 64], d.quant[c.tq],
                          &c.plane[(size_t)by * 8 * c.bw * 8 + bx * 8], c.bw * 8);
    }
    size_t n = (size_t)d.width * d.height;
    uint32_t *px = (uint32_t *)malloc(n * 4);
    if (!px)
        return nullptr;
    std::vector<uint8_t> ch[3];
    for (size_t i = 0; i < d.comps.size(); i++)
        upsample(d, d.comps[i], ch[i]);
    if (d.comps.size() == 1)
    {
        // Copies the grey level into three bytes: 0x80 * 0x010101 gives 0xFF808080 with the alpha.
        for (size_t i = 0; i < n; i++)
            px[i] = 0xFF000000u | ch[0][i] * 0x010101u;
        return px;
    }
    // Channels are taken in frame header order as Y, Cb and Cr; the component ids play no part.
    d.fn.ycc(ch[0].data(), ch[1].data(), ch[2].data(), px, n);
    return px;
}

// Walks the markers until the end marker or the end of the data. Null is returned for a malformed
// or unsupported segment, or when no frame or no scan was found.
uint32_t *decode_all(decoder &d)
{
    if (d.end - d.p < 2 || d.p[0] != 0xFF || d.p[1] != 0xD8)
        return nullptr;
    d.p += 2;
    bool scanned = false;
    for (;;)
    {
        if (d.p >= d.end)
            break;
        int m = d.byte();
        if (m != 0xFF)
            return nullptr;
        int type = d.byte();
        // A marker may be preceded by extra 0xFF bytes. The loop ends even on truncated input
        // because byte() then returns 0.
        while (type == 0xFF)
            type = d.byte();
        if (type == 0xD9)
            break;
        if (type >= 0xD0 && type <= 0xD7)
            continue;
        // The stored length includes its own two bytes. Once checked here, a segment's declared
        // extent lies inside the buffer.
        int len = d.word() - 2;
        if (len < 0 || len > d.end - d.p)
            return nullptr;
        const uint8_t *next = d.p + len;
        switch (type)
        {
            case 0xC0:
            case 0xC1:
            case 0xC2:
                if (!read_sof(d, len, type == 0xC2))
                    return nullptr;
                break;
            case 0xC4:
                if (!read_dht(d, len))
                    return nullptr;
                break;
            case 0xDB:
                while (d.p < next)
                {
                    int pq_tq = d.byte();
                    // Only 8-bit factors are accepted, and one segment may hold several tables of
                    // 65 bytes each.
                    if ((pq_tq >> 4) != 0 || (pq_tq & 15) > 3 || next - d.p < 64)
                        return nullptr;
                    for (int i = 0; i < 64; i++)
                        d.quant[pq_tq & 15][zigzag[i]] = (uint16_t)d.byte();
                    d.quant_set[pq_tq & 15] = true;
                }
                break;
            case 0xDD:
                if (len != 2)
                    return nullptr;
                d.restart = d.word();
                break;
            case 0xDA:
                if (!read_sos(d, len))
                    return nullptr;
                scanned = true;
                continue; /* the position already stands after the entropy data */
            default:
                if ((type >= 0xE0 && type <= 0xEF) || type == 0xFE)
                    break;
                return nullptr; /* lossless, arithmetic, hierarchical, DNL, ... */
        }
        d.p = next;
    }
    if (!d.frame || !scanned)
        return nullptr;
    return reconstruct(d);
}

} // namespace

// Zeroed memory means no buffer set and vector forms allowed. Returns null when out of memory;
// release with vjpeg_free.
vjpeg_t *vjpeg_new(void)
{
    return (vjpeg_t *)calloc(1, sizeof(vjpeg_t));
}

void vjpeg_free(vjpeg_t *dec)
{
    free(dec);
}

bool vjpeg_set_buffer(vjpeg_t *dec, const void *data)
{
    if (!dec)
        return false;
    dec->data = (const uint8_t *)data;
    return true;
}

// Decodes the set buffer, whose length is given here. The outputs are written only on success, and
// *pixels then belongs to the caller, who must release it.
int vjpeg_process_image(vjpeg_t *dec, void **pixels, size_t len, unsigned *width, unsigned *height)
{
    if (!dec || !dec->data)
        return IMAGE_STEP_ERROR;
    decoder *d = new (std::nothrow) decoder();
    if (!d)
        return IMAGE_STEP_ERROR;
    d->p = dec->data;
    d->end = dec->data + len;
    d->fn = vjpeg_kernels::choose(!dec->scalar_only);
    uint32_t *px = decode_all(*d);
    int r = IMAGE_STEP_ERROR;
    if (px)
    {
        *pixels = px;
        *width = (unsigned)d->width;
        *height = (unsigned)d->height;
        r = IMAGE_STEP_END;
    }
    delete d;
    return r;
}

void vjpeg_set_vector_forms(vjpeg_t *dec, bool allowed)
{
    if (dec)
        dec->scalar_only = !allowed;
}
