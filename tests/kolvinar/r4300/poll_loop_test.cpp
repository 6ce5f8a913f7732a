// Which loops the engines take for polling loops: loads and register arithmetic only, ending in a
// conditional branch back to the head, every register the loop writes written in a turn before
// the turn reads it.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "device/r4300/poll_loop.h"

namespace
{

struct Case
{
    const char *name;
    std::vector<uint32_t> words; // the head to the branch's delay slot
    bool polls;
};

// Encodings of the few instructions the cases use ($t0-$t3 = 8-11, $a0 = 4).
uint32_t lw(uint32_t rt, int16_t off, uint32_t base)
{
    return 0x8C000000u | (base << 21) | (rt << 16) | uint16_t(off);
}
uint32_t sw(uint32_t rt, int16_t off, uint32_t base)
{
    return 0xAC000000u | (base << 21) | (rt << 16) | uint16_t(off);
}
uint32_t andi(uint32_t rt, uint32_t rs, uint16_t imm)
{
    return 0x30000000u | (rs << 21) | (rt << 16) | imm;
}
uint32_t addiu(uint32_t rt, uint32_t rs, int16_t imm)
{
    return 0x24000000u | (rs << 21) | (rt << 16) | uint16_t(imm);
}
uint32_t lui(uint32_t rt, uint16_t imm)
{
    return 0x3C000000u | (rt << 16) | imm;
}
uint32_t bne(uint32_t rs, uint32_t rt, int16_t off)
{
    return 0x14000000u | (rs << 21) | (rt << 16) | uint16_t(off);
}
uint32_t bnel(uint32_t rs, uint32_t rt, int16_t off)
{
    return 0x54000000u | (rs << 21) | (rt << 16) | uint16_t(off);
}
uint32_t beq(uint32_t rs, uint32_t rt, int16_t off)
{
    return 0x10000000u | (rs << 21) | (rt << 16) | uint16_t(off);
}
uint32_t bgezal(uint32_t rs, int16_t off)
{
    return 0x04110000u | (rs << 21) | uint16_t(off);
}
uint32_t blez(uint32_t rs, int16_t off)
{
    return 0x18000000u | (rs << 21) | uint16_t(off);
}
const uint32_t NOP = 0;
const uint32_t T0 = 8, T1 = 9, T2 = 10, T3 = 11, A0 = 4;

} // namespace

TEST(PollLoop, RecognisesLoopsThatOnlyReadAndCompare)
{
    const Case cases[] = {
        {"the line wait: load, compare, back", {lw(T0, 0x10, A0), bne(T0, T1, -2), NOP}, true},
        {"a masked bit", {lw(T0, 0x0C, A0), andi(T0, T0, 0x10), beq(T0, 0, -3), NOP}, true},
        {"the base made inside the loop",
         {lui(A0, 0xA430), lw(T0, 8, A0), andi(T0, T0, 8), beq(T0, 0, -4), NOP},
         true},
        // The compare reads the value the turn before loaded: a turn that goes on tells nothing of
        // the value loaded in it.
        {"the load in the delay slot of a branch to itself",
         {bne(T0, T1, -1), lw(T0, 0x10, A0)},
         false},
        {"a likely branch whose slot keeps a copy",
         {lw(T0, 0, A0), bnel(T0, T1, -2), andi(T2, T0, 1)},
         true},
        {"a doubleword load", {0xDC880000u /* ld $t0, 0($a0) */, beq(T0, 0, -2), NOP}, true},
        {"a count of the turns", {lw(T0, 0x10, A0), addiu(T2, T2, 1), bne(T0, T1, -3), NOP}, false},
        {"a count in the delay slot", {lw(T0, 0x10, A0), bne(T0, T1, -2), addiu(T2, T2, 1)}, false},
        {"a value read before the turn makes it",
         {andi(T1, T0, 0xFF), lw(T0, 0, A0), bne(T1, T3, -3), NOP},
         false},
        {"the slot writes what the compare reads",
         {lw(T0, 0, A0), bne(T0, T1, -2), andi(T1, T0, 1)},
         false},
        {"a store", {lw(T0, 0x10, A0), sw(T0, 0, A0), bne(T0, T1, -3), NOP}, false},
        {"a read of Count", {0x40084800u /* mfc0 $t0, $9 */, bne(T0, T1, -2), NOP}, false},
        {"a second branch", {lw(T0, 0, A0), beq(T0, 0, 3), NOP, bne(T0, T1, -4), NOP}, false},
        {"a branch in the delay slot", {lw(T0, 0, A0), bne(T0, T1, -2), beq(T0, 0, 1)}, false},
        {"the branch does not go back to the head", {lw(T0, 0, A0), bne(T0, T1, -1), NOP}, false},
        {"a branch that links", {lw(T0, 0, A0), bgezal(T0, -2), NOP}, false},
        {"a branch on two registers with one field",
         {lw(T0, 0, A0), blez(T0, -2) | (T1 << 16), NOP},
         false},
        {"an unaligned load that merges",
         {0x88880000u /* lwl $t0, 0($a0) */, bne(T0, T1, -2), NOP},
         false},
        {"a multiplication",
         {lw(T0, 0, A0), 0x01090018u /* mult $t0, $t1 */, bne(T0, T1, -3), NOP},
         false},
    };
    for (const Case &c : cases)
    {
        EXPECT_EQ(poll_loop_recognize(c.words.data(), c.words.size()) != 0, c.polls) << c.name;
    }
    std::vector<uint32_t> longest(POLL_LOOP_MAX_WORDS, NOP);
    longest[0] = lw(T0, 0, A0);
    longest[POLL_LOOP_MAX_WORDS - 2] = bne(T0, T1, int16_t(-(POLL_LOOP_MAX_WORDS - 1)));
    EXPECT_TRUE(poll_loop_recognize(longest.data(), longest.size()));
    std::vector<uint32_t> too_long(POLL_LOOP_MAX_WORDS + 1, NOP);
    too_long[0] = lw(T0, 0, A0);
    too_long[POLL_LOOP_MAX_WORDS - 1] = bne(T0, T1, int16_t(-POLL_LOOP_MAX_WORDS));
    EXPECT_FALSE(poll_loop_recognize(too_long.data(), too_long.size()));
}

// Reads outside RDRAM that may be skipped, by the register: those that change only at events or
// at writes, the two that change with time, and those whose read does something or is not known.
TEST(PollLoop, ClassifiesRegisterReads)
{
    struct Read
    {
        uint32_t phys;
        uint32_t cls;
    };
    const Read reads[] = {
        {0x04300008, 0},                    // MI_INTR
        {0x04040010, 0},                    // SP_STATUS
        {0x04040018, 0},                    // SP_DMA_BUSY
        {0x0404001C, POLL_READ_OTHER},      // SP_SEMAPHORE: the read sets it
        {0x0410000C, 0},                    // DPC_STATUS
        {0x04100010, POLL_READ_OTHER},      // DPC_CLOCK
        {0x04400010, POLL_READ_VI_CURRENT}, // VI_CURRENT
        {0x04400000, 0},                    // VI_STATUS
        {0x04500004, POLL_READ_AI_LEN},     // AI_LEN
        {0x0450000C, 0},                    // AI_STATUS
        {0x04600010, 0},                    // PI_STATUS
        {0x04800018, 0},                    // SI_STATUS
        {0x04000FFC, 0},                    // SP data memory
        {0x03F00000, POLL_READ_OTHER},      // RDRAM registers
        {0x05000508, POLL_READ_OTHER},      // 64DD
        {0x08000000, POLL_READ_OTHER},      // cartridge domain 2 (flash status)
        {0x10000000, POLL_READ_OTHER},      // cartridge ROM
        {0x1FC007FC, POLL_READ_OTHER},      // PIF RAM
    };
    for (const Read &r : reads)
    {
        EXPECT_EQ(poll_read_class(r.phys), r.cls) << std::hex << r.phys;
    }
    // RDRAM reads leave the turn's classes as they were; the uncached alias is the same address.
    poll_state ps{};
    poll_note_read(&ps, 0x80001000);
    poll_note_read(&ps, 0xA07FFFFC);
    EXPECT_EQ(ps.reads, 0u);
    poll_note_read(&ps, 0xA4400010);
    poll_note_read(&ps, 0xA404001C);
    EXPECT_EQ(ps.reads, uint32_t(POLL_READ_VI_CURRENT | POLL_READ_OTHER));
}
