// What the machine is built from: the save memories in the frontend's save-RAM block, the
// controller ports with their paks, the cartridge on joybus channel 4, the 64DD media.
#pragma once

#include <cstddef>
#include <cstdint>

#include "backends/backends.h"

struct joybus_device_interface;
struct game_controller;
struct transferpak;

// A controller port as its input back end sees it (the opaque of the host's controller_input).
struct controller_input_compat
{
    int control_id;
    game_controller *cont;
    transferpak *tpk;
    uint32_t last_input;
    int last_pak_type;
    void (*main_switch_pak)(int control_id);
    uint32_t pak_switch_delay;
    uint32_t gb_switch_delay;
    uint32_t gb_cart_switch_enabled;
};

struct save_memory_data
{
    uint8_t eeprom[0x800];
    uint8_t mempack[4][0x8000];
    uint8_t sram[0x8000];
    uint8_t flashram[0x20000];
};
static_assert(sizeof(save_memory_data) == 296960, "save-RAM block layout");

// The SRAM's bytes in the block and the size a cartridge's SRAM takes there: one 32 KiB chip in
// the SRAM's area, or a larger SRAM of banks on into the FlashRAM's area (at most both areas).
inline uint8_t *save_memory_sram(save_memory_data *block)
{
    return reinterpret_cast<uint8_t *>(block) + offsetof(save_memory_data, sram);
}
inline size_t save_memory_sram_bytes(size_t wanted)
{
    const size_t most = sizeof(save_memory_data) - offsetof(save_memory_data, sram);
    const size_t bytes =
        wanted < sizeof(save_memory_data::sram) ? sizeof(save_memory_data::sram) : wanted;
    return bytes < most ? bytes : most;
}

extern save_memory_data saved_memory;

struct machine_inputs
{
    file_storage eep;
    file_storage sra;
    file_storage fla;
    file_storage mpk;
    file_storage mpk_sub[4];
    file_storage dd_disk;
    const storage_backend_interface *dd_idisk;
    const clock_backend_interface *dd_iclock;
    size_t dd_rom_size;
    void *jbds[5];
    const joybus_device_interface *ijbds[5];
};

void assemble_machine_inputs(machine_inputs *in);
void release_machine_inputs(machine_inputs *in);

void main_switch_next_pak(int control_id);
void main_switch_plugin_pak(int control_id);
void main_change_gb_cart(int control_id);

// The 64DD IPL ROM path under the frontend's system directory ("" when none is known).
void dd_ipl_rom_path(char *out, size_t size);
