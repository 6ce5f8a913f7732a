/*
 * Builds small single-purpose objects that the graphics context uses to create, fill, attach, blit
 * and read back framebuffers and renderbuffers, and picks the variant that suits the GL flavour
 * described by GLInfo. The GL work goes through FunctionWrapper, so these objects behave the same
 * in direct and threaded mode. GL acts on whatever is bound, so storage, attachment and blit calls
 * first bind their target through cached binders shared with the rest of the context. The pixel
 * read buffer instead leaves binding to its user, who must bind it, read, map, unmap and unbind in
 * that order. The texture format table is filled once, when it is requested.
 */
#include "Graphics/OpenGLContext/opengl_BufferManipulationObjectFactory.h"

#include <algorithm>

#include "Graphics/OpenGLContext/ThreadedOpenGl/opengl_Wrapper.h"
#include "Graphics/OpenGLContext/opengl_Utils.h"

namespace opengl
{

namespace
{

class GenFramebuffer : public CreateFramebufferObject
{
public:
    graphics::ObjectHandle createFramebuffer() override
    {
        GLuint name = 0;
        // Generating names depends on no earlier GL state, so this request may run ahead of queued
        // commands; the wrapper waits for the answer, so name is filled in when the call returns.
        FunctionWrapper::wrGenFramebuffers(1, &name);
        return graphics::ObjectHandle(name);
    }
};

class GenRenderbuffer : public CreateRenderbuffer
{
public:
    graphics::ObjectHandle createRenderbuffer() override
    {
        GLuint name = 0;
        FunctionWrapper::wrGenRenderbuffers(1, &name);
        return graphics::ObjectHandle(name);
    }
};

class RenderbufferStorage : public InitRenderbuffer
{
public:
    explicit RenderbufferStorage(CachedBindRenderbuffer *bind) : m_bind(bind) {}
    void initRenderbuffer(const graphics::Context::InitRenderbufferParams &p) override
    {
        // Storage is allocated for the currently bound renderbuffer, which has to be p.handle by
        // then. The binding is left in place afterwards.
        m_bind->bind(p.target, p.handle);
        FunctionWrapper::wrRenderbufferStorage(u32(p.target), u32(p.format), GLsizei(p.width),
                                               GLsizei(p.height));
    }

private:
    CachedBindRenderbuffer *m_bind;
};

// Attaches either a texture or a renderbuffer to a framebuffer. The same textureHandle field
// carries both kinds of name, and textureTarget alone decides how it is read, so a wrong target
// would make GL look the name up among the wrong objects.
class AddFramebufferTexture2D : public AddFramebufferRenderTarget
{
public:
    explicit AddFramebufferTexture2D(CachedBindFramebuffer *bind) : m_bind(bind) {}
    void addFrameBufferRenderTarget(const graphics::Context::FrameBufferRenderTarget &p) override
    {
        m_bind->bind(p.bufferTarget, p.bufferHandle);
        if (p.textureTarget == graphics::Parameter(graphics::textureTarget::RENDERBUFFER))
        {
            FunctionWrapper::wrFramebufferRenderbuffer(u32(p.bufferTarget), u32(p.attachment),
                                                       GL_RENDERBUFFER, u32(p.textureHandle));
        }
        else
        {
            // The last argument is the mipmap level: rendering goes to the base level.
            FunctionWrapper::wrFramebufferTexture2D(u32(p.bufferTarget), u32(p.attachment),
                                                    u32(p.textureTarget), u32(p.textureHandle), 0);
        }
    }

private:
    CachedBindFramebuffer *m_bind;
};

// Copies a rectangle between two framebuffers on the GPU. Both bindings are changed and stay on
// the read and draw buffers after the call.
class BlitFramebuffersImpl : public BlitFramebuffers
{
public:
    BlitFramebuffersImpl(CachedBindFramebuffer *bind, CachedEnable *enableScissor,
                         Renderer renderer)
        : m_bind(bind), m_enableScissor(enableScissor), m_renderer(renderer)
    {
    }

    bool blitFramebuffers(const graphics::Context::BlitFramebuffersParams &p) override
    {
        m_bind->bind(graphics::bufferTarget::READ_FRAMEBUFFER, p.readBuffer);
        m_bind->bind(graphics::bufferTarget::DRAW_FRAMEBUFFER, p.drawBuffer);
        // The scissor test clips what a blit writes, so a rectangle left over from drawing could
        // cut off part of the copy. It is switched back on afterwards whatever its state was
        // before.
        m_enableScissor->enable(false);
        // Adreno drivers of the older families shift blits by one pixel.
        const s32 shift = m_renderer == Renderer::Adreno ? 1 : 0;
        FunctionWrapper::wrBlitFramebuffer(p.srcX0 + shift, p.srcY0, p.srcX1, p.srcY1,
                                           p.dstX0 + shift, p.dstY0, p.dstX1, p.dstY1, u32(p.mask),
                                           u32(p.filter));
        m_enableScissor->enable(true);
        return true;
    }

private:
    CachedBindFramebuffer *m_bind;
    CachedEnable *m_enableScissor;
    Renderer m_renderer;
};

// Stands in where glBlitFramebuffer is not part of the API. The false result tells the caller that
// nothing was copied, while the real blitter answers true once the command is issued.
class DummyBlitFramebuffers : public BlitFramebuffers
{
public:
    bool blitFramebuffers(const graphics::Context::BlitFramebuffersParams &) override
    {
        return false;
    }
};

// Reads pixels into a buffer object rather than straight into client memory, so the copy can
// proceed on the GPU side and the data is fetched later by mapping. The object owns its GL buffer
// from construction to destruction and needs a usable GL context at both ends.
class PBOReadBuffer : public graphics::PixelReadBuffer
{
public:
    PBOReadBuffer(CachedBindBuffer *bind, size_t size) : m_bind(bind), m_size(size)
    {
        FunctionWrapper::wrGenBuffers(1, &m_PBO);
        m_bind->bind(graphics::Parameter(GL_PIXEL_PACK_BUFFER), graphics::ObjectHandle(m_PBO));
        // Null data reserves m_size bytes without filling them. The size is fixed here, and
        // getDataRange relies on it for its bounds.
        FunctionWrapper::wrBufferData(GL_PIXEL_PACK_BUFFER, GLsizeiptr(m_size), nullptr,
                                      GL_DYNAMIC_READ);
        // While a pack buffer is bound, glReadPixels treats its pointer as an offset into that
        // buffer, so leaving it bound would misdirect ordinary reads to client memory.
        m_bind->bind(graphics::Parameter(GL_PIXEL_PACK_BUFFER), graphics::ObjectHandle::null);
    }

    ~PBOReadBuffer() override
    {
        // A bound buffer that is deleted leaves the cached binding stale.
        m_bind->reset();
        // The name is passed by address, but in threaded mode the wrapper copies it before
        // returning, so the member may disappear while the command is still queued.
        FunctionWrapper::wrDeleteBuffers(1, &m_PBO);
    }

    void readPixels(s32 x, s32 y, u32 width, u32 height, graphics::Parameter format,
                    graphics::Parameter type) override
    {
        // The null pointer means offset 0 in the bound pack buffer, so bind() must come first. The
        // requested image has to fit in m_size bytes.
        FunctionWrapper::wrReadPixels(x, y, GLsizei(width), GLsizei(height), u32(format), u32(type),
                                      nullptr);
    }

    // Maps part of the buffer for reading, which works only while the buffer is bound. The range
    // is cut at the end of the buffer: with m_size 1000, offset 900 and range 200 map 100 bytes,
    // and offset 1000 gives null. A caller must therefore not assume that the full range is
    // readable.
    void *getDataRange(u32 offset, u32 range) override
    {
        if (offset >= m_size)
            return nullptr;
        const size_t length = std::min<size_t>(range, m_size - offset);
        return FunctionWrapper::wrMapBufferRange(GL_PIXEL_PACK_BUFFER, GLintptr(offset),
                                                 GLsizeiptr(length), GL_MAP_READ_BIT);
    }

    void closeReadBuffer() override
    {
        // The pointer from getDataRange is dead after this. Unmapping is required before the next
        // readPixels, since GL refuses to write into a buffer mapped this way, and the buffer must
        // still be bound.
        FunctionWrapper::wrUnmapBuffer(GL_PIXEL_PACK_BUFFER);
    }

    void bind() override
    {
        m_bind->bind(graphics::Parameter(GL_PIXEL_PACK_BUFFER), graphics::ObjectHandle(m_PBO));
    }

    void unbind() override
    {
        m_bind->bind(graphics::Parameter(GL_PIXEL_PACK_BUFFER), graphics::ObjectHandle::null);
    }

private:
    CachedBindBuffer *m_bind;
    size_t m_size;
    GLuint m_PBO = 0;
};

class CreatePixelReadBufferT : public CreatePixelReadBuffer
{
public:
    explicit CreatePixelReadBufferT(CachedBindBuffer *bind) : m_bind(bind) {}
    graphics::PixelReadBuffer *createPixelReadBuffer(size_t sizeInBytes) override
    {
        return new PBOReadBuffer(m_bind, sizeInBytes);
    }

private:
    CachedBindBuffer *m_bind;
};

// Puts the internal format, format and type of all six groups into their reset state, so that a
// group which a variant's init() does not assign can be told apart from a supported one. The GLES2
// variant, for example, leaves the depth image and lut groups reset.
void invalidateFormats(graphics::FramebufferTextureFormats &f)
{
    graphics::InternalColorFormatParam *internals[] = {
        &f.colorInternalFormat,      &f.monochromeInternalFormat, &f.depthInternalFormat,
        &f.depthImageInternalFormat, &f.lutInternalFormat,        &f.noiseInternalFormat};
    graphics::ColorFormatParam *formats[] = {&f.colorFormat, &f.monochromeFormat,
                                             &f.depthFormat, &f.depthImageFormat,
                                             &f.lutFormat,   &f.noiseFormat};
    graphics::DatatypeParam *types[] = {&f.colorType,      &f.monochromeType, &f.depthType,
                                        &f.depthImageType, &f.lutType,        &f.noiseType};
    for (auto *p : internals)
        p->reset();
    for (auto *p : formats)
        p->reset();
    for (auto *p : types)
        p->reset();
}

// The groups desktop OpenGL and OpenGL ES 3 share.
void setOpenGLFormats(graphics::FramebufferTextureFormats &f)
{
    f.colorInternalFormat = GL_RGBA8;
    f.colorFormat = GL_RGBA;
    f.colorType = GL_UNSIGNED_BYTE;
    f.colorFormatBytes = 4;
    f.monochromeInternalFormat = GL_R8;
    f.monochromeFormat = GL_RED;
    f.monochromeType = GL_UNSIGNED_BYTE;
    f.monochromeFormatBytes = 1;
    // depthType is left out on purpose of this shared part, because the two callers differ: float
    // on desktop, unsigned int on ES 3. Both take 4 bytes per pixel in client memory, hence
    // depthFormatBytes 4 for a 24-bit internal format.
    f.depthInternalFormat = GL_DEPTH_COMPONENT24;
    f.depthFormat = GL_DEPTH_COMPONENT;
    f.depthFormatBytes = 4;
    f.depthImageInternalFormat = GL_R32F;
    f.depthImageFormat = GL_RED;
    f.depthImageType = GL_FLOAT;
    f.depthImageFormatBytes = 4;
    f.lutInternalFormat = GL_R32UI;
    f.lutFormat = GL_RED_INTEGER;
    f.lutType = GL_UNSIGNED_INT;
    f.lutFormatBytes = 4;
    f.noiseInternalFormat = GL_R8;
    f.noiseFormat = GL_RED;
    f.noiseType = GL_UNSIGNED_BYTE;
    f.noiseFormatBytes = 1;
}

struct FramebufferTextureFormatsOpenGL : public graphics::FramebufferTextureFormats
{
    FramebufferTextureFormatsOpenGL()
    {
        invalidateFormats(*this);
    }
    void init() override
    {
        setOpenGLFormats(*this);
        depthType = GL_FLOAT;
    }
};

struct FramebufferTextureFormatsGLES3 : public graphics::FramebufferTextureFormats
{
    explicit FramebufferTextureFormatsGLES3(const GLInfo &glinfo) : m_glinfo(glinfo)
    {
        invalidateFormats(*this);
    }
    void init() override
    {
        setOpenGLFormats(*this);
        depthType = GL_UNSIGNED_INT;
        // This has to follow setOpenGLFormats, which would otherwise overwrite it. colorFormat
        // stays GL_RGBA, so a pixel is four floats of 4 bytes, 16 in all, and a 320 x 240 colour
        // image grows from 307200 to 1228800 bytes.
        if (m_glinfo.renderer == Renderer::Adreno530)
        {
            // This renderer's colour buffers use a float format.
            colorInternalFormat = GL_RGBA32F;
            colorType = GL_FLOAT;
            colorFormatBytes = 16;
        }
    }
    // Held by reference, so the GLInfo must outlive this object.
    const GLInfo &m_glinfo;
};

struct FramebufferTextureFormatsGLES2 : public graphics::FramebufferTextureFormats
{
    explicit FramebufferTextureFormatsGLES2(const GLInfo &glinfo) : m_glinfo(glinfo)
    {
        invalidateFormats(*this);
    }
    void init() override
    {
        if (Utils::isExtensionSupported(m_glinfo, "GL_OES_rgb8_rgba8"))
        {
            // ES 2 texture uploads require the internal format to equal the format, which is why
            // the unsized name appears in both places.
            colorInternalFormat = GL_RGBA;
            colorFormat = GL_RGBA;
            colorType = GL_UNSIGNED_BYTE;
            colorFormatBytes = 4;
        }
        else
        {
            // The fallback packs three channels into 16 bits, giving 2 bytes per pixel and no
            // alpha channel.
            colorInternalFormat = GL_RGB;
            colorFormat = GL_RGB;
            colorType = GL_UNSIGNED_SHORT_5_6_5;
            colorFormatBytes = 2;
        }
        // Core ES 2 has no red-only format, so the monochrome group uses packed RGB at 2 bytes per
        // pixel instead of the single byte used elsewhere.
        monochromeInternalFormat = GL_RGB;
        monochromeFormat = GL_RGB;
        monochromeType = GL_UNSIGNED_SHORT_5_6_5;
        monochromeFormatBytes = 2;
        if (Utils::isExtensionSupported(m_glinfo, "GL_OES_depth_texture"))
        {
            depthInternalFormat = GL_DEPTH_COMPONENT;
            depthFormatBytes = 4;
        }
        else
        {
            // Without the extension depth cannot live in a texture, and this is the sized depth
            // format that core ES 2 offers for renderbuffers.
            depthInternalFormat = GL_DEPTH_COMPONENT16;
            depthFormatBytes = 2;
        }
        depthFormat = GL_DEPTH_COMPONENT;
        depthType = GL_UNSIGNED_INT;
        noiseInternalFormat = GL_LUMINANCE;
        noiseFormat = GL_LUMINANCE;
        noiseType = GL_UNSIGNED_BYTE;
        noiseFormatBytes = 1;
    }
    const GLInfo &m_glinfo;
};

} // namespace

// Both arguments are kept by reference and must outlive the factory. Objects it hands out also
// keep pointers to the cached binders, so these must stay alive as long as those objects do.
BufferManipulationObjectFactory::BufferManipulationObjectFactory(const GLInfo &glinfo,
                                                                 CachedFunctions &cachedFunctions)
    : m_glInfo(glinfo), m_cachedFunctions(cachedFunctions)
{
}

CreateFramebufferObject *BufferManipulationObjectFactory::getCreateFramebufferObject() const
{
    return new GenFramebuffer;
}

CreateRenderbuffer *BufferManipulationObjectFactory::getCreateRenderbuffer() const
{
    return new GenRenderbuffer;
}

InitRenderbuffer *BufferManipulationObjectFactory::getInitRenderbuffer() const
{
    return new RenderbufferStorage(m_cachedFunctions.getCachedBindRenderbuffer());
}

AddFramebufferRenderTarget *BufferManipulationObjectFactory::getAddFramebufferRenderTarget() const
{
    return new AddFramebufferTexture2D(m_cachedFunctions.getCachedBindFramebuffer());
}

// Null on ES 2, which has no pixel pack buffers in its core, so callers must check the result
// before using it.
CreatePixelReadBuffer *BufferManipulationObjectFactory::createPixelReadBuffer() const
{
    if (m_glInfo.isGLES2)
        return nullptr;
    return new CreatePixelReadBufferT(m_cachedFunctions.getCachedBindBuffer());
}

// Unlike createPixelReadBuffer, this gives ES 2 a working object whose blit reports failure, so
// callers test the result of the blit and not the pointer.
BlitFramebuffers *BufferManipulationObjectFactory::getBlitFramebuffers() const
{
    if (m_glInfo.isGLES2)
        return new DummyBlitFramebuffers;
    return new BlitFramebuffersImpl(
        m_cachedFunctions.getCachedBindFramebuffer(),
        m_cachedFunctions.getCachedEnable(graphics::enable::SCISSOR_TEST), m_glInfo.renderer);
}

graphics::FramebufferTextureFormats *
BufferManipulationObjectFactory::getFramebufferTextureFormats() const
{
    graphics::FramebufferTextureFormats *formats = nullptr;
    // Desktop is settled first; the ES 2 test then separates the two remaining ES variants.
    if (!m_glInfo.isGLESX)
        formats = new FramebufferTextureFormatsOpenGL;
    else if (m_glInfo.isGLES2)
        formats = new FramebufferTextureFormatsGLES2(m_glInfo);
    else
        formats = new FramebufferTextureFormatsGLES3(m_glInfo);
    // Constructors only reset the groups, so this call is what makes the table usable. Callers
    // receive it already filled.
    formats->init();
    return formats;
}

} // namespace opengl
