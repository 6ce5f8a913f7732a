// The playlists the frontend keeps open: the favorites and the content, music and image
// histories, opened from the settings. Main thread only.
#ifndef QUORVANE_CONTENT_CONTENT_PLAYLISTS_H
#define QUORVANE_CONTENT_CONTENT_PLAYLISTS_H

#include <cstddef>

struct playlist_t;
struct string_list;

// The open playlists, or null when not open.
playlist_t *playlist_get_favorites(void);
playlist_t *playlist_get_content_history(void);
playlist_t *playlist_get_music_history(void);
playlist_t *playlist_get_image_history(void);

// Opens the content, music and image histories from the settings (after closing them); false
// when "history_list_enable" is off (then none is open).
bool content_history_init(void);
// Writes and frees the three histories.
void content_history_deinit(void);

// Records the content just loaded (PATH_CONTENT with PATH_CORE) in the content history, or in
// the image history for an image, and writes the file. pending_label: the label of the playlist
// entry it was loaded from, or null. selected_entry: that entry's index in the current playlist
// (SIZE_MAX when the load did not come from it); its CRC text and database name are inherited
// when its path and core file match. True when an entry was added or moved to the top.
bool content_history_push(const char *pending_label, size_t selected_entry);

// (Re)opens the favorites from the settings, sorted as the settings ask.
void favorites_playlist_init(void);
// Writes and frees the favorites.
void favorites_playlist_deinit(void);

// Adds the content named by six texts (path, label, core path, core name, CRC text, database
// name) to the favorites, sorts them as the settings ask and writes the file. False when the
// favorites are full (or not open); true for a missing or shorter list (nothing is added).
// Shows "Failed to add favorite: playlist full" or "Added to favorites".
bool favorites_add(const struct string_list *fields);

// Sets the core of entry idx of the current playlist back to "DETECT" and writes it; shows
// "Playlist entry core association has been reset.". False without a current playlist or
// with an index outside it.
bool playlist_reset_core_association(size_t idx);

#endif
