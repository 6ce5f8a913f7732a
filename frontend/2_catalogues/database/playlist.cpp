// Playlist records, matching rules and the operations on an open playlist.
#include "2_catalogues/database/playlist.h"

#include <cstdlib>
#include <cstring>
#include <strings.h>

#include <compat/posix_string.h>
#include <compat/strl.h>
#include <file/file_path.h>
#include <lists/string_list.h>
#include <log/log.h>
#include <string/stdstring.h>

#include "2_catalogues/core_info/core_info.h"

// Keeps the entries of a playlist in one array, with pushed entries going to index 0, and decides
// when two paths or two cores count as the same. Pushing, lookup and deletion by path first
// resolve the caller's path, then hand it to playlist_path_equal, which resolves the stored side
// itself. Pushes, edits, deletions and the setters record a change in the modified flag; runtime
// updates and sorting leave it alone. A single static slot holds the current playlist, which is
// freed on closing unless it was set as external.
static bool str_empty(const char *s)
{
    return !s || !*s;
}

// The caller frees the result. Null gives null, but an empty string gives an allocated empty
// string, so a null result for a non-null input means that the allocation failed.
static char *str_dup(const char *s)
{
    if (!s)
        return nullptr;
    size_t n = std::strlen(s) + 1;
    char *d = (char *)std::malloc(n);
    if (d)
        std::memcpy(d, s, n);
    return d;
}

// A copy of path resolved to its canonical absolute form; empty for an empty path.
static void resolve_copy(char *out, size_t size, const char *path)
{
    out[0] = '\0';
    if (str_empty(path))
        return;
    // Resolving works in place, so the text is copied first and the caller's string stays as it
    // was.
    strlcpy_vexa__(out, path, size);
    path_resolve_realpath(out, size);
}

// These two words stand where a core path would but name no file. The test is case-sensitive and
// covers the whole string.
static bool is_special_core_path(const char *p)
{
    return p && (std::strcmp(p, "DETECT") == 0 || std::strcmp(p, "builtin") == 0);
}

// Works like resolve_copy, except that the special words pass through unchanged, because other
// functions here look for them with strcmp.
static void resolve_core_copy(char *out, size_t size, const char *core_path)
{
    out[0] = '\0';
    if (str_empty(core_path))
        return;
    strlcpy_vexa__(out, core_path, size);
    if (!is_special_core_path(core_path))
        path_resolve_realpath(out, size);
}

void playlist_config_set_path(playlist_config_t *config, const char *path)
{
    if (!config)
        return;
    config->path[0] = '\0';
    if (!str_empty(path))
        strlcpy_vexa__(config->path, path, sizeof(config->path));
}

void playlist_config_set_base_content_directory(playlist_config_t *config, const char *dir)
{
    if (!config)
        return;
    // The flag follows the directory: a null or empty one turns path fixing off and clears the
    // stored text, so the two agree after each call.
    config->autofix_paths = !str_empty(dir);
    config->base_content_directory[0] = '\0';
    if (config->autofix_paths)
        strlcpy_vexa__(config->base_content_directory, dir, sizeof(config->base_content_directory));
}

bool playlist_config_copy(const playlist_config_t *src, playlist_config_t *dst)
{
    if (!src || !dst)
        return false;
    // Copying a configuration onto itself counts as success, but memcpy must not be given
    // overlapping memory, so the copy is skipped.
    if (src != dst)
        std::memcpy(dst, src, sizeof(*dst));
    return true;
}

playlist_config_t *playlist_get_config(playlist_t *playlist)
{
    return playlist ? &playlist->config : nullptr;
}

// Releases what the entry owns, not the entry itself, which usually sits inside the playlist's
// array. The final clearing leaves null pointers, so freeing the same entry again does nothing.
void playlist_entry_free(playlist_entry *entry)
{
    if (!entry)
        return;
    std::free(entry->path);
    std::free(entry->label);
    std::free(entry->core_path);
    std::free(entry->core_name);
    std::free(entry->db_name);
    std::free(entry->crc32);
    std::free(entry->subsystem_ident);
    std::free(entry->subsystem_name);
    std::free(entry->runtime_str);
    std::free(entry->last_played_str);
    if (entry->subsystem_roms)
        string_list_free(entry->subsystem_roms);
    std::memset(entry, 0, sizeof(*entry));
}

void playlist_free(playlist_t *playlist)
{
    if (!playlist)
        return;
    std::free(playlist->default_core_path);
    std::free(playlist->default_core_name);
    std::free(playlist->base_content_directory);
    // The strings of each entry go before the array, since the array holds the only pointers to
    // them.
    for (size_t i = 0; i < playlist->count; i++)
        playlist_entry_free(&playlist->entries[i]);
    std::free(playlist->entries);
    std::free(playlist);
}

size_t playlist_size(const playlist_t *playlist)
{
    return playlist ? playlist->count : 0;
}

// This is the configured limit on entries, not entries_capacity, which counts the allocated slots.
uint64_t playlist_capacity(const playlist_t *playlist)
{
    return playlist ? playlist->config.capacity : 0;
}

// The result points into the array. A push, a deletion or a sort can move the entries or the
// array, so it must not be kept across one.
const playlist_entry *playlist_get_index(const playlist_t *playlist, size_t idx)
{
    if (!playlist || idx >= playlist->count)
        return nullptr;
    return &playlist->entries[idx];
}

// The caller must have resolved real_path already; only entry_path is resolved here. An empty path
// on either side, or a null configuration, gives false, so callers that treat two empty paths as
// equal must test that themselves.
bool playlist_path_equal(const char *real_path, const char *entry_path,
                         const playlist_config_t *config)
{
    if (str_empty(real_path) || str_empty(entry_path) || !config)
        return false;
    char entry_real[PLAYLIST_PATH_MAX];
    resolve_copy(entry_real, sizeof(entry_real), entry_path);
    if (!entry_real[0])
        return false;
    // Letter case is ignored, so /roms/A.zip and /roms/a.zip are equal here.
    if (string_is_equal_noncase(real_path, entry_real))
        return true;
    if (config->fuzzy_archive_match)
    {
        bool real_is_archive = path_is_compressed_file(real_path);
        bool entry_is_archive = path_is_compressed_file(entry_real);
        // Only a mixed pair is of interest: one side is the archive itself and the other may be a
        // file inside it. For two archives or two plain files the comparison above was final.
        if (real_is_archive != entry_is_archive)
        {
            const char *archive = real_is_archive ? real_path : entry_real;
            const char *other = real_is_archive ? entry_real : real_path;
            const char *delim = path_get_archive_delim(other);
            if (!delim)
                return false;
            // The part before the delimiter is the archive's path. For /roms/a.zip against
            // /roms/a.zip#game.bin the delimiter is at offset 11, which is also the length of the
            // archive path, so the two match. Comparing the lengths keeps a mere prefix from
            // matching.
            size_t len = (size_t)(delim - other);
            return std::strlen(archive) == len && strncasecmp(archive, other, len) == 0;
        }
    }
    return false;
}

// Whether two paths name one file once their links are followed: the cores folder links its
// libraries to the build's lib/, so one core is loaded through either path, and its content is
// one entry. Both must exist; the resolved paths are only compared, never stored.
static bool same_file_through_links(const char *a, const char *b)
{
    if (is_special_core_path(a) || is_special_core_path(b))
        return false;
    // Given a null buffer, realpath allocates the result, which is freed below. It returns null
    // for a path that does not exist, and such a path matches nothing here.
    char *real_a = realpath(a, nullptr);
    if (!real_a)
        return false;
    char *real_b = realpath(b, nullptr);
    bool same = real_b && std::strcmp(real_a, real_b) == 0;
    std::free(real_b);
    std::free(real_a);
    return same;
}

// Tries the plain comparison first, then the file system, and asks the core info code last, only
// when path fixing is on. real_core_path must come resolved from the caller. Unlike in
// playlist_path_equal, a null configuration merely skips the last test.
bool playlist_core_path_equal(const char *real_core_path, const char *entry_core_path,
                              const playlist_config_t *config)
{
    if (str_empty(real_core_path) || str_empty(entry_core_path))
        return false;
    char entry_real[PLAYLIST_PATH_MAX];
    resolve_core_copy(entry_real, sizeof(entry_real), entry_core_path);
    if (!entry_real[0])
        return false;
    if (string_is_equal_noncase(real_core_path, entry_real))
        return true;
    if (same_file_through_links(real_core_path, entry_real))
        return true;
    if (config && config->autofix_paths)
        return core_info_paths_same_core(real_core_path, entry_core_path);
    return false;
}

// Null and empty both mean absent and equal each other; an absent value never equals a present
// one.
static bool optional_equal(const char *a, const char *b)
{
    if (str_empty(a) && str_empty(b))
        return true;
    return a && b && std::strcmp(a, b) == 0;
}

// The lists are compared position by position, so the same files in another order do not match. A
// pushed entry without a list matches whatever the stored entry has.
static bool subsystem_roms_match(const playlist_entry *pushed, const playlist_entry *stored,
                                 const playlist_config_t *config)
{
    if (!pushed->subsystem_roms)
        return true;
    if (!stored->subsystem_roms || stored->subsystem_roms->size != pushed->subsystem_roms->size)
        return false;
    for (size_t j = 0; j < pushed->subsystem_roms->size; j++)
    {
        char real_rom[PLAYLIST_PATH_MAX];
        // playlist_path_equal resolves only its second argument, so the pushed file is resolved
        // here.
        resolve_copy(real_rom, sizeof(real_rom), pushed->subsystem_roms->elems[j].data);
        if (!playlist_path_equal(real_rom, stored->subsystem_roms->elems[j].data, config))
            return false;
    }
    return true;
}

// Fills a null field of a stored entry from a non-empty pushed value; true when filled.
static bool fill_missing(char **field, const char *value)
{
    // Only null counts as missing; a stored empty string is left as it is.
    if (*field || str_empty(value))
        return false;
    char *copy = str_dup(value);
    if (!copy)
        return false;
    *field = copy;
    return true;
}

// Stores an empty value as null, the form that fill_missing can fill on a later push. False means
// only that the allocation failed.
static bool dup_field(char **field, const char *value)
{
    *field = nullptr;
    if (str_empty(value))
        return true;
    *field = str_dup(value);
    return *field != nullptr;
}

// Puts an entry on top: a known one is moved there, a new one is inserted. The result tells
// whether the playlist changed, so false covers bad input and failed allocations as well as an
// entry that is already first with nothing to fill in.
bool playlist_push(playlist_t *playlist, const playlist_entry *entry)
{
    if (!playlist || !entry)
        return false;
    if (str_empty(entry->core_path))
    {
        log_error("cannot push NULL or empty core path into the playlist.\n");
        return false;
    }

    char real_path[PLAYLIST_PATH_MAX];
    resolve_copy(real_path, sizeof(real_path), entry->path);
    char real_core_path[PLAYLIST_PATH_MAX];
    resolve_core_copy(real_core_path, sizeof(real_core_path), entry->core_path);
    if (!real_core_path[0])
    {
        log_error("cannot push NULL or empty core path into the playlist.\n");
        return false;
    }

    char core_name[PLAYLIST_PATH_MAX];
    core_name[0] = '\0';
    if (!str_empty(entry->core_name))
        strlcpy_vexa__(core_name, entry->core_name, sizeof(core_name));
    else
    {
        // Without a given name, the file name of the core serves: /cores/foo_libretro.so becomes
        // foo_libretro.
        fill_pathname_base(core_name, real_core_path, 255);
        path_remove_extension(core_name);
    }
    if (!core_name[0])
    {
        log_error("cannot push NULL or empty core name into the playlist.\n");
        return false;
    }

    const playlist_config_t *config = &playlist->config;
    for (size_t i = 0; i < playlist->count; i++)
    {
        playlist_entry *stored = &playlist->entries[i];
        // An entry without content has an empty path, which playlist_path_equal rejects, so two
        // empty paths are matched here and the core decides.
        bool paths_match = (!real_path[0] && str_empty(stored->path)) ||
                           playlist_path_equal(real_path, stored->path, config);
        if (!paths_match)
            continue;
        if (!playlist_core_path_equal(real_core_path, stored->core_path, config))
            continue;
        // The same content and core under another subsystem stay separate entries.
        if (!optional_equal(entry->subsystem_ident, stored->subsystem_ident) ||
            !optional_equal(entry->subsystem_name, stored->subsystem_name))
            continue;
        if (!subsystem_roms_match(entry, stored, config))
            continue;

        bool filled = fill_missing(&stored->label, entry->label);
        // The call stands before the "or", since the other order would skip it once an earlier
        // field had been filled.
        filled = fill_missing(&stored->crc32, entry->crc32) || filled;
        filled = fill_missing(&stored->db_name, entry->db_name) || filled;
        // The entry is already on top, so only a filled field counts as a change.
        if (i == 0)
        {
            if (filled)
                playlist->modified = true;
            return filled;
        }
        // A rotation: with i at 3, entry 3 is saved, entries 0 to 2 move to 1 to 3, and the saved
        // one goes to 0. The strings travel with the structure, so nothing is copied or freed and
        // the count stays.
        playlist_entry moved = *stored;
        std::memmove(&playlist->entries[1], &playlist->entries[0], i * sizeof(playlist_entry));
        playlist->entries[0] = moved;
        playlist->modified = true;
        return true;
    }

    // Tested after the search, so with a capacity of zero a known entry can still move up but no
    // new one is added.
    if (playlist->config.capacity == 0)
        return false;

    // Build the new entry first so that a failed allocation leaves the playlist as it was.
    playlist_entry fresh;
    // The chain below stops at the first failure. Clearing first leaves null in the fields not
    // reached, which playlist_entry_free can handle.
    std::memset(&fresh, 0, sizeof(fresh));
    bool ok = dup_field(&fresh.path, real_path) && dup_field(&fresh.label, entry->label) &&
              dup_field(&fresh.core_path, real_core_path) &&
              dup_field(&fresh.core_name, core_name) && dup_field(&fresh.db_name, entry->db_name) &&
              dup_field(&fresh.crc32, entry->crc32) &&
              dup_field(&fresh.subsystem_ident, entry->subsystem_ident) &&
              dup_field(&fresh.subsystem_name, entry->subsystem_name);
    if (ok && entry->subsystem_roms)
    {
        fresh.subsystem_roms = string_list_new();
        ok = fresh.subsystem_roms != nullptr;
        union string_list_elem_attr attr;
        attr.i = 0;
        // Testing ok in the condition stops at the first failed append and also keeps a list that
        // could not be created from being used.
        for (size_t j = 0; ok && j < entry->subsystem_roms->size; j++)
        {
            const char *rom = entry->subsystem_roms->elems[j].data;
            // A null name is stored as an empty string rather than skipped, so the list keeps its
            // size and positions for subsystem_roms_match.
            ok = string_list_append(fresh.subsystem_roms, rom ? rom : "", attr);
        }
    }
    if (!ok)
    {
        playlist_entry_free(&fresh);
        return false;
    }

    // A full list (a history) makes room by dropping its oldest entries down to the capacity.
    while (playlist->count >= playlist->config.capacity && playlist->count > 0)
    {
        // Dropping starts at the end, leaving one place for the new entry. With a capacity of 100,
        // a list of 100 loses one, while a list of 120 loses 21 and ends at 99.
        playlist_entry_free(&playlist->entries[playlist->count - 1]);
        playlist->count--;
    }
    if (playlist->count == playlist->entries_capacity)
    {
        // The array starts at 16 slots and doubles, so most pushes need no allocation.
        size_t cap = playlist->entries_capacity ? playlist->entries_capacity * 2 : 16;
        playlist_entry *grown =
            (playlist_entry *)std::realloc(playlist->entries, cap * sizeof(playlist_entry));
        // A failed realloc leaves the old array valid, so only the new entry has to be freed.
        if (!grown)
        {
            playlist_entry_free(&fresh);
            return false;
        }
        playlist->entries = grown;
        playlist->entries_capacity = cap;
    }
    // The ranges overlap, hence memmove. The steps above made sure that one slot past the last
    // entry exists.
    std::memmove(&playlist->entries[1], &playlist->entries[0],
                 playlist->count * sizeof(playlist_entry));
    playlist->entries[0] = fresh;
    playlist->count++;
    playlist->modified = true;
    return true;
}

// Replaces a string field by a copy of value unless value is null or the very same string.
static bool replace_field(char **field, const char *value)
{
    // A caller may pass back the entry's own string. Freeing the field would then destroy the
    // value, so the same pointer counts as no change. An empty string is a real value and does
    // replace the old one.
    if (!value || value == *field)
        return false;
    char *copy = str_dup(value);
    if (!copy)
        return false;
    std::free(*field);
    *field = copy;
    return true;
}

// A null field in entry means keep the stored value, so callers can set just the fields they want
// to change. Subsystem and runtime data are not touched.
void playlist_update(playlist_t *playlist, size_t idx, const playlist_entry *entry)
{
    if (!playlist || !entry || idx >= playlist->count)
        return;
    playlist_entry *e = &playlist->entries[idx];
    bool changed = replace_field(&e->path, entry->path);
    // As in playlist_push, the call comes first so that an earlier change does not skip it.
    changed = replace_field(&e->label, entry->label) || changed;
    changed = replace_field(&e->core_path, entry->core_path) || changed;
    changed = replace_field(&e->core_name, entry->core_name) || changed;
    changed = replace_field(&e->db_name, entry->db_name) || changed;
    changed = replace_field(&e->crc32, entry->crc32) || changed;
    if (changed)
        playlist->modified = true;
}

void playlist_update_runtime(playlist_t *playlist, size_t idx, const playlist_entry *entry)
{
    if (!playlist || !entry || idx >= playlist->count)
        return;
    playlist_entry *e = &playlist->entries[idx];
    // The results are ignored and modified is not set, so a runtime update alone does not mark the
    // playlist as changed. The numbers below are copied even when zero, while null strings keep
    // the old text.
    replace_field(&e->path, entry->path);
    replace_field(&e->core_path, entry->core_path);
    e->runtime_status = entry->runtime_status;
    e->runtime_hours = entry->runtime_hours;
    e->runtime_minutes = entry->runtime_minutes;
    e->runtime_seconds = entry->runtime_seconds;
    e->last_played_year = entry->last_played_year;
    e->last_played_month = entry->last_played_month;
    e->last_played_day = entry->last_played_day;
    e->last_played_hour = entry->last_played_hour;
    e->last_played_minute = entry->last_played_minute;
    e->last_played_second = entry->last_played_second;
    replace_field(&e->runtime_str, entry->runtime_str);
    replace_field(&e->last_played_str, entry->last_played_str);
}

bool playlist_update_and_write(playlist_t *playlist, size_t idx, const playlist_entry *entry)
{
    // A null playlist stands for the current one.
    if (!playlist)
        playlist = playlist_current_get();
    if (!playlist)
        return false;
    // A bad index or a null entry changes nothing here, but the write below still runs and gives
    // the result.
    playlist_update(playlist, idx, entry);
    return playlist_write_file(playlist);
}

void playlist_delete_index(playlist_t *playlist, size_t idx)
{
    if (!playlist || idx >= playlist->count)
        return;
    playlist_entry_free(&playlist->entries[idx]);
    // Closes the gap: with 5 entries and idx 1, the 5 - 1 - 1 = 3 later ones move down. For the
    // last entry the size is zero.
    std::memmove(&playlist->entries[idx], &playlist->entries[idx + 1],
                 (playlist->count - idx - 1) * sizeof(playlist_entry));
    playlist->count--;
    // The slot behind the new end still holds pointers that now belong to its neighbour, or to
    // nothing, so it is cleared.
    std::memset(&playlist->entries[playlist->count], 0, sizeof(playlist_entry));
    playlist->modified = true;
}

void playlist_delete_by_path(playlist_t *playlist, const char *path)
{
    if (!playlist || str_empty(path))
        return;
    char real_path[PLAYLIST_PATH_MAX];
    // Working from a resolved copy also lets path be the string of an entry that gets deleted
    // below.
    resolve_copy(real_path, sizeof(real_path), path);
    size_t i = 0;
    while (i < playlist->count)
    {
        // A deletion moves the next entry into position i, so i advances only when nothing was
        // removed; neighbouring duplicates are all caught this way.
        if (playlist_path_equal(real_path, playlist->entries[i].path, &playlist->config))
            playlist_delete_index(playlist, i);
        else
            i++;
    }
}

// Gives the first match. Without one, *out is not written, so the caller must set it beforehand,
// as playlist_entry_exists does with null.
void playlist_get_entry_by_path(const playlist_t *playlist, const char *path,
                                const playlist_entry **out)
{
    if (!playlist || str_empty(path) || !out)
        return;
    char real_path[PLAYLIST_PATH_MAX];
    resolve_copy(real_path, sizeof(real_path), path);
    for (size_t i = 0; i < playlist->count; i++)
    {
        if (playlist_path_equal(real_path, playlist->entries[i].path, &playlist->config))
        {
            *out = &playlist->entries[i];
            return;
        }
    }
}

bool playlist_entry_exists(const playlist_t *playlist, const char *path)
{
    const playlist_entry *found = nullptr;
    playlist_get_entry_by_path(playlist, path, &found);
    return found != nullptr;
}

bool playlist_entry_matches(const playlist_t *playlist, size_t idx, const char *path,
                            const char *core_path)
{
    if (!playlist || idx >= playlist->count || !path)
        return false;
    const playlist_entry *e = &playlist->entries[idx];
    if (!e->path || std::strcmp(e->path, path) != 0)
        return false;
    if (str_empty(e->core_path) || str_empty(core_path))
        return false;
    const char *a = path_basename_noarchive(e->core_path);
    const char *b = path_basename_noarchive(core_path);
    return !str_empty(a) && !str_empty(b) && std::strcmp(a, b) == 0;
}

// DETECT in either field means that no core is chosen yet. A builtin core with a name does count.
bool playlist_entry_has_core(const playlist_entry *entry)
{
    return entry && !str_empty(entry->core_path) && !str_empty(entry->core_name) &&
           std::strcmp(entry->core_path, "DETECT") != 0 &&
           std::strcmp(entry->core_name, "DETECT") != 0;
}

bool playlist_entries_are_equal(const playlist_entry *a, const playlist_entry *b,
                                const playlist_config_t *config)
{
    if (!a || !b || !config)
        return false;
    // The path comparison below rejects empty paths, so two wholly empty entries are declared
    // equal first.
    if (str_empty(a->path) && str_empty(a->core_path) && str_empty(b->path) &&
        str_empty(b->core_path))
        return true;
    char real_path[PLAYLIST_PATH_MAX];
    resolve_copy(real_path, sizeof(real_path), a->path);
    if (!playlist_path_equal(real_path, b->path, config))
        return false;
    char real_core[PLAYLIST_PATH_MAX];
    resolve_core_copy(real_core, sizeof(real_core), a->core_path);
    return playlist_core_path_equal(real_core, b->core_path, config);
}

const char *playlist_get_default_core_path(const playlist_t *playlist)
{
    return playlist ? playlist->default_core_path : nullptr;
}

const char *playlist_get_default_core_name(const playlist_t *playlist)
{
    return playlist ? playlist->default_core_name : nullptr;
}

void playlist_set_default_core_path(playlist_t *playlist, const char *path)
{
    if (!playlist || str_empty(path))
        return;
    char real[PLAYLIST_PATH_MAX];
    resolve_core_copy(real, sizeof(real), path);
    // An unchanged path returns early, so setting the same default again does not mark the
    // playlist as modified.
    if (!real[0] ||
        (playlist->default_core_path && std::strcmp(playlist->default_core_path, real) == 0))
        return;
    char *copy = str_dup(real);
    if (!copy)
        return;
    std::free(playlist->default_core_path);
    playlist->default_core_path = copy;
    playlist->modified = true;
}

void playlist_set_default_core_name(playlist_t *playlist, const char *name)
{
    if (!playlist || str_empty(name))
        return;
    if (playlist->default_core_name && std::strcmp(playlist->default_core_name, name) == 0)
        return;
    // The copy is made before the old name is freed, so a failed allocation keeps the old default,
    // and name may even be the stored string itself.
    char *copy = str_dup(name);
    if (!copy)
        return;
    std::free(playlist->default_core_name);
    playlist->default_core_name = copy;
    playlist->modified = true;
}

// Needs both a path and a name, neither of them DETECT, and a loaded core list; otherwise the
// result is null.
core_info_t *playlist_get_default_core_info(const playlist_t *playlist)
{
    if (!playlist || str_empty(playlist->default_core_path) ||
        str_empty(playlist->default_core_name) ||
        std::strcmp(playlist->default_core_path, "DETECT") == 0 ||
        std::strcmp(playlist->default_core_name, "DETECT") == 0)
        return nullptr;
    core_info_list_t *list = nullptr;
    if (!core_info_get_list(&list) || !list)
        return nullptr;
    return core_info_find(list, playlist->default_core_path);
}

// Prefers the entry's own core, then the display name of the default core, then the default name
// stored in the playlist. The string is borrowed from one of these and must not be freed by the
// caller.
const char *playlist_entry_core_name(const playlist_t *playlist, const playlist_entry *entry)
{
    if (playlist_entry_has_core(entry))
        return entry->core_name;
    const core_info_t *def = entry ? playlist_get_default_core_info(playlist) : nullptr;
    if (!def)
        return nullptr;
    // A found default core implies a non-null playlist, so it can be read here without another
    // test.
    return !str_empty(def->display_name) ? def->display_name : playlist->default_core_name;
}

int playlist_get_label_display_mode(const playlist_t *playlist)
{
    return playlist ? playlist->label_display_mode : 0;
}

int playlist_get_sort_mode(const playlist_t *playlist)
{
    return playlist ? playlist->sort_mode : 0;
}

int playlist_get_thumbnail_mode(const playlist_t *playlist, int id)
{
    if (!playlist)
        return 0;
    // Any id other than the left one means the right thumbnail; the setter below follows the same
    // rule.
    return id == PLAYLIST_THUMBNAIL_LEFT ? playlist->left_thumbnail_mode
                                         : playlist->right_thumbnail_mode;
}

void playlist_set_label_display_mode(playlist_t *playlist, int mode)
{
    if (playlist && playlist->label_display_mode != mode)
    {
        playlist->label_display_mode = mode;
        playlist->modified = true;
    }
}

void playlist_set_sort_mode(playlist_t *playlist, int mode)
{
    if (playlist && playlist->sort_mode != mode)
    {
        playlist->sort_mode = mode;
        playlist->modified = true;
    }
}

void playlist_set_thumbnail_mode(playlist_t *playlist, int id, int mode)
{
    if (!playlist)
        return;
    if (id == PLAYLIST_THUMBNAIL_LEFT)
        playlist->left_thumbnail_mode = mode;
    else
        playlist->right_thumbnail_mode = mode;
    // Set even when the mode stays the same, unlike in the two setters above.
    playlist->modified = true;
}

// Picks the text an entry sorts by: its label, else the file name without folder and extension,
// else the core name. With no label, /roms/Zed.zip sorts as Zed. An entry with none of these gets
// an empty key and comes first.
static void entry_sort_key(char *out, size_t size, const playlist_entry *e)
{
    out[0] = '\0';
    if (!str_empty(e->label))
        strlcpy_vexa__(out, e->label, size);
    else if (!str_empty(e->path))
    {
        strlcpy_vexa__(out, path_basename(e->path), size);
        path_remove_extension(out);
    }
    else if (!str_empty(e->core_name))
        strlcpy_vexa__(out, e->core_name, size);
}

// Letter case does not count, and a null entry compares as equal to anything.
int playlist_entry_compare(const playlist_entry *a, const playlist_entry *b)
{
    if (!a || !b)
        return 0;
    char ka[PLAYLIST_PATH_MAX];
    char kb[PLAYLIST_PATH_MAX];
    entry_sort_key(ka, sizeof(ka), a);
    entry_sort_key(kb, sizeof(kb), b);
    return vexa_strcasecmp__(ka, kb);
}

static int entry_qsort_cmp(const void *a, const void *b)
{
    return playlist_entry_compare((const playlist_entry *)a, (const playlist_entry *)b);
}

void playlist_qsort(playlist_t *playlist)
{
    // With sorting off, the order left by the pushes is kept.
    if (!playlist || playlist->sort_mode == PLAYLIST_SORT_MODE_OFF || playlist->count < 2)
        return;
    // The C library does not promise to keep the order of equal keys, so entries with the same
    // label may swap places. The strings stay where they are and only the structures move.
    std::qsort(playlist->entries, playlist->count, sizeof(playlist_entry), entry_qsort_cmp);
}

// The one current playlist, or null when none is open.
static playlist_t *playlist_current_slot;

playlist_t *playlist_current_get(void)
{
    return playlist_current_slot;
}

void playlist_current_close(void)
{
    // An external playlist stays with whoever supplied it, so it is only let go, not freed.
    if (playlist_current_slot && !playlist_current_slot->external)
        playlist_free(playlist_current_slot);
    playlist_current_slot = nullptr;
}

playlist_t *playlist_current_open(const playlist_config_t *config)
{
    // The old playlist is closed first, so a failed load leaves no current playlist. For the same
    // reason config must not point into the playlist being closed.
    playlist_current_close();
    playlist_t *playlist = playlist_init(config);
    if (!playlist)
        return nullptr;
    // The flags describe the form that was read and the configuration the form that is wanted.
    // When they differ, the playlist is written out again at once.
    if (playlist->compressed != playlist->config.compress ||
        playlist->old_format != playlist->config.old_format)
        playlist_write_file(playlist);
    playlist_current_slot = playlist;
    return playlist;
}

void playlist_current_set_external(playlist_t *playlist)
{
    playlist_current_close();
    // The mark is set on the playlist itself, so the next playlist_current_close drops the pointer
    // without freeing it. Null simply empties the slot.
    if (playlist)
        playlist->external = true;
    playlist_current_slot = playlist;
}
