/*
 * Tests the file layer against a real temporary folder that each test gets for itself. Files are
 * prepared and checked with plain streams and system calls, so a mistake in the layer can't hide
 * behind its own reads. The tests follow a handle from open through reads, writes, seeks and
 * truncation to close, and check that one position stays right throughout. The path calls and
 * folder listings are tested for what they return on missing, null, empty and oddly separated
 * paths.
 */
#include <winrt/storage/vfs_uwp.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <sys/stat.h>

namespace
{

class VfsUwp : public ::testing::Test
{
protected:
    std::string dir;

    void SetUp() override
    {
        // The environment may name the parent folder, with /tmp used otherwise.
        std::string tmpl =
            std::string(getenv("QV_TEST_HOME") ? getenv("QV_TEST_HOME") : "/tmp") + "/vfsXXXXXX";
        // mkdtemp replaces the X characters in place, so afterwards tmpl holds the real folder
        // name.
        ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
        // The separator at the end lets path() simply append a name, and makes dir itself a path
        // that ends in a separator.
        dir = tmpl + "/";
    }

    std::string path(const char *name) const
    {
        return dir + name;
    }

    // Replaces what an existing file held. The stream is a temporary that closes at the end of the
    // statement, so the text is in the file before the next call opens it.
    void put(const char *name, const std::string &text) const
    {
        std::ofstream(path(name), std::ios::binary) << text;
    }

    // Returns an empty string for a missing file as well as an empty one, so use exists() where
    // the difference matters.
    std::string get(const char *name) const
    {
        std::ifstream in(path(name), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    // Follows symbolic links, so a link whose target is gone counts as missing.
    bool exists(const char *name) const
    {
        struct stat st;
        return stat(path(name).c_str(), &st) == 0;
    }
};

TEST_F(VfsUwp, OpenModesCreateTruncateOrRequireTheFile)
{
    // Reading a missing file fails and must not leave a file behind.
    EXPECT_EQ(vfs_uwp_file_open(path("missing").c_str(), VFS_UWP_ACCESS_READ, 0), nullptr);
    EXPECT_FALSE(exists("missing"));
    EXPECT_EQ(vfs_uwp_file_open(nullptr, VFS_UWP_ACCESS_READ, 0), nullptr);
    EXPECT_EQ(vfs_uwp_file_open("", VFS_UWP_ACCESS_WRITE, 0), nullptr);
    EXPECT_EQ(vfs_uwp_file_open(dir.c_str(), VFS_UWP_ACCESS_READ, 0), nullptr);
    put("old", "previous contents");
    // A mode with neither read nor write is refused even though the file exists.
    EXPECT_EQ(vfs_uwp_file_open(path("old").c_str(), 0, 0), nullptr);

    // Write creates, and truncates an existing file.
    auto *w = vfs_uwp_file_open(path("old").c_str(), VFS_UWP_ACCESS_WRITE, 0);
    ASSERT_NE(w, nullptr);
    // The size is already zero before the first write, so the old contents go at open and not
    // later.
    EXPECT_EQ(vfs_uwp_file_size(w), 0);
    char tmp[4];
    EXPECT_EQ(vfs_uwp_file_read(w, tmp, sizeof(tmp)), -1) << "write-only handle must not read";
    EXPECT_EQ(vfs_uwp_file_write(w, "abc", 3), 3);
    EXPECT_STREQ(vfs_uwp_file_get_path(w), path("old").c_str());
    EXPECT_EQ(vfs_uwp_file_close(w), 0);
    EXPECT_EQ(get("old"), "abc");

    // Read+write opens for both and creates the file.
    auto *rw = vfs_uwp_file_open(path("rw").c_str(), VFS_UWP_ACCESS_READ_WRITE, 0);
    ASSERT_NE(rw, nullptr);
    EXPECT_EQ(vfs_uwp_file_write(rw, "hello", 5), 5);
    // The write left the position at 5, where a read would find nothing.
    EXPECT_EQ(vfs_uwp_file_seek(rw, 0, VFS_UWP_SEEK_START), 0);
    char buf[8] = {};
    // Asks for 8 bytes and gets the 5 there are. The buffer starts zeroed, so the text is
    // terminated for the comparison below.
    EXPECT_EQ(vfs_uwp_file_read(rw, buf, sizeof(buf)), 5);
    EXPECT_STREQ(buf, "hello");
    EXPECT_EQ(vfs_uwp_file_close(rw), 0);

    // Update-existing keeps the contents.
    auto *up = vfs_uwp_file_open(path("rw").c_str(),
                                 VFS_UWP_ACCESS_READ_WRITE | VFS_UWP_ACCESS_UPDATE_EXISTING, 0);
    // Without the update flag, opening for write would have cut the file to zero, as it did for
    // "old".
    ASSERT_NE(up, nullptr);
    EXPECT_EQ(vfs_uwp_file_size(up), 5);
    EXPECT_EQ(vfs_uwp_file_close(up), 0);

    auto *r = vfs_uwp_file_open(path("rw").c_str(), VFS_UWP_ACCESS_READ, 0);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(vfs_uwp_file_write(r, "x", 1), -1) << "read-only handle must not write";
    EXPECT_EQ(vfs_uwp_file_close(r), 0);
    EXPECT_EQ(get("rw"), "hello");
}

TEST_F(VfsUwp, NullHandlesFail)
{
    // Gives the calls below a valid buffer, so the null handle is the only reason they can fail.
    char c;
    EXPECT_EQ(vfs_uwp_file_close(nullptr), -1);
    EXPECT_EQ(vfs_uwp_file_size(nullptr), -1);
    EXPECT_EQ(vfs_uwp_file_tell(nullptr), -1);
    EXPECT_EQ(vfs_uwp_file_seek(nullptr, 0, VFS_UWP_SEEK_START), -1);
    EXPECT_EQ(vfs_uwp_file_read(nullptr, &c, 1), -1);
    EXPECT_EQ(vfs_uwp_file_write(nullptr, &c, 1), -1);
    EXPECT_EQ(vfs_uwp_file_flush(nullptr), -1);
    EXPECT_EQ(vfs_uwp_file_truncate(nullptr, 0), -1);
    EXPECT_EQ(vfs_uwp_file_get_path(nullptr), nullptr);
    EXPECT_FALSE(vfs_uwp_readdir(nullptr));
    EXPECT_EQ(vfs_uwp_closedir(nullptr), -1);
}

TEST_F(VfsUwp, SeekOriginsAndReadAtEnd)
{
    put("ten", "0123456789");
    auto *f = vfs_uwp_file_open(path("ten").c_str(), VFS_UWP_ACCESS_READ, 0);
    ASSERT_NE(f, nullptr);
    // The cases share one handle and run in order, so a seek from the current position builds on
    // the one before: 3, then 3 + 2 = 5, then 5 - 1 = 4. From the end of the ten bytes, -2 gives 8
    // and -11 would fall before the start and fails. Origin 7 is not a known one. A seek past the
    // end to 20 is allowed.
    struct
    {
        int64_t offset;
        int origin;
        int64_t expected;
    } cases[] = {
        {3, VFS_UWP_SEEK_START, 3},    {2, VFS_UWP_SEEK_CURRENT, 5},
        {-1, VFS_UWP_SEEK_CURRENT, 4}, {-2, VFS_UWP_SEEK_END, 8},
        {0, VFS_UWP_SEEK_END, 10},     {-11, VFS_UWP_SEEK_END, -1},
        {-1, VFS_UWP_SEEK_START, -1},  {0, 7, -1},
        {20, VFS_UWP_SEEK_START, 20},
    };
    // Holds the last position that a seek reached, which a failed seek must leave in place.
    int64_t pos = 0;
    for (const auto &c : cases)
    {
        int64_t got = vfs_uwp_file_seek(f, c.offset, c.origin);
        EXPECT_EQ(got, c.expected) << "offset " << c.offset << " origin " << c.origin;
        if (got >= 0)
            pos = got;
        EXPECT_EQ(vfs_uwp_file_tell(f), pos) << "a failed seek keeps the position";
    }
    char buf[4];
    // The last case left the position at 20, and a read there returns 0, the end of the file, not
    // the error value -1.
    EXPECT_EQ(vfs_uwp_file_read(f, buf, sizeof(buf)), 0) << "beyond the end";
    ASSERT_EQ(vfs_uwp_file_seek(f, 7, VFS_UWP_SEEK_START), 7);
    // Only bytes 7, 8 and 9 are left, so the read comes back short with 3, and the next returns 0.
    EXPECT_EQ(vfs_uwp_file_read(f, buf, sizeof(buf)), 3);
    EXPECT_EQ(vfs_uwp_file_read(f, buf, sizeof(buf)), 0);
    EXPECT_EQ(vfs_uwp_file_tell(f), 10);
    EXPECT_EQ(vfs_uwp_file_close(f), 0);
}

TEST_F(VfsUwp, SmallReadsWritesAndTruncateKeepOnePosition)
{
    // Byte-wise reads are served ahead of the file position; a following write or truncate
    // must land where the reader stopped, not where the read-ahead stopped.
    std::string text(40000, 'a');
    put("big", text);
    auto *f = vfs_uwp_file_open(path("big").c_str(),
                                VFS_UWP_ACCESS_READ_WRITE | VFS_UWP_ACCESS_UPDATE_EXISTING, 0);
    ASSERT_NE(f, nullptr);
    char c;
    for (int i = 0; i < 3; i++)
        ASSERT_EQ(vfs_uwp_file_read(f, &c, 1), 1);
    // The position counts the bytes handed to the caller, not those read ahead.
    EXPECT_EQ(vfs_uwp_file_tell(f), 3);
    // Lands on offsets 3 and 4, right after the three bytes read.
    EXPECT_EQ(vfs_uwp_file_write(f, "XY", 2), 2);
    EXPECT_EQ(vfs_uwp_file_tell(f), 5);
    ASSERT_EQ(vfs_uwp_file_read(f, &c, 1), 1);
    EXPECT_EQ(c, 'a');
    EXPECT_EQ(vfs_uwp_file_truncate(f, 7), 0);
    EXPECT_EQ(vfs_uwp_file_size(f), 7);
    // The single read after the write moved the position from 5 to 6. That is still within the new
    // length of 7, so truncation leaves it alone.
    EXPECT_EQ(vfs_uwp_file_tell(f), 6);
    EXPECT_EQ(vfs_uwp_file_flush(f), 0);
    EXPECT_EQ(vfs_uwp_file_close(f), 0);
    // Three bytes read, the two written, then the two old ones that the cut at 7 left.
    EXPECT_EQ(get("big"), "aaaXYaa");

    // A large read after a small one returns every byte in order.
    put("seq", text.substr(0, 20000) + "END");
    f = vfs_uwp_file_open(path("seq").c_str(), VFS_UWP_ACCESS_READ, 0);
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(vfs_uwp_file_read(f, &c, 1), 1);
    std::string rest(30000, '\0');
    // The file has 20003 bytes and one is already read, so 20002 remain although 30000 are asked
    // for. "END" starts at offset 20000 in the file and so at 19999 in rest.
    EXPECT_EQ(vfs_uwp_file_read(f, rest.data(), rest.size()), 20002);
    EXPECT_EQ(rest.substr(19999, 3), "END");
    EXPECT_EQ(vfs_uwp_file_close(f), 0);
}

TEST_F(VfsUwp, StatFlagsAndSizes)
{
    put("five", "12345");
    ASSERT_EQ(mkdir(path("sub").c_str(), 0777), 0);
    // A backslash works as a separator, one at the end is ignored, and ".." is resolved:
    // "sub\..\five" is "five". A folder reports size 0, while a failed call leaves the caller's
    // size untouched, which the -7 shows.
    struct
    {
        std::string path;
        int flags;
        int32_t size;
    } cases[] = {
        {path("five"), VFS_UWP_STAT_VALID, 5},
        {path("sub"), VFS_UWP_STAT_VALID | VFS_UWP_STAT_DIRECTORY, 0},
        {path("sub/"), VFS_UWP_STAT_VALID | VFS_UWP_STAT_DIRECTORY, 0},
        {path("sub\\"), VFS_UWP_STAT_VALID | VFS_UWP_STAT_DIRECTORY, 0},
        {path("sub\\..\\five"), VFS_UWP_STAT_VALID, 5},
        {path("nothing"), 0, -7},
        {"", 0, -7},
    };
    for (const auto &c : cases)
    {
        // Set anew for each case, so a size from the case before can't be taken for an answer.
        int32_t size = -7;
        EXPECT_EQ(vfs_uwp_stat(c.path.c_str(), &size), c.flags) << c.path;
        EXPECT_EQ(size, c.size) << c.path;
    }
    EXPECT_EQ(vfs_uwp_stat(nullptr, nullptr), 0);
    EXPECT_EQ(vfs_uwp_stat(path("five").c_str(), nullptr), VFS_UWP_STAT_VALID);
}

TEST_F(VfsUwp, MkdirRemoveAndRename)
{
    put("file", "x");
    // The order matters, since later cases meet what earlier ones made: "b/" creates b, so "b"
    // then gives -2. An existing name gives -2 whether it is a folder or a file, and a missing
    // parent gives -1 because parents are not created.
    struct
    {
        std::string path;
        int expected;
    } mkdirs[] = {
        {path("a"), 0},   {path("a"), -2},    {path("b/"), 0},           {path("b"), -2},
        {path("c\\"), 0}, {path("file"), -2}, {path("no/such/dir"), -1}, {"", -1},
    };
    for (const auto &c : mkdirs)
        EXPECT_EQ(vfs_uwp_mkdir(c.path.c_str()), c.expected) << c.path;
    EXPECT_EQ(vfs_uwp_mkdir(nullptr), -1);
    // The backslash in "c\" was taken as a separator and did not become part of the name.
    EXPECT_EQ(vfs_uwp_stat(path("c").c_str(), nullptr),
              VFS_UWP_STAT_VALID | VFS_UWP_STAT_DIRECTORY);

    EXPECT_EQ(vfs_uwp_file_rename(path("file").c_str(), path("moved").c_str()), 0);
    EXPECT_FALSE(exists("file"));
    EXPECT_EQ(get("moved"), "x");
    // The first rename took the source away, so a second one from the same name fails.
    EXPECT_EQ(vfs_uwp_file_rename(path("file").c_str(), path("again").c_str()), -1);
    EXPECT_EQ(vfs_uwp_file_rename(nullptr, path("again").c_str()), -1);

    EXPECT_EQ(vfs_uwp_file_remove(path("moved").c_str()), 0);
    EXPECT_FALSE(exists("moved"));
    EXPECT_EQ(vfs_uwp_file_remove(path("moved").c_str()), -1);
    EXPECT_EQ(vfs_uwp_file_remove(""), -1);
    EXPECT_EQ(vfs_uwp_file_remove(nullptr), -1);
}

TEST_F(VfsUwp, DirectoryListingHidesDotEntriesUnlessAsked)
{
    put("plain", "");
    put(".hidden", "");
    ASSERT_EQ(mkdir(path("folder").c_str(), 0777), 0);
    // A link to a folder, to check that the listing goes by what the link points to.
    ASSERT_EQ(symlink(path("folder").c_str(), path("link").c_str()), 0);

    for (bool hidden : {false, true})
    {
        auto *d = vfs_uwp_opendir(dir.c_str(), hidden);
        ASSERT_NE(d, nullptr);
        // Sets, because the order of a listing is not part of the check.
        std::set<std::string> files, dirs;
        // Each successful read moves to the next entry, and the two dirent calls then describe
        // that entry.
        while (vfs_uwp_readdir(d))
            (vfs_uwp_dirent_is_dir(d) ? dirs : files).insert(vfs_uwp_dirent_get_name(d));
        EXPECT_EQ(vfs_uwp_closedir(d), 0);
        if (hidden)
        {
            EXPECT_EQ(files, (std::set<std::string>{"plain", ".hidden"}));
            // "." and ".." count as dot entries too, so they show up only when hidden entries are
            // asked for.
            EXPECT_EQ(dirs, (std::set<std::string>{".", "..", "folder", "link"}));
        }
        else
        {
            EXPECT_EQ(files, (std::set<std::string>{"plain"}));
            EXPECT_EQ(dirs, (std::set<std::string>{"folder", "link"}));
        }
    }
    // A file, a missing path and a null path give no listing at all, which differs from an empty
    // one.
    EXPECT_EQ(vfs_uwp_opendir(path("plain").c_str(), true), nullptr);
    EXPECT_EQ(vfs_uwp_opendir(path("none").c_str(), true), nullptr);
    EXPECT_EQ(vfs_uwp_opendir(nullptr, true), nullptr);
}

} // namespace

namespace
{

// A position past the cut is pulled back to the new end, while one before or exactly at it stays
// where it was.
TEST_F(VfsUwp, TruncateMovesAPositionBeyondTheNewEnd)
{
    struct Case
    {
        int64_t position, length, expected_position;
    } cases[] = {{500, 100, 100}, {50, 100, 50}, {100, 100, 100}};
    for (const Case &c : cases)
    {
        // Written again for each case, because the one before cut the file short.
        put("t", std::string(1000, 'z'));
        auto *f = vfs_uwp_file_open(path("t").c_str(),
                                    VFS_UWP_ACCESS_READ_WRITE | VFS_UWP_ACCESS_UPDATE_EXISTING, 0);
        ASSERT_NE(f, nullptr);
        char c1;
        // Stops one byte early so that the position is reached by a read and not by a seek.
        ASSERT_EQ(vfs_uwp_file_seek(f, c.position - 1, VFS_UWP_SEEK_START), c.position - 1);
        ASSERT_EQ(vfs_uwp_file_read(f, &c1, 1), 1); // leaves read-ahead behind
        EXPECT_EQ(vfs_uwp_file_truncate(f, c.length), 0);
        EXPECT_EQ(vfs_uwp_file_tell(f), c.expected_position) << c.position;
        EXPECT_EQ(vfs_uwp_file_write(f, "E", 1), 1);
        EXPECT_EQ(vfs_uwp_file_close(f), 0);
        std::string body = get("t");
        // Cutting at 100 from position 500 puts the E at offset 100 and makes 101 bytes. From
        // position 50 the E overwrites a byte and the size stays 100. Had the position stayed at
        // 500, the write would have made a file of 501 bytes.
        EXPECT_EQ(body.size(), (size_t)std::max(c.length, c.expected_position + 1)) << c.position;
        EXPECT_EQ(body[(size_t)c.expected_position], 'E') << c.position;
    }
}

TEST_F(VfsUwp, PathEdgesOfOpenRemoveAndRename)
{
    put("a", "first");
    put("b", "second");
    ASSERT_EQ(mkdir(path("sub").c_str(), 0777), 0);
    // A path ending in a separator names no file, whatever the mode.
    EXPECT_EQ(vfs_uwp_file_open(path("sub/").c_str(), VFS_UWP_ACCESS_WRITE, 0), nullptr);
    EXPECT_EQ(vfs_uwp_file_open(path("a/").c_str(), VFS_UWP_ACCESS_READ, 0), nullptr);
    EXPECT_FALSE(exists("sub/x"));
    // Remove never takes a folder, even an empty one.
    EXPECT_EQ(vfs_uwp_file_remove(path("sub").c_str()), -1);
    EXPECT_TRUE(exists("sub"));
    // Rename onto an existing file replaces it; a new path without a name fails and moves nothing.
    EXPECT_EQ(vfs_uwp_file_rename(path("a").c_str(), path("b").c_str()), 0);
    EXPECT_EQ(get("b"), "first");
    // The target folder exists, but the path gives no file name, and the name is not taken over
    // from the source.
    EXPECT_EQ(vfs_uwp_file_rename(path("b").c_str(), path("sub/").c_str()), -1);
    EXPECT_TRUE(exists("b"));
}

TEST_F(VfsUwp, ListingIsASnapshotAndNamesStayUntilTheNextRead)
{
    put("one", "");
    put("two", "");
    auto *d = vfs_uwp_opendir(dir.c_str(), false);
    ASSERT_NE(d, nullptr);
    // Changes after the open are not seen.
    put("three", "");
    // The file is gone from the disk, yet its name must still be listed below.
    ASSERT_EQ(unlink(path("two").c_str()), 0);
    std::set<std::string> names;
    while (vfs_uwp_readdir(d))
    {
        const char *first = vfs_uwp_dirent_get_name(d);
        // Copied because the name belongs to the listing and is only relied on until the next
        // read. Asking again without a read must give the same name.
        std::string copy = first;
        EXPECT_STREQ(vfs_uwp_dirent_get_name(d), copy.c_str());
        names.insert(copy);
    }
    EXPECT_EQ(names, (std::set<std::string>{"one", "two"}));
    // Reading past the last entry keeps failing, and with no current entry the name is null.
    EXPECT_FALSE(vfs_uwp_readdir(d));
    EXPECT_EQ(vfs_uwp_dirent_get_name(d), nullptr);
    EXPECT_EQ(vfs_uwp_closedir(d), 0);

    ASSERT_EQ(mkdir(path("empty").c_str(), 0777), 0);
    d = vfs_uwp_opendir(path("empty").c_str(), false);
    ASSERT_NE(d, nullptr);
    // An empty folder opens normally and just ends at the first read, with "." and ".." left out.
    EXPECT_FALSE(vfs_uwp_readdir(d));
    EXPECT_EQ(vfs_uwp_closedir(d), 0);
    EXPECT_EQ(vfs_uwp_closedir(nullptr), -1);
}

} // namespace
