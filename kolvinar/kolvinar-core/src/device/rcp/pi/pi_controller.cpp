#include "device/rcp/pi/pi_controller.h"

#include <cstring>
#include <vector>

#include "api/callbacks.h"
#include "device/dd/dd_controller.h"
#include "device/memory/memory.h"
#include "device/r4300/r4300_core.h"
#include "device/rcp/mi/mi_controller.h"
#include "device/rcp/rdp/rdp_core.h"
#include "device/rdram/rdram.h"

void init_pi(pi_controller *pi, pi_dma_handler_getter get_pi_dma_handler, cart *cart,
             dd_controller *dd, mi_controller *mi, ri_controller *ri, rdp_core *dp)
{
    pi->get_pi_dma_handler = get_pi_dma_handler;
    pi->cart = cart;
    pi->dd = dd;
    pi->mi = mi;
    pi->ri = ri;
    pi->dp = dp;
}

void poweron_pi(pi_controller *pi)
{
    std::memset(pi->regs, 0, sizeof(pi->regs));
}

void read_pi_regs(void *opaque, uint32_t address, uint32_t *value)
{
    pi_controller *pi = static_cast<pi_controller *>(opaque);
    uint32_t reg = (address & 0xFFFF) >> 2;
    *value = reg < PI_REGS_COUNT ? pi->regs[reg] : 0;
}

int validate_pi_request(pi_controller *pi)
{
    if (pi->regs[PI_STATUS_REG] & (PI_STATUS_DMA_BUSY | PI_STATUS_IO_BUSY))
    {
        pi->regs[PI_STATUS_REG] |= PI_STATUS_ERROR;
        return 0;
    }
    return 1;
}

namespace
{

// One stretch of a cartridge-to-RDRAM transfer that lands contiguously in RDRAM.
struct pi_segment
{
    uint32_t dram;
    uint32_t cart;
    uint32_t length;
};

// The PI moves cartridge data to RDRAM through its 128-byte buffer, a block at a time. The bus
// side reads whole halfwords; the RDRAM side writes from the 8-byte word holding the DRAM
// address, so a misaligned first block ends where an aligned one would (its last bytes, though
// read, are dropped), and a first block one byte short of full is written whole. A remainder of
// odd length after a block is rounded up to an even one. After each block the DRAM address moves
// to the next 8-byte boundary. Returns the stretches written (neighbouring blocks that continue
// each other merged) and moves *dram and *cart to where the transfer ends.
std::vector<pi_segment> plan_cart_to_rdram(uint32_t *dram, uint32_t *cart, uint32_t length)
{
    std::vector<pi_segment> out;
    bool first = true;
    while (length > 0)
    {
        const uint32_t misalign = *dram & 7;
        const uint32_t block = 128 - misalign;
        uint32_t now = length < block ? length : block;
        length -= now;
        if (length & 1)
        {
            ++length;
        }
        const uint32_t bus = (now + 1) & ~1u;
        if (first)
        {
            if (now == block - 1)
            {
                ++now;
            }
            now = now > misalign ? now - misalign : 0;
        }
        if (now != 0)
        {
            if (!out.empty() && out.back().dram + out.back().length == *dram &&
                out.back().cart + out.back().length == *cart)
            {
                out.back().length += now;
            }
            else
            {
                out.push_back({*dram, *cart, now});
            }
        }
        *cart += bus;
        *dram = (*dram + now + 7) & ~7u;
        first = false;
    }
    return out;
}

} // namespace

static void dma_pi(pi_controller *pi, uint32_t reg)
{
    if (!validate_pi_request(pi))
    {
        return;
    }
    uint32_t dram_addr = pi->regs[PI_DRAM_ADDR_REG] & 0xFFFFFE;
    uint32_t cart_addr = pi->regs[PI_CART_ADDR_REG] & ~1u;
    const uint32_t requested = (pi->regs[reg] & 0xFFFFFF) + 1;

    void *opaque = nullptr;
    const pi_dma_handler *handler = nullptr;
    pi->get_pi_dma_handler(pi->cart, pi->dd, cart_addr, &opaque, &handler);
    if (handler == nullptr)
    {
        if (reg == PI_RD_LEN_REG)
        {
            DebugMessage(KV64MSG_WARNING, "Unknown PI DMA read: 0x%X -> 0x%X (0x%X)", dram_addr,
                         cart_addr, requested);
        }
        else
        {
            DebugMessage(KV64MSG_WARNING, "Unknown PI DMA write: 0x%X -> 0x%X (0x%X)", cart_addr,
                         dram_addr, requested);
        }
        return;
    }

    rdram *r = pi->ri->rdram;
    // The RDRAM side of every transfer stays inside the installed RDRAM.
    auto inside_rdram = [&](uint32_t start, uint32_t length) -> uint32_t
    {
        if (start >= r->dram_size)
        {
            DebugMessage(KV64MSG_WARNING, "PI DMA outside RDRAM: 0x%X (0x%X)", start, length);
            return 0;
        }
        return length > r->dram_size - start ? static_cast<uint32_t>(r->dram_size - start) : length;
    };

    unsigned int cycles = 0;
    if (reg == PI_RD_LEN_REG)
    {
        // RDRAM to the cartridge bus moves whole halfwords.
        const uint32_t length = (requested + 1) & ~1u;
        const uint32_t inside = inside_rdram(dram_addr, length);
        pre_framebuffer_read(&pi->dp->fb, dram_addr);
        cycles =
            inside ? handler->dma_read(opaque, rdram_bytes(r), dram_addr, cart_addr, inside) : 0;
        dram_addr += length;
        cart_addr += length;
    }
    else
    {
        const uint32_t first_dram = dram_addr;
        for (const pi_segment &s : plan_cart_to_rdram(&dram_addr, &cart_addr, requested))
        {
            const uint32_t inside = inside_rdram(s.dram, s.length);
            if (inside != 0)
            {
                cycles += handler->dma_write(opaque, rdram_bytes(r), s.dram, s.cart, inside);
            }
            if (inside != s.length)
            {
                break;
            }
        }
        if (first_dram < r->dram_size)
        {
            post_framebuffer_write(&pi->dp->fb, first_dram,
                                   inside_rdram(first_dram, dram_addr - first_dram));
        }
    }
    // The address registers are the transfer's counters and end past the data; both length
    // registers read 0x7F afterwards.
    pi->regs[PI_DRAM_ADDR_REG] = dram_addr & 0xFFFFFE;
    pi->regs[PI_CART_ADDR_REG] = cart_addr;
    pi->regs[PI_RD_LEN_REG] = 0x7F;
    pi->regs[PI_WR_LEN_REG] = 0x7F;

    r4300_core *r4300 = pi->mi->r4300;
    pi->regs[PI_STATUS_REG] |= PI_STATUS_DMA_BUSY;
    cp0_update_count(r4300);
    add_interrupt_event(&r4300->cp0, PI_INT, cycles);
}

void write_pi_regs(void *opaque, uint32_t address, uint32_t value, uint32_t mask)
{
    pi_controller *pi = static_cast<pi_controller *>(opaque);
    uint32_t reg = (address & 0xFFFF) >> 2;
    uint32_t w = value & mask;
    switch (reg)
    {
        case PI_CART_ADDR_REG:
            masked_write(&pi->regs[reg], value, mask);
            pi->regs[reg] &= ~1u;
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
                pi->regs[PI_STATUS_REG] &= ~uint32_t(PI_STATUS_INTERRUPT);
                clear_rcp_interrupt(pi->mi, MI_INTR_PI);
            }
            if (w & PI_STATUS_RESET)
            {
                // The controller's state; the interrupt line it raised stays until cleared.
                pi->regs[PI_STATUS_REG] &= PI_STATUS_INTERRUPT;
            }
            break;
        case PI_DRAM_ADDR_REG:
            // The DMA engine works on halfwords and RDRAM's 24 address bits: the register keeps
            // bits 1-23 (a KSEG0 pointer reads back without its segment).
            masked_write(&pi->regs[reg], value, mask);
            pi->regs[reg] &= 0xFFFFFEu;
            break;
        default:
            if (reg < PI_REGS_COUNT)
            {
                masked_write(&pi->regs[reg], value & 0xFF, mask);
            }
            break;
    }
}

void pi_end_of_dma_event(void *opaque)
{
    pi_controller *pi = static_cast<pi_controller *>(opaque);
    pi->regs[PI_STATUS_REG] &= ~uint32_t(PI_STATUS_DMA_BUSY | PI_STATUS_IO_BUSY);
    pi->regs[PI_STATUS_REG] |= PI_STATUS_INTERRUPT;
    // A transfer with the disk drive's sector buffers (from 0x05000000 or 0x05000400) leaves the
    // cartridge address past its data, still inside the buffers' 2 KiB.
    const uint32_t cart_end = pi->regs[PI_CART_ADDR_REG];
    if (pi->dd != nullptr && cart_end > 0x05000000 && cart_end <= 0x05000800)
    {
        dd_update_bm(pi->dd);
    }
    raise_rcp_interrupt(pi->mi, MI_INTR_PI);
}
