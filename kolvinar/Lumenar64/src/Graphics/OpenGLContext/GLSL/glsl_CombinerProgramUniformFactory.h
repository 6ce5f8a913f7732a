// Decides which uniform groups a combiner program gets and creates them with their locations.
#pragma once

#include "CombinerKey.h"
#include "Graphics/OpenGLContext/GLSL/glsl_CombinerInputs.h"
#include "Graphics/OpenGLContext/GLSL/glsl_CombinerProgramImpl.h"
#include "Graphics/OpenGLContext/opengl_GLInfo.h"

namespace glsl
{

class CombinerProgramUniformFactory
{
public:
    explicit CombinerProgramUniformFactory(const opengl::GLInfo &glinfo) : m_glInfo(glinfo) {}
    void buildUniforms(u32 program, const CombinerInputs &inputs, const CombinerKey &key,
                       UniformGroups &uniforms) const;

    // The number of light slots uploaded: eleven lights and the ambient colour.
    static constexpr u32 kLightSlots = 12;

private:
    const opengl::GLInfo &m_glInfo;
};

} // namespace glsl
