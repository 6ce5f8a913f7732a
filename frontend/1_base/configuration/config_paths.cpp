/*
 * Finds the program's base folders, converts paths between their stored and their full form, takes
 * paths apart, and reads, writes and stats whole files. The folder functions answer strings that
 * the expanding and abbreviating pair build on, both of which end in the bounded copy into a
 * caller's buffer. The splitting functions share one idea of a separator, and a directory part
 * keeps its trailing separator so that a name can be added directly. Apart from the process's
 * environment and working directory no state is shared between calls.
 */
#include "1_base/configuration/config_paths.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <pwd.h>
#include <streams/file_stream.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

// An answer of size or more means the text was cut: "abcdef" into 4 bytes leaves "abc" and answers
// 6. src must not be null.
size_t config_strlcpy(char *dst, const char *src, size_t size)
{
    size_t len = std::strlen(src);
    // Without room for even the terminator nothing is written; size - 1 below would wrap around.
    if (size == 0)
        return len;
    size_t n = len < size - 1 ? len : size - 1;
    // memmove, unlike memcpy, allows src and dst to overlap.
    std::memmove(dst, src, n);
    dst[n] = '\0';
    return len;
}

static bool is_sep(char c)
{
    return c == '/' || c == '\\';
}

static std::string home_dir(void)
{
    return config_home_dir();
}

std::string config_home_dir(void)
{
    const char *home = std::getenv("HOME");
    // An empty HOME counts as unset.
    if (home && *home)
        return home;
    // Without HOME the passwd entry names the home folder, as it does for the platform's own
    // folders: the configuration and everything else then share one root.
    struct passwd pw, *found = nullptr;
    // The entry's strings live in this buffer, so the folder is copied into the returned string
    // before it goes.
    std::vector<char> buf(16384);
    if (getpwuid_r(getuid(), &pw, buf.data(), buf.size(), &found) == 0 && found && found->pw_dir)
        return found->pw_dir;
    return "";
}

std::string config_xdg_config_dir(void)
{
    const char *xdg = std::getenv("XDG_CONFIG_HOME");
    if (xdg && xdg[0] == '/')
        return xdg;
    std::string home = home_dir();
    // Without a home the answer is empty rather than a folder at the root.
    return home.empty() ? std::string() : home + "/.config";
}

std::string config_program_dir(void)
{
    char buf[PATH_MAX];
    ssize_t n = ::readlink("/proc/self/exe", buf, sizeof(buf) - 1);
    if (n <= 0)
        return "";
    // readlink does not terminate its text; the size - 1 above keeps room for this byte.
    buf[n] = '\0';
    return config_path_dirname(buf);
}

std::string config_data_dir(void)
{
    const char *xdg = std::getenv("XDG_DATA_HOME");
    if (xdg && xdg[0] == '/')
        return std::string(xdg) + "/quorvane";
    return home_dir() + "/.local/share/quorvane";
}

void config_expand_special(char *out, const char *in, size_t size)
{
    std::string r;
    // The mark counts only when alone or before a separator, so "~other/x" is left as it is.
    if (in[0] == '~' && (in[1] == '\0' || is_sep(in[1])))
        r = home_dir() + (in + 1);
    else if (in[0] == ':' && (in[1] == '\0' || is_sep(in[1])))
    {
        // The program folder ends in a separator and the rest of in begins with one: "/opt/app/"
        // and ":/cores" become "/opt/app/cores".
        std::string dir = config_program_dir();
        if (!dir.empty() && is_sep(dir.back()))
            dir.pop_back();
        r = dir + (in + 1);
    }
    else
        r = in;
    config_strlcpy(out, r.c_str(), size);
}

// The character after the prefix must be a separator, or "/home/ab" would count as inside
// "/home/a".
static bool starts_with_dir(const std::string &path, const std::string &dir)
{
    return !dir.empty() && path.compare(0, dir.size(), dir) == 0 &&
           (path.size() == dir.size() || is_sep(path[dir.size()]));
}

void config_abbreviate_special(char *out, const char *in, size_t size)
{
    std::string path = in;
    std::string app = config_program_dir();
    if (!app.empty() && is_sep(app.back()))
        app.pop_back();
    std::string home = home_dir();
    while (!home.empty() && is_sep(home.back()))
        home.pop_back();
    std::string r;
    // The program's folder is tried first, so a program installed under the home folder still
    // gives ":".
    if (starts_with_dir(path, app))
        r = ":" + path.substr(app.size());
    else if (starts_with_dir(path, home))
        r = "~" + path.substr(home.size());
    else
        r = path;
    config_strlcpy(out, r.c_str(), size);
}

std::string config_path_join(const char *dir, const char *name)
{
    // An empty dir gets no separator, which keeps the result relative instead of rooted.
    std::string r = dir ? dir : "";
    if (!r.empty() && !is_sep(r.back()))
        r += '/';
    r += name ? name : "";
    return r;
}

std::string config_path_resolve_relative(const char *base_file, const char *path)
{
    if (!path)
        return "";
    if (is_sep(path[0]) || !base_file || !*base_file)
        return path;
    return config_path_dirname(base_file) + path;
}

// Points into path, so it lasts no longer than the caller's text. A path ending in a separator
// gives "".
const char *config_path_basename(const char *path)
{
    if (!path)
        return "";
    const char *last = path;
    for (const char *p = path; *p; p++)
        if (is_sep(*p))
            last = p + 1;
    return last;
}

std::string config_path_dirname(const char *path)
{
    if (!path)
        return "";
    const char *base = config_path_basename(path);
    return std::string(path, static_cast<size_t>(base - path));
}

std::string config_path_parent_dir_name(const char *path)
{
    // "/roms/set/game" gives "/roms/set/", then "/roms/set", whose last component is "set".
    std::string dir = config_path_dirname(path);
    while (!dir.empty() && is_sep(dir.back()))
        dir.pop_back();
    return config_path_basename(dir.c_str());
}

std::string config_path_canonical(const char *path)
{
    if (!path || !*path)
        return "";
    std::string in = path;
    if (!is_sep(in[0]))
    {
        char cwd[PATH_MAX];
        if (::getcwd(cwd, sizeof(cwd)))
            in = std::string(cwd) + "/" + in;
    }
    std::string parts_out;
    std::string part;
    std::string result;
    std::vector<std::string> stack;
    // Runs one step past the end so that the last component is closed like the others.
    // "/a/./b//../c" gives "/a/c", and a ".." at the root is dropped.
    for (size_t i = 0; i <= in.size(); i++)
    {
        if (i == in.size() || is_sep(in[i]))
        {
            if (part == "..")
            {
                if (!stack.empty())
                    stack.pop_back();
            }
            else if (!part.empty() && part != ".")
                stack.push_back(part);
            part.clear();
        }
        else
            part += in[i];
    }
    for (const std::string &s : stack)
        result += "/" + s;
    return result.empty() ? "/" : result;
}

// The text belongs to the entry and must not be used after conf is freed.
const char *config_get_value(const config_file_t *conf, const char *key)
{
    if (!conf || !key)
        return nullptr;
    const config_entry_list *e = config_get_entry(conf, key);
    return e ? e->value : nullptr;
}

bool config_read_file(const char *path, std::string *out)
{
    if (!path || !*path || !out)
        return false;
    void *buf = nullptr;
    int64_t len = 0;
    if (!filestream_read_file(path, &buf, &len) || !buf || len < 0)
    {
        std::free(buf);
        return false;
    }
    // Copied by length, so zero bytes survive; on failure out keeps its old text.
    out->assign(static_cast<const char *>(buf), static_cast<size_t>(len));
    std::free(buf);
    return true;
}

bool config_write_file(const char *path, const void *data, size_t len)
{
    return path && *path && filestream_write_file(path, data, static_cast<int64_t>(len));
}

bool config_file_stat(const char *path, long long *size, long long *mtime)
{
    // stat follows symbolic links, so the figures are the target's; size and mtime may be null.
    struct stat st;
    if (!path || !*path || ::stat(path, &st) != 0)
        return false;
    if (size)
        *size = static_cast<long long>(st.st_size);
    if (mtime)
        *mtime = static_cast<long long>(st.st_mtime);
    return true;
}
