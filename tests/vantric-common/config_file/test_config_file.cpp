/*
 * Checks the configuration reader and writer from single lines of text up to whole trees of files
 * that include each other. Most tests put small files into a directory of their own, load them
 * into a record, look at or change its entries, write it out and compare the exact text. Three
 * facts tie the tests together: the first definition of a key wins, a record is written only while
 * its modified flag is set, and entries from an included file are not written into the including
 * one. The later tests cover input that could stall or swell a load, and targets that must not be
 * replaced.
 */
#include <file/config_file.h>

#include <gtest/gtest.h>
#include <log/log.h>

#include "support/hostile_paths.h"

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace
{

// Gives each test a fresh directory, so that a test can compare the full list of file names and
// notice a leftover.
class ConfigFile : public ::testing::Test
{
protected:
    std::string dir;

    void SetUp() override
    {
        // mkdtemp replaces the six X characters in place, so the string must be writable and must
        // end in them.
        std::string tmpl =
            std::string(getenv("QV_TEST_HOME") ? getenv("QV_TEST_HOME") : "/tmp") + "/cfgXXXXXX";
        ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
        dir = tmpl + "/";
    }

    std::string put(const std::string &name, const std::string &text) const
    {
        // The temporary stream is closed at the end of this statement, so the file is complete
        // before its path is returned. Binary mode and the string's own length keep carriage
        // returns and NUL bytes as given.
        std::ofstream(dir + name, std::ios::binary) << text;
        return dir + name;
    }

    std::string get(const std::string &name) const
    {
        // A file that cannot be opened reads as an empty string.
        std::ifstream in(dir + name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    // Leaves out names that start with a dot, which drops "." and "..". The order is whatever
    // readdir gives, so callers compare against lists of one name.
    std::vector<std::string> names() const
    {
        std::vector<std::string> out;
        DIR *d = opendir(dir.c_str());
        while (struct dirent *e = readdir(d))
            if (e->d_name[0] != '.')
                out.emplace_back(e->d_name);
        closedir(d);
        return out;
    }
};

// The marker keeps a missing key apart from one whose value is empty.
std::string value_of(const config_file_t *conf, const char *key)
{
    const config_entry_list *e = config_get_entry(conf, key);
    return e ? e->value : "<absent>";
}

TEST_F(ConfigFile, LineSyntax)
{
    // The rules behind the table: a blank must follow the key, so "video_driver=" gives nothing,
    // while the blank after the equals sign may be missing. A quoted value runs to the next double
    // quote or, if there is none, to the end of the line, and may hold '#' and bytes above 127. An
    // unquoted value stops at a blank or at such a byte, which cuts "caf\xc3\xa9" to "caf". A
    // quote inside an unquoted value is kept.
    struct
    {
        const char *line;
        const char *key;
        const char *value; // "<absent>" when the line must give nothing
    } cases[] = {
        {"video_driver = \"gl\"", "video_driver", "gl"},
        {"video_driver= \"gl\"", "video_driver", "<absent>"},
        {"video_driver=\"gl\"", "video_driver", "<absent>"},
        {"video_driver = gl d3d11", "video_driver", "gl"},
        {"\t  k\t=\tv", "k", "v"},
        {"k = \"a # b\"", "k", "a # b"},
        {"k = abc # comment", "k", "abc"},
        {"k = \"abc\" # comment", "k", "abc"},
        {"k = \"open ended", "k", "open ended"},
        {"k =", "k", ""},
        {"k = \"\"", "k", ""},
        {"k = \"v\" trailing", "k", "v"},
        {"k = \"v\"\r", "k", "v"},
        {"k = v\r", "k", "v"},
        {"k = caf\xc3\xa9", "k", "caf"},
        {"k = \"caf\xc3\xa9 au lait\"", "k", "caf\xc3\xa9 au lait"},
        {"k = ab\"c", "k", "ab\"c"},
        {"k", "k", "<absent>"},
        {"# k = v", "k", "<absent>"},
        {"  #include \"x.cfg\"", "k", "<absent>"},
        {"#includes = \"v\"", "#includes", "<absent>"},
    };
    for (const auto &c : cases)
    {
        config_file_t *conf = config_file_new_from_string(c.line, nullptr);
        ASSERT_NE(conf, nullptr) << c.line;
        EXPECT_EQ(value_of(conf, c.key), c.value) << c.line;
        // Holds for the last two rows as well: neither the indented #include nor the word
        // #includes leaves an include behind.
        EXPECT_EQ(conf->includes, nullptr) << c.line;
        // Reading alone must not mark the record as changed, or every load would lead to a write.
        EXPECT_FALSE(conf->modified);
        config_file_free(conf);
    }
}

TEST_F(ConfigFile, TypedGetters)
{
    config_file_t *conf = config_file_new_from_string("t1 = 1\nt2 = true\nf1 = 0\nf2 = false\n"
                                                      "up = TRUE\nyes = yes\nhex = 0x10\n"
                                                      "oct = 010\nneg = -5\nhuge = 99999999999\n"
                                                      "ff = ff\nbig = 18446744073709551615\n"
                                                      "f = 1.5\nword = abc\n",
                                                      nullptr);
    ASSERT_NE(conf, nullptr);
    struct
    {
        const char *key;
        bool found;
        bool value;
    } bools[] = {{"t1", true, true},   {"t2", true, true},  {"f1", true, false},
                 {"f2", true, false},  {"up", false, true}, {"yes", false, true},
                 {"none", false, true}};
    for (const auto &c : bools)
    {
        // Starting from true tells a stored false from no answer: "f1" turns it false and returns
        // true, while "yes" returns false and leaves it alone.
        bool out = true; // untouched unless the value is one of the four words
        EXPECT_EQ(config_get_bool(conf, c.key, &out), c.found) << c.key;
        EXPECT_EQ(out, c.value) << c.key;
    }
    struct
    {
        const char *key;
        bool found;
        int value;
    } ints[] = {{"hex", true, 16},
                {"oct", true, 8},
                {"neg", true, -5},
                {"huge", false, 77},
                {"none", false, 77}};
    for (const auto &c : ints)
    {
        // The start value 77 must survive a failed read. The number base follows the prefix, so
        // 0x10 is 16 and 010 is 8, and 99999999999 fails because it does not fit an int.
        int out = 77;
        EXPECT_EQ(config_get_int(conf, c.key, &out), c.found) << c.key;
        EXPECT_EQ(out, c.value) << c.key;
    }
    unsigned u = 0;
    // The hex getter reads digits with or without the 0x prefix.
    EXPECT_TRUE(config_get_hex(conf, "ff", &u));
    EXPECT_EQ(u, 0xFFu);
    EXPECT_TRUE(config_get_hex(conf, "hex", &u));
    EXPECT_EQ(u, 0x10u);
    EXPECT_TRUE(config_get_uint(conf, "oct", &u));
    EXPECT_EQ(u, 8u);
    EXPECT_FALSE(config_get_uint(conf, "huge", &u));
    uint64_t u64 = 0;
    EXPECT_TRUE(config_get_uint64(conf, "big", &u64));
    // The largest 64-bit value must come through whole, which a signed or floating-point step on
    // the way would spoil.
    EXPECT_EQ(u64, UINT64_MAX);
    EXPECT_FALSE(config_get_uint64(conf, "word", &u64));
    float f = 0;
    EXPECT_TRUE(config_get_float(conf, "f", &f));
    EXPECT_FLOAT_EQ(f, 1.5f);
    // Room for two characters and the terminator: "abc" is cut to "ab", and the getter still
    // returns true.
    char buf[3];
    EXPECT_TRUE(config_get_array(conf, "word", buf, sizeof(buf)));
    EXPECT_STREQ(buf, "ab");
    char *s = nullptr;
    // Hands out a copy that the caller has to free.
    EXPECT_TRUE(config_get_string(conf, "word", &s));
    EXPECT_STREQ(s, "abc");
    free(s);
    config_file_free(conf);
}

TEST_F(ConfigFile, RoundTripThroughAFile)
{
    std::string path = dir + "quorvane.cfg";
    // Without a path this gives an empty record rather than a failure.
    config_file_t *conf = config_file_new(nullptr);
    ASSERT_NE(conf, nullptr);
    // Each value would be damaged if quoting went wrong: a '#' after a blank, blanks at both ends,
    // an empty string, bytes above 127 and a carriage return in the middle.
    struct
    {
        const char *key;
        const char *value;
    } values[] = {
        {"video_driver", "gl"}, {"path", "C:\\games\\n64 # roms"},
        {"empty", ""},          {"utf8", "\xc3\xa9t\xc3\xa9"},
        {"spaces", "  a  b  "}, {"cr", "a\rb"},
    };
    for (const auto &v : values)
        EXPECT_TRUE(config_set_string(conf, v.key, v.value)) << v.key;
    EXPECT_TRUE(config_set_int(conf, "int", -3));
    EXPECT_TRUE(config_set_hex(conf, "hex", 0xbeef));
    EXPECT_TRUE(config_set_bool(conf, "flag", true));
    EXPECT_TRUE(config_set_uint64(conf, "u64", UINT64_MAX));
    std::string home = getenv("HOME");
    EXPECT_TRUE(config_set_path(conf, "saves", (home + "/saves").c_str()));
    EXPECT_TRUE(conf->modified);
    ASSERT_TRUE(config_file_write(conf, path.c_str(), false));
    // A successful write clears the flag, so a second write without changes would do nothing.
    EXPECT_FALSE(conf->modified);
    config_file_free(conf);

    std::string text = get("quorvane.cfg");
    // With a start position of 0, rfind can match only at the very beginning, so this tests for a
    // prefix. It also shows that entries are written in the order they were set.
    EXPECT_EQ(text.rfind("video_driver = \"gl\"\npath = \"C:\\games\\n64 # roms\"\n", 0), 0u)
        << text;
    EXPECT_EQ(names(), std::vector<std::string>{"quorvane.cfg"}) << "no temporary file is left";

    // The two readers share one signature and must give the same record from the same file.
    for (auto reader : {config_file_new, config_file_new_from_path_to_string})
    {
        conf = reader(path.c_str());
        ASSERT_NE(conf, nullptr);
        for (const auto &v : values)
            EXPECT_EQ(value_of(conf, v.key), v.value) << v.key;
        int i = 0;
        unsigned h = 0;
        bool b = false;
        uint64_t u64 = 0;
        EXPECT_TRUE(config_get_int(conf, "int", &i) && i == -3);
        EXPECT_TRUE(config_get_hex(conf, "hex", &h) && h == 0xbeef);
        EXPECT_TRUE(config_get_bool(conf, "flag", &b) && b);
        EXPECT_TRUE(config_get_uint64(conf, "u64", &u64) && u64 == UINT64_MAX);
        char saves[4096];
        EXPECT_TRUE(config_get_path(conf, "saves", saves, sizeof(saves)));
        EXPECT_EQ(std::string(saves), home + "/saves");
        config_file_free(conf);
    }
    // A missing file gives null, unlike a null path, which gives an empty record.
    EXPECT_EQ(config_file_new((dir + "missing.cfg").c_str()), nullptr);
    EXPECT_EQ(config_file_new_from_path_to_string((dir + "missing.cfg").c_str()), nullptr);
}

TEST_F(ConfigFile, ModifiedFlagDecidesWhetherToWrite)
{
    std::string path = put("a.cfg", "k = \"v\"\nk = \"second\"\n");
    config_file_t *conf = config_file_new(path.c_str());
    ASSERT_NE(conf, nullptr);
    EXPECT_EQ(value_of(conf, "k"), "v") << "the first definition wins";
    EXPECT_TRUE(config_set_string(conf, "k", "v"));
    EXPECT_FALSE(conf->modified) << "setting the current value changes nothing";
    std::string out = dir + "out.cfg";
    // Returns true although nothing is written: having nothing to save counts as success.
    EXPECT_TRUE(config_file_write(conf, out.c_str(), false));
    EXPECT_EQ(access(out.c_str(), F_OK), -1) << "an unmodified record writes nothing";

    EXPECT_TRUE(config_set_string(conf, "other", "1"));
    EXPECT_TRUE(config_file_write(conf, out.c_str(), false));
    // The duplicate line is kept, though lookups never reach it.
    EXPECT_EQ(get("out.cfg"), "k = \"v\"\nk = \"second\"\nother = \"1\"\n");

    // Unsetting removes every line of the key; the other keys stay reachable.
    config_unset(conf, "k");
    EXPECT_TRUE(conf->modified);
    EXPECT_EQ(config_get_entry(conf, "k"), nullptr);
    EXPECT_EQ(value_of(conf, "other"), "1");
    EXPECT_TRUE(config_file_write(conf, out.c_str(), false));
    EXPECT_EQ(get("out.cfg"), "other = \"1\"\n");
    config_file_free(conf);
}

TEST_F(ConfigFile, ValuesThatWouldNotReadBackAreRefused)
{
    std::string path = put("a.cfg", "k = \"safe\"\n");
    config_file_t *conf = config_file_new(path.c_str());
    ASSERT_NE(conf, nullptr);
    // A double quote would end the value early and a newline would end the line. Written as it
    // stands, the third value would add a second entry named "injected".
    const char *bad_values[] = {"say \"hi\"", "a\nb", "x\"\ninjected = \"1", "\n"};
    for (const char *v : bad_values)
    {
        // Tried on a key that exists and on a new one, as changing and adding must both refuse.
        EXPECT_FALSE(config_set_string(conf, "k", v)) << v;
        EXPECT_FALSE(config_set_string(conf, "new_key", v)) << v;
    }
    // None of these would be read back as the same key: it would be empty, broken off at a blank,
    // or hold a byte that keys may not contain.
    const char *bad_keys[] = {"", "two words", "has#hash", "tab\tkey", "line\nkey", "caf\xc3\xa9"};
    for (const char *k : bad_keys)
        EXPECT_FALSE(config_set_string(conf, k, "v")) << k;
    EXPECT_FALSE(config_set_string(conf, nullptr, "v"));
    EXPECT_FALSE(config_set_string(conf, "k", nullptr));
    EXPECT_FALSE(conf->modified) << "a refused value leaves the record unchanged";
    EXPECT_EQ(value_of(conf, "k"), "safe");
    EXPECT_EQ(config_get_entry(conf, "new_key"), nullptr);
    config_file_free(conf);

    // A value read unquoted may hold a double quote; it is written so that it reads back.
    path = put("b.cfg", "k = ab\"c#d\"\nplain = \"x\"\n");
    conf = config_file_new(path.c_str());
    ASSERT_NE(conf, nullptr);
    EXPECT_EQ(value_of(conf, "k"), "ab\"c#d\"");
    // Nothing was changed through the setters, so the flag is set by hand to force the write.
    conf->modified = true;
    ASSERT_TRUE(config_file_write(conf, path.c_str(), false));
    config_file_free(conf);
    // A value with a double quote in it goes out bare, since quotes around it would end at the
    // inner one. The other value is quoted as usual.
    EXPECT_EQ(get("b.cfg"), "k = ab\"c#d\"\nplain = \"x\"\n");
    conf = config_file_new(path.c_str());
    EXPECT_EQ(value_of(conf, "k"), "ab\"c#d\"");
    config_file_free(conf);
}

TEST_F(ConfigFile, FailedWritesReportFalseAndKeepTheOldFile)
{
    std::string path = put("keep.cfg", "old = \"contents\"\n");
    ASSERT_EQ(chmod(path.c_str(), 0640), 0);
    config_file_t *conf = config_file_new(path.c_str());
    ASSERT_NE(conf, nullptr);
    // 200 entries make a file far longer than the 64 bytes allowed below, so the write is bound to
    // break off.
    for (int i = 0; i < 200; i++)
        config_set_int(conf, ("key_" + std::to_string(i)).c_str(), i);

    // A file size limit makes the write fail part-way through.
    struct rlimit saved;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // By default this signal ends the process; ignored, the write call returns an error instead.
    signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = saved;
    // Only the soft limit is lowered, because a process may raise that again up to the hard limit.
    small.rlim_cur = 64;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    bool written = config_file_write(conf, path.c_str(), false);
    // The limit holds for the whole process, so it is lifted before the result is checked and
    // anything else is written.
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &saved), 0);
    EXPECT_FALSE(written);
    // The flag stays set after a failure, so the changes still count as unsaved and a later write
    // tries again.
    EXPECT_TRUE(conf->modified);
    EXPECT_EQ(get("keep.cfg"), "old = \"contents\"\n");
    EXPECT_EQ(names(), std::vector<std::string>{"keep.cfg"}) << "the temporary file is removed";

    EXPECT_FALSE(config_file_write(conf, (dir + "no/such/dir.cfg").c_str(), false));
    // A directory standing under the target name must make the write fail too.
    ASSERT_EQ(mkdir((dir + "folder").c_str(), 0777), 0);
    EXPECT_FALSE(config_file_write(conf, (dir + "folder").c_str(), false));
    EXPECT_FALSE(config_file_write(nullptr, path.c_str(), false));

    // Written through a link, the link stays and the file keeps its permissions.
    ASSERT_EQ(symlink(path.c_str(), (dir + "link.cfg").c_str()), 0);
    EXPECT_TRUE(config_file_write(conf, (dir + "link.cfg").c_str(), false));
    struct stat st;
    // lstat looks at the link itself and stat at the file behind it. A writer that put its new
    // file in place of the link would fail the first check.
    ASSERT_EQ(lstat((dir + "link.cfg").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    // The mode set at the start of the test must carry over to the new contents.
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    EXPECT_NE(get("keep.cfg").find("key_199 = \"199\"\n"), std::string::npos);
    config_file_free(conf);
}

TEST_F(ConfigFile, IncludesMergeReadOnlyAndMoveToTheEnd)
{
    ASSERT_EQ(mkdir((dir + "sub").c_str(), 0777), 0);
    // "shared" is defined here and again in main.cfg, so the order of reading decides its value.
    // deeper.cfg is named without its folder and is found only relative to sub.
    put("sub/inc.cfg", "shared = \"inc\"\nonly_inc = \"x\"\n#include \"deeper.cfg\"\n");
    put("sub/deeper.cfg", "deep = \"yes\"\n");
    std::string path = put("main.cfg", "#include \"sub/inc.cfg\"\n#include \"gone.cfg\"\n"
                                       "shared = \"main\"\nown = \"1\"\n");
    std::vector<std::string> seen;
    // The callback is a plain function pointer, so the lambda cannot capture. A static pointer
    // gives it access to the local vector.
    static std::vector<std::string> *sink;
    sink = &seen;
    config_file_cb_t cb = {[](char *key, char *) { sink->emplace_back(key); }};
    config_file_t *conf = config_file_new_with_callback(path.c_str(), &cb);
    ASSERT_NE(conf, nullptr);
    EXPECT_EQ(value_of(conf, "shared"), "inc") << "the included definition is read first";
    EXPECT_EQ(value_of(conf, "deep"), "yes") << "includes resolve against the including file";
    EXPECT_EQ(value_of(conf, "own"), "1");
    // "shared" is reported once although two files define it, and the keys of an included file
    // come at the place of its include line.
    EXPECT_EQ(seen, (std::vector<std::string>{"shared", "only_inc", "deep", "own"}));

    conf->modified = true;
    ASSERT_TRUE(config_file_write(conf, path.c_str(), false));
    config_file_free(conf);
    // Entries of the included files are missing here, and main.cfg's own "shared" is written
    // although the record answered "inc". The line for gone.cfg stays even though no such file
    // exists.
    EXPECT_EQ(get("main.cfg"), "shared = \"main\"\nown = \"1\"\n"
                               "#include \"sub/inc.cfg\"\n#include \"gone.cfg\"\n");
    conf = config_file_new(path.c_str());
    ASSERT_NE(conf, nullptr);
    // The answer is now "main": the includes moved to the end of the file, so its own definition
    // is read first.
    EXPECT_EQ(value_of(conf, "shared"), "main");
    EXPECT_EQ(value_of(conf, "only_inc"), "x");

    // Changing an included key makes it part of this file.
    EXPECT_TRUE(config_set_string(conf, "only_inc", "changed"));
    ASSERT_TRUE(config_file_write(conf, path.c_str(), false));
    config_file_free(conf);
    EXPECT_NE(get("main.cfg").find("only_inc = \"changed\"\n"), std::string::npos);
}

TEST_F(ConfigFile, IncludeDepthIsBounded)
{
    // f1.cfg is the first level below main.cfg, so f16.cfg is the last one read. f17.cfg exists,
    // so its missing key comes from the limit and not from a missing file.
    for (int i = 1; i <= 17; i++)
        put("f" + std::to_string(i) + ".cfg", "level_" + std::to_string(i) + " = \"1\"\n" +
                                                  "#include \"f" + std::to_string(i + 1) +
                                                  ".cfg\"\n");
    std::string path = put("main.cfg", "#include \"f1.cfg\"\n");
    config_file_t *conf = config_file_new(path.c_str());
    ASSERT_NE(conf, nullptr);
    EXPECT_TRUE(config_entry_exists(conf, "level_16"));
    EXPECT_FALSE(config_entry_exists(conf, "level_17"));
    config_file_free(conf);

    // A file that includes itself stops at the same depth.
    path = put("self.cfg", "#include \"self.cfg\"\nk = \"v\"\n");
    conf = config_file_new(path.c_str());
    ASSERT_NE(conf, nullptr);
    EXPECT_EQ(value_of(conf, "k"), "v");
    config_file_free(conf);
}

TEST_F(ConfigFile, ReferenceIsStoredRelativeAndWrittenFirst)
{
    std::string path = put("main.cfg", "k = \"v\"\n#reference \"" + dir + "other.cfg\"\n");
    config_file_t *conf = config_file_new(path.c_str());
    ASSERT_NE(conf, nullptr);
    ASSERT_NE(conf->reference_path, nullptr);
    // The file names an absolute path. Once loaded it is relative to the directory of the config
    // file, so both can be moved together.
    EXPECT_STREQ(conf->reference_path, "other.cfg");
    conf->modified = true;
    ASSERT_TRUE(config_file_write(conf, path.c_str(), false));
    config_file_free(conf);
    // The reference was the second line of the input and is the first line of the output.
    EXPECT_EQ(get("main.cfg"), "#reference \"other.cfg\"\nk = \"v\"\n");
}

TEST_F(ConfigFile, SortedWritingAndAppendedFiles)
{
    // Keys compare without case; lines that compare equal keep their order, so a key defined
    // twice still finds its first definition after a sorted write.
    config_file_t *conf = config_file_new_from_string(
        "k = \"first\"\nb = \"1\"\nA = \"2\"\na = \"3\"\nk = \"second\"\n", nullptr);
    ASSERT_NE(conf, nullptr);
    conf->modified = true;
    std::string out = dir + "sorted.cfg";
    ASSERT_TRUE(config_file_write(conf, out.c_str(), true));
    const std::string sorted = "A = \"2\"\na = \"3\"\nb = \"1\"\nk = \"first\"\nk = \"second\"\n";
    EXPECT_EQ(get("sorted.cfg"), sorted);
    // Sorting reorders the list, so a remembered last entry has to be brought up to date, or the
    // new one would land in the wrong place.
    EXPECT_TRUE(config_set_string(conf, "c", "4")) << "appending after a sort";
    ASSERT_TRUE(config_file_write(conf, out.c_str(), false));
    EXPECT_EQ(get("sorted.cfg"), sorted + "c = \"4\"\n");
    config_file_t *reread = config_file_new(out.c_str());
    EXPECT_EQ(value_of(reread, "k"), "first");
    config_file_free(reread);

    std::string extra = put("extra.cfg", "b = \"from extra\"\nnew = \"n\"\n");
    EXPECT_TRUE(config_append_file(conf, extra.c_str()));
    // Follows from the first definition winning: entries from the appended file go before the old
    // ones, and the old "b" stays behind them, out of reach.
    EXPECT_EQ(value_of(conf, "b"), "from extra") << "the appended file wins";
    EXPECT_EQ(value_of(conf, "new"), "n");
    // Only sorting ignores case. Lookup does not: "a" finds "3", not the "2" stored under "A".
    EXPECT_EQ(value_of(conf, "a"), "3");
    EXPECT_STREQ(conf->entries->key, "b") << "appended entries go in front";
    EXPECT_FALSE(config_append_file(conf, (dir + "missing.cfg").c_str()));
    config_file_free(conf);
}

} // namespace

// Only regular files of a bounded size are read, by both readers and for includes: a device
// named by an include would never end, and a FIFO whose writer never writes would hold the read.
TEST_F(ConfigFile, OnlyRegularFilesOfBoundedSizeAreRead)
{
    hostile::paths made;
    ASSERT_TRUE(made.make(hostile::FIFO_SILENT_WRITER, dir + "fifo.cfg"));
    ASSERT_TRUE(made.make(hostile::LINK_TO_DEV_ZERO, dir + "zero.cfg"));
    std::string big = put("big.cfg", "k = \"v\"\n");
    // Growing the file leaves its first line in place, so a reader that stopped at the limit would
    // still find k. Its absence below shows that the file was refused as a whole.
    ASSERT_EQ(truncate(big.c_str(), CONFIG_FILE_MAX_SIZE + 1), 0);
    std::string path =
        put("main.cfg", "#include \"/dev/zero\"\n#include \"/dev/urandom\"\n#include \"big.cfg\"\n"
                        "#include \"fifo.cfg\"\n#include \"zero.cfg\"\nown = \"1\"\n");
    for (auto *reader : {&config_file_new, &config_file_new_from_path_to_string})
    {
        config_file_t *conf = reader(path.c_str());
        // A refused include is skipped without failing the file that names it. Opened directly, as
        // further down, the same path gives null.
        ASSERT_NE(conf, nullptr);
        EXPECT_EQ(value_of(conf, "own"), "1");
        EXPECT_FALSE(config_entry_exists(conf, "k"));
        config_file_free(conf);
        for (const std::string &other : {std::string("/dev/zero"), std::string("/dev/urandom"), big,
                                         dir + "fifo.cfg", dir + "zero.cfg"})
        {
            SCOPED_TRACE(other);
            EXPECT_EQ(reader(other.c_str()), nullptr);
        }
    }
}

// A NUL byte ends the text of its line only; the lines after it are read.
TEST_F(ConfigFile, NulByteEndsOnlyItsLine)
{
    // The length is given because the literal would otherwise stop at its NUL: 12 + 15 + 11 bytes
    // make 38.
    std::string path =
        put("nul.cfg", std::string("first = \"1\"\nnick = \"ab\0cd\"\nslot = \"3\"\n", 38));
    for (auto *reader : {&config_file_new, &config_file_new_from_path_to_string})
    {
        config_file_t *conf = reader(path.c_str());
        ASSERT_NE(conf, nullptr);
        EXPECT_EQ(value_of(conf, "first"), "1");
        // The closing quote lies behind the NUL, so this value ends like one whose quote was never
        // closed.
        EXPECT_EQ(value_of(conf, "nick"), "ab");
        EXPECT_EQ(value_of(conf, "slot"), "3");
        config_file_free(conf);
    }
}

// Global for the same reason as the static pointer above: a log callback without captures needs
// some way to reach the vector.
std::vector<std::string> *config_log_sink;

// Includes that run round (a file that includes itself, three times over; two files that include
// each other; a ring of three) read each file once: the load ends with every value, the cycle is
// named in the log, and the include lines are kept for writing back.
TEST_F(ConfigFile, IncludeCyclesAreReadOnceAndNamed)
{
    std::vector<std::string> lines;
    config_log_sink = &lines;
    // Logging is a setting of the whole process, so its state is noted here and restored at the
    // end.
    bool verbose = verbosity_is_enabled();
    verbosity_enable();
    log_set_debugger_output([](const char *text) { config_log_sink->emplace_back(text); });
    put("self.cfg",
        "#include \"self.cfg\"\n#include \"self.cfg\"\n#include \"self.cfg\"\nself = \"1\"\n");
    put("a.cfg", "#include \"b.cfg\"\na = \"1\"\n");
    put("b.cfg", "#include \"a.cfg\"\nb = \"1\"\n");
    put("r1.cfg", "#include \"r2.cfg\"\nr1 = \"1\"\n");
    put("r2.cfg", "#include \"r3.cfg\"\nr2 = \"1\"\n");
    put("r3.cfg", "#include \"r1.cfg\"\nr3 = \"1\"\n");
    // The counts belong to the file that is opened: a.cfg gives two entries but one include,
    // because the include line inside b.cfg stays with b.cfg. self.cfg keeps its three equal
    // lines.
    const struct
    {
        const char *file;
        std::vector<const char *> keys;
        size_t includes;
    } cases[] = {
        {"self.cfg", {"self"}, 3}, {"a.cfg", {"a", "b"}, 1}, {"r1.cfg", {"r1", "r2", "r3"}, 1}};
    for (const auto &c : cases)
    {
        SCOPED_TRACE(c.file);
        // Emptied for each case, so that a message from an earlier cycle cannot satisfy the check.
        lines.clear();
        config_file_t *conf = config_file_new((dir + c.file).c_str());
        ASSERT_NE(conf, nullptr);
        size_t entries = 0;
        for (config_entry_list *e = conf->entries; e; e = e->next)
            entries++;
        EXPECT_EQ(entries, c.keys.size()) << "each file's entries come once";
        for (const char *k : c.keys)
            EXPECT_EQ(value_of(conf, k), "1") << k;
        size_t includes = 0;
        for (config_include_list *i = conf->includes; i; i = i->next)
            includes++;
        EXPECT_EQ(includes, c.includes);
        bool named = false;
        for (const std::string &l : lines)
            named |= l.find("includes itself") != std::string::npos;
        EXPECT_TRUE(named);
        config_file_free(conf);
    }
    // Taken off before the vector goes out of scope, as the callback would otherwise write through
    // a dangling pointer.
    log_set_debugger_output(nullptr);
    if (!verbose)
        verbosity_disable();
}

// 100,000 includes of one small file: the file is read once and its entries merged once, and every
// include line is kept (appended at the list's end, not after a walk along it).
TEST_F(ConfigFile, ManyIncludesOfOneFileAreReadOnce)
{
    put("small.cfg", "small = \"1\"\nother = \"2\"\n");
    std::string text;
    const size_t n = 100000;
    for (size_t i = 0; i < n; i++)
        text += "#include \"small.cfg\"\n";
    text += "own = \"x\"\n";
    std::string path = put("many.cfg", text);
    config_file_t *conf = config_file_new(path.c_str());
    ASSERT_NE(conf, nullptr);
    size_t entries = 0;
    for (config_entry_list *e = conf->entries; e; e = e->next)
        entries++;
    // Two entries from small.cfg and "own"; merging once per include line would give 200001.
    EXPECT_EQ(entries, 3u);
    EXPECT_EQ(value_of(conf, "small"), "1");
    EXPECT_EQ(value_of(conf, "own"), "x");
    size_t includes = 0;
    for (config_include_list *i = conf->includes; i; i = i->next)
        includes++;
    EXPECT_EQ(includes, n);
    conf->modified = true;
    ASSERT_TRUE(config_file_write(conf, path.c_str(), false));
    config_file_free(conf);
    // The 10 bytes cut off are the "own" line with its newline. It moves to the front because
    // entries are written before includes.
    EXPECT_EQ(get("many.cfg"), "own = \"x\"\n" + text.substr(0, text.size() - 10));
}

// A read-only file is left as it is by a write.
TEST_F(ConfigFile, ReadOnlyFilesAreNotReplaced)
{
    std::string path = put("ro.cfg", "k = \"old\"\n");
    // Putting a new file in place by renaming needs rights on the directory only, so this mode
    // would not stop such a writer by itself; it has to look at the target's mode.
    ASSERT_EQ(chmod(path.c_str(), 0444), 0);
    config_file_t *conf = config_file_new(path.c_str());
    ASSERT_NE(conf, nullptr);
    config_set_string(conf, "k", "new");
    EXPECT_FALSE(config_file_write(conf, path.c_str(), false));
    config_file_free(conf);
    EXPECT_EQ(get("ro.cfg"), "k = \"old\"\n");
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0444u);
    // Refusing must leave no temporary file behind either.
    EXPECT_EQ(names(), std::vector<std::string>{"ro.cfg"});
}
