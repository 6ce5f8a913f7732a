#include <lists/hashmap.h>

#include <compat/posix_string.h>

#include <cstdlib>
#include <cstring>

namespace
{

struct hashmap_header
{
    size_t count;
    size_t mask;
    uint32_t *hashes;
    char **keys;
};

/* Block layout: [header][spare value][values...]; the map points at the first value. */
hashmap_header *header_of(const void *map, size_t elem_size)
{
    return (hashmap_header *)((char *)map - elem_size) - 1;
}

char *value_at(void *map, size_t elem_size, size_t slot)
{
    return (char *)map + slot * elem_size;
}

void empty_slot(void *map, size_t elem_size, hashmap_header *h, size_t slot)
{
    h->hashes[slot] = 0;
    h->keys[slot] = nullptr;
    memset(value_at(map, elem_size, slot), 0, elem_size);
}

} // namespace

uint32_t hashmap_hash(const char *key)
{
    uint32_t hash = 2166136261u;
    for (const unsigned char *p = (const unsigned char *)key; p && *p; p++)
        hash = (hash * 16777619u) ^ *p;
    return hash ? hash : 1;
}

void *hashmap_grow(void *map, size_t elem_size)
{
    hashmap_header *old = map ? header_of(map, elem_size) : nullptr;
    size_t slots = old ? (old->mask + 1) * 2 : 16;
    if (old && slots <= old->mask + 1)
        return map;

    size_t block_size = sizeof(hashmap_header) + elem_size * (slots + 1);
    if (elem_size && (block_size - sizeof(hashmap_header)) / elem_size != slots + 1)
        return map;
    char *block = (char *)calloc(1, block_size);
    uint32_t *hashes = (uint32_t *)calloc(slots, sizeof(uint32_t));
    char **keys = (char **)calloc(slots, sizeof(char *));
    if (!block || !hashes || !keys)
    {
        free(block);
        free(hashes);
        free(keys);
        return map;
    }

    hashmap_header *h = (hashmap_header *)block;
    h->mask = slots - 1;
    h->hashes = hashes;
    h->keys = keys;
    void *values = block + sizeof(hashmap_header) + elem_size;
    if (!old)
        return values;

    h->count = old->count;
    memcpy((char *)values - elem_size, (char *)map - elem_size, elem_size);
    for (size_t i = 0; i <= old->mask; i++)
    {
        if (!old->hashes[i])
            continue;
        size_t j = old->hashes[i] & h->mask;
        while (hashes[j])
            j = (j + 1) & h->mask;
        hashes[j] = old->hashes[i];
        keys[j] = old->keys[i];
        memcpy(value_at(values, elem_size, j), value_at(map, elem_size, i), elem_size);
    }
    free(old->hashes);
    free(old->keys);
    free(old);
    return values;
}

ptrdiff_t hashmap_find_or_insert(void *map, size_t elem_size, uint32_t hash, const char *key,
                                 bool insert, bool remove)
{
    if (!map || !hash)
        return -1;
    hashmap_header *h = header_of(map, elem_size);

    size_t i = hash & h->mask;
    for (size_t probes = 0; probes <= h->mask; probes++, i = (i + 1) & h->mask)
    {
        if (!h->hashes[i])
        {
            if (!insert)
                return -1;
            char *copy = nullptr;
            if (key && !(copy = vexa_strdup__(key)))
                return -1;
            h->hashes[i] = hash;
            h->keys[i] = copy;
            h->count++;
            return (ptrdiff_t)i;
        }
        if (h->hashes[i] != hash || (key && h->keys[i] && strcmp(h->keys[i], key) != 0))
            continue;

        if (!remove)
            return (ptrdiff_t)i;

        free(h->keys[i]);
        empty_slot(map, elem_size, h, i);
        h->count--;

        /* Place every following entry of the run again, so that no lookup stops early at
         * the hole. */
        size_t j = (i + 1) & h->mask;
        for (size_t n = 0; n < h->mask && h->hashes[j]; n++, j = (j + 1) & h->mask)
        {
            size_t k = h->hashes[j] & h->mask;
            while (k != j && h->hashes[k])
                k = (k + 1) & h->mask;
            if (k == j)
                continue;
            h->hashes[k] = h->hashes[j];
            h->keys[k] = h->keys[j];
            memcpy(value_at(map, elem_size, k), value_at(map, elem_size, j), elem_size);
            empty_slot(map, elem_size, h, j);
        }
        return (ptrdiff_t)j;
    }
    return -1;
}

void hashmap_free(void *map, size_t elem_size)
{
    if (!map)
        return;
    hashmap_header *h = header_of(map, elem_size);
    for (size_t i = 0; i <= h->mask; i++)
        free(h->keys[i]);
    free(h->hashes);
    free(h->keys);
    free(h);
}

size_t hashmap_count(const void *map, size_t elem_size)
{
    return map ? header_of(map, elem_size)->count : 0;
}

size_t hashmap_slots(const void *map, size_t elem_size)
{
    return map ? header_of(map, elem_size)->mask + 1 : 0;
}

bool hashmap_needs_grow(const void *map, size_t elem_size)
{
    if (!map)
        return true;
    const hashmap_header *h = header_of(map, elem_size);
    return h->mask < 2 * h->count;
}

const char *hashmap_key_at(const void *map, size_t elem_size, size_t slot)
{
    if (!map)
        return nullptr;
    const hashmap_header *h = header_of(map, elem_size);
    return slot <= h->mask ? h->keys[slot] : nullptr;
}
