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
kv64p_error DebugSetCoreCompare(void (*compare)(unsigned int), void (*data_sync)(int, void *));
void CoreCompareCallback(void);
void CoreCompareDataSync(int length, void *ptr);
kv64p_error DebugSetCallbacks(void (*init)(void), void (*update)(unsigned int), void (*vi)(void));
kv64p_error DebugSetRunState(int runstate);
kv64p_error DebugStep(void);
void *DebugGetCPUDataPtr(int kind);
void *DebugMemGetPointer(int kind);
int DebugGetState(int statenum);
uint32_t DebugMemRead32(uint32_t address);
void DebugMemWrite32(uint32_t address, uint32_t value);
int DebugBreakpointLookup(uint32_t address, uint32_t size, uint32_t flags);
uint32_t DebugVirtualToPhysical(uint32_t address);

int VidExt_InFullscreenMode(void);
int VidExt_VideoRunning(void);
kv64p_error VidExt_Init(void);
kv64p_error VidExt_Quit(void);
kv64p_error VidExt_GL_SwapBuffers(void);
kv64p_error OverrideVideoFunctions(const kv64p_video_extension_functions *functions);
