// Playlist manager tasks.
#include "5_host/content/task_playlist_manager.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <compat/strl.h>
#include <file/archive_file.h>
#include <file/file_path.h>
#include <lists/string_list.h>
#include <queues/task_queue.h>
#include <string/stdstring.h>

#include "1_base/messages/messages.h"
#include "2_catalogues/core_info/core_info_snapshot.h"
#include "2_catalogues/database/m3u_file.h"
#include "2_catalogues/database/playlist.h"

namespace
{

// Steps of the two task handlers. A handler runs one case per call and stores the next step in the
// state, so a long playlist is worked through over many calls. A reset goes BEGIN, RESET_CORE,
// END; a clean goes BEGIN, VALIDATE, duplicates, M3U, END, and jumps to END early when a later
// pass has nothing to compare.
enum pl_manager_status
{
    // Must stay zero: push() allocates the state with calloc and never sets the status, so zero is
    // what starts a task here.
    PL_MANAGER_BEGIN = 0,
    PL_MANAGER_ITERATE_ENTRY_RESET_CORE,
    PL_MANAGER_ITERATE_ENTRY_VALIDATE,
    PL_MANAGER_CHECK_DUPLICATE_PREPARE,
    PL_MANAGER_ITERATE_ENTRY_CHECK_DUPLICATE,
    PL_MANAGER_CHECK_M3U_PREPARE,
    PL_MANAGER_ITERATE_FETCH_M3U,
    PL_MANAGER_ITERATE_CLEAN_M3U,
    PL_MANAGER_END
};

// Everything one task carries between handler calls. push() fills in the config, the name and, for
// a clean, the M3U list and cores; begin() loads the playlist on the first run of the handler.
struct pl_manager_state
{
    // Paths of the M3U entries found in the playlist; null in a reset task, which has no M3U pass.
    string_list *m3u_list;
    char *playlist_name;
    playlist_t *playlist;
    // Cached entry count. The validate and duplicate passes read it again after each deletion,
    // because their end tests compare list_index with it.
    size_t list_size;
    size_t list_index;
    size_t m3u_index;
    playlist_config_t config;
    // The core information the clean task checks entries against, copied when it was queued.
    core_info_snapshot *cores;
    int status;
};

// Also takes a half-built state from push(), where the playlist and possibly other members are
// still null. The state's memory goes last, since the members are reached through it.
void pl_manager_free_state(pl_manager_state *s)
{
    if (!s)
        return;
    string_list_free(s->m3u_list);
    std::free(s->playlist_name);
    playlist_free(s->playlist);
    core_info_snapshot_free(s->cores);
    std::free(s);
}

void set_title(queued_task *task, const char *prefix, const char *name)
{
    char title[8192];
    std::snprintf(title, sizeof(title), "%s%s", prefix, name ? name : "");
    // The task owns its title as a heap string, so the old one is released before the pointer is
    // replaced, and the new one is a duplicate because the buffer here is local.
    task_free_title(task);
    task_set_title(task, strdup(title));
}

// Puts an entry back to automatic core choice by setting both core path and core name to "DETECT".
// The other fields of the update stay null from the memset.
void reset_entry(playlist_t *pl, size_t index)
{
    char detect[] = "DETECT";
    playlist_entry update;
    std::memset(&update, 0, sizeof(update));
    update.core_path = detect;
    update.core_name = detect;
    playlist_update(pl, index, &update);
}

// Brings an entry's core path and name into agreement. A path that is empty, missing on disk or
// unknown to the snapshot resets the entry; a known core with a differing name only has its name
// corrected to the display name.
void pl_manager_validate_core(const core_info_snapshot *cores, playlist_t *pl, size_t index,
                              const char *core_path, const char *core_name)
{
    if (index >= playlist_size(pl))
        return;
    if (string_is_empty(core_path))
    {
        reset_entry(pl, index);
        return;
    }
    if (std::strcmp(core_path, "DETECT") == 0)
    {
        // Path and name must both read "DETECT". A path of "DETECT" with the name "Some Core" is
        // reset, while a matching pair is left untouched.
        if (!core_name || std::strcmp(core_name, "DETECT") != 0)
            reset_entry(pl, index);
        return;
    }
    // "builtin" is a marker and not a file, so it has to be handled before the path check below,
    // which would reset it. Any non-empty name is accepted.
    if (std::strcmp(core_path, "builtin") == 0)
    {
        if (string_is_empty(core_name))
            reset_entry(pl, index);
        return;
    }
    const core_info_snapshot_core *core =
        path_is_valid(core_path) ? core_info_snapshot_find(cores, core_path) : nullptr;
    if (!core || string_is_empty(core->display_name))
    {
        reset_entry(pl, index);
        return;
    }
    if (core_name && std::strcmp(core_name, core->display_name) == 0)
        return;
    playlist_entry update;
    std::memset(&update, 0, sizeof(update));
    update.core_name = core->display_name;
    playlist_update(pl, index, &update);
}

void progress(queued_task *task, size_t index, size_t size)
{
    // Whole percent, rounded down: index 3 of 12 gives 25, and index 199 of 200 gives 99. A size
    // of zero gives 0 instead of dividing by zero.
    task_set_progress(task, (int8_t)(size ? index * 100 / size : 0));
}

// The shared last step, and the only place here that writes the playlist file. The edits made by
// the earlier steps are in memory until then.
void pl_manager_end(queued_task *task, pl_manager_state *s, bool reset)
{
    playlist_write_file(s->playlist);
    set_title(task, msg_text_get(reset ? MSG_ID_CORES_RESET : MSG_ID_PLAYLIST_CLEANED),
              s->playlist_name);
    task_set_progress(task, 100);
    task_set_finished(task, true);
}

// Loads the playlist and counts its entries. False for a missing file or an empty playlist, in
// which case the handler finishes without writing; the iterating steps can therefore rely on at
// least one entry.
bool begin(pl_manager_state *s)
{
    if (!path_is_valid(s->config.path))
        return false;
    s->playlist = playlist_init(&s->config);
    s->list_size = playlist_size(s->playlist);
    return s->playlist && s->list_size > 0;
}

void pl_manager_reset_cores_handler(queued_task *task)
{
    pl_manager_state *s = (pl_manager_state *)task->state;
    // A cancelled task finishes without reaching pl_manager_end(), so the entries reset so far are
    // not written by it.
    if (task_get_cancelled(task))
    {
        task_set_finished(task, true);
        return;
    }
    switch (s->status)
    {
        case PL_MANAGER_BEGIN:
            if (!begin(s))
            {
                task_set_finished(task, true);
                return;
            }
            s->status = PL_MANAGER_ITERATE_ENTRY_RESET_CORE;
            break;
        case PL_MANAGER_ITERATE_ENTRY_RESET_CORE:
        {
            const playlist_entry *e = playlist_get_index(s->playlist, s->list_index);
            if (e)
            {
                char label[4096] = "";
                if (!string_is_empty(e->label))
                    strlcpy_vexa__(label, e->label, sizeof(label));
                else if (!string_is_empty(e->path))
                {
                    // Without a label the file name stands in: "/roms/game.bin" is shown as
                    // "game".
                    fill_pathname_base(label, e->path, sizeof(label));
                    path_remove_extension(label);
                }
                if (label[0])
                    set_title(task, msg_text_get(MSG_ID_RESETTING_CORES), label);
            }
            progress(task, s->list_index, s->list_size);
            reset_entry(s->playlist, s->list_index);
            if (++s->list_index >= s->list_size)
                s->status = PL_MANAGER_END;
            break;
        }
        case PL_MANAGER_END:
            pl_manager_end(task, s, true);
            break;
        default:
            task_set_progress(task, 100);
            task_set_finished(task, true);
            break;
    }
}

// Runs the clean passes in order: missing content and core data first, then duplicates, then disk
// images already covered by an M3U entry. Each pass works on what the one before left behind.
void pl_manager_clean_playlist_handler(queued_task *task)
{
    pl_manager_state *s = (pl_manager_state *)task->state;
    if (task_get_cancelled(task))
    {
        task_set_finished(task, true);
        return;
    }
    switch (s->status)
    {
        case PL_MANAGER_BEGIN:
            if (!begin(s))
            {
                task_set_finished(task, true);
                return;
            }
            s->status = PL_MANAGER_ITERATE_ENTRY_VALIDATE;
            break;
        case PL_MANAGER_ITERATE_ENTRY_VALIDATE:
        {
            progress(task, s->list_index, s->list_size);
            const playlist_entry *e = playlist_get_index(s->playlist, s->list_index);
            if (!e)
                s->list_index++;
            else if (playlist_content_exists(e->path))
            {
                // The strings belong to the entry that pl_manager_validate_core() may update, so
                // it is given copies. The two flags keep a null field apart from an empty one,
                // which a buffer alone could not show.
                char core_path[4096] = "", core_name[4096] = "";
                bool has_path = e->core_path != nullptr, has_name = e->core_name != nullptr;
                if (has_path)
                    strlcpy_vexa__(core_path, e->core_path, sizeof(core_path));
                if (has_name)
                    strlcpy_vexa__(core_name, e->core_name, sizeof(core_name));
                pl_manager_validate_core(s->cores, s->playlist, s->list_index,
                                         has_path ? core_path : nullptr,
                                         has_name ? core_name : nullptr);
                s->list_index++;
            }
            else
            {
                // The index stays put, because the next entry moves into the freed place. With
                // three entries and the second one missing, the size drops to 2 and index 1 now
                // names the former third.
                playlist_delete_index(s->playlist, s->list_index);
                s->list_size = playlist_size(s->playlist);
            }
            if (s->list_index >= s->list_size)
                s->status = PL_MANAGER_CHECK_DUPLICATE_PREPARE;
            break;
        }
        case PL_MANAGER_CHECK_DUPLICATE_PREPARE:
            if (s->list_size < 2)
                s->status = PL_MANAGER_END;
            else
            {
                s->list_index = 0;
                s->status = PL_MANAGER_ITERATE_ENTRY_CHECK_DUPLICATE;
            }
            break;
        // Compares one entry with all later ones per call. On a match the earlier entry goes and
        // the later one stays: A, B, A becomes B, A. The index advances only when nothing was
        // removed, since a deletion puts an unchecked entry in the same place.
        case PL_MANAGER_ITERATE_ENTRY_CHECK_DUPLICATE:
        {
            progress(task, s->list_index, s->list_size);
            const playlist_entry *e = playlist_get_index(s->playlist, s->list_index);
            bool removed = false;
            if (e && s->list_index + 1 < s->list_size)
                for (size_t j = s->list_index + 1; j < s->list_size; j++)
                    if (playlist_entries_are_equal(e, playlist_get_index(s->playlist, j),
                                                   &s->config))
                    {
                        playlist_delete_index(s->playlist, s->list_index);
                        s->list_size = playlist_size(s->playlist);
                        removed = true;
                        break;
                    }
            if (!removed)
                s->list_index++;
            // The last entry has nothing after it to be compared with, so the pass ends one short
            // of the size.
            if (s->list_index + 1 >= s->list_size)
                s->status = PL_MANAGER_CHECK_M3U_PREPARE;
            break;
        }
        case PL_MANAGER_CHECK_M3U_PREPARE:
            // With a single entry there cannot be both an M3U file and a separate disk image to
            // remove.
            if (s->list_size < 2)
                s->status = PL_MANAGER_END;
            else
            {
                s->list_index = 0;
                s->status = PL_MANAGER_ITERATE_FETCH_M3U;
            }
            break;
        // Collects the M3U paths before anything is deleted, so the deletions of the next step
        // cannot shift entries under this index.
        case PL_MANAGER_ITERATE_FETCH_M3U:
        {
            progress(task, s->list_index, s->list_size);
            const playlist_entry *e = playlist_get_index(s->playlist, s->list_index);
            if (e && !string_is_empty(e->path) && m3u_file_is_m3u(e->path))
            {
                union string_list_elem_attr attr;
                attr.i = 0;
                string_list_append(s->m3u_list, e->path, attr);
            }
            if (++s->list_index >= s->list_size)
            {
                if (s->m3u_list->size == 0)
                    s->status = PL_MANAGER_END;
                else
                {
                    s->m3u_index = 0;
                    s->status = PL_MANAGER_ITERATE_CLEAN_M3U;
                }
            }
            break;
        }
        // Handles one collected M3U file per call and removes the playlist entries whose path
        // matches one it lists. If game.m3u lists disk1.chd and disk2.chd, those two entries go
        // and game.m3u stays.
        case PL_MANAGER_ITERATE_CLEAN_M3U:
        {
            const char *m3u_path = s->m3u_list->elems[s->m3u_index].data;
            if (!string_is_empty(m3u_path))
            {
                progress(task, s->m3u_index, s->m3u_list->size);
                m3u_file_t *m3u = m3u_file_init(m3u_path);
                for (size_t i = 0; m3u && i < m3u_file_get_size(m3u); i++)
                {
                    const m3u_file_entry_t *entry = nullptr;
                    // Only disk images leave the playlist: a list naming a list (itself, or one
                    // that names it back) would take the games themselves out of it.
                    if (m3u_file_get_entry(m3u, i, &entry) && entry &&
                        !string_is_empty(entry->full_path) && !m3u_file_is_m3u(entry->full_path))
                        playlist_delete_by_path(s->playlist, entry->full_path);
                }
                m3u_file_free(m3u);
            }
            if (++s->m3u_index >= s->m3u_list->size)
                s->status = PL_MANAGER_END;
            break;
        }
        case PL_MANAGER_END:
            pl_manager_end(task, s, false);
            break;
        default:
            task_set_progress(task, 100);
            task_set_finished(task, true);
            break;
    }
}

struct finder_key
{
    task_handler_t handler;
    const char *path;
};

// Matches an unfinished task with the same handler and playlist path. The handler is compared
// first because only then is the state known to be a pl_manager_state. Reset and clean have
// different handlers, so neither counts as a repeat of the other.
bool pl_manager_finder(queued_task *task, void *user_data)
{
    const finder_key *key = (const finder_key *)user_data;
    if (task->handler != key->handler || !task->state || task_get_finished(task))
        return false;
    return std::strcmp(((pl_manager_state *)task->state)->config.path, key->path) == 0;
}

// Reopens the current playlist when it is the one this task worked on, so that it is read again
// from the file. It needs the task's state for the path, and so has to run before
// pl_manager_cleanup().
void pl_manager_reload_current(queued_task *task, void *, void *, const char *)
{
    pl_manager_state *s = (pl_manager_state *)task->state;
    playlist_t *current = playlist_current_get();
    if (!s || !current || std::strcmp(playlist_get_config(current)->path, s->config.path) != 0)
        return;
    // Opening replaces the current playlist, so its configuration is copied out first instead of
    // being passed by a pointer into it.
    playlist_config_t config;
    playlist_config_copy(playlist_get_config(current), &config);
    playlist_current_open(&config);
}

void pl_manager_cleanup(queued_task *task)
{
    pl_manager_free_state((pl_manager_state *)task->state);
    task->state = nullptr;
}

// Builds and queues either task. False for an empty path, a name that comes out empty, the same
// job already queued, or a failed allocation. Until the queue accepts the task, this function owns
// the state, the title and the task and frees them itself; afterwards pl_manager_cleanup() frees
// the state.
bool push(const playlist_config_t *config, bool reset)
{
    if (!config || !config->path[0])
        return false;
    char name[4096];
    fill_pathname_base(name, config->path, sizeof(name));
    path_remove_extension(name);
    if (!name[0])
        return false;
    task_handler_t handler =
        reset ? pl_manager_reset_cores_handler : pl_manager_clean_playlist_handler;
    finder_key key = {handler, config->path};
    if (task_queue_find(pl_manager_finder, &key))
        return false;
    pl_manager_state *s = (pl_manager_state *)std::calloc(1, sizeof(*s));
    queued_task *task = s ? task_init() : nullptr;
    if (!task)
    {
        std::free(s);
        return false;
    }
    playlist_config_copy(config, &s->config);
    s->playlist_name = strdup(name);
    if (!reset)
    {
        s->m3u_list = string_list_new();
        s->cores = core_info_snapshot_new();
    }
    if (!s->playlist_name || (!reset && (!s->m3u_list || !s->cores)))
    {
        pl_manager_free_state(s);
        std::free(task);
        return false;
    }
    char title[8192];
    std::snprintf(title, sizeof(title), "%s%s",
                  msg_text_get(reset ? MSG_ID_RESETTING_CORES : MSG_ID_CLEANING_PLAYLIST), name);
    task->title = strdup(title);
    task->handler = handler;
    task->callback = pl_manager_reload_current;
    task->cleanup = pl_manager_cleanup;
    task->state = s;
    task->progress = 0;
    task->instant_title = 1;
    if (!task_queue_push(task))
    {
        pl_manager_free_state(s);
        std::free(task->title);
        std::free(task);
        return false;
    }
    return true;
}

} // namespace

// For a plain path the file must exist. For a path into an archive, the archive must exist and
// contain a member of exactly that name, case included.
bool playlist_content_exists(const char *path)
{
    if (string_is_empty(path))
        return false;
    const char *delim = path_get_archive_delim(path);
    if (!delim)
        return path_is_valid(path);
    char archive[4096];
    // For "/roms/a.zip#b.bin" the delimiter is at offset 11, so "/roms/a.zip" is copied out and
    // the member is "b.bin". An archive path that does not fit the buffer counts as not existing,
    // rather than being cut to some other name.
    size_t n = (size_t)(delim - path);
    if (n >= sizeof(archive))
        return false;
    std::memcpy(archive, path, n);
    archive[n] = '\0';
    const char *member = delim + 1;
    if (!path_is_valid(archive) || !*member)
        return false;
    string_list *members = file_archive_get_file_list(archive, nullptr);
    bool found = false;
    for (size_t i = 0; members && i < members->size && !found; i++)
        found = members->elems[i].data && std::strcmp(members->elems[i].data, member) == 0;
    string_list_free(members);
    return found;
}

bool task_push_pl_manager_reset_cores(const playlist_config_t *config)
{
    return push(config, true);
}

bool task_push_pl_manager_clean_playlist(const playlist_config_t *config)
{
    return push(config, false);
}
