/* Polling loops: a short loop that only reads, waiting for a value that changes with time or at
 * an event (the VI's current line, an interrupt or DMA bit, a word of RDRAM that a DMA or an
 * interrupt handler writes). Every engine runs such a loop as written, and at the end of each
 * turn lets Count move on by as many whole turns as would read exactly what the turn that just
 * ended read: up to the next change of a time-dependent register or the next event, whichever
 * comes first. The loop then runs its next turn itself, so the program sees every value it would
 * have seen, at the same Count. */
#pragma once

#include <stddef.h>
#include <stdint.h>

struct r4300_core;
struct vi_controller;
struct ai_controller;

/* Words of the longest loop recognised (its head to its branch's delay slot). */
enum
{
    POLL_LOOP_MAX_WORDS = 10
};

/* Classes of the reads made since the last turn check. */
enum
{
    POLL_READ_VI_CURRENT = 0x1, /* VI_CURRENT_REG: the half-line counter */
    POLL_READ_AI_LEN = 0x2,     /* AI_LEN_REG: the length left of the playing buffer */
    POLL_READ_OTHER =
        0x4,         /* anything else outside RDRAM and the registers that change only at events */
    POLL_EVENT = 0x8 /* an event was taken: the turn's reads may predate it */
};

struct poll_state
{
    /* The loop whose turn ended last, and Count then. */
    uint32_t head;
    uint32_t count;
    uint32_t reads;
    /* Count units skipped, and how many times, since power-on (the last reset). */
    uint64_t skipped;
    uint64_t skips;
    /* The devices whose registers change with time (none: their reads are never skipped). */
    const struct vi_controller *vi;
    const struct ai_controller *ai;
};

/* Set to 0 to run every turn of every loop (the engines then recognise no loop either). */
extern int r4300_poll_skip_enabled;

/* Whether words[0..n-1] (a loop's head to its branch's delay slot, the branch at n-2 jumping back
   to words[0]) make a polling loop: a conditional branch, loads and register arithmetic only, each
   register either left alone by the loop or written in a turn before the turn reads it (so that
   a turn's results depend only on what it loads). */
int poll_loop_recognize(const uint32_t *words, size_t n);

/* The class of a read of physical address `phys` outside RDRAM. */
uint32_t poll_read_class(uint32_t phys);

static inline void poll_note_read(struct poll_state *ps, uint32_t address)
{
    const uint32_t phys = address & 0x1FFFFFFFu;
    if (phys >= 0x03F00000u)
    {
        ps->reads |= poll_read_class(phys);
    }
}

/* A turn of the recognised loop at `head`, `period` Count units long, ended here: Count (and the
   cycle counter) are current at the branch back to the head, after any event due there. Moves
   Count on when the turn before ran whole and uninterrupted and what it read holds still. */
void poll_turn(struct r4300_core *r4300, uint32_t head, uint32_t period);

void poll_reset(struct poll_state *ps);
