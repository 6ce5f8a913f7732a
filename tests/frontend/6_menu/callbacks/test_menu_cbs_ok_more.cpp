// The binder of the outer OK actions, and the value choices and single actions that need no
// server or core: core-option drop-downs, core backups and locks, the password dialogs.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include <lists/string_list.h>

#include "1_base/messages/messages.h"
#include "1_base/services/host_config.h"
#include "2_catalogues/content_aids/cheat_manager.h"
#include "2_catalogues/database/playlist.h"
#include "3_core/core_impl.h"
#include "3_core/core_option_manager.h"
#include "4_platform/audio/audio_mixer.h"
#include "4_platform/gfx/shaders/video_shader.h"
#include "4_platform/gfx/video/video_driver.h"
#include "6_menu/lists/menu_lists.h"
#include "6_menu/menu_driver.h"
#include "6_menu/menu_shader.h"
#include "ok_fixture.h"
#include "support/app_process.h"

namespace fs = std::filesystem;

namespace
{
using OkBinder = ok_test::OkTest;

TEST_F(OkBinder, LabelKeysOfTheCatalogueBindTheirActions)
{
    const struct
    {
        const char *key;
        menu_ok_fn fn;
    } rows[] = {{"core_updater_list", entry_ok_core_updater_list},
                {"download_core_content", entry_ok_download_core_content},
                {"download_core_content_dirs", entry_ok_download_core_content_dirs},
                {"thumbnails_updater_list", entry_ok_thumbnails_updater_list},
                {"update_installed_cores", entry_ok_update_installed_cores},
                {"update_assets", entry_ok_update_pack},
                {"update_slang_shaders", entry_ok_update_pack},
                {"connect_room", entry_ok_netplay_connect_room},
                {"refresh_rooms", entry_ok_netplay_refresh_rooms},
                {"disconnect_wifi", entry_ok_wifi_disconnect},
                {"menu_disable_kiosk_mode", entry_ok_kiosk_password},
                {"vev_main_menu_enable_settings", entry_ok_settings_tab_password},
                {"video_shader_preset_save_as", entry_ok_shader_preset_save_as},
                {"cheat_file_save_as", entry_ok_cheat_file_save_as},
                {"core_create_backup", entry_ok_core_create_backup},
                {"core_delete", entry_ok_core_delete},
                {"manual_content_scan_start", entry_ok_manual_scan_start},
                {"menu_netplay_enable_host", entry_ok_netplay_enable_host},
                {"menu_netplay_enable_client", entry_ok_netplay_enable_client},
                {"menu_netplay_disconnect", entry_ok_netplay_disconnect}};
    for (const auto &row : rows)
    {
        uint32_t id = menu_msg_id_of_key(row.key);
        ASSERT_NE(id, 0u) << row.key << " is not in the catalogue";
        EXPECT_EQ(menu_ok_more_lookup(id, row.key, "", 0), row.fn) << row.key;
    }
    // Keys bound to actions without a public name: bound, and by the id alone.
    for (const char *key :
         {"remap_file_save_core", "remap_file_remove_game", "loadstate", "undosavestate",
          "unload_core", "quit_quorvane", "take_screenshot", "cheat_reload_cheats"})
    {
        uint32_t id = menu_msg_id_of_key(key);
        ASSERT_NE(id, 0u) << key;
        EXPECT_NE(menu_ok_more_lookup(id, "", "", 0), nullptr) << key;
    }
    // Ids without a key of their own.
    EXPECT_EQ(menu_ok_more_lookup(1322, "null", "", 0), entry_ok_file_access_settings);
    for (uint32_t id : {3491u, 3579u, 3582u, 3585u, 3588u})
        EXPECT_NE(menu_ok_more_lookup(id, "null", "", 0), nullptr) << id;
}

TEST_F(OkBinder, EntriesByTextAndByType)
{
    // By label text only the few keys that are appended that way.
    EXPECT_NE(menu_ok_more_lookup(0, "remap_file_save_game", "", 0), nullptr);
    EXPECT_NE(menu_ok_more_lookup(0, "cheat_apply_changes", "", 0), nullptr);
    EXPECT_EQ(menu_ok_more_lookup(0, "core_updater_list", "", 0), nullptr);
    EXPECT_EQ(menu_ok_more_lookup(0, nullptr, "", 0), nullptr);

    const struct
    {
        unsigned type;
        menu_ok_fn fn;
    } rows[] = {{24, entry_ok_core_updater_entry},
                {25, entry_ok_download_url},
                {26, entry_ok_core_content_download},
                {28, entry_ok_thumbnail_pack_download},
                {104, entry_ok_sideload_core},
                {178, entry_ok_bluetooth_device},
                {179, entry_ok_wifi_network},
                {184, entry_ok_netplay_lan_host},
                {10439, entry_ok_label_required},
                {1489, entry_ok_mixer_stream_play},
                {1509, entry_ok_mixer_stream_play},
                {1510, entry_ok_mixer_stream_play_looped},
                {1551, entry_ok_mixer_stream_play_sequential},
                {1468, entry_ok_mixer_stream_remove},
                {1467, entry_ok_mixer_stream_stop},
                {10454, entry_start_video_filter_clear},
                {10455, entry_start_audio_dsp_clear},
                {0x10000, entry_ok_core_option},
                {0x3FFFF, entry_ok_core_option},
                {0x40000, nullptr},
                {121, entry_ok_dropdown_shader_parameter},
                {122, entry_ok_dropdown_shader_preset_parameter},
                {134, entry_ok_dropdown_input_description},
                {135, entry_ok_dropdown_input_description_kbd},
                {136, entry_ok_dropdown_core_option},
                {141, entry_ok_dropdown_core_option},
                {137, entry_ok_dropdown_setting},
                {144, entry_ok_dropdown_setting},
                {145, entry_ok_dropdown_setting_special},
                {164, entry_ok_core_lock},
                {10451, entry_ok_core_restore_backup},
                {10453, entry_ok_core_delete_backup},
                {10452, nullptr},
                {1446, nullptr},
                {1, nullptr}};
    for (const auto &row : rows)
        EXPECT_EQ(menu_ok_more_lookup(0, "x", "", row.type), row.fn) << row.type;
    EXPECT_NE(menu_ok_more_lookup(0, "x", "", 10460), nullptr);

    // Through a record: the field is set only when the binder knows the entry.
    menu_entry_callbacks_t cbs{};
    EXPECT_EQ(menu_entry_bind_ok_more(nullptr, "x", "", 24), -1);
    EXPECT_EQ(menu_entry_bind_ok_more(&cbs, "x", "", 1), -1);
    EXPECT_EQ(cbs.cb_ok, nullptr);
    cbs.label_msg_id = menu_msg_id_of_key("core_delete");
    EXPECT_EQ(menu_entry_bind_ok_more(&cbs, "core_delete", "", 24), 0);
    EXPECT_EQ(cbs.cb_ok, entry_ok_core_delete);
}

// ---- Value choices ---------------------------------------------------------------------------

class CoreOptionChoice : public ok_test::OkTest
{
protected:
    void SetUp() override
    {
        OkTest::SetUp();
        for (auto &o : opts)
            o = core_option_t{};
        opts[0].values = string_list_new();
        opts[0].value_labels = string_list_new();
        union string_list_elem_attr attr
        {
        };
        for (const char *v : {"a", "b", "c"})
        {
            string_list_append(opts[0].values, v, attr);
            string_list_append(opts[0].value_labels, v, attr);
        }
        opts[1].values = string_list_new();
        opts[1].value_labels = string_list_new();
        opts[1].index = 0;
        manager.options = opts;
        manager.count = 2;
        saved = core_host_state_get_ptr()->core_options;
        core_host_state_get_ptr()->core_options = &manager;
        open_level("main_menu");
        open_level("core_option_dropdown");
    }
    void TearDown() override
    {
        core_host_state_get_ptr()->core_options = saved;
        for (auto &o : opts)
        {
            string_list_free(o.values);
            string_list_free(o.value_labels);
        }
        OkTest::TearDown();
    }
    core_option_t opts[2];
    core_option_manager_t manager{};
    core_option_manager_t *saved = nullptr;
};

TEST_F(CoreOptionChoice, PositionWrapsOverTheValuesAndAnEmptyOptionChangesNothing)
{
    EXPECT_EQ(entry_ok_dropdown_core_option("", "0", 136, 4, 0), 0);
    EXPECT_EQ(opts[0].index, 1u);
    EXPECT_TRUE(manager.updated);

    // The choice closed the drop-down.
    EXPECT_EQ(menu_entries_get_stack_size(), 1u);

    open_level("core_option_dropdown");
    manager.updated = false;
    EXPECT_EQ(entry_ok_dropdown_core_option("", "1", 136, 4, 0), -1);
    EXPECT_EQ(menu_entries_get_stack_size(), 2u);
    EXPECT_EQ(opts[1].index, 0u);
    EXPECT_FALSE(manager.updated);

    core_host_state_get_ptr()->core_options = nullptr;
    EXPECT_EQ(entry_ok_dropdown_core_option("", "0", 136, 2, 0), -1);
}

// A video driver whose poke reports GLSL shaders and hands out one current shader.
video_shader_t *g_current_shader;
uint32_t fake_flags(void *)
{
    return 1u << VIDEO_CAP_SHADER_GLSL;
}
video_shader_t *fake_current_shader(void *)
{
    return g_current_shader;
}

TEST_F(OkBinder, ShaderParameterChoicesStayInsideBothShaders)
{
    static video_poke_interface_t poke{};
    poke.get_flags = fake_flags;
    poke.get_current_shader = fake_current_shader;
    auto current = std::make_unique<video_shader_t>();
    g_current_shader = current.get();
    video_driver_state_t *vs = video_state_get_ptr();
    const video_poke_interface_t *saved_poke = vs->poke;
    void *saved_data = video_state_get_ptr()->video_data;
    int token = 0;
    vs->poke = &poke;
    video_state_get_ptr()->video_data = &token;

    video_shader_t *menu = menu_shader_get();
    ASSERT_NE(menu, nullptr);
    menu->num_parameters = 3;
    current->num_parameters = 2;
    for (unsigned i = 0; i < 3; i++)
        menu->parameters[i].current = current->parameters[i].current = 0.5f;

    open_level("main_menu");
    const struct
    {
        unsigned item, parameter_type;
        int result;
        float menu_value, current_value;
    } cases[] = {
        {121, 186, 0, 1.5f, 1.5f},  // parameter 0 of the running shader
        {121, 188, -1, 0.5f, 0.5f}, // the menu's copy has a third one, the running shader not
        {121, 697, -1, 0.5f, 0.5f}, // the last entry type, far past both
        {122, 699, 0, 1.5f, 1.5f},  // preset parameter 1
        {122, 1209, -1, 0.5f, 0.5f}};
    for (const auto &c : cases)
    {
        SCOPED_TRACE(c.parameter_type);
        open_level("dropdown");
        for (unsigned i = 0; i < 3; i++)
            menu->parameters[i].current = current->parameters[i].current = 0.5f;
        menu_ok_fn fn = menu_ok_more_lookup(2412, "x", "", c.item);
        ASSERT_NE(fn, nullptr);
        EXPECT_EQ(fn("1.5", "x", c.item, 0, c.parameter_type), c.result);
        unsigned n = c.parameter_type - (c.item == 121 ? 186 : 698);
        if (n < 3)
        {
            EXPECT_EQ(menu->parameters[n].current, c.menu_value);
            EXPECT_EQ(current->parameters[n].current, c.current_value);
        }
    }
    vs->poke = saved_poke;
    video_state_get_ptr()->video_data = saved_data;
    g_current_shader = nullptr;
}

// ---- Mixer streams --------------------------------------------------------------------------

// A mono 16-bit WAV file of n silent samples at 48 kHz.
std::vector<uint8_t> silent_wav(uint32_t n)
{
    std::vector<uint8_t> v;
    auto put = [&](uint32_t x, unsigned bytes)
    {
        for (unsigned i = 0; i < bytes; i++)
            v.push_back((uint8_t)(x >> (8 * i)));
    };
    v.insert(v.end(), {'R', 'I', 'F', 'F'});
    put(36 + 2 * n, 4);
    v.insert(v.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    put(16, 4);
    put(1, 2);
    put(1, 2);
    put(48000, 4);
    put(96000, 4);
    put(2, 2);
    put(16, 2);
    v.insert(v.end(), {'d', 'a', 't', 'a'});
    put(2 * n, 4);
    v.resize(v.size() + 2 * n, 0);
    return v;
}

int slot_state(unsigned slot)
{
    audio_mixer_slot_info_t info{};
    audio_mixer_slot_info(slot, &info);
    return info.state;
}

TEST_F(OkBinder, MixerStreamEntriesActOnlyInTheRightState)
{
    audio_mixer_deinit();
    audio_mixer_set_output_rate(48000);
    std::vector<uint8_t> file = silent_wav(64);
    audio_mixer_stream_params_t p{};
    p.buf = file.data();
    p.bufsize = file.size();
    p.basename = "s.wav";
    p.slot_selection_type = AUDIO_MIXER_SLOT_SELECTION_MANUAL;
    p.slot_selection_idx = 3;
    p.stream_type = AUDIO_STREAM_TYPE_USER;
    p.volume = 1.0f;
    p.type = AUDIO_MIXER_FORMAT_WAV;
    p.state = AUDIO_STREAM_STATE_STOPPED;
    ASSERT_TRUE(audio_driver_mixer_add_stream(&p));

    auto ok = [](unsigned type)
    { return menu_ok_more_lookup(0, "x", "", type)("", "x", type, 0, 0); };
    EXPECT_EQ(ok(1450), 0); // stop while stopped: nothing
    EXPECT_EQ(slot_state(3), AUDIO_STREAM_STATE_STOPPED);
    EXPECT_EQ(ok(1513), 0); // play looped
    EXPECT_EQ(slot_state(3), AUDIO_STREAM_STATE_PLAYING_LOOPED);
    EXPECT_EQ(ok(1492), 0); // play while playing: nothing
    EXPECT_EQ(slot_state(3), AUDIO_STREAM_STATE_PLAYING_LOOPED);
    EXPECT_EQ(ok(1450), 0);
    EXPECT_EQ(slot_state(3), AUDIO_STREAM_STATE_STOPPED);

    // Played once, the stream is freed when it ends, whatever the slot kept before.
    audio_mixer_set_stream_stop_cb(3, audio_mixer_on_stop_keep);
    EXPECT_EQ(ok(1492), 0);
    EXPECT_EQ(slot_state(3), AUDIO_STREAM_STATE_PLAYING);
    std::vector<float> out(2 * 1024);
    audio_mixer_mix(out.data(), 1024, 1.0f, false);
    EXPECT_EQ(slot_state(3), AUDIO_STREAM_STATE_NONE);
    // Slots past the user streams are left alone.
    EXPECT_EQ(ok(1509), 0);
    audio_mixer_deinit();
}

// ---- Core backups and locks ------------------------------------------------------------------

TEST_F(OkBinder, BackupListsActOnTheBackupFileOfTheLabel)
{
    // The list shows the date as the entry's path; the file is the label.
    std::string date = (dir_ / "2024-01-02 03:04").string();
    std::string backup = (dir_ / "core_vantric.so.20240102T030405.vcbk").string();
    app_process::write_file(date, "not a backup");
    app_process::write_file(backup, "backup");
    EXPECT_EQ(entry_ok_core_delete_backup(date.c_str(), backup.c_str(), 10453, 0, 0), 0);
    EXPECT_FALSE(fs::exists(backup));
    EXPECT_TRUE(fs::exists(date));
    EXPECT_EQ(entry_ok_core_delete_backup(date.c_str(), "", 10453, 0, 0), -1);
    EXPECT_EQ(entry_ok_core_restore_backup(date.c_str(), "", 10451, 0, 0), -1);
    EXPECT_TRUE(fs::exists(date));
}

TEST_F(OkBinder, LockOfAnUnlistedCoreFailsWithItsFileName)
{
    std::string core = (dir_ / "nowhere_vantric.so").string();
    EXPECT_EQ(entry_ok_core_lock(core.c_str(), "x", 164, 0, 0), -1);
    EXPECT_TRUE(shown("Failed to lock core: nowhere_vantric.so"));
    EXPECT_FALSE(fs::exists(core + ".lck"));
    EXPECT_EQ(entry_ok_core_lock("", "x", 164, 0, 0), -1);
}

TEST_F(OkBinder, AWallpaperIsTakenOnlyWhenItsFileExists)
{
    settings_t *s = host_settings();
    std::snprintf(s->paths.menu_wallpaper, sizeof(s->paths.menu_wallpaper), "%s", "old.png");
    s->uints.menu_shader_pipeline = 2;
    app_process::write_file((dir_ / "pic.png").string(), "not decoded here");
    menu_entries_append(stack(), dir_.c_str(), "images", 0, 0, 0, 0);
    menu_ok_fn fn = menu_ok_more_lookup(0, "x", "", 21);
    ASSERT_NE(fn, nullptr);
    EXPECT_EQ(fn("missing.png", "", 21, 0, 0), 0);
    EXPECT_STREQ(s->paths.menu_wallpaper, "old.png");
    EXPECT_EQ(s->uints.menu_shader_pipeline, 0u);
    EXPECT_EQ(fn("pic.png", "", 21, 0, 0), 0);
    EXPECT_EQ(std::string(s->paths.menu_wallpaper), (dir_ / "pic.png").string());
}

TEST_F(OkBinder, AStoredServerAddressSkipsTheDialogAndWaitsForContent)
{
    settings_t *s = host_settings();
    std::snprintf(s->paths.netplay_ip_address, sizeof(s->paths.netplay_ip_address), "%s",
                  "127.0.0.1|55999");
    EXPECT_EQ(entry_ok_netplay_enable_client("", "menu_netplay_enable_client", 0, 0, 0), 0);
    EXPECT_FALSE(menu_input_dialog_get_display_kb());
    EXPECT_TRUE(logged("Connecting to 127.0.0.1:55999 (deferred)"));
    EXPECT_TRUE(shown("Netplay will start when content is loaded."));
    s->paths.netplay_ip_address[0] = '\0';
}

// ---- Password dialogs ------------------------------------------------------------------------

TEST_F(OkBinder, PasswordsUnlockOnlyWhenTheyMatchAndAreNeverLogged)
{
    settings_t *s = host_settings();
    std::snprintf(s->paths.kiosk_mode_password, sizeof(s->paths.kiosk_mode_password), "%s",
                  "s3cret-kiosk");
    s->bools.kiosk_mode_enable = true;
    std::snprintf(s->paths.content_show_settings_password,
                  sizeof(s->paths.content_show_settings_password), "%s", "tab-pass");
    s->bools.content_show_settings = false;

    ASSERT_EQ(entry_ok_kiosk_password("", "menu_disable_kiosk_mode", 0, 0, 0), 0);
    menu_cbs_password_done(nullptr, "wrong-typed");
    EXPECT_TRUE(s->bools.kiosk_mode_enable);
    EXPECT_TRUE(shown("Password incorrect."));

    ASSERT_EQ(entry_ok_kiosk_password("", "menu_disable_kiosk_mode", 0, 0, 0), 0);
    menu_cbs_password_done(nullptr, "s3cret-kiosk");
    EXPECT_FALSE(s->bools.kiosk_mode_enable);
    EXPECT_TRUE(shown("Password correct."));

    // The settings-tab password guards its own flag only.
    ASSERT_EQ(entry_ok_settings_tab_password("", "vev_main_menu_enable_settings", 0, 0, 0), 0);
    menu_cbs_password_done(nullptr, "s3cret-kiosk");
    EXPECT_FALSE(s->bools.content_show_settings);
    ASSERT_EQ(entry_ok_settings_tab_password("", "vev_main_menu_enable_settings", 0, 0, 0), 0);
    menu_cbs_password_done(nullptr, "tab-pass");
    EXPECT_TRUE(s->bools.content_show_settings);

    for (const char *secret : {"wrong-typed", "s3cret-kiosk", "tab-pass"})
        EXPECT_FALSE(logged(secret)) << secret;
}
} // namespace

// ---- Cheat list editing ----------------------------------------------------------------------

namespace
{
class CheatEdits : public ok_test::OkTest
{
protected:
    void SetUp() override
    {
        OkTest::SetUp();
        cheat_manager_realloc(0, 0);
        ASSERT_TRUE(cheat_manager_realloc(3, 0));
        const char *names[] = {"A", "B", "C"};
        for (unsigned i = 0; i < 3; i++)
            cheat_manager_get()->cheats[i].desc = strdup(names[i]);
        // The cheat-details list edits cheat B.
        cheat_manager_copy_to_working(1);
        open_level("main_menu");
        open_level("cheat_details");
    }
    void TearDown() override
    {
        cheat_manager_realloc(0, 0);
        OkTest::TearDown();
    }
    static int run_key(const char *key)
    {
        menu_ok_fn fn = menu_ok_more_lookup(menu_msg_id_of_key(key), key, "", 0);
        EXPECT_NE(fn, nullptr) << key;
        return fn ? fn("", key, 0, 0, 0) : -1;
    }
    // The descriptions in list order; every cheat's index follows its position.
    static std::string order()
    {
        std::string out;
        cheat_manager_t *m = cheat_manager_get();
        for (unsigned i = 0; i < cheat_manager_get_size(); i++)
        {
            EXPECT_EQ(m->cheats[i].idx, i);
            out += m->cheats[i].desc ? m->cheats[i].desc : "_";
        }
        return out;
    }
};

TEST_F(CheatEdits, EachEditPlacesTheCheatWhereItSays)
{
    const struct
    {
        const char *key;
        const char *order;
        const char *message;
    } cases[] = {{"cheat_add_new_top", "_ABC", "New cheat added to top of list."},
                 {"cheat_add_new_bottom", "ABC_", "New cheat added to bottom of list."},
                 {"cheat_add_new_after", "AB_C", "New cheat added after this one."},
                 {"cheat_add_new_before", "A_BC", "New cheat added before this one."},
                 {"cheat_copy_after", "ABBC", "Cheat copied after this one."},
                 {"cheat_copy_before", "ABBC", "Cheat copied before this one."},
                 {"cheat_delete", "AC", "Cheat deleted."},
                 {"cheat_delete_all", "", "All cheats deleted."}};
    for (const auto &c : cases)
    {
        SCOPED_TRACE(c.key);
        TearDown();
        SetUp();
        EXPECT_EQ(run_key(c.key), 0);
        EXPECT_EQ(order(), c.order);
        EXPECT_TRUE(shown(c.message));
    }
}

TEST_F(CheatEdits, CopiesOwnTheirTextsAndDeletingTheLastEmptiesTheList)
{
    EXPECT_EQ(run_key("cheat_copy_after"), 0);
    cheat_manager_t *m = cheat_manager_get();
    ASSERT_EQ(cheat_manager_get_size(), 4u);
    EXPECT_NE(m->cheats[1].desc, m->cheats[2].desc);
    // Deleting cheat B: the copy that follows moves up with its own text.
    EXPECT_EQ(run_key("cheat_delete"), 0);
    EXPECT_EQ(order(), "ABC");
    EXPECT_EQ(menu_entries_get_stack_size(), 1u);

    cheat_manager_realloc(1, 0);
    cheat_manager_copy_to_working(0);
    open_level("cheat_details");
    EXPECT_EQ(run_key("cheat_delete"), 0);
    EXPECT_EQ(cheat_manager_get_size(), 0u);

    // A working copy that names no cheat of the list edits nothing.
    cheat_manager_realloc(2, 0);
    m->working_cheat.idx = 7;
    EXPECT_EQ(run_key("cheat_copy_before"), 0);
    EXPECT_EQ(run_key("cheat_delete"), 0);
    EXPECT_EQ(cheat_manager_get_size(), 2u);
}

// ---- Playlist properties ---------------------------------------------------------------------

class PlaylistChoice : public ok_test::OkTest
{
protected:
    void SetUp() override
    {
        OkTest::SetUp();
        playlist_config_t config{};
        config.capacity = 100;
        std::snprintf(config.path, sizeof(config.path), "%s", (dir_ / "games.lpl").c_str());
        pl = playlist_init(&config);
        ASSERT_NE(pl, nullptr);
        menu_playlist_install(pl);
        open_level("main_menu");
    }
    void TearDown() override
    {
        menu_playlist_release();
        OkTest::TearDown();
    }
    int choose(unsigned type, size_t position)
    {
        open_level("dropdown");
        menu_ok_fn fn = menu_ok_more_lookup(2412, "x", "", type);
        EXPECT_NE(fn, nullptr);
        if (pl)
            pl->modified = false;
        return fn ? fn("", "x", type, position, 0) : -1;
    }
    playlist_t *pl = nullptr;
};

TEST_F(PlaylistChoice, OnlyAChangedModeRewritesThePlaylistButThumbnailModesAlwaysDo)
{
    // A marked playlist is written when the choice is stored; an unmarked one is not.
    fs::path file = dir_ / "games.lpl";
    EXPECT_EQ(choose(125, 2), 0);
    EXPECT_EQ(playlist_get_label_display_mode(pl), 2);
    EXPECT_TRUE(fs::exists(file));
    EXPECT_EQ(menu_entries_get_stack_size(), 1u);

    const struct
    {
        unsigned type;
        int same;
        bool rewritten;
    } cases[] = {{125, 2, false},
                 {128, playlist_get_sort_mode(pl), false},
                 {126, playlist_get_thumbnail_mode(pl, 0), true},
                 {127, playlist_get_thumbnail_mode(pl, 1), true}};
    for (const auto &c : cases)
    {
        SCOPED_TRACE(c.type);
        fs::remove(file);
        EXPECT_EQ(choose(c.type, (size_t)c.same), 0);
        EXPECT_EQ(fs::exists(file), c.rewritten);
    }
    EXPECT_EQ(choose(127, 3), 0);
    EXPECT_EQ(playlist_get_thumbnail_mode(pl, 1), 3);

    menu_playlist_release();
    pl = nullptr;
    EXPECT_EQ(choose(126, 1), -1);
    // The label display mode closes its list even without a playlist.
    EXPECT_EQ(choose(125, 1), 0);
}
} // namespace
