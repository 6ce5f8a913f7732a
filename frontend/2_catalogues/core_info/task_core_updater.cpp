// Core updater tasks.
#include "2_catalogues/core_info/task_core_updater.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <unistd.h>

#include <compat/strl.h>
#include <file/file_path.h>
#include <lists/dir_list.h>
#include <lists/string_list.h>
#include <log/log.h>
#include <net/net_http.h>
#include <streams/file_stream.h>
#include <streams/interface_stream.h>
#include <string/stdstring.h>

#include "1_base/configuration/configuration.h"
#include "1_base/messages/messages.h"
#include "1_base/services/host_config.h"
#include "1_base/services/osd_msg.h"
#include "1_base/services/ui_notice.h"
#include "1_base/tasks/task_decompress.h"
#include "1_base/tasks/task_http.h"
#include "2_catalogues/core_info/core_backup.h"
#include "2_catalogues/core_info/core_info.h"
#include "2_catalogues/core_info/core_updater_list.h"
#include "2_catalogues/core_info/task_core_backup.h"

namespace
{

// What a parent task learns of a child's end without touching the child's task record: both
// hold a reference, the child sets done (and ok) when it ends.
struct child_signal
{
    std::atomic<bool> done{false};
    std::atomic<bool> ok{false};
    std::atomic<int> refs{2};
};

void signal_release(child_signal *s)
{
    if (s && --s->refs == 0)
        delete s;
}

void signal_end(child_signal *s, bool ok)
{
    if (!s)
        return;
    s->ok = ok;
    s->done = true;
    signal_release(s);
}

struct progress_query
{
    const queued_task *task;
    int progress;
    bool found;
};

bool progress_finder(queued_task *task, void *user_data)
{
    progress_query *q = (progress_query *)user_data;
    if (task != q->task)
        return false;
    q->progress = task->progress;
    q->found = true;
    return true;
}

// The progress of a child that is still queued or running; -1 when it is not.
int child_progress(const queued_task *child)
{
    progress_query q = {child, -1, false};
    if (!child || !task_queue_find(progress_finder, &q))
        return -1;
    return q.progress;
}

void set_title(queued_task *task, uint32_t id, const char *name)
{
    char title[PATH_MAX_LENGTH];
    std::snprintf(title, sizeof(title), "%s%s", msg_text_get(id), name ? name : "");
    task_free_title(task);
    task_set_title(task, strdup(title));
}

char *dup_or_null(const char *s)
{
    return string_is_empty(s) ? nullptr : strdup(s);
}

// ---------------------------------------------------------------------------------------------
// The core list
// ---------------------------------------------------------------------------------------------

struct core_updater_list_handle
{
    // The list the menu (or the update of installed cores) reads; it changes only on the main
    // thread, when the fetched list replaces it.
    core_updater_list_t *list;
    core_updater_list_t parsed;
    http_transfer_result *result;
    queued_task *http_task;
    child_signal *signal;
    char cores_url[256];
    char cores_dir[PATH_MAX_LENGTH];
    char info_dir[PATH_MAX_LENGTH];
    int status;
    bool refresh_menu;
    bool http_started;
    std::atomic<bool> http_complete{false};
    std::atomic<bool> http_success{false};
    std::atomic<int> refs{1};
};

void list_release(core_updater_list_handle *h)
{
    if (!h || --h->refs > 0)
        return;
    http_transfer_result_free(h->result);
    core_updater_list_free(&h->parsed);
    delete h;
}

void core_updater_list_done(queued_task *task, void *task_data, void *user_data, const char *error)
{
    file_transfer_info *info = (file_transfer_info *)user_data;
    core_updater_list_handle *h = info ? (core_updater_list_handle *)info->owner : nullptr;
    http_transfer_result *result = (http_transfer_result *)task_data;
    bool success = result && result->data && string_is_empty(error);
    if (h)
    {
        if (success)
        {
            // Kept here: the transfer's clean-up must not free it.
            task_set_data(task, nullptr);
            h->result = result;
        }
        h->http_success = success;
        h->http_complete = true;
    }
    if (!success)
        log_error("[core updater] Download of core list '%s' failed: %s\n",
                  info ? info->path : "unknown", string_is_empty(error) ? "unknown" : error);
    std::free(info);
    list_release(h);
}

// The list could not be had: the task ends failed (its cross, not the check mark of a task
// done) under the failure's title, and the log says why.
void list_failed(queued_task *task, const core_updater_list_handle *h, const char *why)
{
    log_error("[core updater] Failed to retrieve core list from '%s': %s.\n",
              h->cores_url[0] ? h->cores_url : "", why);
    set_title(task, MSG_ID_CORE_LIST_FAILED, nullptr);
    task_set_error(task, strdup(msg_text_get(MSG_ID_CORE_LIST_FAILED)));
}

void task_core_updater_get_list_handler(queued_task *task)
{
    core_updater_list_handle *h = (core_updater_list_handle *)task->state;
    if (task_get_cancelled(task) && h->status != 1)
        h->status = 2;
    switch (h->status)
    {
        case 0:
        {
            char url[PATH_MAX_LENGTH];
            strlcpy_vexa__(url, h->cores_url, sizeof(url));
            if (url[0] && !path_char_is_slash(url[std::strlen(url) - 1]))
                strlcat_vexa__(url, "/", sizeof(url));
            strlcat_vexa__(url, ".index-extended", sizeof(url));
            char encoded[PATH_MAX_LENGTH];
            http_url_encode_path(encoded, url, sizeof(encoded));
            file_transfer_info *info =
                h->cores_url[0] && encoded[0]
                    ? (file_transfer_info *)std::calloc(1, sizeof(file_transfer_info))
                    : nullptr;
            if (!info)
            {
                list_failed(task, h,
                            h->cores_url[0] ? "the download could not be set up"
                                            : "no core updater URL is set");
                h->status = 3;
                break;
            }
            info->owner = h;
            strlcpy_vexa__(info->path, encoded, sizeof(info->path));
            h->refs++;
            h->http_task = task_push_http_transfer_limit(
                encoded, true, nullptr, CORE_UPDATER_LIST_MAX_BYTES, core_updater_list_done, info);
            if (!h->http_task)
            {
                h->refs--;
                std::free(info);
                h->http_complete = true;
            }
            h->status = 1;
            break;
        }
        case 1:
        {
            int p = child_progress(h->http_task);
            if (p >= 0 && p <= 100)
                task_set_progress(task, (int8_t)p);
            if (h->http_complete)
                h->status = 2;
            break;
        }
        case 2:
            if (!h->http_success || !h->result)
                list_failed(task, h, "the download failed");
            else
                core_updater_list_parse_network_data(&h->parsed, h->cores_dir, h->info_dir,
                                                     h->cores_url, h->result->data, h->result->len);
            h->status = 3;
            break;
        default:
            break;
    }
    if (h->status == 3)
    {
        // The completion puts the new list in place on the main thread.
        task_set_progress(task, 100);
        task->state = nullptr;
        task_set_data(task, h);
        task_set_finished(task, true);
    }
}

// Main thread: the fetched list (empty when the fetch failed) replaces the one that was read
// while it was fetched, then the menu and a waiting parent hear of it.
void core_updater_list_publish(queued_task *task, void *task_data, void *, const char *)
{
    core_updater_list_handle *h = (core_updater_list_handle *)task_data;
    if (!h)
        return;
    task_set_data(task, nullptr);
    core_updater_list_free(h->list);
    *h->list = h->parsed;
    h->parsed = core_updater_list_t{};
    log_info("[core updater] Core list in place: %zu cores.\n", core_updater_list_size(h->list));
    if (h->refresh_menu)
        ui_notice(UI_NOTICE_ENTRIES_STALE);
    signal_end(h->signal, h->http_success && core_updater_list_size(h->list) > 0);
    h->signal = nullptr;
    list_release(h);
}

// A task freed before its completion ran (queue reset) lets go of its handle.
void core_updater_list_cleanup(queued_task *task)
{
    core_updater_list_handle *h = (core_updater_list_handle *)task_get_data(task);
    task_set_data(task, nullptr);
    if (!h)
    {
        h = (core_updater_list_handle *)task->state;
        task->state = nullptr;
    }
    if (!h)
        return;
    signal_end(h->signal, false);
    h->signal = nullptr;
    list_release(h);
}

struct list_key
{
    const core_updater_list_t *list;
};

bool list_finder(queued_task *task, void *user_data)
{
    return task->handler == task_core_updater_get_list_handler && task->state &&
           ((core_updater_list_handle *)task->state)->list ==
               (const core_updater_list_t *)user_data;
}

queued_task *push_list(core_updater_list_t *list, bool mute, bool refresh_menu,
                       const char *cores_url, const char *cores_dir, const char *info_dir,
                       child_signal *signal)
{
    if (!list || task_queue_find(list_finder, list))
        return nullptr;
    core_updater_list_handle *h = new (std::nothrow) core_updater_list_handle();
    queued_task *task = h ? task_init() : nullptr;
    if (!task)
    {
        delete h;
        return nullptr;
    }
    h->list = list;
    h->refresh_menu = refresh_menu;
    h->signal = signal;
    strlcpy_vexa__(h->cores_url, cores_url ? cores_url : "", sizeof(h->cores_url));
    strlcpy_vexa__(h->cores_dir, cores_dir ? cores_dir : "", sizeof(h->cores_dir));
    strlcpy_vexa__(h->info_dir, info_dir ? info_dir : "", sizeof(h->info_dir));
    task->handler = task_core_updater_get_list_handler;
    task->callback = core_updater_list_publish;
    task->cleanup = core_updater_list_cleanup;
    task->state = h;
    task->mute = mute;
    task->instant_title = 1;
    task->progress = 0;
    task->title = strdup(msg_text_get(MSG_ID_FETCHING_CORE_LIST));
    if (!task_queue_push(task))
    {
        h->signal = nullptr;
        list_release(h);
        std::free(task->title);
        std::free(task);
        return nullptr;
    }
    return task;
}

// ---------------------------------------------------------------------------------------------
// One core
// ---------------------------------------------------------------------------------------------

struct core_updater_download_handle
{
    char *cores_dir;
    char *backup_dir;
    char *remote_filename;
    char *remote_url;
    char *download_path;
    char *local_core_path;
    char *display_name;
    char staging_dir[PATH_MAX_LENGTH];
    queued_task *http_task;
    queued_task *extract_task;
    child_signal *signal;
    size_t backup_limit;
    uint32_t local_crc;
    uint32_t remote_crc;
    int status;
    bool latest_installed;
    bool auto_backup;
    bool backup_done;
    std::atomic<bool> http_complete{false};
    std::atomic<bool> http_success{false};
    std::atomic<bool> extraction_complete{true};
    std::atomic<bool> installed{false};
    std::atomic<int> refs{1};
};

void download_release(core_updater_download_handle *h)
{
    if (!h || --h->refs > 0)
        return;
    std::free(h->cores_dir);
    std::free(h->backup_dir);
    std::free(h->remote_filename);
    std::free(h->remote_url);
    std::free(h->download_path);
    std::free(h->local_core_path);
    std::free(h->display_name);
    delete h;
}

// Removes the files an extraction left in the staging folder, then the folder.
void staging_remove(core_updater_download_handle *h)
{
    if (!h->staging_dir[0])
        return;
    string_list *files = dir_list_new(h->staging_dir, nullptr, false, true, true, true);
    for (size_t i = 0; files && i < files->size; i++)
        filestream_delete(files->elems[i].data);
    string_list_free(files);
    string_list *dirs = dir_list_new(h->staging_dir, nullptr, true, true, true, true);
    // Deepest first: the listing names a folder before what it holds.
    for (size_t i = dirs ? dirs->size : 0; i-- > 0;)
        if (dirs->elems[i].attr.i == PATH_ENTRY_DIRECTORY)
            rmdir(dirs->elems[i].data);
    string_list_free(dirs);
    rmdir(h->staging_dir);
    h->staging_dir[0] = '\0';
}

// Puts a downloaded library in place of the installed core when its CRC-32 is the index's.
bool install_checked(core_updater_download_handle *h, const char *library)
{
    uint32_t crc = core_updater_local_crc(library);
    if (crc != h->remote_crc)
    {
        log_error("[core updater] Downloaded core does not match the index (CRC %08x, expected "
                  "%08x): %s\n",
                  (unsigned)crc, (unsigned)h->remote_crc, h->remote_filename);
        return false;
    }
    if (filestream_rename(library, h->local_core_path) != 0)
    {
        log_error("[core updater] Failed to install core: %s\n", h->local_core_path);
        return false;
    }
    return true;
}

void core_updater_extract_done(queued_task *task, void *task_data, void *user_data,
                               const char *error)
{
    core_updater_download_handle *h = (core_updater_download_handle *)user_data;
    decompress_task_data *result = (decompress_task_data *)task_data;
    if (result)
    {
        std::free(result->source_file);
        std::free(result);
        task_set_data(task, nullptr);
    }
    if (!string_is_empty(error))
        log_error("[core updater] %s", error);
    else if (h)
    {
        char library[PATH_MAX_LENGTH];
        fill_pathname_join(library, h->staging_dir, path_basename_noarchive(h->local_core_path),
                           sizeof(library));
        if (path_is_valid(library) && install_checked(h, library))
        {
            h->installed = true;
            // The archive goes only once its core is installed.
            filestream_delete(h->download_path);
        }
        else if (!path_is_valid(library))
            log_error("[core updater] Archive holds no %s\n",
                      path_basename_noarchive(h->local_core_path));
    }
    if (h)
    {
        staging_remove(h);
        h->extraction_complete = true;
        download_release(h);
    }
}

void core_updater_download_done(queued_task *, void *task_data, void *user_data, const char *error)
{
    file_transfer_info *info = (file_transfer_info *)user_data;
    core_updater_download_handle *h = info ? (core_updater_download_handle *)info->owner : nullptr;
    http_transfer_result *result = (http_transfer_result *)task_data;
    char err[512] = "";
    if (!string_is_empty(error))
        strlcpy_vexa__(err, error, sizeof(err));
    bool ok = false;
    if (h && result && result->data && !err[0])
    {
        char dir[PATH_MAX_LENGTH];
        strlcpy_vexa__(dir, h->download_path, sizeof(dir));
        path_basedir(dir);
        bool zip = path_is_compressed_file(h->download_path);
        // A library that is not archived is written beside the installed core, never over it.
        char written[PATH_MAX_LENGTH + 16];
        std::snprintf(written, sizeof(written), zip ? "%s" : "%s.download", h->download_path);
        if (!path_mkdir(dir))
            strlcpy_vexa__(err, msg_text_get(MSG_ID_FAILED_TO_CREATE_THE_DIRECTORY), sizeof(err));
        else if (zip && task_queue_find(task_decompress_finder, h->download_path))
            strlcpy_vexa__(err, msg_text_get(MSG_ID_DECOMPRESSION_ALREADY_IN_PROGRESS),
                           sizeof(err));
        else if (!filestream_write_file(written, result->data, (int64_t)result->len))
            log_error("[core updater] Download of '%s' failed: %s\n", h->download_path,
                      "Write failed.");
        else if (zip)
        {
            // The archive is extracted into a private folder beside the cores; its core is checked
            // against the index before it replaces anything.
            std::snprintf(h->staging_dir, sizeof(h->staging_dir), "%s/.core-update-XXXXXX",
                          h->cores_dir);
            if (!mkdtemp(h->staging_dir))
            {
                h->staging_dir[0] = '\0';
                strlcpy_vexa__(err, msg_text_get(MSG_ID_DECOMPRESSION_FAILED), sizeof(err));
            }
            else
            {
                h->refs++;
                h->extraction_complete = false;
                h->extract_task =
                    task_push_decompress(h->download_path, h->staging_dir, nullptr, nullptr,
                                         nullptr, core_updater_extract_done, h, nullptr, true);
                if (h->extract_task)
                    ok = true;
                else
                {
                    h->refs--;
                    h->extraction_complete = true;
                    staging_remove(h);
                    strlcpy_vexa__(err, msg_text_get(MSG_ID_DECOMPRESSION_FAILED), sizeof(err));
                }
            }
        }
        else
        {
            ok = true;
            if (install_checked(h, written))
                h->installed = true;
            else
                filestream_delete(written);
        }
    }
    if (err[0] || !result || !result->data)
        log_error("[core updater] Download of '%s' failed: %s\n", h ? h->download_path : "unknown",
                  err[0] ? err : "Download failed.");
    std::free(info);
    if (h)
    {
        h->http_success = ok;
        h->http_complete = true;
        download_release(h);
    }
}

void task_core_updater_download_handler(queued_task *task)
{
    core_updater_download_handle *h = (core_updater_download_handle *)task->state;
    // A transfer or extraction still running holds its own reference to the state.
    if (task_get_cancelled(task))
        h->status = 6;
    switch (h->status)
    {
        case 0:
            if (h->local_crc == 0)
                h->local_crc = core_updater_local_crc(h->local_core_path);
            if (h->local_crc != 0 && h->local_crc == h->remote_crc)
            {
                h->latest_installed = true;
                h->status = 6;
            }
            else if (h->auto_backup && path_is_valid(h->local_core_path))
            {
                h->backup_done = true;
                h->status = 1;
            }
            else
                h->status = 3;
            break;
        case 1:
            if (task_push_core_backup(h->local_core_path, h->display_name, h->local_crc,
                                      CORE_BACKUP_MODE_AUTO, h->backup_limit, h->backup_dir, true))
            {
                set_title(task, MSG_ID_BACKING_UP_CORE, h->display_name);
                h->status = 2;
            }
            else
            {
                log_error("[core updater] Failed to backup core: %s\n", h->local_core_path);
                h->backup_done = false;
                h->status = 3;
            }
            break;
        case 2:
            if (task_core_backup_in_progress(h->local_core_path))
                return;
            h->status = 3;
            break;
        case 3:
        {
            file_transfer_info *info = (file_transfer_info *)std::calloc(1, sizeof(*info));
            if (!info)
            {
                h->status = 6;
                break;
            }
            info->owner = h;
            strlcpy_vexa__(info->path, h->download_path, sizeof(info->path));
            h->refs++;
            h->http_task = task_push_http_transfer_limit(h->remote_url, true, nullptr,
                                                         CORE_UPDATER_CORE_MAX_BYTES,
                                                         core_updater_download_done, info);
            if (!h->http_task)
            {
                h->refs--;
                std::free(info);
                h->http_complete = true;
            }
            set_title(task, MSG_ID_DOWNLOADING_CORE, h->display_name);
            h->status = 4;
            break;
        }
        case 4:
        {
            int p = child_progress(h->http_task);
            if (p >= 0 && p <= 100)
                task_set_progress(task, (int8_t)(h->backup_done ? p / 3 + 33 : p / 2));
            if (!h->http_complete)
                return;
            // A download that failed (a 404 included) ends the task here, with a failure title.
            if (!h->http_success)
            {
                h->status = 6;
                break;
            }
            set_title(task, MSG_ID_EXTRACTING_CORE, h->display_name);
            h->status = 5;
            break;
        }
        case 5:
        {
            int p = child_progress(h->extract_task);
            if (p >= 0 && p <= 100)
                task_set_progress(task, (int8_t)(h->backup_done ? p / 3 + 67 : p / 2 + 50));
            if (h->extraction_complete)
                h->status = 6;
            break;
        }
        default:
            break;
    }
    if (h->status == 6)
    {
        if (h->latest_installed)
            set_title(task, MSG_ID_LATEST_CORE_INSTALLED, h->display_name);
        else if (h->installed)
            set_title(task, MSG_ID_CORE_INSTALLED, h->display_name);
        else
            set_title(task, MSG_ID_CORE_UPDATE_FAILED, h->display_name);
        task_set_progress(task, 100);
        signal_end(h->signal, h->installed || h->latest_installed);
        h->signal = nullptr;
        task->state = nullptr;
        download_release(h);
        task_set_finished(task, true);
    }
}

bool download_finder(queued_task *task, void *user_data)
{
    return task->handler == task_core_updater_download_handler && task->state &&
           std::strcmp(((core_updater_download_handle *)task->state)->remote_filename,
                       (const char *)user_data) == 0;
}

void core_info_refresh(queued_task *, void *, void *, const char *)
{
    core_info_reload(host_settings());
}

queued_task *push_download(core_updater_list_t *list, const char *filename, uint32_t crc, bool mute,
                           bool auto_backup, size_t backup_limit, const char *cores_dir,
                           const char *backup_dir, child_signal *signal)
{
    const core_updater_list_entry_t *entry = nullptr;
    for (size_t i = 0; list && filename && i < core_updater_list_size(list); i++)
    {
        const core_updater_list_entry_t *e = nullptr;
        if (core_updater_list_get_index(list, i, &e) && e && e->remote_filename &&
            std::strcmp(e->remote_filename, filename) == 0)
        {
            entry = e;
            break;
        }
    }
    if (!entry || string_is_empty(entry->remote_core_path) ||
        string_is_empty(entry->local_core_path) || string_is_empty(entry->display_name) ||
        string_is_empty(cores_dir))
        return nullptr;
    // The download lands in the cores folder under the index's file name, a plain name.
    if (std::strchr(entry->remote_filename, '/') || std::strchr(entry->remote_filename, '\\') ||
        std::strstr(entry->remote_filename, ".."))
        return nullptr;
    char lck[PATH_MAX_LENGTH + 8];
    std::snprintf(lck, sizeof(lck), "%s.lck", entry->local_core_path);
    if (path_is_valid(entry->local_core_path) && path_is_valid(lck))
    {
        log_error("[core updater] Update disabled - core is locked: %s\n", entry->local_core_path);
        if (!mute)
        {
            char msg[PATH_MAX_LENGTH];
            std::snprintf(msg, sizeof(msg), "%s%s", msg_text_get(MSG_ID_CORE_UPDATE_LOCKED),
                          entry->display_name);
            osd_msg_push(msg, 1, 100, true, nullptr, 0, 0);
        }
        return nullptr;
    }
    if (task_queue_find(download_finder, (void *)entry->remote_filename))
        return nullptr;
    core_updater_download_handle *h = new (std::nothrow) core_updater_download_handle();
    queued_task *task = h ? task_init() : nullptr;
    if (!task)
    {
        delete h;
        return nullptr;
    }
    char download[PATH_MAX_LENGTH];
    fill_pathname_join(download, cores_dir, entry->remote_filename, sizeof(download));
    h->cores_dir = strdup(cores_dir);
    h->backup_dir = dup_or_null(backup_dir);
    h->remote_filename = strdup(entry->remote_filename);
    h->remote_url = strdup(entry->remote_core_path);
    h->download_path = strdup(download);
    h->local_core_path = strdup(entry->local_core_path);
    h->display_name = strdup(entry->display_name);
    h->local_crc = crc;
    h->remote_crc = entry->crc;
    h->auto_backup = auto_backup;
    h->backup_limit = backup_limit;
    h->signal = signal;
    task->handler = task_core_updater_download_handler;
    task->callback = core_info_refresh;
    task->state = h;
    task->mute = mute;
    task->instant_title = 1;
    task->progress = 0;
    char title[PATH_MAX_LENGTH];
    std::snprintf(title, sizeof(title), "%s%s", msg_text_get(MSG_ID_UPDATING_CORE),
                  entry->display_name);
    task->title = strdup(title);
    if (!h->cores_dir || !h->remote_filename || !h->remote_url || !h->download_path ||
        !h->local_core_path || !h->display_name || !task_queue_push(task))
    {
        h->signal = nullptr;
        download_release(h);
        std::free(task->title);
        std::free(task);
        return nullptr;
    }
    return task;
}

// ---------------------------------------------------------------------------------------------
// Every installed core
// ---------------------------------------------------------------------------------------------

struct update_installed_cores_handle
{
    char *cores_dir;
    char *backup_dir;
    char cores_url[256];
    char info_dir[PATH_MAX_LENGTH];
    core_updater_list_t list;
    child_signal *list_signal;
    child_signal *download_signal;
    size_t backup_limit;
    size_t list_size;
    size_t list_index;
    size_t installed_index;
    unsigned updated;
    unsigned skipped;
    int status;
    bool auto_backup;
};

void update_handle_free(update_installed_cores_handle *h)
{
    if (!h)
        return;
    signal_release(h->list_signal);
    signal_release(h->download_signal);
    core_updater_list_free(&h->list);
    std::free(h->cores_dir);
    std::free(h->backup_dir);
    std::free(h);
}

void task_update_installed_cores_handler(queued_task *task)
{
    update_installed_cores_handle *h = (update_installed_cores_handle *)task->state;
    // The children write into this state until they end: a cancelled task still waits for them.
    if (task_get_cancelled(task) && !(h->list_signal && !h->list_signal->done) &&
        !(h->download_signal && !h->download_signal->done))
        h->status = 5;
    switch (h->status)
    {
        case 0:
            h->list_signal = new (std::nothrow) child_signal();
            if (h->list_signal && push_list(&h->list, true, false, h->cores_url, h->cores_dir,
                                            h->info_dir, h->list_signal))
                h->status = 1;
            else
            {
                delete h->list_signal;
                h->list_signal = nullptr;
                h->status = 5;
            }
            break;
        case 1:
            if (!h->list_signal->done)
                return;
            h->list_size = core_updater_list_size(&h->list);
            h->status = h->list_size ? 2 : 5;
            break;
        case 2:
            if (h->list_index >= h->list_size)
            {
                h->status = 5;
                break;
            }
            {
                const core_updater_list_entry_t *e = nullptr;
                core_updater_list_get_index(&h->list, h->list_index, &e);
                if (e && e->local_core_path && path_is_valid(e->local_core_path))
                {
                    h->installed_index = h->list_index;
                    set_title(task, MSG_ID_CHECKING_CORE, e->display_name);
                    h->status = 3;
                }
                else
                    set_title(task, MSG_ID_SCANNING_CORES, nullptr);
                task_set_progress(task, (int8_t)(h->list_index * 100 / h->list_size));
                h->list_index++;
            }
            break;
        case 3:
        {
            const core_updater_list_entry_t *e = nullptr;
            core_updater_list_get_index(&h->list, h->installed_index, &e);
            h->status = 2;
            if (!e)
                break;
            char lck[PATH_MAX_LENGTH + 8];
            std::snprintf(lck, sizeof(lck), "%s.lck", e->local_core_path);
            if (path_is_valid(lck))
            {
                log_info("[core updater] Skipping locked core: %s\n", e->display_name);
                h->skipped++;
                break;
            }
            uint32_t crc = core_updater_local_crc(e->local_core_path);
            if (crc != 0 && crc == e->crc)
                break;
            signal_release(h->download_signal);
            h->download_signal = new (std::nothrow) child_signal();
            if (h->download_signal &&
                push_download(&h->list, e->remote_filename, crc, true, h->auto_backup,
                              h->backup_limit, h->cores_dir, h->backup_dir, h->download_signal))
            {
                set_title(task, MSG_ID_UPDATING_CORE, e->display_name);
                h->status = 4;
            }
            else
            {
                delete h->download_signal;
                h->download_signal = nullptr;
            }
            break;
        }
        case 4:
            if (!h->download_signal->done)
                return;
            // A core counts as updated once it is installed.
            if (h->download_signal->ok)
                h->updated++;
            h->status = 2;
            break;
        default:
            break;
    }
    if (h->status == 5)
    {
        char title[512];
        if (h->list_size == 0)
        {
            std::snprintf(title, sizeof(title), "%s", msg_text_get(MSG_ID_CORE_LIST_FAILED));
            task_set_error(task, strdup(title));
        }
        else if (h->updated && h->skipped)
            std::snprintf(title, sizeof(title), "%s [%s%u, %s%u]",
                          msg_text_get(MSG_ID_ALL_CORES_UPDATED),
                          msg_text_get(MSG_ID_CORES_UPDATED), h->updated,
                          msg_text_get(MSG_ID_CORES_SKIPPED), h->skipped);
        else if (h->updated || h->skipped)
            std::snprintf(title, sizeof(title), "%s [%s%u]", msg_text_get(MSG_ID_ALL_CORES_UPDATED),
                          msg_text_get(h->updated ? MSG_ID_CORES_UPDATED : MSG_ID_CORES_SKIPPED),
                          h->updated ? h->updated : h->skipped);
        else
            std::snprintf(title, sizeof(title), "%s", msg_text_get(MSG_ID_ALL_CORES_UPDATED));
        task_free_title(task);
        task_set_title(task, strdup(title));
        task_set_progress(task, 100);
        task->state = nullptr;
        update_handle_free(h);
        task_set_finished(task, true);
    }
}

bool update_finder(queued_task *task, void *)
{
    return task->handler == task_update_installed_cores_handler;
}

} // namespace

uint32_t core_updater_local_crc(const char *path)
{
    if (string_is_empty(path) || !path_is_valid(path))
        return 0;
    intf_stream_t *s = intf_stream_open_file(path, FILESTREAM_ACCESS_READ);
    if (!s)
        return 0;
    uint32_t crc = 0;
    if (!intf_stream_get_crc32(s, &crc))
        crc = 0;
    intf_stream_close(s);
    std::free(s);
    return crc;
}

queued_task *task_push_get_core_updater_list(core_updater_list_t *list, bool mute,
                                             bool refresh_menu)
{
    settings_t *s = host_settings();
    return push_list(list, mute, refresh_menu, s->paths.core_updater_buildbot_cores_url,
                     s->paths.vantric_directory, s->paths.vantric_info_path, nullptr);
}

queued_task *task_push_core_updater_download(core_updater_list_t *list, const char *filename,
                                             uint32_t crc, bool mute, bool auto_backup,
                                             size_t auto_backup_history_size,
                                             const char *path_dir_cores,
                                             const char *path_dir_core_assets)
{
    return push_download(list, filename, crc, mute, auto_backup, auto_backup_history_size,
                         path_dir_cores, path_dir_core_assets, nullptr);
}

void task_push_update_installed_cores(bool auto_backup, size_t auto_backup_history_size,
                                      const char *path_dir_cores, const char *path_dir_core_assets)
{
    if (string_is_empty(path_dir_cores) || task_queue_find(update_finder, nullptr))
        return;
    update_installed_cores_handle *h = (update_installed_cores_handle *)std::calloc(1, sizeof(*h));
    queued_task *task = h ? task_init() : nullptr;
    if (!task)
    {
        std::free(h);
        return;
    }
    settings_t *s = host_settings();
    h->cores_dir = strdup(path_dir_cores);
    h->backup_dir = dup_or_null(path_dir_core_assets);
    strlcpy_vexa__(h->cores_url, s->paths.core_updater_buildbot_cores_url, sizeof(h->cores_url));
    strlcpy_vexa__(h->info_dir, s->paths.vantric_info_path, sizeof(h->info_dir));
    h->auto_backup = auto_backup;
    h->backup_limit = auto_backup_history_size;
    task->handler = task_update_installed_cores_handler;
    task->state = h;
    task->instant_title = 1;
    task->progress = 0;
    task->title = strdup(msg_text_get(MSG_ID_FETCHING_CORE_LIST));
    if (!h->cores_dir || !task_queue_push(task))
    {
        update_handle_free(h);
        std::free(task->title);
        std::free(task);
    }
}
