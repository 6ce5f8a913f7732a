// Copies of the core information list for background tasks.
#include "2_catalogues/core_info/core_info_snapshot.h"

#include <cstdlib>
#include <cstring>
#include <strings.h>

#include <file/file_path.h>
#include <lists/string_list.h>

#include "2_catalogues/core_info/core_info.h"

namespace
{

char *dup_or_null(const char *text)
{
    return text ? strdup(text) : nullptr;
}

bool list_has(const string_list *list, const char *text, size_t len)
{
    for (size_t i = 0; list && i < list->size; i++)
    {
        const char *e = list->elems[i].data;
        if (e && std::strlen(e) == len && strncasecmp(e, text, len) == 0)
            return true;
    }
    return false;
}

// The database's file name without its extension.
void database_name(const char *path, const char **name, size_t *len)
{
    const char *base = path_basename_noarchive(path);
    const char *dot = std::strrchr(base, '.');
    *name = base;
    *len = dot ? (size_t)(dot - base) : std::strlen(base);
}

} // namespace

core_info_snapshot *core_info_snapshot_new(void)
{
    core_info_snapshot *snap = (core_info_snapshot *)std::calloc(1, sizeof(*snap));
    if (!snap)
        return nullptr;
    core_info_list_t *list = nullptr;
    if (!core_info_get_list(&list) || !list)
        return snap;
    snap->all_ext = dup_or_null(list->all_ext);
    snap->cores =
        (core_info_snapshot_core *)std::calloc(list->count ? list->count : 1, sizeof(*snap->cores));
    if (!snap->cores)
    {
        core_info_snapshot_free(snap);
        return nullptr;
    }
    for (size_t i = 0; i < list->count; i++)
    {
        const core_info_t *r = &list->list[i];
        core_info_snapshot_core *c = &snap->cores[snap->count++];
        c->path = dup_or_null(r->path);
        c->display_name = dup_or_null(r->display_name);
        c->extensions = r->supported_extensions_list
                            ? string_list_clone(r->supported_extensions_list)
                            : nullptr;
        c->databases = r->databases_list ? string_list_clone(r->databases_list) : nullptr;
        c->database_match_archive_member = r->database_match_archive_member;
    }
    return snap;
}

void core_info_snapshot_free(core_info_snapshot *snap)
{
    if (!snap)
        return;
    for (size_t i = 0; i < snap->count; i++)
    {
        std::free(snap->cores[i].path);
        std::free(snap->cores[i].display_name);
        string_list_free(snap->cores[i].extensions);
        string_list_free(snap->cores[i].databases);
    }
    std::free(snap->cores);
    std::free(snap->all_ext);
    std::free(snap);
}

bool core_info_snapshot_supports_content(const core_info_snapshot *snap, const char *database_path,
                                         const char *content_path)
{
    if (!snap || !database_path || !*database_path || !content_path)
        return false;
    const char *db;
    size_t db_len;
    database_name(database_path, &db, &db_len);
    const char *base = path_basename_noarchive(content_path);
    const char *hash = std::strchr(base, '#');
    if (hash)
        base = hash + 1;
    const char *dot = std::strrchr(base, '.');
    const char *ext = dot ? dot + 1 : "";
    for (size_t i = 0; i < snap->count; i++)
        if (list_has(snap->cores[i].extensions, ext, std::strlen(ext)) &&
            list_has(snap->cores[i].databases, db, db_len))
            return true;
    return false;
}

bool core_info_snapshot_match_archive_member(const core_info_snapshot *snap,
                                             const char *database_path)
{
    if (!snap || !database_path || !*database_path)
        return false;
    const char *db;
    size_t db_len;
    database_name(database_path, &db, &db_len);
    for (size_t i = 0; i < snap->count; i++)
        if (snap->cores[i].database_match_archive_member &&
            list_has(snap->cores[i].databases, db, db_len))
            return true;
    return false;
}

const core_info_snapshot_core *core_info_snapshot_find(const core_info_snapshot *snap,
                                                       const char *core_path)
{
    if (!snap || !core_path || !*core_path)
        return nullptr;
    for (size_t i = 0; i < snap->count; i++)
        if (snap->cores[i].path && core_info_paths_same_core(snap->cores[i].path, core_path))
            return &snap->cores[i];
    return nullptr;
}
