// How the OK binder of the outer entries reaches each family's actions: by label id (the
// catalogue's key ids, and ids that have no key of their own) and by entry type. Each answers
// null when it has none.
#ifndef MENU_CALLBACKS_MENU_CBS_OK_INTERNAL_H
#define MENU_CALLBACKS_MENU_CBS_OK_INTERNAL_H

#include <cstdint>

#include "6_menu/callbacks/menu_cbs_ok_more.h"

// The path of the list shown now ("" when it has none).
const char *menu_cbs_top_path(void);

menu_ok_fn menu_ok_remap_by_label(uint32_t id);
menu_ok_fn menu_ok_remap_by_type(unsigned type);

menu_ok_fn menu_ok_mixer_by_label(uint32_t id);
menu_ok_fn menu_ok_mixer_by_type(unsigned type);

menu_ok_fn menu_ok_playlist_by_label(uint32_t id);
menu_ok_fn menu_ok_playlist_by_type(unsigned type);

menu_ok_fn menu_ok_choice_by_label(uint32_t id);
menu_ok_fn menu_ok_choice_by_type(unsigned type);

#endif
