// Audio list engine: the list walker and the signal operations shared by the audio families.
// Working addresses are N64 byte addresses in the 4 KiB working buffer; every access wraps
// there, so a command that reaches past the buffer wraps around inside it.
#pragma once

#include <cstddef>
#include <cstdint>

struct hle_t;

// Handler for one command. Its place in the table is the command number; w1 arrives whole, with
// the command byte still in its top 8 bits, and w2 is the second word.
typedef void (*acmd_callback_t)(hle_t *hle, uint32_t w1, uint32_t w2);

// Longest audio list walked in one task, in bytes; real lists are a few KiB.
enum
{
    // Larger sizes are cut to this limit, not rejected.
    ALIST_MAX_BYTES = 0x10000
};

// abi needs a callable entry at every index below abi_size, because entries are called without a
// null check.
void alist_process(hle_t *hle, const acmd_callback_t abi[], unsigned int abi_size);
uint32_t alist_get_address(hle_t *hle, uint32_t so, const uint32_t *segments, size_t n);
void alist_set_address(hle_t *hle, uint32_t so, uint32_t *segments, size_t n);

// Counts are in bytes for most operations. The exceptions are alist_copy_every_other_sample and
// alist_envmix_nead, which count samples, and alist_repeat64 and alist_copy_blocks, which count
// repeats and blocks.
void alist_clear(hle_t *hle, uint16_t dmem, uint16_t count);
void alist_load(hle_t *hle, uint16_t dmem, uint32_t address, uint16_t count);
void alist_save(hle_t *hle, uint16_t dmem, uint32_t address, uint16_t count);
void alist_move(hle_t *hle, uint16_t dmemo, uint16_t dmemi, uint16_t count);
void alist_copy_every_other_sample(hle_t *hle, uint16_t dmemo, uint16_t dmemi, uint16_t count);
void alist_repeat64(hle_t *hle, uint16_t dmemo, uint16_t dmemi, uint8_t count);
void alist_copy_blocks(hle_t *hle, uint16_t dmemo, uint16_t dmemi, uint16_t block_size,
                       uint8_t count);
void alist_interleave(hle_t *hle, uint16_t dmemo, uint16_t left, uint16_t right, uint16_t count);

// In the exp, ge and lin mixers, vol, target and rate hold two entries each, left then right, and
// are read only when init is set. address names a 40-byte state block that is written on every
// call.
void alist_envmix_exp(hle_t *hle, bool init, bool aux, uint16_t dmem_dl, uint16_t dmem_dr,
                      uint16_t dmem_wl, uint16_t dmem_wr, uint16_t dmemi, uint16_t count,
                      int16_t dry, int16_t wet, const int16_t *vol, const int16_t *target,
                      const int32_t *rate, uint32_t address);
void alist_envmix_ge(hle_t *hle, bool init, bool aux, uint16_t dmem_dl, uint16_t dmem_dr,
                     uint16_t dmem_wl, uint16_t dmem_wr, uint16_t dmemi, uint16_t count,
                     int16_t dry, int16_t wet, const int16_t *vol, const int16_t *target,
                     const int32_t *rate, uint32_t address);
void alist_envmix_lin(hle_t *hle, bool init, uint16_t dmem_dl, uint16_t dmem_dr, uint16_t dmem_wl,
                      uint16_t dmem_wr, uint16_t dmemi, uint16_t count, int16_t dry, int16_t wet,
                      const int16_t *vol, const int16_t *target, const int32_t *rate,
                      uint32_t address);
// env_values and env_steps hold three entries (left, right, wet) and xors holds four. env_values
// is changed for the next call.
void alist_envmix_nead(hle_t *hle, bool swap_wet_LR, uint16_t dmem_dl, uint16_t dmem_dr,
                       uint16_t dmem_wl, uint16_t dmem_wr, uint16_t dmemi, unsigned int count,
                       uint16_t *env_values, uint16_t *env_steps, const int16_t *xors);

void alist_mix(hle_t *hle, uint16_t dmemo, uint16_t dmemi, uint16_t count, int16_t gain);
void alist_multQ44(hle_t *hle, uint16_t dmem, uint16_t count, int8_t gain);
void alist_add(hle_t *hle, uint16_t dmemo, uint16_t dmemi, uint16_t count);

// codebook must cover 128 halfwords, and both addresses refer to frames of 16 halfwords.
void alist_adpcm(hle_t *hle, bool init, bool loop, bool two_bit_per_sample, uint16_t dmemo,
                 uint16_t dmemi, uint16_t count, const int16_t *codebook, uint32_t loop_address,
                 uint32_t last_frame_address);

// The state at address takes 10 bytes: 4 samples and the pitch fraction.
void alist_resample(hle_t *hle, bool init, bool flag2, uint16_t dmemo, uint16_t dmemi,
                    uint16_t count, uint32_t pitch, uint32_t address);
void alist_resample_zoh(hle_t *hle, uint16_t dmemo, uint16_t dmemi, uint16_t count, uint32_t pitch,
                        uint32_t pitch_accu);

// lut_address holds two table addresses, and both tables in RDRAM are overwritten.
void alist_filter(hle_t *hle, uint16_t dmem, uint16_t count, uint32_t address,
                  const uint32_t *lut_address);
// table holds 16 entries, of which the last 8 are modified; the state takes 8 bytes.
void alist_polef(hle_t *hle, bool init, uint16_t dmemo, uint16_t dmemi, uint16_t count,
                 uint16_t gain, int16_t *table, uint32_t address);
// table must reach at least entry 9 and is only read; the state block spans 12 bytes.
void alist_iirf(hle_t *hle, bool init, uint16_t dmemo, uint16_t dmemi, uint16_t count,
                int16_t *table, uint32_t address);

// Loads count halfwords from RDRAM into a 128-entry codebook table, clipped to the table.
void alist_load_table(hle_t *hle, int16_t *table, uint32_t address, uint32_t count);
