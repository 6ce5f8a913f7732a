#include "device/rcp/rdp/rdp_core.h"

#include <cstring>

#include "api/callbacks.h"
#include "device/memory/memory.h"
#include "device/r4300/r4300_core.h"
#include "device/rcp/mi/mi_controller.h"
#include "device/rdram/rdram.h"

void init_rdp(rdp_core* dp, rsp_core* sp, mi_controller* mi, memory* mem, rdram* rdram, r4300_core* r4300)
{
    dp->sp = sp;
    dp->mi = mi;
    init_fb(&dp->fb, mem, rdram, r4300);
}

void poweron_rdp(rdp_core* dp)
{
    std::memset(dp->dpc_regs, 0, sizeof(dp->dpc_regs));
    std::memset(dp->dps_regs, 0, sizeof(dp->dps_regs));
    dp->dpc_regs[DPC_STATUS_REG] = DPC_STATUS_START_GCLK;
    dp->do_on_unfreeze = 0;
    poweron_fb(&dp->fb);
}

void read_dpc_regs(void* opaque, uint32_t address, uint32_t* value)
{
    rdp_core* dp = static_cast<rdp_core*>(opaque);
    uint32_t reg = (address & 0xFFFF) >> 2;
    *value = reg < DPC_REGS_COUNT ? dp->dpc_regs[reg] : 0;
}

static void update_dpc_status(rdp_core* dp, uint32_t w)
{
    uint32_t& status = dp->dpc_regs[DPC_STATUS_REG];
    if (w & 0x1)
    {
        status &= ~uint32_t(DPC_STATUS_XBUS_DMEM_DMA);
    }
    if (w & 0x2)
    {
        status |= DPC_STATUS_XBUS_DMEM_DMA;
    }
    if (w & 0x4)
    {
        status &= ~uint32_t(DPC_STATUS_FREEZE);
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
    if (w & 0x200)
    {
        dp->dpc_regs[DPC_CLOCK_REG] = 0;
    }
}

void write_dpc_regs(void* opaque, uint32_t address, uint32_t value, uint32_t mask)
{
    rdp_core* dp = static_cast<rdp_core*>(opaque);
    uint32_t reg = (address & 0xFFFF) >> 2;
    switch (reg)
    {
    case DPC_STATUS_REG:
        update_dpc_status(dp, value & mask);
        break;
    case DPC_START_REG:
        masked_write(&dp->dpc_regs[DPC_START_REG], value, mask);
        dp->dpc_regs[DPC_CURRENT_REG] = dp->dpc_regs[DPC_START_REG];
        break;
    case DPC_END_REG:
        masked_write(&dp->dpc_regs[DPC_END_REG], value, mask);
        unprotect_framebuffers(&dp->fb);
        if (gfx.processRDPList != nullptr)
        {
            gfx.processRDPList();
        }
        protect_framebuffers(&dp->fb);
        signal_rcp_interrupt(dp->mi, MI_INTR_DP);
        break;
    default:
        break;
    }
}

void read_dps_regs(void* opaque, uint32_t address, uint32_t* value)
{
    rdp_core* dp = static_cast<rdp_core*>(opaque);
    uint32_t reg = (address & 0xFFFF) >> 2;
    *value = reg < DPS_REGS_COUNT ? dp->dps_regs[reg] : 0;
}

void write_dps_regs(void* opaque, uint32_t address, uint32_t value, uint32_t mask)
{
    rdp_core* dp = static_cast<rdp_core*>(opaque);
    uint32_t reg = (address & 0xFFFF) >> 2;
    if (reg < DPS_REGS_COUNT)
    {
        masked_write(&dp->dps_regs[reg], value, mask);
    }
}

void rdp_interrupt_event(void* opaque)
{
    rdp_core* dp = static_cast<rdp_core*>(opaque);
    raise_rcp_interrupt(dp->mi, MI_INTR_DP);
}

void init_fb(fb* fb, memory* mem, rdram* rdram, r4300_core* r4300)
{
    fb->mem = mem;
    fb->rdram = rdram;
    fb->r4300 = r4300;
}

void poweron_fb(fb* fb)
{
    std::memset(fb->dirty_page, 0, sizeof(fb->dirty_page));
    std::memset(fb->infos, 0, sizeof(fb->infos));
    fb->once = 1;
}

// End of a frame buffer's range (inclusive), clipped to the RDRAM window.
static uint32_t fb_end(const FrameBufferInfo& info)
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

static bool fb_used(const FrameBufferInfo& info)
{
    return info.addr != 0 && info.addr < RDRAM_MAX_SIZE;
}

static bool in_fb(const FrameBufferInfo& info, uint32_t address)
{
    return address >= info.addr && address <= fb_end(info);
}

void protect_framebuffers(fb* fb)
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
    for (const FrameBufferInfo& info : fb->infos)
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

void unprotect_framebuffers(fb* fb)
{
    if (fb->infos[0].addr == 0)
    {
        return;
    }
    for (const FrameBufferInfo& info : fb->infos)
    {
        if (!fb_used(info))
        {
            continue;
        }
        mem_mapping m = {info.addr, fb_end(info), KV64P_MEM_RDRAM, {fb->rdram, read_rdram_dram, write_rdram_dram}};
        apply_mem_mapping(fb->mem, &m);
    }
}

void pre_framebuffer_read(fb* fb, uint32_t address)
{
    if (fb->infos[0].addr == 0 || gfx.fBRead == nullptr)
    {
        return;
    }
    for (const FrameBufferInfo& info : fb->infos)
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

void read_rdram_fb(void* opaque, uint32_t address, uint32_t* value)
{
    fb* f = static_cast<fb*>(opaque);
    pre_framebuffer_read(f, address);
    read_rdram_dram(f->rdram, address, value);
}

static void report_writes(fb* fb, uint32_t start, uint32_t unit, uint32_t total)
{
    if (fb->infos[0].addr == 0 || gfx.fBWrite == nullptr)
    {
        return;
    }
    for (const FrameBufferInfo& info : fb->infos)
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

void write_rdram_fb(void* opaque, uint32_t address, uint32_t value, uint32_t mask)
{
    fb* f = static_cast<fb*>(opaque);
    write_rdram_dram(f->rdram, address, value, mask);
    uint32_t a = address & ~3u;
    uint32_t start = a, unit = 4, total = 4;
    switch (mask)
    {
    case 0x000000FF: start = a; unit = 1; total = 1; break;
    case 0x0000FF00: start = a + 1; unit = 1; total = 1; break;
    case 0x00FF0000: start = a + 2; unit = 1; total = 1; break;
    case 0xFF000000: start = a + 3; unit = 1; total = 1; break;
    case 0x0000FFFF: start = a; unit = 2; total = 2; break;
    case 0xFFFF0000: start = a + 2; unit = 2; total = 2; break;
    case 0x00FFFFFF: start = a; unit = 1; total = 3; break;
    case 0xFFFFFF00: start = a + 1; unit = 1; total = 3; break;
    case 0xFFFFFFFF: break;
    default:
        DebugMessage(KV64MSG_WARNING, "Unknown mask %08x !!!", mask);
        break;
    }
    report_writes(f, start, unit, total);
}

void post_framebuffer_write(fb* fb, uint32_t address, uint32_t length)
{
    uint32_t unit = (length % 4) == 0 ? 4 : ((length % 2) == 0 ? 2 : 1);
    report_writes(fb, address, unit, length);
}
