// The RSP plug-in entry points through which the machine reaches the RSP emulation.
#pragma once

#include <cstdint>

#include "api/kv64p_types.h"

#include "plugin/plugin.h"

struct hle_t;

extern "C"
{
    kv64p_error hlePluginGetVersion(kv64p_plugin_type *plugin_type, int *plugin_version,
                                    int *api_version, const char **plugin_name, int *capabilities);
    kv64p_error hlePluginStartup(void *core_lib_handle, void *context,
                                 void (*debug_callback)(void *, int, const char *));
    kv64p_error hlePluginShutdown(void);
    void hleInitiateRSP(const RSP_INFO *rsp_info, unsigned int *cycle_count);
    unsigned int hleDoRspCycles(unsigned int cycles);
    void hleRomClosed(void);

    // Installed RDRAM size in bytes (4 or 8 MiB). RSP_INFO does not carry it; the machine sets
    // it before or after hleInitiateRSP. Until then 8 MiB is assumed, the storage the machine's
    // memory block always reserves for RDRAM.
    void hleSetRdramSize(uint32_t size);
}

// The one state record (for tests and tools that drive the emulation directly).
hle_t *hle_instance(void);

// Told of each task whose microcode the emulation does not know, which it ends without running;
// `what` describes the task. The plug-in glue sets it (vexa_init); null tells no one.
void hle_set_unknown_task_report(void (*report)(const char *what));

// The machine's RSP plug-in table of the entry points above, which the plug-in glue hands the
// machine (its host record, main/host.h).
const rsp_plugin_functions *hle_plugin_functions(void);
