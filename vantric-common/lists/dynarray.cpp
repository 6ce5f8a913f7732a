#include <lists/dynarray.h>

#include <cstdint>
#include <cstdlib>

namespace
{

struct dynarray_header
{
    size_t count;
    size_t capacity;
};

dynarray_header *header_of(const void *array)
{
    return (dynarray_header *)array - 1;
}

} // namespace

void *dynarray_grow(void *array, size_t min_count, size_t elem_size)
{
    size_t old_cap = array ? header_of(array)->capacity : 0;
    size_t cap = 16;
    if (min_count > cap)
        cap = min_count;
    if (old_cap <= SIZE_MAX / 2 && old_cap * 2 > cap)
        cap = old_cap * 2;
    if (!elem_size || cap > (SIZE_MAX - sizeof(dynarray_header)) / elem_size)
        return array;

    void *block = realloc(array ? (void *)header_of(array) : nullptr,
                          sizeof(dynarray_header) + cap * elem_size);
    if (!block)
        return array;
    dynarray_header *header = (dynarray_header *)block;
    if (!array)
        header->count = 0;
    header->capacity = cap;
    return header + 1;
}

size_t dynarray_count(const void *array)
{
    return array ? header_of(array)->count : 0;
}

size_t dynarray_capacity(const void *array)
{
    return array ? header_of(array)->capacity : 0;
}

void dynarray_set_count(void *array, size_t count)
{
    if (!array)
        return;
    dynarray_header *header = header_of(array);
    header->count = count < header->capacity ? count : header->capacity;
}

void dynarray_free(void *array)
{
    if (array)
        free(header_of(array));
}
