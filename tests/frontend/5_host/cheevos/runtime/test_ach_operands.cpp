// Operands and memory references: syntax, sizes, kinds and shared references.
#include <gtest/gtest.h>

#include "frontend/5_host/cheevos/runtime/ach_test_memory.h"

namespace
{

// Parses one operand in an output pass with a reference list of its own.
int parse_operand(const char *text, ach_operand_t *op, ach_memref_t **list,
                  std::vector<uint64_t> &storage, const char **end = nullptr)
{
    // 64 words of 8 bytes are the 512 bytes named below, aligned for the structures parsed into
    // them. The caller owns them and must keep them as long as the operand or the list is used;
    // reusing one vector for a second parse would overwrite the first result.
    storage.assign(64, 0);
    ach_parse_state_t parse;
    ach_init_parse_state(&parse, storage.data(), 512);
    ach_init_parse_state_memrefs(&parse, list);
    const char *cursor = text;
    int ret = ach_operand_parse(op, &cursor, 0, &parse);
    ach_destroy_parse_state(&parse);
    // Set on failure as well, to wherever the parser left the cursor.
    if (end)
        *end = cursor;
    return ret;
}

// Refreshes the references from memory first, because the operand's value is taken from what they
// recorded. For a constant the list is empty and the refresh does nothing.
uint32_t eval_operand(const ach_operand_t *op, AchMemory &mem, ach_memref_t *list)
{
    ach_update_memref_values(list, AchMemory::peek, &mem);
    ach_eval_state_t eval{};
    eval.peek = AchMemory::peek;
    eval.peek_userdata = &mem;
    return ach_operand_value(op, &eval);
}

TEST(AchOperand, ValuesOfEachFormAndSize)
{
    struct Case
    {
        const char *text;
        uint32_t byte10, word10; // memory at 0x10 (byte) or 32 bits at 0x10 when word10 != 0
        uint32_t expect;
    } cases[] = {
        {"0xH10", 0xAB, 0, 0xAB},
        {"0x0010", 0, 0x11223344, 0x3344},
        {"0x 10", 0, 0x11223344, 0x3344},
        {"0xW10", 0, 0x11223344, 0x223344},
        {"0xX10", 0, 0x11223344, 0x11223344},
        {"0xL10", 0xAB, 0, 0xB},
        {"0xU10", 0xAB, 0, 0xA},
        {"0xM10", 0x01, 0, 1},
        {"0xN10", 0x01, 0, 0},
        {"0xT10", 0x80, 0, 1},
        {"0xK10", 0xF1, 0, 5},
        {"b0xH10", 0x42, 0, 42},
        {"b0xW10", 0, 0x123456, 123456},
        {"~0xH10", 0x0F, 0, 0xF0},
        {"~0xM10", 0x01, 0, 0},
        {"~0xK10", 0xF1, 0, 5 ^ 1},
        {"~0xL10", 0x03, 0, 0xC},
        {"~0xX10", 0, 0xFFFF0000, 0x0000FFFF},
        {"123", 0, 0, 123},
        {"99999999999", 0, 0, 4294967295u},
        {"hFF", 0, 0, 255},
        {"v-5", 0, 0, 4294967291u},
        {"-5", 0, 0, 4294967291u},
        {"+7", 0, 0, 7},
        {"v3000000000", 0, 0, 2147483647},
        {"f2.0", 0, 0, 2},
        {"f2.5", 0, 0, 0}, // floating constants evaluate to 0 as plain operands
        {"@abc_1", 0, 0, 0},
    };
    // Some rows traced: 0xAB gives B for its low and A for its high nibble. 0xF1 has five bits
    // set, so the bit count is 5, and the inverted form flips its lowest bit to give 4. Inverting
    // a nibble stays within four bits, 0x3 to 0xC. The b prefix reads decimal digits, 0x42 as 42.
    // Constants out of range stop at the limit: 4294967295 unsigned, 2147483647 after v.
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.text);
        AchMemory mem;
        // A non-zero word10 fills four bytes, and then byte10 is ignored.
        if (c.word10)
            mem.put32(0x10, c.word10);
        else
            mem[0x10] = (uint8_t)c.byte10;
        ach_operand_t op{};
        // Starts empty for each row, so a reference from an earlier row cannot be found and
        // shared.
        ach_memref_t *list = nullptr;
        std::vector<uint64_t> storage;
        ASSERT_EQ(parse_operand(c.text, &op, &list, storage), ACH_OK);
        EXPECT_EQ(eval_operand(&op, mem, list), c.expect);
    }
}

TEST(AchOperand, ErrorsAndWhereParsingStops)
{
    struct Case
    {
        const char *text;
        int expect;
    } cases[] = {
        {"h0x10", ACH_INVALID_CONST_OPERAND},  {"h", ACH_INVALID_CONST_OPERAND},
        {"-", ACH_INVALID_CONST_OPERAND},      {"v", ACH_INVALID_CONST_OPERAND},
        {"f", ACH_INVALID_FP_OPERAND},         {"fabc", ACH_INVALID_FP_OPERAND},
        {"@1", ACH_INVALID_LUA_OPERAND},       {"@", ACH_INVALID_LUA_OPERAND},
        {"0xZ10", ACH_INVALID_MEMORY_OPERAND}, {"0x", ACH_INVALID_MEMORY_OPERAND},
        {"d0xH", ACH_INVALID_MEMORY_OPERAND},  {"x", ACH_INVALID_MEMORY_OPERAND},
        {"", ACH_INVALID_MEMORY_OPERAND},
    };
    // The first character selects the kind of operand and with it the error: h, v and signs report
    // a constant, f a floating number, @ a Lua name, and anything else, even empty text, a memory
    // operand.
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.text);
        ach_operand_t op{};
        ach_memref_t *list = nullptr;
        std::vector<uint64_t> storage;
        EXPECT_EQ(parse_operand(c.text, &op, &list, storage), c.expect);
    }
    ach_operand_t op{};
    ach_memref_t *list = nullptr;
    std::vector<uint64_t> storage;
    const char *end;
    // Parsing takes hexadecimal digits of either case and leaves the cursor on the first other
    // character, here the comparison sign.
    ASSERT_EQ(parse_operand("0xH00fF=3", &op, &list, storage, &end), ACH_OK);
    EXPECT_STREQ(end, "=3");
    EXPECT_EQ(op.value.memref->address, 0xFFu);
}

TEST(AchOperand, DeltaAndPriorFollowChanges)
{
    AchMemory mem;
    ach_memref_t *list = nullptr;
    // One buffer per parse, because all three operands end up pointing to the reference created by
    // the first.
    std::vector<uint64_t> s1, s2, s3;
    ach_operand_t cur{}, delta{}, prior{};
    ASSERT_EQ(parse_operand("0xH10", &cur, &list, s1), 0);
    ASSERT_EQ(parse_operand("d0xH10", &delta, &list, s2), 0);
    ASSERT_EQ(parse_operand("p0xH10", &prior, &list, s3), 0);
    // One shared reference for all three.
    ASSERT_EQ(cur.value.memref, delta.value.memref);
    ASSERT_EQ(cur.value.memref, prior.value.memref);
    ASSERT_EQ(list->next, nullptr);

    // No peek function is set: the three values must come from the shared reference, not from
    // another look at memory.
    ach_eval_state_t eval{};
    // One frame: change the byte, then update the references exactly once. A second update would
    // count as a further frame.
    auto frame = [&](uint8_t byte)
    {
        mem[0x10] = byte;
        ach_update_memref_values(list, AchMemory::peek, &mem);
    };
    frame(3);
    // After 3 and then 5 the previous frame's value and the last different value are both 3.
    frame(5);
    EXPECT_EQ(ach_operand_value(&cur, &eval), 5u);
    EXPECT_EQ(ach_operand_value(&delta, &eval), 3u);
    EXPECT_EQ(ach_operand_value(&prior, &eval), 3u);
    // A frame without a change separates the two: delta becomes 5, the value one frame ago, while
    // prior still holds 3, the last value that differed.
    frame(5);
    EXPECT_EQ(ach_operand_value(&delta, &eval), 5u);
    EXPECT_EQ(ach_operand_value(&prior, &eval), 3u);
}

TEST(AchOperand, NibblesAndBitsShareTheByteReference)
{
    ach_memref_t *list = nullptr;
    std::vector<uint64_t> s1, s2, s3, s4;
    ach_operand_t a{}, b{}, c{}, d{};
    ASSERT_EQ(parse_operand("0xL10", &a, &list, s1), 0);
    ASSERT_EQ(parse_operand("0xU10", &b, &list, s2), 0);
    ASSERT_EQ(parse_operand("0xM10", &c, &list, s3), 0);
    ASSERT_EQ(parse_operand("0x0010", &d, &list, s4), 0);
    EXPECT_EQ(a.value.memref, b.value.memref);
    EXPECT_EQ(a.value.memref, c.value.memref);
    // The shared reference reads the whole byte; each operand picks its nibble or bit from it
    // afterwards.
    EXPECT_EQ(a.value.memref->size, ACH_MEMSIZE_8_BITS);
    // A 16-bit read at the same address needs its own reference, which makes two in the list.
    EXPECT_NE(d.value.memref, a.value.memref);
    int count = 0;
    for (ach_memref_t *m = list; m; m = m->next)
        count++;
    EXPECT_EQ(count, 2);
}

TEST(AchErrors, EveryCodeHasItsText)
{
    EXPECT_STREQ(ach_error_str(0), "OK");
    EXPECT_STREQ(ach_error_str(-2), "Invalid memory operand");
    EXPECT_STREQ(ach_error_str(-19), "Out of memory");
    EXPECT_STREQ(ach_error_str(-26), "Invalid JSON");
    // -27 lies just below the last known code and 1 above the first, so both ends of the range are
    // tested.
    EXPECT_STREQ(ach_error_str(-27), "Unknown error");
    EXPECT_STREQ(ach_error_str(1), "Unknown error");
    // Catches a code in the middle of the range that has no text of its own.
    for (int code = 0; code >= -26; code--)
        EXPECT_STRNE(ach_error_str(code), "Unknown error");
}

TEST(AchMd5, MatchesTheRfcAnchors)
{
    struct Case
    {
        std::string text;
        const char *hex;
    } cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    for (const Case &c : cases)
    {
        uint8_t digest[16];
        ach_md5(c.text.data(), c.text.size(), digest);
        char hex[33];
        for (int i = 0; i < 16; i++)
            snprintf(hex + 2 * i, 3, "%02x", digest[i]);
        EXPECT_STREQ(hex, c.hex) << c.text;
        // Fed in pieces of every split the digest stays the same.
        ach_md5_t md5;
        ach_md5_init(&md5);
        // Despite its name a third of the length: abc is split 1 and 2, and the 80 digits 26 and
        // 54, where the second piece crosses MD5's 64-byte block boundary. The empty text is fed
        // as two empty pieces.
        size_t half = c.text.size() / 3;
        ach_md5_append(&md5, c.text.data(), half);
        ach_md5_append(&md5, c.text.data() + half, c.text.size() - half);
        uint8_t again[16];
        ach_md5_finish(&md5, again);
        EXPECT_EQ(memcmp(digest, again, 16), 0);
    }
}

} // namespace
