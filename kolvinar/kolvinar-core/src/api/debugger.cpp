/*
 * Answers the core's debugger and video-extension calls without a debugger or a window behind
 * them. Three pieces of state are kept: the two core-compare callbacks, which DebugSetCoreCompare
 * stores and the CoreCompare functions call, and the host's video table, which
 * OverrideVideoFunctions fills and video_extension_functions shows. The two pointer getters reach
 * into the live machine in g_dev, so what they return is the emulated state itself and not a
 * snapshot. The remaining functions return constants, and those generated by the NO_DEBUGGER rows
 * also log an error.
 */
#include "api/debugger.h"

#include <cstdio>
#include <cstring>

#include "api/callbacks.h"
#include "device/device.h"
#include "main/main.h"

namespace
{

// Null means that nobody compares; both callers test for it, so either callback may be set without
// the other.
void (*compare_cb)(unsigned int) = nullptr;
void (*data_sync_cb)(int, void *) = nullptr;
// Starts with the count at 11 and every pointer null, the same state that an override with missing
// functions leaves behind.
kv64p_video_extension_functions l_ExternalVideoFuncTable = {
    11,      nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};

void unsupported(const char *name)
{
    DebugMessage(KV64MSG_ERROR, "Bug: %s() called, but Debugger not supported in Core library",
                 name);
}

} // namespace

int DebuggerCallbacksAreSet(void)
{
    return 0;
}

void DebuggerCallback(int, unsigned int) {}

// Replaces both callbacks at once. Passing null for one switches that one off, and the earlier
// pair is not kept.
kv64p_error DebugSetCoreCompare(void (*compare)(unsigned int), void (*data_sync)(int, void *))
{
    compare_cb = compare;
    data_sync_cb = data_sync;
    return KV64ERR_SUCCESS;
}

void CoreCompareCallback(void)
{
    if (compare_cb != nullptr)
    {
        // The argument is 0 on every call, so the callback cannot tell calls apart by it.
        compare_cb(0);
    }
}

void CoreCompareDataSync(int length, void *ptr)
{
    if (data_sync_cb != nullptr)
    {
        data_sync_cb(length, ptr);
    }
}

kv64p_error DebugSetCallbacks(void (*)(void), void (*)(unsigned int), void (*)(void))
{
    return KV64ERR_UNSUPPORTED;
}

kv64p_error DebugSetRunState(int)
{
    return KV64ERR_UNSUPPORTED;
}

kv64p_error DebugStep(void)
{
    return KV64ERR_UNSUPPORTED;
}

// Maps kinds 1 to 9 to the address of a part of the CPU state. The pointee type differs by kind,
// so the caller must cast to suit the number it passed; writing through the pointer changes the
// running machine.
void *DebugGetCPUDataPtr(int kind)
{
    r4300_core *r4300 = &g_dev.r4300;
    switch (kind)
    {
        case 1:
            return r4300_pc(r4300);
        case 2:
            return r4300_regs(r4300);
        case 3:
            return r4300_mult_hi(r4300);
        case 4:
            return r4300_mult_lo(r4300);
        case 5:
            return r4300_cp0_regs(&r4300->cp0);
        case 6:
            return r4300_cp1_regs_double(&r4300->cp1);
        case 7:
            return r4300_cp1_regs_simple(&r4300->cp1);
        case 8:
            return r4300_cp1_regs(&r4300->cp1);
        case 9:
            return r4300->cp0.tlb.entries;
        default:
            // Kinds outside 1 to 9, such as 0 or 10, are logged and give null, so the caller has
            // to test the result.
            DebugMessage(KV64MSG_ERROR,
                         "Bug: DebugGetCPUDataPtr() called with invalid input kv64p_dbg_cpu_data");
            return nullptr;
    }
}

// Works like DebugGetCPUDataPtr for memory: kind 1 gives the start of RDRAM, and kinds 2 to 6 give
// the register block of one interface.
void *DebugMemGetPointer(int kind)
{
    switch (kind)
    {
        case 1:
            return g_dev.rdram.dram;
        case 2:
            return g_dev.pi.regs;
        case 3:
            return g_dev.si.regs;
        case 4:
            return g_dev.vi.regs;
        case 5:
            return g_dev.ri.regs;
        case 6:
            return g_dev.ai.regs;
        default:
            DebugMessage(KV64MSG_ERROR,
                         "Bug: DebugMemGetPointer() called with invalid kv64p_dbg_memptr_type");
            return nullptr;
    }
}

// The entry points of the debugger this core does not have, one row each: the function logs that
// under its own name and gives its fixed answer ((void)0: none).
#define NO_DEBUGGER(type, name, params, answer)                                                    \
    type name params                                                                               \
    {                                                                                              \
        unsupported(#name);                                                                        \
        return answer;                                                                             \
    }
// The first row expands to a DebugGetState that logs its own name and returns 0 whatever number it
// gets. Parameters stay unnamed because the bodies ignore them; only DebugVirtualToPhysical names
// its own, since its answer is that address.
NO_DEBUGGER(int, DebugGetState, (int), 0)
NO_DEBUGGER(void *, DebugMemGetRecompInfo, (int, uint32_t, int), nullptr)
NO_DEBUGGER(int, DebugMemGetMemInfo, (int, uint32_t), 0)
NO_DEBUGGER(uint64_t, DebugMemRead64, (uint32_t), 0)
NO_DEBUGGER(uint32_t, DebugMemRead32, (uint32_t), 0)
NO_DEBUGGER(uint16_t, DebugMemRead16, (uint32_t), 0)
NO_DEBUGGER(uint8_t, DebugMemRead8, (uint32_t), 0)
NO_DEBUGGER(void, DebugDecodeOp, (uint32_t, char *, char *, int), (void)0)
NO_DEBUGGER(void, DebugMemWrite64, (uint32_t, uint64_t), (void)0)
NO_DEBUGGER(void, DebugMemWrite32, (uint32_t, uint32_t), (void)0)
NO_DEBUGGER(void, DebugMemWrite16, (uint32_t, uint16_t), (void)0)
NO_DEBUGGER(void, DebugMemWrite8, (uint32_t, uint8_t), (void)0)
NO_DEBUGGER(void, DebugBreakpointTriggeredBy, (uint32_t *, uint32_t *), (void)0)
NO_DEBUGGER(int, DebugBreakpointLookup, (uint32_t, uint32_t, uint32_t), -1)
NO_DEBUGGER(int, DebugBreakpointCommand, (int, unsigned int, void *), -1)
NO_DEBUGGER(uint32_t, DebugVirtualToPhysical, (uint32_t address), address)
#undef NO_DEBUGGER

int VidExt_InFullscreenMode(void)
{
    return 1;
}

int VidExt_VideoRunning(void)
{
    return 0;
}

kv64p_error VidExt_Init(void)
{
    return KV64ERR_SUCCESS;
}

kv64p_error VidExt_Quit(void)
{
    return KV64ERR_SUCCESS;
}

kv64p_error VidExt_ListFullscreenModes(void *, int *)
{
    return KV64ERR_SUCCESS;
}

kv64p_error VidExt_SetVideoMode(int, int, int, int, int)
{
    return KV64ERR_SUCCESS;
}

kv64p_error VidExt_SetCaption(const char *)
{
    return KV64ERR_SUCCESS;
}

kv64p_error VidExt_ToggleFullScreen(void)
{
    return KV64ERR_SUCCESS;
}

kv64p_error VidExt_ResizeWindow(int, int)
{
    return KV64ERR_SUCCESS;
}

kv64p_error VidExt_GL_SetAttribute(int, int)
{
    return KV64ERR_SUCCESS;
}

kv64p_error VidExt_GL_SwapBuffers(void)
{
    return KV64ERR_SUCCESS;
}

const kv64p_video_extension_functions *video_extension_functions(void)
{
    return &l_ExternalVideoFuncTable;
}

kv64p_error OverrideVideoFunctions(const kv64p_video_extension_functions *functions)
{
    // Printed before the checks, so a refused call leaves this line on the output too.
    std::printf("Overwriting vidext...\n");
    if (functions == nullptr)
    {
        return KV64ERR_INPUT_ASSERT;
    }
    // The count is tested before the pointers are read, so a table that declares fewer than eleven
    // functions is not walked.
    if (functions->Functions < 11)
    {
        return KV64ERR_INPUT_INVALID;
    }
    // Reads the members from VidExtFuncInit on as an array of eleven pointers. This relies on them
    // staying adjacent, in this order and of type void * in the struct.
    void *const *f = &functions->VidExtFuncInit;
    bool all = true;
    for (int i = 0; i < 11; ++i)
    {
        all = all && f[i] != nullptr;
    }
    // All or nothing: with ten pointers set and one null, the stored table is cleared rather than
    // partly filled, and the call still answers success.
    if (all)
    {
        l_ExternalVideoFuncTable = *functions;
    }
    else
    {
        std::memset(&l_ExternalVideoFuncTable, 0, sizeof(l_ExternalVideoFuncTable));
        l_ExternalVideoFuncTable.Functions = 11;
    }
    return KV64ERR_SUCCESS;
}
