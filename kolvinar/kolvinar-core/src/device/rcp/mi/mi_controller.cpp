/*
 * Holds the RCP's pending interrupts and their mask, and asserts the processor's IP2 line while an
 * unmasked one is pending. Devices set and clear bits in MI_INTR_REG through the functions at the
 * end, and the game changes the mask through write_mi_regs.
 */
#include "device/rcp/mi/mi_controller.h"

#include "device/r4300/r4300_core.h"

void init_mi(mi_controller *mi, r4300_core *r4300)
{
    mi->r4300 = r4300;
}

void poweron_mi(mi_controller *mi)
{
    for (uint32_t &r : mi->regs)
    {
        r = 0;
    }
    mi->regs[MI_VERSION_REG] = 0x02020102;
}

void read_mi_regs(void *opaque, uint32_t address, uint32_t *value)
{
    mi_controller *mi = static_cast<mi_controller *>(opaque);
    uint32_t reg = mi_reg(address);
    *value = reg < MI_REGS_COUNT ? mi->regs[reg] : 0;
}

static void update_ip2(mi_controller *mi)
{
    r4300_check_interrupt(mi->r4300, CP0_CAUSE_IP2,
                          (mi->regs[MI_INTR_REG] & mi->regs[MI_INTR_MASK_REG]) != 0);
}

// The low seven bits are copied; the flags above them have separate clear and set bits. If both
// are given, set wins because it is applied later.
static void update_init_mode(uint32_t *mode, uint32_t w)
{
    *mode = (*mode & ~0x7Fu) | (w & 0x7F);
    if (w & 0x80)
    {
        *mode &= ~0x80u;
    }
    if (w & 0x100)
    {
        *mode |= 0x80;
    }
    if (w & 0x200)
    {
        *mode &= ~0x100u;
    }
    if (w & 0x400)
    {
        *mode |= 0x100;
    }
    if (w & 0x1000)
    {
        *mode &= ~0x200u;
    }
    if (w & 0x2000)
    {
        *mode |= 0x200;
    }
}

static void update_intr_mask(uint32_t *mask, uint32_t w)
{
    for (unsigned i = 0; i < 6; ++i)
    {
        // Each source has two bits in the written word, clear then set: 0x20 sets mask bit 2,
        // which is MI_INTR_AI.
        if (w & (1u << (2 * i)))
        {
            *mask &= ~(1u << i);
        }
        if (w & (2u << (2 * i)))
        {
            *mask |= 1u << i;
        }
    }
}

void write_mi_regs(void *opaque, uint32_t address, uint32_t value, uint32_t mask)
{
    mi_controller *mi = static_cast<mi_controller *>(opaque);
    uint32_t w = value & mask;
    switch (mi_reg(address))
    {
        case MI_INIT_MODE_REG:
            update_init_mode(&mi->regs[MI_INIT_MODE_REG], w);
            if (w & 0x800)
            {
                // Bit 0x800 is a command that acknowledges the DP interrupt and is not stored.
                mi->regs[MI_INTR_REG] &= ~uint32_t(MI_INTR_DP);
                update_ip2(mi);
            }
            break;
        case MI_INTR_MASK_REG:
            update_intr_mask(&mi->regs[MI_INTR_MASK_REG], w);
            update_ip2(mi);
            cp0_update_count(mi->r4300);
            // If an event is already due by the updated Count, it is handled within this write.
            if (*r4300_cp0_cycle_count(&mi->r4300->cp0) >= 0)
            {
                gen_interrupt(mi->r4300);
            }
            break;
        default:
            break;
    }
}

void raise_rcp_interrupt(mi_controller *mi, uint32_t mi_intr)
{
    mi->regs[MI_INTR_REG] |= mi_intr;
    // A masked interrupt stays recorded and can assert the line once the mask allows it.
    if (mi->regs[MI_INTR_REG] & mi->regs[MI_INTR_MASK_REG])
    {
        raise_maskable_interrupt(mi->r4300, CP0_CAUSE_IP2);
    }
}

void signal_rcp_interrupt(mi_controller *mi, uint32_t mi_intr)
{
    mi->regs[MI_INTR_REG] |= mi_intr;
    update_ip2(mi);
}

void clear_rcp_interrupt(mi_controller *mi, uint32_t mi_intr)
{
    mi->regs[MI_INTR_REG] &= ~mi_intr;
    update_ip2(mi);
}
