// Playlists: ordered lists of content entries kept in ".vpl" files (JSON or the older line
// form, optionally through the chunked compressed stream).
#ifndef QUORVANE_CONTENT_PLAYLIST_H
#define QUORVANE_CONTENT_PLAYLIST_H

#include <cstddef>
#include <cstdint>

struct string_list;
struct core_info_t;

#define PLAYLIST_PATH_MAX 4096
/* A playlist file (or what a compressed one inflates to) larger than this is not read. */
#define PLAYLIST_FILE_MAX_SIZE ((int64_t)256 * 1024 * 1024)
// Capacity of playlists that are not kept short (the largest signed 32-bit value).
#define PLAYLIST_CAPACITY_UNLIMITED 2147483647ull

enum playlist_label_display_mode
{
    LABEL_DISPLAY_MODE_DEFAULT = 0,
    LABEL_DISPLAY_MODE_REMOVE_PARENTHESES,
    LABEL_DISPLAY_MODE_REMOVE_BRACKETS,
    LABEL_DISPLAY_MODE_REMOVE_PARENTHESES_AND_BRACKETS,
    LABEL_DISPLAY_MODE_KEEP_REGION,
    LABEL_DISPLAY_MODE_KEEP_DISC_INDEX,
    LABEL_DISPLAY_MODE_KEEP_REGION_AND_DISC_INDEX
};

enum playlist_thumbnail_mode
{
    PLAYLIST_THUMBNAIL_MODE_DEFAULT = 0,
    PLAYLIST_THUMBNAIL_MODE_OFF,
    PLAYLIST_THUMBNAIL_MODE_SCREENSHOTS,
    PLAYLIST_THUMBNAIL_MODE_TITLE_SCREENS,
    PLAYLIST_THUMBNAIL_MODE_BOXARTS
};

enum playlist_thumbnail_id
{
    PLAYLIST_THUMBNAIL_RIGHT = 0,
    PLAYLIST_THUMBNAIL_LEFT
};

enum playlist_sort_mode
{
    PLAYLIST_SORT_MODE_DEFAULT = 0,
    PLAYLIST_SORT_MODE_ALPHABETICAL,
    PLAYLIST_SORT_MODE_OFF
};

enum playlist_runtime_status
{
    PLAYLIST_RUNTIME_UNKNOWN = 0,
    PLAYLIST_RUNTIME_MISSING,
    PLAYLIST_RUNTIME_VALID
};

struct playlist_config_t
{
    uint64_t capacity;
    bool old_format;
    bool compress;
    bool fuzzy_archive_match;
    bool autofix_paths;
    char path[PLAYLIST_PATH_MAX];
    char base_content_directory[PLAYLIST_PATH_MAX];
};

struct playlist_entry
{
    char *path;
    char *label;
    char *core_path;
    char *core_name;
    char *db_name;
    char *crc32;
    char *subsystem_ident;
    char *subsystem_name;
    char *runtime_str;
    char *last_played_str;
    struct string_list *subsystem_roms;
    unsigned runtime_hours;
    unsigned runtime_minutes;
    unsigned runtime_seconds;
    unsigned last_played_year;
    unsigned last_played_month;
    unsigned last_played_day;
    unsigned last_played_hour;
    unsigned last_played_minute;
    unsigned last_played_second;
    int runtime_status;
};

struct playlist_t
{
    char *default_core_path;
    char *default_core_name;
    char *base_content_directory;
    playlist_entry *entries;
    size_t count;
    size_t entries_capacity;
    playlist_config_t config;
    int label_display_mode;
    int right_thumbnail_mode;
    int left_thumbnail_mode;
    int sort_mode;
    bool modified;
    bool old_format;
    bool compressed;
    bool external;
    // The file could not be read to its end: its first write keeps the old file aside.
    bool damaged;
};

// Config.
void playlist_config_set_path(playlist_config_t *config, const char *path);
void playlist_config_set_base_content_directory(playlist_config_t *config, const char *dir);
bool playlist_config_copy(const playlist_config_t *src, playlist_config_t *dst);

// Life cycle. playlist_init reads the file named by the config; a missing or unreadable file
// gives an empty playlist. Null only when memory runs out.
playlist_t *playlist_init(const playlist_config_t *config);
void playlist_free(playlist_t *playlist);
size_t playlist_size(const playlist_t *playlist);
uint64_t playlist_capacity(const playlist_t *playlist);
playlist_config_t *playlist_get_config(playlist_t *playlist);

// Files. playlist_read_file fills a fresh playlist (false only when memory runs out).
// playlist_write_file writes the playlist when it differs from its file or its file has another
// form than configured; the file is replaced atomically. True when nothing needed writing or the
// write succeeded; false when it failed (the old file stays and the playlist keeps its changes).
bool playlist_read_file(playlist_t *playlist);
bool playlist_write_file(playlist_t *playlist);
void playlist_replace_base_path(char *out, size_t size, const char *path, const char *old_base,
                                const char *new_base);

// Entries.
void playlist_entry_free(playlist_entry *entry);
const playlist_entry *playlist_get_index(const playlist_t *playlist, size_t idx);
bool playlist_push(playlist_t *playlist, const playlist_entry *entry);
void playlist_update(playlist_t *playlist, size_t idx, const playlist_entry *entry);
void playlist_update_runtime(playlist_t *playlist, size_t idx, const playlist_entry *entry);
// A null playlist means the current playlist; returns the result of the write (false without a
// playlist).
bool playlist_update_and_write(playlist_t *playlist, size_t idx, const playlist_entry *entry);
void playlist_delete_index(playlist_t *playlist, size_t idx);
void playlist_delete_by_path(playlist_t *playlist, const char *path);
void playlist_get_entry_by_path(const playlist_t *playlist, const char *path,
                                const playlist_entry **out);
bool playlist_entry_exists(const playlist_t *playlist, const char *path);
bool playlist_entry_matches(const playlist_t *playlist, size_t idx, const char *path,
                            const char *core_path);
bool playlist_entry_has_core(const playlist_entry *entry);
bool playlist_entries_are_equal(const playlist_entry *a, const playlist_entry *b,
                                const playlist_config_t *config);
bool playlist_path_equal(const char *real_path, const char *entry_path,
                         const playlist_config_t *config);
bool playlist_core_path_equal(const char *real_core_path, const char *entry_core_path,
                              const playlist_config_t *config);

// Playlist settings.
const char *playlist_get_default_core_path(const playlist_t *playlist);
const char *playlist_get_default_core_name(const playlist_t *playlist);
void playlist_set_default_core_path(playlist_t *playlist, const char *path);
void playlist_set_default_core_name(playlist_t *playlist, const char *name);
core_info_t *playlist_get_default_core_info(const playlist_t *playlist);
// The name of the core an entry starts on: its own core, else the playlist's default core when that
// core is installed; nullptr when the core is chosen at start (autodetect).
const char *playlist_entry_core_name(const playlist_t *playlist, const playlist_entry *entry);
int playlist_get_label_display_mode(const playlist_t *playlist);
int playlist_get_sort_mode(const playlist_t *playlist);
int playlist_get_thumbnail_mode(const playlist_t *playlist, int id);
void playlist_set_label_display_mode(playlist_t *playlist, int mode);
void playlist_set_sort_mode(playlist_t *playlist, int mode);
void playlist_set_thumbnail_mode(playlist_t *playlist, int id, int mode);
void playlist_qsort(playlist_t *playlist);
int playlist_entry_compare(const playlist_entry *a, const playlist_entry *b);

// The current playlist: the one the menu shows (main thread only).
playlist_t *playlist_current_get(void);
void playlist_current_close(void);
playlist_t *playlist_current_open(const playlist_config_t *config);
// Puts a playlist its holder owns into the slot (it is never freed by the slot).
void playlist_current_set_external(playlist_t *playlist);

#endif
