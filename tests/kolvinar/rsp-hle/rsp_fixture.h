// A small machine for the RSP emulation: RDRAM of exactly the installed size (so AddressSanitizer
// catches any access past it), DMEM, IMEM and the registers, wired through the plug-in entry.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "hle.h"
#include "rsp_plugin.h"

struct RspMachine
{
    std::vector<uint32_t> rdram;
    std::vector<uint32_t> dmem;
    std::vector<uint32_t> imem;
    uint32_t mi_intr = 0;
    uint32_t sp_regs[9] = {};
    uint32_t dpc_regs[8] = {};
    hle_t *hle = nullptr;

    explicit RspMachine(uint32_t rdram_bytes = 0x400000);

    uint32_t &sp_status()
    {
        return sp_regs[4];
    }

    // N64-order views.
    void w8(uint32_t a, uint8_t v);
    uint8_t r8(uint32_t a) const;
    void w16(uint32_t a, uint16_t v);
    uint16_t r16(uint32_t a) const;
    void w32(uint32_t a, uint32_t v)
    {
        rdram[a / 4] = v;
    }
    uint32_t r32(uint32_t a) const
    {
        return rdram[a / 4];
    }
    void task(uint32_t field, uint32_t v)
    {
        dmem[(field & 0xFFF) / 4] = v;
    }
    // Microcode bytes at address whose first n bytes sum to the given value.
    void ucode_with_sum(uint32_t address, uint32_t n, uint32_t sum);

    void run()
    {
        hleDoRspCycles(0xFFFFFFFF);
    }
};

extern int g_dlist_calls;
extern unsigned char g_rom_header[64];
