// The one door to the emulated machine's memories. Every read and write the renderer and the
// display-list decoders make on behalf of a game goes through these helpers, which bound the
// address before it touches host memory:
// - RDRAM: 32-bit words in host order; the N64 byte at a is host byte a ^ 3, the halfword at a
//   host halfword a ^ 2. Addresses wrap with RDRAMSize (the installed size minus one).
// - DMEM: the RSP's 4 KiB data memory in the same word order; offsets wrap at 0xFFF.
// - TMEM: the RDP's 4 KiB texture memory (the renderer's own array, Part of gDP); offsets wrap
//   at 0xFFF.
// Ranges are tested with 64-bit sums so that an address near 4 GiB cannot wrap past the test.
#pragma once

#include <cstddef>

#include <cstring>

#include "Types.h"

extern u8 *RDRAM;
extern u8 *DMEM;
extern u8 *IMEM;
extern u8 *HEADER;
extern u32 RDRAMSize;

namespace guest
{

// Upper bounds on walks over game data: commands of one display-list task, commands looked
// ahead by the texture-rectangle batcher, words gathered for one inline RDP command.
constexpr u32 kMaxTaskCommands = 1u << 20;
constexpr u32 kMaxLookAhead = 4096;

// Work that the decoders may spend on one task beyond its display-list commands (commands of
// embedded RDP lists and sub-lists, object records and nodes): refilled at every task start,
// shared by every such walk, so that no game data makes a task run unbounded.
constexpr u32 kTaskWorkBudget = 1u << 20;
inline u32 &taskWorkLeft()
{
    static u32 left = kTaskWorkBudget;
    return left;
}
// Takes units of the task's work; false (and nothing left) once the budget does not hold them.
inline bool spendTaskWork(u32 units = 1)
{
    u32 &left = taskWorkLeft();
    if (left < units)
    {
        left = 0;
        return false;
    }
    left -= units;
    return true;
}

// True when [addr, addr + len) lies inside RDRAM in the sense of the renderer's range rule
// (addr + len must not exceed RDRAMSize).
inline bool rdramFits(u64 addr, u64 len)
{
    return addr + len <= static_cast<u64>(RDRAMSize);
}

// Bytes that may be read from addr on, at most len (0 when addr is past the end).
inline u32 rdramClip(u32 addr, u32 len)
{
    if (addr > RDRAMSize)
    {
        return 0;
    }
    const u64 room = static_cast<u64>(RDRAMSize) + 1 - addr;
    return static_cast<u32>(len < room ? len : room);
}

inline u32 *rdramWords()
{
    return reinterpret_cast<u32 *>(RDRAM);
}

inline u32 rdramWord(u32 addr)
{
    u32 v;
    std::memcpy(&v, RDRAM + (addr & RDRAMSize & ~3u), 4);
    return v;
}
inline void rdramSetWord(u32 addr, u32 v)
{
    std::memcpy(RDRAM + (addr & RDRAMSize & ~3u), &v, 4);
}

inline u8 rdramByte(u32 addr)
{
    return RDRAM[(addr ^ 3u) & RDRAMSize];
}
inline void rdramSetByte(u32 addr, u8 v)
{
    RDRAM[(addr ^ 3u) & RDRAMSize] = v;
}
inline s8 rdramS8(u32 addr)
{
    return static_cast<s8>(rdramByte(addr));
}

inline u16 rdramHalf(u32 addr)
{
    u16 v;
    std::memcpy(&v, RDRAM + ((addr ^ 2u) & RDRAMSize & ~1u), 2);
    return v;
}
inline void rdramSetHalf(u32 addr, u16 v)
{
    std::memcpy(RDRAM + ((addr ^ 2u) & RDRAMSize & ~1u), &v, 2);
}
inline s16 rdramS16(u32 addr)
{
    return static_cast<s16>(rdramHalf(addr));
}

// Halfword number i of RDRAM (host order), as the frame-buffer copies index them.
inline u16 rdramHalfIndex(u32 i)
{
    return rdramHalf(i << 1);
}

inline u32 dmemWord(u32 offset)
{
    u32 v;
    std::memcpy(&v, DMEM + (offset & 0xFFCu), 4);
    return v;
}
inline void dmemSetWord(u32 offset, u32 v)
{
    std::memcpy(DMEM + (offset & 0xFFCu), &v, 4);
}
inline u8 dmemByte(u32 offset)
{
    return DMEM[(offset ^ 3u) & 0xFFFu];
}
inline void dmemSetByte(u32 offset, u8 v)
{
    DMEM[(offset ^ 3u) & 0xFFFu] = v;
}
inline u16 dmemHalf(u32 offset)
{
    u16 v;
    std::memcpy(&v, DMEM + ((offset ^ 2u) & 0xFFEu), 2);
    return v;
}
inline void dmemSetHalf(u32 offset, u16 v)
{
    std::memcpy(DMEM + ((offset ^ 2u) & 0xFFEu), &v, 2);
}
inline s16 dmemS16(u32 offset)
{
    return static_cast<s16>(dmemHalf(offset));
}
inline s8 dmemS8(u32 offset)
{
    return static_cast<s8>(dmemByte(offset));
}

} // namespace guest
