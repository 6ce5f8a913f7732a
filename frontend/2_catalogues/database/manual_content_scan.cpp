// The manual content scan: its settings and the scan task.
#include "2_catalogues/database/manual_content_scan.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include <compat/strl.h>
#include <file/archive_file.h>
#include <file/file_path.h>
#include <lists/dir_list.h>
#include <lists/string_list.h>
#include <queues/task_queue.h>
#include <string/stdstring.h>
#include <winrt/storage/vfs_uwp.h>

#include "1_base/messages/messages.h"
#include "1_base/services/osd_msg.h"
#include "1_base/services/ui_notice.h"
#include "2_catalogues/core_info/core_info.h"
#include "2_catalogues/database/logiqx_dat.h"
#include "2_catalogues/database/m3u_file.h"
#include "2_catalogues/database/playlist.h"

namespace
{

// The one set of scan settings, shared by the setters, the name getters and the task
// configuration. A running task works from its own copy of the values, so changes made here
// meanwhile do not reach it.
manual_content_scan_settings scan_settings;
bool scan_settings_ready;

void settings_defaults(void)
{
    std::memset(&scan_settings, 0, sizeof(scan_settings));
    scan_settings.search_recursively = true;
    scan_settings_ready = true;
}

// Fills in the defaults on first use, so the functions below go through here and not straight to
// scan_settings.
manual_content_scan_settings *settings(void)
{
    if (!scan_settings_ready)
        settings_defaults();
    return &scan_settings;
}

// Appends a core's extensions to a '|'-separated list; an extension that would not fit whole is
// left out.
void append_exts(const core_info_t *core, char *out, size_t size)
{
    // Adds to what out already holds, so out must be a terminated string on entry. The list may be
    // null, which adds nothing.
    const string_list *exts = core->supported_extensions_list;
    for (size_t i = 0; exts && i < exts->size; i++)
    {
        const char *e = exts->elems[i].data;
        if (string_is_empty(e))
            continue;
        size_t used = std::strlen(out);
        // One more byte for the '|' unless out is still empty. With "sfc" in out, adding "smc"
        // needs 4 bytes and gives "sfc|smc". The first extension that does not fit also ends the
        // walk over this core's list.
        size_t need = std::strlen(e) + (used ? 1 : 0);
        if (used + need >= size)
            return;
        std::snprintf(out + used, size - used, "%s%s", used ? "|" : "", e);
    }
}

// Compares without regard to case. A core without a database list serves none.
bool core_serves_database(const core_info_t *core, const char *database)
{
    const string_list *dbs = core->databases_list;
    for (size_t i = 0; dbs && i < dbs->size; i++)
        if (dbs->elems[i].data && strcasecmp(dbs->elems[i].data, database) == 0)
            return true;
    return false;
}

// The extensions a scan takes when neither typed extensions nor the chosen core name any: those
// of the installed cores that serve the chosen database, else those of every installed core, and
// the archives every core loads through the frontend. With no core that names an extension the list
// stays empty and every file is taken (nothing tells content from other files then).
void installed_core_exts(const char *database, char *out, size_t size)
{
    out[0] = '\0';
    core_info_list_t *list = nullptr;
    if (!core_info_get_list(&list) || !list)
        return;
    // Pass 0 takes the cores that serve the database, and pass 1 takes every core with a path.
    // Pass 1 runs only when pass 0 left out empty, and an empty database name starts directly at
    // pass 1.
    for (int pass = string_is_empty(database) ? 1 : 0; pass < 2 && !*out; pass++)
        for (size_t i = 0; i < list->count; i++)
        {
            const core_info_t *c = &list->list[i];
            if (string_is_empty(c->path) || (pass == 0 && !core_serves_database(c, database)))
                continue;
            append_exts(c, out, size);
        }
    // Returning here keeps the list empty. Adding zip regardless would turn "take every file" into
    // "take archives only".
    if (!*out)
        return;
    // "|zip" is four characters, and the strict comparison leaves room for the terminator. Without
    // that room the list stays as it is.
    size_t used = std::strlen(out);
    if (used + 4 < size)
        std::snprintf(out + used, size - used, "|zip");
}

bool is_directory(const char *path)
{
    return !string_is_empty(path) && (vfs_uwp_stat(path, nullptr) & VFS_UWP_STAT_DIRECTORY);
}

// Lowers ASCII letters only; bytes of other characters pass unchanged.
void lower_and_trim(char *text)
{
    for (char *c = text; *c; c++)
        if (*c >= 'A' && *c <= 'Z')
            *c = (char)(*c - 'A' + 'a');
    string_trim_whitespace(text);
}

// Compacts the text in place. The write position never passes the read position, so no second
// buffer is needed.
void remove_char(char *text, char gone)
{
    char *w = text;
    for (const char *r = text; *r; r++)
        if (*r != gone)
            *w++ = *r;
    *w = '\0';
}

void replace_char(char *text, char from, char to)
{
    for (char *c = text; *c; c++)
        if (*c == from)
            *c = to;
}

void message(uint32_t id)
{
    osd_msg_push(msg_text_get(id), 1, 100, true, nullptr, 0, 0);
}

} // namespace

// Hands out the live settings, so a caller's writes take effect at once. Text typed into
// file_exts_custom this way is not normalized until manual_content_scan_scrub_file_exts runs.
manual_content_scan_settings *manual_content_scan_get_ptr(void)
{
    return settings();
}

void manual_content_scan_reset(void)
{
    settings_defaults();
}

// Stores the folder together with its last path part, which serves as the system name when that is
// taken from the content folder. Both change together: a path that is no folder, or has no last
// part, clears the two and returns false.
bool manual_content_scan_set_content_dir(const char *path)
{
    manual_content_scan_settings *s = settings();
    char dir[MANUAL_SCAN_TEXT];
    strlcpy_vexa__(dir, path ? path : "", sizeof(dir));
    size_t n = std::strlen(dir);
    if (n > 1 && dir[n - 1] == '\\')
        dir[--n] = '\0';
    const char *last = nullptr;
    if (is_directory(dir))
    {
        // The search for the last part starts behind an archive delimiter if the path has one, and
        // moves past every slash it meets.
        const char *delim = path_get_archive_delim(dir);
        last = delim ? delim + 1 : dir;
        for (const char *c = last; *c; c++)
            if (path_char_is_slash(*c))
                last = c + 1;
    }
    if (!last || !*last)
    {
        s->content_dir[0] = s->system_name_content_dir[0] = '\0';
        return false;
    }
    strlcpy_vexa__(s->content_dir, dir, sizeof(s->content_dir));
    strlcpy_vexa__(s->system_name_content_dir, last, sizeof(s->system_name_content_dir));
    return true;
}

// The database name is kept only for the database type; the other two types clear it. An unknown
// type, or the database type without a name, falls back to the content folder and returns false.
bool manual_content_scan_set_system_name(int type, const char *name)
{
    manual_content_scan_settings *s = settings();
    if (type == MANUAL_CONTENT_SCAN_SYSTEM_NAME_CONTENT_DIR ||
        type == MANUAL_CONTENT_SCAN_SYSTEM_NAME_CUSTOM)
    {
        s->system_name_type = type;
        s->system_name_database[0] = '\0';
        return true;
    }
    if (type == MANUAL_CONTENT_SCAN_SYSTEM_NAME_DATABASE && !string_is_empty(name))
    {
        s->system_name_type = type;
        strlcpy_vexa__(s->system_name_database, name, sizeof(s->system_name_database));
        return true;
    }
    s->system_name_type = MANUAL_CONTENT_SCAN_SYSTEM_NAME_CONTENT_DIR;
    s->system_name_database[0] = '\0';
    return false;
}

// Looks the core up by its display name and copies name, path and extensions into the settings.
// When no core matches, the type falls back to detection and false is returned.
bool manual_content_scan_set_core_name(int type, const char *display_name)
{
    manual_content_scan_settings *s = settings();
    // Cleared before the type is examined, so every path that does not find a core leaves no trace
    // of the previous choice.
    s->core_name[0] = s->core_path[0] = s->file_exts_core[0] = '\0';
    if (type == MANUAL_CONTENT_SCAN_CORE_DETECT)
    {
        s->core_type = type;
        return true;
    }
    core_info_list_t *list = nullptr;
    if (type == MANUAL_CONTENT_SCAN_CORE_SET && !string_is_empty(display_name) &&
        core_info_get_list(&list) && list)
    {
        for (size_t i = 0; i < list->count; i++)
        {
            const core_info_t *c = &list->list[i];
            // An entry without a path is passed over even if its name matches, so a later entry
            // with the same name can still be taken.
            if (!c->display_name || std::strcmp(c->display_name, display_name) != 0 ||
                string_is_empty(c->path))
                continue;
            strlcpy_vexa__(s->core_name, c->display_name, sizeof(s->core_name));
            strlcpy_vexa__(s->core_path, c->path, sizeof(s->core_path));
            strlcpy_vexa__(s->file_exts_core,
                           c->supported_extensions ? c->supported_extensions : "",
                           sizeof(s->file_exts_core));
            // Core extensions are kept in the same form as typed ones, separated by spaces:
            // "SFC|smc" becomes "sfc smc". manual_content_scan_build_task_config turns the spaces
            // back into '|'.
            replace_char(s->file_exts_core, '|', ' ');
            remove_char(s->file_exts_core, '.');
            lower_and_trim(s->file_exts_core);
            s->core_type = type;
            return true;
        }
    }
    s->core_type = MANUAL_CONTENT_SCAN_CORE_DETECT;
    return false;
}

// Brings typed extensions into the form used for core extensions: ".SFC .smc" becomes "sfc smc".
// Separators other than spaces are left as they are.
void manual_content_scan_scrub_file_exts(void)
{
    manual_content_scan_settings *s = settings();
    remove_char(s->file_exts_custom, '.');
    lower_and_trim(s->file_exts_custom);
}

// The text to show for the current choice. For a database it points into the settings, so the next
// change of the system name alters it. False means a database type with no name stored.
bool manual_content_scan_get_system_name(const char **name)
{
    manual_content_scan_settings *s = settings();
    switch (s->system_name_type)
    {
        case MANUAL_CONTENT_SCAN_SYSTEM_NAME_CONTENT_DIR:
            *name = msg_text_get(MSG_ID_SCAN_SYSTEM_CONTENT_DIR);
            return true;
        case MANUAL_CONTENT_SCAN_SYSTEM_NAME_CUSTOM:
            *name = msg_text_get(MSG_ID_SCAN_SYSTEM_CUSTOM);
            return true;
        default:
            *name = s->system_name_database;
            return *s->system_name_database != '\0';
    }
}

// False means a set core without a name, in which case name points to an empty string.
bool manual_content_scan_get_core_name(const char **name)
{
    manual_content_scan_settings *s = settings();
    if (s->core_type == MANUAL_CONTENT_SCAN_CORE_DETECT)
    {
        *name = msg_text_get(MSG_ID_SCAN_CORE_UNSPECIFIED);
        return true;
    }
    *name = s->core_name;
    return *s->core_name != '\0';
}

// Builds the choices: the two fixed ones first, then one for each vdb file in the folder, without
// its extension. The caller frees the list. A missing or unreadable folder leaves the two fixed
// choices, while a failed append gives up the whole list and returns null.
string_list *manual_content_scan_get_system_name_list(const char *database_dir, bool show_hidden)
{
    string_list *out = string_list_new();
    if (!out)
        return nullptr;
    union string_list_elem_attr attr;
    attr.i = 0;
    if (!string_list_append(out, msg_text_get(MSG_ID_SCAN_SYSTEM_CONTENT_DIR), attr) ||
        !string_list_append(out, msg_text_get(MSG_ID_SCAN_SYSTEM_CUSTOM), attr))
    {
        string_list_free(out);
        return nullptr;
    }
    string_list *dbs = string_is_empty(database_dir)
                           ? nullptr
                           : dir_list_new(database_dir, "vdb", false, show_hidden, false, false);
    if (dbs)
    {
        // The fixed rows live in out, so sorting the file list cannot move them.
        std::qsort(dbs->elems, dbs->size, sizeof(dbs->elems[0]), dir_list_compare_dirs_first);
        for (size_t i = 0; i < dbs->size; i++)
        {
            char name[MANUAL_SCAN_TEXT];
            strlcpy_vexa__(name, path_basename_noarchive(dbs->elems[i].data), sizeof(name));
            path_remove_extension(name);
            if (*name && !string_list_append(out, name, attr))
            {
                string_list_free(dbs);
                string_list_free(out);
                return nullptr;
            }
        }
        string_list_free(dbs);
    }
    return out;
}

// The unspecified choice first, then the display names of cores that have a path. Since other
// cores are skipped, a row's index does not match the core list's index;
// manual_content_scan_set_core_name finds the core by its text.
string_list *manual_content_scan_get_core_name_list(void)
{
    string_list *out = string_list_new();
    if (!out)
        return nullptr;
    union string_list_elem_attr attr;
    attr.i = 0;
    if (!string_list_append(out, msg_text_get(MSG_ID_SCAN_CORE_UNSPECIFIED), attr))
    {
        string_list_free(out);
        return nullptr;
    }
    core_info_list_t *list = nullptr;
    if (core_info_get_list(&list) && list)
    {
        // Sorts the list obtained from core_info_get_list itself, not a copy.
        core_info_qsort(list);
        for (size_t i = 0; i < list->count; i++)
        {
            const core_info_t *c = &list->list[i];
            if (string_is_empty(c->path) || string_is_empty(c->display_name))
                continue;
            if (!string_list_append(out, c->display_name, attr))
            {
                string_list_free(out);
                return nullptr;
            }
        }
    }
    return out;
}

// Checks the settings and turns them into a self-contained configuration for one scan. On false
// the configuration may be partly filled and must not be used.
bool manual_content_scan_build_task_config(manual_content_scan_task_config *config,
                                           const char *playlist_dir)
{
    manual_content_scan_settings *s = settings();
    if (!config || string_is_empty(playlist_dir))
        return false;
    std::memset(config, 0, sizeof(*config));
    // The folder was checked when it was set, but it can have gone since then.
    if (!is_directory(s->content_dir))
        return false;
    strlcpy_vexa__(config->content_dir, s->content_dir, sizeof(config->content_dir));
    const char *system = s->system_name_type == MANUAL_CONTENT_SCAN_SYSTEM_NAME_CONTENT_DIR
                             ? s->system_name_content_dir
                         : s->system_name_type == MANUAL_CONTENT_SCAN_SYSTEM_NAME_CUSTOM
                             ? s->system_name_custom
                             : s->system_name_database;
    if (string_is_empty(system))
        return false;
    strlcpy_vexa__(config->system_name, system, sizeof(config->system_name));
    // The precision bounds the system name to 4000 bytes so that a very long name cannot push out
    // the extension. "SNES" gives SNES.vpl.
    std::snprintf(config->database_name, sizeof(config->database_name), "%.4000s.vpl", system);
    // The system name names a file in the playlist folder: it must not lead out of it.
    if (std::strchr(config->database_name, '/') || std::strchr(config->database_name, '\\') ||
        std::strcmp(system, "..") == 0)
        return false;
    fill_pathname_join(config->playlist_file, playlist_dir, config->database_name,
                       sizeof(config->playlist_file));
    if (s->core_type == MANUAL_CONTENT_SCAN_CORE_SET)
    {
        // A set core needs both name and path, because both become the playlist's defaults.
        if (string_is_empty(s->core_name) || string_is_empty(s->core_path))
            return false;
        config->core_set = true;
        strlcpy_vexa__(config->core_name, s->core_name, sizeof(config->core_name));
        strlcpy_vexa__(config->core_path, s->core_path, sizeof(config->core_path));
    }
    // Typed extensions win over those of the chosen core. If both are empty, the installed cores
    // supply the list further down.
    if (!string_is_empty(s->file_exts_custom))
        strlcpy_vexa__(config->file_exts, s->file_exts_custom, sizeof(config->file_exts));
    else if (s->core_type == MANUAL_CONTENT_SCAN_CORE_SET)
        strlcpy_vexa__(config->file_exts, s->file_exts_core, sizeof(config->file_exts));
    // dir_list_new gets the extensions separated by '|', so "sfc smc" becomes "sfc|smc". Runs of
    // several spaces become runs of '|'.
    replace_char(config->file_exts, ' ', '|');
    // The database narrows the choice of cores only when the system name came from a database;
    // otherwise null makes the search start with all installed cores.
    if (string_is_empty(config->file_exts))
        installed_core_exts(s->system_name_type == MANUAL_CONTENT_SCAN_SYSTEM_NAME_DATABASE
                                ? s->system_name_database
                                : nullptr,
                            config->file_exts, sizeof(config->file_exts));
    if (!string_is_empty(s->dat_file_path))
    {
        // Refuses a DAT with a wrong extension, a missing file or an empty one before a task
        // exists. Whether it parses shows only when the task opens it.
        if (!logiqx_dat_path_is_valid(s->dat_file_path, nullptr))
            return false;
        strlcpy_vexa__(config->dat_file_path, s->dat_file_path, sizeof(config->dat_file_path));
    }
    config->search_recursively = s->search_recursively;
    config->search_archives = s->search_archives;
    config->filter_dat_content = s->filter_dat_content;
    config->overwrite_playlist = s->overwrite_playlist;
    return true;
}

// Null stands for both a failed listing and an empty one, so the task needs a single test. The
// caller frees the list.
string_list *manual_content_scan_list_content(const manual_content_scan_task_config *config)
{
    bool with_exts = !string_is_empty(config->file_exts);
    string_list *list =
        dir_list_new(config->content_dir, with_exts ? config->file_exts : nullptr, false, false,
                     with_exts ? config->search_archives : true, config->search_recursively);
    if (list && list->size == 0)
    {
        string_list_free(list);
        return nullptr;
    }
    // A fixed order makes it predictable which of two files with the same resulting path or
    // playlist position comes first.
    if (list)
        std::qsort(list->elems, list->size, sizeof(list->elems[0]), dir_list_compare_dirs_first);
    return list;
}

// Turns a listed file into the path the playlist will hold. Plain files, and archives when
// searching them is off, keep their own path. An archive being searched yields archive#member, or
// false when no member passes the filter.
bool manual_content_scan_entry_path(const manual_content_scan_task_config *config,
                                    const char *content_path, int entry_type, char *out,
                                    size_t out_size)
{
    if (!path_is_valid(content_path))
        return false;
    if (!(entry_type == PATH_ENTRY_ARCHIVE && config->search_archives))
    {
        strlcpy_vexa__(out, content_path, out_size);
        return true;
    }
    bool with_exts = !string_is_empty(config->file_exts);
    string_list *members =
        file_archive_get_file_list(content_path, with_exts ? config->file_exts : nullptr);
    if (!members || members->size == 0)
    {
        string_list_free(members);
        return false;
    }
    // Sorted so that the chosen member does not depend on the order inside the archive.
    std::qsort(members->elems, members->size, sizeof(members->elems[0]),
               dir_list_compare_dirs_first);
    const char *first = members->elems[0].data;
    bool ok = !string_is_empty(first);
    if (ok)
    {
        // With a filter the first member is known to have a wanted extension, so it is named:
        // a.zip holding x.sfc gives a.zip#x.sfc. Without one, several members leave no ground for
        // picking, and the archive itself is entered.
        if (with_exts || members->size == 1)
            std::snprintf(out, out_size, "%s#%s", content_path, first);
        else
            strlcpy_vexa__(out, content_path, out_size);
    }
    string_list_free(members);
    return ok;
}

// Works out the label and also decides whether the file is entered at all; false means leave it
// out. Without a DAT the short name derived from the path is the label.
bool manual_content_scan_entry_label(const char *content_path, logiqx_dat *dat,
                                     bool filter_dat_content, char *out, size_t out_size)
{
    fill_short_pathname_representation(out, content_path, out_size);
    if (!*out)
        return false;
    if (!dat)
        return true;
    // On the heap because the record holds two 4096-byte texts plus smaller fields, over 8 KB in
    // all.
    logiqx_dat_entry *entry = (logiqx_dat_entry *)std::calloc(1, sizeof(*entry));
    if (!entry)
        return false;
    bool ok;
    // out still holds the short name here and serves as the search key, so it may be overwritten
    // with the description only after the search.
    if (logiqx_dat_search(dat, out, entry))
    {
        // BIOS sets and sets that cannot run are dropped whatever the filter setting says.
        if (entry->is_bios || !entry->is_runnable)
            ok = false;
        else if (*entry->description)
        {
            strlcpy_vexa__(out, entry->description, out_size);
            ok = true;
        }
        else
            ok = !filter_dat_content;
    }
    else
        ok = !filter_dat_content;
    std::free(entry);
    return ok;
}

// Adds one file, or quietly nothing when it has no usable path, is already in the playlist, or is
// rejected by the DAT.
void manual_content_scan_add_entry(const manual_content_scan_task_config *config,
                                   playlist_t *playlist, const char *content_path, int entry_type,
                                   logiqx_dat *dat)
{
    char path[MANUAL_SCAN_TEXT];
    if (!manual_content_scan_entry_path(config, content_path, entry_type, path, sizeof(path)))
        return;
    // Tested on the resolved path, since that is what the playlist stores. Coming before the
    // label, it also spares the DAT search for known files.
    if (playlist_entry_exists(playlist, path))
        return;
    char label[MANUAL_SCAN_TEXT];
    // Built from the resolved path and not the listed one, so for archive#member the member part
    // is available to the short name.
    if (!manual_content_scan_entry_label(path, dat, config->filter_dat_content, label,
                                         sizeof(label)))
        return;
    // Local arrays, because the entry's fields are non-const char pointers and cannot take string
    // literals directly.
    char detect[] = "DETECT";
    char crc[] = "00000000|crc";
    // Zeroed so that the fields not set below are null or zero.
    playlist_entry entry;
    std::memset(&entry, 0, sizeof(entry));
    entry.path = path;
    entry.label = label;
    entry.core_path = detect;
    entry.core_name = detect;
    entry.db_name = (char *)config->database_name;
    entry.crc32 = crc;
    playlist_push(playlist, &entry);
}

// ---------------------------------------------------------------------------------------------
// The task
// ---------------------------------------------------------------------------------------------

namespace
{

// Everything one scan owns, from task_push_manual_content_scan to the task's cleanup. status
// selects the step: 0 prepares, 1 adds content, 2 removes disk images named by M3U lists, 3 sorts
// and writes. The two indexes remember the position between handler calls.
struct manual_scan_task_t
{
    manual_content_scan_task_config *config;
    playlist_t *playlist;
    string_list *content_list;
    logiqx_dat *dat;
    string_list *m3u_list;
    playlist_config_t playlist_config;
    size_t content_count;
    size_t content_index;
    size_t m3u_index;
    int status;
};

// Also used on half-built states: the record comes from calloc, so members not yet set are null.
// The config goes too, so no text in it may be used afterwards.
void manual_scan_free(manual_scan_task_t *t)
{
    if (!t)
        return;
    std::free(t->config);
    playlist_free(t->playlist);
    string_list_free(t->content_list);
    logiqx_dat_close(t->dat);
    string_list_free(t->m3u_list);
    std::free(t);
}

void set_title(queued_task *task, const char *a, const char *b)
{
    // Room for a full-length name plus a short message in front; longer text is cut by snprintf.
    char title[MANUAL_SCAN_TEXT + 64];
    std::snprintf(title, sizeof(title), "%s%s", a, b);
    // The old title is released before the new heap copy takes its place, or every scanned entry
    // would leak one.
    task_free_title(task);
    task_set_title(task, strdup(title));
}

// Runs one step per call and returns, so a long scan is spread over many calls: one content file
// in status 1, one M3U list in status 2. Failures just mark the task finished; the state is
// released by the cleanup function.
void task_manual_scan_handler(queued_task *task)
{
    manual_scan_task_t *t = (manual_scan_task_t *)task->state;
    // Tested on every call. The playlist is written only in the last step, so a cancelled scan
    // drops its changes in memory.
    if (task_get_cancelled(task))
    {
        task_set_finished(task, true);
        return;
    }
    switch (t->status)
    {
        case 0:
            t->content_list = manual_content_scan_list_content(t->config);
            if (!t->content_list)
            {
                message(MSG_ID_MANUAL_SCAN_NO_CONTENT);
                task_set_finished(task, true);
                return;
            }
            t->content_count = t->content_list->size;
            // Opened after the content listing, so an empty folder is reported without parsing the
            // DAT.
            if (*t->config->dat_file_path)
            {
                t->dat = logiqx_dat_open(t->config->dat_file_path);
                if (!t->dat)
                {
                    message(MSG_ID_MANUAL_SCAN_DAT_LOAD_ERROR);
                    task_set_finished(task, true);
                    return;
                }
            }
            t->playlist = playlist_init(&t->playlist_config);
            if (!t->playlist)
            {
                task_set_finished(task, true);
                return;
            }
            // Deletes from the end until nothing is left. The playlist object and its settings
            // stay; just the entries go.
            if (t->config->overwrite_playlist)
                while (playlist_size(t->playlist))
                    playlist_delete_index(t->playlist, playlist_size(t->playlist) - 1);
            if (t->config->core_set)
            {
                playlist_set_default_core_path(t->playlist, t->config->core_path);
                playlist_set_default_core_name(t->playlist, t->config->core_name);
            }
            t->status = 1;
            break;
        case 1:
            if (t->content_index < t->content_count)
            {
                const string_list_elem *e = &t->content_list->elems[t->content_index];
                if (!string_is_empty(e->data))
                {
                    set_title(task, msg_text_get(MSG_ID_SCANNING_ENTRY),
                              path_basename_noarchive(e->data));
                    // Ranges from 0 to 99, which fits int8_t: file 3 of 8 shows 37. The division
                    // cannot be by zero, as an empty listing ended the task in status 0.
                    task_set_progress(task, (int8_t)(t->content_index * 100 / t->content_count));
                    manual_content_scan_add_entry(t->config, t->playlist, e->data, e->attr.i,
                                                  t->dat);
                    // M3U files are entered like other content and only noted here. Their disk
                    // images may come later in the listing, so removing them now would miss those.
                    if (m3u_file_is_m3u(e->data))
                    {
                        union string_list_elem_attr attr;
                        attr.i = 0;
                        string_list_append(t->m3u_list, e->data, attr);
                    }
                }
                // Advances even for an empty path, or the task would stay on that element forever.
                t->content_index++;
            }
            // Checked right after the increment, so the last file's call already picks the next
            // step. Status 2 is skipped when no list was found.
            if (t->content_index >= t->content_count)
                t->status = t->m3u_list->size ? 2 : 3;
            break;
        case 2:
            if (t->m3u_index < t->m3u_list->size)
            {
                const char *m3u_path = t->m3u_list->elems[t->m3u_index].data;
                if (!string_is_empty(m3u_path))
                {
                    set_title(task, msg_text_get(MSG_ID_CLEANING_M3U_ENTRIES),
                              path_basename_noarchive(m3u_path));
                    task_set_progress(task, (int8_t)(t->m3u_index * 100 / t->m3u_list->size));
                    m3u_file_t *m3u = m3u_file_init(m3u_path);
                    // A list that could not be loaded makes the condition false at once, and
                    // m3u_file_free accepts null.
                    for (size_t i = 0; m3u && i < m3u_file_get_size(m3u); i++)
                    {
                        const m3u_file_entry_t *entry = nullptr;
                        // Only disk images leave the playlist: a list naming a list (itself, or
                        // one that names it back) would take both games out of it.
                        if (m3u_file_get_entry(m3u, i, &entry) && entry &&
                            !string_is_empty(entry->full_path) &&
                            !m3u_file_is_m3u(entry->full_path))
                            playlist_delete_by_path(t->playlist, entry->full_path);
                    }
                    m3u_file_free(m3u);
                }
                t->m3u_index++;
            }
            if (t->m3u_index >= t->m3u_list->size)
                t->status = 3;
            break;
        default:
            // Reached with status 3. The default sort mode is set before sorting, so a playlist
            // kept in another mode is reordered as well.
            if (playlist_get_sort_mode(t->playlist) != PLAYLIST_SORT_MODE_DEFAULT)
            {
                playlist_set_sort_mode(t->playlist, PLAYLIST_SORT_MODE_DEFAULT);
                t->playlist->modified = true;
            }
            playlist_qsort(t->playlist);
            // The file takes the sorted order even when no entry was added.
            t->playlist->modified = true;
            playlist_write_file(t->playlist);
            set_title(task, msg_text_get(MSG_ID_SCAN_COMPLETE), t->config->system_name);
            task_set_progress(task, 100);
            task_set_finished(task, true);
            break;
    }
}

// Finds a queued scan that writes the same playlist file. The handler is compared first, because
// only then is state known to be a manual_scan_task_t.
bool manual_scan_task_finder(queued_task *task, void *user_data)
{
    if (task->handler != task_manual_scan_handler || !task->state)
        return false;
    const manual_scan_task_t *t = (const manual_scan_task_t *)task->state;
    return std::strcmp(t->config->playlist_file, (const char *)user_data) == 0;
}

// Reopens the current playlist when the scan's target is the one in use, so it shows the new
// entries. It needs task->state, so it has to run before manual_scan_task_cleanup.
void manual_scan_task_done(queued_task *task, void *, void *, const char *)
{
    manual_scan_task_t *t = (manual_scan_task_t *)task->state;
    playlist_t *current = playlist_current_get();
    if (t && current &&
        std::strcmp(playlist_get_config(current)->path, t->config->playlist_file) == 0)
    {
        // A copy, so that the settings do not depend on the playlist that is about to be replaced.
        playlist_config_t config;
        playlist_config_copy(playlist_get_config(current), &config);
        playlist_current_open(&config);
    }
    ui_notice(UI_NOTICE_PLAYLISTS_CHANGED);
}

void manual_scan_task_cleanup(queued_task *task)
{
    manual_scan_free((manual_scan_task_t *)task->state);
    // Cleared so that manual_scan_task_finder, which tests state, cannot reach freed memory.
    task->state = nullptr;
}

} // namespace

// Checks the settings, builds the state and queues the scan. False means nothing was queued;
// invalid settings also show a message, while a scan already queued for the same playlist is
// refused silently.
bool task_push_manual_content_scan(const playlist_config_t *playlist_config,
                                   const char *playlist_directory)
{
    if (!playlist_config || string_is_empty(playlist_directory))
        return false;
    manual_scan_task_t *t = (manual_scan_task_t *)std::calloc(1, sizeof(*t));
    if (!t)
        return false;
    t->config = (manual_content_scan_task_config *)std::calloc(1, sizeof(*t->config));
    // Made up front because status 1 reads its size even if no M3U file turns up.
    t->m3u_list = string_list_new();
    if (!t->config || !t->m3u_list)
    {
        manual_scan_free(t);
        return false;
    }
    if (!manual_content_scan_build_task_config(t->config, playlist_directory))
    {
        message(MSG_ID_MANUAL_SCAN_INVALID_CONFIG);
        manual_scan_free(t);
        return false;
    }
    // The caller's settings are copied and then pointed at the playlist file named by the scan's
    // configuration, which is why that configuration is built first.
    playlist_config_copy(playlist_config, &t->playlist_config);
    playlist_config_set_path(&t->playlist_config, t->config->playlist_file);
    if (task_queue_find(manual_scan_task_finder, t->config->playlist_file))
    {
        manual_scan_free(t);
        return false;
    }
    queued_task *task = task_init();
    if (!task)
    {
        manual_scan_free(t);
        return false;
    }
    // From a successful push on, the state belongs to the task and is released by its cleanup
    // function. Until then each failure path here frees it.
    task->handler = task_manual_scan_handler;
    task->state = t;
    task->callback = manual_scan_task_done;
    task->cleanup = manual_scan_task_cleanup;
    task->progress = 0;
    task->instant_title = 1;
    char title[MANUAL_SCAN_TEXT + 64];
    std::snprintf(title, sizeof(title), "%s%s", msg_text_get(MSG_ID_SCANNING_CONTENT),
                  t->config->system_name);
    // A heap copy, since set_title later releases the title through task_free_title.
    task->title = strdup(title);
    if (!task_queue_push(task))
    {
        // The task was not accepted, so its state, title and record are freed here by hand.
        manual_scan_free(t);
        std::free(task->title);
        std::free(task);
        return false;
    }
    return true;
}
