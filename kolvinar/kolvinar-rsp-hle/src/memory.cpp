/*
 * Copies runs of 8-, 16- and 32-bit elements between host arrays and the emulated memories, and
 * adds up runs of bytes. The load and store loops hand each element's own address to the masked
 * accessors, so a run that crosses the end of a memory goes on at its start. The RDRAM versions
 * only fill in the base pointer and the mask derived from the installed size. A count of zero
 * touches nothing.
 */
#include "memory.h"

void load_u8(uint8_t *dst, const unsigned char *buffer, uint32_t mask, uint32_t address,
             size_t count)
{
    for (size_t i = 0; i < count; ++i)
    {
        dst[i] = mem_r8(buffer, mask, address + static_cast<uint32_t>(i));
    }
}

void load_u16(uint16_t *dst, const unsigned char *buffer, uint32_t mask, uint32_t address,
              size_t count)
{
    for (size_t i = 0; i < count; ++i)
    {
        // The accessor drops address bit 0, so an odd start reads the halfword that contains it.
        // With mask 0xFFF, address 0xFFE and count 2, the reads come from 0xFFE and then 0x000.
        dst[i] = mem_r16(buffer, mask, address + static_cast<uint32_t>(2 * i));
    }
}

void load_u32(uint32_t *dst, const unsigned char *buffer, uint32_t mask, uint32_t address,
              size_t count)
{
    for (size_t i = 0; i < count; ++i)
    {
        dst[i] = mem_r32(buffer, mask, address + static_cast<uint32_t>(4 * i));
    }
}

void store_u8(unsigned char *buffer, uint32_t mask, uint32_t address, const uint8_t *src,
              size_t count)
{
    for (size_t i = 0; i < count; ++i)
    {
        mem_w8(buffer, mask, address + static_cast<uint32_t>(i), src[i]);
    }
}

void store_u16(unsigned char *buffer, uint32_t mask, uint32_t address, const uint16_t *src,
               size_t count)
{
    for (size_t i = 0; i < count; ++i)
    {
        mem_w16(buffer, mask, address + static_cast<uint32_t>(2 * i), src[i]);
    }
}

void store_u32(unsigned char *buffer, uint32_t mask, uint32_t address, const uint32_t *src,
               size_t count)
{
    for (size_t i = 0; i < count; ++i)
    {
        // Address bits 0 and 1 are dropped: a start of 6 writes the words at 4 and 8.
        mem_w32(buffer, mask, address + static_cast<uint32_t>(4 * i), src[i]);
    }
}

void dram_load_u8(const hle_t *hle, uint8_t *dst, uint32_t address, size_t count)
{
    load_u8(dst, hle->dram, dram_mask(hle), address, count);
}

void dram_load_u16(const hle_t *hle, uint16_t *dst, uint32_t address, size_t count)
{
    load_u16(dst, hle->dram, dram_mask(hle), address, count);
}

void dram_load_u32(const hle_t *hle, uint32_t *dst, uint32_t address, size_t count)
{
    load_u32(dst, hle->dram, dram_mask(hle), address, count);
}

void dram_store_u8(hle_t *hle, uint32_t address, const uint8_t *src, size_t count)
{
    store_u8(hle->dram, dram_mask(hle), address, src, count);
}

void dram_store_u16(hle_t *hle, uint32_t address, const uint16_t *src, size_t count)
{
    store_u16(hle->dram, dram_mask(hle), address, src, count);
}

void dram_store_u32(hle_t *hle, uint32_t address, const uint32_t *src, size_t count)
{
    store_u32(hle->dram, dram_mask(hle), address, src, count);
}

uint32_t dram_sum_bytes(const hle_t *hle, uint32_t address, uint32_t count)
{
    uint32_t sum = 0;
    for (uint32_t i = 0; i < count; ++i)
    {
        sum += dram_r8(hle, address + i);
    }
    return sum;
}

uint32_t sum_bytes(const unsigned char *buffer4k, uint32_t count)
{
    uint32_t sum = 0;
    // Host bytes are read without the ^ 3 step; over whole words, a count that is a multiple of 4,
    // the total is the same. The second condition stops at 4096 instead of wrapping.
    for (uint32_t i = 0; i < count && i < RSP_MEM_BYTES; ++i)
    {
        sum += buffer4k[i];
    }
    return sum;
}
