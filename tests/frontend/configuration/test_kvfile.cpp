/*
 * Feeds small texts and files to the kvfile functions and checks what can be read back and what a
 * write puts on disk. Records come from memory or from files in a directory made for the test, and
 * the test that made a record frees it. The write tests go from a load through a set to the file
 * on disk, where the modified state and the origin of an entry decide what is saved.
 */
#include "configuration/kvfile.h"

#include "test_support.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace cfgtest;

TEST(KvFile, ParsesQuotedAndBareValuesCommentsAndDuplicates)
{
    const char text[] = "# comment\n"
                        "a = \"hello world\"\n"
                        "  b=3\n"
                        "c = \"\"\n"
                        "novalue\n"
                        "a = \"second\"\r\n"
                        "d = 0x10 # trailing\n";
    // sizeof counts the literal's closing NUL, so one is taken off to pass just the text.
    kvfile_t *c = kvfile_new_from_string(text, sizeof(text) - 1, nullptr);
    ASSERT_NE(c, nullptr);
    EXPECT_STREQ(kvfile_get(c, "a"), "second");
    EXPECT_STREQ(kvfile_get(c, "b"), "3");
    EXPECT_STREQ(kvfile_get(c, "c"), "");
    EXPECT_EQ(kvfile_get(c, "novalue"), nullptr);
    int32_t d = 0;
    EXPECT_TRUE(kvfile_get_int(c, "d", &d));
    EXPECT_EQ(d, 16);
    // The keys are a, b, c and d: the second a replaces the first instead of adding an entry, and
    // the line without an equals sign adds none.
    EXPECT_EQ(kvfile_count(c), 4u);
    kvfile_free(c);
}

TEST(KvFile, NumbersAndBooleansRejectBadTextAndKeepOutValue)
{
    const char text[] = "big = 99999999999999999999\n"
                        "neg = -5\n"
                        "oct = 010\n"
                        "word = yes\n"
                        "t = true\n"
                        "z = 0\n";
    kvfile_t *c = kvfile_new_from_string(text, sizeof(text) - 1, nullptr);
    // The 7 is a marker: 99999999999999999999 does not fit in 32 bits, and the failed read must
    // leave the marker in place.
    int32_t i = 7;
    EXPECT_FALSE(kvfile_get_int(c, "big", &i));
    EXPECT_EQ(i, 7);
    EXPECT_TRUE(kvfile_get_int(c, "neg", &i));
    EXPECT_EQ(i, -5);
    // A leading zero selects base 8, so 010 is 1 * 8 + 0 = 8.
    EXPECT_TRUE(kvfile_get_int(c, "oct", &i));
    EXPECT_EQ(i, 8);
    bool b = true;
    EXPECT_FALSE(kvfile_get_bool(c, "word", &b));
    EXPECT_TRUE(b);
    EXPECT_TRUE(kvfile_get_bool(c, "z", &b));
    EXPECT_FALSE(b);
    EXPECT_TRUE(kvfile_get_bool(c, "t", &b));
    EXPECT_TRUE(b);
    EXPECT_FALSE(kvfile_get_bool(c, "missing", &b));
    kvfile_free(c);
}

TEST(KvFile, IncludeAndReferenceSurviveARewriteAndIncludedEntriesStayOut)
{
    std::string dir = fresh_dir("kv_include");
    write_file(dir + "/inc.cfg", "from_inc = \"1\"\nshared = \"inc\"\n");
    write_file(dir + "/main.cfg", "#reference \"presets\\base.cfg\"\n#include \"inc.cfg\"\nown = \"x\"\n");
    kvfile_t *c = kvfile_new_from_path((dir + "/main.cfg").c_str());
    ASSERT_NE(c, nullptr);
    EXPECT_STREQ(kvfile_get(c, "from_inc"), "1");
    EXPECT_STREQ(kvfile_reference(c), "presets\\base.cfg");

    kvfile_set_string(c, "from_inc", "1"); // unchanged: stays in the included file
    kvfile_set_string(c, "shared", "mine"); // changed: now belongs to the main file
    kvfile_set_string(c, "zz", "last");
    ASSERT_TRUE(kvfile_write(c, (dir + "/main.cfg").c_str(), true));
    kvfile_free(c);

    // from_inc is absent because it still comes from inc.cfg. The #include line moves to the end,
    // and the reference is written with a forward slash.
    EXPECT_EQ(read_file(dir + "/main.cfg"), "#reference \"presets/base.cfg\"\n"
                                            "own = \"x\"\n"
                                            "shared = \"mine\"\n"
                                            "zz = \"last\"\n"
                                            "#include \"inc.cfg\"\n");
}

TEST(KvFile, IncludeCycleIsBounded)
{
    std::string dir = fresh_dir("kv_cycle");
    write_file(dir + "/a.cfg", "#include \"b.cfg\"\na = \"1\"\n");
    write_file(dir + "/b.cfg", "#include \"a.cfg\"\nb = \"2\"\n");
    // a.cfg includes b.cfg, which includes a.cfg again; the load has to end and still yield the
    // entries of both.
    kvfile_t *c = kvfile_new_from_path((dir + "/a.cfg").c_str());
    ASSERT_NE(c, nullptr);
    EXPECT_STREQ(kvfile_get(c, "b"), "2");
    EXPECT_STREQ(kvfile_get(c, "a"), "1");
    kvfile_free(c);
}

TEST(KvFile, UnmodifiedRecordWritesNothingAndFailedWriteKeepsOldFile)
{
    std::string dir = fresh_dir("kv_write");
    std::string path = dir + "/f.cfg";
    write_file(path, "k = \"v\"\n");
    kvfile_t *c = kvfile_new_from_path(path.c_str());
    kvfile_set_string(c, "k", "v");
    EXPECT_FALSE(kvfile_modified(c));
    // Unmodified: answers true without touching a path that cannot be written.
    EXPECT_TRUE(kvfile_write(c, (dir + "/missing_dir/f.cfg").c_str(), true));
    kvfile_set_string(c, "k", "w");
    EXPECT_FALSE(kvfile_write(c, (dir + "/missing_dir/f.cfg").c_str(), true));
    // A failed write must keep the change marked as unsaved.
    EXPECT_TRUE(kvfile_modified(c));
    kvfile_remove(c, "k");
    EXPECT_EQ(kvfile_get(c, "k"), nullptr);
    kvfile_free(c);
    EXPECT_EQ(read_file(path), "k = \"v\"\n");
}

TEST(KvFile, AppendFileWinsAndMissingAppendFails)
{
    std::string dir = fresh_dir("kv_append");
    write_file(dir + "/over.cfg", "a = \"over\"\nnew = \"n\"\n");
    const char text[] = "a = \"base\"\nb = \"base\"\n";
    kvfile_t *c = kvfile_new_from_string(text, sizeof(text) - 1, nullptr);
    // Entries of the appended file replace those already there: a goes from base to over, b stays
    // and new is added.
    EXPECT_TRUE(kvfile_append_file(c, (dir + "/over.cfg").c_str()));
    EXPECT_FALSE(kvfile_append_file(c, (dir + "/nope.cfg").c_str()));
    EXPECT_STREQ(kvfile_get(c, "a"), "over");
    EXPECT_STREQ(kvfile_get(c, "b"), "base");
    EXPECT_STREQ(kvfile_get(c, "new"), "n");
    kvfile_free(c);
}
