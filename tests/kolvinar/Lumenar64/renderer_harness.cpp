// The machine's headers come first: the renderer's microcode names are macros.
#include "main/main.h"

#include "renderer_harness.h"

#include <cmath>

#include "Config.h"
#include "RDP.h"
#include "RSP.h"
#include "gSP.h"
#include "vantric/options.h"
#include "vantric/vantric_glue.h"

// Builds a fake machine in plain memory and drives the renderer through its C entry points. The
// constructor points a GFX_INFO at the object's vectors and register words, then opens the ROM.
// Tests afterwards write RDRAM and registers and call a process method. The interrupt callback
// takes no argument, so it finds the object through g_current, which holds one Renderer at a time.
extern "C"
{
    int lum64InitiateGFX(const GFX_INFO *info);
    int lum64RomOpen(void);
    void lum64RomClosed(void);
    void lum64ProcessDList(void);
    void lum64ProcessRDPList(void);
    void lum64UpdateScreen(void);
}

namespace harness
{

namespace
{
Renderer *g_current = nullptr;

void countInterrupt()
{
    if (g_current != nullptr)
    {
        ++g_current->interrupts;
    }
}

void endList(u32, u32)
{
    gSPEndDisplayList();
}

// Bits 16 to 23 of w0 choose: 0xDE000000 calls the list, 0xDE010000 branches to it.
void displayList(u32 w0, u32 w1)
{
    if (((w0 >> 16) & 0xFF) == 0)
    {
        gSPDisplayList(w1);
    }
    else
    {
        gSPBranchList(w1);
    }
}
} // namespace

void installTestCommands()
{
    RDP_Init();
    GBI.PCStackSize = 18;
    GBI.cmd[0xDF] = endList;
    GBI.cmd[0xDE] = displayList;
}

Renderer::Renderer(const std::string &romName, bool fbEmulation)
    : rdram(0x800000 / 4, 0), dmem(0x1000 / 4, 0), imem(0x1000 / 4, 0), header(0x40 / 4, 0)
{
#ifndef HARNESS_ON_GL
    // Cleared before the renderer opens, so nothing recorded for an earlier Renderer shows up in
    // this one's log.
    recording::reset();
#endif
    g_current = this;
    // The renderer reads the glue's options and screen size, as after vexa_init.
    renderer_set_host(kolvinar_glue_renderer_host());
    // The internal name at header bytes 0x20..0x33 (bytes held in host-order words).
    u8 *h = reinterpret_cast<u8 *>(header.data());
    for (u32 i = 0; i < 20; ++i)
    {
        // Words are in host order, so byte 0x20 is stored at 0x23. Short names are padded with
        // spaces and long ones cut at 20 bytes.
        h[(0x20 + i) ^ 3] = i < romName.size() ? static_cast<u8>(romName[i]) : ' ';
    }
    m_info.HEADER = reinterpret_cast<unsigned char *>(header.data());
    m_info.RDRAM = reinterpret_cast<unsigned char *>(rdram.data());
    m_info.DMEM = reinterpret_cast<unsigned char *>(dmem.data());
    m_info.IMEM = reinterpret_cast<unsigned char *>(imem.data());
    // Treats the register pointers from MI_INTR_REG on as an array, so their order in GFX_INFO
    // must match the enum from MI_INTR to VI_Y_SCALE. SP_STATUS, index 23, is set by name.
    uint32_t **p = &m_info.MI_INTR_REG;
    for (u32 i = 0; i < 23; ++i)
    {
        p[i] = &regs[i];
    }
    m_info.CheckInterrupts = countInterrupt;
    m_info.SP_STATUS_REG = &regs[SP_STATUS];
    lum64InitiateGFX(&m_info);

    rdram_size = 0x800000;
    EnableFBEmulation = fbEmulation ? 1 : 0;
    EnableCopyColorToRDRAM = 0;
    EnableCopyDepthToRDRAM = 2;
    AspectRatio = 1;
    lum64RomOpen();
    installTestCommands();
}

Renderer::~Renderer()
{
    // Closing comes first, so an interrupt raised during it is still counted.
    lum64RomClosed();
    g_current = nullptr;
}

void Renderer::w16(u32 address, u16 value)
{
    // The xor picks the other half of the host-order word: after w32(0x1000, 0x11223344),
    // r16(0x1000) reads 0x1122. The mask drops bit 0 and wraps at 8 MiB.
    std::memcpy(reinterpret_cast<u8 *>(rdram.data()) + ((address ^ 2) & 0x7FFFFE), &value, 2);
}

u16 Renderer::r16(u32 address) const
{
    u16 v;
    std::memcpy(&v, reinterpret_cast<const u8 *>(rdram.data()) + ((address ^ 2) & 0x7FFFFE), 2);
    return v;
}

void Renderer::w8(u32 address, u8 value)
{
    reinterpret_cast<u8 *>(rdram.data())[(address ^ 3) & 0x7FFFFF] = value;
}

void Renderer::commands(u32 address, std::initializer_list<std::pair<u32, u32>> list)
{
    for (const auto &c : list)
    {
        w32(address, c.first);
        w32(address + 4, c.second);
        address += 8;
    }
}

void Renderer::task(u32 dlAddress, u32 stackBytes, u32 ucode, u32 ucodeData, u32 ucodeDataSize)
{
    dmem[TASK_UCODE / 4] = ucode;
    dmem[TASK_UCODE_DATA / 4] = ucodeData;
    dmem[TASK_UCODE_DATA_SIZE / 4] = ucodeDataSize;
    dmem[TASK_DRAM_STACK_SIZE / 4] = stackBytes;
    dmem[TASK_DATA_PTR / 4] = dlAddress;
}

void Renderer::processDList()
{
    lum64ProcessDList();
}

void Renderer::rdpList(u32 rdpAddress, std::initializer_list<std::pair<u32, u32>> list)
{
    commands(rdpAddress, list);
    regs[DPC_START] = regs[DPC_CURRENT] = rdpAddress;
    // The end is exclusive: three commands at 0x300000 end at 0x300018.
    regs[DPC_END] = rdpAddress + static_cast<u32>(list.size()) * 8;
    lum64ProcessRDPList();
}

void Renderer::rdpList(u32 rdpAddress, const std::vector<std::pair<u32, u32>> &list)
{
    u32 address = rdpAddress;
    for (const auto &c : list)
    {
        w32(address, c.first);
        w32(address + 4, c.second);
        address += 8;
    }
    regs[DPC_START] = regs[DPC_CURRENT] = rdpAddress;
    regs[DPC_END] = address;
    lum64ProcessRDPList();
}

void Renderer::updateScreen()
{
    lum64UpdateScreen();
}

void screenTransform(Renderer &r, const f32 (&projection)[4][4])
{
    G_MTX_PROJECTION = 0x04;
    G_MTX_LOAD = 0x02;
    G_SHADING_SMOOTH = 0x00200000;
    G_CULL_BOTH = 0x00000600;
    const auto write = [&](u32 address, const f32(&m)[4][4])
    {
        for (u32 i = 0; i < 16; ++i)
        {
            const s32 fixed = static_cast<s32>(std::lround(m[i / 4][i % 4] * 65536.0f));
            // Matrices are 16.16 fixed point, with the sixteen integer halves first and the
            // fractions 32 bytes later: 1.5 becomes 0x0001 and 0x8000.
            r.w16(address + i * 2, static_cast<u16>(static_cast<u32>(fixed) >> 16));
            r.w16(address + 32 + i * 2, static_cast<u16>(fixed & 0xFFFF));
        }
    };
    const f32 identity[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
    write(0x1000, identity);
    write(0x1040, projection);
    gSPMatrix(0x1040, static_cast<u8>(G_MTX_PROJECTION | G_MTX_LOAD));
    gSPMatrix(0x1000, static_cast<u8>(G_MTX_LOAD));
    // Scales, then offsets, in quarter pixels. Both scales are 160 to match w in kScreenPixels:
    // model (10, 20) becomes clip (-150, 100, 160) and lands on screen (10, 20).
    const s16 vp[8] = {160 * 4, 160 * 4, 0x1FF, 0, 160 * 4, 120 * 4, 0x1FF, 0};
    for (u32 i = 0; i < 8; ++i)
    {
        r.w16(0x1100 + i * 2, static_cast<u16>(vp[i]));
    }
    gSPViewport(0x1100);
}

void Renderer::vi320x240(u32 origin)
{
    regs[VI_STATUS] = 0x00003202;
    regs[VI_ORIGIN] = origin;
    regs[VI_WIDTH] = 320;
    regs[VI_V_SYNC] = 0x20D;
    // 0x2EC - 0x06C is 640 dots, which the X scale of 0x200 (one half) turns into 320 pixels.
    regs[VI_H_START] = (0x06C << 16) | 0x2EC;
    regs[VI_V_START] = (0x025 << 16) | 0x1FF;
    regs[VI_X_SCALE] = 0x200;
    regs[VI_Y_SCALE] = 0x400;
}

} // namespace harness
