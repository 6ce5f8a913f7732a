// Playlist operations on an open playlist: push and its matching rules, updates, deletes,
// settings and the sort order.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <lists/string_list.h>

#include "2_catalogues/database/playlist.h"

namespace
{

struct Fields
{
    const char *path;
    const char *core_path;
    const char *core_name = nullptr;
    const char *label = nullptr;
    const char *crc32 = nullptr;
    const char *db_name = nullptr;
};

playlist_entry make(const Fields &f)
{
    playlist_entry e;
    std::memset(&e, 0, sizeof(e));
    e.path = (char *)f.path;
    e.core_path = (char *)f.core_path;
    e.core_name = (char *)f.core_name;
    e.label = (char *)f.label;
    e.crc32 = (char *)f.crc32;
    e.db_name = (char *)f.db_name;
    return e;
}

// An empty playlist with no file behind it.
playlist_t *fresh(uint64_t capacity, bool fuzzy = false)
{
    playlist_config_t config;
    std::memset(&config, 0, sizeof(config));
    config.capacity = capacity;
    config.fuzzy_archive_match = fuzzy;
    return playlist_init(&config);
}

bool push(playlist_t *pl, const Fields &f)
{
    playlist_entry e = make(f);
    return playlist_push(pl, &e);
}

std::vector<std::string> paths(const playlist_t *pl)
{
    std::vector<std::string> out;
    for (size_t i = 0; i < playlist_size(pl); i++)
    {
        const char *p = playlist_get_index(pl, i)->path;
        out.push_back(p ? p : "");
    }
    return out;
}

TEST(PlaylistPush, NewEntriesGoOnTopAndResolvedPathsAreStored)
{
    playlist_t *pl = fresh(10);
    ASSERT_NE(pl, nullptr);
    EXPECT_TRUE(push(pl, {"/roms/a.sfc", "/cores/snes.so", "SNES"}));
    EXPECT_TRUE(push(pl, {"/roms/x/../b.sfc", "/cores/./snes.so", "SNES"}));
    EXPECT_EQ(paths(pl), (std::vector<std::string>{"/roms/b.sfc", "/roms/a.sfc"}));
    EXPECT_STREQ(playlist_get_index(pl, 0)->core_path, "/cores/snes.so");
    EXPECT_TRUE(pl->modified);

    // The core name defaults to the core file's name without its extension; "DETECT" is kept
    // as given, never resolved.
    EXPECT_TRUE(push(pl, {"/roms/c.sfc", "/cores/kolvinar_core.so", ""}));
    EXPECT_STREQ(playlist_get_index(pl, 0)->core_name, "kolvinar_core");
    EXPECT_TRUE(push(pl, {"/roms/d.sfc", "DETECT", "DETECT"}));
    EXPECT_STREQ(playlist_get_index(pl, 0)->core_path, "DETECT");

    // Refused: no core path; a playlist of capacity 0.
    EXPECT_FALSE(push(pl, {"/roms/e.sfc", ""}));
    EXPECT_FALSE(push(pl, {"/roms/e.sfc", nullptr}));
    EXPECT_FALSE(playlist_push(nullptr, nullptr));
    playlist_t *none = fresh(0);
    EXPECT_FALSE(push(none, {"/roms/a.sfc", "/cores/snes.so", "SNES"}));
    EXPECT_EQ(playlist_size(none), 0u);
    playlist_free(none);
    playlist_free(pl);
}

TEST(PlaylistPush, KnownContentIsRefreshedAndMovedToTheTop)
{
    playlist_t *pl = fresh(10);
    for (int i = 5; i >= 0; i--)
        push(pl, {("/roms/" + std::to_string(i) + ".sfc").c_str(), "/cores/snes.so", "SNES"});
    pl->modified = false;

    // Already at the top with nothing new to fill: false, nothing changes.
    EXPECT_FALSE(push(pl, {"/roms/0.sfc", "/cores/snes.so", "SNES"}));
    EXPECT_FALSE(pl->modified);
    // A missing label is filled in place.
    EXPECT_TRUE(push(pl, {"/roms/0.sfc", "/cores/snes.so", "SNES", "Zero"}));
    EXPECT_STREQ(playlist_get_index(pl, 0)->label, "Zero");
    EXPECT_TRUE(pl->modified);

    // Index 5 moves to the top (matched ignoring case), the others keep their order.
    EXPECT_TRUE(push(pl, {"/ROMS/5.SFC", "/cores/snes.so", "SNES"}));
    EXPECT_EQ(paths(pl), (std::vector<std::string>{"/roms/5.sfc", "/roms/0.sfc", "/roms/1.sfc",
                                                   "/roms/2.sfc", "/roms/3.sfc", "/roms/4.sfc"}));
    // The same content with another core is another entry.
    EXPECT_TRUE(push(pl, {"/roms/5.sfc", "/cores/other.so", "Other"}));
    EXPECT_EQ(playlist_size(pl), 7u);
    playlist_free(pl);
}

// One core library reached through a link (the cores folder links to the build's lib/) is one
// core: its content stays one entry, and the path the entry was made with is kept. A link to
// another library is another core.
TEST(PlaylistPush, ACoreReachedThroughALinkIsTheSameCore)
{
    namespace fs = std::filesystem;
    char tmpl[] = "/tmp/playlist_link_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const fs::path dir = tmpl;
    fs::create_directories(dir / "lib");
    fs::create_directories(dir / "cores");
    for (const char *name : {"lib/n64.so", "lib/other.so"})
        if (FILE *f = std::fopen((dir / name).c_str(), "wb"))
            std::fclose(f);
    fs::create_symlink("../lib/n64.so", dir / "cores/n64.so");
    fs::create_symlink("../lib/other.so", dir / "cores/other.so");
    const std::string real = (dir / "lib/n64.so").string(), link = (dir / "cores/n64.so").string(),
                      other = (dir / "cores/other.so").string();

    playlist_t *pl = fresh(10);
    EXPECT_TRUE(push(pl, {"/roms/a.z64", real.c_str(), "N64"}));
    EXPECT_TRUE(push(pl, {"/roms/b.z64", real.c_str(), "N64"}));
    // a.z64 again, through the link: it moves to the top, no second entry.
    EXPECT_TRUE(push(pl, {"/roms/a.z64", link.c_str(), "N64"}));
    EXPECT_EQ(paths(pl), (std::vector<std::string>{"/roms/a.z64", "/roms/b.z64"}));
    EXPECT_EQ(std::string(playlist_get_index(pl, 0)->core_path), real);
    EXPECT_TRUE(push(pl, {"/roms/a.z64", other.c_str(), "Other"}));
    EXPECT_EQ(playlist_size(pl), 3u);
    playlist_free(pl);
    fs::remove_all(dir);
}

TEST(PlaylistPush, FullPlaylistDropsItsLastEntry)
{
    playlist_t *pl = fresh(3);
    for (const char *p : {"/r/a", "/r/b", "/r/c", "/r/d"})
        EXPECT_TRUE(push(pl, {p, "/cores/x.so", "X"}));
    EXPECT_EQ(paths(pl), (std::vector<std::string>{"/r/d", "/r/c", "/r/b"}));
    EXPECT_EQ(playlist_capacity(pl), 3u);
    playlist_free(pl);
}

TEST(PlaylistPush, ArchiveMembersMatchTheirArchiveOnlyWhenFuzzy)
{
    for (bool fuzzy : {false, true})
    {
        SCOPED_TRACE(fuzzy);
        playlist_t *pl = fresh(10, fuzzy);
        push(pl, {"/roms/pack.zip#game.sfc", "/cores/snes.so", "SNES"});
        push(pl, {"/roms/other.sfc", "/cores/snes.so", "SNES"});
        EXPECT_EQ(push(pl, {"/roms/PACK.zip", "/cores/snes.so", "SNES"}), true);
        EXPECT_EQ(playlist_size(pl), fuzzy ? 2u : 3u);
        if (fuzzy)
        {
            EXPECT_STREQ(playlist_get_index(pl, 0)->path, "/roms/pack.zip#game.sfc");
        }
        playlist_free(pl);
    }
}

TEST(PlaylistPush, SubsystemEntriesMatchOnEveryFile)
{
    playlist_t *pl = fresh(10);
    string_list *roms = string_list_new();
    union string_list_elem_attr attr;
    attr.i = 0;
    string_list_append(roms, "/roms/a.gb", attr);
    string_list_append(roms, "/roms/b.gb", attr);
    playlist_entry e = make({"/roms/a.gb", "/cores/gb.so", "GB"});
    e.subsystem_ident = (char *)"gb_link_2p";
    e.subsystem_roms = roms;
    ASSERT_TRUE(playlist_push(pl, &e));
    push(pl, {"/roms/z.gb", "/cores/gb.so", "GB"});
    // Same files: the stored entry moves up.
    EXPECT_TRUE(playlist_push(pl, &e));
    EXPECT_EQ(playlist_size(pl), 2u);
    ASSERT_NE(playlist_get_index(pl, 0)->subsystem_roms, nullptr);
    EXPECT_EQ(playlist_get_index(pl, 0)->subsystem_roms->size, 2u);
    // Another second file: a new entry; no subsystem at all: a new entry too.
    std::free(roms->elems[1].data);
    roms->elems[1].data = strdup("/roms/c.gb");
    EXPECT_TRUE(playlist_push(pl, &e));
    EXPECT_TRUE(push(pl, {"/roms/a.gb", "/cores/gb.so", "GB"}));
    EXPECT_EQ(playlist_size(pl), 4u);
    string_list_free(roms);
    playlist_free(pl);
}

TEST(PlaylistEntries, UpdateDeleteAndLookup)
{
    playlist_t *pl = fresh(10);
    push(pl, {"/r/b.sfc", "/cores/x.so", "X"});
    push(pl, {"/r/a.sfc", "/cores/x.so", "X"});
    push(pl, {"/r/A.SFC", "/cores/y.so", "Y"});
    pl->modified = false;

    // The entry's own strings change nothing; equal text in fresh strings still counts.
    playlist_entry own = pl->entries[1];
    playlist_update(pl, 1, &own);
    EXPECT_FALSE(pl->modified);
    playlist_entry same = make({"/r/a.sfc", nullptr});
    playlist_update(pl, 1, &same);
    EXPECT_TRUE(pl->modified);
    playlist_update(pl, 99, &same);

    // Lookup leaves the caller's output alone when nothing matches.
    const playlist_entry *found = (const playlist_entry *)&pl;
    playlist_get_entry_by_path(pl, "/r/none.sfc", &found);
    EXPECT_EQ(found, (const playlist_entry *)&pl);
    playlist_get_entry_by_path(pl, "/r/./b.sfc", &found);
    EXPECT_EQ(found, &pl->entries[2]);
    EXPECT_TRUE(playlist_entry_exists(pl, "/r/B.sfc"));
    EXPECT_FALSE(playlist_entry_exists(pl, ""));

    // Exact path and the same core file name, in any folder.
    EXPECT_TRUE(playlist_entry_matches(pl, 1, "/r/a.sfc", "/elsewhere/x.so"));
    EXPECT_FALSE(playlist_entry_matches(pl, 1, "/r/A.sfc", "/cores/x.so"));
    EXPECT_FALSE(playlist_entry_matches(pl, 1, "/r/a.sfc", "/cores/y.so"));
    EXPECT_FALSE(playlist_entry_matches(pl, 7, "/r/a.sfc", "/cores/x.so"));

    // Deleting by path removes every match, whatever its core.
    playlist_delete_by_path(pl, "/r/a.sfc");
    EXPECT_EQ(paths(pl), (std::vector<std::string>{"/r/b.sfc"}));
    playlist_delete_index(pl, 5);
    playlist_delete_index(pl, 0);
    EXPECT_EQ(playlist_size(pl), 0u);
    playlist_free(pl);
}

TEST(PlaylistEntries, HasCore)
{
    struct
    {
        const char *core_path;
        const char *core_name;
        bool has;
    } cases[] = {{"/cores/x.so", "X", true},
                 {"DETECT", "X", false},
                 {"/cores/x.so", "DETECT", false},
                 {"", "X", false},
                 {"/cores/x.so", nullptr, false}};
    for (auto &c : cases)
    {
        playlist_entry e = make({"/r/a", c.core_path, c.core_name});
        EXPECT_EQ(playlist_entry_has_core(&e), c.has)
            << c.core_path << " " << (c.core_name ? c.core_name : "null");
    }
    EXPECT_FALSE(playlist_entry_has_core(nullptr));
}

TEST(PlaylistSettings, WhichChangesMarkThePlaylistModified)
{
    playlist_t *pl = fresh(10);
    playlist_set_sort_mode(pl, PLAYLIST_SORT_MODE_DEFAULT);
    EXPECT_FALSE(pl->modified);
    playlist_set_sort_mode(pl, PLAYLIST_SORT_MODE_OFF);
    EXPECT_TRUE(pl->modified);
    pl->modified = false;
    // The thumbnail mode counts as a change even when it is the same.
    playlist_set_thumbnail_mode(pl, PLAYLIST_THUMBNAIL_LEFT, 0);
    EXPECT_TRUE(pl->modified);
    EXPECT_EQ(playlist_get_thumbnail_mode(pl, PLAYLIST_THUMBNAIL_LEFT), 0);
    pl->modified = false;
    playlist_set_default_core_path(pl, "DETECT");
    EXPECT_STREQ(playlist_get_default_core_path(pl), "DETECT");
    EXPECT_TRUE(pl->modified);
    pl->modified = false;
    playlist_set_default_core_path(pl, "DETECT");
    playlist_set_default_core_name(pl, "");
    EXPECT_FALSE(pl->modified);
    EXPECT_EQ(playlist_get_default_core_info(pl), nullptr);
    playlist_free(pl);
}

TEST(PlaylistSort, KeysAreLabelThenFileNameThenCoreName)
{
    playlist_t *pl = fresh(10);
    push(pl, {"", "/cores/m.so", "Mcore"});
    push(pl, {"/r/zeta.sfc", "/cores/x.so", "X", "alpha"});
    push(pl, {"/r/b.zip", "/cores/x.so", "X"});
    push(pl, {"/r/C.sfc", "/cores/x.so", "X"});
    playlist_set_sort_mode(pl, PLAYLIST_SORT_MODE_OFF);
    playlist_qsort(pl);
    EXPECT_EQ(paths(pl), (std::vector<std::string>{"/r/C.sfc", "/r/b.zip", "/r/zeta.sfc", ""}));
    playlist_set_sort_mode(pl, PLAYLIST_SORT_MODE_ALPHABETICAL);
    playlist_qsort(pl);
    // alpha (label) < b (b.zip) < C < Mcore, ignoring case.
    EXPECT_EQ(paths(pl), (std::vector<std::string>{"/r/zeta.sfc", "/r/b.zip", "/r/C.sfc", ""}));
    EXPECT_EQ(playlist_entry_compare(nullptr, &pl->entries[0]), 0);
    playlist_free(pl);
}

} // namespace
