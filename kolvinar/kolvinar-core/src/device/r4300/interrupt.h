#pragma once

#include <stddef.h>
#include <stdint.h>

struct r4300_core;
struct cp0;

enum
{
    VI_INT = 0x001,
    COMPARE_INT = 0x002,
    CHECK_INT = 0x004,
    SI_INT = 0x008,
    PI_INT = 0x010,
    SPECIAL_INT = 0x020,
    AI_INT = 0x040,
    SP_INT = 0x080,
    DP_INT = 0x100,
    HW2_INT = 0x200,
    NMI_INT = 0x400,
    /* Ends a frame when no vertical interrupt came for a frame's worth of Count (handler slot 12;
       slot 11 is the hard reset, which is not an event). Never part of a save state. */
    FRAME_BOUND_INT = 0x1000
};

enum
{
    INTERRUPT_NODES_COUNT = 16,
    EVENTQUEUE_AREA_SIZE = 1024
};

struct interrupt_event
{
    int type;
    uint32_t count;
};

struct node
{
    struct interrupt_event data;
    struct node *next;
};

struct pool
{
    struct node nodes[INTERRUPT_NODES_COUNT];
    struct node *stack[INTERRUPT_NODES_COUNT];
    size_t index;
};

struct interrupt_queue
{
    struct pool pool;
    struct node *first;
};

struct interrupt_handler
{
    void *opaque;
    void (*callback)(void *);
};

void init_interrupt(struct cp0 *cp0);

void add_interrupt_event(struct cp0 *cp0, int type, uint32_t delay);
void add_interrupt_event_count(struct cp0 *cp0, int type, uint32_t count);
void remove_interrupt_event(struct cp0 *cp0);
unsigned int *get_event(const struct interrupt_queue *q, int type);
int get_next_event_type(const struct interrupt_queue *q);
void remove_event(struct interrupt_queue *q, int type);
/* Moves the event of that type (added when missing) to `delay` Count units from now. */
void reschedule_interrupt_event(struct cp0 *cp0, int type, uint32_t delay);
/* Moves the frame bound to a full frame_bound_delay from now (nothing when there is none). */
void restart_frame_bound(struct cp0 *cp0);
void translate_event_queue(struct cp0 *cp0, uint32_t base);
/* Moves the timer event to Compare after a write of Compare: Count matches it when it comes to
   the value, so a Compare equal to Count at this instruction is reached only a full period later
   (the boot code's zeroing of Count then Compare raises no timer interrupt), and one a count
   ahead at the next instruction. */
void set_compare_event(struct cp0 *cp0);

/* Writes (type, count) pairs and a 0xFFFFFFFF terminator as host words; returns the bytes written.
 */
int save_eventqueue_infos(struct cp0 *cp0, char *buf);
/* Reads at most EVENTQUEUE_AREA_SIZE bytes from buf. */
void load_eventqueue_infos(struct cp0 *cp0, const char *buf);

unsigned int add_random_interrupt_time(struct r4300_core *r4300);

void r4300_check_interrupt(struct r4300_core *r4300, uint32_t cause_ip, int set_cause);
void raise_maskable_interrupt(struct r4300_core *r4300, uint32_t cause_ip);

void gen_interrupt(struct r4300_core *r4300);

void compare_int_handler(void *opaque);
void check_int_handler(void *opaque);
void special_int_handler(void *opaque);
void nmi_int_handler(void *opaque);
void reset_hard_handler(void *opaque);
