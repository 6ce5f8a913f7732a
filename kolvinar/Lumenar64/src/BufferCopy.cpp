// Colour and depth buffers copied back into RDRAM, and pictures the CPU drew in RDRAM uploaded
// into the emulated colour buffers.
#include "BufferCopy.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <type_traits>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "Combiner.h"
#include "Config.h"
#include "DepthBuffer.h"
#include "DisplayWindow.h"
#include "FBInfo.h"
#include "FrameBuffer.h"
#include "Graphics/Window.h"
#include "GuestMemory.h"
#include "PluginAPI.h"
#include "RSP.h"
#include "Textures.h"
#include "VI.h"
#include "gDP.h"
#include "gSP.h"

using namespace graphics;

// ---- Writing pixels into RDRAM ----

namespace
{

// The general template has no body, so a pixel type other than the u32 and u16 specialised below
// does not link.
template <typename TDst>
void storePixel(u32 _address, TDst _value);

template <>
void storePixel<u32>(u32 _address, u32 _value)
{
    guest::rdramSetWord(_address, _value);
}

template <>
void storePixel<u16>(u32 _address, u16 _value)
{
    guest::rdramSetHalf(_address, _value);
}

template <typename TSrc>
bool isSkip(TSrc _value, TSrc _skip)
{
    return _value == _skip;
}

// NaN compares unequal to everything, itself included, so it needs a test of its own; such a depth
// leaves RDRAM as it is instead of reaching the conversion.
template <>
bool isSkip<f32>(f32 _value, f32 _skip)
{
    return _value == _skip || std::isnan(_value);
}

// A 32-bit pixel from an RGBA8 one: RGBA bytes in memory (red first) make the N64 word
// 0xRRGGBBAA.
struct Convert32
{
    // The pixel 0x44332211 (red 0x11, alpha 0x44) becomes 0x11223344. The two unnamed parameters
    // are the column and line that writeRow hands to each converter.
    u32 operator()(u32 c, u32, u32) const
    {
        const u32 r = c & 0xFF, g = (c >> 8) & 0xFF, b = (c >> 16) & 0xFF, a = c >> 24;
        return (r << 24) | (g << 16) | (b << 8) | a;
    }
};

struct Rgba16Converter;

// One row's pixels x0 .. x1 - 1 from address on, all inside RDRAM, as storePixel writes them. When
// the RDRAM mask keeps such an address as it is (its size a power of two), the row is written
// through one pointer: 32-bit words in order, 16-bit pixels in the halfword order of a word. A
// skipped 32-bit pixel takes the word RDRAM holds, so that the loop has no branch.
template <typename TDst, typename TSrc, typename TConvert>
void writeRow(const TSrc *_row, u32 _x0, u32 _x1, u32 _y, u32 _address, TSrc _skip,
              const TConvert &_convert)
{
    // RDRAMSize is the last valid address. For 0x7FFFFF the test gives 0x7FFFFF & 0x800000 = 0 and
    // the fast paths below run; for 0x5FFFFF it gives 0x400000, the mask has a hole in it, and
    // each pixel goes through storePixel.
    if ((RDRAMSize & (RDRAMSize + 1)) != 0)
    {
        for (u32 x = _x0; x < _x1; ++x, _address += sizeof(TDst))
        {
            const TSrc v = _row[x];
            if (!isSkip(v, _skip))
            {
                storePixel<TDst>(_address, _convert(v, x, _y));
            }
        }
        return;
    }
    if constexpr (sizeof(TDst) == 4 && !std::is_floating_point_v<TSrc>)
    {
        // Plain word indexing is enough here, since a 32-bit pixel fills a whole host word and no
        // halfword order comes into it.
        u32 *dst = guest::rdramWords() + (_address >> 2);
        const TSrc *src = _row + _x0;
        const u32 n = _x1 - _x0;
        u32 i = 0;
#if defined(__SSE2__)
        // The colour copy four pixels at a time: each word's bytes reversed, a pixel of 0 keeping
        // the word RDRAM holds.
        if constexpr (std::is_same_v<TConvert, Convert32>)
        {
            // Four copies of the skip value, compared below with four pixels at once.
            const __m128i skip = _mm_set1_epi32(static_cast<int>(_skip));
            for (; i + 4 <= n; i += 4)
            {
                const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(src + i));
                const __m128i held = _mm_loadu_si128(reinterpret_cast<const __m128i *>(dst + i));
                // Swapping the halves of each word and then the bytes of each half reverses it:
                // 0x44332211 becomes 0x22114433 and then 0x11223344, as Convert32 gives.
                __m128i t = _mm_shufflehi_epi16(_mm_shufflelo_epi16(v, 0xB1), 0xB1);
                t = _mm_or_si128(_mm_slli_epi16(t, 8), _mm_srli_epi16(t, 8));
                // A skipped pixel gets a mask of all ones, which selects the held word; any other
                // gets zeros, which select the converted one. All four words are therefore stored,
                // the skipped ones with the value they had.
                const __m128i keep = _mm_cmpeq_epi32(v, skip);
                _mm_storeu_si128(
                    reinterpret_cast<__m128i *>(dst + i),
                    _mm_or_si128(_mm_and_si128(keep, held), _mm_andnot_si128(keep, t)));
            }
        }
#endif
        // Takes the up to three pixels the vector loop leaves, or the whole row for another
        // converter or without SSE2.
        for (; i < n; ++i)
        {
            const TSrc v = src[i];
            dst[i] = isSkip(v, _skip) ? dst[i] : static_cast<u32>(_convert(v, _x0 + i, _y));
        }
    }
    else
    {
        u16 *halves = reinterpret_cast<u16 *>(RDRAM);
        for (u32 x = _x0; x < _x1;)
        {
#if defined(__SSE2__)
            // The colour copy eight pixels at a time from a column that starts a group of eight
            // and a whole word of RDRAM on.
            if constexpr (std::is_same_v<TConvert, Rgba16Converter>)
            {
                // writeEights treats 0 as the skip value, loads its noise from a column that is a
                // multiple of eight and swaps the halves of whole words, so each of these must
                // hold before it is called. Columns before the first such place go through the
                // single-pixel code below.
                if (_skip == 0 && (x & 7) == 0 && (_address & 3) == 0 && x + 8 <= _x1)
                {
                    // When the dithering uses a threshold matrix, the returned column is x itself.
                    // The address then stays put and the single-pixel code below takes this
                    // column, so the loop still moves forward.
                    const u32 end =
                        _convert.writeEights(_row, x, _x1, _y, halves + (_address >> 1));
                    _address += (end - x) * sizeof(TDst);
                    x = end;
                    if (x >= _x1)
                    {
                        break;
                    }
                }
            }
#endif
            const TSrc v = _row[x];
            if (!isSkip(v, _skip))
            {
                // The XOR swaps the two pixels of a word: the one at byte address 0 goes to
                // halfword 1, the high half on a little-endian host, and the one at address 2 goes
                // to halfword 0.
                halves[(_address ^ 2u) >> 1] = static_cast<TDst>(_convert(v, x, _y));
            }
            ++x;
            _address += sizeof(TDst);
        }
    }
}

// Writes converted pixels into RDRAM from a block of source rows (shared by the colour and depth
// copies): convert(value, x, y) gives a pixel's word. Returns the number of pixels written.
template <typename TDst, typename TSrc, typename TConvert>
u32 writeToRdram(const TSrc *_src, u32 _width, u32 _height, u32 _count, u32 _startAddress,
                 u32 _bufStartAddress, u32 _sizeCode, TSrc _skip, const TConvert &_convert)
{
    // The column is found by a remainder with the width, so an empty picture has to leave before
    // that division.
    if (_width == 0 || _height == 0 || _count == 0)
    {
        return 0;
    }
    // A size code of 2 (16-bit) gives a shift of 1 and two bytes a pixel, a code of 3 (32-bit) a
    // shift of 2 and four bytes. Codes 0 and 1 both count as one byte.
    const u32 shift = _sizeCode >= 1 ? _sizeCode - 1 : 0;
    const u32 pixelBytes = 1u << shift;
    // With 16-bit pixels, a start 4 bytes into a line gives column 2. Source row 0 must be the
    // line that holds the start address, since only the column is worked out here.
    u32 col = ((_startAddress - _bufStartAddress) >> shift) % _width;
    u32 address = _startAddress;
    u32 count = _count;
    // An odd start moves back one pixel, so that the copy begins at an even column. The count
    // grows with it to keep the same last pixel: column 3 with 10 pixels becomes column 2 with 11,
    // both ending at column 12.
    if ((col & 1) != 0)
    {
        --col;
        address -= pixelBytes;
        ++count;
    }
    u32 written = 0;
    for (u32 y = 0; y < _height && written < count; ++y)
    {
        // Added in 64 bits, so that a large count cannot wrap and make the row end before it
        // starts.
        const u32 end = std::min<u64>(_width, col + static_cast<u64>(count - written));
        const TSrc *row = _src + static_cast<size_t>(y) * _width;
        // The row's pixels that lie inside RDRAM; the copy ends at the first that does not.
        const u64 room =
            guest::rdramFits(address, 0) ? (static_cast<u64>(RDRAMSize) - address) / pixelBytes : 0;
        // room is at least 0, so last is never below col and the subtraction further down cannot
        // underflow.
        const u32 last = static_cast<u32>(std::min<u64>(end, col + room));
        if (col < last)
        {
            writeRow<TDst>(row, col, last, y, address, _skip, _convert);
            address += (last - col) * pixelBytes;
        }
        // Skipped pixels count as well: this is the progress through the range, not the number of
        // stores made.
        written += last - col;
        if (last < end)
        {
            return written;
        }
        // Only the first row may start part of the way in. The address needs no step between rows,
        // because the lines follow one another in RDRAM without a gap.
        col = 0;
    }
    return written;
}

} // namespace

// ---- Colour buffer to RDRAM ----

u32 ColorBufferToRDRAM::m_blueNoiseIdx = 0;

namespace
{

// Offsets added to a channel before its low three bits are dropped. They stay within 4 of zero,
// half the step of 8 between two 5-bit levels: a red of 100 gives level 12 unchanged, but level 13
// with an offset of 4.
const s8 thresholdMapBayer[4][4] = {{-4, 2, -3, 4}, {0, -2, 2, -1}, {-3, 3, -4, 3}, {1, -1, 1, -2}};
const s8 thresholdMapMagicSquare[4][4] = {
    {-4, 2, 2, -1}, {3, -2, -3, 1}, {-3, 0, 4, -2}, {3, -1, -4, 1}};

// 8 layers of 64 x 64 offsets (red, green, blue), layer by layer, by x and then by y. The first
// entries are fixed; the rest is a deterministic pattern of small offsets in -4..4.
const s8 *blueNoiseTex()
{
    static s8 table[8 * 64 * 64 * 3];
    static bool built = false;
    if (!built)
    {
        // A fixed, non-zero seed makes the table the same in each run. The three shifts below
        // would turn a state of 0 into 0 again for good, so the seed must not be 0.
        u32 state = 0x9E3779B9u;
        for (s8 &v : table)
        {
            state ^= state << 13;
            state ^= state >> 17;
            state ^= state << 5;
            // The remainder is 0 to 8, so the offset is -4 to 4, the same range as in the two
            // matrices.
            v = static_cast<s8>(static_cast<s32>(state % 9) - 4);
        }
        const s8 first[12] = {-1, -3, 2, 1, -4, -1, -4, -4, 2, 0, -1, -2};
        std::memcpy(table, first, sizeof(first));
        built = true;
    }
    return table;
}

// A 16-bit pixel from an RGBA8 one, dithered as the RDRAM image dithering option says; the
// settings are read once for a copy rather than at each pixel.
struct Rgba16Converter
{
    Rgba16Converter(bool coverage, u32 noiseLayer) : coverage(coverage)
    {
        mode = config.generalEmulation.rdramImageDitheringMode;
        // No dithering is done here when the pattern option is on at native resolution, when the
        // mode is off, or when the mode lies past the last one known. A bad setting thus falls
        // back to plain conversion.
        plain = (config.generalEmulation.enableDitheringPattern != 0 &&
                 config.frameBufferEmulation.nativeResFactor == 1) ||
                mode == Config::bdmDisable || mode > Config::bdmBlueNoise;
        // A layer takes 64 * 64 * 3 = 12288 bytes. The mask lets the caller's counter run on
        // freely: layer 9 is layer 1 again, at offset 12288.
        noise = blueNoiseTex() + (noiseLayer & 7) * 64 * 64 * 3;
    }

    u16 operator()(u32 c, u32 x, u32 y) const
    {
        s32 r = c & 0xFF, g = (c >> 8) & 0xFF, b = (c >> 16) & 0xFF;
        // In a buffer that keeps coverage, the alpha bit is the top bit of the alpha byte;
        // elsewhere any non-zero alpha sets it. An alpha of 0x60 therefore gives 0 with coverage
        // and 1 without.
        const u32 a = coverage ? c >> 31 : (c >> 24) != 0 ? 1 : 0;
        if (!plain)
        {
            if (mode == Config::bdmBayer || mode == Config::bdmMagicSquare)
            {
                const s32 t = mode == Config::bdmBayer ? thresholdMapBayer[x & 3][y & 3]
                                                       : thresholdMapMagicSquare[x & 3][y & 3];
                r += t;
                g += t;
                b += t;
            }
            else
            {
                // The table runs by x first and then by y, and repeats every 64 pixels both ways.
                // Each channel has an offset of its own, unlike the matrices, which move all three
                // alike.
                const s8 *e = noise + ((x & 63) * 64 + (y & 63)) * 3;
                r += e[0];
                g += e[1];
                b += e[2];
            }
            // Without the clamp a channel would leave its five bits: 255 + 4 = 259 shifts down to
            // 32, whose set bit lands in the neighbouring channel, and a negative value would set
            // many bits.
            r = std::clamp(r, 0, 255);
            g = std::clamp(g, 0, 255);
            b = std::clamp(b, 0, 255);
        }
        // Red starts at bit 11, green at 6 and blue at 1, with alpha in bit 0, so opaque white
        // becomes 0xFFFF.
        return static_cast<u16>(((r >> 3) << 11) | ((g >> 3) << 6) | ((b >> 3) << 1) | a);
    }

#if defined(__SSE2__)
    // Pixels x .. of a row eight at a time, as operator() converts them, into the RDRAM halfwords
    // from words on (x a multiple of eight, words on a whole word of RDRAM); a pixel of 0 keeps
    // the halfword RDRAM holds. Returns the first column not written: x itself where the
    // dithering takes a threshold matrix.
    u32 writeEights(const u32 *row, u32 x, u32 x1, u32 y, u16 *words) const
    {
        // The matrix modes have no vector form. Handing back x unchanged makes writeRow convert
        // the pixel with operator(), which knows them.
        if (!plain && (mode == Config::bdmBayer || mode == Config::bdmMagicSquare))
        {
            return x;
        }
        // The row's noise by column (x & 63), red, green and blue apart.
        alignas(16) s16 offsets[3][64] = {};
        // Neighbouring columns of one line lie 64 * 3 = 192 bytes apart in the table, too far for
        // a vector load. The line's 64 entries are gathered once here, and wider rows use them
        // again.
        if (!plain)
        {
            for (u32 c = 0; c < 64; ++c)
            {
                const s8 *e = noise + (c * 64 + (y & 63)) * 3;
                offsets[0][c] = e[0];
                offsets[1][c] = e[1];
                offsets[2][c] = e[2];
            }
        }
        const __m128i byte = _mm_set1_epi32(0xFF), zero = _mm_setzero_si128();
        const __m128i top = _mm_set1_epi16(255), one = _mm_set1_epi32(1);
        // Takes one channel of eight pixels to 16-bit lanes. The values are at most 255 after the
        // mask, so the signed saturation of the pack leaves them alone.
        const auto channel = [&](__m128i lo, __m128i hi, int shift, const s16 *offset)
        {
            const __m128i c = _mm_packs_epi32(_mm_and_si128(_mm_srli_epi32(lo, shift), byte),
                                              _mm_and_si128(_mm_srli_epi32(hi, shift), byte));
            if (plain)
            {
                return _mm_srli_epi16(c, 3);
            }
            const __m128i moved =
                _mm_add_epi16(c, _mm_load_si128(reinterpret_cast<const __m128i *>(offset)));
            // The lanes are signed, so an offset may take a value below 0 before the clamp. The
            // order matches operator(): offset, clamp, then drop three bits.
            return _mm_srli_epi16(_mm_min_epi16(_mm_max_epi16(moved, zero), top), 3);
        };
        // Gives 0 or 1 for each pixel by the same rule as operator(): the top alpha bit with
        // coverage, otherwise whether alpha is non-zero.
        const auto alpha = [&](__m128i v)
        {
            return coverage ? _mm_srli_epi32(v, 31)
                            : _mm_andnot_si128(_mm_cmpeq_epi32(_mm_srli_epi32(v, 24), zero), one);
        };
        for (; x + 8 <= x1; x += 8, words += 8)
        {
            const __m128i lo = _mm_loadu_si128(reinterpret_cast<const __m128i *>(row + x));
            const __m128i hi = _mm_loadu_si128(reinterpret_cast<const __m128i *>(row + x + 4));
            // x is a multiple of eight, so c is at most 56 and the eight offsets end within the 64
            // gathered. It also puts them on a 16-byte boundary, which the aligned load in channel
            // requires.
            const u32 c = x & 63;
            const __m128i r = channel(lo, hi, 0, offsets[0] + c);
            const __m128i g = channel(lo, hi, 8, offsets[1] + c);
            const __m128i b = channel(lo, hi, 16, offsets[2] + c);
            __m128i out = _mm_or_si128(
                _mm_or_si128(_mm_slli_epi16(r, 11), _mm_slli_epi16(g, 6)),
                _mm_or_si128(_mm_slli_epi16(b, 1), _mm_packs_epi32(alpha(lo), alpha(hi))));
            // The compare gives 0 or -1 for each pixel, and both pass through the signed pack
            // unchanged, so the result is a full 16-bit mask.
            __m128i keep = _mm_packs_epi32(_mm_cmpeq_epi32(lo, zero), _mm_cmpeq_epi32(hi, zero));
            // The two pixels of a word lie in it high half first.
            out = _mm_shufflehi_epi16(_mm_shufflelo_epi16(out, 0xB1), 0xB1);
            // The mask is swapped just as the pixels were. Otherwise a skipped pixel would protect
            // its neighbour's halfword and be written over itself.
            keep = _mm_shufflehi_epi16(_mm_shufflelo_epi16(keep, 0xB1), 0xB1);
            const __m128i held = _mm_loadu_si128(reinterpret_cast<const __m128i *>(words));
            _mm_storeu_si128(reinterpret_cast<__m128i *>(words),
                             _mm_or_si128(_mm_and_si128(keep, held), _mm_andnot_si128(keep, out)));
        }
        return x;
    }
#endif

    bool coverage;
    bool plain;
    u32 mode;
    // Points into the static table of blueNoiseTex, so a converter owns nothing and can be copied
    // freely.
    const s8 *noise;
};

// The bytes of an 8-bit image's lines y0 .. y0 + lines - 1 (count of them from startAddress): each
// that the buffer object holds otherwise than it was known was drawn since, and goes to RDRAM, an
// index of 0 too; the others keep what RDRAM holds, which the CPU may have written. Beyond the
// known bytes a byte of 0 counts as not drawn.
void writeDrawnBytes(const u8 *pixels, FrameBuffer &buffer, u32 y0, u32 lines, u32 count,
                     u32 startAddress)
{
    // The width divides the start offset below, so a buffer without one returns first.
    const u32 width = buffer.m_width;
    if (width == 0)
    {
        return;
    }
    std::vector<u8> &known = buffer.m_knownBytes;
    u32 col = (startAddress - buffer.m_startAddress) % width;
    u32 address = startAddress;
    u32 written = 0;
    for (u32 y = 0; y < lines && written < count; ++y)
    {
        for (u32 x = col; x < width && written < count; ++x, ++address, ++written)
        {
            // Addresses only rise, so the first one outside RDRAM ends the whole copy and not just
            // its line.
            if (!guest::rdramFits(address, 1))
            {
                return;
            }
            const u8 v = pixels[static_cast<size_t>(y) * width + x];
            // The pixels start at line y0, the known bytes at the buffer's first line. With a
            // width of 320 and y0 = 10, the pixel at y = 2, x = 5 is number 645 of the read block
            // but number 3845 of the known bytes.
            const size_t k = static_cast<size_t>(y0 + y) * width + x;
            if (k < known.size() ? known[k] == v : v == 0)
            {
                continue;
            }
            guest::rdramSetByte(address, v);
            // Recording the byte keeps a second copy without a draw in between from writing it
            // again over what the CPU may have stored there since.
            if (k < known.size())
            {
                known[k] = v;
            }
        }
        col = 0;
    }
}

// The columns of a scaled buffer's texture that hold the N64 picture: the whole texture, or at the
// window's resolution the window's width less the bars of an adjusted screen.
void scaledColumns(const FrameBuffer &buffer, u32 &x0, u32 &x1)
{
    DisplayWindow &wnd = DisplayWindow::get();
    x0 = 0;
    x1 = buffer.m_pTexture->width;
    if (config.frameBufferEmulation.nativeResFactor == 0)
    {
        x1 = wnd.getWidth();
        if (wnd.isAdjustScreen())
        {
            // A window 1920 wide with an adjust scale of 0.75 holds a picture 1440 wide, from
            // column 240 up to 1680.
            const u32 w = static_cast<u32>(wnd.getWidth() * wnd.getAdjustScale());
            x0 = (wnd.getWidth() - w) / 2;
            x1 = x0 + w;
        }
    }
}

// The whole number n a buffer is drawn at where its copy to RDRAM is taken down on the CPU: the
// blit of the scaled copy then samples each N64 pixel's centre at texel n x + n / 2 of the
// buffer's columns x0.. and lines, exactly. 0 where it cannot be (another scale, columns or
// lines that are not n times the N64's, a buffer read through a resolve or another format).
u32 wholeScale(const FrameBuffer &buffer, u32 x0, u32 x1, u32 lines)
{
    const FramebufferTextureFormats &formats = gfxContext.getFramebufferTextureFormats();
    const CachedTexture *texture = buffer.m_pTexture;
    const f32 scale = buffer.m_scale;
    // The cast cuts the fraction off and the comparison below turns it away: a scale of 2.5 gives
    // 2, which is not 2.5. At a scale of 4, a buffer 320 wide needs exactly 1280 columns and 240
    // lines need a texture at least 960 high.
    const u32 n = static_cast<u32>(scale);
    if (texture == nullptr || n < 2 || n > 8 || static_cast<f32>(n) != scale ||
        config.video.multisampling != 0 || Context::EglImage ||
        formats.colorType != datatype::UNSIGNED_BYTE || formats.colorFormatBytes != 4 ||
        (buffer.m_size != G_IM_SIZ_16b && buffer.m_size != G_IM_SIZ_32b) || x1 < x0 ||
        x1 - x0 != buffer.m_width * n || x1 > texture->width || lines * n > texture->height)
    {
        return 0;
    }
    return n;
}

} // namespace

// Reduces each n x n block of RGBA8 texels to one pixel: an odd n takes the middle texel, an even
// n the average of the middle four. The source must hold lines * n rows of srcWidth texels, the
// destination width * lines pixels of four bytes.
void scaleDownAsLinearBlit(const u8 *src, size_t srcWidth, u32 n, u32 width, u32 lines, u8 *dst)
{
    const size_t stride = srcWidth * 4;
    // The first middle texel of a block: 0 for n = 2, and 1 for both n = 3 and n = 4, where texels
    // 1 and 2 lie either side of the centre.
    const u32 first = (n - 1) / 2;
    for (u32 y = 0; y < lines; ++y)
    {
        const u8 *row0 = src + (static_cast<size_t>(y) * n + first) * stride;
        // Read only for an even n, where it is row n / 2 of the same block and so never runs past
        // the source.
        const u8 *row1 = row0 + stride;
        u8 *out = dst + static_cast<size_t>(y) * width * 4;
        u32 x = 0;
#if defined(__SSE2__)
        if (n == 2)
        {
            // Four pixels at a time: the even and the odd texels of each row apart, averaged as
            // the byte average rounds (halves up), then the two rows' averages.
            for (; x + 4 <= width; x += 4, out += 16)
            {
                const auto pairs = [&](const u8 *row)
                {
                    const __m128 a = _mm_castsi128_ps(
                        _mm_loadu_si128(reinterpret_cast<const __m128i *>(row + x * 8)));
                    const __m128 b = _mm_castsi128_ps(
                        _mm_loadu_si128(reinterpret_cast<const __m128i *>(row + x * 8 + 16)));
                    // The shuffles pick the even texels (0x88) and the odd ones (0xDD) out of
                    // eight. The float casts merely give access to a shuffle over two registers;
                    // no float arithmetic touches the bytes.
                    return _mm_avg_epu8(_mm_castps_si128(_mm_shuffle_ps(a, b, 0x88)),
                                        _mm_castps_si128(_mm_shuffle_ps(a, b, 0xDD)));
                };
                _mm_storeu_si128(reinterpret_cast<__m128i *>(out),
                                 _mm_avg_epu8(pairs(row0), pairs(row1)));
            }
        }
#endif
        for (; x < width; ++x, out += 4)
        {
            // For n = 4, pixel 2 starts at texel 2 * 4 + 1 = 9, that is byte 36 of the row.
            const size_t at = (static_cast<size_t>(x) * n + first) * 4;
            if ((n & 1) != 0)
            {
                std::memcpy(out, row0 + at, 4);
                continue;
            }
            for (u32 k = 0; k < 4; ++k)
            {
                // Rounding up at each of the two steps matches the byte average of the vector
                // loop, so both paths agree. Texels 10 and 11 over 12 and 12 give 11 and 12, then
                // 12, though their exact mean is 11.25.
                const u32 top = (row0[at + k] + row0[at + 4 + k] + 1) >> 1;
                const u32 bottom = (row1[at + k] + row1[at + 4 + k] + 1) >> 1;
                out[k] = static_cast<u8>((top + bottom + 1) >> 1);
            }
        }
    }
}

u16 ColorBufferToRDRAM::_RGBAtoRGBA16(u32 _c, u32 x, u32 y, bool _coverage)
{
    // Uses the noise layer of the latest 16-bit copy without moving it on, so a single pixel
    // converts as it would in that copy.
    return Rgba16Converter(_coverage, m_blueNoiseIdx)(_c, x, y);
}

ColorBufferToRDRAM &ColorBufferToRDRAM::get()
{
    static ColorBufferToRDRAM copier;
    return copier;
}

void ColorBufferToRDRAM::init()
{
    // Only the framebuffer object is made here. Its texture and reader depend on the width of the
    // buffer to be copied and are made by _prepareCopy.
    m_FBO = gfxContext.createFramebuffer();
}

void ColorBufferToRDRAM::_destroyFBTexure()
{
    // The reader was created for this texture, so it goes before the texture does.
    m_bufferReader.reset();
    if (m_pTexture != nullptr)
    {
        textureCache().removeFrameBufferTexture(m_pTexture);
        m_pTexture = nullptr;
    }
}

void ColorBufferToRDRAM::destroy()
{
    _destroyFBTexure();
    gfxContext.deleteFramebuffer(m_FBO);
    m_FBO = ObjectHandle::null;
    m_pCurFrameBuffer = nullptr;
    // Values of all ones stand for no earlier copy. They keep _prepareCopy from taking a state
    // from before this call for its own.
    m_frameCount = m_startAddress = m_lastBufferWidth = 0xFFFFFFFFu;
}

// Finds the buffer that holds the address and makes its picture readable at the N64's size, either
// by a scaled blit into m_FBO or by choosing the CPU path. On success m_pCurFrameBuffer is set for
// _copy, and _startAddress has been moved to where the copy begins.
bool ColorBufferToRDRAM::_prepareCopy(u32 &_startAddress)
{
    if (VI.width == 0 || frameBufferList().getCurrent() == nullptr)
    {
        return false;
    }
    FrameBuffer *pBuffer = frameBufferList().findBuffer(_startAddress);
    if (pBuffer == nullptr || pBuffer->m_isOBScreen)
    {
        return false;
    }
    DisplayWindow &wnd = DisplayWindow::get();
    // The copy starts at the 4 KB page of the address, but not before the buffer: 0x201234 in a
    // buffer from 0x201100 gives 0x201100, while in one from 0x200000 it gives 0x201000.
    _startAddress = std::max(_startAddress & ~0xFFFu, pBuffer->m_startAddress);
    // Another page of the same buffer before the next swap reuses the picture already prepared.
    // The stored address is left alone here, so asking again for the page that prepared it takes a
    // fresh picture.
    if (m_frameCount == wnd.getBuffersSwapCount() && pBuffer == m_pCurFrameBuffer &&
        _startAddress != m_startAddress)
    {
        return true;
    }
    const u32 stride = pBuffer->stride();
    if (pBuffer->m_width * pBuffer->m_height == 0)
    {
        return false;
    }
    const u32 lines = cutHeight(_startAddress, pBuffer->m_height, stride);
    if (lines == 0)
    {
        return false;
    }

    // The first listed width that holds the buffer is taken, and 640 stands if none does. Buffers
    // of similar width so share one texture instead of each having it made anew.
    u32 bufferWidth = 640;
    for (u32 w : m_allowedRealWidths)
    {
        if (w >= pBuffer->m_width)
        {
            bufferWidth = w;
            break;
        }
    }
    const u16 maxHeight = VI_GetMaxBufferHeight(static_cast<u16>(bufferWidth));
    if (m_pTexture == nullptr || m_lastBufferWidth != bufferWidth ||
        m_pTexture->height != maxHeight)
    {
        // Drops the old reader along with the old texture. m_FBO itself is kept and has the new
        // texture attached further down.
        _destroyFBTexure();
        m_lastBufferWidth = bufferWidth;
        const FramebufferTextureFormats &formats = gfxContext.getFramebufferTextureFormats();
        const TextureTargetParam target =
            Context::EglImage ? textureTarget::TEXTURE_EXTERNAL : textureTarget::TEXTURE_2D;
        m_pTexture = textureCache().addFrameBufferTexture(target);
        m_pTexture->format = G_IM_FMT_RGBA;
        m_pTexture->size = G_IM_SIZ_16b;
        m_pTexture->clampS = m_pTexture->clampT = 1;
        m_pTexture->frameBufferTexture = CachedTexture::fbTextureType::fbOneSample;
        m_pTexture->maskS = m_pTexture->maskT = 0;
        m_pTexture->mirrorS = m_pTexture->mirrorT = 0;
        m_pTexture->width = static_cast<u16>(m_lastBufferWidth);
        m_pTexture->height = maxHeight;
        // Counted in the back end's colour format, which need not be four bytes a texel, rather
        // than in the 16-bit size noted above.
        m_pTexture->textureBytes =
            static_cast<u32>(m_pTexture->width) * m_pTexture->height * formats.colorFormatBytes;
        Context::InitTextureParams initParams;
        initParams.handle = m_pTexture->name;
        initParams.target = target;
        initParams.width = m_pTexture->width;
        initParams.height = m_pTexture->height;
        initParams.internalFormat = formats.colorInternalFormat;
        initParams.format = formats.colorFormat;
        initParams.dataType = formats.colorType;
        gfxContext.init2DTexture(initParams);
        Context::TexParameters texParams;
        texParams.handle = m_pTexture->name;
        texParams.target = target;
        texParams.minFilter = textureParameters::FILTER_LINEAR;
        texParams.magFilter = textureParameters::FILTER_LINEAR;
        gfxContext.setTextureParameters(texParams);
        Context::FrameBufferRenderTarget bufTarget;
        bufTarget.bufferHandle = m_FBO;
        bufTarget.bufferTarget = bufferTarget::DRAW_FRAMEBUFFER;
        bufTarget.attachment = bufferAttachment::COLOR_ATTACHMENT0;
        bufTarget.textureTarget = Context::EglImageFramebuffer ? textureTarget::TEXTURE_EXTERNAL
                                                               : textureTarget::TEXTURE_2D;
        bufTarget.textureHandle = m_pTexture->name;
        gfxContext.addFrameBufferRenderTarget(bufTarget);
        m_bufferReader.reset(gfxContext.createColorBufferReader(m_pTexture));
        gfxContext.bindFramebuffer(bufferTarget::DRAW_FRAMEBUFFER,
                                   ObjectHandle::defaultFramebuffer);
    }

    m_pCurFrameBuffer = pBuffer;
    // Here white is written by the CPU and false returned, so that the callers do not go on to
    // read the picture back over it.
    if ((config.generalEmulation.hacks & HACK_ANIMAL_FOREST) != 0 && pBuffer->m_width == VI.width)
    {
        copyWhiteToRDRAM(pBuffer);
        return false;
    }

    // The source moves along as steps are needed: the buffer's own object, its resolved one under
    // multisampling, and m_FBO once the picture has been scaled into it.
    ObjectHandle readBuffer = pBuffer->m_FBO;
    if (config.video.multisampling != 0)
    {
        pBuffer->resolveMultisampledTexture(false);
        readBuffer = pBuffer->m_resolveFBO;
    }

    u32 x0 = 0;
    u32 x1 = 0;
    // Zero means that _copy reads through m_bufferReader; any other value is the factor by which
    // _readScaledOnCpu takes the picture down.
    m_cpuScale = 0;
    if (pBuffer->m_scale != 1.0f)
    {
        scaledColumns(*pBuffer, x0, x1);
        m_cpuScale = wholeScale(*pBuffer, x0, x1, lines);
        m_cpuX0 = x0;
    }
    // m_lastOnCpu still describes the copy before this one, so it may only be updated after this
    // test.
    if (m_cpuScale == 0 && m_lastOnCpu)
    {
        // The reader's buffers hold a copy from before the copies taken down here: not shown.
        m_bufferReader.reset(gfxContext.createColorBufferReader(m_pTexture));
    }
    m_lastOnCpu = m_cpuScale != 0;
    if (pBuffer->m_scale != 1.0f && m_cpuScale == 0)
    {
        GraphicsDrawer::BlitOrCopyRectParams params;
        params.srcX0 = static_cast<s32>(x0);
        params.srcY0 = 0;
        params.srcX1 = static_cast<s32>(x1);
        // The source is measured in texels and the target in N64 lines: 240 lines at a scale of
        // 2.5 are read from 600 texel rows.
        params.srcY1 = static_cast<s32>(lines * pBuffer->m_scale);
        params.srcWidth = pBuffer->m_pTexture->width;
        params.srcHeight = pBuffer->m_pTexture->height;
        params.dstX0 = 0;
        params.dstY0 = 0;
        params.dstX1 = static_cast<s32>(pBuffer->m_width);
        params.dstY1 = static_cast<s32>(lines);
        params.dstWidth = m_pTexture->width;
        params.dstHeight = m_pTexture->height;
        params.filter = textureParameters::FILTER_LINEAR;
        params.tex[0] = pBuffer->m_pTexture;
        params.combiner = CombinerInfo::get().getTexrectDownscaleCopyProgram();
        params.readBuffer = readBuffer;
        params.drawBuffer = m_FBO;
        params.mask = blitMask::COLOR_BUFFER;
        drawer().blitOrCopyTexturedRect(params);
        readBuffer = m_FBO;
    }
    gfxContext.bindFramebuffer(bufferTarget::READ_FRAMEBUFFER, readBuffer);
    // Stored only once the picture is ready. Together with m_pCurFrameBuffer these let a later
    // page of the same frame skip the preparation, and an earlier failure leaves them untouched.
    m_frameCount = wnd.getBuffersSwapCount();
    m_startAddress = _startAddress;
    return true;
}

// Turns the byte range, whose end is exclusive, into whole lines of the current buffer, reads
// those and has _writePixels store just the pixels of the range. _prepareCopy must have succeeded
// first.
void ColorBufferToRDRAM::_copy(u32 _startAddress, u32 _endAddress, bool _sync)
{
    FrameBuffer *pBuffer = m_pCurFrameBuffer;
    if (pBuffer == nullptr || !m_bufferReader || pBuffer->m_width == 0 ||
        _endAddress < _startAddress)
    {
        return;
    }
    const u32 stride = pBuffer->stride();
    const u32 shift = pBuffer->m_size >= 1 ? pBuffer->m_size - 1 : 0;
    const u32 maxLines = std::min<u32>(cutHeight(_startAddress, pBuffer->m_height, stride),
                                       VI_GetMaxBufferHeight(static_cast<u16>(pBuffer->m_width)));
    if (maxLines == 0 || stride == 0)
    {
        return;
    }
    const u32 y0 = (_startAddress - pBuffer->m_startAddress) / stride;
    // Whether the whole lines of the range stay within maxLines; if not, both the last line and
    // the pixel count are taken from maxLines instead.
    const bool fits = ((_endAddress - _startAddress) >> shift) / pBuffer->m_width <= maxLines;
    const u32 lastLine =
        ((fits ? _endAddress : _startAddress + stride * maxLines) - pBuffer->m_startAddress) /
        stride;
    // The difference below is unsigned, so a last line before the first would turn into a huge
    // number of lines.
    if (lastLine < y0)
    {
        return;
    }
    const u32 lines = std::min(maxLines, lastLine - y0 + 1);

    const u8 *pixels = m_cpuScale != 0
                           ? _readScaledOnCpu(*pBuffer, y0, lines)
                           : m_bufferReader->readPixels(0, static_cast<s32>(y0), pBuffer->m_width,
                                                        lines, pBuffer->m_size, _sync);
    // Done before the null test, so that a failed read leaves the draw buffer set as well.
    frameBufferList().setCurrentDrawBuffer();
    if (pixels == nullptr)
    {
        return;
    }
    const u32 count = fits ? (_endAddress - _startAddress) >> shift : (stride * maxLines) >> shift;
    _writePixels(*pBuffer, pixels, y0, lines, count, _startAddress);
    // The pixels may belong to the reader, so it is cleaned up only after they are written. Those
    // of the CPU path live in m_cpuPixels and need nothing.
    if (m_cpuScale == 0)
    {
        m_bufferReader->cleanUp();
    }
}

// Reads the block at the buffer's scale and reduces it into m_cpuPixels. The returned pointer
// holds until the next call, which may resize that vector.
const u8 *ColorBufferToRDRAM::_readScaledOnCpu(const FrameBuffer &buffer, u32 y0, u32 lines)
{
    const u32 n = m_cpuScale;
    const u32 width = buffer.m_width;
    const size_t srcWidth = static_cast<size_t>(width) * n;
    // For 10 lines of a buffer 320 wide at n = 2 this is 640 * 20 * 4 = 51200 bytes. Being a
    // member, the vector keeps its storage from one copy to the next.
    m_cpuRead.resize(srcWidth * lines * n * 4);
    gfxContext.bindFramebuffer(bufferTarget::READ_FRAMEBUFFER, buffer.m_FBO);
    // The buffer's own framebuffer object can be read directly, because wholeScale gives 0 under
    // multisampling. Line y0 starts at texel row y0 * n.
    graphics::window::readPixels(static_cast<s32>(m_cpuX0), static_cast<s32>(y0 * n),
                                 static_cast<s32>(srcWidth), static_cast<s32>(lines * n),
                                 m_cpuRead.data());
    m_cpuPixels.resize(static_cast<size_t>(width) * lines * 4);
    scaleDownAsLinearBlit(m_cpuRead.data(), srcWidth, n, width, lines, m_cpuPixels.data());
    return m_cpuPixels.data();
}

// Stores RGBA8 lines, or for an 8-bit buffer single bytes, in the buffer's RDRAM format. pixels
// begins at line y0 of the buffer, while startAddress may lie part of the way into that line.
void ColorBufferToRDRAM::_writePixels(FrameBuffer &buffer, const u8 *pixels, u32 y0, u32 lines,
                                      u32 count, u32 startAddress)
{
    const u32 shift = buffer.m_size >= 1 ? buffer.m_size - 1 : 0;
    // The colour conversions skip a pixel of 0. Clearing the range first makes such pixels read as
    // 0 afterwards, where they would otherwise keep what RDRAM held.
    if (!FBInfo::fbInfo.isSupported() && config.frameBufferEmulation.copyFromRDRAM != 0)
    {
        const u32 bytes = guest::rdramClip(startAddress, count << shift);
        std::memset(RDRAM + startAddress, 0, bytes & ~3u);
    }
    if (buffer.m_size == G_IM_SIZ_32b)
    {
        writeToRdram<u32>(reinterpret_cast<const u32 *>(pixels), buffer.m_width, lines, count,
                          startAddress, buffer.m_startAddress, buffer.m_size, 0u, Convert32());
    }
    else if (buffer.m_size == G_IM_SIZ_16b)
    {
        // Each 16-bit copy takes the next noise layer, so the pattern changes from copy to copy
        // and comes round after eight.
        ++m_blueNoiseIdx;
        writeToRdram<u16>(reinterpret_cast<const u32 *>(pixels), buffer.m_width, lines, count,
                          startAddress, buffer.m_startAddress, buffer.m_size, 0u,
                          Rgba16Converter(buffer.m_coverageKept, m_blueNoiseIdx));
    }
    else if (buffer.m_size == G_IM_SIZ_8b)
    {
        writeDrawnBytes(pixels, buffer, y0, lines, count, startAddress);
    }
    buffer.m_copiedToRdram = true;
    buffer.copyRdram();
    buffer.m_cleared = false;
    gDP.changed |= DPCHG_SCISSOR;
}

bool ColorBufferToRDRAM::copyToRDRAM(u32 _address, bool _sync)
{
    // Only one line's worth of bytes is tested, taken from the current colour image: 320 pixels of
    // size code 2 give 320 << 2 >> 1 = 640 bytes.
    if (!isMemoryWritable(RDRAM + (_address & RDRAMSize),
                          gDP.colorImage.width << gDP.colorImage.size >> 1))
    {
        return false;
    }
    if (VI.width == 0 || frameBufferList().getCurrent() == nullptr)
    {
        return false;
    }
    if (!_prepareCopy(_address))
    {
        return false;
    }
    // Tested after the preparation, so the white copy that _prepareCopy makes under
    // HACK_ANIMAL_FOREST happens with this option off too.
    if (config.frameBufferEmulation.copyToRDRAM == Config::ctDisable)
    {
        return false;
    }
    FrameBuffer *pBuffer = m_pCurFrameBuffer;
    // Worked out in 64 bits and cut to one past RDRAM's last byte, since the end is exclusive. The
    // copy runs from the start of the buffer whatever address was asked for: a 16-bit buffer of
    // 320 x 240 is 153600 bytes.
    const u64 end =
        static_cast<u64>(pBuffer->m_startAddress) +
        ((static_cast<u64>(pBuffer->m_width) * pBuffer->m_height << pBuffer->m_size) >> 1);
    _copy(pBuffer->m_startAddress,
          static_cast<u32>(std::min<u64>(end, static_cast<u64>(RDRAMSize) + 1)), _sync);
    return true;
}

// The buffer's colour read as it is and scaled down to the N64's size here. Nothing is drawn: the
// first draw of the scaling program in a context compiles it, which in a context about to end
// (the frontend replaces it, or the game is being unloaded) cost a frozen screen for a moment.
bool ColorBufferToRDRAM::copyToRDRAMWithoutDrawing(u32 _address)
{
    if (!isMemoryWritable(RDRAM + (_address & RDRAMSize),
                          gDP.colorImage.width << gDP.colorImage.size >> 1) ||
        VI.width == 0 || frameBufferList().getCurrent() == nullptr ||
        config.frameBufferEmulation.copyToRDRAM == Config::ctDisable)
    {
        return false;
    }
    FrameBuffer *pBuffer = frameBufferList().findBuffer(_address);
    if (pBuffer == nullptr || pBuffer->m_isOBScreen)
    {
        return false;
    }
    // Pictures that need a draw to be read (multisampled, float or 8-bit buffers) and the games
    // whose copies are white go the usual way.
    const FramebufferTextureFormats &formats = gfxContext.getFramebufferTextureFormats();
    CachedTexture *pTexture = pBuffer->m_pTexture;
    if (pTexture == nullptr || config.video.multisampling != 0 ||
        formats.colorType != datatype::UNSIGNED_BYTE ||
        (pBuffer->m_size != G_IM_SIZ_16b && pBuffer->m_size != G_IM_SIZ_32b) ||
        (config.generalEmulation.hacks & HACK_ANIMAL_FOREST) != 0)
    {
        // The sync argument is true here, whereas copyToRDRAM's own callers choose it.
        return copyToRDRAM(_address, true);
    }
    const u32 stride = pBuffer->stride();
    const u32 width = pBuffer->m_width;
    const u32 start = pBuffer->m_startAddress;
    const u32 maxLines = std::min<u32>(cutHeight(start, pBuffer->m_height, stride),
                                       VI_GetMaxBufferHeight(static_cast<u16>(width)));
    if (width == 0 || stride == 0 || maxLines == 0)
    {
        return false;
    }
    // The size is 16 or 32 bits by now, so the subtraction cannot go below zero and gives a shift
    // of 1 or 2.
    const u32 shift = pBuffer->m_size - 1;
    const u64 end =
        std::min<u64>(static_cast<u64>(start) +
                          ((static_cast<u64>(width) * pBuffer->m_height << pBuffer->m_size) >> 1),
                      static_cast<u64>(RDRAMSize) + 1);
    // The same line and count arithmetic as in _copy, with the range starting at the buffer's
    // first byte, so the first line is 0.
    const bool fits = ((end - start) >> shift) / width <= maxLines;
    const u32 lastLine =
        static_cast<u32>(((fits ? end : start + stride * maxLines) - start) / stride);
    const u32 lines = std::min(maxLines, lastLine + 1);
    const u32 count =
        static_cast<u32>(fits ? (end - start) >> shift : (stride * maxLines) >> shift);

    // The part of the colour texture that holds these lines, as the scaled copy takes it.
    u32 x0 = 0;
    u32 x1 = pTexture->width;
    u32 srcLines = lines;
    if (pBuffer->m_scale != 1.0f)
    {
        scaledColumns(*pBuffer, x0, x1);
        srcLines = static_cast<u32>(lines * pBuffer->m_scale);
    }
    // The window's width or a fractional scale may reach past the texture, so the block is cut to
    // what the texture holds before its memory is sized.
    x1 = std::min<u32>(x1, pTexture->width);
    srcLines = std::min<u32>(srcLines, pTexture->height);
    if (x1 <= x0 || srcLines == 0)
    {
        return false;
    }
    const u32 srcWidth = x1 - x0;
    std::vector<u8> read(static_cast<size_t>(srcWidth) * srcLines * 4);
    gfxContext.bindFramebuffer(bufferTarget::READ_FRAMEBUFFER, pBuffer->m_FBO);
    graphics::window::readPixels(static_cast<s32>(x0), 0, static_cast<s32>(srcWidth),
                                 static_cast<s32>(srcLines), read.data());
    gfxContext.bindFramebuffer(bufferTarget::READ_FRAMEBUFFER, ObjectHandle::defaultFramebuffer);

    std::vector<u8> pixels;
    // Without scaling the block already is the picture, and its storage is taken over instead of
    // copied.
    if (srcWidth == width && srcLines == lines)
    {
        pixels = std::move(read);
    }
    else
    {
        // Linear filtering at each N64 pixel's centre, as the scaled copy's blit samples.
        pixels.resize(static_cast<size_t>(width) * lines * 4);
        const float sx = static_cast<float>(srcWidth) / static_cast<float>(width);
        const float sy = static_cast<float>(srcLines) / static_cast<float>(lines);
        // Gives the two texels around a sample point and the weight of the second. The clamp makes
        // points beyond the edge use the edge texel, and at the last texel both indices are the
        // same.
        const auto axis = [](float at, u32 size, u32 &i0, u32 &i1, float &f)
        {
            at = std::clamp(at, 0.0f, static_cast<float>(size - 1));
            i0 = static_cast<u32>(at);
            i1 = std::min(i0 + 1, size - 1);
            f = at - static_cast<float>(i0);
        };
        for (u32 y = 0; y < lines; ++y)
        {
            u32 r0, r1;
            float fy;
            axis((static_cast<float>(y) + 0.5f) * sy - 0.5f, srcLines, r0, r1, fy);
            for (u32 x = 0; x < width; ++x)
            {
                u32 c0, c1;
                float fx;
                // With 640 texels for 320 pixels, column 0 samples at 0.5 * 2 - 0.5 = 0.5, half of
                // texel 0 and half of texel 1, and column 319 at 638.5, between the last two.
                axis((static_cast<float>(x) + 0.5f) * sx - 0.5f, srcWidth, c0, c1, fx);
                const u8 *p00 = &read[(static_cast<size_t>(r0) * srcWidth + c0) * 4];
                const u8 *p01 = &read[(static_cast<size_t>(r0) * srcWidth + c1) * 4];
                const u8 *p10 = &read[(static_cast<size_t>(r1) * srcWidth + c0) * 4];
                const u8 *p11 = &read[(static_cast<size_t>(r1) * srcWidth + c1) * 4];
                u8 *out = &pixels[(static_cast<size_t>(y) * width + x) * 4];
                for (int k = 0; k < 4; ++k)
                {
                    const float top = p00[k] + (p01[k] - p00[k]) * fx;
                    const float bottom = p10[k] + (p11[k] - p10[k]) * fx;
                    // Both weights lie in 0 to 1, so the blend stays within 0 to 255. The added
                    // half rounds to nearest, and 255.5 still casts to 255.
                    out[k] = static_cast<u8>(top + (bottom - top) * fy + 0.5f);
                }
            }
        }
    }
    _writePixels(*pBuffer, pixels.data(), 0, lines, count, start);
    return true;
}

bool ColorBufferToRDRAM::copyChunkToRDRAM(u32 _address)
{
    // Taken before _prepareCopy, which moves _address. An address of 0x201234 ends at 0x202000,
    // the end of its own 4 KB page.
    const u64 end = static_cast<u64>(_address & ~0xFFFu) + 0x1000;
    if (VI.width == 0)
    {
        return false;
    }
    if (frameBufferList().getCurrent() == nullptr || !_prepareCopy(_address))
    {
        return false;
    }
    _copy(_address, static_cast<u32>(std::min<u64>(end, static_cast<u64>(RDRAMSize) + 1)), true);
    return true;
}

// Fills an area of the VI's size with white, not one of the buffer's size; _prepareCopy calls it
// only when the two widths are equal.
void ColorBufferToRDRAM::copyWhiteToRDRAM(FrameBuffer *_pBuffer)
{
    if (_pBuffer == nullptr)
    {
        return;
    }
    for (u32 y = 0; y < VI.height; ++y)
    {
        for (u32 x = 0; x < VI.width; ++x)
        {
            // Multiplied in 64 bits, so the address handed to the range test has not wrapped.
            const u64 pixel = static_cast<u64>(x) + static_cast<u64>(y) * VI.width;
            if (_pBuffer->m_size == G_IM_SIZ_32b)
            {
                const u64 a = _pBuffer->m_startAddress + pixel * 4;
                if (!guest::rdramFits(a, 4))
                {
                    // Leaves the current line only. Later lines start at still higher addresses,
                    // so each of them stops at its first pixel.
                    break;
                }
                guest::rdramSetWord(static_cast<u32>(a), 0xFFFFFFFFu);
            }
            else
            {
                const u64 a = _pBuffer->m_startAddress + pixel * 2;
                if (!guest::rdramFits(a, 2))
                {
                    break;
                }
                guest::rdramSetHalf(static_cast<u32>(a), 0xFFFF);
            }
        }
    }
    _pBuffer->m_copiedToRdram = true;
    _pBuffer->copyRdram();
    _pBuffer->m_cleared = false;
}

// ---- Depth buffer to RDRAM ----

namespace
{

// Fits the table lookup to the converter form of writeToRdram; a depth does not depend on its
// column or line.
u16 convertDepth(f32 z, u32, u32)
{
    return DepthBufferToRDRAM::_FloatToUInt16(z);
}

} // namespace

DepthBufferToRDRAM &DepthBufferToRDRAM::get()
{
    static DepthBufferToRDRAM copier;
    return copier;
}

// Makes a pixel read buffer and a framebuffer with a 640 x 580 colour and depth texture.
// _prepareCopy blits depth into it and _copy reads it back from there.
void DepthBufferToRDRAM::init()
{
    m_pbuf.reset(gfxContext.createPixelReadBuffer(640 * 580 * 4));
    // Without a pixel read buffer nothing else is made. The empty m_pbuf then makes both copies
    // return false and destroy do nothing.
    if (!m_pbuf)
    {
        return;
    }
    const FramebufferTextureFormats &formats = gfxContext.getFramebufferTextureFormats();
    TextureCache &cache = textureCache();
    m_pColorTexture = cache.addFrameBufferTexture(textureTarget::TEXTURE_2D);
    m_pDepthTexture = cache.addFrameBufferTexture(textureTarget::TEXTURE_2D);
    for (CachedTexture *t : {m_pColorTexture, m_pDepthTexture})
    {
        t->format = G_IM_FMT_I;
        t->size = G_IM_SIZ_16b;
        t->clampS = t->clampT = 1;
        t->frameBufferTexture = CachedTexture::fbTextureType::fbOneSample;
        t->maskS = t->maskT = 0;
        t->mirrorS = t->mirrorT = 0;
        t->width = 640;
        t->height = 580;
    }
    m_pColorTexture->textureBytes = 640 * 580;
    m_pDepthTexture->textureBytes = 640 * 580 * 4;
    Context::InitTextureParams initParams;
    initParams.width = 640;
    initParams.height = 580;
    initParams.target = textureTarget::TEXTURE_2D;
    initParams.handle = m_pColorTexture->name;
    initParams.internalFormat = formats.monochromeInternalFormat;
    initParams.format = formats.monochromeFormat;
    initParams.dataType = formats.monochromeType;
    gfxContext.init2DTexture(initParams);
    // The same parameters serve again, with just the handle and formats changed; the size and
    // target set above still hold.
    initParams.handle = m_pDepthTexture->name;
    initParams.internalFormat = formats.depthInternalFormat;
    initParams.format = formats.depthFormat;
    initParams.dataType = formats.depthType;
    gfxContext.init2DTexture(initParams);
    for (CachedTexture *t : {m_pColorTexture, m_pDepthTexture})
    {
        Context::TexParameters texParams;
        texParams.handle = t->name;
        texParams.target = textureTarget::TEXTURE_2D;
        // Nearest, because a mean of two depths can be a depth that neither surface has.
        texParams.minFilter = textureParameters::FILTER_NEAREST;
        texParams.magFilter = textureParameters::FILTER_NEAREST;
        gfxContext.setTextureParameters(texParams);
    }
    m_FBO = gfxContext.createFramebuffer();
    Context::FrameBufferRenderTarget target;
    target.bufferHandle = m_FBO;
    target.bufferTarget = bufferTarget::DRAW_FRAMEBUFFER;
    target.attachment = bufferAttachment::COLOR_ATTACHMENT0;
    target.textureTarget = textureTarget::TEXTURE_2D;
    target.textureHandle = m_pColorTexture->name;
    gfxContext.addFrameBufferRenderTarget(target);
    target.attachment = bufferAttachment::DEPTH_ATTACHMENT;
    target.textureHandle = m_pDepthTexture->name;
    gfxContext.addFrameBufferRenderTarget(target);
    // addFrameBufferRenderTarget was given the draw target, so the default framebuffer is bound
    // there again once both textures are attached.
    gfxContext.bindFramebuffer(bufferTarget::DRAW_FRAMEBUFFER, ObjectHandle::defaultFramebuffer);
}

void DepthBufferToRDRAM::destroy()
{
    // m_pbuf tells whether init got as far as making the other objects, so a second call does
    // nothing.
    if (!m_pbuf)
    {
        return;
    }
    gfxContext.deleteFramebuffer(m_FBO);
    m_FBO = ObjectHandle::null;
    textureCache().removeFrameBufferTexture(m_pColorTexture);
    textureCache().removeFrameBufferTexture(m_pDepthTexture);
    m_pColorTexture = m_pDepthTexture = nullptr;
    m_pbuf.reset();
    m_pCurFrameBuffer = nullptr;
    m_frameCount = 0xFFFFFFFFu;
}

u16 DepthBufferToRDRAM::_FloatToUInt16(f32 _z)
{
    const u16 *zLUT = depthBufferList().getZLUT();
    // The negated test also sends NaN to the first entry, before the cast to an integer, which is
    // undefined for it.
    if (!(_z >= 0.0f))
    {
        return zLUT[0];
    }
    if (_z >= 1.0f)
    {
        return zLUT[0x3FFFF];
    }
    // A depth of 0.5 gives entry 131072. Rounding can reach 262144 just below 1, for example with
    // 0.9999999, so the index is held to the last entry, 262143.
    const u32 idx = std::min<u32>(static_cast<u32>(std::floor(_z * 262144.0f + 0.5f)), 0x3FFFF);
    return zLUT[idx];
}

bool DepthBufferToRDRAM::_prepareCopy(u32 &_startAddress, bool _copyChunk)
{
    DisplayWindow &wnd = DisplayWindow::get();
    // A further chunk before the next buffer swap uses the depth already blitted. _startAddress
    // then stays as it was passed in, not rounded to its page.
    if (_copyChunk && m_frameCount == wnd.getBuffersSwapCount())
    {
        return true;
    }
    if (VI.width == 0 && VI.height == 0)
    {
        return false;
    }
    FrameBufferList &fbList = frameBufferList();
    FrameBuffer *pBuffer = fbList.findBuffer(_startAddress);
    if (pBuffer == nullptr || pBuffer->isAuxiliary())
    {
        return false;
    }
    DepthBuffer *pDepthBuffer = pBuffer->m_pDepthBuffer;
    // _copy resets m_cleared after storing the depth, so a new preparation is refused until the
    // flag is set again.
    if (pDepthBuffer == nullptr || !pDepthBuffer->m_cleared)
    {
        return false;
    }
    // The depth image may have a frame buffer of its own at its address; if it has none, the
    // colour buffer found above supplies the size and scale.
    FrameBuffer *pDepthFrameBuffer = fbList.findBuffer(pDepthBuffer->m_address);
    if (pDepthFrameBuffer == nullptr)
    {
        pDepthFrameBuffer = pBuffer;
    }
    m_pCurFrameBuffer = pDepthFrameBuffer;
    // Lines are counted by this width in _copy, so with a different one each line would land at
    // the wrong address.
    if (pDepthFrameBuffer->m_width != pDepthBuffer->m_width)
    {
        return false;
    }
    const u32 origin = pDepthFrameBuffer->m_pDepthBuffer != nullptr
                           ? pDepthFrameBuffer->m_pDepthBuffer->m_address
                           : pDepthBuffer->m_address;
    // The depth image takes two bytes a pixel and must end inside RDRAM. The sum is made in 64
    // bits so that it cannot wrap and pass.
    if (static_cast<u64>(origin) +
                static_cast<u64>(pDepthFrameBuffer->m_width) * pDepthFrameBuffer->m_height * 2 >
            static_cast<u64>(RDRAMSize) + 1 ||
        cutHeight(origin, pDepthFrameBuffer->m_height, pDepthFrameBuffer->m_width * 2) == 0)
    {
        return false;
    }
    // As in the colour copy, the start goes back to its 4 KB page but not before the first byte of
    // the depth image.
    _startAddress = std::max(_startAddress & ~0xFFFu, origin);

    ObjectHandle readBuffer = pBuffer->m_FBO;
    if (config.video.multisampling != 0 && pDepthFrameBuffer->m_pDepthBuffer != nullptr)
    {
        pDepthFrameBuffer->m_pDepthBuffer->resolveDepthBufferTexture(pDepthFrameBuffer);
        readBuffer = pDepthFrameBuffer->m_resolveFBO;
    }
    Context::BlitFramebuffersParams blitParams;
    blitParams.readBuffer = readBuffer;
    blitParams.drawBuffer = m_FBO;
    // The whole texture width and the scaled height are reduced to the N64's size by the blit, so
    // _copy can address lines and columns as RDRAM has them.
    blitParams.srcX1 = pDepthFrameBuffer->m_pTexture->width;
    blitParams.srcY1 = static_cast<s32>(pDepthFrameBuffer->m_height * pDepthFrameBuffer->m_scale);
    blitParams.dstX1 = static_cast<s32>(pDepthFrameBuffer->m_width);
    blitParams.dstY1 = static_cast<s32>(pDepthFrameBuffer->m_height);
    blitParams.mask = blitMask::DEPTH_BUFFER;
    // OpenGL accepts only nearest filtering for a blit that includes depth.
    blitParams.filter = textureParameters::FILTER_NEAREST;
    gfxContext.blitFramebuffers(blitParams);
    fbList.setCurrentDrawBuffer();
    m_frameCount = wnd.getBuffersSwapCount();
    return true;
}

// Reads whole lines of the blitted depth, brings them to floats and writes them as 16-bit values
// through the depth table. The range's end is exclusive.
bool DepthBufferToRDRAM::_copy(u32 _startAddress, u32 _endAddress)
{
    FrameBuffer *pBuffer = m_pCurFrameBuffer;
    if (pBuffer == nullptr || pBuffer->m_pDepthBuffer == nullptr || pBuffer->m_width == 0 ||
        _endAddress < _startAddress)
    {
        return false;
    }
    DepthBuffer *pDepthBuffer = pBuffer->m_pDepthBuffer;
    const u32 width = pBuffer->m_width;
    const u32 stride = width * 2;
    const u32 lines = cutHeight(_startAddress, pBuffer->m_height, stride);
    // The line number below comes from an unsigned difference, so a start before the depth image
    // must leave here.
    if (lines == 0 || _startAddress < pDepthBuffer->m_address)
    {
        return false;
    }
    const u32 y0 = (_startAddress - pDepthBuffer->m_address) / stride;
    // As in the colour copy, a range longer than the allowed lines is cut to them. The shift of 1
    // stands for the two bytes of a depth pixel.
    const bool fits = ((_endAddress - _startAddress) >> 1) / width <= lines;
    const u32 lastLine =
        ((fits ? _endAddress : _startAddress + stride * lines) - pDepthBuffer->m_address) / stride;
    if (lastLine < y0)
    {
        return false;
    }
    const u32 rows = std::min(lines, lastLine - y0 + 1);

    const FramebufferTextureFormats &formats = gfxContext.getFramebufferTextureFormats();
    gfxContext.bindFramebuffer(bufferTarget::READ_FRAMEBUFFER, m_FBO);
    m_pbuf->bind();
    m_pbuf->readPixels(0, static_cast<s32>(y0), width, rows, formats.depthFormat,
                       formats.depthType);
    const void *data = m_pbuf->getDataRange(0, width * rows * formats.depthFormatBytes);
    if (data == nullptr)
    {
        // Each way out from here on unbinds the pixel read buffer, and those after the data was
        // obtained close it first.
        m_pbuf->unbind();
        return false;
    }
    // Depth is read in the back end's depth type: 32-bit floats, or on OpenGL ES normalised 32-bit
    // unsigned integers, which are brought to [0, 1] here.
    if (formats.depthFormatBytes != 4)
    {
        // The copies below take exactly four bytes a pixel, so no other depth size can go on.
        m_pbuf->closeReadBuffer();
        m_pbuf->unbind();
        return false;
    }
    std::vector<f32> depth(static_cast<size_t>(width) * rows);
    if (formats.depthType == datatype::UNSIGNED_INT)
    {
        // Copied out through memcpy, so that the mapped data need not be aligned for, or typed as,
        // 32-bit integers.
        std::vector<u32> words(depth.size());
        std::memcpy(words.data(), data, words.size() * sizeof(u32));
        for (size_t i = 0; i < depth.size(); ++i)
        {
            // Divided as a double, because a float cannot hold all 32-bit integers; 0xFFFFFFFF
            // gives exactly 1.
            depth[i] = static_cast<f32>(static_cast<f64>(words[i]) / 4294967295.0);
        }
    }
    else
    {
        std::memcpy(depth.data(), data, depth.size() * sizeof(f32));
    }

    const u32 count = fits ? (_endAddress - _startAddress) >> 1 : width * lines;
    // Normalised depth does not reach 2, so no pixel equals the skip value and zeros are written
    // too. Only NaN is left out, by the float form of isSkip.
    writeToRdram<u16>(depth.data(), width, rows, count, _startAddress, pDepthBuffer->m_address,
                      G_IM_SIZ_16b, 2.0f, convertDepth);
    pDepthBuffer->m_cleared = false;
    // The frame buffer that lies at the depth image's address carries a flag of its own, which has
    // to be reset with the depth buffer's.
    if (FrameBuffer *pDepthFrame = frameBufferList().findBuffer(pDepthBuffer->m_address))
    {
        pDepthFrame->m_cleared = false;
    }
    // depth has been written by now, and nothing uses the mapped data after this.
    m_pbuf->closeReadBuffer();
    m_pbuf->unbind();
    gDP.changed |= DPCHG_SCISSOR;
    return true;
}

bool DepthBufferToRDRAM::copyToRDRAM(u32 _address)
{
    // Done before any test, so the pending state is cleared even when no copy follows.
    depthBufferList().clearPending();
    // In this mode no copy is made and the call still reports success.
    if (config.frameBufferEmulation.copyDepthToRDRAM == Config::cdSoftwareRender)
    {
        return true;
    }
    if (!m_pbuf)
    {
        return false;
    }
    if (!isMemoryWritable(RDRAM + (_address & RDRAMSize),
                          gDP.colorImage.width << gDP.colorImage.size >> 1))
    {
        return false;
    }
    if (!_prepareCopy(_address, false))
    {
        return false;
    }
    FrameBuffer *pBuffer = m_pCurFrameBuffer;
    // The range starts at the depth image itself, so the address that _prepareCopy rounded is not
    // used for a full copy.
    const u32 address = pBuffer->m_pDepthBuffer->m_address;
    const u64 end =
        static_cast<u64>(address) + static_cast<u64>(pBuffer->m_width) * pBuffer->m_height * 2;
    return _copy(address, static_cast<u32>(std::min<u64>(end, static_cast<u64>(RDRAMSize) + 1)));
}

bool DepthBufferToRDRAM::copyChunkToRDRAM(u32 _address)
{
    if (config.frameBufferEmulation.copyDepthToRDRAM == Config::cdSoftwareRender)
    {
        return true;
    }
    if (!m_pbuf)
    {
        return false;
    }
    // Taken from the address as given, before _prepareCopy can move it.
    const u64 end = static_cast<u64>(_address & ~0xFFFu) + 0x1000;
    if (!_prepareCopy(_address, true))
    {
        return false;
    }
    return _copy(_address, static_cast<u32>(std::min<u64>(end, static_cast<u64>(RDRAMSize) + 1)));
}

// ---- RDRAM to colour buffer ----

RDRAMtoColorBuffer &RDRAMtoColorBuffer::get()
{
    static RDRAMtoColorBuffer copier;
    return copier;
}

// Makes the 640 x 580 texture into which pictures from RDRAM are uploaded, and the staging memory
// they pass through.
void RDRAMtoColorBuffer::init()
{
    const FramebufferTextureFormats &formats = gfxContext.getFramebufferTextureFormats();
    m_pTexture = textureCache().addFrameBufferTexture(textureTarget::TEXTURE_2D);
    m_pTexture->format = G_IM_FMT_RGBA;
    m_pTexture->size = G_IM_SIZ_16b;
    m_pTexture->clampS = m_pTexture->clampT = 1;
    m_pTexture->frameBufferTexture = CachedTexture::fbTextureType::fbOneSample;
    m_pTexture->maskS = m_pTexture->maskT = 0;
    m_pTexture->mirrorS = m_pTexture->mirrorT = 0;
    m_pTexture->width = 640;
    m_pTexture->height = 580;
    m_pTexture->textureBytes = 640 * 580 * formats.colorFormatBytes;
    m_pTexture->hdRatioS = m_pTexture->hdRatioT = 1.0f;
    Context::InitTextureParams initParams;
    initParams.handle = m_pTexture->name;
    initParams.target = textureTarget::TEXTURE_2D;
    initParams.width = 640;
    initParams.height = 580;
    initParams.internalFormat = formats.colorInternalFormat;
    initParams.format = formats.colorFormat;
    initParams.dataType = formats.colorType;
    gfxContext.init2DTexture(initParams);
    Context::TexParameters texParams;
    texParams.handle = m_pTexture->name;
    texParams.target = textureTarget::TEXTURE_2D;
    texParams.minFilter = textureParameters::FILTER_LINEAR;
    texParams.magFilter = textureParameters::FILTER_LINEAR;
    gfxContext.setTextureParameters(texParams);
    // Frees the memory of an earlier init; deleting a null pointer does nothing.
    delete[] m_pbuf;
    // At least four bytes a texel, even where the back end's colour format takes fewer.
    m_pbuf = new u8[std::max<u32>(m_pTexture->textureBytes, 640 * 580 * 4)];
}

void RDRAMtoColorBuffer::destroy()
{
    if (m_pTexture != nullptr)
    {
        textureCache().removeFrameBufferTexture(m_pTexture);
        m_pTexture = nullptr;
    }
    delete[] m_pbuf;
    m_pbuf = nullptr;
    // The record holds a buffer pointer and a copy of its pixels, and would otherwise be compared
    // with pictures uploaded after a new init.
    m_uploaded = Uploaded();
    reset();
}

void RDRAMtoColorBuffer::reset()
{
    // With no buffer and no addresses, the next addAddress or copyFromRDRAM looks its buffer up
    // again.
    m_pCurBuffer = nullptr;
    m_vecAddress.clear();
}

void RDRAMtoColorBuffer::addAddress(u32 _address, u32 _size)
{
    // The first address chooses the buffer for the whole list. Later ones are not compared with it
    // here; _copyFromRDRAM does that.
    if (m_pCurBuffer == nullptr)
    {
        m_pCurBuffer = frameBufferList().findBuffer(_address);
        if (m_pCurBuffer == nullptr)
        {
            return;
        }
    }
    // A size code of 2 gives 2 bytes and 3 gives 4; code 0 would give 0, so it is raised to 1 to
    // keep the remainder below defined.
    const u32 pixelBytes = std::max<u32>((1u << m_pCurBuffer->m_size) >> 1, 1);
    // A write of another size counts only where it begins a pixel. Of two byte writes at 0x1000
    // and 0x1001 into a 16-bit buffer, the first is noted and the second dropped, as its pixel is
    // already listed.
    if (_size != pixelBytes && (_address % pixelBytes) != 0)
    {
        return;
    }
    // At most one entry per pixel of the largest buffer.
    if (m_vecAddress.size() < 640 * 580)
    {
        m_vecAddress.push_back(_address);
    }
    gDP.colorImage.changed = 1;
}

// Takes either the pixels noted by addAddress or, when none were noted, the whole picture at the
// address. The latter happens only if the caller asks for it or the option allows it.
void RDRAMtoColorBuffer::copyFromRDRAM(u32 _address, bool _bCFB)
{
    if (m_pCurBuffer == nullptr)
    {
        if (_bCFB ||
            (config.frameBufferEmulation.copyFromRDRAM != 0 && !FBInfo::fbInfo.isSupported()))
        {
            m_pCurBuffer = frameBufferList().findBuffer(_address);
        }
    }
    else if (m_vecAddress.empty())
    {
        m_pCurBuffer = nullptr;
        // A buffer was chosen but its addresses were all turned away, so there is nothing to draw
        // and the choice is dropped.
        return;
    }
    // Only 16-bit and 32-bit pixels can be converted below, so smaller sizes end here with the
    // list emptied.
    if (m_pCurBuffer == nullptr || m_pCurBuffer->m_size < G_IM_SIZ_16b)
    {
        reset();
        return;
    }
    u32 lines = _address == m_pCurBuffer->m_startAddress
                    ? VI.real_height
                    : VI_GetMaxBufferHeight(static_cast<u16>(m_pCurBuffer->m_width));
    lines = cutHeight(m_pCurBuffer->m_startAddress, lines, m_pCurBuffer->stride());
    if (lines == 0)
    {
        reset();
        return;
    }
    _copyFromRDRAM(lines, _bCFB);
}

void RDRAMtoColorBuffer::copyFromRDRAM(FrameBuffer *_pBuffer)
{
    if (_pBuffer == nullptr || m_pTexture == nullptr)
    {
        return;
    }
    m_pCurBuffer = _pBuffer;
    const u32 lines =
        cutHeight(_pBuffer->m_startAddress,
                  VI_GetMaxBufferHeight(static_cast<u16>(_pBuffer->m_width)), _pBuffer->stride());
    // The same limits as in the other overload, but for a given buffer and with the pixels drawn
    // opaque.
    if (lines == 0 || _pBuffer->m_size < G_IM_SIZ_16b)
    {
        reset();
        return;
    }
    _copyFromRDRAM(lines, true);
}

// The picture put into the buffer by the plain copy program, pixel for pixel at the buffer's
// scale. Its pixels are opaque or fully transparent, so the copy-mode rectangle would write each
// texel as it is or leave the pixel alone (its alpha compare and coverage drop only transparent
// texels, which the blend leaves out as well): where that rectangle lands on whole texels, as at
// a whole-number scale in a buffer placed at its origin, the copy gives the same pixels for a
// fraction of the work (the combiner's program costs a software rasteriser several times a copy's
// per pixel). Returns false where it cannot stand in for the rectangle.
bool RDRAMtoColorBuffer::_plainCopyFits(const FrameBuffer *_pBuffer, u32 _lines) const
{
    const f32 scale = _pBuffer->m_scale;
    const FrameBuffer *pCurrent = frameBufferList().getCurrent();
    if (scale < 1.0f || scale != std::floor(scale) || _pBuffer->m_pTexture == nullptr ||
        _pBuffer->m_originX != 0 || _pBuffer->m_originY != 0 ||
        (pCurrent != nullptr && pCurrent->m_width != _pBuffer->m_width) ||
        DisplayWindow::get().isAdjustScreen() ||
        config.frameBufferEmulation.N64DepthCompare != Config::dcDisable ||
        (config.generalEmulation.enableLegacyBlending != 0 && !RSP.LLE &&
         (gSP.geometryMode & kGeometryModeFog) != 0))
    {
        return false;
    }
    // The test above let through only whole numbers from 1 up, so the cast loses nothing.
    const u32 k = static_cast<u32>(scale);
    const CachedTexture *pTarget = _pBuffer->m_pTexture;
    const u32 maxHeight = VI_GetMaxBufferHeight(static_cast<u16>(_pBuffer->m_width));
    // A buffer 320 wide at a scale of 4 needs a texture exactly 1280 wide. With any other size a
    // texel would not cover a whole k x k block.
    return pTarget->width == _pBuffer->m_width * k && pTarget->height == maxHeight * k &&
           _lines <= maxHeight && CombinerInfo::get().getTexrectDownscaleCopyProgram() != nullptr;
}

bool RDRAMtoColorBuffer::_drawPlainCopy(FrameBuffer *_pBuffer, u32 _width, u32 _lines, bool _opaque)
{
    if (!_plainCopyFits(_pBuffer, _lines))
    {
        return false;
    }
    const f32 scale = _pBuffer->m_scale;
    const u32 k = static_cast<u32>(scale);
    const CachedTexture *pTarget = _pBuffer->m_pTexture;
    graphics::ShaderProgram *program = CombinerInfo::get().getTexrectDownscaleCopyProgram();
    // Rectangles still waiting in the drawer go out first, so that the picture lands on top of
    // them and not beneath.
    drawer().flushTexrects();
    GraphicsDrawer::CopyRectParams copy;
    copy.srcX1 = static_cast<s32>(_width);
    copy.srcY1 = static_cast<s32>(_lines);
    copy.srcWidth = m_pTexture->width;
    copy.srcHeight = m_pTexture->height;
    copy.dstX1 = static_cast<s32>(_width * k);
    copy.dstY1 = static_cast<s32>(_lines * k);
    copy.dstWidth = pTarget->width;
    copy.dstHeight = pTarget->height;
    copy.tex[0] = m_pTexture;
    copy.combiner = program;
    // Nearest filtering repeats each texel over its k x k block, without mixing neighbours.
    copy.filter = textureParameters::FILTER_NEAREST;
    // A picture known to be whole and opaque replaces what lies under it; otherwise the alpha
    // leaves transparent pixels alone.
    copy.blendByAlpha = !_opaque;
    gfxContext.bindFramebuffer(bufferTarget::DRAW_FRAMEBUFFER, _pBuffer->m_FBO);
    drawer().copyTexturedRect(copy);
    frameBufferList().setCurrentDrawBuffer();
    return true;
}

// The picture drawn as a copy-mode rectangle: the combiner's program for the copy cycle, which
// applies the mode the game left (alpha compare, coverage) to the uploaded texels.
void RDRAMtoColorBuffer::_drawCopyModeRect(FrameBuffer *_pBuffer, u32 _width, u32 _lines)
{
    // The game's cycle type is set aside and put back after the draw, for the combiner and the
    // drawer read it from gDP.
    const u32 cycleType = gDP.otherMode.cycleType;
    gDP.otherMode.cycleType = G_CYC_COPY;
    CombinerInfo &cmb = CombinerInfo::get();
    cmb.setPolygonMode(DrawingState::TexRect);
    cmb.update();

    // Turns texel coordinates into the 0 to 1 range of the 640 x 580 texture.
    m_pTexture->scaleS = 1.0f / 640.0f;
    m_pTexture->scaleT = 1.0f / 580.0f;
    m_pTexture->shiftScaleS = m_pTexture->shiftScaleT = 1.0f;
    m_pTexture->offsetS = m_pTexture->offsetT = 0.0f;
    textureCache().activateTexture(0, m_pTexture);

    // A local tile of zeros stands in for the game's first one. The global pointer must be put
    // back before this function returns, or it would point at a dead object.
    gDPTile tile0{};
    gDPTile *pTile0 = gSP.textureTile[0];
    gSP.textureTile[0] = &tile0;

    gfxContext.enable(enable::BLEND, true);
    gfxContext.setBlending(blend::SRC_ALPHA, blend::ONE_MINUS_SRC_ALPHA);
    gfxContext.enable(enable::DEPTH_TEST, false);
    cmb.updateParameters();
    gfxContext.bindFramebuffer(bufferTarget::DRAW_FRAMEBUFFER, _pBuffer->m_FBO);
    // The game's scissor must not cut the picture, so the test is off for this one draw.
    gfxContext.enable(enable::SCISSOR_TEST, false);
    GraphicsDrawer::TexturedRectParams params(0.0f, 0.0f, static_cast<f32>(_width),
                                              static_cast<f32>(_lines), 1.0f, 1.0f, 0, 0, false,
                                              true, false, _pBuffer);
    drawer().drawTexturedRect(params);
    gfxContext.enable(enable::SCISSOR_TEST, true);
    gDP.otherMode.cycleType = cycleType;
    frameBufferList().setCurrentDrawBuffer();
    // The draw changed blending and combiner behind the game's back, so both are marked for
    // setting up again.
    gDP.changed |= DPCHG_RENDER_MODE | DPCHG_COMBINE;
    gSP.textureTile[0] = pTile0;
}

// Converts the picture or the noted pixels to RGBA8, uploads them to m_pTexture and draws that
// into the buffer. With _fullAlpha each pixel from RDRAM comes out opaque; without it a 16-bit
// pixel's own alpha bit decides.
void RDRAMtoColorBuffer::_copyFromRDRAM(u32 _lines, bool _fullAlpha)
{
    FrameBuffer *pBuffer = m_pCurBuffer;
    FrameBufferList &fbList = frameBufferList();
    FrameBuffer *pCurrent = fbList.getCurrent();
    const u32 clipRatio = gSP.clipRatio;
    // Set to 1 for the draw and restored on both ways out.
    gSP.clipRatio = 1;
    if (pBuffer == nullptr || m_pTexture == nullptr || m_pbuf == nullptr)
    {
        gSP.clipRatio = clipRatio;
        reset();
        return;
    }
    // The upload texture is 640 x 580, so a larger buffer is cut to that.
    const u32 width = std::min<u32>(pBuffer->m_width, 640);
    const u32 lines = std::min<u32>(_lines, 580);
    const bool clearAfter = !_fullAlpha && pBuffer->m_changed;
    const u32 address = pBuffer->m_startAddress;
    const bool is32 = pBuffer->m_size == G_IM_SIZ_32b;

    // Starts as transparent black, so pixels that are not filled in below leave the buffer as it
    // is.
    std::vector<u8> dst(static_cast<size_t>(width) * lines * 4, 0);
    // A sum of 0 means that all pixels read were 0. It cannot wrap: 640 * 580 values of 32 bits
    // stay far below 2^64.
    u64 sum = 0;
    // A pixel's texel, red first in memory: a 32-bit pixel's bytes from its top down, a 16-bit
    // pixel's 5-bit channels widened as the VI widens them, their top bits repeated below (a
    // channel of 31 shows 255).
    const u32 opaque = _fullAlpha ? 0xFF000000u : 0u;
    const u32 pixelBytes = is32 ? 4 : 2;
    // Whole pixels from the address to the end of RDRAM: with a last address of 0x7FFFFF, a 16-bit
    // buffer at 0x7FFF00 has 0x100 / 2 = 128.
    const u32 available = address <= RDRAMSize ? (RDRAMSize - address + 1) / pixelBytes : 0;
    // The whole picture, every pixel in RDRAM: it covers what the buffer held under it.
    const bool whole = _fullAlpha && m_vecAddress.empty() &&
                       static_cast<u64>(lines - 1) * pBuffer->m_width + width <= available;
    // A whole 32-bit picture copied as it is keeps its alpha bytes, the coverage the VI reads (it
    // is drawn opaque all the same); the copy-mode rectangle would apply the game's mode to them.
    const bool coverage = whole && is32 && _plainCopyFits(pBuffer, lines);
    const u32 opaque32 = coverage ? 0u : opaque;
    const auto texel32 = [&](u32 v) { return __builtin_bswap32(v) | opaque32; };
    const auto texel16 = [&](u16 v)
    {
        // A channel of 16 becomes 128 + 4 = 132. The pixel 0xF801, red with its alpha bit set,
        // becomes 0xFF0000FF.
        const auto widen = [](u32 c) { return (c << 3) | (c >> 2); };
        return widen((v >> 11) & 31) | (widen((v >> 6) & 31) << 8) | (widen((v >> 1) & 31) << 16) |
               ((v & 1) != 0 ? 0xFF000000u : opaque);
    };
    auto convert = [&](u32 pixelIndex, u32 dstIndex)
    {
        u32 t;
        if (is32)
        {
            const u32 v = guest::rdramWord(address + pixelIndex * 4);
            sum += v;
            t = texel32(v);
        }
        else
        {
            const u16 v = guest::rdramHalf(address + pixelIndex * 2);
            sum += v;
            t = texel16(v);
        }
        std::memcpy(dst.data() + static_cast<size_t>(dstIndex) * 4, &t, 4);
    };

    bool upload = true;
    if (m_vecAddress.empty())
    {
        // Each line's pixels lie in one run of RDRAM below its end (available bounds the run),
        // so a line is converted through pointers rather than a masked read a pixel.
        for (u32 y = 0; y < lines; ++y)
        {
            // Lines are spaced by the buffer's real width, even when only its first 640 columns
            // are taken.
            const u32 first = y * pBuffer->m_width;
            if (first >= available)
            {
                break;
            }
            const u32 count = std::min(width, available - first);
            if (is32)
            {
                const u8 *s = RDRAM + (address & ~3u) + static_cast<size_t>(first) * 4;
                u8 *d = dst.data() + static_cast<size_t>(y) * width * 4;
                for (u32 x = 0; x < count; ++x)
                {
                    u32 v;
                    std::memcpy(&v, s + x * 4, 4);
                    sum += v;
                    const u32 t = texel32(v);
                    std::memcpy(d + x * 4, &t, 4);
                }
            }
            else
            {
                for (u32 x = 0; x < count; ++x)
                {
                    convert(first + x, y * width + x);
                }
            }
        }
    }
    else
    {
        for (u32 a : m_vecAddress)
        {
            // An address before the buffer means the list does not belong to it, so the whole
            // upload is given up.
            if (a < address)
            {
                upload = false;
                break;
            }
            const u32 g = (a - address) / pixelBytes;
            const u32 line = g / pBuffer->m_width;
            if (line > lines)
            {
                upload = false;
                break;
            }
            // The line just past the picture, and pixels past the end of RDRAM, are left out
            // without giving up the rest; a line further on ends the upload above.
            if (line == lines || g >= available)
            {
                continue;
            }
            const u32 x = g % pBuffer->m_width;
            if (x >= width)
            {
                continue;
            }
            // 16-bit pixels sit at the halfword position XOR 1 of their index.
            const u32 dstIndex = is32 ? line * width + x : ((line * width + x) ^ 1);
            // The XOR can step one past the end when the pixel count is odd: in a picture of 321 x
            // 1 it turns index 320 into 321.
            if (dstIndex < width * lines)
            {
                convert(g, dstIndex);
            }
        }
    }

    if (!FBInfo::fbInfo.isSupported() && clearAfter &&
        config.frameBufferEmulation.copyToRDRAM == Config::ctDisable)
    {
        // The picture is already in dst, so its RDRAM can be cleared now; moved above the
        // conversion this would lose it.
        const u32 bytes = guest::rdramClip(address, lines * pBuffer->m_width * pixelBytes);
        std::memset(RDRAM + address, 0, bytes & ~3u);
    }

    // Drawing the same pixels again over them changes nothing when each pixel is opaque or
    // fully transparent (every 16-bit pixel, and 32-bit ones drawn opaque): such a picture is
    // not uploaded and drawn again into a buffer that still holds it.
    const bool idempotent = _fullAlpha || !is32;
    // The pixel comparison is the costly one and comes last, reached only when the buffer,
    // address, size and both work counters agree.
    if (upload && sum != 0 && idempotent && m_uploaded.buffer == pBuffer &&
        m_uploaded.address == address && m_uploaded.width == width && m_uploaded.lines == lines &&
        m_uploaded.drawWork == gfxContext.drawWorkOn(pBuffer->m_FBO) &&
        m_uploaded.textureWork == gfxContext.textureWork() && m_uploaded.pixels == dst)
    {
        upload = false;
    }
    // A few pixels the CPU wrote are taken in even when they are black.
    if (upload && (sum != 0 || !m_vecAddress.empty()))
    {
        const FramebufferTextureFormats &formats = gfxContext.getFramebufferTextureFormats();
        if (formats.colorType == datatype::FLOAT)
        {
            f32 *out = reinterpret_cast<f32 *>(m_pbuf);
            const size_t n = std::min<size_t>(dst.size(), (640 * 580 * 4) / sizeof(f32));
            for (size_t i = 0; i < n; ++i)
            {
                out[i] = dst[i] / 255.0f;
            }
        }
        else
        {
            std::memcpy(m_pbuf, dst.data(), std::min<size_t>(dst.size(), m_pTexture->textureBytes));
        }
        updateBufferTexture(m_pTexture, 0, 0, width, lines, false, m_pbuf);
        // The plain copy is tried only for pictures that may be drawn twice without harm. Where it
        // declines, the copy-mode rectangle draws the same texture.
        if (!idempotent || !_drawPlainCopy(pBuffer, width, lines, whole))
        {
            _drawCopyModeRect(pBuffer, width, lines);
        }
        if (coverage)
        {
            // The buffer's alpha is the picture's coverage, which the VI reads.
            pBuffer->m_coverageKept = true;
            bool partial = false, full = false;
            for (size_t i = 3; i < dst.size() && !(partial && full); i += 4)
            {
                // The top three bits of the alpha byte hold the coverage: 0xE0 and above is full,
                // 0xC0 is partial. The loop stops once it has seen both kinds.
                const bool covered = (dst[i] & 0xE0) == 0xE0;
                full = full || covered;
                partial = partial || !covered;
            }
            pBuffer->m_partialCoverage = partial;
            pBuffer->m_fullCoverage = full;
        }
        if (idempotent)
        {
            m_uploaded.buffer = pBuffer;
            m_uploaded.address = address;
            m_uploaded.width = width;
            m_uploaded.lines = lines;
            // Read after the draw, so that the counters include it; any later work on the buffer
            // or the textures then makes the comparison above fail.
            m_uploaded.drawWork = gfxContext.drawWorkOn(pBuffer->m_FBO);
            m_uploaded.textureWork = gfxContext.textureWork();
            m_uploaded.pixels = std::move(dst);
        }
        else
        {
            // This draw has changed the buffer in a way that cannot be compared, so the old record
            // must not match again.
            m_uploaded = Uploaded();
        }
    }

    gSP.clipRatio = clipRatio;
    // Only a whole picture makes buffer and RDRAM agree; a few noted pixels do not. The list is
    // tested before reset empties it.
    if (m_vecAddress.empty())
    {
        // The buffer object holds the RDRAM's picture now.
        pBuffer->takeRdramShadow();
    }
    reset();
    // Puts back the current buffer as it was on entry, whatever the drawing calls left there.
    fbList.m_pCurrent = pCurrent;
}
