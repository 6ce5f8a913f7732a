// The database scan task.
#include "2_catalogues/database/task_database.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <sys/stat.h>

#include <set>
#include <utility>
#include <vector>

#include <compat/strl.h>
#include <features/features_cpu.h>
#include <file/archive_file.h>
#include <file/file_path.h>
#include <lists/dir_list.h>
#include <lists/string_list.h>
#include <log/log.h>
#include <queues/task_queue.h>
#include <string/stdstring.h>

#include "1_base/configuration/configuration.h"
#include "1_base/messages/messages.h"
#include "1_base/services/host_config.h"
#include "1_base/services/ui_notice.h"
#include "1_base/tasks/task_http.h"
#include "2_catalogues/core_info/core_info_snapshot.h"
#include "2_catalogues/database/database_info.h"
#include "2_catalogues/database/playlist.h"
#include "2_catalogues/database/task_database_cue.h"

namespace
{

// Stages of a scan; each handler call runs one of them and returns. START loads the databases,
// WALK lists a folder over many calls and is skipped for a single file, then every path goes
// through BEGIN_FILE, WORK and ADVANCE. WORK repeats for the same path until its step returns
// false. Example: a file that matches in the first database on its first record takes one
// BEGIN_FILE, two WORK calls (key, then lookup) and one ADVANCE.
enum dbscan_status
{
    DBSCAN_WORK = 1,
    DBSCAN_START = 2,
    DBSCAN_BEGIN_FILE = 3,
    DBSCAN_ADVANCE = 4,
    DBSCAN_WALK = 5
};

// What the next WORK call does with the current path. Each path starts at KEY; computing the key
// replaces it with the kind of lookup that fits, and the handler puts KEY back once the path is
// done.
enum dbscan_kind
{
    DBSCAN_KIND_KEY = 1,
    DBSCAN_KIND_ARCHIVE_MEMBER = 2,
    DBSCAN_KIND_VARPO = 3,
    DBSCAN_KIND_SERIAL = 4,
    DBSCAN_KIND_CRC = 5
};

// Lookup queries fit this many characters; a longer one is not run.
#define DBSCAN_QUERY_MAX 49

// The work queue. It can grow while it is being read, since the members of an unmatched zip are
// appended at its end, and pruned entries stay in it as elements with null data, so indexes and
// size never shift down.
struct dbscan_file_iterator
{
    string_list *list;
    uint64_t pos;
    int status;
    int kind;
};

// Lookup position for the current path. It lives across handler calls, so a search through many
// databases and records can stop after any record and go on from there.
struct dbscan_match_state
{
    // Result of the query on the database at db_index, or null when that database has not been
    // queried yet. It has to be freed whenever db_index moves on, or the old records would be
    // taken for the next database's.
    database_info_list *records;
    string_list *databases;
    uint64_t db_index;
    uint64_t entry_index;
    // Checksum of the content itself: a plain file, a sheet's track or an archive's member. Zero
    // means not known yet.
    uint32_t crc;
    // Checksum of a 7z, zip or apk file as a whole, so that a database listing the archive itself
    // can match too. It stays zero for other files.
    uint32_t archive_crc;
    // Null-terminated; an empty string means that no serial was found, which ends the serial
    // lookup at once.
    char serial[DISC_SERIAL_MAX];
};

// The folder walk of a directory scan, a few folders a step: the folders being read, deepest last,
// each with its listing and how far it was taken. The files come out in the order a recursive
// listing gives them. A folder reached a second time (through a link) is not read again.
struct dbscan_walk
{
    struct level
    {
        string_list *entries;
        size_t next;
        unsigned depth;
    };
    // Used as a stack: the last level is the folder being read, and it is popped when its entries
    // run out. Each level owns its entries list.
    std::vector<level> levels;
    // Device and inode numbers identify a folder whatever path led to it, which is what stops a
    // link pointing back up the tree from looping the walk.
    std::set<std::pair<dev_t, ino_t>> seen;
    string_list *extensions = nullptr;
    bool show_hidden = false;
    ~dbscan_walk()
    {
        for (level &l : levels)
            string_list_free(l.entries);
        string_list_free(extensions);
    }
};

// Everything one scan owns. It is allocated zeroed with calloc and released with free, so no
// constructor runs for it and its members have to be valid when all their bytes are zero.
struct dbscan_task_t
{
    // Held by pointer and made with new, because its vector and set need their constructors and
    // destructor to run. Null except while a folder is being walked.
    dbscan_walk *walk;
    char *playlist_directory;
    char *database_directory;
    char *path;
    dbscan_file_iterator *iterator;
    dbscan_match_state match;
    playlist_config_t config;
    core_info_snapshot *cores;
    bool is_directory;
    bool started;
    bool scan_without_core_match;
    bool show_hidden;
};

// ---------------------------------------------------------------------------------------------
// Iterator
// ---------------------------------------------------------------------------------------------

bool is_sheet(const char *path)
{
    const char *ext = path_get_extension(path);
    return ext && (strcasecmp(ext, "cue") == 0 || strcasecmp(ext, "gdi") == 0);
}

// Cue and gdi sheets first, so that the files they name are removed before they are reached.
int sheets_first(const void *a, const void *b)
{
    // The negation gives 0 for a sheet and 1 for anything else, so a sheet against a bin file
    // yields 0 - 1 = -1 and sorts first. Two sheets, or two other files, compare equal.
    const string_list_elem *x = (const string_list_elem *)a;
    const string_list_elem *y = (const string_list_elem *)b;
    return (int)!is_sheet(x->data) - (int)!is_sheet(y->data);
}

// Takes over the list: on failure it is freed here, so callers must not free it. A null list gives
// a null iterator, which lets callers pass on a failed allocation unchecked.
dbscan_file_iterator *iterator_new(string_list *list)
{
    if (!list)
        return nullptr;
    dbscan_file_iterator *it = (dbscan_file_iterator *)std::calloc(1, sizeof(*it));
    if (!it)
    {
        string_list_free(list);
        return nullptr;
    }
    it->list = list;
    it->status = DBSCAN_WORK;
    it->kind = DBSCAN_KIND_KEY;
    return it;
}

// A step of the walk reads at most this many folders and looks at this many entries, and stops
// once it took this long: a scan of a whole disk keeps the menu at its rate, and a quit or a
// cancel is seen between two steps.
#define DBSCAN_WALK_FOLDERS 32
#define DBSCAN_WALK_ENTRIES 4096
#define DBSCAN_WALK_USEC 4000

// Opens a folder of the walk; false when it cannot be read, was read already or lies too deep.
bool walk_enter(dbscan_walk *walk, const char *dir, unsigned depth)
{
    struct stat sb;
    // The insertion into the seen set comes last, so only existing folders within the depth limit
    // are recorded. insert reports false in .second when the pair was already there.
    if (depth > DIR_LIST_MAX_DEPTH || stat(dir, &sb) != 0 || !S_ISDIR(sb.st_mode) ||
        !walk->seen.insert({sb.st_dev, sb.st_ino}).second)
        return false;
    string_list *entries = string_list_new();
    if (!entries)
        return false;
    // A listing that fails part way but yielded some entries is still used; only a failure with
    // nothing read rejects the folder.
    if (dir_list_read(dir, entries, walk->extensions, true, walk->show_hidden, false, false) ==
            -1 &&
        entries->size == 0)
    {
        string_list_free(entries);
        return false;
    }
    walk->levels.push_back({entries, 0, depth});
    return true;
}

// Prepares a walk whose first level is the given folder at depth 0. The extensions come as one
// string split at "|", and a null string leaves the walk without an extension list. Returns null
// on failure, with everything already released.
dbscan_walk *dbscan_walk_begin(const char *dir, const char *all_ext, bool show_hidden)
{
    dbscan_walk *walk = new dbscan_walk;
    walk->show_hidden = show_hidden;
    if (all_ext && !(walk->extensions = string_split(all_ext, "|")))
    {
        delete walk;
        return nullptr;
    }
    // A folder that cannot be read ends the scan as a missing one always did.
    if (!walk_enter(walk, dir, 0))
    {
        delete walk;
        return nullptr;
    }
    return walk;
}

// One step of the walk: the files found go to `out`. True while folders remain.
bool dbscan_walk_step(dbscan_walk *walk, string_list *out)
{
    uint64_t begin = (uint64_t)cpu_features_get_time_usec();
    unsigned folders = 0;
    // Popping a finished folder counts as a look too, so a tree of many empty folders still ends
    // the step. The clock is read only after a folder was opened, as that is where the time goes.
    for (unsigned looked = 0; !walk->levels.empty() && looked < DBSCAN_WALK_ENTRIES; looked++)
    {
        dbscan_walk::level &top = walk->levels.back();
        if (top.next >= top.entries->size)
        {
            string_list_free(top.entries);
            walk->levels.pop_back();
            continue;
        }
        // The index moves on before the folder is entered, because walk_enter pushes onto levels
        // and may move its storage: top must not be used after that call. The entry itself belongs
        // to the listing, which does not move.
        const string_list_elem &e = top.entries->elems[top.next++];
        if (e.attr.i != PATH_ENTRY_DIRECTORY)
        {
            if (!string_list_append(out, e.data, e.attr))
                return false;
            continue;
        }
        // The folder's files come before those of the folders after it, as a recursive
        // listing has them.
        if (walk_enter(walk, e.data, top.depth + 1) &&
            (++folders >= DBSCAN_WALK_FOLDERS ||
             (uint64_t)cpu_features_get_time_usec() - begin >= DBSCAN_WALK_USEC))
            break;
    }
    return !walk->levels.empty();
}

// Makes a queue holding just this path, for the scan of a single file. A failed append frees the
// list and passes null on, so that the caller sees one kind of failure.
dbscan_file_iterator *dbscan_iterator_open_file(const char *path)
{
    string_list *list = string_list_new();
    union string_list_elem_attr attr;
    attr.i = 0;
    if (list && !string_list_append(list, path, attr))
    {
        string_list_free(list);
        list = nullptr;
    }
    return iterator_new(list);
}

void iterator_free(dbscan_file_iterator *it)
{
    if (!it)
        return;
    string_list_free(it->list);
    std::free(it);
}

// Returns the path at pos, first moving pos past pruned entries, or null at the end of the queue.
// With entries a, null, null, b and pos at 1, pos becomes 3 and b is returned.
const char *dbscan_current_path(dbscan_file_iterator *it)
{
    while (it->pos < it->list->size && !it->list->elems[it->pos].data)
        it->pos++;
    return it->pos < it->list->size ? it->list->elems[it->pos].data : nullptr;
}

// Leaves a hole instead of closing the gap, so pos and the indexes of loops over the list stay
// valid. dbscan_current_path steps over the holes.
void iterator_remove(dbscan_file_iterator *it, size_t i)
{
    std::free(it->list->elems[i].data);
    it->list->elems[i].data = nullptr;
}

bool iterator_append(dbscan_file_iterator *it, const char *path, int attr_i)
{
    union string_list_elem_attr attr;
    attr.i = attr_i;
    return string_list_append(it->list, path, attr);
}

// ---------------------------------------------------------------------------------------------
// Steps
// ---------------------------------------------------------------------------------------------

void set_title(queued_task *task, const char *text)
{
    task_free_title(task);
    task_set_title(task, strdup(text));
}

// Shows the position, the queue's size and the last part of the path. The position counts from
// zero, and the size includes pruned entries and appended archive members, so the percentage can
// drop when a zip is expanded.
void report_progress(queued_task *task, dbscan_task_t *db, const char *path)
{
    const string_list *list = db->iterator->list;
    const char *base = path;
    for (const char *c = path; *c; c++)
        if (path_char_is_slash(*c))
            base = c + 1;
    char title[PATH_MAX_LENGTH + 128];
    std::snprintf(title, sizeof(title), "%llu/%llu: %s %s...\n",
                  (unsigned long long)db->iterator->pos, (unsigned long long)list->size,
                  msg_text_get(MSG_ID_SCANNING), base);
    set_title(task, title);
    // An empty queue would divide by zero. For example, position 3 of 12 gives 3 / 0.12 = 25
    // percent.
    if (list->size)
        task_set_progress(task,
                          (int8_t)roundf((float)db->iterator->pos / ((float)list->size / 100.0f)));
}

// Frees the records and then the list structure holding them. Clearing the pointer marks the
// current database as not queried, which the lookup steps test.
void records_free(dbscan_match_state *m)
{
    if (m->records)
    {
        database_info_list_free(m->records);
        std::free(m->records);
        m->records = nullptr;
    }
}

// Takes the files a sheet names out of the queue, so that a disc's tracks are not scanned as
// content of their own. Only entries from pos onwards are looked at, which suffices because sheets
// are sorted to the front. The comparison is exact, so the sheet's names must come out spelled as
// the walk spelled them.
void prune_sheet_files(dbscan_task_t *db, const char *sheet, bool cue)
{
    intf_stream_t *s = intf_stream_open_file(sheet, FILESTREAM_ACCESS_READ);
    if (!s)
        return;
    char named[PATH_MAX_LENGTH];
    dbscan_file_iterator *it = db->iterator;
    while (cue ? cue_sheet_next_file(s, sheet, named, sizeof(named))
               : gdi_sheet_next_file(s, sheet, named, sizeof(named)))
    {
        for (size_t i = (size_t)it->pos; i < it->list->size; i++)
        {
            const char *item = it->list->elems[i].data;
            // The sheet's own entry is spared even if it names itself, since the caller is still
            // using that entry's string as its path.
            if (item && i != it->pos && std::strcmp(item, named) == 0)
            {
                log_info(cue ? "Pruning file referenced by cue: %s\n"
                             : "Pruning file referenced by gdi: %s\n",
                         named);
                iterator_remove(it, i);
            }
        }
    }
    intf_stream_close(s);
    std::free(s);
}

// Chooses how the file is looked up from its lowercased extension and computes the key for it.
// True means the kind is set and the next WORK call starts the lookup; false means the file is
// given up without one, as when its checksum cannot be read.
bool dbscan_compute_key(dbscan_task_t *db, const char *path)
{
    dbscan_match_state *m = &db->match;
    // Room for five characters and the terminator, enough for "varpo", the longest extension
    // compared below.
    char ext[6] = "";
    const char *e = path_get_extension(path);
    if (e)
    {
        strlcpy_vexa__(ext, e, sizeof(ext));
        for (char *c = ext; *c; c++)
            if (*c >= 'A' && *c <= 'Z')
                *c = (char)(*c - 'A' + 'a');
    }
    dbscan_file_iterator *it = db->iterator;
    if (!std::strcmp(ext, "7z") || !std::strcmp(ext, "zip") || !std::strcmp(ext, "apk"))
    {
        it->kind = DBSCAN_KIND_CRC;
        // Only the archive's own checksum is taken here. crc stays zero, and dbscan_crc_step then
        // asks the archive code for it.
        return file_range_crc32(path, 0, DISC_WHOLE_FILE, &m->archive_crc);
    }
    if (!std::strcmp(ext, "cue"))
    {
        // Pruning happens before the key is read, so the tracks leave the queue whether or not the
        // sheet can be matched.
        prune_sheet_files(db, path, true);
        m->serial[0] = '\0';
        // A serial is preferred; a cue sheet without one falls back to the checksum of its track.
        if (cue_sheet_read_serial(path, m->serial))
        {
            it->kind = DBSCAN_KIND_SERIAL;
            return true;
        }
        it->kind = DBSCAN_KIND_CRC;
        return cue_sheet_track_crc32(path, &m->crc);
    }
    if (!std::strcmp(ext, "gdi"))
    {
        prune_sheet_files(db, path, false);
        m->serial[0] = '\0';
        it->kind = DBSCAN_KIND_CRC;
        return gdi_sheet_track_crc32(path, &m->crc);
    }
    if (!std::strcmp(ext, "iso") || !std::strcmp(ext, "wbfs"))
    {
        m->serial[0] = '\0';
        // The result is not checked because serial was emptied first: if none is read it stays
        // empty, and dbscan_serial_step ends the file without a match.
        file_read_disc_serial(path, 0, DISC_WHOLE_FILE, m->serial);
        it->kind = DBSCAN_KIND_SERIAL;
        return true;
    }
    if (!std::strcmp(ext, "varpo"))
    {
        it->kind = DBSCAN_KIND_VARPO;
        return true;
    }
    if (!std::strcmp(ext, "chd"))
    {
        m->serial[0] = '\0';
        it->kind = DBSCAN_KIND_CRC;
        return false;
    }
    it->kind = DBSCAN_KIND_CRC;
    return file_range_crc32(path, 0, DISC_WHOLE_FILE, &m->crc);
}

// The file is done without a match: a zip archive's members are scanned one by one afterwards.
bool dbscan_next_file(dbscan_task_t *db, const char *path)
{
    dbscan_match_state *m = &db->match;
    const char *ext = path_get_extension(path);
    // A path that already has an archive delimiter is a member, so it is not expanded again. Only
    // zip files are expanded; a 7z or apk without a match is simply done.
    if (!path_get_archive_delim(path) && path_is_compressed_file(path) && ext &&
        strcasecmp(ext, "zip") == 0)
    {
        string_list *members = file_archive_get_file_list(path, nullptr);
        for (size_t i = 0; members && i < members->size; i++)
        {
            const char *name = members->elems[i].data;
            size_t n = name ? std::strlen(name) : 0;
            // Names ending in a slash are folders within the archive and hold nothing to match.
            if (!n || path_char_is_slash(name[n - 1]))
                continue;
            char member[PATH_MAX_LENGTH];
            // A member whose path would not fit is left out: queuing the archive again would
            // expand it without end.
            if ((size_t)std::snprintf(member, sizeof(member), "%s#%s", path, name) >=
                sizeof(member))
            {
                log_warn("[Scanner]: Member path too long, skipped: %s\n", name);
                continue;
            }
            // Members go to the end of the queue as "games/a.zip#b.bin" and are reached after all
            // files already in it. The delimiter in the path is what makes the handler treat them
            // as members.
            iterator_append(db->iterator, member, members->elems[i].attr.i);
        }
        string_list_free(members);
    }
    m->db_index = m->entry_index = 0;
    // The checksums must be cleared for the next path: dbscan_crc_step computes one only when crc
    // is zero, so a leftover value would be looked up for the wrong file.
    m->crc = m->archive_crc = 0;
    return false;
}

// Makes the database that just matched the first one tried for the next file, as neighbouring
// files often belong to the same system. With A B C D and index 2, A and B move up one place and
// the order becomes C A B D.
void move_database_to_front(dbscan_match_state *m, uint64_t index)
{
    string_list *l = m->databases;
    if (index == 0 || index >= l->size)
        return;
    string_list_elem chosen = l->elems[index];
    std::memmove(&l->elems[1], &l->elems[0], (size_t)index * sizeof(l->elems[0]));
    l->elems[0] = chosen;
}

// Opens the named playlist in the playlist folder. The path is set on a copy of the settings, so
// the task's own configuration can serve for the next playlist. The caller frees the result.
playlist_t *open_playlist(dbscan_task_t *db, const char *name)
{
    playlist_config_t config;
    playlist_config_copy(&db->config, &config);
    char path[PATH_MAX_LENGTH] = "";
    if (!string_is_empty(db->playlist_directory))
        fill_pathname_join(path, db->playlist_directory, name, sizeof(path));
    playlist_config_set_path(&config, path);
    return playlist_init(&config);
}

// Records a match in the playlist named after the database, unless the path is already listed. It
// returns false so that the handler advances: a file gets at most one match, from the first
// database that has it.
bool dbscan_add_match(dbscan_task_t *db, const char *path, const database_info_entry *record)
{
    dbscan_match_state *m = &db->match;
    const char *db_path = m->databases->elems[m->db_index].data;
    char name[PATH_MAX_LENGTH];
    fill_short_pathname_representation(name, db_path, sizeof(name));
    char *dot = std::strrchr(name, '.');
    if (dot)
        *dot = '\0';
    strlcat_vexa__(name, ".vpl", sizeof(name));
    char entry_path[PATH_MAX_LENGTH];
    strlcpy_vexa__(entry_path, path, sizeof(entry_path));
    // When the cores for this database take the archive itself, the entry is stored without its
    // member: "a.zip#b.bin" becomes "a.zip".
    if (core_info_snapshot_match_archive_member(db->cores, db_path))
    {
        char *hash = std::strchr(entry_path, '#');
        if (hash)
            *hash = '\0';
    }
    playlist_t *pl = open_playlist(db, name);
    if (pl)
    {
        if (!playlist_entry_exists(pl, entry_path))
        {
            char crc[32];
            std::snprintf(crc, sizeof(crc), "%08X|crc", (unsigned)record->crc32);
            char detect[] = "DETECT";
            playlist_entry entry;
            std::memset(&entry, 0, sizeof(entry));
            // The entry borrows local buffers and the record's name. The records are therefore
            // freed only after the playlist has been written and freed.
            entry.path = entry_path;
            entry.label = record->name;
            entry.core_path = detect;
            entry.core_name = detect;
            entry.db_name = name;
            entry.crc32 = crc;
            playlist_push(pl, &entry);
        }
        // Written after every match, so the matches found before a cancelled scan remain on disk.
        playlist_write_file(pl);
        playlist_free(pl);
    }
    records_free(m);
    m->crc = m->archive_crc = 0;
    move_database_to_front(m, m->db_index);
    return false;
}

// Lists the file without any database lookup, under a label made from its own name. As no checksum
// was computed, the crc32 field gets the same "DETECT" text as the core fields.
bool dbscan_add_varpo(dbscan_task_t *db, const char *path)
{
    playlist_t *pl = open_playlist(db, "Varpo.vpl");
    if (pl)
    {
        if (!playlist_entry_exists(pl, path))
        {
            char label[PATH_MAX_LENGTH];
            fill_short_pathname_representation(label, path, sizeof(label));
            char detect[] = "DETECT";
            char db_name[] = "Varpo.vpl";
            char entry_path[PATH_MAX_LENGTH];
            strlcpy_vexa__(entry_path, path, sizeof(entry_path));
            playlist_entry entry;
            std::memset(&entry, 0, sizeof(entry));
            entry.path = entry_path;
            entry.label = label;
            entry.core_path = detect;
            entry.core_name = detect;
            entry.db_name = db_name;
            entry.crc32 = detect;
            playlist_push(pl, &entry);
        }
        playlist_write_file(pl);
        playlist_free(pl);
    }
    return false;
}

// Returns true so that the handler stays on the same path. The end of the database list is noticed
// at the start of the next lookup step.
bool next_database(dbscan_match_state *m)
{
    m->db_index++;
    m->entry_index = 0;
    records_free(m);
    return true;
}

// One step of a checksum lookup: it queries the current database if needed and then checks a
// single record. True asks for another step on the same path, false ends the path by a match or by
// running out of databases.
bool dbscan_crc_step(dbscan_task_t *db, const char *path)
{
    dbscan_match_state *m = &db->match;
    if (!m->databases || m->db_index >= m->databases->size)
        return dbscan_next_file(db, path);
    const char *db_path = m->databases->elems[m->db_index].data;
    if (m->crc == 0)
        m->crc = file_archive_get_file_crc32(path);
    // Zero serves as "no checksum", so it is never queried. The step then runs through the
    // remaining databases one call at a time until the list ends.
    if (m->crc == 0)
        return next_database(m);
    // Both conditions hold only on arrival at a database, so each one is queried once per path and
    // its records are kept for the following steps.
    if (m->entry_index == 0 && !m->records)
    {
        // Unless the setting lifts it, a database is skipped when no core for it supports this
        // content. It is also skipped for an archive as a whole when its cores match by member;
        // the members get their turn once they are queued.
        if (!db->scan_without_core_match &&
            (!core_info_snapshot_supports_content(db->cores, db_path, path) ||
             (!path_get_archive_delim(path) &&
              core_info_snapshot_match_archive_member(db->cores, db_path))))
            return next_database(m);
        char query[DBSCAN_QUERY_MAX + 1];
        // Either checksum may match, and both are padded to eight digits. The text is always 33
        // characters long, well within the limit.
        std::snprintf(query, sizeof(query), "{crc:or(b\"%08X\",b\"%08X\")}", (unsigned)m->crc,
                      (unsigned)m->archive_crc);
        m->records = database_info_list_new(db_path, query);
    }
    if (!m->records || m->entry_index >= m->records->count)
        return next_database(m);
    const database_info_entry *record = &m->records->list[m->entry_index];
    // The test for zero matters because archive_crc is zero for anything but an archive: a record
    // without a checksum would otherwise match every plain file.
    if (record->crc32 != 0 && (record->crc32 == m->archive_crc || record->crc32 == m->crc))
        return dbscan_add_match(db, path, record);
    if (++m->entry_index < m->records->count)
        return true;
    return next_database(m);
}

// The serial counterpart of dbscan_crc_step, with the same meaning of its result. It does not ask
// whether a core supports the content.
bool dbscan_serial_step(dbscan_task_t *db, const char *path)
{
    dbscan_match_state *m = &db->match;
    if (!m->databases || m->db_index >= m->databases->size || !m->serial[0])
        return dbscan_next_file(db, path);
    const char *db_path = m->databases->elems[m->db_index].data;
    if (m->entry_index == 0 && !m->records)
    {
        // The query carries the serial as hex, two digits a character, with 15 characters around
        // it. A serial of 17 characters gives 15 + 34 = 49 and just fits; one of 18 gives 51 and
        // is not looked up.
        char *hex = bin_to_hex_alloc((const uint8_t *)m->serial, std::strlen(m->serial));
        char query[DBSCAN_QUERY_MAX + 1];
        int n = hex ? std::snprintf(query, sizeof(query), "{'serial': b'%s'}", hex) : -1;
        std::free(hex);
        // A serial whose query does not fit is not looked up at all (a cut one could match
        // another game).
        if (n < 0 || (size_t)n >= sizeof(query))
            return dbscan_next_file(db, path);
        m->records = database_info_list_new(db_path, query);
    }
    if (!m->records || m->entry_index >= m->records->count)
        return next_database(m);
    const database_info_entry *record = &m->records->list[m->entry_index];
    if (record->serial && std::strcmp(record->serial, m->serial) == 0)
        return dbscan_add_match(db, path, record);
    if (++m->entry_index < m->records->count)
        return true;
    return next_database(m);
}

bool dbscan_step(dbscan_task_t *db, const char *path)
{
    switch (db->iterator->kind)
    {
        case DBSCAN_KIND_KEY:
            return dbscan_compute_key(db, path);
        case DBSCAN_KIND_ARCHIVE_MEMBER:
        case DBSCAN_KIND_CRC:
            return dbscan_crc_step(db, path);
        case DBSCAN_KIND_VARPO:
            return dbscan_add_varpo(db, path);
        case DBSCAN_KIND_SERIAL:
            return dbscan_serial_step(db, path);
        default:
            return false;
    }
}

// Accepts null and a partly filled task, since the fields start as zero. This lets both the
// failure paths of task_push_dbscan and a normal end use it.
void dbscan_free(dbscan_task_t *db)
{
    if (!db)
        return;
    records_free(&db->match);
    string_list_free(db->match.databases);
    iterator_free(db->iterator);
    delete db->walk;
    core_info_snapshot_free(db->cores);
    std::free(db->playlist_directory);
    std::free(db->database_directory);
    std::free(db->path);
    std::free(db);
}

// Ends the scan from within the handler. Clearing state matters because dbscan_cleanup frees
// whatever it finds there, and would otherwise free the task data a second time.
void dbscan_end(queued_task *task, dbscan_task_t *db)
{
    task_set_finished(task, true);
    dbscan_free(db);
    task->state = nullptr;
}

void dbscan_finish(queued_task *task, dbscan_task_t *db)
{
    // The title depends on is_directory, so it has to be set before dbscan_end frees db.
    set_title(task, msg_text_get(db->is_directory ? MSG_ID_SCANNING_OF_DIRECTORY_FINISHED
                                                  : MSG_ID_SCANNING_OF_FILE_FINISHED));
    task_set_progress(task, 100);
    dbscan_end(task, db);
}

// Lists the databases and, for a folder scan, narrows them by the folder's name. Scanning
// "/games/Foo/" with a Foo.vdb present leaves that one database; the comparison ignores case.
void dbscan_start(dbscan_task_t *db)
{
    dbscan_match_state *m = &db->match;
    if (!m->databases && !string_is_empty(db->database_directory))
        m->databases =
            dir_list_new(db->database_directory, "vdb", false, db->show_hidden, false, false);
    if (!m->databases || !db->is_directory)
        return;
    // A folder named after a database is scanned against that database alone.
    char last[PATH_MAX_LENGTH];
    strlcpy_vexa__(last, db->path, sizeof(last));
    size_t n = std::strlen(last);
    // Trailing slashes go first, or the last path component would be empty. A path of slashes
    // alone does end up empty, and keeps all databases.
    while (n && path_char_is_slash(last[n - 1]))
        last[--n] = '\0';
    const char *component = path_basename_noarchive(last);
    if (!*component)
        return;
    for (size_t i = 0; i < m->databases->size; i++)
    {
        char name[PATH_MAX_LENGTH];
        strlcpy_vexa__(name, path_basename_noarchive(m->databases->elems[i].data), sizeof(name));
        char *dot = std::strrchr(name, '.');
        if (dot)
            *dot = '\0';
        if (strcasecmp(name, component) != 0)
            continue;
        string_list *only = string_list_new();
        // The old list is freed only after the append, as the appended string belongs to it. If
        // the short list cannot be built, the scan keeps the full one.
        if (only &&
            string_list_append(only, m->databases->elems[i].data, m->databases->elems[i].attr))
        {
            string_list_free(m->databases);
            m->databases = only;
        }
        else
            string_list_free(only);
        return;
    }
}

// Called by the task queue again and again until the task is marked finished. Cancelling is looked
// at first on each call, so it takes effect between two steps. After dbscan_end the handler must
// return at once, because db and its iterator are gone.
void task_dbscan_handler(queued_task *task)
{
    dbscan_task_t *db = (dbscan_task_t *)task->state;
    if (task_get_cancelled(task))
    {
        dbscan_end(task, db);
        return;
    }
    if (!db->started)
    {
        db->started = true;
        // A folder scan starts with an empty queue that the walk fills; a file scan starts with
        // its one path. An empty path leaves the iterator null and ends the task.
        if (!string_is_empty(db->path))
            db->iterator = db->is_directory ? iterator_new(string_list_new())
                                            : dbscan_iterator_open_file(db->path);
        if (!db->iterator)
        {
            dbscan_end(task, db);
            return;
        }
        db->iterator->status = DBSCAN_START;
    }
    dbscan_file_iterator *it = db->iterator;
    switch (it->status)
    {
        case DBSCAN_WALK:
            if (!db->walk)
                db->walk = dbscan_walk_begin(db->path, db->cores ? db->cores->all_ext : nullptr,
                                             db->show_hidden);
            if (!db->walk)
            {
                dbscan_end(task, db);
                return;
            }
            // Breaking here leaves the status at WALK, so the next call continues from the saved
            // levels.
            if (dbscan_walk_step(db->walk, it->list))
                break;
            delete db->walk;
            db->walk = nullptr;
            // Sorting is only possible now: the whole listing is present, pos is still 0 and no
            // archive members have been appended.
            std::qsort(it->list->elems, it->list->size, sizeof(it->list->elems[0]), sheets_first);
            it->status = DBSCAN_BEGIN_FILE;
            break;
        case DBSCAN_START:
            // The databases are looked for first: without one there is nothing to match against,
            // and the folder is not walked at all.
            dbscan_start(db);
            if (!db->match.databases || db->match.databases->size == 0)
            {
                // Nothing to match against: the scan would end "finished" having made nothing.
                // The notice names no folder, so that it fits a small window on one line; the
                // log says which folder held none.
                log_warn("[Scanner]: No content databases (.vdb) in \"%s\": nothing was scanned. "
                         "Manual Scan builds a playlist from the installed cores' file "
                         "extensions.\n",
                         db->database_directory);
                set_title(task, "No content databases: nothing scanned. Try Manual Scan.");
                task_set_progress(task, 100);
                dbscan_end(task, db);
                return;
            }
            it->status = db->is_directory ? DBSCAN_WALK : DBSCAN_BEGIN_FILE;
            break;
        case DBSCAN_BEGIN_FILE:
        {
            const char *path = dbscan_current_path(it);
            if (!path)
            {
                dbscan_finish(task, db);
                return;
            }
            // Every path starts again at the first database, which is the one that matched most
            // recently if the order was changed.
            db->match.db_index = db->match.entry_index = 0;
            report_progress(task, db, path);
            it->status = DBSCAN_WORK;
            break;
        }
        case DBSCAN_WORK:
        {
            const char *path = dbscan_current_path(it);
            if (!path)
            {
                dbscan_finish(task, db);
                return;
            }
            // A member skips the key step: dbscan_crc_step gets its checksum through the archive
            // code, as crc is still zero at this point.
            if (path_get_archive_delim(path) && it->kind == DBSCAN_KIND_KEY)
                it->kind = DBSCAN_KIND_ARCHIVE_MEMBER;
            if (!dbscan_step(db, path))
            {
                it->status = DBSCAN_ADVANCE;
                it->kind = DBSCAN_KIND_KEY;
            }
            break;
        }
        case DBSCAN_ADVANCE:
            it->pos++;
            if (dbscan_current_path(it))
            {
                it->status = DBSCAN_BEGIN_FILE;
                it->kind = DBSCAN_KIND_KEY;
            }
            else
            {
                dbscan_finish(task, db);
                return;
            }
            break;
        default:
            break;
    }
}

void dbscan_cleanup(queued_task *task)
{
    dbscan_free((dbscan_task_t *)task->state);
    task->state = nullptr;
}

// The menu lists the new playlists.
void dbscan_done(queued_task *, void *, void *, const char *)
{
    ui_notice(UI_NOTICE_PLAYLISTS_CHANGED);
}

} // namespace

// Queues a scan of one file or folder and returns at once. False means nothing was queued and all
// that was allocated here has been freed. After a successful push the task data is released by the
// handler when the scan ends, or by the cleanup callback.
bool task_push_dbscan(const char *playlist_directory, const char *database_directory,
                      const char *path, bool is_directory, bool show_hidden_files)
{
    settings_t *settings = host_settings();
    dbscan_task_t *db = (dbscan_task_t *)std::calloc(1, sizeof(*db));
    queued_task *task = db ? task_init() : nullptr;
    if (!task)
    {
        std::free(db);
        return false;
    }
    db->playlist_directory = strdup(playlist_directory ? playlist_directory : "");
    db->database_directory = strdup(database_directory ? database_directory : "");
    db->path = strdup(path ? path : "");
    db->cores = core_info_snapshot_new();
    db->is_directory = is_directory;
    db->show_hidden = show_hidden_files;
    db->scan_without_core_match = settings->bools.scan_without_core_match;
    db->config.capacity = PLAYLIST_CAPACITY_UNLIMITED;
    db->config.old_format = settings->bools.playlist_use_old_format;
    db->config.compress = settings->bools.playlist_compression;
    db->config.fuzzy_archive_match = settings->bools.playlist_fuzzy_archive_match;
    if (settings->bools.playlist_portable_paths &&
        !string_is_empty(settings->paths.bitgui_browser_directory))
        playlist_config_set_base_content_directory(&db->config,
                                                   settings->paths.bitgui_browser_directory);
    // The copies and the core snapshot are checked together, as dbscan_free copes with whichever
    // of them are null. The task does not point to db yet, so it is freed on its own.
    if (!db->playlist_directory || !db->database_directory || !db->path || !db->cores)
    {
        dbscan_free(db);
        std::free(task);
        return false;
    }
    task->handler = task_dbscan_handler;
    task->state = db;
    task->callback = dbscan_done;
    task->cleanup = dbscan_cleanup;
    task->progress_cb = http_task_progress;
    task->title = strdup(msg_text_get(MSG_ID_PREPARING_FOR_CONTENT_SCAN));
    task->instant_title = 1;
    if (!task_queue_push(task))
    {
        dbscan_free(db);
        std::free(task->title);
        std::free(task);
        return false;
    }
    return true;
}
