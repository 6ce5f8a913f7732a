// Threaded audio: the "audio-thread" wrapper creates the real driver on an audio thread of its
// own, which then calls the core's audio callback over and over; the core's samples reach the
// driver through the batch callback, whose blocking writes pace the loop. The wrapper's
// operations control that thread through one lock and one condition.
#include "4_platform/audio/audio_drivers.h"

#include <cstdlib>
#include <cstring>

#include <rthreads/rthreads.h>

#include "1_base/services/core_records.h"
#include "1_base/services/frontend_state.h"
#include "1_base/services/host_config.h"
#include "1_base/services/host_sys.h"

namespace
{

struct audio_thread_t
{
    const audio_driver *driver;
    void *driver_data;
    thread_handle *thread;
    mutex_handle *lock;
    cond_handle *cond;
    int inited; // 0 pending, 1 the driver started, -1 it failed
    char *device;
    unsigned out_rate;
    unsigned latency;
    unsigned block_frames;
    unsigned *new_rate;
    bool alive;
    bool stopped;
    bool paused_ack;
    bool user_paused;
    bool is_shutdown;
    bool use_float;
    bool thread_done; // the thread left its loop (or never entered it)
};

void thread_loop(void *data)
{
    audio_thread_t *t = (audio_thread_t *)data;
    void *drv_data = t->driver->init ? t->driver->init(t->device, t->out_rate, t->latency,
                                                       t->block_frames, t->new_rate)
                                     : nullptr;
    mutex_lock(t->lock);
    t->driver_data = drv_data;
    t->inited = drv_data ? 1 : -1;
    if (drv_data)
        t->use_float = t->driver->use_float && t->driver->use_float(drv_data);
    else
        t->thread_done = true;
    cond_signal(t->cond);
    mutex_unlock(t->lock);
    if (!drv_data)
        return;

    // Created stopped: the first start lets it run. A free while it waits ends the wait too.
    // Waits look at their condition again now and then, so that no wake-up can be missed.
    mutex_lock(t->lock);
    while (t->stopped && t->alive)
        cond_wait_timeout(t->cond, t->lock, 50);
    mutex_unlock(t->lock);

    for (;;)
    {
        mutex_lock(t->lock);
        if (!t->alive)
            break;
        if (t->stopped)
        {
            if (t->driver->stop)
                t->driver->stop(drv_data);
            while (t->stopped && t->alive)
            {
                t->paused_ack = true;
                cond_signal(t->cond);
                cond_wait_timeout(t->cond, t->lock, 50);
            }
            t->paused_ack = false;
            if (t->driver->start)
                t->driver->start(drv_data, t->is_shutdown);
        }
        mutex_unlock(t->lock);

        frontend_state_t *st = frontend_state_get_ptr();
        const vexa_audio_callback *cb = &core_env_get()->audio_callback;
        bool held = st->paused || (st->menu_alive && host_settings()->bools.menu_pause_vantric);
        if (!held && cb->callback)
            cb->callback();
        else
            // Nothing writes while the core is held, so nothing would pace the loop.
            host_sleep_ms(1);
    }
    // The lock is held here.
    cond_signal(t->cond);
    t->paused_ack = true;
    t->thread_done = true;
    t->driver_data = nullptr;
    mutex_unlock(t->lock);
    if (t->driver->free)
        t->driver->free(drv_data);
}

// Parks the thread; false when it was already parked (or no longer runs).
bool thread_block(audio_thread_t *t)
{
    mutex_lock(t->lock);
    if (t->stopped || t->thread_done)
    {
        mutex_unlock(t->lock);
        return false;
    }
    t->stopped = true;
    t->paused_ack = false;
    cond_signal(t->cond);
    while (!t->paused_ack && t->alive && !t->thread_done)
        cond_wait_timeout(t->cond, t->lock, 100);
    mutex_unlock(t->lock);
    return true;
}

void thread_unblock(audio_thread_t *t)
{
    mutex_lock(t->lock);
    t->stopped = false;
    cond_signal(t->cond);
    mutex_unlock(t->lock);
}

void set_core_state(bool on)
{
    const vexa_audio_callback *cb = &core_env_get()->audio_callback;
    if (cb->callback && cb->set_state)
        cb->set_state(on);
}

void thread_free_state(audio_thread_t *t)
{
    if (t->lock)
        mutex_free(t->lock);
    if (t->cond)
        cond_free(t->cond);
    std::free(t->device);
    std::free(t);
}

void *wrapper_init(const char *, unsigned, unsigned, unsigned, unsigned *)
{
    // Created through audio_init_thread only.
    return nullptr;
}

ssize_t wrapper_write(void *data, const void *buf, size_t size)
{
    audio_thread_t *t = (audio_thread_t *)data;
    if (!t || !t->driver_data || !t->driver->write)
        return -1;
    ssize_t r = t->driver->write(t->driver_data, buf, size);
    if (r < 0)
    {
        mutex_lock(t->lock);
        t->alive = false;
        cond_signal(t->cond);
        mutex_unlock(t->lock);
    }
    return r;
}

bool wrapper_stop(void *data)
{
    audio_thread_t *t = (audio_thread_t *)data;
    if (!t)
        return false;
    thread_block(t);
    mutex_lock(t->lock);
    t->user_paused = true;
    mutex_unlock(t->lock);
    set_core_state(false);
    return true;
}

bool wrapper_start(void *data, bool is_shutdown)
{
    audio_thread_t *t = (audio_thread_t *)data;
    if (!t)
        return false;
    set_core_state(true);
    mutex_lock(t->lock);
    t->user_paused = false;
    t->is_shutdown = is_shutdown;
    mutex_unlock(t->lock);
    thread_unblock(t);
    return true;
}

bool wrapper_alive(void *data)
{
    audio_thread_t *t = (audio_thread_t *)data;
    if (!t)
        return false;
    // Parks the thread for the query; a thread stopped by the user stays stopped.
    bool blocked = thread_block(t);
    mutex_lock(t->lock);
    bool alive = t->alive && !t->user_paused;
    mutex_unlock(t->lock);
    if (blocked)
        thread_unblock(t);
    return alive;
}

void wrapper_set_nonblock(void *, bool) {}

void wrapper_free(void *data)
{
    audio_thread_t *t = (audio_thread_t *)data;
    if (!t)
        return;
    if (t->thread)
    {
        mutex_lock(t->lock);
        t->alive = false;
        cond_signal(t->cond);
        mutex_unlock(t->lock);
        thread_join(t->thread);
    }
    thread_free_state(t);
}

bool wrapper_use_float(void *data)
{
    audio_thread_t *t = (audio_thread_t *)data;
    return t && t->use_float;
}

} // namespace

const audio_driver audio_thread = {
    wrapper_init, wrapper_start,  wrapper_stop,  wrapper_alive,     wrapper_set_nonblock,
    wrapper_free, "audio-thread", wrapper_write, wrapper_use_float, nullptr,
    nullptr,      nullptr,        nullptr};

bool audio_init_thread(const audio_driver **out_driver, void **out_data, const char *device,
                       unsigned out_rate, unsigned *new_rate, unsigned latency,
                       unsigned block_frames, const audio_driver *driver)
{
    *out_driver = nullptr;
    *out_data = nullptr;
    if (!driver)
        return false;
    audio_thread_t *t = (audio_thread_t *)std::calloc(1, sizeof(*t));
    if (!t)
        return false;
    t->driver = driver;
    t->device = device ? strdup(device) : nullptr;
    t->out_rate = out_rate;
    t->latency = latency;
    t->block_frames = block_frames;
    t->new_rate = new_rate;
    t->alive = true;
    t->stopped = true;
    t->lock = mutex_new();
    t->cond = cond_new();
    if (!t->lock || !t->cond || (device && !t->device))
    {
        thread_free_state(t);
        return false;
    }
    t->thread = thread_create(thread_loop, t);
    if (!t->thread)
    {
        thread_free_state(t);
        return false;
    }
    mutex_lock(t->lock);
    while (t->inited == 0)
        cond_wait_timeout(t->cond, t->lock, 50);
    int result = t->inited;
    mutex_unlock(t->lock);
    if (result != 1)
    {
        thread_join(t->thread);
        thread_free_state(t);
        return false;
    }
    *out_driver = &audio_thread;
    *out_data = t;
    return true;
}
