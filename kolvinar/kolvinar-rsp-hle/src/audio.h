// Tables and arithmetic shared by the audio list engine and the MusyX tasks.
#pragma once

#include <cstddef>
#include <cstdint>

extern const int16_t RESAMPLE_LUT[64 * 4];

int32_t rdot(size_t n, const int16_t *x, const int16_t *y);

// dst[i] = clamp(((src[i] << 11) + l1·book1[i] + l2·book2[i] + rdot(i, book2, src)) >> 11) for
// i < count (at most 8); book2 = cb_entry + 8. dst may be the array last_samples comes from.
void adpcm_compute_residuals(int16_t *dst, const int16_t *src, const int16_t *cb_entry,
                             const int16_t *last_samples, size_t count);
