#include "Graphics/OpenGLContext/opengl_ContextImpl.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Graphics/OpenGLContext/GLSL/glsl_CombinerProgramBuilder.h"
#include "Graphics/OpenGLContext/GLSL/glsl_CombinerProgramImpl.h"
#include "Graphics/OpenGLContext/GLSL/glsl_FixedPrograms.h"
#include "Graphics/OpenGLContext/GLSL/glsl_ShaderStorage.h"
#include "Graphics/OpenGLContext/ThreadedOpenGl/opengl_Wrapper.h"
#include "Graphics/OpenGLContext/opengl_ColorBufferReaders.h"
#include "Graphics/OpenGLContext/opengl_Utils.h"

namespace opengl
{

ContextImpl::ContextImpl() = default;

ContextImpl::~ContextImpl() = default;

void ContextImpl::init()
{
    m_clampMode = graphics::ClampMode::ClippingEnabled;
    m_glInfo.init();
    if (m_glInfo.isGLES2)
    {
        graphics::bufferTarget::DRAW_FRAMEBUFFER = graphics::bufferTarget::FRAMEBUFFER;
        graphics::bufferTarget::READ_FRAMEBUFFER = graphics::bufferTarget::FRAMEBUFFER;
    }
    if (!m_cachedFunctions)
        m_cachedFunctions.reset(new CachedFunctions(m_glInfo));

    {
        TextureManipulationObjectFactory factory(m_glInfo, *m_cachedFunctions);
        m_createTexture.reset(factory.getCreate2DTexture());
        m_init2DTexture.reset(factory.getInit2DTexture());
        m_update2DTexture.reset(factory.getUpdate2DTexture());
        m_set2DTextureParameters.reset(factory.getSet2DTextureParameters());
    }
    {
        BufferManipulationObjectFactory factory(m_glInfo, *m_cachedFunctions);
        m_fbTexFormats.reset(factory.getFramebufferTextureFormats());
        m_createFramebuffer.reset(factory.getCreateFramebufferObject());
        m_createRenderbuffer.reset(factory.getCreateRenderbuffer());
        m_initRenderbuffer.reset(factory.getInitRenderbuffer());
        m_addFramebufferRenderTarget.reset(factory.getAddFramebufferRenderTarget());
        m_createPixelReadBuffer.reset(factory.createPixelReadBuffer());
        m_blitFramebuffers.reset(factory.getBlitFramebuffers());
    }

    m_graphicsDrawer.reset();
    const bool buffered = !m_glInfo.isGLESX || (m_glInfo.bufferStorage && m_glInfo.version() > 31);
    if (buffered)
        m_graphicsDrawer.reset(new BufferedDrawer(m_glInfo,
                                                  m_cachedFunctions->getCachedVertexAttribArray(),
                                                  m_cachedFunctions->getCachedBindBuffer()));
    else
        m_graphicsDrawer.reset(
            new UnbufferedDrawer(m_glInfo, m_cachedFunctions->getCachedVertexAttribArray()));
    // The triangle programs read edge records from integer attributes, which the buffered drawer
    // gives them.
    m_edgeCoverage = buffered && !m_glInfo.isGLES2;

    resetCombinerProgramBuilder();
}

void ContextImpl::destroy()
{
    m_createTexture.reset();
    m_init2DTexture.reset();
    m_set2DTextureParameters.reset();
    m_createFramebuffer.reset();
    m_createRenderbuffer.reset();
    m_initRenderbuffer.reset();
    m_addFramebufferRenderTarget.reset();
    m_graphicsDrawer.reset();
    // The special shaders' factory points into the builder's parts: it goes first.
    m_specialShadersFactory.reset();
    m_combinerProgramBuilder.reset();
    m_cachedFunctions.reset();
}

void ContextImpl::setClampMode(graphics::ClampMode mode)
{
    if (!m_glInfo.isGLESX)
    {
        CachedEnable *depthClamp =
            m_cachedFunctions->getCachedEnable(graphics::enable::DEPTH_CLAMP);
        CachedEnable *clipDistance =
            m_cachedFunctions->getCachedEnable(graphics::enable::CLIP_DISTANCE0);
        switch (mode)
        {
            case graphics::ClampMode::ClippingEnabled:
                depthClamp->enable(false);
                clipDistance->enable(false);
                break;
            case graphics::ClampMode::NoNearPlaneClipping:
                depthClamp->enable(true);
                clipDistance->enable(true);
                break;
            case graphics::ClampMode::NoClipping:
                depthClamp->enable(true);
                clipDistance->enable(false);
                break;
        }
    }
    m_clampMode = mode;
}

void ContextImpl::enable(graphics::EnableParam parameter, bool enable)
{
    m_cachedFunctions->getCachedEnable(parameter)->enable(enable);
}

u32 ContextImpl::isEnabled(graphics::EnableParam parameter)
{
    return m_cachedFunctions->getCachedEnable(parameter)->get();
}

void ContextImpl::cullFace(graphics::CullModeParam mode)
{
    m_cachedFunctions->getCachedCullFace()->setCullFace(mode);
}

void ContextImpl::enableDepthWrite(bool enable)
{
    m_cachedFunctions->getCachedDepthMask()->setDepthMask(enable);
}

void ContextImpl::setDepthCompare(graphics::CompareParam mode)
{
    m_cachedFunctions->getCachedDepthCompare()->setDepthCompare(mode);
}

void ContextImpl::setViewport(s32 x, s32 y, s32 width, s32 height)
{
    m_cachedFunctions->getCachedViewport()->setViewport(x, y, width, height);
}

void ContextImpl::setScissor(s32 x, s32 y, s32 width, s32 height)
{
    m_cachedFunctions->getCachedScissor()->setScissor(x, y, width, height);
}

void ContextImpl::setBlending(graphics::BlendParam sfactor, graphics::BlendParam dfactor)
{
    m_cachedFunctions->getCachedBlending()->setBlending(sfactor, dfactor);
}

void ContextImpl::setBlending(graphics::BlendParam sfactor, graphics::BlendParam dfactor,
                              graphics::BlendParam sfactorAlpha, graphics::BlendParam dfactorAlpha)
{
    m_cachedFunctions->getCachedBlending()->setBlending(sfactor, dfactor, sfactorAlpha,
                                                        dfactorAlpha);
}

void ContextImpl::setBlendColor(f32 red, f32 green, f32 blue, f32 alpha)
{
    m_cachedFunctions->getCachedBlendColor()->setBlendColor(red, green, blue, alpha);
}

void ContextImpl::clearColorBuffer(f32 red, f32 green, f32 blue, f32 alpha)
{
    CachedEnable *scissor = m_cachedFunctions->getCachedEnable(graphics::enable::SCISSOR_TEST);
    scissor->enable(false);
    if (m_glInfo.isGLES2)
    {
        m_cachedFunctions->getCachedClearColor()->setClearColor(red, green, blue, alpha);
        FunctionWrapper::wrClear(GL_COLOR_BUFFER_BIT);
    }
    else
    {
        const GLfloat color[4] = {red, green, blue, alpha};
        FunctionWrapper::wrClearBufferfv(GL_COLOR, 0, color);
    }
    scissor->enable(true);
}

namespace
{

// The first pixel whose centre lies at or past an edge of a rectangle at window coordinate w;
// false when the edge runs within a thousandth of a pixel of the centres (the rasteriser's rule
// decides who owns those) or lies far outside any framebuffer.
bool firstPixelPast(f32 w, s32 &pixel)
{
    const double c = double(w) - 0.5;
    if (!(c > -65536.0 && c < 65536.0) || std::fabs(c - std::floor(c + 0.5)) < 1.0 / 1024.0)
        return false;
    pixel = s32(std::ceil(c));
    return true;
}

} // namespace

bool ContextImpl::fillColorRect(f32 x0, f32 y0, f32 x1, f32 y1, const f32 color[4])
{
    if (m_glInfo.isGLES2)
        return false;
    // A cached switch not known reads as neither 0 nor 1.
    const u32 blend = m_cachedFunctions->getCachedEnable(graphics::enable::BLEND)->get();
    const u32 depth = m_cachedFunctions->getCachedEnable(graphics::enable::DEPTH_TEST)->get();
    const u32 clip = m_cachedFunctions->getCachedEnable(graphics::enable::CLIP_DISTANCE0)->get();
    CachedEnable *scissorTest = m_cachedFunctions->getCachedEnable(graphics::enable::SCISSOR_TEST);
    const u32 scissorOn = scissorTest->get();
    // GLES has no clip distances (the switch is never set there).
    if (blend != 0 || depth != 0 || (!m_glInfo.isGLESX && clip != 0) || scissorOn > 1)
        return false;
    s32 vx = 0, vy = 0, vw = 0, vh = 0;
    if (!m_cachedFunctions->getCachedViewport()->get(vx, vy, vw, vh) || vw <= 0 || vh <= 0)
        return false;
    const auto toWindow = [](f32 c, s32 origin, s32 size)
    { return f32(origin) + (c + 1.0f) * 0.5f * f32(size); };
    s32 left = 0, right = 0, bottom = 0, top = 0;
    if (!firstPixelPast(toWindow(std::min(x0, x1), vx, vw), left) ||
        !firstPixelPast(toWindow(std::max(x0, x1), vx, vw), right) ||
        !firstPixelPast(toWindow(std::min(y0, y1), vy, vh), bottom) ||
        !firstPixelPast(toWindow(std::max(y0, y1), vy, vh), top))
        return false;
    // The viewport bounds the draw as well (its clip volume), as does the scissor when it is on.
    left = std::max(left, vx);
    right = std::min(right, vx + vw);
    bottom = std::max(bottom, vy);
    top = std::min(top, vy + vh);
    CachedScissor *box = m_cachedFunctions->getCachedScissor();
    s32 sx = 0, sy = 0, sw = 0, sh = 0;
    const bool boxKnown = box->get(sx, sy, sw, sh);
    if (scissorOn != 0)
    {
        if (!boxKnown)
            return false;
        left = std::max(left, sx);
        right = std::min(right, sx + std::max(sw, 0));
        bottom = std::max(bottom, sy);
        top = std::min(top, sy + std::max(sh, 0));
    }
    if (right <= left || top <= bottom)
        return true;
    box->setScissor(left, bottom, right - left, top - bottom);
    scissorTest->enable(true);
    const GLfloat c[4] = {std::clamp(color[0], 0.0f, 1.0f), std::clamp(color[1], 0.0f, 1.0f),
                          std::clamp(color[2], 0.0f, 1.0f), std::clamp(color[3], 0.0f, 1.0f)};
    FunctionWrapper::wrClearBufferfv(GL_COLOR, 0, c);
    if (boxKnown)
        box->setScissor(sx, sy, sw, sh);
    scissorTest->enable(scissorOn != 0);
    return true;
}

// The whole depth of the bound framebuffer cleared: the scissor off, the depth mask on (PowerVR's
// drivers clear with it off first).
void ContextImpl::_clearWholeDepth()
{
    m_cachedFunctions->getCachedEnable(graphics::enable::SCISSOR_TEST)->enable(false);
    CachedDepthMask *depthMask = m_cachedFunctions->getCachedDepthMask();
    if (m_glInfo.renderer == Renderer::PowerVR)
    {
        depthMask->setDepthMask(false);
        FunctionWrapper::wrClear(GL_DEPTH_BUFFER_BIT);
    }
    depthMask->setDepthMask(true);
    FunctionWrapper::wrClear(GL_DEPTH_BUFFER_BIT);
}

void ContextImpl::clearDepthBuffer()
{
    _clearWholeDepth();
    m_cachedFunctions->getCachedEnable(graphics::enable::SCISSOR_TEST)->enable(true);
}

void ContextImpl::clearDepthAttachment()
{
    CachedEnable *scissor = m_cachedFunctions->getCachedEnable(graphics::enable::SCISSOR_TEST);
    CachedDepthMask *depthMask = m_cachedFunctions->getCachedDepthMask();
    // A cached switch not known reads as neither 0 nor 1, and stays as the clear leaves it.
    const u32 scissorOn = scissor->get();
    const u32 maskOn = depthMask->get();
    _clearWholeDepth();
    if (scissorOn <= 1)
        scissor->enable(scissorOn != 0);
    if (maskOn <= 1)
        depthMask->setDepthMask(maskOn != 0);
}

void ContextImpl::setPolygonOffset(f32 factor, f32 units)
{
    FunctionWrapper::wrPolygonOffset(factor, units);
}

graphics::ObjectHandle ContextImpl::createTexture(graphics::Parameter target)
{
    return m_createTexture->createTexture(target);
}

void ContextImpl::deleteTexture(graphics::ObjectHandle name)
{
    const u32 glName = u32(name);
    FunctionWrapper::wrDeleteTextures(1, &glName);
    m_init2DTexture->reset(name);
    m_cachedFunctions->getTexParams()->erase(glName);
}

namespace
{

// A 5-bit channel widened as the RDP widens it, by repeating its top bits: (c << 3) | (c >> 2).
// GL's own conversion (c * 255 / 31, rounded) is a step brighter for some values (3, 7, 28 ...)
// and a step darker for others.
inline u8 widen5(u32 c)
{
    return static_cast<u8>((c << 3) | (c >> 2));
}

} // namespace

// RGBA5551 texels (the console's RGBA16 texels and palette entries) are uploaded as RGBA8 with
// each channel widened as the RDP does it, so that the picture shows the console's 8-bit values.
void ContextImpl::init2DTexture(const graphics::Context::InitTextureParams &params)
{
    if (u32(params.dataType) != GL_UNSIGNED_SHORT_5_5_5_1 || params.msaaLevel != 0)
    {
        m_init2DTexture->init2DTexture(params);
        return;
    }
    graphics::Context::InitTextureParams wide = params;
    wide.internalFormat = graphics::InternalColorFormatParam(m_glInfo.isGLES2 ? GL_RGBA : GL_RGBA8);
    wide.format = graphics::ColorFormatParam(GL_RGBA);
    wide.dataType = graphics::DatatypeParam(GL_UNSIGNED_BYTE);
    if (params.data != nullptr)
    {
        const size_t align =
            size_t(std::max(1, m_cachedFunctions->getCachedTextureUnpackAlignment()->alignment()));
        const auto stride = [align](size_t bytes) { return (bytes + align - 1) / align * align; };
        const size_t from = stride(size_t(params.width) * 2), to = stride(size_t(params.width) * 4);
        m_widened.assign(to * params.height, 0);
        const u8 *src = static_cast<const u8 *>(params.data);
        for (u32 y = 0; y < params.height; ++y)
        {
            for (u32 x = 0; x < params.width; ++x)
            {
                u16 v;
                std::memcpy(&v, src + y * from + x * 2, 2);
                u8 *out = &m_widened[y * to + x * 4];
                out[0] = widen5((v >> 11) & 31);
                out[1] = widen5((v >> 6) & 31);
                out[2] = widen5((v >> 1) & 31);
                out[3] = (v & 1) != 0 ? 255 : 0;
            }
        }
        wide.data = m_widened.data();
    }
    m_init2DTexture->init2DTexture(wide);
}

void ContextImpl::update2DTexture(const graphics::Context::UpdateTextureDataParams &params)
{
    m_update2DTexture->update2DTexture(params);
}

void ContextImpl::setTextureParameters(const graphics::Context::TexParameters &parameters)
{
    m_set2DTextureParameters->setTextureParameters(parameters);
}

void ContextImpl::bindTexture(const graphics::Context::BindTextureParameters &bindParams)
{
    m_cachedFunctions->getCachedBindTexture()->bind(bindParams.textureUnitIndex, bindParams.target,
                                                    bindParams.texture);
}

void ContextImpl::setTextureUnpackAlignment(s32 param)
{
    m_cachedFunctions->getCachedTextureUnpackAlignment()->setTextureUnpackAlignment(param);
}

s32 ContextImpl::getTextureUnpackAlignment()
{
    GLint unpackAlignment = 0;
    FunctionWrapper::wrGetIntegerv(GL_UNPACK_ALIGNMENT, &unpackAlignment);
    return unpackAlignment;
}

s32 ContextImpl::getMaxTextureSize()
{
    GLint maxTextureSize = 0;
    FunctionWrapper::wrGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxTextureSize);
    return maxTextureSize;
}

void ContextImpl::bindImageTexture(const graphics::Context::BindImageTextureParameters &params)
{
    FunctionWrapper::wrBindImageTexture(u32(params.imageUnit), u32(params.texture), 0, GL_FALSE, 0,
                                        u32(params.accessMode), u32(params.textureFormat));
}

u32 ContextImpl::convertInternalTextureFormat(u32 format)
{
    if (!m_glInfo.isGLES2)
        return format;
    switch (format)
    {
        case GL_RGB8:
            return GL_RGB;
        case GL_RGBA4:
        case GL_RGB5_A1:
        case GL_RGBA8:
            return GL_RGBA;
        default:
            return format;
    }
}

void ContextImpl::textureBarrier()
{
    if (m_glInfo.texture_barrier)
        FunctionWrapper::wrTextureBarrier();
    else if (m_glInfo.texture_barrierNV)
        FunctionWrapper::wrTextureBarrierNV();
}

graphics::FramebufferTextureFormats *ContextImpl::getFramebufferTextureFormats()
{
    return m_fbTexFormats.release();
}

graphics::ObjectHandle ContextImpl::createFramebuffer()
{
    return m_createFramebuffer->createFramebuffer();
}

void ContextImpl::deleteFramebuffer(graphics::ObjectHandle name)
{
    if (!name.isNotNull())
        return;
    const u32 glName = u32(name);
    FunctionWrapper::wrDeleteFramebuffers(1, &glName);
    m_cachedFunctions->getCachedBindFramebuffer()->reset();
}

void ContextImpl::bindFramebuffer(graphics::BufferTargetParam target, graphics::ObjectHandle name)
{
    if (m_glInfo.renderer == Renderer::VideoCore)
    {
        m_cachedFunctions->getCachedDepthMask()->setDepthMask(true);
        FunctionWrapper::wrClear(GL_DEPTH_BUFFER_BIT);
    }
    m_cachedFunctions->getCachedBindFramebuffer()->bind(target, name);
}

void ContextImpl::addFrameBufferRenderTarget(
    const graphics::Context::FrameBufferRenderTarget &params)
{
    m_addFramebufferRenderTarget->addFrameBufferRenderTarget(params);
}

graphics::ObjectHandle ContextImpl::createRenderbuffer()
{
    return m_createRenderbuffer->createRenderbuffer();
}

void ContextImpl::initRenderbuffer(const graphics::Context::InitRenderbufferParams &params)
{
    m_initRenderbuffer->initRenderbuffer(params);
}

bool ContextImpl::blitFramebuffers(const graphics::Context::BlitFramebuffersParams &params)
{
    return m_blitFramebuffers->blitFramebuffers(params);
}

void ContextImpl::setDrawBuffers(u32 count)
{
    const GLenum buffers[4] = {GL_COLOR_ATTACHMENT0, GL_COLOR_ATTACHMENT1, GL_COLOR_ATTACHMENT2,
                               GL_COLOR_ATTACHMENT3};
    FunctionWrapper::wrDrawBuffers(GLsizei(std::min<u32>(count, 4)), buffers);
}

graphics::PixelReadBuffer *ContextImpl::createPixelReadBuffer(size_t sizeInBytes)
{
    return m_createPixelReadBuffer ? m_createPixelReadBuffer->createPixelReadBuffer(sizeInBytes)
                                   : nullptr;
}

graphics::ColorBufferReader *ContextImpl::createColorBufferReader(CachedTexture *texture)
{
    if (m_glInfo.bufferStorage && m_glInfo.renderer != Renderer::Intel)
        return new ColorBufferReaderWithBufferStorage(texture,
                                                      m_cachedFunctions->getCachedBindBuffer());
    if (m_glInfo.isGLES2)
        return new ColorBufferReaderWithReadPixels(texture);
    return new ColorBufferReaderWithPixelBuffer(texture, m_cachedFunctions->getCachedBindBuffer());
}

bool ContextImpl::isCombinerProgramBuilderObsolete()
{
    return !m_combinerProgramBuilder || m_combinerProgramBuilder->isObsolete();
}

void ContextImpl::resetCombinerProgramBuilder()
{
    if (!isCombinerProgramBuilderObsolete())
        return;
    m_specialShadersFactory.reset();
    m_combinerProgramBuilder.reset(
        new glsl::CombinerProgramBuilder(m_glInfo, m_cachedFunctions->getCachedUseProgram()));
    m_specialShadersFactory.reset(new glsl::SpecialShadersFactory(
        m_glInfo, m_cachedFunctions->getCachedUseProgram(),
        m_combinerProgramBuilder->getVertexShaderHeader(),
        m_combinerProgramBuilder->getFragmentShaderHeader(),
        m_combinerProgramBuilder->getFragmentShaderEnd(), m_cachedFunctions->getCachedBlending()));
}

graphics::CombinerProgram *ContextImpl::createCombinerProgram(Combiner &color, Combiner &alpha,
                                                              const CombinerKey &key)
{
    return m_combinerProgramBuilder->buildCombinerProgram(color, alpha, key);
}

bool ContextImpl::saveShadersStorage(const graphics::Combiners &combiners)
{
    glsl::ShaderStorage storage(m_glInfo, m_cachedFunctions->getCachedUseProgram());
    return storage.saveShadersStorage(combiners);
}

bool ContextImpl::loadShadersStorage(graphics::Combiners &combiners)
{
    glsl::ShaderStorage storage(m_glInfo, m_cachedFunctions->getCachedUseProgram());
    return storage.loadShadersStorage(combiners);
}

graphics::ShaderProgram *ContextImpl::createDepthFogShader()
{
    return m_specialShadersFactory->createShadowMapShader();
}

graphics::TexrectDrawerShaderProgram *ContextImpl::createTexrectDrawerDrawShader()
{
    return m_specialShadersFactory->createTexrectDrawerDrawShader();
}

graphics::ShaderProgram *ContextImpl::createTexrectDrawerClearShader()
{
    return m_specialShadersFactory->createTexrectDrawerClearShader();
}

graphics::ShaderProgram *ContextImpl::createTexrectUpscaleCopyShader()
{
    return m_specialShadersFactory->createTexrectUpscaleCopyShader();
}

graphics::ShaderProgram *ContextImpl::createTexrectColorAndDepthUpscaleCopyShader()
{
    return m_specialShadersFactory->createTexrectColorAndDepthUpscaleCopyShader();
}

graphics::ShaderProgram *ContextImpl::createTexrectDownscaleCopyShader()
{
    return m_specialShadersFactory->createTexrectDownscaleCopyShader();
}

graphics::ShaderProgram *ContextImpl::createTexrectColorAndDepthDownscaleCopyShader()
{
    return m_specialShadersFactory->createTexrectColorAndDepthDownscaleCopyShader();
}

graphics::ShaderProgram *ContextImpl::createGammaCorrectionShader()
{
    return m_specialShadersFactory->createGammaCorrectionShader();
}

graphics::ShaderProgram *ContextImpl::createOrientationCorrectionShader()
{
    return m_specialShadersFactory->createOrientationCorrectionShader();
}

graphics::ShaderProgram *ContextImpl::createFXAAShader()
{
    return m_specialShadersFactory->createFXAAShader();
}

graphics::ShaderProgram *ContextImpl::createViAntiAliasShader()
{
    return m_specialShadersFactory->createViAntiAliasShader();
}

graphics::TextDrawerShaderProgram *ContextImpl::createTextDrawerShader()
{
    return m_specialShadersFactory->createTextDrawerShader();
}

void ContextImpl::resetShaderProgram()
{
    m_cachedFunctions->getCachedUseProgram()->useProgram(graphics::ObjectHandle::null);
}

void ContextImpl::drawTriangles(const graphics::Context::DrawTriangleParameters &params)
{
    // A combiner program that did not link draws nothing.
    if (!glsl::CombinerProgramImpl::isLinked(params.combiner))
        return;
    m_graphicsDrawer->drawTriangles(params);
}

void ContextImpl::drawRects(const graphics::Context::DrawRectParameters &params)
{
    if (!glsl::CombinerProgramImpl::isLinked(params.combiner))
        return;
    m_graphicsDrawer->drawRects(params);
}

void ContextImpl::drawLine(f32 width, SPVertex *vertices)
{
    m_graphicsDrawer->drawLine(width, vertices);
}

f32 ContextImpl::getMaxLineWidth()
{
    GLfloat lineWidthRange[2] = {0.0f, 0.0f};
    FunctionWrapper::wrGetFloatv(GL_ALIASED_LINE_WIDTH_RANGE, lineWidthRange);
    return lineWidthRange[1];
}

bool ContextImpl::isSupported(graphics::SpecialFeatures feature) const
{
    switch (feature)
    {
        case graphics::SpecialFeatures::Multisampling:
            return m_glInfo.msaa;
        case graphics::SpecialFeatures::BlitFramebuffer:
            return !m_glInfo.isGLES2;
        case graphics::SpecialFeatures::WeakBlitFramebuffer:
            return m_glInfo.isGLESX;
        case graphics::SpecialFeatures::DepthFramebufferTextures:
            return m_glInfo.depthTexture;
        case graphics::SpecialFeatures::ShaderProgramBinary:
            return m_glInfo.shaderStorage;
        case graphics::SpecialFeatures::ImageTextures:
            return m_glInfo.imageTextures;
        case graphics::SpecialFeatures::IntegerTextures:
            return !m_glInfo.isGLES2;
        case graphics::SpecialFeatures::ClipControl:
            return !m_glInfo.isGLESX;
        case graphics::SpecialFeatures::FramebufferFetch:
            return m_glInfo.ext_fetch;
        case graphics::SpecialFeatures::TextureBarrier:
            return m_glInfo.texture_barrier || m_glInfo.texture_barrierNV;
        case graphics::SpecialFeatures::EglImage:
            return m_glInfo.eglImage;
        case graphics::SpecialFeatures::EglImageFramebuffer:
            return m_glInfo.eglImageFramebuffer;
        case graphics::SpecialFeatures::EdgeCoverage:
            return m_edgeCoverage;
    }
    return false;
}

u32 ContextImpl::edgePlanes() const
{
    return m_edgeCoverage ? m_glInfo.edgePlanes : 0;
}

bool ContextImpl::isError() const
{
    return Utils::isGLError();
}

bool ContextImpl::isFramebufferError() const
{
    return Utils::isFramebufferError();
}

void ContextImpl::finishWork()
{
    FunctionWrapper::wrFinish();
}

void ContextImpl::fenceLeftDrawData()
{
    if (m_graphicsDrawer)
        m_graphicsDrawer->fenceLeftParts();
}

} // namespace opengl
