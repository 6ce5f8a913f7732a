// Playlist lists on playlist files the test writes: the history and a collection playlist with
// their labels (display modes, inline core names), search terms, sort modes, the keep flag, the
// collection and manager lists, and the content information's database line.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "1_base/services/frontend_state.h"
#include "1_base/services/host_config.h"
#include "2_catalogues/content_aids/runtime_log.h"
#include "2_catalogues/core_info/core_info.h"
#include "2_catalogues/database/playlist.h"
#include "6_menu/lists/menu_list_builder.h"
#include "6_menu/lists/menu_lists.h"
#include "6_menu/menu_driver.h"
#include "6_menu/menu_entry_types.h"
#include "lists_fixture.h"

namespace fs = std::filesystem;

namespace
{
// One playlist row. Its strings are written into the JSON unescaped, so they must hold no quote or
// backslash, and no pointer may be null; a missing value is given as "".
struct entry_spec
{
    const char *path, *label, *core_path, *core_name, *db_name;
};

using lists_test::strings;

// Gives each test a playlist directory of its own below dir_, which comes from the base fixture
// together with handle_ and driver_.
class PlaylistLists : public lists_test::ListTest
{
protected:
    void SetUp() override
    {
        ListTest::SetUp();
        // An ofstream does not create parent directories, so without this step the playlist files
        // would silently not be written.
        std::filesystem::create_directories(dir_ / "playlists");
        settings_t *s = host_settings();
        std::snprintf(s->paths.playlist_directory, sizeof(s->paths.playlist_directory), "%s",
                      (dir_ / "playlists").string().c_str());
        std::snprintf(s->paths.content_history_path, sizeof(s->paths.content_history_path), "%s",
                      (dir_ / "playlists" / "content_history.vpl").string().c_str());
        // The starting point the expected texts rely on: history on, no sublabels and inline core
        // name mode 0. Tests that need something else change it before they build.
        s->bools.history_list_enable = true;
        s->bools.playlist_show_sublabels = false;
        s->uints.playlist_show_inline_core_name = 0;
    }
    void TearDown() override
    {
        // The menu keeps the last loaded playlist between builds, so it is let go here, before the
        // base fixture is torn down, rather than left for the next test.
        menu_playlist_release();
        ListTest::TearDown();
    }
    static strings labels()
    {
        return label_keys();
    }
    // A playlist file in its stored form, written by hand so that entries without a core or path
    // can be had.
    void write_playlist(const fs::path &file, const std::vector<entry_spec> &rows,
                        int label_mode = 0, int sort_mode = 0)
    {
        // Both modes go into the file header, so a test chooses label display and sorting per
        // playlist and not through the global settings.
        std::string out =
            "{\n  \"version\": \"1.4\",\n  \"default_core_path\": \"\",\n"
            "  \"default_core_name\": \"\",\n  \"label_display_mode\": " +
            std::to_string(label_mode) +
            ",\n  \"right_thumbnail_mode\": 0,\n  \"left_thumbnail_mode\": 0,\n  \"sort_mode\": " +
            std::to_string(sort_mode) + ",\n  \"items\": [\n";
        for (size_t i = 0; i < rows.size(); i++)
        {
            const auto &r = rows[i];
            // A comma follows every row but the last, since JSON allows no trailing comma: of two
            // rows, i = 0 gets one and i = 1 does not. With no rows the loop is skipped and the
            // items array stays empty.
            out += std::string("    {\n      \"path\": \"") + r.path + "\",\n      \"label\": \"" +
                   r.label + "\",\n      \"core_path\": \"" + r.core_path +
                   "\",\n      \"core_name\": \"" + r.core_name +
                   "\",\n      \"crc32\": \"\",\n      \"db_name\": \"" + r.db_name + "\"\n    }" +
                   (i + 1 < rows.size() ? "," : "") + "\n";
        }
        out += "  ]\n}\n";
        // The temporary stream is closed at the end of the statement, so the text is on disk
        // before a build reads it. Opening also truncates, so a second call for the same file
        // replaces its contents.
        std::ofstream(file) << out;
    }
    // The three rows cover the ways to get a visible name: a label with a known core, a path
    // without a label whose core is DETECT, and a core name with neither path nor label.
    void history()
    {
        write_playlist(dir_ / "playlists" / "content_history.vpl",
                       {{"/roms/b.z64", "Beta (USA) [!]", "/cores/x.so", "X Core", ""},
                        {"/roms/a.z64", "", "DETECT", "DETECT", ""},
                        {"", "", "", "Lone Core", ""}});
    }
};

TEST_F(PlaylistLists, TheHistoryShowsLabelsCoreNamesAndContentPaths)
{
    history();
    ASSERT_TRUE(build(MENU_LIST_LOAD_RECENT));
    // Row 0 joins label and core name. Row 1 has no label, so "/roms/a.z64" is cut down to "a",
    // and its DETECT core adds nothing. Row 2 has no path either and falls back to its core name.
    EXPECT_EQ(paths(), (strings{"Beta (USA) [!]   |   X Core", "a", "Lone Core"}));
    // The key of a row is its content path; the row without a path gets "history" instead.
    EXPECT_EQ(labels(), (strings{"/roms/b.z64", "/roms/a.z64", "history"}));
    for (size_t i = 0; i < entries()->size; i++)
    {
        EXPECT_EQ(entries()->list[i].type, ENTRY_TYPE_PLAYLIST_ENTRY);
        // The index must lead back to the row in the playlist, since later menus pick the entry by
        // it.
        EXPECT_EQ(entries()->list[i].entry_idx, i);
    }
    ASSERT_NE(menu_playlist_get_cached(), nullptr);
    EXPECT_EQ(playlist_size(menu_playlist_get_cached()), 3u);
    EXPECT_EQ(std::string(handle_.current_playlist_path),
              (dir_ / "playlists" / "content_history.vpl").string());

    // The separator of bitgui; sublabels or zuviv or mode 2 take the names away.
    const struct
    {
        const char *ident;
        bool sublabels;
        unsigned mode;
        const char *first;
    } cases[] = {{"bitgui", false, 0, "Beta (USA) [!] | X Core"},
                 {"recorder", true, 0, "Beta (USA) [!]"},
                 {"zuviv", false, 1, "Beta (USA) [!]"},
                 {"recorder", false, 2, "Beta (USA) [!]"}};
    for (const auto &c : cases)
    {
        // All three inputs are set in every pass, so no case inherits from the one before.
        // Sublabels left on from the second case would hide the core name in the third for the
        // wrong reason.
        driver_.ident = c.ident;
        host_settings()->bools.playlist_show_sublabels = c.sublabels;
        host_settings()->uints.playlist_show_inline_core_name = c.mode;
        ASSERT_TRUE(build(MENU_LIST_LOAD_RECENT));
        EXPECT_EQ(paths().front(), c.first) << c.ident << " " << c.mode;
    }
}

TEST_F(PlaylistLists, ACollectionPlaylistFollowsItsModes)
{
    // Mode 1 drops the parenthesised parts; mode 0 shows no core names in a collection playlist.
    write_playlist(dir_ / "playlists" / "mine.vpl",
                   {{"/r/zed.z64", "Zed (Europe)", "/c/x.so", "X", ""},
                    {"/r/alpha.z64", "Alpha (USA)", "", "", ""}},
                   1, 0);
    // The file holds Zed before Alpha, so the reversed result below can only come from sorting.
    host_settings()->bools.playlist_sort_alphabetical = true;
    ASSERT_TRUE(build(MENU_LIST_KIND_36, "mine.vpl"));
    // The sanitiser leaves the blank before the removed part.
    EXPECT_EQ(paths(), (strings{"Alpha ", "Zed "}));
    // Sort mode 2 keeps file order even with alphabetical sorting on.
    write_playlist(dir_ / "playlists" / "mine.vpl",
                   {{"/r/zed.z64", "Zed", "", "", ""}, {"/r/alpha.z64", "Alpha", "", "", ""}}, 0,
                   2);
    // The same file name is built again with new contents, so this also needs the playlist to be
    // read afresh and not taken from the previous build.
    ASSERT_TRUE(build(MENU_LIST_KIND_36, "mine.vpl"));
    EXPECT_EQ(paths(), (strings{"Zed", "Alpha"}));
    // The collection's history file is shown as the history.
    history();
    ASSERT_TRUE(build(MENU_LIST_KIND_36, "content_history.vpl"));
    // The last history row has no path, so it carries the same "history" key as in the history
    // list proper.
    EXPECT_EQ(labels().back(), "history");
}

TEST_F(PlaylistLists, SearchTermsMustAllOccur)
{
    write_playlist(dir_ / "playlists" / "mine.vpl", {{"/r/1.z64", "Super Mario Kart", "", "", ""},
                                                     {"/r/2.z64", "super KART racer", "", "", ""},
                                                     {"/r/3.z64", "Mario Tennis", "", "", ""}});
    ASSERT_TRUE(
        menu_entries_append(menu_entries_get_menu_stack_ptr(), nullptr, "collection", 0, 0, 0, 0));
    ASSERT_TRUE(menu_search_terms_push("MARIO"));
    ASSERT_TRUE(menu_search_terms_push("kart"));
    ASSERT_TRUE(build(MENU_LIST_KIND_36, "mine.vpl"));
    // Matching ignores case and needs both terms: the first row has "Mario" and "Kart", the second
    // lacks "mario" and the third lacks "kart".
    EXPECT_EQ(paths(), (strings{"Super Mario Kart"}));
}

TEST_F(PlaylistLists, AnEmptyPlaylistAsksForTheNotice)
{
    write_playlist(dir_ / "playlists" / "empty.vpl", {});
    // A playlist without rows is not a failure: the build still returns true and the list holds
    // one notice row.
    ASSERT_TRUE(build(MENU_LIST_KIND_36, "empty.vpl"));
    EXPECT_EQ(labels(), strings{"no_playlist_entries_available"});
    EXPECT_EQ(entries()->list[0].type, ENTRY_TYPE_EMPTY_NOTICE);
    // With the history switched off the build succeeds as well, but the notice has a different key
    // from that of an empty playlist.
    host_settings()->bools.history_list_enable = false;
    ASSERT_TRUE(build(MENU_LIST_LOAD_RECENT));
    EXPECT_EQ(labels(), strings{"no_history"});
}

TEST_F(PlaylistLists, APlaylistKeptByItsOwnerIsNotFreedByTheNextLoad)
{
    playlist_config_t config{};
    config.capacity = 10;
    // No file is written at this path, so the playlist starts empty, which the size check at the
    // end relies on.
    playlist_config_set_path(&config, (dir_ / "owned.vpl").string().c_str());
    playlist_t *owned = playlist_init(&config);
    ASSERT_NE(owned, nullptr);
    // Marks the playlist as belonging to the caller. It has to be set before the next build, which
    // replaces the cached playlist and would otherwise free this one.
    owned->external = true;
    menu_playlist_install(owned);
    history();
    ASSERT_TRUE(build(MENU_LIST_LOAD_RECENT));
    // The comparison is meaningful because owned is still allocated, so the newly loaded playlist
    // cannot have been given the same address.
    EXPECT_NE(menu_playlist_get_cached(), owned);
    // Still the owner's: usable and freed here.
    EXPECT_EQ(playlist_size(owned), 0u);
    playlist_free(owned);
}

TEST_F(PlaylistLists, TheCollectionListsPlaylistFilesButNotTheHistoriesOrFavorites)
{
    // The files are empty because listing goes by name alone. "A.VPL" checks that the extension
    // matches in either case, and "c.vpl.bak" that only the last extension counts.
    for (const char *name : {"b.vpl", "A.VPL", "c.vpl.bak", "content_music_history.vpl",
                             "content_favorites.vpl", "notes.txt"})
        std::ofstream(dir_ / "playlists" / name) << "";
    // A directory with a matching extension must not be taken for a playlist.
    fs::create_directories(dir_ / "playlists" / "sub.vpl");
    settings_t *s = host_settings();
    // With the other optional rows off, the favorites row is the only one ahead of the playlists,
    // which is why the comparison below starts at p.begin() + 1.
    s->bools.content_show_explore = false;
    s->bools.content_show_favorites = true;
    s->bools.content_show_images = false;
    s->bools.content_show_music = false;
    s->uints.content_show_add_entry = 0;
    ASSERT_TRUE(build(MENU_LIST_PLAYLIST_COLLECTION, (dir_ / "playlists").string().c_str()));
    EXPECT_EQ(labels()[0], "goto_favorites");
    strings p = paths();
    EXPECT_EQ(strings(p.begin() + 1, p.end()), (strings{(dir_ / "playlists" / "A.VPL").string(),
                                                        (dir_ / "playlists" / "b.vpl").string()}));
    ASSERT_TRUE(build(MENU_LIST_PLAYLIST_FILES, (dir_ / "playlists").string().c_str()));
    // This list gives bare file names, where the collection list gives full paths.
    EXPECT_EQ(paths(), (strings{"A.VPL", "b.vpl"}));
    // The thumbnail download list includes the histories.
    ASSERT_TRUE(build(MENU_LIST_PL_THUMBNAILS_UPDATER));
    p = paths();
    EXPECT_NE(std::find(p.begin(), p.end(), "content_music_history"), p.end());
}

TEST_F(PlaylistLists, ThePlaylistSettingsDependOnTheKindOfPlaylist)
{
    write_playlist(dir_ / "playlists" / "content_favorites.vpl", {{"/r/1.z64", "One", "", "", ""}});
    write_playlist(dir_ / "playlists" / "content_music_history.vpl",
                   {{"/r/1.wav", "Song", "", "", ""}});
    driver_.ident = "ziva";
    ASSERT_TRUE(build(MENU_LIST_PLAYLIST_MANAGER_SETTINGS,
                      (dir_ / "playlists" / "content_favorites.vpl").string().c_str()));
    strings l = labels();
    // Favorites can be sorted but have no default core; the music history further down offers
    // neither setting.
    EXPECT_EQ(std::find(l.begin(), l.end(), "playlist_manager_default_core"), l.end());
    EXPECT_NE(std::find(l.begin(), l.end(), "playlist_manager_sort_mode"), l.end());
    strings p = paths();
    EXPECT_NE(std::find(p.begin(), p.end(), "Primary Thumbnail"), p.end());
    EXPECT_NE(std::find(p.begin(), p.end(), "Secondary Thumbnail"), p.end());
    ASSERT_TRUE(build(MENU_LIST_PLAYLIST_MANAGER_SETTINGS,
                      (dir_ / "playlists" / "content_music_history.vpl").string().c_str()));
    l = labels();
    EXPECT_EQ(std::find(l.begin(), l.end(), "playlist_manager_sort_mode"), l.end());
    EXPECT_EQ(std::find(l.begin(), l.end(), "playlist_manager_default_core"), l.end());
    // A playlist file that does not exist still builds a list, made up of a single notice row.
    ASSERT_TRUE(
        build(MENU_LIST_PLAYLIST_MANAGER_SETTINGS, (dir_ / "missing.vpl").string().c_str()));
    EXPECT_EQ(labels(), strings{"no_entries_to_display"});
}

// A playlist's database name is used as a file name only: its folder part never reaches the
// file system.
TEST_F(PlaylistLists, TheDatabaseNameOfAnEntryStaysAFileName)
{
    fs::create_directories(dir_ / "db");
    std::ofstream(dir_ / "db" / "Sys.vdb") << "x";
    // This file lies exactly where "../secret.vdb" would lead from the db directory, so following
    // the folder part would find a real file.
    std::ofstream(dir_ / "secret.vdb") << "x";
    settings_t *s = host_settings();
    std::snprintf(s->paths.content_database_path, sizeof(s->paths.content_database_path), "%s",
                  (dir_ / "db").string().c_str());
    write_playlist(dir_ / "playlists" / "mine.vpl",
                   {{"/r/1.z64", "One", "", "", "../secret.vdb"},
                    {"/r/2.z64", "Two", "", "", "../../x/Sys.vpl"}});
    // Loads the playlist first, because the information list below finds its entry through
    // playlist_entry_index.
    ASSERT_TRUE(build(MENU_LIST_KIND_36, "mine.vpl"));
    const struct
    {
        unsigned index;
        const char *database;
        const char *vdb; // the record detail's file, or empty
    } cases[] = {{0, "Database: secret", ""}, {1, "Database: Sys", "Sys.vdb"}};
    for (const auto &c : cases)
    {
        handle_.playlist_entry_index = c.index;
        ASSERT_TRUE(build(MENU_LIST_INFORMATION));
        strings p = paths(), l = labels();
        EXPECT_NE(std::find(p.begin(), p.end(), c.database), p.end()) << c.index;
        // With no file expected, the search is for "none" in the db directory, which is never
        // created and so must be absent. For the second row it is for "Sys.vdb", found although
        // the entry says "../../x/Sys.vpl".
        auto detail =
            std::find(l.begin(), l.end(), (dir_ / "db" / (c.vdb[0] ? c.vdb : "none")).string());
        EXPECT_EQ(detail != l.end(), c.vdb[0] != '\0') << c.index;
        // The name may appear in the visible text, as "Database: secret", but no key may contain
        // it.
        for (const std::string &label : l)
            EXPECT_EQ(label.find("secret"), std::string::npos) << label;
    }
}
} // namespace

namespace
{
TEST_F(PlaylistLists, ContentInformationShowsThePlayTimeOfTheChosenLog)
{
    settings_t *s = host_settings();
    std::snprintf(s->paths.runtime_log_directory, sizeof(s->paths.runtime_log_directory), "%s",
                  (dir_ / "logs").string().c_str());
    std::filesystem::create_directories(dir_ / "logs");
    // The log is named after the core information's core name.
    std::filesystem::create_directories(dir_ / "cores");
    std::ofstream(dir_ / "cores" / "core.so") << "x";
    std::ofstream(dir_ / "cores" / "core.info") << "corename = \"Core\"\ndisplay_name = \"Core\"\n";
    // The core list has to be loaded before the log is opened, since the log's name depends on it.
    ASSERT_TRUE(core_info_init_list((dir_ / "cores").string().c_str(),
                                    (dir_ / "cores").string().c_str(), "so", false, false));
    std::string core = (dir_ / "cores" / "core.so").string();
    write_playlist(dir_ / "playlists" / "mine.vpl",
                   {{"/r/game.z64", "Game", core.c_str(), "Core", ""}});
    // An aggregate log of one hour and five seconds.
    runtime_log_t *log =
        runtime_log_init("/r/game.z64", core.c_str(), s->paths.runtime_log_directory,
                         s->paths.playlist_directory, false);
    ASSERT_NE(log, nullptr);
    // The sum is 3,605,000,000 microseconds, more than a signed 32-bit integer holds, so the ll
    // suffix keeps the arithmetic in 64 bits. It is displayed as 01:00:05.
    runtime_log_add_runtime_usec(log, (3600ll + 5) * 1000000);
    runtime_log_set_last_played_now(log);
    // The menu reads the play time from the log file, so the log must be saved before it is freed.
    ASSERT_TRUE(runtime_log_save(log));
    std::free(log);
    ASSERT_TRUE(build(MENU_LIST_KIND_36, "mine.vpl"));
    handle_.playlist_entry_index = 0;
    const struct
    {
        // Only type 1 with the aggregate log switched on shows the time. Type 1 with it off, and
        // types 0 and 2 with it on, do not.
        unsigned type;
        bool aggregate;
        bool shown;
    } cases[] = {{1, true, true}, {1, false, false}, {0, true, false}, {2, true, false}};
    for (const auto &c : cases)
    {
        s->uints.playlist_sublabel_runtime_type = c.type;
        s->bools.content_runtime_log_aggregate = c.aggregate;
        // The per-core log stays off in every case, so a time that is shown can only come from the
        // aggregate one.
        s->bools.content_runtime_log = false;
        ASSERT_TRUE(build(MENU_LIST_INFORMATION));
        strings p = paths();
        EXPECT_EQ(std::find(p.begin(), p.end(), "Runtime: 01:00:05") != p.end(), c.shown)
            << c.type << c.aggregate;
        // The core line is expected in every case, which shows that a missing time is not just an
        // information list that failed to fill.
        EXPECT_NE(std::find(p.begin(), p.end(), "Core: Core"), p.end());
    }
    // The core list is shared state outside the fixture, so the test that loaded it releases it.
    core_info_deinit_list();
}
} // namespace
