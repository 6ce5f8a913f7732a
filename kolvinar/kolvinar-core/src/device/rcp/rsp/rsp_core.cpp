/*
 * Serves the CPU's accesses to SP memory and registers, carries out SP DMA at once inside the
 * register write, and starts RSP tasks. A status write that leaves the RSP neither halted nor
 * broken can call do_SP_Task, which runs the plug-in and queues an SP_INT event;
 * rsp_interrupt_event later shows the program that the task has ended. rsp_task_locked links these
 * steps by marking a task the plug-in left unfinished, which a later status write resumes.
 * init_rsp has to come before poweron_rsp, which already reaches the CPU through the MI pointer.
 */
#include "device/rcp/rsp/rsp_core.h"

#include <cstring>

#include "device/memory/memory.h"
#include "device/r4300/r4300_core.h"
#include "device/rcp/mi/mi_controller.h"
#include "device/rcp/rdp/rdp_core.h"
#include "device/rdram/rdram.h"
#include "main/main.h"
#include "plugin/plugin.h"

static r4300_core *sp_r4300(rsp_core *sp)
{
    return sp->mi->r4300;
}

// Only the pointers are kept; sp_mem must hold SP_MEM_SIZE bytes, since poweron_rsp clears that
// many.
void init_rsp(rsp_core *sp, uint32_t *sp_mem, mi_controller *mi, rdp_core *dp, ri_controller *ri)
{
    sp->mem = sp_mem;
    sp->mi = mi;
    sp->dp = dp;
    sp->ri = ri;
}

void poweron_rsp(rsp_core *sp)
{
    std::memset(sp->mem, 0, SP_MEM_SIZE);
    std::memset(sp->regs, 0, sizeof(sp->regs));
    std::memset(sp->regs2, 0, sizeof(sp->regs2));
    sp->rsp_task_locked = 0;
    sp_r4300(sp)->cp0.interrupt_unsafe_state &= ~uint32_t(INTR_UNSAFE_RSP);
    // Starting halted means no task runs until a status write clears this bit.
    sp->regs[SP_STATUS_REG] = SP_STATUS_HALT;
}

// The 11-bit word index repeats SP memory every 8 KiB: 0x2004 reads word 1.
void read_rsp_mem(void *opaque, uint32_t address, uint32_t *value)
{
    rsp_core *sp = static_cast<rsp_core *>(opaque);
    *value = sp->mem[(address >> 2) & 0x7FF];
}

void write_rsp_mem(void *opaque, uint32_t address, uint32_t value, uint32_t mask)
{
    rsp_core *sp = static_cast<rsp_core *>(opaque);
    masked_write(&sp->mem[(address >> 2) & 0x7FF], value, mask);
}

// One SP DMA; the SP address stays inside SP memory (it wraps at 8 KiB) and RDRAM bytes
// outside the installed RDRAM are neither read nor written.
static void do_sp_dma(rsp_core *sp, uint32_t l, bool to_sp)
{
    rdram *r = sp->ri->rdram;
    uint8_t *spmem = reinterpret_cast<uint8_t *>(sp->mem);
    uint8_t *dram = rdram_bytes(r);
    // Forcing the low three bits on makes a row a multiple of 8 bytes: 0x00A becomes 0x00F, so 16
    // bytes move, and 0 still moves 8.
    uint32_t length = ((l & 0xFFF) | 7) + 1;
    // The field holds the rows less one: 0 gives one row, 0xFF gives 256.
    uint32_t count = ((l >> 12) & 0xFF) + 1;
    uint32_t skip = l >> 20;
    uint32_t half = sp->regs[SP_MEM_ADDR_REG] & 0x1000;
    uint32_t memaddr = sp->regs[SP_MEM_ADDR_REG] & 0xFFF;
    uint32_t dramaddr = sp->regs[SP_DRAM_ADDR_REG] & 0xFFFFFF;

    for (uint32_t row = 0; row < count; ++row)
    {
        uint32_t row_start = dramaddr;
        if (to_sp)
        {
            // Has to precede the copy, so that the renderer can first put its pixels for this page
            // into RDRAM.
            pre_framebuffer_read(&sp->dp->fb, dramaddr);
        }
        for (uint32_t i = 0; i < length; ++i)
        {
            // XOR 3 finds a big-endian byte address inside words kept in little-endian host order:
            // byte 0 lies at offset 3.
            uint32_t s = ((half + memaddr) & (SP_MEM_SIZE - 1)) ^ 3;
            uint32_t d = dramaddr ^ 3;
            if (d < r->dram_size)
            {
                if (to_sp)
                {
                    spmem[s] = dram[d];
                }
                else
                {
                    dram[d] = spmem[s];
                }
            }
            else if (to_sp)
            {
                // RDRAM that is not installed reads as zero, so old SP memory does not survive
                // under the transfer.
                spmem[s] = 0;
            }
            ++memaddr;
            ++dramaddr;
        }
        if (!to_sp)
        {
            // Told after the copy, so the new bytes are already in RDRAM when the renderer hears
            // of them.
            post_framebuffer_write(&sp->dp->fb, row_start, length);
        }
        // The skip applies to RDRAM alone; rows lie back to back in SP memory.
        dramaddr += skip;
    }
}

// The written bits are commands in clear and set pairs, not the layout that is read back. Where
// both bits of a pair are written, the set wins because it is tested second.
static void update_sp_status(rsp_core *sp, uint32_t w)
{
    uint32_t &status = sp->regs[SP_STATUS_REG];
    if (w & 0x1)
    {
        status &= ~uint32_t(SP_STATUS_HALT);
    }
    if (w & 0x2)
    {
        status |= SP_STATUS_HALT;
    }
    if (w & 0x4)
    {
        status &= ~uint32_t(SP_STATUS_BROKE);
    }
    if (w & 0x8)
    {
        clear_rcp_interrupt(sp->mi, MI_INTR_SP);
    }
    if (w & 0x10)
    {
        signal_rcp_interrupt(sp->mi, MI_INTR_SP);
    }
    if (w & 0x20)
    {
        status &= ~uint32_t(SP_STATUS_SSTEP);
    }
    if (w & 0x40)
    {
        status |= SP_STATUS_SSTEP;
    }
    if (w & 0x80)
    {
        status &= ~uint32_t(SP_STATUS_INTR_BREAK);
    }
    if (w & 0x100)
    {
        status |= SP_STATUS_INTR_BREAK;
    }
    // Each signal has its own pair: for k = 3, 0x8000 clears and 0x10000 sets status bit 0x0400.
    for (unsigned k = 0; k < 8; ++k)
    {
        if (w & (0x200u << (2 * k)))
        {
            status &= ~(uint32_t(SP_STATUS_SIG0) << k);
        }
        if (w & (0x400u << (2 * k)))
        {
            status |= uint32_t(SP_STATUS_SIG0) << k;
        }
    }
}

void read_rsp_regs(void *opaque, uint32_t address, uint32_t *value)
{
    rsp_core *sp = static_cast<rsp_core *>(opaque);
    uint32_t reg = (address & 0xFFFF) >> 2;
    if (reg >= SP_REGS_COUNT)
    {
        *value = 0;
        return;
    }
    *value = sp->regs[reg];
    if (reg == SP_SEMAPHORE_REG)
    {
        // Reading takes the semaphore: the first reader gets 0, later ones 1 until any write to
        // the register frees it.
        sp->regs[SP_SEMAPHORE_REG] = 1;
    }
}

void write_rsp_regs(void *opaque, uint32_t address, uint32_t value, uint32_t mask)
{
    rsp_core *sp = static_cast<rsp_core *>(opaque);
    uint32_t reg = (address & 0xFFFF) >> 2;
    uint32_t w = value & mask;
    switch (reg)
    {
        case SP_STATUS_REG:
        {
            update_sp_status(sp, w);
            bool run = false;
            if (sp->rsp_task_locked)
            {
                // An unfinished task resumes on any status write, but not while its SP_INT event
                // is still queued.
                run = get_event(&sp_r4300(sp)->cp0.q, SP_INT) == nullptr;
            }
            else
            {
                // A new task needs a write that clears halt or broke. With both standing, 0x1
                // alone leaves broke set and starts nothing; 0x5 starts the task.
                run = (w & 0x5) != 0;
            }
            if (run && (sp->regs[SP_STATUS_REG] & (SP_STATUS_HALT | SP_STATUS_BROKE)) == 0)
            {
                do_SP_Task(sp);
            }
            break;
        }
        case SP_DMA_FULL_REG:
        case SP_DMA_BUSY_REG:
            break;
        default:
            if (reg >= SP_REGS_COUNT)
            {
                break;
            }
            masked_write(&sp->regs[reg], value, mask);
            if (reg == SP_RD_LEN_REG)
            {
                do_sp_dma(sp, sp->regs[SP_RD_LEN_REG], true);
            }
            else if (reg == SP_WR_LEN_REG)
            {
                do_sp_dma(sp, sp->regs[SP_WR_LEN_REG], false);
            }
            else if (reg == SP_SEMAPHORE_REG)
            {
                sp->regs[SP_SEMAPHORE_REG] = 0;
            }
            break;
    }
}

void read_rsp_regs2(void *opaque, uint32_t address, uint32_t *value)
{
    rsp_core *sp = static_cast<rsp_core *>(opaque);
    uint32_t reg = (address & 0xFFFF) >> 2;
    *value = reg < SP_REGS2_COUNT ? sp->regs2[reg] : 0;
}

void write_rsp_regs2(void *opaque, uint32_t address, uint32_t value, uint32_t mask)
{
    rsp_core *sp = static_cast<rsp_core *>(opaque);
    uint32_t reg = (address & 0xFFFF) >> 2;
    if (reg < SP_REGS2_COUNT)
    {
        masked_write(&sp->regs2[reg], value, mask);
    }
}

// Without an RSP emulation the task is acknowledged as if it had ended with a break.
static void run_rsp_plugin(rsp_core *sp)
{
    if (rsp.doRspCycles != nullptr)
    {
        rsp.doRspCycles(0xFFFFFFFF);
        return;
    }
    sp->regs[SP_STATUS_REG] |= SP_STATUS_HALT | SP_STATUS_BROKE;
    if (sp->regs[SP_STATUS_REG] & SP_STATUS_INTR_BREAK)
    {
        // Set directly rather than signalled, so that do_SP_Task can turn it into a delayed event.
        sp->mi->regs[MI_INTR_REG] |= MI_INTR_SP;
    }
}

void do_SP_Task(rsp_core *sp)
{
    r4300_core *r4300 = sp_r4300(sp);
    uint32_t task_type = sp->mem[0xFC0 / 4];
    // The plug-in sees a 12-bit PC; the upper bits are put back after it returns.
    uint32_t save_pc = sp->regs2[SP_PC_REG] & ~0xFFFu;
    sp->regs2[SP_PC_REG] &= 0xFFF;
    uint32_t delay = 0;

    if (task_type == 1)
    {
        // The renderer works with the frame-buffer watch off; it is set again below from the
        // buffers reported after the task.
        unprotect_framebuffers(&sp->dp->fb);
        run_rsp_plugin(sp);
        new_frame();
        if (sp->mi->regs[MI_INTR_REG] & MI_INTR_DP)
        {
            // The plug-in's DP interrupt is withdrawn here and delivered later, by an event or, if
            // the RDP is frozen, on the unfreeze.
            sp->mi->regs[MI_INTR_REG] &= ~uint32_t(MI_INTR_DP);
            if (sp->dp->dpc_regs[DPC_STATUS_REG] & DPC_STATUS_FREEZE)
            {
                sp->dp->do_on_unfreeze |= DELAY_DP_INT;
            }
            else
            {
                cp0_update_count(r4300);
                add_interrupt_event(&r4300->cp0, DP_INT, 4000);
            }
        }
        protect_framebuffers(&sp->dp->fb);
        delay = 1000;
    }
    else
    {
        run_rsp_plugin(sp);
        delay = task_type == 2 ? 4000 : 0;
    }
    sp->regs2[SP_PC_REG] |= save_pc;

    sp->rsp_task_locked = 0;
    r4300->cp0.interrupt_unsafe_state &= ~uint32_t(INTR_UNSAFE_RSP);
    // Neither halted nor broken means the plug-in stopped midway. The SP bit is forced so that an
    // SP_INT event is queued in this case too.
    if ((sp->regs[SP_STATUS_REG] & (SP_STATUS_HALT | SP_STATUS_BROKE)) == 0)
    {
        sp->rsp_task_locked = 1;
        r4300->cp0.interrupt_unsafe_state |= INTR_UNSAFE_RSP;
        sp->mi->regs[MI_INTR_REG] |= MI_INTR_SP;
    }
    if (sp->mi->regs[MI_INTR_REG] & MI_INTR_SP)
    {
        cp0_update_count(r4300);
        add_interrupt_event(&r4300->cp0, SP_INT, delay);
        sp->mi->regs[MI_INTR_REG] &= ~uint32_t(MI_INTR_SP);
    }
    // The program sees the task as running until the event sets these bits again.
    sp->regs[SP_STATUS_REG] &= ~uint32_t(SP_STATUS_HALT | SP_STATUS_BROKE | SP_STATUS_TASKDONE);
}

void rsp_interrupt_event(void *opaque)
{
    rsp_core *sp = static_cast<rsp_core *>(opaque);
    // A locked task has not ended, so its status stays clear and the next status write can resume
    // it.
    if (sp->rsp_task_locked == 0)
    {
        sp->regs[SP_STATUS_REG] |= SP_STATUS_HALT | SP_STATUS_BROKE | SP_STATUS_TASKDONE;
    }
    if (sp->regs[SP_STATUS_REG] & SP_STATUS_INTR_BREAK)
    {
        raise_rcp_interrupt(sp->mi, MI_INTR_SP);
    }
}
