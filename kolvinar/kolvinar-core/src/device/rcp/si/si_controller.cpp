/*
 * Moves 64-byte blocks between RDRAM and PIF RAM and signals the end of each transfer with an SI
 * interrupt. The game sets the RDRAM address first; a write to one of the two PIF address
 * registers then starts the transfer and queues SI_INT. The end event finishes the work for the
 * direction held in dma_dir, clears the busy bit and raises the interrupt. PIF RAM is filled at
 * the start in both directions, whereas RDRAM is written and PIF commands are processed at the
 * end.
 */
#include "device/rcp/si/si_controller.h"

#include <cstring>

#include "api/callbacks.h"
#include "device/memory/memory.h"
#include "device/pif/pif.h"
#include "device/r4300/r4300_core.h"
#include "device/rcp/mi/mi_controller.h"
#include "device/rdram/rdram.h"

void init_si(si_controller *si, unsigned int dma_duration, mi_controller *mi, pif *pif,
             ri_controller *ri)
{
    si->dma_duration = dma_duration;
    si->mi = mi;
    si->pif = pif;
    si->ri = ri;
}

void poweron_si(si_controller *si)
{
    std::memset(si->regs, 0, sizeof(si->regs));
    si->dma_dir = SI_NO_DMA;
}

void read_si_regs(void *opaque, uint32_t address, uint32_t *value)
{
    si_controller *si = static_cast<si_controller *>(opaque);
    uint32_t reg = (address & 0xFFFF) >> 2;
    *value = reg < SI_REGS_COUNT ? si->regs[reg] : 0;
}

static uint32_t bswap32(uint32_t x)
{
    return __builtin_bswap32(x);
}

// Word i of the 64-byte block in RDRAM; the block wraps inside the 8 MiB window and words past
// the installed RDRAM are dropped (read as 0).
static uint32_t *si_dram_word(si_controller *si, unsigned i)
{
    // A block at 0x7FFFF0 starts at word 0x1FFFFC, so i = 4 wraps to word 0.
    rdram *r = si->ri->rdram;
    uint32_t word = ((si->regs[SI_DRAM_ADDR_REG] >> 2) + i) & 0x1FFFFF;
    return (size_t(word) << 2) < r->dram_size ? &r->dram[word] : nullptr;
}

// PIF RAM is a byte stream and RDRAM an array of host words: on a little-endian host the bytes 01
// 02 03 04 load as 0x04030201 and are stored as 0x01020304.
static void copy_pif_rdram(si_controller *si)
{
    for (unsigned i = 0; i < PIF_RAM_SIZE / 4; ++i)
    {
        uint32_t *w = si_dram_word(si, i);
        uint32_t v;
        std::memcpy(&v, si->pif->ram + 4 * i, 4);
        if (w != nullptr)
        {
            *w = bswap32(v);
        }
    }
}

static void copy_rdram_pif(si_controller *si)
{
    for (unsigned i = 0; i < PIF_RAM_SIZE / 4; ++i)
    {
        uint32_t *w = si_dram_word(si, i);
        uint32_t v = bswap32(w != nullptr ? *w : 0);
        std::memcpy(si->pif->ram + 4 * i, &v, 4);
    }
}

void write_si_regs(void *opaque, uint32_t address, uint32_t value, uint32_t mask)
{
    si_controller *si = static_cast<si_controller *>(opaque);
    uint32_t reg = (address & 0xFFFF) >> 2;
    switch (reg)
    {
        case SI_DRAM_ADDR_REG:
            masked_write(&si->regs[reg], value, mask);
            break;
        case SI_PIF_ADDR_RD64B_REG:
        case SI_PIF_ADDR_WR64B_REG:
        {
            masked_write(&si->regs[reg], value, mask);
            // Dropping the top three bits lets a segment address such as 0xBFC007C0 match. Any
            // other address starts nothing, though the register keeps it.
            if ((si->regs[reg] & 0x1FFFFFFF) != 0x1FC007C0)
            {
                DebugMessage(KV64MSG_ERROR, "Unknown SI DMA PIF address: %08x", si->regs[reg]);
                break;
            }
            // One transfer at a time: dma_dir and the queued event belong to the one in progress,
            // so a second start only sets the error bit.
            if (si->regs[SI_STATUS_REG] & SI_STATUS_DMA_BUSY)
            {
                si->regs[SI_STATUS_REG] |= SI_STATUS_DMA_ERROR;
                break;
            }
            if (reg == SI_PIF_ADDR_RD64B_REG)
            {
                si->dma_dir = SI_DMA_READ;
                update_pif_ram(si->pif);
            }
            else
            {
                si->dma_dir = SI_DMA_WRITE;
                copy_rdram_pif(si);
            }
            r4300_core *r4300 = si->mi->r4300;
            // Count is brought up to date first because the event's delay is counted from it.
            cp0_update_count(r4300);
            si->regs[SI_STATUS_REG] |= SI_STATUS_DMA_BUSY;
            add_interrupt_event(&r4300->cp0, SI_INT,
                                si->dma_duration + add_random_interrupt_time(r4300));
            break;
        }
        case SI_STATUS_REG:
            // The written value is ignored; any write acknowledges the interrupt, here and in the
            // MI.
            si->regs[SI_STATUS_REG] &= ~uint32_t(SI_STATUS_INTERRUPT);
            clear_rcp_interrupt(si->mi, MI_INTR_SI);
            break;
        default:
            break;
    }
}

void si_end_of_dma_event(void *opaque)
{
    si_controller *si = static_cast<si_controller *>(opaque);
    if (si->dma_dir == SI_DMA_WRITE)
    {
        process_pif_ram(si->pif);
    }
    else if (si->dma_dir == SI_DMA_READ)
    {
        copy_pif_rdram(si);
    }
    // The controller is idle again before the interrupt is raised.
    si->dma_dir = SI_NO_DMA;
    si->regs[SI_STATUS_REG] &= ~uint32_t(SI_STATUS_DMA_BUSY);
    si->regs[SI_STATUS_REG] |= SI_STATUS_INTERRUPT;
    raise_rcp_interrupt(si->mi, MI_INTR_SI);
}
