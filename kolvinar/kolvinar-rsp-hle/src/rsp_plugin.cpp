// Plug-in glue: the entry points the machine binds, the state record, and the hooks.
#include "rsp_plugin.h"

#include <cstdarg>
#include <cstdio>

#include "hle.h"
#include "hle_external.h"
#include "memory.h"

// The core's command entry; absent when the emulation is linked without the machine.
kv64p_error CoreDoCommand(kv64p_command command, int int_param, void *ptr_param)
    __attribute__((weak));

// The one state record shared by all entry points. Static storage starts it zeroed, so its
// register pointers are null until hleInitiateRSP fills them, which hleDoRspCycles relies on.
static hle_t g_hle;
// These hooks stay null until hleInitiateRSP copies them from the machine, and may be null
// afterwards too, so each wrapper below tests its hook before calling.
static void (*l_CheckInterrupts)(void) = nullptr;
static void (*l_ProcessDlistList)(void) = nullptr;
static void (*l_ProcessAlistList)(void) = nullptr;
static void (*l_ProcessRdpList)(void) = nullptr;
static void (*l_ShowCFB)(void) = nullptr;
static int l_PluginInit = 0;
// Kept outside g_hle so that a size set before hleInitiateRSP can be applied again once the record
// has been initialised.
static uint32_t l_RdramSize = RDRAM_MAX_BYTES;

static const char PLUGIN_NAME[] = "Kolvinar RSP high-level emulation";

hle_t *hle_instance(void)
{
    return &g_hle;
}

void HleCheckInterrupts(void *)
{
    if (l_CheckInterrupts != nullptr)
    {
        l_CheckInterrupts();
    }
}

// The result tells the caller whether a hook took the list: 0 means none is bound and nothing ran.
int HleProcessDlistList(void *)
{
    if (l_ProcessDlistList == nullptr)
    {
        return 0;
    }
    l_ProcessDlistList();
    return 1;
}

void HleProcessAlistList(void *)
{
    if (l_ProcessAlistList != nullptr)
    {
        l_ProcessAlistList();
    }
}

void HleProcessRdpList(void *)
{
    if (l_ProcessRdpList != nullptr)
    {
        l_ProcessRdpList();
    }
}

void HleShowCFB(void *)
{
    if (l_ShowCFB != nullptr)
    {
        l_ShowCFB();
    }
}

// Answers -1 for every task, as no other plug-in is bound here to receive one.
int HleForwardTask(void *)
{
    return -1;
}

static void (*l_UnknownTaskReport)(const char *what) = nullptr;

// Passing null turns reporting off again.
void hle_set_unknown_task_report(void (*report)(const char *what))
{
    l_UnknownTaskReport = report;
}

void HleUnknownTask(void *, const char *format, ...)
{
    if (l_UnknownTaskReport == nullptr)
    {
        return;
    }
    // Longer messages are cut to 255 characters plus the terminator. The buffer lives on the
    // stack, so a report function must copy the text if it wants to keep it.
    char what[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(what, sizeof what, format, args);
    va_end(args);
    l_UnknownTaskReport(what);
}

// This and the two functions below discard their messages; only unknown tasks can be reported
// outwards.
void HleVerboseMessage(void *, const char *, ...) {}

void HleErrorMessage(void *, const char *, ...) {}

void HleWarnMessage(void *, const char *, ...) {}

// Any output pointer may be null, in which case that item is skipped and the call still succeeds.
extern "C" kv64p_error hlePluginGetVersion(kv64p_plugin_type *plugin_type, int *plugin_version,
                                           int *api_version, const char **plugin_name,
                                           int *capabilities)
{
    if (plugin_type != nullptr)
    {
        *plugin_type = KV64PLUGIN_RSP;
    }
    if (plugin_version != nullptr)
    {
        *plugin_version = 0x20509;
    }
    if (api_version != nullptr)
    {
        *api_version = 0x20000;
    }
    if (plugin_name != nullptr)
    {
        *plugin_name = PLUGIN_NAME;
    }
    if (capabilities != nullptr)
    {
        *capabilities = 0;
    }
    return KV64ERR_SUCCESS;
}

// Ignores its arguments and just sets the flag that pairs it with hlePluginShutdown; a second
// start without a shutdown is refused. The task entry points do not consult this flag.
extern "C" kv64p_error hlePluginStartup(void *, void *, void (*)(void *, int, const char *))
{
    if (l_PluginInit != 0)
    {
        return KV64ERR_ALREADY_INIT;
    }
    l_PluginInit = 1;
    return KV64ERR_SUCCESS;
}

// Clears the flag alone: the state record and the bound hooks keep their contents.
extern "C" kv64p_error hlePluginShutdown(void)
{
    if (l_PluginInit == 0)
    {
        return KV64ERR_NOT_INIT;
    }
    l_PluginInit = 0;
    return KV64ERR_SUCCESS;
}

// Works before or after hleInitiateRSP, since the size is both remembered and applied at once.
extern "C" void hleSetRdramSize(uint32_t size)
{
    l_RdramSize = size;
    hle_set_dram_size(&g_hle, size);
}

// Binds the machine's memory, registers and hooks. A null info leaves any earlier binding
// untouched.
extern "C" void hleInitiateRSP(const RSP_INFO *info, unsigned int *)
{
    if (info == nullptr)
    {
        return;
    }
    hle_init(&g_hle, info->RDRAM, info->DMEM, info->IMEM, info->MI_INTR_REG, info->SP_MEM_ADDR_REG,
             info->SP_DRAM_ADDR_REG, info->SP_RD_LEN_REG, info->SP_WR_LEN_REG, info->SP_STATUS_REG,
             info->SP_DMA_FULL_REG, info->SP_DMA_BUSY_REG, info->SP_PC_REG, info->SP_SEMAPHORE_REG,
             info->DPC_START_REG, info->DPC_END_REG, info->DPC_CURRENT_REG, info->DPC_STATUS_REG,
             info->DPC_CLOCK_REG, info->DPC_BUFBUSY_REG, info->DPC_PIPEBUSY_REG, info->DPC_TMEM_REG,
             nullptr);
    // Must follow hle_init, so that the remembered size is the one that stands in the freshly
    // initialised record.
    hle_set_dram_size(&g_hle, l_RdramSize);

    l_CheckInterrupts = info->CheckInterrupts;
    l_ProcessDlistList = info->ProcessDlistList;
    l_ProcessAlistList = info->ProcessAlistList;
    l_ProcessRdpList = info->ProcessRdpList;
    l_ShowCFB = info->ShowCFB;

    g_hle.hle_gfx = 1;
    g_hle.hle_aud = 0;
    // A newly opened ROM has its own product code: derive it again on its first task.
    g_hle.once_per_rom = 0;
    g_hle.product_code = 0;
}

// Returns 0 when the code can't be obtained. Otherwise it packs four header bytes with the first
// one highest: 0x4E, 0x41, 0x42, 0x45 become 0x4E414245.
static uint32_t fetch_product_code(void)
{
    // The symbol is weak, so its address is null when no core is linked in, and calling it would
    // crash.
    if (CoreDoCommand == nullptr)
    {
        return 0;
    }
    unsigned char header[64] = {};
    if (CoreDoCommand(KV64CMD_ROM_GET_HEADER, sizeof header, header) != KV64ERR_SUCCESS)
    {
        return 0;
    }
    // Media type, the two cartridge-ID characters and the destination code.
    return (static_cast<uint32_t>(header[59]) << 24) | (static_cast<uint32_t>(header[60]) << 16) |
           (static_cast<uint32_t>(header[61]) << 8) | static_cast<uint32_t>(header[62]);
}

extern "C" unsigned int hleDoRspCycles(unsigned int cycles)
{
    // Before hleInitiateRSP has bound memory there is nothing to run, so the cycles are handed
    // back as they came.
    if (g_hle.dmem == nullptr || g_hle.sp_status == nullptr)
    {
        return cycles;
    }
    // The code must be in place before hle_execute runs. The flag is set even if the fetch gave 0,
    // so a failure is not retried until hleRomClosed or hleInitiateRSP clears it.
    if (g_hle.once_per_rom == 0)
    {
        g_hle.product_code = fetch_product_code();
        g_hle.once_per_rom = 1;
    }
    hle_execute(&g_hle);
    return cycles;
}

// Forgets just the per-ROM identity; memory pointers and hooks stay bound.
extern "C" void hleRomClosed(void)
{
    g_hle.once_per_rom = 0;
    g_hle.product_code = 0;
}

const rsp_plugin_functions *hle_plugin_functions(void)
{
    // The initialisers are positional and must follow the field order of rsp_plugin_functions.
    // Being static, the table stays valid after the return.
    static const rsp_plugin_functions functions = {hlePluginGetVersion, hleDoRspCycles,
                                                   hleInitiateRSP, hleRomClosed};
    return &functions;
}
