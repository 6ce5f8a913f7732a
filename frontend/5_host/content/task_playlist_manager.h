// Playlist manager tasks: resetting every entry's core to "DETECT", and cleaning a playlist of
// entries whose content is gone, wrong core associations, duplicates and M3U-listed files.
#ifndef TASKS_TASK_PLAYLIST_MANAGER_H
#define TASKS_TASK_PLAYLIST_MANAGER_H

struct playlist_t;
struct playlist_config_t;

bool task_push_pl_manager_reset_cores(const playlist_config_t *config);
bool task_push_pl_manager_clean_playlist(const playlist_config_t *config);
bool playlist_content_exists(const char *path);

#endif
