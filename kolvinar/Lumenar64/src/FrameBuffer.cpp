// Emulated frame buffers: one host framebuffer object per colour image, found again by address,
// checked against RDRAM, sampled as textures, and fills mirrored into RDRAM.
#include "FrameBuffer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "BufferCopy.h"
#include "Config.h"
#include "DepthBuffer.h"
#include "DisplayWindow.h"
#include "FBInfo.h"
#include "Graphics/Window.h"
#include "GuestMemory.h"
#include "N64Regs.h"
#include "Textures.h"
#include "VI.h"
#include "gDP.h"
#include "gSP.h"
#include "plugin/plugin.h"

using namespace graphics;

namespace
{

// Number of buffer swaps so far. Buffers store it to tell whether they were last selected, or last
// checked, since the latest swap.
u32 swapCount()
{
    return DisplayWindow::get().getBuffersSwapCount();
}

bool fbEmulation()
{
    return config.frameBufferEmulation.enable != 0;
}

} // namespace

// Returns the height, cut to the whole lines that fit before the end of RDRAM. RDRAMSize is the
// last valid byte address, hence the + 1 where a size is needed. With a stride of 640 and 1000
// bytes left, a height of 240 becomes 1000 / 640 = 1; an address past the end gives 0.
u32 cutHeight(u32 _address, u32 _height, u32 _stride)
{
    if (_address > RDRAMSize)
    {
        return 0;
    }
    // Summed in 64 bits, so that a large height times stride cannot wrap round and pass the test.
    if (static_cast<u64>(_address) + static_cast<u64>(_height) * _stride >
        static_cast<u64>(RDRAMSize) + 1)
    {
        return _stride != 0 ? (RDRAMSize - _address + 1) / _stride : 0;
    }
    return _height;
}

// Gives the factors that bring buffer pixels into the range 0 to 1. Null stands for the current
// draw buffer and, if there is none, for the VI's width. The height is the tallest the VI allows
// for that width, as init uses for the texture, not the lines drawn so far. A zero dimension gives
// a factor of 0 instead of a division by zero.
void calcCoordsScales(const FrameBuffer *_pBuffer, f32 &_scaleX, f32 &_scaleY)
{
    if (_pBuffer == nullptr)
    {
        _pBuffer = frameBufferList().getDrawBuffer();
    }
    const u32 bufferWidth = _pBuffer != nullptr ? _pBuffer->m_width : VI.width;
    const u32 bufferHeight = VI_GetMaxBufferHeight(static_cast<u16>(bufferWidth));
    _scaleX = bufferWidth != 0 ? 1.0f / static_cast<f32>(bufferWidth) : 0.0f;
    _scaleY = bufferHeight != 0 ? 1.0f / static_cast<f32>(bufferHeight) : 0.0f;
}

// Makes the handles but no storage: init must run before anything is drawn here. The resolve, sub
// and copy textures come later, when they are first needed.
FrameBuffer::FrameBuffer()
{
    TextureCache &cache = textureCache();
    m_pTexture = cache.addFrameBufferTexture(config.video.multisampling != 0
                                                 ? textureTarget::TEXTURE_2D_MULTISAMPLE
                                                 : textureTarget::TEXTURE_2D);
    m_FBO = gfxContext.createFramebuffer();
    if (config.frameBufferEmulation.copyDepthToMainDepthBuffer != 0)
    {
        m_depthFBO = gfxContext.createFramebuffer();
    }
    // The default framebuffer's handle marks that no copy framebuffer exists yet;
    // _destroyFramebuffers tests for it so that this handle is not deleted.
    m_copyFBO = ObjectHandle::defaultFramebuffer;
}

// Uses the graphics context and the texture cache, so both must still exist when a buffer leaves
// the list. The framebuffer objects go before the textures attached to them.
FrameBuffer::~FrameBuffer()
{
    _destroyFramebuffers();
    TextureCache &cache = textureCache();
    cache.removeFrameBufferTexture(m_pTexture);
    cache.removeFrameBufferTexture(m_pDepthTexture);
    cache.removeFrameBufferTexture(m_pResolveTexture);
    cache.removeFrameBufferTexture(m_pSubTexture);
    cache.removeFrameBufferTexture(m_pFrameBufferCopyTexture);
}

void FrameBuffer::_destroyFramebuffers()
{
    gfxContext.deleteFramebuffer(m_FBO);
    gfxContext.deleteFramebuffer(m_depthFBO);
    gfxContext.deleteFramebuffer(m_resolveFBO);
    gfxContext.deleteFramebuffer(m_SubFBO);
    if (m_copyFBO != ObjectHandle::defaultFramebuffer)
    {
        gfxContext.deleteFramebuffer(m_copyFBO);
    }
}

// Describes the texture but allocates nothing; m_scale and m_startAddress must already be set.
// Width and height are host pixels, the clamp sizes N64 pixels: 320 by 240 at scale 2 gives a 640
// by 480 texture with clamp sizes of 320 and 240.
void FrameBuffer::_initTexture(u16 _width, u16 _height, u16 _format, u16 _size,
                               CachedTexture *_pTexture)
{
    const FramebufferTextureFormats &fbTexFormats = gfxContext.getFramebufferTextureFormats();
    _pTexture->width = static_cast<u16>(static_cast<f32>(_width) * m_scale);
    _pTexture->height = static_cast<u16>(static_cast<f32>(_height) * m_scale);
    _pTexture->format = _format;
    _pTexture->size = _size;
    _pTexture->clampS = 1;
    _pTexture->clampT = 1;
    _pTexture->address = m_startAddress;
    _pTexture->clampWidth = _width;
    _pTexture->clampHeight = _height;
    // Marks the texture as one-sample in every case; with multisampling on, init has to correct
    // the main texture after this call.
    _pTexture->frameBufferTexture = CachedTexture::fbTextureType::fbOneSample;
    _pTexture->maskS = _pTexture->maskT = 0;
    _pTexture->mirrorS = _pTexture->mirrorT = 0;
    _pTexture->hdRatioS = _pTexture->hdRatioT = m_scale;
    _pTexture->textureBytes =
        static_cast<u32>(_pTexture->width) * _pTexture->height *
        (_size < G_IM_SIZ_16b ? fbTexFormats.monochromeFormatBytes : fbTexFormats.colorFormatBytes);
}

// Allocates the storage that _initTexture described and makes it colour attachment 0 of _fbo. The
// texture's size code picks the host format, so _initTexture has to come first. The low bit of _t
// picks one of two texture units.
void FrameBuffer::_setAndAttachTexture(ObjectHandle _fbo, CachedTexture *_pTexture, u32 _t,
                                       bool _multisampling)
{
    const FramebufferTextureFormats &fbTexFormats = gfxContext.getFramebufferTextureFormats();
    Context::InitTextureParams initParams;
    initParams.handle = _pTexture->name;
    initParams.textureUnitIndex = textureIndices::Tex[_t & 1];
    if (_multisampling)
    {
        initParams.msaaLevel = config.video.multisampling;
    }
    initParams.width = _pTexture->width;
    initParams.height = _pTexture->height;
    if (_pTexture->size > G_IM_SIZ_8b)
    {
        initParams.internalFormat = fbTexFormats.colorInternalFormat;
        initParams.format = fbTexFormats.colorFormat;
        initParams.dataType = fbTexFormats.colorType;
    }
    else
    {
        initParams.internalFormat = fbTexFormats.monochromeInternalFormat;
        initParams.format = fbTexFormats.monochromeFormat;
        initParams.dataType = fbTexFormats.monochromeType;
    }
    initParams.target =
        _multisampling ? textureTarget::TEXTURE_2D_MULTISAMPLE : textureTarget::TEXTURE_2D;
    gfxContext.init2DTexture(initParams);

    // OpenGL multisample textures have no filter state, so filters are set on one-sample textures
    // alone.
    if (!_multisampling)
    {
        Context::TexParameters texParams;
        texParams.handle = _pTexture->name;
        texParams.target = textureTarget::TEXTURE_2D;
        texParams.textureUnitIndex = textureIndices::Tex[_t & 1];
        texParams.minFilter = textureParameters::FILTER_NEAREST;
        texParams.magFilter = textureParameters::FILTER_NEAREST;
        gfxContext.setTextureParameters(texParams);
    }

    Context::FrameBufferRenderTarget bufTarget;
    bufTarget.bufferHandle = _fbo;
    bufTarget.bufferTarget = bufferTarget::FRAMEBUFFER;
    bufTarget.attachment = bufferAttachment::COLOR_ATTACHMENT0;
    bufTarget.textureTarget =
        _multisampling ? textureTarget::TEXTURE_2D_MULTISAMPLE : textureTarget::TEXTURE_2D;
    bufTarget.textureHandle = _pTexture->name;
    gfxContext.addFrameBufferRenderTarget(bufTarget);
}

// Binds the buffer to a colour image: address range, scale, textures and the records of what RDRAM
// holds. With _cfb the picture is already in RDRAM and the VI's height is taken at once; otherwise
// one line is assumed, and setBufferChanged raises the height as drawing reaches further down.
void FrameBuffer::init(u32 _address, u16 _format, u16 _size, u16 _width, bool _cfb)
{
    m_startAddress = _address;
    m_width = _width;
    m_size = _size;
    u32 lines;
    if (_cfb)
    {
        m_height = VI.height;
        lines = std::max<u32>(VI.height, 1);
    }
    else
    {
        m_height = 1;
        lines = 1;
    }
    // The end address is inclusive. Pixels << size >> 1 gives bytes, size codes 0 to 3 meaning 4,
    // 8, 16 and 32 bits. A 320 by 240 image of 16 bits takes 76800 << 2 >> 1 = 153600 bytes, so
    // from 0x100000 it ends at 0x1257FF.
    m_endAddress = static_cast<u32>(
        std::min<u64>(RDRAMSize, static_cast<u64>(_address) +
                                     (((static_cast<u64>(lines) * _width) << _size) >> 1) - 1));

    // An 8-bit image holds bytes (colour indices, the VI shows them in pairs), not a picture to
    // scale: it is drawn at the N64's resolution, as are auxiliary buffers copied to RDRAM.
    if (_size < G_IM_SIZ_16b ||
        (_width != VI.width && config.frameBufferEmulation.copyAuxToRDRAM != 0))
    {
        m_scale = 1.0f;
    }
    else if (config.frameBufferEmulation.nativeResFactor != 0 && fbEmulation())
    {
        m_scale = static_cast<f32>(config.frameBufferEmulation.nativeResFactor);
    }
    else if (VI.width == 0 && _width != 0)
    {
        // Drawn before the VI has a width (a game sets the VI up after its first frame): the VI
        // will show this buffer across the screen, so it gets that scale now instead of the
        // scale of no VI at all, or it would stay a blurred low-resolution copy.
        m_scale = std::max(1.0f, static_cast<f32>(DisplayWindow::get().getWidth()) /
                                     static_cast<f32>(_width));
    }
    else
    {
        // A window smaller than the N64 picture does not lower the resolution: a window scale of
        // 0.5 becomes 1. saveBuffer applies the same lower limit when it compares scales.
        m_scale = std::max(1.0f, DisplayWindow::get().getScaleX());
    }
    m_cfb = _cfb;
    m_fingerprint = false;
    m_cleared = false;
    m_swapCount = swapCount();

    // The texture gets the tallest height possible for this width, because the real height is
    // known only after drawing. m_height can then grow without a new texture.
    const u16 maxHeight = VI_GetMaxBufferHeight(_width);
    _initTexture(_width, maxHeight, _format, _size, m_pTexture);
    const bool multisampling = config.video.multisampling != 0;
    if (multisampling)
    {
        m_pTexture->frameBufferTexture = CachedTexture::fbTextureType::fbMultiSample;
    }
    _setAndAttachTexture(m_FBO, m_pTexture, 0, multisampling);
    if (multisampling)
    {
        // Multisampled storage needs a one-sample twin, which resolveMultisampledTexture fills by
        // a blit. The twin is made once and described again at each init, so its size follows the
        // main texture's.
        TextureCache &cache = textureCache();
        if (m_pResolveTexture == nullptr)
        {
            m_pResolveTexture = cache.addFrameBufferTexture(textureTarget::TEXTURE_2D);
        }
        _initTexture(_width, maxHeight, _format, _size, m_pResolveTexture);
        if (!m_resolveFBO.isNotNull())
        {
            m_resolveFBO = gfxContext.createFramebuffer();
        }
        _setAndAttachTexture(m_resolveFBO, m_pResolveTexture, 0, false);
        // The resolve framebuffer has just been set up; drawing belongs in the multisampled one,
        // so that is bound last.
        gfxContext.bindFramebuffer(bufferTarget::FRAMEBUFFER, m_FBO);
    }
    // The records are taken last, since takeRdramBytes also uploads into the texture set up above.
    takeRdramShadow();
    takeRdramBytes();
}

// For an 8-bit image, puts RDRAM's bytes into both m_knownBytes and the texture, so that the two
// agree. takeInCpuBytes later treats a difference between RDRAM and m_knownBytes as a CPU write.
// For other sizes m_knownBytes stays empty, which switches that path off.
void FrameBuffer::takeRdramBytes()
{
    m_knownBytes.clear();
    if (m_size != G_IM_SIZ_8b || m_pTexture == nullptr || m_startAddress > RDRAMSize)
    {
        return;
    }
    // A multisampled buffer object cannot take bytes: its bytes are known as zeros, so that a 0
    // there counts as not drawn.
    const u32 width = m_pTexture->width, lines = m_pTexture->height;
    m_knownBytes.assign(static_cast<size_t>(width) * lines, 0);
    if (m_pTexture->frameBufferTexture != CachedTexture::fbTextureType::fbOneSample ||
        width != m_width)
    {
        return;
    }
    // Lines reaching past the end of RDRAM keep the zeros assigned above.
    const u32 bytes = guest::rdramClip(m_startAddress, width * lines);
    for (u32 k = 0; k < bytes; ++k)
    {
        m_knownBytes[k] = guest::rdramByte(m_startAddress + k);
    }
    const s32 alignment = gfxContext.getTextureUnpackAlignment();
    // Rows are packed with one byte per pixel. With OpenGL's default alignment of 4, a row of 90
    // bytes would be read as 92 and the rows after it would slip sideways. The former value is put
    // back for the other uploads.
    gfxContext.setTextureUnpackAlignment(1);
    updateBufferTexture(m_pTexture, 0, 0, width, lines, true, m_knownBytes.data());
    gfxContext.setTextureUnpackAlignment(alignment);
}

// Uploads the bytes the CPU changed since they were last known and leaves the rest of the drawn
// image as it is. It needs one texture pixel per N64 pixel, hence the width test. Returns true if
// something was uploaded.
bool FrameBuffer::takeInCpuBytes()
{
    if (m_knownBytes.empty() || m_pTexture == nullptr || m_pTexture->width != m_width ||
        m_pTexture->frameBufferTexture != CachedTexture::fbTextureType::fbOneSample ||
        m_startAddress > RDRAMSize)
    {
        return false;
    }
    const u32 width = m_width;
    const u32 bytes = guest::rdramClip(m_startAddress, static_cast<u32>(m_knownBytes.size()));
    s32 alignment = 0; // queried at the first run of bytes written
    // Each run of bytes of a line that differ from the known ones goes into the buffer object.
    for (u32 k = 0; k < bytes;)
    {
        if (guest::rdramByte(m_startAddress + k) == m_knownBytes[k])
        {
            ++k;
            continue;
        }
        // A run stops at the end of its line, because it is uploaded as a rectangle one row high.
        // With a width of 320, a run starting at byte 700 may go up to byte 959 and lands at x =
        // 60, y = 2.
        const u32 lineEnd = std::min(bytes, (k / width + 1) * width);
        const u32 first = k;
        for (; k < lineEnd && guest::rdramByte(m_startAddress + k) != m_knownBytes[k]; ++k)
        {
            m_knownBytes[k] = guest::rdramByte(m_startAddress + k);
        }
        if (alignment == 0)
        {
            alignment = gfxContext.getTextureUnpackAlignment();
            gfxContext.setTextureUnpackAlignment(1);
        }
        updateBufferTexture(m_pTexture, first % width, first / width, k - first, 1, true,
                            &m_knownBytes[first]);
    }
    if (alignment != 0)
    {
        gfxContext.setTextureUnpackAlignment(alignment);
    }
    // OpenGL's alignment is 1, 2, 4 or 8, so a value other than 0 means that at least one run was
    // uploaded.
    return alignment != 0;
}

// Replaces a rectangle of an existing texture, given in host pixels. Rows are read with the unpack
// alignment in force, so callers with tightly packed bytes set it to 1 first.
void updateBufferTexture(CachedTexture *_pTexture, u32 _x, u32 _y, u32 _width, u32 _lines,
                         bool _monochrome, const void *_data)
{
    const FramebufferTextureFormats &formats = gfxContext.getFramebufferTextureFormats();
    Context::UpdateTextureDataParams params;
    params.handle = _pTexture->name;
    params.textureUnitIndex = textureIndices::Tex[0];
    params.x = _x;
    params.y = _y;
    params.width = _width;
    params.height = _lines;
    params.format = _monochrome ? formats.monochromeFormat : formats.colorFormat;
    params.internalFormat =
        _monochrome ? formats.monochromeInternalFormat : formats.colorInternalFormat;
    params.dataType = _monochrome ? formats.monochromeType : formats.colorType;
    params.data = _data;
    gfxContext.update2DTexture(params);
}

// Recomputes the end from the lines drawn so far. At least one line is counted, so a buffer not
// yet drawn on still covers its own start address; the end is capped at the last byte of RDRAM.
void FrameBuffer::updateEndAddress()
{
    const u32 height = std::max<u32>(m_height, 1);
    m_endAddress = static_cast<u32>(
        std::min<u64>(RDRAMSize, static_cast<u64>(m_startAddress) +
                                     (((static_cast<u64>(m_width) * height) << m_size) >> 1) - 1));
}

// Remembers a fill for isValid to compare with RDRAM. As fillRDRAM passes them, x counts 32-bit
// words, not pixels, y counts lines, and the right and lower bounds are exclusive.
void FrameBuffer::setBufferClearParams(u32 _fillcolor, s32 _ulx, s32 _uly, s32 _lrx, s32 _lry)
{
    m_cleared = true;
    m_clearParams.fillcolor = _fillcolor;
    m_clearParams.ulx = _ulx;
    m_clearParams.uly = _uly;
    m_clearParams.lrx = _lrx;
    m_clearParams.lry = _lry;
}

// Drops the recorded fill and copy. Unless a fingerprint is set, isValid then has nothing to
// compare and answers true.
void FrameBuffer::setDirty()
{
    m_cleared = false;
    m_RdramCopy.clear();
}

bool FrameBuffer::isAuxiliary() const
{
    return m_width != VI.width;
}

// Records what RDRAM holds at this buffer, so that isValid can tell later whether the program has
// put something else there. The record is either a full copy or, for an auxiliary picture that is
// not kept in RDRAM, a few marks written into RDRAM itself.
void FrameBuffer::copyRdram()
{
    if (m_startAddress > RDRAMSize)
    {
        return;
    }
    const u32 stride = this->stride();
    const u32 lines = cutHeight(m_startAddress, m_height, stride);
    if (lines == 0)
    {
        return;
    }
    const u32 dataSize = lines * stride;
    // A picture just copied to RDRAM is kept whole: marks written over it would change what the
    // program reads there.
    if (m_width == VI.width || config.frameBufferEmulation.copyAuxToRDRAM != 0 || m_copiedToRdram)
    {
        m_fingerprint = false;
        m_RdramCopy.resize(dataSize);
        std::memcpy(m_RdramCopy.data(), RDRAM + m_startAddress, dataSize);
        takeRdramShadow();
        return;
    }
    // A fingerprint: the words 2, 6, 4, 3 and zeros up to dataSize / 200 words.
    const u32 words = std::max<u32>(4, dataSize / 200);
    // Near the end of RDRAM fewer words fit. A 320 by 240 picture of 16 bits has 153600 bytes and
    // is marked with 768 words if there is room.
    const u32 room = (RDRAMSize + 1 - m_startAddress) / 4;
    const u32 n = std::min(words, room);
    static const u32 marks[4] = {2, 6, 4, 3};
    for (u32 i = 0; i < n; ++i)
    {
        guest::rdramSetWord(m_startAddress + i * 4, i < 4 ? marks[i] : 0);
    }
    // isValid looks at m_cleared before m_fingerprint, so a recorded fill must go, or the marks
    // would be compared with the old fill colour.
    m_cleared = false;
    m_fingerprint = true;
    takeRdramShadow();
}

// Keeps the words of the lines the VI can show, for takeInCpuWrites to compare with. An empty
// shadow switches that comparison off: so it is for depth images, images below 16 bits, auxiliary
// widths and addresses that are not a multiple of 4, as the comparison goes by words.
void FrameBuffer::takeRdramShadow()
{
    m_rdramShadow.clear();
    // Before the first VI the renderer knows no width to show: a program that draws its first
    // picture before the VI is read may show this buffer, its lines as the VI can show them.
    const bool viKnown = VI.width != 0 && VI.real_height != 0;
    if (m_isDepthBuffer || m_size < G_IM_SIZ_16b || (viKnown && m_width != VI.width) ||
        m_startAddress > RDRAMSize || (m_startAddress & 3) != 0)
    {
        return;
    }
    const u32 lines = viKnown ? VI.real_height : VI_GetMaxBufferHeight(m_width);
    const u32 bytes = guest::rdramClip(m_startAddress, lines * stride()) & ~3u;
    const u32 *words = guest::rdramWords() + (m_startAddress >> 2);
    m_rdramShadow.assign(words, words + bytes / 4);
}

// Finds the words that changed in RDRAM since the shadow was taken and has just those pixels
// copied into the buffer, so the RDP's picture around them stays. 8-bit images go by their known
// bytes instead. Returns true if a change was found.
bool FrameBuffer::takeInCpuWrites()
{
    if (m_size == G_IM_SIZ_8b)
    {
        return takeInCpuBytes();
    }
    if (m_rdramShadow.empty() || m_isDepthBuffer || m_size < G_IM_SIZ_16b || m_width != VI.width ||
        m_startAddress > RDRAMSize)
    {
        return false;
    }
    // The VI's height may have changed since the shadow was taken, so the shorter of the two
    // lengths is compared.
    const u32 n = std::min<u32>(static_cast<u32>(m_rdramShadow.size()),
                                guest::rdramClip(m_startAddress, VI.real_height * stride()) / 4);
    const u32 *words = guest::rdramWords() + (m_startAddress >> 2);
    u32 *shadow = m_rdramShadow.data();
    // An unchanged range ends here, before the words are walked one by one.
    if (std::memcmp(words, shadow, static_cast<size_t>(n) * 4) == 0)
    {
        return false;
    }
    RDRAMtoColorBuffer &copier = RDRAMtoColorBuffer::get();
    copier.reset();
    const bool is32 = m_size == G_IM_SIZ_32b;
    for (u32 i = 0; i < n; ++i)
    {
        if (words[i] == shadow[i])
        {
            continue;
        }
        const u32 address = m_startAddress + i * 4;
        if (is32)
        {
            copier.addAddress(address, 4);
        }
        else
        {
            // A word of a 16-bit image holds two pixels, and both are reported even if one of them
            // changed; a 32-bit word is a single pixel.
            copier.addAddress(address, 2);
            copier.addAddress(address + 2, 2);
        }
        // The shadow follows, or the same write would be taken in again at the next call and cover
        // what the RDP drew in between.
        shadow[i] = words[i];
    }
    copier.copyFromRDRAM(m_startAddress, true);
    return true;
}

// Tells whether RDRAM still holds what was recorded for this buffer. The records are tried in a
// fixed order: fill, fingerprint, full copy. Without _forceCheck the comparison runs once per swap
// interval; further calls before the next swap answer true without looking at RDRAM.
bool FrameBuffer::isValid(bool _forceCheck) const
{
    if (!_forceCheck)
    {
        if (m_validityChecked == swapCount())
        {
            return true;
        }
        m_validityChecked = swapCount();
    }
    // Leaves out the lowest bit of each 16-bit half, the alpha bit of a 5-5-5-1 pixel: 0x00030003
    // and 0x00020002 compare as equal.
    const u32 mask = 0xFFFEFFFEu;
    const u32 *words = guest::rdramWords();
    if (m_cleared)
    {
        if (m_startAddress > RDRAMSize)
        {
            return false;
        }
        const u32 stride = this->stride();
        const u32 lry =
            cutHeight(m_startAddress, static_cast<u32>(std::max(m_clearParams.lry, 0)), stride);
        if (lry == 0)
        {
            return false;
        }
        const u32 color = m_clearParams.fillcolor & mask;
        // Words per line: the width is halved at 16 bits, quartered at 8 and kept at 32, so 320
        // pixels of 16 bits make 160 words. This matches the word units of the clear rectangle.
        const u32 rowWords = m_width >> (3 - std::min<u32>(m_size, 3));
        const u32 start = m_startAddress >> 2;
        const u32 maxWord = (RDRAMSize >> 2);
        u32 wrongPixels = 0;
        for (u32 y = static_cast<u32>(std::max(m_clearParams.uly, 0)); y < lry; ++y)
        {
            for (s32 x = std::max(m_clearParams.ulx, 0); x < m_clearParams.lrx; ++x)
            {
                const u64 w =
                    static_cast<u64>(start) + static_cast<u64>(y) * rowWords + static_cast<u32>(x);
                if (w > maxWord)
                {
                    break;
                }
                if ((words[w] & mask) != color)
                {
                    ++wrongPixels;
                }
            }
        }
        // Some changed words are tolerated. For 320 by 240 at 16 bits the limit is 153599 / 400 =
        // 383, so 382 differing words still pass and 383 do not.
        return wrongPixels < (m_endAddress - m_startAddress) / 400;
    }
    if (m_fingerprint)
    {
        if (!guest::rdramFits(m_startAddress, 16))
        {
            return false;
        }
        const u32 start = m_startAddress >> 2;
        // copyRdram writes 3 as the fourth mark, but the mask drops its lowest bit, so it is
        // compared as 2. The marks 2, 6 and 4 are even and pass through the mask unchanged.
        return (words[start] & mask) == 2 && (words[start + 1] & mask) == 6 &&
               (words[start + 2] & mask) == 4 && (words[start + 3] & mask) == 2;
    }
    // With no record there is nothing to hold against the buffer, so it counts as valid.
    if (m_RdramCopy.empty())
    {
        return true;
    }
    const u32 n = guest::rdramClip(m_startAddress, static_cast<u32>(m_RdramCopy.size())) / 4;
    const u32 *copy = reinterpret_cast<const u32 *>(m_RdramCopy.data());
    const u32 start = m_startAddress >> 2;
    u32 wrongPixels = 0;
    for (u32 i = 0; i < n; ++i)
    {
        if ((words[start + i] & mask) != (copy[i] & mask))
        {
            ++wrongPixels;
        }
    }
    return wrongPixels < m_RdramCopy.size() / 400;
}

// Blits the multisampled picture into the one-sample resolve texture. m_resolved spares repeated
// blits until saveBuffer selects the buffer again; callers that need the latest drawing pass
// _bForce. Without a resolve texture nothing happens.
void FrameBuffer::resolveMultisampledTexture(bool _bForce)
{
    if (!Context::Multisampling || m_pResolveTexture == nullptr)
    {
        return;
    }
    if (m_resolved && !_bForce)
    {
        return;
    }
    Context::BlitFramebuffersParams blitParams;
    blitParams.readBuffer = m_FBO;
    blitParams.drawBuffer = m_resolveFBO;
    // OpenGL wants source and destination of a multisample resolve to have the same size; init
    // describes both textures with the same width and height.
    blitParams.srcX1 = m_pTexture->width;
    blitParams.srcY1 = m_pTexture->height;
    blitParams.dstX1 = m_pResolveTexture->width;
    blitParams.dstY1 = m_pResolveTexture->height;
    blitParams.mask = blitMask::COLOR_BUFFER;
    blitParams.filter = textureParameters::FILTER_NEAREST;
    gfxContext.blitFramebuffers(blitParams);
    gfxContext.bindFramebuffer(bufferTarget::READ_FRAMEBUFFER, ObjectHandle::defaultFramebuffer);
    // Puts the draw binding back on the current buffer, or the next draw would land in the resolve
    // framebuffer.
    frameBufferList().setCurrentDrawBuffer();
    m_resolved = true;
}

// Does its work under the same setting that made the constructor create m_depthFBO; without the
// setting or a depth buffer it returns at once.
void FrameBuffer::copyDepthTexture()
{
    if (config.frameBufferEmulation.copyDepthToMainDepthBuffer == 0 || m_pDepthBuffer == nullptr)
    {
        return;
    }
    m_pDepthBuffer->copyDepthTo(this, m_pDepthTexture);
}

// Returns a one-sample copy of the picture, for sampling a buffer while it is being drawn on.
// m_copied keeps the copy for further calls until saveBuffer selects the buffer again. Texture and
// framebuffer are made at the first use.
CachedTexture *FrameBuffer::_copyFrameBufferTexture()
{
    if (m_copied && m_pFrameBufferCopyTexture != nullptr)
    {
        return m_pFrameBufferCopyTexture;
    }
    if (m_pFrameBufferCopyTexture == nullptr)
    {
        m_pFrameBufferCopyTexture = textureCache().addFrameBufferTexture(textureTarget::TEXTURE_2D);
        _initTexture(static_cast<u16>(m_width), VI_GetMaxBufferHeight(static_cast<u16>(m_width)),
                     m_pTexture->format, m_pTexture->size, m_pFrameBufferCopyTexture);
        m_copyFBO = gfxContext.createFramebuffer();
        _setAndAttachTexture(m_copyFBO, m_pFrameBufferCopyTexture, 0, false);
    }
    if (m_pDepthBuffer != nullptr)
    {
        // The depth attachment moves to the copy framebuffer for the blit and is given back to
        // m_FBO below, so that later draws find their depth buffer again.
        m_pDepthBuffer->setDepthAttachment(m_copyFBO, bufferTarget::DRAW_FRAMEBUFFER);
    }
    Context::BlitFramebuffersParams blitParams;
    blitParams.readBuffer = m_FBO;
    blitParams.drawBuffer = m_copyFBO;
    blitParams.srcX1 = m_pTexture->width;
    blitParams.srcY1 = m_pTexture->height;
    blitParams.dstX1 = m_pTexture->width;
    blitParams.dstY1 = m_pTexture->height;
    blitParams.mask = blitMask::COLOR_BUFFER;
    blitParams.filter = textureParameters::FILTER_NEAREST;
    gfxContext.blitFramebuffers(blitParams);
    if (m_pDepthBuffer != nullptr)
    {
        m_pDepthBuffer->setDepthAttachment(m_FBO, bufferTarget::DRAW_FRAMEBUFFER);
    }
    gfxContext.bindFramebuffer(bufferTarget::READ_FRAMEBUFFER, ObjectHandle::defaultFramebuffer);
    frameBufferList().setCurrentDrawBuffer();
    m_copied = true;
    return m_pFrameBufferCopyTexture;
}

// Makes a texture just as large as the tile, whose bounds are inclusive: uls 0 and lrs 31 give a
// width of 32. Returns false when there is no tile or its bounds are reversed.
bool FrameBuffer::_initSubTexture(u32 _t)
{
    gDPTile *pTile = gSP.textureTile[_t & 1];
    if (pTile == nullptr || pTile->lrs < pTile->uls || pTile->lrt < pTile->ult)
    {
        return false;
    }
    const u32 width = pTile->lrs - pTile->uls + 1;
    const u32 height = pTile->lrt - pTile->ult + 1;
    if (m_pSubTexture != nullptr)
    {
        // An existing texture is reused while the tile's size and the pixel size stay the same;
        // otherwise it is released with its framebuffer and made anew.
        if (m_pSubTexture->size == m_pTexture->size && m_pSubTexture->clampWidth == width &&
            m_pSubTexture->clampHeight == height)
        {
            return true;
        }
        textureCache().removeFrameBufferTexture(m_pSubTexture);
        m_pSubTexture = nullptr;
        gfxContext.deleteFramebuffer(m_SubFBO);
        m_SubFBO = ObjectHandle();
    }
    m_pSubTexture = textureCache().addFrameBufferTexture(textureTarget::TEXTURE_2D);
    _initTexture(static_cast<u16>(width), static_cast<u16>(height), m_pTexture->format,
                 m_pTexture->size, m_pSubTexture);
    m_pSubTexture->clampS = pTile->clamps;
    m_pSubTexture->clampT = pTile->clampt;
    // This texture begins at the tile's own corner, so the offset into the whole buffer must not
    // be applied a second time.
    m_pSubTexture->offsetS = 0.0f;
    m_pSubTexture->offsetT = 0.0f;
    m_pSubTexture->hdRatioS = m_pTexture->hdRatioS;
    m_pSubTexture->hdRatioT = m_pTexture->hdRatioT;
    m_SubFBO = gfxContext.createFramebuffer();
    _setAndAttachTexture(m_SubFBO, m_pSubTexture, _t, false);
    return true;
}

// Copies the tile's part of the picture into a texture of its own, so that a wrapping tile repeats
// at its own edges and not at those of the whole buffer. Falls back to the main texture if blits
// or the tile are not usable.
CachedTexture *FrameBuffer::_getSubTexture(u32 _t)
{
    if (!Context::BlitFramebuffer || !_initSubTexture(_t))
    {
        return m_pTexture;
    }
    const s32 x0 = static_cast<s32>(m_pTexture->offsetS * m_scale);
    const s32 y0 = static_cast<s32>(m_pTexture->offsetT * m_scale);
    // The tile may reach past the picture, so the copy is cut to what exists. In a texture 640
    // wide at scale 2, an offset of 300 gives x0 = 600; a sub texture 64 wide then receives
    // min(64, 40) = 40 columns.
    const s32 copyWidth = std::max(0, std::min<s32>(m_pSubTexture->width, m_pTexture->width - x0));
    const s32 copyHeight =
        std::max(0, std::min<s32>(m_pSubTexture->height, m_pTexture->height - y0));
    ObjectHandle readFBO = m_FBO;
    // The weak form of the blit reads the resolved one-sample picture instead of the samples. The
    // resolve is forced, as drawing may have gone on since the last one.
    if (Context::WeakBlitFramebuffer &&
        m_pTexture->frameBufferTexture == CachedTexture::fbTextureType::fbMultiSample)
    {
        resolveMultisampledTexture(true);
        readFBO = m_resolveFBO;
    }
    Context::BlitFramebuffersParams blitParams;
    blitParams.readBuffer = readFBO;
    blitParams.drawBuffer = m_SubFBO;
    blitParams.srcX0 = x0;
    blitParams.srcY0 = y0;
    blitParams.srcX1 = x0 + copyWidth;
    blitParams.srcY1 = y0 + copyHeight;
    blitParams.dstX1 = copyWidth;
    blitParams.dstY1 = copyHeight;
    blitParams.mask = blitMask::COLOR_BUFFER;
    blitParams.filter = textureParameters::FILTER_NEAREST;
    gfxContext.blitFramebuffers(blitParams);
    gfxContext.bindFramebuffer(bufferTarget::READ_FRAMEBUFFER, ObjectHandle::defaultFramebuffer);
    frameBufferList().setCurrentDrawBuffer();
    return m_pSubTexture;
}

// Turns a tile's shift code into a factor for texture coordinates: 1 to 10 shift right, 11 to 15
// shift left. Code 2 gives 1 / 4, code 11 gives 1 << 5 = 32 and code 15 gives 2.
static f32 shiftScale(u32 shift)
{
    if (shift == 0)
    {
        return 1.0f;
    }
    if (shift <= 10)
    {
        return 1.0f / static_cast<f32>(1 << shift);
    }
    return static_cast<f32>(1 << (16 - std::min<u32>(shift, 16)));
}

// Prepares the buffer for sampling through tile _t: picks the depth or colour texture, avoids
// reading what is being written, then sets offsets and scales. These are stored in the returned
// texture, so they hold for this tile until the next call.
CachedTexture *FrameBuffer::getTexture(u32 _t)
{
    // The depth texture is used when the buffer is the depth image and drawing still targets that
    // same address; otherwise the colour texture is sampled.
    const bool getDepthTexture =
        m_isDepthBuffer && gDP.colorImage.address == gDP.depthImageAddress &&
        m_pDepthBuffer != nullptr && (config.generalEmulation.hacks & HACK_MASK) == 0;
    if (getDepthTexture)
    {
        depthBufferList().clearPending();
    }
    CachedTexture *pTexture = getDepthTexture ? m_pDepthBuffer->m_pDepthBufferTexture : m_pTexture;
    if (pTexture == nullptr)
    {
        pTexture = m_pTexture;
    }
    // Sampling a texture that is also the render target is undefined in OpenGL without a barrier.
    // Where there is no texture barrier, a copy is sampled instead.
    if (this == frameBufferList().getCurrent())
    {
        if (Context::TextureBarrier)
        {
            gfxContext.textureBarrier();
        }
        else if (Context::BlitFramebuffer)
        {
            if (getDepthTexture)
            {
                pTexture = m_pDepthBuffer->copyDepthBufferTexture(this);
            }
            else
            {
                pTexture = _copyFrameBufferTexture();
            }
        }
    }

    gDPTile *pTile = gSP.textureTile[_t & 1];
    // Distance of the tile's image from the buffer's start, in pixels. An image 1280 bytes in, at
    // 16 bits, is 2560 >> 2 = 640 pixels in; with a width of 320 that gives offsetS 0 and offsetT
    // 2.
    const u32 pixelOffset = pTile != nullptr && pTile->imageAddress >= m_startAddress
                                ? ((pTile->imageAddress - m_startAddress) << 1) >> m_size
                                : 0;
    pTexture->offsetS = m_width != 0 ? static_cast<f32>(pixelOffset % m_width) : 0.0f;
    pTexture->offsetT = m_width != 0 ? static_cast<f32>(pixelOffset / m_width) : 0.0f;
    // A tile load starts at its own corner within the image, so that corner adds to the offset.
    if (m_loadType == LOADTYPE_TILE)
    {
        pTexture->offsetS += static_cast<f32>(m_loadTileOrigin.uls);
        pTexture->offsetT += static_cast<f32>(m_loadTileOrigin.ult);
    }

    // Without clamping, coordinates wrap, and they have to wrap at the tile's edge; hence the
    // cut-out texture. Depth textures are sampled whole.
    if (!getDepthTexture && pTile != nullptr && (pTile->clamps == 0 || pTile->clampt == 0))
    {
        pTexture = _getSubTexture(_t);
    }

    // One step in N64 pixels as a fraction of the texture: a 320-pixel buffer at scale 2 is 640
    // wide, and 2 / 640 = 1 / 320.
    pTexture->scaleS = pTexture->width != 0 ? m_scale / static_cast<f32>(pTexture->width) : 0.0f;
    pTexture->scaleT = pTexture->height != 0 ? m_scale / static_cast<f32>(pTexture->height) : 0.0f;
    pTexture->shiftScaleS = pTile != nullptr ? shiftScale(pTile->shifts) : 1.0f;
    pTexture->shiftScaleT = pTile != nullptr ? shiftScale(pTile->shiftt) : 1.0f;
    return pTexture;
}

// The counterpart of getTexture for background images. It goes by the background's own position
// instead of a tile, so there is no shift, no cut-out and no depth texture.
CachedTexture *FrameBuffer::getTextureBG(u32)
{
    CachedTexture *pTexture = m_pTexture;
    if (this == frameBufferList().getCurrent())
    {
        if (Context::TextureBarrier)
        {
            gfxContext.textureBarrier();
        }
        else if (Context::BlitFramebuffer)
        {
            pTexture = _copyFrameBufferTexture();
        }
    }
    pTexture->scaleS = pTexture->width != 0 ? m_scale / static_cast<f32>(pTexture->width) : 0.0f;
    pTexture->scaleT = pTexture->height != 0 ? m_scale / static_cast<f32>(pTexture->height) : 0.0f;
    pTexture->shiftScaleS = 1.0f;
    pTexture->shiftScaleT = 1.0f;
    pTexture->offsetS = gSP.bgImage.imageX;
    pTexture->offsetT = gSP.bgImage.imageY;
    return pTexture;
}

// ---- The list ----

FrameBufferList &FrameBufferList::get()
{
    // A std::list does not move its elements, so m_pCurrent and m_pCopy stay valid while buffers
    // are added; they are cleared in _removeBuffer before their element goes.
    static FrameBufferList frameBufferList;
    return frameBufferList;
}

bool FrameBufferList::isFboMode() const
{
    return fbEmulation();
}

void FrameBufferList::init()
{
    m_pCurrent = nullptr;
    m_pCopy = nullptr;
    gfxContext.bindFramebuffer(bufferTarget::DRAW_FRAMEBUFFER, ObjectHandle::defaultFramebuffer);
    m_prevColorImageHeight = 0;
    m_overscan.init();
    m_rdpUpdate.init();
    m_shown = ShownFrame();
}

// The default framebuffer is bound before the list is emptied, so that no object is deleted while
// bound for drawing. The buffers' destructors still need the context here.
void FrameBufferList::destroy()
{
    gfxContext.bindFramebuffer(bufferTarget::DRAW_FRAMEBUFFER, ObjectHandle::defaultFramebuffer);
    m_list.clear();
    m_pCurrent = nullptr;
    m_pCopy = nullptr;
    m_overscan.destroy();
    _releaseBlack();
    m_shown = ShownFrame();
}

// Notes that something was drawn down to _maxY. Heights only grow, and not past the scissor: with
// a lower scissor edge of 240, a draw down to 300 counts as 240.
void FrameBufferList::setBufferChanged(f32 _maxY)
{
    gDP.colorImage.changed = 1;
    const u32 maxY = static_cast<u32>(std::max(0.0f, std::min(_maxY, gDP.scissor.lry)));
    gDP.colorImage.height = std::max(gDP.colorImage.height, maxY);
    if (m_pCurrent != nullptr)
    {
        m_pCurrent->m_height = std::max(m_pCurrent->m_height, gDP.colorImage.height);
        // Once drawn on, the picture is the RDP's and no longer the one taken from or copied to
        // RDRAM, so both marks are dropped.
        m_pCurrent->m_cfb = false;
        m_pCurrent->m_changed = true;
        m_pCurrent->m_copiedToRdram = false;
        m_pCurrent->m_fullCoverage = true;
    }
}

void FrameBufferList::clearBuffersChanged()
{
    gDP.colorImage.changed = 0;
    // The low 24 bits of the VI origin are the address. The search goes by range, as the origin
    // may lie some lines into the buffer.
    FrameBuffer *pBuffer = findBuffer(*REG.VI_ORIGIN & 0xFFFFFF);
    if (pBuffer != nullptr)
    {
        pBuffer->m_changed = false;
    }
}

// The new end may reach into other buffers, so the overlaps are settled directly after it is
// computed.
void FrameBufferList::updateCurrentBufferEndAddress()
{
    if (m_pCurrent == nullptr)
    {
        return;
    }
    m_pCurrent->updateEndAddress();
    removeIntersections();
}

// Binds the current buffer for drawing again after a blit changed the binding. Without a current
// one, the oldest in the list takes its place, which with emulation off is the screen-size buffer.
void FrameBufferList::setCurrentDrawBuffer() const
{
    if (m_pCurrent != nullptr)
    {
        gfxContext.bindFramebuffer(bufferTarget::DRAW_FRAMEBUFFER, m_pCurrent->m_FBO);
    }
    else if (!m_list.empty())
    {
        gfxContext.bindFramebuffer(bufferTarget::DRAW_FRAMEBUFFER, m_list.back().m_FBO);
    }
}

// Finds a buffer whose range contains the address, both ends included. New buffers are put at the
// front, so the newest match wins. getBuffer, in contrast, wants the exact start address.
FrameBuffer *FrameBufferList::findBuffer(u32 _startAddress)
{
    for (FrameBuffer &b : m_list)
    {
        if (b.m_startAddress <= _startAddress && b.m_endAddress >= _startAddress)
        {
            return &b;
        }
    }
    return nullptr;
}

FrameBuffer *FrameBufferList::getBuffer(u32 _startAddress)
{
    for (FrameBuffer &b : m_list)
    {
        if (b.m_startAddress == _startAddress)
        {
            return &b;
        }
    }
    return nullptr;
}

// Returns the first buffer whose range does not contain the address, or null if there is none.
FrameBuffer *FrameBufferList::findTmpBuffer(u32 _address)
{
    for (FrameBuffer &b : m_list)
    {
        if (b.m_startAddress > _address || b.m_endAddress < _address)
        {
            return &b;
        }
    }
    return nullptr;
}

// The one place where single buffers are erased. Pointers to the element are cleared first, and a
// current buffer is unbound, since erasing it deletes its framebuffer object.
void FrameBufferList::_removeBuffer(std::list<FrameBuffer>::iterator itr)
{
    if (&*itr == m_pCurrent)
    {
        m_pCurrent = nullptr;
        gfxContext.bindFramebuffer(bufferTarget::DRAW_FRAMEBUFFER,
                                   ObjectHandle::defaultFramebuffer);
    }
    if (&*itr == m_pCopy)
    {
        m_pCopy = nullptr;
    }
    m_list.erase(itr);
}

void FrameBufferList::removeBuffer(u32 _address)
{
    for (auto it = m_list.begin(); it != m_list.end(); ++it)
    {
        if (it->m_startAddress == _address)
        {
            _removeBuffer(it);
            // The iterator is dead after the erase, so the loop must not go on.
            return;
        }
    }
}

// Removes the buffers of one width. m_pCurrent is cleared even if its buffer has another width and
// stays in the list.
void FrameBufferList::removeBuffers(u32 _width)
{
    m_pCurrent = nullptr;
    for (auto it = m_list.begin(); it != m_list.end();)
    {
        if (it->m_width == _width)
        {
            // The successor is taken before the erase invalidates the iterator.
            auto next = std::next(it);
            _removeBuffer(it);
            it = next;
        }
        else
        {
            ++it;
        }
    }
}

void FrameBufferList::removeAux()
{
    for (auto it = m_list.begin(); it != m_list.end();)
    {
        if (it->m_width != VI.width)
        {
            auto next = std::next(it);
            _removeBuffer(it);
            it = next;
        }
        else
        {
            ++it;
        }
    }
}

void FrameBufferList::copyAux()
{
    for (FrameBuffer &b : m_list)
    {
        if (b.m_width != VI.width)
        {
            FrameBuffer_CopyToRDRAM(b.m_startAddress, true);
        }
    }
}

// Called after a depth copy to RDRAM: the record is renewed so that the renderer's own write does
// not make the buffer look overwritten.
void FrameBufferList::depthBufferCopyRdram()
{
    FrameBuffer *pBuffer = findBuffer(gDP.depthImageAddress);
    if (pBuffer != nullptr)
    {
        pBuffer->copyRdram();
    }
}

void FrameBufferList::_createScreenSizeBuffer(u16 _width)
{
    // A program may draw before it sets the VI up: the buffer then takes the colour image's
    // width, which the VI will show.
    const u16 width = VI.width != 0 && VI.height != 0 ? static_cast<u16>(VI.width) : _width;
    if (width == 0)
    {
        return;
    }
    m_list.emplace_front();
    FrameBuffer &buffer = m_list.front();
    // The start address given is the length of one 16-bit line, 640 for a width of 320. Without
    // _cfb the height starts at 1 and grows with drawing.
    buffer.init(width * 2u, G_IM_FMT_RGBA, G_IM_SIZ_16b, width, false);
}

// With emulation on this is the buffer of the current colour image, which may be null; with it
// off, the one screen-size buffer takes the drawing.
FrameBuffer *FrameBufferList::getDrawBuffer()
{
    if (fbEmulation())
    {
        return m_pCurrent;
    }
    return m_list.empty() ? nullptr : &m_list.back();
}

// Reads the screen buffer into m_keptPicture for restoreScreenPicture to upload again. The old
// picture is dropped first, so an early return leaves nothing to restore. It works only with
// emulation off.
void FrameBufferList::keepScreenPicture()
{
    m_keptPicture.clear();
    m_keptWidth = m_keptHeight = 0;
    if (fbEmulation() || m_list.empty())
    {
        return;
    }
    FrameBuffer &buffer = m_list.back();
    CachedTexture *pTexture = buffer.m_pTexture;
    if (pTexture == nullptr || pTexture->width == 0 || pTexture->height == 0)
    {
        return;
    }
    ObjectHandle readBuffer = buffer.m_FBO;
    if (pTexture->frameBufferTexture == CachedTexture::fbTextureType::fbMultiSample)
    {
        // Samples cannot be read back directly, so the picture is resolved first and read from the
        // one-sample framebuffer.
        buffer.resolveMultisampledTexture(true);
        readBuffer = buffer.m_resolveFBO;
    }
    m_keptWidth = pTexture->width;
    m_keptHeight = pTexture->height;
    m_keptPicture.assign(static_cast<size_t>(m_keptWidth) * m_keptHeight * 4, 0);
    gfxContext.bindFramebuffer(bufferTarget::READ_FRAMEBUFFER, readBuffer);
    graphics::window::readPixels(0, 0, static_cast<s32>(m_keptWidth),
                                 static_cast<s32>(m_keptHeight), m_keptPicture.data());
    gfxContext.bindFramebuffer(bufferTarget::READ_FRAMEBUFFER, ObjectHandle::defaultFramebuffer);
}

// Uploads the kept picture once and then drops it. The screen buffer is made here if the list is
// empty.
void FrameBufferList::restoreScreenPicture()
{
    if (m_keptPicture.empty() || fbEmulation())
    {
        m_keptPicture.clear();
        return;
    }
    if (m_list.empty())
    {
        _createScreenSizeBuffer(static_cast<u16>(gDP.colorImage.width));
    }
    if (!m_list.empty())
    {
        CachedTexture *pTexture = m_list.back().m_pTexture;
        // The kept pixels are uploaded as a whole, so the texture must be one-sample and have the
        // size it had when they were read; otherwise the picture is dropped.
        if (pTexture != nullptr &&
            pTexture->frameBufferTexture == CachedTexture::fbTextureType::fbOneSample &&
            pTexture->width == m_keptWidth && pTexture->height == m_keptHeight)
        {
            Context::UpdateTextureDataParams params;
            params.handle = pTexture->name;
            params.textureUnitIndex = textureIndices::Tex[0];
            params.width = m_keptWidth;
            params.height = m_keptHeight;
            params.format = colorFormat::RGBA;
            params.internalFormat = gfxContext.getFramebufferTextureFormats().colorInternalFormat;
            params.dataType = datatype::UNSIGNED_BYTE;
            params.data = m_keptPicture.data();
            gfxContext.update2DTexture(params);
            // Shown at the next screen update, though no new list is drawn.
            gDP.changed |= DPCHG_DLIST_PROCESSED;
        }
    }
    m_keptPicture.clear();
}

// Keeps address ranges apart, with the current buffer C taking precedence. Another buffer that
// overlaps C is removed, unless the two share width and pixel size and overlap by at most 4 whole
// lines: then the lower one is shortened.
void FrameBufferList::removeIntersections()
{
    FrameBuffer *C = m_pCurrent;
    if (C == nullptr)
    {
        return;
    }
    const u32 stride = C->stride();
    auto it = m_list.end();
    while (it != m_list.begin())
    {
        --it;
        if (&*it == C)
        {
            continue;
        }
        FrameBuffer &B = *it;
        bool remove = false;
        // B starts at or before C. With lines of 640 bytes, B ending at 0x1257FF and C starting at
        // 0x125580 overlap by 0x280 = 640 bytes, one line, so B now ends at 0x12557F. If B reaches
        // to C's end or beyond, it is removed.
        if (B.m_startAddress <= C->m_startAddress && B.m_endAddress >= C->m_startAddress)
        {
            const u32 overlap = B.m_endAddress - C->m_startAddress + 1;
            if (B.m_endAddress < C->m_endAddress && B.m_size == C->m_size &&
                B.m_width == C->m_width && stride != 0 && overlap % stride == 0 &&
                overlap / stride <= 4)
            {
                B.m_endAddress = C->m_startAddress - 1;
            }
            else
            {
                remove = true;
            }
        }
        else if (B.m_startAddress > C->m_startAddress && B.m_startAddress <= C->m_endAddress)
        {
            // B starts inside C. For a short overlap at C's end it is C that gives up its last
            // lines.
            const u32 overlap = C->m_endAddress - B.m_startAddress + 1;
            if (B.m_endAddress > C->m_endAddress && B.m_size == C->m_size &&
                B.m_width == C->m_width && stride != 0 && overlap % stride == 0 &&
                overlap / stride <= 4)
            {
                C->m_endAddress = B.m_startAddress - 1;
            }
            else
            {
                remove = true;
            }
        }
        if (remove)
        {
            // The walk goes backwards: after a removal the iterator stands on the element behind
            // it, which was already visited, and the decrement at the loop's top moves on to the
            // one before.
            auto next = std::next(it);
            _removeBuffer(it);
            it = next;
        }
    }
}

// Selects the buffer for a new colour image: it settles the buffer being left, then reuses,
// shortens or removes the one found at the address, or makes a new one, and attaches depth.
// m_pCurrent is the result.
void FrameBufferList::saveBuffer(u32 _address, u16 _format, u16 _size, u16 _width, bool _cfb)
{
    // Images wider than 640 are ignored, and the former buffer stays current.
    if (_width > 640)
    {
        return;
    }
    if ((config.generalEmulation.hacks & HACK_RESIDENT_EVIL2) != 0 && _width == 512 &&
        REG.VI_WIDTH != nullptr)
    {
        // The width comes from the VI register here, so it needs its own range check.
        _width = static_cast<u16>(*REG.VI_WIDTH & 0xFFFF);
        if (_width == 0 || _width > 640)
        {
            return;
        }
    }
    if (_width == 0)
    {
        return;
    }

    // With emulation off one screen-size buffer serves for every colour image, so it is made once
    // and then kept.
    if (!fbEmulation())
    {
        if (m_list.empty())
        {
            _createScreenSizeBuffer(_width);
            // A depth image set before the buffer was made (programs set it before they clear
            // it, often as their first command) has its depth buffer attached now.
            if (gDP.depthImageAddress != 0)
            {
                depthBufferList().saveBuffer(gDP.depthImageAddress);
            }
        }
        return;
    }

    if (m_pCurrent != nullptr && config.frameBufferEmulation.copyAuxToRDRAM != 0 &&
        (config.generalEmulation.hacks & HACK_POKEMON_SNAP) == 0 && m_pCurrent->m_width != VI.width)
    {
        // The picture has to reach RDRAM before its buffer is removed. The removal also clears
        // m_pCurrent, so the steps for the buffer being left are skipped below.
        FrameBuffer_CopyToRDRAM(m_pCurrent->m_startAddress, true);
        removeBuffer(m_pCurrent->m_startAddress);
    }

    bool prevIsDepth = false;
    if (m_pCurrent != nullptr)
    {
        m_pCurrent->m_readable = true;
        prevIsDepth = m_pCurrent->m_isDepthBuffer;
        // The height is final once the program leaves the buffer, so its range is settled now,
        // before overlaps are looked for.
        m_pCurrent->updateEndAddress();
        // Records RDRAM's contents for a drawn buffer without a record. One with a fill, a copy or
        // a picture from RDRAM is left out, as the fingerprint could overwrite memory that is
        // described already.
        if (!m_pCurrent->m_isDepthBuffer && !m_pCurrent->m_copiedToRdram && !m_pCurrent->m_cfb &&
            !m_pCurrent->m_cleared && m_pCurrent->m_RdramCopy.empty() && m_pCurrent->m_height > 1)
        {
            m_pCurrent->copyRdram();
        }
        removeIntersections();
    }

    const f32 scale = config.frameBufferEmulation.nativeResFactor != 0
                          ? static_cast<f32>(config.frameBufferEmulation.nativeResFactor)
                          : DisplayWindow::get().getScaleX();

    bool createNew = true;
    // With the same address and width the current buffer is kept; otherwise the search goes by
    // range and may find a buffer that merely contains the address.
    if (m_pCurrent == nullptr || m_pCurrent->m_startAddress != _address ||
        m_pCurrent->m_width != _width)
    {
        m_pCurrent = findBuffer(_address);
    }
    if (m_pCurrent != nullptr)
    {
        m_pCurrent->m_originX = 0;
        m_pCurrent->m_originY = 0;
        if (_address == m_pCurrent->m_startAddress)
        {
            // init does not scale below 1, so a window scale of 0.5 has to match a buffer of scale
            // 1, or the buffer would be made anew at each selection. Images below 16 bits are
            // exempt, as they are drawn at scale 1 whatever the window's.
            const f32 bufferScale = std::max(1.0f, scale);
            if (m_pCurrent->m_width != _width || m_pCurrent->m_size < _size ||
                (m_pCurrent->m_scale != bufferScale && m_pCurrent->m_scale != scale &&
                 _size >= G_IM_SIZ_16b))
            {
                removeBuffer(m_pCurrent->m_startAddress);
                m_pCurrent = nullptr;
            }
            else
            {
                createNew = false;
                // New drawing is about to follow, so an earlier resolve no longer counts.
                m_pCurrent->m_resolved = false;
                gfxContext.bindFramebuffer(bufferTarget::FRAMEBUFFER, m_pCurrent->m_FBO);
                // A buffer the renderer took from RDRAM for the VI, not drawn on since: RDRAM holds
                // its picture, and the CPU may have written to it after the copy (text under the
                // rectangles to come). What it wrote is taken in before the RDP draws.
                if (m_pCurrent->m_cfb && !m_pCurrent->isValid(true))
                {
                    RDRAMtoColorBuffer::get().copyFromRDRAM(m_pCurrent);
                    m_pCurrent->copyRdram();
                }
                else
                {
                    // What the CPU wrote over the RDP's picture since goes under what the RDP
                    // draws next.
                    m_pCurrent->takeInCpuWrites();
                }
                // Here the buffer's pixels are wider than those asked for, since narrower ones led
                // to its removal above. The texture is kept, cleared to the fill colour and
                // relabelled with the new format.
                if (m_pCurrent->m_size != _size)
                {
                    f32 fillColor[4];
                    gDPGetFillColor(fillColor);
                    drawer().clearColorBuffer(fillColor);
                    m_pCurrent->m_size = _size;
                    m_pCurrent->m_pTexture->format = _format;
                    m_pCurrent->m_pTexture->size = _size;
                    if (m_pCurrent->m_pResolveTexture != nullptr)
                    {
                        m_pCurrent->m_pResolveTexture->format = _format;
                        m_pCurrent->m_pResolveTexture->size = _size;
                    }
                    if (m_pCurrent->m_copiedToRdram)
                    {
                        m_pCurrent->copyRdram();
                    }
                }
            }
        }
        else
        {
            // The address lies inside an older buffer. What happens depends on how many lines of
            // that buffer remain from the address on and on whether it was used since the latest
            // swap.
            const u32 stride = (static_cast<u32>(_width) << _size) >> 1;
            const u32 linesLeft =
                stride != 0 ? (m_pCurrent->m_endAddress - _address + 1) / stride : 0;
            const bool sameFormat = m_pCurrent->m_width == _width && m_pCurrent->m_size == _size;
            // A buffer from before the latest swap, or one not drawn on since it came from RDRAM,
            // gives way: it loses up to 4 last lines if the formats agree and is removed
            // otherwise.
            if (m_pCurrent->m_swapCount != swapCount() || m_pCurrent->m_cfb)
            {
                if (sameFormat && linesLeft <= 4)
                {
                    m_pCurrent->m_endAddress = _address - 1;
                }
                else
                {
                    removeBuffer(m_pCurrent->m_startAddress);
                }
                m_pCurrent = nullptr;
            }
            else if (sameFormat && stride != 0)
            {
                const u32 r = (_address - m_pCurrent->m_startAddress) % stride;
                // An address in mid-line, or with more than 5 lines left, is a window into the
                // same picture: drawing goes on in this buffer with an origin. An address 20544
                // bytes in, with lines of 640 bytes, has r = 64; at 16 bits that is originX 32 and
                // originY 32. Viewport and scissor are set again, as both depend on the origin.
                if (r != 0 || linesLeft > 5)
                {
                    m_pCurrent->m_originX = (r << 1) >> _size;
                    m_pCurrent->m_originY = (_address - m_pCurrent->m_startAddress) / stride;
                    gSP.changed |= CHANGED_VIEWPORT;
                    gDP.changed |= DPCHG_SCISSOR;
                    return;
                }
                m_pCurrent->m_endAddress = _address - 1;
                m_pCurrent = nullptr;
            }
            else
            {
                removeBuffer(m_pCurrent->m_startAddress);
                m_pCurrent = nullptr;
            }
        }
    }

    if (createNew)
    {
        // New buffers go to the front, where the searches meet them first.
        m_list.emplace_front();
        FrameBuffer &buffer = m_list.front();
        buffer.init(_address, _format, _size, _width, _cfb);
        m_pCurrent = &buffer;
        RDRAMtoColorBuffer::get().copyFromRDRAM(m_pCurrent);
        if (_cfb)
        {
            // The copy lets a later selection see whether the CPU has changed the picture in RDRAM
            // since.
            m_pCurrent->copyRdram();
        }
    }

    // When the colour image is the depth image, the program is drawing into depth memory, and the
    // depth buffer for that address is selected instead of just attached.
    if (_address == gDP.depthImageAddress)
    {
        depthBufferList().saveBuffer(_address);
    }
    else
    {
        attachDepthBuffer();
    }
    if (m_pCurrent == nullptr)
    {
        return;
    }
    // The program has just left the depth image for an auxiliary buffer, so the depth buffer
    // attached here is cleared.
    if (m_pCurrent->m_width != VI.width && m_pCurrent->m_pDepthBuffer != nullptr && prevIsDepth &&
        (config.generalEmulation.hacks & HACK_QB_CLUB_98) == 0)
    {
        drawer().clearDepthBuffer();
    }
    m_pCurrent->m_isDepthBuffer = _address == gDP.depthImageAddress;
    m_pCurrent->m_isOBScreen = false;
    m_pCurrent->m_isPauseScreen = false;
    // Forces a fresh copy the next time this buffer is sampled while being drawn on.
    m_pCurrent->m_copied = false;
    m_pCurrent->m_swapCount = swapCount();
}

// Attaches the current depth buffer if its width suits the colour texture, and otherwise leaves
// the buffer without one. The depth textures are set up first, because the width test reads them.
void FrameBufferList::attachDepthBuffer()
{
    FrameBuffer *pCurrent =
        fbEmulation() ? m_pCurrent : (m_list.empty() ? nullptr : &m_list.back());
    if (pCurrent == nullptr)
    {
        return;
    }
    DepthBuffer *pDepthBuffer = depthBufferList().getCurrent();
    if (!pCurrent->m_FBO.isNotNull() || pDepthBuffer == nullptr)
    {
        pCurrent->m_pDepthBuffer = nullptr;
        return;
    }
    pDepthBuffer->initDepthImageTexture(pCurrent);
    pDepthBuffer->initDepthBufferTexture(pCurrent);
    bool goodDepthBufferTexture = false;
    if (Context::DepthFramebufferTextures)
    {
        const s64 widthDiff = static_cast<s64>(pDepthBuffer->m_width) - pCurrent->m_width;
        // The weak form of the blit needs equal widths; otherwise a wider depth texture will do,
        // or N64 widths that differ by at most 1.
        if (Context::WeakBlitFramebuffer)
        {
            goodDepthBufferTexture =
                pDepthBuffer->m_pDepthBufferTexture != nullptr &&
                pDepthBuffer->m_pDepthBufferTexture->width == pCurrent->m_pTexture->width;
        }
        else
        {
            goodDepthBufferTexture =
                (pDepthBuffer->m_pDepthBufferTexture != nullptr &&
                 pDepthBuffer->m_pDepthBufferTexture->width >= pCurrent->m_pTexture->width) ||
                (widthDiff <= 1 && widthDiff >= -1);
        }
    }
    else
    {
        goodDepthBufferTexture =
            pDepthBuffer->m_depthRenderbufferWidth == pCurrent->m_pTexture->width;
    }
    if (goodDepthBufferTexture)
    {
        pCurrent->m_pDepthBuffer = pDepthBuffer;
        pDepthBuffer->setDepthAttachment(pCurrent->m_FBO, bufferTarget::DRAW_FRAMEBUFFER);
        depthBufferList().attached(pDepthBuffer);
        if (config.frameBufferEmulation.N64DepthCompare != 0)
        {
            pDepthBuffer->bindDepthImageTexture(pCurrent->m_FBO);
        }
    }
    else
    {
        pCurrent->m_pDepthBuffer = nullptr;
    }
}

// Clears no depth values: it drops the pointers to a depth buffer, so that buffers do not refer to
// one that is going away.
void FrameBufferList::clearDepthBuffer(DepthBuffer *_pDepthBuffer)
{
    for (FrameBuffer &b : m_list)
    {
        if (b.m_pDepthBuffer == _pDepthBuffer)
        {
            b.m_pDepthBuffer = nullptr;
        }
    }
}

// Writes a fill rectangle into RDRAM as the RDP would, in pixels with exclusive right and lower
// bounds, and records it as the buffer's clear.
void FrameBufferList::fillRDRAM(s32 ulx, s32 uly, s32 lrx, s32 lry)
{
    if (m_pCurrent == nullptr)
    {
        return;
    }
    // With copies from RDRAM turned on, only fills of the depth image are mirrored.
    if (config.frameBufferEmulation.copyFromRDRAM != 0 && !m_pCurrent->m_isDepthBuffer)
    {
        return;
    }
    const s32 scissorUly = static_cast<s32>(gDP.scissor.uly);
    const s32 scissorLry = static_cast<s32>(gDP.scissor.lry);
    const s32 scissorUlx = static_cast<s32>(gDP.scissor.ulx);
    const s32 scissorLrx = static_cast<s32>(gDP.scissor.lrx);
    // Log2 of the pixels in a word: 0 at 32 bits, 1 at 16, 2 at 8 and 3 at 4. It turns pixels into
    // words for the stride and the columns.
    const u32 shift = 3 - std::min<u32>(gDP.colorImage.size, 3);
    const u32 stride = gDP.colorImage.width >> shift;
    const s32 firstLine = std::max(uly, scissorUly);
    const s32 endLine = std::min(std::max(lry, scissorUly), scissorLry);
    const s32 firstPixel = std::clamp(ulx, scissorUlx, scissorLrx);
    const s32 endPixel = std::clamp(lrx, scissorUlx, scissorLrx);
    const s32 firstWord = firstPixel >> shift;
    const s32 endWord = endPixel >> shift;
    if (firstLine < 0 || firstPixel < 0 || endPixel <= firstPixel)
    {
        return;
    }
    // A word holds 1 << shift pixels, the first in its high bits. Words the rectangle covers
    // only in part keep the pixels outside it.
    const u32 pixelsPerWord = 1u << shift;
    const u32 bitsPerPixel = 32u >> shift;
    const auto pixelBits = [&](s32 first, s32 end) -> u32
    {
        // Bit mask for the pixels from first to end within one word. At 16 bits, pixel 1 alone
        // gives a = 1 and b = 2: upTo is 0xFFFFFFFF, before is 0xFFFF0000, and the mask
        // 0x0000FFFF.
        const u32 a = static_cast<u32>(first) & (pixelsPerWord - 1);
        const u32 b = end - first + a; // pixels of this word in [a, b)
        const u64 upTo = b >= pixelsPerWord
                             ? 0xFFFFFFFFull
                             : ~(0xFFFFFFFFull >> (b * bitsPerPixel)) & 0xFFFFFFFFull;
        const u64 before = a == 0 ? 0 : ~(0xFFFFFFFFull >> (a * bitsPerPixel)) & 0xFFFFFFFFull;
        return static_cast<u32>(upTo & ~before);
    };
    const u32 color = gDP.fillColor.color;
    const u32 base = gDP.colorImage.address >> 2;
    const u32 maxWord = RDRAMSize >> 2;
    u32 *words = guest::rdramWords();
    // The fill is the renderer's own write: the buffer's shadow takes it too, and an 8-bit
    // image's known bytes, which its buffer object holds as well.
    std::vector<u32> &shadow = m_pCurrent->m_rdramShadow;
    const u64 shadowBase = m_pCurrent->m_startAddress >> 2;
    std::vector<u8> &known = m_pCurrent->m_knownBytes;
    const u64 knownStart = m_pCurrent->m_startAddress;
    const s32 lastWord = (endPixel - 1) >> shift;
    // The words wholly inside the rectangle: from the first word whose first pixel is in it to
    // the last whose last pixel is.
    const s32 firstWhole = (firstPixel + static_cast<s32>(pixelsPerWord) - 1) >> shift;
    const s32 lastWhole = (endPixel >> shift) - 1;
    const auto fillWord = [&](u64 w, u32 mask)
    {
        words[w] = (words[w] & ~mask) | (color & mask);
        if (w >= shadowBase && w - shadowBase < shadow.size())
        {
            shadow[w - shadowBase] = words[w];
        }
        for (u32 j = 0; j < 4 && !known.empty(); ++j)
        {
            // Below knownStart this unsigned difference wraps, which is why the next line tests
            // the address itself before k is used.
            const u64 k = w * 4 + j - knownStart;
            if (w * 4 + j >= knownStart && k < known.size() && ((mask >> (24 - 8 * j)) & 0xFF) != 0)
            {
                known[k] = static_cast<u8>(color >> (24 - 8 * j));
            }
        }
    };
    // Whole words [w0, w1] of one line, within RDRAM: the word, its shadow and its known bytes
    // all take the fill word.
    const auto fillWhole = [&](u64 w0, u64 w1)
    {
        std::fill(words + w0, words + w1 + 1, color);
        // The shadow may cover less than the filled words, so the range is cut to what both share.
        const u64 s0 = std::max(w0, shadowBase), s1 = std::min(w1 + 1, shadowBase + shadow.size());
        if (s0 < s1)
        {
            std::fill(shadow.begin() + static_cast<std::ptrdiff_t>(s0 - shadowBase),
                      shadow.begin() + static_cast<std::ptrdiff_t>(s1 - shadowBase), color);
        }
        const u64 k0 = std::max(w0 * 4, knownStart);
        const u64 k1 = std::min((w1 + 1) * 4, knownStart + known.size());
        for (u64 k = k0; k < k1; ++k)
        {
            known[k - knownStart] = static_cast<u8>(color >> (24 - 8 * (k & 3)));
        }
    };
    for (s32 y = firstLine; y < endLine; ++y)
    {
        const u64 row = static_cast<u64>(base) + static_cast<u64>(y) * stride;
        for (s32 x = firstWord; x <= lastWord; ++x)
        {
            const u64 w = row + static_cast<u32>(x);
            // The rest of the line lies past the end of RDRAM.
            if (w > maxWord)
            {
                break;
            }
            // The whole words of a line are filled in one go. At 16 bits with pixels 1 to 3, word
            // 0 is partial and takes fillWord, while word 1 is both firstWhole and lastWhole.
            if (x == firstWhole && firstWhole <= lastWhole)
            {
                const u64 last = std::min(row + static_cast<u32>(lastWhole), u64{maxWord});
                fillWhole(w, last);
                // The loop's increment then moves on to the partial word at the right, if there is
                // one.
                x = static_cast<s32>(last - row);
                continue;
            }
            const s32 from = std::max(firstPixel, x << shift);
            const s32 to = std::min(endPixel, (x + 1) << shift);
            fillWord(w, pixelBits(from, to));
        }
    }
    // Recorded in words, the unit isValid walks in. It also keeps saveBuffer from writing a
    // fingerprint over the fill.
    m_pCurrent->setBufferClearParams(color, firstWord, firstLine, endWord, endLine);
}

// Lists up to _size buffers as wide as the screen, leaving out depth images and pictures that came
// from RDRAM unchanged. Entries beyond those found are not touched.
void FrameBufferList::fillBufferInfo(FrameBufferInfo *_pinfo, u32 _size)
{
    u32 idx = 0;
    for (FrameBuffer &b : m_list)
    {
        if (idx >= _size)
        {
            break;
        }
        if (b.m_width == VI.width && !b.m_cfb && !b.m_isDepthBuffer)
        {
            _pinfo[idx].addr = b.m_startAddress;
            _pinfo[idx].size = b.m_size;
            _pinfo[idx].width = b.m_width;
            _pinfo[idx].height = b.m_height;
            ++idx;
        }
    }
}

// ---- Global functions ----

void FrameBuffer_Init()
{
    frameBufferList().init();
    if (fbEmulation())
    {
        ColorBufferToRDRAM::get().init();
        DepthBufferToRDRAM::get().init();
        RDRAMtoColorBuffer::get().init();
    }
}

// The copiers go first, while the list and its framebuffers still exist. They are destroyed
// whether or not emulation is on now.
void FrameBuffer_Destroy()
{
    RDRAMtoColorBuffer::get().destroy();
    DepthBufferToRDRAM::get().destroy();
    ColorBufferToRDRAM::get().destroy();
    frameBufferList().destroy();
}

// Takes the exact start address of a buffer. Without a match nothing is activated and the texture
// flag stays as it was.
void FrameBuffer_ActivateBufferTexture(u32 t, u32 frameBufferAddress)
{
    FrameBuffer *pBuffer = frameBufferList().getBuffer(frameBufferAddress);
    if (pBuffer == nullptr)
    {
        return;
    }
    CachedTexture *pTexture = pBuffer->getTexture(t);
    if (pTexture == nullptr)
    {
        return;
    }
    textureCache().activateTexture(t, pTexture);
    gDP.changed |= DPCHG_FB_TEXTURE;
}

void FrameBuffer_ActivateBufferTextureBG(u32 t, u32 frameBufferAddress)
{
    FrameBuffer *pBuffer = frameBufferList().getBuffer(frameBufferAddress);
    if (pBuffer == nullptr)
    {
        return;
    }
    CachedTexture *pTexture = pBuffer->getTextureBG(t);
    if (pTexture == nullptr)
    {
        return;
    }
    textureCache().activateTexture(t, pTexture);
    gDP.changed |= DPCHG_FB_TEXTURE;
}

bool FrameBuffer_CopyToRDRAM(u32 _address, bool _sync)
{
    return ColorBufferToRDRAM::get().copyToRDRAM(_address, _sync);
}

bool FrameBuffer_CopyChunkToRDRAM(u32 _address)
{
    return ColorBufferToRDRAM::get().copyChunkToRDRAM(_address);
}

// A pending copy buffer takes precedence: its colour picture is written to RDRAM in place of
// depth, its old record is dropped, and the request is cleared so that it is served once.
bool FrameBuffer_CopyDepthBuffer(u32 _address)
{
    FrameBufferList &fbList = frameBufferList();
    FrameBuffer *pCopyBuffer = fbList.getCopyBuffer();
    if (pCopyBuffer != nullptr)
    {
        ColorBufferToRDRAM::get().copyToRDRAM(pCopyBuffer->m_startAddress, true);
        pCopyBuffer->m_RdramCopy.clear();
        fbList.setCopyBuffer(nullptr);
        return true;
    }
    const bool res = DepthBufferToRDRAM::get().copyToRDRAM(_address);
    if (res)
    {
        // RDRAM now holds the renderer's depth values, so the buffer's record is renewed to match.
        fbList.depthBufferCopyRdram();
    }
    return res;
}

bool FrameBuffer_CopyDepthBufferChunk(u32 _address)
{
    return DepthBufferToRDRAM::get().copyChunkToRDRAM(_address);
}

void FrameBuffer_CopyFromRDRAM(u32 _address, bool _bCFB)
{
    RDRAMtoColorBuffer::get().copyFromRDRAM(_address, _bCFB);
}

// Hands the address of a CPU write to the copier; a later copyFromRDRAM brings the pixels into the
// buffer.
void FrameBuffer_AddAddress(u32 address, u32 _size)
{
    RDRAMtoColorBuffer::get().addAddress(address, _size);
}
