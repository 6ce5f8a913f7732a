// Thumbnail downloads from the thumbnail server (base URL: the setting "thumbnails_server_url"):
// every entry of a playlist, or one entry; for each, the snapshot, title screen and box art in
// turn, stored where the thumbnail paths look for them.
#ifndef TASKS_TASK_PL_THUMBNAIL_DOWNLOAD_H
#define TASKS_TASK_PL_THUMBNAIL_DOWNLOAD_H

#include <cstddef>

struct playlist_t;
struct playlist_config_t;
struct thumbnail_path_data_t;

bool task_push_pl_thumbnail_download(const char *system, const playlist_config_t *config,
                                     const char *thumbnail_directory);
bool task_push_pl_entry_thumbnail_download(const char *system, playlist_t *playlist, unsigned index,
                                           bool overwrite, bool mute);

// What a finished entry download asks of the menu, which installs it at start (null: no menu, and
// nothing is refreshed): the playlist it shows (else the current playlist is taken), whether it
// shows the entry's thumbnails now, and the refresh of the entry's thumbnails.
struct pl_thumb_menu_hooks
{
    playlist_t *(*shown_playlist)(void);
    bool (*shows_entry)(size_t index);
    void (*refresh)(size_t index);
};
void pl_thumb_set_menu_hooks(const pl_thumb_menu_hooks *hooks);

// The local file and the URL of one kind (1 snapshot, 2 title, 3 box art) of an entry; false
// when either cannot be made. The local file always lies below the thumbnails folder.
bool thumbnail_download_url(const thumbnail_path_data_t *path_data, const char *thumbnail_directory,
                            const char *base_url, unsigned type_index, char *local_path,
                            size_t local_size, char *url, size_t url_size);

#endif
