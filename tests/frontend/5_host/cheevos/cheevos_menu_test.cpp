// The achievements list of the menu on a loaded game: sections and their headers, recent unlocks,
// progress, the empty-list entries, the hardcore pause menu and badge name checks.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include <features/features_cpu.h>
#include <lists/file_list.h>

#include "1_base/configuration/configuration.h"
#include "1_base/services/frontend_state.h"
#include "1_base/services/host_config.h"
#include "5_host/cheevos/cheevos.h"
#include "6_menu/menu_driver.h"

namespace
{

// Stands in for the core's system RAM. It sits at file scope because the two callbacks below are
// plain function pointers that get only an id and cannot reach the fixture. Tests steer triggers
// by writing bytes here.
std::vector<uint8_t> g_ram;

void *fake_memory_data(unsigned id)
{
    return id == VEXA_MEMORY_SYSTEM_RAM ? g_ram.data() : nullptr;
}
size_t fake_memory_size(unsigned id)
{
    // Size and pointer both come from the same vector, so they keep agreeing if SetUp's allocation
    // is changed.
    return id == VEXA_MEMORY_SYSTEM_RAM ? g_ram.size() : 0;
}

// 31 and 32 plain locked; 33 measures the byte at 0x20 against 10.
const char *kPatch = R"json({"Success":true,"PatchData":{"ID":5,"Title":"Game","ConsoleID":2,
  "Achievements":[
    {"ID":31,"MemAddr":"0xH0010=1","Title":"One","Description":"first","Points":5,"BadgeName":"00031","Flags":3},
    {"ID":32,"MemAddr":"0xH0011=1","Title":"Two","Description":"second","Points":5,"BadgeName":"00032","Flags":3},
    {"ID":33,"MemAddr":"M:0xH0020>=10","Title":"Three","Description":"third","Points":5,"BadgeName":"00033","Flags":3}
  ],"Leaderboards":[]}})json";

struct Row
{
    std::string path;
    std::string label;
    unsigned type;
};

// The cheevos state, settings and frontend state are process-wide, so SetUp puts them in a known
// condition and TearDown undoes the fakes; a test that touches further global state has to restore
// it itself.
struct CheevosMenu : ::testing::Test
{
    cheevos_state_t *cs = cheevos_state_get();
    file_list list{};

    void SetUp() override
    {
        // 8u << 20 is 8388608 bytes, all zero, so the conditions of 31 and 32 (a byte equal to 1)
        // are false and 33 measures 0 until a test writes to RAM.
        g_ram.assign(8u << 20, 0);
        frontend_state_t *st = frontend_state_get_ptr();
        st->core.vexa_get_memory_data = fake_memory_data;
        st->core.vexa_get_memory_size = fake_memory_size;
        settings_t *s = host_settings();
        s->bools.cheevos_enable = true;
        s->bools.cheevos_hardcore_mode_enable = false;
        s->bools.cheevos_test_unofficial = false;
        s->bools.cheevos_badges_enable = false;
        strcpy(s->arrays.cheevos_leaderboards_enable, "false");
        cheevos_unload();
        cs->token[0] = 0;
        cs->core_supports_achievements = true;
    }
    void TearDown() override
    {
        file_list_deinit(&list);
        cheevos_unload();
        frontend_state_t *st = frontend_state_get_ptr();
        st->core.vexa_get_memory_data = nullptr;
        st->core.vexa_get_memory_size = nullptr;
        host_settings()->bools.cheevos_enable = false;
        host_settings()->bools.cheevos_hardcore_mode_enable = false;
        cs->core_supports_achievements = true;
    }
    // Returns void because ASSERT_EQ needs that. A failed assertion leaves only this helper, and
    // the calling test carries on with its next line.
    void load()
    {
        ASSERT_EQ(cheevos_activate_patchdata(cs, kPatch), 0);
    }
    // Gives a pointer into the live patch data, so a test can edit the unlock state in place. Null
    // for an unknown id; callers dereference without checking, so pass only ids found in kPatch
    // after load().
    cheevos_achievement_t *ach(uint32_t id)
    {
        for (uint32_t i = 0; i < cs->patchdata.core_count; i++)
            if (cs->patchdata.core[i].id == id)
                return &cs->patchdata.core[i];
        return nullptr;
    }
    // Rebuilds the list from nothing on each call, dropping entries a test appended earlier. Rows
    // hold copies of the strings and stay usable after the next rebuild; a null path or label
    // becomes "".
    std::vector<Row> populate()
    {
        file_list_deinit(&list);
        list = file_list{};
        cheevos_menu_populate(&list, menu_entries_append);
        std::vector<Row> rows;
        for (size_t i = 0; i < list.size; i++)
            rows.push_back({list.list[i].path ? list.list[i].path : "",
                            list.list[i].label ? list.list[i].label : "", list.list[i].type});
        return rows;
    }
    std::vector<std::string> paths()
    {
        std::vector<std::string> out;
        for (const Row &r : populate())
            out.push_back(r.path);
        return out;
    }
    // The index is the entry's type minus 0x40000, not always its row: section headers use up an
    // index, the hardcore toggle does not. The returned bool is dropped, so out-of-range checks
    // call cheevos_menu_get_state directly.
    std::string state_text(unsigned index)
    {
        char buf[128];
        cheevos_menu_get_state(index, buf, sizeof(buf));
        return buf;
    }
};

TEST_F(CheevosMenu, NothingToShowWithoutALoadedGame)
{
    struct
    {
        const char *token;
        bool supports;
        const char *text;
        unsigned id;
    } cases[] = {
        {"", true, "Not logged in", 1893},
        {"abc", true, "No Achievements to Display", 1890},
        {"abc", false, "Cannot activate achievements using this core", 1896},
    };
    for (const auto &c : cases)
    {
        strcpy(cs->token, c.token);
        cs->core_supports_achievements = c.supports;
        std::vector<Row> rows = populate();
        ASSERT_EQ(rows.size(), 1u) << c.text;
        EXPECT_EQ(rows[0].path, c.text);
        EXPECT_EQ(rows[0].type, 0u);
        EXPECT_NE(rows[0].label, "null") << c.text;
        char buf[8];
        // The single row is a message, not an achievement, so even index 0 has no state.
        EXPECT_FALSE(cheevos_menu_get_state(0, buf, sizeof(buf)));
    }
}

TEST_F(CheevosMenu, SectionsHeadersRecentUnlocksAndProgress)
{
    load();
    // Only locked items: the list starts with them, no header.
    EXPECT_EQ(paths(), (std::vector<std::string>{"One", "Two", "Three"}));
    std::vector<Row> rows = populate();
    EXPECT_EQ(rows[0].type, 0x40000u);
    EXPECT_EQ(rows[0].label, "first");
    EXPECT_EQ(state_text(0), "Locked");
    char sub[8];
    ASSERT_TRUE(cheevos_menu_get_sublabel(1, sub, sizeof(sub)));
    EXPECT_STREQ(sub, "second");

    // Unlocked in softcore 9 minutes ago: recent; a second older one sits under Unlocked.
    int64_t now = cpu_features_get_time_usec();
    ach(31)->active = 2;
    // 540000000 microseconds back. The clock moves on before the list is built, and the spare
    // minute keeps the entry inside the recent window.
    ach(31)->unlock_time = now - 9 * 60 * 1000000LL;
    EXPECT_EQ(paths(), (std::vector<std::string>{"----- Recently Unlocked -----", "One",
                                                 "----- Locked -----", "Two", "Three"}));
    EXPECT_EQ(state_text(1), "Unlocked"); // still locked in hardcore
    // 600000001 microseconds back, just past ten minutes; further delay only makes it older, so
    // the result does not depend on timing.
    ach(31)->unlock_time = now - 10 * 60 * 1000000LL - 1;
    // Locked items come first again and so lose their header, while the Unlocked section behind
    // them gets one.
    EXPECT_EQ(paths(), (std::vector<std::string>{"Two", "Three", "----- Unlocked -----", "One"}));

    // The measured trigger at 8 of 10 goes to Almost There with its percentage.
    g_ram[0x20] = 8;
    // The byte is set before these frames run so that the trigger can measure it. 8 is below the
    // target of 10, so 33 stays locked, at 8 * 100 / 10 = 80 percent.
    for (int i = 0; i < 3; i++)
        cheevos_do_frame();
    EXPECT_EQ(paths(),
              (std::vector<std::string>{"----- Almost There -----", "Three", "----- Locked -----",
                                        "Two", "----- Unlocked -----", "One"}));
    EXPECT_EQ(state_text(1), "Locked - 80%");
    EXPECT_EQ(state_text(0), ""); // a header has no value text
    EXPECT_FALSE(cheevos_menu_get_state(99, sub, sizeof(sub)));
}

TEST_F(CheevosMenu, HardcoreEntries)
{
    host_settings()->bools.cheevos_hardcore_mode_enable = true;
    cheevos_menu_add_hardcore_entries(&list, menu_entries_append);
    EXPECT_EQ(list.size, 0u); // nothing loaded
    load();
    // Appends to the same list without clearing it, so a size of 2 also confirms that the call
    // before load() added nothing.
    cheevos_menu_add_hardcore_entries(&list, menu_entries_append);
    ASSERT_EQ(list.size, 2u);
    EXPECT_STREQ(list.list[0].path, "Cancel Pause Achievements Hardcore Mode");
    EXPECT_EQ(list.list[0].type, 150u);
    EXPECT_STREQ(list.list[1].path, "Pause Achievements Hardcore Mode");
    EXPECT_EQ(list.list[1].type, 171u);
    // The achievements list starts with the toggle while hardcore is on.
    std::vector<Row> rows = populate();
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(rows[0].path, "Pause Achievements Hardcore Mode");
    EXPECT_EQ(rows[0].type, 171u);
    // Unlocked only in softcore: still Locked in hardcore, labelled Unlocked.
    ach(31)->active = 2;
    rows = populate();
    // The toggle plus three achievements, with no section header: in hardcore, 31 still counts as
    // locked and keeps its place before 32 and 33.
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[1].path, "One");
    // Second row, yet the first achievement index, which is why its state is read with 0 below.
    EXPECT_EQ(rows[1].type, 0x40000u);
    EXPECT_EQ(state_text(0), "Unlocked");
}

TEST_F(CheevosMenu, BadgeNamesThatCouldLeaveTheDirectoryGiveNothing)
{
    for (const char *name :
         {"..", "../x", "a/b", "a\\b", "", "0123456789012345678901234567890123456789"})
    {
        // Starts non-zero so that the check for 0 proves the call cleared the output when it
        // refused the name.
        uintptr_t tex = 77;
        EXPECT_FALSE(cheevos_get_badge_texture(name, false, &tex)) << name;
        EXPECT_EQ(tex, 0u) << name;
    }
}

} // namespace

// The help screen of an achievement (its info action) shows that achievement's description;
// an index past the list closes the screen.
TEST_F(CheevosMenu, TheDescriptionScreenShowsTheChosenAchievement)
{
    load();
    std::vector<Row> rows = populate();
    unsigned index = 0;
    bool found = false;
    for (const Row &r : rows)
        if (r.path == "Two" && r.type >= 0x40000)
        {
            // "Two" has type 0x40001, giving index 1. The type test above keeps the unsigned
            // subtraction from wrapping.
            index = r.type - 0x40000;
            found = true;
        }
    // Without this, a missing row would leave index at 0 and the screen would be checked against
    // the wrong achievement.
    ASSERT_TRUE(found);
    menu_dialog_t *dialog = menu_dialog_get_ptr();
    dialog->current_type = MENU_HELP_CHEEVOS_DESCRIPTION;
    dialog->cheevo_index = index;
    char text[8192] = "";
    // 0 means the screen stays open with its text filled in; 1, as for index 999 below, means it
    // closes.
    EXPECT_EQ(menu_help_text_build(dialog, text, sizeof(text), 0), 0);
    EXPECT_STREQ(text, "second");
    dialog->cheevo_index = 999;
    EXPECT_EQ(menu_help_text_build(dialog, text, sizeof(text), 0), 1);
    // The dialog is shared beyond this fixture and TearDown does not reset it, so the help type is
    // cleared here.
    dialog->current_type = MENU_HELP_NONE;
}
