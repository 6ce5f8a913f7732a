#include "Graphics/OpenGLContext/opengl_ColorBufferReaders.h"

#include <algorithm>

#include "Config.h"
#include "Graphics/OpenGLContext/ThreadedOpenGl/opengl_Wrapper.h"
#include "Textures.h"

namespace opengl
{

namespace
{

constexpr GLbitfield kPersistentRead =
    GL_MAP_READ_BIT | GL_MAP_PERSISTENT_BIT_EXT | GL_MAP_COHERENT_BIT_EXT;
constexpr GLuint64 kFenceTimeout = 1000000000ull;

// One to three buffers, as many as the copy setting asks for.
u32 bufferCount()
{
    return std::clamp<u32>(config.frameBufferEmulation.copyToRDRAM, 1, 3);
}

void bindPack(CachedBindBuffer *bind, GLuint name)
{
    bind->bind(graphics::Parameter(GL_PIXEL_PACK_BUFFER), graphics::ObjectHandle(name));
}

} // namespace

// ---- persistent mappings ----

ColorBufferReaderWithBufferStorage::ColorBufferReaderWithBufferStorage(CachedTexture *texture,
                                                                       CachedBindBuffer *bindBuffer)
    : ColorBufferReader(texture), m_bindBuffer(bindBuffer)
{
    m_numPBO = bufferCount();
    FunctionWrapper::wrGenBuffers(GLsizei(m_numPBO), m_PBO);
    for (u32 i = 0; i < m_numPBO; ++i)
    {
        bindPack(m_bindBuffer, m_PBO[i]);
        FunctionWrapper::wrBufferStorage(GL_PIXEL_PACK_BUFFER, m_pTexture->textureBytes, nullptr,
                                         kPersistentRead | GL_CLIENT_STORAGE_BIT_EXT);
        m_PBOData[i] = FunctionWrapper::wrMapBufferRange(GL_PIXEL_PACK_BUFFER, 0,
                                                         m_pTexture->textureBytes, kPersistentRead);
    }
    bindPack(m_bindBuffer, 0);
}

ColorBufferReaderWithBufferStorage::~ColorBufferReaderWithBufferStorage()
{
    for (u32 i = 0; i < m_numPBO; ++i)
        if (m_fence[i] != nullptr)
            FunctionWrapper::wrDeleteSync(m_fence[i]);
    m_bindBuffer->reset();
    FunctionWrapper::wrDeleteBuffers(GLsizei(m_numPBO), m_PBO);
}

const u8 *ColorBufferReaderWithBufferStorage::_readPixels(const ReadColorBufferParams &params,
                                                          u32 &heightOffset, u32 &stride)
{
    bindPack(m_bindBuffer, m_PBO[m_curIndex]);
    // Rows are packed without padding (8-bit images are not a multiple of four bytes wide).
    FunctionWrapper::wrPixelStorei(GL_PACK_ALIGNMENT, 1);
    FunctionWrapper::wrReadPixels(params.x0, params.y0, m_pTexture->width, GLsizei(params.height),
                                  u32(params.colorFormat), u32(params.colorType), nullptr);
    if (m_fence[m_curIndex] != nullptr)
        FunctionWrapper::wrDeleteSync(m_fence[m_curIndex]);
    m_fence[m_curIndex] = FunctionWrapper::wrFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
    m_filled[m_curIndex] = true;
    if (!params.sync)
        m_curIndex = (m_curIndex + 1) % m_numPBO;
    heightOffset = 0;
    stride = m_pTexture->width;
    // Synchronous: the buffer just read; asynchronous: the oldest of the ring, which holds data
    // only once a read into it has been issued.
    if (!m_filled[m_curIndex] || m_PBOData[m_curIndex] == nullptr)
        return nullptr;
    if (m_fence[m_curIndex] != nullptr)
    {
        FunctionWrapper::wrClientWaitSync(m_fence[m_curIndex], GL_SYNC_FLUSH_COMMANDS_BIT,
                                          kFenceTimeout);
        FunctionWrapper::wrDeleteSync(m_fence[m_curIndex]);
        m_fence[m_curIndex] = nullptr;
    }
    return static_cast<const u8 *>(m_PBOData[m_curIndex]);
}

void ColorBufferReaderWithBufferStorage::cleanUp()
{
    bindPack(m_bindBuffer, 0);
}

// ---- mapped after each read ----

ColorBufferReaderWithPixelBuffer::ColorBufferReaderWithPixelBuffer(CachedTexture *texture,
                                                                   CachedBindBuffer *bindBuffer)
    : ColorBufferReader(texture), m_bindBuffer(bindBuffer)
{
    m_numPBO = bufferCount();
    FunctionWrapper::wrGenBuffers(GLsizei(m_numPBO), m_PBO);
    for (u32 i = 0; i < m_numPBO; ++i)
    {
        bindPack(m_bindBuffer, m_PBO[i]);
        FunctionWrapper::wrBufferData(GL_PIXEL_PACK_BUFFER, m_pTexture->textureBytes, nullptr,
                                      GL_DYNAMIC_READ);
    }
    bindPack(m_bindBuffer, 0);
}

ColorBufferReaderWithPixelBuffer::~ColorBufferReaderWithPixelBuffer()
{
    m_bindBuffer->reset();
    FunctionWrapper::wrDeleteBuffers(GLsizei(m_numPBO), m_PBO);
}

const u8 *ColorBufferReaderWithPixelBuffer::_readPixels(const ReadColorBufferParams &params,
                                                        u32 &heightOffset, u32 &stride)
{
    bindPack(m_bindBuffer, m_PBO[m_curIndex]);
    // Rows are packed without padding (8-bit images are not a multiple of four bytes wide).
    FunctionWrapper::wrPixelStorei(GL_PACK_ALIGNMENT, 1);
    FunctionWrapper::wrReadPixels(params.x0, params.y0, m_pTexture->width, GLsizei(params.height),
                                  u32(params.colorFormat), u32(params.colorType), nullptr);
    m_filled[m_curIndex] = true;
    if (!params.sync)
    {
        m_curIndex = (m_curIndex + 1) % m_numPBO;
        bindPack(m_bindBuffer, m_PBO[m_curIndex]);
    }
    heightOffset = 0;
    stride = m_pTexture->width;
    if (!m_filled[m_curIndex])
        return nullptr;
    const GLsizeiptr length = std::min<GLsizeiptr>(GLsizeiptr(m_pTexture->width) * params.height *
                                                       params.colorFormatBytes,
                                                   m_pTexture->textureBytes);
    void *data =
        FunctionWrapper::wrMapBufferRange(GL_PIXEL_PACK_BUFFER, 0, length, GL_MAP_READ_BIT);
    m_mapped = data != nullptr;
    return static_cast<const u8 *>(data);
}

void ColorBufferReaderWithPixelBuffer::cleanUp()
{
    if (m_mapped)
    {
        FunctionWrapper::wrUnmapBuffer(GL_PIXEL_PACK_BUFFER);
        m_mapped = false;
    }
    bindPack(m_bindBuffer, 0);
}

// ---- into memory ----

ColorBufferReaderWithReadPixels::ColorBufferReaderWithReadPixels(CachedTexture *texture)
    : ColorBufferReader(texture)
{
}

const u8 *ColorBufferReaderWithReadPixels::_readPixels(const ReadColorBufferParams &params,
                                                       u32 &heightOffset, u32 &stride)
{
    FunctionWrapper::wrPixelStorei(GL_PACK_ALIGNMENT, 1);
    FunctionWrapper::wrReadPixels(params.x0, params.y0, m_pTexture->width, GLsizei(params.height),
                                  u32(params.colorFormat), u32(params.colorType),
                                  m_pixelData.data());
    heightOffset = 0;
    stride = m_pTexture->width;
    return m_pixelData.data();
}

} // namespace opengl
