// System services used by the core host.
#include "1_base/services/host_sys.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include <dynamic/dylib.h>
#include <features/features_cpu.h>
#include <winrt/storage/app_dirs.h>
#include <winrt/storage/vfs_uwp.h>

#include "1_base/services/host_log.h"
#include "1_base/services/perf_counters.h"

void *host_dylib_load(const char *path)
{
    return dylib_load(path);
}

void *host_dylib_proc(void *lib, const char *name)
{
    return (void *)dylib_proc(lib, name);
}

void host_dylib_close(void *lib)
{
    if (lib)
        dylib_close(lib);
}

const char *host_dylib_error(void)
{
    return dylib_error_text;
}

static std::atomic<int64_t (*)(void)> g_clock_now{nullptr};
static std::atomic<void (*)(unsigned)> g_clock_sleep{nullptr};

void host_clock_set(int64_t (*now)(void), void (*sleep_ms)(unsigned))
{
    g_clock_now = now;
    g_clock_sleep = sleep_ms;
}

int64_t host_time_usec(void)
{
    int64_t (*now)(void) = g_clock_now.load();
    return now ? now() : cpu_features_get_time_usec();
}

void host_sleep_ms(unsigned ms)
{
    if (void (*sleep)(unsigned) = g_clock_sleep.load())
        sleep(ms);
    else
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

bool host_read_file(const char *path, std::vector<uint8_t> &out)
{
    out.clear();
    if (!path || !*path)
        return false;
    // Opened without blocking, and read only when it is a regular file (a FIFO whose writer
    // never writes would hold the read).
    int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    struct stat sb;
    if (fd < 0 || fstat(fd, &sb) != 0 || !S_ISREG(sb.st_mode))
    {
        if (fd >= 0)
            ::close(fd);
        return false;
    }
    FILE *f = fdopen(fd, "rb");
    if (!f)
    {
        ::close(fd);
        return false;
    }
    out.resize((size_t)sb.st_size);
    size_t n = out.empty() ? 0 : std::fread(out.data(), 1, out.size(), f);
    bool ok = n == out.size() && !std::ferror(f);
    std::fclose(f);
    if (!ok)
        out.clear();
    return ok;
}

const char *host_data_dir(void)
{
    uwp_app_dirs_init();
    return uwp_dir_data;
}

void host_path_make_absolute(char *path, size_t size)
{
    if (!path || !*path || path[0] == '/')
        return;
    char cwd[4096];
    if (!getcwd(cwd, sizeof(cwd)))
        return;
    std::string full = std::string(cwd) + "/" + path;
    char *real = realpath(full.c_str(), nullptr);
    std::snprintf(path, size, "%s", real ? real : full.c_str());
    std::free(real);
}

bool host_path_mkdir_private(const char *dir)
{
    if (!dir || !*dir)
        return false;
    std::string path(dir);
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    for (size_t i = 1; i <= path.size(); i++)
    {
        if (i == path.size() || path[i] == '/')
        {
            std::string part = path.substr(0, i);
            if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST)
                return false;
        }
    }
    struct stat sb;
    return stat(path.c_str(), &sb) == 0 && S_ISDIR(sb.st_mode);
}

static vexa_vfs_interface host_vfs = {
    vfs_uwp_file_get_path, vfs_uwp_file_open,       vfs_uwp_file_close,
    vfs_uwp_file_size,     vfs_uwp_file_tell,       vfs_uwp_file_seek,
    vfs_uwp_file_read,     vfs_uwp_file_write,      vfs_uwp_file_flush,
    vfs_uwp_file_remove,   vfs_uwp_file_rename,     vfs_uwp_file_truncate,
    vfs_uwp_stat,          vfs_uwp_mkdir,           vfs_uwp_opendir,
    vfs_uwp_readdir,       vfs_uwp_dirent_get_name, vfs_uwp_dirent_is_dir,
    vfs_uwp_closedir};

vexa_vfs_interface *host_vfs_interface(void)
{
    return &host_vfs;
}

void host_perf_interface_fill(vexa_perf_callback *cb)
{
    cb->get_time_usec = cpu_features_get_time_usec;
    cb->get_cpu_features = cpu_features_get;
    cb->get_perf_counter = cpu_features_get_perf_counter;
    cb->perf_register = core_perf_register;
    cb->perf_start = core_perf_start;
    cb->perf_stop = core_perf_stop;
    cb->perf_log = core_perf_log;
}
