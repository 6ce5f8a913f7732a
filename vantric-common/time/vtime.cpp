// Local-time conversion under the process-wide local-time lock.
#include <time/vtime.h>

#include <rthreads/rthreads.h>

#include <stdio.h>
#include <stdlib.h>

static mutex_handle *vtime_lock = nullptr;

void vtime_init(void)
{
    if (vtime_lock)
        mutex_free(vtime_lock);
    vtime_lock = mutex_new();
    if (!vtime_lock)
    {
        fprintf(stderr, "Assertion failed at %s:%d.\n", __FILE__, __LINE__);
        abort();
    }
}

void vtime_deinit(void)
{
    mutex_free(vtime_lock);
    vtime_lock = nullptr;
}

struct tm *vtime_localtime(const time_t *t, struct tm *out)
{
    struct tm result;
    if (!t || !out)
        return nullptr;
    mutex_lock(vtime_lock);
    bool ok = localtime_r(t, &result) != nullptr;
    if (ok)
        *out = result;
    mutex_unlock(vtime_lock);
    return ok ? out : nullptr;
}
