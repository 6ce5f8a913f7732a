// Completeness of the catalogue: every group against its golden file (written from the catalogue
// tables: ordered keys with types, defaults, ranges and build conditions) under several states,
// the nesting of groups and subgroups, names and texts, and the rows of the settings screens.
#include "settings_test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "1_base/services/platform_info.h"
#include "2_catalogues/content_aids/cheat_manager.h"
#include "4_platform/gfx/shaders/video_shader.h"
#include "5_host/drivers/drivers.h"
#include "6_menu/settings/settings_services.h"

using namespace settings_test;

namespace
{
// One data line of a golden file, kept as text. The cells are turned into numbers or conditions
// later, by expect_row and condition_holds, because their meaning depends on the entry's type and
// on the state the list was built in.
struct golden_row
{
    // In the order of the file's columns. A def of "-" leaves the default unchecked, a range of
    // "-" demands that the entry has no range, and an empty cond means the row is expected in
    // every state.
    std::string key, type, def, range, cond;
};

// Reads the data lines of a fixture in file order, which matters because expect_group compares
// rows by position. A file that cannot be opened is reported here and yields no rows, so the
// caller's size check normally fails as well.
std::vector<golden_row> read_golden(const std::string &file)
{
    std::ifstream in(std::string(QV_SOURCE_DIR) + "/tests/fixtures/settings/" + file);
    EXPECT_TRUE(in.good()) << file;
    std::vector<golden_row> rows;
    std::string line;
    while (std::getline(in, line))
    {
        if (line.empty() || line[0] == '#')
            continue;
        std::vector<std::string> cells;
        std::stringstream ss(line);
        std::string cell;
        while (std::getline(ss, cell, '\t'))
            cells.push_back(cell);
        // Pads short lines, since trailing cells may be left out: a line with four cells gets an
        // empty condition and so counts as unconditional. It also keeps the five index reads below
        // within bounds, and drops cells beyond the fifth.
        cells.resize(5);
        rows.push_back({cells[0], cells[1], cells[2], cells[3], cells[4]});
    }
    return rows;
}

// The group table of the catalogue: id, golden file, group name and the parent text of its entries.
struct group_info
{
    // Lets the tests leave out groups 8 and 9, which are built only with a cheat list. The numbers
    // follow the file names and have gaps (25 and 35), so an id is not an index into the table.
    unsigned id;
    const char *file;
    // Must equal the name of the group's opening entry, because split files the entries under that
    // name.
    const char *name;
    // The parent text expected on the entries inside the group. The group's own opening entry is
    // expected to carry "main_menu" instead, whatever stands here.
    const char *parent;
};
// The order of the lines is part of the test: GroupsComeInCallOrderWithTheirTexts compares it with
// the order in which the catalogue opens its top-level groups. A new group therefore belongs at
// the position where it is built, not at the end.
const group_info groups[] = {
    {1, "01_main_menu.txt", "main_menu", "main_menu"},
    {2, "02_drivers.txt", "Drivers", "settings"},
    {3, "03_core.txt", "Core", "settings"},
    {4, "04_configuration.txt", "Configuration", "configuration_settings"},
    {5, "05_logging.txt", "Logging", "logging_settings"},
    {6, "06_saving.txt", "Saving", "saving_settings"},
    {7, "07_rewind.txt", "Rewind", "rewind_settings"},
    {8, "08_cheat_details.txt", "Cheat Details", "null"},
    {9, "09_cheat_search.txt", "Start or Continue Cheat Search", "Start or Continue Cheat Search"},
    {10, "10_cheats.txt", "Cheat Settings", "cheat_settings"},
    {11, "11_video.txt", "Video", "settings"},
    {12, "12_crt_switchres.txt", "CRT SwitchRes", "settings"},
    {13, "13_audio.txt", "Audio", "settings"},
    {14, "14_input.txt", "input_settings_begin", "settings"},
    {15, "15_input_turbo_fire.txt", "Turbo Fire", "input_turbo_fire_settings"},
    {16, "16_input_hotkey_binds.txt", "input_hotkey_binds_begin", "settings"},
    {17, "17_recording.txt", "Recording", "recording_settings"},
    {18, "18_frame_throttle.txt", "Frame Throttle", "frame_throttle_settings"},
    {19, "19_frame_time_counter.txt", "Frame Time Counter", "frame_time_counter_settings"},
    {20, "20_onscreen_display.txt", "On-Screen Display", "onscreen_display_settings"},
    {21, "21_overlay.txt", "On-Screen Overlay", "overlay_settings"},
    {22, "22_menu.txt", "Appearance", "menu_settings"},
    {23, "23_menu_file_browser.txt", "File Browser", "menu_file_browser_settings"},
    {24, "24_multimedia.txt", "Multimedia", "settings"},
    {26, "26_accessibility.txt", "Accessibility", "accessibility_settings"},
    {27, "27_user_interface.txt", "User Interface", "user_interface_settings"},
    {28, "28_power_management.txt", "Power Management", "power_management_settings"},
    {29, "29_wifi.txt", "Wi-Fi", "wifi_settings"},
    {30, "30_menu_sounds.txt", "Menu Sounds", "audio_settings"},
    {31, "31_playlist.txt", "playlist_settings_begin", "settings"},
    {32, "32_cheevos.txt", "DedozAchievements", "dedoz_achievements_settings"},
    {33, "33_core_updater.txt", "Updater", "updater_settings"},
    {34, "34_netplay.txt", "Network", "network_settings"},
    {36, "36_user.txt", "User", "user_settings"},
    {37, "37_user_accounts.txt", "Accounts List Endpoint", "settings"},
    {38, "38_user_accounts_cheevos.txt", "Accounts Cheevos", "settings"},
    {39, "39_user_accounts_youtube.txt", "YouTube", "settings"},
    {40, "40_user_accounts_twitch.txt", "Twitch", "settings"},
    {41, "41_user_accounts_facebook.txt", "Facebook Gaming", "settings"},
    {42, "42_directory.txt", "Directory", "directory_settings"},
    {43, "43_privacy.txt", "Privacy", "privacy_settings"},
    {44, "44_midi.txt", "MIDI", "midi_settings"},
    {45, "45_manual_content_scan.txt", "Manual Scan", "manual_content_scan_list"},
};

// Translates an entry type into the word used in the golden files, by position. The words must
// stand in the order of the type numbers, so a type inserted in the middle needs a word at the
// same place or the later ones shift.
const char *type_word(uint32_t type)
{
    static const char *const words[] = {"none",  "action", "bool",     "int",    "uint",    "size",
                                        "float", "path",   "dir",      "string", "options", "hex",
                                        "bind",  "group",  "subgroup", "end",    "end"};
    // There are 17 words, for types 0 to 16. A larger number gives "?", which shows up as a
    // mismatch in expect_row instead of reading past the table.
    return type < 17 ? words[type] : "?";
}

// The state a golden file's build conditions are read against.
struct build_state
{
    // The defaults describe the state in which the first menu driver is tested. A state takes
    // effect through apply, which has to run before the list is built; the same object is then
    // handed to condition_holds, so list and expectation cannot drift apart.
    std::string menu = "zuviv";
    bool drivers_set = false; // record, MIDI, camera and location drivers other than "null"
    // When true, apply creates a cheat list, and with it the groups "Cheat Details" and "Start or
    // Continue Cheat Search" appear in the catalogue.
    bool cheats = false;
    bool history = true;
    unsigned users = 5;
};

// Decides whether a golden row is expected in the given state. Parts joined by '+' must all hold:
// "menu:vev,ziva+users>=3" with menu "vev" and 5 users first checks 5 >= 3 through the recursion,
// then finds "vev" among the listed menus, and holds. With menu "zuviv" the second part fails and
// so does the whole.
bool condition_holds(const std::string &cond, const build_state &st)
{
    if (cond.empty())
        return true;
    std::string c = cond;
    bool ok = true;
    size_t plus = c.find('+');
    if (plus != std::string::npos)
    {
        // Splits at the first '+' only; further ones are handled by the recursive call on the
        // remainder. The result is kept in ok and combined with the first part at each return
        // below.
        ok = condition_holds(c.substr(plus + 1), st);
        c = c.substr(0, plus);
    }
    // The menu names after the colon are alternatives, separated by commas, so one match is
    // enough.
    if (c.rfind("menu:", 0) == 0)
    {
        std::stringstream ss(c.substr(5));
        std::string d;
        bool in = false;
        while (std::getline(ss, d, ','))
            in = in || d == st.menu;
        return ok && in;
    }
    if (c.rfind("users>=", 0) == 0)
        return ok && st.users >= static_cast<unsigned>(std::stoul(c.substr(7)));
    char ext[16];
    // Named conditions come from three sources: the state passed in, the running program (which
    // must still be in the state the list was built in), and fixed false values for features the
    // tests expect to be absent. A new condition word in a golden file needs an entry here.
    std::map<std::string, bool> facts = {
        {"core_ext", frontend_get_core_extension(ext, sizeof(ext))},
        {"history", st.history},
        {"can_restart", frontend_driver_can_restart()},
        {"record", st.drivers_set},
        {"midi", st.drivers_set},
        {"camera", st.drivers_set},
        {"location", st.drivers_set},
        {"d3d11", false},
        {"d3d12", false},
        {"windowed", video_driver_has_windowed()},
        {"reported_rate", video_driver_get_refresh_rate() > 0.0f},
        {"video_gl", std::string(config_get_ptr()->arrays.video_driver) == "gl"},
        {"display_server", false},
        {"brightness", frontend_driver_can_set_brightness()},
        {"cap5", video_driver_test_flag(5)},
        {"cap6", video_driver_test_flag(6)},
        {"cap7", video_driver_test_flag(7)},
        {"shaders", video_shader_any_supported()},
        {"haptic", false},
    };
    auto f = facts.find(c);
    // A misspelt condition fails the test instead of quietly dropping its row. The expectation
    // does not stop the function, hence the second check for end() before the value is read.
    EXPECT_NE(f, facts.end()) << "unknown condition " << c;
    return ok && f != facts.end() && f->second;
}

// Compares with a tolerance of one millionth of the expected value b, but never less than
// 0.000001. An expected 1048576 may be missed by about 1.05, an expected 0.5 by 0.000001. The
// arguments are not interchangeable, as b sets the scale.
bool near(double a, double b)
{
    return std::fabs(a - b) <= 1e-6 * std::max(1.0, std::fabs(b));
}

// A symbolic number of a golden file, resolved against the state the list was built in.
double symbol(const std::string &s)
{
    const settings_t *set = config_get_ptr();
    const cheat_manager_t *cm = cheat_manager_get();
    // The setting is counted in units of 1048576 while the entry's range is not: a step of 10
    // gives 10485760.
    if (s == "=buffer_step")
        return set->uints.rewind_buffer_size_step * 1048576.0;
    // The last valid index, so 3 cheats give 2. An empty list gives 0, where the plain subtraction
    // would give a bound of -1. The memory size and match count below are treated in the same way.
    if (s == "=cheats-1")
        return cm->size ? cm->size - 1.0 : 0.0;
    if (s == "=mask")
        return cheat_manager_search_size_mask(cm->working_cheat.memory_search_size);
    if (s == "=search_mask")
        return cheat_manager_search_size_mask(cm->search_bit_size);
    if (s == "=memory-1")
        return cm->total_memory_size ? cm->total_memory_size - 1.0 : 0.0;
    if (s == "=bit_mask")
        return cm->working_cheat.memory_search_size < 3 ? 255 : 0;
    if (s == "=matches-1")
        return cm->num_matches ? cm->num_matches - 1.0 : 0.0;
    // Everything else must be a plain number. An unknown word that begins with '=' makes std::stod
    // throw, which ends the test with an error instead of comparing against a made-up value.
    return std::stod(s);
}

// Turns the default cell of a text entry into the text it stands for. Quoted text is taken
// literally without its quotes, a word with '=' is looked up in the configuration, and anything
// else cannot match.
std::string default_text(const std::string &d)
{
    const settings_t *s = config_get_ptr();
    // The length check lets "" through as an empty text and keeps a lone quote character from
    // being taken for a quoted one.
    if (d.size() >= 2 && d.front() == '"')
        return d.substr(1, d.size() - 2);
    // Filled on the first call only, so it keeps the pointers of that moment. Later calls depend
    // on the settings object staying at the same address.
    static const std::map<std::string, const char *> paths = {
        {"=video_filter_dir", s->paths.video_filter_dir},
        {"=audio_filter_dir", s->paths.audio_filter_dir},
        {"=overlay_directory", s->paths.overlay_directory},
        {"=assets_directory", s->paths.assets_directory},
    };
    if (auto p = paths.find(d); p != paths.end())
        return p->second;
    if (d == "=default_menu")
        return config_get_default_menu();
    if (d == "=cores_url")
        return config_default_cores_url();
    if (d == "=assets_url")
        return config_default_assets_url();
    // The leading '?' makes the comparison fail for a word not handled above and shows that word
    // in the failure message.
    return "?" + d;
}

// Compares one built entry with its golden row: type, default, then range. The where text is the
// only hint to the row at fault, so callers put file, position and key into it. Failed comparisons
// do not stop the function, except for a range that is missing altogether.
void expect_row(const setting_entry_t &e, const golden_row &g, const std::string &where)
{
    EXPECT_STREQ(type_word(e.type), g.type.c_str()) << where;
    const std::string &d = g.def;
    if (d == "=current")
    {
        // The default must equal the value the entry holds now. This is compared for bool and uint
        // entries; with another type the word checks nothing.
        if (e.type == SETTING_TYPE_BOOL)
            EXPECT_EQ(e.default_value.boolean, *e.value.boolean) << where;
        else if (e.type == SETTING_TYPE_UINT)
            EXPECT_EQ(e.default_value.unsigned_integer, *e.value.unsigned_integer) << where;
    }
    else if (d == "=platform")
        EXPECT_EQ(std::string(e.default_value.string ? e.default_value.string : "")
                      .rfind("/platform/", 0),
                  0u)
            << where;
    else if (d != "-")
    {
        // The entry's type selects both the member of default_value to read and the way the cell
        // is parsed, so a cell that is no number throws for the numeric types.
        switch (e.type)
        {
            case SETTING_TYPE_BOOL:
                EXPECT_EQ(e.default_value.boolean, d == "1") << where;
                break;
            case SETTING_TYPE_INT:
                EXPECT_EQ(e.default_value.integer, std::stoi(d)) << where;
                break;
            case SETTING_TYPE_UINT:
                EXPECT_EQ(e.default_value.unsigned_integer, std::stoul(d)) << where;
                break;
            case SETTING_TYPE_SIZE:
                EXPECT_EQ(e.default_value.sizet, std::stoull(d)) << where;
                break;
            case SETTING_TYPE_FLOAT:
                EXPECT_TRUE(near(e.default_value.fraction, std::stod(d)))
                    << where << " " << e.default_value.fraction;
                break;
            default:
                // A null default counts as empty text, so a golden cell of "" accepts both.
                EXPECT_EQ(std::string(e.default_value.string ? e.default_value.string : ""),
                          default_text(d))
                    << where;
                break;
        }
    }
    if (g.range == "-")
    {
        // The absence of a range is checked as well, so a range added to an entry shows up until
        // its golden row states it.
        EXPECT_FALSE(e.flags & SETTING_FLAG_HAS_RANGE) << where;
        return;
    }
    std::stringstream ss(g.range);
    std::string lo, hi, step, mode;
    // Four parts separated by blanks, for instance "0 =cheats-1 1 both". The first three may be
    // symbols and go through symbol, which reads the cheat manager and configuration as they are
    // now; the state must not change between building the list and this check.
    ss >> lo >> hi >> step >> mode;
    // Stops here when the entry has no range, as its limits would then only add misleading
    // failures.
    ASSERT_TRUE(e.flags & SETTING_FLAG_HAS_RANGE) << where;
    EXPECT_TRUE(near(e.min, symbol(lo))) << where << " min " << e.min;
    EXPECT_TRUE(near(e.max, symbol(hi))) << where << " max " << e.max;
    EXPECT_TRUE(near(e.step, symbol(step))) << where << " step " << e.step;
    // The mode "none" enforces neither limit, "both" enforces the two, and any other word enforces
    // the minimum alone.
    EXPECT_EQ(e.enforce_min, mode != "none") << where;
    EXPECT_EQ(e.enforce_max, mode == "both") << where;
}

// The catalogue's entries split by group: top-level setting entries per group name and the nested
// groups (the per-user controls) by their names.
struct split_list
{
    // The pointers refer into the list given to split, so that list has to outlive this object.
    // Groups without entries of their own have no key here, though they do appear in order.
    std::map<std::string, std::vector<const setting_entry_t *>> entries;
    std::map<std::string, std::vector<const setting_entry_t *>> nested;
    // Names in the order the groups open, kept apart because the maps sort by name and would lose
    // it. A group that opens twice is listed twice.
    std::vector<std::string> order;
    std::vector<std::string> nested_order;
    std::map<std::string, const setting_entry_t *> group_entry;
};

// Walks the flat list once up to its SETTING_TYPE_NONE terminator and rebuilds the nesting from
// the opening and closing entries. The stack holds the names of the open groups, and its size
// tells a top-level entry (1) from a per-user one (2). Broken nesting is reported on the way.
split_list split(const setting_entry_t *list)
{
    split_list s;
    std::vector<std::string> stack;
    // Indexed by the number of open groups, so a nested group can have its own subgroup while the
    // one around it, at depth 1, is still open.
    bool in_subgroup[4] = {};
    for (const setting_entry_t *e = list; e->type != SETTING_TYPE_NONE; e++)
    {
        switch (e->type)
        {
            case SETTING_TYPE_GROUP:
                stack.push_back(e->name);
                (stack.size() == 1 ? s.order : s.nested_order).push_back(e->name);
                if (stack.size() == 1)
                    s.group_entry[e->name] = e;
                // Only two levels are expected: a group and the per-user groups inside it.
                EXPECT_LE(stack.size(), 2u) << e->name;
                break;
            case SETTING_TYPE_SUBGROUP:
                EXPECT_FALSE(stack.empty());
                EXPECT_FALSE(in_subgroup[stack.size()]) << "subgroup in subgroup " << e->name;
                in_subgroup[stack.size()] = true;
                // A subgroup has to name the group it lies in, which is the innermost open one.
                EXPECT_STREQ(e->group, stack.back().c_str());
                break;
            case SETTING_TYPE_END_SUBGROUP:
                EXPECT_TRUE(in_subgroup[stack.size()]);
                in_subgroup[stack.size()] = false;
                break;
            case SETTING_TYPE_END_GROUP:
                EXPECT_FALSE(stack.empty());
                // A group may end only after its subgroup has ended; otherwise the flag would stay
                // set and the next group at this depth would seem to start inside a subgroup.
                EXPECT_FALSE(in_subgroup[stack.size()]) << "group closed inside a subgroup";
                // The expectation above does not stop the walk, so popping needs its own guard
                // against a surplus closing entry.
                if (!stack.empty())
                    stack.pop_back();
                break;
            default:
                EXPECT_FALSE(stack.empty()) << e->name;
                if (stack.size() == 1)
                    s.entries[stack.back()].push_back(e);
                else if (stack.size() == 2)
                    s.nested[stack.back()].push_back(e);
                // Nested entries must name the nested group, not the one around it.
                if (!stack.empty())
                    EXPECT_STREQ(e->group, stack.back().c_str()) << e->name;
                break;
        }
    }
    EXPECT_TRUE(stack.empty()) << "groups left open";
    return s;
}

// Checks one top-level group in full: the golden rows whose conditions hold in st must match the
// built entries in number, order and content. An entry too many is thus reported just like a
// missing one.
void expect_group(const split_list &s, const group_info &g, const build_state &st,
                  const std::string &label)
{
    std::vector<golden_row> rows = read_golden(g.file);
    std::vector<golden_row> want;
    // The "=users" row is left out because no top-level entry corresponds to it; the per-user
    // groups land in nested and have their own test.
    for (const auto &r : rows)
        if (r.key != "=users" && condition_holds(r.cond, st))
            want.push_back(r);
    auto it = s.entries.find(g.name);
    // A group that was not built counts as having no entries, which is correct as long as none of
    // its rows is expected in this state.
    std::vector<const setting_entry_t *> got =
        it == s.entries.end() ? std::vector<const setting_entry_t *>{} : it->second;
    std::string where = label + " " + g.file;
    // Has to stop here on a difference, because the loop below indexes both lists with the same i.
    ASSERT_EQ(got.size(), want.size()) << where;
    for (size_t i = 0; i < want.size(); i++)
    {
        std::string at = where + " row " + std::to_string(i) + " " + want[i].key;
        EXPECT_STREQ(got[i]->name, want[i].key.c_str()) << at;
        expect_row(*got[i], want[i], at);
        EXPECT_STREQ(got[i]->parent_group, g.parent) << at;
    }
}

class SettingsCatalogue : public ::testing::Test
{
protected:
    void SetUp() override
    {
        fresh_settings();
        config_platform_t *p = config_platform_get();
        // Filled before config_set_defaults runs, so that defaults taken from the platform
        // directories begin with the prefix expect_row looks for under "=platform".
        for (int k = 0; k < CONFIG_DEFAULT_DIR_COUNT; k++)
            std::snprintf(p->dirs[k], sizeof(p->dirs[k]), "/platform/%d", k);
        config_set_defaults(config_frontend_get());
    }
    void TearDown() override
    {
        // Drops the cheat list that apply may have created, as later tests expect the cheat groups
        // to be absent.
        cheat_manager_free();
    }

    // Puts the program into the described state. The catalogue depends on these values when it is
    // built, so this comes before each built_list.
    static void apply(const build_state &st)
    {
        settings_t *s = config_get_ptr();
        std::snprintf(s->arrays.menu_driver, sizeof(s->arrays.menu_driver), "%s", st.menu.c_str());
        // One text for all four drivers: "null" means no driver, and any other name is enough for
        // the entries that depend on one to be built.
        const char *other = st.drivers_set ? "test" : "null";
        for (char *d : {s->arrays.record_driver, s->arrays.midi_driver, s->arrays.camera_driver,
                        s->arrays.location_driver})
            std::snprintf(d, 32, "%s", other);
        s->bools.history_list_enable = st.history;
        *input_driver_get_max_users_ptr() = st.users;
        if (st.cheats)
        {
            ASSERT_TRUE(cheat_manager_alloc_if_empty());
            ASSERT_TRUE(cheat_manager_realloc(3, 0));
        }
    }
};
} // namespace

TEST_F(SettingsCatalogue, EveryGroupMatchesItsTableUnderEachMenuDriver)
{
    for (const char *menu : {"zuviv", "vev", "ziva", "bitgui"})
    {
        build_state st;
        st.menu = menu;
        apply(st);
        // Built anew in each round, after apply, because the menu driver decides which rows exist.
        built_list built;
        split_list s = split(built.entries());
        for (const auto &g : groups)
            if (g.file && g.id != 8 && g.id != 9)
                expect_group(s, g, st, menu);
        // Without a cheat list the cheat editor and search are not built at all.
        EXPECT_EQ(s.entries.count("Cheat Details"), 0u);
        EXPECT_EQ(s.group_entry.count("Start or Continue Cheat Search"), 0u);
    }
}

TEST_F(SettingsCatalogue, OtherStatesChangeExactlyTheRowsTheirConditionsName)
{
    build_state st;
    st.drivers_set = true;
    // With a cheat list groups 8 and 9 are built too, so the loop below leaves no group out.
    st.cheats = true;
    st.history = false;
    // Fewer users than the default 5, so a row with the condition "users>=3" is expected in the
    // test above and must be missing here.
    st.users = 2;
    apply(st);
    built_list built;
    split_list s = split(built.entries());
    for (const auto &g : groups)
        if (g.file)
            expect_group(s, g, st, "other state");
}

TEST_F(SettingsCatalogue, GroupsComeInCallOrderWithTheirTexts)
{
    built_list built;
    split_list s = split(built.entries());
    std::vector<std::string> expected;
    for (const auto &g : groups)
        if (g.id != 8 && g.id != 9)
            expected.push_back(g.name);
    // Comparing the whole vectors catches a missing, an additional, a repeated and a misplaced
    // group alike.
    EXPECT_EQ(s.order, expected);
    // The group entries record the caller's parent text; some carry a label message and flags.
    for (const auto &g : groups)
    {
        auto it = s.group_entry.find(g.name);
        // Groups 8 and 9 are in the table but not in this list, since no cheat list exists here.
        if (it == s.group_entry.end())
            continue;
        EXPECT_STREQ(it->second->parent_group, "main_menu") << g.name;
    }
    EXPECT_EQ(s.group_entry["Video"]->label_msg, MSG_ID_KEY_VIDEO_SETTINGS);
    EXPECT_EQ(s.group_entry["Configuration"]->label_msg, 0u);
    EXPECT_TRUE(s.group_entry["Core"]->flags & SETTING_FLAG_ADVANCED);
    EXPECT_TRUE(s.group_entry["Logging"]->flags & SETTING_FLAG_ADVANCED);
    EXPECT_FALSE(s.group_entry["Saving"]->flags & SETTING_FLAG_ADVANCED);
}

TEST_F(SettingsCatalogue, EachUserHasANestedGroupWithItsControls)
{
    built_list built;
    split_list s = split(built.entries());
    std::vector<golden_row> rows = read_golden("01_user_input.txt");
    // Each of the 16 users has a group, and the loop below indexes nested_order by user, so the
    // count must be right first.
    ASSERT_EQ(s.nested_order.size(), 16u);
    for (unsigned u = 1; u <= 16; u++)
    {
        std::string group = std::to_string(u) + "_input_binds_list";
        EXPECT_EQ(s.nested_order[u - 1], group);
        const auto &got = s.nested[group];
        // Conditions are not evaluated for this file: every row is expected for every user.
        ASSERT_EQ(got.size(), rows.size()) << group;
        for (size_t i = 0; i < rows.size(); i++)
        {
            std::string key = rows[i].key;
            // The golden file holds one set of rows for all users, with %u in place of the number.
            // Each key must contain it, since replace throws when find returns npos.
            key.replace(key.find("%u"), 2, std::to_string(u));
            EXPECT_STREQ(got[i]->name, key.c_str()) << group;
            // Users are numbered from 1 in names but from 0 in index_offset, so the entries of
            // "3_input_binds_list" carry 2.
            EXPECT_EQ(got[i]->index_offset, u - 1) << key;
            expect_row(*got[i], rows[i], key);
            if (got[i]->type == SETTING_TYPE_BIND)
                EXPECT_STREQ(got[i]->parent_group, "settings") << key;
        }
    }
}

TEST_F(SettingsCatalogue, MessageEntriesNameThemselvesAndShowTexts)
{
    built_list built;
    std::map<std::string, int> names;
    for (const setting_entry_t *e = built.entries(); e->type != SETTING_TYPE_NONE; e++)
    {
        // Group, subgroup and closing entries have type numbers above the bind type, as the table
        // in type_word shows, and are not settings.
        if (e->type > SETTING_TYPE_BIND)
            continue;
        // Entries without a name are counted together under the empty name, so a second one is
        // reported as a duplicate below.
        names[e->name ? e->name : ""]++;
        // Entries with literal texts or without a label message have no message ids to check, but
        // their names were still counted above.
        if (e->literal_texts || !e->label_msg)
            continue;
        // The text of the label message is the setting's key, so a wrong id shows up as a
        // different name.
        EXPECT_STREQ(msg_text_get(e->label_msg), e->name) << e->label_msg;
        // The text "null" is taken as the sign that a message has no text of its own.
        EXPECT_STRNE(msg_text_get(e->text_msg), "null") << e->name;
        EXPECT_STRNE(e->short_description, "null") << e->name;
    }
    // The only names that stand twice: the cheat code (typed and plain), the byte order of the
    // cheat editor and of the search, and the recording folder of the recording and directory
    // groups (the last two pairs appear only with a cheat list and a record driver).
    const std::set<std::string> twice = {"cheat_code", "cheat_big_endian",
                                         "recording_output_directory"};
    for (const auto &n : names)
        if (!twice.count(n.first))
            EXPECT_EQ(n.second, 1) << n.first;
}

TEST_F(SettingsCatalogue, EveryScreenRowFindsItsSettingOrIsListedAsNeverBuilt)
{
    // Rows of the screens whose setting this program's catalogue never builds, with the reason.
    static const std::map<std::string, const char *> never = {
        {"video_ctx_scaling", "kept in the file, no entry"},
        {"video_notch_write_over", "no entry"},
        {"pal60_enable", "console video modes"},
        {"video_gamma", "console video modes"},
        {"soft_filter", "console video modes"},
        {"video_filter_flicker", "console video modes"},
        {"video_vi_width", "console video modes"},
        {"video_vfilter", "console video modes"},
        {"video_overscan_correction_top", "console video modes"},
        {"video_overscan_correction_bottom", "console video modes"},
        {"system_bgm_enable", "console system music"},
        {"audio_wasapi_exclusive_mode", "another platform's audio driver"},
        {"audio_wasapi_float_format", "another platform's audio driver"},
        {"audio_wasapi_sh_buffer_length", "another platform's audio driver"},
        {"audio_block_frames", "kept in the file, no entry"},
        {"input_small_keyboard_enable", "another platform's input"},
        {"input_icade_enable", "another platform's input"},
        {"keyboard_gamepad_mapping_type", "kept in the file, no entry"},
        {"input_touch_enable", "another platform's input"},
        {"input_prefer_front_touch", "another platform's input"},
        {"input_descriptor_label_show", "kept in the file, no entry"},
        {"input_descriptor_hide_unbound", "kept in the file, no entry"},
        {"input_bind_mode", "no entry"},
        {"input_block_timeout", "no entry"},
        {"ai_service_enable", "AI service not built"},
        {"ai_service_mode", "AI service not built"},
        {"ai_service_url", "AI service not built"},
        {"ai_service_pause", "AI service not built"},
        {"ai_service_source_lang", "AI service not built"},
        {"ai_service_target_lang", "AI service not built"},
        {"menu_show_load_disc", "no disc drive entries"},
        {"menu_show_dump_disc", "no disc drive entries"},
        {"menu_show_reboot", "no reboot on this platform"},
        {"menu_show_shutdown", "no shutdown on this platform"},
        {"content_show_video", "no video tab"},
        {"dudarozudi_menu_header_opacity", "no entry"},
        {"dudarozudi_menu_footer_opacity", "no entry"},
        {"desktop_menu_enable", "no desktop menu"},
        {"ui_companion_toggle", "no desktop menu"},
        {"sustained_performance_mode", "no entry"},
        {"cpu_perfpower_list", "no processor power list"},
        {"discord_allow", "no entry"},
        {"bluetooth_settings", "no Bluetooth screen"},
        {"wifi_settings", "no Wi-Fi screen action"},
        {"cheat_add_new_after", "list entries, not settings"},
        {"cheat_add_new_before", "list entries, not settings"},
        {"cheat_copy_after", "list entries, not settings"},
        {"cheat_copy_before", "list entries, not settings"},
        {"cheat_delete", "list entries, not settings"},
        {"video_shader_preset_save_as", "list entries, not settings"},
        {"video_shader_preset_save_global", "list entries, not settings"},
        {"video_shader_preset_save_core", "list entries, not settings"},
        {"video_shader_preset_save_parent", "list entries, not settings"},
        {"video_shader_preset_save_game", "list entries, not settings"},
        {"network_remote_user_1_enable",
         "the per-user rows are named network_remote_enable_user_p%u"},
    };
    // The names built in any state: each menu driver, with drivers, a cheat list and a record
    // driver.
    std::set<std::string> built_names;
    for (const char *menu : {"zuviv", "vev", "ziva", "bitgui"})
    {
        build_state st;
        st.menu = menu;
        st.drivers_set = st.cheats = true;
        apply(st);
        built_list built;
        // Collects the union over the four menu drivers, so a row counts as built when at least
        // one of them has it. Opening and closing entries are left out by their type.
        for (const setting_entry_t *e = built.entries(); e->type != SETTING_TYPE_NONE; e++)
            if (e->type <= SETTING_TYPE_BIND && e->name)
                built_names.insert(e->name);
    }
    // Rows whose setting the catalogue builds only under a condition this test cannot meet (a
    // windowed video driver, a capability, a platform service): the catalogue's own tables must
    // name them with that condition.
    std::set<std::string> conditional;
    // The condition itself is not evaluated here: a key counts as conditional as soon as one of
    // its golden rows has any condition.
    for (const auto &g : groups)
        if (g.file)
            for (const auto &r : read_golden(g.file))
                if (!r.cond.empty())
                    conditional.insert(r.key);
    std::ifstream in(std::string(QV_SOURCE_DIR) + "/tests/fixtures/settings/screen_rows.txt");
    ASSERT_TRUE(in.good());
    std::string line;
    int rows = 0;
    while (std::getline(in, line))
    {
        if (line.empty() || line[0] == '#')
            continue;
        // The key ends at the first tab. In a line without one, find returns npos and the whole
        // line is the key.
        std::string key = line.substr(0, line.find('\t'));
        rows++;
        if (never.count(key))
        {
            // Keeps the table above current: once the catalogue builds such a setting, its line
            // there must go.
            EXPECT_EQ(built_names.count(key), 0u) << key << " is built after all";
        }
        else if (!built_names.count(key))
        {
            // A row that is neither built nor listed above is accepted only when a golden file
            // gives it a condition. A key misspelt in the screen list ends up here and fails.
            EXPECT_EQ(conditional.count(key), 1u) << key;
        }
    }
    // Guards against a fixture that is empty or cut short, with which the loop would check little
    // or nothing and still pass.
    EXPECT_GT(rows, 400);
}
