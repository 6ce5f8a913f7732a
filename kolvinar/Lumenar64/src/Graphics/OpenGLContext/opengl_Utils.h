#pragma once

#include "Graphics/OpenGLContext/opengl_GLInfo.h"

namespace opengl
{

struct Utils
{
    static bool isExtensionSupported(const GLInfo &glinfo, const char *extension);
    static bool isEGLExtensionSupported(const char *extension);
    // Whether `name` is one of the space-separated names of `list` (null: none).
    static bool isNameInList(const char *list, const char *name);
    // No error query is made: both answer false.
    static bool isGLError();
    static bool isFramebufferError();
};

} // namespace opengl
