// One ring of bytes that carries the bulk data of queued GL calls (vertex and index arrays,
// pixels, buffer contents, name arrays) from the thread that makes the calls to the command
// loop. The producer copies in, the loop reads the copy when it runs the command and releases
// it; copies are released in the order they were taken.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <vector>

namespace opengl
{

class PoolBufferPointer
{
public:
    PoolBufferPointer() = default;
    PoolBufferPointer(const PoolBufferPointer &) = default;
    PoolBufferPointer &operator=(const PoolBufferPointer &) = default;

    bool isValid() const
    {
        return m_isValid;
    }
    size_t getSize() const
    {
        return m_size;
    }
    size_t getOffset() const
    {
        return m_offset;
    }
    size_t getRealSize() const
    {
        return m_realSize;
    }

private:
    friend class RingBufferPool;
    PoolBufferPointer(size_t offset, size_t size, size_t realSize, bool isValid)
        : m_offset(offset), m_size(size), m_realSize(realSize), m_isValid(isValid)
    {
    }

    size_t m_offset = 0;
    size_t m_size = 0;
    size_t m_realSize = 0;
    bool m_isValid = false;
};

class RingBufferPool
{
public:
    static constexpr size_t m_startBufferPoolSize = 0x19000;

    explicit RingBufferPool(size_t _poolSize);

    // Producer: copies the bytes in, waiting for room. A request larger than the ring may ever
    // grow to is refused with an invalid pointer (logged once); nothing is thrown.
    PoolBufferPointer createPoolBuffer(const char *_buffer, size_t _bufferSize);
    // Consumer: the copy's address, null for an invalid pointer. Stays valid until released.
    const char *getBufferFromPool(PoolBufferPointer _poolBufferPointer);
    // Consumer: gives the copy's room back.
    void removeBufferFromPool(PoolBufferPointer _poolBufferPointer);

    size_t capacity();
    size_t startOffset() const
    {
        return m_inUseStartOffset;
    }
    size_t endOffset() const
    {
        return m_inUseEndOffset;
    }
    bool isFull() const
    {
        return m_full;
    }
    size_t maxSize() const
    {
        return m_maxBufferPoolSize;
    }

private:
    bool isEmpty() const
    {
        return !m_full && m_inUseStartOffset == m_inUseEndOffset;
    }
    size_t freeSpace() const;

    std::atomic<size_t> m_inUseStartOffset{0};
    std::atomic<size_t> m_inUseEndOffset{0};
    std::vector<char> m_poolBuffer;
    std::mutex m_mutex;
    std::atomic<bool> m_full{false};
    std::condition_variable m_condition;
    size_t m_maxBufferPoolSize;
    bool m_refusalLogged = false;
};

} // namespace opengl
