// The interpolating 2x scaler and Super 2xSaI on 32-bit texels. Both treat the four bytes of a
// texel alike and truncate their averages.
#include "TextureFilters.h"

namespace
{

// Per-byte averages with no carry between bytes.
inline uint32 avg2(uint32 a, uint32 b)
{
    // Halving drops each byte's low bit, and the mask clears the bit shifted in from the byte
    // above. The last term restores the one that is lost when both low bits are set: bytes 5 and 7
    // give 2 + 3 + 1 = 6.
    return ((a >> 1) & 0x7F7F7F7F) + ((b >> 1) & 0x7F7F7F7F) + (a & b & 0x01010101);
}

inline uint32 avg4(uint32 a, uint32 b, uint32 c, uint32 d)
{
    // The upper six bits of the four bytes sum to at most 4 x 63 = 252, which leaves room for the
    // 3 that low can add.
    const uint32 high = ((a >> 2) & 0x3F3F3F3F) + ((b >> 2) & 0x3F3F3F3F) +
                        ((c >> 2) & 0x3F3F3F3F) + ((d >> 2) & 0x3F3F3F3F);
    // The remainders must be summed before the shift: bytes 3, 3, 3 and 2 give 11 >> 2 = 2, where
    // shifting each one first would give 0. The outer mask drops bits that slide in from the byte
    // above.
    const uint32 low =
        (((a & 0x03030303) + (b & 0x03030303) + (c & 0x03030303) + (d & 0x03030303)) >> 2) &
        0x03030303;
    return high + low;
}

inline uint32 loadTexel(const uint8 *p)
{
    return *reinterpret_cast<const uint32 *>(p);
}

} // namespace

// Both pitches are in bytes. The destination takes 2 x height rows of 2 x width texels, with each
// source texel kept unchanged at the top left of its 2x2 block.
void Texture2x_32(uint8 *srcPtr, uint32 srcPitch, uint8 *dstPtr, uint32 dstPitch, int width,
                  int height)
{
    if (width <= 0 || height <= 0)
        return;
    for (int y = 0; y < height; ++y)
    {
        const uint8 *row = srcPtr + static_cast<size_t>(y) * srcPitch;
        // The last row points at itself, so next never leaves the source image.
        const uint8 *next = y + 1 < height ? row + srcPitch : row;
        uint32 *out0 = reinterpret_cast<uint32 *>(dstPtr + static_cast<size_t>(2 * y) * dstPitch);
        uint32 *out1 =
            reinterpret_cast<uint32 *>(dstPtr + static_cast<size_t>(2 * y + 1) * dstPitch);
        const bool lastRow = y + 1 == height;
        for (int x = 0; x < width; ++x)
        {
            const bool lastColumn = x + 1 == width;
            const uint32 P = loadTexel(row + 4 * x);
            const uint32 R = lastColumn ? P : loadTexel(row + 4 * (x + 1));
            const uint32 D = lastRow ? P : loadTexel(next + 4 * x);
            const uint32 E = (lastRow || lastColumn) ? P : loadTexel(next + 4 * (x + 1));
            out0[2 * x] = P;
            out0[2 * x + 1] = lastColumn ? P : avg2(P, R);
            out1[2 * x] = lastRow ? P : avg2(P, D);
            // The edge cases can't share avg4, because E falls back to P rather than to the
            // neighbour that exists. In the last column with P = 100 and D = 200, avg4 would give
            // 125 where the even blend is 150.
            if (!lastRow && !lastColumn)
                out1[2 * x + 1] = avg4(P, R, D, E);
            else if (lastColumn && !lastRow)
                out1[2 * x + 1] = avg2(P, D);
            else if (lastRow && !lastColumn)
                out1[2 * x + 1] = avg2(P, R);
            else
                out1[2 * x + 1] = P;
        }
    }
}

namespace
{

// +1 when the pair is not both a, -1 when it is not both b.
inline int pairVote(uint32 a, uint32 b, uint32 c, uint32 d)
{
    // The result is -1 for a pair that is both a, +1 for one that is both b, and 0 otherwise,
    // including when a equals b.
    int r = 0;
    if (!(c == a && d == a))
        r += 1;
    if (!(c == b && d == b))
        r -= 1;
    return r;
}

} // namespace

void Super2xSaI_8888(uint32 *srcPtr, uint32 *destPtr, uint32 width, uint32 height, uint32 pitch)
{
    const uint16_t w = static_cast<uint16_t>(width);
    const uint16_t h = static_cast<uint16_t>(height);
    // The pitch counts texels, not bytes, since it is added to uint32 pointers. Each source row
    // yields two output rows of destPitch texels.
    const size_t destPitch = static_cast<size_t>(pitch) * 2;
    for (uint16_t y = 0; y < h; ++y)
    {
        const uint32 *row = srcPtr + static_cast<size_t>(y) * pitch;
        // Row offsets of the neighbourhood: the first and last rows see only themselves.
        long rowPrev = -static_cast<long>(width);
        long rowNext = static_cast<long>(width);
        long rowNext2 = 2 * static_cast<long>(width);
        if (y == 0 || y + 1 == h)
        {
            rowPrev = rowNext = rowNext2 = 0;
        }
        else if (y + 2 == h)
        {
            rowNext2 = rowNext;
        }
        uint32 *out0 = destPtr + static_cast<size_t>(y) * 2 * destPitch;
        uint32 *out1 = out0 + destPitch;
        for (uint16_t x = 0; x < w; ++x)
        {
            long colPrev = -1, colNext = 1, colNext2 = 2;
            if (x == 0 || x + 1 == w)
            {
                // With these offsets at 0, c4, c6 and S2 all equal c5, so a block in the first or
                // last column comes out as c5 in its top half and c2 in its bottom half.
                colPrev = colNext = colNext2 = 0;
            }
            else if (x + 2 == w)
            {
                // Only one texel remains to the right here, so it also serves as the second one.
                colNext2 = colNext;
            }
            const uint32 *p = row + x;
            const uint32 B0 = p[rowPrev + colPrev], B1 = p[rowPrev], B2 = p[rowPrev + colNext],
                         B3 = p[rowPrev + colNext2];
            const uint32 c4 = p[colPrev], c5 = p[0], c6 = p[colNext], S2 = p[colNext2];
            const uint32 c1 = p[rowNext + colPrev], c2 = p[rowNext], c3 = p[rowNext + colNext],
                         S1 = p[rowNext + colNext2];
            const uint32 A0 = p[rowNext2 + colPrev], A1 = p[rowNext2], A2 = p[rowNext2 + colNext],
                         A3 = p[rowNext2 + colNext2];

            // The digit gives the output row, and the letter the column: a is left, b is right.
            uint32 product1a, product1b, product2a, product2b;
            if (c2 == c6 && c5 != c3)
            {
                // Just one diagonal of the square c5, c6, c2, c3 matches, so its colour fills the
                // right column unblended and the diagonal line stays sharp.
                product1b = product2b = c2;
            }
            else if (c5 == c3 && c2 != c6)
            {
                product1b = product2b = c5;
            }
            else if (c5 == c3 && c2 == c6)
            {
                // Both diagonals match, so the pairs around the square decide. Pairs of c5 push r
                // up and select c6, and pairs of c6 select c5, so the colour rarer in the
                // surroundings wins; a tie blends the two.
                int r = 0;
                r += pairVote(c6, c5, c1, A1);
                r += pairVote(c6, c5, c4, B1);
                r += pairVote(c6, c5, A2, S1);
                r += pairVote(c6, c5, B2, S2);
                product1b = product2b = r > 0 ? c6 : (r < 0 ? c5 : avg2(c5, c6));
            }
            else
            {
                // Neither diagonal matches. A 3:1 mix replaces the even one where the outer texels
                // continue an edge: c3 = 200 and c2 = 100 give 175 instead of 150. The two tests
                // exclude each other, as they need opposite results from comparing A1 with c3.
                if (c6 == c3 && c3 == A1 && c2 != A2 && c3 != A0)
                    product2b = avg4(c3, c3, c3, c2);
                else if (c5 == c2 && c2 == A2 && A1 != c3 && c2 != A3)
                    product2b = avg4(c2, c2, c2, c3);
                else
                    product2b = avg2(c2, c3);

                if (c6 == c3 && c3 == B1 && c5 != B2 && c6 != B0)
                    product1b = avg4(c6, c6, c6, c5);
                else if (c5 == c2 && c2 == B2 && B1 != c6 && c5 != B3)
                    product1b = avg4(c6, c5, c5, c5);
                else
                    product1b = avg2(c5, c6);
            }

            if ((c5 == c3 && c2 != c6 && c4 == c5 && c5 != A2) ||
                (c5 == c1 && c6 == c5 && c4 != c2 && c5 != A0))
                product2a = avg2(c2, c5);
            else
                product2a = c2;

            // This is the previous test with the rows exchanged: c5 with c2, c4 with c1, c6 with
            // c3 and the A texels with the B texels. A change to one condition needs the same
            // change in the other to keep the scaler symmetric.
            if ((c2 == c6 && c5 != c3 && c1 == c2 && c2 != B2) ||
                (c4 == c2 && c3 == c2 && c1 != c5 && c2 != B0))
                product1a = avg2(c2, c5);
            else
                product1a = c5;

            out0[2 * x] = product1a;
            out0[2 * x + 1] = product1b;
            out1[2 * x] = product2a;
            out1[2 * x + 1] = product2b;
        }
    }
}
