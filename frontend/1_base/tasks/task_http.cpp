// HTTP transfers as background tasks.
#include "1_base/tasks/task_http.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

#include <compat/strl.h>
#include <net/net_socket.h>
#include <string/stdstring.h>

#include "1_base/messages/messages.h"

namespace
{

// Runs an HTTP transfer as a queue task that does one piece of work per handler call. The push
// functions refuse a duplicate URL, build the state and queue the task; the handler then scans the
// host, parses the connection and creates the transfer, and polls it until it ends. Finishing
// turns the transfer into a result or an error text and releases the state. The connection belongs
// to the state until the connect step has used it up, while the result belongs to the task and
// goes with its cleanup.
enum http_status
{
    HTTP_STATUS_SCAN = 0,
    HTTP_STATUS_CONNECT,
    HTTP_STATUS_TRANSFER,
    HTTP_STATUS_DONE
};

struct http_task_state
{
    // Null until the connect step has created it; still null in the transfer step, it means there
    // is nothing to poll.
    http_transfer_t *transfer;
    http_connection_t *connection;
    // The largest body taken (0: the HTTP client's general limit).
    size_t max_body;
    int status;
    // Set only when the transfer could not be created. A connection that does not parse leaves it
    // false, so that task ends with neither data nor error text.
    bool error;
    char type[254];
    char url[254];
};

// Ends the task on every path and frees the state, so a caller must return without touching the
// state again. A 2xx answer gives a result with the body, a cancel gives only an error text, and
// anything else gives a result without a body.
void http_task_finish(queued_task *task, http_task_state *state)
{
    task_set_finished(task, true);
    bool cancelled = task_get_cancelled(task);
    if (state->transfer)
    {
        http_transfer_t *t = state->transfer;
        if (!t->error && t->status >= 200 && t->status <= 299 && !cancelled)
        {
            http_transfer_result *r = (http_transfer_result *)std::calloc(1, sizeof(*r));
            if (r)
            {
                // The body moves into the result, which outlives the transfer; it has to be taken
                // before the transfer is deleted below.
                r->data = http_transfer_take_data(t, &r->len);
                r->status = t->status;
                task_set_data(task, r);
            }
        }
        else if (cancelled)
            task_set_error(task, strdup("Task cancelled."));
        else
        {
            http_transfer_result *r = (http_transfer_result *)std::calloc(1, sizeof(*r));
            if (r)
            {
                // The callback can tell an answer from a broken transfer: a 404 arrives as 404, a
                // transfer error as -1.
                r->status = t->error ? -1 : t->status;
                r->too_large = t->too_large;
                task_set_data(task, r);
            }
            // A muted task gets no error text, so its callback learns of the failure from the
            // result alone.
            if (!task_get_mute(task))
                task_set_error(task, strdup("Download failed."));
        }
        http_transfer_delete(t);
        state->transfer = nullptr;
    }
    else if (state->error)
        task_set_error(task, strdup("Internal error."));
    // Still set only when the cancel came before the connect step.
    http_connection_free(state->connection);
    std::free(state);
    // Cleared so that the cleanup does not free the state a second time, and so that the duplicate
    // search passes over this task.
    task->state = nullptr;
}

void http_task_handler(queued_task *task)
{
    http_task_state *state = (http_task_state *)task->state;
    // Looked at once per call, so a cancel takes effect at the next step and not in the middle of
    // one.
    if (task_get_cancelled(task))
    {
        http_task_finish(task, state);
        return;
    }
    switch (state->status)
    {
        case HTTP_STATUS_SCAN:
            http_connection_scan_host(state->connection);
            state->status = HTTP_STATUS_CONNECT;
            break;
        case HTTP_STATUS_CONNECT:
            if (http_connection_parse(state->connection) && network_init())
            {
                state->transfer = http_transfer_new(state->connection);
                if (!state->transfer)
                    state->error = true;
                else if (state->max_body)
                    http_transfer_set_max_body(state->transfer, state->max_body);
            }
            // Released whether or not a transfer came of it, and cleared so that neither finishing
            // nor the cleanup frees it again.
            http_connection_free(state->connection);
            state->connection = nullptr;
            state->status = HTTP_STATUS_TRANSFER;
            break;
        case HTTP_STATUS_TRANSFER:
        {
            if (!state->transfer)
            {
                http_task_finish(task, state);
                return;
            }
            // On a worker thread the pause keeps the polling from taking a whole core; without one
            // it would hold up the thread that runs the queue.
            if (task_queue_is_threaded())
                usleep(1000);
            size_t pos = 0, total = 0;
            if (http_transfer_update(state->transfer, &pos, &total))
            {
                http_task_finish(task, state);
                return;
            }
            // With 512 of 2048 bytes this gives 25; without a known total the progress is -1.
            if (total)
                task_set_progress(task, (int8_t)((double)pos / (double)total * 100.0));
            else
                task_set_progress(task, -1);
            break;
        }
        default:
            http_task_finish(task, state);
            return;
    }
    // Only steps that left the state alive get here; those that finished the task have returned
    // already.
    if (state->error)
        http_task_finish(task, state);
}

void http_task_cleanup(queued_task *task)
{
    http_transfer_result *r = (http_transfer_result *)task_get_data(task);
    if (r)
    {
        http_transfer_result_free(r);
        task_set_data(task, nullptr);
    }
    // A task freed before it finished (queue reset) still holds its state.
    http_task_state *state = (http_task_state *)task->state;
    if (state)
    {
        http_transfer_delete(state->transfer);
        http_connection_free(state->connection);
        std::free(state);
        task->state = nullptr;
    }
}

bool http_task_find_url(queued_task *task, void *user_data)
{
    // The handler is compared first because only then is the state known to be an http_task_state.
    if (task->handler != http_task_handler || !task->state)
        return false;
    const http_task_state *state = (const http_task_state *)task->state;
    return std::strcmp(state->url, (const char *)user_data) == 0;
}

} // namespace

void http_transfer_result_free(http_transfer_result *result)
{
    if (!result)
        return;
    std::free(result->data);
    std::free(result);
}

void http_task_progress(queued_task *task)
{
    // The display server of this build has no window-progress operation.
    (void)task;
}

namespace
{

// Takes over conn on every path: it is freed here when the URL is a duplicate, memory runs out or
// the queue refuses the task.
queued_task *push_http(http_connection_t *conn, const char *url, bool mute, const char *type,
                       task_callback_t cb, void *user_data, const char *title, size_t max_body)
{
    // Cut to the size of the url field, so a long URL is shortened alike in the search and in the
    // stored copy.
    char key[254];
    strlcpy_vexa__(key, url ? url : "", sizeof(key));
    if (task_queue_find(http_task_find_url, key))
    {
        http_connection_free(conn);
        return nullptr;
    }
    http_task_state *state = (http_task_state *)std::calloc(1, sizeof(*state));
    queued_task *task = state ? task_init() : nullptr;
    if (!task)
    {
        std::free(state);
        http_connection_free(conn);
        return nullptr;
    }
    state->connection = conn;
    state->max_body = max_body;
    state->status = HTTP_STATUS_SCAN;
    strlcpy_vexa__(state->type, type ? type : "", sizeof(state->type));
    std::memcpy(state->url, key, sizeof(key));
    task->handler = http_task_handler;
    task->callback = cb;
    task->user_data = user_data;
    task->progress_cb = http_task_progress;
    task->cleanup = http_task_cleanup;
    task->mute = mute;
    task->state = state;
    task->progress = -1;
    // The title goes on before the task is queued, so the worker never shares the record early.
    task->title = title ? strdup(title) : nullptr;
    // After a refused push nothing else holds the pieces, so each is freed here.
    if (!task_queue_push(task))
    {
        http_connection_free(conn);
        std::free(state);
        std::free(task->title);
        std::free(task);
        return nullptr;
    }
    return task;
}

} // namespace

queued_task *task_push_http_transfer_with_connection(http_connection_t *conn, const char *url,
                                                     bool mute, const char *type,
                                                     task_callback_t cb, void *user_data)
{
    return task_push_http_transfer_with_connection_limit(conn, url, mute, type, 0, cb, user_data);
}

queued_task *task_push_http_transfer_with_connection_limit(http_connection_t *conn, const char *url,
                                                           bool mute, const char *type,
                                                           size_t max_body, task_callback_t cb,
                                                           void *user_data)
{
    if (!conn)
        return nullptr;
    return push_http(conn, url, mute, type, cb, user_data, nullptr, max_body);
}

queued_task *task_push_http_transfer(const char *url, bool mute, const char *type,
                                     task_callback_t cb, void *user_data)
{
    return task_push_http_transfer_limit(url, mute, type, 0, cb, user_data);
}

queued_task *task_push_http_transfer_limit(const char *url, bool mute, const char *type,
                                           size_t max_body, task_callback_t cb, void *user_data)
{
    if (string_is_empty(url))
        return nullptr;
    http_connection_t *conn = http_connection_new(url, "GET", nullptr);
    if (!conn)
        return nullptr;
    // User data that is not null must point to a file_transfer_info, since its path is read here
    // for the title.
    const char *name = user_data ? ((const file_transfer_info *)user_data)->path : url;
    if (string_ends_with(name, ".index"))
        name = msg_text_get(MSG_ID_INDEX_FILE);
    // At most 255 characters.
    char title[256];
    strlcpy_vexa__(title, msg_text_get(MSG_ID_DOWNLOADING), sizeof(title));
    strlcat_vexa__(title, " ", sizeof(title));
    strlcat_vexa__(title, name, sizeof(title));
    return push_http(conn, url, mute, type, cb, user_data, title, max_body);
}
