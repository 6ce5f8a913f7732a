#include <streams/file_stream.h>

#include <gtest/gtest.h>

#include "support/hostile_paths.h"

#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

namespace
{

class FileStream : public ::testing::Test
{
protected:
    std::string dir;

    void SetUp() override
    {
        std::string tmpl =
            std::string(getenv("QV_TEST_HOME") ? getenv("QV_TEST_HOME") : "/tmp") + "/fsXXXXXX";
        ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
        dir = tmpl + "/";
    }

    std::string put(const char *name, const std::string &text) const
    {
        std::ofstream(dir + name, std::ios::binary) << text;
        return dir + name;
    }

    std::string get(const std::string &path) const
    {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    int entries() const
    {
        int n = 0;
        DIR *d = opendir(dir.c_str());
        while (struct dirent *e = readdir(d))
            n += e->d_name[0] != '.';
        closedir(d);
        return n;
    }
};

TEST_F(FileStream, LinesBytesAndFlags)
{
    std::string path = put("lines", "first\n\nlast");
    RFILE *f = filestream_open(path.c_str(), FILESTREAM_ACCESS_READ, 0);
    ASSERT_NE(f, nullptr);
    const char *expected[] = {"first", "", "last"};
    for (const char *line : expected)
    {
        EXPECT_FALSE(filestream_eof(f));
        char *got = filestream_getline(f);
        ASSERT_NE(got, nullptr);
        EXPECT_STREQ(got, line);
        free(got);
    }
    // The last line had no line feed: the end is reached, and further lines are empty.
    EXPECT_TRUE(filestream_eof(f));
    char *got = filestream_getline(f);
    EXPECT_STREQ(got, "");
    free(got);
    EXPECT_EQ(filestream_getc(f), -1);
    EXPECT_FALSE(filestream_error(f));

    // Seeking clears the end flag; gets keeps the line feed and respects its size.
    EXPECT_EQ(filestream_seek(f, 0, FILESTREAM_SEEK_START), 0);
    EXPECT_FALSE(filestream_eof(f));
    char buf[4];
    EXPECT_EQ(filestream_gets(f, buf, sizeof(buf)), buf);
    EXPECT_STREQ(buf, "fir");
    char line[16];
    EXPECT_STREQ(filestream_gets(f, line, sizeof(line)), "st\n");
    EXPECT_EQ(filestream_getc(f), '\n');
    EXPECT_STREQ(filestream_gets(f, line, sizeof(line)), "last");
    EXPECT_EQ(filestream_gets(f, line, sizeof(line)), nullptr);

    // A failing seek sets the error flag; rewinding clears both flags.
    EXPECT_EQ(filestream_seek(f, -1, FILESTREAM_SEEK_START), -1);
    EXPECT_TRUE(filestream_error(f));
    filestream_rewind(f);
    EXPECT_FALSE(filestream_error(f));
    EXPECT_FALSE(filestream_eof(f));
    EXPECT_EQ(filestream_tell(f), 0);
    EXPECT_EQ(filestream_get_size(f), 11);
    // Writing to a stream opened for reading fails and is recorded.
    EXPECT_EQ(filestream_putc(f, 'x'), -1);
    EXPECT_TRUE(filestream_error(f));
    EXPECT_EQ(filestream_close(f), 0);

    EXPECT_EQ(filestream_close(nullptr), -1);
    EXPECT_EQ(filestream_getline(nullptr), nullptr);
    EXPECT_EQ(filestream_getc(nullptr), -1);
}

TEST_F(FileStream, FormattedWritesAreCutAtTheirArea)
{
    std::string path = dir + "printf";
    RFILE *f = filestream_open(path.c_str(), FILESTREAM_ACCESS_WRITE, 0);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(filestream_printf(f, "%s = \"%d\"\n", "key", 7), 10);
    EXPECT_EQ(filestream_printf(f, "%s", ""), 0);
    std::string big(10000, 'z');
    EXPECT_EQ(filestream_printf(f, "%s", big.c_str()), FILESTREAM_PRINTF_MAX - 1);
    EXPECT_EQ(filestream_putc(f, '!'), '!');
    EXPECT_EQ(filestream_close(f), 0);
    EXPECT_EQ(get(path), "key = \"7\"\n" + std::string(FILESTREAM_PRINTF_MAX - 1, 'z') + "!");
}

TEST_F(FileStream, WholeFileReads)
{
    void *buf = (void *)1;
    int64_t len = 42;
    EXPECT_EQ(filestream_read_file((dir + "missing").c_str(), &buf, &len), 0);
    EXPECT_EQ(buf, nullptr);
    EXPECT_EQ(len, 42) << "the length is untouched when the file does not open";

    EXPECT_EQ(filestream_read_file(put("empty", "").c_str(), &buf, &len), 1);
    ASSERT_NE(buf, nullptr);
    EXPECT_EQ(len, 0);
    EXPECT_EQ(((char *)buf)[0], '\0');
    free(buf);

    std::string data("bin\0ary", 7);
    EXPECT_EQ(filestream_read_file(put("data", data).c_str(), &buf, &len), 1);
    EXPECT_EQ(len, 7);
    EXPECT_EQ(std::string((char *)buf, 7), data);
    EXPECT_EQ(((char *)buf)[7], '\0');
    free(buf);

    // A folder opens for nothing.
    EXPECT_EQ(filestream_read_file(dir.c_str(), &buf, &len), 0);
    EXPECT_FALSE(filestream_exists(dir.c_str()));
    EXPECT_TRUE(filestream_exists((dir + "data").c_str()));
    EXPECT_FALSE(filestream_exists(""));
    EXPECT_FALSE(filestream_exists(nullptr));
}

TEST_F(FileStream, WholeFileWritesReplaceTheFileOrLeaveIt)
{
    std::string path = put("save", "old contents");
    EXPECT_TRUE(filestream_write_file(path.c_str(), "new", 3));
    EXPECT_EQ(get(path), "new");
    EXPECT_TRUE(filestream_write_file(path.c_str(), nullptr, 0));
    EXPECT_EQ(get(path), "");
    EXPECT_EQ(entries(), 1) << "no temporary file is left behind";

    // A target that cannot be replaced (a folder) fails, keeps the folder and cleans up.
    ASSERT_EQ(mkdir((dir + "folder").c_str(), 0777), 0);
    ASSERT_EQ(mkdir((dir + "folder/inner").c_str(), 0777), 0);
    EXPECT_FALSE(filestream_write_file((dir + "folder").c_str(), "x", 1));
    EXPECT_EQ(entries(), 2);
    EXPECT_FALSE(filestream_write_file((dir + "no/such/file").c_str(), "x", 1));
    EXPECT_FALSE(filestream_write_file(nullptr, "x", 1));
    EXPECT_EQ(filestream_delete(path.c_str()), 0);
    EXPECT_EQ(filestream_delete(path.c_str()), -1);
}

// Names that only just fit the file system's limit are still written whole through their
// temporary file, whose name is shortened (on a character boundary) to fit.
TEST_F(FileStream, WholeFileWritesWorkForNamesAtTheLengthLimit)
{
    for (const std::string &name :
         {std::string(255, 'a'), std::string("\xc3\xa9") + std::string(249, 'b') + ".srm"})
    {
        std::string path = dir + name;
        ASSERT_LE(name.size(), 255u);
        ASSERT_TRUE(filestream_write_file(path.c_str(), "whole", 5)) << name.size();
        EXPECT_EQ(get(path), "whole");
        EXPECT_EQ(entries(), 1) << "no temporary file is left behind";
        EXPECT_EQ(filestream_delete(path.c_str()), 0);
    }

    // The shortened name keeps whole characters and stays beside the target.
    std::string target =
        dir + std::string(240, 'c') + "\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9";
    char tmp[4096];
    ASSERT_TRUE(filestream_temp_path(target.c_str(), tmp, sizeof(tmp)));
    std::string t = tmp;
    ASSERT_EQ(t.compare(0, dir.size(), dir), 0);
    std::string leaf = t.substr(dir.size());
    EXPECT_LE(leaf.size(), 255u);
    size_t dot = leaf.find('.');
    ASSERT_NE(dot, std::string::npos);
    EXPECT_NE((unsigned char)leaf[dot - 1], 0xc3) << "a character is cut in two";
    EXPECT_EQ(leaf.compare(leaf.size() - 4, 4, ".tmp"), 0);
    char again[4096];
    ASSERT_TRUE(filestream_temp_path(target.c_str(), again, sizeof(again)));
    EXPECT_STRNE(tmp, again) << "each call names another file";
    EXPECT_FALSE(filestream_temp_path(target.c_str(), tmp, 16));

    // Two files kept aside within one second do not share a name (the second would replace the
    // first copy).
    ASSERT_TRUE(filestream_aside_path(target.c_str(), tmp, sizeof(tmp)));
    ASSERT_TRUE(filestream_aside_path(target.c_str(), again, sizeof(again)));
    EXPECT_STRNE(tmp, again);
    t = tmp;
    EXPECT_EQ(t.compare(t.size() - 4, 4, ".bad"), 0);
    EXPECT_LE(t.substr(dir.size()).size(), 255u);
}

TEST_F(FileStream, Crc32CoversAtMost64MiB)
{
    EXPECT_EQ(file_crc32(put("check", "123456789").c_str()), 0xCBF43926u);
    EXPECT_EQ(file_crc32(put("empty", "").c_str()), 0u);
    EXPECT_EQ(file_crc32((dir + "missing").c_str()), 0u);

    // A sparse 65 MiB file whose last MiB differs: only the first 64 MiB count.
    const off_t mib = 1024 * 1024;
    std::string path = dir + "big";
    int fd = open(path.c_str(), O_CREAT | O_WRONLY, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(ftruncate(fd, 65 * mib), 0);
    ASSERT_EQ(pwrite(fd, "A", 1, 10), 1);
    ASSERT_EQ(pwrite(fd, "B", 1, 64 * mib + 5), 1);
    close(fd);
    std::string first(64 * mib, '\0');
    first[10] = 'A';
    uLong expected = crc32(0L, (const Bytef *)first.data(), (uInt)first.size());
    EXPECT_EQ(file_crc32(path.c_str()), (uint32_t)expected);
}

} // namespace

// Paths that are no regular file, or that pass a limit: the checked open, the limited read and
// the plain whole-file read refuse each at once (none waits on the FIFO's silent writer or reads
// /dev/zero without end), with the reason.
TEST_F(FileStream, NamedPathsAreReadOnlyWhenRegularAndWithinTheLimit)
{
    hostile::paths made;
    const struct
    {
        hostile::kind kind;
        enum filestream_status want;
    } cases[] = {
        {hostile::FIFO_SILENT_WRITER, FILESTREAM_NOT_REGULAR},
        {hostile::LINK_TO_DEV_ZERO, FILESTREAM_NOT_REGULAR},
        {hostile::FOLDER, FILESTREAM_NOT_REGULAR},
        {hostile::OVERSIZED, FILESTREAM_TOO_LARGE},
    };
    const int64_t limit = 1 << 20;
    for (const auto &c : cases)
    {
        SCOPED_TRACE(hostile::name(c.kind));
        std::string path = dir + "named";
        ASSERT_TRUE(made.make(c.kind, path, 64LL << 20));
        EXPECT_EQ(filestream_check_path(path.c_str(), limit), c.want);
        enum filestream_status st = FILESTREAM_OK;
        EXPECT_EQ(filestream_open_checked(path.c_str(), limit, &st), nullptr);
        EXPECT_EQ(st, c.want);
        void *buf = (void *)1;
        int64_t len = 0;
        st = FILESTREAM_OK;
        EXPECT_EQ(filestream_read_file_limited(path.c_str(), limit, &buf, &len, &st), 0);
        EXPECT_EQ(buf, nullptr);
        EXPECT_EQ(st, c.want);
        if (c.want == FILESTREAM_NOT_REGULAR)
        {
            EXPECT_EQ(filestream_read_file(path.c_str(), &buf, &len), 0);
            EXPECT_EQ(filestream_open(path.c_str(), FILESTREAM_ACCESS_READ, 0), nullptr);
            EXPECT_STREQ(filestream_status_text(st), "is not a regular file");
        }
        unlink(path.c_str());
        rmdir(path.c_str());
    }

    // Within the limit, a regular file (also one reached through a link) reads whole; a missing
    // one says so.
    std::string data = put("data", "twelve bytes");
    ASSERT_EQ(symlink(data.c_str(), (dir + "link").c_str()), 0);
    void *buf = nullptr;
    int64_t len = 0;
    enum filestream_status st = FILESTREAM_READ_FAILED;
    ASSERT_EQ(filestream_read_file_limited((dir + "link").c_str(), 12, &buf, &len, &st), 1);
    EXPECT_EQ(st, FILESTREAM_OK);
    EXPECT_EQ(std::string((char *)buf, (size_t)len), "twelve bytes");
    free(buf);
    EXPECT_EQ(filestream_read_file_limited(data.c_str(), 11, &buf, &len, &st), 0);
    EXPECT_EQ(st, FILESTREAM_TOO_LARGE);
    EXPECT_EQ(filestream_read_file_limited((dir + "missing").c_str(), 11, &buf, &len, &st), 0);
    EXPECT_EQ(st, FILESTREAM_MISSING);
    // A file whose size the file system does not tell (procfs) is read to its end.
    ASSERT_EQ(filestream_read_file_limited("/proc/self/status", 1 << 20, &buf, &len, &st), 1);
    EXPECT_NE(std::string((char *)buf, (size_t)len).find("Name:"), std::string::npos);
    free(buf);
}

// A whole-file write replaces a link's target (the link stays), keeps the old file's
// permissions, and leaves a read-only file or one that is no regular file as it is.
TEST_F(FileStream, WholeFileWritesGoThroughLinksAndLeaveReadOnlyFiles)
{
    ASSERT_EQ(mkdir((dir + "real").c_str(), 0700), 0);
    std::string target = put("real/save", "old");
    ASSERT_EQ(chmod(target.c_str(), 0640), 0);
    ASSERT_EQ(symlink("real/save", (dir + "link").c_str()), 0);
    ASSERT_EQ(symlink((dir + "link").c_str(), (dir + "link2").c_str()), 0);
    enum filestream_status st = FILESTREAM_READ_FAILED;
    ASSERT_TRUE(filestream_write_file_status((dir + "link2").c_str(), "new", 3, &st));
    EXPECT_EQ(st, FILESTREAM_OK);
    struct stat lst;
    ASSERT_EQ(lstat((dir + "link").c_str(), &lst), 0);
    EXPECT_TRUE(S_ISLNK(lst.st_mode));
    ASSERT_EQ(lstat((dir + "link2").c_str(), &lst), 0);
    EXPECT_TRUE(S_ISLNK(lst.st_mode));
    EXPECT_EQ(get(target), "new");
    struct stat tst;
    ASSERT_EQ(stat(target.c_str(), &tst), 0);
    EXPECT_EQ(tst.st_mode & 07777, 0640u);
    EXPECT_EQ(entries(), 3) << "no temporary file beside the links";

    // A dangling link names the file the write creates.
    ASSERT_EQ(symlink("real/new", (dir + "dangling").c_str()), 0);
    ASSERT_TRUE(filestream_write_file((dir + "dangling").c_str(), "made", 4));
    EXPECT_EQ(get(dir + "real/new"), "made");

    // Read-only (0444) and a link to a device: refused, nothing changed or left behind.
    std::string ro = put("ro", "keep me");
    ASSERT_EQ(chmod(ro.c_str(), 0444), 0);
    EXPECT_FALSE(filestream_write_file_status(ro.c_str(), "x", 1, &st));
    EXPECT_EQ(st, FILESTREAM_READ_ONLY);
    EXPECT_EQ(get(ro), "keep me");
    ASSERT_EQ(stat(ro.c_str(), &tst), 0);
    EXPECT_EQ(tst.st_mode & 07777, 0444u);
    ASSERT_EQ(symlink("/dev/null", (dir + "null").c_str()), 0);
    EXPECT_FALSE(filestream_write_file_status((dir + "null").c_str(), "x", 1, &st));
    EXPECT_EQ(st, FILESTREAM_NOT_REGULAR);
    ASSERT_EQ(lstat((dir + "null").c_str(), &lst), 0);
    EXPECT_TRUE(S_ISLNK(lst.st_mode));
    EXPECT_EQ(entries(), 6);
}
