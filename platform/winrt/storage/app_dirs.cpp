// The special directories and the application data folders on Linux.
#include <winrt/storage/app_dirs.h>
#include <winrt/storage/application_data.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

// Resolves the install, home and data folders into fixed global buffers, and a per-user temporary
// folder on its first request. The first uwp_app_dirs_init runs app_dirs_fill, which reads the
// executable's link and the environment, and later calls leave the buffers alone. A reload runs
// the same fill again over them. Every path stored ends in '/', and an empty buffer means the
// folder could not be determined.
char uwp_dir_install[UWP_SPECIAL_DIR_SIZE];
char uwp_dir_home[UWP_SPECIAL_DIR_SIZE];
char uwp_dir_data[UWP_SPECIAL_DIR_SIZE];

static std::once_flag app_dirs_once;
static std::mutex app_dirs_lock;

/* Copies dir into out with exactly one trailing '/'; empty when it does not fit. */
static void special_dir_store(char *out, const char *dir)
{
    size_t len = strlen(dir);
    // Stopping at length 1 keeps the root "/" whole. "/opt/app//" shrinks to "/opt/app" and gets
    // its single slash back below.
    while (len > 1 && dir[len - 1] == '/')
        len--;
    // The 2 leaves room for the added slash and the terminator.
    if (len == 0 || len + 2 > UWP_SPECIAL_DIR_SIZE)
    {
        out[0] = '\0';
        return;
    }
    memcpy(out, dir, len);
    if (out[len - 1] != '/')
        out[len++] = '/';
    out[len] = '\0';
}

/* Creates every missing folder of an absolute path that ends with '/'. */
static void special_dir_create(const char *dir)
{
    char buf[UWP_SPECIAL_DIR_SIZE];
    size_t len = strlen(dir);
    if (len == 0 || len >= sizeof(buf))
        return;
    memcpy(buf, dir, len + 1);
    // Starting at 1 skips the leading slash, which would cut the path to nothing. "/a/b/" creates
    // "/a", then "/a/b"; the last folder is made only because of the trailing slash.
    for (size_t i = 1; i < len; i++)
    {
        if (buf[i] != '/')
            continue;
        buf[i] = '\0';
        if (mkdir(buf, 0777) != 0 && errno != EEXIST)
            return;
        buf[i] = '/';
    }
}

static void app_dirs_fill(void)
{
    // A reload gets here outside call_once, so the lock keeps two fills from writing the buffers
    // together.
    std::lock_guard<std::mutex> guard(app_dirs_lock);

    char exe[UWP_SPECIAL_DIR_SIZE];
    // readlink adds no terminator, so one byte is held back for it.
    ssize_t n = readlink("/proc/self/exe", exe, sizeof(exe) - 1);
    if (n > 0)
    {
        exe[n] = '\0';
        char *slash = strrchr(exe, '/');
        if (slash)
            slash[1] = '\0';
        special_dir_store(uwp_dir_install, exe);
    }
    else if (getcwd(exe, sizeof(exe)))
        special_dir_store(uwp_dir_install, exe);
    else
        uwp_dir_install[0] = '\0';

    const char *home = getenv("HOME");
    if (!home || !home[0])
    {
        struct passwd *pw = getpwuid(getuid());
        home = pw ? pw->pw_dir : nullptr;
    }
    special_dir_store(uwp_dir_home, home ? home : "");

    // The data path builds on uwp_dir_home, so home has to be stored first; its trailing slash is
    // why the format has none before ".local".
    char data[UWP_SPECIAL_DIR_SIZE];
    const char *xdg = getenv("XDG_DATA_HOME");
    int len;
    /* A relative XDG_DATA_HOME is ignored, as the XDG base directory rules say. */
    if (xdg && xdg[0] == '/')
        len = snprintf(data, sizeof(data), "%s/quorvane", xdg);
    else if (uwp_dir_home[0])
        len = snprintf(data, sizeof(data), "%s.local/share/quorvane", uwp_dir_home);
    else
        len = -1;
    // snprintf returns the length it needed, so a value at or above the size means a cut path,
    // which is dropped.
    if (len > 0 && (size_t)len < sizeof(data))
    {
        special_dir_store(uwp_dir_data, data);
        special_dir_create(uwp_dir_data);
    }
    else
        uwp_dir_data[0] = '\0';
}

void uwp_app_dirs_init(void)
{
    std::call_once(app_dirs_once, app_dirs_fill);
}

void uwp_app_dirs_reload(void)
{
    // Spends the flag with an empty function, so that a later init does not fill the buffers a
    // second time.
    std::call_once(app_dirs_once, [] {});
    app_dirs_fill();
}

const char *application_data_local_folder(void)
{
    uwp_app_dirs_init();
    return uwp_dir_data;
}

const char *application_data_temporary_folder(void)
{
    static char temp_dir[UWP_SPECIAL_DIR_SIZE];
    static std::once_flag temp_once;
    // An early return also completes the call, so a failure is remembered and later calls keep
    // returning null.
    std::call_once(temp_once,
                   []
                   {
                       const char *base = getenv("TMPDIR");
                       if (!base || base[0] != '/')
                           base = "/tmp";
                       char dir[UWP_SPECIAL_DIR_SIZE];
                       int len =
                           snprintf(dir, sizeof(dir), "%s/quorvane-%u", base, (unsigned)getuid());
                       if (len <= 0 || (size_t)len >= sizeof(dir))
                           return;
                       struct stat st;
                       // An existing folder passes on to the lstat check, which judges a symbolic
                       // link as itself and not by its target.
                       if (mkdir(dir, 0700) != 0 && errno != EEXIST)
                           return;
                       /* A folder left by someone else in a shared temporary directory is not ours
                        * to use. */
                       if (lstat(dir, &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != getuid())
                           return;
                       special_dir_store(temp_dir, dir);
                   });
    return temp_dir[0] ? temp_dir : nullptr;
}
