// Entering and leaving the menu.
#ifndef QUORVANE_MENU_STATE_H
#define QUORVANE_MENU_STATE_H

void menu_state_enter(void);
void menu_state_leave(bool quiet);

#endif
