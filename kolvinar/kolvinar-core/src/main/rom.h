// The open ROM: its header, settings and parameters, and the catalogue of known ROMs.
#pragma once

#include <cstddef>
#include <cstdint>

#include "api/kv64p_types.h"

enum rom_image_type
{
    Z64IMAGE,
    V64IMAGE,
    N64IMAGE
};

struct rom_params
{
    const char *cheats;
    int systemtype;
    char headername[21];
    unsigned char countperop;
    int disableextramem;
    unsigned int sidmaduration;
    unsigned int sram_bytes; // the cartridge's SRAM: 32 KiB, or the banks of a larger one
    int has_rtc;             // the cartridge answers the real-time clock's commands
};

extern int g_rom_size;
extern kv64p_rom_header ROM_HEADER;
extern rom_params ROM_PARAMS;
extern kv64p_rom_settings ROM_SETTINGS;

// The byte order of an image from its first four bytes; -1 when it is not an N64 ROM image.
int rom_image_type_of(const unsigned char *image, size_t size);

kv64p_error open_rom(const unsigned char *romimage, unsigned int size);
kv64p_error close_rom(void);

// ---- catalogue ----

struct romdatabase_entry
{
    char *goodname;
    uint8_t md5[16];
    uint8_t *refmd5;
    char *cheats;
    uint32_t crc1;
    uint32_t crc2;
    unsigned char status;
    unsigned char savetype;
    unsigned char players;
    unsigned char rumble;
    unsigned char countperop;
    unsigned char disableextramem;
    unsigned char transferpak;
    unsigned char mempak;
    unsigned char biopak;
    uint32_t sidmaduration;
    uint32_t set_flags;
};

void romdatabase_open(void);
void romdatabase_close(void);
// Parses catalogue text given here (for tests and tools) in place of the built-in one.
void romdatabase_open_text(const char *text);
romdatabase_entry *ini_search_by_md5(const uint8_t *md5);
romdatabase_entry *ini_search_by_crc(uint32_t crc1, uint32_t crc2);
