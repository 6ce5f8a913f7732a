/*
 * Wraps the C and POSIX file calls for whole-file reads, replace-by-rename writes, directory
 * creation and simple queries. The functions share no state, and a null or empty path gives false
 * from each of them.
 */
#include "configuration/file_io.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

bool file_io_read(const char *path, std::string *out)
{
    if (!path || !*path)
        return false;
    FILE *f = std::fopen(path, "rb");
    if (!f)
        return false;
    // Cleared only once the file is open: a failed open leaves the caller's string alone, while a
    // read error leaves the part read so far.
    out->clear();
    char buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof(buf), f)) > 0)
        out->append(buf, n);
    bool ok = !std::ferror(f);
    std::fclose(f);
    return ok;
}

bool file_io_write_atomic(const char *path, const void *data, size_t len)
{
    if (!path || !*path)
        return false;
    // Kept beside the target, so the rename stays within one directory and replaces the file in
    // one step.
    std::string tmp = std::string(path) + ".tmp";
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    const char *p = static_cast<const char *>(data);
    size_t left = len;
    bool ok = true;
    while (left > 0)
    {
        // A write may take fewer bytes than asked, so the loop advances by what was accepted and
        // repeats after an interruption.
        ssize_t w = ::write(fd, p, left);
        if (w < 0)
        {
            if (errno == EINTR)
                continue;
            ok = false;
            break;
        }
        p += w;
        left -= static_cast<size_t>(w);
    }
    // Flushed before the rename, so the new name does not appear ahead of its data.
    if (ok && ::fsync(fd) != 0)
        ok = false;
    if (::close(fd) != 0)
        ok = false;
    if (ok && ::rename(tmp.c_str(), path) != 0)
        ok = false;
    if (!ok)
        ::unlink(tmp.c_str());
    return ok;
}

bool file_io_exists(const char *path)
{
    struct stat st;
    return path && *path && ::stat(path, &st) == 0;
}

bool file_io_is_directory(const char *path)
{
    struct stat st;
    return path && *path && ::stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

bool file_io_mkdir(const char *path)
{
    if (!path || !*path)
        return false;
    if (file_io_is_directory(path))
        return true;
    std::string p(path);
    // Starting at 1 skips a leading slash: "/a/b/c" tries "/a", then "/a/b", and the full path
    // after the loop.
    for (size_t i = 1; i < p.size(); i++)
    {
        if (p[i] == '/' || p[i] == '\\')
        {
            std::string part = p.substr(0, i);
            if (!file_io_is_directory(part.c_str()))
                ::mkdir(part.c_str(), 0755);
        }
    }
    ::mkdir(p.c_str(), 0755);
    // Results of the single mkdir calls are ignored; this check decides, so a directory made
    // meanwhile by another process counts as success.
    return file_io_is_directory(path);
}

bool file_io_stat(const char *path, long long *size, long long *mtime)
{
    struct stat st;
    if (!path || !*path || ::stat(path, &st) != 0)
        return false;
    if (size)
        *size = static_cast<long long>(st.st_size);
    if (mtime)
        *mtime = static_cast<long long>(st.st_mtime);
    return true;
}
