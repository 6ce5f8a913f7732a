// Page numbers of the recompiler's block lists and the two-way hash table.
#include <gtest/gtest.h>

#include <cstring>

#include "device/r4300/new_dynarec/dynarec_internal.h"

namespace
{

// Checks page numbering, the two-slot hash bins and the register-mask matching of block entries
// without compiling anything. Each test builds a Machine, which points g_dr at the one static core
// and clears the TLB tables, the hash table and jump_in; its destructor frees the entries the test
// added. An entry made by ll_add() is found through the hash table only after a separate insert.
r4300_core &cpu()
{
    static r4300_core c;
    return c;
}

struct Machine
{
    Machine()
    {
        memset(&cpu().cp0.tlb, 0, sizeof(cpu().cp0.tlb));
        g_dr = &cpu();
        memset(hash_table, 0, sizeof(hash_table));
        memset(jump_in, 0, sizeof(jump_in));
    }
    ~Machine()
    {
        for (auto &head : jump_in)
        {
            while (head != nullptr)
            {
                // Read before free(), as the entry is gone afterwards. The hash table may still
                // point at freed entries until the memset below.
                ll_entry *next = head->next;
                free(head);
                head = next;
            }
        }
        memset(hash_table, 0, sizeof(hash_table));
        g_dr = nullptr;
    }
};

} // namespace

TEST(BlockLists, PageNumbersOfDirectAndMappedAddresses)
{
    Machine m;
    // A TLB page 0x00400000 -> physical 0x00123000 (read table in its cached-kernel form).
    cpu().cp0.tlb.LUT_r[0x00400] = 0x80123000u;
    // Only the mapped address gets two different numbers: its code list is physical page 0x123,
    // its dirty list 0x400 = 1024, the virtual page. The unmapped 0x00401000 gives (0x401 & 2047)
    // + 2048 = 3073 for both.
    struct Case
    {
        uint32_t vaddr;
        int code_page;
        int dirty_page;
    } cases[] = {
        {0x80000000u, 0, 0},        {0x80000FFCu, 0, 0},       {0x807FF000u, 2047, 2047},
        {0x80800000u, 2048, 2048},  {0x80801000u, 2049, 2049}, {0xA0000000u, 2048, 2048},
        {0xA0001000u, 2049, 2049},  {0xA4000040u, 2048, 2048}, {0xBFFFF000u, 4095, 4095},
        {0x00400000u, 0x123, 1024}, {0x00401000u, 3073, 3073}, {0xC0000000u, 2048, 2048},
        {0x7F000000u, 2048, 2048},
    };
    for (const Case &c : cases)
    {
        EXPECT_EQ(code_page_of(c.vaddr), c.code_page) << std::hex << c.vaddr;
        EXPECT_EQ(dirty_page_of(c.vaddr), c.dirty_page) << std::hex << c.vaddr;
    }
}

TEST(BlockLists, HashBinsKeepTheNewestFirstAndNeverEvictWhenFilling)
{
    Machine m;
    // 0x80001000 and 0x80011001 share a bin (vaddr ^ vaddr >> 16).
    const uint32_t a = 0x80001000u, b = 0x80011001u, c = 0x80021002u;
    // The low 16 bits of all three hashes are 0x9000 (0x1000 ^ 0x8000, 0x1001 ^ 0x8001, 0x1002 ^
    // 0x8002), so three entries compete for two slots.
    ASSERT_EQ(hash_bin(a), hash_bin(b));
    ASSERT_EQ(hash_bin(a), hash_bin(c));
    ll_entry *ea = ll_add(&jump_in[code_page_of(a)], a, nullptr, nullptr, 0, a, 4);
    ll_entry *eb = ll_add(&jump_in[code_page_of(b)], b, nullptr, nullptr, 0, b, 4);
    ll_entry *ec = ll_add(&jump_in[code_page_of(c)], c, nullptr, nullptr, 0, c, 4);
    EXPECT_EQ(hash_hit(a), nullptr);
    hash_insert_front(ea);
    hash_insert_front(eb);
    EXPECT_EQ(hash_bin(a)[0], eb);
    EXPECT_EQ(hash_bin(a)[1], ea);
    EXPECT_EQ(hash_hit(a), ea);
    EXPECT_EQ(hash_hit(b), eb);
    EXPECT_EQ(hash_fill_empty(ec), 0) << "a full bin keeps both entries";
    EXPECT_EQ(hash_hit(c), nullptr);
    remove_hash(b);
    EXPECT_EQ(hash_bin(a)[0], ea) << "slot 1 moves up when slot 0 goes";
    EXPECT_EQ(hash_bin(a)[1], nullptr);
    EXPECT_EQ(hash_fill_empty(ec), 1);
    EXPECT_EQ(hash_hit(c), ec);
    remove_hash(c);
    EXPECT_EQ(hash_hit(a), ea);
    EXPECT_EQ(hash_hit(c), nullptr);
}

TEST(BlockLists, CleanEntriesMatchAddressAndRegisterAssumptions)
{
    Machine m;
    const uint32_t v = 0x80002000u;
    // A reference, so that it follows the list as ll_add() pushes new heads.
    ll_entry *&head = jump_in[code_page_of(v)];
    ll_entry *assumes_r4 = ll_add(&head, v, nullptr, nullptr, 1u << 4, v, 8);
    ll_entry *other = ll_add(&head, v + 4, nullptr, nullptr, 0, v, 8);
    EXPECT_EQ(head, other) << "entries are pushed at the head";
    EXPECT_EQ(get_clean(v, ~0u), nullptr)
        << "an entry with assumptions never serves an unknown caller";
    // The mask 1 << 5 shares no bit with the entry's 1 << 4, so the entry matches, whereas ~0u and
    // 1 << 4 both overlap it.
    EXPECT_EQ(get_clean(v, 1u << 5), assumes_r4);
    EXPECT_EQ(get_clean(v, 1u << 4), nullptr);
    ll_entry *plain = ll_add(&head, v, nullptr, nullptr, 0, v, 8);
    EXPECT_EQ(get_clean(v, ~0u), plain);
    EXPECT_EQ(get_clean(v + 8, 0), nullptr);
}
