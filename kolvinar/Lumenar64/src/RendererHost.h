// What the renderer asks of the plug-in glue above it: the core options it reads, the frontend's
// system folder and screen size, whether the GL calls go to the threaded command loop, the
// hand-over of a presented frame, and the switch to the frontend's co-thread. The glue hands one
// record in at start (renderer_set_host, from vexa_init); the renderer's core and its GL back end
// reach the glue only through it and include nothing of it. Until a record is handed in, the
// renderer runs on its own: its default settings, no folder, a 640 x 480 screen, direct GL calls,
// and no frame handed on.
#pragma once

#include <cstdint>

// The core options the renderer reads, as the glue holds them.
struct renderer_options
{
    uint32_t aspectRatio, enableFBEmulation, enableN64DepthCompare, bilinearMode,
        enableHybridFilter, enableDitheringPattern, enableDitheringQuantization,
        rdramImageDitheringMode, enableLODEmulation, enableCopyDepthToRDRAM, enableCopyColorToRDRAM,
        enableHWLighting, correctTexrectCoords, enableNativeResTexrects, backgroundMode,
        txEnhancementMode, txFilterMode, txFilterIgnoreBG, txHiresEnable, enableTxCacheCompression,
        txHiresFullAlphaChannel, enableTextureCache, enableEnhancedTextureStorage,
        enableEnhancedHighResStorage, enableFXAA, multiSampling, enableLegacyBlending,
        enableFragmentDepthWrite, enableShadersStorage, enableCopyAuxToRDRAM, enableNativeResFactor,
        enableOverscan, overscanLeft, overscanRight, overscanTop, overscanBottom;
    // The most textures the cache keeps; 0 for the renderer's own bound.
    uint32_t maxTxCacheSize;
};

struct renderer_host
{
    // The options as they stand now; the renderer reads them at each start and when the
    // settings are reloaded. Null in the renderer's own record: the defaults of Config.
    void (*read_options)(renderer_options *out);
    // The frontend's system folder, or null when it answers none.
    const char *(*system_directory)(void);
    // The size of the frontend's output in pixels.
    uint32_t (*screen_width)(void);
    uint32_t (*screen_height)(void);
    // 1 when the renderer's GL calls are to go to the threaded command loop.
    uint32_t (*threaded_renderer)(void);
    // A frame was presented in the frontend's hardware frame buffer: the glue hands it on.
    void (*present)(void);
    // Switches to the frontend's co-thread (the GL command loop runs on the frontend's thread and
    // hands control back there at each swap).
    void (*switch_to)(void *cothread);
    // Shows a line on the frontend's screen for about this many frames.
    void (*show_message)(const char *text, unsigned frames);
    // 1 when the frontend's hardware frame buffer holds the picture's top row first (the glue
    // asked for a top-left origin), 0 for GL's own order, bottom row first. The copy of a frame
    // into it then keeps the frame buffers' own row order, which lets the GL copy the rows as
    // they are.
    uint32_t (*output_top_first)(void);
    // A graphics task's microcode that the renderer does not recognise (by its checksum or its
    // version text); `what` describes it. Told once for each microcode the renderer meets.
    void (*unknown_microcode)(const char *what);
};

// Whether the frontend's hardware frame buffer holds its top row first.
bool renderer_output_top_first(void);
// Hands the renderer its host; every entry must be set. Null puts back the renderer's own record.
void renderer_set_host(const renderer_host *host);
// The host the renderer runs with.
const renderer_host &renderer_host_get(void);
