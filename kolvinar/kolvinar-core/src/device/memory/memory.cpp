/*
 * Maps the single block that backs the emulated memories, translates physical addresses into it
 * and fills the table of page handlers. The block has a full layout, where the offset equals the
 * physical address, and a compact one, used when the full mapping fails, where the memories are
 * packed together. Bit 0 of the base pointer tells them apart, so the base must go through the
 * functions here and not be dereferenced directly. The start and size of the current block are
 * also kept in file globals, which init_mem_base sets, clear_mem_range checks and release_mem_base
 * resets.
 */
#include "device/memory/memory.h"

#include <cstdlib>
#include <cstring>
#include <sys/mman.h>

#include "api/callbacks.h"

namespace
{

// Rounded up to a multiple of 64 KiB: 0x4C02800 becomes 0x4C10000.
constexpr size_t kCompactSize = (MB_MAX_SIZE + 0xFFFF) & ~size_t(0xFFFF);

// The block is mapped, not taken from the heap: its pages are committed only as the machine
// touches them, and giving it back costs no more than those pages.
void *map_block(size_t size)
{
    void *p = mmap(nullptr, size, PROT_READ | PROT_WRITE,
                   MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    // mmap reports failure with MAP_FAILED, which is not null, so it is converted for the callers'
    // null tests.
    return p == MAP_FAILED ? nullptr : p;
}

// The mapping made by init_mem_base (one at a time), for clear_mem_range.
uintptr_t g_block_start = 0;
size_t g_block_size = 0;

} // namespace

void *init_mem_base(void)
{
    void *full = map_block(MB_MAX_SIZE_FULL);
    if (full != nullptr)
    {
        DebugMessage(KV64MSG_INFO, "Using full mem base");
        g_block_start = reinterpret_cast<uintptr_t>(full);
        g_block_size = MB_MAX_SIZE_FULL;
        return full;
    }
    void *compact = map_block(kCompactSize);
    if (compact != nullptr)
    {
        DebugMessage(KV64MSG_INFO, "Using compressed mem base");
        g_block_start = reinterpret_cast<uintptr_t>(compact);
        g_block_size = kCompactSize;
        // A mapping starts on a page boundary, so bit 0 is free to carry the layout mark.
        return reinterpret_cast<void *>(reinterpret_cast<uintptr_t>(compact) | 1);
    }
    return nullptr;
}

void clear_mem_range(void *p, size_t size)
{
    const uintptr_t begin = reinterpret_cast<uintptr_t>(p);
    const uintptr_t end = begin + size;
    const uintptr_t page = 4096;
    // The start is rounded up and the end down, so that only whole pages are dropped and
    // neighbouring data survives. For begin 0x1100 and size 0x3000, first is 0x2000 and last is
    // 0x4000, which leaves 0xF00 bytes in front and 0x100 behind to clear by hand.
    const uintptr_t first = (begin + page - 1) & ~(page - 1);
    const uintptr_t last = end & ~(page - 1);
    const bool inside =
        g_block_size != 0 && begin >= g_block_start && end <= g_block_start + g_block_size;
    // The tests run in order, so madvise is reached only for a range inside the block with at
    // least one whole page. If it fails, the entire range is cleared with memset.
    if (!inside || last <= first ||
        madvise(reinterpret_cast<void *>(first), last - first, MADV_DONTNEED) != 0)
    {
        std::memset(p, 0, size);
        return;
    }
    std::memset(p, 0, first - begin);
    std::memset(reinterpret_cast<void *>(last), 0, end - last);
}

// Works like clear_mem_range but without the block check, so the caller must pass private
// anonymous memory: with a file mapping, the dropped pages would come back with the file's
// contents instead of zeros.
void clear_table(void *p, size_t size)
{
    const uintptr_t begin = reinterpret_cast<uintptr_t>(p);
    const uintptr_t end = begin + size;
    const uintptr_t page = 4096;
    const uintptr_t first = (begin + page - 1) & ~(page - 1);
    const uintptr_t last = end & ~(page - 1);
    if (last <= first || madvise(reinterpret_cast<void *>(first), last - first, MADV_DONTNEED) != 0)
    {
        std::memset(p, 0, size);
        return;
    }
    std::memset(p, 0, first - begin);
    std::memset(reinterpret_cast<void *>(last), 0, end - last);
}

void fill_mem_range(void *p, int byte, size_t size)
{
#ifndef MADV_POPULATE_WRITE
// For system headers that lack the name. A kernel that does not know the request refuses it, and
// the memset below still fills everything.
#define MADV_POPULATE_WRITE 23
#endif
    const uintptr_t begin = reinterpret_cast<uintptr_t>(p);
    const uintptr_t page = 4096;
    const uintptr_t first = (begin + page - 1) & ~(page - 1);
    const uintptr_t last = (begin + size) & ~(page - 1);
    if (last > first)
    {
        // Where the system does not know the request, the pages come in one by one as before.
        madvise(reinterpret_cast<void *>(first), last - first, MADV_POPULATE_WRITE);
    }
    std::memset(p, byte, size);
}

void release_mem_base(void *mem_base)
{
    const uintptr_t raw = reinterpret_cast<uintptr_t>(mem_base);
    if (raw == 0)
    {
        return;
    }
    // The mark has to be masked off to get the mapped address back, and it also selects the length
    // that was mapped.
    munmap(reinterpret_cast<void *>(raw & ~uintptr_t(1)),
           (raw & 1) ? kCompactSize : MB_MAX_SIZE_FULL);
    // Forgetting the block keeps clear_mem_range from treating a later, unrelated mapping at the
    // same addresses as part of it.
    if ((raw & ~uintptr_t(1)) == g_block_start)
    {
        g_block_start = 0;
        g_block_size = 0;
    }
}

uint32_t *mem_base_u32(void *mem_base, uint32_t address)
{
    uintptr_t raw = reinterpret_cast<uintptr_t>(mem_base);
    if (raw == 0)
    {
        return nullptr;
    }
    // Drops the byte offset within the word, so 0x10000043 is looked up as 0x10000040.
    address &= ~uint32_t(3);
    if ((raw & 1) == 0)
    {
        if (address >= MB_MAX_SIZE_FULL)
        {
            return nullptr;
        }
        return reinterpret_cast<uint32_t *>(raw + address);
    }
    // In the compact layout each memory has its own offset: 0x10000040 lies 0x40 into the
    // cartridge ROM and ends up at b + 0x800040. An address that fits no range leaves p null.
    uint8_t *b = reinterpret_cast<uint8_t *>(raw & ~uintptr_t(1));
    uint8_t *p = nullptr;
    if (address < RDRAM_MAX_SIZE)
    {
        p = b + MB_RDRAM_DRAM + address;
    }
    else if (address >= 0x10000000)
    {
        if (address >= 0x1FC00000 && address <= 0x1FCFFFFF)
        {
            // This window lies above 0x10000000 too, so it is tested before the cartridge ROM.
            // Only its first 1984 + 64 = 2048 bytes have storage.
            uint32_t off = address - 0x1FC00000;
            p = off < PIF_ROM_SIZE + PIF_RAM_SIZE ? b + MB_PIF_MEM + off : nullptr;
        }
        else
        {
            uint32_t off = address - 0x10000000;
            p = off < CART_ROM_MAX_SIZE ? b + MB_CART_ROM + off : nullptr;
        }
    }
    else if (address >= 0x06000000 && address <= 0x07FFFFFF)
    {
        uint32_t off = address - 0x06000000;
        p = off < DD_ROM_MAX_SIZE ? b + MB_DD_ROM + off : nullptr;
    }
    else if (address >= 0x04000000 && address <= 0x04001FFF)
    {
        p = b + MB_RSP_MEM + (address - 0x04000000);
    }
    return reinterpret_cast<uint32_t *>(p);
}

uint32_t *mem_base_code_u32(void *mem_base, uint32_t address)
{
    address &= ~uint32_t(3);
    // The full layout would return a pointer for any address below 512 MiB; this filter makes both
    // layouts refuse the same ones.
    const bool storage =
        address < RDRAM_MAX_SIZE || (address >= 0x04000000 && address <= 0x04001FFF) ||
        (address >= 0x06000000 && address - 0x06000000 < DD_ROM_MAX_SIZE) ||
        (address >= 0x10000000 && address - 0x10000000 < CART_ROM_MAX_SIZE &&
         address < 0x1FC00000) ||
        (address >= 0x1FC00000 && address - 0x1FC00000 < PIF_ROM_SIZE + PIF_RAM_SIZE);
    return storage ? mem_base_u32(mem_base, address) : nullptr;
}

// Mappings are applied in order, so where two cover the same page the later one wins.
void init_memory(memory *mem, const mem_mapping *mappings, size_t count, void *base)
{
    mem->base = base;
    for (size_t i = 0; i < count; ++i)
    {
        apply_mem_mapping(mem, &mappings[i]);
    }
}

void apply_mem_mapping(memory *mem, const mem_mapping *mapping)
{
    // Only the handlers of the physical addresses the processor reaches (29 bits) are ever read.
    const uint32_t used = (0x1FFFFFFFu >> 16);
    uint32_t first = mapping->begin >> 16;
    // The end is inclusive and whole pages are assigned: 0x04000000 to 0x0400FFFF sets just page
    // 0x400, while an end of 0x04010000 would take page 0x401 as well.
    uint32_t last = mapping->end >> 16;
    if (first > used)
    {
        return;
    }
    last = last < used ? last : used;
    for (uint32_t p = first; p <= last; ++p)
    {
        mem->handlers[p] = mapping->handler;
    }
}

void read_open_bus(void *, uint32_t address, uint32_t *value)
{
    *value = (address & 0xFFFF) | (address << 16);
}

void write_open_bus(void *, uint32_t, uint32_t, uint32_t) {}
