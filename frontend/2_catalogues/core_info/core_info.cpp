/*
 * Builds the list of installed cores from a directory scan, each core's ".info" file and an
 * optional JSON cache, and answers questions about it. core_info_list_new drives the work: a
 * cached record is reused while the library's size and time match, otherwise the information file
 * is read and the cache rewritten. Cores are identified by an id taken from the file name, with a
 * hash for quick comparison. The list and the current core are unguarded globals, so changes and
 * use must not overlap between threads. Entries returned by queries belong to the list and die
 * with it.
 */
#include "2_catalogues/core_info/core_info.h"

#include "1_base/configuration/config_paths.h"
#include "1_base/configuration/configuration.h"
#include "2_catalogues/core_info/json_lite.h"
#include <file/archive_file.h>
#include <file/file_path.h>
#include <log/log.h>
#include <streams/file_stream.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <lists/dir_list.h>
#include <lists/string_list.h>
#include <string>
#include <strings.h>
#include <unistd.h>
#include <vector>

// Replaced by core_info_init_list and released by core_info_deinit_list; null means that no list
// is loaded.
static core_info_list_t *g_core_info_list;
static core_info_t *g_core_info_current;

static char *dup_or_null(const char *s)
{
    return s ? strdup(s) : nullptr;
}

// ---------------------------------------------------------------------------------------------
// Core id
// ---------------------------------------------------------------------------------------------

uint32_t core_info_hash_string(const char *str)
{
    // This is 32-bit FNV-1: multiply first, then xor in the byte. Hashes are stored in the cache
    // file, so changing the steps makes its records unmatched. A result of 0 becomes 1, because 0
    // marks a record without a usable id.
    uint32_t h = 2166136261u;
    for (const unsigned char *p = reinterpret_cast<const unsigned char *>(str); *p; p++)
    {
        h *= 16777619u;
        h ^= *p;
    }
    return h ? h : 1;
}

// Reduces a path to the id that names the core's information file and backups. The folder and
// extension go, then a last "_suffix" unless it is exactly "_vantric": "snes_vantric_x.so" and
// "snes_vantric.so" both give "snes_vantric", while "foo_bar.so" gives "foo". On failure id is an
// empty string.
bool core_info_get_file_id(const char *core_path, char *id, size_t len)
{
    if (!id || len == 0)
        return false;
    id[0] = '\0';
    if (!core_path || !*core_path)
        return false;
    std::string name = config_path_basename(core_path);
    if (name.size() > 255)
        name.resize(255);
    size_t dot = name.rfind('.');
    if (dot != std::string::npos)
        name.resize(dot);
    size_t us = name.rfind('_');
    if (us != std::string::npos && name.compare(us, std::string::npos, "_vantric") != 0)
        name.resize(us);
    if (name.empty())
        return false;
    config_strlcpy(id, name.c_str(), len);
    return true;
}

// ---------------------------------------------------------------------------------------------
// Records and information files
// ---------------------------------------------------------------------------------------------

config_file_t *core_info_open_info_file(const char *core_id, const char *info_dir)
{
    // Returns null if there is no such file; otherwise the caller owns the result and frees it
    // with config_file_free. An empty info_dir makes the id a path relative to the working
    // directory.
    if (!core_id || !*core_id)
        return nullptr;
    std::string path =
        info_dir && *info_dir ? config_path_join(info_dir, core_id) : std::string(core_id);
    if (path.size() + 5 < 4096)
        path += ".info";
    if (!path_is_valid(path.c_str()))
        return nullptr;
    return config_file_new_from_path_to_string(path.c_str());
}

// A missing or empty value leaves *dst alone, so a field never becomes an empty string here and
// null keeps meaning unknown.
static void take_text(const config_file_t *conf, const char *key, char **dst)
{
    const char *v = config_get_value(conf, key);
    if (v && *v)
    {
        std::free(*dst);
        *dst = strdup(v);
    }
}

// Keeps the raw text beside its split form. The text is what the cache stores and all_ext is built
// from; the list serves the lookups. Both are replaced together so that they stay in step.
static void take_list(const config_file_t *conf, const char *key, char **dst, string_list **list)
{
    const char *v = config_get_value(conf, key);
    if (v && *v)
    {
        std::free(*dst);
        *dst = strdup(v);
        string_list_free(*list);
        *list = string_split(*dst, "|");
    }
}

static void take_flag(const config_file_t *conf, const char *key, bool *dst)
{
    config_get_bool(conf, key, dst);
}

// Expects a record without firmware, as the array pointer is replaced, not released. An absent or
// malformed count leaves the record unchanged.
void core_info_read_firmware(core_info_t *info, const config_file_t *conf)
{
    uint32_t count = 0;
    const char *v = config_get_value(conf, "firmware_count");
    if (!v)
        return;
    char *end = nullptr;
    errno = 0;
    // Base 0 also accepts "0x10" as 16 and "010" as 8. strtoull would turn "-1" into a huge
    // number, hence the test for a minus sign; errno catches values beyond its range.
    unsigned long long n = std::strtoull(v, &end, 0);
    if (errno || end == v || *v == '-' || n > UINT32_MAX)
        return;
    count = static_cast<uint32_t>(n);
    // A count from a file is bounded: a large value must not allocate or loop without end.
    if (count > CORE_INFO_MAX_FIRMWARE)
    {
        log_warn("[Core Info] firmware_count %u is above %u; only the first %u entries are read.\n",
                 count, CORE_INFO_MAX_FIRMWARE, CORE_INFO_MAX_FIRMWARE);
        count = CORE_INFO_MAX_FIRMWARE;
    }
    if (count == 0)
        return;
    auto *fw =
        static_cast<core_info_firmware_t *>(std::calloc(count, sizeof(core_info_firmware_t)));
    if (!fw)
        return;
    char key[64];
    for (uint32_t i = 0; i < count; i++)
    {
        // Keys are numbered from 0. An entry whose path is missing still keeps its place with a
        // null path, and the firmware check later passes over it.
        std::snprintf(key, sizeof(key), "firmware%u_path", i);
        take_text(conf, key, &fw[i].path);
        std::snprintf(key, sizeof(key), "firmware%u_desc", i);
        take_text(conf, key, &fw[i].desc);
        std::snprintf(key, sizeof(key), "firmware%u_opt", i);
        config_get_bool(conf, key, &fw[i].optional);
    }
    info->firmware = fw;
    info->firmware_count = count;
}

// Fills a record from its information file. Some keys differ from the field and cache names, such
// as "corename", "license" and "database", so the two sets of keys are not interchangeable. list
// may be null when no count is wanted.
void core_info_read_info_file(core_info_list_t *list, core_info_t *info, const config_file_t *conf)
{
    take_text(conf, "display_name", &info->display_name);
    take_text(conf, "display_version", &info->display_version);
    take_text(conf, "corename", &info->core_name);
    take_text(conf, "systemname", &info->systemname);
    take_text(conf, "systemid", &info->system_id);
    take_text(conf, "manufacturer", &info->system_manufacturer);
    take_list(conf, "supported_extensions", &info->supported_extensions,
              &info->supported_extensions_list);
    take_list(conf, "authors", &info->authors, &info->authors_list);
    take_list(conf, "permissions", &info->permissions, &info->permissions_list);
    take_list(conf, "license", &info->licenses, &info->licenses_list);
    take_list(conf, "categories", &info->categories, &info->categories_list);
    take_list(conf, "database", &info->databases, &info->databases_list);
    take_list(conf, "notes", &info->notes, &info->notes_list);
    take_list(conf, "required_hw_api", &info->required_hw_api, &info->required_hw_api_list);
    take_text(conf, "description", &info->description);
    take_flag(conf, "supports_no_game", &info->supports_no_game);
    take_flag(conf, "database_match_archive_member", &info->database_match_archive_member);
    take_flag(conf, "is_experimental", &info->is_experimental);
    core_info_read_firmware(info, conf);
    info->has_info = true;
    if (list)
        list->info_count++;
}

// These two lists drive both core_info_copy and core_info_free_fields. A new owned field left out
// of them would be neither copied nor freed; the cache reader and writer name their fields
// separately and need the same addition.
#define CORE_INFO_TEXTS(X)                                                                         \
    X(path)                                                                                        \
    X(display_name)                                                                                \
    X(display_version)                                                                             \
    X(core_name)                                                                                   \
    X(system_manufacturer)                                                                         \
    X(systemname)                                                                                  \
    X(system_id)                                                                                   \
    X(supported_extensions)                                                                        \
    X(authors)                                                                                     \
    X(permissions) X(licenses) X(categories) X(databases) X(notes) X(required_hw_api) X(description)
#define CORE_INFO_LISTS(X)                                                                         \
    X(categories_list)                                                                             \
    X(databases_list)                                                                              \
    X(notes_list)                                                                                  \
    X(supported_extensions_list)                                                                   \
    X(authors_list) X(permissions_list) X(licenses_list) X(required_hw_api_list)

// Makes a deep copy, so that both records can be freed independently. dst must be zeroed or
// already released, since its pointers are overwritten without being freed.
void core_info_copy(const core_info_t *src, core_info_t *dst)
{
#define COPY_TEXT(m) dst->m = dup_or_null(src->m);
#define COPY_LIST(m) dst->m = src->m ? string_list_clone(src->m) : nullptr;
    CORE_INFO_TEXTS(COPY_TEXT)
    CORE_INFO_LISTS(COPY_LIST)
#undef COPY_TEXT
#undef COPY_LIST
    if (src->firmware && src->firmware_count)
    {
        dst->firmware = static_cast<core_info_firmware_t *>(
            std::calloc(src->firmware_count, sizeof(core_info_firmware_t)));
        // If the allocation failed the count becomes 0, which keeps the loop and later users away
        // from a null array.
        dst->firmware_count = dst->firmware ? src->firmware_count : 0;
        for (size_t i = 0; i < dst->firmware_count; i++)
        {
            dst->firmware[i].path = dup_or_null(src->firmware[i].path);
            dst->firmware[i].desc = dup_or_null(src->firmware[i].desc);
            dst->firmware[i].missing = src->firmware[i].missing;
            dst->firmware[i].optional = src->firmware[i].optional;
        }
    }
    dst->core_file_id.str = dup_or_null(src->core_file_id.str);
    dst->core_file_id.hash = src->core_file_id.hash;
    dst->library_size = src->library_size;
    dst->library_mtime = src->library_mtime;
    dst->has_info = src->has_info;
    dst->supports_no_game = src->supports_no_game;
    dst->database_match_archive_member = src->database_match_archive_member;
    dst->is_experimental = src->is_experimental;
    dst->is_locked = src->is_locked;
    dst->is_installed = src->is_installed;
}

// Hands over ownership by copying the pointers and clearing the source, so freeing the source
// afterwards does no harm. The target's old fields are not released.
void core_info_move(core_info_t *src, core_info_t *dst)
{
    *dst = *src;
    std::memset(src, 0, sizeof(*src));
    // The hash stays behind as a plain number, but without its id string, so core_info_cache_add
    // would refuse the emptied record.
    src->core_file_id.hash = dst->core_file_id.hash;
}

// Releases what the record owns but not the record itself, which usually sits inside an array.
// Pointers are reset to null, so a second call does nothing; flags and sizes keep their values.
void core_info_free_fields(core_info_t *info)
{
    if (!info)
        return;
#define FREE_TEXT(m)                                                                               \
    std::free(info->m);                                                                            \
    info->m = nullptr;
#define FREE_LIST(m)                                                                               \
    string_list_free(info->m);                                                                     \
    info->m = nullptr;
    CORE_INFO_TEXTS(FREE_TEXT)
    CORE_INFO_LISTS(FREE_LIST)
#undef FREE_TEXT
#undef FREE_LIST
    for (size_t i = 0; info->firmware && i < info->firmware_count; i++)
    {
        std::free(info->firmware[i].path);
        std::free(info->firmware[i].desc);
    }
    std::free(info->firmware);
    info->firmware = nullptr;
    info->firmware_count = 0;
    std::free(info->core_file_id.str);
    info->core_file_id.str = nullptr;
}

// ---------------------------------------------------------------------------------------------
// Cache
// ---------------------------------------------------------------------------------------------

static std::string info_file_path(const char *info_dir, const char *name)
{
    return info_dir && *info_dir ? config_path_join(info_dir, name) : std::string(name);
}

core_info_cache_list_t *core_info_cache_list_new(void)
{
    auto *c = static_cast<core_info_cache_list_t *>(std::calloc(1, sizeof(core_info_cache_list_t)));
    if (!c)
        return nullptr;
    // The starting capacity must not be zero, because core_info_cache_add grows the array by
    // doubling it.
    c->items = static_cast<core_info_t *>(std::calloc(8, sizeof(core_info_t)));
    if (!c->items)
    {
        std::free(c);
        return nullptr;
    }
    c->capacity = 8;
    return c;
}

void core_info_cache_list_free(core_info_cache_list_t *cache)
{
    if (!cache)
        return;
    for (size_t i = 0; i < cache->length; i++)
        core_info_free_fields(&cache->items[i]);
    std::free(cache->items);
    std::free(cache);
}

// Adds a record by copying it or, with transfer, by taking its contents. A refused record stays
// with the caller even when transfer is set, so the caller still has to free it. Growing may move
// the array, which invalidates pointers to cached records obtained earlier.
void core_info_cache_add(core_info_cache_list_t *cache, core_info_t *info, bool transfer)
{
    // Without both hash and id string a record could not be matched to a library, so it is not
    // stored.
    if (!cache || !info || !info->core_file_id.hash || !info->core_file_id.str ||
        !*info->core_file_id.str)
        return;
    if (cache->length >= cache->capacity)
    {
        size_t cap = cache->capacity * 2;
        auto *items =
            static_cast<core_info_t *>(std::realloc(cache->items, cap * sizeof(core_info_t)));
        // On failure realloc leaves the old block valid, so the cache stays usable and only this
        // record is lost.
        if (!items)
            return;
        // realloc does not clear the added part; with 8 slots growing to 16, slots 8 to 15 are
        // zeroed here.
        std::memset(items + cache->capacity, 0, (cap - cache->capacity) * sizeof(core_info_t));
        cache->items = items;
        cache->capacity = cap;
    }
    core_info_t *slot = &cache->items[cache->length++];
    std::memset(slot, 0, sizeof(*slot));
    if (transfer)
        core_info_move(info, slot);
    else
        core_info_copy(info, slot);
}

// Twenty digits are enough for the largest unsigned 64-bit number. Signs, fractions and exponents
// are refused.
static bool digits_only(const std::string &s)
{
    if (s.empty() || s.size() > 20)
        return false;
    for (char c : s)
        if (c < '0' || c > '9')
            return false;
    return true;
}

// Returns 0 for anything that is not a plain whole number, so "1.5", "-5" and a missing key look
// alike. The caller treats a hash of 0 as invalid.
static unsigned long long number_of(const json_value *v)
{
    if (!v || v->kind != JV_NUMBER || !digits_only(v->text))
        return 0;
    return std::strtoull(v->text.c_str(), nullptr, 10);
}

// Reads text into an empty field; *dst is overwritten, not freed. An empty string is left as null,
// which undoes the writer's habit of storing null as "".
static void cache_text(const json_value *item, const char *key, char **dst,
                       string_list **list = nullptr)
{
    const json_value *v = item->get(key);
    if (!v || v->kind != JV_STRING || v->text.empty())
        return;
    *dst = strdup(v->text.c_str());
    if (list)
        *list = string_split(*dst, "|");
}

static void cache_flag(const json_value *item, const char *key, bool *dst)
{
    const json_value *v = item->get(key);
    if (v && v->kind == JV_BOOL)
        *dst = v->boolean;
}

// An unusable cache is not an error: a refresh marker, a missing file or bad JSON each give an
// empty cache, so the cores are read afresh. Null means that memory ran out. Loaded records start
// as not installed, and core_info_list_new marks those whose library it finds.
core_info_cache_list_t *core_info_cache_read(const char *info_dir)
{
    if (path_is_valid(info_file_path(info_dir, "core_info.refresh").c_str()))
        return core_info_cache_list_new();
    std::string path = info_file_path(info_dir, "core_info.cache");
    std::string text;
    if (!config_read_file(path.c_str(), &text))
        return core_info_cache_list_new();
    json_value root;
    json_error err;
    if (!json_parse(text.data(), text.size(), &root, &err) || root.kind != JV_OBJECT)
    {
        // The log shows at most 256 bytes on either side of the position where parsing stopped.
        size_t from = err.offset > 256 ? err.offset - 256 : 0;
        size_t to = std::min(text.size(), err.offset + 256);
        log_warn("[Core Info] Error parsing chunk:\n---snip---\n%.*s\n---snip---\n",
                 static_cast<int>(to - from), text.data() + from);
        log_warn("[Core Info] Error: Invalid JSON at line %d, column %d - %s.\n", err.line,
                 err.column, err.message.empty() ? "format error" : err.message.c_str());
        return core_info_cache_list_new();
    }
    core_info_cache_list_t *cache = core_info_cache_list_new();
    if (!cache)
        return nullptr;
    const json_value *items = root.get("items");
    if (!items || items->kind != JV_ARRAY)
        return cache;
    for (const json_value &item : items->items)
    {
        if (item.kind != JV_OBJECT)
            continue;
        const json_value *id = item.get("core_file_id");
        if (!id || id->kind != JV_OBJECT)
            continue;
        const json_value *str = id->get("str");
        const json_value *hash = id->get("hash");
        unsigned long long h = number_of(hash);
        // The hash must fit 32 bits and the id must not be empty; otherwise this item is skipped
        // and the others are still read.
        if (!str || str->kind != JV_STRING || str->text.empty() || h == 0 || h > UINT32_MAX)
            continue;
        core_info_t rec{};
        cache_text(&item, "path", &rec.path);
        cache_text(&item, "display_name", &rec.display_name);
        cache_text(&item, "display_version", &rec.display_version);
        cache_text(&item, "core_name", &rec.core_name);
        cache_text(&item, "system_manufacturer", &rec.system_manufacturer);
        cache_text(&item, "systemname", &rec.systemname);
        cache_text(&item, "system_id", &rec.system_id);
        cache_text(&item, "supported_extensions", &rec.supported_extensions,
                   &rec.supported_extensions_list);
        cache_text(&item, "authors", &rec.authors, &rec.authors_list);
        cache_text(&item, "permissions", &rec.permissions, &rec.permissions_list);
        cache_text(&item, "licenses", &rec.licenses, &rec.licenses_list);
        cache_text(&item, "categories", &rec.categories, &rec.categories_list);
        cache_text(&item, "databases", &rec.databases, &rec.databases_list);
        cache_text(&item, "notes", &rec.notes, &rec.notes_list);
        cache_text(&item, "required_hw_api", &rec.required_hw_api, &rec.required_hw_api_list);
        cache_text(&item, "description", &rec.description);
        const json_value *fw = item.get("firmware");
        if (fw && fw->kind == JV_ARRAY && !fw->items.empty())
        {
            // The array in the file is held to the same limit as firmware_count in an information
            // file.
            size_t n = std::min<size_t>(fw->items.size(), CORE_INFO_MAX_FIRMWARE);
            rec.firmware =
                static_cast<core_info_firmware_t *>(std::calloc(n, sizeof(core_info_firmware_t)));
            rec.firmware_count = rec.firmware ? n : 0;
            for (size_t i = 0; i < rec.firmware_count; i++)
            {
                const json_value &e = fw->items[i];
                // The slot of a malformed entry stays zeroed, so the entries after it keep their
                // positions.
                if (e.kind != JV_OBJECT)
                    continue;
                cache_text(&e, "path", &rec.firmware[i].path);
                cache_text(&e, "desc", &rec.firmware[i].desc);
                cache_flag(&e, "optional", &rec.firmware[i].optional);
            }
        }
        rec.core_file_id.str = strdup(str->text.c_str());
        rec.core_file_id.hash = static_cast<uint32_t>(h);
        rec.library_size = static_cast<long long>(number_of(item.get("library_size")));
        rec.library_mtime = static_cast<long long>(number_of(item.get("library_mtime")));
        cache_flag(&item, "has_info", &rec.has_info);
        cache_flag(&item, "supports_no_game", &rec.supports_no_game);
        cache_flag(&item, "database_match_archive_member", &rec.database_match_archive_member);
        cache_flag(&item, "is_experimental", &rec.is_experimental);
        // Ownership passes to the cache. If the record was refused, the next call frees its
        // contents; after a successful move there is nothing left to free.
        core_info_cache_add(cache, &rec, true);
        core_info_free_fields(&rec);
    }
    return cache;
}

// Stores the installed records and clears the need for a refresh. The lock state is left out,
// since it is taken from the lock files at each scan.
bool core_info_cache_write(core_info_cache_list_t *cache, const char *info_dir)
{
    if (!cache)
        return false;
    std::string path = info_file_path(info_dir, "core_info.cache");
    json_writer_lite w;
    w.begin_object();
    w.key("version");
    w.value_string("1.0");
    w.key("items");
    w.begin_array();
    for (size_t i = 0; i < cache->length; i++)
    {
        const core_info_t *r = &cache->items[i];
        // This drops cores whose library is gone as well as stale records that a newer one has
        // replaced.
        if (!r->is_installed)
            continue;
        w.begin_object();
        const struct
        {
            const char *key;
            const char *value;
        } texts[] = {{"path", r->path},
                     {"display_name", r->display_name},
                     {"display_version", r->display_version},
                     {"core_name", r->core_name},
                     {"system_manufacturer", r->system_manufacturer},
                     {"systemname", r->systemname},
                     {"system_id", r->system_id},
                     {"supported_extensions", r->supported_extensions},
                     {"authors", r->authors},
                     {"permissions", r->permissions},
                     {"licenses", r->licenses},
                     {"categories", r->categories},
                     {"databases", r->databases},
                     {"notes", r->notes},
                     {"required_hw_api", r->required_hw_api},
                     {"description", r->description}};
        for (const auto &t : texts)
        {
            w.key(t.key);
            // Null text is written as an empty string, so the keys are present in each record;
            // cache_text turns it back into null.
            w.value_string(t.value ? t.value : "");
        }
        if (r->firmware_count > 0)
        {
            w.key("firmware");
            w.begin_array();
            for (size_t f = 0; f < r->firmware_count; f++)
            {
                w.begin_object();
                w.key("path");
                w.value_string(r->firmware[f].path ? r->firmware[f].path : "");
                w.key("desc");
                w.value_string(r->firmware[f].desc ? r->firmware[f].desc : "");
                w.key("optional");
                w.value_bool(r->firmware[f].optional);
                w.end_object();
            }
            w.end_array();
        }
        w.key("core_file_id");
        w.begin_object();
        w.key("str");
        w.value_string(r->core_file_id.str ? r->core_file_id.str : "");
        w.key("hash");
        w.value_uint(r->core_file_id.hash);
        w.end_object();
        w.key("firmware_count");
        // This number is for the file's readers elsewhere; core_info_cache_read takes the count
        // from the array itself.
        w.value_uint(r->firmware_count);
        w.key("library_size");
        // Only unsigned numbers are written, and a negative size cast directly would become
        // enormous, so it is stored as 0. The time below is treated the same way.
        w.value_uint(static_cast<unsigned long long>(r->library_size < 0 ? 0 : r->library_size));
        w.key("library_mtime");
        w.value_uint(static_cast<unsigned long long>(r->library_mtime < 0 ? 0 : r->library_mtime));
        w.key("has_info");
        w.value_bool(r->has_info);
        w.key("supports_no_game");
        w.value_bool(r->supports_no_game);
        w.key("database_match_archive_member");
        w.value_bool(r->database_match_archive_member);
        w.key("is_experimental");
        w.value_bool(r->is_experimental);
        w.end_object();
    }
    w.end_array();
    w.end_object();
    if (!config_write_file(path.c_str(), w.out.data(), w.out.size()))
    {
        log_error("[Core Info] Failed to write to core info cache file: %s\n", path.c_str());
        return false;
    }
    log_info("[Core Info] Wrote to cache file: %s\n", path.c_str());
    // The marker goes only after a successful write. If writing failed it stays, and the next
    // start ignores the old cache again.
    std::string marker = info_file_path(info_dir, "core_info.refresh");
    if (path_is_valid(marker.c_str()))
        ::unlink(marker.c_str());
    cache->refresh = false;
    return true;
}

// Creates or empties the file and puts a single zero byte in it; its existence is what the callers
// test.
static bool write_marker(const std::string &path)
{
    FILE *f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    bool ok = std::fputc(0, f) != EOF;
    // fclose comes first in the expression so that the file is closed even if the write failed. It
    // can also report an error that buffering had delayed.
    ok = std::fclose(f) == 0 && ok;
    return ok;
}

// Leaves a marker that makes the next core_info_cache_read return an empty cache. A marker already
// present counts as success.
bool core_info_cache_force_refresh(const char *info_dir)
{
    std::string marker = info_file_path(info_dir, "core_info.refresh");
    if (path_is_valid(marker.c_str()))
        return true;
    return write_marker(marker);
}

// ---------------------------------------------------------------------------------------------
// List build
// ---------------------------------------------------------------------------------------------

static std::string extension_of(const char *path)
{
    // A '#' separates an archive from its member, and the member's extension is the one that
    // counts: "pack.zip#game.sfc" gives "sfc". A name without a dot gives an empty string.
    const char *base = config_path_basename(path);
    const char *hash = std::strchr(base, '#');
    if (hash)
        base = hash + 1;
    const char *dot = std::strrchr(base, '.');
    return dot ? std::string(dot + 1) : std::string();
}

// Scans cores_dir once for libraries and lock files, then fills one slot per library from the
// cache or from its information file. An empty or unreadable directory still gives a list, with a
// count of 0. The caller frees the result with core_info_list_free.
core_info_list_t *core_info_list_new(const char *cores_dir, const char *info_dir, const char *exts,
                                     bool show_hidden, bool use_cache)
{
    if (!exts || !*exts)
        return nullptr;
    std::vector<std::string> core_exts;
    {
        std::string e = exts;
        size_t p = 0;
        while (p <= e.size())
        {
            // Splits at '|' and drops empty pieces, so "so||x" gives "so" and "x".
            size_t bar = e.find('|', p);
            if (bar == std::string::npos)
                bar = e.size();
            if (bar > p)
                core_exts.push_back(e.substr(p, bar - p));
            p = bar + 1;
        }
    }
    // Lock files are collected in the same scan: "so" becomes the filter "so|lck".
    std::string filter = std::string(exts).substr(0, 31) + "|lck";
    if (filter.size() > 31)
        filter.resize(31);
    string_list *listing = string_list_new();
    if (!listing)
        return nullptr;
    if (cores_dir && *cores_dir)
        dir_list_append(listing, cores_dir, filter.c_str(), false, show_hidden, false, false);

    std::vector<std::pair<std::string, std::string>> cores; // path, file name
    std::vector<std::string> locks;
    for (size_t i = 0; i < listing->size; i++)
    {
        const char *p = listing->elems[i].data;
        if (!p || !*p)
            continue;
        std::string ext = extension_of(p);
        bool is_core = false;
        for (const std::string &ce : core_exts)
            is_core = is_core || strcasecmp(ce.c_str(), ext.c_str()) == 0;
        if (is_core)
            cores.emplace_back(p, config_path_basename(p));
        else if (ext == "lck")
            locks.push_back(config_path_basename(p));
    }
    string_list_free(listing);

    auto *list = static_cast<core_info_list_t *>(std::calloc(1, sizeof(core_info_list_t)));
    if (!list)
        return nullptr;
    list->count = cores.size();
    // At least one element is requested, as calloc may return null for zero and that would look
    // like a failure.
    list->list = static_cast<core_info_t *>(
        std::calloc(cores.size() ? cores.size() : 1, sizeof(core_info_t)));
    if (!list->list)
    {
        std::free(list);
        return nullptr;
    }
    core_info_cache_list_t *cache = nullptr;
    if (use_cache)
    {
        cache = core_info_cache_read(info_dir);
        if (!cache)
        {
            core_info_list_free(list);
            return nullptr;
        }
    }

    for (size_t i = 0; i < cores.size(); i++)
    {
        const std::string &path = cores[i].first;
        const std::string &name = cores[i].second;
        core_info_t *slot = &list->list[i];
        char id[256];
        // The slot stays zeroed but is still counted. Its null path is what core_info_find and
        // core_info_list_get_entry test to pass over it.
        if (!core_info_get_file_id(name.c_str(), id, sizeof(id)))
            continue;
        uint32_t hash = core_info_hash_string(id);
        // A lock file is the library's full name plus ".lck", so "snes_vantric.so" is locked by
        // "snes_vantric.so.lck".
        bool locked = std::find(locks.begin(), locks.end(), name + ".lck") != locks.end();
        long long size = 0, mtime = 0;
        config_file_stat(path.c_str(), &size, &mtime);

        core_info_t *cached = nullptr;
        for (size_t c = 0; cache && c < cache->length; c++)
        {
            core_info_t *r = &cache->items[c];
            // The hash rules out most records cheaply; comparing the id string as well protects
            // against two ids with the same hash.
            if (r->core_file_id.hash == hash && r->core_file_id.str &&
                !std::strcmp(r->core_file_id.str, id))
            {
                cached = r;
                break;
            }
        }
        // A cached record counts only while the library is the one it was made from.
        if (cached && cached->library_size == size && cached->library_mtime == mtime)
        {
            // Marks the record as still in use, so that it survives a rewrite of the cache. The
            // list gets its own copy because the cache is freed at the end.
            cached->is_installed = true;
            core_info_copy(cached, slot);
            // A lock can change without the library changing, so the state from this scan replaces
            // the copied one.
            slot->is_locked = locked;
            // core_info_read_info_file counts the records it fills; those taken from the cache
            // have to be counted here.
            if (slot->has_info)
                list->info_count++;
            continue;
        }
        if (cached)
        {
            cached->is_installed = false; // replaced by the record read below
            // core_info_hash_string does not return 0, so the stale record can no longer match.
            // Another file with the same id then finds the record added below instead.
            cached->core_file_id.hash = 0;
            cache->refresh = true;
        }
        slot->path = strdup(path.c_str());
        slot->is_locked = locked;
        slot->core_file_id.str = strdup(id);
        slot->core_file_id.hash = hash;
        slot->library_size = size;
        slot->library_mtime = mtime;
        config_file_t *conf =
            core_info_open_info_file(id, info_dir && *info_dir ? info_dir : cores_dir);
        // A core that comes with the program has its information file beside it; the info folder's
        // own file, when there is one, comes first.
        if (!conf && info_dir && *info_dir && cores_dir && *cores_dir)
            conf = core_info_open_info_file(id, cores_dir);
        if (conf)
        {
            core_info_read_info_file(list, slot, conf);
            config_file_free(conf);
        }
        // Without a name from an information file the library's file name is shown, so lists have
        // something to display and sort by.
        if (!slot->display_name)
            slot->display_name = strdup(name.c_str());
        // This must be set before the record is copied into the cache, because the writer skips
        // records that are not installed.
        slot->is_installed = true;
        if (cache)
        {
            core_info_cache_add(cache, slot, false);
            cache->refresh = true;
        }
    }

    // Joins the extensions of all cores with '|'. Two cores with "sfc|smc" and "nes" give
    // "sfc|smc|nes|zip|"; repeats are kept, and archives are added even when there is no core.
    std::string all;
    for (size_t i = 0; i < list->count; i++)
        if (list->list[i].supported_extensions)
            all += std::string(list->list[i].supported_extensions) + "|";
    all += "zip|";
    list->all_ext = strdup(all.c_str());

    if (cache)
    {
        // A record still unmarked belongs to a library that is gone, or was replaced above.
        // Rewriting the file removes it, while an unchanged set of cores causes no write.
        for (size_t c = 0; c < cache->length; c++)
            if (!cache->items[c].is_installed)
                cache->refresh = true;
        if (cache->refresh)
            core_info_cache_write(cache, info_dir && *info_dir ? info_dir : cores_dir);
        // A failed cache write does not affect the result, since the list holds its own copies.
        core_info_cache_list_free(cache);
    }
    return list;
}

void core_info_list_free(core_info_list_t *list)
{
    if (!list)
        return;
    for (size_t i = 0; i < list->count; i++)
        core_info_free_fields(&list->list[i]);
    std::free(list->all_ext);
    std::free(list->list);
    std::free(list);
}

// Replaces the global pointer without releasing the earlier list, so core_info_deinit_list has to
// come first, as in core_info_reload. A failed build leaves the pointer null.
bool core_info_init_list(const char *info_dir, const char *cores_dir, const char *exts,
                         bool show_hidden, bool use_cache)
{
    const char *dir = info_dir && *info_dir ? info_dir : cores_dir;
    g_core_info_list = core_info_list_new(cores_dir, dir, exts, show_hidden, use_cache);
    return g_core_info_list != nullptr;
}

// Pointers to entries obtained from the list, and records filled by core_info_list_get_info, must
// not be used after this.
void core_info_deinit_list(void)
{
    core_info_list_free(g_core_info_list);
    g_core_info_list = nullptr;
}

// The result says only that the out pointer was usable; *list can still be null when no list is
// loaded.
bool core_info_get_list(core_info_list_t **list)
{
    if (!list)
        return false;
    *list = g_core_info_list;
    return true;
}

// The new record is allocated before the old one is released, so a failure keeps the old one in
// place.
bool core_info_init_current_core(void)
{
    auto *rec = static_cast<core_info_t *>(std::calloc(1, sizeof(core_info_t)));
    if (!rec)
        return false;
    std::free(g_core_info_current);
    g_core_info_current = rec;
    return true;
}

void core_info_free_current_core(void)
{
    // Only the struct itself is freed. A record filled by core_info_list_get_info holds pointers
    // that belong to the list, and freeing those here would release them twice.
    std::free(g_core_info_current);
    g_core_info_current = nullptr;
}

// The old list and current core are dropped before the new scan, so nothing is loaded afterwards
// if the core directory is empty or the scan fails. A current core is not allocated again here.
void core_info_reload(const settings_t *settings)
{
    core_info_deinit_list();
    core_info_free_current_core();
    // Core libraries on this platform end in "so".
    if (*settings->paths.vantric_directory)
        core_info_init_list(settings->paths.vantric_info_path, settings->paths.vantric_directory,
                            "so", settings->bools.show_hidden_files,
                            settings->bools.core_info_cache_enable);
}

core_info_t *core_info_get_current_core(void)
{
    return g_core_info_current;
}

// ---------------------------------------------------------------------------------------------
// Queries
// ---------------------------------------------------------------------------------------------

core_info_t *core_info_find(core_info_list_t *list, const char *core_path)
{
    // The search goes by id, so folder and extension do not matter: "/old/snes_vantric.so" finds
    // the installed "snes_vantric" wherever it lies. The first match is returned, and the entry
    // stays owned by the list.
    char id[256];
    if (!list || !core_path || !*core_path || !core_info_get_file_id(core_path, id, sizeof(id)))
        return nullptr;
    uint32_t hash = core_info_hash_string(id);
    for (size_t i = 0; i < list->count; i++)
    {
        core_info_t *r = &list->list[i];
        if (r->path && r->core_file_id.hash == hash && r->core_file_id.str &&
            !std::strcmp(r->core_file_id.str, id))
            return r;
    }
    return nullptr;
}

// Copies the struct but not the texts behind it, so out shares its pointers with the list. It must
// not be passed to core_info_free_fields and is valid only while the list is. When nothing is
// found out is all zeros.
bool core_info_list_get_info(core_info_list_t *list, core_info_t *out, const char *core_path)
{
    if (!out)
        return false;
    std::memset(out, 0, sizeof(*out));
    core_info_t *r = core_info_find(list, core_path);
    if (!r)
        return false;
    *out = *r;
    return true;
}

// Returns null for an index past the end and also for a slot whose file name gave no id.
core_info_t *core_info_list_get_entry(core_info_list_t *list, size_t index)
{
    if (!list || index >= list->count || !list->list[index].path)
        return nullptr;
    return &list->list[index];
}

// Files without an extension match no core.
static bool list_has(const string_list *l, const std::string &ext)
{
    return l && !ext.empty() && string_list_find_elem_prefix(l, ".", ext.c_str());
}

// Reorders the whole list so that the supporting cores stand first, and returns the list's own
// array with their number. The array must not be freed. Because entries change places, pointers
// and indexes obtained earlier may now refer to another core.
void core_info_list_get_supported_cores(core_info_list_t *list, const char *path,
                                        const core_info_t **infos, size_t *num_infos)
{
    if (!list || !infos || !num_infos)
        return;
    std::vector<std::string> exts;
    if (path && *path)
        exts.push_back(extension_of(path));
    // An archive is also supported by the cores that take one of its members (the member is
    // what such a core is handed).
    if (path && *path && path_is_compressed_file(path))
        if (string_list *members = file_archive_get_file_list(path, nullptr))
        {
            for (size_t i = 0; i < members->size; i++)
                if (members->elems[i].data)
                    exts.push_back(extension_of(members->elems[i].data));
            string_list_free(members);
        }
    // One matching extension is enough, be it the file's own or that of an archive member.
    auto supports = [&](const core_info_t &r)
    {
        for (const std::string &e : exts)
            if (list_has(r.supported_extensions_list, e))
                return true;
        return false;
    };
    // Sorts by support first, then by name without regard to case. If Beta and Gamma support the
    // file and Alpha does not, the order is Beta, Gamma, Alpha and the count is 2.
    std::stable_sort(list->list, list->list + list->count,
                     [&](const core_info_t &a, const core_info_t &b)
                     {
                         bool sa = supports(a), sb = supports(b);
                         if (sa != sb)
                             return sa;
                         const char *na = a.display_name ? a.display_name : "";
                         const char *nb = b.display_name ? b.display_name : "";
                         return strcasecmp(na, nb) < 0;
                     });
    size_t n = 0;
    // Supporting cores now form one block at the front, so counting can stop at the first that
    // does not fit.
    while (n < list->count && supports(list->list[n]))
        n++;
    *infos = list->list;
    *num_infos = n;
}

// Sorts in place, so entry pointers and indexes taken before the call may refer to another core
// afterwards.
void core_info_qsort(core_info_list_t *list)
{
    if (!list || list->count < 2)
        return;
    std::stable_sort(list->list, list->list + list->count,
                     [](const core_info_t &a, const core_info_t &b)
                     {
                         if (!a.display_name || !*a.display_name || !b.display_name ||
                             !*b.display_name)
                             return false;
                         return strcasecmp(a.display_name, b.display_name) < 0;
                     });
}

// Checks which of a core's firmware files exist and stores the answer in its entries. The return
// value says whether the core was found, not whether its firmware is complete.
bool core_info_list_update_missing_firmware(core_info_list_t *list, const char *core_path,
                                            const char *system_dir, bool *set_missing)
{
    core_info_t *r = core_info_find(list, core_path);
    if (!r)
        return false;
    for (size_t i = 0; i < r->firmware_count; i++)
    {
        core_info_firmware_t *f = &r->firmware[i];
        if (!f->path || !*f->path)
            continue;
        // Firmware paths are taken as relative to the system folder; without one they are used as
        // they stand.
        std::string p = system_dir && *system_dir ? config_path_join(system_dir, f->path)
                                                  : std::string(f->path);
        f->missing = !path_is_valid(p.c_str());
        // Optional files are marked missing but do not raise the flag. The flag is set, not
        // cleared, so the caller has to start it at false.
        if (f->missing && !f->optional && set_missing)
            *set_missing = true;
    }
    return true;
}

// True for "/a/snes_vantric.so" and "/b/snes_vantric_x.so", as both reduce to the same id. A path
// that yields no id equals nothing, not even itself.
bool core_info_paths_same_core(const char *a, const char *b)
{
    char ia[256], ib[256];
    if (!core_info_get_file_id(a, ia, sizeof(ia)) || !core_info_get_file_id(b, ib, sizeof(ib)))
        return false;
    return std::strcmp(ia, ib) == 0;
}

// Drops the folder and the last extension, so "/db/Puzzle.v2.rdb" is compared as "Puzzle.v2" with
// the names in a core's databases list.
static std::string database_name(const char *database_path)
{
    std::string name = config_path_basename(database_path);
    size_t dot = name.rfind('.');
    if (dot != std::string::npos)
        name.resize(dot);
    return name;
}

// A null list is treated as empty.
static bool list_has_noncase(const string_list *l, const std::string &s)
{
    for (size_t i = 0; l && i < l->size; i++)
        if (l->elems[i].data && strcasecmp(l->elems[i].data, s.c_str()) == 0)
            return true;
    return false;
}

// One core that names this database and sets the flag is enough. Without a loaded list the answer
// is false.
bool core_info_database_match_archive_member(const char *database_path)
{
    if (!g_core_info_list || !database_path || !*database_path)
        return false;
    std::string db = database_name(database_path);
    for (size_t i = 0; i < g_core_info_list->count; i++)
    {
        const core_info_t &r = g_core_info_list->list[i];
        if (r.database_match_archive_member && list_has_noncase(r.databases_list, db))
            return true;
    }
    return false;
}

// Both conditions have to hold for the same core: one core taking the extension and another
// listing the database do not add up to a match.
bool core_info_database_supports_content_path(const char *database_path, const char *path)
{
    if (!g_core_info_list || !database_path || !*database_path || !path)
        return false;
    std::string db = database_name(database_path), ext = extension_of(path);
    for (size_t i = 0; i < g_core_info_list->count; i++)
    {
        const core_info_t &r = g_core_info_list->list[i];
        if (list_has_noncase(r.supported_extensions_list, ext) &&
            list_has_noncase(r.databases_list, db))
            return true;
    }
    return false;
}

// The lock is a file beside the library, so it lasts across restarts. Asking for a state that
// already exists succeeds without touching the file. The core must be in the loaded list, and the
// lock is placed at the listed path, not at the one passed in.
bool core_info_set_core_lock(const char *core_path, bool lock)
{
    if (!core_path || !*core_path)
        return false;
    core_info_t *r = core_info_find(g_core_info_list, core_path);
    if (!r || !r->path)
        return false;
    std::string lck = std::string(r->path) + ".lck";
    if (lck.size() > 4095)
        return false;
    if (lock)
    {
        if (!path_is_valid(lck.c_str()) && !write_marker(lck))
            return false;
    }
    else if (path_is_valid(lck.c_str()) && ::unlink(lck.c_str()) != 0)
        return false;
    // The flag in memory changes only after the disk does, so a failed write or delete leaves the
    // two in agreement.
    r->is_locked = lock;
    return true;
}

// Looks at the disk each time instead of trusting the stored flag. With validate the core must be
// in the list and its listed path is used; without it the given path is taken as it is, which also
// works before a list is loaded.
bool core_info_get_core_lock(const char *core_path, bool validate)
{
    core_info_t *r = nullptr;
    const char *path = core_path;
    if (validate)
    {
        r = core_info_find(g_core_info_list, core_path);
        if (!r || !r->path)
            return false;
        path = r->path;
    }
    // A library that does not exist counts as unlocked, even if a lock file was left behind.
    if (!path || !*path || !path_is_valid(path))
        return false;
    bool locked = path_is_valid((std::string(path) + ".lck").c_str());
    // Brings the list entry up to date in case the lock file was added or removed since the scan.
    if (r)
        r->is_locked = locked;
    return locked;
}
