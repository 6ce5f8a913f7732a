// Entering and leaving the menu. With the null menu driver there is nothing to draw; the flags
// still switch so that the run loop pauses the core while the menu is up.
#include "quorvane/menu_state.h"

#include "quorvane/command.h"
#include "quorvane/frontend_state.h"

void menu_state_enter(void)
{
    frontend_state_t *st = frontend_state_get_ptr();
    if (st->menu_alive)
        return;
    st->menu_alive = true;
    st->key_event_cb_saved = st->key_event_cb;
    st->key_event_cb = nullptr;
    command_dispatch(COMMAND_MENU_PAUSE_CORE_APPLY, nullptr);
}

void menu_state_leave(bool quiet)
{
    (void)quiet;
    frontend_state_t *st = frontend_state_get_ptr();
    if (!st->menu_alive)
        return;
    st->menu_alive = false;
    st->key_event_cb = st->key_event_cb_saved;
    command_dispatch(COMMAND_MENU_PAUSE_CORE_APPLY, nullptr);
}
