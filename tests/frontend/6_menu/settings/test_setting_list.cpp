// The entry model, the creators and the list operations: building, freeing, lookups and the
// dispatch of menu actions.
#include "settings_test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <string>

#include <log/log.h>

#include "5_host/commands/command.h"

using namespace settings_test;

namespace
{
// Builds setting lists and checks their layout, growth, ownership, lookups and action dispatch.
// Tests on the whole catalogue use a complete list that registers itself with the menu state,
// while tests on creators use a small array whose capacity decides whether an entry fits, is
// refused or makes the array grow. Configuration defaults are restored before a test runs, because
// entries point into that shared record. Log output and change notifications are gathered in
// globals, which a test clears before it measures them.
class SettingList : public ::testing::Test
{
protected:
    void SetUp() override
    {
        fresh_settings();
    }
};

// Lines the log writes, captured through its debugger output (the log calls it on this thread).
std::string g_log;
// Text is appended, so messages from many calls can be searched together afterwards.
void capture_log(const char *text)
{
    g_log += text;
}

int g_changes;
void count_change(setting_entry_t *)
{
    g_changes++;
}
} // namespace

TEST_F(SettingList, BuiltListEndsInAnAllZeroTerminatorAndHoldsExactlyItsEntries)
{
    built_list built;
    ASSERT_NE(built.entries(), nullptr);
    ASSERT_GT(built.count(), 400);
    // The count includes the terminator, so the last real entry stands two places before the end.
    const setting_entry_t &last = built.entries()[built.count() - 1];
    setting_entry_t zero;
    // memcmp also compares padding bytes, which an ordinary initialiser need not clear; memset
    // does.
    std::memset(&zero, 0, sizeof(zero));
    EXPECT_EQ(std::memcmp(&last, &zero, sizeof(zero)), 0);
    // Walks of the list stop at the first entry of this type, so one in the middle would hide what
    // follows it.
    for (int i = 0; i < built.count() - 1; i++)
        ASSERT_NE(built.entries()[i].type, SETTING_TYPE_NONE) << "entry " << i;
}

TEST_F(SettingList, LookupsSkipEndEntriesFindGroupsAndRefreshThroughTheReadHandler)
{
    built_list built;
    // A group entry is found by its name; end entries never are.
    setting_entry_t *group = built.find("main_menu");
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->type, SETTING_TYPE_GROUP);
    EXPECT_EQ(built.find(""), nullptr);

    // The general read handler copies the refresh rate into the estimated-rate entry.
    config_get_ptr()->floats.video_refresh_rate = 59.5f;
    setting_entry_t *by_id =
        settings_list_find_msg_id(built.entries(), MSG_ID_KEY_VIDEO_REFRESH_RATE_AUTO);
    ASSERT_NE(by_id, nullptr);
    EXPECT_STREQ(by_id->name, "video_refresh_rate_auto");
    // No refresh is requested here: the lookup ran the read handler before it returned the entry.
    EXPECT_FLOAT_EQ(*by_id->value.fraction, 59.5f);
    // Id 0 means that an entry has no message id, so it must not match one of those.
    EXPECT_EQ(settings_list_find_msg_id(built.entries(), 0), nullptr);

    // Through the menu's list.
    EXPECT_EQ(setting_find_by_name("video_refresh_rate_auto"), by_id);
    // These lookups take no list and use the one that built_list stored in the menu state.
    EXPECT_EQ(setting_find_by_msg_id(MSG_ID_KEY_VIDEO_REFRESH_RATE_AUTO), by_id);
    EXPECT_EQ(setting_find_by_name(nullptr), nullptr);
}

TEST_F(SettingList, AFirstMatchWithoutDisplayTextEndsTheLookup)
{
    scratch_list s(4);
    bool a = false, b = false;
    // The empty display text makes this entry hide the shown one of the same name behind it: the
    // lookup judges the first match and does not go on.
    settings_list_add_bool_text(&s.list, &s.info, &a, "twin", "", false, MSG_ID_TEXT_OFF,
                                MSG_ID_TEXT_ON, nullptr, nullptr, nullptr);
    settings_list_add_bool_text(&s.list, &s.info, &b, "twin", "Shown", false, MSG_ID_TEXT_OFF,
                                MSG_ID_TEXT_ON, nullptr, nullptr, nullptr);
    EXPECT_EQ(settings_list_find_name(s.list, "twin"), nullptr);
}

TEST_F(SettingList, CreatorsInstallTheirHandlersAndFlags)
{
    scratch_list s(8);
    bool flag = false;
    ASSERT_TRUE(settings_list_add_bool(&s.list, &s.info, &flag, MSG_ID_KEY_LOG_TO_FILE,
                                       MSG_ID_TEXT_LOG_TO_FILE, false, MSG_ID_TEXT_OFF,
                                       MSG_ID_TEXT_ON, nullptr, nullptr, "parent", nullptr, nullptr,
                                       SETTING_FLAG_ALLOW_INPUT));
    setting_entry_t &b = s.last();
    // The entry was created with the flag that allows input, so OK and select open the input while
    // left and right still toggle.
    EXPECT_EQ(b.action_ok, setting_action_ok_input);
    EXPECT_EQ(b.action_select, setting_action_ok_input);
    EXPECT_EQ(b.action_left, setting_bool_action_toggle);
    EXPECT_EQ(b.action_right, setting_bool_action_toggle);
    EXPECT_STREQ(b.name, "log_to_file");

    // The float's bounds arrive as single-precision values.
    float f = 0;
    ASSERT_TRUE(settings_list_add_float(&s.list, &s.info, &f, MSG_ID_KEY_VIDEO_ASPECT_RATIO,
                                        MSG_ID_TEXT_VIDEO_ASPECT_RATIO, 1.33f, "%.2f", nullptr,
                                        nullptr, nullptr, nullptr, nullptr));
    settings_list_set_range(s.list, &s.info, 0.1f, 16.0f, 0.01f, true, false);
    // 0.1f widened to double is about 0.1000000015, not 0.1, so the comparison has to start from
    // the float.
    EXPECT_EQ(s.last().min, static_cast<double>(0.1f));
    EXPECT_NE(s.last().min, 0.1);
    EXPECT_TRUE(s.last().flags & SETTING_FLAG_HAS_RANGE);

    // The size creator ignores what it is given and is the rewind buffer.
    uint64_t size = 0;
    ASSERT_TRUE(settings_list_add_size(&s.list, &s.info, &size, nullptr, nullptr, nullptr));
    EXPECT_STREQ(s.last().name, "rewind_buffer_size");
    EXPECT_STREQ(s.last().short_description, "Rewind Buffer Size (MB)");
    EXPECT_EQ(s.last().default_value.sizet, 20971520u);

    // Option values are the entry's to free, and an input string starts by clearing.
    char buf[32] = "a";
    // The list takes over this heap copy; the free flag checked below is what makes the scratch
    // list release it.
    ASSERT_TRUE(settings_list_add_string_options(
        &s.list, &s.info, buf, sizeof(buf), MSG_ID_KEY_MENU_DRIVER, MSG_ID_TEXT_MENU_DRIVER, "a",
        strdup("a|b"), nullptr, nullptr, nullptr, nullptr, nullptr));
    EXPECT_EQ(s.last().free_flags, SETTING_FREE_VALUES);
    ASSERT_TRUE(settings_list_add_string(&s.list, &s.info, buf, sizeof(buf),
                                         MSG_ID_KEY_AUDIO_DEVICE, MSG_ID_TEXT_AUDIO_DEVICE, "",
                                         nullptr, nullptr, nullptr, nullptr));
    // No entry is named here: the flags go to the one appended last, so this call must directly
    // follow its creator.
    settings_list_add_flags(s.list, &s.info, SETTING_FLAG_ALLOW_INPUT, SETTING_FLAG_ALLOW_INPUT);
    EXPECT_EQ(s.last().action_start, setting_string_action_clear);
    EXPECT_EQ(s.last().action_ok, setting_action_ok_input);
}

TEST_F(SettingList, AFullArrayRefusesTheCreatorAndKeepsOwnedTextsFromLeaking)
{
    scratch_list s(1);
    bool flag = false;
    ASSERT_TRUE(settings_list_add_bool_text(&s.list, &s.info, &flag, "one", "One", false,
                                            MSG_ID_TEXT_OFF, MSG_ID_TEXT_ON, nullptr, nullptr,
                                            nullptr));
    // The array is full, so the two heap texts never reach an entry. The creator has to free them
    // itself when it refuses.
    EXPECT_FALSE(settings_list_add_bind(&s.list, &s.info, nullptr, 1, 0, strdup("p1_b"),
                                        strdup("B"), nullptr, nullptr, nullptr, nullptr));
    EXPECT_EQ(s.info.count, 1);
    // The start creators make room themselves.
    setting_group_info_t group = {};
    // The array is passed by address because growing may move it; the entry already there must
    // survive.
    EXPECT_TRUE(settings_list_start_group(&s.list, &s.info, &group, "Grown", nullptr));
    EXPECT_EQ(s.info.capacity, 2u);
    EXPECT_STREQ(s.list[0].name, "one");
    EXPECT_STREQ(s.list[1].name, "Grown");
}

TEST_F(SettingList, GroupsThatFindNoRoomAppendNothingAndStillAnswerTrue)
{
    // A list that says it is full at the largest size a list may have: every entry is skipped,
    // the array stays as it was and the catalogue still answers true.
    scratch_list s(2);
    // Only three entries are really allocated, so a write at the claimed count would land far
    // outside the array.
    s.info.count = static_cast<int32_t>(SETTINGS_LIST_MAX_ENTRIES);
    s.info.capacity = SETTINGS_LIST_MAX_ENTRIES;
    setting_entry_t before = s.list[0];
    // Verbosity is process-wide, so its earlier state is remembered and restored after the
    // capture.
    bool verbose = verbosity_is_enabled();
    verbosity_enable();
    log_set_level(0);
    log_set_debugger_output(capture_log);
    g_log.clear();
    EXPECT_TRUE(settings_catalogue_append(config_get_ptr(), nullptr, SETTINGS_GROUP_AUDIO, &s.list,
                                          &s.info, "root"));
    // The capture is taken off as soon as the group has been tried, so later log lines do not
    // reach the text searched below.
    log_set_debugger_output(nullptr);
    log_set_level(1);
    if (!verbose)
        verbosity_disable();
    EXPECT_EQ(s.info.count, static_cast<int32_t>(SETTINGS_LIST_MAX_ENTRIES));
    EXPECT_EQ(std::memcmp(&before, &s.list[0], sizeof(before)), 0);
    // The destructor walks as many entries as the count says; left at the maximum, it would run
    // past the allocation.
    s.info.count = 0;

    // Each left-out key of the group is logged, and only once.
    std::ifstream golden(std::string(QV_SOURCE_DIR) + "/tests/fixtures/settings/13_audio.txt");
    ASSERT_TRUE(golden.good());
    std::string line;
    int keys = 0;
    while (std::getline(golden, line))
    {
        if (line.empty() || line[0] == '#')
            continue;
        // The key ends at the first tab of the line. The closing quote keeps a key from matching a
        // longer one that begins with it.
        std::string needle = "No room for \"" + line.substr(0, line.find('\t')) + "\"";
        size_t first = g_log.find(needle);
        EXPECT_NE(first, std::string::npos) << needle;
        if (first != std::string::npos)
        {
            // Searching from one past the first hit finds a second message for the same key.
            EXPECT_EQ(g_log.find(needle, first + 1), std::string::npos) << needle;
        }
        keys++;
    }
    // Guards against a fixture with hardly a key in it, with which the loop would pass almost
    // unchecked.
    EXPECT_GT(keys, 10);
}

TEST_F(SettingList, GroupIdsOutsideTheCatalogueAppendNothing)
{
    scratch_list s(4);
    for (unsigned id : {0u, 25u, 35u, 46u})
    {
        // An unknown id counts as success with nothing appended, so true alone does not mean that
        // entries were added.
        EXPECT_TRUE(
            settings_catalogue_append(config_get_ptr(), nullptr, id, &s.list, &s.info, "root"));
        EXPECT_EQ(s.info.count, 0) << id;
    }
    EXPECT_TRUE(settings_catalogue_append(config_get_ptr(), nullptr, SETTINGS_GROUP_AUDIO, nullptr,
                                          &s.info, "r"));
    EXPECT_TRUE(settings_catalogue_append(config_get_ptr(), nullptr, SETTINGS_GROUP_AUDIO, &s.list,
                                          nullptr, "r"));
}

TEST_F(SettingList, GrowingFromOneEntryDoublesAndKeepsTheOrder)
{
    scratch_list s(1);
    ASSERT_TRUE(settings_catalogue_append(config_get_ptr(), nullptr, SETTINGS_GROUP_MENU_SOUNDS,
                                          &s.list, &s.info, "root"));
    // Group, subgroup, five switches, two end entries.
    ASSERT_EQ(s.info.count, 9);
    // Capacity doubles from 1 through 2, 4 and 8 to 16, the first size that holds nine entries.
    EXPECT_EQ(s.info.capacity, 16u);
    const char *names[] = {"Menu Sounds",       "State",
                           "audio_enable_menu", "menu_sound_ok",
                           "menu_sound_cancel", "menu_sound_notice",
                           "menu_sound_bgm"};
    for (int i = 0; i < 7; i++)
        EXPECT_STREQ(s.list[i].name, names[i]) << i;
    EXPECT_EQ(s.list[7].type, SETTING_TYPE_END_SUBGROUP);
    EXPECT_EQ(s.list[8].type, SETTING_TYPE_END_GROUP);
}

TEST_F(SettingList, DispatchReachesTheSlotOfTheActionAndNotifies)
{
    scratch_list s(4);
    uint32_t value = 3;
    ASSERT_TRUE(settings_list_add_uint(&s.list, &s.info, &value, MSG_ID_KEY_VIDEO_FRAME_DELAY,
                                       MSG_ID_TEXT_VIDEO_FRAME_DELAY, 0, nullptr, nullptr, nullptr,
                                       count_change, nullptr));
    // The range, like the flags, applies to the entry just created; its step of 1 takes the value
    // from 3 to 4 below.
    settings_list_set_range(s.list, &s.info, 0, 19, 1, true, true);
    setting_entry_t &e = s.last();
    g_changes = 0;
    EXPECT_EQ(setting_action_dispatch(&e, 0, MENU_ACTION_RIGHT), 0);
    EXPECT_EQ(value, 4u);
    EXPECT_EQ(g_changes, 1);
    EXPECT_EQ(setting_action_dispatch(&e, 0, MENU_ACTION_START), 0);
    // Start puts the default back, which is the 0 given to the creator.
    EXPECT_EQ(value, 0u);
    // These actions have no handler slot on an entry, and -1 is the answer.
    for (unsigned action : {MENU_ACTION_SCAN, MENU_ACTION_INFO, MENU_ACTION_UP, MENU_ACTION_CANCEL})
        EXPECT_EQ(setting_action_dispatch(&e, 0, action), -1) << action;
    EXPECT_EQ(setting_action_dispatch(nullptr, 0, MENU_ACTION_OK), -1);

    // A numeric entry whose command resets: the first triggered change answers -1.
    e.command = COMMAND_VIDEO_SET_BLOCKING_STATE;
    e.flags |= SETTING_FLAG_COMMAND_RESETS_VALUE;
    // Without the counting handler, the dispatch below exercises the command path alone.
    e.change_handler = nullptr;
    EXPECT_EQ(setting_action_dispatch(&e, 0, MENU_ACTION_START), -1);
    // The trigger mark is cleared again within the same dispatch, so it does not carry over to the
    // next action.
    EXPECT_FALSE(e.command_triggered);
}

TEST_F(SettingList, OkOnAPathHasNoHandlerAfterTheBrowser)
{
    scratch_list s(2);
    char path[64] = "";
    ASSERT_TRUE(settings_list_add_path(&s.list, &s.info, path, sizeof(path),
                                       MSG_ID_KEY_VIDEO_FILTER, MSG_ID_TEXT_VIDEO_FILTER, "",
                                       nullptr, nullptr, nullptr));
    EXPECT_EQ(setting_action_dispatch(&s.last(), 0, MENU_ACTION_OK), -1);
}

TEST_F(SettingList, IndexedLookupsAnswerAsTheFirstMatchOfAWalkForEveryNameAndId)
{
    built_list built;
    setting_entry_t *list = built.entries();
    // The first lookable entry of each name and id, as a walk of the list finds it.
    auto first_by_name = [&](const char *name) -> setting_entry_t *
    {
        for (setting_entry_t *e = list; e->type != SETTING_TYPE_NONE; e++)
            if (e->type <= SETTING_TYPE_GROUP && e->name && std::strcmp(e->name, name) == 0)
                return e;
        return nullptr;
    };
    auto first_by_id = [&](uint32_t id) -> setting_entry_t *
    {
        for (setting_entry_t *e = list; e->type != SETTING_TYPE_NONE; e++)
            if (e->type <= SETTING_TYPE_GROUP && e->label_msg == id)
                return e;
        return nullptr;
    };
    // Applies the display-text rule to the first match only, so the expected answer is null even
    // if a later twin has a text.
    auto shown = [](setting_entry_t *e)
    { return e && e->short_description && *e->short_description ? e : nullptr; };
    int checked = 0;
    for (setting_entry_t *e = list; e->type != SETTING_TYPE_NONE; e++)
    {
        if (e->type > SETTING_TYPE_GROUP)
            continue;
        if (e->name)
        {
            // The expected entry comes from a plain walk, so a wrong index or a wrong choice among
            // duplicates shows up as a different pointer.
            ASSERT_EQ(settings_list_find_name(list, e->name), shown(first_by_name(e->name)))
                << e->name;
            checked++;
        }
        // Entries without a message id are left out, since a lookup of 0 answers null.
        if (e->label_msg)
        {
            ASSERT_EQ(settings_list_find_msg_id(list, e->label_msg),
                      shown(first_by_id(e->label_msg)))
                << (e->name ? e->name : "?");
        }
    }
    // Makes sure that the loop really compared a full catalogue and did not end early.
    EXPECT_GT(checked, 400);
    // Near misses: one letter too many, another case, and a name that no entry bears.
    for (const char *absent : {"no_such_setting", "video_driverx", "Video_driver", "end"})
        EXPECT_EQ(settings_list_find_name(list, absent), nullptr) << absent;
    EXPECT_EQ(settings_list_find_msg_id(list, 0xFFFFFFF0u), nullptr);

    // A second list takes the index over; the first still answers, by walking.
    setting_entry_t *video = settings_list_find_name(list, "video_driver");
    ASSERT_NE(video, nullptr);
    {
        // The inner scope frees the second list before the last lookup, which must then not depend
        // on anything that belonged to it.
        built_list second;
        EXPECT_EQ(settings_list_find_name(list, "video_driver"), video);
        EXPECT_STREQ(second.find("video_driver")->name, "video_driver");
        // Both lists describe the same setting but own separate entries, so an answer from the
        // wrong list is seen by its address.
        EXPECT_NE(second.find("video_driver"), video);
    }
    // The second list has also cleared the menu state's pointer on its way out, so the first one
    // is reached here only by passing it directly.
    EXPECT_EQ(settings_list_find_name(list, "video_driver"), video);
}
