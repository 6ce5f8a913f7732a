/* The background task queue. A task's handler is stepped until the task marks itself finished;
 * then the queue announces the result, calls the completion callback and frees the task on the
 * main thread. Handlers run either on the main thread inside task_queue_check (regular mode) or
 * on one worker thread (threaded mode); both modes share the same task lists. */
#ifndef QV_TASK_QUEUE_H
#define QV_TASK_QUEUE_H

#include <stdarg.h>
#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C"
{
#endif

    enum task_type
    {
        TASK_TYPE_NONE = 0,
        /* At most one blocking task is in the running list at a time. */
        TASK_TYPE_BLOCKING = 1
    };

    typedef struct queued_task queued_task;

    typedef void (*task_handler_t)(queued_task *task);
    typedef void (*task_callback_t)(queued_task *task, void *task_data, void *user_data,
                                    const char *error);
    typedef bool (*task_finder_t)(queued_task *task, void *user_data);
    /* True to go on waiting. */
    typedef bool (*task_condition_t)(void *data);
    typedef void (*task_queue_msg_t)(queued_task *task, const char *msg, unsigned prio,
                                     unsigned duration, bool flush);
    /* Fills the element; true keeps it in the result. */
    typedef bool (*task_retriever_t)(queued_task *task, void *element);

    struct queued_task
    {
        /* Earliest start in microseconds of cpu_features_get_time_usec; 0 = at once. */
        int64_t when;
        task_handler_t handler;
        task_callback_t callback;
        task_handler_t cleanup;
        void *task_data;
        void *user_data;
        void *state;
        /* Owned by the queue once set. */
        char *error;
        task_handler_t progress_cb;
        /* Owned by the queue once set. */
        char *title;
        void *frontend_data;
        queued_task *next;
        /* 0..100 is a percentage; anything else (handlers use -1) means unknown. */
        int8_t progress;
        int32_t ident;
        uint32_t type;
        uint8_t instant_title;
        uint8_t finished;
        uint8_t cancelled;
        uint8_t mute;
    };

    typedef struct task_retrieve_item
    {
        struct task_retrieve_item *next;
        void *data;
    } task_retrieve_item;

    typedef struct task_retrieve_request
    {
        /* Head of the result list: null on entry; the caller frees each node and its data. */
        task_retrieve_item *list;
        task_handler_t handler;
        task_retriever_t func;
        size_t element_size;
    } task_retrieve_request;

    typedef struct task_queue_impl
    {
        task_queue_msg_t msg_push;
        void (*push)(queued_task *task);
        void (*cancel)(queued_task *task);
        void (*reset)(void);
        void (*wait)(task_condition_t cond, void *data);
        void (*gather)(void);
        bool (*find)(task_finder_t finder, void *user_data);
        void (*retrieve)(task_retrieve_request *data);
        void (*init)(void);
        void (*deinit)(void);
        const char *ident;
    } task_queue_impl;

    /* A zeroed task with the next ident; null when out of memory. */
    queued_task *task_init(void);

    void task_queue_init(bool threaded, task_queue_msg_t msg_push);
    void task_queue_deinit(void);
    /* For the end of the program: stops the queue, lets the due tasks run up to `passes` steps,
     * then cancels every task left and gives the due ones up to `passes` more steps to end on
     * their cancelled path (completions run as usual). The tasks still queued after that are
     * dropped: `dropped` (if set) sees each, then its cleanup runs and it is freed. Returns the
     * number dropped; no implementation is current afterwards. */
    unsigned task_queue_shutdown(unsigned passes, task_handler_t dropped);
    void task_queue_set_threaded(bool on);
    bool task_queue_is_threaded(void);
    /* Once per run-loop iteration on the main thread: switches mode when the wanted mode changed,
     * then steps (regular) or collects (threaded) the tasks. */
    void task_queue_check(void);
    /* False (task stays the caller's) when a blocking task is pushed while another is running. */
    bool task_queue_push(queued_task *task);
    bool task_queue_find(task_finder_t finder, void *user_data);
    /* Runs the queue until no task due at once remains or cond returns false. */
    void task_queue_wait(task_condition_t cond, void *data);
    void task_queue_cancel(queued_task *task);
    void task_queue_reset(void);
    void task_queue_retrieve(task_retrieve_request *data);

    /* Announces a task's state through the message callback (nothing for muted or untitled tasks).
     */
    void task_queue_push_progress(queued_task *task);
    void task_queue_msg_push(queued_task *task, unsigned prio, unsigned duration, bool flush,
                             const char *fmt, ...) __attribute__((format(printf, 5, 6)));

    /* Task properties, safe from handlers on the worker and callbacks on the main thread. */
    void task_set_progress(queued_task *task, int8_t progress);
    int8_t task_get_progress(queued_task *task);
    /* Takes ownership of title; the old one is not freed (use task_free_title first). */
    void task_set_title(queued_task *task, char *title);
    void task_free_title(queued_task *task);
    void task_set_finished(queued_task *task, bool finished);
    bool task_get_finished(queued_task *task);
    /* Takes ownership of error. */
    void task_set_error(queued_task *task, char *error);
    const char *task_get_error(queued_task *task);
    bool task_get_mute(queued_task *task);
    bool task_get_cancelled(queued_task *task);
    void task_set_cancelled(queued_task *task, bool cancelled);
    void task_set_data(queued_task *task, void *data);
    void *task_get_data(queued_task *task);

#ifdef __cplusplus
}
#endif

#endif
