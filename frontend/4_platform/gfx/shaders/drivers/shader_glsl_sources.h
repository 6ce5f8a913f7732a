// Built-in GLSL sources of the GLSL back end: the stock program, the stock blend program, its flat
// colour form and the menu background effects, each in a GLES 2 form and a form for desktop core
// contexts.
#ifndef GFX_DRIVERS_SHADER_SHADER_GLSL_SOURCES_H
#define GFX_DRIVERS_SHADER_SHADER_GLSL_SOURCES_H

#include <string>

enum glsl_builtin_t
{
    GLSL_BUILTIN_STOCK = 0,
    GLSL_BUILTIN_BLEND,
    GLSL_BUILTIN_RIBBON,
    GLSL_BUILTIN_RIBBON_SIMPLE,
    GLSL_BUILTIN_SNOW,
    GLSL_BUILTIN_SNOW_MODERN,
    GLSL_BUILTIN_BOKEH,
    GLSL_BUILTIN_SNOWFLAKE,
    // The stock blend program's vertex stage with the vertex colour alone (no texture read).
    GLSL_BUILTIN_FLAT
};

// The vertex and fragment text of a built-in program.
std::string glsl_builtin_vertex(glsl_builtin_t which, bool core_profile);
std::string glsl_builtin_fragment(glsl_builtin_t which, bool core_profile);

#endif
