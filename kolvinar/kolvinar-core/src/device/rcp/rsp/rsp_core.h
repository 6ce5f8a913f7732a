// RSP interface: SP memory, registers and DMA; tasks are handed to the RSP plug-in whole.
#pragma once

#include <cstdint>

struct mi_controller;
struct rdp_core;
struct ri_controller;
struct r4300_core;

// Register order is the bus order: the handlers index regs by (address & 0xFFFF) >> 2, so offset
// 0x10 is SP_STATUS_REG. Moving an entry would move its address.
enum sp_registers
{
    SP_MEM_ADDR_REG,
    SP_DRAM_ADDR_REG,
    SP_RD_LEN_REG,
    SP_WR_LEN_REG,
    SP_STATUS_REG,
    SP_DMA_FULL_REG,
    SP_DMA_BUSY_REG,
    SP_SEMAPHORE_REG,
    SP_REGS_COUNT
};

enum sp_registers2
{
    SP_PC_REG,
    SP_IBIST_REG,
    SP_REGS2_COUNT
};

// Bits of SP_STATUS_REG as read; writes use the separate command bits decoded by update_sp_status.
enum
{
    SP_STATUS_HALT = 0x0001,
    SP_STATUS_BROKE = 0x0002,
    SP_STATUS_DMA_BUSY = 0x0004,
    SP_STATUS_DMA_FULL = 0x0008,
    SP_STATUS_IO_FULL = 0x0010,
    SP_STATUS_SSTEP = 0x0020,
    SP_STATUS_INTR_BREAK = 0x0040,
    // The eight signals must stay adjacent and in order, since the status write reaches them by
    // shifting SP_STATUS_SIG0.
    SP_STATUS_SIG0 = 0x0080,
    SP_STATUS_SIG1 = 0x0100,
    SP_STATUS_SIG2 = 0x0200,
    SP_STATUS_SIG3 = 0x0400,
    SP_STATUS_SIG4 = 0x0800,
    SP_STATUS_SIG5 = 0x1000,
    SP_STATUS_SIG6 = 0x2000,
    SP_STATUS_SIG7 = 0x4000,
    SP_STATUS_YIELD = SP_STATUS_SIG0,
    SP_STATUS_YIELDED = SP_STATUS_SIG1,
    SP_STATUS_TASKDONE = SP_STATUS_SIG2,
};

struct rsp_core
{
    // 32-bit words in host order, so byte access has to swap the address within a word.
    uint32_t *mem;
    uint32_t regs[SP_REGS_COUNT];
    uint32_t regs2[SP_REGS2_COUNT];
    // Nonzero while a task the plug-in left unfinished waits to be resumed; do_SP_Task sets it
    // together with INTR_UNSAFE_RSP.
    uint32_t rsp_task_locked;
    mi_controller *mi;
    rdp_core *dp;
    ri_controller *ri;
};

void init_rsp(rsp_core *sp, uint32_t *sp_mem, mi_controller *mi, rdp_core *dp, ri_controller *ri);
void poweron_rsp(rsp_core *sp);

void read_rsp_mem(void *opaque, uint32_t address, uint32_t *value);
void write_rsp_mem(void *opaque, uint32_t address, uint32_t value, uint32_t mask);
void read_rsp_regs(void *opaque, uint32_t address, uint32_t *value);
void write_rsp_regs(void *opaque, uint32_t address, uint32_t value, uint32_t mask);
void read_rsp_regs2(void *opaque, uint32_t address, uint32_t *value);
void write_rsp_regs2(void *opaque, uint32_t address, uint32_t value, uint32_t mask);

void do_SP_Task(rsp_core *sp);
void rsp_interrupt_event(void *opaque);
