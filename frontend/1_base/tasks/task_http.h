// The HTTP transfer task: downloads one URL in the background, a step per task-queue step, and
// hands the body of a 2xx answer to the caller's completion callback.
#ifndef TASKS_TASK_HTTP_H
#define TASKS_TASK_HTTP_H

#include <cstddef>
#include <cstdint>

#include <net/net_http.h>
#include <queues/task_queue.h>

// What the completion receives as task data. data is null for an answer outside 2xx.
struct http_transfer_result
{
    char *data;
    size_t len;
    int status;
    // The answer was longer than the transfer's body limit (and is not kept).
    bool too_large;
};

// The user data that callers commonly pass; the task reads only path (for its title).
struct file_transfer_info
{
    void *owner;
    uint32_t tag;
    char path[4096];
};

// Both take the URL as the duplicate key: a second request for a URL being downloaded gives null.
// The task with a connection takes it over in every case.
queued_task *task_push_http_transfer(const char *url, bool mute, const char *type,
                                     task_callback_t cb, void *user_data);
queued_task *task_push_http_transfer_with_connection(http_connection_t *conn, const char *url,
                                                     bool mute, const char *type,
                                                     task_callback_t cb, void *user_data);
// The same with a body limit of the caller's (bytes; 0 keeps the HTTP client's general one): a
// longer answer ends the transfer as failed, and no more of it is held than the limit.
queued_task *task_push_http_transfer_limit(const char *url, bool mute, const char *type,
                                           size_t max_body, task_callback_t cb, void *user_data);
queued_task *task_push_http_transfer_with_connection_limit(http_connection_t *conn, const char *url,
                                                           bool mute, const char *type,
                                                           size_t max_body, task_callback_t cb,
                                                           void *user_data);
// The task's progress for the display server (nothing in this build's null display server).
void http_task_progress(queued_task *task);
// Frees a result and its body.
void http_transfer_result_free(http_transfer_result *result);

#endif
