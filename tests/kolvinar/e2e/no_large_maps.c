/* Loaded before a program under test (LD_PRELOAD): refuses anonymous mappings of 64 MiB and more,
   as a machine without that much memory to spare would, and passes every other one on. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <stddef.h>
#include <sys/mman.h>
#include <sys/types.h>

void *mmap(void *addr, size_t length, int prot, int flags, int fd, off_t offset)
{
    static void *(*next)(void *, size_t, int, int, int, off_t) = NULL;
    if ((flags & MAP_ANONYMOUS) != 0 && length >= ((size_t)64 << 20))
    {
        errno = ENOMEM;
        return MAP_FAILED;
    }
    if (next == NULL)
    {
        next = (void *(*)(void *, size_t, int, int, int, off_t))dlsym(RTLD_NEXT, "mmap");
    }
    return next(addr, length, prot, flags, fd, offset);
}
