// Database entries and lookups.
#include "2_catalogues/database/database_info.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <compat/strl.h>
#include <lists/string_list.h>

#include "2_catalogues/database/vdb_query.h"

namespace
{

struct query_key
{
    const char *key;
    char form; // 'q' quoted, 'g' glob pattern, 'n' bare number
};

const query_key query_keys[] = {
    {"name", 'q'},        {"publisher", 'q'},   {"developer", 'g'},      {"origin", 'q'},
    {"franchise", 'q'},   {"esrb_rating", 'q'}, {"bbfc_rating", 'q'},    {"elspa_rating", 'q'},
    {"esrb_rating", 'q'}, {"pegi_rating", 'q'}, {"cero_rating", 'q'},    {"enhancement_hw", 'q'},
    {"edge_rating", 'n'}, {"edge_issue", 'n'},  {"famitsu_rating", 'n'}, {"releasemonth", 'n'},
    {"releaseyear", 'n'}, {"users", 'n'},
};

char *copy_text(const vdb_value *v)
{
    if (v->type != VDB_TYPE_STRING || v->val.string.len == 0)
        return nullptr;
    char *s = (char *)std::malloc(v->val.string.len + 1);
    if (s)
    {
        std::memcpy(s, v->val.string.buff, v->val.string.len);
        s[v->val.string.len] = '\0';
    }
    return s;
}

bool key_is(const vdb_value *k, const char *name)
{
    size_t n = std::strlen(name);
    return k->val.string.len == n && std::memcmp(k->val.string.buff, name, n) == 0;
}

void set_text(char **field, const vdb_value *v)
{
    char *s = copy_text(v);
    if (!s)
        return;
    std::free(*field);
    *field = s;
}

void set_number(uint32_t *field, const vdb_value *v)
{
    if (v->type == VDB_TYPE_UINT)
        *field = (uint32_t)v->val.uint_;
    else if (v->type == VDB_TYPE_INT)
        *field = (uint32_t)(uint64_t)v->val.int_;
}

void entry_fill(database_info_entry *e, const vdb_pair *pair)
{
    const vdb_value *k = &pair->key;
    const vdb_value *v = &pair->value;
    if (k->type != VDB_TYPE_STRING)
        return;
    struct
    {
        const char *key;
        char **field;
    } texts[] = {{"name", &e->name},
                 {"rom_name", &e->rom_name},
                 {"description", &e->description},
                 {"genre", &e->genre},
                 {"publisher", &e->publisher},
                 {"origin", &e->origin},
                 {"franchise", &e->franchise},
                 {"edge_review", &e->edge_review},
                 {"bbfc_rating", &e->bbfc_rating},
                 {"elspa_rating", &e->elspa_rating},
                 {"esrb_rating", &e->esrb_rating},
                 {"pegi_rating", &e->pegi_rating},
                 {"cero_rating", &e->cero_rating},
                 {"enhancement_hw", &e->enhancement_hw}};
    for (auto &t : texts)
        if (key_is(k, t.key))
        {
            set_text(t.field, v);
            return;
        }
    struct
    {
        const char *key;
        uint32_t *field;
    } numbers[] = {{"analog", &e->analog},
                   {"rumble", &e->rumble},
                   {"coop", &e->coop},
                   {"size", &e->size},
                   {"famitsu_rating", &e->famitsu_rating},
                   {"edge_rating", &e->edge_rating},
                   {"edge_issue", &e->edge_issue},
                   {"users", &e->users},
                   {"releasemonth", &e->releasemonth},
                   {"releaseyear", &e->releaseyear},
                   {"tgdb_rating", &e->tgdb_rating}};
    for (auto &n : numbers)
        if (key_is(k, n.key))
        {
            set_number(n.field, v);
            return;
        }
    if (key_is(k, "developer"))
    {
        char *s = copy_text(v);
        if (s)
        {
            string_list_free(e->developer);
            e->developer = string_split(s, "|");
            std::free(s);
        }
    }
    else if (key_is(k, "serial") && v->type == VDB_TYPE_BINARY)
    {
        // The serial's characters, as text.
        char *s = (char *)std::malloc(v->val.binary.len + 1);
        if (s)
        {
            std::memcpy(s, v->val.binary.buff, v->val.binary.len);
            s[v->val.binary.len] = '\0';
            std::free(e->serial);
            e->serial = s;
        }
    }
    else if (key_is(k, "crc") && v->type == VDB_TYPE_BINARY && v->val.binary.len >= 4)
    {
        const uint8_t *b = (const uint8_t *)v->val.binary.buff;
        e->crc32 = (uint32_t)b[0] << 24 | (uint32_t)b[1] << 16 | (uint32_t)b[2] << 8 | b[3];
    }
    else if ((key_is(k, "sha1") || key_is(k, "md5")) && v->type == VDB_TYPE_BINARY)
    {
        char **field = key_is(k, "sha1") ? &e->sha1 : &e->md5;
        std::free(*field);
        *field = bin_to_hex_alloc((const uint8_t *)v->val.binary.buff, v->val.binary.len);
    }
}

} // namespace

char *bin_to_hex_alloc(const uint8_t *data, size_t len)
{
    char *out = (char *)std::malloc(len * 2 + 1);
    if (!out)
        return nullptr;
    for (size_t i = 0; i < len; i++)
        std::snprintf(out + i * 2, 3, "%02X", data[i]);
    out[len * 2] = '\0';
    return out;
}

int database_info_build_query(char *buffer, unsigned type, const char *value)
{
    if (!buffer)
        return -1;
    buffer[0] = '\0';
    if (type < 1 || type > sizeof(query_keys) / sizeof(query_keys[0]) || !value)
        return -1;
    const query_key &k = query_keys[type - 1];
    // Texts are quoted with whichever quote they do not hold (the query language has no escape
    // inside a text); a value holding both cannot be written and is refused. In a glob pattern
    // the value's own "*", "?", "[" and "\\" are escaped so that they match only themselves.
    char quote = '"';
    if (k.form != 'n')
    {
        bool dq = std::strchr(value, '"') != nullptr, sq = std::strchr(value, '\'') != nullptr;
        if (dq && sq)
            return -1;
        quote = k.form == 'g' ? (sq ? '"' : '\'') : (dq ? '\'' : '"');
    }
    if (k.form == 'n')
    {
        if (!*value)
            return -1;
        for (const char *c = value; *c; c++)
            if (*c < '0' || *c > '9')
                return -1;
    }
    char q[2] = {quote, '\0'};
    strlcpy_vexa__(buffer, "{'", DATABASE_QUERY_MAX);
    strlcat_vexa__(buffer, k.key, DATABASE_QUERY_MAX);
    strlcat_vexa__(buffer, "':", DATABASE_QUERY_MAX);
    if (k.form == 'q')
    {
        strlcat_vexa__(buffer, q, DATABASE_QUERY_MAX);
        strlcat_vexa__(buffer, value, DATABASE_QUERY_MAX);
        strlcat_vexa__(buffer, q, DATABASE_QUERY_MAX);
    }
    else if (k.form == 'g')
    {
        strlcat_vexa__(buffer, "glob(", DATABASE_QUERY_MAX);
        strlcat_vexa__(buffer, q, DATABASE_QUERY_MAX);
        strlcat_vexa__(buffer, "*", DATABASE_QUERY_MAX);
        char escaped[2 * DATABASE_QUERY_MAX];
        size_t n = 0;
        for (const char *c = value; *c && n + 3 < sizeof(escaped); c++)
        {
            if (*c == '*' || *c == '?' || *c == '[' || *c == '\\')
                escaped[n++] = '\\';
            escaped[n++] = *c;
        }
        escaped[n] = '\0';
        strlcat_vexa__(buffer, escaped, DATABASE_QUERY_MAX);
        strlcat_vexa__(buffer, "*", DATABASE_QUERY_MAX);
        strlcat_vexa__(buffer, q, DATABASE_QUERY_MAX);
        strlcat_vexa__(buffer, ")", DATABASE_QUERY_MAX);
    }
    else
        strlcat_vexa__(buffer, value, DATABASE_QUERY_MAX);
    strlcat_vexa__(buffer, "}", DATABASE_QUERY_MAX);
    return 0;
}

int database_cursor_open(vdb_t *db, vdb_cursor_t *cursor, const char *path, const char *query)
{
    if (vdb_open(path, db) != 0)
        return -1;
    vdb_query *q = nullptr;
    if (query)
    {
        const char *error = nullptr;
        q = vdb_query_compile(query, std::strlen(query), &error);
        if (!q)
        {
            vdb_close(db);
            return -1;
        }
    }
    int rc = vdb_cursor_open(db, cursor, q);
    // The cursor holds its own reference.
    vdb_query_free(q);
    if (rc != 0)
    {
        vdb_close(db);
        return -1;
    }
    return 0;
}

void database_cursor_close(vdb_t *db, vdb_cursor_t *cursor)
{
    vdb_cursor_close(cursor);
    vdb_close(db);
}

int database_cursor_iterate(vdb_cursor_t *cursor, database_info_entry *entry)
{
    vdb_value item;
    std::memset(&item, 0, sizeof(item));
    if (vdb_cursor_read_item(cursor, &item) != 0)
        return -1;
    if (item.type != VDB_TYPE_MAP)
    {
        vdb_value_free(&item);
        return 1;
    }
    entry->analog = entry->rumble = entry->coop = 0xFFFFFFFFu;
    for (uint32_t i = 0; i < item.val.map.len; i++)
        entry_fill(entry, &item.val.map.items[i]);
    vdb_value_free(&item);
    return 0;
}

void database_info_entry_free(database_info_entry *e)
{
    if (!e)
        return;
    char **texts[] = {&e->name,        &e->rom_name,    &e->serial,         &e->description,
                      &e->genre,       &e->publisher,   &e->origin,         &e->franchise,
                      &e->edge_review, &e->bbfc_rating, &e->elspa_rating,   &e->esrb_rating,
                      &e->pegi_rating, &e->cero_rating, &e->enhancement_hw, &e->sha1,
                      &e->md5};
    for (char **t : texts)
    {
        std::free(*t);
        *t = nullptr;
    }
    string_list_free(e->developer);
    e->developer = nullptr;
}

database_info_list *database_info_list_new(const char *path, const char *query)
{
    vdb_t db;
    vdb_cursor_t cursor;
    if (database_cursor_open(&db, &cursor, path, query) != 0)
        return nullptr;
    database_info_list *list = (database_info_list *)std::calloc(1, sizeof(*list));
    if (!list)
    {
        database_cursor_close(&db, &cursor);
        return nullptr;
    }
    for (;;)
    {
        database_info_entry entry;
        std::memset(&entry, 0, sizeof(entry));
        int rc = database_cursor_iterate(&cursor, &entry);
        if (rc == 1)
            continue;
        if (rc != 0)
            break;
        database_info_entry *grown = (database_info_entry *)std::realloc(
            list->list, (size_t)(list->count + 1) * sizeof(*grown));
        if (!grown)
        {
            database_info_entry_free(&entry);
            database_info_list_free(list);
            std::free(list);
            database_cursor_close(&db, &cursor);
            return nullptr;
        }
        list->list = grown;
        list->list[list->count++] = entry;
    }
    database_cursor_close(&db, &cursor);
    return list;
}

void database_info_list_free(database_info_list *list)
{
    if (!list)
        return;
    for (uint64_t i = 0; i < list->count; i++)
        database_info_entry_free(&list->list[i]);
    std::free(list->list);
    list->list = nullptr;
    list->count = 0;
}
