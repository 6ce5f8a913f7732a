#include <lists/dir_list.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace
{

class DirList : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        const char *home = getenv("QV_TEST_HOME");
        std::string templ = std::string(home ? home : "/tmp") + "/dirlist_XXXXXX";
        ASSERT_NE(mkdtemp(templ.data()), nullptr);
        root = templ;
        for (const char *d : {"/sub", "/sub/deep", "/.hiddendir"})
            ASSERT_EQ(mkdir((root + d).c_str(), 0755), 0);
        for (const char *f : {"/b.sfc", "/a.zip", "/c.TXT", "/.hidden", "/sub/x.sfc",
                              "/sub/deep/y.sfc", "/sub/z.7z", "/.hiddendir/h.sfc"})
        {
            FILE *fp = fopen((root + f).c_str(), "wb");
            ASSERT_NE(fp, nullptr);
            fclose(fp);
        }
    }

    /* Entries relative to the root, with their kinds. */
    static std::map<std::string, int> list(const char *filter, bool dirs, bool hidden,
                                           bool compressed, bool recursive)
    {
        std::map<std::string, int> out;
        struct string_list *l =
            dir_list_new(root.c_str(), filter, dirs, hidden, compressed, recursive);
        EXPECT_NE(l, nullptr);
        if (!l)
            return out;
        for (size_t i = 0; i < l->size; i++)
        {
            std::string path = l->elems[i].data;
            EXPECT_EQ(path.compare(0, root.size() + 1, root + "/"), 0) << path;
            out[path.substr(root.size() + 1)] = l->elems[i].attr.i;
        }
        EXPECT_EQ(out.size(), l->size) << "no entry may be listed twice";
        dir_list_free(l);
        return out;
    }

    static std::string root;
};

std::string DirList::root;

TEST_F(DirList, FlagsAndFilters)
{
    using M = std::map<std::string, int>;
    struct Case
    {
        const char *filter;
        bool dirs, hidden, compressed, recursive;
        M expected;
    } cases[] = {
        {nullptr, false, false, false, false,
         M{{"a.zip", PATH_ENTRY_ARCHIVE}, {"b.sfc", PATH_ENTRY_NONE}, {"c.TXT", PATH_ENTRY_NONE}}},
        {nullptr, true, true, false, false,
         M{{"a.zip", PATH_ENTRY_ARCHIVE},
           {"b.sfc", PATH_ENTRY_NONE},
           {"c.TXT", PATH_ENTRY_NONE},
           {".hidden", PATH_ENTRY_NONE},
           {".hiddendir", PATH_ENTRY_DIRECTORY},
           {"sub", PATH_ENTRY_DIRECTORY}}},
        {"sfc", false, false, false, false, M{{"b.sfc", PATH_ENTRY_FILE}}},
        {"sfc|.txt", false, false, true, false,
         M{{"b.sfc", PATH_ENTRY_FILE}, {"c.TXT", PATH_ENTRY_FILE}, {"a.zip", PATH_ENTRY_ARCHIVE}}},
        {"zip", false, false, false, false, M{{"a.zip", PATH_ENTRY_FILE}}},
        {"sfc", true, false, true, true,
         M{{"b.sfc", PATH_ENTRY_FILE},
           {"a.zip", PATH_ENTRY_ARCHIVE},
           {"sub", PATH_ENTRY_DIRECTORY},
           {"sub/x.sfc", PATH_ENTRY_FILE},
           {"sub/z.7z", PATH_ENTRY_ARCHIVE},
           {"sub/deep", PATH_ENTRY_DIRECTORY},
           {"sub/deep/y.sfc", PATH_ENTRY_FILE}}},
        {"sfc", false, true, false, true,
         M{{"b.sfc", PATH_ENTRY_FILE},
           {"sub/x.sfc", PATH_ENTRY_FILE},
           {"sub/deep/y.sfc", PATH_ENTRY_FILE},
           {".hiddendir/h.sfc", PATH_ENTRY_FILE}}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(list(c.filter, c.dirs, c.hidden, c.compressed, c.recursive), c.expected)
            << (c.filter ? c.filter : "(no filter)") << " dirs=" << c.dirs << " hidden=" << c.hidden
            << " recursive=" << c.recursive;
}

TEST_F(DirList, SubfolderContentsComeBeforeTheFolder)
{
    struct string_list *l = dir_list_new(root.c_str(), nullptr, true, false, false, true);
    ASSERT_NE(l, nullptr);
    std::vector<std::string> order;
    for (size_t i = 0; i < l->size; i++)
        order.push_back(l->elems[i].data);
    auto pos = [&](const std::string &rel)
    { return std::find(order.begin(), order.end(), root + "/" + rel) - order.begin(); };
    EXPECT_LT(pos("sub/x.sfc"), pos("sub"));
    EXPECT_LT(pos("sub/deep/y.sfc"), pos("sub/deep"));
    EXPECT_LT(pos("sub/deep"), pos("sub"));

    dir_list_sort(l, true);
    EXPECT_EQ(l->elems[0].attr.i, PATH_ENTRY_DIRECTORY);
    EXPECT_EQ(l->elems[1].attr.i, PATH_ENTRY_DIRECTORY);
    EXPECT_EQ(std::string(l->elems[0].data), root + "/sub");
    EXPECT_EQ(std::string(l->elems[1].data), root + "/sub/deep");
    EXPECT_EQ(l->elems[2].attr.i, PATH_ENTRY_ARCHIVE);
    for (size_t i = 1; i < l->size; i++)
        EXPECT_LE(dir_list_compare_dirs_first(&l->elems[i - 1], &l->elems[i]), 0);

    dir_list_sort(l, false);
    for (size_t i = 1; i < l->size; i++)
        EXPECT_LE(dir_list_compare_names(&l->elems[i - 1], &l->elems[i]), 0);
    dir_list_free(l);
}

TEST_F(DirList, MissingFolderAndAppend)
{
    EXPECT_EQ(dir_list_new((root + "/missing").c_str(), nullptr, true, true, true, false), nullptr);

    struct string_list *l = string_list_new();
    ASSERT_NE(l, nullptr);
    EXPECT_TRUE(
        dir_list_append(l, (root + "/sub/deep").c_str(), nullptr, false, false, false, false));
    EXPECT_FALSE(
        dir_list_append(l, (root + "/missing").c_str(), nullptr, false, false, false, false));
    ASSERT_EQ(l->size, 1u);
    EXPECT_EQ(std::string(l->elems[0].data), root + "/sub/deep/y.sfc");

    /* A folder written with a trailing separator gives the same paths. */
    EXPECT_TRUE(
        dir_list_append(l, (root + "/sub/deep/").c_str(), nullptr, false, false, false, false));
    ASSERT_EQ(l->size, 2u);
    EXPECT_STREQ(l->elems[1].data, l->elems[0].data);
    dir_list_free(l);
}

} // namespace
