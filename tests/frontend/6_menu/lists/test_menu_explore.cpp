// The explore view on a playlist and a game database the test writes: the index (value folding,
// splits, company suffixes, unknown values, checksum and name matching, the database-name mend)
// and the list at its levels, driven through the menu stack.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "../../2_catalogues/database/msgpack_writer.h"
#include "2_catalogues/database/playlist.h"
#include "lists_fixture.h"
#include <formats/vpng.h>

#include "1_base/services/frontend_state.h"
#include "1_base/services/host_config.h"
#include "1_base/services/paths.h"
#include "4_platform/gfx/video/video_driver.h"
#include "6_menu/callbacks/menu_cbs.h"
#include "6_menu/lists/menu_explore.h"
#include "6_menu/lists/menu_list_builder.h"
#include "6_menu/lists/menu_lists.h"
#include "6_menu/menu_driver.h"
#include "6_menu/menu_entry_types.h"

namespace fs = std::filesystem;

namespace
{
using lists_test::strings;

class Explore : public lists_test::ListTest
{
protected:
    void SetUp() override
    {
        ListTest::SetUp();
        fs::create_directories(dir_ / "playlists");
        fs::create_directories(dir_ / "db");
        settings_t *s = host_settings();
        std::snprintf(s->paths.playlist_directory, sizeof(s->paths.playlist_directory), "%s",
                      (dir_ / "playlists").string().c_str());
        std::snprintf(s->paths.content_database_path, sizeof(s->paths.content_database_path), "%s",
                      (dir_ / "db").string().c_str());
        auto rec = [](const char *name, uint32_t crc, const char *dev, const char *pub,
                      const char *genre, uint32_t year)
        {
            std::vector<std::pair<std::string, std::string>> f = {{"name", mp::str(name)},
                                                                  {"crc", mp::crc(crc)}};
            if (dev)
                f.push_back({"developer", mp::str(dev)});
            if (pub)
                f.push_back({"publisher", mp::str(pub)});
            if (genre)
                f.push_back({"genre", mp::str(genre)});
            if (year)
                f.push_back({"releaseyear", mp::uint(year)});
            return mp::map(f);
        };
        mp::write(
            (dir_ / "db" / "Sys.vdb").string(),
            mp::database(
                {rec("Alpha", 0x11111111, "ACME Soft", "Big Games Inc.", "Action/Puzzle", 1996),
                 rec("Beta", 0x22222222, "acme soft", "The Publisher", "Puzzle", 1998),
                 rec("Gamma", 0x33333333, "Acme-Soft", nullptr, "Racing", 0),
                 rec("Delta", 0x44444444, "Other", "Big Games, Inc.", nullptr, 2001)}));
        // Alpha by checksum, Beta by name (no checksum), Gamma by checksum, Delta not in the list;
        // Epsilon names a database outside the folder.
        std::ofstream(dir_ / "playlists" / "Sys.vpl")
            << "{\n  \"version\": \"1.4\",\n  \"items\": [\n"
            << item("/r/a.z64", "Alpha", "11111111|crc", "") << ",\n"
            << item("/r/b.z64", "Beta", "", "") << ",\n"
            << item("/r/g.z64", "Gamma", "33333333|crc", "") << ",\n"
            << item("/r/e.z64", "Epsilon", "", "../../secret/Sys.vdb") << "\n  ]\n}\n";
    }
    void TearDown() override
    {
        explore_free();
        menu_playlist_release();
        ListTest::TearDown();
    }
    static std::string item(const char *path, const char *label, const char *crc, const char *db)
    {
        return std::string("    {\"path\": \"") + path + "\", \"label\": \"" + label +
               "\", \"core_path\": \"DETECT\", \"core_name\": \"DETECT\", \"crc32\": \"" + crc +
               "\", \"db_name\": \"" + db + "\"}";
    }
    // Pushes a level of the given type and builds the list.
    void push(unsigned type)
    {
        ASSERT_TRUE(menu_entries_append(stack(), "explore_tab", "explore_tab", 0, type, 0, 0));
        menu_entries_request(MENU_ENTRIES_LIST_DEINIT, entries());
        explore_list_build(entries(), host_settings());
    }
    // The type of the shown entry with this text.
    unsigned type_of(const std::string &text)
    {
        for (size_t i = 0; i < entries()->size; i++)
            if (paths()[i] == text)
                return entries()->list[i].type;
        ADD_FAILURE() << "no entry " << text;
        return 0;
    }
};

TEST_F(Explore, TheIndexFoldsSplitsAndStripsValues)
{
    explore_state_t *x = explore_build_index(host_settings());
    ASSERT_NE(x, nullptr);
    ASSERT_EQ(x->entries.size(), 3u); // Alpha, Beta, Gamma
    // Three spellings of one developer are one value; the first met is shown.
    ASSERT_EQ(x->by_category[EXPLORE_CAT_DEVELOPER].size(), 1u);
    EXPECT_EQ(x->by_category[EXPLORE_CAT_DEVELOPER][0]->text, "ACME Soft");
    strings publishers;
    for (auto *v : x->by_category[EXPLORE_CAT_PUBLISHER])
        publishers.push_back(v->text);
    EXPECT_EQ(publishers, (strings{"Big Games", "The Publisher"}));
    EXPECT_TRUE(x->has_unknown[EXPLORE_CAT_PUBLISHER]);
    EXPECT_TRUE(x->has_unknown[EXPLORE_CAT_RELEASEYEAR]);
    // "Action/Puzzle": the first genre in the slot, the second among the extra values.
    const explore_entry_t &alpha = x->entries[0];
    ASSERT_STREQ(alpha.entry->label, "Alpha");
    ASSERT_NE(alpha.by_category[EXPLORE_CAT_GENRE], nullptr);
    EXPECT_EQ(alpha.by_category[EXPLORE_CAT_GENRE]->text, "Action");
    ASSERT_EQ(alpha.extra_values.size(), 1u);
    EXPECT_EQ(alpha.extra_values[0]->text, "Puzzle");
    EXPECT_EQ(alpha.by_category[EXPLORE_CAT_SYSTEM]->text, "Sys");
    for (auto &pl : x->playlists)
        playlist_free(pl);
    delete x;

    // The value hash folds case and skips punctuation and blanks.
    EXPECT_EQ(explore_value_hash("ACME Soft"), explore_value_hash("acme-soft"));
    EXPECT_NE(explore_value_hash("ACME Soft"), explore_value_hash("ACME Soft 2"));
    EXPECT_EQ(explore_value_hash(""), 0x811c9dc5u);
}

TEST_F(Explore, TheRootListsCategoriesAndLevelsFilter)
{
    ASSERT_TRUE(menu_entries_append(stack(), nullptr, "main_menu", 0, 0, 0, 0));
    push(ENTRY_TYPE_GOTO_EXPLORE);
    strings root = paths();
    ASSERT_FALSE(root.empty());
    EXPECT_EQ(root.front(), "Search Name ...");
    EXPECT_EQ(root.back(), "Show All");
    EXPECT_NE(std::find(root.begin(), root.end(), "By Developer (1 Items)"), root.end());
    EXPECT_NE(std::find(root.begin(), root.end(), "By Release Year (1996 - 1998)"), root.end());
    EXPECT_EQ(std::find(root.begin(), root.end(), "By Origin (0 Items)"), root.end());
    EXPECT_STREQ(explore_state_get()->title, "Explore");

    // By Publisher -> Unknown reaches the item without a publisher.
    push(ENTRY_TYPE_EXPLORE_CATEGORY + (uint32_t)EXPLORE_CAT_PUBLISHER);
    EXPECT_EQ(paths(), (strings{"Big Games", "The Publisher", "Unknown"}));
    push(ENTRY_TYPE_EXPLORE_UNKNOWN);
    EXPECT_EQ(paths(), (strings{"Add Additional Filter", "Gamma"}));
    EXPECT_STREQ(explore_state_get()->title, "Publisher: Unknown (1)");

    // Add Additional Filter no longer offers the publisher category.
    push(ENTRY_TYPE_EXPLORE_ITEM);
    strings more = paths();
    EXPECT_EQ(std::find(more.begin(), more.end(), "By Publisher"), more.end());
    EXPECT_NE(std::find(more.begin(), more.end(), "By Developer"), more.end());
}

TEST_F(Explore, SearchIgnoresCaseAndItemsOpenTheirActions)
{
    ASSERT_TRUE(menu_entries_append(stack(), nullptr, "main_menu", 0, 0, 0, 0));
    push(ENTRY_TYPE_GOTO_EXPLORE);
    std::snprintf(explore_state_get()->find_string, sizeof(explore_state_get()->find_string),
                  "bETa");
    push(ENTRY_TYPE_EXPLORE_SEARCH);
    EXPECT_EQ(paths(), (strings{"Add Additional Filter", "Beta"}));
    unsigned beta = type_of("Beta");
    push(beta);
    // The item shows its playlist entry's actions.
    ASSERT_NE(menu_playlist_get_cached(), nullptr);
    EXPECT_EQ(std::string(handle_.pending_load_path), "/r/b.z64");
    EXPECT_EQ(handle_.playlist_entry_index, 1u);
    EXPECT_EQ(menu_cbs_state_get()->entry_actions_index, 1u)
        << "remove and core association act on it";
    strings actions;
    for (size_t i = 0; i < entries()->size; i++)
        actions.push_back(entries()->list[i].label);
    EXPECT_NE(std::find(actions.begin(), actions.end(), "collection"), actions.end());
}

// A view opened from a shallower stack than the one the index was first built from finds its
// root on the stack and reads only its own levels.
TEST_F(Explore, AViewFromAShallowerStackFindsItsRoot)
{
    for (const char *l : {"main_menu", "a", "b", "c"})
        ASSERT_TRUE(menu_entries_append(stack(), nullptr, l, 0, 0, 0, 0));
    push(ENTRY_TYPE_GOTO_EXPLORE);
    EXPECT_EQ(explore_state_get()->top_depth, 4);
    size_t sel = 0;
    while (stack()->size > 1)
        menu_entries_pop_stack(&sel, false);
    push(ENTRY_TYPE_GOTO_EXPLORE);
    EXPECT_EQ(explore_state_get()->top_depth, 1);
    EXPECT_EQ(paths().back(), "Show All");
    push(ENTRY_TYPE_EXPLORE_CATEGORY + (uint32_t)EXPLORE_CAT_DEVELOPER);
    EXPECT_EQ(paths(), strings{"ACME Soft"});
}

// A texture maker that hands out numbered textures and remembers what was unloaded.
std::vector<uintptr_t> g_unloaded;
uintptr_t g_next_texture = 70;
uintptr_t fake_load_texture(void *, void *, bool, unsigned)
{
    return ++g_next_texture;
}
void fake_unload_texture(void *, bool, uintptr_t id)
{
    g_unloaded.push_back(id);
}

// The system values get their icons from the menu driver's icon folder ("<system>.png"); the
// system list shows one per value, the item list the icon of each item's system, and the
// textures go when the video driver does.
TEST_F(Explore, SystemIconsComeFromTheDriversIconFolderAndGoWithTheVideoDriver)
{
    settings_t *s = host_settings();
    std::snprintf(s->arrays.menu_driver, sizeof(s->arrays.menu_driver), "vev");
    std::snprintf(s->paths.assets_directory, sizeof(s->paths.assets_directory), "%s",
                  (dir_ / "assets").string().c_str());
    char icons[4096];
    fill_pathname_app_special(icons, sizeof(icons), 17);
    ASSERT_TRUE(icons[0]);
    fs::create_directories(icons);
    const uint8_t bgr[4 * 3] = {0, 0, 255, 0, 255, 0, 255, 0, 0, 9, 9, 9};
    ASSERT_TRUE(vpng_save_image_bgr24((std::string(icons) + "/Sys.png").c_str(), bgr, 2, 2, 6));

    video_poke_interface_t poke = {};
    poke.load_texture = fake_load_texture;
    poke.unload_texture = fake_unload_texture;
    video_driver_state_t *vs = video_state_get_ptr();
    const video_poke_interface_t *saved = vs->poke;
    vs->poke = &poke;
    g_unloaded.clear();

    ASSERT_TRUE(menu_entries_append(stack(), nullptr, "main_menu", 0, 0, 0, 0));
    push(ENTRY_TYPE_GOTO_EXPLORE);
    explore_state_t *x = explore_state_get();
    ASSERT_NE(x, nullptr);
    ASSERT_EQ(x->icons.size(), 1u);
    const uintptr_t sys_icon = x->icons[0];
    EXPECT_NE(sys_icon, 0u);
    EXPECT_EQ(explore_get_entry_icon(ENTRY_TYPE_EXPLORE_VALUE), 0u); // the root shows no icons

    push(ENTRY_TYPE_EXPLORE_CATEGORY + (uint32_t)EXPLORE_CAT_SYSTEM);
    EXPECT_EQ(paths(), strings{"Sys"});
    EXPECT_EQ(explore_get_entry_icon(type_of("Sys")), sys_icon);
    EXPECT_EQ(explore_get_entry_icon(ENTRY_TYPE_EXPLORE_VALUE + 1), 0u); // past the icon list
    EXPECT_EQ(explore_get_entry_icon(ENTRY_TYPE_EXPLORE_VALUE - 1), 0u);

    push(type_of("Sys"));
    EXPECT_EQ(explore_get_entry_icon(type_of("Beta")), sys_icon);
    EXPECT_EQ(explore_get_entry_icon(ENTRY_TYPE_EXPLORE_VALUE + 99), 0u); // past the items

    explore_unload_icons();
    EXPECT_EQ(g_unloaded, std::vector<uintptr_t>{sys_icon});
    EXPECT_EQ(explore_get_entry_icon(type_of("Beta")), 0u);
    explore_load_icons();
    EXPECT_NE(explore_get_entry_icon(type_of("Beta")), 0u);
    explore_free();
    EXPECT_EQ(g_unloaded.size(), 2u);
    vs->poke = saved;
    s->arrays.menu_driver[0] = '\0';
}
} // namespace

// The value hash is 32-bit FNV-1 (multiply, then exclusive-or) over the bytes from "0" up, with
// A-Z folded: the published FNV-1 vectors hold for texts it keeps as they are, and folding and
// skipping make spellings of one value equal.
TEST(ExploreValueHash, FnvOneVectorsFoldingAndSkipping)
{
    const struct
    {
        const char *text;
        uint32_t hash;
    } cases[] = {
        {"", 0x811c9dc5u},       {"a", 0x050c5d7eu},        {"foobar", 0x31f0b262u},
        {"FooBar", 0x31f0b262u}, {"foo bar!", 0x31f0b262u}, {" ,-./", 0x811c9dc5u},
    };
    for (const auto &c : cases)
        EXPECT_EQ(explore_value_hash(c.text), c.hash) << '"' << c.text << '"';
    EXPECT_NE(explore_value_hash("foobar1"), explore_value_hash("foobar"));
}
