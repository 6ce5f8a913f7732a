#include "Graphics/OpenGLContext/opengl_CachedFunctions.h"

#include "Graphics/OpenGLContext/ThreadedOpenGl/opengl_Wrapper.h"
#include "Graphics/Parameters.h"
#include "glsm/glsmsym.h"

namespace opengl
{

void CachedEnable::enable(bool enable)
{
    if (!m_parameter.isValid())
        return;
    if (!update(graphics::Parameter(enable ? 1u : 0u)))
        return;

    const u32 cap = u32(m_parameter);
    if (cap == u32(graphics::enable::BLEND))
    {
        // Indexed on draw buffer 0 when the context has the entry point; the state machine
        // records it like the plain form.
        if (enable ? ptrEnablei != nullptr : ptrDisablei != nullptr)
        {
            if (enable)
                FunctionWrapper::wrEnablei(GL_BLEND, 0);
            else
                FunctionWrapper::wrDisablei(GL_BLEND, 0);
            return;
        }
    }

    GLenum index = GL_NONE;
    if (cap == u32(graphics::enable::DEPTH_TEST))
        index = SGL_DEPTH_TEST;
    else if (cap == u32(graphics::enable::BLEND))
        index = SGL_BLEND;
    else if (cap == u32(graphics::enable::POLYGON_OFFSET_FILL))
        index = SGL_POLYGON_OFFSET_FILL;
    else if (cap == u32(graphics::enable::CULL_FACE))
        index = SGL_CULL_FACE;
    else if (cap == u32(graphics::enable::SCISSOR_TEST))
        index = SGL_SCISSOR_TEST;
    else if (cap == u32(graphics::enable::DEPTH_CLAMP))
        index = SGL_DEPTH_CLAMP;
    else if (cap == u32(graphics::enable::CLIP_DISTANCE0))
        index = SGL_CLIP_DISTANCE0;
    else if (cap == u32(graphics::enable::DITHER))
        index = SGL_DITHER;
    else
        return;

    if (enable)
        FunctionWrapper::wrEnable(index);
    else
        FunctionWrapper::wrDisable(index);
}

void CachedBindTexture::bind(graphics::Parameter tmu, graphics::Parameter target,
                             graphics::ObjectHandle name)
{
    if (!update(tmu, name))
        return;
    FunctionWrapper::wrActiveTexture(GL_TEXTURE0 + u32(tmu));
    FunctionWrapper::wrBindTexture(u32(target), u32(name));
}

void CachedBindFramebuffer::bind(graphics::Parameter target, graphics::ObjectHandle name)
{
    if (update(target, name))
        FunctionWrapper::wrBindFramebuffer(u32(target), u32(name));
}

void CachedBindRenderbuffer::bind(graphics::Parameter target, graphics::ObjectHandle name)
{
    if (update(target, name))
        FunctionWrapper::wrBindRenderbuffer(u32(target), u32(name));
}

void CachedBindBuffer::bind(graphics::Parameter target, graphics::ObjectHandle name)
{
    if (update(target, name))
        FunctionWrapper::wrBindBuffer(u32(target), u32(name));
}

void CachedCullFace::setCullFace(graphics::Parameter mode)
{
    if (update(mode))
        FunctionWrapper::wrCullFace(u32(mode));
}

void CachedDepthMask::setDepthMask(bool enable)
{
    if (update(graphics::Parameter(enable ? 1u : 0u)))
        FunctionWrapper::wrDepthMask(enable ? GL_TRUE : GL_FALSE);
}

void CachedDepthCompare::setDepthCompare(graphics::Parameter mode)
{
    if (update(mode))
        FunctionWrapper::wrDepthFunc(u32(mode));
}

void CachedViewport::setViewport(s32 x, s32 y, s32 width, s32 height)
{
    if (update(graphics::Parameter(x), graphics::Parameter(y), graphics::Parameter(width),
               graphics::Parameter(height)))
        FunctionWrapper::wrViewport(x, y, width, height);
}

void CachedScissor::setScissor(s32 x, s32 y, s32 width, s32 height)
{
    if (update(graphics::Parameter(x), graphics::Parameter(y), graphics::Parameter(width),
               graphics::Parameter(height)))
        FunctionWrapper::wrScissor(x, y, width, height);
}

void CachedBlending::setBlending(graphics::Parameter sfactor, graphics::Parameter dfactor)
{
    setBlending(sfactor, dfactor, sfactor, dfactor);
}

void CachedBlending::setBlending(graphics::Parameter sfactor, graphics::Parameter dfactor,
                                 graphics::Parameter sfactorAlpha, graphics::Parameter dfactorAlpha)
{
    if (!update(sfactor, dfactor, sfactorAlpha, dfactorAlpha))
        return;
    if (sfactorAlpha == sfactor && dfactorAlpha == dfactor)
        FunctionWrapper::wrBlendFunc(u32(sfactor), u32(dfactor));
    else
        FunctionWrapper::wrBlendFuncSeparate(u32(sfactor), u32(dfactor), u32(sfactorAlpha),
                                             u32(dfactorAlpha));
}

void CachedBlendColor::setBlendColor(f32 red, f32 green, f32 blue, f32 alpha)
{
    if (update(graphics::Parameter(red), graphics::Parameter(green), graphics::Parameter(blue),
               graphics::Parameter(alpha)))
        FunctionWrapper::wrBlendColor(red, green, blue, alpha);
}

void CachedClearColor::setClearColor(f32 red, f32 green, f32 blue, f32 alpha)
{
    if (update(graphics::Parameter(red), graphics::Parameter(green), graphics::Parameter(blue),
               graphics::Parameter(alpha)))
        FunctionWrapper::wrClearColor(red, green, blue, alpha);
}

void CachedVertexAttribArray::enableVertexAttribArray(u32 index, bool enable)
{
    if (index >= MaxAttribIndex)
        return;
    const graphics::Parameter value(enable ? 1u : 0u);
    if (m_attribs[index] == value)
        return;
    m_attribs[index] = value;
    if (enable)
        FunctionWrapper::wrEnableVertexAttribArray(index);
    else
        FunctionWrapper::wrDisableVertexAttribArray(index);
}

void CachedVertexAttribArray::reset()
{
    for (auto &attrib : m_attribs)
        attrib.reset();
}

void CachedUseProgram::useProgram(graphics::ObjectHandle program)
{
    if (update(program))
        FunctionWrapper::wrUseProgram(u32(program));
}

void CachedTextureUnpackAlignment::setTextureUnpackAlignment(s32 param)
{
    if (update(param))
        FunctionWrapper::wrPixelStorei(GL_UNPACK_ALIGNMENT, param);
}

CachedFunctions::CachedFunctions(const GLInfo &glinfo)
{
    if (glinfo.isGLESX)
    {
        // OpenGL ES has no depth clamping: its cache never reaches GL.
        m_enables.emplace(u32(graphics::enable::DEPTH_CLAMP), CachedEnable(graphics::Parameter()));
    }
}

CachedEnable *CachedFunctions::getCachedEnable(graphics::Parameter parameter)
{
    const u32 key = u32(parameter);
    auto it = m_enables.find(key);
    if (it == m_enables.end())
        it = m_enables.emplace(key, CachedEnable(parameter)).first;
    return &it->second;
}

} // namespace opengl
