// Start ("reset to default") on the entries that reset something other than a setting: shader
// passes and parameters, playlist modes, the manual scan, button and key remaps, core options and
// the video mode; and the cheat-details cancel and the achievement help index.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include <lists/string_list.h>
#include <queues/message_queue.h>

#include "../lists/lists_fixture.h"
#include "2_catalogues/content_aids/cheat_manager.h"
#include "2_catalogues/core_info/core_updater_list.h"
#include "2_catalogues/database/playlist.h"
#include "3_core/core_impl.h"
#include "3_core/core_option_manager.h"
#include "4_platform/gfx/shaders/video_shader.h"
#include "4_platform/gfx/video/video_driver.h"
#include "6_menu/callbacks/menu_cbs.h"
#include "6_menu/lists/menu_lists.h"
#include "6_menu/menu_entry_types.h"
#include "6_menu/menu_shader.h"
#include <queues/message_queue.h>

#include "1_base/services/osd_msg.h"
#include "2_catalogues/database/manual_content_scan.h"
#include "6_menu/menu_driver.h"

namespace
{
using lists_test::ListTest;

// Runs the start callback of menu entries and checks that each puts its own kind of state back to
// the default. The fixture swaps in a video interface made of the small stubs below, which answer
// from g_current_shader and fixed values, so no real driver is needed. A test fills the state,
// appends entries whose type or id selects the callback, calls start on them and compares the
// result. Much of that state is shared by the process, so tests put back or clear the pointers
// they lend to it.
video_shader_t *g_current_shader = nullptr;
// Records the last mode set_mode was given and how often it ran, so a test can tell no call from a
// call with zeros.
struct
{
    unsigned width, height;
    bool fullscreen;
    int calls;
} g_mode;

uint32_t shader_flags(void *)
{
    return 1u << VIDEO_CAP_SHADER_GLSL;
}

// Hands out whatever the test has placed in g_current_shader; null plays the part of a driver with
// no running shader.
video_shader_t *current_shader(void *)
{
    return g_current_shader;
}

void output_size(void *, unsigned *w, unsigned *h)
{
    *w = 1280;
    *h = 720;
}

void set_mode(void *, unsigned w, unsigned h, bool fullscreen)
{
    // The right side is built before the assignment, so the old call count is read and goes up by
    // one.
    g_mode = {w, h, fullscreen, g_mode.calls + 1};
}

class CbsStart : public ListTest
{
protected:
    void SetUp() override
    {
        ListTest::SetUp();
        // A driver that runs shaders, so the menu keeps its shader copy.
        poke_.get_flags = shader_flags;
        poke_.get_current_shader = current_shader;
        // Kept for TearDown: poke_ is a member of the fixture, and the global pointer must not
        // outlive it.
        saved_poke_ = video_state_get_ptr()->poke;
        video_state_get_ptr()->poke = &poke_;
        // The stubs ignore this argument, so the address of an int serves as a handle that is not
        // null.
        video_state_get_ptr()->video_data = &video_data_;
        g_current_shader = nullptr;
        ASSERT_TRUE(
            menu_entries_append(stack(), nullptr, "main_menu", MSG_ID_KEY_MAIN_MENU, 0, 0, 0));
    }

    void TearDown() override
    {
        // Cleared here as well, for a test that stops at a failed ASSERT. The video pointers go
        // back before the base class takes down the menu.
        g_current_shader = nullptr;
        video_state_get_ptr()->video_data = nullptr;
        video_state_get_ptr()->poke = saved_poke_;
        ListTest::TearDown();
    }

    static size_t add(const char *path, const char *label, uint32_t id, unsigned type)
    {
        EXPECT_TRUE(menu_entries_append(entries(), path, label, id, type, 0, 0));
        return entries()->size - 1;
    }
    static const menu_entry_callbacks_t *cbs(size_t i)
    {
        return (const menu_entry_callbacks_t *)entries()->list[i].actiondata;
    }
    static int start(size_t i)
    {
        // The selection is moved to the same row that is passed to the callback, so a handler that
        // reads either one acts on this entry.
        menu_state_get_ptr()->selection_ptr = i;
        const file_list_item &item = entries()->list[i];
        return cbs(i)->cb_start(item.path, item.label, item.type, i, i);
    }

    // Value-initialised, so callbacks a test does not fill in are null and count as unsupported by
    // the driver.
    video_poke_interface_t poke_{};
    const video_poke_interface_t *saved_poke_ = nullptr;
    int video_data_ = 0;
};

TEST_F(CbsStart, ShaderParametersGoBackToTheirClampedInitialValue)
{
    auto *current = new video_shader_t{};
    video_shader_t *menu = menu_shader_get();
    ASSERT_NE(menu, nullptr);
    // The counts differ on purpose: index 0 exists in both shaders, index 1 only in the running
    // one and index 7 in neither.
    current->num_parameters = 2;
    menu->num_parameters = 1;
    // The second parameter's initial value lies above its maximum.
    current->parameters[0] = {0, 0.9f, 0.0f, 0.5f, 1.0f, 0.1f, "a", "A"};
    current->parameters[1] = {0, 0.1f, 0.0f, 3.0f, 2.0f, 0.1f, "b", "B"};
    menu->parameters[0] = current->parameters[0];
    menu->modified = false;

    // The distance of a type from its range's start is the parameter index. The running shader's
    // range and the preset's range are both tried.
    size_t p0 = add(nullptr, "param", 0, ENTRY_TYPE_SHADER_PARAMETER_BEGIN);
    size_t p1 = add(nullptr, "param", 0, ENTRY_TYPE_SHADER_PRESET_PARAMETER_BEGIN + 1);
    size_t beyond = add(nullptr, "param", 0, ENTRY_TYPE_SHADER_PARAMETER_BEGIN + 7);

    g_current_shader = nullptr;
    EXPECT_EQ(start(p0), 0);
    EXPECT_FALSE(menu->modified) << "nothing changes without a running shader";

    g_current_shader = current;
    EXPECT_EQ(start(p0), 0);
    EXPECT_FLOAT_EQ(current->parameters[0].current, 0.5f);
    EXPECT_FLOAT_EQ(menu->parameters[0].current, 0.5f);
    EXPECT_TRUE(menu->modified);
    // Parameter 1 exists only in the running shader: it is reset there, the menu copy is not read.
    EXPECT_EQ(start(p1), -1);
    // The -1 above does not mean that nothing happened: the running shader's value was set before
    // the menu copy turned out to have no such parameter.
    EXPECT_FLOAT_EQ(current->parameters[1].current, 2.0f);
    // Index 7 lies past both counts, so neither array may be touched.
    EXPECT_EQ(start(beyond), -1);

    // The stub must stop handing out the shader before it is freed.
    g_current_shader = nullptr;
    delete current;
}

TEST_F(CbsStart, ShaderPassResetsClearOnePassAndNumPassesClearsTheShader)
{
    video_shader_t *menu = menu_shader_get();
    ASSERT_NE(menu, nullptr);
    // Two passes make index 1 a valid one, and a reset that hit pass 0 by mistake would leave the
    // values set below in place.
    menu->passes = 2;
    std::strcpy(menu->pass[1].path, "/shaders/b.glsl");
    menu->pass[1].filter = (shader_filter_t)2;
    menu->pass[1].fbo.scale_x = menu->pass[1].fbo.scale_y = 3;
    menu->pass[1].fbo.valid = true;
    menu->modified = false;

    // The pass index is coded in the type: each of the three ranges starts at pass 0, so +1
    // selects pass 1.
    size_t pass = add(nullptr, "video_shader_pass", MSG_ID_KEY_VIDEO_SHADER_PASS,
                      ENTRY_TYPE_SHADER_PASS_BEGIN + 1);
    size_t filter = add(nullptr, "video_shader_filter_pass", MSG_ID_KEY_VIDEO_SHADER_FILTER_PASS,
                        ENTRY_TYPE_SHADER_PASS_FILTER_BEGIN + 1);
    size_t scale = add(nullptr, "video_shader_scale_pass", MSG_ID_KEY_VIDEO_SHADER_SCALE_PASS,
                       ENTRY_TYPE_SHADER_PASS_SCALE_BEGIN + 1);
    size_t num = add(nullptr, "video_shader_num_passes", MSG_ID_KEY_VIDEO_SHADER_NUM_PASSES, 0);

    EXPECT_EQ(start(pass), 0);
    EXPECT_STREQ(menu->pass[1].path, "");
    // The reset also leaves the index of the pass it worked on in the shared callback state.
    EXPECT_EQ(menu_cbs_state_get()->shader_pass_index, 1u);
    EXPECT_TRUE(menu->modified);
    EXPECT_EQ(start(filter), 0);
    EXPECT_EQ((int)menu->pass[1].filter, 0);
    EXPECT_EQ(start(scale), 0);
    EXPECT_FLOAT_EQ(menu->pass[1].fbo.scale_x, 0.0f);
    EXPECT_FLOAT_EQ(menu->pass[1].fbo.scale_y, 0.0f);
    // Zero scales alone are not enough; the valid flag must drop too, so that the pass no longer
    // counts as having a scale of its own.
    EXPECT_FALSE(menu->pass[1].fbo.valid);
    EXPECT_EQ(menu->passes, 2u) << "the pass resets keep the pass count";
    EXPECT_EQ(start(num), 0);
    EXPECT_EQ(menu->passes, 0u);

    // The pass source reset needs the menu handle.
    menu_state_get_ptr()->menu_handle = nullptr;
    EXPECT_EQ(start(pass), -1);
}

TEST_F(CbsStart, PlaylistModesResetAndAreWrittenBack)
{
    std::filesystem::create_directories(dir_ / "playlists");
    settings_t *s = host_settings();
    std::string history = (dir_ / "playlists" / "content_history.vpl").string();
    std::snprintf(s->paths.content_history_path, sizeof(s->paths.content_history_path), "%s",
                  history.c_str());
    s->bools.history_list_enable = true;
    // An empty but well-formed playlist is enough, since the resets change the header values and
    // not the items.
    std::ofstream(history) << "{\n  \"version\": \"1.4\",\n  \"items\": []\n}\n";
    // Building the recent list is what loads the history file and caches the playlist the
    // callbacks work on.
    ASSERT_TRUE(build(MENU_LIST_LOAD_RECENT));
    // Borrowed from the menu's cache; it must not be used after the release further down.
    playlist_t *pl = menu_playlist_get_cached();
    ASSERT_NE(pl, nullptr);

    size_t core = add(nullptr, "playlist_manager_default_core", 3920, 0);
    size_t label = add(nullptr, "playlist_manager_label_display_mode", 3928, 0);
    size_t right = add(nullptr, "playlist_manager_right_thumbnail_mode", 3938, 0);
    size_t left = add(nullptr, "playlist_manager_left_thumbnail_mode", 3941, 0);
    size_t sort = add(nullptr, "playlist_manager_sort_mode", 3945, 0);

    // Each mode starts away from 0, so a reset that does nothing would be noticed.
    pl->label_display_mode = 4;
    pl->right_thumbnail_mode = 3;
    pl->left_thumbnail_mode = 2;
    pl->sort_mode = 1;
    for (size_t e : {core, label, right, left, sort})
        EXPECT_EQ(start(e), 0) << entries()->list[e].label;
    EXPECT_STREQ(playlist_get_default_core_name(pl), "DETECT");
    EXPECT_EQ(pl->label_display_mode, 0);
    EXPECT_EQ(pl->right_thumbnail_mode, 0);
    EXPECT_EQ(pl->left_thumbnail_mode, 0);
    EXPECT_EQ(pl->sort_mode, 0);
    // The file is read back to show that the change reached the disk and not just the cached
    // playlist.
    std::ifstream in(history);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("DETECT"), std::string::npos) << text;

    // A thumbnail mode already at 0 still rewrites the file; a sort mode already at 0 does not.
    std::filesystem::remove(history);
    // With the file deleted, its return is the sign of a write. The sort mode is already 0 here,
    // so nothing is written.
    start(sort);
    EXPECT_FALSE(std::filesystem::exists(history));
    start(right);
    EXPECT_TRUE(std::filesystem::exists(history));

    // Once the cache is empty each of these resets has nothing to work on and reports -1.
    menu_playlist_release();
    for (size_t e : {core, label, right, left, sort})
        EXPECT_EQ(start(e), -1) << "without a playlist: " << entries()->list[e].label;
}

TEST_F(CbsStart, ManualScanResetsClearTheirChoice)
{
    manual_content_scan_settings *scan = manual_content_scan_get_ptr();
    std::filesystem::create_directories(dir_ / "Nintendo 64");
    // Setting the folder also derives a system name from it, which is why the reset below has to
    // clear both strings.
    ASSERT_TRUE(manual_content_scan_set_content_dir((dir_ / "Nintendo 64").c_str()));
    // The choice type and the strings that go with it are set together, since a reset must clear
    // both: a leftover name would not match a type of 0.
    scan->system_name_type = 2;
    std::strcpy(scan->system_name_database, "Some System");
    scan->core_type = 1;
    std::strcpy(scan->core_name, "Core");
    std::strcpy(scan->core_path, "/cores/core.so");
    std::strcpy(scan->file_exts_core, "n64|z64");

    start(add(nullptr, "manual_content_scan_dir", 4955, ENTRY_TYPE_MANUAL_SCAN_DIR));
    EXPECT_STREQ(scan->content_dir, "");
    EXPECT_STREQ(scan->system_name_content_dir, "");
    start(
        add(nullptr, "manual_content_scan_system_name", 4958, ENTRY_TYPE_MANUAL_SCAN_SYSTEM_NAME));
    EXPECT_EQ(scan->system_name_type, 0);
    EXPECT_STREQ(scan->system_name_database, "");
    start(add(nullptr, "manual_content_scan_core_name", 4964, ENTRY_TYPE_MANUAL_SCAN_CORE_NAME));
    EXPECT_EQ(scan->core_type, 0);
    EXPECT_STREQ(scan->core_name, "");
    EXPECT_STREQ(scan->core_path, "");
    // The extensions come from the chosen core, so they go with it.
    EXPECT_STREQ(scan->file_exts_core, "");
}

TEST_F(CbsStart, RemapsAndCoreOptionsGoBackToTheirDefaults)
{
    core_system_t *sys = core_system_get();
    const char *saved[36];
    // The copy takes sizeof(saved) bytes, so the 36 must match the length of a row of
    // input_desc_text.
    std::memcpy(saved, sys->input_desc_text[1], sizeof(saved));
    for (auto &d : sys->input_desc_text[1])
        d = nullptr;
    // With the row emptied, slot 3 is the one button of this user that has a description.
    sys->input_desc_text[1][3] = "Start";
    settings_t *s = host_settings();
    // Slots 3 and 4 start with the same mapping, so their different results can only come from the
    // description.
    s->uints.input_remap_ids[1][3] = 8;
    s->uints.input_remap_ids[1][4] = 8;
    s->uints.input_keymapper_ids[1][5] = 97;

    const unsigned stride = ENTRY_TYPE_INPUT_DESC_PORT_STRIDE;
    // A type is the range's start plus one stride per user plus the slot, so this is user index 1,
    // slot 3.
    start(add(nullptr, "remap", 0, ENTRY_TYPE_INPUT_DESC_BEGIN + stride + 3));
    start(add(nullptr, "remap", 0, ENTRY_TYPE_INPUT_DESC_BEGIN + stride + 4));
    start(add(nullptr, "key", 0, ENTRY_TYPE_INPUT_DESC_KBD_BEGIN + stride + 5));
    EXPECT_EQ(s->uints.input_remap_ids[1][3], 3u) << "a described button maps to itself";
    EXPECT_EQ(s->uints.input_remap_ids[1][4], 1024u) << "an undescribed one is unmapped";
    EXPECT_EQ(s->uints.input_keymapper_ids[1][5], 0);
    // The row belongs to the shared system info and gets its old pointers back.
    std::memcpy(sys->input_desc_text[1], saved, sizeof(saved));

    core_option_t opts[1]{};
    opts[0].values = string_list_new();
    union string_list_elem_attr attr
    {
    };
    for (const char *v : {"a", "b", "c"})
        string_list_append(opts[0].values, v, attr);
    // The current choice is the third value and the default the second, so the reset has to move
    // the index from 2 to 1.
    opts[0].default_index = 1;
    opts[0].index = 2;
    core_option_manager_t mgr{};
    mgr.options = opts;
    mgr.count = 1;
    // The manager and its options live on this stack frame, so the shared pointer must be cleared
    // before the test returns.
    core_host_state_get_ptr()->core_options = &mgr;
    EXPECT_EQ(start(add(nullptr, "opt", 0, ENTRY_TYPE_CORE_OPTION_BEGIN)), 0);
    EXPECT_EQ(opts[0].index, 1u);
    EXPECT_TRUE(mgr.updated);
    // Lowered so that the next check sees only what the second start does.
    mgr.updated = false;
    // With a count of 1, index 1 is the first one out of range. The call still returns 0, so the
    // flag is what shows that it did nothing.
    EXPECT_EQ(start(add(nullptr, "opt", 0, ENTRY_TYPE_CORE_OPTION_BEGIN + 1)), 0);
    EXPECT_FALSE(mgr.updated) << "an option past the count is not touched";
    core_host_state_get_ptr()->core_options = nullptr;
    string_list_free(opts[0].values);
}

TEST_F(CbsStart, AnInstalledCoreOfTheUpdaterListOpensItsInformation)
{
    // What makes a core installed here is a file at its local path; the path in the second row is
    // never created.
    std::string installed = (dir_ / "fast_vexa.so").string();
    std::ofstream(installed) << "core";
    core_updater_list_entry_t rows[2]{};
    rows[0].remote_filename = const_cast<char *>("fast_vexa.so.zip");
    rows[0].local_core_path = const_cast<char *>(installed.c_str());
    std::string absent = (dir_ / "slow_vexa.so").string();
    rows[1].remote_filename = const_cast<char *>("slow_vexa.so.zip");
    rows[1].local_core_path = const_cast<char *>(absent.c_str());
    // The list borrows the array and strings of this function, so the menu's own list has to be
    // put back before they go out of scope.
    core_updater_list_t list{rows, 2, 2, 0};
    core_updater_list_t *saved = menu_core_updater_list_get();
    menu_core_updater_list_set(&list);

    // The entries stand in the opposite order to the rows, so a lookup by position instead of by
    // file name would pick the wrong core.
    size_t slow = add("slow_vexa.so.zip", "core", 0, ENTRY_TYPE_CORE_UPDATER_ENTRY);
    size_t fast = add("fast_vexa.so.zip", "core", 0, ENTRY_TYPE_CORE_UPDATER_ENTRY);
    EXPECT_EQ(start(slow), 0);
    EXPECT_EQ(menu_entries_get_stack_size(), 1u) << "a core not installed opens nothing";
    EXPECT_EQ(start(fast), 0);
    ASSERT_EQ(menu_entries_get_stack_size(), 2u);
    // Index 0 is the main menu from SetUp; the information list lies above it and carries the
    // local core path as its path.
    const file_list_item &top = stack()->list[1];
    EXPECT_STREQ(top.label, "deferred_core_information_list");
    EXPECT_EQ(std::string(top.path ? top.path : ""), installed);
    menu_core_updater_list_set(saved);
}

// Outside the list fixture: the reset re-creates the drivers, which takes down any menu that is up.
TEST(CbsStartResolution, ResetNeedsTheOutputSize)
{
    // The list fixture is not in use here, so the settings have to be brought to a known state by
    // hand.
    settings_test::fresh_settings();
    video_poke_interface_t poke{};
    // Only the mode setter is filled in at first; the missing size callback is the case tested
    // first.
    poke.set_video_mode = set_mode;
    video_driver_state_t *vs = video_state_get_ptr();
    const video_poke_interface_t *saved = vs->poke;
    vs->poke = &poke;
    g_mode = {};
    // Without message widgets the text lands in the on-screen queue.
    host_settings()->bools.menu_enable_widgets = false;
    osd_msg_queue_init();
    // No menu is up to bind entries, so a bare record with just the label id goes through the
    // binding step.
    menu_entry_callbacks_t rec{};
    rec.label_msg_id = MSG_ID_KEY_SCREEN_RESOLUTION;
    ASSERT_EQ(menu_entry_bind_start_by_label(&rec), 0);

    // Returns 0 although nothing is done, hence the checks on the call count and the message
    // queue.
    EXPECT_EQ(rec.cb_start(nullptr, "screen_resolution", 0, 0, 0), 0);
    EXPECT_EQ(g_mode.calls, 0) << "a driver that cannot report its size changes nothing";
    EXPECT_EQ(osd_msg_waiting_count(), 0u);

    // From here the driver reports 1280x720, and that size should reach set_mode, the fullscreen
    // flag and the message text.
    poke.get_video_output_size = output_size;
    EXPECT_EQ(rec.cb_start(nullptr, "screen_resolution", 0, 0, 0), 0);
    EXPECT_EQ(g_mode.calls, 1);
    EXPECT_EQ(g_mode.width, 1280u);
    EXPECT_EQ(g_mode.height, 720u);
    EXPECT_TRUE(g_mode.fullscreen);
    ASSERT_EQ(osd_msg_waiting_count(), 1u);
    // The queue's array is filled from index 1, so the single waiting message is elems[1].
    EXPECT_STREQ(osd_msg_queue_get()->elems[1]->msg, "Resetting to: 1280x720");
    osd_msg_queue_deinit();
    // The local interface ends with this function, so the shared pointer must go back to the saved
    // one.
    vs->poke = saved;
}

TEST_F(CbsStart, CheatDetailsCancelKeepsTheEditsAndAchievementInfoKeepsItsIndex)
{
    cheat_manager_new(2);
    // Editing works on a copy of cheat 1. The changes below touch that copy, and cheat 1 keeps its
    // old values until the cancel writes them back.
    ASSERT_TRUE(cheat_manager_copy_to_working(1));
    cheat_manager_t *cm = cheat_manager_get();
    cm->working_cheat.value = 77;
    std::strcpy(cm->working_desc, "edited");
    // A second level on the stack gives the cancel a list to leave: the size goes from 2 to 1.
    ASSERT_TRUE(menu_entries_append(stack(), nullptr, "cheat_details", 0, 0, 0, 0));
    size_t value = add(nullptr, "cheat_value", MSG_ID_KEY_CHEAT_IDX + 21, 0);
    size_t other = add(nullptr, "cheat_delete_all", 2762, 0);
    // The entry with the details' id gets a cancel of its own; an entry outside that range keeps a
    // different one.
    EXPECT_NE(cbs(other)->cb_cancel, cbs(value)->cb_cancel);

    const file_list_item &item = entries()->list[value];
    EXPECT_EQ(cbs(value)->cb_cancel(item.path, item.label, item.type, value), 0);
    EXPECT_EQ(cm->cheats[1].value, 77u);
    EXPECT_STREQ(cm->cheats[1].desc, "edited");
    EXPECT_EQ(menu_entries_get_stack_size(), 1u) << "the cancel also leaves the list";
    cheat_manager_free();

    // The offset from the start of the range is the achievement's index, so +3 must arrive in the
    // dialog as 3.
    size_t cheevo = add(nullptr, "cheevo", 0, ENTRY_TYPE_ACHIEVEMENT_INFO_BEGIN + 3);
    cbs(cheevo)->cb_info(entries()->list[cheevo].type, entries()->list[cheevo].label);
    EXPECT_EQ(menu_dialog_get_ptr()->cheevo_index, 3u);
}
} // namespace
