// Lookup, linking and invalidation of translated blocks, with a stand-in block compiler that
// registers entries the way the real one does (a jump_in entry, a dirty twin with a source copy).
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "device/r4300/new_dynarec/dynarec_internal.h"
#include "device/rdram/rdram.h"

namespace
{

const uint32_t RDRAM_BYTES = 0x100000;

r4300_core &cpu()
{
    static r4300_core c;
    return c;
}

rdram &ram()
{
    static rdram r;
    return r;
}

alignas(4096) uint8_t cache[0x10000];
// The executed view is never entered here: it only has to differ from the written one.
uint8_t *const cache_rx = cache + 0x40000000;

std::vector<uint32_t> compiled;
uint32_t block_bytes = 8; // source length of the next stand-in block
bool stop_on_compile = false;

struct Machine
{
    Machine()
    {
        static std::vector<uint32_t> dram(RDRAM_BYTES / 4);
        std::fill(dram.begin(), dram.end(), 0x24420001u);
        ram().dram = dram.data();
        ram().dram_size = RDRAM_BYTES;
        memset(&cpu().cp0.tlb, 0, sizeof(cpu().cp0.tlb));
        memset(cpu().cached_interp.invalid_code, 1, sizeof(cpu().cached_interp.invalid_code));
        cpu().rdram = &ram();
        cpu().emumode = EMUMODE_DYNAREC;
        cpu().new_dynarec_hot_state.stop = 0;
        g_dr = &cpu();
        dynarec_reset_state(cache, cache_rx);
        compiled.clear();
        block_bytes = 8;
        stop_on_compile = false;
    }
    ~Machine()
    {
        dynarec_release_lists();
        EXPECT_EQ(copy_size, 0u) << "every source copy is freed with its last dirty entry";
        g_dr = nullptr;
    }
};

uint8_t *rx(uint8_t *rw)
{
    return rw - cache + cache_rx;
}

} // namespace

// The stand-in compiler: code at `out` (a 16-byte dirty-check stub, then the block), a dirty entry
// holding the copy of the source and a clean entry, as the registration pass leaves them.
extern "C" DR_ABI int new_recompile_block(int addr)
{
    const uint32_t vaddr = (uint32_t)addr;
    compiled.push_back(vaddr);
    const bool tlb_mapped = vaddr < 0x80000000u || vaddr >= 0xC0000000u;
    if (tlb_mapped && g_dr->new_dynarec_hot_state.memory_map[vaddr >> 12] < 0)
    {
        return 1;
    }
    if (stop_on_compile)
    {
        g_dr->new_dynarec_hot_state.stop = 1;
        return 0;
    }
    const uint32_t *src = rdram_words() + ((vaddr & 0x7FFFFFu) >> 2);
    uint32_t *copy = (uint32_t *)malloc(block_bytes + 4);
    memcpy(copy, src, block_bytes);
    copy[block_bytes / 4] = 1;
    copy_size += block_bytes + 4;
    uint8_t *stub = out;
    uint8_t *code = out + 16;
    out += 32;
    ll_entry *d =
        ll_add(&jump_dirty[dirty_page_of(vaddr)], vaddr, stub, copy, 0, vaddr, block_bytes);
    d->clean_addr = code;
    ll_add(&jump_in[code_page_of(vaddr)], vaddr, code, copy, 0, vaddr, block_bytes);
    g_dr->cached_interp.invalid_code[vaddr >> 12] = 0;
    return 0;
}

TEST(BlockLookup, CompilesOnceAndFindsTheBlockByHash)
{
    Machine m;
    uint8_t *a = get_addr(0x80001000u);
    ASSERT_EQ(compiled.size(), 1u);
    EXPECT_EQ(a, cache_rx + 16) << "the executed view of the clean entry";
    EXPECT_EQ(get_addr_ht(0x80001000u), a);
    EXPECT_EQ(get_addr_32(0x80001000u, 0), a);
    EXPECT_EQ(compiled.size(), 1u);
    EXPECT_EQ(get_addr_ht(0x80001008u), cache_rx + 48);
    EXPECT_EQ(compiled.size(), 2u);
}

// A jump target that is not a whole word is not run: its fetch raises the address error (EPC and
// BadVAddr the target), and the code handed out is the general vector's.
TEST(BlockLookup, AMisalignedTargetRaisesTheAddressErrorOfItsFetch)
{
    Machine m;
    uint32_t *cp0 = cpu().new_dynarec_hot_state.cp0_regs;
    const uint32_t targets[] = {0x80001002u, 0x80001003u};
    for (int k = 0; k < 2; ++k)
    {
        cp0[CP0_STATUS_REG] = 0;
        cp0[CP0_CAUSE_REG] = 0;
        uint8_t *code = k == 0 ? get_addr_ht(targets[k]) : get_addr_32(targets[k], 0);
        ASSERT_EQ(compiled.size(), 1u);
        EXPECT_EQ(compiled[0], 0x80000180u);
        EXPECT_EQ(code, cache_rx + 16);
        EXPECT_EQ(cp0[CP0_EPC_REG], targets[k]);
        EXPECT_EQ(cp0[CP0_BADVADDR_REG], targets[k]);
        EXPECT_EQ((cp0[CP0_CAUSE_REG] >> 2) & 31, 4u) << "AdEL";
        EXPECT_NE(cp0[CP0_STATUS_REG] & CP0_STATUS_EXL, 0u);
    }
}

TEST(BlockLookup, AStoppingCompilerLeavesThroughTheStopExit)
{
    Machine m;
    stop_on_compile = true;
    EXPECT_EQ(get_addr(0x80001000u), (uint8_t *)dyna_stop_exit);
    EXPECT_EQ(compiled.size(), 1u) << "no endless recompiling once the machine stops";
}

TEST(BlockLookup, LinkedBranchIsPatchedAndUnlinkedWhenItsTargetPageIsWritten)
{
    Machine m;
    // A caller's jmp rel32 at the start of the cache and its external-jump stub behind it.
    uint8_t *jmp = out;
    uint8_t *stub = out + 8;
    out += 32;
    uint8_t *field = jmp + 1;
    jmp[0] = 0xE9;
    const int32_t to_stub = (int32_t)(stub - (field + 4));
    memcpy(field, &to_stub, 4);
    const int32_t lea = (int32_t)(field - (stub + 7));
    stub[0] = 0x48, stub[1] = 0x8D, stub[2] = 0x0D;
    memcpy(stub + 3, &lea, 4);

    uint8_t *target = dyna_linker(rx(field), 0x80003000u);
    ASSERT_EQ(compiled.size(), 1u);
    int32_t now;
    memcpy(&now, field, 4);
    EXPECT_EQ(rx(field + 4 + now), target) << "the branch jumps straight into the block";
    const int page = code_page_of(0x80003000u);
    ASSERT_NE(jump_out[page], nullptr);
    EXPECT_EQ(jump_out[page]->addr, stub);

    invalidate_block(0x80003);
    memcpy(&now, field, 4);
    EXPECT_EQ(now, to_stub) << "the branch goes back through its stub";
    EXPECT_EQ(jump_in[page], nullptr);
    EXPECT_EQ(jump_out[page], nullptr);
    EXPECT_EQ(hash_hit(0x80003000u), nullptr);
    EXPECT_EQ(cpu().cached_interp.invalid_code[0x80003], 1);
    EXPECT_EQ(cpu().new_dynarec_hot_state.mini_ht[5][0], -1);
}

TEST(BlockLookup, UnchangedSourceComesBackThroughItsDirtyEntryAndIsRestoredClean)
{
    Machine m;
    uint8_t *first = get_addr(0x80004000u);
    invalidate_block(0x80004); // a same-value store
    EXPECT_EQ(get_addr(0x80004000u), first) << "the block proper, without compiling";
    EXPECT_EQ(compiled.size(), 1u);
    EXPECT_EQ(cpu().cached_interp.invalid_code[0x80004], 0) << "writes trap again";
    const int dpage = dirty_page_of(0x80004000u);
    EXPECT_NE(cpu().new_dynarec_hot_state.restore_candidate[dpage >> 3] & (1 << (dpage & 7)), 0);
    EXPECT_EQ(get_addr_ht(0x80004000u), cache_rx) << "hash hits run the dirty check first";

    clean_blocks((uint32_t)dpage);
    EXPECT_EQ(get_addr_ht(0x80004000u), first) << "a verified block is a plain entry again";
    ASSERT_NE(jump_in[code_page_of(0x80004000u)], nullptr);

    invalidate_block(0x80004);
    rdram_words()[0x4000 / 4] = 0x00000000u; // a real change
    ASSERT_NE(verify_dirty(jump_dirty[dpage]), 0u);
    get_addr(0x80004000u);
    EXPECT_EQ(compiled.size(), 2u) << "changed code is compiled afresh";
}

TEST(BlockLookup, WritesDropEveryBlockThatCoversThePageOrItsOtherAlias)
{
    Machine m;
    struct Case
    {
        const char *what;
        uint32_t block_at;
        uint32_t written_page;
    } cases[] = {
        {"the second page of a block whose entries all lie on the first", 0x80005FF8u, 0x80006},
        {"the cached alias of a block compiled uncached", 0xA0007000u, 0x80007},
        {"the uncached alias of a block compiled cached", 0x80008000u, 0xA0008},
    };
    block_bytes = 16;
    for (const Case &c : cases)
    {
        get_addr(c.block_at);
        ASSERT_NE(hash_hit(c.block_at), nullptr) << c.what;
        invalidate_block(c.written_page);
        EXPECT_EQ(hash_hit(c.block_at), nullptr) << c.what;
        EXPECT_EQ(get_clean(c.block_at, ~0u), nullptr) << c.what;
    }
    // A block wholly on the page before the written one keeps its entry.
    get_addr(0x80009000u);
    invalidate_block(0x8000A);
    EXPECT_NE(get_clean(0x80009000u, ~0u), nullptr);
}

TEST(BlockLookup, UnmappedFetchRaisesTheRefillExceptionAndRunsItsVector)
{
    Machine m;
    uint32_t *cp0 = cpu().new_dynarec_hot_state.cp0_regs;
    cp0[CP0_STATUS_REG] = 0;
    uint8_t *code = get_addr(0x00401001u); // bit 0: the fetch is a delay slot
    EXPECT_EQ(cp0[CP0_BADVADDR_REG], 0x00401000u);
    EXPECT_NE(cp0[CP0_CAUSE_REG] & 0x80000000u, 0u) << "Cause.BD from the delay-slot bit";
    const uint32_t vector = (uint32_t)cpu().new_dynarec_hot_state.pcaddr;
    EXPECT_EQ(vector, 0x80000000u);
    // Nothing can be compiled at a page without a mapping: the only block compiled is the vector's.
    EXPECT_EQ(compiled, std::vector<uint32_t>{vector});
    EXPECT_EQ(code, get_addr_ht(vector));
    // The lookup of an ERET's return faults the same way and finds the vector's block.
    cp0[CP0_STATUS_REG] = 0;
    EXPECT_EQ(get_addr_32(0x00402000u, 0), code);
    EXPECT_EQ(cp0[CP0_BADVADDR_REG], 0x00402000u);
    EXPECT_EQ(cp0[CP0_CAUSE_REG] & 0x80000000u, 0u) << "Cause.BD";
    EXPECT_EQ(compiled.size(), 1u);
}
