// The entry callbacks: the binders that fill an entry's callbacks record and the callbacks other
// parts of the menu call directly.
#ifndef MENU_CALLBACKS_MENU_CBS_H
#define MENU_CALLBACKS_MENU_CBS_H

#include <cstddef>
#include <cstdint>

#include "6_menu/lists/menu_shared_state.h"
#include "6_menu/menu_driver.h"

// The list pushes' picks (menu_cbs_state_get) are the lists' record (menu_shared_state.h).

// Binders: 0 when they bound a callback, -1 when nothing matched (or no record was given).
int menu_entry_bind_ok_by_label(menu_entry_callbacks_t *cbs, const char *label);
int menu_entry_bind_ok_by_type(menu_entry_callbacks_t *cbs, const char *label,
                               const char *menu_label, unsigned type);
int menu_entry_bind_cancel(menu_entry_callbacks_t *cbs, unsigned type);
int menu_entry_bind_start_by_label(menu_entry_callbacks_t *cbs);
int menu_entry_bind_start_by_type(menu_entry_callbacks_t *cbs, unsigned type);
int menu_entry_bind_deferred_push(menu_entry_callbacks_t *cbs, const char *label, unsigned type);
int menu_entry_bind_deferred_push_by_label(menu_entry_callbacks_t *cbs, const char *label);

// Defaults bound before each family's binder.
int entry_ok_default(const char *path, const char *label, unsigned type, size_t idx,
                     size_t entry_idx);
int entry_cancel_default(const char *path, const char *label, unsigned type, size_t idx);
int entry_start_default(const char *path, const char *label, unsigned type, size_t idx,
                        size_t entry_idx);
int entry_select_default(const char *path, const char *label, unsigned type, size_t idx,
                         size_t entry_idx);
int entry_info_default(unsigned type, const char *label);
int entry_push_default(menu_list_info_t *info);

// Start on the lock entry of the core information list: the entry's path is the core library.
int entry_start_core_unlock(const char *path, const char *label, unsigned type, size_t idx,
                            size_t entry_idx);

// Opens a list for a push action id (1-164): 0 when the level was built and shown, -1 otherwise.
int entry_ok_push_list(const char *path, const char *start_path, const char *label, unsigned type,
                       size_t idx, size_t entry_idx, unsigned action);

// Opens the help screen level over the current list (its entries stay).
int menu_cbs_push_info_screen(const char *label, unsigned type, size_t idx);

// The content-load OK actions.
int entry_ok_file_load(const char *path, const char *label, unsigned type, size_t idx,
                       size_t entry_idx);
int entry_ok_open_with_viewer(const char *path, const char *label, unsigned type, size_t idx,
                              size_t entry_idx);
int entry_ok_remove_playlist_entry(const char *path, const char *label, unsigned type, size_t idx,
                                   size_t entry_idx);

// The default action of an entry: the action goes to the setting of the selected entry of the
// current list (by the menu's selection, not the position a caller passes); entries without a
// setting do nothing, and the handlers' -1 becomes 0.
int menu_cbs_selected_setting_action(unsigned type, unsigned action);

// The label message ids the binders' tables name (for checks against the catalogue).
const uint32_t *menu_cbs_ok_table_ids(size_t *count);
const uint32_t *menu_cbs_push_table_ids(size_t *count);

// Splits "a|b|c" at every bar, keeping empty fields; at most max fields, the rest stays in the
// last.
size_t menu_cbs_split_bar(const char *text, char fields[][4096], size_t max);

#endif
