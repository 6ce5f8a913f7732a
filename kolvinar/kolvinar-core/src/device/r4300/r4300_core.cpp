/*
 * Sets up, powers on and runs the R4300 core, and gives other code one way to reach its registers,
 * memory and program counter whichever engine runs. The field emumode picks the engine in
 * run_r4300() and steers the PC, jump and invalidation functions, so it has to be right before an
 * engine starts. Loads and stores share one path: an address outside the unmapped range is
 * translated first, a translation of 0 ends the access with a failure result, and stores also drop
 * cached code before memory changes.
 */
#include "device/r4300/r4300_core.h"

#include <fenv.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include "device/r4300/cached_interp.h"
#include "device/r4300/pure_interp.h"
#include "device/r4300/r4300_machine.h"

void init_r4300(struct r4300_core *r4300, struct memory *mem, struct mi_controller *mi,
                struct rdram *rdram, const struct interrupt_handler *interrupt_handlers,
                unsigned int emumode, unsigned int count_per_op, int no_compiled_jump,
                int randomize_interrupt)
{
    (void)no_compiled_jump;
    struct new_dynarec_hot_state *hot = &r4300->new_dynarec_hot_state;

    r4300->emumode = emumode;
    // cp0 and cp1 are handed the hot state because their register arrays live inside it, not in
    // struct cp0 or struct cp1.
    init_cp0(&r4300->cp0, count_per_op, hot, interrupt_handlers);
    init_cp1(&r4300->cp1, hot);

    r4300->mem = mem;
    r4300->mi = mi;
    r4300->rdram = rdram;
    r4300->randomize_interrupt = (uint32_t)randomize_interrupt;

    srand((unsigned int)time(NULL));
}

// Resets the CPU state but keeps emumode and the memory pointers from init_r4300(). The pc pointer
// becomes NULL, so in the interpreter modes r4300_pc() and generic_jump_to() have no instruction
// to work on until pc is set again.
void poweron_r4300(struct r4300_core *r4300)
{
    struct new_dynarec_hot_state *hot = &r4300->new_dynarec_hot_state;

    memset(hot->regs, 0, sizeof(hot->regs));
    hot->hi = 0;
    hot->lo = 0;
    r4300->llbit = 0;
    hot->pc = NULL;
    r4300->delay_slot = 0;
    r4300->skip_jump = 0;
    r4300->exceptions_unserved = 0;
    r4300->serve_events = 0;
    r4300->reset_hard_job = 0;

    poweron_cp0(&r4300->cp0);
    poweron_cp1(&r4300->cp1);
    poll_reset(&r4300->poll);
}

// Returns only when the chosen engine does. The engine may differ from the one asked for, as
// emumode is rewritten on the recompiler path.
void run_r4300(struct r4300_core *r4300)
{
    struct new_dynarec_hot_state *hot = &r4300->new_dynarec_hot_state;
    /* Emulated FPU operations change the host rounding direction; the host gets its own back. */
    const int host_rounding = fegetround();
    // cp1_host_rounding() skips the switch when the wanted mode equals the remembered one, so a
    // value remembered from before this run could suppress a switch that is needed.
    cp1_forget_host_rounding();

    g_rom_pause = 0;
    // Cleared before the engine starts, so a stop set earlier than this does not end the new run.
    hot->stop = 0;

    if (r4300->emumode == EMUMODE_PURE_INTERPRETER)
    {
        DebugMessage(KV64MSG_INFO, "Starting R4300 emulator: Pure Interpreter");
        run_pure_interpreter(r4300);
    }
    else if (r4300->emumode == EMUMODE_INTERPRETER)
    {
        DebugMessage(KV64MSG_INFO, "Starting R4300 emulator: Cached Interpreter");
        cached_interp_start(r4300);
    }
    else
    {
        DebugMessage(KV64MSG_INFO, "Starting R4300 emulator: Dynamic Recompiler");
        // Any value other than 0 or 1 lands here, and storing 2 makes the later tests against
        // EMUMODE_DYNAREC agree with the engine that runs: a 7, for example, would send r4300_pc()
        // to the wrong field.
        r4300->emumode = EMUMODE_DYNAREC;
        /* Only the cached interpreter's own runs make interpreter blocks (and free them at their
           end): the 8 MiB block table is neither cleared nor walked here. Nor are the page flags
           set: to the recompiler a flag of 0 says a page may hold compiled code, which every page
           that does hold some reads (compiling clears its pages' flags), so a stale or untouched
           flag costs only one invalidation at the page's first store, and the 1 MiB of flags
           is not written at every start. */
        r4300->cached_interp.actual = NULL;
        if (new_dynarec_init(r4300))
        {
            new_dyna_start();
            new_dynarec_cleanup();
        }
        else
        {
            free_blocks(&r4300->cached_interp);
            DebugMessage(KV64MSG_WARNING,
                         "Dynamic recompiler unusable here: using the cached interpreter");
            // Set before the start, since PC access, Count updates and invalidation all choose
            // their branch by emumode.
            r4300->emumode = EMUMODE_INTERPRETER;
            cached_interp_start(r4300);
        }
    }

    fesetround(host_rounding);
    // The line above changed the host mode behind cp1's back, so the remembered one no longer
    // holds.
    cp1_forget_host_rounding();
    DebugMessage(KV64MSG_INFO, "R4300 emulator finished.");
}

int64_t *r4300_regs(struct r4300_core *r4300)
{
    return r4300->new_dynarec_hot_state.regs;
}

int64_t *r4300_mult_hi(struct r4300_core *r4300)
{
    return &r4300->new_dynarec_hot_state.hi;
}

int64_t *r4300_mult_lo(struct r4300_core *r4300)
{
    return &r4300->new_dynarec_hot_state.lo;
}

uint32_t *r4300_llbit(struct r4300_core *r4300)
{
    return &r4300->llbit;
}

// The recompiler keeps the PC in pcaddr, the interpreters in the current instruction's addr. In
// the interpreter modes the result points into that one instruction, so fetch it again after pc
// may have moved to another.
uint32_t *r4300_pc(struct r4300_core *r4300)
{
    if (r4300->emumode == EMUMODE_DYNAREC)
    {
        return (uint32_t *)&r4300->new_dynarec_hot_state.pcaddr;
    }
    return &r4300->new_dynarec_hot_state.pc->addr;
}

struct precomp_instr **r4300_pc_struct(struct r4300_core *r4300)
{
    return &r4300->new_dynarec_hot_state.pc;
}

int *r4300_stop(struct r4300_core *r4300)
{
    return &r4300->new_dynarec_hot_state.stop;
}

unsigned int get_r4300_emumode(struct r4300_core *r4300)
{
    return r4300->emumode;
}

static inline int is_unmapped(uint32_t address)
{
    // Tests the top two bits for binary 10, which is 0x80000000 to 0xBFFFFFFF (KSEG0 and KSEG1).
    // 0xA4000040 passes; 0x00001000 and 0xC0000000 do not and need translation.
    return (address & 0xC0000000u) == 0x80000000u;
}

// Gives a host pointer to the word at an address, or NULL when translation fails. The
// translation's last argument is 2 here, against 0 for the loads and 1 for the stores below.
uint32_t *fast_mem_access(struct r4300_core *r4300, uint32_t address)
{
    if (!is_unmapped(address))
    {
        address = virtual_to_physical_address(r4300, address, 2);
        if (address == 0)
        {
            return NULL;
        }
    }
    // The mask drops the segment bits and the two low bits: 0x80001236 becomes 0x00001234.
    return mem_base_code_u32(r4300->mem->base, address & 0x1FFFFFFCu);
}

// Returns 1 with the word in *value, or 0 with *value untouched when translation fails, so the
// caller must check the result before using it.
int r4300_read_aligned_word(struct r4300_core *r4300, uint32_t address, uint32_t *value)
{
    if (!is_unmapped(address))
    {
        address = virtual_to_physical_address(r4300, address, 0);
        if (address == 0)
        {
            return 0;
        }
    }
    // Tells the polling-loop tracker which address was read, after translation;
    // r4300_read_narrow() makes no such note.
    poll_note_read(&r4300->poll, address);
    mem_read32(r4300->mem, address, value);
    return 1;
}

int r4300_read_narrow(struct r4300_core *r4300, uint32_t address, uint32_t *value)
{
    if (!is_unmapped(address))
    {
        address = virtual_to_physical_address(r4300, address, 0);
        if (address == 0)
        {
            return 0;
        }
    }
    mem_read_narrow(r4300->mem, address, value);
    return 1;
}

int r4300_read_aligned_dword(struct r4300_core *r4300, uint32_t address, uint64_t *value)
{
    // A misaligned address is only logged, and the access still goes ahead.
    if ((address & 7) != 0)
    {
        DebugMessage(KV64MSG_WARNING, "Unaligned dword read %08x", address);
    }
    if (!is_unmapped(address))
    {
        // One translation serves both words, since an 8-byte aligned dword cannot cross a page.
        address = virtual_to_physical_address(r4300, address, 0);
        if (address == 0)
        {
            return 0;
        }
    }
    uint32_t hi = 0;
    uint32_t lo = 0;
    poll_note_read(&r4300->poll, address);
    mem_read32(r4300->mem, address, &hi);
    // The word at the lower address is the upper half. For 0x80000100 the second read is at
    // 0x80000104; words 0x11223344 and 0x55667788 give 0x1122334455667788.
    mem_read32(r4300->mem, (address & ~3u) + 4, &lo);
    *value = ((uint64_t)hi << 32) | lo;
    return 1;
}

/* Code decoded through the other unmapped alias of the same physical word is invalidated too: a
   store through KSEG1 must reach code that runs through KSEG0, and the other way round. */
static void invalidate_written_code(struct r4300_core *r4300, uint32_t address, size_t size)
{
    invalidate_r4300_cached_code(r4300, address, size);
    // Flipping bit 29 swaps the two aliases: 0x80001000 becomes 0xA0001000 and back.
    invalidate_r4300_cached_code(r4300, address ^ 0x20000000u, size);
}

int r4300_write_aligned_word(struct r4300_core *r4300, uint32_t address, uint32_t value,
                             uint32_t mask)
{
    if (!is_unmapped(address))
    {
        if (r4300->emumode != EMUMODE_PURE_INTERPRETER)
        {
            // Has to precede the translation, which overwrites address: afterwards the virtual
            // address is lost, and code cached under it would outlive the store.
            invalidate_r4300_cached_code(r4300, address, 4);
        }
        address = virtual_to_physical_address(r4300, address, 1);
        if (address == 0)
        {
            return 0;
        }
    }
    if (r4300->emumode != EMUMODE_PURE_INTERPRETER)
    {
        invalidate_written_code(r4300, address, 4);
    }
    mem_write32(r4300->mem, address, value, mask);
    return 1;
}

int r4300_write_aligned_dword(struct r4300_core *r4300, uint32_t address, uint64_t value,
                              uint64_t mask)
{
    if ((address & 7) != 0)
    {
        DebugMessage(KV64MSG_WARNING, "Unaligned dword write %08x", address);
    }
    if (!is_unmapped(address))
    {
        if (r4300->emumode != EMUMODE_PURE_INTERPRETER)
        {
            invalidate_r4300_cached_code(r4300, address, 8);
        }
        address = virtual_to_physical_address(r4300, address, 1);
        if (address == 0)
        {
            return 0;
        }
    }
    if (r4300->emumode != EMUMODE_PURE_INTERPRETER)
    {
        invalidate_written_code(r4300, address, 8);
    }
    // Value and mask are split alike, upper halves to the lower address, so each word is written
    // under its own 32 bits of the mask.
    mem_write32(r4300->mem, address, (uint32_t)(value >> 32), (uint32_t)(mask >> 32));
    mem_write32(r4300->mem, (address & ~3u) + 4, (uint32_t)value, (uint32_t)mask);
    return 1;
}

// Passes the range to the running engine's own cache. The pure interpreter returns at once, and
// the store functions test for it beforehand to spare the calls.
void invalidate_r4300_cached_code(struct r4300_core *r4300, uint32_t address, size_t size)
{
    if (r4300->emumode == EMUMODE_PURE_INTERPRETER)
    {
        return;
    }
    if (r4300->emumode == EMUMODE_DYNAREC)
    {
        invalidate_cached_code_new_dynarec(r4300, address, size);
    }
    else
    {
        invalidate_cached_code_brenvik(r4300, address, size);
    }
}

void generic_jump_to(struct r4300_core *r4300, uint32_t address)
{
    switch (r4300->emumode)
    {
        case EMUMODE_PURE_INTERPRETER:
            r4300->new_dynarec_hot_state.pc->addr = address;
            break;
        case EMUMODE_INTERPRETER:
            cached_interpreter_jump_to(r4300, address);
            break;
        default:
            // The recompiler takes its target from pcaddr, not pc, and pending_exception is raised
            // to signal the change. The cast keeps the bits, so 0x80000180 is held as a negative
            // int.
            r4300->new_dynarec_hot_state.pcaddr = (int)address;
            r4300->new_dynarec_hot_state.pending_exception = 1;
            break;
    }
}

void savestates_load_set_pc(struct r4300_core *r4300, uint32_t pc)
{
    switch (r4300->emumode)
    {
        case EMUMODE_INTERPRETER:
            cached_interpreter_jump_to(r4300, pc);
            invalidate_r4300_cached_code(r4300, 0, 0);
            break;
        case EMUMODE_DYNAREC:
            r4300->new_dynarec_hot_state.pcaddr = (int)pc;
            r4300->new_dynarec_hot_state.pending_exception = 1;
            invalidate_cached_code_new_dynarec(r4300, 0, 0);
            break;
        case EMUMODE_PURE_INTERPRETER:
            // After poweron_r4300() pc is NULL, so it is pointed at the core's own interp_PC to
            // give the loaded address a place to live.
            if (r4300->new_dynarec_hot_state.pc == NULL)
            {
                r4300->new_dynarec_hot_state.pc = &r4300->interp_PC;
            }
            r4300->new_dynarec_hot_state.pc->addr = pc;
            break;
        default:
            invalidate_cached_code_brenvik(r4300, 0, 0);
            break;
    }
}
