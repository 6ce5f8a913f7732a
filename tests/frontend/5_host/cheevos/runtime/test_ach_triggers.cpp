// Conditions, groups and triggers on scripted memory, frame by frame.
#include <gtest/gtest.h>

#include "frontend/5_host/cheevos/runtime/ach_test_memory.h"

namespace
{

// Keeps a parsed trigger together with the memory it is tested on. The definition is null if the
// text did not parse, so it must be checked before the arrow operator or frame() is used on
// doubtful text.
struct Trigger
{
    AchParsed<ach_trigger_t> p;
    AchMemory mem;
    explicit Trigger(const char *text) : p(ach_make_trigger(text)) {}
    // Lets a test read trigger fields with an arrow, as in t->state, and run frames with a dot, as
    // in t.frame().
    ach_trigger_t *operator->()
    {
        return p.def;
    }
    // Sets the given bytes and runs one frame; returns the result of the test.
    int frame(std::initializer_list<std::pair<int, uint8_t>> bytes = {})
    {
        // Bytes not named in the call keep their value from the frame before, so a condition once
        // made true stays true until its byte is changed.
        for (auto &b : bytes)
            mem[b.first] = b.second;
        // The result describes this frame and can differ from the stored state: a frame may return
        // RESET while the trigger itself is ACTIVE.
        return ach_trigger_test(p.def, AchMemory::peek, &mem);
    }
};

TEST(AchTriggerParse, ErrorsOfBadDefinitions)
{
    // Arithmetic is accepted on modifiers such as A: but not on a plain comparison, so 0xH1234*2=3
    // is refused. The limit of one measured condition spans groups: the second M: is an error even
    // in an alternative. A measured target must be a constant.
    struct Case
    {
        const char *text;
        int expect;
    } cases[] = {
        {"0xH1234=f0.5", ACH_INVALID_COMPARISON},
        {"f0.5=1", ACH_INVALID_COMPARISON},
        {"A:f1.5", ACH_INVALID_FP_OPERAND},
        {"M:0xH1234", ACH_INVALID_OPERATOR},
        {"0xH1234", ACH_INVALID_OPERATOR},
        {"0xH1234*2=3", ACH_INVALID_OPERATOR},
        {"M:0xH1234=1_M:0xH1235=1", ACH_MULTIPLE_MEASURED},
        {"M:0xH1234=0xH1235", ACH_INVALID_MEASURED_TARGET},
        {"M:0xH1234>=10SM:0xH1235>=11", ACH_MULTIPLE_MEASURED},
        {"0xH1234=1(", ACH_INVALID_REQUIRED_HITS},
        {"0xH1234=1(3", ACH_INVALID_REQUIRED_HITS},
        {"0xH1234=1.3", ACH_INVALID_REQUIRED_HITS},
        {"X:0xH1234=1", ACH_INVALID_CONDITION_TYPE},
        {"0xH1234s0xH1=1", ACH_INVALID_OPERATOR},
        {"0xH1234!0", ACH_INVALID_OPERATOR},
        {"0xH1234?1", ACH_INVALID_OPERATOR},
        {"@1=1", ACH_INVALID_LUA_OPERAND},
        {"0xH1=h0x1", ACH_INVALID_CONST_OPERAND},
        {"0xQ=1", ACH_INVALID_MEMORY_OPERAND},
    };
    // Sizing parses the whole text, so a bad definition is refused before memory is laid out for
    // it.
    for (const Case &c : cases)
        EXPECT_EQ(ach_trigger_size(c.text), c.expect) << c.text;
}

TEST(AchTriggerParse, ShapesOfValidDefinitions)
{
    Trigger eq("0xH1234=5"), eqeq("0xH1234==5");
    ASSERT_TRUE(eq.p.def && eqeq.p.def);
    EXPECT_EQ(eq->requirement->conditions->oper, ACH_OPERATOR_EQ);
    EXPECT_EQ(eqeq->requirement->conditions->oper, ACH_OPERATOR_EQ);
    EXPECT_EQ(eq->requirement->conditions->next, nullptr);
    EXPECT_EQ(eq->state, ACH_TRIGGER_STATE_WAITING);

    // A text that starts with S has no core group: requirement stays null and both groups hang in
    // the alternative list. Code that reads requirement must allow for that.
    Trigger alts("S0xH1234=1S0xH1235=1");
    ASSERT_TRUE(alts.p.def);
    EXPECT_EQ(alts->requirement, nullptr);
    ASSERT_NE(alts->alternative, nullptr);
    EXPECT_NE(alts->alternative->next, nullptr);

    Trigger m1("M:0xH1234>=10"), m2("M:0xH1234=1(5)"), hits("0xH1234=1.3.");
    ASSERT_TRUE(m1.p.def && m2.p.def && hits.p.def);
    // The target comes from the compared constant when there is no hit count, and from the hit
    // count when there is one: 10 for >=10, but 5 for =1(5).
    EXPECT_EQ(m1->measured_target, 10u);
    EXPECT_EQ(m2->measured_target, 5u);
    EXPECT_EQ(hits->requirement->conditions->required_hits, 3u);
    EXPECT_TRUE(hits->has_required_hits);

    // A comparison on an add-source is dropped; its right operand becomes 0.
    Trigger add("A:0xH1234=5_0xH1235=10");
    ASSERT_TRUE(add.p.def);
    EXPECT_EQ(add->requirement->conditions->oper, ACH_OPERATOR_NONE);

    // The output pass never needs more than the sizing pass counted.
    EXPECT_GT(add.p.size, 0);
}

TEST(AchTrigger, WaitsUntilFalseOnceThenFires)
{
    Trigger t("0xH10=1");
    // True on its very first frame, so it does not fire. This keeps a trigger from going off on
    // memory that already matched when it was activated.
    EXPECT_EQ(t.frame({{0x10, 1}}), ACH_TRIGGER_STATE_WAITING);
    EXPECT_EQ(t->state, ACH_TRIGGER_STATE_WAITING);
    EXPECT_EQ(t.frame({{0x10, 0}}), ACH_TRIGGER_STATE_ACTIVE);
    EXPECT_EQ(t.frame({{0x10, 1}}), ACH_TRIGGER_STATE_TRIGGERED);
    EXPECT_EQ(t.frame({{0x10, 0}}), ACH_TRIGGER_STATE_INACTIVE); // triggered is final
    EXPECT_EQ(t->state, ACH_TRIGGER_STATE_TRIGGERED);

    // An empty definition has no condition that could be false, so it never leaves the waiting
    // state.
    Trigger empty("");
    ASSERT_TRUE(empty.p.def);
    for (int i = 0; i < 3; i++)
        EXPECT_EQ(empty.frame(), ACH_TRIGGER_STATE_WAITING);
}

TEST(AchTrigger, AlternativesAddSourceAndChains)
{
    // The bytes for one frame and whether the trigger fires in it. Since a triggered trigger is
    // final, a firing step has to be the last of its case.
    struct Step
    {
        uint8_t b10, b11;
        bool fires;
    };
    struct Case
    {
        // Worked values: B: subtracts, so 2 and 5 give 5 - 2 = 3; *2 turns 3 and 4 into 6 + 4 =
        // 10; &h3 keeps 3 of 7.
        const char *text;
        std::vector<Step> steps; // after a first frame with both bytes 0
    } cases[] = {
        {"S0xH10=1S0xH11=1", {{0, 0, false}, {0, 1, true}}},
        {"A:0xH10=5_0xH11=10", {{4, 5, false}, {5, 5, true}}},
        {"B:0xH10_0xH11=3", {{2, 5, true}}},
        {"A:0xH10*2_0xH11=10", {{3, 3, false}, {3, 4, true}}},
        {"A:0xH10*f0.5_0xH11=3", {{5, 0, false}, {5, 1, true}}}, // 2.5 truncates to 2
        {"A:0xH10/0_0xH11=1", {{9, 1, true}}},                   // division by 0 gives 0
        {"A:0xH10&h3_0xH11=3", {{7, 0, true}}},
        {"N:0xH10=1_0xH11=1", {{1, 0, false}, {0, 1, false}, {1, 1, true}}},
        {"O:0xH10=1_0xH11=1", {{0, 0, false}, {0, 1, true}}},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.text);
        Trigger t(c.text);
        ASSERT_TRUE(t.p.def);
        // The definitions are all false with both bytes 0, so this frame moves the trigger out of
        // waiting and the first step may already fire.
        t.frame({{0x10, 0}, {0x11, 0}});
        for (const Step &s : c.steps)
        {
            int r = t.frame({{0x10, s.b10}, {0x11, s.b11}});
            EXPECT_EQ(r == ACH_TRIGGER_STATE_TRIGGERED, s.fires) << int(s.b10) << "," << int(s.b11);
        }
    }
}

TEST(AchTrigger, HitTargetsHoldUntilReset)
{
    Trigger t("0xH10=1(3)_0xH11=1");
    t.frame();
    // 0x10 stays 1, giving one hit per frame: 1, 2, 3.
    for (int i = 0; i < 3; i++)
        t.frame({{0x10, 1}});
    EXPECT_EQ(t->requirement->conditions->current_hits, 3u);
    EXPECT_EQ(t.frame({{0x10, 0}}), ACH_TRIGGER_STATE_ACTIVE);
    EXPECT_EQ(t->requirement->conditions->current_hits, 3u); // target reached: stays true
    EXPECT_EQ(t.frame({{0x11, 1}}), ACH_TRIGGER_STATE_TRIGGERED);

    Trigger r("0xH10=1(3)_R:0xH11=1");
    r.frame();
    r.frame({{0x10, 1}});
    // The unchanged byte gives the second hit, so there is something for the reset to clear.
    r.frame();
    EXPECT_EQ(r->requirement->conditions->current_hits, 2u);
    // The reset wins although 0xH10=1 is true in the same frame, and the count drops from 2 to 0.
    EXPECT_EQ(r.frame({{0x11, 1}}), ACH_TRIGGER_STATE_RESET);
    EXPECT_EQ(r->requirement->conditions->current_hits, 0u);
    // A reset with no hits left returns the plain state.
    EXPECT_EQ(r.frame(), ACH_TRIGGER_STATE_ACTIVE);
}

TEST(AchTrigger, PrimedResetAndTriggerFlag)
{
    Trigger t("0xH10=1(2)_T:0xH11=1_R:0xH12=1");
    EXPECT_EQ(t.frame(), ACH_TRIGGER_STATE_ACTIVE);
    // First of two required hits. The next frame supplies the second and leaves the trigger-flag
    // condition as the one still false.
    EXPECT_EQ(t.frame({{0x10, 1}}), ACH_TRIGGER_STATE_ACTIVE);
    EXPECT_EQ(t.frame(), ACH_TRIGGER_STATE_PRIMED); // only the trigger-flag condition is left
    EXPECT_EQ(t.frame({{0x12, 1}}), ACH_TRIGGER_STATE_RESET);
    EXPECT_EQ(t->state, ACH_TRIGGER_STATE_ACTIVE);
    EXPECT_EQ(t->requirement->conditions->current_hits, 0u);
    // 0x10 is still 1, so counting restarts as soon as the reset condition is false: one hit here,
    // the second and the primed state in the next frame.
    EXPECT_EQ(t.frame({{0x12, 0}}), ACH_TRIGGER_STATE_ACTIVE);
    EXPECT_EQ(t.frame(), ACH_TRIGGER_STATE_PRIMED);
    EXPECT_EQ(t.frame({{0x11, 1}}), ACH_TRIGGER_STATE_TRIGGERED);

    // The flagged condition may also come first; its place in the text does not matter.
    Trigger f("T:0xH10=1_0xH11=1");
    f.frame();
    EXPECT_EQ(f.frame({{0x11, 1}}), ACH_TRIGGER_STATE_PRIMED);
    EXPECT_EQ(f.frame({{0x10, 1}}), ACH_TRIGGER_STATE_TRIGGERED);
}

TEST(AchTrigger, PauseIfAndItsHits)
{
    Trigger t("0xH10=1(5)_P:0xH11=1");
    t.frame();
    t.frame({{0x10, 1}});
    // 0x10 is still 1 in this frame, yet the hit count stays at 1, because the pause is decided
    // before the other conditions count.
    EXPECT_EQ(t.frame({{0x11, 1}}), ACH_TRIGGER_STATE_PAUSED);
    t.frame();
    t.frame();
    EXPECT_EQ(t->requirement->conditions->current_hits, 1u); // no hits while paused
    // The frame that lifts the pause counts again at once, so the total becomes 2.
    EXPECT_EQ(t.frame({{0x11, 0}}), ACH_TRIGGER_STATE_ACTIVE);
    EXPECT_EQ(t->requirement->conditions->current_hits, 2u);

    // A pause-if with a target keeps counting once true, and pauses for good at its target.
    Trigger h("0xH10=1_P:0xH11=1(2)");
    h.frame();
    h.frame({{0x11, 1}});
    // Second hit of two, so the target is reached; from here the value of 0x11 no longer matters.
    EXPECT_EQ(h.frame({{0x11, 1}}), ACH_TRIGGER_STATE_PAUSED);
    EXPECT_EQ(h.frame({{0x11, 0}}), ACH_TRIGGER_STATE_PAUSED);

    // A pause-if without target that turns false clears its own hits.
    Trigger c("0xH10=1_P:0xH11=1");
    c.frame();
    c.frame({{0x11, 1}});
    c.frame({{0x11, 0}});
    EXPECT_EQ(c->requirement->conditions->next->current_hits, 0u);

    // Modifiers written before a pause-if belong to its pass.
    Trigger m("A:0xH12_P:0xH11=2_0xH10=1");
    m.frame();
    // 0x12 + 0x11 = 1 + 1 = 2, so the pause holds. With 0x12 back at 0 the sum is 1, the pause
    // ends and 0xH10=1 can fire in the same frame.
    EXPECT_EQ(m.frame({{0x11, 1}, {0x12, 1}}), ACH_TRIGGER_STATE_PAUSED);
    EXPECT_EQ(m.frame({{0x12, 0}, {0x10, 1}}), ACH_TRIGGER_STATE_TRIGGERED);
}

TEST(AchTrigger, HitChainsAndResetNext)
{
    // add-hits: the sum of hits of both conditions reaches the target
    Trigger a("C:0xH10=1_0xH11=1(3)");
    a.frame();
    a.frame({{0x10, 1}});
    a.frame({{0x10, 0}, {0x11, 1}});
    // One hit from each condition makes 2 of the required 3, and neither is true now. The next hit
    // on 0x11 completes the sum.
    EXPECT_EQ(a.frame({{0x11, 0}}), ACH_TRIGGER_STATE_ACTIVE);
    EXPECT_EQ(a.frame({{0x11, 1}}), ACH_TRIGGER_STATE_TRIGGERED);

    // sub-hits drive the total below 0: counts as 0
    Trigger s("D:0xH10=1_0xH11=1(2)_0xH12=1");
    s.frame();
    // Four hits to subtract. 0x11 then collects two, and 2 - 4 = -2 must not wrap to a large
    // unsigned count, which would satisfy the target of 2.
    for (int i = 0; i < 4; i++)
        s.frame({{0x10, 1}});
    s.frame({{0x10, 0}, {0x11, 1}});
    // 0x12 is true here, so the hit chain is the one thing that keeps the trigger from firing.
    EXPECT_EQ(s.frame({{0x11, 1}, {0x12, 1}}), ACH_TRIGGER_STATE_ACTIVE);

    Trigger z("Z:0xH10=1_0xH11=1(5)");
    z.frame();
    z.frame({{0x11, 1}});
    z.frame();
    EXPECT_EQ(z->requirement->conditions->next->current_hits, 2u);
    uint8_t before = z->state;
    // The Z: condition clears the hits of the condition after it. The frame returns RESET, but the
    // stored state does not move.
    EXPECT_EQ(z.frame({{0x10, 1}}), ACH_TRIGGER_STATE_RESET);
    EXPECT_EQ(z->state, before);
    EXPECT_EQ(z->requirement->conditions->next->current_hits, 0u);
}

TEST(AchTrigger, AddAddressReadsDuringEvaluation)
{
    Trigger t("I:0xX10_0xH04=5");
    ASSERT_TRUE(t.p.def);
    // The pointer holds 0x20 and the condition adds offset 4, so the byte compared is the one at
    // 0x24.
    t.mem.put32(0x10, 0x20);
    t.frame();
    EXPECT_EQ(t.frame({{0x24, 5}}), ACH_TRIGGER_STATE_TRIGGERED);
    // The indirect reference is not part of the trigger's refreshed list.
    for (ach_memref_t *m = t->memrefs; m; m = m->next)
        EXPECT_FALSE(m->is_indirect);
    // Pointers past the end of memory read 0, never host memory.
    Trigger far("I:0xX10_0xH04=0_0xH14=0");
    // 0xFFFFFFF0 + 4 lies far outside the memory, so 0xH04=0 holds because the read gives 0. The
    // I: prefix applies to that one condition; 0xH14 is a direct address that the test uses to
    // hold the trigger back for one frame.
    far.mem.put32(0x10, 0xFFFFFFF0u);
    EXPECT_EQ(far.frame({{0x14, 1}}), ACH_TRIGGER_STATE_ACTIVE);
    EXPECT_EQ(far.frame({{0x14, 0}}), ACH_TRIGGER_STATE_TRIGGERED);
}

TEST(AchTrigger, MeasuredValues)
{
    Trigger t("Q:0xH12=1_M:0xH10>=10");
    ASSERT_TRUE(t.p.def);
    EXPECT_EQ(t->measured_target, 10u);
    // The measured value is the byte itself, 4 of 10, and is available though the trigger has not
    // fired.
    t.frame({{0x10, 4}, {0x12, 1}});
    EXPECT_EQ(t->measured_value, 4u);
    // 0x10 is still 4, but the Q: condition is now false and forces the measured value to 0.
    t.frame({{0x12, 0}});
    EXPECT_EQ(t->measured_value, 0u);

    // With a hit count the progress measured is the number of hits, here 2 of 5, not the byte.
    Trigger h("M:0xH10=1(5)");
    h.frame();
    h.frame({{0x10, 1}});
    h.frame();
    EXPECT_EQ(h->measured_value, 2u);
}

} // namespace
