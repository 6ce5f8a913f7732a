#ifndef VANTRIC_LISTS_HASHMAP_H
#define VANTRIC_LISTS_HASHMAP_H

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C"
{
#endif

    /* A string-keyed open-addressing table handed around as a pointer to its array of values
     * (of any fixed size). Just in front of the values lies one spare value slot, all zero, so
     * that map[-1] (the index of a miss) reads as an empty value; in front of that, the header
     * with the count, the slot mask, the 32-bit key hashes (0 = empty) and owned key copies.
     * Because the header sits in front of a slot of the value's size, every call takes it. */

    /* 32-bit FNV-1 of the key's bytes; 0 becomes 1. */
    uint32_t hashmap_hash(const char *key);

    /* New value array with twice the slots (16 for a null map), every entry rehashed into it; the
     * old one is freed. When memory is short the old map is returned unchanged. */
    void *hashmap_grow(void *map, size_t elem_size);

    /* Slot index of key, or -1 when it is absent and insert is off, or when hash is 0 or the map
     * is null. With insert, an absent key takes the first empty slot of its probe run. With
     * remove, the matched entry is removed, the rest of its run placed again, and the index at
     * which that run ended is returned. A null key matches any entry of an equal hash. */
    ptrdiff_t hashmap_find_or_insert(void *map, size_t elem_size, uint32_t hash, const char *key,
                                     bool insert, bool remove);

    void hashmap_free(void *map, size_t elem_size);
    size_t hashmap_count(const void *map, size_t elem_size);
    /* Number of slots (mask + 1); 0 for a null map. */
    size_t hashmap_slots(const void *map, size_t elem_size);
    /* True when the map is null or its mask is below twice its count: grow before inserting. */
    bool hashmap_needs_grow(const void *map, size_t elem_size);
    /* Key copy stored in a slot; null for an empty slot or an index out of range. */
    const char *hashmap_key_at(const void *map, size_t elem_size, size_t slot);

#ifdef __cplusplus
}
#endif

/* Typed shorthands for a map whose value type is *(map). */
#define HASHMAP_FIND(map, key)                                                                     \
    hashmap_find_or_insert((map), sizeof(*(map)), hashmap_hash(key), (key), false, false)
#define HASHMAP_INSERT(map, key)                                                                   \
    hashmap_find_or_insert((map), sizeof(*(map)), hashmap_hash(key), (key), true, false)
#define HASHMAP_DELETE(map, key)                                                                   \
    hashmap_find_or_insert((map), sizeof(*(map)), hashmap_hash(key), (key), false, true)

#endif
