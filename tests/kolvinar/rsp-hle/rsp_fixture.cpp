/*
 * Wires a machine's memory and registers into the RSP plug-in and gives N64-order access to its
 * RDRAM. The constructor passes pointers into the object's own vectors and arrays, so the object
 * must stay in place, with its vectors unresized, while the plug-in uses them. The ROM header and
 * the display-list count are globals shared between machines.
 */
#include "rsp_fixture.h"

int g_dlist_calls = 0;
unsigned char g_rom_header[64] = {};

static void count_dlist(void)
{
    ++g_dlist_calls;
}

// The core's command entry, standing in for the machine's: answers the ROM header.
kv64p_error CoreDoCommand(kv64p_command command, int size, void *ptr)
{
    if (command != KV64CMD_ROM_GET_HEADER || ptr == nullptr)
    {
        return KV64ERR_INPUT_ASSERT;
    }
    std::memcpy(ptr, g_rom_header, size < 64 ? size : 64);
    return KV64ERR_SUCCESS;
}

RspMachine::RspMachine(uint32_t rdram_bytes) : rdram(rdram_bytes / 4), dmem(0x400), imem(0x400)
{
    RSP_INFO info{};
    info.RDRAM = reinterpret_cast<unsigned char *>(rdram.data());
    info.DMEM = reinterpret_cast<unsigned char *>(dmem.data());
    info.IMEM = reinterpret_cast<unsigned char *>(imem.data());
    info.MI_INTR_REG = &mi_intr;
    // The loop treats nine consecutive pointer fields of RSP_INFO as an array, so their order
    // decides which register each index is.
    uint32_t **sp = &info.SP_MEM_ADDR_REG;
    for (int i = 0; i < 9; ++i)
    {
        sp[i] = &sp_regs[i];
    }
    uint32_t **dpc = &info.DPC_START_REG;
    for (int i = 0; i < 8; ++i)
    {
        dpc[i] = &dpc_regs[i];
    }
    info.ProcessDlistList = count_dlist;
    hleRomClosed();
    hleSetRdramSize(rdram_bytes);
    hleInitiateRSP(&info, nullptr);
    hle = hle_instance();
    std::memset(hle->alist_buffer, 0, sizeof hle->alist_buffer);
    g_dlist_calls = 0;
}

void RspMachine::w8(uint32_t a, uint8_t v)
{
    // RDRAM is held as host-order words; on a little-endian host, N64 byte 0 is host byte 3.
    reinterpret_cast<unsigned char *>(rdram.data())[a ^ 3] = v;
}

uint8_t RspMachine::r8(uint32_t a) const
{
    return reinterpret_cast<const unsigned char *>(rdram.data())[a ^ 3];
}

void RspMachine::w16(uint32_t a, uint16_t v)
{
    std::memcpy(reinterpret_cast<unsigned char *>(rdram.data()) + (a ^ 2), &v, 2);
}

uint16_t RspMachine::r16(uint32_t a) const
{
    uint16_t v;
    std::memcpy(&v, reinterpret_cast<const unsigned char *>(rdram.data()) + (a ^ 2), 2);
    return v;
}

void RspMachine::ucode_with_sum(uint32_t address, uint32_t n, uint32_t sum)
{
    // Fills greedily: a sum of 0x1FF over four bytes gives FF, FF, 01, 00. The sum must not exceed
    // 255 * n.
    for (uint32_t i = 0; i < n; ++i)
    {
        const uint32_t b = sum > 0xFF ? 0xFF : sum;
        w8(address + i, static_cast<uint8_t>(b));
        sum -= b;
    }
}
