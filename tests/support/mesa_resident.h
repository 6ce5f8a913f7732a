// Keeps Mesa's EGL and software rasteriser loaded for the life of a test program. Mesa unloads
// its driver when the last display is terminated; what the driver still held then shows up in
// the leak checker as blocks of an unknown module. Include it once in a test that makes GL
// contexts.
#pragma once

#include <dlfcn.h>

namespace qvtest
{

inline const bool mesa_resident = []
{
    for (const char *lib : {"libEGL_mesa.so.0", "/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so"})
        dlopen(lib, RTLD_NOW | RTLD_NODELETE);
    return true;
}();

} // namespace qvtest
