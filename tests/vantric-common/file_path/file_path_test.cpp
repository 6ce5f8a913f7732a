/*
 * Checks the path functions on Windows and Unix spellings alike. Most tests run a table of inputs
 * through a function that edits or fills a caller's buffer, then compare the text and often the
 * returned length. The special-directory tests share the global home and install buffers, which
 * their fixture replaces and restores. Only the last test creates anything on disk, in a fresh
 * folder below the one named by QV_TEST_HOME, and it needs that variable to be set.
 */
#include <file/file_path.h>

#include <compat/strl.h>
#include <winrt/storage/app_dirs.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

// Runs a function that rewrites its argument on a writable copy, since the inputs are literals.
// The function is not told a size, so it gets a buffer of the full PATH_MAX_LENGTH.
std::string in_place(void (*fn)(char *), const char *path)
{
    char buf[PATH_MAX_LENGTH];
    strlcpy_vexa__(buf, path, sizeof(buf));
    fn(buf);
    return buf;
}

// Makes a null result comparable and printable, because a std::string must not be built from a
// null pointer.
std::string str(const char *s)
{
    return s ? s : "<null>";
}

TEST(FilePath, ArchiveDelimiterAndBasename)
{
    // A # separates archive and member only in the last path component, after a named file ending
    // in zip, apk or 7z in either case. In /roms/a.tar#b.zip#c the first # follows .tar and is
    // skipped, so #c is the delimiter. A separator after the #, a bare .zip as the name, or a path
    // without a folder gives no delimiter.
    struct Case
    {
        const char *path;
        const char *delim_tail; /* text from the delimiter on, or null */
        const char *basename;
    } cases[] = {
        {"C:\\roms\\pack.zip#game.bin", "#game.bin", "game.bin"},
        {"/roms/pack.ZIP#game.bin", "#game.bin", "game.bin"},
        {"/roms/a.apk#x", "#x", "x"},
        {"/roms/a.7z#x", "#x", "x"},
        {"/roms/b.7z#x", "#x", "x"},
        {"/roms/.7z#x", nullptr, ".7z#x"},
        {"C:\\roms\\pack.ZIP#dir\\game.bin", nullptr, "game.bin"},
        {"pack.zip#game.bin", nullptr, "pack.zip#game.bin"},
        {"/roms/game#1.bin", nullptr, "game#1.bin"},
        {"/roms/.zip#x", nullptr, ".zip#x"},
        {"/roms/a.tar#b.zip#c", "#c", "c"},
        {"/mixed\\sep/file.txt", nullptr, "file.txt"},
        {"file", nullptr, "file"},
    };
    for (const Case &c : cases)
    {
        const char *delim = path_get_archive_delim(c.path);
        EXPECT_EQ(str(delim), str(c.delim_tail)) << c.path;
        EXPECT_STREQ(path_basename(c.path), c.basename) << c.path;
    }
    // The variant without archive handling keeps everything after the last separator.
    EXPECT_STREQ(path_basename_noarchive("/roms/pack.zip#game.bin"), "pack.zip#game.bin");
    EXPECT_EQ(path_get_archive_delim(nullptr), nullptr);
}

TEST(FilePath, ExtensionsAndKinds)
{
    // A dot in a folder name does not start an extension, so C:\a.b\file has none, and a trailing
    // dot gives an empty one. A path into an archive is judged by its member: a.zip#m.sfc has the
    // extension sfc and is not a compressed file.
    struct Case
    {
        const char *path, *ext;
        bool compressed;
    } cases[] = {
        {"C:\\a.b\\file", "", false}, {"archive.tar.gz", "gz", false},
        {"/x/pack.ZIP", "ZIP", true}, {"/x/a.apk", "apk", true},
        {"/x/a.7Z", "7Z", true},      {"/x/a.zip#m.sfc", "sfc", false},
        {"/x/noext.", "", false},     {"", "", false},
    };
    for (const Case &c : cases)
    {
        EXPECT_STREQ(path_get_extension(c.path), c.ext) << c.path;
        EXPECT_EQ(path_is_compressed_file(c.path), c.compressed) << c.path;
    }
    EXPECT_STREQ(path_get_extension(nullptr), "");
    EXPECT_FALSE(path_is_compressed_file(nullptr));

    EXPECT_TRUE(path_is_absolute("/usr"));
    EXPECT_TRUE(path_is_absolute("\\\\server\\share"));
    EXPECT_TRUE(path_is_absolute("C:\\x"));
    EXPECT_TRUE(path_is_absolute("c:/x"));
    // One leading backslash or a drive without a separator is not enough; both still depend on a
    // current drive or folder.
    EXPECT_FALSE(path_is_absolute("\\single"));
    EXPECT_FALSE(path_is_absolute("rel/x"));
    EXPECT_FALSE(path_is_absolute("C:x"));
    EXPECT_FALSE(path_is_absolute(""));
    EXPECT_FALSE(path_is_absolute(nullptr));
}

TEST(FilePath, InPlaceDirectories)
{
    struct Case
    {
        void (*fn)(char *);
        const char *in, *out;
    } cases[] = {
        {path_basedir, "x", "x"},
        {path_basedir, "file.txt", "./"},
        {path_basedir, "C:\\a\\b.txt", "C:\\a\\"},
        {path_basedir, "/a/b/", "/a/b/"},
        {path_basedir_wrapper, "C:\\roms\\pack.zip#game.bin", "C:\\roms\\"},
        {path_basedir_wrapper, "/roms/game.bin", "/roms/"},
        {path_parent_dir, "C:\\a\\b\\", "C:\\a\\"},
        {path_parent_dir, "C:\\a\\b", "C:\\a\\"},
        {path_parent_dir, "C:\\", ""},
        {path_parent_dir, "/", ""},
        {path_parent_dir, "/a/", "/"},
        {path_parent_dir, "rel/dir/", "rel/"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(in_place(c.fn, c.in), c.out) << c.in;
    // There is no result to compare; the call only has to return.
    path_parent_dir(nullptr);

    char buf[PATH_MAX_LENGTH] = "/a/b.c/file.tar.gz";
    // Returns the buffer when an extension was cut and null when there was none. Only the last
    // extension goes, and the dot in the folder b.c does not count.
    EXPECT_EQ(path_remove_extension(buf), buf);
    EXPECT_STREQ(buf, "/a/b.c/file.tar");
    strlcpy_vexa__(buf, "/a/b.c/file", sizeof(buf));
    EXPECT_EQ(path_remove_extension(buf), nullptr);
    EXPECT_STREQ(buf, "/a/b.c/file");
}

TEST(FilePath, Slash)
{
    // The added separator follows the last one already in the path, so /x\y gets a backslash. A
    // path without any gets a forward slash, and one that ends in a separator stays the same.
    struct Case
    {
        const char *in, *out;
    } cases[] = {
        {"C:/a/b", "C:/a/b/"}, {"dir", "dir/"},      {"C:\\a\\", "C:\\a\\"},
        {"a\\b", "a\\b\\"},    {"/x\\y", "/x\\y\\"},
    };
    for (const Case &c : cases)
    {
        char buf[PATH_MAX_LENGTH];
        strlcpy_vexa__(buf, c.in, sizeof(buf));
        fill_pathname_slash(buf, sizeof(buf));
        EXPECT_STREQ(buf, c.out) << c.in;
    }
    // Three characters and the terminator fill the buffer, so there is no room for a separator and
    // the text stays whole.
    char full[4] = "abc";
    fill_pathname_slash(full, sizeof(full));
    EXPECT_STREQ(full, "abc");
}

TEST(FilePath, Building)
{
    char out[PATH_MAX_LENGTH];

    fill_pathname(out, "/roms/game.sfc", ".srm", sizeof(out));
    EXPECT_STREQ(out, "/roms/game.srm");
    // The dot belongs to the folder, so the new extension is appended and nothing is replaced.
    fill_pathname(out, "/roms.d/game", ".srm", sizeof(out));
    EXPECT_STREQ(out, "/roms.d/game.srm");
    fill_pathname(out, "/roms/pack.zip#game.sfc", ".srm", sizeof(out));
    EXPECT_STREQ(out, "/roms/pack.zip#game.srm");

    EXPECT_EQ(fill_pathname_base(out, "/roms/pack.zip#game.sfc", sizeof(out)), 8u);
    EXPECT_STREQ(out, "game.sfc");
    char small[5];
    // The return value is the full length of the name, 12, even though only four characters fit. A
    // result not below the buffer size therefore means that the text was cut.
    EXPECT_EQ(fill_pathname_base(small, "/roms/longname.bin", sizeof(small)), 12u);
    EXPECT_STREQ(small, "long");

    EXPECT_EQ(fill_short_pathname_representation(out, "/roms/Game (USA).z64", sizeof(out)), 10u);
    EXPECT_STREQ(out, "Game (USA)");

    // An empty folder adds no separator, so the name stays relative.
    EXPECT_EQ(fill_pathname_join(out, "", "file", sizeof(out)), 4u);
    EXPECT_STREQ(out, "file");
    fill_pathname_join(out, "/cfg", "quorvane.cfg", sizeof(out));
    EXPECT_STREQ(out, "/cfg/quorvane.cfg");
    fill_pathname_join(out, "C:\\cfg\\", "x.cfg", sizeof(out));
    EXPECT_STREQ(out, "C:\\cfg\\x.cfg");
    strlcpy_vexa__(out, "/saves", sizeof(out));
    // Output and folder may be the same buffer, which allows a path to be extended in place.
    fill_pathname_join(out, out, "a.srm", sizeof(out));
    EXPECT_STREQ(out, "/saves/a.srm");
    char tiny[8];
    // The whole result /abc/defgh has 10 characters; seven of them and the terminator fit.
    EXPECT_EQ(fill_pathname_join(tiny, "/abc", "defgh", sizeof(tiny)), 10u);
    EXPECT_STREQ(tiny, "/abc/de");

    fill_pathname_join_delim(out, "core", "game", '_', sizeof(out));
    EXPECT_STREQ(out, "core_game");
    // A missing second part still leaves the delimiter at the end.
    fill_pathname_join_delim(out, "core", nullptr, '|', sizeof(out));
    EXPECT_STREQ(out, "core|");
    char four[4];
    // The first part already fills the buffer, so both the delimiter and the second part are
    // dropped.
    fill_pathname_join_delim(four, "abc", "d", '_', sizeof(four));
    EXPECT_STREQ(four, "abc");
}

TEST(FilePath, ParentDirName)
{
    struct Case
    {
        const char *in;
        // The name of the folder that holds the last component, with a trailing separator ignored.
        // That folder needs a separator in front of it: games\rom.zip fails, while a/b/c/ gives b.
        const char *expected; /* null: false */
    } cases[] = {
        {"C:\\a\\b\\c", "b"},        {"C:\\a\\b\\c\\", "b"}, {"/a/b/c", "b"},
        {"games\\rom.zip", nullptr}, {"/c", nullptr},        {"a/b/c/", "b"},
    };
    for (const Case &c : cases)
    {
        // The preset text shows that a failed call does not write to the output.
        char out[PATH_MAX_LENGTH] = "untouched";
        bool ok = fill_pathname_parent_dir_name(out, c.in, sizeof(out));
        EXPECT_EQ(ok, c.expected != nullptr) << c.in;
        EXPECT_STREQ(out, c.expected ? c.expected : "untouched") << c.in;
    }
}

TEST(FilePath, RealpathIsLexical)
{
    // Dot components are resolved in the text alone, so the folders need not exist. Going above
    // the root stays at the root: /../../x becomes /x. Backslashes turn into forward slashes and
    // repeated separators shrink to one.
    struct Case
    {
        const char *in, *out;
    } cases[] = {
        {"/a/b/../c", "/a/c"},    {"/a/./b//c/", "/a/b/c/"},
        {"/a/b/..", "/a"},        {"/..", "/"},
        {"/../../x", "/x"},       {"\\a\\b\\.\\c", "/a/b/c"},
        {"C:\\x\\..\\y", "C:/y"}, {"/does/not/exist/yet/../file.cfg", "/does/not/exist/file.cfg"},
    };
    for (const Case &c : cases)
    {
        char buf[PATH_MAX_LENGTH];
        strlcpy_vexa__(buf, c.in, sizeof(buf));
        EXPECT_EQ(path_resolve_realpath(buf, sizeof(buf)), buf) << c.in;
        EXPECT_STREQ(buf, c.out) << c.in;
    }

    char cwd[PATH_MAX_LENGTH];
    ASSERT_NE(getcwd(cwd, sizeof(cwd)), nullptr);
    char buf[PATH_MAX_LENGTH] = "sub/../new.txt";
    ASSERT_NE(path_resolve_realpath(buf, sizeof(buf)), nullptr);
    // A relative path is placed below the working directory. If that is the root itself, it
    // already ends in the separator, and a second one would be wrong.
    EXPECT_EQ(std::string(buf), std::string(cwd) + (strcmp(cwd, "/") ? "/" : "") + "new.txt");

    // Five characters and the terminator use all six bytes, so an exact fit has to succeed.
    char small[6] = "/a/bc";
    char keep[6];
    memcpy(keep, small, sizeof(keep));
    char rel[6] = "x";
    EXPECT_EQ(path_resolve_realpath(rel, sizeof(rel)), nullptr); /* cwd + "/x" cannot fit */
    // After a failure the caller still has the original path.
    EXPECT_STREQ(rel, "x");
    EXPECT_EQ(path_resolve_realpath(small, sizeof(small)), small);
    EXPECT_STREQ(small, keep);
    EXPECT_EQ(path_resolve_realpath(small, 0), nullptr);
}

TEST(FilePath, ResolveRelative)
{
    char out[PATH_MAX_LENGTH];
    // The relative path starts from the folder of the first file, not from the file:
    // /cfg/presets/../shaders/x.slang is then reduced to /cfg/shaders/x.slang.
    fill_pathname_resolve_relative(out, "/cfg/presets/a.slangp", "../shaders/x.slang", sizeof(out));
    EXPECT_STREQ(out, "/cfg/shaders/x.slang");
    // An absolute second path ignores the first one.
    fill_pathname_resolve_relative(out, "/cfg/a.cfg", "/abs/b.cfg", sizeof(out));
    EXPECT_STREQ(out, "/abs/b.cfg");
}

TEST(FilePath, RelativeTo)
{
    // The base is a file, so only the folders in front of its name count. From /a/d/x.cfg to
    // /a/b/c.txt the common part is /a/, and leaving d takes one ../ step. The common part has to
    // end at a separator: /a/bc and /a/bd share the letter b but not a folder. Paths on different
    // drives have nothing in common, and the path is returned as it is.
    struct Case
    {
        const char *path, *base, *expected;
    } cases[] = {
        {"C:\\a\\b\\c.txt", "C:\\a\\d\\x.cfg", "../b\\c.txt"},
        {"/a/b/c.txt", "/a/d/x.cfg", "../b/c.txt"},
        {"/a/b/c.txt", "/a/b/x.cfg", "c.txt"},
        {"/a/bc/f", "/a/bd/x.cfg", "../bc/f"},
        {"/a/b/c/d.txt", "/a/x.cfg", "b/c/d.txt"},
        {"D:\\other\\f", "C:\\a\\x.cfg", "D:\\other\\f"},
    };
    for (const Case &c : cases)
    {
        char out[PATH_MAX_LENGTH];
        EXPECT_EQ(path_relative_to(out, c.path, c.base, sizeof(out)), strlen(c.expected));
        EXPECT_STREQ(out, c.expected) << c.path << " from " << c.base;
    }
}

// Puts fixed folders into the two global buffers, so that expected texts do not depend on the
// machine, and restores them afterwards because other code in the process reads the same buffers.
class SpecialDirs : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Initializing comes before saving, so the values put back later are the initialized ones.
        uwp_app_dirs_init();
        saved_home = uwp_dir_home;
        saved_install = uwp_dir_install;
        // Both folders end in a separator, and the expected results rely on it.
        strlcpy_vexa__(uwp_dir_home, "/home/user/", sizeof(uwp_dir_home));
        strlcpy_vexa__(uwp_dir_install, "/opt/quorvane/", sizeof(uwp_dir_install));
    }
    void TearDown() override
    {
        strlcpy_vexa__(uwp_dir_home, saved_home.c_str(), sizeof(uwp_dir_home));
        strlcpy_vexa__(uwp_dir_install, saved_install.c_str(), sizeof(uwp_dir_install));
    }
    std::string saved_home, saved_install;
};

TEST_F(SpecialDirs, ExpandAndAbbreviate)
{
    // A leading ~ stands for the home folder and a leading : for the install folder, and the
    // separator behind the mark is absorbed: ~/saves becomes /home/user/ plus saves. Anywhere else
    // in the path, as in rel~/x, the mark is ordinary text.
    struct Case
    {
        const char *in, *expanded;
    } expand[] = {
        {"~/saves", "/home/user/saves"},
        {"~\\saves", "/home/user/saves"},
        {":/cores/x.so", "/opt/quorvane/cores/x.so"},
        {"~", "/home/user/"},
        {"/plain/path", "/plain/path"},
        {"rel~/x", "rel~/x"},
    };
    for (const Case &c : expand)
    {
        char out[PATH_MAX_LENGTH];
        fill_pathname_expand_special(out, c.in, sizeof(out));
        EXPECT_STREQ(out, c.expanded) << c.in;
    }

    // A folder matches only as a whole component: /home/user2/x begins with the letters of
    // /home/user but is not below it.
    struct AbbrevCase
    {
        const char *in, *abbreviated;
        bool under;
    } abbrev[] = {
        {"/opt/quorvane/cores/x.so", ":/cores/x.so", true},
        {"/home/user/saves/a.srm", "~/saves/a.srm", true},
        {"/home/user2/x", "/home/user2/x", false},
        {"/elsewhere/x", "/elsewhere/x", false},
    };
    for (const AbbrevCase &c : abbrev)
    {
        char out[PATH_MAX_LENGTH];
        fill_pathname_abbreviate_special(out, c.in, sizeof(out));
        EXPECT_STREQ(out, c.abbreviated) << c.in;
        EXPECT_EQ(path_is_under_special_dir(c.in), c.under) << c.in;
    }

    /* Results that do not fit stay terminated within the buffer. */
    char small[8];
    // The full result would be /home/user/saves/long; seven characters of it remain beside the
    // terminator.
    fill_pathname_expand_special(small, "~/saves/long", sizeof(small));
    EXPECT_STREQ(small, "/home/u");
    fill_pathname_abbreviate_special(small, "/home/user/saves/long", sizeof(small));
    EXPECT_STREQ(small, "~/saves");

    /* The install directory is tried first, so a home inside it abbreviates to ':'. */
    strlcpy_vexa__(uwp_dir_home, "/opt/quorvane/home/", sizeof(uwp_dir_home));
    char out[PATH_MAX_LENGTH];
    fill_pathname_abbreviate_special(out, "/opt/quorvane/home/x", sizeof(out));
    EXPECT_STREQ(out, ":/home/x");

    /* Without a known directory the path is copied unchanged. */
    uwp_dir_home[0] = '\0';
    fill_pathname_expand_special(out, "~/saves", sizeof(out));
    EXPECT_STREQ(out, "~/saves");
}

TEST_F(SpecialDirs, RelativeOrSpecial)
{
    // The form with fewer separators wins. From /var/a/b/c the relative path
    // ../../../../home/user/x.cfg has six and ~/x.cfg has one. An input that starts with ~ takes
    // part in the same comparison. Backslashes come out as forward slashes here, while
    // path_relative_to keeps those in the part it copies.
    struct Case
    {
        const char *base, *in, *expected;
    } cases[] = {
        /* Same folder: the bare file name. */
        {"/home/user/cfg/main.cfg", "/home/user/cfg/other.cfg", "other.cfg"},
        {"/home/user/cfg/main.cfg", "sub/x.cfg", "sub/x.cfg"},
        /* Far away but under the home directory: the abbreviation has fewer separators. */
        {"/var/a/b/c/main.cfg", "/home/user/x.cfg", "~/x.cfg"},
        /* A tie goes to the relative form. */
        {"/home/user/a/main.cfg", "/home/user/b.cfg", "../b.cfg"},
        {"/srv/cfg/main.cfg", "~/presets/p.slangp", "~/presets/p.slangp"},
        {"C:\\cfg\\main.cfg", "C:\\cfg\\shaders\\x.slang", "shaders/x.slang"},
    };
    for (const Case &c : cases)
    {
        char out[PATH_MAX_LENGTH];
        fill_pathname_relative_or_special(out, c.base, c.in, sizeof(out));
        EXPECT_STREQ(out, c.expected) << c.in << " for " << c.base;
    }
}

TEST(FilePath, DatedNames)
{
    char out[PATH_MAX_LENGTH];
    // This function takes the extension with its dot, whereas fill_str_dated_filename takes it
    // without and adds the dot itself.
    fill_dated_filename(out, ".cfg", sizeof(out));
    ASSERT_EQ(strlen(out), strlen("Quorvane-MMDD-HHMMSS.cfg"));
    EXPECT_EQ(std::string(out).substr(0, 9), "Quorvane-");
    // The prefix has 9 characters, the date 4, the dash 1 and the time 6, so the extension starts
    // at 20. In the second form it is 5 + 6 + 1 + 6 = 18.
    EXPECT_EQ(std::string(out).substr(20), ".cfg");
    EXPECT_EQ(out[13], '-');

    fill_str_dated_filename(out, "shot", "png", sizeof(out));
    ASSERT_EQ(strlen(out), strlen("shot-YYMMDD-HHMMSS.png"));
    EXPECT_EQ(std::string(out).substr(0, 5), "shot-");
    EXPECT_EQ(std::string(out).substr(18), ".png");
    // With an empty extension the dot is left out as well.
    fill_str_dated_filename(out, "shot", "", sizeof(out));
    EXPECT_EQ(strlen(out), strlen("shot-YYMMDD-HHMMSS"));

    // Only the year is compared with the clock, since the seconds may have moved on after the name
    // was built. The date in the name is local time.
    time_t now = time(nullptr);
    struct tm local;
    localtime_r(&now, &local);
    char year[8];
    strftime(year, sizeof(year), "%y", &local);
    EXPECT_EQ(std::string(out).substr(5, 2), year);
}

TEST(FilePath, ValidAndMkdir)
{
    const char *home = getenv("QV_TEST_HOME");
    ASSERT_NE(home, nullptr);
    std::string templ = std::string(home) + "/mkdir_XXXXXX";
    // mkdtemp replaces the X characters in the string itself, so root may be copied only after
    // this call.
    ASSERT_NE(mkdtemp(templ.data()), nullptr);
    std::string root = templ;
    std::string deep = root + "/a/b/c";

    EXPECT_FALSE(path_is_valid(deep.c_str()));
    // None of the three folders exists yet, so the missing parents have to be created too.
    EXPECT_TRUE(path_mkdir(deep.c_str()));
    EXPECT_TRUE(path_is_valid(deep.c_str()));
    EXPECT_TRUE(path_is_directory(deep.c_str()));
    /* An existing directory, also written with a trailing separator. */
    EXPECT_TRUE(path_mkdir(deep.c_str()));
    EXPECT_TRUE(path_mkdir((deep + "/").c_str()));

    std::string file = root + "/plain.txt";
    FILE *f = fopen(file.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    fclose(f);
    EXPECT_TRUE(path_is_valid(file.c_str()));
    EXPECT_FALSE(path_is_directory(file.c_str()));
    // A plain file in the path blocks the creation below it, and a plain file at the target is a
    // failure too, although something with that name exists.
    EXPECT_FALSE(path_mkdir((file + "/sub").c_str()));
    EXPECT_FALSE(path_mkdir(file.c_str()));

    EXPECT_FALSE(path_mkdir(""));
    EXPECT_FALSE(path_mkdir(nullptr));
    EXPECT_FALSE(path_is_valid(nullptr));

    /* Relative names, including one of a single character. */
    char cwd[PATH_MAX_LENGTH];
    ASSERT_NE(getcwd(cwd, sizeof(cwd)), nullptr);
    // The relative names below have to land in the temporary folder.
    ASSERT_EQ(chdir(root.c_str()), 0);
    EXPECT_TRUE(path_mkdir("r"));
    EXPECT_TRUE(path_mkdir("rel/x"));
    EXPECT_TRUE(path_is_directory("rel/x"));
    EXPECT_TRUE(path_is_directory("r"));
    // The working directory belongs to the whole process, so later tests would otherwise start
    // from the temporary folder.
    ASSERT_EQ(chdir(cwd), 0);
}

} // namespace
