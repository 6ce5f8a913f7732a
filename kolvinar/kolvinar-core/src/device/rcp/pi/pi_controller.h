// Peripheral interface: DMA between RDRAM and the cartridge bus, and the bus timing registers.
#pragma once

#include <cstdint>

struct cart;
struct dd_controller;
struct mi_controller;
struct ri_controller;
struct rdp_core;

enum pi_registers
{
    PI_DRAM_ADDR_REG,
    PI_CART_ADDR_REG,
    PI_RD_LEN_REG,
    PI_WR_LEN_REG,
    PI_STATUS_REG,
    PI_BSD_DOM1_LAT_REG,
    PI_BSD_DOM1_PWD_REG,
    PI_BSD_DOM1_PGS_REG,
    PI_BSD_DOM1_RLS_REG,
    PI_BSD_DOM2_LAT_REG,
    PI_BSD_DOM2_PWD_REG,
    PI_BSD_DOM2_PGS_REG,
    PI_BSD_DOM2_RLS_REG,
    PI_REGS_COUNT
};

enum
{
    PI_STATUS_DMA_BUSY = 0x01,
    PI_STATUS_IO_BUSY = 0x02,
    PI_STATUS_ERROR = 0x04,
    PI_STATUS_INTERRUPT = 0x08, // a transfer has ended; stands until a write of PI_STATUS_CLR_INTR
    PI_STATUS_RESET = 0x01,
    PI_STATUS_CLR_INTR = 0x02,
};

// A device on the cartridge bus: both return the cycles until the end-of-transfer event.
struct pi_dma_handler
{
    unsigned int (*dma_read)(void *opaque, uint8_t *dram, uint32_t dram_addr, uint32_t cart_addr,
                             uint32_t length);
    unsigned int (*dma_write)(void *opaque, uint8_t *dram, uint32_t dram_addr, uint32_t cart_addr,
                              uint32_t length);
};

typedef void (*pi_dma_handler_getter)(cart *cart, dd_controller *dd, uint32_t address,
                                      void **opaque, const pi_dma_handler **handler);

struct pi_controller
{
    uint32_t regs[PI_REGS_COUNT];
    pi_dma_handler_getter get_pi_dma_handler;
    struct cart *cart;
    dd_controller *dd;
    mi_controller *mi;
    ri_controller *ri;
    rdp_core *dp;
};

void init_pi(pi_controller *pi, pi_dma_handler_getter get_pi_dma_handler, cart *cart,
             dd_controller *dd, mi_controller *mi, ri_controller *ri, rdp_core *dp);
void poweron_pi(pi_controller *pi);

void read_pi_regs(void *opaque, uint32_t address, uint32_t *value);
void write_pi_regs(void *opaque, uint32_t address, uint32_t value, uint32_t mask);

int validate_pi_request(pi_controller *pi);
void pi_end_of_dma_event(void *opaque);
