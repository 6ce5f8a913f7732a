// The renderer's entry points: the graphics plug-in the plug-in glue hands the machine (its host
// record, main/host.h), and the context events the glue passes on from the frontend.
#pragma once

#include <cstdint>

#include "api/kv64p_types.h"
#include "plugin/plugin.h"

extern "C"
{
    kv64p_error lum64PluginGetVersion(kv64p_plugin_type *, int *, int *, const char **, int *);
    void lum64ChangeWindow(void);
    void lum64ContextLost(void);
    void lum64ContextRestored(void);
    int lum64InitiateGFX(const GFX_INFO *info);
    void lum64MoveScreen(int, int);
    void lum64ProcessDList(void);
    void lum64ProcessRDPList(void);
    void lum64RomClosed(void);
    int lum64RomOpen(void);
    void lum64ShowCFB(void);
    void lum64UpdateScreen(void);
    void lum64ViStatusChanged(void);
    void lum64ViWidthChanged(void);
    void lum64ReadScreen2(void *, int *, int *, int);
    void lum64SetRenderingCallback(void (*)(int));
    void lum64FBRead(uint32_t);
    void lum64FBWrite(uint32_t, uint32_t);
    void lum64FBGetFrameBufferInfo(void *);
    void lum64ResizeVideoOutput(int width, int height);
}

// The machine's graphics plug-in table of the entry points above.
const gfx_plugin_functions *lum64_plugin_functions(void);
