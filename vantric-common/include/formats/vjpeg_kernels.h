/* Inner routines of the JPEG reader in their scalar and SSE2 forms. Both forms of each routine
 * give identical bytes; the reader picks one set per decode from the processor's features. */
#ifndef QV_FORMATS_VJPEG_KERNELS_H
#define QV_FORMATS_VJPEG_KERNELS_H

#include <stddef.h>
#include <stdint.h>

namespace vjpeg_kernels
{

/* Dequantises 64 coefficients (natural order) and writes the 8x8 block of samples. */
typedef void (*idct_fn)(const int16_t *in, const uint16_t *q, uint8_t *out, int stride);
/* One output row of a 2x2 subsampled plane: near/far are the nearest and next plane rows,
 * w the used samples per plane row, out_w the output samples. */
typedef void (*up2x2_fn)(const uint8_t *near, const uint8_t *far, int w, uint8_t *out, int out_w);
/* n pixels of Y, Cb, Cr into A<<24|R<<16|G<<8|B words. */
typedef void (*ycc_fn)(const uint8_t *y, const uint8_t *cb, const uint8_t *cr, uint32_t *out,
                       size_t n);

struct routines
{
    idct_fn idct;
    up2x2_fn up2x2;
    ycc_fn ycc;
};

void idct_scalar(const int16_t *in, const uint16_t *q, uint8_t *out, int stride);
void up2x2_scalar(const uint8_t *near, const uint8_t *far, int w, uint8_t *out, int out_w);
void ycc_scalar(const uint8_t *y, const uint8_t *cb, const uint8_t *cr, uint32_t *out, size_t n);

/* False when this build has no SSE2 forms; then the *_sse2 names are the scalar ones. */
bool have_sse2_forms();
void idct_sse2(const int16_t *in, const uint16_t *q, uint8_t *out, int stride);
void up2x2_sse2(const uint8_t *near, const uint8_t *far, int w, uint8_t *out, int out_w);
void ycc_sse2(const uint8_t *y, const uint8_t *cb, const uint8_t *cr, uint32_t *out, size_t n);

/* The SSE2 set when allowed and the processor reports SSE2, else the scalar set. */
routines choose(bool allow_simd);

} // namespace vjpeg_kernels

#endif
