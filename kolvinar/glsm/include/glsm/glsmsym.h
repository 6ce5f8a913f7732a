/* The state machine's GL wrappers. Each has the signature of the OpenGL ES function of the same
 * name after the prefix, except vglEnable, vglDisable and vglIsEnabled (a capability index) and
 * vglBlendFuncSeparate (two factors). */
#ifndef GLSMSYM_H__
#define GLSMSYM_H__

#include <GLES3/gl32.h>

#ifdef __cplusplus
/* C linkage rules out overloading, so variants of a call differ by name suffix (1f, 4fv, 2ui)
   rather than by parameter types. */
extern "C"
{
#endif

    enum
    {
        /* Numbering starts at 0 and runs without gaps, so a value can serve as an array index;
           inserting an entry in the middle renumbers those after it. */
        SGL_DEPTH_TEST = 0,
        SGL_BLEND,
        SGL_POLYGON_OFFSET_FILL,
        SGL_FOG,
        SGL_CULL_FACE,
        SGL_ALPHA_TEST,
        SGL_SCISSOR_TEST,
        SGL_STENCIL_TEST,
        SGL_DEPTH_CLAMP,
        SGL_CLIP_DISTANCE0,
        SGL_DITHER,
        SGL_SAMPLE_ALPHA_TO_COVERAGE,
        SGL_SAMPLE_COVERAGE,
        /* Equals the number of capabilities above it, 13 here, and keeps doing so only while it
           stays last. */
        SGL_CAP_MAX
    };

    /* capabilities */
    void vglEnable(GLenum cap);
    /* Despite the GLenum type, pass an SGL_ index: SGL_BLEND is 1, while GL_BLEND is 0x0BE2, far
       beyond SGL_CAP_MAX. */
    void vglDisable(GLenum cap);
    GLboolean vglIsEnabled(GLenum cap);
    /* Indexed enables; GL_BLEND on draw buffer 0 is recorded as SGL_BLEND. */
    void vglEnablei(GLenum target, GLuint index);
    /* Unlike vglDisable, the target is a GL enum such as GL_BLEND, and index picks the draw
       buffer. */
    void vglDisablei(GLenum target, GLuint index);
    /* True when an indexed enable entry point exists on this context. */
    GLboolean vglHasIndexedEnable(void);

    /* fixed-function state */
    void vglBlendFunc(GLenum sfactor, GLenum dfactor);
    /* Code ported from the four-factor glBlendFuncSeparate needs vglBlendFuncColorAlpha instead. */
    void vglBlendFuncSeparate(GLenum sfactor, GLenum dfactor);
    /* The four factors of glBlendFuncSeparate, recorded with vglBlendFunc's: a later vglBlendFunc
     * of the same colour factors still sets the alpha ones back to them. */
    void vglBlendFuncColorAlpha(GLenum srcRGB, GLenum dstRGB, GLenum srcAlpha, GLenum dstAlpha);
    void vglBlendColor(GLfloat red, GLfloat green, GLfloat blue, GLfloat alpha);
    void vglBlendEquation(GLenum mode);
    /* GL_MIN and GL_MAX ignore the blend factors, so the blend function has no effect under them. */
    void vglBlendEquationSeparate(GLenum modeRGB, GLenum modeAlpha);
    void vglClearColor(GLfloat red, GLfloat green, GLfloat blue, GLfloat alpha);
    /* In GL the box starts at the lower left corner, applies only while the scissor test is
       enabled, and then limits clears as well as draws. */
    void vglScissor(GLint x, GLint y, GLsizei width, GLsizei height);
    void vglViewport(GLint x, GLint y, GLsizei width, GLsizei height);
    /* GL applies the mask to clears too: a channel left off keeps its old contents through
       vglClear. */
    void vglColorMask(GLboolean red, GLboolean green, GLboolean blue, GLboolean alpha);
    void vglDepthFunc(GLenum func);
    void vglFrontFace(GLenum mode);
    void vglCullFace(GLenum mode);
    /* GL masks both sides before comparing, reference first: with GL_LESS, ref 5, mask 3 and
       stored 6, the test is 1 < 2 and passes. */
    void vglStencilFunc(GLenum func, GLint ref, GLuint mask);
    /* The three cases are stencil test failed, stencil passed but depth failed, and both passed. */
    void vglStencilOp(GLenum sfail, GLenum dpfail, GLenum dppass);
    void vglStencilMask(GLuint mask);
    /* With GL_FALSE, GL leaves depth untouched by clears as well as draws, so it must be GL_TRUE
       before a depth clear. */
    void vglDepthMask(GLboolean flag);
    void vglPolygonOffset(GLfloat factor, GLfloat units);
    /* Takes doubles as desktop GL does, where ES has glDepthRangef. zNear may exceed zFar, which
       reverses the depth mapping. */
    void vglDepthRange(double zNear, double zFar);
    void vglClearDepth(double depth);
    void vglReadBuffer(GLenum mode);
    /* Alignment affects row stride: an RGB byte image 5 pixels wide has 15-byte rows, read 16
       bytes apart at the default GL_UNPACK_ALIGNMENT of 4 and 15 apart at 1. */
    void vglPixelStorei(GLenum pname, GLint param);
    void vglLineWidth(GLfloat width);
    void vglFinish(void);

    /* queries */
    GLenum vglGetError(void);
    /* The array must hold as many values as the name yields: GL_VIEWPORT writes four. */
    void vglGetIntegerv(GLenum pname, GLint *data);
    void vglGetFloatv(GLenum pname, GLfloat *data);
    void vglGetInteger64v(GLenum pname, GLint64 *data);
    const GLubyte *vglGetString(GLenum name);
    /* Valid GL_EXTENSIONS indices run from 0 to GL_NUM_EXTENSIONS - 1. Desktop core profiles offer
       the list only this way, not through glGetString. */
    const GLubyte *vglGetStringi(GLenum name, GLuint index);

    /* drawing */
    void vglClear(GLbitfield mask);
    /* For GL_COLOR, value points to four floats; for GL_DEPTH to one, and drawbuffer must be 0.
       The clear colour state is not used. */
    void vglClearBufferfv(GLenum buffer, GLint drawbuffer, const GLfloat *value);
    void vglClearBufferfi(GLenum buffer, GLint drawbuffer, GLfloat depth, GLint stencil);
    void vglDrawArrays(GLenum mode, GLint first, GLsizei count);
    /* With an element array buffer bound, indices is a byte offset into it: starting at the sixth
       GL_UNSIGNED_SHORT index means offset 10. */
    void vglDrawElements(GLenum mode, GLsizei count, GLenum type, const GLvoid *indices);
    /* start and end bound the index values before basevertex is added; an index outside them gives
       undefined results. */
    void vglDrawRangeElementsBaseVertex(GLenum mode, GLuint start, GLuint end, GLsizei count,
                                        GLenum type, const GLvoid *indices, GLint basevertex);
    /* GL adds basevertex to each index after fetching it: index 3 with basevertex 100 reads vertex
       103, so 16-bit indices can reach vertices past 65535. */
    void vglDrawElementsBaseVertex(GLenum mode, GLsizei count, GLenum type, const GLvoid *indices,
                                   GLint basevertex);
    /* Rows arrive bottom first, padded to GL_PACK_ALIGNMENT. With a pixel pack buffer bound,
       pixels is an offset into that buffer. */
    void vglReadPixels(GLint x, GLint y, GLsizei width, GLsizei height, GLenum format, GLenum type,
                       GLvoid *pixels);

    /* vertex input and buffers */
    void vglGenVertexArrays(GLsizei n, GLuint *arrays);
    /* A vertex array object keeps attribute layouts and the element array buffer binding, but not
       the GL_ARRAY_BUFFER binding. */
    void vglBindVertexArray(GLuint array);
    void vglDeleteVertexArrays(GLsizei n, const GLuint *arrays);
    void vglEnableVertexAttribArray(GLuint index);
    void vglDisableVertexAttribArray(GLuint index);
    /* The buffer bound to GL_ARRAY_BUFFER at this call is the one captured, so bind it first.
       Stride 0 means tightly packed: three GL_FLOATs give 12 bytes. */
    void vglVertexAttribPointer(GLuint index, GLint size, GLenum type, GLboolean normalized,
                                GLsizei stride, const GLvoid *pointer);
    /* Values reach the shader as integers, without conversion to float, as int and uint inputs
       require. */
    void vglVertexAttribIPointer(GLuint index, GLint size, GLenum type, GLsizei stride,
                                 const GLvoid *pointer);
    void vglVertexAttribLPointer(GLuint index, GLint size, GLenum type, GLsizei stride,
                                 const GLvoid *pointer);
    /* GL uses this constant while the attribute's array is disabled, filling the missing
       components as y = 0, z = 0, w = 1. */
    void vglVertexAttrib1f(GLuint index, GLfloat x);
    void vglVertexAttrib4f(GLuint index, GLfloat x, GLfloat y, GLfloat z, GLfloat w);
    void vglVertexAttrib4fv(GLuint index, const GLfloat *v);
    void vglGenBuffers(GLsizei n, GLuint *buffers);
    void vglBindBuffer(GLenum target, GLuint buffer);
    /* This also replaces the target's general binding, the one vglBufferData and similar calls act
       on. */
    void vglBindBufferBase(GLenum target, GLuint index, GLuint buffer);
    /* Uniform buffer offsets must be multiples of GL_UNIFORM_BUFFER_OFFSET_ALIGNMENT: at 256, a
       block following 300 bytes of data starts at 512. */
    void vglBindBufferRange(GLenum target, GLuint index, GLuint buffer, GLintptr offset,
                            GLsizeiptr size);
    void vglDeleteBuffers(GLsizei n, const GLuint *buffers);
    /* Replaces the whole store. Null data allocates it with undefined contents. */
    void vglBufferData(GLenum target, GLsizeiptr size, const GLvoid *data, GLenum usage);
    void vglBufferSubData(GLenum target, GLintptr offset, GLsizeiptr size, const GLvoid *data);
    /* The store is immutable: it can't be resized by vglBufferData, and flags fix how it may be
       mapped or updated. */
    void vglBufferStorage(GLenum target, GLsizeiptr size, const GLvoid *data, GLbitfield flags);
    void *vglMapBuffer(GLenum target, GLenum access);
    void *vglMapBufferRange(GLenum target, GLintptr offset, GLsizeiptr length, GLbitfield access);
    /* GL_FALSE means the contents were lost while mapped and have to be written again. */
    GLboolean vglUnmapBuffer(GLenum target);
    /* The offset counts from the start of the mapped range, not of the buffer: with a mapping at
       256, data at byte 320 is flushed with offset 64. */
    void vglFlushMappedBufferRange(GLenum target, GLintptr offset, GLsizeiptr length);
    void vglGetBufferSubData(GLenum target, GLintptr offset, GLsizeiptr size, GLvoid *data);
    void vglMemoryBarrier(GLbitfield barriers);
    GLsync vglFenceSync(GLenum condition, GLbitfield flags);
    /* The timeout is in nanoseconds. Without GL_SYNC_FLUSH_COMMANDS_BIT or an earlier flush, the
       fence may still be unsubmitted and the wait can run to its timeout. */
    GLenum vglClientWaitSync(GLsync sync, GLbitfield flags, GLuint64 timeout);
    void vglWaitSync(GLsync sync, GLbitfield flags, GLuint64 timeout);
    void vglDeleteSync(GLsync sync);

    /* textures */
    void vglActiveTexture(GLenum texture);
    void vglGenTextures(GLsizei n, GLuint *textures);
    void vglBindTexture(GLenum target, GLuint texture);
    void vglDeleteTextures(GLsizei n, const GLuint *textures);
    void vglTexImage2D(GLenum target, GLint level, GLint internalFormat, GLsizei width,
                       GLsizei height, GLint border, GLenum format, GLenum type,
                       const GLvoid *pixels);
    void vglTexImage3D(GLenum target, GLint level, GLint internalFormat, GLsizei width,
                       GLsizei height, GLsizei depth, GLint border, GLenum format, GLenum type,
                       const GLvoid *pixels);
    void vglTexSubImage2D(GLenum target, GLint level, GLint xoffset, GLint yoffset, GLsizei width,
                          GLsizei height, GLenum format, GLenum type, const GLvoid *pixels);
    /* imageSize must match the block count: ETC2 RGB8 uses 8 bytes per 4x4 block, so 10x10 rounds
       up to 3x3 blocks, 72 bytes. */
    void vglCompressedTexImage2D(GLenum target, GLint level, GLenum internalformat, GLsizei width,
                                 GLsizei height, GLint border, GLsizei imageSize,
                                 const GLvoid *data);
    /* Needs a sized format and fixes size and level count for good. A 640x480 texture allows at
       most 10 levels, from 640 down to 1. */
    void vglTexStorage2D(GLenum target, GLsizei levels, GLenum internalFormat, GLsizei width,
                         GLsizei height);
    void vglTexStorage2DMultisample(GLenum target, GLsizei samples, GLenum internalformat,
                                    GLsizei width, GLsizei height, GLboolean fixedsamplelocations);
    void vglTexImage2DMultisample(GLenum target, GLsizei samples, GLenum internalformat,
                                  GLsizei width, GLsizei height, GLboolean fixedsamplelocations);
    /* The default GL_TEXTURE_MIN_FILTER uses mipmaps, so a texture holding level 0 alone is
       incomplete until the filter or GL_TEXTURE_MAX_LEVEL changes. */
    void vglTexParameteri(GLenum target, GLenum pname, GLint param);
    void vglTexParameterf(GLenum target, GLenum pname, GLfloat param);
    void vglGenerateMipmap(GLenum target);
    void vglCopyTexImage2D(GLenum target, GLint level, GLenum internalformat, GLint x, GLint y,
                           GLsizei width, GLsizei height, GLint border);
    void vglBindImageTexture(GLuint unit, GLuint texture, GLint level, GLboolean layered,
                             GLint layer, GLenum access, GLenum format);
    void vglTexBuffer(GLenum target, GLenum internalFormat, GLuint buffer);
    /* origtexture must have immutable storage, and texture must be a generated name that has never
       been bound. */
    void vglTextureView(GLuint texture, GLenum target, GLuint origtexture, GLenum internalformat,
                        GLuint minlevel, GLuint numlevels, GLuint minlayer, GLuint numlayers);
    void vglCopyImageSubData(GLuint srcName, GLenum srcTarget, GLint srcLevel, GLint srcX,
                             GLint srcY, GLint srcZ, GLuint dstName, GLenum dstTarget,
                             GLint dstLevel, GLint dstX, GLint dstY, GLint dstZ, GLsizei srcWidth,
                             GLsizei srcHeight, GLsizei srcDepth);
    void vglGenSamplers(GLsizei n, GLuint *samplers);
    /* The unit is a plain number, 0 rather than GL_TEXTURE0. A bound sampler overrides the
       texture's own parameters; sampler 0 restores them. */
    void vglBindSampler(GLuint unit, GLuint sampler);
    void vglSamplerParameteri(GLuint sampler, GLenum pname, GLint param);
    void vglTexCoord2f(GLfloat s, GLfloat t);

    /* framebuffers and renderbuffers */
    void vglGenFramebuffers(GLsizei n, GLuint *ids);
    void vglDeleteFramebuffers(GLsizei n, const GLuint *framebuffers);
    void vglBindFramebuffer(GLenum target, GLuint framebuffer);
    void vglFramebufferTexture(GLenum target, GLenum attachment, GLuint texture, GLint level);
    void vglFramebufferTexture2D(GLenum target, GLenum attachment, GLenum textarget, GLuint texture,
                                 GLint level);
    void vglFramebufferRenderbuffer(GLenum target, GLenum attachment, GLenum renderbuffertarget,
                                    GLuint renderbuffer);
    GLenum vglCheckFramebufferStatus(GLenum target);
    void vglDrawBuffers(GLsizei n, const GLenum *bufs);
    /* Swapping dstY0 and dstY1 flips the image. Depth and stencil copies require GL_NEAREST. */
    void vglBlitFramebuffer(GLint srcX0, GLint srcY0, GLint srcX1, GLint srcY1, GLint dstX0,
                            GLint dstY0, GLint dstX1, GLint dstY1, GLbitfield mask, GLenum filter);
    void vglGenRenderbuffers(GLsizei n, GLuint *renderbuffers);
    void vglBindRenderbuffer(GLenum target, GLuint renderbuffer);
    void vglDeleteRenderbuffers(GLsizei n, const GLuint *renderbuffers);
    void vglRenderbufferStorage(GLenum target, GLenum internalFormat, GLsizei width,
                                GLsizei height);
    void vglRenderbufferStorageMultisample(GLenum target, GLsizei samples, GLenum internalformat,
                                           GLsizei width, GLsizei height);
    void vglInvalidateFramebuffer(GLenum target, GLsizei numAttachments, const GLenum *attachments);

    /* shaders and programs */
    GLuint vglCreateShader(GLenum shaderType);
    void vglShaderSource(GLuint shader, GLsizei count, const GLchar *const *string,
                         const GLint *length);
    void vglCompileShader(GLuint shader);
    void vglGetShaderiv(GLuint shader, GLenum pname, GLint *params);
    void vglGetShaderInfoLog(GLuint shader, GLsizei maxLength, GLsizei *length, GLchar *infoLog);
    void vglDeleteShader(GLuint shader);
    GLuint vglCreateProgram(void);
    void vglAttachShader(GLuint program, GLuint shader);
    void vglDetachShader(GLuint program, GLuint shader);
    /* Takes effect at the next vglLinkProgram; an already linked program keeps its locations. */
    void vglBindAttribLocation(GLuint program, GLuint index, const GLchar *name);
    void vglBindFragDataLocation(GLuint program, GLuint colorNumber, const char *name);
    void vglLinkProgram(GLuint program);
    void vglValidateProgram(GLuint program);
    void vglUseProgram(GLuint program);
    void vglDeleteProgram(GLuint program);
    GLboolean vglIsProgram(GLuint program);
    void vglGetProgramiv(GLuint shader, GLenum pname, GLint *params);
    void vglGetProgramInfoLog(GLuint shader, GLsizei maxLength, GLsizei *length, GLchar *infoLog);
    void vglGetProgramBinary(GLuint program, GLsizei bufsize, GLsizei *length, GLenum *binaryFormat,
                             void *binary);
    /* A driver may reject a binary, for example after an update, so check GL_LINK_STATUS and keep
       a way to build from source. */
    void vglProgramBinary(GLuint program, GLenum binaryFormat, const void *binary, GLsizei length);
    void vglProgramParameteri(GLuint program, GLenum pname, GLint value);
    GLint vglGetAttribLocation(GLuint program, const GLchar *name);
    /* Yields -1 for a name that is not an active uniform; GL silently ignores uniform writes to
       location -1. */
    GLint vglGetUniformLocation(GLuint program, const GLchar *name);
    void vglGetActiveUniform(GLuint program, GLuint index, GLsizei bufsize, GLsizei *length,
                             GLint *size, GLenum *type, GLchar *name);
    GLuint vglGetUniformBlockIndex(GLuint program, const GLchar *uniformBlockName);
    void vglUniformBlockBinding(GLuint program, GLuint uniformBlockIndex,
                                GLuint uniformBlockBinding);
    void vglGetActiveUniformBlockiv(GLuint program, GLuint uniformBlockIndex, GLenum pname,
                                    GLint *params);
    void vglGetUniformIndices(GLuint program, GLsizei uniformCount,
                              const GLchar *const *uniformNames, GLuint *uniformIndices);
    void vglGetActiveUniformsiv(GLuint program, GLsizei uniformCount, const GLuint *uniformIndices,
                                GLenum pname, GLint *params);
    void vglProvokingVertex(GLenum provokeMode);
    void vglPolygonMode(GLenum face, GLenum mode);

    /* uniforms: the scalar and vector forms are cached per program and location */
    void vglUniform1f(GLint location, GLfloat v0);
    void vglUniform2f(GLint location, GLfloat v0, GLfloat v1);
    void vglUniform3f(GLint location, GLfloat v0, GLfloat v1, GLfloat v2);
    void vglUniform4f(GLint location, GLfloat v0, GLfloat v1, GLfloat v2, GLfloat v3);
    void vglUniform1i(GLint location, GLint v0);
    void vglUniform2i(GLint location, GLint v0, GLint v1);
    void vglUniform3i(GLint location, GLint v0, GLint v1, GLint v2);
    void vglUniform4i(GLint location, GLint v0, GLint v1, GLint v2, GLint v3);
    void vglUniform1fv(GLint location, GLsizei count, const GLfloat *value);
    void vglUniform2fv(GLint location, GLsizei count, const GLfloat *value);
    void vglUniform3fv(GLint location, GLsizei count, const GLfloat *value);
    /* count is in vectors, not floats: a count of 2 reads 8 floats. */
    void vglUniform4fv(GLint location, GLsizei count, const GLfloat *value);
    void vglUniform1iv(GLint location, GLsizei count, const GLint *value);
    void vglUniform2iv(GLint location, GLsizei count, const GLint *value);
    void vglUniform1ui(GLint location, GLuint v);
    void vglUniform2ui(GLint location, GLuint v0, GLuint v1);
    void vglUniform3ui(GLint location, GLuint v0, GLuint v1, GLuint v2);
    void vglUniform4ui(GLint location, GLuint v0, GLuint v1, GLuint v2, GLuint v3);
    void vglUniform2uiv(GLint location, GLsizei count, const GLuint *value);
    /* Untransposed matrices are column-major, which puts a translation in elements 12, 13 and 14. */
    void vglUniformMatrix4fv(GLint location, GLsizei count, GLboolean transpose,
                             const GLfloat *value);

    /* queries objects */
    void vglGenQueries(GLsizei n, GLuint *ids);
    void vglDeleteQueries(GLsizei n, const GLuint *ids);
    void vglBeginQuery(GLenum target, GLuint id);
    void vglEndQuery(GLenum target);
    /* GL_QUERY_RESULT waits for the GPU; asking GL_QUERY_RESULT_AVAILABLE first avoids the stall. */
    void vglGetQueryObjectuiv(GLuint id, GLenum pname, GLuint *params);

#ifdef __cplusplus
}
#endif

#endif
