// The table of GL entry points through which the back end makes every GL call. initGLFunctions
// fills it at each context reset: most entries are the state machine's wrappers, the others are
// looked up by name and may be null.
#pragma once

#include <GLES3/gl32.h>

#include <GLES2/gl2ext.h>

// Desktop GL entry points the OpenGL ES headers do not describe.
typedef void(GL_APIENTRYP PFN_TEXIMAGE2DMULTISAMPLE)(GLenum target, GLsizei samples,
                                                     GLenum internalformat, GLsizei width,
                                                     GLsizei height,
                                                     GLboolean fixedsamplelocations);
// Maps a whole buffer object, where MapBufferRange maps an offset and length. The `access`
// argument is a single enumerant such as GL_READ_ONLY, not the bit mask that MapBufferRange takes,
// so the two argument sets cannot be exchanged. The call returns null when the mapping fails, so
// test the result before writing through it. Unless it was made persistent, a mapping has to be
// ended with UnmapBuffer before GL uses the buffer again.
typedef void *(GL_APIENTRYP PFN_MAPBUFFER)(GLenum target, GLenum access);
// Direct state access form of TexStorage2D: it takes a texture name in place of a bind target, so
// no binding changes. The name must already be a texture object with a target, as CreateTextures
// makes it; one fresh from GenTextures is not yet such an object. The storage is immutable, so a
// new size needs a new texture. `levels` runs from 1 to floor(log2(longer side)) + 1: a 640x240
// texture takes at most 10.
typedef void(GL_APIENTRYP PFN_TEXTURESTORAGE2D)(GLuint texture, GLsizei levels,
                                                GLenum internalformat, GLsizei width,
                                                GLsizei height);
// Writes into storage that must already exist, and the offset plus the size must stay inside the
// chosen level. `pixels` is a client address, or a byte offset when a buffer is bound to
// GL_PIXEL_UNPACK_BUFFER, so a binding left over from another upload changes its meaning. The
// PixelStorei unpack state applies here too: with the default alignment of 4, a row of five 3-byte
// texels is 15 bytes long, but the next row is read from byte 16.
typedef void(GL_APIENTRYP PFN_TEXTURESUBIMAGE2D)(GLuint texture, GLint level, GLint xoffset,
                                                 GLint yoffset, GLsizei width, GLsizei height,
                                                 GLenum format, GLenum type, const void *pixels);
// The seven-parameter form with a target.
typedef void(GL_APIENTRYP PFN_TEXTURESTORAGE2DMULTISAMPLE)(GLuint texture, GLenum target,
                                                           GLsizei samples, GLenum internalformat,
                                                           GLsizei width, GLsizei height,
                                                           GLboolean fixedsamplelocations);
// Sets an integer or enumerant parameter, such as a filter or wrap mode, on a named texture.
// TexParameteri acts on whatever the active unit has bound; this form leaves both the unit and its
// binding alone, so code that caches bindings has nothing to restore. Multisample textures refuse
// sampler parameters such as filters with a GL error, so skip those calls for them.
typedef void(GL_APIENTRYP PFN_TEXTUREPARAMETERI)(GLuint texture, GLenum pname, GLint param);
// The float counterpart, for values whose fraction matters, such as GL_TEXTURE_MIN_LOD: an LOD of
// 0.5 converted to the GLint of the integer form would arrive as 0. Keep the two pointer types
// apart even though they differ in one argument. Many calling conventions pass floats and integers
// in different registers, so a call through the wrong type hands the driver an unrelated value.
typedef void(GL_APIENTRYP PFN_TEXTUREPARAMETERF)(GLuint texture, GLenum pname, GLfloat param);
// Shared by CreateBuffers and CreateFramebuffers, which have the same parameters; the compiler
// therefore cannot notice if one of these entries is used in place of the other. `names` must have
// room for `n` values. The names returned are finished objects at once, whereas those from
// GenBuffers or GenFramebuffers become objects when first bound. That is why the calls taking a
// name instead of a target can follow directly.
typedef void(GL_APIENTRYP PFN_CREATEOBJECTS)(GLsizei n, GLuint *names);
// Has a type of its own because of the leading `target`, which fixes the kind of texture for the
// object's whole life. A texture made for GL_TEXTURE_2D cannot later receive multisample storage,
// so the choice between the two storage calls is already made here. The new objects have no image
// yet: TextureStorage2D or its multisample form has to come before an upload or an attachment.
typedef void(GL_APIENTRYP PFN_CREATETEXTURES)(GLenum target, GLsizei n, GLuint *textures);
// Attaches a texture level to a framebuffer given by name, leaving the read and draw framebuffer
// bindings as they were. Unlike FramebufferTexture2D it takes no texture target, since the texture
// object already knows its own. A `texture` of 0 detaches what is there, and a multisample texture
// has just level 0. Completeness can change with each attachment, so check the status after the
// last one.
typedef void(GL_APIENTRYP PFN_NAMEDFRAMEBUFFERTEXTURE)(GLuint framebuffer, GLenum attachment,
                                                       GLuint texture, GLint level);
// Serves both TextureBarrier and TextureBarrierNV, which take no arguments and return nothing. The
// call makes texels written by earlier draws visible to later fetches from the same texture, which
// matters when a shader samples the texture it is rendering to; without it such a fetch may see
// old data. GLInfo keeps a flag for each spelling, and on GLES it leaves the plain one off, so
// choose the pointer by its flag.
typedef void(GL_APIENTRYP PFN_TEXTUREBARRIER)(void);

// (pointer type, name) in the order the table is filled.
#define OPENGL_FUNCTION_TABLE(X)                                                                   \
    X(PFNGLBLENDFUNCPROC, BlendFunc)                                                               \
    X(PFNGLPIXELSTOREIPROC, PixelStorei)                                                           \
    X(PFNGLCLEARCOLORPROC, ClearColor)                                                             \
    X(PFNGLCULLFACEPROC, CullFace)                                                                 \
    X(PFNGLDEPTHFUNCPROC, DepthFunc)                                                               \
    X(PFNGLDEPTHMASKPROC, DepthMask)                                                               \
    X(PFNGLDISABLEPROC, Disable)                                                                   \
    X(PFNGLENABLEPROC, Enable)                                                                     \
    X(PFNGLPOLYGONOFFSETPROC, PolygonOffset)                                                       \
    X(PFNGLSCISSORPROC, Scissor)                                                                   \
    X(PFNGLVIEWPORTPROC, Viewport)                                                                 \
    X(PFNGLBINDTEXTUREPROC, BindTexture)                                                           \
    X(PFNGLTEXIMAGE2DPROC, TexImage2D)                                                             \
    X(PFNGLTEXPARAMETERIPROC, TexParameteri)                                                       \
    X(PFNGLGETINTEGERVPROC, GetIntegerv)                                                           \
    X(PFNGLGETSTRINGPROC, GetString)                                                               \
    X(PFNGLREADPIXELSPROC, ReadPixels)                                                             \
    X(PFNGLTEXSUBIMAGE2DPROC, TexSubImage2D)                                                       \
    X(PFNGLDRAWARRAYSPROC, DrawArrays)                                                             \
    X(PFNGLGETERRORPROC, GetError)                                                                 \
    X(PFNGLDRAWELEMENTSPROC, DrawElements)                                                         \
    X(PFNGLLINEWIDTHPROC, LineWidth)                                                               \
    X(PFNGLCLEARPROC, Clear)                                                                       \
    X(PFNGLGETFLOATVPROC, GetFloatv)                                                               \
    X(PFNGLDELETETEXTURESPROC, DeleteTextures)                                                     \
    X(PFNGLGENTEXTURESPROC, GenTextures)                                                           \
    X(PFNGLTEXPARAMETERFPROC, TexParameterf)                                                       \
    X(PFNGLACTIVETEXTUREPROC, ActiveTexture)                                                       \
    X(PFNGLBLENDCOLORPROC, BlendColor)                                                             \
    X(PFNGLBLENDFUNCSEPARATEPROC, BlendFuncSeparate)                                               \
    X(PFNGLREADBUFFERPROC, ReadBuffer)                                                             \
    X(PFNGLFINISHPROC, Finish)                                                                     \
    X(PFNGLCREATESHADERPROC, CreateShader)                                                         \
    X(PFNGLCOMPILESHADERPROC, CompileShader)                                                       \
    X(PFNGLSHADERSOURCEPROC, ShaderSource)                                                         \
    X(PFNGLCREATEPROGRAMPROC, CreateProgram)                                                       \
    X(PFNGLATTACHSHADERPROC, AttachShader)                                                         \
    X(PFNGLLINKPROGRAMPROC, LinkProgram)                                                           \
    X(PFNGLUSEPROGRAMPROC, UseProgram)                                                             \
    X(PFNGLGETUNIFORMLOCATIONPROC, GetUniformLocation)                                             \
    X(PFNGLUNIFORM1IPROC, Uniform1i)                                                               \
    X(PFNGLUNIFORM1FPROC, Uniform1f)                                                               \
    X(PFNGLUNIFORM2FPROC, Uniform2f)                                                               \
    X(PFNGLUNIFORM2IPROC, Uniform2i)                                                               \
    X(PFNGLUNIFORM4IPROC, Uniform4i)                                                               \
    X(PFNGLUNIFORM4FPROC, Uniform4f)                                                               \
    X(PFNGLUNIFORM3FVPROC, Uniform3fv)                                                             \
    X(PFNGLUNIFORM4FVPROC, Uniform4fv)                                                             \
    X(PFNGLDETACHSHADERPROC, DetachShader)                                                         \
    X(PFNGLDELETESHADERPROC, DeleteShader)                                                         \
    X(PFNGLDELETEPROGRAMPROC, DeleteProgram)                                                       \
    X(PFNGLGETPROGRAMINFOLOGPROC, GetProgramInfoLog)                                               \
    X(PFNGLGETSHADERINFOLOGPROC, GetShaderInfoLog)                                                 \
    X(PFNGLGETSHADERIVPROC, GetShaderiv)                                                           \
    X(PFNGLGETPROGRAMIVPROC, GetProgramiv)                                                         \
    X(PFNGLENABLEVERTEXATTRIBARRAYPROC, EnableVertexAttribArray)                                   \
    X(PFNGLDISABLEVERTEXATTRIBARRAYPROC, DisableVertexAttribArray)                                 \
    X(PFNGLVERTEXATTRIBPOINTERPROC, VertexAttribPointer)                                           \
    X(PFNGLBINDATTRIBLOCATIONPROC, BindAttribLocation)                                             \
    X(PFNGLVERTEXATTRIB1FPROC, VertexAttrib1f)                                                     \
    X(PFNGLVERTEXATTRIB4FPROC, VertexAttrib4f)                                                     \
    X(PFNGLVERTEXATTRIB4FVPROC, VertexAttrib4fv)                                                   \
    X(PFNGLVERTEXATTRIBIPOINTERPROC, VertexAttribIPointer)                                         \
    X(PFNGLVERTEXATTRIBI4IPROC, VertexAttribI4i)                                                   \
    X(PFNGLDEPTHRANGEFPROC, DepthRangef)                                                           \
    X(PFNGLCLEARDEPTHFPROC, ClearDepthf)                                                           \
    X(PFNGLDRAWBUFFERSPROC, DrawBuffers)                                                           \
    X(PFNGLBINDFRAMEBUFFERPROC, BindFramebuffer)                                                   \
    X(PFNGLDELETEFRAMEBUFFERSPROC, DeleteFramebuffers)                                             \
    X(PFNGLGENFRAMEBUFFERSPROC, GenFramebuffers)                                                   \
    X(PFNGLFRAMEBUFFERTEXTURE2DPROC, FramebufferTexture2D)                                         \
    X(PFN_TEXIMAGE2DMULTISAMPLE, TexImage2DMultisample)                                            \
    X(PFNGLTEXSTORAGE2DMULTISAMPLEPROC, TexStorage2DMultisample)                                   \
    X(PFNGLGENRENDERBUFFERSPROC, GenRenderbuffers)                                                 \
    X(PFNGLBINDRENDERBUFFERPROC, BindRenderbuffer)                                                 \
    X(PFNGLRENDERBUFFERSTORAGEPROC, RenderbufferStorage)                                           \
    X(PFNGLFRAMEBUFFERRENDERBUFFERPROC, FramebufferRenderbuffer)                                   \
    X(PFNGLDELETERENDERBUFFERSPROC, DeleteRenderbuffers)                                           \
    X(PFNGLCHECKFRAMEBUFFERSTATUSPROC, CheckFramebufferStatus)                                     \
    X(PFNGLBLITFRAMEBUFFERPROC, BlitFramebuffer)                                                   \
    X(PFNGLGENVERTEXARRAYSPROC, GenVertexArrays)                                                   \
    X(PFNGLBINDVERTEXARRAYPROC, BindVertexArray)                                                   \
    X(PFNGLDELETEVERTEXARRAYSPROC, DeleteVertexArrays)                                             \
    X(PFNGLGENBUFFERSPROC, GenBuffers)                                                             \
    X(PFNGLBINDBUFFERPROC, BindBuffer)                                                             \
    X(PFNGLBUFFERDATAPROC, BufferData)                                                             \
    X(PFN_MAPBUFFER, MapBuffer)                                                                    \
    X(PFNGLMAPBUFFERRANGEPROC, MapBufferRange)                                                     \
    X(PFNGLUNMAPBUFFERPROC, UnmapBuffer)                                                           \
    X(PFNGLDELETEBUFFERSPROC, DeleteBuffers)                                                       \
    X(PFNGLBINDIMAGETEXTUREPROC, BindImageTexture)                                                 \
    X(PFNGLMEMORYBARRIERPROC, MemoryBarrier)                                                       \
    X(PFNGLGETSTRINGIPROC, GetStringi)                                                             \
    X(PFNGLINVALIDATEFRAMEBUFFERPROC, InvalidateFramebuffer)                                       \
    X(PFNGLBUFFERSTORAGEEXTPROC, BufferStorage)                                                    \
    X(PFNGLFENCESYNCPROC, FenceSync)                                                               \
    X(PFNGLCLIENTWAITSYNCPROC, ClientWaitSync)                                                     \
    X(PFNGLDELETESYNCPROC, DeleteSync)                                                             \
    X(PFNGLGETUNIFORMBLOCKINDEXPROC, GetUniformBlockIndex)                                         \
    X(PFNGLUNIFORMBLOCKBINDINGPROC, UniformBlockBinding)                                           \
    X(PFNGLGETACTIVEUNIFORMBLOCKIVPROC, GetActiveUniformBlockiv)                                   \
    X(PFNGLGETUNIFORMINDICESPROC, GetUniformIndices)                                               \
    X(PFNGLGETACTIVEUNIFORMSIVPROC, GetActiveUniformsiv)                                           \
    X(PFNGLBINDBUFFERBASEPROC, BindBufferBase)                                                     \
    X(PFNGLBINDBUFFERRANGEPROC, BindBufferRange)                                                   \
    X(PFNGLBUFFERSUBDATAPROC, BufferSubData)                                                       \
    X(PFNGLGETPROGRAMBINARYPROC, GetProgramBinary)                                                 \
    X(PFNGLPROGRAMBINARYPROC, ProgramBinary)                                                       \
    X(PFNGLPROGRAMPARAMETERIPROC, ProgramParameteri)                                               \
    X(PFNGLTEXSTORAGE2DPROC, TexStorage2D)                                                         \
    X(PFN_TEXTURESTORAGE2D, TextureStorage2D)                                                      \
    X(PFN_TEXTURESUBIMAGE2D, TextureSubImage2D)                                                    \
    X(PFN_TEXTURESTORAGE2DMULTISAMPLE, TextureStorage2DMultisample)                                \
    X(PFN_TEXTUREPARAMETERI, TextureParameteri)                                                    \
    X(PFN_TEXTUREPARAMETERF, TextureParameterf)                                                    \
    X(PFN_CREATETEXTURES, CreateTextures)                                                          \
    X(PFN_CREATEOBJECTS, CreateBuffers)                                                            \
    X(PFN_CREATEOBJECTS, CreateFramebuffers)                                                       \
    X(PFN_NAMEDFRAMEBUFFERTEXTURE, NamedFramebufferTexture)                                        \
    X(PFNGLDRAWRANGEELEMENTSBASEVERTEXPROC, DrawRangeElementsBaseVertex)                           \
    X(PFNGLFLUSHMAPPEDBUFFERRANGEPROC, FlushMappedBufferRange)                                     \
    X(PFN_TEXTUREBARRIER, TextureBarrier)                                                          \
    X(PFN_TEXTUREBARRIER, TextureBarrierNV)                                                        \
    X(PFNGLCLEARBUFFERFVPROC, ClearBufferfv)                                                       \
    X(PFNGLENABLEIPROC, Enablei)                                                                   \
    X(PFNGLDISABLEIPROC, Disablei)                                                                 \
    X(PFNGLDEBUGMESSAGECALLBACKKHRPROC, DebugMessageCallback)                                      \
    X(PFNGLDEBUGMESSAGECONTROLKHRPROC, DebugMessageControl)                                        \
    X(PFNGLCOPYTEXIMAGE2DPROC, CopyTexImage2D)                                                     \
    X(PFNGLEGLIMAGETARGETTEXTURE2DOESPROC, EGLImageTargetTexture2DOES)                             \
    X(PFNGLEGLIMAGETARGETRENDERBUFFERSTORAGEOESPROC, EGLImageTargetRenderbufferStorageOES)

// Turns one row into one declaration: X(PFN_MAPBUFFER, MapBuffer) becomes `extern PFN_MAPBUFFER
// ptrMapBuffer;`. The semicolon belongs to the macro, because the rows of the list have no
// separators. `extern` reserves no storage, so each pointer needs exactly one definition in a
// source file, and a row added without one fails at link time when the pointer is used. The type
// in a row must match the real entry point: an address found by name carries no signature for the
// compiler to check.
#define OPENGL_DECLARE_POINTER(type, name) extern type ptr##name;
// The pointers are mutable globals outside any namespace, shared by all code that includes this
// header. GLInfo::init replaces several of them after looking at the context, among them
// ptrBufferStorage, ptrEnablei and ptrDisablei, and may set some to null. Read the pointer at the
// time of the call, since a copy kept across a context reset can be stale, and test an optional
// entry or its GLInfo flag first. The list macro stays defined after this, so another file can
// expand the same rows differently.
OPENGL_FUNCTION_TABLE(OPENGL_DECLARE_POINTER)
#undef OPENGL_DECLARE_POINTER

// Refills the table from the state machine's wrappers and the frontend's lookup.
void initGLFunctions();
