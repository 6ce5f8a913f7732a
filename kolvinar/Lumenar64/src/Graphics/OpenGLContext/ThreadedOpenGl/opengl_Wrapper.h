// The renderer's only way to GL. Every wr<Name> takes the arguments of gl<Name> and calls the
// table's entry point at once (direct mode). Entries that a lookup by name may leave null are
// tested first: the call then does nothing and answers a neutral value.
#pragma once

#include "Graphics/OpenGLContext/opengl_GLFunctions.h"

namespace opengl {

class FunctionWrapper
{
public:
	// Threaded mode on for 1 (only the direct mode is built: the value is kept, calls run at once).
	static void setThreadedMode(GLuint threaded);
	// One presented frame: the core hands the hardware framebuffer to the frontend.
	static void CoreVideo_GL_SwapBuffers();
	static void CoreVideo_Quit();
	// Blocks while more than two swaps are queued (threaded mode); returns at once otherwise.
	static void WaitForSwapBuffersQueued();
	static void wrReadBuffer(GLenum src)
	{
		if (ptrReadBuffer != nullptr)
			ptrReadBuffer(src);
	}
	static void wrActiveTexture(GLenum texture) { ptrActiveTexture(texture); }
	static void wrAttachShader(GLuint program, GLuint shader) { ptrAttachShader(program, shader); }
	static void wrBindAttribLocation(GLuint program, GLuint index, const GLchar* name)
	{
		ptrBindAttribLocation(program, index, name);
	}
	static void wrBindBuffer(GLenum target, GLuint buffer) { ptrBindBuffer(target, buffer); }
	static void wrBindFramebuffer(GLenum target, GLuint framebuffer) { ptrBindFramebuffer(target, framebuffer); }
	static void wrBindImageTexture(GLuint unit, GLuint texture, GLint level, GLboolean layered, GLint layer,
	                               GLenum access, GLenum format)
	{
		ptrBindImageTexture(unit, texture, level, layered, layer, access, format);
	}
	static void wrBindRenderbuffer(GLenum target, GLuint renderbuffer) { ptrBindRenderbuffer(target, renderbuffer); }
	static void wrBindTexture(GLenum target, GLuint texture) { ptrBindTexture(target, texture); }
	static void wrBindVertexArray(GLuint array) { ptrBindVertexArray(array); }
	static void wrBlendColor(GLfloat red, GLfloat green, GLfloat blue, GLfloat alpha)
	{
		ptrBlendColor(red, green, blue, alpha);
	}
	static void wrBlendFunc(GLenum sfactor, GLenum dfactor) { ptrBlendFunc(sfactor, dfactor); }
	static void wrBlitFramebuffer(GLint srcX0, GLint srcY0, GLint srcX1, GLint srcY1, GLint dstX0, GLint dstY0,
	                              GLint dstX1, GLint dstY1, GLbitfield mask, GLenum filter)
	{
		ptrBlitFramebuffer(srcX0, srcY0, srcX1, srcY1, dstX0, dstY0, dstX1, dstY1, mask, filter);
	}
	static void wrBufferData(GLenum target, GLsizeiptr size, const void* data, GLenum usage)
	{
		ptrBufferData(target, size, data, usage);
	}
	static void wrBufferStorage(GLenum target, GLsizeiptr size, const void* data, GLbitfield flags)
	{
		ptrBufferStorage(target, size, data, flags);
	}
	static GLenum wrCheckFramebufferStatus(GLenum target) { return ptrCheckFramebufferStatus(target); }
	static void wrClear(GLbitfield mask) { ptrClear(mask); }
	static void wrClearBufferfv(GLenum buffer, GLint drawbuffer, const GLfloat* value)
	{
		ptrClearBufferfv(buffer, drawbuffer, value);
	}
	static void wrClearColor(GLfloat red, GLfloat green, GLfloat blue, GLfloat alpha)
	{
		ptrClearColor(red, green, blue, alpha);
	}
	static GLenum wrClientWaitSync(GLsync sync, GLbitfield flags, GLuint64 timeout)
	{
		return ptrClientWaitSync(sync, flags, timeout);
	}
	static void wrCompileShader(GLuint shader) { ptrCompileShader(shader); }
	static GLuint wrCreateProgram() { return ptrCreateProgram(); }
	static GLuint wrCreateShader(GLenum type) { return ptrCreateShader(type); }
	static void wrCullFace(GLenum mode) { ptrCullFace(mode); }
	static void wrDeleteBuffers(GLsizei n, const GLuint* buffers) { ptrDeleteBuffers(n, buffers); }
	static void wrDeleteFramebuffers(GLsizei n, const GLuint* framebuffers)
	{
		ptrDeleteFramebuffers(n, framebuffers);
	}
	static void wrDeleteProgram(GLuint program) { ptrDeleteProgram(program); }
	static void wrDeleteRenderbuffers(GLsizei n, const GLuint* renderbuffers)
	{
		if (ptrDeleteRenderbuffers != nullptr)
			ptrDeleteRenderbuffers(n, renderbuffers);
	}
	static void wrDeleteShader(GLuint shader) { ptrDeleteShader(shader); }
	static void wrDeleteSync(GLsync sync) { ptrDeleteSync(sync); }
	static void wrDeleteTextures(GLsizei n, const GLuint* textures) { ptrDeleteTextures(n, textures); }
	static void wrDeleteVertexArrays(GLsizei n, const GLuint* arrays) { ptrDeleteVertexArrays(n, arrays); }
	static void wrDepthFunc(GLenum func) { ptrDepthFunc(func); }
	static void wrDepthMask(GLboolean flag) { ptrDepthMask(flag); }
	// Takes the state machine's capability index, not a GL enumerant.
	static void wrDisable(GLenum cap) { ptrDisable(cap); }
	static void wrDisablei(GLenum target, GLuint index)
	{
		if (ptrDisablei != nullptr)
			ptrDisablei(target, index);
	}
	static void wrDisableVertexAttribArray(GLuint index) { ptrDisableVertexAttribArray(index); }
	static void wrDrawArrays(GLenum mode, GLint first, GLsizei count) { ptrDrawArrays(mode, first, count); }
	static void wrDrawBuffers(GLsizei n, const GLenum* bufs) { ptrDrawBuffers(n, bufs); }
	static void wrDrawElements(GLenum mode, GLsizei count, GLenum type, const void* indices)
	{
		ptrDrawElements(mode, count, type, indices);
	}
	static void wrDrawRangeElementsBaseVertex(GLenum mode, GLuint start, GLuint end, GLsizei count, GLenum type,
	                                          const void* indices, GLint basevertex)
	{
		ptrDrawRangeElementsBaseVertex(mode, start, end, count, type, indices, basevertex);
	}
	// Takes the state machine's capability index, not a GL enumerant.
	static void wrEnable(GLenum cap) { ptrEnable(cap); }
	static void wrEnablei(GLenum target, GLuint index)
	{
		if (ptrEnablei != nullptr)
			ptrEnablei(target, index);
	}
	static void wrEnableVertexAttribArray(GLuint index) { ptrEnableVertexAttribArray(index); }
	static GLsync wrFenceSync(GLenum condition, GLbitfield flags) { return ptrFenceSync(condition, flags); }
	static void wrFinish()
	{
		if (ptrFinish != nullptr)
			ptrFinish();
	}
	static void wrFramebufferRenderbuffer(GLenum target, GLenum attachment, GLenum renderbuffertarget,
	                                      GLuint renderbuffer)
	{
		ptrFramebufferRenderbuffer(target, attachment, renderbuffertarget, renderbuffer);
	}
	static void wrFramebufferTexture2D(GLenum target, GLenum attachment, GLenum textarget, GLuint texture,
	                                   GLint level)
	{
		ptrFramebufferTexture2D(target, attachment, textarget, texture, level);
	}
	static void wrGenBuffers(GLsizei n, GLuint* buffers) { ptrGenBuffers(n, buffers); }
	static void wrGenFramebuffers(GLsizei n, GLuint* framebuffers) { ptrGenFramebuffers(n, framebuffers); }
	static void wrGenRenderbuffers(GLsizei n, GLuint* renderbuffers) { ptrGenRenderbuffers(n, renderbuffers); }
	static void wrGenTextures(GLsizei n, GLuint* textures) { ptrGenTextures(n, textures); }
	static void wrGenVertexArrays(GLsizei n, GLuint* arrays) { ptrGenVertexArrays(n, arrays); }
	static void wrGetFloatv(GLenum pname, GLfloat* data)
	{
		if (ptrGetFloatv != nullptr)
			ptrGetFloatv(pname, data);
	}
	static void wrGetIntegerv(GLenum pname, GLint* data)
	{
		if (ptrGetIntegerv != nullptr)
			ptrGetIntegerv(pname, data);
	}
	static void wrGetProgramBinary(GLuint program, GLsizei bufSize, GLsizei* length, GLenum* binaryFormat,
	                               void* binary)
	{
		ptrGetProgramBinary(program, bufSize, length, binaryFormat, binary);
	}
	static void wrGetProgramInfoLog(GLuint program, GLsizei bufSize, GLsizei* length, GLchar* infoLog)
	{
		ptrGetProgramInfoLog(program, bufSize, length, infoLog);
	}
	static void wrGetProgramiv(GLuint program, GLenum pname, GLint* params)
	{
		ptrGetProgramiv(program, pname, params);
	}
	static void wrGetShaderInfoLog(GLuint shader, GLsizei bufSize, GLsizei* length, GLchar* infoLog)
	{
		ptrGetShaderInfoLog(shader, bufSize, length, infoLog);
	}
	static void wrGetShaderiv(GLuint shader, GLenum pname, GLint* params) { ptrGetShaderiv(shader, pname, params); }
	static const GLubyte* wrGetString(GLenum name)
	{
		return ptrGetString != nullptr ? ptrGetString(name) : nullptr;
	}
	static const GLubyte* wrGetStringi(GLenum name, GLuint index) { return ptrGetStringi(name, index); }
	static GLint wrGetUniformLocation(GLuint program, const GLchar* name)
	{
		return ptrGetUniformLocation(program, name);
	}
	static void wrInvalidateFramebuffer(GLenum target, GLsizei numAttachments, const GLenum* attachments)
	{
		if (ptrInvalidateFramebuffer != nullptr)
			ptrInvalidateFramebuffer(target, numAttachments, attachments);
	}
	static void wrLineWidth(GLfloat width) { ptrLineWidth(width); }
	static void wrLinkProgram(GLuint program) { ptrLinkProgram(program); }
	static void* wrMapBufferRange(GLenum target, GLintptr offset, GLsizeiptr length, GLbitfield access)
	{
		return ptrMapBufferRange(target, offset, length, access);
	}
	static void wrMemoryBarrier(GLbitfield barriers) { ptrMemoryBarrier(barriers); }
	static void wrPixelStorei(GLenum pname, GLint param) { ptrPixelStorei(pname, param); }
	static void wrPolygonOffset(GLfloat factor, GLfloat units) { ptrPolygonOffset(factor, units); }
	static void wrProgramBinary(GLuint program, GLenum binaryFormat, const void* binary, GLint length)
	{
		if (ptrProgramBinary != nullptr)
			ptrProgramBinary(program, binaryFormat, binary, length);
	}
	static void wrProgramParameteri(GLuint program, GLenum pname, GLint value)
	{
		if (ptrProgramParameteri != nullptr)
			ptrProgramParameteri(program, pname, value);
	}
	static void wrReadPixels(GLint x, GLint y, GLsizei width, GLsizei height, GLenum format, GLenum type,
	                         void* pixels)
	{
		ptrReadPixels(x, y, width, height, format, type, pixels);
	}
	static void wrRenderbufferStorage(GLenum target, GLenum internalformat, GLsizei width, GLsizei height)
	{
		ptrRenderbufferStorage(target, internalformat, width, height);
	}
	static void wrScissor(GLint x, GLint y, GLsizei width, GLsizei height) { ptrScissor(x, y, width, height); }
	static void wrShaderSource(GLuint shader, GLsizei count, const GLchar* const* string, const GLint* length)
	{
		ptrShaderSource(shader, count, string, length);
	}
	static void wrTexImage2D(GLenum target, GLint level, GLint internalformat, GLsizei width, GLsizei height,
	                         GLint border, GLenum format, GLenum type, const void* pixels)
	{
		if (ptrTexImage2D != nullptr)
			ptrTexImage2D(target, level, internalformat, width, height, border, format, type, pixels);
	}
	static void wrTexImage2DMultisample(GLenum target, GLsizei samples, GLenum internalformat, GLsizei width,
	                                    GLsizei height, GLboolean fixedsamplelocations)
	{
		ptrTexImage2DMultisample(target, samples, internalformat, width, height, fixedsamplelocations);
	}
	static void wrTexParameterf(GLenum target, GLenum pname, GLfloat param)
	{
		if (ptrTexParameterf != nullptr)
			ptrTexParameterf(target, pname, param);
	}
	static void wrTexParameteri(GLenum target, GLenum pname, GLint param)
	{
		if (ptrTexParameteri != nullptr)
			ptrTexParameteri(target, pname, param);
	}
	static void wrTexStorage2D(GLenum target, GLsizei levels, GLenum internalformat, GLsizei width, GLsizei height)
	{
		ptrTexStorage2D(target, levels, internalformat, width, height);
	}
	static void wrTexStorage2DMultisample(GLenum target, GLsizei samples, GLenum internalformat, GLsizei width,
	                                      GLsizei height, GLboolean fixedsamplelocations)
	{
		ptrTexStorage2DMultisample(target, samples, internalformat, width, height, fixedsamplelocations);
	}
	static void wrTexSubImage2D(GLenum target, GLint level, GLint xoffset, GLint yoffset, GLsizei width,
	                            GLsizei height, GLenum format, GLenum type, const void* pixels)
	{
		ptrTexSubImage2D(target, level, xoffset, yoffset, width, height, format, type, pixels);
	}
	static void wrTextureBarrier()
	{
		if (ptrTextureBarrier != nullptr)
			ptrTextureBarrier();
	}
	static void wrTextureBarrierNV()
	{
		if (ptrTextureBarrierNV != nullptr)
			ptrTextureBarrierNV();
	}
	static void wrUniform1f(GLint location, GLfloat value) { ptrUniform1f(location, value); }
	static void wrUniform1i(GLint location, GLint value) { ptrUniform1i(location, value); }
	static void wrUniform2f(GLint location, GLfloat x, GLfloat y) { ptrUniform2f(location, x, y); }
	static void wrUniform2i(GLint location, GLint x, GLint y) { ptrUniform2i(location, x, y); }
	static void wrUniform3fv(GLint location, GLsizei count, const GLfloat* values)
	{
		ptrUniform3fv(location, count, values);
	}
	static void wrUniform4fv(GLint location, GLsizei count, const GLfloat* values)
	{
		ptrUniform4fv(location, count, values);
	}
	static void wrUniform4i(GLint location, GLint x, GLint y, GLint z, GLint w) { ptrUniform4i(location, x, y, z, w); }
	static GLboolean wrUnmapBuffer(GLenum target) { return ptrUnmapBuffer(target); }
	static void wrUseProgram(GLuint program) { ptrUseProgram(program); }
	static void wrVertexAttrib1f(GLuint index, GLfloat x)
	{
		if (ptrVertexAttrib1f != nullptr)
			ptrVertexAttrib1f(index, x);
	}
	static void wrVertexAttribPointer(GLuint index, GLint size, GLenum type, GLboolean normalized, GLsizei stride,
	                                  const void* pointer)
	{
		ptrVertexAttribPointer(index, size, type, normalized, stride, pointer);
	}
	static void wrViewport(GLint x, GLint y, GLsizei width, GLsizei height) { ptrViewport(x, y, width, height); }
};

} // namespace opengl
