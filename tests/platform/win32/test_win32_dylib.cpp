/*
 * Loads a small fixture library through the Win32 loader calls, calls its one function and frees
 * it again. Paths are given both absolute and relative to the package root, and failures are
 * checked through the last error and the system message made from it. The last error is shared by
 * successive calls, so each check of it comes straight after the call that sets it.
 */
#include <win32/dylib.h>

#include <gtest/gtest.h>

#include <string>
#include <unistd.h>

namespace
{
// Widens byte by byte, which is right for ASCII paths only.
std::wstring wide(const std::string &s)
{
    return std::wstring(s.begin(), s.end());
}

HMODULE load(const std::string &path)
{
    std::wstring w = wide(path);
    return LoadPackagedLibrary(w.c_str(), 0);
}

int call_answer(HMODULE lib)
{
    FARPROC proc = GetProcAddress(lib, "qv_fixture_answer");
    // -1 tells a missing symbol from the fixture's answer of 42.
    if (!proc)
        return -1;
    return reinterpret_cast<int (*)(void)>(proc)();
}

std::string format_system_message(DWORD code)
{
    char buf[512];
    DWORD n =
        FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code,
                       MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US), buf, sizeof(buf), nullptr);
    // A count of 0 means that no message was made, and gives an empty string.
    return n ? std::string(buf, n) : std::string();
}

TEST(Win32Dylib, LoadsByAbsoluteAndPackageRelativePath)
{
    const std::string root = win32_package_root();
    ASSERT_FALSE(root.empty());
    ASSERT_EQ(root.back(), '/');
    // Relative names resolve against the package root, not the working directory.
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof(cwd)), nullptr);
    // From here a name resolved against the working directory would not be found; the old
    // directory is restored at the end.
    ASSERT_EQ(chdir("/"), 0);

    const char *names[] = {"dylib_fixture/qv_dylib_fixture.so",
                           "dylib_fixture\\qv_dylib_fixture.so"};
    for (const char *name : names)
    {
        SCOPED_TRACE(name);
        HMODULE rel = load(name);
        ASSERT_NE(rel, nullptr);
        EXPECT_EQ(call_answer(rel), 42);
        EXPECT_TRUE(FreeLibrary(rel));
    }
    HMODULE abs = load(root + "dylib_fixture/qv_dylib_fixture.so");
    ASSERT_NE(abs, nullptr);
    EXPECT_EQ(call_answer(abs), 42);
    EXPECT_TRUE(FreeLibrary(abs));
    ASSERT_EQ(chdir(cwd), 0);
}

TEST(Win32Dylib, FailuresSetTheLastError)
{
    SetLastError(ERROR_SUCCESS);
    EXPECT_EQ(load("dylib_fixture/no_such_library.so"), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);
    // The message for this code names the library that failed, so it is asked for before another
    // load fails.
    EXPECT_NE(format_system_message(ERROR_MOD_NOT_FOUND).find("no_such_library.so"),
              std::string::npos);

    // A file that exists but is no library.
    EXPECT_EQ(load(std::string(QV_SOURCE_DIR) + "/tests/platform/win32/dylib_fixture.cpp"),
              nullptr);
    EXPECT_EQ(GetLastError(), ERROR_BAD_EXE_FORMAT);

    HMODULE lib = load("dylib_fixture/qv_dylib_fixture.so");
    ASSERT_NE(lib, nullptr);
    EXPECT_EQ(GetProcAddress(lib, "qv_fixture_missing"), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_PROC_NOT_FOUND);
    // Only the start of the message is compared; more text may follow it.
    EXPECT_EQ(format_system_message(ERROR_PROC_NOT_FOUND)
                  .rfind("The specified procedure could not be found.", 0),
              0u);
    EXPECT_TRUE(FreeLibrary(lib));

    EXPECT_FALSE(FreeLibrary(nullptr));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    EXPECT_EQ(LoadPackagedLibrary(nullptr, 0), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

TEST(Win32Dylib, FormatMessageBounds)
{
    char small[8];
    // The message has 17 characters and cannot fit in 8 bytes, so nothing is counted as written.
    EXPECT_EQ(FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, ERROR_ACCESS_DENIED, 0, small,
                             sizeof(small), nullptr),
              0u);
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    EXPECT_EQ(format_system_message(ERROR_ACCESS_DENIED), "Access is denied.");
    EXPECT_EQ(format_system_message(99999), "");
    EXPECT_EQ(GetLastError(), ERROR_MR_MID_NOT_FOUND);
}
} // namespace
