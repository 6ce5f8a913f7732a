// The RSP emulation's state record and its task entry. Tasks are not executed as RSP code: each
// one is recognised and its effect computed in host code.
#pragma once

#include <cstdint>

enum
{
    SP_STATUS_HALT = 0x1,
    SP_STATUS_BROKE = 0x2,
    SP_STATUS_INTR_BREAK = 0x40,
    SP_STATUS_TASKDONE = 0x200
};

enum
{
    MI_INTR_SP = 0x1,
    MI_INTR_DP = 0x20
};

// Task description at the end of DMEM.
enum
{
    TASK_TYPE = 0xFC0,
    TASK_FLAGS = 0xFC4,
    TASK_UCODE_BOOT = 0xFC8,
    TASK_UCODE_BOOT_SIZE = 0xFCC,
    TASK_UCODE = 0xFD0,
    TASK_UCODE_SIZE = 0xFD4,
    TASK_UCODE_DATA = 0xFD8,
    TASK_UCODE_DATA_SIZE = 0xFDC,
    TASK_DRAM_STACK = 0xFE0,
    TASK_DRAM_STACK_SIZE = 0xFE4,
    TASK_OUTPUT_BUFF = 0xFE8,
    TASK_OUTPUT_BUFF_SIZE = 0xFEC,
    TASK_DATA_PTR = 0xFF0,
    TASK_DATA_SIZE = 0xFF4,
    TASK_YIELD_DATA_PTR = 0xFF8,
    TASK_YIELD_DATA_SIZE = 0xFFC
};

struct alist_audio_t
{
    uint32_t segments[16];
    uint16_t in;
    uint16_t out;
    uint16_t count;
    uint16_t dry_right;
    uint16_t wet_left;
    uint16_t wet_right;
    int16_t dry;
    int16_t wet;
    int16_t vol[2];
    int16_t target[2];
    int32_t rate[2];
    uint32_t loop;
    int16_t table[128];
};

struct alist_naudio_t
{
    int16_t dry;
    int16_t wet;
    int16_t vol[2];
    int16_t target[2];
    int32_t rate[2];
    uint32_t loop;
    int16_t table[128];
};

struct alist_nead_t
{
    uint16_t in;
    uint16_t out;
    uint16_t count;
    uint16_t env_values[3];
    uint16_t env_steps[3];
    uint32_t loop;
    int16_t table[128];
    uint16_t filter_count;
    uint32_t filter_lut_address[2];
};

struct hle_t
{
    unsigned char *dram;
    unsigned char *dmem;
    unsigned char *imem;

    uint32_t *mi_intr;

    uint32_t *sp_mem_addr;
    uint32_t *sp_dram_addr;
    uint32_t *sp_rd_length;
    uint32_t *sp_wr_length;
    uint32_t *sp_status;
    uint32_t *sp_dma_full;
    uint32_t *sp_dma_busy;
    uint32_t *sp_pc;
    uint32_t *sp_semaphore;

    uint32_t *dpc_start;
    uint32_t *dpc_end;
    uint32_t *dpc_current;
    uint32_t *dpc_status;
    uint32_t *dpc_clock;
    uint32_t *dpc_bufbusy;
    uint32_t *dpc_pipebusy;
    uint32_t *dpc_tmem;

    void *user_defined;

    int once_per_rom;
    int hle_gfx;
    int hle_aud;
    uint32_t product_code;

    alignas(16) unsigned char alist_buffer[0x1000];
    alist_audio_t alist_audio;
    alist_naudio_t alist_naudio;
    alist_nead_t alist_nead;

    alignas(16) unsigned char mp3_buffer[0x1000];

    // Installed RDRAM in bytes: a power of two, at most 8 MiB. Every RDRAM address wraps here.
    uint32_t dram_size;
};

void hle_init(hle_t *hle, unsigned char *dram, unsigned char *dmem, unsigned char *imem,
              uint32_t *mi_intr, uint32_t *sp_mem_addr, uint32_t *sp_dram_addr,
              uint32_t *sp_rd_length, uint32_t *sp_wr_length, uint32_t *sp_status,
              uint32_t *sp_dma_full, uint32_t *sp_dma_busy, uint32_t *sp_pc, uint32_t *sp_semaphore,
              uint32_t *dpc_start, uint32_t *dpc_end, uint32_t *dpc_current, uint32_t *dpc_status,
              uint32_t *dpc_clock, uint32_t *dpc_bufbusy, uint32_t *dpc_pipebusy,
              uint32_t *dpc_tmem, void *user_defined);

// Sets the installed RDRAM size; anything that is not a power of two is rounded down to one,
// and the size is kept between 4 KiB and 8 MiB.
void hle_set_dram_size(hle_t *hle, uint32_t size);

// Identifies and runs the task that is in DMEM.
void hle_execute(hle_t *hle);

// Ends a task: sets the status bits, raises the SP interrupt when the game asked for one.
void rsp_break(hle_t *hle, uint32_t setbits);
