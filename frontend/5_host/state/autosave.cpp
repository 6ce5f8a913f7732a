// Periodic saving of the core's save RAM while content runs.
#include "5_host/state/autosave.h"

#include <atomic>
#include <cstring>
#include <string>
#include <vector>

#include <rthreads/rthreads.h>

#include "1_base/messages/messages.h"
#include "1_base/services/frontend_state.h"
#include "1_base/services/host_config.h"
#include "1_base/services/host_log.h"
#include "1_base/services/paths.h"
#include "3_core/core_impl.h"
#include "5_host/state/state_features.h"
#include "5_host/state/task_save.h"

struct autosave_worker
{
    thread_handle *thread = nullptr;
    // Held by the run loop around each core frame; the worker copies the memory under it.
    mutex_handle *lock = nullptr;
    mutex_handle *cond_lock = nullptr;
    cond_handle *cond = nullptr;
    bool quit = false;
    const uint8_t *memory = nullptr;
    size_t size = 0;
    unsigned interval_ms = 0;
    // Write "#VZIPv" files ("save_file_compression").
    bool compress = false;
    std::vector<uint8_t> written;
    std::string path;
};

static std::vector<autosave_worker *> &autosave_workers(void)
{
    static std::vector<autosave_worker *> value;
    return value;
}
static std::atomic<unsigned long> autosave_writes;
static std::atomic<unsigned long> autosave_failures;
static std::atomic<unsigned long> autosave_passes;

// Copies the memory under the frame lock and writes it when it differs from what was written.
static void autosave_save_if_changed(autosave_worker *w)
{
    // A file held from being written over fails every write until the game is loaded again: it
    // was said once, and it is not tried (nor its failure logged) at every interval.
    if (content_save_file_held(w->path.c_str()))
        return;
    std::vector<uint8_t> now(w->size);
    mutex_lock(w->lock);
    std::memcpy(now.data(), w->memory, w->size);
    mutex_unlock(w->lock);
    if (now == w->written)
        return;
    // Only what reached the file counts as written: after a failure the memory still differs, so
    // the next interval tries again.
    if (content_write_file(w->path.c_str(), now.data(), now.size(), w->compress))
    {
        w->written.swap(now);
        autosave_writes++;
    }
    else
    {
        autosave_failures++;
        log_error("[Autosave]: Failed to write save RAM to \"%s\".\n", w->path.c_str());
    }
}

static void autosave_thread(void *data)
{
    autosave_worker *w = (autosave_worker *)data;
    mutex_lock(w->cond_lock);
    while (!w->quit)
    {
        cond_wait_timeout(w->cond, w->cond_lock, w->interval_ms);
        if (w->quit)
            break;
        mutex_unlock(w->cond_lock);
        autosave_save_if_changed(w);
        autosave_passes++;
        mutex_lock(w->cond_lock);
    }
    mutex_unlock(w->cond_lock);
}

static void autosave_worker_free(autosave_worker *w)
{
    if (w->thread)
    {
        mutex_lock(w->cond_lock);
        w->quit = true;
        cond_signal(w->cond);
        mutex_unlock(w->cond_lock);
        thread_join(w->thread);
    }
    if (w->cond)
        cond_free(w->cond);
    if (w->cond_lock)
        mutex_free(w->cond_lock);
    if (w->lock)
        mutex_free(w->lock);
    delete w;
}

bool autosave_init_interval(unsigned interval_ms)
{
    autosave_deinit();
    if (interval_ms == 0)
        return false;
    for (size_t i = 0; i < save_file_list_size(); i++)
    {
        const savefile_entry *entry = save_file_list_get(i);
        core_memory_request mem{nullptr, 0, entry->type};
        if (!core_get_memory(&mem) || !mem.data || mem.size == 0)
            continue;
        autosave_worker *w = new autosave_worker;
        w->memory = (const uint8_t *)mem.data;
        w->size = mem.size;
        w->interval_ms = interval_ms;
        w->compress = host_settings()->bools.save_file_compression;
        w->path = entry->path;
        // What the core holds now came from the file (or is the core's fresh memory, which the
        // save at close writes anyway): only later changes are written.
        w->written.assign(w->memory, w->memory + w->size);
        w->lock = mutex_new();
        w->cond_lock = mutex_new();
        w->cond = cond_new();
        if (w->lock && w->cond_lock && w->cond)
            w->thread = thread_create(autosave_thread, w);
        if (!w->thread)
        {
            log_warn("%s\n", msg_text_get(MSG_ID_AUTOSAVE_INIT_FAILED));
            autosave_worker_free(w);
            continue;
        }
        log_info("[Autosave]: Saving \"%s\" every %u ms when it changed.\n", w->path.c_str(),
                 interval_ms);
        autosave_workers().push_back(w);
    }
    return !autosave_workers().empty();
}

bool autosave_init(void)
{
    unsigned seconds = host_settings()->uints.autosave_interval;
    if (seconds == 0)
        return false;
    return autosave_init_interval(seconds > 4000000u ? 4000000000u : seconds * 1000u);
}

bool command_autosave_init(void)
{
    frontend_state_t *st = frontend_state_get_ptr();
    if (st->use_sram)
        autosave_deinit();
    st->autosave_active = false;
    // Only save RAM that is saved at all is autosaved ("--sram-mode ...-nosave", no content).
    if (st->use_sram && host_settings()->uints.autosave_interval != 0 && !state_netplay_enabled())
        st->autosave_active = autosave_init();
    return true;
}

void autosave_deinit(void)
{
    for (autosave_worker *w : autosave_workers())
        autosave_worker_free(w);
    autosave_workers().clear();
}

void autosave_lock(void)
{
    for (autosave_worker *w : autosave_workers())
        mutex_lock(w->lock);
}

void autosave_unlock(void)
{
    for (autosave_worker *w : autosave_workers())
        mutex_unlock(w->lock);
}

unsigned long autosave_write_count(void)
{
    return autosave_writes.load();
}

unsigned long autosave_failure_count(void)
{
    return autosave_failures.load();
}

unsigned long autosave_pass_count(void)
{
    return autosave_passes.load();
}
