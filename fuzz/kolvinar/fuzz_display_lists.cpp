// Feeds the renderer a graphics task and an RDP command list over random memory, drawing on the
// recording graphics context of the tests.
// Input (big-endian words, memory bytes in N64 order):
//   0..3     flags: bit 0 run the task's display list, bit 1 run the RDP list, bit 2 update the
//            screen after, bit 3 4 MiB of RDRAM (else 8), bit 4 no frame-buffer emulation,
//            bit 5 software depth into RDRAM, bit 6 colour copies into RDRAM
//   4..23    the cartridge's internal name
//   24..39   DPC_START, DPC_END, DPC_CURRENT, DPC_STATUS
//   40..95   the fourteen VI registers from VI_STATUS on
//   96..159  the task header (DMEM 0xFC0..0xFFF)
//   160..    RDRAM from address 0; DMEM below the header holds the same bytes
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "main/main.h"
#include "plugin/plugin.h"
#include "vantric/options.h"
#include "vantric/vantric_glue.h"

extern "C"
{
    int lum64InitiateGFX(const GFX_INFO *info);
    int lum64RomOpen(void);
    void lum64RomClosed(void);
    void lum64ProcessDList(void);
    void lum64ProcessRDPList(void);
    void lum64UpdateScreen(void);
}

namespace
{

void noInterrupts(void) {}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static std::vector<uint32_t> rdram(0x800000 / 4);
    static std::vector<uint32_t> dmem(0x1000 / 4);
    static std::vector<uint32_t> imem(0x1000 / 4);
    static std::vector<uint32_t> header(0x40 / 4);
    static uint32_t regs[32];

    auto be32 = [&](size_t at) -> uint32_t
    {
        uint32_t v = 0;
        for (size_t k = 0; k < 4; ++k)
        {
            v = (v << 8) | (at + k < size ? data[at + k] : 0);
        }
        return v;
    };
    const uint32_t flags = be32(0);
    std::fill(rdram.begin(), rdram.end(), 0);
    std::fill(dmem.begin(), dmem.end(), 0);
    std::fill(header.begin(), header.end(), 0);
    std::memset(regs, 0, sizeof(regs));
    for (size_t i = 0; i < 5; ++i)
    {
        header[0x20 / 4 + i] = be32(4 + 4 * i);
    }
    for (size_t i = 0; i < 4; ++i)
    {
        regs[1 + i] = be32(24 + 4 * i); // DPC_START, DPC_END, DPC_CURRENT, DPC_STATUS
    }
    for (size_t i = 0; i < 14; ++i)
    {
        regs[9 + i] = be32(40 + 4 * i); // VI_STATUS .. VI_Y_SCALE
    }
    for (size_t i = 0; i < 16; ++i)
    {
        dmem[0xFC0 / 4 + i] = be32(96 + 4 * i);
    }
    const size_t memoryAt = 160;
    const uint32_t rdramBytes = (flags & 8) != 0 ? 0x400000 : 0x800000;
    for (size_t i = 0; memoryAt + 4 * i < size && i < rdramBytes / 4; ++i)
    {
        rdram[i] = be32(memoryAt + 4 * i);
        if (i < 0xFC0 / 4)
        {
            dmem[i] = rdram[i];
        }
    }

    GFX_INFO info{};
    info.HEADER = reinterpret_cast<unsigned char *>(header.data());
    info.RDRAM = reinterpret_cast<unsigned char *>(rdram.data());
    info.DMEM = reinterpret_cast<unsigned char *>(dmem.data());
    info.IMEM = reinterpret_cast<unsigned char *>(imem.data());
    uint32_t **p = &info.MI_INTR_REG;
    for (size_t i = 0; i < 23; ++i)
    {
        p[i] = &regs[i];
    }
    info.SP_STATUS_REG = &regs[23];
    info.CheckInterrupts = noInterrupts;
    lum64InitiateGFX(&info);

    rdram_size = rdramBytes;
    renderer_set_host(kolvinar_glue_renderer_host()); // the options below reach the renderer
    EnableFBEmulation = (flags & 16) != 0 ? 0 : 1;
    EnableCopyDepthToRDRAM = (flags & 32) != 0 ? 2 : 0;
    EnableCopyColorToRDRAM = (flags & 64) != 0 ? 1 : 0;
    lum64RomOpen();
    if ((flags & 1) != 0)
    {
        lum64ProcessDList();
    }
    if ((flags & 2) != 0)
    {
        lum64ProcessRDPList();
    }
    if ((flags & 4) != 0)
    {
        lum64UpdateScreen();
    }
    lum64RomClosed();
    return 0;
}
