// The three ways to bring a rendered colour buffer into memory.
#pragma once

#include "Graphics/ColorBufferReader.h"
#include "Graphics/OpenGLContext/opengl_CachedFunctions.h"

namespace opengl
{

// A ring of persistently mapped pixel-pack buffers.
class ColorBufferReaderWithBufferStorage : public graphics::ColorBufferReader
{
public:
    ColorBufferReaderWithBufferStorage(CachedTexture *texture, CachedBindBuffer *bindBuffer);
    ~ColorBufferReaderWithBufferStorage() override;
    void cleanUp() override;

protected:
    const u8 *_readPixels(const ReadColorBufferParams &params, u32 &heightOffset,
                          u32 &stride) override;

private:
    static constexpr u32 _maxPBO = 3;
    CachedBindBuffer *m_bindBuffer;
    u32 m_numPBO = 0;
    GLuint m_PBO[_maxPBO] = {};
    void *m_PBOData[_maxPBO] = {};
    GLsync m_fence[_maxPBO] = {};
    bool m_filled[_maxPBO] = {};
    u32 m_curIndex = 0;
};

// A ring of pixel-pack buffers mapped after each read.
class ColorBufferReaderWithPixelBuffer : public graphics::ColorBufferReader
{
public:
    ColorBufferReaderWithPixelBuffer(CachedTexture *texture, CachedBindBuffer *bindBuffer);
    ~ColorBufferReaderWithPixelBuffer() override;
    void cleanUp() override;

protected:
    const u8 *_readPixels(const ReadColorBufferParams &params, u32 &heightOffset,
                          u32 &stride) override;

private:
    static constexpr u32 _maxPBO = 3;
    CachedBindBuffer *m_bindBuffer;
    u32 m_numPBO = 0;
    GLuint m_PBO[_maxPBO] = {};
    bool m_filled[_maxPBO] = {};
    bool m_mapped = false;
    u32 m_curIndex = 0;
};

// glReadPixels into memory.
class ColorBufferReaderWithReadPixels : public graphics::ColorBufferReader
{
public:
    explicit ColorBufferReaderWithReadPixels(CachedTexture *texture);
    void cleanUp() override {}

protected:
    const u8 *_readPixels(const ReadColorBufferParams &params, u32 &heightOffset,
                          u32 &stride) override;
};

} // namespace opengl
