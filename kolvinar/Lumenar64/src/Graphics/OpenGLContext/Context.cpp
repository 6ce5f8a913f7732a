/*
 * Forwards the renderer's graphics calls to an opengl::ContextImpl held in m_impl, and adds
 * bookkeeping to those that draw or fill textures. The forwarders use m_impl without a check, so
 * they may run only between init() and destroy(). Draws, clears, blits and attachments are noted
 * against a framebuffer, and frame_split counts most draws and clears. The draw framebuffer is
 * tracked in m_drawBinding as calls change it, so a call that changes the binding must update that
 * field too. The static feature flags are filled once by init() and read without an instance.
 */
#include "Graphics/Context.h"

#include "FrameSplit.h"
#include "Graphics/OpenGLContext/opengl_ContextImpl.h"

using namespace graphics;

// The shared instance. It has no implementation until init() makes one, so constructing it at
// program start needs no current GL context.
Context gfxContext;

// These flags stay false until init() has asked the implementation, so code that tests them
// earlier takes the path without the feature. destroy() leaves them as they are.
bool Context::Multisampling = false;
bool Context::BlitFramebuffer = false;
bool Context::WeakBlitFramebuffer = false;
bool Context::DepthFramebufferTextures = false;
bool Context::ShaderProgramBinary = false;
bool Context::ImageTextures = false;
bool Context::IntegerTextures = false;
bool Context::ClipControl = false;
bool Context::FramebufferFetch = false;
bool Context::TextureBarrier = false;
bool Context::EglImage = false;
bool Context::EglImageFramebuffer = false;
bool Context::EdgeCoverage = false;
// Stays 0 where EdgeCoverage is false, so a nonzero value also implies that edge coverage is
// supported.
u32 Context::EdgePlanes = 0;

Context::Context() = default;

Context::~Context() = default;

void Context::init()
{
    m_impl.reset(new opengl::ContextImpl);
    // The implementation is initialised before it is asked for its texture formats and features;
    // keep the queries below this call.
    m_impl->init();
    // m_fbTexFormats takes ownership of the returned object; a second init() replaces it, which
    // ends references handed out by getFramebufferTextureFormats().
    m_fbTexFormats.reset(m_impl->getFramebufferTextureFormats());
    // The position in this array is the numeric value of the SpecialFeatures enumerator that is
    // queried: index 4, for example, stores the answer for SpecialFeatures(4) in
    // ShaderProgramBinary. A new feature needs its flag at the matching position and a higher loop
    // bound below, otherwise flags receive each other's answers or are not filled at all.
    bool *const flags[] = {&Multisampling,
                           &BlitFramebuffer,
                           &WeakBlitFramebuffer,
                           &DepthFramebufferTextures,
                           &ShaderProgramBinary,
                           &ImageTextures,
                           &IntegerTextures,
                           &ClipControl,
                           &FramebufferFetch,
                           &TextureBarrier,
                           &EglImage,
                           &EglImageFramebuffer,
                           &EdgeCoverage};
    for (u32 i = 0; i < 13; ++i)
        *flags[i] = m_impl->isSupported(SpecialFeatures(i));
    EdgePlanes = EdgeCoverage ? m_impl->edgePlanes() : 0;
}

void Context::destroy()
{
    // Makes a second destroy(), or one without an init(), do nothing.
    if (!m_impl)
        return;
    m_impl->destroy();
    m_impl.reset();
}

// Looks the framebuffer up without inserting it, so asking about one with no recorded work gives 0
// and leaves the map unchanged.
u64 Context::drawWorkOn(ObjectHandle framebuffer) const
{
    const auto it = m_targetWork.find(static_cast<u32>(framebuffer));
    return it != m_targetWork.end() ? it->second : 0;
}

void Context::setClampMode(ClampMode mode)
{
    m_impl->setClampMode(mode);
}
ClampMode Context::getClampMode()
{
    return m_impl->getClampMode();
}
void Context::enable(EnableParam parameter, bool enable)
{
    m_impl->enable(parameter, enable);
}
u32 Context::isEnabled(EnableParam parameter)
{
    return m_impl->isEnabled(parameter);
}
void Context::cullFace(CullModeParam mode)
{
    m_impl->cullFace(mode);
}
void Context::enableDepthWrite(bool enable)
{
    m_impl->enableDepthWrite(enable);
}
void Context::setDepthCompare(CompareParam mode)
{
    m_impl->setDepthCompare(mode);
}
void Context::setViewport(s32 x, s32 y, s32 width, s32 height)
{
    m_impl->setViewport(x, y, width, height);
}
void Context::setScissor(s32 x, s32 y, s32 width, s32 height)
{
    m_impl->setScissor(x, y, width, height);
}
void Context::setBlending(BlendParam sfactor, BlendParam dfactor)
{
    m_impl->setBlending(sfactor, dfactor);
}
void Context::setBlending(BlendParam sfactor, BlendParam dfactor, BlendParam sfactorAlpha,
                          BlendParam dfactorAlpha)
{
    m_impl->setBlending(sfactor, dfactor, sfactorAlpha, dfactorAlpha);
}
void Context::setBlendColor(f32 red, f32 green, f32 blue, f32 alpha)
{
    m_impl->setBlendColor(red, green, blue, alpha);
}
void Context::clearColorBuffer(f32 red, f32 green, f32 blue, f32 alpha)
{
    noteDraw();
    frame_split::countClear();
    m_impl->clearColorBuffer(red, green, blue, alpha);
}
// Unlike the clears, this notes and counts the draw only after the implementation has accepted it.
// On false nothing is recorded, so a caller that then fills the rectangle through another draw
// call does not have it counted twice.
bool Context::fillColorRect(f32 x0, f32 y0, f32 x1, f32 y1, const f32 color[4])
{
    if (!m_impl->fillColorRect(x0, y0, x1, y1, color))
        return false;
    noteDraw();
    frame_split::countClear();
    return true;
}
void Context::clearDepthBuffer()
{
    noteDraw();
    frame_split::countClear();
    m_impl->clearDepthBuffer();
}
void Context::setPolygonOffset(f32 factor, f32 units)
{
    m_impl->setPolygonOffset(factor, units);
}
ObjectHandle Context::createTexture(Parameter target)
{
    return m_impl->createTexture(target);
}
void Context::deleteTexture(ObjectHandle name)
{
    m_impl->deleteTexture(name);
}
void Context::init2DTexture(const InitTextureParams &params)
{
    noteTexture();
    m_impl->init2DTexture(params);
}
void Context::update2DTexture(const UpdateTextureDataParams &params)
{
    noteTexture();
    m_impl->update2DTexture(params);
}
void Context::setTextureParameters(const TexParameters &parameters)
{
    m_impl->setTextureParameters(parameters);
}
void Context::bindTexture(const BindTextureParameters &bindParams)
{
    m_impl->bindTexture(bindParams);
}
void Context::setTextureUnpackAlignment(s32 param)
{
    m_impl->setTextureUnpackAlignment(param);
}
s32 Context::getTextureUnpackAlignment()
{
    return m_impl->getTextureUnpackAlignment();
}
s32 Context::getMaxTextureSize()
{
    return m_impl->getMaxTextureSize();
}
void Context::bindImageTexture(const BindImageTextureParameters &params)
{
    m_impl->bindImageTexture(params);
}
u32 Context::convertInternalTextureFormat(u32 format)
{
    return m_impl->convertInternalTextureFormat(format);
}
void Context::textureBarrier()
{
    m_impl->textureBarrier();
}
const FramebufferTextureFormats &Context::getFramebufferTextureFormats()
{
    return *m_fbTexFormats;
}
ObjectHandle Context::createFramebuffer()
{
    return m_impl->createFramebuffer();
}
// GL may hand a deleted framebuffer's name out again, so its work entry goes with it; otherwise a
// new framebuffer would start with the old one's work. Deleting the bound framebuffer also makes
// GL fall back to the default one, which the reset of m_drawBinding follows.
void Context::deleteFramebuffer(ObjectHandle name)
{
    m_targetWork.erase(static_cast<u32>(name));
    if (m_drawBinding == name)
        m_drawBinding = ObjectHandle::null;
    m_impl->deleteFramebuffer(name);
}
void Context::bindFramebuffer(BufferTargetParam target, ObjectHandle name)
{
    // Any target other than READ_FRAMEBUFFER changes where draws go, the combined read and draw
    // target included. A read binding leaves both fields alone.
    if (target != bufferTarget::READ_FRAMEBUFFER)
    {
        m_drawTarget = name;
        m_drawBinding = name;
    }
    m_impl->bindFramebuffer(target, name);
}
// Attaching counts as work on the framebuffer whatever the target, since its contents change with
// the attachment. The binding is tracked separately and follows only when the target is not the
// read one.
void Context::addFrameBufferRenderTarget(const FrameBufferRenderTarget &params)
{
    noteTexture();
    noteDrawInto(params.bufferHandle);
    if (params.bufferTarget != bufferTarget::READ_FRAMEBUFFER)
        m_drawBinding = params.bufferHandle;
    m_impl->addFrameBufferRenderTarget(params);
}
ObjectHandle Context::createRenderbuffer()
{
    return m_impl->createRenderbuffer();
}
void Context::initRenderbuffer(const InitRenderbufferParams &params)
{
    m_impl->initRenderbuffer(params);
}
bool Context::blitFramebuffers(const BlitFramebuffersParams &params)
{
    noteDrawInto(params.drawBuffer);
    // The blit leaves its draw buffer as the tracked binding. This and the note above happen
    // before the result is known, so they hold for a blit that returns false as well.
    m_drawBinding = params.drawBuffer;
    return m_impl->blitFramebuffers(params);
}
void Context::setDrawBuffers(u32 count)
{
    m_impl->setDrawBuffers(count);
}
PixelReadBuffer *Context::createPixelReadBuffer(size_t sizeInBytes)
{
    return m_impl->createPixelReadBuffer(sizeInBytes);
}
ColorBufferReader *Context::createColorBufferReader(CachedTexture *texture)
{
    return m_impl->createColorBufferReader(texture);
}
bool Context::isCombinerProgramBuilderObsolete()
{
    return m_impl->isCombinerProgramBuilderObsolete();
}
void Context::resetCombinerProgramBuilder()
{
    m_impl->resetCombinerProgramBuilder();
}
// The combiners are not const because the GLSL builder rewrites their stage operands in place: in
// one-cycle mode, for instance, texel 1 becomes texel 0. Do not reuse them as the original combine
// afterwards. That builder returns a newly allocated program even when compiling or linking
// failed, with the failure stored in it.
CombinerProgram *Context::createCombinerProgram(Combiner &color, Combiner &alpha,
                                                const CombinerKey &key)
{
    return m_impl->createCombinerProgram(color, alpha, key);
}
bool Context::saveShadersStorage(const Combiners &combiners)
{
    return m_impl->saveShadersStorage(combiners);
}
bool Context::loadShadersStorage(Combiners &combiners)
{
    return m_impl->loadShadersStorage(combiners);
}
ShaderProgram *Context::createDepthFogShader()
{
    return m_impl->createDepthFogShader();
}
TexrectDrawerShaderProgram *Context::createTexrectDrawerDrawShader()
{
    return m_impl->createTexrectDrawerDrawShader();
}
ShaderProgram *Context::createTexrectDrawerClearShader()
{
    return m_impl->createTexrectDrawerClearShader();
}
ShaderProgram *Context::createTexrectUpscaleCopyShader()
{
    return m_impl->createTexrectUpscaleCopyShader();
}
ShaderProgram *Context::createTexrectColorAndDepthUpscaleCopyShader()
{
    return m_impl->createTexrectColorAndDepthUpscaleCopyShader();
}
ShaderProgram *Context::createTexrectDownscaleCopyShader()
{
    return m_impl->createTexrectDownscaleCopyShader();
}
ShaderProgram *Context::createTexrectColorAndDepthDownscaleCopyShader()
{
    return m_impl->createTexrectColorAndDepthDownscaleCopyShader();
}
ShaderProgram *Context::createGammaCorrectionShader()
{
    return m_impl->createGammaCorrectionShader();
}
ShaderProgram *Context::createOrientationCorrectionShader()
{
    return m_impl->createOrientationCorrectionShader();
}
ShaderProgram *Context::createFXAAShader()
{
    return m_impl->createFXAAShader();
}

ShaderProgram *Context::createViAntiAliasShader()
{
    return m_impl->createViAntiAliasShader();
}
TextDrawerShaderProgram *Context::createTextDrawerShader()
{
    return m_impl->createTextDrawerShader();
}
void Context::resetShaderProgram()
{
    m_impl->resetShaderProgram();
}
// Triangles hand their parameters to the frame counter, whereas drawRects() and drawLine() each
// count as one plain draw.
void Context::drawTriangles(const DrawTriangleParameters &params)
{
    noteDraw();
    frame_split::countTriangles(params);
    m_impl->drawTriangles(params);
}
void Context::drawRects(const DrawRectParameters &params)
{
    noteDraw();
    frame_split::countDraw();
    m_impl->drawRects(params);
}
void Context::drawLine(f32 width, SPVertex *vertices)
{
    noteDraw();
    frame_split::countDraw();
    m_impl->drawLine(width, vertices);
}
f32 Context::getMaxLineWidth()
{
    return m_impl->getMaxLineWidth();
}
bool Context::isError() const
{
    return m_impl->isError();
}
bool Context::isFramebufferError() const
{
    return m_impl->isFramebufferError();
}
void Context::finishWork()
{
    m_impl->finishWork();
}

void Context::fenceLeftDrawData()
{
    m_impl->fenceLeftDrawData();
}

// Noted as work on the target like clearDepthBuffer(), but not counted as a clear by frame_split.
void Context::clearDepthAttachment()
{
    noteDraw();
    m_impl->clearDepthAttachment();
}
