// The machine's four plug-in tables (graphics, RSP, audio, input) and the records handed to
// the graphics renderer and the RSP emulation when they start.
#pragma once

#include <cstdint>

#include "api/kv64p_types.h"

// Start record for the renderer. The pointers lead to the machine's live memory and registers, not
// to copies. plugin_start_gfx fills the DPC and VI groups by index, so their fields must stay
// adjacent and in register order.
struct GFX_INFO
{
    unsigned char *HEADER;
    unsigned char *RDRAM;
    unsigned char *DMEM;
    unsigned char *IMEM;
    uint32_t *MI_INTR_REG;
    // First of the DPC group; a field inserted before DPC_TMEM_REG would shift all later ones onto
    // wrong registers.
    uint32_t *DPC_START_REG;
    uint32_t *DPC_END_REG;
    uint32_t *DPC_CURRENT_REG;
    uint32_t *DPC_STATUS_REG;
    uint32_t *DPC_CLOCK_REG;
    uint32_t *DPC_BUFBUSY_REG;
    uint32_t *DPC_PIPEBUSY_REG;
    uint32_t *DPC_TMEM_REG;
    // First of the VI group, which runs to VI_Y_SCALE_REG under the same rule.
    uint32_t *VI_STATUS_REG;
    uint32_t *VI_ORIGIN_REG;
    uint32_t *VI_WIDTH_REG;
    uint32_t *VI_INTR_REG;
    uint32_t *VI_V_CURRENT_LINE_REG;
    uint32_t *VI_TIMING_REG;
    uint32_t *VI_V_SYNC_REG;
    uint32_t *VI_H_SYNC_REG;
    uint32_t *VI_LEAP_REG;
    uint32_t *VI_H_START_REG;
    uint32_t *VI_V_START_REG;
    uint32_t *VI_V_BURST_REG;
    uint32_t *VI_X_SCALE_REG;
    uint32_t *VI_Y_SCALE_REG;
    void (*CheckInterrupts)(void);
    unsigned int version;
    uint32_t *SP_STATUS_REG;
    // A plain value in bytes, taken when the renderer starts; unlike the register pointers, it
    // does not follow later changes.
    uint32_t RDRAM_SIZE;
};

// Start record for the RSP emulation, with the same live pointers and the same dependence on field
// order in its SP and DPC groups.
struct RSP_INFO
{
    unsigned char *RDRAM;
    unsigned char *DMEM;
    unsigned char *IMEM;
    uint32_t *MI_INTR_REG;
    // Start of the seven fields, up to SP_DMA_BUSY_REG, that plugin_start_rsp fills in one loop.
    uint32_t *SP_MEM_ADDR_REG;
    uint32_t *SP_DRAM_ADDR_REG;
    uint32_t *SP_RD_LEN_REG;
    uint32_t *SP_WR_LEN_REG;
    uint32_t *SP_STATUS_REG;
    uint32_t *SP_DMA_FULL_REG;
    uint32_t *SP_DMA_BUSY_REG;
    uint32_t *SP_PC_REG;
    uint32_t *SP_SEMAPHORE_REG;
    uint32_t *DPC_START_REG;
    uint32_t *DPC_END_REG;
    uint32_t *DPC_CURRENT_REG;
    uint32_t *DPC_STATUS_REG;
    uint32_t *DPC_CLOCK_REG;
    uint32_t *DPC_BUFBUSY_REG;
    uint32_t *DPC_PIPEBUSY_REG;
    uint32_t *DPC_TMEM_REG;
    void (*CheckInterrupts)(void);
    // This one, ProcessRdpList and ShowCFB are taken from the gfx table, which is how the RSP side
    // reaches the renderer.
    void (*ProcessDlistList)(void);
    void (*ProcessAlistList)(void);
    void (*ProcessRdpList)(void);
    void (*ShowCFB)(void);
};

// State of one controller port; Controls holds four, cleared to not present before the input table
// starts.
struct CONTROL
{
    int Present;
    int RawData;
    int Plugin;
    int Type;
};

struct CONTROL_INFO
{
    // Points at the shared Controls array, so a callee that gets this record by value can still
    // change the ports.
    CONTROL *Controls;
};

// One controller's state, seen either as a 32-bit word or as single fields. With bit-fields laid
// out from the lowest bit, A_BUTTON is 0x80 and X_AXIS fills bits 16 to 23, so A held with X at -1
// gives a Value of 0x00FF0080.
union BUTTONS
{
    uint32_t Value;
    struct
    {
        unsigned R_DPAD : 1;
        unsigned L_DPAD : 1;
        unsigned D_DPAD : 1;
        unsigned U_DPAD : 1;
        unsigned START_BUTTON : 1;
        unsigned Z_TRIG : 1;
        unsigned B_BUTTON : 1;
        unsigned A_BUTTON : 1;
        unsigned R_CBUTTON : 1;
        unsigned L_CBUTTON : 1;
        unsigned D_CBUTTON : 1;
        unsigned U_CBUTTON : 1;
        unsigned R_TRIG : 1;
        unsigned L_TRIG : 1;
        unsigned Reserved1 : 1;
        unsigned Reserved2 : 1;
        // Signed, so each axis runs from -128 to 127.
        signed X_AXIS : 8;
        signed Y_AXIS : 8;
    };
};

// Frame buffer description that the renderer reports to the frame-buffer watch.
struct FrameBufferInfo
{
    uint32_t addr;
    uint32_t size;
    uint32_t width;
    uint32_t height;
};

typedef kv64p_error (*ptr_PluginGetVersion)(kv64p_plugin_type *, int *, int *, const char **,
                                            int *);

// Entries can be null: the whole table is empty when the host offers no renderer.
struct gfx_plugin_functions
{
    ptr_PluginGetVersion getVersion;
    void (*changeWindow)(void);
    // Any nonzero answer counts as success.
    int (*initiateGFX)(const GFX_INFO *info);
    void (*moveScreen)(int x, int y);
    void (*processDList)(void);
    void (*processRDPList)(void);
    void (*romClosed)(void);
    int (*romOpen)(void);
    void (*showCFB)(void);
    void (*updateScreen)(void);
    void (*viStatusChanged)(void);
    void (*viWidthChanged)(void);
    void (*readScreen)(void *dest, int *width, int *height, int front);
    void (*setRenderingCallback)(void (*callback)(int));
    void (*resizeVideoOutput)(int width, int height);
    void (*fBRead)(uint32_t addr);
    void (*fBWrite)(uint32_t addr, uint32_t size);
    void (*fBGetFrameBufferInfo)(void *p);
};

struct rsp_plugin_functions
{
    ptr_PluginGetVersion getVersion;
    unsigned int (*doRspCycles)(unsigned int cycles);
    // plugin_start_rsp passes null for cycle_count, so an implementation must cope with that.
    void (*initiateRSP)(const RSP_INFO *info, unsigned int *cycle_count);
    void (*romClosed)(void);
};

// The do-nothing table in plugin.cpp is initialised by position, so a reordered or inserted field
// must be matched there.
struct audio_plugin_functions
{
    ptr_PluginGetVersion getVersion;
    // Carries only the system type; the new rate itself is read from AI_DACRATE_REG.
    void (*aiDacrateChanged)(int system_type);
    // Has no arguments because the block's address and length are read from the AI registers.
    void (*aiLenChanged)(void);
    int (*initiateAudio)(void *audio_info);
    void (*processAList)(void);
    void (*romClosed)(void);
    int (*romOpen)(void);
    void (*setSpeedFactor)(int percent);
    void (*volumeUp)(void);
    void (*volumeDown)(void);
    int (*volumeGetLevel)(void);
    void (*volumeSetLevel)(int level);
    void (*volumeMute)(void);
    const char *(*volumeGetString)(void);
};

struct input_plugin_functions
{
    ptr_PluginGetVersion getVersion;
    void (*controllerCommand)(int control, unsigned char *command);
    void (*getKeys)(int control, BUTTONS *keys);
    void (*initiateControllers)(CONTROL_INFO info);
    void (*readController)(int control, unsigned char *command);
    void (*romClosed)(void);
    int (*romOpen)(void);
    void (*keyDown)(int keymod, int keysym);
    void (*keyUp)(int keymod, int keysym);
    void (*renderCallback)(void);
};

// plugin_connect_rdp_api accepts the range from RDP_PLUGIN_LUMENAR64 to RDP_PLUGIN_TANDREL, so a
// type added after the latter is ignored until that test is widened.
enum rdp_plugin_type
{
    RDP_PLUGIN_NONE = 0,
    // The one type for which plugin_connect_all installs the host's renderer; with others gfx
    // keeps its contents.
    RDP_PLUGIN_LUMENAR64,
    RDP_PLUGIN_FERROW,
    RDP_PLUGIN_TANDREL,
    RDP_PLUGIN_MAX
};

// Checked as a range too, from RSP_PLUGIN_HLE to RSP_PLUGIN_TANDREL.
enum rsp_plugin_type
{
    RSP_PLUGIN_NONE = 0,
    // Selects the host's RSP table and lets it learn the installed RDRAM size before it starts.
    RSP_PLUGIN_HLE,
    RSP_PLUGIN_SKARN,
    RSP_PLUGIN_TANDREL,
    RSP_PLUGIN_MAX
};

extern gfx_plugin_functions gfx;
extern rsp_plugin_functions rsp;
extern audio_plugin_functions audio;
extern input_plugin_functions input;
extern CONTROL Controls[4];

extern rdp_plugin_type current_rdp_type;
extern rsp_plugin_type current_rsp_type;

// What a plug-in's getVersion answers.
struct plugin_version
{
    kv64p_plugin_type type;
    int version;
    int api_version;
    // Only the pointer is handed out, so the text must outlive the call, as a string literal does.
    const char *name;
    int capabilities;
};

// Fills each non-null output of a getVersion call from <answer>; answers success.
kv64p_error plugin_answer_version(const plugin_version &answer, kv64p_plugin_type *type,
                                  int *version, int *api_version, const char **name,
                                  int *capabilities);

// Choose the types with the two calls below first; this one then runs both start functions itself.
void plugin_connect_all(void);
void plugin_connect_rdp_api(rdp_plugin_type type);
void plugin_connect_rsp_api(rsp_plugin_type type);
kv64p_error plugin_start_gfx(void);
kv64p_error plugin_start_rsp(void);
