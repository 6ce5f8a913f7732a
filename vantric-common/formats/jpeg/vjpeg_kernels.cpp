// Inverse DCT, 2x2 chroma upsampling and YCbCr to RGB for the JPEG reader, each in a scalar form
// and an SSE2 form with the same integer results.
#include <formats/vjpeg_kernels.h>

#include <features/features_cpu.h>

#if defined(__SSE2__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2)
// Turns dequantised coefficient blocks into samples, doubles chroma rows and packs pixels, and
// picks which form of each routine the decoder gets. Both inverse DCT forms share one kernel
// template, run on plain integers or on four lanes at once, columns first and then rows. The SSE2
// forms hand over to scalar code wherever their range or block size does not fit: large
// coefficients, row ends and leftover pixels. Callers obtain the three routines through choose.
#define VJPEG_HAVE_SSE2 1
#include <emmintrin.h>
#endif

namespace vjpeg_kernels
{

namespace
{

// Cosine-derived factors scaled by 2^13, matching CONST_BITS: 4433 / 8192 is about 0.541.
const long F0298 = 2446, F0390 = 3196, F0541 = 4433, F0765 = 6270, F0899 = 7373, F1175 = 9633,
           F1501 = 12299, F1847 = 15137, F1961 = 16069, F2053 = 16819, F2562 = 20995, F3072 = 25172;
// PASS_BITS is the extra precision kept between the passes: column results are stored at four
// times their value to limit rounding error.
const int CONST_BITS = 13, PASS_BITS = 2;

/* One 8-point kernel: r[k] before descaling. */
template <typename T>
void kernel(const T *v, T *r)
{
    T z1 = (v[2] + v[6]) * F0541;
    T tmp2 = z1 + v[6] * -F1847, tmp3 = z1 + v[2] * F0765;
    T tmp0 = (v[0] + v[4]) * (1L << CONST_BITS), tmp1 = (v[0] - v[4]) * (1L << CONST_BITS);
    T t10 = tmp0 + tmp3, t13 = tmp0 - tmp3, t11 = tmp1 + tmp2, t12 = tmp1 - tmp2;
    T o0 = v[7], o1 = v[5], o2 = v[3], o3 = v[1];
    T y1 = o0 + o3, y2 = o1 + o2, y3 = o0 + o2, y4 = o1 + o3;
    T z5 = (y3 + y4) * F1175;
    o0 *= F0298;
    o1 *= F2053;
    o2 *= F3072;
    o3 *= F1501;
    y1 *= -F0899;
    y2 *= -F2562;
    y3 = y3 * -F1961 + z5;
    y4 = y4 * -F0390 + z5;
    o0 += y1 + y3;
    o1 += y2 + y4;
    o2 += y2 + y3;
    o3 += y1 + y4;
    r[0] = t10 + o3;
    r[7] = t10 - o3;
    r[1] = t11 + o2;
    r[6] = t11 - o2;
    r[2] = t12 + o1;
    r[5] = t12 - o1;
    r[3] = t13 + o0;
    r[4] = t13 - o0;
}

// Divides by 2^n, rounding to nearest; n must be at least 1. For x = 3000 and n = 11 the result is
// (3000 + 1024) >> 11 = 1.
inline long descale(long x, int n)
{
    return (x + (1L << (n - 1))) >> n;
}

inline uint32_t clamp255(int x)
{
    return (uint32_t)(x < 0 ? 0 : x > 255 ? 255 : x);
}

/* Output sample x of a 2x2 row; column sums are 3 x near + far. */
inline uint8_t up2x2_at(const uint8_t *near, const uint8_t *far, int w, int x)
{
    auto t = [&](int i) { return near[i] * 3 + far[i]; };
    int sx = x >> 1;
    // Keeps the index inside the row when the output is wider than twice the plane row.
    if (sx > w - 1)
        sx = w - 1;
    int th = t(sx);
    if (w == 1)
        return (uint8_t)((th * 4 + 8) >> 4);
    if (x & 1)
        return (uint8_t)(sx == w - 1 ? (th * 4 + 7) >> 4 : (th * 3 + t(sx + 1) + 7) >> 4);
    return (uint8_t)(sx == 0 ? (th * 4 + 8) >> 4 : (th * 3 + t(sx - 1) + 8) >> 4);
}

// Fixed-point conversion with factors scaled by 2^16. For y = 100 and cr = 200, the centred cr is
// 72 and r = 100 + ((91881 * 72 + 32768) >> 16) = 201.
inline uint32_t ycc_pixel(int y, int cb, int cr)
{
    cb -= 128;
    cr -= 128;
    const int ONE_HALF = 1 << 15;
    int r = y + ((91881 * cr + ONE_HALF) >> 16);
    int g = y + ((-22554 * cb - 46802 * cr + ONE_HALF) >> 16);
    int b = y + ((116130 * cb + ONE_HALF) >> 16);
    return 0xFF000000u | (clamp255(r) << 16) | (clamp255(g) << 8) | clamp255(b);
}

} // namespace

// Inverse DCT of one block in row-major order, written as 8 rows of 8 bytes, stride bytes apart.
// It is also the fallback for blocks the SSE2 form cannot take.
void idct_scalar(const int16_t *in, const uint16_t *q, uint8_t *out, int stride)
{
    long ws[64];
    for (int col = 0; col < 8; col++)
    {
        long v[8], r[8];
        bool ac_zero = true;
        for (int k = 0; k < 8; k++)
        {
            v[k] = (long)in[k * 8 + col] * q[k * 8 + col];
            if (k && v[k])
                ac_zero = false;
        }
        // With only the DC term each kernel output is v[0] * 8192, and descaling by 11 bits gives
        // exactly 4 * v[0], so the shortcut changes no result.
        if (ac_zero)
        {
            for (int k = 0; k < 8; k++)
                ws[k * 8 + col] = v[0] * (1 << PASS_BITS);
            continue;
        }
        kernel(v, r);
        for (int k = 0; k < 8; k++)
            ws[k * 8 + col] = descale(r[k], CONST_BITS - PASS_BITS);
    }
    for (int row = 0; row < 8; row++)
    {
        long r[8];
        kernel(&ws[row * 8], r);
        // The shift removes the constant scale, the extra pass precision and the factor 8 of the
        // two passes; 128 restores the unsigned range. A lone DC of 80 becomes 320 after the
        // columns, then 320 * 8192 >> 18 = 10, so every sample is 138.
        for (int k = 0; k < 8; k++)
            out[row * stride + k] =
                (uint8_t)clamp255((int)(descale(r[k], CONST_BITS + PASS_BITS + 3) + 128));
    }
}

void up2x2_scalar(const uint8_t *near, const uint8_t *far, int w, uint8_t *out, int out_w)
{
    for (int x = 0; x < out_w; x++)
        out[x] = up2x2_at(near, far, w, x);
}

void ycc_scalar(const uint8_t *y, const uint8_t *cb, const uint8_t *cr, uint32_t *out, size_t n)
{
    for (size_t i = 0; i < n; i++)
        out[i] = ycc_pixel(y[i], cb[i], cr[i]);
}

#ifdef VJPEG_HAVE_SSE2

namespace
{

/* Four 32-bit lanes with wrapping arithmetic, so the inverse DCT kernel above runs unchanged.
 * A result that fits in 32 bits is then exact whatever the intermediate sums did. */
struct lanes
{
    __m128i m;
};

inline lanes operator+(lanes a, lanes b)
{
    return {_mm_add_epi32(a.m, b.m)};
}
inline lanes operator-(lanes a, lanes b)
{
    return {_mm_sub_epi32(a.m, b.m)};
}
// SSE2 multiplies just lanes 0 and 2 into 64-bit products, so the odd lanes are shifted down for a
// second multiplication. The low 32 bits are the same for signed and unsigned factors; the
// shuffles gather them and the unpack restores lane order.
inline lanes operator*(lanes a, long k)
{
    __m128i kk = _mm_set1_epi32((int32_t)k);
    __m128i even = _mm_mul_epu32(a.m, kk);
    __m128i odd = _mm_mul_epu32(_mm_srli_epi64(a.m, 32), kk);
    return {_mm_unpacklo_epi32(_mm_shuffle_epi32(even, _MM_SHUFFLE(0, 0, 2, 0)),
                               _mm_shuffle_epi32(odd, _MM_SHUFFLE(0, 0, 2, 0)))};
}
inline lanes &operator+=(lanes &a, lanes b)
{
    a = a + b;
    return a;
}
inline lanes &operator*=(lanes &a, long k)
{
    a = a * k;
    return a;
}

// Lane j of out[i] becomes lane i of in[j].
inline void transpose4(const lanes *in, lanes *out)
{
    __m128i t0 = _mm_unpacklo_epi32(in[0].m, in[1].m), t1 = _mm_unpacklo_epi32(in[2].m, in[3].m);
    __m128i t2 = _mm_unpackhi_epi32(in[0].m, in[1].m), t3 = _mm_unpackhi_epi32(in[2].m, in[3].m);
    out[0].m = _mm_unpacklo_epi64(t0, t1);
    out[1].m = _mm_unpackhi_epi64(t0, t1);
    out[2].m = _mm_unpacklo_epi64(t2, t3);
    out[3].m = _mm_unpackhi_epi64(t2, t3);
}

/* Lanes whose magnitude exceeds 32768. The kernel's largest gain (sum of absolute weights) is
 * 61214, so inputs within 32768 give sums below 2^31 after rounding in both passes. */
inline __m128i too_big(__m128i x)
{
    __m128i s = _mm_srai_epi32(x, 31);
    __m128i a = _mm_sub_epi32(_mm_xor_si128(x, s), s);
    return _mm_cmpgt_epi32(a, _mm_set1_epi32(32768));
}

} // namespace

bool have_sse2_forms()
{
    return true;
}

// Gives the same samples as idct_scalar. Range checks come before each pass, and out is untouched
// until both have succeeded, so falling back midway is harmless.
void idct_sse2(const int16_t *in, const uint16_t *q, uint8_t *out, int stride)
{
    lanes v[2][8];
    __m128i over = _mm_setzero_si128();
    for (int k = 0; k < 8; k++)
    {
        __m128i c = _mm_loadu_si128((const __m128i *)(in + k * 8));
        __m128i qq = _mm_loadu_si128((const __m128i *)(q + k * 8));
        // The multiplication below reads factors as signed, so one with its top bit set would
        // count as negative; the shift turns that bit into a full mask.
        over = _mm_or_si128(over, _mm_srai_epi16(qq, 15)); /* factors above 32767 */
        __m128i lo = _mm_mullo_epi16(c, qq), hi = _mm_mulhi_epi16(c, qq);
        // Joining low and high halves gives full 32-bit products: v[0] holds columns 0 to 3 and
        // v[1] columns 4 to 7.
        v[0][k].m = _mm_unpacklo_epi16(lo, hi);
        v[1][k].m = _mm_unpackhi_epi16(lo, hi);
        over = _mm_or_si128(over, _mm_or_si128(too_big(v[0][k].m), too_big(v[1][k].m)));
    }
    if (_mm_movemask_epi8(over))
    {
        idct_scalar(in, q, out, stride);
        return;
    }
    /* Columns: an all-zero AC column gives 4 x DC through the full kernel as well. */
    lanes w[2][8];
    for (int h = 0; h < 2; h++)
    {
        lanes r[8];
        kernel(v[h], r);
        for (int k = 0; k < 8; k++)
        {
            w[h][k].m = _mm_srai_epi32(_mm_add_epi32(r[k].m, _mm_set1_epi32(1 << 10)), 11);
            // Column results are the inputs of the row pass, which needs the same limit.
            over = _mm_or_si128(over, too_big(w[h][k].m));
        }
    }
    if (_mm_movemask_epi8(over))
    {
        idct_scalar(in, q, out, stride);
        return;
    }
    for (int g = 0; g < 2; g++)
    {
        lanes x[8], r[8], y[8], t[8];
        // The kernel works across registers, so rows must become columns: afterwards x[c] holds
        // coefficient c of rows 4g to 4g + 3, and four rows are transformed together.
        transpose4(&w[0][4 * g], &x[0]);
        transpose4(&w[1][4 * g], &x[4]);
        kernel(x, r);
        for (int k = 0; k < 8; k++)
            y[k].m =
                _mm_add_epi32(_mm_srai_epi32(_mm_add_epi32(r[k].m, _mm_set1_epi32(1 << 17)), 18),
                              _mm_set1_epi32(128));
        transpose4(&y[0], &t[0]);
        transpose4(&y[4], &t[4]);
        for (int i = 0; i < 4; i++)
        {
            // The two saturating packs clamp to 0..255 just as clamp255 does.
            __m128i p = _mm_packs_epi32(t[i].m, t[4 + i].m);
            _mm_storel_epi64((__m128i *)(out + (4 * g + i) * stride), _mm_packus_epi16(p, p));
        }
    }
}

void up2x2_sse2(const uint8_t *near, const uint8_t *far, int w, uint8_t *out, int out_w)
{
    int x = 0;
    // Outputs 0 and 1 come from plane sample 0, which has no left neighbour, so the scalar rule
    // handles them.
    for (; x < 2 && x < out_w; x++)
        out[x] = up2x2_at(near, far, w, x);
    const __m128i zero = _mm_setzero_si128();
    auto sums = [&](int i)
    {
        __m128i n = _mm_unpacklo_epi8(_mm_loadl_epi64((const __m128i *)(near + i)), zero);
        __m128i f = _mm_unpacklo_epi8(_mm_loadl_epi64((const __m128i *)(far + i)), zero);
        return _mm_add_epi16(_mm_add_epi16(n, _mm_add_epi16(n, n)), f);
    };
    /* Eight plane samples with both neighbours inside the row give sixteen outputs. */
    int sx = 1;
    // The last load starts at sx + 1 and reads up to sx + 8, which must stay inside the row. With
    // w = 20 and out_w = 40 the loop runs for sx = 1 and 9 and writes outputs 2 to 33; the scalar
    // loop finishes 34 to 39.
    for (; sx + 8 <= w - 1 && 2 * sx + 16 <= out_w; sx += 8)
    {
        __m128i tm = sums(sx - 1), tc = sums(sx), tp = sums(sx + 1);
        __m128i c3 = _mm_add_epi16(tc, _mm_add_epi16(tc, tc));
        // Weighted sums reach at most 16 * 255 + 8 = 4088, so 16-bit lanes cannot overflow.
        __m128i even = _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(c3, tm), _mm_set1_epi16(8)), 4);
        __m128i odd = _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(c3, tp), _mm_set1_epi16(7)), 4);
        __m128i e8 = _mm_packus_epi16(even, even), o8 = _mm_packus_epi16(odd, odd);
        _mm_storeu_si128((__m128i *)(out + 2 * sx), _mm_unpacklo_epi8(e8, o8));
    }
    for (x = x > 2 * sx ? x : 2 * sx; x < out_w; x++)
        out[x] = up2x2_at(near, far, w, x);
}

void ycc_sse2(const uint8_t *y, const uint8_t *cb, const uint8_t *cr, uint32_t *out, size_t n)
{
    const __m128i zero = _mm_setzero_si128(), bias8 = _mm_set1_epi16(128);
    const __m128i two = _mm_set1_epi16(2), half = _mm_set1_epi32(1 << 15);
    /* 91881 = 65536 + 26345, -46802 = -65536 + 18734, 116130 = 131072 - 14942; the whole
     * multiples of 65536 pass through the shift unchanged. */
    const __m128i kr = _mm_setr_epi16(26345, 16384, 26345, 16384, 26345, 16384, 26345, 16384);
    // Both factors of each pair are needed here for B and R, so green has no room for the half and
    // has it added separately.
    const __m128i kg = _mm_setr_epi16(-22554, 18734, -22554, 18734, -22554, 18734, -22554, 18734);
    const __m128i kb = _mm_setr_epi16(-14942, 16384, -14942, 16384, -14942, 16384, -14942, 16384);
    const __m128i alpha = _mm_set1_epi8((char)0xFF);
    size_t i = 0;
    for (; i + 8 <= n; i += 8)
    {
        __m128i Y = _mm_unpacklo_epi8(_mm_loadl_epi64((const __m128i *)(y + i)), zero);
        __m128i B = _mm_sub_epi16(
            _mm_unpacklo_epi8(_mm_loadl_epi64((const __m128i *)(cb + i)), zero), bias8);
        __m128i R = _mm_sub_epi16(
            _mm_unpacklo_epi8(_mm_loadl_epi64((const __m128i *)(cr + i)), zero), bias8);
        auto term = [&](__m128i a, __m128i b, __m128i k, bool add_half)
        {
            __m128i lo = _mm_madd_epi16(_mm_unpacklo_epi16(a, b), k);
            __m128i hi = _mm_madd_epi16(_mm_unpackhi_epi16(a, b), k);
            if (add_half)
            {
                lo = _mm_add_epi32(lo, half);
                hi = _mm_add_epi32(hi, half);
            }
            return _mm_packs_epi32(_mm_srai_epi32(lo, 16), _mm_srai_epi32(hi, 16));
        };
        __m128i r = _mm_add_epi16(_mm_add_epi16(Y, R), term(R, two, kr, false));
        __m128i g = _mm_add_epi16(_mm_sub_epi16(Y, R), term(B, R, kg, true));
        __m128i b = _mm_add_epi16(_mm_add_epi16(Y, _mm_add_epi16(B, B)), term(B, two, kb, false));
        __m128i r8 = _mm_packus_epi16(r, r), g8 = _mm_packus_epi16(g, g),
                b8 = _mm_packus_epi16(b, b);
        // Interleaving in the byte order blue, green, red, alpha yields 0xFFRRGGBB words on this
        // little-endian processor.
        __m128i bg = _mm_unpacklo_epi8(b8, g8), ra = _mm_unpacklo_epi8(r8, alpha);
        _mm_storeu_si128((__m128i *)(out + i), _mm_unpacklo_epi16(bg, ra));
        _mm_storeu_si128((__m128i *)(out + i + 4), _mm_unpackhi_epi16(bg, ra));
    }
    // Handles the last 0 to 7 pixels.
    ycc_scalar(y + i, cb + i, cr + i, out + i, n - i);
}

#else

bool have_sse2_forms()
{
    return false;
}
// Without SSE2 at build time these names forward to the scalar forms, so choose compiles
// unchanged.
void idct_sse2(const int16_t *in, const uint16_t *q, uint8_t *out, int stride)
{
    idct_scalar(in, q, out, stride);
}
void up2x2_sse2(const uint8_t *near, const uint8_t *far, int w, uint8_t *out, int out_w)
{
    up2x2_scalar(near, far, w, out, out_w);
}
void ycc_sse2(const uint8_t *y, const uint8_t *cb, const uint8_t *cr, uint32_t *out, size_t n)
{
    ycc_scalar(y, cb, cr, out, n);
}

#endif

// The vector forms need all three: the caller's permission, a build that contains them and a
// processor that reports SSE2. Otherwise the scalar set is returned; the two sets are never mixed.
routines choose(bool allow_simd)
{
    if (allow_simd && have_sse2_forms() && (cpu_features_get() & CPU_FEATURE_SSE2))
        return {idct_sse2, up2x2_sse2, ycc_sse2};
    return {idct_scalar, up2x2_scalar, ycc_scalar};
}

} // namespace vjpeg_kernels
