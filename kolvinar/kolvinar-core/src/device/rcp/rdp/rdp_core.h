// RDP command and span registers, and the frame-buffer watch that keeps the renderer's frame
// buffers and RDRAM consistent for the CPU and the DMA engines.
#pragma once

#include <cstdint>

#include "plugin/plugin.h"

struct memory;
struct rdram;
struct r4300_core;
struct rsp_core;
struct mi_controller;

enum dpc_registers
{
    DPC_START_REG,
    DPC_END_REG,
    DPC_CURRENT_REG,
    DPC_STATUS_REG,
    DPC_CLOCK_REG,
    DPC_BUFBUSY_REG,
    DPC_PIPEBUSY_REG,
    DPC_TMEM_REG,
    DPC_REGS_COUNT
};

enum dps_registers
{
    DPS_TBIST_REG,
    DPS_TEST_MODE_REG,
    DPS_BUFTEST_ADDR_REG,
    DPS_BUFTEST_DATA_REG,
    DPS_REGS_COUNT
};

enum
{
    DPC_STATUS_XBUS_DMEM_DMA = 0x001,
    DPC_STATUS_FREEZE = 0x002,
    DPC_STATUS_FLUSH = 0x004,
    DPC_STATUS_START_GCLK = 0x008,
    DPC_STATUS_TMEM_BUSY = 0x010,
    DPC_STATUS_PIPE_BUSY = 0x020,
    DPC_STATUS_CMD_BUSY = 0x040,
    DPC_STATUS_CBUF_READY = 0x080,
    DPC_STATUS_DMA_BUSY = 0x100,
    DPC_STATUS_END_VALID = 0x200,
    DPC_STATUS_START_VALID = 0x400,
};

// The RDP's command list addresses: 24 bits, in 64-bit words.
enum
{
    DPC_ADDRESS_MASK = 0x00FFFFF8
};

enum
{
    DELAY_DP_INT = 0x1,
    DELAY_UPDATESCREEN = 0x2
};

enum
{
    FB_INFOS_COUNT = 6,
    FB_DIRTY_PAGES_COUNT = 0x800
};

struct fb
{
    memory *mem;
    struct rdram *rdram;
    r4300_core *r4300;
    uint8_t dirty_page[FB_DIRTY_PAGES_COUNT];
    FrameBufferInfo infos[FB_INFOS_COUNT];
    unsigned int once;
};

struct rdp_core
{
    uint32_t dpc_regs[DPC_REGS_COUNT];
    uint32_t dps_regs[DPS_REGS_COUNT];
    // 64-bit words of a command that a list's end cut short, still to come from the next list.
    uint32_t cmd_words_left;
    unsigned char do_on_unfreeze;
    struct fb fb;
    rsp_core *sp;
    mi_controller *mi;
};

void init_rdp(rdp_core *dp, rsp_core *sp, mi_controller *mi, memory *mem, rdram *rdram,
              r4300_core *r4300);
void poweron_rdp(rdp_core *dp);

void read_dpc_regs(void *opaque, uint32_t address, uint32_t *value);
void write_dpc_regs(void *opaque, uint32_t address, uint32_t value, uint32_t mask);
void read_dps_regs(void *opaque, uint32_t address, uint32_t *value);
void write_dps_regs(void *opaque, uint32_t address, uint32_t value, uint32_t mask);

void rdp_interrupt_event(void *opaque);

// Length in 64-bit words of the RDP command with a six-bit opcode.
uint32_t rdp_command_words(uint32_t opcode);

void init_fb(fb *fb, memory *mem, rdram *rdram, r4300_core *r4300);
void poweron_fb(fb *fb);
void protect_framebuffers(fb *fb);
void unprotect_framebuffers(fb *fb);
void pre_framebuffer_read(fb *fb, uint32_t address);
void post_framebuffer_write(fb *fb, uint32_t address, uint32_t length);
void read_rdram_fb(void *opaque, uint32_t address, uint32_t *value);
void write_rdram_fb(void *opaque, uint32_t address, uint32_t value, uint32_t mask);
