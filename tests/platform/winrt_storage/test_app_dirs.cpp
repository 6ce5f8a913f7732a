/*
 * Checks the folder paths against values worked out separately from the running executable, HOME
 * and XDG_DATA_HOME. The paths are global, so each change of the environment is followed by a
 * reload before they are compared. Both variables must be set when the tests start, because their
 * values are copied into strings without a null check.
 */
#include <winrt/storage/app_dirs.h>
#include <winrt/storage/application_data.h>

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

bool is_dir(const std::string &path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

TEST(SpecialDirs, InstallHomeAndDataFolders)
{
    uwp_app_dirs_init();
    char exe[PATH_MAX];
    // readlink does not terminate its result, so one byte is kept back for the zero written at n.
    ssize_t n = readlink("/proc/self/exe", exe, sizeof(exe) - 1);
    ASSERT_GT(n, 0);
    exe[n] = '\0';
    std::string exe_dir(exe);
    // Keeps the last separator: "/a/b/test" becomes "/a/b/".
    exe_dir.erase(exe_dir.rfind('/') + 1);
    EXPECT_EQ(uwp_dir_install, exe_dir);

    std::string home = getenv("HOME");
    EXPECT_EQ(uwp_dir_home, home + "/");
    EXPECT_EQ(uwp_dir_data, std::string(getenv("XDG_DATA_HOME")) + "/quorvane/");
    EXPECT_TRUE(is_dir(uwp_dir_data)) << "the data folder is created";
    EXPECT_STREQ(application_data_local_folder(), uwp_dir_data);

    // Without XDG_DATA_HOME (or with a relative one) the folder lies below the home folder.
    std::string saved = getenv("XDG_DATA_HOME");
    for (const char *value : {(const char *)nullptr, "relative/dir"})
    {
        if (value)
            setenv("XDG_DATA_HOME", value, 1);
        else
            unsetenv("XDG_DATA_HOME");
        uwp_app_dirs_reload();
        EXPECT_EQ(uwp_dir_data, home + "/.local/share/quorvane/");
    }
    // A home folder given with a trailing separator still yields a single one.
    setenv("HOME", (home + "//").c_str(), 1);
    uwp_app_dirs_reload();
    EXPECT_EQ(uwp_dir_home, home + "/");
    setenv("HOME", home.c_str(), 1);
    // Puts the environment back, since other tests in this process read the same variables.
    setenv("XDG_DATA_HOME", saved.c_str(), 1);
    uwp_app_dirs_reload();
    EXPECT_EQ(uwp_dir_data, saved + "/quorvane/");
}

TEST(SpecialDirs, TemporaryFolderIsPrivateAndExists)
{
    const char *tmp = application_data_temporary_folder();
    ASSERT_NE(tmp, nullptr);
    std::string dir(tmp);
    EXPECT_EQ(dir.back(), '/');
    struct stat st;
    ASSERT_EQ(stat(dir.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_uid, getuid());
}

} // namespace
