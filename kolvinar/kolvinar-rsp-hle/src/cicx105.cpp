// The x105 boot program: two fixed copies between RDRAM and IMEM.
#include "hle.h"
#include "memory.h"
#include "ucodes.h"

void cicx105_ucode(hle_t *hle)
{
    // RDRAM 0x1E8 .. 0x3D7 into IMEM 0x120 .. 0x30F, whole words.
    for (uint32_t i = 0; i < 0x1F0; i += 4)
    {
        mem_w32(hle->imem, RSP_MEM_MASK, 0x120 + i, dram_r32(hle, 0x1E8 + i));
    }
    // 24 blocks of 8 bytes from IMEM back out to RDRAM, 0xFF0 bytes apart.
    for (uint32_t i = 0; i < 24; ++i)
    {
        const uint32_t src = 0x120 + 8 * i;
        const uint32_t dst = 0x2FB1F0 + 0xFF0 * i;
        dram_w32(hle, dst, mem_r32(hle->imem, RSP_MEM_MASK, src));
        dram_w32(hle, dst + 4, mem_r32(hle->imem, RSP_MEM_MASK, src + 4));
    }
    rsp_break(hle, 0);
}
