/*
 * Moves GL calls from the producing thread to a command loop that runs as a co-thread of the
 * frontend. While m_threaded_wrapper is false the wrapper functions call GL themselves; otherwise
 * they copy their input into the ring, fill a pooled command and queue it, and those that return a
 * GL result wait for the replay. The loop runs the priority queue ahead of the normal one and
 * switches to the frontend at swaps, when idle and when its time slice is used up. A loop must be
 * attached before threaded mode can be turned on, and CoreVideo_Quit ends it by queuing a shutdown
 * command.
 */
#include "Graphics/OpenGLContext/ThreadedOpenGl/opengl_Wrapper.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>

// The queue orders its slots with memory fences, which the thread sanitizer does not follow; it
// tells the sanitizer about them only where the compiler answers __has_feature, which g++ 12
// lacks, so a sanitizer build answers for it here.
#if defined(__SANITIZE_THREAD__) && !defined(__has_feature)
#define QV_FEATURE_thread_sanitizer 1
// __has_feature(thread_sanitizer) pastes to QV_FEATURE_thread_sanitizer, which is 1. A question
// about another feature pastes to an undefined name, which #if takes as 0. Both macros are
// undefined again below so that later headers do not find a __has_feature that knows a single
// answer.
#define __has_feature(x) QV_FEATURE_##x
#include <readerwriterqueue/readerwriterqueue.h>
#undef __has_feature
#undef QV_FEATURE_thread_sanitizer
#else
#include <readerwriterqueue/readerwriterqueue.h>
#endif

#include "Log.h"
#include "RendererHost.h"
#include "api/callbacks.h"
#include "api/frontend.h"

// Goes false when the loop starts and true once it has met the shutdown command, after which it
// takes nothing more from the queues.
bool threaded_gl_safe_shutdown = false;

namespace opengl
{

namespace
{

using CommandQueue = moodycamel::BlockingReaderWriterQueue<std::shared_ptr<OpenGlCommand>, 512>;
// This queue type allows one enqueuing thread and one dequeuing thread at a time, so GL calls may
// not come from two threads at once. It grows when full, so 512 is a block size and no limit, and
// enqueue fails only when memory runs out.
CommandQueue m_commandQueue;
CommandQueue m_commandQueueHighPriority;
// Guards m_shutdown and m_swapBuffersQueued, the two values that WaitForSwapBuffersQueued tests.
// Changing either without this lock could lose a wake-up.
std::mutex m_condvarMutex;
std::condition_variable m_condition;

// The handle that switch_to takes to get back to the frontend. While it is null the loop has
// nowhere to go, and a hand-back does nothing.
void *frontendThread = nullptr;
bool loopAttached = false;
// Written by the swap command and compared by the loop to notice that a swap has already handed
// control back. It is atomic because framesPresented() may be asked from another thread.
std::atomic<uint64_t> presentedCount{0};
// Empty 10 ms waits after which the loop hands control back without a swap, so that the
// frontend's frame ends even while the emulation draws nothing.
constexpr int kIdleWaitsPerFrame = 5;
// The longest stretch of a frontend's frame the loop keeps running commands without a swap,
// and how many commands it runs between two looks at the clock.
constexpr std::chrono::milliseconds kFrameSlice{100};
// Reading the clock after each command would cost more than many of the commands do, so a slice
// can overrun by up to 63 commands before it is noticed.
constexpr unsigned kCommandsPerClockCheck = 64;
bool (*savestateComplete)() = nullptr;
bool (*producerWaits)() = nullptr;

// The unpack state as the producer last set it; sizes the copies of texture uploads.
GLint unpackAlignment = 4;
// Zero is GL's way of saying that a row in memory is as long as the uploaded image is wide.
GLint unpackRowLength = 0;

// True for the first call with a given flag and false from then on. Each caller keeps a static
// flag, so a failure that repeats per frame leaves one line in the log.
bool loggedOnce(bool &flag)
{
    const bool first = !flag;
    flag = true;
    return first;
}

// No callback counts as done, so a host without one never makes the loop hand back on this
// account.
bool savestateDone()
{
    return savestateComplete == nullptr || savestateComplete();
}

// No callback counts as not waiting. The loop asks this after an empty wait or a wake-up entry,
// not between commands that keep arriving.
bool producerWaiting()
{
    return producerWaits != nullptr && producerWaits();
}

// Hands control back to the frontend at each swap (the loop resumes inside it next frame).
class CoreVideoGLSwapBuffersCommand : public OpenGlCommand
{
public:
    // Not synced: the producer may run ahead of the display, and WaitForSwapBuffersQueued is what
    // bounds by how much.
    CoreVideoGLSwapBuffersCommand() : OpenGlCommand(false) {}
    static std::shared_ptr<OpenGlCommand> get(void (*callback)(), bool threaded)
    {
        static int poolId = OpenGlCommandPool::get().getNextAvailablePool();
        auto command = getFromPool<CoreVideoGLSwapBuffersCommand>(poolId);
        command->m_swapBuffersCallback = callback;
        command->m_threaded = threaded;
        return command;
    }
    void commandToExecute() override
    {
        // The order matters here: the frame is presented and counted before the frontend gets
        // control, so the frontend finds a finished frame when it resumes.
        renderer_host_get().present();
        ++presentedCount;
        // In threaded mode the co-thread stops here and goes on inside switch_to when the frontend
        // resumes it. A command made in direct mode runs on its caller's thread, where there is no
        // loop to come back to, so it must not switch.
        if (m_threaded && frontendThread != nullptr)
            renderer_host_get().switch_to(frontendThread);
        // Since this follows the switch, a swap counts as queued until the frontend has come back
        // for its next frame. Calling it earlier would let the producer start another frame too
        // soon.
        m_swapBuffersCallback();
    }

private:
    void (*m_swapBuffersCallback)() = nullptr;
    bool m_threaded = false;
};

// Does nothing when run, and that is its use: being synced and queued in order, it makes the
// caller wait until the commands queued before it have been replayed.
class CoreVideoQuitCommand : public OpenGlCommand
{
public:
    CoreVideoQuitCommand() : OpenGlCommand(true) {}
    static std::shared_ptr<OpenGlCommand> get()
    {
        static int poolId = OpenGlCommandPool::get().getNextAvailablePool();
        return getFromPool<CoreVideoQuitCommand>(poolId);
    }
    void commandToExecute() override {}
};

} // namespace

// Atomic because the loop clears it at shutdown while the producer tests it in each wrapped call.
std::atomic<bool> FunctionWrapper::m_threaded_wrapper{false};
bool FunctionWrapper::m_shutdown = false;
int FunctionWrapper::m_swapBuffersQueued = 0;
// Once vertex or index data goes to GL buffers, attribute pointers are offsets and not addresses.
// The flag then stays set until the next setThreadedMode; there is no way back for a single draw.
bool FunctionWrapper::m_fastVertexAttributes = false;

// ---- mode, queues, loop ----

void FunctionWrapper::setThreadedMode(uint32_t _threaded)
{
    // Without a loop nothing would empty the queue, and the first synced call would never return.
    // Falling back to direct calls keeps the renderer working.
    if (_threaded == 1 && !loopAttached)
    {
        static bool logged = false;
        if (loggedOnce(logged))
            LOG(LOG_WARNING, "No GL command loop runs: the renderer's GL calls are made directly");
        _threaded = 0;
    }
    m_threaded_wrapper = _threaded == 1;
    {
        // Direct mode sets m_shutdown as well, so WaitForSwapBuffersQueued never blocks where no
        // loop could wake it.
        std::lock_guard<std::mutex> lock(m_condvarMutex);
        m_shutdown = _threaded != 1;
    }
    // A new context or a new game: nothing mirrored of the last one holds.
    m_fastVertexAttributes = false;
    // The initial values of a GL context: rows aligned to 4 bytes, and no explicit row length.
    unpackAlignment = 4;
    unpackRowLength = 0;
    // The producer's mirrors can be cleared right here. Those of the loop may still be needed by
    // commands in the queue, so they are cleared by a command that takes its turn behind them.
    GlVertexAttribPointerManager::reset();
    GlBindBufferCommand::m_boundBuffers.clear();
    GlMapBufferRangeWriteAsyncCommand::reset();
    GlReadPixelsAsyncCommand::setBoundBuffer(0);
    if (m_threaded_wrapper)
        executeCommand(ResetRenderMirrorsCommand::get());
    else
        ResetRenderMirrorsCommand::get()->performCommandSingleThreaded();
}

// To be called before setThreadedMode(1), which refuses the threaded mode while loopAttached is
// false. Either callback may be null.
void FunctionWrapper::attachCommandLoop(void *_frontend, bool (*_savestateComplete)(),
                                        bool (*_producerWaits)())
{
    frontendThread = _frontend;
    savestateComplete = _savestateComplete;
    producerWaits = _producerWaits;
    loopAttached = true;
}

// Leaves m_threaded_wrapper alone; the loop clears that flag itself when it reaches the shutdown
// command.
void FunctionWrapper::detachCommandLoop()
{
    frontendThread = nullptr;
    savestateComplete = nullptr;
    producerWaits = nullptr;
    loopAttached = false;
}

// An empty entry ends the loop's timed wait at once instead of after up to 10 ms. The loop then
// asks savestateDone() and producerWaiting() and hands back if the frontend is needed.
void FunctionWrapper::wakeCommandLoop()
{
    // The loop skips the empty entry after its look.
    if (m_threaded_wrapper)
        m_commandQueue.enqueue(std::shared_ptr<OpenGlCommand>());
}

// Returns when the frontend next resumes the loop, so code after a call to this runs one frame of
// the frontend later.
void FunctionWrapper::returnToFrontend()
{
    if (frontendThread != nullptr)
        renderer_host_get().switch_to(frontendThread);
}

namespace
{
// The loop never runs a command that did not reach it: a synced caller would wait for ever.
void reportQueueFailure(OpenGlCommand &command)
{
    // The loop will not see this command, so the mark has to be taken off here or the object would
    // stay out of use in its pool.
    command.setInUse(false);
    static bool logged = false;
    if (loggedOnce(logged))
        DebugMessage(KV64MSG_ERROR, "Out of memory queuing a GL command: stopping the emulation");
    CoreDoCommand(KV64CMD_STOP, 0, nullptr);
}
} // namespace

// The parameter is a shared_ptr by value on purpose: it keeps the command alive while this thread
// waits on it, even after the loop has dropped its own reference.
bool FunctionWrapper::executeCommand(std::shared_ptr<OpenGlCommand> _command)
{
    if (!m_commandQueue.enqueue(_command))
    {
        reportQueueFailure(*_command);
        {
            std::lock_guard<std::mutex> lock(m_condvarMutex);
            // Anyone waiting for swaps must be let go, since the swap that would have released
            // them may be the command that was just lost.
            m_shutdown = true;
        }
        m_condition.notify_all();
        return false;
    }
    // For a synced command this blocks until the replay has finished, which is what makes it right
    // to hand out pointers to locals. Other commands go on at once.
    _command->waitOnCommand();
    return true;
}

// A priority command overtakes whatever waits in the normal queue, so it suits just those calls
// whose result does not depend on earlier commands, such as making object names.
bool FunctionWrapper::executePriorityCommand(std::shared_ptr<OpenGlCommand> _command)
{
    // This goes in before the wake-up entry below. The other way round the loop could wake, find
    // no priority work and go back to sleep. If the wake-up entry itself cannot be queued, the
    // loop still finds the command when its 10 ms wait runs out.
    if (!m_commandQueueHighPriority.enqueue(_command))
    {
        reportQueueFailure(*_command);
        return false;
    }
    // Wakes the loop from its timed wait on the normal queue; the loop skips the empty entry.
    m_commandQueue.enqueue(std::shared_ptr<OpenGlCommand>());
    _command->waitOnCommand();
    return true;
}

void FunctionWrapper::commandLoop()
{
    threaded_gl_safe_shutdown = false;
    using Clock = std::chrono::steady_clock;
    // One stretch of the frontend's frame: it ends at a swap, after kIdleWaitsPerFrame empty
    // waits, or once kFrameSlice has passed without a swap (a producer that draws without
    // presenting, such as a renderer building its shaders, must not hold the frontend).
    int idleWaits = 0;
    // Never reset. Wrapping round does no harm, because the range of an unsigned int is a multiple
    // of 64.
    unsigned commandsRun = 0;
    uint64_t presented = presentedCount;
    Clock::time_point sliceStart = Clock::now();
    // The three values are set after returnToFrontend() has come back, so the time spent in the
    // frontend is not charged to the new stretch.
    const auto handBack = [&]
    {
        idleWaits = 0;
        returnToFrontend();
        presented = presentedCount;
        sliceStart = Clock::now();
    };
    // The count is compared first because a swap command switches to the frontend from inside
    // performCommand(), where handBack() is not involved. Without this test the time the frontend
    // took would look like a used-up slice, and the loop would hand back twice for one frame.
    const auto sliceUsed = [&]
    {
        if (presentedCount != presented)
        {
            // A swap handed back inside its command: this is a new stretch.
            presented = presentedCount;
            sliceStart = Clock::now();
            return false;
        }
        return Clock::now() - sliceStart >= kFrameSlice;
    };
    for (;;)
    {
        // Looked at in each round before the normal queue, so a priority command waits for one
        // normal command at the most, plus any time the frontend holds control.
        if (m_commandQueueHighPriority.peek() != nullptr)
        {
            std::shared_ptr<OpenGlCommand> command;
            // Empties the whole queue, as several priority commands may have come in while the
            // loop was away in the frontend.
            while (m_commandQueueHighPriority.try_dequeue(command))
            {
                if (command)
                    command->performCommand();
                command.reset();
            }
            // While a savestate is pending the frontend gets control after each piece of work, so
            // that it can finish the state soon.
            if (!savestateDone())
                handBack();
            continue;
        }
        std::shared_ptr<OpenGlCommand> command;
        // The limit of 10 ms makes the loop look round even when nothing is queued; otherwise a
        // silent producer would hold the frontend for as long as it stays silent.
        const bool arrived =
            m_commandQueue.wait_dequeue_timed(command, std::chrono::milliseconds(10));
        // Two cases meet here: the wait ran out, or an empty wake-up entry came. Only the first
        // counts as idle, so five waits of 10 ms, about 50 ms without a command, lead to a
        // hand-back. The clock is asked only after a timeout, so that a priority call does not
        // cost the producer a trip through the frontend.
        if (!arrived || !command)
        {
            // A wake-up entry left by a priority call is no empty wait.
            if (!arrived && ++idleWaits >= kIdleWaitsPerFrame)
                handBack();
            else if (!savestateDone() || producerWaiting() || (!arrived && sliceUsed()))
                handBack();
            continue;
        }
        // Idle waits must follow one another to count; a single command starts the count again.
        idleWaits = 0;
        command->performCommand();
        // Kept in a local because the command is released further down, before the value is used.
        const bool timeToShutdown = command->isTimeToShutdown();
        // A pending savestate hands back after each command. Otherwise the clock is read at
        // commandsRun 64, 128 and so on, and the loop hands back if 100 ms have gone by without a
        // swap.
        if (!savestateDone())
            handBack();
        else if ((++commandsRun % kCommandsPerClockCheck) == 0 && sliceUsed())
            handBack();
        command.reset();
        if (timeToShutdown)
        {
            // The producer has stopped: a wrapped call made after this (the renderer's objects
            // released when the core is unloaded) goes straight to GL on its caller's thread
            // instead of into a queue that nothing reads any more.
            m_threaded_wrapper = false;
            // Set before the switch, since the frontend may look at it as soon as it runs again.
            threaded_gl_safe_shutdown = true;
            returnToFrontend();
            return;
        }
    }
}

// ---- swaps and video ----

void FunctionWrapper::CoreVideo_GL_SwapBuffers()
{
    {
        // The swap is counted before its command is queued. Otherwise the loop could run the
        // command and call ReduceSwapBuffersQueued first, and the count would drop below zero.
        std::lock_guard<std::mutex> lock(m_condvarMutex);
        ++m_swapBuffersQueued;
    }
    // The command takes the mode along as a value, as it decides at the replay whether to switch
    // to the frontend. In direct mode the count goes up and down again within this call.
    auto command = CoreVideoGLSwapBuffersCommand::get(ReduceSwapBuffersQueued, m_threaded_wrapper);
    if (m_threaded_wrapper)
        executeCommand(command);
    else
        command->performCommandSingleThreaded();
}

void FunctionWrapper::ReduceSwapBuffersQueued()
{
    std::lock_guard<std::mutex> lock(m_condvarMutex);
    --m_swapBuffersQueued;
    // Waiters are woken only once their condition can hold; a notice sent while too many swaps are
    // still queued would be wasted.
    if (m_swapBuffersQueued <= MAX_SWAP)
        m_condition.notify_all();
}

void FunctionWrapper::WaitForSwapBuffersQueued()
{
    std::unique_lock<std::mutex> lock(m_condvarMutex);
    // The producer may be MAX_SWAP swaps ahead and blocks at one more. m_shutdown is part of the
    // test so that neither an ended loop nor direct mode can leave it waiting. The predicate is
    // checked before the first sleep, so a notice sent earlier is not missed.
    m_condition.wait(lock, [] { return m_shutdown || m_swapBuffersQueued <= MAX_SWAP; });
}

int FunctionWrapper::swapBuffersQueued()
{
    std::lock_guard<std::mutex> lock(m_condvarMutex);
    return m_swapBuffersQueued;
}

uint64_t FunctionWrapper::framesPresented()
{
    return presentedCount;
}

size_t FunctionWrapper::priorityCommandsQueued()
{
    // The loop may be taking commands out meanwhile, so the number is an estimate, good for a hint
    // and not for synchronising.
    return m_commandQueueHighPriority.size_approx();
}

void FunctionWrapper::CoreVideo_Quit()
{
    // Read once and kept, because the loop sets m_threaded_wrapper to false when it meets the
    // shutdown command; a second read at the end could skip the notification.
    const bool threaded = m_threaded_wrapper;
    if (threaded)
    {
        // The quit command is synced, so when this line returns the GL work queued so far is done.
        // The shutdown command then has to be the last entry, as the loop reads nothing after it.
        executeCommand(CoreVideoQuitCommand::get());
        executeCommand(ShutdownCommand::get());
    }
    else
    {
        CoreVideoQuitCommand::get()->performCommandSingleThreaded();
    }
    {
        // Taken after the loop has been told to stop, and under the lock, so that a thread just
        // entering WaitForSwapBuffersQueued either sees the flag or gets the notice below.
        std::lock_guard<std::mutex> lock(m_condvarMutex);
        m_shutdown = true;
    }
    if (threaded)
        m_condition.notify_all();
}

// ---- calls passing plain values ----

#define OPENGL_DEFINE(Name, Params, Args)                                                          \
    void FunctionWrapper::wr##Name Params                                                          \
    {                                                                                              \
        if (!m_threaded_wrapper)                                                                   \
        {                                                                                          \
            if (ptr##Name != nullptr)                                                              \
                ptr##Name Args;                                                                    \
            return;                                                                                \
        }                                                                                          \
        executeCommand(Gl##Name##Command::get Args);                                               \
    }
// Args comes with its parentheses, so it can be pasted behind a name to form a call: Name
// GenTextures with Args (n, textures) gives ptrGenTextures(n, textures) and
// GlGenTexturesCommand::get(n, textures). It differs from OPENGL_DEFINE in the queue it uses, and
// a wrapper is moved between the two by changing its entry in the list.
#define OPENGL_DEFINE_PRIORITY(Name, Params, Args)                                                 \
    void FunctionWrapper::wr##Name Params                                                          \
    {                                                                                              \
        if (!m_threaded_wrapper)                                                                   \
        {                                                                                          \
            if (ptr##Name != nullptr)                                                              \
                ptr##Name Args;                                                                    \
            return;                                                                                \
        }                                                                                          \
        executePriorityCommand(Gl##Name##Command::get Args);                                       \
    }
// OPENGL_PLAIN_CALLS receives both macros and applies one of them to each of its entries. A call
// added to that list needs a matching Gl...Command class, or this line does not compile.
OPENGL_PLAIN_CALLS(OPENGL_DEFINE, OPENGL_DEFINE_PRIORITY)
#undef OPENGL_DEFINE
#undef OPENGL_DEFINE_PRIORITY

// ---- render state and bindings ----

void FunctionWrapper::wrPixelStorei(GLenum pname, GLint param)
{
    // Noted in both modes and at the time of the call, because the size of a later upload's copy
    // is worked out on this thread, before GL has seen the setting.
    if (pname == GL_UNPACK_ALIGNMENT)
        unpackAlignment = param;
    else if (pname == GL_UNPACK_ROW_LENGTH)
        unpackRowLength = param;
    if (!m_threaded_wrapper)
    {
        ptrPixelStorei(pname, param);
        return;
    }
    // Queued in order with the uploads, so at the replay GL reads each copy with the same layout
    // that was used to size it.
    executeCommand(GlPixelStoreiCommand::get(pname, param));
}

void FunctionWrapper::wrBindBuffer(GLenum target, GLuint buffer)
{
    if (!m_threaded_wrapper)
    {
        ptrBindBuffer(target, buffer);
        return;
    }
    // The producer's view changes at once, so wrMapBufferRange and wrReadPixels can ask which
    // buffer is bound without a round trip to the loop.
    GlBindBufferCommand::m_boundBuffers[target] = buffer;
    executeCommand(GlBindBufferCommand::get(target, buffer));
}

// ---- shaders, programs, uniforms ----

GLuint FunctionWrapper::wrCreateShader(GLenum type)
{
    if (!m_threaded_wrapper)
        return ptrCreateShader(type);
    // Zero is what GL returns when it cannot create a shader, so a command that was never replayed
    // looks to the caller like an ordinary failure.
    GLuint returnValue = 0;
    executeCommand(GlCreateShaderCommand::get(&returnValue, type));
    return returnValue;
}

GLuint FunctionWrapper::wrCreateProgram()
{
    if (!m_threaded_wrapper)
        return ptrCreateProgram();
    GLuint returnValue = 0;
    executeCommand(GlCreateProgramCommand::get(&returnValue));
    return returnValue;
}

GLint FunctionWrapper::wrGetUniformLocation(GLuint program, const GLchar *name)
{
    if (!m_threaded_wrapper)
        return ptrGetUniformLocation(program, name);
    // The value GL gives for a name that is not an active uniform. GL ignores glUniform calls with
    // location -1, so a caller can go on with it.
    GLint returnValue = -1;
    // name is passed on without a copy, which is right because the command is synced and the
    // string outlives the wait.
    executeCommand(GlGetUniformLocationCommand::get(&returnValue, program, name));
    return returnValue;
}

GLuint FunctionWrapper::wrGetUniformBlockIndex(GLuint program, const GLchar *uniformBlockName)
{
    if (!m_threaded_wrapper)
        return ptrGetUniformBlockIndex(program, uniformBlockName);
    // GL's own answer for an unknown block, used here when the command could not be run.
    GLuint returnValue = GL_INVALID_INDEX;
    executeCommand(GlGetUniformBlockIndexCommand::get(&returnValue, program, uniformBlockName));
    return returnValue;
}

// An empty copy has two meanings: there was nothing to copy, or the ring did not take the bytes.
// bytes tells them apart, so callers pass 0 where null data is allowed. glBufferData with size
// 4096 and null data then is not refused and reaches GL with a null pointer, which reserves
// storage without filling it.
bool FunctionWrapper::copyRefused(const PoolBufferPointer &copy, int64_t bytes)
{
    return bytes > 0 && !copy.isValid();
}

namespace
{
// Null data and a size of zero or less give an empty handle and touch no ring memory. The test
// comes before the cast to size_t, where a negative size would turn into a huge one.
PoolBufferPointer copyOf(const void *data, int64_t bytes)
{
    if (data == nullptr || bytes <= 0)
        return PoolBufferPointer();
    return OpenGlCommand::m_ringBufferPool.createPoolBuffer(static_cast<const char *>(data),
                                                            static_cast<size_t>(bytes));
}
} // namespace

void FunctionWrapper::wrUniform3fv(GLint location, GLsizei count, const GLfloat *value)
{
    if (!m_threaded_wrapper)
    {
        ptrUniform3fv(location, count, value);
        return;
    }
    // Three floats of 4 bytes per vector, so a count of 2 makes 24 bytes. The multiplication is
    // done in 64 bits so that a large count cannot overflow.
    const int64_t bytes = int64_t(count) * 12;
    PoolBufferPointer values = copyOf(value, bytes);
    // Here the full size is passed even for a null value, so a null pointer with a count above
    // zero queues nothing instead of having GL read from null.
    if (!copyRefused(values, bytes))
        executeCommand(GlUniform3fvCommand::get(values, location, count, nullptr));
}

void FunctionWrapper::wrUniform4fv(GLint location, GLsizei count, const GLfloat *value)
{
    if (!m_threaded_wrapper)
    {
        ptrUniform4fv(location, count, value);
        return;
    }
    // Four floats of 4 bytes per vector: a count of 3 makes 48 bytes.
    const int64_t bytes = int64_t(count) * 16;
    PoolBufferPointer values = copyOf(value, bytes);
    if (!copyRefused(values, bytes))
        executeCommand(GlUniform4fvCommand::get(values, location, count, nullptr));
}

void FunctionWrapper::wrProgramBinary(GLuint program, GLenum binaryFormat, const void *binary,
                                      GLint length)
{
    if (!m_threaded_wrapper)
    {
        if (ptrProgramBinary != nullptr)
            ptrProgramBinary(program, binaryFormat, binary, length);
        // Without the entry point direct mode does nothing, which matches the null test in
        // GlDataCommand's replay.
        return;
    }
    PoolBufferPointer binaryPtr = copyOf(binary, length);
    if (!copyRefused(binaryPtr, length))
        executeCommand(
            GlProgramBinaryCommand::get(binaryPtr, program, binaryFormat, nullptr, length));
}

void FunctionWrapper::wrShaderSource(GLuint shader, GLsizei count, const GLchar *const *string,
                                     const GLint *length)
{
    if (!m_threaded_wrapper)
    {
        ptrShaderSource(shader, count, string, length);
        return;
    }
    // Checked before the strings are touched: a negative count would become a huge size in
    // reserve(), and a null array would be read in the loop.
    if (count < 0 || (count > 0 && string == nullptr))
    {
        static bool logged = false;
        if (loggedOnce(logged))
            LOG(LOG_ERROR, "glShaderSource with count %d skipped", count);
        return;
    }
    // The sources are gathered into strings of our own because the replay comes after the caller
    // may have freed them, and because a source given with a length need not end in a zero. The
    // text "abcdef" with length 3 is stored as "abc".
    std::vector<std::string> stringData;
    stringData.reserve(count);
    for (GLsizei i = 0; i < count; ++i)
    {
        // A null entry counts as an empty source, since building a std::string from a null pointer
        // is undefined.
        const GLchar *s = string[i] != nullptr ? string[i] : "";
        // A negative length, as no length array, means a zero-terminated string.
        if (length != nullptr && length[i] >= 0)
            stringData.emplace_back(s, static_cast<size_t>(length[i]));
        else
            stringData.emplace_back(s);
    }
    executeCommand(GlShaderSourceCommand::get(shader, stringData));
}

void FunctionWrapper::wrBindAttribLocation(GLuint program, GLuint index, const GLchar *name)
{
    if (!m_threaded_wrapper)
    {
        ptrBindAttribLocation(program, index, name);
        return;
    }
    executeCommand(GlBindAttribLocationCommand::get(program, index, name));
}

// ---- creation and queries ----

GLenum FunctionWrapper::wrGetError()
{
    if (!m_threaded_wrapper)
        return ptrGetError != nullptr ? ptrGetError() : GL_NO_ERROR;
    GLenum returnValue = GL_NO_ERROR;
    // Goes through the normal queue so that it reports errors of the calls made before it. It
    // waits for all of them, so frequent use takes away what the threading gains.
    executeCommand(GlGetErrorCommand::get(&returnValue));
    return returnValue;
}

GLenum FunctionWrapper::wrCheckFramebufferStatus(GLenum target)
{
    if (!m_threaded_wrapper)
        return ptrCheckFramebufferStatus(target);
    // Zero is also what GL returns when the call itself fails, and it differs from
    // GL_FRAMEBUFFER_COMPLETE, so a lost command does not pass for a complete framebuffer.
    GLenum returnValue = 0;
    executeCommand(GlCheckFramebufferStatusCommand::get(&returnValue, target));
    return returnValue;
}

const GLubyte *FunctionWrapper::wrGetString(GLenum name)
{
    if (!m_threaded_wrapper)
        return ptrGetString != nullptr ? ptrGetString(name) : nullptr;
    // GL returns the address of a static string of its own, so handing the pointer across threads
    // needs no copy.
    const GLubyte *returnValue = nullptr;
    executeCommand(GlGetStringCommand::get(&returnValue, name));
    return returnValue;
}

const GLubyte *FunctionWrapper::wrGetStringi(GLenum name, GLuint index)
{
    if (!m_threaded_wrapper)
        return ptrGetStringi(name, index);
    const GLubyte *returnValue = nullptr;
    // The extension list does not depend on queued work, so this takes the priority queue and a
    // loop over many indices does not wait behind draws.
    executePriorityCommand(GlGetStringiCommand::get(&returnValue, name, index));
    return returnValue;
}

GLsync FunctionWrapper::wrFenceSync(GLenum condition, GLbitfield flags)
{
    if (!m_threaded_wrapper)
        return ptrFenceSync(condition, flags);
    GLsync returnValue = nullptr;
    // Has to stay in the normal queue: the fence marks the point behind the commands already
    // queued, and a fence that overtook them would signal too early.
    executeCommand(GlFenceSyncCommand::get(&returnValue, condition, flags));
    return returnValue;
}

GLenum FunctionWrapper::wrClientWaitSync(GLsync sync, GLbitfield flags, GLuint64 timeout)
{
    if (!m_threaded_wrapper)
        return ptrClientWaitSync(sync, flags, timeout);
    GLenum returnValue = GL_WAIT_FAILED;
    // The wait takes place inside the loop, so a long timeout also holds up the commands behind it
    // and the frontend.
    executeCommand(GlClientWaitSyncCommand::get(&returnValue, sync, flags, timeout));
    return returnValue;
}

// ---- calls carrying data ----

int FunctionWrapper::getTextureBytes(GLenum format, GLenum type, int width, int height)
{
    // -1 stands for a format that is not listed. It is carried along and matters just for the
    // types whose size depends on the number of components.
    int components = -1;
    switch (format)
    {
        case GL_STENCIL_INDEX:
        case GL_DEPTH_COMPONENT:
        case GL_RED:
        case GL_LUMINANCE:
        case GL_ALPHA:
        case GL_RED_INTEGER:
            components = 1;
            break;
        case GL_RG:
        case GL_RG_INTEGER:
        case GL_DEPTH_STENCIL:
        case GL_LUMINANCE_ALPHA:
            components = 2;
            break;
        case GL_RGB:
        case 0x80E0 /* GL_BGR */:
        case GL_RGB_INTEGER:
        case 0x8D9A /* GL_BGR_INTEGER */:
            components = 3;
            break;
        case GL_RGBA:
        case 0x80E1 /* GL_BGRA */:
        case GL_RGBA_INTEGER:
        case 0x8D9B /* GL_BGRA_INTEGER */:
            components = 4;
            break;
        default:
            break;
    }
    // Plain types are multiplied by the component count: GL_RGBA with GL_UNSIGNED_BYTE gives 4,
    // and with GL_FLOAT 16. Packed types hold a whole pixel in one value, so their size ignores
    // the format: GL_DEPTH_STENCIL with GL_UNSIGNED_INT_24_8 gives 4.
    int bytesPerPixel = -1;
    switch (type)
    {
        case GL_BYTE:
        case GL_UNSIGNED_BYTE:
            bytesPerPixel = components;
            break;
        case GL_SHORT:
        case GL_UNSIGNED_SHORT:
        case GL_HALF_FLOAT:
        case GL_HALF_FLOAT_OES:
            // The test keeps an unknown format at -1 exactly instead of -2, so the case can be
            // recognised below whatever the size of the type.
            bytesPerPixel = components < 0 ? -1 : 2 * components;
            break;
        case GL_INT:
        case GL_UNSIGNED_INT:
        case GL_FLOAT:
            bytesPerPixel = components < 0 ? -1 : 4 * components;
            break;
        case 0x8032 /* GL_UNSIGNED_BYTE_3_3_2 */:
        case 0x8362 /* GL_UNSIGNED_BYTE_2_3_3_REV */:
            bytesPerPixel = 1;
            break;
        case GL_UNSIGNED_SHORT_4_4_4_4:
        case GL_UNSIGNED_SHORT_5_5_5_1:
        case GL_UNSIGNED_SHORT_5_6_5:
        case 0x8364:
        case 0x8365:
        case 0x8366:
            bytesPerPixel = 2;
            break;
        case 0x8035:
        case 0x8036:
        case 0x8367:
        case GL_UNSIGNED_INT_2_10_10_10_REV:
        case GL_UNSIGNED_INT_24_8:
        case GL_UNSIGNED_INT_10F_11F_11F_REV:
        case GL_UNSIGNED_INT_5_9_9_9_REV:
            bytesPerPixel = 4;
            break;
        case GL_FLOAT_32_UNSIGNED_INT_24_8_REV:
            bytesPerPixel = 8;
            break;
        default:
            break;
    }
    // An unknown pair gives a negative number for a non-empty image, so the sign tells the caller
    // that no size is known. A known pair gives the tightly packed size: 64 x 32 pixels of 4 bytes
    // make 8192.
    if (bytesPerPixel < 0)
        return -(width * height);
    return width * height * bytesPerPixel;
}

int64_t FunctionWrapper::getTextureCopyBytes(GLenum format, GLenum type, int width, int height)
{
    // A 1 x 1 image yields the bytes of one pixel, or -1 for an unknown pair.
    const int bytesPerPixel = getTextureBytes(format, type, 1, 1);
    if (bytesPerPixel < 0)
        return -1;
    if (width <= 0 || height <= 0)
        return 0;
    const int64_t rowPixels = unpackRowLength > 0 ? unpackRowLength : width;
    // Guards the division below against an alignment of zero, which the producer could have set
    // since wrPixelStorei notes values unchecked.
    const int64_t alignment = unpackAlignment > 0 ? unpackAlignment : 1;
    // Rounds a row up to the alignment. Five GL_RGB pixels in bytes take 15, so with alignment 4
    // the stride is 16.
    const int64_t stride = (rowPixels * bytesPerPixel + alignment - 1) / alignment * alignment;
    // The last row counts without its padding, as GL does not read past its last pixel and the
    // caller's block may end there. For 5 x 3 such pixels this is 2 * 16 + 15 = 47 bytes, not 48.
    // With a row length of 8 the stride is 24 and the sum 63.
    return (int64_t(height) - 1) * stride + int64_t(width) * bytesPerPixel;
}

namespace
{
// The pixels GL reads for an upload; an unknown pair is logged once and uploads no pixels.
PoolBufferPointer pixelCopy(GLenum format, GLenum type, GLsizei width, GLsizei height,
                            const void *pixels, int64_t &bytes)
{
    bytes = FunctionWrapper::getTextureCopyBytes(format, type, width, height);
    if (bytes < 0)
    {
        static bool logged = false;
        if (loggedOnce(logged))
            LOG(LOG_ERROR, "Invalid texture params: format=0x%x type=0x%x width=%d height=%d",
                format, type, width, height);
        // With 0 the callers do not take the empty copy for a refusal, so the upload is still
        // queued with null pixels. For glTexImage2D that reserves the texture without filling it.
        bytes = 0;
    }
    return copyOf(pixels, bytes);
}
} // namespace

void FunctionWrapper::wrBufferData(GLenum target, GLsizeiptr size, const void *data, GLenum usage)
{
    if (!m_threaded_wrapper)
    {
        ptrBufferData(target, size, data, usage);
        return;
    }
    // Using either kind of buffer is taken as the sign that the renderer keeps its vertices in GL.
    // From here on attribute pointers are passed through as offsets and draws carry no vertex
    // copy.
    if (target == GL_ARRAY_BUFFER || target == GL_ELEMENT_ARRAY_BUFFER)
        m_fastVertexAttributes = true;
    PoolBufferPointer copy = copyOf(data, size);
    // Null data is legal and reserves storage, hence the size of 0 in that case. If real data
    // found no room in the ring, the call is dropped: queuing it with null would leave undefined
    // contents in the buffer.
    if (!copyRefused(copy, data != nullptr ? size : 0))
        executeCommand(GlBufferDataCommand::get(copy, target, size, nullptr, usage));
}

void FunctionWrapper::wrBufferSubData(GLenum target, GLintptr offset, GLsizeiptr size,
                                      const void *data)
{
    if (!m_threaded_wrapper)
    {
        ptrBufferSubData(target, offset, size, data);
        return;
    }
    PoolBufferPointer copy = copyOf(data, size);
    if (!copyRefused(copy, data != nullptr ? size : 0))
        executeCommand(GlBufferSubDataCommand::get(copy, target, offset, size, nullptr));
}

void FunctionWrapper::wrBufferStorage(GLenum target, GLsizeiptr size, const void *data,
                                      GLbitfield flags)
{
    if (!m_threaded_wrapper)
    {
        ptrBufferStorage(target, size, data, flags);
        return;
    }
    // The same switch as in wrBufferData, for renderers that allocate their buffers with immutable
    // storage.
    if (target == GL_ARRAY_BUFFER || target == GL_ELEMENT_ARRAY_BUFFER)
        m_fastVertexAttributes = true;
    PoolBufferPointer copy = copyOf(data, size);
    if (!copyRefused(copy, data != nullptr ? size : 0))
        executeCommand(GlBufferStorageCommand::get(copy, target, size, nullptr, flags));
}

void FunctionWrapper::wrTexImage2D(GLenum target, GLint level, GLint internalformat, GLsizei width,
                                   GLsizei height, GLint border, GLenum format, GLenum type,
                                   const void *pixels)
{
    if (!m_threaded_wrapper)
    {
        if (ptrTexImage2D != nullptr)
            ptrTexImage2D(target, level, internalformat, width, height, border, format, type,
                          pixels);
        return;
    }
    int64_t bytes = 0;
    PoolBufferPointer copy = pixelCopy(format, type, width, height, pixels, bytes);
    // The copy was sized with the unpack state of this moment, so a later glPixelStorei does not
    // disturb an upload that is still waiting.
    if (!copyRefused(copy, pixels != nullptr ? bytes : 0))
        executeCommand(GlTexImage2DCommand::get(copy, target, level, internalformat, width, height,
                                                border, format, type, nullptr));
}

void FunctionWrapper::wrTexSubImage2D(GLenum target, GLint level, GLint xoffset, GLint yoffset,
                                      GLsizei width, GLsizei height, GLenum format, GLenum type,
                                      const void *pixels)
{
    if (!m_threaded_wrapper)
    {
        ptrTexSubImage2D(target, level, xoffset, yoffset, width, height, format, type, pixels);
        return;
    }
    int64_t bytes = 0;
    PoolBufferPointer copy = pixelCopy(format, type, width, height, pixels, bytes);
    if (!copyRefused(copy, pixels != nullptr ? bytes : 0))
        executeCommand(GlTexSubImage2DUnbufferedCommand::get(copy, target, level, xoffset, yoffset,
                                                             width, height, format, type, nullptr));
}

void FunctionWrapper::wrTextureSubImage2D(GLuint texture, GLint level, GLint xoffset, GLint yoffset,
                                          GLsizei width, GLsizei height, GLenum format, GLenum type,
                                          const void *pixels)
{
    if (!m_threaded_wrapper)
    {
        if (ptrTextureSubImage2D != nullptr)
            ptrTextureSubImage2D(texture, level, xoffset, yoffset, width, height, format, type,
                                 pixels);
        return;
    }
    int64_t bytes = 0;
    PoolBufferPointer copy = pixelCopy(format, type, width, height, pixels, bytes);
    if (!copyRefused(copy, pixels != nullptr ? bytes : 0))
        executeCommand(GlTextureSubImage2DUnbufferedCommand::get(
            copy, texture, level, xoffset, yoffset, width, height, format, type, nullptr));
}

void FunctionWrapper::wrClearBufferfv(GLenum buffer, GLint drawbuffer, const GLfloat *value)
{
    if (!m_threaded_wrapper)
    {
        ptrClearBufferfv(buffer, drawbuffer, value);
        return;
    }
    // A colour clear reads four floats, other float clears read one. Copying 16 bytes in each case
    // would read past a single depth value.
    const int64_t bytes = buffer == GL_COLOR ? 16 : 4;
    PoolBufferPointer copy = copyOf(value, bytes);
    if (!copyRefused(copy, value != nullptr ? bytes : 0))
        executeCommand(GlClearBufferfvCommand::get(copy, buffer, drawbuffer, nullptr));
}

// For calls that take a count and an array. The element size comes from Type, so deleting 3
// textures copies 12 bytes. The names have to be copied because callers often pass the address of
// a local variable.
#define OPENGL_WRAP_ARRAY(Name, Count, Array, Type)                                                \
    void FunctionWrapper::wr##Name(GLsizei Count, const Type *Array)                               \
    {                                                                                              \
        if (!m_threaded_wrapper)                                                                   \
        {                                                                                          \
            if (ptr##Name != nullptr)                                                              \
                ptr##Name(Count, Array);                                                           \
            return;                                                                                \
        }                                                                                          \
        const int64_t bytes = int64_t(Count) * int64_t(sizeof(Type));                              \
        PoolBufferPointer copy = copyOf(Array, bytes);                                             \
        if (!copyRefused(copy, Array != nullptr ? bytes : 0))                                      \
            executeCommand(Gl##Name##Command::get(copy, Count, nullptr));                          \
    }
OPENGL_WRAP_ARRAY(DrawBuffers, n, bufs, GLenum)
OPENGL_WRAP_ARRAY(DeleteTextures, n, textures, GLuint)
OPENGL_WRAP_ARRAY(DeleteBuffers, n, buffers, GLuint)
OPENGL_WRAP_ARRAY(DeleteFramebuffers, n, framebuffers, GLuint)
OPENGL_WRAP_ARRAY(DeleteRenderbuffers, n, renderbuffers, GLuint)
OPENGL_WRAP_ARRAY(DeleteVertexArrays, n, arrays, GLuint)
#undef OPENGL_WRAP_ARRAY

void FunctionWrapper::wrInvalidateFramebuffer(GLenum target, GLsizei numAttachments,
                                              const GLenum *attachments)
{
    if (!m_threaded_wrapper)
    {
        if (ptrInvalidateFramebuffer != nullptr)
            ptrInvalidateFramebuffer(target, numAttachments, attachments);
        return;
    }
    // Each attachment is a GLenum of 4 bytes.
    const int64_t bytes = int64_t(numAttachments) * 4;
    PoolBufferPointer copy = copyOf(attachments, bytes);
    if (!copyRefused(copy, attachments != nullptr ? bytes : 0))
        executeCommand(GlInvalidateFramebufferCommand::get(copy, target, numAttachments, nullptr));
}

void FunctionWrapper::wrVertexAttrib4fv(GLuint index, const GLfloat *v)
{
    if (!m_threaded_wrapper)
    {
        ptrVertexAttrib4fv(index, v);
        return;
    }
    // Four floats, a fixed size as this call has no count.
    PoolBufferPointer copy = copyOf(v, 16);
    if (!copyRefused(copy, v != nullptr ? 16 : 0))
        executeCommand(GlVertexAttrib4fvCommand::get(copy, index, nullptr));
}

// ---- vertex arrays and draws ----

void FunctionWrapper::wrVertexAttribPointer(GLuint index, GLint size, GLenum type,
                                            GLboolean normalized, GLsizei stride,
                                            const void *pointer)
{
    if (!m_threaded_wrapper)
    {
        ptrVertexAttribPointer(index, size, type, normalized, stride, pointer);
        return;
    }
    // The pointer is an offset into the bound buffer here, so there is nothing to copy at the draw
    // and the mirror is left alone.
    if (m_fastVertexAttributes)
    {
        executeCommand(GlVertexAttribPointerBufferedCommand::get(index, size, type, normalized,
                                                                 stride, pointer));
        return;
    }
    // The mirror changes before the command is queued, since the next draw on this thread reads
    // the smallest pointer and the stride from it.
    GlVertexAttribPointerManager::update(index, size, type, normalized, stride, pointer);
    executeCommand(GlVertexAttribPointerUnbufferedCommand::get(index, size, type, normalized,
                                                               stride, pointer));
}

void FunctionWrapper::wrEnableVertexAttribArray(GLuint index)
{
    if (!m_threaded_wrapper)
    {
        ptrEnableVertexAttribArray(index);
        return;
    }
    GlVertexAttribPointerManager::enableVertexAttributeIndex(index);
    executeCommand(GlEnableVertexAttribArrayCommand::get(index));
}

void FunctionWrapper::wrDisableVertexAttribArray(GLuint index)
{
    if (!m_threaded_wrapper)
    {
        ptrDisableVertexAttribArray(index);
        return;
    }
    // Comes ahead of the queued command for the same reason as the enable: the size of the next
    // draw's copy depends on which attributes are on.
    GlVertexAttribPointerManager::disableVertexAttributeIndex(index);
    executeCommand(GlDisableVertexAttribArrayCommand::get(index));
}

void FunctionWrapper::wrDrawArrays(GLenum mode, GLint first, GLsizei count)
{
    if (!m_threaded_wrapper)
    {
        ptrDrawArrays(mode, first, count);
        return;
    }
    if (m_fastVertexAttributes)
    {
        executeCommand(GlDrawArraysCommand::get(mode, first, count));
        return;
    }
    // Counts from vertex 0 up to the last one drawn, so first keeps its meaning at the replay.
    // With first 4, count 6 and stride 32 this gives 320 bytes.
    const int64_t bytes = (int64_t(first) + count) * GlVertexAttribPointerManager::getStride();
    // The vertices are copied at the draw and not when the pointer is set, because client code may
    // fill its arrays in between and is free to change them after the draw.
    PoolBufferPointer copy = copyOf(GlVertexAttribPointerManager::getSmallestPtr(), bytes);
    if (!copyRefused(copy, GlVertexAttribPointerManager::getSmallestPtr() != nullptr ? bytes : 0))
        executeCommand(GlDrawArraysUnbufferedCommand::get(mode, first, count, copy));
}

void FunctionWrapper::wrDrawElements(GLenum mode, GLsizei count, GLenum type, const void *indices)
{
    if (!m_threaded_wrapper)
    {
        ptrDrawElements(mode, count, type, indices);
        return;
    }
    // GL is not told how many vertices an indexed draw uses, so the highest index has to be found
    // to size the copy. For indices 0, 1, 2, 2, 1, 3 and stride 24 it is 3, which makes 4 vertices
    // and 96 bytes.
    uint32_t highest = 0;
    size_t elementSize = 1;
    if (type == GL_UNSIGNED_SHORT)
        elementSize = 2;
    else if (type == GL_UNSIGNED_INT)
        elementSize = 4;
    if (indices != nullptr)
    {
        for (GLsizei i = 0; i < count; ++i)
        {
            uint32_t value = 0;
            if (elementSize == 2)
            {
                uint16_t v;
                // memcpy rather than a cast, as nothing guarantees that indices is aligned for its
                // element type.
                std::memcpy(&v, static_cast<const char *>(indices) + 2 * size_t(i), 2);
                value = v;
            }
            else if (elementSize == 4)
            {
                std::memcpy(&value, static_cast<const char *>(indices) + 4 * size_t(i), 4);
            }
            else
            {
                value = static_cast<const uint8_t *>(indices)[i];
            }
            highest = std::max(highest, value);
        }
    }
    // Widened to 64 bits before the addition: a 32-bit index of 0xFFFFFFFF would otherwise wrap to
    // zero vertices.
    const int64_t vertexBytes = (int64_t(highest) + 1) * GlVertexAttribPointerManager::getStride();
    const int64_t indexBytes = count > 0 ? int64_t(count) * int64_t(elementSize) : 0;
    const void *smallest = GlVertexAttribPointerManager::getSmallestPtr();
    PoolBufferPointer vertices = copyOf(smallest, vertexBytes);
    // Nothing of this draw is in the ring yet, so it can simply be left out.
    if (copyRefused(vertices, smallest != nullptr ? vertexBytes : 0))
        return;
    // The vertex block is already taken at this point. From here on a command must be queued
    // whatever happens, or the block would never be given back.
    PoolBufferPointer indexCopy = copyOf(indices, indexBytes);
    if (copyRefused(indexCopy, indices != nullptr ? indexBytes : 0))
    {
        // The vertex copy is the newest in the ring; it goes with a draw of nothing.
        executeCommand(
            GlDrawElementsUnbufferedCommand::get(mode, 0, type, PoolBufferPointer(), vertices));
        return;
    }
    executeCommand(GlDrawElementsUnbufferedCommand::get(mode, count, type, indexCopy, vertices));
}

void FunctionWrapper::wrDrawRangeElementsBaseVertex(GLenum mode, GLuint start, GLuint end,
                                                    GLsizei count, GLenum type, const void *indices,
                                                    GLint basevertex)
{
    if (!m_threaded_wrapper)
    {
        ptrDrawRangeElementsBaseVertex(mode, start, end, count, type, indices, basevertex);
        return;
    }
    // indices goes through untouched as an offset into the bound element buffer, so start and end
    // need no look at the index data here.
    executeCommand(GlDrawRangeElementsBaseVertexCommand::get(mode, start, end, count, type, indices,
                                                             basevertex));
}

// ---- mappings and pixel reads ----

void *FunctionWrapper::wrMapBufferRange(GLenum target, GLintptr offset, GLsizeiptr length,
                                        GLbitfield access)
{
    if (!m_threaded_wrapper)
        return ptrMapBufferRange(target, offset, length, access);
    const size_t size = length > 0 ? static_cast<size_t>(length) : 0;
    // operator[] adds an entry of 0 for a target that was never bound, and 0 is also GL's name for
    // no buffer.
    const GLuint packBuffer = GlBindBufferCommand::m_boundBuffers[GL_PIXEL_PACK_BUFFER];
    // Read mappings take the shadows only if the last asynchronous read went to another buffer,
    // the usual case when two buffers alternate. Mapping the buffer that was just read falls
    // through to the synced path below, which waits for that read.
    if (target == GL_PIXEL_PACK_BUFFER && access == GL_MAP_READ_BIT &&
        GlReadPixelsAsyncCommand::getBoundBuffer() != packBuffer)
    {
        executeCommand(GlMapBufferRangeReadAsyncCommand::get(GL_PIXEL_PACK_BUFFER, offset, length,
                                                             GL_MAP_READ_BIT));
        // The command was queued first, so a fast loop may already have refreshed the back shadow
        // and the caller gets the new bytes. If not, it gets the bytes of an earlier mapping
        // without waiting.
        return GlMapBufferRangeReadAsyncCommand::mapFront(packBuffer, size);
    }
    if (access == GlMapBufferRangeWriteAsyncCommand::WRITE_ACCESS_ASYNC)
    {
        // No command is queued at the map. The caller writes into the shadow, and the loop first
        // hears of the mapping at the unmap, when the bytes are complete.
        GlMapBufferRangeWriteAsyncCommand::setTemp(target, offset, length, access);
        return GlMapBufferRangeWriteAsyncCommand::getData(target, size)->data();
    }
    // Stays null if the mapping fails, which is also how GL reports that.
    void *returnValue = nullptr;
    executeCommand(GlMapBufferRangeCommand::get(target, offset, length, access, &returnValue));
    return returnValue;
}

GLboolean FunctionWrapper::wrUnmapBuffer(GLenum target)
{
    if (!m_threaded_wrapper)
        return ptrUnmapBuffer(target);
    using Write = GlMapBufferRangeWriteAsyncCommand;
    // Both tests are needed: an unmap of another target must not send the bytes of the open write
    // mapping.
    if (Write::getTempAccess() == Write::WRITE_ACCESS_ASYNC && target == Write::getTempTarget())
    {
        const size_t length =
            Write::getTempLength() > 0 ? static_cast<size_t>(Write::getTempLength()) : 0;
        // The same target and length as at the map, so this finds the shadow the caller has been
        // writing to.
        auto shadow = Write::getData(Write::getTempTarget(), length);
        PoolBufferPointer copy = copyOf(shadow->data(), int64_t(length));
        if (!copyRefused(copy, int64_t(length)))
            executeCommand(Write::get(Write::getTempTarget(), Write::getTempOffset(),
                                      Write::getTempLength(), Write::WRITE_ACCESS_ASYNC, copy));
        // Closes the slot, so that an unmap of this target after another kind of mapping does not
        // send the old bytes again.
        Write::setTemp(0, 0, 0, 0);
    }
    executeCommand(GlUnmapBufferAsyncCommand::get(target));
    // The real result would need a round trip, so the caller is told that the contents are intact
    // before GL has done the unmap.
    return GL_TRUE;
}

void FunctionWrapper::wrFlushMappedBufferRange(GLenum target, GLintptr offset, GLsizeiptr length)
{
    if (!m_threaded_wrapper)
    {
        ptrFlushMappedBufferRange(target, offset, length);
        return;
    }
    executeCommand(GlFlushMappedBufferRangeCommand::get(target, offset, length));
}

void FunctionWrapper::wrReadPixels(GLint x, GLint y, GLsizei width, GLsizei height, GLenum format,
                                   GLenum type, void *pixels)
{
    if (!m_threaded_wrapper)
    {
        ptrReadPixels(x, y, width, height, format, type, pixels);
        return;
    }
    // A pointer means the caller wants the pixels in its own memory when the call returns, so the
    // command is synced. Null means offset 0 of the bound pixel-pack buffer, which can be filled
    // later.
    if (pixels != nullptr)
    {
        executeCommand(GlReadPixelsCommand::get(x, y, width, height, format, type, pixels));
        return;
    }
    // Noted before the command is queued, so that a mapping asked for right afterwards knows which
    // buffer has a read on its way.
    GlReadPixelsAsyncCommand::setBoundBuffer(
        GlBindBufferCommand::m_boundBuffers[GL_PIXEL_PACK_BUFFER]);
    executeCommand(GlReadPixelsAsyncCommand::get(x, y, width, height, format, type));
}

} // namespace opengl

// Entry point of the loop's co-thread, with C linkage so that code outside this namespace can
// start it by name. It stays in commandLoop() until the shutdown command has been run.
extern "C" void lum64_thr_gl_invoke_command_loop(void)
{
    opengl::FunctionWrapper::commandLoop();
    // A co-thread must never return. The glue does not resume the loop after its last hand-back;
    // if something did, it would get control straight back.
    for (;;)
        opengl::FunctionWrapper::returnToFrontend();
}
