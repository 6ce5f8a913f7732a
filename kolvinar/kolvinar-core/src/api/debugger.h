// Debugger and video-extension APIs: this core has no debugger and no window of its own, so
// these answer fixed values.
#pragma once

#include <cstdint>

#include "api/kv64p_types.h"

struct kv64p_video_extension_functions
{
    unsigned int Functions;
    void *VidExtFuncInit;
    void *VidExtFuncQuit;
    void *VidExtFuncListModes;
    void *VidExtFuncSetMode;
    void *VidExtFuncGLGetProc;
    void *VidExtFuncGLSetAttr;
    void *VidExtFuncGLGetAttr;
    void *VidExtFuncGLSwapBuf;
    void *VidExtFuncSetCaption;
    void *VidExtFuncToggleFS;
    void *VidExtFuncResizeWindow;
    void *VidExtFuncGLGetDefaultFramebuffer;
};

int DebuggerCallbacksAreSet(void);
void DebuggerCallback(int type, unsigned int param);
kv64p_error DebugSetCoreCompare(void (*compare)(unsigned int), void (*data_sync)(int, void *));
void CoreCompareCallback(void);
void CoreCompareDataSync(int length, void *ptr);
kv64p_error DebugSetCallbacks(void (*init)(void), void (*update)(unsigned int), void (*vi)(void));
kv64p_error DebugSetRunState(int runstate);
kv64p_error DebugStep(void);
void *DebugGetCPUDataPtr(int kind);
void *DebugMemGetPointer(int kind);
// Each of these logs that the core has no debugger (naming itself) and answers 0, -1 or nothing.
int DebugGetState(int statenum);
void *DebugMemGetRecompInfo(int recomp_type, uint32_t address, int index);
int DebugMemGetMemInfo(int mem_info_type, uint32_t address);
uint64_t DebugMemRead64(uint32_t address);
uint32_t DebugMemRead32(uint32_t address);
uint16_t DebugMemRead16(uint32_t address);
uint8_t DebugMemRead8(uint32_t address);
void DebugDecodeOp(uint32_t instruction, char *op, char *args, int pc);
void DebugMemWrite64(uint32_t address, uint64_t value);
void DebugMemWrite32(uint32_t address, uint32_t value);
void DebugMemWrite16(uint32_t address, uint16_t value);
void DebugMemWrite8(uint32_t address, uint8_t value);
void DebugBreakpointTriggeredBy(uint32_t *flags, uint32_t *accessed);
int DebugBreakpointLookup(uint32_t address, uint32_t size, uint32_t flags);
int DebugBreakpointCommand(int command, unsigned int index, void *breakpoint);
// Logs the same message and answers the address unchanged.
uint32_t DebugVirtualToPhysical(uint32_t address);

int VidExt_InFullscreenMode(void);
int VidExt_VideoRunning(void);
kv64p_error VidExt_Init(void);
kv64p_error VidExt_Quit(void);
kv64p_error VidExt_ListFullscreenModes(void *sizes, int *count);
kv64p_error VidExt_SetVideoMode(int width, int height, int bits, int screen_mode, int flags);
kv64p_error VidExt_SetCaption(const char *title);
kv64p_error VidExt_ToggleFullScreen(void);
kv64p_error VidExt_ResizeWindow(int width, int height);
kv64p_error VidExt_GL_SetAttribute(int attribute, int value);
kv64p_error VidExt_GL_SwapBuffers(void);
// Stores a host's table of video functions (all eleven given) or forgets the stored one (some
// missing); a null table or one of fewer than eleven is refused and changes nothing. The VidExt_*
// functions above never call what it stores.
kv64p_error OverrideVideoFunctions(const kv64p_video_extension_functions *functions);
// The stored table, for a look at what the last override left.
const kv64p_video_extension_functions *video_extension_functions(void);
