#pragma once

#include <string>

#include "Types.h"

namespace glsl
{

struct Utils
{
    // Binds the fixed attribute locations before linking.
    static void locateAttributes(u32 program, bool bRect, bool bTextures);
    // True when the shader compiled; otherwise logs its info log once and answers false.
    static bool checkShaderCompileStatus(u32 shader);
    // True when the program linked; otherwise logs its info log once and answers false.
    static bool checkProgramLinkStatus(u32 program);
    // Writes a rejected shader's text to the log, in pieces.
    static void logErrorShader(u32 shaderType, const std::string &strShader);
    // Compiles, links and returns a rectangle program (0 when it does not link).
    static u32 createRectShaderProgram(const char *strVertex, const char *strFragment);
};

} // namespace glsl
