/*
 * Emulates Game Boy cartridges: ROM and RAM banking, the MBC3 clock, rumble and the pocket camera.
 * init_gb_cart reads the type byte in the ROM header, picks a pair of read and write functions
 * from a table and attaches the storage. After poweron_gb_cart, each access goes through
 * read_gb_cart or write_gb_cart to that pair. Writes below 0x8000 set bank registers held in
 * gb_cart, and later reads and RAM accesses turn those registers into storage offsets. The camera
 * functions capture a picture, filter it and store it as tiles in cartridge RAM. Their static work
 * buffers are shared, so only one capture may run at a time.
 */
#include "device/gb/gb_cart.h"

#include <cstring>

#include "api/callbacks.h"

namespace
{

typedef int (*gb_read_fn)(gb_cart *, uint16_t, uint8_t *, size_t);
typedef int (*gb_write_fn)(gb_cart *, uint16_t, const uint8_t *, size_t);

// What a header type byte stands for: the functions that emulate the controller and the extra
// hardware on the board.
struct parsed_cart_type
{
    // Not just a label for the log: init_gb_cart compares it with "mbc2" to choose the RAM size.
    const char *mbc;
    gb_read_fn read;
    gb_write_fn write;
    // GED_ flags combined with OR. They decide what init_gb_cart attaches and what poweron_gb_cart
    // resets.
    unsigned int extra_devices;
};

// Gives 0 when no ROM is attached, which makes read_rom reject a non-empty read before rom_data
// uses the null interface.
size_t rom_size(gb_cart *c)
{
    return c->irom_storage != nullptr ? c->irom_storage->size(c->rom_storage) : 0;
}

// Needs irom_storage to be set; check against rom_size first.
const uint8_t *rom_data(gb_cart *c)
{
    return c->irom_storage->data(c->rom_storage);
}

// Bank registers are one byte wide, so a block written to one acts like its bytes written in turn,
// and the last one stays. An empty block counts as 0.
uint8_t value_of(const uint8_t *data, size_t size)
{
    return size > 0 ? data[size - 1] : 0;
}

// Takes an offset into the ROM image, with banking already applied. A block that does not fit
// entirely is refused and leaves data unchanged, so the caller's buffer should hold a defined
// value beforehand.
void read_rom(gb_cart *c, size_t offset, uint8_t *data, size_t size)
{
    if (offset + size > rom_size(c))
    {
        DebugMessage(KV64MSG_WARNING, "Out of bound read from GB ROM %04x",
                     static_cast<unsigned>(offset));
        return;
    }
    std::memcpy(data, rom_data(c) + offset, size);
}

// Maps 0x0000-0x3FFF to the start of the image and 0x4000-0x7FFF to the selected 16 KiB bank. With
// rom_bank 5, address 0x4123 gives 5 * 0x4000 + 0x123 = 0x14123. Only the start address picks the
// bank, so a block should not cross 0x4000.
size_t banked_rom_offset(gb_cart *c, uint16_t address)
{
    return address < 0x4000 ? address : size_t(c->rom_bank) * 0x4000 + (address - 0x4000);
}

// RAM banks are 8 KiB: with ram_bank 2, address 0xA010 gives 0x4010. The address must be 0xA000 or
// higher, or the subtraction goes below zero.
size_t banked_ram_offset(gb_cart *c, uint16_t address)
{
    return size_t(c->ram_bank) * 0x2000 + (address - 0xA000);
}

// Disabled or absent RAM reads as 0xFF in full, without the mask, while an out-of-range block
// leaves data unchanged. The mask is for RAM with fewer than 8 bits per cell.
void read_ram(gb_cart *c, bool enabled, size_t offset, uint8_t *data, size_t size, uint8_t mask)
{
    if (!enabled)
    {
        DebugMessage(KV64MSG_WARNING, "Trying to read from non enabled GB RAM %04x",
                     static_cast<unsigned>(offset));
        std::memset(data, 0xFF, size);
        return;
    }
    // A cartridge can reach this with RAM enabled but no storage, for example when its header
    // gives a RAM size of 0.
    if (c->iram_storage == nullptr)
    {
        DebugMessage(KV64MSG_WARNING, "Trying to read from absent GB RAM %04x",
                     static_cast<unsigned>(offset));
        std::memset(data, 0xFF, size);
        return;
    }
    if (offset + size > c->iram_storage->size(c->ram_storage))
    {
        DebugMessage(KV64MSG_WARNING, "Out of bound read from GB RAM %04x",
                     static_cast<unsigned>(offset));
        return;
    }
    const uint8_t *ram = c->iram_storage->data(c->ram_storage);
    for (size_t i = 0; i < size; ++i)
    {
        data[i] = ram[offset + i] & mask;
    }
}

// Goes through the same checks as read_ram, but a refused write is dropped as a whole and nothing
// is saved.
void write_ram(gb_cart *c, bool enabled, size_t offset, const uint8_t *data, size_t size,
               uint8_t mask)
{
    if (!enabled)
    {
        DebugMessage(KV64MSG_WARNING, "Trying to write to non enabled GB RAM %04x",
                     static_cast<unsigned>(offset));
        return;
    }
    if (c->iram_storage == nullptr)
    {
        DebugMessage(KV64MSG_WARNING, "Trying to write to absent GB RAM %04x",
                     static_cast<unsigned>(offset));
        return;
    }
    if (offset + size > c->iram_storage->size(c->ram_storage))
    {
        DebugMessage(KV64MSG_WARNING, "Out of bound write to GB RAM %04x",
                     static_cast<unsigned>(offset));
        return;
    }
    uint8_t *ram = c->iram_storage->data(c->ram_storage);
    for (size_t i = 0; i < size; ++i)
    {
        // Masked on the way in as well, so the saved data never holds bits that the emulated RAM
        // lacks.
        ram[offset + i] = data[i] & mask;
    }
    // Saving is optional for a backend. It happens once per block, after all the bytes are in
    // place.
    if (c->iram_storage->save != nullptr)
    {
        c->iram_storage->save(c->ram_storage);
    }
}

void set_ram_enable(gb_cart *c, uint8_t value)
{
    // Only the low nibble counts: 0x0A and 0x1A both enable the RAM, and any other low nibble,
    // such as in 0x00, disables it.
    c->ram_enable = (value & 0x0F) == 0x0A ? 1 : 0;
    DebugMessage(KV64MSG_VERBOSE, "RAM enable = %02x", c->ram_enable);
}

// ---- no MBC ----

int read_nombc(gb_cart *c, uint16_t address, uint8_t *data, size_t size)
{
    if (address < 0x8000)
    {
        read_rom(c, address, data, size);
    }
    else if (address >= 0xA000 && address < 0xC000)
    {
        // Without a controller there is no enable register and no banking, so the RAM is passed as
        // enabled and the offset is just the distance from 0xA000.
        read_ram(c, true, address - 0xA000, data, size, 0xFF);
    }
    else
    {
        DebugMessage(KV64MSG_WARNING, "Invalid cart read (nombc): %04x", address);
    }
    return 0;
}

int write_nombc(gb_cart *c, uint16_t address, const uint8_t *data, size_t size)
{
    if (address < 0x8000)
    {
        // There are no registers behind the ROM area here, so the write has no effect.
        DebugMessage(KV64MSG_VERBOSE, "Trying to write to GB ROM %04x", address);
    }
    else if (address >= 0xA000 && address < 0xC000)
    {
        write_ram(c, true, address - 0xA000, data, size, 0xFF);
    }
    else
    {
        DebugMessage(KV64MSG_WARNING, "Invalid cart write (nombc): %04x", address);
    }
    return 0;
}

// ---- MBC1 ----

int read_mbc1(gb_cart *c, uint16_t address, uint8_t *data, size_t size)
{
    if (address < 0x8000)
    {
        read_rom(c, banked_rom_offset(c, address), data, size);
    }
    else if (address >= 0xA000 && address < 0xC000)
    {
        read_ram(c, c->ram_enable, banked_ram_offset(c, address), data, size, 0xFF);
    }
    else
    {
        DebugMessage(KV64MSG_WARNING, "Invalid cart read (MBC1): %04x", address);
    }
    return 0;
}

// The address range selects the register. The register at 0x4000 has two meanings, chosen by
// mbc1_mode, which the register at 0x6000 sets.
int write_mbc1(gb_cart *c, uint16_t address, const uint8_t *data, size_t size)
{
    uint8_t value = value_of(data, size);
    if (address < 0x2000)
    {
        set_ram_enable(c, value);
    }
    else if (address < 0x4000)
    {
        // Replaces the low five bits and keeps the upper two. A low part of 0 becomes 1, so with
        // rom_bank 0x43 a write of 0x00 gives 0x41, not 0x40.
        unsigned int low = value & 0x1F;
        c->rom_bank = (c->rom_bank & ~0x1Fu) | (low == 0 ? 1 : low);
        DebugMessage(KV64MSG_VERBOSE, "MBC1 set rom bank %02x", c->rom_bank);
    }
    else if (address < 0x6000)
    {
        // In mode 1 the two-bit value picks one of four RAM banks.
        if (c->mbc1_mode)
        {
            c->ram_bank = value & 3;
            DebugMessage(KV64MSG_VERBOSE, "MBC1 set ram bank %02x", c->ram_bank);
        }
        else
        {
            // In mode 0 the same two bits become bits 5 and 6 of the ROM bank: value 2 with
            // rom_bank 0x05 gives 0x45.
            c->rom_bank = ((value & 3u) << 5) | (c->rom_bank & 0x1F);
            DebugMessage(KV64MSG_VERBOSE, "MBC1 set rom bank %02x", c->rom_bank);
        }
    }
    else if (address < 0x8000)
    {
        // Each mode owns the two-bit value for one purpose, so a switch clears the part the other
        // mode had set. The game has to write the bank again after changing back.
        c->mbc1_mode = value & 1;
        if (c->mbc1_mode)
        {
            c->rom_bank &= 0x1F;
        }
        else
        {
            c->ram_bank = 0;
        }
    }
    else if (address >= 0xA000 && address < 0xC000)
    {
        write_ram(c, c->ram_enable, banked_ram_offset(c, address), data, size, 0xFF);
    }
    else
    {
        DebugMessage(KV64MSG_WARNING, "Invalid cart write (MBC1): %04x", address);
    }
    return 0;
}

// ---- MBC2 ----

int read_mbc2(gb_cart *c, uint16_t address, uint8_t *data, size_t size)
{
    if (address < 0x8000)
    {
        read_rom(c, banked_rom_offset(c, address), data, size);
    }
    else if (address >= 0xA000 && address < 0xC000)
    {
        // MBC2 RAM has no banks and only four bits per cell, so the upper nibble reads as 0. With
        // the usual 512 bytes, addresses from 0xA200 on fail the bounds check in read_ram.
        read_ram(c, c->ram_enable, address - 0xA000, data, size, 0x0F);
    }
    else
    {
        DebugMessage(KV64MSG_WARNING, "Invalid cart read (MBC2): %04x", address);
    }
    return 0;
}

int write_mbc2(gb_cart *c, uint16_t address, const uint8_t *data, size_t size)
{
    uint8_t value = value_of(data, size);
    if (address < 0x2000)
    {
        // Address bit 8 tells the two registers apart: the RAM enable needs it clear and the ROM
        // bank needs it set. A write to 0x0000 can enable RAM and one to 0x2100 selects a bank,
        // while one to 0x0100 is ignored.
        if ((address & 0x100) == 0)
        {
            set_ram_enable(c, value);
        }
    }
    else if (address < 0x4000)
    {
        if (address & 0x100)
        {
            // Four bits give banks 1 to 15; a 0 is turned into 1.
            c->rom_bank = (value & 0x0F) == 0 ? 1 : (value & 0x0F);
            DebugMessage(KV64MSG_VERBOSE, "MBC2 set rom bank %02x", c->rom_bank);
        }
    }
    else if (address >= 0xA000 && address < 0xC000)
    {
        write_ram(c, c->ram_enable, address - 0xA000, data, size, 0x0F);
    }
    else
    {
        DebugMessage(KV64MSG_WARNING, "Invalid cart write (MBC2): %04x", address);
    }
    return 0;
}

// ---- MBC3 ----

int read_mbc3(gb_cart *c, uint16_t address, uint8_t *data, size_t size)
{
    if (address < 0x8000)
    {
        read_rom(c, banked_rom_offset(c, address), data, size);
    }
    else if (address >= 0xA000 && address < 0xC000)
    {
        // ram_bank also selects what appears at 0xA000: 0 to 7 are RAM banks, 8 to 12 are the
        // clock registers 0 to 4. Above that nothing is mapped, and data stays as it was.
        if (c->ram_bank <= 7)
        {
            read_ram(c, c->ram_enable, banked_ram_offset(c, address), data, size, 0xFF);
        }
        else if (c->ram_bank <= 12)
        {
            if (!c->ram_enable)
            {
                DebugMessage(KV64MSG_WARNING, "Trying to read from non enabled GB RAM %04x",
                             address);
                std::memset(data, 0xFF, size);
            }
            else if ((c->extra_devices & GED_RTC) == 0)
            {
                DebugMessage(KV64MSG_WARNING, "Trying to read from absent RTC %04x", address);
                std::memset(data, 0xFF, size);
            }
            else
            {
                // The address within the window is not decoded for the clock, so every byte of the
                // block gets the same register value.
                std::memset(data, read_mbc3_rtc_regs(&c->rtc, c->ram_bank - 8), size);
            }
        }
        else
        {
            DebugMessage(KV64MSG_WARNING, "Unknown device mapped in RAM/RTC space: %04x", address);
        }
    }
    else
    {
        DebugMessage(KV64MSG_WARNING, "Invalid cart read (MBC3): %04x", address);
    }
    return 0;
}

int write_mbc3(gb_cart *c, uint16_t address, const uint8_t *data, size_t size)
{
    uint8_t value = value_of(data, size);
    if (address < 0x2000)
    {
        // This enable guards the clock registers as well as the RAM.
        set_ram_enable(c, value);
    }
    else if (address < 0x4000)
    {
        // All seven bits are set by one write, so unlike MBC1 only a full 0 is replaced by 1.
        c->rom_bank = (value & 0x7F) == 0 ? 1 : (value & 0x7F);
        DebugMessage(KV64MSG_VERBOSE, "MBC3 set rom bank %02x", c->rom_bank);
    }
    else if (address < 0x6000)
    {
        // Stored without a mask because values above 7 are meaningful: 0x0A selects clock register
        // 2.
        c->ram_bank = value;
        DebugMessage(KV64MSG_VERBOSE, "MBC3 set ram bank %02x", c->ram_bank);
    }
    else if (address < 0x8000)
    {
        if (c->extra_devices & GED_RTC)
        {
            // Passes the raw value on; latch_mbc3_rtc_regs looks for the change from 0 to 1.
            latch_mbc3_rtc_regs(&c->rtc, value);
        }
        else
        {
            DebugMessage(KV64MSG_WARNING, "Trying to latch to absent RTC %04x", address);
        }
    }
    else if (address >= 0xA000 && address < 0xC000)
    {
        if (c->ram_bank <= 7)
        {
            write_ram(c, c->ram_enable, banked_ram_offset(c, address), data, size, 0xFF);
        }
        else if (c->ram_bank <= 12)
        {
            if (!c->ram_enable)
            {
                DebugMessage(KV64MSG_WARNING, "Trying to write to non enabled GB RAM %04x",
                             address);
            }
            else if ((c->extra_devices & GED_RTC) == 0)
            {
                DebugMessage(KV64MSG_WARNING, "Trying to write to absent RTC %04x", address);
            }
            else
            {
                // One register is selected at a time, so only the last byte of the block is
                // stored.
                write_mbc3_rtc_regs(&c->rtc, c->ram_bank - 8, value);
            }
        }
        else
        {
            DebugMessage(KV64MSG_WARNING, "Unknwown device mapped in RAM/RTC space: %04x", address);
        }
    }
    else
    {
        DebugMessage(KV64MSG_WARNING, "Invalid cart write (MBC3): %04x", address);
    }
    return 0;
}

// ---- MBC5 ----

int read_mbc5(gb_cart *c, uint16_t address, uint8_t *data, size_t size)
{
    if (address < 0x8000)
    {
        read_rom(c, banked_rom_offset(c, address), data, size);
    }
    else if (address >= 0xA000 && address < 0xC000)
    {
        read_ram(c, c->ram_enable, banked_ram_offset(c, address), data, size, 0xFF);
    }
    else
    {
        DebugMessage(KV64MSG_WARNING, "Invalid cart read (MBC5): %04x", address);
    }
    return 0;
}

int write_mbc5(gb_cart *c, uint16_t address, const uint8_t *data, size_t size)
{
    uint8_t value = value_of(data, size);
    if (address < 0x2000)
    {
        set_ram_enable(c, value);
    }
    else if (address < 0x3000)
    {
        // The bank number has nine bits, split over two registers that keep each other's part.
        // Writing 0x34 here and 1 at 0x3000 gives 0x134. Bank 0 is allowed, so there is no change
        // from 0 to 1 as in the other controllers.
        c->rom_bank = (c->rom_bank & 0x100) | value;
        DebugMessage(KV64MSG_VERBOSE, "MBC5 set rom bank %04x", c->rom_bank);
    }
    else if (address < 0x4000)
    {
        c->rom_bank = (c->rom_bank & 0xFF) | ((value & 1u) << 8);
        DebugMessage(KV64MSG_VERBOSE, "MBC5 set rom bank %04x", c->rom_bank);
    }
    else if (address < 0x6000)
    {
        c->ram_bank = value & 0x0F;
        DebugMessage(KV64MSG_VERBOSE, "MBC5 set ram bank %02x", c->ram_bank);
        // On rumble boards bit 3 of this register drives the motor. Each write sends a start or
        // stop command, even if the state is the same as before.
        if ((c->extra_devices & GED_RUMBLE) && c->irumble != nullptr)
        {
            c->irumble->exec(c->rumble, (value & 0x08) ? RUMBLE_START : RUMBLE_STOP);
        }
    }
    else if (address >= 0xA000 && address < 0xC000)
    {
        write_ram(c, c->ram_enable, banked_ram_offset(c, address), data, size, 0xFF);
    }
    else
    {
        DebugMessage(KV64MSG_WARNING, "Invalid cart write (MBC5): %04x", address);
    }
    return 0;
}

// Controllers whose banking is not emulated: accepted, reading and writing nothing.
int read_none(gb_cart *, uint16_t, uint8_t *, size_t)
{
    return 0;
}

int write_none(gb_cart *, uint16_t, const uint8_t *, size_t)
{
    return 0;
}

// Looks up the header byte 0x147. The entries are static, so the returned pointer stays valid. An
// unlisted code such as 0x04 returns null, which makes init_gb_cart refuse the cartridge.
const parsed_cart_type *parse_cart_type(uint8_t type)
{
    static const parsed_cart_type nombc_none = {"nombc", read_nombc, write_nombc, GED_NONE};
    static const parsed_cart_type mbc1_none = {"mbc1", read_mbc1, write_mbc1, GED_NONE};
    static const parsed_cart_type mbc1_ram = {"mbc1", read_mbc1, write_mbc1, GED_RAM};
    static const parsed_cart_type mbc1_ram_batt = {"mbc1", read_mbc1, write_mbc1,
                                                   GED_RAM | GED_BATTERY};
    static const parsed_cart_type mbc2_none = {"mbc2", read_mbc2, write_mbc2, GED_NONE};
    static const parsed_cart_type mbc2_ram_batt = {"mbc2", read_mbc2, write_mbc2,
                                                   GED_RAM | GED_BATTERY};
    static const parsed_cart_type nombc_ram = {"nombc", read_nombc, write_nombc, GED_RAM};
    static const parsed_cart_type nombc_ram_batt = {"nombc", read_nombc, write_nombc,
                                                    GED_RAM | GED_BATTERY};
    // Types using read_none and write_none still load, and their flags still cause RAM to be set
    // up, but accesses have no effect.
    static const parsed_cart_type mmm01_none = {"mmm01", read_none, write_none, GED_NONE};
    static const parsed_cart_type mmm01_ram = {"mmm01", read_none, write_none, GED_RAM};
    static const parsed_cart_type mmm01_ram_batt = {"mmm01", read_none, write_none,
                                                    GED_RAM | GED_BATTERY};
    static const parsed_cart_type mbc3_batt_rtc = {"mbc3", read_mbc3, write_mbc3,
                                                   GED_BATTERY | GED_RTC};
    static const parsed_cart_type mbc3_ram_batt_rtc = {"mbc3", read_mbc3, write_mbc3,
                                                       GED_RAM | GED_BATTERY | GED_RTC};
    static const parsed_cart_type mbc3_none = {"mbc3", read_mbc3, write_mbc3, GED_NONE};
    static const parsed_cart_type mbc3_ram = {"mbc3", read_mbc3, write_mbc3, GED_RAM};
    static const parsed_cart_type mbc3_ram_batt = {"mbc3", read_mbc3, write_mbc3,
                                                   GED_RAM | GED_BATTERY};
    static const parsed_cart_type mbc5_none = {"mbc5", read_mbc5, write_mbc5, GED_NONE};
    static const parsed_cart_type mbc5_ram = {"mbc5", read_mbc5, write_mbc5, GED_RAM};
    static const parsed_cart_type mbc5_ram_batt = {"mbc5", read_mbc5, write_mbc5,
                                                   GED_RAM | GED_BATTERY};
    static const parsed_cart_type mbc5_rumble = {"mbc5", read_mbc5, write_mbc5, GED_RUMBLE};
    static const parsed_cart_type mbc5_ram_rumble = {"mbc5", read_mbc5, write_mbc5,
                                                     GED_RAM | GED_RUMBLE};
    static const parsed_cart_type mbc5_ram_batt_rumble = {"mbc5", read_mbc5, write_mbc5,
                                                          GED_RAM | GED_BATTERY | GED_RUMBLE};
    static const parsed_cart_type mbc6 = {"mbc6", read_none, write_none, GED_RAM | GED_BATTERY};
    static const parsed_cart_type mbc7 = {"mbc7", read_none, write_none,
                                          GED_RAM | GED_BATTERY | GED_ACCELEROMETER};
    static const parsed_cart_type pocket_cam = {"pocket_cam", read_gb_cart_pocket_cam,
                                                write_gb_cart_pocket_cam, GED_RAM | GED_CAMERA};
    static const parsed_cart_type bandai_tama5 = {"bandai_tama5", read_none, write_none, GED_NONE};
    static const parsed_cart_type huc3 = {"huc3", read_none, write_none, GED_NONE};
    static const parsed_cart_type huc1 = {"huc1", read_none, write_none, GED_RAM | GED_BATTERY};
    switch (type)
    {
        case 0x00:
            return &nombc_none;
        case 0x01:
            return &mbc1_none;
        case 0x02:
            return &mbc1_ram;
        case 0x03:
            return &mbc1_ram_batt;
        case 0x05:
            return &mbc2_none;
        case 0x06:
            return &mbc2_ram_batt;
        case 0x08:
            return &nombc_ram;
        case 0x09:
            return &nombc_ram_batt;
        case 0x0B:
            return &mmm01_none;
        case 0x0C:
            return &mmm01_ram;
        case 0x0D:
            return &mmm01_ram_batt;
        case 0x0F:
            return &mbc3_batt_rtc;
        case 0x10:
            return &mbc3_ram_batt_rtc;
        case 0x11:
            return &mbc3_none;
        case 0x12:
            return &mbc3_ram;
        case 0x13:
            return &mbc3_ram_batt;
        case 0x19:
            return &mbc5_none;
        case 0x1A:
            return &mbc5_ram;
        case 0x1B:
            return &mbc5_ram_batt;
        case 0x1C:
            return &mbc5_rumble;
        case 0x1D:
            return &mbc5_ram_rumble;
        case 0x1E:
            return &mbc5_ram_batt_rumble;
        case 0x20:
            return &mbc6;
        case 0x22:
            return &mbc7;
        case 0xFC:
            return &pocket_cam;
        case 0xFD:
            return &bandai_tama5;
        case 0xFE:
            return &huc3;
        case 0xFF:
            return &huc1;
        default:
            return nullptr;
    }
}

// Brings the clock registers up to the present by adding the time since last_time, one unit at a
// time with a carry. There is no background tick, so this has to run before the live registers are
// read or copied.
void update_rtc_regs(mbc3_rtc *rtc)
{
    // Without a clock backend the host's time is used.
    time_t t = rtc->iclock != nullptr ? rtc->iclock->get_time(rtc->clock) : std::time(nullptr);
    long long d = static_cast<long long>(t - rtc->last_time);
    // Moved on even if the clock went backwards, so the next call counts from the new time. The
    // registers themselves are never turned back.
    rtc->last_time = t;
    if (d <= 0)
    {
        return;
    }
    uint8_t *r = rtc->regs;
    // The elapsed time is split into units first: 3725 seconds add 5 seconds, 2 minutes and 1
    // hour. With a register below 60 the sum is at most 118, or 119 with a carry, so a carry of
    // one is enough.
    unsigned int seconds = r[MBC3_RTC_SECONDS] + static_cast<unsigned int>(d % 60);
    unsigned int carry = seconds >= 60;
    r[MBC3_RTC_SECONDS] = static_cast<uint8_t>(seconds % 60);
    unsigned int minutes = r[MBC3_RTC_MINUTES] + static_cast<unsigned int>((d / 60) % 60) + carry;
    carry = minutes >= 60;
    r[MBC3_RTC_MINUTES] = static_cast<uint8_t>(minutes % 60);
    unsigned int hours = r[MBC3_RTC_HOURS] + static_cast<unsigned int>((d / 3600) % 24) + carry;
    carry = hours >= 24;
    r[MBC3_RTC_HOURS] = static_cast<uint8_t>(hours % 24);
    // The day counter has nine bits: DAYS_L holds the low eight and bit 0 of DAYS_H the ninth.
    unsigned long long days = (r[MBC3_RTC_DAYS_L] | ((r[MBC3_RTC_DAYS_H] & 1u) << 8)) +
                              static_cast<unsigned long long>(d / 86400) + carry;
    // Past day 511 the count wraps and bit 7 of DAYS_H records it: 511 + 1 becomes 0 with the flag
    // set. This function never clears the flag, so it stays until the register is written or the
    // cartridge is powered on.
    if (days >= 512)
    {
        days %= 512;
        r[MBC3_RTC_DAYS_H] |= 0x80;
    }
    r[MBC3_RTC_DAYS_L] = static_cast<uint8_t>(days & 0xFF);
    // Replaces bit 0 only, so the overflow flag and the other bits survive.
    r[MBC3_RTC_DAYS_H] = static_cast<uint8_t>((r[MBC3_RTC_DAYS_H] & ~1u) | ((days >> 8) & 1));
}

} // namespace

// Stores the time source only; poweron_mbc3_rtc sets the registers. A null iclock is allowed.
void init_mbc3_rtc(mbc3_rtc *rtc, void *clock, const clock_backend_interface *iclock)
{
    rtc->clock = clock;
    rtc->iclock = iclock;
}

// Drops the latch along with the registers, so reads are live again. The clock backend stays
// attached.
void poweron_mbc3_rtc(mbc3_rtc *rtc)
{
    std::memset(rtc->regs, 0, sizeof(rtc->regs));
    std::memset(rtc->latched_regs, 0, sizeof(rtc->latched_regs));
    rtc->latch = 0;
    rtc->last_time = 0;
}

// Unknown registers read as 0xFF. While latched, the snapshot is returned, so a game reading the
// registers one after another gets a consistent time; otherwise the registers are updated first.
uint8_t read_mbc3_rtc_regs(mbc3_rtc *rtc, unsigned int reg)
{
    if (reg >= MBC3_RTC_REGS_COUNT)
    {
        return 0xFF;
    }
    if (rtc->latch)
    {
        return rtc->latched_regs[reg];
    }
    update_rtc_regs(rtc);
    return rtc->regs[reg];
}

// Writes to the live registers, never to the snapshot. While the latch is set, a read still
// returns the old value.
void write_mbc3_rtc_regs(mbc3_rtc *rtc, unsigned int reg, uint8_t value)
{
    if (reg < MBC3_RTC_REGS_COUNT)
    {
        rtc->regs[reg] = value;
    }
}

void latch_mbc3_rtc_regs(mbc3_rtc *rtc, uint8_t value)
{
    // Only a change from 0 to 1 takes a snapshot. Writing 1 again keeps the old one, so a new time
    // needs a 0 first, which also makes reads live.
    if ((value & 1) && !rtc->latch)
    {
        update_rtc_regs(rtc);
        std::memcpy(rtc->latched_regs, rtc->regs, sizeof(rtc->regs));
    }
    rtc->latch = value & 1;
}

// Checks everything before attaching it. On any failure it returns with the cartridge zeroed,
// which behaves like an empty slot, and the caller gets no error code.
void init_gb_cart(gb_cart *cart, void *rom_opaque, gb_init_rom_fn init_rom,
                  gb_release_fn release_rom, void *ram_opaque, gb_init_ram_fn init_ram,
                  gb_release_fn release_ram, void *clock, const clock_backend_interface *iclock,
                  void *rumble, const rumble_backend_interface *irumble, void *vcap,
                  const video_capture_backend_interface *ivcap)
{
    // Null handlers are what make read_gb_cart and write_gb_cart do nothing after an early return
    // below.
    std::memset(cart, 0, sizeof(*cart));
    void *rom_storage = nullptr;
    const storage_backend_interface *irom = nullptr;
    if (init_rom != nullptr)
    {
        init_rom(rom_opaque, &rom_storage, &irom);
    }
    // No interface from init_rom means no cartridge, which is not reported as an error, and
    // release_rom is not called.
    if (irom == nullptr)
    {
        return;
    }
    size_t size = irom->size(rom_storage);
    const uint8_t *rom = irom->data(rom_storage);
    // The minimum of two 16 KiB banks also guarantees that the header bytes at 0x147 and 0x149 can
    // be read.
    if (rom == nullptr || size < 0x8000)
    {
        DebugMessage(KV64MSG_ERROR, "Invalid GB ROM file size (< 32k)");
        if (release_rom != nullptr)
            release_rom(rom_opaque);
        return;
    }
    const parsed_cart_type *type = parse_cart_type(rom[0x147]);
    if (type == nullptr)
    {
        DebugMessage(KV64MSG_ERROR, "Invalid GB cart type (%02x)", rom[0x147]);
        if (release_rom != nullptr)
            release_rom(rom_opaque);
        return;
    }
    unsigned int ed = type->extra_devices;
    DebugMessage(KV64MSG_INFO, "GB cart type (%02x) %s%s%s%s%s%s%s", rom[0x147], type->mbc,
                 (ed & GED_RAM) ? " RAM" : "", (ed & GED_BATTERY) ? " BATT" : "",
                 (ed & GED_RTC) ? " RTC" : "", (ed & GED_RUMBLE) ? " RUMBLE" : "",
                 (ed & GED_ACCELEROMETER) ? " ACCEL" : "", (ed & GED_CAMERA) ? " CAM" : "");

    void *ram_storage = nullptr;
    const storage_backend_interface *iram = nullptr;
    // Only boards flagged with RAM look at the size byte; for others it is ignored and the storage
    // stays null.
    if (ed & GED_RAM)
    {
        size_t ram_size = 0;
        // The codes do not grow in order of size: code 4 means 0x20000 bytes and code 5 the
        // smaller 0x10000. Unknown codes count as no RAM.
        switch (rom[0x149])
        {
            case 0:
                // MBC2 has its RAM inside the controller, so its header may say 0 although 512
                // cells exist.
                ram_size = std::strcmp(type->mbc, "mbc2") == 0 ? 512 : 0;
                break;
            case 1:
                ram_size = 0x800;
                break;
            case 2:
                ram_size = 0x2000;
                break;
            case 3:
                ram_size = 0x8000;
                break;
            case 4:
                ram_size = 0x20000;
                break;
            case 5:
                ram_size = 0x10000;
                break;
            default:
                ram_size = 0;
                break;
        }
        // A size of 0 is not a failure: the cartridge loads without RAM storage, and later RAM
        // accesses are treated as absent.
        if (ram_size != 0)
        {
            if (init_ram != nullptr)
            {
                init_ram(ram_opaque, ram_size, &ram_storage, &iram);
            }
            if (iram == nullptr)
            {
                DebugMessage(KV64MSG_ERROR, "Failed to initialize GB RAM");
            }
            else if (iram->data(ram_storage) == nullptr || iram->size(ram_storage) != ram_size)
            {
                DebugMessage(KV64MSG_ERROR, "Cannot get GB RAM (%d bytes)",
                             static_cast<int>(ram_size));
                // Storage of the wrong size is handled like missing storage, so both cases share
                // the cleanup below.
                iram = nullptr;
            }
            if (iram == nullptr)
            {
                // Both callbacks run here, even if init_ram was null or gave nothing, so
                // release_ram must cope with RAM that was never set up.
                if (release_ram != nullptr)
                    release_ram(ram_opaque);
                if (release_rom != nullptr)
                    release_rom(rom_opaque);
                return;
            }
            DebugMessage(KV64MSG_INFO, "Using a %d bytes GB RAM", static_cast<int>(ram_size));
        }
    }
    if (ed & GED_RTC)
    {
        init_mbc3_rtc(&cart->rtc, clock, iclock);
    }
    if (ed & GED_CAMERA)
    {
        // The camera writes pictures straight into the RAM buffer, so it keeps the pointer itself.
        // The backend must keep that buffer in place while the cartridge is in use.
        cart->cam.vcap = vcap;
        cart->cam.ivcap = ivcap;
        cart->cam.ram = iram != nullptr ? iram->data(ram_storage) : nullptr;
        cart->cam.ram_size = iram != nullptr ? iram->size(ram_storage) : 0;
    }
    // Set only after the last failure exit, so a cartridge with handlers always has its ROM
    // attached.
    cart->rom_storage = rom_storage;
    cart->irom_storage = irom;
    cart->ram_storage = ram_storage;
    cart->iram_storage = iram;
    cart->extra_devices = ed;
    cart->rumble = rumble;
    cart->irumble = irumble;
    cart->read_gb_cart = type->read;
    cart->write_gb_cart = type->write;
}

// Resets the banking state and devices but leaves ROM, RAM contents and backends alone. It also
// works on a cartridge that failed to load, as its flags are 0.
void poweron_gb_cart(gb_cart *cart)
{
    // Starts at 1 so that the window at 0x4000 shows the second bank and not a repeat of the
    // first.
    cart->rom_bank = 1;
    cart->ram_bank = 0;
    cart->ram_enable = 0;
    cart->mbc1_mode = 0;
    if (cart->extra_devices & GED_RTC)
    {
        poweron_mbc3_rtc(&cart->rtc);
    }
    if (cart->extra_devices & GED_CAMERA)
    {
        std::memset(cart->cam.regs, 0, sizeof(cart->cam.regs));
    }
    if ((cart->extra_devices & GED_RUMBLE) && cart->irumble != nullptr)
    {
        // Stops a motor that was still running from before.
        cart->irumble->exec(cart->rumble, RUMBLE_STOP);
    }
}

// With no cartridge loaded this returns 0 and does not touch data.
int read_gb_cart(gb_cart *cart, uint16_t address, uint8_t *data, size_t size)
{
    return cart->read_gb_cart != nullptr ? cart->read_gb_cart(cart, address, data, size) : 0;
}

int write_gb_cart(gb_cart *cart, uint16_t address, const uint8_t *data, size_t size)
{
    return cart->write_gb_cart != nullptr ? cart->write_gb_cart(cart, address, data, size) : 0;
}

// ---- pocket camera ----

namespace
{

// Rows are chosen by bits 1 and 2 of camera register 0 and give the P and M masks for
// do_1d_filtering. {0, 1} negates each row, {1, 0} keeps it, and {1, 2} subtracts the row below
// it.
const uint8_t pm_table[4][2] = {{0, 1}, {1, 0}, {1, 2}, {1, 2}};
// Edge strength in quarters, since the filter divides by 4: an entry of 2 means 0.5 and 20 means
// 5.
const int alpha_lut[8] = {2, 3, 4, 5, 8, 12, 16, 20};
// Weights for do_kernel_filtering: first the pixel on its own, then the part scaled by alpha, in
// the order centre, up, left, right, down. Rows starting with 1 add the edges to the picture; rows
// starting with 0 give the edges only.
const int kernels[6][6] = {
    {1, 2, 0, -1, -1, 0}, {0, 2, 0, -1, -1, 0},   {1, 2, -1, 0, 0, -1},
    {0, 2, -1, 0, 0, -1}, {1, 4, -1, -1, -1, -1}, {0, 4, -1, -1, -1, -1},
};

enum
{
    W = M64282FP_SENSOR_W,
    H = M64282FP_SENSOR_H
};

int clamp(int v, int low, int high)
{
    return v < low ? low : (v > high ? high : v);
}

// Sharpens or extracts edges by comparing each pixel with its neighbours. With kernels[0], alpha
// 4, a pixel of 40, left 20 and right 40, the scaled part is 4 * (80 - 20 - 40) / 4 = 20, so the
// result is 60. In a flat area it is 0. work must hold W * H values.
void do_kernel_filtering(int *work, int alpha, const int *k)
{
    static int src[W * H];
    // The copy is needed because work is overwritten in place, and later pixels must still see
    // unfiltered neighbours.
    std::memcpy(src, work, sizeof(src));
    for (int y = 0; y < H; ++y)
    {
        for (int x = 0; x < W; ++x)
        {
            int c = src[y * W + x];
            // A neighbour outside the picture is replaced by the pixel itself, so the border does
            // not show up as an edge.
            int up = y > 0 ? src[(y - 1) * W + x] : c;
            int down = y < H - 1 ? src[(y + 1) * W + x] : c;
            int left = x > 0 ? src[y * W + x - 1] : c;
            int right = x < W - 1 ? src[y * W + x + 1] : c;
            work[y * W + x] =
                k[0] * c +
                (alpha * (k[1] * c + k[2] * up + k[3] * left + k[4] * right + k[5] * down)) / 4;
        }
    }
}

// Bit k of p adds the row k places below, and bit k of m subtracts it. With p = 1 and m = 2 each
// pixel becomes its difference from the row below.
void do_1d_filtering(int *work, int p, int m)
{
    static int src[W * H];
    std::memcpy(src, work, sizeof(src));
    for (int r = 0; r < H; ++r)
    {
        for (int x = 0; x < W; ++x)
        {
            int out = 0;
            for (int k = 0; k < 4; ++k)
            {
                // Rows past the bottom repeat the last one, so that same difference gives 0 there.
                int row = r + k > H - 1 ? H - 1 : r + k;
                if (p & (1 << k))
                {
                    out += src[row * W + x];
                }
                if (m & (1 << k))
                {
                    out -= src[row * W + x];
                }
            }
            work[r * W + x] = out;
        }
    }
}

// Bit 4 of the bank register puts the camera registers at 0xA000 in place of RAM.
bool cam_register_mode(const gb_cart *c)
{
    return (c->ram_bank & 0x10) != 0;
}

} // namespace

// Works on img in place: scales by exposure, centres the values on 0, filters them and converts
// back to bytes.
void process_m64282fp_image(uint8_t *img, const uint8_t *regs)
{
    static int work[W * H];
    int e = (regs[M64282FP_C_HI] << 8) | regs[M64282FP_C_LO];
    bool invert = (regs[M64282FP_E_I_V] & 0x08) != 0;
    for (int i = 0; i < W * H; ++i)
    {
        // An exposure of 768 leaves the pixel unchanged. A pixel of 200 at 1536 gives 400, which
        // the next line turns into 128 + 272 / 8 = 162.
        int a = (img[i] * e) / 768;
        int w = 128 + (a - 128) / 8;
        // Only the top needs a limit, as the lowest possible w is 128 - 16 = 112.
        int v = w > 255 ? 255 : w;
        if (invert)
        {
            v = 255 - v;
        }
        // Centred on 0 so that the filters can add, subtract and negate around mid grey.
        work[i] = v - 128;
    }
    // Joins the top three bits of one register with the top bit of the other into 0 to 15. For
    // 0xE0 and a set top bit that is 7 * 2 + 1 = 15.
    int mode = ((regs[M64282FP_N_VH_G] >> 5) << 1) | (regs[M64282FP_E_I_V] >> 7);
    int alpha = alpha_lut[(regs[M64282FP_E_I_V] >> 4) & 7];
    int p = regs[M64282FP_P], m = regs[M64282FP_M];
    switch (mode)
    {
        case 0:
            do_1d_filtering(work, p, m);
            break;
        case 1:
            // All zeros come out as an even grey of 128 after the conversion at the end.
            std::memset(work, 0, sizeof(work));
            break;
        case 2:
            do_kernel_filtering(work, alpha, kernels[0]);
            do_1d_filtering(work, p, m);
            break;
        case 3:
            do_kernel_filtering(work, alpha, kernels[1]);
            do_1d_filtering(work, p, m);
            break;
        case 12:
            do_kernel_filtering(work, alpha, kernels[2]);
            break;
        case 13:
            do_kernel_filtering(work, alpha, kernels[3]);
            break;
        case 14:
            do_kernel_filtering(work, alpha, kernels[4]);
            break;
        case 15:
            do_kernel_filtering(work, alpha, kernels[5]);
            break;
        // Combinations without a filter keep the picture with just the exposure applied.
        default:
            break;
    }
    for (int i = 0; i < W * H; ++i)
    {
        // Filtered values can lie far outside a byte, so they are limited before the cast.
        img[i] = static_cast<uint8_t>(clamp(work[i] + 128, 0, 255));
    }
}

// Takes one picture using the current camera registers and writes it as 2-bit tiles to the start
// of cartridge RAM. The whole capture finishes before this returns.
void grab_pocket_cam_image(pocket_cam *cam)
{
    // The first 0x1000 bytes are cleared or filled below, so a smaller RAM gets no picture.
    if (cam->ram == nullptr || cam->ram_size < 0x1000)
    {
        return;
    }
    uint8_t regs[M64282FP_REGS_COUNT];
    // The camera numbers its registers differently from the sensor, so they are put in the order
    // process_m64282fp_image reads.
    regs[M64282FP_Z_O] = cam->regs[5];
    regs[M64282FP_N_VH_G] = cam->regs[1];
    regs[M64282FP_C_LO] = cam->regs[3];
    regs[M64282FP_C_HI] = cam->regs[2];
    const uint8_t *pm = pm_table[(cam->regs[0] >> 1) & 3];
    regs[M64282FP_P] = pm[0];
    regs[M64282FP_M] = pm[1];
    regs[M64282FP_X] = 1;
    regs[M64282FP_E_I_V] = cam->regs[4];

    static uint8_t rgb[W * H * 3];
    if (cam->ivcap == nullptr || cam->ivcap->grab_image == nullptr ||
        cam->ivcap->grab_image(cam->vcap, rgb) != KV64ERR_SUCCESS)
    {
        // Without a picture both bit planes are set throughout, which shows as solid colour 3.
        std::memset(cam->ram, 0xFF, 0x1000);
        return;
    }
    static uint8_t img[W * H];
    for (int i = 0; i < W * H; ++i)
    {
        // Weighted grey value. The weights 1, 5 and 2 add up to 8, so the result fits a byte: (80,
        // 160, 40) gives 960 >> 3 = 120.
        img[i] = static_cast<uint8_t>((rgb[3 * i] + 5 * rgb[3 * i + 1] + 2 * rgb[3 * i + 2]) >> 3);
    }
    process_m64282fp_image(img, regs);
    // Needed because the loop below only sets bits and never clears them.
    std::memset(cam->ram, 0, 0x1000);
    for (int y = 0; y < H; ++y)
    {
        for (int x = 0; x < W; ++x)
        {
            // Registers from 6 on hold a 4 by 4 dither pattern with three thresholds per cell.
            // Pixel x = 5, y = 2 uses cell 2 * 4 + 1 = 9, so its thresholds are registers 33 to
            // 35.
            const uint8_t *t = cam->regs + 6 + 3 * ((y % 4) * 4 + (x % 4));
            uint8_t v = img[y * W + x];
            // Darker pixels get higher colours, and the first match wins. With thresholds 0x40,
            // 0x80 and 0xC0, a value of 0x90 gives colour 1.
            int colour = v < t[0] ? 3 : (v < t[1] ? 2 : (v < t[2] ? 1 : 0));
            size_t at = size_t((y / 8) * 16 + (x / 8)) * 16 + (y % 8) * 2;
            uint8_t bit = static_cast<uint8_t>(0x80 >> (x % 8));
            // The low bit of the colour goes to the first byte of the line and the high bit to the
            // second.
            if (colour & 1)
            {
                cam->ram[at] |= bit;
            }
            if (colour & 2)
            {
                cam->ram[at + 1] |= bit;
            }
        }
    }
}

int read_gb_cart_pocket_cam(gb_cart *c, uint16_t address, uint8_t *data, size_t size)
{
    if (address < 0x8000)
    {
        read_rom(c, banked_rom_offset(c, address), data, size);
    }
    else if (address >= 0xA000 && address < 0xC000)
    {
        if (cam_register_mode(c))
        {
            for (size_t i = 0; i < size; ++i)
            {
                // Only register 0 can be read back; the others read as 0. The register block
                // repeats every 0x80 bytes.
                data[i] = ((address + i) & 0x7F) == 0 ? c->cam.regs[0] : 0;
            }
        }
        else
        {
            // Reading picture RAM does not depend on the enable register, while writing does.
            read_ram(c, true, banked_ram_offset(c, address), data, size, 0xFF);
        }
    }
    else
    {
        DebugMessage(KV64MSG_WARNING, "Invalid cart read (cam): %04x", address);
    }
    return 0;
}

int write_gb_cart_pocket_cam(gb_cart *c, uint16_t address, const uint8_t *data, size_t size)
{
    uint8_t value = value_of(data, size);
    if (address < 0x2000)
    {
        set_ram_enable(c, value);
    }
    else if (address < 0x4000)
    {
        // Six bits, and bank 0 is accepted as it is.
        c->rom_bank = value & 0x3F;
        DebugMessage(KV64MSG_VERBOSE, "CAM set rom bank %04x", c->rom_bank);
    }
    else if (address < 0x6000)
    {
        // The value keeps bit 4 here because cam_register_mode tests it in ram_bank; without that
        // bit the value is a plain RAM bank.
        if (value & 0x10)
        {
            c->ram_bank = value;
            DebugMessage(KV64MSG_VERBOSE, "CAM set register bank %02x", c->ram_bank);
        }
        else
        {
            c->ram_bank = value & 0x0F;
            DebugMessage(KV64MSG_VERBOSE, "CAM set ram bank %02x", c->ram_bank);
        }
    }
    else if (address >= 0xA000 && address < 0xC000)
    {
        if (!cam_register_mode(c))
        {
            write_ram(c, c->ram_enable, banked_ram_offset(c, address), data, size, 0xFF);
            return 0;
        }
        for (size_t i = 0; i < size; ++i)
        {
            unsigned int r = (address + i) & 0x7F;
            // Addresses in the 0x80-byte block beyond the last register are ignored.
            if (r >= POCKET_CAM_REGS_COUNT)
            {
                continue;
            }
            if (r == 0)
            {
                c->cam.regs[0] = data[i] & 7;
                // Bit 0 starts a capture, which is done at once, and is then cleared so that a
                // game polling it sees the picture as ready. Exposure and thresholds must be
                // written beforehand; bytes later in the same block only affect the next picture.
                if (c->cam.regs[0] & 1)
                {
                    grab_pocket_cam_image(&c->cam);
                    c->cam.regs[0] &= ~1u;
                }
            }
            else
            {
                c->cam.regs[r] = data[i];
            }
        }
    }
    else
    {
        DebugMessage(KV64MSG_WARNING, "Invalid cart write (cam): %04x", address);
    }
    return 0;
}
