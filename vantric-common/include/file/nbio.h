/* Non-blocking whole-file access: open, start a read or write, poll until done, then work on the
 * file's bytes in memory. The one backend maps the whole file when it is opened. */
#ifndef QV_FILE_NBIO_H
#define QV_FILE_NBIO_H

#include <stdbool.h>
#include <stddef.h>

#ifdef __cplusplus
extern "C"
{
#endif

    enum nbio_mode
    {
        NBIO_MODE_READ = 0,
        NBIO_MODE_CREATE = 1,
        NBIO_MODE_UPDATE = 2
    };

    struct nbio_backend
    {
        void *(*open)(const char *path, unsigned mode);
        void (*start_read)(void *handle);
        void (*start_write)(void *handle);
        bool (*poll)(void *handle);
        void (*resize)(void *handle, size_t len);
        void *(*get_data)(void *handle, size_t *len);
        void (*cancel)(void *handle);
        void (*close)(void *handle);
        const char *ident;
    };

    extern const struct nbio_backend nbio_mmap_win32;
    /* The backend the program uses. */
    extern const struct nbio_backend *const nbio_intf;

#ifdef __cplusplus
}
#endif

#endif
