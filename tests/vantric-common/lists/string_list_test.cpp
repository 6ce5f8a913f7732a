/*
 * Exercises the string list from creation through splitting, joining, searching and cloning to
 * release. Lists from string_list_new, string_split or string_list_clone end in string_list_free,
 * while a caller's own struct is set up by string_list_init and released by string_list_deinit.
 * The tests read size, cap and elems directly, and use texts to compare whole lists at once.
 */
#include <lists/string_list.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace
{

// A null data pointer becomes "<null>", because a std::string cannot be built from null.
std::vector<std::string> texts(const struct string_list *list)
{
    std::vector<std::string> out;
    for (size_t i = 0; i < list->size; i++)
        out.push_back(list->elems[i].data ? list->elems[i].data : "<null>");
    return out;
}

union string_list_elem_attr attr_i(int i)
{
    union string_list_elem_attr a = {};
    a.i = i;
    return a;
}

TEST(StringList, AppendGrowsAndOwnsCopies)
{
    struct string_list *list = string_list_new();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->cap, 32u);
    EXPECT_EQ(list->size, 0u);

    // 40 entries pass the initial 32 once, so the capacity doubles to 64. All of them come from
    // this one buffer, which is overwritten each round; a list that kept the pointer would show
    // "e39" everywhere.
    char text[16];
    for (int i = 0; i < 40; i++)
    {
        snprintf(text, sizeof(text), "e%d", i);
        ASSERT_TRUE(string_list_append(list, text, attr_i(i)));
    }
    EXPECT_EQ(list->size, 40u);
    EXPECT_EQ(list->cap, 64u);
    EXPECT_STREQ(list->elems[39].data, "e39");
    EXPECT_EQ(list->elems[39].attr.i, 39);
    EXPECT_NE(list->elems[39].data, text);

    ASSERT_TRUE(string_list_append_n(list, "abcdef", 3, attr_i(0)));
    EXPECT_STREQ(list->elems[40].data, "abc");

    /* userdata is owned by the list and freed with it (the leak checker watches). */
    list->elems[0].userdata = malloc(16);
    EXPECT_FALSE(string_list_capacity(list, 10)); /* below the count */
    EXPECT_EQ(list->size, 41u);
    string_list_free(list);
    string_list_free(nullptr);
    EXPECT_FALSE(string_list_deinit(nullptr));
}

TEST(StringList, EmbeddedInitDeinitReset)
{
    struct string_list list;
    ASSERT_TRUE(string_list_init(&list));
    EXPECT_EQ(list.cap, 32u);
    ASSERT_TRUE(string_list_append(&list, "x", attr_i(0)));
    string_list_reset(&list);
    EXPECT_EQ(list.elems, nullptr);
    EXPECT_EQ(list.size, 0u);
    EXPECT_EQ(list.cap, 0u);
    /* A reset list can be used again: capacity 0 grows to 32. */
    ASSERT_TRUE(string_list_append(&list, "y", attr_i(0)));
    EXPECT_EQ(list.cap, 32u);
    string_list_deinit(&list);
}

TEST(StringList, SplitSeparateJoin)
{
    struct string_list *split = string_split("a||b", "|");
    ASSERT_NE(split, nullptr);
    EXPECT_EQ(texts(split), (std::vector<std::string>{"a", "b"}));
    string_list_free(split);

    // Each character of the second argument separates on its own, and the run " , " leaves no
    // empty pieces behind.
    split = string_split(" zip , 7z;cue ", " ,;");
    ASSERT_NE(split, nullptr);
    EXPECT_EQ(texts(split), (std::vector<std::string>{"zip", "7z", "cue"}));
    string_list_free(split);

    struct string_list list;
    ASSERT_TRUE(string_list_init(&list));
    // Unlike string_split, separating into lines keeps the empty one in the middle.
    char lines[] = "a\n\nb";
    ASSERT_TRUE(string_separate_into(&list, lines));
    EXPECT_EQ(texts(&list), (std::vector<std::string>{"a", "", "b"}));
    EXPECT_FALSE(string_separate_into(nullptr, lines));
    EXPECT_FALSE(string_separate_into(&list, nullptr));
    EXPECT_FALSE(string_split_into(nullptr, "a", ","));

    char buf[32] = "x: ";
    struct string_list *ab = string_split("a,b", ",");
    string_list_join_concat(buf, sizeof(buf), ab, ", ");
    EXPECT_STREQ(buf, "x: a, b");

    // Six bytes hold five characters and the terminator: after "x: " there is room for "a" and
    // only the first character of ", ".
    char small[6] = "x: ";
    string_list_join_concat(small, sizeof(small), ab, ", ");
    EXPECT_STREQ(small, "x: a,");

    char full[4] = {'a', 'b', 'c', 'd'}; /* no terminator within size: left alone */
    string_list_join_concat(full, sizeof(full), ab, ",");
    EXPECT_EQ(memcmp(full, "abcd", 4), 0);

    struct string_list empty = {};
    char keep[8] = "keep";
    string_list_join_concat(keep, sizeof(keep), &empty, ",");
    EXPECT_STREQ(keep, "keep");

    string_list_free(ab);
    string_list_deinit(&list);
}

TEST(StringList, FindAndClone)
{
    struct string_list *exts = string_split("ZIP|.cue", "|");
    ASSERT_NE(exts, nullptr);
    // An element matches with or without the prefix, ignoring case: "zip" finds "ZIP", and "cue"
    // finds ".cue". The whole element has to match, so "zi" finds nothing.
    EXPECT_TRUE(string_list_find_elem_prefix(exts, ".", "zip"));
    EXPECT_TRUE(string_list_find_elem_prefix(exts, ".", "cue"));
    EXPECT_TRUE(string_list_find_elem_prefix(exts, ".", "CUE"));
    EXPECT_FALSE(string_list_find_elem_prefix(exts, ".", "bin"));
    EXPECT_FALSE(string_list_find_elem_prefix(exts, ".", "zi"));
    EXPECT_FALSE(string_list_find_elem_prefix(nullptr, ".", "zip"));
    // The result is the index plus one, which leaves 0 for no match: ".cue" sits at index 1 and
    // gives 2.
    EXPECT_EQ(string_list_find_elem(exts, ".CUE"), 2);
    EXPECT_EQ(string_list_find_elem(exts, "cue"), 0);

    exts->elems[0].attr.i = 7;
    // userdata is freed with its list, so the clone must not share the pointer, or both lists
    // would free it.
    exts->elems[1].userdata = malloc(4);
    ASSERT_TRUE(string_list_append(exts, "", attr_i(3)));
    struct string_list *copy = string_list_clone(exts);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(texts(copy), texts(exts));
    EXPECT_GE(copy->cap, copy->size);
    EXPECT_EQ(copy->elems[0].attr.i, 7);
    EXPECT_EQ(copy->elems[2].attr.i, 3);
    EXPECT_EQ(copy->elems[1].userdata, nullptr);
    EXPECT_NE(copy->elems[0].data, exts->elems[0].data);
    string_list_free(exts);
    // Readable after the source is freed only if the clone made its own strings.
    EXPECT_STREQ(copy->elems[0].data, "ZIP");
    string_list_free(copy);
}

} // namespace
