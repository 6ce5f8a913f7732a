/*
 * Picks substitute texture formats, converts pixel rows between nine layouts, maps pass format
 * numbers to DXGI formats and checks a GPU index. For a conversion, dxgi_convert_pixels looks both
 * formats up in known and uses the two indices to pick a pair of row functions from a table built
 * at compile time. Those functions are templates that load a pixel word, resize each component and
 * store the result. The order of known, known_bytes, fill_row and the pair_table constructor must
 * therefore agree. The only state is constant data.
 */
#include "4_platform/gfx/backends/dxgi_common.h"

#include <cstddef>
#include <cstring>

#include <log/log.h>

namespace
{

// ---- fallback lists ------------------------------------------------------------------------

const DXGI_FORMAT list_rgba32f[] = {DXGI_FORMAT_R32G32B32A32_FLOAT, DXGI_FORMAT_R16G16B16A16_FLOAT,
                                    DXGI_FORMAT_R32G32B32_FLOAT, DXGI_FORMAT_R11G11B10_FLOAT,
                                    DXGI_FORMAT_UNKNOWN};
// None of the float formats is in known, so dxgi_convert_pixels writes nothing for them.
const DXGI_FORMAT list_rgba16f[] = {DXGI_FORMAT_R16G16B16A16_FLOAT, DXGI_FORMAT_R32G32B32A32_FLOAT,
                                    DXGI_FORMAT_R32G32B32_FLOAT, DXGI_FORMAT_R11G11B10_FLOAT,
                                    DXGI_FORMAT_UNKNOWN};
const DXGI_FORMAT list_rgba8[] = {DXGI_FORMAT_R8G8B8A8_UNORM, DXGI_FORMAT_B8G8R8A8_UNORM,
                                  DXGI_FORMAT_B8G8R8X8_UNORM, DXGI_FORMAT_UNKNOWN};
// From the second entry on, sampling returns the stored values without the sRGB to linear step.
const DXGI_FORMAT list_rgba8_srgb[] = {DXGI_FORMAT_R8G8B8A8_UNORM_SRGB, DXGI_FORMAT_R8G8B8A8_UNORM,
                                       DXGI_FORMAT_B8G8R8A8_UNORM, DXGI_FORMAT_B8G8R8X8_UNORM,
                                       DXGI_FORMAT_UNKNOWN};
const DXGI_FORMAT list_r8[] = {DXGI_FORMAT_R8_UNORM,       DXGI_FORMAT_A8_UNORM,
                               DXGI_FORMAT_R8G8_UNORM,     DXGI_FORMAT_R8G8B8A8_UNORM,
                               DXGI_FORMAT_B8G8R8A8_UNORM, DXGI_FORMAT_UNKNOWN};
const DXGI_FORMAT list_a8[] = {DXGI_FORMAT_A8_UNORM,       DXGI_FORMAT_R8_UNORM,
                               DXGI_FORMAT_R8G8_UNORM,     DXGI_FORMAT_R8G8B8A8_UNORM,
                               DXGI_FORMAT_B8G8R8A8_UNORM, DXGI_FORMAT_UNKNOWN};
const DXGI_FORMAT list_b5g6r5[] = {DXGI_FORMAT_B5G6R5_UNORM, DXGI_FORMAT_B8G8R8X8_UNORM,
                                   DXGI_FORMAT_B8G8R8A8_UNORM, DXGI_FORMAT_R8G8B8A8_UNORM,
                                   DXGI_FORMAT_UNKNOWN};
const DXGI_FORMAT list_bgra8[] = {DXGI_FORMAT_B8G8R8A8_UNORM, DXGI_FORMAT_R8G8B8A8_UNORM,
                                  DXGI_FORMAT_UNKNOWN};
const DXGI_FORMAT list_bgrx8[] = {DXGI_FORMAT_B8G8R8X8_UNORM, DXGI_FORMAT_B8G8R8A8_UNORM,
                                  DXGI_FORMAT_R8G8B8A8_UNORM, DXGI_FORMAT_UNKNOWN};
// Also serves the private A4R4G4B4 format, which is not in the list itself and so always needs
// converting.
const DXGI_FORMAT list_bgra4[] = {DXGI_FORMAT_B4G4R4A4_UNORM, DXGI_FORMAT_B8G8R8A8_UNORM,
                                  DXGI_FORMAT_R8G8B8A8_UNORM, DXGI_FORMAT_UNKNOWN};

// ---- pixel layouts ---------------------------------------------------------------------------

// One component: its width in bits (0: the format lacks it) and its lowest bit.
struct comp
{
    // The shift counts from bit 0 of the pixel word as load reads it, so on a little-endian
    // machine shift 0 is the first byte in memory.
    unsigned bits, shift;
};

// A layout of the converter: bytes per pixel and the R, G, B, A components of the pixel word.
template <unsigned Bytes, unsigned Rb, unsigned Rs, unsigned Gb, unsigned Gs, unsigned Bb,
          unsigned Bs, unsigned Ab, unsigned As>
struct layout
{
    // Must be 1, 2 or 4: load and store treat every other size as 4.
    static constexpr unsigned bytes = Bytes;
    static constexpr comp c[4] = {{Rb, Rs}, {Gb, Gs}, {Bb, Bs}, {Ab, As}};
};

using fmt_rgba8 = layout<4, 8, 0, 8, 8, 8, 16, 8, 24>;
using fmt_r8 = layout<1, 8, 0, 0, 0, 0, 0, 0, 0>;
using fmt_a8 = layout<1, 0, 0, 0, 0, 0, 0, 8, 0>;
using fmt_b5g6r5 = layout<2, 5, 11, 6, 5, 5, 0, 0, 0>;
using fmt_b5g5r5a1 = layout<2, 5, 10, 5, 5, 5, 0, 1, 15>;
using fmt_bgra8 = layout<4, 8, 16, 8, 8, 8, 0, 8, 24>;
using fmt_bgrx8 = layout<4, 8, 16, 8, 8, 8, 0, 0, 0>;
using fmt_bgra4 = layout<2, 4, 8, 4, 4, 4, 0, 4, 12>;
using fmt_argb4 = layout<2, 4, 4, 4, 8, 4, 12, 4, 0>;

template <unsigned Bytes>
inline uint32_t load(const uint8_t *p)
{
    if constexpr (Bytes == 1)
        return p[0];
    else if constexpr (Bytes == 2)
    {
        // Copied rather than read through a cast pointer, because a row may start at an address
        // not aligned for the word.
        uint16_t v;
        std::memcpy(&v, p, 2);
        return v;
    }
    else
    {
        uint32_t v;
        std::memcpy(&v, p, 4);
        return v;
    }
}

template <unsigned Bytes>
inline void store(uint8_t *p, uint32_t v)
{
    if constexpr (Bytes == 1)
        p[0] = (uint8_t)v;
    else if constexpr (Bytes == 2)
    {
        uint16_t w = (uint16_t)v;
        std::memcpy(p, &w, 2);
    }
    else
        std::memcpy(p, &v, 4);
}

constexpr uint32_t mask(unsigned bits)
{
    // Shifting a 32-bit value by 32 is undefined, hence the separate case. mask(5) is 31.
    return bits >= 32 ? 0xFFFFFFFFu : ((1u << bits) - 1u);
}

// Widens or narrows one component value from S to D bits (D > 0).
template <unsigned S, unsigned D>
inline uint32_t resize(uint32_t v)
{
    // Narrowing keeps the top bits (8 to 5 bits: 255 becomes 31). Widening repeats the top bits
    // below the value so that full scale stays full scale: 5 to 8 bits turns 31 into 248 | 7 =
    // 255, where a plain shift would stop at 248.
    if constexpr (S == D)
        return v;
    else if constexpr (S > D)
        return v >> (S - D);
    else if constexpr (S == 1)
        return v ? mask(D) : 0u;
    else if constexpr (2 * S >= D)
        return (v << (D - S)) | (v >> (2 * S - D));
    else
    {
        // Repeat the pattern until D bits are filled.
        uint32_t out = 0;
        int left = (int)D;
        while (left > 0)
        {
            // The last copy is cut to the bits left: 3 to 8 bits turns 5 (101) into 160 | 20 | 2 =
            // 182 (10110110).
            out |= left >= (int)S ? v << (left - S) : v >> (S - left);
            left -= (int)S;
        }
        return out;
    }
}

template <class Src, class Dst, unsigned I>
inline uint32_t component(uint32_t s)
{
    // A component the target lacks leaves its bits 0. One the source lacks reads as 0 for colour
    // but as full for alpha, so that opaque formats stay opaque: R8 0x80 becomes 0xFF000080 in
    // R8G8B8A8, and A8 0x80 becomes 0x80000000, black with that alpha.
    constexpr comp sc = Src::c[I], dc = Dst::c[I];
    if constexpr (dc.bits == 0)
        return 0;
    else if constexpr (sc.bits == 0)
        return I == 3 ? mask(dc.bits) << dc.shift : 0u;
    else
        return resize<sc.bits, dc.bits>((s >> sc.shift) & mask(sc.bits)) << dc.shift;
}

template <class Src, class Dst>
inline uint32_t convert_one(uint32_t s)
{
    // The components occupy separate bits, so OR joins them: B5G6R5 0xF800 becomes 0xFF0000FF in
    // R8G8B8A8.
    return component<Src, Dst, 0>(s) | component<Src, Dst, 1>(s) | component<Src, Dst, 2>(s) |
           component<Src, Dst, 3>(s);
}

template <class Src, class Dst>
void convert_row(const uint8_t *__restrict src, uint8_t *__restrict dst, int width)
{
    // __restrict promises the compiler that the rows share no memory, so this loop may only run
    // after ranges_overlap has said no.
    for (int x = 0; x < width; x++)
        store<Dst::bytes>(dst + (size_t)x * Dst::bytes,
                          convert_one<Src, Dst>(load<Src::bytes>(src + (size_t)x * Src::bytes)));
}

// The same loop where source and destination may overlap: every pixel is read before it is
// written, so an in-place conversion to a format of the same or smaller size stays sound.
template <class Src, class Dst>
void convert_row_overlapping(const uint8_t *src, uint8_t *dst, int width)
{
    for (int x = 0; x < width; x++)
    {
        uint32_t v = load<Src::bytes>(src + (size_t)x * Src::bytes);
        store<Dst::bytes>(dst + (size_t)x * Dst::bytes, convert_one<Src, Dst>(v));
    }
}

typedef void (*row_fn)(const uint8_t *, uint8_t *, int);

struct pair_fns
{
    row_fn plain, overlapping;
};

template <class Src, class Dst>
constexpr pair_fns fns()
{
    return {&convert_row<Src, Dst>, &convert_row_overlapping<Src, Dst>};
}

// Index of the converter's layouts, in this order.
constexpr DXGI_FORMAT known[] = {
    DXGI_FORMAT_R8G8B8A8_UNORM, DXGI_FORMAT_R8_UNORM,       DXGI_FORMAT_A8_UNORM,
    DXGI_FORMAT_B5G6R5_UNORM,   DXGI_FORMAT_B5G5R5A1_UNORM, DXGI_FORMAT_B8G8R8A8_UNORM,
    DXGI_FORMAT_B8G8R8X8_UNORM, DXGI_FORMAT_B4G4R4A4_UNORM, DXGI_FORMAT_PRIVATE_A4R4G4B4};
// Parallel to known, and each value must equal the bytes of the matching layout, since row lengths
// and packed pitches come from here.
constexpr unsigned known_bytes[] = {4, 1, 1, 2, 2, 4, 4, 2, 2};
constexpr int known_count = (int)(sizeof(known) / sizeof(known[0]));

template <class Src>
constexpr void fill_row(pair_fns *row)
{
    // Columns are destinations, in the order of known.
    row[0] = fns<Src, fmt_rgba8>();
    row[1] = fns<Src, fmt_r8>();
    row[2] = fns<Src, fmt_a8>();
    row[3] = fns<Src, fmt_b5g6r5>();
    row[4] = fns<Src, fmt_b5g5r5a1>();
    row[5] = fns<Src, fmt_bgra8>();
    row[6] = fns<Src, fmt_bgrx8>();
    row[7] = fns<Src, fmt_bgra4>();
    row[8] = fns<Src, fmt_argb4>();
}

struct pair_table
{
    // Indexed [source][destination]. A new format needs an entry in known and known_bytes, a
    // column in fill_row and a row in the constructor; a missed one leaves null function pointers.
    pair_fns f[known_count][known_count];
    constexpr pair_table() : f{}
    {
        fill_row<fmt_rgba8>(f[0]);
        fill_row<fmt_r8>(f[1]);
        fill_row<fmt_a8>(f[2]);
        fill_row<fmt_b5g6r5>(f[3]);
        fill_row<fmt_b5g5r5a1>(f[4]);
        fill_row<fmt_bgra8>(f[5]);
        fill_row<fmt_bgrx8>(f[6]);
        fill_row<fmt_bgra4>(f[7]);
        fill_row<fmt_argb4>(f[8]);
    }
};
constexpr pair_table pairs;

int known_index(DXGI_FORMAT f)
{
    for (int i = 0; i < known_count; i++)
        if (known[i] == f)
            return i;
    return -1;
}

// True when the byte ranges [a, a+an) and [b, b+bn) share a byte.
bool ranges_overlap(const uint8_t *a, size_t an, const uint8_t *b, size_t bn)
{
    // Compared as integers because ordering pointers into unrelated buffers is unspecified. Ranges
    // that merely touch do not count as overlapping.
    uintptr_t a0 = (uintptr_t)a, b0 = (uintptr_t)b;
    return a0 < b0 + bn && b0 < a0 + an;
}

} // namespace

const DXGI_FORMAT *dxgi_format_fallbacks(DXGI_FORMAT format)
{
    // Switched on as an integer because the private format's value is not an enumerator of
    // DXGI_FORMAT.
    switch ((uint32_t)format)
    {
        case DXGI_FORMAT_R32G32B32A32_FLOAT:
            return list_rgba32f;
        case DXGI_FORMAT_R16G16B16A16_FLOAT:
            return list_rgba16f;
        case DXGI_FORMAT_R8G8B8A8_UNORM:
            return list_rgba8;
        case DXGI_FORMAT_R8G8B8A8_UNORM_SRGB:
            return list_rgba8_srgb;
        case DXGI_FORMAT_R8_UNORM:
            return list_r8;
        case DXGI_FORMAT_A8_UNORM:
            return list_a8;
        case DXGI_FORMAT_B5G6R5_UNORM:
            return list_b5g6r5;
        case DXGI_FORMAT_B8G8R8A8_UNORM:
            return list_bgra8;
        case DXGI_FORMAT_B8G8R8X8_UNORM:
            return list_bgrx8;
        case DXGI_FORMAT_B4G4R4A4_UNORM:
        case (uint32_t)DXGI_FORMAT_PRIVATE_A4R4G4B4:
            return list_bgra4;
        default:
            return nullptr;
    }
}

void dxgi_convert_pixels(int width, int height, DXGI_FORMAT src_format, int src_pitch,
                         const void *src, DXGI_FORMAT dst_format, int dst_pitch, void *dst)
{
    if (width <= 0 || height <= 0 || !src || !dst)
        return;
    int si = known_index(src_format), di = known_index(dst_format);
    if (si < 0 || di < 0)
        return;
    const size_t src_row = (size_t)width * known_bytes[si],
                 dst_row = (size_t)width * known_bytes[di];
    // Signed, so that a negative pitch steps backwards through memory from the first row.
    const ptrdiff_t sp = src_pitch ? src_pitch : (ptrdiff_t)src_row;
    const ptrdiff_t dp = dst_pitch ? dst_pitch : (ptrdiff_t)dst_row;
    const uint8_t *s = (const uint8_t *)src;
    uint8_t *d = (uint8_t *)dst;

    // B8G8R8A8 to B8G8R8X8 can be copied since only the ignored byte differs. The reverse must
    // convert, because the X byte has to become full alpha.
    const bool copy = si == di || (src_format == DXGI_FORMAT_B8G8R8A8_UNORM &&
                                   dst_format == DXGI_FORMAT_B8G8R8X8_UNORM);
    const pair_fns &fn = pairs.f[si][di];
    for (int y = 0; y < height; y++, s += sp, d += dp)
    {
        // Tested for each row, since with different pitches some row pairs may overlap and others
        // not.
        const bool overlap = ranges_overlap(s, src_row, d, dst_row);
        if (copy)
        {
            if (overlap)
                std::memmove(d, s, dst_row);
            else
                std::memcpy(d, s, dst_row);
        }
        else if (overlap)
            fn.overlapping(s, d, width);
        else
            fn.plain(s, d, width);
    }
}

DXGI_FORMAT pass_format_to_dxgi(int pass_format)
{
    // The pass format number is the position in this table, so entries must not be reordered: 7
    // gives R8G8B8A8_UNORM.
    static const DXGI_FORMAT table[] = {
        DXGI_FORMAT_UNKNOWN,
        DXGI_FORMAT_R8_UNORM,
        DXGI_FORMAT_R8_UINT,
        DXGI_FORMAT_R8_SINT,
        DXGI_FORMAT_R8G8_UNORM,
        DXGI_FORMAT_R8G8_UINT,
        DXGI_FORMAT_R8G8_SINT,
        DXGI_FORMAT_R8G8B8A8_UNORM,
        DXGI_FORMAT_R8G8B8A8_UINT,
        DXGI_FORMAT_R8G8B8A8_SINT,
        DXGI_FORMAT_R8G8B8A8_UNORM_SRGB,
        DXGI_FORMAT_R10G10B10A2_UNORM,
        DXGI_FORMAT_R10G10B10A2_UINT,
        DXGI_FORMAT_R16_UINT,
        DXGI_FORMAT_R16_SINT,
        DXGI_FORMAT_R16_FLOAT,
        DXGI_FORMAT_R16G16_UINT,
        DXGI_FORMAT_R16G16_SINT,
        DXGI_FORMAT_R16G16_FLOAT,
        DXGI_FORMAT_R16G16B16A16_UINT,
        DXGI_FORMAT_R16G16B16A16_SINT,
        DXGI_FORMAT_R16G16B16A16_FLOAT,
        DXGI_FORMAT_R32_UINT,
        DXGI_FORMAT_R32_SINT,
        DXGI_FORMAT_R32_FLOAT,
        DXGI_FORMAT_R32G32_UINT,
        DXGI_FORMAT_R32G32_SINT,
        DXGI_FORMAT_R32G32_FLOAT,
        DXGI_FORMAT_R32G32B32A32_UINT,
        DXGI_FORMAT_R32G32B32A32_SINT,
        DXGI_FORMAT_R32G32B32A32_FLOAT,
    };
    if (pass_format < 0 || pass_format >= (int)(sizeof(table) / sizeof(table[0])))
        return DXGI_FORMAT_UNKNOWN;
    return table[pass_format];
}

bool dxgi_gpu_index_choose(int setting, unsigned count, const char *tag, int *index)
{
    // With a count of 0 every setting fails and *index is still 0, so the result alone does not
    // show that an adapter exists.
    if (setting < 0 || setting >= (int)count || setting > 15)
    {
        log_warn("[%s]: Invalid GPU index %d, using first device found.\n", tag, setting);
        *index = 0;
        return false;
    }
    log_info("[%s]: Using GPU index %d.\n", tag, setting);
    *index = setting;
    return true;
}
