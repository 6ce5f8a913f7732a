// Game Boy cartridge of a transfer pak: ROM, battery RAM, memory bank controller, MBC3 clock
// and MBC5 rumble. No loader supplies a cartridge image yet, so the machine builds its
// transfer paks without one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>

#include "backends/backends.h"

enum gbcart_extra_devices
{
    GED_NONE = 0x00,
    GED_RAM = 0x01,
    GED_BATTERY = 0x02,
    GED_RTC = 0x04,
    GED_RUMBLE = 0x08,
    GED_ACCELEROMETER = 0x10,
    GED_CAMERA = 0x20,
};

enum mbc3_rtc_registers
{
    MBC3_RTC_SECONDS,
    MBC3_RTC_MINUTES,
    MBC3_RTC_HOURS,
    MBC3_RTC_DAYS_L,
    MBC3_RTC_DAYS_H,
    MBC3_RTC_REGS_COUNT
};

struct mbc3_rtc
{
    uint8_t regs[MBC3_RTC_REGS_COUNT];
    unsigned int latch;
    uint8_t latched_regs[MBC3_RTC_REGS_COUNT];
    time_t last_time;
    void* clock;
    const clock_backend_interface* iclock;
};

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
    struct mbc3_rtc rtc;
    uint8_t cam_regs[54];
    void* rumble;
    const rumble_backend_interface* irumble;
    int (*read_gb_cart)(gb_cart* cart, uint16_t address, uint8_t* data, size_t size);
    int (*write_gb_cart)(gb_cart* cart, uint16_t address, const uint8_t* data, size_t size);
};

typedef void (*gb_init_rom_fn)(void* opaque, void** storage, const storage_backend_interface** istorage);
typedef void (*gb_init_ram_fn)(void* opaque, size_t ram_size, void** storage,
                               const storage_backend_interface** istorage);
typedef void (*gb_release_fn)(void* opaque);

void init_gb_cart(gb_cart* cart, void* rom_opaque, gb_init_rom_fn init_rom, gb_release_fn release_rom,
                  void* ram_opaque, gb_init_ram_fn init_ram, gb_release_fn release_ram, void* clock,
                  const clock_backend_interface* iclock, void* rumble, const rumble_backend_interface* irumble);
void poweron_gb_cart(gb_cart* cart);
int read_gb_cart(gb_cart* cart, uint16_t address, uint8_t* data, size_t size);
int write_gb_cart(gb_cart* cart, uint16_t address, const uint8_t* data, size_t size);

void init_mbc3_rtc(mbc3_rtc* rtc, void* clock, const clock_backend_interface* iclock);
void poweron_mbc3_rtc(mbc3_rtc* rtc);
uint8_t read_mbc3_rtc_regs(mbc3_rtc* rtc, unsigned int reg);
void write_mbc3_rtc_regs(mbc3_rtc* rtc, unsigned int reg, uint8_t value);
void latch_mbc3_rtc_regs(mbc3_rtc* rtc, uint8_t value);
