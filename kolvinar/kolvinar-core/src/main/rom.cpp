/*
 * Loads a ROM image into the cartridge window of g_mem_base and works out the settings the machine
 * starts with. open_rom recognises the byte order, brings the bytes to big-endian order, hashes
 * them and then fills ROM_HEADER, ROM_SETTINGS and ROM_PARAMS from the catalogue, or else from
 * cartridge_saves_lookup or plain defaults. main_run reads these globals later, so open_rom has to
 * succeed before it. The memory block must be there before a ROM is opened, and the catalogue must
 * be open for its entries to be found.
 */
#include "main/rom.h"

#include <cstdio>
#include <cstring>
#include <openssl/evp.h>

#include "api/callbacks.h"
#include "device/cart/cart.h"
#include "device/memory/memory.h"
#include "device/rcp/vi/vi_controller.h"
#include "main/cartridge_saves.h"
#include "main/main.h"
#include "main/util.h"

// Size in bytes of the image as given, before any padding or swapping.
int g_rom_size = 0;
// Copied straight from the big-endian image, so its 32-bit fields need a byte swap before use on a
// little-endian host.
kv64p_rom_header ROM_HEADER;
rom_params ROM_PARAMS;
kv64p_rom_settings ROM_SETTINGS;

// The same four bytes appear in three orders. 80 37 12 40 is the cartridge's own; 37 80 40 12 has
// each pair swapped; 40 12 37 80 has each group of four reversed. A null or too short image gives
// -1 before a byte is read.
int rom_image_type_of(const unsigned char *image, size_t size)
{
    if (image == nullptr || size < 4)
    {
        return -1;
    }
    if (image[0] == 0x80 && image[1] == 0x37 && image[2] == 0x12 && image[3] == 0x40)
    {
        return Z64IMAGE;
    }
    if (image[0] == 0x37 && image[1] == 0x80 && image[2] == 0x40 && image[3] == 0x12)
    {
        return V64IMAGE;
    }
    if (image[0] == 0x40 && image[1] == 0x12 && image[2] == 0x37 && image[3] == 0x80)
    {
        return N64IMAGE;
    }
    return -1;
}

// Writes exactly 16 bytes to out, the length of an MD5 digest.
static void md5_digest(const uint8_t *data, size_t size, uint8_t out[16])
{
    unsigned int len = 16;
    EVP_Digest(data, size, out, &len, EVP_md5(), nullptr);
}

// One line of the save memory and paks the game got, and where they come from (the catalogue, a
// homebrew header, the table of retail cartridges, or none of them).
static void log_save_memory(const char *source)
{
    char memory[64];
    switch (ROM_SETTINGS.savetype)
    {
        case EEPROM_4KB:
            std::snprintf(memory, sizeof(memory), "4 Kbit EEPROM");
            break;
        case EEPROM_16KB:
            std::snprintf(memory, sizeof(memory), "16 Kbit EEPROM");
            break;
        case SRAM:
            // The size comes from ROM_PARAMS, so this must be logged after the save settings have
            // been filled in.
            std::snprintf(memory, sizeof(memory), "SRAM of %u bytes", ROM_PARAMS.sram_bytes);
            break;
        case FLASH_RAM:
            std::snprintf(memory, sizeof(memory), "FlashRAM");
            break;
        case CONTROLLER_PACK:
            std::snprintf(memory, sizeof(memory), "the controller pak");
            break;
        default:
            // As the machine runs it: a 4 Kbit EEPROM, and SRAM or FlashRAM after the game's first
            // access to the cartridge's second domain.
            std::snprintf(memory, sizeof(memory), "not known (EEPROM, SRAM or FlashRAM as used)");
            break;
    }
    DebugMessage(KV64MSG_INFO,
                 "Save memory (%s): %s; controller pak %s, rumble pak %s, transfer pak %s, "
                 "clock %s",
                 source, memory, ROM_SETTINGS.mempak ? "yes" : "no",
                 ROM_SETTINGS.rumble ? "yes" : "no", ROM_SETTINGS.transferpak ? "yes" : "no",
                 ROM_PARAMS.has_rtc ? "yes" : "no");
}

// Every refusal happens before the first global is written, so a failed call leaves the previously
// opened ROM and its settings as they were.
kv64p_error open_rom(const unsigned char *romimage, unsigned int size)
{
    int type = rom_image_type_of(romimage, size);
    if (type < 0)
    {
        DebugMessage(KV64MSG_ERROR, "open_rom(): not a valid ROM image");
        return KV64ERR_INPUT_INVALID;
    }
    // The cartridge window of the memory block holds 64 MiB: a larger image is refused.
    if (size > CART_ROM_MAX_SIZE)
    {
        DebugMessage(
            KV64MSG_ERROR,
            "open_rom(): ROM image of %u bytes is larger than the %u bytes of the cartridge", size,
            CART_ROM_MAX_SIZE);
        return KV64ERR_INPUT_INVALID;
    }
    uint8_t *rom = reinterpret_cast<uint8_t *>(mem_base_u32(g_mem_base, 0x10000000));
    if (rom == nullptr)
    {
        return KV64ERR_NOT_INIT;
    }
    g_rom_size = static_cast<int>(size);
    // The bytes about to be copied are in big-endian order, so main_run has to swap them again
    // even if it did so for the ROM before.
    g_RomWordsLittleEndian = 0;

    // The image is copied first and then swapped in place, which leaves the caller's buffer
    // unchanged.
    std::memcpy(rom, romimage, size);
    if (type == V64IMAGE)
    {
        swap_buffer(rom, 2, size / 2);
    }
    else if (type == N64IMAGE)
    {
        swap_buffer(rom, 4, size / 4);
    }
    std::memcpy(&ROM_HEADER, rom, sizeof(ROM_HEADER));

    uint8_t digest[16];
    // Hashed after the swap, so one game gives the same digest in all three byte orders and needs
    // a single catalogue entry.
    md5_digest(rom, size, digest);
    for (int i = 0; i < 16; ++i)
    {
        // Each call writes two capital hex digits and a terminator, which the next call
        // overwrites. The last terminator lands at index 32, so the field needs 33 characters.
        std::snprintf(ROM_SETTINGS.MD5 + 2 * i, 3, "%02X", digest[i]);
    }

    // Byte 62 is the country letter of the header. 'P' selects PAL, for example, while 'E', 'J'
    // and unlisted letters select NTSC; main_run derives the video clock and refresh rate from the
    // result.
    switch (rom[62])
    {
        case 'D':
        case 'F':
        case 'I':
        case 'P':
        case 'S':
        case 'U':
        case 'X':
        case 'Y':
            ROM_PARAMS.systemtype = SYSTEM_PAL;
            break;
        default:
            ROM_PARAMS.systemtype = SYSTEM_NTSC;
            break;
    }

    // Set anew for each ROM, so nothing is carried over from the last one. A catalogue entry
    // replaces the first four but has no field for SRAM size or clock, so those two keep these
    // values for a listed game.
    ROM_PARAMS.disableextramem = 0;
    ROM_PARAMS.sidmaduration = 0x900;
    ROM_PARAMS.countperop = 2;
    ROM_PARAMS.cheats = nullptr;
    ROM_PARAMS.sram_bytes = SRAM_SIZE;
    ROM_PARAMS.has_rtc = 1;
    std::memcpy(ROM_PARAMS.headername, ROM_HEADER.Name, 20);
    // The header's name fills its 20 bytes without a terminator, hence the 21st character.
    ROM_PARAMS.headername[20] = '\0';
    trim(ROM_PARAMS.headername);

    uint32_t crc1 = __builtin_bswap32(ROM_HEADER.CRC1);
    uint32_t crc2 = __builtin_bswap32(ROM_HEADER.CRC2);
    // Where the save memory and paks come from, for the log.
    const char *saves_source = "ROM catalogue";
    // The digest identifies the exact image, so it's tried first; the header checksums are only a
    // second chance for an image whose digest isn't listed.
    romdatabase_entry *entry = ini_search_by_md5(digest);
    if (entry == nullptr)
    {
        entry = ini_search_by_crc(crc1, crc2);
    }
    if (entry != nullptr)
    {
        std::snprintf(ROM_SETTINGS.goodname, sizeof(ROM_SETTINGS.goodname), "%s",
                      entry->goodname != nullptr ? entry->goodname : "");
        ROM_SETTINGS.savetype = entry->savetype;
        ROM_SETTINGS.status = entry->status;
        ROM_SETTINGS.players = entry->players;
        ROM_SETTINGS.rumble = entry->rumble;
        ROM_SETTINGS.transferpak = entry->transferpak;
        ROM_SETTINGS.mempak = entry->mempak;
        ROM_SETTINGS.biopak = entry->biopak;
        ROM_PARAMS.countperop = entry->countperop;
        ROM_PARAMS.disableextramem = entry->disableextramem;
        ROM_PARAMS.sidmaduration = entry->sidmaduration;
        // This pointer is borrowed from the catalogue entry, unlike the name, which is copied.
        // romdatabase_close frees the string, so the catalogue has to stay open for as long as
        // ROM_PARAMS.cheats is used.
        ROM_PARAMS.cheats = entry->cheats;
    }
    else
    {
        std::snprintf(ROM_SETTINGS.goodname, sizeof(ROM_SETTINGS.goodname), "%s (unknown rom)",
                      ROM_PARAMS.headername);
        ROM_SETTINGS.savetype = NONE;
        ROM_SETTINGS.status = 0;
        ROM_SETTINGS.players = 4;
        ROM_SETTINGS.rumble = 1;
        ROM_SETTINGS.transferpak = 0;
        ROM_SETTINGS.mempak = 1;
        ROM_SETTINGS.biopak = 0;
        // A ROM the catalogue does not list takes its save memory and paks from what its header
        // declares (homebrew) or from the table of retail cartridges by its game id.
        cartridge_saves saves;
        saves_source = "neither the catalogue nor the cartridge table";
        if (cartridge_saves_lookup(rom, &saves))
        {
            saves_source = saves.from_header ? "declared in the header" : "cartridge table";
            ROM_SETTINGS.savetype = saves.savetype;
            ROM_SETTINGS.mempak = saves.mempak;
            ROM_SETTINGS.rumble = saves.rumble;
            ROM_SETTINGS.transferpak = saves.transferpak;
            // Zero means that the lookup names no size, and the default SRAM_SIZE stays.
            if (saves.sram_bytes != 0)
            {
                ROM_PARAMS.sram_bytes = saves.sram_bytes;
            }
            ROM_PARAMS.has_rtc = saves.rtc;
        }
    }

    char buffer[256];
    DebugMessage(KV64MSG_INFO, "Goodname: %s", ROM_SETTINGS.goodname);
    // The precision of 20 stops the print at the end of the field, which has no terminator when
    // the name is full.
    DebugMessage(KV64MSG_INFO, "Name: %.20s", reinterpret_cast<const char *>(ROM_HEADER.Name));
    DebugMessage(KV64MSG_INFO, "MD5: %s", ROM_SETTINGS.MD5);
    DebugMessage(KV64MSG_INFO, "CRC: %08X %08X", crc1, crc2);
    imagestring(static_cast<unsigned char>(type), buffer);
    DebugMessage(KV64MSG_INFO, "Imagetype: %s", buffer);
    // The division drops fractions: 12582912 bytes print as 12 Mb and 96 Megabits.
    DebugMessage(KV64MSG_INFO, "Rom size: %d bytes (or %d Mb or %d Megabits)", g_rom_size,
                 g_rom_size / 1048576, (g_rom_size / 1048576) * 8);
    DebugMessage(KV64MSG_VERBOSE, "ClockRate = %X", __builtin_bswap32(ROM_HEADER.ClockRate));
    DebugMessage(KV64MSG_INFO, "Version: %X", __builtin_bswap32(ROM_HEADER.Release));
    // After the swap the letter sits in the lowest byte of the word, so the comparison holds only
    // when the other three bytes are zero.
    if (__builtin_bswap32(ROM_HEADER.Manufacturer_ID) == 'N')
    {
        DebugMessage(KV64MSG_INFO, "Manufacturer: Nintendo");
    }
    else
    {
        DebugMessage(KV64MSG_INFO, "Manufacturer: %X",
                     __builtin_bswap32(ROM_HEADER.Manufacturer_ID));
    }
    DebugMessage(KV64MSG_VERBOSE, "Cartridge_ID: %X", ROM_HEADER.Cartridge_ID);
    countrycodestring(ROM_HEADER.Country_code, buffer);
    DebugMessage(KV64MSG_INFO, "Country: %s", buffer);
    DebugMessage(KV64MSG_VERBOSE, "PC = %X", __builtin_bswap32(ROM_HEADER.PC));
    log_save_memory(saves_source);
    return KV64ERR_SUCCESS;
}

kv64p_error close_rom(void)
{
    // No memory is released, since the image lives inside the memory block, where the next
    // open_rom writes over it.
    g_RomWordsLittleEndian = 0;
    DebugMessage(KV64MSG_STATUS, "Rom closed.");
    return KV64ERR_SUCCESS;
}
