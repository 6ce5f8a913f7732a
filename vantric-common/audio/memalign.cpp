/*
 * Over-allocates with malloc and stores the raw pointer just below the aligned address it returns,
 * so memalign_free must get only pointers that memalign_alloc gave out, or NULL.
 */
#include <audio/memalign.h>

#include <stdint.h>
#include <stdlib.h>

void *memalign_alloc(size_t boundary, size_t size)
{
    if (boundary == 0 || size > SIZE_MAX - boundary - sizeof(uintptr_t))
    {
        return NULL;
    }
    void *ptr = malloc(size + boundary + sizeof(uintptr_t));
    if (!ptr)
    {
        return NULL;
    }
    // The mask needs a power-of-two boundary.
    uintptr_t addr = ((uintptr_t)ptr + sizeof(uintptr_t) + boundary) & ~(uintptr_t)(boundary - 1);
    void **place = (void **)addr;
    place[-1] = ptr;
    return (void *)addr;
}

void memalign_free(void *ptr)
{
    if (!ptr)
    {
        return;
    }
    void **p = (void **)ptr;
    free(p[-1]);
}
