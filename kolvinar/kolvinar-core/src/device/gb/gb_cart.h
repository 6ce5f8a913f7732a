// Game Boy cartridge of a transfer pak: ROM, battery RAM, memory bank controller, MBC3 clock
// and MBC5 rumble. No loader supplies a cartridge image yet, so the machine builds its
// transfer paks without one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>

#include "backends/backends.h"

// Each device is a separate bit, so one extra_devices word can hold several at once: RAM, battery
// and clock together are 0x01 | 0x02 | 0x04 = 0x07.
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

// The values index regs and latched_regs in mbc3_rtc. A new register must go before
// MBC3_RTC_REGS_COUNT, which is 5 here and sizes both arrays.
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
    // Has the same length and order as regs, so one register number addresses either set.
    uint8_t latched_regs[MBC3_RTC_REGS_COUNT];
    time_t last_time;
    // Untyped object that is handed to the functions of iclock; the two belong together and have
    // to be replaced together.
    void *clock;
    const clock_backend_interface *iclock;
};

enum
{
    POCKET_CAM_REGS_COUNT = 54,
    M64282FP_SENSOR_W = 128,
    M64282FP_SENSOR_H = 128
};

// Counts up from 0, so M64282FP_REGS_COUNT comes out as 8, the number of registers named before
// it.
enum m64282fp_registers
{
    M64282FP_Z_O,
    M64282FP_N_VH_G,
    M64282FP_C_LO,
    M64282FP_C_HI,
    M64282FP_P,
    M64282FP_M,
    M64282FP_X,
    M64282FP_E_I_V,
    M64282FP_REGS_COUNT
};

struct pocket_cam
{
    uint8_t regs[POCKET_CAM_REGS_COUNT];
    void *vcap;
    const video_capture_backend_interface *ivcap;
    // A bare pointer carries no length, so ram_size has to change whenever ram does.
    uint8_t *ram;
    size_t ram_size;
};

struct gb_cart
{
    void *rom_storage;
    const storage_backend_interface *irom_storage;
    void *ram_storage;
    const storage_backend_interface *iram_storage;
    unsigned int rom_bank;
    unsigned int ram_bank;
    unsigned int ram_enable;
    unsigned int mbc1_mode;
    unsigned int extra_devices;
    struct mbc3_rtc rtc;
    struct pocket_cam cam;
    void *rumble;
    const rumble_backend_interface *irumble;
    // This pointer and the next have the signatures of read_gb_cart_pocket_cam and
    // write_gb_cart_pocket_cam, so a cartridge type can get its own bus behaviour by storing such
    // functions here.
    int (*read_gb_cart)(gb_cart *cart, uint16_t address, uint8_t *data, size_t size);
    int (*write_gb_cart)(gb_cart *cart, uint16_t address, const uint8_t *data, size_t size);
};

// Hands its result back through the two out parameters: the storage object and the interface that
// works on it.
typedef void (*gb_init_rom_fn)(void *opaque, void **storage,
                               const storage_backend_interface **istorage);
typedef void (*gb_init_ram_fn)(void *opaque, size_t ram_size, void **storage,
                               const storage_backend_interface **istorage);
typedef void (*gb_release_fn)(void *opaque);

// The camera pair comes last and defaults to null, so callers without a video source can leave it
// out.
void init_gb_cart(gb_cart *cart, void *rom_opaque, gb_init_rom_fn init_rom,
                  gb_release_fn release_rom, void *ram_opaque, gb_init_ram_fn init_ram,
                  gb_release_fn release_ram, void *clock, const clock_backend_interface *iclock,
                  void *rumble, const rumble_backend_interface *irumble, void *vcap = nullptr,
                  const video_capture_backend_interface *ivcap = nullptr);
void poweron_gb_cart(gb_cart *cart);
int read_gb_cart(gb_cart *cart, uint16_t address, uint8_t *data, size_t size);
int write_gb_cart(gb_cart *cart, uint16_t address, const uint8_t *data, size_t size);

void init_mbc3_rtc(mbc3_rtc *rtc, void *clock, const clock_backend_interface *iclock);
void poweron_mbc3_rtc(mbc3_rtc *rtc);
uint8_t read_mbc3_rtc_regs(mbc3_rtc *rtc, unsigned int reg);
void write_mbc3_rtc_regs(mbc3_rtc *rtc, unsigned int reg, uint8_t value);
void latch_mbc3_rtc_regs(mbc3_rtc *rtc, uint8_t value);

// The pocket camera (cartridge type 0xFC).
int read_gb_cart_pocket_cam(gb_cart *cart, uint16_t address, uint8_t *data, size_t size);
int write_gb_cart_pocket_cam(gb_cart *cart, uint16_t address, const uint8_t *data, size_t size);
void grab_pocket_cam_image(pocket_cam *cam);
// The image is changed in place, while the registers are only read.
void process_m64282fp_image(uint8_t *img, const uint8_t *regs);
