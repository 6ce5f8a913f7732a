// The archive extraction task.
#include "1_base/tasks/task_decompress.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include <compat/strl.h>
#include <file/archive_file.h>
#include <file/file_path.h>
#include <log/log.h>
#include <streams/file_stream.h>
#include <string/stdstring.h>

#include "1_base/messages/messages.h"

namespace
{

struct archive_extract_state
{
    archive_walk walk;
    char *source_file;
    char *target_dir;
    char *subdir;
    char *error;
    archive_walk_data *userdata;
    bool ok;
    // The error is one another try cannot mend: the archive cannot be read, or a member of it was
    // refused.
    bool lasting;
    // The target folder, opened once; the members are written below it (-1 until opened).
    int target_fd;
    // Members not written because the target folder holds a link (or a read-only file, or
    // something that is no file) where they go; the first of them.
    unsigned left_out;
    char *first_left_out;
};

// How the write of one member ended.
enum member_write
{
    MEMBER_WRITTEN,
    // The target folder holds a link, a read-only file or no file where the member goes: left.
    MEMBER_IN_THE_WAY,
    // The file system refused (a full disk, a folder that cannot be made): another try may work.
    MEMBER_WRITE_FAILED
};

// Writes the member's bytes to its name rel below the folder root. Every folder on the way is
// made or opened without following a link, and the file is written under a temporary name in its
// folder and renamed over the name: a link already in the target folder is never written
// through, so nothing lands outside it.
member_write write_below(int root, const char *rel, const void *data, size_t size)
{
    std::vector<std::string> names(1);
    for (const char *c = rel; *c; c++)
    {
        if (path_char_is_slash(*c))
            names.emplace_back();
        else
            names.back() += *c;
    }
    int dir = dup(root);
    if (dir < 0)
        return MEMBER_WRITE_FAILED;
    for (size_t i = 0; i + 1 < names.size(); i++)
    {
        const std::string &name = names[i];
        if (name.empty() || name == ".")
            continue;
        if (mkdirat(dir, name.c_str(), 0755) != 0 && errno != EEXIST)
        {
            close(dir);
            return MEMBER_WRITE_FAILED;
        }
        int next = openat(dir, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        int why = errno;
        close(dir);
        if (next < 0)
            return why == ELOOP || why == ENOTDIR ? MEMBER_IN_THE_WAY : MEMBER_WRITE_FAILED;
        dir = next;
    }
    const char *leaf = names.back().c_str();
    struct stat st;
    mode_t mode = 0644;
    bool replacing = fstatat(dir, leaf, &st, AT_SYMLINK_NOFOLLOW) == 0;
    if (replacing)
    {
        // A link, a folder or a device, or a file the user made read-only, stays as it is; a file
        // that is replaced keeps its permissions.
        if (!S_ISREG(st.st_mode) || (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0)
        {
            close(dir);
            return MEMBER_IN_THE_WAY;
        }
        mode = st.st_mode & 07777;
    }
    char temp[PATH_MAX_LENGTH];
    int fd = filestream_temp_path(leaf, temp, sizeof(temp))
                 ? openat(dir, temp, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode)
                 : -1;
    bool ok = fd >= 0;
    const char *p = (const char *)data;
    for (size_t left = size; ok && left > 0;)
    {
        ssize_t n = write(fd, p, left);
        if (n < 0 && errno == EINTR)
            continue;
        ok = n > 0;
        p += ok ? n : 0;
        left -= ok ? (size_t)n : 0;
    }
    if (fd >= 0)
        ok = close(fd) == 0 && ok;
    ok = ok && (!replacing || fchmodat(dir, temp, mode, 0) == 0) &&
         renameat(dir, temp, dir, leaf) == 0;
    if (!ok && fd >= 0)
        unlinkat(dir, temp, 0);
    close(dir);
    return ok ? MEMBER_WRITTEN : MEMBER_WRITE_FAILED;
}

bool decompress_entry(archive_walk_data *data, uint32_t offset, unsigned method, uint32_t csize,
                      uint32_t size, uint32_t crc, archive_member_data *handle)
{
    const file_archive_backend *b = data->walk ? data->walk->backend : nullptr;
    if (!b || !b->decompress_init(data->walk->context, handle, offset, method, csize, size, crc))
        return false;
    int r;
    while ((r = b->decompress_step(data->walk->context, handle)) == 0)
    {
    }
    return r == 1;
}

void set_failure(archive_extract_state *s, const char *path, bool lasting)
{
    char text[4200];
    std::snprintf(text, sizeof(text), "Failed to deflate %.4096s.\n", path);
    std::free(s->error);
    s->error = strdup(text);
    s->lasting = lasting;
}

bool is_dir_name(const char *name)
{
    size_t n = std::strlen(name);
    return n && path_char_is_slash(name[n - 1]);
}

// Writes one entry under relative name rel; false (with the error set) when the extraction
// stops. A member the target folder has a link (or a read-only file) in the way of is left out,
// and the others are still written.
bool write_entry(archive_extract_state *s, const char *rel, uint32_t offset, unsigned method,
                 uint32_t csize, uint32_t size, uint32_t crc)
{
    char path[PATH_MAX_LENGTH];
    fill_pathname_join(path, s->target_dir, rel, sizeof(path));
    if (!archive_entry_name_is_safe(rel))
    {
        log_error("[Extract]: Refusing archive entry outside the target folder: %s\n", rel);
        set_failure(s, path, true);
        return false;
    }
    if (s->target_fd < 0)
    {
        if (path_mkdir(s->target_dir))
            s->target_fd = open(s->target_dir, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (s->target_fd < 0)
        {
            set_failure(s, path, false);
            return false;
        }
    }
    archive_member_data handle = {};
    if (!decompress_entry(s->userdata, offset, method, csize, size, crc, &handle))
    {
        set_failure(s, path, true);
        return false;
    }
    switch (write_below(s->target_fd, rel, handle.data, size))
    {
        case MEMBER_WRITTEN:
            return true;
        case MEMBER_IN_THE_WAY:
            // Bounded by the archive's members; the log names the first few.
            if (s->left_out++ < 8)
                log_warn("[Extract]: \"%s\" is not written: the target folder holds a link, a "
                         "read-only file or no file on its way.\n",
                         path);
            if (!s->first_left_out)
                s->first_left_out = strdup(rel);
            return true;
        case MEMBER_WRITE_FAILED:
            break;
    }
    set_failure(s, path, false);
    return false;
}

int archive_extract_file(const char *name, const char *, uint32_t offset, unsigned method,
                         uint32_t csize, uint32_t size, uint32_t crc, void *userdata)
{
    archive_walk_data *data = (archive_walk_data *)userdata;
    archive_extract_state *s = (archive_extract_state *)data->callback_data;
    if (is_dir_name(name))
        return 1;
    return write_entry(s, name, offset, method, csize, size, crc) ? 1 : 0;
}

int archive_extract_subdir_file(const char *name, const char *, uint32_t offset, unsigned method,
                                uint32_t csize, uint32_t size, uint32_t crc, void *userdata)
{
    archive_walk_data *data = (archive_walk_data *)userdata;
    archive_extract_state *s = (archive_extract_state *)data->callback_data;
    size_t n = std::strlen(s->subdir);
    if (is_dir_name(name) || std::strncmp(name, s->subdir, n) != 0 || std::strlen(name) <= n + 1)
        return 1;
    return write_entry(s, name + n + 1, offset, method, csize, size, crc) ? 1 : 0;
}

void state_free(archive_extract_state *s)
{
    if (!s)
        return;
    std::free(s->source_file);
    std::free(s->target_dir);
    std::free(s->subdir);
    std::free(s->error);
    std::free(s->first_left_out);
    std::free(s->userdata);
    if (s->target_fd >= 0)
        close(s->target_fd);
    std::free(s);
}

void archive_extract_finish(queued_task *task, archive_extract_state *s)
{
    if (!s->error && task_get_cancelled(task))
        s->error = strdup("Task canceled");
    // An archive that could not be opened or read is a failure even without an entry error.
    if (!s->error && !s->ok)
    {
        s->error = strdup(msg_text_get(MSG_ID_DECOMPRESSION_FAILED));
        s->lasting = true;
    }
    // Members left out for what the target folder holds make the extraction incomplete, until
    // the user moves that away.
    if (!s->error && s->left_out)
    {
        char text[4400];
        std::snprintf(text, sizeof(text),
                      "%u archive members were not written: the target folder holds a link, a "
                      "read-only file or no file where they go (\"%.4096s\" the first).",
                      s->left_out, s->first_left_out ? s->first_left_out : "");
        s->error = strdup(text);
        s->lasting = true;
    }
    decompress_task_data *result = (decompress_task_data *)std::calloc(1, sizeof(*result));
    if (result)
    {
        result->source_file = s->source_file;
        result->lasting_failure = s->error && s->lasting;
        s->source_file = nullptr;
        task_set_data(task, result);
    }
    if (s->error)
    {
        task_set_error(task, s->error);
        s->error = nullptr;
    }
    task->state = nullptr;
    state_free(s);
    task_set_finished(task, true);
}

void task_decompress_handler(queued_task *task)
{
    archive_extract_state *s = (archive_extract_state *)task->state;
    s->userdata->callback_data = s;
    archive_entry_cb cb = s->subdir ? archive_extract_subdir_file : archive_extract_file;
    int r = file_archive_parse_step(&s->walk, &s->ok, s->source_file, nullptr, cb, s->userdata);
    task_set_progress(
        task, (int8_t)(s->walk.entry_count ? s->walk.entries_done * 100 / s->walk.entry_count : 0));
    // An entry callback that stopped the walk leaves it closing with its error set.
    if (r != -1 && !task_get_cancelled(task) && !s->error)
        return;
    if (s->walk.type != ARCHIVE_WALK_NONE && s->walk.file)
    {
        s->walk.type = ARCHIVE_WALK_CLOSE;
        file_archive_parse_step(&s->walk, &s->ok, s->source_file, nullptr, cb, s->userdata);
    }
    archive_extract_finish(task, s);
}

void task_decompress_cleanup(queued_task *task)
{
    decompress_task_data *result = (decompress_task_data *)task_get_data(task);
    if (result)
    {
        std::free(result->source_file);
        std::free(result);
        task_set_data(task, nullptr);
    }
    archive_extract_state *s = (archive_extract_state *)task->state;
    if (s)
    {
        if (s->walk.file)
        {
            s->walk.type = ARCHIVE_WALK_CLOSE;
            file_archive_parse_step(&s->walk, &s->ok, s->source_file, nullptr, archive_extract_file,
                                    s->userdata);
        }
        state_free(s);
        task->state = nullptr;
    }
}

} // namespace

bool archive_entry_name_is_safe(const char *name)
{
    if (string_is_empty(name) || path_char_is_slash(name[0]) || std::strchr(name, ':'))
        return false;
    // Every component, split at either separator, must be a plain name.
    const char *start = name;
    for (const char *c = name;; c++)
    {
        if (*c == '\0' || path_char_is_slash(*c))
        {
            size_t len = (size_t)(c - start);
            if (len == 2 && start[0] == '.' && start[1] == '.')
                return false;
            if (*c == '\0')
                return true;
            start = c + 1;
        }
    }
}

bool task_decompress_finder(queued_task *task, void *user_data)
{
    if (!task || task->handler != task_decompress_handler || !task->state)
        return false;
    const archive_extract_state *s = (const archive_extract_state *)task->state;
    return !s->subdir && s->source_file &&
           std::strcmp(s->source_file, (const char *)user_data) == 0;
}

queued_task *task_push_decompress(const char *source_file, const char *target_dir,
                                  const char *target_file, const char *subdir,
                                  const char *valid_ext, task_callback_t cb, void *user_data,
                                  void *frontend_data, bool mute)
{
    (void)target_file;
    (void)valid_ext;
    if (string_is_empty(source_file) || string_is_empty(target_dir) || !path_is_valid(source_file))
        return nullptr;
    const char *ext = std::strrchr(path_basename_noarchive(source_file), '.');
    if (!ext || (strcasecmp(ext + 1, "zip") != 0 && strcasecmp(ext + 1, "apk") != 0))
        return nullptr;
    // A second extraction of the whole archive is refused; one of a folder of it is not.
    if (string_is_empty(subdir) && task_queue_find(task_decompress_finder, (void *)source_file))
        return nullptr;
    archive_extract_state *s = (archive_extract_state *)std::calloc(1, sizeof(*s));
    if (!s)
        return nullptr;
    s->source_file = strdup(source_file);
    s->target_dir = strdup(target_dir);
    s->subdir = string_is_empty(subdir) ? nullptr : strdup(subdir);
    s->userdata = (archive_walk_data *)std::calloc(1, sizeof(*s->userdata));
    s->target_fd = -1;
    s->walk.type = ARCHIVE_WALK_OPEN;
    s->ok = true;
    queued_task *task = task_init();
    if (!task || !s->source_file || !s->target_dir || !s->userdata ||
        (!string_is_empty(subdir) && !s->subdir))
    {
        std::free(task);
        state_free(s);
        return nullptr;
    }
    char title[4200];
    std::snprintf(title, sizeof(title), "%s '%.4095s'", msg_text_get(MSG_ID_EXTRACTING),
                  path_basename_noarchive(source_file));
    task->handler = task_decompress_handler;
    task->cleanup = task_decompress_cleanup;
    task->callback = cb;
    task->user_data = user_data;
    task->frontend_data = frontend_data;
    task->state = s;
    task->mute = mute;
    task->title = strdup(title);
    if (!task_queue_push(task))
    {
        std::free(task->title);
        std::free(task);
        state_free(s);
        return nullptr;
    }
    return task;
}
