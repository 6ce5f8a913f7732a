// The fixed texts of generated programs, chosen from the GL flavour and the renderer settings,
// shared by the combiner program builder and the special shaders.
#pragma once

#include <string>

#include "Graphics/OpenGLContext/GLSL/glsl_ShaderPart.h"
#include "Graphics/OpenGLContext/opengl_GLInfo.h"

namespace glsl
{

enum class Flavour
{
    GLES2,
    GLES3,
    GL
};

inline Flavour flavourOf(const opengl::GLInfo &glinfo)
{
    if (glinfo.isGLES2)
        return Flavour::GLES2;
    return glinfo.isGLESX ? Flavour::GLES3 : Flavour::GL;
}

class TextPart : public ShaderPart
{
public:
    TextPart() = default;
    explicit TextPart(std::string text)
    {
        m_part = std::move(text);
    }
    void set(std::string text)
    {
        m_part = std::move(text);
    }
};

// "#version ..." and the IN/OUT macros of a vertex shader, ending with uClipRatio.
std::string vertexHeaderText(const opengl::GLInfo &glinfo);
// The fragment shader's version line, extensions, macros, default precision and STVEC.
std::string fragmentHeaderText(const opengl::GLInfo &glinfo);
// Closes main (copying fragColor to gl_FragColor on GLES 2).
std::string fragmentEndText(const opengl::GLInfo &glinfo);
// The "noperspective " qualifier where the GL has it, else "".
std::string noPerspectiveQualifier(const opengl::GLInfo &glinfo);

} // namespace glsl
