// The block compiler's driver: what a compiled block leaves in the cache, the lists, the hash table
// and the page tables, and the blocks it refuses.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "device/r4300/new_dynarec/dynarec_internal.h"
#include "device/rdram/rdram.h"

namespace
{

// One MiB. The address mask in put() is 8 MiB wide, so code for a test has to sit below physical
// 0x100000 to stay inside the vector.
const uint32_t RDRAM_BYTES = 0x100000;

r4300_core &cpu()
{
    // One core is shared by the tests, so state that the Machine constructor does not set again
    // can carry over from an earlier test.
    static r4300_core c;
    return c;
}

rdram &ram()
{
    static rdram r;
    return r;
}

alignas(4096) uint8_t cache[CACHE_SIZE];

// The immediate is cut to 16 bits so that a negative value cannot spill into the register fields:
// addiu(3, 2, -3) gives 0x2443FFFD.
uint32_t addiu(int rt, int rs, int v)
{
    return (9u << 26) | ((uint32_t)rs << 21) | ((uint32_t)rt << 16) | ((uint32_t)v & 0xFFFF);
}
// The field holds a word index without the top four address bits, which the processor takes from
// the delay slot's address: j(0x80003000) gives 0x08000C00.
uint32_t j(uint32_t target)
{
    return (2u << 26) | ((target >> 2) & 0x3FFFFFF);
}
// The offset counts instructions from the delay slot, not from the branch itself.
uint32_t bne(int rs, int rt, int off)
{
    return (5u << 26) | ((uint32_t)rs << 21) | ((uint32_t)rt << 16) | ((uint32_t)off & 0xFFFF);
}

struct Machine
{
    // ram() borrows this buffer's pointer, so the vector must not be resized while the Machine
    // lives.
    std::vector<uint32_t> dram = std::vector<uint32_t>(RDRAM_BYTES / 4, 0);

    Machine()
    {
        ram().dram = dram.data();
        ram().dram_size = RDRAM_BYTES;
        // With an empty TLB, a low address such as 0x00400000 has no mapping, which the refusal
        // test relies on.
        memset(&cpu().cp0.tlb, 0, sizeof(cpu().cp0.tlb));
        // Pages start out marked invalid, so a 0 seen later was put there by a compile.
        memset(cpu().cached_interp.invalid_code, 1, sizeof(cpu().cached_interp.invalid_code));
        cpu().rdram = &ram();
        cpu().emumode = EMUMODE_DYNAREC;
        cpu().cp0.count_per_op = 2;
        cpu().new_dynarec_hot_state.stop = 0;
        g_dr = &cpu();
        dynarec_reset_state(cache, cache);
    }
    ~Machine()
    {
        dynarec_release_lists();
        // Releasing the lists has to give back the source copies too; this check runs at the end
        // of each test that builds a Machine.
        EXPECT_EQ(copy_size, 0u);
        g_dr = nullptr;
    }
    // Places words at a cached-kernel address.
    void put(uint32_t vaddr, std::initializer_list<uint32_t> words)
    {
        // Drops the segment bits and turns bytes into a word index: 0x80001000 becomes 0x400.
        uint32_t k = (vaddr & 0x7FFFFF) >> 2;
        for (uint32_t w : words)
        {
            dram[k++] = w;
        }
    }
};

int list_length(const ll_entry *e)
{
    int n = 0;
    for (; e != nullptr; e = e->next)
    {
        ++n;
    }
    return n;
}

// The displacement may sit at an unaligned address inside an instruction, hence memcpy. It counts
// from the end of that instruction, so callers add the opcode's full length first: 5 bytes for a
// jump, 7 for the stub's lea.
int32_t rel32_at(const uint8_t *p)
{
    int32_t v;
    memcpy(&v, p, 4);
    return v;
}

} // namespace

TEST(BlockCompiler, StraightLineBlockIsRegisteredWithItsCopyAndProtectsBothAliases)
{
    Machine m;
    // Ten additions, the jump and its delay slot make 12 instructions, or 48 bytes of source.
    m.put(0x80001000u, {addiu(1, 1, 1), addiu(2, 1, 2), addiu(3, 2, -3), addiu(4, 3, 4),
                        addiu(5, 4, 5), addiu(6, 5, 6), addiu(7, 6, 7), addiu(8, 7, 8),
                        addiu(9, 8, 9), addiu(10, 9, 10), j(0x80003000u), 0});
    ASSERT_EQ(new_recompile_block(0x80001000), COMPILE_OK);
    EXPECT_EQ(slen, 12);
    EXPECT_EQ(instr_addr[0], cache) << "the first block after a reset starts the cache";

    const int page = code_page_of(0x80001000u);
    ASSERT_EQ(list_length(jump_in[page]), 1);
    ASSERT_EQ(list_length(jump_dirty[dirty_page_of(0x80001000u)]), 1);
    const ll_entry *clean = jump_in[page];
    const ll_entry *dirty = jump_dirty[dirty_page_of(0x80001000u)];
    EXPECT_EQ(clean->vaddr, 0x80001000u);
    EXPECT_EQ(clean->length, 48u);
    EXPECT_EQ(clean->reg32, 0u);
    EXPECT_EQ(clean->addr, dirty->clean_addr);
    EXPECT_EQ(clean->copy, dirty->copy);
    EXPECT_EQ(memcmp(clean->copy, &m.dram[0x1000 / 4], 48), 0);
    // The word after the 12 copied ones is a reference count, which is why copy_size below is 48 +
    // 4 = 52.
    EXPECT_EQ(clean->copy[12], 1u) << "one dirty entry holds the copy";
    EXPECT_EQ(copy_size, 52u);
    // The dirty entry's stub: mov rcx, entry; call verify_code.
    EXPECT_EQ(dirty->addr[0], 0x48);
    EXPECT_EQ(dirty->addr[1], 0xB9);
    const ll_entry *named;
    // The 64-bit operand follows the two opcode bytes. The call then starts at byte 10, its
    // displacement at 11, and byte 15 is the address that displacement counts from.
    memcpy(&named, dirty->addr + 2, 8);
    EXPECT_EQ(named, dirty);
    EXPECT_EQ(dirty->addr[10], 0xE8);
    EXPECT_EQ(dirty->addr + 15 + rel32_at(dirty->addr + 11), (const uint8_t *)verify_code);

    // The index is the virtual address shifted right by 12; 0x80001 and 0xA0001 name the same
    // physical page.
    EXPECT_EQ(cpu().cached_interp.invalid_code[0x80001], 0);
    EXPECT_EQ(cpu().cached_interp.invalid_code[0xA0001], 0)
        << "stores through the uncached alias trap too";
    EXPECT_EQ(cpu().cached_interp.invalid_code[0x80002], 1);
    EXPECT_NE(cpu().new_dynarec_hot_state.memory_map[0x80001] & ((intptr_t)1 << 62), 0);
    // expirep counts 512-byte steps, and 16384 of them are 8 MiB, so expiry runs two 4 MiB regions
    // ahead of the output.
    EXPECT_EQ(expirep, (int)((((uintptr_t)(out - cache)) >> 9) + 16384));
}

TEST(BlockCompiler, ExternalJumpGoesThroughItsStubUntilTheTargetExistsThenLinksDirectly)
{
    Machine m;
    m.put(0x80001000u, {addiu(1, 1, 1), j(0x80003000u), 0});
    m.put(0x80003000u, {addiu(2, 2, 2), j(0x80005000u), 0});
    m.put(0x80004000u, {addiu(3, 3, 3), j(0x80003000u), 0});
    ASSERT_EQ(new_recompile_block(0x80001000), COMPILE_OK);
    ASSERT_EQ(linkcount, 1);
    uint8_t *jump = (uint8_t *)link_addr[0][0];
    ASSERT_EQ(jump[0], 0xE9);
    // E9 is a five-byte jump. While the target is not compiled, it leads to this block's own stub.
    uint8_t *stub = jump + 5 + rel32_at(jump + 1);
    ASSERT_EQ(stub[0], 0x48);
    ASSERT_EQ(stub[1], 0x8D);
    ASSERT_EQ(stub[2], 0x0D);
    EXPECT_EQ(stub + 7 + rel32_at(stub + 3), jump + 1)
        << "the stub names the jump's field for the linker";
    // Compiling against a missing target leaves no record in jump_out; the list gains one further
    // down, when the jump is linked directly.
    EXPECT_EQ(jump_out[code_page_of(0x80003000u)], nullptr);

    ASSERT_EQ(new_recompile_block(0x80003000), COMPILE_OK);
    uint8_t *target = jump_in[code_page_of(0x80003000u)]->addr;
    ASSERT_EQ(new_recompile_block(0x80004000), COMPILE_OK);
    // link_addr describes the latest compile, so it has to be read again here.
    jump = (uint8_t *)link_addr[0][0];
    EXPECT_EQ(jump + 5 + rel32_at(jump + 1), target) << "an existing target is linked at once";
    ASSERT_NE(jump_out[code_page_of(0x80003000u)], nullptr);
    EXPECT_EQ(jump_out[code_page_of(0x80003000u)]->vaddr, 0x80003000u);
}

TEST(BlockCompiler, RecompilingAnAddressRedirectsItsHashSlots)
{
    Machine m;
    m.put(0x80001000u, {addiu(1, 1, 1), j(0x80003000u), 0});
    ASSERT_EQ(new_recompile_block(0x80001000), COMPILE_OK);
    // The lookup comes first so that the address has a hash slot for the second compile to
    // redirect.
    ASSERT_NE(get_addr_ht(0x80001000u), nullptr);
    ll_entry *before = hash_hit(0x80001000u);
    ASSERT_EQ(new_recompile_block(0x80001000), COMPILE_OK);
    EXPECT_NE(hash_hit(0x80001000u), before);
    EXPECT_EQ(hash_hit(0x80001000u), jump_in[code_page_of(0x80001000u)])
        << "the newest block serves the address";
}

TEST(BlockCompiler, OutputNearTheEndOfTheCacheWrapsToItsStart)
{
    Machine m;
    m.put(0x80001000u, {addiu(1, 1, 1), j(0x80003000u), 0});
    // Eight bytes short of the limit, the block still goes in at the tail and ends past it; the
    // wrap happens after that compile, so the next block is the first at the start.
    out = cache + (CACHE_SIZE - CACHE_MARGIN) - 8;
    ASSERT_EQ(new_recompile_block(0x80001000), COMPILE_OK);
    EXPECT_EQ(out, cache);
    ASSERT_EQ(new_recompile_block(0x80001000), COMPILE_OK);
    EXPECT_EQ(instr_addr[0], cache);
}

TEST(BlockCompiler, BlocksItCannotCompileStopTheMachineCleanly)
{
    Machine m;
    // A conditional branch and its delay slot belong to the block; the block goes on after them.
    m.put(0x80001000u, {addiu(1, 1, 1), addiu(2, 2, 1), bne(1, 2, -3), 0, j(0x80003000u), 0});
    ASSERT_EQ(new_recompile_block(0x80001000), COMPILE_OK);
    // Four instructions up to the branch's delay slot, then the jump and its own.
    EXPECT_EQ(slen, 6);
    EXPECT_EQ(cpu().new_dynarec_hot_state.stop, 0);

    struct Case
    {
        const char *what;
        uint32_t addr;
        int result;
    } cases[] = {
        {"a TLB page without a mapping", 0x00400000u, COMPILE_NO_MAPPING},
        {"the end of SP memory", 0xA4001000u, COMPILE_STOPPED},
    };
    for (const Case &c : cases)
    {
        cpu().new_dynarec_hot_state.stop = 0;
        uint8_t *const before = out;
        EXPECT_EQ(new_recompile_block((int)c.addr), c.result) << c.what;
        // A missing mapping is reported by the result alone and leaves stop at 0.
        EXPECT_EQ(cpu().new_dynarec_hot_state.stop, c.result == COMPILE_STOPPED) << c.what;
        EXPECT_EQ(out, before) << c.what << ": nothing is left in the cache";
    }
}

TEST(BlockCompiler, ExpiryCleansTheRegionTwoAheadOfTheOutputPointer)
{
    Machine m;
    uint8_t *const region2 = cache + 2 * 0x400000;
    uint8_t *const region3 = cache + 3 * 0x400000 + CACHE_MARGIN; // past the margin after region 2
    // Both addresses fold to bin 0x9000: 0x1000 ^ 0x8000 and 0x1001 ^ 0x8001.
    const uint32_t a = 0x80001000u, b = 0x80011001u;              // one hash bin
    // Both entries go on one page list, so expiry has to unlink one and keep its neighbour.
    ll_add(&jump_in[code_page_of(a)], a, region2 + 64, nullptr, 0, a, 8);
    ll_add(&jump_in[code_page_of(a + 4)], a + 4, region3 + 64, nullptr, 0, a, 8);
    ll_entry in_region{region2 + 128, region2 + 128, nullptr, nullptr, b, 0, b, 8};
    ll_entry outside{region3 + 128, region3 + 128, nullptr, nullptr, b + 0x10000, 0, b, 8};
    hash_table[(b ^ (b >> 16)) & 0xFFFF][0] = &in_region;
    hash_table[(b ^ (b >> 16)) & 0xFFFF][1] = &outside;

    // A jump in region 1 linked into region 2 through its stub in region 1, and a stub in region 2.
    uint8_t *jump = cache + 0x400000 + 0x100;
    uint8_t *stub = jump + 0x40;
    const auto write_rel = [](uint8_t *p, int64_t v)
    {
        const int32_t w = (int32_t)v;
        memcpy(p, &w, 4);
    };
    jump[0] = 0xE9;
    // Measured from the end of the jump: 0x800040 - 0x400105 = 0x3FFF3B.
    write_rel(jump + 1, (region2 + 64) - (jump + 5));
    stub[0] = 0x48, stub[1] = 0x8D, stub[2] = 0x0D;
    write_rel(stub + 3, (jump + 1) - (stub + 7));
    add_link(0x80003000u, stub);
    uint8_t *stub2 = region2 + 0x200;
    // Just the opcode is copied; the displacement depends on where the stub lies and is worked out
    // anew.
    memcpy(stub2, stub, 3);
    write_rel(stub2 + 3, (jump + 1) - (stub2 + 7));
    add_link(0x80003004u, stub2);

    out = cache + 0x400000; // one region written: region 2 is cleaned in all four phases
    expire_cache();
    // 0x400000 / 512 = 8192 steps for the output, plus the lead of 16384.
    EXPECT_EQ(expirep, 24576);
    EXPECT_EQ(get_clean(a, ~0u), nullptr);
    EXPECT_NE(get_clean(a + 4, ~0u), nullptr);
    EXPECT_EQ(hash_table[(b ^ (b >> 16)) & 0xFFFF][0], &outside)
        << "slot 1 moves up when slot 0 expires";
    EXPECT_EQ(hash_table[(b ^ (b >> 16)) & 0xFFFF][1], nullptr);
    // Left as it was, the jump would run into cache space that is about to be overwritten.
    EXPECT_EQ(jump + 5 + rel32_at(jump + 1), stub)
        << "a link into the region goes back through its stub";
    const ll_entry *links = jump_out[code_page_of(0x80003000u)];
    ASSERT_NE(links, nullptr);
    EXPECT_EQ(links->addr, stub) << "the stub outside the region keeps its record";
    EXPECT_EQ(links->next, nullptr) << "the record of the stub inside the region is gone";
}
