// The machine's life cycle: the one machine record, its main loop and per-frame hooks.
#pragma once

#include <atomic>
#include <cstdint>

#include "api/kv64p_types.h"

#include "device/device.h"

extern device g_dev;
extern void *g_mem_base;
extern int g_EmulatorRunning;
extern int g_rom_pause;
extern unsigned int g_gs_vi_counter;
extern int g_RomWordsLittleEndian;
extern uint32_t rdram_size;
extern unsigned int r4300_emumode;
extern void (*g_FrameCallback)(unsigned int);

// Core option globals the machine reads when it starts.
extern uint32_t CountPerOp;
extern uint32_t ForceDisableExtraMem;

kv64p_error main_run(void);
void new_vi(void);
// A frame's worth of time went by without a vertical interrupt: the frame ends all the same.
void new_frame_without_vi(void);
void new_frame(void);
// Vertical interrupts since the library was loaded.
uint64_t main_vi_count(void);
// Frames ended without a vertical interrupt since the library was loaded.
uint64_t main_frames_without_vi(void);
void video_plugin_render_callback(int bScreenRedrawn);
kv64p_error main_core_state_query(kv64p_core_param param, int *rval);
kv64p_error main_core_state_set(kv64p_core_param param, int val);
kv64p_error main_reset(int do_hard_reset);
void main_message(int level, unsigned int corner, const char *format, ...)
    __attribute__((format(printf, 3, 4)));
