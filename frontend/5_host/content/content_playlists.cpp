// The favorites and history playlists that the frontend keeps open.
#include "5_host/content/content_playlists.h"

#include <cstdint>
#include <cstring>
#include <string>

#include <compat/strl.h>
#include <file/file_path.h>
#include <lists/string_list.h>
#include <log/log.h>
#include <string/stdstring.h>

#include "1_base/messages/messages.h"
#include "1_base/services/frontend_state.h"
#include "1_base/services/host_config.h"
#include "1_base/services/host_msg.h"
#include "1_base/services/osd_msg.h"
#include "1_base/services/paths.h"
#include "2_catalogues/core_info/core_info.h"
#include "2_catalogues/database/playlist.h"
#include "3_core/core_impl.h"
#include "5_host/content/task_content.h"

namespace
{

// Keeps four playlists in globals where null means closed, and hands them out through getters.
// Opening turns the settings into a configuration, closes whatever was open and loads the file;
// closing writes the list back and frees it. Histories are loaded with sorting off so that they
// stay in order of use, while favorites are sorted after loading and again after an addition.
// Recording content or a favorite fills an entry that borrows its texts from the caller or from
// locals, pushes it, and writes the file when the push reports success.
playlist_t *favorites;
playlist_t *content_history;
playlist_t *music_history;
playlist_t *image_history;

// The list is written before it is freed, since its changes would otherwise be lost. The slot is
// then set to null, so a second close does nothing and the getters cannot return a freed list.
void close_playlist(playlist_t **pl)
{
    if (!*pl)
        return;
    playlist_write_file(*pl);
    playlist_free(*pl);
    *pl = nullptr;
}

// Fills in what the lists have in common. The path is left unset by the memset, so a caller must
// set it before playlist_init.
void config_from_settings(playlist_config_t *config, const settings_t *settings, uint64_t capacity)
{
    std::memset(config, 0, sizeof(*config));
    config->capacity = capacity;
    config->old_format = settings->bools.playlist_use_old_format;
    config->compress = settings->bools.playlist_compression;
    config->fuzzy_archive_match = settings->bools.playlist_fuzzy_archive_match;
    playlist_config_set_base_content_directory(config, nullptr);
}

void sort_as_configured(playlist_t *pl, const settings_t *settings)
{
    int mode = playlist_get_sort_mode(pl);
    // The playlist's own mode comes first: alphabetical sorts whatever the setting says, default
    // follows the setting, and off is left unsorted, which is the mode the histories are given.
    if (mode == PLAYLIST_SORT_MODE_ALPHABETICAL ||
        (mode == PLAYLIST_SORT_MODE_DEFAULT && settings->bools.playlist_sort_alphabetical))
        playlist_qsort(pl);
}

} // namespace

playlist_t *playlist_get_favorites(void)
{
    return favorites;
}

playlist_t *playlist_get_content_history(void)
{
    return content_history;
}

playlist_t *playlist_get_music_history(void)
{
    return music_history;
}

playlist_t *playlist_get_image_history(void)
{
    return image_history;
}

void content_history_deinit(void)
{
    close_playlist(&content_history);
    close_playlist(&music_history);
    close_playlist(&image_history);
}

bool content_history_init(void)
{
    settings_t *settings = host_settings();
    // Closing comes before the settings are checked, so switching the history off and calling this
    // again saves and closes lists that were still open.
    content_history_deinit();
    if (!settings || !settings->bools.history_list_enable)
        return false;
    playlist_config_t config;
    config_from_settings(&config, settings, settings->uints.content_history_size);
    struct
    {
        const char *path;
        playlist_t **slot;
    } lists[] = {{settings->paths.content_history_path, &content_history},
                 {settings->paths.content_music_history_path, &music_history},
                 {settings->paths.content_image_history_path, &image_history}};
    for (auto &l : lists)
    {
        log_info("[Playlist]: %s: [%s].\n", "Loading history file", l.path);
        // One configuration serves the three lists; the path is the part that changes from one
        // round to the next.
        playlist_config_set_path(&config, l.path);
        *l.slot = playlist_init(&config);
        playlist_set_sort_mode(*l.slot, PLAYLIST_SORT_MODE_OFF);
    }
    return true;
}

void favorites_playlist_deinit(void)
{
    close_playlist(&favorites);
}

void favorites_playlist_init(void)
{
    settings_t *settings = host_settings();
    if (!settings)
        return;
    int size = settings->ints.content_favorites_size;
    playlist_config_t config;
    // A negative size means no limit: 200 gives a capacity of 200, while -1 gives
    // PLAYLIST_CAPACITY_UNLIMITED.
    config_from_settings(&config, settings,
                         size >= 0 ? (uint64_t)size : PLAYLIST_CAPACITY_UNLIMITED);
    playlist_config_set_path(&config, settings->paths.content_favorites_path);
    // The open list is written out before the file is loaded, so with an unchanged path the new
    // list includes changes made since the last write.
    favorites_playlist_deinit();
    log_info("[Playlist]: %s: [%s].\n", "Loading favorites file", config.path);
    favorites = playlist_init(&config);
    if (favorites)
        sort_as_configured(favorites, settings);
}

bool favorites_add(const struct string_list *fields)
{
    // The capacity test runs before the field count is looked at, so a full list gives false even
    // for a list of fewer than six texts.
    uint64_t capacity = playlist_capacity(favorites);
    const char *path = fields && fields->size >= 6 ? fields->elems[0].data : nullptr;
    // Content that is already a favorite is said so, whether or not the list is full.
    bool listed = path && favorites && playlist_entry_exists(favorites, path);
    // With 200 entries and a capacity of 200, new content is refused here, but content already
    // listed goes on to the push because it needs no extra room.
    if (playlist_size(favorites) >= capacity && !listed)
    {
        osd_msg_push(msg_text_get(MSG_ID_FAILED_TO_ADD_FAVORITE_PLAYLIST_FULL), 1, 180, true,
                     nullptr, 0, 0);
        return false;
    }
    if (!fields || fields->size < 6)
        return true;
    playlist_entry entry;
    std::memset(&entry, 0, sizeof(entry));
    entry.path = fields->elems[0].data;
    entry.label = fields->elems[1].data;
    entry.core_path = fields->elems[2].data;
    entry.core_name = fields->elems[3].data;
    entry.crc32 = fields->elems[4].data;
    entry.db_name = fields->elems[5].data;
    // The push comes first, then the sort, then the write, so that the file holds the sorted
    // order. The message depends on "listed", which was worked out before the push, because
    // afterwards the entry is present in both cases.
    if (playlist_push(favorites, &entry))
    {
        settings_t *settings = host_settings();
        if (settings)
            sort_as_configured(favorites, settings);
        playlist_write_file(favorites);
        osd_msg_push(msg_text_get(listed ? MSG_ID_ALREADY_IN_FAVORITES : MSG_ID_ADDED_TO_FAVORITES),
                     1, 180, true, nullptr, 0, 0);
    }
    else if (listed)
        osd_msg_push(msg_text_get(MSG_ID_ALREADY_IN_FAVORITES), 1, 180, true, nullptr, 0, 0);
    return true;
}

bool playlist_reset_core_association(size_t idx)
{
    playlist_t *current = playlist_current_get();
    if (!current || idx >= playlist_size(current))
        return false;
    playlist_entry entry;
    std::memset(&entry, 0, sizeof(entry));
    // The entry's text fields are non-const pointers, so the texts are held in writable local
    // arrays instead of literals.
    char detect[] = "DETECT";
    char detect_name[] = "DETECT";
    entry.core_path = detect;
    entry.core_name = detect_name;
    playlist_update_and_write(current, idx, &entry);
    osd_msg_push(msg_text_get(MSG_ID_PLAYLIST_ENTRY_CORE_ASSOCIATION_HAS_BEEN), 1, 180, true,
                 nullptr, 0, 0);
    return true;
}

namespace
{

bool ends_with(const char *s, const char *suffix)
{
    // The length test comes first because s + n - m would otherwise point before the text: "a.vpl"
    // has 5 characters and "_history.vpl" has 12.
    size_t n = std::strlen(s), m = std::strlen(suffix);
    return n >= m && std::strcmp(s + n - m, suffix) == 0;
}

} // namespace

bool content_history_push(const char *pending_label, size_t selected_entry)
{
    frontend_state_t *st = frontend_state_get_ptr();
    // Without initialised content there is something to record only if the core can run without a
    // game.
    if (!content_is_inited() && !core_env_get()->supports_no_game)
        return false;
    char content[QV_PATH_MAX];
    strlcpy_vexa__(content, st->path_content, sizeof(content));
    if (!content[0])
        return false;

    playlist_t *target = content_history;
    const char *core_path = nullptr;
    std::string core_name;
    const char *crc32 = nullptr;
    std::string db_name;
    switch (path_get_media_type(content))
    {
        // A stream is recorded in the content history with no core path and an empty core name.
        case MEDIA_TYPE_STREAM:
            break;
        case MEDIA_TYPE_IMAGE:
            target = image_history;
            core_path = "builtin";
            core_name = "imageviewer";
            break;
        default:
        {
            // The core's display name from the core info is preferred, then the library name the
            // core reports; with neither, the name stays empty.
            core_path = st->path_core;
            const core_info_t *info = core_info_get_current_core();
            if (info && !string_is_empty(info->display_name))
                core_name = info->display_name;
            else if (core_system_get()->info.library_name)
                core_name = core_system_get()->info.library_name;
            playlist_t *current = playlist_current_get();
            const playlist_entry *e = playlist_get_index(current, selected_entry);
            // The selected entry must still describe what was loaded. Paths are compared in full
            // but cores by file name alone, so the same core in another folder matches. An entry
            // whose core is "DETECT" does not match a real core file, so nothing is inherited from
            // it.
            if (e && e->path && std::strcmp(e->path, content) == 0 &&
                !string_is_empty(e->core_path) &&
                std::strcmp(path_basename_noarchive(e->core_path),
                            path_basename_noarchive(st->path_core)) == 0)
            {
                crc32 = e->crc32;
                if (!string_is_empty(e->db_name))
                    db_name = e->db_name;
                else
                {
                    // An entry without a database name takes the file name of its playlist, so one
                    // from "Arcade.vpl" gets "Arcade.vpl". Histories and favorites are left out
                    // because they mix content from different sources.
                    const char *file = path_basename_noarchive(playlist_get_config(current)->path);
                    if (!ends_with(file, "_history.vpl") &&
                        std::strcmp(file, "content_favorites.vpl") != 0)
                        db_name = file;
                }
            }
            break;
        }
    }

    settings_t *settings = host_settings();
    if (!settings || !settings->bools.history_list_enable || !target)
        return false;

    string_list *roms = nullptr;
    if (path_subsystem_count())
    {
        roms = string_list_new();
        union string_list_elem_attr attr;
        attr.i = 0;
        for (size_t i = 0; roms && i < path_subsystem_count(); i++)
        {
            // A missing path is added as an empty text, so that the position in the list still
            // matches the subsystem path's index.
            const char *p = path_subsystem_fullpath(i);
            string_list_append(roms, p ? p : "", attr);
        }
    }
    std::string subsystem_name;
    const core_system_t *sys = core_system_get();
    // The loop does not run when no subsystem is set, and an unknown identifier leaves the name
    // empty.
    for (unsigned i = 0; st->path_subsystem[0] && sys->subsystems && i < sys->num_subsystems; i++)
        if (sys->subsystems[i].ident &&
            std::strcmp(sys->subsystems[i].ident, st->path_subsystem) == 0)
        {
            subsystem_name = sys->subsystems[i].desc ? sys->subsystems[i].desc : "";
            break;
        }

    playlist_entry entry;
    std::memset(&entry, 0, sizeof(entry));
    // The entry points into the locals above and does not own them. They are declared outside the
    // switch so that they are still alive when playlist_push reads them.
    entry.path = content;
    entry.label = string_is_empty(pending_label) ? nullptr : (char *)pending_label;
    entry.core_path = (char *)core_path;
    entry.core_name = (char *)core_name.c_str();
    entry.db_name = (char *)db_name.c_str();
    entry.crc32 = (char *)crc32;
    entry.subsystem_ident = st->path_subsystem;
    entry.subsystem_name = (char *)subsystem_name.c_str();
    entry.subsystem_roms = roms;
    bool pushed = playlist_push(target, &entry);
    if (pushed)
        playlist_write_file(target);
    // The list of paths belongs to this function and is released whether or not the push
    // succeeded.
    string_list_free(roms);
    return pushed;
}
