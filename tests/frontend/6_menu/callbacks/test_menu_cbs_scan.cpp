// The scan action on playlist entries and on remap entries.
#include <gtest/gtest.h>

#include "../lists/lists_fixture.h"
#include "1_base/configuration/configuration.h"
#include "1_base/configuration/input_binds.h"
#include "1_base/messages/messages.h"
#include "6_menu/callbacks/menu_cbs_families.h"
#include "6_menu/menu_entry_types.h"

namespace
{
using lists_test::ListTest;

// Calls the scan callback that the menu binds to an entry and checks what it changes in the
// settings and the input binds. The fixture puts the main menu on the stack; a test then appends
// entries, and their type, label and the list on top of the stack decide what a scan acts on. On a
// playlist entry it steps a thumbnail setting, on a remap entry it clears a mapping or a bind.
class CbsScan : public ListTest
{
protected:
    void SetUp() override
    {
        ListTest::SetUp();
        ASSERT_TRUE(
            menu_entries_append(stack(), nullptr, "main_menu", MSG_ID_KEY_MAIN_MENU, 0, 0, 0));
    }
    // Returns the position of the new last entry, which stays valid while entries are only
    // appended.
    static size_t add(const char *path, const char *label, unsigned type)
    {
        EXPECT_TRUE(menu_entries_append(entries(), path, label, 0, type, 0, 0));
        return entries()->size - 1;
    }
    static int scan(size_t i)
    {
        const file_list_item &item = entries()->list[i];
        auto *cbs = (const menu_entry_callbacks_t *)item.actiondata;
        // The -100 stands for an entry without a scan callback, so a missing one fails the checks
        // for 0 instead of crashing.
        return cbs->cb_scan ? cbs->cb_scan(item.path, item.label, item.type, i) : -100;
    }
};

TEST_F(CbsScan, PlaylistEntriesCycleTheThumbnailKind)
{
    settings_t *s = host_settings();
    size_t entry = add("game.z64", "playlist_entry", ENTRY_TYPE_PLAYLIST_ENTRY);
    struct
    {
        // A right value above 0 is the one that steps, and 3 wraps to 1, not to 0. With right at 0
        // the left value steps instead: 0 goes to 1 and 3 wraps to 1. For "bitgui" both stay.
        const char *ident;
        uint32_t right, left;
        uint32_t right_after, left_after;
    } const cases[] = {
        {"vev", 3, 0, 1, 0}, {"zuviv", 1, 2, 2, 2},  {"vev", 0, 0, 0, 1},
        {"vev", 0, 3, 0, 1}, {"bitgui", 3, 0, 3, 0},
    };
    for (const auto &c : cases)
    {
        driver_.ident = c.ident;
        s->uints.menu_thumbnails = c.right;
        s->uints.menu_left_thumbnails = c.left;
        EXPECT_EQ(scan(entry), 0);
        EXPECT_EQ(s->uints.menu_thumbnails, c.right_after) << c.ident << " " << c.right;
        EXPECT_EQ(s->uints.menu_left_thumbnails, c.left_after) << c.ident << " " << c.left;
    }
}

TEST_F(CbsScan, RemapEntriesOfAUsersControlsAreCleared)
{
    settings_t *s = host_settings();
    // The controls list of user 0: its entries carry the user as label, the slot by position.
    ASSERT_TRUE(menu_entries_append(stack(), "0", "deferred_remappings_port_list", 2110, 0, 0, 0));
    // These two rows fill positions 0 and 1, so the button row sits at 2 and the key row at 3.
    // Leaving one out would shift the slots that the scans clear.
    add(nullptr, "0", ENTRY_TYPE_REMAP_DEVICE_TYPE);
    add(nullptr, "0", ENTRY_TYPE_REMAP_ANALOG_DPAD_MODE);
    size_t first = add(nullptr, "0", ENTRY_TYPE_INPUT_DESC_BEGIN + 4);
    size_t key = add(nullptr, "0", ENTRY_TYPE_INPUT_DESC_KBD_BEGIN + 5);
    s->uints.input_remap_ids[0][4] = 7;
    s->uints.input_keymapper_ids[0][5] = 97;
    EXPECT_EQ(scan(first), 0);
    // 1024 marks a button as unmapped; 0 would not do, as it is a valid slot. Keys use 0 for that.
    EXPECT_EQ(s->uints.input_remap_ids[0][4], 1024u);
    // Position 3 is the second row of the display order: button 5.
    EXPECT_EQ(scan(key), 0);
    EXPECT_EQ(s->uints.input_keymapper_ids[0][5], 0);

    // Archives (type 19) scan into playlists; action entries have no scan.
    auto has_scan = [](size_t i)
    { return ((const menu_entry_callbacks_t *)entries()->list[i].actiondata)->cb_scan; };
    EXPECT_NE(has_scan(add("a.zip", "a.zip", 19)), nullptr);
    EXPECT_EQ(has_scan(add(nullptr, "x", ENTRY_TYPE_ACTION)), nullptr);
}
TEST_F(CbsScan, BindsOutsideTheUserListsAreFoundByTheirBaseName)
{
    // Outside a user's lists the entry's label names the bind of user 1.
    int bind = input_bind_desc_find("toggle_fast_forward");
    ASSERT_GE(bind, 0);
    // Index 0 is user 1. The key, button and axis are all set first, so that each reset shows.
    input_bind_t &b = input_binds_get(0)[bind];
    b.key = 'q';
    b.joykey = 3;
    b.joyaxis = 7;
    size_t entry = add(nullptr, "toggle_fast_forward", ENTRY_TYPE_INPUT_DESC_BEGIN);
    EXPECT_EQ(scan(entry), 0);
    EXPECT_EQ(b.key, 0u);
    EXPECT_EQ(b.joykey, NO_BTN);
    EXPECT_EQ(b.joyaxis, AXIS_NONE);
    // A label that names no bind clears nothing.
    b.key = 'q';
    EXPECT_EQ(scan(add(nullptr, "no_such_bind", ENTRY_TYPE_INPUT_DESC_BEGIN)), 0);
    EXPECT_EQ(b.key, (uint32_t)'q');
}
} // namespace
