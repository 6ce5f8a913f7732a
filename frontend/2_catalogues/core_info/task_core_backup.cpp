// Core backup and restore tasks.
#include "2_catalogues/core_info/task_core_backup.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

#include <compat/strl.h>
#include <file/file_path.h>
#include <log/log.h>
#include <streams/file_stream.h>
#include <streams/interface_stream.h>
#include <string/stdstring.h>

#include "1_base/messages/messages.h"
#include "1_base/services/frontend_state.h"
#include "1_base/services/host_config.h"
#include "1_base/services/osd_msg.h"
#include "2_catalogues/core_info/core_backup.h"
#include "2_catalogues/core_info/core_info.h"

namespace
{

enum core_backup_status
{
    CORE_BACKUP_BEGIN = 0,
    CORE_BACKUP_CHECK_CRC,
    CORE_BACKUP_PRE_ITERATION,
    CORE_BACKUP_ITERATE,
    CORE_BACKUP_CHECK_HISTORY,
    CORE_BACKUP_PRUNE_HISTORY,
    CORE_BACKUP_END,
    CORE_RESTORE_GET_CORE_CRC,
    CORE_RESTORE_GET_BACKUP_CRC,
    CORE_RESTORE_CHECK_CRC,
    CORE_RESTORE_PRE_ITERATION,
    CORE_RESTORE_ITERATE,
    CORE_RESTORE_END
};

#define CORE_BACKUP_CHUNK 4096

struct core_backup_handle
{
    int64_t core_file_size;
    int64_t backup_file_size;
    int64_t file_data_read;
    char *dir_core_assets;
    char *core_path;
    char *core_name;
    char *backup_path;
    // The file being written, renamed over its destination once it is whole.
    char temp_path[PATH_MAX_LENGTH + 64];
    intf_stream_t *core_file;
    intf_stream_t *backup_file;
    core_backup_list_t *backup_list;
    size_t auto_backup_history_size;
    size_t num_auto_backups_to_remove;
    size_t backup_index;
    uint32_t core_crc;
    uint32_t backup_crc;
    int backup_type;
    unsigned backup_mode;
    int status;
    bool already_done;
    bool success;
};

std::atomic<unsigned> temp_counter;

void stream_close(intf_stream_t **s)
{
    if (!*s)
        return;
    intf_stream_close(*s);
    std::free(*s);
    *s = nullptr;
}

void handle_free(core_backup_handle *h)
{
    if (!h)
        return;
    stream_close(&h->core_file);
    stream_close(&h->backup_file);
    if (h->temp_path[0])
        filestream_delete(h->temp_path);
    core_backup_list_free(h->backup_list);
    std::free(h->dir_core_assets);
    std::free(h->core_path);
    std::free(h->core_name);
    std::free(h->backup_path);
    std::free(h);
}

void set_title(queued_task *task, uint32_t id, const char *name)
{
    char title[PATH_MAX_LENGTH];
    std::snprintf(title, sizeof(title), "%s%s", msg_text_get(id), name ? name : "");
    task_free_title(task);
    task_set_title(task, strdup(title));
}

void end_task(queued_task *task, core_backup_handle *h)
{
    task_set_progress(task, 100);
    task->state = nullptr;
    handle_free(h);
    task_set_finished(task, true);
}

void make_temp_path(core_backup_handle *h, const char *final_path)
{
    std::snprintf(h->temp_path, sizeof(h->temp_path), "%s.%ld.%u.tmp", final_path, (long)getpid(),
                  temp_counter++);
}

// Closes the whole written file and puts it in place.
bool commit(core_backup_handle *h, intf_stream_t **written, const char *final_path)
{
    intf_stream_t *f = *written;
    *written = nullptr;
    bool ok = true;
    if (f->type == INTF_STREAM_FILE && f->file && filestream_flush(f->file) != 0)
        ok = false;
    ok = intf_stream_close(f) == 0 && ok;
    std::free(f);
    ok = ok && filestream_rename(h->temp_path, final_path) == 0;
    if (ok)
        h->temp_path[0] = '\0';
    return ok;
}

// Copies one piece from in to out: 1 more to do, 0 at the end, -1 read error, -2 write error.
int copy_step(core_backup_handle *h, intf_stream_t *in, intf_stream_t *out, int64_t total)
{
    uint8_t buf[CORE_BACKUP_CHUNK];
    int64_t got = intf_stream_read(in, buf, sizeof(buf));
    if (got < 0)
        return -1;
    if (got == 0)
        return 0;
    if (intf_stream_write(out, buf, got) != got)
        return -2;
    h->file_data_read += got;
    (void)total;
    return 1;
}

void task_core_backup_handler(queued_task *task)
{
    core_backup_handle *h = (core_backup_handle *)task->state;
    if (task_get_cancelled(task))
    {
        end_task(task, h);
        return;
    }
    switch (h->status)
    {
        case CORE_BACKUP_BEGIN:
            h->backup_list = core_backup_list_init(h->core_path, h->dir_core_assets);
            h->core_file = intf_stream_open_file(h->core_path, FILESTREAM_ACCESS_READ);
            if (!h->core_file)
            {
                log_error("[core backup] Failed to open core file: %s\n", h->core_path);
                h->status = CORE_BACKUP_END;
                break;
            }
            h->core_file_size = intf_stream_get_size(h->core_file);
            if (h->core_file_size <= 0)
            {
                log_error("[core backup] Core file is empty/invalid: %s\n", h->core_path);
                h->status = CORE_BACKUP_END;
                break;
            }
            h->status = CORE_BACKUP_CHECK_CRC;
            break;
        case CORE_BACKUP_CHECK_CRC:
            if (h->core_crc == 0 && !intf_stream_get_crc32(h->core_file, &h->core_crc))
            {
                log_error("[core backup] Failed to determine CRC of core file: %s\n", h->core_path);
                h->status = CORE_BACKUP_END;
                break;
            }
            for (size_t i = 0; h->backup_list && i < h->backup_list->size; i++)
            {
                const core_backup_list_entry_t *e = &h->backup_list->entries[i];
                if (e->crc == h->core_crc && e->backup_mode == h->backup_mode)
                {
                    log_info("[core backup] Current version of core is already backed up: %s\n",
                             e->backup_path);
                    h->already_done = h->success = true;
                    h->status = CORE_BACKUP_END;
                    break;
                }
            }
            if (h->status == CORE_BACKUP_CHECK_CRC)
                h->status = CORE_BACKUP_PRE_ITERATION;
            break;
        case CORE_BACKUP_PRE_ITERATION:
        {
            char path[PATH_MAX_LENGTH];
            if (!core_backup_get_backup_path(h->core_path, h->core_crc, h->backup_mode,
                                             h->dir_core_assets, path, sizeof(path)))
            {
                log_error("[core backup] Failed to generate backup path for core file: %s\n",
                          h->core_path);
                h->status = CORE_BACKUP_END;
                break;
            }
            h->backup_path = strdup(path);
            make_temp_path(h, path);
            h->backup_file = intf_stream_open_vzip(h->temp_path, 2);
            if (!h->backup_file)
            {
                h->temp_path[0] = '\0';
                log_error("[core backup] Failed to open core backup file: %s\n", path);
                h->status = CORE_BACKUP_END;
                break;
            }
            intf_stream_rewind(h->core_file);
            set_title(task, MSG_ID_BACKING_UP_CORE, h->core_name);
            h->status = CORE_BACKUP_ITERATE;
            break;
        }
        case CORE_BACKUP_ITERATE:
        {
            int r = copy_step(h, h->core_file, h->backup_file, h->core_file_size);
            if (r == -1)
            {
                log_error("[core backup] Failed to read from core file: %s\n", h->core_path);
                h->status = CORE_BACKUP_END;
            }
            else if (r == -2)
            {
                log_error("[core backup] Failed to write to core backup file: %s\n",
                          h->backup_path);
                h->status = CORE_BACKUP_END;
            }
            else if (r == 1)
                task_set_progress(task, (int8_t)(h->file_data_read * 100 / h->core_file_size));
            else
            {
                stream_close(&h->core_file);
                if (!commit(h, &h->backup_file, h->backup_path))
                {
                    log_error("[core backup] Failed to write to core backup file: %s\n",
                              h->backup_path);
                    h->status = CORE_BACKUP_END;
                    break;
                }
                h->success = true;
                h->status = h->backup_mode == CORE_BACKUP_MODE_AUTO ? CORE_BACKUP_CHECK_HISTORY
                                                                    : CORE_BACKUP_END;
            }
            break;
        }
        case CORE_BACKUP_CHECK_HISTORY:
        {
            size_t autos = 0;
            for (size_t i = 0; h->backup_list && i < h->backup_list->size; i++)
                autos += h->backup_list->entries[i].backup_mode == CORE_BACKUP_MODE_AUTO;
            if (autos + 1 > h->auto_backup_history_size)
            {
                h->num_auto_backups_to_remove = autos + 1 - h->auto_backup_history_size;
                set_title(task, MSG_ID_PRUNING_CORE_BACKUPS, h->core_name);
                h->status = CORE_BACKUP_PRUNE_HISTORY;
            }
            else
                h->status = CORE_BACKUP_END;
            break;
        }
        case CORE_BACKUP_PRUNE_HISTORY:
        {
            bool deleted = false;
            while (h->backup_list && h->backup_index < h->backup_list->size &&
                   h->num_auto_backups_to_remove && !deleted)
            {
                const core_backup_list_entry_t *e = &h->backup_list->entries[h->backup_index++];
                if (e->backup_mode != CORE_BACKUP_MODE_AUTO)
                    continue;
                if (path_is_valid(e->backup_path))
                    filestream_delete(e->backup_path);
                h->num_auto_backups_to_remove--;
                deleted = true;
            }
            if (!h->num_auto_backups_to_remove || !h->backup_list ||
                h->backup_index >= h->backup_list->size)
                h->status = CORE_BACKUP_END;
            break;
        }
        case CORE_BACKUP_END:
        default:
            set_title(task,
                      !h->success       ? MSG_ID_CORE_BACKUP_FAILED
                      : h->already_done ? MSG_ID_CORE_BACKUP_EXISTS
                                        : MSG_ID_CORE_BACKUP_COMPLETE,
                      h->core_name);
            end_task(task, h);
            break;
    }
}

void task_core_restore_handler(queued_task *task)
{
    core_backup_handle *h = (core_backup_handle *)task->state;
    bool archive = h->backup_type == CORE_BACKUP_TYPE_ARCHIVE;
    if (task_get_cancelled(task))
    {
        end_task(task, h);
        return;
    }
    switch (h->status)
    {
        case CORE_RESTORE_GET_CORE_CRC:
            if (path_is_valid(h->core_path))
            {
                intf_stream_t *core = intf_stream_open_file(h->core_path, FILESTREAM_ACCESS_READ);
                if (!core)
                {
                    log_error("[core restore] Failed to open core file: %s\n", h->core_path);
                    h->status = CORE_RESTORE_END;
                    break;
                }
                bool ok = intf_stream_get_crc32(core, &h->core_crc);
                stream_close(&core);
                if (!ok)
                {
                    log_error("[core restore] Failed to determine CRC of core file: %s\n",
                              h->core_path);
                    h->status = CORE_RESTORE_END;
                    break;
                }
            }
            h->status = CORE_RESTORE_GET_BACKUP_CRC;
            break;
        case CORE_RESTORE_GET_BACKUP_CRC:
            if (!core_backup_get_backup_crc(h->backup_path, &h->backup_crc))
            {
                log_error("[core restore] Failed to determine CRC of core backup file: %s\n",
                          h->backup_path);
                h->status = CORE_RESTORE_END;
                break;
            }
            h->status = CORE_RESTORE_CHECK_CRC;
            break;
        case CORE_RESTORE_CHECK_CRC:
            if (h->core_crc == h->backup_crc)
            {
                log_info("[core restore] Selected backup core file is already installed: %s\n",
                         h->backup_path);
                h->already_done = h->success = true;
                h->status = CORE_RESTORE_END;
            }
            else
                h->status = CORE_RESTORE_PRE_ITERATION;
            break;
        case CORE_RESTORE_PRE_ITERATION:
            h->backup_file = intf_stream_open_vzip(h->backup_path, 1);
            if (!h->backup_file)
            {
                log_error("[core restore] Failed to open core backup file: %s\n", h->backup_path);
                h->status = CORE_RESTORE_END;
                break;
            }
            h->backup_file_size = intf_stream_get_size(h->backup_file);
            if (h->backup_file_size <= 0)
            {
                log_error("[core restore] Core backup file is empty/invalid: %s\n", h->backup_path);
                h->status = CORE_RESTORE_END;
                break;
            }
            // The installed core stays as it is until the new one is whole beside it.
            make_temp_path(h, h->core_path);
            h->core_file = intf_stream_open_file(h->temp_path, FILESTREAM_ACCESS_WRITE);
            if (!h->core_file)
            {
                h->temp_path[0] = '\0';
                log_error("[core restore] Failed to open core file: %s\n", h->core_path);
                h->status = CORE_RESTORE_END;
                break;
            }
            set_title(task, archive ? MSG_ID_RESTORING_CORE : MSG_ID_INSTALLING_CORE, h->core_name);
            h->status = CORE_RESTORE_ITERATE;
            break;
        case CORE_RESTORE_ITERATE:
        {
            int r = copy_step(h, h->backup_file, h->core_file, h->backup_file_size);
            if (r == -1)
            {
                log_error("[core restore] Failed to read from core backup file: %s\n",
                          h->backup_path);
                h->status = CORE_RESTORE_END;
            }
            else if (r == -2)
            {
                log_error("[core restore] Failed to write to core file: %s\n", h->core_path);
                h->status = CORE_RESTORE_END;
            }
            else if (r == 1)
                task_set_progress(task, (int8_t)(h->file_data_read * 100 / h->backup_file_size));
            else
            {
                stream_close(&h->backup_file);
                if (commit(h, &h->core_file, h->core_path))
                    h->success = true;
                else
                    log_error("[core restore] Failed to write to core file: %s\n", h->core_path);
                h->status = CORE_RESTORE_END;
            }
            break;
        }
        case CORE_RESTORE_END:
        default:
            if (!h->success)
                set_title(task, archive ? MSG_ID_CORE_RESTORE_FAILED : MSG_ID_CORE_INSTALL_FAILED,
                          h->core_name);
            else if (h->already_done)
                set_title(task,
                          archive ? MSG_ID_CORE_BACKUP_ALREADY_INSTALLED
                                  : MSG_ID_CORE_FILE_ALREADY_INSTALLED,
                          h->core_name);
            else
                set_title(task,
                          archive ? MSG_ID_CORE_RESTORE_COMPLETE : MSG_ID_CORE_INSTALL_COMPLETE,
                          h->core_name);
            end_task(task, h);
            break;
    }
}

bool task_core_backup_finder(queued_task *task, void *user_data)
{
    if (!task || !task->state ||
        (task->handler != task_core_backup_handler && task->handler != task_core_restore_handler))
        return false;
    const core_backup_handle *h = (const core_backup_handle *)task->state;
    return h->core_path &&
           std::strcmp(path_basename_noarchive(h->core_path), (const char *)user_data) == 0;
}

void core_info_refresh(queued_task *, void *, void *, const char *)
{
    core_info_reload(host_settings());
}

const char *display_name_of(const char *core_path, const char *given, char *buf, size_t size)
{
    if (!string_is_empty(given))
        return given;
    core_info_list_t *list = nullptr;
    core_info_t *info =
        core_info_get_list(&list) && list ? core_info_find(list, core_path) : nullptr;
    if (info && !string_is_empty(info->display_name))
        return info->display_name;
    fill_pathname_base(buf, core_path, size);
    return buf;
}

void osd(uint32_t id, const char *name)
{
    char msg[PATH_MAX_LENGTH];
    std::snprintf(msg, sizeof(msg), "%s%s", msg_text_get(id), name);
    osd_msg_push(msg, 1, 100, true, nullptr, 0, 0);
}

} // namespace

bool task_core_backup_in_progress(const char *core_path)
{
    return !string_is_empty(core_path) &&
           task_queue_find(task_core_backup_finder, (void *)path_basename_noarchive(core_path));
}

queued_task *task_push_core_backup(const char *core_path, const char *core_display_name,
                                   uint32_t core_crc, unsigned backup_mode,
                                   size_t auto_backup_history_size, const char *dir_core_assets,
                                   bool mute)
{
    if (string_is_empty(core_path) || !path_is_valid(core_path) ||
        task_core_backup_in_progress(core_path))
        return nullptr;
    char base[PATH_MAX_LENGTH];
    const char *name = display_name_of(core_path, core_display_name, base, sizeof(base));
    if (string_is_empty(name))
        return nullptr;
    core_backup_handle *h = (core_backup_handle *)std::calloc(1, sizeof(*h));
    queued_task *task = h ? task_init() : nullptr;
    if (!task)
    {
        std::free(h);
        return nullptr;
    }
    h->dir_core_assets = string_is_empty(dir_core_assets) ? nullptr : strdup(dir_core_assets);
    h->core_path = strdup(core_path);
    h->core_name = strdup(name);
    h->core_crc = core_crc;
    h->backup_mode = backup_mode;
    h->auto_backup_history_size = auto_backup_history_size;
    h->status = CORE_BACKUP_BEGIN;
    char title[PATH_MAX_LENGTH];
    std::snprintf(title, sizeof(title), "%s%s", msg_text_get(MSG_ID_SCANNING_CORE), name);
    task->handler = task_core_backup_handler;
    task->state = h;
    task->mute = mute;
    task->instant_title = 1;
    task->progress = 0;
    task->title = strdup(title);
    if (!h->core_path || !h->core_name || !task_queue_push(task))
    {
        handle_free(h);
        std::free(task->title);
        std::free(task);
        return nullptr;
    }
    return task;
}

bool task_push_core_restore(const char *backup_path, const char *dir_cores, bool *core_loaded,
                            void (*close_content)(void))
{
    if (string_is_empty(backup_path) || !path_is_valid(backup_path) || string_is_empty(dir_cores) ||
        !core_loaded)
        return false;
    if (!path_is_directory(dir_cores) && !path_mkdir(dir_cores))
    {
        log_error("[core restore] Failed to create core directory: %s\n", dir_cores);
        return false;
    }
    char core_path[PATH_MAX_LENGTH];
    core_backup_type type =
        core_backup_get_core_path(backup_path, dir_cores, core_path, sizeof(core_path));
    if (type == CORE_BACKUP_TYPE_INVALID)
    {
        log_error("[core restore] Invalid core file selected: %s\n", backup_path);
        osd(MSG_ID_CORE_FILE_INVALID, path_basename_noarchive(backup_path));
        return false;
    }
    char base[PATH_MAX_LENGTH];
    const char *name = display_name_of(core_path, nullptr, base, sizeof(base));
    if (string_is_empty(name))
        return false;
    if (core_info_get_core_lock(core_path, false))
    {
        log_error("[core restore] Restoration disabled - core is locked: %s\n", core_path);
        osd(type == CORE_BACKUP_TYPE_ARCHIVE ? MSG_ID_CORE_RESTORE_LOCKED
                                             : MSG_ID_CORE_INSTALL_LOCKED,
            name);
        return false;
    }
    if (task_core_backup_in_progress(core_path))
        return false;
    core_backup_handle *h = (core_backup_handle *)std::calloc(1, sizeof(*h));
    queued_task *task = h ? task_init() : nullptr;
    if (!task)
    {
        std::free(h);
        return false;
    }
    h->core_path = strdup(core_path);
    h->core_name = strdup(name);
    h->backup_path = strdup(backup_path);
    h->backup_type = type;
    h->backup_mode = CORE_BACKUP_MODE_MANUAL;
    h->status = CORE_RESTORE_GET_CORE_CRC;
    char title[PATH_MAX_LENGTH];
    std::snprintf(title, sizeof(title), "%s%s", msg_text_get(MSG_ID_SCANNING_CORE), name);
    task->handler = task_core_restore_handler;
    task->callback = core_info_refresh;
    task->state = h;
    task->instant_title = 1;
    task->progress = 0;
    task->title = strdup(title);
    if (!h->core_path || !h->core_name || !h->backup_path)
    {
        handle_free(h);
        std::free(task->title);
        std::free(task);
        return false;
    }
    frontend_state_t *st = frontend_state_get_ptr();
    *core_loaded = false;
    if (*st->path_core && std::strcmp(path_basename_noarchive(st->path_core),
                                      path_basename_noarchive(core_path)) == 0)
    {
        if (close_content)
            close_content();
        *core_loaded = true;
    }
    if (!task_queue_push(task))
    {
        handle_free(h);
        std::free(task->title);
        std::free(task);
        return false;
    }
    return true;
}
