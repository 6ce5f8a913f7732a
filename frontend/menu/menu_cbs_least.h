// The entry callbacks and their binders as the menu core needs them until the menu's callback
// set is built. What is here: the default callbacks (cancel goes back one level, OK, LEFT, RIGHT
// and START act on the entry's setting through its handlers), OK binders for the quick menu and
// the content commands, and the generic list push of the quick menu. What is missing: every
// other binder (the calls below leave the record as it is). Titles, labels, scan, value texts,
// sub-labels, left and right are in menu/callbacks/.
#ifndef MENU_MENU_CBS_LEAST_H
#define MENU_MENU_CBS_LEAST_H

#include <cstddef>

#include "menu/menu_driver.h"

int menu_cbs_default_ok(const char *path, const char *label, unsigned type, size_t idx, size_t entry_idx);
int menu_cbs_default_cancel(const char *path, const char *label, unsigned type, size_t idx);
int menu_cbs_default_start(const char *path, const char *label, unsigned type, size_t idx, size_t entry_idx);
int menu_cbs_default_select(const char *path, const char *label, unsigned type, size_t idx, size_t entry_idx);
int menu_cbs_default_info(unsigned type, const char *label);
int menu_cbs_mixer_volume_start(const char *path, const char *label, unsigned type, size_t idx, size_t entry_idx);
int menu_cbs_core_option_select(const char *path, const char *label, unsigned type, size_t idx, size_t entry_idx);
int menu_cbs_path_select(const char *path, const char *label, unsigned type, size_t idx, size_t entry_idx);
int menu_cbs_achievement_info(unsigned type, const char *label);

// Binders: 0 when they bound a callback, non-zero when nothing matched.
int menu_cbs_bind_ok_by_label(menu_entry_callbacks_t *cbs, const char *label, const char *menu_label, unsigned type);
int menu_cbs_bind_ok_by_type(menu_entry_callbacks_t *cbs, const char *label, const char *menu_label, unsigned type);
int menu_cbs_bind_cancel(menu_entry_callbacks_t *cbs, unsigned type);
int menu_cbs_bind_start_by_label(menu_entry_callbacks_t *cbs, const char *label);
int menu_cbs_bind_start_by_type(menu_entry_callbacks_t *cbs, unsigned type);
int menu_cbs_bind_deferred_push(menu_entry_callbacks_t *cbs, const char *label, unsigned type);

#endif
