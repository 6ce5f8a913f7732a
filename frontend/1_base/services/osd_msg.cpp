// On-screen messages: a nine-slot max-heap (slot 0 unused) guarded by one lock.
#include "1_base/services/osd_msg.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include <queues/message_queue.h>
#include <queues/task_queue.h>

#include "1_base/services/frontend_state.h"

// Slot 0 stays empty so that the parent of slot i is i / 2, which leaves room for eight messages.
#define OSD_MSG_QUEUE_SLOTS 9

static message_queue osd_queue;
// Null before the first init and after a deinit; locking and unlocking then do nothing. It is
// recursive, so a thread that already holds it may push a message.
static std::recursive_mutex *osd_lock;
// Written only by a push that goes to the queue and by the deinit, so it is the count as of the
// last such push.
static size_t osd_waiting;
static osd_widgets_push_t osd_widgets_push;

void osd_msg_lock(void)
{
    if (osd_lock)
        osd_lock->lock();
}

void osd_msg_unlock(void)
{
    if (osd_lock)
        osd_lock->unlock();
}

message_queue *osd_msg_queue_get(void)
{
    return &osd_queue;
}

size_t osd_msg_waiting_count(void)
{
    return osd_waiting;
}

void osd_msg_set_widgets_push(osd_widgets_push_t push)
{
    osd_widgets_push = push;
}

// Works before the first init too, as the elements are tested and the zeroed queue can be taken
// down again. The lock is deleted after its release, so no other thread may still be using the
// queue.
void osd_msg_queue_deinit(void)
{
    osd_msg_lock();
    if (osd_queue.elems)
    {
        message_queue_clear(&osd_queue);
        std::free(osd_queue.elems);
    }
    std::memset(&osd_queue, 0, sizeof(osd_queue));
    osd_msg_unlock();
    delete osd_lock;
    osd_lock = nullptr;
    osd_waiting = 0;
}

void osd_msg_queue_init(void)
{
    osd_msg_queue_deinit();
    message_queue_elem **elems =
        (message_queue_elem **)std::calloc(OSD_MSG_QUEUE_SLOTS, sizeof(*elems));
    if (elems)
    {
        osd_queue.current_msg = nullptr;
        osd_queue.elems = elems;
        osd_queue.next_free = 1;
        osd_queue.slots = OSD_MSG_QUEUE_SLOTS;
    }
    osd_lock = new (std::nothrow) std::recursive_mutex();
}

static void osd_queue_flush_locked(void)
{
    for (size_t i = 1; i < osd_queue.next_free; i++)
    {
        message_queue_elem *e = osd_queue.elems[i];
        if (e)
        {
            std::free(e->msg);
            std::free(e->title);
            std::free(e);
        }
        osd_queue.elems[i] = nullptr;
    }
    osd_queue.next_free = 1;
    std::free(osd_queue.current_msg);
    osd_queue.current_msg = nullptr;
}

static void osd_queue_push_locked(const char *msg, unsigned prio, unsigned duration,
                                  unsigned category)
{
    // A full heap drops the new message whatever its priority: after eight pushes next_free is 9,
    // the number of slots.
    if (!osd_queue.elems || osd_queue.next_free >= osd_queue.slots)
        return;
    message_queue_elem *e = (message_queue_elem *)std::calloc(1, sizeof(*e));
    if (!e)
        return;
    e->msg = msg ? strdup(msg) : nullptr;
    e->title = nullptr;
    e->duration = duration;
    e->prio = prio;
    e->icon = 0;
    e->category = category;

    size_t i = osd_queue.next_free++;
    osd_queue.elems[i] = e;
    // The new message climbs while it outranks its parent. With priority 3 in slot 5, above it 1
    // in slot 2 and 4 in slot 1, it moves to slot 2 and stops there; equal priorities do not swap.
    while (i > 1 && osd_queue.elems[i]->prio > osd_queue.elems[i / 2]->prio)
    {
        message_queue_elem *tmp = osd_queue.elems[i / 2];
        osd_queue.elems[i / 2] = osd_queue.elems[i];
        osd_queue.elems[i] = tmp;
        i /= 2;
    }
}

static unsigned osd_frames_to_ms(unsigned frames)
{
    // Durations come in frames of a 60 Hz display: 180 frames give 3000 ms.
    return (unsigned)std::lround((float)(frames / 60.0f * 1000.0f));
}

void osd_msg_push(const char *msg, unsigned prio, unsigned duration, bool flush, const char *title,
                  unsigned icon, unsigned category)
{
    (void)title;
    (void)icon;
    frontend_state_t *st = frontend_state_get_ptr();

    osd_msg_lock();
    if (st->widgets_active && osd_widgets_push)
    {
        osd_widgets_push(nullptr, msg, osd_frames_to_ms(duration), st->menu_alive);
    }
    else
    {
        if (flush && osd_queue.elems)
            osd_queue_flush_locked();
        osd_queue_push_locked(msg, prio, duration, category);
        // Without elements next_free is 0, and the test keeps the subtraction from wrapping
        // around.
        osd_waiting = osd_queue.next_free > 1 ? osd_queue.next_free - 1 : 0;
    }
    osd_msg_unlock();
}

void osd_task_msg_push(const void *task, const char *msg, unsigned prio, unsigned duration,
                       bool flush)
{
    frontend_state_t *st = frontend_state_get_ptr();
    // A muted or untitled task goes through osd_msg_push, which may still reach the widgets, but
    // with a null task.
    if (st->widgets_active && osd_widgets_push && task && ((const queued_task *)task)->title &&
        !((const queued_task *)task)->mute)
    {
        osd_msg_lock();
        osd_widgets_push(task, msg, duration, st->menu_alive);
        osd_msg_unlock();
        return;
    }
    osd_msg_push(msg, prio, duration, flush, nullptr, 0, 0);
}
