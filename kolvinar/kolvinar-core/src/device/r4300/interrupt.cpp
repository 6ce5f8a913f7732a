/*
 * Keeps the machine's timed events in a linked list ordered by distance from Count, and serves the
 * one at the head. Nodes come from a fixed pool. next_interrupt and cycle_count mirror the head,
 * so whatever changes the head or Count has to refresh them, mostly through update_next_from_head.
 * gen_interrupt first deals with state loads, resets and pending jumps, then hands the head event
 * to its handler, which may queue the next occurrence and enter an exception. A full reset, an NMI
 * and a state load rebuild the queue from nothing.
 */
#include "device/r4300/interrupt.h"

#include <stdlib.h>
#include <string.h>

#include "device/r4300/r4300_core.h"
#include "device/r4300/r4300_machine.h"

/* Node pool */

static struct node *alloc_node(struct pool *p)
{
    // The stack holds free nodes from index upwards, so index is also the number of nodes in use,
    // and the pool is exhausted when it reaches the size.
    if (p->index >= INTERRUPT_NODES_COUNT)
    {
        return NULL;
    }
    return p->stack[p->index++];
}

static void free_node(struct pool *p, struct node *n)
{
    // An index of 0 means that no node is out, so there is no slot below to put one back in.
    if (p->index == 0 || n == NULL)
    {
        return;
    }
    p->stack[--p->index] = n;
}

static void clear_pool(struct pool *p)
{
    for (size_t i = 0; i < INTERRUPT_NODES_COUNT; ++i)
    {
        p->stack[i] = &p->nodes[i];
    }
    p->index = 0;
}

// next_interrupt and cycle_count keep their old values here; the first insertion into the empty
// queue sets them again.
static void clear_queue(struct interrupt_queue *q)
{
    q->first = NULL;
    clear_pool(&q->pool);
}

static inline uint32_t *cp0_regs_of(struct cp0 *cp0)
{
    return cp0->new_dynarec_hot_state->cp0_regs;
}

/* Event ordering relative to the current Count (or to the overdue head). */
static int before_event(const struct cp0 *cp0, uint32_t evt1, uint32_t evt2)
{
    // Distances are taken modulo 2^32, so order survives the wrap of Count: from 0xFFFFFFF0, an
    // event at 0x10 is 0x20 away and comes after one at 0xFFFFFFF8, 8 away. With an overdue head
    // the distance starts at the head instead: at Count 105 with a head at 100, cycle_count is 5
    // and ref is 100. Measured from 105, that head would seem almost a full period away, and new
    // events would be put before it.
    const struct new_dynarec_hot_state *hot = cp0->new_dynarec_hot_state;
    const uint32_t count = hot->cp0_regs[CP0_COUNT_REG];
    const uint32_t ref = (hot->cycle_count > 0) ? count - (uint32_t)hot->cycle_count : count;
    return (evt1 - ref) < (evt2 - ref);
}

static void update_next_from_head(struct cp0 *cp0)
{
    struct new_dynarec_hot_state *hot = cp0->new_dynarec_hot_state;
    if (cp0->q.first != NULL)
    {
        hot->next_interrupt = cp0->q.first->data.count;
        // Negative while the head lies ahead, zero or more once it is due: Count 1000 with a head
        // at 1500 gives -500.
        hot->cycle_count = (int)(hot->cp0_regs[CP0_COUNT_REG] - cp0->q.first->data.count);
    }
    else
    {
        hot->next_interrupt = 0;
        hot->cycle_count = 0;
    }
}

/* Every clearing of the queue puts the frame bound back. */
static void add_frame_bound(struct cp0 *cp0)
{
    if (cp0->frame_bound_delay != 0)
    {
        add_interrupt_event(cp0, FRAME_BOUND_INT, cp0->frame_bound_delay);
    }
}

void init_interrupt(struct cp0 *cp0)
{
    clear_queue(&cp0->q);
    add_interrupt_event_count(cp0, SPECIAL_INT, 0x80000000u);
    add_interrupt_event_count(cp0, COMPARE_INT, 0);
    add_frame_bound(cp0);
}

// Queues an event at an absolute Count value. A second event of the same type is reported but
// still queued. When the pool is empty the event is dropped with an error message.
void add_interrupt_event_count(struct cp0 *cp0, int type, uint32_t count)
{
    struct interrupt_queue *q = &cp0->q;

    if (get_event(q, type) != NULL)
    {
        DebugMessage(KV64MSG_WARNING, "two events of type 0x%x in interrupt queue", type);
    }

    struct node *event = alloc_node(&q->pool);
    if (event == NULL)
    {
        DebugMessage(KV64MSG_ERROR, "Failed to allocate node for new interrupt event");
        return;
    }
    event->data.type = type;
    event->data.count = count;
    event->next = NULL;

    if (q->first == NULL)
    {
        q->first = event;
        update_next_from_head(cp0);
    }
    else if (before_event(cp0, count, q->first->data.count))
    {
        event->next = q->first;
        q->first = event;
        update_next_from_head(cp0);
    }
    else
    {
        // The comparison is strict, so an event goes behind those already queued for the same
        // count, and equal counts are served in order of arrival. The head stays the same here, so
        // its mirror needs no refresh.
        struct node *e = q->first;
        while (e->next != NULL && !before_event(cp0, count, e->next->data.count))
        {
            e = e->next;
        }
        event->next = e->next;
        e->next = event;
    }
}

void add_interrupt_event(struct cp0 *cp0, int type, uint32_t delay)
{
    add_interrupt_event_count(cp0, type, cp0_regs_of(cp0)[CP0_COUNT_REG] + delay);
}

void remove_interrupt_event(struct cp0 *cp0)
{
    struct node *e = cp0->q.first;
    if (e == NULL)
    {
        return;
    }
    cp0->q.first = e->next;
    free_node(&cp0->q.pool, e);
    update_next_from_head(cp0);
}

// Returns a pointer into the queued node, not a copy, so it is good only while that event stays
// queued. With several events of the type, the earliest is found.
unsigned int *get_event(const struct interrupt_queue *q, int type)
{
    for (struct node *e = q->first; e != NULL; e = e->next)
    {
        if (e->data.type == type)
        {
            return &e->data.count;
        }
    }
    return NULL;
}

int get_next_event_type(const struct interrupt_queue *q)
{
    return (q->first == NULL) ? 0 : q->first->data.type;
}

// Unlinks the first event of the type, or does nothing if there is none. Only the queue is passed,
// so if the head goes, next_interrupt and cycle_count still describe it until
// update_next_from_head runs.
void remove_event(struct interrupt_queue *q, int type)
{
    struct node *prev = NULL;
    for (struct node *e = q->first; e != NULL; prev = e, e = e->next)
    {
        if (e->data.type == type)
        {
            if (prev == NULL)
            {
                q->first = e->next;
            }
            else
            {
                prev->next = e->next;
            }
            free_node(&q->pool, e);
            return;
        }
    }
}

void reschedule_interrupt_event(struct cp0 *cp0, int type, uint32_t delay)
{
    remove_event(&cp0->q, type);
    add_interrupt_event(cp0, type, delay);
    // Needed when the old event was the head and the new one is not: the insertion then leaves the
    // mirror alone.
    update_next_from_head(cp0);
}

void restart_frame_bound(struct cp0 *cp0)
{
    if (cp0->frame_bound_delay != 0)
    {
        reschedule_interrupt_event(cp0, FRAME_BOUND_INT, cp0->frame_bound_delay);
    }
}

/* Adds the timer event at Compare as seen one instruction ahead, so that a Compare equal to the
   current Count lies a full period away. */
static void add_compare_event(struct cp0 *cp0)
{
    struct new_dynarec_hot_state *hot = cp0->new_dynarec_hot_state;
    uint32_t *regs = hot->cp0_regs;

    // With Count and Compare both 100 and count_per_op 2, the event is seen from 102 and lies
    // 0xFFFFFFFE away, behind the others. cycle_count moves by the same amount so that an overdue
    // head still gives the same reference point.
    regs[CP0_COUNT_REG] += cp0->count_per_op;
    hot->cycle_count += (int)cp0->count_per_op;
    add_interrupt_event_count(cp0, COMPARE_INT, regs[CP0_COMPARE_REG]);
    regs[CP0_COUNT_REG] -= cp0->count_per_op;
    if (cp0->q.first != NULL)
    {
        // An insertion at the head worked out cycle_count from the advanced Count, so it is taken
        // again from the restored one.
        hot->cycle_count = (int)(regs[CP0_COUNT_REG] - cp0->q.first->data.count);
    }
}

void set_compare_event(struct cp0 *cp0)
{
    const uint32_t *regs = cp0_regs_of(cp0);
    remove_event(&cp0->q, COMPARE_INT);
    // The insertion below measures from cycle_count, which must not still describe a removed head.
    update_next_from_head(cp0);
    /* Queued at Compare, so that a Compare a count ahead is reached at the next instruction; one
       equal to Count falls due at once, and that first match is passed over. */
    add_interrupt_event_count(cp0, COMPARE_INT, regs[CP0_COMPARE_REG]);
    // compare_int_handler reads this flag and clears it on the first match.
    cp0->compare_equal_when_written = regs[CP0_COMPARE_REG] == regs[CP0_COUNT_REG];
    update_next_from_head(cp0);
}

// Moves Count to base and shifts the queued events with it, keeping their distances and so their
// order: an event at 1500 with Count 1000 goes to 500 for base 0. The timer and SPECIAL_INT are
// tied to absolute Count values, so they are taken out first and queued afresh.
void translate_event_queue(struct cp0 *cp0, uint32_t base)
{
    uint32_t *regs = cp0_regs_of(cp0);

    remove_event(&cp0->q, COMPARE_INT);
    remove_event(&cp0->q, SPECIAL_INT);
    cp0->compare_equal_when_written = 0;

    for (struct node *e = cp0->q.first; e != NULL; e = e->next)
    {
        e->data.count = (e->data.count - regs[CP0_COUNT_REG]) + base;
    }
    regs[CP0_COUNT_REG] = base;
    /* Keep next_interrupt/cycle_count in step with the rebased head before inserting. */
    update_next_from_head(cp0);

    add_interrupt_event_count(cp0, SPECIAL_INT, (~base) & 0x80000000u);
    add_compare_event(cp0);
}

// Writes each event as two little-endian words, type then count, and ends with the word
// 0xFFFFFFFF. Returns the bytes written, terminator included: two saved events give 20.
int save_eventqueue_infos(struct cp0 *cp0, char *buf)
{
    size_t len = 0;
    const size_t max_words = EVENTQUEUE_AREA_SIZE / 4;
    size_t words = 0;

    // Room is needed for the two words of this event and the terminator; events beyond that are
    // left out.
    for (struct node *e = cp0->q.first; e != NULL && words + 3 <= max_words; e = e->next)
    {
        const uint32_t type = (uint32_t)e->data.type;
        if (type == FRAME_BOUND_INT)
        {
            continue; /* the host's pacing, not the machine's */
        }
        const uint32_t count = e->data.count;
        for (int b = 0; b < 4; ++b)
            buf[len + b] = (char)((type >> (8 * b)) & 0xFF);
        for (int b = 0; b < 4; ++b)
            buf[len + 4 + b] = (char)((count >> (8 * b)) & 0xFF);
        len += 8;
        words += 2;
    }
    for (int b = 0; b < 4; ++b)
        buf[len + b] = (char)0xFF;
    len += 4;
    return (int)len;
}

static uint32_t read_le32(const char *p)
{
    // Unsigned bytes keep values from 0x80 up from being sign-extended, and reading bytewise makes
    // host byte order and alignment irrelevant.
    const unsigned char *u = (const unsigned char *)p;
    return (uint32_t)u[0] | ((uint32_t)u[1] << 8) | ((uint32_t)u[2] << 16) | ((uint32_t)u[3] << 24);
}

// Rebuilds the queue from the saved pairs. Count must already hold its restored value, since the
// insertions order events by it and SPECIAL_INT is placed from it.
void load_eventqueue_infos(struct cp0 *cp0, const char *buf)
{
    uint32_t *regs = cp0_regs_of(cp0);
    size_t len = 0;
    int pairs = 0;

    clear_queue(&cp0->q);
    /* The area holds at most EVENTQUEUE_AREA_SIZE bytes: stop there even without a terminator. */
    while (len + 8 <= EVENTQUEUE_AREA_SIZE)
    {
        const uint32_t type = read_le32(buf + len);
        if (type == 0xFFFFFFFFu)
        {
            break;
        }
        const uint32_t count = read_le32(buf + len + 4);
        if (type != FRAME_BOUND_INT)
        {
            add_interrupt_event_count(cp0, (int)type, count);
        }
        len += 8;
        ++pairs;
    }
    if (pairs > 0)
    {
        // A saved SPECIAL_INT is dropped in favour of the one worked out from Count below, so that
        // only one is queued.
        remove_event(&cp0->q, SPECIAL_INT);
    }
    add_interrupt_event_count(cp0, SPECIAL_INT, (~regs[CP0_COUNT_REG]) & 0x80000000u);
    add_frame_bound(cp0);
}

unsigned int add_random_interrupt_time(struct r4300_core *r4300)
{
    if (r4300->randomize_interrupt == 0)
    {
        return 0;
    }
    // Gives 0 to 63.
    return (unsigned int)rand() & 0x3F;
}

// Sets or clears pending bits in Cause. If an enabled interrupt is then pending, the exception is
// not entered here: a CHECK_INT due at once is queued, and gen_interrupt delivers it.
void r4300_check_interrupt(struct r4300_core *r4300, uint32_t cause_ip, int set_cause)
{
    struct new_dynarec_hot_state *hot = &r4300->new_dynarec_hot_state;
    uint32_t *regs = hot->cp0_regs;
    struct cp0 *cp0 = &r4300->cp0;

    if (set_cause)
    {
        regs[CP0_CAUSE_REG] |= cause_ip;
    }
    else
    {
        regs[CP0_CAUSE_REG] &= ~cause_ip;
    }

    // The low three bits of Status must be exactly IE: with EXL or ERL also set (3 or 5, say)
    // interrupts are held off. Bits 8 to 15 of Cause and Status are the pending and mask bits.
    if ((regs[CP0_STATUS_REG] & 7) != 1 ||
        (regs[CP0_CAUSE_REG] & regs[CP0_STATUS_REG] & 0xFF00) == 0)
    {
        return;
    }

    struct node *event = alloc_node(&cp0->q.pool);
    if (event == NULL)
    {
        DebugMessage(KV64MSG_ERROR, "Failed to allocate node for new interrupt event");
        return;
    }
    event->data.type = CHECK_INT;
    event->data.count = regs[CP0_COUNT_REG];
    // Linked in directly, ahead of even an overdue head, which add_interrupt_event_count would
    // have kept first.
    event->next = cp0->q.first;
    cp0->q.first = event;
    hot->next_interrupt = regs[CP0_COUNT_REG];
    hot->cycle_count = 0;
}

// Unlike r4300_check_interrupt, enters the exception at once. When interrupts are masked or held
// off, the Cause bit stays set and the interrupt remains pending.
void raise_maskable_interrupt(struct r4300_core *r4300, uint32_t cause_ip)
{
    uint32_t *regs = r4300->new_dynarec_hot_state.cp0_regs;

    regs[CP0_CAUSE_REG] |= cause_ip;
    if ((regs[CP0_CAUSE_REG] & regs[CP0_STATUS_REG] & 0xFF00) == 0)
    {
        return;
    }
    if ((regs[CP0_STATUS_REG] & 7) != 1)
    {
        return;
    }
    cp0_set_exception_cause(regs, CP0_CAUSE_EXCCODE_INT);
    exception_general(r4300);
}

static void call_handler(struct cp0 *cp0, int slot)
{
    const struct interrupt_handler *h = &cp0->interrupt_handlers[slot];
    if (h->callback != NULL)
    {
        h->callback(h->opaque);
    }
}

void gen_interrupt(struct r4300_core *r4300)
{
    struct cp0 *cp0 = &r4300->cp0;
    struct new_dynarec_hot_state *hot = &r4300->new_dynarec_hot_state;

    /* Whatever is taken here may change what a polling loop reads. */
    r4300->poll.reads |= POLL_EVENT;

    if (hot->stop == 1)
    {
        g_gs_vi_counter = 0;
    }

    // A load or a reset replaces the machine's state, so it waits until no unsafe bit is set, and
    // the function returns without serving an event.
    if (cp0->interrupt_unsafe_state == 0)
    {
        if (savestates_get_job() == savestates_job_load)
        {
            savestates_load();
            return;
        }
        if (r4300->reset_hard_job)
        {
            call_handler(cp0, 11);
            return;
        }
    }

    if (r4300->skip_jump)
    {
        // Zero means no jump is pending. The field is cleared before the jump so that it is taken
        // once; the due event stays queued meanwhile.
        const uint32_t dest = r4300->skip_jump;
        r4300->skip_jump = 0;
        update_next_from_head(cp0);
        cp0->last_addr = dest;
        generic_jump_to(r4300, dest);
        /* An exception in a delay slot that is to serve the due events goes on to them here, at
           the vector, as a jump's own check does. */
        if (!r4300->serve_events || hot->cycle_count < 0 || hot->stop)
        {
            return;
        }
    }
    r4300->serve_events = 0;

    if (cp0->q.first == NULL)
    {
        return;
    }
    r4300->exceptions_unserved = 0;

    const int type = cp0->q.first->data.type;
    switch (type)
    {
        case VI_INT:
            call_handler(cp0, 0);
            break;
        // This event is still at the head when its handler runs; special_int_handler takes it off
        // itself.
        case SPECIAL_INT:
            call_handler(cp0, 5);
            break;
        case COMPARE_INT:
        case CHECK_INT:
        case SI_INT:
        case PI_INT:
        case AI_INT:
        case SP_INT:
        case DP_INT:
        case HW2_INT:
        case NMI_INT:
        case FRAME_BOUND_INT:
        {
            // The slot is the number of the type's single set bit: type 8 gives slot 3.
            int slot = 0;
            while ((1 << slot) != type)
            {
                ++slot;
            }
            // Taken off before the call, because a handler may queue the same type again, as
            // compare_int_handler does.
            remove_interrupt_event(cp0);
            call_handler(cp0, slot);
            break;
        }
        default:
            DebugMessage(KV64MSG_ERROR, "Unknown interrupt queue event type %.8X.", type);
            // load_eventqueue_infos accepts types it does not know, so one can arrive here. It
            // must leave the head or it would stay due.
            remove_interrupt_event(cp0);
            cp0_set_exception_cause(hot->cp0_regs, CP0_CAUSE_EXCCODE_INT);
            exception_general(r4300);
            break;
    }

    // A job asked for while the handler handed control to the frontend is taken here, before
    // the machine runs on: a load then discards nothing the machine has done since.
    if (cp0->interrupt_unsafe_state == 0 && savestates_get_job() == savestates_job_save)
    {
        savestates_save();
    }
    else if (cp0->interrupt_unsafe_state == 0 && savestates_get_job() == savestates_job_load)
    {
        savestates_load();
    }
}

/* Handlers owned by the processor. The machine record starts with the processor record. */

void compare_int_handler(void *opaque)
{
    struct r4300_core *r4300 = (struct r4300_core *)opaque;
    // The next match is queued first, so it is there whether this one raises the interrupt or is
    // passed over.
    add_compare_event(&r4300->cp0);
    if (r4300->cp0.compare_equal_when_written)
    {
        /* The match of a Compare written with the Count it equals: Count has not come to it. */
        r4300->cp0.compare_equal_when_written = 0;
        return;
    }
    raise_maskable_interrupt(r4300, CP0_CAUSE_IP7);
}

void check_int_handler(void *opaque)
{
    struct r4300_core *r4300 = (struct r4300_core *)opaque;
    cp0_set_exception_cause(r4300->new_dynarec_hot_state.cp0_regs, CP0_CAUSE_EXCCODE_INT);
    exception_general(r4300);
}

// Places the next event at the start of the other half of Count's range: 0x80000000 leads to 0,
// and 0 to 0x80000000. The head is thus at most 0x80000000 ahead, which keeps the signed
// cycle_count negative until an event is due.
void special_int_handler(void *opaque)
{
    struct cp0 *cp0 = (struct cp0 *)opaque;
    remove_interrupt_event(cp0);
    add_interrupt_event_count(cp0, SPECIAL_INT, (~cp0_regs_of(cp0)[CP0_COUNT_REG]) & 0x80000000u);
}

void nmi_int_handler(void *opaque)
{
    struct device *dev = (struct device *)opaque;
    struct r4300_core *r4300 = &dev->r4300;
    uint32_t *regs = r4300->new_dynarec_hot_state.cp0_regs;

    reset_pif(&dev->pif, 1);
    regs[CP0_CAUSE_REG] = 0;
    // Sets ERL and bits 20 and 22, and clears bits 19 and 21. With ERL set, maskable interrupts
    // are held off.
    regs[CP0_STATUS_REG] = (regs[CP0_STATUS_REG] & 0xFF87FFFB) | 0x00500004;
    pif_bootrom_hle_execute(dev);
    // Must come before the queue is rebuilt, since insertions are measured from Count.
    regs[CP0_COUNT_REG] = 0;
    g_gs_vi_counter = 0;

    clear_queue(&r4300->cp0.q);
    add_interrupt_event_count(&r4300->cp0, SPECIAL_INT, 0x80000000u);
    add_interrupt_event_count(&r4300->cp0, COMPARE_INT, 0);
    add_interrupt_event_count(&r4300->cp0, VI_INT, dev->vi.delay + regs[CP0_COUNT_REG]);
    add_frame_bound(&r4300->cp0);

    dev->ai.regs[AI_STATUS_REG] = 0;

    regs[CP0_ERROREPC_REG] = *r4300_pc(r4300);
    invalidate_r4300_cached_code(r4300, 0, 0);
    if (r4300->delay_slot == 1 || r4300->delay_slot == 3)
    {
        // In a delay slot ErrorEPC names the branch, 4 bytes back: 0x80001004 becomes 0x80001000.
        // Both pc and delay_slot have to be read before they are changed below.
        regs[CP0_ERROREPC_REG] -= 4;
    }
    r4300->delay_slot = 0;

    r4300->cp0.last_addr = 0xA4000040;
    generic_jump_to(r4300, 0xA4000040);
}

void reset_hard_handler(void *opaque)
{
    struct device *dev = (struct device *)opaque;
    struct r4300_core *r4300 = &dev->r4300;
    struct new_dynarec_hot_state *hot = &r4300->new_dynarec_hot_state;

    poweron_device(dev);
    pif_bootrom_hle_execute(dev);
    r4300->cp0.last_addr = 0xA4000040;
    hot->next_interrupt = 624999;
    hot->cycle_count = 0;

    clear_queue(&r4300->cp0.q);
    add_interrupt_event_count(&r4300->cp0, SPECIAL_INT, 0x80000000u);
    add_interrupt_event_count(&r4300->cp0, COMPARE_INT, 0);
    add_frame_bound(&r4300->cp0);

    invalidate_r4300_cached_code(r4300, 0, 0);
    hot->pc = &r4300->interp_PC;

    // Modes above the interpreter rebuild the recompiler; if that fails, the machine is told to
    // stop.
    if (r4300->emumode > EMUMODE_INTERPRETER)
    {
        new_dynarec_cleanup();
        if (!new_dynarec_init(r4300))
        {
            hot->stop = 1;
        }
    }
    generic_jump_to(r4300, r4300->cp0.last_addr);
}
