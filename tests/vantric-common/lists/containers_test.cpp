#include <lists/dynarray.h>
#include <lists/hashmap.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

namespace
{

TEST(Dynarray, GrowKeepsElementsAndCount)
{
    EXPECT_EQ(dynarray_count(nullptr), 0u);
    int *a = (int *)dynarray_grow(nullptr, 3, sizeof(int));
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(dynarray_capacity(a), 16u);
    EXPECT_EQ(dynarray_count(a), 0u);

    for (int i = 0; i < 16; i++)
        a[i] = i * 3;
    dynarray_set_count(a, 16);
    a = (int *)dynarray_grow(a, 17, sizeof(int));
    EXPECT_EQ(dynarray_capacity(a), 32u);
    EXPECT_EQ(dynarray_count(a), 16u);
    EXPECT_EQ(a[15], 45);

    a = (int *)dynarray_grow(a, 100, sizeof(int));
    EXPECT_EQ(dynarray_capacity(a), 100u);
    dynarray_set_count(a, 1000);
    EXPECT_EQ(dynarray_count(a), 100u);

    /* A request that cannot be met returns the old array untouched. */
    int *same = (int *)dynarray_grow(a, SIZE_MAX / 2, sizeof(int));
    EXPECT_EQ(same, a);
    EXPECT_EQ(dynarray_capacity(a), 100u);
    dynarray_free(a);
}

TEST(Hashmap, Fnv1Hash)
{
    EXPECT_EQ(hashmap_hash(""), 2166136261u);
    /* FNV-1 (multiply, then xor) of "a": (2166136261 * 16777619) ^ 'a'. */
    EXPECT_EQ(hashmap_hash("a"), (uint32_t)(2166136261u * 16777619u) ^ 'a');
    EXPECT_EQ(hashmap_hash("foobar"), 0x31f0b262u);
}

typedef const char *value_t;

value_t *map_set(value_t *map, const char *key, const char *value)
{
    if (hashmap_needs_grow(map, sizeof(*map)))
        map = (value_t *)hashmap_grow(map, sizeof(*map));
    ptrdiff_t i = HASHMAP_INSERT(map, key);
    EXPECT_GE(i, 0);
    map[i] = value;
    return map;
}

const char *map_get(value_t *map, const char *key)
{
    return map[HASHMAP_FIND(map, key)];
}

TEST(Hashmap, InsertFindGrowDelete)
{
    value_t *map = nullptr;
    EXPECT_TRUE(hashmap_needs_grow(map, sizeof(*map)));
    EXPECT_EQ(hashmap_find_or_insert(map, sizeof(*map), 5, "x", true, false), -1);

    std::map<std::string, std::string> model;
    static char values[200][16];
    for (int i = 0; i < 200; i++)
    {
        char key[16];
        snprintf(key, sizeof(key), "key%d", i);
        snprintf(values[i], sizeof(values[i]), "v%d", i);
        map = map_set(map, key, values[i]);
        model[key] = values[i];
        EXPECT_LE(hashmap_count(map, sizeof(*map)) * 2, hashmap_slots(map, sizeof(*map)));
    }
    EXPECT_EQ(hashmap_count(map, sizeof(*map)), 200u);
    EXPECT_EQ(hashmap_slots(map, sizeof(*map)), 512u);

    /* A miss reads the zeroed spare slot. */
    EXPECT_EQ(map_get(map, "absent"), nullptr);
    EXPECT_EQ(HASHMAP_FIND(map, "absent"), -1);

    /* Deleting every other key keeps the rest reachable. */
    for (int i = 0; i < 200; i += 2)
    {
        char key[16];
        snprintf(key, sizeof(key), "key%d", i);
        HASHMAP_DELETE(map, key);
        model.erase(key);
    }
    EXPECT_EQ(hashmap_count(map, sizeof(*map)), 100u);
    for (int i = 0; i < 200; i++)
    {
        char key[16];
        snprintf(key, sizeof(key), "key%d", i);
        auto it = model.find(key);
        EXPECT_STREQ(map_get(map, key), it == model.end() ? nullptr : it->second.c_str()) << key;
    }
    hashmap_free(map, sizeof(*map));
}

TEST(Hashmap, CollidingKeysSurviveDeletion)
{
    /* Both keys get the same hash on purpose, so they share one probe run. */
    struct value
    {
        int n;
        double pad;
    };
    value *map = (value *)hashmap_grow(nullptr, sizeof(value));
    const uint32_t hash = 0x1234;
    ptrdiff_t a = hashmap_find_or_insert(map, sizeof(value), hash, "a", true, false);
    ptrdiff_t b = hashmap_find_or_insert(map, sizeof(value), hash, "b", true, false);
    ASSERT_EQ(a, (ptrdiff_t)(hash & 15));
    ASSERT_EQ(b, (ptrdiff_t)((hash + 1) & 15));
    map[a].n = 1;
    map[b].n = 2;

    EXPECT_GE(hashmap_find_or_insert(map, sizeof(value), hash, "a", false, true), 0);
    ptrdiff_t found = hashmap_find_or_insert(map, sizeof(value), hash, "b", false, false);
    ASSERT_EQ(found, a); /* "b" moved into the freed home slot */
    EXPECT_EQ(map[found].n, 2);
    EXPECT_EQ(hashmap_find_or_insert(map, sizeof(value), hash, "a", false, false), -1);
    EXPECT_STREQ(hashmap_key_at(map, sizeof(value), (size_t)found), "b");
    EXPECT_EQ(hashmap_key_at(map, sizeof(value), (size_t)b), nullptr);

    /* A null key matches any entry of the hash; hash 0 never matches. */
    EXPECT_EQ(hashmap_find_or_insert(map, sizeof(value), hash, nullptr, false, false), found);
    EXPECT_EQ(hashmap_find_or_insert(map, sizeof(value), 0, "b", true, false), -1);

    /* The entry and its value survive growing. */
    map = (value *)hashmap_grow(map, sizeof(value));
    EXPECT_EQ(hashmap_slots(map, sizeof(value)), 32u);
    found = hashmap_find_or_insert(map, sizeof(value), hash, "b", false, false);
    ASSERT_GE(found, 0);
    EXPECT_EQ(map[found].n, 2);
    EXPECT_EQ(map[-1].n, 0);
    hashmap_free(map, sizeof(value));
}

} // namespace
