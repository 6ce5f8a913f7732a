// Left and right on the entries of real lists and on the numbered entry families: settings, core
// options, shader parameters, the GPU index, cheats, remaps, pages and the core lock.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include <lists/string_list.h>

#include "../lists/lists_fixture.h"
#include "1_base/messages/messages.h"
#include "2_catalogues/content_aids/cheat_manager.h"
#include "2_catalogues/core_info/core_info.h"
#include "2_catalogues/database/playlist.h"
#include "3_core/core_impl.h"
#include "3_core/core_option_manager.h"
#include "4_platform/gfx/shaders/video_shader.h"
#include "4_platform/gfx/video/video_driver.h"
#include "6_menu/callbacks/menu_cbs_families.h"
#include "6_menu/lists/menu_lists.h"
#include "6_menu/menu_entry_types.h"
#include "6_menu/menu_shader.h"
#include "6_menu/settings/setting_entry.h"

namespace
{
using lists_test::ListTest;

// The shader that current_shader hands out. It is not owned here: a test points it at its own
// object and sets it back to null before deleting that object.
video_shader_t *g_current_shader = nullptr;

// Answers with a bit mask. VIDEO_CAP_SHADER_GLSL is a bit position, hence the shift; GLSL is the
// single capability reported.
uint32_t shader_flags(void *)
{
    return 1u << VIDEO_CAP_SHADER_GLSL;
}

// Reads the global on each call, so a test can swap or clear the shader while the poke table stays
// installed.
video_shader_t *current_shader(void *)
{
    return g_current_shader;
}

// Works on the entries of the live list through the callbacks bound to them in actiondata, so a
// test covers the binding as well as the callback it picked.
class CbsLeftRight : public ListTest
{
protected:
    void SetUp() override
    {
        ListTest::SetUp();
        ASSERT_TRUE(
            menu_entries_append(stack(), nullptr, "main_menu", MSG_ID_KEY_MAIN_MENU, 0, 0, 0));
    }

    // Returns the index of the entry just appended, which holds until the list is cleared or
    // rebuilt. A failed append is recorded but does not stop the test.
    static size_t add(const char *path, const char *label, uint32_t id, unsigned type)
    {
        EXPECT_TRUE(menu_entries_append(entries(), path, label, id, type, 0, 0));
        return entries()->size - 1;
    }
    static const menu_entry_callbacks_t *cbs(size_t i)
    {
        return (const menu_entry_callbacks_t *)entries()->list[i].actiondata;
    }
    // Presses left or right on entry i with it selected, as the menu core does.
    static int press(size_t i, bool right)
    {
        // The selection is set before the callback runs because scrolling works on selection_ptr,
        // not on the index passed to it.
        menu_state_get_ptr()->selection_ptr = i;
        const file_list_item &item = entries()->list[i];
        auto fn = right ? cbs(i)->cb_right : cbs(i)->cb_left;
        // An entry without a callback gives 0, the same as a successful step, so a result of 0
        // proves little unless the state behind the entry is checked too.
        return fn ? fn(item.type, item.label, false, i) : 0;
    }
    // Asks for the shown form of the value alone. The entry starts zeroed, so one that has no
    // value comes back as an empty string.
    static std::string value(size_t i)
    {
        menu_entry_t e{};
        e.value_enabled = true;
        menu_entry_get(&e, 0, i, nullptr, true);
        return e.value;
    }
};

TEST_F(CbsLeftRight, SettingEntriesStepThroughTheirSetting)
{
    ASSERT_TRUE(build(MENU_LIST_VIDEO_SCALING_SETTINGS));
    size_t stepped = 0;
    for (size_t i = 0; i < entries()->size; i++)
    {
        // Entries without a setting hold null here. Only booleans are tried, because one step
        // flips them and the opposite step must bring the first value back.
        const setting_entry_t *s = (const setting_entry_t *)cbs(i)->setting;
        if (!s || s->type != SETTING_TYPE_BOOL)
            continue;
        // Copied before the press, which writes through this same pointer.
        bool before = *s->value.boolean;
        EXPECT_EQ(press(i, true), 0);
        EXPECT_NE(*s->value.boolean, before) << s->name;
        EXPECT_EQ(press(i, false), 0);
        EXPECT_EQ(*s->value.boolean, before) << s->name;
        stepped++;
    }
    // Guards against a list without boolean settings, where the loop would pass without having
    // tested anything.
    EXPECT_GT(stepped, 0u);
    // Without a setting and a callback of its own, left does nothing and keeps the menu open.
    size_t plain = add(nullptr, "plain", 0, ENTRY_TYPE_NONE);
    EXPECT_EQ(press(plain, false), 0);
}

TEST_F(CbsLeftRight, BindingByLabelAndType)
{
    // Type 3 scrolls on right and keeps the setting action on left.
    size_t parent = add(nullptr, "parent", 0, ENTRY_TYPE_PARENT_DIRECTORY);
    EXPECT_EQ(cbs(parent)->cb_left, entry_left_default);
    EXPECT_EQ(cbs(parent)->cb_right, entry_right_scroll);
    // An action entry outside a tab is decided by its type.
    size_t shot = add(nullptr, "take_screenshot", 4049, ENTRY_TYPE_ACTION);
    EXPECT_NE(cbs(shot)->cb_left, entry_left_default);
    size_t file = add("a.bin", "a.bin", 0, ENTRY_TYPE_PLAIN);
    EXPECT_EQ(cbs(file)->cb_left, entry_left_scroll);

    menu_entry_callbacks_t probe{};
    // The probe belongs to no list. When neither label nor type matches, binding reports -1 but
    // still stores the default, so the entry keeps a callback that can be called.
    EXPECT_EQ(menu_entry_bind_left(&probe, "x", 12000, 0, "main_menu"), -1);
    EXPECT_EQ(probe.cb_left, entry_left_default);
    EXPECT_EQ(menu_entry_bind_left(nullptr, "x", 1, 0, "main_menu"), -1);
}

TEST_F(CbsLeftRight, PagesMoveByTheAcceleratedStep)
{
    // Forty rows give indices 0 to 39, so a move past the end must stop at 39.
    for (int i = 0; i < 40; i++)
        add(nullptr, "line", 0, ENTRY_TYPE_PLAIN);
    menu_state_t *ms = menu_state_get_ptr();
    // The step grows with the acceleration: 0 moves 8 rows, 6 moves 12 (20 to 8) and 10 moves 16.
    // Moves are clamped and do not wrap: 35 + 8 = 43 becomes 39, and 3 - 8 becomes 0.
    struct
    {
        unsigned accel;
        size_t from;
        bool right;
        size_t to;
    } const cases[] = {
        {0, 0, true, 8},  {10, 0, true, 16}, {6, 20, false, 8},
        {0, 3, false, 0}, {0, 35, true, 39}, {0, 8, false, 0},
    };
    for (const auto &c : cases)
    {
        ms->scroll.acceleration = c.accel;
        ms->selection_ptr = c.from;
        (c.right ? entry_right_scroll : entry_left_scroll)(ENTRY_TYPE_PLAIN, "line", false, c.from);
        EXPECT_EQ(ms->selection_ptr, c.to) << c.accel << " " << c.from;
    }
    // The acceleration is shared menu state, so it is put back to keep later tests at the slowest
    // step.
    ms->scroll.acceleration = 0;
}

// A vev-like driver at the top level: two system tabs and three horizontal ones.
size_t g_tab = 0;
// Counts the switches asked of the driver. The cases are judged by this count, not by where g_tab
// ends up.
unsigned g_tab_moves = 0;
size_t tab_selection(void *)
{
    return g_tab;
}
// The horizontal and system sizes add up to 3 + 2 = 5, which the cases below treat as the last
// position.
size_t tab_sizes(void *, menu_list_view_t view)
{
    return view == MENU_VIEW_PLAIN ? 1 : view == MENU_VIEW_HORIZONTAL ? 3 : 2;
}
// Stands in for the driver's tab switch. A left from 0 wraps the unsigned index, which does not
// matter as g_tab is set again before each press.
void tab_cache(void *, unsigned, unsigned action)
{
    g_tab_moves++;
    g_tab += action == MENU_ACTION_RIGHT ? 1 : -1;
}

TEST_F(CbsLeftRight, TabsSwitchOnlyInsideTheirRowUnlessWrapping)
{
    // The ident decides what the notice entry does. The last part of the test changes nothing but
    // this name, and tab_cache is then no longer called.
    driver_.ident = "vev";
    driver_.list_get_selection = tab_selection;
    driver_.list_get_size = tab_sizes;
    driver_.list_cache = tab_cache;
    settings_t *s = host_settings();
    // A tab list of its own holds the notice entry; a switch may rebuild the list, so the entry is
    // put back before each press.
    ASSERT_TRUE(menu_entries_append(stack(), nullptr, "test_tab", 0, 0, 0, 0));
    auto notice = [&]()
    {
        menu_entries_request(MENU_ENTRIES_LIST_DEINIT, entries());
        return add(nullptr, "no_items", 2412, ENTRY_TYPE_NO_ITEMS);
    };
    // Left from 0 and right from 5 leave the row, so they switch only with wraparound on. Position
    // 2 lies inside and switches both ways without it.
    struct
    {
        size_t tab;
        bool right;
        bool wrap;
        unsigned moves;
    } const cases[] = {{0, false, false, 0}, {0, false, true, 1}, {5, true, false, 0},
                       {5, true, true, 1},   {2, true, false, 1}, {2, false, false, 1}};
    for (const auto &c : cases)
    {
        g_tab = c.tab;
        g_tab_moves = 0;
        s->bools.menu_navigation_wraparound_enable = c.wrap;
        press(notice(), c.right);
        EXPECT_EQ(g_tab_moves, c.moves)
            << c.tab << (c.right ? " right" : " left") << (c.wrap ? " wrap" : "");
    }
    // Another driver pages through the list instead.
    driver_.ident = "bitgui";
    g_tab_moves = 0;
    press(notice(), true);
    EXPECT_EQ(g_tab_moves, 0u);
}

TEST_F(CbsLeftRight, CoreOptionsWrapAndAnOptionWithoutValuesStays)
{
    core_option_t opts[2]{};
    opts[0].values = string_list_new();
    union string_list_elem_attr attr
    {
    };
    for (const char *v : {"a", "b", "c"})
        string_list_append(opts[0].values, v, attr);
    // A list that exists but is empty, so stepping cannot rely on there being a last value to wrap
    // to.
    opts[1].values = string_list_new();
    core_option_manager_t mgr{};
    mgr.options = opts;
    mgr.count = 2;
    // The host now points at a local object, so the pointer must be cleared before the test
    // returns.
    core_host_state_get_ptr()->core_options = &mgr;

    // The option index is the entry type minus ENTRY_TYPE_CORE_OPTION_BEGIN. With two options,
    // offset 2 is the first one out of range.
    size_t three = add(nullptr, "opt", 0, ENTRY_TYPE_CORE_OPTION_BEGIN);
    size_t none = add(nullptr, "opt", 0, ENTRY_TYPE_CORE_OPTION_BEGIN + 1);
    size_t past = add(nullptr, "opt", 0, ENTRY_TYPE_CORE_OPTION_BEGIN + 2);
    // Left from index 0 of three values wraps to 2.
    press(three, false);
    EXPECT_EQ(opts[0].index, 2u);
    EXPECT_TRUE(mgr.updated);
    opts[0].index = 0;
    press(three, true);
    EXPECT_EQ(opts[0].index, 1u);
    // Cleared so that the presses on the option without values would show up if they marked the
    // manager as changed.
    mgr.updated = false;
    EXPECT_EQ(press(none, true), 0);
    EXPECT_EQ(press(none, false), 0);
    EXPECT_EQ(opts[1].index, 0u);
    EXPECT_FALSE(mgr.updated);
    EXPECT_EQ(press(past, true), 0);

    core_host_state_get_ptr()->core_options = nullptr;
    string_list_free(opts[0].values);
    string_list_free(opts[1].values);
}

TEST_F(CbsLeftRight, ShaderParametersAreClampedAndBounded)
{
    video_poke_interface_t poke{};
    poke.get_flags = shader_flags;
    poke.get_current_shader = current_shader;
    video_driver_state_t *vs = video_state_get_ptr();
    const video_poke_interface_t *saved = vs->poke;
    // The driver state borrows this local table, so the saved pointer has to go back before the
    // test ends.
    vs->poke = &poke;
    // Gives video_data a non-null address. The stubs above ignore their argument, so what it
    // points at is not used by them.
    int dummy = 0;
    video_state_get_ptr()->video_data = &dummy;
    auto *current = new video_shader_t{};
    g_current_shader = current;
    video_shader_t *menu = menu_shader_get();
    ASSERT_NE(menu, nullptr);
    // Both copies need the parameters, because a step writes the running shader and the menu's
    // shader alike.
    current->num_parameters = menu->num_parameters = 2;
    // Starts at 0.5 in a range of 0 to 1 with a step of 0.25. Three presses right go to 0.75, then
    // 1.0, and the third is held at 1.0.
    current->parameters[0] = {0, 0.5f, 0.0f, 0.5f, 1.0f, 0.25f, "a", "A"};
    current->parameters[1] = {0, 0.3f, 0.0f, 0.3f, 1.0f, 0.0f, "b", "B"};

    size_t p0 = add(nullptr, "param", 0, ENTRY_TYPE_SHADER_PARAMETER_BEGIN);
    size_t p1 = add(nullptr, "param", 0, ENTRY_TYPE_SHADER_PARAMETER_BEGIN + 1);
    // With two parameters, offset 5 lies well outside, while offset 2 in the preset family is the
    // first index past the end.
    size_t beyond = add(nullptr, "param", 0, ENTRY_TYPE_SHADER_PARAMETER_BEGIN + 5);
    size_t preset_beyond = add(nullptr, "param", 0, ENTRY_TYPE_SHADER_PRESET_PARAMETER_BEGIN + 2);
    EXPECT_EQ(value(p0), "0.50 [0.00 1.00]");
    press(p0, true);
    press(p0, true);
    press(p0, true);
    EXPECT_FLOAT_EQ(current->parameters[0].current, 1.0f);
    EXPECT_FLOAT_EQ(menu->parameters[0].current, 1.0f);
    EXPECT_TRUE(menu->modified);
    press(p1, false);
    EXPECT_FLOAT_EQ(current->parameters[1].current, 0.3f) << "a step of 0 does not move";
    // A parameter the shader does not have: no value and no step.
    EXPECT_EQ(value(beyond), "");
    EXPECT_EQ(press(beyond, true), -1);
    EXPECT_EQ(press(preset_beyond, false), -1);
    EXPECT_EQ(value(preset_beyond), "");

    // Without a running shader even a valid parameter index fails with -1. Clearing the pointer
    // here also lets the object be deleted.
    g_current_shader = nullptr;
    EXPECT_EQ(press(p0, true), -1);
    delete current;
    video_state_get_ptr()->video_data = nullptr;
    vs->poke = saved;
}

TEST_F(CbsLeftRight, GpuIndexStepsBothWaysAndMarksTheSettings)
{
    // Only the ident is filled in. It ties the entry to d3d11_gpu_index among the settings.
    video_driver_t d3d11{};
    d3d11.ident = "d3d11";
    const video_driver_t *saved_video = video_state_get_ptr()->current_video;
    video_state_get_ptr()->current_video = &d3d11;
    video_gpu_list_entry_t &gpus = video_state_get_ptr()->gpu_list[0];
    // A copy of the whole slot, since both its api and its list are replaced below.
    video_gpu_list_entry_t saved_gpus = gpus;
    gpus.api = 6;
    gpus.list = string_list_new();
    settings_t *s = host_settings();
    size_t gpu = add(nullptr, "gpu_index", 4940, 0);

    // An empty list changes nothing.
    s->ints.d3d11_gpu_index = 0;
    s->modified = false;
    // With no GPUs there is nothing to wrap to: the index stays 0 and the settings are not marked
    // as modified.
    press(gpu, false);
    EXPECT_EQ(s->ints.d3d11_gpu_index, 0);
    EXPECT_FALSE(s->modified);

    union string_list_elem_attr attr
    {
    };
    string_list_append(gpus.list, "GPU A", attr);
    string_list_append(gpus.list, "GPU B", attr);
    // Starts on the last of two GPUs, so right wraps from 1 to 0 and the left after it wraps back
    // from 0 to 1.
    s->ints.d3d11_gpu_index = 1;
    press(gpu, true);
    EXPECT_EQ(s->ints.d3d11_gpu_index, 0);
    EXPECT_TRUE(s->modified);
    s->modified = false;
    press(gpu, false);
    EXPECT_EQ(s->ints.d3d11_gpu_index, 1);
    EXPECT_TRUE(s->modified);

    // The list is freed first, because restoring the slot overwrites the pointer to it.
    string_list_free(gpus.list);
    gpus = saved_gpus;
    video_state_get_ptr()->current_video = saved_video;
}

TEST_F(CbsLeftRight, CheatCountStopsAtTheLastCheatEntryType)
{
    size_t count = add(nullptr, "cheat_num_passes", 3273, 0);
    cheat_manager_new(0);
    // The count is unsigned, so left at 0 must stay there and not wrap.
    press(count, false);
    EXPECT_EQ(cheat_manager_get_size(), 0u);
    press(count, true);
    EXPECT_EQ(cheat_manager_get_size(), 1u);
    EXPECT_EQ(value(count), "1");
    // Cheat entries take their type from ENTRY_TYPE_CHEAT_BEGIN plus the cheat's index. A count
    // above the width would give types beyond that family, so right has to stop here.
    ASSERT_TRUE(cheat_manager_realloc(ENTRY_TYPE_CHEAT_WIDTH, 0));
    press(count, true);
    EXPECT_EQ(cheat_manager_get_size(), (unsigned)ENTRY_TYPE_CHEAT_WIDTH);
    press(count, false);
    EXPECT_EQ(cheat_manager_get_size(), (unsigned)ENTRY_TYPE_CHEAT_WIDTH - 1);

    // A cheat entry toggles its cheat either way.
    size_t cheat = add(nullptr, "cheat", 0, ENTRY_TYPE_CHEAT_BEGIN + 3);
    bool before = cheat_manager_get()->cheats[3].state;
    press(cheat, true);
    EXPECT_NE(cheat_manager_get()->cheats[3].state, before);
    press(cheat, false);
    EXPECT_EQ(cheat_manager_get()->cheats[3].state, before);
    cheat_manager_free();
}

TEST_F(CbsLeftRight, ButtonRemapsSkipWhatTheCoreDidNotDescribe)
{
    core_system_t *sys = core_system_get();
    // Holds the descriptions of the first port, which are shared by the process. Only the pointers
    // are saved, not the texts.
    const char *saved[36];
    std::memcpy(saved, sys->input_desc_text[0], sizeof(saved));
    // Clears every description so that buttons 0 and 8, set next, are the only ones a step may
    // land on.
    for (auto &d : sys->input_desc_text[0])
        d = nullptr;
    sys->input_desc_text[0][0] = "B";
    sys->input_desc_text[0][8] = "A";
    settings_t *s = host_settings();
    size_t entry = add(nullptr, "remap", 0, ENTRY_TYPE_INPUT_DESC_BEGIN + 2);
    // Offset 2 of the entry type is button 2 of the first port. The reference lets each case set
    // the mapping and read back what the press wrote.
    uint32_t &r = s->uints.input_remap_ids[0][2];

    // Right runs 1024, 8, 0 and back to 1024, and left runs the same ring in reverse. 1024 is the
    // unmapped state, shown as "---"; the undescribed buttons between are passed over.
    struct
    {
        uint32_t from;
        bool right;
        uint32_t to;
    } const cases[] = {{1024, true, 8},  {8, true, 0},  {0, true, 1024},
                       {1024, false, 0}, {0, false, 8}, {8, false, 1024}};
    for (const auto &c : cases)
    {
        r = c.from;
        press(entry, c.right);
        EXPECT_EQ(r, c.to) << c.from << (c.right ? " right" : " left");
    }
    r = 8;
    EXPECT_EQ(value(entry), "A");
    r = 1024;
    EXPECT_EQ(value(entry), "---");
    std::memcpy(sys->input_desc_text[0], saved, sizeof(saved));
}

TEST_F(CbsLeftRight, PlaylistModesStopOrWrapAtTheirEnds)
{
    std::filesystem::create_directories(dir_ / "playlists");
    settings_t *s = host_settings();
    std::string history = (dir_ / "playlists" / "content_history.vpl").string();
    std::snprintf(s->paths.content_history_path, sizeof(s->paths.content_history_path), "%s",
                  history.c_str());
    s->bools.history_list_enable = true;
    // A valid history file without items is enough, since the test needs the playlist's own modes
    // and not its rows.
    std::ofstream(history) << "{\n  \"version\": \"1.4\",\n  \"items\": []\n}\n";
    ASSERT_TRUE(build(MENU_LIST_LOAD_RECENT));
    // The menu keeps this playlist, and the cases below point into it, so those pointers are good
    // only until menu_playlist_release.
    playlist_t *pl = menu_playlist_get_cached();
    ASSERT_NE(pl, nullptr);
    size_t thumb = add(nullptr, "playlist_manager_right_thumbnail_mode", 3938, 0);
    size_t sort = add(nullptr, "playlist_manager_sort_mode", 3945, 0);
    size_t label = add(nullptr, "playlist_manager_label_display_mode", 3928, 0);

    // The last values are 4 for thumbnails, 2 for sorting and 6 for labels. At an end the mode
    // stays without wraparound and goes to the other end with it; inside the range it moves by
    // one.
    struct
    {
        size_t entry;
        int *mode;
        int from;
        bool right;
        bool wrap;
        int to;
    } const cases[] = {
        {thumb, &pl->right_thumbnail_mode, 4, true, false, 4},
        {thumb, &pl->right_thumbnail_mode, 4, true, true, 0},
        {thumb, &pl->right_thumbnail_mode, 0, false, false, 0},
        {thumb, &pl->right_thumbnail_mode, 3, true, false, 4},
        {sort, &pl->sort_mode, 2, true, false, 2},
        {sort, &pl->sort_mode, 2, true, true, 0},
        {sort, &pl->sort_mode, 0, false, true, 2},
        {label, &pl->label_display_mode, 6, true, false, 6},
        {label, &pl->label_display_mode, 0, false, true, 6},
        {label, &pl->label_display_mode, 3, false, false, 2},
    };
    for (const auto &c : cases)
    {
        *c.mode = c.from;
        s->bools.menu_navigation_wraparound_enable = c.wrap;
        EXPECT_EQ(press(c.entry, c.right), 0);
        EXPECT_EQ(*c.mode, c.to) << entries()->list[c.entry].label << " from " << c.from;
    }
    // After this pl and the mode pointers in the cases must not be used. The same sort entry then
    // has no playlist to change and reports -1.
    menu_playlist_release();
    EXPECT_EQ(press(sort, true), -1) << "without a playlist";
}

TEST_F(CbsLeftRight, CoreLockTogglesTheCoreAtTheEntryPath)
{
    std::filesystem::path cores = dir_ / "cores";
    std::filesystem::path info = dir_ / "info";
    std::filesystem::create_directories(cores);
    std::filesystem::create_directories(info);
    std::string core = (cores / "sample_vantric.so").string();
    std::ofstream(core) << "x";
    // The core file must exist before this call, which builds the list from the folder by the "so"
    // extension.
    ASSERT_TRUE(core_info_init_list(info.c_str(), cores.c_str(), "so", false, false));

    // The lock entry's label is its text; the core path is the entry's path.
    size_t lock = add(core.c_str(), "Lock Installed Core", 0, 164);
    // The lock is a file beside the core, its path with ".lck" added, so the test checks the disk
    // as well as the entry's value text.
    press(lock, true);
    EXPECT_TRUE(std::filesystem::exists(core + ".lck"));
    EXPECT_EQ(value(lock), msg_text_get(3363));
    // Left undoes what right did, as either direction toggles the lock.
    press(lock, false);
    EXPECT_FALSE(std::filesystem::exists(core + ".lck"));
    EXPECT_EQ(value(lock), msg_text_get(3366));
    core_info_deinit_list();
}
} // namespace
