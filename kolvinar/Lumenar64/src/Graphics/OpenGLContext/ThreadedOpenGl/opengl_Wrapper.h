// The renderer's only way to GL. Every wr<Name> takes the arguments of gl<Name>. In direct mode
// it calls the table's entry point at once (an entry that a lookup by name left null makes the
// call do nothing and answer a neutral value). In threaded mode the renderer runs on an
// emulation thread of its own: each call becomes a command that the command loop runs on the
// frontend's thread, where the GL context is current. Calls that answer something wait for the
// loop; the others return once the command is queued, with any client memory they pass copied.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "Graphics/OpenGLContext/ThreadedOpenGl/opengl_WrappedFunctions.h"
#include "Graphics/OpenGLContext/opengl_GLFunctions.h"

// Set by the command loop just before it hands control back for the last time.
extern bool threaded_gl_safe_shutdown;
// Entry of the co-thread that runs the command loop.
extern "C" void lum64_thr_gl_invoke_command_loop(void);

// The calls that pass plain values: X queues in order, P runs ahead of queued work.
// (Enable and Disable take the state machine's capability index, not a GL enumerant.)
#define OPENGL_PLAIN_CALLS(X, P)                                                                   \
    X(Finish, (), ())                                                                              \
    X(TextureBarrier, (), ())                                                                      \
    X(TextureBarrierNV, (), ())                                                                    \
    X(Enable, (GLenum cap), (cap))                                                                 \
    X(Disable, (GLenum cap), (cap))                                                                \
    X(Enablei, (GLenum target, GLuint index), (target, index))                                     \
    X(Disablei, (GLenum target, GLuint index), (target, index))                                    \
    X(CullFace, (GLenum mode), (mode))                                                             \
    X(DepthFunc, (GLenum func), (func))                                                            \
    X(DepthMask, (GLboolean flag), (flag))                                                         \
    X(DepthRangef, (GLfloat n, GLfloat f), (n, f))                                                 \
    X(BlendFunc, (GLenum sfactor, GLenum dfactor), (sfactor, dfactor))                             \
    X(BlendFuncSeparate, (GLenum srcRGB, GLenum dstRGB, GLenum srcAlpha, GLenum dstAlpha),         \
      (srcRGB, dstRGB, srcAlpha, dstAlpha))                                                        \
    X(BlendColor, (GLfloat red, GLfloat green, GLfloat blue, GLfloat alpha),                       \
      (red, green, blue, alpha))                                                                   \
    X(PolygonOffset, (GLfloat factor, GLfloat units), (factor, units))                             \
    X(LineWidth, (GLfloat width), (width))                                                         \
    X(Viewport, (GLint x, GLint y, GLsizei width, GLsizei height), (x, y, width, height))          \
    X(Scissor, (GLint x, GLint y, GLsizei width, GLsizei height), (x, y, width, height))           \
    X(ReadBuffer, (GLenum src), (src))                                                             \
    X(Clear, (GLbitfield mask), (mask))                                                            \
    X(ClearColor, (GLfloat red, GLfloat green, GLfloat blue, GLfloat alpha),                       \
      (red, green, blue, alpha))                                                                   \
    X(ClearDepthf, (GLfloat d), (d))                                                               \
    X(ActiveTexture, (GLenum texture), (texture))                                                  \
    X(BindTexture, (GLenum target, GLuint texture), (target, texture))                             \
    X(TexParameteri, (GLenum target, GLenum pname, GLint param), (target, pname, param))           \
    X(TexParameterf, (GLenum target, GLenum pname, GLfloat param), (target, pname, param))         \
    X(TextureParameteri, (GLuint texture, GLenum pname, GLint param), (texture, pname, param))     \
    X(TextureParameterf, (GLuint texture, GLenum pname, GLfloat param), (texture, pname, param))   \
    X(TexStorage2D,                                                                                \
      (GLenum target, GLsizei levels, GLenum internalformat, GLsizei width, GLsizei height),       \
      (target, levels, internalformat, width, height))                                             \
    X(TextureStorage2D,                                                                            \
      (GLuint texture, GLsizei levels, GLenum internalformat, GLsizei width, GLsizei height),      \
      (texture, levels, internalformat, width, height))                                            \
    X(TexStorage2DMultisample,                                                                     \
      (GLenum target, GLsizei samples, GLenum internalformat, GLsizei width, GLsizei height,       \
       GLboolean fixedsamplelocations),                                                            \
      (target, samples, internalformat, width, height, fixedsamplelocations))                      \
    X(TexImage2DMultisample,                                                                       \
      (GLenum target, GLsizei samples, GLenum internalformat, GLsizei width, GLsizei height,       \
       GLboolean fixedsamplelocations),                                                            \
      (target, samples, internalformat, width, height, fixedsamplelocations))                      \
    X(TextureStorage2DMultisample,                                                                 \
      (GLuint texture, GLenum target, GLsizei samples, GLenum internalformat, GLsizei width,       \
       GLsizei height, GLboolean fixedsamplelocations),                                            \
      (texture, target, samples, internalformat, width, height, fixedsamplelocations))             \
    X(CopyTexImage2D,                                                                              \
      (GLenum target, GLint level, GLenum internalformat, GLint x, GLint y, GLsizei width,         \
       GLsizei height, GLint border),                                                              \
      (target, level, internalformat, x, y, width, height, border))                                \
    X(BindImageTexture,                                                                            \
      (GLuint unit, GLuint texture, GLint level, GLboolean layered, GLint layer, GLenum access,    \
       GLenum format),                                                                             \
      (unit, texture, level, layered, layer, access, format))                                      \
    X(EGLImageTargetTexture2DOES, (GLenum target, void *image), (target, image))                   \
    X(BindFramebuffer, (GLenum target, GLuint framebuffer), (target, framebuffer))                 \
    X(BindRenderbuffer, (GLenum target, GLuint renderbuffer), (target, renderbuffer))              \
    X(RenderbufferStorage, (GLenum target, GLenum internalformat, GLsizei width, GLsizei height),  \
      (target, internalformat, width, height))                                                     \
    X(FramebufferTexture2D,                                                                        \
      (GLenum target, GLenum attachment, GLenum textarget, GLuint texture, GLint level),           \
      (target, attachment, textarget, texture, level))                                             \
    X(FramebufferRenderbuffer,                                                                     \
      (GLenum target, GLenum attachment, GLenum renderbuffertarget, GLuint renderbuffer),          \
      (target, attachment, renderbuffertarget, renderbuffer))                                      \
    X(NamedFramebufferTexture,                                                                     \
      (GLuint framebuffer, GLenum attachment, GLuint texture, GLint level),                        \
      (framebuffer, attachment, texture, level))                                                   \
    X(BlitFramebuffer,                                                                             \
      (GLint srcX0, GLint srcY0, GLint srcX1, GLint srcY1, GLint dstX0, GLint dstY0, GLint dstX1,  \
       GLint dstY1, GLbitfield mask, GLenum filter),                                               \
      (srcX0, srcY0, srcX1, srcY1, dstX0, dstY0, dstX1, dstY1, mask, filter))                      \
    X(EGLImageTargetRenderbufferStorageOES, (GLenum target, void *image), (target, image))         \
    X(BindBufferBase, (GLenum target, GLuint index, GLuint buffer), (target, index, buffer))       \
    X(BindBufferRange,                                                                             \
      (GLenum target, GLuint index, GLuint buffer, GLintptr offset, GLsizeiptr size),              \
      (target, index, buffer, offset, size))                                                       \
    X(BindVertexArray, (GLuint array), (array))                                                    \
    X(VertexAttrib1f, (GLuint index, GLfloat x), (index, x))                                       \
    X(VertexAttrib4f, (GLuint index, GLfloat x, GLfloat y, GLfloat z, GLfloat w),                  \
      (index, x, y, z, w))                                                                         \
    X(VertexAttribI4i, (GLuint index, GLint x, GLint y, GLint z, GLint w), (index, x, y, z, w))    \
    /* the pointer an offset into the bound buffer */                                              \
    X(VertexAttribIPointer,                                                                        \
      (GLuint index, GLint size, GLenum type, GLsizei stride, const void *pointer),                \
      (index, size, type, stride, pointer))                                                        \
    X(MemoryBarrier, (GLbitfield barriers), (barriers))                                            \
    X(DeleteSync, (GLsync sync), (sync))                                                           \
    X(DebugMessageCallback, (GLDEBUGPROCKHR callback, const void *userParam),                      \
      (callback, userParam))                                                                       \
    X(DebugMessageControl,                                                                         \
      (GLenum source, GLenum type, GLenum severity, GLsizei count, const GLuint *ids,              \
       GLboolean enabled),                                                                         \
      (source, type, severity, count, ids, enabled))                                               \
    X(AttachShader, (GLuint program, GLuint shader), (program, shader))                            \
    X(DetachShader, (GLuint program, GLuint shader), (program, shader))                            \
    X(CompileShader, (GLuint shader), (shader))                                                    \
    X(LinkProgram, (GLuint program), (program))                                                    \
    X(DeleteShader, (GLuint shader), (shader))                                                     \
    X(DeleteProgram, (GLuint program), (program))                                                  \
    X(UseProgram, (GLuint program), (program))                                                     \
    X(Uniform1i, (GLint location, GLint v0), (location, v0))                                       \
    X(Uniform1f, (GLint location, GLfloat v0), (location, v0))                                     \
    X(Uniform2i, (GLint location, GLint v0, GLint v1), (location, v0, v1))                         \
    X(Uniform2f, (GLint location, GLfloat v0, GLfloat v1), (location, v0, v1))                     \
    X(Uniform4i, (GLint location, GLint v0, GLint v1, GLint v2, GLint v3),                         \
      (location, v0, v1, v2, v3))                                                                  \
    X(Uniform4f, (GLint location, GLfloat v0, GLfloat v1, GLfloat v2, GLfloat v3),                 \
      (location, v0, v1, v2, v3))                                                                  \
    X(UniformBlockBinding, (GLuint program, GLuint uniformBlockIndex, GLuint uniformBlockBinding), \
      (program, uniformBlockIndex, uniformBlockBinding))                                           \
    X(ProgramParameteri, (GLuint program, GLenum pname, GLint value), (program, pname, value))     \
    X(GetShaderiv, (GLuint shader, GLenum pname, GLint * params), (shader, pname, params))         \
    X(GetProgramiv, (GLuint program, GLenum pname, GLint * params), (program, pname, params))      \
    X(GetShaderInfoLog, (GLuint shader, GLsizei bufSize, GLsizei * length, GLchar * infoLog),      \
      (shader, bufSize, length, infoLog))                                                          \
    X(GetProgramInfoLog, (GLuint program, GLsizei bufSize, GLsizei * length, GLchar * infoLog),    \
      (program, bufSize, length, infoLog))                                                         \
    X(GetActiveUniformBlockiv,                                                                     \
      (GLuint program, GLuint uniformBlockIndex, GLenum pname, GLint * params),                    \
      (program, uniformBlockIndex, pname, params))                                                 \
    X(GetUniformIndices,                                                                           \
      (GLuint program, GLsizei uniformCount, const GLchar *const *uniformNames,                    \
       GLuint *uniformIndices),                                                                    \
      (program, uniformCount, uniformNames, uniformIndices))                                       \
    X(GetActiveUniformsiv,                                                                         \
      (GLuint program, GLsizei uniformCount, const GLuint *uniformIndices, GLenum pname,           \
       GLint *params),                                                                             \
      (program, uniformCount, uniformIndices, pname, params))                                      \
    X(GetProgramBinary,                                                                            \
      (GLuint program, GLsizei bufSize, GLsizei * length, GLenum * binaryFormat, void *binary),    \
      (program, bufSize, length, binaryFormat, binary))                                            \
    X(GetFloatv, (GLenum pname, GLfloat * data), (pname, data))                                    \
    X(GetIntegerv, (GLenum pname, GLint * data), (pname, data))                                    \
    P(GenTextures, (GLsizei n, GLuint * textures), (n, textures))                                  \
    P(GenBuffers, (GLsizei n, GLuint * buffers), (n, buffers))                                     \
    P(GenFramebuffers, (GLsizei n, GLuint * framebuffers), (n, framebuffers))                      \
    P(GenRenderbuffers, (GLsizei n, GLuint * renderbuffers), (n, renderbuffers))                   \
    P(GenVertexArrays, (GLsizei n, GLuint * arrays), (n, arrays))                                  \
    P(CreateBuffers, (GLsizei n, GLuint * buffers), (n, buffers))                                  \
    P(CreateFramebuffers, (GLsizei n, GLuint * framebuffers), (n, framebuffers))                   \
    X(MapBuffer, (GLenum target, GLenum access), (target, access))                                 \
    P(CreateTextures, (GLenum target, GLsizei n, GLuint * textures), (target, n, textures))        \
    /* end */

namespace opengl
{

class FunctionWrapper
{
public:
    static constexpr int MAX_SWAP = 2;

    // Threaded mode on for 1 only, and only with a command loop attached. Called at each start of
    // the renderer's window: the mirrors of the previous context or game are forgotten.
    static void setThreadedMode(uint32_t _threaded);
    // On from a threaded window start until the command loop has run its shutdown command.
    static bool isThreaded()
    {
        return m_threaded_wrapper;
    }

    // A command loop will run (on a co-thread that hands control back to _frontend, or on a
    // thread of its own when _frontend is null): only then may threaded mode be turned on.
    // _savestateComplete answers "no save-state job is pending" (the loop then hands back only
    // at swaps); null means none is ever pending. _producerWaits answers "the producer waits for
    // the frontend and queues nothing more": the loop then hands back once it has run what is
    // queued (the producer wakes it with wakeCommandLoop); null means the producer never waits.
    static void attachCommandLoop(void *_frontend, bool (*_savestateComplete)(),
                                  bool (*_producerWaits)() = nullptr);
    static void detachCommandLoop();
    // Called by the producer: the loop looks at once whether to hand back, instead of at the end
    // of its next empty wait. Nothing outside threaded mode.
    static void wakeCommandLoop();

    // The consumer: runs queued commands until a shutdown command.
    static void commandLoop();
    // Switches to the frontend's co-thread (nothing when none is set).
    static void returnToFrontend();

    // One presented frame. Blocks while more than MAX_SWAP swaps are outstanding.
    static void CoreVideo_GL_SwapBuffers();
    static void ReduceSwapBuffersQueued();
    static void WaitForSwapBuffersQueued();
    static int swapBuffersQueued();
    // Swap commands run since load (each one a frame handed to the frontend).
    static uint64_t framesPresented();
    // Commands waiting in the priority queue (approximate while the loop runs).
    static size_t priorityCommandsQueued();
    static void CoreVideo_Quit();

    // Byte size of a tightly packed width x height image; negative for an unknown pair.
    static int getTextureBytes(GLenum format, GLenum type, int width, int height);
    // Bytes GL reads for an upload under the mirrored unpack state; negative for an unknown pair.
    static int64_t getTextureCopyBytes(GLenum format, GLenum type, int width, int height);

#define OPENGL_DECLARE(Name, Params, Args) static void wr##Name Params;
    OPENGL_PLAIN_CALLS(OPENGL_DECLARE, OPENGL_DECLARE)
#undef OPENGL_DECLARE

    // ---- render state, textures, framebuffers, bindings ----
    static void wrPixelStorei(GLenum pname, GLint param);
    static void wrBindBuffer(GLenum target, GLuint buffer);

    // ---- shaders, programs, uniforms ----
    static GLuint wrCreateShader(GLenum type);
    static GLuint wrCreateProgram();
    static GLint wrGetUniformLocation(GLuint program, const GLchar *name);
    static GLuint wrGetUniformBlockIndex(GLuint program, const GLchar *uniformBlockName);
    static void wrUniform3fv(GLint location, GLsizei count, const GLfloat *value);
    static void wrUniform4fv(GLint location, GLsizei count, const GLfloat *value);
    static void wrProgramBinary(GLuint program, GLenum binaryFormat, const void *binary,
                                GLint length);
    static void wrShaderSource(GLuint shader, GLsizei count, const GLchar *const *string,
                               const GLint *length);
    static void wrBindAttribLocation(GLuint program, GLuint index, const GLchar *name);

    // ---- object creation and queries ----
    static GLenum wrGetError();
    static GLenum wrCheckFramebufferStatus(GLenum target);
    static const GLubyte *wrGetString(GLenum name);
    static const GLubyte *wrGetStringi(GLenum name, GLuint index);
    static GLsync wrFenceSync(GLenum condition, GLbitfield flags);
    static GLenum wrClientWaitSync(GLsync sync, GLbitfield flags, GLuint64 timeout);

    // ---- calls carrying data ----
    static void wrBufferData(GLenum target, GLsizeiptr size, const void *data, GLenum usage);
    static void wrBufferSubData(GLenum target, GLintptr offset, GLsizeiptr size, const void *data);
    static void wrBufferStorage(GLenum target, GLsizeiptr size, const void *data, GLbitfield flags);
    static void wrTexImage2D(GLenum target, GLint level, GLint internalformat, GLsizei width,
                             GLsizei height, GLint border, GLenum format, GLenum type,
                             const void *pixels);
    static void wrTexSubImage2D(GLenum target, GLint level, GLint xoffset, GLint yoffset,
                                GLsizei width, GLsizei height, GLenum format, GLenum type,
                                const void *pixels);
    static void wrTextureSubImage2D(GLuint texture, GLint level, GLint xoffset, GLint yoffset,
                                    GLsizei width, GLsizei height, GLenum format, GLenum type,
                                    const void *pixels);
    static void wrClearBufferfv(GLenum buffer, GLint drawbuffer, const GLfloat *value);
    static void wrDrawBuffers(GLsizei n, const GLenum *bufs);
    static void wrInvalidateFramebuffer(GLenum target, GLsizei numAttachments,
                                        const GLenum *attachments);
    static void wrDeleteTextures(GLsizei n, const GLuint *textures);
    static void wrDeleteBuffers(GLsizei n, const GLuint *buffers);
    static void wrDeleteFramebuffers(GLsizei n, const GLuint *framebuffers);
    static void wrDeleteRenderbuffers(GLsizei n, const GLuint *renderbuffers);
    static void wrDeleteVertexArrays(GLsizei n, const GLuint *arrays);
    static void wrVertexAttrib4fv(GLuint index, const GLfloat *v);

    // ---- vertex arrays and draws ----
    static void wrVertexAttribPointer(GLuint index, GLint size, GLenum type, GLboolean normalized,
                                      GLsizei stride, const void *pointer);
    static void wrEnableVertexAttribArray(GLuint index);
    static void wrDisableVertexAttribArray(GLuint index);
    static void wrDrawArrays(GLenum mode, GLint first, GLsizei count);
    static void wrDrawElements(GLenum mode, GLsizei count, GLenum type, const void *indices);
    static void wrDrawRangeElementsBaseVertex(GLenum mode, GLuint start, GLuint end, GLsizei count,
                                              GLenum type, const void *indices, GLint basevertex);

    // ---- mappings and pixel reads ----
    static void *wrMapBufferRange(GLenum target, GLintptr offset, GLsizeiptr length,
                                  GLbitfield access);
    static GLboolean wrUnmapBuffer(GLenum target);
    static void wrFlushMappedBufferRange(GLenum target, GLintptr offset, GLsizeiptr length);
    static void wrReadPixels(GLint x, GLint y, GLsizei width, GLsizei height, GLenum format,
                             GLenum type, void *pixels);

    static bool m_fastVertexAttributes;

private:
    // Both return false when the command could not be queued (reported, emulation stopped).
    static bool executeCommand(std::shared_ptr<OpenGlCommand> _command);
    static bool executePriorityCommand(std::shared_ptr<OpenGlCommand> _command);
    // A copy that the call needs but the ring refused: the call is skipped.
    static bool copyRefused(const PoolBufferPointer &copy, int64_t bytes);

    // Read on the frontend's thread too (a context reset asks it), written on the producer's.
    static std::atomic<bool> m_threaded_wrapper;
    static bool m_shutdown;
    static int m_swapBuffersQueued;
};

} // namespace opengl
