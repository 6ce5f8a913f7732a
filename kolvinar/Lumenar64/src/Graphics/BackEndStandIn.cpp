// Stands in for the graphics context and the combiner cache until the GL back end defines them:
// without a back end every operation does nothing and answers "none", and no combiner program
// is ever current. Remove this file when the back end defines the context, the combiner cache and
// the colour-buffer reader.
#include "Combiner.h"
#include "Graphics/Context.h"
#include "gDP.h"

namespace graphics
{

namespace
{
// Forwards each graphics call to m_impl when one is set, and otherwise drops it or returns a fixed
// fallback. Nothing here assigns m_impl: init() creates only the texture formats object, so
// ready() stays false after it and the fallbacks are what callers get. The combiner half keeps
// just enough state for the renderer to go on: the current pointer stays null, the combine change
// flag is cleared and the rectangle mode is recorded. Both halves are reached through process-wide
// objects, gfxContext and CombinerInfo::get().
class PlainFramebufferTextureFormats : public FramebufferTextureFormats
{
public:
    void init() override {}
};
} // namespace

// Constant initialisation sets these before any constructor runs, and init() leaves them alone, so
// code that reads them takes the path without the feature. Each may be defined only once in the
// program.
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

// The texture is kept as a plain pointer and not owned; the destructor does not delete it.
ColorBufferReader::ColorBufferReader(CachedTexture* texture) : m_pTexture(texture) {}

// A variant that does not override this returns null without its _readPixels being called. Callers
// must test the result before they step through rows.
const u8* ColorBufferReader::readPixels(s32, s32, u32, u32, u32, bool)
{
    return nullptr;
}

Context::Context() = default;
// Deletes a remaining m_impl without calling its destroy(); only Context::destroy() does that.
Context::~Context() = default;

void Context::init()
{
    // An existing object is kept, so references handed out before a repeated init() stay valid.
    if (!m_fbTexFormats)
    {
        m_fbTexFormats = std::make_unique<PlainFramebufferTextureFormats>();
    }
}

void Context::destroy()
{
    // The back end shuts down while it still exists, then is deleted. A second call finds null and
    // does nothing. m_fbTexFormats is left in place, so references to it outlive destroy().
    if (m_impl)
    {
        m_impl->destroy();
    }
    m_impl.reset();
}

const FramebufferTextureFormats& Context::getFramebufferTextureFormats()
{
    // Creates the formats on demand, so a call made before init() does not dereference null.
    if (!m_fbTexFormats)
    {
        m_fbTexFormats = std::make_unique<PlainFramebufferTextureFormats>();
    }
    return *m_fbTexFormats;
}

void Context::setClampMode(ClampMode mode)
{
    if (m_impl)
    {
        m_impl->setClampMode(mode);
    }
}

ClampMode Context::getClampMode()
{
    // The fallback does not follow setClampMode(): without a back end, setting NoClipping and then
    // asking still gives ClippingEnabled.
    return m_impl ? m_impl->getClampMode() : ClampMode::ClippingEnabled;
}

void Context::enable(EnableParam parameter, bool enable)
{
    if (m_impl)
    {
        m_impl->enable(parameter, enable);
    }
}

u32 Context::isEnabled(EnableParam parameter)
{
    // All ones means "never set", distinct from 0 and 1. It counts as true in a plain condition,
    // so compare with 1 to ask whether a capability is on.
    return m_impl ? m_impl->isEnabled(parameter) : 0xFFFFFFFFu;
}

void Context::cullFace(CullModeParam mode)
{
    if (m_impl)
    {
        m_impl->cullFace(mode);
    }
}

void Context::enableDepthWrite(bool enable)
{
    if (m_impl)
    {
        m_impl->enableDepthWrite(enable);
    }
}

void Context::setDepthCompare(CompareParam mode)
{
    if (m_impl)
    {
        m_impl->setDepthCompare(mode);
    }
}

void Context::setViewport(s32 x, s32 y, s32 width, s32 height)
{
    if (m_impl)
    {
        m_impl->setViewport(x, y, width, height);
    }
}

void Context::setScissor(s32 x, s32 y, s32 width, s32 height)
{
    if (m_impl)
    {
        m_impl->setScissor(x, y, width, height);
    }
}

void Context::setBlending(BlendParam sfactor, BlendParam dfactor)
{
    if (m_impl)
    {
        m_impl->setBlending(sfactor, dfactor);
    }
}

void Context::setBlendColor(f32 red, f32 green, f32 blue, f32 alpha)
{
    if (m_impl)
    {
        m_impl->setBlendColor(red, green, blue, alpha);
    }
}

void Context::clearColorBuffer(f32 red, f32 green, f32 blue, f32 alpha)
{
    if (m_impl)
    {
        m_impl->clearColorBuffer(red, green, blue, alpha);
    }
}

void Context::clearDepthBuffer()
{
    if (m_impl)
    {
        m_impl->clearDepthBuffer();
    }
}

void Context::setPolygonOffset(f32 factor, f32 units)
{
    if (m_impl)
    {
        m_impl->setPolygonOffset(factor, units);
    }
}

ObjectHandle Context::createTexture(Parameter target)
{
    // A default-constructed handle stands for no new texture, so callers cannot count on getting a
    // different handle from each call.
    return m_impl ? m_impl->createTexture(target) : ObjectHandle();
}

void Context::deleteTexture(ObjectHandle name)
{
    if (m_impl)
    {
        m_impl->deleteTexture(name);
    }
}

void Context::init2DTexture(const InitTextureParams& params)
{
    if (m_impl)
    {
        m_impl->init2DTexture(params);
    }
}

void Context::update2DTexture(const UpdateTextureDataParams& params)
{
    if (m_impl)
    {
        m_impl->update2DTexture(params);
    }
}

void Context::setTextureParameters(const TexParameters& parameters)
{
    if (m_impl)
    {
        m_impl->setTextureParameters(parameters);
    }
}

void Context::bindTexture(const BindTextureParameters& bindParams)
{
    if (m_impl)
    {
        m_impl->bindTexture(bindParams);
    }
}

void Context::setTextureUnpackAlignment(s32 param)
{
    if (m_impl)
    {
        m_impl->setTextureUnpackAlignment(param);
    }
}

s32 Context::getTextureUnpackAlignment()
{
    // 4 is OpenGL's initial unpack alignment: a row of 5 bytes takes 8. Without a back end it
    // stays 4 even after setTextureUnpackAlignment(1).
    return m_impl ? m_impl->getTextureUnpackAlignment() : 4;
}

s32 Context::getMaxTextureSize()
{
    // A positive limit, so code that clamps or divides by it still gets a usable size.
    return m_impl ? m_impl->getMaxTextureSize() : 4096;
}

void Context::bindImageTexture(const BindImageTextureParameters& params)
{
    if (m_impl)
    {
        m_impl->bindImageTexture(params);
    }
}

u32 Context::convertInternalTextureFormat(u32 format)
{
    // The requested format passes through unchanged, so the result can be used as it is.
    return m_impl ? m_impl->convertInternalTextureFormat(format) : format;
}

void Context::textureBarrier()
{
    if (m_impl)
    {
        m_impl->textureBarrier();
    }
}

ObjectHandle Context::createFramebuffer()
{
    return m_impl ? m_impl->createFramebuffer() : ObjectHandle();
}

void Context::deleteFramebuffer(ObjectHandle name)
{
    if (m_impl)
    {
        m_impl->deleteFramebuffer(name);
    }
}

void Context::bindFramebuffer(BufferTargetParam target, ObjectHandle name)
{
    if (m_impl)
    {
        m_impl->bindFramebuffer(target, name);
    }
}

void Context::addFrameBufferRenderTarget(const FrameBufferRenderTarget& params)
{
    if (m_impl)
    {
        m_impl->addFrameBufferRenderTarget(params);
    }
}

ObjectHandle Context::createRenderbuffer()
{
    return m_impl ? m_impl->createRenderbuffer() : ObjectHandle();
}

void Context::initRenderbuffer(const InitRenderbufferParams& params)
{
    if (m_impl)
    {
        m_impl->initRenderbuffer(params);
    }
}

bool Context::blitFramebuffers(const BlitFramebuffersParams& params)
{
    // False tells the caller that no pixels were copied, so the destination still holds its old
    // content.
    return m_impl ? m_impl->blitFramebuffers(params) : false;
}

void Context::setDrawBuffers(u32 count)
{
    if (m_impl)
    {
        m_impl->setDrawBuffers(count);
    }
}

PixelReadBuffer* Context::createPixelReadBuffer(size_t sizeInBytes)
{
    // The caller owns the result and may delete it even when null, but must test it before using
    // it.
    return m_impl ? m_impl->createPixelReadBuffer(sizeInBytes) : nullptr;
}

ColorBufferReader* Context::createColorBufferReader(CachedTexture* texture)
{
    return m_impl ? m_impl->createColorBufferReader(texture) : nullptr;
}

bool Context::isCombinerProgramBuilderObsolete()
{
    return m_impl ? m_impl->isCombinerProgramBuilderObsolete() : false;
}

void Context::resetCombinerProgramBuilder()
{
    if (m_impl)
    {
        m_impl->resetCombinerProgramBuilder();
    }
}

CombinerProgram* Context::createCombinerProgram(Combiner& color, Combiner& alpha, const CombinerKey& key)
{
    // Null means no program was built; color and alpha are then left untouched.
    return m_impl ? m_impl->createCombinerProgram(color, alpha, key) : nullptr;
}

bool Context::saveShadersStorage(const Combiners& combiners)
{
    return m_impl ? m_impl->saveShadersStorage(combiners) : false;
}

bool Context::loadShadersStorage(Combiners& combiners)
{
    // On false without a back end the map is as the caller passed it, with no entries added.
    return m_impl ? m_impl->loadShadersStorage(combiners) : false;
}

ShaderProgram* Context::createDepthFogShader()
{
    // Like the other shader creators below, gives null without a back end, so the result needs a
    // test before it is activated.
    return m_impl ? m_impl->createDepthFogShader() : nullptr;
}

TexrectDrawerShaderProgram* Context::createTexrectDrawerDrawShader()
{
    return m_impl ? m_impl->createTexrectDrawerDrawShader() : nullptr;
}

ShaderProgram* Context::createTexrectDrawerClearShader()
{
    return m_impl ? m_impl->createTexrectDrawerClearShader() : nullptr;
}

ShaderProgram* Context::createTexrectUpscaleCopyShader()
{
    return m_impl ? m_impl->createTexrectUpscaleCopyShader() : nullptr;
}

ShaderProgram* Context::createTexrectColorAndDepthUpscaleCopyShader()
{
    return m_impl ? m_impl->createTexrectColorAndDepthUpscaleCopyShader() : nullptr;
}

ShaderProgram* Context::createTexrectDownscaleCopyShader()
{
    return m_impl ? m_impl->createTexrectDownscaleCopyShader() : nullptr;
}

ShaderProgram* Context::createTexrectColorAndDepthDownscaleCopyShader()
{
    return m_impl ? m_impl->createTexrectColorAndDepthDownscaleCopyShader() : nullptr;
}

ShaderProgram* Context::createGammaCorrectionShader()
{
    return m_impl ? m_impl->createGammaCorrectionShader() : nullptr;
}

ShaderProgram* Context::createOrientationCorrectionShader()
{
    return m_impl ? m_impl->createOrientationCorrectionShader() : nullptr;
}

ShaderProgram* Context::createFXAAShader()
{
    return m_impl ? m_impl->createFXAAShader() : nullptr;
}

TextDrawerShaderProgram* Context::createTextDrawerShader()
{
    return m_impl ? m_impl->createTextDrawerShader() : nullptr;
}

void Context::resetShaderProgram()
{
    if (m_impl)
    {
        m_impl->resetShaderProgram();
    }
}

void Context::drawTriangles(const DrawTriangleParameters& params)
{
    // Without a back end nothing is drawn and drawWork() does not grow, which keeps its rule that
    // equal counts mean no drawing in between.
    if (m_impl)
    {
        m_impl->drawTriangles(params);
    }
}

void Context::drawRects(const DrawRectParameters& params)
{
    if (m_impl)
    {
        m_impl->drawRects(params);
    }
}

void Context::drawLine(f32 width, SPVertex* vertices)
{
    if (m_impl)
    {
        m_impl->drawLine(width, vertices);
    }
}

f32 Context::getMaxLineWidth()
{
    // Stays positive, so a width clamped to it does not become zero.
    return m_impl ? m_impl->getMaxLineWidth() : 1.0f;
}

bool Context::isError() const
{
    // False does not prove that a back end runs; ready() answers that.
    return m_impl ? m_impl->isError() : false;
}

bool Context::isFramebufferError() const
{
    return m_impl ? m_impl->isFramebufferError() : false;
}

} // namespace graphics

// Constructed during static initialisation, in no fixed order relative to other source files, so
// their file-level initialisers must not use it.
graphics::Context gfxContext;

CombinerInfo& CombinerInfo::get()
{
    // Built on the first call, so unlike gfxContext it can be used at any point during start-up.
    static CombinerInfo info;
    return info;
}

CombinerInfo::~CombinerInfo() = default;

void CombinerInfo::init()
{
    // Only the pointer is cleared; no program is deleted here.
    m_pCurrent = nullptr;
}

void CombinerInfo::destroy()
{
    m_pCurrent = nullptr;
}

void CombinerInfo::update()
{
    // Clears this one bit and keeps the others, which report changes to other state. Left set, the
    // combine change would look pending on each later check.
    gDP.changed &= ~DPCHG_COMBINE;
}

// The combine mode is ignored, so m_pCurrent stays null whatever is passed.
void CombinerInfo::setCombine(u64)
{
}

void CombinerInfo::updateParameters()
{
}

void CombinerInfo::setPolygonMode(DrawingState drawingState)
{
    // Assigned on each call, so a state other than the two rectangle ones turns the mode off
    // again: TexRect gives true, and a triangle state after it gives false.
    m_rectMode = drawingState == DrawingState::Rect || drawingState == DrawingState::TexRect;
}

void CombinerInfo::setDepthFogCombiner()
{
}

void Combiner_Init()
{
    // The first get() also constructs the object. The cycle type is then reset, whatever an
    // earlier run left in it.
    CombinerInfo::get().init();
    gDP.otherMode.cycleType = 0;
}

void Combiner_Destroy()
{
    // The object itself lives until the process ends, so Combiner_Init() may follow again.
    CombinerInfo::get().destroy();
}
