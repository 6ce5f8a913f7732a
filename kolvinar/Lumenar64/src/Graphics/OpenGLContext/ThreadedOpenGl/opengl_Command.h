// A queued GL call: the producer fills a pooled command and queues it, the command loop runs it.
// A synced command makes its producer wait until the loop has run it, so results written
// through stored pointers are visible when the wait returns.
#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>

#include "Graphics/OpenGLContext/ThreadedOpenGl/RingBufferPool.h"
#include "Graphics/OpenGLContext/ThreadedOpenGl/opengl_ObjectPool.h"

namespace opengl
{

class OpenGlCommand : public PoolObject
{
public:
    virtual ~OpenGlCommand() = default;
    OpenGlCommand(const OpenGlCommand &) = delete;
    OpenGlCommand &operator=(const OpenGlCommand &) = delete;

    // Consumer side: runs the command under its lock, frees the object and wakes a synced caller.
    void performCommand();
    // Runs the command on the calling thread, without a lock or a signal.
    void performCommandSingleThreaded();
    // Producer side, after queuing: waits for a synced command to have run.
    void waitOnCommand();
    bool isSynced() const
    {
        return m_synced;
    }

    virtual bool isTimeToShutdown()
    {
        return false;
    }
    virtual void commandToExecute() = 0;

    static RingBufferPool m_ringBufferPool;

protected:
    explicit OpenGlCommand(bool _synced) : m_synced(_synced) {}

    template <typename T>
    static std::shared_ptr<T> getFromPool(int _poolId)
    {
        auto poolObject = OpenGlCommandPool::get().getAvailableObject(_poolId);
        if (!poolObject)
        {
            poolObject = std::shared_ptr<T>(new T);
            OpenGlCommandPool::get().addObjectToPool(_poolId, poolObject);
        }
        poolObject->setInUse(true);
        return std::static_pointer_cast<T>(poolObject);
    }

private:
    const bool m_synced;
    bool m_executed = false;
    std::mutex m_condvarMutex;
    std::condition_variable m_condition;
};

// Ends the command loop; changes no GL state.
class ShutdownCommand : public OpenGlCommand
{
public:
    ShutdownCommand() : OpenGlCommand(false) {}
    static std::shared_ptr<OpenGlCommand> get()
    {
        static int poolId = OpenGlCommandPool::get().getNextAvailablePool();
        return getFromPool<ShutdownCommand>(poolId);
    }
    bool isTimeToShutdown() override
    {
        return true;
    }
    void commandToExecute() override {}
};

} // namespace opengl
