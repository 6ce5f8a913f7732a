/* The folder of the core libraries built and installed with the program. */
#ifndef QV_PLATFORM_WINRT_PROGRAM_CORES_H
#define QV_PLATFORM_WINRT_PROGRAM_CORES_H

#include <stdbool.h>
#include <stddef.h>

#ifdef __cplusplus
extern "C"
{
#endif

    /* The lib/ folder beside the program's bin/ folder, ending with a separator; false (out
     * emptied) when it does not exist or does not fit. */
    bool uwp_program_cores_dir(char *out, size_t size);

#ifdef __cplusplus
}
#endif

#endif
