// The cartridge: ROM, EEPROM, FlashRAM, SRAM and the real-time clock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>

#include "backends/backends.h"

// Declarations are enough because this header uses these types only through pointers and extern
// objects.
struct r4300_core;
struct pi_controller;
struct pi_dma_handler;
struct joybus_device_interface;

// The first byte of a joybus command. The cartridge and controller handlers share these values, so
// a new one must not clash with either.
enum joybus_commands
{
    JCMD_STATUS = 0x00,
    JCMD_CONTROLLER_READ = 0x01,
    JCMD_PAK_READ = 0x02,
    JCMD_PAK_WRITE = 0x03,
    JCMD_EEPROM_READ = 0x04,
    JCMD_EEPROM_WRITE = 0x05,
    JCMD_AF_RTC_STATUS = 0x06,
    JCMD_AF_RTC_READ = 0x07,
    JCMD_AF_RTC_WRITE = 0x08,
    JCMD_RESET = 0xFF,
};

// Sent as the first two bytes of a status reply, low byte first. The controller values are single
// bits that are combined in a flavor.
enum joybus_device_types
{
    JDT_NONE = 0x0000,
    JDT_JOY_ABS_COUNTERS = 0x0001,
    JDT_JOY_REL_COUNTERS = 0x0002,
    JDT_JOY_PORT = 0x0004,
    JDT_AF_RTC = 0x1000,
    JDT_EEPROM_4K = 0x8000,
    JDT_EEPROM_16K = 0xC000,
};

enum
{
    MX29L1100_ID = 0x00C2001E
};

// init_cart tells only SRAM and FLASH_RAM apart from the rest.
enum rom_save_type
{
    EEPROM_4KB = 0,
    EEPROM_16KB = 1,
    SRAM = 2,
    FLASH_RAM = 3,
    CONTROLLER_PACK = 4,
    NONE = 5
};

enum
{
    // 0x800 bytes make 256 blocks of eight, as many as a one-byte block number can select.
    EEPROM_MAX_SIZE = 0x800,
    SRAM_SIZE = 0x8000,
    FLASHRAM_SIZE = 0x20000,
};

// What the last command prepared; it decides what 0xD2 does and whether a DMA returns data or
// status.
enum flashram_mode
{
    FLASHRAM_MODE_NOPES = 0,
    FLASHRAM_MODE_ERASE,
    FLASHRAM_MODE_WRITE,
    FLASHRAM_MODE_READ,
    FLASHRAM_MODE_STATUS
};

struct af_rtc
{
    uint16_t control;
    // The time the clock shows, moved on by the change in its source since last_update_rtc.
    time_t now;
    time_t last_update_rtc;
    void *clock;
    const clock_backend_interface *iclock;
};

struct cart_rom
{
    uint8_t *rom;
    size_t rom_size;
    // The masked word of the last ROM write, which reads return while the PI is busy.
    uint32_t last_write;
    r4300_core *r4300;
    pi_controller *pi;
};

struct eeprom
{
    uint16_t type;
    void *storage;
    const storage_backend_interface *istorage;
};

struct flashram
{
    flashram_mode mode;
    // Word 0 is the state that commands set; word 1 is the chip type given to init_cart.
    uint32_t status[2];
    // Byte offset of the chosen page, used for programming as well as for erasing.
    unsigned int erase_offset;
    // RDRAM address of the bytes to program, noted by a DMA in write mode.
    unsigned int write_pointer;
    void *storage;
    const storage_backend_interface *istorage;
    // The machine's RDRAM, borrowed because programming reads it after the DMA handler has
    // returned.
    const uint8_t *dram;
    size_t dram_size;
};

struct sram
{
    void *storage;
    const storage_backend_interface *istorage;
};

struct cart
{
    struct af_rtc af_rtc;
    struct cart_rom cart_rom;
    struct eeprom eeprom;
    struct flashram flashram;
    struct sram sram;
    // -1 is SRAM, 1 is FlashRAM and 0 is undecided. Once it leaves 0, only init_cart sets it back.
    int use_flashram;
    int has_rtc; // answers the real-time clock's joybus commands (init_cart sets it)
};

extern const joybus_device_interface g_ijoybus_device_cart;
extern const pi_dma_handler g_cart_rom_dma_handler;
extern const pi_dma_handler g_cart_dom2_dma_handler;
extern const pi_dma_handler g_cart_dom3_dma_handler;

void init_cart(cart *cart, void *af_rtc_clock, const clock_backend_interface *iaf_rtc_clock,
               uint8_t *rom, size_t rom_size, r4300_core *r4300, pi_controller *pi,
               uint16_t eeprom_type, void *eeprom_storage,
               const storage_backend_interface *ieeprom_storage, uint32_t flashram_type,
               void *flashram_storage, const storage_backend_interface *iflashram_storage,
               const uint8_t *dram, size_t dram_size, void *sram_storage,
               const storage_backend_interface *isram_storage, int save_type);
void poweron_cart(cart *cart);

void read_cart_rom(void *opaque, uint32_t address, uint32_t *value);
void write_cart_rom(void *opaque, uint32_t address, uint32_t value, uint32_t mask);
void read_cart_dom2(void *opaque, uint32_t address, uint32_t *value);
void write_cart_dom2(void *opaque, uint32_t address, uint32_t value, uint32_t mask);

void process_cart_command(void *jbd, const uint8_t *tx, const uint8_t *tx_buf, uint8_t *rx,
                          uint8_t *rx_buf);

void format_eeprom(uint8_t *mem, size_t size);
void format_sram(uint8_t *mem);
void format_flashram(uint8_t *mem);

void poweron_af_rtc(af_rtc *rtc);
void af_rtc_read_block(af_rtc *rtc, uint8_t block, uint8_t *data, uint8_t *status);
void af_rtc_write_block(af_rtc *rtc, uint8_t block, const uint8_t *data, uint8_t *status);
uint8_t byte2bcd(int n);
