/*
 * Loads a small fixture library through the dylib functions and checks both the results and the
 * shared dylib_error_text. Failed calls leave a Windows-style message in that text, and successful
 * ones empty it. The log is captured through a callback to see the warning for relative paths.
 */
#include <dynamic/dylib.h>

#include <log/log.h>
#include <win32/dylib.h>

#include <gtest/gtest.h>

#include <string.h>
#include <string>
#include <unistd.h>

namespace
{
const char *FIXTURE = "dylib_fixture/qv_dylib_fixture.so";

std::string fixture_path()
{
    // Nothing is put between the two parts, so the package root has to end with a separator.
    return std::string(win32_package_root()) + FIXTURE;
}

// Filled by capture_log. The debugger output takes a plain function pointer, so the text has to be
// collected outside the test body.
std::string logged;

void capture_log(const char *text)
{
    logged += text;
}

// Returns -1 when the symbol is missing, which cannot be mistaken for the expected 42.
int answer(dylib_t lib)
{
    function_t f = dylib_proc(lib, "qv_fixture_answer");
    return f ? reinterpret_cast<int (*)(void)>(f)() : -1;
}

TEST(Dylib, LoadsLibraryInsideTheApplicationFolder)
{
    dylib_t lib = dylib_load(fixture_path().c_str());
    ASSERT_NE(lib, nullptr) << dylib_error_text;
    EXPECT_STREQ(dylib_error_text, "");
    EXPECT_EQ(answer(lib), 42);
    dylib_close(lib);
    EXPECT_STREQ(dylib_error_text, "");
}

TEST(Dylib, RelativePathWarnsAndStillLoads)
{
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof(cwd)), nullptr);
    // From the root folder the relative name no longer resolves through the old working directory,
    // so the load has to find the fixture another way.
    ASSERT_EQ(chdir("/"), 0);
    verbosity_enable();
    log_set_debugger_output(capture_log);
    logged.clear();
    dylib_t lib = dylib_load(FIXTURE);
    // The callback and the working directory are put back before the library is checked, because a
    // failing ASSERT leaves the test at once.
    log_set_debugger_output(nullptr);
    ASSERT_EQ(chdir(cwd), 0);
    EXPECT_NE(logged.find("Relative path in dylib_load! This is likely an attempt to load a system "
                          "library that will fail"),
              std::string::npos);
    ASSERT_NE(lib, nullptr) << dylib_error_text;
    EXPECT_EQ(answer(lib), 42);
    dylib_close(lib);
}

TEST(Dylib, ErrorTextFollowsTheLastOperation)
{
    EXPECT_EQ(dylib_load((std::string(win32_package_root()) + "no/such/core.so").c_str()), nullptr);
    EXPECT_NE(std::string(dylib_error_text).find("The specified module could not be found"),
              std::string::npos)
        << dylib_error_text;

    // A long loader explanation is cut, never the reason to lose the message.
    std::string deep = std::string(win32_package_root());
    // Twelve folders of 61 characters make 732, more than the 511 that the error text may hold.
    for (int i = 0; i < 12; i++)
        deep += std::string(60, 'd') + "/";
    EXPECT_EQ(dylib_load((deep + "core.so").c_str()), nullptr);
    EXPECT_EQ(std::string(dylib_error_text).rfind("The specified module could not be found.", 0),
              0u)
        << dylib_error_text;
    EXPECT_LE(strlen(dylib_error_text), 511u);

    dylib_t lib = dylib_load(fixture_path().c_str());
    ASSERT_NE(lib, nullptr);
    EXPECT_EQ(dylib_proc(lib, "vexa_missing_symbol"), nullptr);
    EXPECT_NE(std::string(dylib_error_text).find("The specified procedure could not be found"),
              std::string::npos)
        << dylib_error_text;
    // A later success must not leave the stale message behind.
    EXPECT_NE(dylib_proc(lib, "qv_fixture_answer"), nullptr);
    EXPECT_STREQ(dylib_error_text, "");
    dylib_close(lib);

    // An error code without a known message is reported by its number.
    SetLastError(99999);
    dylib_error();
    EXPECT_STREQ(dylib_error_text, "unknown error 99999");
}
} // namespace
