#ifndef VANTRIC_LISTS_DYNARRAY_H
#define VANTRIC_LISTS_DYNARRAY_H

#include <stddef.h>

#ifdef __cplusplus
extern "C"
{
#endif

    /* A growable array handed around as a pointer to its first element; the element count and
     * then the capacity lie just in front of it. A null pointer is an empty array. */

    /* Returns the (possibly moved) array with a capacity of at least max(16, min_count,
     * 2 * old capacity); a new array has count 0. When memory is short the old array is
     * returned unchanged. */
    void *dynarray_grow(void *array, size_t min_count, size_t elem_size);
    size_t dynarray_count(const void *array);
    size_t dynarray_capacity(const void *array);
    /* Sets the count; it is clamped to the capacity. Nothing for a null array. */
    void dynarray_set_count(void *array, size_t count);
    void dynarray_free(void *array);

#ifdef __cplusplus
}
#endif

#endif
