/*
 * Checks the portable replacements for common C library routines: bounded string copy, case-blind
 * compare and search, tokenizing, wildcard matching, option parsing and opening files by UTF-8
 * path. Most tests call a function with small literals and compare the result, adding the buffer
 * contents where the function writes. The option tests share state through the globals optind and
 * optarg, so optind is reset before a new argument list is scanned, and successive calls then walk
 * that list until -1.
 */
#include <compat/fnmatch.h>
#include <compat/fopen_utf8.h>
#include <compat/getopt.h>
#include <compat/posix_string.h>
#include <compat/strcasestr.h>
#include <compat/strl.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace
{

TEST(Strl, CopyTruncatesAndReportsNeededLength)
{
    char buf[8];
    // The fill byte shows how far the copy wrote; without it, untouched bytes could pass for
    // correct output.
    memset(buf, 'X', sizeof(buf));
    // The return value is the full source length, so 10 against a size of 8 tells the caller that
    // the text was cut to seven characters plus the terminator.
    EXPECT_EQ(strlcpy_vexa__(buf, "abcdefghij", sizeof(buf)), 10u);
    EXPECT_STREQ(buf, "abcdefg");

    memset(buf, 'X', sizeof(buf));
    // Size 1 leaves room for the terminator alone, and size 0 must leave the buffer untouched, yet
    // both still report the length 5.
    EXPECT_EQ(strlcpy_vexa__(buf, "hello", 1), 5u);
    EXPECT_EQ(buf[0], '\0');
    EXPECT_EQ(buf[1], 'X');

    memset(buf, 'X', sizeof(buf));
    EXPECT_EQ(strlcpy_vexa__(buf, "hello", 0), 5u);
    EXPECT_EQ(buf[0], 'X');

    EXPECT_EQ(strlcpy_vexa__(buf, "", sizeof(buf)), 0u);
    EXPECT_STREQ(buf, "");
}

TEST(Strl, AppendTruncatesAndReportsSum)
{
    char buf[8] = "abc";
    EXPECT_EQ(strlcat_vexa__(buf, "de", sizeof(buf)), 5u);
    EXPECT_STREQ(buf, "abcde");
    EXPECT_EQ(strlcat_vexa__(buf, "fghij", sizeof(buf)), 10u);
    EXPECT_STREQ(buf, "abcdefg");
    /* Full: nothing more is written, the sum is still reported. */
    EXPECT_EQ(strlcat_vexa__(buf, "xyz", sizeof(buf)), 10u);
    EXPECT_STREQ(buf, "abcdefg");
    /* A size below the present length writes nothing. */
    EXPECT_EQ(strlcat_vexa__(buf, "xy", 4), 4u + 2u);
    EXPECT_STREQ(buf, "abcdefg");
}

TEST(PosixString, CaseInsensitiveCompareAndSearch)
{
    EXPECT_EQ(vexa_strcasecmp__("Hello", "hELLO"), 0);
    EXPECT_LT(vexa_strcasecmp__("abc", "abd"), 0);
    EXPECT_GT(vexa_strcasecmp__("abcd", "ABC"), 0);
    // The result is the difference of the case-folded characters, -1 here; comparing the raw bytes
    // would give a positive number and reverse the order.
    EXPECT_EQ(vexa_strcasecmp__("a", "B"), 'a' - 'b');

    EXPECT_EQ(casencmp("ABx", "aby", 2), 0);
    EXPECT_NE(casencmp("ABx", "aby", 3), 0);

    const char *hay = "Quorvane Config";
    // The result points into the original text with its case kept: "Config" begins after the eight
    // letters and the space.
    EXPECT_EQ(strcasestr_vexa__(hay, "CONFIG"), hay + 9);
    EXPECT_EQ(strcasestr_vexa__(hay, ""), hay);
    // One character longer than the matching tail, so the search must stop at the end of the text
    // instead of reading past it.
    EXPECT_EQ(strcasestr_vexa__(hay, "configs"), nullptr);
    EXPECT_EQ(strcasestr_vexa__("ab", "abc"), nullptr);
    const char *tail = "xxaB";
    EXPECT_EQ(strcasestr_vexa__(tail, "Ab"), tail + 2);
}

TEST(PosixString, DupAndTokenizer)
{
    char *copy = vexa_strdup__("text");
    ASSERT_NE(copy, nullptr);
    EXPECT_STREQ(copy, "text");
    free(copy);

    // A writable array, because the tokenizer cuts the text in place. Leading, doubled and
    // trailing separators produce no empty tokens.
    char text[] = ",,a,b;;c,";
    char *cursor = nullptr;
    std::vector<std::string> tokens;
    for (char *t = vexa_strtok_r__(text, ",;", &cursor); t;
         t = vexa_strtok_r__(nullptr, ",;", &cursor))
        tokens.push_back(t);
    EXPECT_EQ(tokens, (std::vector<std::string>{"a", "b", "c"}));
    // Once the text is used up, further calls keep returning null.
    EXPECT_EQ(vexa_strtok_r__(nullptr, ",;", &cursor), nullptr);

    EXPECT_EQ(vexa_strtok_r__(text, nullptr, &cursor), nullptr);
    EXPECT_EQ(vexa_strtok_r__(text, ",", nullptr), nullptr);
}

TEST(Fnmatch, Patterns)
{
    // 0 means match and 1 no match. Brackets list literal characters, so "[a-c]" does not match
    // "b". A bracket left open, an empty one and a trailing backslash match nothing. A question
    // mark needs a character to consume, so "*?c" fails on "c".
    struct Case
    {
        const char *pattern, *text;
        int expected;
    } cases[] = {
        {"*.cfg", "a.cfg", 0},  {"*", "", 0},
        {"?", "", 1},           {"[ab]x", "bx", 0},
        {"[ab]x", "cx", 1},     {"\\*", "*", 0},
        {"\\*", "a", 1},        {"[]", "]", 1},
        {"[ab", "a", 1},        {"a\\", "a", 1},
        {"a**b", "axxb", 0},    {"*b*d", "abcd", 0},
        {"*b*d", "abce", 1},    {"a?c", "abc", 0},
        {"abc", "abcd", 1},     {"", "", 0},
        {"*.cfg", "a.cfgx", 1}, {"[a-c]", "b", 1},
        {"*[xy]z", "axyz", 0},  {"*\\?", "ab?", 0},
        {"*?c", "c", 1},        {"a*b*c", "aXbYbZc", 0},
        {"*[]x", "ax", 1},      {"**", "anything", 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(compat_fnmatch(c.pattern, c.text), c.expected) << c.pattern << " vs " << c.text;

    /* Many stars against a long text that almost matches must not take exponential time. */
    std::string pattern, text(4000, 'a');
    for (int i = 0; i < 40; i++)
        pattern += "*a";
    // The text has no b, so the matcher has to give up; retrying all 40 stars at all positions is
    // the case that blows up. The next pattern matches, as 4000 letters easily cover 40.
    EXPECT_EQ(compat_fnmatch((pattern + "*b").c_str(), text.c_str()), 1);
    EXPECT_EQ(compat_fnmatch((pattern + "*").c_str(), text.c_str()), 0);
}

// Builds a C-style argument vector whose strings may be modified. ptrs points into the strings of
// store, so a copied Argv would still point at the strings of the one it was copied from.
struct Argv
{
    std::vector<std::string> store;
    std::vector<char *> ptrs;
    // The pointers are taken after the move into store; short strings may keep their characters
    // inside the string object, so earlier addresses could go stale.
    explicit Argv(std::vector<std::string> args) : store(std::move(args))
    {
        for (std::string &s : store)
            ptrs.push_back(s.data());
        // argv ends with a null pointer by convention; argc leaves it out.
        ptrs.push_back(nullptr);
    }
    int argc() const
    {
        return (int)store.size();
    }
    char **argv()
    {
        return ptrs.data();
    }
    std::string at(int i) const
    {
        // Reads through ptrs, since the parser reorders those and not store. The index must be
        // below argc, as the last entry is null.
        return ptrs[i];
    }
};

TEST(Getopt, ShortOptionsPermuteNonOptionsToTheEnd)
{
    Argv a({"prog", "content", "-L", "core"});
    // Starts a fresh scan; the tests use both 0 and 1 for this. Without it the parser would
    // continue from the position left by the previous list.
    optind = 0;
    EXPECT_EQ(compat_getopt_long(a.argc(), a.argv(), "L:", nullptr), 'L');
    EXPECT_STREQ(optarg, "core");
    EXPECT_EQ(compat_getopt_long(a.argc(), a.argv(), "L:", nullptr), -1);
    // The list is now prog, -L, core, content: the plain argument moved behind the options, and
    // optind points at it.
    EXPECT_EQ(optind, 3);
    EXPECT_EQ(a.at(3), "content");

    Argv b({"prog", "a", "-v", "b", "-cfile", "c"});
    optind = 1;
    EXPECT_EQ(compat_getopt_long(b.argc(), b.argv(), "vc:", nullptr), 'v');
    EXPECT_EQ(compat_getopt_long(b.argc(), b.argv(), "vc:", nullptr), 'c');
    EXPECT_STREQ(optarg, "file");
    EXPECT_EQ(compat_getopt_long(b.argc(), b.argv(), "vc:", nullptr), -1);
    // Reordered to prog, -v, -cfile, a, b, c. The value attached to -c takes no slot of its own,
    // and the plain arguments keep their relative order.
    ASSERT_EQ(optind, 3);
    EXPECT_EQ(b.at(3), "a");
    EXPECT_EQ(b.at(4), "b");
    EXPECT_EQ(b.at(5), "c");

    Argv c({"prog", "x", "-L", "core", "y", "-v"});
    optind = 0;
    EXPECT_EQ(compat_getopt_long(c.argc(), c.argv(), "vL:", nullptr), 'L');
    EXPECT_STREQ(optarg, "core");
    EXPECT_EQ(compat_getopt_long(c.argc(), c.argv(), "vL:", nullptr), 'v');
    EXPECT_EQ(compat_getopt_long(c.argc(), c.argv(), "vL:", nullptr), -1);
    // Options are still found after two plain arguments and an option with a separate value: prog,
    // -L, core, -v, x, y.
    ASSERT_EQ(optind, 4);
    EXPECT_EQ(c.at(4), "x");
    EXPECT_EQ(c.at(5), "y");
}

TEST(Getopt, ShortOptionErrors)
{
    Argv grouped({"prog", "-fv"});
    optind = 0;
    EXPECT_EQ(compat_getopt_long(grouped.argc(), grouped.argv(), "fv", nullptr), 'f');
    // A grouped argument yields its first letter and the rest is not reported, so the v does not
    // come back.
    EXPECT_EQ(compat_getopt_long(grouped.argc(), grouped.argv(), "fv", nullptr), -1);

    Argv unknown({"prog", "-x"});
    optind = 0;
    EXPECT_EQ(compat_getopt_long(unknown.argc(), unknown.argv(), "f", nullptr), '?');
    // An unknown option does not advance optind, so a caller that loops on '?' would meet the same
    // argument again.
    EXPECT_EQ(optind, 1);

    Argv lone({"prog", "-"});
    optind = 0;
    EXPECT_EQ(compat_getopt_long(lone.argc(), lone.argv(), "f", nullptr), '?');

    Argv colon({"prog", "-:"});
    optind = 0;
    // The colon in "a:" marks an argument and is not itself an option letter, so a lookup of ':'
    // must not succeed.
    EXPECT_EQ(compat_getopt_long(colon.argc(), colon.argv(), "a:", nullptr), '?');

    Argv missing({"prog", "-L"});
    optind = 0;
    // A leftover value makes sure that the error path clears optarg, so a caller cannot mistake
    // the old value for a new one.
    optarg = (char *)"stale";
    EXPECT_EQ(compat_getopt_long(missing.argc(), missing.argv(), "L:", nullptr), '?');
    EXPECT_EQ(optarg, nullptr);
    EXPECT_LE(optind, missing.argc());
    EXPECT_EQ(compat_getopt_long(missing.argc(), missing.argv(), "L:", nullptr), -1);

    Argv none({"prog"});
    optind = 0;
    EXPECT_EQ(compat_getopt_long(none.argc(), none.argv(), "L:", nullptr), -1);
}

TEST(Getopt, LongOptions)
{
    int flag = 0;
    // Fields are name, argument needed, flag pointer and value. With a null flag the value is
    // returned; with a flag it is stored there and the call returns 0. The zero row ends the
    // table.
    const struct option opts[] = {
        {"appendconfig", 1, nullptr, 'C'},
        {"verbose", 0, nullptr, 'v'},
        {"menu", 0, &flag, 7},
        {nullptr, 0, nullptr, 0},
    };

    Argv a({"prog", "game.z64", "--appendconfig", "extra.cfg", "--menu", "--verbose"});
    optind = 0;
    EXPECT_EQ(compat_getopt_long(a.argc(), a.argv(), "", opts), 'C');
    EXPECT_STREQ(optarg, "extra.cfg");
    EXPECT_EQ(compat_getopt_long(a.argc(), a.argv(), "", opts), 0);
    EXPECT_EQ(flag, 7);
    EXPECT_EQ(compat_getopt_long(a.argc(), a.argv(), "", opts), 'v');
    EXPECT_EQ(compat_getopt_long(a.argc(), a.argv(), "", opts), -1);
    // The game path came before the options and has been moved behind them, so optind leads to it.
    EXPECT_EQ(a.at(optind), "game.z64");

    Argv eq({"prog", "--appendconfig=x"});
    optind = 0;
    // A value joined with '=' is not accepted; it has to be the next argument. The refused
    // argument is not consumed either.
    EXPECT_EQ(compat_getopt_long(eq.argc(), eq.argv(), "", opts), '?');
    EXPECT_EQ(optind, 1);

    Argv dashdash({"prog", "--"});
    optind = 0;
    EXPECT_EQ(compat_getopt_long(dashdash.argc(), dashdash.argv(), "", opts), '?');

    Argv missing({"prog", "--appendconfig"});
    optind = 0;
    optarg = nullptr;
    EXPECT_EQ(compat_getopt_long(missing.argc(), missing.argv(), "", opts), '?');
    EXPECT_EQ(optind, 1);
    EXPECT_EQ(optarg, nullptr);
}

TEST(FopenUtf8, OpensByUtf8Path)
{
    std::string dir = getenv("QV_TEST_HOME") ? getenv("QV_TEST_HOME") : "/tmp";
    // The bytes are a two-byte and a three-byte UTF-8 sequence, so the name lies outside ASCII. A
    // space and a dot follow the escapes, which keeps them from swallowing further hex digits.
    std::string path = dir + "/caf\xc3\xa9 \xe2\x82\xac.txt";
    FILE *f = fopen_utf8(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    fputs("data", f);
    fclose(f);

    // Reopened with the plain function, so a name mangled the same way on writing and reading
    // could not go unnoticed.
    f = fopen(path.c_str(), "rb");
    ASSERT_NE(f, nullptr) << "the file must carry the same UTF-8 name";
    char buf[8] = {};
    EXPECT_EQ(fread(buf, 1, sizeof(buf), f), 4u);
    fclose(f);
    remove(path.c_str());

    EXPECT_EQ(fopen_utf8("", "rb"), nullptr);
    EXPECT_EQ(fopen_utf8(path.c_str(), ""), nullptr);
    EXPECT_EQ(fopen_utf8((dir + "/missing.txt").c_str(), "rb"), nullptr);
}

} // namespace
