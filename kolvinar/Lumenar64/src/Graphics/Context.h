// The renderer's one way to the GPU: the process-wide `gfxContext` forwards every call to its
// back end (the OpenGL ES one).
#pragma once

#include <cstddef>
#include <memory>
#include <unordered_map>

#include "Graphics/ColorBufferReader.h"
#include "Graphics/CombinerProgram.h"
#include "Graphics/FramebufferTextureFormats.h"
#include "Graphics/ObjectHandle.h"
#include "Graphics/Parameters.h"
#include "Graphics/PixelBuffer.h"
#include "Graphics/ShaderProgram.h"

struct CachedTexture;
struct SPVertex;
struct Combiner;

// A rectangle corner as the rectangle drawers take it (32 bytes).
struct RectVertex
{
    float x, y, z, w;
    float s0, t0, s1, t1;
};
static_assert(sizeof(RectVertex) == 32, "rectangle vertices are 32 bytes");

// The edges of an RDP triangle, given with each vertex of the few primitives that bound it: the
// back end draws the pixels of those primitives that the triangle covers, decided per pixel by
// the edge walk's own rules (see LLETriangle::draw). Zero flags draw every pixel of the primitive.
struct TriangleEdges
{
    s32 x[4];     // XH, XM, XL (16.16 pixels, bit 0 clear), the flags below
    s32 slope[4]; // DxHDy, DxMDy, DxLDy (16.16 pixels a quarter line, bit 0 clear), the odd
                  // columns' fill pixel or the fill word
    s32 y[4]; // the walk's first quarter line (YH's whole line), YM, the first and the end quarter
              // line drawn
    // With ShadePlanes, the shade's planes as the command gives them (16.16 levels, red, green,
    // blue, alpha): the value at the major edge's start, DcDx (its low five bits cleared), DcDe
    // and DcDy, each a line.
    s32 shade[4];
    s32 shadeDx[4];
    s32 shadeDe[4];
    s32 shadeDy[4];
};
static_assert(sizeof(TriangleEdges) == 112, "an edge record is seven integer vectors");

// The texture and depth planes of an RDP triangle, which a draw hands to the back end apart from
// its vertices, one record a triangle (the edge record's flags give its index): each vector holds
// S, T, W and Z (16.16 as the command gives them, DsDx, DtDx and DwDx with their low five bits
// cleared): the values at the major edge's start, their steps a pixel, a line along the edge
// (DxDe) and a line down (DxDy).
struct TrianglePlanes
{
    s32 start[4];
    s32 dx[4];
    s32 de[4];
    s32 dy[4];
};
static_assert(sizeof(TrianglePlanes) == 64, "a plane record is four integer vectors");

namespace graphics
{
namespace triangleEdges
{
// The rule in bits 0-1: a pixel is drawn when the sample at its upper-left corner lies on the
// triangle, or (fill and copy modes) when a quarter line of the triangle reaches it.
constexpr s32 CornerRule = 1;
constexpr s32 ReachRule = 2;
constexpr s32 LeftMajor = 1 << 2;
// Odd columns take the fill pixel of the slope record's last word (16-bit RGBA).
constexpr s32 TwoFillPixels = 1 << 3;
// Samples a pixel along x and y (1-8), in bits 4-7.
constexpr s32 SamplesShift = 4;
// Column x takes byte x & 3 (from the top) of the slope record's last word, the whole fill word
// of an 8-bit image, as its value in all four channels.
constexpr s32 FourFillBytes = 1 << 8;
// In 1- and 2-cycle modes the slope record's last word is the primitive colour the triangle was
// drawn with (red in the top byte), which the program takes in place of the uniform: triangles
// on either side of a new primitive colour stay in one draw.
constexpr s32 PrimInRecord = 1 << 9;
// The program takes each pixel's shade from the record's shade planes, as the RDP steps them.
constexpr s32 ShadePlanes = 1 << 10;
// The major edge's x on a line is taken on its first quarter line (where the edge runs straight
// down or right in a left-major triangle, or left in a right-major one); otherwise on its last,
// with three quarters of DcDe - DcDy added.
constexpr s32 MajorOnFirstQuarter = 1 << 11;
// The program takes the pixel's s and t from the triangle's plane record (TrianglePlanes), with
// the perspective divide by w where PerspectivePlanes is set, and its depth from the record's z
// where DepthPlanes is set; the record's index in the draw lies in the bits from PlanesShift.
constexpr s32 TexturePlanes = 1 << 12;
constexpr s32 PerspectivePlanes = 1 << 13;
constexpr s32 DepthPlanes = 1 << 14;
constexpr s32 PlanesShift = 16;
} // namespace triangleEdges
} // namespace graphics

namespace graphics
{

enum class SpecialFeatures : u32
{
    Multisampling = 0,
    BlitFramebuffer = 1,
    WeakBlitFramebuffer = 2,
    DepthFramebufferTextures = 3,
    ShaderProgramBinary = 4,
    ImageTextures = 5,
    IntegerTextures = 6,
    ClipControl = 7,
    FramebufferFetch = 8,
    TextureBarrier = 9,
    EglImage = 10,
    EglImageFramebuffer = 11,
    EdgeCoverage = 12,
};

// How vertices outside the depth range are treated.
enum class ClampMode : u32
{
    ClippingEnabled = 0,
    NoNearPlaneClipping = 1,
    NoClipping = 2,
};

class ContextImpl;

class Context
{
public:
    Context();
    ~Context();

    // Creates the back end and starts it; the renderer stores the frontend's framebuffer in
    // ObjectHandle::defaultFramebuffer first.
    void init();
    void destroy();
    // Whether a back end runs (between init and destroy): without one nothing may be drawn.
    bool ready() const
    {
        return m_impl != nullptr;
    }
    // A count that grows with every operation that can change what a framebuffer or texture
    // holds (draws, clears, blits, texture uploads): equal counts at two moments mean nothing
    // was drawn in between.
    u64 drawWork() const
    {
        return m_drawWork;
    }
    // The draw count of the last draw, clear or blit into the framebuffer (0 when there was none).
    u64 drawWorkOn(ObjectHandle framebuffer) const;
    // How many texture uploads and (re)allocations there were: a texture a framebuffer draws
    // into may have changed when this count did.
    u64 textureWork() const
    {
        return m_textureWork;
    }

    void setClampMode(ClampMode mode);
    ClampMode getClampMode();

    void enable(EnableParam parameter, bool enable);
    // The value last set for the capability (0 or 1), or 0xFFFFFFFF when never set since init.
    u32 isEnabled(EnableParam parameter);

    void cullFace(CullModeParam mode);
    void enableDepthWrite(bool enable);
    void setDepthCompare(CompareParam mode);
    void setViewport(s32 x, s32 y, s32 width, s32 height);
    void setScissor(s32 x, s32 y, s32 width, s32 height);
    void setBlending(BlendParam sfactor, BlendParam dfactor);
    // The colour's factors and factors of the alpha's own.
    void setBlending(BlendParam sfactor, BlendParam dfactor, BlendParam sfactorAlpha,
                     BlendParam dfactorAlpha);
    void setBlendColor(f32 red, f32 green, f32 blue, f32 alpha);
    // Both clear the bound framebuffer without scissoring.
    void clearColorBuffer(f32 red, f32 green, f32 blue, f32 alpha);
    // Sets the pixels that a rectangle with clip-space corners (x0, y0) and (x1, y1), drawn in
    // the viewport, covers within the scissor box to the colour, as drawing it writes them when
    // blending and the depth test are off. False, with nothing done, when a draw could write
    // other pixels or values: blending or the depth test on, the state not known, or an edge
    // through pixel centres (where the rasteriser's rule decides).
    bool fillColorRect(f32 x0, f32 y0, f32 x1, f32 y1, const f32 color[4]);
    void clearDepthBuffer();
    void setPolygonOffset(f32 factor, f32 units);

    /*---------------Texture-------------*/

    ObjectHandle createTexture(Parameter target);
    void deleteTexture(ObjectHandle name);

    struct InitTextureParams
    {
        ObjectHandle handle;
        TextureUnitParam textureUnitIndex;
        TextureTargetParam target;
        u32 msaaLevel = 0;
        u32 width = 0;
        u32 height = 0;
        u32 mipMapLevel = 0;
        u32 mipMapLevels = 1;
        ColorFormatParam format;
        InternalColorFormatParam internalFormat;
        DatatypeParam dataType;
        const void *data = nullptr;
    };
    void init2DTexture(const InitTextureParams &params);

    struct UpdateTextureDataParams
    {
        ObjectHandle handle;
        TextureUnitParam textureUnitIndex;
        u32 x = 0;
        u32 y = 0;
        u32 width = 0;
        u32 height = 0;
        u32 mipMapLevel = 0;
        ColorFormatParam format;
        InternalColorFormatParam internalFormat;
        DatatypeParam dataType;
        const void *data = nullptr;
    };
    void update2DTexture(const UpdateTextureDataParams &params);

    // An invalid parameter leaves that setting unchanged.
    struct TexParameters
    {
        ObjectHandle handle;
        TextureUnitParam textureUnitIndex;
        TextureTargetParam target;
        TextureParam magFilter;
        TextureParam minFilter;
        TextureParam wrapS;
        TextureParam wrapT;
        Parameter maxMipmapLevel;
        Parameter maxAnisotropy;
    };
    void setTextureParameters(const TexParameters &parameters);

    struct BindTextureParameters
    {
        ObjectHandle texture;
        TextureUnitParam textureUnitIndex;
        TextureTargetParam target;
    };
    void bindTexture(const BindTextureParameters &bindParams);

    void setTextureUnpackAlignment(s32 param);
    s32 getTextureUnpackAlignment();
    s32 getMaxTextureSize();

    struct BindImageTextureParameters
    {
        ImageUnitParam imageUnit;
        ObjectHandle texture;
        ImageAccessModeParam accessMode;
        InternalColorFormatParam textureFormat;
    };
    void bindImageTexture(const BindImageTextureParameters &params);

    // The internal format to pass for a requested one.
    u32 convertInternalTextureFormat(u32 format);
    // Orders texture reads after earlier framebuffer writes.
    void textureBarrier();

    /*---------------Framebuffer-------------*/

    const FramebufferTextureFormats &getFramebufferTextureFormats();
    ObjectHandle createFramebuffer();
    void deleteFramebuffer(ObjectHandle name);
    void bindFramebuffer(BufferTargetParam target, ObjectHandle name);

    struct FrameBufferRenderTarget
    {
        ObjectHandle bufferHandle;
        BufferTargetParam bufferTarget;
        BufferAttachmentParam attachment;
        // A texture target, or textureTarget::RENDERBUFFER for a renderbuffer.
        Parameter textureTarget;
        ObjectHandle textureHandle;
    };
    void addFrameBufferRenderTarget(const FrameBufferRenderTarget &params);

    ObjectHandle createRenderbuffer();

    struct InitRenderbufferParams
    {
        ObjectHandle handle;
        TextureTargetParam target;
        InternalColorFormatParam format;
        u32 width = 0;
        u32 height = 0;
    };
    void initRenderbuffer(const InitRenderbufferParams &params);

    struct BlitFramebuffersParams
    {
        ObjectHandle readBuffer;
        ObjectHandle drawBuffer;
        s32 srcX0 = 0;
        s32 srcY0 = 0;
        s32 srcX1 = 0;
        s32 srcY1 = 0;
        s32 dstX0 = 0;
        s32 dstY0 = 0;
        s32 dstX1 = 0;
        s32 dstY1 = 0;
        // A blitMask value or an OR of them.
        Parameter mask;
        // A filter constant.
        Parameter filter;
    };
    // True when the blit was issued.
    bool blitFramebuffers(const BlitFramebuffersParams &params);

    // Draw into colour attachments 0 to count - 1 (at most 4).
    void setDrawBuffers(u32 count);

    /*---------------Pixelbuffer-------------*/

    // Null when the back end has none. The caller owns the result.
    PixelReadBuffer *createPixelReadBuffer(size_t sizeInBytes);
    ColorBufferReader *createColorBufferReader(CachedTexture *texture);

    /*---------------Shaders-------------*/

    bool isCombinerProgramBuilderObsolete();
    void resetCombinerProgramBuilder();
    CombinerProgram *createCombinerProgram(Combiner &color, Combiner &alpha,
                                           const CombinerKey &key);
    bool saveShadersStorage(const Combiners &combiners);
    bool loadShadersStorage(Combiners &combiners);

    ShaderProgram *createDepthFogShader();
    TexrectDrawerShaderProgram *createTexrectDrawerDrawShader();
    ShaderProgram *createTexrectDrawerClearShader();
    ShaderProgram *createTexrectUpscaleCopyShader();
    ShaderProgram *createTexrectColorAndDepthUpscaleCopyShader();
    ShaderProgram *createTexrectDownscaleCopyShader();
    ShaderProgram *createTexrectColorAndDepthDownscaleCopyShader();
    ShaderProgram *createGammaCorrectionShader();
    ShaderProgram *createOrientationCorrectionShader();
    ShaderProgram *createFXAAShader();
    ShaderProgram *createViAntiAliasShader();
    TextDrawerShaderProgram *createTextDrawerShader();
    // Makes no program current.
    void resetShaderProgram();

    /*---------------Draw-------------*/

    struct DrawTriangleParameters
    {
        DrawModeParam mode;
        Parameter elementsType;
        u32 verticesCount = 0;
        u32 elementsCount = 0;
        bool flatColors = false;
        SPVertex *vertices = nullptr;
        // 16-bit unsigned indices into vertices; null draws the vertices in order.
        void *elements = nullptr;
        const CombinerProgram *combiner = nullptr;
        // One record a vertex, for vertices drawn in order; null for none.
        const TriangleEdges *edges = nullptr;
        // The plane records the edge records index (at most EdgePlanes of them).
        const TrianglePlanes *planes = nullptr;
        u32 planesCount = 0;
    };
    void drawTriangles(const DrawTriangleParameters &params);

    struct DrawRectParameters
    {
        DrawModeParam mode;
        bool texrect = true;
        u32 verticesCount = 0;
        RectVertex *vertices = nullptr;
        const CombinerProgram *combiner = nullptr;
    };
    void drawRects(const DrawRectParameters &params);

    // One line between the first two vertices.
    void drawLine(f32 width, SPVertex *vertices);
    f32 getMaxLineWidth();

    bool isError() const;
    bool isFramebufferError() const;

    // Waits until the driver has done all the work queued so far (the measured frame split).
    void finishWork();
    // Fences the streamed draw data whose parts the writes have left (after a swap).
    void fenceLeftDrawData();
    // Clears the depth of the framebuffer bound for drawing, whatever the scissor and the depth
    // mask, which are left as they were.
    void clearDepthAttachment();
    // The framebuffer last bound for drawing (by a bind, an attachment or a blit).
    ObjectHandle drawBinding() const
    {
        return m_drawBinding;
    }

    // Feature flags published by init; the renderer reads them instead of asking the back end.
    static bool Multisampling;
    static bool BlitFramebuffer;
    static bool WeakBlitFramebuffer;
    static bool DepthFramebufferTextures;
    static bool ShaderProgramBinary;
    static bool ImageTextures;
    static bool IntegerTextures;
    static bool ClipControl;
    static bool FramebufferFetch;
    static bool TextureBarrier;
    static bool EglImage;
    static bool EglImageFramebuffer;
    // The back end takes TriangleEdges with screen-space triangles.
    static bool EdgeCoverage;
    // The plane records a draw with edge records may hand over (0: none).
    static u32 EdgePlanes;

private:
    std::unique_ptr<ContextImpl> m_impl;
    std::unique_ptr<FramebufferTextureFormats> m_fbTexFormats;
    void noteDraw()
    {
        noteDrawInto(m_drawTarget);
    }
    void noteDrawInto(ObjectHandle framebuffer)
    {
        m_targetWork[static_cast<u32>(framebuffer)] = ++m_drawWork;
    }
    void noteTexture()
    {
        ++m_drawWork;
        ++m_textureWork;
    }
    u64 m_drawWork = 0;
    u64 m_textureWork = 0;
    ObjectHandle m_drawTarget;
    ObjectHandle m_drawBinding;
    std::unordered_map<u32, u64> m_targetWork;
};

// The back end behind the facade. Slot order is that of the facade's operations.
class ContextImpl
{
public:
    virtual ~ContextImpl() {}
    virtual void init() = 0;
    virtual void destroy() = 0;
    virtual void setClampMode(ClampMode mode) = 0;
    virtual ClampMode getClampMode() = 0;
    virtual void enable(EnableParam parameter, bool enable) = 0;
    virtual u32 isEnabled(EnableParam parameter) = 0;
    virtual void cullFace(CullModeParam mode) = 0;
    virtual void enableDepthWrite(bool enable) = 0;
    virtual void setDepthCompare(CompareParam mode) = 0;
    virtual void setViewport(s32 x, s32 y, s32 width, s32 height) = 0;
    virtual void setScissor(s32 x, s32 y, s32 width, s32 height) = 0;
    virtual void setBlending(BlendParam sfactor, BlendParam dfactor) = 0;
    virtual void setBlending(BlendParam sfactor, BlendParam dfactor, BlendParam sfactorAlpha,
                             BlendParam dfactorAlpha) = 0;
    virtual void setBlendColor(f32 red, f32 green, f32 blue, f32 alpha) = 0;
    virtual void clearColorBuffer(f32 red, f32 green, f32 blue, f32 alpha) = 0;
    virtual bool fillColorRect(f32 x0, f32 y0, f32 x1, f32 y1, const f32 color[4]) = 0;
    virtual void clearDepthBuffer() = 0;
    virtual void setPolygonOffset(f32 factor, f32 units) = 0;
    virtual ObjectHandle createTexture(Parameter target) = 0;
    virtual void deleteTexture(ObjectHandle name) = 0;
    virtual void init2DTexture(const Context::InitTextureParams &params) = 0;
    virtual void update2DTexture(const Context::UpdateTextureDataParams &params) = 0;
    virtual void setTextureParameters(const Context::TexParameters &parameters) = 0;
    virtual void bindTexture(const Context::BindTextureParameters &bindParams) = 0;
    virtual void setTextureUnpackAlignment(s32 param) = 0;
    virtual s32 getTextureUnpackAlignment() = 0;
    virtual s32 getMaxTextureSize() = 0;
    virtual void bindImageTexture(const Context::BindImageTextureParameters &params) = 0;
    virtual u32 convertInternalTextureFormat(u32 format) = 0;
    virtual void textureBarrier() = 0;
    // Hands the formats object over; a second call returns null.
    virtual FramebufferTextureFormats *getFramebufferTextureFormats() = 0;
    virtual ObjectHandle createFramebuffer() = 0;
    virtual void deleteFramebuffer(ObjectHandle name) = 0;
    virtual void bindFramebuffer(BufferTargetParam target, ObjectHandle name) = 0;
    virtual void addFrameBufferRenderTarget(const Context::FrameBufferRenderTarget &params) = 0;
    virtual ObjectHandle createRenderbuffer() = 0;
    virtual void initRenderbuffer(const Context::InitRenderbufferParams &params) = 0;
    virtual bool blitFramebuffers(const Context::BlitFramebuffersParams &params) = 0;
    virtual void setDrawBuffers(u32 count) = 0;
    virtual PixelReadBuffer *createPixelReadBuffer(size_t sizeInBytes) = 0;
    virtual ColorBufferReader *createColorBufferReader(CachedTexture *texture) = 0;
    virtual bool isCombinerProgramBuilderObsolete() = 0;
    virtual void resetCombinerProgramBuilder() = 0;
    virtual CombinerProgram *createCombinerProgram(Combiner &color, Combiner &alpha,
                                                   const CombinerKey &key) = 0;
    virtual bool saveShadersStorage(const Combiners &combiners) = 0;
    virtual bool loadShadersStorage(Combiners &combiners) = 0;
    virtual ShaderProgram *createDepthFogShader() = 0;
    virtual TexrectDrawerShaderProgram *createTexrectDrawerDrawShader() = 0;
    virtual ShaderProgram *createTexrectDrawerClearShader() = 0;
    virtual ShaderProgram *createTexrectUpscaleCopyShader() = 0;
    virtual ShaderProgram *createTexrectColorAndDepthUpscaleCopyShader() = 0;
    virtual ShaderProgram *createTexrectDownscaleCopyShader() = 0;
    virtual ShaderProgram *createTexrectColorAndDepthDownscaleCopyShader() = 0;
    virtual ShaderProgram *createGammaCorrectionShader() = 0;
    virtual ShaderProgram *createOrientationCorrectionShader() = 0;
    virtual ShaderProgram *createFXAAShader() = 0;
    virtual ShaderProgram *createViAntiAliasShader() = 0;
    virtual TextDrawerShaderProgram *createTextDrawerShader() = 0;
    virtual void resetShaderProgram() = 0;
    virtual void drawTriangles(const Context::DrawTriangleParameters &params) = 0;
    virtual void drawRects(const Context::DrawRectParameters &params) = 0;
    virtual void drawLine(f32 width, SPVertex *vertices) = 0;
    virtual f32 getMaxLineWidth() = 0;
    virtual bool isSupported(SpecialFeatures feature) const = 0;
    // The plane records a draw with edge records may hand over (0: none).
    virtual u32 edgePlanes() const = 0;
    virtual bool isError() const = 0;
    virtual bool isFramebufferError() const = 0;
    virtual void finishWork() = 0;
    virtual void fenceLeftDrawData() = 0;
    virtual void clearDepthAttachment() = 0;
};

} // namespace graphics

extern graphics::Context gfxContext;
