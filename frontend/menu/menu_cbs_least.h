// The binders of the families not built yet (see menu_cbs_least.cpp).
#ifndef MENU_MENU_CBS_LEAST_H
#define MENU_MENU_CBS_LEAST_H

#include <cstddef>

#include "menu/menu_driver.h"

// Binders: 0 when they bound a callback, non-zero when nothing matched.
int menu_cbs_bind_ok_by_label(menu_entry_callbacks_t *cbs, const char *label, const char *menu_label, unsigned type);
int menu_cbs_bind_scan(menu_entry_callbacks_t *cbs, unsigned type);
int menu_cbs_bind_left(menu_entry_callbacks_t *cbs, const char *label, unsigned type, const char *menu_label);
int menu_cbs_bind_right(menu_entry_callbacks_t *cbs, const char *label, unsigned type, const char *menu_label);
int menu_cbs_bind_get_value(menu_entry_callbacks_t *cbs, const char *label, unsigned type);
int menu_cbs_bind_title(menu_entry_callbacks_t *cbs, const char *label, unsigned type);
int menu_cbs_bind_label(menu_entry_callbacks_t *cbs);
int menu_cbs_bind_sublabel(menu_entry_callbacks_t *cbs, const char *path, const char *label, unsigned type,
                           size_t idx);

#endif
