// Direct mode: the swap hands the frame to the frontend at once.
#include "Graphics/OpenGLContext/ThreadedOpenGl/opengl_Wrapper.h"

#include "vantric/vantric_glue.h"

namespace opengl {

void FunctionWrapper::setThreadedMode(GLuint)
{
}

void FunctionWrapper::CoreVideo_GL_SwapBuffers()
{
	vantric_swap_buffers();
}

void FunctionWrapper::CoreVideo_Quit()
{
}

void FunctionWrapper::WaitForSwapBuffersQueued()
{
}

} // namespace opengl
