// List start-up and the content-actions binding shared by the vev and zuviv drivers. Neither uses
// any driver state.
#ifndef MENU_DRIVERS_VEV_SHARED_H
#define MENU_DRIVERS_VEV_SHARED_H

#include <cstddef>

#include "6_menu/menu_driver.h"

// Puts "main_menu" on the menu stack and builds the main menu into the selection buffer; true
// when the list was built and processed.
bool vev_lists_init(void *data);
// 0 for an entry without label id and for "content_actions" (whose deferred push it sets to
// vev_push_content_actions); -1 for every other label id.
int vev_bind_init(menu_entry_callbacks_t *cbs, const char *path, const char *label, unsigned type,
                  size_t idx);
// Builds the main menu (MENU_LIST_MAIN_MENU) and the load-content list (MENU_LIST_LOAD_CONTENT)
// into the info's list and answers 0; -1 for every other kind, which the list builder builds.
int vev_list_push(void *data, void *userdata, menu_list_info_t *info, unsigned kind);
// Builds the actions of the selected playlist entry; -1 when nothing was built.
int vev_push_content_actions(menu_list_info_t *info);

#endif
