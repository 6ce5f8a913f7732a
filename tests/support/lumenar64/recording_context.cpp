// The recording graphics back end: every object exists, nothing is drawn, every request is kept.
#include "recording_context.h"

#include <cstring>
#include <memory>

#include "Combiner.h"
#include "Graphics/OpenGLContext/ThreadedOpenGl/opengl_Wrapper.h"
#include "Graphics/OpenGLContext/opengl_Utils.h"
#include "RendererHost.h"
#include "Textures.h"
#include "gDP.h"

namespace recording
{

namespace
{

// Answers the renderer's graphics calls without a GPU: object makers hand out rising names, draws
// and state changes are copied into g_log, and readbacks are served from arrays a test supplies. A
// test calls reset(), sets the tiles and readbacks it wants, runs the renderer against gfxContext,
// then reads log(). CombinerInfo is answered here too, with one shared program in place of
// generated shaders, and the GL function pointers and command loop get stubs that do no drawing.
// The log, the next name and the readbacks are plain globals without a lock, so the setters and
// the renderer must not run at the same time.
Log g_log;
// One counter serves textures, framebuffers and renderbuffers, so a name taken from it is not
// shared between kinds: a texture made as 1 and a framebuffer made next gives 2. reset() leaves it
// alone, so handles the renderer still holds do not collide with later ones.
u32 g_nextName = 1;
// What g_program answers for tiles 0 and 1. Both are on by default, so a draw counts as textured
// unless a test says otherwise through setCombinerUsesTiles().
bool g_usesTile[2] = {true, true};
std::vector<u8> g_colorReadback;
std::vector<f32> g_depthReadback;

// Stands for every combiner at once: its answers come from g_usesTile and constants, not from the
// mux, so the mux in use has to be read from the log's combinerUpdates instead.
class RecordingProgram : public graphics::CombinerProgram
{
public:
    void activate() override {}
    void update(bool) override {}
    const CombinerKey &getKey() const override
    {
        return CombinerKey::getEmpty();
    }
    bool usesTile(u32 t) const override
    {
        // The range test comes first, so an index of 2 or more answers false and never reaches
        // past the two-entry array.
        return t < 2 && g_usesTile[t];
    }
    bool usesTexture() const override
    {
        return g_usesTile[0] || g_usesTile[1];
    }
    bool usesLOD() const override
    {
        return false;
    }
    bool usesShade() const override
    {
        return true;
    }
    bool usesHwLighting() const override
    {
        return false;
    }
    bool getBinaryForm(std::vector<char> &) override
    {
        return false;
    }
};

// CombinerInfo points m_pCurrent at this object. It has static storage, so nothing may delete it
// through that pointer; dropping the pointer is enough.
RecordingProgram g_program;

// Derives from the texrect type rather than plain ShaderProgram so that one class can serve the
// makers of both return types below.
class RecordingShader : public graphics::TexrectDrawerShaderProgram
{
public:
    void activate() override {}
    void setTextureSize(u32, u32) override {}
    void setEnableAlphaTest(int) override {}
};

class RecordingTextShader : public graphics::TextDrawerShaderProgram
{
public:
    void activate() override {}
    void setTextColor(float *) override {}
};

class RecordingReader : public graphics::ColorBufferReader
{
public:
    RecordingReader(CachedTexture *texture) : graphics::ColorBufferReader(texture) {}
    // Serves rows from g_colorReadback, starting at y0; the x position, the first argument, plays
    // no part. The pointer refers to m_data, so it holds only until the next read on the same
    // reader.
    const u8 *readPixels(s32, s32 y0, u32 width, u32 height, u32 size, bool) override
    {
        // A size of 2 or more is read as four bytes a pixel, a smaller one as a single byte. With
        // width 320, size 2 and y0 2, a row is 1280 bytes and copying starts at byte 2560.
        const u32 bpp = size >= 2 ? 4 : 1;
        m_data.assign(static_cast<size_t>(width) * height * bpp, 0);
        if (g_colorReadback.empty())
        {
            // With no readback set the read reports failure, which lets a test drive the caller's
            // path for a read that gives nothing.
            return nullptr;
        }
        // The readback holds whole rows of the staging picture from row 0 on.
        const size_t rowBytes = static_cast<size_t>(width) * bpp;
        const size_t offset = static_cast<size_t>(y0) * rowBytes;
        // Stops at whichever array ends first; pixels beyond the supplied readback keep the zero
        // that assign() gave them.
        for (size_t i = 0; i < m_data.size() && offset + i < g_colorReadback.size(); ++i)
        {
            m_data[i] = g_colorReadback[offset + i];
        }
        return m_data.data();
    }
    void cleanUp() override {}

protected:
    const u8 *_readPixels(const ReadColorBufferParams &, u32 &, u32 &) override
    {
        return nullptr;
    }

private:
    std::vector<u8> m_data;
};

class RecordingPixelBuffer : public graphics::PixelReadBuffer
{
public:
    void readPixels(s32, s32 y, u32 width, u32 height, graphics::Parameter,
                    graphics::Parameter) override
    {
        // Starts at 2.0, outside the usual 0 to 1 depth range, so a pixel the test gave no depth
        // for stands apart from a real one.
        m_data.assign(static_cast<size_t>(width) * height, 2.0f);
        for (size_t i = 0; i < m_data.size(); ++i)
        {
            // The width of the read is also the row length of the supplied depths. A read 4 wide
            // from y 3 takes its first value from index 12, so a readback must be laid out for the
            // width the renderer asks for.
            const size_t src = static_cast<size_t>(y) * width + i;
            if (src < g_depthReadback.size())
            {
                m_data[i] = g_depthReadback[src];
            }
        }
    }
    void *getDataRange(u32 offset, u32 range) override
    {
        // Offset and range are in bytes, while m_data holds floats. After a 4 x 2 read there are
        // 32 bytes: offset 16 with range 16 fits, offset 20 with range 16 gives null. Widening the
        // offset before the addition keeps the sum from wrapping at 32 bits where size_t is wider.
        if (g_depthReadback.empty() ||
            static_cast<size_t>(offset) + range > m_data.size() * sizeof(f32))
        {
            return nullptr;
        }
        return reinterpret_cast<u8 *>(m_data.data()) + offset;
    }
    void closeReadBuffer() override {}
    void bind() override {}
    void unbind() override {}

private:
    std::vector<f32> m_data;
};

// Tells init2DTexture() how many bytes to copy from the caller's data, so a result larger than the
// real texel would read past that data. The type decides first; the format matters only for floats
// and unsigned bytes.
u32 bytesPerTexel(u32 format, u32 type)
{
    if (type == static_cast<u32>(graphics::datatype::FLOAT))
    {
        return format == static_cast<u32>(graphics::colorFormat::RGBA) ? 16 : 4;
    }
    if (type == static_cast<u32>(graphics::datatype::UNSIGNED_BYTE))
    {
        if (format == static_cast<u32>(graphics::colorFormat::RGBA))
        {
            return 4;
        }
        return 1;
    }
    if (type == static_cast<u32>(graphics::datatype::UNSIGNED_INT))
    {
        return 4;
    }
    // Every type not named above counts as two bytes a texel, whatever the format, as packed
    // 16-bit texels take.
    return 2;
}

} // namespace

bool Log::isEnabled(const graphics::EnableParam &p) const
{
    auto it = enabled.find(static_cast<u32>(p));
    // A parameter that was never set reads as off here, whereas Context::isEnabled() tells never
    // set apart from off.
    return it != enabled.end() && it->second;
}

Log &log()
{
    return g_log;
}

// Lets a test choose the next name and hands back the old value, so it can put the counter back
// afterwards. Going back to a name still in use makes createTexture() write into the existing log
// entry.
u32 setNextName(u32 name)
{
    const u32 previous = g_nextName;
    g_nextName = name;
    return previous;
}

// Clears the log and what the tests configured, but not g_nextName or what gfxContext itself
// holds, such as its draw target, its work counts and its texture formats.
void reset()
{
    g_log = Log();
    g_usesTile[0] = g_usesTile[1] = true;
    g_colorReadback.clear();
    g_depthReadback.clear();
}

void setCombinerUsesTiles(bool tile0, bool tile1)
{
    g_usesTile[0] = tile0;
    g_usesTile[1] = tile1;
}

void setColorReadback(std::vector<u8> rgba)
{
    g_colorReadback = std::move(rgba);
}

void setDepthReadback(std::vector<f32> depths)
{
    g_depthReadback = std::move(depths);
}

} // namespace recording

using recording::g_log;

namespace graphics
{

namespace
{
class PlainFramebufferTextureFormats : public FramebufferTextureFormats
{
public:
    void init() override {}
};
} // namespace

// The capabilities the renderer sees are fixed here; init() probes nothing and leaves them as they
// are. Changing one can send the renderer down another path and so change what lands in the log.
bool Context::Multisampling = false;
bool Context::BlitFramebuffer = false;
bool Context::WeakBlitFramebuffer = false;
bool Context::DepthFramebufferTextures = true;
bool Context::ShaderProgramBinary = false;
bool Context::ImageTextures = false;
bool Context::IntegerTextures = true;
bool Context::ClipControl = false;
bool Context::FramebufferFetch = false;
bool Context::TextureBarrier = false;
bool Context::EglImage = false;
bool Context::EglImageFramebuffer = false;
bool Context::EdgeCoverage = true;
u32 Context::EdgePlanes = 1024;

ColorBufferReader::ColorBufferReader(CachedTexture *texture) : m_pTexture(texture) {}

const u8 *ColorBufferReader::readPixels(s32, s32, u32, u32, u32, bool)
{
    return nullptr;
}

Context::Context() = default;
Context::~Context() = default;

// Counts each call but builds the formats only on the first, so references given out by
// getFramebufferTextureFormats() stay valid over a second init().
void Context::init()
{
    ++g_log.inits;
    if (!m_fbTexFormats)
    {
        auto formats = std::make_unique<PlainFramebufferTextureFormats>();
        formats->colorInternalFormat = internalcolorFormat::RGBA8;
        formats->colorFormat = colorFormat::RGBA;
        formats->colorType = datatype::UNSIGNED_BYTE;
        formats->colorFormatBytes = 4;
        formats->monochromeInternalFormat = internalcolorFormat::RGBA8;
        formats->monochromeFormat = colorFormat::RED;
        formats->monochromeType = datatype::UNSIGNED_BYTE;
        formats->monochromeFormatBytes = 1;
        formats->depthInternalFormat = internalcolorFormat::DEPTH;
        formats->depthFormat = colorFormat::DEPTH;
        formats->depthType = datatype::FLOAT;
        formats->depthFormatBytes = 4;
        formats->depthImageInternalFormat = internalcolorFormat::RG32F;
        formats->depthImageFormat = colorFormat::RG;
        formats->depthImageType = datatype::FLOAT;
        formats->depthImageFormatBytes = 8;
        formats->lutInternalFormat = internalcolorFormat::RGBA8;
        formats->lutFormat = colorFormat::RED;
        formats->lutType = datatype::UNSIGNED_INT;
        formats->lutFormatBytes = 4;
        formats->noiseInternalFormat = internalcolorFormat::RGBA8;
        formats->noiseFormat = colorFormat::RED;
        formats->noiseType = datatype::UNSIGNED_BYTE;
        formats->noiseFormatBytes = 1;
        m_fbTexFormats = std::move(formats);
    }
}

void Context::destroy()
{
    ++g_log.destroys;
}

void Context::setClampMode(ClampMode) {}
ClampMode Context::getClampMode()
{
    return ClampMode::ClippingEnabled;
}

void Context::enable(EnableParam parameter, bool enable)
{
    g_log.enabled[static_cast<u32>(parameter)] = enable;
}

u32 Context::isEnabled(EnableParam parameter)
{
    auto it = g_log.enabled.find(static_cast<u32>(parameter));
    // Three answers: 1 for on, 0 for off and all ones for a parameter not set since the last
    // reset(). All ones is also true as a condition, so compare the value rather than test it.
    return it == g_log.enabled.end() ? 0xFFFFFFFFu : (it->second ? 1 : 0);
}

void Context::cullFace(CullModeParam mode)
{
    g_log.cullMode = static_cast<u32>(mode);
}
void Context::enableDepthWrite(bool enable)
{
    g_log.depthWrite = enable;
}
void Context::setDepthCompare(CompareParam mode)
{
    g_log.depthCompare = static_cast<u32>(mode);
}
void Context::setViewport(s32 x, s32 y, s32 width, s32 height)
{
    g_log.viewport[0] = x, g_log.viewport[1] = y, g_log.viewport[2] = width,
    g_log.viewport[3] = height;
}
void Context::setScissor(s32 x, s32 y, s32 width, s32 height)
{
    g_log.scissor[0] = x, g_log.scissor[1] = y, g_log.scissor[2] = width, g_log.scissor[3] = height;
}
void Context::setBlending(BlendParam sfactor, BlendParam dfactor)
{
    // The two-factor form logs the same factors for colour and alpha, so the four blend fields in
    // the log always come from one call and none is left over from an earlier one.
    setBlending(sfactor, dfactor, sfactor, dfactor);
}
void Context::setBlending(BlendParam sfactor, BlendParam dfactor, BlendParam sfactorAlpha,
                          BlendParam dfactorAlpha)
{
    g_log.blendSrc = static_cast<u32>(sfactor);
    g_log.blendDst = static_cast<u32>(dfactor);
    g_log.blendSrcAlpha = static_cast<u32>(sfactorAlpha);
    g_log.blendDstAlpha = static_cast<u32>(dfactorAlpha);
}
void Context::setBlendColor(f32 red, f32 green, f32 blue, f32 alpha)
{
    g_log.blendColor[0] = red, g_log.blendColor[1] = green, g_log.blendColor[2] = blue,
    g_log.blendColor[3] = alpha;
}
void Context::clearColorBuffer(f32, f32, f32, f32)
{
    noteDraw();
    ++g_log.colorClears;
}
bool Context::fillColorRect(f32, f32, f32, f32, const f32 *)
{
    // Recorded as the rectangle drawn.
    return false;
}
void Context::clearDepthBuffer()
{
    noteDraw();
    ++g_log.depthClears;
}
void Context::setPolygonOffset(f32, f32) {}

ObjectHandle Context::createTexture(Parameter target)
{
    const u32 name = recording::g_nextName++;
    // Indexing creates the log entry, so a texture that is made but never given storage still
    // shows up, with its target and no texels.
    g_log.textures[name].target = static_cast<u32>(target);
    return ObjectHandle(name);
}

void Context::deleteTexture(ObjectHandle name)
{
    g_log.textures.erase(static_cast<u32>(name));
}

void Context::init2DTexture(const InitTextureParams &params)
{
    noteTexture();
    // Indexing also creates an entry when the name is unknown, as for a texture made before
    // reset(); such an entry has its size and format but not the target.
    recording::Texture &t = g_log.textures[static_cast<u32>(params.handle)];
    // Only the base level is kept. Later mipmap levels are noted as texture work and must not
    // overwrite the base size, format or texels.
    if (params.mipMapLevel == 0)
    {
        t.width = params.width;
        t.height = params.height;
        t.levels = params.mipMapLevels;
        t.internalFormat = static_cast<u32>(params.internalFormat);
        t.format = static_cast<u32>(params.format);
        t.type = static_cast<u32>(params.dataType);
        // Cleared before the null test, so storage remade without data does not keep the texels of
        // the previous picture.
        t.level0.clear();
        if (params.data != nullptr)
        {
            // The first factor is widened so the product is worked out in size_t. A 64 x 32 RGBA
            // texture of unsigned bytes copies 64 * 32 * 4 = 8192 bytes.
            const size_t bytes = static_cast<size_t>(params.width) * params.height *
                                 recording::bytesPerTexel(t.format, t.type);
            const u8 *p = static_cast<const u8 *>(params.data);
            t.level0.assign(p, p + bytes);
        }
    }
}

void Context::update2DTexture(const UpdateTextureDataParams &)
{
    noteTexture();
}
void Context::setTextureParameters(const TexParameters &params)
{
    // The filters are kept as the last ones set, not per texture, and drawRects() stamps them on
    // its record. A filter left unset in the parameters is logged as 0 rather than keeping the
    // earlier value.
    g_log.minFilter = params.minFilter.isValid() ? static_cast<u32>(params.minFilter) : 0;
    g_log.magFilter = params.magFilter.isValid() ? static_cast<u32>(params.magFilter) : 0;
}
void Context::bindTexture(const BindTextureParameters &) {}
void Context::setTextureUnpackAlignment(s32) {}
s32 Context::getTextureUnpackAlignment()
{
    return 4;
}
s32 Context::getMaxTextureSize()
{
    return 8192;
}
void Context::bindImageTexture(const BindImageTextureParameters &) {}
u32 Context::convertInternalTextureFormat(u32 format)
{
    return format;
}
void Context::textureBarrier() {}

const FramebufferTextureFormats &Context::getFramebufferTextureFormats()
{
    // The formats may be asked for before init(). They are then built through it, and the count is
    // taken back so that inits holds only the calls made from outside.
    if (!m_fbTexFormats)
    {
        init();
        --g_log.inits;
    }
    return *m_fbTexFormats;
}

ObjectHandle Context::createFramebuffer()
{
    return ObjectHandle(recording::g_nextName++);
}
void Context::deleteFramebuffer(ObjectHandle name)
{
    // Drops the work count with the framebuffer, so that a name used again, which setNextName()
    // makes possible, starts from zero.
    m_targetWork.erase(static_cast<u32>(name));
}
u64 Context::drawWorkOn(ObjectHandle framebuffer) const
{
    const auto it = m_targetWork.find(static_cast<u32>(framebuffer));
    // A framebuffer with no work noted, or an unknown name, answers 0.
    return it != m_targetWork.end() ? it->second : 0;
}
void Context::bindFramebuffer(BufferTargetParam target, ObjectHandle name)
{
    // Any target other than READ_FRAMEBUFFER moves the draw binding alone; the logged read binding
    // stays as it was. m_drawTarget outlives reset(), while the bound names in the log do not.
    if (target != bufferTarget::READ_FRAMEBUFFER)
    {
        m_drawTarget = name;
    }
    if (target == bufferTarget::READ_FRAMEBUFFER)
    {
        g_log.boundReadFramebuffer = static_cast<u32>(name);
    }
    else
    {
        g_log.boundDrawFramebuffer = static_cast<u32>(name);
    }
}
void Context::addFrameBufferRenderTarget(const FrameBufferRenderTarget &params)
{
    noteTexture();
    // Attaching is charged to the framebuffer named in the parameters, which need not be the one
    // bound for drawing.
    noteDrawInto(params.bufferHandle);
}
ObjectHandle Context::createRenderbuffer()
{
    return ObjectHandle(recording::g_nextName++);
}
void Context::initRenderbuffer(const InitRenderbufferParams &) {}
bool Context::blitFramebuffers(const BlitFramebuffersParams &params)
{
    // Charged to the blit's own destination instead of the bound draw target. No pixels move, yet
    // the answer is success, so the caller does not fall back to another way of copying.
    noteDrawInto(params.drawBuffer);
    return true;
}
void Context::setDrawBuffers(u32) {}

PixelReadBuffer *Context::createPixelReadBuffer(size_t)
{
    // The size asked for is not needed: readPixels() sizes the buffer on each read. The object
    // comes from new and is the caller's to delete.
    return new recording::RecordingPixelBuffer();
}

ColorBufferReader *Context::createColorBufferReader(CachedTexture *texture)
{
    return new recording::RecordingReader(texture);
}

bool Context::isCombinerProgramBuilderObsolete()
{
    return false;
}
void Context::resetCombinerProgramBuilder() {}
CombinerProgram *Context::createCombinerProgram(Combiner &, Combiner &, const CombinerKey &)
{
    // No program is built from a mux. The renderer gets its current program from
    // CombinerInfo::update() or setCombine() below, which never come here.
    return nullptr;
}
bool Context::saveShadersStorage(const Combiners &)
{
    return false;
}
bool Context::loadShadersStorage(Combiners &)
{
    return false;
}

ShaderProgram *Context::createDepthFogShader()
{
    return new recording::RecordingShader();
}
TexrectDrawerShaderProgram *Context::createTexrectDrawerDrawShader()
{
    return new recording::RecordingShader();
}
ShaderProgram *Context::createTexrectDrawerClearShader()
{
    return new recording::RecordingShader();
}
ShaderProgram *Context::createTexrectUpscaleCopyShader()
{
    return new recording::RecordingShader();
}
ShaderProgram *Context::createTexrectColorAndDepthUpscaleCopyShader()
{
    return new recording::RecordingShader();
}
ShaderProgram *Context::createTexrectDownscaleCopyShader()
{
    return new recording::RecordingShader();
}
ShaderProgram *Context::createTexrectColorAndDepthDownscaleCopyShader()
{
    return new recording::RecordingShader();
}
ShaderProgram *Context::createGammaCorrectionShader()
{
    return new recording::RecordingShader();
}
ShaderProgram *Context::createOrientationCorrectionShader()
{
    return new recording::RecordingShader();
}
ShaderProgram *Context::createFXAAShader()
{
    return new recording::RecordingShader();
}
ShaderProgram *Context::createViAntiAliasShader()
{
    return new recording::RecordingShader();
}
TextDrawerShaderProgram *Context::createTextDrawerShader()
{
    return new recording::RecordingTextShader();
}
void Context::resetShaderProgram() {}

void Context::drawTriangles(const DrawTriangleParameters &params)
{
    noteDraw();
    // The arrays are copied because the caller may reuse its buffers for the next draw. A null
    // array leaves its vector empty, so a test can tell an unindexed draw by empty elements.
    recording::TriangleDraw d;
    d.mode = static_cast<u32>(params.mode);
    d.elementsType = static_cast<u32>(params.elementsType);
    d.flatColors = params.flatColors;
    if (params.vertices != nullptr)
    {
        d.vertices.assign(params.vertices, params.vertices + params.verticesCount);
    }
    if (params.elements != nullptr)
    {
        // Indices are read as 16-bit whatever elementsType says; the type is only logged beside
        // them. Callers must therefore pass u16 indices.
        const u16 *e = static_cast<const u16 *>(params.elements);
        d.elements.assign(e, e + params.elementsCount);
    }
    if (params.edges != nullptr)
    {
        // Edges run parallel to the vertices and share their count, while planes have a count of
        // their own: a draw of 4 vertices and 6 indices logs 4 edges.
        d.edges.assign(params.edges, params.edges + params.verticesCount);
    }
    if (params.planes != nullptr)
    {
        d.planes.assign(params.planes, params.planes + params.planesCount);
    }
    g_log.triangles.push_back(std::move(d));
}

void Context::drawRects(const DrawRectParameters &params)
{
    noteDraw();
    recording::RectDraw d;
    d.mode = static_cast<u32>(params.mode);
    d.texrect = params.texrect;
    // Takes the filters in force at this moment, so setTextureParameters() has to come before the
    // draw for the record to show them.
    d.minFilter = g_log.minFilter;
    d.magFilter = g_log.magFilter;
    if (params.vertices != nullptr)
    {
        d.vertices.assign(params.vertices, params.vertices + params.verticesCount);
    }
    g_log.rects.push_back(std::move(d));
}

void Context::drawLine(f32, SPVertex *)
{
    noteDraw();
}
f32 Context::getMaxLineWidth()
{
    return 2.0f;
}
bool Context::isError() const
{
    return false;
}
bool Context::isFramebufferError() const
{
    return false;
}
// Nothing is queued: nothing to wait for.
void Context::finishWork() {}
void Context::fenceLeftDrawData() {}
void Context::clearDepthAttachment() {}

} // namespace graphics

graphics::Context gfxContext;

const CombinerKey &CombinerKey::getEmpty()
{
    static CombinerKey empty;
    return empty;
}

CombinerInfo &CombinerInfo::get()
{
    static CombinerInfo info;
    return info;
}

CombinerInfo::~CombinerInfo() = default;

void CombinerInfo::init()
{
    m_pCurrent = nullptr;
    _destroySpecials();
}

// The copy programs record their draws; the depth fog program is not recorded.
graphics::ShaderProgram *CombinerInfo::_makeSpecial(Special which)
{
    return which == Special::DepthFog ? nullptr : new recording::RecordingShader();
}

void CombinerInfo::destroy()
{
    m_pCurrent = nullptr;
    _destroySpecials();
}

// Logs the mux and modes that gDP holds at the time of the call, then makes the shared program
// current. Every call adds an entry, even when nothing changed since the last.
void CombinerInfo::update()
{
    recording::CombinerUpdate u;
    u.mux = gDP.combine.mux;
    u.otherMode = gDP.otherMode._u64;
    // Only Rect or Triangle is logged, since setPolygonMode() keeps a single flag:
    // setPolygonMode(TexRect) followed by update() gives Rect. The mode must be set before the
    // update it is meant for.
    u.state = m_rectMode ? DrawingState::Rect : DrawingState::Triangle;
    g_log.combinerUpdates.push_back(u);
    m_pCurrent = &recording::g_program;
    m_bChanged = true;
    // Clears the combine bit alone; the other change bits stay for whoever handles them.
    gDP.changed &= ~DPCHG_COMBINE;
}

void CombinerInfo::setCombine(u64)
{
    // Makes the program current without logging the mux it was given, so only update() adds to
    // combinerUpdates.
    m_pCurrent = &recording::g_program;
}

void CombinerInfo::updateParameters() {}

void CombinerInfo::setPolygonMode(DrawingState drawingState)
{
    m_rectMode = drawingState == DrawingState::Rect || drawingState == DrawingState::TexRect;
}

void CombinerInfo::setDepthFogCombiner() {}

void Combiner_Init()
{
    CombinerInfo::get().init();
    gDP.otherMode.cycleType = 0;
}

void Combiner_Destroy()
{
    CombinerInfo::get().destroy();
}

namespace
{
// Writes a single integer whatever is asked, so a query with several results has only its first
// one set.
void GL_APIENTRY fakeGetIntegerv(GLenum, GLint *data)
{
    *data = 0;
}
void GL_APIENTRY fakeReadBuffer(GLenum) {}
void GL_APIENTRY fakeReadPixels(GLint, GLint, GLsizei width, GLsizei height, GLenum, GLenum,
                                void *pixels)
{
    // The sign tests matter: a negative width turned into size_t would become a huge length. Four
    // bytes a pixel are cleared whatever the format and type, so a 640 x 480 read needs room for
    // 1,228,800 bytes.
    if (pixels != nullptr && width > 0 && height > 0)
    {
        std::memset(pixels, 0, static_cast<size_t>(width) * height * 4);
    }
}
void GL_APIENTRY fakePixelStorei(GLenum, GLint) {}
} // namespace

// The pointers start out on the stubs, and since initGLFunctions() below does nothing, loading GL
// functions does not replace them.
PFNGLGETINTEGERVPROC ptrGetIntegerv = fakeGetIntegerv;
PFNGLREADBUFFERPROC ptrReadBuffer = fakeReadBuffer;
PFNGLREADPIXELSPROC ptrReadPixels = fakeReadPixels;
PFNGLPIXELSTOREIPROC ptrPixelStorei = fakePixelStorei;

namespace opengl
{

bool Utils::isGLError()
{
    return false;
}

void FunctionWrapper::setThreadedMode(GLuint) {}
std::atomic<bool> FunctionWrapper::m_threaded_wrapper{false};
// No calls are ever queued on the recording table: an attached loop has nothing to run and
// ends the first time it is entered.
namespace
{
void *g_loopFrontend = nullptr;
}
void FunctionWrapper::attachCommandLoop(void *_frontend, bool (*)(), bool (*)())
{
    // Only the frontend handle is kept, for the loop at the end of the file to switch back to; the
    // two callbacks are never called.
    g_loopFrontend = _frontend;
}
void FunctionWrapper::detachCommandLoop()
{
    g_loopFrontend = nullptr;
}
void FunctionWrapper::wakeCommandLoop() {}
void FunctionWrapper::CoreVideo_GL_SwapBuffers()
{
    ++g_log.swaps;
}
void FunctionWrapper::CoreVideo_Quit() {}
void FunctionWrapper::WaitForSwapBuffersQueued() {}
// The window's screen reads go straight to the recording table (no threaded mode here).
void FunctionWrapper::wrGetIntegerv(GLenum pname, GLint *data)
{
    ptrGetIntegerv(pname, data);
}
void FunctionWrapper::wrReadBuffer(GLenum src)
{
    ptrReadBuffer(src);
}
void FunctionWrapper::wrPixelStorei(GLenum pname, GLint param)
{
    ptrPixelStorei(pname, param);
}
void FunctionWrapper::wrReadPixels(GLint x, GLint y, GLsizei width, GLsizei height, GLenum format,
                                   GLenum type, void *pixels)
{
    ptrReadPixels(x, y, width, height, format, type, pixels);
}
} // namespace opengl

bool threaded_gl_safe_shutdown = false;
// Never returns. It marks shutdown as possible at once, then gives control to the attached
// frontend, and does so again whenever it is switched back in. attachCommandLoop() must run first,
// because the handle is null before it and after detachCommandLoop().
extern "C" void lum64_thr_gl_invoke_command_loop(void)
{
    threaded_gl_safe_shutdown = true;
    for (;;)
    {
        renderer_host_get().switch_to(opengl::g_loopFrontend);
    }
}

// The recording context makes no GL call of its own: a context reset has no table to fill.
void initGLFunctions() {}
