// The 64DD disk drive: ASIC registers, sector and C2 buffers, buffer manager, clock, IPL ROM.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>

#include "backends/backends.h"

struct r4300_core;
struct pi_dma_handler;

enum dd_registers
{
    DD_ASIC_DATA,
    DD_ASIC_MISC_REG,
    DD_ASIC_CMD_STATUS,
    DD_ASIC_CUR_TK,
    DD_ASIC_BM_STATUS_CTL,
    DD_ASIC_ERR_SECTOR,
    DD_ASIC_SEQ_STATUS_CTL,
    DD_ASIC_CUR_SECTOR,
    DD_ASIC_HARD_RESET,
    DD_ASIC_C1_S0,
    DD_ASIC_HOST_SECBYTE,
    DD_ASIC_C1_S2,
    DD_ASIC_SEC_BYTE,
    DD_ASIC_C1_S4,
    DD_ASIC_C1_S6,
    DD_ASIC_CUR_ADDR,
    DD_ASIC_ID_REG,
    DD_ASIC_TEST_REG,
    DD_ASIC_TEST_PIN_SEL,
    DD_ASIC_REGS_COUNT
};

enum
{
    DD_C2S_BUFFER_SIZE = 1024,
    DD_DS_BUFFER_SIZE = 256,
    DD_MS_RAM_SIZE = 64,
    MAME_FORMAT_DUMP_SIZE = 0x435B0C0,
    SDK_FORMAT_DUMP_SIZE = 0x3DEC800,
};

struct dd_rtc
{
    time_t now;
    time_t last_update_rtc;
    void *clock;
    const clock_backend_interface *iclock;
};

struct dd_controller
{
    uint32_t regs[DD_ASIC_REGS_COUNT];
    uint8_t c2s_buf[DD_C2S_BUFFER_SIZE];
    uint8_t ds_buf[DD_DS_BUFFER_SIZE];
    uint8_t ms_ram[DD_MS_RAM_SIZE];
    uint8_t bm_write;
    uint8_t bm_reset_held;
    uint8_t bm_block;
    unsigned int bm_zone;
    unsigned int bm_track_offset;
    dd_rtc rtc;
    uint32_t *rom;
    size_t rom_size;
    void *disk;
    const storage_backend_interface *idisk;
    r4300_core *r4300;
    int disk_dirty; // sectors were written since the image was last saved
};

extern const pi_dma_handler g_dd_dma_handler;

void init_dd(dd_controller *dd, void *clock, const clock_backend_interface *iclock, uint32_t *rom,
             size_t rom_size, void *disk, const storage_backend_interface *idisk,
             r4300_core *r4300);
void poweron_dd(dd_controller *dd);
// Keeps the sectors written since the last call (through the disk storage's save).
void dd_flush_disk(dd_controller *dd);

void read_dd_regs(void *opaque, uint32_t address, uint32_t *value);
void write_dd_regs(void *opaque, uint32_t address, uint32_t value, uint32_t mask);
void read_dd_rom(void *opaque, uint32_t address, uint32_t *value);
void write_dd_rom(void *opaque, uint32_t address, uint32_t value, uint32_t mask);

void dd_on_pi_cart_addr_write(dd_controller *dd, uint32_t address);
void dd_update_bm(dd_controller *dd);

// Converts a development-kit dump (SDK_FORMAT_DUMP_SIZE bytes) into the MAME layout.
void dd_convert_to_mame(uint8_t *dest, const uint8_t *src);
void dd_convert_to_sdk(const uint8_t *src, uint8_t *dest);
