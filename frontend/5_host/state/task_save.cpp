// Save states (container, background tasks, undo buffers) and save RAM files.
#include "5_host/state/task_save.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include <compat/strl.h>
#include <features/features_cpu.h>
#include <file/file_path.h>
#include <log/log.h>
#include <queues/task_queue.h>
#include <rthreads/rthreads.h>
#include <streams/chunked_stream.h>
#include <streams/file_stream.h>
#include <streams/interface_stream.h>
#include <string/stdstring.h>
#include <winrt/storage/vfs_uwp.h>

#include "1_base/configuration/configuration.h"
#include "1_base/messages/messages.h"
#include "1_base/services/core_records.h"
#include "1_base/services/frontend_state.h"
#include "1_base/services/host_config.h"
#include "1_base/services/osd_msg.h"
#include "1_base/services/paths.h"
#include "2_catalogues/content_aids/cheat_manager.h"
#include "3_core/core_impl.h"
#include "4_platform/gfx/video/video_driver.h"
#include "5_host/state/autosave.h"
#include "5_host/state/state_features.h"

#define SAVE_STATE_CHUNK 4096
// The longest a wait for the save states still being written lasts (before the core goes away).
#define SAVE_STATE_WAIT_SECONDS 30u
// The longest the frame after a state load waits for the state to be read and applied: beyond it
// the frontend goes on, and the state is applied once it has been read.
#define LOAD_STATE_WAIT_SECONDS 5u

namespace
{

// ---------------------------------------------------------------------------------------------
// Container
// ---------------------------------------------------------------------------------------------

const char container_magic[] = "QVSTATE";

size_t align8(size_t n)
{
    return (n + 7) & ~(size_t)7;
}

void put_u32(uint8_t *p, uint32_t v)
{
    p[0] = (uint8_t)v;
    p[1] = (uint8_t)(v >> 8);
    p[2] = (uint8_t)(v >> 16);
    p[3] = (uint8_t)(v >> 24);
}

uint32_t get_u32(const uint8_t *p)
{
    return (uint32_t)p[0] | ((uint32_t)p[1] << 8) | ((uint32_t)p[2] << 16) | ((uint32_t)p[3] << 24);
}

struct state_container_sizes
{
    size_t total;
    size_t core;
    size_t achievements;
};

bool state_container_sizes_get(state_container_sizes *s)
{
    frontend_state_t *st = frontend_state_get_ptr();
    std::memset(s, 0, sizeof(*s));
    s->core = st->core.vexa_serialize_size ? st->core.vexa_serialize_size() : 0;
    if (!s->core || s->core > UINT32_MAX)
        return false;
    s->total = align8(s->core) + 24;
    // The achievements progress travels along while a game's achievements are loaded.
    s->achievements = state_achievements_size();
    if (s->achievements)
        s->total += align8(s->achievements) + 8;
    return true;
}

bool state_container_write(uint8_t *p, const state_container_sizes *s)
{
    frontend_state_t *st = frontend_state_get_ptr();
    std::memcpy(p, container_magic, 7);
    p[7] = 1;
    std::memcpy(p + 8, "MEM ", 4);
    put_u32(p + 12, (uint32_t)s->core);
    if (!st->core.vexa_serialize || !st->core.vexa_serialize(p + 16, s->core))
        return false;
    size_t pos = 16 + align8(s->core);
    if (s->achievements)
    {
        std::memcpy(p + pos, "ACHV", 4);
        put_u32(p + pos + 4, (uint32_t)s->achievements);
        std::memset(p + pos + 8, 0, align8(s->achievements));
        if (!state_achievements_serialize(p + pos + 8, s->achievements))
            return false;
        pos += 8 + align8(s->achievements);
    }
    std::memcpy(p + pos, "END ", 4);
    put_u32(p + pos + 4, 0);
    return true;
}

// One block of a state container: its tag and data (inside the buffer).
struct state_block
{
    const uint8_t *tag;
    const uint8_t *data;
    size_t len;
};

// Walks the blocks up to the end block (or the buffer's end), calling visit on each; false when a
// block header or its data does not lie inside the buffer.
template <typename Visit>
bool state_container_walk(const uint8_t *p, size_t size, Visit visit)
{
    size_t pos = 8;
    while (pos < size)
    {
        if (size - pos < 8)
            return false;
        state_block b{p + pos, p + pos + 8, get_u32(p + pos + 4)};
        if (b.len > size - pos - 8)
            return false;
        if (std::memcmp(b.tag, "END ", 4) == 0)
            return true;
        visit(b);
        size_t next = pos + 8 + align8(b.len);
        if (next <= pos)
            return false;
        pos = next;
    }
    return true;
}

// Every block is checked before any is applied: a bad block after a whole state fails the load
// with the core's state as it was. The core's state is applied first and the achievements'
// progress only once the core took it, wherever the file puts the blocks. Unknown blocks are
// skipped.
bool state_container_read_blocks(const uint8_t *p, size_t size)
{
    frontend_state_t *st = frontend_state_get_ptr();
    bool has_mem = false;
    if (!state_container_walk(p, size,
                              [&](const state_block &b)
                              { has_mem = has_mem || std::memcmp(b.tag, "MEM ", 4) == 0; }) ||
        !has_mem)
        return false;
    bool mem_loaded = true;
    state_container_walk(p, size,
                         [&](const state_block &b)
                         {
                             // Nothing more is applied after a state the core refused.
                             if (!mem_loaded || std::memcmp(b.tag, "MEM ", 4) != 0)
                                 return;
                             mem_loaded = st->core.vexa_unserialize(b.data, b.len);
                             if (mem_loaded)
                                 state_netplay_loaded(b.data, b.len);
                         });
    bool progress_restored = false;
    if (mem_loaded)
        state_container_walk(p, size,
                             [&](const state_block &b)
                             {
                                 if (std::memcmp(b.tag, "ACHV", 4) == 0)
                                     progress_restored =
                                         state_achievements_deserialize(b.data, b.len);
                             });
    // Achievements start over when the state carried no progress they could take.
    if (mem_loaded && !progress_restored)
        state_achievements_reset();
    return mem_loaded;
}

} // namespace

size_t content_state_container_size(void)
{
    state_container_sizes s;
    return state_container_sizes_get(&s) ? s.total : 0;
}

bool content_serialize_state(void *buffer, size_t size)
{
    state_container_sizes s;
    if (!buffer || !state_container_sizes_get(&s) || size < s.total)
        return false;
    return state_container_write((uint8_t *)buffer, &s);
}

void *content_serialize_state_alloc(size_t *size)
{
    state_container_sizes s;
    if (!state_container_sizes_get(&s))
        return nullptr;
    uint8_t *buf = (uint8_t *)std::calloc(1, s.total);
    if (!buf)
        return nullptr;
    if (!state_container_write(buf, &s))
    {
        std::free(buf);
        return nullptr;
    }
    if (size)
        *size = s.total;
    return buf;
}

bool content_deserialize_state(const void *buffer, size_t size)
{
    frontend_state_t *st = frontend_state_get_ptr();
    const uint8_t *p = (const uint8_t *)buffer;
    if (!p || size == 0 || !st->core.vexa_unserialize)
        return false;
    // A state load rewrites the save RAM too: the autosave workers wait until it is whole.
    bool autosave = st->autosave_active;
    if (autosave)
        autosave_lock();
    bool ok;
    if (size < 7 || std::memcmp(p, container_magic, 7) != 0)
    {
        ok = st->core.vexa_unserialize(p, size);
        if (ok)
        {
            state_netplay_loaded(p, size);
            state_achievements_reset();
        }
    }
    else if (size < 8 || p[7] != 1)
        ok = false;
    else
        ok = state_container_read_blocks(p, size);
    if (autosave)
        autosave_unlock();
    return ok;
}

// ---------------------------------------------------------------------------------------------
// Tasks
// ---------------------------------------------------------------------------------------------

namespace
{

struct save_task_state
{
    intf_stream_t *file;
    uint8_t *data;
    uint8_t *undo_data;
    int64_t size;
    size_t undo_size;
    int64_t written;
    int64_t bytes_read;
    // The largest state file the load reads (taken on the main thread when the task is made).
    int64_t size_limit;
    int state_slot;
    char path[PATH_MAX_LENGTH];
    // The file being written; renamed over target (path, or the target of the link path is)
    // once it is whole.
    char temp_path[PATH_MAX_LENGTH + 64];
    char target[PATH_MAX_LENGTH];
    bool load_to_backup_buffer;
    bool autoload;
    // The file was refused unread, being larger than size_limit.
    bool too_large;
    bool not_regular;
    bool autosave;
    bool undo_save;
    bool mute;
    bool thumbnail_enable;
    bool has_valid_framebuffer;
    bool compress_files;
    // A read load state's message; shown once the core has taken the state.
    char result_msg[PATH_MAX_LENGTH + 128];
};

struct undo_buffer
{
    uint8_t *data;
    size_t size;
    char path[PATH_MAX_LENGTH];
};

undo_buffer undo_save_buffer;
undo_buffer undo_load_buffer;
save_state_written_t written_hook;
save_state_thumbnail_t thumbnail_hook;
mutex_handle *frame_lock;
// Automatic save states queued and not ended yet, and the failures among ended ones (main thread).
unsigned autosaves_pending;
unsigned autosaves_failed;
// State loads queued whose task has not ended yet: its cleanup, after the completion or when the
// task is dropped, counts it out.
std::atomic<unsigned> loads_pending{0};

// Saves and loads asked for while another blocking task (a state's, a screenshot's) held the task
// queue, oldest first: each waits for its turn and goes to the queue once it is free
// (task_save_state_waiting_run), so that states asked for in a row are all done, in order. A save
// waits with the state taken when it was asked for. Main thread only.
#define STATE_TASKS_WAITING_MAX 32u
queued_task *waiting_tasks[STATE_TASKS_WAITING_MAX];
size_t waiting_head;
size_t waiting_count;
// Why the last push was refused (empty when it was taken or queued to wait).
char refusal[160];

void undo_buffer_free(undo_buffer *b)
{
    std::free(b->data);
    b->data = nullptr;
    b->size = 0;
    b->path[0] = '\0';
}

mutex_handle *frame_lock_get(void)
{
    // Made on the main thread by the first frame, long before any task runs.
    if (!frame_lock)
        frame_lock = mutex_new();
    return frame_lock;
}

void set_title(queued_task *task, const char *text)
{
    task_free_title(task);
    if (text)
        task_set_title(task, strdup(text));
}

void set_error(queued_task *task, const char *text)
{
    task_set_error(task, strdup(text));
}

// A state file holds the container of the running core's state (its serialize size, the
// achievements progress and the block headers; the thumbnail is a file of its own). Twice that
// plus 16 MiB leaves room for the states of other versions of the core; a larger file, or one that
// claims to inflate past it, is no state of this core and is refused before it is read.
const char state_too_large[] = ": the file is larger than a state can be";
const char state_not_regular[] = ": it is not a regular file";

int64_t state_file_limit(void)
{
    return 2 * (int64_t)content_state_container_size() + ((int64_t)16 << 20);
}

save_task_state *save_state_new(const char *path)
{
    settings_t *settings = host_settings();
    save_task_state *s = (save_task_state *)std::calloc(1, sizeof(*s));
    if (!s)
        return nullptr;
    strlcpy_vexa__(s->path, path, sizeof(s->path));
    s->state_slot = settings->ints.state_slot;
    s->has_valid_framebuffer =
        video_state_get_ptr()->frame_cache_data == VEXA_HW_FRAME_BUFFER_VALID;
    s->compress_files = settings->bools.savestate_file_compression;
    s->size_limit = state_file_limit();
    return s;
}

void save_task_finish(queued_task *task, save_task_state *state)
{
    if (state->file)
    {
        intf_stream_close(state->file);
        std::free(state->file);
        state->file = nullptr;
    }
    if (state->temp_path[0])
    {
        filestream_delete(state->temp_path);
        state->temp_path[0] = '\0';
    }
    if (!task_get_error(task) && task_get_cancelled(task))
        set_error(task, "Task canceled");
    save_task_state *copy = (save_task_state *)std::malloc(sizeof(*copy));
    if (copy)
    {
        std::memcpy(copy, state, sizeof(*copy));
        copy->data = nullptr;
        copy->undo_data = nullptr;
    }
    std::free(state->data);
    std::free(state->undo_data);
    std::free(state);
    task->state = nullptr;
    task_set_data(task, copy);
    task_set_finished(task, true);
}

void save_task_fail(queued_task *task, save_task_state *state)
{
    char err[8192];
    if (state->undo_save)
    {
        std::snprintf(err, sizeof(err), "%s \"%s\".",
                      msg_text_get(MSG_ID_FAILED_TO_UNDO_SAVE_STATE), "RAM");
        log_error("[State]: %s \"%s\".\n", msg_text_get(MSG_ID_FAILED_TO_UNDO_SAVE_STATE),
                  state->path);
    }
    else
        std::snprintf(err, sizeof(err), "%s %s", msg_text_get(MSG_ID_FAILED_TO_SAVE_STATE_TO),
                      state->path);
    set_error(task, err);
    save_task_finish(task, state);
}

// Opens the temporary file beside the state file.
bool save_task_open(save_task_state *state)
{
    // Through a link to its target (the link stays); a read-only file or one that is no regular
    // file is left as it is.
    enum filestream_status status =
        filestream_replace_target(state->path, state->target, sizeof(state->target), nullptr);
    if (status != FILESTREAM_OK)
    {
        if (status == FILESTREAM_READ_ONLY || status == FILESTREAM_NOT_REGULAR)
            log_error("[State]: \"%s\" %s; it is left as it is.\n", state->path,
                      filestream_status_text(status));
        state->temp_path[0] = '\0';
        return false;
    }
    if (!filestream_temp_path(state->target, state->temp_path, sizeof(state->temp_path)))
    {
        state->temp_path[0] = '\0';
        return false;
    }
    state->file = state->compress_files
                      ? intf_stream_open_vzip(state->temp_path, 2)
                      : intf_stream_open_file(state->temp_path, FILESTREAM_ACCESS_WRITE);
    if (!state->file)
        state->temp_path[0] = '\0';
    return state->file != nullptr;
}

// Closes the whole temporary file and puts it in place of the state file.
bool save_task_commit(save_task_state *state)
{
    intf_stream_t *file = state->file;
    state->file = nullptr;
    bool ok = true;
    if (file->type == INTF_STREAM_FILE && file->file && filestream_flush(file->file) != 0)
        ok = false;
    ok = intf_stream_close(file) == 0 && ok;
    std::free(file);
    ok = ok && filestream_rename(state->temp_path, state->target) == 0;
    if (ok)
        state->temp_path[0] = '\0';
    return ok;
}

void task_save_state_handler(queued_task *task)
{
    save_task_state *state = (save_task_state *)task->state;
    if (!state->file)
    {
        if (!state->data)
        {
            // Background save states: the core is serialised here, never during a frame.
            content_frame_lock();
            size_t size = 0;
            state->data = (uint8_t *)content_serialize_state_alloc(&size);
            content_frame_unlock();
            state->size = (int64_t)size;
        }
        // A state that could not be made leaves the old file as it was.
        if (!state->data || state->size <= 0 || !save_task_open(state))
        {
            save_task_fail(task, state);
            return;
        }
    }
    int64_t remaining = state->size - state->written;
    int64_t n = remaining < SAVE_STATE_CHUNK ? remaining : SAVE_STATE_CHUNK;
    int64_t put = n > 0 ? intf_stream_write(state->file, state->data + state->written, n) : 0;
    if (put > 0)
        state->written += put;
    task_set_progress(task, (int8_t)((float)state->written / (float)state->size * 100.0f));
    if (task_get_cancelled(task) || put < n)
    {
        save_task_fail(task, state);
        return;
    }
    if (state->written == state->size)
    {
        if (!save_task_commit(state))
        {
            save_task_fail(task, state);
            return;
        }
        char msg[128];
        if (state->undo_save)
            strlcpy_vexa__(msg, msg_text_get(MSG_ID_RESTORED_OLD_SAVE_STATE), sizeof(msg));
        else if (state->state_slot < 0)
            strlcpy_vexa__(msg, msg_text_get(MSG_ID_SAVED_STATE_TO_SLOT_AUTO), sizeof(msg));
        else
            std::snprintf(msg, sizeof(msg), msg_text_get(MSG_ID_SAVED_STATE_TO_SLOT),
                          state->state_slot);
        set_title(task, state->mute ? nullptr : msg);
        save_task_finish(task, state);
    }
}

void task_load_finish(queued_task *task, save_task_state *state)
{
    if (state->file)
    {
        intf_stream_close(state->file);
        std::free(state->file);
        state->file = nullptr;
    }
    if (!task_get_error(task) && task_get_cancelled(task))
        set_error(task, "Task canceled");
    task->state = nullptr;
    task_set_data(task, state);
    task_set_finished(task, true);
}

void task_load_state_handler(queued_task *task)
{
    save_task_state *state = (save_task_state *)task->state;
    if (!state->file)
    {
        // The stream opens only a regular file, without waiting on a FIFO or device.
        state->file = intf_stream_open_vzip(state->path, 1);
        if (!state->file && filestream_check_path(state->path, 0) == FILESTREAM_NOT_REGULAR)
            state->not_regular = true;
        int64_t size = state->file ? intf_stream_get_size(state->file) : -1;
        // For a compressed file, the size is what it inflates to.
        if (size > state->size_limit)
        {
            char err[8192];
            std::snprintf(err, sizeof(err), "%s \"%s\"%s.",
                          msg_text_get(MSG_ID_FAILED_TO_LOAD_STATE), state->path, state_too_large);
            set_error(task, err);
            state->too_large = true;
            state->size = -1;
            task_load_finish(task, state);
            return;
        }
        state->data = size >= 0 ? (uint8_t *)std::malloc((size_t)size + 1) : nullptr;
        if (!state->data)
        {
            state->size = -1;
            task_load_finish(task, state);
            return;
        }
        state->size = size;
    }
    if (state_hardcore_active())
        task_set_cancelled(task, true);
    int64_t remaining = state->size - state->bytes_read;
    int64_t n = remaining < SAVE_STATE_CHUNK ? remaining : SAVE_STATE_CHUNK;
    int64_t got = n > 0 ? intf_stream_read(state->file, state->data + state->bytes_read, n) : 0;
    if (got > 0)
        state->bytes_read += got;
    if (state->size > 0)
        task_set_progress(task, (int8_t)((float)state->bytes_read / (float)state->size * 100.0f));
    if (task_get_cancelled(task) || got < n)
    {
        char err[8192];
        if (state->autoload)
            std::snprintf(err, sizeof(err), "%s \"%s\" %s.",
                          msg_text_get(MSG_ID_AUTOLOADING_SAVE_STATE_FROM), state->path,
                          msg_text_get(MSG_ID_FAILED));
        else
            std::snprintf(err, sizeof(err), "%s \"%s\".", msg_text_get(MSG_ID_FAILED_TO_LOAD_STATE),
                          state->path);
        set_error(task, err);
        std::free(state->data);
        state->data = nullptr;
        state->size = -1;
        task_load_finish(task, state);
        return;
    }
    if (state->bytes_read == state->size)
    {
        char msg[8192];
        if (state->autoload)
            std::snprintf(msg, sizeof(msg), "%s \"%s\" %s.",
                          msg_text_get(MSG_ID_AUTOLOADING_SAVE_STATE_FROM), state->path,
                          msg_text_get(MSG_ID_SUCCEEDED));
        else if (state->state_slot < 0)
            strlcpy_vexa__(msg, msg_text_get(MSG_ID_LOADED_STATE_FROM_SLOT_AUTO), sizeof(msg));
        else
            std::snprintf(msg, sizeof(msg), msg_text_get(MSG_ID_LOADED_STATE_FROM_SLOT),
                          state->state_slot);
        // The file is whole, but the core may still refuse it: the completion shows the message
        // only when the state was applied.
        set_title(task, nullptr);
        if (!state->mute)
            strlcpy_vexa__(state->result_msg, msg, sizeof(state->result_msg));
        task_load_finish(task, state);
    }
}

struct sram_snapshot
{
    uint8_t *data;
    size_t size;
    unsigned type;
};

// Copies of the save memories, so that a state load with "block_sram_overwrite" leaves them.
sram_snapshot *sram_snapshots_take(size_t *count)
{
    *count = 0;
    if (!host_settings()->bools.block_sram_overwrite || save_file_list_size() == 0)
        return nullptr;
    log_info("[SRAM]: %s.\n", msg_text_get(MSG_ID_BLOCKING_SRAM_OVERWRITE));
    size_t n = save_file_list_size();
    sram_snapshot *snaps = (sram_snapshot *)std::calloc(n, sizeof(*snaps));
    if (!snaps)
        return nullptr;
    for (size_t i = 0; i < n; i++)
    {
        core_memory_request mem{nullptr, 0, save_file_list_get(i)->type};
        snaps[i].type = mem.id;
        if (!core_get_memory(&mem) || !mem.data || !mem.size)
            continue;
        snaps[i].data = (uint8_t *)std::malloc(mem.size);
        if (snaps[i].data)
        {
            std::memcpy(snaps[i].data, mem.data, mem.size);
            snaps[i].size = mem.size;
        }
    }
    *count = n;
    return snaps;
}

void sram_snapshots_restore(sram_snapshot *snaps, size_t count)
{
    for (size_t i = 0; snaps && i < count; i++)
    {
        core_memory_request mem{nullptr, 0, snaps[i].type};
        if (snaps[i].data && core_get_memory(&mem) && mem.data && mem.size)
            std::memcpy(mem.data, snaps[i].data,
                        mem.size < snaps[i].size ? mem.size : snaps[i].size);
        std::free(snaps[i].data);
    }
    std::free(snaps);
}

void load_state_failed(const char *path, const char *why, const char *detail = "")
{
    log_error("[State]: %s \"%s\"%s.\n", why, path, detail);
    char msg[PATH_MAX_LENGTH + 192];
    std::snprintf(msg, sizeof(msg), "%s \"%s\"%s.", why, path, detail);
    osd_msg_push(msg, 2, 180, true, nullptr, 0, 0);
}

// Applies a loaded state; frees the state and its data. True when the core took the state (or
// it went to the undo-save buffer).
bool content_load_state_apply(save_task_state *state)
{
    bool ok = false;
    if (state_hardcore_active())
        goto done;
    log_info("[State]: %s \"%s\", %u %s.\n", msg_text_get(MSG_ID_LOADING_STATE), state->path,
             (unsigned)(state->size > 0 ? state->size : 0), msg_text_get(MSG_ID_BYTES));
    if (state->size <= 0 || !state->data)
        goto done;
    if (state->load_to_backup_buffer)
    {
        undo_buffer_free(&undo_save_buffer);
        undo_save_buffer.data = state->data;
        undo_save_buffer.size = (size_t)state->size;
        strlcpy_vexa__(undo_save_buffer.path, state->path, sizeof(undo_save_buffer.path));
        state->data = nullptr;
        std::free(state->undo_data);
        std::free(state);
        return true;
    }
    {
        size_t snap_count = 0;
        sram_snapshot *snaps = sram_snapshots_take(&snap_count);
        // The undo buffer takes the state from before this load only when the load happens: a
        // refused state leaves what an earlier load can be undone to.
        undo_buffer earlier = undo_load_buffer;
        undo_load_buffer = undo_buffer{};
        content_save_state("RAM", false, false);
        ok = content_deserialize_state(state->data, (size_t)state->size);
        if (ok)
            undo_buffer_free(&earlier);
        else
        {
            undo_buffer_free(&undo_load_buffer);
            undo_load_buffer = earlier;
        }
        sram_snapshots_restore(snaps, snap_count);
    }
done:
    if (!ok && !state->load_to_backup_buffer)
        load_state_failed(state->path, msg_text_get(MSG_ID_FAILED_TO_LOAD_STATE),
                          state->too_large     ? state_too_large
                          : state->not_regular ? state_not_regular
                                               : "");
    std::free(state->data);
    std::free(state->undo_data);
    std::free(state);
    return ok;
}

void content_load_state_cb(queued_task *task, void *task_data, void *, const char *)
{
    task_set_data(task, nullptr);
    if (!task_data)
        return;
    save_task_state *state = (save_task_state *)task_data;
    char msg[sizeof(state->result_msg)];
    strlcpy_vexa__(msg, state->result_msg, sizeof(msg));
    bool read_whole = !task_get_error(task);
    if (content_load_state_apply(state))
    {
        if (*msg)
        {
            set_title(task, msg);
            task_queue_push_progress(task);
        }
    }
    else if (read_whole)
    {
        // The file was read but the core refused the state: the task's box on screen, which
        // saw no title at the end of the read, ends as failed instead of waiting for good.
        set_title(task, msg_text_get(MSG_ID_LOADING_STATE));
        set_error(task, msg_text_get(MSG_ID_FAILED_TO_LOAD_STATE));
        task_queue_push_progress(task);
    }
}

void task_load_and_save_state_cb(queued_task *task, void *task_data, void *, const char *)
{
    task_set_data(task, nullptr);
    save_task_state *state = (save_task_state *)task_data;
    if (!state)
        return;
    char path[PATH_MAX_LENGTH];
    strlcpy_vexa__(path, state->path, sizeof(path));
    uint8_t *data = state->undo_data;
    size_t size = state->undo_size;
    bool autosave = state->autosave;
    state->undo_data = nullptr;
    // The old content of the file becomes the undo-save buffer (a file that could not be read
    // keeps nothing), then the new state is written.
    if (state->data && state->size > 0)
        content_load_state_apply(state);
    else
    {
        std::free(state->data);
        std::free(state);
    }
    if (!task_push_save_state(path, data, size, autosave))
    {
        // The state could not even wait for the queue: say so instead of dropping it unseen.
        char msg[PATH_MAX_LENGTH + 256];
        std::snprintf(msg, sizeof(msg), "%s %s: %s", msg_text_get(MSG_ID_FAILED_TO_SAVE_STATE_TO),
                      path, task_save_state_refusal());
        log_error("[State]: %s\n", msg);
        osd_msg_push(msg, 2, 180, true, nullptr, 0, 0);
    }
}

void save_state_cb(queued_task *task, void *task_data, void *, const char *error)
{
    task_set_data(task, nullptr);
    save_task_state *state = (save_task_state *)task_data;
    if (!state)
        return;
    if (state->autosave && autosaves_pending > 0)
    {
        autosaves_pending--;
        if (!string_is_empty(error))
            autosaves_failed++;
    }
    if (string_is_empty(error))
    {
        if (state->thumbnail_enable && thumbnail_hook)
            thumbnail_hook(state->path, state->has_valid_framebuffer);
        if (written_hook)
            written_hook(state->path, state->autosave);
    }
    else
    {
        log_error("[State]: %s\n", error);
        osd_msg_push(error, 2, 180, true, nullptr, 0, 0);
    }
    std::free(state);
}

void task_undo_save_state_cb(queued_task *task, void *task_data, void *, const char *error)
{
    task_set_data(task, nullptr);
    std::free(task_data);
    undo_buffer_free(&undo_save_buffer);
    if (!string_is_empty(error))
        osd_msg_push(error, 2, 180, true, nullptr, 0, 0);
}

// Frees what a task that never ran to its completion still holds.
void save_task_cleanup(queued_task *task)
{
    if (task->callback == content_load_state_cb && loads_pending > 0)
        loads_pending--;
    save_task_state *state = (save_task_state *)task->state;
    if (state)
    {
        if (state->file)
        {
            intf_stream_close(state->file);
            std::free(state->file);
        }
        if (state->temp_path[0])
            filestream_delete(state->temp_path);
        std::free(state->data);
        std::free(state->undo_data);
        std::free(state);
        task->state = nullptr;
    }
    save_task_state *data = (save_task_state *)task_get_data(task);
    if (data)
    {
        std::free(data->data);
        std::free(data->undo_data);
        std::free(data);
        task_set_data(task, nullptr);
    }
}

// Hands a waiting task to the queue; false when the queue still refuses it. A load counts as
// pending from then on.
bool push_waiting(queued_task *task)
{
    const bool load = task->callback == content_load_state_cb;
    if (load)
        loads_pending++;
    if (task_queue_push(task))
        return true;
    if (load)
        loads_pending--;
    return false;
}

// A task that never reached the queue goes with what it holds.
void drop_task(queued_task *task)
{
    if (task->cleanup)
        task->cleanup(task);
    std::free(task->title);
    std::free(task);
}

// Refuses a state task (freeing what it holds) and keeps the reason for the caller's message.
bool refuse(save_task_state *state, const char *why)
{
    std::snprintf(refusal, sizeof(refusal), "%s", why);
    log_error("[State]: \"%s\" refused: %s.\n", state->path, why);
    std::free(state->data);
    std::free(state->undo_data);
    std::free(state);
    return false;
}

// Queues a state task. A task that may wait, and finds the queue held by another blocking task
// (or others already waiting), waits its turn.
bool push_task(save_task_state *state, task_handler_t handler, task_callback_t cb,
               uint32_t title_id, bool mute, bool may_wait = false)
{
    refusal[0] = '\0';
    if (may_wait && waiting_count >= STATE_TASKS_WAITING_MAX)
    {
        char why[96];
        std::snprintf(why, sizeof(why), "%u state saves and loads already wait for their turn",
                      STATE_TASKS_WAITING_MAX);
        return refuse(state, why);
    }
    queued_task *task = task_init();
    if (!task)
        return refuse(state, "no memory for the task");
    task->type = TASK_TYPE_BLOCKING;
    task->state = state;
    task->handler = handler;
    task->callback = cb;
    task->cleanup = save_task_cleanup;
    task->mute = mute;
    task->progress = 0;
    task->title = strdup(msg_text_get(title_id));
    // Behind the tasks that wait already, so that they keep their order.
    if (may_wait && (waiting_count > 0 || !task_queue_push(task)))
    {
        waiting_tasks[(waiting_head + waiting_count) % STATE_TASKS_WAITING_MAX] = task;
        waiting_count++;
        log_info("[State]: \"%s\" waits for the task before it (%u waiting).\n", state->path,
                 (unsigned)waiting_count);
        return true;
    }
    if (!may_wait && !task_queue_push(task))
    {
        task->state = nullptr;
        std::free(task->title);
        std::free(task);
        return refuse(state, "another task that holds the queue still runs");
    }
    return true;
}

// A save over an existing file first reads that file for undo, then writes: both are the save.
bool save_state_finder(queued_task *task, void *)
{
    return task->handler == task_save_state_handler ||
           (task->handler == task_load_state_handler &&
            task->callback == task_load_and_save_state_cb);
}

// The condition of the wait for the save tasks: one is there, and the time given is not over.
bool save_state_waiting(void *until)
{
    return task_save_state_in_progress() && cpu_features_get_time_usec() < *(const int64_t *)until;
}

bool autosave_waiting(void *)
{
    return autosaves_pending > 0;
}

} // namespace

bool task_push_save_state(const char *path, void *data, size_t size, bool autosave)
{
    save_task_state *state = save_state_new(path);
    if (!state)
    {
        std::free(data);
        return false;
    }
    state->data = (uint8_t *)data;
    state->size = (int64_t)size;
    state->autosave = autosave;
    state->mute = autosave;
    state->thumbnail_enable = host_settings()->bools.savestate_thumbnail_enable;
    if (!push_task(state, task_save_state_handler, save_state_cb, MSG_ID_SAVING_STATE, autosave,
                   !autosave))
        return false;
    if (autosave)
        autosaves_pending++;
    return true;
}

bool task_push_load_and_save_state(const char *path, void *data, size_t size, bool autosave)
{
    save_task_state *state = save_state_new(path);
    if (!state)
    {
        std::free(data);
        return false;
    }
    state->load_to_backup_buffer = true;
    state->autosave = autosave;
    state->mute = true;
    state->undo_data = (uint8_t *)data;
    state->undo_size = size;
    return push_task(state, task_load_state_handler, task_load_and_save_state_cb,
                     MSG_ID_LOADING_STATE, true, !autosave);
}

bool task_push_undo_save_state(const char *path, void *data, size_t size)
{
    save_task_state *state = save_state_new(path);
    if (!state)
    {
        std::free(data);
        return false;
    }
    state->data = (uint8_t *)data;
    state->size = (int64_t)size;
    state->undo_save = true;
    return push_task(state, task_save_state_handler, task_undo_save_state_cb,
                     MSG_ID_UNDOING_SAVE_STATE, false, true);
}

bool content_load_state(const char *path, bool autoload)
{
    save_task_state *state = save_state_new(path);
    if (!state)
        return false;
    state->autoload = autoload;
    // Counted before the push: on the threaded queue the task may end before the push returns.
    // A load that waits for its turn is counted once it goes to the queue.
    loads_pending++;
    const size_t waiting_before = waiting_count;
    bool ok = push_task(state, task_load_state_handler, content_load_state_cb, MSG_ID_LOADING_STATE,
                        false, true);
    if (!ok || waiting_count != waiting_before)
        loads_pending--;
    return ok;
}

void task_save_state_waiting_run(void)
{
    while (waiting_count > 0 && push_waiting(waiting_tasks[waiting_head]))
    {
        waiting_tasks[waiting_head] = nullptr;
        waiting_head = (waiting_head + 1) % STATE_TASKS_WAITING_MAX;
        waiting_count--;
    }
}

const char *task_save_state_refusal(void)
{
    return refusal[0] ? refusal : "the task could not be made";
}

bool task_load_state_wait(void)
{
    if (loads_pending == 0)
        return true;
    int64_t give_up = cpu_features_get_time_usec() + (int64_t)LOAD_STATE_WAIT_SECONDS * 1000000;
    while (loads_pending > 0 && cpu_features_get_time_usec() < give_up)
    {
        task_queue_check();
        // On the threaded queue the worker reads the file; the completion runs here.
        if (loads_pending > 0 && task_queue_is_threaded())
            std::this_thread::yield();
    }
    if (loads_pending == 0)
        return true;
    log_error("[State]: Gave up waiting %u seconds for a state being loaded: it is applied once it "
              "has been read.\n",
              LOAD_STATE_WAIT_SECONDS);
    return false;
}

bool content_save_state(const char *path, bool save_to_disk, bool autosave)
{
    frontend_state_t *st = frontend_state_get_ptr();
    if (!st->core.vexa_serialize_size || st->core.vexa_serialize_size() == 0)
        return false;
    void *data = nullptr;
    size_t size = 0;
    bool background = core_env_get()->save_state_in_background;
    if (!background || !save_to_disk)
    {
        data = content_serialize_state_alloc(&size);
        if (!data)
        {
            log_error("[State]: %s \"%s\".\n", msg_text_get(MSG_ID_FAILED_TO_SAVE_STATE_TO), path);
            return false;
        }
        log_info("[State]: %s \"%s\", %u %s.\n", msg_text_get(MSG_ID_SAVING_STATE), path,
                 (unsigned)size, msg_text_get(MSG_ID_BYTES));
    }
    if (save_to_disk)
    {
        if (path_is_valid(path) && !autosave)
        {
            log_info("[State]: %s ...\n", msg_text_get(MSG_ID_FILE_EXISTS_SAVING_TO_BACKUP));
            return task_push_load_and_save_state(path, data, size, false);
        }
        return task_push_save_state(path, data, size, autosave);
    }
    undo_buffer_free(&undo_load_buffer);
    undo_load_buffer.data = (uint8_t *)data;
    undo_load_buffer.size = size;
    strlcpy_vexa__(undo_load_buffer.path, path, sizeof(undo_load_buffer.path));
    return true;
}

bool content_undo_load_state(void)
{
    log_info("[State]: %s \"%s\", %u %s.\n", msg_text_get(MSG_ID_LOADING_STATE),
             undo_load_buffer.path, (unsigned)undo_load_buffer.size, msg_text_get(MSG_ID_BYTES));
    if (!undo_load_buffer.data || !undo_load_buffer.size)
        return false;
    size_t snap_count = 0;
    sram_snapshot *snaps = sram_snapshots_take(&snap_count);
    uint8_t *copy = (uint8_t *)std::malloc(undo_load_buffer.size);
    size_t size = undo_load_buffer.size;
    bool ok = false;
    if (copy)
    {
        std::memcpy(copy, undo_load_buffer.data, size);
        content_save_state("RAM", false, false);
        ok = content_deserialize_state(copy, size);
        std::free(copy);
    }
    sram_snapshots_restore(snaps, snap_count);
    if (!ok)
        log_error("[State]: %s \"%s\".\n", msg_text_get(MSG_ID_FAILED_TO_UNDO_LOAD_STATE),
                  undo_load_buffer.path);
    return ok;
}

bool content_reset_savestate_backups(void)
{
    undo_buffer_free(&undo_save_buffer);
    undo_buffer_free(&undo_load_buffer);
    return true;
}

bool task_save_state_in_progress(void)
{
    return waiting_count > 0 || task_queue_find(save_state_finder, nullptr);
}

bool task_save_state_wait(void)
{
    // Also when none is seen running: the worker may have finished the read that comes before a
    // save over an existing file, and only its completion pushes the write.
    // The saves that wait for their turn go to the queue as it frees, each one waited for.
    int64_t give_up = cpu_features_get_time_usec() + (int64_t)SAVE_STATE_WAIT_SECONDS * 1000000;
    do
    {
        task_save_state_waiting_run();
        task_queue_wait(save_state_waiting, &give_up);
    } while (waiting_count > 0 && cpu_features_get_time_usec() < give_up);
    if (!task_save_state_in_progress())
        return true;
    // What still waits for its turn is not done: its file keeps what it held.
    for (; waiting_count > 0; waiting_count--)
    {
        queued_task *task = waiting_tasks[waiting_head];
        waiting_tasks[waiting_head] = nullptr;
        waiting_head = (waiting_head + 1) % STATE_TASKS_WAITING_MAX;
        log_error("[State]: A state waiting for its turn was dropped: %s.\n",
                  task->title ? task->title : "");
        drop_task(task);
    }
    log_error("[State]: Gave up waiting %u seconds for a save state still being written: unless it "
              "ends, its file "
              "keeps what it held before.\n",
              SAVE_STATE_WAIT_SECONDS);
    return false;
}

bool task_save_state_wait_auto(void)
{
    if (autosaves_pending > 0)
        task_queue_wait(autosave_waiting, nullptr);
    // A state still counted here never reached its completion (the queue was reset): not written.
    bool ok = autosaves_pending == 0 && autosaves_failed == 0;
    autosaves_pending = 0;
    autosaves_failed = 0;
    return ok;
}

bool content_undo_load_has_data(void)
{
    return undo_load_buffer.data != nullptr;
}

bool content_undo_save_has_data(void)
{
    return undo_save_buffer.data != nullptr;
}

const char *content_undo_save_path(void)
{
    return undo_save_buffer.path;
}

void *content_undo_save_take(size_t *size)
{
    void *data = undo_save_buffer.data;
    if (size)
        *size = undo_save_buffer.size;
    // The undo task owns the bytes from here; its completion forgets the path.
    undo_save_buffer.data = nullptr;
    return data;
}

void task_save_state_set_written_hook(save_state_written_t hook)
{
    written_hook = hook;
}

void task_save_state_set_thumbnail_hook(save_state_thumbnail_t hook)
{
    thumbnail_hook = hook;
}

void content_frame_lock(void)
{
    mutex_lock(frame_lock_get());
}

void content_frame_unlock(void)
{
    mutex_unlock(frame_lock_get());
}

// ---------------------------------------------------------------------------------------------
// Save RAM
// ---------------------------------------------------------------------------------------------

// What a save file on disk was when this program last read or wrote it: a file that differs at
// the next write (another file renamed over it, or one written in place while the game ran) is the
// user's, and is kept aside before the game's save RAM replaces it.
struct save_file_seen
{
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    struct timespec modified = {0, 0};
};

static std::mutex &save_files_seen_lock(void)
{
    static std::mutex value;
    return value;
}

static std::map<std::string, save_file_seen> &save_files_seen(void)
{
    static std::map<std::string, save_file_seen> value;
    return value;
}

// A save file loaded as the save of one part of the core's save RAM alone (a file of that part's
// size, as other programs keep one save memory): the part, and the whole memory as the load left
// it. While the game changes that part only, the file is written back in its own form, the part
// alone, so that the player's other programs still read it.
struct save_ram_shape
{
    size_t offset = 0;
    size_t size = 0;
    std::string name;
    std::vector<uint8_t> loaded;
};

// Under save_files_seen_lock, as the writes that read them.
static std::map<std::string, save_ram_shape> &save_ram_shapes(void)
{
    static std::map<std::string, save_ram_shape> value;
    return value;
}

// Save files that could not be kept aside before the save RAM written back would replace them
// (no name beside them could be made, or neither a link nor a copy could be written there): none
// is written over until its path is loaded again. Its saves fail as those of a file that cannot
// be written do, so the save at close leaves the memory in a recovery file. Under
// save_files_seen_lock.
static std::set<std::string> &save_files_held(void)
{
    static std::set<std::string> value;
    return value;
}

static bool save_ram_file_keep_copy(const char *path);

// The file at path now (through a link to its target).
static save_file_seen save_file_look(const char *path)
{
    save_file_seen seen;
    struct stat st;
    if (::stat(path, &st) != 0)
        return seen;
    seen.exists = true;
    seen.device = st.st_dev;
    seen.inode = st.st_ino;
    seen.size = st.st_size;
    seen.modified = st.st_mtim;
    return seen;
}

static bool save_file_same(const save_file_seen &a, const save_file_seen &b)
{
    if (a.exists != b.exists)
        return false;
    return !a.exists ||
           (a.device == b.device && a.inode == b.inode && a.size == b.size &&
            a.modified.tv_sec == b.modified.tv_sec && a.modified.tv_nsec == b.modified.tv_nsec);
}

void content_save_file_note(const char *path)
{
    if (string_is_empty(path))
        return;
    std::lock_guard<std::mutex> hold(save_files_seen_lock());
    save_files_seen()[path] = save_file_look(path);
}

// Keeps the file at target under a name of its own when it is no longer what this program last
// saw there; false when it changed and could not be kept (it is then not written over).
static bool save_file_keep_if_changed(const char *path, const char *target)
{
    auto known = save_files_seen().find(path);
    if (known == save_files_seen().end())
        return true;
    save_file_seen now = save_file_look(target);
    if (!now.exists || save_file_same(known->second, now))
        return true;
    char aside[PATH_MAX_LENGTH + 96];
    char msg[sizeof(aside) * 2 + 128];
    if (!filestream_aside_path(target, aside, sizeof(aside)) ||
        filestream_rename(target, aside) != 0)
    {
        std::snprintf(msg, sizeof(msg),
                      "The save file \"%s\" changed on disk and could not be kept aside; it is "
                      "not written over.",
                      path);
        log_error("[SRAM]: %s\n", msg);
        osd_msg_push(msg, 2, 180, true, nullptr, 0, 0);
        return false;
    }
    std::snprintf(msg, sizeof(msg),
                  "The save file \"%s\" changed on disk since it was loaded; it was kept as "
                  "\"%s\".",
                  path, aside);
    log_warn("[SRAM]: %s\n", msg);
    osd_msg_push(msg, 2, 180, true, nullptr, 0, 0);
    return true;
}

// A save file is written beside the file it replaces and renamed over it, through a link to the
// link's target (so the link stays); a read-only file, or one that is no regular file, is left as
// it is. A file that changed on disk since this program last read or wrote it is kept aside first.
static bool content_write_file_locked(const char *path, const void *data, size_t size,
                                      bool compress)
{
    char target[PATH_MAX_LENGTH];
    int mode = -1;
    enum filestream_status status = filestream_replace_target(path, target, sizeof(target), &mode);
    if (status == FILESTREAM_READ_ONLY || status == FILESTREAM_NOT_REGULAR)
    {
        log_warn("[SRAM]: \"%s\" %s; it is left as it is.\n", path, filestream_status_text(status));
        return false;
    }
    if (status != FILESTREAM_OK || !save_file_keep_if_changed(path, target))
        return false;
    if (!compress)
        return filestream_write_file(target, data, (int64_t)size);
    char temp[PATH_MAX_LENGTH + 64];
    if (!filestream_temp_path(target, temp, sizeof(temp)))
        return false;
    bool ok = vzipstream_write_file(temp, data, (int64_t)size) &&
              (mode < 0 || ::chmod(temp, (mode_t)mode) == 0) &&
              filestream_rename(temp, target) == 0;
    if (!ok)
        filestream_delete(temp);
    return ok;
}

// Writes the save RAM of a file that was loaded as the save of one part: that part alone, while
// the rest of the memory is as the load left it. Once the game has written beyond the part (a
// controller pak beside its SRAM), only the whole memory holds all of the save: the file in its
// own form is kept aside, and from then on the whole memory is written.
static bool content_write_shaped_locked(const char *path, const uint8_t *data, size_t size,
                                        bool compress)
{
    auto found = save_ram_shapes().find(path);
    if (found == save_ram_shapes().end() || found->second.loaded.size() != size)
        return content_write_file_locked(path, data, size, compress);
    const save_ram_shape &shape = found->second;
    const size_t end = shape.offset + shape.size;
    if (std::memcmp(data, shape.loaded.data(), shape.offset) == 0 &&
        std::memcmp(data + end, shape.loaded.data() + end, size - end) == 0)
        return content_write_file_locked(path, data + shape.offset, shape.size, compress);
    char msg[PATH_MAX_LENGTH + 256];
    std::snprintf(msg, sizeof(msg),
                  "The game wrote to save memory beside the %s of \"%s\": the whole save RAM is "
                  "written to it from now on.",
                  shape.name.c_str(), path);
    log_warn("[SRAM]: %s\n", msg);
    osd_msg_push(msg, 2, 180, true, nullptr, 0, 0);
    bool kept = save_ram_file_keep_copy(path);
    save_ram_shapes().erase(found);
    if (!kept)
    {
        save_files_held().insert(path);
        return false;
    }
    return content_write_file_locked(path, data, size, compress);
}

bool content_save_file_held(const char *path)
{
    if (string_is_empty(path))
        return false;
    std::lock_guard<std::mutex> hold(save_files_seen_lock());
    return save_files_held().count(path) != 0;
}

bool content_write_file(const char *path, const void *data, size_t size, bool compress)
{
    if (string_is_empty(path))
        return false;
    // The exit save and the periodic one may meet: one check and write at a time.
    std::lock_guard<std::mutex> hold(save_files_seen_lock());
    // Said once, when the file was held.
    if (save_files_held().count(path))
        return false;
    bool ok = content_write_shaped_locked(path, (const uint8_t *)data, size, compress);
    // What is there now is this program's own (or, after a failure, what it has seen).
    save_files_seen()[path] = save_file_look(path);
    return ok;
}

// The local time in `format` (strftime), for the names of files kept aside.
static void local_time_stamp(char *out, size_t size, const char *format)
{
    std::time_t now = std::time(nullptr);
    struct tm tm_now;
    localtime_r(&now, &tm_now);
    std::strftime(out, size, format, &tm_now);
}

// A save file that cannot be read is put aside under a name of its own, so that the save RAM the
// game writes from now on does not replace it.
static void save_ram_file_put_aside(const char *path)
{
    char aside[PATH_MAX_LENGTH + 96];
    char msg[sizeof(aside) * 2 + 96];
    if (filestream_aside_path(path, aside, sizeof(aside)) && filestream_rename(path, aside) == 0)
        std::snprintf(msg, sizeof(msg),
                      "Could not read the save file \"%s\"; it was kept as \"%s\".", path, aside);
    else
        std::snprintf(msg, sizeof(msg), "Could not read the save file \"%s\".", path);
    log_error("[SRAM]: %s\n", msg);
    osd_msg_push(msg, 2, 180, true, nullptr, 0, 0);
}

// Keeps a copy of a save file under a name of its own (a hard link where the file system has
// them: the write that replaces the file later gives it a new inode, and the link keeps the old
// bytes; else a copy). False, said in the log and on screen, when no copy could be kept: the
// caller then holds the file from being written over.
static bool save_ram_file_keep_copy(const char *path)
{
    char target[PATH_MAX_LENGTH];
    char aside[PATH_MAX_LENGTH + 96];
    bool kept = filestream_replace_target(path, target, sizeof(target), nullptr) == FILESTREAM_OK &&
                filestream_aside_path(target, aside, sizeof(aside));
    if (kept && ::link(target, aside) != 0)
    {
        void *buf = nullptr;
        int64_t len = 0;
        kept = filestream_read_file(target, &buf, &len) && filestream_write_file(aside, buf, len);
        std::free(buf);
    }
    if (kept)
    {
        log_warn("[SRAM]: The whole save file \"%s\" was kept as \"%s\".\n", path, aside);
        return true;
    }
    char msg[PATH_MAX_LENGTH + 96];
    std::snprintf(msg, sizeof(msg), "\"%s\" could not be kept aside; it is not written over.",
                  path);
    log_error("[SRAM]: %s\n", msg);
    osd_msg_push(msg, 2, 180, true, nullptr, 0, 0);
    return false;
}

// Holds a save file whose copy could not be kept from being written over.
static void save_ram_file_hold(const char *path)
{
    std::lock_guard<std::mutex> hold(save_files_seen_lock());
    save_files_held().insert(path);
}

// The part of the save RAM (of the core's size) that a save file of size bytes is the save of, or
// null.
static const core_save_ram_part *save_ram_part_of_size(uint64_t size, size_t memory)
{
    const core_system_t *sys = core_system_get();
    for (unsigned i = 0; i < sys->num_save_ram_parts && i < 8; i++)
    {
        const core_save_ram_part *p = &sys->save_ram_parts[i];
        if (p->size == size && p->offset <= memory && p->size <= memory - p->offset)
            return p;
    }
    return nullptr;
}

bool content_load_ram_file(size_t index)
{
    const savefile_entry *entry = save_file_list_get(index);
    if (!entry)
        return false;
    core_memory_request mem{nullptr, 0, entry->type};
    if (!core_get_memory(&mem) || !mem.data || mem.size == 0 || !*entry->path)
        return false;
    // What is on disk now is what the game's save RAM will replace at the next write.
    content_save_file_note(entry->path);
    {
        std::lock_guard<std::mutex> hold(save_files_seen_lock());
        save_ram_shapes().erase(entry->path);
        save_files_held().erase(entry->path);
    }
    int32_t on_disk = 0;
    int flags = vfs_uwp_stat(entry->path, &on_disk);
    // Nothing to load: no file, a folder, or an empty file (or one that is no file, as a FIFO).
    if (!(flags & VFS_UWP_STAT_VALID) || (flags & VFS_UWP_STAT_DIRECTORY) || on_disk <= 0)
        return false;
    // Only what the core's memory holds is read: a larger file is cut, and never read whole.
    vzipstream_t *file = vzipstream_open(entry->path, VZIPSTREAM_MODE_READ);
    int64_t size = file ? vzipstream_get_size(file) : -1;
    size_t want = size < 0 ? 0 : ((uint64_t)size > mem.size ? mem.size : (size_t)size);
    uint8_t *buf = file ? (uint8_t *)std::malloc(want ? want : 1) : nullptr;
    int64_t got = buf ? vzipstream_read(file, buf, (int64_t)want) : -1;
    if (file)
        vzipstream_close(file);
    if (got < 0 || (size_t)got != want)
    {
        std::free(buf);
        save_ram_file_put_aside(entry->path);
        return false;
    }
    // A save of one of the core's save memories alone (of its size, as other programs keep it)
    // goes into that memory's part of the save RAM, and is written back in its own form.
    const core_save_ram_part *part =
        (uint64_t)size < mem.size && entry->type == VEXA_MEMORY_SAVE_RAM
            ? save_ram_part_of_size((uint64_t)size, mem.size)
            : nullptr;
    if (part)
    {
        std::memcpy((uint8_t *)mem.data + part->offset, buf, want);
        std::free(buf);
        save_ram_shape shape;
        shape.offset = part->offset;
        shape.size = part->size;
        shape.name = part->name;
        shape.loaded.assign((const uint8_t *)mem.data, (const uint8_t *)mem.data + mem.size);
        {
            std::lock_guard<std::mutex> hold(save_files_seen_lock());
            save_ram_shapes()[entry->path] = std::move(shape);
        }
        log_info("[SRAM]: \"%s\" is a save of the %s alone (%llu bytes): loaded into its part of "
                 "the save RAM, and written back in that form.\n",
                 entry->path, part->name, (unsigned long long)size);
        return true;
    }
    if ((uint64_t)size < mem.size)
    {
        // Not of a size the core names: loaded at the start as before (a save cut short keeps
        // what it has), and kept whole first, as the save written back (of the core's size)
        // replaces it.
        log_warn("[SRAM]: The save file \"%s\" holds %llu bytes, fewer than the %llu of the "
                 "core's save RAM and of no part of it: it is loaded at the start of the save "
                 "RAM.\n",
                 entry->path, (unsigned long long)size, (unsigned long long)mem.size);
        if (!save_ram_file_keep_copy(entry->path))
            save_ram_file_hold(entry->path);
    }
    if ((uint64_t)size > mem.size)
    {
        log_warn("[SRAM]: SRAM is larger than implementation expects, doing partial load "
                 "(truncating %llu %s %s "
                 "%u).\n",
                 (unsigned long long)size, msg_text_get(MSG_ID_BYTES), msg_text_get(MSG_ID_TO),
                 (unsigned)mem.size);
        // The save written back holds only what the core's memory has: the whole file is kept
        // aside first, so that the bytes past the core's size are not lost.
        if (!save_ram_file_keep_copy(entry->path))
            save_ram_file_hold(entry->path);
    }
    std::memcpy(mem.data, buf, want);
    std::free(buf);
    log_info("[SRAM]: Loaded save RAM from \"%s\".\n", entry->path);
    return true;
}

bool content_save_ram_recovery(const void *data, size_t size, unsigned type)
{
    char dir[PATH_MAX_LENGTH];
    if (!fill_pathname_app_config_dir(dir, sizeof(dir)))
        return false;
    size_t n = std::strlen(dir);
    while (n > 1 && path_char_is_slash(dir[n - 1]))
        dir[--n] = '\0';
    // The folder may not exist yet on a new system; the save RAM has nowhere else to go.
    if (!path_is_directory(dir))
        path_mkdir(dir);
    char stamp[256];
    local_time_stamp(stamp, sizeof(stamp), "%Y-%m-%d-%H-%M-%S");
    char path[PATH_MAX_LENGTH + 320];
    // The type and the time apart ("Quorvane-recovery-0-2026-05-02-13-04-05"): run together, type
    // 0 read as a year of five digits.
    std::snprintf(path, sizeof(path), "%s/Quorvane-recovery-%u-%s", dir, type, stamp);
    if (!filestream_write_file(path, data, (int64_t)size))
        return false;
    log_warn("[SRAM]: Succeeded in saving RAM data to \"%s\".\n", path);
    return true;
}

bool content_save_ram_file(size_t index, bool compress)
{
    const savefile_entry *entry = save_file_list_get(index);
    if (!entry)
        return false;
    core_memory_request mem{nullptr, 0, entry->type};
    if (!core_get_memory(&mem) || !mem.data || mem.size == 0)
        return false;
    log_info("[SRAM]: %s #%u %s \"%s\".\n", msg_text_get(MSG_ID_SAVING_RAM_TYPE), entry->type,
             msg_text_get(MSG_ID_TO), entry->path);
    if (content_write_file(entry->path, mem.data, mem.size, compress))
    {
        log_info("[SRAM]: %s \"%s\".\n", msg_text_get(MSG_ID_SAVED_SUCCESSFULLY_TO), entry->path);
        return true;
    }
    log_error("[SRAM]: %s.\n", msg_text_get(MSG_ID_FAILED_TO_SAVE_SRAM));
    char msg[sizeof(entry->path) + 64];
    std::snprintf(msg, sizeof(msg), "%s: \"%s\"", msg_text_get(MSG_ID_FAILED_TO_SAVE_SRAM),
                  entry->path);
    osd_msg_push(msg, 2, 180, true, nullptr, 0, 0);
    log_warn("[SRAM]: Attempting to recover ...\n");
    if (!content_save_ram_recovery(mem.data, mem.size, entry->type))
        log_warn("[SRAM]: Failed ... Cannot recover save file.\n");
    return false;
}

bool content_save_files(bool save_ram)
{
    settings_t *settings = host_settings();
    if (!string_is_empty(settings->paths.cheat_database_path))
        cheat_manager_save_game_specific_cheats(settings->paths.cheat_database_path);
    if (save_file_list_size() == 0 || !save_ram)
        return false;
    bool all = true;
    for (size_t i = 0; i < save_file_list_size(); i++)
    {
        // A memory the core does not have is not a failure.
        const savefile_entry *entry = save_file_list_get(i);
        core_memory_request mem{nullptr, 0, entry->type};
        if (!core_get_memory(&mem) || !mem.data || mem.size == 0)
            continue;
        all = content_save_ram_file(i, settings->bools.save_file_compression) && all;
    }
    return all;
}
