// Rewind: a ring buffer of differences between consecutive states.
#ifndef QUORVANE_REWIND_H
#define QUORVANE_REWIND_H

#include <cstddef>
#include <cstdint>

struct rewind_manager
{
    uint8_t *data;
    uint8_t *head;
    uint8_t *tail;
    uint8_t *thisblock;
    uint8_t *nextblock;
    size_t capacity;
    size_t blocksize;
    size_t maxcompsize;
    uint32_t entries;
    bool thisblock_valid;
};
typedef struct rewind_manager state_manager_t;

state_manager_t *state_manager_new(size_t state_size, size_t buffer_size);
void state_manager_destroy(state_manager_t *mgr);
uint8_t *state_manager_push_where(state_manager_t *mgr);
void state_manager_push_do(state_manager_t *mgr);
bool state_manager_pop(state_manager_t *mgr, const uint8_t **out);
size_t state_manager_raw_compress(const uint8_t *older, const uint8_t *newer, size_t len,
                                  uint8_t *out);
size_t state_manager_find_change(const uint8_t *a, const uint8_t *b);

// The rewind buffer of the running content: none (and a state size of 0) while rewind is off.
struct rewind_state_t
{
    state_manager_t *manager;
    // The size of one serialized state, which every block of the buffer holds.
    size_t state_size;
};

rewind_state_t *rewind_state_get_ptr(void);

void rewind_init(rewind_state_t *rw, uint64_t buffer_size);
void rewind_deinit(rewind_state_t *rw);
// One frame of the run loop: true when a message should be shown (message and duration filled).
bool state_manager_check_rewind(rewind_state_t *rw, bool pressed, unsigned granularity, bool paused,
                                char *msg, size_t msg_size, unsigned *duration);
bool rewind_frame_is_reversed(void);

#endif
