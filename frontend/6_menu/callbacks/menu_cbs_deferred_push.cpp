// Deferred pushes: the callback of a stack level that builds the level's list when it is opened or
// rebuilt. Bound by the level's label text, by its label message id and by a few entry types.
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include <file/config_file.h>
#include <file/file_path.h>

#include "1_base/messages/messages.h"
#include "1_base/services/host_config.h"
#include "2_catalogues/core_info/core_info.h"
#include "2_catalogues/database/database_info.h"
#include "3_core/core_impl.h"
#include "6_menu/callbacks/menu_cbs.h"
#include "6_menu/lists/menu_list_builder.h"
#include "6_menu/menu_entry_types.h"
#include "6_menu/settings/setting_entry.h"

namespace
{
// Prepares the list description of a stack level, such as its path, query and extensions, and
// hands it to build_and_process, which builds and then processes the list. A table included from a
// .def file links message ids to these push callbacks, and two indexes made from it find a
// callback by English label text or by message id. The by_t value of a row picks the index: NO
// enters it by text, ONLY by id, YES by both. The main binder stores a default first, then tries
// the label, and last the entry type.
enum by_t
{
    NO,
    YES,
    ONLY
};

// The common end of the push callbacks, so info must be complete before the call. When the builder
// fails, nothing is processed and the caller gets -1.
int build_and_process(unsigned kind, menu_list_info_t *info)
{
    if (!menu_list_build(kind, info, host_settings()))
        return -1;
    menu_list_process(info);
    return 0;
}

// The field owns its string: the old one is freed and a fresh copy stored, or null for a null
// text. The text must not point into the old value, which is gone before the copy is made.
void replace(char **field, const char *text)
{
    std::free(*field);
    *field = text ? strdup(text) : nullptr;
}

// The list kind is a template argument because the callback signature has no room for it. Each
// kind thus gets its own function pointer for the table.
template <unsigned Kind>
int entry_push_plain(menu_list_info_t *info)
{
    return build_and_process(Kind, info);
}

// Adds each "|"-separated token of text to out unless it is there already (ignoring case).
void add_tokens(std::vector<std::string> &out, const char *text)
{
    if (!text)
        return;
    const char *p = text;
    while (*p)
    {
        const char *bar = std::strchr(p, '|');
        size_t n = bar ? (size_t)(bar - p) : std::strlen(p);
        if (n)
        {
            std::string t(p, n);
            // The first spelling wins and the order is kept: "zip||ZIP|7z" leaves zip and 7z, the
            // empty token having been skipped above.
            bool seen = false;
            for (const std::string &s : out)
                if (strcasecmp(s.c_str(), t.c_str()) == 0)
                    seen = true;
            if (!seen)
                out.push_back(t);
        }
        if (!bar)
            break;
        p = bar + 1;
    }
}

std::string join_bar(const std::vector<std::string> &tokens)
{
    std::string s;
    for (const std::string &t : tokens)
    {
        if (!s.empty())
            s += '|';
        s += t;
    }
    return s;
}

// A missing core record and an empty extension list both give null, so callers need one test.
const char *core_extensions(void)
{
    const core_system_t *sys = core_system_get();
    return sys && sys->valid_extensions[0] ? sys->valid_extensions : nullptr;
}

// Mode picks the preparation. Modes 0 and 1 take their path from the archive picked earlier, and
// modes 0 to 2 look up the setting. For the filter, 0 and 3 join the running core's extensions
// with those of all cores, unless only the current core counts. Mode 1 uses the running core's
// alone. Mode 2 uses them too, but falls back to the extensions already in info when there are
// none or when the setting browses for a directory.
template <unsigned Mode, unsigned Kind>
int entry_push_file_browser(menu_list_info_t *info)
{
    if (!menu_handle_get())
        return -1;
    settings_t *settings = host_settings();
    bool image_viewer = settings && settings->bools.builtin_imageviewer_enable;
    bool by_core = settings && settings->bools.filter_by_current_core;
    if (Mode <= 1)
    {
        const menu_cbs_state_t *st = menu_cbs_state_get();
        char joined[4096];
        fill_pathname_join(joined, st->archive_dir, st->archive_file, sizeof(joined));
        replace(&info->path, joined);
        replace(&info->label, joined);
    }
    info->type_default = ENTRY_TYPE_PLAIN;
    if (Mode <= 2)
        info->setting = setting_find_by_msg_id(info->enum_idx);

    std::string filter;
    if (Mode == 0 || Mode == 3)
    {
        std::vector<std::string> tokens;
        // The running core's extensions go in first, so they lead the filter and their spelling is
        // the one kept.
        add_tokens(tokens, core_extensions());
        core_info_list_t *cores = nullptr;
        if (!by_core && core_info_get_list(&cores) && cores)
            add_tokens(tokens, cores->all_ext);
        filter = join_bar(tokens);
    }
    else if (Mode == 1)
        filter = core_extensions() ? core_extensions() : "";
    else
    {
        const char *source = core_extensions();
        if (!source || (info->setting && info->setting->browser_type == SETTING_TYPE_DIR))
            source = info->extensions;
        std::vector<std::string> tokens;
        if (source && *source)
        {
            // Empty tokens are dropped; repeated ones are kept as the source has them.
            const char *p = source;
            while (*p)
            {
                const char *bar = std::strchr(p, '|');
                size_t n = bar ? (size_t)(bar - p) : std::strlen(p);
                if (n)
                    tokens.emplace_back(p, n);
                if (!bar)
                    break;
                p = bar + 1;
            }
        }
        filter = join_bar(tokens);
    }
    // With the image viewer on, the filter is never empty, so the extensions in info are replaced
    // in every mode.
    if (image_viewer)
        filter += "|jpg|jpeg|png|bmp|tga";
    // When nothing was gathered, info keeps the extensions it came with.
    if (!filter.empty())
        replace(&info->extensions, filter.c_str());
    return build_and_process(Kind, info);
}

int entry_push_database_entries(menu_list_info_t *info)
{
    replace(&info->path_secondary, info->path);
    // The query is cleared so that one left from an earlier build cannot narrow the list.
    replace(&info->query, nullptr);
    return build_and_process(MENU_LIST_DATABASE_CURSOR, info);
}

int entry_push_database_cursor(menu_list_info_t *info)
{
    if (!info->path)
        return -1;
    config_file_t *conf = config_file_new(info->path);
    if (!conf)
        return -1;
    const config_entry_list *q = config_get_entry(conf, "query");
    const config_entry_list *v = config_get_entry(conf, "vdb");
    const char *query = q ? q->value : nullptr;
    const char *vdb = v ? v->value : nullptr;
    // A cursor file must name both a query and a database; if either is missing or empty, info
    // stays untouched and the level is not built.
    if (!query || !*query || !vdb || !*vdb)
    {
        config_file_free(conf);
        return -1;
    }
    setting_entry_t *dir = setting_find_by_name("content_database_path");
    const char *base = dir && dir->value.string ? dir->value.string : "";
    char db[4096];
    fill_pathname_join(db, base, vdb, sizeof(db));
    // This order matters: path_secondary takes the cursor file's path before path is overwritten
    // with that of the database.
    replace(&info->path_secondary, info->path);
    replace(&info->query, query);
    replace(&info->path, db);
    // The query and database name are strings held by conf, so it can be freed only once both have
    // been copied.
    config_file_free(conf);
    return build_and_process(MENU_LIST_DATABASE_CURSOR, info);
}

template <unsigned Field>
int entry_push_database_lookup(menu_list_info_t *info)
{
    if (!info->path)
        return -1;
    // "value|database": the value may be empty or hold bars itself, so the last bar splits.
    const char *bar = std::strrchr(info->path, '|');
    if (!bar || !bar[1])
        return -1;
    // "A|B|games" gives the value "A|B" and the database "games", while a path without a bar or
    // with nothing after the last one was refused above. Both parts are copied because replacing
    // info->path frees the string they come from.
    std::string value(info->path, (size_t)(bar - info->path)), database(bar + 1);
    char query[4096];
    if (database_info_build_query(query, Field, value.c_str()) != 0 || !query[0])
        return -1;
    replace(&info->path, database.c_str());
    replace(&info->path_secondary, value.c_str());
    replace(&info->query, query);
    return build_and_process(MENU_LIST_DATABASE_CURSOR, info);
}

// One table row: the message id, the indexes it enters and the callback to bind. Rows are in a
// constant array, so the indexes can hold plain pointers to them.
struct push_row
{
    uint32_t id;
    by_t by;
    int (*push)(menu_list_info_t *);
};

const push_row k_rows[] = {
#define CBS_PUSH_PLAIN(kind, id, by) {id, by, entry_push_plain<kind>},
#define CBS_PUSH_BROWSER(mode, kind, id, by) {id, by, entry_push_file_browser<mode, kind>},
#define CBS_PUSH_LOOKUP(field, id) {id, YES, entry_push_database_lookup<field>},
#define CBS_PUSH_DATABASE(which, id)                                                               \
    {id, YES, which ? entry_push_database_cursor : entry_push_database_entries},
#include "1_base/messages/menu_cbs_push.def"
#undef CBS_PUSH_PLAIN
#undef CBS_PUSH_BROWSER
#undef CBS_PUSH_LOOKUP
#undef CBS_PUSH_DATABASE
};

// The label-text and label-id indexes of the table, built at first use.
struct push_index
{
    std::unordered_map<std::string, const push_row *> by_text;
    std::unordered_map<uint32_t, const push_row *> by_id;
    push_index()
    {
        // emplace keeps an existing key, so when two rows share a text or an id the earlier row
        // wins.
        for (const push_row &r : k_rows)
        {
            // The English text is the key, so a lookup by label does not depend on the language in
            // use.
            if (r.by != ONLY)
                by_text.emplace(msg_text_en(r.id), &r);
            if (r.by != NO)
                by_id.emplace(r.id, &r);
        }
    }
};

const push_index &index_get(void)
{
    static const push_index index;
    return index;
}
} // namespace

int entry_push_default(menu_list_info_t *info)
{
    return entry_push_file_browser<2, MENU_LIST_ARCHIVE_OPEN>(info);
}

int menu_entry_bind_deferred_push_by_label(menu_entry_callbacks_t *cbs, const char *label)
{
    if (!cbs)
        return -1;
    const push_index &index = index_get();
    // The text "null" counts as no label, which leaves only the lookup by message id.
    if (label && std::strcmp(label, "null") != 0)
    {
        auto it = index.by_text.find(label);
        if (it != index.by_text.end())
        {
            cbs->cb_deferred_push = it->second->push;
            return 0;
        }
        const char *detail = msg_text_en(MSG_ID_KEY_DEFERRED_VDB_ENTRY_DETAIL);
        // The detail label is matched as a prefix, so more text may follow it. The search goes on
        // after this match, and a row found by message id replaces the callback.
        if (std::strncmp(label, detail, std::strlen(detail)) == 0)
            cbs->cb_deferred_push = entry_push_plain<MENU_LIST_VDB_ENTRY_DETAIL>;
    }
    if (!cbs->label_msg_id)
        return -1;
    auto it = index.by_id.find(cbs->label_msg_id);
    if (it == index.by_id.end())
        return -1;
    cbs->cb_deferred_push = it->second->push;
    return 0;
}

int menu_entry_bind_deferred_push(menu_entry_callbacks_t *cbs, const char *label, unsigned type)
{
    if (!cbs)
        return -1;
    // Stored first, so the record has a usable callback even when the answer is -1.
    cbs->cb_deferred_push = entry_push_default;
    // A playlist entry skips the label lookups, so its callback depends on the type alone.
    if (cbs->label_msg_id != MSG_ID_KEY_PLAYLIST_ENTRY &&
        menu_entry_bind_deferred_push_by_label(cbs, label) == 0)
        return 0;
    switch (type)
    {
        case ENTRY_TYPE_PLAYLIST_COLLECTION:
            cbs->cb_deferred_push = entry_push_plain<MENU_LIST_KIND_36>;
            return 0;
        case ENTRY_TYPE_CORE_DISK_OPTIONS:
            cbs->cb_deferred_push = entry_push_plain<MENU_LIST_KIND_168>;
            return 0;
        case 10441:
            cbs->cb_deferred_push = entry_push_plain<MENU_LIST_CDROM_INFO_DETAIL>;
            return 0;
        default:
            return -1;
    }
}

const uint32_t *menu_cbs_push_table_ids(size_t *count)
{
    // Filled at the first call and kept, so the returned pointer stays valid for later use.
    static std::vector<uint32_t> ids;
    if (ids.empty())
        for (const push_row &r : k_rows)
            ids.push_back(r.id);
    *count = ids.size();
    return ids.data();
}
