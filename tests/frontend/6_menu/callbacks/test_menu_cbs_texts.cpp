// What entries show: list titles, value texts, sub-labels and rich labels, read the way the
// drivers read them (menu_entry_get, menu_entries_get_title) from entries the list builder made.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "../lists/lists_fixture.h"
#include "1_base/messages/messages.h"
#include "1_base/services/frontend_state.h"
#include "2_catalogues/content_aids/cheat_manager.h"
#include "2_catalogues/content_aids/runtime_log.h"
#include "2_catalogues/core_info/core_info.h"
#include "2_catalogues/core_info/core_updater_list.h"
#include "2_catalogues/database/playlist.h"
#include "3_core/core_impl.h"
#include "3_core/core_option_manager.h"
#include "4_platform/audio/audio_mixer.h"
#include "6_menu/callbacks/menu_cbs_families.h"
#include "6_menu/lists/menu_lists.h"
#include "6_menu/menu_entry_types.h"
#include "6_menu/settings/setting_entry.h"
#include <lists/string_list.h>

namespace
{
using lists_test::ListTest;

// The strings are copies, so one view can be compared with another, or with a cache, after the
// menu_entry_t it was read into has gone out of scope.
struct view_t
{
    std::string value;
    std::string sublabel;
    std::string rich_label;
    std::string path;
    unsigned spacing;
};

// Most tests append entries to entries(), or levels to stack(), and read them back through view()
// or title(). The driver name, the directories and the list building come from ListTest.
class CbsTexts : public ListTest
{
protected:
    // A failed ASSERT in SetUp keeps the test body from running, so no test works on a stack
    // without its main menu level.
    void SetUp() override
    {
        ListTest::SetUp();
        // The main menu is the level below whatever a test pushes. It also keeps the stack from
        // being empty, which top() relies on.
        ASSERT_TRUE(
            menu_entries_append(stack(), nullptr, "main_menu", MSG_ID_KEY_MAIN_MENU, 0, 0, 0));
    }

    static view_t view(size_t i, file_list *list = nullptr)
    {
        // Value-initialising the entry leaves the fields that are not asked for at zero instead of
        // at stack garbage.
        menu_entry_t e{};
        // The columns are requested by flag. The four set here are the four texts the view
        // returns, and a text test that needs another column has to set its flag here first.
        e.value_enabled = e.sublabel_enabled = e.path_enabled = e.rich_label_enabled = true;
        menu_entry_get(&e, 0, i, list, true);
        return {e.value, e.sublabel, e.rich_label, e.path, e.spacing};
    }

    static size_t find(const char *label)
    {
        for (size_t i = 0; i < entries()->size; i++)
            if (entries()->list[i].label && std::strcmp(entries()->list[i].label, label) == 0)
                return i;
        ADD_FAILURE() << "no entry " << label;
        return 0;
    }

    // Pushes a list level as an OK action would, and reads its title twice: the second read
    // shows whether the first one was cached.
    static std::string title(const char *path, const char *label, uint32_t id, unsigned type = 0)
    {
        // The level stays on the stack after the call, so repeated calls pile up levels and top()
        // gives the callbacks of the one pushed last. EXPECT is used because ASSERT returns
        // without a value and would not compile in a function that returns a string.
        EXPECT_TRUE(menu_entries_append(stack(), path, label, id, type, 0, 0));
        char buf[512] = "";
        menu_entries_get_title(buf, sizeof(buf));
        return buf;
    }

    // The stack must not be empty, since size - 1 would then be no valid index. The pointer
    // belongs to the level on top at the time of the call, so call it again after a push.
    static const menu_entry_callbacks_t *top()
    {
        return (const menu_entry_callbacks_t *)stack()->list[stack()->size - 1].actiondata;
    }

    // A plain entry appended with its label id, as the builders append them.
    static size_t add(const char *path, const char *label, uint32_t id, unsigned type)
    {
        EXPECT_TRUE(menu_entries_append(entries(), path, label, id, type, 0, 0));
        // Appending puts the entry last, so its index is size - 1. The index stays good while a
        // test only appends, but building a list again makes earlier indices meaningless.
        return entries()->size - 1;
    }
};

TEST_F(CbsTexts, SettingsListEntriesShowTheirValuesAndHelpLines)
{
    ASSERT_TRUE(build(MENU_LIST_VIDEO_SCALING_SETTINGS));
    ASSERT_GT(entries()->size, 0u);
    // Every entry of a settings list has a help line copied from the text after its label key,
    // and shows its setting's own value text.
    size_t with_help = 0;
    // Entries differ in what they have, so each check below applies only where the entry has
    // something to compare. The count after the loop makes up for that leniency.
    for (size_t i = 0; i < entries()->size; i++)
    {
        const menu_entry_callbacks_t *cbs =
            (const menu_entry_callbacks_t *)entries()->list[i].actiondata;
        ASSERT_NE(cbs, nullptr);
        // The entry has to be read before its cache is looked at: the sub-label check below
        // expects the cache to hold the text this read returned.
        view_t v = view(i);
        // A label's help line has the id after it, so label id 3313 has its text at 3314. For
        // label id 0 this looks up an unrelated text, which the next condition discards.
        const char *own = msg_text_get(cbs->label_msg_id + 1);
        // The catalogue answers "null" for an id without text. Such entries are passed over, as
        // are those without a label id and those that show no sub-label.
        if (cbs->label_msg_id && std::strcmp(own, "null") != 0 && !v.sublabel.empty())
        {
            EXPECT_EQ(v.sublabel, own) << entries()->list[i].label;
            EXPECT_STREQ(cbs->sublabel_cache, own) << "fixed help lines are cached";
            with_help++;
        }
        if (cbs->setting)
        {
            // The expected value comes from the setting itself rather than from literals, so the
            // test holds whatever the settings' defaults are. An empty text is not compared,
            // because the entry may then show a text of its own.
            char expect[255] = "";
            setting_get_string((setting_entry_t *)cbs->setting, expect, sizeof(expect));
            if (*expect)
                EXPECT_EQ(v.value, expect) << entries()->list[i].label;
        }
    }
    // More than half of the entries must have passed the help line check, or the conditions in the
    // loop could skip them all and the test would still succeed. With 9 entries, 9 / 2 is 4, so at
    // least 5 are needed.
    EXPECT_GT(with_help, entries()->size / 2);
}

TEST_F(CbsTexts, ValueTextsByEntryType)
{
    // Each row gives an entry type with the value text and the spacing expected for it. The two
    // vary separately: "..." comes with 19 for an action and with 10 for a database entry.
    struct
    {
        unsigned type;
        const char *value;
        unsigned spacing;
    } const cases[] = {
        {ENTRY_TYPE_PLAIN, "(FILE)", 6},
        {ENTRY_TYPE_DIRECTORY, "(DIR)", 5},
        {19, "(COMP)", 6},
        {ENTRY_TYPE_INFO_LINE, "", 8},
        {ENTRY_TYPE_USE_DIRECTORY, "", 0},
        {ENTRY_TYPE_ACTION, "...", 19},
        {ENTRY_TYPE_VDB_ENTRY, "...", 10},
        {ENTRY_TYPE_NO_ITEMS, "", 19},
        {ENTRY_TYPE_CORE, "(CORE)", 6},
        {ENTRY_TYPE_NONE, "", 19},
        {20, "(CFILE)", 7},
    };
    for (const auto &c : cases)
    {
        // Path, label and label id are the same for every row, so a difference in value or spacing
        // can only come from the type.
        size_t i = add("name.ext", "some_entry", 0, c.type);
        view_t v = view(i);
        EXPECT_EQ(v.value, c.value) << c.type;
        EXPECT_EQ(v.spacing, c.spacing) << c.type;
    }
    // An entry without setting keeps its own path in the label column.
    EXPECT_EQ(view(add("shown", "some_entry", 0, ENTRY_TYPE_NONE)).path, "shown");
}

// A core option shows the label of its current value, as its drop-down does; a value without a
// label shows the value.
TEST_F(CbsTexts, CoreOptionsShowTheLabelOfTheirValue)
{
    // The braces initialise the variable attr to zero; they do not define the union, which comes
    // from the string list header. The appends below need an attribute but the test gives it no
    // meaning.
    union string_list_elem_attr attr
    {
    };
    // Both options start zeroed, so opts[1] keeps index 0 and its only value is the current one.
    core_option_t opts[2]{};
    opts[0].values = string_list_new();
    opts[0].value_labels = string_list_new();
    for (const char *v : {"pure_interpreter", "dynamic_recompiler"})
        string_list_append(opts[0].values, v, attr);
    for (const char *l : {"Pure Interpreter", "Dynarec"})
        string_list_append(opts[0].value_labels, l, attr);
    // Index 1 selects "dynamic_recompiler", whose label in the parallel list is "Dynarec". The two
    // lists must be filled in the same order for this to hold.
    opts[0].index = 1;
    opts[1].values = string_list_new();
    opts[1].value_labels = string_list_new();
    string_list_append(opts[1].values, "640x480", attr);
    // The empty label keeps the label list as long as the value list while giving the value no
    // label, which is the case where the value itself is shown.
    string_list_append(opts[1].value_labels, "", attr);
    core_option_manager_t mgr{};
    mgr.options = opts;
    mgr.count = 2;
    // The host state now points at a local object. The checks that follow are EXPECTs, so even a
    // failed one reaches the lines that take the pointer out again.
    core_host_state_get_ptr()->core_options = &mgr;

    // The option's number is the entry type less ENTRY_TYPE_CORE_OPTION_BEGIN, so this entry reads
    // option 0 and the next one option 1.
    EXPECT_EQ(view(add(nullptr, "opt", 0, ENTRY_TYPE_CORE_OPTION_BEGIN)).value, "Dynarec");
    EXPECT_EQ(view(add(nullptr, "opt", 0, ENTRY_TYPE_CORE_OPTION_BEGIN + 1)).value, "640x480");
    // Option 2 is one past the last of the two options, and the entry has to show an empty value
    // instead of reading beyond the array.
    EXPECT_EQ(view(add(nullptr, "opt", 0, ENTRY_TYPE_CORE_OPTION_BEGIN + 2)).value, "");

    // The pointer is cleared before the lists are freed and before mgr and opts go out of scope,
    // so that nothing can reach them through the host state.
    core_host_state_get_ptr()->core_options = nullptr;
    for (core_option_t &o : opts)
    {
        string_list_free(o.values);
        string_list_free(o.value_labels);
    }
}

TEST_F(CbsTexts, RelayServerShowsWhereItIs)
{
    size_t i = add(nullptr, "netplay_mitm_server", 4545, 0);
    // The setting is taken from the entry's own callbacks, so the test writes to the very setting
    // that the entry displays.
    const setting_entry_t *relay =
        (const setting_entry_t *)((const menu_entry_callbacks_t *)entries()->list[i].actiondata)
            ->setting;
    ASSERT_NE(relay, nullptr);
    ASSERT_NE(relay->value.string, nullptr);
    // The stored value is a short server id and the entry shows the place behind it. An id that is
    // not known, and an empty one, show nothing.
    struct
    {
        const char *id;
        const char *value;
    } const cases[] = {{"saopaulo", "Sao Paulo, Brazil"},
                       {"nyc", "New York City, USA"},
                       {"atlantis", ""},
                       {"", ""}};
    for (const auto &c : cases)
    {
        // The id is written into the setting's own buffer, cut to its size, or to 8 bytes when the
        // size is given as 0. The entry is not appended again, so the value text has to follow the
        // setting.
        std::snprintf(relay->value.string, relay->size ? relay->size : 8, "%s", c.id);
        EXPECT_EQ(view(i).value, c.value) << c.id;
    }
}

TEST_F(CbsTexts, KeyboardRemapValuesAndWalk)
{
    settings_t *s = host_settings();
    // The type carries both port and bind, with 24 binds to a port. The offset 24 * 2 + 5 = 53
    // gives port index 53 / 24 = 2 and bind 53 % 24 = 5, hence input_keymapper_ids[2][5] below.
    unsigned type = ENTRY_TYPE_INPUT_DESC_KBD_BEGIN + 24 * 2 + 5;
    size_t i = add(nullptr, "remap", 0, type);
    // Key 0 means unmapped and 323 is the last row of the choices. Key 37 shows the same "---" as
    // an unmapped bind.
    struct
    {
        int32_t key;
        const char *value;
    } const cases[] = {{0, "---"}, {323, "Keyboard OEM-102"}, {37, "---"}, {97, "Keyboard A"}};
    for (const auto &c : cases)
    {
        s->uints.input_keymapper_ids[2][5] = c.key;
        EXPECT_EQ(view(i).value, c.value) << c.key;
    }
    // Left from "Unmapped" wraps to the last row, right from the last row to "Unmapped".
    const menu_entry_callbacks_t *cbs =
        (const menu_entry_callbacks_t *)entries()->list[i].actiondata;
    // The loop leaves key 97 in the bind, so it is set back to 0 to start the walk from
    // "Unmapped".
    s->uints.input_keymapper_ids[2][5] = 0;
    cbs->cb_left(type, "remap", false, i);
    EXPECT_EQ(s->uints.input_keymapper_ids[2][5], 323);
    cbs->cb_right(type, "remap", false, i);
    EXPECT_EQ(s->uints.input_keymapper_ids[2][5], 0);
}

TEST_F(CbsTexts, SublabelsByTypeAndLabelId)
{
    // Hotkey label ids start at 399 and rise with the bind number: bind 36 is 399 + 36 = 435, bind
    // 74 is 473 and bind 79 is 478. The label "x" in the first rows matches nothing, which leaves
    // the type to decide.
    struct
    {
        const char *label;
        uint32_t id;
        unsigned type;
        uint32_t text; // 0: no sub-label
    } const cases[] = {
        // The play action of mixer stream 11 and a volume entry, whatever their label ids.
        {"x", 3555, 1500, 4468},
        {"x", 0, 1560, 4483},
        // Hotkey bind 36; bind 0 and id 478 have none.
        {"input_hotkey_binds_36", 435, 0, 946},
        {"input_hotkey_binds_74", 473, 0, 989},
        {"input_hotkey_binds_0", 399, 0, 0},
        {"input_hotkey_binds_79", 478, 0, 0},
        // Two entries that share one text, and one that copies another id's text.
        {"database_manager_list", 3693, 0, 3688},
        {"database_manager", 3687, 0, 3688},
        {"16_input_binds_list", 838, 0, 996},
        {"load_special", 2350, 0, 2351},
        {"plain", 0, 0, 0},
        // The sub-label row that follows its label.
        {"playlists_tab", 3313, 0, 3314},
    };
    // The expectation is a text id looked up in the catalogue, so this loop checks which text is
    // chosen and not how it is worded.
    for (const auto &c : cases)
        EXPECT_EQ(view(add(nullptr, c.label, c.id, c.type)).sublabel,
                  c.text ? msg_text_get(c.text) : "")
            << c.label << " " << c.type;
    // This pins the wording of one text. The loop above compares the catalogue with itself and
    // would accept any change to it.
    EXPECT_STREQ(msg_text_get(946), "Switches between fast-forward and normal speed.");
    // The Rewind entry of the quick menu and the settings opens the rewind settings.
    EXPECT_EQ(view(add(nullptr, "rewind_settings", 3883, 0)).sublabel, "Change rewind settings.");

    // The binder is called directly because its result tells apart two cases that look alike on
    // screen: both probes end up without a sub-label.
    menu_entry_callbacks_t probe{};
    probe.label_msg_id = 399;
    // Id 399 is hotkey bind 0, which has no help line, and the binder reports -1 for it. A label
    // id of 0 gives 0 instead.
    EXPECT_EQ(menu_entry_bind_sublabel(&probe, nullptr, "x", 0, 0), -1);
    probe.label_msg_id = 0;
    EXPECT_EQ(menu_entry_bind_sublabel(&probe, nullptr, "x", 0, 0), 0);
    // Missing callbacks have to be turned down with -1 and not dereferenced.
    EXPECT_EQ(menu_entry_bind_sublabel(nullptr, nullptr, "x", 0, 0), -1);
}

// The wording of the help lines the mixer's actions, the thumbnail choices and the managers show,
// as the player reads it in English.
TEST_F(CbsTexts, SublabelWordingInEnglish)
{
    // The texts are literals here, so a change of wording in the catalogue fails this test. The
    // rows labelled "x" have label id 0 and get their text through the entry type alone.
    struct
    {
        const char *label;
        uint32_t id;
        unsigned type;
        const char *text;
    } const cases[] = {
        {"x", 0, 1500,
         "Will start playback of the audio stream. Once finished, it will remove the current "
         "audio stream from memory."},
        {"x", 0, 1510,
         "Will start playback of the audio stream. Once finished, it will loop and play the track "
         "again from the beginning."},
        {"x", 0, 1531,
         "Will start playback of the audio stream. Once finished, it will jump to the next audio "
         "stream in sequential order and repeat this behavior. Useful as an album playback mode."},
        {"x", 0, 1468,
         "This will stop playback of the audio stream and remove it entirely from memory."},
        {"x", 0, 1447,
         "This will stop playback of the audio stream, but not remove it from memory. It can be "
         "started again by selecting 'Play'."},
        {"x", 0, 1572, "Adjust the volume of the audio stream."},
        {"audio_add_to_mixer_and_collection", 352, 0,
         "Add this audio track to an available audio stream slot.\nIf no slots are currently "
         "available, it will be ignored."},
        {"audio_add_to_mixer_and_collection_and_play", 355, 0,
         "Add this audio track to an available audio stream slot and play it.\nIf no slots are "
         "currently available, it will be ignored."},
        {"thumbnails", 1554, 0, "Type of thumbnail to display."},
        {"left thumbnails", 1563, 0, "Type of thumbnail to display at the left."},
        {"vev_menu_color_theme", 1617, 0, "Select a different background color gradient theme."},
        {"menu_throttle_framerate", 1887, 0,
         "Makes sure the framerate is capped while inside the menu."},
        {"database_manager_list", 3693, 0, "View databases."},
        {"cursor_manager_list", 3694, 0, "View previous searches."},
        {"resume", 4034, 0, "Resume the currently running content and leave the Quick Menu."},
    };
    for (const auto &c : cases)
        EXPECT_EQ(view(add(nullptr, c.label, c.id, c.type)).sublabel, c.text)
            << c.label << " " << c.id << " " << c.type;
    // The local-network netplay scan, whose label key is a sentence, shows a short name.
    EXPECT_STREQ(msg_text_get(1992), "Scan local network");
}

TEST_F(CbsTexts, ThumbnailHelpFollowsTheDriverTheEntryWasAppendedUnder)
{
    // The same label id leads to different texts by driver: 1554 gives text 1558 under bitgui,
    // 1561 under ziva and 1555 under zuviv and vev.
    struct
    {
        const char *ident;
        uint32_t id;
        uint32_t text;
    } const cases[] = {{"bitgui", 1554, 1558}, {"ziva", 1554, 1561},  {"zuviv", 1554, 1555},
                       {"vev", 1554, 1555},    {"zuviv", 1563, 1570}, {"vev", 1563, 1564}};
    for (const auto &c : cases)
    {
        // The driver name has to be set before the entry is appended, because that is the moment
        // at which the help text is chosen.
        driver_.ident = c.ident;
        size_t i = add(nullptr, "thumbnails", c.id, 0);
        // The name is changed before the entry is read. A sub-label that looked up the driver at
        // reading time would see "recorder" and miss the expected text.
        driver_.ident = "recorder";
        EXPECT_EQ(view(i).sublabel, msg_text_get(c.text)) << c.ident << " " << c.id;
    }
}

TEST_F(CbsTexts, LiveSublabelsFollowTheirData)
{
    // A cheat's handler.
    cheat_manager_new(2);
    cheat_manager_get()->cheats[0].handler = 0;
    cheat_manager_get()->cheats[1].handler = 1;
    // The cheat's number is the type less ENTRY_TYPE_CHEAT_BEGIN, so these two entries stand for
    // cheats 0 and 1.
    size_t c0 = add(nullptr, "cheat", 0, ENTRY_TYPE_CHEAT_BEGIN);
    size_t c1 = add(nullptr, "cheat", 0, ENTRY_TYPE_CHEAT_BEGIN + 1);
    EXPECT_EQ(view(c0).sublabel, "Emulator-Handled");
    EXPECT_EQ(view(c1).sublabel, "Quorvane-Handled");
    // Only the data changes, after the line has already been read once. A cached sub-label would
    // still say "Emulator-Handled".
    cheat_manager_get()->cheats[0].handler = 1;
    EXPECT_EQ(view(c0).sublabel, "Quorvane-Handled") << "built again on every request";
    cheat_manager_free();
    // The entry outlives the cheats it refers to. Reading it then must give an empty line and not
    // touch the freed list.
    EXPECT_EQ(view(c0).sublabel, "");

    // An empty mixer slot.
    size_t m = add(nullptr, "stream", 0, ENTRY_TYPE_MIXER_STREAM_BEGIN + 3);
    // rfind with position 0 finds the text only at the very start, so this is a prefix check. The
    // volume after it is left out of the comparison.
    EXPECT_EQ(view(m).sublabel.rfind("State : N/A | Volume: ", 0), 0u) << view(m).sublabel;

    // A core backup: the CRC from the alternate label; an empty one shows zeros.
    size_t b = add("2026-01-01", "/cores/x.vcbk", 3636, ENTRY_TYPE_CORE_RESTORE_BACKUP);
    // An alternate label that is present but empty counts as an empty CRC. The line shows eight
    // zeros and does not fall back to the path "2026-01-01".
    entries()->list[b].alt = strdup("");
    EXPECT_EQ(view(b).sublabel, "CRC32: 00000000");
    // No alternate label is set on this entry, so the CRC is read from the path instead, which is
    // why the date text turns up after "CRC32: ".
    size_t b2 = add("2026-01-02", "/cores/y.vcbk", 3637, ENTRY_TYPE_CORE_DELETE_BACKUP);
    EXPECT_EQ(view(b2).sublabel, "CRC32: 2026-01-02");
}

TEST_F(CbsTexts, CoreUpdaterEntriesShowTheirLicences)
{
    // Zeroed rows leave rows[0].licenses_list null, which makes the first core the one without
    // licence information.
    core_updater_list_entry_t rows[2]{};
    // The const_cast only satisfies the field's type. The names are string literals, so these rows
    // must not be written to or handed to code that frees them.
    rows[0].remote_filename = const_cast<char *>("first.so.zip");
    rows[1].remote_filename = const_cast<char *>("second.so.zip");
    rows[1].licenses_list = string_list_new();
    union string_list_elem_attr attr
    {
    };
    string_list_append(rows[1].licenses_list, "GPLv2", attr);
    string_list_append(rows[1].licenses_list, "MIT", attr);
    core_updater_list_t updates{};
    updates.entries = rows;
    updates.size = 2;
    // The updater list is a local object that the menu now points to. It has to be taken out again
    // before this function returns.
    menu_core_updater_list_set(&updates);

    // An entry finds its row by comparing its path with remote_filename, letter case included, so
    // "Second.so.zip" misses "second.so.zip". A path that matches no row reads like a core without
    // licences.
    struct
    {
        const char *path;
        const char *sublabel;
    } const cases[] = {{"second.so.zip", "License: GPLv2, MIT"},
                       {"first.so.zip", "License: N/A"},
                       {"Second.so.zip", "License: N/A"},
                       {"", "License: N/A"}};
    for (const auto &c : cases)
    {
        view_t v = view(add(c.path, "core", 702, ENTRY_TYPE_CORE_UPDATER_ENTRY));
        EXPECT_EQ(v.sublabel, c.sublabel) << c.path;
        EXPECT_EQ(v.value, "") << "a core that is not installed has no mark";
    }
    // The menu lets go of the list first, and only then is the licence list that one of its rows
    // owns freed.
    menu_core_updater_list_set(nullptr);
    string_list_free(rows[1].licenses_list);
}

// An installed core's line shows the licences its information file states. The project states
// no licence for the N64 core, so its shipped information file names none and its line reads the
// text for an unknown licence; a core whose file names licences lists them.
TEST_F(CbsTexts, InstalledCoresShowOnlyTheLicencesTheirInformationStates)
{
    namespace fs = std::filesystem;
    const fs::path cores = dir_ / "licence_cores";
    fs::create_directories(cores);
    const fs::path shipped = fs::path(QV_SOURCE_DIR) / "kolvinar" / "kolvinar.info";
    std::ifstream in(shipped);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A file that cannot be opened reads as an empty string, in which "license" is not found
    // either. Without this check the next one would pass for a missing file.
    ASSERT_FALSE(text.empty()) << shipped;
    EXPECT_EQ(text.find("license"), std::string::npos) << "no licence is claimed";
    // Overwriting lets the copy succeed when the file is already in the directory; without the
    // option copy_file would throw.
    fs::copy_file(shipped, cores / "kolvinar.info", fs::copy_options::overwrite_existing);
    // The stream is a temporary that closes at the end of the statement, so the file is complete
    // before the core list is read. The bar separates licences here, while the menu joins them
    // with a comma.
    std::ofstream(cores / "other.info") << "display_name = \"Other\"\nlicense = \"GPLv2|MIT\"\n";
    // Empty files are enough, since the cores are only listed and not loaded. Each is paired with
    // its information file by the name without "_core.so": other_core.so goes with other.info.
    for (const char *lib : {"kolvinar_core.so", "other_core.so"})
        std::ofstream(cores / lib) << "";
    ASSERT_TRUE(core_info_init_list(cores.c_str(), cores.c_str(), "so", false, false));
    struct
    {
        const char *lib;
        const char *sublabel;
    } const cases[] = {{"kolvinar_core.so", "License: N/A"},
                       {"other_core.so", "License: GPLv2, MIT"}};
    for (const auto &c : cases)
    {
        const std::string path = (cores / c.lib).string();
        // The same core is appended twice with different label ids and types, since Load Core and
        // the core manager are separate entries that must agree on the line.
        EXPECT_EQ(view(add(path.c_str(), "core", 1829, ENTRY_TYPE_CORE)).sublabel, c.sublabel)
            << c.lib << " in Load Core";
        EXPECT_EQ(view(add(path.c_str(), "core", 708, ENTRY_TYPE_CORE_MANAGER_ENTRY)).sublabel,
                  c.sublabel)
            << c.lib << " in the core manager";
    }
    // The core list is global, so it is released here to keep these cores from showing up in later
    // tests.
    core_info_deinit_list();
}

TEST_F(CbsTexts, PlaylistEntriesNameTheirCore)
{
    std::filesystem::create_directories(dir_ / "playlists");
    settings_t *s = host_settings();
    std::string history = (dir_ / "playlists" / "content_history.vpl").string();
    // The history path must be in the settings before the list is built, since building is what
    // reads the playlist file.
    std::snprintf(s->paths.content_history_path, sizeof(s->paths.content_history_path), "%s",
                  history.c_str());
    s->bools.history_list_enable = true;
    // Entry 0 names its core, while entry 1 has "DETECT" for both the core's path and name, which
    // marks a core that is still undecided.
    std::ofstream(history)
        << "{\n  \"version\": \"1.4\",\n  \"items\": [\n"
           "    {\"path\": \"/roms/b.z64\", \"label\": \"B\", \"core_path\": \"/cores/x.so\", "
           "\"core_name\": \"X Core\", \"crc32\": \"\", \"db_name\": \"\"},\n"
           "    {\"path\": \"/roms/a.z64\", \"label\": \"A\", \"core_path\": \"DETECT\", "
           "\"core_name\": \"DETECT\", \"crc32\": \"\", \"db_name\": \"\"}\n  ]\n}\n";
    // The core's name needs both the setting and a suitable driver: under "zuviv" the line stays
    // empty even with sub-labels turned on.
    struct
    {
        bool show;
        const char *ident;
        const char *first;
    } const cases[] = {
        {true, "recorder", "Core: X Core"}, {false, "recorder", ""}, {true, "zuviv", ""}};
    for (const auto &c : cases)
    {
        s->bools.playlist_show_sublabels = c.show;
        driver_.ident = c.ident;
        // The list is built again for each row, so its entries are made under the setting and
        // driver name just set.
        ASSERT_TRUE(build(MENU_LIST_LOAD_RECENT));
        ASSERT_EQ(entries()->size, 2u);
        EXPECT_EQ(view(0).sublabel, c.first) << c.show << " " << c.ident;
        EXPECT_EQ(view(1).sublabel, "") << "an entry whose core is detected has no help line";
    }

    // A playlist's default core is the core its undecided entries start on, so they name it; a
    // default core that is not installed leaves them to detection.
    const std::filesystem::path cores = dir_ / "default_cores";
    std::filesystem::create_directories(cores);
    // Only def_core.so is created. The loop below also names missing_core.so, which the core list
    // therefore does not contain.
    std::ofstream(cores / "def_core.so") << "";
    std::ofstream(cores / "def.info") << "display_name = \"Default Core\"\n";
    ASSERT_TRUE(core_info_init_list(cores.c_str(), cores.c_str(), "so", false, false));
    s->bools.playlist_show_sublabels = true;
    driver_.ident = "recorder";
    for (const char *lib : {"def_core.so", "missing_core.so"})
    {
        // Opening the file for writing empties it first, so each round replaces the whole playlist
        // with a single undecided entry.
        std::ofstream(history)
            << "{\n  \"version\": \"1.4\",\n  \"default_core_path\": \"" << (cores / lib).string()
            << "\",\n  \"default_core_name\": \"Old Name\",\n  \"items\": [\n"
               "    {\"path\": \"/roms/a.z64\", \"label\": \"A\", \"core_path\": \"DETECT\", "
               "\"core_name\": \"DETECT\", \"crc32\": \"\", \"db_name\": \"\"}\n  ]\n}\n";
        ASSERT_TRUE(build(MENU_LIST_LOAD_RECENT));
        ASSERT_EQ(entries()->size, 1u);
        // The playlist calls its default core "Old Name" but the line has to read "Default Core",
        // the display name from def.info. So the name comes from the installed core's information
        // and not from the playlist.
        EXPECT_EQ(view(0).sublabel,
                  std::strcmp(lib, "def_core.so") == 0 ? "Core: Default Core" : "")
            << lib;
    }
    core_info_deinit_list();

    // Without a log an entry's play time is missing, except under the menus that always show one.
    playlist_t *pl = menu_playlist_get_cached();
    ASSERT_NE(pl, nullptr);
    std::string logs = (dir_ / "logs").string();
    driver_.ident = "recorder";
    // The test never creates the logs directory, so there is no runtime log to find for the entry.
    runtime_log_update_playlist_entry(pl, 0, logs.c_str(), logs.c_str(), true, 0, 0);
    EXPECT_EQ(pl->entries[0].runtime_status, PLAYLIST_RUNTIME_MISSING);
    driver_.ident = "zuviv";
    // The same entry is updated again after it was marked missing. Under "zuviv" it must become
    // valid, with a play time of zero.
    runtime_log_update_playlist_entry(pl, 0, logs.c_str(), logs.c_str(), true, 0, 0);
    EXPECT_EQ(pl->entries[0].runtime_status, PLAYLIST_RUNTIME_VALID);
    EXPECT_STREQ(pl->entries[0].runtime_str, "Runtime: 00:00:00");
    // Index 7 is beyond the single entry. Nothing is checked afterwards: the call only has to
    // return without touching memory outside the list.
    runtime_log_update_playlist_entry(pl, 7, logs.c_str(), logs.c_str(), true, 0, 0);
    menu_playlist_release();
}

TEST_F(CbsTexts, ListTitles)
{
    // Numbers reach a title in two ways. A path such as "12" is shown as it is, while a type
    // counts from zero: an offset of 24 * 3 is port index 3, shown as Port 4. Mixer type 1427 is
    // stream 2, so 1450 is stream 2 + 23 = 25.
    struct
    {
        const char *path;
        const char *label;
        uint32_t id;
        unsigned type;
        const char *title;
        // Says whether the level's title_cache is filled after the title has been read once. Some
        // titles made from a path are cached and others are not, so each row states its own
        // expectation.
        bool cached;
    } const cases[] = {
        {"/saves", "savefile_directory", 3088, 0, "Save Files /saves", true},
        {"", "savefile_directory", 3088, 0, "Save Files", true},
        {nullptr, "achievement_list", 3570, 0, "Achievements", true},
        {nullptr, "some_other_label", 3570, 0, "some other label", true},
        {nullptr, "null", 3778, 0, "Content", true},
        {"x", "null", 3742, 0, "Select File x", false},
        {"disc.m3u", "playlist_entry", MSG_ID_KEY_PLAYLIST_ENTRY, ENTRY_TYPE_CORE_DISK_OPTIONS,
         "Disc Control", true},
        {"disc.m3u", "playlist_entry", MSG_ID_KEY_PLAYLIST_ENTRY, 0, "Select File disc.m3u", false},
        {"/pl/content_history.vpl", "deferred_playlist_list", 0, 0, "History", false},
        {"/pl/Content_History.vpl", "deferred_playlist_list", 0, 0, "Content_History", false},
        {"/pl/Nintendo - N64.vpl", "deferred_playlist_list", 0, 0, "Nintendo - N64", false},
        {"Nintendo|/db/n64.vdb", "deferred_cursor_manager_list_vdb_entry_publisher", 0, 0,
         "Database - Filter : Publisher- Nintendo", false},
        {"", "deferred_cursor_manager_list_vdb_entry_publisher", 0, 0, "N/A", false},
        {"726", "deferred_dropdown_box_list", 0, 0, "Device Type", true},
        {nullptr, "deferred_mixer_stream_settings_list", 0, 1427, "Mixer Stream #2: N/A", false},
        {nullptr, "deferred_mixer_stream_settings_list", 0, 1450, "Mixer Stream #25: N/A", false},
        // Ports past 9 keep their number; the keyboard remaps count 24 binds per port.
        {"12", "deferred_user_binds_list", 2244, 0, "Port 12 Controls", false},
        {"Auto: Jump", "deferred_dropdown_box_list_input_description_kbd", 0,
         ENTRY_TYPE_INPUT_DESC_KBD_BEGIN + 24 * 3, "Port 4 - Jump", true},
        {"", "deferred_dropdown_box_list_input_description", 0, ENTRY_TYPE_INPUT_DESC_BEGIN + 24,
         "Port 2 - N/A", true},
    };
    for (const auto &c : cases)
    {
        EXPECT_EQ(title(c.path, c.label, c.id, c.type), c.title)
            << c.label << " " << (c.path ? c.path : "");
        // This has to follow the title() call of the same round, because top() then returns the
        // level that call pushed and the cache its read may have filled.
        EXPECT_EQ(top()->title_cache[0] != '\0', c.cached) << c.label;
    }
}

TEST_F(CbsTexts, ThumbnailDropDownTitleByDriver)
{
    struct
    {
        const char *ident;
        const char *title;
    } const cases[] = {
        {"vev", "Left Thumbnail"}, {"zuviv", "Second Thumbnail"}, {"bitgui", "Bottom Thumbnail"}};
    for (const auto &c : cases)
    {
        // Unlike in the thumbnail help test, the name is left in place while the title is read, so
        // this does not tell whether the driver counts at the push or at the read.
        driver_.ident = c.ident;
        EXPECT_EQ(title(nullptr, "deferred_dropdown_box_list_playlist_left_thumbnail_mode", 0),
                  c.title)
            << c.ident;
    }
}

TEST_F(CbsTexts, HardcoreToggleTitleIsBuiltOnEveryRequest)
{
    // Only the Esperanto catalogue gives the toggle's label id its key text.
    menu_entry_callbacks_t cbs{};
    const char *key = "ToggleCheevosHardcore";
    *msg_language_get_ptr() = MSG_LANGUAGE_ESPERANTO;
    // The title is bound by comparing the key with the label texts of the current language, so
    // this step needs the Esperanto catalogue to be active.
    ASSERT_EQ(menu_entry_bind_title(&cbs, key, 0), 0);
    *msg_language_get_ptr() = MSG_LANGUAGE_ENGLISH;
    char buf[128] = "";
    // English is active again by now and the expected title is English, which shows that binding
    // stored a function and not a finished text.
    EXPECT_EQ(cbs.cb_title(nullptr, key, 0, buf, sizeof(buf)), 0);
    EXPECT_STREQ(buf, "Resume Achievements Hardcore Mode");
}

TEST_F(CbsTexts, RichLabels)
{
    // Only the exact file names give "History" and "Favorites". Another playlist loses its .vpl
    // ending but keeps its letter case, and a file of another kind keeps its full name. Id 3217
    // has a fixed text that ignores the path, and id 0 has no rich label.
    struct
    {
        const char *path;
        uint32_t id;
        const char *label;
    } const cases[] = {
        {"/pl/content_history.vpl", 678, "History"},
        {"/pl/content_favorites.vpl", 3917, "Favorites"},
        {"/pl/Content_History.vpl", 678, "Content_History"},
        {"/pl/list.txt", 678, "list.txt"},
        {"", 678, ""},
        {"x", 3217, "Database Entry"},
        {"x", 0, ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(view(add(c.path, "entry", c.id, 0)).rich_label, c.label) << c.path;
}

// A translation whose conversions differ from the English text's is not used as a format.
const char *planted_text(uint32_t id)
{
    switch (id)
    {
        // This text takes a string where the English one takes a number. Used as a format, it
        // would make printf treat the port number as a pointer.
        case 997:
            return "Anschluss %s Steuerung";
        // The conversion is the same as in the English text, so this translation is accepted and
        // its wording must appear in the menu.
        case 2779:
            return "Speicheradresse: %08X";
        // A null result stands for a text this language does not have.
        default:
            return nullptr;
    }
}

TEST_F(CbsTexts, TranslatedFormatsAreUsedOnlyWithTheEnglishConversions)
{
    // The planted language is registered before it is made current, so that the lookups below go
    // through planted_text.
    msg_register_language(MSG_LANGUAGE_GERMAN, planted_text, nullptr);
    *msg_language_get_ptr() = MSG_LANGUAGE_GERMAN;
    // The translation of text 997 is refused for its %s, and the title falls back to the English
    // wording although German is active.
    EXPECT_EQ(title("3", "deferred_user_binds_list", 2244), "Port 3 Controls");
    cheat_manager_new(1);
    cheat_manager_get()->browse_address = 0x1234;
    // Here the German wording is kept, and %08X pads 0x1234 with zeros to eight digits.
    EXPECT_EQ(view(add(nullptr, "cheat_browse_memory", 2777, 0)).rich_label,
              "Speicheradresse: 00001234");
    cheat_manager_free();
    *msg_language_get_ptr() = MSG_LANGUAGE_ENGLISH;
    // Registering null in place of the lookup takes planted_text out again, so later tests do not
    // see the planted texts.
    msg_register_language(MSG_LANGUAGE_GERMAN, nullptr, nullptr);

    // Conversions must agree in number, order, flags and length, while the words around them are
    // free. "%%" prints a percent sign and takes no argument, so "100%% %u" matches "%u". "%08X"
    // and "%8X" take the same argument but still count as different.
    struct
    {
        const char *a;
        const char *b;
        bool same;
    } const cases[] = {
        {"Port %u Controls", "Anschluss %u", true},
        {"%u", "%s", false},
        {"%u %s", "%s %u", false},
        {"%u", "%u %u", false},
        {"100%% %u", "%u", true},
        {"%08X", "%8X", false},
        {"no marks", "keine", true},
        {"%u", "%lu", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(menu_cbs_format_conversions_match(c.a, c.b), c.same) << c.a << " / " << c.b;
}

// Every row of the title and sub-label tables names a label id the catalogue knows, and a text
// the catalogue has.
TEST(CbsTables, EveryRowNamesCatalogueIds)
{
    // Ids whose English text the catalogue leaves empty on purpose.
    auto no_english = [](uint32_t id) { return id == 2352 || id == 3662 || id == 3726; };
    // Label ids that have no key and are matched by id only.
    auto keyless = [](uint32_t id)
    {
        // A label id missing from both the key table and this list fails the test, so a new row
        // that is matched by id alone needs its id added here. The range runs from 679 to 708,
        // both included.
        return id == 3724 || id == 3778 || id == 3578 || id == 3267 || id == 1322 || id == 1325 ||
               id == 3579 || id == 3582 || id == 3585 || id == 3588 || id == 3678 || id == 3901 ||
               id == 3904 || id == 2423 || id == 2424 || id == 2425 || id == 2426 ||
               (id >= 679 && id <= 708) || id == 2002 || id == 3576 || id == 3636 || id == 3637;
    };
    // The lookups answer with the string "null", not with a null pointer, when an id is unknown,
    // hence the comparison of text.
    auto has_key = [](uint32_t id) { return std::strcmp(msg_label_key_get(id), "null") != 0; };
    // This asks for the English text directly, so the outcome does not depend on which language an
    // earlier test left active.
    auto has_text = [](uint32_t id) { return std::strcmp(msg_text_en(id), "null") != 0; };
    struct row
    {
        uint32_t label_id;
        uint32_t text_id;
    };
    // The table file is included with macros that turn its rows into initialisers, and again below
    // with other macros for its other tables. The arrays thus follow the file by themselves, and a
    // row added there is checked without a change here.
    const row titles[] = {
#define MENU_TITLE_ROW(label_id, kind, text_id, by_id) {label_id, text_id},
#define MENU_TITLE_TEXT(label_id, kind, text_id) {label_id, text_id},
#include "1_base/messages/menu_cbs_tables.def"
    };
    for (const row &r : titles)
    {
        EXPECT_TRUE(has_key(r.label_id) || keyless(r.label_id)) << r.label_id;
        // A text id of 0 means that the row names no text of its own, so there is nothing to look
        // up.
        if (r.text_id)
            EXPECT_TRUE(has_text(r.text_id) || no_english(r.text_id))
                << r.label_id << " " << r.text_id;
    }
    // Rows that use the text after their label, and rows whose line is built by a getter, are
    // entered with text id 0. For them only the label id is checked.
    const row sublabels[] = {
#define MENU_SUBLABEL_OWN(label_id) {label_id, 0},
#define MENU_SUBLABEL_TEXT(label_id, text_id) {label_id, text_id},
#define MENU_SUBLABEL_LIVE(label_id, getter) {label_id, 0},
#include "1_base/messages/menu_cbs_tables.def"
    };
    for (const row &r : sublabels)
    {
        EXPECT_TRUE(has_key(r.label_id) || keyless(r.label_id)) << r.label_id;
        // The ids with an empty English text are not excused here as they are for titles, so a
        // sub-label row must name a text that exists.
        if (r.text_id)
            EXPECT_TRUE(has_text(r.text_id)) << r.label_id << " " << r.text_id;
    }
    // In these rows label_id holds the number of a hotkey bind and not a label id. It is therefore
    // not looked up as a key and only serves to name the row in a failure.
    const row hotkeys[] = {
#define MENU_SUBLABEL_HOTKEY(bind_id, text_id) {bind_id, text_id},
#include "1_base/messages/menu_cbs_tables.def"
    };
    for (const row &r : hotkeys)
        EXPECT_TRUE(has_text(r.text_id)) << r.label_id;
}
} // namespace
