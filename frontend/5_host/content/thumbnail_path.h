// Thumbnail files: the right and left thumbnail of a content, below the thumbnails folder in one
// folder per system and kind ("Named_Snaps", "Named_Titles", "Named_Boxarts").
#ifndef CONTENT_THUMBNAIL_PATH_H
#define CONTENT_THUMBNAIL_PATH_H

#include <cstddef>

struct playlist_t;

#define THUMBNAIL_PATH_MAX 4096

struct thumbnail_path_data_t
{
    int right_mode;
    int left_mode;
    char system[THUMBNAIL_PATH_MAX];
    char content_path[THUMBNAIL_PATH_MAX];
    char label[THUMBNAIL_PATH_MAX];
    char core_name[THUMBNAIL_PATH_MAX];
    char db_name[THUMBNAIL_PATH_MAX];
    char image_name[THUMBNAIL_PATH_MAX];
    char right_path[THUMBNAIL_PATH_MAX];
    char left_path[THUMBNAIL_PATH_MAX];
};

// Freed by its owner with a plain free.
thumbnail_path_data_t *thumbnail_path_new(void);
bool thumbnail_set_system(thumbnail_path_data_t *data, const char *system,
                          const playlist_t *playlist);
bool thumbnail_set_content(thumbnail_path_data_t *data, const char *label);
bool thumbnail_set_content_image(thumbnail_path_data_t *data, const char *directory,
                                 const char *file_name);
bool thumbnail_set_content_playlist(thumbnail_path_data_t *data, const playlist_t *playlist,
                                    size_t index);
// id 0 right, 1 left.
bool thumbnail_update_path(thumbnail_path_data_t *data, int id);
void thumbnail_fill_content_image_name(thumbnail_path_data_t *data);
bool thumbnail_system_from_content_dir(const thumbnail_path_data_t *data, char *out,
                                       size_t out_size);
// The folder of a thumbnail kind (1 snaps, 2 titles, 3 box art); "" for 0; "OFF" for others.
const char *thumbnail_kind_directory(unsigned kind);
// A system name as one folder name: separators and ".." taken out.
void thumbnail_sanitize_system_name(char *name);
// True when the mode of side id (0 right, 1 left) shows a thumbnail.
bool thumbnail_side_enabled(const thumbnail_path_data_t *data, int id);

#endif
