/*
 * Pins the string helpers by tables of input and expected output: character classes, comparisons
 * that accept null, replacing, trimming, two word wrappers and a tokenizer. Helpers that return
 * new heap strings are read through take, which frees them, while both wrappers run through wrap,
 * which adds a guard byte behind the buffer. The wrappers differ when space runs out: word_wrap
 * leaves an empty string, word_wrap_wide keeps the whole characters that fit.
 */
#include <string/stdstring.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace
{

// Takes ownership of the text and frees it. Null becomes a visible marker, since building a
// std::string from a null pointer is undefined.
std::string take(char *text)
{
    std::string s = text ? text : "<null>";
    free(text);
    return s;
}

TEST(StdString, CharClassTable)
{
    for (int c = 0; c < 256; c++)
    {
        bool space = c == '\t' || c == '\n' || c == '\r' || c == ' ';
        EXPECT_EQ(char_is_space(c), space) << c;
        EXPECT_EQ(char_is_digit(c), c >= '0' && c <= '9') << c;
        // Bytes of multi-byte UTF-8 characters belong to no class, so they are never taken for
        // letters or spaces.
        if (c >= 128)
        {
            EXPECT_EQ(char_class_table[c], 0) << c;
        }
    }
    EXPECT_FALSE(char_is_space('\v'));
    EXPECT_FALSE(char_is_space('\f'));
    EXPECT_EQ(char_class_table['_'], CHAR_CLASS_UNDERSCORE);
    EXPECT_EQ(char_class_table['f'], CHAR_CLASS_XDIGIT | CHAR_CLASS_LOWER | CHAR_CLASS_ALPHA);
    EXPECT_EQ(char_class_table['G'], CHAR_CLASS_UPPER | CHAR_CLASS_ALPHA);
    EXPECT_EQ(char_class_table['7'], CHAR_CLASS_XDIGIT | CHAR_CLASS_DIGIT);
}

TEST(StdString, PredicatesAcceptNull)
{
    EXPECT_TRUE(string_is_empty(nullptr));
    EXPECT_TRUE(string_is_empty(""));
    EXPECT_FALSE(string_is_empty("a"));

    EXPECT_FALSE(string_is_equal(nullptr, nullptr));
    EXPECT_FALSE(string_is_equal("a", nullptr));
    EXPECT_TRUE(string_is_equal("abc", "abc"));
    EXPECT_FALSE(string_is_equal("abc", "abd"));

    EXPECT_FALSE(string_is_equal_noncase(nullptr, "a"));
    EXPECT_FALSE(string_is_equal_noncase("a", nullptr));
    EXPECT_TRUE(string_is_equal_noncase("ABC", "abc"));
    EXPECT_FALSE(string_is_equal_noncase("ABC", "abcd"));
    EXPECT_FALSE(string_is_equal_noncase("abcd", "ABC"));
    /* The same pointer is equal without being read. */
    const char *bogus = reinterpret_cast<const char *>(0x10);
    EXPECT_TRUE(string_is_equal_noncase(bogus, bogus));

    EXPECT_TRUE(string_starts_with("abc", ""));
    EXPECT_TRUE(string_starts_with("abc", "ab"));
    EXPECT_FALSE(string_starts_with("ab", "abc"));
    EXPECT_FALSE(string_starts_with(nullptr, ""));
    EXPECT_TRUE(string_starts_with_n("abX", "abY", 2));
    EXPECT_FALSE(string_starts_with_n("abX", "abY", 3));
    // A count beyond both strings is fine: the comparison ends with the prefix.
    EXPECT_TRUE(string_starts_with_n("ab", "ab", 10));

    EXPECT_TRUE(string_ends_with("abc", "bc"));
    EXPECT_TRUE(string_ends_with("abc", ""));
    EXPECT_FALSE(string_ends_with("a", "abc"));
    EXPECT_FALSE(string_ends_with(nullptr, "a"));
}

TEST(StdString, ReplaceSubstring)
{
    // Matching runs left to right without overlap: in "aaa" the first two letters become "xyz" and
    // the single one left is copied, giving "xyza".
    struct Case
    {
        const char *in, *pattern, *replacement, *expected;
    } cases[] = {
        {"a.b.c", ".", "::", "a::b::c"},
        {"aaaa", "aa", "b", "bb"},
        {"aaa", "aa", "xyz", "xyza"},
        {"hello", "l", "", "heo"},
        {"none here", "zz", "y", "none here"},
        {"{x}{x}", "{x}", "value", "valuevalue"},
        {"", "a", "b", ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(take(string_replace_substring(c.in, c.pattern, c.replacement)), c.expected)
            << c.in;
    // With a null pattern or replacement the result is still a heap copy that the caller frees.
    EXPECT_EQ(take(string_replace_substring("abc", nullptr, "x")), "abc");
    EXPECT_EQ(take(string_replace_substring("abc", "b", nullptr)), "abc");
}

TEST(StdString, TrimWhitespace)
{
    struct Case
    {
        const char *in, *expected;
    } cases[] = {
        {" \t a b \r\n", "a b"},
        {"   ", ""},
        {"x", "x"},
        {"\vx\f", "\vx\f"},
        {"\n\nkeep inner  spaces\t", "keep inner  spaces"},
    };
    for (const Case &c : cases)
    {
        // Trimming edits the text in place, so each literal is copied with its terminator into
        // writable memory. The returned pointer must be the one passed in, even when leading space
        // is removed.
        std::vector<char> buf(c.in, c.in + strlen(c.in) + 1);
        EXPECT_EQ(string_trim_whitespace(buf.data()), buf.data());
        EXPECT_STREQ(buf.data(), c.expected) << '"' << c.in << '"';
    }
    EXPECT_EQ(string_trim_whitespace(nullptr), nullptr);
}

// Mind the order: max_lines comes before wide here, but after it in the wrapped functions. wide is
// a wide glyph's width in percent of a normal character, so 200 counts as two columns.
std::string wrap(void (*fn)(char *, size_t, const char *, int, int, unsigned), const char *src,
                 int width, unsigned max_lines, int wide = 100, size_t size = 256)
{
    // One byte more than fn is told about, to catch a write just past the end.
    std::vector<char> buf(size + 1, '#');
    fn(buf.data(), size, src, width, wide, max_lines);
    EXPECT_EQ(buf[size], '#') << "wrote past the buffer";
    EXPECT_NE(memchr(buf.data(), '\0', size), nullptr) << "unterminated";
    return buf.data();
}

TEST(StdString, WordWrap)
{
    // A max_lines of 0 sets no limit. With 2, one break is made and the rest stays on the last
    // line even if too long, as in "bbb ccc" at width 5. A word without spaces is never split.
    struct Case
    {
        const char *src;
        int width;
        unsigned max_lines;
        const char *expected;
    } cases[] = {
        {"aaa bbb ccc", 5, 0, "aaa\nbbb\nccc"},
        {"aaa bbb ccc", 5, 2, "aaa\nbbb ccc"},
        {"short", 10, 0, "short"},
        {"nospacesatall", 4, 0, "nospacesatall"},
        {"one two\nthree four five", 6, 0, "one\ntwo\nthree\nfour\nfive"},
        /* Characters, not bytes, count toward the width. */
        {"\xc3\xa9\xc3\xa9\xc3\xa9 \xc3\xa9\xc3\xa9", 4, 0,
         "\xc3\xa9\xc3\xa9\xc3\xa9\n\xc3\xa9\xc3\xa9"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(wrap(word_wrap, c.src, c.width, c.max_lines), c.expected) << c.src;
}

TEST(StdString, WordWrapTooSmallBufferIsTerminated)
{
    /* The wrapped text cannot fit: the buffer becomes an empty string, nothing is copied. */
    char buf[8];
    memset(buf, 'X', sizeof(buf));
    word_wrap(buf, sizeof(buf), "aaa bbb ccc", 5, 100, 0);
    EXPECT_STREQ(buf, "");
    EXPECT_EQ(buf[1], 'X');

    EXPECT_EQ(wrap(word_wrap, "aaa bbb", 3, 0, 100, 7), "");
    // A break replaces a space, so the length stays 7 and 8 bytes are enough with the terminator;
    // 7 bytes give the empty string.
    EXPECT_EQ(wrap(word_wrap, "aaa bbb", 3, 0, 100, 8), "aaa\nbbb");
}

TEST(StdString, WordWrapWide)
{
    const char *g = "\xe6\xbc\xa2"; /* one wide glyph, three bytes */
    std::string six = std::string(g) + g + g + g + g + g;
    // At 200 percent and width 5, two glyphs take 4 columns and a third would make 6, so it opens
    // the next line. In the "a b" row the first glyph is the fourth column, reaches width 4 and
    // moves down.
    struct Case
    {
        std::string src;
        int width;
        int wide;
        unsigned max_lines;
        std::string expected;
    } cases[] = {
        /* Narrow text wraps at spaces like word_wrap. */
        {"aaa bbb ccc", 5, 100, 0, "aaa\nbbb\nccc"},
        /* Glyphs of double width; the glyph that reaches the width starts the next line. */
        {six, 5, 200, 0, std::string(g) + g + "\n" + g + g + "\n" + g + g},
        {six, 5, 200, 2, std::string(g) + g + "\n" + g + g + g + g},
        /* A space behind the last wide glyph wins over the glyph. */
        {std::string("a") + g + "b cd", 4, 100, 0, std::string("a") + g + "b\ncd"},
        /* A wide glyph behind the last space is broken in front of. */
        {std::string("a b") + g + g, 4, 100, 0, std::string("a b\n") + g + g},
        {"short", 10, 100, 0, "short"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(wrap(word_wrap_wide, c.src.c_str(), c.width, c.max_lines, c.wide), c.expected)
            << c.src;

    /* The output stops at the buffer without cutting a character. */
    EXPECT_EQ(wrap(word_wrap_wide, six.c_str(), 40, 0, 200, 8), std::string(g) + g);
    EXPECT_EQ(wrap(word_wrap_wide, "abcdef ghij", 3, 0, 100, 4), "abc");
    /* A wide glyph alone on its line that fills it is not pushed down again and again. */
    std::string long_run = std::string(g) + "xxxxxxxxxxxx";
    // At 300 percent the glyph alone fills all 3 columns, so breaking in front of it could never
    // make it fit better.
    EXPECT_EQ(wrap(word_wrap_wide, long_run.c_str(), 3, 0, 300), long_run);
}

TEST(StdString, Tokenize)
{
    char text[] = "a\n\nb";
    char *cursor = text;
    std::vector<std::string> tokens;
    // Each token is a fresh heap string. The cursor turns null with the last token, and the next
    // call then returns null and ends the loop.
    while (char *token = string_tokenize(&cursor, "\n"))
        tokens.push_back(take(token));
    EXPECT_EQ(tokens, (std::vector<std::string>{"a", "", "b"}));
    EXPECT_EQ(cursor, nullptr);

    char multi[] = "k::v::";
    cursor = multi;
    tokens.clear();
    while (char *token = string_tokenize(&cursor, "::"))
        tokens.push_back(take(token));
    // A delimiter at the very end yields one last empty token.
    EXPECT_EQ(tokens, (std::vector<std::string>{"k", "v", ""}));

    EXPECT_EQ(string_tokenize(nullptr, ","), nullptr);
    cursor = nullptr;
    EXPECT_EQ(string_tokenize(&cursor, ","), nullptr);
}

} // namespace
