// The renderer's entry points in the machine's graphics plug-in table. Each forwards to the
// plug-in object.
#include "Lumenar64.h"

#include "GuestMemory.h"
#include "PluginAPI.h"
#include "api/kv64p_types.h"
#include "main/main.h"
#include "plugin/plugin.h"

extern "C"
{

    // Each result is optional: a null pointer skips that value, and the call succeeds either way.
    kv64p_error lum64PluginGetVersion(kv64p_plugin_type *pluginType, int *pluginVersion,
                                      int *apiVersion, const char **pluginNamePtr,
                                      int *capabilities)
    {
        if (pluginType != nullptr)
        {
            *pluginType = KV64PLUGIN_GFX;
        }
        if (pluginVersion != nullptr)
        {
            *pluginVersion = 0x020000;
        }
        if (apiVersion != nullptr)
        {
            *apiVersion = 0x020200;
        }
        if (pluginNamePtr != nullptr)
        {
            *pluginNamePtr = "Lumenar64";
        }
        if (capabilities != nullptr)
        {
            *capabilities = 0;
        }
        return KV64ERR_SUCCESS;
    }

    // Startup and shutdown do no work; the plug-in object is set up through the calls below.
    kv64p_error lum64PluginStartup(void *)
    {
        return KV64ERR_SUCCESS;
    }

    kv64p_error lum64PluginShutdown(void)
    {
        return KV64ERR_SUCCESS;
    }

    int lum64InitiateGFX(const GFX_INFO *info)
    {
        // info is passed on by reference, so a null pointer has to be caught here; it reports 0
        // without reaching the plug-in object.
        return info != nullptr ? PluginAPI::get().InitiateGFX(*info) : 0;
    }

    int lum64RomOpen(void)
    {
        // The size becomes the address mask and upper bound used by the guest memory helpers:
        // 0x800000 bytes give 0x7FFFFF. A size of 0 stays 0, because subtracting 1 would wrap to
        // 0xFFFFFFFF and the mask would bound nothing. It is set before RomOpen so that the new
        // bound already holds while the plug-in opens the game.
        RDRAMSize = rdram_size != 0 ? rdram_size - 1 : 0;
        return PluginAPI::get().RomOpen() ? 1 : 0;
    }

    void lum64RomClosed(void)
    {
        PluginAPI::get().RomClosed();
    }

    void lum64ProcessDList(void)
    {
        PluginAPI::get().ProcessDList();
    }

    void lum64ProcessRDPList(void)
    {
        PluginAPI::get().ProcessRDPList();
    }

    void lum64UpdateScreen(void)
    {
        PluginAPI::get().UpdateScreen();
    }

    void lum64ShowCFB(void)
    {
        PluginAPI::get().ShowCFB();
    }

    void lum64ChangeWindow(void)
    {
        PluginAPI::get().ChangeWindow();
    }

    void lum64ContextLost(void)
    {
        PluginAPI::get().ContextLost();
    }

    void lum64ContextRestored(void)
    {
        PluginAPI::get().ContextRestored();
    }

    void lum64ReadScreen2(void *dest, int *width, int *height, int front)
    {
        PluginAPI::get().ReadScreen2(dest, width, height, front);
    }

    void lum64ResizeVideoOutput(int width, int height)
    {
        PluginAPI::get().ResizeVideoOutput(width, height);
    }

    void lum64SetRenderingCallback(void (*callback)(int))
    {
        PluginAPI::get().SetRenderingCallback(callback);
    }

    void lum64FBRead(uint32_t addr)
    {
        PluginAPI::get().FBRead(addr);
    }

    void lum64FBWrite(uint32_t addr, uint32_t size)
    {
        PluginAPI::get().FBWrite(addr, size);
    }

    void lum64FBGetFrameBufferInfo(void *p)
    {
        PluginAPI::get().FBGetFrameBufferInfo(p);
    }

    // This notification and the two after it need no action, but the table still has a slot for
    // each.
    void lum64MoveScreen(int, int) {}

    void lum64ViStatusChanged(void) {}

    void lum64ViWidthChanged(void) {}

} // extern "C"

// The machine's requests for another output size are not passed on: the frontend sizes the
// output (the options' resolution), as it did when the machine filled this table itself.
static void keep_output_size(int, int) {}

// The table is a function-local static, so the returned pointer stays valid for the rest of the
// program and callers must not free it.
const gfx_plugin_functions *lum64_plugin_functions(void)
{
    // The entries are matched to the fields by position alone. Swapping two of the same signature,
    // such as the display-list and RDP-list calls, would still compile and send the machine to the
    // wrong one. The context events and lum64ResizeVideoOutput are not in the table and are
    // reached by name.
    static const gfx_plugin_functions functions = {
        lum64PluginGetVersion, lum64ChangeWindow,         lum64InitiateGFX,     lum64MoveScreen,
        lum64ProcessDList,     lum64ProcessRDPList,       lum64RomClosed,       lum64RomOpen,
        lum64ShowCFB,          lum64UpdateScreen,         lum64ViStatusChanged, lum64ViWidthChanged,
        lum64ReadScreen2,      lum64SetRenderingCallback, keep_output_size,     lum64FBRead,
        lum64FBWrite,          lum64FBGetFrameBufferInfo};
    return &functions;
}
