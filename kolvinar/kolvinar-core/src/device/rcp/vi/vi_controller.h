// Video interface: the video registers and the vertical interrupt that paces the emulation.
#pragma once

#include <cstdint>

struct mi_controller;
struct rdp_core;

enum vi_registers
{
    VI_STATUS_REG,
    VI_ORIGIN_REG,
    VI_WIDTH_REG,
    VI_V_INTR_REG,
    VI_CURRENT_REG,
    VI_BURST_REG,
    VI_V_SYNC_REG,
    VI_H_SYNC_REG,
    VI_LEAP_REG,
    VI_H_START_REG,
    VI_V_START_REG,
    VI_V_BURST_REG,
    VI_X_SCALE_REG,
    VI_Y_SCALE_REG,
    VI_REGS_COUNT
};

enum system_type
{
    SYSTEM_NTSC = 0,
    SYSTEM_PAL,
    SYSTEM_MPAL
};

// The registers that a game may set apart for each field of an interlaced picture, as they were
// while that field was shown (what the picture reader weaves; not part of the machine's state).
struct vi_field_record
{
    bool seen;
    uint32_t origin;
    uint32_t y_scale;
};

struct vi_controller
{
    uint32_t regs[VI_REGS_COUNT];
    unsigned int field;
    vi_field_record fields[2];
    unsigned int delay;
    unsigned int clock;
    unsigned int expected_refresh_rate;
    unsigned int count_per_scanline;
    // The half-line VI_CURRENT_REG read last: the field start and line length it was counted
    // for, its number and the Count units from the field start to its beginning (not part of
    // the machine's state: a read with another start or length counts afresh).
    uint32_t line_field_start;
    uint32_t line_length;
    uint32_t line_number;
    uint32_t line_begin;
    mi_controller *mi;
    rdp_core *dp;
};

// Fixed cycles per scan line chosen by the user (0: computed from the TV standard).
extern unsigned int CountPerScanlineOverride;

enum
{
    // The Count register's ticks a second: half the processor's 93.75 MHz pipeline clock. The
    // fields' lengths and the frame bound are counted in these; the VI's own clock (`clock`) is
    // its pixel clock, which sets the audio interface's sample rates.
    VI_COUNT_PER_SECOND = 46875000,
    // Field period used when the game's timing registers give no sound value.
    VI_FALLBACK_DELAY = 500000
};

unsigned int vi_clock_from_tv_standard(int tv_standard);
unsigned int vi_expected_refresh_rate_from_tv_standard(int tv_standard);

void init_vi(vi_controller *vi, unsigned int clock, unsigned int expected_refresh_rate,
             mi_controller *mi, rdp_core *dp);
void poweron_vi(vi_controller *vi);

void read_vi_regs(void *opaque, uint32_t address, uint32_t *value);
// How many Count units from `count` on VI_CURRENT_REG keeps the value it reads at `count`
// (0xFFFFFFFF: until an event or a register write changes it).
uint32_t vi_current_steady_for(const vi_controller *vi, uint32_t count);
void write_vi_regs(void *opaque, uint32_t address, uint32_t value, uint32_t mask);

void set_vi_vertical_interrupt(vi_controller *vi);
void vi_vertical_interrupt_event(void *opaque);

// Count units of one field at the TV standard's field rate (781,250 for NTSC and MPAL, 937,500
// for PAL), whatever the registers say.
unsigned int vi_frame_period(const vi_controller *vi);
// Count units of emulated time in a second of fields: the field period times the TV standard's
// field rate (VI_COUNT_PER_SECOND unless "kolvinar-virefresh" stretches the fields).
uint64_t vi_count_per_second(const vi_controller *vi);
// The frame bound's event: a frame's worth of time went by without a vertical interrupt.
void vi_frame_bound_event(void *opaque);
