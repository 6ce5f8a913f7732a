// The OpenGL ES back end of the graphics context.
#pragma once

#include <memory>
#include <vector>

#include "Graphics/Context.h"
#include "Graphics/OpenGLContext/opengl_BufferManipulationObjectFactory.h"
#include "Graphics/OpenGLContext/opengl_CachedFunctions.h"
#include "Graphics/OpenGLContext/opengl_GLInfo.h"
#include "Graphics/OpenGLContext/opengl_GraphicsDrawer.h"
#include "Graphics/OpenGLContext/opengl_TextureManipulationObjectFactory.h"

namespace glsl
{
// Naming these two types is enough here because the class holds them only through unique_ptr,
// which accepts an incomplete type until it has to delete the object. Code that resets or destroys
// those members must see the full definitions first.
class CombinerProgramBuilder;
class SpecialShadersFactory;
} // namespace glsl

namespace opengl
{

// Carries the same unqualified name as its base, so the base has to be written with its namespace.
// Ownership through unique_ptr members makes the object non-copyable. The interface keeps init()
// and destroy() apart from construction and destruction, and the helper pointers are null by
// default until something assigns them.
class ContextImpl : public graphics::ContextImpl
{
public:
    ContextImpl();
    // Must be defined in a source file where both forward-declared glsl types are complete.
    // Defaulting it inside the class would make files that include only this header instantiate
    // deleters for incomplete types, which does not compile. The constructor is declared without a
    // body for the same reason, since it destroys the members already built if it throws.
    ~ContextImpl() override;

    void init() override;
    void destroy() override;
    void setClampMode(graphics::ClampMode mode) override;
    // Answers from the stored member without asking the driver. It cannot be made const here
    // alone: the signature would no longer match the base method, and override would turn that
    // into a compile error.
    graphics::ClampMode getClampMode() override
    {
        return m_clampMode;
    }
    void enable(graphics::EnableParam parameter, bool enable) override;
    u32 isEnabled(graphics::EnableParam parameter) override;
    void cullFace(graphics::CullModeParam mode) override;
    void enableDepthWrite(bool enable) override;
    void setDepthCompare(graphics::CompareParam mode) override;
    void setViewport(s32 x, s32 y, s32 width, s32 height) override;
    void setScissor(s32 x, s32 y, s32 width, s32 height) override;
    void setBlending(graphics::BlendParam sfactor, graphics::BlendParam dfactor) override;
    void setBlending(graphics::BlendParam sfactor, graphics::BlendParam dfactor,
                     graphics::BlendParam sfactorAlpha, graphics::BlendParam dfactorAlpha) override;
    void setBlendColor(f32 red, f32 green, f32 blue, f32 alpha) override;
    void clearColorBuffer(f32 red, f32 green, f32 blue, f32 alpha) override;
    // The 4 in the parameter is not checked, because an array parameter is really a pointer. The
    // caller has to pass at least four floats itself.
    bool fillColorRect(f32 x0, f32 y0, f32 x1, f32 y1, const f32 color[4]) override;
    void clearDepthBuffer() override;
    void setPolygonOffset(f32 factor, f32 units) override;
    graphics::ObjectHandle createTexture(graphics::Parameter target) override;
    void deleteTexture(graphics::ObjectHandle name) override;
    void init2DTexture(const graphics::Context::InitTextureParams &params) override;
    void update2DTexture(const graphics::Context::UpdateTextureDataParams &params) override;
    void setTextureParameters(const graphics::Context::TexParameters &parameters) override;
    void bindTexture(const graphics::Context::BindTextureParameters &bindParams) override;
    void setTextureUnpackAlignment(s32 param) override;
    s32 getTextureUnpackAlignment() override;
    s32 getMaxTextureSize() override;
    void bindImageTexture(const graphics::Context::BindImageTextureParameters &params) override;
    u32 convertInternalTextureFormat(u32 format) override;
    void textureBarrier() override;
    graphics::FramebufferTextureFormats *getFramebufferTextureFormats() override;
    graphics::ObjectHandle createFramebuffer() override;
    void deleteFramebuffer(graphics::ObjectHandle name) override;
    void bindFramebuffer(graphics::BufferTargetParam target, graphics::ObjectHandle name) override;
    void
    addFrameBufferRenderTarget(const graphics::Context::FrameBufferRenderTarget &params) override;
    graphics::ObjectHandle createRenderbuffer() override;
    void initRenderbuffer(const graphics::Context::InitRenderbufferParams &params) override;
    bool blitFramebuffers(const graphics::Context::BlitFramebuffersParams &params) override;
    void setDrawBuffers(u32 count) override;
    graphics::PixelReadBuffer *createPixelReadBuffer(size_t sizeInBytes) override;
    graphics::ColorBufferReader *createColorBufferReader(CachedTexture *texture) override;
    bool isCombinerProgramBuilderObsolete() override;
    void resetCombinerProgramBuilder() override;
    graphics::CombinerProgram *createCombinerProgram(Combiner &color, Combiner &alpha,
                                                     const CombinerKey &key) override;
    bool saveShadersStorage(const graphics::Combiners &combiners) override;
    bool loadShadersStorage(graphics::Combiners &combiners) override;
    graphics::ShaderProgram *createDepthFogShader() override;
    graphics::TexrectDrawerShaderProgram *createTexrectDrawerDrawShader() override;
    graphics::ShaderProgram *createTexrectDrawerClearShader() override;
    graphics::ShaderProgram *createTexrectUpscaleCopyShader() override;
    graphics::ShaderProgram *createTexrectColorAndDepthUpscaleCopyShader() override;
    graphics::ShaderProgram *createTexrectDownscaleCopyShader() override;
    graphics::ShaderProgram *createTexrectColorAndDepthDownscaleCopyShader() override;
    graphics::ShaderProgram *createGammaCorrectionShader() override;
    graphics::ShaderProgram *createOrientationCorrectionShader() override;
    graphics::ShaderProgram *createFXAAShader() override;
    graphics::ShaderProgram *createViAntiAliasShader() override;
    graphics::TextDrawerShaderProgram *createTextDrawerShader() override;
    void resetShaderProgram() override;
    void drawTriangles(const graphics::Context::DrawTriangleParameters &params) override;
    void drawRects(const graphics::Context::DrawRectParameters &params) override;
    void drawLine(f32 width, SPVertex *vertices) override;
    f32 getMaxLineWidth() override;
    bool isSupported(graphics::SpecialFeatures feature) const override;
    u32 edgePlanes() const override;
    bool isError() const override;
    bool isFramebufferError() const override;
    void finishWork() override;
    void fenceLeftDrawData() override;
    void clearDepthAttachment() override;

    // Hands out a reference to the member, not a copy, so later changes to it show through and the
    // reference dies with this object.
    const GLInfo &getGLInfo() const
    {
        return m_glInfo;
    }
    // The pointer is borrowed: this object keeps ownership, callers must not delete it, and it is
    // null while m_cachedFunctions is empty. Replacing the cache leaves pointers fetched earlier
    // dangling.
    CachedFunctions *getCachedFunctions()
    {
        return m_cachedFunctions.get();
    }

private:
    void _clearWholeDepth();

    // Members are destroyed in reverse order of declaration, so standing first means going last. A
    // helper below that keeps a pointer to this cache can therefore still use it in its own
    // destructor; moving the cache down would end that.
    std::unique_ptr<CachedFunctions> m_cachedFunctions;
    // RGBA5551 texels widened for an upload (see init2DTexture).
    std::vector<u8> m_widened;
    // From here to m_specialShadersFactory the helpers are held by pointer and start null, so a
    // method that goes through one needs it created first.
    std::unique_ptr<Create2DTexture> m_createTexture;
    std::unique_ptr<Init2DTexture> m_init2DTexture;
    std::unique_ptr<Update2DTexture> m_update2DTexture;
    std::unique_ptr<Set2DTextureParameters> m_set2DTextureParameters;
    std::unique_ptr<CreateFramebufferObject> m_createFramebuffer;
    std::unique_ptr<CreateRenderbuffer> m_createRenderbuffer;
    std::unique_ptr<InitRenderbuffer> m_initRenderbuffer;
    std::unique_ptr<AddFramebufferRenderTarget> m_addFramebufferRenderTarget;
    std::unique_ptr<CreatePixelReadBuffer> m_createPixelReadBuffer;
    std::unique_ptr<BlitFramebuffers> m_blitFramebuffers;
    std::unique_ptr<graphics::FramebufferTextureFormats> m_fbTexFormats;
    std::unique_ptr<GraphicsDrawer> m_graphicsDrawer;
    // Resetting this deletes the builder at once, so no raw pointer to it may outlive the reset.
    std::unique_ptr<glsl::CombinerProgramBuilder> m_combinerProgramBuilder;
    std::unique_ptr<glsl::SpecialShadersFactory> m_specialShadersFactory;
    // Held by value and declared after the helpers, so it is destroyed before them. A helper that
    // keeps a reference to it must not read it in its destructor.
    GLInfo m_glInfo;
    // The value getClampMode() reports until another mode is stored.
    graphics::ClampMode m_clampMode = graphics::ClampMode::ClippingEnabled;
    bool m_edgeCoverage = false;
};

} // namespace opengl
