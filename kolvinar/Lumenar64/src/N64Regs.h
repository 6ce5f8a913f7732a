// The machine's registers, memories and interrupt callback as the renderer received them.
#pragma once

#include "GuestMemory.h"
#include "Types.h"

// Holds pointers to the machine's registers, not copies of their values; InitiateGFX() fills the
// 23 from MI_INTR to VI_Y_SCALE by position, so their order here has to match the register
// pointers in GFX_INFO.
struct N64Regs
{
    u32 *MI_INTR;

    u32 *DPC_START;
    u32 *DPC_END;
    u32 *DPC_CURRENT;
    u32 *DPC_STATUS;
    u32 *DPC_CLOCK;
    u32 *DPC_BUFBUSY;
    u32 *DPC_PIPEBUSY;
    u32 *DPC_TMEM;

    u32 *VI_STATUS;
    u32 *VI_ORIGIN;
    u32 *VI_WIDTH;
    u32 *VI_INTR;
    u32 *VI_V_CURRENT_LINE;
    u32 *VI_TIMING;
    u32 *VI_V_SYNC;
    u32 *VI_H_SYNC;
    u32 *VI_LEAP;
    u32 *VI_H_START;
    u32 *VI_V_START;
    u32 *VI_V_BURST;
    u32 *VI_X_SCALE;
    u32 *VI_Y_SCALE;

    u32 *SP_STATUS;
};

extern N64Regs REG;
extern void (*CheckInterrupts)(void);
extern void (*renderCallback)(int);
