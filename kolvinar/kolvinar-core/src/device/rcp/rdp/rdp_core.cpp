#include "device/rcp/rdp/rdp_core.h"

#include <algorithm>
#include <cstring>

#include "api/callbacks.h"
#include "device/memory/memory.h"
#include "device/r4300/r4300_core.h"
#include "device/rcp/mi/mi_controller.h"
#include "device/rcp/rsp/rsp_core.h"
#include "device/rdram/rdram.h"

void init_rdp(rdp_core *dp, rsp_core *sp, mi_controller *mi, memory *mem, rdram *rdram,
              r4300_core *r4300)
{
    dp->sp = sp;
    dp->mi = mi;
    init_fb(&dp->fb, mem, rdram, r4300);
}

void poweron_rdp(rdp_core *dp)
{
    std::memset(dp->dpc_regs, 0, sizeof(dp->dpc_regs));
    std::memset(dp->dps_regs, 0, sizeof(dp->dps_regs));
    dp->dpc_regs[DPC_STATUS_REG] = DPC_STATUS_START_GCLK | DPC_STATUS_CBUF_READY;
    dp->cmd_words_left = 0;
    dp->do_on_unfreeze = 0;
    poweron_fb(&dp->fb);
}

void read_dpc_regs(void *opaque, uint32_t address, uint32_t *value)
{
    rdp_core *dp = static_cast<rdp_core *>(opaque);
    uint32_t reg = (address & 0xFFFF) >> 2;
    *value = reg < DPC_REGS_COUNT ? dp->dpc_regs[reg] : 0;
}

uint32_t rdp_command_words(uint32_t opcode)
{
    opcode &= 0x3F;
    if (opcode >= 0x08 && opcode <= 0x0F)
    {
        // A triangle: its edges, then the shade, texture and depth coefficients its bits ask for.
        return 4 + ((opcode & 0x4) != 0 ? 8 : 0) + ((opcode & 0x2) != 0 ? 8 : 0) +
               ((opcode & 0x1) != 0 ? 2 : 0);
    }
    if (opcode == 0x24 || opcode == 0x25)
    {
        return 2; // texture rectangles
    }
    return 1;
}

namespace
{

constexpr uint32_t RDP_SYNC_FULL = 0x29;

// The first 32-bit word of the list's 64-bit word at `address`: from SP data memory when the
// list comes over the XBUS, else from RDRAM, the address wrapped at the installed size as the
// renderer wraps it.
uint32_t list_word(const rdp_core *dp, uint32_t address, bool xbus)
{
    if (xbus)
    {
        return dp->sp != nullptr && dp->sp->mem != nullptr ? dp->sp->mem[(address & 0xFF8) >> 2]
                                                           : 0;
    }
    const rdram *ram = dp->fb.rdram;
    if (ram == nullptr || ram->dram == nullptr || ram->dram_size < 8)
    {
        return 0;
    }
    const size_t a = address & (ram->dram_size - 1);
    return a + 8 <= ram->dram_size ? ram->dram[a >> 2] : 0;
}

// Goes through the commands of [from, to), finishing first a command that an earlier list cut
// short; a command this list cuts short is finished by the next. Each step moves on at least one
// 64-bit word, so the walk is bounded by the list's length. Returns whether a full sync ran.
bool walk_commands(rdp_core *dp, uint32_t from, uint32_t to, bool xbus)
{
    bool full_sync = false;
    uint32_t address = from;
    while (address < to)
    {
        if (dp->cmd_words_left == 0)
        {
            const uint32_t opcode = (list_word(dp, address, xbus) >> 24) & 0x3F;
            full_sync = full_sync || opcode == RDP_SYNC_FULL;
            dp->cmd_words_left = rdp_command_words(opcode);
        }
        const uint32_t words = std::min((to - address) / 8, dp->cmd_words_left);
        address += words * 8;
        dp->cmd_words_left -= words;
    }
    return full_sync;
}

// Takes the list the registers hold, unless the RDP is frozen or nothing new was written: a
// pending start (START_VALID) becomes DPC_CURRENT, and the commands up to DPC_END run at once,
// through the renderer when there is one. DPC_CURRENT then stands at DPC_END, the RDP is idle with
// its clock stopped, and a full sync among the commands raises the DP interrupt. The renderer's own
// note of a full sync in MI_INTR is left out: the walk here decides it, with or without a renderer.
void run_list(rdp_core *dp)
{
    uint32_t &status = dp->dpc_regs[DPC_STATUS_REG];
    if ((status & DPC_STATUS_FREEZE) != 0 || (status & DPC_STATUS_END_VALID) == 0)
    {
        return;
    }
    if ((status & DPC_STATUS_START_VALID) != 0)
    {
        dp->dpc_regs[DPC_CURRENT_REG] = dp->dpc_regs[DPC_START_REG];
    }
    status &= ~uint32_t(DPC_STATUS_START_VALID | DPC_STATUS_END_VALID);
    const uint32_t from = dp->dpc_regs[DPC_CURRENT_REG];
    const uint32_t to = dp->dpc_regs[DPC_END_REG];
    if (to > from)
    {
        const bool full_sync =
            walk_commands(dp, from, to, (status & DPC_STATUS_XBUS_DMEM_DMA) != 0);
        if (gfx.processRDPList != nullptr)
        {
            const uint32_t dp_before =
                dp->mi != nullptr ? dp->mi->regs[MI_INTR_REG] & MI_INTR_DP : 0;
            unprotect_framebuffers(&dp->fb);
            gfx.processRDPList();
            protect_framebuffers(&dp->fb);
            if (dp->mi != nullptr)
            {
                dp->mi->regs[MI_INTR_REG] =
                    (dp->mi->regs[MI_INTR_REG] & ~uint32_t(MI_INTR_DP)) | dp_before;
            }
        }
        dp->dpc_regs[DPC_CURRENT_REG] = to;
        if (full_sync && dp->mi != nullptr)
        {
            signal_rcp_interrupt(dp->mi, MI_INTR_DP);
        }
    }
    // Idle: nothing busy, and the RDP's clock stopped with the list (a program reads 0x80).
    status &= ~uint32_t(DPC_STATUS_START_GCLK | DPC_STATUS_TMEM_BUSY | DPC_STATUS_PIPE_BUSY |
                        DPC_STATUS_CMD_BUSY | DPC_STATUS_DMA_BUSY);
    status |= DPC_STATUS_CBUF_READY;
}

} // namespace

static void update_dpc_status(rdp_core *dp, uint32_t w)
{
    uint32_t &status = dp->dpc_regs[DPC_STATUS_REG];
    if (w & 0x1)
    {
        status &= ~uint32_t(DPC_STATUS_XBUS_DMEM_DMA);
    }
    if (w & 0x2)
    {
        status |= DPC_STATUS_XBUS_DMEM_DMA;
    }
    if (w & 0x8)
    {
        status |= DPC_STATUS_FREEZE;
    }
    if (w & 0x10)
    {
        status &= ~uint32_t(DPC_STATUS_FLUSH);
    }
    if (w & 0x20)
    {
        status |= DPC_STATUS_FLUSH;
    }
    if (w & 0x40)
    {
        dp->dpc_regs[DPC_TMEM_REG] = 0;
    }
    if (w & 0x80)
    {
        dp->dpc_regs[DPC_PIPEBUSY_REG] = 0;
    }
    if (w & 0x100)
    {
        dp->dpc_regs[DPC_BUFBUSY_REG] = 0;
    }
    if (w & 0x200)
    {
        dp->dpc_regs[DPC_CLOCK_REG] = 0;
    }
    // Unfrozen, the RDP takes up the list written meanwhile; what was held back for the unfreeze
    // comes after it.
    if ((w & 0x4) && !(w & 0x8))
    {
        status &= ~uint32_t(DPC_STATUS_FREEZE);
        run_list(dp);
        if (dp->do_on_unfreeze & DELAY_DP_INT)
        {
            signal_rcp_interrupt(dp->mi, MI_INTR_DP);
        }
        if ((dp->do_on_unfreeze & DELAY_UPDATESCREEN) && gfx.updateScreen != nullptr)
        {
            gfx.updateScreen();
        }
        dp->do_on_unfreeze = 0;
    }
}

// DPC_START is taken only while no start waits (START_VALID): it becomes DPC_CURRENT when the
// list before it has ended, at the next write of DPC_END. A write of DPC_END without a waiting
// start carries the running list on to the new end.
void write_dpc_regs(void *opaque, uint32_t address, uint32_t value, uint32_t mask)
{
    rdp_core *dp = static_cast<rdp_core *>(opaque);
    uint32_t reg = (address & 0xFFFF) >> 2;
    uint32_t &status = dp->dpc_regs[DPC_STATUS_REG];
    switch (reg)
    {
        case DPC_STATUS_REG:
            update_dpc_status(dp, value & mask);
            break;
        case DPC_START_REG:
            if ((status & DPC_STATUS_START_VALID) == 0)
            {
                masked_write(&dp->dpc_regs[DPC_START_REG], value, mask);
                dp->dpc_regs[DPC_START_REG] &= DPC_ADDRESS_MASK;
                status |= DPC_STATUS_START_VALID;
            }
            break;
        case DPC_END_REG:
            masked_write(&dp->dpc_regs[DPC_END_REG], value, mask);
            dp->dpc_regs[DPC_END_REG] &= DPC_ADDRESS_MASK;
            status |= DPC_STATUS_END_VALID;
            run_list(dp);
            break;
        default:
            break;
    }
}

void read_dps_regs(void *opaque, uint32_t address, uint32_t *value)
{
    rdp_core *dp = static_cast<rdp_core *>(opaque);
    uint32_t reg = (address & 0xFFFF) >> 2;
    *value = reg < DPS_REGS_COUNT ? dp->dps_regs[reg] : 0;
}

void write_dps_regs(void *opaque, uint32_t address, uint32_t value, uint32_t mask)
{
    rdp_core *dp = static_cast<rdp_core *>(opaque);
    uint32_t reg = (address & 0xFFFF) >> 2;
    if (reg < DPS_REGS_COUNT)
    {
        masked_write(&dp->dps_regs[reg], value, mask);
    }
}

void rdp_interrupt_event(void *opaque)
{
    rdp_core *dp = static_cast<rdp_core *>(opaque);
    raise_rcp_interrupt(dp->mi, MI_INTR_DP);
}

void init_fb(fb *fb, memory *mem, rdram *rdram, r4300_core *r4300)
{
    fb->mem = mem;
    fb->rdram = rdram;
    fb->r4300 = r4300;
}

void poweron_fb(fb *fb)
{
    std::memset(fb->dirty_page, 0, sizeof(fb->dirty_page));
    std::memset(fb->infos, 0, sizeof(fb->infos));
    fb->once = 1;
}

// End of a frame buffer's range (inclusive), clipped to the RDRAM window.
static uint32_t fb_end(const FrameBufferInfo &info)
{
    uint64_t end = uint64_t(info.addr) + uint64_t(info.width) * info.height * info.size;
    if (end > 0)
    {
        end -= 1;
    }
    if (end >= RDRAM_MAX_SIZE)
    {
        end = RDRAM_MAX_SIZE - 1;
    }
    return static_cast<uint32_t>(end);
}

static bool fb_used(const FrameBufferInfo &info)
{
    return info.addr != 0 && info.addr < RDRAM_MAX_SIZE;
}

static bool in_fb(const FrameBufferInfo &info, uint32_t address)
{
    return address >= info.addr && address <= fb_end(info);
}

void protect_framebuffers(fb *fb)
{
    if (gfx.fBGetFrameBufferInfo == nullptr || gfx.fBRead == nullptr || gfx.fBWrite == nullptr)
    {
        return;
    }
    if (fb->r4300 != nullptr && fb->r4300->emumode == EMUMODE_DYNAREC)
    {
        return;
    }
    gfx.fBGetFrameBufferInfo(fb->infos);
    if (fb->infos[0].addr == 0)
    {
        return;
    }
    for (const FrameBufferInfo &info : fb->infos)
    {
        if (!fb_used(info))
        {
            continue;
        }
        uint32_t end = fb_end(info);
        mem_mapping m = {info.addr, end, KV64P_MEM_RDRAM, {fb, read_rdram_fb, write_rdram_fb}};
        apply_mem_mapping(fb->mem, &m);
        for (uint32_t p = info.addr >> 12; p <= (end >> 12) && p < FB_DIRTY_PAGES_COUNT; ++p)
        {
            fb->dirty_page[p] = 1;
        }
        if (fb->once == 1)
        {
            fb->once = 0;
            invalidate_r4300_cached_code(fb->r4300, 0, 0);
        }
    }
}

void unprotect_framebuffers(fb *fb)
{
    if (fb->infos[0].addr == 0)
    {
        return;
    }
    for (const FrameBufferInfo &info : fb->infos)
    {
        if (!fb_used(info))
        {
            continue;
        }
        mem_mapping m = {info.addr,
                         fb_end(info),
                         KV64P_MEM_RDRAM,
                         {fb->rdram, read_rdram_dram, write_rdram_dram}};
        apply_mem_mapping(fb->mem, &m);
    }
}

void pre_framebuffer_read(fb *fb, uint32_t address)
{
    if (fb->infos[0].addr == 0 || gfx.fBRead == nullptr)
    {
        return;
    }
    for (const FrameBufferInfo &info : fb->infos)
    {
        if (!fb_used(info) || !in_fb(info, address))
        {
            continue;
        }
        uint32_t page = (address >> 12) & (FB_DIRTY_PAGES_COUNT - 1);
        if (fb->dirty_page[page])
        {
            gfx.fBRead(address);
            fb->dirty_page[page] = 0;
        }
    }
}

void read_rdram_fb(void *opaque, uint32_t address, uint32_t *value)
{
    fb *f = static_cast<fb *>(opaque);
    pre_framebuffer_read(f, address);
    read_rdram_dram(f->rdram, address, value);
}

static void report_writes(fb *fb, uint32_t start, uint32_t unit, uint32_t total)
{
    if (fb->infos[0].addr == 0 || gfx.fBWrite == nullptr)
    {
        return;
    }
    for (const FrameBufferInfo &info : fb->infos)
    {
        if (!fb_used(info))
        {
            continue;
        }
        for (uint32_t done = 0; done < total; done += unit)
        {
            uint32_t a = start + done;
            if (in_fb(info, a))
            {
                gfx.fBWrite(a, unit);
            }
        }
    }
}

void write_rdram_fb(void *opaque, uint32_t address, uint32_t value, uint32_t mask)
{
    fb *f = static_cast<fb *>(opaque);
    write_rdram_dram(f->rdram, address, value, mask);
    uint32_t a = address & ~3u;
    uint32_t start = a, unit = 4, total = 4;
    switch (mask)
    {
        case 0x000000FF:
            start = a;
            unit = 1;
            total = 1;
            break;
        case 0x0000FF00:
            start = a + 1;
            unit = 1;
            total = 1;
            break;
        case 0x00FF0000:
            start = a + 2;
            unit = 1;
            total = 1;
            break;
        case 0xFF000000:
            start = a + 3;
            unit = 1;
            total = 1;
            break;
        case 0x0000FFFF:
            start = a;
            unit = 2;
            total = 2;
            break;
        case 0xFFFF0000:
            start = a + 2;
            unit = 2;
            total = 2;
            break;
        case 0x00FFFFFF:
            start = a;
            unit = 1;
            total = 3;
            break;
        case 0xFFFFFF00:
            start = a + 1;
            unit = 1;
            total = 3;
            break;
        case 0xFFFFFFFF:
            break;
        default:
            DebugMessage(KV64MSG_WARNING, "Unknown mask %08x !!!", mask);
            break;
    }
    report_writes(f, start, unit, total);
}

void post_framebuffer_write(fb *fb, uint32_t address, uint32_t length)
{
    uint32_t unit = (length % 4) == 0 ? 4 : ((length % 2) == 0 ? 2 : 1);
    report_writes(fb, address, unit, length);
}
