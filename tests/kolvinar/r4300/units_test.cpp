// Decoder tables, floating-point compares, the event queue and the TLB tables.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "device/r4300/cached_interp.h"
#include "device/r4300/fpu.h"
#include "device/r4300/idec.h"
#include "device/r4300/opcodes.h"
#include "r4300_harness.h"

using namespace r4300test;

// These handlers are never called here. The predecode test compares their addresses with the ops
// pointer that decoding stores, so the signatures must match the handler field of its case table.
void cached_interp_BEQ(void);
void cached_interp_BEQ_IDLE(void);
void cached_interp_BEQ_OUT(void);
void cached_interp_J_IDLE(void);
void cached_interp_JR_OUT(void);
void cached_interp_ADD_S(void);
void cached_interp_C_EQ_D(void);
void cached_interp_SC(void);
void cached_interp_LW(void);

TEST(Decoder, InstructionWordsMapToTheirIdentifiers)
{
    struct Case
    {
        uint32_t word;
        r4300_opcode op;
    };
    // Near neighbours are paired on purpose. The all-zero word is NOP, while 0x00000040, a shift
    // of r0 by 1, stays SLL although it also changes nothing; 0x42000018 is ERET and the next
    // function code, 0x42000019, is reserved.
    const Case cases[] = {
        {0x00000000, R4300_OP_NOP},      {0x00000040, R4300_OP_SLL},
        {0x42000018, R4300_OP_ERET},     {0x42000019, R4300_OP_RESERVED},
        {0x4A000000, R4300_OP_RESERVED}, {0x48000000, R4300_OP_MFC2},
        {0x1000FFFF, R4300_OP_BEQ},      {0x08000000, R4300_OP_J},
        {0x42000008, R4300_OP_TLBP},     {0x46020800, R4300_OP_CP1_ADD},
        {0x4602083E, R4300_OP_CP1_C_LE}, {0x45010000, R4300_OP_BC1T},
        {0x0000000D, R4300_OP_BREAK},    {0x04110000, R4300_OP_BGEZAL},
        {0x3C000000, R4300_OP_LUI},      {0xBC000000, R4300_OP_CACHE},
        {0xE8000000, R4300_OP_SWC2},     {0x4C000000, R4300_OP_RESERVED},
    };
    for (const Case &c : cases)
    {
        EXPECT_EQ(r4300_get_idec(c.word)->opcode, c.op) << std::hex << c.word;
    }
    // The numeric values themselves are pinned, so inserting, removing or reordering identifiers
    // ahead of one of these shifts it and fails the test.
    EXPECT_EQ(R4300_OP_BEQ, 43);
    EXPECT_EQ(R4300_OP_J, 163);
    EXPECT_EQ(R4300_OP_NOP, 205);
    EXPECT_EQ(R4300_OP_TLBP, 243);
    EXPECT_EQ(R4300_OP_XORI, 254);

    // A format-viewed operand of ADD.D (fmt 17) names the double view.
    const uint32_t add_d = 0x46220800;
    const r4300_idec *idec = r4300_get_idec(add_d);
    uint8_t field = 0;
    // In 0x46220800 bits 11 to 15 hold 1, so the operand resolves to the second pointer of
    // cp1_regs_double, and the register number comes back through field. Starting field at 0 shows
    // that the call really wrote it.
    EXPECT_EQ(idec_u53(add_d, idec->u53[2], &field),
              offsetof(r4300_core, new_dynarec_hot_state.cp1_regs_double) + sizeof(double *) * 1);
    EXPECT_EQ(field, 1);
}

TEST(Decoder, PredecodedFormsFollowTargetsAndDestinations)
{
    TestMachine m;
    m.power_on(EMUMODE_INTERPRETER);
    precomp_block block{};
    // The range is one 4 KiB page with an exclusive end: 0x80001FFC is its last word, and a target
    // of 0x80002000 or above counts as outside.
    block.start = 0x80001000;
    block.end = 0x80002000;

    struct Case
    {
        const char *name;
        // next is the word that follows in memory, the delay slot of a branch; the decoder needs
        // it to tell an idle loop from one that does work.
        uint32_t addr, word, next;
        void (*handler)(void);
    };
    // Branch targets are addr + 4 + offset * 4. Offset 0xFFFF is -1 and gives 0x80001100 again;
    // 0x0400 gives 0x80002104, past the page. The branch at 0x80001FFC aims back to 0x80001FC0,
    // inside the page, but its delay slot lies at 0x80002000, so it still needs the OUT form. The
    // jump field 0x440 shifted left by 2, with the top address bits kept, is 0x80001100.
    const Case cases[] = {
        {"branch to itself, empty slot", 0x80001100, 0x1000FFFF, 0, cached_interp_BEQ_IDLE},
        {"branch to itself, busy slot", 0x80001100, 0x1000FFFF, 1, cached_interp_BEQ},
        {"branch inside the page", 0x80001100, 0x10000004, 0, cached_interp_BEQ},
        {"branch out of the page", 0x80001100, 0x10000400, 0, cached_interp_BEQ_OUT},
        {"branch in the last word", 0x80001FFC, 0x1000FFF0, 0, cached_interp_BEQ_OUT},
        {"jump to itself", 0x80001100, 0x08000440, 0, cached_interp_J_IDLE},
        {"jr", 0x80001100, 0x01000008, 0, cached_interp_JR_OUT},
        {"load into r0 still reads (and may fault)", 0x80001100, 0x8C800000, 0, cached_interp_LW},
        {"sc with r0 still stores", 0x80001100, 0xE0800000, 0, cached_interp_SC},
        {"add into r0", 0x80001100, 0x01090020, 0, cached_interp_NOP},
        {"cvt.d with fmt 17", 0x80001100, 0x46200021, 0, cached_interp_RESERVED},
        {"mov with fmt 20", 0x80001100, 0x46800006, 0, cached_interp_RESERVED},
        {"break", 0x80001100, 0x0000000D, 0, cached_interp_NI},
        {"bc0f", 0x80001100, 0x41000001, 0, cached_interp_NI},
        {"add.s", 0x80001100, 0x46020800, 0, cached_interp_ADD_S},
        {"c.eq.d", 0x80001100, 0x46220832, 0, cached_interp_C_EQ_D},
    };
    for (const Case &c : cases)
    {
        // A zeroed record for each case keeps a handler from the previous one from satisfying the
        // check. The address has to be set before decoding because relative targets are worked out
        // from it.
        precomp_instr inst{};
        inst.addr = c.addr;
        r4300_decode(&inst, m.r4300, r4300_get_idec(c.word), c.word, c.next, &block);
        EXPECT_EQ(inst.ops, c.handler) << c.name;
    }
}

TEST(FloatingPoint, ComparesFollowTheMipsConditionBits)
{
    TestMachine m;
    m.power_on(EMUMODE_PURE_INTERPRETER);
    r4300_core *r = m.r4300;
    // A quiet NaN as MIPS has it (the top fraction bit clear; the host's quiet NaN signals here).
    const uint32_t quiet_nan_bits = 0x7FBFFFFF;
    float nan;
    // Copying the bytes keeps the exact NaN pattern, where an arithmetic conversion could set the
    // top fraction bit.
    std::memcpy(&nan, &quiet_nan_bits, 4);
    uint32_t *fcr31 = r4300_cp1_fcr31(&r->cp1);
    // cond: bit 0 unordered, bit 1 equal, bit 2 less, bit 3 signalling
    for (unsigned cond = 0; cond < 16; ++cond)
    {
        // With the invalid-operation exception disabled a NaN only raises its cause and flag
        // bits, and only in the signalling compares.
        *fcr31 = 0;
        EXPECT_EQ(fpu_compare<float>(r, nan, 1.0f, cond), 0) << "NaN, cond " << cond;
        // For a NaN, bit 0 alone decides the condition, separately from bit 3: cond 8 leaves the
        // condition clear yet raises the invalid bits, cond 1 sets it and raises nothing.
        EXPECT_EQ((*fcr31 & FCR31_CMP_BIT) != 0, (cond & 1) != 0) << "NaN, cond " << cond;
        EXPECT_EQ(*fcr31 & ~FCR31_CMP_BIT, (cond & 8) ? FCR31_CAUSE_V | FCR31_FLAG_V : 0u)
            << "NaN, cond " << cond;
        EXPECT_EQ(r->new_dynarec_hot_state.stop, 0) << "NaN, cond " << cond;

        // For cond 8 and up the NaN compare above has just left its cause bit set, so this also
        // shows that an ordered compare clears the old cause. The mask leaves out the flag bits,
        // which accumulate on MIPS until software clears them.
        fpu_compare<double>(r, 1.0, 2.0, cond);
        EXPECT_EQ(*fcr31 & FCR31_CAUSE_MASK, 0u)
            << "an ordered compare leaves no cause, cond " << cond;
        EXPECT_EQ((*r4300_cp1_fcr31(&r->cp1) & FCR31_CMP_BIT) != 0, (cond & 4) != 0)
            << "less, cond " << cond;
        // Zeros of opposite sign compare equal, so bit 1 decides even though the bit patterns
        // differ.
        fpu_compare<double>(r, -0.0, 0.0, cond);
        EXPECT_EQ((*r4300_cp1_fcr31(&r->cp1) & FCR31_CMP_BIT) != 0, (cond & 2) != 0)
            << "equal, cond " << cond;
        // No condition bit stands for greater, so the result is false for all 16 values.
        fpu_compare<float>(r, 3.0f, 2.0f, cond);
        EXPECT_EQ((*r4300_cp1_fcr31(&r->cp1) & FCR31_CMP_BIT) != 0, false)
            << "greater, cond " << cond;
        EXPECT_EQ(r->new_dynarec_hot_state.stop, 0);
    }
    // 3.5 rounds to the even neighbour 4, and -2.5 goes down to -3, returned as its unsigned bit
    // pattern. A NaN has no integer value and yields the lowest signed 64-bit number.
    EXPECT_EQ(fpu_to_w(3.5f, FPU_ROUND_NEAREST), 4u);
    EXPECT_EQ(fpu_to_w(-2.5, FPU_ROUND_FLOOR), uint32_t(-3));
    EXPECT_EQ(fpu_to_l(std::numeric_limits<float>::quiet_NaN(), FPU_ROUND_TRUNC),
              0x8000000000000000ull);
}

TEST(EventQueue, OrderSaveAndBoundedLoad)
{
    TestMachine m;
    m.power_on(EMUMODE_PURE_INTERPRETER);
    cp0 *c = &m.r4300->cp0;

    // After power-on (Count 0x5000) the wrap marker comes before the timer at 0.
    EXPECT_EQ(get_next_event_type(&c->q), SPECIAL_INT);
    add_interrupt_event(c, PI_INT, 100);
    add_interrupt_event(c, SI_INT, 100);
    EXPECT_EQ(get_next_event_type(&c->q), PI_INT); // equal counts keep insertion order
    // The cycle count is Count minus the next event's time, so it is negative while the event lies
    // ahead and reaches 0 when it is due.
    EXPECT_EQ(*r4300_cp0_cycle_count(c), -100);

    std::vector<char> area(EVENTQUEUE_AREA_SIZE, 0);
    // Four events are saved as pairs of 32-bit type and absolute Count: the two just added, the
    // wrap marker and the timer. That is 32 bytes, followed by the 4-byte terminator, which is
    // words[8].
    EXPECT_EQ(save_eventqueue_infos(c, area.data()), 8 * 4 + 4);
    uint32_t words[9];
    std::memcpy(words, area.data(), sizeof(words));
    EXPECT_EQ(words[0], uint32_t(PI_INT));
    EXPECT_EQ(words[1], 0x5000u + 100);
    EXPECT_EQ(words[8], 0xFFFFFFFFu);

    // A saved queue without the wrap marker still ends with exactly one.
    remove_event(&c->q, SPECIAL_INT);
    save_eventqueue_infos(c, area.data());
    load_eventqueue_infos(c, area.data());
    int specials = 0;
    // Walking the list finds duplicates, which a lookup by type would not reveal.
    for (node *e = c->q.first; e != nullptr; e = e->next)
    {
        specials += (e->data.type == SPECIAL_INT);
    }
    EXPECT_EQ(specials, 1);

    // An area with no terminator is read to its end and no further (the heap buffer is exact).
    std::vector<char> unterminated(EVENTQUEUE_AREA_SIZE);
    for (size_t i = 0; i + 8 <= unterminated.size(); i += 8)
    {
        // The counts rise by 8 per pair (0x6000, 0x6008, ...), and no type equals the terminator,
        // so nothing in the data tells the loader to stop.
        const uint32_t pair[2] = {uint32_t(AI_INT), uint32_t(0x6000 + i)};
        std::memcpy(&unterminated[i], pair, 8);
    }
    load_eventqueue_infos(c, unterminated.data());
    size_t n = 0;
    for (node *e = c->q.first; e != nullptr; e = e->next)
    {
        ++n;
    }
    EXPECT_EQ(n, size_t(INTERRUPT_NODES_COUNT)); // the pool bounds it too
}

// The frame bound paces the host, not the machine: it never enters a save state, and power-on and
// a loaded queue each get it a full frame from their Count.
TEST(EventQueue, FrameBoundStaysOutOfSavedQueues)
{
    TestMachine m;
    // The delay must be set before power_on, which queues the first bound at Count plus this
    // delay.
    m.r4300->cp0.frame_bound_delay = 811363;
    m.power_on(EMUMODE_PURE_INTERPRETER);
    cp0 *c = &m.r4300->cp0;
    const unsigned int *bound = get_event(&c->q, FRAME_BOUND_INT);
    ASSERT_NE(bound, nullptr);
    EXPECT_EQ(*bound, 0x5000u + 811363);

    std::vector<char> area(EVENTQUEUE_AREA_SIZE, 0);
    const int bytes = save_eventqueue_infos(c, area.data());
    // The byte count is 8 per event plus 4, so this condition visits each pair and stops before
    // the terminator: with 20 bytes it reads offsets 0 and 8 only.
    for (int i = 0; i + 4 < bytes; i += 8)
    {
        uint32_t type;
        std::memcpy(&type, &area[size_t(i)], 4);
        EXPECT_NE(type, uint32_t(FRAME_BOUND_INT)) << "saved at " << i;
    }
    // A queue that holds one anyway (from elsewhere) is read without it; the load adds its own.
    const uint32_t foreign[5] = {uint32_t(FRAME_BOUND_INT), 0x5001, uint32_t(PI_INT), 0x6000,
                                 0xFFFFFFFFu};
    std::memcpy(area.data(), foreign, sizeof(foreign));
    // Moving Count away from 0x5000 before the load tells a freshly made bound from the one queued
    // at power-on, and from the foreign one at 0x5001.
    r4300_cp0_regs(c)[CP0_COUNT_REG] = 0x5800;
    load_eventqueue_infos(c, area.data());
    int bounds = 0;
    for (node *e = c->q.first; e != nullptr; e = e->next)
    {
        bounds += e->data.type == FRAME_BOUND_INT;
    }
    EXPECT_EQ(bounds, 1);
    ASSERT_NE(get_event(&c->q, FRAME_BOUND_INT), nullptr);
    EXPECT_EQ(*get_event(&c->q, FRAME_BOUND_INT), 0x5800u + 811363);
    // The event stored after the dropped one must survive, so skipping an entry may not end the
    // load.
    EXPECT_NE(get_event(&c->q, PI_INT), nullptr);

    // A save restarts it from its Count, as the load will.
    r4300_cp0_regs(c)[CP0_COUNT_REG] = 0x9000;
    restart_frame_bound(c);
    EXPECT_EQ(*get_event(&c->q, FRAME_BOUND_INT), 0x9000u + 811363);
}

TEST(Tlb, EntryEndingAtTheTopOfTheAddressSpaceMapsAndUnmaps)
{
    for (unsigned mode : {EMUMODE_PURE_INTERPRETER, EMUMODE_INTERPRETER})
    {
        TestMachine m;
        m.power_on(mode);
        init_blocks(&m.r4300->cached_interp);
        m.r4300->interp_PC.addr = 0x80001000;
        // pc points to an instruction record, so the current address is taken from interp_PC.addr.
        m.r4300->new_dynarec_hot_state.pc = &m.r4300->interp_PC;
        uint32_t *regs = r4300_cp0_regs(&m.r4300->cp0);
        tlb *t = &m.r4300->cp0.tlb;

        // With a zero page mask the entry covers two 4 KiB pages: 0xFFFFE000 maps to frame 0x10
        // and 0xFFFFF000 to frame 0x11. The low bits 6 mark each half valid (2) and writable (4).
        regs[CP0_ENTRYHI_REG] = 0xFFFFE000;
        regs[CP0_ENTRYLO0_REG] = (0x10 << 6) | 6;
        regs[CP0_ENTRYLO1_REG] = (0x11 << 6) | 6;
        regs[CP0_PAGEMASK_REG] = 0;
        TLBWrite(m.r4300, 3);
        // The last byte is 0xFFFFFFFF, and one past it wraps to 0 in 32 bits, so a loop over the
        // pages must not rely on its address exceeding the end.
        EXPECT_EQ(t->entries[3].end_odd, 0xFFFFFFFFu);
        // The last argument is 0 for a load and 1 for a store. Frame 0x10 plus offset 0x123 comes
        // back as 0x80010123.
        EXPECT_EQ(virtual_to_physical_address(m.r4300, 0xFFFFE123, 0), 0x80010123u);
        EXPECT_EQ(virtual_to_physical_address(m.r4300, 0xFFFFFFFC, 1), 0x80011FFCu);

        regs[CP0_ENTRYLO0_REG] = 0;
        regs[CP0_ENTRYLO1_REG] = 0;
        // Rewriting the same entry with both valid bits clear must first take out the old mapping.
        // The tables are indexed by address >> 12, so 0xFFFFF is the very last slot.
        TLBWrite(m.r4300, 3);
        EXPECT_EQ(t->LUT_r[0xFFFFF], 0u);
        EXPECT_EQ(t->LUT_w[0xFFFFE], 0u);
        // Each pass makes its own machine and blocks, so the blocks are released here while that
        // machine still exists.
        free_blocks(&m.r4300->cached_interp);
    }
}

// A power-on leaves no mapping behind, also when the tables it skips clearing (they never held
// one) are next to tables that did.
TEST(Tlb, PowerOnDropsEveryMapping)
{
    TestMachine m;
    m.power_on(EMUMODE_PURE_INTERPRETER);
    m.r4300->interp_PC.addr = 0x80001000;
    m.r4300->new_dynarec_hot_state.pc = &m.r4300->interp_PC;
    uint32_t *regs = r4300_cp0_regs(&m.r4300->cp0);
    tlb *t = &m.r4300->cp0.tlb;
    EXPECT_EQ(tlb_lookup_quiet(t, 0x00400000, 0), 0u);
    regs[CP0_ENTRYHI_REG] = 0x00400000;
    regs[CP0_ENTRYLO0_REG] = (0x10 << 6) | 6;
    regs[CP0_ENTRYLO1_REG] = (0x11 << 6) | 6;
    regs[CP0_PAGEMASK_REG] = 0;
    TLBWrite(m.r4300, 5);
    // 0x00401004 lies in the odd page, hence frame 0x11 and offset 4. This proves that the mapping
    // exists before the reset is tested.
    ASSERT_EQ(tlb_lookup_quiet(t, 0x00401004, 1), 0x80011004u);
    poweron_tlb(t);
    EXPECT_EQ(t->LUT_r[0x400], 0u);
    EXPECT_EQ(t->LUT_w[0x401], 0u);
    EXPECT_EQ(t->entries[5].start_even, 0u);
    // The second call starts with nothing mapped, the case where clearing can be skipped, and must
    // leave the tables just as empty.
    poweron_tlb(t);
    EXPECT_EQ(t->LUT_r[0x401], 0u);
}

TEST(Tlb, MappingRules)
{
    TestMachine m;
    m.power_on(EMUMODE_PURE_INTERPRETER);
    m.r4300->interp_PC.addr = 0xA4000040;
    m.r4300->new_dynarec_hot_state.pc = &m.r4300->interp_PC;
    uint32_t *regs = r4300_cp0_regs(&m.r4300->cp0);
    tlb *t = &m.r4300->cp0.tlb;

    // Read-only page: loads map, stores miss with the store code.
    regs[CP0_ENTRYHI_REG] = 0;
    regs[CP0_ENTRYLO0_REG] = 2;
    regs[CP0_ENTRYLO1_REG] = 0;
    TLBWrite(m.r4300, 0);
    // Physical address 0x10 is returned as 0x80000010, which leaves 0 free to mean a miss even for
    // the first physical page.
    EXPECT_EQ(virtual_to_physical_address(m.r4300, 0x00000010, 0), 0x80000010u);
    EXPECT_EQ(t->LUT_r[1], 0u); // odd half not valid
    EXPECT_EQ(virtual_to_physical_address(m.r4300, 0x00000010, 1), 0u);
    // The mask 0x7C selects the exception code field of Cause; 0x0C is 3 << 2, the TLB store code.
    EXPECT_EQ(regs[CP0_CAUSE_REG] & 0x7C, 0x0Cu);
    EXPECT_EQ(regs[CP0_BADVADDR_REG], 0x10u);

    // A pair lying in the unmapped segments is never placed in the tables.
    regs[CP0_ENTRYHI_REG] = 0x80000000;
    regs[CP0_ENTRYLO0_REG] = 6;
    TLBWrite(m.r4300, 1);
    EXPECT_EQ(t->LUT_r[0x80000], 0u);
}

TEST(Tlb, WiredOutsideTheEntriesKeepsRandomInRange)
{
    TestMachine m;
    m.power_on(EMUMODE_PURE_INTERPRETER);
    m.r4300->interp_PC.addr = 0xA4000040;
    m.r4300->new_dynarec_hot_state.pc = &m.r4300->interp_PC;
    // Keeping last_addr level with the PC leaves no executed distance between them, so the results
    // below follow from the Count values given.
    m.r4300->cp0.last_addr = 0xA4000040;
    uint32_t *regs = r4300_cp0_regs(&m.r4300->cp0);

    struct Case
    {
        uint32_t wired, count, random;
    };
    // With 8 wired entries 24 remain: 19 is 8 + 35 % 24, where 35 is half of Count 70. Wired 31
    // leaves a single choice. From 32 up no entry remains and 32 - wired is no usable divisor, so
    // the result is held at 31, the last entry.
    const Case cases[] = {{0, 64, 0},     {8, 70, 19},     {31, 1000, 31},
                          {32, 1000, 31}, {40, 12345, 31}, {0xFFFFFFFF, 7, 31}};
    for (const Case &c : cases)
    {
        regs[CP0_WIRED_REG] = c.wired; // as a loaded state may bring it
        regs[CP0_COUNT_REG] = c.count;
        EXPECT_EQ(cp0_random_value(m.r4300), c.random) << "wired " << c.wired;
    }
    regs[CP0_WIRED_REG] = 40;
    regs[CP0_ENTRYHI_REG] = 0x00400000;
    regs[CP0_ENTRYLO0_REG] = (0x20 << 6) | 2;
    // The same limit must hold for the write itself, since the value picks an element of entries;
    // index 40 would be past the last one.
    tlb_write_random(m.r4300);
    EXPECT_EQ(regs[CP0_RANDOM_REG], 31u);
    EXPECT_EQ(m.r4300->cp0.tlb.entries[31].vpn2, 0x00400000u >> 13);
}

TEST(CachedInterpreter, BorrowedHandlersLeaveTheRecompilersPcAlone)
{
    TestMachine m;
    m.power_on(EMUMODE_DYNAREC);
    r4300_core *r = m.r4300;
    int64_t *regs = r4300_regs(r);
    regs[8] = -3;
    regs[9] = int64_t(0x100000000ll);

    precomp_instr inst{};
    // Operands are pointers into the register file, and the handler finds them through the record
    // that pc points to.
    inst.f.r.rs = &regs[8];
    inst.f.r.rt = &regs[9];
    r->new_dynarec_hot_state.pc = &inst;
    // Handlers take no arguments and reach the core through this global, so it must be set before
    // the call.
    g_ci_r4300 = r;
    cached_interp_DMULT();
    // -3 times 2^32 is -0x300000000, which fits in the low 64 bits; the high half is just the sign
    // extension, -1.
    EXPECT_EQ(*r4300_mult_lo(r), int64_t(-0x300000000ll));
    EXPECT_EQ(*r4300_mult_hi(r), -1);
    EXPECT_EQ(r->new_dynarec_hot_state.pc, &inst);

    r->emumode = EMUMODE_INTERPRETER;
    cached_interp_DMULT();
    // In interpreter mode the same handler steps to the next record. That is one past inst here,
    // so the pointer may be compared but not followed.
    EXPECT_EQ(r->new_dynarec_hot_state.pc, &inst + 1);
}

TEST(EventQueue, CountRebaseAndInterruptLines)
{
    TestMachine m;
    m.power_on(EMUMODE_PURE_INTERPRETER);
    r4300_core *r = m.r4300;
    cp0 *c = &r->cp0;
    uint32_t *regs = r4300_cp0_regs(c);

    // Writing Count keeps every device event's distance and re-inserts the timer at Compare.
    regs[CP0_COMPARE_REG] = 0x9000;
    add_interrupt_event(c, PI_INT, 0x300);
    // The PI event sits at 0x5300, 0x300 after Count, so it moves to 0x80000310. The wrap marker
    // stays at 0 and the timer takes the absolute value of Compare.
    translate_event_queue(c, 0x80000010);
    EXPECT_EQ(regs[CP0_COUNT_REG], 0x80000010u);
    ASSERT_NE(get_event(&c->q, PI_INT), nullptr);
    EXPECT_EQ(*get_event(&c->q, PI_INT), 0x80000310u);
    ASSERT_NE(get_event(&c->q, SPECIAL_INT), nullptr);
    EXPECT_EQ(*get_event(&c->q, SPECIAL_INT), 0u);
    ASSERT_NE(get_event(&c->q, COMPARE_INT), nullptr);
    EXPECT_EQ(*get_event(&c->q, COMPARE_INT), 0x9000u);
    // Order goes by distance ahead of Count, not by plain value: PI is 0x300 away, the marker at 0
    // is 0x7FFFFFF0 away and the timer at 0x9000 is further still.
    EXPECT_EQ(get_next_event_type(&c->q), PI_INT);
    EXPECT_EQ(*r4300_cp0_cycle_count(c), -0x300);

    // An MI interrupt with interrupts enabled queues the check event at the head; with EXL set it
    // only shows in Cause.
    struct Case
    {
        uint32_t status;
        bool queued;
    };
    // Bit 0 of Status enables interrupts, bit 1 is EXL and 0x0400 unmasks this line. Each of the
    // last three cases breaks one condition: EXL set, interrupts disabled, line masked.
    for (const Case &k :
         {Case{0x0401, true}, Case{0x0403, false}, Case{0x0400, false}, Case{0x0001, false}})
    {
        // Powering on again drops the check event and Cause bits of the previous case. Status is
        // written afterwards so that the case's value is the one in force.
        m.power_on(EMUMODE_PURE_INTERPRETER);
        regs[CP0_STATUS_REG] = k.status;
        r4300_check_interrupt(r, CP0_CAUSE_IP2, 1);
        EXPECT_NE(regs[CP0_CAUSE_REG] & CP0_CAUSE_IP2, 0u);
        EXPECT_EQ(regs[CP0_CAUSE_REG] & 0x7C, 0x7Cu)
            << "a line leaves the exception code of power-on";
        EXPECT_EQ(get_next_event_type(&c->q) == CHECK_INT, k.queued) << std::hex << k.status;
        if (k.queued)
        {
            // A queued check is due at once: its time equals the present Count, which makes the
            // cycle count 0.
            EXPECT_EQ(*r4300_cp0_cycle_count(c), 0);
            EXPECT_EQ(*r4300_cp0_next_interrupt(c), regs[CP0_COUNT_REG]);
        }
        // Lowering the line clears its Cause bit whether or not a check event was queued.
        r4300_check_interrupt(r, CP0_CAUSE_IP2, 0);
        EXPECT_EQ(regs[CP0_CAUSE_REG] & CP0_CAUSE_IP2, 0u);
    }
}
