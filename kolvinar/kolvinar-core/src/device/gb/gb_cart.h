// Game Boy cartridge of a transfer pak. No loader supplies a cartridge image yet, so the
// machine builds its transfer paks without one; the access functions serve what is inserted.
#pragma once

#include <cstddef>
#include <cstdint>

#include "backends/backends.h"

struct gb_cart
{
    void* rom_storage;
    const storage_backend_interface* irom_storage;
    void* ram_storage;
    const storage_backend_interface* iram_storage;
    unsigned int rom_bank;
    unsigned int ram_bank;
    unsigned int ram_enable;
    unsigned int mbc1_mode;
    unsigned int extra_devices;
    int (*read_gb_cart)(gb_cart* cart, uint16_t address, uint8_t* data, size_t size);
    int (*write_gb_cart)(gb_cart* cart, uint16_t address, const uint8_t* data, size_t size);
};

void poweron_gb_cart(gb_cart* cart);
int read_gb_cart(gb_cart* cart, uint16_t address, uint8_t* data, size_t size);
int write_gb_cart(gb_cart* cart, uint16_t address, const uint8_t* data, size_t size);
