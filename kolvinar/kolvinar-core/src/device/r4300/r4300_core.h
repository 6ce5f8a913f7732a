#pragma once

#include <stddef.h>
#include <stdint.h>

#include "device/r4300/cp0.h"
#include "device/r4300/cp1.h"
#include "device/r4300/interrupt.h"
#include "device/r4300/poll_loop.h"
#include "device/r4300/recomp_types.h"
#include "device/r4300/tlb.h"

struct memory;
struct mi_controller;
struct rdram;

enum r4300_emumode
{
    EMUMODE_PURE_INTERPRETER = 0,
    EMUMODE_INTERPRETER = 1,
    EMUMODE_DYNAREC = 2
};

/* Architectural registers and run flags; the recompiler's generated code addresses these directly.
 */
struct new_dynarec_hot_state
{
    uint64_t dynarec_local[32];
    uint32_t next_interrupt;
    int cycle_count;
    int pending_exception;
    int pcaddr;
    int stop;
    char *invc_ptr;
    uint32_t address;
    uint64_t rdword;
    uint64_t wdword;
    uint32_t wword;
    uint32_t fcr0;
    uint32_t fcr31;
    int64_t regs[32];
    int64_t hi;
    int64_t lo;
    uint32_t cp0_regs[CP0_REGS_COUNT];
    float *cp1_regs_simple[32];
    double *cp1_regs_double[32];
    /* The words MTC1, MFC1, LWC1 and SWC1 move (with FR clear, an odd number is the upper half
       of the even register). */
    uint32_t *cp1_regs_word[32];
    uint32_t rounding_modes[4];
    int branch_target;
    struct precomp_instr *pc;
    struct precomp_instr fake_pc;
    int64_t rs;
    int64_t rt;
    int64_t rd;
    intptr_t ram_offset;
    intptr_t mini_ht[32][2];
    unsigned char restore_candidate[512];
    intptr_t memory_map[1048576];
    /* The polling loop whose turn ended: its head and a turn's Count units. */
    uint32_t poll_head;
    uint32_t poll_period;
};

struct r4300_core
{
    uint32_t llbit;
    struct precomp_instr *pc;
    unsigned int delay_slot;
    uint32_t skip_jump;
    int reset_hard_job;

    struct precomp_instr interp_PC;
    struct cached_interp cached_interp;

    struct new_dynarec_hot_state new_dynarec_hot_state;

    unsigned int emumode;

    struct cp0 cp0;
    struct cp1 cp1;

    struct memory *mem;
    struct mi_controller *mi;
    struct rdram *rdram;

    uint32_t randomize_interrupt;

    struct poll_state poll;

    /* Exception entries since the event queue was last served. A program that faults in a loop
       without a branch (a vector that faults again) would hold due events off for ever, the end
       of the frame among them: after a few such entries in a row, the engine serves the due
       events at the vector (serve_events set, and for the cached interpreter its program counter
       at serve_slot, which stands at the vector's address). */
    uint32_t exceptions_unserved;
    int serve_events;
    struct precomp_instr serve_slot;

    /* The recompiler's translation cache: inside the record, so that translated code reaches the
       state above and the routines it calls with 32-bit displacements. */
    alignas(4096) uint8_t extra_memory[33554432];
};

void init_r4300(struct r4300_core *r4300, struct memory *mem, struct mi_controller *mi,
                struct rdram *rdram, const struct interrupt_handler *interrupt_handlers,
                unsigned int emumode, unsigned int count_per_op, int no_compiled_jump,
                int randomize_interrupt);
void poweron_r4300(struct r4300_core *r4300);
void run_r4300(struct r4300_core *r4300);

int64_t *r4300_regs(struct r4300_core *r4300);
int64_t *r4300_mult_hi(struct r4300_core *r4300);
int64_t *r4300_mult_lo(struct r4300_core *r4300);
uint32_t *r4300_llbit(struct r4300_core *r4300);
uint32_t *r4300_pc(struct r4300_core *r4300);
struct precomp_instr **r4300_pc_struct(struct r4300_core *r4300);
int *r4300_stop(struct r4300_core *r4300);
unsigned int get_r4300_emumode(struct r4300_core *r4300);

uint32_t *fast_mem_access(struct r4300_core *r4300, uint32_t address);
int r4300_read_aligned_word(struct r4300_core *r4300, uint32_t address, uint32_t *value);
/* The word a byte or halfword load at `address` takes its lanes from (mem_read_narrow). */
int r4300_read_narrow(struct r4300_core *r4300, uint32_t address, uint32_t *value);
int r4300_read_aligned_dword(struct r4300_core *r4300, uint32_t address, uint64_t *value);
int r4300_write_aligned_word(struct r4300_core *r4300, uint32_t address, uint32_t value,
                             uint32_t mask);
int r4300_write_aligned_dword(struct r4300_core *r4300, uint32_t address, uint64_t value,
                              uint64_t mask);

void invalidate_r4300_cached_code(struct r4300_core *r4300, uint32_t address, size_t size);
void generic_jump_to(struct r4300_core *r4300, uint32_t address);
void savestates_load_set_pc(struct r4300_core *r4300, uint32_t pc);

/* The recompiler's entry points (new_dynarec/). new_dynarec_init answers 0 when the translation
   cache cannot be made executable or reached (the caller then runs the cached interpreter). */
int new_dynarec_init(struct r4300_core *r4300);
extern "C" void new_dyna_start(void);
void new_dynarec_cleanup(void);
void invalidate_cached_code_new_dynarec(struct r4300_core *r4300, uint32_t address, size_t size);

/* Fast paths used by the interpreters' hot loops. */

static inline void r4300_update_count(struct r4300_core *r4300)
{
    if (r4300->emumode == EMUMODE_DYNAREC)
    {
        return;
    }
    struct new_dynarec_hot_state *hot = &r4300->new_dynarec_hot_state;
    const uint32_t pc = hot->pc->addr;
    /* The instructions run straight on from last_addr. A PC behind it (moved by a path that did
       not note where it went) counts nothing rather than most of the 32-bit range. */
    const uint32_t run = pc - r4300->cp0.last_addr;
    const uint32_t delta = run < 0x80000000u ? (run >> 2) * r4300->cp0.count_per_op : 0;
    hot->cp0_regs[CP0_COUNT_REG] += delta;
    hot->cycle_count = (int)((uint32_t)hot->cycle_count + delta);
    r4300->cp0.last_addr = pc;
}

static inline int r4300_cop1_unusable(struct r4300_core *r4300)
{
    if (r4300->new_dynarec_hot_state.cp0_regs[CP0_STATUS_REG] & CP0_STATUS_CU1)
    {
        return 0;
    }
    return check_cop1_unusable(r4300);
}

extern int cp1_host_rm;
static inline void cp1_host_rounding(uint32_t fcr31)
{
    if ((int)(fcr31 & 3) != cp1_host_rm)
    {
        cp1_set_host_rounding(fcr31);
    }
}
