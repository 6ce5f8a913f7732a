/* Where the cores installed with the program live. */
#ifndef QV_PLATFORM_WINRT_INSTALLED_CORES_H
#define QV_PLATFORM_WINRT_INSTALLED_CORES_H

#include "winrt/storage/app_dirs.h"

#ifdef __cplusplus
extern "C"
{
#endif

    /* Writes the folders of the installed cores (the lib/ folder beside the program's bin/
     * folder, when it exists), each ending with a separator, into dirs; the number written. */
    unsigned uwp_fill_installed_cores(char (*dirs)[UWP_SPECIAL_DIR_SIZE], unsigned max);

#ifdef __cplusplus
}
#endif

#endif
