// FXAA and gamma correction applied to a frame before it is shown.
#include "PostProcessor.h"

#include "Config.h"
#include "DisplayWindow.h"
#include "FrameBuffer.h"
#include "N64Regs.h"
#include "Textures.h"

using namespace graphics;

PostProcessor &PostProcessor::get()
{
    static PostProcessor processor;
    return processor;
}

void PostProcessor::init()
{
    m_postprocessingList.clear();
    m_gammaCorrectionProgram.reset(gfxContext.createGammaCorrectionShader());
    m_postprocessingList.push_front(&PostProcessor::_doGammaCorrection);
    if (config.video.fxaa != 0)
    {
        m_FXAAProgram.reset(gfxContext.createFXAAShader());
        m_postprocessingList.push_front(&PostProcessor::_doFXAA);
    }
    if (config.generalEmulation.enableBlitScreenWorkaround != 0)
    {
        m_orientationCorrectionProgram.reset(gfxContext.createOrientationCorrectionShader());
        m_postprocessingList.push_front(&PostProcessor::_doOrientationCorrection);
    }
}

void PostProcessor::destroy()
{
    m_postprocessingList.clear();
    m_gammaCorrectionProgram.reset();
    m_orientationCorrectionProgram.reset();
    m_FXAAProgram.reset();
    m_pResultBuffer.reset();
    m_pTextureOriginal = nullptr;
}

void PostProcessor::_createResultBuffer(const FrameBuffer *pMainBuffer)
{
    m_pResultBuffer = std::make_unique<FrameBuffer>();
    m_pResultBuffer->m_width = pMainBuffer->m_width;
    m_pResultBuffer->m_height = pMainBuffer->m_height;
    m_pResultBuffer->m_scale = pMainBuffer->m_scale;
    CachedTexture *pTexture = m_pResultBuffer->m_pTexture;
    const CachedTexture *pMain = pMainBuffer->m_pTexture;
    pTexture->format = G_IM_FMT_RGBA;
    pTexture->clampS = pTexture->clampT = 1;
    pTexture->maskS = pTexture->maskT = 0;
    pTexture->mirrorS = pTexture->mirrorT = 0;
    pTexture->frameBufferTexture = CachedTexture::fbTextureType::fbOneSample;
    pTexture->width = pMain->width;
    pTexture->height = pMain->height;
    pTexture->textureBytes = static_cast<u32>(pTexture->width) * pTexture->height * 4;

    Context::InitTextureParams initParams;
    initParams.handle = pTexture->name;
    initParams.target = textureTarget::TEXTURE_2D;
    initParams.width = pTexture->width;
    initParams.height = pTexture->height;
    initParams.internalFormat = internalcolorFormat::RGBA8;
    initParams.format = colorFormat::RGBA;
    initParams.dataType = datatype::UNSIGNED_BYTE;
    gfxContext.init2DTexture(initParams);
    Context::TexParameters texParams;
    texParams.handle = pTexture->name;
    texParams.target = textureTarget::TEXTURE_2D;
    texParams.minFilter = textureParameters::FILTER_NEAREST;
    texParams.magFilter = textureParameters::FILTER_NEAREST;
    gfxContext.setTextureParameters(texParams);
    Context::FrameBufferRenderTarget target;
    target.bufferHandle = m_pResultBuffer->m_FBO;
    target.bufferTarget = bufferTarget::FRAMEBUFFER;
    target.attachment = bufferAttachment::COLOR_ATTACHMENT0;
    target.textureTarget = textureTarget::TEXTURE_2D;
    target.textureHandle = pTexture->name;
    gfxContext.addFrameBufferRenderTarget(target);
}

FrameBuffer *PostProcessor::_doPostProcessing(FrameBuffer *pBuffer, ShaderProgram *pShader)
{
    if (pBuffer == nullptr || pShader == nullptr)
    {
        return pBuffer;
    }
    if (!m_pResultBuffer || m_pResultBuffer->m_width != pBuffer->m_width)
    {
        _createResultBuffer(pBuffer);
    }
    CachedTexture *pSource = pBuffer->m_pTexture;
    if (pSource->frameBufferTexture == CachedTexture::fbTextureType::fbMultiSample)
    {
        pBuffer->resolveMultisampledTexture(true);
        if (pBuffer->m_pResolveTexture != nullptr)
        {
            pSource = pBuffer->m_pResolveTexture;
        }
    }
    m_pTextureOriginal = pSource;
    gfxContext.bindFramebuffer(bufferTarget::READ_FRAMEBUFFER, ObjectHandle::defaultFramebuffer);
    gfxContext.bindFramebuffer(bufferTarget::DRAW_FRAMEBUFFER, m_pResultBuffer->m_FBO);
    GraphicsDrawer::CopyRectParams params;
    params.srcX1 = pSource->width;
    params.srcY1 = pSource->height;
    params.srcWidth = pSource->width;
    params.srcHeight = pSource->height;
    params.dstX1 = m_pResultBuffer->m_pTexture->width;
    params.dstY1 = m_pResultBuffer->m_pTexture->height;
    params.dstWidth = m_pResultBuffer->m_pTexture->width;
    params.dstHeight = m_pResultBuffer->m_pTexture->height;
    params.tex[0] = pSource;
    params.combiner = pShader;
    params.filter = textureParameters::FILTER_NEAREST;
    drawer().copyTexturedRect(params);
    gfxContext.bindFramebuffer(bufferTarget::DRAW_FRAMEBUFFER, ObjectHandle::defaultFramebuffer);
    gfxContext.resetShaderProgram();
    return m_pResultBuffer.get();
}

FrameBuffer *PostProcessor::_doGammaCorrection(FrameBuffer *pBuffer)
{
    if (pBuffer == nullptr)
    {
        return nullptr;
    }
    const bool requested = REG.VI_STATUS != nullptr && (*REG.VI_STATUS & 8) != 0;
    if (!requested && config.gammaCorrection.force == 0)
    {
        return pBuffer;
    }
    return _doPostProcessing(pBuffer, m_gammaCorrectionProgram.get());
}

FrameBuffer *PostProcessor::_doOrientationCorrection(FrameBuffer *pBuffer)
{
    if (pBuffer == nullptr || config.generalEmulation.enableBlitScreenWorkaround == 0)
    {
        return pBuffer;
    }
    return _doPostProcessing(pBuffer, m_orientationCorrectionProgram.get());
}

FrameBuffer *PostProcessor::_doFXAA(FrameBuffer *pBuffer)
{
    if (pBuffer == nullptr || config.video.fxaa == 0)
    {
        return pBuffer;
    }
    return _doPostProcessing(pBuffer, m_FXAAProgram.get());
}
