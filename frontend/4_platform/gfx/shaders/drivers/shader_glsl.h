// "glsl", the shader back end of the GL video driver: GLSL presets (".glslp" or one ".glsl"
// file) compiled into GL programs, fed per draw by the preset format's naming convention, and
// the stock programs for drawing without a preset, blending menu images and menu backgrounds.
#ifndef GFX_DRIVERS_SHADER_SHADER_GLSL_H
#define GFX_DRIVERS_SHADER_SHADER_GLSL_H

#include <cstdint>

#include "4_platform/gfx/shaders/drivers/shader_backend.h"

extern const shader_backend_t gl_glsl_backend;

// The GL context the back end compiles for: a desktop core-profile context gets a version line
// from the version the core asked for; a GLES context gets none unless the source names one.
void gl_glsl_set_context_type(bool core_profile, unsigned major, unsigned minor);

// Loads the preset's lookup textures into the given names (64 at most). The GL driver provides
// it; false when an image cannot be read.
bool gl_load_luts(const video_shader_t *shader, unsigned *textures_lut);

// Blanks every "#pragma parameter" line of a GLSL source in place (the preset reader has read
// them already; GL compilers reject the pragma's arguments).
void glsl_strip_parameter_pragmas(char *source);

#endif
