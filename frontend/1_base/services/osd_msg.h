// On-screen messages: the frontend's message queue, its lock and the push operations.
#ifndef QUORVANE_OSD_MSG_H
#define QUORVANE_OSD_MSG_H

#include <cstddef>
#include <cstdint>

struct message_queue;

void osd_msg_queue_init(void);
void osd_msg_queue_deinit(void);
void osd_msg_push(const char *msg, unsigned prio, unsigned duration, bool flush, const char *title,
                  unsigned icon, unsigned category);
// The task queue's message callback.
void osd_task_msg_push(const void *task, const char *msg, unsigned prio, unsigned duration,
                       bool flush);

// Lock around the queue and the widgets' message hand-off.
void osd_msg_lock(void);
void osd_msg_unlock(void);

// The queue (the video layer pulls from it under the lock) and the number of waiting messages.
struct message_queue *osd_msg_queue_get(void);
size_t osd_msg_waiting_count(void);

// Hand-off to the message widgets; installed by the widgets when they exist.
typedef void (*osd_widgets_push_t)(const void *task, const char *msg, unsigned duration_ms,
                                   bool menu_alive);
void osd_msg_set_widgets_push(osd_widgets_push_t push);

#endif
