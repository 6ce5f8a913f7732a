// MIPS interface: collects the RCP interrupts and drives the processor's IP2 line.
#pragma once

#include <cstdint>

struct r4300_core;

enum mi_registers
{
    MI_INIT_MODE_REG,
    MI_VERSION_REG,
    MI_INTR_REG,
    MI_INTR_MASK_REG,
    MI_REGS_COUNT
};

enum mi_intr
{
    MI_INTR_SP = 0x01,
    MI_INTR_SI = 0x02,
    MI_INTR_AI = 0x04,
    MI_INTR_VI = 0x08,
    MI_INTR_PI = 0x10,
    MI_INTR_DP = 0x20
};

struct mi_controller
{
    uint32_t regs[MI_REGS_COUNT];
    r4300_core *r4300;
};

static inline uint32_t mi_reg(uint32_t address)
{
    return (address & 0xFFFF) >> 2;
}

void init_mi(mi_controller *mi, r4300_core *r4300);
void poweron_mi(mi_controller *mi);

void read_mi_regs(void *opaque, uint32_t address, uint32_t *value);
void write_mi_regs(void *opaque, uint32_t address, uint32_t value, uint32_t mask);

// End-of-work events (run from the interrupt dispatcher).
void raise_rcp_interrupt(mi_controller *mi, uint32_t mi_intr);
// Interrupts raised by a register write of a running instruction.
void signal_rcp_interrupt(mi_controller *mi, uint32_t mi_intr);
void clear_rcp_interrupt(mi_controller *mi, uint32_t mi_intr);
