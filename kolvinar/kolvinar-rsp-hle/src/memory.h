// The one door to the RSP's view of memory. RDRAM, DMEM, IMEM and the working buffers hold
// 32-bit words in host byte order; the N64 byte at address a is host byte a ^ 3 and the
// halfword at an even address a is the host halfword at a ^ 2. Every address that reaches host
// memory passes through a mask here: RDRAM addresses wrap at the installed size (a power of two,
// at most 8 MiB), the 4 KiB memories at 4 KiB. Nothing outside these helpers indexes the
// buffers directly.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "hle.h"

enum
{
    RDRAM_MAX_BYTES = 0x800000,
    RSP_MEM_BYTES = 0x1000,
    RSP_MEM_MASK = 0xFFF
};

// --- Raw element access over a (base, mask) buffer -------------------------------------------

static inline uint8_t mem_r8(const unsigned char *base, uint32_t mask, uint32_t address)
{
    return base[(address & mask) ^ 3u];
}

static inline void mem_w8(unsigned char *base, uint32_t mask, uint32_t address, uint8_t value)
{
    base[(address & mask) ^ 3u] = value;
}

static inline uint16_t mem_r16(const unsigned char *base, uint32_t mask, uint32_t address)
{
    uint16_t v;
    std::memcpy(&v, base + (((address & mask) & ~1u) ^ 2u), 2);
    return v;
}

static inline void mem_w16(unsigned char *base, uint32_t mask, uint32_t address, uint16_t value)
{
    std::memcpy(base + (((address & mask) & ~1u) ^ 2u), &value, 2);
}

static inline uint32_t mem_r32(const unsigned char *base, uint32_t mask, uint32_t address)
{
    uint32_t v;
    std::memcpy(&v, base + (address & mask & ~3u), 4);
    return v;
}

static inline void mem_w32(unsigned char *base, uint32_t mask, uint32_t address, uint32_t value)
{
    std::memcpy(base + (address & mask & ~3u), &value, 4);
}

// --- RDRAM -----------------------------------------------------------------------------------

static inline uint32_t dram_mask(const hle_t *hle)
{
    return (hle->dram_size - 1u) & 0xFFFFFFu;
}

static inline uint8_t dram_r8(const hle_t *hle, uint32_t address)
{
    return mem_r8(hle->dram, dram_mask(hle), address);
}
static inline uint16_t dram_r16(const hle_t *hle, uint32_t address)
{
    return mem_r16(hle->dram, dram_mask(hle), address);
}
static inline int16_t dram_s16(const hle_t *hle, uint32_t address)
{
    return static_cast<int16_t>(dram_r16(hle, address));
}
static inline uint32_t dram_r32(const hle_t *hle, uint32_t address)
{
    return mem_r32(hle->dram, dram_mask(hle), address);
}
static inline void dram_w8(hle_t *hle, uint32_t address, uint8_t value)
{
    mem_w8(hle->dram, dram_mask(hle), address, value);
}
static inline void dram_w16(hle_t *hle, uint32_t address, uint16_t value)
{
    mem_w16(hle->dram, dram_mask(hle), address, value);
}
static inline void dram_w32(hle_t *hle, uint32_t address, uint32_t value)
{
    mem_w32(hle->dram, dram_mask(hle), address, value);
}

// --- DMEM, IMEM ------------------------------------------------------------------------------

static inline uint32_t dmem_r32(const hle_t *hle, uint32_t address)
{
    return mem_r32(hle->dmem, RSP_MEM_MASK, address);
}
static inline void dmem_w32(hle_t *hle, uint32_t address, uint32_t value)
{
    mem_w32(hle->dmem, RSP_MEM_MASK, address, value);
}

// --- Audio working buffer (stands for DMEM while an audio list runs) -------------------------

static inline uint8_t alist_r8(const hle_t *hle, uint32_t address)
{
    return mem_r8(hle->alist_buffer, RSP_MEM_MASK, address);
}
static inline void alist_w8(hle_t *hle, uint32_t address, uint8_t value)
{
    mem_w8(hle->alist_buffer, RSP_MEM_MASK, address, value);
}
static inline int16_t alist_s16(const hle_t *hle, uint32_t address)
{
    return static_cast<int16_t>(mem_r16(hle->alist_buffer, RSP_MEM_MASK, address));
}
static inline void alist_w16(hle_t *hle, uint32_t address, int16_t value)
{
    mem_w16(hle->alist_buffer, RSP_MEM_MASK, address, static_cast<uint16_t>(value));
}
static inline uint32_t alist_r32(const hle_t *hle, uint32_t address)
{
    return mem_r32(hle->alist_buffer, RSP_MEM_MASK, address);
}
static inline void alist_w32(hle_t *hle, uint32_t address, uint32_t value)
{
    mem_w32(hle->alist_buffer, RSP_MEM_MASK, address, value);
}

// Sample number p of the working buffer (the resamplers count in samples). The buffer holds
// 2048 samples, so the number wraps there.
static inline int16_t alist_sample(const hle_t *hle, uint32_t p)
{
    return alist_s16(hle, p * 2u);
}
static inline void alist_set_sample(hle_t *hle, uint32_t p, int16_t value)
{
    alist_w16(hle, p * 2u, value);
}

// --- MP3 working memory ----------------------------------------------------------------------

static inline int16_t mp3_s16(const hle_t *hle, uint32_t offset)
{
    int16_t v;
    std::memcpy(&v, hle->mp3_buffer + (offset & RSP_MEM_MASK & ~1u), 2);
    return v;
}
static inline void mp3_w16(hle_t *hle, uint32_t offset, int16_t value)
{
    std::memcpy(hle->mp3_buffer + (offset & RSP_MEM_MASK & ~1u), &value, 2);
}

// --- Block copies (each element wraps on its own) --------------------------------------------

void load_u8(uint8_t *dst, const unsigned char *buffer, uint32_t mask, uint32_t address,
             size_t count);
void load_u16(uint16_t *dst, const unsigned char *buffer, uint32_t mask, uint32_t address,
              size_t count);
void load_u32(uint32_t *dst, const unsigned char *buffer, uint32_t mask, uint32_t address,
              size_t count);
void store_u8(unsigned char *buffer, uint32_t mask, uint32_t address, const uint8_t *src,
              size_t count);
void store_u16(unsigned char *buffer, uint32_t mask, uint32_t address, const uint16_t *src,
               size_t count);
void store_u32(unsigned char *buffer, uint32_t mask, uint32_t address, const uint32_t *src,
               size_t count);

void dram_load_u8(const hle_t *hle, uint8_t *dst, uint32_t address, size_t count);
void dram_load_u16(const hle_t *hle, uint16_t *dst, uint32_t address, size_t count);
void dram_load_u32(const hle_t *hle, uint32_t *dst, uint32_t address, size_t count);
void dram_store_u8(hle_t *hle, uint32_t address, const uint8_t *src, size_t count);
void dram_store_u16(hle_t *hle, uint32_t address, const uint16_t *src, size_t count);
void dram_store_u32(hle_t *hle, uint32_t address, const uint32_t *src, size_t count);

// Sum of count N64 bytes from RDRAM (or a 4 KiB memory); the order does not matter.
uint32_t dram_sum_bytes(const hle_t *hle, uint32_t address, uint32_t count);
uint32_t sum_bytes(const unsigned char *buffer4k, uint32_t count);

// --- Arithmetic shared by the audio code -----------------------------------------------------

static inline uint32_t align(uint32_t x, uint32_t amount)
{
    return (x + amount - 1u) & ~(amount - 1u);
}

static inline int16_t clamp_s16(int32_t x)
{
    if (x < -32768)
    {
        return -32768;
    }
    if (x > 32767)
    {
        return 32767;
    }
    return static_cast<int16_t>(x);
}

static inline int32_t vmulf(int16_t x, int16_t y)
{
    return (static_cast<int32_t>(x) * static_cast<int32_t>(y) + 0x4000) >> 15;
}
