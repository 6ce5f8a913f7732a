// Full-screen steps applied to a finished frame before it is shown: the VI's anti-alias filter,
// FXAA and gamma correction.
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
    FrameBuffer *_doViAntiAlias(FrameBuffer *pBuffer);

private:
    PostProcessor() = default;
    static void _createResultBuffer(const FrameBuffer *pMainBuffer,
                                    std::unique_ptr<FrameBuffer> &result);
    // The step's picture goes into `result`: the VI's filter has a buffer of its own, which the
    // steps after it read.
    FrameBuffer *_doPostProcessing(FrameBuffer *pBuffer, graphics::ShaderProgram *pShader,
                                   std::unique_ptr<FrameBuffer> &result);

    std::unique_ptr<graphics::ShaderProgram> m_gammaCorrectionProgram;
    std::unique_ptr<graphics::ShaderProgram> m_orientationCorrectionProgram;
    std::unique_ptr<graphics::ShaderProgram> m_FXAAProgram;
    std::unique_ptr<graphics::ShaderProgram> m_viAntiAliasProgram;
    std::unique_ptr<FrameBuffer> m_pResultBuffer;
    std::unique_ptr<FrameBuffer> m_pViResultBuffer;
    CachedTexture *m_pTextureOriginal = nullptr;
    std::list<PostprocessingFunc> m_postprocessingList;
};
