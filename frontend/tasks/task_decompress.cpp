// The archive extraction task.
#include "tasks/task_decompress.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include <compat/strl.h>
#include <file/archive_file.h>
#include <file/file_path.h>
#include <log/log.h>
#include <streams/file_stream.h>
#include <string/stdstring.h>

#include "messages/messages.h"

namespace
{

// Extracts a zip or apk archive, or one folder of it, as a queued task that advances one walk step
// per handler call. task_push_decompress checks the request and builds the state; the handler
// drives the walk, whose entry callbacks check, decompress and write each file. An entry failure,
// a cancel or the end of the walk closes the archive and leads to archive_extract_finish, which
// hands an error or a result to the task. The state owns its strings and userdata, and task->state
// points to it until finishing or cleanup frees it.
struct archive_extract_state
{
    archive_walk walk;
    char *source_file;
    char *target_dir;
    char *subdir;
    char *error;
    archive_walk_data *userdata;
    bool ok;
};

// True when path, once resolved, lies below target_dir. The character after the prefix must be a
// slash: with root /data/out, /data/out2/a shares the first 9 characters but has a 2 there and is
// refused. A path that cannot be resolved counts as outside.
bool confined(const char *target_dir, const char *path)
{
    char root[PATH_MAX_LENGTH], full[PATH_MAX_LENGTH];
    strlcpy_vexa__(root, target_dir, sizeof(root));
    strlcpy_vexa__(full, path, sizeof(full));
    if (!path_resolve_realpath(root, sizeof(root)) || !path_resolve_realpath(full, sizeof(full)))
        return false;
    size_t n = std::strlen(root);
    // Trailing slashes go, so that full[n] falls on the separator. With /data/out/ kept as it is,
    // it would fall on the first letter of the file name.
    while (n > 1 && path_char_is_slash(root[n - 1]))
        root[--n] = '\0';
    return std::strncmp(full, root, n) == 0 && path_char_is_slash(full[n]);
}

// Decompresses the whole entry within one call. The step function returns 0 while there is more to
// do and 1 when done; any other value is a failure. On success the caller finds the bytes in
// handle.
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

// Replaces an earlier error, so the last one is reported. The path is cut to 4096 characters to
// fit the text buffer. A set error is also what makes the handler end the task.
void set_failure(archive_extract_state *s, const char *path)
{
    char text[4200];
    std::snprintf(text, sizeof(text), "Failed to deflate %.4096s.\n", path);
    std::free(s->error);
    s->error = strdup(text);
}

bool is_dir_name(const char *name)
{
    size_t n = std::strlen(name);
    return n && path_char_is_slash(name[n - 1]);
}

// Writes one entry under relative name rel; false (with the error set) on any failure.
bool write_entry(archive_extract_state *s, const char *rel, uint32_t offset, unsigned method,
                 uint32_t csize, uint32_t size, uint32_t crc)
{
    char path[PATH_MAX_LENGTH];
    fill_pathname_join(path, s->target_dir, rel, sizeof(path));
    // Both the name and the resolved path are checked before path_mkdir runs, so a refused entry
    // creates no folder.
    if (!archive_entry_name_is_safe(rel) || !confined(s->target_dir, path))
    {
        log_error("[Extract]: Refusing archive entry outside the target folder: %s\n", rel);
        set_failure(s, path);
        return false;
    }
    char dir[PATH_MAX_LENGTH];
    strlcpy_vexa__(dir, path, sizeof(dir));
    path_basedir(dir);
    archive_member_data handle = {};
    // The order matters and each step runs only if the one before succeeded. The folder is made
    // here because the callbacks skip directory entries.
    bool ok = path_mkdir(dir) &&
              decompress_entry(s->userdata, offset, method, csize, size, crc, &handle) &&
              filestream_write_file(path, handle.data, size);
    if (!ok)
        set_failure(s, path);
    return ok;
}

// Returning 1 goes on to the next entry, 0 stops the walk. Names ending in a slash are passed
// over, so a folder appears on disk only when a file in it is written.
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
    // Entries outside the folder return 1, so the walk goes on. With subdir "maps", n is 4 and
    // "maps/a.bin" is written as "a.bin", without its folder name.
    size_t n = std::strlen(s->subdir);
    if (is_dir_name(name) || std::strncmp(name, s->subdir, n) != 0 || std::strlen(name) <= n + 1)
        return 1;
    return write_entry(s, name + n + 1, offset, method, csize, size, crc) ? 1 : 0;
}

// Accepts null and partly built states. It does not close the walk's file, so that must be done
// beforehand.
void state_free(archive_extract_state *s)
{
    if (!s)
        return;
    std::free(s->source_file);
    std::free(s->target_dir);
    std::free(s->subdir);
    std::free(s->error);
    std::free(s->userdata);
    std::free(s);
}

void archive_extract_finish(queued_task *task, archive_extract_state *s)
{
    // An entry error takes precedence over a cancel, and a cancel over the general failure
    // message.
    if (!s->error && task_get_cancelled(task))
        s->error = strdup("Task canceled");
    // An archive that could not be opened or read is a failure even without an entry error.
    if (!s->error && !s->ok)
        s->error = strdup(msg_text_get(MSG_ID_DECOMPRESSION_FAILED));
    if (s->error)
    {
        task_set_error(task, s->error);
        // The task has the string now; clearing the pointer keeps state_free from freeing it.
        // source_file is handed to the result in the same way below.
        s->error = nullptr;
    }
    else
    {
        decompress_task_data *result = (decompress_task_data *)std::calloc(1, sizeof(*result));
        if (result)
        {
            result->source_file = s->source_file;
            s->source_file = nullptr;
            task_set_data(task, result);
        }
    }
    // Cleared before the free, so that the cleanup and the finder see null and not a dangling
    // pointer.
    task->state = nullptr;
    state_free(s);
    task_set_finished(task, true);
}

void task_decompress_handler(queued_task *task)
{
    archive_extract_state *s = (archive_extract_state *)task->state;
    // The callbacks receive only userdata and reach the extraction state through this pointer.
    s->userdata->callback_data = s;
    archive_entry_cb cb = s->subdir ? archive_extract_subdir_file : archive_extract_file;
    int r = file_archive_parse_step(&s->walk, &s->ok, s->source_file, nullptr, cb, s->userdata);
    // Progress in percent: 3 of 12 entries gives 25. An entry count still at 0 gives 0 and avoids
    // dividing by it.
    task_set_progress(
        task, (int8_t)(s->walk.entry_count ? s->walk.entries_done * 100 / s->walk.entry_count : 0));
    // An entry callback that stopped the walk leaves it closing with its error set.
    if (r != -1 && !task_get_cancelled(task) && !s->error)
        return;
    if (s->walk.type != ARCHIVE_WALK_NONE && s->walk.file)
    {
        // A file still open needs one more step in the closing state before the extraction state
        // is freed.
        s->walk.type = ARCHIVE_WALK_CLOSE;
        file_archive_parse_step(&s->walk, &s->ok, s->source_file, nullptr, cb, s->userdata);
    }
    archive_extract_finish(task, s);
}

// Frees the result still attached to the task. The second half matters only for a task that ends
// without archive_extract_finish, since that sets task->state to null.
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

// Refuses empty names, a leading slash, any colon, as in a drive prefix, and any ".." component.
// "a/../b" fails at its second component, while "a..b" passes because only a component of exactly
// two dots is refused.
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
            // Tested after the component check, so a ".." at the very end is caught too.
            if (*c == '\0')
                return true;
            start = c + 1;
        }
    }
}

bool task_decompress_finder(queued_task *task, void *user_data)
{
    // The handler is compared first, because only tasks with this handler have a state of the type
    // cast to below. A null state means the extraction has finished.
    if (!task || task->handler != task_decompress_handler || !task->state)
        return false;
    const archive_extract_state *s = (const archive_extract_state *)task->state;
    return !s->subdir && s->source_file &&
           std::strcmp(s->source_file, (const char *)user_data) == 0;
}

// Returns null when the request is refused or memory runs out, with everything allocated here
// freed again. The paths are copied, so the caller's strings need not outlive the call; user_data
// and frontend_data are stored as plain pointers.
queued_task *task_push_decompress(const char *source_file, const char *target_dir,
                                  const char *target_file, const char *subdir,
                                  const char *valid_ext, task_callback_t cb, void *user_data,
                                  void *frontend_data, bool mute)
{
    (void)target_file;
    (void)valid_ext;
    if (string_is_empty(source_file) || string_is_empty(target_dir) || !path_is_valid(source_file))
        return nullptr;
    // The extension alone decides, in any letter case: "maps.ZIP" is taken, "maps.7z" or a name
    // without a dot is not.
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
    s->walk.type = ARCHIVE_WALK_OPEN;
    s->ok = true;
    queued_task *task = task_init();
    // A null subdir in the state means the whole archive, so a failed copy is told apart by
    // looking at the argument again.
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
    // A task the queue does not take is undone here by hand: title, task and state.
    if (!task_queue_push(task))
    {
        std::free(task->title);
        std::free(task);
        state_free(s);
        return nullptr;
    }
    return task;
}
