// The clean-up of what killed runs left behind.
#include "1_base/services/leftovers.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "1_base/configuration/configuration.h"
#include "1_base/services/host_config.h"
#include "1_base/services/host_log.h"
#include "1_base/services/host_sys.h"

namespace
{

const char core_copy_prefix[] = "quorvane_temp.";

// Entries looked at in one folder: a folder of the user's with far more is not this program's.
constexpr size_t max_entries = 100000;

// The program a process runs: the name of its executable ("" when it cannot be read, with
// errno). A program replaced on disk while it runs is still itself.
std::string program_of(const char *proc_exe)
{
    char target[4096];
    ssize_t n = readlink(proc_exe, target, sizeof(target) - 1);
    if (n <= 0)
        return "";
    target[n] = '\0';
    std::string name(target);
    const std::string deleted = " (deleted)";
    if (name.size() > deleted.size() &&
        name.compare(name.size() - deleted.size(), deleted.size(), deleted) == 0)
        name.resize(name.size() - deleted.size());
    size_t slash = name.rfind('/');
    return slash == std::string::npos ? name : name.substr(slash + 1);
}

// The digits of text from pos up to the character end (pos moves past them); false when there
// are none or too many.
bool digits_up_to(const std::string &text, size_t &pos, char end, long *value)
{
    size_t start = pos;
    while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9')
        pos++;
    if (pos == start || pos - start > 9 || pos >= text.size() || text[pos] != end)
        return false;
    *value = std::strtol(text.c_str() + start, nullptr, 10);
    pos++;
    return true;
}

// The run's process id in a temporary file's name "<name>.<pid>.<n>.tmp", or 0; *stem (when
// given) gets <name>.
long temp_file_owner(const std::string &name, std::string *stem_out = nullptr)
{
    const std::string tail = ".tmp";
    if (name.size() <= tail.size() || name.compare(name.size() - tail.size(), tail.size(), tail))
        return 0;
    std::string stem = name.substr(0, name.size() - tail.size());
    size_t n_dot = stem.rfind('.');
    if (n_dot == std::string::npos || n_dot == 0)
        return 0;
    size_t pid_dot = stem.rfind('.', n_dot - 1);
    if (pid_dot == std::string::npos || pid_dot == 0)
        return 0;
    long pid = 0, n = 0;
    size_t pos = pid_dot + 1;
    stem += '.';
    if (!digits_up_to(stem, pos, '.', &pid) || !digits_up_to(stem, pos, '.', &n) ||
        pos != stem.size())
        return 0;
    if (stem_out)
        *stem_out = stem.substr(0, pid_dot);
    return pid;
}

// The run's process id in a core copy's folder name "quorvane_temp.<pid>.XXXXXX", or 0 (a folder
// of the older name without one is left alone).
long core_copy_owner(const std::string &name)
{
    const size_t prefix = sizeof(core_copy_prefix) - 1;
    if (name.compare(0, prefix, core_copy_prefix) != 0)
        return 0;
    size_t pos = prefix;
    long pid = 0;
    if (!digits_up_to(name, pos, '.', &pid) || name.size() - pos != 6)
        return 0;
    return pid;
}

// The entry is this user's and no link; its kind in st.
bool ours(int dir, const char *name, struct stat *st)
{
    return fstatat(dir, name, st, AT_SYMLINK_NOFOLLOW) == 0 && st->st_uid == getuid() &&
           !S_ISLNK(st->st_mode);
}

// Removes a core copy's folder: the files in it, then the folder. A folder that holds anything
// else (a folder) is left.
bool remove_core_copy(int parent, const char *name)
{
    int fd = openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    DIR *d = fdopendir(fd);
    if (!d)
    {
        close(fd);
        return false;
    }
    size_t seen = 0;
    while (struct dirent *e = readdir(d))
    {
        if (!std::strcmp(e->d_name, ".") || !std::strcmp(e->d_name, "..") || ++seen > 64)
            continue;
        struct stat st;
        if (fstatat(fd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISDIR(st.st_mode))
            unlinkat(fd, e->d_name, 0);
    }
    closedir(d);
    return unlinkat(parent, name, AT_REMOVEDIR) == 0;
}

size_t remove_below(int dir, const std::string &path, unsigned depth, enum leftover_kind kind,
                    const std::vector<std::string> *names)
{
    DIR *d = fdopendir(dir);
    if (!d)
    {
        close(dir);
        return 0;
    }
    std::vector<std::string> folders;
    size_t removed = 0, seen = 0;
    while (struct dirent *e = readdir(d))
    {
        if (++seen > max_entries)
            break;
        std::string name = e->d_name;
        if (name == "." || name == "..")
            continue;
        struct stat st;
        if (!ours(dir, name.c_str(), &st))
            continue;
        long owner = 0;
        std::string stem;
        if (S_ISREG(st.st_mode) && kind == LEFTOVER_TEMP_FILES)
        {
            owner = temp_file_owner(name, &stem);
            if (names && std::find(names->begin(), names->end(), stem) == names->end())
                owner = 0;
        }
        else if (S_ISDIR(st.st_mode) && kind == LEFTOVER_CORE_COPIES)
            owner = core_copy_owner(name);
        if (owner > 0 && !leftovers_owner_may_run(owner))
        {
            bool gone = S_ISDIR(st.st_mode) ? remove_core_copy(dir, name.c_str())
                                            : unlinkat(dir, name.c_str(), 0) == 0;
            if (gone)
            {
                removed++;
                log_info("[Files]: Removed \"%s/%s\", left by a run (process %ld) that no longer "
                         "runs.\n",
                         path.c_str(), name.c_str(), owner);
            }
        }
        else if (S_ISDIR(st.st_mode) && depth > 0 && kind == LEFTOVER_TEMP_FILES)
            folders.push_back(name);
    }
    for (const std::string &name : folders)
    {
        int sub = openat(dir, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (sub >= 0)
            removed += remove_below(sub, path + "/" + name, depth - 1, kind, names);
    }
    closedir(d);
    return removed;
}

// The folder of a file's path: the current folder for a bare name, "" for none.
std::string folder_of(const char *path)
{
    std::string p = path ? path : "";
    size_t slash = p.find_last_of("/\\");
    if (slash == std::string::npos)
        return p.empty() ? "" : ".";
    return slash == 0 ? "/" : p.substr(0, slash);
}

// The file name of a path (after its last separator), "" for none.
std::string file_name_of(const char *path)
{
    std::string p = path ? path : "";
    size_t slash = p.find_last_of("/\\");
    return slash == std::string::npos ? p : p.substr(slash + 1);
}

} // namespace

std::string leftovers_core_copy_template(const char *base)
{
    std::string tmpl = base ? base : "";
    if (!tmpl.empty() && tmpl.back() != '/')
        tmpl += '/';
    return tmpl + core_copy_prefix + std::to_string((long)getpid()) + ".XXXXXX";
}

bool leftovers_owner_may_run(long pid)
{
    if (pid <= 0 || pid == (long)getpid())
        return true;
    if (kill((pid_t)pid, 0) != 0)
        return errno != ESRCH;
    std::string proc = "/proc/" + std::to_string(pid) + "/exe";
    std::string theirs = program_of(proc.c_str());
    if (theirs.empty())
        // Gone since (or a zombie, which runs nothing); anything else leaves it.
        return errno != ENOENT;
    std::string mine = program_of("/proc/self/exe");
    return mine.empty() || theirs == mine;
}

size_t leftovers_remove_in(const char *folder, unsigned depth, enum leftover_kind kind,
                           const std::vector<std::string> *names)
{
    if (!folder || !*folder)
        return 0;
    int dir = open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0)
        return 0;
    std::string path(folder);
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return remove_below(dir, path, depth, kind, names);
}

void leftovers_remove_stale(const char *config_path)
{
    static bool done = false;
    if (done)
        return;
    done = true;
    // Where run-ahead makes its copies of the core.
    const char *runtime = std::getenv("XDG_RUNTIME_DIR");
    leftovers_remove_in(runtime, 0, LEFTOVER_CORE_COPIES);
    leftovers_remove_in(host_data_dir(), 0, LEFTOVER_CORE_COPIES);
    // Where files are written under temporary names. Beside the configuration, which may lie in
    // any folder of the user's, only this program's files there: the configuration, the global
    // core options and the history and favorites playlists.
    settings_t *settings = host_settings();
    std::vector<std::string> beside_config = {file_name_of(config_path)};
    if (settings)
    {
        const char *const files[] = {
            settings->paths.content_favorites_path, settings->paths.content_history_path,
            settings->paths.content_image_history_path, settings->paths.content_music_history_path,
            settings->paths.content_video_history_path};
        for (const char *f : files)
            beside_config.push_back(file_name_of(f));
    }
    beside_config.push_back(settings && *settings->paths.core_options_path
                                ? file_name_of(settings->paths.core_options_path)
                                : std::string(CONFIG_CORE_OPTIONS_FILE));
    leftovers_remove_in(folder_of(config_path).c_str(), 0, LEFTOVER_TEMP_FILES, &beside_config);
    // The menu's configuration (core options, overrides and remaps), the playlists, the saves and
    // the states (sorted into folders of their own or not) are this program's folders.
    std::vector<std::pair<std::string, unsigned>> folders;
    if (settings)
    {
        folders.push_back({settings->paths.menu_config_directory, 1});
        folders.push_back({settings->paths.playlist_directory, 0});
    }
    folders.push_back({host_config_dir_savefile(), 1});
    folders.push_back({host_config_dir_savestate(), 1});
    for (const auto &f : folders)
        leftovers_remove_in(f.first.c_str(), f.second, LEFTOVER_TEMP_FILES);
}
