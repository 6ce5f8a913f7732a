// The background task queue with its regular (main-thread) and threaded (worker) modes.
//
// Lock order in threaded mode: task-property before finished-list or running-list; running-list
// before queue-order. The worker never holds a lock while a handler runs and never holds the
// finished-list lock together with another. Outside threaded mode the locks are null and
// locking them does nothing.
#include <queues/task_queue.h>

#include <features/features_cpu.h>
#include <rthreads/rthreads.h>

#include <atomic>
#include <stdio.h>
#include <stdlib.h>

namespace
{
struct task_list
{
    queued_task *front;
    queued_task *back;
};
} // namespace

static task_list tasks_running = {nullptr, nullptr};
static task_list tasks_finished = {nullptr, nullptr};

static task_queue_impl *impl_current = nullptr;
static bool task_threaded_enable = false;
static task_queue_msg_t msg_push_saved = nullptr;
static std::atomic<int32_t> task_count{0};

static mutex_handle *running_lock = nullptr;
static mutex_handle *finished_lock = nullptr;
static mutex_handle *property_lock = nullptr;
static mutex_handle *queue_lock = nullptr;
static cond_handle *worker_cond = nullptr;
static thread_handle *worker_thread = nullptr;
static bool worker_continue = true;
// Finished tasks that the worker has taken off the running list but not yet put on the finished
// list; task_queue_wait must not stop while one is on its way.
static std::atomic<int> tasks_in_transit{0};

// Ordered by when; equal start times keep their order of insertion.
static void task_list_put(task_list *list, queued_task *task)
{
    task->next = nullptr;
    if (!list->front)
    {
        list->front = task;
        list->back = task;
        return;
    }
    if (list->back->when > task->when)
    {
        queued_task **link = &list->front;
        while ((*link)->when <= task->when)
            link = &(*link)->next;
        task->next = *link;
        *link = task;
        return;
    }
    list->back->next = task;
    list->back = task;
}

static queued_task *task_list_pop_front(task_list *list)
{
    queued_task *task = list->front;
    if (task)
    {
        list->front = task->next;
        task->next = nullptr;
    }
    return task;
}

static void task_list_remove(task_list *list, queued_task *task)
{
    queued_task *prev = nullptr;
    queued_task *cur = list->front;
    while (cur && cur != task)
    {
        prev = cur;
        cur = cur->next;
    }
    if (!cur)
        return;
    if (prev)
        prev->next = task->next;
    else
        list->front = task->next;
    if (list->back == task)
        list->back = prev;
    task->next = nullptr;
}

void task_queue_msg_push(queued_task *task, unsigned prio, unsigned duration, bool flush,
                         const char *fmt, ...)
{
    char buf[1024];
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(buf, sizeof(buf), fmt, ap);
    va_end(ap);
    if (impl_current && impl_current->msg_push)
        impl_current->msg_push(task, buf, prio, duration, flush);
}

void task_queue_push_progress(queued_task *task)
{
    if (!task->title || task->mute)
        return;
    if (task->finished)
    {
        if (task->error)
            task_queue_msg_push(task, 1, 60, true, "%s: %s", "Task failed", task->title);
        else
            task_queue_msg_push(task, 1, 60, false, "100%%: %s", task->title);
    }
    else if ((uint8_t)task->progress <= 100)
        task_queue_msg_push(task, 1, 60, true, "%i%%: %s", (int)task->progress, task->title);
    else
        task_queue_msg_push(task, 1, 60, false, "%s...", task->title);
    if (task->progress_cb)
        task->progress_cb(task);
}

// Announces, completes, cleans up and frees every finished task (main thread).
static void task_queue_finished_step(void)
{
    queued_task *task;
    while ((task = task_list_pop_front(&tasks_finished)) != nullptr)
    {
        task_queue_push_progress(task);
        if (task->callback)
            task->callback(task, task->task_data, task->user_data, task->error);
        if (task->cleanup)
            task->cleanup(task);
        free(task->error);
        free(task->title);
        free(task);
    }
}

static bool task_list_find(task_finder_t finder, void *user_data)
{
    for (queued_task *t = tasks_running.front; t; t = t->next)
    {
        if (finder(t, user_data))
            return true;
    }
    return false;
}

static void task_list_retrieve(task_retrieve_request *data)
{
    task_retrieve_item **tail = &data->list;
    while (*tail)
        tail = &(*tail)->next;
    for (queued_task *t = tasks_running.front; t; t = t->next)
    {
        if (t->handler != data->handler)
            continue;
        task_retrieve_item *item = static_cast<task_retrieve_item *>(calloc(1, sizeof(*item)));
        if (!item)
            return;
        item->data = calloc(1, data->element_size ? data->element_size : 1);
        if (!item->data)
        {
            free(item);
            return;
        }
        if (data->func(t, item->data))
        {
            *tail = item;
            tail = &item->next;
        }
        else
        {
            free(item->data);
            free(item);
        }
    }
}

// Regular implementation: every due handler runs once per task_queue_check.

static void regular_push(queued_task *task)
{
    task_list_put(&tasks_running, task);
}

static void regular_cancel(queued_task *task)
{
    task->cancelled = true;
}

static void regular_reset(void)
{
    for (queued_task *t = tasks_running.front; t; t = t->next)
        t->cancelled = true;
}

// A task runs once its time has come (0: at once).
static bool task_is_due(const queued_task *task, int64_t now)
{
    return task->when == 0 || task->when < now;
}

static void regular_gather(void)
{
    queued_task *stack = nullptr;
    queued_task *task;
    while ((task = task_list_pop_front(&tasks_running)) != nullptr)
    {
        task->next = stack;
        stack = task;
    }
    while (stack)
    {
        task = stack;
        stack = task->next;
        task->next = nullptr;
        if (task_is_due(task, cpu_features_get_time_usec()))
        {
            task->handler(task);
            task_queue_push_progress(task);
        }
        task_list_put(task->finished ? &tasks_finished : &tasks_running, task);
    }
    task_queue_finished_step();
}

static void regular_wait(task_condition_t cond, void *data)
{
    while (tasks_running.front && tasks_running.front->when == 0 && (!cond || cond(data)))
        regular_gather();
}

static bool regular_find(task_finder_t finder, void *user_data)
{
    return task_list_find(finder, user_data);
}

static void regular_retrieve(task_retrieve_request *data)
{
    task_list_retrieve(data);
}

static void regular_init(void) {}

static void regular_deinit(void) {}

static task_queue_impl impl_regular = {
    nullptr,      regular_push,     regular_cancel, regular_reset,  regular_wait, regular_gather,
    regular_find, regular_retrieve, regular_init,   regular_deinit, "regular",
};

// Threaded implementation: handlers run on one worker; the main thread announces, completes
// and frees.

static void threaded_push(queued_task *task)
{
    mutex_lock(running_lock);
    mutex_lock(queue_lock);
    task_list_put(&tasks_running, task);
    cond_signal(worker_cond);
    mutex_unlock(queue_lock);
    mutex_unlock(running_lock);
}

static void threaded_cancel(queued_task *task)
{
    mutex_lock(running_lock);
    for (queued_task *t = tasks_running.front; t; t = t->next)
    {
        if (t == task)
        {
            t->cancelled = true;
            break;
        }
    }
    mutex_unlock(running_lock);
}

static void threaded_reset(void)
{
    mutex_lock(running_lock);
    for (queued_task *t = tasks_running.front; t; t = t->next)
        t->cancelled = true;
    mutex_unlock(running_lock);
}

static void threaded_gather(void)
{
    mutex_lock(property_lock);
    mutex_lock(running_lock);
    for (queued_task *t = tasks_running.front; t; t = t->next)
        task_queue_push_progress(t);
    mutex_unlock(running_lock);
    mutex_lock(finished_lock);
    task_queue_finished_step();
    mutex_unlock(finished_lock);
    mutex_unlock(property_lock);
}

static void threaded_wait(task_condition_t cond, void *data)
{
    for (;;)
    {
        threaded_gather();
        mutex_lock(running_lock);
        bool due_now = tasks_running.front && tasks_running.front->when == 0;
        mutex_unlock(running_lock);
        bool wanted = due_now && (!cond || cond(data));
        // A task that the worker finished after the last gather still needs its completion, and
        // the wait ends only once none is owed: a completion may push the work waited for. The
        // worker may finish a task while the condition is asked (the condition no longer sees
        // it), so this is looked at after the condition.
        mutex_lock(running_lock);
        bool completing = tasks_in_transit.load() > 0;
        mutex_unlock(running_lock);
        mutex_lock(finished_lock);
        completing = completing || tasks_finished.front != nullptr;
        mutex_unlock(finished_lock);
        if (!completing && !wanted)
            break;
    }
}

static bool threaded_find(task_finder_t finder, void *user_data)
{
    mutex_lock(running_lock);
    bool found = task_list_find(finder, user_data);
    mutex_unlock(running_lock);
    return found;
}

static void threaded_retrieve(task_retrieve_request *data)
{
    mutex_lock(running_lock);
    task_list_retrieve(data);
    mutex_unlock(running_lock);
}

static void threaded_worker(void *arg)
{
    (void)arg;
    for (;;)
    {
        mutex_lock(running_lock);
        // Checked under the lock: deinit clears it under the same lock before it signals, so
        // the worker cannot start waiting after the last signal.
        if (!worker_continue)
        {
            mutex_unlock(running_lock);
            break;
        }
        queued_task *task = tasks_running.front;
        if (!task)
        {
            cond_wait(worker_cond, running_lock);
            mutex_unlock(running_lock);
            continue;
        }
        if (task->when)
        {
            int64_t delay = task->when - cpu_features_get_time_usec() - 500;
            if (delay > 0)
            {
                int64_t ms = delay < 1000 ? 1 : delay / 1000;
                if (ms >= (int64_t)COND_WAIT_FOREVER)
                    ms = COND_WAIT_FOREVER - 1;
                cond_wait_timeout(worker_cond, running_lock, (uint32_t)ms);
                mutex_unlock(running_lock);
                continue;
            }
        }
        mutex_unlock(running_lock);

        task->handler(task);

        mutex_lock(property_lock);
        bool finished = task->finished;
        mutex_unlock(property_lock);

        if (!finished)
        {
            mutex_lock(running_lock);
            mutex_lock(queue_lock);
            if (task->next)
            {
                task_list_remove(&tasks_running, task);
                task_list_put(&tasks_running, task);
                cond_signal(worker_cond);
            }
            mutex_unlock(queue_lock);
            mutex_unlock(running_lock);
        }
        else
        {
            mutex_lock(running_lock);
            mutex_lock(queue_lock);
            task_list_remove(&tasks_running, task);
            tasks_in_transit.fetch_add(1);
            mutex_unlock(queue_lock);
            mutex_unlock(running_lock);

            mutex_lock(finished_lock);
            task_list_put(&tasks_finished, task);
            tasks_in_transit.fetch_sub(1);
            mutex_unlock(finished_lock);
        }
    }
}

static void threaded_release(void)
{
    cond_free(worker_cond);
    mutex_free(running_lock);
    mutex_free(finished_lock);
    mutex_free(property_lock);
    mutex_free(queue_lock);
    worker_cond = nullptr;
    running_lock = nullptr;
    finished_lock = nullptr;
    property_lock = nullptr;
    queue_lock = nullptr;
}

static void threaded_init(void)
{
    running_lock = mutex_new();
    finished_lock = mutex_new();
    property_lock = mutex_new();
    queue_lock = mutex_new();
    worker_cond = cond_new();
    if (running_lock && finished_lock && property_lock && queue_lock && worker_cond)
    {
        mutex_lock(running_lock);
        worker_continue = true;
        mutex_unlock(running_lock);
        worker_thread = thread_create(threaded_worker, nullptr);
        if (worker_thread)
            return;
    }
    // Without its locks or its worker the threaded mode cannot run: fall back to stepping
    // the tasks on the main thread until a later check manages to start it.
    threaded_release();
    impl_regular.msg_push = msg_push_saved;
    impl_current = &impl_regular;
}

static void threaded_deinit(void)
{
    mutex_lock(running_lock);
    worker_continue = false;
    cond_signal(worker_cond);
    mutex_unlock(running_lock);
    thread_join(worker_thread);
    worker_thread = nullptr;
    threaded_release();
}

static task_queue_impl impl_threaded = {
    nullptr,       threaded_push,   threaded_cancel, threaded_reset,
    threaded_wait, threaded_gather, threaded_find,   threaded_retrieve,
    threaded_init, threaded_deinit, "threaded",
};

static task_queue_impl *task_queue_ops(void)
{
    return impl_current ? impl_current : &impl_regular;
}

static void task_queue_activate(task_queue_impl *impl)
{
    impl_current = impl;
    impl->msg_push = msg_push_saved;
    impl->init();
}

queued_task *task_init(void)
{
    queued_task *task = static_cast<queued_task *>(calloc(1, sizeof(*task)));
    if (!task)
        return nullptr;
    task->ident = ++task_count;
    return task;
}

void task_queue_init(bool threaded, task_queue_msg_t msg_push)
{
    if (impl_current)
        task_queue_deinit();
    if (threaded)
        task_threaded_enable = true;
    msg_push_saved = msg_push;
    task_queue_activate(threaded ? &impl_threaded : &impl_regular);
}

void task_queue_deinit(void)
{
    if (impl_current)
        impl_current->deinit();
    impl_current = nullptr;
}

// The running list is kept in the order of the tasks' times, so its front tells.
static bool task_list_has_due(void)
{
    return tasks_running.front && task_is_due(tasks_running.front, cpu_features_get_time_usec());
}

unsigned task_queue_shutdown(unsigned passes, task_handler_t dropped)
{
    // With the worker stopped every list belongs to this thread alone, so the tasks are stepped
    // here as the regular implementation steps them.
    if (impl_current)
        impl_current->deinit();
    impl_current = nullptr;
    task_queue_msg_t saved = impl_regular.msg_push;
    impl_regular.msg_push = msg_push_saved;
    impl_current = &impl_regular;
    // Work that is due gets its chance to end as it would have; then whatever remains is
    // cancelled and may still end on its cancelled path. Completions come first: one that the
    // worker left may push the work that follows it.
    for (int round = 0; round < 2; round++)
    {
        if (round == 1)
            regular_reset();
        task_queue_finished_step();
        for (unsigned i = 0; i < passes && task_list_has_due(); i++)
            regular_gather();
    }
    task_queue_finished_step();
    unsigned count = 0;
    queued_task *task;
    while ((task = task_list_pop_front(&tasks_running)) != nullptr)
    {
        count++;
        if (dropped)
            dropped(task);
        if (task->cleanup)
            task->cleanup(task);
        free(task->error);
        free(task->title);
        free(task);
    }
    tasks_running.back = nullptr;
    tasks_finished.back = nullptr;
    impl_regular.msg_push = saved;
    impl_current = nullptr;
    return count;
}

void task_queue_set_threaded(bool on)
{
    task_threaded_enable = on;
}

bool task_queue_is_threaded(void)
{
    return task_threaded_enable;
}

void task_queue_check(void)
{
    bool current_threaded = impl_current == &impl_threaded;
    if (!impl_current || current_threaded != task_threaded_enable)
    {
        if (impl_current)
            impl_current->deinit();
        task_queue_activate(task_threaded_enable ? &impl_threaded : &impl_regular);
    }
    impl_current->gather();
}

bool task_queue_push(queued_task *task)
{
    if (!task || !task->handler)
        return false;
    if (task->type == TASK_TYPE_BLOCKING)
    {
        bool found = false;
        mutex_lock(queue_lock);
        for (queued_task *t = tasks_running.front; t; t = t->next)
        {
            if (t->type == TASK_TYPE_BLOCKING)
            {
                found = true;
                break;
            }
        }
        mutex_unlock(queue_lock);
        if (found)
            return false;
    }
    task_queue_ops()->push(task);
    return true;
}

bool task_queue_find(task_finder_t finder, void *user_data)
{
    return task_queue_ops()->find(finder, user_data);
}

void task_queue_wait(task_condition_t cond, void *data)
{
    task_queue_ops()->wait(cond, data);
}

void task_queue_cancel(queued_task *task)
{
    task_queue_ops()->cancel(task);
}

void task_queue_reset(void)
{
    task_queue_ops()->reset();
}

void task_queue_retrieve(task_retrieve_request *data)
{
    task_queue_ops()->retrieve(data);
}

void task_set_progress(queued_task *task, int8_t progress)
{
    mutex_lock(property_lock);
    task->progress = progress;
    mutex_unlock(property_lock);
}

int8_t task_get_progress(queued_task *task)
{
    mutex_lock(property_lock);
    int8_t progress = task->progress;
    mutex_unlock(property_lock);
    return progress;
}

void task_set_title(queued_task *task, char *title)
{
    mutex_lock(property_lock);
    task->title = title;
    mutex_unlock(property_lock);
}

void task_free_title(queued_task *task)
{
    mutex_lock(property_lock);
    free(task->title);
    task->title = nullptr;
    mutex_unlock(property_lock);
}

void task_set_finished(queued_task *task, bool finished)
{
    mutex_lock(property_lock);
    task->finished = finished;
    mutex_unlock(property_lock);
}

bool task_get_finished(queued_task *task)
{
    mutex_lock(property_lock);
    bool finished = task->finished;
    mutex_unlock(property_lock);
    return finished;
}

void task_set_error(queued_task *task, char *error)
{
    mutex_lock(property_lock);
    task->error = error;
    mutex_unlock(property_lock);
}

const char *task_get_error(queued_task *task)
{
    mutex_lock(property_lock);
    const char *error = task->error;
    mutex_unlock(property_lock);
    return error;
}

bool task_get_mute(queued_task *task)
{
    mutex_lock(property_lock);
    bool mute = task->mute;
    mutex_unlock(property_lock);
    return mute;
}

bool task_get_cancelled(queued_task *task)
{
    mutex_lock(running_lock);
    bool cancelled = task->cancelled;
    mutex_unlock(running_lock);
    return cancelled;
}

void task_set_cancelled(queued_task *task, bool cancelled)
{
    mutex_lock(running_lock);
    task->cancelled = cancelled;
    mutex_unlock(running_lock);
}

void task_set_data(queued_task *task, void *data)
{
    mutex_lock(running_lock);
    task->task_data = data;
    mutex_unlock(running_lock);
}

void *task_get_data(queued_task *task)
{
    mutex_lock(running_lock);
    void *data = task->task_data;
    mutex_unlock(running_lock);
    return data;
}
