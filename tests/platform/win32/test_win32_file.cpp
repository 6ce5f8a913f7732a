/*
 * Exercises the Win32 file calls on real files and compares the outcome with what the standard
 * library and stat see at the same paths. Each test gets a new temporary folder from the fixture,
 * and names are widened into full paths under it. Within a test the steps build on each other:
 * later checks depend on the contents, file position or folders left by earlier ones.
 */
#include <win32/fileapi.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/stat.h>

namespace
{

class Win32File : public ::testing::Test
{
protected:
    std::string dir;

    void SetUp() override
    {
        // mkdtemp replaces the X characters in place, so the string must be writable and holds the
        // real folder name afterwards.
        std::string tmpl =
            std::string(getenv("QV_TEST_HOME") ? getenv("QV_TEST_HOME") : "/tmp") + "/w32XXXXXX";
        ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
        dir = tmpl + "/";
    }

    // The folder names are ASCII, so each byte is one UTF-16 unit.
    std::wstring wide(const std::string &name) const
    {
        std::string full = dir + name;
        return std::wstring(full.begin(), full.end());
    }

    // A file that cannot be opened gives an empty string, just as an empty one does.
    std::string get(const std::string &name) const
    {
        std::ifstream in(dir + name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
};

TEST_F(Win32File, CreationDispositionsAndTheirErrorCodes)
{
    std::ofstream(dir + "exists") << "contents";
    // The rows run in order on one folder: "exists" keeps its contents until CREATE_ALWAYS empties
    // it, so the rows that expect "contents" must come before that one.
    struct
    {
        const char *name;
        DWORD disposition;
        bool opens;
        DWORD error;
        const char *after; // file contents afterwards, or null when it must not exist
    } cases[] = {
        {"missing", OPEN_EXISTING, false, ERROR_FILE_NOT_FOUND, nullptr},
        {"no/dir/file", OPEN_EXISTING, false, ERROR_PATH_NOT_FOUND, nullptr},
        {"no/dir/file", CREATE_ALWAYS, false, ERROR_PATH_NOT_FOUND, nullptr},
        {"exists", CREATE_NEW, false, ERROR_FILE_EXISTS, "contents"},
        {"exists", OPEN_EXISTING, true, ERROR_SUCCESS, "contents"},
        {"exists", OPEN_ALWAYS, true, ERROR_ALREADY_EXISTS, "contents"},
        {"exists", CREATE_ALWAYS, true, ERROR_ALREADY_EXISTS, ""},
        {"fresh", OPEN_ALWAYS, true, ERROR_SUCCESS, ""},
        {"fresh2", CREATE_NEW, true, ERROR_SUCCESS, ""},
        {"missing", TRUNCATE_EXISTING, false, ERROR_FILE_NOT_FOUND, nullptr},
        {"", OPEN_EXISTING, false, ERROR_ACCESS_DENIED, nullptr}, // the folder itself
    };
    for (const auto &c : cases)
    {
        // A value no row expects, so a successful open must itself set the last error, to
        // ERROR_SUCCESS or ERROR_ALREADY_EXISTS.
        SetLastError(12345);
        HANDLE h = CreateFile2(wide(c.name).c_str(), GENERIC_READ | GENERIC_WRITE, 0, c.disposition,
                               nullptr);
        EXPECT_EQ(h != INVALID_HANDLE_VALUE, c.opens) << c.name << " " << c.disposition;
        EXPECT_EQ(GetLastError(), c.error) << c.name << " " << c.disposition;
        if (h != INVALID_HANDLE_VALUE)
        {
            EXPECT_TRUE(CloseHandle(h));
        }
        struct stat st;
        if (c.after)
        {
            EXPECT_EQ(get(c.name), c.after) << c.name;
        }
        else if (c.name[0])
        {
            EXPECT_NE(stat((dir + c.name).c_str(), &st), 0) << c.name;
        }
    }
    SetLastError(0);
    EXPECT_EQ(CreateFile2(nullptr, GENERIC_READ, 0, OPEN_EXISTING, nullptr), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    EXPECT_FALSE(CloseHandle(INVALID_HANDLE_VALUE));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

TEST_F(Win32File, ReadWriteSeekSizeAndEndOfFile)
{
    HANDLE h =
        CreateFile2(wide("data").c_str(), GENERIC_READ | GENERIC_WRITE, 0, CREATE_ALWAYS, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    // Starts at a count no call here returns, so the 10 must come from the write.
    DWORD n = 99;
    EXPECT_TRUE(WriteFile(h, "0123456789", 10, &n, nullptr));
    EXPECT_EQ(n, 10u);
    LARGE_INTEGER size{}, pos{}, dist{};
    EXPECT_TRUE(GetFileSizeEx(h, &size));
    EXPECT_EQ(size.QuadPart, 10);

    char buf[16] = {};
    // The write left the position at 10, the end of the file.
    EXPECT_TRUE(ReadFile(h, buf, sizeof(buf), &n, nullptr)) << "reading at the end succeeds";
    EXPECT_EQ(n, 0u);

    struct
    {
        LONGLONG distance;
        DWORD method;
        BOOL ok;
        LONGLONG position;
    } seeks[] = {
        {4, FILE_BEGIN, TRUE, 4},     {2, FILE_CURRENT, TRUE, 6}, {-3, FILE_END, TRUE, 7},
        {-8, FILE_CURRENT, FALSE, 7}, {0, 9, FALSE, 7},           {-1, FILE_END, TRUE, 9},
    };
    // Each seek starts where the last one ended: 4, then 4+2=6, then 10-3=7. From 7, a move of -8
    // would land at -1 and is refused, as is the unknown method 9, and both leave the position at
    // 7. The last gives 10-1=9.
    for (const auto &s : seeks)
    {
        dist.QuadPart = s.distance;
        pos.QuadPart = -1;
        EXPECT_EQ(SetFilePointerEx(h, dist, &pos, s.method), s.ok) << s.distance;
        if (s.ok)
        {
            EXPECT_EQ(pos.QuadPart, s.position);
        }
        else
        {
            EXPECT_EQ(GetLastError(),
                      s.method > FILE_END ? ERROR_INVALID_PARAMETER : ERROR_NEGATIVE_SEEK);
        }
        // A move of 0 from the current position reads the position back, which shows that a
        // refused seek did not move it.
        EXPECT_TRUE(SetFilePointerEx(h, LARGE_INTEGER{}, &pos, FILE_CURRENT));
        EXPECT_EQ(pos.QuadPart, s.position);
    }
    // From position 9 of 10 only one byte is left, so a request for 4 succeeds with a count of 1.
    EXPECT_TRUE(ReadFile(h, buf, 4, &n, nullptr));
    EXPECT_EQ(n, 1u);
    EXPECT_EQ(buf[0], '9');

    dist.QuadPart = 3;
    EXPECT_TRUE(SetFilePointerEx(h, dist, nullptr, FILE_BEGIN));
    // The file is cut at the current position, so the seek to 3 must come first; "012" is what
    // remains.
    EXPECT_TRUE(SetEndOfFile(h));
    EXPECT_TRUE(FlushFileBuffers(h));
    EXPECT_TRUE(GetFileSizeEx(h, &size));
    EXPECT_EQ(size.QuadPart, 3);
    EXPECT_TRUE(CloseHandle(h));
    EXPECT_EQ(get("data"), "012");

    // A read-only handle refuses writes and truncation.
    h = CreateFile2(wide("data").c_str(), GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    EXPECT_FALSE(WriteFile(h, "x", 1, &n, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    EXPECT_FALSE(SetEndOfFile(h));
    EXPECT_TRUE(CloseHandle(h));
    EXPECT_FALSE(ReadFile(INVALID_HANDLE_VALUE, buf, 1, &n, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

TEST_F(Win32File, DeleteAndCreateDirectory)
{
    EXPECT_TRUE(CreateDirectoryW(wide("sub").c_str(), nullptr));
    EXPECT_FALSE(CreateDirectoryW(wide("sub").c_str(), nullptr));
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    // The parent "a" does not exist and is not made along the way.
    EXPECT_FALSE(CreateDirectoryW(wide("a/b").c_str(), nullptr));
    EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);

    // Backslashes separate folders, and wide characters become UTF-8 names.
    std::wstring name = wide("sub") + L"\\caf\u00e9.txt";
    HANDLE h = CreateFile2(name.c_str(), GENERIC_WRITE, 0, CREATE_NEW, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    EXPECT_TRUE(CloseHandle(h));
    struct stat st;
    // U+00E9 is the two bytes C3 A9 in UTF-8; stat looks for the name in that form, with a forward
    // slash.
    EXPECT_EQ(stat((dir + "sub/caf\xc3\xa9.txt").c_str(), &st), 0);

    EXPECT_FALSE(DeleteFileW(wide("sub").c_str())) << "a folder is not a file";
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    EXPECT_TRUE(DeleteFileW(name.c_str()));
    // The second delete of the same name shows that the first one removed the file.
    EXPECT_FALSE(DeleteFileW(name.c_str()));
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    // A missing parent folder gives a different error from a missing file in a folder that exists.
    EXPECT_FALSE(DeleteFileW(wide("none/x").c_str()));
    EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
}

} // namespace
