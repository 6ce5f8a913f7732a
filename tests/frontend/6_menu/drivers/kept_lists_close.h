// What closing content does to the menu of a game that ran from a list deeper than the main menu:
// the menu comes back with its lists kept (the driver is told not to lay them out again), then the
// stack drops to the main menu and the list left on top is rebuilt once.
#ifndef TESTS_MENU_DRIVERS_KEPT_LISTS_CLOSE_H
#define TESTS_MENU_DRIVERS_KEPT_LISTS_CLOSE_H

#include <gtest/gtest.h>

#include "6_menu/menu_driver.h"
#include "6_menu/menu_state.h"

inline void close_content_keeping_lists()
{
    menu_state_t *ms = menu_state_get_ptr();
    ms->prevent_populate = true;
    menu_list_flush_stack(ms->menu_driver_ctx, ms->menu_userdata, ms, ms->menu_list, "main_menu",
                          0);
    ASSERT_TRUE(menu_list_refresh_current());
    ms->entries_need_refresh = false;
}

#endif
