/*
 * Checks conversions between UTF-8, UTF-16 and the local code page, together with bounded copying
 * and walking of UTF-8 text. The sized converter reports malformed input as a failure, while the
 * allocating ones and the walk substitute something readable. The helper conv runs the sized
 * converter twice, once to count and once to write, and compares the two runs for the cases that
 * use it.
 */
#include <encodings/utf.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace
{

// A null output makes the first call only count bytes; the second one writes them. Both have to
// agree on result and count, also for malformed input.
std::vector<uint8_t> conv(std::vector<uint16_t> in, bool *ok = nullptr, size_t *count = nullptr)
{
    size_t needed = 0;
    bool counted = utf16_conv_utf8(nullptr, &needed, in.data(), in.size());
    // Four spare bytes keep out[produced] inside the vector even when nothing is produced, and the
    // 0xEE filling shows a write past the counted end.
    std::vector<uint8_t> out(needed + 4, 0xEE);
    size_t produced = 0;
    bool result = utf16_conv_utf8(out.data(), &produced, in.data(), in.size());
    EXPECT_EQ(counted, result);
    EXPECT_EQ(needed, produced);
    EXPECT_EQ(out[produced], 0xEE) << "no terminator may be written";
    out.resize(produced);
    if (ok)
        *ok = result;
    if (count)
        *count = produced;
    return out;
}

TEST(EncodingUtf, Utf16ToUtf8Units)
{
    // The values sit around the changes in length: 0x07FF still takes two bytes and 0x0800 takes
    // three. The pair D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, which takes four.
    // A zero unit is ordinary data here, because the length is passed separately.
    struct Case
    {
        std::vector<uint16_t> in;
        std::vector<uint8_t> expected;
    } cases[] = {
        {{'A'}, {'A'}},
        {{0x00E9}, {0xC3, 0xA9}},
        {{0x20AC}, {0xE2, 0x82, 0xAC}},
        {{0xD83D, 0xDE00}, {0xF0, 0x9F, 0x98, 0x80}},
        {{0x07FF, 0x0800, 0xFFFF}, {0xDF, 0xBF, 0xE0, 0xA0, 0x80, 0xEF, 0xBF, 0xBF}},
        {{'a', 0, 'b'}, {'a', 0, 'b'}},
    };
    for (const Case &c : cases)
    {
        bool ok = false;
        EXPECT_EQ(conv(c.in, &ok), c.expected);
        EXPECT_TRUE(ok);
    }
}

TEST(EncodingUtf, MalformedSurrogatesFail)
{
    struct Case
    {
        std::vector<uint16_t> in;
        // Bytes written before the bad unit. For 0x00E9 followed by a lone 0xD800 that is 2, as
        // the first unit alone takes two bytes.
        size_t produced;
    } cases[] = {
        {{'a', 'b', 0xDC00}, 2},
        {{0x00E9, 0xD800}, 2},
        {{0xD800, 'x'}, 0},
        {{0xD800, 0xD800}, 0},
    };
    for (const Case &c : cases)
    {
        bool ok = true;
        size_t produced = 99;
        conv(c.in, &ok, &produced);
        EXPECT_FALSE(ok);
        EXPECT_EQ(produced, c.produced);
    }
}

TEST(EncodingUtf, Utf8CpyNeverCutsACharacter)
{
    const char *text = "a\xc3\xa9\xe2\x82\xac"; /* a, e-acute, euro */
    struct Case
    {
        // d_len is the buffer size in bytes with the terminator included, while chars limits whole
        // characters. With d_len 4 there is room for three bytes, which a and e-acute fill
        // exactly; with 3 only one byte is left after a, so e-acute is left out entirely.
        size_t d_len, chars;
        const char *expected;
    } cases[] = {
        {16, 10, text}, {16, 2, "a\xc3\xa9"}, {16, 0, ""}, {4, 10, "a\xc3\xa9"},
        {3, 10, "a"},   {2, 10, "a"},         {1, 10, ""},
    };
    for (const Case &c : cases)
    {
        char buf[16];
        // The filling makes a missing terminator show up in the string comparison.
        memset(buf, 'X', sizeof(buf));
        size_t n = utf8cpy(buf, c.d_len, text, c.chars);
        EXPECT_STREQ(buf, c.expected) << c.d_len << "/" << c.chars;
        EXPECT_EQ(n, strlen(c.expected));
    }

    // One byte is left beside the terminator, too little for a two-byte character, so the result
    // is an empty string.
    char two[2] = {'X', 'X'};
    EXPECT_EQ(utf8cpy(two, sizeof(two), "\xc3\xa9", 1), 0u);
    EXPECT_EQ(two[0], '\0');

    // A null source returns 0 as well but leaves the buffer alone, so a return of 0 does not prove
    // that the buffer was cleared.
    char untouched[4] = "abc";
    EXPECT_EQ(utf8cpy(untouched, sizeof(untouched), nullptr, 3), 0u);
    EXPECT_STREQ(untouched, "abc");
}

TEST(EncodingUtf, Walk)
{
    // One character of each length from one to four bytes; the cursor has to end on the
    // terminator.
    const char *text = "A\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80";
    const char *cursor = text;
    EXPECT_EQ(utf8_walk(&cursor), 0x41u);
    EXPECT_EQ(utf8_walk(&cursor), 0xE9u);
    EXPECT_EQ(utf8_walk(&cursor), 0x20ACu);
    EXPECT_EQ(utf8_walk(&cursor), 0x1F600u);
    EXPECT_EQ(cursor, text + strlen(text));
}

// Text from outside (a network message, a file name) may end inside a character or break one off:
// the walk stays on the text's own bytes and goes on with the byte that cut the character.
TEST(EncodingUtf, WalkStopsAtCutCharacters)
{
    struct Case
    {
        const char *text;
        // A broken sequence gives one U+FFFD for the whole piece, not one for each byte: E2 82
        // yields a single code. In E2 E2 82 AC the second E2 cannot continue the first, so it
        // starts a new character and the euro sign survives.
        std::vector<uint32_t> codes;
    };
    // Some literals are split because a hex escape would otherwise take the following A or B as
    // further digits.
    const Case cases[] = {
        {"\xc3", {0xFFFD}},
        {"\xe2\x82", {0xFFFD}},
        {"\xf0\x9f\x98", {0xFFFD}},
        {"\xc3"
         "A",
         {0xFFFD, 'A'}},
        {"\xf0\x9f"
         "A\xc3\xa9",
         {0xFFFD, 'A', 0xE9}},
        {"\xe2\xe2\x82\xac", {0xFFFD, 0x20AC}},
        {"\x80"
         "B",
         {0xFFFD, 'B'}},
    };
    for (const Case &c : cases)
    {
        // A heap copy of exactly the text and its terminator: a read past it is caught.
        size_t len = strlen(c.text);
        std::vector<char> text(c.text, c.text + len + 1);
        const char *cursor = text.data();
        std::vector<uint32_t> codes;
        // The limit of 8 ends the loop if the cursor ever stops advancing; the longest expected
        // list has three codes.
        while (*cursor && codes.size() < 8)
            codes.push_back(utf8_walk(&cursor));
        EXPECT_EQ(codes, c.codes) << c.text;
        EXPECT_EQ(cursor, text.data() + len) << c.text;
    }
}

TEST(EncodingUtf, Utf16ToCharString)
{
    const uint16_t in[] = {'c', 'a', 'f', 0x00E9, 0};
    char out[128];
    ASSERT_TRUE(utf16_to_char_string(in, out, sizeof(out)));
    EXPECT_STREQ(out, "caf\xc3\xa9");

    /* The bounded copy may cut the last character. */
    char small[5];
    // The text is five bytes, c a f C3 A9, and the buffer holds four plus the terminator. The
    // second byte of e-acute is lost, yet the call still returns true.
    ASSERT_TRUE(utf16_to_char_string(in, small, sizeof(small)));
    EXPECT_STREQ(small, "caf\xc3");

    const uint16_t bad[] = {'x', 0xDC00, 0};
    char untouched[8] = "keep";
    // On malformed input the output is not touched, not even for the valid x in front.
    EXPECT_FALSE(utf16_to_char_string(bad, untouched, sizeof(untouched)));
    EXPECT_STREQ(untouched, "keep");
}

TEST(EncodingUtf, AllocatingConversionsRoundTrip)
{
    const char *text = "caf\xc3\xa9 \xf0\x9f\x98\x80";
    wchar_t *wide = utf8_to_utf16_string_alloc(text);
    ASSERT_NE(wide, nullptr);
    // The last character has to arrive as two surrogate units, one in each wchar_t. The loop also
    // compares the final zero, which proves the termination.
    const wchar_t expected[] = {'c', 'a', 'f', 0xE9, ' ', 0xD83D, 0xDE00, 0};
    for (size_t i = 0; i < sizeof(expected) / sizeof(expected[0]); i++)
        EXPECT_EQ(wide[i], expected[i]) << i;

    char *back = utf16_to_utf8_string_alloc(wide);
    ASSERT_NE(back, nullptr);
    EXPECT_STREQ(back, text);
    free(back);
    free(wide);

    // Empty and null input both give a null pointer, so callers have to be ready for null even
    // when nothing went wrong.
    EXPECT_EQ(utf8_to_utf16_string_alloc(""), nullptr);
    EXPECT_EQ(utf8_to_utf16_string_alloc(nullptr), nullptr);
    const wchar_t empty[] = {0};
    EXPECT_EQ(utf16_to_utf8_string_alloc(empty), nullptr);
    EXPECT_EQ(utf16_to_utf8_string_alloc(nullptr), nullptr);
}

TEST(EncodingUtf, FallbacksForInvalidText)
{
    /* Not UTF-8 (a lone Latin-1 byte): read in the ANSI code page. */
    wchar_t *wide = utf8_to_utf16_string_alloc("caf\xe9");
    ASSERT_NE(wide, nullptr);
    EXPECT_EQ(wide[3], (wchar_t)0xE9);
    EXPECT_EQ(wide[4], 0);
    free(wide);

    /* An unpaired surrogate is replaced, not dropped. */
    const wchar_t lone[] = {'a', 0xDC00, 'b', 0};
    char *utf8 = utf16_to_utf8_string_alloc(lone);
    ASSERT_NE(utf8, nullptr);
    EXPECT_STREQ(utf8, "a\xef\xbf\xbd"
                       "b");
    free(utf8);

    // The byte EF stands for U+00EF in the local code page and becomes C3 AF.
    char *local = local_to_utf8_string_alloc("na\xefve");
    ASSERT_NE(local, nullptr);
    EXPECT_STREQ(local, "na\xc3\xafve");
    free(local);
    EXPECT_EQ(local_to_utf8_string_alloc(""), nullptr);
}

} // namespace
