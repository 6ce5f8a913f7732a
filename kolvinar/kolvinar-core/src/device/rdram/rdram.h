// RDRAM modules with their register files, and the RDRAM interface registers.
#pragma once

#include <cstddef>
#include <cstdint>

struct r4300_core;
struct memory;

// Word indices into a module's register file, taken from address bits 2-9.
enum rdram_registers
{
    RDRAM_CONFIG_REG,
    RDRAM_DEVICE_ID_REG,
    RDRAM_DELAY_REG,
    RDRAM_MODE_REG,
    RDRAM_REF_INTERVAL_REG,
    RDRAM_REF_ROW_REG,
    RDRAM_RAS_INTERVAL_REG,
    RDRAM_MIN_INTERVAL_REG,
    RDRAM_ADDR_SELECT_REG,
    RDRAM_DEVICE_MANUF_REG,
    RDRAM_REGS_COUNT
};

enum
{
    RDRAM_MAX_MODULES_COUNT = 8
};

struct rdram
{
    // One row per module; rows past the installed count stay zero after power-on.
    uint32_t regs[RDRAM_MAX_MODULES_COUNT][RDRAM_REGS_COUNT];
    // The buffer comes from the caller of init_rdram. Words hold N64 values in host order.
    uint32_t *dram;
    // In bytes, while dram is indexed in words.
    size_t dram_size;
    r4300_core *r4300;
    memory *mem; // re-pointed during calibration
};

void init_rdram(rdram *rdram, uint32_t *dram, size_t dram_size, r4300_core *r4300, memory *mem);
void poweron_rdram(rdram *rdram);

void read_rdram_dram(void *opaque, uint32_t address, uint32_t *value);
void write_rdram_dram(void *opaque, uint32_t address, uint32_t value, uint32_t mask);
void read_rdram_dram_corrupted(void *opaque, uint32_t address, uint32_t *value);
void read_rdram_regs(void *opaque, uint32_t address, uint32_t *value);
void write_rdram_regs(void *opaque, uint32_t address, uint32_t value, uint32_t mask);

// Checked access to RDRAM bytes in N64 byte order (the address wraps at the 8 MiB window and
// is clipped to the installed size).
static inline bool rdram_range_ok(const rdram *r, uint32_t address, uint32_t length)
{
    // Subtracting after the first test cannot wrap, unlike address + length. With 0x800000 bytes,
    // 8 bytes at 0x7FFFFC fail because 4 remain; a length of 0 at the very end passes.
    return address <= r->dram_size && length <= r->dram_size - address;
}
// No bounds check or swap: on a little-endian host a word's first N64 byte is at index 3.
static inline uint8_t *rdram_bytes(rdram *r)
{
    return reinterpret_cast<uint8_t *>(r->dram);
}

enum ri_registers
{
    RI_MODE_REG,
    RI_CONFIG_REG,
    RI_CURRENT_LOAD_REG,
    RI_SELECT_REG,
    RI_REFRESH_REG,
    RI_LATENCY_REG,
    RI_ERROR_REG,
    RI_WERROR_REG,
    RI_REGS_COUNT
};

struct ri_controller
{
    uint32_t regs[RI_REGS_COUNT];
    // The serial interface also reaches RDRAM through this pointer.
    struct rdram *rdram;
};

void init_ri(ri_controller *ri, rdram *rdram);
void poweron_ri(ri_controller *ri);
void read_ri_regs(void *opaque, uint32_t address, uint32_t *value);
void write_ri_regs(void *opaque, uint32_t address, uint32_t value, uint32_t mask);
