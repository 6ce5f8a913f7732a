// The explore index and the explore list.
#include "6_menu/lists/menu_explore.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <unordered_map>

#include <file/file_path.h>
#include <lists/dir_list.h>
#include <lists/string_list.h>

#include "1_base/messages/messages.h"
#include "1_base/services/frontend_state.h"
#include "1_base/services/host_config.h"
#include "1_base/services/paths.h"
#include "2_catalogues/database/playlist.h"
#include "2_catalogues/database/vdb.h"
#include "4_platform/gfx/drawing/menu_display.h"
#include "4_platform/gfx/video/video_driver.h"
#include "6_menu/lists/menu_lists.h"
#include "6_menu/lists/menu_shared_state.h"
#include "6_menu/menu_driver.h"
#include "6_menu/menu_entry_types.h"
#include <winrt/storage/vfs_uwp.h>

namespace
{
struct category
{
    const char *field;
    const char *label;
    const char *title;
    bool split;
    bool company;
    bool numeric;
};

const category k_categories[EXPLORE_CAT_COUNT] = {
    {"developer", "Developer", "By Developer", true, true, false},
    {"publisher", "Publisher", "By Publisher", true, true, false},
    {"releaseyear", "Release Year", "By Release Year", false, false, true},
    {"users", "Player Count", "By Player Count", false, false, true},
    {"genre", "Genre", "By Genre", true, false, false},
    {"origin", "Origin", "By Origin", false, false, false},
    {"region", "Region", "By Region", false, false, false},
    {"franchise", "Franchise", "By Franchise", false, false, false},
    {"tags", "Tag", "By Tag", true, false, false},
    {"system", "System Name", "By System Name", false, false, false}};

explore_state_t *g_state;

// The text the value hash reads: bytes from "0" up, A-Z folded. Two values are one value only
// when these are equal (equal hashes alone do not merge them).
std::string folded(const std::string &s)
{
    std::string out;
    for (unsigned char c : s)
        if (c >= '0')
            out.push_back(c >= 'A' && c <= 'Z' ? (char)(c - 'A' + 'a') : (char)c);
    return out;
}

std::string trim(const std::string &s)
{
    size_t a = s.find_first_not_of(' '), b = s.find_last_not_of(' ');
    return a == std::string::npos ? std::string() : s.substr(a, b - a + 1);
}

bool is_company_word(const std::string &w)
{
    std::string l;
    for (char c : w)
        l.push_back((char)std::tolower((unsigned char)c));
    if (!l.empty() && l.back() == '.')
        l.pop_back();
    return l == "inc" || l == "ltd" || l == "the";
}

// A piece loses a trailing company word after a blank.
std::string strip_company(const std::string &piece)
{
    if (piece.size() <= 5)
        return piece;
    size_t blank = piece.find_last_of(' ');
    if (blank == std::string::npos || !is_company_word(piece.substr(blank + 1)))
        return piece;
    return trim(piece.substr(0, blank));
}

int compare_texts(const std::string &a, const std::string &b)
{
    unsigned char x = a.empty() ? 0 : (unsigned char)a[0], y = b.empty() ? 0 : (unsigned char)b[0];
    if (x != y)
        return x < y ? -1 : 1;
    return strcasecmp(a.c_str(), b.c_str());
}

struct builder
{
    explore_state_t *st;
    std::unordered_map<std::string, explore_string_t *> maps[EXPLORE_CAT_COUNT];

    explore_string_t *intern(unsigned c, const std::string &text)
    {
        std::string key = folded(text);
        auto it = maps[c].find(key);
        if (it != maps[c].end())
            return it->second;
        st->strings.push_back({0, text});
        explore_string_t *s = &st->strings.back();
        st->by_category[c].push_back(s);
        maps[c].emplace(key, s);
        return s;
    }

    void add(explore_entry_t &e, unsigned c, const std::string &value)
    {
        if (value.empty())
        {
            st->has_unknown[c] = true;
            return;
        }
        const category &cat = k_categories[c];
        std::vector<std::string> pieces;
        if (cat.split)
        {
            std::string cur;
            for (char ch : value)
                if (ch == ',' || ch == '/' || ch == '|')
                    pieces.push_back(cur), cur.clear();
                else
                    cur.push_back(ch);
            pieces.push_back(cur);
        }
        else
            pieces.push_back(value);
        bool first = true;
        for (size_t i = 0; i < pieces.size(); i++)
        {
            std::string piece = trim(pieces[i]);
            if (cat.company)
            {
                // A piece after a comma that is just a company word belongs to the one before.
                if (i > 0 && value.find(',') != std::string::npos && is_company_word(piece))
                    continue;
                piece = strip_company(piece);
            }
            if (piece.empty())
                continue;
            explore_string_t *s = intern(c, piece);
            if (first && !e.by_category[c])
                e.by_category[c] = s;
            else if (s != e.by_category[c] &&
                     std::find(e.extra_values.begin(), e.extra_values.end(), s) ==
                         e.extra_values.end())
                e.extra_values.push_back(s);
            first = false;
        }
        if (!e.by_category[c])
            st->has_unknown[c] = true;
    }
};

struct database
{
    vdb_t db;
    std::string system;
    std::unordered_map<uint32_t, std::pair<playlist_t *, size_t>> by_crc;
    std::unordered_map<std::string, std::pair<playlist_t *, size_t>> by_name;
    size_t pending = 0;
    bool open = false;
};

std::string name_to_dot(const std::string &s)
{
    size_t dot = s.rfind('.');
    return dot == std::string::npos ? s : s.substr(0, dot);
}

std::string value_text(const vdb_value *v, bool numeric)
{
    if (!v)
        return "";
    if (numeric)
    {
        uint64_t n = v->type == VDB_TYPE_UINT                     ? v->val.uint_
                     : v->type == VDB_TYPE_INT && v->val.int_ > 0 ? (uint64_t)v->val.int_
                                                                  : 0;
        return n ? std::to_string(n) : "";
    }
    if (v->type == VDB_TYPE_STRING && v->val.string.buff)
        return std::string(v->val.string.buff, v->val.string.len);
    return "";
}
} // namespace

uint32_t explore_value_hash(const char *text)
{
    uint32_t h = 0x811c9dc5u;
    for (const unsigned char *p = (const unsigned char *)(text ? text : ""); *p; p++)
    {
        if (*p < '0')
            continue;
        unsigned char c = *p >= 'A' && *p <= 'Z' ? (unsigned char)(*p - 'A' + 'a') : *p;
        h = (h * 16777619u) ^ c;
    }
    return h ? h : 1;
}

explore_state_t *explore_build_index(const settings_t *settings)
{
    auto *st = new (std::nothrow) explore_state_t();
    if (!st)
        return nullptr;
    st->entry_label = msg_label_key_get(MSG_ID_KEY_EXPLORE_ITEM);
    builder b{st, {}};
    std::unordered_map<std::string, database *> databases; // by folded name
    std::vector<database *> order;
    std::vector<database *> missing;
    string_list *files =
        dir_list_new(settings->paths.playlist_directory, nullptr, false, false, false, false);
    for (size_t f = 0; files && f < files->size; f++)
    {
        std::string file = files->elems[f].data;
        std::string base = path_basename(file.c_str());
        size_t dot = base.rfind('.');
        if (dot == std::string::npos || strcasecmp(base.c_str() + dot + 1, "vpl") != 0)
            continue;
        playlist_config_t config{};
        config.capacity = 2147483647;
        playlist_config_set_path(&config, file.c_str());
        playlist_t *pl = playlist_init(&config);
        if (!pl)
            continue;
        std::string own = base.substr(0, dot);
        size_t candidates = 0;
        for (size_t i = 0; i < playlist_size(pl); i++)
        {
            const playlist_entry *e = playlist_get_index(pl, i);
            if (!e || !e->label || !*e->label)
                continue;
            // The database name is a file name of its own: any folder part is dropped.
            std::string db_name = e->db_name && *e->db_name ? path_basename(e->db_name) : "";
            if (db_name.empty() || db_name == "." || db_name == ".." ||
                strcasecmp(db_name.c_str(), own.c_str()) == 0)
                db_name = own;
            std::string key = folded(name_to_dot(db_name));
            auto it = databases.find(key);
            database *db = it == databases.end() ? nullptr : it->second;
            if (!db)
            {
                db = new database();
                std::string path = settings->paths.content_database_path;
                if (!path.empty() && path.back() != '/')
                    path += '/';
                path += name_to_dot(db_name) + ".vdb";
                databases.emplace(key, db);
                if (vdb_open(path.c_str(), &db->db) == 0)
                {
                    db->open = true;
                    db->system = name_to_dot(db_name).substr(0, 255);
                    order.push_back(db);
                }
                else
                    missing.push_back(db);
            }
            if (!db->open)
                continue;
            db->pending++;
            candidates++;
            uint32_t crc = e->crc32 ? (uint32_t)std::strtoul(e->crc32, nullptr, 16) : 0;
            if (crc)
                db->by_crc.emplace(crc, std::make_pair(pl, i));
            else
                db->by_name.emplace(e->label, std::make_pair(pl, i));
        }
        if (candidates)
            st->playlists.push_back(pl);
        else
            playlist_free(pl);
    }
    string_list_free(files);

    for (database *db : order)
    {
        vdb_cursor_t cursor{};
        if (vdb_cursor_open(&db->db, &cursor, nullptr) == 0)
        {
            vdb_value item{};
            while (db->pending && vdb_cursor_read_item(&cursor, &item) == 0)
            {
                if (item.type == VDB_TYPE_MAP)
                {
                    uint32_t crc = 0;
                    const vdb_value *c = vdb_value_map_find(&item, "crc");
                    if (c && c->type == VDB_TYPE_BINARY &&
                        (c->val.binary.len == 1 || c->val.binary.len == 2 ||
                         c->val.binary.len == 4))
                        for (uint32_t k = 0; k < c->val.binary.len; k++)
                            crc = (crc << 8) | (uint8_t)c->val.binary.buff[k];
                    std::string name = value_text(vdb_value_map_find(&item, "name"), false);
                    std::pair<playlist_t *, size_t> found{nullptr, 0};
                    if (crc)
                    {
                        auto it = db->by_crc.find(crc);
                        if (it != db->by_crc.end())
                            found = it->second;
                    }
                    if (!found.first && !name.empty())
                    {
                        auto it = db->by_name.find(name);
                        if (it != db->by_name.end())
                            found = it->second;
                    }
                    if (found.first)
                    {
                        explore_entry_t e{};
                        e.playlist = found.first;
                        e.playlist_index = found.second;
                        e.entry = playlist_get_index(found.first, found.second);
                        for (unsigned cat = 0; cat < EXPLORE_CAT_COUNT; cat++)
                        {
                            std::string v =
                                cat == EXPLORE_CAT_SYSTEM
                                    ? db->system
                                    : value_text(vdb_value_map_find(&item, k_categories[cat].field),
                                                 k_categories[cat].numeric);
                            b.add(e, cat, v);
                        }
                        st->entries.push_back(std::move(e));
                        db->pending--;
                    }
                }
                vdb_value_free(&item);
                item = vdb_value{};
            }
            vdb_cursor_close(&cursor);
        }
        vdb_close(&db->db);
    }
    for (auto &kv : databases)
        delete kv.second;

    for (auto &values : st->by_category)
    {
        std::sort(values.begin(), values.end(),
                  [](const explore_string_t *a, const explore_string_t *b)
                  { return compare_texts(a->text, b->text) < 0; });
        for (size_t i = 0; i < values.size(); i++)
            values[i]->index = (uint32_t)i;
    }
    std::stable_sort(st->entries.begin(), st->entries.end(),
                     [](const explore_entry_t &a, const explore_entry_t &b)
                     { return compare_texts(a.entry->label, b.entry->label) < 0; });
    return st;
}

explore_state_t *explore_state_get(void)
{
    return g_state;
}

void explore_unload_icons(void)
{
    if (!g_state)
        return;
    for (uintptr_t &id : g_state->icons)
        if (id)
            video_driver_texture_unload(&id);
    std::fill(g_state->icons.begin(), g_state->icons.end(), 0);
}

void explore_load_icons(void)
{
    if (!g_state)
        return;
    explore_unload_icons();
    const std::vector<explore_string_t *> &systems = g_state->by_category[EXPLORE_CAT_SYSTEM];
    g_state->icons.assign(systems.size(), 0);
    char dir[4096];
    fill_pathname_app_special(dir, sizeof(dir), 17);
    if (!*dir)
        return;
    for (size_t i = 0; i < systems.size(); i++)
    {
        // System names come from databases and playlists: only a plain file name is looked up.
        const char *name = systems[i]->text.c_str();
        if (!*name || std::strchr(name, '/') || std::strchr(name, '\\') || std::strstr(name, ".."))
            continue;
        std::string file = std::string(name) + ".png";
        char path[4096];
        fill_pathname_join(path, dir, file.c_str(), sizeof(path));
        if (vfs_uwp_stat(path, nullptr) & 1)
            display_load_texture_file(file.c_str(), dir, &g_state->icons[i], 2, nullptr, nullptr);
    }
}

uintptr_t explore_get_entry_icon(unsigned type)
{
    const unsigned first = 10474;
    if (!g_state || g_state->show_icons == 0 || type < first)
        return 0;
    size_t pos = type - first;
    if (g_state->show_icons == 1)
    {
        if (pos >= g_state->entries.size())
            return 0;
        const explore_string_t *sys = g_state->entries[pos].by_category[EXPLORE_CAT_SYSTEM];
        return sys && sys->index < g_state->icons.size() ? g_state->icons[sys->index] : 0;
    }
    return pos < g_state->icons.size() ? g_state->icons[pos] : 0;
}

void explore_free(void)
{
    if (!g_state)
        return;
    explore_unload_icons();
    if (playlist_t *cached = menu_playlist_get_cached())
        for (playlist_t *pl : g_state->playlists)
            if (pl == cached)
                menu_playlist_install(nullptr);
    for (playlist_t *pl : g_state->playlists)
        playlist_free(pl);
    delete g_state;
    g_state = nullptr;
}

// ---- The list -------------------------------------------------------------------------------

namespace
{
int explore_get_title(const char *, const char *, unsigned, char *s, size_t len)
{
    if (g_state && s && len)
        std::snprintf(s, len, "%s", g_state->title);
    return 0;
}

int explore_push(const char *, const char *, unsigned type, size_t idx, size_t entry_idx)
{
    file_browser_mode_reset();
    const char *tab = msg_label_key_get(MSG_ID_KEY_EXPLORE_TAB);
    return entry_ok_push_list(tab, nullptr, tab, type, idx, entry_idx, ACTION_OK_DL_PUSH_NEW_LIST);
}

void explore_search_done(void *, const char *text)
{
    menu_input_dialog_end();
    if (!g_state || !text || !*text)
        return;
    std::snprintf(g_state->find_string, sizeof(g_state->find_string), "%s", text);
    explore_push(nullptr, nullptr, ENTRY_TYPE_EXPLORE_SEARCH, 0, 0);
}

int explore_search_start(const char *, const char *, unsigned, size_t, size_t)
{
    menu_input_ctx_line_t line{};
    line.label = "Search";
    line.cb = explore_search_done;
    return menu_input_dialog_start(&line) ? 0 : -1;
}

int explore_spacer_sublabel(file_list *, unsigned, unsigned, const char *, const char *, char *s,
                            size_t len)
{
    const char *ident = menu_driver_ident_get();
    if (ident && std::strcmp(ident, "zuviv") == 0 && s && len > 1)
        std::snprintf(s, len, " ");
    return 1;
}

void title_append(const char *fmt, const char *a, const char *b, const char *c = nullptr)
{
    size_t used = std::strlen(g_state->title);
    if (used + 1 >= sizeof(g_state->title))
        return;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    std::snprintf(g_state->title + used, sizeof(g_state->title) - used, fmt, a, b, c);
#pragma GCC diagnostic pop
}

struct lister
{
    file_list *list;
    int count = 0;

    menu_entry_callbacks_t *add(const std::string &text, unsigned type)
    {
        if (!menu_entries_append(list, text.c_str(), g_state->entry_label.c_str(),
                                 MSG_ID_KEY_EXPLORE_ITEM, type, 0, 0))
            return nullptr;
        count++;
        auto *cbs = (menu_entry_callbacks_t *)list->list[list->size - 1].actiondata;
        if (cbs)
            cbs->cb_ok = type == ENTRY_TYPE_EXPLORE_SEARCH ? explore_search_start : explore_push;
        return cbs;
    }
    void spacer()
    {
        if (!list->size)
            return;
        auto *cbs = (menu_entry_callbacks_t *)list->list[list->size - 1].actiondata;
        if (cbs)
            cbs->cb_sublabel = explore_spacer_sublabel;
    }
    // A value or item entry n, within the family's width.
    bool numbered(const std::string &text, size_t n)
    {
        uint32_t type = menu_entry_type_member(
            ENTRY_TYPE_EXPLORE_VALUE, ENTRY_TYPE_EXPLORE_VALUE_WIDTH, (uint32_t)n, "explore");
        return type != ENTRY_TYPE_NONE && add(text, type);
    }
};

bool is_category(unsigned type, unsigned *c)
{
    uint32_t n = 0;
    if (!menu_entry_type_in_family(type, ENTRY_TYPE_EXPLORE_CATEGORY,
                                   ENTRY_TYPE_EXPLORE_CATEGORY_WIDTH, &n))
        return false;
    if (c)
        *c = n;
    return true;
}

void category_menu(lister &l, const std::vector<unsigned> &used, bool root, bool with_search)
{
    if (with_search)
    {
        l.add("Search Name ...", ENTRY_TYPE_EXPLORE_SEARCH);
        l.spacer();
    }
    for (unsigned c = 0; c < EXPLORE_CAT_COUNT; c++)
    {
        const auto &values = g_state->by_category[c];
        if (values.empty() || std::find(used.begin(), used.end(), c) != used.end())
            continue;
        std::string text = k_categories[c].title;
        if (root && text.size() < 507)
        {
            if (k_categories[c].numeric)
                text += " (" + values.front()->text + " - " + values.back()->text + ")";
            else
                text += " (" + std::to_string(values.size()) + " Items)";
        }
        if (text.size() > 511)
            text.resize(511);
        l.add(text, ENTRY_TYPE_EXPLORE_CATEGORY + c);
    }
    if (root)
    {
        l.spacer();
        l.add("Show All", ENTRY_TYPE_EXPLORE_SHOW_ALL);
    }
}

bool has_value(const explore_entry_t &e, unsigned c, const explore_string_t *v)
{
    if (!v)
        return !e.by_category[c];
    if (e.by_category[c] == v)
        return true;
    return k_categories[c].split &&
           std::find(e.extra_values.begin(), e.extra_values.end(), v) != e.extra_values.end();
}

} // namespace

int explore_list_build(file_list *list, settings_t *settings)
{
    file_list *stack = menu_entries_get_menu_stack_ptr();
    if (!list || !stack || !stack->size)
        return 0;
    if (!g_state)
    {
        g_state = explore_build_index(settings);
        if (!g_state)
            return 0;
        explore_load_icons();
    }
    // The view's root is the nearest explore root on the stack itself, so a view opened from
    // another depth than the first one still reads only its own levels.
    size_t root = stack->size - 1;
    for (size_t i = stack->size; i-- > 0;)
        if (stack->list[i].type == ENTRY_TYPE_GOTO_EXPLORE)
        {
            root = i;
            break;
        }
    g_state->top_depth = (int)root;
    g_state->show_icons = 0;
    size_t depth = stack->size - root - 1;
    auto type_at = [&](size_t level) { return stack->list[root + level].type; };
    unsigned top = type_at(depth);
    unsigned above = depth ? type_at(depth - 1) : type_at(0);
    if (stack->size >= 2)
        if (auto *cbs = (menu_entry_callbacks_t *)stack->list[stack->size - 1].actiondata)
            cbs->cb_title = explore_get_title;

    // The filters of the levels: (category, chosen value).
    std::vector<std::pair<unsigned, const explore_string_t *>> filters;
    std::vector<unsigned> used;
    bool searching = top == ENTRY_TYPE_EXPLORE_SEARCH;
    g_state->title[0] = '\0';
    for (size_t j = 1; j + 1 <= depth; j++)
    {
        unsigned c = 0;
        if (type_at(j) == ENTRY_TYPE_EXPLORE_SEARCH)
            searching = true;
        if (!is_category(type_at(j), &c) || j + 1 > depth)
            continue;
        unsigned chosen = type_at(j + 1);
        const explore_string_t *v = nullptr;
        uint32_t n = 0;
        if (menu_entry_type_in_family(chosen, ENTRY_TYPE_EXPLORE_VALUE,
                                      ENTRY_TYPE_EXPLORE_VALUE_WIDTH, &n) &&
            n < g_state->by_category[c].size())
            v = g_state->by_category[c][n];
        else if (chosen != ENTRY_TYPE_EXPLORE_UNKNOWN)
            continue;
        title_append("%s%s: %s", filters.empty() ? "" : " / ", k_categories[c].label,
                     v ? v->text.c_str() : "Unknown");
        filters.push_back({c, v});
        used.push_back(c);
    }
    if (!searching)
        g_state->find_string[0] = '\0';
    if (g_state->find_string[0])
        title_append("%s%s: '%s'", filters.empty() ? "" : " / ", "Name", g_state->find_string);

    lister l{list};
    unsigned c = 0;
    if (depth == 0 || top == ENTRY_TYPE_GOTO_EXPLORE)
    {
        std::snprintf(g_state->title, sizeof(g_state->title), "%s", "Explore");
        category_menu(l, used, true, true);
        return l.count;
    }
    if (top == ENTRY_TYPE_EXPLORE_ITEM)
    {
        title_append(" - %s%s", "Additional Filter", "");
        category_menu(l, used, false, !g_state->find_string[0]);
        return l.count;
    }
    if (depth == 1 && is_category(top, &c))
    {
        const auto &values = g_state->by_category[c];
        for (size_t i = 0; i < values.size(); i++)
            if (!l.numbered(values[i]->text, i))
                break;
        if (g_state->has_unknown[c])
        {
            l.spacer();
            l.add("Unknown", ENTRY_TYPE_EXPLORE_UNKNOWN);
        }
        std::snprintf(g_state->title, sizeof(g_state->title), "%s", k_categories[c].title);
        if (c == EXPLORE_CAT_SYSTEM)
            g_state->show_icons = 2;
        return l.count;
    }
    if (is_category(above, nullptr) || top < ENTRY_TYPE_EXPLORE_VALUE)
    {
        bool grouped = is_category(top, &c);
        if (!grouped)
        {
            if (depth == 1 && !g_state->find_string[0])
            {
                title_append("%s%s", "All", "");
                l.add("Search Name ...", ENTRY_TYPE_EXPLORE_SEARCH);
            }
            else
                l.add("Add Additional Filter", ENTRY_TYPE_EXPLORE_ITEM);
            l.spacer();
            g_state->show_icons = 1;
        }
        else
        {
            title_append(" - %s%s", k_categories[c].title, "");
            if (c == EXPLORE_CAT_SYSTEM)
                g_state->show_icons = 2;
        }
        std::set<uint32_t> values;
        bool unknown = false;
        for (size_t i = 0; i < g_state->entries.size(); i++)
        {
            const explore_entry_t &e = g_state->entries[i];
            bool pass = true;
            for (const auto &f : filters)
                pass = pass && has_value(e, f.first, f.second);
            if (pass && g_state->find_string[0])
                pass = menu_text_contains_nocase(e.entry->label, g_state->find_string);
            if (!pass)
                continue;
            if (grouped)
            {
                if (e.by_category[c])
                    values.insert(e.by_category[c]->index);
                else
                    unknown = true;
                for (const explore_string_t *x : e.extra_values)
                    if (std::find(g_state->by_category[c].begin(), g_state->by_category[c].end(),
                                  x) != g_state->by_category[c].end())
                        values.insert(x->index);
            }
            else if (!l.numbered(e.entry->label, i))
                break;
        }
        if (grouped)
        {
            // Positions follow the sorted value list, so the entries come out sorted by text.
            for (uint32_t n : values)
                if (!l.numbered(g_state->by_category[c][n]->text, n))
                    break;
            if (unknown)
            {
                l.spacer();
                l.add("Unknown", ENTRY_TYPE_EXPLORE_UNKNOWN);
            }
        }
        char count[32];
        std::snprintf(count, sizeof(count), " (%u)", (unsigned)(grouped ? l.count : l.count - 1));
        title_append("%s%s", count, "");
        return l.count;
    }

    // A content item: the actions of its playlist entry.
    uint32_t n = 0;
    if (!menu_entry_type_in_family(top, ENTRY_TYPE_EXPLORE_VALUE, ENTRY_TYPE_EXPLORE_VALUE_WIDTH,
                                   &n) ||
        n >= g_state->entries.size())
        return 0;
    const explore_entry_t &e = g_state->entries[n];
    std::snprintf(g_state->title, sizeof(g_state->title), "%.1022s", e.entry->label);
    e.playlist->external = true;
    menu_playlist_install(e.playlist);
    if (menu_handle_t *menu = menu_handle_get())
    {
        menu->playlist_entry_index = (unsigned)e.playlist_index;
        menu_cbs_state_get()->entry_actions_index = (unsigned)e.playlist_index;
        std::snprintf(menu->pending_load_path, 4095, "%s", e.entry->path ? e.entry->path : "");
    }
    menu_list_info_t info{};
    info.list = list;
    bool ok = menu_list_build(MENU_LIST_PLAYLIST_ENTRY_ACTIONS, &info, settings);
    menu_list_info_free(&info);
    return ok ? (int)list->size : 0;
}
