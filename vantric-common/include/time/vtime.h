/* Local-time conversion serialised by one process-wide lock. */
#ifndef QV_VTIME_H
#define QV_VTIME_H

#include <time.h>

#ifdef __cplusplus
extern "C"
{
#endif

    /* Creates the lock (replacing an existing one). Until it exists conversions run unlocked. */
    void vtime_init(void);
    void vtime_deinit(void);
    /* Local broken-down time of *t into *out; out, or null (with *out untouched) on failure. */
    struct tm *vtime_localtime(const time_t *t, struct tm *out);

#ifdef __cplusplus
}
#endif

#endif
