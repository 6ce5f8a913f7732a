// The menu stack and its entries on a recording driver: appends, pops and flushes, entry views,
// titles, search terms, finding entries and the alphabetical jump points.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "../settings/settings_test_support.h"
#include "1_base/messages/messages.h"
#include "1_base/services/frontend_state.h"
#include "6_menu/lists/menu_list_builder.h"
#include "6_menu/menu_driver.h"
#include "6_menu/menu_entry_types.h"

namespace
{
// Collects driver callbacks as text lines in the order they arrive, so a test can compare a whole
// sequence of calls at once.
struct recorder
{
    std::vector<std::string> calls;
};
// The driver callbacks are lambdas without captures, stored as plain function pointers, so they
// can reach the log only through a global. It outlives each test, which is why SetUp empties it.
recorder g_rec;

// Starts from a zeroed driver, so hooks not set here stay null. A test that needs another hook,
// such as list_push or populate_entries, sets it on the fixture's own copy.
menu_driver_t recording_driver()
{
    menu_driver_t d{};
    // A missing menu label is logged as "-", but label goes straight into the string and must not
    // be null. The logged index is the entry's position within its own list, stack or entries.
    d.list_insert = [](void *, file_list *, const char *, const char *menu_label, const char *label,
                       size_t idx, unsigned)
    {
        g_rec.calls.push_back(std::string("insert ") + (menu_label ? menu_label : "-") + " " +
                              label + " " + std::to_string(idx));
    };
    d.list_free = [](file_list *, size_t idx, size_t)
    { g_rec.calls.push_back("free " + std::to_string(idx)); };
    d.list_cache = [](void *, unsigned, unsigned) { g_rec.calls.push_back("cache"); };
    d.navigation_set = [](void *, bool) { g_rec.calls.push_back("navigation_set"); };
    d.ident = "recorder";
    return d;
}

// Gives each test a new menu list on a recording driver, hung into the process-wide menu state.
// What a test changes in that state outlives the fixture, so SetUp and TearDown have to set it
// back.
class MenuStack : public ::testing::Test
{
protected:
    void SetUp() override
    {
        g_rec.calls.clear();
        driver_ = recording_driver();
        // The state keeps a pointer to driver_, a member of the fixture, so hooks changed on
        // driver_ during a test take effect at once. The pointer must be dropped before the
        // fixture goes away.
        menu_state_get_ptr()->menu_driver_ctx = &driver_;
        ms()->menu_list = menu_list_new(&driver_);
        ASSERT_NE(ms()->menu_list, nullptr);
        // Selection belongs to the shared state and would otherwise carry over from the test
        // before; push() stores it in each new level.
        ms()->selection_ptr = 0;
    }
    void TearDown() override
    {
        // The list is freed while driver_ still exists, since freeing is handed the driver. Only
        // then are both pointers in the state cleared.
        menu_list_free(&driver_, ms()->menu_list);
        ms()->menu_list = nullptr;
        menu_state_get_ptr()->menu_driver_ctx = nullptr;
        // Flushing the stack sets this flag, and it must not leak into the next test.
        ms()->entries_need_refresh = false;
    }
    static menu_state_t *ms()
    {
        return menu_state_get_ptr();
    }
    static file_list *stack()
    {
        return menu_entries_get_menu_stack_ptr();
    }
    static file_list *entries()
    {
        return menu_entries_get_selection_buf_ptr();
    }
    // Pushes a level whose directory pointer keeps the selection to go back to, as the list
    // pushes do.
    static void push(const char *label)
    {
        // The sixth argument is the directory pointer. Set selection_ptr before calling push: the
        // value is stored in the new level and comes back when that level is popped. A failed
        // assertion here leaves only this helper, not the calling test.
        ASSERT_TRUE(menu_entries_append(stack(), nullptr, label, 0, 0, ms()->selection_ptr, 0));
    }
    // Replaces the entry list. Each pair is a path and an entry type; the label is "item" for
    // every row, so tests using this helper tell rows apart by path.
    static void fill(const std::vector<std::pair<const char *, unsigned>> &rows)
    {
        menu_entries_request(MENU_ENTRIES_LIST_DEINIT, entries());
        for (const auto &r : rows)
            ASSERT_TRUE(menu_entries_append(entries(), r.first, "item", 0, r.second, 0, 0));
    }
    static menu_entry_callbacks_t *record(file_list *list, size_t i)
    {
        // The callback record hangs on the entry as untyped actiondata. Index i must be below the
        // list's size, as nothing is checked here.
        return (menu_entry_callbacks_t *)list->list[i].actiondata;
    }
    menu_driver_t driver_{};
};

TEST_F(MenuStack, AppendAnnouncesTheEntryWithTheMenuLabelAndRefusesMissingLabels)
{
    push("main_menu");
    fill({{"One", 0}, {"Two", 0}});
    // The first name in each line is the label on top of the stack. The pushed level already
    // counts as the top when it is announced, so main_menu appears as its own menu label.
    EXPECT_EQ(g_rec.calls,
              (std::vector<std::string>{"insert main_menu main_menu 0", "insert main_menu item 0",
                                        "insert main_menu item 1"}));
    EXPECT_FALSE(menu_entries_append(entries(), "x", nullptr, 0, 0, 0, 0));
    EXPECT_FALSE(menu_entries_append(nullptr, "x", "y", 0, 0, 0, 0));
    // Prepending shifts the existing rows down by one, so "One" moves from index 0 to 1. The new
    // first row must get its own callback record too.
    menu_entries_prepend(entries(), "Parent", "parent_directory", 0, ENTRY_TYPE_PARENT_DIRECTORY);
    ASSERT_EQ(entries()->size, 3u);
    EXPECT_STREQ(entries()->list[0].label, "parent_directory");
    EXPECT_NE(record(entries(), 0), nullptr);
    EXPECT_STREQ(entries()->list[1].path, "One");
}

TEST_F(MenuStack, FlushStopsAtTheLabelOrTheFirstLevelAndRestoresTheSelection)
{
    // The selections are set between pushes so that each level stores a different one: main_menu
    // 0, settings 4, video_settings 7. The final 2 is stored nowhere and must be gone after the
    // flush.
    push("main_menu");
    ms()->selection_ptr = 4;
    push("settings");
    ms()->selection_ptr = 7;
    push("video_settings");
    ms()->selection_ptr = 2;

    // Only video_settings lies above the target, so one level is popped and its stored 7 becomes
    // the selection.
    menu_list_flush_stack(&driver_, nullptr, ms(), ms()->menu_list, "settings", 0);
    ASSERT_EQ(stack()->size, 2u);
    EXPECT_STREQ(menu_entries_get_label(), "settings");
    EXPECT_EQ(ms()->selection_ptr, 7u);
    EXPECT_TRUE(ms()->entries_need_refresh);

    // With no matching label the flush runs down to the first level and stops there. Popping
    // settings brings back its stored 4.
    menu_list_flush_stack(&driver_, nullptr, ms(), ms()->menu_list, "not_on_the_stack", 0);
    ASSERT_EQ(stack()->size, 1u);
    EXPECT_STREQ(menu_entries_get_label(), "main_menu");
    EXPECT_EQ(ms()->selection_ptr, 4u);

    // The last level is never popped by the menu's own pop.
    size_t sel = 99;
    // 99 is a marker: when nothing is popped, the selection passed in must come back unchanged.
    menu_entries_pop_stack(&sel, true);
    EXPECT_EQ(stack()->size, 1u);
    EXPECT_EQ(sel, 99u);
}

TEST_F(MenuStack, EntriesFindTheirSettingByIdOrNameButPlaylistIdsNever)
{
    settings_test::fresh_settings();
    // The setting pointers in the entries point into this list, so it has to stay in scope for as
    // long as they are compared or read.
    settings_test::built_list list;
    push("video_settings");
    ASSERT_TRUE(menu_entries_append(entries(), nullptr, "video_scale_integer",
                                    MSG_ID_KEY_VIDEO_SCALE_INTEGER, 0, 0, 0));
    // This row gives only the name, no id, and must still reach the same setting as row 0.
    menu_entries_append_by_name(entries(), nullptr, "video_scale_integer", 0);
    // The playlist ids get no setting, whatever the catalogue holds under them.
    for (unsigned id :
         {(unsigned)MSG_ID_KEY_PLAYLIST_ENTRY, (unsigned)MSG_ID_KEY_VDB_ENTRY,
          (unsigned)MSG_ID_KEY_EXPLORE_ITEM, (unsigned)MSG_ID_KEY_PLAYLIST_COLLECTION_ENTRY})
        ASSERT_TRUE(menu_entries_append(entries(), "Game", "playlist_entry", id,
                                        ENTRY_TYPE_PLAYLIST_ENTRY, 0, 0));
    const void *want = list.find("video_scale_integer");
    ASSERT_NE(want, nullptr);
    EXPECT_EQ(record(entries(), 0)->setting, want);
    EXPECT_EQ(record(entries(), 1)->setting, want);
    // Rows 2 to 5 are the four playlist-type ids appended in the loop above.
    for (size_t i = 2; i < 6; i++)
        EXPECT_EQ(record(entries(), i)->setting, nullptr) << i;

    // The view of a setting entry shows the setting's display text and its value text.
    menu_entry_t e{};
    // The caller chooses which parts of the view are filled in; path and value are both asked for
    // here.
    e.path_enabled = e.value_enabled = true;
    menu_entry_get(&e, 0, 0, nullptr, true);
    EXPECT_STREQ(e.path, "Integer Scale");
    EXPECT_STRNE(e.value, "");
    EXPECT_EQ(e.spacing, 19u);
    EXPECT_EQ(e.enum_idx, (unsigned)MSG_ID_KEY_VIDEO_SCALE_INTEGER);
    // Empties the entries while the settings list they point into still exists; TearDown would run
    // only after that local is gone.
    menu_entries_request(MENU_ENTRIES_LIST_DEINIT, entries());
}

int g_value_calls;
const char *g_value_text;
// Stands in for an entry's value callback: s receives the value text and s2 the display name.
// g_value_text must be set before it is called. Each buffer is written only when its length is not
// zero, and calls are counted so a test can prove that none was made.
void value_cb(file_list *, unsigned *spacing, unsigned, unsigned, const char *, char *s, size_t len,
              const char *, char *s2, size_t len2)
{
    g_value_calls++;
    *spacing = 19;
    if (len)
        std::snprintf(s, len, "%s", g_value_text);
    if (len2)
        std::snprintf(s2, len2, "Shown Name");
}

TEST_F(MenuStack, ViewOfAPasswordShowsTheFixedMaskOnlyWhileSet)
{
    push("accounts_cheevos_list");
    ASSERT_TRUE(menu_entries_append(entries(), nullptr, "cheevos_password",
                                    MSG_ID_KEY_CHEEVOS_PASSWORD, 0, 0, 0));
    // Set after the append, because the callback record exists only once the entry does.
    record(entries(), 0)->cb_value_text = value_cb;
    struct row
    {
        const char *value;
        // The mask has eight asterisks for a 3-character value and for a much longer one, so it
        // does not give away the length. An empty value gives an empty mask, which tells "not set"
        // from "set".
        const char *mask;
    } rows[] = {{"abc", "********"}, {"a much longer secret text", "********"}, {"", ""}};
    for (const row &r : rows)
    {
        g_value_text = r.value;
        menu_entry_t e{};
        e.path_enabled = e.value_enabled = true;
        menu_entry_get(&e, 0, 0, nullptr, true);
        EXPECT_STREQ(e.password_value, r.mask) << r.value;
        EXPECT_STREQ(e.path, "Shown Name");
    }
    // Without the representation the stored path wins and no value is asked for.
    g_value_calls = 0;
    // A new view with value_enabled left false; the last argument switches the representation off.
    menu_entry_t e{};
    e.path_enabled = true;
    menu_entry_get(&e, 0, 0, nullptr, false);
    EXPECT_EQ(g_value_calls, 0);
}

int g_title_calls;
// Returns 1 to report a computed title. The counter shows whether the title was taken from the
// cache or asked for again.
int title_cb(const char *, const char *label, unsigned, char *s, size_t len)
{
    g_title_calls++;
    std::snprintf(s, len, "Title of %s", label);
    return 1;
}

// The result of menu_entries_get_title tells the cases apart: -1 with an empty stack, 0 when
// nothing new was computed, 1 when the title callback ran. Search terms belong to the level on top
// of the stack, so one must be pushed first.
TEST_F(MenuStack, TitleIsComputedOnceAndSearchTermsFollowIt)
{
    char buf[128] = "";
    EXPECT_EQ(menu_entries_get_title(buf, sizeof(buf)), -1);
    push("load_recent");
    EXPECT_EQ(menu_entries_get_title(buf, sizeof(buf)), 0);
    // The title callback is read from the stack level's own record, not from an entry's.
    record(stack(), 0)->cb_title = title_cb;
    g_title_calls = 0;
    EXPECT_EQ(menu_entries_get_title(buf, sizeof(buf)), 1);
    EXPECT_EQ(menu_entries_get_title(buf, sizeof(buf)), 0);
    EXPECT_EQ(g_title_calls, 1);
    EXPECT_STREQ(buf, "Title of load_recent");

    EXPECT_EQ(menu_search_terms_get(), nullptr);
    EXPECT_FALSE(menu_search_terms_push(""));
    // 100 characters are cut to 63 when stored. The duplicate check compares the cut form, so
    // pushing the same long text again is refused.
    std::string long_term(100, 'x');
    EXPECT_TRUE(menu_search_terms_push(long_term.c_str()));
    EXPECT_FALSE(menu_search_terms_push(long_term.c_str())) << "the cut duplicate";
    // Adds t1 to t7 to the long term, making the eight that fit; the next one is refused although
    // it is new.
    for (int i = 1; i < 8; i++)
        EXPECT_TRUE(menu_search_terms_push(("t" + std::to_string(i)).c_str()));
    EXPECT_FALSE(menu_search_terms_push("ninth"));
    ASSERT_NE(menu_search_terms_get(), nullptr);
    EXPECT_EQ(menu_search_terms_get()->search_term_count, 8u);
    EXPECT_EQ(std::strlen(menu_search_terms_get()->search_terms[0]), 63u);

    // 24 bytes hold 23 characters. "Recent" takes 6 and " > " takes 3, which leaves 14 for the
    // search term before the text is cut.
    char small[24] = "Recent";
    menu_entries_append_title_path(small, sizeof(small));
    EXPECT_STREQ(small, ("Recent > " + std::string(14, 'x')).c_str());
}

TEST_F(MenuStack, FindByLetterOrText)
{
    push("load_recent");
    // The rows fix the order of preference. Text at the start of a path beats an earlier match
    // inside one: "mi" picks Mission over Amiga. With inside matches only, the last one wins: "MI"
    // gives ymi2 at index 1, not xmi1. Case is ignored, parent and use-directory rows are skipped,
    // and empty text finds nothing.
    struct row
    {
        std::vector<std::pair<const char *, unsigned>> list;
        const char *text;
        bool found;
        size_t idx;
    } rows[] = {
        {{{"Music", 0}, {"Amiga", 0}}, "m", true, 0},
        {{{"Music", 0}, {"Amiga", 0}}, "mi", true, 1},
        {{{"Amiga", 0}, {"Mission", 0}, {"Admiral", 0}}, "mi", true, 1},
        {{{"xmi1", 0}, {"ymi2", 0}, {"zzz", 0}}, "MI", true, 1},
        {{{"Music", ENTRY_TYPE_PARENT_DIRECTORY}, {"Mars", 0}}, "m", true, 1},
        {{{"Music", ENTRY_TYPE_USE_DIRECTORY}, {"Amiga", 0}}, "mu", false, 0},
        {{{"Music", 0}}, "q", false, 0},
        {{{"Music", 0}}, "", false, 0},
    };
    for (const row &r : rows)
    {
        fill(r.list);
        // A start value that none of the rows expects, so an index that was never written cannot
        // pass as a hit.
        size_t idx = 77;
        EXPECT_EQ(menu_entries_find(r.text, &idx), r.found) << r.text;
        if (r.found)
        {
            EXPECT_EQ(idx, r.idx) << r.text;
        }
    }
    menu_entries_request(MENU_ENTRIES_LIST_DEINIT, entries());
}

TEST_F(MenuStack, JumpPointsAndSelectionClamp)
{
    push("deferred_rdb_entry_list");
    // A jump point is set at index 0, where the first letter rises and where directories give way
    // to other entries; the last index is added as the end point. For b, a, c the fall to "a"
    // gives no point, "c" gives 2, and the end gives 2 again. In the second row "alpha" gets a
    // point, although "a" is below "z", because the directories end there.
    struct row
    {
        std::vector<std::pair<const char *, unsigned>> list;
        std::vector<size_t> points;
    } rows[] = {
        {{{"b", 0}, {"a", 0}, {"c", 0}}, {0, 2, 2}},
        {{{"zeta", ENTRY_TYPE_DIRECTORY}, {"alpha", 0}, {"Beta", 0}, {"beta2", 0}}, {0, 1, 2, 3}},
        {{{"1up", 0}, {"\xc3\xa9t\xc3\xa9", 0}, {"~x", 0}, {"a", 0}}, {0, 2, 3}},
        {{{"only", 0}}, {0, 0}},
    };
    for (const row &r : rows)
    {
        fill(r.list);
        ASSERT_TRUE(menu_entries_request(MENU_ENTRIES_BUILD_SCROLL_INDICES, entries()));
        // Only the first index_size slots count; the rest of the array may hold points from an
        // earlier, longer list.
        std::vector<size_t> got(ms()->scroll.index_list,
                                ms()->scroll.index_list + ms()->scroll.index_size);
        EXPECT_EQ(got, r.points) << r.list[0].first;
    }

    // 26 rising letters twice over overflow the 57 points: the last slot ends as the end point.
    std::vector<std::string> names;
    // The letters run a to z twice and then a to h. Index 0 and each rise would make 26 + 25 + 7 =
    // 58 points, because the two falls back to "a", at 26 and 52, give none.
    for (int i = 0; i < 60; i++)
        names.push_back(std::string(1, (char)('a' + i % 26)));
    menu_entries_request(MENU_ENTRIES_LIST_DEINIT, entries());
    for (const std::string &n : names)
        menu_entries_append(entries(), n.c_str(), "item", 0, 0, 0, 0);
    // Drops the insert lines of the 60 appends, so the comparison below sees only what the request
    // itself triggers.
    g_rec.calls.clear();
    // Far past the 60 entries. Building the jump points must pull the selection back to the last
    // index, 59, and tell the driver once through navigation_set.
    ms()->selection_ptr = 200;
    menu_entries_request(MENU_ENTRIES_BUILD_SCROLL_INDICES, entries());
    EXPECT_EQ(ms()->scroll.index_size, 56u);
    EXPECT_EQ(ms()->scroll.index_list[55], 59u);
    EXPECT_EQ(ms()->selection_ptr, 59u);
    EXPECT_EQ(g_rec.calls, std::vector<std::string>{"navigation_set"});
    EXPECT_FALSE(menu_entries_request(MENU_ENTRIES_BUILD_SCROLL_INDICES, nullptr));
    menu_entries_request(MENU_ENTRIES_LIST_DEINIT, entries());
}

// A family is a range of type numbers starting at a base, and a member's index is its type minus
// that base. The shader parameters start at 186, so 697 is index 511, the last of them, and 698
// already belongs to the preset parameters, where 1209 is again index 511.
TEST(MenuEntryTypes, FamiliesEndAtTheirWidths)
{
    struct row
    {
        uint32_t type, base, width;
        bool member;
        uint32_t index;
    } rows[] = {
        {697, ENTRY_TYPE_SHADER_PARAMETER_BEGIN, ENTRY_TYPE_SHADER_PARAMETER_WIDTH, true, 511},
        {698, ENTRY_TYPE_SHADER_PARAMETER_BEGIN, ENTRY_TYPE_SHADER_PARAMETER_WIDTH, false, 0},
        {1209, ENTRY_TYPE_SHADER_PRESET_PARAMETER_BEGIN, ENTRY_TYPE_SHADER_PRESET_PARAMETER_WIDTH,
         true, 511},
        {1572, ENTRY_TYPE_MIXER_STREAM_VOLUME_BEGIN, ENTRY_TYPE_MIXER_STREAM_WIDTH, true, 20},
        {8234, ENTRY_TYPE_INPUT_DESC_KBD_BEGIN, ENTRY_TYPE_INPUT_DESC_KBD_WIDTH, true, 24},
        {7780, ENTRY_TYPE_CHEAT_BEGIN, ENTRY_TYPE_CHEAT_WIDTH, false, 0},
        {65535, ENTRY_TYPE_EXPLORE_VALUE, ENTRY_TYPE_EXPLORE_VALUE_WIDTH, false, 0},
        {65536, ENTRY_TYPE_CORE_OPTION_BEGIN, ENTRY_TYPE_CORE_OPTION_WIDTH, true, 0},
    };
    for (const row &r : rows)
    {
        // Set to 0 for each row, so a type outside the family must either leave it alone or write
        // 0.
        uint32_t index = 0;
        EXPECT_EQ(menu_entry_type_in_family(r.type, r.base, r.width, &index), r.member) << r.type;
        EXPECT_EQ(index, r.index) << r.type;
    }
    // The reverse direction, from index to type. Cheats start at 1780, so index 5999 gives 7779,
    // and 6000 is past the width and gives ENTRY_TYPE_NONE instead of a number from a neighbouring
    // range.
    EXPECT_EQ(menu_entry_type_member(ENTRY_TYPE_CHEAT_BEGIN, ENTRY_TYPE_CHEAT_WIDTH, 5999, "cheat"),
              7779u);
    EXPECT_EQ(menu_entry_type_member(ENTRY_TYPE_CHEAT_BEGIN, ENTRY_TYPE_CHEAT_WIDTH, 6000, "cheat"),
              (uint32_t)ENTRY_TYPE_NONE);
    EXPECT_EQ(menu_entry_type_member(ENTRY_TYPE_EXPLORE_VALUE, ENTRY_TYPE_EXPLORE_VALUE_WIDTH,
                                     55061, "explore"),
              (uint32_t)ENTRY_TYPE_NONE);
}
} // namespace

namespace
{
int g_pushes;
// A list_push hook that takes kind 99 by returning 0 and declines other kinds with -1, which sends
// them on to the builder. The count rises in both cases.
int push_kind_99(void *, void *, menu_list_info_t *, unsigned kind)
{
    g_pushes++;
    return kind == 99 ? 0 : -1;
}

// Adds a list request aimed at the entry buffer to the stack fixture, with one level already
// pushed so that the builder finds a current menu.
class ListBuilder : public MenuStack
{
protected:
    menu_list_info_t info_{};
    void SetUp() override
    {
        MenuStack::SetUp();
        push("main_menu");
        info_.list = entries();
    }
    void TearDown() override
    {
        // Releases the strings the request holds, so a test must give it heap copies, never
        // literals. The entries go next, and the base class frees the list that held them last.
        menu_list_info_free(&info_);
        menu_entries_request(MENU_ENTRIES_LIST_DEINIT, entries());
        MenuStack::TearDown();
    }
    std::vector<std::string> labels() const
    {
        std::vector<std::string> out;
        for (size_t i = 0; i < entries()->size; i++)
            out.push_back(entries()->list[i].label ? entries()->list[i].label : "");
        return out;
    }
};

TEST_F(ListBuilder, DriverListPushTakesTheKindWholeAndUnknownKindsLeaveTheList)
{
    fill({{"Kept", 0}});
    info_.list = entries();
    // The menu state points at driver_, so the builder sees this hook from the next call on.
    driver_.list_push = push_kind_99;
    g_pushes = 0;
    EXPECT_TRUE(menu_list_build(99, &info_, nullptr));
    EXPECT_EQ(g_pushes, 1);
    EXPECT_EQ(entries()->size, 1u) << "the builder did not run";
    // When the driver takes a kind, the flags stay as they were, and a later processing step has
    // nothing to do for it.
    EXPECT_FALSE(info_.need_push || info_.need_scroll_indices || info_.need_refresh);
    // The hook declines these kinds and the builder does not know them. That still counts as
    // success, with "Kept" (label "item") left in place.
    for (unsigned kind : {0u, 187u, 100000u})
    {
        EXPECT_TRUE(menu_list_build(kind, &info_, nullptr)) << kind;
        EXPECT_EQ(labels(), std::vector<std::string>{"item"}) << kind;
    }
    EXPECT_FALSE(menu_list_build(1, nullptr, nullptr));
}

TEST_F(ListBuilder, EchoKindsAppendWithoutClearingAndSetTheirFlags)
{
    fill({{"Kept", 0}});
    info_.list = entries();
    // strdup, because TearDown frees the request's strings through menu_list_info_free.
    info_.path = strdup("/roms");
    info_.label = strdup("video_font_path");
    info_.type = 4;
    info_.directory_ptr = 3;
    g_rec.calls.clear();
    ASSERT_TRUE(menu_list_build(MENU_LIST_SETTING_PATH_BROWSER, &info_, nullptr));
    EXPECT_EQ(labels(), (std::vector<std::string>{"item", "video_font_path"}));
    EXPECT_STREQ(entries()->list[1].path, "/roms");
    EXPECT_EQ(entries()->list[1].type, 4u);
    EXPECT_EQ(entries()->list[1].directory_ptr, 3u);
    EXPECT_TRUE(info_.need_navigation_clear);
    EXPECT_TRUE(info_.need_refresh);
    // The driver must be told to cache the old list before the new entry goes in, so "cache" has
    // to come ahead of the insert line.
    EXPECT_EQ(g_rec.calls.front(), "cache");

    // A zeroed request, with no path or label, still adds one entry and brings the list to 3. This
    // kind asks for a refresh but does not clear the navigation.
    menu_list_info_t plain{};
    plain.list = entries();
    ASSERT_TRUE(menu_list_build(MENU_LIST_KIND_186, &plain, nullptr));
    EXPECT_FALSE(plain.need_navigation_clear);
    EXPECT_TRUE(plain.need_refresh);
    EXPECT_EQ(entries()->size, 3u);

    // Kinds that build nothing leave the list untouched.
    for (unsigned kind : {19u, 79u, 142u, 167u})
    {
        menu_list_info_t none{};
        none.list = entries();
        EXPECT_TRUE(menu_list_build(kind, &none, nullptr));
        EXPECT_EQ(entries()->size, 3u) << kind;
    }
}

TEST_F(ListBuilder, PlaceholdersOfListsWithoutBuilderAndUnavailableKinds)
{
    struct row
    {
        unsigned kind;
        const char *placeholder;
        bool reset;
    } rows[] = {
        {MENU_LIST_DISC_INFORMATION, "no_entries_to_display", true},
        {MENU_LIST_DUMP_DISC, "no_entries_to_display", true},
        {MENU_LIST_BLUETOOTH_SETTINGS, "no_bt_devices_found", false},
    };
    for (const row &r : rows)
    {
        // The old row makes the clearing visible: after the build only the placeholder may be
        // left, unlike with the kinds that append.
        fill({{"Old", 0}});
        menu_list_info_t info{};
        info.list = entries();
        ASSERT_TRUE(menu_list_build(r.kind, &info, nullptr)) << r.kind;
        EXPECT_EQ(labels(), std::vector<std::string>{r.placeholder}) << r.kind;
        EXPECT_EQ(entries()->list[0].type, (unsigned)ENTRY_TYPE_NONE);
        // The two disc lists move the selection back to the top, while the Bluetooth list leaves
        // it where it is.
        EXPECT_EQ(info.need_selection_reset, r.reset) << r.kind;
        EXPECT_TRUE(info.need_push && info.need_scroll_indices) << r.kind;
    }
    // A kind whose builder is not available reports failure, so the caller does not process it.
    menu_list_info_t info{};
    info.list = entries();
    EXPECT_FALSE(menu_list_build(MENU_LIST_VIDEO_SETTINGS, &info, nullptr));
}

TEST_F(ListBuilder, ProcessSortsJumpsResetsAndPushes)
{
    menu_state_t *ms = menu_state_get_ptr();
    // Mixed case and out of order, so the sort has to ignore case to place "abc" before "ABD" and
    // "Mid" before "zed".
    fill({{"ABD", 0}, {"zed", 0}, {"abc", 0}, {"Mid", 0}});
    ms->selection_ptr = 2;
    info_.list = entries();
    info_.need_sort = true;
    info_.need_scroll_indices = true;
    info_.need_selection_reset = true;
    info_.need_push = true;
    info_.push_no_entries_notice = true;
    int populated = 0;
    // A lambda without captures can use a static but not the local counter, so the static pointer
    // carries the counter's address. It is set anew on every run, as the counter lives only as
    // long as the test body.
    static int *s_populated;
    s_populated = &populated;
    driver_.populate_entries = [](void *, const char *, const char *, unsigned)
    { (*s_populated)++; };
    EXPECT_TRUE(menu_list_process(&info_));
    std::vector<std::string> paths;
    for (size_t i = 0; i < entries()->size; i++)
        paths.push_back(entries()->list[i].path);
    EXPECT_EQ(paths, (std::vector<std::string>{"abc", "ABD", "Mid", "zed",
                                               "No Playlist Entries Available"}));
    EXPECT_EQ(entries()->list[4].type, (unsigned)ENTRY_TYPE_EMPTY_NOTICE);
    EXPECT_EQ(ms->selection_ptr, 0u);
    std::vector<size_t> got(ms->scroll.index_list, ms->scroll.index_list + ms->scroll.index_size);
    // Points at "abc" 0, "Mid" 2 and "zed" 3, then the end point 3. The end is 3 and not 4 because
    // the jump points are built after the sort but before the notice is added as row 4, so the
    // notice is never a jump target.
    EXPECT_EQ(got, (std::vector<size_t>{0, 2, 3, 3}));
    // need_push leads to exactly one populate call for the whole list, not one per entry.
    EXPECT_EQ(populated, 1);
}
} // namespace
