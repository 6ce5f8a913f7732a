/*
 * Drives the file list through growth, removal, sorting and release, reading its fields directly
 * after the calls. Each test starts from a zeroed struct, which the functions accept as an empty
 * list, and ends with file_list_deinit. Together the tests fix who frees what: deinit releases the
 * data attached to entries, while clear leaves actiondata alone.
 */
#include <lists/file_list.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace
{

TEST(FileList, AppendPrependPop)
{
    struct file_list list = {};
    ASSERT_TRUE(file_list_append(&list, "/a", "A", 1, 10, 0));
    // A full list grows from n to 2n + 1 slots: 0, 1, 3, 7. The third append still fits in 3; the
    // prepend adds a fourth entry and forces 7.
    EXPECT_EQ(list.capacity, 1u);
    ASSERT_TRUE(file_list_append(&list, "/b", nullptr, 2, 20, 1));
    EXPECT_EQ(list.capacity, 3u);
    ASSERT_TRUE(file_list_append(&list, nullptr, "C", 3, 30, 2));
    ASSERT_TRUE(file_list_prepend(&list, "/first", "F", 9, 90, 0));
    EXPECT_EQ(list.capacity, 7u);
    ASSERT_EQ(list.size, 4u);

    EXPECT_STREQ(list.list[0].path, "/first");
    EXPECT_EQ(list.list[0].type, 9u);
    EXPECT_EQ(list.list[0].alt, nullptr);
    EXPECT_STREQ(list.list[1].path, "/a"); /* the former entry 0 */
    EXPECT_STREQ(list.list[1].label, "A");
    EXPECT_EQ(list.list[2].label, nullptr);
    EXPECT_EQ(list.list[3].path, nullptr);
    EXPECT_EQ(list.list[3].directory_ptr, 30u);
    EXPECT_EQ(list.list[3].entry_idx, 2u);

    size_t dir = 0;
    file_list_pop(&list, &dir);
    EXPECT_EQ(dir, 30u);
    EXPECT_EQ(list.size, 3u);
    file_list_pop(&list, nullptr);
    EXPECT_EQ(list.size, 2u);

    struct file_list empty = {};
    dir = 1234;
    file_list_pop(&empty, &dir);
    EXPECT_EQ(dir, 1234u);
    EXPECT_EQ(empty.size, 0u);

    // No pointer to these blocks is kept here, so deinit has to free them.
    list.list[0].userdata = malloc(8);
    list.list[1].actiondata = malloc(8);
    file_list_deinit(&list);
    EXPECT_EQ(list.list, nullptr);
    EXPECT_EQ(list.size, 0u);
}

TEST(FileList, ReserveAltClearAndSort)
{
    struct file_list list = {};
    ASSERT_TRUE(file_list_reserve(&list, 4));
    EXPECT_FALSE(file_list_reserve(&list, 2));
    EXPECT_FALSE(file_list_reserve(&list, SIZE_MAX));
    EXPECT_EQ(list.capacity, 4u);

    file_list_append(&list, "/z/beta", nullptr, 0, 0, 0);
    file_list_append(&list, "/z/alpha", nullptr, 0, 0, 1);
    file_list_append(&list, "/z/Gamma", nullptr, 0, 0, 2);
    file_list_set_alt(&list, 0, "alpha2");
    file_list_set_alt(&list, 0, "Alpha1");
    file_list_set_alt(&list, 99, "ignored");
    file_list_set_alt(&list, 1, nullptr);
    EXPECT_STREQ(list.list[0].alt, "Alpha1");

    file_list_sort_on_alt(&list);
    /* "/z/..." paths sort before letters; the alternate label replaces the path. */
    EXPECT_STREQ(list.list[0].path, "/z/alpha");
    // The order ignores case: comparing bytes would put 'G' before 'a' and Gamma first.
    EXPECT_STREQ(list.list[1].path, "/z/Gamma");
    EXPECT_STREQ(list.list[2].path, "/z/beta");

    void *owned = malloc(4);
    list.list[0].actiondata = owned;
    file_list_clear(&list);
    EXPECT_EQ(list.size, 0u);
    EXPECT_EQ(list.list[0].path, nullptr);
    EXPECT_EQ(list.list[0].actiondata, owned); /* left to its owner */
    free(owned);
    // deinit frees actiondata, so a pointer left here would be freed twice.
    list.list[0].actiondata = nullptr;
    file_list_deinit(&list);
}

} // namespace
