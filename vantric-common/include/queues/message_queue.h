/* On-screen messages waiting to be shown, highest priority first (a binary max-heap). The
 * queue has no lock of its own: its owner serialises every call. */
#ifndef QV_MESSAGE_QUEUE_H
#define QV_MESSAGE_QUEUE_H

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C"
{
#endif

#define MESSAGE_QUEUE_TEXT_SIZE 1024

    typedef struct message_queue_elem
    {
        char *msg;
        char *title;
        unsigned duration;
        unsigned prio;
        unsigned icon;
        unsigned category;
    } message_queue_elem;

    typedef struct message_queue
    {
        char *current_msg;
        message_queue_elem **elems;
        size_t next_free;
        size_t slots;
    } message_queue;

    typedef struct message_queue_entry
    {
        unsigned duration;
        unsigned prio;
        unsigned icon;
        unsigned category;
        char msg[MESSAGE_QUEUE_TEXT_SIZE];
        char title[MESSAGE_QUEUE_TEXT_SIZE];
    } message_queue_entry;

    /* Room for capacity messages. On allocation failure the record stays zero and every push is
     * refused. */
    void message_queue_initialize(message_queue *queue, size_t capacity);
    /* False when the queue is full or memory is short. A duration of 0 counts as 1 frame. */
    bool message_queue_push(message_queue *queue, const char *msg, unsigned prio, unsigned duration,
                            const char *title, unsigned icon, unsigned category);
    /* The front message's text, counting down its duration; when it runs out the message is
     * removed and its text stays valid (as current_msg) until the next removal by a pull or a
     * clear. Null when empty. */
    const char *message_queue_pull(message_queue *queue);
    /* Removes the front message into entry; false when empty or entry is null. */
    bool message_queue_extract(message_queue *queue, message_queue_entry *entry);
    void message_queue_clear(message_queue *queue);
    void message_queue_free(message_queue *queue);

    static inline size_t message_queue_size(const message_queue *queue)
    {
        return queue->next_free ? queue->next_free - 1 : 0;
    }

#ifdef __cplusplus
}
#endif

#endif
