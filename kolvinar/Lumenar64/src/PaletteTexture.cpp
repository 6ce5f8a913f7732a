// The palette, depth-lookup and noise textures the combiner programs sample.
#include "PaletteTexture.h"

#include <cstring>

#include "DepthBuffer.h"
#include "DisplayWindow.h"
#include "Graphics/Context.h"
#include "TextDrawer.h"
#include "Textures.h"
#include "gDP.h"

using namespace graphics;

// Builds the look-up textures and refreshes them through their update() methods. The palette
// texture is made by init() and uploaded again when the palette checksum changes; the depth table
// and the noise set are made by their first update(), which therefore has to run before a program
// samples them. Palette and depth table need integer textures and stay unmade without them.
// destroy() gives the textures back to the texture cache and clears the pointers, which is how the
// other methods tell that nothing is made.
PaletteTexture g_paletteTexture;
ZlutTexture g_zlutTexture;
NoiseTexture g_noiseTexture;

namespace
{
// One generator state serves both irand() and the noise bytes, so a seed set before the first
// noise update also decides what the noise looks like.
u32 iseed = 1;

void describe(CachedTexture *t, u16 width, u16 height, u16 format, u32 bytes)
{
    t->width = width;
    t->height = height;
    t->format = format;
    t->clampS = t->clampT = 1;
    t->maskS = t->maskT = 0;
    t->mirrorS = t->mirrorT = 0;
    t->frameBufferTexture = CachedTexture::fbTextureType::fbOneSample;
    t->textureBytes = bytes;
}

// Table entries have to be read exactly: linear filtering would blend neighbouring entries, and
// wrapping would fetch one from the far edge.
void setNearestClamp(CachedTexture *t, TextureUnitParam unit)
{
    Context::TexParameters params;
    params.handle = t->name;
    params.target = textureTarget::TEXTURE_2D;
    params.textureUnitIndex = unit;
    params.minFilter = textureParameters::FILTER_NEAREST;
    params.magFilter = textureParameters::FILTER_NEAREST;
    params.wrapS = textureParameters::WRAP_CLAMP_TO_EDGE;
    params.wrapT = textureParameters::WRAP_CLAMP_TO_EDGE;
    gfxContext.setTextureParameters(params);
}

} // namespace

// A linear congruential step that wraps modulo 2^32; bits 16 to 30 are returned, so the result is
// 0 to 32767. From seed 1 the state becomes 2745024 and the result is 41.
u32 irand()
{
    iseed = iseed * 214013 + 2531011;
    return (iseed >> 16) & 0x7FFF;
}

void srand_noise(u32 seed)
{
    iseed = seed;
}

void PaletteTexture::init()
{
    if (!Context::IntegerTextures)
    {
        return;
    }
    const FramebufferTextureFormats &formats = gfxContext.getFramebufferTextureFormats();
    // Forgets the palette uploaded last, so that the new texture is filled by the next update()
    // that finds a checksum other than 0.
    m_paletteCRC256 = 0;
    m_pTexture = textureCache().addFrameBufferTexture(textureTarget::TEXTURE_2D);
    describe(m_pTexture, 256, 1, 3, 256 * formats.lutFormatBytes);
    Context::InitTextureParams initParams;
    initParams.handle = m_pTexture->name;
    initParams.textureUnitIndex = textureIndices::PaletteTex;
    initParams.target = textureTarget::TEXTURE_2D;
    initParams.width = 256;
    initParams.height = 1;
    initParams.internalFormat = formats.lutInternalFormat;
    initParams.format = formats.lutFormat;
    initParams.dataType = formats.lutType;
    gfxContext.init2DTexture(initParams);
    setNearestClamp(m_pTexture, textureIndices::PaletteTex);
    delete[] m_pbuf;
    // At least 1024 bytes, because update() writes 256 words of 32 bits whatever lutFormatBytes
    // is.
    m_pbuf = new u8[std::max<u32>(m_pTexture->textureBytes, 256 * 4)];
}

void PaletteTexture::destroy()
{
    if (m_pTexture != nullptr)
    {
        textureCache().removeFrameBufferTexture(m_pTexture);
        m_pTexture = nullptr;
    }
    delete[] m_pbuf;
    m_pbuf = nullptr;
}

void PaletteTexture::update()
{
    if (!Context::IntegerTextures || m_pTexture == nullptr || m_pbuf == nullptr)
    {
        return;
    }
    // The checksum stands for the whole palette: while it is unchanged, neither the TMEM walk nor
    // the upload is repeated.
    if (m_paletteCRC256 == gDP.paletteCRC256)
    {
        return;
    }
    m_paletteCRC256 = gDP.paletteCRC256;
    u32 *dst = reinterpret_cast<u32 *>(m_pbuf);
    const u8 *tmem = reinterpret_cast<const u8 *>(TMEM);
    for (u32 i = 0; i < 256; ++i)
    {
        // The palette fills the upper half of TMEM with one entry to each 8 bytes: entry 0 is at
        // byte 2048, entry 255 at 4088. The first two bytes are joined high byte first, so 0x12,
        // 0x34 gives 0x1234.
        const u32 q = (256 + i) * 8;
        dst[i] = (static_cast<u32>(tmem[q]) << 8) | tmem[q + 1];
    }
    const FramebufferTextureFormats &formats = gfxContext.getFramebufferTextureFormats();
    Context::UpdateTextureDataParams params;
    params.handle = m_pTexture->name;
    params.textureUnitIndex = textureIndices::PaletteTex;
    params.width = 256;
    params.height = 1;
    params.format = formats.lutFormat;
    params.internalFormat = formats.lutInternalFormat;
    params.dataType = formats.lutType;
    params.data = m_pbuf;
    gfxContext.update2DTexture(params);
}

void ZlutTexture::init()
{
    // Only forgets the pointer, so that the next update() makes the texture; giving a made texture
    // back to the cache is left to destroy().
    m_pTexture = nullptr;
}

void ZlutTexture::update()
{
    if (m_pTexture == nullptr)
    {
        _create();
    }
}

void ZlutTexture::_create()
{
    if (!Context::IntegerTextures)
    {
        return;
    }
    const FramebufferTextureFormats &formats = gfxContext.getFramebufferTextureFormats();
    const u16 *zLUT = depthBufferList().getZLUT();
    // The table must hold 262144 entries of 16 bits. They are widened to 32 bits and laid out in
    // rows of 512, so entry 1000 lands in row 1, column 488.
    std::vector<u32> texels(512 * 512);
    for (u32 i = 0; i < texels.size(); ++i)
    {
        texels[i] = zLUT[i];
    }
    m_pTexture = textureCache().addFrameBufferTexture(textureTarget::TEXTURE_2D);
    describe(m_pTexture, 512, 512, 3, 512 * 512 * formats.lutFormatBytes);
    Context::InitTextureParams initParams;
    initParams.handle = m_pTexture->name;
    initParams.textureUnitIndex = textureIndices::ZLUTTex;
    initParams.target = textureTarget::TEXTURE_2D;
    initParams.width = 512;
    initParams.height = 512;
    initParams.internalFormat = formats.lutInternalFormat;
    initParams.format = formats.lutFormat;
    initParams.dataType = formats.lutType;
    initParams.data = texels.data();
    gfxContext.init2DTexture(initParams);
    setNearestClamp(m_pTexture, textureIndices::ZLUTTex);
}

void ZlutTexture::destroy()
{
    if (m_pTexture != nullptr)
    {
        textureCache().removeFrameBufferTexture(m_pTexture);
        m_pTexture = nullptr;
    }
}

// Makes 30 blocks of 371200 bytes, about 11 MB in all, with the same recurrence as irand() but
// keeping 8 bits of each step.
void NoiseTexture::_fillTextureData()
{
    for (std::vector<u8> &data : m_texData)
    {
        data.resize(NOISE_TEX_WIDTH * NOISE_TEX_HEIGHT);
        for (u8 &b : data)
        {
            iseed = iseed * 214013 + 2531011;
            b = static_cast<u8>((iseed >> 16) & 0xFF);
        }
    }
}

// The textures are made when a program first samples noise: most games never do, and making
// 30 full-size textures of random bytes was a large part of the renderer's start.
void NoiseTexture::init()
{
    // A value the swap count is not expected to have, so the first update() does not take the
    // current frame for one already served.
    m_DList = 0xFFFFFFFFu;
}

void NoiseTexture::_create()
{
    // destroy() leaves the bytes in place, so textures made again later get the same noise without
    // another fill.
    if (m_texData[0].empty())
    {
        _fillTextureData();
    }
    const FramebufferTextureFormats &formats = gfxContext.getFramebufferTextureFormats();
    for (u32 i = 0; i < NOISE_TEX_NUM; ++i)
    {
        m_pTexture[i] = textureCache().addFrameBufferTexture(textureTarget::TEXTURE_2D);
        describe(m_pTexture[i], NOISE_TEX_WIDTH, NOISE_TEX_HEIGHT, 0,
                 NOISE_TEX_WIDTH * NOISE_TEX_HEIGHT);
        Context::InitTextureParams initParams;
        initParams.handle = m_pTexture[i]->name;
        initParams.textureUnitIndex = textureIndices::NoiseTex;
        initParams.target = textureTarget::TEXTURE_2D;
        initParams.width = NOISE_TEX_WIDTH;
        initParams.height = NOISE_TEX_HEIGHT;
        initParams.internalFormat = formats.noiseInternalFormat;
        initParams.format = formats.noiseFormat;
        initParams.dataType = formats.noiseType;
        initParams.data = m_texData[i].data();
        gfxContext.init2DTexture(initParams);
        Context::TexParameters params;
        params.handle = m_pTexture[i]->name;
        params.target = textureTarget::TEXTURE_2D;
        params.textureUnitIndex = textureIndices::NoiseTex;
        params.minFilter = textureParameters::FILTER_NEAREST;
        params.magFilter = textureParameters::FILTER_NEAREST;
        gfxContext.setTextureParameters(params);
    }
    m_DList = 0xFFFFFFFFu;
}

void NoiseTexture::destroy()
{
    for (CachedTexture *&t : m_pTexture)
    {
        if (t != nullptr)
        {
            textureCache().removeFrameBufferTexture(t);
            t = nullptr;
        }
    }
}

void NoiseTexture::update()
{
    // The first pointer stands for the whole set, since _create() and destroy() handle all the
    // textures together.
    if (m_pTexture[0] == nullptr)
    {
        _create();
    }
    if (m_texData[0].empty() || m_pTexture[0] == nullptr)
    {
        return;
    }
    const u32 swaps = DisplayWindow::get().getBuffersSwapCount();
    // One noise texture serves until the next buffer swap, however many times a program asks for
    // it within the frame.
    if (m_DList == swaps)
    {
        return;
    }
    if (m_currTex == m_prevTex)
    {
        // Draws until the index differs from the last one. The limit of 64 keeps the loop finite,
        // and the step to the next index then still forces a change: after 29 comes (29 + 1) % 30
        // = 0.
        for (u32 i = 0; i < 64 && m_currTex == m_prevTex; ++i)
        {
            m_currTex = irand() % NOISE_TEX_NUM;
        }
        if (m_currTex == m_prevTex)
        {
            m_currTex = (m_prevTex + 1) % NOISE_TEX_NUM;
        }
    }
    m_prevTex = m_currTex;
    Context::BindTextureParameters params;
    params.texture = m_pTexture[m_currTex]->name;
    params.textureUnitIndex = textureIndices::NoiseTex;
    params.target = textureTarget::TEXTURE_2D;
    gfxContext.bindTexture(params);
    m_DList = swaps;
}
