// Framebuffer-side operations, each done by an object chosen once per context start, and the
// framebuffer texture formats of each GL flavour.
#pragma once

#include "Graphics/Context.h"
#include "Graphics/OpenGLContext/opengl_CachedFunctions.h"
#include "Graphics/OpenGLContext/opengl_GLInfo.h"

namespace opengl
{

class CreateFramebufferObject
{
public:
    virtual ~CreateFramebufferObject() {}
    virtual graphics::ObjectHandle createFramebuffer() = 0;
};

class CreateRenderbuffer
{
public:
    virtual ~CreateRenderbuffer() {}
    virtual graphics::ObjectHandle createRenderbuffer() = 0;
};

class InitRenderbuffer
{
public:
    virtual ~InitRenderbuffer() {}
    virtual void initRenderbuffer(const graphics::Context::InitRenderbufferParams &params) = 0;
};

class AddFramebufferRenderTarget
{
public:
    virtual ~AddFramebufferRenderTarget() {}
    virtual void
    addFrameBufferRenderTarget(const graphics::Context::FrameBufferRenderTarget &params) = 0;
};

class CreatePixelReadBuffer
{
public:
    virtual ~CreatePixelReadBuffer() {}
    virtual graphics::PixelReadBuffer *createPixelReadBuffer(size_t sizeInBytes) = 0;
};

class BlitFramebuffers
{
public:
    virtual ~BlitFramebuffers() {}
    virtual bool blitFramebuffers(const graphics::Context::BlitFramebuffersParams &params) = 0;
};

class BufferManipulationObjectFactory
{
public:
    BufferManipulationObjectFactory(const GLInfo &glinfo, CachedFunctions &cachedFunctions);

    CreateFramebufferObject *getCreateFramebufferObject() const;
    CreateRenderbuffer *getCreateRenderbuffer() const;
    InitRenderbuffer *getInitRenderbuffer() const;
    AddFramebufferRenderTarget *getAddFramebufferRenderTarget() const;
    CreatePixelReadBuffer *createPixelReadBuffer() const;
    BlitFramebuffers *getBlitFramebuffers() const;
    graphics::FramebufferTextureFormats *getFramebufferTextureFormats() const;

private:
    const GLInfo &m_glInfo;
    CachedFunctions &m_cachedFunctions;
};

} // namespace opengl
