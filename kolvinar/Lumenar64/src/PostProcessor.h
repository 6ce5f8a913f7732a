// Full-screen steps applied to a finished frame before it is shown: FXAA and gamma correction.
#pragma once

#include <list>
#include <memory>

#include "Graphics/ShaderProgram.h"

struct FrameBuffer;
struct CachedTexture;

class PostProcessor
{
public:
    static PostProcessor &get();

    void init();
    void destroy();

    typedef FrameBuffer *(PostProcessor::*PostprocessingFunc)(FrameBuffer *pBuffer);
    const std::list<PostprocessingFunc> &getPostprocessingList() const
    {
        return m_postprocessingList;
    }

    FrameBuffer *_doGammaCorrection(FrameBuffer *pBuffer);
    FrameBuffer *_doOrientationCorrection(FrameBuffer *pBuffer);
    FrameBuffer *_doFXAA(FrameBuffer *pBuffer);

private:
    PostProcessor() = default;
    void _createResultBuffer(const FrameBuffer *pMainBuffer);
    FrameBuffer *_doPostProcessing(FrameBuffer *pBuffer, graphics::ShaderProgram *pShader);

    std::unique_ptr<graphics::ShaderProgram> m_gammaCorrectionProgram;
    std::unique_ptr<graphics::ShaderProgram> m_orientationCorrectionProgram;
    std::unique_ptr<graphics::ShaderProgram> m_FXAAProgram;
    std::unique_ptr<FrameBuffer> m_pResultBuffer;
    CachedTexture *m_pTextureOriginal = nullptr;
    std::list<PostprocessingFunc> m_postprocessingList;
};
