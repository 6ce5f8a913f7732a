// Emulated depth buffers, one per depth-image address, attached to the frame buffer drawn, and
// the table that turns an 18-bit linear depth into the N64's 16-bit depth word.
#include "DepthBuffer.h"

#include <algorithm>

#include "Config.h"
#include "DisplayWindow.h"
#include "FrameBuffer.h"
#include "Textures.h"
#include "VI.h"
#include "gDP.h"

using namespace graphics;

// Keeps the depth that draws test against and hands out readable copies of it.
// DepthBufferList::saveBuffer() finds or makes the buffer for an address, puts it in m_pCurrent
// while the frame buffer list attaches it, and may then put the previous one back.
// setDepthAttachment() ties the GL depth to a framebuffer and marks the resolved and copied
// textures stale, so the next request for either blits again. A clear may wait in m_pClearPending:
// attached() does it with the buffer's draws, while clearPending() does it ahead of a resolve or a
// copy. All of it needs a current GL context.
DepthBuffer::DepthBuffer()
{
    m_copyFBO = gfxContext.createFramebuffer();
}

// The list must drop its waiting clear before the GL objects go; otherwise m_pClearPending would
// point to a destroyed buffer and the next clearPending() would use it.
DepthBuffer::~DepthBuffer()
{
    DepthBufferList::get().forget(this);
    gfxContext.deleteFramebuffer(m_clearFBO);
    gfxContext.deleteFramebuffer(m_ZTextureClearFBO);
    gfxContext.deleteFramebuffer(m_DeltaZTextureClearFBO);
    gfxContext.deleteFramebuffer(m_copyFBO);
    TextureCache &cache = textureCache();
    cache.removeFrameBufferTexture(m_pDepthImageZTexture);
    cache.removeFrameBufferTexture(m_pDepthImageDeltaZTexture);
    cache.removeFrameBufferTexture(m_pDepthBufferTexture);
    cache.removeFrameBufferTexture(m_pDepthBufferCopyTexture);
    cache.removeFrameBufferTexture(m_pResolveDepthBufferTexture);
}

// Makes the two colour textures that hold Z and delta Z when depth is compared in the shader, and
// a framebuffer for each so that it can be cleared. Both take their size from the frame buffer's
// texture, which is the scaled size, while the clamp sizes stay in N64 pixels.
void DepthBuffer::initDepthImageTexture(FrameBuffer *_pBuffer)
{
    // The textures are made once, at the first call with a frame buffer and depth compare on.
    // Later calls return here, so the size of that first frame buffer stays.
    if (config.frameBufferEmulation.N64DepthCompare == Config::dcDisable ||
        m_pDepthImageZTexture != nullptr || _pBuffer == nullptr)
    {
        return;
    }
    const FramebufferTextureFormats &fbTexFormat = gfxContext.getFramebufferTextureFormats();
    TextureCache &cache = textureCache();
    m_pDepthImageZTexture = cache.addFrameBufferTexture(textureTarget::TEXTURE_2D);
    m_pDepthImageDeltaZTexture = cache.addFrameBufferTexture(textureTarget::TEXTURE_2D);
    m_ZTextureClearFBO = gfxContext.createFramebuffer();
    m_DeltaZTextureClearFBO = gfxContext.createFramebuffer();
    for (CachedTexture *pTexture : {m_pDepthImageZTexture, m_pDepthImageDeltaZTexture})
    {
        pTexture->width = _pBuffer->m_pTexture->width;
        pTexture->height = _pBuffer->m_pTexture->height;
        pTexture->format = 0;
        pTexture->size = 2;
        pTexture->clampS = pTexture->clampT = 1;
        pTexture->address = _pBuffer->m_startAddress;
        pTexture->clampWidth = static_cast<u16>(_pBuffer->m_width);
        pTexture->clampHeight = static_cast<u16>(_pBuffer->m_height);
        pTexture->frameBufferTexture = CachedTexture::fbTextureType::fbOneSample;
        // The cast makes the multiplication unsigned 32-bit. A 640 by 480 texture at 4 bytes a
        // texel would count as 1,228,800 bytes.
        pTexture->textureBytes = static_cast<u32>(pTexture->width) * pTexture->height *
                                 fbTexFormat.depthImageFormatBytes;
        Context::InitTextureParams initParams;
        initParams.handle = pTexture->name;
        initParams.target = textureTarget::TEXTURE_2D;
        initParams.width = pTexture->width;
        initParams.height = pTexture->height;
        initParams.internalFormat = fbTexFormat.depthImageInternalFormat;
        initParams.format = fbTexFormat.depthImageFormat;
        initParams.dataType = fbTexFormat.depthImageType;
        gfxContext.init2DTexture(initParams);
        Context::TexParameters texParams;
        texParams.handle = pTexture->name;
        texParams.target = textureTarget::TEXTURE_2D;
        // Depth must be read as it was written: a linear filter would blend neighbouring texels
        // into a depth that no pixel has.
        texParams.minFilter = textureParameters::FILTER_NEAREST;
        texParams.magFilter = textureParameters::FILTER_NEAREST;
        gfxContext.setTextureParameters(texParams);
    }
    // Each texture becomes colour attachment 0 of its own framebuffer, which lets clearBuffer()
    // reset it with a plain colour clear.
    for (auto pair : {std::make_pair(m_ZTextureClearFBO, m_pDepthImageZTexture),
                      std::make_pair(m_DeltaZTextureClearFBO, m_pDepthImageDeltaZTexture)})
    {
        Context::FrameBufferRenderTarget target;
        target.bufferHandle = pair.first;
        target.bufferTarget = bufferTarget::DRAW_FRAMEBUFFER;
        target.attachment = bufferAttachment::COLOR_ATTACHMENT0;
        target.textureTarget = textureTarget::TEXTURE_2D;
        target.textureHandle = pair.second->name;
        gfxContext.addFrameBufferRenderTarget(target);
    }
    // This clear goes to the images of the depth buffer attached to the current frame buffer, and
    // is skipped while the list has no current buffer. These new textures are reached only if this
    // buffer is the one attached there.
    depthBufferList().clearBuffer();
}

// Sizes and allocates one depth texture, for the drawn depth, its resolved form or a copy. With a
// frame buffer the size is that of its texture, so that both can sit in one framebuffer; without
// one it is worked out from the VI and the window.
void DepthBuffer::_initDepthBufferTexture(FrameBuffer *_pBuffer, CachedTexture *_pTexture,
                                          bool _multisample)
{
    const FramebufferTextureFormats &fbTexFormat = gfxContext.getFramebufferTextureFormats();
    DisplayWindow &wnd = DisplayWindow::get();
    if (_pBuffer != nullptr)
    {
        _pTexture->width = _pBuffer->m_pTexture->width;
        _pTexture->height = _pBuffer->m_pTexture->height;
        _pTexture->address = _pBuffer->m_startAddress;
        _pTexture->clampWidth = static_cast<u16>(_pBuffer->m_width);
        _pTexture->clampHeight = VI_GetMaxBufferHeight(static_cast<u16>(_pBuffer->m_width));
    }
    else
    {
        const u16 maxHeight = VI_GetMaxBufferHeight(static_cast<u16>(VI.width));
        // A factor other than 0 fixes the scale: factor 2 with a VI width of 320 and a maximum
        // height of 240 gives 640 by 480. With factor 0 the window decides: a width of 1280 and an
        // X scale of 4 give 1280 by 960. The X scale is used for the height too, so both axes grow
        // alike.
        if (config.frameBufferEmulation.nativeResFactor != 0)
        {
            _pTexture->width =
                static_cast<u16>(config.frameBufferEmulation.nativeResFactor * VI.width);
            _pTexture->height =
                static_cast<u16>(config.frameBufferEmulation.nativeResFactor * maxHeight);
        }
        else
        {
            _pTexture->width = static_cast<u16>(wnd.getWidth());
            _pTexture->height = static_cast<u16>(maxHeight * wnd.getScaleX());
        }
        _pTexture->address = gDP.depthImageAddress;
        _pTexture->clampWidth = static_cast<u16>(VI.width);
        _pTexture->clampHeight = maxHeight;
    }
    _pTexture->format = 0;
    _pTexture->size = 2;
    _pTexture->clampS = _pTexture->clampT = 1;
    _pTexture->maskS = _pTexture->maskT = 0;
    _pTexture->mirrorS = _pTexture->mirrorT = 0;
    _pTexture->frameBufferTexture = _multisample ? CachedTexture::fbTextureType::fbMultiSample
                                                 : CachedTexture::fbTextureType::fbOneSample;
    _pTexture->textureBytes =
        static_cast<u32>(_pTexture->width) * _pTexture->height * fbTexFormat.depthFormatBytes;

    Context::InitTextureParams initParams;
    initParams.handle = _pTexture->name;
    initParams.msaaLevel = _multisample ? config.video.multisampling : 0;
    initParams.target =
        _multisample ? textureTarget::TEXTURE_2D_MULTISAMPLE : textureTarget::TEXTURE_2D;
    initParams.width = _pTexture->width;
    initParams.height = _pTexture->height;
    initParams.internalFormat = fbTexFormat.depthInternalFormat;
    initParams.format = fbTexFormat.depthFormat;
    initParams.dataType = fbTexFormat.depthType;
    gfxContext.init2DTexture(initParams);
    // GL ES takes no filter settings for a multisample texture and reports an error for them, so
    // only the single-sample kind gets them.
    if (!_multisample)
    {
        Context::TexParameters texParams;
        texParams.handle = _pTexture->name;
        texParams.target = textureTarget::TEXTURE_2D;
        texParams.minFilter = textureParameters::FILTER_NEAREST;
        texParams.magFilter = textureParameters::FILTER_NEAREST;
        gfxContext.setTextureParameters(texParams);
    }
}

// The fallback for contexts whose framebuffers can't take a depth texture. It follows the same
// size rules as _initDepthBufferTexture(), so a change to one belongs in the other as well.
void DepthBuffer::_initDepthBufferRenderbuffer(FrameBuffer *_pBuffer)
{
    // A renderbuffer that exists is kept with its size, even if the frame buffer passed now is
    // larger or smaller.
    if (m_depthRenderbuffer.isNotNull())
    {
        return;
    }
    DisplayWindow &wnd = DisplayWindow::get();
    u32 width, height;
    if (_pBuffer != nullptr)
    {
        width = _pBuffer->m_pTexture->width;
        height = _pBuffer->m_pTexture->height;
    }
    else
    {
        const u16 maxHeight = VI_GetMaxBufferHeight(static_cast<u16>(VI.width));
        if (config.frameBufferEmulation.nativeResFactor != 0)
        {
            width = config.frameBufferEmulation.nativeResFactor * VI.width;
            height = config.frameBufferEmulation.nativeResFactor * maxHeight;
        }
        else
        {
            width = wnd.getWidth();
            height = static_cast<u32>(maxHeight * wnd.getScaleX());
        }
    }
    m_depthRenderbuffer = gfxContext.createRenderbuffer();
    Context::InitRenderbufferParams params;
    params.handle = m_depthRenderbuffer;
    params.target = textureTarget::RENDERBUFFER;
    params.format = gfxContext.getFramebufferTextureFormats().depthInternalFormat;
    params.width = width;
    params.height = height;
    gfxContext.initRenderbuffer(params);
    m_depthRenderbufferWidth = width;
}

// May be called repeatedly: each object is made only while it is missing, and an existing one is
// not resized. saveBuffer() therefore makes a new DepthBuffer when the width changes.
void DepthBuffer::initDepthBufferTexture(FrameBuffer *_pBuffer)
{
    if (Context::DepthFramebufferTextures)
    {
        if (m_pDepthBufferTexture == nullptr)
        {
            const bool ms = config.video.multisampling != 0;
            m_pDepthBufferTexture = textureCache().addFrameBufferTexture(
                ms ? textureTarget::TEXTURE_2D_MULTISAMPLE : textureTarget::TEXTURE_2D);
            _initDepthBufferTexture(_pBuffer, m_pDepthBufferTexture, ms);
        }
    }
    else
    {
        _initDepthBufferRenderbuffer(_pBuffer);
    }
    // An ordinary 2D sampler can't read a multisample texture, so a single-sample one is made
    // beside it. It has no valid content until resolveDepthBufferTexture() blits into it.
    if (config.video.multisampling != 0 && m_pResolveDepthBufferTexture == nullptr)
    {
        m_pResolveDepthBufferTexture =
            textureCache().addFrameBufferTexture(textureTarget::TEXTURE_2D);
        _initDepthBufferTexture(_pBuffer, m_pResolveDepthBufferTexture, false);
    }
}

// Attaches the GL depth to the given framebuffer, as texture or renderbuffer.
// initDepthBufferTexture() must have run before, or there is nothing to attach.
void DepthBuffer::setDepthAttachment(ObjectHandle _fbo, BufferTargetParam _target)
{
    Context::FrameBufferRenderTarget target;
    target.bufferHandle = _fbo;
    target.bufferTarget = _target;
    target.attachment = bufferAttachment::DEPTH_ATTACHMENT;
    if (Context::DepthFramebufferTextures && m_pDepthBufferTexture != nullptr)
    {
        // The texture target must match the way the texture was allocated, so this test on
        // multisampling has to agree with the one in initDepthBufferTexture().
        target.textureTarget = config.video.multisampling != 0
                                   ? textureTarget::TEXTURE_2D_MULTISAMPLE
                                   : textureTarget::TEXTURE_2D;
        target.textureHandle = m_pDepthBufferTexture->name;
    }
    else
    {
        target.textureTarget = textureTarget::RENDERBUFFER;
        target.textureHandle = m_depthRenderbuffer;
    }
    gfxContext.addFrameBufferRenderTarget(target);
    // Once attached, the depth can be changed by draws or a clear, so textures blitted earlier no
    // longer count as current.
    m_copied = false;
    m_resolved = false;
}

// Gives the shader read and write access to Z and delta Z in one of two ways: as image units, or
// as extra colour attachments read through framebuffer fetch. A context with neither gets nothing
// bound.
void DepthBuffer::bindDepthImageTexture(ObjectHandle _fbo)
{
    if (m_pDepthImageZTexture == nullptr || m_pDepthImageDeltaZTexture == nullptr)
    {
        return;
    }
    const FramebufferTextureFormats &fbTexFormat = gfxContext.getFramebufferTextureFormats();
    if (Context::ImageTextures)
    {
        Context::BindImageTextureParameters params;
        params.imageUnit = textureImageUnits::DepthZ;
        params.texture = m_pDepthImageZTexture->name;
        params.accessMode = textureImageAccessMode::READ_WRITE;
        params.textureFormat = fbTexFormat.depthImageInternalFormat;
        gfxContext.bindImageTexture(params);
        // The access mode and format set for Z stay in params and hold for delta Z as well; only
        // the unit and the texture change.
        params.imageUnit = textureImageUnits::DepthDeltaZ;
        params.texture = m_pDepthImageDeltaZTexture->name;
        gfxContext.bindImageTexture(params);
    }
    else if (Context::FramebufferFetch)
    {
        Context::FrameBufferRenderTarget target;
        target.bufferHandle = _fbo;
        target.bufferTarget = bufferTarget::DRAW_FRAMEBUFFER;
        target.textureTarget = textureTarget::TEXTURE_2D;
        target.attachment = bufferAttachment::COLOR_ATTACHMENT1;
        target.textureHandle = m_pDepthImageZTexture->name;
        gfxContext.addFrameBufferRenderTarget(target);
        target.attachment = bufferAttachment::COLOR_ATTACHMENT2;
        target.textureHandle = m_pDepthImageDeltaZTexture->name;
        gfxContext.addFrameBufferRenderTarget(target);
        // Three outputs: the frame buffer's colour at 0, Z at 1 and delta Z at 2. With fewer
        // enabled, what the shader writes to the depth attachments would be dropped.
        gfxContext.setDrawBuffers(3);
    }
}

// Returns a depth texture that a shader can sample. Without multisampling that is the drawn
// texture itself, which is null when the depth lives in a renderbuffer. Otherwise the samples are
// blitted into the resolve texture, at most once between two calls of setDepthAttachment().
CachedTexture *DepthBuffer::resolveDepthBufferTexture(FrameBuffer *_pBuffer)
{
    // A clear still waiting has to land first, or the caller would read the depth from before it.
    DepthBufferList::get().clearPending();
    if (config.video.multisampling == 0 || m_pResolveDepthBufferTexture == nullptr)
    {
        return m_pDepthBufferTexture;
    }
    if (m_resolved)
    {
        return m_pResolveDepthBufferTexture;
    }
    Context::FrameBufferRenderTarget target;
    // From here on _pBuffer must not be null: its framebuffers and its texture size are read
    // directly.
    target.bufferHandle = _pBuffer->m_resolveFBO;
    target.bufferTarget = bufferTarget::DRAW_FRAMEBUFFER;
    target.attachment = bufferAttachment::DEPTH_ATTACHMENT;
    target.textureTarget = textureTarget::TEXTURE_2D;
    target.textureHandle = m_pResolveDepthBufferTexture->name;
    gfxContext.addFrameBufferRenderTarget(target);
    Context::BlitFramebuffersParams blitParams;
    blitParams.readBuffer = _pBuffer->m_FBO;
    blitParams.drawBuffer = _pBuffer->m_resolveFBO;
    // Source and destination are the same rectangle and the filter is nearest, because GL ES
    // refuses a multisample blit that scales and a depth blit with a linear filter.
    blitParams.srcX1 = _pBuffer->m_pTexture->width;
    blitParams.srcY1 = _pBuffer->m_pTexture->height;
    blitParams.dstX1 = _pBuffer->m_pTexture->width;
    blitParams.dstY1 = _pBuffer->m_pTexture->height;
    blitParams.mask = blitMask::DEPTH_BUFFER;
    blitParams.filter = textureParameters::FILTER_NEAREST;
    gfxContext.blitFramebuffers(blitParams);
    gfxContext.bindFramebuffer(bufferTarget::READ_FRAMEBUFFER, ObjectHandle::defaultFramebuffer);
    // Drawing is left bound to the frame buffer passed in, not to whatever was bound before the
    // call. The same holds at the end of copyDepthTo().
    gfxContext.bindFramebuffer(bufferTarget::DRAW_FRAMEBUFFER, _pBuffer->m_FBO);
    m_resolved = true;
    return m_pResolveDepthBufferTexture;
}

// Blits the frame buffer's depth into a single-sample texture. If the caller's pointer is null,
// the texture is made here and left in it, so the next call with that pointer reuses it at its
// first size.
void DepthBuffer::copyDepthTo(FrameBuffer *_pBuffer, CachedTexture *&_pTarget)
{
    DepthBufferList::get().clearPending();
    if (_pBuffer == nullptr)
    {
        return;
    }
    if (_pTarget == nullptr)
    {
        _pTarget = textureCache().addFrameBufferTexture(textureTarget::TEXTURE_2D);
        _initDepthBufferTexture(_pBuffer, _pTarget, false);
    }
    // The attachments of one framebuffer must have the same sample count. The depth target has a
    // single sample, so with multisampling the resolved colour texture goes beside it. The blit
    // mask names depth alone, so that colour is not changed.
    CachedTexture *pColor =
        _pBuffer->m_pResolveTexture != nullptr && config.video.multisampling != 0
            ? _pBuffer->m_pResolveTexture
            : _pBuffer->m_pTexture;
    Context::FrameBufferRenderTarget target;
    target.bufferHandle = m_copyFBO;
    target.bufferTarget = bufferTarget::DRAW_FRAMEBUFFER;
    target.attachment = bufferAttachment::COLOR_ATTACHMENT0;
    target.textureTarget = textureTarget::TEXTURE_2D;
    target.textureHandle = pColor->name;
    gfxContext.addFrameBufferRenderTarget(target);
    target.attachment = bufferAttachment::DEPTH_ATTACHMENT;
    target.textureHandle = _pTarget->name;
    gfxContext.addFrameBufferRenderTarget(target);
    Context::BlitFramebuffersParams blitParams;
    blitParams.readBuffer = _pBuffer->m_FBO;
    blitParams.drawBuffer = m_copyFBO;
    blitParams.srcX1 = _pTarget->width;
    blitParams.srcY1 = _pTarget->height;
    blitParams.dstX1 = _pTarget->width;
    blitParams.dstY1 = _pTarget->height;
    blitParams.mask = blitMask::DEPTH_BUFFER;
    blitParams.filter = textureParameters::FILTER_NEAREST;
    gfxContext.blitFramebuffers(blitParams);
    gfxContext.bindFramebuffer(bufferTarget::READ_FRAMEBUFFER, ObjectHandle::defaultFramebuffer);
    gfxContext.bindFramebuffer(bufferTarget::DRAW_FRAMEBUFFER, _pBuffer->m_FBO);
}

// Unlike resolveDepthBufferTexture(), the result is a separate texture even without multisampling,
// so it can be read while the original is attached and drawn to. The copy is reused until
// setDepthAttachment() marks it stale.
CachedTexture *DepthBuffer::copyDepthBufferTexture(FrameBuffer *_pBuffer)
{
    if (!m_copied)
    {
        copyDepthTo(_pBuffer, m_pDepthBufferCopyTexture);
        m_copied = true;
    }
    return m_pDepthBufferCopyTexture;
}

void DepthBuffer::clearThroughOwnFramebuffer()
{
    // Read before anything is bound here, so that the caller's framebuffer can be put back at the
    // end.
    const ObjectHandle drawn = gfxContext.drawBinding();
    if (!m_clearFBO.isNotNull())
    {
        m_clearFBO = gfxContext.createFramebuffer();
    }
    // Attaching on each call also resets m_copied and m_resolved, so a copy taken before the clear
    // is not handed out after it.
    setDepthAttachment(m_clearFBO, bufferTarget::DRAW_FRAMEBUFFER);
    gfxContext.bindFramebuffer(bufferTarget::DRAW_FRAMEBUFFER, m_clearFBO);
    gfxContext.clearDepthAttachment();
    gfxContext.bindFramebuffer(bufferTarget::DRAW_FRAMEBUFFER, drawn);
}

void DepthBuffer::activateDepthBufferTexture(FrameBuffer *_pBuffer)
{
    textureCache().activateTexture(0, resolveDepthBufferTexture(_pBuffer));
    // Earlier draws may have written this same texture; the barrier makes their results visible to
    // the texture reads that follow.
    gfxContext.textureBarrier();
}

// Fills the table once for all 18-bit depths. Entry 0 gives 0, 0x1FFFF gives 0x1FFC and 0x20000,
// where the exponent becomes 1, gives 0x2000. The last entry, 0x3FFFF, has exponent 7 and mantissa
// 0x7FF and gives 0xFFFC.
DepthBufferList::DepthBufferList() : m_pzLUT(0x40000)
{
    for (u32 i = 0; i < 0x40000; ++i)
    {
        m_pzLUT[i] = depthTableWord(i);
    }
}

DepthBufferList &DepthBufferList::get()
{
    static DepthBufferList depthBufferList;
    return depthBufferList;
}

// Resets the two pointers only; buffers in the list and the table stay as they are.
void DepthBufferList::init()
{
    m_pCurrent = nullptr;
    m_pClearPending = nullptr;
}

void DepthBufferList::destroy()
{
    m_pCurrent = nullptr;
    for (DepthBuffer &b : m_list)
    {
        // Frame buffers hold plain pointers to these buffers, so each is told to let go before the
        // list destroys them.
        frameBufferList().clearDepthBuffer(&b);
    }
    m_list.clear();
}

void DepthBufferList::setCleared(bool _cleared)
{
    for (DepthBuffer &b : m_list)
    {
        b.m_cleared = _cleared;
    }
}

// Matches the exact start address, not a range. The pointer stays good while other buffers come
// and go, since nodes of a std::list don't move; it ends when this buffer is removed.
DepthBuffer *DepthBufferList::findBuffer(u32 _address)
{
    for (DepthBuffer &b : m_list)
    {
        if (b.m_address == _address)
        {
            return &b;
        }
    }
    return nullptr;
}

void DepthBufferList::removeBuffer(u32 _address)
{
    for (auto it = m_list.begin(); it != m_list.end(); ++it)
    {
        if (it->m_address == _address)
        {
            frameBufferList().clearDepthBuffer(&*it);
            if (m_pCurrent == &*it)
            {
                m_pCurrent = nullptr;
            }
            // Erasing runs the buffer's destructor and ends the iterator, hence the return
            // straight after it. Only the first match is removed.
            m_list.erase(it);
            return;
        }
    }
}

// Makes sure the address has a depth buffer and attaches it. Three cases follow: one shared buffer
// when frame buffer emulation is off, an address that belongs to a known frame buffer, and an
// address without one, which is sized from the VI.
void DepthBufferList::saveBuffer(u32 _address)
{
    FrameBufferList &fbList = frameBufferList();
    if (config.frameBufferEmulation.enable == 0)
    {
        if (!m_list.empty())
        {
            return;
        }
        // The one buffer everything is drawn into; a depth image set before it exists gets its
        // buffer when it is made.
        FrameBuffer *pScreen = fbList.getDrawBuffer();
        if (pScreen == nullptr)
        {
            return;
        }
        m_list.emplace_front();
        DepthBuffer &buffer = m_list.front();
        buffer.m_address = _address;
        buffer.m_width = pScreen->m_width;
        buffer.initDepthBufferTexture(pScreen);
        m_pCurrent = &buffer;
        fbList.attachDepthBuffer();
        m_pCurrent = nullptr;
        return;
    }

    FrameBuffer *pFrameBuffer = fbList.findBuffer(_address);
    if (pFrameBuffer != nullptr)
    {
        pFrameBuffer->m_isDepthBuffer = true;
    }
    // An address inside a frame buffer is looked up by that buffer's start: with a start of
    // 0x200000 and an address of 0x200280 the key is 0x200000.
    const u32 key = pFrameBuffer != nullptr && pFrameBuffer->m_startAddress != _address
                        ? pFrameBuffer->m_startAddress
                        : _address;
    DepthBuffer *pCurrent = m_pCurrent;
    DepthBuffer *pDepthBuffer = findBuffer(key);
    if (pDepthBuffer != nullptr && pFrameBuffer != nullptr)
    {
        // Depth made for another width would not fit the frame buffer's texture, so a buffer is
        // reused only when the widths agree.
        if (pDepthBuffer->m_width == pFrameBuffer->m_width)
        {
            m_pCurrent = pDepthBuffer;
            fbList.attachDepthBuffer();
            // The buffer stays current only if it belongs to the depth image now set in gDP. One
            // attached for another address gives way to the buffer that was current before.
            if (gDP.depthImageAddress != m_pCurrent->m_address)
            {
                m_pCurrent = pCurrent;
            }
            return;
        }
        removeBuffer(_address);
        pDepthBuffer = nullptr;
    }

    if (pDepthBuffer == nullptr)
    {
        // Built in place, because a DepthBuffer can't be copied: a copy would delete the same GL
        // objects twice.
        m_list.emplace_front();
        DepthBuffer &buffer = m_list.front();
        buffer.m_address = _address;
        if (pFrameBuffer != nullptr)
        {
            buffer.m_width = pFrameBuffer->m_width;
            buffer.initDepthBufferTexture(pFrameBuffer);
            m_pCurrent = &buffer;
            fbList.attachDepthBuffer();
            if (gDP.depthImageAddress != m_pCurrent->m_address)
            {
                m_pCurrent = pCurrent;
            }
            return;
        }
        buffer.m_width = VI.width;
        buffer.initDepthBufferTexture(nullptr);
        pDepthBuffer = &buffer;
    }

    m_pCurrent = pDepthBuffer;
    fbList.attachDepthBuffer();
    // The clear has to come before the previous buffer is put back, since clearBuffer() marks the
    // current one as cleared and does nothing when there is none.
    if ((config.generalEmulation.hacks & HACK_GOLDENEYE) != 0)
    {
        clearBuffer();
    }
    if (gDP.depthImageAddress != m_pCurrent->m_address)
    {
        m_pCurrent = pCurrent;
    }
}

// m_pCurrent decides whether to clear and is marked as cleared, but the depth wiped is that
// attached to the current frame buffer, which may be another buffer.
void DepthBufferList::clearBuffer(bool _deferred)
{
    if (m_pCurrent == nullptr)
    {
        return;
    }
    m_pCurrent->m_cleared = true;
    FrameBufferList &fbList = frameBufferList();
    if (config.frameBufferEmulation.enable == 0 ||
        config.frameBufferEmulation.N64DepthCompare == Config::dcDisable)
    {
        // The clear would reach the depth attached to the current frame buffer.
        FrameBuffer *pBuffer = fbList.getCurrent();
        DepthBuffer *pTarget = pBuffer != nullptr ? pBuffer->m_pDepthBuffer : nullptr;
        if (_deferred && config.frameBufferEmulation.enable != 0 && pTarget != nullptr)
        {
            // There is room for one waiting clear. If another buffer's clear waits, it is done
            // now, as overwriting the pointer would lose it; a second clear of the same buffer
            // simply merges with the first.
            if (m_pClearPending != pTarget)
            {
                clearPending();
            }
            m_pClearPending = pTarget;
            return;
        }
        // Clearing now covers a clear that was waiting for the same buffer; left in place, that
        // one would later wipe depth drawn in between.
        if (m_pClearPending == pTarget)
        {
            m_pClearPending = nullptr;
        }
        gfxContext.clearDepthBuffer();
        return;
    }
    FrameBuffer *pBuffer = fbList.getCurrent();
    if (pBuffer == nullptr || pBuffer->m_pDepthBuffer == nullptr)
    {
        return;
    }
    DepthBuffer *pDepthBuffer = pBuffer->m_pDepthBuffer;
    for (ObjectHandle fbo :
         {pDepthBuffer->m_ZTextureClearFBO, pDepthBuffer->m_DeltaZTextureClearFBO})
    {
        // The handles are null until initDepthImageTexture() has made the images, so there may be
        // nothing to clear yet.
        if (!fbo.isNotNull())
        {
            continue;
        }
        gfxContext.bindFramebuffer(bufferTarget::DRAW_FRAMEBUFFER, fbo);
        gfxContext.clearColorBuffer(1.0f, 0.0f, 0.0f, 0.0f);
    }
    // The loop has bound the clear framebuffers for drawing; without this the next draws would go
    // into the depth images.
    fbList.setCurrentDrawBuffer();
}

void DepthBufferList::clearPending()
{
    DepthBuffer *pBuffer = m_pClearPending;
    if (pBuffer == nullptr)
    {
        return;
    }
    m_pClearPending = nullptr;
    pBuffer->clearThroughOwnFramebuffer();
}

// Does the waiting clear if it was meant for the buffer just attached. Clears waiting for other
// buffers are left alone.
void DepthBufferList::attached(DepthBuffer *_pBuffer)
{
    if (_pBuffer == nullptr || m_pClearPending != _pBuffer)
    {
        return;
    }
    m_pClearPending = nullptr;
    // The clear acts on whatever framebuffer is bound for drawing, so the current frame buffer has
    // to be bound first.
    frameBufferList().setCurrentDrawBuffer();
    gfxContext.clearDepthAttachment();
}

void DepthBufferList::forget(const DepthBuffer *_pBuffer)
{
    // Only the addresses are compared, so this may be called from the buffer's destructor.
    if (m_pClearPending == _pBuffer)
    {
        m_pClearPending = nullptr;
    }
}

void DepthBuffer_Init()
{
    DepthBufferList::get().init();
}

// Destroying the buffers deletes their framebuffers and takes their textures out of the texture
// cache, so call it while the GL context and that cache still exist.
void DepthBuffer_Destroy()
{
    DepthBufferList::get().destroy();
}
