// The save memory and paks of a cartridge the catalogue does not list: what a homebrew header
// declares, else the table of retail cartridges by their game id.
#pragma once

#include <cstddef>
#include <cstdint>

struct cartridge_saves
{
    unsigned char savetype; // rom_save_type
    uint32_t sram_bytes;    // SRAM size: 32 KiB, three banks (96 KiB) or four (128 KiB); else 0
    unsigned char mempak;
    unsigned char rumble;
    unsigned char transferpak;
    unsigned char rtc;         // the cartridge has a real-time clock
    unsigned char from_header; // a homebrew header declared it (else the table's row)
};

// Fills `out` from the 64-byte header of a ROM in its native (big-endian) byte order; false when
// the header declares nothing and its game id has no row.
bool cartridge_saves_lookup(const uint8_t *header, cartridge_saves *out);
