// The progress block: round trip of hit counts, the empty block and damaged blocks.
#include <gtest/gtest.h>

#include "frontend/5_host/cheevos/runtime/ach_test_memory.h"

namespace
{

// Owns one runtime from ach_runtime_init to ach_runtime_destroy, together with the memory its
// frames read. A test that needs a second, independent runtime simply declares another Rt.
struct Rt
{
    ach_runtime_t rt;
    AchMemory mem;
    Rt()
    {
        ach_runtime_init(&rt);
    }
    ~Rt()
    {
        ach_runtime_destroy(&rt);
    }
    // Bytes written here stay in mem, so a later frame() without arguments runs on the same
    // values. In the round trip, 0x10 is set once and still yields a hit in each of the following
    // frames.
    void frame(std::initializer_list<std::pair<int, uint8_t>> b = {})
    {
        for (auto &x : b)
            mem[x.first] = x.second;
        // No event handler is passed: these tests look at trigger states and hit counts directly.
        ach_runtime_do_frame(&rt, nullptr, nullptr, AchMemory::peek, &mem);
    }
    std::vector<uint8_t> save()
    {
        // The buffer takes its length from the size call on the same runtime, so no frame may run
        // between the two calls.
        std::vector<uint8_t> block((size_t)ach_runtime_progress_size(&rt));
        EXPECT_EQ(ach_runtime_progress_serialize(&rt, block.data()), ACH_OK);
        return block;
    }
    // The index is the slot in activation order, not the achievement id: in the round trip, id 1
    // is trigger(0).
    ach_trigger_t *trigger(size_t i)
    {
        return rt.triggers[i].trigger;
    }
};

TEST(AchProgress, EmptyRuntimeWritesThirtySixBytes)
{
    Rt r;
    // Four header bytes are followed by an MREF tag at 4 and its size at 8. Without references no
    // entries follow, so DONE starts at 12 and takes the remaining 24 bytes.
    std::vector<uint8_t> block = r.save();
    ASSERT_EQ(block.size(), 36u);
    EXPECT_EQ(memcmp(block.data(), "QVP\n", 4), 0);
    EXPECT_EQ(memcmp(block.data() + 4, "MREF", 4), 0);
    EXPECT_EQ(memcmp(block.data() + 12, "DONE", 4), 0);
    EXPECT_EQ(ach_runtime_progress_deserialize(&r.rt, block.data(), block.size()), ACH_OK);
}

TEST(AchProgress, RoundTripResumesHitsAndSkipsChangedDefinitions)
{
    Rt r;
    ASSERT_EQ(ach_runtime_activate_achievement(&r.rt, 1, "0xH10=1(5)_d0xH11=3"), ACH_OK);
    ASSERT_EQ(ach_runtime_activate_achievement(&r.rt, 2, "0xH12=1"), ACH_OK);
    ASSERT_EQ(ach_runtime_activate_achievement(&r.rt, 3, "I:0xH13_0xH00=9(4)"), ACH_OK);
    // With memory still zero, the three definitions are false once and leave the waiting state.
    // The next three frames then count hits for ids 1 and 3.
    r.frame();
    // 0x13 now points to 0x20, where the 9 lies, so the indirect condition of id 3 gets its first
    // hit here, as does 0xH10=1. Three such frames give 3 hits, still below the targets 5 and 4.
    r.frame({{0x10, 1}, {0x20, 9}, {0x13, 0x20}});
    r.frame({{0x11, 3}});
    r.frame({{0x12, 1}}); // achievement 2 fires: it writes no chunk
    ASSERT_EQ(r.trigger(1)->state, ACH_TRIGGER_STATE_TRIGGERED);
    const uint32_t hits = r.trigger(0)->requirement->conditions->current_hits;
    const uint32_t ind = r.trigger(2)->requirement->conditions->next->current_hits;
    ASSERT_EQ(hits, 3u);
    ASSERT_EQ(ind, 3u);
    std::vector<uint8_t> block = r.save();

    ach_runtime_reset(&r.rt);
    // Set by hand, because the reset cleared it. The block has no chunk for id 2, so the load must
    // leave this state alone.
    r.trigger(1)->state = ACH_TRIGGER_STATE_TRIGGERED;
    // The live value of 0x11 becomes 0, so a 3 found after the load can come only from the block.
    r.frame({{0x11, 0}});
    ASSERT_EQ(ach_runtime_progress_deserialize(&r.rt, block.data(), block.size()), ACH_OK);
    EXPECT_EQ(r.trigger(0)->requirement->conditions->current_hits, hits);
    EXPECT_EQ(r.trigger(2)->requirement->conditions->next->current_hits, ind);
    EXPECT_EQ(r.trigger(0)->state, ACH_TRIGGER_STATE_ACTIVE);
    EXPECT_EQ(r.trigger(1)->state, ACH_TRIGGER_STATE_TRIGGERED); // untouched
    // The reference values came back too: the delta of 0x11 is the saved one.
    ach_memref_t *m = r.rt.memrefs;
    while (m && m->address != 0x11)
        m = m->next;
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->value, 3u);

    // A definition with another text starts over.
    Rt other;
    ASSERT_EQ(ach_runtime_activate_achievement(&other.rt, 1, "0xH10=1(6)_d0xH11=3"), ACH_OK);
    other.frame();
    // One hit is collected first, so the 0 expected below proves that the load cleared it. The
    // text differs only in its target, 6 instead of 5, and that is enough to reject the saved
    // hits.
    other.frame({{0x10, 1}});
    ASSERT_EQ(ach_runtime_progress_deserialize(&other.rt, block.data(), block.size()), ACH_OK);
    EXPECT_EQ(other.trigger(0)->requirement->conditions->current_hits, 0u);
    EXPECT_EQ(other.trigger(0)->state, ACH_TRIGGER_STATE_WAITING);
}

TEST(AchProgress, DamagedBlocksAreRefusedAndLeaveTheRuntimeReset)
{
    Rt r;
    ASSERT_EQ(ach_runtime_activate_achievement(&r.rt, 1, "0xH10=1(5)"), ACH_OK);
    r.frame();
    r.frame({{0x10, 1}});
    std::vector<uint8_t> good = r.save();

    // Can be called repeatedly on the same runtime: byte 0x10 stays 1, so the frame at the start
    // gives the freshly reset trigger a new hit, and the zero checked afterwards is the work of
    // the refused load. A failed ASSERT_GT leaves just the lambda, not the test.
    auto expect_refused = [&](std::vector<uint8_t> block, const char *what)
    {
        r.frame();
        ASSERT_GT(r.trigger(0)->requirement->conditions->current_hits, 0u);
        EXPECT_EQ(ach_runtime_progress_deserialize(&r.rt, block.data(), block.size()),
                  ACH_INVALID_STATE)
            << what;
        EXPECT_EQ(r.trigger(0)->requirement->conditions->current_hits, 0u) << what;
        EXPECT_EQ(r.trigger(0)->state, ACH_TRIGGER_STATE_WAITING) << what;
    };
    // Damages one byte at a time, so each position in the block, be it tag, size or payload, has
    // to be covered by some check in the loader.
    for (size_t i = 0; i < good.size(); i++)
    {
        std::vector<uint8_t> flipped = good;
        flipped[i] ^= 0x40;
        expect_refused(flipped, ("byte " + std::to_string(i)).c_str());
    }
    expect_refused(std::vector<uint8_t>(good.begin(), good.end() - 1), "truncated");
    std::vector<uint8_t> big_mref = good;
    big_mref[8] = 0xF0; // MREF claims more entries than the block holds
    expect_refused(big_mref, "MREF size");
    // A valid header, then an unrecognised tag whose size field is not zero although the block
    // ends right after it. The loader must compare the size with what is left before it skips the
    // chunk.
    std::vector<uint8_t> unknown = {'Q', 'V', 'P', 0x0A, 'X', 'Y', 'Z', 'W', 0, 0, 1, 0};
    expect_refused(unknown, "large unknown chunk");
}

} // namespace
