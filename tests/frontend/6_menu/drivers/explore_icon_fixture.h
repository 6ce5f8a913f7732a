// A small explore index for the menu drivers' icon tests.
#ifndef TESTS_MENU_DRIVERS_EXPLORE_ICON_FIXTURE_H
#define TESTS_MENU_DRIVERS_EXPLORE_ICON_FIXTURE_H

#include "1_base/services/host_config.h"
#include "6_menu/lists/menu_explore.h"
#include "6_menu/menu_driver.h"
#include "6_menu/menu_entry_types.h"
#include "6_menu/menu_state.h"

// An explore index whose first value entry shows system icon 555; the next one has none.
struct ExploreIconFixture
{
    ExploreIconFixture()
    {
        menu_state_t *ms = menu_state_get_ptr();
        saved = ms->menu_list;
        // The fixture works on a list of its own. The pointer to the one in place stays in `saved`
        // until the destructor puts it back.
        ms->menu_list = menu_list_new(&menu_driver_null);
        if (!ms->menu_list)
            return;
        menu_entries_append(menu_entries_get_menu_stack_ptr(), "", "explore_tab", 0,
                            ENTRY_TYPE_GOTO_EXPLORE, 0, 0);
        explore_list_build(menu_entries_get_selection_buf_ptr(), host_settings());
        if (explore_state_t *x = explore_state_get())
        {
            x->show_icons = 2;
            // A single element: index 0 answers 555 and index 1 lies past the end.
            x->icons.assign(1, 555);
        }
    }
    ~ExploreIconFixture()
    {
        // 555 is a made-up number, not a loaded texture, so it is dropped before explore_free()
        // can come across it.
        if (explore_state_t *x = explore_state_get())
            x->icons.clear();
        explore_free();
        menu_state_t *ms = menu_state_get_ptr();
        // Null when the constructor returned early; `saved` is put back either way.
        if (ms->menu_list)
            menu_list_free(&menu_driver_null, ms->menu_list);
        ms->menu_list = saved;
    }
    bool ready() const
    {
        // A constructor cannot return failure, so a test asks here, through the real lookup,
        // whether the setup took hold.
        return explore_get_entry_icon(ENTRY_TYPE_EXPLORE_VALUE) == 555;
    }
    menu_list_t *saved = nullptr;
};

#endif
