// The display-list interpreter: task start, the command walk and the call stack.
#pragma once

#include "GuestMemory.h"
#include "Types.h"

struct RSPInfo
{
    u32 PC[18], PCi;
    u32 F5DL[10];
    u32 uc_start, uc_dstart, cmd, nextCmd;
    u32 w0, w1;
    s32 count;
    bool busy, halt, infloop;
    bool LLE;
    // Set while the display-list loop runs a command of its own: its triangles may then wait
    // across a vertex load (gSPDrawHeldTriangles draws them before any other command).
    bool holdTriangles;
    char romname[21];
    wchar_t pluginpath[260];
};

extern RSPInfo RSP;

// Task header words in DMEM.
#define TASK_UCODE 0xFD0
#define TASK_UCODE_DATA 0xFD8
#define TASK_UCODE_DATA_SIZE 0xFDC
#define TASK_DRAM_STACK_SIZE 0xFE4
#define TASK_DATA_PTR 0xFF0
#define TASK_YIELD_DATA_PTR 0xFF8

// A segmented address as a physical RDRAM offset.
u32 RSP_SegmentToPhysical(u32 segaddr);

void RSP_Init();
void RSP_ProcessDList();
void RSP_CheckDLCounter();
