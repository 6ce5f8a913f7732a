// The game-database lists: the records of one database that match a query, and the details of
// the records of one name with the playlist entry of the same game.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <file/file_path.h>
#include <lists/string_list.h>

#include "1_base/messages/messages.h"
#include "1_base/services/frontend_state.h"
#include "1_base/services/host_config.h"
#include "2_catalogues/database/database_info.h"
#include "2_catalogues/database/playlist.h"
#include "6_menu/lists/menu_lists.h"
#include "6_menu/menu_driver.h"
#include "6_menu/menu_entry_types.h"

namespace
{
// Cuts s to bound - 1 characters, which leaves room for a terminator in a buffer of bound bytes:
// with 4096, a text of 5000 characters becomes 4095 and one of 4095 stays whole. The bound must be
// at least 1.
std::string bounded(std::string s, size_t bound)
{
    if (s.size() >= bound)
        s.resize(bound - 1);
    return s;
}

// Adds a row whose label is only the message key of id. The rows of menu_list_vdb_add_text and
// menu_list_vdb_add_number also carry the value and the database path in theirs.
bool plain(uint32_t id, const char *text, const char *value, file_list *list)
{
    std::string path = bounded(std::string(text) + ": " + value, 4096);
    return menu_entries_append(list, path.c_str(), msg_text_get(id), id, ENTRY_TYPE_NONE, 0, 0);
}

// Null and empty both count as missing. Testing with this first also keeps null fields out of the
// std::string operations, which must not be given a null pointer.
bool set(const char *s)
{
    return s && *s;
}
} // namespace

// Shows "text: value" and packs "key|value|db_path" into the label, so "Publisher" with value
// "Foo" and database "/d/A.rdb" gives the label "<key>|Foo|/d/A.rdb". A null key is written as
// "null", a null value or path as nothing, so both separators stay in place. Only the shown text
// is cut, not the label. Turns the append's true or false into 0 or -1.
int menu_list_vdb_add_text(uint32_t id, const char *text, const char *key, const char *value,
                           const char *db_path, file_list *list)
{
    std::string path = bounded(std::string(text) + ": " + (value ? value : ""), 4096);
    std::string label = std::string(key ? key : "null") + "|" + (value ? value : "") + "|" +
                        (db_path ? db_path : "");
    return menu_entries_append(list, path.c_str(), label.c_str(), id, ENTRY_TYPE_NONE, 0, 0) ? 0
                                                                                             : -1;
}

// The numeric form of menu_list_vdb_add_text, with the same three-part label. The shown text has a
// space before the colon here, as in "Edge Magazine Issue : 12".
int menu_list_vdb_add_number(uint32_t id, const char *text, const char *key, int number,
                             const char *db_path, file_list *list)
{
    char path[4096];
    std::snprintf(path, sizeof(path), "%s : %d", text, number);
    std::string label = std::string(key ? key : "null") + "|" + std::to_string(number) + "|" +
                        (db_path ? db_path : "");
    return menu_entries_append(list, path, label.c_str(), id, ENTRY_TYPE_NONE, 0, 0) ? 0 : -1;
}

// The match is exact and case-sensitive; null or another name gives 0. The playlist scan in
// menu_list_parse_vdb_entry_detail switches on these same numbers, so both must change together.
unsigned menu_list_vdb_hash_kind(const char *text)
{
    if (!text)
        return 0;
    if (std::strcmp(text, "sha1") == 0)
        return 53;
    if (std::strcmp(text, "md5") == 0)
        return 54;
    if (std::strcmp(text, "crc") == 0)
        return 55;
    return 0;
}

// Finds the records by name in the database at info->path and appends their fields to info->list.
// The early returns of -1 come before anything is held; once the records are loaded, a failure has
// to go through result so that the release at the end still runs.
int menu_list_parse_vdb_entry_detail(menu_handle_t *menu, settings_t *settings,
                                     menu_list_info_t *info)
{
    menu_state_t *ms = menu_state_get_ptr();
    const char *db_path = info->path;
    if (!set(db_path))
        return -1;
    char query[DATABASE_QUERY_MAX];
    if (database_info_build_query(query, DATABASE_QUERY_NAME,
                                  info->path_secondary ? info->path_secondary : "") != 0)
        return -1;
    database_info_list *records = database_info_list_new(db_path, query);
    if (!records)
        return -1;

    // The system name is the database's file name without its last extension: "/d/Foo.Bar.rdb"
    // gives "Foo.Bar". It names both the thumbnail system and the playlist file below.
    std::string system = path_basename(db_path);
    size_t dot = system.rfind('.');
    if (dot != std::string::npos)
        system.resize(dot);
    const menu_driver_t *driver = ms->menu_driver_ctx;
    if (driver && driver->set_thumbnail_system)
    {
        // The driver's operation takes a writable buffer and its size, so it gets a local copy
        // instead of the string's own storage.
        char buf[4096];
        std::snprintf(buf, sizeof(buf), "%s", system.c_str());
        driver->set_thumbnail_system(ms->menu_userdata, buf, sizeof(buf));
    }

    // The playlist of the same system, for the start-game action; not the current menu playlist.
    playlist_config_t config{};
    config.capacity = 2147483647;
    config.old_format = settings->bools.playlist_use_old_format;
    config.compress = settings->bools.playlist_compression;
    config.fuzzy_archive_match = settings->bools.playlist_fuzzy_archive_match;
    // The separator is added only where it is missing: "/pl" and "/pl/" both give "/pl/Foo.vpl"
    // for the system "Foo". An empty directory setting leaves the relative name "Foo.vpl".
    std::string pl_path = settings->paths.playlist_directory;
    if (!pl_path.empty() && pl_path.back() != '/')
        pl_path += '/';
    pl_path += system + ".vpl";
    playlist_config_set_path(&config, pl_path.c_str());
    if (settings->bools.playlist_portable_paths && settings->paths.bitgui_browser_directory[0])
    {
        config.autofix_paths = true;
        playlist_config_set_base_content_directory(&config,
                                                   settings->paths.bitgui_browser_directory);
    }
    // A missing playlist is no error: the pointer stays null, the scan below is skipped and the
    // details are still listed.
    playlist_t *playlist = path_is_valid(pl_path.c_str()) ? playlist_init(&config) : nullptr;
    // Stored together with start_game_selection below, which is an index into this very playlist.
    if (playlist && menu)
        std::snprintf(menu->current_playlist_path, sizeof(menu->current_playlist_path), "%s",
                      pl_path.c_str());

    int result = 0;
    // A query without matches still returns 0; the flag asks for the notice in place of rows.
    if (!records->count)
        info->push_no_entries_notice = true;
    const char *ident = menu_driver_ident_get();
    // For these two drivers the thumbnail requests below are left out. A null ident, which means
    // no menu exists, counts as neither of them.
    bool own_thumbnails =
        ident && (std::strcmp(ident, "bitgui") == 0 || std::strcmp(ident, "ziva") == 0);
    bool advanced = settings->bools.menu_show_advanced_settings;
    file_list *list = info->list;
    for (uint64_t r = 0; r < records->count && result == 0; r++)
    {
        const database_info_entry &e = records->list[r];
        char crc[16];
        // Eight upper-case digits with leading zeros, so 0x1A2B becomes "00001A2B". The playlist's
        // checksum is compared with this as text, so the width and the case matter.
        std::snprintf(crc, sizeof(crc), "%08X", e.crc32);
        // Only the first record picks the thumbnails. The content name is set before the path
        // update is requested, and the path before the image.
        if (r == 0 && !own_thumbnails)
        {
            if (set(e.name) && driver && driver->set_thumbnail_content)
                driver->set_thumbnail_content(ms->menu_userdata, e.name);
            menu_driver_request(MENU_REQ_UPDATE_THUMBNAIL_PATH, nullptr);
            menu_driver_request(MENU_REQ_UPDATE_THUMBNAIL_IMAGE, nullptr);
        }
        // Looks for the playlist entry of the same game by checksum. The scan does not stop at a
        // match, so the last matching entry is the one kept.
        for (size_t i = 0; playlist && menu && i < playlist_size(playlist); i++)
        {
            const playlist_entry *pe = playlist_get_index(playlist, i);
            if (!pe || !set(pe->crc32))
                continue;
            // The playlist field holds the value and its kind: "00001A2B|crc" splits into
            // "00001A2B" and "crc", which is kind 55 and is compared with the text built above. An
            // entry without the bar is passed over.
            const char *bar = std::strchr(pe->crc32, '|');
            if (!bar)
                continue;
            std::string value(pe->crc32, (size_t)(bar - pe->crc32));
            bool match = false;
            switch (menu_list_vdb_hash_kind(bar + 1))
            {
                case 53:
                    match = set(e.sha1) && value == e.sha1;
                    break;
                case 54:
                    match = set(e.md5) && value == e.md5;
                    break;
                case 55:
                    match = value == crc;
                    break;
                default:
                    break;
            }
            if (match)
                menu->start_game_selection = (unsigned)i;
        }
        // After the first failure result is -1, and this and the number helper below do nothing
        // more, so the remaining calls need no checks of their own.
        auto text = [&](uint32_t id, const char *shown, const char *value)
        {
            if (result == 0 &&
                menu_list_vdb_add_text(id, shown, msg_text_get(id), value, db_path, list) != 0)
                result = -1;
        };
        // Zero stands for a value the record does not have and gives no row.
        auto number = [&](uint32_t id, const char *shown, uint32_t value)
        {
            if (value && result == 0 &&
                menu_list_vdb_add_number(id, shown, msg_text_get(id), (int)value, db_path, list) !=
                    0)
                result = -1;
        };
        if (set(e.name))
            plain(MSG_ID_KEY_VDB_ENTRY_NAME, "Name", e.name, list);
        if (set(e.description))
            plain(MSG_ID_KEY_VDB_ENTRY_DESCRIPTION, "Description", e.description, list);
        if (set(e.genre))
            plain(MSG_ID_KEY_VDB_ENTRY_GENRE, "Genre", e.genre, list);
        if (set(e.publisher))
            text(MSG_ID_KEY_VDB_ENTRY_PUBLISHER, "Publisher", e.publisher);
        // One row for each named developer; the list itself may be null.
        for (size_t d = 0; e.developer && d < e.developer->size; d++)
            if (set(e.developer->elems[d].data))
                text(MSG_ID_KEY_VDB_ENTRY_DEVELOPER, "Developer", e.developer->elems[d].data);
        if (set(e.origin))
            text(MSG_ID_KEY_VDB_ENTRY_ORIGIN, "Origin", e.origin);
        if (set(e.franchise))
            text(MSG_ID_KEY_VDB_ENTRY_FRANCHISE, "Franchise", e.franchise);
        number(MSG_ID_KEY_VDB_ENTRY_MAX_USERS, "Maximum Users", e.users);
        number(MSG_ID_KEY_VDB_ENTRY_TGDB_RATING, "TGDB Rating", e.tgdb_rating);
        number(MSG_ID_KEY_VDB_ENTRY_FAMITSU_MAGAZINE_RATING, "Famitsu Magazine Rating",
               e.famitsu_rating);
        if (set(e.edge_review))
            text(MSG_ID_KEY_VDB_ENTRY_EDGE_MAGAZINE_REVIEW, "Edge Magazine Review", e.edge_review);
        number(MSG_ID_KEY_VDB_ENTRY_EDGE_MAGAZINE_RATING, "Edge Magazine Rating", e.edge_rating);
        number(MSG_ID_KEY_VDB_ENTRY_EDGE_MAGAZINE_ISSUE, "Edge Magazine Issue", e.edge_issue);
        number(MSG_ID_KEY_VDB_ENTRY_RELEASEMONTH, "Release date Month", e.releasemonth);
        number(MSG_ID_KEY_VDB_ENTRY_RELEASEYEAR, "Release date Year", e.releaseyear);
        // The rows appear in the order of this table, and those without a value are skipped.
        const struct
        {
            uint32_t id;
            const char *shown;
            const char *value;
        } ratings[] = {
            {MSG_ID_KEY_VDB_ENTRY_BBFC_RATING, "BBFC Rating", e.bbfc_rating},
            {MSG_ID_KEY_VDB_ENTRY_ESRB_RATING, "ESRB Rating", e.esrb_rating},
            {MSG_ID_KEY_VDB_ENTRY_ELSPA_RATING, "ELSPA Rating", e.elspa_rating},
            {MSG_ID_KEY_VDB_ENTRY_PEGI_RATING, "PEGI Rating", e.pegi_rating},
            {MSG_ID_KEY_VDB_ENTRY_ENHANCEMENT_HW, "Enhancement Hardware", e.enhancement_hw},
            {MSG_ID_KEY_VDB_ENTRY_CERO_RATING, "CERO Rating", e.cero_rating},
            {MSG_ID_KEY_VDB_ENTRY_SERIAL, "Serial", e.serial}};
        for (const auto &row : ratings)
            if (set(row.value))
                text(row.id, row.shown, row.value);
        if (e.analog == 1)
            text(MSG_ID_KEY_VDB_ENTRY_ANALOG, "Analog Supported", "True");
        // Rumble and co-op have no catalogue entry of their own: their key reads "null".
        if (e.rumble == 1)
            text(0, "Rumble Supported", "True");
        if (e.coop == 1)
            text(0, "Co-op Supported", "True");
        // The checksums are listed only with the advanced settings shown. CRC32 is tested as a
        // number because its text is never empty.
        if (advanced)
        {
            if (e.crc32)
                text(MSG_ID_KEY_VDB_ENTRY_CRC32, "CRC32", crc);
            if (set(e.sha1))
                text(MSG_ID_KEY_VDB_ENTRY_SHA1, "SHA1", e.sha1);
            if (set(e.md5))
                text(MSG_ID_KEY_VDB_ENTRY_MD5, "MD5", e.md5);
        }
    }
    // The first call releases what the list holds, the second the list record itself. The field
    // pointers used above must not be used after this.
    database_info_list_free(records);
    std::free(records);
    if (playlist)
        playlist_free(playlist);
    return result;
}

// Returns the number of rows added, not a status: a missing path or a database that gives no list
// yields 0. A record without a name is not listed or counted.
int menu_list_parse_database_cursor(menu_list_info_t *info)
{
    int n = 0;
    database_info_list *records =
        set(info->path) ? database_info_list_new(info->path, info->query) : nullptr;
    for (uint64_t r = 0; records && r < records->count; r++)
    {
        const database_info_entry &e = records->list[r];
        if (set(e.name) && menu_entries_append(info->list, e.name, info->path, MSG_ID_KEY_VDB_ENTRY,
                                               ENTRY_TYPE_VDB_ENTRY, 0, 0))
            n++;
    }
    if (records)
    {
        database_info_list_free(records);
        std::free(records);
    }
    // This must come after the loop, which uses the path as the label of each row. The path is
    // then replaced by a heap copy of path_secondary, or null, so the next free of info->path
    // remains valid; pointers taken from the old path are dead.
    std::free(info->path);
    info->path = info->path_secondary ? strdup(info->path_secondary) : nullptr;
    return n;
}
