// Per-content runtime logs (".vrtl"): total play time and the last played date.
#pragma once

#include <cstddef>
#include <cstdint>

struct runtime_log_t
{
    uint32_t hours, minutes, seconds;
    uint32_t year, month, day, hour, minute, second;
    char path[4096];
    // The existing file could not be understood: it is kept, and saving over it is refused.
    bool unreadable;
};

runtime_log_t *runtime_log_init(const char *content_path, const char *core_path,
                                const char *dir_runtime_log, const char *dir_playlist,
                                bool log_per_core);
void runtime_log_read_file(runtime_log_t *log);
void runtime_log_set_last_played_now(runtime_log_t *log);
// Adds a run's play time (microseconds); the fraction of a second is dropped.
void runtime_log_add_runtime_usec(runtime_log_t *log, int64_t usec);
bool runtime_log_has_runtime(const runtime_log_t *log);
// Writes the file; false when it could not be written or the old file was unreadable.
bool runtime_log_save(runtime_log_t *log);
void runtime_log_format_local_time(const runtime_log_t *log, char *buf, size_t len,
                                   const char *format);
void runtime_log_get_last_played_str(const runtime_log_t *log, char *buf, size_t len,
                                     unsigned style, unsigned separator);
// The core whose content is named after the folder that holds it (empty: none).
void runtime_log_set_folder_named_core(const char *core_name);

struct playlist_t;
// Reads the runtime log of playlist entry idx (per core, else the aggregate log) into the entry's
// runtime text, last-played text and runtime status. Under the zuviv and ziva menus an entry
// without a log shows a play time of 00:00:00. Nothing for an index outside the playlist.
// Whether the menu in use shows a play time on entries without one logged (as zero); the menu
// drivers register the answer. Without it, only logged times show.
void runtime_log_set_shown_always_query(bool (*query)(void));
void runtime_log_update_playlist_entry(playlist_t *playlist, size_t idx,
                                       const char *dir_runtime_log, const char *dir_playlist,
                                       bool log_per_core, unsigned last_played_style,
                                       unsigned date_separator);
