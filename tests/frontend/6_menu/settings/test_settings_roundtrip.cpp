// Every value-holding entry through quorvane.cfg: a value other than the default set through the
// entry's own handlers survives saving and loading, START puts the default back into the file, the
// entry's default is the configuration's, and secrets are stored protected.
#include "settings_test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "1_base/configuration/config_paths.h"
#include "1_base/configuration/config_tables.h"
#include "1_base/configuration/secret_store.h"
#include "file/config_file.h"

using namespace settings_test;

namespace
{
// The configuration row an entry's value belongs to, found by the address of its target.
struct config_row
{
    const char *key;
    bool secret;
};

std::map<const void *, config_row> rows_by_address(settings_t *s)
{
    config_tables_t t;
    config_tables_build(s, &t);
    std::map<const void *, config_row> rows;
    for (const auto &r : t.bools)
        rows[r.ptr] = {r.key, false};
    for (const auto &r : t.ints)
        rows[r.ptr] = {r.key, false};
    for (const auto &r : t.uints)
        rows[r.ptr] = {r.key, false};
    for (const auto &r : t.floats)
        rows[r.ptr] = {r.key, false};
    for (const auto &r : t.arrays)
        rows[r.ptr] = {r.key, r.secret};
    for (const auto &r : t.paths)
        rows[r.ptr] = {r.key, r.secret};
    rows[t.size.ptr] = {t.size.key, false};
    return rows;
}

bool holds_value(const setting_entry_t &e)
{
    return e.type >= SETTING_TYPE_BOOL && e.type <= SETTING_TYPE_STRING_OPTIONS && e.value.ptr;
}

bool is_text(const setting_entry_t &e)
{
    return e.type >= SETTING_TYPE_PATH && e.type <= SETTING_TYPE_STRING_OPTIONS;
}

std::string value_of(const setting_entry_t &e)
{
    std::ostringstream out;
    switch (e.type)
    {
        case SETTING_TYPE_BOOL:
            out << *e.value.boolean;
            break;
        case SETTING_TYPE_INT:
            out << *e.value.integer;
            break;
        case SETTING_TYPE_UINT:
            out << *e.value.unsigned_integer;
            break;
        case SETTING_TYPE_SIZE:
            out << *e.value.sizet;
            break;
        case SETTING_TYPE_FLOAT:
            out << *e.value.fraction;
            break;
        default:
            out << e.value.string;
            break;
    }
    return out.str();
}

std::string default_of(const setting_entry_t &e)
{
    std::ostringstream out;
    switch (e.type)
    {
        case SETTING_TYPE_BOOL:
            out << e.default_value.boolean;
            break;
        case SETTING_TYPE_INT:
            out << e.default_value.integer;
            break;
        case SETTING_TYPE_UINT:
            out << e.default_value.unsigned_integer;
            break;
        case SETTING_TYPE_SIZE:
            out << e.default_value.sizet;
            break;
        case SETTING_TYPE_FLOAT:
            out << e.default_value.fraction;
            break;
        default:
            out << (e.default_value.string ? e.default_value.string : "");
            break;
    }
    return out.str();
}

// Entries with a value but no row of the configuration tables, and why.
const std::map<std::string, const char *> no_row = {
    {"log_verbosity", "the logging module's own flag, written under its key by the configuration"},
    {"perfcnt_enable", "the run loop's flag; the file keeps the configuration's own copy"},
    {"video_msg_color_red", "saved with green and blue as one colour, video_message_color"},
    {"video_msg_color_green", "saved with red and blue as one colour, video_message_color"},
    {"video_msg_color_blue", "saved with red and green as one colour, video_message_color"},
    {"manual_content_scan_system_name_custom", "the manual scan's state, not saved"},
    {"manual_content_scan_file_exts", "the manual scan's state, not saved"},
    {"manual_content_scan_search_recursively", "the manual scan's state, not saved"},
    {"manual_content_scan_search_archives", "the manual scan's state, not saved"},
    {"manual_content_scan_dat_file", "the manual scan's state, not saved"},
    {"manual_content_scan_dat_file_filter", "the manual scan's state, not saved"},
    {"manual_content_scan_overwrite", "the manual scan's state, not saved"},
};
// Entries that have no value at all: actions (with the core path of "Load Core" as the one action
// that binds a buffer) and the cheat editor's working copy, which only exists with a cheat list.
const std::set<std::string> actions_with_value = {"load_core"};

// Per-user entries saved under per-user keys rather than table rows.
bool per_user(const std::string &name)
{
    return name.rfind("input_vantric_device_p", 0) == 0 ||
           (name.rfind("input_player", 0) == 0 &&
            (name.find("_analog_dpad_mode") != std::string::npos ||
             name.find("_mouse_index") != std::string::npos));
}

// Entries whose default differs from the configuration's, and why.
const std::map<std::string, const char *> default_differs = {
    {"video_aspect_ratio",
     "the file's -1 stands for the ratio the core gives; the entry offers 1.33 to start from"},
    {"bitgui_show_start_screen",
     "the configuration turns it on at the process's first defaults only"},
};

// Entries whose START does not put the default back, and what it does instead.
const std::map<std::string, const char *> start_not_default = {
    {"video_viewport_custom_width", "START fits the viewport to the window or the picture"},
    {"video_viewport_custom_height", "START fits the viewport to the window or the picture"},
    {"video_refresh_rate_auto", "START forgets the frame-time samples of the estimate"},
};

class SettingsRoundTrip : public ::testing::Test
{
protected:
    std::string dir;
    std::string cfg;
    void SetUp() override
    {
        fresh_settings();
        dir = std::string(std::getenv("XDG_DATA_HOME")) + "/roundtrip";
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        cfg = dir + "/quorvane.cfg";
        config_path_set(CONFIG_PATH_CONFIG, cfg.c_str());
    }

    void reload()
    {
        fresh_settings();
        config_path_set(CONFIG_PATH_CONFIG, cfg.c_str());
        ASSERT_TRUE(config_load_file(config_frontend_get(), cfg.c_str(), config_get_ptr()));
    }

    // Moves an entry off its current value with its own handlers (RIGHT for numbers and options,
    // typed text for texts), with its change handler held back so that only the value changes.
    std::string move(setting_entry_t &e)
    {
        setting_change_handler_t change = e.change_handler;
        e.change_handler = nullptr;
        std::string before = value_of(e);
        if (is_text(e) && e.type != SETTING_TYPE_STRING_OPTIONS)
        {
            std::string text = dir + "/" + e.name;
            if (e.type == SETTING_TYPE_DIR)
                std::filesystem::create_directories(text);
            if (e.size && text.size() >= e.size)
                text = text.substr(0, e.size - 1);
            setting_set_from_string(&e, text.c_str());
        }
        else if (e.action_right)
        {
            e.action_right(&e, 0, false);
            if (value_of(e) == before && e.action_left)
                e.action_left(&e, 0, false);
        }
        e.change_handler = change;
        return value_of(e);
    }
};
} // namespace

// The drivers a move changes also change which entries are built; the lists after a reload are
// built with the drivers they started with, once the loaded drivers were checked.
const char *const driver_keys[] = {
    "input_driver",           "input_joypad_driver", "video_driver",     "audio_driver",
    "audio_resampler_driver", "camera_driver",       "bluetooth_driver", "wifi_driver",
    "location_driver",        "menu_driver",         "record_driver",    "midi_driver"};

TEST_F(SettingsRoundTrip, EveryEntrySurvivesTheFileAndStartRestoresItsDefault)
{
    // A frontend starts from a loaded file.
    ASSERT_TRUE(config_save_file(cfg.c_str()));
    reload();
    std::map<std::string, std::string> start_drivers;
    built_list built;
    for (const char *key : driver_keys)
        start_drivers[key] = built.find(key)->value.string;
    std::map<const void *, config_row> rows = rows_by_address(config_get_ptr());
    std::map<std::string, std::string> moved;
    std::vector<std::string> unmoved;
    for (setting_entry_t *e = built.entries(); e->type != SETTING_TYPE_NONE; e++)
    {
        if (!holds_value(*e))
        {
            if (e->type == SETTING_TYPE_ACTION && e->value.ptr)
                EXPECT_EQ(actions_with_value.count(e->name), 1u) << e->name;
            continue;
        }
        bool has_row = rows.count(e->value.ptr) != 0;
        if (no_row.count(e->name) || per_user(e->name))
        {
            EXPECT_FALSE(has_row) << e->name << " has a row after all";
            continue;
        }
        EXPECT_TRUE(has_row) << e->name << ": no configuration row holds its value";
        if (!has_row)
            continue;
        std::string before = value_of(*e);
        std::string after = move(*e);
        if (after == before)
            unmoved.push_back(e->name);
        else
            moved[e->name] = after;
    }
    // Only option lists with a single choice, and the estimated refresh rate (which shares its
    // value with the refresh rate and has no steps of its own), cannot move.
    for (const auto &name : unmoved)
    {
        setting_entry_t *e = built.find(name.c_str());
        ASSERT_NE(e, nullptr) << name;
        if (name != "video_refresh_rate_auto")
            EXPECT_EQ(e->type, SETTING_TYPE_STRING_OPTIONS) << name << " did not move";
    }
    EXPECT_GT(moved.size(), 350u);

    ASSERT_TRUE(config_save_file(cfg.c_str()));
    reload();
    auto restore_drivers = [&](bool check)
    {
        built_list drivers;
        for (const char *key : driver_keys)
        {
            setting_entry_t *e = drivers.find(key);
            if (check && moved.count(key))
                EXPECT_EQ(std::string(e->value.string), moved[key]) << key;
            std::snprintf(e->value.string, e->size, "%s", start_drivers[key].c_str());
        }
    };
    restore_drivers(true);
    for (const char *key : driver_keys)
        moved.erase(key);
    built_list again;
    for (const auto &m : moved)
    {
        setting_entry_t *e = again.find(m.first.c_str());
        ASSERT_NE(e, nullptr) << m.first;
        EXPECT_EQ(value_of(*e), m.second) << m.first;
    }

    // START, save, and the default is what the file gives back.
    for (const auto &m : moved)
    {
        setting_entry_t *e = again.find(m.first.c_str());
        if (!e->action_start || start_not_default.count(m.first))
            continue;
        setting_change_handler_t change = e->change_handler;
        e->change_handler = nullptr;
        e->action_start(e);
        e->change_handler = change;
    }
    ASSERT_TRUE(config_save_file(cfg.c_str()));
    config_file_t *file = config_file_new_from_path_to_string(cfg.c_str());
    ASSERT_NE(file, nullptr);
    for (const auto &m : moved)
    {
        setting_entry_t *e = again.find(m.first.c_str());
        std::string key = rows_by_address(config_get_ptr())[e->value.ptr].key;
        EXPECT_NE(config_get_value(file, key.c_str()), nullptr) << key;
    }
    config_file_free(file);
    reload();
    restore_drivers(false);
    built_list restored;
    for (const auto &m : moved)
    {
        setting_entry_t *e = restored.find(m.first.c_str());
        if (!e->action_start || start_not_default.count(m.first))
            continue;
        EXPECT_EQ(value_of(*e), default_of(*e)) << m.first;
    }
}

TEST_F(SettingsRoundTrip, EntryDefaultsAreTheConfigurationsDefaults)
{
    // The record after the configuration's defaults: every entry's value must equal its default.
    built_list built;
    for (setting_entry_t *e = built.entries(); e->type != SETTING_TYPE_NONE; e++)
    {
        if (!holds_value(*e) || default_differs.count(e->name))
            continue;
        if (e->type == SETTING_TYPE_FLOAT)
            EXPECT_NEAR(*e->value.fraction, e->default_value.fraction, 1e-6) << e->name;
        else
            EXPECT_EQ(value_of(*e), default_of(*e)) << e->name;
    }
}

TEST_F(SettingsRoundTrip, SecretsAreExactlyTheConfigurationsSecretRowsAndStayProtected)
{
    built_list built;
    std::map<const void *, config_row> rows = rows_by_address(config_get_ptr());
    std::set<std::string> masked_entries, secret_rows;
    for (setting_entry_t *e = built.entries(); e->type != SETTING_TYPE_NONE; e++)
    {
        if (!holds_value(*e) || !rows.count(e->value.ptr))
            continue;
        bool masked = setting_is_secret(e);
        if (masked)
            masked_entries.insert(e->name);
        if (rows[e->value.ptr].secret)
            secret_rows.insert(e->name);
        if (!masked)
            continue;
        std::string secret = std::string("clear-") + e->name;
        setting_change_handler_t change = e->change_handler;
        e->change_handler = nullptr;
        setting_set_from_string(e, secret.c_str());
        e->change_handler = change;
        EXPECT_EQ(value_text(e), "********") << e->name;
    }
    EXPECT_EQ(masked_entries, secret_rows);
    EXPECT_EQ(masked_entries,
              (std::set<std::string>{
                  "cheevos_password", "youtube_stream_key", "twitch_stream_key",
                  "facebook_stream_key", "netplay_password", "netplay_spectate_password",
                  "menu_disable_kiosk_mode_password", "content_show_settings_password"}));
    ASSERT_TRUE(config_save_file(cfg.c_str()));
    std::ifstream in(cfg);
    std::stringstream text;
    text << in.rdbuf();
    for (const auto &name : masked_entries)
        EXPECT_EQ(text.str().find("clear-" + name), std::string::npos)
            << name << " stored in the clear";
    config_file_t *file = config_file_new_from_path_to_string(cfg.c_str());
    ASSERT_NE(file, nullptr);
    const char *stored = config_get_value(file, "netplay_password");
    ASSERT_NE(stored, nullptr);
    EXPECT_TRUE(secret_store_is_protected(stored));
    config_file_free(file);
    reload();
    EXPECT_STREQ(config_get_ptr()->paths.netplay_password, "clear-netplay_password");
}
