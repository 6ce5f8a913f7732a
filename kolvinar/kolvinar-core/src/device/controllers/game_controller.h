// Game controllers on the PIF's channels 0-3 and their accessory paks.
#pragma once

#include <cstddef>
#include <cstdint>

#include "backends/backends.h"

struct joybus_device_interface;
struct gb_cart;

// Each flag is a single bit, so several can be set at once in the one-byte status of
// game_controller; a further flag needs a free bit below 0x100.
enum controller_status
{
    CONT_STATUS_PAK_PRESENT = 0x01,
    CONT_STATUS_PAK_CHANGED = 0x02,
    CONT_STATUS_PAK_ADDR_CRC_ERR = 0x04,
};

enum
{
    // With chunks of 0x20 bytes, the 0x8000 bytes of a mempak divide evenly into 1024 chunks.
    PAK_CHUNK_SIZE = 0x20,
    MEMPAK_SIZE = 0x8000
};

// The pak arrives in each call as an untyped pointer, so it must be of the type that the functions
// in the table expect; the compiler cannot catch a mismatch.
struct pak_interface
{
    const char *name;
    void (*plug)(void *pak);
    void (*unplug)(void *pak);
    void (*read)(void *pak, uint16_t address, uint8_t *data, size_t size);
    void (*write)(void *pak, uint16_t address, const uint8_t *data, size_t size);
};

struct game_controller;

struct game_controller_flavor
{
    const char *name;
    uint16_t type;
    void (*reset)(game_controller *cont);
};

// Input and pak are each held as an untyped object plus the table that works on it: cin with icin,
// pak with ipak. The two halves of a pair have to be replaced together.
struct game_controller
{
    uint8_t status;
    const game_controller_flavor *flavor;
    void *cin;
    const controller_input_backend_interface *icin;
    void *pak;
    const pak_interface *ipak;
};

struct mempak
{
    void *storage;
    const storage_backend_interface *istorage;
};

struct rumblepak
{
    uint8_t state;
    void *rumble;
    const rumble_backend_interface *irumble;
};

// These are whole values and not independent flags: 0x89 contains the 0x80 bit, so testing that
// bit alone cannot tell mode 0 from mode 1.
enum cart_access_mode
{
    CART_NOT_INSERTED = 0x40,
    CART_ACCESS_MODE_0 = 0x80,
    CART_ACCESS_MODE_1 = 0x89,
};

struct transferpak
{
    unsigned int enabled;
    unsigned int bank;
    unsigned int access_mode;
    unsigned int access_mode_changed;
    struct gb_cart *gb_cart;
};

struct biopak
{
    unsigned int bpm;
};

extern const game_controller_flavor g_standard_controller_flavor;
extern const game_controller_flavor g_mouse_controller_flavor;
extern const joybus_device_interface g_ijoybus_device_controller;
extern const pak_interface g_imempak;
extern const pak_interface g_irumblepak;
extern const pak_interface g_itransferpak;
extern const pak_interface g_ibiopak;

// Both cin and pak are void pointers, so swapping them still compiles; keep each one directly
// before its own table.
void init_game_controller(game_controller *cont, const game_controller_flavor *flavor, void *cin,
                          const controller_input_backend_interface *icin, void *pak,
                          const pak_interface *ipak);
void poweron_game_controller(void *jbd);
void process_controller_command(void *jbd, const uint8_t *tx, const uint8_t *tx_buf, uint8_t *rx,
                                uint8_t *rx_buf);
void change_pak(game_controller *cont, void *pak, const pak_interface *ipak);
uint8_t pak_data_crc(const uint8_t *data, size_t size);

void init_mempak(mempak *mpk, void *storage, const storage_backend_interface *istorage);
void format_mempak(uint8_t *mem);

void init_rumblepak(rumblepak *rpk, void *rumble, const rumble_backend_interface *irumble);
void poweron_rumblepak(rumblepak *rpk);
void set_rumble_reg(rumblepak *rpk, uint8_t value);

void init_transferpak(transferpak *tpk, gb_cart *gb_cart);
void poweron_transferpak(transferpak *tpk);
void change_gb_cart(transferpak *tpk, gb_cart *gb_cart);

void init_biopak(biopak *bpk, unsigned int bpm);
