#include "Graphics/OpenGLContext/ThreadedOpenGl/RingBufferPool.h"

#include <cstring>
#include <string>

#include "Log.h"

namespace opengl
{

RingBufferPool::RingBufferPool(size_t _poolSize)
    : m_poolBuffer(m_startBufferPoolSize, 0), m_maxBufferPoolSize(_poolSize)
{
}

size_t RingBufferPool::freeSpace() const
{
    const size_t start = m_inUseStartOffset;
    const size_t end = m_inUseEndOffset;
    if (m_full)
        return 0;
    if (end < start)
        return start - end;
    return m_poolBuffer.size() - (end - start);
}

size_t RingBufferPool::capacity()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_poolBuffer.size();
}

PoolBufferPointer RingBufferPool::createPoolBuffer(const char *_buffer, size_t _bufferSize)
{
    size_t realBufferSize = _bufferSize;
    if (const size_t remainder = _bufferSize % 4; remainder != 0)
        realBufferSize += 4 - remainder;

    if (realBufferSize > m_maxBufferPoolSize || realBufferSize < _bufferSize)
    {
        if (!m_refusalLogged)
        {
            m_refusalLogged = true;
            LOG(LOG_ERROR, " Attempted to create buffer of invalid size, size=%zu, max_size=%zu",
                realBufferSize, m_maxBufferPoolSize);
        }
        return PoolBufferPointer();
    }

    std::unique_lock<std::mutex> lock(m_mutex);
    if (realBufferSize > m_poolBuffer.size())
    {
        // The loop may hold the address of any outstanding copy: the storage is replaced only
        // once every copy has been released.
        m_condition.wait(lock, [this] { return isEmpty(); });
        m_poolBuffer.resize(realBufferSize, 0);
        m_inUseStartOffset = 0;
        m_inUseEndOffset = 0;
    }

    size_t startOffset = 0;
    for (;;)
    {
        const size_t size = m_poolBuffer.size();
        const size_t end = m_inUseEndOffset;
        if (realBufferSize <= freeSpace())
        {
            if (end + realBufferSize <= size)
            {
                startOffset = end;
                m_inUseEndOffset = end + realBufferSize;
                break;
            }
            if (isEmpty())
            {
                startOffset = 0;
                m_inUseStartOffset = 0;
                m_inUseEndOffset = realBufferSize;
                break;
            }
            if (realBufferSize < m_inUseStartOffset)
            {
                startOffset = 0;
                m_inUseEndOffset = realBufferSize;
                break;
            }
        }
        m_condition.wait(lock);
    }
    if (realBufferSize != 0)
        m_full = m_inUseEndOffset == m_inUseStartOffset;
    char *destination = m_poolBuffer.data() + startOffset;
    lock.unlock();

    // The placed bytes are the producer's own until the command is queued.
    if (_bufferSize != 0)
        std::memcpy(destination, _buffer, _bufferSize);
    return PoolBufferPointer(startOffset, _bufferSize, realBufferSize, true);
}

const char *RingBufferPool::getBufferFromPool(PoolBufferPointer _poolBufferPointer)
{
    if (!_poolBufferPointer.isValid())
        return nullptr;
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_poolBuffer.data() + _poolBufferPointer.m_offset;
}

void RingBufferPool::removeBufferFromPool(PoolBufferPointer _poolBufferPointer)
{
    if (!_poolBufferPointer.isValid() || _poolBufferPointer.m_realSize == 0)
        return;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_inUseStartOffset = _poolBufferPointer.m_offset + _poolBufferPointer.m_realSize;
        m_full = false;
    }
    m_condition.notify_all();
}

} // namespace opengl
