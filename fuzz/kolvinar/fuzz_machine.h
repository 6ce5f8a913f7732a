// One machine for the fuzz targets, built once over a compact memory block with a 1 MiB ROM.
#pragma once

#include <cstdlib>
#include <cstring>

#include "backends/backends.h"
#include "custom/input/input_plugin.h"
#include "device/device.h"
#include "main/main.h"
#include "main/rom.h"

// The first call builds the global g_dev and later calls return it without a reset, so state left
// by one input is still there for the next.
inline device *fuzz_machine(void)
{
    static bool built = false;
    // These are static because the storage records point into them and the machine outlives this
    // call.
    static uint8_t eeprom[0x800], sram[0x8000], flash[0x20000], paks[4][0x8000];
    static file_storage eep, sra, fla, mpk[4];
    static int ids[4] = {0, 1, 2, 3};
    if (built)
    {
        return &g_dev;
    }
    built = true;
    // aligned_alloc wants a size that is a multiple of the alignment, hence the rounding up:
    // 0x12345 bytes would become 0x20000.
    uint8_t *block =
        static_cast<uint8_t *>(std::aligned_alloc(0x10000, (MB_MAX_SIZE + 0xFFFF) & ~0xFFFFu));
    std::memset(block, 0, MB_MAX_SIZE);
    // The 64 KiB alignment leaves the low bit clear, so setting it loses no address bits;
    // g_mem_base is therefore block + 1, not a plain pointer to the block.
    g_mem_base = reinterpret_cast<void *>(reinterpret_cast<uintptr_t>(block) | 1);
    eep = {eeprom, sizeof(eeprom), nullptr};
    sra = {sram, sizeof(sram), nullptr};
    fla = {flash, sizeof(flash), nullptr};
    void *jbds[5];
    const joybus_device_interface *ijbds[5];
    for (int i = 0; i < 4; ++i)
    {
        mpk[i] = {paks[i], sizeof(paks[i]), nullptr};
        init_mempak(&g_dev.mempaks[i], &mpk[i], &g_ifile_storage);
        Controls[i].Present = 1;
        jbds[i] = &g_dev.controllers[i];
        ijbds[i] = &g_ijoybus_device_controller;
    }
    // The two arrays run in parallel: slots 0 to 3 pair each controller with its interface, slot 4
    // the cartridge.
    jbds[4] = &g_dev.cart;
    ijbds[4] = &g_ijoybus_device_cart;
    init_device(&g_dev, g_mem_base, 0, 2, 0, 0, nullptr, nullptr, 0x900, 0x800000, jbds, ijbds,
                48681812, 60, nullptr, &g_iclock_ctime_plus_delta, 0x100000, 0x8000, &eep,
                &g_ifile_storage, 0x00C2001E, &fla, &g_ifile_storage, &sra, &g_ifile_storage,
                nullptr, nullptr, 0, nullptr, nullptr, 5);
    static controller_input_compat cins[4];
    for (int i = 0; i < 4; ++i)
    {
        cins[i].control_id = ids[i];
        cins[i].cont = &g_dev.controllers[i];
        cins[i].last_pak_type = Controls[i].Plugin = 2;
        init_game_controller(&g_dev.controllers[i], &g_standard_controller_flavor, &cins[i],
                             &g_icontroller_input_backend_plugin_compat, &g_dev.mempaks[i],
                             &g_imempak);
    }
    poweron_device(&g_dev);
    // pc holds the address of interp_PC, not a copy, so the start address written next is seen
    // through it too.
    g_dev.r4300.new_dynarec_hot_state.pc = &g_dev.r4300.interp_PC;
    g_dev.r4300.interp_PC.addr = 0xA4000040;
    *r4300_cp0_last_addr(&g_dev.r4300.cp0) = 0xA4000040;
    return &g_dev;
}
