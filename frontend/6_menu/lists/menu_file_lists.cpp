// The file browser, the core browser and the set-up of every file-browser list kind: the entry
// type of plain files, the extension filter and the folder to list.
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>

#include <file/archive_file.h>
#include <file/file_path.h>
#include <lists/dir_list.h>
#include <lists/string_list.h>

#include "1_base/messages/messages.h"
#include "1_base/services/frontend_state.h"
#include "1_base/services/host_config.h"
#include "1_base/services/paths.h"
#include "1_base/services/platform_info.h"
#include "2_catalogues/core_info/core_info.h"
#include "3_core/core_impl.h"
#include "4_platform/app_host/uwp_storage.h"
#include "4_platform/gfx/shaders/video_shader.h"
#include "5_host/content/task_content.h"
#include "6_menu/lists/menu_lists.h"
#include "6_menu/menu_driver.h"
#include "6_menu/menu_entry_types.h"
#include "6_menu/settings/setting_entry.h"
#include "6_menu/settings/settings_services.h"
#include "winrt/storage/program_cores.h"

namespace
{
// The label id of the items that report a failed listing.
const uint32_t k_not_found_id = 2411;

// Values 1 to 9 change how menu_list_parse_file_browser lists a folder: 1, 2 and 4 keep only
// folders under an action row, 6 lists content for a subsystem slot, and 7, 8 and 9 override the
// entry type of files. 0 is the plain browser. The value outlives a single listing, so
// menu_file_list_build resets it for the kinds that must not inherit it.
unsigned g_file_browser_mode;

// Only the image, movie and music types have a label id of their own. Other types, archives and
// cores included, get 0.
uint32_t label_id_of_type(unsigned type)
{
    switch (type)
    {
        case ENTRY_TYPE_IMAGE:
            return MSG_ID_KEY_FILE_BROWSER_IMAGE;
        case ENTRY_TYPE_IMAGE_VIEWER:
            return MSG_ID_KEY_FILE_BROWSER_IMAGE_OPEN_WITH_VIEWER;
        case ENTRY_TYPE_MOVIE:
            return MSG_ID_KEY_FILE_BROWSER_MOVIE_OPEN;
        case ENTRY_TYPE_MUSIC:
            return MSG_ID_KEY_FILE_BROWSER_MUSIC_OPEN;
        default:
            return 0;
    }
}

// The key serves twice: as the label of the row and, through menu_msg_id_of_key, as the source of
// its message id.
void prepend_fixed(file_list *list, const char *key, const char *text, unsigned type)
{
    menu_entries_prepend(list, text, key, menu_msg_id_of_key(key), type);
}

// The search covers the base name alone, so a dot in a folder name is not mistaken for an
// extension. The result points into `path` and lives no longer than it does; "a.tar.gz" gives
// "gz", and a name without a dot gives an empty string, not null.
const char *extension_of(const char *path)
{
    const char *base = path_basename(path);
    const char *dot = base ? std::strrchr(base, '.') : nullptr;
    return dot ? dot + 1 : "";
}

bool is_archive_name(const char *name)
{
    const char *ext = extension_of(name);
    return strcasecmp(ext, "zip") == 0 || strcasecmp(ext, "7z") == 0 || strcasecmp(ext, "apk") == 0;
}

// The core library extension of the platform, or empty.
std::string core_extension()
{
    // The text is copied into the returned std::string before this local buffer goes away.
    char ext[16] = "";
    return frontend_get_core_extension(ext, sizeof(ext)) ? ext : "";
}

// The shader browsers' extensions, of the types the video context runs. The preset browser also
// lists the single shader files that load as a preset of one pass (a ".glsl" file).
std::string shader_extensions(bool presets)
{
    // With GLSL and Slang supported, the pass browser gets "glsl|slang" and the preset browser
    // "glslp|slangp|glsl". With no supported type the result is empty.
    std::string out;
    const struct
    {
        unsigned type;
        const char *pass;
        const char *preset;
        bool pass_is_preset;
    } kinds[] = {{SHADER_TYPE_CG, "cg", "cgp", false},
                 {SHADER_TYPE_GLSL, "glsl", "glslp", true},
                 {SHADER_TYPE_SLANG, "slang", "slangp", false}};
    auto add = [&](const char *ext)
    {
        if (!out.empty())
            out += "|";
        out += ext;
    };
    for (const auto &k : kinds)
        if (video_shader_is_supported(k.type))
            add(presets ? k.preset : k.pass);
    // A second loop puts the single-pass extensions after all preset extensions.
    if (presets)
        for (const auto &k : kinds)
            if (k.pass_is_preset && video_shader_is_supported(k.type))
                add(k.pass);
    return out;
}
} // namespace

unsigned file_browser_mode_get(void)
{
    return g_file_browser_mode;
}

void file_browser_mode_set(unsigned mode)
{
    // Anything above 9 falls back to the plain browser instead of being stored.
    g_file_browser_mode = mode <= 9 ? mode : 0;
}

void file_browser_mode_reset(void)
{
    g_file_browser_mode = 0;
}

// Gets the items from an archive or a folder, then turns them into typed rows. Rows above the
// items are added with prepend, so the one prepended last ends up first. A failed or empty listing
// still leaves a row that says so.
void menu_list_parse_file_browser(menu_list_info_t *info, unsigned kind, bool show_hidden,
                                  bool media_player, bool image_viewer, bool filter_supported)
{
    content_state_t *cst = content_state_get_ptr();
    file_list *list = info->list;
    // From here on a missing path is an empty string, so it can be dereferenced and passed on
    // without null checks.
    const char *path = info->path ? info->path : "";
    const char *exts = info->extensions;
    unsigned mode = g_file_browser_mode;
    bool archive = *path && path_is_compressed_file(path);
    string_list *items = nullptr;

    if (mode == 6)
    {
        // Content for a core subsystem: the extensions of the slot being filled.
        const core_system_t *sys = core_system_get();
        const char *slot_exts = nullptr;
        // Stays false unless a subsystem is pending and both its id and the slot number are within
        // the core's counts. Otherwise `items` stays null and the list ends up with the failure
        // row.
        bool ok = false;
        if (cst->pending_subsystem_init && sys && sys->subsystems &&
            cst->pending_subsystem_id < sys->num_subsystems)
        {
            const vexa_subsystem_info &sub = sys->subsystems[cst->pending_subsystem_id];
            if (sub.roms && cst->pending_subsystem_rom_num < sub.num_roms)
            {
                ok = true;
                slot_exts = sub.roms[cst->pending_subsystem_rom_num].valid_extensions;
            }
        }
        // Inside an archive the slot's extensions apply regardless of the setting; in a folder,
        // `filter_supported` off lists all files.
        if (ok && archive)
            items = file_archive_get_file_list(path, slot_exts);
        else if (ok)
            items = dir_list_new(path, filter_supported ? slot_exts : nullptr, true, show_hidden,
                                 true, false);
    }
    else if (archive)
        items = file_archive_get_file_list(path, exts);
    else
    {
        // The shader browsers filter by extension even when the user has turned filtering off.
        bool filter = info->type_default == ENTRY_TYPE_SHADER_PRESET ||
                              info->type_default == ENTRY_TYPE_SHADER
                          ? true
                          : filter_supported;
        // This comes after the choice above so that it wins: the scan_file browser shows files of
        // every extension.
        if (info->label && std::strcmp(info->label, "scan_file") == 0)
            filter = false;
        // These two kinds pass their extensions unconditionally, so neither the setting nor the
        // label above affects them, and they leave archives out of the listing.
        if (info->type_default == ENTRY_TYPE_MANUAL_SCAN_DAT ||
            info->type_default == ENTRY_TYPE_SIDELOAD_CORE)
            items = dir_list_new(path, exts, true, show_hidden, false, false);
        else
            items = dir_list_new(path, filter ? exts : nullptr, true, show_hidden, true, false);
    }

    // The action row goes in before the listing result is looked at, so it is there even when the
    // folder can't be read. "Parent Directory" is prepended at the end and therefore lands above
    // it.
    if (mode == 1)
        prepend_fixed(list, "use_this_directory", "<Use This Directory>", ENTRY_TYPE_USE_DIRECTORY);
    else if (mode == 2)
        prepend_fixed(list, "scan_this_directory", "<Scan This Directory>",
                      ENTRY_TYPE_SCAN_DIRECTORY);
    else if (mode == 4)
        prepend_fixed(list, "scan_this_directory", "<Scan This Directory>",
                      ENTRY_TYPE_SCAN_DIRECTORY_ALT);

    if (!items)
    {
        menu_entries_append(list,
                            archive ? "Unable to read compressed file." : "Directory Not Found", "",
                            k_not_found_id, ENTRY_TYPE_NONE, 0, 0);
    }
    else
    {
        // Folders are sorted ahead of files.
        dir_list_sort(items, true);
        // Counts the rows really added, not the items found, so a folder whose items are all
        // dropped by the mode or the search terms still gets the "No Items" row.
        size_t counted = 0;
        for (size_t i = 0; i < items->size; i++)
        {
            const char *full = items->elems[i].data;
            int attr = items->elems[i].attr.i;
            bool is_dir = attr == PATH_ENTRY_DIRECTORY;
            if (!is_dir && (mode == 1 || mode == 2 || mode == 4))
                continue;
            // Archive members keep their whole inner path, which tells apart files of the same
            // name in different inner folders. Folder items are cut down to their base name.
            const char *name = archive ? full : path_basename_noarchive(full);
            if (!name || !*name || !menu_search_terms_match(name))
                continue;
            if (is_dir)
            {
                menu_entries_append(list, name, "", MSG_ID_KEY_FILE_BROWSER_DIRECTORY,
                                    ENTRY_TYPE_DIRECTORY, 0, 0);
                counted++;
                continue;
            }
            // The order of the tests sets the precedence. What the listing reports about archives
            // comes first, then mode 8, then the archive test by name for the downloads browser,
            // then the default of the kind. Mode 9 and the image test below override whatever was
            // chosen here.
            unsigned type;
            if (attr == PATH_ENTRY_ARCHIVE)
                type = ENTRY_TYPE_ARCHIVE;
            else if (attr == PATH_ENTRY_IN_ARCHIVE)
                type = ENTRY_TYPE_IN_ARCHIVE;
            else if (mode == 8)
                type = ENTRY_TYPE_VIDEO_FONT;
            else if (kind == MENU_LIST_DOWNLOADED_FILE_DETECT_CORE && is_archive_name(name))
                type = ENTRY_TYPE_ARCHIVE;
            else
                type = info->type_default;
            if (mode == 9)
                type = ENTRY_TYPE_PLAYLIST_COLLECTION;
            // Images get a type of their own only if the media player or the image viewer is
            // enabled. With just the player on, "a.png" becomes ENTRY_TYPE_IMAGE; with the viewer
            // on it becomes ENTRY_TYPE_IMAGE_VIEWER, except in the wallpaper browser or in mode 7,
            // where it has to stay ENTRY_TYPE_IMAGE.
            if (path_get_media_type(name) == MEDIA_TYPE_IMAGE && (media_player || image_viewer))
            {
                if (mode == 7)
                    type = ENTRY_TYPE_IMAGE;
                else
                    type = image_viewer && kind != MENU_LIST_MENU_WALLPAPER
                               ? ENTRY_TYPE_IMAGE_VIEWER
                               : ENTRY_TYPE_IMAGE;
            }
            menu_entries_append(list, name, "", label_id_of_type(type), type, 0, 0);
            counted++;
        }
        if (!counted)
            menu_list_append_fixed(list, "no_items", "No Items", ENTRY_TYPE_NO_ITEMS);
        // `full` and `name` point into these items, so they are freed only after the loop.
        string_list_free(items);
    }
    // The row carries the current path as its label. Archive listings get no such row.
    if (!archive)
        menu_entries_prepend(list, "Parent Directory", path, menu_msg_id_of_key("parent_directory"),
                             ENTRY_TYPE_PARENT_DIRECTORY);
}

// Returns the number of rows added for folders and cores. The paths that add a drive list or an
// error row return 1, so that the caller, which takes 0 as empty, doesn't add "No Items" below
// them.
int menu_list_parse_load_core(menu_list_info_t *info, bool show_hidden,
                              const char (*core_dirs)[4096], unsigned core_dir_count)
{
    file_list *list = info->list;
    const char *path = info->path ? info->path : "";
    if (!*path)
    {
        // The platform's drives, or the root when it lists none.
        if (frontend_driver_parse_drive_list(list, true) != 0)
            menu_entries_append(list, "/", "", MSG_ID_KEY_DETECT_CORE_LIST_PUSH_DIR,
                                ENTRY_TYPE_DIRECTORY, 0, 0);
        return 1;
    }
    string_list *items = dir_list_new(path, info->extensions, true, show_hidden, false, false);
    // The extra folders are joined to whichever folder is being browsed, but only if that one
    // could be listed. A folder equal to `path` is skipped, as its items are already there.
    for (unsigned i = 0; items && i < core_dir_count; i++)
        if (std::strcmp(core_dirs[i], path) != 0)
            dir_list_append(items, core_dirs[i], info->extensions, true, show_hidden, true, false);

    // A root has no parent to go back to but the drive list.
    std::string trimmed = path;
    // At least one character is kept, so "/" survives. "/usr/" becomes "/usr" and "C:\" becomes
    // "C:".
    while (trimmed.size() > 1 && (trimmed.back() == '/' || trimmed.back() == '\\'))
        trimmed.pop_back();
    // After trimming, "C:" holds no separator and counts as a root, as does "/"; "/usr" does not.
    bool root = trimmed == "/" || trimmed.find_first_of("/\\") == std::string::npos;
    if (root)
        menu_entries_prepend(list, "Parent Directory", path, menu_msg_id_of_key("parent_directory"),
                             ENTRY_TYPE_PARENT_DIRECTORY);
    if (!items)
    {
        menu_entries_append(list, "Directory Not Found", "", k_not_found_id, ENTRY_TYPE_NONE, 0, 0);
        return 1;
    }
    dir_list_sort(items, true);
    int count = 0;
    // The cores folder may link to a core of the program's own (the build links the program's cores
    // there): each library is listed once.
    std::set<std::string> libraries;
    for (size_t i = 0; i < items->size; i++)
    {
        int attr = items->elems[i].attr.i;
        if (attr == PATH_ENTRY_ARCHIVE || attr == PATH_ENTRY_IN_ARCHIVE)
            continue;
        const char *name = path_basename(items->elems[i].data);
        if (!name || !*name)
            continue;
        bool dir = attr == PATH_ENTRY_DIRECTORY;
        if (!dir)
        {
            // Links are resolved, so a link and its target give the same key. If realpath fails,
            // the listed path itself is the key. The set keeps its own copy, so the buffer can be
            // freed at once, and freeing null does nothing.
            char *real = realpath(items->elems[i].data, nullptr);
            const bool again = !libraries.insert(real ? real : items->elems[i].data).second;
            std::free(real);
            if (again)
                continue;
        }
        if (menu_entries_append(list, name, "",
                                dir ? MSG_ID_KEY_FILE_BROWSER_DIRECTORY
                                    : MSG_ID_KEY_FILE_BROWSER_CORE,
                                dir ? ENTRY_TYPE_DIRECTORY : ENTRY_TYPE_CORE, 0, 0))
        {
            count++;
            if (!dir)
            {
                // Cores are shown by their display name; the core is found by its full path.
                core_info_list_t *cores = nullptr;
                // Without a core list or a match, the row keeps showing the file name.
                core_info_t *core = core_info_get_list(&cores) && cores
                                        ? core_info_find(cores, items->elems[i].data)
                                        : nullptr;
                // The last index is the row appended just above, so nothing may be appended in
                // between.
                if (core && core->display_name)
                    file_list_set_alt(list, list->size - 1, core->display_name);
            }
        }
    }
    string_list_free(items);
    // The display names set above need not follow the file name order of dir_list_sort, so a sort
    // of the finished list is requested.
    if (count)
        info->need_sort = true;
    return count;
}

// Finds the kind in a table, sets up `info` from its row and fills the list. The load core kind
// has its own branch, and kinds without a row go to menu_playlist_list_build, which receives
// `handled`. The strings `info->path` and `info->extensions` are heap-owned: each replacement
// frees the old one and stores a strdup copy.
bool menu_file_list_build(unsigned kind, menu_list_info_t *info, settings_t *settings,
                          bool *handled)
{
    *handled = true;
    struct row
    {
        unsigned kind;
        unsigned type_default;
        const char *extensions;
        bool detect;
    };
    // A null extension marks kinds whose extensions are computed below or, for the two archive
    // kinds, left as the caller set them. A new row with null needs its own branch there, because
    // a std::string can't be assigned from null. `detect` picks how drives are listed when there
    // is no path.
    static const row k_rows[] = {
        {MENU_LIST_AUDIO_DSP_PLUGIN, ENTRY_TYPE_AUDIO_DSP, "dsp", false},
        {MENU_LIST_VIDEO_FILTER, ENTRY_TYPE_VIDEO_FILTER, "filt", false},
        {MENU_LIST_CHEAT_FILE_LOAD, ENTRY_TYPE_CHEAT, "cht", false},
        {MENU_LIST_REMAP_FILE_LOAD, ENTRY_TYPE_REMAP, "rmp", false},
        {MENU_LIST_RECORD_CONFIG, ENTRY_TYPE_RECORD_CONFIG, "cfg", false},
        {MENU_LIST_STREAM_CONFIG, ENTRY_TYPE_STREAM_CONFIG, "cfg", false},
        {MENU_LIST_BITGUI_THEME_PRESET, ENTRY_TYPE_BITGUI_THEME_PRESET, "cfg", false},
        {MENU_LIST_CONFIGURATIONS, ENTRY_TYPE_CONFIG, "cfg", false},
        {MENU_LIST_VEV_FONT, ENTRY_TYPE_MENU_FONT, "ttf", false},
        {MENU_LIST_VIDEO_FONT_PATH, ENTRY_TYPE_VIDEO_FONT, "ttf", false},
        {MENU_LIST_INPUT_OVERLAY, ENTRY_TYPE_OVERLAY, "cfg", false},
        {MENU_LIST_MANUAL_CONTENT_SCAN_DAT_FILE, ENTRY_TYPE_MANUAL_SCAN_DAT, "dat|xml", false},
        {MENU_LIST_VIDEO_SHADER_PASS, ENTRY_TYPE_SHADER, nullptr, true},
        {MENU_LIST_VIDEO_SHADER_PRESET, ENTRY_TYPE_SHADER_PRESET, nullptr, true},
        {MENU_LIST_DATABASE_MANAGER, ENTRY_TYPE_EXPLORE_ITEM, ".vdb", false},
        {MENU_LIST_CURSOR_MANAGER_LIST, ENTRY_TYPE_CURSOR, "dbc", false},
        {MENU_LIST_KIND_75, ENTRY_TYPE_PLAIN, "vpl", true},
        {MENU_LIST_MENU_WALLPAPER, ENTRY_TYPE_IMAGE, "bmp|png|jpeg|jpg|tga", true},
        {MENU_LIST_SIDELOAD_CORE, ENTRY_TYPE_SIDELOAD_CORE, nullptr, false},
        {MENU_LIST_ARCHIVE_OPEN, 0, nullptr, false},
        {MENU_LIST_DOWNLOADED_FILE_DETECT_CORE, 0, nullptr, true},
    };
    const row *r = nullptr;
    for (const row &x : k_rows)
        if (x.kind == kind)
            r = &x;

    if (kind == MENU_LIST_LOAD_CORE)
    {
        file_browser_mode_reset();
        std::free(info->extensions);
        std::string ext = core_extension();
        // A null filter is stored when the platform reports no core extension.
        info->extensions = ext.empty() ? nullptr : strdup(ext.c_str());
        info->type_default = ENTRY_TYPE_PLAIN;
        // The program's own cores and those of the optional packages are listed with the folder.
        char dirs[8][4096];
        // The program's own folder takes slot 0 if it is found. Packages fill the rest, so at most
        // 7 of them fit beside it, or 8 without it; further ones are ignored.
        unsigned n = uwp_program_cores_dir(dirs[0], sizeof(dirs[0])) ? 1 : 0;
        string_list packages{};
        if (string_list_init(&packages))
        {
            uwp_fill_installed_cores(&packages);
            for (size_t i = 0; i < packages.size && n < 8; i++)
                std::snprintf(dirs[n++], sizeof(dirs[0]), "%s", packages.elems[i].data);
            // The list itself lives on the stack, so only its contents are released.
            string_list_deinit(&packages);
        }
        if (!menu_list_parse_load_core(info, settings->bools.show_hidden_files, dirs, n))
            menu_list_append_fixed(info->list, "no_items", "No Items", ENTRY_TYPE_NO_ITEMS);
        info->need_scroll_indices = true;
        info->need_push = true;
        return true;
    }
    if (!r)
        return menu_playlist_list_build(kind, info, settings, handled);

    bool archive_kind =
        kind == MENU_LIST_ARCHIVE_OPEN || kind == MENU_LIST_DOWNLOADED_FILE_DETECT_CORE;
    unsigned mode = file_browser_mode_get();
    // The archive kinds keep the mode of the browser they were opened from: an archive opened in
    // mode 6 is still filtered by the subsystem slot's extensions. The wallpaper browser keeps
    // modes 5 and 7.
    if (!archive_kind && !(kind == MENU_LIST_MENU_WALLPAPER && (mode == 5 || mode == 7)))
        file_browser_mode_reset();
    if (!archive_kind)
    {
        std::free(info->extensions);
        std::string exts;
        if (kind == MENU_LIST_VIDEO_SHADER_PASS || kind == MENU_LIST_VIDEO_SHADER_PRESET)
            exts = shader_extensions(kind == MENU_LIST_VIDEO_SHADER_PRESET);
        else if (kind == MENU_LIST_SIDELOAD_CORE)
        {
            std::string ext = core_extension();
            // A platform extension of "dll" gives "dll|vcbk".
            exts = ext.empty() ? "vcbk" : ext + "|vcbk";
        }
        else
            exts = r->extensions;
        info->extensions = strdup(exts.c_str());
        info->type_default = r->type_default;
        // Replaces the path with a setting's value. An unknown or unset setting leaves an empty
        // path, which leads to the drive list below.
        auto setting_path = [&](const char *key)
        {
            setting_entry_t *s = setting_find_by_name(key);
            std::free(info->path);
            info->path = strdup(s && s->value.string ? s->value.string : "");
        };
        if (kind == MENU_LIST_DATABASE_MANAGER)
        {
            info->enum_idx = MSG_ID_KEY_PLAYLISTS_TAB;
            setting_path("content_database_path");
        }
        else if (kind == MENU_LIST_CURSOR_MANAGER_LIST)
            setting_path("cursor_directory");
    }

    if (info->path && *info->path)
    {
        menu_list_parse_file_browser(
            info, kind, settings->bools.show_hidden_files,
            settings->bools.builtin_mediaplayer_enable, settings->bools.builtin_imageviewer_enable,
            settings->bools.menu_navigation_browser_filter_supported_extensions_enable);
        const char *pending = menu_pending_selection_get();
        size_t idx = 0;
        // The search needs the finished rows, so it runs after the parse. The pending name is
        // cleared whether or not it was found, so it can't move the selection in a later list.
        if (pending && *pending && menu_entries_find(pending, &idx))
        {
            menu_selection_set(idx);
            menu_driver_navigation_set(true);
        }
        menu_pending_selection_set(nullptr);
    }
    else if (frontend_driver_parse_drive_list(info->list, r->detect) != 0)
    {
        // No drives listed: the root stands in for them.
        menu_entries_append(info->list, "/", "",
                            r->detect ? MSG_ID_KEY_DETECT_CORE_LIST_PUSH_DIR
                                      : MSG_ID_KEY_FILE_BROWSER_DIRECTORY,
                            ENTRY_TYPE_DIRECTORY, 0, 0);
    }
    // Set for drive lists and failed listings too, since those also leave rows to show.
    info->need_scroll_indices = true;
    info->need_push = true;
    return true;
}
