#include "Graphics/OpenGLContext/ThreadedOpenGl/opengl_ObjectPool.h"

namespace opengl
{

OpenGlCommandPool &OpenGlCommandPool::get()
{
    static OpenGlCommandPool commandPool;
    return commandPool;
}

int OpenGlCommandPool::getNextAvailablePool()
{
    m_objectPool.emplace_back();
    m_objectPoolIndex.push_back(0);
    return static_cast<int>(m_objectPool.size()) - 1;
}

std::shared_ptr<PoolObject> OpenGlCommandPool::getAvailableObject(int _poolId)
{
    auto &currentPool = m_objectPool[_poolId];
    unsigned int &currentIndex = m_objectPoolIndex[_poolId];
    const size_t n = currentPool.size();
    if (n == 0)
        return nullptr;
    for (size_t step = 0; step < n; ++step)
    {
        const size_t p = (currentIndex + step) % n;
        if (!currentPool[p]->isInUse())
        {
            currentIndex = p + 1 == n ? 0 : static_cast<unsigned int>(p + 1);
            return currentPool[p];
        }
    }
    currentIndex = 0;
    return nullptr;
}

void OpenGlCommandPool::addObjectToPool(int _poolId, std::shared_ptr<PoolObject> _object)
{
    auto &pool = m_objectPool[_poolId];
    _object->setPoolId(_poolId);
    _object->setObjectId(static_cast<int>(pool.size()));
    pool.push_back(std::move(_object));
}

} // namespace opengl
