// Serial interface: 64-byte DMA between RDRAM and PIF RAM.
#pragma once

#include <cstdint>

struct mi_controller;
struct pif;
struct ri_controller;

// Values are word indices, the register's byte offset divided by 4: offset 0x18 gives 6,
// SI_STATUS_REG. The R2, R3 and R5 entries keep the later ones in place.
enum si_registers
{
    SI_DRAM_ADDR_REG,
    SI_PIF_ADDR_RD64B_REG,
    SI_R2_REG,
    SI_R3_REG,
    SI_PIF_ADDR_WR64B_REG,
    SI_R5_REG,
    SI_STATUS_REG,
    SI_REGS_COUNT
};

enum
{
    SI_STATUS_DMA_BUSY = 0x0001,
    SI_STATUS_RD_BUSY = 0x0002,
    SI_STATUS_DMA_ERROR = 0x0008,
    SI_STATUS_INTERRUPT = 0x1000,
};

// Directions are seen from RDRAM: a read fills it from PIF RAM.
enum si_dma_dir
{
    SI_NO_DMA,
    SI_DMA_READ,
    SI_DMA_WRITE
};

struct si_controller
{
    uint32_t regs[SI_REGS_COUNT];
    unsigned char dma_dir;
    // Count units from start to end event, before the random addition.
    unsigned int dma_duration;
    mi_controller *mi;
    struct pif *pif;
    ri_controller *ri;
};

void init_si(si_controller *si, unsigned int dma_duration, mi_controller *mi, pif *pif,
             ri_controller *ri);
void poweron_si(si_controller *si);

void read_si_regs(void *opaque, uint32_t address, uint32_t *value);
void write_si_regs(void *opaque, uint32_t address, uint32_t value, uint32_t mask);

void si_end_of_dma_event(void *opaque);
