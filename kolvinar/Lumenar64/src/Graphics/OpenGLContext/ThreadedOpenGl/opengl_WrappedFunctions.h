// The command classes of the wrapped GL calls. Most calls pass plain values: their commands are
// instances of three templates over the entry point they replay (arguments by value; a result
// written through the caller's pointer; one argument carried as a ring copy). Calls with more
// to do have classes of their own.
#pragma once

#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <tuple>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "Graphics/OpenGLContext/ThreadedOpenGl/opengl_Command.h"
#include "Graphics/OpenGLContext/opengl_GLFunctions.h"

namespace opengl
{

// Replays (*Ptr)(args...) with the values given to get().
template <auto *Ptr, bool Synced, typename... Args>
class GlCallCommand : public OpenGlCommand
{
public:
    // Synced has to be true wherever an argument points into the caller's memory, as the GLint *
    // of GlGetShaderivCommand does: the pointer is stored as it is, so the caller must stay inside
    // its call until the replay has used it.
    GlCallCommand() : OpenGlCommand(Synced) {}
    static std::shared_ptr<OpenGlCommand> get(Args... args)
    {
        // A function-local static of a template is made once per instantiation, so each pairing of
        // an entry point with its argument types takes one pool number, at its first call, and
        // keeps it.
        static int poolId = OpenGlCommandPool::get().getNextAvailablePool();
        auto command = getFromPool<GlCallCommand>(poolId);
        // A pooled object may still hold the arguments of an earlier call, so get() has to
        // overwrite them before the command is queued.
        command->m_args = std::tuple<Args...>(args...);
        return command;
    }
    void commandToExecute() override
    {
        // Ptr is the address of the entry-point variable, not its value, so the variable is read
        // anew at each replay. When the driver has no such function the call is dropped, and
        // whatever an output argument points at keeps the value the caller gave it.
        if (*Ptr != nullptr)
            std::apply(*Ptr, m_args);
    }

private:
    // Holds pointers by value without what they point at. Input that the caller may free or change
    // after the call belongs in GlDataCommand or in a class that owns a copy.
    std::tuple<Args...> m_args;
};

// Synced: stores (*Ptr)(args...) through the caller's result pointer.
template <auto *Ptr, typename R, typename... Args>
class GlResultCommand : public OpenGlCommand
{
public:
    // Fixed to true, with no template switch: the result goes to a local variable of the wrapper
    // function, which must still exist when the replay writes to it.
    GlResultCommand() : OpenGlCommand(true) {}
    // Callers set *returnValue to a fallback before they queue the command, since the replay may
    // leave it untouched.
    static std::shared_ptr<OpenGlCommand> get(R *returnValue, Args... args)
    {
        static int poolId = OpenGlCommandPool::get().getNextAvailablePool();
        auto command = getFromPool<GlResultCommand>(poolId);
        command->m_args = std::tuple<Args...>(args...);
        command->m_returnValue = returnValue;
        return command;
    }
    void commandToExecute() override
    {
        // Without the entry point nothing is written and the caller's fallback stands:
        // wrGetUniformLocation then returns -1 and wrClientWaitSync returns GL_WAIT_FAILED. The
        // cast allows R to differ from the type the entry point returns.
        if (*Ptr != nullptr)
            *m_returnValue = static_cast<R>(std::apply(*Ptr, m_args));
    }

private:
    std::tuple<Args...> m_args;
    // Points into the stack frame of the waiting caller, so it is good for one replay and must not
    // be read after that.
    R *m_returnValue = nullptr;
};

// Argument I travels as a copy in the ring; the replay passes the copy's address (null for no
// copy) and releases it.
template <auto *Ptr, size_t I, typename... Args>
class GlDataCommand : public OpenGlCommand
{
public:
    // Needs no sync, because the bytes travel in the ring and the caller may reuse its own memory
    // as soon as the wrapper returns.
    GlDataCommand() : OpenGlCommand(false) {}
    static std::shared_ptr<OpenGlCommand> get(PoolBufferPointer data, Args... args)
    {
        static int poolId = OpenGlCommandPool::get().getNextAvailablePool();
        auto command = getFromPool<GlDataCommand>(poolId);
        command->m_args = std::tuple<Args...>(args...);
        // The caller's own pointer must not survive in the tuple, since its memory may be gone by
        // the time of the replay. The wrappers already pass nullptr here; this keeps the rule even
        // if one does not.
        std::get<I>(command->m_args) = nullptr;
        command->m_data = data;
        return command;
    }
    void commandToExecute() override
    {
        using Pointer = std::tuple_element_t<I, std::tuple<Args...>>;
        // The address is looked up at the replay and not in get(), so the command carries just the
        // handle through the queue. The step through const void * is needed because static_cast
        // does not turn a char pointer straight into, say, a const GLfloat *.
        std::get<I>(m_args) = static_cast<Pointer>(
            static_cast<const void *>(m_ringBufferPool.getBufferFromPool(m_data)));
        if (*Ptr != nullptr)
            std::apply(*Ptr, m_args);
        // Comes after the call because GL reads client memory until the call returns. It stands
        // outside the null test so that a missing entry point still gives the block back;
        // otherwise the ring would slowly fill with blocks that no command owns.
        m_ringBufferPool.removeBufferFromPool(m_data);
    }

private:
    std::tuple<Args...> m_args;
    PoolBufferPointer m_data;
};

// Capabilities, render state, textures, framebuffers, bindings.
using GlFinishCommand = GlCallCommand<&ptrFinish, true>;
using GlTextureBarrierCommand = GlCallCommand<&ptrTextureBarrier, false>;
using GlTextureBarrierNVCommand = GlCallCommand<&ptrTextureBarrierNV, false>;
using GlEnableCommand = GlCallCommand<&ptrEnable, false, GLenum>;
using GlDisableCommand = GlCallCommand<&ptrDisable, false, GLenum>;
using GlEnableiCommand = GlCallCommand<&ptrEnablei, false, GLenum, GLuint>;
using GlDisableiCommand = GlCallCommand<&ptrDisablei, false, GLenum, GLuint>;
using GlCullFaceCommand = GlCallCommand<&ptrCullFace, false, GLenum>;
using GlDepthFuncCommand = GlCallCommand<&ptrDepthFunc, false, GLenum>;
using GlDepthMaskCommand = GlCallCommand<&ptrDepthMask, false, GLboolean>;
using GlDepthRangefCommand = GlCallCommand<&ptrDepthRangef, false, GLfloat, GLfloat>;
using GlBlendFuncCommand = GlCallCommand<&ptrBlendFunc, false, GLenum, GLenum>;
using GlBlendFuncSeparateCommand =
    GlCallCommand<&ptrBlendFuncSeparate, false, GLenum, GLenum, GLenum, GLenum>;
using GlBlendColorCommand =
    GlCallCommand<&ptrBlendColor, false, GLfloat, GLfloat, GLfloat, GLfloat>;
using GlPolygonOffsetCommand = GlCallCommand<&ptrPolygonOffset, false, GLfloat, GLfloat>;
using GlLineWidthCommand = GlCallCommand<&ptrLineWidth, false, GLfloat>;
using GlViewportCommand = GlCallCommand<&ptrViewport, false, GLint, GLint, GLsizei, GLsizei>;
using GlScissorCommand = GlCallCommand<&ptrScissor, false, GLint, GLint, GLsizei, GLsizei>;
using GlPixelStoreiCommand = GlCallCommand<&ptrPixelStorei, false, GLenum, GLint>;
using GlReadBufferCommand = GlCallCommand<&ptrReadBuffer, false, GLenum>;
using GlClearCommand = GlCallCommand<&ptrClear, false, GLbitfield>;
using GlClearColorCommand =
    GlCallCommand<&ptrClearColor, false, GLfloat, GLfloat, GLfloat, GLfloat>;
using GlClearDepthfCommand = GlCallCommand<&ptrClearDepthf, false, GLfloat>;
using GlActiveTextureCommand = GlCallCommand<&ptrActiveTexture, false, GLenum>;
using GlBindTextureCommand = GlCallCommand<&ptrBindTexture, false, GLenum, GLuint>;
using GlTexParameteriCommand = GlCallCommand<&ptrTexParameteri, false, GLenum, GLenum, GLint>;
using GlTexParameterfCommand = GlCallCommand<&ptrTexParameterf, false, GLenum, GLenum, GLfloat>;
using GlTextureParameteriCommand =
    GlCallCommand<&ptrTextureParameteri, false, GLuint, GLenum, GLint>;
using GlTextureParameterfCommand =
    GlCallCommand<&ptrTextureParameterf, false, GLuint, GLenum, GLfloat>;
using GlTexStorage2DCommand =
    GlCallCommand<&ptrTexStorage2D, false, GLenum, GLsizei, GLenum, GLsizei, GLsizei>;
using GlTextureStorage2DCommand =
    GlCallCommand<&ptrTextureStorage2D, false, GLuint, GLsizei, GLenum, GLsizei, GLsizei>;
using GlTexStorage2DMultisampleCommand =
    GlCallCommand<&ptrTexStorage2DMultisample, false, GLenum, GLsizei, GLenum, GLsizei, GLsizei,
                  GLboolean>;
using GlTexImage2DMultisampleCommand = GlCallCommand<&ptrTexImage2DMultisample, false, GLenum,
                                                     GLsizei, GLenum, GLsizei, GLsizei, GLboolean>;
using GlTextureStorage2DMultisampleCommand =
    GlCallCommand<&ptrTextureStorage2DMultisample, false, GLuint, GLenum, GLsizei, GLenum, GLsizei,
                  GLsizei, GLboolean>;
using GlCopyTexImage2DCommand = GlCallCommand<&ptrCopyTexImage2D, false, GLenum, GLint, GLenum,
                                              GLint, GLint, GLsizei, GLsizei, GLint>;
using GlBindImageTextureCommand = GlCallCommand<&ptrBindImageTexture, false, GLuint, GLuint, GLint,
                                                GLboolean, GLint, GLenum, GLenum>;
using GlEGLImageTargetTexture2DOESCommand =
    GlCallCommand<&ptrEGLImageTargetTexture2DOES, false, GLenum, void *>;
using GlBindFramebufferCommand = GlCallCommand<&ptrBindFramebuffer, false, GLenum, GLuint>;
using GlBindRenderbufferCommand = GlCallCommand<&ptrBindRenderbuffer, false, GLenum, GLuint>;
using GlRenderbufferStorageCommand =
    GlCallCommand<&ptrRenderbufferStorage, false, GLenum, GLenum, GLsizei, GLsizei>;
using GlFramebufferTexture2DCommand =
    GlCallCommand<&ptrFramebufferTexture2D, false, GLenum, GLenum, GLenum, GLuint, GLint>;
using GlFramebufferRenderbufferCommand =
    GlCallCommand<&ptrFramebufferRenderbuffer, false, GLenum, GLenum, GLenum, GLuint>;
using GlNamedFramebufferTextureCommand =
    GlCallCommand<&ptrNamedFramebufferTexture, false, GLuint, GLenum, GLuint, GLint>;
using GlBlitFramebufferCommand =
    GlCallCommand<&ptrBlitFramebuffer, false, GLint, GLint, GLint, GLint, GLint, GLint, GLint,
                  GLint, GLbitfield, GLenum>;
using GlEGLImageTargetRenderbufferStorageOESCommand =
    GlCallCommand<&ptrEGLImageTargetRenderbufferStorageOES, false, GLenum, void *>;
using GlBindBufferBaseCommand = GlCallCommand<&ptrBindBufferBase, false, GLenum, GLuint, GLuint>;
using GlBindBufferRangeCommand =
    GlCallCommand<&ptrBindBufferRange, false, GLenum, GLuint, GLuint, GLintptr, GLsizeiptr>;
using GlBindVertexArrayCommand = GlCallCommand<&ptrBindVertexArray, false, GLuint>;
using GlVertexAttrib1fCommand = GlCallCommand<&ptrVertexAttrib1f, false, GLuint, GLfloat>;
using GlVertexAttribI4iCommand =
    GlCallCommand<&ptrVertexAttribI4i, false, GLuint, GLint, GLint, GLint, GLint>;
using GlVertexAttribIPointerCommand =
    GlCallCommand<&ptrVertexAttribIPointer, false, GLuint, GLint, GLenum, GLsizei, const void *>;
using GlVertexAttrib4fCommand =
    GlCallCommand<&ptrVertexAttrib4f, false, GLuint, GLfloat, GLfloat, GLfloat, GLfloat>;
using GlMemoryBarrierCommand = GlCallCommand<&ptrMemoryBarrier, false, GLbitfield>;
using GlDeleteSyncCommand = GlCallCommand<&ptrDeleteSync, true, GLsync>;
using GlDebugMessageCallbackCommand =
    GlCallCommand<&ptrDebugMessageCallback, true, GLDEBUGPROCKHR, const void *>;
using GlDebugMessageControlCommand = GlCallCommand<&ptrDebugMessageControl, true, GLenum, GLenum,
                                                   GLenum, GLsizei, const GLuint *, GLboolean>;

// Shaders, programs, uniforms.
using GlAttachShaderCommand = GlCallCommand<&ptrAttachShader, false, GLuint, GLuint>;
using GlDetachShaderCommand = GlCallCommand<&ptrDetachShader, false, GLuint, GLuint>;
using GlCompileShaderCommand = GlCallCommand<&ptrCompileShader, false, GLuint>;
using GlLinkProgramCommand = GlCallCommand<&ptrLinkProgram, false, GLuint>;
using GlDeleteShaderCommand = GlCallCommand<&ptrDeleteShader, false, GLuint>;
using GlDeleteProgramCommand = GlCallCommand<&ptrDeleteProgram, false, GLuint>;
using GlUseProgramCommand = GlCallCommand<&ptrUseProgram, false, GLuint>;
using GlUniform1iCommand = GlCallCommand<&ptrUniform1i, false, GLint, GLint>;
using GlUniform1fCommand = GlCallCommand<&ptrUniform1f, false, GLint, GLfloat>;
using GlUniform2iCommand = GlCallCommand<&ptrUniform2i, false, GLint, GLint, GLint>;
using GlUniform2fCommand = GlCallCommand<&ptrUniform2f, false, GLint, GLfloat, GLfloat>;
using GlUniform4iCommand = GlCallCommand<&ptrUniform4i, false, GLint, GLint, GLint, GLint, GLint>;
using GlUniform4fCommand =
    GlCallCommand<&ptrUniform4f, false, GLint, GLfloat, GLfloat, GLfloat, GLfloat>;
using GlUniform3fvCommand = GlDataCommand<&ptrUniform3fv, 2, GLint, GLsizei, const GLfloat *>;
using GlUniform4fvCommand = GlDataCommand<&ptrUniform4fv, 2, GLint, GLsizei, const GLfloat *>;
using GlUniformBlockBindingCommand =
    GlCallCommand<&ptrUniformBlockBinding, false, GLuint, GLuint, GLuint>;
using GlProgramParameteriCommand =
    GlCallCommand<&ptrProgramParameteri, false, GLuint, GLenum, GLint>;
using GlCreateShaderCommand = GlResultCommand<&ptrCreateShader, GLuint, GLenum>;
using GlCreateProgramCommand = GlResultCommand<&ptrCreateProgram, GLuint>;
using GlGetShaderivCommand = GlCallCommand<&ptrGetShaderiv, true, GLuint, GLenum, GLint *>;
using GlGetProgramivCommand = GlCallCommand<&ptrGetProgramiv, true, GLuint, GLenum, GLint *>;
using GlGetShaderInfoLogCommand =
    GlCallCommand<&ptrGetShaderInfoLog, true, GLuint, GLsizei, GLsizei *, GLchar *>;
using GlGetProgramInfoLogCommand =
    GlCallCommand<&ptrGetProgramInfoLog, true, GLuint, GLsizei, GLsizei *, GLchar *>;
using GlGetUniformLocationCommand =
    GlResultCommand<&ptrGetUniformLocation, GLint, GLuint, const GLchar *>;
using GlGetUniformBlockIndexCommand =
    GlResultCommand<&ptrGetUniformBlockIndex, GLuint, GLuint, const GLchar *>;
using GlGetActiveUniformBlockivCommand =
    GlCallCommand<&ptrGetActiveUniformBlockiv, true, GLuint, GLuint, GLenum, GLint *>;
using GlGetUniformIndicesCommand =
    GlCallCommand<&ptrGetUniformIndices, true, GLuint, GLsizei, const GLchar *const *, GLuint *>;
using GlGetActiveUniformsivCommand =
    GlCallCommand<&ptrGetActiveUniformsiv, true, GLuint, GLsizei, const GLuint *, GLenum, GLint *>;
using GlGetProgramBinaryCommand =
    GlCallCommand<&ptrGetProgramBinary, true, GLuint, GLsizei, GLsizei *, GLenum *, void *>;
using GlProgramBinaryCommand =
    GlDataCommand<&ptrProgramBinary, 2, GLuint, GLenum, const void *, GLsizei>;

// Object creation and queries. Name generation runs ahead of queued work (the priority queue);
// the queries and the fence calls run in order behind it.
using GlGetErrorCommand = GlResultCommand<&ptrGetError, GLenum>;
using GlCheckFramebufferStatusCommand = GlResultCommand<&ptrCheckFramebufferStatus, GLenum, GLenum>;
using GlGetFloatvCommand = GlCallCommand<&ptrGetFloatv, true, GLenum, GLfloat *>;
using GlGetIntegervCommand = GlCallCommand<&ptrGetIntegerv, true, GLenum, GLint *>;
using GlGetStringCommand = GlResultCommand<&ptrGetString, const GLubyte *, GLenum>;
using GlGetStringiCommand = GlResultCommand<&ptrGetStringi, const GLubyte *, GLenum, GLuint>;
using GlGenTexturesCommand = GlCallCommand<&ptrGenTextures, true, GLsizei, GLuint *>;
using GlGenBuffersCommand = GlCallCommand<&ptrGenBuffers, true, GLsizei, GLuint *>;
using GlGenFramebuffersCommand = GlCallCommand<&ptrGenFramebuffers, true, GLsizei, GLuint *>;
using GlGenRenderbuffersCommand = GlCallCommand<&ptrGenRenderbuffers, true, GLsizei, GLuint *>;
using GlGenVertexArraysCommand = GlCallCommand<&ptrGenVertexArrays, true, GLsizei, GLuint *>;
using GlCreateTexturesCommand = GlCallCommand<&ptrCreateTextures, true, GLenum, GLsizei, GLuint *>;
using GlCreateBuffersCommand = GlCallCommand<&ptrCreateBuffers, true, GLsizei, GLuint *>;
using GlCreateFramebuffersCommand = GlCallCommand<&ptrCreateFramebuffers, true, GLsizei, GLuint *>;
using GlFenceSyncCommand = GlResultCommand<&ptrFenceSync, GLsync, GLenum, GLbitfield>;
using GlClientWaitSyncCommand =
    GlResultCommand<&ptrClientWaitSync, GLenum, GLsync, GLbitfield, GLuint64>;
using GlMapBufferCommand = GlCallCommand<&ptrMapBuffer, false, GLenum, GLenum>;

// Calls carrying data.
using GlBufferDataCommand =
    GlDataCommand<&ptrBufferData, 2, GLenum, GLsizeiptr, const void *, GLenum>;
using GlBufferSubDataCommand =
    GlDataCommand<&ptrBufferSubData, 3, GLenum, GLintptr, GLsizeiptr, const void *>;
using GlBufferStorageCommand =
    GlDataCommand<&ptrBufferStorage, 2, GLenum, GLsizeiptr, const void *, GLbitfield>;
using GlTexImage2DCommand = GlDataCommand<&ptrTexImage2D, 8, GLenum, GLint, GLint, GLsizei, GLsizei,
                                          GLint, GLenum, GLenum, const void *>;
using GlTexSubImage2DUnbufferedCommand =
    GlDataCommand<&ptrTexSubImage2D, 8, GLenum, GLint, GLint, GLint, GLsizei, GLsizei, GLenum,
                  GLenum, const void *>;
using GlTextureSubImage2DUnbufferedCommand =
    GlDataCommand<&ptrTextureSubImage2D, 8, GLuint, GLint, GLint, GLint, GLsizei, GLsizei, GLenum,
                  GLenum, const void *>;
using GlClearBufferfvCommand = GlDataCommand<&ptrClearBufferfv, 2, GLenum, GLint, const GLfloat *>;
using GlDrawBuffersCommand = GlDataCommand<&ptrDrawBuffers, 1, GLsizei, const GLenum *>;
using GlInvalidateFramebufferCommand =
    GlDataCommand<&ptrInvalidateFramebuffer, 2, GLenum, GLsizei, const GLenum *>;
using GlDeleteTexturesCommand = GlDataCommand<&ptrDeleteTextures, 1, GLsizei, const GLuint *>;
using GlDeleteBuffersCommand = GlDataCommand<&ptrDeleteBuffers, 1, GLsizei, const GLuint *>;
using GlDeleteFramebuffersCommand =
    GlDataCommand<&ptrDeleteFramebuffers, 1, GLsizei, const GLuint *>;
using GlDeleteRenderbuffersCommand =
    GlDataCommand<&ptrDeleteRenderbuffers, 1, GLsizei, const GLuint *>;
using GlDeleteVertexArraysCommand =
    GlDataCommand<&ptrDeleteVertexArrays, 1, GLsizei, const GLuint *>;
using GlVertexAttrib4fvCommand = GlDataCommand<&ptrVertexAttrib4fv, 1, GLuint, const GLfloat *>;

// Buffered vertex mode: pointers are offsets into the bound array buffer.
using GlVertexAttribPointerBufferedCommand =
    GlCallCommand<&ptrVertexAttribPointer, false, GLuint, GLint, GLenum, GLboolean, GLsizei,
                  const void *>;
using GlDrawArraysCommand = GlCallCommand<&ptrDrawArrays, false, GLenum, GLint, GLsizei>;
using GlDrawRangeElementsBaseVertexCommand =
    GlCallCommand<&ptrDrawRangeElementsBaseVertex, false, GLenum, GLuint, GLuint, GLsizei, GLenum,
                  const void *, GLint>;
using GlFlushMappedBufferRangeCommand =
    GlCallCommand<&ptrFlushMappedBufferRange, false, GLenum, GLintptr, GLsizeiptr>;

// Records the binding on the loop's side once GL has it.
class GlBindBufferCommand : public OpenGlCommand
{
public:
    GlBindBufferCommand() : OpenGlCommand(false) {}
    // wrBindBuffer writes m_boundBuffers itself before it queues this command, so the producer's
    // map is ahead of the loop's by the binds still waiting in the queue.
    static std::shared_ptr<OpenGlCommand> get(GLenum target, GLuint buffer);
    void commandToExecute() override;

    // Buffer last bound to each target, as the producer asked and as the loop made it.
    static std::unordered_map<unsigned int, unsigned int> m_boundBuffers;
    // Kept apart from m_boundBuffers because an unordered_map may not be written by one thread
    // while another uses it. Code that runs in a replay should look here, and the wr functions
    // should look in the other map.
    static std::unordered_map<unsigned int, unsigned int> m_boundBuffersRender;

private:
    GLenum m_target = 0;
    GLuint m_buffer = 0;
};

// Owns the source strings; GL gets them zero-terminated.
class GlShaderSourceCommand : public OpenGlCommand
{
public:
    GlShaderSourceCommand() : OpenGlCommand(false) {}
    // strings is a non-const reference, so a caller should not count on its contents afterwards.
    // wrShaderSource passes a local vector that it drops right after the call.
    static std::shared_ptr<OpenGlCommand> get(GLuint shader, std::vector<std::string> &strings);
    void commandToExecute() override;

private:
    GLuint m_shader = 0;
    // The command is not synced, so the text must live here until the replay; the caller may free
    // its sources once glShaderSource has returned.
    std::vector<std::string> m_strings;
    // Addresses into m_strings. A short std::string usually keeps its characters inside the object
    // itself, so moving or resizing m_strings makes these stale and they have to be taken again.
    std::vector<const GLchar *> m_pointers;
};

// Has a class of its own because of the name: a plain GlCallCommand would carry the caller's
// pointer into a replay that happens after the caller has moved on.
class GlBindAttribLocationCommand : public OpenGlCommand
{
public:
    GlBindAttribLocationCommand() : OpenGlCommand(false) {}
    static std::shared_ptr<OpenGlCommand> get(GLuint program, GLuint index, const GLchar *name);
    void commandToExecute() override;

private:
    GLuint m_program = 0;
    GLuint m_index = 0;
    // A std::string, so the characters are owned by the command and end in the zero that
    // glBindAttribLocation looks for.
    std::string m_name;
};

// Client vertex arrays: the attribute state mirrored on the producer's side and on the loop's.
class GlVertexAttribPointerManager
{
public:
    // One attribute as glVertexAttribPointer describes it, plus its enable state. Both sides use
    // the same layout, each in a map of its own.
    struct VertexAttributeData
    {
        GLuint m_index = 0;
        GLint m_size = 0;
        GLenum m_type = 0;
        GLboolean m_normalized = 0;
        GLsizei m_stride = 0;
        // In unbuffered mode this is an address in the producer's memory. At a draw what counts is
        // its distance from the smallest pointer: with a smallest pointer of 1000 and this one at
        // 1012, the attribute lies 12 bytes into the copied block.
        const void *m_pointer = nullptr;
        bool m_enabled = false;
        // Marks an attribute whose GL pointer has to be set again even though the block stayed
        // where it was.
        bool m_updated = false;
    };
    using Map = std::unordered_map<int, VertexAttributeData>;

    // This group is the producer's side. The wrappers call it before they queue the matching
    // command, because a draw that follows at once sizes its vertex copy from this state without
    // waiting for the loop.
    static void enableVertexAttributeIndex(GLuint index);
    static void disableVertexAttributeIndex(GLuint index);
    static void update(GLuint index, GLint size, GLenum type, GLboolean normalized, GLsizei stride,
                       const void *pointer);
    // Start of the vertex copy made for a draw. While it is null, wrDrawArrays and wrDrawElements
    // have no vertices to copy and queue their command without a vertex block.
    static const void *getSmallestPtr()
    {
        return smallestDataPtr;
    }
    // One stride stands for the whole vertex. The draws copy vertex count times this value from
    // the smallest pointer on, which fits attributes interleaved in a single array: 10 vertices
    // with a stride of 32 make a block of 320 bytes.
    static GLsizei getStride();

    // The group with Render in its names is for the loop's side and belongs in replays. It
    // describes the attributes as of the command being run, which can be several draws behind the
    // producer.
    static void enableVertexAttributeIndexRender(GLuint index);
    static void disableVertexAttributeIndexRender(GLuint index);
    static void updateRender(GLuint index, GLint size, GLenum type, GLboolean normalized,
                             GLsizei stride, const void *pointer);
    // The replay needs the smallest pointer that held when the draw was queued, and the producer
    // may have moved its own since then. That is why the loop keeps a second one.
    static const void *getSmallestPtrRender()
    {
        return smallestDataPtrRender;
    }
    static Map &getVertexAttributesRender()
    {
        return m_vertexAttributePointersRender;
    }

    // Forgets every attribute (a new context or a new game).
    static void reset();
    // Separate from reset() because the two maps belong to different threads: setThreadedMode
    // clears the producer's map directly and leaves the loop's to ResetRenderMirrorsCommand.
    static void resetRender();

    // Points GL's enabled attributes into block, all of them when the block or the smallest
    // pointer moved since the last draw, else those updated since.
    static void pointAttributesRender(const char *block);

private:
    // Takes the map as an argument so that the same search serves the producer's map and the
    // loop's.
    static const void *updatedSmallestPtr(const Map &map);

    static Map m_vertexAttributePointers;
    static const void *smallestDataPtr;
    static Map m_vertexAttributePointersRender;
    static const void *smallestDataPtrRender;
    // For client arrays GL keeps plain addresses. When a draw's block begins at another place in
    // the ring, the pointers set for the last draw are stale even for attributes that nobody
    // changed, so the place of the last block has to be remembered.
    static const char *lastBlockRender;
    // The offsets into a block are measured from the smallest pointer, so a change of it shifts
    // them all, even inside a block that did not move.
    static const void *lastSmallestRender;
};

// Queued while m_fastVertexAttributes is false. It carries the description of the attribute and no
// vertex bytes: how many vertices are needed is known only at the draw, which brings the copy.
class GlVertexAttribPointerUnbufferedCommand : public OpenGlCommand
{
public:
    GlVertexAttribPointerUnbufferedCommand() : OpenGlCommand(false) {}
    static std::shared_ptr<OpenGlCommand> get(GLuint index, GLint size, GLenum type,
                                              GLboolean normalized, GLsizei stride,
                                              const void *pointer);
    void commandToExecute() override;

private:
    GLuint m_index = 0;
    GLint m_size = 0;
    GLenum m_type = 0;
    GLboolean m_normalized = 0;
    GLsizei m_stride = 0;
    // Must not be read through during the replay, since the producer may have rewritten or freed
    // that memory. It serves to work out offsets against the smallest pointer.
    const void *m_pointer = nullptr;
};

// wrEnableVertexAttribArray marks the producer's mirror and then queues this, so that the loop's
// side changes at the same point in the order of commands as it did for the producer.
class GlEnableVertexAttribArrayCommand : public OpenGlCommand
{
public:
    GlEnableVertexAttribArrayCommand() : OpenGlCommand(false) {}
    static std::shared_ptr<OpenGlCommand> get(GLuint index);
    void commandToExecute() override;

private:
    GLuint m_index = 0;
};

// The counterpart of the enable command, kept in the same queue so that enables, disables and
// draws keep their order.
class GlDisableVertexAttribArrayCommand : public OpenGlCommand
{
public:
    GlDisableVertexAttribArrayCommand() : OpenGlCommand(false) {}
    static std::shared_ptr<OpenGlCommand> get(GLuint index);
    void commandToExecute() override;

private:
    GLuint m_index = 0;
};

// A draw from client memory. The vertices come with the command as a ring block, so the producer
// may refill its arrays for the next draw while this one still waits.
class GlDrawArraysUnbufferedCommand : public OpenGlCommand
{
public:
    GlDrawArraysUnbufferedCommand() : OpenGlCommand(false) {}
    static std::shared_ptr<OpenGlCommand> get(GLenum mode, GLint first, GLsizei count,
                                              PoolBufferPointer data);
    void commandToExecute() override;

    // The vertex block GL reads this class's draws from when they carry no copy of their own;
    // made at the first such draw, so that a process that never runs the threaded renderer does
    // not zero it at load.
    static std::vector<char> &attribsData();

private:
    GLenum m_mode = 0;
    // Still right against the copied block, because the block starts at vertex 0 and not at first.
    // With first 4, count 6 and stride 32 the block has 320 bytes, and GL starts reading at byte
    // 128.
    GLint m_first = 0;
    GLsizei m_count = 0;
    // Not valid when the producer had no attribute pointer or nothing to draw.
    PoolBufferPointer m_data;
};

// Carries up to two ring blocks, which wrDrawElements makes in a fixed order: the vertices and
// then the indices.
class GlDrawElementsUnbufferedCommand : public OpenGlCommand
{
public:
    GlDrawElementsUnbufferedCommand() : OpenGlCommand(false) {}
    static std::shared_ptr<OpenGlCommand> get(GLenum mode, GLsizei count, GLenum type,
                                              PoolBufferPointer indices, PoolBufferPointer data);
    void commandToExecute() override;

    // A block apart from the one of GlDrawArraysUnbufferedCommand, so vertices placed there for
    // one kind of draw are not seen by the other.
    static std::vector<char> &attribsData();

private:
    GLenum m_mode = 0;
    // May be 0 while m_data is valid: wrDrawElements queues such a command when the ring had no
    // room for the indices, just to have the vertex block given back. Releasing the blocks must
    // therefore not depend on there being something to draw.
    GLsizei m_count = 0;
    GLenum m_type = 0;
    PoolBufferPointer m_indices;
    PoolBufferPointer m_data;
};

// Buffer mappings and pixel reads.
class GlMapBufferRangeCommand : public OpenGlCommand
{
public:
    // Synced because the caller needs the address before it can go on. wrMapBufferRange takes this
    // slow way for mappings that neither of the two asynchronous classes handles.
    GlMapBufferRangeCommand() : OpenGlCommand(true) {}
    static std::shared_ptr<OpenGlCommand> get(GLenum target, GLintptr offset, GLsizeiptr length,
                                              GLbitfield access, void **returnValue);
    void commandToExecute() override;

private:
    GLenum m_target = 0;
    GLintptr m_offset = 0;
    GLsizeiptr m_length = 0;
    GLbitfield m_access = 0;
    // Address of a local in wrMapBufferRange, which is null until the replay writes the mapping
    // there.
    void **m_returnValue = nullptr;
};

// The bytes of the last asynchronous read mapping of each pixel-pack buffer. Each buffer has two
// shadows: the loop copies into the back one, the caller reads the front one; a map by the caller
// swaps them when the back one holds newer bytes.
class GlMapBufferRangeReadAsyncCommand : public OpenGlCommand
{
public:
    // Not synced: the caller gets the front shadow at once. What it reads may therefore come from
    // an earlier mapping of the same buffer, which is the price of not waiting for GL.
    GlMapBufferRangeReadAsyncCommand() : OpenGlCommand(false) {}
    static std::shared_ptr<OpenGlCommand> get(GLenum target, GLintptr offset, GLsizeiptr length,
                                              GLbitfield access);
    void commandToExecute() override;

    struct Shadows
    {
        std::shared_ptr<std::vector<char>> front;
        std::shared_ptr<std::vector<char>> back;
        // True while the back shadow holds bytes the caller has not been given. If the caller maps
        // twice before the loop has copied again, the flag is still false at the second map, and
        // the same front comes back instead of an older back.
        bool fresh = false;
    };
    // Producer: the front shadow of buffer, at least length bytes.
    static char *mapFront(unsigned int buffer, size_t length);
    static void reset();

    // Keyed by the buffer's name and not by its target, since a renderer that alternates
    // pixel-pack buffers binds several of them to the one target.
    static std::unordered_map<int, Shadows> m_data;
    // The caller swaps shadows on its thread while the loop fills them on its own, so access to
    // m_data has to hold this lock.
    static std::mutex m_mapMutex;

private:
    GLenum m_target = 0;
    GLintptr m_offset = 0;
    GLsizeiptr m_length = 0;
    GLbitfield m_access = 0;
};

// Carries the bytes of a write mapping to GL after the caller is done with them. The caller writes
// into a shadow, and wrUnmapBuffer copies that into the ring and queues this command.
class GlMapBufferRangeWriteAsyncCommand : public OpenGlCommand
{
public:
    // wrMapBufferRange compares for equality, so one more bit turns the mapping into a synced one.
    // The two bits make 0x22; adding GL_MAP_INVALIDATE_RANGE_BIT gives 0x26, which does not match.
    static constexpr GLbitfield WRITE_ACCESS_ASYNC = GL_MAP_WRITE_BIT | GL_MAP_UNSYNCHRONIZED_BIT;

    GlMapBufferRangeWriteAsyncCommand() : OpenGlCommand(false) {}
    static std::shared_ptr<OpenGlCommand> get(GLenum target, GLintptr offset, GLsizeiptr length,
                                              GLbitfield access, PoolBufferPointer data);
    void commandToExecute() override;

    // Called at the map for the address the caller writes to, and again at the unmap with the same
    // target and length to find those bytes. The second call must return the same block with its
    // contents untouched.
    static std::shared_ptr<std::vector<char>> getData(unsigned int target, size_t length);
    // There is a single slot, so it remembers one open write mapping. That mapping has to be
    // unmapped before another asynchronous one is opened.
    static void setTemp(GLenum target, GLintptr offset, GLsizeiptr length, GLbitfield access);
    static GLenum getTempTarget()
    {
        return m_targetTemp;
    }
    static GLintptr getTempOffset()
    {
        return m_offsetTemp;
    }
    static GLsizeiptr getTempLength()
    {
        return m_lengthTemp;
    }
    static GLbitfield getTempAccess()
    {
        return m_accessTemp;
    }
    static void reset();

private:
    // Keyed by target, and kept between mappings so that a buffer written each frame does not need
    // a new block each time.
    static std::unordered_map<int, std::shared_ptr<std::vector<char>>> m_TempData;
    static GLenum m_targetTemp;
    static GLintptr m_offsetTemp;
    static GLsizeiptr m_lengthTemp;
    // Doubles as the sign that a mapping is open: wrUnmapBuffer looks for WRITE_ACCESS_ASYNC here
    // and then sets it to 0, so a later unmap does not send the bytes again.
    static GLbitfield m_accessTemp;

    GLenum m_target = 0;
    GLintptr m_offset = 0;
    GLsizeiptr m_length = 0;
    GLbitfield m_access = 0;
    // A copy and not the shadow itself, because the caller may map the target again and overwrite
    // the shadow before this command has run.
    PoolBufferPointer m_data;
};

// Not synced, so what glUnmapBuffer returns never reaches the caller; wrUnmapBuffer answers
// GL_TRUE by itself.
class GlUnmapBufferAsyncCommand : public OpenGlCommand
{
public:
    GlUnmapBufferAsyncCommand() : OpenGlCommand(false) {}
    static std::shared_ptr<OpenGlCommand> get(GLenum target);
    void commandToExecute() override;

private:
    GLenum m_target = 0;
};

using GlReadPixelsCommand =
    GlCallCommand<&ptrReadPixels, true, GLint, GLint, GLsizei, GLsizei, GLenum, GLenum, void *>;

// A read into the bound pixel-pack buffer. No memory of the caller takes part, so nothing has to
// wait, unlike GlReadPixelsCommand, which writes to the caller's pixels.
class GlReadPixelsAsyncCommand : public OpenGlCommand
{
public:
    GlReadPixelsAsyncCommand() : OpenGlCommand(false) {}
    static std::shared_ptr<OpenGlCommand> get(GLint x, GLint y, GLsizei width, GLsizei height,
                                              GLenum format, GLenum type);
    void commandToExecute() override;

    static GLuint getBoundBuffer()
    {
        return m_readPixelsBoundBuffer;
    }
    static void setBoundBuffer(GLuint buffer)
    {
        m_readPixelsBoundBuffer = buffer;
    }

private:
    // Producer's note of the buffer the last such read went to. wrMapBufferRange compares it with
    // the bound one: after a read into buffer 5, mapping 5 is synced so that it shows this read,
    // while mapping 6 is served from the shadows.
    static GLuint m_readPixelsBoundBuffer;

    GLint m_x = 0;
    GLint m_y = 0;
    GLsizei m_width = 0;
    GLsizei m_height = 0;
    GLenum m_format = 0;
    GLenum m_type = 0;
};

// Forgets the loop's mirrors: queued so that it runs after every earlier command.
class ResetRenderMirrorsCommand : public OpenGlCommand
{
public:
    // Not synced, since the producer never looks at the loop's mirrors and can queue its next
    // calls at once. In direct mode setThreadedMode runs the command on the spot instead.
    ResetRenderMirrorsCommand() : OpenGlCommand(false) {}
    static std::shared_ptr<OpenGlCommand> get();
    void commandToExecute() override;
};

} // namespace opengl
