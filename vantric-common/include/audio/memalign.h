/* Aligned heap blocks: the heap address is kept just before the aligned block. */
#ifndef QV_MEMALIGN_H
#define QV_MEMALIGN_H

#include <stddef.h>

#ifdef __cplusplus
extern "C"
{
#endif

    /* A block of size bytes starting at a multiple of boundary (a power of two), or null. */
    void *memalign_alloc(size_t boundary, size_t size);
    /* Releases a block of memalign_alloc; null is accepted. */
    void memalign_free(void *ptr);

#ifdef __cplusplus
}
#endif

#endif
