// Values in both syntaxes, the leaderboard state machine and the value formats.
#include <gtest/gtest.h>

#include "frontend/5_host/cheevos/runtime/ach_test_memory.h"

namespace
{

// An underscore adds terms and a dollar sign takes the larger operand, so bytes 3 and 9 give 9 in
// either order. A factor of 0.5 drops the fraction: 7 becomes 3.5 and then 3. B: subtracts, so 10
// at 0x10 less 3 at 0x11 leaves 7.
TEST(AchValue, BothSyntaxesOnScriptedMemory)
{
    struct Case
    {
        const char *text;
        uint8_t b10, b11;
        int32_t expect;
    } cases[] = {
        {"0xH10_0xH11", 3, 4, 7},
        {"0xH10*2_0xH11", 3, 4, 10},
        {"0xH10*0.5", 7, 0, 3},
        {"0xH10*-1", 7, 0, -7},
        {"0xH10$0xH11", 3, 9, 9},
        {"0xH10$0xH11", 9, 3, 9},
        {"M:0xH10", 5, 0, 5},
        {"A:0xH10_M:0xH11", 5, 6, 11},
        {"M:0xH10$M:0xH11", 5, 6, 6},
        {"B:0xH11_M:0xH10", 10, 3, 7},
        {"12", 0, 0, 12},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.text);
        auto v = ach_make_value(c.text);
        // A fatal assertion, because the evaluation below needs a parsed definition; the size is
        // printed to show what the parser returned.
        ASSERT_NE(v.def, nullptr) << v.size;
        AchMemory mem;
        mem[0x10] = c.b10;
        mem[0x11] = c.b11;
        EXPECT_EQ(ach_value_evaluate(v.def, AchMemory::peek, &mem), c.expect);
    }
}

TEST(AchValue, Errors)
{
    struct Case
    {
        const char *text;
        // Parse errors come back through the same return value as the size, so the code is
        // compared directly.
        int expect;
    } cases[] = {
        {"A:0xH10", ACH_MISSING_VALUE_MEASURED},       {"M:0xH10_0xH11=1", ACH_INVALID_VALUE_FLAG},
        {"M:0xH10_T:0xH11=1", ACH_INVALID_VALUE_FLAG}, {"M:0xH10SM:0xH11", ACH_INVALID_VALUE_FLAG},
        {"M:0xH10_M:0xH11", ACH_MULTIPLE_MEASURED},    {"0xH10!1", ACH_INVALID_OPERATOR},
        {"0xZ10", ACH_INVALID_MEMORY_OPERAND},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ach_value_size(c.text), c.expect) << c.text;
    // A legacy term too long for its work buffer is refused, not cut.
    std::string long_term = "0xH10*" + std::string(70, '1');
    // The term is 76 characters long. The sign alone is checked, so the exact error code is left
    // open.
    EXPECT_LT(ach_value_size(long_term.c_str()), 0);
}

TEST(AchValue, HitCountsResetsAndPausedGroups)
{
    // A measured comparison yields its hit count rather than the byte. The count lives in the
    // definition between evaluations, so the order of the calls below matters.
    auto v = ach_make_value("R:0xH11=1_M:0xH10=1");
    ASSERT_NE(v.def, nullptr);
    AchMemory mem;
    mem[0x10] = 1;
    EXPECT_EQ(ach_value_evaluate(v.def, AchMemory::peek, &mem), 1);
    EXPECT_EQ(ach_value_evaluate(v.def, AchMemory::peek, &mem), 2);
    mem[0x11] = 1;
    // The reset wins although 0x10 still matches, and the next evaluation counts from 1 again, not
    // from 3.
    EXPECT_EQ(ach_value_evaluate(v.def, AchMemory::peek, &mem), 0);
    mem[0x11] = 0;
    EXPECT_EQ(ach_value_evaluate(v.def, AchMemory::peek, &mem), 1);

    // The memory is shared with the part above, which left 0x11 at 0, so this group starts
    // unpaused.
    auto p = ach_make_value("P:0xH11=1_M:0xH10");
    ASSERT_NE(p.def, nullptr);
    mem[0x10] = 7;
    EXPECT_EQ(ach_value_evaluate(p.def, AchMemory::peek, &mem), 7);
    mem[0x11] = 1;
    mem[0x10] = 9;
    EXPECT_EQ(ach_value_evaluate(p.def, AchMemory::peek, &mem), 7); // paused: keeps its value
}

// Parsed board, memory and value persist across frame() calls, so a test is a sequence in which
// each step depends on those before it.
struct Board
{
    AchParsed<ach_lboard_t> p;
    AchMemory mem;
    // Starts at a value no byte can give, which makes an evaluation that writes 0 visible.
    int32_t value = -1;
    // Parsing is not checked here; a test must assert p.def before it calls frame().
    explicit Board(const char *text) : p(ach_make_lboard(text)) {}
    int frame(uint8_t sta, uint8_t can, uint8_t sub, uint8_t val)
    {
        mem[0x10] = sta;
        mem[0x11] = can;
        mem[0x12] = sub;
        mem[0x13] = val;
        return ach_lboard_evaluate(p.def, &value, AchMemory::peek, &mem);
    }
};

// Start, cancel, submit and value each read their own byte, matching the argument order of
// frame().
const char *kBoard = "STA:0xH10=1::CAN:0xH11=1::SUB:0xH12=1::VAL:0xH13";

TEST(AchLboard, ParseKeysAndErrors)
{
    EXPECT_GT(ach_lboard_size(kBoard), 0);
    // Keys may be lower case and come in any order, here fully reversed.
    EXPECT_GT(ach_lboard_size("val:0xH13::sub:0xH12=1::can:0xH11=1::sta:0xH10=1"), 0);
    EXPECT_GT(ach_lboard_size("PRO:0xH14::STA:0xH10=1::CAN:0xH11=1::SUB:0xH12=1::VAL:M:0xH13"), 0);
    struct Case
    {
        const char *text;
        // A duplicate or unknown field is reported ahead of missing ones: two STA fields alone
        // give the duplicate error, although cancel, submit and value are absent too.
        int expect;
    } cases[] = {
        {"STA:0xH10=1::SUB:0xH12=1::VAL:0xH13", ACH_MISSING_CANCEL},
        {"CAN:0xH11=1::SUB:0xH12=1::VAL:0xH13", ACH_MISSING_START},
        {"STA:0xH10=1::CAN:0xH11=1::VAL:0xH13", ACH_MISSING_SUBMIT},
        {"STA:0xH10=1::CAN:0xH11=1::SUB:0xH12=1", ACH_MISSING_VALUE},
        {"STA:0xH10=1::STA:0xH10=1", ACH_DUPLICATED_START},
        {"CAN:0xH10=1::CAN:0xH10=1", ACH_DUPLICATED_CANCEL},
        {"SUB:0xH10=1::SUB:0xH10=1", ACH_DUPLICATED_SUBMIT},
        {"VAL:0xH10::VAL:0xH10", ACH_DUPLICATED_VALUE},
        {"PRO:0xH10::PRO:0xH10", ACH_DUPLICATED_PROGRESS},
        {"STA:0xH10=1::XYZ:1", ACH_INVALID_LBOARD_FIELD},
        {"ST", ACH_INVALID_LBOARD_FIELD},
        {"STA:0xH10=1::CAN:0xH11=1::SUB:0xH12=1::VAL:A:0xH10", ACH_MISSING_VALUE_MEASURED},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ach_lboard_size(c.text), c.expect) << c.text;
}

TEST(AchLboard, StateMachine)
{
    Board b(kBoard);
    ASSERT_NE(b.p.def, nullptr);
    EXPECT_EQ(b.frame(1, 0, 0, 5), ACH_LBOARD_STATE_INACTIVE); // start true at first: waits
    // The value byte holds 5, but a board that is not running reports 0.
    EXPECT_EQ(b.value, 0);
    // The returned state and the stored one can differ: the caller is told inactive while the
    // board itself waits for start to turn false.
    EXPECT_EQ(b.p.def->state, ACH_LBOARD_STATE_WAITING);
    EXPECT_EQ(b.frame(0, 0, 0, 5), ACH_LBOARD_STATE_ACTIVE);
    EXPECT_EQ(b.frame(1, 0, 0, 5), ACH_LBOARD_STATE_STARTED);
    EXPECT_EQ(b.value, 5);
    // Start need not stay true once the attempt runs, and the value follows memory from 5 to 8.
    EXPECT_EQ(b.frame(0, 0, 0, 8), ACH_LBOARD_STATE_STARTED);
    EXPECT_EQ(b.value, 8);
    EXPECT_EQ(b.frame(0, 1, 1, 8), ACH_LBOARD_STATE_CANCELED); // cancel wins over submit
    EXPECT_EQ(b.frame(0, 0, 0, 8), ACH_LBOARD_STATE_ACTIVE);
    EXPECT_EQ(b.frame(1, 0, 1, 9), ACH_LBOARD_STATE_TRIGGERED); // no started frame
    EXPECT_EQ(b.value, 9);
    EXPECT_EQ(b.frame(1, 0, 0, 9), ACH_LBOARD_STATE_INACTIVE); // must see start false again
    EXPECT_EQ(b.p.def->state, ACH_LBOARD_STATE_TRIGGERED);

    Board pro("STA:0xH10=1::CAN:0xH11=1::SUB:0xH12=1::VAL:0xH13::PRO:0xH14");
    ASSERT_NE(pro.p.def, nullptr);
    // A frame with start false arms the board; without it the next frame would wait instead of
    // starting.
    pro.frame(0, 0, 0, 0);
    // frame() does not write 0x14, so 42 stays in place for the frames below.
    pro.mem[0x14] = 42;
    EXPECT_EQ(pro.frame(1, 0, 0, 3), ACH_LBOARD_STATE_STARTED);
    // While the attempt runs the progress value is reported; on submit it gives way to VAL, which
    // is 3.
    EXPECT_EQ(pro.value, 42);
    EXPECT_EQ(pro.frame(0, 0, 1, 3), ACH_LBOARD_STATE_TRIGGERED);
    EXPECT_EQ(pro.value, 3);
}

TEST(AchFormat, NamesAndRenderings)
{
    struct Case
    {
        const char *name;
        // The unit depends on the format. 3601 frames at 60 a second are 60.016 seconds, cut to
        // 1:00.01, while MILLISECS counts hundredths, so 6123 is 61.23 seconds. The unknown OTHER
        // is padded like a score, but lower-case frames prints a plain number.
        int32_t value;
        const char *expect;
    } cases[] = {
        {"FRAMES", 3600, "1:00.00"},    {"TIME", 3601, "1:00.01"},
        {"SECS", 3661, "1h01:01"},      {"TIMESECS", 61, "1:01"},
        {"MILLISECS", 6123, "1:01.23"}, {"SCORE", 42, "000042"},
        {"POINTS", 7, "000007"},        {"MINUTES", 61, "1h01"},
        {"SECS_AS_MINS", 3660, "1h01"}, {"VALUE", -5, "-5"},
        {"OTHER", 1, "000001"},         {"frames", 60, "60"}, // names are case-sensitive
    };
    for (const Case &c : cases)
    {
        char buffer[32];
        int n = ach_format_value(buffer, sizeof buffer, c.value, ach_parse_format(c.name));
        EXPECT_STREQ(buffer, c.expect) << c.name;
        EXPECT_EQ(n, (int)strlen(c.expect)) << c.name;
    }
    // A short buffer is cut and still terminated; the full length comes back.
    char small[4];
    // Four bytes hold three characters and the terminator, while the returned 7 is the length of
    // 1:01.23.
    EXPECT_EQ(ach_format_value(small, sizeof small, 6123, ACH_FORMAT_CENTISECS), 7);
    EXPECT_STREQ(small, "1:0");
}

} // namespace
