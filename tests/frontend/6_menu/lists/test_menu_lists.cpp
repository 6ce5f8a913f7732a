// The lists of the list builder on the real settings list: a table of list kinds and their rows,
// the settings screens under the conditions that change them, the setting-group walk, the
// drop-downs, the numbered families that stop at their width, and the index-text lists.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "1_base/configuration/input_binds.h"
#include "1_base/messages/messages.h"
#include "1_base/services/core_types.h"
#include "1_base/services/frontend_state.h"
#include "1_base/services/host_config.h"
#include "2_catalogues/content_aids/cheat_manager.h"
#include "2_catalogues/content_aids/disk_control.h"
#include "2_catalogues/core_info/core_info.h"
#include "2_catalogues/core_info/core_updater_list.h"
#include "2_catalogues/database/manual_content_scan.h"
#include "3_core/core_impl.h"
#include "4_platform/input/input_driver.h"
#include "5_host/content/task_content.h"
#include "6_menu/lists/menu_list_builder.h"
#include "6_menu/lists/menu_lists.h"
#include "6_menu/menu_driver.h"
#include "6_menu/menu_entry_types.h"
#include "6_menu/settings/setting_entry.h"
#include "lists_fixture.h"
#include <filesystem>
#include <fstream>

namespace
{
using labels = std::vector<std::string>;

// Gives the tests typed access to settings on top of ListTest. A test puts settings or shared
// state into a known form, calls build() with a list kind, and then reads the outcome back through
// keys(), types(), path() and checked(), which look at the one list that entries() returns. The
// setters look the setting up by name on each call and write straight through its value pointer,
// so they change the stored value and do nothing else.
class MenuLists : public lists_test::ListTest
{
protected:
    static labels keys()
    {
        return label_keys();
    }
    // The check mark is not a field of the row itself: it sits in the callbacks attached through
    // actiondata. A row without callbacks counts as unchecked. The index is not tested here, so a
    // caller must know that the list is longer than i.
    static bool checked(size_t i)
    {
        auto *cbs = (menu_entry_callbacks_t *)entries()->list[i].actiondata;
        return cbs && cbs->check_mark;
    }
    // The callers test the result for null before they use it.
    static setting_entry_t *setting(const char *name)
    {
        return setting_find_by_name(name);
    }
    static void set_bool(const char *name, bool v)
    {
        setting_entry_t *s = setting(name);
        // The type has to match before value.boolean is written through. A failed ASSERT returns
        // from this helper only: the failure is recorded, but the calling test carries on with the
        // setting unchanged.
        ASSERT_TRUE(s && s->type == SETTING_TYPE_BOOL) << name;
        *s->value.boolean = v;
    }
    static void set_uint(const char *name, unsigned v)
    {
        setting_entry_t *s = setting(name);
        // The same guard as in set_bool, for the unsigned value.
        ASSERT_TRUE(s && s->type == SETTING_TYPE_UINT) << name;
        *s->value.unsigned_integer = v;
    }
    static void set_text(const char *name, const char *v)
    {
        setting_entry_t *s = setting(name);
        // Tests for a text buffer rather than for one setting type, so more than one kind of text
        // setting can be written here.
        ASSERT_TRUE(s && s->value.string) << name;
        // The setting's own size bounds the copy: a longer text is cut and still ends in a NUL.
        std::snprintf(s->value.string, s->size, "%s", v);
    }
};

// ---- The rows of a list kind ------------------------------------------------------------------

TEST_F(MenuLists, EachKindBuildsTheRowsItsListNames)
{
    // The default state: no content, the null drivers, advanced settings hidden, no netplay,
    // no counters, no presets, no Wi-Fi driver.
    const struct
    {
        unsigned kind;
        labels rows;
    } cases[] = {
        {MENU_LIST_DRIVER_SETTINGS,
         {"input_driver", "input_joypad_driver", "video_driver", "audio_driver",
          "audio_resampler_driver", "camera_driver", "location_driver", "menu_driver",
          "record_driver", "midi_driver"}},
        {MENU_LIST_HELP, {"help_controls"}},
        {MENU_LIST_ADD_CONTENT, {"scan_directory", "scan_file", "manual_content_scan_list"}},
        {MENU_LIST_ADD_TAB, {"scan_directory", "scan_file", "manual_content_scan_list"}},
        {MENU_LIST_CONFIGURATIONS_LIST,
         {"configurations", "reset_to_default_config", "save_current_config", "save_new_config"}},
        {MENU_LIST_ARCHIVE_ACTION, {"open_archive", "load_archive"}},
        {MENU_LIST_ARCHIVE_ACTION_DETECT_CORE,
         {"open_archive_detect_core", "load_archive_detect_core"}},
        {MENU_LIST_BROWSE_URL, {"browse_url", "browse_start"}},
        {MENU_LIST_NETPLAY,
         {"network_hosting_settings", "menu_netplay_enable_client", "network_settings",
          "refresh_rooms"}},
        // The period and duty cycle are advanced settings, hidden here.
        {MENU_LIST_INPUT_TURBO_FIRE_SETTINGS, {"input_turbo_mode", "input_turbo_default_button"}},
        {MENU_LIST_ONSCREEN_DISPLAY_SETTINGS,
         {"onscreen_overlay_settings", "onscreen_notifications_settings"}},
        // Empty screens get the placeholder of their kind.
        {MENU_LIST_OS_SERVICES, {"menu_label_no_settings_found"}},
        {MENU_LIST_BLUETOOTH_SETTINGS, {"no_bt_devices_found"}},
        {MENU_LIST_CORE_COUNTERS, {"no_performance_counters"}},
        {MENU_LIST_VIDEO_SHADER_PRESET_REMOVE, {"menu_label_no_presets_found"}},
        {MENU_LIST_WIFI_NETWORKS, {"no_networks_found"}},
        {MENU_LIST_DROPDOWN_PLAYLIST_SORT_MODE, {"no_entries_to_display"}},
        {MENU_LIST_VIDEO_SHADER_PARAMETERS, {"no_shader_parameters."}},
        {MENU_LIST_CORE_OPTIONS, {"no_core_options_available"}},
        {MENU_LIST_DUMP_DISC, {"no_entries_to_display"}},
    };
    // The kinds are built one after another into the same list, so rows left over from one kind
    // would make the comparison of the next one fail. A wrong row set is only recorded and the
    // table goes on, whereas a build that returns false ends the test.
    for (const auto &c : cases)
    {
        ASSERT_TRUE(build(c.kind)) << "kind " << c.kind;
        EXPECT_EQ(keys(), c.rows) << "kind " << c.kind;
    }
}

// The hotkey screen: its two plain rows, the enable hotkey first, then every other hotkey of the
// bind table in bind order (the block delay is an advanced setting, hidden here; the UI companion
// toggle has no setting).
TEST_F(MenuLists, TheHotkeyScreenListsEveryHotkeyWithTheEnableKeyFirst)
{
    labels want = {"quit_press_twice", "input_menu_toggle_gamepad_combo", "enable_hotkey"};
    // The expected rows come from the bind table itself. The enable hotkey is skipped because it
    // already stands third in the list, and bind 73 is the toggle without a setting.
    for (unsigned b = 0; b < INPUT_BIND_COUNT; b++)
        if (input_bind_desc_is_meta(b) && b != INPUT_BIND_ENABLE_HOTKEY && b != 73)
            want.push_back(input_bind_desc_get_base_name(b));
    ASSERT_TRUE(build(MENU_LIST_INPUT_HOTKEY_BINDS));
    EXPECT_EQ(keys(), want);
    // The three rows written out above plus 41 hotkeys. Both sides of the comparison before this
    // derive from the bind table, so a hotkey lost from the table would go unnoticed without this
    // fixed count.
    EXPECT_EQ(want.size(), 3u + 41u);

    set_bool("menu_show_advanced_settings", true);
    ASSERT_TRUE(build(MENU_LIST_INPUT_HOTKEY_BINDS));
    ASSERT_GE(keys().size(), 4u);
    // The delay row comes directly after the enable hotkey, at index 3, and moves the other
    // hotkeys down by one.
    EXPECT_EQ(keys()[3], "input_hotkey_block_delay");
}

TEST_F(MenuLists, KindsOutsideTheRangeAndTheNothingKindsLeaveTheListAlone)
{
    // Puts one known row in the list first. On an empty list, a kind that clears the rows could
    // not be told from one that leaves them alone.
    ASSERT_TRUE(build(MENU_LIST_HELP));
    // 0 and 187 lie outside the range of kinds; the three named kinds are valid but have nothing
    // to build.
    for (unsigned kind : {0u, 187u, (unsigned)MENU_LIST_CDROM_INFO_DETAIL,
                          (unsigned)MENU_LIST_LOAD_DISC, (unsigned)MENU_LIST_DATABASE_SETTINGS})
    {
        // Building nothing still counts as success, so the return value alone does not tell a
        // caller that rows were made.
        EXPECT_TRUE(build(kind)) << kind;
        EXPECT_EQ(keys(), labels{"help_controls"}) << kind;
    }
}

TEST_F(MenuLists, TheSettingsViewsListAllTwentyTwoSwitches)
{
    ASSERT_TRUE(build(MENU_LIST_SETTINGS_VIEWS_SETTINGS));
    // The comparison covers the order as well as the names, so a new switch has to be entered here
    // at its place on the screen.
    EXPECT_EQ(keys(), (labels{"settings_show_drivers",
                              "settings_show_video",
                              "settings_show_audio",
                              "settings_show_input",
                              "settings_show_latency",
                              "settings_show_core",
                              "settings_show_configuration",
                              "settings_show_saving",
                              "settings_show_logging",
                              "settings_show_file_browser",
                              "settings_show_frame_throttle",
                              "settings_show_recording",
                              "settings_show_onscreen_display",
                              "settings_show_user_interface",
                              "settings_show_ai_service",
                              "settings_show_accessibility",
                              "settings_show_power_management",
                              "settings_show_achievements",
                              "settings_show_network",
                              "settings_show_playlists",
                              "settings_show_user",
                              "settings_show_directory"}));
}

// ---- Settings screens under their conditions ------------------------------------------------

TEST_F(MenuLists, SettingsScreensFollowTheirConditions)
{
    // Synchronization: without vsync and without the hard-sync and swap-chain capabilities.
    set_bool("video_vsync", false);
    ASSERT_TRUE(build(MENU_LIST_VIDEO_SYNCHRONIZATION_SETTINGS));
    // The swap interval row is missing while vsync is off; once vsync is on, it is expected as the
    // second row.
    EXPECT_EQ(keys(), (labels{"video_vsync", "vrr_runloop_enable"}));
    set_bool("video_vsync", true);
    ASSERT_TRUE(build(MENU_LIST_VIDEO_SYNCHRONIZATION_SETTINGS));
    EXPECT_EQ(keys()[1], "video_swap_interval");

    // Scaling: the custom viewport; integer scaling hides its position.
    set_uint("aspect_ratio_index", 23);
    set_bool("video_scale_integer", true);
    ASSERT_TRUE(build(MENU_LIST_VIDEO_SCALING_SETTINGS));
    labels rows = keys();
    // Finding the row means it is present, and reaching end() means it is absent. The width row
    // has to stay while the x position goes, which shows that integer scaling hides part of the
    // custom viewport and not all of it.
    EXPECT_NE(std::find(rows.begin(), rows.end(), "video_viewport_custom_width"), rows.end());
    EXPECT_EQ(std::find(rows.begin(), rows.end(), "video_viewport_custom_x"), rows.end());

    // The resampler quality row is hidden only for the "null" resampler.
    for (const char *name : {"null", "sinc"})
    {
        // Both names run through the same steps, so the row is seen to disappear for one and to be
        // there for the other.
        set_text("audio_resampler_driver", name);
        ASSERT_TRUE(build(MENU_LIST_AUDIO_RESAMPLER_SETTINGS));
        rows = keys();
        bool quality = std::find(rows.begin(), rows.end(), "audio_resampler_quality") != rows.end();
        EXPECT_EQ(quality, std::strcmp(name, "null") != 0) << name;
    }

    // The haptic screen compares the whole input driver name.
    set_text("input_driver", "android2");
    ASSERT_TRUE(build(MENU_LIST_INPUT_HAPTIC_FEEDBACK_SETTINGS));
    // A comparison of the leading letters alone would take "android2" for "android". Since the
    // whole name counts, no row is added and the screen gets its placeholder.
    EXPECT_EQ(keys(), labels{"menu_label_no_settings_found"});

    // The overlay screen with the overlay off has one row.
    set_bool("input_overlay_enable", false);
    ASSERT_TRUE(build(MENU_LIST_ONSCREEN_OVERLAY_SETTINGS));
    EXPECT_EQ(keys(), labels{"input_overlay_enable"});
    set_bool("input_overlay_enable", true);
    // With the overlay on, the port row depends on a second setting: it is expected for the value
    // 2 and must be absent for 1.
    for (unsigned show : {1u, 2u})
    {
        set_uint("input_overlay_show_inputs", show);
        ASSERT_TRUE(build(MENU_LIST_ONSCREEN_OVERLAY_SETTINGS));
        rows = keys();
        EXPECT_EQ(std::find(rows.begin(), rows.end(), "input_overlay_show_inputs_port") !=
                      rows.end(),
                  show == 2);
    }
}

// The two switches are set to opposite values. The AI service stays out although its switch is on,
// while the video entry goes because its switch is off, so the missing AI row is not an effect of
// its switch.
TEST_F(MenuLists, TheTopLevelListNeverOffersTheAiService)
{
    set_bool("settings_show_ai_service", true);
    set_bool("settings_show_video", false);
    ASSERT_TRUE(build(MENU_LIST_SETTINGS));
    labels rows = keys();
    EXPECT_EQ(std::find(rows.begin(), rows.end(), "ai_service_settings"), rows.end());
    EXPECT_EQ(std::find(rows.begin(), rows.end(), "video_settings"), rows.end());
    EXPECT_EQ(rows.front(), "driver_settings");
}

TEST_F(MenuLists, TheInputScreenEndsWithOneBindsEntryPerUser)
{
    *input_driver_get_max_users_ptr() = 4;
    ASSERT_TRUE(build(MENU_LIST_INPUT_SETTINGS));
    labels rows = keys();
    // rows.end() - 5 below would point before the start of a shorter list, so the length has to be
    // settled first.
    ASSERT_GE(rows.size(), 5u);
    // The last five rows are the turbo fire entry and one binds entry for each of the four users
    // set above. The keys number the users from 1.
    EXPECT_EQ(labels(rows.end() - 5, rows.end()),
              (labels{"input_turbo_fire_settings", "1_input_binds_list", "2_input_binds_list",
                      "3_input_binds_list", "4_input_binds_list"}));
}

// ---- The setting-group walk -----------------------------------------------------------------

TEST_F(MenuLists, SettingGroupFiltersAcceptTheirTypeOnly)
{
    // A boolean setting, so the unsigned filter has to refuse it and the boolean filter has to
    // accept it.
    setting_entry_t *vsync = setting("video_vsync");
    ASSERT_NE(vsync, nullptr);
    file_list *list = entries();
    // With the third argument false, a refused setting gives -1 and leaves the list empty. The
    // next call differs in that argument alone: the result is still -1, but the placeholder row is
    // added, so -1 does not mean that the list is unchanged.
    EXPECT_EQ(menu_list_append_setting_group(list, MENU_SETTING_FILTER_UINT, false, vsync,
                                             vsync->label_msg, true),
              -1);
    EXPECT_EQ(list->size, 0u);
    EXPECT_EQ(menu_list_append_setting_group(list, MENU_SETTING_FILTER_UINT, true, vsync,
                                             vsync->label_msg, true),
              -1);
    EXPECT_EQ(keys(), labels{"menu_label_no_settings_found"});
    // The walk appends to whatever the list holds, so the placeholder has to be removed before the
    // next call is checked.
    menu_entries_request(MENU_ENTRIES_LIST_DEINIT, list);
    EXPECT_EQ(menu_list_append_setting_group(list, MENU_SETTING_FILTER_BOOL, true, vsync,
                                             vsync->label_msg, true),
              0);
    EXPECT_EQ(keys(), labels{"video_vsync"});
    EXPECT_EQ(types(), std::vector<unsigned>{ENTRY_TYPE_NONE});

    // Filter 1 lists every group of the whole list.
    menu_entries_request(MENU_ENTRIES_LIST_DEINIT, list);
    size_t groups = 0;
    // Counts the groups independently of the code under test. The settings array has no stored
    // length here; the entry of type SETTING_TYPE_NONE ends it.
    for (setting_entry_t *e = settings_->entries(); e->type != SETTING_TYPE_NONE; e++)
        groups += e->type == SETTING_TYPE_GROUP;
    EXPECT_EQ(menu_list_append_setting_group(list, MENU_SETTING_FILTER_GROUPS, false,
                                             settings_->entries(), 0, true),
              0);
    // One row for each group, with the settings inside the groups left out.
    EXPECT_EQ(list->size, groups);
    for (unsigned t : types())
        EXPECT_EQ(t, ENTRY_TYPE_GROUP);
}

TEST_F(MenuLists, AUsersBindsAreNumberedInOrderAndStopAtTheGroupsEnd)
{
    // The list kind takes the user number as text in the path, counted from 1.
    ASSERT_TRUE(build(MENU_LIST_USER_BINDS, "1"));
    std::vector<unsigned> t = types();
    // Stops here on an empty list, because t.back() below needs at least one element.
    ASSERT_FALSE(t.empty());
    // The types run without gaps from the start of the family, so a bind's position can be worked
    // out from its type: the first row has offset 0, the second offset 1.
    for (size_t i = 0; i < t.size(); i++)
        EXPECT_EQ(t[i], ENTRY_TYPE_USER_BIND_BEGIN + i);
    // Nothing of the next user's group is listed, and the group is listed to its last bind, the
    // turbo button (type 7824, which the drivers draw with the turbo icon).
    for (const std::string &k : keys())
        EXPECT_EQ(k.find("p2_"), std::string::npos) << k;
    ASSERT_FALSE(keys().empty());
    EXPECT_EQ(keys().back(), "p1_turbo");
    EXPECT_EQ(t.back(), 7824u);
    // A user number past the last user makes the build fail instead of giving a placeholder row.
    EXPECT_FALSE(build(MENU_LIST_USER_BINDS, "17"));
}

// A group of more binds than the bind family holds stops at the family's width.
TEST_F(MenuLists, AGroupWiderThanTheBindFamilyStopsAtItsWidth)
{
    // Sixty slots laid out as the walk expects them: the group start at 0, the 57 binds at 1 to
    // 57, the group end at 58 and the terminator at 59.
    std::vector<setting_entry_t> group(60);
    std::vector<std::string> names;
    // All names are stored before the first c_str() is taken below. Adding to the vector
    // afterwards could move the strings and leave the group with dangling pointers.
    for (int i = 0; i < 57; i++)
        names.push_back("bind_" + std::to_string(i));
    group[0].type = SETTING_TYPE_GROUP;
    group[0].name = "wide";
    for (int i = 0; i < 57; i++)
    {
        group[1 + i].type = SETTING_TYPE_BIND;
        group[1 + i].name = names[i].c_str();
        group[1 + i].short_description = names[i].c_str();
    }
    group[58].type = SETTING_TYPE_END_GROUP;
    group[59].type = SETTING_TYPE_NONE;
    // Stopping at the width is a normal end of the walk, so the result is 0 and not an error.
    ASSERT_EQ(menu_list_append_setting_group(entries(), MENU_SETTING_FILTER_GROUP_ALL, false,
                                             group.data(), ENTRY_TYPE_USER_BIND_BEGIN, false),
              0);
    // Fewer rows than the 57 binds supplied. A further row would have a type beyond the bind
    // family, in a range that belongs to other entries.
    ASSERT_EQ(entries()->size, (size_t)ENTRY_TYPE_USER_BIND_WIDTH);
    // The last type is the start plus the width minus one, because the first bind has offset 0.
    EXPECT_EQ(types().back(),
              ENTRY_TYPE_USER_BIND_BEGIN + (uint32_t)ENTRY_TYPE_USER_BIND_WIDTH - 1);
}

TEST_F(MenuLists, AnAdvancedGroupIsHiddenWithAdvancedSettingsOff)
{
    // The group is zeroed and has no SETTING_TYPE_NONE entry, so the walk must stop at the group
    // end and may not read past the third element.
    setting_entry_t group[3] = {};
    group[0].type = SETTING_TYPE_GROUP;
    // The flag is on the group alone. The row inside is a plain one, so if it is hidden, that
    // comes from its group.
    group[0].flags = SETTING_FLAG_ADVANCED;
    group[0].name = "advanced_group";
    group[1].type = SETTING_TYPE_BOOL;
    group[1].name = "plain_row";
    group[1].short_description = "Plain Row";
    group[2].type = SETTING_TYPE_END_GROUP;
    host_settings()->bools.menu_show_advanced_settings = false;
    EXPECT_EQ(menu_list_append_setting_group(entries(), MENU_SETTING_FILTER_GROUP_ALL, false, group,
                                             0, false),
              -1);
    host_settings()->bools.menu_show_advanced_settings = true;
    // The refused call before this added no row, so the list needs no clearing and the one row
    // below comes from this call.
    EXPECT_EQ(menu_list_append_setting_group(entries(), MENU_SETTING_FILTER_GROUP_ALL, false, group,
                                             0, false),
              0);
    EXPECT_EQ(keys(), labels{"plain_row"});
}

// ---- Numbered lists -------------------------------------------------------------------------

TEST_F(MenuLists, NumberedListsCarryTheirIndexInTheType)
{
    ASSERT_TRUE(build(MENU_LIST_AUDIO_MIXER_SETTINGS));
    ASSERT_EQ(entries()->size, 16u);
    // Sixteen streams take the offsets 0 to 15 from the start of the family.
    EXPECT_EQ(types().front(), ENTRY_TYPE_MIXER_STREAM_BEGIN);
    EXPECT_EQ(types().back(), ENTRY_TYPE_MIXER_STREAM_BEGIN + 15);
    // The key counts streams from 0 and the shown text counts from 1: the row at index 15 reads
    // "#16". The newlines are part of the strings and have to match too.
    EXPECT_EQ(keys().front(), "audio_mixer_stream_0\n");
    EXPECT_EQ(path(15), "Mixer Stream #16 :\n");

    // The stream is passed in through the entry type, here offset 3, and not through the path.
    ASSERT_TRUE(
        build(MENU_LIST_MIXER_STREAM_SETTINGS, nullptr, ENTRY_TYPE_MIXER_STREAM_ACTIONS_BEGIN + 3));
    // The six action types lie 21 apart when sorted, from 1450 to 1555. The rows are not in that
    // order: the screen starts with 1492, and 1450 comes fourth. The key checked below shows that
    // all this is for stream 3.
    EXPECT_EQ(types(), (std::vector<unsigned>{1492, 1513, 1534, 1450, 1471, 1555}));
    EXPECT_EQ(keys().front(), "mixer_stream_3_action_play");

    *input_driver_get_max_users_ptr() = 2;
    ASSERT_TRUE(build(MENU_LIST_CORE_INPUT_REMAPPING_OPTIONS));
    std::vector<unsigned> t = types();
    ASSERT_GE(t.size(), 2u);
    // Other rows come before the port entries, so the two ports are looked for from the end of the
    // list.
    EXPECT_EQ(t[t.size() - 2], 10403u);
    EXPECT_EQ(t.back(), 10404u);
    // The text numbers the ports from 1, so the second of the two ports, at the end, is "Port 2".
    EXPECT_EQ(path(t.size() - 1), "Port 2 Controls");
}

TEST_F(MenuLists, CheatsPastTheFamilyWidthAreLeftOut)
{
    // More cheats than the cheat family has types for, which is what puts the limit to use.
    ASSERT_TRUE(cheat_manager_realloc(6003, 0));
    // A long description is cut so that the whole text, prefix included, stays within 63 bytes.
    cheat_t &first = cheat_manager_get()->cheats[0];
    // The description is held in malloc memory, so the old one is freed first and the new one is
    // made with strdup, which can be released in the same way.
    std::free(first.desc);
    first.desc = strdup(std::string(100, 'x').c_str());
    ASSERT_TRUE(build(MENU_LIST_CORE_CHEAT_OPTIONS));
    // The screen has other rows ahead of the cheats, so the first cheat is found by its type
    // rather than by a fixed index.
    size_t at = 0;
    while (at < entries()->size && entries()->list[at].type != ENTRY_TYPE_CHEAT_BEGIN)
        at++;
    ASSERT_LT(at, entries()->size);
    // The prefix "Cheat #0: " takes 10 bytes, which leaves 63 - 10 = 53 of the 100 letters.
    EXPECT_EQ(path(at), "Cheat #0: " + std::string(63 - 10, 'x'));
    std::vector<unsigned> t = types();
    // Counts by family and not by list size, because the rows ahead of the cheats would otherwise
    // be included.
    size_t cheats = std::count_if(
        t.begin(), t.end(),
        [](unsigned v)
        { return menu_entry_type_in_family(v, ENTRY_TYPE_CHEAT_BEGIN, ENTRY_TYPE_CHEAT_WIDTH); });
    EXPECT_EQ(cheats, (size_t)ENTRY_TYPE_CHEAT_WIDTH);
    EXPECT_EQ(t.back(), ENTRY_TYPE_CHEAT_BEGIN + (uint32_t)ENTRY_TYPE_CHEAT_WIDTH - 1);
    // No row may land in this other range of types, since an entry is recognised by its type and a
    // cheat numbered too high would be taken for something else.
    for (unsigned v : t)
        EXPECT_FALSE(v >= ENTRY_TYPE_REMAP_DEVICE_TYPE && v < ENTRY_TYPE_INFO_LINE) << v;
    // The cheat manager is shared state, so the 6003 cheats are released before the next test.
    cheat_manager_free();
}

// ---- Drop-downs -----------------------------------------------------------------------------

TEST_F(MenuLists, AFloatDropDownChecksTheValueWithinHalfAStep)
{
    setting_entry_t *dz = setting("input_analog_deadzone");
    ASSERT_NE(dz, nullptr);
    *dz->value.fraction = 0.31f;
    // A drop-down learns which setting it belongs to from the path, which holds the setting's
    // label id in decimal digits.
    std::string id = std::to_string(dz->label_msg);
    ASSERT_TRUE(build(MENU_LIST_DROPDOWN, id.c_str()));
    // From 0.0 to 1.0 in steps of 0.1, both ends included, makes 11 entries.
    ASSERT_EQ(entries()->size, 11u);
    // Half a step is 0.05. The value 0.31 is 0.01 away from entry 3 (0.3) and 0.09 away from entry
    // 4 (0.4), so entry 3 alone is checked. A test for exact equality would check none.
    for (size_t i = 0; i < 11; i++)
        EXPECT_EQ(checked(i), i == 3) << i;
    // The cursor is also put on the checked entry, so the list opens at the current value.
    EXPECT_EQ(menu_state_get_ptr()->selection_ptr, 3u);
    EXPECT_EQ(types().front(), ENTRY_TYPE_DROPDOWN_FLOAT);
    // The value text of each entry comes from the setting's own handler; the value is restored.
    EXPECT_EQ(path(0), "0.0");
    EXPECT_EQ(path(10), "1.0");
    EXPECT_FLOAT_EQ(*dz->value.fraction, 0.31f);

    ASSERT_TRUE(build(MENU_LIST_DROPDOWN_SPECIAL, id.c_str()));
    // The special variant is built from the same setting, but its rows have another type.
    EXPECT_EQ(types().front(), ENTRY_TYPE_DROPDOWN_SPECIAL_FLOAT);
}

TEST_F(MenuLists, AStringOptionsDropDownChecksTheValueInForce)
{
    setting_entry_t *menu_driver = setting("menu_driver");
    ASSERT_NE(menu_driver, nullptr);
    // The options come from the setting's own values text; without it there would be nothing to
    // list.
    ASSERT_NE(menu_driver->values, nullptr);
    // A copy of the text, not a pointer to the setting's buffer. The comparison after the build
    // would otherwise compare the buffer with itself and miss a changed value.
    std::string current = menu_driver->value.string;
    std::string id = std::to_string(menu_driver->label_msg);
    ASSERT_TRUE(build(MENU_LIST_DROPDOWN, id.c_str()));
    ASSERT_GT(entries()->size, 0u);
    // The position depends on the options listed, so it is taken from the menu state instead of
    // being written here as a number.
    size_t sel = menu_state_get_ptr()->selection_ptr;
    EXPECT_TRUE(checked(sel));
    // For a drop-down row, directory_ptr holds the index of the option.
    EXPECT_EQ(entries()->list[sel].directory_ptr, sel);
    EXPECT_EQ(menu_driver->value.string, current);
    for (unsigned t : types())
        EXPECT_EQ(t, ENTRY_TYPE_DROPDOWN_STRING);
}

TEST_F(MenuLists, TheShaderPassesDropDownHasSixtyFiveEntries)
{
    ASSERT_TRUE(build(MENU_LIST_DROPDOWN_VIDEO_SHADER_NUM_PASSES));
    // Zero passes is a choice too, so 0 to 64 makes 65 entries, and each number stands at the
    // index of the same value.
    ASSERT_EQ(entries()->size, 65u);
    EXPECT_EQ(path(64), "64");
    EXPECT_TRUE(checked(0));
}

// The manual scan's drop-downs offer what its left and right step through: the system names
// (the content folder's, one's own, then each database) and the cores (unspecified, then each
// installed core), with the current choice checked.
TEST_F(MenuLists, TheManualScanDropDownsListSystemNamesAndCores)
{
    settings_t *s = host_settings();
    std::filesystem::create_directories(dir_ / "db");
    // The content of the file is a dummy: the expected entry is the file name without its
    // extension.
    std::ofstream(dir_ / "db" / "Nintendo - Nintendo 64.vdb") << "x";
    std::snprintf(s->paths.content_database_path, sizeof(s->paths.content_database_path), "%s",
                  (dir_ / "db").string().c_str());
    std::filesystem::create_directories(dir_ / "cores");
    std::ofstream(dir_ / "cores" / "n64.so") << "x";
    // The information file has the same base name as the core file, and its display name is the
    // text expected in the core drop-down.
    std::ofstream(dir_ / "cores" / "n64.info")
        << "corename = \"N64\"\ndisplay_name = \"N64 Core\"\n";
    // Cores and information files share one directory here, so the same path is given twice.
    ASSERT_TRUE(core_info_init_list((dir_ / "cores").string().c_str(),
                                    (dir_ / "cores").string().c_str(), "so", false, false));
    // The scan's choices outlive a single list, so they are put back to their first values before
    // the checks of entry 0.
    manual_content_scan_reset();

    ASSERT_TRUE(build(MENU_LIST_DROPDOWN_MANUAL_CONTENT_SCAN_SYSTEM_NAME));
    // The content folder's name, one's own name and the single database created above.
    ASSERT_EQ(entries()->size, 3u);
    EXPECT_EQ(path(0), msg_text_get(MSG_ID_SCAN_SYSTEM_CONTENT_DIR));
    EXPECT_EQ(path(2), "Nintendo - Nintendo 64");
    EXPECT_TRUE(checked(0));
    for (unsigned t : types())
        EXPECT_EQ(t, ENTRY_TYPE_DROPDOWN_MANUAL_SCAN_SYSTEM_NAME);

    // Choosing index 1 moves the check mark away from entry 0. Both entries are tested below,
    // since a list that checks everything would pass a test of entry 1 alone.
    ASSERT_TRUE(manual_content_scan_set_core_name(1, "N64 Core"));
    ASSERT_TRUE(build(MENU_LIST_DROPDOWN_MANUAL_CONTENT_SCAN_CORE_NAME));
    ASSERT_EQ(entries()->size, 2u);
    EXPECT_EQ(path(0), msg_text_get(MSG_ID_SCAN_CORE_UNSPECIFIED));
    EXPECT_EQ(path(1), "N64 Core");
    EXPECT_FALSE(checked(0));
    EXPECT_TRUE(checked(1));
    EXPECT_EQ(entries()->list[1].directory_ptr, 1u);
    EXPECT_EQ(types().back(), ENTRY_TYPE_DROPDOWN_MANUAL_SCAN_CORE_NAME);

    // The scan choices and the core list are shared by later tests, and the list describes files
    // in this test's directory, so both are cleared.
    manual_content_scan_reset();
    core_info_deinit_list();
}

// ---- Index texts ----------------------------------------------------------------------------

TEST_F(MenuLists, IndexTextsTakeOnlyFinishedLinesThatStayBelowTheirFolder)
{
    const struct
    {
        // A std::string and not a C string, because one case contains NUL bytes. That case states
        // its length of 14: 7 bytes up to the first newline, 2 for the line with the lone NUL and
        // 5 for "keep" and its newline.
        std::string text;
        labels paths;
    } cases[] = {
        {"a\nb", {"a"}},
        {"b\na\n", {"a", "b"}},
        {"", {}},
        // Absolute lines and lines that climb out are not listed.
        {"/etc/passwd\n../up\ngood/file.zip\nsub/../../out\nC:\\x\n..\\win\nok..name\n",
         {"good/file.zip", "ok..name"}},
        // A NUL byte would cut the entry to "a/..".
        {std::string("a/..\0x\n\0\nkeep\n", 14), {"keep"}},
    };
    // In the first case "b" has no newline after it, so it counts as unfinished and is dropped.
    // The second case shows that the rows are sorted. "sub/../../out" goes one level down and two
    // up, so it is left out, while "ok..name" stays because its dots are only part of a name.
    for (const auto &c : cases)
    {
        // Each case starts from an empty list, since the rows of the one before would be compared
        // again.
        menu_entries_request(MENU_ENTRIES_LIST_DEINIT, entries());
        // The length goes in with the pointer, so a NUL byte does not end the text early.
        int n = menu_list_from_index_text(entries(), c.text.data(), c.text.size(), "",
                                          ENTRY_TYPE_CORE_CONTENT_ENTRY, true);
        // The result counts the rows listed and not the lines read; an empty text gives 0 and no
        // placeholder.
        EXPECT_EQ(n, (int)c.paths.size()) << c.text;
        labels got;
        for (size_t i = 0; i < entries()->size; i++)
            got.push_back(path(i));
        EXPECT_EQ(got, c.paths) << c.text;
    }
}

// The content folders of the assets server hold the folder address their OK fetches from.
TEST_F(MenuLists, ContentFoldersCarryTheAssetsServerAddress)
{
    settings_t *s = host_settings();
    // Kept as a copy so that the shared setting can be put back at the end of the test.
    std::string saved = s->paths.core_updater_buildbot_assets_url;
    std::snprintf(s->paths.core_updater_buildbot_assets_url,
                  sizeof(s->paths.core_updater_buildbot_assets_url), "%s",
                  "http://127.0.0.1:9/assets");
    // The index text is handed over with its length: three letters and the newline that finishes
    // the line.
    menu_index_text_set("N64\n", 4);
    ASSERT_TRUE(build(MENU_LIST_CORE_CONTENT_DIRS));
    ASSERT_EQ(entries()->size, 1u);
    EXPECT_EQ(path(0), "N64");
    // The path is the folder name shown, while the key holds the configured address with "/cores"
    // added.
    EXPECT_EQ(keys()[0], "http://127.0.0.1:9/assets/cores");
    menu_index_text_set(nullptr, 0);
    std::snprintf(s->paths.core_updater_buildbot_assets_url,
                  sizeof(s->paths.core_updater_buildbot_assets_url), "%s", saved.c_str());
}

TEST_F(MenuLists, TheSubdirectoryListPrependsInReverseOrder)
{
    // A row that is there beforehand shows that this kind adds to the list instead of replacing
    // it.
    ASSERT_TRUE(menu_entries_append(entries(), "kept", "kept", 0, 0, 0, 0));
    // The path holds two things: the label up to the semicolon, and after it the index text with
    // one entry per line.
    ASSERT_TRUE(build(MENU_LIST_CORE_CONTENT_DIRS_SUBDIR, "Label;x\ny\n"));
    ASSERT_EQ(entries()->size, 3u);
    // Each line goes to the front of the list. "x" is put before "kept", and then "y" before "x",
    // which gives y, x, kept.
    EXPECT_EQ(path(0), "y");
    EXPECT_EQ(path(1), "x");
    EXPECT_EQ(path(2), "kept");
    EXPECT_EQ(keys()[0], "Label");
}

// ---- Main menu ------------------------------------------------------------------------------

TEST_F(MenuLists, TheMainMenuOffersPlaylistsOnlyToTheDriversThatShowThem)
{
    set_bool("content_show_playlists", true);
    const struct
    {
        const char *ident;
        bool playlists;
    } cases[] = {
        {"bitgui", true}, {"ziva", true}, {"zuviv", false}, {"vev", false}, {"recorder", false}};
    for (const auto &c : cases)
    {
        // The menu reads the identifier at each build, so changing it is enough to act as another
        // driver.
        driver_.ident = c.ident;
        ASSERT_TRUE(build(MENU_LIST_MAIN_MENU));
        labels rows = keys();
        // The playlist setting is on for all five cases, so the driver's name alone decides
        // whether the tab is there.
        EXPECT_EQ(std::find(rows.begin(), rows.end(), "playlists_tab") != rows.end(), c.playlists)
            << c.ident;
        // These two checks do not depend on the driver: the settings entry is always expected, and
        // the Quick Menu is absent because no content runs.
        EXPECT_NE(std::find(rows.begin(), rows.end(), "settings"), rows.end()) << c.ident;
        EXPECT_EQ(std::find(rows.begin(), rows.end(), "quick_menu"), rows.end()) << c.ident;
    }
}

// Before content runs, the main menu offers to start the chosen core on its own only when that
// core's system information says it can start without content; with content running it offers
// the Quick Menu instead.
TEST_F(MenuLists, TheMainMenuOffersStartCoreOnlyForACoreThatRunsWithoutContent)
{
    const struct
    {
        const char *core;
        bool no_game, running, start_core, quick_menu;
    } cases[] = {
        {"", true, false, false, false},
        {"/cores/a_core.so", false, false, false, false},
        {"/cores/a_core.so", true, false, true, false},
        {"/cores/a_core.so", true, true, false, true},
    };
    // The first case has the no-content flag set but no core path, and offers nothing: the flag
    // counts only together with a chosen core. In the last case the same core is running, and the
    // Quick Menu takes the place of the start entry.
    for (const auto &c : cases)
    {
        std::snprintf(st()->path_core, sizeof(st()->path_core), "%s", c.core);
        core_system_get()->supports_no_game = c.no_game;
        // Running content is given by two fields together, the core type and is_inited, so both
        // are set for each case.
        st()->core_type = c.running ? CORE_TYPE_LIBRARY : CORE_TYPE_DUMMY;
        st()->is_inited = c.running;
        ASSERT_TRUE(build(MENU_LIST_MAIN_MENU));
        labels rows = keys();
        auto has = [&](const char *k)
        { return std::find(rows.begin(), rows.end(), k) != rows.end(); };
        EXPECT_EQ(has("start_core"), c.start_core) << c.core << " " << c.no_game << c.running;
        EXPECT_EQ(has("quick_menu"), c.quick_menu) << c.core << " " << c.no_game << c.running;
        if (c.start_core)
        {
            // When it is offered, the start entry is the first row of the menu.
            EXPECT_EQ(rows[0], "start_core");
        }
    }
    // The core path, the flag and the running state are shared, so they go back to the state
    // without content for the tests that follow.
    st()->path_core[0] = '\0';
    core_system_get()->supports_no_game = false;
    st()->core_type = CORE_TYPE_DUMMY;
    st()->is_inited = false;
}
} // namespace

// ---- Quick Menu and disc control ------------------------------------------------------------

namespace
{
// Runs each test as if content were loaded, because the Quick Menu has its entries only then.
class QuickMenu : public MenuLists
{
protected:
    void SetUp() override
    {
        // The base set-up goes first, so that the running state is applied on top of it and is not
        // overwritten.
        MenuLists::SetUp();
        st()->core_type = CORE_TYPE_LIBRARY;
        st()->is_inited = true;
    }
    void TearDown() override
    {
        st()->core_type = CORE_TYPE_DUMMY;
        st()->is_inited = false;
        // The tests of this fixture turn these switches on. They are put back here and not in the
        // tests, so that it also happens when an assertion ends a test early.
        host_settings()->bools.kiosk_mode_enable = false;
        host_settings()->bools.cheevos_enable = false;
        host_settings()->bools.cheevos_hardcore_mode_enable = false;
        MenuLists::TearDown();
    }
    static bool has(const labels &rows, const char *key)
    {
        return std::find(rows.begin(), rows.end(), key) != rows.end();
    }
};

TEST_F(QuickMenu, KioskModeKeepsOnlyTheContentEntries)
{
    settings_t *s = host_settings();
    s->bools.quick_menu_show_options = true;
    s->bools.quick_menu_show_controls = true;
    s->bools.quick_menu_show_cheats = true;
    s->bools.menu_show_rewind = true;
    s->bools.menu_show_latency = true;
    s->bools.menu_show_overlays = true;
    // Built once without kiosk mode, so that the rows missed later are known to have been there
    // with the same switches.
    ASSERT_TRUE(build(MENU_LIST_QUICK_MENU));
    labels open = keys();
    // The order of the first three entries is fixed, and the check of types()[2] at the end relies
    // on it.
    EXPECT_EQ(labels(open.begin(), open.begin() + 3),
              (labels{"resume_content", "restart_content", "unload_core"}));
    for (const char *k :
         {"core_options", "rewind_settings", "latency_settings", "core_input_remapping_options",
          "onscreen_overlay_settings", "core_cheat_options"})
        EXPECT_TRUE(has(open, k)) << k;
    // The show switches stay on, so whatever disappears now is hidden by kiosk mode itself.
    s->bools.kiosk_mode_enable = true;
    ASSERT_TRUE(build(MENU_LIST_QUICK_MENU));
    labels kiosk = keys();
    for (const char *k :
         {"core_options", "rewind_settings", "latency_settings", "core_input_remapping_options",
          "onscreen_overlay_settings", "quick_menu_override_options"})
        EXPECT_FALSE(has(kiosk, k)) << k;
    // The cheat entry is the one switched row of the first list that is expected to stay.
    for (const char *k : {"resume_content", "restart_content", "unload_core", "core_cheat_options"})
        EXPECT_TRUE(has(kiosk, k)) << k;
    // Index 2 is unload_core, which is told apart by its own entry type.
    EXPECT_EQ(types()[2], ENTRY_TYPE_CLOSE_ACTION);
}

TEST_F(QuickMenu, HardcoreModeOffersSavingButNotLoading)
{
    settings_t *s = host_settings();
    s->bools.quick_menu_show_save_load_state = true;
    s->bools.quick_menu_show_undo_save_load_state = true;
    // Hardcore mode is still off here, so all five state rows are expected. This shows that the
    // two loading rows vanish because of the mode and not for want of their switches.
    ASSERT_TRUE(build(MENU_LIST_QUICK_MENU));
    labels rows = keys();
    for (const char *k : {"state_slot", "savestate", "loadstate", "undoloadstate", "undosavestate"})
        EXPECT_TRUE(has(rows, k)) << k;
    // Both switches are set: achievements as a whole and the hardcore mode within them.
    s->bools.cheevos_enable = true;
    s->bools.cheevos_hardcore_mode_enable = true;
    ASSERT_TRUE(build(MENU_LIST_QUICK_MENU));
    rows = keys();
    EXPECT_TRUE(has(rows, "savestate"));
    EXPECT_TRUE(has(rows, "undosavestate"));
    // Loading a state and undoing a load are both left out, while saving and undoing a save
    // remain.
    EXPECT_FALSE(has(rows, "loadstate"));
    EXPECT_FALSE(has(rows, "undoloadstate"));
    EXPECT_TRUE(has(rows, "achievement_list"));
}

TEST_F(QuickMenu, TheNullRecordDriverShowsNoRecordingEntryAndTheDummyCoreNoItems)
{
    // The switch for the entry is on, so its absence below comes from the null record driver.
    host_settings()->bools.quick_menu_show_start_recording = true;
    ASSERT_TRUE(build(MENU_LIST_QUICK_MENU));
    EXPECT_FALSE(has(keys(), "quick_menu_show_start_recording"));
    // TearDown sets the dummy core as well, so this change needs no undoing in the test.
    st()->core_type = CORE_TYPE_DUMMY;
    ASSERT_TRUE(build(MENU_LIST_QUICK_MENU));
    EXPECT_EQ(keys(), labels{"no_items"});
    // Without disk control the disc control list is empty.
    ASSERT_TRUE(build(MENU_LIST_KIND_168));
    EXPECT_EQ(keys(), labels{"menu_label_no_settings_found"});
}
} // namespace

namespace
{
// The state of the pretend disc tray. The callbacks are plain functions that get no object passed
// in, so the state has to be shared outside them.
bool g_tray_open;
// Stores the wanted tray position and reports success, so that fake_get_eject answers with it from
// then on.
bool fake_set_eject(bool open)
{
    g_tray_open = open;
    return true;
}
bool fake_get_eject(void)
{
    return g_tray_open;
}
unsigned fake_get_index(void)
{
    return 0;
}
bool fake_set_index(unsigned)
{
    return true;
}
unsigned fake_num_images(void)
{
    return 2;
}

TEST_F(QuickMenu, DiscControlFollowsTheTray)
{
    // The callbacks not set below stay null.
    vexa_disk_control_callback cb{};
    cb.set_eject_state = fake_set_eject;
    cb.get_eject_state = fake_get_eject;
    cb.get_image_index = fake_get_index;
    cb.set_image_index = fake_set_index;
    cb.get_num_images = fake_num_images;
    disk_control_set_basic_callback(disk_control_get(), &cb);
    // The tray is moved directly through the variable, and the list asks for its state again at
    // each build.
    g_tray_open = true;
    ASSERT_TRUE(build(MENU_LIST_KIND_168));
    // With the tray open there are two rows: one to close it and one to choose the disc. Once it
    // is closed, the eject row is the only one.
    EXPECT_EQ(types(), (std::vector<unsigned>{ENTRY_TYPE_DISK_TRAY, ENTRY_TYPE_DISK_INDEX}));
    EXPECT_EQ(path(0), "Insert Disc");
    g_tray_open = false;
    ASSERT_TRUE(build(MENU_LIST_KIND_168));
    EXPECT_EQ(keys(), labels{"disk_tray_eject"});
    // The Quick Menu offers disc control while the core has it.
    ASSERT_TRUE(build(MENU_LIST_QUICK_MENU));
    EXPECT_TRUE(has(keys(), "core_disk_options"));
    // An empty set of callbacks takes disc control away from the shared state again, so that later
    // tests see a core without it.
    vexa_disk_control_callback none{};
    disk_control_set_basic_callback(disk_control_get(), &none);
}
} // namespace

// ---- Input drop-downs -----------------------------------------------------------------------

namespace
{
// For the drop-downs of controller types, controller numbers and remaps. Their tests write to the
// table of connected pads and to the core's input descriptions, which both outlast a test.
class InputDropdowns : public MenuLists
{
protected:
    void TearDown() override
    {
        // Pads are cleared by assigning an empty record, and a number without a record is passed
        // over.
        for (unsigned pad = 0; pad < 3; pad++)
            if (input_device_info_t *dev = input_device_info_get(pad))
                *dev = input_device_info_t{};
        core_system_t *sys = core_system_get();
        // Clears the pointers to the function names, so that no later list offers this core's
        // functions.
        std::memset(sys->input_desc_text, 0, sizeof(sys->input_desc_text));
        MenuLists::TearDown();
    }
    // The label id of the first user's setting named `name`, as the drop-down's path.
    std::string setting_path(const char *name)
    {
        // Searches the fixture's own settings list. An unknown name gives "0" instead of a null
        // access.
        setting_entry_t *s = settings_->find(name);
        return s ? std::to_string(s->label_msg) : "0";
    }
};

TEST_F(InputDropdowns, ACoreWithoutControllersOffersTheThreeStandardDevices)
{
    host_settings()->uints.input_vantric_device[0] = 5;
    std::string opener = setting_path("input_vantric_device_p1");
    ASSERT_TRUE(build(MENU_LIST_DROPDOWN_INPUT_DEVICE_TYPE, opener.c_str()));
    // The keys hold the device numbers and not the row positions: the third row is device 5, the
    // one chosen above.
    EXPECT_EQ(keys(), (labels{"0", "1", "5"}));
    EXPECT_EQ(path(1), "VexaPad");
    EXPECT_EQ(path(2), "VexaPad with Analog");
    EXPECT_TRUE(checked(2));
    EXPECT_EQ(menu_state_get_ptr()->selection_ptr, 2u);
    // An id that belongs to no setting gives the placeholder, and the build still succeeds.
    ASSERT_TRUE(build(MENU_LIST_DROPDOWN_INPUT_DEVICE_TYPE, "999999"));
    EXPECT_EQ(keys(), labels{"no_entries_to_display"});
}

TEST_F(InputDropdowns, DeviceIndexesCountDownFromDisabledAndTellTwinPadsApart)
{
    input_device_info_t *a = input_device_info_get(0), *b = input_device_info_get(1);
    ASSERT_TRUE(a && b);
    std::snprintf(a->name, sizeof(a->name), "Pad");
    std::snprintf(b->name, sizeof(b->name), "Pad");
    // Both pads have the same name. The second one's name_index of 2 becomes the "(#2)" in its
    // text, while the first one's index is left as it is and adds nothing.
    b->name_index = 2;
    host_settings()->uints.input_joypad_index[0] = 1;
    std::string opener = setting_path("input_player1_joypad_index");
    ASSERT_TRUE(build(MENU_LIST_DROPDOWN_INPUT_DEVICE_INDEX, opener.c_str()));
    std::vector<std::string> shown{path(0), path(1), path(2)};
    // With two pads the keys count down 2, 1, 0. Key 2 is one past the last pad and stands for
    // "Disabled"; keys 1 and 0 are the pads themselves, so user 1 with index 1 has the middle row
    // checked.
    EXPECT_EQ(shown, (std::vector<std::string>{"Disabled", "Pad (#2)", "Pad"}));
    EXPECT_EQ(keys(), (labels{"2", "1", "0"}));
    EXPECT_TRUE(checked(1));
    // An index past the pads ticks "Disabled".
    host_settings()->uints.input_joypad_index[0] = 9;
    ASSERT_TRUE(build(MENU_LIST_DROPDOWN_INPUT_DEVICE_INDEX, opener.c_str()));
    EXPECT_TRUE(checked(0));
}

TEST_F(InputDropdowns, RemapsOfferTheCoresFunctionsAndUnboundLast)
{
    core_system_t *sys = core_system_get();
    // The first index is the port and the second the slot. All three functions are on port 1,
    // which the type below also selects.
    sys->input_desc_text[1][0] = "Jump";
    sys->input_desc_text[1][8] = "Fire";
    sys->input_desc_text[1][16] = "Stick X";
    host_settings()->uints.input_remap_ids[1][0] = 40;
    // The type packs port and slot into one number, with 24 slots to a port: port 1, slot 0 is the
    // start plus 24.
    unsigned type = ENTRY_TYPE_INPUT_DESC_BEGIN + 24 * 1 + 0;
    ASSERT_TRUE(build(MENU_LIST_DROPDOWN_INPUT_DESCRIPTION, nullptr, type));
    // The order table offers slot 8 before slot 0.
    EXPECT_EQ(path(0), "Fire");
    EXPECT_EQ(path(1), "Jump");
    // The function in slot 16 is shown with a direction added to its name, unlike the two buttons.
    EXPECT_EQ(path(2), "Stick X +");
    EXPECT_EQ(path(3), "---");
    // The unbound row carries 1024 instead of a slot number. The remap id set above is 40, which
    // is none of the described slots 0, 8 and 16, and the unbound row is the one that must be
    // checked.
    EXPECT_EQ(entries()->list[3].entry_idx, 1024u);
    EXPECT_TRUE(checked(3));
    // The key repeats the type of the entry that opened the drop-down, so a chosen row still says
    // which slot it is for.
    EXPECT_EQ(keys()[0], std::to_string(type));

    host_settings()->uints.input_keymapper_ids[1][0] = 97;
    // The keyboard family is laid out the same way: an offset of 24 is port 1, slot 0, whose
    // mapped key was set to code 97 just above.
    ASSERT_TRUE(build(MENU_LIST_DROPDOWN_INPUT_DESCRIPTION_KBD, nullptr,
                      ENTRY_TYPE_INPUT_DESC_KBD_BEGIN + 24));
    // One row for each row of the key table, whose valid rows are 0 to 136.
    ASSERT_EQ(entries()->size, 137u);
    EXPECT_EQ(path(0), "---");
    for (size_t i = 0; i < entries()->size; i++)
    {
        // The table's first row is named "Unmapped", but the drop-down shows it as "---".
        EXPECT_EQ(path(i).find("Unmapped"), std::string::npos);
        // The code is looked for in entry_idx, because a row's position in the table differs from
        // its key code: code 97 is in row 45.
        if (entries()->list[i].entry_idx == 97)
        {
            EXPECT_TRUE(checked(i));
        }
    }
    // A port past 15 builds nothing.
    ASSERT_TRUE(build(MENU_LIST_DROPDOWN_INPUT_DESCRIPTION_KBD, nullptr,
                      ENTRY_TYPE_INPUT_DESC_KBD_BEGIN + 24 * 16));
    EXPECT_EQ(keys(), labels{"no_entries_to_display"});
}

// Row numbers and key codes are separate numberings. The codes do not always rise either: row 124
// holds 312 and row 125 holds 311, so the table cannot be searched as if it were sorted.
TEST(KeyNames, TheTableAtAFewPoints)
{
    const struct
    {
        size_t row;
        unsigned code;
        const char *name;
    } rows[] = {{0, 0, "Unmapped"},
                {8, 33, "!"},
                {12, 38, "&"},
                {45, 97, "A"},
                {124, 312, "Right Super"},
                {125, 311, "Left Super"},
                {136, 323, "OEM-102"}};
    for (const auto &r : rows)
    {
        unsigned code = 0;
        const char *name = nullptr;
        ASSERT_TRUE(menu_input_key_row(r.row, &code, &name)) << r.row;
        EXPECT_EQ(code, r.code) << r.row;
        EXPECT_STREQ(name, r.name) << r.row;
    }
    // 137 is the first row past the end. It gives false, and null output pointers are accepted in
    // this case.
    EXPECT_FALSE(menu_input_key_row(137, nullptr, nullptr));
    // A code without a row has no name, so a caller has to be ready for null.
    EXPECT_EQ(menu_input_key_name(37), nullptr);
    EXPECT_STREQ(menu_input_key_name(321), "\xE2\x82\xAC");
}
} // namespace

// ---- Remap port, music actions, core updater --------------------------------------------------

namespace
{
TEST_F(MenuLists, APortsRemapsFollowItsDeviceType)
{
    const struct
    {
        unsigned device;
        // The expected values are the family start, plus 24 for port 1, plus 4. The first remap
        // row is therefore slot 4 and not slot 0.
        unsigned first_remap; // 0: no remap entries
    } cases[] = {{1, ENTRY_TYPE_INPUT_DESC_BEGIN + 24 + 4},
                 {5, ENTRY_TYPE_INPUT_DESC_BEGIN + 24 + 4},
                 {3, ENTRY_TYPE_INPUT_DESC_KBD_BEGIN + 24 + 4},
                 {2, 0}};
    for (const auto &c : cases)
    {
        // The array index is the port, and it matches the "1" given to the build as its path.
        host_settings()->uints.input_vantric_device[1] = c.device;
        ASSERT_TRUE(build(MENU_LIST_REMAPPINGS_PORT, "1"));
        std::vector<unsigned> t = types();
        // Collects button and keyboard remaps alike, so a row of the wrong family shows up as a
        // wrong first value instead of being overlooked.
        std::vector<unsigned> remaps;
        for (unsigned v : t)
            if (v >= ENTRY_TYPE_INPUT_DESC_BEGIN && v < ENTRY_TYPE_REMAP_PORT_BEGIN)
                remaps.push_back(v);
        if (!c.first_remap)
        {
            EXPECT_TRUE(remaps.empty()) << c.device;
            // Device 2 has no remap rows, so the checks of count and first row do not apply to it.
            continue;
        }
        // One row for each of the 24 slots of a port.
        ASSERT_EQ(remaps.size(), 24u) << c.device;
        EXPECT_EQ(remaps.front(), c.first_remap) << c.device;
        EXPECT_EQ(keys().back(), "1");
    }
    // Ports are counted from 0 here, so "16" is the first one past the last port, and the build
    // fails.
    EXPECT_FALSE(build(MENU_LIST_REMAPPINGS_PORT, "16"));
}

TEST_F(MenuLists, MusicActionsNeedAFileTheMixerPlays)
{
    // The music screen takes no path: it works from the directory and file last started, as kept
    // in the menu handle.
    std::snprintf(handle_.last_start_directory, sizeof(handle_.last_start_directory), "/music");
    std::snprintf(handle_.last_start_file, sizeof(handle_.last_start_file), "song.wav");
    ASSERT_TRUE(build(MENU_LIST_MUSIC));
    EXPECT_EQ(keys(), (labels{"audio_add_to_mixer_and_collection",
                              "audio_add_to_mixer_and_collection_and_play"}));
    EXPECT_EQ(types().front(), ENTRY_TYPE_ACTION_BY_LABEL);
    // The same directory with an extension that is not offered for playing, so the file name alone
    // makes the difference.
    std::snprintf(handle_.last_start_file, sizeof(handle_.last_start_file), "song.xyz");
    ASSERT_TRUE(build(MENU_LIST_MUSIC));
    EXPECT_EQ(keys(), labels{"no_items"});
}

TEST_F(MenuLists, ExperimentalCoresShowOnlyWhenInstalledOrAskedFor)
{
    std::string installed =
        std::string(std::getenv("QV_TEST_HOME") ? std::getenv("QV_TEST_HOME") : "/tmp") +
        "/installed_core.so";
    {
        // The stream is a temporary that closes at the end of the statement, so the file is on
        // disk before the list is built.
        std::ofstream(installed) << "x";
    }
    // Three cases: a stable core, an experimental one whose local path names no file, and an
    // experimental one whose file was created above. The zeroed fields leave the stable core's
    // experimental flag off.
    core_updater_list_entry_t rows[3] = {};
    rows[0].remote_filename = (char *)"stable.so.zip";
    rows[0].display_name = (char *)"Stable";
    rows[1].remote_filename = (char *)"exp.so.zip";
    rows[1].display_name = (char *)"Experimental";
    rows[1].is_experimental = true;
    rows[1].local_core_path = (char *)"/nowhere/exp.so";
    rows[2].remote_filename = (char *)"exp_installed.so.zip";
    rows[2].display_name = (char *)"Installed Experimental";
    rows[2].is_experimental = true;
    // The row only borrows the text, so the string has to live as long as the list is in use.
    rows[2].local_core_path = (char *)installed.c_str();
    core_updater_list_t list{rows, 3, 3, 0};
    menu_core_updater_list_set(&list);
    host_settings()->bools.core_updater_show_experimental_cores = false;
    ASSERT_TRUE(build(MENU_LIST_CORE_UPDATER));
    EXPECT_EQ(path(0), "stable.so.zip");
    EXPECT_EQ(path(1), "exp_installed.so.zip");
    // The experimental core that is not installed is left out, and the installed one moves up to
    // index 1.
    EXPECT_EQ(entries()->size, 2u);
    // Each row carries the label id of core updater entries, which binds the value text (the
    // core's name from its information file, and the installed mark) and the licence sublabel.
    for (size_t i = 0; i < 2; i++)
    {
        auto *cbs = (menu_entry_callbacks_t *)entries()->list[i].actiondata;
        ASSERT_NE(cbs, nullptr) << i;
        EXPECT_EQ(cbs->label_msg_id, 702u) << i;
    }
    host_settings()->bools.core_updater_show_experimental_cores = true;
    ASSERT_TRUE(build(MENU_LIST_CORE_UPDATER));
    EXPECT_EQ(entries()->size, 3u);
    // The list and its rows are local to this test, so the menu must let go of them before they
    // end. Without a list the screen shows its placeholder.
    menu_core_updater_list_set(nullptr);
    ASSERT_TRUE(build(MENU_LIST_CORE_UPDATER));
    EXPECT_EQ(keys(), labels{"no_entries_to_display"});
    std::remove(installed.c_str());
}
} // namespace

// ---- Subsystems and netplay -------------------------------------------------------------------

namespace
{
TEST_F(MenuLists, NetplayRoomsShowTheirKindNameAndCountry)
{
    // The four rooms cover the forms of the text: with and without a country, with 0 and with 3 in
    // the third field, and with the last field set.
    const menu_netplay_room rooms[] = {{"ann", "de", 0, false},
                                       {"bob", "", 0, false},
                                       {"cat", "fr", 3, false},
                                       {"dan", "", 3, true}};
    int n = menu_list_parse_netplay(entries(), rooms, 4);
    // The result counts every row, the four fixed ones and the four rooms.
    EXPECT_EQ(n, 8);
    EXPECT_EQ(keys(), (labels{"network_hosting_settings", "menu_netplay_enable_client",
                              "network_settings", "refresh_rooms", "connect_room", "connect_room",
                              "connect_room", "connect_room"}));
    EXPECT_EQ(path(4), "Internet: ann(de)");
    // An empty country leaves out the brackets as well.
    EXPECT_EQ(path(5), "Internet: bob");
    EXPECT_EQ(path(6), "Internet (Relay): cat(fr)");
    // The room has 3 in its third field, just like the relay room above it, but the last field
    // takes precedence and makes it local.
    EXPECT_EQ(path(7), "Local: dan");
    // The offset is the room's index in the array and not its row: row 7 is room 3.
    EXPECT_EQ(types()[7], ENTRY_TYPE_NETPLAY_ROOM_BEGIN + 3);
}

TEST_F(MenuLists, SubsystemEntriesFollowTheContentAdded)
{
    content_state_t *cst = content_state_get_ptr();
    static const vexa_subsystem_rom_info roms[] = {
        {"Cart A", "bin", false, false, true, nullptr, 0},
        {"Cart B", "bin", false, false, true, nullptr, 0}};
    static const vexa_subsystem_info subs[] = {{"Link Play", "link", roms, 2, 1},
                                               {"Solo", "solo", roms, 1, 2}};
    frontend_state_t *fs = st();
    // The first subsystem has been started and has one of its two files, so the next one wanted is
    // at index 1.
    cst->pending_subsystem_init = true;
    cst->pending_subsystem_id = 0;
    cst->pending_subsystem_rom_num = 1;
    driver_.ident = "bitgui";
    host_settings()->bools.menu_show_sublabels = false;
    ASSERT_EQ(menu_list_parse_subsystems(subs, 2, entries()), 2);
    // The star marks the subsystem in progress, and the text names the file still to be added. The
    // other one has not been started, so it asks for its first file, Cart A.
    EXPECT_EQ(path(0), "Load Link Play * [Current Content: Cart B]");
    EXPECT_EQ(path(1), "Load Solo [Current Content: Cart A]");
    EXPECT_EQ(types(), (std::vector<unsigned>{ENTRY_TYPE_SUBSYSTEM_ADD_BEGIN,
                                              ENTRY_TYPE_SUBSYSTEM_ADD_BEGIN + 1}));
    // All content added: the start entry; other drivers mark it with the star.
    cst->pending_subsystem_rom_num = 2;
    driver_.ident = "vev";
    // The parser appends, so without this the rows of the first call would still be at the front.
    menu_entries_request(MENU_ENTRIES_LIST_DEINIT, entries());
    menu_list_parse_subsystems(subs, 2, entries());
    EXPECT_EQ(path(0), "Start Link Play \xE2\x98\x85");
    // A complete subsystem gets its own key and type, so that choosing it starts the content
    // instead of adding another file.
    EXPECT_EQ(keys()[0], "subsystem_load");
    EXPECT_EQ(types()[0], ENTRY_TYPE_SUBSYSTEM_LOAD);
    // The pending subsystem is shared state, so it is cleared for later tests.
    cst->pending_subsystem_init = false;
    cst->pending_subsystem_rom_num = 0;
}
} // namespace

// ---- The settings screens against the catalogue ----------------------------------------------

// Every row of every settings screen names a label of the message catalogue: a row whose key
// names none (a misspelt key) could never find its setting in any state. Built with advanced
// settings shown, so that the rows behind that condition are reached too.
TEST_F(MenuLists, EverySettingsScreenRowNamesAKnownLabel)
{
    set_bool("menu_show_advanced_settings", true);
    // The record of unmatched rows builds up from one screen to the next, so whatever earlier
    // builds left in it has to go first.
    menu_settings_rows_unmatched_clear();
    // Visits the screens by counting through the kinds, so a screen is covered only if its kind
    // lies between these two.
    for (unsigned kind = MENU_LIST_DRIVER_SETTINGS; kind <= MENU_LIST_ACCOUNTS_FACEBOOK; kind++)
        build(kind);
    const char *keys_out[64];
    size_t n = menu_settings_rows_unmatched(keys_out, 64);
    // The count may be larger than the array, so the range is cut to 64. Comparing the keys and
    // not just the count makes a failure print the names concerned.
    EXPECT_EQ(lists_test::strings(keys_out, keys_out + std::min<size_t>(n, 64)),
              lists_test::strings{});
}

// A row that finds no setting when its screen is built must be one of the rows of the screen
// tables (tests/fixtures/settings/screen_rows.txt), which the catalogue's own test holds to being
// built in some state or listed as never built with its reason. A screen row outside those tables
// that found nothing (a row named for a setting the catalogue never had) fails here.
TEST_F(MenuLists, SettingsScreenRowsWithoutASettingAreRowsOfTheScreenTables)
{
    std::set<std::string> table;
    std::ifstream in(std::string(QV_SOURCE_DIR) + "/tests/fixtures/settings/screen_rows.txt");
    // A file that cannot be opened would leave the table empty and make missing rows look wrong,
    // so this fails first with the real cause.
    ASSERT_TRUE(in.good());
    for (std::string line; std::getline(in, line);)
        if (!line.empty() && line[0] != '#')
            table.insert(line.substr(0, line.find('\t')));
    set_bool("menu_show_advanced_settings", true);
    menu_settings_rows_unmatched_clear();
    for (unsigned kind = MENU_LIST_DRIVER_SETTINGS; kind <= MENU_LIST_ACCOUNTS_FACEBOOK; kind++)
        build(kind);
    std::vector<const char *> missing(512);
    size_t n = std::min<size_t>(menu_settings_rows_missing(missing.data(), missing.size()),
                                missing.size());
    // A completely filled buffer could mean that some rows did not fit, so the count has to stay
    // below the 512 places.
    ASSERT_LT(n, missing.size());
    // The hotkey screen walks the whole bind table; only the hotkeys have settings, and of them
    // not the UI companion toggle.
    auto is_user_bind_row = [](const std::string &key)
    {
        const std::string prefix = "input_hotkey_binds_";
        // Keys without this prefix are no rows of the bind walk and get no exception.
        if (key.compare(0, prefix.size(), prefix) != 0)
            return false;
        unsigned b = static_cast<unsigned>(std::stoul(key.substr(prefix.size())));
        // Excuses the binds that are no hotkeys, and bind 73. A number past the table is not
        // excused, and it is tested first so that the description is not looked up for it.
        return b < INPUT_BIND_COUNT && (!input_bind_desc_is_meta(b) || b == 73);
    };
    lists_test::strings outside;
    // Collects every row that neither the table nor the bind rule accounts for, so that one
    // failure shows them all.
    for (size_t i = 0; i < n; i++)
        if (!table.count(missing[i]) && !is_user_bind_row(missing[i]))
            outside.push_back(missing[i]);
    EXPECT_EQ(outside, lists_test::strings{});
    // Rows that do find their setting are not reported: the hotkey screen's binds all have one.
    for (size_t i = 0; i < n; i++)
        EXPECT_STRNE(missing[i], "enable_hotkey");
}
