#include "PostProcessor.h"

#include "FrameBuffer.h"

PostProcessor& PostProcessor::get()
{
    static PostProcessor processor;
    return processor;
}
void PostProcessor::init() {}
void PostProcessor::destroy() {}
FrameBuffer* PostProcessor::_doGammaCorrection(FrameBuffer* pBuffer) { return pBuffer; }
FrameBuffer* PostProcessor::_doOrientationCorrection(FrameBuffer* pBuffer) { return pBuffer; }
FrameBuffer* PostProcessor::_doFXAA(FrameBuffer* pBuffer) { return pBuffer; }
