#include "main/cartridge_saves.h"

#include <cstring>

#include "device/cart/cart.h"

namespace
{

struct cartridge_save_row
{
    char id[4];     // header bytes 0x3B-0x3D
    char region;    // header byte 0x3E, or 0 for every region
    uint8_t rev_lo; // header byte 0x3F: the revisions the row holds for
    uint8_t rev_hi;
    rom_save_type save; // the save memory
    uint32_t sram_bytes;
    uint8_t controller_pak;
    uint8_t rumble_pak;
    uint8_t transfer_pak;
    uint8_t rtc;
};

#include "main/cartridge_saves_data.inc"

// A homebrew header: "ED" at 0x3C-0x3D, the save type in the upper nibble of 0x3F and the clock
// in its bit 0.
bool declared_saves(const uint8_t *header, cartridge_saves *out)
{
    if (header[0x3C] != 'E' || header[0x3D] != 'D')
    {
        return false;
    }
    struct declared
    {
        rom_save_type save;
        uint32_t sram_bytes;
    };
    static const declared kinds[] = {
        {NONE, 0},          {EEPROM_4KB, 0}, {EEPROM_16KB, 0},   {SRAM, 0x8000},
        {SRAM, 3 * 0x8000}, {FLASH_RAM, 0},  {SRAM, 4 * 0x8000},
    };
    unsigned kind = header[0x3F] >> 4;
    if (kind >= sizeof(kinds) / sizeof(kinds[0]))
    {
        return false;
    }
    out->savetype = static_cast<unsigned char>(kinds[kind].save);
    out->sram_bytes = kinds[kind].sram_bytes;
    out->mempak = 1;
    out->rumble = 1;
    out->transferpak = 0;
    out->rtc = header[0x3F] & 1;
    out->from_header = 1;
    return true;
}

} // namespace

bool cartridge_saves_lookup(const uint8_t *header, cartridge_saves *out)
{
    if (declared_saves(header, out))
    {
        return true;
    }
    const char region = static_cast<char>(header[0x3E]);
    const uint8_t revision = header[0x3F];
    // The row of the game id that matches most closely: one for this region and revision before
    // one for the region, before the row for every release.
    const cartridge_save_row *best = nullptr;
    int best_score = -1;
    for (const cartridge_save_row &row : cartridge_save_rows)
    {
        if (std::memcmp(row.id, header + 0x3B, 3) != 0)
        {
            continue;
        }
        if ((row.region != 0 && row.region != region) || revision < row.rev_lo ||
            revision > row.rev_hi)
        {
            continue;
        }
        int score = (row.region != 0 ? 2 : 0) + (row.rev_lo != 0 || row.rev_hi != 255 ? 1 : 0);
        if (score > best_score)
        {
            best = &row;
            best_score = score;
        }
    }
    if (best == nullptr)
    {
        return false;
    }
    out->savetype = static_cast<unsigned char>(best->save);
    out->sram_bytes = best->sram_bytes;
    out->mempak = best->controller_pak;
    out->rumble = best->rumble_pak;
    out->transferpak = best->transfer_pak;
    out->rtc = best->rtc;
    out->from_header = 0;
    return true;
}
