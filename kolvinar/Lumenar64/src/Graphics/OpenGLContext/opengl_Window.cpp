#include "Graphics/Window.h"

#include "Graphics/OpenGLContext/ThreadedOpenGl/opengl_Wrapper.h"
#include "Graphics/OpenGLContext/opengl_Utils.h"

namespace graphics
{
namespace window
{

bool threaded()
{
    return opengl::FunctionWrapper::isThreaded();
}

void setThreadedMode(u32 threaded)
{
    opengl::FunctionWrapper::setThreadedMode(threaded);
}

void quit()
{
    opengl::FunctionWrapper::CoreVideo_Quit();
}

void swapBuffers()
{
    opengl::FunctionWrapper::WaitForSwapBuffersQueued();
    opengl::FunctionWrapper::CoreVideo_GL_SwapBuffers();
}

void checkError()
{
    opengl::Utils::isGLError();
}

s32 readBuffer()
{
    GLint buffer = 0;
    opengl::FunctionWrapper::wrGetIntegerv(GL_READ_BUFFER, &buffer);
    return buffer;
}

void setReadBuffer(s32 buffer)
{
    opengl::FunctionWrapper::wrReadBuffer(static_cast<GLenum>(buffer));
}

void readPixels(s32 x, s32 y, s32 width, s32 height, void *rgba)
{
    opengl::FunctionWrapper::wrPixelStorei(GL_PACK_ALIGNMENT, 1);
    opengl::FunctionWrapper::wrReadPixels(x, y, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
}

} // namespace window
} // namespace graphics
