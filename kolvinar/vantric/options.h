// The core's options: their definitions for the frontend and the globals they set.
#pragma once

#include <cstdint>

#include "RendererHost.h"
#include "vantric.h"

extern struct vexa_core_option_definition option_defs_us[];

// The definitions as the frontend shows them: the help of every option a running game reads only
// when it starts says so. Built once; the array ends as option_defs_us does.
const struct vexa_core_option_definition *option_defs_for_frontend(void);

// Renderer and texture-enhancement settings.
extern uint32_t bilinearMode, EnableHybridFilter, EnableDitheringPattern,
    EnableDitheringQuantization, RDRAMImageDitheringMode, EnableFXAA, MultiSampling,
    EnableFullspeed, EnableLODEmulation, EnableFBEmulation, EnableN64DepthCompare,
    EnableCopyColorToRDRAM, EnableCopyDepthToRDRAM, EnableHWLighting, CorrectTexrectCoords,
    BackgroundMode, enableNativeResTexrects, txFilterMode, txEnhancementMode, txFilterIgnoreBG,
    txHiresEnable, EnableTxCacheCompression, txHiresFullAlphaChannel, MaxTxCacheSize,
    enableLegacyBlending, EnableFragmentDepthWrite, EnableShadersStorage, EnableTextureCache,
    EnableEnhancedTextureStorage, EnableEnhancedHighResStorage, EnableCopyAuxToRDRAM, AspectRatio,
    EnableNativeResFactor, EnableOverscan, OverscanTop, OverscanLeft, OverscanRight, OverscanBottom;

void update_variables(bool startup);
// The renderer's options as the globals above hold them now (the renderer's host record reads
// them through this).
void read_renderer_options(renderer_options *out);
void update_controllers(void);

// The legacy variable list ("description; default|other|...") for frontends without core options.
// The texts are allocated; free_legacy_variables releases them.
struct vexa_variable *build_legacy_variables(const struct vexa_core_option_definition *defs);
void free_legacy_variables(struct vexa_variable *vars);
