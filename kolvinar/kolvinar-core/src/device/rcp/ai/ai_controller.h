// Audio interface: plays the sample buffers that the game leaves in RDRAM.
#pragma once

#include <cstddef>
#include <cstdint>

struct mi_controller;
struct ri_controller;
struct vi_controller;

enum ai_registers
{
    AI_DRAM_ADDR_REG,
    AI_LEN_REG,
    AI_CONTROL_REG,
    AI_STATUS_REG,
    AI_DACRATE_REG,
    AI_BITRATE_REG,
    AI_REGS_COUNT
};

enum
{
    AI_STATUS_BUSY = 0x40000000,
    AI_STATUS_FULL = 0x80000000u,
};

enum
{
    AI_DMA_FIFO_SIZE = 2
};

// The DMA engine moves 8-byte words: the address register keeps RDRAM's 24 address bits (a KSEG0
// or KSEG1 pointer plays from its physical address) and the length register its 18 bits, both
// without the low three.
enum
{
    AI_DRAM_ADDR_MASK = 0xFFFFF8,
    AI_LEN_MASK = 0x3FFF8
};

struct audio_out_backend_interface
{
    void (*set_format)(void *aout, unsigned int frequency, unsigned int bits);
    void (*push_samples)(void *aout, const void *buffer, size_t size);
};

struct ai_dma
{
    uint32_t address;
    uint32_t length;
    unsigned int duration;
};

struct ai_controller
{
    uint32_t regs[AI_REGS_COUNT];
    ai_dma fifo[AI_DMA_FIFO_SIZE];
    unsigned int samples_format_changed;
    uint32_t last_read;
    uint32_t delayed_carry;
    mi_controller *mi;
    ri_controller *ri;
    vi_controller *vi;
    void *aout;
    const audio_out_backend_interface *iaout;
};

void init_ai(ai_controller *ai, mi_controller *mi, ri_controller *ri, vi_controller *vi, void *aout,
             const audio_out_backend_interface *iaout);
void poweron_ai(ai_controller *ai);

// How many Count units from `count` on AI_LEN_REG keeps the value it reads at `count`
// (0xFFFFFFFF: until an event or a register write changes it).
uint32_t ai_len_steady_for(const ai_controller *ai, uint32_t count);
void read_ai_regs(void *opaque, uint32_t address, uint32_t *value);
void write_ai_regs(void *opaque, uint32_t address, uint32_t value, uint32_t mask);

void ai_end_of_dma_event(void *opaque);
