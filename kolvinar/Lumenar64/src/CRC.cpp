/*
 * Computes a reflected, table-driven CRC-32 and seeded XXH3 hashes; only the CRC needs the table,
 * built on first use if CRC_Init has not run.
 */
#include "CRC.h"

#include <xxhash.h>

static u32 CRCTable[256];
static bool crcTableBuilt = false;

// Mirrors the low ch bits, so Reflect(1, 8) gives 0x80.
static u32 Reflect(u32 ref, u32 ch)
{
    u32 value = 0;
    for (u32 i = 1; i < ch + 1; ++i)
    {
        if ((ref & 1) != 0)
        {
            value |= 1u << (ch - i);
        }
        ref >>= 1;
    }
    return value;
}

void CRC_Init()
{
    const u32 poly = 0x04C11DB7;
    for (u32 i = 0; i < 256; ++i)
    {
        u32 crc = Reflect(i, 8) << 24;
        for (u32 j = 0; j < 8; ++j)
        {
            crc = (crc << 1) ^ ((crc & (1u << 31)) != 0 ? poly : 0);
        }
        CRCTable[i] = Reflect(crc, 32);
    }
    crcTableBuilt = true;
}

u32 CRC_Calculate_Strict(u32 crc, const void *buffer, u32 count)
{
    if (count == 0)
    {
        return 0;
    }
    if (!crcTableBuilt)
    {
        CRC_Init();
    }
    const u8 *p = static_cast<const u8 *>(buffer);
    u32 orig = crc;
    while (count-- != 0)
    {
        crc = (crc >> 8) ^ CRCTable[(crc & 0xFF) ^ *p++];
    }
    // The starting value is xored back out, so zero bytes would give 0 here too.
    return crc ^ orig;
}

u64 CRC_Calculate(u64 crc, const void *buffer, u32 count)
{
    return XXH3_64bits_withSeed(buffer, count, crc);
}

// Here count is entries, not bytes: two bytes are hashed from every eight, each hash seeding the
// next, so order matters.
u64 CRC_CalculatePalette(u64 crc, const void *buffer, u32 count)
{
    const u8 *p = static_cast<const u8 *>(buffer);
    while (count-- != 0)
    {
        crc = XXH3_64bits_withSeed(p, 2, crc);
        p += 8;
    }
    return crc;
}
