#include "device/rcp/pi/pi_controller.h"

#include <cstring>

#include "api/callbacks.h"
#include "device/dd/dd_controller.h"
#include "device/memory/memory.h"
#include "device/r4300/r4300_core.h"
#include "device/rcp/mi/mi_controller.h"
#include "device/rcp/rdp/rdp_core.h"
#include "device/rdram/rdram.h"

void init_pi(pi_controller* pi, pi_dma_handler_getter get_pi_dma_handler, cart* cart, dd_controller* dd,
             mi_controller* mi, ri_controller* ri, rdp_core* dp)
{
    pi->get_pi_dma_handler = get_pi_dma_handler;
    pi->cart = cart;
    pi->dd = dd;
    pi->mi = mi;
    pi->ri = ri;
    pi->dp = dp;
}

void poweron_pi(pi_controller* pi)
{
    std::memset(pi->regs, 0, sizeof(pi->regs));
}

void read_pi_regs(void* opaque, uint32_t address, uint32_t* value)
{
    pi_controller* pi = static_cast<pi_controller*>(opaque);
    uint32_t reg = (address & 0xFFFF) >> 2;
    *value = reg < PI_REGS_COUNT ? pi->regs[reg] : 0;
}

int validate_pi_request(pi_controller* pi)
{
    if (pi->regs[PI_STATUS_REG] & (PI_STATUS_DMA_BUSY | PI_STATUS_IO_BUSY))
    {
        pi->regs[PI_STATUS_REG] |= PI_STATUS_ERROR;
        return 0;
    }
    return 1;
}

static void dma_pi(pi_controller* pi, uint32_t reg)
{
    if (!validate_pi_request(pi))
    {
        return;
    }
    uint32_t dram_addr = pi->regs[PI_DRAM_ADDR_REG] & 0xFFFFFF;
    uint32_t cart_addr = pi->regs[PI_CART_ADDR_REG] & ~1u;
    uint32_t length = (pi->regs[reg] & 0xFFFFFE) + 2;

    void* opaque = nullptr;
    const pi_dma_handler* handler = nullptr;
    pi->get_pi_dma_handler(pi->cart, pi->dd, cart_addr, &opaque, &handler);
    if (handler == nullptr)
    {
        if (reg == PI_RD_LEN_REG)
        {
            DebugMessage(KV64MSG_WARNING, "Unknown PI DMA read: 0x%X -> 0x%X (0x%X)", dram_addr, cart_addr, length);
        }
        else
        {
            DebugMessage(KV64MSG_WARNING, "Unknown PI DMA write: 0x%X -> 0x%X (0x%X)", cart_addr, dram_addr, length);
        }
        return;
    }

    rdram* r = pi->ri->rdram;
    // The RDRAM side of every transfer stays inside the installed RDRAM.
    if (dram_addr >= r->dram_size)
    {
        DebugMessage(KV64MSG_WARNING, "PI DMA outside RDRAM: 0x%X (0x%X)", dram_addr, length);
        length = 0;
    }
    else if (length > r->dram_size - dram_addr)
    {
        length = static_cast<uint32_t>(r->dram_size - dram_addr);
    }

    unsigned int cycles = 0;
    if (reg == PI_RD_LEN_REG)
    {
        pre_framebuffer_read(&pi->dp->fb, dram_addr);
        cycles = length ? handler->dma_read(opaque, rdram_bytes(r), dram_addr, cart_addr, length) : 0;
    }
    else
    {
        cycles = length ? handler->dma_write(opaque, rdram_bytes(r), dram_addr, cart_addr, length) : 0;
        post_framebuffer_write(&pi->dp->fb, dram_addr, length);
    }

    r4300_core* r4300 = pi->mi->r4300;
    pi->regs[PI_STATUS_REG] |= PI_STATUS_DMA_BUSY;
    cp0_update_count(r4300);
    add_interrupt_event(&r4300->cp0, PI_INT, cycles);
}

void write_pi_regs(void* opaque, uint32_t address, uint32_t value, uint32_t mask)
{
    pi_controller* pi = static_cast<pi_controller*>(opaque);
    uint32_t reg = (address & 0xFFFF) >> 2;
    uint32_t w = value & mask;
    switch (reg)
    {
    case PI_CART_ADDR_REG:
        masked_write(&pi->regs[reg], value, mask);
        if (pi->dd != nullptr)
        {
            dd_on_pi_cart_addr_write(pi->dd, pi->regs[reg]);
        }
        break;
    case PI_RD_LEN_REG:
    case PI_WR_LEN_REG:
        masked_write(&pi->regs[reg], value, mask);
        dma_pi(pi, reg);
        break;
    case PI_STATUS_REG:
        if (w & PI_STATUS_CLR_INTR)
        {
            clear_rcp_interrupt(pi->mi, MI_INTR_PI);
        }
        if (w & PI_STATUS_RESET)
        {
            pi->regs[PI_STATUS_REG] = 0;
        }
        break;
    case PI_DRAM_ADDR_REG:
        masked_write(&pi->regs[reg], value, mask);
        break;
    default:
        if (reg < PI_REGS_COUNT)
        {
            masked_write(&pi->regs[reg], value & 0xFF, mask);
        }
        break;
    }
}

void pi_end_of_dma_event(void* opaque)
{
    pi_controller* pi = static_cast<pi_controller*>(opaque);
    pi->regs[PI_STATUS_REG] &= ~uint32_t(PI_STATUS_DMA_BUSY | PI_STATUS_IO_BUSY);
    if (pi->dd != nullptr && (pi->regs[PI_CART_ADDR_REG] & ~0x400u) == 0x05000000)
    {
        dd_update_bm(pi->dd);
    }
    raise_rcp_interrupt(pi->mi, MI_INTR_PI);
}
