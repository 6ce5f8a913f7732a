#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "device/memory/memory.h"

namespace
{

void read_tag(void *opaque, uint32_t, uint32_t *value)
{
    *value = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(opaque));
}

void write_none(void *, uint32_t, uint32_t, uint32_t) {}

mem_mapping tagged(uint32_t begin, uint32_t end, uintptr_t tag)
{
    return mem_mapping{
        begin, end, KV64P_MEM_NOTHING, {reinterpret_cast<void *>(tag), read_tag, write_none}};
}

} // namespace

TEST(MemoryMap, LaterMappingsWinAndPartialPagesMapWhole)
{
    static memory mem;
    const mem_mapping maps[] = {
        {0x00000000, 0xFFFFFFFF, KV64P_MEM_NOTHING, {nullptr, read_open_bus, write_open_bus}},
        tagged(0x00000000, 0x003FFFFF, 1),          // 4 MiB RDRAM: pages 0x000-0x03F
        tagged(0x10000000, 0x10000000 | 0x1233, 2), // tiny ROM: page 0x1000 only
    };
    init_memory(&mem, maps, 3, nullptr);

    uint32_t v = 0;
    mem_read32(&mem, 0x003FFFFC, &v);
    EXPECT_EQ(v, 1u);
    mem_read32(&mem, 0x00401234, &v);
    EXPECT_EQ(v, 0x12341234u); // open bus: low half repeated
    mem_read32(&mem, 0x1000FFFC, &v);
    EXPECT_EQ(v, 2u);
    mem_read32(&mem, 0x10010008, &v);
    EXPECT_EQ(v, 0x00080008u);
    mem_read32(&mem, 0x0500ABCD, &v);
    EXPECT_EQ(v, 0xABCCABCCu); // the handler sees the word address
    uint32_t raw = 0;
    read_open_bus(nullptr, 0x0000ABCD, &raw);
    EXPECT_EQ(raw, 0xABCDABCDu);
}

TEST(MemoryMap, CompactLayoutWindows)
{
    // A fake compact block: only pointer arithmetic is checked, nothing is dereferenced.
    alignas(16) static uint8_t anchor[16];
    void *base = reinterpret_cast<void *>(reinterpret_cast<uintptr_t>(anchor) | 1);
    uint8_t *b = anchor;
    struct Case
    {
        uint32_t address;
        intptr_t offset; // -1: no storage
    };
    const Case cases[] = {
        {0x00000000, 0},
        {0x007FFFFC, 0x7FFFFC},
        {0x00800000, -1},
        {0x04001FFC, MB_RSP_MEM + 0x1FFC},
        {0x04002000, -1},
        {0x06000000, MB_DD_ROM},
        {0x1FC007C0, MB_PIF_MEM + 1984},
        {0x1FC00800, -1},
        {0x10000000, MB_CART_ROM},
        {0x13FFFFFC, MB_CART_ROM + 0x3FFFFFC},
        {0x14000000, -1}, // past the 64 MiB cartridge window
        {0x05000000, -1},
    };
    for (const Case &c : cases)
    {
        uint32_t *p = mem_base_u32(base, c.address);
        if (c.offset < 0)
        {
            EXPECT_EQ(p, nullptr) << std::hex << c.address;
        }
        else
        {
            EXPECT_EQ(reinterpret_cast<uint8_t *>(p), b + c.offset) << std::hex << c.address;
        }
    }
}

TEST(MemoryMap, FullLayoutIsIdentity)
{
    alignas(16) static uint8_t anchor[16];
    EXPECT_EQ(reinterpret_cast<uint8_t *>(mem_base_u32(anchor, 0x1FC007C0)), anchor + 0x1FC007C0);
    EXPECT_EQ(mem_base_u32(anchor, 0x20000000), nullptr);
}

// Clearing a range of the block zeroes exactly that range, unaligned ends included, whether its
// whole pages are handed back to the system (inside the block) or cleared in place (elsewhere).
TEST(MemoryBlock, ClearedRangeReadsZeroAndNothingAroundItChanges)
{
    void *base = init_mem_base();
    ASSERT_NE(base, nullptr);
    uint8_t *block = reinterpret_cast<uint8_t *>(mem_base_u32(base, 0));
    std::vector<uint8_t> heap(5 * 4096);
    for (uint8_t *area : {block, heap.data()})
    {
        SCOPED_TRACE(area == block ? "inside the block" : "on the heap");
        std::memset(area, 0xA5, 5 * 4096);
        const size_t from = 100, to = 3 * 4096 + 50;
        clear_mem_range(area + from, to - from);
        size_t wrong = 0;
        for (size_t k = 0; k < 5 * 4096; ++k)
        {
            wrong += area[k] != ((k >= from && k < to) ? 0 : 0xA5);
        }
        EXPECT_EQ(wrong, 0u);
    }
    release_mem_base(base);
}
