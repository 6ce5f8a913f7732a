/* The application's data folders (the platform's ApplicationData), as UTF-8 paths that end
 * with a separator. */
#ifndef QV_PLATFORM_WINRT_APPLICATION_DATA_H
#define QV_PLATFORM_WINRT_APPLICATION_DATA_H

#include <stddef.h>

#ifdef __cplusplus
extern "C"
{
#endif

    /* The local folder: configuration, saves, states and system files live below it. */
    const char *application_data_local_folder(void);
    /* The temporary folder: $TMPDIR (else /tmp) + "/quorvane-<uid>/", created on first use;
     * null when it cannot be created. */
    const char *application_data_temporary_folder(void);

#ifdef __cplusplus
}
#endif

#endif
