/*
 * Holds the plug-in tables and wires them to the emulated machine. The two plugin_connect_*_api
 * calls pick the renderer and RSP types, then plugin_connect_all copies the host's tables and
 * starts graphics, RSP and input in that order. The start functions fill static records with
 * pointers straight into the machine's registers and memory, so the device and its memory base
 * must be set up first.
 */
#include "plugin/plugin.h"

#include <cstdio>
#include <cstring>

#include "device/device.h"
#include "main/host.h"
#include "main/main.h"

gfx_plugin_functions gfx;
rsp_plugin_functions rsp;
audio_plugin_functions audio;
input_plugin_functions input;
CONTROL Controls[4];

rdp_plugin_type current_rdp_type = RDP_PLUGIN_NONE;
rsp_plugin_type current_rsp_type = RSP_PLUGIN_NONE;

static int l_GfxAttached = 0;
static int l_RspAttached = 0;
static int l_AudioAttached = 0;
static int l_InputAttached = 0;

// Static because the plug-ins receive the address of these records, which thus stays valid after
// the start call returns.
static GFX_INFO gfx_info;
static RSP_INFO rsp_info;
static CONTROL_INFO control_info;

// Gives CheckInterrupts a target that can be called with no effect.
static void EmptyFunc(void) {}

kv64p_error plugin_answer_version(const plugin_version &answer, kv64p_plugin_type *type,
                                  int *version, int *api_version, const char **name,
                                  int *capabilities)
{
    if (type != nullptr)
        *type = answer.type;
    if (version != nullptr)
        *version = answer.version;
    if (api_version != nullptr)
        *api_version = answer.api_version;
    if (name != nullptr)
        *name = answer.name;
    if (capabilities != nullptr)
        *capabilities = answer.capabilities;
    return KV64ERR_SUCCESS;
}

// ---- the do-nothing audio plug-in ----

static kv64p_error dummyaudio_PluginGetVersion(kv64p_plugin_type *type, int *version, int *api,
                                               const char **name, int *caps)
{
    return plugin_answer_version({KV64PLUGIN_AUDIO, 0x010000, 0x020000, "Kolvinar-NoAudio", 0},
                                 type, version, api, name, caps);
}
static void dummyaudio_AiDacrateChanged(int) {}
static void dummyaudio_AiLenChanged(void) {}
static int dummyaudio_InitiateAudio(void *)
{
    return 1;
}
static void dummyaudio_ProcessAList(void) {}
static void dummyaudio_RomClosed(void) {}
static int dummyaudio_RomOpen(void)
{
    return 1;
}
static void dummyaudio_SetSpeedFactor(int) {}
static void dummyaudio_VolumeUp(void) {}
static void dummyaudio_VolumeDown(void) {}
static int dummyaudio_VolumeGetLevel(void)
{
    return 0;
}
static void dummyaudio_VolumeSetLevel(int) {}
static void dummyaudio_VolumeMute(void) {}
static const char *dummyaudio_VolumeGetString(void)
{
    return "disabled";
}

// Filled by position, so the order must match audio_plugin_functions; swapping entries of the same
// signature, such as volume up and down, would still compile. Every entry is set, so callers find
// no null here.
static const audio_plugin_functions dummy_audio = {
    dummyaudio_PluginGetVersion, dummyaudio_AiDacrateChanged, dummyaudio_AiLenChanged,
    dummyaudio_InitiateAudio,    dummyaudio_ProcessAList,     dummyaudio_RomClosed,
    dummyaudio_RomOpen,          dummyaudio_SetSpeedFactor,   dummyaudio_VolumeUp,
    dummyaudio_VolumeDown,       dummyaudio_VolumeGetLevel,   dummyaudio_VolumeSetLevel,
    dummyaudio_VolumeMute,       dummyaudio_VolumeGetString};

// A type outside the range, including RDP_PLUGIN_NONE and RDP_PLUGIN_MAX, is ignored and the
// earlier choice stays. Call it before plugin_connect_all, which reads the choice.
void plugin_connect_rdp_api(rdp_plugin_type type)
{
    if (type >= RDP_PLUGIN_LUMENAR64 && type <= RDP_PLUGIN_TANDREL)
    {
        current_rdp_type = type;
    }
}

void plugin_connect_rsp_api(rsp_plugin_type type)
{
    if (type >= RSP_PLUGIN_HLE && type <= RSP_PLUGIN_TANDREL)
    {
        current_rsp_type = type;
    }
}

// Turns an address of the emulated machine into a host pointer by way of g_mem_base.
static unsigned char *host_bytes(uint32_t address)
{
    return reinterpret_cast<unsigned char *>(mem_base_u32(g_mem_base, address));
}

// Fails when the table has no initiateGFX or when that call answers 0.
kv64p_error plugin_start_gfx(void)
{
    gfx_info.HEADER = host_bytes(0x10000000);
    gfx_info.RDRAM = host_bytes(0);
    gfx_info.DMEM = host_bytes(0x04000000);
    gfx_info.IMEM = host_bytes(0x04001000);
    gfx_info.MI_INTR_REG = &g_dev.mi.regs[MI_INTR_REG];
    // Walks the consecutive DPC pointer fields as an array, so dpc[1] is DPC_END_REG. The field
    // order in GFX_INFO must follow the register indices.
    uint32_t **dpc = &gfx_info.DPC_START_REG;
    for (int i = 0; i < DPC_REGS_COUNT; ++i)
    {
        dpc[i] = &g_dev.dp.dpc_regs[i];
    }
    // Same scheme for the VI fields, beginning at VI_STATUS_REG.
    uint32_t **vi = &gfx_info.VI_STATUS_REG;
    for (int i = 0; i < VI_REGS_COUNT; ++i)
    {
        vi[i] = &g_dev.vi.regs[i];
    }
    gfx_info.CheckInterrupts = EmptyFunc;
    gfx_info.version = 2;
    gfx_info.SP_STATUS_REG = &g_dev.sp.regs[SP_STATUS_REG];
    gfx_info.RDRAM_SIZE = static_cast<uint32_t>(g_dev.rdram.dram_size);
    if (gfx.initiateGFX == nullptr || !gfx.initiateGFX(&gfx_info))
    {
        return KV64ERR_PLUGIN_FAIL;
    }
    return KV64ERR_SUCCESS;
}

kv64p_error plugin_start_rsp(void)
{
    rsp_info.RDRAM = host_bytes(0);
    rsp_info.DMEM = host_bytes(0x04000000);
    rsp_info.IMEM = host_bytes(0x04001000);
    rsp_info.MI_INTR_REG = &g_dev.mi.regs[MI_INTR_REG];
    uint32_t **sp = &rsp_info.SP_MEM_ADDR_REG;
    // Stops after SP_DMA_BUSY_REG: the next field, SP_PC_REG, comes from the second register bank
    // and is set by name below.
    for (int i = 0; i < 7; ++i)
    {
        sp[i] = &g_dev.sp.regs[i];
    }
    rsp_info.SP_PC_REG = &g_dev.sp.regs2[SP_PC_REG];
    rsp_info.SP_SEMAPHORE_REG = &g_dev.sp.regs[SP_SEMAPHORE_REG];
    uint32_t **dpc = &rsp_info.DPC_START_REG;
    for (int i = 0; i < DPC_REGS_COUNT; ++i)
    {
        dpc[i] = &g_dev.dp.dpc_regs[i];
    }
    rsp_info.CheckInterrupts = EmptyFunc;
    // The graphics callbacks are copied as they stand now, so gfx must be filled before this runs,
    // and a later change to it does not reach the record.
    rsp_info.ProcessDlistList = gfx.processDList;
    rsp_info.ProcessAlistList = audio.processAList;
    rsp_info.ProcessRdpList = gfx.processRDPList;
    rsp_info.ShowCFB = gfx.showCFB;
    // Unlike graphics, an RSP table without an initiateRSP is passed over and still counts as
    // success.
    if (rsp.initiateRSP != nullptr)
    {
        // The RSP emulation bounds every task address by the memory actually installed.
        if (current_rsp_type == RSP_PLUGIN_HLE && machine_host_get().rsp_set_rdram_size != nullptr)
        {
            machine_host_get().rsp_set_rdram_size(static_cast<uint32_t>(g_dev.rdram.dram_size));
        }
        rsp.initiateRSP(&rsp_info, nullptr);
    }
    return KV64ERR_SUCCESS;
}

// Graphics goes first because plugin_start_rsp copies callbacks out of gfx.
void plugin_connect_all(void)
{
    const machine_host &host = machine_host_get();
    if (current_rdp_type == RDP_PLUGIN_LUMENAR64)
    {
        // Without a host renderer the table is emptied, so plugin_start_gfx meets a null entry
        // instead of a pointer from an earlier connection.
        gfx = host.renderer != nullptr ? *host.renderer : gfx_plugin_functions{};
    }
    l_GfxAttached = 1;
    plugin_start_gfx();

    if (current_rsp_type == RSP_PLUGIN_HLE)
    {
        rsp = host.rsp != nullptr ? *host.rsp : rsp_plugin_functions{};
    }
    l_RspAttached = 1;
    plugin_start_rsp();

    // The audio table gets the do-nothing plug-in whatever the host offers.
    audio = dummy_audio;
    l_AudioAttached = 1;
    l_InputAttached = 1;

    input = machine_host_get().input;

    control_info.Controls = Controls;
    // Clears what an earlier connection left in these fields before the input table sees the
    // ports.
    for (CONTROL &c : Controls)
    {
        c.Present = 0;
        c.RawData = 0;
        c.Plugin = 1;
    }
    // Called without a null test, so the host's input table must provide it.
    input.initiateControllers(control_info);
}
