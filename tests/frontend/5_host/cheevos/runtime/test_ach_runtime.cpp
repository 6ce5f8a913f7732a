// The runtime: activation by id and MD5, shared references, per-frame events and reset.
#include <gtest/gtest.h>

#include "frontend/5_host/cheevos/runtime/ach_test_memory.h"

namespace
{

// Runs a runtime on scripted memory and records what it reports. events and values are filled in
// step: values[i] belongs to events[i], and both cover just the latest frame.
struct Runtime
{
    ach_runtime_t rt;
    AchMemory mem;
    std::vector<std::pair<uint8_t, uint32_t>> events;
    std::vector<int32_t> values;
    Runtime()
    {
        ach_runtime_init(&rt);
    }
    ~Runtime()
    {
        ach_runtime_destroy(&rt);
    }
    // Static, so that it can serve as a plain callback; the Runtime comes back through the user
    // data pointer that frame() passes.
    static void handler(const ach_runtime_event_t *e, void *ud)
    {
        auto *self = static_cast<Runtime *>(ud);
        self->events.emplace_back(e->type, e->id);
        self->values.push_back(e->value);
    }
    // Writes the bytes, which persist into later frames, then runs one frame and returns a copy of
    // its events. The copy stays valid when the next call clears the member.
    std::vector<std::pair<uint8_t, uint32_t>>
    frame(std::initializer_list<std::pair<int, uint8_t>> b = {})
    {
        for (auto &x : b)
            mem[x.first] = x.second;
        // Cleared before the frame, so events of an earlier one cannot leak into the result.
        events.clear();
        values.clear();
        ach_runtime_do_frame(&rt, handler, this, AchMemory::peek, &mem);
        return events;
    }
};

using Events = std::vector<std::pair<uint8_t, uint32_t>>;

TEST(AchRuntime, AchievementEventsInOrder)
{
    Runtime r;
    ASSERT_EQ(ach_runtime_activate_achievement(&r.rt, 1, "0xH10=1"), ACH_OK);
    ASSERT_EQ(ach_runtime_activate_achievement(&r.rt, 2, "0xH11=1_T:0xH10=1"), ACH_OK);
    // Id 1 is true at once and has to be false before it may fire, so it stays waiting without an
    // event. Id 2 is false because 0x11 is 0, and so becomes active.
    EXPECT_EQ(r.frame({{0x10, 1}}), (Events{{ACH_RUNTIME_EVENT_ACHIEVEMENT_ACTIVATED, 2}}));
    // Now 0x10 = 0 makes id 1 false for the first time, which activates it, while id 2 lacks just
    // its trigger-flag condition and is primed.
    EXPECT_EQ(r.frame({{0x10, 0}, {0x11, 1}}),
              (Events{{ACH_RUNTIME_EVENT_ACHIEVEMENT_PRIMED, 2},
                      {ACH_RUNTIME_EVENT_ACHIEVEMENT_ACTIVATED, 1}}));
    // Last activated first; primed to triggered raises unprimed before triggered.
    EXPECT_EQ(r.frame({{0x10, 1}}), (Events{{ACH_RUNTIME_EVENT_ACHIEVEMENT_UNPRIMED, 2},
                                            {ACH_RUNTIME_EVENT_ACHIEVEMENT_TRIGGERED, 2},
                                            {ACH_RUNTIME_EVENT_ACHIEVEMENT_TRIGGERED, 1}}));
    // Both conditions still hold, but a triggered achievement raises nothing more.
    EXPECT_TRUE(r.frame().empty());

    // Shared references: both definitions read 0x10 through one reference.
    int count = 0;
    for (ach_memref_t *m = r.rt.memrefs; m; m = m->next)
        count++;
    // Three operands use two addresses, so the list holds one reference for 0x10 and one for 0x11.
    EXPECT_EQ(count, 2);

    ach_runtime_reset(&r.rt);
    // A reset takes even a triggered achievement back to waiting, so it must be false once more
    // before it can fire again.
    EXPECT_EQ(r.rt.triggers[0].trigger->state, ACH_TRIGGER_STATE_WAITING);
}

TEST(AchRuntime, ActivationByIdAndText)
{
    Runtime r;
    ASSERT_EQ(ach_runtime_activate_achievement(&r.rt, 7, "0xH10=1"), ACH_OK);
    ach_trigger_t *first = r.rt.triggers[0].trigger;
    // Same id and same text: the activation succeeds but keeps the existing slot and trigger, as
    // the unchanged count and pointer show.
    ASSERT_EQ(ach_runtime_activate_achievement(&r.rt, 7, "0xH10=1"), ACH_OK);
    EXPECT_EQ(r.rt.trigger_count, 1u);
    EXPECT_EQ(r.rt.triggers[0].trigger, first);

    // A new text replaces it; the old block owns shared references and stays.
    ASSERT_EQ(ach_runtime_activate_achievement(&r.rt, 7, "0xH11=1"), ACH_OK);
    EXPECT_EQ(r.rt.trigger_count, 2u);
    // The replaced slot is kept with a null trigger, so code that walks triggers must expect null
    // entries.
    EXPECT_EQ(r.rt.triggers[0].trigger, nullptr);
    // Back to the first text: the kept block is reused without a parse.
    ASSERT_EQ(ach_runtime_activate_achievement(&r.rt, 7, "0xH10=1"), ACH_OK);
    EXPECT_EQ(r.rt.triggers[0].trigger, first);

    // A failed parse leaves the runtime as it was, shared list included.
    int refs = 0;
    for (ach_memref_t *m = r.rt.memrefs; m; m = m->next)
        refs++;
    // The bad condition comes third, after two addresses that are new to the runtime. Neither may
    // remain in the shared list when the activation fails.
    EXPECT_EQ(ach_runtime_activate_achievement(&r.rt, 8, "0xH20=1_0xH21=1_X:0"),
              ACH_INVALID_CONDITION_TYPE);
    EXPECT_EQ(ach_runtime_activate_achievement(&r.rt, 9, nullptr), ACH_INVALID_MEMORY_OPERAND);
    int after = 0;
    for (ach_memref_t *m = r.rt.memrefs; m; m = m->next)
        after++;
    EXPECT_EQ(after, refs);
    EXPECT_EQ(r.rt.trigger_count, 2u);
    // Id 10 is the first to use 0x22 and owns its reference. Id 11 borrows it and owns none, so
    // its slot, the last one, can be dropped below.
    ASSERT_EQ(ach_runtime_activate_achievement(&r.rt, 10, "0xH22=1"), ACH_OK);
    EXPECT_EQ(ach_runtime_activate_achievement(&r.rt, 11, "0xH22=2"), ACH_OK);

    // Deactivating an entry that owns no references removes it.
    uint32_t before = r.rt.trigger_count;
    // Takes a slot index, not an achievement id.
    ach_runtime_deactivate_achievement(&r.rt, before - 1);
    EXPECT_EQ(r.rt.trigger_count, before - 1);
}

TEST(AchRuntime, LeaderboardEvents)
{
    Runtime r;
    ASSERT_EQ(
        ach_runtime_activate_lboard(&r.rt, 5, "STA:0xH10=1::CAN:0xH11=1::SUB:0xH12=1::VAL:0xH13"),
        ACH_OK);
    // The start condition is false for one frame before it turns true.
    r.frame();
    // The event for the start already carries the current value, 4.
    EXPECT_EQ(r.frame({{0x10, 1}, {0x13, 4}}), (Events{{ACH_RUNTIME_EVENT_LBOARD_STARTED, 5}}));
    EXPECT_EQ(r.values, (std::vector<int32_t>{4}));
    EXPECT_TRUE(r.frame().empty()); // unchanged value: no update
    EXPECT_EQ(r.frame({{0x13, 6}}), (Events{{ACH_RUNTIME_EVENT_LBOARD_UPDATED, 5}}));
    // Submitting reports the value once more, still 6 from the frame before.
    EXPECT_EQ(r.frame({{0x12, 1}}), (Events{{ACH_RUNTIME_EVENT_LBOARD_TRIGGERED, 5}}));
    EXPECT_EQ(r.values, (std::vector<int32_t>{6}));
    // With just a start part, the missing cancel part is the error reported.
    EXPECT_EQ(ach_runtime_activate_lboard(&r.rt, 6, "STA:0xH10=1"), ACH_MISSING_CANCEL);
}

TEST(AchRuntime, RichPresenceSharesValuesAndReplacesScripts)
{
    Runtime r;
    char out[256];
    // Without a script the call still terminates the buffer and returns 0.
    EXPECT_EQ(ach_runtime_get_richpresence(&r.rt, out, sizeof out, AchMemory::peek, &r.mem), 0);
    EXPECT_STREQ(out, "");
    ASSERT_EQ(ach_runtime_activate_richpresence(
                  &r.rt, "Format:N\nFormatType=VALUE\nDisplay:\n?0xH11=1?Menu\nAt @N(0xH10_v1)"),
              ACH_OK);
    // The value adds the constant 1 to the byte, so 2 is shown as 3.
    r.mem[0x10] = 2;
    r.frame();
    ach_runtime_get_richpresence(&r.rt, out, sizeof out, AchMemory::peek, &r.mem);
    EXPECT_STREQ(out, "At 3");
    r.frame({{0x11, 1}});
    ach_runtime_get_richpresence(&r.rt, out, sizeof out, AchMemory::peek, &r.mem);
    EXPECT_STREQ(out, "Menu");
    EXPECT_EQ(ach_runtime_activate_richpresence(&r.rt, "Display:\n"), ACH_MISSING_DISPLAY_STRING);
    ach_runtime_get_richpresence(&r.rt, out, sizeof out, AchMemory::peek, &r.mem);
    EXPECT_STREQ(out, "Menu"); // a failed activation keeps the script in use
    ASSERT_EQ(ach_runtime_activate_richpresence(&r.rt, "Display:\nPlain"), ACH_OK);
    ach_runtime_get_richpresence(&r.rt, out, sizeof out, AchMemory::peek, &r.mem);
    EXPECT_STREQ(out, "Plain");
}

// Addresses without memory behind them: their references stop being refreshed and what uses
// them is disabled once, with the address, while the rest runs on.
TEST(AchRuntime, InvalidAddressesDisableTheirDefinitions)
{
    Runtime r;
    ASSERT_EQ(ach_runtime_activate_achievement(&r.rt, 1, "0xH10=1"), ACH_OK);
    ASSERT_EQ(ach_runtime_activate_achievement(&r.rt, 2, "0xH10=2_0xH9000=1"), ACH_OK);
    ASSERT_EQ(
        ach_runtime_activate_lboard(&r.rt, 3, "STA:0xH10=1::CAN:0xH10=2::SUB:0xH10=3::VAL:0xH8000"),
        ACH_OK);
    ASSERT_EQ(
        ach_runtime_activate_lboard(&r.rt, 4, "STA:0xH10=1::CAN:0xH10=2::SUB:0xH10=3::VAL:0xH11"),
        ACH_OK);
    // Returns nonzero for an address that has memory. It captures nothing, so it converts to the
    // function pointer the call takes.
    auto below_0x100 = [](uint32_t address, void *) { return address < 0x100 ? 1 : 0; };
    // Two of the four addresses fail the check, 0x9000 and 0x8000. Their references leave the list
    // here, but the disabled events are raised by the next frame.
    ach_runtime_invalidate_addresses(&r.rt, below_0x100, nullptr);
    int refs = 0;
    for (ach_memref_t *m = r.rt.memrefs; m; m = m->next)
    {
        EXPECT_LT(m->address, 0x100u);
        refs++;
    }
    EXPECT_EQ(refs, 2);
    r.frame();
    // Achievements are reported from the last activated to the first, then the leaderboards.
    // Leaderboard 4 is intact and its start condition is still false, so it reports nothing.
    EXPECT_EQ(r.events, (Events{{ACH_RUNTIME_EVENT_ACHIEVEMENT_DISABLED, 2},
                                {ACH_RUNTIME_EVENT_ACHIEVEMENT_ACTIVATED, 1},
                                {ACH_RUNTIME_EVENT_LBOARD_DISABLED, 3}}));
    // For the disabled events the value is the address that failed; the activation between them
    // carries 0.
    EXPECT_EQ(r.values, (std::vector<int32_t>{0x9000, 0, 0x8000}));
    // Leaderboard 3 has the same start condition as 4 but stays silent, and neither disabled
    // definition is reported a second time.
    EXPECT_EQ(r.frame({{0x10, 1}}), (Events{{ACH_RUNTIME_EVENT_ACHIEVEMENT_TRIGGERED, 1},
                                            {ACH_RUNTIME_EVENT_LBOARD_STARTED, 4}}));
    // A definition activated afterwards still gets its references appended to the list.
    ASSERT_EQ(ach_runtime_activate_achievement(&r.rt, 5, "0xH20=7"), ACH_OK);
    // 0x20 must be seen at another value first; the trigger then leaves its waiting state and can
    // fire when the byte becomes 7.
    r.frame({{0x20, 0}});
    EXPECT_EQ(r.frame({{0x20, 7}}), (Events{{ACH_RUNTIME_EVENT_ACHIEVEMENT_TRIGGERED, 5}}));
}

} // namespace
