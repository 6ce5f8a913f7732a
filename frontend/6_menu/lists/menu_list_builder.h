// The list builder: a build request names a list kind and the list to fill; menu_list_build
// fills it (the active menu driver first gets the chance to build it itself) and
// menu_list_process applies what the builder asked for: sorting, jump points, refresh, selection
// and the driver's view.
#ifndef MENU_MENU_LIST_BUILDER_H
#define MENU_MENU_LIST_BUILDER_H

#include <cstddef>
#include <cstdint>

#include <lists/file_list.h>

#include "6_menu/menu_list_info.h"

struct settings_t;

// Fills info->list for the kind. True when the list was handled (built, built by the driver, or a
// kind that builds nothing); false when the kind's builder failed or is not available, in which
// case the caller skips menu_list_process and reports failure.
bool menu_list_build(unsigned kind, menu_list_info_t *info, settings_t *settings);
// Applies the flags of info; always true.
bool menu_list_process(menu_list_info_t *info);
// Hands both to the folders below the lists (menu_list_set_builder_hooks; frontend_wire() calls
// it).
void menu_list_builder_install(void);

// The builders of the settings-list kinds, by kind: the number of entries appended to list.
// Answers -1 for a kind that is not a settings-list kind.
int menu_settings_list_build(unsigned kind, menu_list_info_t *info, settings_t *settings);
// The rows of the settings screens built since the last clear whose key names no label of the
// message catalogue, so that no state can ever show them: their count, with up to max of their
// keys.
size_t menu_settings_rows_unmatched(const char **keys, size_t max);
void menu_settings_rows_unmatched_clear(void);
// The rows built since the last clear that name a label but found no setting in the state they
// were built in (also cleared by the call above).
size_t menu_settings_rows_missing(const char **keys, size_t max);

#endif
