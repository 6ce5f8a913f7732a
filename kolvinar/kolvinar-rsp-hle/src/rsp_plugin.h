// The RSP plug-in entry points through which the machine reaches the RSP emulation.
#pragma once

#include <cstdint>

#include "api/kv64p_types.h"

#if __has_include("plugin/plugin.h")
#include "plugin/plugin.h"
#else
struct RSP_INFO
{
    unsigned char* RDRAM;
    unsigned char* DMEM;
    unsigned char* IMEM;
    uint32_t* MI_INTR_REG;
    uint32_t* SP_MEM_ADDR_REG;
    uint32_t* SP_DRAM_ADDR_REG;
    uint32_t* SP_RD_LEN_REG;
    uint32_t* SP_WR_LEN_REG;
    uint32_t* SP_STATUS_REG;
    uint32_t* SP_DMA_FULL_REG;
    uint32_t* SP_DMA_BUSY_REG;
    uint32_t* SP_PC_REG;
    uint32_t* SP_SEMAPHORE_REG;
    uint32_t* DPC_START_REG;
    uint32_t* DPC_END_REG;
    uint32_t* DPC_CURRENT_REG;
    uint32_t* DPC_STATUS_REG;
    uint32_t* DPC_CLOCK_REG;
    uint32_t* DPC_BUFBUSY_REG;
    uint32_t* DPC_PIPEBUSY_REG;
    uint32_t* DPC_TMEM_REG;
    void (*CheckInterrupts)(void);
    void (*ProcessDlistList)(void);
    void (*ProcessAlistList)(void);
    void (*ProcessRdpList)(void);
    void (*ShowCFB)(void);
};
#endif

struct hle_t;

extern "C"
{
    kv64p_error hlePluginGetVersion(kv64p_plugin_type* plugin_type, int* plugin_version, int* api_version,
                                    const char** plugin_name, int* capabilities);
    kv64p_error hlePluginStartup(void* core_lib_handle, void* context,
                                 void (*debug_callback)(void*, int, const char*));
    kv64p_error hlePluginShutdown(void);
    void hleInitiateRSP(const RSP_INFO* rsp_info, unsigned int* cycle_count);
    unsigned int hleDoRspCycles(unsigned int cycles);
    void hleRomClosed(void);

    // Installed RDRAM size in bytes (4 or 8 MiB). RSP_INFO does not carry it; the machine sets
    // it before or after hleInitiateRSP. Until then 8 MiB is assumed, the storage the machine's
    // memory block always reserves for RDRAM.
    void hleSetRdramSize(uint32_t size);
}

// The one state record (for tests and tools that drive the emulation directly).
hle_t* hle_instance(void);
