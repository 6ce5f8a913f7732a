// The manual content scan: a playlist built from a folder without any database, each file with
// a wanted extension an entry, labelled by its file name or by an arcade DAT file.
#ifndef TASKS_MANUAL_CONTENT_SCAN_H
#define TASKS_MANUAL_CONTENT_SCAN_H

#include <cstddef>

// Splits a scan into two stages with a structure for each. The menu edits one shared settings
// structure, reached through manual_content_scan_get_ptr, and
// manual_content_scan_build_task_config turns it into a task configuration. The functions that
// list the content and build entry paths take that configuration as const rather than the
// settings. Building the configuration therefore has to come before listing the content or adding
// entries.
struct string_list;
struct playlist_t;
struct playlist_config_t;
struct logiqx_dat;

enum manual_content_scan_system_name_type
{
    // Being zero, this is what a zero-filled settings structure selects; the same holds for core
    // detection below.
    MANUAL_CONTENT_SCAN_SYSTEM_NAME_CONTENT_DIR = 0,
    MANUAL_CONTENT_SCAN_SYSTEM_NAME_CUSTOM,
    MANUAL_CONTENT_SCAN_SYSTEM_NAME_DATABASE
};

enum manual_content_scan_core_type
{
    MANUAL_CONTENT_SCAN_CORE_DETECT = 0,
    MANUAL_CONTENT_SCAN_CORE_SET
};

// One size for every text field, so a terminated string copied between the two structures cannot
// be cut short. The nine buffers of the settings take 36864 bytes and the eight of the task
// configuration 32768, which matters when one is placed on the stack.
#define MANUAL_SCAN_TEXT 4096

// The menu's settings (edited in place by the menu; the configuration file does not hold them).
struct manual_content_scan_settings
{
    // Kept apart from the three system name buffers below, so the choice and the texts can change
    // independently.
    int system_name_type;
    int core_type;
    char content_dir[MANUAL_SCAN_TEXT];
    char system_name_content_dir[MANUAL_SCAN_TEXT];
    char system_name_database[MANUAL_SCAN_TEXT];
    char system_name_custom[MANUAL_SCAN_TEXT];
    char core_name[MANUAL_SCAN_TEXT];
    char core_path[MANUAL_SCAN_TEXT];
    char file_exts_core[MANUAL_SCAN_TEXT];
    char file_exts_custom[MANUAL_SCAN_TEXT];
    char dat_file_path[MANUAL_SCAN_TEXT];
    bool search_recursively;
    bool search_archives;
    bool filter_dat_content;
    bool overwrite_playlist;
};

// The validated copy a scan works from.
struct manual_content_scan_task_config
{
    // Has no counterpart in the settings; the playlist folder is handed in when the configuration
    // is built.
    char playlist_file[MANUAL_SCAN_TEXT];
    char content_dir[MANUAL_SCAN_TEXT];
    char system_name[MANUAL_SCAN_TEXT];
    char database_name[MANUAL_SCAN_TEXT];
    char core_name[MANUAL_SCAN_TEXT];
    char core_path[MANUAL_SCAN_TEXT];
    // A single list here, while the settings keep one for the core and one typed by the user.
    char file_exts[MANUAL_SCAN_TEXT];
    char dat_file_path[MANUAL_SCAN_TEXT];
    bool core_set;
    bool search_recursively;
    bool search_archives;
    bool filter_dat_content;
    bool overwrite_playlist;
};

manual_content_scan_settings *manual_content_scan_get_ptr(void);
// Back to the start values.
void manual_content_scan_reset(void);

bool manual_content_scan_set_content_dir(const char *path);
bool manual_content_scan_set_system_name(int type, const char *name);
bool manual_content_scan_set_core_name(int type, const char *display_name);
void manual_content_scan_scrub_file_exts(void);
bool manual_content_scan_get_system_name(const char **name);
bool manual_content_scan_get_core_name(const char **name);
struct string_list *manual_content_scan_get_system_name_list(const char *database_dir,
                                                             bool show_hidden);
struct string_list *manual_content_scan_get_core_name_list(void);

bool manual_content_scan_build_task_config(manual_content_scan_task_config *config,
                                           const char *playlist_dir);
struct string_list *manual_content_scan_list_content(const manual_content_scan_task_config *config);
bool manual_content_scan_entry_path(const manual_content_scan_task_config *config,
                                    const char *content_path, int entry_type, char *out,
                                    size_t out_size);
// The configuration holds only the path of the DAT file, so the loaded DAT comes in as its own
// pointer.
bool manual_content_scan_entry_label(const char *content_path, logiqx_dat *dat,
                                     bool filter_dat_content, char *out, size_t out_size);
void manual_content_scan_add_entry(const manual_content_scan_task_config *config,
                                   playlist_t *playlist, const char *content_path, int entry_type,
                                   logiqx_dat *dat);

bool task_push_manual_content_scan(const playlist_config_t *playlist_config,
                                   const char *playlist_directory);

#endif
