/*
 * Defines the global ptr-prefixed OpenGL function pointers and fills them in one pass. All of them
 * start as null, and initGLFunctions() has to run before anything calls through them. Each pointer
 * gets either a function of the glsm state machine, which keeps track of bindings and state, or an
 * address looked up by name through glsm_get_proc_address. A third route joins the two: the name
 * is looked up only to learn whether the entry point exists, and the state machine's function is
 * stored if it does.
 */
#include "Graphics/OpenGLContext/opengl_GLFunctions.h"

#include <cstring>

#include "glsm/glsm.h"
#include "glsm/glsmsym.h"

// Turns one table entry into one global definition; the entry named BlendFunc, for example,
// becomes ptrBlendFunc. The definitions sit outside the unnamed namespace because other source
// files need to link against them.
#define OPENGL_DEFINE_POINTER(type, name) type ptr##name = nullptr;
OPENGL_FUNCTION_TABLE(OPENGL_DEFINE_POINTER)
#undef OPENGL_DEFINE_POINTER

namespace
{

// Expands each entry to +1, so a table of three entries would give 0 +1 +1 +1, which is 3. The
// type and name are ignored.
#define OPENGL_COUNT(type, name) +1
constexpr int kTableSize = 0 OPENGL_FUNCTION_TABLE(OPENGL_COUNT);
#undef OPENGL_COUNT
// Stops the build when the table grows or shrinks. initGLFunctions() has one assignment for each
// of the 131 entries, and nothing else ties the two together: an entry added without its
// assignment would compile and stay null. Change the number only along with that function.
static_assert(kTableSize == 131, "the table holds 131 entry points");

// Stores whatever address the name yields, including null, so the result has to be tested before
// use when an entry point is optional. The name is a plain string that the compiler cannot compare
// with the pointer's type, so a misspelling or a wrong signature shows up only at run time.
template <typename T>
void lookup(T &ptr, const char *name)
{
    vexa_proc_address_t addr = glsm_get_proc_address(name);
    // The copy below takes sizeof(ptr) bytes out of addr, so a size mismatch would read past addr
    // or leave part of it behind.
    static_assert(sizeof(T) == sizeof(addr), "function pointers have one size");
    // Copying the bytes moves the address into any function pointer type without a cast for each
    // signature.
    std::memcpy(&ptr, &addr, sizeof(ptr));
}

// A plain assignment, so unlike lookup() the compiler rejects a function whose signature differs
// from the pointer's. The address of a function is never null, so testing such a pointer says
// nothing about what the driver supports.
template <typename T, typename W>
void wrapper(T &ptr, W *function)
{
    ptr = function;
}

// A wrapper of the state machine when the frontend has the entry point, null when it has not.
template <typename T, typename W>
void wrapped_lookup(T &ptr, const char *name, W *function)
{
    lookup(ptr, name);
    // The address just found serves only as evidence. If glEnablei is found, ptrEnablei ends up as
    // vglEnablei and the driver's address is dropped; if not, the null from lookup() stays and
    // callers can test for it.
    if (ptr != nullptr)
    {
        wrapper(ptr, function);
    }
}

} // namespace

// Needs glsm_get_proc_address to be ready to answer. Missing entry points are not reported; they
// are simply left null. The assignments are independent, so their order does not matter, and a
// second call overwrites every pointer again.
void initGLFunctions()
{
    wrapper(ptrBlendFunc, vglBlendFunc);
    wrapper(ptrPixelStorei, vglPixelStorei);
    wrapper(ptrClearColor, vglClearColor);
    wrapper(ptrCullFace, vglCullFace);
    wrapper(ptrDepthFunc, vglDepthFunc);
    wrapper(ptrDepthMask, vglDepthMask);
    wrapper(ptrDisable, vglDisable);
    wrapper(ptrEnable, vglEnable);
    wrapper(ptrPolygonOffset, vglPolygonOffset);
    wrapper(ptrScissor, vglScissor);
    wrapper(ptrViewport, vglViewport);
    wrapper(ptrBindTexture, vglBindTexture);
    // Taken straight from the driver, yet it acts on the texture bound through vglBindTexture, so
    // the two routes work on the same context state.
    lookup(ptrTexImage2D, "glTexImage2D");
    lookup(ptrTexParameteri, "glTexParameteri");
    lookup(ptrGetIntegerv, "glGetIntegerv");
    lookup(ptrGetString, "glGetString");
    wrapper(ptrReadPixels, vglReadPixels);
    wrapper(ptrTexSubImage2D, vglTexSubImage2D);
    wrapper(ptrDrawArrays, vglDrawArrays);
    wrapper(ptrGetError, vglGetError);
    wrapper(ptrDrawElements, vglDrawElements);
    wrapper(ptrLineWidth, vglLineWidth);
    wrapper(ptrClear, vglClear);
    lookup(ptrGetFloatv, "glGetFloatv");
    wrapper(ptrDeleteTextures, vglDeleteTextures);
    wrapper(ptrGenTextures, vglGenTextures);
    lookup(ptrTexParameterf, "glTexParameterf");
    wrapper(ptrActiveTexture, vglActiveTexture);
    wrapper(ptrBlendColor, vglBlendColor);
    // The names differ here: the separate colour and alpha blend call is vglBlendFuncColorAlpha in
    // the state machine.
    wrapper(ptrBlendFuncSeparate, vglBlendFuncColorAlpha);
    wrapper(ptrReadBuffer, vglReadBuffer);
    lookup(ptrFinish, "glFinish");
    wrapper(ptrCreateShader, vglCreateShader);
    wrapper(ptrCompileShader, vglCompileShader);
    wrapper(ptrShaderSource, vglShaderSource);
    wrapper(ptrCreateProgram, vglCreateProgram);
    wrapper(ptrAttachShader, vglAttachShader);
    wrapper(ptrLinkProgram, vglLinkProgram);
    wrapper(ptrUseProgram, vglUseProgram);
    wrapper(ptrGetUniformLocation, vglGetUniformLocation);
    wrapper(ptrUniform1i, vglUniform1i);
    wrapper(ptrUniform1f, vglUniform1f);
    wrapper(ptrUniform2f, vglUniform2f);
    wrapper(ptrUniform2i, vglUniform2i);
    wrapper(ptrUniform4i, vglUniform4i);
    wrapper(ptrUniform4f, vglUniform4f);
    wrapper(ptrUniform3fv, vglUniform3fv);
    wrapper(ptrUniform4fv, vglUniform4fv);
    wrapper(ptrDetachShader, vglDetachShader);
    wrapper(ptrDeleteShader, vglDeleteShader);
    wrapper(ptrDeleteProgram, vglDeleteProgram);
    wrapper(ptrGetProgramInfoLog, vglGetProgramInfoLog);
    wrapper(ptrGetShaderInfoLog, vglGetShaderInfoLog);
    wrapper(ptrGetShaderiv, vglGetShaderiv);
    wrapper(ptrGetProgramiv, vglGetProgramiv);
    wrapper(ptrEnableVertexAttribArray, vglEnableVertexAttribArray);
    wrapper(ptrDisableVertexAttribArray, vglDisableVertexAttribArray);
    wrapper(ptrVertexAttribPointer, vglVertexAttribPointer);
    wrapper(ptrBindAttribLocation, vglBindAttribLocation);
    lookup(ptrVertexAttrib1f, "glVertexAttrib1f");
    wrapper(ptrVertexAttrib4f, vglVertexAttrib4f);
    wrapper(ptrVertexAttrib4fv, vglVertexAttrib4fv);
    wrapper(ptrVertexAttribIPointer, vglVertexAttribIPointer);
    lookup(ptrVertexAttribI4i, "glVertexAttribI4i");
    // The float forms of depth range and clear depth are the ones OpenGL ES has; desktop OpenGL
    // gained them in 4.1.
    lookup(ptrDepthRangef, "glDepthRangef");
    lookup(ptrClearDepthf, "glClearDepthf");
    wrapper(ptrDrawBuffers, vglDrawBuffers);
    wrapper(ptrBindFramebuffer, vglBindFramebuffer);
    wrapper(ptrDeleteFramebuffers, vglDeleteFramebuffers);
    wrapper(ptrGenFramebuffers, vglGenFramebuffers);
    wrapper(ptrFramebufferTexture2D, vglFramebufferTexture2D);
    wrapper(ptrTexImage2DMultisample, vglTexImage2DMultisample);
    wrapper(ptrTexStorage2DMultisample, vglTexStorage2DMultisample);
    wrapper(ptrGenRenderbuffers, vglGenRenderbuffers);
    wrapper(ptrBindRenderbuffer, vglBindRenderbuffer);
    wrapper(ptrRenderbufferStorage, vglRenderbufferStorage);
    wrapper(ptrFramebufferRenderbuffer, vglFramebufferRenderbuffer);
    // Deleting through the state machine keeps its renderbuffer binding true.
    wrapped_lookup(ptrDeleteRenderbuffers, "glDeleteRenderbuffers", vglDeleteRenderbuffers);
    wrapper(ptrCheckFramebufferStatus, vglCheckFramebufferStatus);
    wrapper(ptrBlitFramebuffer, vglBlitFramebuffer);
    wrapper(ptrGenVertexArrays, vglGenVertexArrays);
    wrapper(ptrBindVertexArray, vglBindVertexArray);
    wrapper(ptrDeleteVertexArrays, vglDeleteVertexArrays);
    wrapper(ptrGenBuffers, vglGenBuffers);
    wrapper(ptrBindBuffer, vglBindBuffer);
    wrapper(ptrBufferData, vglBufferData);
    wrapper(ptrMapBuffer, vglMapBuffer);
    wrapper(ptrMapBufferRange, vglMapBufferRange);
    wrapper(ptrUnmapBuffer, vglUnmapBuffer);
    wrapper(ptrDeleteBuffers, vglDeleteBuffers);
    wrapper(ptrBindImageTexture, vglBindImageTexture);
    wrapper(ptrMemoryBarrier, vglMemoryBarrier);
    wrapper(ptrGetStringi, vglGetStringi);
    // Invalidation acts on the bound framebuffer: the deferred binding is applied first.
    wrapped_lookup(ptrInvalidateFramebuffer, "glInvalidateFramebuffer", vglInvalidateFramebuffer);
    // Non-null on any driver, so support for buffer storage has to be learned from the version or
    // the extension list, not from this pointer.
    wrapper(ptrBufferStorage, vglBufferStorage);
    wrapper(ptrFenceSync, vglFenceSync);
    wrapper(ptrClientWaitSync, vglClientWaitSync);
    wrapper(ptrDeleteSync, vglDeleteSync);
    wrapper(ptrGetUniformBlockIndex, vglGetUniformBlockIndex);
    wrapper(ptrUniformBlockBinding, vglUniformBlockBinding);
    wrapper(ptrGetActiveUniformBlockiv, vglGetActiveUniformBlockiv);
    wrapper(ptrGetUniformIndices, vglGetUniformIndices);
    wrapper(ptrGetActiveUniformsiv, vglGetActiveUniformsiv);
    wrapper(ptrBindBufferBase, vglBindBufferBase);
    wrapper(ptrBindBufferRange, vglBindBufferRange);
    wrapper(ptrBufferSubData, vglBufferSubData);
    wrapper(ptrGetProgramBinary, vglGetProgramBinary);
    wrapper(ptrProgramBinary, vglProgramBinary);
    wrapper(ptrProgramParameteri, vglProgramParameteri);
    wrapper(ptrTexStorage2D, vglTexStorage2D);
    // Calls that name the object directly instead of using a binding belong to desktop OpenGL 4.5
    // and not to OpenGL ES. Expect null there and keep a path that binds first.
    lookup(ptrTextureStorage2D, "glTextureStorage2D");
    lookup(ptrTextureSubImage2D, "glTextureSubImage2D");
    // The seven-argument form with a target, as the entry is typed.
    lookup(ptrTextureStorage2DMultisample, "glTextureStorage2DMultisampleEXT");
    lookup(ptrTextureParameteri, "glTextureParameteri");
    lookup(ptrTextureParameterf, "glTextureParameterf");
    lookup(ptrCreateTextures, "glCreateTextures");
    lookup(ptrCreateBuffers, "glCreateBuffers");
    lookup(ptrCreateFramebuffers, "glCreateFramebuffers");
    lookup(ptrNamedFramebufferTexture, "glNamedFramebufferTexture");
    wrapper(ptrDrawRangeElementsBaseVertex, vglDrawRangeElementsBaseVertex);
    wrapper(ptrFlushMappedBufferRange, vglFlushMappedBufferRange);
    // The core name and the NV extension name are looked up separately. Either can be null while
    // the other is usable, so each needs its own test.
    lookup(ptrTextureBarrier, "glTextureBarrier");
    lookup(ptrTextureBarrierNV, "glTextureBarrierNV");
    wrapper(ptrClearBufferfv, vglClearBufferfv);
    // Indexed enables go through the state machine so that bind and unbind know the blend state.
    wrapped_lookup(ptrEnablei, "glEnablei", vglEnablei);
    wrapped_lookup(ptrDisablei, "glDisablei", vglDisablei);
    lookup(ptrDebugMessageCallback, "glDebugMessageCallback");
    lookup(ptrDebugMessageControl, "glDebugMessageControl");
    // Copying from the framebuffer reads the deferred read binding.
    wrapped_lookup(ptrCopyTexImage2D, "glCopyTexImage2D", vglCopyTexImage2D);
    // These two come from an OES extension that attaches an EGL image to the bound texture or
    // renderbuffer, so they exist only where the driver offers it.
    lookup(ptrEGLImageTargetTexture2DOES, "glEGLImageTargetTexture2DOES");
    lookup(ptrEGLImageTargetRenderbufferStorageOES, "glEGLImageTargetRenderbufferStorageOES");
}
