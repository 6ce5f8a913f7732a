// The entry callback binders: the binding order and its defaults, the deferred-push choices, the
// database lookup push and the OK actions that must refuse to act.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/resource.h>

#include "../lists/lists_fixture.h"
#include "1_base/messages/messages.h"
#include "1_base/services/frontend_state.h"
#include "1_base/services/host_config.h"
#include "1_base/tasks/task_decompress.h"
#include "2_catalogues/content_aids/cheat_manager.h"
#include "2_catalogues/database/playlist.h"
#include "3_core/core_impl.h"
#include "4_platform/input/input_driver.h"
#include "4_platform/input/input_state.h"
#include "6_menu/callbacks/menu_cbs.h"
#include "6_menu/callbacks/menu_cbs_ok_more.h"
#include "6_menu/lists/menu_lists.h"
#include "6_menu/menu_driver.h"
#include "6_menu/menu_entry_types.h"
#include "queues/task_queue.h"

namespace
{
using lists_test::ListTest;

menu_handle_t g_setup_handle;

class Binding : public ListTest
{
protected:
    menu_entry_callbacks_t *append(const char *label, uint32_t id, unsigned type)
    {
        EXPECT_TRUE(menu_entries_append(entries(), "p", label, id, type, 0, 0));
        return (menu_entry_callbacks_t *)entries()->list[entries()->size - 1].actiondata;
    }
    // A menu set up by the test (menu_driver_setup) is ended, and the fixture's lists put back.
    void end_setup_menu(menu_list_t *kept_list, setting_entry_t *kept_settings)
    {
        menu_state_t *ms = menu_state_get_ptr();
        settings_list_free(ms->settings_list);
        std::free(ms->settings_list);
        menu_list_free(&driver_, ms->menu_list);
        ms->settings_list = kept_settings;
        ms->menu_list = kept_list;
        ms->menu_handle = &handle_;
        cheat_manager_free();
    }
    void SetUp() override
    {
        ListTest::SetUp();
        ASSERT_TRUE(
            menu_entries_append(stack(), nullptr, "main_menu", MSG_ID_KEY_MAIN_MENU, 0, 0, 0));
    }
    // A playlist of the games at file, written; null when it could not be built.
    static playlist_t *written_playlist(const std::string &file,
                                        std::initializer_list<const char *> games)
    {
        playlist_config_t config{};
        config.capacity = 100;
        playlist_config_set_path(&config, file.c_str());
        playlist_t *pl = playlist_init(&config);
        for (const char *game : games)
        {
            playlist_entry e{};
            e.path = (char *)game;
            e.core_path = (char *)"DETECT";
            e.core_name = (char *)"DETECT";
            if (pl && !playlist_push(pl, &e))
            {
                playlist_free(pl);
                return nullptr;
            }
        }
        if (pl && !playlist_write_file(pl))
        {
            playlist_free(pl);
            return nullptr;
        }
        return pl;
    }
};

TEST_F(Binding, TypeRangesChooseStartSelectAndInfo)
{
    const char *label = "some_entry";
    menu_entry_callbacks_t *plain = append(label, 0, ENTRY_TYPE_PLAIN);
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->cb_start, entry_start_default);
    EXPECT_EQ(plain->cb_select, entry_select_default);
    EXPECT_EQ(plain->cb_info, entry_info_default);
    EXPECT_EQ(plain->cb_cancel, entry_cancel_default);
    EXPECT_EQ(plain->cb_deferred_push, entry_push_default);

    struct row
    {
        unsigned type;
        bool start_default, select_default, info_default;
    } rows[] = {
        {1560, false, true, true},     // mixer stream volume: its own start
        {0x20000, false, false, true}, // core option: its own start and select
        {17, true, false, true},       // <Use This Directory>: its own select
        {0x40001, true, true, false},  // achievement: its own info
        {0x3FFFF, false, false, true}, // last core option
    };
    for (const row &r : rows)
    {
        menu_entry_callbacks_t *cbs = append(label, 0, r.type);
        ASSERT_NE(cbs, nullptr);
        EXPECT_EQ(cbs->cb_start == entry_start_default, r.start_default) << r.type;
        EXPECT_EQ(cbs->cb_select == entry_select_default, r.select_default) << r.type;
        EXPECT_EQ(cbs->cb_info == entry_info_default, r.info_default) << r.type;
    }
}

int g_marker_calls;
int marker_ok(const char *, const char *, unsigned, size_t, size_t)
{
    return ++g_marker_calls;
}

TEST_F(Binding, TheDriversBindInitRunsLastAndMayReplaceAField)
{
    driver_.bind_init =
        [](menu_entry_callbacks_t *cbs, const char *, const char *label, unsigned, size_t)
    {
        if (std::strcmp(label, "load_content") == 0)
            cbs->cb_ok = marker_ok;
        return 0;
    };
    menu_entry_callbacks_t *replaced = append("load_content", MSG_ID_KEY_LOAD_CONTENT, 0);
    menu_entry_callbacks_t *kept = append("settings", MSG_ID_KEY_SETTINGS, 0);
    EXPECT_EQ(replaced->cb_ok, marker_ok);
    EXPECT_NE(kept->cb_ok, marker_ok);
    EXPECT_NE(kept->cb_ok, entry_ok_default) << "\"settings\" has its own OK by id";
    driver_.bind_init = nullptr;
}

TEST_F(Binding, NothingIsBoundWithoutAMenuLabel)
{
    menu_entry_callbacks_t cbs{};
    menu_entry_bind_callbacks(menu_state_get_ptr(), &driver_, nullptr, &cbs, "p", nullptr, 0, 0);
    EXPECT_EQ(cbs.cb_ok, nullptr);
    EXPECT_EQ(cbs.cb_cancel, nullptr);
    EXPECT_EQ(cbs.cb_deferred_push, nullptr);
}

TEST_F(Binding, OkByLabelIdWinsOverTheTypeAndTextNeedsNoId)
{
    // An id in the table decides even for a file entry; without an id the label text decides.
    menu_entry_callbacks_t *by_id = append("favorites", MSG_ID_KEY_FAVORITES, ENTRY_TYPE_PLAIN);
    menu_entry_callbacks_t *by_text = append("favorites", 0, ENTRY_TYPE_PLAIN);
    menu_entry_callbacks_t *file = append("game.bin", 0, ENTRY_TYPE_PLAIN);
    EXPECT_EQ(by_id->cb_ok, by_text->cb_ok);
    EXPECT_NE(by_id->cb_ok, file->cb_ok);
    EXPECT_EQ(file->cb_ok, entry_ok_file_load);
    // An id the table does not hold leaves the choice to the type.
    menu_entry_callbacks_t *unknown =
        append("favorites", MSG_ID_KEY_VIDEO_SCALE_INTEGER, ENTRY_TYPE_PLAIN);
    EXPECT_EQ(unknown->cb_ok, entry_ok_file_load);
}

TEST_F(Binding, DeferredPushByLabelTextIdAndType)
{
    struct row
    {
        const char *label;
        uint32_t id;
        unsigned type;
        int result;
        bool keeps_default;
    } rows[] = {
        {"main_menu", 0, 0, -1, true}, // only its id selects it
        {"main_menu", MSG_ID_KEY_MAIN_MENU, 0, 0, false},
        {"deferred_video_list", 0, 0, 0, false},                // text alone
        {"other", MSG_ID_KEY_DEFERRED_VIDEO_LIST, 0, -1, true}, // its id alone does not
        {"settings", MSG_ID_KEY_PLAYLIST_ENTRY, 0, -1, true}, // playlist rows skip the label tables
        {"x", MSG_ID_KEY_PLAYLIST_ENTRY, ENTRY_TYPE_PLAYLIST_COLLECTION, 0, false},
        {"deferred_vdb_entry_detail|Some Game", 0, 0, -1, false}, // the prefix binds but answers -1
        {"null", 0, 0, -1, true},
    };
    for (const row &r : rows)
    {
        menu_entry_callbacks_t cbs{};
        cbs.label_msg_id = r.id;
        EXPECT_EQ(menu_entry_bind_deferred_push(&cbs, r.label, r.type), r.result) << r.label;
        EXPECT_EQ(cbs.cb_deferred_push == entry_push_default, r.keeps_default) << r.label;
    }
    EXPECT_EQ(menu_entry_bind_deferred_push(nullptr, "main_menu", 0), -1);
}

TEST_F(Binding, EveryTableIdHasACatalogueKey)
{
    size_t n = 0;
    const uint32_t *ids = menu_cbs_ok_table_ids(&n);
    ASSERT_GT(n, 100u);
    for (size_t i = 0; i < n; i++)
        EXPECT_STRNE(msg_text_en(ids[i]), "null") << "OK table id " << ids[i];
    ids = menu_cbs_push_table_ids(&n);
    ASSERT_GT(n, 150u);
    for (size_t i = 0; i < n; i++)
        EXPECT_STRNE(msg_text_en(ids[i]), "null") << "push table id " << ids[i];
}

TEST(BarSplit, KeepsEmptyFields)
{
    char f[3][4096];
    ASSERT_EQ(menu_cbs_split_bar("key||db", f, 3), 3u);
    EXPECT_STREQ(f[0], "key");
    EXPECT_STREQ(f[1], "");
    EXPECT_STREQ(f[2], "db");
    // The last field keeps the bars beyond the limit.
    ASSERT_EQ(menu_cbs_split_bar("a|b|c|d", f, 2), 2u);
    EXPECT_STREQ(f[1], "b|c|d");
    EXPECT_EQ(menu_cbs_split_bar(nullptr, f, 3), 0u);
}

TEST_F(Binding, DatabaseLookupSplitsAtTheLastBar)
{
    menu_entry_callbacks_t cbs{};
    cbs.label_msg_id = MSG_ID_KEY_DEFERRED_CURSOR_MANAGER_LIST_VDB_ENTRY_PUBLISHER;
    ASSERT_EQ(
        menu_entry_bind_deferred_push(&cbs, "deferred_cursor_manager_list_vdb_entry_publisher", 0),
        0);
    std::string db = (dir_ / "none.vdb").string();
    struct row
    {
        std::string path;
        const char *value;
    } rows[] = {{"Maker|" + db, "Maker"}, {"A|B|" + db, "A|B"}, {"|" + db, ""}};
    for (const row &r : rows)
    {
        menu_list_info_t info{};
        info.list = entries();
        info.path = strdup(r.path.c_str());
        info.label = strdup("deferred_cursor_manager_list_vdb_entry_publisher");
        cbs.cb_deferred_push(&info);
        EXPECT_STREQ(info.path_secondary ? info.path_secondary : "(none)", r.value) << r.path;
        ASSERT_NE(info.query, nullptr) << r.path;
        EXPECT_NE(std::string(info.query).find(std::string("\"") + r.value + "\""),
                  std::string::npos)
            << info.query;
        menu_list_info_free(&info);
    }
    for (const char *bad : {"no bar at all", "Maker|"})
    {
        menu_list_info_t info{};
        info.list = entries();
        info.path = strdup(bad);
        EXPECT_EQ(cbs.cb_deferred_push(&info), -1) << bad;
        EXPECT_EQ(info.query, nullptr) << bad;
        menu_list_info_free(&info);
    }
}

TEST_F(Binding, RemovingAPlaylistEntryWithoutAPlaylistFails)
{
    ASSERT_EQ(menu_playlist_get_cached(), nullptr);
    size_t before = stack()->size;
    EXPECT_EQ(entry_ok_remove_playlist_entry(nullptr, "delete_entry", 0, 0, 0), -1);
    EXPECT_EQ(stack()->size, before) << "nothing is popped";
}

TEST_F(Binding, ParentDirectoryAndDirectoryPushesJoinTheBrowsedPath)
{
    std::string sub = (dir_ / "a" / "b").string();
    std::string c = sub + "/c";
    std::filesystem::create_directories(c);
    std::filesystem::create_directories(sub);
    ASSERT_TRUE(
        menu_entries_append(stack(), sub.c_str(), "favorites", 0, ENTRY_TYPE_DIRECTORY, 0, 0));
    ASSERT_EQ(entry_ok_push_list("c", nullptr, "c", ENTRY_TYPE_DIRECTORY, 0, 0, 106), 0);
    EXPECT_STREQ(menu_entries_get_label(), "favorites");
    EXPECT_EQ(std::string(stack()->list[stack()->size - 1].path), c);
    // The browser's parent entry is named "Parent Directory": its parent is taken twice.
    ASSERT_EQ(entry_ok_push_list("Parent Directory", nullptr, nullptr, ENTRY_TYPE_PARENT_DIRECTORY,
                                 0, 0, 105),
              0);
    EXPECT_EQ(std::string(stack()->list[stack()->size - 1].path), sub + "/");
    EXPECT_EQ(entry_ok_push_list(nullptr, nullptr, "x", 0, 0, 0, 9999), -1) << "unknown action";
}
int g_right_calls, g_start_calls;
int count_right(unsigned, const char *, bool, size_t)
{
    return ++g_right_calls, 0;
}
int count_start(const char *, const char *, unsigned, size_t, size_t)
{
    return ++g_start_calls, 0;
}

TEST_F(Binding, SelectPerformsOkThenRightThenStart)
{
    driver_.entry_action = [](void *, menu_entry_t *e, size_t i, unsigned a)
    { return menu_entry_action(e, i, a); };
    menu_entry_callbacks_t *cbs = append("some_entry", 0, 0);
    size_t at = entries()->size - 1;
    // No rebuild of the list in between: the record stays the one set up here.
    menu_state_get_ptr()->entries_need_refresh = false;
    cbs->cb_ok = nullptr;
    cbs->cb_right = count_right;
    cbs->cb_start = count_start;
    g_right_calls = g_start_calls = 0;
    EXPECT_EQ(entry_select_default(nullptr, "some_entry", 0, at, 0), 0);
    EXPECT_EQ(g_right_calls, 1);
    EXPECT_EQ(g_start_calls, 0);
    cbs->cb_right = nullptr;
    EXPECT_EQ(entry_select_default(nullptr, "some_entry", 0, at, 0), 0);
    EXPECT_EQ(g_start_calls, 1);
    cbs->cb_start = nullptr;
    EXPECT_EQ(entry_select_default(nullptr, "some_entry", 0, at, 0), 0)
        << "nothing to do is not a failure";
    EXPECT_EQ(entry_select_default(nullptr, "some_entry", 0, at + 1, 0), -1) << "no entry there";
    driver_.entry_action = nullptr;
}

TEST_F(Binding, CancelTakesBackSearchTermsOneByOneBeforeLeaving)
{
    ASSERT_TRUE(
        menu_entries_append(stack(), nullptr, "load_recent", MSG_ID_KEY_LOAD_RECENT, 0, 0, 0));
    ASSERT_TRUE(menu_list_supports_search("load_recent", 0));
    ASSERT_TRUE(menu_search_terms_push("one"));
    ASSERT_TRUE(menu_search_terms_push("two"));
    menu_state_get_ptr()->selection_ptr = 3;
    size_t depth = stack()->size;
    EXPECT_EQ(entry_cancel_default(nullptr, nullptr, 0, 0), 0);
    ASSERT_NE(menu_search_terms_get(), nullptr);
    EXPECT_EQ(menu_search_terms_get()->search_term_count, 1u);
    EXPECT_STREQ(menu_search_terms_get()->search_terms[0], "one");
    EXPECT_EQ(menu_state_get_ptr()->selection_ptr, 0u);
    EXPECT_EQ(entry_cancel_default(nullptr, nullptr, 0, 0), 0);
    EXPECT_EQ(menu_search_terms_get(), nullptr);
    EXPECT_EQ(stack()->size, depth);
    EXPECT_EQ(entry_cancel_default(nullptr, nullptr, 0, 0), 0);
    EXPECT_EQ(stack()->size, depth - 1) << "the third cancel leaves the list";

    // A list without search leaves at once, whatever terms its level holds.
    ASSERT_TRUE(menu_entries_append(stack(), nullptr, "deferred_video_settings_list",
                                    MSG_ID_KEY_DEFERRED_VIDEO_SETTINGS_LIST, 0, 0, 0));
    ASSERT_TRUE(menu_search_terms_push("three"));
    EXPECT_EQ(entry_cancel_default(nullptr, nullptr, 0, 0), 0);
    EXPECT_EQ(stack()->size, depth - 1);
}

TEST_F(Binding, CoreUnlockReadsTheEntryPath)
{
    menu_entry_callbacks_t *lock = append("core_lock", 0, 164);
    EXPECT_EQ(lock->cb_start, entry_start_core_unlock);
    EXPECT_EQ(entry_start_core_unlock("", "core_lock", 164, 0, 0), -1);
    // A core without a lock file changes nothing.
    std::string core = (dir_ / "nolock.so").string();
    std::ofstream(core) << "x";
    EXPECT_EQ(entry_start_core_unlock(core.c_str(), "core_lock", 164, 0, 0), 0);
    EXPECT_FALSE(std::filesystem::exists(core + ".lck"));
}
TEST_F(Binding, RemovingAPlaylistEntryDeletesTheRowAndRewritesTheFile)
{
    std::string file = (dir_ / "list.vpl").string();
    playlist_t *pl = written_playlist(file, {"/games/one.bin", "/games/two.bin"});
    ASSERT_NE(pl, nullptr);
    menu_playlist_install(pl);
    ASSERT_TRUE(menu_entries_append(stack(), nullptr, "deferred_rpl_entry_actions", 0, 0, 0, 0));
    // The second row goes; the row order is the playlist's own.
    std::string keep = playlist_get_index(pl, 0)->path, gone = playlist_get_index(pl, 1)->path;
    menu_cbs_state_get()->entry_actions_index = 1;
    size_t depth = stack()->size;
    EXPECT_EQ(entry_ok_remove_playlist_entry(nullptr, "delete_entry", 0, 0, 0), 0);
    ASSERT_EQ(playlist_size(pl), 1u);
    EXPECT_EQ(playlist_get_index(pl, 0)->path, keep);
    EXPECT_EQ(stack()->size, depth - 1) << "back to the playlist";
    std::ifstream in(file);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text.find(gone), std::string::npos);
    EXPECT_NE(text.find(keep), std::string::npos);
    menu_playlist_release();
}
// OK on a playlist row opens its actions for that row: the action rows carry its index, and
// renaming through the keyboard line changes that row's label, not the first row's.
TEST_F(Binding, ThePlaylistRowChosenIsTheOneItsActionsChange)
{
    std::string file = (dir_ / "list.vpl").string();
    playlist_t *pl =
        written_playlist(file, {"/games/a.bin", "/games/b.bin", "/games/c.bin", "/games/d.bin"});
    ASSERT_NE(pl, nullptr);
    menu_playlist_install(pl);
    host_settings()->bools.playlist_entry_rename = true;
    handle_.playlist_entry_index = 0;

    ASSERT_EQ(entry_ok_push_list("/games/c.bin", nullptr, "c", 0, 2, 2, 26), 0);
    EXPECT_EQ(handle_.playlist_entry_index, 2u);
    EXPECT_EQ(menu_cbs_state_get()->entry_actions_index, 2u);
    menu_list_info_t info{};
    info.list = entries();
    ASSERT_TRUE(menu_list_build(MENU_LIST_PLAYLIST_ENTRY_ACTIONS, &info, host_settings()));
    menu_list_info_free(&info);
    size_t rename = entries()->size;
    for (size_t i = 0; i < entries()->size; i++)
    {
        EXPECT_EQ(entries()->list[i].entry_idx, 2u) << entries()->list[i].label;
        if (std::strcmp(entries()->list[i].label, "rename_entry") == 0)
            rename = i;
    }
    ASSERT_LT(rename, entries()->size);

    ASSERT_EQ(entry_ok_rename_entry("", "rename_entry", entries()->list[rename].type, rename,
                                    entries()->list[rename].entry_idx),
              0);
    input_keyboard_line_t *line = input_state_get_ptr()->keyboard_line;
    ASSERT_NE(line, nullptr);
    line->cb(line->userdata, "Renamed");
    EXPECT_STREQ(playlist_get_index(pl, 2)->label, "Renamed");
    for (size_t i : {0, 1, 3})
        EXPECT_TRUE(!playlist_get_index(pl, i)->label ||
                    std::strcmp(playlist_get_index(pl, i)->label, "Renamed") != 0)
            << i;
    std::ifstream in(file);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("Renamed"), std::string::npos) << "the file is written";
    size_t selection = 0;
    menu_entries_pop_stack(&selection, false);
    menu_playlist_release();
}
TEST_F(Binding, PushActionsOpenTheirLevelWithItsPathAndType)
{
    struct row
    {
        unsigned action;
        const char *path, *label;
        unsigned type;
        size_t idx;
        const char *want_label, *want_path;
        unsigned want_type;
    } rows[] = {
        {38, nullptr, "goto_explore", 0, 0, "deferred_explore_list", "goto_explore", 0},
        {4, nullptr, nullptr, 0, 3, "deferred_dropdown_box_list_video_shader_parameter", nullptr,
         189},
        {3, nullptr, nullptr, 0, 0, "deferred_dropdown_box_list_resolution", nullptr, 0},
        {121, "m", "mixer", 1406, 0, "deferred_mixer_stream_settings_list", "m", 1427},
        {95, "/p/list.vpl", "x", 38, 0, "deferred_playlist_list", "/p/list.vpl", 38},
        {51, "p", "input_remapping_port_2", 10404, 0, "deferred_remappings_port_list",
         "input_remapping_port_2", 0},
        {87, "p", "3_input_binds_list", 0, 0, "deferred_user_binds_list", "3_input_binds_list", 0},
        {54, "p", "video_settings", 0, 0, "deferred_video_settings_list", "p", 0},
    };
    for (const row &r : rows)
    {
        size_t depth = stack()->size;
        ASSERT_EQ(entry_ok_push_list(r.path, nullptr, r.label, r.type, r.idx, 0, r.action), 0)
            << r.action;
        ASSERT_EQ(stack()->size, depth + 1) << r.action;
        const file_list_item &top = stack()->list[depth];
        EXPECT_STREQ(top.label, r.want_label) << r.action;
        EXPECT_STREQ(top.path, r.want_path) << r.action;
        EXPECT_EQ(top.type, r.want_type) << r.action;
        const menu_entry_callbacks_t *cbs = (const menu_entry_callbacks_t *)top.actiondata;
        ASSERT_NE(cbs, nullptr);
        EXPECT_STREQ(msg_text_en(cbs->label_msg_id), r.want_label)
            << "the level carries its label's id";
        size_t selection = 0;
        menu_entries_pop_stack(&selection, false);
    }
}

// OK on a help entry opens the help screen with the help kind of its label, so the dialog shows
// that text (the controls, not the welcome screen).
TEST_F(Binding, HelpEntriesOpenTheScreenOfTheirKind)
{
    const struct
    {
        const char *label;
        unsigned kind;
    } rows[] = {{"help_controls", MENU_HELP_CONTROLS},
                {"help_what_is_a_core", MENU_HELP_WHAT_IS_A_CORE},
                {"help_loading_content", MENU_HELP_LOADING_CONTENT},
                {"help_scanning_content", MENU_HELP_SCANNING_CONTENT}};
    for (const auto &r : rows)
    {
        menu_dialog_get_ptr()->current_type = MENU_HELP_NONE;
        menu_entry_callbacks_t *cbs = append(r.label, menu_msg_id_of_key(r.label), 0);
        ASSERT_NE(cbs, nullptr);
        ASSERT_NE(cbs->cb_ok, nullptr);
        size_t depth = stack()->size;
        EXPECT_EQ(cbs->cb_ok("p", r.label, 0, entries()->size - 1, 0), 0) << r.label;
        EXPECT_EQ(menu_dialog_get_ptr()->current_type, r.kind) << r.label;
        EXPECT_EQ(stack()->size, depth + 1) << r.label;
        size_t selection = 0;
        menu_entries_pop_stack(&selection, false);
    }
    menu_dialog_get_ptr()->current_type = MENU_HELP_NONE;
}

// The hardcore row at the top of the achievements list (label id 3576, no key of its own) opens
// the pause or resume menu that holds the toggle.
TEST_F(Binding, TheAchievementsHardcoreRowOpensItsPauseMenu)
{
    const char *label = msg_text_get(3578);
    for (unsigned type : {171u, 172u})
    {
        menu_entry_callbacks_t *cbs = append(label, 3576, type);
        ASSERT_NE(cbs, nullptr);
        ASSERT_NE(cbs->cb_ok, nullptr) << type;
        size_t depth = stack()->size;
        EXPECT_EQ(cbs->cb_ok(msg_text_get(3587), label, type, entries()->size - 1, 0), 0) << type;
        ASSERT_EQ(stack()->size, depth + 1) << type;
        EXPECT_STREQ(menu_entries_get_label(), label);
        size_t selection = 0;
        menu_entries_pop_stack(&selection, false);
    }
}

TEST_F(Binding, ASettingsDropDownIsBuiltByItsOwnLevel)
{
    // The drop-down of a setting is a level whose path names the setting's id; its own push fills
    // the entries list with the choices, and the stack holds only the level.
    setting_entry_t *s = setting_find_by_name("video_driver");
    ASSERT_NE(s, nullptr);
    std::string id = std::to_string(s->label_msg);
    size_t depth = stack()->size;
    ASSERT_EQ(entry_ok_push_list(id.c_str(), nullptr, "video_driver", 0, 0, 0, 1), 0);
    EXPECT_EQ(stack()->size, depth + 1);
    EXPECT_STREQ(menu_entries_get_label(), "deferred_dropdown_box_list");
    ASSERT_TRUE(menu_list_refresh_current());
    EXPECT_GT(entries()->size, 0u);
    for (size_t i = 0; i < entries()->size; i++)
        EXPECT_GE(entries()->list[i].type, (unsigned)ENTRY_TYPE_DROPDOWN_RESOLUTION) << i;
}
TEST_F(Binding, TheDefaultBrowserPushNormalisesTheFilterAndAddsImages)
{
    ASSERT_EQ(core_system_get()->valid_extensions[0], '\0') << "no core is loaded here";
    struct row
    {
        const char *given;
        bool images;
        const char *want;
    } rows[] = {
        {nullptr, true, "|jpg|jpeg|png|bmp|tga"},
        {"bin||tst|", false, "bin|tst"},
        {"bin||tst|", true, "bin|tst|jpg|jpeg|png|bmp|tga"},
        {nullptr, false, nullptr},
    };
    for (const row &r : rows)
    {
        host_settings()->bools.builtin_imageviewer_enable = r.images;
        menu_list_info_t info{};
        info.list = entries();
        info.path = strdup(dir_.c_str());
        info.label = strdup("some_browser");
        if (r.given)
            info.extensions = strdup(r.given);
        EXPECT_EQ(entry_push_default(&info), 0);
        EXPECT_STREQ(info.extensions, r.want) << (r.given ? r.given : "(none)");
        EXPECT_EQ(info.type_default, (unsigned)ENTRY_TYPE_PLAIN);
        menu_list_info_free(&info);
    }
}
TEST_F(Binding, OkByTypeLooksAtTheListTheEntryIsShownIn)
{
    // Each row: the list shown, the entry's type, and the level its OK opens ("" when OK is the
    // setting default, which opens nothing).
    struct row
    {
        const char *list;
        unsigned type;
        const char *opens;
    } rows[] = {
        {"favorites", ENTRY_TYPE_ARCHIVE, "deferred_archive_action_detect_core"},
        {"some_list", ENTRY_TYPE_ARCHIVE, "deferred_archive_action"},
        {"some_list", ENTRY_TYPE_PLAYLIST_COLLECTION, "deferred_playlist_list"},
        {"some_list", 1410, "deferred_mixer_stream_settings_list"},
        {"some_list", 10405, "deferred_remappings_port_list"},
        {"some_list", 1402, "deferred_dropdown_box_list_disk_index"},
        {"some_list", 0x40000, ""},
        {"some_list", 1430, ""},
        {"some_list", ENTRY_TYPE_CORE, ""},
    };
    std::string dir = dir_.string();
    for (const row &r : rows)
    {
        ASSERT_TRUE(menu_entries_append(stack(), dir.c_str(), r.list, 0, 0, 0, 0));
        size_t depth = stack()->size;
        menu_entry_callbacks_t *cbs = append("entry", 0, r.type);
        if (!*r.opens)
            EXPECT_EQ(cbs->cb_ok, entry_ok_default) << r.list << " " << r.type;
        else
        {
            ASSERT_EQ(cbs->cb_ok("pack.zip", "entry", r.type, 0, 0), 0) << r.type;
            EXPECT_STREQ(menu_entries_get_label(), r.opens) << r.list << " " << r.type;
        }
        size_t selection = 0;
        while (stack()->size >= depth)
            menu_entries_pop_stack(&selection, false);
    }
}
std::vector<std::string> cheat_osd;

TEST_F(Binding, CheatFilesReplaceOrAppendFromTheirBrowser)
{
    std::string dir = dir_.string();
    std::ofstream(dir_ / "nocount.cht") << "cheat0_desc = \"a\"\ncheat0_code = \"1\"\n";
    config_set_osd_handler([](const char *msg, unsigned, unsigned, bool)
                           { cheat_osd.emplace_back(msg); });
    std::ofstream(dir_ / "two.cht")
        << "cheats = 2\ncheat0_desc = \"a\"\ncheat0_code = \"1\"\ncheat0_enable = false\n"
           "cheat1_desc = \"b\"\ncheat1_code = \"2\"\ncheat1_enable = false\n";
    cheat_manager_free();
    for (const char *list : {"cheat_file_load", "cheat_file_load_append"})
    {
        ASSERT_TRUE(menu_entries_append(stack(), dir.c_str(), list, 0, 0, 0, 0));
        menu_entry_callbacks_t *cbs = append("two.cht", 0, ENTRY_TYPE_CHEAT);
        EXPECT_EQ(cbs->cb_ok("two.cht", "", ENTRY_TYPE_CHEAT, entries()->size - 1, 0), 0) << list;
        EXPECT_EQ(cheat_manager_get_size(), std::strcmp(list, "cheat_file_load") == 0 ? 2u : 4u)
            << list;
        unsigned loaded = cheat_manager_get_size();
        // A file that does not load (missing, or without its count) says so on screen.
        for (const char *file : {"absent.cht", "nocount.cht"})
        {
            cheat_osd.clear();
            menu_entry_callbacks_t *bad = append(file, 0, ENTRY_TYPE_CHEAT);
            EXPECT_EQ(bad->cb_ok(file, "", ENTRY_TYPE_CHEAT, entries()->size - 1, 0), -1)
                << list << " " << file;
            EXPECT_EQ(cheat_manager_get_size(), loaded)
                << "a file that does not load loses no cheats";
            ASSERT_EQ(cheat_osd.size(), 1u) << list << " " << file;
            EXPECT_EQ(cheat_osd[0], std::string("Failed to load cheat file \"") + file + "\".");
        }
    }
    config_set_osd_handler(nullptr);
    cheat_manager_free();
}

// A cheat of the Cheats list opens its details on a working copy of that cheat; "Start or
// Continue Cheat Search" opens the search. Both lists are built from the settings list, which
// holds the cheat rows when it was built with a cheat list present.
TEST_F(Binding, CheatEntriesOpenTheirDetailsAndTheSearchItsList)
{
    cheat_manager_free();
    ASSERT_TRUE(cheat_manager_realloc(2, 0));
    cheat_manager_get()->cheats[1].code = strdup("8033B21E 0009");
    cheat_manager_get()->cheats[1].desc = strdup("lives");
    delete settings_;
    settings_ = new settings_test::built_list();
    auto opens = [&](const char *label, uint32_t id, unsigned type)
    {
        menu_entry_callbacks_t *cbs = append(label, id, type);
        EXPECT_EQ(cbs->cb_ok("Cheat #1: lives", label, type, entries()->size - 1, 0), 0) << label;
        return std::string(menu_entries_get_label());
    };
    auto has = [](const std::vector<std::string> &keys, const char *key)
    { return std::find(keys.begin(), keys.end(), key) != keys.end(); };

    EXPECT_EQ(opens("", 0, ENTRY_TYPE_CHEAT_BEGIN + 1), "deferred_cheat_details_settings_list");
    cheat_manager_t *cm = cheat_manager_get();
    EXPECT_EQ(cm->working_cheat.idx, 1u);
    EXPECT_STREQ(cm->working_code, "8033B21E 0009");
    EXPECT_STREQ(cm->working_desc, "lives");
    EXPECT_EQ(settings_->find("cheat_idx")->max, 1.0) << "the index goes up to the last cheat";

    // A cheat the core handles is edited as a code; one of the frontend's memory engine by its
    // address and value.
    ASSERT_TRUE(build(MENU_LIST_CHEAT_DETAILS_SETTINGS));
    std::vector<std::string> keys = label_keys();
    for (const char *key : {"cheat_idx", "cheat_state", "cheat_desc", "cheat_handler", "cheat_code",
                            "cheat_add_new_after", "cheat_copy_before", "cheat_delete"})
        EXPECT_TRUE(has(keys, key)) << key;
    EXPECT_FALSE(has(keys, "cheat_address"));
    EXPECT_TRUE(has(paths(), "Delete This Cheat")) << "an action shows its text, not its key";
    cm->working_cheat.handler = 1;
    ASSERT_TRUE(build(MENU_LIST_CHEAT_DETAILS_SETTINGS));
    keys = label_keys();
    EXPECT_TRUE(has(keys, "cheat_address"));
    EXPECT_TRUE(has(keys, "cheat_value"));
    EXPECT_FALSE(has(keys, "cheat_code"));
    // A 1-bit cheat (made from a search at that size) keeps room for its bit mask while the search
    // has gone back to bytes; a byte cheat has no mask to set.
    cm->search_bit_size = 3;
    for (unsigned size : {0u, 3u})
    {
        cm->working_cheat.memory_search_size = size;
        ASSERT_TRUE(build(MENU_LIST_CHEAT_DETAILS_SETTINGS));
        EXPECT_EQ(settings_->find("cheat_address_bit_position")->max, size < 3 ? 255.0 : 0.0)
            << size;
    }
    cm->search_bit_size = 0;
    ASSERT_TRUE(build(MENU_LIST_CHEAT_DETAILS_SETTINGS));
    EXPECT_EQ(settings_->find("cheat_address_bit_position")->max, 0.0);

    EXPECT_EQ(opens("cheat_start_or_cont", MSG_ID_KEY_CHEAT_START_OR_CONT, 0),
              "deferred_cheat_search_settings_list");
    ASSERT_TRUE(build(MENU_LIST_CHEAT_SEARCH_SETTINGS));
    keys = label_keys();
    for (const char *key : {"cheat_start_or_restart", "cheat_search_exact", "cheat_search_eqminus",
                            "cheat_add_matches", "cheat_copy_match", "cheat_browse_memory"})
        EXPECT_TRUE(has(keys, key)) << key;
    EXPECT_TRUE(has(paths(), "Add the 0 Matches to Your List"));

    // A stale cheat entry (past the list) opens nothing.
    menu_entry_callbacks_t *stale = append("", 0, ENTRY_TYPE_CHEAT_BEGIN + 5);
    EXPECT_EQ(stale->cb_ok("", "", ENTRY_TYPE_CHEAT_BEGIN + 5, entries()->size - 1, 0), -1);
    cheat_manager_free();
}

// The menu builds its settings list once, often before any content (and so any cheat list)
// exists: the cheat details' rows are in it all the same, for content loaded later from the menu.
TEST_F(Binding, AMenuStartedWithoutCheatsHasTheCheatRows)
{
    cheat_manager_free();
    menu_state_t *ms = menu_state_get_ptr();
    menu_list_t *kept_list = ms->menu_list;
    setting_entry_t *kept_settings = ms->settings_list;
    driver_.init = [](void **, bool) -> void * { return &g_setup_handle; };
    ASSERT_TRUE(menu_driver_setup(host_settings(), false));
    EXPECT_NE(setting_find_by_name("cheat_code"), nullptr);
    EXPECT_NE(setting_find_by_name("cheat_search_exact"), nullptr);
    end_setup_menu(kept_list, kept_settings);
}

// A new version with bundled assets: the menu's start queues the archive's extraction and shows
// the extract dialog, which closes once the task has reported back. The version is recorded only
// when the extraction finished (which also starts the drivers again: the end-to-end test sees
// both), or when its archive can never be read (a damaged one, recorded with its message): one
// cut short, by the program's quit (the task cancelled) or by a full disk, is queued again at the
// next start.
TEST_F(Binding, AMenuStartOfANewVersionQueuesTheAssetsBehindItsDialog)
{
    namespace fs = std::filesystem;
    const fs::path zip = dir_ / "assets.zip", cut = dir_ / "cut.zip", out = dir_ / "assets";
    const std::string py = "import sys, zipfile\nz = zipfile.ZipFile(sys.argv[1], 'w')\n"
                           "z.writestr('readme.txt', 'hi')\nz.writestr('big.bin', 'b' * 4096)\n"
                           "z.close()\nd = open(sys.argv[1], 'rb').read()\n"
                           "open(sys.argv[2], 'wb').write(d[:len(d) // 2])\n";
    std::ofstream(dir_ / "mkzip.py") << py;
    ASSERT_EQ(std::system(("python3 " + (dir_ / "mkzip.py").string() + " " + zip.string() + " " +
                           cut.string())
                              .c_str()),
              0);
    settings_t *settings = host_settings();
    settings->bools.bundle_assets_extract_enable = true;
    std::snprintf(settings->arrays.bundle_assets_dst_path,
                  sizeof(settings->arrays.bundle_assets_dst_path), "%s", out.c_str());
    settings->arrays.bundle_assets_dst_path_subdir[0] = '\0';
    settings->uints.bundle_assets_extract_last_version = 0;

    menu_state_t *ms = menu_state_get_ptr();
    menu_list_t *kept_list = ms->menu_list;
    setting_entry_t *kept_settings = ms->settings_list;
    auto restore = [&] { end_setup_menu(kept_list, kept_settings); };
    driver_.init = [](void **, bool) -> void * { return &g_setup_handle; };
    menu_dialog_t *dialog = menu_dialog_get_ptr();
    char text[8192];

    enum ending
    {
        ENDED,
        CANCELLED,
        DISK_FULL
    };
    const struct
    {
        const char *what;
        const fs::path &archive;
        unsigned version;
        ending how;
        unsigned recorded;
    } moments[] = {
        {"a full disk", zip, 7, DISK_FULL, 0},
        {"cancelled: the program quit", zip, 7, CANCELLED, 0},
        {"a damaged archive", cut, 7, ENDED, 7},
    };
    for (const auto &m : moments)
    {
        SCOPED_TRACE(m.what);
        std::snprintf(settings->arrays.bundle_assets_src_path,
                      sizeof(settings->arrays.bundle_assets_src_path), "%s", m.archive.c_str());
        settings->uints.bundle_assets_extract_version_current = m.version;
        const unsigned before = settings->uints.bundle_assets_extract_last_version;
        fs::remove_all(out);
        // A file may grow to 1 KiB only: the 4 KiB member meets a full disk.
        struct rlimit unlimited;
        ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &unlimited), 0);
        struct rlimit small = unlimited;
        small.rlim_cur = 1024;
        void (*was)(int) = std::signal(SIGXFSZ, SIG_IGN);
        if (m.how == DISK_FULL)
            ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
        ASSERT_TRUE(menu_driver_setup(settings, false));
        EXPECT_EQ(dialog->current_type, (unsigned)MENU_HELP_EXTRACT);
        EXPECT_TRUE(dialog->pending_push) << "the dialog shows at the menu's next frame";
        EXPECT_EQ(settings->uints.bundle_assets_extract_last_version, before)
            << "nothing is recorded before the extraction ends";
        EXPECT_TRUE(task_queue_find(task_decompress_finder, (void *)m.archive.c_str()));
        EXPECT_EQ(menu_help_text_build(dialog, text, sizeof(text), 0), 0)
            << "open while extracting";
        EXPECT_NE(std::strstr(text, "Extracting assets, please wait."), nullptr);
        if (m.how == CANCELLED)
            task_queue_reset();
        task_queue_wait(nullptr, nullptr);
        task_queue_check();
        setrlimit(RLIMIT_FSIZE, &unlimited);
        std::signal(SIGXFSZ, was);
        EXPECT_FALSE(task_queue_find(task_decompress_finder, (void *)m.archive.c_str()));
        EXPECT_EQ(settings->uints.bundle_assets_extract_last_version, m.recorded);
        EXPECT_EQ(menu_help_text_build(dialog, text, sizeof(text), 0), 1) << "closes once reported";
        EXPECT_EQ(dialog->current_type, (unsigned)MENU_HELP_NONE);
        if (m.how == DISK_FULL)
        {
            // The member the disk had no room for leaves neither a part nor a temporary file.
            std::vector<std::string> left;
            for (const auto &e : fs::directory_iterator(out))
                left.push_back(e.path().filename().string());
            EXPECT_EQ(left, std::vector<std::string>{"readme.txt"});
        }
        restore();
    }
    std::snprintf(settings->arrays.bundle_assets_src_path,
                  sizeof(settings->arrays.bundle_assets_src_path), "%s", zip.c_str());

    // The same version again: nothing is queued and no dialog shows.
    dialog->pending_push = false;
    ASSERT_TRUE(menu_driver_setup(settings, false));
    EXPECT_EQ(dialog->current_type, (unsigned)MENU_HELP_NONE);
    EXPECT_FALSE(dialog->pending_push);
    EXPECT_FALSE(task_queue_find(task_decompress_finder, (void *)zip.c_str()));
    restore();

    // A new version whose archive is missing queues nothing and shows no dialog that would wait
    // for ever.
    settings->uints.bundle_assets_extract_version_current = 9;
    fs::remove(zip);
    ASSERT_TRUE(menu_driver_setup(settings, false));
    EXPECT_EQ(dialog->current_type, (unsigned)MENU_HELP_NONE);
    EXPECT_FALSE(dialog->pending_push);
    restore();
    settings->bools.bundle_assets_extract_enable = false;
}

// The overlay screen's "Overlay Preset" row opens the overlay browser (a new level), as the
// other file settings of their screens do; it used to rebuild the screen it was on.
TEST_F(Binding, TheOverlayPresetRowOpensItsBrowser)
{
    ASSERT_TRUE(build(MENU_LIST_ONSCREEN_OVERLAY_SETTINGS));
    std::vector<std::string> keys = label_keys();
    auto row = std::find(keys.begin(), keys.end(), "input_overlay");
    ASSERT_NE(row, keys.end());
    size_t i = (size_t)(row - keys.begin());
    file_list_item &item = entries()->list[i];
    menu_entry_callbacks_t *cbs = (menu_entry_callbacks_t *)item.actiondata;
    ASSERT_NE(cbs, nullptr);
    size_t depth = stack()->size;
    EXPECT_EQ(cbs->cb_ok(item.path, item.label, item.type, i, i), 0);
    ASSERT_EQ(stack()->size, depth + 1);
    EXPECT_STREQ(menu_entries_get_label(), "input_overlay");
}
} // namespace
