// The fixed programs: depth fog, the texture-rectangle drawer's draw and clear programs, the four
// frame-buffer copies, gamma and orientation correction, FXAA and on-screen text.
#pragma once

#include "Graphics/OpenGLContext/GLSL/glsl_ShaderPart.h"
#include "Graphics/OpenGLContext/opengl_GLInfo.h"
#include "Graphics/ShaderProgram.h"

namespace opengl
{
class CachedUseProgram;
class CachedBlending;
} // namespace opengl

namespace glsl
{

class SpecialShadersFactory
{
public:
    SpecialShadersFactory(const opengl::GLInfo &glinfo, opengl::CachedUseProgram *useProgram,
                          const ShaderPart *vertexHeader, const ShaderPart *fragmentHeader,
                          const ShaderPart *fragmentEnd, opengl::CachedBlending *blending);

    graphics::ShaderProgram *createShadowMapShader() const;
    graphics::TexrectDrawerShaderProgram *createTexrectDrawerDrawShader() const;
    graphics::ShaderProgram *createTexrectDrawerClearShader() const;
    graphics::ShaderProgram *createTexrectUpscaleCopyShader() const;
    graphics::ShaderProgram *createTexrectColorAndDepthUpscaleCopyShader() const;
    graphics::ShaderProgram *createTexrectDownscaleCopyShader() const;
    graphics::ShaderProgram *createTexrectColorAndDepthDownscaleCopyShader() const;
    graphics::ShaderProgram *createGammaCorrectionShader() const;
    graphics::ShaderProgram *createOrientationCorrectionShader() const;
    graphics::ShaderProgram *createFXAAShader() const;
    graphics::ShaderProgram *createViAntiAliasShader() const;
    graphics::TextDrawerShaderProgram *createTextDrawerShader() const;

private:
    const opengl::GLInfo &m_glinfo;
    const ShaderPart *m_vertexHeader;
    const ShaderPart *m_fragmentHeader;
    const ShaderPart *m_fragmentEnd;
    opengl::CachedUseProgram *m_useProgram;
    opengl::CachedBlending *m_blending;
};

// The hybrid texture filter's text (uTex0 and hybridFilter), built once.
const std::string &getHybridTextureFilter();

} // namespace glsl
