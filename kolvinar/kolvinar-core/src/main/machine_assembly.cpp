/*
 * Builds the machine_inputs record that connects save memory, controller ports, paks, the
 * cartridge and the 64DD to the machine. assemble_machine_inputs must run first: it lists the paks
 * the game supports, points the storages into saved_memory, loads the disk drive's media and sets
 * up the ports. The pak tables it fills are file-wide state that the main_switch functions use
 * later to swap paks on a running controller. release_machine_inputs closes the disk and Game Boy
 * storages at the end.
 */
#include "main/machine_assembly.h"

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "api/callbacks.h"
#include "device/cart/cart.h"
#include "device/device.h"
#include "main/host.h"
#include "main/main.h"
#include "main/rom.h"
#include "main/util.h"

save_memory_data saved_memory;

// Returns the smaller of max and the number of parts, in the order they are added. For EEPROM_4KB
// the 512-byte part comes first, so a max of 1 gives that one and leaves out the 2 KiB part.
size_t save_memory_raw_parts(int save_type, size_t sram_bytes, save_memory_part *out, size_t max)
{
    const save_memory_part eeprom_4k = {offsetof(save_memory_data, eeprom), 0x200, "EEPROM"};
    const save_memory_part eeprom = {offsetof(save_memory_data, eeprom),
                                     sizeof(save_memory_data::eeprom), "EEPROM"};
    // A size of 0 gives 32 KiB. A size of 0x18000 takes the 0x8000 bytes of the SRAM area and the
    // first 0x10000 of the FlashRAM area, which follows it directly in the block.
    const save_memory_part sram = {offsetof(save_memory_data, sram),
                                   save_memory_sram_bytes(sram_bytes), "SRAM"};
    const save_memory_part sram_chip = {offsetof(save_memory_data, sram),
                                        sizeof(save_memory_data::sram), "SRAM"};
    const save_memory_part flashram = {offsetof(save_memory_data, flashram),
                                       sizeof(save_memory_data::flashram), "FlashRAM"};
    const save_memory_part pak = {offsetof(save_memory_data, mempack),
                                  sizeof(save_memory_data::mempack[0]), "controller pak"};
    save_memory_part parts[4];
    size_t n = 0;
    switch (save_type)
    {
        case EEPROM_4KB:
            parts[n++] = eeprom_4k;
            parts[n++] = eeprom;
            break;
        case EEPROM_16KB:
            parts[n++] = eeprom;
            break;
        case SRAM:
            parts[n++] = sram;
            break;
        case FLASH_RAM:
            parts[n++] = flashram;
            break;
        case CONTROLLER_PACK:
            parts[n++] = pak;
            break;
        // With an unknown save type the SRAM part is the plain 32 KiB chip, whatever sram_bytes
        // says, so it does not overlap the FlashRAM part.
        default:
            parts[n++] = eeprom_4k;
            parts[n++] = eeprom;
            parts[n++] = sram_chip;
            parts[n++] = flashram;
            break;
    }
    size_t given = n < max ? n : max;
    for (size_t i = 0; i < given; ++i)
    {
        out[i] = parts[i];
    }
    return given;
}

// The paks this game supports, ended by a null entry that stands for an empty slot.
static const pak_interface *l_ipaks[5];
// Turns the pak number in CONTROL.Plugin into an index in l_ipaks.
static int l_pak_type_idx[7];
// The pak devices of each port, at the same indexes as l_ipaks, so one index selects both the
// device and its interface.
static void *l_paks[4][5];
static int l_paks_idx[4];
static controller_input_compat l_inputs[4];
// Each element holds its own port number. Its address is handed out as an opaque pointer, so the
// array has to be static.
static int control_ids[4];
static int l_null_idx;

// Where the Game Boy cartridge of a port gets its ROM and RAM. Nothing names a cartridge file
// yet, so the loaders give no ROM and every transfer pak runs without a cartridge.
struct gb_cart_data
{
    int control_id;
    file_storage rom_fstorage;
    file_storage ram_fstorage;
};
static gb_cart_data l_gb_carts_data[4];

static void init_gb_rom(void *opaque, void **storage, const storage_backend_interface **istorage)
{
    (void)opaque;
    *storage = nullptr;
    *istorage = nullptr;
}

static void init_gb_ram(void *opaque, size_t, void **storage,
                        const storage_backend_interface **istorage)
{
    (void)opaque;
    *storage = nullptr;
    *istorage = nullptr;
}

static void release_gb_storage(file_storage *fs)
{
    close_file_storage(fs);
}

static void release_gb_rom(void *opaque)
{
    release_gb_storage(&static_cast<gb_cart_data *>(opaque)->rom_fstorage);
}

static void release_gb_ram(void *opaque)
{
    release_gb_storage(&static_cast<gb_cart_data *>(opaque)->ram_fstorage);
}

// Starts the port's cartridge record afresh. A set read_gb_cart is the test for a cartridge being
// present, here and in release_machine_inputs; null means the transfer pak stays empty.
static gb_cart *load_gb_cart(int i)
{
    gb_cart_data *data = &l_gb_carts_data[i];
    std::memset(data, 0, sizeof(*data));
    data->control_id = i;
    init_gb_cart(&g_dev.gb_carts[i], data, init_gb_rom, release_gb_rom, data, init_gb_ram,
                 release_gb_ram, nullptr, &g_iclock_ctime_plus_delta, &control_ids[i],
                 machine_host_get().rumble);
    return g_dev.gb_carts[i].read_gb_cart != nullptr ? &g_dev.gb_carts[i] : nullptr;
}

// The order here is also the order in which main_switch_next_pak cycles. With only mempak and
// rumble set, l_ipaks holds the mempak at 0, the rumble pak at 1 and null from 2 on; l_null_idx is
// 2, type 2 maps to 0, and types 3 and 5 map to 1. With all four paks the null entry takes the
// fifth and last place.
static void build_pak_list(void)
{
    size_t n = 0;
    int idx_bio = -1, idx_mem = -1, idx_rumble = -1, idx_tpk = -1;
    if (ROM_SETTINGS.biopak)
    {
        idx_bio = static_cast<int>(n);
        l_ipaks[n++] = &g_ibiopak;
    }
    if (ROM_SETTINGS.mempak)
    {
        idx_mem = static_cast<int>(n);
        l_ipaks[n++] = &g_imempak;
    }
    if (ROM_SETTINGS.rumble)
    {
        idx_rumble = static_cast<int>(n);
        l_ipaks[n++] = &g_irumblepak;
    }
    if (ROM_SETTINGS.transferpak)
    {
        idx_tpk = static_cast<int>(n);
        l_ipaks[n++] = &g_itransferpak;
    }
    l_null_idx = static_cast<int>(n);
    l_ipaks[n++] = nullptr;
    for (size_t i = n; i < 5; ++i)
    {
        l_ipaks[i] = nullptr;
    }
    // Types that get no index below, such as 0 and 1, stay on the empty slot.
    for (int &k : l_pak_type_idx)
    {
        k = l_null_idx;
    }
    l_pak_type_idx[2] = idx_mem >= 0 ? idx_mem : l_null_idx;
    l_pak_type_idx[3] = idx_rumble >= 0 ? idx_rumble : l_null_idx;
    l_pak_type_idx[5] = idx_rumble >= 0 ? idx_rumble : l_null_idx;
    l_pak_type_idx[4] = idx_tpk >= 0 ? idx_tpk : l_null_idx;
    l_pak_type_idx[6] = idx_bio >= 0 ? idx_bio : l_null_idx;
}

static int kind_index(int kind)
{
    return (kind >= 0 && kind < 7) ? l_pak_type_idx[kind] : l_null_idx;
}

// The storage borrows the memory and has no file name, so it must not be closed like one that was
// loaded from a file.
static void set_storage(file_storage *fs, uint8_t *data, size_t size)
{
    fs->data = data;
    fs->size = size;
    fs->filename = nullptr;
}

// The buffer must hold at least one byte. A separator is added only when the directory lacks one,
// so "/sys" and "/sys/" both give "/sys/Kolvinar/IPL.n64". A path that does not fit becomes empty
// rather than cut short.
void dd_ipl_rom_path(char *out, size_t size)
{
    out[0] = '\0';
    const char *dir = machine_host_get().system_directory();
    if (dir == nullptr || dir[0] == '\0')
    {
        return;
    }
    size_t len = std::strlen(dir);
    bool sep = dir[len - 1] == '/' || dir[len - 1] == '\\';
    int n = std::snprintf(out, size, "%s%sKolvinar/IPL.n64", dir, sep ? "" : "/");
    if (n < 0 || static_cast<size_t>(n) >= size)
    {
        out[0] = '\0';
    }
}

// The fields are first set to the state without a drive, so an early return leaves the 64DD off.
// The IPL ROM is required, the disk is not: if the disk fails to load, the drive still runs with
// its ROM and clock but with dd_idisk null.
static void load_dd(machine_inputs *in)
{
    in->dd_rom_size = 0;
    in->dd_idisk = nullptr;
    in->dd_iclock = nullptr;
    std::memset(&in->dd_disk, 0, sizeof(in->dd_disk));
    const char *disk_path = machine_host_get().dd_disk_path();
    if (disk_path == nullptr)
    {
        return;
    }
    char path[2048];
    dd_ipl_rom_path(path, sizeof(path));
    if (path[0] == '\0')
    {
        return;
    }
    file_storage rom;
    if (open_rom_file_storage(&rom, path) != 0)
    {
        DebugMessage(KV64MSG_ERROR, "Failed to load DD IPL ROM: %s. Disabling 64DD", path);
        return;
    }
    // At least 4 bytes are needed for the byte order test below, the upper limit bounds the copy
    // into the window, and the reordering works on whole words.
    if (rom.size < 4 || rom.size > DD_ROM_MAX_SIZE || (rom.size & 3) != 0)
    {
        DebugMessage(KV64MSG_ERROR, "Invalid DD IPL ROM: Disabling 64DD.");
        close_file_storage(&rom);
        return;
    }
    DebugMessage(KV64MSG_INFO, "DD IPL ROM: %s", path);
    uint8_t *window = reinterpret_cast<uint8_t *>(mem_base_u32(g_mem_base, 0x06000000));
    std::memcpy(window, rom.data, rom.size);
    size_t size = rom.size;
    close_file_storage(&rom);
    uint32_t first;
    std::memcpy(&first, window, 4);
    // The three accepted values are one word in three byte orders, and the ROM must end up as host
    // words that read 0x80270740. 0x40072780 is that word with its bytes reversed. 0x07408027 has
    // its halves exchanged, so a rotation by 16 bits restores it.
    if (first == 0x40072780)
    {
        swap_buffer(window, 4, size / 4);
    }
    else if (first == 0x07408027)
    {
        uint32_t *w = reinterpret_cast<uint32_t *>(window);
        for (size_t i = 0; i < size / 4; ++i)
        {
            w[i] = (w[i] << 16) | (w[i] >> 16);
        }
    }
    else if (first != 0x80270740)
    {
        DebugMessage(KV64MSG_ERROR, "Invalid DD IPL ROM: Disabling 64DD.");
        return;
    }
    // Set only once the byte order is known, so a rejected image keeps size 0 even though its
    // bytes were copied into the window.
    in->dd_rom_size = size;
    in->dd_iclock = &g_iclock_ctime_plus_delta;

    std::printf("Load DD disk %s\n", disk_path);
    std::fflush(stdout);
    if (disk_path[0] == '\0')
    {
        return;
    }
    file_storage disk;
    if (machine_host_get().dd_open_disk(&disk, disk_path) != 0)
    {
        DebugMessage(KV64MSG_ERROR, "Failed to load DD Disk: %s.", disk_path);
        return;
    }
    const char *format = "MAME";
    // Both dump formats end up in the MAME layout. An SDK dump is converted into a new buffer,
    // which replaces the old one in the storage; the old one is freed after the conversion because
    // that reads from it.
    if (disk.size == SDK_FORMAT_DUMP_SIZE)
    {
        uint8_t *mame = static_cast<uint8_t *>(std::malloc(MAME_FORMAT_DUMP_SIZE));
        if (mame == nullptr)
        {
            DebugMessage(KV64MSG_ERROR, "Failed to allocate memory for MAME disk dump");
            close_file_storage(&disk);
            return;
        }
        dd_convert_to_mame(mame, disk.data);
        std::free(disk.data);
        disk.data = mame;
        disk.size = MAME_FORMAT_DUMP_SIZE;
        format = "SDK";
    }
    else if (disk.size != MAME_FORMAT_DUMP_SIZE)
    {
        DebugMessage(KV64MSG_ERROR, "Invalid DD Disk size %u.", static_cast<unsigned>(disk.size));
        close_file_storage(&disk);
        return;
    }
    DebugMessage(KV64MSG_INFO, "DD Disk: %s - %u - %s", disk_path,
                 static_cast<unsigned>(MAME_FORMAT_DUMP_SIZE), format);
    uint32_t w0;
    std::memcpy(&w0, disk.data, 4);
    // This only warns; the disk is used all the same.
    if (w0 == 0xE848D316 || w0 == 0x2263EE56)
    {
        DebugMessage(KV64MSG_WARNING, "Loading a saved disk ");
    }
    // A non-null dd_idisk tells release_machine_inputs that there is a disk to close, so it is set
    // together with the storage and after the last check.
    in->dd_disk = disk;
    in->dd_idisk = machine_host_get().dd_disk_storage;
}

// The pak list has to be built before the port loop, which reads l_ipaks and l_null_idx.
void assemble_machine_inputs(machine_inputs *in)
{
    std::memset(in, 0, sizeof(*in));
    build_pak_list();

    set_storage(&in->eep, saved_memory.eeprom, sizeof(saved_memory.eeprom));
    set_storage(&in->mpk, &saved_memory.mempack[0][0], sizeof(saved_memory.mempack));
    set_storage(&in->fla, saved_memory.flashram, sizeof(saved_memory.flashram));
    // An SRAM of several banks (only the cartridges that have one, which use no FlashRAM) reaches
    // on from the SRAM's area into the FlashRAM's, so that the block keeps its size and layout.
    set_storage(&in->sra, save_memory_sram(&saved_memory),
                save_memory_sram_bytes(ROM_PARAMS.sram_bytes));
    // These cover the same bytes as mpk, one 32 KiB pak per port: mpk_sub[2] starts at 0x10000
    // within mpk.
    for (int i = 0; i < 4; ++i)
    {
        set_storage(&in->mpk_sub[i], saved_memory.mempack[i], sizeof(saved_memory.mempack[i]));
    }

    load_dd(in);

    for (int i = 0; i < 4; ++i)
    {
        control_ids[i] = i;
        CONTROL *ctl = &Controls[i];
        // A port read raw goes straight to the host's joybus device and gets no controller or pak
        // set up here.
        if (ctl->RawData)
        {
            in->jbds[i] = &control_ids[i];
            in->ijbds[i] = machine_host_get().raw_controller;
            continue;
        }
        controller_input_compat *cin = &l_inputs[i];
        std::memset(cin, 0, sizeof(*cin));
        cin->control_id = i;
        cin->cont = &g_dev.controllers[i];
        cin->tpk = &g_dev.transferpaks[i];
        cin->last_pak_type = ctl->Plugin;
        l_paks_idx[i] = 0;
        in->jbds[i] = &g_dev.controllers[i];
        in->ijbds[i] = &g_ijoybus_device_controller;

        // A pak the game does not support is changed to type 1, no pak. Otherwise no branch below
        // would match and the index would stay 0, the first pak in the list: a type 4 port in a
        // game with only a mempak would get the mempak.
        if (kind_index(ctl->Plugin) == l_null_idx)
        {
            ctl->Plugin = 1;
            cin->last_pak_type = 1;
        }
        // Sets up every supported pak, not just the selected one, so that a later switch only has
        // to exchange pointers. The loop includes l_null_idx to fill in the empty slot too.
        for (int k = 0; k <= l_null_idx; ++k)
        {
            const pak_interface *ipak = l_ipaks[k];
            if (ipak == &g_ibiopak)
            {
                init_biopak(&g_dev.biopaks[i], 64);
                l_paks[i][k] = &g_dev.biopaks[i];
                if (ctl->Plugin == 6)
                    l_paks_idx[i] = k;
            }
            else if (ipak == &g_imempak)
            {
                // The pak works on this port's own part of saved_memory, so what is written there
                // lands in the save block.
                init_mempak(&g_dev.mempaks[i], &in->mpk_sub[i], &g_isubfile_storage);
                l_paks[i][k] = &g_dev.mempaks[i];
                if (ctl->Plugin == 2)
                    l_paks_idx[i] = k;
            }
            else if (ipak == &g_irumblepak)
            {
                init_rumblepak(&g_dev.rumblepaks[i], &control_ids[i], machine_host_get().rumble);
                l_paks[i][k] = &g_dev.rumblepaks[i];
                if (ctl->Plugin == 3 || ctl->Plugin == 5)
                    l_paks_idx[i] = k;
            }
            else if (ipak == &g_itransferpak)
            {
                init_transferpak(&g_dev.transferpaks[i], load_gb_cart(i));
                cin->gb_cart_switch_enabled = 1;
                l_paks[i][k] = &g_dev.transferpaks[i];
                if (ctl->Plugin == 4)
                    l_paks_idx[i] = k;
            }
            else
            {
                l_paks[i][k] = nullptr;
                if (ctl->Plugin == 1)
                    l_paks_idx[i] = k;
            }
        }
        int sel = l_paks_idx[i];
        init_game_controller(&g_dev.controllers[i], &g_standard_controller_flavor, cin,
                             machine_host_get().controller_input, l_paks[i][sel], l_ipaks[sel]);
        if (l_ipaks[sel] != nullptr)
        {
            DebugMessage(KV64MSG_INFO, "Game controller %u (%s) has a %s plugged in", i,
                         g_standard_controller_flavor.name, l_ipaks[sel]->name);
        }
        else
        {
            DebugMessage(KV64MSG_INFO, "Game controller %u (%s) has nothing plugged in", i,
                         g_standard_controller_flavor.name);
        }
    }
    in->jbds[4] = &g_dev.cart;
    in->ijbds[4] = &g_ijoybus_device_cart;
}

// The save storages need no release because they point into saved_memory. Clearing dd_idisk keeps
// a second call from closing the disk again.
void release_machine_inputs(machine_inputs *in)
{
    if (in->dd_idisk != nullptr)
    {
        close_file_storage(&in->dd_disk);
        in->dd_idisk = nullptr;
    }
    for (int i = 0; i < 4; ++i)
    {
        // Raw ports were given no cartridge record during assembly, so they are passed over.
        if (!Controls[i].RawData && g_dev.gb_carts[i].read_gb_cart != nullptr)
        {
            release_gb_rom(&l_gb_carts_data[i]);
            release_gb_ram(&l_gb_carts_data[i]);
        }
    }
}

// Reads the pak from the controller itself, so it is called after change_pak.
static void log_pak(int i)
{
    const pak_interface *ipak = g_dev.controllers[i].ipak;
    if (ipak != nullptr)
    {
        DebugMessage(KV64MSG_INFO, "Controller %u pak changed to %s", i, ipak->name);
    }
    else
    {
        DebugMessage(KV64MSG_INFO, "Removing pak from controller %u", i);
    }
}

// Steps through the supported paks and the empty slot, then starts over: with a mempak and a
// rumble pak the index goes 0, 1, 2 and back to 0. CONTROL.Plugin is left as it was.
void main_switch_next_pak(int control_id)
{
    if (control_id < 0 || control_id > 3)
    {
        return;
    }
    int &idx = l_paks_idx[control_id];
    idx = idx == l_null_idx ? 0 : idx + 1;
    if (idx > 4 || idx > l_null_idx)
    {
        idx = 0;
    }
    change_pak(&g_dev.controllers[control_id], l_paks[control_id][idx], l_ipaks[idx]);
    log_pak(control_id);
}

// Plugs in the pak that CONTROL.Plugin names at the time of the call. A type the game does not
// support empties the slot and is written back as 1, so the setting agrees with what is plugged
// in.
void main_switch_plugin_pak(int control_id)
{
    if (control_id < 0 || control_id > 3)
    {
        return;
    }
    CONTROL *ctl = &Controls[control_id];
    int idx = kind_index(ctl->Plugin);
    if (idx == l_null_idx)
    {
        ctl->Plugin = 1;
    }
    l_paks_idx[control_id] = idx;
    change_pak(&g_dev.controllers[control_id], l_paks[control_id][idx], l_ipaks[idx]);
    log_pak(control_id);
}

// Loads the port's cartridge again and hands it to the transfer pak; a null cartridge empties the
// pak.
void main_change_gb_cart(int control_id)
{
    if (control_id < 0 || control_id > 3)
    {
        return;
    }
    gb_cart *cart = load_gb_cart(control_id);
    change_gb_cart(&g_dev.transferpaks[control_id], cart);
    if (cart != nullptr)
    {
        // The title is 16 bytes at 0x134 in the Game Boy header and may fill them all, so the
        // zeroed 17th byte ends the string.
        char title[17] = {};
        const uint8_t *rom = cart->irom_storage->data(cart->rom_storage);
        std::memcpy(title, rom + 0x134, 16);
        DebugMessage(KV64MSG_INFO, "Inserting GB cart %s into transferpak %u", title, control_id);
    }
    else
    {
        DebugMessage(KV64MSG_INFO, "Removing GB cart from transferpak %u", control_id);
    }
}
