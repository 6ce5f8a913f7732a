/*
 * Turns inotify events on folders into one yes or no per poll: whether a named file changed.
 * path_watch_set ends the former watch, opens a new descriptor and groups the files by folder;
 * path_watch_poll then drains the queue and matches events by folder and name. Both work on one
 * descriptor and one table kept at file scope without a lock, so callers must not run these
 * functions at the same time.
 */
#include "4_platform/app_host/path_watch.h"

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/inotify.h>
#include <unistd.h>

namespace
{

struct watched_folder
{
    // Events carry this number instead of the folder's path, so it is the key that leads back to
    // the names.
    int wd;
    std::string folder;
    std::vector<std::string> names;
};

// -1 means that no watch is open.
int watch_fd = -1;
std::vector<watched_folder> &g_watched(void)
{
    static std::vector<watched_folder> value;
    return value;
}

// At most this many files are watched; a preset has at most a few dozen.
const unsigned MAX_WATCHED_FILES = 256;
// Reads of pending events in one poll; whatever is left waits for the next poll.
const unsigned MAX_READS_PER_POLL = 16;

// Bits other than the four known ones are ignored, so the result can be 0, which path_watch_set
// takes as nothing to watch. For example, 5 (modified and moved) gives IN_MODIFY, IN_MOVED_FROM
// and IN_MOVED_TO.
uint32_t inotify_mask(int change_mask)
{
    uint32_t mask = 0;
    if (change_mask & PATH_CHANGE_TYPE_MODIFIED)
        mask |= IN_MODIFY;
    if (change_mask & PATH_CHANGE_TYPE_WRITE_FILE_CLOSED)
        mask |= IN_CLOSE_WRITE;
    if (change_mask & PATH_CHANGE_TYPE_FILE_MOVED)
        mask |= IN_MOVED_FROM | IN_MOVED_TO;
    if (change_mask & PATH_CHANGE_TYPE_FILE_DELETED)
        mask |= IN_DELETE;
    return mask;
}

// "/a/b.x" gives "/a" and "b.x"; a bare "b.x" gives the current folder. A path ending in a slash
// gives an empty name, which the caller skips.
void split_path(const char *path, std::string &folder, std::string &name)
{
    const char *slash = std::strrchr(path, '/');
    if (!slash)
    {
        folder = ".";
        name = path;
    }
    else
    {
        // For "/b.x" the slash itself is kept, since a length of 0 would leave no folder to watch.
        folder.assign(path, slash == path ? 1 : size_t(slash - path));
        name = slash + 1;
    }
}

bool event_matches(const struct inotify_event *ev)
{
    // This comes before the folder lookup because an overflow event has a descriptor of -1 and
    // would match no entry.
    if (ev->mask & IN_Q_OVERFLOW)
        return true; // events were dropped: one of them may have been ours
    // An event without a name concerns the watched folder itself, not a file in it.
    if (ev->len == 0)
        return false;
    for (const watched_folder &f : g_watched())
    {
        if (f.wd != ev->wd)
            continue;
        // The name is padded with NULs inside its length.
        size_t len = strnlen(ev->name, ev->len);
        for (const std::string &n : f.names)
            if (n.size() == len && std::memcmp(n.data(), ev->name, len) == 0)
                return true;
    }
    return false;
}

} // namespace

void path_watch_cancel(void)
{
    if (watch_fd >= 0)
        close(watch_fd);
    watch_fd = -1;
    g_watched().clear();
}

bool path_watch_set(const char *const *paths, unsigned count, int change_mask)
{
    path_watch_cancel();
    uint32_t mask = inotify_mask(change_mask);
    if (!paths || count == 0 || mask == 0)
        return false;
    // Without IN_NONBLOCK the read in path_watch_poll would wait when no event is queued.
    watch_fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (watch_fd < 0)
        return false;
    unsigned taken = 0;
    for (unsigned i = 0; i < count && taken < MAX_WATCHED_FILES; i++)
    {
        if (!paths[i] || !*paths[i])
            continue;
        std::string folder, name;
        split_path(paths[i], folder, name);
        if (name.empty())
            continue;
        watched_folder *f = nullptr;
        for (watched_folder &w : g_watched())
            if (w.folder == folder)
                f = &w;
        if (!f)
        {
            int wd = inotify_add_watch(watch_fd, folder.c_str(), mask | IN_ONLYDIR);
            // A folder that cannot be watched loses only its own files; the rest are still tried.
            if (wd < 0)
                continue;
            // Two spellings of one folder share a watch descriptor.
            for (watched_folder &w : g_watched())
                if (w.wd == wd)
                    f = &w;
            if (!f)
            {
                g_watched().push_back(watched_folder{wd, folder, {}});
                f = &g_watched().back();
            }
        }
        f->names.push_back(name);
        taken++;
    }
    if (g_watched().empty())
    {
        path_watch_cancel();
        return false;
    }
    return true;
}

bool path_watch_poll(void)
{
    if (watch_fd < 0)
        return false;
    bool changed = false;
    alignas(struct inotify_event) char buf[4096];
    for (unsigned reads = 0; reads < MAX_READS_PER_POLL; reads++)
    {
        ssize_t got = read(watch_fd, buf, sizeof(buf));
        if (got <= 0)
            break;
        size_t at = 0;
        while (at + sizeof(struct inotify_event) <= size_t(got))
        {
            const struct inotify_event *ev =
                reinterpret_cast<const struct inotify_event *>(buf + at);
            if (at + sizeof(struct inotify_event) + ev->len > size_t(got))
                break;
            // No early return on a match: the remaining events are still consumed, so one burst of
            // changes is less likely to be reported again by the next poll.
            if (event_matches(ev))
                changed = true;
            // Records vary in length: with a 16-byte header and a name padded to 16 bytes, the
            // next one starts 32 bytes on.
            at += sizeof(struct inotify_event) + ev->len;
        }
    }
    return changed;
}
