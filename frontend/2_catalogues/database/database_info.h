// Game database records as entries, the query texts of the lookups, and reading all matching
// records of one database file into a list.
#ifndef DATABASE_DATABASE_INFO_H
#define DATABASE_DATABASE_INFO_H

#include <cstddef>
#include <cstdint>

#include "2_catalogues/database/vdb.h"

struct string_list;

struct database_info_entry
{
    char *name;
    char *rom_name;
    char *serial;
    char *description;
    char *genre;
    char *publisher;
    struct string_list *developer;
    char *origin;
    char *franchise;
    char *edge_review;
    char *bbfc_rating;
    char *elspa_rating;
    char *esrb_rating;
    char *pegi_rating;
    char *cero_rating;
    char *enhancement_hw;
    char *sha1;
    char *md5;
    uint32_t analog;
    uint32_t rumble;
    uint32_t coop;
    uint32_t crc32;
    uint32_t size;
    uint32_t famitsu_rating;
    uint32_t edge_rating;
    uint32_t edge_issue;
    uint32_t users;
    uint32_t releasemonth;
    uint32_t releaseyear;
    uint32_t tgdb_rating;
};

struct database_info_list
{
    database_info_entry *list;
    uint64_t count;
};

enum database_query_type
{
    DATABASE_QUERY_NAME = 1,
    DATABASE_QUERY_PUBLISHER,
    DATABASE_QUERY_DEVELOPER,
    DATABASE_QUERY_ORIGIN,
    DATABASE_QUERY_FRANCHISE,
    DATABASE_QUERY_ESRB_RATING_6,
    DATABASE_QUERY_BBFC_RATING,
    DATABASE_QUERY_ELSPA_RATING,
    DATABASE_QUERY_ESRB_RATING,
    DATABASE_QUERY_PEGI_RATING,
    DATABASE_QUERY_CERO_RATING,
    DATABASE_QUERY_ENHANCEMENT_HW,
    DATABASE_QUERY_EDGE_RATING,
    DATABASE_QUERY_EDGE_ISSUE,
    DATABASE_QUERY_FAMITSU_RATING,
    DATABASE_QUERY_RELEASEMONTH,
    DATABASE_QUERY_RELEASEYEAR,
    DATABASE_QUERY_USERS
};

#define DATABASE_QUERY_MAX 4096

// Writes the query of a lookup into buffer (DATABASE_QUERY_MAX bytes). 0, or -1 (buffer empty)
// when the value cannot stand in the query: the language has no escape, so a text holding the
// quote that encloses it is refused, as is a number type's value that is not all digits.
int database_info_build_query(char *buffer, unsigned type, const char *value);

int database_cursor_open(vdb_t *db, vdb_cursor_t *cursor, const char *path, const char *query);
void database_cursor_close(vdb_t *db, vdb_cursor_t *cursor);
// 0 with an entry (the caller zeroes it first and frees it with database_info_entry_free), 1 for
// a record that is not a map, -1 at the end or on a read error.
int database_cursor_iterate(vdb_cursor_t *cursor, database_info_entry *entry);
void database_info_entry_free(database_info_entry *entry);

database_info_list *database_info_list_new(const char *path, const char *query);
// Frees the entries; the list record itself is the caller's.
void database_info_list_free(database_info_list *list);

char *bin_to_hex_alloc(const uint8_t *data, size_t len);

#endif
