// The builders behind menu_list_build: the setting-group append, the settings screens and small
// fixed lists of the settings builder, the drop-downs and the lists the builder fills itself.
#ifndef MENU_MENU_LISTS_H
#define MENU_MENU_LISTS_H

#include <cstddef>
#include <cstdint>

#include <lists/file_list.h>

#include "6_menu/lists/menu_list_builder.h"
#include "6_menu/menu_entry_types.h"
#include "6_menu/menu_state.h"

struct playlist_t;
struct setting_entry_t;

// Filters of menu_list_append_setting_group: which records of a walk are appended.
enum menu_setting_filter : unsigned
{
    MENU_SETTING_FILTER_GROUP_ALL = 0,
    MENU_SETTING_FILTER_GROUPS = 1,
    MENU_SETTING_FILTER_ACTION = 2,
    MENU_SETTING_FILTER_INT = 3,
    MENU_SETTING_FILTER_UINT = 4,
    MENU_SETTING_FILTER_BOOL = 5,
    MENU_SETTING_FILTER_FLOAT = 6,
    MENU_SETTING_FILTER_BIND = 7,
    MENU_SETTING_FILTER_GROUPS_IN_GROUP = 8,
    MENU_SETTING_FILTER_STRING = 9,
    MENU_SETTING_FILTER_PATH = 10,
    MENU_SETTING_FILTER_STRING_OPTIONS = 11,
    MENU_SETTING_FILTER_HEX = 12,
    MENU_SETTING_FILTER_DIR = 13,
    MENU_SETTING_FILTER_EVERYTHING = 14,
    MENU_SETTING_FILTER_SIZE = 15
};

// Appends entries for settings records starting at `start`, as the filter says. With
// label_id_flag each entry gets label_id; otherwise the entry finds its setting by name and
// label_id (when not 0) gives its type. 0 when at least one entry was appended, else -1 (after
// appending "No Settings Found" when add_not_found is set).
int menu_list_append_setting_group(file_list *list, unsigned filter, bool add_not_found,
                                   setting_entry_t *start, unsigned label_id, bool label_id_flag);
// The entry type a settings record is shown with.
unsigned menu_setting_entry_type(const setting_entry_t *s);

// A value the lists test, by configuration key (else by setting name): a switch, a number, a text.
// A key that names nothing reads as off, 0 and empty.
bool menu_setting_on(const char *key);
unsigned menu_setting_uint(const char *key);
const char *menu_setting_text(const char *key);

// True when needle occurs in hay, ignoring the case of A-Z.
bool menu_text_contains_nocase(const char *hay, const char *needle);
// True when every non-empty search term of the top list occurs in text, ignoring case.
bool menu_search_terms_match(const char *text);

// The message id whose label key is `key`; 0 when the catalogue has none.
uint32_t menu_msg_id_of_key(const char *key);

// A list being filled and the number of entries added to it.
struct menu_list_filler
{
    file_list *list;
    int count = 0;

    // A fixed entry (menu_list_append_fixed), by default an action.
    void fixed(const char *key, const char *text, unsigned type = ENTRY_TYPE_ACTION);
    // An entry as it stands.
    void add(const char *path, const char *label, unsigned id, unsigned type,
             size_t directory_ptr = 0);
    // A settings row: the setting of the key's label id, accepted by the filter.
    void setting(const char *key, unsigned filter);
    // The placeholder of a list that received nothing.
    void none(const char *key, const char *text, unsigned type);
};

// Drop-downs, kinds 1 to 14: the number of entries appended.
int menu_dropdown_list_build(unsigned kind, menu_list_info_t *info, settings_t *settings);

// The lists the builder fills itself. *handled is false for a kind that is not one of them;
// otherwise the answer is menu_list_build's.
bool menu_own_list_build(unsigned kind, menu_list_info_t *info, settings_t *settings,
                         bool *handled);

// Appends one entry per line of an index text; `sorted` appends and sorts, otherwise the lines
// are prepended (so they end in reverse order). Lines that are absolute paths or climb with ".."
// are left out. The number of entries added.
int menu_list_from_index_text(file_list *list, const char *text, size_t len, const char *label,
                              unsigned type, bool sorted);
// Keeps the last downloaded index text for the index-text lists.
void menu_index_text_set(const char *text, size_t len);

#endif

// Appends an entry of a fixed row: label key `key` with its label id, the catalogue's display
// text of the key (or `text` when the catalogue has none) and the entry type. True when added.
bool menu_list_append_fixed(file_list *list, const char *key, const char *text, unsigned type);

// One netplay host of the lobby.
struct menu_netplay_room
{
    const char *username;
    const char *country; // two letters, or empty
    int host_method;     // 3: relayed through a tunnel server
    bool lan;
};

// The subsystem entries of a core's subsystem table; the number added.
int menu_list_parse_subsystems(const struct vexa_subsystem_info *subsystems, unsigned count,
                               file_list *list);
// True when the running core declares at least one subsystem.
bool menu_subsystem_count_nonzero(void);
// Clears the list and appends the netplay actions and one entry per lobby room; the number added.
int menu_list_parse_netplay(file_list *list, const menu_netplay_room *rooms, size_t count);

// The file-browser mode: what a browser is choosing (0-9), set by the entries that open one.
unsigned file_browser_mode_get(void);
void file_browser_mode_set(unsigned mode);
void file_browser_mode_reset(void);

// Fills a file-browser list from info->path, info->extensions and info->type_default.
void menu_list_parse_file_browser(menu_list_info_t *info, unsigned kind, bool show_hidden,
                                  bool media_player, bool image_viewer, bool filter_supported);
// Fills the core browser; core_dirs are the folders of installed cores also listed (may be
// none). The number of items, 1 after a drive entry or an error item.
int menu_list_parse_load_core(menu_list_info_t *info, bool show_hidden,
                              const char (*core_dirs)[4096], unsigned core_dir_count);

// The file-browser and core-list kinds of the builder; *handled as for menu_own_list_build.
bool menu_file_list_build(unsigned kind, menu_list_info_t *info, settings_t *settings,
                          bool *handled);

// The core lists: cores for a content file, installed cores, a core's backups, the core-option
// override actions. Each answers the number of items appended.
int menu_list_parse_supported_cores(menu_list_info_t *info, const char *content_path,
                                    uint32_t other_id, uint32_t current_id);
int menu_list_parse_core_manager(menu_list_info_t *info);
int menu_list_parse_core_backups(menu_list_info_t *info, bool restore);
int menu_list_parse_core_option_override(menu_list_info_t *info);

// The Quick Menu of the running content; for_entry_actions when built as a playlist entry's
// actions. The number of entries, 0 with the dummy core.
int menu_list_parse_quick_menu(file_list *list, settings_t *settings, bool for_entry_actions);
// The disc control list: the number of entries, 0 without disk control.
int menu_list_parse_disc_control(file_list *list);
// The actions of the selected entry of the current menu playlist (the Quick Menu when it is the
// running content); -1 without a playlist.
int menu_list_parse_playlist_entry_actions(menu_handle_t *menu, settings_t *settings,
                                           menu_list_info_t *info);

// The information screens: the Information menu, a core's information, the system information
// and a content's information. Each answers the number of items appended.
int menu_list_parse_information_menu(file_list *list);
int menu_list_parse_core_info(menu_list_info_t *info);
int menu_list_parse_system_info(file_list *list);
int menu_list_parse_content_info(menu_handle_t *menu, menu_list_info_t *info);
// The system information's power text for a state (0-4) and a charge percentage.
void menu_power_text(int state, int percent, char *out, size_t size);
// The memory line for total and used bytes; false when it is not shown.
bool menu_memory_line(uint64_t total, uint64_t used, char *out, size_t size);

// Whether the entry of the current menu playlist whose actions were opened last is the content
// that runs: its actions are then the Quick Menu.
bool menu_playlist_entry_is_running(const menu_handle_t *menu);
// Whether the menu stack holds a Quick Menu: the Quick Menu's own level, or the actions of the
// running content's playlist entry (a game started from a playlist keeps its entry's level, which
// becomes the Quick Menu, with the playlist's tab still chosen in a driver's tabs).
bool menu_entries_stack_holds_quick_menu(void);

// The current menu playlist (menu_playlist_get_cached) is read by the lists opened from a
// playlist entry.
// Makes the playlist at path the current menu playlist (none when it cannot be made).
void menu_list_load_playlist(menu_handle_t *menu, settings_t *settings, const char *path,
                             bool sort);
// Appends one item per shown entry of the playlist; counts them in info->entry_count.
int menu_list_parse_playlist(menu_list_info_t *info, playlist_t *playlist, settings_t *settings,
                             const char *list_name, bool is_playlist);
// Frees the current menu playlist (unless another owner keeps it).
void menu_playlist_release(void);
// Installs a playlist as the current menu playlist; one whose `external` flag is set stays its
// owner's and is never freed here.
void menu_playlist_install(playlist_t *playlist);
// The playlist collection (files only: the bare file list); the number of items.
int menu_list_parse_playlist_collection(menu_list_info_t *info, settings_t *settings,
                                        bool files_only);
int menu_list_parse_playlist_manager(menu_list_info_t *info, settings_t *settings);
bool menu_list_parse_playlist_manager_settings(menu_handle_t *menu, settings_t *settings,
                                               menu_list_info_t *info, const char *playlist_path);
int menu_list_parse_pl_thumbnails_updater(menu_list_info_t *info, settings_t *settings);
// The lists opened from playlists; *handled as for menu_own_list_build.
bool menu_playlist_list_build(unsigned kind, menu_list_info_t *info, settings_t *settings,
                              bool *handled);

// The input drop-downs: a port's device type and device index, a pad button's remap and a
// keyboard key's remap. Each answers the number of items (1 with "No Entries to Display").
int menu_list_parse_dropdown_device_type(menu_list_info_t *info, settings_t *settings);
int menu_list_parse_dropdown_device_index(menu_list_info_t *info, settings_t *settings);
int menu_list_parse_dropdown_input_description(menu_list_info_t *info, settings_t *settings);
int menu_list_parse_dropdown_input_description_kbd(menu_list_info_t *info, settings_t *settings);

// The keyboard key-name table: row i (0-136) gives its key code and name; false past the end.
bool menu_input_key_row(size_t i, unsigned *code, const char **name);
// The name of a key code, or null when the table has none.
const char *menu_input_key_name(unsigned code);

// The details of the database records named info->path_secondary in the database info->path.
// 0 when it ran to the end, -1 when the database cannot be read.
int menu_list_parse_vdb_entry_detail(menu_handle_t *menu, settings_t *settings,
                                     menu_list_info_t *info);
int menu_list_vdb_add_text(uint32_t id, const char *text, const char *key, const char *value,
                           const char *db_path, file_list *list);
int menu_list_vdb_add_number(uint32_t id, const char *text, const char *key, int number,
                             const char *db_path, file_list *list);
// How the checksum of a playlist entry's crc field is compared: 53 sha1, 54 md5, 55 crc, else 0.
unsigned menu_list_vdb_hash_kind(const char *text);
// The records of a database that match a query; the number of items.
int menu_list_parse_database_cursor(menu_list_info_t *info);

struct core_updater_list_t;
// The core updater list the core updater list kind shows (installed by the task that fetched
// it; none shows "No Entries to Display"). The caller keeps it.
void menu_core_updater_list_set(core_updater_list_t *list);
// The core updater list the menu shows, or null.
core_updater_list_t *menu_core_updater_list_get(void);
