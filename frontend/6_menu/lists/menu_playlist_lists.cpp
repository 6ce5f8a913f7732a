// The playlist lists: a playlist file shown as menu entries (histories, favorites, collection
// playlists, the playlist tabs), which then becomes the current menu playlist; the playlist
// collection, the playlist manager with one playlist's settings, and the thumbnail-download list.
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <file/file_path.h>
#include <lists/dir_list.h>
#include <lists/string_list.h>

#include "1_base/messages/messages.h"
#include "1_base/services/frontend_state.h"
#include "1_base/services/host_config.h"
#include "1_base/services/platform_info.h"
#include "2_catalogues/database/playlist.h"
#include "5_host/content/content_playlists.h"
#include "5_host/content/label_sanitize.h"
#include "6_menu/lists/menu_lists.h"
#include "6_menu/menu_driver.h"
#include "6_menu/menu_entry_types.h"

namespace
{
playlist_t *g_current;

bool ends_with(const std::string &s, const char *tail)
{
    size_t n = std::strlen(tail);
    return s.size() >= n && s.compare(s.size() - n, n, tail) == 0;
}

std::string lower(std::string s)
{
    for (auto &c : s)
        c = (char)std::tolower((unsigned char)c);
    return s;
}

bool is_playlist_file(const std::string &name)
{
    size_t dot = name.rfind('.');
    return dot != std::string::npos && lower(name.substr(dot + 1)) == "vpl";
}

bool is_special_playlist(const std::string &name)
{
    return ends_with(name, "_history.vpl") || name == "content_favorites.vpl";
}

std::string join(const char *dir, const char *name)
{
    std::string out = dir ? dir : "";
    if (!out.empty() && out.back() != '/' && out.back() != '\\')
        out += '/';
    return out + (name ? name : "");
}

std::string without_extension(const std::string &name)
{
    size_t dot = name.rfind('.');
    return dot == std::string::npos ? name : name.substr(0, dot);
}

void set_thumbnail_system(const char *text, size_t size)
{
    menu_state_t *ms = menu_state_get_ptr();
    const menu_driver_t *d = ms->menu_driver_ctx;
    if (d && d->set_thumbnail_system)
    {
        char buf[4096];
        std::snprintf(buf, size < sizeof(buf) ? size : sizeof(buf), "%s", text);
        d->set_thumbnail_system(ms->menu_userdata, buf, size);
    }
}

bool item(file_list *list, const std::string &path, const char *label, uint32_t id, unsigned type)
{
    return menu_entries_append(list, path.c_str(), label, id, type, 0, 0);
}
} // namespace

playlist_t *menu_playlist_get_cached(void)
{
    return g_current;
}

void menu_playlist_release(void)
{
    if (g_current && !g_current->external)
        playlist_free(g_current);
    g_current = nullptr;
}

void menu_playlist_install(playlist_t *playlist)
{
    if (playlist == g_current)
        return;
    menu_playlist_release();
    g_current = playlist;
}

void menu_list_load_playlist(menu_handle_t *menu, settings_t *settings, const char *path, bool sort)
{
    playlist_config_t config{};
    config.capacity = 2147483647;
    config.old_format = settings->bools.playlist_use_old_format;
    config.compress = settings->bools.playlist_compression;
    config.fuzzy_archive_match = settings->bools.playlist_fuzzy_archive_match;
    playlist_config_set_path(&config, path);
    const char *base_dir = settings->paths.bitgui_browser_directory;
    if (settings->bools.playlist_portable_paths && *base_dir)
    {
        config.autofix_paths = true;
        playlist_config_set_base_content_directory(&config, base_dir);
    }
    else
        playlist_config_set_base_content_directory(&config, nullptr);

    if (menu)
        menu->current_playlist_path[0] = '\0';
    menu_playlist_release();
    if (!path || !*path)
        return;

    std::string name = path_basename(path);
    if (ends_with(name, "_history.vpl"))
        config.capacity = settings->uints.content_history_size;
    else if (name == "content_favorites.vpl" && settings->ints.content_favorites_size >= 0)
        config.capacity = (uint64_t)settings->ints.content_favorites_size;

    playlist_t *playlist = playlist_init(&config);
    if (!playlist)
        return;
    // A file stored in the other form than configured is rewritten at once.
    if (playlist->old_format != config.old_format || playlist->compressed != config.compress)
        playlist_write_file(playlist);
    g_current = playlist;
    int mode = playlist_get_sort_mode(playlist);
    if (sort &&
        (mode == PLAYLIST_SORT_MODE_ALPHABETICAL ||
         (mode == PLAYLIST_SORT_MODE_DEFAULT && settings->bools.playlist_sort_alphabetical)))
        playlist_qsort(playlist);
    if (menu)
        std::snprintf(menu->current_playlist_path, sizeof(menu->current_playlist_path), "%s", path);
}

int menu_list_parse_playlist(menu_list_info_t *info, playlist_t *playlist, settings_t *settings,
                             const char *list_name, bool is_playlist)
{
    file_list *list = info->list;
    size_t n = playlist_size(playlist);
    info->entry_count = 0;
    if (n)
    {
        const char *ident = menu_driver_ident_get();
        unsigned inline_mode = settings->uints.playlist_show_inline_core_name;
        bool inline_names = !(ident && std::strcmp(ident, "zuviv") == 0) &&
                            !settings->bools.playlist_show_sublabels &&
                            (inline_mode == 1 || (!is_playlist && inline_mode != 2));
        const char *separator = ident && std::strcmp(ident, "bitgui") == 0 ? " | " : "   |   ";
        std::string lname = list_name ? list_name : "";
        if (lname == "history" || lname == "favorites" || ends_with(lname, "_history"))
            set_thumbnail_system(lname.substr(0, 14).c_str(), 15);
        else if (info->path && *info->path)
            set_thumbnail_system(without_extension(path_basename(info->path)).c_str(), 4096);
        file_list_reserve(list, list->size + n);
        label_sanitizer_t sanitize =
            label_sanitizer_for_mode(playlist_get_label_display_mode(playlist));
        for (size_t i = 0; i < n; i++)
        {
            const playlist_entry *e = playlist_get_index(playlist, i);
            if (!e)
                continue;
            std::string label;
            const char *content = lname.c_str();
            if (e->path && *e->path)
            {
                char buf[4096];
                if (e->label && *e->label)
                    std::snprintf(buf, sizeof(buf), "%s", e->label);
                else
                    fill_short_pathname_representation(buf, e->path, sizeof(buf));
                if (sanitize)
                    sanitize(buf);
                label = buf;
                if (inline_names && e->core_name && *e->core_name && e->core_path &&
                    *e->core_path && std::strcmp(e->core_name, "DETECT") != 0 &&
                    std::strcmp(e->core_path, "DETECT") != 0)
                    label += std::string(separator) + e->core_name;
                if (label.size() > 4095)
                    label.resize(4095);
                content = e->path;
            }
            else
                label = e->label && *e->label ? e->label : e->core_name ? e->core_name : "";
            if (!menu_search_terms_match(label.c_str()))
                continue;
            if (menu_entries_append(list, label.c_str(), content, MSG_ID_KEY_PLAYLIST_ENTRY,
                                    ENTRY_TYPE_PLAYLIST_ENTRY, 0, i))
                info->entry_count++;
        }
    }
    if (!info->entry_count)
        info->push_no_entries_notice = true;
    return 0;
}

namespace
{
// Loads and shows one playlist; false when none could be made current.
bool show_playlist(menu_list_info_t *info, settings_t *settings, const char *list_name,
                   const char *path, bool is_playlist, bool sort)
{
    menu_list_load_playlist(menu_handle_get(), settings, path, sort);
    if (!g_current)
        return false;
    menu_list_parse_playlist(info, g_current, settings, list_name, is_playlist);
    return true;
}

// True when the history's remembered entry is not the content the menu last remembered.
bool history_selection_check(playlist_t *playlist)
{
    menu_handle_t *menu = menu_handle_get();
    const frontend_state_t *st = frontend_state_get_ptr();
    if (!menu)
        return false;
    if (st->core_type == CORE_TYPE_DUMMY)
    {
        const playlist_entry *e =
            playlist ? playlist_get_index(playlist, menu->playlist_entry_index) : nullptr;
        if (playlist && menu->playlist_entry_index >= playlist_size(playlist))
            return false;
        return !e || !e->path || std::strcmp(e->path, menu->pending_load_path) != 0;
    }
    return st->is_inited && std::strcmp(menu->pending_load_path, st->path_content) == 0;
}

void history_flags(menu_list_info_t *info)
{
    info->need_sort = false;
    info->need_scroll_indices = true;
    info->need_push = true;
}
} // namespace

int menu_list_parse_playlist_collection(menu_list_info_t *info, settings_t *settings,
                                        bool files_only)
{
    file_list *list = info->list;
    if (!info->path || !*info->path)
    {
        if (frontend_driver_parse_drive_list(list, false) != 0)
            menu_entries_append(list, "/", "", MSG_ID_KEY_DETECT_CORE_LIST_PUSH_DIR,
                                ENTRY_TYPE_DIRECTORY, 0, 0);
        return 1;
    }
    int n = 0;
    if (!files_only)
    {
        const char *ident = menu_driver_ident_get();
        bool vev_like =
            ident && (std::strcmp(ident, "vev") == 0 || std::strcmp(ident, "zuviv") == 0);
        auto add = [&](const char *key, const char *text, unsigned type)
        {
            if (menu_list_append_fixed(list, key, text, type))
                n++;
        };
        if (vev_like ? settings->bools.content_show_add
                     : settings->uints.content_show_add_entry == 2)
            add("add_content", "Import Content", ENTRY_TYPE_ACTION);
        if (settings->bools.content_show_explore)
            add("goto_explore", "Explore", ENTRY_TYPE_GOTO_EXPLORE);
        if (settings->bools.content_show_favorites)
            add("goto_favorites", "Favorites", ENTRY_TYPE_ACTION);
        if (settings->bools.content_show_images)
            add("goto_images", "Images", ENTRY_TYPE_ACTION);
        if (settings->bools.content_show_music)
            add("goto_music", "Music", ENTRY_TYPE_ACTION);
    }
    string_list *files =
        dir_list_new(info->path, nullptr, true, settings->bools.show_hidden_files, true, false);
    if (!files)
        return n;
    dir_list_sort(files, true);
    for (size_t i = 0; i < files->size; i++)
    {
        if (files->elems[i].attr.i == PATH_ENTRY_DIRECTORY ||
            info->type_default == ENTRY_TYPE_DIRECTORY)
            continue;
        std::string name = path_basename(files->elems[i].data);
        if (name.empty() || !is_playlist_file(name) || is_special_playlist(name))
            continue;
        if (item(list, files_only ? name : std::string(files->elems[i].data), "",
                 MSG_ID_KEY_PLAYLIST_COLLECTION_ENTRY, ENTRY_TYPE_PLAYLIST_COLLECTION))
            n++;
    }
    string_list_free(files);
    return n;
}

namespace
{
// The playlist files of the playlist folder, sorted by name.
string_list *playlist_files(settings_t *settings)
{
    string_list *files = dir_list_new(settings->paths.playlist_directory, "vpl", false,
                                      settings->bools.show_hidden_files, false, false);
    if (files)
        dir_list_sort(files, false);
    return files;
}
} // namespace

int menu_list_parse_playlist_manager(menu_list_info_t *info, settings_t *settings)
{
    int n = 0;
    uint32_t id = menu_msg_id_of_key("playlist_manager_settings");
    if (string_list *files = playlist_files(settings))
    {
        for (size_t i = 0; i < files->size; i++)
        {
            std::string name = path_basename(files->elems[i].data);
            if (is_special_playlist(name))
                continue;
            if (item(info->list, files->elems[i].data, "", id, ENTRY_TYPE_ACTION))
                n++;
        }
        string_list_free(files);
    }
    playlist_t *history = playlist_get_content_history();
    if (settings->bools.history_list_enable && history && playlist_size(history) > 0 &&
        item(info->list, playlist_get_config(history)->path, "", id, ENTRY_TYPE_ACTION))
        n++;
    playlist_t *favorites = playlist_get_favorites();
    if (favorites && playlist_size(favorites) > 0 &&
        item(info->list, playlist_get_config(favorites)->path, "", id, ENTRY_TYPE_ACTION))
        n++;
    return n;
}

bool menu_list_parse_playlist_manager_settings(menu_handle_t *menu, settings_t *settings,
                                               menu_list_info_t *info, const char *playlist_path)
{
    if (!playlist_path || !*playlist_path || !path_is_valid(playlist_path))
        return false;
    menu_list_load_playlist(menu, settings, playlist_path, false);
    if (!g_current)
        return false;
    std::string name = path_basename(playlist_path);
    bool history = ends_with(name, "_history.vpl");
    bool favorites = name == "content_favorites.vpl";
    file_list *list = info->list;
    auto add = [&](const char *key, const char *text, unsigned type)
    { menu_entries_append(list, text, key, menu_msg_id_of_key(key), type, 0, 0); };
    if (!history && !favorites)
        add("playlist_manager_default_core", "Default Core",
            ENTRY_TYPE_PLAYLIST_MANAGER_DEFAULT_CORE);
    add("playlist_manager_reset_cores", "Reset Core Associations", ENTRY_TYPE_PLAYLIST_RESET_CORES);
    add("playlist_manager_label_display_mode", "Label Display Mode",
        ENTRY_TYPE_PLAYLIST_MANAGER_LABEL_DISPLAY_MODE);
    const char *ident = menu_driver_ident_get();
    std::string d = ident ? ident : "";
    const char *right = "Thumbnails", *left = "Left Thumbnail";
    if (d == "bitgui")
        right = "Top Thumbnail", left = "Bottom Thumbnail";
    else if (d == "zuviv")
        right = "Thumbnails", left = "Second Thumbnail";
    else if (d == "ziva")
        right = "Primary Thumbnail", left = "Secondary Thumbnail";
    add("playlist_manager_right_thumbnail_mode", right,
        ENTRY_TYPE_PLAYLIST_MANAGER_RIGHT_THUMBNAIL_MODE);
    add("playlist_manager_left_thumbnail_mode", left,
        ENTRY_TYPE_PLAYLIST_MANAGER_LEFT_THUMBNAIL_MODE);
    if (!history)
        add("playlist_manager_sort_mode", "Sorting Method", ENTRY_TYPE_PLAYLIST_MANAGER_SORT_MODE);
    add("playlist_manager_clean_playlist", "Clean Playlist", ENTRY_TYPE_PLAYLIST_CLEAN);
    add("delete_playlist", "Delete Playlist", ENTRY_TYPE_DELETE_PLAYLIST);
    return true;
}

int menu_list_parse_pl_thumbnails_updater(menu_list_info_t *info, settings_t *settings)
{
    int n = 0;
    uint32_t id = menu_msg_id_of_key("pl_thumbnails_updater_entry");
    if (string_list *files = playlist_files(settings))
    {
        for (size_t i = 0; i < files->size; i++)
        {
            std::string name = path_basename(files->elems[i].data);
            if (name.empty())
                continue;
            if (item(info->list, without_extension(name), name.c_str(), id,
                     ENTRY_TYPE_PL_THUMBNAILS_UPDATER_ENTRY))
                n++;
        }
        string_list_free(files);
    }
    return n;
}

bool menu_playlist_list_build(unsigned kind, menu_list_info_t *info, settings_t *settings,
                              bool *handled)
{
    menu_state_t *ms = menu_state_get_ptr();
    *handled = true;
    auto notice = [&](const char *key, const char *text)
    {
        menu_list_append_fixed(info->list, key, text, ENTRY_TYPE_EMPTY_NOTICE);
        info->push_no_entries_notice = false;
    };
    switch (kind)
    {
        case MENU_LIST_LOAD_RECENT:
            history_flags(info);
            if (settings->bools.history_list_enable)
                show_playlist(info, settings, "history", settings->paths.content_history_path,
                              false, false);
            else
                notice("no_history", "No History Available");
            info->need_navigation_clear = history_selection_check(g_current);
            return true;
        case MENU_LIST_FAVORITES:
            history_flags(info);
            info->entry_count = 0;
            show_playlist(info, settings, "favorites", settings->paths.content_favorites_path,
                          false, true);
            if (!info->entry_count)
                notice("no_favorites", "No Favorites Available");
            return true;
        case MENU_LIST_PLAYLIST:
        {
            history_flags(info);
            std::string name = info->path ? path_basename(info->path) : "";
            show_playlist(info, settings, name.c_str(), info->path, true, true);
            return true;
        }
        case MENU_LIST_MUSIC_LIST:
        case MENU_LIST_IMAGES:
        {
            history_flags(info);
            bool music = kind == MENU_LIST_MUSIC_LIST;
            const char *name = music ? "music_history" : "images_history";
            const char *path = music ? settings->paths.content_music_history_path
                                     : settings->paths.content_image_history_path;
            info->entry_count = 0;
            if (settings->bools.history_list_enable)
            {
                if (!show_playlist(info, settings, name, path, false, false))
                    return false;
            }
            if (!settings->bools.history_list_enable || !info->entry_count)
                notice(music ? "no_music" : "no_images",
                       music ? "No Music Available" : "No Images Available");
            info->need_navigation_clear = history_selection_check(g_current);
            return true;
        }
        case MENU_LIST_KIND_36:
        {
            std::string path = info->path ? info->path : "";
            std::string base = path_basename(path.c_str());
            if (base.rfind("content_", 0) == 0 && ends_with(base, ".vpl"))
            {
                unsigned redirect = base == "content_history.vpl" ? (unsigned)MENU_LIST_LOAD_RECENT
                                    : base == "content_favorites.vpl"
                                        ? (unsigned)MENU_LIST_FAVORITES
                                        : 0u;
                if (redirect)
                {
                    if (!menu_list_build(redirect, info, settings))
                        return false;
                    menu_list_process(info);
                    *handled = true;
                    info->need_push = false;
                    info->need_scroll_indices = false;
                    return true;
                }
            }
            std::string file = join(settings->paths.playlist_directory, base.c_str());
            menu_list_load_playlist(menu_handle_get(), settings, file.c_str(), true);
            if (!g_current)
                return false;
            menu_list_parse_playlist(info, g_current, settings, "collection", true);
            info->need_sort = false;
            info->need_push = true;
            return true;
        }
        case MENU_LIST_HORIZONTAL_PLAYLIST:
        {
            const menu_driver_t *d = ms->menu_driver_ctx;
            info->need_sort = false;
            info->need_scroll_indices = true;
            info->need_push = true;
            if (!d || !d->list_get_entry || !d->list_get_selection || !d->list_get_size)
                return false;
            size_t s = d->list_get_selection(ms->menu_userdata);
            size_t fixed = d->list_get_size(ms->menu_userdata, MENU_VIEW_TABS);
            if (s < fixed + 1)
                return false;
            auto *tab = (const file_list_item *)d->list_get_entry(
                ms->menu_userdata, MENU_VIEW_HORIZONTAL, (unsigned)(s - fixed - 1));
            if (!tab)
                return false;
            if (tab->path && *tab->path)
            {
                std::string file = join(settings->paths.playlist_directory, tab->path);
                menu_list_load_playlist(menu_handle_get(), settings, file.c_str(), true);
                set_thumbnail_system(without_extension(path_basename(tab->path)).c_str(), 4096);
            }
            if (g_current)
                menu_list_parse_playlist(info, g_current, settings, "collection", true);
            return true;
        }
        case MENU_LIST_PLAYLIST_COLLECTION:
        case MENU_LIST_PLAYLIST_FILES:
            if (!menu_list_parse_playlist_collection(info, settings,
                                                     kind == MENU_LIST_PLAYLIST_FILES) &&
                kind == MENU_LIST_PLAYLIST_COLLECTION)
                menu_list_append_fixed(info->list, "no_playlists", "No playlists.",
                                       ENTRY_TYPE_NO_ITEMS);
            info->need_scroll_indices = true;
            info->need_push = true;
            return true;
        case MENU_LIST_PLAYLIST_MANAGER:
        case MENU_LIST_PLAYLIST_MANAGER_SETTINGS:
        {
            bool any = kind == MENU_LIST_PLAYLIST_MANAGER
                           ? menu_list_parse_playlist_manager(info, settings) > 0
                           : menu_list_parse_playlist_manager_settings(menu_handle_get(), settings,
                                                                       info, info->path);
            if (!any)
                menu_list_append_fixed(info->list, "no_entries_to_display", "No Entries to Display",
                                       0);
            info->need_push = true;
            return true;
        }
        case MENU_LIST_PL_THUMBNAILS_UPDATER:
            if (!menu_list_parse_pl_thumbnails_updater(info, settings))
                menu_list_append_fixed(info->list, "no_entries_to_display", "No Entries to Display",
                                       0);
            info->need_selection_reset = true;
            info->need_scroll_indices = true;
            info->need_push = true;
            return true;
        default:
            *handled = false;
            return false;
    }
}
