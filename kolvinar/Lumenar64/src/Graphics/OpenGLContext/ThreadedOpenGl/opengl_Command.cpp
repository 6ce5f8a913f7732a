#include "Graphics/OpenGLContext/ThreadedOpenGl/opengl_Command.h"

namespace opengl
{

RingBufferPool OpenGlCommand::m_ringBufferPool(0xC800000);

void OpenGlCommand::performCommand()
{
    std::lock_guard<std::mutex> lock(m_condvarMutex);
    commandToExecute();
    setInUse(false);
    if (m_synced)
    {
        m_executed = true;
        m_condition.notify_all();
    }
}

void OpenGlCommand::performCommandSingleThreaded()
{
    commandToExecute();
    setInUse(false);
}

void OpenGlCommand::waitOnCommand()
{
    std::unique_lock<std::mutex> lock(m_condvarMutex);
    if (m_synced)
        m_condition.wait(lock, [this] { return m_executed; });
    m_executed = false;
}

} // namespace opengl
