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

// A part of the save-RAM block that a save file of exactly its size holds on its own, as other
// programs keep one save memory of a game in a file of that memory's size (in the byte order the
// block keeps it in).
struct save_memory_part
{
    size_t offset;
    size_t size;
    const char *name;
};

// The parts of the block that a game's own save memory takes, each a save of that memory alone:
// the EEPROM (512 bytes, or the 2 KiB its storage holds, for a 4 Kbit one; 2 KiB for a 16 Kbit
// one), the SRAM with the banks the cartridge has, the FlashRAM, or the first controller pak for
// a game that saves there. A game whose save memory is not known (save_type NONE: it takes SRAM
// or FlashRAM at its first access, and a 4 Kbit EEPROM) gets the EEPROM's, the 32 KiB SRAM's and
// the FlashRAM's. Writes at most max parts; answers how many.
size_t save_memory_raw_parts(int save_type, size_t sram_bytes, save_memory_part *out, size_t max);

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
