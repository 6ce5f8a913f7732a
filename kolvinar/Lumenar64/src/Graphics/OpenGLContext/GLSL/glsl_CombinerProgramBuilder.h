// Turns a decoded combine mode into a linked program: fixed shader parts chosen once from the GL
// flavour and the renderer settings, the generated combiner arithmetic, compile and link.
#pragma once

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "Combiner.h"
#include "Graphics/OpenGLContext/GLSL/glsl_CombinerInputs.h"
#include "Graphics/OpenGLContext/GLSL/glsl_ShaderPart.h"
#include "Graphics/OpenGLContext/opengl_GLInfo.h"

namespace opengl
{
class CachedUseProgram;
}

namespace glsl
{

class CombinerProgramUniformFactory;

// The key's cycle type and bilinear bits of the program being built, read by the parts that
// compose their text at assembly time.
struct TextureConvert
{
    u32 m_mode = 0;
    bool getBilerp1() const
    {
        return (m_mode & 1) != 0;
    }
    bool getBilerp0() const
    {
        return (m_mode & 2) != 0;
    }
    bool useYUVCoversion() const
    {
        return (m_mode & 3) != 3;
    }
    bool useTextureFiltering() const
    {
        return (m_mode & 3) != 0;
    }
};
extern u32 g_cycleType;
extern TextureConvert g_textureConvert;

class CombinerProgramBuilder
{
public:
    CombinerProgramBuilder(const opengl::GLInfo &glinfo, opengl::CachedUseProgram *useProgram);
    ~CombinerProgramBuilder();

    graphics::CombinerProgram *buildCombinerProgram(Combiner &color, Combiner &alpha,
                                                    const CombinerKey &key);

    const ShaderPart *getVertexShaderHeader() const;
    const ShaderPart *getFragmentShaderHeader() const;
    const ShaderPart *getFragmentShaderEnd() const;

    bool isObsolete() const;

    // The shader texts of a program, as buildCombinerProgram compiles them (for tests).
    std::string fragmentShaderText(Combiner &color, Combiner &alpha, const CombinerKey &key,
                                   CombinerInputs *inputsOut = nullptr);

    // The combiner statements of one program (the body of main), and the inputs they read. With
    // ditherComparedAlpha the alpha compare takes the alpha the dither moved by alphaDitherValue,
    // which the program declares ahead of these statements.
    static CombinerInputs compileCombiner(const CombinerKey &key, Combiner &color, Combiner &alpha,
                                          std::string &strShader, bool ditherComparedAlpha = false);

    struct Parts;

private:
    CombinerInputs _assemble(Combiner &color, Combiner &alpha, const CombinerKey &key,
                             std::stringstream &out, bool &hwLighting);

    const opengl::GLInfo &m_glInfo;
    std::unique_ptr<Parts> m_parts;
    std::unique_ptr<CombinerProgramUniformFactory> m_uniformFactory;
    u32 m_vertexShaderRect = 0;
    u32 m_vertexShaderTriangle = 0;
    u32 m_vertexShaderTexturedRect = 0;
    u32 m_vertexShaderTexturedTriangle = 0;
    opengl::CachedUseProgram *m_useProgram;
    u32 m_combinerOptionsBits;
};

} // namespace glsl
