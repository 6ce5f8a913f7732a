// The core's options: their definitions for the frontend and the globals they set.
#pragma once

#include <cstdint>
#include <optional>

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

// The options a running game takes at once: the analog stick, the C buttons, the alternate
// mapping and each port's pak (0: no value, else the pak type). An option the frontend answers
// nothing for (or a C button it answers an unknown text for) is left as it is.
struct input_option_values
{
    std::optional<int> deadzone, sensitivity;
    std::optional<int> r_cbutton, l_cbutton, d_cbutton, u_cbutton;
    std::optional<bool> alternate_mapping;
    int pak_types[4] = {0, 0, 0, 0};
};
// Asks the frontend for them (on the thread the environment callback may be called on).
input_option_values read_input_options(void);
// Sets them in the input plug-in and the bound controllers (where the machine runs).
void apply_input_options(const input_option_values &values);

// Reads the options: all of them at start, else those a running game takes at once (the player
// is told of a change to any other). The ones a running game takes at once go to `apply`.
void update_variables(bool startup,
                      void (*apply)(const input_option_values &) = apply_input_options);
// The renderer's options as the globals above hold them now (the renderer's host record reads
// them through this).
void read_renderer_options(renderer_options *out);

// The legacy variable list ("description; default|other|...") for frontends without core options.
// The texts are allocated; free_legacy_variables releases them.
struct vexa_variable *build_legacy_variables(const struct vexa_core_option_definition *defs);
void free_legacy_variables(struct vexa_variable *vars);
