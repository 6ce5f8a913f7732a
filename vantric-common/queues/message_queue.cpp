// The on-screen message queue: a max-heap by priority in slots 1 .. next_free - 1.
#include <queues/message_queue.h>

#include <stdlib.h>
#include <string.h>

static char *message_queue_strdup(const char *s)
{
    if (!s)
        return nullptr;
    size_t len = strlen(s);
    char *copy = static_cast<char *>(malloc(len + 1));
    if (copy)
        memcpy(copy, s, len + 1);
    return copy;
}

static void message_queue_copy_text(char *dst, const char *src)
{
    if (!src)
    {
        dst[0] = '\0';
        return;
    }
    size_t len = strlen(src);
    if (len > MESSAGE_QUEUE_TEXT_SIZE - 1)
        len = MESSAGE_QUEUE_TEXT_SIZE - 1;
    memcpy(dst, src, len);
    dst[len] = '\0';
}

static void message_queue_elem_free(message_queue_elem *elem)
{
    free(elem->msg);
    free(elem->title);
    free(elem);
}

void message_queue_initialize(message_queue *queue, size_t capacity)
{
    memset(queue, 0, sizeof(*queue));
    message_queue_elem **elems =
        static_cast<message_queue_elem **>(calloc(capacity + 1, sizeof(*elems)));
    if (!elems)
        return;
    queue->elems = elems;
    queue->next_free = 1;
    queue->slots = capacity + 1;
}

bool message_queue_push(message_queue *queue, const char *msg, unsigned prio, unsigned duration,
                        const char *title, unsigned icon, unsigned category)
{
    if (!queue || !queue->elems || queue->next_free >= queue->slots)
        return false;
    message_queue_elem *elem = static_cast<message_queue_elem *>(calloc(1, sizeof(*elem)));
    if (!elem)
        return false;
    elem->msg = message_queue_strdup(msg);
    elem->title = message_queue_strdup(title);
    if ((msg && !elem->msg) || (title && !elem->title))
    {
        message_queue_elem_free(elem);
        return false;
    }
    // A message of duration 0 would never run out in pull: it is shown for one frame.
    elem->duration = duration ? duration : 1;
    elem->prio = prio;
    elem->icon = icon;
    elem->category = category;

    size_t i = queue->next_free++;
    queue->elems[i] = elem;
    while (i > 1)
    {
        size_t parent = i / 2;
        if (queue->elems[i]->prio <= queue->elems[parent]->prio)
            break;
        message_queue_elem *tmp = queue->elems[i];
        queue->elems[i] = queue->elems[parent];
        queue->elems[parent] = tmp;
        i = parent;
    }
    return true;
}

// Takes the front element out of the heap and restores the heap; the caller frees it.
static message_queue_elem *message_queue_take_front(message_queue *queue)
{
    message_queue_elem *front = queue->elems[1];
    queue->next_free--;
    queue->elems[1] = queue->elems[queue->next_free];
    queue->elems[queue->next_free] = nullptr;

    size_t i = 1;
    for (;;)
    {
        size_t left = 2 * i;
        size_t right = left + 1;
        size_t pick = 0;
        bool left_ok = left < queue->next_free && queue->elems[left]->prio > queue->elems[i]->prio;
        bool right_ok =
            right < queue->next_free && queue->elems[right]->prio > queue->elems[i]->prio;
        if (left_ok && right_ok)
            pick = queue->elems[left]->prio >= queue->elems[right]->prio ? left : right;
        else if (left_ok)
            pick = left;
        else if (right_ok)
            pick = right;
        else
            break;
        message_queue_elem *tmp = queue->elems[i];
        queue->elems[i] = queue->elems[pick];
        queue->elems[pick] = tmp;
        i = pick;
    }
    return front;
}

const char *message_queue_pull(message_queue *queue)
{
    if (!queue || queue->next_free <= 1)
        return nullptr;
    message_queue_elem *front = queue->elems[1];
    if (front->duration > 0)
        front->duration--;
    if (front->duration > 0)
        return front->msg;

    front = message_queue_take_front(queue);
    free(queue->current_msg);
    queue->current_msg = front->msg;
    front->msg = nullptr;
    message_queue_elem_free(front);
    return queue->current_msg;
}

bool message_queue_extract(message_queue *queue, message_queue_entry *entry)
{
    if (!queue || !entry || queue->next_free <= 1)
        return false;
    message_queue_elem *front = message_queue_take_front(queue);
    entry->duration = front->duration;
    entry->prio = front->prio;
    entry->icon = front->icon;
    entry->category = front->category;
    message_queue_copy_text(entry->msg, front->msg);
    message_queue_copy_text(entry->title, front->title);
    message_queue_elem_free(front);
    return true;
}

void message_queue_clear(message_queue *queue)
{
    if (!queue)
        return;
    if (queue->elems)
    {
        for (size_t i = 1; i < queue->next_free; i++)
        {
            if (queue->elems[i])
                message_queue_elem_free(queue->elems[i]);
            queue->elems[i] = nullptr;
        }
        queue->next_free = 1;
    }
    free(queue->current_msg);
    queue->current_msg = nullptr;
}

void message_queue_free(message_queue *queue)
{
    if (!queue)
        return;
    message_queue_clear(queue);
    free(queue->elems);
    memset(queue, 0, sizeof(*queue));
}
