#include "Graphics/OpenGLContext/opengl_Utils.h"

#include <EGL/egl.h>

#include <cstring>

#include "Graphics/OpenGLContext/ThreadedOpenGl/opengl_Wrapper.h"

namespace opengl
{

bool Utils::isNameInList(const char *list, const char *name)
{
    if (list == nullptr || name == nullptr || *name == '\0' || std::strchr(name, ' ') != nullptr)
        return false;
    const size_t length = std::strlen(name);
    const char *start = list;
    for (;;)
    {
        const char *where = std::strstr(start, name);
        if (where == nullptr)
            return false;
        const char *end = where + length;
        if ((where == list || where[-1] == ' ') && (*end == ' ' || *end == '\0'))
            return true;
        start = end;
    }
}

bool Utils::isExtensionSupported(const GLInfo &glinfo, const char *extension)
{
    if (glinfo.majorVersion > 2)
    {
        GLint count = 0;
        FunctionWrapper::wrGetIntegerv(GL_NUM_EXTENSIONS, &count);
        for (GLint i = 0; i < count; ++i)
        {
            const char *name = reinterpret_cast<const char *>(
                FunctionWrapper::wrGetStringi(GL_EXTENSIONS, GLuint(i)));
            if (name != nullptr && extension != nullptr && std::strcmp(name, extension) == 0)
                return true;
        }
        return false;
    }
    return isNameInList(reinterpret_cast<const char *>(FunctionWrapper::wrGetString(GL_EXTENSIONS)),
                        extension);
}

bool Utils::isEGLExtensionSupported(const char *extension)
{
    // The extensions of the display in use, so that the flags describe this context.
    EGLDisplay display = eglGetCurrentDisplay();
    if (display == EGL_NO_DISPLAY)
        return false;
    return isNameInList(eglQueryString(display, EGL_EXTENSIONS), extension);
}

bool Utils::isGLError()
{
    return false;
}

bool Utils::isFramebufferError()
{
    return false;
}

} // namespace opengl
