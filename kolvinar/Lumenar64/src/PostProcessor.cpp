// The VI's anti-alias filter, FXAA and gamma correction applied to a frame before it is shown.
#include "PostProcessor.h"

#include "Config.h"
#include "DisplayWindow.h"
#include "FrameBuffer.h"
#include "N64Regs.h"
#include "Textures.h"

using namespace graphics;

// Offers a finished frame a chain of full-screen shader passes. init() builds the programs and the
// list of steps, which runs from its front as VI anti-alias, orientation correction, FXAA and
// gamma, the middle two only when configured. A step returns the buffer that holds its picture:
// the one it was given when it has nothing to do, otherwise a result buffer, so a caller passes
// each return value on to the next step. Result buffers belong to this object and last until they
// are replaced or destroy() runs.
PostProcessor &PostProcessor::get()
{
    static PostProcessor processor;
    return processor;
}

void PostProcessor::init()
{
    // Starting from an empty list keeps a second init() from adding each step twice.
    m_postprocessingList.clear();
    m_gammaCorrectionProgram.reset(gfxContext.createGammaCorrectionShader());
    // Steps are pushed to the front, so the first one added here is the last to run: gamma works
    // on the picture the other steps have finished.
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
    m_viAntiAliasProgram.reset(gfxContext.createViAntiAliasShader());
    m_postprocessingList.push_front(&PostProcessor::_doViAntiAlias);
}

void PostProcessor::destroy()
{
    // With the list empty no step is on offer until init() has built the programs again.
    m_postprocessingList.clear();
    m_gammaCorrectionProgram.reset();
    m_orientationCorrectionProgram.reset();
    m_FXAAProgram.reset();
    m_viAntiAliasProgram.reset();
    m_pResultBuffer.reset();
    m_pViResultBuffer.reset();
    m_pTextureOriginal = nullptr;
}

void PostProcessor::_createResultBuffer(const FrameBuffer *pMainBuffer,
                                        std::unique_ptr<FrameBuffer> &result)
{
    // The new buffer is made first, then the old one in result is destroyed, so pointers to the
    // old one end here.
    result = std::make_unique<FrameBuffer>();
    result->m_width = pMainBuffer->m_width;
    result->m_height = pMainBuffer->m_height;
    result->m_scale = pMainBuffer->m_scale;
    // The texture and framebuffer object have to come with the new FrameBuffer; this function
    // gives the texture its size and storage and attaches it.
    CachedTexture *pTexture = result->m_pTexture;
    const CachedTexture *pMain = pMainBuffer->m_pTexture;
    pTexture->format = G_IM_FMT_RGBA;
    pTexture->clampS = pTexture->clampT = 1;
    pTexture->maskS = pTexture->maskT = 0;
    pTexture->mirrorS = pTexture->mirrorT = 0;
    pTexture->frameBufferTexture = CachedTexture::fbTextureType::fbOneSample;
    pTexture->width = pMain->width;
    pTexture->height = pMain->height;
    // RGBA8 takes four bytes a texel: 640 x 480 gives 1228800.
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
    target.bufferHandle = result->m_FBO;
    target.bufferTarget = bufferTarget::FRAMEBUFFER;
    target.attachment = bufferAttachment::COLOR_ATTACHMENT0;
    target.textureTarget = textureTarget::TEXTURE_2D;
    target.textureHandle = pTexture->name;
    gfxContext.addFrameBufferRenderTarget(target);
}

FrameBuffer *PostProcessor::_doPostProcessing(FrameBuffer *pBuffer, ShaderProgram *pShader,
                                              std::unique_ptr<FrameBuffer> &result)
{
    // Without a program the frame goes on unchanged, so a missing shader costs the effect and not
    // the picture.
    if (pBuffer == nullptr || pShader == nullptr)
    {
        return pBuffer;
    }
    // The result buffer is reused from frame to frame and made again only when the width or the
    // texture's size differs, because the pass below fills the whole result texture.
    if (!result || result->m_width != pBuffer->m_width ||
        result->m_pTexture->width != pBuffer->m_pTexture->width ||
        result->m_pTexture->height != pBuffer->m_pTexture->height)
    {
        _createResultBuffer(pBuffer, result);
    }
    CachedTexture *pSource = pBuffer->m_pTexture;
    // The pass samples an ordinary 2D texture, so a multisampled picture is resolved first and the
    // resolved texture read in its place.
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
    gfxContext.bindFramebuffer(bufferTarget::DRAW_FRAMEBUFFER, result->m_FBO);
    GraphicsDrawer::CopyRectParams params;
    params.srcX1 = pSource->width;
    params.srcY1 = pSource->height;
    params.srcWidth = pSource->width;
    params.srcHeight = pSource->height;
    params.dstX1 = result->m_pTexture->width;
    params.dstY1 = result->m_pTexture->height;
    params.dstWidth = result->m_pTexture->width;
    params.dstHeight = result->m_pTexture->height;
    params.tex[0] = pSource;
    params.combiner = pShader;
    params.filter = textureParameters::FILTER_NEAREST;
    drawer().copyTexturedRect(params);
    // Puts drawing back on the default framebuffer, so that later draws do not land in the result,
    // and drops the pass's program.
    gfxContext.bindFramebuffer(bufferTarget::DRAW_FRAMEBUFFER, ObjectHandle::defaultFramebuffer);
    gfxContext.resetShaderProgram();
    return result.get();
}

FrameBuffer *PostProcessor::_doGammaCorrection(FrameBuffer *pBuffer)
{
    if (pBuffer == nullptr)
    {
        return nullptr;
    }
    // Bit 3 of VI_STATUS is the game's own request for gamma: 0x300E has it, 0x3006 does not. A
    // missing register counts as no request, and the force setting applies the pass regardless.
    const bool requested = REG.VI_STATUS != nullptr && (*REG.VI_STATUS & 8) != 0;
    if (!requested && config.gammaCorrection.force == 0)
    {
        return pBuffer;
    }
    return _doPostProcessing(pBuffer, m_gammaCorrectionProgram.get(), m_pResultBuffer);
}

FrameBuffer *PostProcessor::_doOrientationCorrection(FrameBuffer *pBuffer)
{
    // The setting is tested again on each call, so switching it off takes effect while the step is
    // still in the list.
    if (pBuffer == nullptr || config.generalEmulation.enableBlitScreenWorkaround == 0)
    {
        return pBuffer;
    }
    return _doPostProcessing(pBuffer, m_orientationCorrectionProgram.get(), m_pResultBuffer);
}

FrameBuffer *PostProcessor::_doFXAA(FrameBuffer *pBuffer)
{
    if (pBuffer == nullptr || config.video.fxaa == 0)
    {
        return pBuffer;
    }
    return _doPostProcessing(pBuffer, m_FXAAProgram.get(), m_pResultBuffer);
}

FrameBuffer *PostProcessor::_doViAntiAlias(FrameBuffer *pBuffer)
{
    if (pBuffer == nullptr || REG.VI_STATUS == nullptr)
    {
        return pBuffer;
    }
    // Anti-alias modes 0 and 1 (STATUS bits 8-9) filter a 32-bit picture's pixels of partial
    // coverage towards the fully covered pixels around it. The filter runs where the buffer's
    // alpha holds every pixel's coverage, some pixel's may be partial and some may be full.
    const u32 status = *REG.VI_STATUS;
    // The low two bits must be 3, the 32-bit picture type. Status 0x0103 has mode 1 and can be
    // filtered; 0x0203 has mode 2 and returns the frame unchanged.
    if ((status & 3) != 3 || ((status >> 8) & 3) >= 2 || pBuffer->m_size != G_IM_SIZ_32b ||
        !pBuffer->m_coverageKept || !pBuffer->m_partialCoverage || !pBuffer->m_fullCoverage)
    {
        return pBuffer;
    }
    return _doPostProcessing(pBuffer, m_viAntiAliasProgram.get(), m_pViResultBuffer);
}
