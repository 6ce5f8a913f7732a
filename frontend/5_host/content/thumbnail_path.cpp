// Thumbnail paths.
#include "5_host/content/thumbnail_path.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <compat/strl.h>
#include <file/file_path.h>
#include <string/stdstring.h>

#include "1_base/configuration/configuration.h"
#include "1_base/messages/messages.h"
#include "1_base/services/host_config.h"
#include "1_base/services/paths.h"
#include "2_catalogues/database/playlist.h"

namespace
{

// Works out which image file belongs to a content entry. The caller names a system, then a content
// by label, image file or playlist entry, and thumbnail_update_path joins the thumbnails folder,
// system, kind and image name into the path of one side. All of it is kept in one
// thumbnail_path_data_t. Choosing a system or a content clears both paths and side modes, so the
// paths must be updated again after either. Choosing a content keeps the system. A built path is
// only a name; whether the file exists is left to the caller.
void reset_content(thumbnail_path_data_t *d)
{
    d->content_path[0] = d->label[0] = d->core_name[0] = d->db_name[0] = d->image_name[0] = '\0';
    d->right_path[0] = d->left_path[0] = '\0';
    d->right_mode = d->left_mode = 0;
}

// The user's setting for a side, used when the playlist sets no mode of its own. Zero means the
// side is off.
unsigned global_kind(int id)
{
    settings_t *s = host_settings();
    return id == 0 ? s->uints.menu_thumbnails : s->uints.menu_left_thumbnails;
}

void join(char *out, size_t size, const char *part)
{
    // Adds a separator only between parts, so an empty start or a folder already ending in a slash
    // does not gain an extra one.
    if (*out && !path_char_is_slash(out[std::strlen(out) - 1]))
        strlcat_vexa__(out, PATH_DEFAULT_SLASH, size);
    strlcat_vexa__(out, part, size);
}

} // namespace

// Zeroed memory is a valid start: all strings are empty and both modes follow the settings.
// Returns null when memory runs out.
thumbnail_path_data_t *thumbnail_path_new(void)
{
    return (thumbnail_path_data_t *)std::calloc(1, sizeof(thumbnail_path_data_t));
}

const char *thumbnail_kind_directory(unsigned kind)
{
    switch (kind)
    {
        case 0:
            return "";
        case 1:
            return "Named_Snaps";
        case 2:
            return "Named_Titles";
        case 3:
            return "Named_Boxarts";
        default:
            return msg_text_get(MSG_ID_TEXT_OFF);
    }
}

void thumbnail_sanitize_system_name(char *name)
{
    // Compacts the name in place; the writer never gets ahead of the reader.
    char *w = name;
    for (const char *r = name; *r; r++)
        if (!path_char_is_slash(*r))
            *w++ = *r;
    *w = '\0';
    char *dots;
    // Runs after the slashes are gone, because removing them can bring dots together: "./."
    // becomes ".." and then an empty name. The search starts over after each removal, so
    // "../../etc" ends as "etc".
    while ((dots = std::strstr(name, "..")) != nullptr)
        std::memmove(dots, dots + 2, std::strlen(dots + 2) + 1);
}

void thumbnail_fill_content_image_name(thumbnail_path_data_t *d)
{
    strlcpy_vexa__(d->image_name, d->label, sizeof(d->image_name));
    // Replaces characters that file names cannot hold everywhere, so "Foo: Bar/Baz" becomes "Foo_
    // Bar_Baz.png". An empty label still gives ".png".
    for (char *c = d->image_name; *c; c++)
        if (std::strchr("&*/:<>?\\|`\"", *c))
            *c = '_';
    strlcat_vexa__(d->image_name, ".png", sizeof(d->image_name));
}

bool thumbnail_set_system(thumbnail_path_data_t *d, const char *system, const playlist_t *playlist)
{
    if (!d)
        return false;
    d->right_path[0] = d->left_path[0] = d->system[0] = '\0';
    d->right_mode = d->left_mode = 0;
    if (string_is_empty(system))
        return false;
    // Every system name starting with "MAME" shares one folder, so "MAME 2003" is stored as
    // "MAME".
    strlcpy_vexa__(d->system, std::strncmp(system, "MAME", 4) == 0 ? "MAME" : system,
                   sizeof(d->system));
    if (!playlist)
        return true;
    const char *path = playlist->config.path;
    if (!*path)
        return true;
    const char *file = path_basename(path);
    if (!*file)
        return true;
    char stem[THUMBNAIL_PATH_MAX];
    strlcpy_vexa__(stem, file, sizeof(stem));
    bool had_ext = path_remove_extension(stem) != nullptr;
    // The playlist's own side modes count only if it belongs to this system: the two special lists
    // by their file names, others by the name without extension, as "Foo.vpl" does for "Foo". The
    // full system name is compared, not the shortened one.
    bool same =
        (std::strcmp(system, "history") == 0 && std::strcmp(file, "content_history.vpl") == 0) ||
        (std::strcmp(system, "favorites") == 0 &&
         std::strcmp(file, "content_favorites.vpl") == 0) ||
        (had_ext && std::strcmp(stem, system) == 0);
    if (same)
    {
        d->right_mode = playlist->right_thumbnail_mode;
        d->left_mode = playlist->left_thumbnail_mode;
    }
    return true;
}

bool thumbnail_set_content(thumbnail_path_data_t *d, const char *label)
{
    if (!d)
        return false;
    reset_content(d);
    if (string_is_empty(label))
        return false;
    strlcpy_vexa__(d->label, label, sizeof(d->label));
    thumbnail_fill_content_image_name(d);
    // There is no real file here; the label stands in because thumbnail_update_path refuses an
    // empty content path.
    strlcpy_vexa__(d->content_path, label, sizeof(d->content_path));
    return d->image_name[0] != '\0';
}

// Sets up an image file as its own thumbnail. For "/pics" and "cat.png" the content path is
// "/pics/cat.png" and the image name "cat".
bool thumbnail_set_content_image(thumbnail_path_data_t *d, const char *directory,
                                 const char *file_name)
{
    if (!d)
        return false;
    reset_content(d);
    if (string_is_empty(directory) || string_is_empty(file_name) ||
        path_get_media_type(file_name) != MEDIA_TYPE_IMAGE)
        return false;
    strlcpy_vexa__(d->image_name, file_name, sizeof(d->image_name));
    path_remove_extension(d->image_name);
    strlcpy_vexa__(d->label, d->image_name, sizeof(d->label));
    strlcpy_vexa__(d->content_path, directory, sizeof(d->content_path));
    join(d->content_path, sizeof(d->content_path), file_name);
    // This core name makes thumbnail_update_path return the content path itself instead of a file
    // in the thumbnails folder.
    strlcpy_vexa__(d->core_name, "imageviewer", sizeof(d->core_name));
    strlcpy_vexa__(d->db_name, "_images_", sizeof(d->db_name));
    return d->content_path[0] != '\0';
}

bool thumbnail_set_content_playlist(thumbnail_path_data_t *d, const playlist_t *playlist,
                                    size_t index)
{
    if (!d)
        return false;
    reset_content(d);
    const playlist_entry *e = playlist_get_index(playlist, index);
    // A null entry ends the call here, before the playlist's modes are read below. The old content
    // is already cleared by then.
    if (!e || string_is_empty(e->path))
        return false;
    strlcpy_vexa__(d->content_path, e->path, sizeof(d->content_path));
    if (!string_is_empty(e->core_name))
        strlcpy_vexa__(d->core_name, e->core_name, sizeof(d->core_name));
    if (!string_is_empty(e->label))
        strlcpy_vexa__(d->label, e->label, sizeof(d->label));
    else
    {
        // An entry without a label is named after its file: "/roms/Foo.zip" gives "Foo".
        fill_pathname_base(d->label, e->path, sizeof(d->label));
        path_remove_extension(d->label);
    }
    thumbnail_fill_content_image_name(d);
    if (!d->image_name[0])
        return false;
    if (!string_is_empty(e->db_name))
    {
        if (std::strncmp(e->db_name, "MAME", 4) == 0)
            strlcpy_vexa__(d->db_name, "MAME", sizeof(d->db_name));
        else
        {
            strlcpy_vexa__(d->db_name, e->db_name, sizeof(d->db_name));
            // The database name is a file name such as "Foo.vpl"; the folder is named without the
            // extension.
            path_remove_extension(d->db_name);
        }
    }
    // Set last because reset_content zeroed the modes; on the early returns above they stay zero.
    d->right_mode = playlist->right_thumbnail_mode;
    d->left_mode = playlist->left_thumbnail_mode;
    return true;
}

// Takes the name of the folder holding the content as the system: "/roms/SNES/Foo.zip" gives
// "SNES". Fails when the path has no folder part.
bool thumbnail_system_from_content_dir(const thumbnail_path_data_t *d, char *out, size_t out_size)
{
    if (!d || !d->content_path[0])
        return false;
    const char *last = nullptr;
    for (const char *c = d->content_path; *c; c++)
        if (path_char_is_slash(*c))
            last = c;
    if (!last)
        return false;
    size_t len = (size_t)(last - d->content_path);
    // Zero means the file lies directly below the root, as in "/foo.zip", and leaves no folder
    // name. The upper bound leaves room for the terminator in dir.
    if (len < 1 || len > 4094)
        return false;
    char dir[THUMBNAIL_PATH_MAX];
    std::memcpy(dir, d->content_path, len);
    dir[len] = '\0';
    const char *folder = dir;
    for (const char *c = dir; *c; c++)
        if (path_char_is_slash(*c))
            folder = c + 1;
    strlcpy_vexa__(out, folder, out_size);
    return *out != '\0';
}

bool thumbnail_side_enabled(const thumbnail_path_data_t *d, int id)
{
    int mode = id == 0 ? d->right_mode : d->left_mode;
    // Mode 1 turns the side off, mode 0 follows the setting, and any other mode shows it. The data
    // pointer must not be null.
    return !(mode == 1 || (mode == 0 && global_kind(id) == 0));
}

bool thumbnail_update_path(thumbnail_path_data_t *d, int id)
{
    if (!d || (id != 0 && id != 1))
        return false;
    char *target = id == 0 ? d->right_path : d->left_path;
    // Emptied first, so a failed update leaves no path of an earlier content behind.
    target[0] = '\0';
    int mode = id == 0 ? d->right_mode : d->left_mode;
    // Playlist modes lie one above the kinds, because mode 0 means to follow the setting: mode 2
    // gives kind 1, "Named_Snaps".
    unsigned kind = mode != 0 ? (unsigned)(mode - 1) : global_kind(id);
    const char *kind_dir = thumbnail_kind_directory(kind);
    const char *thumbs = host_settings()->paths.thumbnails_directory;
    if (!*thumbs || !thumbnail_side_enabled(d, id) || !d->content_path[0] || !d->image_name[0])
        return false;
    // The database name of the entry wins over the chosen system, since a mixed list can hold
    // entries of many systems.
    char system[THUMBNAIL_PATH_MAX];
    if (!d->system[0])
    {
        if (!d->db_name[0])
            return false;
        strlcpy_vexa__(system, d->db_name, sizeof(system));
    }
    else if (!d->db_name[0])
    {
        // These lists are not systems with a folder of their own, so an entry without a database
        // name is placed by its content's folder.
        if (std::strcmp(d->system, "history") == 0 || std::strcmp(d->system, "favorites") == 0)
        {
            if (!thumbnail_system_from_content_dir(d, system, sizeof(system)))
                return false;
        }
        else
            strlcpy_vexa__(system, d->system, sizeof(system));
    }
    else
        strlcpy_vexa__(system, d->db_name, sizeof(system));
    // Pictures are their own thumbnails. If the content is not an image file, the target stays
    // empty and the update fails.
    if (std::strcmp(system, "images_history") == 0 || std::strcmp(d->core_name, "imageviewer") == 0)
    {
        if (path_get_media_type(d->content_path) == MEDIA_TYPE_IMAGE)
            strlcpy_vexa__(target, d->content_path, THUMBNAIL_PATH_MAX);
        return target[0] != '\0';
    }
    // Names from playlist entries make one folder below the thumbnails folder, never a way out.
    thumbnail_sanitize_system_name(system);
    // A name made only of separators and double dots is empty by now and would skip the system
    // folder.
    if (!system[0])
        return false;
    strlcpy_vexa__(target, thumbs, THUMBNAIL_PATH_MAX);
    join(target, THUMBNAIL_PATH_MAX, system);
    join(target, THUMBNAIL_PATH_MAX, kind_dir);
    // With thumbnails folder "/t", system "Foo", kind 1 and image "Bar.png" the result is
    // "/t/Foo/Named_Snaps/Bar.png".
    join(target, THUMBNAIL_PATH_MAX, d->image_name);
    return target[0] != '\0';
}
