// Showing the frame buffer the VI points at: the VI registers as a source and destination
// rectangle, post-processing, the copy into the output and the swap.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "Combiner.h"
#include "Config.h"
#include "Debugger.h"
#include "DepthBuffer.h"
#include "DisplayWindow.h"
#include "FrameBuffer.h"
#include "N64Regs.h"
#include "PostProcessor.h"
#include "RendererHost.h"
#include "Textures.h"
#include "VI.h"
#include "gDP.h"
#include "gSP.h"

using namespace graphics;

// Forgets what earlier updates taught update() about the interlaced fields. The -1 means it has
// not yet been settled how to tell the fields apart; until update() settles it, interlaced
// pictures are reported as not being the lower field.
void RdpUpdate::init()
{
    oldvstart = 0;
    prevvicurrent = 0;
    prevwasblank = false;
    prevserrate = false;
    oldlowerfield = false;
    emucontrolsvicurrent = -1;
}

// Turns the raw VI registers into a picture rectangle and its source steps. It returns true when
// there is a picture to show; on false _result is left untouched, but the field history has still
// moved on, so call it once for each screen update.
bool RdpUpdate::update(RdpUpdateResult &_result)
{
    // The two steps are fixed point with ten fraction bits: 0x400 moves one buffer pixel per VI
    // pixel or line and 0x200 half a pixel, which stretches a 320 pixel row over 640 VI pixels.
    // Products with them are shifted right by 10 to get whole pixels.
    const u32 x_add = *REG.VI_X_SCALE & 0xFFF;
    const u32 y_add = *REG.VI_Y_SCALE & 0xFFF;
    const u32 vsync = *REG.VI_V_SYNC & 0x3FF;
    const s32 hstart = static_cast<s32>((*REG.VI_H_START >> 16) & 0x3FF);
    const s32 hend = static_cast<s32>(*REG.VI_H_START & 0x3FF);
    const s32 vstart = static_cast<s32>((*REG.VI_V_START >> 16) & 0x3FF);
    const s32 vend = static_cast<s32>(*REG.VI_V_START & 0x3FF);
    const u32 status = *REG.VI_STATUS;

    bool lowerfield = false;
    if ((status & 0x42) == 0x42)
    {
        const u32 line = *REG.VI_V_CURRENT_LINE & 1;
        // On the second interlaced update in a row, the low bit of the current line is compared
        // with the last one. If it changed, the register tells the fields apart from then on (1);
        // if not, the vertical start has to (0). The choice is made once and holds until init().
        if (prevserrate && emucontrolsvicurrent < 0)
        {
            emucontrolsvicurrent = line != prevvicurrent ? 1 : 0;
        }
        if (emucontrolsvicurrent == 1)
        {
            lowerfield = line == 0;
        }
        else if (emucontrolsvicurrent == 0)
        {
            // With a line bit that stands still, a changed vertical start marks the field: the
            // smaller start is taken as the lower one. When the start is the same as last time the
            // fields are taken to alternate, so the previous answer is turned over.
            lowerfield = vstart == oldvstart ? !oldlowerfield : vstart < oldvstart;
        }
        oldlowerfield = lowerfield;
        prevserrate = true;
        prevvicurrent = line;
        oldvstart = vstart;
    }
    else
    {
        // Two interlaced updates must follow each other before their line bits are compared, so a
        // progressive or blank one in between starts that wait again. A choice already made in
        // emucontrolsvicurrent stays.
        prevserrate = false;
        oldlowerfield = false;
    }

    // The sync register counts half lines, about 525 for NTSC and 625 for PAL, so 550 separates
    // the two. The biases are the register values at which the visible area starts in each
    // standard.
    const bool ispal = vsync > 550;
    const s32 hbias = ispal ? 128 : 108;
    const s32 vbias = ispal ? 44 : 34;

    s32 h_start = hstart - hbias;
    s32 x_start = static_cast<s32>((*REG.VI_X_SCALE >> 16) & 0xFFF);
    s32 hres;
    // A picture that starts left of the visible area is cut there and its source start moved on by
    // the pixels lost. For NTSC, hstart 100 gives h_start -8; with x_add 0x200, x_start grows by 8
    // * 0x200 = 0x1000, four buffer pixels, and hres counts from 108 to hend.
    if (h_start < 0)
    {
        x_start -= static_cast<s32>(x_add) * h_start;
        hres = hend - hbias;
        h_start = 0;
    }
    else
    {
        hres = hend - hstart;
    }
    // Vertical positions are in half lines, hence the halving. With the NTSC values vstart 37 and
    // vend 511, v_start is (37 - 34) / 2 = 1 and vres is 474 >> 1 = 237. A start above the visible
    // area is cut as the horizontal one is, though vres is not shortened.
    s32 v_start = (vstart - vbias) / 2;
    s32 y_start = static_cast<s32>((*REG.VI_Y_SCALE >> 16) & 0xFFF);
    s32 vres = (vend - vstart) >> 1;
    if (v_start < 0)
    {
        y_start -= static_cast<s32>(y_add) * v_start;
        v_start = 0;
    }
    if (h_start + hres > 640)
    {
        hres = 640 - h_start;
    }
    if (v_start + vres > 625)
    {
        vres = 625 - v_start;
    }
    // The cast to unsigned makes one compare do for both ends: a vsync of 0 gives -34, which wraps
    // to a huge number and is refused like one that is too large. Empty or negative extents stop
    // here as well, so the unsigned casts below get positive sizes.
    if (static_cast<u32>(static_cast<s32>(vsync) - vbias) > 625 || hres <= 0 || vres <= 0)
    {
        return false;
    }
    // With this bit of the pixel type clear the VI outputs no picture. The false return makes
    // renderBuffer() show black.
    if ((status & 2) == 0)
    {
        prevwasblank = true;
        return false;
    }
    prevwasblank = false;
    _result.vi_vres = static_cast<u32>(vres);
    _result.vi_hres = static_cast<u32>(hres);
    _result.vi_v_start = static_cast<u32>(v_start);
    _result.vi_h_start = static_cast<u32>(h_start);
    _result.vi_x_start = static_cast<u32>(x_start);
    _result.vi_y_start = static_cast<u32>(y_start);
    _result.vi_x_add = x_add;
    _result.vi_y_add = y_add;
    _result.vi_width = *REG.VI_WIDTH & 0xFFF;
    _result.vi_origin = *REG.VI_ORIGIN & 0xFFFFFF;
    // The whole active area is shown, its first and last pixel clocks too: the television's
    // picture holds every column of the frame buffer, one for one in the standard modes.
    _result.vi_minhpass = 0;
    _result.vi_maxhpass = 0;
    _result.vi_lowerfield = lowerfield;
    _result.vi_interlaced = (status & 0x40) != 0;
    _result.vi_fsaa = (status & 0x200) == 0;
    _result.vi_divot = (status & 0x10) != 0;
    _result.vi_ispal = ispal;
    return true;
}

// ---- Overscan ----

void OverscanBuffer::init()
{
    DisplayWindow &wnd = DisplayWindow::get();
    // Offsets of 0 crop nothing: the picture then goes straight into the output, without the
    // buffer of its own and the second copy.
    auto crops = [](const Config::Overscan &o)
    { return o.left != 0 || o.right != 0 || o.top != 0 || o.bottom != 0; };
    // Both standards are looked at because the one in use is not known until a frame is shown: a
    // crop set for either enables the buffer, and draw() then picks the offsets that belong to the
    // frame.
    m_enabled = config.frameBufferEmulation.enableOverscan != 0 &&
                (crops(config.frameBufferEmulation.overscanNTSC) ||
                 crops(config.frameBufferEmulation.overscanPAL));
    if (m_enabled && !m_FBO.isNotNull())
    {
        m_FBO = gfxContext.createFramebuffer();
    }
    // Half the difference centres the picture in the screen: a 1440 pixel wide picture on a 1920
    // pixel screen gets an offset of 240. The sizes set here describe the output itself; with
    // overscan enabled, setInputBuffer() replaces them by those of the intermediate texture.
    m_hOffset = (static_cast<s32>(wnd.getScreenWidth()) - static_cast<s32>(wnd.getWidth())) / 2;
    m_vOffset = (static_cast<s32>(wnd.getScreenHeight()) - static_cast<s32>(wnd.getHeight())) / 2;
    m_scale = wnd.getScaleX();
    m_drawingWidth = wnd.getWidth();
    m_bufferWidth = wnd.getScreenWidth();
    m_bufferHeight = wnd.getHeightOffset() + wnd.getScreenHeight();
}

// Handles and pointers are reset after release, since init() creates a framebuffer only when the
// handle is null and setInputBuffer() reuses a texture whose pointer is set. The default
// framebuffer is bound at the end so that drawing does not go on into the deleted one.
void OverscanBuffer::destroy()
{
    gfxContext.deleteFramebuffer(m_FBO);
    m_FBO = ObjectHandle::null;
    textureCache().removeFrameBufferTexture(m_pTexture);
    m_pTexture = nullptr;
    textureCache().removeFrameBufferTexture(m_pDepthTexture);
    m_pDepthTexture = nullptr;
    gfxContext.bindFramebuffer(bufferTarget::DRAW_FRAMEBUFFER, ObjectHandle::defaultFramebuffer);
    gfxContext.clearDepthBuffer();
}

CachedTexture *addColourTarget(ObjectHandle fbo, u16 width, u16 height, u16 format, u16 size,
                               const void *pixels)
{
    // The texture cache owns the texture. A caller keeps the pointer and gives it back through
    // removeFrameBufferTexture(), as destroy() and _releaseBlack() do, rather than deleting it.
    CachedTexture *texture = textureCache().addFrameBufferTexture(textureTarget::TEXTURE_2D);
    const FramebufferTextureFormats &formats = gfxContext.getFramebufferTextureFormats();
    texture->format = format;
    texture->size = size;
    texture->width = width;
    texture->height = height;
    texture->clampS = texture->clampT = 1;
    texture->frameBufferTexture = CachedTexture::fbTextureType::fbOneSample;
    texture->textureBytes = static_cast<u32>(width) * height * formats.colorFormatBytes;
    Context::InitTextureParams initParams;
    initParams.handle = texture->name;
    initParams.textureUnitIndex = textureIndices::Tex[0];
    initParams.target = textureTarget::TEXTURE_2D;
    initParams.width = width;
    initParams.height = height;
    initParams.internalFormat = formats.colorInternalFormat;
    initParams.format = formats.colorFormat;
    initParams.dataType = formats.colorType;
    initParams.data = pixels;
    gfxContext.init2DTexture(initParams);
    Context::FrameBufferRenderTarget target;
    target.bufferHandle = fbo;
    target.bufferTarget = bufferTarget::DRAW_FRAMEBUFFER;
    target.attachment = bufferAttachment::COLOR_ATTACHMENT0;
    target.textureTarget = textureTarget::TEXTURE_2D;
    target.textureHandle = texture->name;
    gfxContext.addFrameBufferRenderTarget(target);
    return texture;
}

// Makes the intermediate texture fit the buffer about to be shown. It has to run before activate()
// and before the buffer sizes or scale are read for the frame, because a change of input replaces
// them. Without overscan, or without an input texture, nothing changes.
void OverscanBuffer::setInputBuffer(const FrameBuffer *_pBuffer)
{
    if (!m_enabled || _pBuffer == nullptr || _pBuffer->m_pTexture == nullptr)
    {
        return;
    }
    // Same size and same scale keep the texture, so a steady picture does not allocate one on
    // every frame. The scale counts by itself: the same texture size can come from another N64
    // size at another scale, and draw() multiplies the crop offsets by it.
    if (m_pTexture != nullptr && m_pTexture->width == _pBuffer->m_pTexture->width &&
        m_pTexture->height == _pBuffer->m_pTexture->height && m_scale == _pBuffer->m_scale)
    {
        return;
    }
    textureCache().removeFrameBufferTexture(m_pTexture);
    const u16 clampHeight = VI_GetMaxBufferHeight(static_cast<u16>(_pBuffer->m_width));
    // The texture is in scaled pixels and the clamp sizes below in N64 pixels: a 320 pixel wide
    // buffer at scale 2 gives a width of 640 and a clampWidth of 320. The height is the most the
    // VI can show at this width, not the height of the input buffer.
    m_pTexture = addColourTarget(m_FBO, static_cast<u16>(_pBuffer->m_width * _pBuffer->m_scale),
                                 static_cast<u16>(clampHeight * _pBuffer->m_scale),
                                 _pBuffer->m_pTexture->format, _pBuffer->m_pTexture->size);
    m_pTexture->clampWidth = static_cast<u16>(_pBuffer->m_width);
    m_pTexture->clampHeight = clampHeight;
    m_scale = _pBuffer->m_scale;
    m_bufferWidth = m_drawingWidth = m_pTexture->width;
    m_bufferHeight = m_pTexture->height;
}

void OverscanBuffer::activate()
{
    gfxContext.bindFramebuffer(bufferTarget::DRAW_FRAMEBUFFER,
                               m_enabled ? m_FBO : ObjectHandle::defaultFramebuffer);
}

// Second copy of an overscan frame: takes the intermediate picture without its cropped borders and
// stretches it over the window's picture area. _renderFrame() must have drawn into the
// intermediate buffer first.
void OverscanBuffer::draw(u32 _fullHeight, bool _PAL, u32 _rowsPerLine)
{
    if (!m_enabled || m_pTexture == nullptr)
    {
        return;
    }
    DisplayWindow &wnd = DisplayWindow::get();
    gfxContext.bindFramebuffer(bufferTarget::DRAW_FRAMEBUFFER, ObjectHandle::defaultFramebuffer);
    gfxContext.clearDepthBuffer();
    const Config::Overscan &o =
        _PAL ? config.frameBufferEmulation.overscanPAL : config.frameBufferEmulation.overscanNTSC;
    const f32 m = m_scale;
    const f32 mY = m_scale * static_cast<f32>(std::max<u32>(1, _rowsPerLine));
    GraphicsDrawer::CopyRectParams params;
    params.srcX0 = static_cast<s32>(o.left * m);
    params.srcX1 = static_cast<s32>(m_bufferWidth) - static_cast<s32>(o.right * m);
    // The rows are given bottom first because the intermediate buffer holds the top line first and
    // GL the bottom one. For 240 lines at scale 2 with 8 lines cut at each end, srcY0 is 480 - 16
    // = 464 and srcY1 is 16. With two rows a line all of these double, and the limit keeps srcY0
    // inside the texture.
    params.srcY0 =
        std::min<s32>(static_cast<s32>(_fullHeight * mY) - static_cast<s32>(o.bottom * mY),
                      static_cast<s32>(m_bufferHeight));
    params.srcY1 = static_cast<s32>(o.top * mY);
    params.srcWidth = m_pTexture->width;
    params.srcHeight = m_pTexture->height;
    params.dstX0 = m_hOffset;
    params.dstY0 = m_vOffset + static_cast<s32>(wnd.getHeightOffset());
    params.dstX1 = m_hOffset + static_cast<s32>(wnd.getWidth());
    params.dstY1 = static_cast<s32>(wnd.getHeightOffset() + wnd.getHeight()) + m_vOffset;
    params.dstWidth = wnd.getScreenWidth();
    params.dstHeight = wnd.getHeightOffset() + wnd.getScreenHeight();
    params.tex[0] = m_pTexture;
    // An output held top row first is this one turned over.
    params.invertY = renderer_output_top_first();
    params.filter = config.generalEmulation.enableHybridFilter != 0
                        ? textureParameters::FILTER_LINEAR
                        : textureParameters::FILTER_NEAREST;
    CombinerInfo &cmb = CombinerInfo::get();
    params.combiner = wnd.getWidth() > m_pTexture->width ? cmb.getTexrectUpscaleCopyProgram()
                                                         : cmb.getTexrectDownscaleCopyProgram();
    drawer().clearColorBuffer(nullptr);
    drawer().copyTexturedRect(params);
}

// With overscan the first copy starts at the corner of the intermediate buffer and draw() adds the
// centring offset itself. Returning it here as well would move the picture twice.
s32 OverscanBuffer::getHOffset() const
{
    return m_enabled ? 0 : m_hOffset;
}

s32 OverscanBuffer::getVOffset() const
{
    return m_enabled ? 0 : m_vOffset;
}

f32 OverscanBuffer::getScaleX() const
{
    return m_enabled ? m_scale : DisplayWindow::get().getScaleX();
}

f32 OverscanBuffer::getScaleY(u32 _fullHeight) const
{
    return m_enabled
               ? m_scale
               : static_cast<f32>(DisplayWindow::get().getHeight()) / static_cast<f32>(_fullHeight);
}

// ---- Showing a frame ----

namespace
{

// Runs the buffer through the configured passes in list order, each one taking the result of the
// one before. With an empty list the same pointer comes back, which _renderFrame() uses to tell
// that no pass took part.
FrameBuffer *postProcess(FrameBuffer *pBuffer)
{
    PostProcessor &pp = PostProcessor::get();
    FrameBuffer *pFiltered = pBuffer;
    for (PostProcessor::PostprocessingFunc f : pp.getPostprocessingList())
    {
        pFiltered = (pp.*f)(pFiltered);
    }
    return pFiltered;
}

graphics::ShaderProgram *copyProgram(bool upscale, bool withDepth)
{
    CombinerInfo &cmb = CombinerInfo::get();
    graphics::ShaderProgram *p = nullptr;
    if (withDepth)
    {
        p = upscale ? cmb.getTexrectColorAndDepthUpscaleCopyProgram()
                    : cmb.getTexrectColorAndDepthDownscaleCopyProgram();
    }
    // Reached both when no depth was asked for and when no program that also copies depth is
    // available. The colour is then still shown, without the depth.
    if (p == nullptr)
    {
        p = upscale ? cmb.getTexrectUpscaleCopyProgram() : cmb.getTexrectDownscaleCopyProgram();
    }
    return p;
}

// The hybrid filter setting samples the picture linearly. A copy that puts each source pixel on
// one output pixel reads, at every pixel centre, the one texel under it whichever the filter:
// it samples nearest, a quarter of the texel reads (most of what a full-screen copy costs a
// software rasteriser). The upscale programs filter by their own rule and keep linear sampling.
graphics::TextureParam copyFilter(const GraphicsDrawer::CopyRectParams &_params,
                                  bool _upscaleProgram)
{
    if (config.generalEmulation.enableHybridFilter == 0)
    {
        return textureParameters::FILTER_NEAREST;
    }
    // Absolute lengths are compared because a rectangle may have its corners swapped to turn the
    // picture over, as _renderScreenSizeBuffer() does with its source rows. 320 x 240 onto 320 x
    // 240 is one to one, onto 640 x 480 it is not.
    const bool oneToOne =
        std::abs(_params.srcX1 - _params.srcX0) == std::abs(_params.dstX1 - _params.dstX0) &&
        std::abs(_params.srcY1 - _params.srcY0) == std::abs(_params.dstY1 - _params.dstY0);
    return oneToOne && !_upscaleProgram ? textureParameters::FILTER_NEAREST
                                        : textureParameters::FILTER_LINEAR;
}

} // namespace

namespace
{

// Compares every field of the result. A field added to RdpUpdateResult has to be added here too,
// or a change in it alone would be taken for the same frame and the old picture would stay.
bool sameVi(const RdpUpdateResult &a, const RdpUpdateResult &b)
{
    return a.vi_vres == b.vi_vres && a.vi_hres == b.vi_hres && a.vi_v_start == b.vi_v_start &&
           a.vi_h_start == b.vi_h_start && a.vi_x_start == b.vi_x_start &&
           a.vi_y_start == b.vi_y_start && a.vi_x_add == b.vi_x_add && a.vi_y_add == b.vi_y_add &&
           a.vi_width == b.vi_width && a.vi_origin == b.vi_origin &&
           a.vi_minhpass == b.vi_minhpass && a.vi_maxhpass == b.vi_maxhpass &&
           a.vi_lowerfield == b.vi_lowerfield && a.vi_fsaa == b.vi_fsaa &&
           a.vi_divot == b.vi_divot && a.vi_ispal == b.vi_ispal &&
           a.vi_interlaced == b.vi_interlaced;
}

} // namespace

// Takes down what decides how a frame looks, for comparison with the last one shown. The two raw
// registers are kept beside the VI result because _renderFrame() reads them directly: the end of
// VI_H_START, for example, places the right edge. pBuffer must not be null.
FrameBufferList::ShownFrame FrameBufferList::_describeFrame(const RdpUpdateResult &rdpRes,
                                                            const FrameBuffer *pBuffer) const
{
    const DisplayWindow &wnd = DisplayWindow::get();
    ShownFrame f;
    f.valid = true;
    f.vi = rdpRes;
    f.buffer = pBuffer;
    f.address = pBuffer->m_startAddress;
    f.width = pBuffer->m_width;
    f.height = pBuffer->m_height;
    f.scale = pBuffer->m_scale;
    f.viXScale = *REG.VI_X_SCALE;
    f.viHStart = *REG.VI_H_START;
    f.screenWidth = wnd.getScreenWidth();
    f.screenHeight = wnd.getScreenHeight() + wnd.getHeightOffset();
    f.drawWork = gfxContext.drawWork();
    return f;
}

namespace
{

// A copy that puts each pixel of the buffer on one pixel of the output, the right way up, through
// the plain copy program (which samples the texel under each pixel centre and writes it as it is)
// is a copy of the pixels: done as a blit of the framebuffer, which a software rasteriser does as
// a copy of memory rather than a pass of the program over every pixel. False when the copy is
// not such a one, or the context cannot blit; nothing is drawn then.
bool blitPlainCopy(const GraphicsDrawer::CopyRectParams &params, ObjectHandle readBuffer,
                   bool upscale)
{
    // The plain program is used for any copy that does not enlarge, and for enlarging ones while
    // the hybrid filter is off. The conditions after it demand equal lengths, unswapped corners
    // and rectangles inside both pictures: a source reaching one row past the texture is left to
    // the program.
    const bool plainProgram = !upscale || config.generalEmulation.enableHybridFilter == 0;
    if (!plainProgram || params.invertX || params.invertY || params.blendByAlpha ||
        params.tex[1] != nullptr || params.tex[0] == nullptr ||
        params.tex[0]->frameBufferTexture == CachedTexture::fbTextureType::fbMultiSample ||
        params.srcX1 <= params.srcX0 || params.srcY1 <= params.srcY0 ||
        params.srcX1 - params.srcX0 != params.dstX1 - params.dstX0 ||
        params.srcY1 - params.srcY0 != params.dstY1 - params.dstY0 || params.srcX0 < 0 ||
        params.srcY0 < 0 || params.srcX1 > static_cast<s32>(params.srcWidth) ||
        params.srcY1 > static_cast<s32>(params.srcHeight) || params.dstX0 < 0 || params.dstY0 < 0 ||
        params.dstX1 > static_cast<s32>(params.dstWidth) ||
        params.dstY1 > static_cast<s32>(params.dstHeight))
    {
        return false;
    }
    Context::BlitFramebuffersParams blit;
    blit.readBuffer = readBuffer;
    blit.drawBuffer = ObjectHandle::defaultFramebuffer;
    blit.srcX0 = params.srcX0;
    blit.srcY0 = params.srcY0;
    blit.srcX1 = params.srcX1;
    blit.srcY1 = params.srcY1;
    blit.dstX0 = params.dstX0;
    blit.dstY0 = params.dstY0;
    blit.dstX1 = params.dstX1;
    blit.dstY1 = params.dstY1;
    blit.mask = blitMask::COLOR_BUFFER;
    blit.filter = textureParameters::FILTER_NEAREST;
    if (!gfxContext.blitFramebuffers(blit))
    {
        return false;
    }
    // The state the program's copy leaves, which the fills of the pixels around it need.
    gfxContext.bindFramebuffer(bufferTarget::DRAW_FRAMEBUFFER, ObjectHandle::defaultFramebuffer);
    gfxContext.setViewport(0, 0, static_cast<s32>(params.dstWidth),
                           static_cast<s32>(params.dstHeight));
    gfxContext.enable(enable::CULL_FACE, false);
    gfxContext.enable(enable::BLEND, false);
    gfxContext.enable(enable::DEPTH_TEST, false);
    gfxContext.enableDepthWrite(false);
    // The settings above were made past the gSP and gDP state, which still believes its own are in
    // force. The flags make the next draw of the game set up its viewport, geometry and render
    // modes again.
    gSP.changed |= CHANGED_GEOMETRYMODE | CHANGED_VIEWPORT;
    gDP.changed |= DPCHG_RENDER_MODE | DPCHG_TILE | DPCHG_COMBINE;
    return true;
}

// The output's pixels outside a copy's rectangle (clipped to the output), as bands above, below,
// left and right of it, in the copy's rows and columns; empty bands have no width or no height.
std::array<FrameBufferList::Band, 4> bandsOutsideCopy(const GraphicsDrawer::CopyRectParams &params)
{
    const s32 width = static_cast<s32>(params.dstWidth);
    const s32 height = static_cast<s32>(params.dstHeight);
    // Minimum and maximum put swapped corners in order, and the clamp makes a copy that overhangs
    // the output leave an empty band on that side. A copy over columns 80 to 560 of a 640 x 480
    // output, full height, leaves only {0, 0, 80, 480} and {560, 0, 640, 480}.
    const s32 x0 = std::clamp(std::min(params.dstX0, params.dstX1), 0, width);
    const s32 x1 = std::clamp(std::max(params.dstX0, params.dstX1), 0, width);
    const s32 y0 = std::clamp(std::min(params.dstY0, params.dstY1), 0, height);
    const s32 y1 = std::clamp(std::max(params.dstY0, params.dstY1), 0, height);
    using Band = FrameBufferList::Band;
    // The first two bands take the full width and the side bands just the copy's own rows, so no
    // pixel lies in two bands.
    return {Band{0, 0, width, y0}, Band{0, y1, width, height}, Band{0, y0, x0, y1},
            Band{x1, y0, width, y1}};
}

// Clears to black the pixels of the output (the viewport the copy drew in) outside the copy's
// rectangle. False when a band cannot be cleared that way; the output is then as the copy left
// it.
bool clearOutsideCopy(const GraphicsDrawer::CopyRectParams &params,
                      const std::array<FrameBufferList::Band, 4> &bands)
{
    const s32 width = static_cast<s32>(params.dstWidth);
    const s32 height = static_cast<s32>(params.dstHeight);
    if (params.invertX || width <= 0 || height <= 0)
    {
        return false;
    }
    // Pixel rows and columns as the copy's corners give them: the NDC of a pixel edge e is
    // 2e / size - 1, its rows counted from the top when the copy turns the picture over.
    const auto ndcX = [&](s32 x) { return static_cast<f32>(x) * 2.0f / width - 1.0f; };
    // For a 480 row output, row 120 lies at 120 * 2 / 480 - 1 = -0.5, or at 0.5 when the copy is
    // turned over. The bands must use the same direction as the copy, or the black would land on
    // the mirrored rows.
    const auto ndcY = [&](s32 y)
    {
        return params.invertY ? 1.0f - static_cast<f32>(y) * 2.0f / height
                              : static_cast<f32>(y) * 2.0f / height - 1.0f;
    };
    const f32 black[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    // The scissor still in force may cover less than the output and would cut the fills. It is
    // switched on again below whether or not a fill failed, as the game's drawing relies on it.
    gfxContext.enable(enable::SCISSOR_TEST, false);
    bool cleared = true;
    for (const FrameBufferList::Band &b : bands)
    {
        if (b.x1 > b.x0 && b.y1 > b.y0 &&
            !gfxContext.fillColorRect(ndcX(b.x0), ndcY(b.y0), ndcX(b.x1), ndcY(b.y1), black))
        {
            cleared = false;
            break;
        }
    }
    gfxContext.enable(enable::SCISSOR_TEST, true);
    return cleared;
}

} // namespace

bool FrameBufferList::_blitBlackOutsideCopy(const std::array<Band, 4> &bands, u32 width, u32 height)
{
    if (width == 0 || height == 0)
    {
        return false;
    }
    // The black picture is kept between frames and replaced only when it is too small in one
    // direction, since the blits below read it at the same coordinates they write. One made for
    // 640 x 480 therefore also serves a 320 x 240 output.
    if (m_pBlackTexture == nullptr || m_pBlackTexture->width < width ||
        m_pBlackTexture->height < height)
    {
        _releaseBlack();
        m_blackFBO = gfxContext.createFramebuffer();
        m_pBlackTexture = addColourTarget(m_blackFBO, static_cast<u16>(width),
                                          static_cast<u16>(height), G_IM_FMT_RGBA, G_IM_SIZ_32b);
        // A new texture's pixels are undefined: cleared once, then only ever read.
        gfxContext.enable(enable::SCISSOR_TEST, false);
        // addColourTarget() left the new framebuffer bound for drawing, so this clear goes into it
        // and not into the output, which is bound again afterwards.
        gfxContext.clearColorBuffer(0.0f, 0.0f, 0.0f, 0.0f);
        gfxContext.enable(enable::SCISSOR_TEST, true);
        gfxContext.bindFramebuffer(bufferTarget::DRAW_FRAMEBUFFER,
                                   ObjectHandle::defaultFramebuffer);
    }
    for (const Band &b : bands)
    {
        if (b.x1 <= b.x0 || b.y1 <= b.y0)
        {
            continue;
        }
        Context::BlitFramebuffersParams blit;
        blit.readBuffer = m_blackFBO;
        blit.drawBuffer = ObjectHandle::defaultFramebuffer;
        blit.srcX0 = blit.dstX0 = b.x0;
        blit.srcY0 = blit.dstY0 = b.y0;
        blit.srcX1 = blit.dstX1 = b.x1;
        blit.srcY1 = blit.dstY1 = b.y1;
        blit.mask = blitMask::COLOR_BUFFER;
        blit.filter = textureParameters::FILTER_NEAREST;
        // Bands before the failing one may be black already. That does no harm: the caller goes on
        // to clearOutsideCopy(), which fills every band again.
        if (!gfxContext.blitFramebuffers(blit))
        {
            return false;
        }
    }
    gfxContext.bindFramebuffer(bufferTarget::DRAW_FRAMEBUFFER, ObjectHandle::defaultFramebuffer);
    return true;
}

void FrameBufferList::_releaseBlack()
{
    if (m_blackFBO.isNotNull())
    {
        gfxContext.deleteFramebuffer(m_blackFBO);
        m_blackFBO = ObjectHandle::null;
    }
    if (m_pBlackTexture != nullptr)
    {
        textureCache().removeFrameBufferTexture(m_pBlackTexture);
        m_pBlackTexture = nullptr;
    }
}

// Finds the buffer the VI points at, works out source and destination rectangles in N64 units,
// scales them, copies and swaps. Returns true when the frame is in the output, freshly drawn or
// still there from last time; on false nothing was swapped.
bool FrameBufferList::_renderFrame(const RdpUpdateResult &rdpRes)
{
    DisplayWindow &wnd = DisplayWindow::get();
    FrameBuffer *pBuffer = findBuffer(rdpRes.vi_origin);
    if (pBuffer == nullptr || pBuffer->m_width == 0)
    {
        m_shown.valid = false;
        return false;
    }
    {
        // The output still holds this frame when the VI shows the same buffer in the same way
        // and nothing was drawn anywhere since it was put there. The threaded renderer ends the
        // frontend's frame at a swap, so it swaps every frame.
        const ShownFrame now = _describeFrame(rdpRes, pBuffer);
        if (m_shown.valid && !wnd.swapsEveryFrame() && sameVi(now.vi, m_shown.vi) &&
            now.buffer == m_shown.buffer && now.address == m_shown.address &&
            now.width == m_shown.width && now.height == m_shown.height &&
            now.scale == m_shown.scale && now.viXScale == m_shown.viXScale &&
            now.viHStart == m_shown.viHStart && now.screenWidth == m_shown.screenWidth &&
            now.screenHeight == m_shown.screenHeight && now.drawWork == m_shown.drawWork &&
            !wnd.isCaptureScreen())
        {
            return true;
        }
        // The record is dropped before the work starts, so a return further down cannot leave the
        // previous frame marked as still shown. It is written again at the end.
        m_shown.valid = false;
    }
    pBuffer->m_isMainBuffer = true;
    m_overscan.setInputBuffer(pBuffer);

    const bool isPAL = rdpRes.vi_ispal;
    s32 dstY0 = static_cast<s32>(rdpRes.vi_v_start);
    const u32 fullHeight = isPAL ? 288 : 240;
    // An interlaced mode whose lines lie two rows apart in the buffer (Y scale 2) scans one field
    // of a buffer that holds both: the whole frame is shown, each row on a line of its own, in
    // the same place whichever field the VI is on.
    const bool wholeFrame = rdpRes.vi_interlaced && rdpRes.vi_y_add >= 0x600;
    const u32 rowsPerLine = wholeFrame ? 2 : 1;
    // dstScaleY turns VI lines into output rows. A 480 row window gives 480 / 240 = 2. The
    // overscan buffer is in buffer rows instead, so a whole interlaced frame needs its scale
    // doubled there to hold both rows of each line.
    const f32 dstScaleY = m_overscan.isEnabled()
                              ? m_overscan.getScaleY(fullHeight) * static_cast<f32>(rowsPerLine)
                              : static_cast<f32>(wnd.getHeight()) / static_cast<f32>(fullHeight);

    // Turns the byte distance into pixels: the size code is 1 for 8 bits, 2 for 16 and 3 for 32.
    // An origin 640 bytes into a 16-bit buffer gives (640 << 1) >> 2 = 320 pixels, which is row 1
    // at a width of 320.
    const u32 addrOffset = ((rdpRes.vi_origin - pBuffer->m_startAddress) << 1) >> pBuffer->m_size;
    s32 srcY0 = static_cast<s32>(addrOffset / pBuffer->m_width);
    u32 XoffsetLeft = 0, XoffsetRight = 0;
    if (addrOffset != 0)
    {
        if (pBuffer->m_width == addrOffset * 2)
        {
            srcY0 = 1;
        }
        // A VI width of 0 gives no line length: the offsets stay 0.
        if (rdpRes.vi_width != 0 && rdpRes.vi_width != addrOffset * 2)
        {
            // Splits an origin that is not at a line start. With lines of 320, a remainder of 8
            // leaves right = 312, so the picture starts 8 pixels into the line (XoffsetLeft). A
            // remainder of 312 leaves right = 8: the origin lies 8 pixels before the next line,
            // and the picture is moved right and shortened by that much (XoffsetRight).
            const u32 r = addrOffset % rdpRes.vi_width;
            if (r != 0)
            {
                const u32 right = rdpRes.vi_width - r;
                if (right != pBuffer->m_width)
                {
                    if (right > pBuffer->m_width / 2)
                    {
                        XoffsetLeft = r;
                    }
                    else
                    {
                        XoffsetRight = right;
                    }
                }
            }
        }
    }
    // Moves the start back by a row and a line, except for a lower field shown by itself. In a
    // whole frame, a field whose origin lies on row 1 thus starts at row 0 like the other one,
    // which keeps the picture from jumping between fields.
    if (!rdpRes.vi_lowerfield || wholeFrame)
    {
        if (srcY0 > 0 && (pBuffer->m_width > 320 || pBuffer->m_height > 240))
        {
            --srcY0;
        }
        if (dstY0 > 0)
        {
            --dstY0;
        }
    }
    if ((config.generalEmulation.hacks & HACK_LODE_RUNNER) != 0)
    {
        XoffsetLeft = XoffsetRight = 0;
        srcY0 = 1;
    }

    // The VI covers hres pixels in steps of x_add: 640 * 0x200 >> 10 is 320 buffer pixels, and no
    // more than one VI line is taken.
    const s32 srcWidth =
        static_cast<s32>(std::min<u32>(rdpRes.vi_width, (rdpRes.vi_hres * rdpRes.vi_x_add) >> 10));
    // Counts the lines the VI reads, then restates them in rows of the buffer's own width: 237
    // lines of 640 pixels are 474 rows of a 320 pixel wide buffer. Multiplying before dividing
    // keeps widths that do not divide evenly from losing rows early.
    const s32 srcHeight = static_cast<s32>(
        rdpRes.vi_width * ((rdpRes.vi_y_add * rdpRes.vi_vres + rdpRes.vi_y_start) >> 10) /
        pBuffer->m_width);

    const u32 stride = pBuffer->stride();
    // Looks up which buffer holds the memory just before the last shown line. If it is another
    // one, the picture runs on into it. The line is limited to the buffer's height, and to 0 from
    // below so that the unsigned product cannot wrap.
    const u32 lastLine = static_cast<u32>(
        std::max<s32>(std::min<s32>(srcHeight - 1, static_cast<s32>(pBuffer->m_height) - 1), 0));
    const u32 bufferEnd = rdpRes.vi_origin + lastLine * stride;
    FrameBuffer *pNextBuffer = bufferEnd > 0 ? findBuffer(bufferEnd - 1) : nullptr;
    if (pNextBuffer == pBuffer)
    {
        pNextBuffer = nullptr;
    }
    s32 srcY1, dstY1;
    // A picture over two buffers is drawn in two copies. With srcY0 100, srcHeight 240 and vres
    // 240, this one takes rows 100 to 240 into the first 140 lines, and the copy from the next
    // buffer puts its rows 0 to 100 into the 100 lines below.
    if (pNextBuffer != nullptr)
    {
        srcY1 = srcHeight;
        dstY1 = dstY0 + static_cast<s32>(rdpRes.vi_vres) - srcY0;
    }
    else
    {
        srcY1 = srcY0 + srcHeight;
        dstY1 = dstY0 + static_cast<s32>(rdpRes.vi_vres);
    }

    FrameBuffer *pFilteredBuffer = postProcess(pBuffer);
    if (pFilteredBuffer == nullptr || pFilteredBuffer->m_pTexture == nullptr)
    {
        return false;
    }
    const f32 srcScaleY = pFilteredBuffer->m_scale;
    const f32 viScaleX = static_cast<f32>(*REG.VI_X_SCALE & 0xFFF) / 1024.0f;
    const s32 srcX1 = static_cast<s32>((srcWidth + static_cast<s32>(XoffsetLeft) -
                                        static_cast<s32>(XoffsetRight)) *
                                       srcScaleY) -
                      static_cast<s32>(rdpRes.vi_maxhpass * viScaleX * srcScaleY);
    CachedTexture *pBufferTexture = pFilteredBuffer->m_pTexture;
    // A right edge beyond the texture means the buffer is too narrow for what the VI shows. It is
    // removed and this frame is given up; pBuffer must not be used after the removal.
    if (srcX1 > static_cast<s32>(pBufferTexture->width))
    {
        removeBuffer(pBuffer->m_startAddress);
        return false;
    }

    // dstScaleX is output pixels per buffer pixel. For a 1280 pixel wide window and a VI scale of
    // 0.5 it is (1280 / 640) / 0.5 = 4, so an h_start of 10 lands at 10 * 0.5 * 4 = 20. A VI scale
    // of 0 would divide by zero and gives 0 instead.
    const f32 dstScaleX =
        viScaleX != 0.0f ? (static_cast<f32>(wnd.getWidth()) / 640.0f) / viScaleX : 0.0f;
    const s32 hOffset = m_overscan.getHOffset();
    const s32 vOffset = m_overscan.getVOffset();
    const s32 dstX0 =
        static_cast<s32>(((rdpRes.vi_h_start + rdpRes.vi_minhpass) * viScaleX + XoffsetRight) *
                         dstScaleX) +
        hOffset;
    // VI pixels between the picture's end and the right end of the visible area, which is the bias
    // plus 640: 748 for NTSC, 768 for PAL. An end at 740 leaves 8; an end past the area counts as
    // no gap.
    const s32 hx1 = std::max<s32>(0, (isPAL ? 768 : 748) + static_cast<s32>(rdpRes.vi_maxhpass) -
                                         static_cast<s32>(*REG.VI_H_START & 0x3FF));
    const s32 dstX1 =
        static_cast<s32>(m_overscan.isEnabled() ? m_overscan.getDrawingWidth() : wnd.getWidth()) -
        static_cast<s32>(hx1 * viScaleX * dstScaleX) + hOffset;
    const s32 dstY0s = static_cast<s32>(dstY0 * dstScaleY) + vOffset;
    const s32 dstY1s = static_cast<s32>(dstY1 * dstScaleY) + vOffset;

    const s32 srcX0 = static_cast<s32>(viScaleX * rdpRes.vi_minhpass * srcScaleY) +
                      static_cast<s32>(srcScaleY * XoffsetLeft);
    const s32 srcY0s = static_cast<s32>(srcY0 * srcScaleY);
    const s32 srcY1s = std::min<s32>(static_cast<s32>(srcY1 * srcScaleY), pBufferTexture->height);

    ObjectHandle readBuffer = pFilteredBuffer->m_FBO;
    if (pBufferTexture->frameBufferTexture == CachedTexture::fbTextureType::fbMultiSample)
    {
        // The samples have to be resolved before they can be read as a plain picture. Texture and
        // readBuffer are switched together since they must name the same picture: the program copy
        // samples the texture, while the blit reads the framebuffer.
        pFilteredBuffer->resolveMultisampledTexture(true);
        pBufferTexture = pFilteredBuffer->m_pResolveTexture != nullptr
                             ? pFilteredBuffer->m_pResolveTexture
                             : pBufferTexture;
        readBuffer = pFilteredBuffer->m_resolveFBO;
    }

    const bool withDepth = config.frameBufferEmulation.copyDepthToMainDepthBuffer != 0;
    // Binds the target for the clears and the copy below, so it has to come before them.
    m_overscan.activate();
    // The output is black where the copy does not draw. Cleared before the copy, the whole output
    // would be a rasteriser pass of its own: the copy's read of the buffer's texture ends the work
    // pending before it. An output of the screen's size (the frontend's framebuffer, no overscan)
    // has its pixels outside the copy cleared after it instead, in the copy's pass.
    const bool clearAfterCopy = !withDepth && !m_overscan.isEnabled() &&
                                m_overscan.getBufferWidth() == wnd.getScreenWidth() &&
                                m_overscan.getBufferHeight() == wnd.getScreenHeight();
    if (!clearAfterCopy)
    {
        gfxContext.clearColorBuffer(0.0f, 0.0f, 0.0f, 0.0f);
    }
    // The output's depth is read only by the depth copy.
    if (withDepth)
    {
        gfxContext.clearDepthBuffer();
    }

    GraphicsDrawer::CopyRectParams params;
    params.srcX0 = srcX0;
    params.srcX1 = srcX1;
    params.srcY0 = srcY0s;
    params.srcY1 = srcY1s;
    params.srcWidth = pBufferTexture->width;
    params.srcHeight = pBufferTexture->height;
    params.dstX0 = dstX0;
    params.dstX1 = dstX1;
    params.dstY0 = dstY0s;
    params.dstY1 = dstY1s;
    params.dstWidth = m_overscan.getBufferWidth();
    params.dstHeight = m_overscan.getBufferHeight();
    // The buffers hold the N64's lines top first, GL's framebuffers their bottom row first: the
    // copy turns the picture over for an output in GL's order, and not for the overscan buffer
    // or an output held top row first.
    params.invertY = !m_overscan.isEnabled() && !renderer_output_top_first();
    params.tex[0] = pBufferTexture;
    if (withDepth)
    {
        params.tex[1] = pBuffer->m_pDepthTexture;
    }
    // Enlarging in one direction is enough to count as an upscale. The answer picks the program,
    // the filter and whether a blit may stand in for the copy, and these must agree.
    const bool upscale =
        pBufferTexture->width < params.dstWidth || pBufferTexture->height < params.dstHeight;
    params.combiner = copyProgram(upscale, withDepth && params.tex[1] != nullptr);
    params.filter = copyFilter(params, upscale);
    // A blit cannot serve an output in GL's row order, as the copy must then turn the picture over
    // and blitPlainCopy() refuses invertY. In practice it is taken for an output held top row
    // first.
    const bool blitted = !m_overscan.isEnabled() && blitPlainCopy(params, readBuffer, upscale);
    if (!blitted)
    {
        drawer().copyTexturedRect(params);
    }
    const std::array<Band, 4> bands = bandsOutsideCopy(params);
    // Tries the ways of blackening the borders from cheapest to dearest. Black is blitted only
    // after a blitted copy, otherwise the bands are filled. If that fails too, the whole output is
    // cleared, which wipes the picture, so it is copied again.
    if (clearAfterCopy &&
        !(blitted && _blitBlackOutsideCopy(bands, params.dstWidth, params.dstHeight)) &&
        !clearOutsideCopy(params, bands))
    {
        gfxContext.clearColorBuffer(0.0f, 0.0f, 0.0f, 0.0f);
        drawer().copyTexturedRect(params);
    }

    // Has to follow the clearing of the bands: these rows lie below the first copy's rectangle and
    // would be blackened with the rest. The columns, output size and program are carried over in
    // params from the first copy.
    if (pNextBuffer != nullptr)
    {
        pNextBuffer->m_isMainBuffer = true;
        FrameBuffer *pFilteredNext = postProcess(pNextBuffer);
        if (pFilteredNext != nullptr && pFilteredNext->m_pTexture != nullptr)
        {
            CachedTexture *pNextTexture = pFilteredNext->m_pTexture;
            if (pNextTexture->frameBufferTexture == CachedTexture::fbTextureType::fbMultiSample)
            {
                pFilteredNext->resolveMultisampledTexture(true);
                if (pFilteredNext->m_pResolveTexture != nullptr)
                {
                    pNextTexture = pFilteredNext->m_pResolveTexture;
                }
            }
            const f32 nextScale = pFilteredNext->m_scale;
            params.srcY0 = 0;
            params.srcY1 = std::min<s32>(pNextTexture->height, static_cast<s32>(srcY0 * nextScale));
            params.srcWidth = pNextTexture->width;
            params.srcHeight = pNextTexture->height;
            params.dstY0 = dstY1s;
            params.dstY1 = static_cast<s32>((dstY1 + srcY0) * dstScaleY) + vOffset;
            params.tex[0] = pNextTexture;
            params.tex[1] = withDepth ? pNextBuffer->m_pDepthTexture : nullptr;
            params.filter = copyFilter(params, upscale);
            drawer().copyTexturedRect(params);
        }
    }

    gfxContext.bindFramebuffer(bufferTarget::READ_FRAMEBUFFER, ObjectHandle::defaultFramebuffer);
    if (m_overscan.isEnabled())
    {
        m_overscan.draw(fullHeight, isPAL, rowsPerLine);
    }
    wnd.swapBuffers();
    // The copy and the swap left another framebuffer bound. The game goes on drawing into its
    // current buffer, so that one is bound again.
    if (m_pCurrent != nullptr)
    {
        gfxContext.bindFramebuffer(bufferTarget::DRAW_FRAMEBUFFER, m_pCurrent->m_FBO);
    }
    if (config.frameBufferEmulation.forceDepthBufferClear != 0)
    {
        drawer().clearDepthBuffer();
    }
    gfxContext.setScissor(m_overscan.getHOffset(), static_cast<s32>(wnd.getHeightOffset()),
                          static_cast<s32>(wnd.getWidth()), static_cast<s32>(wnd.getHeight()));
    // The scissor just set covers the window's picture, not the game's rectangle; the flag has the
    // game's own set again before it draws.
    gDP.changed |= DPCHG_SCISSOR;
    // A frame that spans into the next buffer is drawn every time (that buffer is not in the
    // record), as is one shown through the post-processing passes.
    if (pNextBuffer == nullptr && pFilteredBuffer == pBuffer)
    {
        // Described after the copy and the clears, so that the draw count includes the work of
        // showing this frame. Taken earlier, the count would differ at the next update even if the
        // game had drawn nothing.
        m_shown = _describeFrame(rdpRes, pBuffer);
    }
    return true;
}

// Shows the picture when frame-buffer emulation is off: the last buffer of the list goes unscaled
// to the middle of the output, without reading the VI. Without a buffer or a texture nothing is
// swapped.
void FrameBufferList::_renderScreenSizeBuffer()
{
    if (m_list.empty())
    {
        return;
    }
    DisplayWindow &wnd = DisplayWindow::get();
    FrameBuffer *pBuffer = &m_list.back();
    FrameBuffer *pFiltered = postProcess(pBuffer);
    if (pFiltered == nullptr || pFiltered->m_pTexture == nullptr)
    {
        return;
    }
    CachedTexture *pTexture = pFiltered->m_pTexture;
    gfxContext.bindFramebuffer(bufferTarget::DRAW_FRAMEBUFFER, ObjectHandle::defaultFramebuffer);
    gfxContext.clearColorBuffer(0.0f, 0.0f, 0.0f, 0.0f);

    const s32 screenWidth = static_cast<s32>(wnd.getScreenWidth());
    const s32 screenHeight = static_cast<s32>(wnd.getScreenHeight());
    const s32 width = static_cast<s32>(wnd.getWidth());
    const s32 height = static_cast<s32>(wnd.getHeight());
    const s32 heightOffset = static_cast<s32>(wnd.getHeightOffset());
    GraphicsDrawer::CopyRectParams params;
    params.srcX0 = 0;
    // The source rows run from height down to 0, which turns the picture over by itself. For an
    // output held top row first, invertY below turns it back.
    params.srcY0 = height;
    params.srcX1 = width;
    params.srcY1 = 0;
    params.srcWidth = static_cast<u32>(width);
    params.srcHeight = static_cast<u32>(height);
    params.dstX0 = (screenWidth - width) / 2;
    params.dstY0 = heightOffset + (screenHeight - height) / 2;
    params.dstX1 = params.dstX0 + width;
    params.dstY1 = params.dstY0 + height;
    params.dstWidth = static_cast<u32>(screenWidth);
    params.dstHeight = static_cast<u32>(heightOffset + screenHeight);
    params.invertY = renderer_output_top_first();
    params.tex[0] = pTexture;
    params.combiner = copyProgram(width < screenWidth, false);
    params.filter = copyFilter(params, width < screenWidth);
    drawer().copyTexturedRect(params);
    wnd.swapBuffers();
    gfxContext.bindFramebuffer(bufferTarget::DRAW_FRAMEBUFFER, pBuffer->m_FBO);
    if (config.frameBufferEmulation.forceDepthBufferClear != 0)
    {
        drawer().clearDepthBuffer();
    }
    gDP.changed |= DPCHG_SCISSOR;
}

// Entry point for a screen update. Depth clears still pending are dealt with first, whichever way
// is taken; then the debugger, the screen-size buffer or the VI's buffer supplies the picture.
void FrameBufferList::renderBuffer()
{
    depthBufferList().clearPending();
    if (g_debugger.isDebugMode())
    {
        g_debugger.draw();
        return;
    }
    if (config.frameBufferEmulation.enable == 0)
    {
        _renderScreenSizeBuffer();
        return;
    }
    RdpUpdateResult rdpRes;
    if (!m_rdpUpdate.update(rdpRes))
    {
        // Black replaces the picture in the output, so the record must go: otherwise the same
        // frame coming back after a blank would be taken as still shown and the screen would stay
        // black.
        m_shown.valid = false;
        gfxContext.bindFramebuffer(bufferTarget::DRAW_FRAMEBUFFER,
                                   ObjectHandle::defaultFramebuffer);
        gfxContext.clearColorBuffer(0.0f, 0.0f, 0.0f, 0.0f);
        DisplayWindow::get().swapBuffers();
        if (m_pCurrent != nullptr)
        {
            gfxContext.bindFramebuffer(bufferTarget::DRAW_FRAMEBUFFER, m_pCurrent->m_FBO);
        }
        return;
    }
    _renderFrame(rdpRes);
}
