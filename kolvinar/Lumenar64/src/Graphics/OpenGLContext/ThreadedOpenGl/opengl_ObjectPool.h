// Pools that recycle command objects: one pool per command class, in order of first use, so that
// a wrapped call allocates nothing once its class has as many objects as it ever has in flight.
// Only the producer touches the pools; the loop only clears an object's in-use flag.
#pragma once

#include <atomic>
#include <memory>
#include <vector>

namespace opengl
{

class PoolObject
{
public:
    PoolObject() = default;

    bool isInUse() const
    {
        return m_inUse.load(std::memory_order_acquire);
    }
    void setInUse(bool _inUse)
    {
        m_inUse.store(_inUse, std::memory_order_release);
    }
    int getPoolId() const
    {
        return m_poolId;
    }
    void setPoolId(int _poolId)
    {
        m_poolId = _poolId;
    }
    int getObjectId() const
    {
        return m_objectId;
    }
    void setObjectId(int _objectId)
    {
        m_objectId = _objectId;
    }

private:
    std::atomic<bool> m_inUse{false};
    int m_poolId = 0;
    int m_objectId = 0;
};

class OpenGlCommandPool
{
public:
    static OpenGlCommandPool &get();

    int getNextAvailablePool();
    // A free object of the pool, searched from the pool's cursor round to it; empty if none.
    std::shared_ptr<PoolObject> getAvailableObject(int _poolId);
    void addObjectToPool(int _poolId, std::shared_ptr<PoolObject> _object);

    size_t poolSize(int _poolId) const
    {
        return m_objectPool[_poolId].size();
    }
    unsigned int poolCursor(int _poolId) const
    {
        return m_objectPoolIndex[_poolId];
    }
    std::shared_ptr<PoolObject> objectAt(int _poolId, size_t _index) const
    {
        return m_objectPool[_poolId][_index];
    }
    void setPoolCursor(int _poolId, unsigned int _cursor)
    {
        m_objectPoolIndex[_poolId] = _cursor;
    }

private:
    OpenGlCommandPool() = default;

    std::vector<std::vector<std::shared_ptr<PoolObject>>> m_objectPool;
    std::vector<unsigned int> m_objectPoolIndex;
};

} // namespace opengl
