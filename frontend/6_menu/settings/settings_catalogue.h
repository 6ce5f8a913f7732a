// The settings catalogue: which settings exist, in which order and group, with which value,
// default, range, texts and handlers. One call appends the entries of one group.
#ifndef MENU_SETTINGS_SETTINGS_CATALOGUE_H
#define MENU_SETTINGS_SETTINGS_CATALOGUE_H

#include "6_menu/settings/setting_entry.h"

enum settings_group_id_t : unsigned
{
    SETTINGS_GROUP_NONE = 0,
    SETTINGS_GROUP_MAIN_MENU = 1,
    SETTINGS_GROUP_DRIVERS,
    SETTINGS_GROUP_CORE,
    SETTINGS_GROUP_CONFIGURATION,
    SETTINGS_GROUP_LOGGING,
    SETTINGS_GROUP_SAVING,
    SETTINGS_GROUP_REWIND,
    SETTINGS_GROUP_CHEAT_DETAILS,
    SETTINGS_GROUP_CHEAT_SEARCH,
    SETTINGS_GROUP_CHEATS,
    SETTINGS_GROUP_VIDEO,
    SETTINGS_GROUP_CRT_SWITCHRES,
    SETTINGS_GROUP_AUDIO,
    SETTINGS_GROUP_INPUT,
    SETTINGS_GROUP_INPUT_TURBO_FIRE,
    SETTINGS_GROUP_INPUT_HOTKEY_BINDS,
    SETTINGS_GROUP_RECORDING,
    SETTINGS_GROUP_FRAME_THROTTLE,
    SETTINGS_GROUP_FRAME_TIME_COUNTER,
    SETTINGS_GROUP_ONSCREEN_DISPLAY,
    SETTINGS_GROUP_OVERLAY,
    SETTINGS_GROUP_MENU,
    SETTINGS_GROUP_MENU_FILE_BROWSER,
    SETTINGS_GROUP_MULTIMEDIA,
    SETTINGS_GROUP_UNUSED_25,
    SETTINGS_GROUP_ACCESSIBILITY,
    SETTINGS_GROUP_USER_INTERFACE,
    SETTINGS_GROUP_POWER_MANAGEMENT,
    SETTINGS_GROUP_WIFI,
    SETTINGS_GROUP_MENU_SOUNDS,
    SETTINGS_GROUP_PLAYLIST,
    SETTINGS_GROUP_CHEEVOS,
    SETTINGS_GROUP_CORE_UPDATER,
    SETTINGS_GROUP_NETPLAY,
    SETTINGS_GROUP_UNUSED_35,
    SETTINGS_GROUP_USER,
    SETTINGS_GROUP_USER_ACCOUNTS,
    SETTINGS_GROUP_USER_ACCOUNTS_CHEEVOS,
    SETTINGS_GROUP_USER_ACCOUNTS_YOUTUBE,
    SETTINGS_GROUP_USER_ACCOUNTS_TWITCH,
    SETTINGS_GROUP_USER_ACCOUNTS_FACEBOOK,
    SETTINGS_GROUP_DIRECTORY,
    SETTINGS_GROUP_PRIVACY,
    SETTINGS_GROUP_MIDI,
    SETTINGS_GROUP_MANUAL_CONTENT_SCAN,
    SETTINGS_GROUP_LAST = SETTINGS_GROUP_MANUAL_CONTENT_SCAN
};

// Appends the entries of one group; always true (an entry that finds no room is left out and
// logged). A null list address, array or info appends nothing.
bool settings_catalogue_append(settings_t *settings, frontend_globals_t *globals, unsigned group,
                               setting_entry_t **list, settings_list_info_t *info,
                               const char *parent_group);
// The controls of one user (0-15) as a nested group.
bool settings_append_user_input_options(setting_entry_t **list, settings_list_info_t *info,
                                        const char *parent_group, unsigned user);

#endif
