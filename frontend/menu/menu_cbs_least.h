// The OK binder of the families not built yet (see menu_cbs_least.cpp).
#ifndef MENU_MENU_CBS_LEAST_H
#define MENU_MENU_CBS_LEAST_H

#include <cstddef>

#include "menu/menu_driver.h"

// 0 when it bound a callback, non-zero when nothing matched.
int menu_cbs_bind_ok_by_label(menu_entry_callbacks_t *cbs, const char *label, const char *menu_label, unsigned type);

#endif
