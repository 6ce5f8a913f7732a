// Thumbnail download tasks.
#include "5_host/content/task_pl_thumbnail_download.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include <compat/strl.h>
#include <file/file_path.h>
#include <log/log.h>
#include <net/net_http.h>
#include <queues/task_queue.h>
#include <streams/file_stream.h>
#include <string/stdstring.h>

#include "1_base/configuration/configuration.h"
#include "1_base/messages/messages.h"
#include "1_base/services/frontend_state.h"
#include "1_base/services/host_config.h"
#include "1_base/tasks/task_http.h"
#include "2_catalogues/database/playlist.h"
#include "5_host/content/thumbnail_path.h"

namespace
{

// Downloads the missing thumbnail pictures of a whole playlist or of one entry, as queued tasks
// stepped by a handler a little at a time. A push function checks its arguments, refuses a
// duplicate and fills a pl_thumb_state; the handler then takes picture types 1 to 3 in turn,
// starting one HTTP transfer and waiting for transfer_complete before the next. The transfer's
// completion checks the bytes, writes the file and updates the shared counters, from which the
// handler decides whether the task ends with an error. Task and transfers share the state by
// reference count, so a reference must be taken before a transfer is pushed and dropped as the
// last use.
enum pl_thumb_status
{
    PL_THUMB_BEGIN = 0,
    PL_THUMB_ITERATE_ENTRY,
    PL_THUMB_ITERATE_TYPE,
    PL_THUMB_END
};

// The state is shared by its task and every transfer the task started: each holds a reference,
// and the last one to let go frees it, so a transfer that completes after its task ended (a
// cancelled task) never writes into freed memory.
struct pl_thumb_state
{
    char *system;
    char *playlist_path;
    char *thumbnail_dir;
    char base_url[256];
    // Set by the playlist task alone, which opens its own playlist; an entry task leaves it null,
    // so releasing the state does not free the caller's playlist.
    playlist_t *playlist;
    thumbnail_path_data_t *path_data;
    playlist_config_t config;
    unsigned list_size;
    // Entry being worked on. The playlist task advances it up to list_size; in an entry task it
    // stays fixed and, with playlist_path, identifies the entry.
    unsigned list_index;
    // Next picture type to request, 1 to 3; 4 means that all three have been gone through.
    unsigned type_index;
    int status;
    bool overwrite;
    // Whether the pictures were on disk before the entry task began, so that its callback can tell
    // a new picture from one already shown.
    bool right_existed;
    bool left_existed;
    bool transfer_started;
    // Written by the transfer's completion and polled by the handler; true also while no transfer
    // has been started.
    std::atomic<bool> transfer_complete;
    std::atomic<int> refs;
    // Transfers completed, and those that left a picture: with none saved the task ends failed.
    std::atomic<unsigned> transfers_done;
    std::atomic<unsigned> transfers_saved;
};

// What one transfer owns: a counted reference to the state and its own copy of the target path.
// The completion callback releases both.
struct pl_thumb_request
{
    pl_thumb_state *state;
    char path[4096];
};

// Value initialisation leaves the pointers null and status at PL_THUMB_BEGIN, so a partly filled
// state can be handed to state_release. The first reference belongs to the task.
pl_thumb_state *state_new(void)
{
    pl_thumb_state *s = new (std::nothrow) pl_thumb_state();
    if (!s)
        return nullptr;
    s->refs = 1;
    // Nothing is running yet; were this false, the handler would wait at the first picture for a
    // completion that never comes.
    s->transfer_complete = true;
    s->transfers_done = 0;
    s->transfers_saved = 0;
    return s;
}

// Accepts null. The decrement and the test are one atomic operation, so exactly one holder sees
// zero and frees; a caller must not touch the state afterwards.
void state_release(pl_thumb_state *s)
{
    if (!s || --s->refs > 0)
        return;
    std::free(s->system);
    std::free(s->playlist_path);
    std::free(s->thumbnail_dir);
    playlist_free(s->playlist);
    std::free(s->path_data);
    delete s;
}

bool ends_with(const char *text, const char *suffix)
{
    size_t n = std::strlen(text), m = std::strlen(suffix);
    // The length test comes first because text + n - m would point before the string when the
    // suffix is longer.
    return n >= m && std::strcmp(text + n - m, suffix) == 0;
}

// Replaces the title with an owned copy; the old one is freed first, and null text becomes an
// empty title.
void set_title(queued_task *task, const char *text)
{
    task_free_title(task);
    task_set_title(task, strdup(text ? text : ""));
}

// A whole PNG file: its signature first and its end chunk last. An error page served as 200, an
// empty answer or a picture cut short is not kept (it would stand for the thumbnail from then on).
bool is_whole_png(const char *data, size_t len)
{
    static const unsigned char signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    static const unsigned char end_chunk[12] = {0,   0,   0,    0,    'I',  'E',
                                                'N', 'D', 0xae, 0x42, 0x60, 0x82};
    // At least 8 + 12 = 20 bytes are required, so both comparisons stay inside the buffer and the
    // two parts cannot overlap.
    return data && len >= sizeof(signature) + sizeof(end_chunk) &&
           std::memcmp(data, signature, sizeof(signature)) == 0 &&
           std::memcmp(data + len - sizeof(end_chunk), end_chunk, sizeof(end_chunk)) == 0;
}

// Completion of one transfer. It owns req and the reference in it, and gives up both whatever the
// outcome, so that the waiting handler can go on.
void thumbnail_download_done(queued_task *, void *task_data, void *user_data, const char *error)
{
    pl_thumb_request *req = (pl_thumb_request *)user_data;
    http_transfer_result *result = (http_transfer_result *)task_data;
    char err[256] = "";
    if (!string_is_empty(error))
        strlcpy_vexa__(err, error, sizeof(err));
    // Only an answer in 2xx with its bytes becomes a file: a failed download leaves none, so that
    // the next request tries again.
    bool saved = false;
    if (req && req->path[0] && result && result->data && result->status >= 200 &&
        result->status <= 299)
    {
        char dir[4096];
        // path_basedir cuts the string in place, so it works on a copy and req->path stays whole
        // for the write.
        strlcpy_vexa__(dir, req->path, sizeof(dir));
        path_basedir(dir);
        if (!is_whole_png(result->data, result->len))
            strlcpy_vexa__(err, "Not a whole PNG picture.", sizeof(err));
        else if (!path_mkdir(dir))
            strlcpy_vexa__(err, msg_text_get(MSG_ID_FAILED_TO_CREATE_THE_DIRECTORY), sizeof(err));
        else if (!filestream_write_file(req->path, result->data, (int64_t)result->len))
            log_error("Download of '%s' failed: %s\n", req->path, "Write failed.");
        else
            saved = true;
    }
    if (err[0])
        log_error("Download of '%s' failed: %s\n", req ? req->path : "unknown", err);
    if (req)
    {
        // A failed transfer counts as done too; that is how end_with_outcome tells "tried and got
        // nothing" from "nothing needed fetching".
        req->state->transfers_done++;
        if (saved)
            req->state->transfers_saved++;
        // Set after both counters, so a handler that sees true also sees this transfer's result.
        // The release must follow it, since it may free the state when the task has already ended.
        req->state->transfer_complete = true;
        state_release(req->state);
        std::free(req);
    }
}

// Starts the transfer for the current type_index, or returns without one when there is no valid
// target, the file exists and overwrite is off, or memory runs out. In those cases
// transfer_complete stays true and the handler moves on at its next step.
void thumbnail_download_start(pl_thumb_state *s)
{
    char local[4096], url[2048];
    if (!thumbnail_download_url(s->path_data, s->thumbnail_dir, s->base_url, s->type_index, local,
                                sizeof(local), url, sizeof(url)))
        return;
    if (path_is_valid(local) && !s->overwrite)
        return;
    pl_thumb_request *req = (pl_thumb_request *)std::calloc(1, sizeof(*req));
    if (!req)
        return;
    req->state = s;
    strlcpy_vexa__(req->path, local, sizeof(req->path));
    // The reference and the flag are set before the push, because the completion may run before
    // the push returns; set later, the flag could overwrite its true and leave the handler waiting
    // forever.
    s->refs++;
    s->transfer_complete = false;
    if (!task_push_http_transfer(url, true, nullptr, thumbnail_download_done, req))
    {
        // Undoes the two steps above. A plain decrement is enough: the task still holds its own
        // reference, so the count cannot reach zero here.
        s->refs--;
        s->transfer_complete = true;
        std::free(req);
    }
}

// Transfers were made and none gave a picture (no network, no server, nothing on it): the task
// says so in its title and ends with an error instead of looking done.
void end_with_outcome(queued_task *task, pl_thumb_state *s, const char *name)
{
    // No transfer made, for example because all the pictures were already there, is not a failure;
    // one saved picture is enough for success.
    if (s->transfers_done == 0 || s->transfers_saved > 0)
        return;
    char title[512];
    std::snprintf(title, sizeof(title), "%s: %s", name ? name : "",
                  "No thumbnails could be downloaded.");
    set_title(task, title);
    task_set_error(task, strdup("Download failed."));
}

// The current transfer's completion has run (or none was started).
bool transfer_done(pl_thumb_state *s)
{
    return s->transfer_complete.load();
}

// Handler of the playlist task: one short step per call, with the place kept in the state between
// calls, so that it never blocks on the network.
void pl_thumb_playlist_handler(queued_task *task)
{
    pl_thumb_state *s = (pl_thumb_state *)task->state;
    // Takes effect in this same call, through the default branch, without waiting for a running
    // transfer.
    if (task_get_cancelled(task))
        s->status = PL_THUMB_END;
    switch (s->status)
    {
        case PL_THUMB_BEGIN:
            // The order matters: each step uses what the one before it stored. A chain that stops
            // halfway leaves its objects in the state, and state_release frees them.
            if (path_is_valid(s->config.path) &&
                (s->playlist = playlist_init(&s->config)) != nullptr &&
                (s->list_size = (unsigned)playlist_size(s->playlist)) > 0 &&
                (s->path_data = thumbnail_path_new()) != nullptr &&
                thumbnail_set_system(s->path_data, s->system, s->playlist))
                s->status = PL_THUMB_ITERATE_ENTRY;
            else
                s->status = PL_THUMB_END;
            return;
        case PL_THUMB_ITERATE_ENTRY:
            if (!thumbnail_set_content_playlist(s->path_data, s->playlist, s->list_index))
            {
                // An entry that cannot be set is skipped, one per call; skipping the last one ends
                // the task.
                if (++s->list_index >= s->list_size)
                    s->status = PL_THUMB_END;
                return;
            }
            set_title(task, s->path_data->label);
            // list_index is below list_size here, so the value runs from 0 to 99: entry 50 of 200
            // gives 25. 100 is left for the end.
            task_set_progress(task, (int8_t)(s->list_index * 100 / s->list_size));
            s->type_index = 1;
            s->status = PL_THUMB_ITERATE_TYPE;
            return;
        case PL_THUMB_ITERATE_TYPE:
            // Checked before type_index, so the third picture's transfer is also waited for before
            // the next entry or the end.
            if (!transfer_done(s))
                return;
            if (s->type_index < 4)
            {
                thumbnail_download_start(s);
                s->type_index++;
            }
            else if (++s->list_index < s->list_size)
                s->status = PL_THUMB_ITERATE_ENTRY;
            else
                s->status = PL_THUMB_END;
            return;
        default:
            // A transfer still running keeps its reference; the state goes when it completes.
            end_with_outcome(task, s, s->system);
            task_set_progress(task, 100);
            // Cleared before the release, so that pl_thumb_playlist_finder, which tests for null,
            // does not read a freed state. This task has no cleanup callback, hence the release in
            // the handler.
            task->state = nullptr;
            state_release(s);
            task_set_finished(task, true);
            return;
    }
}

// Matches a queued playlist task by playlist path. The handler is compared first, since it alone
// tells that task->state is a pl_thumb_state.
bool pl_thumb_playlist_finder(queued_task *task, void *user_data)
{
    if (task->handler != pl_thumb_playlist_handler || !task->state)
        return false;
    return std::strcmp(((pl_thumb_state *)task->state)->config.path, (const char *)user_data) == 0;
}

// Handler of the single-entry task. Unlike the playlist handler it leaves the state attached at
// the end, because the refresh callback still reads it; pl_thumb_entry_cleanup releases it.
void pl_thumb_entry_handler(queued_task *task)
{
    pl_thumb_state *s = (pl_thumb_state *)task->state;
    if (task_get_cancelled(task))
        s->status = PL_THUMB_END;
    switch (s->status)
    {
        case PL_THUMB_BEGIN:
            // Noted before the first transfer, as afterwards an old file and a new one look the
            // same.
            s->right_existed =
                thumbnail_update_path(s->path_data, 0) && path_is_valid(s->path_data->right_path);
            s->left_existed =
                thumbnail_update_path(s->path_data, 1) && path_is_valid(s->path_data->left_path);
            set_title(task, s->path_data->label);
            task_set_progress(task, 0);
            s->status = PL_THUMB_ITERATE_TYPE;
            return;
        case PL_THUMB_ITERATE_TYPE:
            if (!transfer_done(s))
                return;
            if (s->type_index < 4)
            {
                // Types 1, 2 and 3 give 0, 33 and 66.
                task_set_progress(task, (int8_t)((s->type_index * 100 - 100) / 3));
                thumbnail_download_start(s);
                s->type_index++;
            }
            else
                s->status = PL_THUMB_END;
            return;
        default:
            end_with_outcome(task, s, s->path_data ? s->path_data->label : nullptr);
            task_set_progress(task, 100);
            task_set_finished(task, true);
            return;
    }
}

struct entry_key
{
    const char *playlist_path;
    unsigned index;
};

// Both index and path must match: the same index exists in other playlists, and other entries of
// this playlist may download at the same time.
bool pl_thumb_entry_finder(queued_task *task, void *user_data)
{
    if (task->handler != pl_thumb_entry_handler || !task->state)
        return false;
    const pl_thumb_state *s = (const pl_thumb_state *)task->state;
    const entry_key *key = (const entry_key *)user_data;
    return s->list_index == key->index && std::strcmp(s->playlist_path, key->playlist_path) == 0;
}

static pl_thumb_menu_hooks menu_hooks;

// Asks the menu to redraw the entry when it still shows that entry and a picture is new or was to
// be overwritten. One refresh is enough, so the left picture is looked at when the right one gave
// no reason.
void pl_thumb_entry_refresh(queued_task *task, void *, void *, const char *)
{
    pl_thumb_state *s = (pl_thumb_state *)task->state;
    frontend_state_t *st = frontend_state_get_ptr();
    if (!menu_hooks.shows_entry || !menu_hooks.refresh)
        return;
    // The playlist the menu shows, else the one opened as current outside it.
    playlist_t *current = menu_hooks.shown_playlist ? menu_hooks.shown_playlist() : nullptr;
    if (!current)
        current = playlist_current_get();
    if (!s || !s->path_data || !current || !playlist_get_config(current)->path[0] ||
        !st->menu_alive)
        return;
    if (!menu_hooks.shows_entry(s->list_index))
        return;
    // The index alone is not enough: the user may have opened another playlist meanwhile, where it
    // names a different entry.
    if (std::strcmp(s->playlist_path, playlist_get_config(current)->path) != 0)
        return;
    size_t index = s->list_index;
    if ((!s->right_existed || s->overwrite) && thumbnail_update_path(s->path_data, 0) &&
        path_is_valid(s->path_data->right_path))
    {
        menu_hooks.refresh(index);
        return;
    }
    if ((!s->left_existed || s->overwrite) && thumbnail_update_path(s->path_data, 1) &&
        path_is_valid(s->path_data->left_path))
        menu_hooks.refresh(index);
}

void pl_thumb_entry_cleanup(queued_task *task)
{
    state_release((pl_thumb_state *)task->state);
    task->state = nullptr;
}

} // namespace

// Copies the hooks, so the caller's record need not outlive the call; null clears them, and
// pl_thumb_entry_refresh then does nothing.
void pl_thumb_set_menu_hooks(const pl_thumb_menu_hooks *hooks)
{
    menu_hooks = hooks ? *hooks : pl_thumb_menu_hooks{};
}

// Builds the local file path and the encoded URL of one picture. Both outputs are to be used only
// on true, since local_path may already be filled when a later check fails.
bool thumbnail_download_url(const thumbnail_path_data_t *d, const char *thumbnail_directory,
                            const char *base_url, unsigned type_index, char *local_path,
                            size_t local_size, char *url, size_t url_size)
{
    if (!d || string_is_empty(thumbnail_directory) || !d->image_name[0] ||
        string_is_empty(base_url))
        return false;
    const char *kind = type_index == 1   ? "Named_Snaps"
                       : type_index == 2 ? "Named_Titles"
                       : type_index == 3 ? "Named_Boxarts"
                                         : nullptr;
    if (!kind)
        return false;
    char system[4096];
    // The entry's own db_name wins over the playlist's system. History and favorites mix systems,
    // so for them the name is derived from the content's folder.
    if (d->db_name[0])
        strlcpy_vexa__(system, d->db_name, sizeof(system));
    else if (!d->system[0])
        return false;
    else if (std::strcmp(d->system, "history") == 0 || std::strcmp(d->system, "favorites") == 0)
    {
        if (!thumbnail_system_from_content_dir(d, system, sizeof(system)))
            return false;
    }
    else
        strlcpy_vexa__(system, d->system, sizeof(system));
    // A name from a playlist makes one folder below the thumbnails folder: "../x" does not lead
    // out of it.
    thumbnail_sanitize_system_name(system);
    if (!system[0])
        return false;
    char joined[4096];
    fill_pathname_join(joined, thumbnail_directory, system, sizeof(joined));
    char joined2[4096];
    fill_pathname_join(joined2, joined, kind, sizeof(joined2));
    fill_pathname_join(local_path, joined2, d->image_name, local_size);
    if (!local_path[0])
        return false;
    // The containment check runs on resolved copies; the caller gets local_path as it was joined.
    char root[4096], resolved[4096];
    strlcpy_vexa__(root, thumbnail_directory, sizeof(root));
    strlcpy_vexa__(resolved, local_path, sizeof(resolved));
    if (!path_resolve_realpath(root, sizeof(root)) ||
        !path_resolve_realpath(resolved, sizeof(resolved)))
        return false;
    size_t n = std::strlen(root);
    // A trailing slash is cut so that resolved[n] is the separator after the root: "/thumbs/"
    // becomes "/thumbs", with n = 7.
    while (n > 1 && path_char_is_slash(root[n - 1]))
        root[--n] = '\0';
    // The separator test is needed besides the prefix: with root "/thumbs", the path
    // "/thumbs2/a.png" shares the first 7 characters but has '2' at position 7.
    if (std::strncmp(resolved, root, n) != 0 || !path_char_is_slash(resolved[n]))
        return false;
    char raw[8192 + 320];
    // snprintf returns the length the full text needs, so a result of 8192 or more is refused
    // rather than cut; a negative error, cast to size_t, is refused as well.
    if ((size_t)std::snprintf(raw, sizeof(raw), "%s/%s/%s/%s", base_url, system, kind,
                              d->image_name) >= 8192)
        return false;
    http_url_encode_path(url, raw, url_size);
    return url[0] != '\0';
}

bool task_push_pl_thumbnail_download(const char *system, const playlist_config_t *config,
                                     const char *thumbnail_directory)
{
    if (string_is_empty(system) || !config || !config->path[0] ||
        string_is_empty(thumbnail_directory))
        return false;
    // History and favorites lists are refused by file name as well as by system name.
    const char *file = path_basename_noarchive(config->path);
    if ((std::strlen(file) > 11 && ends_with(file, "_history.vpl")) ||
        std::strcmp(file, "content_favorites.vpl") == 0 || std::strcmp(system, "history") == 0 ||
        std::strcmp(system, "favorites") == 0)
        return false;
    // One task per playlist path; a second request while the first is queued returns false.
    if (task_queue_find(pl_thumb_playlist_finder, (void *)config->path))
        return false;
    pl_thumb_state *s = state_new();
    queued_task *task = s ? task_init() : nullptr;
    if (!task)
    {
        state_release(s);
        return false;
    }
    playlist_config_copy(config, &s->config);
    s->system = strdup(system);
    s->thumbnail_dir = strdup(thumbnail_directory);
    strlcpy_vexa__(s->base_url, host_settings()->paths.thumbnails_server_url, sizeof(s->base_url));
    s->type_index = 1;
    task->handler = pl_thumb_playlist_handler;
    task->state = s;
    task->title = strdup(system);
    task->progress = 0;
    task->instant_title = 1;
    // The push comes last in the condition, so on this path the task is not in the queue and its
    // title, state and memory are still ours to free.
    if (!s->system || !s->thumbnail_dir || !task_queue_push(task))
    {
        state_release(s);
        std::free(task->title);
        std::free(task);
        return false;
    }
    return true;
}

// Queues the download of one entry's pictures. False means that nothing was queued: bad arguments,
// a history list, a duplicate or a failed allocation.
bool task_push_pl_entry_thumbnail_download(const char *system, playlist_t *playlist, unsigned index,
                                           bool overwrite, bool mute)
{
    settings_t *settings = host_settings();
    if (string_is_empty(system) || !settings->paths.thumbnails_directory[0] || !playlist ||
        !playlist_get_config(playlist)->path[0] || index >= playlist_size(playlist))
        return false;
    if (std::strlen(system) > 7 && ends_with(system, "_history"))
        return false;
    entry_key key = {playlist_get_config(playlist)->path, index};
    if (task_queue_find(pl_thumb_entry_finder, &key))
        return false;
    pl_thumb_state *s = state_new();
    if (!s)
        return false;
    // The entry is resolved now, while the caller's playlist is at hand; the state keeps path_data
    // and copied strings, not the playlist pointer.
    s->path_data = thumbnail_path_new();
    if (!s->path_data || !thumbnail_set_system(s->path_data, system, playlist) ||
        !thumbnail_set_content_playlist(s->path_data, playlist, index))
    {
        state_release(s);
        return false;
    }
    queued_task *task = task_init();
    s->playlist_path = strdup(playlist_get_config(playlist)->path);
    s->thumbnail_dir = strdup(settings->paths.thumbnails_directory);
    strlcpy_vexa__(s->base_url, settings->paths.thumbnails_server_url, sizeof(s->base_url));
    s->list_size = (unsigned)playlist_size(playlist);
    s->list_index = index;
    s->overwrite = overwrite;
    s->type_index = 1;
    if (!task || !s->playlist_path || !s->thumbnail_dir)
    {
        // The title is not set yet, so the bare task is all there is to free besides the state.
        std::free(task);
        state_release(s);
        return false;
    }
    task->handler = pl_thumb_entry_handler;
    task->state = s;
    task->title = strdup(system);
    task->mute = mute;
    task->callback = pl_thumb_entry_refresh;
    task->cleanup = pl_thumb_entry_cleanup;
    task->progress = 0;
    task->instant_title = 1;
    if (!task_queue_push(task))
    {
        std::free(task->title);
        std::free(task);
        state_release(s);
        return false;
    }
    return true;
}
